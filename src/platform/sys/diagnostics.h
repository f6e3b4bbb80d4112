#pragma once
// The diagnostics sink: where the program sends text meant for a developer watching it run
// (fatal-error reports, timing statistics). By default it goes to standard error; tests install
// a sink to capture it.

#include <functional>
#include <string_view>

namespace platform::sys {

using DiagnosticsSink = std::function<void(std::string_view)>;

void debugOutput(std::string_view text);

// Installs a sink (an empty function restores standard error); returns the previous one.
DiagnosticsSink setDiagnosticsSink(DiagnosticsSink sink);

} // namespace platform::sys
