// What the host's SVG pictures share: numbers as coordinates, texts as
// character data.
#pragma once

#include <string>

namespace qxhost {

// A coordinate with two decimals.
std::string SvgNumber(double v);

// `text` as SVG character data or attribute text: markup characters as
// entities, bytes outside printable ASCII as "?".
std::string SvgEscape(const std::string& text);

}  // namespace qxhost
