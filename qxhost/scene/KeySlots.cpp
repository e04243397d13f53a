/*
 * Stores an envelope's keys in order, in the object itself up to two keys and in a heap block
 * beyond that, while giving each key an id that survives reordering. Changes of order or size go
 * through Reordered, which drops the sorted id index; LookUpId builds it again when next needed.
 * Parameters that are not all +0 sit in a separate store with a free list, and a slot names its
 * place there plus one. The move of keys to the heap happens in Insert or Append, before size_
 * passes the limit that data() tests.
 */
#include "qxhost/scene/KeySlots.h"

#include <algorithm>
#include <cstring>

namespace qxhost {

namespace {

// True when all six are +0 (bit for bit, so that -0 is kept as read).
bool AllZero(const KeyParams& params) {
    std::uint64_t bits[6];
    static_assert(sizeof bits == sizeof params);
    // Comparing with 0.0 would also accept -0.0, whose sign bit is set; the integer copy tells
    // them apart.
    std::memcpy(bits, params.data(), sizeof bits);
    return (bits[0] | bits[1] | bits[2] | bits[3] | bits[4] | bits[5]) == 0;
}

}  // namespace

// The id count comes along with the ids, so keys added to the copy do not repeat an id it already
// holds.
KeySlots::KeySlots(const KeySlots& other) : lastId_(other.lastId_) { CopyFrom(other); }

KeySlots::KeySlots(KeySlots&& other) noexcept : lastId_(other.lastId_) {
    TakeFrom(other);
    changed_ = other.changed_;
    other.changed_ = true;
}

// The copy is built first, so an allocation that throws leaves this array as it was.
KeySlots& KeySlots::operator=(const KeySlots& other) {
    if (this != &other) {
        KeySlots copy(other);
        *this = std::move(copy);
    }
    return *this;
}

// lastId_ is deliberately not taken over: the ids that came with the slots belong to the other
// array's count and are replaced from this one's.
KeySlots& KeySlots::operator=(KeySlots&& other) noexcept {
    if (this != &other) {
        TakeFrom(other);
        other.changed_ = true;
        KeySlot* slots = MutableData();
        for (std::size_t i = 0; i < size_; ++i) slots[i].id = NewId();
    }
    Reordered();
    return *this;
}

// The heap slots are copied from data(), without the room at the front, so the copy's front stays
// 0. The parameter store and its free places are copied whole because the slots refer to places in
// it.
void KeySlots::CopyFrom(const KeySlots& other) {
    size_ = other.size_;
    std::copy(other.local_, other.local_ + Local, local_);
    if (other.rare_) {
        rare_ = std::make_unique<Rare>();
        if (size_ > Local) rare_->slots.assign(other.data(), other.data() + size_);
        rare_->params = other.rare_->params;
        rare_->freeParams = other.rare_->freeParams;
    }
}

// The id index is dropped because move assignment renumbers the keys next. With its size at 0 the
// source reads from local_ again and no longer needs the block that was taken.
void KeySlots::TakeFrom(KeySlots& other) {
    size_ = other.size_;
    std::copy(other.local_, other.local_ + Local, local_);
    rare_ = std::move(other.rare_);
    if (rare_) rare_->byId.clear();
    other.size_ = 0;
}

Key KeySlots::KeyAt(std::size_t index) const {
    const KeySlot& slot = data()[index];
    Key key;
    key.value = slot.value;
    key.time = slot.time;
    key.spanType = slot.spanType;
    key.params = Params(slot);
    return key;
}

KeySlot KeySlots::SlotOf(const Key& key) {
    const std::uint32_t params = AllZero(key.params) ? 0 : StoreParams(key.params);
    return KeySlot{key.value, key.time, key.spanType, NewId(), params};
}

// Returns place + 1 to keep 0 for "no parameters": the first set stored goes to params[0] and
// yields 1. A freed place is used again before the store grows.
std::uint32_t KeySlots::StoreParams(const KeyParams& params) {
    Rare& rare = RareBlock();
    if (rare.freeParams.empty()) {
        rare.params.push_back(params);
        return static_cast<std::uint32_t>(rare.params.size());
    }
    const std::uint32_t place = rare.freeParams.back();
    rare.freeParams.pop_back();
    rare.params[place] = params;
    return place + 1;
}

void KeySlots::ReleaseParams(KeySlot& slot) {
    if (slot.params == 0) return;
    rare_->freeParams.push_back(slot.params - 1);
    slot.params = 0;
}

// The slot reference stays good across StoreParams, which can grow the parameter store but does
// not touch the slots.
void KeySlots::SetParams(std::size_t index, const KeyParams& params) {
    KeySlot& slot = Mutable(index);
    if (AllZero(params)) {
        ReleaseParams(slot);
    } else if (slot.params != 0) {
        rare_->params[slot.params - 1] = params;
    } else {
        slot.params = StoreParams(params);
    }
}

// Takes an index from 0 to size(), the latter adding at the end.
void KeySlots::Insert(std::size_t index, const Key& key) {
    Reordered();
    const KeySlot slot = SlotOf(key);
    if (size_ < Local) {
        std::copy_backward(local_ + index, local_ + size_, local_ + size_ + 1);
        local_[index] = slot;
    } else {
        // Past the room in place every key goes to the heap.
        Rare& rare = RareBlock();
        if (size_ == Local) {
            rare.slots.assign(local_, local_ + Local);
            rare.front = 0;
        }
        if (2 * index < size_) {
            // Nearer the front: the keys before it move down into the room,
            // made as large as the keys when used up (so amortized O(1)).
            if (rare.front == 0) {
                // With 2 keys and index 0 the room is 4: the keys land in slots 4 and 5, and the
                // new one goes into slot 3, leaving front at 3.
                const std::uint32_t room = std::max<std::uint32_t>(size_, 4);
                std::vector<KeySlot> grown(room + size_);
                std::copy(rare.slots.begin(), rare.slots.begin() + size_, grown.begin() + room);
                rare.slots.swap(grown);
                rare.front = room;
            }
            KeySlot* first = rare.slots.data() + rare.front;
            std::move(first, first + index, first - 1);
            --rare.front;
            rare.slots[rare.front + index] = slot;
        } else {
            rare.slots.insert(rare.slots.begin() + static_cast<std::ptrdiff_t>(rare.front + index), slot);
        }
    }
    ++size_;
}

void KeySlots::Append(const Key* keys, std::size_t count) {
    if (count == 0) return;
    Reordered();
    const std::size_t total = size_ + count;
    KeySlot* out = local_ + size_;
    if (total > Local) {
        Rare& rare = RareBlock();
        if (size_ <= Local) {
            rare.slots.assign(local_, local_ + size_);
            rare.front = 0;
        }
        rare.slots.resize(rare.front + total);
        // Taken after the resize, which may move the slots; the loop below then grows only the
        // parameter store.
        out = rare.slots.data() + rare.front + size_;
    }
    for (std::size_t i = 0; i < count; ++i) {
        const Key& key = keys[i];
        out[i].value = key.value;
        out[i].time = key.time;
        out[i].spanType = key.spanType;
        out[i].id = NewId();
        out[i].params = AllZero(key.params) ? 0 : StoreParams(key.params);
    }
    size_ = static_cast<std::uint32_t>(total);
}

void KeySlots::SortByTime() {
    Reordered();
    KeySlot* slots = MutableData();
    std::stable_sort(slots, slots + size_, [](const KeySlot& a, const KeySlot& b) { return a.time < b.time; });
}

// Ids travel with their slots. Moving 1 to 3 turns A B C D into A C D B; moving 2 to 0 gives C A B
// D.
void KeySlots::Relocate(std::size_t from, std::size_t to) {
    Reordered();
    KeySlot* slots = MutableData();
    if (from < to) std::rotate(slots + from, slots + from + 1, slots + to + 1);
    else if (to < from) std::rotate(slots + to, slots + from, slots + from + 1);
}

// lastId_ is kept, so keys added later do not take the ids of those removed here.
void KeySlots::clear() {
    Reordered();
    rare_.reset();
    size_ = 0;
}

// Reached only with more than ScanUpTo keys, so the heap block exists. Though const, it writes the
// index and the hint through rare_.
std::ptrdiff_t KeySlots::LookUpId(std::uint32_t id) const {
    Rare& rare = *rare_;
    const KeySlot* slots = data();
    if (rare.byId.empty()) {
        rare.byId.reserve(size_);
        for (std::uint32_t i = 0; i < size_; ++i) rare.byId.emplace_back(slots[i].id, i);
        std::sort(rare.byId.begin(), rare.byId.end());
    }
    // Index 0 is the smallest second member, so the search lands on the pair with this id if there
    // is one.
    auto it = std::lower_bound(rare.byId.begin(), rare.byId.end(), std::pair<std::uint32_t, std::uint32_t>(id, 0));
    if (it == rare.byId.end() || it->first != id) return -1;
    rare.hint = it->second;
    return it->second;
}

}  // namespace qxhost
