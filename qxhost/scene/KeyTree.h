// The keys of a long envelope in a B+ tree: leaves of up to 64 keys, the
// times of a leaf apart from its other fields so that a search in it reads
// a few cache lines, and nodes of up to 32 children holding each child's
// key count and last time. A key goes in or out at any index in O(log n),
// moving at most half a leaf. The two leaves reached last are kept with
// their paths, first indexes and the times about them, so that keys added
// in rising or falling order (or at both ends in turn) and reads beside a
// search skip the descent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace qxhost {

// A key as held: its fields but the parameters, which `params` names.
struct KeySlot {
    double value;
    double time;
    std::int32_t spanType;
    std::uint32_t id;      // never 0
    std::uint32_t params;  // 0: all six are +0; else 1 + their place in the store
};

class KeyTree {
public:
    static constexpr std::uint32_t LeafKeys = 64;
    static constexpr std::uint32_t NodeChildren = 32;

    KeyTree() = default;
    KeyTree(const KeyTree&) = delete;
    KeyTree& operator=(const KeyTree&) = delete;
    KeyTree(KeyTree&& other) noexcept { Swap(other); }
    KeyTree& operator=(KeyTree&& other) noexcept {
        Swap(other);
        other.Clear();
        return *this;
    }
    ~KeyTree() { Clear(); }

    // False until Build.
    bool Active() const { return root_ != nullptr; }
    std::size_t size() const { return size_; }
    // Holds `count` keys (at least one) as given, in full leaves; Clear
    // drops them all.
    void Build(const KeySlot* slots, std::size_t count);
    void Clear();
    std::vector<KeySlot> Flatten() const;

    KeySlot Get(std::size_t index) const;
    double TimeAt(std::size_t index) const {
        const Leaf& leaf = *Reach(index);
        return leaf.times[leaf.begin + offset_];
    }
    // The first index whose key's time is not below / is above `time`.
    std::size_t LowerBound(double time) const { return Bound<false>(time); }
    std::size_t UpperBound(double time) const { return Bound<true>(time); }

    // index <= size().
    void Insert(std::size_t index, const KeySlot& slot);
    // Takes the index-th key out; the tree keeps at least one key.
    KeySlot Remove(std::size_t index);

    // The fields of the index-th key; a time set does not reorder.
    double& ValueAt(std::size_t index) {
        Leaf& leaf = *Reach(index);
        return leaf.values[leaf.begin + offset_];
    }
    std::int32_t& SpanTypeAt(std::size_t index) {
        Leaf& leaf = *Reach(index);
        return leaf.meta[leaf.begin + offset_].spanType;
    }
    std::uint32_t& ParamsAt(std::size_t index) {
        Leaf& leaf = *Reach(index);
        return leaf.meta[leaf.begin + offset_].params;
    }
    void SetTime(std::size_t index, double time);

private:
    static constexpr int MaxHeight = 16;

    struct Meta {
        std::int32_t spanType;
        std::uint32_t id;
        std::uint32_t params;
    };
    // Keys from [begin] on: room on both sides, so that either end takes
    // a key without moving the others.
    struct alignas(64) Leaf {
        std::uint32_t begin = 0;
        std::uint32_t count = 0;
        double times[LeafKeys];
        double values[LeafKeys];
        Meta meta[LeafKeys];
    };
    // Entries past `count` hold +inf and 0, so that a search may run over
    // all of them.
    struct Node {
        Node();
        double last[NodeChildren];  // the last time under each child
        std::uint32_t keys[NodeChildren];
        void* child[NodeChildren];
        std::uint32_t count = 0;
    };
    // A leaf reached: the path to it, the index of its first key, the last
    // time before it (-inf for the first leaf) and its own last (+inf for
    // the last leaf).
    struct Finger {
        Leaf* leaf = nullptr;  // none
        std::size_t start = 0;
        double low = 0;
        double high = 0;
        bool first = false;
        bool last = false;
        Node* node[MaxHeight];
        std::uint32_t pos[MaxHeight];
    };

    void Swap(KeyTree& other) noexcept;
    template <bool Upper>
    std::size_t Bound(double time) const;
    // The leaf holding the index-th key, its place in it in offset_ (with
    // `end`, index may be one past the leaf's keys, for an insert).
    Leaf* Reach(std::size_t index, bool end = false) const;
    // The finger used last, and the other one.
    Finger& Current() const { return fingers_[recent_]; }
    Finger& Other() const { return fingers_[recent_ ^ 1]; }
    // Down from the root into the older finger, `choose` giving the child
    // at each node and adding the keys before it to *start: the leaf.
    template <class Choose>
    Leaf* Descend(Choose choose, std::size_t* start) const;
    // Keeps the path just taken in the current finger.
    void Keep(Leaf* leaf, std::size_t start, double low, bool first, bool last) const;
    // The current finger's leaf's last time became `time`.
    void SetLast(double time);
    void Forget() const { fingers_[0].leaf = fingers_[1].leaf = nullptr; }
    void Split(Leaf& leaf, std::uint32_t offset, const KeySlot& slot);
    // Puts `fresh` at `at` among the children of the current finger's node at
    // `level`, splitting nodes upwards as they fill.
    void AddChild(int level, std::uint32_t at, void* fresh);
    // The entry of node n's i-th child from the child itself.
    void Refresh(Node& n, std::uint32_t i, bool leaves) const;
    // Leaves come from chunks of the tree's own, growing to 2 MiB (huge
    // pages where the system has them, so that leaves met at random cost
    // few page walks), and go back to a list of free ones.
    Leaf* NewLeaf();
    void AddChunk(std::size_t leaves);
    void FreeLeaf(Leaf* leaf);
    // The nodes from p down.
    void Free(void* p, int height);
    void Collect(const void* p, int height, std::vector<KeySlot>& out) const;

    Node* root_ = nullptr;
    int height_ = 0;  // levels of nodes
    std::size_t size_ = 0;
    std::vector<std::pair<void*, std::size_t>> chunks_;  // and their bytes
    std::size_t chunkLeaves_ = 0;  // in the last chunk
    std::size_t usedLeaves_ = 0;   // of those
    std::size_t allLeaves_ = 0;    // in all chunks
    Leaf* freeLeaves_ = nullptr;   // linked through their first bytes
    mutable Finger fingers_[2];
    mutable std::uint32_t recent_ = 0;
    mutable std::uint32_t offset_ = 0;
};

}  // namespace qxhost
