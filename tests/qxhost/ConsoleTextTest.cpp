// What the console writer holds back at the end of a buffer: an unfinished
// UTF-8 character only, so that no character is cut in two between writes.
#include <gtest/gtest.h>

#include <string>

#include "qxhost/io/Console.h"

namespace {

TEST(ConsoleText, AnUnfinishedCharacterAtTheEndWaits) {
    struct Case {
        std::string text;
        std::size_t finished;
    };
    const Case cases[] = {
        {"", 0},
        {"a.lws", 5},
        {"\xC3\x89", 2},                  // É whole
        {"a\xC3", 1},                     // É's first byte
        {"a\xE6\x97", 1},                 // 日 without its last byte
        {"a\xE6\x97\xA5", 4},             // 日 whole
        {"\xF0\x9F\x8E", 0},              // a four-byte character cut
        {"\xF0\x9F\x8E\xAC", 4},          // and whole
        {"\x80\x80\x80\x80\x80", 5},      // no lead byte: nothing to wait for
    };
    for (const Case& c : cases) EXPECT_EQ(qxhost::FinishedUtf8(c.text), c.finished) << c.text;
}

}  // namespace
