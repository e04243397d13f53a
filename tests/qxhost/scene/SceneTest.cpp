// The scene model: identifiers, host-order walks, hierarchy rules, deletion.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <vector>

#include "qxhost/scene/Scene.h"

namespace {

using namespace qxhost;

// A scene with nothing added must already carry the host's start values, since a reader may ask
// for them before any item exists.
TEST(Scene, EmptySceneHasTheHostDefaults) {
    const Scene scene;
    EXPECT_EQ(scene.currentTime, 0);
    EXPECT_EQ(scene.framesPerSecond, 30);
    EXPECT_EQ(scene.previewFirst, 0);
    EXPECT_EQ(scene.previewLast, 60);
    EXPECT_EQ(scene.renderFirst, 1);
    EXPECT_EQ(scene.renderLast, 60);
    // Asserted rather than expected, because the loop indexes four views and would read past the
    // end of a shorter list.
    ASSERT_EQ(scene.views.size(), 4u);
    const int types[4] = {7, 1, 4, 5};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(scene.views[i].type, types[i]);
        EXPECT_EQ(scene.views[i].aimpoint, (Triple{0, 0, 0}));
    }
    EXPECT_EQ(scene.ItemCount(), 0u);
    // A walk that finds nothing answers 0; parents, targets and owners use the same 0 for none, so
    // no item may have it as its identifier.
    EXPECT_EQ(scene.FirstItem(ItemKind::Object), 0u);
}

// The top four bits hold the kind and the rest a number counted from 0 within that kind. A bone
// instead keeps its owner's number in the low 16 bits and its own number above them: bone 1 of
// object 1 is 0x40000000 + (1 << 16) + 1 = 0x40010001.
TEST(Scene, IdentifiersAreNumberedPerKindAndNeverReused) {
    Scene scene;
    const SceneItemId first = scene.AddItem(ItemKind::Object, "a")->Id();
    const SceneItemId light = scene.AddItem(ItemKind::Light, "l")->Id();
    const SceneItemId camera = scene.AddItem(ItemKind::Camera, "c")->Id();
    const SceneItemId second = scene.AddItem(ItemKind::Object, "b")->Id();
    EXPECT_EQ(first, 0x10000000u);
    EXPECT_EQ(light, 0x20000000u);
    EXPECT_EQ(camera, 0x30000000u);
    EXPECT_EQ(second, 0x10000001u);
    const SceneItemId bone0 = scene.AddItem(ItemKind::Bone, "b0", second)->Id();
    const SceneItemId bone1 = scene.AddItem(ItemKind::Bone, "b1", second)->Id();
    EXPECT_EQ(bone0, 0x40000001u);
    EXPECT_EQ(bone1, 0x40010001u);
    // A bone must have an object as its owner, so a light or 0 is refused; the other way round, a
    // light given an owner is refused too. A refusal returns null and adds nothing.
    EXPECT_EQ(scene.AddItem(ItemKind::Bone, "x", light), nullptr);
    EXPECT_EQ(scene.AddItem(ItemKind::Bone, "x", 0), nullptr);
    EXPECT_EQ(scene.AddItem(ItemKind::Light, "x", first), nullptr);

    // Deleting bone 1 does not free its number: the next bone of the same object gets number 2,
    // hence 0x40020001.
    EXPECT_EQ(scene.DeleteItem(bone1), 1u);
    EXPECT_EQ(scene.AddItem(ItemKind::Bone, "b2", second)->Id(), 0x40020001u);
    // The count covers the object and the two bones it still has, b0 and b2.
    EXPECT_EQ(scene.DeleteItem(second), 3u);
    EXPECT_EQ(scene.AddItem(ItemKind::Object, "c")->Id(), 0x10000002u);
    // An identifier that was used once stays retired, even when the caller asks for it by value.
    // Otherwise an old identifier kept elsewhere would come to name a different item.
    EXPECT_EQ(scene.AddItemWithId(second, "again"), nullptr);
    EXPECT_EQ(scene.AddItemWithId(0x50000000u, "bad kind"), nullptr);
    // Given identifiers push the numbering on.
    EXPECT_NE(scene.AddItemWithId(0x20000007u, "baked"), nullptr);
    // Light 7 was given by hand, so the next automatic light is number 8 and not 1.
    EXPECT_EQ(scene.AddItem(ItemKind::Light, "next")->Id(), 0x20000008u);
}

