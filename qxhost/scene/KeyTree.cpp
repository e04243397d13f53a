#include "qxhost/scene/KeyTree.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace qxhost {

namespace {

constexpr double Inf = std::numeric_limits<double>::infinity();

// How many of `count` sorted times are below `time` (Upper: not above).
// Without branches on the comparisons: a search at random times would
// mispredict half of them.
template <bool Upper>
std::uint32_t CountBefore(const double* times, std::uint32_t count, double time) {
    const double* base = times;
    std::uint32_t n = count;
    while (n > 1) {
        const std::uint32_t half = n / 2;
        const double t = base[half - 1];
        base = (Upper ? !(time < t) : t < time) ? base + half : base;
        n -= half;
    }
    const bool before = n == 1 && (Upper ? !(time < *base) : *base < time);
    return static_cast<std::uint32_t>(base - times) + before;
}

// Two doubles, or four counts, at a time: SSE2 on x86, plain code where
// there is nothing wider.
using Doubles = double __attribute__((vector_size(16)));
using Masks = std::int64_t __attribute__((vector_size(16)));
using Counts = std::int32_t __attribute__((vector_size(16)));

// Entries of a node are read eight at a time, up to the first eight past
// its children (which hold +inf and 0): a node's loops run as often each
// time it is met, which the branch predictor learns, and a root of a few
// children costs one round.
std::uint32_t Rounded(std::uint32_t count) { return (count + 7) & ~7u; }
static_assert(KeyTree::NodeChildren % 8 == 0);

// How many of a node's `count` children's last times are below `time`
// (Upper: not above), without a branch on the comparisons.
template <bool Upper>
std::uint32_t ChildrenBefore(const double* last, std::uint32_t count, double time) {
    const Doubles t{time, time};
    Masks sum{};
    for (std::uint32_t i = 0; i < Rounded(count); i += 2) {
        Doubles v;
        std::memcpy(&v, last + i, sizeof v);
        sum += Upper ? ~(t < v) : (v < t);  // -1 where true
    }
    return static_cast<std::uint32_t>(-(sum[0] + sum[1]));
}

// The sum of the first `before` of a node's `count` key counts.
std::uint32_t KeysBefore(const std::uint32_t* keys, std::uint32_t count, std::uint32_t before) {
    const auto n = static_cast<std::int32_t>(before);
    const Counts limit{n, n, n, n};
    Counts index{0, 1, 2, 3};
    Counts sum{};
    for (std::uint32_t i = 0; i < Rounded(count); i += 4) {
        Counts k;
        std::memcpy(&k, keys + i, sizeof k);
        sum += k & (index < limit);
        index += 4;
    }
    return static_cast<std::uint32_t>(sum[0] + sum[1] + sum[2] + sum[3]);
}

template <class T>
void Shift(T* items, std::uint32_t from, std::uint32_t to, std::uint32_t count) {
    std::memmove(items + to, items + from, count * sizeof(T));
}

}  // namespace

KeyTree::Node::Node() {
    std::fill(std::begin(last), std::end(last), Inf);
    std::fill(std::begin(keys), std::end(keys), 0u);
    std::fill(std::begin(child), std::end(child), nullptr);
}

namespace {

constexpr std::size_t HugePage = std::size_t{2} << 20;
constexpr std::size_t FirstChunkLeaves = 16;

// A chunk of 2 MiB on a huge page's bounds where huge pages may back it
// (the bytes before the bound are address space only, never touched).
std::align_val_t ChunkAlignment(std::size_t bytes) {
#ifdef __linux__
    if (bytes == HugePage) return std::align_val_t{HugePage};
#else
    (void)bytes;
#endif
    return std::align_val_t{64};
}

}  // namespace

KeyTree::Leaf* KeyTree::NewLeaf() {
    static_assert(std::is_trivially_destructible_v<Leaf>);
    if (freeLeaves_ != nullptr) {
        Leaf* leaf = freeLeaves_;
        std::memcpy(&freeLeaves_, static_cast<void*>(leaf), sizeof freeLeaves_);
        return new (leaf) Leaf;
    }
    // Each chunk as large as all before it: at most half of them unused.
    if (usedLeaves_ == chunkLeaves_) AddChunk(std::max(FirstChunkLeaves, allLeaves_));
    return new (static_cast<char*>(chunks_.back().first) + usedLeaves_++ * sizeof(Leaf)) Leaf;
}

