/*
 * Turns the nine numbers of a Key line into a Key and back, and compares keys field by field. The
 * field index 0 to 8 in line order ties the functions together: parsing, lookup and text all use
 * it.
 */
#include "qxhost/lws/LwsKeyLine.h"

#include <cmath>

#include "qxhost/lws/LwsText.h"

namespace qxhost::lws {

double KeyField(const Key& key, int index) {
    switch (index) {
        case 0: return key.value;
        case 1: return key.time;
        case 2: return static_cast<double>(key.spanType);
        // Indexes 3 to 8 are params 0 to 5. Any other index would read outside the array.
        default: return key.params[static_cast<std::size_t>(index - 3)];
    }
}

// `words` must hold nine entries. Fields before a failing one are already stored in `key`, and
// key.spanType is left untouched.
int ParseKeyFields(const std::string_view* words, Key& key, double& span) {
    double* fields[KeyFieldCount] = {&key.value,     &key.time,      &span,
                                     &key.params[0], &key.params[1], &key.params[2],
                                     &key.params[3], &key.params[4], &key.params[5]};
    for (int k = 0; k < KeyFieldCount; ++k)
        if (!ParseDouble(words[k], *fields[k])) return k;
    return -1;
}

bool SameNumber(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

bool SameKeyFields(const Key& a, const Key& b) {
    if (!SameNumber(a.value, b.value) || !SameNumber(a.time, b.time) || a.spanType != b.spanType) return false;
    for (std::size_t k = 0; k < a.params.size(); ++k)
        if (!SameNumber(a.params[k], b.params[k])) return false;
    return true;
}

std::string KeyFieldText(const Key& key, int index) {
    // The span type is written from the integer itself.
    return index == 2 ? std::to_string(key.spanType) : FormatNumber(KeyField(key, index));
}

std::string KeyLine(std::string_view indent, const Key& key) {
    std::string line(indent);
    line.append("Key");
    for (int f = 0; f < KeyFieldCount; ++f) line.append(" ").append(KeyFieldText(key, f));
    return line;
}

}  // namespace qxhost::lws
