/*
 * Holds text exchanges with a serial device by polling: take what has arrived, test it, sleep a
 * millisecond and look again. Waiting for a text and collecting input share one reading step,
 * which also hands back each round's new bytes separately for the log. Elapsed times are unsigned
 * 32-bit differences, so they stay right when the millisecond count wraps to 0.
 */
#include "foundation/serialtext.h"

#include "foundation/logger.h"
#include "platform/serial/device.h"
#include "platform/sys/clock.h"

#include <cstring>

namespace {

constexpr uint32_t kStallMs = 1000;

// Moves what waits in the device into `into`; false on a read error.
bool takeInput(platform::serial::Device& port, std::string& into, std::string* piece)
{
    char buffer[256];
    for (;;) {
        ssize_t n = port.read(buffer, sizeof buffer);
        // Bytes appended by earlier passes stay in `into`, so a caller can still use them after
        // the error.
        if (n < 0) {
            return false;
        }
        if (n == 0) {
            return true;
        }
        into.append(buffer, static_cast<size_t>(n));
        if (piece) {
            piece->append(buffer, static_cast<size_t>(n));
        }
    }
}

} // namespace

bool serialSend(Logger* log, platform::serial::Device& port, const char* text, bool flush)
{
    const size_t length = text ? std::strlen(text) : 0;
    if (log) {
        log->write("send:   %s   (len = %d)\n", text ? text : "", static_cast<int>(length));
    }
    size_t sent = 0;
    uint32_t lastProgress = platform::sys::nowMs();
    while (sent < length) {
        ssize_t n = port.write(text + sent, length - sent);
        if (n < 0) {
            return false;
        }
        if (n > 0) {
            sent += static_cast<size_t>(n);
            // The stall limit runs from the last progress, not from the start, so a long text on a
            // slow line may take much longer than kStallMs.
            lastProgress = platform::sys::nowMs();
        } else if (uint32_t(platform::sys::nowMs() - lastProgress) >= kStallMs) {
            return false;
        } else {
            platform::sys::sleepMs(1);
        }
    }
    if (flush) {
        port.drain();
    }
    return true;
}

int serialExpect(Logger* log, const char* text, platform::serial::Device& port, uint32_t timeoutMs)
{
    const std::string expected = text ? text : "";
    std::string received;
    const uint32_t start = platform::sys::nowMs();
    for (;;) {
        std::string piece;
        bool ok = takeInput(port, received, &piece);
        if (log && !piece.empty()) {
            log->write("recv:   %s\n", piece.c_str());
        }
        // Searches everything received so far, so an "OK" that comes as "O" and then "K" is found.
        // It comes before the error and time tests so that the last piece still counts; an empty
        // text matches in the first round.
        if (received.find(expected) != std::string::npos) {
            if (log) {
                log->write("expect: \"%s\" found\n", expected.c_str());
            }
            return 0;
        }
        if (!ok || uint32_t(platform::sys::nowMs() - start) >= timeoutMs) {
            break;
        }
        platform::sys::sleepMs(1);
    }
    if (log) {
        log->write("expect: \"%s\" not found within %u ms\n", expected.c_str(), timeoutMs);
    }
    return 1;
}

std::string serialFlush(Logger* log, platform::serial::Device& port, uint32_t timeoutMs, bool echo)
{
    std::string received;
    const uint32_t start = platform::sys::nowMs();
    for (;;) {
        std::string piece;
        bool ok = takeInput(port, received, &piece);
        if (log && echo && !piece.empty()) {
            log->write("recv:   %s\n", piece.c_str());
        }
        // A read error ends the wait early, and what came before it is still returned. A timeout
        // of 0 gives one round of reading.
        if (!ok || uint32_t(platform::sys::nowMs() - start) >= timeoutMs) {
            break;
        }
        platform::sys::sleepMs(1);
    }
    if (log && !echo) {
        log->write("flush:  %d bytes\n", static_cast<int>(received.size()));
    }
    return received;
}
