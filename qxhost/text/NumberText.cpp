#include "qxhost/text/NumberText.h"

#include <charconv>
#include <cmath>
#include <system_error>
#include <type_traits>

#if defined(__EMSCRIPTEN__)
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#endif

namespace qxhost {

#if defined(__EMSCRIPTEN__)
// emscripten's C++ library has no floating-point to_chars and from_chars:
// the same texts from the C library.
namespace {

// The shortest text that reads back as `value`, fixed or scientific as
// to_chars chooses: the shorter, fixed on a tie.
std::string ShortestText(double value) {
    // The fewest digits that read back: more digits never read back worse,
    // so a binary search over 1-17 finds them.
    char scientific[40];
    int low = 1, high = 17;
    while (low < high) {
        const int digits = (low + high) / 2;
        std::snprintf(scientific, sizeof scientific, "%.*e", digits - 1, value);
        if (std::strtod(scientific, nullptr) == value) high = digits;
        else low = digits + 1;
    }
    std::snprintf(scientific, sizeof scientific, "%.*e", low - 1, value);
    const char* e = std::strchr(scientific, 'e');
    const int exponent = std::atoi(e + 1);
    std::string mantissa;
    for (const char* c = scientific; c != e; ++c)
        if (*c >= '0' && *c <= '9') mantissa += *c;
    std::string fixed = value < 0 || std::signbit(value) ? "-" : "";
    const int count = static_cast<int>(mantissa.size());
    if (exponent >= count - 1) {
        fixed += mantissa + std::string(static_cast<std::size_t>(exponent - (count - 1)), '0');
    } else if (exponent < 0) {
        fixed += "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + mantissa;
    } else {
        fixed += mantissa.substr(0, static_cast<std::size_t>(exponent + 1)) + "." +
                 mantissa.substr(static_cast<std::size_t>(exponent + 1));
    }
    return fixed.size() <= std::strlen(scientific) ? fixed : std::string(scientific);
}

// A decimal number as from_chars reads one: digits with an optional point,
// an optional exponent; no blanks, no hexadecimal.
bool ReadDouble(const char* begin, const char* end, double& value) {
    const char* c = begin;
    if (c != end && *c == '-') ++c;
    const char* digits = c;
    while (c != end && *c >= '0' && *c <= '9') ++c;
    bool any = c != digits;
    if (c != end && *c == '.') {
        ++c;
        const char* fraction = c;
        while (c != end && *c >= '0' && *c <= '9') ++c;
        any = any || c != fraction;
    }
    if (!any) return false;
    if (c != end && (*c == 'e' || *c == 'E')) {
        ++c;
        if (c != end && (*c == '+' || *c == '-')) ++c;
        const char* power = c;
        while (c != end && *c >= '0' && *c <= '9') ++c;
        if (c == power) return false;
    }
    if (c != end) return false;
    const std::string text(begin, end);
    errno = 0;
    const double read = std::strtod(text.c_str(), nullptr);
    if (errno == ERANGE && (std::isinf(read) || read == 0)) return false;
    value = read;
    return true;
}

}  // namespace
#endif

std::string FormatNumber(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
#if defined(__EMSCRIPTEN__)
    return ShortestText(value);
#else
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
#endif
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
#if defined(__EMSCRIPTEN__)
    if constexpr (std::is_same_v<T, double>) {
        return ReadDouble(begin, end, value);
    } else
#endif
    {
        auto result = std::from_chars(begin, end, value);
        return result.ec == std::errc() && result.ptr == end;
    }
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
