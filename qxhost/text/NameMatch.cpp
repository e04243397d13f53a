#include "qxhost/text/NameMatch.h"

#include <algorithm>
#include <vector>

namespace qxhost {

namespace {

// One character of a name: a valid UTF-8 sequence, or else a single byte,
// kept apart from every code point so that a stray byte matches only itself.
struct Char {
    char32_t code;
    std::size_t size;
};

Char CharAt(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    const Char single{0x110000u + lead, 1};
    if (lead < 0x80) return {lead, 1};
    std::size_t size = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (size == 0 || lead > 0xF4 || at + size > text.size()) return single;
    char32_t code = lead & (0x7F >> size);
    for (std::size_t i = 1; i < size; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return single;
        code = (code << 6) | (byte(at + i) & 0x3F);
    }
    // Overlong forms, surrogates and code points past U+10FFFF are no characters.
    const char32_t least = size == 2 ? 0x80 : size == 3 ? 0x800 : 0x10000;
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return single;
    return {code, size};
}

// Matches the set at pattern[at] ('[' there) against `c`. Returns the index
// past the set's ']', or 0 when the set has no ']' (then '[' is literal).
std::size_t MatchSet(std::string_view pattern, std::size_t at, char32_t c, bool* member) {
    std::size_t i = at + 1;
    bool negate = false;
    if (i < pattern.size() && (pattern[i] == '!' || pattern[i] == '^')) {
        negate = true;
        ++i;
    }
    bool found = false;
    for (bool first = true; i < pattern.size(); first = false) {
        if (pattern[i] == ']' && !first) {
            *member = found != negate;
            return i + 1;
        }
        const Char low = CharAt(pattern, i);
        const std::size_t dash = i + low.size;
        if (dash + 1 < pattern.size() && pattern[dash] == '-' && pattern[dash + 1] != ']') {
            const Char high = CharAt(pattern, dash + 1);
            found = found || (c >= low.code && c <= high.code);
            i = dash + 1 + high.size;
        } else {
            found = found || c == low.code;
            i = dash;
        }
    }
    return 0;
}

}  // namespace

bool MatchShellPattern(std::string_view pattern, std::string_view text) {
    // Greedy walk with one backtrack point, at the last '*': linear in
    // practice, and never exponential on many stars.
    std::size_t p = 0, t = 0;
    std::size_t starP = std::string_view::npos, starT = 0;
    while (t < text.size()) {
        const Char here = CharAt(text, t);
        if (p < pattern.size()) {
            const char c = pattern[p];
            if (c == '*') {
                starP = ++p;
                starT = t;
                continue;
            }
            if (c == '?') {
                ++p;
                t += here.size;
                continue;
            }
            if (c == '[') {
                bool member = false;
                if (std::size_t past = MatchSet(pattern, p, here.code, &member)) {
                    if (member) {
                        p = past;
                        t += here.size;
                        continue;
                    }
                } else if (text[t] == '[') {
                    ++p;
                    ++t;
                    continue;
                }
            } else {
                const bool escaped = c == '\\' && p + 1 < pattern.size();
                if (text[t] == pattern[p + escaped]) {
                    p += 1 + escaped;
                    ++t;
                    continue;
                }
            }
        }
        if (starP == std::string_view::npos) return false;
        // A star takes whole characters.
        p = starP;
        starT += CharAt(text, starT).size;
        t = starT;
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

std::size_t EditDistance(std::string_view a, std::string_view b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    // A single row of the distance table is enough: after round i, row[j] is the distance between
    // the first i bytes of `a` and the first j of `b`.
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            // Saved before it is overwritten, because the next column needs the previous round's
            // value as its diagonal.
            const std::size_t above = row[j];
            const std::size_t substitute = diagonal + (lower(a[i - 1]) == lower(b[j - 1]) ? 0 : 1);
            row[j] = std::min({above + 1, row[j - 1] + 1, substitute});
            diagonal = above;
        }
    }
    return row[b.size()];
}

}  // namespace qxhost
