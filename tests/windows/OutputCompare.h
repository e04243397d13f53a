// Compares what the Windows build wrote with what the Linux build wrote for
// the same run. Every byte must be equal except where the two systems may
// rightly differ:
// - numbers whose last bits differ because the C libraries' math functions
//   round differently: equal within a relative 1e-12, or 1e-12 absolute
//   near zero;
// - the x= and y= of a "panel open" line: panels are centred on the
//   desktop, which differs;
// - a message whose text is a pointer printed with "%p": "0x10000000" or
//   "(nil)" from glibc, sixteen hex digits from Windows; the values must
//   be equal;
// - the loader's reason after "cannot be loaded as a library": each system
//   words its own; and a file that is no library of the system names the
//   system's format ("no ELF header" or "no PE header").
#pragma once

#include <string>

namespace windows {

// Empty when `onWindows` agrees with `onLinux` as above; otherwise the first
// difference: "line N: ..." with both lines.
std::string CompareOutputs(const std::string& onLinux, const std::string& onWindows);

}  // namespace windows
