// Labels for a picture's items: items that land on one spot share one
// label that lists them (anchors of one group only: items, or path keys), and each label goes to the first place around its
// spot where it overlaps no other label, no item's dot and nothing the
// caller keeps clear (the legend, a tool's texts), inside the picture.
#pragma once

#include <string>
#include <vector>

namespace qxhost {

// A box in picture pixels: left, top, width, height.
struct PictureBox {
    double x = 0, y = 0, width = 0, height = 0;
    bool Overlaps(const PictureBox& other) const;
};

struct LabelAnchor {
    double x = 0, y = 0;  // the item's dot
    std::string name;
    int group = 0;        // only anchors of one group share a label; in groups
                          // other than 0 a label says each text once
};

struct PlacedLabel {
    std::string text;      // the names at the spot, in the order given
    PictureBox box;        // where the text goes; baseline at box.y + box.height - 3
    double anchorX = 0, anchorY = 0;
    bool leader = false;   // placed away from its spot: draw a line to it
    int group = 0;         // its anchors' group
};

inline constexpr double LabelFontSize = 11;
// Spots closer than this (pixels) are one spot.
inline constexpr double SameSpotPixels = 3;

// A conservative width of `text` in a sans-serif font of `size` pixels.
double TextWidth(const std::string& text, double size);

// The labels for the anchors inside a picture of `width` x `height`;
// anchors outside it get none.
std::vector<PlacedLabel> PlaceLabels(const std::vector<LabelAnchor>& anchors, const std::vector<PictureBox>& keepClear,
                                     double width, double height);

}  // namespace qxhost
