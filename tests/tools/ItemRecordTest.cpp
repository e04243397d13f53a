// The tools' per-item records as a host that writes down every parameter
// query sees them: the pivots at time 0, everything else at the snapshot's
// time, and the rotate record's parent reads in their order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/scene/FakeScene.h"
#include "tools/RotateTool.h"

namespace {

using fake::FakeScene;

struct Query {
    ItemId item;
    int code;  // a parameter code, or -1 for the axis-lock query
    double time;
};

// The fake scene's Item Info with its parameter and axis-lock queries
// written down before they are answered.
struct RecordingItemInfo {
    static inline const ItemInfo3* inner = nullptr;
    static inline std::vector<Query>* queries = nullptr;
    ItemInfo3 info;
    std::vector<Query> log;

    explicit RecordingItemInfo(const ItemInfo3* scene) : info(*scene) {
        inner = scene;
        queries = &log;
        info.param = [](ItemId item, int code, double time, double out[3]) {
            queries->push_back({item, code, time});
            inner->param(item, code, time, out);
        };
        info.axisLocks = [](ItemId item, int code) {
            queries->push_back({item, -1, 0.0});
            return inner->axisLocks(item, code);
        };
    }
};

// A child with a pivot rotation under a turned, scaled parent with a
// pivot position; both pivots read otherwise at any time but 0.
struct ParentedScene {
    FakeScene scene;
    ItemId parent, child;
    static constexpr double Time = 1.5;
    ParentedScene() {
        scene.interface.currentTime = Time;
        parent = scene.Add(ItemKindObject, "Parent");
        child = scene.Add(ItemKindObject, "Child", parent);
        scene.Set(parent, 0, Vec3{2, 0, 0});
        scene.SetRotation(parent, Hpb{0.5, 0, 0});
        scene.Set(parent, 6, Vec3{2, 2, 2});
        scene[parent].pivot = Vec3{0, 1, 0};
        scene[parent].pivotLater = Vec3{9, 9, 9};
        scene.Set(child, 0, Vec3{1, 0, 0});
        scene[child].pivotRotation = Hpb{0.3, 0, 0};
        scene[child].pivotRotationLater = Hpb{1, 1, 1};
    }
};

// One fill of the child's record through the recording Item Info, at the
// scene's time.
struct RecordedFill {
    ParentedScene s;
    RecordingItemInfo recording{s.scene.ItemInfo()};
    ToolFrame tool{};
    RecordedFill(void (*fill)(ToolFrame&, void*, ItemId), void* record) {
        tool.services.itemInfo = &recording.info;
        tool.services.channelInfo = s.scene.Channels();
        tool.time = ParentedScene::Time;
        fill(tool, record, s.child);
    }
};

TEST(ToolItemRecords, ReadPivotsAtTimeZeroAndEverythingElseAtTheSnapshotTime) {
    struct Case {
        const char* name;
        void (*fill)(ToolFrame&, void*, ItemId);
    } cases[] = {{"move and scale", FillItemSnapshot}, {"rotate", FillRotateItemSnapshot}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        static_assert(sizeof(ItemSnapshot) <= sizeof(RotateItemSnapshot));
        alignas(16) unsigned char record[sizeof(RotateItemSnapshot)] = {};
        RecordedFill filled(c.fill, record);

        ASSERT_FALSE(filled.recording.log.empty());
        for (const Query& q : filled.recording.log) {
            if (q.code < 0) continue;
            const bool pivot = q.code == ParamPivotPosition || q.code == ParamPivotRotation;
            EXPECT_EQ(q.time, pivot ? 0.0 : ParentedScene::Time) << "item " << q.item << ", code " << q.code;
        }
        // Both records keep the parent's pivot position from time 0.
        const Vec3& pivot = c.fill == FillItemSnapshot
                                ? reinterpret_cast<const ItemSnapshot*>(record)->parentPivotPosition
                                : reinterpret_cast<const RotateItemSnapshot*>(record)->parentPivotPosition;
        EXPECT_EQ(pivot.x, 0.0);
        EXPECT_EQ(pivot.y, 1.0);
        EXPECT_EQ(pivot.z, 0.0);
    }
}

// After the item's own axis locks: the parent's pivot position first, then
// what the rotation conversion and the parent space need, and the parent's
// world position last.
TEST(RotateItemSnapshot, ReadsTheParentsPivotPositionFirstAndItsWorldPositionLast) {
    RotateItemSnapshot record{};
    RecordedFill filled(FillRotateItemSnapshot, &record);
    const ParentedScene& s = filled.s;

    const std::vector<Query>& log = filled.recording.log;
    std::size_t locks = 0;
    while (locks < log.size() && log[locks].code >= 0) ++locks;
    ASSERT_LT(locks + 2, log.size()) << "no axis-lock query, or nothing after it";
    EXPECT_EQ(log[locks].item, s.child);
    EXPECT_EQ(log[locks + 1].item, s.parent);
    EXPECT_EQ(log[locks + 1].code, ParamPivotPosition);
    EXPECT_EQ(log.back().item, s.parent);
    EXPECT_EQ(log.back().code, ParamPosition);
    // The item's own values all come before its locks.
    for (std::size_t i = locks + 1; i < log.size(); ++i) EXPECT_EQ(log[i].item, s.parent) << "query " << i;
}

}  // namespace
