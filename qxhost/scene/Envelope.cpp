/*
 * Turns a time into a value by interpolating between keys, and edits those keys while keeping them
 * in time order. EvaluateSpans picks the array or the tree form of the keys, and EvaluateIn brings
 * a time outside the keys back into range or extends the curve, finds the span by binary search
 * and blends its two ends. The type of the span's later key chooses the curve, while OutTangent
 * and InTangent each follow the type of their own key. Edits by time go through NearestKey or
 * UpperIndex, whose binary searches need sorted keys, so NaN times are turned away before they
 * reach keys_.
 */
#include "qxhost/scene/Envelope.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace qxhost {

static_assert(sizeof(KeySlot) == 32, "a key in 32 bytes");

namespace {

// Holds references and pointers to keys that its maker keeps alive, so a Span must not outlast the
// EvaluateIn call that builds it.
struct Span {
    const KeySlot* prev;  // key before a, or null
    const KeySlot& a;
    const KeySlot& b;
    const KeySlot* next;  // key after b, or null
    const KeyParams& pa;  // the parameters of a and b
    const KeyParams& pb;
};

// Tangent leaving key a towards b, in value per span; decided by a's type.
double OutTangent(const Span& s) {
    const double delta = s.b.time - s.a.time;
    const double d = s.b.value - s.a.value;
    // Scales the tangent for uneven key spacing. With keys at 0, 1 and 4, the span from 1 to 4
    // gets 3 / 4 = 0.75; even spacing gives 0.5.
    const double f = s.prev != nullptr ? delta / (s.b.time - s.prev->time) : 1.0;
    const KeyParams& p = s.pa;
    switch (s.a.spanType) {
        case SpanTcb: {
            // With all three at 0 and even spacing this is the mean of the value steps on either
            // side of a; a tension of 1 makes it flat.
            const double t = p[0], c = p[1], bias = p[2];
            const double in = (1 - t) * (1 + c) * (1 + bias);
            const double out = (1 - t) * (1 - c) * (1 - bias);
            return s.prev != nullptr ? f * (in * (s.a.value - s.prev->value) + out * d) : out * d;
        }
        case SpanLinear:
            return s.prev != nullptr ? f * ((s.a.value - s.prev->value) + d) : d;
        case SpanHermite:
        case SpanBezier1D:
            return p[4] * f;
        case SpanBezier2D:
            // The handle's slope times the span's length: offsets of 0.5 in time and 1 in value
            // over a span of 2 give 1 * 2 / 0.5 = 4. A nearly vertical handle counts as 1e-5 wide,
            // which avoids dividing by zero.
            return std::fabs(p[2]) <= 1e-5 ? p[3] * delta * 1e5 : p[3] * delta / p[2];
        default:
            return 0;
    }
}

// Tangent arriving at key b from a, in value per span; decided by b's type.
double InTangent(const Span& s) {
    const double delta = s.b.time - s.a.time;
    const double d = s.b.value - s.a.value;
    // Mirrors the factor in OutTangent, with the key after b as the far end: keys at 0, 3 and 4
    // give the first span 3 / 4.
    const double g = s.next != nullptr ? delta / (s.next->time - s.a.time) : 1.0;
    const KeyParams& p = s.pb;
    switch (s.b.spanType) {
        case SpanTcb: {
            const double t = p[0], c = p[1], bias = p[2];
            // The continuity signs are swapped against OutTangent, so a continuity other than 0
            // makes the curve arrive at a key and leave it with different slopes.
            const double in = (1 - t) * (1 - c) * (1 + bias);
            const double out = (1 - t) * (1 + c) * (1 - bias);
            return s.next != nullptr ? g * (out * (s.next->value - s.b.value) + in * d) : in * d;
        }
        case SpanLinear:
            return s.next != nullptr ? g * ((s.next->value - s.b.value) + d) : d;
        case SpanHermite:
        case SpanBezier1D:
            return p[3] * g;
        case SpanBezier2D:
            return std::fabs(p[0]) <= 1e-5 ? p[1] * delta * 1e5 : p[1] * delta / p[0];
        default:
            return 0;
    }
}

// A cubic Bezier in one dimension: s = 0 gives p0, s = 1 gives p3, and s = 0.5 gives (p0 + 3 * p1
// + 3 * p2 + p3) / 8.
double Bernstein(double s, double p0, double p1, double p2, double p3) {
    const double r = 1 - s;
    return r * r * r * p0 + 3 * r * r * s * p1 + 3 * r * s * s * p2 + s * s * s * p3;
}

// The 2D Bezier span from a to b at `time`: the curve parameter where the
// curve's time is `time`, found by bisection to full precision (a bounded
// number of halvings, so handles that fold the curve back cannot hang it),
// then the curve's value there.
double Bezier2DValue(const Span& s, double time) {
    const KeySlot& a = s.a;
    const KeySlot& b = s.b;
    const double delta = b.time - a.time;
    double x1, y1;
    if (a.spanType == SpanBezier2D) {
        x1 = a.time + s.pa[2];
        y1 = a.value + s.pa[3];
    } else {
        // Without a 2D handle on a, its control point sits a third into the span, raised by a
        // third of params[4], which is where a Bezier needs it to leave with that tangent.
        // params[4] is read whatever a's type, so a key with zero parameters leaves flat.
        x1 = a.time + delta / 3;
        y1 = a.value + s.pa[4] / 3;
    }
    const double x2 = b.time + s.pb[0];
    const double y2 = b.value + s.pb[1];
    double lo = 0, hi = 1;
    // The interval halves from 1, so it drops below 1e-15 after 50 steps; 64 is a cap beyond that.
    for (int step = 0; step < 64 && hi - lo > 1e-15; ++step) {
        const double mid = (lo + hi) / 2;
        if (Bernstein(mid, a.time, x1, x2, b.time) < time) lo = mid;
        else hi = mid;
    }
    return Bernstein((lo + hi) / 2, a.value, y1, y2, b.value);
}

}  // namespace

