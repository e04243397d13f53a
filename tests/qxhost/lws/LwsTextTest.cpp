// The line index keeps one line start in LineIndex::Stride: every line,
// read in order, backwards or at random, must still have its own text and
// line end, across kept starts and with every kind of last line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qxhost/lws/LwsText.h"

namespace {

using namespace qxhost::lws;

struct Line {
    std::string text;
    LineEnd end;
};

// The lines of `text` split the simple way.
std::vector<Line> Split(const std::string& text) {
    std::vector<Line> lines;
    std::size_t begin = 0;
    while (begin < text.size()) {
        const std::size_t lf = text.find('\n', begin);
        if (lf == std::string::npos) {
            const bool cr = text.back() == '\r';
            lines.push_back({text.substr(begin, text.size() - begin - (cr ? 1 : 0)), cr ? LineEnd::Cr : LineEnd::None});
            break;
        }
        const bool crlf = lf > begin && text[lf - 1] == '\r';
        lines.push_back({text.substr(begin, lf - begin - (crlf ? 1 : 0)), crlf ? LineEnd::CrLf : LineEnd::Lf});
        begin = lf + 1;
    }
    return lines;
}

// `count` lines of varied lengths (some empty), mixing LF and CRLF, then `last`.
std::string Lines(int count, const std::string& last) {
    std::string text;
    for (int i = 0; i < count; ++i) text += std::string(static_cast<std::size_t>(i % 5), 'a' + i % 26) + (i % 3 == 0 ? "\r\n" : "\n");
    return text + last;
}

TEST(LwsLineIndex, EveryLineInAnyOrderHasItsTextAndEnd) {
    const std::uint32_t stride = LineIndex::Stride;
    const std::vector<std::string> texts = {
        "", "\n", "\r\n", "\r", "a", "a\r", "a\n\n", "\r\r\n\n",
        Lines(static_cast<int>(stride) - 1, "end"), Lines(static_cast<int>(stride), ""),
        Lines(static_cast<int>(stride) * 3 + 2, "last\r"), Lines(static_cast<int>(stride) * 4, "x\r\n"),
    };
    for (const std::string& text : texts) {
        const std::vector<Line> expected = Split(text);
        const LineIndex index(text);
        ASSERT_EQ(index.size(), expected.size()) << text;
        const std::uint32_t count = static_cast<std::uint32_t>(expected.size());
        std::vector<std::uint32_t> order;
        for (std::uint32_t i = 0; i < count; ++i) order.push_back(i);                       // forwards
        for (std::uint32_t i = count; i-- > 0;) order.push_back(i);                         // backwards
        for (std::uint32_t i = 0; i < count; ++i) order.push_back((i * 7919u + 13) % count);  // scattered
        for (std::uint32_t i = 0; i + stride + 1 < count; i += stride + 1) order.push_back(i);  // skipping ahead
        LineCursor cursor(text, index);
        std::uint32_t begin = 0;
        for (std::uint32_t i = 0; i < count; ++i) {
            EXPECT_EQ(index.Begin(text, i), begin) << i;
            begin += static_cast<std::uint32_t>(expected[i].text.size() + LineEndText(expected[i].end).size());
            EXPECT_EQ(index.Next(text, i), begin) << i;
        }
        for (std::uint32_t line : order) {
            EXPECT_EQ(cursor.Text(line), expected[line].text) << "line " << line << " of " << count;
            EXPECT_EQ(cursor.End(line), expected[line].end) << "line " << line << " of " << count;
            EXPECT_EQ(index.Text(text, line), expected[line].text) << "line " << line << " of " << count;
            EXPECT_EQ(index.End(text, line), expected[line].end) << "line " << line << " of " << count;
        }
    }
}

}  // namespace
