#include "platform/sys/oserror.h"

#include <cerrno>
#include <cstring>

namespace platform::sys {

int lastErrorCode() { return errno; }

std::string errorText(int code)
{
    if (code == 0) return {};
    char buffer[256];
    // GNU strerror_r returns the text, which may or may not be in the buffer.
    const char* text = strerror_r(code, buffer, sizeof buffer);
    return text ? std::string(text) : std::string();
}

} // namespace platform::sys