std::size_t Envelope::UpperIndex(double time) const { return keys_.UpperBound(time); }

namespace {

// These two overloads let NearestFrom run unchanged over the array and the tree.
double TimeOf(const KeySlot* keys, std::size_t i) { return keys[i].time; }
double TimeOf(const KeySlots& keys, std::size_t i) { return keys.TimeAt(i); }

// The nearest of the keys from `first` on within the tolerance of `time`
// (the first of equally near ones), or -1.
template <class Keys>
std::ptrdiff_t NearestFrom(const Keys& keys, std::size_t first, std::size_t n, double time) {
    std::ptrdiff_t best = -1;
    double bestDistance = 0;
    for (std::size_t i = first; i < n; ++i) {
        const double at = TimeOf(keys, i);
        // Times ascend, so the first one past the window ends the search. The caller picks `first`
        // so that earlier keys lie before the window.
        if (!(at <= time + KeyTimeTolerance)) break;
        const double distance = std::fabs(at - time);
        if (best < 0 || distance < bestDistance) {
            best = static_cast<std::ptrdiff_t>(i);
            bestDistance = distance;
        }
    }
    return best;
}

}  // namespace

std::ptrdiff_t Envelope::SearchKeyIndex(double time) const {
    std::size_t place;
    return NearestKey(time, &place);
}

// Sets `place` on every path, but it is a valid insertion point only when the result is -1 for a
// time that is a number.
std::ptrdiff_t Envelope::NearestKey(double time, std::size_t* place) const {
    *place = 0;
    if (std::isnan(time)) return -1;
    const std::size_t n = keys_.size();
    // With none near, the keys from the first found on are all later than
    // `time`: that is where a key at `time` goes.
    if (const KeySlot* k = keys_.Contiguous()) {
        // Starts at the window's lower edge, not at `time`, so a key slightly earlier is seen too.
        // With keys at 1 and 2, a search for 1.5 lands on index 1, finds 2 too late and leaves 1
        // as the place.
        const KeySlot* it = std::lower_bound(k, k + n, time - KeyTimeTolerance,
                                             [](const KeySlot& slot, double t) { return slot.time < t; });
        *place = static_cast<std::size_t>(it - k);
        return NearestFrom(k, *place, n, time);
    }
    *place = keys_.LowerBound(time - KeyTimeTolerance);
    return NearestFrom(keys_, *place, n, time);
}

std::optional<const Key> Envelope::FindKey(double time) const {
    const std::ptrdiff_t index = FindKeyIndex(time);
    if (index < 0) return std::nullopt;
    return keys_.KeyAt(static_cast<std::size_t>(index));
}

std::ptrdiff_t Envelope::CreateKey(double time, double value) {
    if (!std::isfinite(time)) return -1;
    std::size_t place;
    const std::ptrdiff_t existing = NearestKey(time, &place);
    if (existing >= 0) {
        keys_.SetValue(static_cast<std::size_t>(existing), value);
        return existing;
    }
    Key key;
    key.time = time;
    key.value = value;
    keys_.Insert(place, key);
    return static_cast<std::ptrdiff_t>(place);
}

// Unlike CreateKey this accepts an infinite time, which still has a place in the order; a NaN has
// none and would break the binary searches.
std::ptrdiff_t Envelope::InsertKey(const Key& key) {
    if (std::isnan(key.time)) return -1;
    const std::size_t index = UpperIndex(key.time);
    keys_.Insert(index, key);
    return static_cast<std::ptrdiff_t>(index);
}