TEST(Scene, CyclesFoundAfterReparentingDeletingAndRollback) {
    // The cycle checks skip items without children: the child counts must
    // follow every change of parent.
    Scene scene;
    const SceneItemId a = scene.AddItem(ItemKind::Object, "a")->Id();
    const SceneItemId b = scene.AddItem(ItemKind::Object, "b")->Id();
    const SceneItemId c = scene.AddItem(ItemKind::Object, "c")->Id();
    const SceneItemId d = scene.AddItem(ItemKind::Object, "d")->Id();
    EXPECT_EQ(scene.SetParent(a, a), LinkResult::Cycle);
    ASSERT_EQ(scene.SetParent(b, a), LinkResult::Done);
    ASSERT_EQ(scene.SetParent(c, b), LinkResult::Done);
    // c stands under b and b under a, so putting a under c would close the ring.
    EXPECT_EQ(scene.SetParent(a, c), LinkResult::Cycle);
    ASSERT_EQ(scene.SetParent(c, d), LinkResult::Done);  // b has no child now
    // The chain is now c under d, d under b, b under a. A count for b left wrong by the step
    // before would let the next call miss the ring.
    EXPECT_EQ(scene.SetParent(d, b), LinkResult::Done);
    EXPECT_EQ(scene.SetParent(a, c), LinkResult::Cycle);  // c, d, b, a
    // Through a target: d aims at c, whose position follows c's parent.
    ASSERT_EQ(scene.SetParent(d, 0), LinkResult::Done);
    // With d loose again, c still follows d and b still follows a. Aiming a at c makes a's
    // rotation depend on where d is.
    ASSERT_EQ(scene.SetTarget(a, c), LinkResult::Done);
    EXPECT_EQ(scene.SetParent(d, a), LinkResult::Cycle);  // a's target c follows d
    // A refused batch puts the old parents back, counts included.
    std::size_t failed = 0;
    // The links are applied in turn, so c leaves d, d goes under c, and c then returns to d. The
    // last state is the ring c, d, c, and the whole batch is undone: c is back under d and d has
    // no parent.
    EXPECT_EQ(scene.SetLinks({{c, 0, false}, {d, c, false}, {c, d, false}}, failed), LinkResult::Cycle);
    EXPECT_EQ(scene.FindItem(c)->Parent(), d);
    EXPECT_EQ(scene.SetParent(d, b), LinkResult::Cycle);  // b, a, target c, d
    // Deleting b, a's child, leaves a childless; d keeps c below it.
    EXPECT_EQ(scene.DeleteItem(b), 1u);
    // Allowed although a aims at c: both now hang under d, and nothing that places c depends on a.
    EXPECT_EQ(scene.SetParent(a, d), LinkResult::Done);
    EXPECT_EQ(scene.SetParent(d, c), LinkResult::Cycle);
    ASSERT_EQ(scene.SetParent(c, 0), LinkResult::Done);
    // Once c is detached the order of the two can be turned round: d goes under c and takes a
    // along.
    EXPECT_EQ(scene.SetParent(d, c), LinkResult::Done);
}

// A bone identifier has room for only 16 bits of its owner's number, so objects numbered above
// 0xFFFF can exist but cannot own bones.
TEST(Scene, BonesNeedAnObjectNumberThatFitsSixteenBits) {
    Scene scene;
    const SceneItemId low = scene.AddItem(ItemKind::Object, "low")->Id();
    const SceneItemId last = scene.AddItemWithId(0x1000FFFFu, "last")->Id();
    const SceneItemId high = scene.AddItem(ItemKind::Object, "high")->Id();
    // The given number 0xFFFF pushes the count on to 0x10000, the first that needs a seventeenth
    // bit.
    EXPECT_EQ(high, 0x10010000u);
    EXPECT_EQ(scene.AddItem(ItemKind::Bone, "b", last)->Id(), 0x4000FFFFu);
    // Masked to 16 bits it would take the first bone identifier of `low`.
    EXPECT_EQ(scene.AddItem(ItemKind::Bone, "b", high), nullptr);
    // The refusal above used up nothing: the first bone of object 0 still gets bone number 0.
    EXPECT_EQ(scene.AddItem(ItemKind::Bone, "b", low)->Id(), 0x40000000u);
}

