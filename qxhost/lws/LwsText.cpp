#include "qxhost/lws/LwsText.h"

#include <charconv>
#include <cstring>

#include "qxhost/log/NumberText.h"

namespace qxhost::lws {

std::vector<LineRef> SplitLines(std::string_view text) {
    std::vector<LineRef> lines;
    lines.reserve(text.size() / 24 + 1);
    std::size_t begin = 0;
    while (begin < text.size()) {
        const void* found = std::memchr(text.data() + begin, '\n', text.size() - begin);
        LineRef line;
        line.begin = static_cast<std::uint32_t>(begin);
        if (found == nullptr) {
            line.length = static_cast<std::uint32_t>(text.size() - begin);
            line.end = LineEnd::None;
            if (text.back() == '\r') {
                --line.length;
                line.end = LineEnd::Cr;
            }
            lines.push_back(line);
            break;
        }
        std::size_t newline = static_cast<const char*>(found) - text.data();
        std::size_t end = newline;
        line.end = LineEnd::Lf;
        if (end > begin && text[end - 1] == '\r') {
            --end;
            line.end = LineEnd::CrLf;
        }
        line.length = static_cast<std::uint32_t>(end - begin);
        lines.push_back(line);
        begin = newline + 1;
    }
    return lines;
}

std::string_view LineEndText(LineEnd end) {
    switch (end) {
        case LineEnd::Lf: return "\n";
        case LineEnd::CrLf: return "\r\n";
        case LineEnd::Cr: return "\r";
        case LineEnd::None: break;
    }
    return {};
}

std::size_t SkipBlanks(std::string_view line, std::size_t from) {
    while (from < line.size() && IsBlank(line[from])) ++from;
    return from < line.size() ? from : line.size();
}

std::vector<std::string_view> Words(std::string_view line, std::size_t from) {
    std::vector<std::string_view> words;
    std::size_t i = SkipBlanks(line, from);
    while (i < line.size()) {
        std::size_t j = i;
        while (j < line.size() && !IsBlank(line[j])) ++j;
        words.push_back(line.substr(i, j - i));
        i = SkipBlanks(line, j);
    }
    return words;
}

std::size_t WordsInto(std::string_view line, std::string_view* out, std::size_t capacity) {
    std::size_t count = 0;
    std::size_t i = SkipBlanks(line);
    while (i < line.size()) {
        std::size_t j = i;
        while (j < line.size() && !IsBlank(line[j])) ++j;
        if (count < capacity) out[count] = line.substr(i, j - i);
        ++count;
        i = SkipBlanks(line, j);
    }
    return count;
}

std::string_view FirstWord(std::string_view line, std::size_t from) {
    std::size_t i = SkipBlanks(line, from);
    std::size_t j = i;
    while (j < line.size() && !IsBlank(line[j])) ++j;
    return line.substr(i, j - i);
}

std::string_view RestAfterFirstWord(std::string_view line, std::size_t from) {
    std::size_t i = SkipBlanks(line, from);
    while (i < line.size() && !IsBlank(line[i])) ++i;
    return line.substr(SkipBlanks(line, i));
}

bool ParseDouble(std::string_view word, double& value) {
    if (word.empty() || word.size() > 400) return false;
    const char first = word.front();
    if ((first >= '0' && first <= '9') || first == '.' ||
        ((first == '-') && word.size() > 1 && ((word[1] >= '0' && word[1] <= '9') || word[1] == '.'))) {
        auto result = std::from_chars(word.data(), word.data() + word.size(), value);
        return result.ec == std::errc() && result.ptr == word.data() + word.size();
    }
    return ParseNumber(std::string(word), value);
}

bool ParseInt(std::string_view word, int& value) {
    const char* begin = word.data();
    const char* end = begin + word.size();
    if (begin != end && *begin == '+') ++begin;
    if (begin == end) return false;
    auto result = std::from_chars(begin, end, value);
    return result.ec == std::errc() && result.ptr == end;
}

bool ParseHex32(std::string_view word, std::uint32_t& value) {
    if (word.empty() || word.size() > 8) return false;
    auto result = std::from_chars(word.data(), word.data() + word.size(), value, 16);
    return result.ec == std::errc() && result.ptr == word.data() + word.size();
}

std::string FormatDouble(double value) { return FormatNumber(value); }

std::string FormatHex32(std::uint32_t value, bool upper) {
    static const char lower[] = "0123456789abcdef";
    static const char upperDigits[] = "0123456789ABCDEF";
    const char* digits = upper ? upperDigits : lower;
    std::string text(8, '0');
    for (int i = 7; i >= 0; --i) {
        text[static_cast<std::size_t>(i)] = digits[value & 0xF];
        value >>= 4;
    }
    return text;
}

bool HasUpperHex(std::string_view word) {
    for (char c : word)
        if (c >= 'A' && c <= 'F') return true;
    return false;
}

}  // namespace qxhost::lws
