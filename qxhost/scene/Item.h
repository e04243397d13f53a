// A scene item: object (nulls included), light, camera or bone.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "qxhost/scene/Channel.h"
#include "qxhost/scene/ItemIdentifier.h"
#include "qxhost/scene/MotionHandler.h"
#include "qxhost/scene/MotionOverride.h"
#include "qxhost/scene/MotionVector.h"
#include "qxhost/scene/Triple.h"

namespace qxhost {

// Item flags bit 0: active.
inline constexpr unsigned ItemActiveFlag = 1;

// Plain data owned by its Scene at a fixed address from its creation to its
// deletion: an `Item*` is a stable handle. Identity, hierarchy and channel
// group membership are changed through Scene, which keeps them consistent;
// the rest may be set directly (the rarely set parts through their Set and
// Edit members).
class Item {
public:
    Item(SceneItemId id, std::string name, SceneItemId owner);
    Item(const Item&) = delete;
    Item& operator=(const Item&) = delete;

    SceneItemId Id() const { return id_; }
    ItemKind Kind() const { return KindOf(id_); }
    // For a bone, its object; 0 otherwise.
    SceneItemId Owner() const { return owner_; }
    // 0 when none.
    SceneItemId Parent() const { return parent_; }
    SceneItemId Target() const { return target_; }

    std::string name;

    // A mesh object's object file and layer (`LoadObjectLayer LAYER PATH`);
    // an empty path marks a null object (and every item of another kind).
    const std::string& ObjectPath() const { return Rarely().objectPath; }
    int ObjectLayer() const { return Rarely().objectLayer; }
    void SetObjectPath(std::string path);
    void SetObjectLayer(int layer);

    // Pivot position in the item's own coordinates (metres) and pivot
    // rotation (heading, pitch, bank in degrees, as the files and the
    // pivot commands give it).
    Triple pivotPosition{};
    Triple pivotRotationDegrees{};

    unsigned flags = ItemActiveFlag;

    // The locked-channel mask as the files hold it: bit n locks channel n
    // (0-8); higher bits are kept as read.
    std::uint32_t lockedChannels = 0;
    // Axis locks of a vector: bit 0 X (heading), 1 Y (pitch), 2 Z (bank).
    unsigned AxisLocks(MotionVector vector) const;
    void SetAxisLocks(MotionVector vector, unsigned mask);  // mask & 7

    // Controller kind per component (0 keyframes, 1 targeting, ...):
    // controllers[IndexOf(vector)][component].
    std::array<std::array<int, 3>, MotionVectorCount> controllers{};

    // Item motion handlers in the item's order (index 0 is the host's 1).
    const std::vector<MotionHandler>& MotionHandlers() const { return Rarely().motionHandlers; }
    std::vector<MotionHandler>& EditMotionHandlers() { return Rare().motionHandlers; }

    // Overrides of the reported value per vector (script `motion`).
    const MotionOverride& Override(MotionVector vector) const { return Rarely().overrides[IndexOf(vector)]; }
    MotionOverride& EditOverride(MotionVector vector) { return Rare().overrides[IndexOf(vector)]; }

    // Answers of the version-5 Item Info queries: slot 30 (item) and slot
    // 31 (item, vector). 0 unless a script sets them.
    int Slot30Answer() const { return Rarely().slot30Answer; }
    void SetSlot30Answer(int answer);
    int Slot31Answer(MotionVector vector) const { return Rarely().slot31Answers[IndexOf(vector)]; }
    void SetSlot31Answer(MotionVector vector, int answer);

    // The host service layer's handle record for this item (0: none yet);
    // checked against the record, so a stale value does no harm.
    std::uint32_t serviceSlot = 0;

    // The channel group: the nine motion channels first, then any further
    // channels a file has, in the group's order. ChannelAt is null past
    // the end.
    std::size_t ChannelCount() const { return MotionChannelCount + (rare_ ? rare_->further.size() : 0); }
    Channel* ChannelAt(std::size_t index);
    const Channel* ChannelAt(std::size_t index) const;
    // The channel numbered `number` (the file's `Channel N`), or null.
    Channel* FindChannel(int number) {
        return number >= 0 && number < MotionChannelCount ? &motion_[static_cast<std::size_t>(number)]
                                                           : FindFurtherChannel(number);
    }
    const Channel* FindChannel(int number) const { return const_cast<Item*>(this)->FindChannel(number); }
    // Adds a further channel numbered `number` (>= 9) at the end of the
    // group; returns the existing one when there is one (every number
    // 0-8 has one), null for a negative number.
    Channel* AddChannel(int number);
    // Position of `channel` in the group, or -1 when it is not one of this
    // item's channels.
    std::ptrdiff_t IndexOfChannel(const Channel* channel) const;

private:
    friend class Scene;

    Channel* FindFurtherChannel(int number);

    SceneItemId id_;
    SceneItemId owner_;
    SceneItemId parent_ = 0;
    SceneItemId target_ = 0;
    std::uint32_t orderIndex_ = 0;  // position in its kind's list (ids allow fewer than 2^32 items)
    std::uint32_t childPlace_ = 0;  // position in its parent's list of children, while it has a parent
    std::uint32_t aimPlace_ = 0;    // position in its target's list of aimers, while it has a target
    bool changeMarked_ = false;   // in its scene's ChangedItems
    // The nine motion channels live in the item (an item never moves, so
    // neither do they); channels numbered 9 and up, rare, on their own.
    std::array<Channel, MotionChannelCount> motion_;
    // What most items never have, in one block made when first set.
    struct RareParts {
        std::string objectPath;
        int objectLayer = 1;
        int slot30Answer = 0;
        std::array<int, MotionVectorCount> slot31Answers{};
        std::vector<MotionHandler> motionHandlers;
        std::array<MotionOverride, MotionVectorCount> overrides{};
        std::vector<std::unique_ptr<FurtherChannel>> further;
        // By number, once there are more than a few of them.
        std::unique_ptr<std::unordered_map<int, Channel*>> furtherIndex;
    };
    // The block, or the defaults when there is none.
    const RareParts& Rarely() const { return rare_ ? *rare_ : NoRareParts(); }
    RareParts& Rare();
    static const RareParts& NoRareParts();
    std::unique_ptr<RareParts> rare_;
};

}  // namespace qxhost
