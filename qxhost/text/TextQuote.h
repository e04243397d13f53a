// Texts in the log and in scripts are quoted the same way: in double quotes,
// with \" and \\ for those two characters and \xHH for bytes below 0x20 or
// above 0x7E, so that any byte string reads back as it was.
#pragma once

#include <string>
#include <string_view>

namespace qxhost {

// `text` in double quotes, escaped as above.
std::string QuoteText(std::string_view text);

}  // namespace qxhost