void KeyTree::AddChunk(std::size_t leaves) {
    const std::size_t bytes = std::min(HugePage, leaves * sizeof(Leaf));
    void* chunk = ::operator new(bytes, ChunkAlignment(bytes));
#ifdef __linux__
    if (bytes == HugePage) madvise(chunk, bytes, MADV_HUGEPAGE);  // a hint: without it, plain pages
#endif
    chunks_.emplace_back(chunk, bytes);
    chunkLeaves_ = bytes / sizeof(Leaf);
    usedLeaves_ = 0;
    allLeaves_ += chunkLeaves_;
}

void KeyTree::FreeLeaf(Leaf* leaf) {
    std::memcpy(static_cast<void*>(leaf), &freeLeaves_, sizeof freeLeaves_);
    freeLeaves_ = leaf;
}

void KeyTree::Swap(KeyTree& other) noexcept {
    std::swap(chunks_, other.chunks_);
    std::swap(chunkLeaves_, other.chunkLeaves_);
    std::swap(usedLeaves_, other.usedLeaves_);
    std::swap(allLeaves_, other.allLeaves_);
    std::swap(freeLeaves_, other.freeLeaves_);
    std::swap(root_, other.root_);
    std::swap(height_, other.height_);
    std::swap(size_, other.size_);
    std::swap(fingers_, other.fingers_);
    std::swap(recent_, other.recent_);
}

void KeyTree::Clear() {
    if (root_ != nullptr) Free(root_, height_);
    for (const auto& [chunk, bytes] : chunks_) ::operator delete(chunk, ChunkAlignment(bytes));
    chunks_.clear();
    chunkLeaves_ = usedLeaves_ = allLeaves_ = 0;
    freeLeaves_ = nullptr;
    root_ = nullptr;
    height_ = 0;
    size_ = 0;
    Forget();
}

void KeyTree::Free(void* p, int height) {
    if (height == 0) return;  // leaves go with their chunks
    Node* n = static_cast<Node*>(p);
    for (std::uint32_t i = 0; i < n->count; ++i) Free(n->child[i], height - 1);
    delete n;
}

void KeyTree::Refresh(Node& n, std::uint32_t i, bool leaves) const {
    if (leaves) {
        const Leaf& leaf = *static_cast<const Leaf*>(n.child[i]);
        n.keys[i] = leaf.count;
        n.last[i] = leaf.times[leaf.begin + leaf.count - 1];
        return;
    }
    const Node& c = *static_cast<const Node*>(n.child[i]);
    std::uint32_t keys = 0;
    for (std::uint32_t j = 0; j < c.count; ++j) keys += c.keys[j];
    n.keys[i] = keys;
    n.last[i] = c.last[c.count - 1];
}

void KeyTree::Build(const KeySlot* slots, std::size_t count) {
    Clear();
    // Full leaves, as few as the keys take (the first insert into one
    // splits it).
    AddChunk((count + LeafKeys - 1) / LeafKeys);
    std::vector<void*> level;
    for (std::size_t at = 0; at < count; at += LeafKeys) {
        const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(LeafKeys, count - at));
        Leaf* leaf = NewLeaf();
        leaf->begin = (LeafKeys - n) / 2;
        leaf->count = n;
        for (std::uint32_t i = 0; i < n; ++i) {
            const KeySlot& s = slots[at + i];
            leaf->times[leaf->begin + i] = s.time;
            leaf->values[leaf->begin + i] = s.value;
            leaf->meta[leaf->begin + i] = Meta{s.spanType, s.id, s.params};
        }
        level.push_back(leaf);
    }
    constexpr std::uint32_t children = NodeChildren * 3 / 4;
    do {
        std::vector<void*> up;
        for (std::size_t at = 0; at < level.size(); at += children) {
            Node* n = new Node;
            n->count = static_cast<std::uint32_t>(std::min<std::size_t>(children, level.size() - at));
            for (std::uint32_t i = 0; i < n->count; ++i) {
                n->child[i] = level[at + i];
                Refresh(*n, i, height_ == 0);
            }
            up.push_back(n);
        }
        level.swap(up);
        ++height_;
    } while (level.size() > 1);
    root_ = static_cast<Node*>(level[0]);
    size_ = count;
}

void KeyTree::Collect(const void* p, int height, std::vector<KeySlot>& out) const {
    if (height == 0) {
        const Leaf& leaf = *static_cast<const Leaf*>(p);
        for (std::uint32_t i = leaf.begin; i < leaf.begin + leaf.count; ++i)
            out.push_back(KeySlot{leaf.values[i], leaf.times[i], leaf.meta[i].spanType, leaf.meta[i].id,
                                  leaf.meta[i].params});
        return;
    }
    const Node& n = *static_cast<const Node*>(p);
    for (std::uint32_t i = 0; i < n.count; ++i) Collect(n.child[i], height - 1, out);
}

