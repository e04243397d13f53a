// The line patcher on its own: kept lines keep their ends, new lines get the
// file's, and an open last line (no line end, a lone CR) is completed before
// anything follows it.
#include <gtest/gtest.h>

#include <string>

#include "qxhost/lws/LwsLinePatch.h"

namespace {

using namespace qxhost::lws;

// Builds the index before the edits run, so a case can use lineCount as the position just past the
// last line, where an append goes. Edits are only recorded in the patch and take effect in Apply,
// so the line numbers refer to the text as it was given.
std::string Patch(const std::string& text, LineEnd newline, void (*edit)(LinePatch&, std::uint32_t lineCount)) {
    const LineIndex lines(text);
    LinePatch patch;
    edit(patch, static_cast<std::uint32_t>(lines.size()));
    return patch.Apply(text, lines, newline);
}

TEST(LwsLinePatch, EditsKeepEachLinesOwnEnd) {
    struct Case {
        const char* name;
        std::string text;
        LineEnd newline;
        // A plain function pointer is enough because the lambdas capture nothing. What a case
        // needs comes in through its two arguments.
        void (*edit)(LinePatch&, std::uint32_t);
        std::string expected;
    };
    // Two of the cases fix the numbering. On a, b, c, d, Delete(0) followed by DeleteRange(2, 4)
    // leaves only b, so an earlier delete does not shift later numbers, and the end of a range is
    // exclusive.
    const Case cases[] = {
        {"nothing", "a\r\nb\nc", LineEnd::CrLf, [](LinePatch&, std::uint32_t) {}, "a\r\nb\nc"},
        {"replace keeps the end", "a\r\nb\nc", LineEnd::CrLf,
         [](LinePatch& p, std::uint32_t) { p.Replace(0, "A"); p.Replace(2, "C"); }, "A\r\nb\nC"},
        {"insert takes the file's end", "a\nb\n", LineEnd::CrLf,
         [](LinePatch& p, std::uint32_t) { p.InsertBefore(1, "x"); }, "a\nx\r\nb\n"},
        {"delete and range", "a\nb\nc\nd\n", LineEnd::Lf,
         [](LinePatch& p, std::uint32_t) { p.Delete(0); p.DeleteRange(2, 4); }, "b\n"},
        {"insert before a deleted line", "a\nb\n", LineEnd::Lf,
         [](LinePatch& p, std::uint32_t) { p.Delete(1); p.InsertBefore(1, std::vector<std::string>{"x", "y"}); },
         "a\nx\ny\n"},
        {"append after a final line end", "a\n", LineEnd::Lf,
         [](LinePatch& p, std::uint32_t n) { p.InsertBefore(n, "x"); }, "a\nx\n"},
        {"append to a file without a final line end", "a\r\nb", LineEnd::CrLf,
         [](LinePatch& p, std::uint32_t n) { p.InsertBefore(n, "x"); }, "a\r\nb\r\nx"},
        {"append after a lone CR", "a\r\nb\r", LineEnd::CrLf,
         [](LinePatch& p, std::uint32_t n) { p.InsertBefore(n, "x"); }, "a\r\nb\r\nx"},
        {"a line after an open last line that is kept", "a\nb", LineEnd::Lf,
         [](LinePatch& p, std::uint32_t) { p.Replace(1, "B"); }, "a\nB"},
        {"append to an empty file", "", LineEnd::Lf,
         [](LinePatch& p, std::uint32_t n) { p.InsertBefore(n, "x"); }, "x\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(Patch(c.text, c.newline, c.edit), c.expected) << c.name;
}

TEST(LwsLinePatch, AnySaysWhetherSomethingChanged) {
    // No text or index is involved: Any answers from the recorded edits alone, before Apply.
    LinePatch patch;
    EXPECT_FALSE(patch.Any());
    patch.Delete(2);
    EXPECT_TRUE(patch.Any());
}

}  // namespace