// Objects are walked as one list, while each object has a bone list of its own that is entered by
// passing the owner to FirstItem.
TEST(Scene, WalksFollowHostOrderAndBonesTheirObject) {
    Scene scene;
    const SceneItemId a = scene.AddItem(ItemKind::Object, "a")->Id();
    const SceneItemId b = scene.AddItem(ItemKind::Object, "b")->Id();
    const SceneItemId boneA = scene.AddItem(ItemKind::Bone, "shared", a)->Id();
    const SceneItemId boneB = scene.AddItem(ItemKind::Bone, "bb", b)->Id();
    const SceneItemId light = scene.AddItem(ItemKind::Light, "shared")->Id();
    EXPECT_EQ(scene.FirstItem(ItemKind::Object), a);
    EXPECT_EQ(scene.NextItem(a), b);
    EXPECT_EQ(scene.NextItem(b), 0u);
    EXPECT_EQ(scene.FirstItem(ItemKind::Bone, a), boneA);
    // The walk stops at the last bone of its own object and does not run on into b's bones.
    EXPECT_EQ(scene.NextItem(boneA), 0u);
    EXPECT_EQ(scene.FirstItem(ItemKind::Bone, b), boneB);
    // An item that cannot own bones gives an empty walk, and so does going on from an identifier
    // that names nothing; neither is an error.
    EXPECT_EQ(scene.FirstItem(ItemKind::Bone, light), 0u);
    EXPECT_EQ(scene.NextItem(0x10000077u), 0u);
    // Scene order: a, its bone, b, its bone, then the light.
    EXPECT_EQ(scene.FindItemByName("shared")->Id(), boneA);
    EXPECT_EQ(scene.FindItemByName("none"), nullptr);
    std::vector<SceneItemId> order;
    for (const Item* item : scene.ItemsInOrder()) order.push_back(item->Id());
    // boneA was added after b but stands before it, because bones are listed directly behind their
    // object whatever the order of adding.
    EXPECT_EQ(order, (std::vector<SceneItemId>{a, boneA, b, boneB, light}));
    EXPECT_EQ(scene.ItemCount(ItemKind::Bone), 2u);
}

// A parent moves and turns its children, whereas a target only turns the item that aims at it. A
// ring is therefore refused when an item's own turn or move would come back to change its own
// placement.
TEST(Scene, ParentsAndTargetsRefuseCycles) {
    Scene scene;
    const SceneItemId a = scene.AddItem(ItemKind::Object, "a")->Id();
    const SceneItemId b = scene.AddItem(ItemKind::Object, "b")->Id();
    const SceneItemId c = scene.AddItem(ItemKind::Object, "c")->Id();
    ASSERT_EQ(scene.SetParent(b, a), LinkResult::Done);
    ASSERT_EQ(scene.SetParent(c, b), LinkResult::Done);
    EXPECT_EQ(scene.SetParent(a, c), LinkResult::Cycle);
    EXPECT_EQ(scene.SetParent(a, a), LinkResult::Cycle);
    // The two results tell which side is missing: UnknownLink for the parent, UnknownItem for the
    // item to be moved.
    EXPECT_EQ(scene.SetParent(a, 0x10000055u), LinkResult::UnknownLink);
    EXPECT_EQ(scene.SetParent(0x10000055u, a), LinkResult::UnknownItem);
    // None of the refused calls above may have left a trace on a.
    EXPECT_EQ(scene.FindItem(a)->Parent(), 0u);

    // Aiming at an item placed under you would move it as you turn.
    EXPECT_EQ(scene.SetTarget(a, c), LinkResult::Cycle);
    EXPECT_EQ(scene.SetTarget(a, a), LinkResult::Cycle);
    // The reverse is allowed: a's position does not depend on how c is turned.
    EXPECT_EQ(scene.SetTarget(c, a), LinkResult::Done);
    const SceneItemId d = scene.AddItem(ItemKind::Object, "d")->Id();
    EXPECT_EQ(scene.SetTarget(d, a), LinkResult::Done);
    EXPECT_EQ(scene.SetTarget(a, d), LinkResult::Done);  // mutual aims are fine
    // Aiming follows positions only: d under c is fine although c aims at a,
    // which aims at d.
    EXPECT_EQ(scene.SetParent(d, c), LinkResult::Done);
    // But c aiming at e under d, and d going under c: c's turn would move
    // e, which follows c.
    const SceneItemId e = scene.AddItem(ItemKind::Object, "e")->Id();
    const SceneItemId f = scene.AddItem(ItemKind::Object, "f")->Id();
    ASSERT_EQ(scene.SetParent(e, f), LinkResult::Done);
    // This replaces c's earlier aim at a; an item has one target at a time.
    ASSERT_EQ(scene.SetTarget(c, e), LinkResult::Done);
    EXPECT_EQ(scene.SetParent(f, c), LinkResult::Cycle);
    // Parent 0 detaches an item, and no ring can come of it.
    EXPECT_EQ(scene.SetParent(c, 0), LinkResult::Done);
    EXPECT_EQ(scene.FindItem(c)->Parent(), 0u);
}

