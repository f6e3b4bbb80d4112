/*
 * Prints a text file by reading it whole, asking the user if wanted, inserting page breaks and
 * feeding the result to the print command. Each failure ends in a message box and false, and
 * success means the command exited with status 0.
 */
#include "foundation/printfile.h"

#include "foundation/textformat.h"
#include "platform/sys/files.h"
#include "platform/sys/spawn.h"
#include "platform/ui/messagebox.h"

#include <algorithm>
#include <string>
#include <vector>

namespace ui = platform::ui;

namespace {

constexpr const char* kPrintCommand = "lp";
constexpr const char* kJobName = "Printing Report";
constexpr const char* kCaption = "Chart";

// The text as it goes to the printer: a form feed after every linesPerPage lines of a page
// (0 or less: none added); the text's own form feeds start a new page and the count again.
std::string paginateText(std::string_view text, int linesPerPage)
{
    std::string out;
    out.reserve(text.size());
    int lines = 0;
    // With 2 lines per page, "a\nb\nc" becomes "a\nb\n\fc". After a full page nothing is added at
    // the end of the text or before a form feed already there, as either would give an empty page.
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        out += c;
        if (c == '\f') {
            lines = 0;
        } else if (c == '\n' && linesPerPage > 0 && ++lines == linesPerPage) {
            lines = 0;
            // The page is full; the next one starts here unless the text starts it itself.
            if (i + 1 < text.size() && text[i + 1] != '\f') out += '\f';
        }
    }
    return out;
}

} // namespace

bool printTextFile(std::string_view path, int copies, bool ask, bool landscape, int linesPerPage)
{
    std::string name(path);
    std::string text;
    // Read before the question is asked, so the user never confirms a file that cannot be read.
    if (!platform::sys::readFile(path, text)) {
        ui::messageBox(formatString("Cannot print \"%s\": the file cannot be read.", name.c_str()), kCaption,
                       ui::Buttons::Ok, ui::Icon::Warning);
        return false;
    }
    if (ask && ui::messageBox(formatString("Print \"%s\"?", name.c_str()), "Print", ui::Buttons::OkCancel,
                              ui::Icon::Question) != ui::Answer::Ok) {
        return false;
    }

    // Each argument is a separate string, so the spaces in the job name need no quoting; copies of
    // 0 or -3 become "1".
    std::vector<std::string> args = {kPrintCommand, "-n", std::to_string(std::max(copies, 1)), "-t", kJobName};
    if (landscape) {
        args.push_back("-o");
        args.push_back("landscape");
    }
    platform::sys::ProgramResult result = platform::sys::runProgram(args, paginateText(text, linesPerPage));
    using Status = platform::sys::ProgramResult::Status;
    if (result.status == Status::Exited && result.exitCode == 0) return true;

    std::string message;
    if (result.status == Status::NotFound) {
        message = formatString("Cannot print \"%s\": there is no print command (%s) on this system.", name.c_str(),
                               kPrintCommand);
    } else if (result.status == Status::Failed) {
        message = formatString("Cannot print \"%s\": the print command (%s) could not be started.", name.c_str(),
                               kPrintCommand);
    } else {
        // The command was found and started, so its exit code is what can be reported.
        message = formatString("Cannot print \"%s\": the print command (%s) ended with status %d.", name.c_str(),
                               kPrintCommand, result.exitCode);
    }
    ui::messageBox(message, kCaption, ui::Buttons::Ok, ui::Icon::Warning);
    return false;
}
