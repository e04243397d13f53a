/*
 * Checks world position, world rotation and the two inverse matrices over chains of parented
 * items. The fixture runs each parameterised test twice through the same helpers, once with the
 * functions that read channels and once with those that use the parameter query. Small chains are
 * compared with values worked out by hand; random and very deep ones are checked by relations
 * between the operations, such as inverse times forward being the identity. A last test outside
 * the fixture sets the two variants side by side on an item whose host value differs from its
 * keys.
 */
#include "scene/WorldTransform.h"

#include <gtest/gtest.h>

#include <random>

#include "FakeScene.h"
#include "module/HostBinding.h"
#include "tests/TestMath.h"

namespace {

using fake::FakeScene;

const Mat3 Identity3 = {{1, 0, 0, 0, 1, 0, 0, 0, 1}};

// The newest host's driven test, no general flags.
const DrivenTest Current{ControlTestVariant::Current, 0};

Mat3 Multiply(const Mat3& a, const Mat3& b) {
    Mat3 out;
    Mat3Multiply(out, a, b);
    return out;
}

Mat3 RotationOf(const Hpb& a) {
    Mat3 m;
    HpbToMat3(m, a);
    return m;
}

// Both variants of the four operations, over one fake scene.
class WorldTransformTest : public ::testing::TestWithParam<bool> {
  protected:
    bool FromQuery() const { return GetParam(); }

    // Only the channel variant takes the driven test, as it has to choose a source for each
    // vector; the query variant asks the host for all of them.
    Vec3 Position(ItemId item, double time = 0.0) {
        Vec3 out{-1, -1, -1};
        if (FromQuery())
            WorldPositionFromQuery(scene.ItemInfo(), item, time, out);
        else
            WorldPositionFromChannels(scene.ItemInfo(), scene.Channels(), item, time, out, flags);
        return out;
    }
    using QueryMatrix = void (*)(const ItemInfo3*, ItemId, double, Mat3&);
    using ChannelsMatrix = void (*)(const ItemInfo3*, const ChannelInfo*, ItemId, double, Mat3&, const DrivenTest&);
    // The two pointers must name the same operation in its two forms, as only one of them is
    // called in a run.
    Mat3 Matrix(QueryMatrix byQuery, ChannelsMatrix byChannels, ItemId item, double time) {
        Mat3 out;
        if (FromQuery())
            byQuery(scene.ItemInfo(), item, time, out);
        else
            byChannels(scene.ItemInfo(), scene.Channels(), item, time, out, flags);
        return out;
    }
    Mat3 Rotation(ItemId item, double time = 0.0) {
        return Matrix(WorldRotationFromQuery, WorldRotationFromChannels, item, time);
    }
    Mat3 InverseRotation(ItemId item, double time = 0.0) {
        return Matrix(InverseWorldRotationFromQuery, InverseWorldRotationFromChannels, item, time);
    }
    Mat3 InverseRotationScale(ItemId item, double time = 0.0) {
        return Matrix(InverseWorldRotationScaleFromQuery, InverseWorldRotationScaleFromChannels, item, time);
    }

    FakeScene scene;
    DrivenTest flags = Current;
};

INSTANTIATE_TEST_SUITE_P(Variants, WorldTransformTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "FromQuery" : "FromChannels"; });

TEST_P(WorldTransformTest, UnparentedItemSitsAtItsPositionWhateverElseItHas) {
    const ItemId item = scene.Add(ItemKindObject, "item");
    scene.Set(item, 0, Vec3{1, 2.5, -3});
    scene.SetRotation(item, Hpb{0.5, 0.25, 1});
    scene.Set(item, 6, Vec3{2, 3, 4});
    scene[item].pivot = Vec3{7, 8, 9};
    scene[item].pivotRotation = Hpb{0.3, 0, 0};
    // An item's own pivot, scale and rotations do not move the item itself; they act on its
    // children.
    ExpectVec3Near(Position(item), Vec3{1, 2.5, -3}, 0);

    Hpb rotation{0.5, 0.25, 1}, pivotRotation{0.3, 0, 0};
    // Keyed rotation is rounded only when it comes from the query, while the pivot rotation is
    // rounded in both variants and with a different second argument. The product below has the
    // item's rotation first and the pivot rotation second; the order matters, as rotations do not
    // commute in general.
    if (FromQuery()) QuantizeHpb(rotation, 0);
    QuantizeHpb(pivotRotation, 1);
    ExpectMat3Near(Rotation(item), Multiply(RotationOf(rotation), RotationOf(pivotRotation)), 1e-15);
}

