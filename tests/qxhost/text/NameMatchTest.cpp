/*
 * Runs fixed inputs through the shell-style name matcher and the edit distance. The two treat case
 * differently: a pattern must match it exactly, while the distance ignores it.
 */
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
    // Inside brackets a ] in first place and a - in last place stand for themselves, and so does a
    // star. The long row of a's has no b, so a matcher that tried every split among the stars
    // would take far too long.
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
