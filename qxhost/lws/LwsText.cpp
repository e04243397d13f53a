/*
 * Indexes the lines of a text by keeping the start of one line in 32 and scanning forward for
 * those between. The constructor fills the index in one pass; the random-access methods each build
 * a temporary LineCursor, whose Move jumps to a kept start and steps on from there. Callers must
 * pass the text the index was built from, since it holds offsets and no characters.
 */
#include "qxhost/lws/LwsText.h"

#include <cstring>

namespace qxhost::lws {

namespace {

// Where the line after the one starting at `begin` starts.
std::uint32_t NextStart(std::string_view text, std::uint32_t begin) {
    const void* found = std::memchr(text.data() + begin, '\n', text.size() - begin);
    return found == nullptr ? static_cast<std::uint32_t>(text.size())
                            : static_cast<std::uint32_t>(static_cast<const char*>(found) - text.data()) + 1;
}

}  // namespace

LineIndex::LineIndex(std::string_view text) : textSize_(static_cast<std::uint32_t>(text.size())) {
    kept_.reserve(text.size() / (16 * Stride) + 1);  // scene file lines run about 16 bytes
    std::uint32_t begin = 0;
    while (begin < textSize_) {
        if (count_ % Stride == 0) kept_.push_back(begin);
        ++count_;
        begin = NextStart(text, begin);
    }
    if (count_ == 0) return;
    if (text.back() != '\n') {
        // Stored because a cursor finds no '\n' on such a line and so cannot tell its end by
        // scanning.
        lastEnd_ = text.back() == '\r' ? LineEnd::Cr : LineEnd::None;
    } else {
        // The last line ended with a line end of its own.
        lastEnd_ = text.size() >= 2 && text[text.size() - 2] == '\r' ? LineEnd::CrLf : LineEnd::Lf;
    }
}

std::uint32_t LineIndex::Begin(std::string_view text, std::uint32_t line) const {
    return LineCursor(text, *this).Begin(line);
}

std::uint32_t LineIndex::Next(std::string_view text, std::uint32_t line) const {
    return LineCursor(text, *this).Next(line);
}

LineEnd LineIndex::End(std::string_view text, std::uint32_t line) const {
    return LineCursor(text, *this).End(line);
}

std::string_view LineIndex::Text(std::string_view text, std::uint32_t line) const {
    return LineCursor(text, *this).Text(line);
}

void LineCursor::Move(std::uint32_t line) {
    if (line_ == None || line < line_ || line - line_ >= LineIndex::Stride) {
        // From the kept start at or before the line; Step moves onto it.
        const std::uint32_t kept = line / LineIndex::Stride;
        line_ = kept * LineIndex::Stride - 1;
        next_ = lines_->kept_[kept];
    }
    while (line_ != line) Step();
}

std::string_view LineEndText(LineEnd end) {
    switch (end) {
        case LineEnd::Lf: return "\n";
        case LineEnd::CrLf: return "\r\n";
        case LineEnd::Cr: return "\r";
        case LineEnd::None: break;
    }
    return {};
}

bool ParseDouble(std::string_view word, double& value) { return word.size() <= 400 && ParseNumber(word, value); }

}  // namespace qxhost::lws
