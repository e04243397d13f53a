// The scene held in memory: items, scene values, views and the selection.
//
// Plain data with queries; no file I/O and no host ABI (qxhost/lws reads
// and writes files, the host services serve the module from this).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "qxhost/scene/Item.h"
#include "qxhost/scene/ItemIdentifier.h"
#include "qxhost/scene/Selection.h"
#include "qxhost/scene/View.h"

namespace qxhost {

// Why SetParent or SetTarget refused.
enum class LinkResult { Done, UnknownItem, UnknownLink, Cycle };

// One parent (target false) or target for SetLinks; link 0 clears it.
struct ItemLink {
    SceneItemId item = 0;
    SceneItemId link = 0;
    bool target = false;
};

class Scene {
public:
    // The empty scene: time 0, 30 fps, preview 0-60, render 1-60, four
    // views (0 perspective, 1 top, 2 front, 3 right) aimed at the origin.
    Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;
    Scene(Scene&&) noexcept;
    Scene& operator=(Scene&&) noexcept;
    ~Scene();

    double framesPerSecond = 30;
    double currentTime = 0;  // seconds
    int previewFirst = 0;    // frames
    int previewLast = 60;
    int renderFirst = 1;
    int renderLast = 60;
    // Views by number (index 0 is view 0).
    std::vector<View> views;
    // Selected items in selection order; kept free of deleted items.
    Selection selection;

    // --- items --------------------------------------------------------

    // Adds an item the way the host's statements do: the next unused
    // number of its kind (bones: among `owner`'s bones), at the end of its
    // kind (a bone after its object's last bone); nine empty motion
    // channels. `owner` is the bone's object and must be 0 for the other
    // kinds. Null when the owner is not an object of this scene, when a
    // bone's object is numbered above 0xFFFF (a bone's identifier holds it
    // in bits 0-15), or when the numbers of the kind are used up.
    Item* AddItem(ItemKind kind, std::string name, SceneItemId owner = 0);

    // Adds an item with a given identifier (for readers), placed like
    // AddItem. Later AddItem calls number past it. Null when `id` is in use
    // or was used, names no valid kind, or the owner is wrong.
    Item* AddItemWithId(SceneItemId id, std::string name, SceneItemId owner = 0);

    // The item, or null. The item found for changing is marked changed
    // (see ChangedItems); reading goes through the const overloads.
    Item* FindItem(SceneItemId id);
    const Item* FindItem(SceneItemId id) const;
    // The first item of that name in scene order, or null. Served from an
    // index of names made at the first lookup and kept as items are added,
    // renamed and deleted, so that long scripts over big scenes do not walk
    // every item per lookup.
    Item* FindItemByName(std::string_view name);
    const Item* FindItemByName(std::string_view name) const;
    // Gives the item a new name (what the name index needs to know; setting
    // `name` directly leaves the item to be found by a walk).
    void RenameItem(Item& item, std::string name);

    // Host order walks. First item of a kind (for bones: of the object
    // `owner`), and the next item of the same walk; 0 at the end or for an
    // unknown item or owner.
    SceneItemId FirstItem(ItemKind kind, SceneItemId owner = 0) const;
    SceneItemId NextItem(SceneItemId id) const;

    // All items in scene order: objects, each followed by its bones, then
    // lights, then cameras.
    std::vector<const Item*> ItemsInOrder() const;
    std::size_t ItemCount() const { return items_.size(); }
    // Items of one kind (bones of every object).
    std::size_t ItemCount(ItemKind kind) const;
    // The bones of `object` in their order; empty for anything else.
    std::span<const Item* const> BonesOf(SceneItemId object) const;

    // Deletes the item with all its children (the items parented to it,
    // down the hierarchy) and, for an object, its bones. Targets that name
    // a deleted item are cleared; deleted items leave the selection; their
    // identifiers are never given out again. Returns the number deleted
    // (0 for an unknown item). Costs what it deletes and what links to it,
    // not a walk of the scene (amortized over deletes).
    std::size_t DeleteItem(SceneItemId id);

    // Parent or target; 0 clears it. Refused (nothing changes) for an
    // unknown item or link, and for a link that would make an item's world
    // transform depend on itself: an item can be neither its own parent nor
    // its own target, nor be parented under (or target an item placed
    // under) anything whose transform follows its own. Mutual targets are
    // fine: aiming depends only on the target's position.
    LinkResult SetParent(SceneItemId id, SceneItemId parent);
    LinkResult SetTarget(SceneItemId id, SceneItemId target);

    // Sets many parents and targets at once, with the rules of SetParent
    // and SetTarget, in time linear in the scene (SetParent walks up the
    // hierarchy each time): for readers. A later link of the same item and
    // kind wins. On refusal nothing changes and `failed` is the index of a
    // refused link: the first unknown item or link or self-target, else
    // the latest link of a cycle.
    LinkResult SetLinks(const std::vector<ItemLink>& links, std::size_t& failed);

    // True when the world transform of `id` depends on that of `other`:
    // `other` is `id` itself, an ancestor, or something the position of
    // the target of `id` or of an ancestor depends on. False for 0 or an
    // unknown `id` unless it equals `other`.
    bool DependsOn(SceneItemId id, SceneItemId other) const;