// SetLinks takes parents and targets in one batch and either applies all of it or leaves the scene
// as it was. On refusal `failed` is the index of the offending link in the batch.
TEST(Scene, LinksSetTogetherFollowTheSameRules) {
    Scene scene;
    const SceneItemId a = scene.AddItem(ItemKind::Object, "a")->Id();
    const SceneItemId b = scene.AddItem(ItemKind::Object, "b")->Id();
    const SceneItemId c = scene.AddItem(ItemKind::Light, "c")->Id();
    std::size_t failed = 99;
    // The later link of an item wins; a parent named before it is linked is fine.
    ASSERT_EQ(scene.SetLinks({{a, b, false}, {c, b, true}, {c, a, true}}, failed), LinkResult::Done);
    EXPECT_EQ(scene.FindItem(a)->Parent(), b);
    EXPECT_EQ(scene.FindItem(c)->Target(), a);

    // One batch that must be refused, with the result and the link index to be reported for it.
    struct Refused {
        const char* what;
        std::vector<ItemLink> links;
        LinkResult result;
        std::size_t failed;
    };
    // In the first batch the link at index 0 is valid and would detach a, so a still being under b
    // afterwards shows that good links are undone too. In the parent cycle a is already under b; b
    // under c and c under a close the ring, and the later of the two, index 1, is named.
    const std::vector<Refused> cases = {
        {"unknown item", {{a, 0, false}, {0x10000042, a, false}}, LinkResult::UnknownItem, 1},
        {"unknown link", {{b, 0x20000042, true}}, LinkResult::UnknownLink, 0},
        {"self target", {{c, c, true}}, LinkResult::Cycle, 0},
        {"parent cycle, latest link named", {{b, c, false}, {c, a, false}}, LinkResult::Cycle, 1},
        // b under c, which aims at a under b.
        {"cycle through a target", {{b, c, false}}, LinkResult::Cycle, 0},
    };
    // All cases run on the same scene, which works only because each refusal leaves it unchanged
    // for the next.
    for (const Refused& refused : cases) {
        SCOPED_TRACE(refused.what);
        EXPECT_EQ(scene.SetLinks(refused.links, failed), refused.result);
        EXPECT_EQ(failed, refused.failed);
        // Nothing changed.
        EXPECT_EQ(scene.FindItem(a)->Parent(), b);
        EXPECT_EQ(scene.FindItem(b)->Parent(), 0u);
        EXPECT_EQ(scene.FindItem(c)->Parent(), 0u);
        EXPECT_EQ(scene.FindItem(c)->Target(), a);
    }
}

