#include "qxhost/picture/PictureLabels.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <unordered_map>

namespace qxhost {

namespace {

constexpr double LabelHeight = LabelFontSize + 3;
constexpr std::size_t MaxNamesListed = 6;
constexpr std::size_t MaxLabelCharacters = 60;
constexpr double DotClearance = 3;  // half the side of the box kept clear around a dot
constexpr int Rings = 6;
constexpr double FirstRing = 5, RingStep = 14;
constexpr double LeaderStep = 3;  // how closely a leader line is tested

// Boxes by the cells of a coarse grid they touch, so that a candidate is
// tested against its neighbours only.
class BoxIndex {
public:
    void Add(const PictureBox& box) {
        std::size_t index = boxes_.size();
        boxes_.push_back(box);
        ForCells(box, [&](std::int64_t key) { cells_[key].push_back(index); });
    }

    bool Free(const PictureBox& box) const {
        bool free = true;
        ForCells(box, [&](std::int64_t key) {
            if (!free) return;
            auto cell = cells_.find(key);
            if (cell == cells_.end()) return;
            for (std::size_t i : cell->second)
                if (boxes_[i].Overlaps(box)) {
                    free = false;
                    return;
                }
        });
        return free;
    }

private:
    static constexpr double Cell = 40;
    static constexpr double Reach = 1 << 16;

    // Labels lie inside the picture, so a box is indexed by the cells it
    // touches near it; coordinates far out (an item at 5e12 m, a view
    // defined as it is) are clamped first, so that no cell number
    // overflows.
    template <typename F>
    static void ForCells(const PictureBox& box, F&& f) {
        auto first = [](double v) {
            double near = v >= -4 * Cell ? std::fmin(v, Reach) : -4 * Cell;  // NaN too
            return static_cast<std::int64_t>(std::floor(near / Cell));
        };
        for (std::int64_t cx = first(box.x); cx <= first(box.x + box.width); ++cx)
            for (std::int64_t cy = first(box.y); cy <= first(box.y + box.height); ++cy) f(cx * 1000003 + cy);
    }

