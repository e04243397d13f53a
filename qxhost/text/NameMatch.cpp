/*
 * Compares names byte by byte in two independent ways: a yes-or-no match against a shell pattern,
 * and a count of the edits between two names. The pattern walk hands each '[' to a helper that
 * tests one byte against the set. Neither keeps state between calls.
 */
#include "qxhost/text/NameMatch.h"

#include <algorithm>
#include <vector>

namespace qxhost {

namespace {

// Matches the set at pattern[at] ('[' there) against `c`. Returns the index
// past the set's ']', or 0 when the set has no ']' (then '[' is literal).
std::size_t MatchSet(std::string_view pattern, std::size_t at, unsigned char c, bool* member) {
    std::size_t i = at + 1;
    bool negate = false;
    if (i < pattern.size() && (pattern[i] == '!' || pattern[i] == '^')) {
        negate = true;
        ++i;
    }
    bool found = false;
    // `first` makes a ']' right after '[' or the negation a member, so "[]a]" holds ']' and 'a'.
    for (bool first = true; i < pattern.size(); first = false) {
        if (pattern[i] == ']' && !first) {
            *member = found != negate;
            return i + 1;
        }
        const auto low = static_cast<unsigned char>(pattern[i]);
        // A '-' just before the closing ']' is no range: "[a-]" holds 'a' and '-'. A reversed
        // range such as "z-a" matches nothing.
        if (i + 2 < pattern.size() && pattern[i + 1] == '-' && pattern[i + 2] != ']') {
            const auto high = static_cast<unsigned char>(pattern[i + 2]);
            found = found || (c >= low && c <= high);
            i += 3;
        } else {
            found = found || c == low;
            ++i;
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
        if (p < pattern.size()) {
            const char c = pattern[p];
            if (c == '*') {
                // The star first takes no bytes. A later star replaces this backtrack point, since
                // the part before it has already matched as early as possible.
                starP = ++p;
                starT = t;
                continue;
            }
            if (c == '?') {
                ++p;
                ++t;
                continue;
            }
            if (c == '[') {
                bool member = false;
                if (std::size_t past = MatchSet(pattern, p, static_cast<unsigned char>(text[t]), &member)) {
                    if (member) {
                        p = past;
                        ++t;
                        continue;
                    }
                } else if (text[t] == '[') {
                    ++p;
                    ++t;
                    continue;
                }
            } else {
                // A backslash at the very end of the pattern has nothing to escape and matches
                // itself.
                const bool escaped = c == '\\' && p + 1 < pattern.size();
                if (text[t] == pattern[p + escaped]) {
                    p += 1 + escaped;
                    ++t;
                    continue;
                }
            }
        }
        // After a mismatch the last star takes one byte more and the rest is tried again: "*ab" on
        // "aab" fails at the second 'a', then matches from index 1. Without a star there is
        // nothing to retry.
        if (starP == std::string_view::npos) return false;
        p = starP;
        t = ++starT;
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