TEST_P(WorldTransformTest, ChildOfScaledParentWithPivot) {
    const ItemId parent = scene.Add(ItemKindObject, "parent");
    scene[parent].pivot = Vec3{1, 0, 0};
    scene.Set(parent, 6, Vec3{2, 2, 2});
    const ItemId child = scene.Add(ItemKindObject, "child", parent);
    scene.Set(child, 0, Vec3{3, 0, 0});
    // The parent's pivot is taken off before its scale is applied: (3 - 1) * 2 = 4. Scaling first
    // would give 3 * 2 - 1 = 5.
    ExpectVec3Near(Position(child), Vec3{4, 0, 0}, 0);
}

TEST_P(WorldTransformTest, ChildOfParentTurnedAQuarterHeading) {
    const ItemId parent = scene.Add(ItemKindObject, "parent");
    scene.Set(parent, 0, Vec3{10, 0, 0});
    scene.SetRotation(parent, Hpb{HalfPi, 0, 0});
    const ItemId child = scene.Add(ItemKindObject, "child", parent);
    scene.Set(child, 0, Vec3{1, 0, 0});
    // A quarter turn of heading takes +X to -Z, so the child's offset (1, 0, 0) becomes (0, 0, -1)
    // and is added to the parent's (10, 0, 0).
    ExpectVec3Near(Position(child), Vec3{10, 0, -1}, 1e-15);
}

TEST_P(WorldTransformTest, CameraParentContributesNoScale) {
    const ItemId camera = scene.Add(ItemKindCamera, "camera");
    // The camera does have keys of 2 on its scale channels; if they were used, the child would
    // land at X = 2.
    scene.Set(camera, 6, Vec3{2, 2, 2});
    const ItemId child = scene.Add(ItemKindObject, "child", camera);
    scene.Set(child, 0, Vec3{1, 0, 0});
    ExpectVec3Near(Position(child), Vec3{1, 0, 0}, 0);
    ExpectMat3Near(InverseRotationScale(camera), Identity3, 0);
}

// A rotation below the zero threshold is no factor at all; a pivot rotation
// of the same size is one, as it is not exactly zero.
TEST_P(WorldTransformTest, TinyRotationIsNoFactorButTinyPivotRotationIs) {
    const ItemId item = scene.Add(ItemKindObject, "item");
    scene.SetRotation(item, Hpb{1e-17, 0, 0});
    ExpectMat3Near(Rotation(item), Identity3, 0);
    ExpectMat3Near(InverseRotation(item), Identity3, 0);

    scene[item].pivotRotation = Hpb{1e-17, 0, 0};
    const Mat3 turned = Rotation(item);
    // At 1e-17 the cosine rounds to 1 and the sine is the angle itself, so these two entries off
    // the diagonal are the only trace of the factor. They need an exact comparison, as a usual
    // tolerance would hide them.
    EXPECT_EQ(turned.m[2], -1e-17);
    EXPECT_EQ(turned.m[6], 1e-17);

    // The same in the position chain, for a parent.
    const ItemId parent = scene.Add(ItemKindObject, "parent");
    scene.SetRotation(parent, Hpb{1e-17, 0, 0});
    const ItemId child = scene.Add(ItemKindObject, "child", parent);
    scene.Set(child, 0, Vec3{1, 0, 0});
    ExpectVec3Near(Position(child), Vec3{1, 0, 0}, 0);
    scene[parent].pivotRotation = Hpb{1e-17, 0, 0};
    // The child's X of 1 times the matrix entry -1e-17 gives this Z.
    EXPECT_EQ(Position(child).z, -1e-17);
}

