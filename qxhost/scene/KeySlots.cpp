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

// The first of `count` items whose time `Before` says is not before
// `time`. Without branches on the comparisons: a search at random times
// would mispredict half of them.
template <class Item, class Before>
std::size_t FirstNotBefore(const Item* items, std::size_t count, double time, Before before) {
    const Item* base = items;
    std::size_t n = count;
    while (n > 1) {
        const std::size_t half = n / 2;
        base = before(base[half - 1], time) ? base + half : base;
        n -= half;
    }
    return static_cast<std::size_t>(base - items) + (n == 1 && before(*base, time));
}

}  // namespace

KeySlots::KeySlots(const KeySlots& other) : lastId_(other.lastId_) { CopyFrom(other); }

KeySlots::KeySlots(KeySlots&& other) noexcept : lastId_(other.lastId_) {
    TakeFrom(other);
    changed_ = other.changed_;
    other.changed_ = true;
}

KeySlots& KeySlots::operator=(const KeySlots& other) {
    if (this != &other) {
        KeySlots copy(other);
        *this = std::move(copy);
    }
    return *this;
}

KeySlots& KeySlots::operator=(KeySlots&& other) noexcept {
    if (this != &other) {
        TakeFrom(other);
        other.changed_ = true;
        ForEachSlot([this](KeySlot& slot) { slot.id = NewId(); });
    }
    Reordered();
    return *this;
}

template <class Visit>
void KeySlots::ForEachSlot(Visit visit) {
    if (Blocked()) {
        for (Run& block : rare_->blocks)
            for (std::size_t i = 0; i < block.size(); ++i) visit(block.data()[i]);
        return;
    }
    KeySlot* slots = size_ <= Local ? local_ : rare_->slots.data() + rare_->front;
    for (std::size_t i = 0; i < size_; ++i) visit(slots[i]);
}

void KeySlots::CopyFrom(const KeySlots& other) {
    size_ = other.size_;
    std::copy(other.local_, other.local_ + Local, local_);
    if (other.rare_) {
        rare_ = std::make_unique<Rare>();
        if (other.Blocked()) {
            rare_->blocks = other.rare_->blocks;
            rare_->counts = other.rare_->counts;
            rare_->lastTimes = other.rare_->lastTimes;
        } else if (size_ > Local) {
            const KeySlot* from = other.rare_->slots.data() + other.rare_->front;
            rare_->slots.assign(from, from + size_);
        }
        rare_->params = other.rare_->params;
        rare_->freeParams = other.rare_->freeParams;
    }
}

void KeySlots::TakeFrom(KeySlots& other) {
    size_ = other.size_;
    std::copy(other.local_, other.local_ + Local, local_);
    rare_ = std::move(other.rare_);
    if (rare_) rare_->byId.clear();
    other.size_ = 0;
}

Key KeySlots::KeyAt(std::size_t index) const {
    const KeySlot& slot = (*this)[index];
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

void KeySlots::Insert(std::size_t index, const Key& key) {
    Reordered();
    InsertSlot(index, SlotOf(key));
}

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
        KeySlot* first = data();
        std::move(first, first + index, first - 1);
        --front;
        slots[front + index] = slot;
    } else {
        slots.insert(slots.begin() + static_cast<std::ptrdiff_t>(front + index), slot);
    }
}

void KeySlots::InsertSlot(std::size_t index, const KeySlot& slot) {
    if (size_ < Local) {
        std::copy_backward(local_ + index, local_ + size_, local_ + size_ + 1);
        local_[index] = slot;
    } else if (Blocked()) {
        Rare& rare = *rare_;
        Place place = index == size_ ? Place{rare.blocks.size() - 1, rare.blocks.back().size()} : Locate(index);
        Run& block = rare.blocks[place.block];
        block.Insert(place.offset, slot);
        if (place.offset + 1 == block.size()) rare.lastTimes[place.block] = slot.time;
        if (block.size() > 2 * BlockKeys) {
            // Split in halves: the tree is made again, O(blocks), once in
            // BlockKeys inserts, unless the block is the last.
            Run upper;
            upper.slots.assign(block.data() + BlockKeys, block.data() + block.size());
            block.slots.resize(block.front + BlockKeys);
            const bool last = place.block + 1 == rare.blocks.size();
            rare.lastTimes[place.block] = block.back().time;
            rare.lastTimes.insert(rare.lastTimes.begin() + static_cast<std::ptrdiff_t>(place.block) + 1, upper.back().time);
            const auto moved = static_cast<int>(upper.size());
            rare.blocks.insert(rare.blocks.begin() + static_cast<std::ptrdiff_t>(place.block) + 1, std::move(upper));
            if (last) {
                CountKeys(place.block, 1 - moved);
                CountLastBlock();
            } else {
                RecountBlocks();
            }
        } else {
            CountKeys(place.block, 1);
        }
    } else {
        // Past the room in place every key goes to the heap.
        Rare& rare = RareBlock();
        if (size_ == Local) {
            rare.slots.assign(local_, local_ + Local);
            rare.front = 0;
        }
        Run run{std::move(rare.slots), rare.front};
        run.Insert(index, slot);
        rare.slots = std::move(run.slots);
        rare.front = run.front;
    }
    ++size_;
    if (size_ > BlockedAbove && !Blocked()) SplitIntoBlocks();
}

