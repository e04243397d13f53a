// Texts in the log and in scripts are quoted the same way: in double quotes,
// with \" and \\ for those two characters and \xHH for bytes below 0x20 or
// above 0x7E, so that any byte string reads back as it was.
#pragma once

#include <string>
#include <string_view>

namespace qxhost {

// `text` in double quotes, escaped as above.
std::string QuoteText(std::string_view text);

// The length of the valid UTF-8 sequence at the start of `s`, or 0 when
// its first byte does not begin one (overlong forms, surrogates and code
// points past U+10FFFF are not valid).
std::size_t Utf8SequenceLength(std::string_view s);

// The length of the character at the start of (non-empty) `s`, and in
// *control whether a terminal acts on it rather than shows it: C0, DEL, C1
// (U+0080-U+009F, which some terminals take as escapes), or a byte of no
// UTF-8 character. Allocates nothing: a signal handler may call it.
std::size_t NextCharacter(std::string_view s, bool* control);

// What a program prints of a name for a person at a terminal: the name as
// it is when it holds only printable UTF-8 characters (and neither begins
// with a quote nor begins or ends with a blank), else quoted as above, so
// that a line break cannot forge a line of output and an escape sequence
// cannot reach the terminal.
std::string PlainOrQuoted(std::string_view text);

// A line of free text with every control character (C0, DEL, C1) and
// every byte of no UTF-8 character as \xHH; the rest as it is.
std::string WithoutControls(std::string_view text);

}  // namespace qxhost