// Appends first and sorts afterwards if needed, so input already in order skips the sort. The sort
// is stable, which leaves existing keys ahead of new ones at the same time.
void Envelope::InsertKeys(const std::vector<Key>& keys) {
    const std::size_t before = keys_.size();
    bool sorted = true, numbers = true;
    // Starting from the last existing time checks the seam as well: adding 2, 3 to 1, 2 needs no
    // sort, adding 1.5 does. Without keys, no time is below the starting value.
    double last = before > 0 ? keys_[before - 1].time : -HUGE_VAL;
    for (const Key& key : keys) {
        numbers = numbers && !std::isnan(key.time);
        sorted = sorted && !(key.time < last);
        last = key.time;
    }
    if (numbers) {
        keys_.Append(keys.data(), keys.size());
    } else {
        std::vector<Key> timed;
        for (const Key& key : keys)
            if (!std::isnan(key.time)) timed.push_back(key);
        keys_.Append(timed.data(), timed.size());
        sorted = false;  // not worth finding out
    }
    if (!sorted) keys_.SortByTime();
}

// Neither the span type nor the parameters affect the order, so these setters need no
// repositioning.
bool Envelope::SetKeySpanTypeAt(std::size_t index, int spanType) {
    if (index >= keys_.size()) return false;
    keys_.SetSpanType(index, spanType);
    return true;
}

bool Envelope::SetKeyParamsAt(std::size_t index, const KeyParams& params) {
    if (index >= keys_.size()) return false;
    keys_.SetParams(index, params);
    return true;
}

std::ptrdiff_t Envelope::SetKeyTimeAt(std::size_t index, double time) {
    if (!std::isfinite(time) || index >= keys_.size()) return -1;
    // Its place among the other keys: after those at or before `time`.
    std::size_t target = UpperIndex(time);
    // The search ran on the old order and counted the key itself if it was at or before `time`.
    // Moving the first of 1, 2, 3 to 2.5 finds 2, less itself 1, which gives 2, 2.5, 3.
    if (keys_[index].time <= time) --target;
    // Between these two calls the keys may be out of order, so no search may come between them.
    keys_.SetTime(index, time);
    keys_.Relocate(index, target);
    return static_cast<std::ptrdiff_t>(target);
}

// Ids are not compared, and parameters are fetched through each envelope's own store, since equal
// keys may keep them in different places. A NaN value makes the answer false, even against the
// same envelope.
bool Envelope::SameContent(const Envelope& other) const {
    if (preBehavior != other.preBehavior || postBehavior != other.postBehavior ||
        defaultValue_ != other.defaultValue_ || keys_.size() != other.keys_.size())
        return false;
    for (std::size_t i = 0; i < keys_.size(); ++i) {
        const KeySlot a = keys_[i];
        const KeySlot b = other.keys_[i];
        if (a.value != b.value || a.time != b.time || a.spanType != b.spanType ||
            keys_.Params(a) != other.keys_.Params(b))
            return false;
    }
    return true;
}

namespace {

// Keys in the tree, read by value.
struct TreeKeys {
    const KeySlots& keys;
    KeySlot operator[](std::size_t i) const { return keys[i]; }
};

std::size_t LowerIndex(const KeySlot* k, std::size_t n, double time) {
    return static_cast<std::size_t>(
        std::lower_bound(k, k + n, time, [](const KeySlot& slot, double t) { return slot.time < t; }) - k);
}
std::size_t LowerIndex(const TreeKeys& k, std::size_t, double time) { return k.keys.LowerBound(time); }

}  // namespace

// Evaluate has already answered for no key or one; the check for no keys matters because
// EvaluateIn reads k[0] unconditionally.
double Envelope::EvaluateSpans(double time) const {
    if (keys_.empty()) return defaultValue_;
    if (const KeySlot* k = keys_.Contiguous()) return EvaluateIn(k, time);
    return EvaluateIn(TreeKeys{keys_}, time);
}

