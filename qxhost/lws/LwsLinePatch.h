// The changes a save makes to a file's lines, applied in one pass over the
// text: lines deleted, replaced, and new lines inserted before a line (or
// at the end). Kept lines keep their own line ends; new lines get the
// file's. Private to qxhost/lws.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "qxhost/lws/LwsText.h"

namespace qxhost::lws {

class LinePatch {
public:
    void Delete(std::uint32_t line) { deleted_.push_back(line); }
    void DeleteRange(std::uint32_t begin, std::uint32_t end);
    // The line's text without its line end.
    void Replace(std::uint32_t line, std::string text) { replaced_[line] = std::move(text); }
    // `line` may be the line count: at the end.
    void InsertBefore(std::uint32_t line, std::string text) { inserted_[line].push_back(std::move(text)); }
    void InsertBefore(std::uint32_t line, const std::vector<std::string>& lines);
    bool Any() const { return !deleted_.empty() || !replaced_.empty() || !inserted_.empty(); }

    // The patched text of `text` split into `lines`; new lines end with
    // `newline`. A last line without a line end, or with a lone CR, is
    // completed before a line is added after it; a file that ended without
    // a line end still does. Lines between edits are copied in runs, so the
    // cost is the copy of the text and the edits.
    std::string Apply(std::string_view text, const LineIndex& lines, LineEnd newline) const;

private:
    std::vector<std::uint32_t> deleted_;  // in any order, perhaps twice
    std::unordered_map<std::uint32_t, std::string> replaced_;
    std::map<std::uint32_t, std::vector<std::string>> inserted_;
};

}  // namespace qxhost::lws