// A delete goes down through children and also through owned bones. Items that merely aim at
// something deleted stay, with their target set to 0.
TEST(Scene, DeleteTakesChildrenAndBonesAndClearsLinks) {
    Scene scene;
    const SceneItemId root = scene.AddItem(ItemKind::Object, "root")->Id();
    const SceneItemId child = scene.AddItem(ItemKind::Object, "child")->Id();
    const SceneItemId grandchild = scene.AddItem(ItemKind::Light, "grandchild")->Id();
    const SceneItemId bone = scene.AddItem(ItemKind::Bone, "bone", child)->Id();
    const SceneItemId other = scene.AddItem(ItemKind::Camera, "other")->Id();
    scene.SetParent(child, root);
    scene.SetParent(grandchild, child);
    scene.SetTarget(other, grandchild);
    // The selection mixes one survivor with two doomed items, so it must be filtered and not
    // simply cleared.
    scene.selection = {other, grandchild, root};
    // The four are root, child, grandchild and the bone, which has no parent and goes only because
    // child owns it.
    EXPECT_EQ(scene.DeleteItem(root), 4u);
    for (SceneItemId gone : {root, child, grandchild, bone}) EXPECT_EQ(scene.FindItem(gone), nullptr);
    EXPECT_EQ(scene.FindItem(other)->Target(), 0u);
    EXPECT_EQ(scene.selection, (std::vector<SceneItemId>{other}));
    EXPECT_EQ(scene.FirstItem(ItemKind::Object), 0u);
    EXPECT_EQ(scene.FirstItem(ItemKind::Camera), other);
    // A second delete of the same identifier finds nothing and reports 0 instead of failing.
    EXPECT_EQ(scene.DeleteItem(root), 0u);
}

TEST(Scene, ItemsStartWithNineDefaultChannelsAndActive) {
    Scene scene;
    Item* camera = scene.AddItem(ItemKind::Camera, "cam");
    ASSERT_EQ(camera->ChannelCount(), 9u);
    for (int i = 0; i < 9; ++i) {
        const Channel* channel = camera->ChannelAt(static_cast<std::size_t>(i));
        EXPECT_EQ(channel->number, i);
        EXPECT_EQ(channel->item, camera->Id());
        EXPECT_EQ(channel->Name(), MotionChannelNames[i]);
        // Channels 6 to 8 are the scale and start at 1; position and rotation start at 0. Time 3.5
        // has no key near it, so this is the resting value.
        EXPECT_EQ(channel->Evaluate(3.5), i >= 6 ? 1.0 : 0.0);
        EXPECT_EQ(camera->IndexOfChannel(channel), i);
    }
    EXPECT_EQ(camera->flags & ItemActiveFlag, 1u);
    // Number 12 lies outside the nine named channels, so the name is made from the number.
    Channel* extra = camera->AddChannel(12);
    EXPECT_EQ(extra->Name(), "Channel 12");
    EXPECT_EQ(extra->item, camera->Id());
    EXPECT_EQ(camera->FindChannel(12), extra);
    // Adding a number that is already there returns the existing channel, so an item holds one
    // channel per number.
    EXPECT_EQ(camera->AddChannel(12), extra);
    EXPECT_EQ(camera->IndexOfChannel(nullptr), -1);
}

TEST(Scene, AxisLocksAreThreeBitsPerVectorOfTheChannelMask) {
    Scene scene;
    Item* item = scene.AddItem(ItemKind::Object, "a");
    // In binary 4079 is 1111 1110 1111, with only bit 4 clear. Rotation takes bits 3 to 5 and so
    // reads 101, which is 5; position and scale read 111, which is 7.
    item->lockedChannels = 4079;  // all but pitch, and bits 9-11
    EXPECT_EQ(item->AxisLocks(MotionVector::Position), 7u);
    EXPECT_EQ(item->AxisLocks(MotionVector::Rotation), 5u);
    EXPECT_EQ(item->AxisLocks(MotionVector::Scale), 7u);
    item->SetAxisLocks(MotionVector::Scale, 2);
    // Writing 2 into bits 6 to 8 clears bits 6 and 8, that is 5 << 6 = 320, and gives 3759. The
    // bits above 8 belong to no vector here and must survive.
    EXPECT_EQ(item->lockedChannels, 4079u - (5u << 6));
}

