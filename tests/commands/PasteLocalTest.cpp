/*
 * Checks the pastes of local position, rotation and scale: the memory is filled by hand, a command
 * runs on a fake scene, and its keys and commands are read back from the log. Channels are
 * numbered 0 to 2 for position, 3 to 5 for rotation and 6 to 8 for scale. Items are keyed in
 * selection order and a single refresh closes the run, even when no key was set. The order of log
 * lines is part of what is checked.
 */
#include <gtest/gtest.h>

#include "commands/VectorMemory.h"
#include "module/Servers.h"
#include "tests/scene/FakeScene.h"

namespace {

using fake::FakeScene;

class PasteLocalTest : public ::testing::Test {
  protected:
    void SetUp() override {
        VectorMemory = VectorMemoryRecord{};
        VectorMemory.position = Vec3{1, 2, 3};
        VectorMemory.rotation = Hpb{0.1, 0.2, 0.3};
        VectorMemory.scale = Vec3{4, 5, 6};
        a = scene.Add(ItemKindObject, "a");
        b = scene.Add(ItemKindObject, "b");
        scene.interface.currentTime = 0.5;
    }
    FakeScene scene;
    ItemId a = 0, b = 0;
};

// The log is cleared between commands but the scene is not. Every key still reads "created",
// because each command works on channels that the ones before it left empty.
TEST_F(PasteLocalTest, EachCommandKeysItsThreeChannelsAtTheCurrentTime) {
    struct Case {
        int (*activate)(int, GlobalLookup, void*, void*);
        std::vector<std::string> log;
    };
    const Case cases[] = {
        {ActivatePastePosition,
         {"key a position.x 0.5 1 created", "key a position.y 0.5 2 created", "key a position.z 0.5 3 created"}},
        {ActivatePasteRotation,
         {"key a rotation.h 0.5 0.1 created", "key a rotation.p 0.5 0.2 created", "key a rotation.b 0.5 0.3 created"}},
        {ActivatePasteScale,
         {"key a scale.x 0.5 4 created", "key a scale.y 0.5 5 created", "key a scale.z 0.5 6 created"}},
    };
    scene.Select({a});
    for (const Case& c : cases) {
        scene.log.clear();
        EXPECT_EQ(scene.Run(c.activate), 0);
        std::vector<std::string> expected = c.log;
        expected.push_back("command Refresh");
        EXPECT_EQ(scene.log, expected);
    }
}

// Locks are a bit mask with 1 for X, 2 for Y and 4 for Z, so 7 locks all three. Item b therefore
// adds no line, and when it is selected alone only the refresh remains.
TEST_F(PasteLocalTest, LockedAxesAreLeftAlone) {
    scene[a].locks[ParamPosition] = 1;  // X
    scene[b].locks[ParamPosition] = 7;
    scene.Select({a, b});
    EXPECT_EQ(scene.Run(ActivatePastePosition), 0);
    const std::vector<std::string> expected = {"key a position.y 0.5 2 created", "key a position.z 0.5 3 created",
                                               "command Refresh"};
    EXPECT_EQ(scene.log, expected);

    scene.log.clear();
    scene.Select({b});
    EXPECT_EQ(scene.Run(ActivatePastePosition), 0);
    EXPECT_EQ(scene.log, std::vector<std::string>{"command Refresh"});
}

// Keys on both sides of the current time catch a paste that adds a fourth key or changes a
// neighbour: only the middle 9 may turn into 0.1.
TEST_F(PasteLocalTest, KeyAtTheCurrentTimeTakesTheValueInPlace) {
    scene.AddKey(a, 3, 0.0, 9.0);
    scene.AddKey(a, 3, 0.5, 9.0);
    scene.AddKey(a, 3, 1.0, 9.0);
    scene.Select({a});
    EXPECT_EQ(scene.Run(ActivatePasteRotation), 0);
    ASSERT_EQ(scene.Keys(a, 3).size(), 3u);
    EXPECT_EQ(scene.Keys(a, 3)[0].value, 9.0);
    EXPECT_EQ(scene.Keys(a, 3)[1].value, 0.1);
    EXPECT_EQ(scene.Keys(a, 3)[1].time, 0.5);
    EXPECT_EQ(scene.Keys(a, 3)[2].value, 9.0);
    EXPECT_EQ(scene.log[0], "key a rotation.h 0.5 0.1 changed");
}

// Only the first selected item decides. The refusal still returns 0 and comes before any key,
// dynamic update switch or refresh, so item a is not scaled either.
TEST_F(PasteLocalTest, ScalePasteRefusesACameraSelectedFirst) {
    const ItemId camera = scene.Add(ItemKindCamera, "camera");
    scene.Select({camera, a});
    scene.interface.dynamicUpdate = 2;
    EXPECT_EQ(scene.Run(ActivatePasteScale), 0);
    EXPECT_EQ(scene.log, std::vector<std::string>{"info no affect, Camera"});

    // A camera further on is pasted like any item; position paste onto a
    // camera first is fine too.
    scene.log.clear();
    scene.interface.dynamicUpdate = 0;
    scene.Select({a, camera});
    EXPECT_EQ(scene.Run(ActivatePasteScale), 0);
    EXPECT_EQ(scene.Value(camera, 6), 4.0);
    scene.Select({camera});
    EXPECT_EQ(scene.Run(ActivatePastePosition), 0);
    EXPECT_EQ(scene.Value(camera, 0), 1.0);
}

// The value put back is the one found, whatever it was: mode 9 goes to 0 and returns to 9. With
// one item, or with the mode already 0, nothing is switched.
TEST_F(PasteLocalTest, DynamicUpdateIsSwitchedOffOnlyAroundSeveralItems) {
    struct Case {
        std::vector<ItemId> selection;
        int mode;
        std::vector<std::string> log;  // "keys" stands for the item's three keys
    };
    const Case cases[] = {
        {{a}, 2, {"keys a", "command Refresh"}},
        {{a, b}, 2, {"command DynamicUpdate 0", "keys a", "keys b", "command DynamicUpdate 2", "command Refresh"}},
        {{a, b}, 0, {"keys a", "keys b", "command Refresh"}},
        {{b, a}, 9, {"command DynamicUpdate 0", "keys b", "keys a", "command DynamicUpdate 9", "command Refresh"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.selection.size() << " items, mode " << c.mode);
        scene.log.clear();
        scene.Select(c.selection);
        scene.interface.dynamicUpdate = c.mode;
        EXPECT_EQ(scene.Run(ActivatePastePosition), 0);
        std::vector<std::string> log;
        for (const std::string& line : scene.log) {
            // Folds an item's three key lines into one: the X line becomes "keys a" and the Y and
            // Z lines are dropped. The name is taken as the single character after "key ", so
            // items in this test need one-letter names.
            if (line.rfind("key ", 0) != 0) log.push_back(line);
            else if (line.find(" position.x ") != std::string::npos) log.push_back("keys " + line.substr(4, 1));
        }
        EXPECT_EQ(log, c.log);
    }
}

// A cleared record holds 0 for scale as well, not the neutral 1, and the paste does not treat it
// specially.
TEST_F(PasteLocalTest, BeforeAnyCopyZerosArePasted) {
    VectorMemory = VectorMemoryRecord{};
    scene.Select({a});
    EXPECT_EQ(scene.Run(ActivatePasteScale), 0);
    for (int channel = 6; channel < 9; ++channel) EXPECT_EQ(scene.Value(a, channel), 0.0);
}

// A group of four channels: the rotation paste keys heading only and does
// not wrap round onto the position channels.
TEST_F(PasteLocalTest, ShortChannelGroupIsKeyedAsFarAsItGoes) {
    // Channels 0 to 3 are left: the three of position and the heading.
    scene[a].channelCount = 4;
    scene.Select({a});
    EXPECT_EQ(scene.Run(ActivatePasteRotation), 0);
    const std::vector<std::string> expected = {"key a rotation.h 0.5 0.1 created", "command Refresh"};
    EXPECT_EQ(scene.log, expected);
    scene.log.clear();
    // Scale would start at channel 6, past the end of the group, so no key is set but the refresh
    // still comes.
    EXPECT_EQ(scene.Run(ActivatePasteScale), 0);
    EXPECT_EQ(scene.log, std::vector<std::string>{"command Refresh"});
}

}  // namespace
