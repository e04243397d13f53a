#include "qxhost/picture/PanelPicture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "qxhost/picture/PictureLabels.h"
#include "qxhost/picture/SvgText.h"

namespace qxhost {

namespace {

// Panel units: the title bar above the panel's area, the host's OK and
// Cancel below it, controls from a small inset of the area's corner.
constexpr double Scale = 2;
constexpr double Margin = 6;
constexpr double TitleHeight = 18;
constexpr double FooterHeight = 26;
constexpr double Inset = 4;
constexpr double FontSize = 10;
constexpr double FieldHeight = 16;
constexpr double ButtonHeight = 18;
constexpr double CharWidth = 5;  // an edit field's width counts characters
// Controls placed further out than this are not drawn, and the picture
// does not grow past it.
constexpr double Reach = 2048;

const char* const LabelColour = "rgb(225,225,225)";
const char* const ValueColour = "rgb(240,240,240)";

std::string N(double v) { return SvgNumber(v); }

// A label as the panel shows it: the bytes a panel takes as formatting
// (below 0x20) are not drawn.
std::string Shown(const std::string& text) {
    std::string out;
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x20) out += c;
    return out;
}

double Width(const std::string& text) { return TextWidth(text, FontSize); }

// The longest start of `text` that fits `width`.
std::string Fitted(std::string text, double width) {
    while (!text.empty() && Width(text) > width) text.pop_back();
    return text;
}

// A field's value measured by its glyphs: digits, points and signs are
// narrower than the letters Width allows for (sans-serif digits take at
// most 0.64 of the size), so that a six-digit value like -0.683013 fits.
double ValueWidth(const std::string& text) {
    double width = 0;
    for (char c : text)
        width += c >= '0' && c <= '9' ? 0.64 : c == '.' || c == ',' ? 0.32 : c == '-' ? 0.37 : 0.66;
    return width * FontSize;
}

// The value as it fits `width`: whole, or cut and ended with "..." so that
// a cut number is never read as another (1.23457e+17 as 1.23457e+1).
std::string FittedValue(const std::string& text, double width) {
    if (ValueWidth(text) <= width) return text;
    std::string cut = text;
    while (!cut.empty() && ValueWidth(cut) + ValueWidth("...") > width) cut.pop_back();
    return cut + "...";
}

std::string Value(const ControlState& c) {
    char text[48];
    switch (c.valueKind) {
        case ControlValueKind::Number: std::snprintf(text, sizeof text, "%g", c.number); return text;
        case ControlValueKind::Integer: return std::to_string(c.integer);
        case ControlValueKind::Text: return c.text;
        case ControlValueKind::None: break;
    }
    return "";
}

class Drawing {
public:
    std::ostringstream svg;
    double left = 0, top = 0, right = 0, bottom = 0;

