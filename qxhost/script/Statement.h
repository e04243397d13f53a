// A parsed script statement: which table entry it matched and the words
// that filled the entry's pattern.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "qxhost/script/Tokenizer.h"

namespace qxhost {

struct StatementForm;

// The name of a role, its one copy for the whole program (NUL-terminated)
// pointed at: half of a view, for the millions of words a statement may
// hold. Compares as text.
class RoleName {
public:
    RoleName() = default;
    explicit RoleName(const char* text) : text_(text) {}
    operator std::string_view() const { return text_; }
    friend bool operator==(RoleName a, std::string_view b) { return std::string_view(a.text_) == b; }

private:
    const char* text_ = "";
};

// One matched word. `role` is the pattern element it filled: a placeholder
// name ("ITEM", "X") or the keyword itself ("parent", "off"), held once for
// the whole program (a statement may have millions of words). The word is
// held as a pointer and a 32-bit length beside the flags: 40 bytes, where a
// Token inside would make 56 (scripts are read up to 64 MiB).
struct Arg {
    RoleName role;

private:
    const char* wordData_ = "";
    std::uint32_t wordSize_ = 0;

public:
    bool quoted = false;        // written in double quotes
    bool itemById = false;      // ITEM written as #HEX
    std::uint8_t axes = 0;      // AXES: bit 0 x/h, 1 y/p, 2 z/b
    double number = 0;          // numbers and integers
    long long integer = 0;      // integers, key codes, item identifiers

    Arg() = default;
    explicit Arg(const Token& token) : quoted(token.quoted) { SetWord(token.text); }

    // Quotes removed, escapes resolved; a view into the script's words.
    std::string_view Word() const { return std::string_view(wordData_, wordSize_); }
    void SetWord(std::string_view word) {
        wordData_ = word.data();
        wordSize_ = static_cast<std::uint32_t>(word.size());
    }
    Token AsToken() const { return Token{Word(), quoted}; }
    // VIEW,VIEW...: the views in order (integer holds the first). Read
    // again from the word when asked: a vector in every argument would
    // cost a quarter more for the million words a script may hold.
    std::vector<int> Views() const;
    // The word as a string of its own.
    std::string Text() const { return std::string(Word()); }
};

struct Statement {
    const StatementForm* form = nullptr;
    // The script's name as given, one copy for all its statements.
    std::shared_ptr<const std::string> file;
    int line = 0;  // 1-based
    std::vector<Arg> args;

    // The index-th argument of that role (0 = first), or null.
    const Arg* Find(const char* role, int index = 0) const;
    bool Has(const char* role) const { return Find(role) != nullptr; }
    // Every argument of that role, in order.
    std::vector<const Arg*> All(const char* role) const;
    // "FILE:LINE".
    std::string Where() const { return (file ? *file : std::string()) + ":" + std::to_string(line); }
};

}  // namespace qxhost
