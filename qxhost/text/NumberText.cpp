#include "qxhost/text/NumberText.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace qxhost {

std::string FormatNumber(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

bool ParseNumber(std::string_view text, double& value) {
    if (text == "nan" || text == "-nan") {
        value = std::nan("");
        return true;
    }
    if (text == "inf" || text == "+inf") {
        value = HUGE_VAL;
        return true;
    }
    if (text == "-inf") {
        value = -HUGE_VAL;
        return true;
    }
    const char* begin = text.data();
    const char* end = begin + text.size();
    if (begin != end && *begin == '+') ++begin;
    if (begin == end) return false;
    auto result = std::from_chars(begin, end, value);
    return result.ec == std::errc() && result.ptr == end;
}

bool ParseInt(std::string_view text, int& value) {
    const char* begin = text.data();
    const char* end = begin + text.size();
    if (begin != end && *begin == '+') ++begin;
    if (begin == end) return false;
    auto result = std::from_chars(begin, end, value);
    return result.ec == std::errc() && result.ptr == end;
}

}  // namespace qxhost
