#include <gtest/gtest.h>

#include "commands/VectorMemory.h"
#include "module/HostBinding.h"
#include "module/Servers.h"
#include "scene/WorldTransform.h"
#include "tests/TestMath.h"
#include "tests/scene/FakeScene.h"

namespace {

using fake::FakeScene;

Mat3 RotationOf(const Hpb& a) {
    Mat3 m;
    HpbToMat3(m, a);
    return m;
}

class PasteWorldTest : public ::testing::Test {
  protected:
    void SetUp() override {
        VectorMemory = VectorMemoryRecord{};
        scene.interface.currentTime = 1.0;
    }
    Vec3 Local(ItemId item, int first = 0) {
        return Vec3{scene.Value(item, first), scene.Value(item, first + 1), scene.Value(item, first + 2)};
    }
    Vec3 World(ItemId item) {
        Vec3 out;
        WorldPositionFromChannels(scene.ItemInfo(), scene.Channels(), item, 1.0, out, DrivenTest{ControlTestVariant::Current, 0});
        return out;
    }
    Mat3 WorldRotation(ItemId item) {
        Mat3 out;
        WorldRotationFromChannels(scene.ItemInfo(), scene.Channels(), item, 1.0, out, DrivenTest{ControlTestVariant::Current, 0});
        return out;
    }
    // A parent turned, scaled unevenly and pivoted, under a turned
    // grandparent.
    ItemId AwkwardParent() {
        const ItemId grandparent = scene.Add(ItemKindObject, "grandparent");
        scene.Set(grandparent, 0, Vec3{-2, 1, 4});
        scene.SetRotation(grandparent, Hpb{0.3, -0.2, 0.9});
        const ItemId parent = scene.Add(ItemKindObject, "parent", grandparent);
        scene.Set(parent, 0, Vec3{1, 2, 3});
        scene.SetRotation(parent, Hpb{1.1, 0.4, -0.6});
        scene.Set(parent, 6, Vec3{2, 0.5, 3});
        scene[parent].pivot = Vec3{0.5, -1, 2};
        scene[parent].pivotRotation = Hpb{0.2, 0.1, 0};
        return parent;
    }
    FakeScene scene;
};

TEST_F(PasteWorldTest, UnparentedItemTakesTheCopiedValuesAsTheyAre) {
    const ItemId item = scene.Add(ItemKindObject, "item");
    scene.Select({item});
    VectorMemory.worldPosition = Vec3{1, -2, 3.5};
    const Hpb copied{0.4, -0.3, 1.2};
    VectorMemory.worldRotation = RotationOf(copied);
    EXPECT_EQ(scene.Run(ActivatePasteWorldPosition), 0);
    ExpectVec3Near(Local(item), Vec3{1, -2, 3.5}, 0);
    EXPECT_EQ(scene.Run(ActivatePasteWorldRotation), 0);
    const Vec3 angles = Local(item, 3);
    ExpectHpbNear(Hpb{angles.x, angles.y, angles.z}, copied, 1e-15);
}

// At a pitch of a quarter turn heading and bank turn about one axis: the
// angles keyed put it all into the heading.
TEST_F(PasteWorldTest, WorldRotationAtAQuarterPitchKeysNoBank) {
    const ItemId item = scene.Add(ItemKindObject, "item");
    scene.Select({item});
    VectorMemory.worldRotation = RotationOf(Hpb{0.4, HalfPi, 0.3});
    EXPECT_EQ(scene.Run(ActivatePasteWorldRotation), 0);
    const Vec3 angles = Local(item, 3);
    EXPECT_NEAR(angles.x, 0.1, 1e-15);
    EXPECT_EQ(angles.y, HalfPi);
    EXPECT_EQ(angles.z, 0.0);
}

// Hosts up to build 598 have no general flags for the driven test: it runs
// as if bit 0x80 were set, so a controller of kind 3 drives the parent's
// rotation there, and from build 599 only with the flag.
TEST_F(PasteWorldTest, OldBuildsTestDrivenParentsAsWithFlag0x80) {
    const ItemId parent = scene.Add(ItemKindObject, "parent");
    scene[parent].controllers[ParamRotation][0] = 3;
    scene[parent].motion[ParamRotation] = Vec3{HalfPi, 0, 0};
    const ItemId child = scene.Add(ItemKindObject, "child", parent);
    scene.Select({child});
    scene.interface.generalFlags = 0;
    VectorMemory.worldPosition = Vec3{1, 0, 0};
    struct Case {
        unsigned build;
        Vec3 local;
    };
    const Case cases[] = {{598, Vec3{0, 0, 1}}, {599, Vec3{1, 0, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.build);
        scene.build = c.build;
        EXPECT_EQ(scene.Run(ActivatePasteWorldPosition), 0);
        ExpectVec3Near(Local(child), c.local, 1e-6);
    }
}

TEST_F(PasteWorldTest, ChildOfTranslatedParent) {
    const ItemId parent = scene.Add(ItemKindObject, "parent");
    scene.Set(parent, 0, Vec3{10, 0, 0});
    const ItemId child = scene.Add(ItemKindObject, "child", parent);
    scene.Select({child});
    VectorMemory.worldPosition = Vec3{10, 0, 5};
    EXPECT_EQ(scene.Run(ActivatePasteWorldPosition), 0);
    ExpectVec3Near(Local(child), Vec3{0, 0, 5}, 0);
}

TEST_F(PasteWorldTest, ChildOfScaledParentWithPivot) {
    const ItemId parent = scene.Add(ItemKindObject, "parent");
    scene.Set(parent, 6, Vec3{2, 2, 2});
    scene[parent].pivot = Vec3{1, 0, 0};
    const ItemId child = scene.Add(ItemKindObject, "child", parent);
    scene.Select({child});
    VectorMemory.worldPosition = Vec3{4, 0, 0};
    EXPECT_EQ(scene.Run(ActivatePasteWorldPosition), 0);
    ExpectVec3Near(Local(child), Vec3{3, 0, 0}, 0);
    ExpectVec3Near(World(child), Vec3{4, 0, 0}, 0);
}

TEST_F(PasteWorldTest, ChildOfAwkwardParentLandsOnTheWorldPosition) {
    const ItemId child = scene.Add(ItemKindObject, "child", AwkwardParent());
    scene.Select({child});
    VectorMemory.worldPosition = Vec3{3, -1, 7};
    EXPECT_EQ(scene.Run(ActivatePasteWorldPosition), 0);
    ExpectVec3Near(World(child), Vec3{3, -1, 7}, 1e-12);
}

TEST_F(PasteWorldTest, LockedAxesKeepTheCurrentWorldCoordinate) {
    const ItemId child = scene.Add(ItemKindObject, "child", AwkwardParent());
    scene.Set(child, 0, Vec3{1, 1, 1});
    const Vec3 before = World(child);
    scene[child].locks[ParamPosition] = 1;  // X
    scene.Select({child});
    VectorMemory.worldPosition = Vec3{3, -1, 7};
    EXPECT_EQ(scene.Run(ActivatePasteWorldPosition), 0);
    ExpectVec3Near(World(child), Vec3{before.x, -1, 7}, 1e-12);

    scene.log.clear();
    scene[child].locks[ParamPosition] = 7;
    VectorMemory.worldPosition = Vec3{100, 100, 100};
    EXPECT_EQ(scene.Run(ActivatePasteWorldPosition), 0);
    EXPECT_EQ(scene.log, std::vector<std::string>{"command Refresh"});
}

// The pivot rotation is taken out, so the item's whole world orientation
// is the copied one, under any parent. Locks do not apply.
TEST_F(PasteWorldTest, WorldRotationComesBackWithAPivotRotationAndParent) {
    const ItemId child = scene.Add(ItemKindObject, "child", AwkwardParent());
    scene[child].pivotRotation = Hpb{0.7, -0.25, 0.4};
    scene[child].locks[ParamRotation] = 7;
    const ItemId alone = scene.Add(ItemKindObject, "alone");
    scene[alone].pivotRotation = Hpb{-1.3, 0.5, 2.0};
    scene.Select({child, alone});
    VectorMemory.worldRotation = RotationOf(Hpb{2.5, 0.6, -1.9});
    EXPECT_EQ(scene.Run(ActivatePasteWorldRotation), 0);
    ExpectMat3Near(WorldRotation(child), VectorMemory.worldRotation, 1e-12);
    ExpectMat3Near(WorldRotation(alone), VectorMemory.worldRotation, 1e-12);
}

// The paste takes the pivots it needs itself at the current time: the
// parent's pivot position that it adds and the item's pivot rotation that
// it takes out. (The world transforms read pivots at time 0.)
TEST_F(PasteWorldTest, PivotsTakenOutAreTheOnesAtTheCurrentTime) {
    const ItemId parent = scene.Add(ItemKindObject, "parent");
    scene.Set(parent, 6, Vec3{2, 2, 2});
    scene[parent].pivotLater = Vec3{5, 0, 0};
    const ItemId child = scene.Add(ItemKindObject, "child", parent);
    scene[child].pivotRotationLater = Hpb{0.5, 0, 0};
    scene.Select({child});
    VectorMemory.worldPosition = Vec3{4, 0, 0};
    EXPECT_EQ(scene.Run(ActivatePasteWorldPosition), 0);
    ExpectVec3Near(Local(child), Vec3{7, 0, 0}, 0);

    EXPECT_EQ(scene.Run(ActivatePasteWorldRotation), 0);
    Hpb pivotRotation{0.5, 0, 0};
    QuantizeHpb(pivotRotation, 1);
    const Vec3 angles = Local(child, 3);
    ExpectHpbNear(Hpb{angles.x, angles.y, angles.z}, Hpb{-pivotRotation.heading, 0, 0}, 1e-15);
}

// Items are visited from the last selected to the first, and a parent is
// read when its child is visited: with the parent selected first, the
// child is placed under the parent's old transform and then carried off
// by the parent's move; with the child first, both end where they should.
TEST_F(PasteWorldTest, ParentAndChildBothSelected) {
    const ItemId parent = scene.Add(ItemKindObject, "parent");
    scene.Set(parent, 0, Vec3{10, 0, 0});
    const ItemId child = scene.Add(ItemKindObject, "child", parent);
    VectorMemory.worldPosition = Vec3{1, 2, 3};

    scene.Select({parent, child});
    EXPECT_EQ(scene.Run(ActivatePasteWorldPosition), 0);
    ExpectVec3Near(Local(child), Vec3{-9, 2, 3}, 0);
    ExpectVec3Near(World(parent), Vec3{1, 2, 3}, 0);
    ExpectVec3Near(World(child), Vec3{-8, 4, 6}, 0);

    scene.Select({child, parent});
    EXPECT_EQ(scene.Run(ActivatePasteWorldPosition), 0);
    ExpectVec3Near(World(child), Vec3{1, 2, 3}, 0);
}

// A refresh that leaves nothing selected: the frame goes on with no item,
// and as that is not one item, dynamic update is still switched around it.
TEST_F(PasteWorldTest, RefreshThatEmptiesTheSelectionVisitsNoItem) {
    const ItemId a = scene.Add(ItemKindObject, "a");
    scene.interface.generalFlags = 0x800;
    scene.interface.dynamicUpdate = 2;
    scene.onCommand = [this](const std::string& text) {
        if (text == "DirtyMotion") scene.Select({});
    };
    for (auto activate : {ActivatePasteWorldPosition, ActivatePasteWorldRotation}) {
        scene.log.clear();
        scene.Select({a});
        EXPECT_EQ(scene.Run(activate), 0);
        const std::vector<std::string> expected = {"command DirtyMotion", "command DynamicUpdate 0",
                                                   "command DynamicUpdate 2", "command Refresh"};
        EXPECT_EQ(scene.log, expected);
    }
}

TEST_F(PasteWorldTest, FrameAroundTheWorkers) {
    const ItemId a = scene.Add(ItemKindObject, "a");
    const ItemId b = scene.Add(ItemKindObject, "b");
    struct Case {
        unsigned build;
        unsigned flags;
        int mode;
        std::vector<ItemId> selection;
        std::vector<std::string> log;  // "keys" stands for an item's three keys
    };
    const Case cases[] = {
        {4095, 0, 2, {a, b}, {"command DynamicUpdate 0", "keys b", "keys a", "command DynamicUpdate 2", "command Refresh"}},
        {4095, 0, 2, {a}, {"keys a", "command Refresh"}},
        {4095, 0x800, 0, {a}, {"command DirtyMotion", "keys a", "command Refresh"}},
        {1166, 0x80, 0, {a}, {"command RefreshNow", "keys a", "command Refresh"}},
        {1165, 0x80, 0, {a}, {"keys a", "command Refresh"}},
    };
    for (const Case& c : cases) {
        for (auto activate : {ActivatePasteWorldPosition, ActivatePasteWorldRotation}) {
            SCOPED_TRACE(testing::Message() << "build " << c.build << ", " << c.selection.size() << " items");
            scene.log.clear();
            scene.build = c.build;
            scene.interface.generalFlags = c.flags;
            scene.interface.dynamicUpdate = c.mode;
            scene.Select(c.selection);
            EXPECT_EQ(scene.Run(activate), 0);
            std::vector<std::string> log;
            for (const std::string& line : scene.log) {
                if (line.rfind("key ", 0) != 0) log.push_back(line);
                else if (line.find(".x ") != std::string::npos || line.find(".h ") != std::string::npos)
                    log.push_back("keys " + line.substr(4, 1));
            }
            EXPECT_EQ(log, c.log);
        }
    }
}

}  // namespace
