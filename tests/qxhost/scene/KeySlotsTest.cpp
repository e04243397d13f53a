// The envelope's key storage: two keys in place, the heap beyond, the
// parameters of some keys out of line; copies and moves from either state
// keep keys and ids, and assignments give fresh ids.
#include <gtest/gtest.h>

#include <random>
#include <utility>
#include <vector>

#include "qxhost/scene/KeySlots.h"

namespace {

using qxhost::Key;
using qxhost::KeySlots;

Key K(double value, bool withParams) {
    Key key;
    key.value = value;
    key.time = value;
    if (withParams) key.params = {value, 0, 0, 0, 0, -value};
    return key;
}

// Keys 0 .. count-1, every third with parameters.
KeySlots Of(int count) {
    std::vector<Key> keys;
    for (int i = 0; i < count; ++i) keys.push_back(K(i, i % 3 == 1));
    KeySlots slots;
    slots.Append(keys.data(), keys.size());
    return slots;
}

std::vector<Key> Keys(const KeySlots& slots) {
    std::vector<Key> keys;
    for (std::size_t i = 0; i < slots.size(); ++i) keys.push_back(slots.KeyAt(i));
    return keys;
}

std::vector<std::uint32_t> Ids(const KeySlots& slots) {
    std::vector<std::uint32_t> ids;
    for (std::size_t i = 0; i < slots.size(); ++i) ids.push_back(slots.IdAt(i));
    return ids;
}

TEST(KeySlots, InsertRelocateAndGrowPastTheRoomInPlace) {
    KeySlots slots;
    slots.Insert(slots.size(), K(3, true));
    slots.Insert(0, K(1, false));
    EXPECT_EQ(Keys(slots), (std::vector<Key>{K(1, false), K(3, true)}));
    slots.Insert(1, K(2, true));  // onto the heap
    slots.Insert(3, K(4, false));
    EXPECT_EQ(Keys(slots), (std::vector<Key>{K(1, false), K(2, true), K(3, true), K(4, false)}));
    const std::uint32_t id = slots.IdAt(1);
    slots.Relocate(1, 3);
    EXPECT_EQ(Keys(slots), (std::vector<Key>{K(1, false), K(3, true), K(4, false), K(2, true)}));
    EXPECT_EQ(slots.IndexOfId(id), 3);
    slots.Relocate(3, 0);
    EXPECT_EQ(slots.IndexOfId(id), 0);
    for (int i = 0; i < 100; ++i) slots.Insert(slots.size(), K(i, i % 2 == 0));
    EXPECT_EQ(slots.size(), 104u);
    EXPECT_EQ(slots.KeyAt(103), K(99, false));
    EXPECT_EQ(slots.KeyAt(102), K(98, true));
    EXPECT_EQ(slots.IndexOfId(id), 0);
    slots.clear();
    EXPECT_TRUE(slots.empty());
    slots.Insert(slots.size(), K(7, true));
    EXPECT_EQ(Keys(slots), (std::vector<Key>{K(7, true)}));
    EXPECT_EQ(slots.IndexOfId(id), -1);
}

TEST(KeySlots, CopiesAndMovesFromEitherState) {
    for (int count : {0, 1, 2, 3, 40}) {
        SCOPED_TRACE(count);
        const KeySlots source = Of(count);
        KeySlots copy = source;
        EXPECT_EQ(Keys(copy), Keys(source));
        EXPECT_EQ(Ids(copy), Ids(source));
        KeySlots moved = std::move(copy);
        EXPECT_EQ(Keys(moved), Keys(source));
        EXPECT_EQ(Ids(moved), Ids(source));
        EXPECT_TRUE(copy.empty());  // NOLINT: a moved-from array is empty
        copy.Insert(copy.size(), K(1, true));    // and usable
        EXPECT_EQ(copy.size(), 1u);

        // Assigned keys get ids this array never gave.
        KeySlots assigned = Of(5);
        const std::vector<std::uint32_t> before = Ids(assigned);
        assigned = moved;
        EXPECT_EQ(Keys(assigned), Keys(source));
        for (std::uint32_t id : before) EXPECT_EQ(assigned.IndexOfId(id), -1);
        KeySlots target = Of(1);
        target = std::move(assigned);
        EXPECT_EQ(Keys(target), Keys(source));
        target.Insert(target.size(), K(-1, true));
        target.SetParams(0, {});
        EXPECT_EQ(target.size(), static_cast<std::size_t>(count) + 1);
        EXPECT_EQ(Keys(source), Keys(Of(count)));  // the source untouched
    }
}

// Inserts at the front (into the room before the first key), at the back
// and between, appends, copies and moves, against a plain vector: the keys
// and their ids stay where the model has them.
TEST(KeySlots, InsertsAnywhereMatchAPlainVector) {
    std::mt19937 random(7);
    KeySlots slots;
    std::vector<Key> model;
    std::vector<std::uint32_t> ids;
    for (int step = 0; step < 3000; ++step) {
        const int choice = static_cast<int>(random() % 8);
        if (choice == 7) {
            const Key more[3] = {K(step, true), K(step + 0.5, false), K(step + 0.25, true)};
            slots.Append(more, 3);
            for (std::size_t i = 0; i < 3; ++i) {
                model.push_back(more[i]);
                ids.push_back(slots.IdAt(slots.size() - 3 + i));
            }
            continue;
        }
        // Mostly the front, as keys added in falling time order go.
        std::size_t index = choice < 4 ? 0 : choice < 6 ? model.size() : random() % (model.size() + 1);
        const Key key = K(-step, step % 5 == 0);
        slots.Insert(index, key);
        model.insert(model.begin() + static_cast<std::ptrdiff_t>(index), key);
        ids.insert(ids.begin() + static_cast<std::ptrdiff_t>(index), slots.IdAt(index));
        if (step % 500 == 0) {
            KeySlots copy = slots;
            const KeySlots moved(std::move(copy));
            EXPECT_EQ(Keys(moved), model);
            EXPECT_EQ(Ids(moved), ids);
        }
    }
    ASSERT_EQ(Keys(slots), model);
    EXPECT_EQ(Ids(slots), ids);
    for (std::size_t i = 0; i < ids.size(); i += 97) EXPECT_EQ(slots.IndexOfId(ids[i]), static_cast<std::ptrdiff_t>(i));
}

}  // namespace
