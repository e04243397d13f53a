// An envelope: keys sorted by time, pre and post behaviours, evaluation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "qxhost/scene/Key.h"
#include "qxhost/scene/KeySlots.h"

namespace qxhost {

// Behaviour codes before the first and after the last key.
inline constexpr int BehaviorReset = 0;
inline constexpr int BehaviorConstant = 1;
inline constexpr int BehaviorRepeat = 2;
inline constexpr int BehaviorOscillate = 3;
inline constexpr int BehaviorOffsetRepeat = 4;
inline constexpr int BehaviorLinear = 5;

// "The key at a time" matches a key whose time lies within this many
// seconds (a thirty-thousandth of a frame at 30 fps, far above the rounding
// of frame / fps arithmetic). A key created at t is always found at t.
inline constexpr double KeyTimeTolerance = 1e-6;

// Keys are held by value (qxhost/scene/KeySlots.h), sorted by time; keys
// at equal times (as some files have) keep their order. Finding and
// evaluating cost O(log keys). Keys are read as copies and changed
// through the setters, so that every change marks the envelope changed.
// A key's index lasts until the next key is inserted, moved or removed;
// what lasts is its id: never 0, kept while the key moves, and not given
// again by the envelope (assigning an envelope new content numbers its
// keys afresh), so a host can hand it out as a handle and still tell a
// key that is gone.
class Envelope {
public:
    Envelope() = default;
    explicit Envelope(double defaultValue) : defaultValue_(defaultValue) {}
    // A copy keeps the keys' ids; an envelope assigned new content counts
    // as changed and numbers its keys afresh; a moved-from one is empty.

    // The value with no keys (1 for scale channels, 0 otherwise).
    double DefaultValue() const { return defaultValue_; }
    void SetDefaultValue(double value) { defaultValue_ = value; }

    int preBehavior = BehaviorConstant;
    int postBehavior = BehaviorConstant;

    std::size_t KeyCount() const { return keys_.size(); }
    bool Empty() const { return keys_.empty(); }

    // The value of the index-th key (index < KeyCount()), without copying
    // the key.
    double KeyValueAt(std::size_t index) const { return keys_[index].value; }
    // A copy of the index-th key in time order; past the end a key of
    // zeros.
    Key KeyAt(std::size_t index) const { return index < keys_.size() ? keys_.KeyAt(index) : Key{}; }

    // A copy of the key within KeyTimeTolerance of `time` (the nearest;
    // the first of equally near ones), or none.
    std::optional<const Key> FindKey(double time) const;
    // Its index, or -1. Inline for a lone key, as most channels a tool
    // keys have: the same bounds as the search.
    std::ptrdiff_t FindKeyIndex(double time) const {
        if (keys_.size() == 1) {
            const double at = keys_[0].time;
            return !(at < time - KeyTimeTolerance) && at <= time + KeyTimeTolerance ? 0 : -1;
        }
        return SearchKeyIndex(time);
    }

    // The id of the index-th key, 0 past the end.
    std::uint32_t KeyIdAt(std::size_t index) const { return keys_.IdAt(index); }
    // The index of the key with id `id`, or -1 when no key has it. O(1)
    // for a few keys or the key whose id was asked for last, else
    // O(log keys) (after a change to the order, the first such look-up
    // costs O(keys log keys)).
    std::ptrdiff_t IndexOfKeyId(std::uint32_t id) const { return keys_.IndexOfId(id); }

    // Sets the value of the key at `time` when there is one; else creates a
    // TCB key (all parameters 0) at exactly `time`. Returns the key's
    // index; -1 only for a time that is not finite.
    std::ptrdiff_t CreateKey(double time, double value);

    // Inserts a copy of `key` as it is (after any keys at the same time),
    // even beside a key at that time: for readers. Returns its index; -1
    // when the time is not a number.
    std::ptrdiff_t InsertKey(const Key& key);

    // Inserts copies of many keys as InsertKey does, in O(n log n) however
    // they are ordered (keys whose time is not a number are left out).
    void InsertKeys(const std::vector<Key>& keys);

    // Set a field of the index-th key; false past the end.
    bool SetKeyValueAt(std::size_t index, double value) {
        if (index >= keys_.size()) return false;
        keys_.SetValue(index, value);
        return true;
    }
    bool SetKeySpanTypeAt(std::size_t index, int spanType);
    bool SetKeyParamsAt(std::size_t index, const KeyParams& params);
    // Moves the index-th key to `time`, keeping the order sorted (after
    // keys at equal time; its id goes with it): its new index, or -1 past
    // the end or for a time that is not finite.
    std::ptrdiff_t SetKeyTimeAt(std::size_t index, double time);

    // Removes every key.
    void Clear() { keys_.clear(); }

    // False while the keys are the ones a reader put in and nothing has
    // changed one since ForgetChanges; behaviours are public and not
    // covered. A save rewrites only envelopes that say true.
    bool KeysMayHaveChanged() const { return keys_.Changed(); }
    void ForgetChanges() { keys_.ForgetChanges(); }

    // The value at `time` (seconds): the default without keys, the key's
    // value with one key, else the spans and behaviours. The first two
    // inline: most channels a query reads hold no key or one.
    double Evaluate(double time) const {
        if (keys_.size() <= 1) return keys_.empty() ? defaultValue_ : keys_[0].value;
        return EvaluateSpans(time);
    }

    // Same keys (by content, in order), behaviours and default.
    bool SameContent(const Envelope& other) const;

private:
    std::size_t UpperIndex(double time) const;  // first key with time > `time`
    std::ptrdiff_t SearchKeyIndex(double time) const;
    // FindKeyIndex's answer, and where a key at `time` would go when none
    // is near (that of the first key later than it).
    std::ptrdiff_t NearestKey(double time, std::size_t* place) const;
    double EvaluateSpans(double time) const;
    template <class Keys>
    double EvaluateIn(const Keys& keys, double time) const;

    KeySlots keys_;
    double defaultValue_ = 0;
};

}  // namespace qxhost
