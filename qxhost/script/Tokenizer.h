// Splits one script line into words. Words are separated by blanks; a text
// in double quotes is one word (\" \\ and \xHH inside); a line whose first
// word starts with `#`, or everything from a word that is a lone `#`, is a
// comment, while `#10000000` elsewhere stays a word.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qxhost {

struct Token {
    // Quotes removed, escapes resolved: a view into the line, or for a word
    // with escapes into the caller's room for them; a parsed statement's
    // words are views into its script's words (Statement.h).
    std::string_view text;
    bool quoted = false;  // written in double quotes
};

// Calls add(word) for each word of `line` (no line ending inside) in
// order; words with escapes are resolved into *room, which the views need
// while they are used. Returns false with *error naming the column and the
// problem (an unterminated quote, a bad escape, a quote glued to a word).
bool EachWord(std::string_view line, std::string* room, std::string* error,
              const std::function<void(const Token&)>& add);
// The same into *tokens, with room of the calling thread's own, until its
// next call.
bool TokenizeLine(std::string_view line, std::vector<Token>* tokens, std::string* error);

}  // namespace qxhost
