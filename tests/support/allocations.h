#pragma once
// Counts what the program asks of operator new while an AllocationCount lives, so a test can
// show that a reader allocates in proportion to its input. While counting, a request above the
// cap is refused with bad_alloc instead of being made: a reader that trusts a crafted count then
// fails its test at once rather than taking the machine's memory. A test program that uses this
// gets the counting operator new and delete of allocations.cpp.

#include <cstddef>

namespace testsupport {

class AllocationCount {
public:
    explicit AllocationCount(size_t cap);
    ~AllocationCount();
    AllocationCount(const AllocationCount&) = delete;
    AllocationCount& operator=(const AllocationCount&) = delete;

    size_t largest() const; // the largest single request so far
    size_t total() const;   // every request so far, added up
    bool refused() const;   // a request above the cap came
};

} // namespace testsupport
