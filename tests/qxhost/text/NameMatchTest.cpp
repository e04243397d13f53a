#include "qxhost/text/NameMatch.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ShellPattern, MatchesAsTheShellDoes) {
    struct Case {
        const char* pattern;
        const char* text;
        bool match;
    };
    const Case cases[] = {
        {"*", "", true},
        {"*", "anything", true},
        {"Bone*", "Bone.L", true},
        {"Bone*", "MyBone", false},  // the whole name
        {"*.L", "Arm.L", true},
        {"*.L", "Arm.LL", false},
        {"?", "a", true},
        {"?", "", false},
        {"a?c", "abc", true},
        {"[AC]*", "Cam", true},
        {"[AC]*", "Bob", false},
        {"[a-c]x", "bx", true},
        {"[!a-c]x", "bx", false},
        {"[^a-c]x", "dx", true},
        {"[]]", "]", true},
        {"[a-]", "-", true},
        {"[*]", "*", true},
        {"[*]", "a", false},
        {"\\*", "*", true},
        {"\\*", "a", false},
        {"[abc", "[abc", true},  // no closing bracket: literal
        {"*a*b*c*", "xxaxxbxxcxx", true},
        {"*a*b*c*", "xxaxxcxxbxx", false},
        {"a*a*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},  // no blow-up
        {"caps", "CAPS", false},
        {"\xff*", "\xff\xfe", true},
        // ? and [...] take one UTF-8 character, not one byte.
        {"Bo?te", "Bo\xc3\xaete", true},
        {"Bo??te", "Bo\xc3\xaete", false},
        {"?", "\xe2\x82\xac", true},          // a three-byte character
        {"?", "\xf0\x9f\x8e\xa5", true},      // a four-byte one
        {"[\xc3\xa0-\xc3\xbf]x", "\xc3\xa9x", true},  // a range of code points
        {"[!\xc3\xa9]", "\xc3\xa9", false},
        {"[\xc3\xa9]", "\xc3", false},        // a lone lead byte is not the character
        {"?", "\xc3", true},                   // but a character of its own
        {"??", "\xc3\xa9", false},
        {"*?te", "Bo\xc3\xaete", true},
        {"*\xc3\xaete", "Bo\xc3\xaete", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(qxhost::MatchShellPattern(c.pattern, c.text), c.match) << c.pattern << " / " << c.text;
}

TEST(EditDistance, CountsSingleByteEditsCaseAside) {
    EXPECT_EQ(qxhost::EditDistance("", ""), 0u);
    EXPECT_EQ(qxhost::EditDistance("abc", ""), 3u);
    // Two replacements, k by s and e by i, and one added g.
    EXPECT_EQ(qxhost::EditDistance("kitten", "sitting"), 3u);
    EXPECT_EQ(qxhost::EditDistance("QX_vPaste_wpos", "QX_vPaste_wPos"), 0u);
    EXPECT_EQ(qxhost::EditDistance("vPst_Wrld_Pos", "vPst_World_Pos"), 1u);
}

}  // namespace
