/*
 * Formats unsigned numbers as hexadecimal text, short or padded to 8 digits, and parses such text
 * back.
 */
#include "qxhost/text/HexText.h"

#include <charconv>

namespace qxhost {

std::string HexText(std::uint64_t value) {
    // 64 bits need at most 16 digits, so to_chars can't run out of room and its error code needs
    // no test.
    char text[17];
    auto result = std::to_chars(text, text + sizeof text, value, 16);
    for (char* c = text; c != result.ptr; ++c)
        if (*c >= 'a' && *c <= 'f') *c = static_cast<char>(*c - 'a' + 'A');
    return std::string(text, result.ptr);
}

std::string FormatHex32(std::uint32_t value, bool upper) {
    static const char lower[] = "0123456789abcdef";
    static const char upperDigits[] = "0123456789ABCDEF";
    const char* digits = upper ? upperDigits : lower;
    std::string text(8, '0');
    // The lowest four bits come off first, so the text fills from its end: 0x1A puts 'a' at index
    // 7 and '1' at 6.
    for (int i = 7; i >= 0; --i) {
        text[static_cast<std::size_t>(i)] = digits[value & 0xF];
        value >>= 4;
    }
    return text;
}

bool ParseHex32(std::string_view word, std::uint32_t& value) {
    if (word.empty() || word.size() > 8) return false;
    // "0x10" stops at the 'x' and is refused by the end check, yet `value` is then already 0.
    auto result = std::from_chars(word.data(), word.data() + word.size(), value, 16);
    return result.ec == std::errc() && result.ptr == word.data() + word.size();
}

bool HasUpperHex(std::string_view word) {
    for (char c : word)
        if (c >= 'A' && c <= 'F') return true;
    return false;
}

}  // namespace qxhost
