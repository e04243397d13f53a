// The selection: order kept, each item once, membership consistent after
// clearing and removal.
#include <gtest/gtest.h>

#include "qxhost/scene/Selection.h"

namespace qxhost {
namespace {

TEST(Selection, KeepsOrderAndEachItemOnce) {
    Selection selection{3, 1, 3, 2, 1};
    EXPECT_EQ(selection, (std::vector<SceneItemId>{3, 1, 2}));
    EXPECT_FALSE(selection.Add(1));
    EXPECT_TRUE(selection.Add(4));
    EXPECT_TRUE(selection.Contains(4));
    EXPECT_FALSE(selection.Contains(5));
    EXPECT_EQ(selection, (std::vector<SceneItemId>{3, 1, 2, 4}));
}

TEST(Selection, MembershipFollowsClearingAndRemoval) {
    Selection selection;
    for (SceneItemId id = 1; id <= 1000; ++id) selection.Add(id);
    selection.SelectOnly(500);
    EXPECT_EQ(selection, (std::vector<SceneItemId>{500}));
    int stillMembers = 0;
    for (SceneItemId id = 1; id <= 1000; ++id) stillMembers += id != 500 && selection.Contains(id);
    EXPECT_EQ(stillMembers, 0);
    EXPECT_TRUE(selection.Add(1));
    EXPECT_TRUE(selection.Contains(500));

    selection = {1, 2, 3, 4};
    selection.RemoveIf([](SceneItemId id) { return id % 2 == 0; });
    EXPECT_EQ(selection, (std::vector<SceneItemId>{1, 3}));
    EXPECT_FALSE(selection.Contains(2));
    EXPECT_TRUE(selection.Add(2));
    EXPECT_EQ(selection, (std::vector<SceneItemId>{1, 3, 2}));

    selection.Clear();
    EXPECT_TRUE(selection.empty());
    EXPECT_TRUE(selection.Add(3));
}

}  // namespace
}  // namespace qxhost
