#include "qxhost/lws/LwsText.h"

#include <cstring>

namespace qxhost::lws {

LineIndex::LineIndex(std::string_view text) : textSize_(static_cast<std::uint32_t>(text.size())) {
    starts_.reserve(text.size() / 24 + 1);
    std::size_t begin = 0;
    while (begin < text.size()) {
        starts_.push_back(static_cast<std::uint32_t>(begin));
        const void* found = std::memchr(text.data() + begin, '\n', text.size() - begin);
        if (found == nullptr) {
            lastEnd_ = text.back() == '\r' ? LineEnd::Cr : LineEnd::None;
            return;
        }
        begin = static_cast<std::size_t>(static_cast<const char*>(found) - text.data()) + 1;
    }
    // The last line ended with a line end of its own.
    if (!starts_.empty()) {
        const std::uint32_t last = static_cast<std::uint32_t>(starts_.size() - 1);
        lastEnd_ = textSize_ - starts_[last] >= 2 && text[textSize_ - 2] == '\r' ? LineEnd::CrLf : LineEnd::Lf;
    }
}

std::string_view LineIndex::Text(std::string_view text, std::uint32_t line) const {
    const std::uint32_t begin = starts_[line];
    return text.substr(begin, Next(line) - begin - LineEndText(End(text, line)).size());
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
