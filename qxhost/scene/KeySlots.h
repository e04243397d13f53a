// How an envelope holds its keys: 32 bytes a key, two keys in place (as
// most channels have), more on the heap, and the six parameters of a key
// out of line, only when one of them is not zero (as few keys have). Past
// 1,024 keys they go into blocks of 128 to 256, with a tree of the blocks'
// counts, so that a key goes in anywhere in O(log n) rather than moving
// half of a long array.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "qxhost/scene/Key.h"

namespace qxhost {

using KeyParams = std::array<double, 6>;

// A key as held: its fields but the parameters, which `params` names.
struct KeySlot {
    double value;
    double time;
    std::int32_t spanType;
    std::uint32_t id;      // never 0
    std::uint32_t params;  // 0: all six are +0; else 1 + their place in the store
};

// Keys in the order they are put in, each with an id that no other key of
// the array gets while it lives (copies included). Every change counts as
// one (Changed), so that a holder can tell keys as read from keys that
// may have been edited. Pointers into it hold until the next change of
// its size or order.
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
    bool empty() const { return size_ == 0; }
    // The index-th key (index < size()): O(1) in one array, and in blocks
    // for the block last reached, else O(log blocks).
    const KeySlot& operator[](std::size_t index) const {
        if (size_ <= Local) return local_[index];
        if (rare_->blocks.empty()) return rare_->slots[rare_->front + index];
        return At(index);
    }
    // Every key in one array, or null when they are in blocks.
    const KeySlot* Contiguous() const {
        if (size_ <= Local) return local_;
        return rare_->blocks.empty() ? rare_->slots.data() + rare_->front : nullptr;
    }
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
    void SetValue(std::size_t index, double value) { Mutable(index).value = value; }
    void SetTime(std::size_t index, double time) {
        Mutable(index).time = time;
        if (Blocked()) TimeChanged(index);
    }
    void SetSpanType(std::size_t index, int spanType) { Mutable(index).spanType = spanType; }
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
    std::ptrdiff_t IndexOfId(std::uint32_t id) const {
        if (id == 0) return -1;
        if (size_ <= ScanUpTo) {
            const KeySlot* slots = size_ <= Local ? local_ : rare_->slots.data() + rare_->front;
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

    // Keys in one array up to this many, in blocks beyond.
    static constexpr std::size_t BlockedAbove = 1024;
    // A block holds this many when made and is split past twice as many.
    static constexpr std::size_t BlockKeys = 128;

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
        // Past BlockedAbove keys, every key, in blocks (slots is then
        // empty), never empty; `counts` is a Fenwick tree of their sizes
        // (counts[j + 1] covers block j and some before it).
        std::vector<Run> blocks;
        std::vector<std::uint32_t> counts;
        // Each block's last time, searched without reaching the blocks.
        std::vector<double> lastTimes;
        // The block reached last and the index of its first key.
        std::uint32_t reachedBlock = 0;
        std::uint32_t reachedStart = 0;
        std::vector<KeyParams> params;
        std::vector<std::uint32_t> freeParams;  // places in `params` no key uses
        // (id, index) by id, made at the first look-up that needs it.
        std::vector<std::pair<std::uint32_t, std::uint32_t>> byId;
        std::uint32_t hint = 0;  // the index whose id was asked for last
    };
    struct Place {
        std::size_t block;
        std::size_t offset;
    };

    bool Blocked() const { return rare_ && !rare_->blocks.empty(); }
    const KeySlot& At(std::size_t index) const {
        const Place place = Locate(index);
        return rare_->blocks[place.block].data()[place.offset];
    }
    // The block and place of the index-th key (index < size()).
    Place Locate(std::size_t index) const;
    // The number of keys in the blocks before block `block`; Reached also
    // makes it the block reached last.
    std::size_t KeysBefore(std::size_t block) const;
    std::size_t Reached(std::size_t block) const;
    void CountKeys(std::size_t block, int change);
    // The index-th key's time was set.
    void TimeChanged(std::size_t index);
    void RecountBlocks();
    // The tree's node for a block just added at the end.
    void CountLastBlock();
    // Keys of one array into blocks, or back (the heap's keys).
    void SplitIntoBlocks();
    std::vector<KeySlot> TakeAll();
    void PutAll(std::vector<KeySlot> keys);
    // Puts `slot` (its id as it is) before the index-th key.
    void InsertSlot(std::size_t index, const KeySlot& slot);
    // Takes the index-th key out of its block.
    KeySlot RemoveSlot(std::size_t index);
    template <class Visit>
    void ForEachSlot(Visit visit);

    KeySlot& Mutable(std::size_t index) {
        changed_ = true;
        return const_cast<KeySlot&>((*this)[index]);
    }
    Rare& RareBlock() {
        if (!rare_) rare_ = std::make_unique<Rare>();
        return *rare_;
    }
    KeySlot SlotOf(const Key& key);
    std::uint32_t StoreParams(const KeyParams& params);  // its place + 1
    void ReleaseParams(KeySlot& slot);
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
