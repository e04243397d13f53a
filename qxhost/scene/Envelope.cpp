#include "qxhost/scene/Envelope.h"

#include <algorithm>
#include <cmath>

namespace qxhost {

namespace {

struct Span {
    const Key* prev;  // key before a, or null
    const Key& a;
    const Key& b;
    const Key* next;  // key after b, or null
};

// Tangent leaving key a towards b, in value per span; decided by a's type.
double OutTangent(const Span& s) {
    const double delta = s.b.time - s.a.time;
    const double d = s.b.value - s.a.value;
    const double f = s.prev != nullptr ? delta / (s.b.time - s.prev->time) : 1.0;
    const auto& p = s.a.params;
    switch (s.a.spanType) {
        case SpanTcb: {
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
            return std::fabs(p[2]) <= 1e-5 ? p[3] * delta * 1e5 : p[3] * delta / p[2];
        default:
            return 0;
    }
}

// Tangent arriving at key b from a, in value per span; decided by b's type.
double InTangent(const Span& s) {
    const double delta = s.b.time - s.a.time;
    const double d = s.b.value - s.a.value;
    const double g = s.next != nullptr ? delta / (s.next->time - s.a.time) : 1.0;
    const auto& p = s.b.params;
    switch (s.b.spanType) {
        case SpanTcb: {
            const double t = p[0], c = p[1], bias = p[2];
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

double Bernstein(double s, double p0, double p1, double p2, double p3) {
    const double r = 1 - s;
    return r * r * r * p0 + 3 * r * r * s * p1 + 3 * r * s * s * p2 + s * s * s * p3;
}

// The 2D Bezier span from a to b at `time`: the curve parameter where the
// curve's time is `time`, found by bisection to full precision (a bounded
// number of halvings, so handles that fold the curve back cannot hang it),
// then the curve's value there.
double Bezier2DValue(const Key& a, const Key& b, double time) {
    const double delta = b.time - a.time;
    double x1, y1;
    if (a.spanType == SpanBezier2D) {
        x1 = a.time + a.params[2];
        y1 = a.value + a.params[3];
    } else {
        x1 = a.time + delta / 3;
        y1 = a.value + a.params[4] / 3;
    }
    const double x2 = b.time + b.params[0];
    const double y2 = b.value + b.params[1];
    double lo = 0, hi = 1;
    for (int step = 0; step < 64 && hi - lo > 1e-15; ++step) {
        const double mid = (lo + hi) / 2;
        if (Bernstein(mid, a.time, x1, x2, b.time) < time) lo = mid;
        else hi = mid;
    }
    return Bernstein((lo + hi) / 2, a.value, y1, y2, b.value);
}

}  // namespace

Envelope::Envelope(const Envelope& other)
    : preBehavior(other.preBehavior), postBehavior(other.postBehavior), defaultValue_(other.defaultValue_) {
    keys_.reserve(other.keys_.size());
    for (const auto& key : other.keys_) keys_.push_back(std::make_unique<Key>(*key));
}

Envelope& Envelope::operator=(const Envelope& other) {
    if (this != &other) {
        Envelope copy(other);
        *this = std::move(copy);
    }
    return *this;
}

Envelope& Envelope::operator=(Envelope&& other) noexcept {
    preBehavior = other.preBehavior;
    postBehavior = other.postBehavior;
    defaultValue_ = other.defaultValue_;
    keys_ = std::move(other.keys_);
    changed_ = true;
    return *this;
}

Key* Envelope::KeyAt(std::size_t index) { return index < keys_.size() ? Handed(keys_[index].get()) : nullptr; }

const Key* Envelope::KeyAt(std::size_t index) const {
    return index < keys_.size() ? keys_[index].get() : nullptr;
}

std::size_t Envelope::UpperIndex(double time) const {
    auto it = std::upper_bound(keys_.begin(), keys_.end(), time,
                               [](double t, const std::unique_ptr<Key>& key) { return t < key->time; });
    return static_cast<std::size_t>(it - keys_.begin());
}

std::ptrdiff_t Envelope::IndexOf(const Key* key) const {
    if (key == nullptr) return -1;
    const double time = key->time;
    auto it = std::lower_bound(keys_.begin(), keys_.end(), time,
                               [](const std::unique_ptr<Key>& k, double t) { return k->time < t; });
    for (; it != keys_.end() && (*it)->time == time; ++it)
        if (it->get() == key) return it - keys_.begin();
    return -1;
}

Key* Envelope::FirstKey() { return keys_.empty() ? nullptr : Handed(keys_.front().get()); }
Key* Envelope::LastKey() { return keys_.empty() ? nullptr : Handed(keys_.back().get()); }

Key* Envelope::NextKey(const Key* key) {
    if (key == nullptr) return FirstKey();
    const std::ptrdiff_t index = IndexOf(key);
    return index < 0 ? nullptr : KeyAt(static_cast<std::size_t>(index) + 1);
}

Key* Envelope::PreviousKey(const Key* key) {
    if (key == nullptr) return LastKey();
    const std::ptrdiff_t index = IndexOf(key);
    return index <= 0 ? nullptr : Handed(keys_[static_cast<std::size_t>(index) - 1].get());
}

std::ptrdiff_t Envelope::FindIndex(double time) const {
    if (std::isnan(time)) return -1;
    auto it = std::lower_bound(keys_.begin(), keys_.end(), time - KeyTimeTolerance,
                               [](const std::unique_ptr<Key>& k, double t) { return k->time < t; });
    std::ptrdiff_t best = -1;
    double bestDistance = 0;
    for (; it != keys_.end() && (*it)->time <= time + KeyTimeTolerance; ++it) {
        const double distance = std::fabs((*it)->time - time);
        if (best < 0 || distance < bestDistance) {
            best = it - keys_.begin();
            bestDistance = distance;
        }
    }
    return best;
}

Key* Envelope::FindKey(double time) {
    const std::ptrdiff_t index = FindIndex(time);
    return index < 0 ? nullptr : Handed(keys_[static_cast<std::size_t>(index)].get());
}

const Key* Envelope::FindKey(double time) const {
    const std::ptrdiff_t index = FindIndex(time);
    return index < 0 ? nullptr : keys_[static_cast<std::size_t>(index)].get();
}

Key* Envelope::CreateKey(double time, double value) {
    if (!std::isfinite(time)) return nullptr;
    if (Key* existing = FindKey(time)) {
        existing->value = value;
        return existing;
    }
    Key key;
    key.time = time;
    key.value = value;
    return InsertKey(key);
}

Key* Envelope::InsertKey(const Key& key) {
    if (std::isnan(key.time)) return nullptr;
    changed_ = true;
    const std::size_t index = UpperIndex(key.time);
    auto it = keys_.insert(keys_.begin() + static_cast<std::ptrdiff_t>(index), std::make_unique<Key>(key));
    return it->get();
}

void Envelope::InsertKeys(const std::vector<Key>& keys) {
    changed_ = true;
    const std::size_t before = keys_.size();
    keys_.reserve(before + keys.size());
    for (const Key& key : keys)
        if (!std::isnan(key.time)) keys_.push_back(std::make_unique<Key>(key));
    auto byTime = [](const std::unique_ptr<Key>& a, const std::unique_ptr<Key>& b) { return a->time < b->time; };
    if (!std::is_sorted(keys_.begin() + static_cast<std::ptrdiff_t>(before), keys_.end(), byTime) ||
        (before > 0 && before < keys_.size() && keys_[before]->time < keys_[before - 1]->time))
        std::stable_sort(keys_.begin(), keys_.end(), byTime);
}

bool Envelope::SetKeyValue(Key* key, double value) {
    if (IndexOf(key) < 0) return false;
    key->value = value;
    changed_ = true;
    return true;
}

bool Envelope::SetKeyTime(Key* key, double time) {
    if (!std::isfinite(time)) return false;
    const std::ptrdiff_t index = IndexOf(key);
    if (index < 0) return false;
    changed_ = true;
    std::unique_ptr<Key> moving = std::move(keys_[static_cast<std::size_t>(index)]);
    keys_.erase(keys_.begin() + index);
    moving->time = time;
    const std::size_t target = UpperIndex(time);
    keys_.insert(keys_.begin() + static_cast<std::ptrdiff_t>(target), std::move(moving));
    return true;
}

bool Envelope::SameContent(const Envelope& other) const {
    if (preBehavior != other.preBehavior || postBehavior != other.postBehavior ||
        defaultValue_ != other.defaultValue_ || keys_.size() != other.keys_.size())
        return false;
    for (std::size_t i = 0; i < keys_.size(); ++i)
        if (!(*keys_[i] == *other.keys_[i])) return false;
    return true;
}

double Envelope::Evaluate(double time) const {
    const std::size_t n = keys_.size();
    if (n == 0) return defaultValue_;
    const Key& first = *keys_.front();
    const Key& last = *keys_.back();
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
                if (!(period > 0) || !std::isfinite(time)) return before ? first.value : last.value;
                const double cycle = std::floor((time - first.time) / period);
                time -= cycle * period;
                const int behavior = before ? preBehavior : postBehavior;
                if (behavior == BehaviorOscillate && std::fmod(cycle, 2.0) != 0)
                    time = first.time + last.time - time;
                if (behavior == BehaviorOffsetRepeat) offset = cycle * (last.value - first.value);
                time = std::clamp(time, first.time, last.time);
                break;
            }
            case BehaviorLinear: {
                if (before) {
                    const Span span{nullptr, first, *keys_[1], n > 2 ? keys_[2].get() : nullptr};
                    const double dt = keys_[1]->time - first.time;
                    return dt > 0 ? first.value + OutTangent(span) / dt * (time - first.time) : first.value;
                }
                const Key& beforeLast = *keys_[n - 2];
                const Span span{n > 2 ? keys_[n - 3].get() : nullptr, beforeLast, last, nullptr};
                const double dt = last.time - beforeLast.time;
                return dt > 0 ? last.value + InTangent(span) / dt * (time - last.time) : last.value;
            }
            case BehaviorConstant:
            default:
                return before ? first.value : last.value;
        }
    }

    // The span (a, b): b is the first key after the first with time >= t.
    auto it = std::lower_bound(keys_.begin() + 1, keys_.end(), time,
                               [](const std::unique_ptr<Key>& k, double t) { return k->time < t; });
    if (it == keys_.end()) --it;
    const std::size_t ib = static_cast<std::size_t>(it - keys_.begin());
    const Key& a = *keys_[ib - 1];
    const Key& b = *keys_[ib];
    if (time == a.time) return a.value + offset;
    if (time == b.time) return b.value + offset;
    const double u = (time - a.time) / (b.time - a.time);
    const Span span{ib >= 2 ? keys_[ib - 2].get() : nullptr, a, b, ib + 1 < n ? keys_[ib + 1].get() : nullptr};
    double value;
    switch (b.spanType) {
        case SpanTcb:
        case SpanHermite:
        case SpanBezier1D: {
            const double u2 = u * u, u3 = u2 * u;
            const double h1 = 2 * u3 - 3 * u2 + 1, h2 = -2 * u3 + 3 * u2, h3 = u3 - 2 * u2 + u, h4 = u3 - u2;
            value = h1 * a.value + h2 * b.value + h3 * OutTangent(span) + h4 * InTangent(span);
            break;
        }
        case SpanLinear: value = a.value + u * (b.value - a.value); break;
        case SpanStepped: value = a.value; break;
        case SpanBezier2D: value = Bezier2DValue(a, b, time); break;
        default: value = 0; break;
    }
    return value + offset;
}

}  // namespace qxhost
