#pragma once
// Printing a text file on the system's printer.

#include <string_view>

// Hands the text file to the system's print command ("lp", found on PATH) as a job named
// "Printing Report" on the default printer. The command prints text in a fixed-pitch face and
// starts a new page at each form feed; with linesPerPage above 0 a page also ends after that many
// lines. With `ask` the user confirms first (Cancel prints nothing). copies below 1 prints one.
// The command is started with an argument list, never through a shell, and gets the text on its
// standard input. False, after a message box, when the file cannot be read, the print command is
// missing or fails; false without a box when the user cancels.
bool printTextFile(std::string_view path, int copies, bool ask, bool landscape, int linesPerPage);
