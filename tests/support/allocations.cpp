/*
 * Replaces the global operator new and delete with versions over malloc and free. Each new goes
 * through allocate, which tallies only between the constructor and destructor of an
 * AllocationCount. The figures are global, so requests from all threads count together, and a
 * second AllocationCount would reset those of the first.
 */
#include "support/allocations.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<bool> g_counting{false};
std::atomic<size_t> g_cap{0};
std::atomic<size_t> g_largest{0};
std::atomic<size_t> g_total{0};
std::atomic<bool> g_refused{false};

void* allocate(size_t size, bool nothrow)
{
    if (g_counting.load(std::memory_order_relaxed)) {
        if (size > g_cap.load(std::memory_order_relaxed)) {
            g_refused = true;
            if (nothrow)
                return nullptr;
            throw std::bad_alloc();
        }
        g_total.fetch_add(size, std::memory_order_relaxed);
        size_t largest = g_largest.load(std::memory_order_relaxed);
        // A failed exchange reloads largest, so the loop also ends when another thread has stored
        // a greater value.
        while (size > largest && !g_largest.compare_exchange_weak(largest, size, std::memory_order_relaxed)) {
        }
    }
    // operator new must not return null for size 0, but malloc(0) may, so one byte is requested.
    void* p = std::malloc(size ? size : 1);
    if (!p && !nothrow)
        throw std::bad_alloc();
    return p;
}

} // namespace

void* operator new(std::size_t size) { return allocate(size, false); }
void* operator new[](std::size_t size) { return allocate(size, false); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size, true); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size, true); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace testsupport {

AllocationCount::AllocationCount(size_t cap)
{
    g_largest = 0;
    g_total = 0;
    g_refused = false;
    g_cap = cap;
    // Switched on last, so that counting starts with the new cap and cleared figures.
    g_counting = true;
}

AllocationCount::~AllocationCount() { g_counting = false; }

size_t AllocationCount::largest() const { return g_largest.load(); }
size_t AllocationCount::total() const { return g_total.load(); }
bool AllocationCount::refused() const { return g_refused.load(); }

} // namespace testsupport
