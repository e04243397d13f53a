// An envelope: keys sorted by time, pre and post behaviours, evaluation.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "qxhost/scene/Key.h"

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

// Keys are owned by the envelope and live at a fixed address from their
// creation until the envelope is destroyed or cleared: a `Key*` is a stable
// handle. Keys stay sorted by time; keys at equal times (as some files
// have) keep their order. Finding and evaluating cost O(log keys).
// Copying an envelope copies its keys into new handles.
class Envelope {
public:
    Envelope() = default;
    explicit Envelope(double defaultValue) : defaultValue_(defaultValue) {}
    Envelope(const Envelope& other);
    Envelope& operator=(const Envelope& other);
    Envelope(Envelope&&) noexcept = default;
    // An envelope given new content counts as changed.
    Envelope& operator=(Envelope&& other) noexcept;

    // The value with no keys (1 for scale channels, 0 otherwise).
    double DefaultValue() const { return defaultValue_; }
    void SetDefaultValue(double value) { defaultValue_ = value; }

    int preBehavior = BehaviorConstant;
    int postBehavior = BehaviorConstant;

    std::size_t KeyCount() const { return keys_.size(); }
    bool Empty() const { return keys_.empty(); }

    // The index-th key in time order, or null past the end.
    Key* KeyAt(std::size_t index);
    const Key* KeyAt(std::size_t index) const;

    // Position of `key` in time order, or -1 when it is not a key of this
    // envelope (null included). O(log keys). `key` must be null or a live
    // key of some envelope: its time is read to find it.
    std::ptrdiff_t IndexOf(const Key* key) const;
    bool Contains(const Key* key) const { return IndexOf(key) >= 0; }

    // First and last key; null when there is none.
    Key* FirstKey();
    Key* LastKey();
    // The key after / before `key`; from null the first / last key; null
    // at the end or when `key` is not a key of this envelope.
    Key* NextKey(const Key* key);
    Key* PreviousKey(const Key* key);

    // The key within KeyTimeTolerance of `time` (the nearest; the first of
    // equally near ones), or null.
    Key* FindKey(double time);
    const Key* FindKey(double time) const;

    // Sets the value of the key at `time` when there is one; else creates a
    // TCB key (all parameters 0) at exactly `time`. Returns the key; null
    // only for a time that is not finite.
    Key* CreateKey(double time, double value);

    // Inserts a copy of `key` as it is (after any keys at the same time),
    // even beside a key at that time: for readers. Returns the new handle;
    // null when the time is not a number.
    Key* InsertKey(const Key& key);

    // Inserts copies of many keys as InsertKey does, in O(n log n) however
    // they are ordered (keys whose time is not a number are left out).
    void InsertKeys(const std::vector<Key>& keys);

    // Sets a key's value; false when `key` is not a key of this envelope.
    bool SetKeyValue(Key* key, double value);
    // Moves a key to `time`, keeping the order sorted (after keys at equal
    // time); false when `key` is not a key of this envelope or the time is
    // not finite. The handle stays valid.
    bool SetKeyTime(Key* key, double time);

    // Removes every key.
    void Clear() {
        keys_.clear();
        changed_ = true;
    }

    // False while the keys are the ones a reader put in and nothing has
    // handed out a key that could be changed through its handle since
    // ForgetChanges; behaviours are public and not covered. A save rewrites
    // only envelopes that say true.
    bool KeysMayHaveChanged() const { return changed_; }
    void ForgetChanges() { changed_ = false; }

    // The value at `time` (seconds): the default without keys, the key's
    // value with one key, else the spans and behaviours.
    double Evaluate(double time) const;

    // Same keys (by content, in order), behaviours and default.
    bool SameContent(const Envelope& other) const;

private:
    std::size_t UpperIndex(double time) const;  // first key with time > `time`
    std::ptrdiff_t FindIndex(double time) const;  // the key FindKey finds, or -1
    // A key handed out for changing.
    Key* Handed(Key* key) {
        changed_ = true;
        return key;
    }

    double defaultValue_ = 0;
    std::vector<std::unique_ptr<Key>> keys_;
    bool changed_ = true;
};

}  // namespace qxhost
