#include "qxhost/lws/LwsText.h"

#include <cstring>



namespace qxhost::lws {

std::vector<LineRef> SplitLines(std::string_view text) {
    std::vector<LineRef> lines;
    lines.reserve(text.size() / 24 + 1);
    std::size_t begin = 0;
    while (begin < text.size()) {
        const void* found = std::memchr(text.data() + begin, '\n', text.size() - begin);
        LineRef line;
        line.begin = static_cast<std::uint32_t>(begin);
        if (found == nullptr) {
            line.length = static_cast<std::uint32_t>(text.size() - begin);
            line.end = LineEnd::None;
            if (text.back() == '\r') {
                --line.length;
                line.end = LineEnd::Cr;
            }
            lines.push_back(line);
            break;
        }
        std::size_t newline = static_cast<const char*>(found) - text.data();
        std::size_t end = newline;
        line.end = LineEnd::Lf;
        if (end > begin && text[end - 1] == '\r') {
            --end;
            line.end = LineEnd::CrLf;
        }
        line.length = static_cast<std::uint32_t>(end - begin);
        lines.push_back(line);
        begin = newline + 1;
    }
    return lines;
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