KeySlot KeySlots::RemoveSlot(std::size_t index) {
    // Only for keys in blocks, which stay in blocks (Relocate puts it back).
    Rare& rare = *rare_;
    const Place place = Locate(index);
    Run& block = rare.blocks[place.block];
    const KeySlot slot = block.data()[place.offset];
    block.slots.erase(block.slots.begin() + static_cast<std::ptrdiff_t>(block.front + place.offset));
    if (block.size() == 0) {
        rare.blocks.erase(rare.blocks.begin() + static_cast<std::ptrdiff_t>(place.block));
        rare.lastTimes.erase(rare.lastTimes.begin() + static_cast<std::ptrdiff_t>(place.block));
        RecountBlocks();
    } else {
        rare.lastTimes[place.block] = block.back().time;
        CountKeys(place.block, -1);
    }
    --size_;
    return slot;
}

KeySlots::Place KeySlots::Locate(std::size_t index) const {
    Rare& rare = *rare_;
    if (index >= rare.reachedStart && rare.reachedBlock < rare.blocks.size() &&
        index - rare.reachedStart < rare.blocks[rare.reachedBlock].size())
        return {rare.reachedBlock, index - rare.reachedStart};
    // Down the Fenwick tree: the last block whose keys before it are at
    // most `index`.
    std::size_t block = 0, before = 0;
    std::size_t step = 1;
    while (2 * step < rare.counts.size()) step *= 2;
    for (; step > 0; step /= 2)
        if (block + step < rare.counts.size() && before + rare.counts[block + step] <= index) {
            block += step;
            before += rare.counts[block];
        }
    rare.reachedBlock = static_cast<std::uint32_t>(block);
    rare.reachedStart = static_cast<std::uint32_t>(before);
    return {block, index - before};
}

std::size_t KeySlots::KeysBefore(std::size_t block) const {
    std::size_t before = 0;
    for (std::size_t i = block; i > 0; i &= i - 1) before += rare_->counts[i];
    return before;
}

void KeySlots::CountKeys(std::size_t block, int change) {
    Rare& rare = *rare_;
    for (std::size_t i = block + 1; i < rare.counts.size(); i += i & (0 - i))
        rare.counts[i] = static_cast<std::uint32_t>(static_cast<int>(rare.counts[i]) + change);
    // The blocks after it start elsewhere now.
    if (rare.reachedBlock > block) rare.reachedBlock = static_cast<std::uint32_t>(rare.blocks.size());
}

void KeySlots::CountLastBlock() {
    Rare& rare = *rare_;
    // Node i (from 1) covers blocks i - lowbit(i) to i - 1.
    const std::size_t i = rare.blocks.size();
    const std::size_t through = KeysBefore(i - 1) + rare.blocks[i - 1].size();
    rare.counts.push_back(static_cast<std::uint32_t>(through - KeysBefore(i - (i & (0 - i)))));
}

void KeySlots::TimeChanged(std::size_t index) {
    const Place place = Locate(index);
    const Run& block = rare_->blocks[place.block];
    if (place.offset + 1 == block.size()) rare_->lastTimes[place.block] = block.back().time;
}

void KeySlots::RecountBlocks() {
    Rare& rare = *rare_;
    rare.counts.assign(rare.blocks.size() + 1, 0);
    for (std::size_t j = 0; j < rare.blocks.size(); ++j) {
        const std::size_t i = j + 1;
        rare.counts[i] += static_cast<std::uint32_t>(rare.blocks[j].size());
        const std::size_t up = i + (i & (0 - i));
        if (up < rare.counts.size()) rare.counts[up] += rare.counts[i];
    }
    rare.reachedBlock = static_cast<std::uint32_t>(rare.blocks.size());
}

