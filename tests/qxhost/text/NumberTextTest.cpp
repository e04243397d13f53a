// Number texts: the short-integer path and the general parse agree, and
// what is not wholly a number is refused.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "qxhost/text/NumberText.h"

namespace {

using qxhost::ParseNumber;

// Each expected value is compared exactly, so the parser must round as the compiler does for the
// same literal.
TEST(NumberText, ParsesWhatScriptsAndSceneFilesWrite) {
    struct Case {
        const char* text;
        double value;
    };
    // Fifteen digits stay below 2^53, so such an integer is exact in a double; the nineteen-digit
    // one has to be rounded.
    const Case cases[] = {
        {"0", 0},           {"7", 7},       {"-240", -240},    {"007", 7},
        {"123456789012345", 123456789012345.0},  // the longest short integer
        {"1234567890123456789", 1234567890123456789.0},
        {"+5", 5},          {"1e3", 1000},  {"-0.5", -0.5},    {"0.033333333333333333", 0.033333333333333333},
        {"-4.334599650542673e-006", -4.334599650542673e-006}, {"inf", HUGE_VAL}, {"-inf", -HUGE_VAL},
    };
    for (const Case& c : cases) {
        double value = 0;
        EXPECT_TRUE(ParseNumber(c.text, value)) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
    double zero = 1;
    ASSERT_TRUE(ParseNumber("-0", zero));
    // -0 equals 0, so only the sign bit shows that the minus was kept.
    EXPECT_TRUE(std::signbit(zero));
    double nan = 0;
    ASSERT_TRUE(ParseNumber("nan", nan));
    // NaN is unequal even to itself and so cannot go in the table.
    EXPECT_TRUE(std::isnan(nan));
}

TEST(NumberText, RefusesWhatIsNotWhollyANumber) {
    // Spaces are not trimmed, and a valid start such as 12 in 12a is not enough.
    for (const char* text : {"", "-", "+", "1-", "--1", "12a", "0x1F", " 1", "1 ", "1.2.3"}) {
        double value = 0;
        EXPECT_FALSE(ParseNumber(text, value)) << '"' << text << '"';
    }
}

TEST(NumberText, FormatsTheShortestTextThatReadsBack) {
    for (double value : {0.1, 1.0 / 3, -2.0682507681379909, 1e-300, 123456789.0}) {
        double back = 0;
        ASSERT_TRUE(ParseNumber(qxhost::FormatNumber(value), back));
        EXPECT_EQ(back, value);
    }
    EXPECT_EQ(qxhost::FormatNumber(2), "2");
    // The sign is written out so that negative zero survives being read back.
    EXPECT_EQ(qxhost::FormatNumber(-0.0), "-0");
}

}  // namespace
