// Argument patterns of the statement table, as the help shows them:
//   ITEM X Y Z [TOL]      placeholders in capitals, optional groups in [ ]
//   ITEM|none             alternatives; a lower-case word is a keyword,
//                         matched only by an unquoted word
//   [ITEM...]  VALUE...   one or more of the element before "..."
//   H:int                 a placeholder with its kind given; otherwise the
//                         kind follows from the name (see Pattern.cpp)
// The same text drives parsing and --help, so the two cannot disagree.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "qxhost/script/Statement.h"

namespace qxhost {

// A VIEW,VIEW... word's views in order; false when it is not such a word.
bool ParseViewList(const Token& token, std::vector<int>* views);

// Matches `words` (arguments holding only their word) against `pattern`,
// filling their arguments in place. On success the first *count of them
// are the statement's arguments in order (the words of an AXES merged into
// one). On failure *error says which word did not fit and what was
// expected there.
bool MatchPattern(const char* pattern, std::span<Arg> words, std::size_t* count, std::string* error);

// The pattern as the help shows it (kind annotations removed).
std::string DisplayPattern(const char* pattern);

}  // namespace qxhost
