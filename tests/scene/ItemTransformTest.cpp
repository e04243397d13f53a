/*
 * Checks which of position, rotation and scale ReadItemTransform fills, and whether each comes
 * from the item's channels or from the parameter query. The fixture gives an object and a camera
 * keyed values and different motion overrides, so a returned number tells its source. Each test
 * reads through one helper that starts from a sentinel transform, which makes a vector that was
 * not written visible too. The scene's query counters show when the host was not asked.
 */
#include "scene/ItemTransform.h"

#include <gtest/gtest.h>

#include "FakeScene.h"
#include "tests/TestMath.h"

namespace {

using fake::FakeScene;

// No number occurs in two of these vectors, so a swapped vector or a wrong source cannot pass the
// exact comparisons.
const Vec3 ChannelPosition{1, 2, 3};
const Hpb ChannelRotation{0.1, 0.2, 0.3};
const Vec3 ChannelScale{4, 5, 6};
const Vec3 HostPosition{10, 20, 30};
const Vec3 HostRotation{0.5, 0.6, 0.7};
const Vec3 HostScale{7, 8, 9};
// No channel or host value is -1, so a component still at -1 was not written.
const ItemTransform Untouched{{-1, -1, -1}, {-1, -1, -1}, {-1, -1, -1}};

// Applies the same rounding that a queried rotation is expected to get, so the results can be
// compared with tolerance 0.
Hpb Quantized(const Vec3& v) {
    Hpb a{v.x, v.y, v.z};
    QuantizeHpb(a, 0);
    return a;
}

class ItemTransformTest : public ::testing::Test {
  protected:
    void SetUp() override {
        item = scene.Add(ItemKindObject, "box");
        camera = scene.Add(ItemKindCamera, "cam");
        for (ItemId id : {item, camera}) {
            scene.Set(id, 0, ChannelPosition);
            scene.SetRotation(id, ChannelRotation);
            scene.Set(id, 6, ChannelScale);
            scene[id].motion[ParamPosition] = HostPosition;
            scene[id].motion[ParamRotation] = HostRotation;
            scene[id].motion[ParamScale] = HostScale;
        }
    }

    ItemTransform Read(ItemId id, TransformReadFlags flags) {
        ItemTransform t = Untouched;
        ReadItemTransform(scene.ItemInfo(), scene.Channels(), id, 0.0, t, flags);
        return t;
    }

    FakeScene scene;
    ItemId item = 0, camera = 0;
};

// Every combination: a vector asked for comes from the query when its
// query bit is set, from the channels otherwise; one not asked for stays.
TEST_F(ItemTransformTest, EveryFlagCombinationFillsWhatItAsksFromWhereItSays) {
    for (int fill = 0; fill < 8; ++fill) {
        for (int query = 0; query < 8; ++query) {
            // The fill bits sit four above the query bits: fill 5 with query 1 gives 0x51, which
            // is position from the query, scale from the channels and rotation untouched.
            const TransformReadFlags flags = fill << 4 | query;
            SCOPED_TRACE(testing::Message() << "flags 0x" << std::hex << flags);
            const ItemTransform t = Read(item, flags);
            const bool byQuery[3] = {(query & 1) != 0, (query & 2) != 0, (query & 4) != 0};
            ExpectVec3Near(t.position, !(fill & 1) ? Untouched.position : byQuery[0] ? HostPosition : ChannelPosition, 0);
            ExpectHpbNear(t.rotation,
                          !(fill & 2) ? Untouched.rotation : byQuery[1] ? Quantized(HostRotation) : ChannelRotation, 0);
            ExpectVec3Near(t.scale, !(fill & 4) ? Untouched.scale : byQuery[2] ? HostScale : ChannelScale, 0);
        }
    }
}

TEST_F(ItemTransformTest, RotationByQueryIsQuantisedButChannelRotationIsNot) {
    const ItemTransform t = Read(item, FillPosition | FillRotation | RotationByQuery);
    // The two checks work as a pair: the first proves that rounding took place, the second that it
    // moved the angle by at most 3e-8.
    EXPECT_NE(t.rotation.heading, HostRotation.x);
    EXPECT_NEAR(t.rotation.heading, HostRotation.x, 3e-8);
    ExpectVec3Near(t.position, ChannelPosition, 0);
    EXPECT_EQ(Read(item, FillRotation).rotation.heading, ChannelRotation.heading);
}

TEST_F(ItemTransformTest, CameraScaleIsOneWithoutAskingTheHost) {
    scene.paramQueries = 0;
    // Position and rotation have no query bit here, so a query counted below could only be for the
    // scale.
    const ItemTransform queried = Read(camera, FillPosition | FillRotation | FillScale | ScaleByQuery);
    ExpectVec3Near(queried.scale, Vec3{1, 1, 1}, 0);
    EXPECT_EQ(scene.paramQueries, 0);

    scene.channelValueQueries = 0;
    const ItemTransform scaleOnly = Read(camera, FillScale);
    ExpectVec3Near(scaleOnly.scale, Vec3{1, 1, 1}, 0);
    ExpectVec3Near(scaleOnly.position, Untouched.position, 0);
    EXPECT_EQ(scene.channelValueQueries, 0);
}

// A group of four channels: position and heading are read; the rest keep
// their values instead of the walk wrapping round to the first channel.
TEST_F(ItemTransformTest, ShortChannelGroupStopsAtTheFirstMissingChannel) {
    // Channels 0 to 3 remain, so heading is the last one read; pitch, bank and the whole scale
    // keep -1.
    scene[item].channelCount = 4;
    const ItemTransform t = Read(item, FillPosition | FillRotation | FillScale);
    ExpectVec3Near(t.position, ChannelPosition, 0);
    ExpectHpbNear(t.rotation, Hpb{ChannelRotation.heading, -1, -1}, 0);
    ExpectVec3Near(t.scale, Untouched.scale, 0);

    // Vectors read by the query do not depend on the group.
    scene[item].channelCount = 0;
    const ItemTransform q = Read(item, FillRotation | FillScale | ScaleByQuery);
    ExpectHpbNear(q.rotation, Untouched.rotation, 0);
    ExpectVec3Near(q.scale, HostScale, 0);
}

TEST_F(ItemTransformTest, UnknownItemLeavesChannelVectorsAlone) {
    const ItemTransform t = Read(0x1FFFFFFF, FillPosition | FillRotation | FillScale);
    ExpectVec3Near(t.position, Untouched.position, 0);
    ExpectHpbNear(t.rotation, Untouched.rotation, 0);
    ExpectVec3Near(t.scale, Untouched.scale, 0);
}

}  // namespace