    void Grow(const PictureBox& b) {
        left = std::fmin(left, b.x);
        top = std::fmin(top, b.y);
        right = std::fmax(right, b.x + b.width);
        bottom = std::fmax(bottom, b.y + b.height);
    }
    void Rect(const PictureBox& b, const char* fill, const char* stroke, double radius = 2) {
        Grow(b);
        svg << "<rect x=\"" << N(b.x) << "\" y=\"" << N(b.y) << "\" width=\"" << N(b.width) << "\" height=\""
            << N(b.height) << "\" rx=\"" << N(radius) << "\" fill=\"" << fill << "\"";
        if (stroke) svg << " stroke=\"" << stroke << "\" stroke-width=\"0.75\"";
        svg << "/>\n";
    }
    // Text from (x, baseline); its box grows the picture.
    void Text(double x, double baseline, const std::string& text, const char* colour, bool bold = false) {
        if (text.empty()) return;
        Grow(PictureBox{x, baseline - FontSize, Width(text), FontSize + 3});
        svg << "<text x=\"" << N(x) << "\" y=\"" << N(baseline) << "\" fill=\"" << colour << "\" font-size=\""
            << FontSize << "\"" << (bold ? " font-weight=\"bold\"" : "") << ">" << SvgEscape(text) << "</text>\n";
    }
    // Text centred in a box, cut to fit it.
    void Centred(const PictureBox& b, const std::string& text, const char* colour) {
        std::string shown = Fitted(text, b.width - 2);
        Text(b.x + (b.width - Width(shown)) / 2, b.y + b.height / 2 + FontSize * 0.35, shown, colour);
    }
    void Line(double x1, double y1, double x2, double y2, const char* stroke) {
        Grow(PictureBox{std::fmin(x1, x2), std::fmin(y1, y2), std::fabs(x2 - x1), std::fabs(y2 - y1)});
        svg << "<line x1=\"" << N(x1) << "\" y1=\"" << N(y1) << "\" x2=\"" << N(x2) << "\" y2=\"" << N(y2)
            << "\" stroke=\"" << stroke << "\" stroke-width=\"1\"/>\n";
    }
};

void Button(Drawing& d, const PictureBox& b, const std::string& label, bool lit = false) {
    d.Rect(b, lit ? "rgb(168,138,64)" : "rgb(118,118,124)", "rgb(58,58,62)");
    d.Centred(b, label, ValueColour);
}

// A field: its label, then a sunken box with the value.
void Field(Drawing& d, double x, double y, const std::string& label, double boxWidth, const std::string& value,
           bool sunken = true) {
    double at = x;
    if (!label.empty()) {
        d.Text(x, y + 12, label, LabelColour);
        at += Width(label) + 3;
    }
    PictureBox box{at, y, boxWidth, FieldHeight};
    if (sunken) d.Rect(box, "rgb(54,54,58)", "rgb(36,36,40)", 1);
    else d.Grow(box);
    d.Text(at + 3, y + 12, FittedValue(value, boxWidth - 5), sunken ? ValueColour : "rgb(250,220,140)");
}

void DrawControl(Drawing& d, const ControlState& c) {
    const double x = Inset + c.x, y = Inset + c.y;
    if (!(std::fabs(x) < Reach && std::fabs(y) < Reach)) return;
    const std::string label = Shown(c.label);
    const double labelWidth = label.empty() ? 0 : Width(label) + 3;
    const int width = c.description.width;
    const std::string& kind = c.kindName;
    if (kind == "FloatControl") {
        // Angle fields (kind 3) are a little wider than position fields.
        const double total = c.description.kind == 3 ? 84 : 72;
        Field(d, x, y, label, std::fmax(36, total - labelWidth), Value(c));
    } else if (kind == "IntControl") {
        Field(d, x, y, label, std::fmax(30, 60 - labelWidth), Value(c));
    } else if (kind == "EditControl") {
        Field(d, x, y, label, std::max(1, width) * CharWidth + 6, Value(c));
    } else if (kind == "InfoControl") {
        Field(d, x, y, label, std::max(1, width) * CharWidth + 6, Value(c), false);
    } else if (kind == "ButtonControl") {
        Button(d, PictureBox{x, y, width > 0 ? width : Width(label) + 10, ButtonHeight}, label);
    } else if (kind == "BorderControl") {
        // An etched line across.
        const double length = width > 0 ? width : 100;
        d.Line(x, y + 1, x + length, y + 1, "rgb(52,52,56)");
        d.Line(x, y + 2, x + length, y + 2, "rgb(132,132,138)");
    } else if (kind == "ChoiceControl") {
        double at = x;
        if (!label.empty()) {
            d.Text(x, y + 12, label, LabelColour);
            at += labelWidth;
        }
        // Flag 1 stacks the items; 0 sets them in a row.
        const bool stacked = c.description.flag == 1;
        double widest = 0;
        for (const std::string& item : c.items) widest = std::fmax(widest, Width(Shown(item)) + 10);
        double offset = 0;
        for (std::size_t i = 0; i < c.items.size(); ++i) {
            const std::string item = Shown(c.items[i]);
            const bool chosen = static_cast<long long>(i) == c.integer;
            if (stacked) {
                Button(d, PictureBox{at, y + offset, widest, FieldHeight}, item, chosen);
                offset += FieldHeight;
            } else {
                const double w = Width(item) + 10;
                Button(d, PictureBox{at + offset, y, w, ButtonHeight}, item, chosen);
                offset += w;
            }
        }
    } else if (kind == "BoolControl") {
        double at = x;
        if (!label.empty()) {
            d.Text(x, y + 12, label, LabelColour);
            at += labelWidth;
        }
        const PictureBox box{at, y + 2, 12, 12};
        d.Rect(box, "rgb(54,54,58)", "rgb(150,150,156)", 1);
        if (c.integer & 1)
            d.svg << "<path d=\"M" << N(at + 2.5) << "," << N(y + 8) << " L" << N(at + 5) << "," << N(y + 11.5)
                  << " L" << N(at + 10) << "," << N(y + 4) << "\" fill=\"none\" stroke=\"rgb(240,200,80)\""
                  << " stroke-width=\"2\"/>\n";
    } else if (kind == "TextControl") {
        d.Text(x, y + 12, label, LabelColour);
        double line = y + 12;
        for (const std::string& text : c.items) d.Text(x, line += 14, Shown(text), LabelColour);
    }
}

}  // namespace