TEST_P(WorldTransformTest, ZeroScaleCountsAsOneInTheInverse) {
    const ItemId item = scene.Add(ItemKindObject, "item");
    scene.Set(item, 6, Vec3{0, 2, 4});
    // The diagonal holds the reciprocals 1/2 and 1/4; the zero axis gives 1 where a division would
    // give infinity.
    ExpectMat3Near(InverseRotationScale(item), Mat3{{1, 0, 0, 0, 0.5, 0, 0, 0, 0.25}}, 0);
}

TEST_P(WorldTransformTest, NoneGivesTheIdentity) {
    // Identifier 0 stands for no item, the same value that ends a parent chain, so there are no
    // factors to multiply.
    ExpectMat3Near(Rotation(0), Identity3, 0);
    ExpectMat3Near(InverseRotation(0), Identity3, 0);
    ExpectMat3Near(InverseRotationScale(0), Identity3, 0);
}

TEST_P(WorldTransformTest, PivotsAreReadAtTimeZero) {
    const ItemId parent = scene.Add(ItemKindObject, "parent");
    scene[parent].pivot = Vec3{1, 0, 0};
    // These later values differ from those at time 0 on purpose: read at time 2, they would put
    // the child at (3 - 5, -5, -5) with no turn.
    scene[parent].pivotLater = Vec3{5, 5, 5};
    scene[parent].pivotRotation = Hpb{HalfPi, 0, 0};
    scene[parent].pivotRotationLater = Hpb{0, 0, 0};
    const ItemId child = scene.Add(ItemKindObject, "child", parent);
    scene.Set(child, 0, Vec3{3, 0, 0});
    const Vec3 atZero = Position(child, 0.0);
    ExpectVec3Near(Position(child, 2.0), atZero, 0);
    // The pivot leaves 3 - 1 = 2 along X, and the quarter turn of the pivot rotation takes that to
    // -2 along Z.
    ExpectVec3Near(atZero, Vec3{0, 0, -2}, 1e-6);
    ExpectMat3Near(Rotation(child, 2.0), Rotation(child, 0.0), 0);
    ExpectMat3Near(InverseRotation(child, 2.0), InverseRotation(child, 0.0), 0);
}

// Random chains of rotated, pivot-rotated, scaled and pivoted items.
class RandomChain {
  public:
    RandomChain(FakeScene& scene, unsigned seed, int depth) {
        std::mt19937 random(seed);
        // The smallest factor of 0.25 keeps scales away from zero. A zero scale counts as one in
        // the inverse, so mapping a point back would then no longer undo the forward walk.
        std::uniform_real_distribution<double> angle(-Pi, Pi), offset(-5, 5), factor(0.25, 3);
        std::uniform_int_distribution<int> kind(0, 5);
        ItemId parent = 0;
        for (int i = 0; i < depth; ++i) {
            const ItemId item = scene.Add(kind(random) == 0 ? ItemKindCamera : ItemKindObject, "i" + std::to_string(i),
                                          parent);
            // Braced initialisers are evaluated from left to right, so the draws are made in a
            // fixed order for a given seed.
            scene.Set(item, 0, Vec3{offset(random), offset(random), offset(random)});
            scene.SetRotation(item, Hpb{angle(random), angle(random) / 2, angle(random)});
            scene.Set(item, 6, Vec3{factor(random), factor(random), factor(random)});
            scene[item].pivot = Vec3{offset(random), offset(random), offset(random)};
            if (kind(random) < 3) scene[item].pivotRotation = Hpb{angle(random), angle(random) / 2, angle(random)};
            items.push_back(item);
            parent = item;
        }
    }
    // Ordered from root to leaf: each item's parent is the entry before it.
    std::vector<ItemId> items;
};

TEST_P(WorldTransformTest, InverseTimesForwardIsTheIdentityOnRandomChains) {
    for (unsigned seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        // Depths run from 1 to 7. The chains of all seeds share one scene but each starts at its
        // own unparented root, so they do not affect one another.
        RandomChain chain(scene, seed, 1 + seed % 7);
        const ItemId leaf = chain.items.back();
        ExpectMat3Near(Multiply(InverseRotation(leaf), Rotation(leaf)), Identity3, 1e-12);
    }
}

