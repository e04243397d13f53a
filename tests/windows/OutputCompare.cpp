/*
 * Splits both outputs into lines and walks them in step, stopping at the first pair that no rule
 * lets through. A pair is tried for plain equality, then against the rules for loader messages and
 * panel placement, which settle the matter once they apply, and last as a pointer message or as
 * text with nearly equal numbers. Outside those rules characters must match exactly. The first
 * argument is the Linux text throughout, and the rules are not symmetric. No state is kept between
 * calls.
 */
#include "tests/windows/OutputCompare.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <vector>

namespace windows {

namespace {

// Serves as both the absolute and the relative limit in Close.
constexpr double Tolerance = 1e-12;

bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }
// The point counts as part of a word, so after "1.0" in "1.0.0" the remaining ".0" is compared as
// plain characters.
bool IsWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.'; }

// The length of the decimal number starting at `at` (sign, digits, point,
// exponent), or 0 when none starts there or it is part of a word.
std::size_t NumberAt(const std::string& text, std::size_t at) {
    // Digits inside a name are no number: the 2 of "A2" follows a letter and must match exactly.
    if (at > 0 && IsWordChar(text[at - 1])) return 0;
    std::size_t i = at;
    // Only a minus belongs to the number; a plus is compared as an ordinary character.
    if (i < text.size() && text[i] == '-') ++i;
    const std::size_t digitsFrom = i;
    while (i < text.size() && IsDigit(text[i])) ++i;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && IsDigit(text[i])) ++i;
    }
    // A lone "-", "." or "-." has no digits and is left to the character comparison.
    if (i == digitsFrom || (i == digitsFrom + 1 && text[digitsFrom] == '.')) return 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t e = i + 1;
        if (e < text.size() && (text[e] == '-' || text[e] == '+')) ++e;
        // The exponent is taken only if a digit follows: "1e-5" has length 4, but "2e" has length
        // 1.
        if (e < text.size() && IsDigit(text[e])) {
            while (e < text.size() && IsDigit(text[e])) ++e;
            i = e;
        }
    }
    return i - at;
}

bool Close(double a, double b) {
    const double difference = std::fabs(a - b);
    // Either limit is enough. Near zero the absolute one decides, for large values the relative
    // one: around 1e6 a difference of 1e-6 passes.
    return difference <= Tolerance || difference <= Tolerance * std::fmax(std::fabs(a), std::fabs(b));
}

// Equal bytes, numbers within the tolerance.
bool SameWithinTolerance(const std::string& a, const std::string& b) {
    std::size_t i = 0, j = 0;
    // The two positions advance separately, because equal values may be written with different
    // lengths.
    while (i < a.size() && j < b.size()) {
        const std::size_t na = NumberAt(a, i), nb = NumberAt(b, j);
        if (na && nb) {
            // Identical text skips the conversion to double.
            if (a.compare(i, na, b, j, nb) != 0 &&
                !Close(std::strtod(a.substr(i, na).c_str(), nullptr), std::strtod(b.substr(j, nb).c_str(), nullptr)))
                return false;
            i += na;
            j += nb;
        } else if (a[i] == b[j]) {
            ++i;
            ++j;
        } else {
            return false;
        }
    }
    // Both texts must be used up; a tail left on either side is a difference.
    return i == a.size() && j == b.size();
}

// `line` with the values of " x=" and " y=" taken out.
std::string WithoutPlacement(std::string line) {
    // Only the value goes and the key stays, so a line lacking " y=" still differs from one that
    // has it. "x=800 y=415" becomes "x= y=".
    for (const char* key : {" x=", " y="}) {
        const std::size_t at = line.find(key);
        if (at == std::string::npos) continue;
        std::size_t end = at + 3;
        if (end < line.size() && line[end] == '-') ++end;
        while (end < line.size() && IsDigit(line[end])) ++end;
        line.erase(at + 3, end - at - 3);
    }
    return line;
}

