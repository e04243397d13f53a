// Lines of scene file text, shared by the reader and the writer; words,
// numbers and identifiers as qxhost/text/ reads and writes them.
#pragma once

#include <cstdint>
#include <cstring>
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

std::string_view LineEndText(LineEnd end);

// Where the lines of a text start: the start of every Stride-th line is
// kept (four bytes each; the reader takes texts under 4 GiB only), the
// lines between are found by scanning forward from the nearest kept one.
// Walks in order go through a LineCursor, which finds the next line with
// one scan. The text itself is passed in, since the index does not own it.
class LineIndex {
public:
    static constexpr std::uint32_t Stride = 32;

    LineIndex() = default;
    // Splits `text` at '\n' ("\r\n" counts as one CRLF end). A text that
    // ends with a line end has no empty line after it; an empty text has no
    // lines.
    explicit LineIndex(std::string_view text);

    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }

    // Random access: each scans at most Stride - 1 lines.
    std::uint32_t Begin(std::string_view text, std::uint32_t line) const;
    // Where the line after `line` starts; the text's size after the last.
    std::uint32_t Next(std::string_view text, std::uint32_t line) const;
    LineEnd End(std::string_view text, std::uint32_t line) const;
    // The line without its line end.
    std::string_view Text(std::string_view text, std::uint32_t line) const;

private:
    friend class LineCursor;

    std::vector<std::uint32_t> kept_;  // the start of lines 0, Stride, 2 Stride ...
    std::uint32_t count_ = 0;
    std::uint32_t textSize_ = 0;
    LineEnd lastEnd_ = LineEnd::None;
};

// One line of an indexed text at a time: moving to the next line (or a few
// lines on) scans just those lines, anything else starts again from the
// index. The text and the index must outlive it.
class LineCursor {
public:
    LineCursor() = default;
    LineCursor(std::string_view text, const LineIndex& lines) : text_(text), lines_(&lines) {}

    // `line` below the index's size.
    std::uint32_t Begin(std::uint32_t line) {
        Seek(line);
        return begin_;
    }
    std::uint32_t Next(std::uint32_t line) {
        Seek(line);
        return next_;
    }
    LineEnd End(std::uint32_t line) {
        Seek(line);
        return end_;
    }
    std::string_view Text(std::uint32_t line) {
        Seek(line);
        return {text_.data() + begin_, length_};
    }

private:
    static constexpr std::uint32_t None = 0xFFFFFFFF;
    void Seek(std::uint32_t line) {
        if (line == line_) return;
        // From no line (None + 1 is 0, next_ 0) or the line before: one step.
        if (line == line_ + 1) Step();
        else Move(line);
    }
    void Move(std::uint32_t line);
    // To the line after line_, which starts at next_.
    void Step() {
        ++line_;
        begin_ = next_;
        const char* line = text_.data() + begin_;
        const char* lf = static_cast<const char*>(std::memchr(line, '\n', text_.size() - begin_));
        if (lf == nullptr) {
            // The last line, with no line end or a lone CR.
            next_ = static_cast<std::uint32_t>(text_.size());
            end_ = lines_->lastEnd_;
            length_ = next_ - begin_ - (end_ == LineEnd::Cr ? 1 : 0);
        } else {
            next_ = static_cast<std::uint32_t>(lf - text_.data()) + 1;
            const bool crlf = lf > line && lf[-1] == '\r';
            end_ = crlf ? LineEnd::CrLf : LineEnd::Lf;
            length_ = static_cast<std::size_t>(lf - line) - (crlf ? 1 : 0);
        }
    }

    std::string_view text_;
    const LineIndex* lines_ = nullptr;
    std::uint32_t line_ = None;
    std::uint32_t begin_ = 0, next_ = 0;
    std::size_t length_ = 0;  // of the line's text
    LineEnd end_ = LineEnd::None;
};

// Scene file numbers: at most 400 characters, else as ParseNumber.
bool ParseDouble(std::string_view word, double& value);

}  // namespace qxhost::lws
