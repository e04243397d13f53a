// Numbers as text, for the log, the scripts and the scene files: the
// shortest form that reads back as the same double, and the parses.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qxhost {

// Shortest round-trip text of `value`; `nan`, `inf` and `-inf` for the
// special values, `-0` for negative zero.
std::string FormatNumber(double value);

// Parses a number as scripts and scene files write it (decimal with an
// optional sign and exponent, `nan`, `inf`, `-inf`). Returns false when
// `text` is not wholly a number.
bool ParseNumber(std::string_view text, double& value);

// A whole decimal integer with an optional sign that fits an int.
bool ParseInt(std::string_view text, int& value);

}  // namespace qxhost
