/*
 * Checks which parts of an item count as driven, given as a mask of 1 for position, 2 for rotation
 * and 4 for scale. A FakeScene holds the motion handlers, controller kinds, target and driver
 * answers, and the tests compare the mask from ItemDrivenMask with the one expected. The two
 * control test variants are called directly and also through the builds that bind them, 1538 for
 * legacy and 1539 for current. The scene's count of Item Info calls shows where the host must not
 * be asked at all.
 */
#include "scene/DrivenTest.h"

#include <gtest/gtest.h>

#include "FakeScene.h"
#include "module/HostBinding.h"

namespace {

using fake::FakeScene;

// An Unset variant (a bundle that was never bound) drives nothing and
// asks the host nothing.
TEST(DrivenTest, NothingIsDrivenWithoutABoundVariant) {
    // The item has an enabled handler and a rotation controller of kind 2, either of which would
    // drive it under a bound variant, so a result of 0 can only come from Unset.
    FakeScene scene;
    ItemId item = scene.Add(ItemKindObject, "driven");
    scene[item].handlers = {{"Enabled", false}};
    scene[item].controllers[ParamRotation][0] = 2;
    scene.itemInfoCalls = 0;
    EXPECT_EQ(ItemDrivenMask(scene.ItemInfo(), item, DrivenTest{ControlTestVariant::Unset, 0x880}), 0u);
    EXPECT_EQ(scene.itemInfoCalls, 0);
}

// The variant a host of `build` binds, with the flags.
DrivenTest TestOf(unsigned build, unsigned flags) { return DrivenTest{HostProfileFor(build).controlTest, flags}; }

// Each test gets a fresh scene with one item that has no handlers and no target.
class DrivenTestTest : public ::testing::Test {
  protected:
    void SetUp() override { item = scene.Add(ItemKindObject, "item"); }
    // Sets the controller kinds of the three axes of one parameter; those of the other parameters
    // stay as they were.
    void Kinds(int code, int a, int b, int c) {
        scene[item].controllers[code][0] = a;
        scene[item].controllers[code][1] = b;
        scene[item].controllers[code][2] = c;
    }
    FakeScene scene;
    ItemId item = 0;
};

TEST_F(DrivenTestTest, AnEnabledMotionHandlerDrivesEverything) {
    struct Case {
        std::vector<fake::Handler> handlers;
        DrivenMask expected;
    };
    // Rotation kind 2 counts in both variants with flags 0x800, so "the
    // ControlTest result" is 2 here.
    Kinds(ParamRotation, 2, 0, 0);
    // The flag beside each name means disabled. One enabled handler gives 7 (1 + 2 + 4) wherever
    // it stands in the list; with none enabled, the 2 of the rotation controller remains.
    const Case cases[] = {
        {{}, 2},
        {{{"Off", true}, {"On", false}}, 7},
        {{{"On", false}}, 7},
        {{{"Off", true}, {"AlsoOff", true}}, 2},
    };
    // These builds lie on either side of the change of variant, so the handler rule is checked
    // with both.
    for (unsigned build : {1538u, 1539u}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "build " << build << ", " << c.handlers.size() << " handlers");
            scene[item].handlers = c.handlers;
            EXPECT_EQ(ItemDrivenMask(scene.ItemInfo(), item, TestOf(build, 0x800)), c.expected);
        }
    }
}

// One row: the state given to the item, the flags, and the mask each variant must return for it.
struct KindCase {
    const char* what;
    int code;
    int kinds[3];
    bool target;
    unsigned flags;
    // The fake's answer when asked for the item's rotation driver.
    int rotationDriver;
    int vectorDriver;  // slot-31 answer for `code`
    // The legacy column holds only 0 or 2, since no position or scale row counts there; the
    // current column can also hold 1 or 4.
    DrivenMask legacy;
    DrivenMask current;
};

