// Matching names as a user writes them: shell patterns (`select match`) and
// the nearest names to one that is not known (a mistyped server).
#pragma once

#include <cstddef>
#include <string_view>

namespace qxhost {

// True when `text` matches the shell pattern as a whole: `*` any run of
// characters, `?` any one character, `[...]` one character of the set
// (ranges `a-z` by code point; `!` or `^` first negates; a `]` first is a
// member), `\` takes the next byte as it is. A character is a UTF-8
// sequence, or a byte that begins none. A `[` without its `]` is an
// ordinary byte.
bool MatchShellPattern(std::string_view pattern, std::string_view text);

// Levenshtein distance (insertions, deletions, substitutions of one byte),
// upper and lower case letters taken as equal.
std::size_t EditDistance(std::string_view a, std::string_view b);

}  // namespace qxhost
