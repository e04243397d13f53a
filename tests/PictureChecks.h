// What every picture the host draws must hold, read back from its SVG
// text: no text crosses the edge of the viewport it is drawn in (the
// picture, or one view of several), with its width counted as the host's
// label placement counts it; and, for a framed view, every item's dot and
// every path key lies inside its view and off its legend.
#pragma once

#include <regex>
#include <string>
#include <vector>

#include "qxhost/picture/PictureLabels.h"

namespace picture_checks {

struct Box {
    double x = 0, y = 0, width = 0, height = 0;
    bool Contains(double px, double py) const { return px >= x && px <= x + width && py >= y && py <= y + height; }
};

inline std::string Decoded(std::string text) {
    static const std::pair<const char*, const char*> entities[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#176;", "o"}, {"&amp;", "&"}};
    for (const auto& [from, to] : entities)
        for (std::size_t at; (at = text.find(from)) != std::string::npos;) text.replace(at, std::string(from).size(), to);
    return text;
}

inline double Attribute(const std::string& tag, const char* name, double otherwise = 0) {
    const std::regex value(std::string("[ <]") + name + "=\"(-?[0-9.e+-]+)\"");
    std::smatch m;
    return std::regex_search(tag, m, value) ? std::stod(m[1].str()) : otherwise;
}

// The faults of one picture, each a line naming what and where; dots are
// checked only in a framed picture (`framed`).
inline std::vector<std::string> Faults(const std::string& svg, bool framed = true) {
    std::vector<std::string> faults;
    struct Viewport {
        Box area;
        std::vector<Box> legends;
        std::vector<std::pair<double, double>> dots;
    };
    std::vector<Viewport> open;
    auto close = [&] {
        const Viewport& v = open.back();
        for (const auto& [x, y] : v.dots) {
            if (!v.area.Contains(x, y))
                faults.push_back("a dot at " + std::to_string(x) + ", " + std::to_string(y) + " lies outside");
            for (const Box& legend : v.legends)
                if (legend.Contains(x, y))
                    faults.push_back("a dot at " + std::to_string(x) + ", " + std::to_string(y) + " lies under the legend");
        }
        open.pop_back();
    };
    const std::regex element(R"(<(/?)(svg|text|circle|rect)([^>]*)>([^<]*))");
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), element); it != std::sregex_iterator(); ++it) {
        const std::smatch& m = *it;
        const std::string name = m[2].str(), tag = "<" + name + m[3].str();
        if (m[1].matched && !m[1].str().empty()) {
            if (name == "svg" && !open.empty()) close();
            continue;
        }
        if (name == "svg") {
            Box area{Attribute(tag, "x"), Attribute(tag, "y"), Attribute(tag, "width"), Attribute(tag, "height")};
            std::smatch box;
            const std::regex viewBox(R"re(viewBox="(-?[0-9.]+) (-?[0-9.]+) ([0-9.]+) ([0-9.]+)")re");
            if (std::regex_search(tag, box, viewBox))
                area = Box{std::stod(box[1].str()), std::stod(box[2].str()), std::stod(box[3].str()),
                           std::stod(box[4].str())};
            else if (!open.empty())  // a nested viewport, in its parent's units
                area.x = 0, area.y = 0;
            open.push_back(Viewport{area, {}, {}});
        } else if (open.empty()) {
            faults.push_back("<" + name + "> outside any <svg>");
        } else if (name == "text") {
            const double x = Attribute(tag, "x"), y = Attribute(tag, "y"), size = Attribute(tag, "font-size", 16);
            const std::string text = Decoded(m[4].str());
            const Box& area = open.back().area;
            const double right = x + qxhost::TextWidth(text, size);
            if (x < area.x || right > area.x + area.width || y - size < area.y || y + 0.25 * size > area.y + area.height)
                faults.push_back("the text \"" + text + "\" at " + std::to_string(x) + ", " + std::to_string(y) +
                                 " crosses an edge");
        } else if (name == "circle" && framed) {
            open.back().dots.emplace_back(Attribute(tag, "cx"), Attribute(tag, "cy"));
        } else if (name == "rect" && tag.find("fill=\"rgb(30,30,34)\"") != std::string::npos) {
            open.back().legends.push_back(
                Box{Attribute(tag, "x"), Attribute(tag, "y"), Attribute(tag, "width"), Attribute(tag, "height")});
        }
    }
    while (!open.empty()) close();
    return faults;
}

}  // namespace picture_checks
