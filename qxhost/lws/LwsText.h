// Lines of scene file text, shared by the reader and the writer; words,
// numbers and identifiers as qxhost/text/ reads and writes them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "qxhost/text/HexText.h"
#include "qxhost/text/NumberText.h"
#include "qxhost/text/Words.h"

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

// Scene file numbers: at most 400 characters, else as ParseNumber.
bool ParseDouble(std::string_view word, double& value);

}  // namespace qxhost::lws
