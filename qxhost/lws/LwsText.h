// Lines and words of scene file text, shared by the reader and the writer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qxhost::lws {

// Line endings, kept per line so a save gives back the file's own.
// Cr: a lone carriage return ending the last line (a CRLF file cut short).
enum class LineEnd : std::uint8_t { None, Lf, CrLf, Cr };

struct LineRef {
    std::uint32_t begin = 0;   // offset in the text
    std::uint32_t length = 0;  // without the line end
    LineEnd end = LineEnd::None;
};

// Splits `text` at '\n' ("\r\n" counts as one CRLF end). A text that ends
// with a line end has no empty line after it; an empty text has no lines.
std::vector<LineRef> SplitLines(std::string_view text);

std::string_view LineEndText(LineEnd end);

constexpr bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Position of the first non-blank character at or after `from`, or the
// line's length.
std::size_t SkipBlanks(std::string_view line, std::size_t from = 0);

// Words of `line` from column `from`, split at runs of blanks.
std::vector<std::string_view> Words(std::string_view line, std::size_t from = 0);

// Up to `capacity` words of `line` into `out`, without allocating; returns
// how many words the line has (more than `capacity` when it has more).
std::size_t WordsInto(std::string_view line, std::string_view* out, std::size_t capacity);

// The first word at or after `from`.
std::string_view FirstWord(std::string_view line, std::size_t from = 0);

// What follows the first word and the blanks after it: the rest of the
// line (names and paths that may hold blanks).
std::string_view RestAfterFirstWord(std::string_view line, std::size_t from = 0);

// Whole-word parses; false unless the whole word is such a number.
bool ParseDouble(std::string_view word, double& value);
bool ParseInt(std::string_view word, int& value);          // decimal
bool ParseHex32(std::string_view word, std::uint32_t& value);  // 1-8 hex digits

// Shortest text that reads back as the same double ("nan", "inf", "-inf"
// for the special values).
std::string FormatDouble(double value);

// 8 hex digits, lower case or upper case as `upper` says.
std::string FormatHex32(std::uint32_t value, bool upper);

// True when a hex word holds an upper-case digit (A-F).
bool HasUpperHex(std::string_view word);

}  // namespace qxhost::lws
