/*
 * Scans one script line from left to right and hands over each word as soon as it is complete, so
 * the words before a fault have already been delivered when the scan fails. A word without escapes
 * is a view into the line itself; words with escapes lie one after another in a buffer that the
 * whole line shares. Each scan clears that buffer, which ends the views an earlier scan left in
 * it. Columns in errors count bytes from 1.
 */
#include "qxhost/script/Tokenizer.h"

namespace qxhost {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

// The -1 for a character that is no digit also serves the caller as the mark of a digit missing at
// the line's end.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

bool EachWord(std::string_view line, std::string* room, std::string* error,
              const std::function<void(const Token&)>& add) {
    room->clear();
    bool first = true;
    std::size_t i = 0;
    const std::size_t n = line.size();
    while (true) {
        while (i < n && IsBlank(line[i])) ++i;
        if (i >= n) return true;
        Token token;
        // Kept from the start of the word, because i has reached the line's end by the time a
        // missing closing quote is noticed.
        const std::size_t column = i + 1;
        if (line[i] == '"') {
            token.quoted = true;
            ++i;
            const std::size_t from = i;
            // Plain text is viewed in the line; from the first escape on the
            // word is resolved into the room.
            std::size_t roomFrom = std::string::npos;
            bool closed = false;
            while (i < n) {
                char c = line[i];
                if (c == '"') {
                    closed = true;
                    break;
                }
                if (c == '\\') {
                    if (roomFrom == std::string::npos) {
                        // The words resolved never outgrow the line: once
                        // reserved for it, the room does not move under the
                        // views. Lines without escapes take none.
                        if (room->empty()) room->reserve(line.size());
                        // The word starts after those already resolved. The plain text before its
                        // first escape is copied too, so that the view is contiguous.
                        roomFrom = room->size();
                        room->append(line.substr(from, i - from));
                    }
                    // A backslash ending the line leaves closed false, so it is reported as
                    // unclosed text.
                    if (i + 1 >= n) break;
                    char e = line[i + 1];
                    if (e == '"' || e == '\\') {
                        *room += e;
                        i += 2;
                    } else if (e == 'x') {
                        // For \x41, hi is 4 and lo is 1, giving 65, the byte for A.
                        int hi = i + 2 < n ? HexDigit(line[i + 2]) : -1;
                        int lo = i + 3 < n ? HexDigit(line[i + 3]) : -1;
                        if (hi < 0 || lo < 0) {
                            *error = "column " + std::to_string(i + 1) + ": \\x needs two hexadecimal digits";
                            return false;
                        }
                        *room += static_cast<char>(hi * 16 + lo);
                        i += 4;
                    } else {
                        *error = "column " + std::to_string(i + 1) + ": unknown escape \\" + std::string(1, e) +
                                 " (use \\\", \\\\ or \\xHH)";
                        return false;
                    }
                    // i is already past the escape, so an escaped quote never reaches the test for
                    // the closing one.
                    continue;
                }
                if (roomFrom != std::string::npos) *room += c;
                ++i;
            }
            if (!closed) {
                *error = "column " + std::to_string(column) + ": the quoted text is not closed";
                return false;
            }
            // The room's tail is exactly this word, since nothing is appended after it before the
            // view is taken. Empty quotes still give an empty word.
            token.text = roomFrom == std::string::npos ? line.substr(from, i - from)
                                                       : std::string_view(*room).substr(roomFrom);
            ++i;
            if (i < n && !IsBlank(line[i])) {
                *error = "column " + std::to_string(i + 1) + ": a blank must follow the closing quote";
                return false;
            }
        } else {
            // A line whose first non-blank character is '#' is a comment, whatever follows.
            if (first && line[i] == '#') return true;
            const std::size_t from = i;
            while (i < n && !IsBlank(line[i])) {
                if (line[i] == '"') {
                    *error = "column " + std::to_string(i + 1) + ": a quote inside a word (quote the whole word)";
                    return false;
                }
                ++i;
            }
            // Quoted words do not come this way, so a quoted # stays a word.
            token.text = line.substr(from, i - from);
            // The rest of the line is a comment from a lone '#'.
            if (token.text == "#") return true;
        }
        first = false;
        add(token);
    }
}

// On failure *tokens keeps the words before the fault. Views into the line also need the caller's
// text to stay alive.
bool TokenizeLine(std::string_view line, std::vector<Token>* tokens, std::string* error) {
    thread_local std::string room;
    tokens->clear();
    return EachWord(line, &room, error, [tokens](const Token& token) { tokens->push_back(token); });
}

}  // namespace qxhost
