/*
 * Checks what the copy command stores in the global VectorMemory and what the memorize command
 * stores in ReferenceItem. Each test builds a small fake scene, runs a command through it, then
 * compares the stored values and the log of messages and commands. Both stores outlive a test, so
 * they are reset before use. Tests for runs that must store nothing first put in a recognizable
 * value and look for it afterwards.
 */
#include <gtest/gtest.h>

#include "commands/VectorMemory.h"
#include "module/HostBinding.h"
#include "module/Servers.h"
#include "tests/TestMath.h"
#include "tests/scene/FakeScene.h"

namespace {

using fake::FakeScene;

const Mat3 Identity3 = {{1, 0, 0, 0, 1, 0, 0, 0, 1}};

// Starts each test with cleared memory and one selected object without a parent, so that its local
// and world positions agree until a test changes that.
class CopyTest : public ::testing::Test {
  protected:
    void SetUp() override {
        VectorMemory = VectorMemoryRecord{};
        item = scene.Add(ItemKindObject, "box");
        scene.Select({item});
    }
    FakeScene scene;
    ItemId item = 0;
};

// The neutral scale is 1, not 0: the cleared memory has to be overwritten by the copy for this to
// hold.
TEST_F(CopyTest, ItemAtTheOriginGivesTheNeutralTransform) {
    EXPECT_EQ(scene.Run(ActivateCopyMemVec), 0);
    ExpectVec3Near(VectorMemory.worldPosition, Vec3{0, 0, 0}, 0);
    ExpectMat3Near(VectorMemory.worldRotation, Identity3, 0);
    ExpectVec3Near(VectorMemory.scale, Vec3{1, 1, 1}, 0);
    EXPECT_EQ(scene.log, std::vector<std::string>{"info <0, 0, 0> | box"});
}

// The message rounds to six significant digits, as in 123456789 giving 1.23457e+08, while tests
// below show that the stored values keep their full precision.
TEST_F(CopyTest, MessageNumbersInTheShortestPercentGForm) {
    struct Case {
        Vec3 position;
        const char* message;
    };
    const Case cases[] = {
        {{1, 2.5, -3}, "info <1, 2.5, -3> | box"},
        {{0.1, 1e-7, 123456789}, "info <0.1, 1e-07, 1.23457e+08> | box"},
        {{-1e-5, 1.0 / 3, 1e300}, "info <-1e-05, 0.333333, 1e+300> | box"},
    };
    for (const Case& c : cases) {
        scene.log.clear();
        scene.Set(item, 0, c.position);
        EXPECT_EQ(scene.Run(ActivateCopyMemVec), 0);
        // Fatal, because the next line indexes the log.
        ASSERT_EQ(scene.log.size(), 1u);
        EXPECT_EQ(scene.log[0], c.message);
    }
}

// The parent is moved, turned and scaled so that local and world values differ. The item's x of 1
// is doubled by the parent's scale, turned by the quarter heading onto -Z and moved by 10, which
// gives (10, 0, -2). The item's own pivot of 0.5 does not enter into it.
TEST_F(CopyTest, CopiesLocalWorldAndPivotValues) {
    const ItemId parent = scene.Add(ItemKindObject, "parent");
    scene.Set(parent, 0, Vec3{10, 0, 0});
    scene.SetRotation(parent, Hpb{HalfPi, 0, 0});
    scene.Set(parent, 6, Vec3{2, 2, 2});
    scene[item].parent = parent;
    // Any time but 0 will do: it makes the fake's "later" pivots the current ones, so a copy that
    // read pivots at the current time would store 9s and fail.
    scene.interface.currentTime = 1.0;
    scene.Set(item, 0, Vec3{1, 0, 0});
    scene.SetRotation(item, Hpb{0.25, 0.5, 0.75});
    scene.Set(item, 6, Vec3{3, 4, 5});
    scene[item].pivot = Vec3{0.5, 0, 0};
    scene[item].pivotLater = Vec3{9, 9, 9};
    scene[item].pivotRotation = Hpb{HalfPi, 0, 0};
    scene[item].pivotRotationLater = Hpb{0, 0, 0};

    EXPECT_EQ(scene.Run(ActivateCopyMemVec), 0);
    ExpectVec3Near(VectorMemory.position, Vec3{1, 0, 0}, 0);
    ExpectHpbNear(VectorMemory.rotation, Hpb{0.25, 0.5, 0.75}, 0);
    ExpectVec3Near(VectorMemory.scale, Vec3{3, 4, 5}, 0);
    // Pivot values at time 0; the pivot rotation in degrees through the
    // host's single-precision rounding with the nudge.
    ExpectVec3Near(VectorMemory.pivotPosition, Vec3{0.5, 0, 0}, 0);
    // The expected heading is one single-precision step, 2^-17, above 90.
    ExpectVec3Near(VectorMemory.pivotRotation, Vec3{90.00000762939453, 0, 0}, 0);
    ExpectVec3Near(VectorMemory.worldPosition, Vec3{10, 0, -2}, 1e-14);
    // Rows of unit length show that neither the parent's scale nor the item's own has leaked into
    // the stored rotation.
    for (int row = 0; row < 3; ++row) {
        const double* r = &VectorMemory.worldRotation.m[3 * row];
        EXPECT_NEAR(r[0] * r[0] + r[1] * r[1] + r[2] * r[2], 1.0, 1e-15);
    }
}

// What a driven vector gives: the host's value, not the keys. Channels hold
// (1, 2, 3) and friends; the host reports (7, 8, 9) for every vector.
struct DrivenCase {
    const char* what;
    unsigned build;
    unsigned generalFlags;
    bool enabledHandler;
    bool disabledHandler;
    // The two kinds are put on the second of the vector's controllers, so a test for driven motion
    // that looked at the first one only would miss them.
    int rotationKind;
    int positionKind;
    // Which vectors are expected to come from the host; the others must come from the channels.
    bool hostPosition, hostRotation, hostScale;
};

// Rows come in pairs on either side of a build limit. Rotation kind 3 without flags is driven at
// build 598 but not at 599, and rotation kind 2 without flags at 1538 but not at 1539. An enabled
// handler drives all three vectors whatever the flags, and a disabled one drives none.
const DrivenCase DrivenCases[] = {
    {"nothing", 4095, 0x880, false, false, 0, 0, false, false, false},
    {"enabled motion handler", 4095, 0, true, false, 0, 0, true, true, true},
    {"disabled motion handler", 4095, 0x880, false, true, 0, 0, false, false, false},
    {"legacy: rotation kind 2 without flags", 1538, 0, false, false, 2, 0, false, true, false},
    {"legacy: position kind 3 never", 1538, 0x880, false, false, 0, 3, false, false, false},
    {"legacy: old build counts kind 3 always", 598, 0, false, false, 3, 0, false, true, false},
    {"legacy: build 599 reads the flags", 599, 0, false, false, 3, 0, false, false, false},
    {"current: rotation kind 2 without flags", 1539, 0, false, false, 2, 0, false, false, false},
    {"current: rotation kind 2 with 0x800", 1539, 0x800, false, false, 2, 0, false, true, false},
    {"current: position kind 3 with 0x80", 4095, 0x80, false, false, 0, 3, true, false, false},
};

TEST_F(CopyTest, DrivenVectorsAreCopiedFromTheHostsValue) {
    for (const DrivenCase& c : DrivenCases) {
        SCOPED_TRACE(c.what);
        fake::Item& i = scene[item];
        // One item serves every row, so handlers left from the row before have to go first.
        i.handlers.clear();
        if (c.disabledHandler) i.handlers.push_back({"Off", true});
        if (c.enabledHandler) i.handlers.push_back({"On", false});
        i.controllers[ParamRotation][1] = c.rotationKind;
        i.controllers[ParamPosition][1] = c.positionKind;
        scene.build = c.build;
        scene.interface.generalFlags = c.generalFlags;
        scene.Set(item, 0, Vec3{1, 2, 3});
        scene.SetRotation(item, Hpb{0.1, 0.2, 0.3});
        scene.Set(item, 6, Vec3{4, 5, 6});
        // Every host value differs from its channel value, so the result shows which source was
        // read.
        i.motion[ParamPosition] = Vec3{7, 8, 9};
        i.motion[ParamRotation] = Vec3{0.7, 0.8, 0.9};
        i.motion[ParamScale] = Vec3{7, 8, 9};

        ASSERT_EQ(scene.Run(ActivateCopyMemVec), 0);
        Hpb hostRotation{0.7, 0.8, 0.9};
        // A rotation taken from the host is expected after rounding, one taken from the channels
        // exactly as keyed.
        QuantizeHpb(hostRotation, 0);
        ExpectVec3Near(VectorMemory.position, c.hostPosition ? Vec3{7, 8, 9} : Vec3{1, 2, 3}, 0);
        ExpectHpbNear(VectorMemory.rotation, c.hostRotation ? hostRotation : Hpb{0.1, 0.2, 0.3}, 0);
        ExpectVec3Near(VectorMemory.scale, c.hostScale ? Vec3{7, 8, 9} : Vec3{4, 5, 6}, 0);
        // The world position takes the same values.
        ExpectVec3Near(VectorMemory.worldPosition, VectorMemory.position, 0);
    }
}

// A refresh needs both a new enough build and bit 0x80 or 0x800. Flags of 0x7F hold neither bit
// and give none, and build 1165 gives none even with both. The command is RefreshNow at 1166 and
// DirtyMotion at 1539, and it must come before the message.
TEST_F(CopyTest, RefreshesBeforeReadingOnNewerBuildsWhenMotionIsDriven) {
    struct Case {
        unsigned build;
        unsigned flags;
        const char* refresh;  // null: none
    };
    const Case cases[] = {{1165, 0x880, nullptr}, {1166, 0x80, "RefreshNow"}, {1166, 0x800, "RefreshNow"},
                          {1166, 0x7F, nullptr},  {1539, 0x80, "DirtyMotion"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.build);
        scene.log.clear();
        scene.build = c.build;
        scene.interface.generalFlags = c.flags;
        EXPECT_EQ(scene.Run(ActivateCopyMemVec), 0);
        std::vector<std::string> expected;
        if (c.refresh) expected.push_back(std::string("command ") + c.refresh);
        expected.push_back("info <0, 0, 0> | box");
        EXPECT_EQ(scene.log, expected);
    }
}

// The hook empties the selection while the refresh runs, so the command has to look at the
// selection again afterwards. It still returns 0, but shows no message and stores nothing.
TEST_F(CopyTest, RefreshThatEmptiesTheSelectionKeepsTheMemory) {
    VectorMemory.position = Vec3{5, 5, 5};
    scene.Set(item, 0, Vec3{1, 2, 3});
    scene.interface.generalFlags = 0x80;
    scene.onCommand = [this](const std::string& text) {
        if (text == "DirtyMotion") scene.Select({});
    };
    EXPECT_EQ(scene.Run(ActivateCopyMemVec), 0);
    EXPECT_EQ(scene.log, std::vector<std::string>{"command DirtyMotion"});
    ExpectVec3Near(VectorMemory.position, Vec3{5, 5, 5}, 0);
}

// The two early exits differ only in their result, 0 for nothing selected and 2 for a missing
// service; the memory stays either way.
TEST_F(CopyTest, EmptySelectionOrMissingServiceKeepsTheMemory) {
    VectorMemory.position = Vec3{5, 5, 5};
    scene.Select({});
    EXPECT_EQ(scene.Run(ActivateCopyMemVec), 0);
    scene.Select({item});
    scene.missing = {"Animation Envelopes"};
    EXPECT_EQ(scene.Run(ActivateCopyMemVec), 2);
    ExpectVec3Near(VectorMemory.position, Vec3{5, 5, 5}, 0);
}

// The lamp is first in the selection and so is the one memorized, which also shows that the item
// need not be an object. The lookups are compared as a list, so their order and the absence of any
// others count too.
TEST(MemItemTest, MemorizesTheFirstSelectedItemThroughTheVersionThreeNames) {
    FakeScene scene;
    ReferenceItem = 0;
    const ItemId first = scene.Add(ItemKindLight, "lamp");
    const ItemId second = scene.Add(ItemKindObject, "box");
    scene.Select({first, second});
    EXPECT_EQ(scene.Run(ActivateMemItem), 0);
    EXPECT_EQ(ReferenceItem, first);
    EXPECT_EQ(scene.log, std::vector<std::string>{"info cRot memorized | lamp"});
    EXPECT_EQ(scene.lookups, (std::vector<std::string>{"LW Interface Info 3", "LW Item Info 3", "Info Messages 2"}));

    scene.Select({});
    EXPECT_EQ(scene.Run(ActivateMemItem), 0);
    EXPECT_EQ(ReferenceItem, first);

    scene.Select({second});
    scene.missing = {"LW Item Info 3"};
    EXPECT_EQ(scene.Run(ActivateMemItem), 2);
    EXPECT_EQ(ReferenceItem, first);
    // Leaves no memorized item behind for tests that run later in the same program.
    ReferenceItem = 0;
}

}  // namespace
