/*
 * Matches a statement's words against a small pattern language and turns each word into a typed
 * argument. MatchPattern cuts the pattern into words, parses them into elements and lets a
 * backtracking matcher walk those beside the statement's words, filling the arguments in place.
 * Each step is handed the rest of the match as a callback, so a choice stands only if what follows
 * fits too. The matcher remembers the furthest word that failed and what was expected there, which
 * becomes the error text.
 */
#include "qxhost/script/Pattern.h"

#include <cctype>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string_view>

#include "qxhost/text/NumberText.h"

namespace qxhost {

namespace {

enum class Kind { Keyword, Item, Text, Number, Integer, Channel, Axes, KeyCode, Views };

struct Atom {
    Kind kind = Kind::Keyword;
    std::string_view role;  // placeholder name or the keyword (see Interned)
};

// A role's one copy for the whole program: the args of every statement
// point at it.
std::string_view Interned(const std::string& role) {
    // A std::set never moves its nodes, so a view into a stored string stays good while other
    // roles are added.
    static std::mutex mutex;
    static std::set<std::string, std::less<>> roles;
    const std::lock_guard<std::mutex> lock(mutex);
    return *roles.insert(role).first;
}

struct Element {
    // An alternative of atoms, or an optional group.
    std::vector<Atom> alternatives;
    std::vector<Element> group;  // non-empty: an optional group
    // Set for a bracketed group, whose `alternatives` stay empty; Sequence tests this flag, not
    // the group's size.
    bool optional = false;
    // One or more words; none at all is possible only when the element stands in an optional
    // group.
    bool repeat = false;
};

// The kind of a placeholder that has none after a colon. Names not listed mean a number, so a
// handle must be written H:int; N is an integer unless the pattern says N:num.
Kind KindByName(const std::string& name, bool quoted) {
    if (quoted) return Kind::Text;
    if (name == "ITEM") return Kind::Item;
    if (name == "CHANNEL") return Kind::Channel;
    if (name == "AXES") return Kind::Axes;
    if (name == "NAME" || name == "SERVER") return Kind::Text;
    if (name == "N" || name == "VIEW" || name == "TYPE" || name == "CODE" || name == "K1" || name == "K2" ||
        name == "K3")
        return Kind::Integer;
    return Kind::Number;
}

Atom ParseAtom(std::string word) {
    Atom atom;
    std::string kind;
    std::size_t colon = word.find(':');
    if (colon != std::string::npos) {
        kind = word.substr(colon + 1);
        word = word.substr(0, colon);
    }
    bool quoted = word.size() >= 2 && word.front() == '"' && word.back() == '"';
    if (quoted) word = word.substr(1, word.size() - 2);
    std::size_t dot = word.find('.');
    if (quoted && dot != std::string::npos) word = word.substr(0, dot);  // "FILE.svg" fills FILE
    atom.role = Interned(word);
    // VIEW,VIEW...: one word, view numbers joined by commas.
    if (!quoted && word.find(',') != std::string::npos) {
        atom.role = Interned(word.substr(0, word.find(',')));
        atom.kind = Kind::Views;
        return atom;
    }
    // Anything not starting with a capital is a keyword, digits included: the 30 in `ITEM 30 N`
    // must be typed as 30.
    if (!quoted && !word.empty() && !std::isupper(static_cast<unsigned char>(word[0]))) {
        atom.kind = Kind::Keyword;
        return atom;
    }
    if (kind == "int") atom.kind = Kind::Integer;
    else if (kind == "num") atom.kind = Kind::Number;
    else if (kind == "key") atom.kind = Kind::KeyCode;
    else if (kind == "text") atom.kind = Kind::Text;
    else atom.kind = KindByName(word, quoted);
    return atom;
}

// Splits the pattern into words, with '[' and ']' as words of their own.
std::vector<std::string> PatternWords(const char* pattern) {
    std::vector<std::string> words;
    std::string current;
    for (const char* p = pattern; *p; ++p) {
        if (*p == ' ' || *p == '[' || *p == ']') {
            if (!current.empty()) words.push_back(current);
            current.clear();
            if (*p != ' ') words.push_back(std::string(1, *p));
        } else {
            current += *p;
        }
    }
    if (!current.empty()) words.push_back(current);
    return words;
}

// Reads elements up to the ']' that closes this level or the end of the words, calling itself for
// each '['. All levels share `i`, which is left past the ']' so that the caller goes on behind the
// group.
std::vector<Element> ParseSequence(const std::vector<std::string>& words, std::size_t& i) {
    std::vector<Element> seq;
    while (i < words.size()) {
        const std::string& w = words[i];
        if (w == "]") {
            ++i;
            return seq;
        }
        Element e;
        if (w == "[") {
            ++i;
            e.group = ParseSequence(words, i);
            e.optional = true;
            seq.push_back(std::move(e));
            continue;
        }
        std::string text = w;
        // The comma test keeps VIEW,VIEW... whole: its dots belong to the one-word list that
        // ParseAtom recognises, not to a repeated element.
        if (text.size() > 3 && text.compare(text.size() - 3, 3, "...") == 0 && text.find(',') == std::string::npos) {
            e.repeat = true;
            text.resize(text.size() - 3);
        }
        std::size_t start = 0;
        while (true) {
            std::size_t bar = text.find('|', start);
            e.alternatives.push_back(ParseAtom(text.substr(start, bar == std::string::npos ? bar : bar - start)));
            if (bar == std::string::npos) break;
            start = bar + 1;
        }
        seq.push_back(std::move(e));
        ++i;
    }
    return seq;
}

std::string Expected(const Atom& atom) {
    const std::string role(atom.role);
    switch (atom.kind) {
        case Kind::Keyword: return "'" + role + "'";
        case Kind::Item: return "an item (a name, or # and its hexadecimal identifier) for " + role;
        case Kind::Text: return "a text for " + role;
        case Kind::Number: return role == "TOL" ? "a tolerance of 0 or above for TOL" : "a number for " + role;
        case Kind::Integer: return "an integer for " + role;
        case Kind::Channel: return "a channel (position.x ... scale.z) for " + role;
        case Kind::Axes: return "axes (x, y, z, h, p, b or none) for " + role;
        case Kind::KeyCode: return "a key code (a number, or one character in quotes) for " + role;
        case Kind::Views: return "view numbers joined by commas (1 or 1,2,0) for " + role;
    }
    return role;
}

// Decimal or 0x hexadecimal with an optional sign, the whole word or nothing: -0x10 gives -16,
// while 0x, 12a and an empty word fail. *value is written only on success.
bool ParseInteger(const Token& token, long long* value) {
    if (token.quoted || token.text.empty()) return false;
    const std::string_view t = token.text;
    std::size_t i = 0;
    bool negative = false;
    if (t[0] == '-' || t[0] == '+') {
        negative = t[0] == '-';
        i = 1;
    }
    int base = 10;
    if (t.size() > i + 2 && t[i] == '0' && (t[i + 1] == 'x' || t[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    if (i >= t.size()) return false;
    unsigned long long v = 0;
    for (; i < t.size(); ++i) {
        int d = -1;
        char c = t[i];
        if (c >= '0' && c <= '9') d = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
        if (d < 0) return false;
        v = v * base + d;
        // Testing after each digit keeps v within 32 bits, so the next multiplication cannot
        // overflow however long the word is.
        if (v > 0xFFFFFFFFull) return false;
    }
    *value = negative ? -static_cast<long long>(v) : static_cast<long long>(v);
    return true;
}

// Fills the word's argument for `atom`, clearing what an atom tried on it
// before left behind.
bool FillAtom(const Atom& atom, Arg* arg) {
    // Taken before the reset on the next line, which keeps only the word and its quoted flag.
    const Token token = arg->AsToken();
    *arg = Arg(token);
    arg->role = RoleName(atom.role.data());  // an interned string's: NUL-terminated
    switch (atom.kind) {
        case Kind::Keyword: return !token.quoted && token.text == atom.role;
        case Kind::Text: return true;
        case Kind::Item:
            if (token.text.empty()) return false;
            // #1F is read as 0x1F and gives 31, under ParseInteger's 32-bit limit; the same word
            // in quotes is a name.
            if (!token.quoted && token.text[0] == '#') {
                const std::string digits = "0x" + std::string(token.text.substr(1));
                if (token.text.size() < 2 || !ParseInteger(Token{digits, false}, &arg->integer) || arg->integer < 0)
                    return false;
                arg->itemById = true;
            }
            return true;
        case Kind::Number: {
            if (token.quoted) return false;
            long long integer = 0;
            if (token.text.find_first_of("xX") != std::string_view::npos && ParseInteger(token, &integer)) {
                arg->number = static_cast<double>(integer);
                return true;
            }
            if (!ParseNumber(token.text, arg->number)) return false;
            // A negative or nan tolerance would fail every check, equal values too.
            return atom.role != "TOL" || arg->number >= 0;
        }
        case Kind::Integer:
            // ParseInteger lets magnitudes up to 0xFFFFFFFF through, so the range of a 32-bit int
            // is checked here: 0xFFFFFFFF is refused for an Integer but accepted for a Number.
            if (!ParseInteger(token, &arg->integer) || arg->integer < -2147483648LL || arg->integer > 2147483647LL)
                return false;
            arg->number = static_cast<double>(arg->integer);
            return true;
        case Kind::KeyCode:
            // A quoted character gives its byte value, so "A" is 65; the cast keeps bytes above
            // 127 from turning negative.
            if (token.quoted) {
                if (token.text.size() != 1) return false;
                arg->integer = static_cast<unsigned char>(token.text[0]);
                return true;
            }
            return ParseInteger(token, &arg->integer) && arg->integer >= 0 && arg->integer <= 0xFFFF;
        case Kind::Views: {
            std::vector<int> views;
            if (!ParseViewList(token, &views)) return false;
            // ParseViewList succeeds only with at least one view, so front() is valid.
            arg->integer = views.front();
            arg->number = static_cast<double>(arg->integer);
            return true;
        }
        case Kind::Channel: {
            // The index becomes the argument's integer, three to a vector: rotation.p is 4.
            static const char* const Channels[] = {"position.x", "position.y", "position.z",
                                                   "rotation.h", "rotation.p", "rotation.b",
                                                   "scale.x",    "scale.y",    "scale.z"};
            if (token.quoted) return false;
            for (int i = 0; i < 9; ++i)
                if (token.text == Channels[i]) {
                    arg->integer = i;
                    return true;
                }
            return false;
        }
        case Kind::Axes: {
            if (token.quoted) return false;
            const std::string_view t = token.text;
            if (t == "x" || t == "h") arg->axes = 1;
            else if (t == "y" || t == "p") arg->axes = 2;
            else if (t == "z" || t == "b") arg->axes = 4;
            else if (t == "none") arg->axes = 0;
            else return false;
            return true;
        }
    }
    return false;
}

// Fills the words' arguments in place: every word of a match fills one, so
// the line's words and its arguments are one array, not two side by side.
// A word's argument is written only by the path through it, so a path that
// fails leaves nothing the next one reads.
struct Matcher {
    std::span<Arg> words;
    // Index of the furthest word that failed; it equals words.size() when the line ended too soon.
    std::size_t furthest = 0;
    std::string expected;

    // Keeps the failures of the furthest word only, as the path that got deepest tells most about
    // the mistake. A later word replaces the text, the same word adds to it, an earlier one is
    // ignored.
    void Fail(std::size_t at, const std::string& what) {
        if (at > furthest || expected.empty()) {
            furthest = at;
            expected = what;
        } else if (at == furthest && expected.find(what) == std::string::npos) {
            expected += " or " + what;
        }
    }

    // Tries one atom-alternative element once at word `at`.
    bool One(const Element& e, std::size_t at, const std::function<bool(std::size_t)>& rest) {
        if (at >= words.size()) {
            for (const Atom& atom : e.alternatives) Fail(at, Expected(atom));
            return false;
        }
        // Alternatives are tried in the order written. For none|ITEM an unquoted none is the
        // keyword, while a quoted one fails that atom and becomes the item's name.
        for (const Atom& atom : e.alternatives) {
            // AXES are several words; each fills one Arg, ORed afterwards.
            if (!FillAtom(atom, &words[at])) {
                Fail(at, Expected(atom));
                continue;
            }
            if (rest(at + 1)) return true;
        }
        return false;
    }

    // One or more words of the element, longest run first. A loop, not
    // recursion: a line may hold a great many words.
    bool Repeat(const Element& e, std::size_t at, const std::function<bool(std::size_t)>& rest) {
        // Each word goes to the first alternative that fits it and is not tried with another one
        // later.
        std::size_t end = at;
        for (; end < words.size(); ++end) {
            bool filled = false;
            for (const Atom& atom : e.alternatives) {
                if (FillAtom(atom, &words[end])) {
                    filled = true;
                    break;
                }
                Fail(end, Expected(atom));
            }
            if (!filled) break;
        }
        // The run used up the line, so one more such word could have followed; without this, a
        // line with no word for the element would have no text after "missing".
        if (end == words.size())
            for (const Atom& atom : e.alternatives) Fail(end, Expected(atom));
        // Words given back by a shorter run are cleared and refilled by whichever element takes
        // them next. If no word was filled, `stop` equals `at` and the element fails.
        for (std::size_t stop = end; stop > at; --stop)
            if (rest(stop)) return true;
        return false;
    }

    // Matches the elements from i onward starting at word `at`, then calls `rest` with the index
    // after the last word used. True means that the remainder of the statement matched as well.
    bool Sequence(const std::vector<Element>& seq, std::size_t i, std::size_t at,
                  const std::function<bool(std::size_t)>& rest) {
        if (i == seq.size()) return rest(at);
        const Element& e = seq[i];
        // Capturing by reference works because `next` is called only while this call is still on
        // the stack.
        auto next = [&](std::size_t after) { return Sequence(seq, i + 1, after, rest); };
        // The group is tried first and left out second. For `view`, the words 1 7 pixel 0.01 fail
        // the position group at "pixel", which the group after it then matches.
        if (e.optional) {
            if (Sequence(e.group, 0, at, next)) return true;
            return next(at);
        }
        // AXES always takes one or more words.
        bool axes = e.alternatives.size() == 1 && e.alternatives[0].kind == Kind::Axes;
        if (e.repeat || axes) return Repeat(e, at, next);
        return One(e, at, next);
    }
};

}  // namespace

// An empty part, as in "1," or "1,,2", is refused by ParseInteger. After a failure *views may hold
// the parts read so far.
bool ParseViewList(const Token& token, std::vector<int>* views) {
    if (token.quoted) return false;
    views->clear();
    const std::string_view t = token.text;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = t.find(',', start);
        const Token part{t.substr(start, comma == std::string_view::npos ? comma : comma - start), false};
        long long view = 0;
        if (!ParseInteger(part, &view) || view < 0 || view > 2147483647LL) return false;
        views->push_back(static_cast<int>(view));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return true;
}

// After a failure the same words can be passed again with another pattern, since FillAtom resets
// each word before filling it; *count is then left untouched.
bool MatchPattern(const char* pattern, std::span<Arg> words, std::size_t* count, std::string* error) {
    std::vector<std::string> patternWords = PatternWords(pattern);
    std::size_t i = 0;
    std::vector<Element> seq = ParseSequence(patternWords, i);
    Matcher m{words, 0, {}};
    // Refusing leftover words here is what sends the matcher back to try its other choices.
    bool ok = m.Sequence(seq, 0, 0, [&](std::size_t at) {
        if (at == words.size()) return true;
        m.Fail(at, "the end of the statement");
        return false;
    });
    if (ok) {
        // Merge the words of each AXES into the first, in place.
        std::size_t kept = 0;
        // `kept` counts the finished arguments. For `lock`, the words Cube position x z have z
        // ORed into x, giving 1 | 4 = 5 and a count of 3; arguments behind a merged word move down
        // over the gap.
        for (std::size_t i = 0; i < words.size(); ++i) {
            if (kept > 0 && words[i].role == "AXES" && words[kept - 1].role == "AXES")
                words[kept - 1].axes |= words[i].axes;
            else if (kept++ != i)
                words[kept - 1] = words[i];
        }
        *count = kept;
        return true;
    }
    // Words are counted from 1 after the statement's name. With ITEM X Y Z, `Cube 1 up 3` gives
    // "word 3 ('up'): expected a number for Y" and `Cube 1 2` gives "missing a number for Z".
    if (m.furthest < words.size())
        *error = "word " + std::to_string(m.furthest + 1) + " ('" + std::string(words[m.furthest].Word()) +
                 "'): expected " + m.expected;
    else
        *error = "missing " + m.expected;
    return false;
}

std::string DisplayPattern(const char* pattern) {
    std::string out;
    bool skipping = false;
    for (const char* p = pattern; *p; ++p) {
        // An annotation runs up to the next blank, bracket, bar or dot, so VALUE:text... is shown
        // as VALUE... with its dots kept.
        if (*p == ':') skipping = true;
        else if (*p == ' ' || *p == ']' || *p == '|' || *p == '[' || *p == '.') skipping = false;
        if (!skipping) out += *p;
    }
    return out;
}

}  // namespace qxhost
