/*
 * Stores keys in one of three forms by count: inside the object up to Local, then in a heap run
 * that may have spare room at its front, and in a tree above BlockedAbove. Parameters live apart
 * in a pool, and a slot holds their place plus one, or 0 when all are zero, so slots can move
 * freely without touching the pool. Methods that add, move or clear keys call Reordered, because
 * LookUpId caches each id's index. Inserting does not check time order; callers pass the right
 * index or sort afterwards.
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
    std::memcpy(bits, params.data(), sizeof bits);
    return (bits[0] | bits[1] | bits[2] | bits[3] | bits[4] | bits[5]) == 0;
}

}  // namespace

// Taking over lastId_ along with the ids lets the copy number new keys without repeating one it
// already holds.
KeySlots::KeySlots(const KeySlots& other) : lastId_(other.lastId_) { CopyFrom(other); }

KeySlots::KeySlots(KeySlots&& other) noexcept : lastId_(other.lastId_) {
    TakeFrom(other);
    // Read before the source is marked: the new object inherits the old state, while the emptied
    // source counts as changed.
    changed_ = other.changed_;
    other.changed_ = true;
}

KeySlots& KeySlots::operator=(const KeySlots& other) {
    if (this != &other) {
        // The copy is complete before anything here is touched, so a failed allocation leaves the
        // old keys in place. The move then gives the keys new ids.
        KeySlots copy(other);
        *this = std::move(copy);
    }
    return *this;
}

// Keeps its own lastId_ and renumbers what it takes, so an id handed out for one of the replaced
// keys cannot match a new one.
KeySlots& KeySlots::operator=(KeySlots&& other) noexcept {
    if (this != &other) {
        TakeFrom(other);
        other.changed_ = true;
        if (Blocked()) {
            std::vector<KeySlot> all = TakeAll();
            for (KeySlot& slot : all) slot.id = NewId();
            PutAll(std::move(all));
        } else {
            KeySlot* slots = Flat(0);
            for (std::size_t i = 0; i < size_; ++i) slots[i].id = NewId();
        }
    }
    Reordered();
    return *this;
}

void KeySlots::CopyFrom(const KeySlots& other) {
    size_ = other.size_;
    std::copy(other.local_, other.local_ + Local, local_);
    if (other.rare_) {
        rare_ = std::make_unique<Rare>();
        if (other.Blocked()) {
            const std::vector<KeySlot> all = other.rare_->tree.Flatten();
            rare_->tree.Build(all.data(), all.size());
        } else if (size_ > Local) {
            // Copies the keys without the spare room at the front of the other's run.
            const KeySlot* from = other.rare_->slots.data() + other.rare_->front;
            rare_->slots.assign(from, from + size_);
        }
        // The pool and its free list are copied whole and together, so the places held in the
        // copied slots stay valid.
        rare_->params = other.rare_->params;
        rare_->freeParams = other.rare_->freeParams;
    }
}

void KeySlots::TakeFrom(KeySlots& other) {
    size_ = other.size_;
    std::copy(other.local_, other.local_ + Local, local_);
    rare_ = std::move(other.rare_);
    // The cached index goes because move assignment is about to change the ids; the next look-up
    // builds it again.
    if (rare_) rare_->byId.clear();
    other.size_ = 0;
}

Key KeySlots::KeyAt(std::size_t index) const {
    const KeySlot slot = (*this)[index];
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

// Returns the place plus one, so the first set stored gives 1 and 0 stays free to mean all zero.
// Released places are used again before the pool grows.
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

// Zeroes the caller's place so that it cannot be released twice, which would let two keys share
// one entry. A place other than 0 came from StoreParams, so rare_ exists.
void KeySlots::ReleaseParams(std::uint32_t& params) {
    if (params == 0) return;
    rare_->freeParams.push_back(params - 1);
    params = 0;
}

void KeySlots::SetParams(std::size_t index, const KeyParams& params) {
    std::uint32_t& place = ParamsRef(index);
    if (AllZero(params)) {
        ReleaseParams(place);
    } else if (place != 0) {
        rare_->params[place - 1] = params;
    } else {
        // Storing may reallocate the pool but not the slots, so the reference `place` stays valid.
        place = StoreParams(params);
    }
}

void KeySlots::Insert(std::size_t index, const Key& key) {
    Reordered();
    InsertSlot(index, SlotOf(key));
}

// Shifts whichever side is shorter: index 1 of 10 moves one slot down, index 8 of 10 moves two up.
void KeySlots::Run::Insert(std::size_t index, const KeySlot& slot) {
    const std::size_t count = size();
    if (2 * index < count) {
        // Nearer the front: the keys before it move down into the room,
        // made as large as the keys when used up (so amortized O(1)).
        if (front == 0) {
            const std::size_t room = std::max<std::size_t>(count, 4);
            std::vector<KeySlot> grown(room + count);
            std::copy(slots.begin(), slots.end(), grown.begin() + static_cast<std::ptrdiff_t>(room));
            slots.swap(grown);
            front = static_cast<std::uint32_t>(room);
        }
        // Taken after the possible growth, which replaces the buffer.
        KeySlot* first = data();
        std::move(first, first + index, first - 1);
        --front;
        // `front` has already dropped by one, so this index is the gap left by the move.
        slots[front + index] = slot;
    } else {
        slots.insert(slots.begin() + static_cast<std::ptrdiff_t>(front + index), slot);
    }
}

void KeySlots::InsertSlot(std::size_t index, const KeySlot& slot) {
    if (size_ < Local) {
        // Copies from the end because the ranges overlap; going forward would overwrite slots not
        // yet moved.
        std::copy_backward(local_ + index, local_ + size_, local_ + size_ + 1);
        local_[index] = slot;
    } else if (Blocked()) {
        rare_->tree.Insert(index, slot);
    } else {
        // Past the room in place every key goes to the heap.
        Rare& rare = RareBlock();
        if (size_ == Local) {
            rare.slots.assign(local_, local_ + Local);
            rare.front = 0;
        }
        // The slots are moved into the Run and back, not copied, so both the vector and `front`
        // must be returned afterwards.
        Run run{std::move(rare.slots), rare.front};
        run.Insert(index, slot);
        rare.slots = std::move(run.slots);
        rare.front = run.front;
    }
    ++size_;
    if (size_ > BlockedAbove && !Blocked()) MakeTree();
}

KeySlot KeySlots::RemoveSlot(std::size_t index) {
    // Only for keys in the tree, which stay there (Relocate puts it back).
    --size_;
    return rare_->tree.Remove(index);
}

void KeySlots::MakeTree() {
    Rare& rare = *rare_;
    rare.tree.Build(rare.slots.data() + rare.front, size_);
    // Swapping with an empty vector frees the memory, which clear() would keep.
    std::vector<KeySlot>().swap(rare.slots);
    rare.front = 0;
}

// Leaves size_ as it was and the parameter pool in place; PutAll must follow to store the slots
// again and set the size.
std::vector<KeySlot> KeySlots::TakeAll() {
    std::vector<KeySlot> all = AllSlots();
    if (rare_) {
        rare_->tree.Clear();
        rare_->slots.clear();
        rare_->front = 0;
    }
    return all;
}

std::vector<KeySlot> KeySlots::AllSlots() const {
    if (Blocked()) return rare_->tree.Flatten();
    const KeySlot* slots = Flat(0);
    return std::vector<KeySlot>(slots, slots + size_);
}

// Picks the form from the count and keeps the order given.
void KeySlots::PutAll(std::vector<KeySlot> keys) {
    size_ = static_cast<std::uint32_t>(keys.size());
    if (size_ <= Local) {
        std::copy(keys.begin(), keys.end(), local_);
        return;
    }
    Rare& rare = RareBlock();
    rare.slots = std::move(keys);
    rare.front = 0;
    if (size_ > BlockedAbove) MakeTree();
}

void KeySlots::Append(const Key* keys, std::size_t count) {
    if (count == 0) return;
    Reordered();
    if (Blocked()) {
        // Flattens and rebuilds the tree once for the whole batch instead of inserting key by key.
        std::vector<KeySlot> all = TakeAll();
        for (std::size_t i = 0; i < count; ++i) all.push_back(SlotOf(keys[i]));
        PutAll(std::move(all));
        return;
    }
    const std::size_t total = size_ + count;
    KeySlot* out = local_ + size_;
    if (total > Local) {
        Rare& rare = RareBlock();
        if (size_ <= Local) {
            rare.slots.assign(local_, local_ + size_);
            rare.front = 0;
        }
        // Resizing may move the buffer, so `out` is set afterwards. The room at the front is kept.
        rare.slots.resize(rare.front + total);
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
    if (size_ > BlockedAbove) MakeTree();
}

// Needs times that are not NaN, as the comparison would give no consistent order; InsertKeys
// leaves those out. Ids and parameter places travel with their slots.
void KeySlots::SortByTime() {
    Reordered();
    const auto byTime = [](const KeySlot& a, const KeySlot& b) { return a.time < b.time; };
    if (Blocked()) {
        std::vector<KeySlot> all = TakeAll();
        std::stable_sort(all.begin(), all.end(), byTime);
        PutAll(std::move(all));
        return;
    }
    KeySlot* slots = size_ <= Local ? local_ : rare_->slots.data() + rare_->front;
    std::stable_sort(slots, slots + size_, byTime);
}

// `to` is the index the key ends up with: moving 0 to 2 in A B C D gives B C A D. In the tree,
// removing first gives `to` the same meaning.
void KeySlots::Relocate(std::size_t from, std::size_t to) {
    Reordered();
    if (Blocked()) {
        if (from != to) InsertSlot(to, RemoveSlot(from));
        return;
    }
    KeySlot* slots = size_ <= Local ? local_ : rare_->slots.data() + rare_->front;
    if (from < to) std::rotate(slots + from, slots + from + 1, slots + to + 1);
    else if (to < from) std::rotate(slots + to, slots + from, slots + from + 1);
}

// Dropping the block frees heap slots, tree, parameters and id index together. lastId_ stays, so
// later keys do not repeat old ids.
void KeySlots::clear() {
    Reordered();
    rare_.reset();
    size_ = 0;
}

// With times 1, 2, 2, 3 and a search for 2, this gives 1, the first of the equal keys, and
// UpperBound gives 3, just past them.
std::size_t KeySlots::LowerBound(double time) const {
    if (Blocked()) return rare_->tree.LowerBound(time);
    const KeySlot* k = Flat(0);
    return static_cast<std::size_t>(
        std::lower_bound(k, k + size_, time, [](const KeySlot& slot, double t) { return slot.time < t; }) - k);
}

std::size_t KeySlots::UpperBound(double time) const {
    if (Blocked()) return rare_->tree.UpperBound(time);
    const KeySlot* k = Flat(0);
    return static_cast<std::size_t>(
        std::upper_bound(k, k + size_, time, [](double t, const KeySlot& slot) { return t < slot.time; }) - k);
}

// Though const, this fills the index and sets the hint through rare_, which must not be null here.
// The index is sorted by id and built on the first look-up after it was emptied.
std::ptrdiff_t KeySlots::LookUpId(std::uint32_t id) const {
    Rare& rare = *rare_;
    if (rare.byId.empty()) {
        rare.byId.reserve(size_);
        std::uint32_t index = 0;
        if (Blocked()) {
            for (const KeySlot& slot : rare.tree.Flatten()) rare.byId.emplace_back(slot.id, index++);
        } else {
            for (const KeySlot* slot = Flat(0); index < size_; ++slot) rare.byId.emplace_back(slot->id, index++);
        }
        std::sort(rare.byId.begin(), rare.byId.end());
    }
    // Paired with 0, the smallest index, the search cannot land past the entry for `id`.
    auto it = std::lower_bound(rare.byId.begin(), rare.byId.end(), std::pair<std::uint32_t, std::uint32_t>(id, 0));
    if (it == rare.byId.end() || it->first != id) return -1;
    rare.hint = it->second;
    return it->second;
}

}  // namespace qxhost
