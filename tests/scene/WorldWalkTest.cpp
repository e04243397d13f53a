// A WorldWalk gives the plain walks' results bit for bit, over random
// hierarchies, after keys are written between its calls, and when its own
// memory fails; and it asks the host less.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "FakeScene.h"
#include "module/Memory.h"
#include "scene/WorldTransform.h"

namespace {

using fake::FakeScene;

const DrivenTest Current{ControlTestVariant::Current, 0};

// Angles on the edges of the rounding and the thresholds: zero, below and
// at 2^-52, whole single-precision degrees and a step beside them.
double NudgedAngle(std::mt19937& random) {
    std::uniform_real_distribution<double> any(-Pi, Pi);
    std::uniform_int_distribution<int> pick(0, 7), degrees(-360, 360);
    const double degree = degrees(random) * 0.017453292519943295;
    switch (pick(random)) {
        case 0: return 0.0;
        case 1: return 1e-17;
        case 2: return ZeroThreshold;
        case 3: return degree;
        case 4: return std::nextafter(degree, 10.0);
        case 5: return -std::nextafter(ZeroThreshold, 1.0);
        default: return any(random);
    }
}

// A random forest: every item's parent is an earlier item or none (with
// `chains`, most often the item just before); some are cameras, some have
// pivots, pivot rotations, zero or negative scales, and some are driven (a
// motion override the query reports, or a handler).
std::vector<ItemId> RandomHierarchy(FakeScene& scene, unsigned seed, int count, bool chains = false) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> offset(-5, 5), factor(-3, 3);
    std::uniform_int_distribution<int> pick(0, 9);
    std::vector<ItemId> items;
    for (int i = 0; i < count; ++i) {
        ItemId parent = items.empty() || pick(random) < 2 ? 0 : items[random() % items.size()];
        if (chains && parent && pick(random) < 7) parent = items.back();
        const ItemId item =
            scene.Add(pick(random) == 0 ? ItemKindCamera : ItemKindObject, "i" + std::to_string(i), parent);
        scene.Set(item, 0, Vec3{offset(random), offset(random), offset(random)});
        scene.SetRotation(item, Hpb{NudgedAngle(random), NudgedAngle(random) / 2, NudgedAngle(random)});
        scene.Set(item, 6, Vec3{pick(random) == 0 ? 0.0 : factor(random), factor(random), factor(random)});
        if (pick(random) < 5) scene[item].pivot = Vec3{offset(random), offset(random), offset(random)};
        if (pick(random) < 4)
            scene[item].pivotRotation = Hpb{NudgedAngle(random), NudgedAngle(random), NudgedAngle(random)};
        if (pick(random) == 0) scene[item].motion[ParamRotation] = Vec3{NudgedAngle(random), 0.25, 0.0};
        if (pick(random) == 0) scene[item].handlers = {{"Motion", false}};
        items.push_back(item);
    }
    return items;
}