// The keys as `const KeySlot&` from an array, or as values from the tree
// (bound to the same references, which then hold copies).
template <class Keys>
double Envelope::EvaluateIn(const Keys& k, double time) const {
    const std::size_t n = keys_.size();
    const KeySlot& first = k[0];
    const KeySlot& last = k[n - 1];
    // A time of NaN comes back as NaN, since it belongs to no span.
    if (n == 1 || std::isnan(time)) return n == 1 ? first.value : time;

    const double period = last.time - first.time;
    double offset = 0;
    if (time < first.time || time > last.time) {
        const bool before = time < first.time;
        switch (before ? preBehavior : postBehavior) {
            case BehaviorReset:
                return 0;
            case BehaviorRepeat:
            case BehaviorOscillate:
            case BehaviorOffsetRepeat: {
                // Keys that all share one time would divide by zero below, and an infinite time
                // has no cycle, so both take the nearer end's value.
                if (!(period > 0) || !std::isfinite(time)) return before ? first.value : last.value;
                // Rounding down works on both sides: with keys at 0 and 2, time 5 is in cycle 2
                // and becomes 1, and time -1 is in cycle -1 and also becomes 1.
                const double cycle = std::floor((time - first.time) / period);
                time -= cycle * period;
                const int behavior = before ? preBehavior : postBehavior;
                // Odd cycles run backwards: with keys at 0 and 2, time 2.5 becomes 0.5 and then
                // 1.5. The test is against 0 because fmod gives -1 for negative odd cycles.
                if (behavior == BehaviorOscillate && std::fmod(cycle, 2.0) != 0)
                    time = first.time + last.time - time;
                // Each cycle adds the rise from first to last key: from 0 to 10, cycle 2 adds 20
                // and cycle -1 takes away 10.
                if (behavior == BehaviorOffsetRepeat) offset = cycle * (last.value - first.value);
                // Rounding in the subtraction can leave the time just outside the keys, where the
                // span search must not go.
                time = std::clamp(time, first.time, last.time);
                break;
            }
            case BehaviorLinear: {
                if (before) {
                    const KeySlot& second = k[1];
                    const KeySlot& third = n > 2 ? k[2] : second;
                    const Span span{nullptr, first, second, n > 2 ? &third : nullptr, keys_.Params(first),
                                    keys_.Params(second)};
                    // Tangents are per span, so dividing by dt gives a slope per second. Linear
                    // keys of 0 at 0 s and 4 at 2 s give 4 / 2 = 2, hence -2 at -1 s. Two keys at
                    // one time have no slope, so the end value is held.
                    const double dt = second.time - first.time;
                    return dt > 0 ? first.value + OutTangent(span) / dt * (time - first.time) : first.value;
                }
                const KeySlot& beforeLast = k[n - 2];
                const KeySlot& third = n > 2 ? k[n - 3] : beforeLast;
                const Span span{n > 2 ? &third : nullptr, beforeLast, last, nullptr, keys_.Params(beforeLast),
                                keys_.Params(last)};
                const double dt = last.time - beforeLast.time;
                return dt > 0 ? last.value + InTangent(span) / dt * (time - last.time) : last.value;
            }
            case BehaviorConstant:
            default:
                return before ? first.value : last.value;
        }
    }

    // The span (a, b): b is the first key after the first with time >= t.
    const std::size_t ib = std::min(std::max<std::size_t>(1, LowerIndex(k, n, time)), n - 1);
    const KeySlot& a = k[ib - 1];
    const KeySlot& b = k[ib];
    // Exact hits return the stored value, and leave a.time < time < b.time for the division below.
    // With keys at 0, 5, 5 and 8, time 5 gives the first of the pair, and later times start from
    // the second.
    if (time == a.time) return a.value + offset;
    if (time == b.time) return b.value + offset;
    const double u = (time - a.time) / (b.time - a.time);
    // A reference must bind to something, so a missing neighbour falls back to a or b; the null
    // pointer in the Span is what tells the tangents there is none.
    const KeySlot& prev = ib >= 2 ? k[ib - 2] : a;
    const KeySlot& next = ib + 1 < n ? k[ib + 1] : b;
    const Span span{ib >= 2 ? &prev : nullptr, a, b, ib + 1 < n ? &next : nullptr, keys_.Params(a), keys_.Params(b)};
    double value;
    switch (b.spanType) {
        case SpanTcb:
        case SpanHermite:
        case SpanBezier1D: {
            const double u2 = u * u, u3 = u2 * u;
            // Hermite weights: at u = 0.5 the values weigh 0.5 each and the tangents 0.125 and
            // -0.125. The tangents are per span because u runs from 0 to 1.
            const double h1 = 2 * u3 - 3 * u2 + 1, h2 = -2 * u3 + 3 * u2, h3 = u3 - 2 * u2 + u, h4 = u3 - u2;
            value = h1 * a.value + h2 * b.value + h3 * OutTangent(span) + h4 * InTangent(span);
            break;
        }
        case SpanLinear: value = a.value + u * (b.value - a.value); break;
        // Holds a's value right up to b, whose own value is returned by the exact-hit test above.
        case SpanStepped: value = a.value; break;
        case SpanBezier2D: value = Bezier2DValue(span, time); break;
        default: value = 0; break;
    }
    return value + offset;
}

}  // namespace qxhost