std::string RenderPanelPicture(const Panel& panel) {
    // The controls first: the panel's area grows to hold them all, as the
    // panel shows itself (RotatePos asks for 240 units and places buttons
    // to 265, TargetingPos 150 and a button to 175).
    Drawing controls;
    for (const auto& c : panel.controls) DrawControl(controls, *c);
    Drawing d;
    const double width = std::fmax(std::clamp(static_cast<double>(panel.width), 0.0, Reach), controls.right + Inset);
    const double height =
        std::fmax(std::clamp(static_cast<double>(panel.height), 0.0, Reach), controls.bottom + Inset);
    const std::string title = Shown(panel.title);
    const double frameWidth = std::fmax(width, Width(title) + 12);
    // The window: title bar, the panel's area at its size, the host's buttons.
    d.Rect(PictureBox{0, -TitleHeight, frameWidth, TitleHeight}, "rgb(58,66,90)", "rgb(30,30,34)", 0);
    d.Text(6, -5, title, "rgb(245,245,245)", true);
    d.Rect(PictureBox{0, 0, width, height}, "rgb(86,86,90)", "rgb(150,150,156)", 0);
    d.Rect(PictureBox{0, height, frameWidth, FooterHeight}, "rgb(74,74,78)", "rgb(30,30,34)", 0);
    Button(d, PictureBox{frameWidth - 108, height + 4, 50, ButtonHeight}, "OK");
    Button(d, PictureBox{frameWidth - 54, height + 4, 50, ButtonHeight}, "Cancel");
    d.Grow(PictureBox{controls.left, controls.top, controls.right - controls.left, controls.bottom - controls.top});
    d.svg << controls.svg.str();

    const double left = d.left - Margin, top = d.top - Margin;
    const double w = d.right - d.left + 2 * Margin, h = d.bottom - d.top + 2 * Margin;
    std::ostringstream out;
    out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << N(w * Scale) << "\" height=\"" << N(h * Scale)
        << "\" viewBox=\"" << N(left) << " " << N(top) << " " << N(w) << " " << N(h)
        << "\" font-family=\"sans-serif\">\n";
    out << "<rect x=\"" << N(left) << "\" y=\"" << N(top) << "\" width=\"" << N(w) << "\" height=\"" << N(h)
        << "\" fill=\"rgb(40,40,44)\"/>\n";
    out << d.svg.str() << "</svg>\n";
    return out.str();
}

}  // namespace qxhost