template <class T>
bool SameBits(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

struct Results {
    Vec3 position;
    Mat3 rotation, inverse, inverseScale;
};

Results Plain(const FakeScene& scene, bool byQuery, ItemId item, double time) {
    Results r;
    const ItemInfo3* info = scene.ItemInfo();
    const ChannelInfo* channels = scene.Channels();
    if (byQuery) {
        WorldPositionFromQuery(info, item, time, r.position);
        WorldRotationFromQuery(info, item, time, r.rotation);
        InverseWorldRotationFromQuery(info, item, time, r.inverse);
        InverseWorldRotationScaleFromQuery(info, item, time, r.inverseScale);
    } else {
        WorldPositionFromChannels(info, channels, item, time, r.position, Current);
        WorldRotationFromChannels(info, channels, item, time, r.rotation, Current);
        InverseWorldRotationFromChannels(info, channels, item, time, r.inverse, Current);
        InverseWorldRotationScaleFromChannels(info, channels, item, time, r.inverseScale, Current);
    }
    return r;
}

// The calls the commands make of an item: its own world values first, then
// its inverses (which make it an entry).
Results Walked(WorldWalk& walk, ItemId item) {
    Results r;
    WalkWorldRotation(walk, item, r.rotation);
    WalkWorldPosition(walk, item, r.position);
    WalkInverseWorldRotation(walk, item, r.inverse);
    WalkInverseWorldRotationScale(walk, item, r.inverseScale);
    return r;
}

WorldWalk Begin(const FakeScene& scene, bool byQuery, double time) {
    if (byQuery) return WorldWalk(scene.ItemInfo(), time);
    return WorldWalk(scene.ItemInfo(), scene.Channels(), time, Current);
}

void ExpectSame(const Results& walked, const Results& plain) {
    EXPECT_TRUE(SameBits(walked.position, plain.position));
    EXPECT_TRUE(SameBits(walked.rotation, plain.rotation));
    EXPECT_TRUE(SameBits(walked.inverse, plain.inverse));
    EXPECT_TRUE(SameBits(walked.inverseScale, plain.inverseScale));
}

// The calls of a rotate-tool record fill, each against the plain walks:
// the item's world rotation and position (its parent's inverses composed
// on the way), then its parent's inverses and world position.
void ExpectRecordFill(FakeScene& scene, bool byQuery, WorldWalk& walk, ItemId item) {
    Results r;
    WalkWorldRotationAndPosition(walk, item, r.rotation, r.position, true);
    const Results own = Plain(scene, byQuery, item, 0.0);
    EXPECT_TRUE(SameBits(r.rotation, own.rotation));
    EXPECT_TRUE(SameBits(r.position, own.position));
    const ItemId parent = WalkParent(walk, item);
    ASSERT_EQ(parent, scene[item].parent);
    if (parent) {
        int exponent;
        WalkInverseWorldRotations(walk, parent, r.inverse, r.inverseScale, exponent);
        WalkWorldPosition(walk, parent, r.position);
        const Results expected = Plain(scene, byQuery, parent, 0.0);
        EXPECT_EQ(exponent, 0);
        ExpectSame(r, Results{expected.position, r.rotation, expected.inverse, expected.inverseScale});
    }
}

class WorldWalkTest : public ::testing::TestWithParam<bool> {
  protected:
    bool ByQuery() const { return GetParam(); }
    FakeScene scene;
};

INSTANTIATE_TEST_SUITE_P(Variants, WorldWalkTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "FromQuery" : "FromChannels"; });

TEST_P(WorldWalkTest, SameBitsAsThePlainWalksOverRandomHierarchies) {
    for (unsigned seed = 1; seed <= 30; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        FakeScene local;
        const std::vector<ItemId> items = RandomHierarchy(local, seed, 60);
        WorldWalk walk = Begin(local, ByQuery(), 0.0);
        // Every item twice, in a random order, parents and children mixed:
        // kept and fresh entries both.
        std::mt19937 random(seed);
        for (int pass = 0; pass < 2; ++pass)
            for (std::size_t n = 0; n < items.size(); ++n) {
                const ItemId item = items[random() % items.size()];
                ExpectSame(Walked(walk, item), Plain(local, ByQuery(), item, 0.0));
                Vec3 pivot = WalkPivotPosition(walk, item);
                EXPECT_TRUE(SameBits(pivot, local[item].pivot));
                EXPECT_EQ(WalkParent(walk, item), local[item].parent);
            }
    }
}

// Items in the order of the scene, each with the calls of a rotate-tool
// record fill (its own world values, then its parent's), so that a parent
// is most often the item walked just before; some of them keyed after
// their fill, as the commands key item after item.
TEST_P(WorldWalkTest, SameBitsInTheOrderOfRecordFills) {
    for (unsigned seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        FakeScene local;
        const std::vector<ItemId> items = RandomHierarchy(local, seed, 80, true);
        WorldWalk walk = Begin(local, ByQuery(), 0.0);
        std::mt19937 random(seed);
        for (const ItemId item : items) {
            ExpectRecordFill(local, ByQuery(), walk, item);
            if (random() % 4 == 0) {
                local.Set(item, 3 * static_cast<int>(random() % 3), Vec3{0.3, -0.2, 0.1 * item});
                WorldWalkKeysWritten(walk, item);
            }
        }
    }
}

