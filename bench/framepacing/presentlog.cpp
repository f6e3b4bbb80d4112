// Preloaded into the program (LD_PRELOAD) by frame_pacing.sh: writes the moment of every frame
// the program presents, so that its frame pacing is measured from outside, on the real loop, with
// nothing in the program changed for it.
//
//   DYNAVOR_PRESENT_LOG=FILE   one line per SDL_GL_SwapWindow: milliseconds since the program
//                              started (monotonic clock, three decimals)
//   DYNAVOR_BENCH_WINDOW=WxH   every window is created at that size instead (the headless
//                              driver has no screen to maximise on)

#include <dlfcn.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

// The two SDL2 functions taken over, declared as SDL declares them; the library itself is the
// program's own, reached through RTLD_NEXT.
struct SDL_Window;
constexpr uint32_t kWindowMaximized = 0x00000080; // SDL_WINDOW_MAXIMIZED

namespace {

double nowMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) / 1e6;
}

const double g_start = nowMs();

int logFile()
{
    static const int fd = [] {
        const char* path = std::getenv("DYNAVOR_PRESENT_LOG");
        return path && *path ? ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644) : -1;
    }();
    return fd;
}

template <class F>
F next(const char* name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" void SDL_GL_SwapWindow(SDL_Window* window)
{
    static const auto swap = next<void (*)(SDL_Window*)>("SDL_GL_SwapWindow");
    swap(window);
    if (int fd = logFile(); fd >= 0) {
        char line[32];
        const int n = std::snprintf(line, sizeof line, "%.3f\n", nowMs() - g_start);
        if (n > 0) {
            (void)::write(fd, line, size_t(n));
        }
    }
}

extern "C" SDL_Window* SDL_CreateWindow(const char* title, int x, int y, int w, int h, uint32_t flags)
{
    static const auto create = next<SDL_Window* (*)(const char*, int, int, int, int, uint32_t)>("SDL_CreateWindow");
    if (const char* size = std::getenv("DYNAVOR_BENCH_WINDOW"); size && *size) {
        int width = 0, height = 0;
        if (std::sscanf(size, "%dx%d", &width, &height) == 2 && width > 0 && height > 0) {
            w = width;
            h = height;
            flags &= ~kWindowMaximized;
        }
    }
    return create(title, x, y, w, h, flags);
}