// Neighbouring rows differ in one input to show what decides. Rotation kind 5 with a driver gives
// 2 in the current variant under 0x800 but 0 under 0x80 alone, and 0 in the legacy one both times.
// Rotation kind 2 counts in the legacy variant even with flags 0.
const KindCase KindCases[] = {
    {"kind 0 never", ParamRotation, {0, 0, 0}, true, 0x880, 1, 1, 0, 0},
    {"rotation kind 2", ParamRotation, {0, 0, 2}, false, 0, 0, 0, 2, 0},
    {"rotation kind 2, controllers", ParamRotation, {0, 0, 2}, false, 0x800, 0, 0, 2, 2},
    {"rotation kind 2, drivers only", ParamRotation, {2, 2, 2}, false, 0x80, 0, 0, 2, 0},
    {"rotation kind 4", ParamRotation, {4, 0, 0}, false, 0x800, 0, 0, 2, 2},
    {"rotation kind 1 without target", ParamRotation, {1, 0, 0}, false, 0x880, 0, 0, 0, 0},
    {"rotation kind 1 with target", ParamRotation, {1, 0, 0}, true, 0x800, 0, 0, 2, 2},
    {"rotation kind 1 with target, drivers only", ParamRotation, {1, 0, 0}, true, 0x80, 0, 0, 2, 0},
    {"rotation kind 3 without 0x80", ParamRotation, {3, 0, 0}, false, 0x800, 0, 0, 0, 0},
    {"rotation kind 3 with 0x80", ParamRotation, {3, 0, 0}, false, 0x80, 0, 0, 2, 2},
    {"rotation kind 5 without driver", ParamRotation, {0, 5, 0}, false, 0x800, 0, 0, 0, 0},
    {"rotation kind 5 with driver", ParamRotation, {0, 5, 0}, false, 0x800, 1, 0, 0, 2},
    {"rotation kind 5 with driver, drivers only", ParamRotation, {0, 5, 0}, false, 0x80, 1, 0, 0, 0},
    {"rotation kind 6 with slot 31", ParamRotation, {6, 0, 0}, false, 0x800, 0, 1, 0, 2},
    {"rotation kind 6 without slot 31", ParamRotation, {6, 0, 0}, false, 0x800, 0, 0, 0, 0},
    {"position kind 3 with 0x80", ParamPosition, {0, 3, 0}, false, 0x80, 0, 0, 0, 1},
    {"position kind 2", ParamPosition, {2, 2, 2}, true, 0x880, 0, 0, 0, 0},
    {"position kind 6 with slot 31", ParamPosition, {0, 0, 6}, false, 0x800, 0, 1, 0, 1},
    {"position kind 6 with slot 31, drivers only", ParamPosition, {0, 0, 6}, false, 0x80, 0, 1, 0, 0},
    {"scale kind 3 with 0x80", ParamScale, {3, 3, 3}, false, 0x80, 0, 0, 0, 4},
    {"scale kind 4", ParamScale, {4, 0, 0}, false, 0x880, 0, 0, 0, 0},
    {"scale kind 6 with slot 31", ParamScale, {0, 6, 0}, false, 0x800, 0, 1, 0, 4},
    {"kinds outside the set", ParamRotation, {-1, 32, 1000}, true, 0x880, 1, 1, 0, 0},
};

TEST_F(DrivenTestTest, ControllerKindsCountAsEachVariantSays) {
    const ItemId other = scene.Add(ItemKindObject, "target");
    for (const KindCase& c : KindCases) {
        SCOPED_TRACE(c.what);
        // Clears whatever the last row set. The item is overwritten where it stands, so the scene
        // still finds it, but its id is cleared too and has to be put back.
        scene[item] = fake::Item{};
        scene[item].id = item;
        Kinds(c.code, c.kinds[0], c.kinds[1], c.kinds[2]);
        scene[item].target = c.target ? other : 0;
        scene[item].rotationDriver = c.rotationDriver;
        scene[item].vectorDriver[c.code] = c.vectorDriver;
        EXPECT_EQ(ControlTestLegacy(scene.ItemInfo(), item, c.flags), c.legacy);
        EXPECT_EQ(ControlTestCurrent(scene.ItemInfo(), item, c.flags), c.current);
        // The same row again through ItemDrivenMask: the item has no handlers now, so the
        // variant's own answer must come through unchanged.
        EXPECT_EQ(ItemDrivenMask(scene.ItemInfo(), item, TestOf(1538, c.flags)), c.legacy);
        EXPECT_EQ(ItemDrivenMask(scene.ItemInfo(), item, TestOf(1539, c.flags)), c.current);
    }
}

// 0x7F sets every bit below 0x80, so neither 0x80 nor 0x800 is present. The kinds would count
// under 0x800, and the call count shows that the variant returns before it reads them.
TEST_F(DrivenTestTest, CurrentVariantAsksNothingWithoutEitherFlag) {
    Kinds(ParamRotation, 2, 2, 2);
    scene.itemInfoCalls = 0;
    EXPECT_EQ(ControlTestCurrent(scene.ItemInfo(), item, 0x7F), 0u);
    EXPECT_EQ(scene.itemInfoCalls, 0);
}

}  // namespace
