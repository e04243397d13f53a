#include "qxhost/picture/SvgText.h"

#include <cstdio>

namespace qxhost {

std::string SvgNumber(double v) {
    char text[32];
    // Far coordinates are never printed: pictures clip to near their area.
    std::snprintf(text, sizeof text, "%.2f", v);
    return text;
}

std::string SvgEscape(const std::string& text) {
    std::string out;
    for (char c : text) {
        unsigned char u = static_cast<unsigned char>(c);
        if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else if (c == '&') out += "&amp;";
        else if (c == '"') out += "&quot;";
        else if (u < 0x20 || u > 0x7E) out += "?";
        else out += c;
    }
    return out;
}

}  // namespace qxhost
