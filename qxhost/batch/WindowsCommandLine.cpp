/*
 * Joins the arguments with single spaces, escaping those after the program in one pass that holds
 * back backslashes until the next character shows whether they need doubling.
 */
#include "qxhost/batch/WindowsCommandLine.h"

namespace qxhost::batch {

std::string QuoteWindowsArgument(std::string_view argument) {
    if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string_view::npos)
        return std::string(argument);
    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are literal unless a quote follows them.
        quoted.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(2 * backslashes, '\\');
    quoted += '"';
    return quoted;
}

std::string WindowsCommandLine(const std::vector<std::string>& args) {
    std::string line;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (i) line += ' ';
        line += i == 0 ? "\"" + args[0] + "\"" : QuoteWindowsArgument(args[i]);
    }
    return line;
}

}  // namespace qxhost::batch
