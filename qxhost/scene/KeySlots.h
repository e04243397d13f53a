// How an envelope holds its keys: 32 bytes a key, two keys in place (as
// most channels have), more on the heap, and the six parameters of a key
// out of line, only when one of them is not zero (as few keys have). Past
// 1,024 keys they go into a B+ tree (qxhost/scene/KeyTree.h), so that a
// key goes in anywhere in O(log n) rather than moving half of a long
// array.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "qxhost/scene/Key.h"
#include "qxhost/scene/KeyTree.h"

namespace qxhost {

using KeyParams = std::array<double, 6>;

// Keys in the order they are put in, each with an id that no other key of
// the array gets while it lives (copies included). Every change counts as
// one (Changed), so that a holder can tell keys as read from keys that
// may have been edited. Pointers from Contiguous hold until the next
// change of its size or order.
class KeySlots {
public:
    KeySlots() = default;
    // Copies and moves keep the ids; a moved-from array is empty.
    KeySlots(const KeySlots& other);
    KeySlots(KeySlots&& other) noexcept;
    // Assigning gives the keys fresh ids from this array's own count, so
    // that an id it gave never names another key.
    KeySlots& operator=(const KeySlots& other);
    KeySlots& operator=(KeySlots&& other) noexcept;
    ~KeySlots() = default;

    std::size_t size() const { return size_; }
    // Every key inside the array itself (at most two).
    bool InPlace() const { return size_ <= Local; }
    bool empty() const { return size_ == 0; }
    // The index-th key (index < size()): O(1) in one array, and in the
    // tree for the leaf reached last, else O(log keys).
    KeySlot operator[](std::size_t index) const {
        if (const KeySlot* slot = Flat(index)) return *slot;
        return rare_->tree.Get(index);
    }
    double TimeAt(std::size_t index) const {
        if (const KeySlot* slot = Flat(index)) return slot->time;
        return rare_->tree.TimeAt(index);
    }
    // Every key in one array, or null when they are in the tree.
    const KeySlot* Contiguous() const { return Flat(0); }
    // The first index whose key's time is not below `time` / is above it
    // (size() when none): O(log keys).
    std::size_t LowerBound(double time) const;
    std::size_t UpperBound(double time) const;

    // The parameters of a key of this array.
    const KeyParams& Params(const KeySlot& slot) const {
        return slot.params == 0 ? NoParams : rare_->params[slot.params - 1];
    }
    // The index-th key whole (index < size()).
    Key KeyAt(std::size_t index) const;

    // Inserts `key` before the index-th with a new id, moving the keys on
    // its shorter side: O(1) amortized at either end (keys added in rising
    // or in falling time order), O(min(index, size - index)) between.
    void Insert(std::size_t index, const Key& key);
    // Adds `count` keys at the end, each with a new id.
    void Append(const Key* keys, std::size_t count);
    // Sorts by time, keys at equal times keeping their order.
    void SortByTime();
    // Moves the key at `from` to `to`, the keys between shifting by one.
    void Relocate(std::size_t from, std::size_t to);
    void clear();

    // The fields of the index-th key (index < size()); the time does not
    // reorder the keys.
    void SetValue(std::size_t index, double value) {
        changed_ = true;
        if (KeySlot* slot = Flat(index)) slot->value = value;
        else rare_->tree.ValueAt(index) = value;
    }
    // SetValue that answers the value the key had: a drag step logs it.
    double ExchangeValue(std::size_t index, double value) {
        changed_ = true;
        if (KeySlot* slot = Flat(index)) return std::exchange(slot->value, value);
        return std::exchange(rare_->tree.ValueAt(index), value);
    }
    void SetTime(std::size_t index, double time) {
        changed_ = true;
        if (KeySlot* slot = Flat(index)) slot->time = time;
        else rare_->tree.SetTime(index, time);
    }
    void SetSpanType(std::size_t index, int spanType) {
        changed_ = true;
        if (KeySlot* slot = Flat(index)) slot->spanType = spanType;
        else rare_->tree.SpanTypeAt(index) = spanType;
    }
    void SetParams(std::size_t index, const KeyParams& params);