// A world point w is, in the space of p's children, (w - world(p)) ×
// InverseWorldRotationScale(p) + piv(p); for a child's own world position
// that gives back the child's local position.
TEST_P(WorldTransformTest, ChildWorldPositionMapsBackToItsLocalPosition) {
    for (unsigned seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        // At least two items, as the parent is taken from the second to last entry.
        RandomChain chain(scene, 100 + seed, 2 + seed % 6);
        const ItemId child = chain.items.back();
        const ItemId parent = chain.items[chain.items.size() - 2];
        const Vec3 w = Position(child), p = Position(parent);
        Vec3 local{w.x - p.x, w.y - p.y, w.z - p.z};
        // The vector is both input and output here, so Vec3MulMat3 has to cope with the two being
        // the same object.
        Vec3MulMat3(local, local, InverseRotationScale(parent));
        const Vec3 pivot = scene[parent].pivot;
        double position[3];
        for (int i = 0; i < 3; ++i) position[i] = scene.Value(child, i, 0.0);
        ExpectVec3Near(Vec3{local.x + pivot.x, local.y + pivot.y, local.z + pivot.z},
                       Vec3{position[0], position[1], position[2]}, 1e-6);
    }
}

// 100,000 items, each one unit along its parent's X: no recursion and no
// memory per level, so the depth is only a matter of time.
TEST_P(WorldTransformTest, HundredThousandDeepChain) {
    constexpr int Depth = 100000;
    std::vector<ItemId> chain;
    ItemId item = 0;
    for (int i = 0; i < Depth; ++i) {
        item = scene.Add(ItemKindObject, "", item);
        scene.Set(item, 0, Vec3{1, 0, 0});
        chain.push_back(item);
    }
    // Sums of ones stay exact in a double at this size, so no tolerance is needed even after
    // 100,000 additions.
    ExpectVec3Near(Position(item), Vec3{Depth, 0, 0}, 0);

    // Turns every thousandth link, 100 in all, so that the matrix walks have real factors to
    // multiply along the whole depth.
    for (int i = 0; i < Depth; i += 1000) scene.SetRotation(chain[i], Hpb{0.001, 0.002, 0.003});
    const Mat3 forward = Rotation(item);
    ExpectMat3Near(Multiply(InverseRotation(item), forward), Identity3, 1e-12);
    // No scale was keyed, so every scale is the default 1 and this inverse must undo the plain
    // rotation as well.
    ExpectMat3Near(Multiply(InverseRotationScale(item), forward), Identity3, 1e-12);
    EXPECT_TRUE(std::isfinite(Position(item).x));
}

// The two variants differ only where the host's value is not the keys'.
TEST(WorldTransformVariants, FromChannelsTakesTheHostValueOnlyForDrivenVectors) {
    FakeScene scene;
    const ItemId parent = scene.Add(ItemKindObject, "parent");
    scene.Set(parent, 0, Vec3{1, 0, 0});
    // The override alone does not make the position driven for the channel variant: it still reads
    // the key, 1, while the query reports 5. The child has no keys and sits at the parent's
    // position, so its X shows which value was used.
    scene[parent].motion[ParamPosition] = Vec3{5, 0, 0};
    const ItemId child = scene.Add(ItemKindObject, "child", parent);

    Vec3 byChannels, byQuery;
    WorldPositionFromChannels(scene.ItemInfo(), scene.Channels(), child, 0.0, byChannels, Current);
    WorldPositionFromQuery(scene.ItemInfo(), child, 0.0, byQuery);
    ExpectVec3Near(byChannels, Vec3{1, 0, 0}, 0);
    ExpectVec3Near(byQuery, Vec3{5, 0, 0}, 0);

    // With an enabled motion handler the parent counts as driven, and the channel variant now
    // takes the host's 5 as well.
    scene[parent].handlers = {{"Motion", false}};
    WorldPositionFromChannels(scene.ItemInfo(), scene.Channels(), child, 0.0, byChannels, Current);
    ExpectVec3Near(byChannels, Vec3{5, 0, 0}, 0);
}

}  // namespace
