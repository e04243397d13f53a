// An envelope: keys sorted by time, pre and post behaviours, evaluation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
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

// Keys are held by value in one array (two in the envelope itself, more
// on the heap), sorted by time; keys at equal times
// (as some files have) keep their order. Finding and evaluating cost
// O(log keys). A `Key*` stays valid only until the next key is inserted,
// moved or removed. What lasts is a key's id: never 0, kept while the key
// moves, and not given again by the envelope (assigning an envelope new
// content numbers its keys afresh), so a host can hand it out as a handle
// and still tell a key that is gone.
class Envelope {
public:
    Envelope() = default;
    explicit Envelope(double defaultValue) : defaultValue_(defaultValue) {}
    Envelope(const Envelope& other);
    Envelope& operator=(const Envelope& other);
    Envelope(Envelope&& other) noexcept;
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

    // Position of `key` in time order, or -1 when it is not a pointer to a
    // key of this envelope (null included). O(1); `key` is not followed.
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
    // Its index, or -1.
    std::ptrdiff_t FindKeyIndex(double time) const;

    // The id of the index-th key, 0 past the end.
    std::uint32_t KeyIdAt(std::size_t index) const {
        if (index >= keys_.size()) return 0;
        hint_ = static_cast<std::uint32_t>(index);
        return keys_[index].id;
    }
    // The index of the key with id `id`, or -1 when no key has it. O(1)
    // for the key whose id was asked for last, else O(log keys) (after a
    // change to the order, the first such look-up costs O(keys log keys)).
    std::ptrdiff_t IndexOfKeyId(std::uint32_t id) const {
        if (hint_ < keys_.size() && keys_[hint_].id == id && id != 0) return hint_;
        return ScanForKeyId(id);
    }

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
    bool SetKeyValueAt(std::size_t index, double value);
    // Moves a key to `time`, keeping the order sorted (after keys at equal
    // time); null when `key` is not a key of this envelope or the time is
    // not finite, else the key at its new place (its id goes with it).
    Key* SetKeyTime(Key* key, double time);
    // The same by index: the key's new index, or -1.
    std::ptrdiff_t SetKeyTimeAt(std::size_t index, double time);

    // Removes every key.
    void Clear() {
        keys_.clear();
        Reordered();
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
    struct Slot {
        Key key;  // first, so that a `Key*` into the array is a `Slot*`
        std::uint32_t id;
    };

    std::size_t UpperIndex(double time) const;  // first key with time > `time`
    std::ptrdiff_t ScanForKeyId(std::uint32_t id) const;
    std::uint32_t NewKeyId() {
        if (++lastId_ == 0) lastId_ = 1;
        return lastId_;
    }
    void RenumberKeys();
    // Keys came, went or moved: the look-up by id is out of date.
    void Reordered() {
        changed_ = true;
        byId_.reset();
    }
    // A key handed out for changing.
    Key* Handed(Slot& slot) {
        changed_ = true;
        return &slot.key;
    }

    double defaultValue_ = 0;
    SmallArray<Slot, 2> keys_;  // two in place: most channels have at most two keys
    std::uint32_t lastId_ = 0;
    mutable std::uint32_t hint_ = 0;  // the index of the key whose id was asked for last
    // (id, index) of every key by id, made at the first look-up that needs it.
    mutable std::unique_ptr<std::vector<std::pair<std::uint32_t, std::uint32_t>>> byId_;
    bool changed_ = true;
};

}  // namespace qxhost
