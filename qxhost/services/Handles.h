// The opaque handles the host hands the module for channel groups,
// channels and envelopes. A handle is no pointer: it carries the index of
// its item's record in the host's table, the channel's place in the
// item's group and the kind of handle, so that a call resolves it with an
// index and two comparisons, without hashing, and a value the host never
// gave out is refused without being followed.
//
// A record remembers its item and the scene generation at which the item
// was last known to be alive. After a deletion (a new generation) the item
// is looked up once by its identifier, which is never given out again: a
// deleted item's handles are refused from then on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "module/host/HostCommon.h"
#include "qxhost/scene/Item.h"

namespace qxhost {

class Scene;

enum class HandleKind : unsigned { Group = 1, Channel = 2, Envelope = 3 };

// What a handle names: an item and, for channels and envelopes, the
// channel's place in its group. Null item: the handle names nothing.
struct HandleTarget {
    Item* item = nullptr;
    std::size_t channel = 0;
};

class HandleTable {
public:
    // The handle of kind `kind` for `item` (alive in `scene`) and, for a
    // channel or envelope, its `channel`-th channel. The same item and
    // channel always give the same handle. Null for a channel index the
    // handle cannot carry (beyond 2^24).
    void* Make(const Scene& scene, Item& item, HandleKind kind, std::size_t channel = 0);

    // What `handle` names when it is one of this table's of kind `kind`,
    // its item alive in `scene` and the channel one of the item's; else
    // a null target.
    HandleTarget Find(const Scene& scene, const void* handle, HandleKind kind);

    // Forgets every handle (a new scene).
    void Clear() { records_.clear(); }

private:
    struct Record {
        Item* item;  // null once the item is known to be gone
        SceneItemId id;
        std::uint64_t generation;
    };
    // Index 0 is never used, so that no handle is null.
    std::vector<Record> records_;
};

}  // namespace qxhost