    // Changes whenever items are deleted: an Item* kept from an earlier
    // value must be looked up again before it is trusted.
    std::uint64_t Generation() const { return generation_; }

    // --- changes since a load -----------------------------------------

    // A save writes only what changed since the file was read, and must
    // not walk the whole scene to find out. So every way to an item that
    // can change it (the non-const FindItem and FindItemByName, links)
    // marks the item, and adding or deleting items is remembered. A mark
    // stays until the next ForgetChanges: whoever holds an `Item*` from a
    // marking call may change the item at any later time.

    // For readers, once the scene holds what the file says: no item is
    // marked, none added or deleted, and the scene takes a new ChangeBase.
    void ForgetChanges();
    // Unique to the last ForgetChanges of any scene (0 before the first),
    // so that a document can tell the scene it was read with.
    std::uint64_t ChangeBase() const { return changeBase_; }
    // True when items were added or deleted since ForgetChanges.
    bool ItemsAddedOrDeleted() const { return itemsAddedOrDeleted_; }
    // The items reached for changing since ForgetChanges, each once, in
    // the order first reached; may name items deleted since.
    const std::vector<SceneItemId>& ChangedItems() const { return changed_; }

    // --- scene values -------------------------------------------------

    // Current frame: currentTime times frames per second.
    double CurrentFrame() const { return currentTime * framesPerSecond; }

private:
    Item* Lookup(SceneItemId id) const;
    Item* Marked(Item* item) {
        if (item != nullptr && !item->changeMarked_) {
            item->changeMarked_ = true;
            changed_.push_back(item->Id());
        }
        return item;
    }
    const std::vector<Item*>& BoneList(SceneItemId object) const;
    std::vector<Item*>* ListOf(const Item& item);
    const std::vector<Item*>* ListOf(const Item& item) const;
    Item* Place(std::unique_ptr<Item> item);
    // Set the item's parent or target, keeping the lists below.
    void Reparent(Item& item, SceneItemId parent);
    void Retarget(Item& item, SceneItemId target);
    // True when some item has `id` as its parent. Only such an item can be
    // reached by a dependency walk, so the cycle checks skip the others.
    bool HasChildren(SceneItemId id) const { return children_.count(id) != 0; }
    // Drops the null places of a kind list once they are half of it.
    void CompactKindList(int slot);

    std::unordered_map<SceneItemId, std::unique_ptr<Item>> items_;
    std::uint64_t generation_ = 0;
    std::uint64_t changeBase_ = 0;
    bool itemsAddedOrDeleted_ = false;
    std::vector<SceneItemId> changed_;
    // Host order per kind; bones per object id. A deleted object, light or
    // camera leaves a null place until the nulls are half its list, so
    // that deleting is not a walk of the list each time.
    std::vector<Item*> objects_;
    std::vector<Item*> lights_;
    std::vector<Item*> cameras_;
    // The null places of each list; a moved-from scene has none, as its
    // lists are empty.
    struct Holes {
        std::uint32_t count[3] = {0, 0, 0};
        Holes() = default;
        Holes(Holes&& other) noexcept { *this = std::move(other); }
        Holes& operator=(Holes&& other) noexcept {
            for (int i = 0; i < 3; ++i) count[i] = std::exchange(other.count[i], 0);
            return *this;
        }
        std::uint32_t& operator[](int slot) { return count[slot]; }
        std::uint32_t operator[](int slot) const { return count[slot]; }
    };
    Holes holes_;
    std::unordered_map<SceneItemId, std::vector<Item*>> bones_;
    // Next number per kind (object, light, camera) and per object's bones.
    std::uint32_t nextNumber_[3] = {0, 0, 0};
    std::unordered_map<SceneItemId, std::uint32_t> nextBoneNumber_;
    // Identifiers of deleted items, never given out again.
    std::unordered_set<SceneItemId> retired_;
    // The items parented to each item that has any, and the items aiming
    // at each item aimed at (in no order; an item knows its place in each,
    // childPlace_ and aimPlace_), so that a delete reaches what it touches
    // without a walk of the scene.
    using ItemLists = std::unordered_map<SceneItemId, std::vector<SceneItemId>>;
    ItemLists children_;
    ItemLists aimers_;
    void Attach(ItemLists& lists, SceneItemId key, Item& item, std::uint32_t Item::*place);
    void Detach(ItemLists& lists, SceneItemId key, Item& item, std::uint32_t Item::*place);

    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>()(name); }
    };
    // The first item of each name once a lookup asked for one. An entry is
    // trusted only while its item still exists under that name; 0 (a name
    // that a later-added item may hold before it in scene order) means the
    // scene is walked for it.
    void IndexName(const Item& item);
    Item* WalkForName(std::string_view name);
    Item* FindByName(std::string_view name);  // FindItemByName, unmarked
    std::unordered_map<std::string, SceneItemId, NameHash, std::equal_to<>> byName_;
    bool namesIndexed_ = false;
};

}  // namespace qxhost
