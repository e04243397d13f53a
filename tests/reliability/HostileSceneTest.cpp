// Every server on hostile scenes: non-finite, huge and tiny positions,
// rotations, scales and pivots on an item and on its parent; zero scales;
// a chain 100,000 deep with the deepest item selected; 100,000 items
// selected in a flat scene; envelopes with thousands of keys at one time
// and at negative times (the sizes shrink to a sample unless
// QX_RELIABILITY_FULL). Nothing crashes or leaks, every status is 0, no
// key is NaN (from finite input or not: the module keys only finite
// values), and no host command carries a number that is not finite.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "qxhost/scene/Scene.h"
#include "tests/reliability/Reliability.h"

namespace reliability {
namespace {

using qxhost::ExitStatus;

bool WritesNan(const std::string& log) {
    for (const std::string& line : LinesStartingWith(log, "key "))
        if (line.find(" nan ") != std::string::npos || line.find(" -nan ") != std::string::npos) return true;
    return false;
}

// Runs all sixteen servers on the host's scene; returns the servers that
// wrote a NaN key. Every status must be 0; `misuseAllowed` lets the tool
// validator's non-finite handle lines through (the handles of NaN input).
std::set<std::string> RunEveryServer(LinkedHost& linked, bool light, bool misuseAllowed,
                                     std::set<std::string>* nonFiniteHandles = nullptr) {
    std::set<std::string> nan;
    for (const Server& server : AllServers()) {
        SCOPED_TRACE(server.name);
        const Outcome outcome = RunServer(linked, server, PlanFor(server, light));
        EXPECT_EQ(outcome.status, 0) << outcome.log.substr(0, 4000);
        for (const std::string& line : LinesStartingWith(outcome.log, "misuse ")) {
            const bool nonFiniteHandle = line.find("not finite") != std::string::npos;
            EXPECT_TRUE(misuseAllowed && nonFiniteHandle) << line;
            if (nonFiniteHandle && nonFiniteHandles) nonFiniteHandles->insert(server.name);
        }
        if (WritesNan(outcome.log)) nan.insert(server.name);
        // Nor is a number that is not finite sent in a host command.
        for (const std::string& line : LinesStartingWith(outcome.log, "command ")) {
            EXPECT_EQ(line.find("nan"), std::string::npos) << line;
            EXPECT_EQ(line.find("inf"), std::string::npos) << line;
        }
    }
    return nan;
}

TEST(ReliabilityHostile, NonFiniteHugeTinyAndZeroValues) {
    const char* const properties[] = {"position", "rotation", "scale", "pivot", "pivotrotation"};
    const char* const values[] = {"nan", "inf", "-inf", "1e300", "-1e300", "1e-300", "0"};
    const char* const owners[] = {"Arm", "Root"};
    std::set<std::string> nonFiniteHandles;
    int scenes = 0;
    for (const char* owner : owners)
        for (const char* property : properties)
            for (const char* value : values) {
                const std::string what = std::string(property) + " " + owner + " " + value + " " + value + " " + value;
                SCOPED_TRACE(what);
                ResetModuleState();
                LinkedHost linked;
                std::string logged, error;
                const std::string scene =
                    "null Root\nposition Root 1 2 3\nrotation Root 30 10 -20\nobject Arm parent Root\n"
                    "position Arm 0 1 0\nkey Arm position.x 0.5 2\nnull Hand parent Arm\nposition Hand 1 0 0\n"
                    "light Lamp\ntime 0.5\n" +
                    what + "\nselect Arm Hand Lamp\n" + std::string(EveryViewType);
                ASSERT_EQ(linked.Run(Parse(scene), &logged, &error), ExitStatus::Success) << error;
                const bool finite = std::isfinite(std::strtod(value, nullptr));
                const std::set<std::string> nan = RunEveryServer(linked, false, !finite, &nonFiniteHandles);
                ++scenes;
                // Not from non-finite input either: the key writers refuse
                // what is not finite.
                EXPECT_TRUE(nan.empty()) << "NaN keys (input " << (finite ? "finite" : "not finite")
                                         << ") from " << *nan.begin();
            }
    std::string handles;
    for (const std::string& server : nonFiniteHandles) handles += " " + server;
    Figure("hostile values", std::to_string(scenes) + " scenes x 16 servers; no NaN key from any input" +
                                 "; handles not finite (non-finite input only):" + (handles.empty() ? " none" : handles));
}

int HugeCount() { return FullRun() ? 100000 : 3000; }

TEST(ReliabilityHostile, DeepChainWithTheDeepestSelected) {
    ResetModuleState();
    LinkedHost linked;
    linked.keeper.keepKeys = false;
    std::string logged;
    ASSERT_EQ(linked.Run(Parse(EveryViewType), &logged), ExitStatus::Success);
    qxhost::Scene& scene = linked.host.GetScene();
    qxhost::SceneItemId parent = 0;
    for (int i = 0; i < HugeCount(); ++i) {
        qxhost::Item* item = scene.AddItem(qxhost::ItemKind::Object, "C" + std::to_string(i));
        item->ChannelAt(0)->envelope.InsertKey(qxhost::Key{0.25, 0});
        if (parent) {
            ASSERT_EQ(scene.SetParent(item->Id(), parent), qxhost::LinkResult::Done);
        }
        parent = item->Id();
    }
    scene.selection = {parent};
    EXPECT_TRUE(RunEveryServer(linked, true, false).empty());
    Figure("deep chain", std::to_string(HugeCount()) + " items deep, 16 servers, " +
                             std::to_string(linked.keeper.keyLines) + " keys written");
}

TEST(ReliabilityHostile, HugeFlatSelection) {
    ResetModuleState();
    LinkedHost linked;
    linked.keeper.keepKeys = false;
    std::string logged;
    ASSERT_EQ(linked.Run(Parse(EveryViewType), &logged), ExitStatus::Success);
    qxhost::Scene& scene = linked.host.GetScene();
    for (int i = 0; i < HugeCount(); ++i) {
        qxhost::Item* item = scene.AddItem(qxhost::ItemKind::Object, "F" + std::to_string(i));
        item->ChannelAt(0)->envelope.InsertKey(qxhost::Key{i * 0.001, 0});
        scene.selection.Add(item->Id());
    }
    EXPECT_TRUE(RunEveryServer(linked, true, false).empty());
    Figure("flat selection", std::to_string(HugeCount()) + " items selected, 16 servers, " +
                                 std::to_string(linked.keeper.keyLines) + " keys written");
}

TEST(ReliabilityHostile, ThousandsOfKeysAtOneTimeAndAtNegativeTimes) {
    const int keys = FullRun() ? 5000 : 500;
    ResetModuleState();
    LinkedHost linked;
    linked.keeper.keepKeys = false;
    std::string logged, error;
    ASSERT_EQ(linked.Run(Parse("null Root\nobject Arm parent Root\nnull Other\ntime 0.5\nselect Arm Other\n" +
                               std::string(EveryViewType)),
                         &logged, &error),
              ExitStatus::Success)
        << error;
    qxhost::Scene& scene = linked.host.GetScene();
    qxhost::Item* arm = scene.FindItemByName("Arm");
    qxhost::Item* other = scene.FindItemByName("Other");
    std::vector<qxhost::Key> same, negative;
    for (int k = 0; k < keys; ++k) {
        same.push_back(qxhost::Key{k * 0.5, 0.5});
        negative.push_back(qxhost::Key{k * 0.25, -1.0 - k});
    }
    for (std::size_t c = 0; c < 9; ++c) {
        arm->ChannelAt(c)->envelope.InsertKeys(same);
        other->ChannelAt(c)->envelope.InsertKeys(negative);
    }
    EXPECT_TRUE(RunEveryServer(linked, false, false).empty());
    Figure("crowded envelopes", std::to_string(keys) + " keys at one time and " + std::to_string(keys) +
                                    " at negative times on each of 9 channels, 16 servers");
}

}  // namespace
}  // namespace reliability
