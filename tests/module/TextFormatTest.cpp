/*
 * Runs the decimal and hex formatters over tables of value, flags and expected text. Each buffer
 * is first filled with a marker byte, and Written turns what was stored into readable text, so a
 * missing terminator or an extra byte right after the text fails just as a wrong digit does. The
 * decimal cases also check the returned length.
 */
#include "module/TextFormat.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

namespace {

// None of the expected texts holds this character, so meeting it means the formatter stored
// nothing there.
constexpr char Unwritten = '#';

// The buffer's bytes up to the first unwritten one, a terminator shown as
// "\0", so that both the text and where writing stopped are checked.
std::string Written(const char* buffer, std::size_t size) {
    std::string text;
    for (std::size_t i = 0; i < size && buffer[i] != Unwritten; ++i) {
        // For -45 with a terminator the result is the five visible characters -45\0; without one
        // it is just -45.
        text += buffer[i] == '\0' ? std::string("\\0") : std::string(1, buffer[i]);
    }
    return text;
}

TEST(TextFormat, Decimal) {
    const struct {
        const char* name;
        std::int32_t value;
        // The low bits give the least width: 3 turns 7 into two blanks and a 7, while 2 leaves
        // -1234 whole.
        std::uint32_t flags;
        const char* written;
        // Characters without the terminator: the value 0 stores two bytes but counts 1.
        int count;
    } cases[] = {
        {"zero", 0, FormatTerminate, "0\\0", 1},
        {"negative", -45, FormatTerminate, "-45\\0", 3},
        {"positive", 2024, FormatTerminate, "2024\\0", 4},
        {"blank fill", 7, FormatTerminate | 3, "  7\\0", 3},
        {"zero fill", 7, FormatTerminate | FormatZeroFill | 3, "007\\0", 3},
        {"fill after the sign", -5, FormatTerminate | FormatZeroFill | 4, "-005\\0", 4},
        {"blanks after the sign", -5, FormatTerminate | 4, "-  5\\0", 4},
        {"width below the length", -1234, FormatTerminate | 2, "-1234\\0", 5},
        {"largest", INT32_MAX, FormatTerminate, "2147483647\\0", 10},
        {"most negative", INT32_MIN, FormatTerminate, "-2147483648\\0", 11},
        {"widest", INT32_MIN, FormatTerminate | FormatZeroFill | 31, "-000000000000000000002147483648\\0", 31},
        {"hex bits ignored", 12, FormatTerminate | FormatPrefix | FormatLowerPrefix, "12\\0", 2},
        {"no terminator", -45, 0, "-45", 3},
        {"no terminator, filled", 9, FormatZeroFill | 2, "09", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The widest case takes 31 characters and a terminator, which leaves 8 marker bytes to
        // show an overrun.
        char buffer[40];
        std::memset(buffer, Unwritten, sizeof buffer);
        EXPECT_EQ(FormatDecimal(c.value, buffer, c.flags), c.count);
        EXPECT_EQ(Written(buffer, sizeof buffer), c.written);
    }
}

TEST(TextFormat, Hex32) {
    const struct {
        const char* name;
        std::uint32_t value;
        std::uint32_t flags;
        const char* written;
    } cases[] = {
        {"item identifier", 0x10000000, FormatTerminate, "10000000\\0"},
        {"zero", 0, FormatTerminate, "00000000\\0"},
        {"upper-case digits", 0xDEADBEEF, FormatTerminate, "DEADBEEF\\0"},
        {"lower prefix", 171, FormatTerminate | FormatPrefix | FormatLowerPrefix, "0x000000AB\\0"},
        {"upper prefix", 171, FormatTerminate | FormatPrefix, "0X000000AB\\0"},
        {"lower without prefix", 171, FormatTerminate | FormatLowerPrefix, "000000AB\\0"},
        {"decimal bits ignored", 1, FormatTerminate | FormatZeroFill | 31, "00000001\\0"},
        {"no terminator", 0x4000002A, 0, "4000002A"},
        {"no terminator, prefixed", UINT32_MAX, FormatPrefix, "0XFFFFFFFF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A prefix, eight digits and a terminator make 11 bytes, so 5 stay marked.
        char buffer[16];
        std::memset(buffer, Unwritten, sizeof buffer);
        FormatHex32(c.value, buffer, c.flags);
        EXPECT_EQ(Written(buffer, sizeof buffer), c.written);
    }
}

}  // namespace
