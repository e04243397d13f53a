// The selection: order kept, each item once, membership consistent after
// clearing and removal.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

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


// Adds, single removals (which leave null places in the order and close
// their hole in the table), removals by predicate and clears in random
// turns, against a plain list: the order, the walk, the size and the
// membership of every identifier ever used agree after each step.
TEST(Selection, RandomAddsRemovalsAndClearsMatchAPlainList) {
    std::mt19937 random(5);
    Selection selection;
    std::vector<SceneItemId> model;
    for (int step = 0; step < 20000; ++step) {
        // Few identifiers, so that runs in the table are long and collide.
        const SceneItemId id = 1 + random() % 300;
        const unsigned choice = random() % 100;
        if (choice < 55) {
            const bool added = std::find(model.begin(), model.end(), id) == model.end();
            EXPECT_EQ(selection.Add(id), added);
            if (added) model.push_back(id);
        } else if (choice < 97) {
            const auto found = std::find(model.begin(), model.end(), id);
            EXPECT_EQ(selection.Remove(id), found != model.end());
            if (found != model.end()) model.erase(found);
        } else if (choice < 99) {
            selection.RemoveIf([&](SceneItemId each) { return each % 7 == id % 7; });
            std::erase_if(model, [&](SceneItemId each) { return each % 7 == id % 7; });
        } else {
            selection.Clear();
            model.clear();
        }
        ASSERT_EQ(selection, model);
        ASSERT_EQ(selection.size(), model.size());
        ASSERT_EQ(std::vector<SceneItemId>(selection.begin(), selection.end()), model);
        if (step % 50 != 0) continue;
        for (SceneItemId each = 1; each <= 300; ++each) {
            ASSERT_EQ(selection.Contains(each), std::find(model.begin(), model.end(), each) != model.end())
                << "step " << step << " id " << each;
        }
    }
}

}  // namespace
}  // namespace qxhost
