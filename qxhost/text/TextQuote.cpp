/*
 * Turns byte strings into text fit for a log, a script or a terminal. Utf8SequenceLength judges
 * the bytes at the front of a text, and NextCharacter adds whether that character is a control.
 * PlainOrQuoted and WithoutControls walk a text by these steps, while QuoteText escapes byte by
 * byte and needs no decoding.
 */
#include "qxhost/text/TextQuote.h"

namespace qxhost {

// Reads the first byte unchecked, so `s` must not be empty; the loops below test that before each
// step.
std::size_t Utf8SequenceLength(std::string_view s) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char b = byte(0);
    if (b < 0x80) return 1;
    std::size_t length;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (b >= 0xC2 && b <= 0xDF) length = 2;
    else if (b >= 0xE0 && b <= 0xEF) {
        length = 3;
        // The narrowed second byte rejects overlong forms (E0 80 80) and, below, surrogates (ED A0
        // 80 would be U+D800).
        if (b == 0xE0) low = 0xA0;
        if (b == 0xED) high = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4;
        if (b == 0xF0) low = 0x90;
        if (b == 0xF4) high = 0x8F;
    } else return 0;
    if (s.size() < length || byte(1) < low || byte(1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
    return length;
}

std::string QuoteText(std::string_view text) {
    static const char Hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (char ch : text) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c < 0x20 || c > 0x7E) {
            // Multi-byte characters are escaped per byte: C3 A9 becomes \xC3\xA9.
            out += "\\x";
            out += Hex[c >> 4];
            out += Hex[c & 0xF];
        } else {
            out += ch;
        }
    }
    out += '"';
    return out;
}

std::size_t NextCharacter(std::string_view s, bool* control) {
    const std::size_t n = Utf8SequenceLength(s);
    const auto b = static_cast<unsigned char>(s[0]);
    *control = n == 0 || b < 0x20 || b == 0x7F || (n == 2 && b == 0xC2 && static_cast<unsigned char>(s[1]) < 0xA0);
    // An invalid byte counts as one character, so the callers' loops always advance.
    return n ? n : 1;
}

// An empty name fails the first test and comes out as a visible pair of quotes.
std::string PlainOrQuoted(std::string_view text) {
    bool plain = !text.empty() && text.front() != ' ' && text.back() != ' ' && text.front() != '"';
    for (std::string_view rest = text; plain && !rest.empty();) {
        bool control = false;
        rest.remove_prefix(NextCharacter(rest, &control));
        plain = !control;
    }
    return plain ? std::string(text) : QuoteText(text);
}

std::string WithoutControls(std::string_view text) {
    static const char Hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        bool control = false;
        const std::size_t n = NextCharacter(text, &control);
        for (std::size_t i = 0; i < n; ++i) {
            const auto c = static_cast<unsigned char>(text[i]);
            // A control can span two bytes: C2 85 gives \xC2\x85.
            if (!control) {
                out += text[i];
                continue;
            }
            out += "\\x";
            out += Hex[c >> 4];
            out += Hex[c & 0xF];
        }
        text.remove_prefix(n);
    }
    return out;
}

}  // namespace qxhost