void KeySlots::SplitIntoBlocks() {
    Rare& rare = *rare_;
    const KeySlot* from = rare.slots.data() + rare.front;
    rare.blocks.clear();
    for (std::size_t at = 0; at < size_; at += BlockKeys) {
        const std::size_t end = std::min<std::size_t>(size_, at + BlockKeys);
        rare.blocks.push_back(Run{std::vector<KeySlot>(from + at, from + end), 0});
    }
    std::vector<KeySlot>().swap(rare.slots);
    rare.front = 0;
    rare.lastTimes.clear();
    for (const Run& block : rare.blocks) rare.lastTimes.push_back(block.back().time);
    RecountBlocks();
}

std::vector<KeySlot> KeySlots::TakeAll() {
    std::vector<KeySlot> all;
    all.reserve(size_);
    ForEachSlot([&all](KeySlot& slot) { all.push_back(slot); });
    if (rare_) {
        rare_->blocks.clear();
        rare_->counts.clear();
        rare_->lastTimes.clear();
        rare_->slots.clear();
        rare_->front = 0;
    }
    return all;
}

void KeySlots::PutAll(std::vector<KeySlot> keys) {
    size_ = static_cast<std::uint32_t>(keys.size());
    if (size_ <= Local) {
        std::copy(keys.begin(), keys.end(), local_);
        return;
    }
    Rare& rare = RareBlock();
    rare.slots = std::move(keys);
    rare.front = 0;
    if (size_ > BlockedAbove) SplitIntoBlocks();
}

void KeySlots::Append(const Key* keys, std::size_t count) {
    if (count == 0) return;
    Reordered();
    if (Blocked()) {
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
    if (size_ > BlockedAbove) SplitIntoBlocks();
}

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

void KeySlots::clear() {
    Reordered();
    rare_.reset();
    size_ = 0;
}

std::size_t KeySlots::LowerBound(double time) const {
    const auto below = [](const KeySlot& slot, double t) { return slot.time < t; };
    if (!Blocked()) {
        const KeySlot* k = size_ <= Local ? local_ : rare_->slots.data() + rare_->front;
        return static_cast<std::size_t>(std::lower_bound(k, k + size_, time, below) - k);
    }
    // The first block whose last key is not below `time`.
    const std::vector<double>& last = rare_->lastTimes;
    const std::size_t j = FirstNotBefore(last.data(), last.size(), time, [](double a, double t) { return a < t; });
    if (j == last.size()) return size_;
    const Run& block = rare_->blocks[j];
    return Reached(j) + FirstNotBefore(block.data(), block.size(), time, below);
}

std::size_t KeySlots::UpperBound(double time) const {
    const auto above = [](double t, const KeySlot& slot) { return t < slot.time; };
    if (!Blocked()) {
        const KeySlot* k = size_ <= Local ? local_ : rare_->slots.data() + rare_->front;
        return static_cast<std::size_t>(std::upper_bound(k, k + size_, time, above) - k);
    }
    // The first block whose last key is above `time`.
    const std::vector<double>& last = rare_->lastTimes;
    const std::size_t j = FirstNotBefore(last.data(), last.size(), time, [](double a, double t) { return !(t < a); });
    if (j == last.size()) return size_;
    const Run& block = rare_->blocks[j];
    return Reached(j) + FirstNotBefore(block.data(), block.size(), time, [](const KeySlot& slot, double t) {
               return !(t < slot.time);
           });
}

std::size_t KeySlots::Reached(std::size_t block) const {
    Rare& rare = *rare_;
    if (rare.reachedBlock != block) {
        rare.reachedStart = static_cast<std::uint32_t>(KeysBefore(block));
        rare.reachedBlock = static_cast<std::uint32_t>(block);
    }
    return rare.reachedStart;
}

std::ptrdiff_t KeySlots::LookUpId(std::uint32_t id) const {
    Rare& rare = *rare_;
    if (rare.byId.empty()) {
        rare.byId.reserve(size_);
        std::uint32_t index = 0;
        const_cast<KeySlots*>(this)->ForEachSlot([&](KeySlot& slot) { rare.byId.emplace_back(slot.id, index++); });
        std::sort(rare.byId.begin(), rare.byId.end());
    }
    auto it = std::lower_bound(rare.byId.begin(), rare.byId.end(), std::pair<std::uint32_t, std::uint32_t>(id, 0));
    if (it == rare.byId.end() || it->first != id) return -1;
    rare.hint = it->second;
    return it->second;
}

}  // namespace qxhost