// Keys written between calls (as the commands do, item after item) reach
// every later answer; so does a driven value that followed them.
TEST_P(WorldWalkTest, KeysWrittenBetweenCallsAreSeen) {
    const std::vector<ItemId> items = RandomHierarchy(scene, 7, 40);
    WorldWalk walk = Begin(scene, ByQuery(), 0.0);
    std::mt19937 random(3);
    for (int n = 0; n < 200; ++n) {
        const ItemId item = items[random() % items.size()];
        ExpectSame(Walked(walk, item), Plain(scene, ByQuery(), item, 0.0));
        const ItemId written = items[random() % items.size()];
        scene.Set(written, 3 * static_cast<int>(random() % 3), Vec3{0.1 * n, 0.5, -0.25 * n});
        // A driven item elsewhere whose host value follows the write.
        const ItemId driven = items[random() % items.size()];
        if (scene[driven].motion[ParamRotation]) scene[driven].motion[ParamRotation]->x = 0.01 * n;
        WorldWalkKeysWritten(walk, written);
    }
}

// With the commands' calls, and with a record fill's, first of the end of
// a chain 40 deep, so that memory also fails high in a chain.
TEST_P(WorldWalkTest, FailedMemoryGivesThePlainAnswers) {
    const std::vector<ItemId> items = RandomHierarchy(scene, 11, 120);
    ItemId link = 0;
    for (int d = 0; d < 40; ++d) link = scene.Add(ItemKindObject, "link", link);
    std::vector<ItemId> selection{link};
    selection.insert(selection.end(), items.rbegin(), items.rend());
    for (int failing = 1; failing <= 12; ++failing) {
        SCOPED_TRACE(testing::Message() << "allocation " << failing << " fails");
        WorldWalk walk = Begin(scene, ByQuery(), 0.0);
        FailAllocationAfter(failing);
        for (const ItemId item : items) ExpectSame(Walked(walk, item), Plain(scene, ByQuery(), item, 0.0));
        FailAllocationAfter(0);
        WorldWalk fillWalk = Begin(scene, ByQuery(), 0.0);
        FailAllocationAfter(failing);
        for (const ItemId item : selection) ExpectRecordFill(scene, ByQuery(), fillWalk, item);
        FailAllocationAfter(0);
    }
}

// 200 items under one 8-deep chain, the calls of a rotate-tool snapshot:
// the plain walks ask for every link of the chain five times an item.
TEST_P(WorldWalkTest, AsksTheHostForEachParentOnce) {
    ItemId parent = 0;
    for (int d = 0; d < 8; ++d) {
        parent = scene.Add(ItemKindObject, "link", parent);
        scene.SetRotation(parent, Hpb{0.1, 0.2, 0.05});
    }
    std::vector<ItemId> items;
    for (int i = 0; i < 200; ++i) items.push_back(scene.Add(ItemKindObject, "item", parent));

    const auto questions = [&] { return scene.paramQueries + scene.channelValueQueries + scene.itemInfoCalls; };
    const auto snapshot = [&](WorldWalk& walk) {
        for (const ItemId item : items) {
            Results r;
            WalkWorldRotation(walk, item, r.rotation);
            WalkWorldPosition(walk, item, r.position);
            WalkInverseWorldRotation(walk, parent, r.inverse);
            WalkInverseWorldRotationScale(walk, parent, r.inverseScale);
            WalkWorldPosition(walk, parent, r.position);
        }
    };
    const int before = questions();
    WorldWalk plain = WorldWalk::Plain(scene.ItemInfo(), ByQuery() ? nullptr : scene.Channels(), 0.0, Current);
    snapshot(plain);
    const int asked = questions() - before;
    WorldWalk walk = Begin(scene, ByQuery(), 0.0);
    snapshot(walk);
    const int walked = questions() - before - asked;
    EXPECT_LT(walked * 4, asked) << walked << " questions against " << asked;
}

}  // namespace
