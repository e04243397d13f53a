#include "qxhost/lws/LwsLinePatch.h"

#include <algorithm>

namespace qxhost::lws {

void LinePatch::DeleteRange(std::uint32_t begin, std::uint32_t end) {
    for (std::uint32_t i = begin; i < end; ++i) deleted_[i] = true;
}

void LinePatch::InsertBefore(std::uint32_t line, const std::vector<std::string>& lines) {
    auto& list = inserted_[line];
    list.insert(list.end(), lines.begin(), lines.end());
}

bool LinePatch::Any() const {
    return !replaced_.empty() || !inserted_.empty() ||
           std::find(deleted_.begin(), deleted_.end(), true) != deleted_.end();
}

std::string LinePatch::Apply(std::string_view text, const std::vector<LineRef>& lines, LineEnd newlineEnd) const {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    const std::string_view newline = LineEndText(newlineEnd);
    const std::uint32_t count = static_cast<std::uint32_t>(lines.size());
    // The last written line has no line end, or a lone CR: a new line
    // first completes it.
    bool open = false;
    std::string_view completion = newline;
    auto writeNew = [&](const std::vector<std::string>& added) {
        for (const std::string& line : added) {
            if (open) out += completion;
            out += line;
            out += newline;
            open = false;
        }
    };
    for (std::uint32_t i = 0; i < count; ++i) {
        auto inserted = inserted_.find(i);
        if (inserted != inserted_.end()) writeNew(inserted->second);
        if (deleted_[i]) continue;
        auto replaced = replaced_.find(i);
        out += replaced != replaced_.end() ? std::string_view(replaced->second)
                                           : text.substr(lines[i].begin, lines[i].length);
        out += LineEndText(lines[i].end);
        open = lines[i].end == LineEnd::None || lines[i].end == LineEnd::Cr;
        completion = lines[i].end == LineEnd::Cr ? std::string_view("\n") : newline;
    }
    auto tail = inserted_.find(count);
    if (tail != inserted_.end()) {
        const bool endedOpen = open || count == 0;
        writeNew(tail->second);
        // Keep a file that ended without a line end ending without one.
        if (endedOpen && count != 0 && out.size() >= newline.size()) out.resize(out.size() - newline.size());
    }
    return out;
}

}  // namespace qxhost::lws