    // The id of the index-th key, 0 past the end.
    std::uint32_t IdAt(std::size_t index) const {
        if (index >= size_) return 0;
        if (size_ > ScanUpTo) rare_->hint = static_cast<std::uint32_t>(index);
        return (*this)[index].id;
    }
    // The index of the key with id `id`, or -1. A scan of a few keys; for
    // more, O(1) for the id asked for last, else O(log keys) (the first
    // look-up after a change of order sorts the ids).
    [[gnu::always_inline]] std::ptrdiff_t IndexOfId(std::uint32_t id) const {
        if (id == 0) return -1;
        // The keys in place first, unrolled: a drag step's envelopes hold one or two.
        static_assert(Local == 2);
        if (size_ <= Local) return size_ > 0 && local_[0].id == id ? 0 : size_ > 1 && local_[1].id == id ? 1 : -1;
        if (size_ <= ScanUpTo) {
            const KeySlot* slots = rare_->slots.data() + rare_->front;
            for (std::size_t i = 0; i < size_; ++i)
                if (slots[i].id == id) return static_cast<std::ptrdiff_t>(i);
            return -1;
        }
        if (rare_->hint < size_ && (*this)[rare_->hint].id == id) return rare_->hint;
        return LookUpId(id);
    }

    // True after any change since ForgetChanges (and for a new array).
    bool Changed() const { return changed_; }
    void ForgetChanges() { changed_ = false; }

    // Keys in one array up to this many, in the tree beyond.
    static constexpr std::size_t BlockedAbove = 1024;

private:
    static constexpr std::size_t Local = 2;
    static constexpr std::size_t ScanUpTo = 8;
    static constexpr KeyParams NoParams{};

    // Keys from slots[front] on: the room before the first lets keys go in
    // at the front without moving the others.
    struct Run {
        std::vector<KeySlot> slots;
        std::uint32_t front = 0;

        std::size_t size() const { return slots.size() - front; }
        const KeySlot* data() const { return slots.data() + front; }
        KeySlot* data() { return slots.data() + front; }
        const KeySlot& back() const { return slots.back(); }
        // Puts `slot` before the index-th, moving the keys on the shorter
        // side: O(1) amortized at either end.
        void Insert(std::size_t index, const KeySlot& slot);
    };

    // What few arrays need, in one block made on first need.
    struct Rare {
        // Every key, once there are more than Local and at most
        // BlockedAbove, from slots[front]: the room before the first key
        // lets keys go in at the front without moving the others.
        std::vector<KeySlot> slots;
        std::uint32_t front = 0;
        // Past BlockedAbove keys, every key (slots is then empty).
        KeyTree tree;
        std::vector<KeyParams> params;
        std::vector<std::uint32_t> freeParams;  // places in `params` no key uses
        // (id, index) by id, made at the first look-up that needs it.
        std::vector<std::pair<std::uint32_t, std::uint32_t>> byId;
        std::uint32_t hint = 0;  // the index whose id was asked for last
    };
    bool Blocked() const { return rare_ && rare_->tree.Active(); }
    // The index-th key when the keys are in one array, else null.
    const KeySlot* Flat(std::size_t index) const {
        if (size_ <= Local) return local_ + index;
        return rare_->tree.Active() ? nullptr : rare_->slots.data() + rare_->front + index;
    }
    KeySlot* Flat(std::size_t index) { return const_cast<KeySlot*>(std::as_const(*this).Flat(index)); }
    // The heap's keys into the tree.
    void MakeTree();
    std::vector<KeySlot> TakeAll();
    void PutAll(std::vector<KeySlot> keys);
    // Puts `slot` (its id as it is) before the index-th key.
    void InsertSlot(std::size_t index, const KeySlot& slot);
    // Takes the index-th key out of the tree.
    KeySlot RemoveSlot(std::size_t index);
    // Every key in order, by value.
    std::vector<KeySlot> AllSlots() const;
    // The index-th key's parameters' place.
    std::uint32_t& ParamsRef(std::size_t index) {
        changed_ = true;
        if (KeySlot* slot = Flat(index)) return slot->params;
        return rare_->tree.ParamsAt(index);
    }
    Rare& RareBlock() {
        if (!rare_) rare_ = std::make_unique<Rare>();
        return *rare_;
    }
    KeySlot SlotOf(const Key& key);
    std::uint32_t StoreParams(const KeyParams& params);  // its place + 1
    void ReleaseParams(std::uint32_t& params);
    // Keys came, went or moved.
    void Reordered() {
        changed_ = true;
        if (rare_) rare_->byId.clear();
    }
    std::uint32_t NewId() {
        if (++lastId_ == 0) lastId_ = 1;  // after 2^31 ids; the oldest keys are long gone
        return lastId_;
    }
    std::ptrdiff_t LookUpId(std::uint32_t id) const;
    void CopyFrom(const KeySlots& other);
    void TakeFrom(KeySlots& other);

    KeySlot local_[Local]{};
    std::unique_ptr<Rare> rare_;
    std::uint32_t size_ = 0;
    std::uint32_t lastId_ : 31 = 0;
    std::uint32_t changed_ : 1 = 1;
};

}  // namespace qxhost
