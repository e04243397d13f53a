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
// the whole program (a statement may have millions of words).
struct Arg {
    RoleName role;
    Token token;
    double number = 0;          // numbers and integers
    long long integer = 0;      // integers, key codes, item identifiers
    bool itemById = false;      // ITEM written as #HEX
    std::uint8_t axes = 0;      // AXES: bit 0 x/h, 1 y/p, 2 z/b
    // VIEW,VIEW...: the views in order (integer holds the first). Read
    // again from the word when asked: a vector in every argument would
    // cost a quarter more for the million words a script may hold.
    std::vector<int> Views() const;
    // The word as a string of its own.
    std::string Text() const { return std::string(token.text); }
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
