/*
 * Owns a scene's items by identifier and keeps several records of them in step: ordered lists by
 * kind and, for bones, by object; a name index; and lists of the children and aiming items that
 * mirror each item's parent and target. New items enter through Place, while parents and targets
 * change through Reparent and Retarget, so that the positions stored in the items match the lists.
 * Deletion leaves null holes in the object, light and camera lists, which walks must skip until
 * CompactKindList removes them. Links that would make a transform depend on itself are refused.
 */
#include "qxhost/scene/Scene.h"

#include <algorithm>
#include <atomic>
#include <utility>

namespace qxhost {

namespace {

// Gives BoneList something to return by reference for an object without bones.
const std::vector<Item*> NoItems;

// Index into the per-kind counters nextNumber_ and holes_; -1 for bones, which are numbered per
// object and leave no holes.
int KindSlot(ItemKind kind) {
    switch (kind) {
        case ItemKind::Object: return 0;
        case ItemKind::Light: return 1;
        case ItemKind::Camera: return 2;
        default: return -1;
    }
}

}  // namespace

Scene::Scene() {
    const int types[4] = {ViewTypePerspective, ViewTypeTop, ViewTypeFront, ViewTypeRight};
    for (int type : types) {
        View view;
        view.type = type;
        views.push_back(view);
    }
}

// The lists hold raw pointers to items that items_ owns through unique_ptr, so moving the
// containers leaves those pointers good.
Scene::Scene(Scene&&) noexcept = default;
Scene& Scene::operator=(Scene&&) noexcept = default;
Scene::~Scene() = default;

// Null for a bone whose object has no bone list yet; Place creates that list before asking.
std::vector<Item*>* Scene::ListOf(const Item& item) {
    switch (item.Kind()) {
        case ItemKind::Object: return &objects_;
        case ItemKind::Light: return &lights_;
        case ItemKind::Camera: return &cameras_;
        case ItemKind::Bone: {
            auto found = bones_.find(item.Owner());
            return found == bones_.end() ? nullptr : &found->second;
        }
    }
    return nullptr;
}

const std::vector<Item*>* Scene::ListOf(const Item& item) const {
    return const_cast<Scene*>(this)->ListOf(item);
}

Item* Scene::Place(std::unique_ptr<Item> item) {
    Item* raw = item.get();
    // Creates the object's bone list if this is its first bone, so that ListOf below finds one.
    if (raw->Kind() == ItemKind::Bone) bones_[raw->Owner()];
    std::vector<Item*>* list = ListOf(*raw);
    // The position is the list's size before the push. NextItem and DeleteItem rely on it to reach
    // the item without a search.
    raw->orderIndex_ = list->size();
    list->push_back(raw);
    items_.emplace(raw->Id(), std::move(item));
    IndexName(*raw);
    itemsAddedOrDeleted_ = true;
    return raw;
}

Item* Scene::AddItem(ItemKind kind, std::string name, SceneItemId owner) {
    if (kind == ItemKind::Bone) {
        const Item* object = Lookup(owner);
        if (object == nullptr || object->Kind() != ItemKind::Object) return nullptr;
        // A bone's identifier holds its object's number in 16 bits only.
        if (ItemNumberOf(owner) > MaxBoneOwnerNumber) return nullptr;
        std::uint32_t& next = nextBoneNumber_[owner];
        if (next > MaxBoneNumber) return nullptr;
        const SceneItemId id = MakeBoneId(next, ItemNumberOf(owner));
        // AddItemWithId takes a bone's identifier as given, so this one may already be in use or
        // retired. The counter advances only after this check passes. Bone 2 of object 3 becomes
        // 0x40020003.
        if (items_.count(id) != 0 || retired_.count(id) != 0) return nullptr;
        ++next;
        return Place(std::make_unique<Item>(id, std::move(name), owner));
    }
    const int slot = KindSlot(kind);
    if (slot < 0 || owner != 0 || nextNumber_[slot] > MaxItemNumber) return nullptr;
    // Light number 5 becomes 0x20000005. The counter is not lowered by deletion, so numbers are
    // not handed out twice.
    const SceneItemId id = MakeItemId(kind, nextNumber_[slot]++);
    return Place(std::make_unique<Item>(id, std::move(name), 0));
}

// Adds an item under a chosen identifier, or returns null if it is 0, has no valid kind, is in use
// or belonged to a deleted item. A bone needs an existing object as owner; the other kinds need
// owner 0.
Item* Scene::AddItemWithId(SceneItemId id, std::string name, SceneItemId owner) {
    if (id == 0 || !HasValidKind(id) || items_.count(id) != 0 || retired_.count(id) != 0) return nullptr;
    const ItemKind kind = KindOf(id);
    if (kind == ItemKind::Bone) {
        const Item* object = Lookup(owner);
        if (object == nullptr || object->Kind() != ItemKind::Object) return nullptr;
        std::uint32_t& next = nextBoneNumber_[owner];
        next = std::max(next, BoneNumberOf(id) + 1);
    } else {
        if (owner != 0) return nullptr;
        std::uint32_t& next = nextNumber_[KindSlot(kind)];
        // Keeps AddItem past the numbers given here: object 0x1000000A raises the next number to
        // at least 11. The largest number raises it above MaxItemNumber, after which AddItem
        // returns null.
        next = std::max(next, ItemNumberOf(id) + 1);
    }
    return Place(std::make_unique<Item>(id, std::move(name), owner));
}

Item* Scene::Lookup(SceneItemId id) const {
    auto found = items_.find(id);
    return found == items_.end() ? nullptr : found->second.get();
}

// The item is passed through Marked, unlike in the const overload and in Lookup; code that just
// reads should use one of those.
Item* Scene::FindItem(SceneItemId id) { return Marked(Lookup(id)); }

const Item* Scene::FindItem(SceneItemId id) const { return Lookup(id); }

void Scene::ForgetChanges() {
    static std::atomic<std::uint64_t> lastBase{0};
    // Identifiers of items deleted since they were noted are still in the list, so a failed
    // look-up is expected here.
    for (SceneItemId id : changed_)
        if (Item* item = Lookup(id)) item->changeMarked_ = false;
    changed_.clear();
    changed_.shrink_to_fit();
    itemsAddedOrDeleted_ = false;
    // The counter is shared by all scenes and atomic, so no two calls get the same base, even from
    // different threads.
    changeBase_ = ++lastBase;
}

// Returns the first match in the order ItemsInOrder gives: each object followed by its bones, then
// lights, then cameras. The two orders must agree, since the name index is first filled from the
// other one.
Item* Scene::WalkForName(std::string_view name) {
    // Every item not in the three kind lists is a bone; with none, skip the
    // per-object bone lookup that would dominate the walk.
    const bool anyBones = ItemCount(ItemKind::Bone) != 0;
    for (Item* object : objects_) {
        if (object == nullptr) continue;
        if (object->name == name) return object;
        if (!anyBones) continue;
        for (Item* bone : BoneList(object->Id()))
            if (bone->name == name) return bone;
    }
    for (Item* light : lights_)
        if (light != nullptr && light->name == name) return light;
    for (Item* camera : cameras_)
        if (camera != nullptr && camera->name == name) return camera;
    return nullptr;
}

Item* Scene::FindItemByName(std::string_view name) { return Marked(FindByName(name)); }

Item* Scene::FindByName(std::string_view name) {
    if (!namesIndexed_) {
        // emplace keeps the entry that is there, so of several items with one name the first in
        // scene order wins.
        for (const Item* each : ItemsInOrder()) byName_.emplace(each->name, each->Id());
        namesIndexed_ = true;
    }
    auto cached = byName_.find(name);
    if (cached != byName_.end() && cached->second != 0) {
        // An entry is only a hint: its item may since have been deleted or renamed. Checking both
        // here saves deletion from having to clean the index, and a stale entry just leads to the
        // walk.
        Item* item = Lookup(cached->second);
        if (item != nullptr && item->name == name) return item;
    }
    Item* item = WalkForName(name);
    // Names that are not found are not remembered, so asking for one again walks the scene again.
    if (item != nullptr) {
        if (cached != byName_.end()) cached->second = item->Id();
        else byName_.emplace(item->name, item->Id());
    }
    return item;
}

void Scene::IndexName(const Item& item) {
    // Before the first look-up there is nothing to update; FindByName then indexes every item at
    // once.
    if (!namesIndexed_) return;
    // A second item of a name may come before the first in scene order
    // (an object added after a light of that name): walk for it.
    auto [entry, fresh] = byName_.emplace(item.name, item.Id());
    if (!fresh) entry->second = 0;
}

// The entry under the old name stays behind; FindByName sees that its item no longer has that name
// and walks instead.
void Scene::RenameItem(Item& item, std::string name) {
    item.name = std::move(name);
    IndexName(item);
}

// Goes to FindByName so that the item is not passed through Marked, though the name index may
// still be built or corrected.
const Item* Scene::FindItemByName(std::string_view name) const {
    return const_cast<Scene*>(this)->FindByName(name);
}

// The owner matters for bones alone. Returns 0 when the list is empty or holds nothing but holes.
SceneItemId Scene::FirstItem(ItemKind kind, SceneItemId owner) const {
    const std::vector<Item*>* list = nullptr;
    switch (kind) {
        case ItemKind::Object: list = &objects_; break;
        case ItemKind::Light: list = &lights_; break;
        case ItemKind::Camera: list = &cameras_; break;
        case ItemKind::Bone: list = &BoneList(owner); break;
    }
    if (list != nullptr)
        for (const Item* item : *list)
            if (item != nullptr) return item->Id();
    return 0;
}

// Continues from the item's stored position in its own list, so a bone leads to the next bone of
// the same object and not to another object's.
SceneItemId Scene::NextItem(SceneItemId id) const {
    const Item* item = FindItem(id);
    if (item == nullptr) return 0;
    const std::vector<Item*>* list = ListOf(*item);
    if (list != nullptr)
        for (std::size_t next = item->orderIndex_ + 1; next < list->size(); ++next)
            if ((*list)[next] != nullptr) return (*list)[next]->Id();
    return 0;
}

std::vector<const Item*> Scene::ItemsInOrder() const {
    std::vector<const Item*> order;
    order.reserve(items_.size());
    for (const Item* object : objects_) {
        if (object == nullptr) continue;
        order.push_back(object);
        for (const Item* bone : BoneList(object->Id())) order.push_back(bone);
    }
    for (const Item* light : lights_)
        if (light != nullptr) order.push_back(light);
    for (const Item* camera : cameras_)
        if (camera != nullptr) order.push_back(camera);
    return order;
}

std::size_t Scene::ItemCount(ItemKind kind) const {
    switch (kind) {
        case ItemKind::Object: return objects_.size() - holes_[0];
        case ItemKind::Light: return lights_.size() - holes_[1];
        case ItemKind::Camera: return cameras_.size() - holes_[2];
        case ItemKind::Bone: break;
    }
    // Bones are what remains of the total: 10 items with 4 objects, 2 lights and 1 camera leave 3
    // bones.
    return items_.size() - ItemCount(ItemKind::Object) - ItemCount(ItemKind::Light) - ItemCount(ItemKind::Camera);
}

const std::vector<Item*>& Scene::BoneList(SceneItemId object) const {
    auto found = bones_.find(object);
    return found == bones_.end() ? NoItems : found->second;
}

// The span points into the object's own list and must not be kept across adding or deleting its
// bones.
std::span<const Item* const> Scene::BonesOf(SceneItemId object) const {
    const std::vector<Item*>& bones = BoneList(object);
    return {bones.data(), bones.size()};
}

// Returns how many items went, 0 for an unknown identifier. Deleting an object that has two bones,
// one with a light parented to it, gives 4. The steps run from links to lists to ownership, since
// the earlier ones still need the items alive.
std::size_t Scene::DeleteItem(SceneItemId id) {
    Item* root = Lookup(id);
    if (root == nullptr) return 0;
    itemsAddedOrDeleted_ = true;
    // The item, everything parented under it and every bone of an object
    // among them, found through the child lists: the cost follows what is
    // deleted, not the scene.
    std::vector<Item*> doomedItems{root};
    // An item can be reached twice, as a child and as a bone of its object; the set lets it in
    // once.
    std::unordered_set<SceneItemId> doomed{id};
    for (std::size_t i = 0; i < doomedItems.size(); ++i) {
        // Refers to the item itself and not to the vector's element, so it survives the growth of
        // doomedItems inside the loop.
        const Item& current = *doomedItems[i];
        auto doom = [&](SceneItemId other) {
            if (doomed.insert(other).second) doomedItems.push_back(Lookup(other));
        };
        if (auto found = children_.find(current.Id()); found != children_.end())
            for (SceneItemId child : found->second) doom(child);
        if (current.Kind() == ItemKind::Object)
            for (const Item* bone : BoneList(current.Id())) doom(bone->Id());
    }

    // Targets that name a deleted item are cleared; the deleted items leave
    // the lists of their parents and targets.
    for (Item* item : doomedItems) {
        if (auto found = aimers_.find(item->Id()); found != aimers_.end()) {
            // Copied because each Retarget takes an entry out of the original list and erases the
            // list with its last one.
            const std::vector<SceneItemId> aiming = found->second;
            for (SceneItemId aimer : aiming) Retarget(*Lookup(aimer), 0);
        }
        Retarget(*item, 0);
        Reparent(*item, 0);
        selection.Remove(item->Id());
    }
    bool touched[3] = {false, false, false};
    for (Item* item : doomedItems) {
        const int slot = KindSlot(item->Kind());
        if (slot >= 0) {
            // A hole instead of an erase keeps the positions stored in the other items right, at
            // no cost per remaining item.
            ListOf(*item)->at(item->orderIndex_) = nullptr;
            ++holes_[slot];
            touched[slot] = true;
        } else if (doomed.count(item->Owner()) == 0) {
            // A bone of an object that stays (an object has at most 4,096).
            std::vector<Item*>& bones = *ListOf(*item);
            // Later bones move down by one and get new positions at once, so another doomed bone
            // in this list is still found at its own place. Bones of a deleted object skip this,
            // as their whole list is dropped below.
            bones.erase(bones.begin() + item->orderIndex_);
            for (std::size_t i = item->orderIndex_; i < bones.size(); ++i) bones[i]->orderIndex_ = i;
        }
    }
    for (int slot = 0; slot < 3; ++slot)
        if (touched[slot]) CompactKindList(slot);
    // Must come before items_.erase, which destroys the items these pointers refer to.
    for (const Item* item : doomedItems)
        if (item->Kind() == ItemKind::Object) bones_.erase(item->Id());
    for (SceneItemId gone : doomed) {
        children_.erase(gone);
        aimers_.erase(gone);
        items_.erase(gone);
        // Retired identifiers are refused by both ways of adding, so an old identifier cannot come
        // to name a different item.
        retired_.insert(gone);
    }
    ++generation_;
    return doomed.size();
}

void Scene::CompactKindList(int slot) {
    std::vector<Item*>& list = slot == 0 ? objects_ : slot == 1 ? lights_ : cameras_;
    // Compacts only when more than half the list is holes: of 8 entries, 4 holes stay and 5 are
    // removed. This spreads the cost of renumbering over many deletions.
    if (static_cast<std::size_t>(holes_[slot]) * 2 <= list.size()) return;
    std::erase(list, nullptr);
    for (std::size_t i = 0; i < list.size(); ++i) list[i]->orderIndex_ = static_cast<std::uint32_t>(i);
    holes_[slot] = 0;
}

// True if `other` is reached from `id`, and also when the two are equal. The seen set keeps shared
// ancestors from being walked twice and ends the walk on any loop.
bool Scene::DependsOn(SceneItemId id, SceneItemId other) const {
    // An item's world transform depends on its parent's world transform and,
    // through its target, on the target's world position, which is its
    // parent's world transform applied to its channels.
    std::vector<SceneItemId> pending{id};
    std::unordered_set<SceneItemId> seen;
    while (!pending.empty()) {
        const SceneItemId current = pending.back();
        pending.pop_back();
        if (current == other) return true;
        if (current == 0 || !seen.insert(current).second) continue;
        const Item* item = FindItem(current);
        if (item == nullptr) continue;
        pending.push_back(item->parent_);
        if (const Item* target = FindItem(item->target_)) pending.push_back(target->parent_);
    }
    return false;
}

LinkResult Scene::SetParent(SceneItemId id, SceneItemId parent) {
    Item* item = FindItem(id);
    if (item == nullptr) return LinkResult::UnknownItem;
    if (parent != 0) {
        if (Lookup(parent) == nullptr) return LinkResult::UnknownLink;
        // Other items depend on this one only as a parent, their own or their target's. Without
        // children it cannot be part of a cycle, and the walk is skipped.
        if (parent == id || (HasChildren(id) && DependsOn(parent, id))) return LinkResult::Cycle;
    }
    Reparent(*item, parent);
    return LinkResult::Done;
}

// `place` chooses which position field goes with the list: childPlace_ for children_, aimPlace_
// for aimers_.
void Scene::Attach(ItemLists& lists, SceneItemId key, Item& item, std::uint32_t Item::*place) {
    std::vector<SceneItemId>& list = lists[key];
    item.*place = static_cast<std::uint32_t>(list.size());
    list.push_back(item.Id());
}

// Takes constant time but does not keep the order: removing A from A B C gives C B, and C's stored
// place becomes 0. The item must be in the list under `key`.
void Scene::Detach(ItemLists& lists, SceneItemId key, Item& item, std::uint32_t Item::*place) {
    auto found = lists.find(key);
    if (found == lists.end()) return;
    std::vector<SceneItemId>& list = found->second;
    // The last one takes the place of the one that goes.
    const SceneItemId last = list.back();
    list[item.*place] = last;
    if (last != item.Id()) Lookup(last)->*place = item.*place;
    list.pop_back();
    if (list.empty()) lists.erase(found);
}

// Does no checking; callers rule out unknown items and cycles. The old parent is the key of the
// list to leave, so the item is detached before the field changes.
void Scene::Reparent(Item& item, SceneItemId parent) {
    if (item.parent_ == parent) return;
    if (item.parent_ != 0) Detach(children_, item.parent_, item, &Item::childPlace_);
    item.parent_ = parent;
    if (parent != 0) Attach(children_, parent, item, &Item::childPlace_);
}

void Scene::Retarget(Item& item, SceneItemId target) {
    if (item.target_ == target) return;
    if (item.target_ != 0) Detach(aimers_, item.target_, item, &Item::aimPlace_);
    item.target_ = target;
    if (target != 0) Attach(aimers_, target, item, &Item::aimPlace_);
}

// Applies the links as a set, all or none, and tests for cycles only in the final state. With A
// under B, the links "B under A" and "A under nothing" succeed together, though SetParent would
// refuse the first alone. On failure `failed` is the index of the link to blame.
LinkResult Scene::SetLinks(const std::vector<ItemLink>& links, std::size_t& failed) {
    for (std::size_t i = 0; i < links.size(); ++i) {
        const ItemLink& link = links[i];
        failed = i;
        if (Lookup(link.item) == nullptr) return LinkResult::UnknownItem;
        if (link.link != 0 && Lookup(link.link) == nullptr) return LinkResult::UnknownLink;
        // The walk below follows a target's parent and not the target, so it would miss an item
        // aimed at itself. An item made its own parent is left to the walk.
        if (link.target && link.link == link.item) return LinkResult::Cycle;
    }
    // Apply, remembering what was there and which link set each edge.
    struct Edges {
        SceneItemId oldParent, oldTarget;
        std::ptrdiff_t parentLink = -1, targetLink = -1;
    };
    std::unordered_map<SceneItemId, Edges> changed;
    for (std::size_t i = 0; i < links.size(); ++i) {
        Item* item = FindItem(links[i].item);
        // try_emplace keeps the first entry, so an item named by several links is restored to its
        // state before all of them. The link indices are overwritten, as the last link is the one
        // in force.
        auto [entry, added] = changed.try_emplace(item->Id(), Edges{item->parent_, item->target_});
        if (links[i].target) {
            Retarget(*item, links[i].link);
            entry->second.targetLink = static_cast<std::ptrdiff_t>(i);
        } else {
            Reparent(*item, links[i].link);
            entry->second.parentLink = static_cast<std::ptrdiff_t>(i);
        }
    }
    // Each item's transform follows its parent's and, through its target's
    // position, its target's parent's. Look for a cycle with one walk.
    struct Frame {
        SceneItemId id;
        int next;              // successor to try: 0 parent, 1 target's parent
        std::ptrdiff_t edge;   // link index of the edge that led here, -1 none
    };
    std::unordered_map<SceneItemId, std::uint8_t> state;  // 1 on the path, 2 done
    state.reserve(items_.size());
    std::ptrdiff_t culprit = -1;
    bool cycle = false;
    // A depth-first walk with its own stack, so long parent chains do not use up the call stack.
    // Items finished from an earlier start are not walked again.
    for (const auto& [startId, start] : items_) {
        if (state[startId] != 0) continue;
        std::vector<Frame> path{{startId, 0, -1}};
        state[startId] = 1;
        while (!path.empty() && !cycle) {
            Frame& frame = path.back();
            const Item* item = Lookup(frame.id);
            SceneItemId successor = 0;
            std::ptrdiff_t edge = -1;
            auto found = changed.find(frame.id);
            if (frame.next == 0) {
                successor = item->parent_;
                if (found != changed.end()) edge = found->second.parentLink;
            } else if (frame.next == 1) {
                const Item* aim = Lookup(item->target_);
                successor = aim != nullptr ? aim->parent_ : 0;
                if (found != changed.end()) edge = found->second.targetLink;
                // The target's parent edge belongs to the target.
                auto aimEdges = aim != nullptr ? changed.find(aim->Id()) : changed.end();
                if (aimEdges != changed.end()) edge = std::max(edge, aimEdges->second.parentLink);
            } else {
                state[frame.id] = 2;
                path.pop_back();
                continue;
            }
            // Advanced before the push_back below, which can move the frames and leave this
            // reference dangling.
            ++frame.next;
            if (successor == 0) continue;
            std::uint8_t& mark = state[successor];
            if (mark == 2) continue;
            if (mark == 1) {
                cycle = true;
                culprit = edge;
                // The cycle runs from the successor's frame to the top, so the edge that led into
                // that frame is not part of it. The latest link among the rest is blamed: with
                // link 0 "A under B" and link 1 "B under A", that is 1.
                for (auto it = path.rbegin(); it != path.rend() && it->id != successor; ++it)
                    culprit = std::max(culprit, it->edge);
                break;
            }
            mark = 1;
            path.push_back({successor, 0, edge});
        }
        if (cycle) break;
    }
    if (!cycle) return LinkResult::Done;
    // Each item gets back its own old parent and target, so the order of the map does not matter.
    for (const auto& [id, edges] : changed) {
        Item* item = FindItem(id);
        Reparent(*item, edges.oldParent);
        Retarget(*item, edges.oldTarget);
    }
    failed = culprit >= 0 ? static_cast<std::size_t>(culprit) : links.size() - 1;
    return LinkResult::Cycle;
}

LinkResult Scene::SetTarget(SceneItemId id, SceneItemId target) {
    Item* item = FindItem(id);
    if (item == nullptr) return LinkResult::UnknownItem;
    if (target != 0) {
        const Item* aim = Lookup(target);
        if (aim == nullptr) return LinkResult::UnknownLink;
        // What counts is the target's parent, since that places the target. Aiming at one's own
        // child is therefore a cycle, while a target without a parent passes, as the walk from 0
        // ends at once.
        if (target == id || (HasChildren(id) && DependsOn(aim->parent_, id))) return LinkResult::Cycle;
    }
    Retarget(*item, target);
    return LinkResult::Done;
}

}  // namespace qxhost
