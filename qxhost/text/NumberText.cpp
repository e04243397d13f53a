#include "qxhost/text/NumberText.h"

#include <charconv>
#include <cmath>
#include <system_error>
#include <type_traits>

#if defined(__EMSCRIPTEN__)
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#define FMT_HEADER_ONLY
#include <fmt/format.h>
#endif

namespace qxhost {

#if defined(__EMSCRIPTEN__)
// emscripten's C++ library has no floating-point to_chars and from_chars:
// the same texts written with fmt and read with the C library.
namespace {

// The shortest text that reads back as `value`, fixed or scientific as
// to_chars chooses: the shorter, fixed on a tie. The digits are fmt's
// (Dragonbox): the C library's printf works in software long doubles here
// and took some microseconds a number, which a drag step's log over 10,000
// items (120,000 numbers) felt.
std::string ShortestText(double value) {
    char text[48];
    const char* end = fmt::format_to_n(text, sizeof text, "{}", value).out;
    // fmt writes the digits fixed or with an exponent: read them back as
    // the significant digits and the decimal exponent of the first.
    char digits[48];
    int count = 0, point = -1, power = 0;
    const char* c = text;
    for (; c != end && *c != 'e'; ++c) {
        if (*c >= '0' && *c <= '9') digits[count++] = *c;
        else if (*c == '.') point = count;
    }
    if (c != end) {
        const bool below = *++c == '-';
        if (*c == '-' || *c == '+') ++c;
        for (; c != end; ++c) power = power * 10 + (*c - '0');
        if (below) power = -power;
    }
    if (point < 0) point = count;
    int first = 0;
    while (first < count - 1 && digits[first] == '0') ++first;
    while (count - 1 > first && digits[count - 1] == '0') --count;
    const int significant = count - first;
    const int exponent = digits[first] == '0' ? 0 : point - first + power - 1;
    const bool negative = text[0] == '-';

    char scientific[48];
    int s = 0;
    if (negative) scientific[s++] = '-';
    scientific[s++] = digits[first];
    if (significant > 1) {
        scientific[s++] = '.';
        for (int i = first + 1; i < count; ++i) scientific[s++] = digits[i];
    }
    scientific[s++] = 'e';
    scientific[s++] = exponent < 0 ? '-' : '+';
    const int magnitude = exponent < 0 ? -exponent : exponent;
    if (magnitude >= 100) scientific[s++] = static_cast<char>('0' + magnitude / 100);
    scientific[s++] = static_cast<char>('0' + magnitude / 10 % 10);
    scientific[s++] = static_cast<char>('0' + magnitude % 10);

    // Fixed, when it is no longer: to_chars writes an integer with its
    // exact digits, a fraction with the shortest ones.
    const int fixedLength = (negative ? 1 : 0) + (exponent >= significant - 1 ? exponent + 1
                                                  : exponent < 0           ? 1 - exponent + significant
                                                                           : significant + 1);
    if (fixedLength > s) return std::string(scientific, static_cast<std::size_t>(s));
    std::string fixed(negative ? "-" : "");
    if (exponent >= significant - 1) {
        unsigned __int128 n = static_cast<unsigned __int128>(std::fabs(value));
        char whole[48];
        std::size_t at = sizeof whole;
        do {
            whole[--at] = static_cast<char>('0' + static_cast<int>(n % 10));
            n /= 10;
        } while (n != 0);
        fixed.append(whole + at, whole + sizeof whole);
    } else if (exponent < 0) {
        fixed += "0.";
        fixed.append(static_cast<std::size_t>(-exponent - 1), '0');
        fixed.append(digits + first, digits + count);
    } else {
        fixed.append(digits + first, digits + first + exponent + 1);
        fixed += '.';
        fixed.append(digits + first + exponent + 1, digits + count);
    }
    return fixed;
}

// Whether [c, end) spells `word` (lower case) in any case.
bool Spells(const char* c, const char* end, std::string_view word) {
    if (static_cast<std::size_t>(end - c) != word.size()) return false;
    for (char w : word) {
        if (std::tolower(static_cast<unsigned char>(*c++)) != w) return false;
    }
    return true;
}

// A number as from_chars reads one: digits with an optional point, an
// optional exponent, or inf, infinity, nan or nan(CHARS) in any case; no
// blanks, no hexadecimal.
bool ReadDouble(const char* begin, const char* end, double& value) {
    const char* c = begin;
    if (c != end && *c == '-') ++c;
    const double sign = c != begin ? -1.0 : 1.0;
    if (Spells(c, end, "inf") || Spells(c, end, "infinity")) {
        value = sign * HUGE_VAL;
        return true;
    }
    if (end - c >= 3 && Spells(c, c + 3, "nan")) {
        const char* rest = c + 3;
        bool chars = rest == end;
        if (!chars && *rest == '(' && end[-1] == ')') {
            chars = true;
            for (const char* k = rest + 1; k + 1 < end; ++k) {
                chars = chars && (std::isalnum(static_cast<unsigned char>(*k)) || *k == '_');
            }
        }
        if (chars) {
            value = std::copysign(std::nan(""), sign);
            return true;
        }
    }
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
