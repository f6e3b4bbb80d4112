/*
 * Holds the one generator behind the shared random functions and fills buffers from the kernel's
 * separate random source.
 */
#include "platform/sys/random.h"

#include <sys/random.h>

#include <cerrno>

namespace platform::sys {

Random& projectRandom()
{
    static Random generator;
    return generator;
}

bool systemRandomBytes(void* buffer, size_t length)
{
    auto* out = static_cast<unsigned char*>(buffer);
    while (length > 0) {
        // getrandom may deliver fewer bytes than asked, so the loop advances and asks for the
        // rest.
        ssize_t got = ::getrandom(out, length, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        out += got;
        length -= static_cast<size_t>(got);
    }
    return true;
}

} // namespace platform::sys
