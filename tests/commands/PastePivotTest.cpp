/*
 * Checks the pastes of pivot position and pivot rotation, which work through host commands and not
 * through keys. A pivot command acts on the selection, so each item is selected alone, given its
 * pivot, and the selection is put back at the end. The tests read this sequence from the fake
 * scene's log. The module walks its own allocated copy of the selection, which is why some tests
 * change the list during the loop or make the allocation fail.
 */
#include <gtest/gtest.h>

#include "commands/VectorMemory.h"
#include "module/Memory.h"
#include "module/Servers.h"
#include "tests/scene/FakeScene.h"

namespace {

using fake::FakeScene;

// Three kinds of item are used, so the same commands are seen on an object, a light and a camera.
class PastePivotTest : public ::testing::Test {
  protected:
    void SetUp() override {
        VectorMemory = VectorMemoryRecord{};
        VectorMemory.pivotPosition = Vec3{0.1, 2, -3};
        // Pivot rotations are held in degrees here. The bank is one single-precision step above
        // 90, which nine significant digits still show as 90.0000076.
        VectorMemory.pivotRotation = Vec3{45, -30, 90.00000762939453};
        a = scene.Add(ItemKindObject, "a");
        b = scene.Add(ItemKindLight, "b");
        c = scene.Add(ItemKindCamera, "c");
    }
    FakeScene scene;
    ItemId a = 0, b = 0, c = 0;
};

// With one item there is nothing to add back, and dynamic update stays as it is although the mode
// is 2.
TEST_F(PastePivotTest, OneItemIsSelectedGivenThePivotAndRefreshed) {
    scene.Select({a});
    scene.interface.dynamicUpdate = 2;
    EXPECT_EQ(scene.Run(ActivatePastePivotPosition), 0);
    const std::vector<std::string> position = {"command SelectItem 10000000", "command PivotPosition 0.1 2 -3",
                                               "command Refresh"};
    EXPECT_EQ(scene.log, position);

    scene.log.clear();
    EXPECT_EQ(scene.Run(ActivatePastePivotRotation), 0);
    const std::vector<std::string> rotation = {"command SelectItem 10000000",
                                               "command PivotRotation 45 -30 90.0000076", "command Refresh"};
    EXPECT_EQ(scene.log, rotation);
}

// After the loop only the last item, c, is selected, so just b and then a need adding. Dynamic
// update is switched back on after that and before the refresh, so the restoring is covered by the
// switch as well.
TEST_F(PastePivotTest, ThreeItemsInOrderThenTheSelectionAddedBackInReverse) {
    for (int mode : {0, 2}) {
        SCOPED_TRACE(testing::Message() << "dynamic update " << mode);
        scene.log.clear();
        scene.Select({a, b, c});
        scene.interface.dynamicUpdate = mode;
        EXPECT_EQ(scene.Run(ActivatePastePivotPosition), 0);
        std::vector<std::string> expected;
        if (mode) expected.push_back("command DynamicUpdate 0");
        // These are the ids of a, b and c, in the order in which SetUp adds them.
        for (const char* id : {"10000000", "20000000", "30000000"}) {
            expected.push_back(std::string("command SelectItem ") + id);
            expected.push_back("command PivotPosition 0.1 2 -3");
        }
        expected.push_back("command AddToSelection 20000000");
        expected.push_back("command AddToSelection 10000000");
        if (mode) expected.push_back("command DynamicUpdate 2");
        expected.push_back("command Refresh");
        EXPECT_EQ(scene.log, expected);
    }
}

// A host whose selection list changes under the module as it selects: the
// module's own copy keeps the loop on the items the user selected, and
// the list ends as the restore leaves it.
TEST_F(PastePivotTest, LiveSelectionListCannotDerailTheLoop) {
    scene.liveSelection = true;
    scene.Select({a, b, c});
    EXPECT_EQ(scene.Run(ActivatePastePivotPosition), 0);
    int pivotCommands = 0;
    // Adds 1 for each line that starts with the command: rfind from position 0 can match only
    // there.
    for (const std::string& line : scene.log) pivotCommands += line.rfind("command PivotPosition", 0) == 0;
    EXPECT_EQ(pivotCommands, 3);
    // Selecting c drops the others, then b and a are added behind it, so the list ends in reverse
    // order.
    EXPECT_EQ(scene.Selection(), (std::vector<ItemId>{c, b, a}));
}

// Nine digits are significant digits, not decimals: 1234567.891 loses its last digit, 1e-10 stays
// short, and negative zero keeps its sign.
TEST_F(PastePivotTest, NumbersInNineSignificantDigits) {
    struct Case {
        Vec3 pivot;
        const char* command;
    };
    const Case cases[] = {
        {{1.0 / 3, -2.0 / 3, 1e-10}, "command PivotPosition 0.333333333 -0.666666667 1e-10"},
        {{123456789012.0, 0.5, -0.0}, "command PivotPosition 1.23456789e+11 0.5 -0"},
        {{1e300, 100, 1234567.891}, "command PivotPosition 1e+300 100 1234567.89"},
    };
    scene.Select({a});
    for (const Case& k : cases) {
        scene.log.clear();
        VectorMemory.pivotPosition = k.pivot;
        EXPECT_EQ(scene.Run(ActivatePastePivotPosition), 0);
        ASSERT_EQ(scene.log.size(), 3u);
        EXPECT_EQ(scene.log[1], k.command);
    }
}

// Locked axes keep the pivot the item has now: at the current time (the
// copy reads pivots at time 0).
TEST_F(PastePivotTest, LockedAxesKeepTheItemsCurrentPivot) {
    scene[a].locks[ParamRotation] = 1;  // heading
    scene[b].locks[ParamPosition] = 6;  // Y and Z
    // Runs once at time 0 and once later. In the second round the pivots for time 0 hold other
    // numbers, so reading them in place of the current ones would change the command.
    for (double time : {0.0, 2.0}) {
        SCOPED_TRACE(time);
        scene.interface.currentTime = time;
        const Hpb pivotRotation{HalfPi, 0.1, 0.2};
        const Vec3 pivot{7, 8, 9};
        if (time == 0.0) {
            scene[a].pivotRotation = pivotRotation;
            scene[b].pivot = pivot;
        } else {
            scene[a].pivotRotation = Hpb{0.3, 0, 0};
            scene[a].pivotRotationLater = pivotRotation;
            scene[b].pivot = Vec3{1, 1, 1};
            scene[b].pivotLater = pivot;
        }
        scene.log.clear();
        scene.Select({a});
        // Only the heading is locked: it comes from the item, a quarter turn written as
        // 90.0000076, while pitch and bank come from the memory.
        EXPECT_EQ(scene.Run(ActivatePastePivotRotation), 0);
        // The current heading in degrees, as the copy would store it.
        EXPECT_EQ(scene.log[1], "command PivotRotation 90.0000076 -30 90.0000076");

        scene.log.clear();
        scene.Select({b});
        EXPECT_EQ(scene.Run(ActivatePastePivotPosition), 0);
        // Mask 6 is Y and Z, so X is the copied 0.1 and the item keeps its own 8 and 9.
        EXPECT_EQ(scene.log[1], "command PivotPosition 0.1 8 9");
    }
}

// The fully locked item b is still selected in its turn, and being last it stays selected. The
// restore therefore runs as usual and adds only a.
TEST_F(PastePivotTest, AllAxesLockedSelectsButSetsNoPivot) {
    scene[b].locks[ParamPosition] = 7;
    scene.Select({a, b});
    EXPECT_EQ(scene.Run(ActivatePastePivotPosition), 0);
    const std::vector<std::string> expected = {"command SelectItem 10000000", "command PivotPosition 0.1 2 -3",
                                               "command SelectItem 20000000", "command AddToSelection 10000000",
                                               "command Refresh"};
    EXPECT_EQ(scene.log, expected);
}

// The copy is taken before anything is sent to the host, so a failure leaves no half-changed
// selection or dynamic update behind. The command still returns 0.
TEST_F(PastePivotTest, FailedSelectionCopyShowsErrAndChangesNothing) {
    scene.Select({a, b});
    scene.interface.dynamicUpdate = 2;
    const int live = LiveAllocations();
    FailAllocationAfter(1);
    EXPECT_EQ(scene.Run(ActivatePastePivotRotation), 0);
    // Switched off before the checks, so that the second run below can allocate again.
    FailAllocationAfter(0);
    EXPECT_EQ(scene.log, std::vector<std::string>{"error err"});
    EXPECT_EQ(LiveAllocations(), live);

    scene.log.clear();
    EXPECT_EQ(scene.Run(ActivatePastePivotRotation), 0);
    // An unchanged count after a run that succeeds shows that the copy of the selection is
    // released there too.
    EXPECT_EQ(LiveAllocations(), live);
}

}  // namespace