// Deletes in random order over a random hierarchy of every kind (parents,
// targets, bones, a selection), each checked against the rule worked out
// by walking the whole scene before it: what goes, which targets clear,
// the host-order walks and counts of what stays.
TEST(Scene, DeletesMatchTheRuleWorkedOutOverTheWholeScene) {
    // The seed is fixed so that a failing run can be repeated.
    std::mt19937 random(11);
    Scene scene;
    std::vector<SceneItemId> ids;
    const ItemKind kinds[3] = {ItemKind::Object, ItemKind::Light, ItemKind::Camera};
    for (int i = 0; i < 400; ++i) {
        SceneItemId id = 0;
        // About one round in five tries for a bone. If the drawn owner is not an object, id stays
        // 0 and an ordinary item is made below.
        if (i > 0 && random() % 5 == 0) {
            const SceneItemId owner = ids[random() % ids.size()];
            if (const Item* object = scene.FindItem(owner); object && object->Kind() == ItemKind::Object) {
                id = scene.AddItem(ItemKind::Bone, "b", owner)->Id();
                // Half of the bones are also children of their owner, so a delete reaches them by
                // two ways and must still count them once.
                if (random() % 2 == 0) (void)scene.SetParent(id, owner);
            }
        }
        if (id == 0) id = scene.AddItem(kinds[random() % 3], "n" + std::to_string(i))->Id();
        // The new item is not in ids yet, so it cannot be drawn as its own parent.
        if (!ids.empty() && random() % 3 != 0) (void)scene.SetParent(id, ids[random() % ids.size()]);
        ids.push_back(id);
    }
    // Some draws are refused, such as an item aiming at itself or at something below it. That is
    // fine here: the check later reads the links that were really set.
    for (int i = 0; i < 300; ++i) (void)scene.SetTarget(ids[random() % ids.size()], ids[random() % ids.size()]);
    for (int i = 0; i < 100; ++i) scene.selection.Add(ids[random() % ids.size()]);

    std::shuffle(ids.begin(), ids.end(), random);
    for (SceneItemId victim : ids) {
        // An earlier victim may have taken this one with it.
        if (scene.FindItem(victim) == nullptr) continue;
        // The rule, by walks of every item.
        std::set<SceneItemId> doomed{victim};
        // The passes repeat until one adds nothing, because a child can stand before its parent in
        // host order and is then met too early. A parent or owner of 0 is never in the set, so
        // loose items stay out.
        for (bool grew = true; grew;) {
            grew = false;
            for (const Item* item : scene.ItemsInOrder())
                if (!doomed.count(item->Id()) && (doomed.count(item->Parent()) || doomed.count(item->Owner())))
                    grew = doomed.insert(item->Id()).second;
        }
        // What should remain is recorded before the delete. Survivors are held by pointer, so the
        // comparison afterwards also demands that a delete leaves them at the same address.
        std::map<SceneItemId, SceneItemId> targets;
        std::vector<const Item*> order;
        for (const Item* item : scene.ItemsInOrder()) {
            if (doomed.count(item->Id())) continue;
            order.push_back(item);
            targets[item->Id()] = doomed.count(item->Target()) ? 0 : item->Target();
        }
        std::vector<SceneItemId> selection;
        for (SceneItemId id : scene.selection)
            if (!doomed.count(id)) selection.push_back(id);

        ASSERT_EQ(scene.DeleteItem(victim), doomed.size());
        ASSERT_EQ(scene.ItemsInOrder(), order);
        EXPECT_EQ(scene.selection, selection);
        // Kinds are numbered from 1, hence the minus one when they index this array.
        std::size_t counts[4] = {0, 0, 0, 0};
        for (const Item* item : order) {
            EXPECT_EQ(item->Target(), targets[item->Id()]);
            ++counts[static_cast<unsigned>(item->Kind()) - 1];
        }
        // The walks the host serves the module give the same order.
        std::vector<const Item*> walked;
        // Host order is objects, each followed by its bones, then lights, then cameras; the nested
        // walk rebuilds it from FirstItem and NextItem alone.
        for (ItemKind kind : kinds) {
            for (SceneItemId id = scene.FirstItem(kind); id != 0; id = scene.NextItem(id)) {
                walked.push_back(scene.FindItem(id));
                if (kind != ItemKind::Object) continue;
                for (SceneItemId bone = scene.FirstItem(ItemKind::Bone, id); bone != 0; bone = scene.NextItem(bone))
                    walked.push_back(scene.FindItem(bone));
            }
            EXPECT_EQ(scene.ItemCount(kind), counts[static_cast<unsigned>(kind) - 1]);
        }
        EXPECT_EQ(walked, order);
        // Bones are not among `kinds`, so their count needs a check of its own.
        EXPECT_EQ(scene.ItemCount(ItemKind::Bone), counts[static_cast<unsigned>(ItemKind::Bone) - 1]);
    }
    // Each identifier was either a victim itself or went with one, so nothing can be left.
    EXPECT_EQ(scene.ItemCount(), 0u);
    EXPECT_EQ(scene.FirstItem(ItemKind::Object), 0u);
}


