#pragma once
// The diagnostics sink: where the program sends text meant for a developer watching it run
// (fatal-error reports, timing statistics). Like a debugger's output window it is silent unless
// someone listens: with DYNAVOR_DIAGNOSTICS set in the environment it goes to standard error.
// Tests install a sink to capture it.

#include <functional>
#include <string_view>

namespace platform::sys {

using DiagnosticsSink = std::function<void(std::string_view)>;

void debugOutput(std::string_view text);

// Installs a sink (an empty function restores the default); returns the previous one.
DiagnosticsSink setDiagnosticsSink(DiagnosticsSink sink);

} // namespace platform::sys
