/*
 * Splits a line at blanks without copying its text: the results are views into the caller's line
 * and hold only while that text lives. Every function steps over blanks through SkipBlanks.
 */
#include "qxhost/text/Words.h"

namespace qxhost {

std::size_t SkipBlanks(std::string_view line, std::size_t from) {
    while (from < line.size() && IsBlank(line[from])) ++from;
    // A start past the end is brought back to the length, which keeps the substr calls below from
    // throwing.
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
        // Words past the capacity are counted but not stored, so a caller must compare the result
        // with `capacity` before reading `out`.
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
    // Trailing blanks stay in the result; a line of one word gives an empty view.
    return line.substr(SkipBlanks(line, i));
}

}  // namespace qxhost