std::vector<KeySlot> KeyTree::Flatten() const {
    std::vector<KeySlot> out;
    out.reserve(size_);
    if (root_ != nullptr) Collect(root_, height_, out);
    return out;
}

void KeyTree::Keep(Leaf* leaf, std::size_t start, double low, bool first, bool last) const {
    Finger& f = Current();
    f.leaf = leaf;
    f.start = start;
    f.low = low;
    f.first = first;
    f.last = last;
    const Node& bottom = *f.node[height_ - 1];
    f.high = last ? Inf : bottom.last[f.pos[height_ - 1]];
}

template <bool Upper>
std::size_t KeyTree::Bound(double time) const {
    for (std::uint32_t k = 0; k < 2; ++k) {
        const Finger& f = fingers_[recent_ ^ k];
        if (f.leaf != nullptr && (Upper ? !(time < f.low) : f.low < time) &&
            (Upper ? time < f.high : !(f.high < time))) {
            recent_ ^= k;
            return f.start + CountBefore<Upper>(f.leaf->times + f.leaf->begin, f.leaf->count, time);
        }
    }
    const double end = root_->last[root_->count - 1];
    if (Upper ? !(time < end) : end < time) return size_;  // past every key
    std::size_t start = 0;
    const Leaf* leaf = Descend([time](const Node& n, std::size_t& before) {
        // The first child whose last time is not below (is above) `time`.
        const std::uint32_t pos = ChildrenBefore<Upper>(n.last, n.count, time);
        before += KeysBefore(n.keys, n.count, pos);
        return pos;
    }, &start);
    // A leaf met at random is far from the cache: all its times at once.
    for (std::size_t at = 0; at < offsetof(Leaf, values); at += 64)
        __builtin_prefetch(reinterpret_cast<const char*>(leaf) + at);
    return start + CountBefore<Upper>(leaf->times + leaf->begin, leaf->count, time);
}

template <class Choose>
KeyTree::Leaf* KeyTree::Descend(Choose choose, std::size_t* start) const {
    recent_ ^= 1;  // the older finger
    Finger& f = Current();
    const Node* n = root_;
    double low = -Inf;
    bool first = true, last = true;
    for (int level = 0;; ++level) {
        const std::uint32_t pos = choose(*n, *start);
        if (pos > 0) low = n->last[pos - 1];
        first = first && pos == 0;
        last = last && pos + 1 == n->count;
        f.node[level] = const_cast<Node*>(n);
        f.pos[level] = pos;
        if (level + 1 == height_) break;
        n = static_cast<const Node*>(n->child[pos]);
    }
    Leaf* leaf = static_cast<Leaf*>(n->child[f.pos[height_ - 1]]);
    Keep(leaf, *start, low, first, last);
    return leaf;
}

template std::size_t KeyTree::Bound<false>(double) const;
template std::size_t KeyTree::Bound<true>(double) const;

KeyTree::Leaf* KeyTree::Reach(std::size_t index, bool end) const {
    for (std::uint32_t k = 0; k < 2; ++k) {
        const Finger& f = fingers_[recent_ ^ k];
        if (f.leaf != nullptr && index >= f.start && index - f.start < f.leaf->count + (end ? 1u : 0u)) {
            recent_ ^= k;
            offset_ = static_cast<std::uint32_t>(index - f.start);
            return f.leaf;
        }
    }
    std::size_t start = 0;
    Leaf* leaf = Descend([index](const Node& n, std::size_t& before) {
        // The child holding the key (the last child takes one past the end).
        std::uint32_t pos = 0;
        while (pos + 1 < n.count && index - before >= n.keys[pos]) before += n.keys[pos++];
        return pos;
    }, &start);
    offset_ = static_cast<std::uint32_t>(index - start);
    return leaf;
}

KeySlot KeyTree::Get(std::size_t index) const {
    const Leaf& leaf = *Reach(index);
    const std::uint32_t i = leaf.begin + offset_;
    return KeySlot{leaf.values[i], leaf.times[i], leaf.meta[i].spanType, leaf.meta[i].id, leaf.meta[i].params};
}

