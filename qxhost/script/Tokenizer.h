// Splits one script line into words. Words are separated by blanks; a text
// in double quotes is one word (\" \\ and \xHH inside); a line whose first
// word starts with `#`, or everything from a word that is a lone `#`, is a
// comment, while `#10000000` elsewhere stays a word.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qxhost {

struct Token {
    std::string text;     // quotes removed, escapes resolved
    bool quoted = false;  // written in double quotes
    int column = 0;       // 1-based column of the word's first character
};

// Fills *tokens with the words of `line` (no line ending inside). Returns
// false with *error naming the column and the problem (an unterminated
// quote, a bad escape, a quote glued to a word).
bool TokenizeLine(std::string_view line, std::vector<Token>* tokens, std::string* error);

}  // namespace qxhost
