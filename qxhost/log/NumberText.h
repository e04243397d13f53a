// The one place that turns the host's numbers into text: the shortest form
// that reads back as the same double, used by the log and the scene writer.
#pragma once

#include <string>

namespace qxhost {

// Shortest round-trip text of `value`; `nan`, `inf` and `-inf` for the
// special values, `-0` for negative zero.
std::string FormatNumber(double value);

// Parses a number as scripts and scene files write it (decimal, `nan`,
// `inf`, `-inf`). Returns false when `text` is not wholly a number.
bool ParseNumber(const std::string& text, double& value);

}  // namespace qxhost
