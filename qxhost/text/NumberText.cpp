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

namespace {

// Short integers ("0", "1", "-240") are most of the numbers of a scene
// file; they are exact as doubles, so they need no general parse.
bool ParseShortInteger(std::string_view text, double& value) {
    std::size_t i = text.size() > 1 && text[0] == '-' ? 1 : 0;
    if (text.size() - i == 0 || text.size() - i > 15) return false;
    std::int64_t number = 0;
    for (; i < text.size(); ++i) {
        const unsigned digit = static_cast<unsigned char>(text[i]) - static_cast<unsigned>('0');
        if (digit > 9) return false;
        number = number * 10 + digit;
    }
    value = text[0] == '-' ? -static_cast<double>(number) : static_cast<double>(number);
    return true;
}

// The whole text as one number, an optional leading '+' allowed.
template <typename T>
bool ParseWhole(std::string_view text, T& value) {
    const char* begin = text.data();
    const char* end = begin + text.size();
    if (begin != end && *begin == '+') ++begin;
    if (begin == end) return false;
    auto result = std::from_chars(begin, end, value);
    return result.ec == std::errc() && result.ptr == end;
}

}  // namespace

bool ParseNumber(std::string_view text, double& value) {
    if (ParseShortInteger(text, value)) return true;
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
    return ParseWhole(text, value);
}

bool ParseInt(std::string_view text, int& value) { return ParseWhole(text, value); }

}  // namespace qxhost
