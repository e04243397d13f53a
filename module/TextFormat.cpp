/*
 * Writes numbers as text into the caller's buffer, which must be large enough because no length is
 * checked.
 */
#include "module/TextFormat.h"

int FormatDecimal(std::int32_t value, char* out, std::uint32_t flags) {
    int count = 0;
    // Unsigned magnitude, so that INT32_MIN does not overflow.
    std::uint32_t magnitude = static_cast<std::uint32_t>(value);
    if (value < 0) {
        out[count++] = '-';
        magnitude = 0u - magnitude;
    }
    // Digits come out lowest first and are copied back in reverse; ten hold any 32-bit magnitude.
    char digits[10];
    int digitCount = 0;
    do {
        digits[digitCount++] = "0123456789"[magnitude % 10];
        magnitude /= 10;
    } while (magnitude != 0);
    const int width = static_cast<int>(flags & FormatWidthMask);
    // Fill goes after the sign, which counts towards the width: -5 at width 4 with zeros gives
    // -005.
    const char fill = (flags & FormatZeroFill) ? '0' : ' ';
    while (count + digitCount < width) out[count++] = fill;
    while (digitCount > 0) out[count++] = digits[--digitCount];
    if (flags & FormatTerminate) out[count] = '\0';
    return count;
}

void FormatHex32(std::uint32_t value, char* out, std::uint32_t flags) {
    if (flags & FormatPrefix) {
        *out++ = '0';
        *out++ = (flags & FormatLowerPrefix) ? 'x' : 'X';
    }
    // Always eight digits, leading zeros included.
    for (int shift = 28; shift >= 0; shift -= 4) *out++ = "0123456789ABCDEF"[(value >> shift) & 0xF];
    if (flags & FormatTerminate) *out = '\0';
}
