// Item identifiers and other numbers in hexadecimal.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qxhost {

// Upper-case digits without leading zeros ("1000000A"), as the log and the
// error messages name identifiers.
std::string HexText(std::uint64_t value);

// 8 digits, lower case or upper case as `upper` says, as scene files write
// identifiers.
std::string FormatHex32(std::uint32_t value, bool upper);

// 1 to 8 hexadecimal digits of either case, nothing else.
bool ParseHex32(std::string_view word, std::uint32_t& value);

// True when a hex word holds an upper-case digit (A-F).
bool HasUpperHex(std::string_view word);

}  // namespace qxhost