// Null places left by deletes move with the lists: the scene left behind
// counts none.
TEST(Scene, MovesTakeTheDeletedPlacesAlong) {
    Scene holed;
    const SceneItemId first = holed.AddItem(ItemKind::Light, "a")->Id();
    for (int i = 0; i < 3; ++i) holed.AddItem(ItemKind::Light, "b");
    // Four lights less one leaves three, with a null place at the front of the list.
    holed.DeleteItem(first);
    Scene moved = std::move(holed);
    EXPECT_EQ(moved.ItemCount(ItemKind::Light), 3u);
    EXPECT_EQ(holed.ItemCount(ItemKind::Light), 0u);  // NOLINT: a moved-from scene is empty
    EXPECT_EQ(holed.ItemCount(ItemKind::Bone), 0u);
    // Moving back tests the assignment as well as the constructor, and does so into a scene that
    // was itself moved from.
    holed = std::move(moved);
    EXPECT_EQ(holed.ItemCount(ItemKind::Light), 3u);
    EXPECT_EQ(holed.ItemCount(ItemKind::Bone), 0u);
}

}  // namespace

// ForgetChanges starts a new span under a new base number; from then on the scene lists items
// handed out for changing and notes separately whether any were added or deleted.
TEST(Scene, ChangeMarksNameWhatWasReachedForChangingSinceTheLoad) {
    Scene scene;
    const SceneItemId a = scene.AddItem(ItemKind::Object, "a")->Id();
    const SceneItemId b = scene.AddItem(ItemKind::Object, "b")->Id();
    const SceneItemId c = scene.AddItem(ItemKind::Light, "c")->Id();
    EXPECT_TRUE(scene.ItemsAddedOrDeleted());
    scene.ForgetChanges();
    const std::uint64_t base = scene.ChangeBase();
    EXPECT_NE(base, 0u);
    EXPECT_FALSE(scene.ItemsAddedOrDeleted());
    EXPECT_TRUE(scene.ChangedItems().empty());

    // Lookups through a const reference hand out nothing that can be written to, so they leave no
    // mark.
    const Scene& reading = scene;
    EXPECT_NE(reading.FindItem(a), nullptr);
    EXPECT_NE(reading.FindItemByName("b"), nullptr);
    (void)reading.BonesOf(a);
    EXPECT_TRUE(scene.ChangedItems().empty());

    scene.FindItem(b)->pivotPosition[0] = 1;
    // The non-const lookup marks an item even if the caller writes nothing, because the scene
    // cannot see what is done through the pointer. b is reached twice but listed once.
    scene.FindItem(b);
    EXPECT_EQ(scene.SetParent(c, a), LinkResult::Done);  // the child changes, not the parent
    scene.FindItemByName("a");
    // The list runs in the order of first reach, not in host order.
    EXPECT_EQ(scene.ChangedItems(), (std::vector<SceneItemId>{b, c, a}));
    EXPECT_FALSE(scene.ItemsAddedOrDeleted());

    // A move keeps them, as a host taking over a loaded scene does.
    Scene moved = std::move(scene);
    EXPECT_EQ(moved.ChangeBase(), base);
    EXPECT_EQ(moved.ChangedItems().size(), 3u);

    moved.ForgetChanges();
    // Bases grow with each call, so one remembered from before cannot be taken for the present
    // one.
    EXPECT_GT(moved.ChangeBase(), base);
    EXPECT_TRUE(moved.ChangedItems().empty());
    moved.FindItem(b);
    EXPECT_EQ(moved.ChangedItems(), (std::vector<SceneItemId>{b}));
    moved.DeleteItem(c);
    EXPECT_TRUE(moved.ItemsAddedOrDeleted());
}
