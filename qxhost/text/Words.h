// Words of a line: runs of characters between blanks (spaces and tabs), as
// the scene files and the host commands the module issues write them.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace qxhost {

constexpr bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Position of the first non-blank character at or after `from`, or the
// line's length.
std::size_t SkipBlanks(std::string_view line, std::size_t from = 0);

// Words of `line` from column `from`.
std::vector<std::string_view> Words(std::string_view line, std::size_t from = 0);

// Up to `capacity` words of `line` into `out`, without allocating; returns
// how many words the line has (more than `capacity` when it has more).
std::size_t WordsInto(std::string_view line, std::string_view* out, std::size_t capacity);

// The first word at or after `from`.
std::string_view FirstWord(std::string_view line, std::size_t from = 0);

// What follows the first word and the blanks after it: the rest of the
// line (names and paths that may hold blanks).
std::string_view RestAfterFirstWord(std::string_view line, std::size_t from = 0);

}  // namespace qxhost