void KeyTree::SetLast(double time) {
    Finger& f = Current();
    for (int level = height_ - 1; level >= 0; --level) {
        Node& n = *f.node[level];
        n.last[f.pos[level]] = time;
        if (f.pos[level] + 1 != n.count) break;
    }
    if (!f.last) f.high = time;
}

void KeyTree::SetTime(std::size_t index, double time) {
    Leaf& leaf = *Reach(index);
    leaf.times[leaf.begin + offset_] = time;
    if (offset_ + 1 == leaf.count) {
        SetLast(time);
        Other().leaf = nullptr;  // its time before may have been this one
    }
}

namespace {

// Opens a place at `offset` among the leaf-like arrays' `count` items from
// `begin`, moving the shorter side if it has room: the new item's index.
template <class Leaf>
std::uint32_t Open(Leaf& leaf, std::uint32_t offset, std::uint32_t capacity) {
    const bool roomBefore = leaf.begin > 0;
    const bool roomAfter = leaf.begin + leaf.count < capacity;
    const bool down = roomBefore && (!roomAfter || 2 * offset < leaf.count);
    if (down) {
        Shift(leaf.times, leaf.begin, leaf.begin - 1, offset);
        Shift(leaf.values, leaf.begin, leaf.begin - 1, offset);
        Shift(leaf.meta, leaf.begin, leaf.begin - 1, offset);
        --leaf.begin;
    } else {
        const std::uint32_t at = leaf.begin + offset;
        Shift(leaf.times, at, at + 1, leaf.count - offset);
        Shift(leaf.values, at, at + 1, leaf.count - offset);
        Shift(leaf.meta, at, at + 1, leaf.count - offset);
    }
    ++leaf.count;
    return leaf.begin + offset;
}

}  // namespace

void KeyTree::Insert(std::size_t index, const KeySlot& slot) {
    Leaf& leaf = *Reach(index, true);
    const std::uint32_t offset = offset_;
    const Finger& f = Current();
    ++size_;
    if (leaf.count == LeafKeys) {
        Split(leaf, offset, slot);
        Forget();
        return;
    }
    for (int level = 0; level < height_; ++level) ++f.node[level]->keys[f.pos[level]];
    const std::uint32_t i = Open(leaf, offset, LeafKeys);
    leaf.times[i] = slot.time;
    leaf.values[i] = slot.value;
    leaf.meta[i] = Meta{slot.spanType, slot.id, slot.params};
    if (offset + 1 == leaf.count) SetLast(slot.time);
    // The other leaf reached moves on by one when it is after this one.
    Finger& other = Other();
    if (other.leaf == &leaf) {
        other.leaf = nullptr;
    } else if (other.leaf != nullptr && other.start >= index) {
        if (++other.start == index + 1) other.low = slot.time;
    }
}

void KeyTree::Split(Leaf& leaf, std::uint32_t offset, const KeySlot& slot) {
    const Finger& f = Current();
    Leaf* fresh = NewLeaf();
    Leaf* into = &leaf;
    std::uint32_t at = offset;
    bool before = false;
    if (offset == LeafKeys && f.last) {
        // Past the last key: a new last leaf, so that keys in rising order
        // leave full leaves behind.
        into = fresh;
        at = 0;
    } else if (offset == 0 && f.first) {
        // Before the first key (falling order): a new first leaf, filled
        // from its end.
        fresh->begin = LeafKeys;
        into = fresh;
        before = true;
    } else {
        constexpr std::uint32_t half = LeafKeys / 2, begin = LeafKeys / 4;
        std::memcpy(fresh->times + begin, leaf.times + leaf.begin + half, half * sizeof(double));
        std::memcpy(fresh->values + begin, leaf.values + leaf.begin + half, half * sizeof(double));
        std::memcpy(fresh->meta + begin, leaf.meta + leaf.begin + half, half * sizeof(Meta));
        fresh->begin = begin;
        fresh->count = half;
        Shift(leaf.times, leaf.begin, begin, half);
        Shift(leaf.values, leaf.begin, begin, half);
        Shift(leaf.meta, leaf.begin, begin, half);
        leaf.begin = begin;
        leaf.count = half;
        if (offset > half) {
            into = fresh;
            at = offset - half;
        }
    }
    const std::uint32_t i = Open(*into, at, LeafKeys);
    into->times[i] = slot.time;
    into->values[i] = slot.value;
    into->meta[i] = Meta{slot.spanType, slot.id, slot.params};
    const int bottom = height_ - 1;
    AddChild(bottom, before ? f.pos[bottom] : f.pos[bottom] + 1, fresh);
}

