// A Windows console shows the bytes it is given in its own code page (437,
// 850, 1252 ...), not as UTF-8: a message naming `Éa.lws` would read
// `Ã‰a.lws` there. When standard output or standard error is a console,
// UseConsoleText makes std::cout and std::cerr write to it as UTF-16
// (WriteConsoleW); files and pipes get the same UTF-8 bytes as on Linux.
// Elsewhere both do nothing more than write.
#pragma once

#include <cstddef>
#include <string_view>

namespace qxhost {

void UseConsoleText();

// The length of `text` without an unfinished UTF-8 character at its end,
// which the console is given once the rest of its bytes follow.
std::size_t FinishedUtf8(std::string_view text);

// Writes UTF-8 `text` on standard error (through the console when it is
// one), beside std::cerr's own writes; on Windows safe from the thread a
// signal handler runs on.
void WriteStandardError(std::string_view text);

}  // namespace qxhost
