/*
 * Under one mutex, hands each text to the installed sink or, without one, to standard error if
 * enabled.
 */
#include "platform/sys/diagnostics.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace platform::sys {
namespace {

std::mutex g_mutex;
DiagnosticsSink g_sink;

} // namespace

void debugOutput(std::string_view text)
{
    // Held while the sink runs, so a sink must not call either function here.
    std::lock_guard lock(g_mutex);
    if (g_sink) {
        g_sink(text);
        return;
    }
    // Evaluated once, at the first text without a sink; empty or a leading '0' ("0", "01") means
    // silent.
    static const bool listening = [] {
        const char* value = std::getenv("DYNAVOR_DIAGNOSTICS");
        return value && *value && *value != '0';
    }();
    if (!listening) return;
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

DiagnosticsSink setDiagnosticsSink(DiagnosticsSink sink)
{
    std::lock_guard lock(g_mutex);
    DiagnosticsSink previous = std::move(g_sink);
    g_sink = std::move(sink);
    return previous;
}

} // namespace platform::sys
