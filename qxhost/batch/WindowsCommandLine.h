// A command line for CreateProcessW built from an argument vector, quoted
// so that the child's CommandLineToArgvW (and the C runtime's own parser,
// which follows the same rules) gives back exactly these arguments. Plain
// text, so that it is tested on every system.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qxhost::batch {

// One argument: as it is when it holds no blank, tab, line break or
// quote (and is not empty); else in quotes, with each quote preceded by a
// backslash and the backslashes just before a quote (or before the closing
// quote) doubled.
std::string QuoteWindowsArgument(std::string_view argument);

// The whole line. The program (args[0]) is only put in quotes: the
// system reads the program name up to the next quote, with no escapes, and
// a Windows file name cannot hold a quote.
std::string WindowsCommandLine(const std::vector<std::string>& args);

}  // namespace qxhost::batch
