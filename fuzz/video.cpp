// The video the intro plays: an AVI file read through the container, its format checked, each
// sample read into the player's buffer and decoded into the frame buffers. Damaged or hostile
// files must never write past the player's buffers, read outside what the file holds, or hang.

#include "scene/video.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The player opens files by name: the input becomes a file in memory.
    const int fd = memfd_create("fuzz_video", 0);
    if (fd < 0) {
        return 0;
    }
    size_t written = 0;
    while (written < size) {
        const ssize_t n = write(fd, data + written, size - written);
        if (n <= 0) {
            break;
        }
        written += size_t(n);
    }
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    static Video video; // its two frame buffers are allocated once, as in the program
    if (video.Open(path.c_str()) == 0 && video.Start()) {
        for (int i = 0; i <= Video::kLastSample; ++i) {
            if (video.NextFrame(nullptr, nullptr) != 0) {
                break;
            }
        }
    }
    video.Close();
    close(fd);
    return 0;
}