    std::vector<PictureBox> boxes_;
    std::unordered_map<std::int64_t, std::vector<std::size_t>> cells_;
};

struct Spot {
    double x, y;
    int group;
    std::vector<const std::string*> names;
};

std::string SpotText(const Spot& spot) {
    std::string text;
    std::size_t listed = std::min(spot.names.size(), MaxNamesListed);
    if (spot.names.size() > MaxNamesListed) listed = MaxNamesListed - 1;
    for (std::size_t i = 0; i < listed; ++i) text += (i ? ", " : "") + *spot.names[i];
    if (listed < spot.names.size()) text += " and " + std::to_string(spot.names.size() - listed) + " more";
    if (text.size() > MaxLabelCharacters) text = text.substr(0, MaxLabelCharacters - 3) + "...";
    return text;
}

// Spots in the order of their first anchor; anchors within SameSpotPixels
// of a spot's first anchor join it.
std::vector<Spot> GatherSpots(const std::vector<LabelAnchor>& anchors, double width, double height) {
    std::vector<Spot> spots;
    std::unordered_map<std::int64_t, std::vector<std::size_t>> cells;
    auto cell = [](double v) { return static_cast<std::int64_t>(std::floor(v / SameSpotPixels)); };
    for (const LabelAnchor& a : anchors) {
        if (!(a.x >= 0 && a.x <= width && a.y >= 0 && a.y <= height)) continue;
        const int group = a.group;
        std::int64_t cx = cell(a.x), cy = cell(a.y);
        Spot* joined = nullptr;
        for (std::int64_t dx = -1; dx <= 1 && !joined; ++dx)
            for (std::int64_t dy = -1; dy <= 1 && !joined; ++dy) {
                auto found = cells.find((cx + dx) * 1000003 + (cy + dy));
                if (found == cells.end()) continue;
                for (std::size_t i : found->second)
                    if (spots[i].group == group && std::hypot(spots[i].x - a.x, spots[i].y - a.y) <= SameSpotPixels) {
                        joined = &spots[i];
                        break;
                    }
            }
        if (joined) {
            // Items of one name are each listed; other anchors (frame
            // numbers) say a text once.
            const bool repeated = group != 0 && std::any_of(joined->names.begin(), joined->names.end(),
                                                            [&](const std::string* name) { return *name == a.name; });
            if (!repeated) joined->names.push_back(&a.name);
            continue;
        }
        cells[cx * 1000003 + cy].push_back(spots.size());
        spots.push_back(Spot{a.x, a.y, group, {&a.name}});
    }
    return spots;
}

}  // namespace

bool PictureBox::Overlaps(const PictureBox& o) const {
    return x < o.x + o.width && o.x < x + width && y < o.y + o.height && o.y < y + height;
}

double TextWidth(const std::string& text, double size) {
    // Sans-serif letters average about half the size; wide ones and capitals
    // more (DejaVu Sans digits take 0.64), so count 0.66 to stay on the safe side.
    return static_cast<double>(text.size()) * size * 0.66;
}

std::vector<PlacedLabel> PlaceLabels(const std::vector<LabelAnchor>& anchors, const std::vector<PictureBox>& keepClear,
                                     double width, double height) {
    std::vector<Spot> spots = GatherSpots(anchors, width, height);
    BoxIndex taken;
    for (const PictureBox& box : keepClear) taken.Add(box);
    for (const Spot& s : spots)
        taken.Add(PictureBox{s.x - DotClearance, s.y - DotClearance, 2 * DotClearance, 2 * DotClearance});

    static const int Directions[][2] = {{1, -1}, {1, 1}, {-1, -1}, {-1, 1}, {1, 0}, {-1, 0}, {0, -1}, {0, 1}};
    // In a crowd, labels read best outside it: each spot tries the
    // directions away from the middle of all spots first.
    double middleX = 0, middleY = 0;
    for (const Spot& s : spots) {
        middleX += s.x / static_cast<double>(spots.size());
        middleY += s.y / static_cast<double>(spots.size());
    }
    std::vector<PlacedLabel> labels;
    labels.reserve(spots.size());
    struct Candidate {
        int ring;
        const int* direction;
        double cost;
    };
    std::vector<Candidate> candidates;
    for (const Spot& s : spots) {
        PlacedLabel label;
        label.text = SpotText(s);
        label.anchorX = s.x;
        label.anchorY = s.y;
        label.group = s.group;
        const double w = TextWidth(label.text, LabelFontSize), h = LabelHeight;
        auto box = [&](const Candidate& c) {
            double distance = FirstRing + c.ring * RingStep;
            const int* d = c.direction;
            PictureBox b{0, 0, w, h};
            b.x = d[0] > 0 ? s.x + distance : d[0] < 0 ? s.x - distance - w : s.x - w / 2;
            b.y = d[1] > 0 ? s.y + distance * 0.6 : d[1] < 0 ? s.y - distance * 0.6 - h : s.y - h / 2;
            return b;
        };
        auto inside = [&](const PictureBox& b) {
            return b.x >= 1 && b.y >= 1 && b.x + b.width <= width - 1 && b.y + b.height <= height - 1;
        };
        // Near the spot first; a direction into the crowd costs as much as
        // going up to four rings further out.
        double awayX = s.x - middleX, awayY = s.y - middleY, away = std::hypot(awayX, awayY);
        candidates.clear();
        for (int ring = 0; ring < Rings; ++ring)
            for (std::size_t i = 0; i < std::size(Directions); ++i) {
                const int* d = Directions[i];
                double cost = ring * RingStep + 0.01 * static_cast<double>(i);
                if (away > 2 * RingStep) {
                    double cosine = (d[0] * awayX + d[1] * awayY) / (std::hypot(d[0], d[1]) * away);
                    cost += (1 - cosine) * 2 * RingStep;
                }
                candidates.push_back(Candidate{ring, d, cost});
            }
        std::stable_sort(candidates.begin(), candidates.end(),
                         [](const Candidate& a, const Candidate& b) { return a.cost < b.cost; });
        bool placed = false;
        // A leader line runs from the spot to the nearest point of its
        // label; it may not cross another label, dot or kept-clear box.
        auto leaderFree = [&](const PictureBox& b) {
            const double tx = std::clamp(s.x, b.x, b.x + b.width), ty = std::clamp(s.y, b.y, b.y + b.height);
            const double length = std::hypot(tx - s.x, ty - s.y);
            for (double at = DotClearance + 1; at < length; at += LeaderStep) {
                const double px = s.x + (tx - s.x) * at / length, py = s.y + (ty - s.y) * at / length;
                if (!taken.Free(PictureBox{px - 0.5, py - 0.5, 1, 1})) return false;
            }
            return true;
        };
        // In a crowd, a free place whose leader crosses something beats
        // a label over another.
        for (bool clearLeader : {true, false}) {
            for (const Candidate& c : candidates) {
                PictureBox b = box(c);
                if (!inside(b) || !taken.Free(b) || (clearLeader && c.ring > 0 && !leaderFree(b))) continue;
                label.box = b;
                label.leader = c.ring > 0;
                placed = true;
                break;
            }
            if (placed) break;
        }
        if (!placed) {
            // Crowded: beside the spot anyway, kept inside the picture.
            label.box = box(candidates.front());
            label.box.x = std::clamp(label.box.x, 1.0, std::max(1.0, width - 1 - w));
            label.box.y = std::clamp(label.box.y, 1.0, std::max(1.0, height - 1 - h));
        }
        taken.Add(label.box);
        labels.push_back(std::move(label));
    }
    return labels;
}

}  // namespace qxhost
