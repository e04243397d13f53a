// Integers as text without the formatted-print machinery: decimal numbers
// for the rotate tool and panels, fixed-width hexadecimal item identifiers
// for host commands. Both write into a caller's buffer, controlled by a
// flags word.
#pragma once

#include <cstdint>

inline constexpr std::uint32_t FormatWidthMask = 0x1F;     // minimum width, decimal only
inline constexpr std::uint32_t FormatTerminate = 0x100;    // write a terminating '\0'
inline constexpr std::uint32_t FormatPrefix = 0x200;       // hex: "0X" before the digits
inline constexpr std::uint32_t FormatLowerPrefix = 0x400;  // hex, with FormatPrefix: "0x"
inline constexpr std::uint32_t FormatZeroFill = 0x800;     // decimal: pad with '0', not ' '

// Writes `value` in decimal to `out`: a '-' for a negative value (the most
// negative prints in full), then padding up to the width in the low five
// flag bits (between sign and digits), then the digits. Returns the number
// of characters written, not counting the terminator. `out` needs room for
// 31 characters (11 with width 0) plus the terminator; without
// FormatTerminate the caller terminates the text.
int FormatDecimal(std::int32_t value, char* out, std::uint32_t flags);

// Writes `value` as exactly eight upper-case hexadecimal digits, after the
// prefix when FormatPrefix is set. `out` needs room for 10 characters plus
// the terminator; without FormatTerminate the caller terminates the text.
// An item identifier is passed as its low 32 bits.
void FormatHex32(std::uint32_t value, char* out, std::uint32_t flags);