void KeyTree::AddChild(int level, std::uint32_t at, void* fresh) {
    const Finger& f = Current();
    for (; level >= 0; --level) {
        Node& n = *f.node[level];
        const bool leaves = level + 1 == height_;
        Refresh(n, f.pos[level], leaves);
        if (fresh == nullptr) continue;
        Node* into = &n;
        Node* sibling = nullptr;
        if (n.count == NodeChildren) {
            // Halves, the upper half into a new node after this one.
            constexpr std::uint32_t half = NodeChildren / 2;
            sibling = new Node;
            std::copy(n.last + half, n.last + NodeChildren, sibling->last);
            std::copy(n.keys + half, n.keys + NodeChildren, sibling->keys);
            std::copy(n.child + half, n.child + NodeChildren, sibling->child);
            sibling->count = half;
            std::fill(n.last + half, n.last + NodeChildren, Inf);
            std::fill(n.keys + half, n.keys + NodeChildren, 0u);
            n.count = half;
            if (at > half) {
                into = sibling;
                at -= half;
            }
        }
        Node& m = *into;
        std::copy_backward(m.last + at, m.last + m.count, m.last + m.count + 1);
        std::copy_backward(m.keys + at, m.keys + m.count, m.keys + m.count + 1);
        std::copy_backward(m.child + at, m.child + m.count, m.child + m.count + 1);
        m.child[at] = fresh;
        ++m.count;
        Refresh(m, at, leaves);
        fresh = sibling;
        if (level > 0) at = f.pos[level - 1] + 1;
    }
    if (fresh == nullptr) return;
    // The root split: a new root above the two halves.
    Node* root = new Node;
    root->child[0] = root_;
    root->child[1] = fresh;
    root->count = 2;
    Refresh(*root, 0, false);
    Refresh(*root, 1, false);
    root_ = root;
    ++height_;
    if (height_ == MaxHeight) {
        // Only a long run of takes and puts that leaves nodes nearly empty
        // gets here: packed again, the tree is a few levels deep.
        const std::vector<KeySlot> all = Flatten();
        Build(all.data(), all.size());
    }
}

KeySlot KeyTree::Remove(std::size_t index) {
    Leaf& leaf = *Reach(index);
    const std::uint32_t offset = offset_;
    const std::uint32_t i = leaf.begin + offset;
    const KeySlot slot{leaf.values[i], leaf.times[i], leaf.meta[i].spanType, leaf.meta[i].id, leaf.meta[i].params};
    const Finger& f = Current();
    --size_;
    for (int level = 0; level < height_; ++level) --f.node[level]->keys[f.pos[level]];
    Forget();
    if (leaf.count > 1) {
        // The shorter side closes the gap.
        if (2 * offset < leaf.count) {
            Shift(leaf.times, leaf.begin, leaf.begin + 1, offset);
            Shift(leaf.values, leaf.begin, leaf.begin + 1, offset);
            Shift(leaf.meta, leaf.begin, leaf.begin + 1, offset);
            ++leaf.begin;
        } else {
            Shift(leaf.times, i + 1, i, leaf.count - offset - 1);
            Shift(leaf.values, i + 1, i, leaf.count - offset - 1);
            Shift(leaf.meta, i + 1, i, leaf.count - offset - 1);
        }
        --leaf.count;
        if (offset == leaf.count) SetLast(leaf.times[leaf.begin + leaf.count - 1]);
        return slot;
    }
    // The leaf empties: it leaves its node, and a node left empty its
    // parent, up to the root, which keeps the other keys.
    void* gone = &leaf;
    int level = height_ - 1;
    for (;; --level) {
        Node& n = *f.node[level];
        const std::uint32_t pos = f.pos[level];
        if (level + 1 == height_) FreeLeaf(static_cast<Leaf*>(gone));
        else delete static_cast<Node*>(gone);
        std::copy(n.last + pos + 1, n.last + n.count, n.last + pos);
        std::copy(n.keys + pos + 1, n.keys + n.count, n.keys + pos);
        std::copy(n.child + pos + 1, n.child + n.count, n.child + pos);
        --n.count;
        n.last[n.count] = Inf;
        n.keys[n.count] = 0;
        n.child[n.count] = nullptr;
        if (n.count > 0 || level == 0) break;
        gone = &n;
    }
    for (--level; level >= 0; --level) Refresh(*f.node[level], f.pos[level], level + 1 == height_);
    return slot;
}

}  // namespace qxhost
