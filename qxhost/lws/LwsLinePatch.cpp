/*
 * Collects edits by line number and writes the patched text in one pass. Line numbers refer to the
 * text before any edit, so edits can be recorded in any order without shifting each other. Apply
 * sorts the edited lines, copies the stretches between them whole, and tracks whether the last
 * line written still needs a line end.
 */
#include "qxhost/lws/LwsLinePatch.h"

#include <algorithm>

namespace qxhost::lws {

void LinePatch::DeleteRange(std::uint32_t begin, std::uint32_t end) {
    for (std::uint32_t i = begin; i < end; ++i) deleted_.push_back(i);
}

// Adds after lines already recorded for the same place, so insertions come out in the order of the
// calls.
void LinePatch::InsertBefore(std::uint32_t line, const std::vector<std::string>& lines) {
    auto& list = inserted_[line];
    list.insert(list.end(), lines.begin(), lines.end());
}

// Deleted and replaced line numbers must be below the line count. Insertions may also stand at the
// count itself; any beyond it are not written.
std::string LinePatch::Apply(std::string_view text, const LineIndex& lines, LineEnd newlineEnd) const {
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
    // The lines with an edit, in order; the runs between them are copied.
    std::vector<std::uint32_t> marked = deleted_;
    marked.reserve(deleted_.size() + replaced_.size() + inserted_.size());
    for (const auto& entry : replaced_) marked.push_back(entry.first);
    for (const auto& entry : inserted_)
        if (entry.first < count) marked.push_back(entry.first);
    std::sort(marked.begin(), marked.end());
    // A line can be both edited and inserted before, or deleted twice; it must be visited once.
    marked.erase(std::unique(marked.begin(), marked.end()), marked.end());
    std::vector<bool> deleted(count, false);
    // Every line below is looked up in order.
    LineCursor cursor(text, lines);
    for (std::uint32_t line : deleted_) deleted[line] = true;
    auto copyRun = [&](std::uint32_t begin, std::uint32_t end) {
        if (begin >= end) return;
        const std::size_t from = cursor.Begin(begin);
        const std::size_t to = cursor.Next(end - 1);
        out.append(text.substr(from, to - from));
        const LineEnd last = cursor.End(end - 1);
        open = last == LineEnd::None || last == LineEnd::Cr;
        // A lone CR needs just the LF to become a full line end. Adding the whole newline would
        // make an extra empty line.
        completion = last == LineEnd::Cr ? std::string_view("\n") : newline;
    };
    std::uint32_t next = 0;  // first line not yet written
    for (std::uint32_t i : marked) {
        copyRun(next, i);
        next = i + 1;
        auto inserted = inserted_.find(i);
        // Insertions are written before the deletion is looked at, so lines placed before a
        // deleted line survive. A line both deleted and replaced is dropped.
        if (inserted != inserted_.end()) writeNew(inserted->second);
        if (deleted[i]) continue;
        auto replaced = replaced_.find(i);
        const LineEnd end = cursor.End(i);
        out += replaced != replaced_.end() ? std::string_view(replaced->second) : cursor.Text(i);
        out += LineEndText(end);
        open = end == LineEnd::None || end == LineEnd::Cr;
        completion = end == LineEnd::Cr ? std::string_view("\n") : newline;
    }
    copyRun(next, count);
    auto tail = inserted_.find(count);
    if (tail != inserted_.end()) {
        // Taken before writeNew, which clears `open`. Adding `C` to `A\nB` first completes B, then
        // writes `C\n`, and the last newline is cut again, giving `A\nB\nC`.
        const bool endedOpen = open || count == 0;
        writeNew(tail->second);
        // Keep a file that ended without a line end ending without one.
        if (endedOpen && count != 0 && out.size() >= newline.size()) out.resize(out.size() - newline.size());
    }
    return out;
}

}  // namespace qxhost::lws
