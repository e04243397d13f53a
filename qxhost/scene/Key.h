// One key of an envelope.
#pragma once

#include <array>

namespace qxhost {

// Span type codes: the curve of the span that ends at a key.
inline constexpr int SpanTcb = 0;
inline constexpr int SpanHermite = 1;
inline constexpr int SpanBezier1D = 2;  // obsolete; evaluates as Hermite
inline constexpr int SpanLinear = 3;
inline constexpr int SpanStepped = 4;
inline constexpr int SpanBezier2D = 5;

// A key as the scene files write it: `Key value time span p1 ... p6`.
// params[0..2] are tension, continuity, bias (TCB); params[3], params[4] the
// incoming and outgoing tangents (Hermite, 1D Bezier). For a 2D Bezier key
// params[0], params[1] are the incoming handle's time and value offsets,
// params[2], params[3] the outgoing handle's. Span codes outside 0-5 are
// kept as read and evaluate as 0.
struct Key {
    double value = 0;
    double time = 0;  // seconds
    int spanType = SpanTcb;
    std::array<double, 6> params{};

    friend bool operator==(const Key&, const Key&) = default;
};

}  // namespace qxhost