// The pointer value of a "%p" text as glibc (`glibc`) or Windows prints it.
bool PointerValue(const std::string& text, bool glibc, unsigned long long* value) {
    if (glibc && text == "(nil)") {
        *value = 0;
        return true;
    }
    std::string digits = text;
    if (glibc) {
        // The prefix and one to sixteen digits make 3 to 18 characters, which also keeps the value
        // within 64 bits.
        if (digits.compare(0, 2, "0x") != 0 || digits.size() < 3 || digits.size() > 18) return false;
        digits = digits.substr(2);
        for (char c : digits)
            if (!std::isdigit(static_cast<unsigned char>(c)) && (c < 'a' || c > 'f')) return false;
    } else {
        // Windows pads to sixteen upper-case digits without a prefix; any other length is refused.
        if (digits.size() != 16) return false;
        for (char c : digits)
            if (!std::isdigit(static_cast<unsigned char>(c)) && (c < 'A' || c > 'F')) return false;
    }
    *value = std::strtoull(digits.c_str(), nullptr, 16);
    return true;
}

// A `message KIND "TEXT"...` line whose text is a pointer: the same value,
// the rest alike.
bool SamePointerMessage(const std::string& a, const std::string& b) {
    const std::size_t open = a.find(" \"");
    // The lines must agree up to and including the opening quote, so the same offset is valid in
    // both.
    if (a.compare(0, 8, "message ") != 0 || open == std::string::npos || a.compare(0, open + 2, b, 0, open + 2) != 0)
        return false;
    const std::size_t closeA = a.find('"', open + 2), closeB = b.find('"', open + 2);
    if (closeA == std::string::npos || closeB == std::string::npos) return false;
    unsigned long long va = 0, vb = 0;
    return PointerValue(a.substr(open + 2, closeA - open - 2), true, &va) &&
           PointerValue(b.substr(open + 2, closeB - open - 2), false, &vb) && va == vb &&
           SameWithinTolerance(a.substr(closeA), b.substr(closeB));
}

bool SameLine(const std::string& a, const std::string& b) {
    if (a == b) return true;
    static const std::string loaderReason = "cannot be loaded as a library";
    const std::size_t reasonA = a.find(loaderReason), reasonB = b.find(loaderReason);
    // The phrase must start at the same place in both lines and the text before it must be equal,
    // file name included. Everything after it is ignored.
    if (reasonA != std::string::npos && reasonA == reasonB)
        return a.compare(0, reasonA, b, 0, reasonB) == 0;
    static const std::string foreign = "header (not a library of this system)";
    const std::size_t elf = a.find("no ELF " + foreign);
    // Replaces the six characters of "no ELF" in a copy, after which the whole line must match
    // exactly.
    if (elf != std::string::npos) return std::string(a).replace(elf, 6, "no PE") == b;
    if (a.compare(0, 11, "panel open ") == 0 && b.compare(0, 11, "panel open ") == 0)
        return SameWithinTolerance(WithoutPlacement(a), WithoutPlacement(b));
    // The pointer rule is needed because the tolerance would read "0x10000000" as the number 0
    // followed by text.
    return SamePointerMessage(a, b) || SameWithinTolerance(a, b);
}

// Empty text gives no lines. Carriage returns stay in the lines and so count as differences.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    // A last line without its line end is a difference of its own.
    if (!text.empty() && text.back() != '\n') lines.back() += "<no line end>";
    return lines;
}

}  // namespace

std::string CompareOutputs(const std::string& onLinux, const std::string& onWindows) {
    const std::vector<std::string> a = Lines(onLinux), b = Lines(onWindows);
    // Runs to the end of the longer output. A side that has run out gives a null pointer, which
    // skips the comparison and is reported as "(none)".
    for (std::size_t i = 0; i < a.size() || i < b.size(); ++i) {
        const std::string* la = i < a.size() ? &a[i] : nullptr;
        const std::string* lb = i < b.size() ? &b[i] : nullptr;
        if (la && lb && SameLine(*la, *lb)) continue;
        return "line " + std::to_string(i + 1) + ":\n  linux:   " + (la ? *la : "(none)") +
               "\n  windows: " + (lb ? *lb : "(none)");
    }
    return "";
}

}  // namespace windows
