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

// Where each line of a text starts, four bytes a line (the reader takes
// texts under 4 GiB only); a line's length and line end follow from where
// the next one starts. The text itself is passed in, since the index does
// not own it.
class LineIndex {
public:
    LineIndex() = default;
    // Splits `text` at '\n' ("\r\n" counts as one CRLF end). A text that
    // ends with a line end has no empty line after it; an empty text has no
    // lines.
    explicit LineIndex(std::string_view text);

    std::size_t size() const { return starts_.size(); }
    bool empty() const { return starts_.empty(); }

    std::uint32_t Begin(std::uint32_t line) const { return starts_[line]; }
    // Where the line after `line` starts; the text's size after the last.
    std::uint32_t Next(std::uint32_t line) const {
        return line + 1 < starts_.size() ? starts_[line + 1] : textSize_;
    }
    LineEnd End(std::string_view text, std::uint32_t line) const {
        if (line + 1 == starts_.size()) return lastEnd_;
        return Next(line) - starts_[line] >= 2 && text[Next(line) - 2] == '\r' ? LineEnd::CrLf : LineEnd::Lf;
    }
    // The line without its line end.
    std::string_view Text(std::string_view text, std::uint32_t line) const;

private:
    std::vector<std::uint32_t> starts_;
    std::uint32_t textSize_ = 0;
    LineEnd lastEnd_ = LineEnd::None;
};

std::string_view LineEndText(LineEnd end);

// Scene file numbers: at most 400 characters, else as ParseNumber.
bool ParseDouble(std::string_view word, double& value);

}  // namespace qxhost::lws
