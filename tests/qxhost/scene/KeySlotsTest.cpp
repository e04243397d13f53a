// The envelope's key storage: two keys in place, the heap beyond, the
// parameters of some keys out of line; copies and moves from either state
// keep keys and ids, and assignments give fresh ids.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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

// Past the one array, in blocks: inserts anywhere, moves of one key far
// and near, field changes, copies and assignments against a plain vector,
// and the searches by time against std::lower_bound.
TEST(KeySlots, KeysInBlocksMatchAPlainVector) {
    std::mt19937 random(11);
    KeySlots slots;
    std::vector<Key> model;
    std::vector<std::uint32_t> ids;
    auto check = [&](const KeySlots& s) {
        ASSERT_EQ(Keys(s), model);
        ASSERT_EQ(Ids(s), ids);
    };
    const std::size_t steps = 6 * KeySlots::BlockedAbove;
    for (std::size_t step = 0; step < steps; ++step) {
        const std::size_t n = model.size();
        const unsigned choice = random() % 10;
        if (choice < 7 || n < 2) {
            // The front, the back or anywhere.
            const std::size_t index = choice == 0 ? 0 : choice == 1 ? n : random() % (n + 1);
            const Key key = K(static_cast<double>(step), step % 3 == 0);
            slots.Insert(index, key);
            model.insert(model.begin() + static_cast<std::ptrdiff_t>(index), key);
            ids.insert(ids.begin() + static_cast<std::ptrdiff_t>(index), slots.IdAt(index));
        } else if (choice < 9) {
            const std::size_t from = random() % n;
            const std::size_t to = choice == 7 ? random() % n : std::min(n - 1, from + 1);
            slots.Relocate(from, to);
            const Key key = model[from];
            const std::uint32_t id = ids[from];
            model.erase(model.begin() + static_cast<std::ptrdiff_t>(from));
            ids.erase(ids.begin() + static_cast<std::ptrdiff_t>(from));
            model.insert(model.begin() + static_cast<std::ptrdiff_t>(to), key);
            ids.insert(ids.begin() + static_cast<std::ptrdiff_t>(to), id);
        } else {
            const std::size_t at = random() % n;
            slots.SetValue(at, -1.0 * step);
            slots.SetParams(at, {1, 2, 3, 4, 5, static_cast<double>(step)});
            model[at].value = -1.0 * step;
            model[at].params = {1, 2, 3, 4, 5, static_cast<double>(step)};
        }
        if (step % 1500 == 0) {
            KeySlots copy = slots;
            check(copy);
            KeySlots moved(std::move(copy));
            check(moved);
        }
    }
    check(slots);
    ASSERT_GT(slots.size(), 4 * KeySlots::BlockedAbove);
    for (std::size_t i = 0; i < ids.size(); i += 37) EXPECT_EQ(slots.IndexOfId(ids[i]), static_cast<std::ptrdiff_t>(i));
    EXPECT_EQ(slots.IndexOfId(12345678), -1);

    // Sorted by time: the searches give what std::lower_bound and
    // std::upper_bound give on the model, at keys, between and past them.
    slots.SortByTime();
    std::stable_sort(model.begin(), model.end(), [](const Key& a, const Key& b) { return a.time < b.time; });
    ASSERT_EQ(Keys(slots), model);
    for (double t : {-5.0, 0.0, 0.5, 17.0, 17.25, 1000.0, 5000.5, 1e9}) {
        const auto below = [](const Key& k, double v) { return k.time < v; };
        const auto above = [](double v, const Key& k) { return v < k.time; };
        EXPECT_EQ(slots.LowerBound(t), static_cast<std::size_t>(std::lower_bound(model.begin(), model.end(), t, below) - model.begin())) << t;
        EXPECT_EQ(slots.UpperBound(t), static_cast<std::size_t>(std::upper_bound(model.begin(), model.end(), t, above) - model.begin())) << t;
    }
    KeySlots assigned;
    assigned = slots;
    EXPECT_EQ(Keys(assigned), model);

    // Keys taken from one end and put at the other, a whole round each way:
    // every leaf there empties and leaves the tree, and so do the nodes
    // above them, while the other end grows new ones.
    ids = Ids(slots);
    for (int round = 0; round < 2; ++round) {
        const std::size_t n = model.size();
        for (std::size_t i = 0; i < n; ++i) {
            if (round == 0) {
                slots.Relocate(0, n - 1);
                std::rotate(model.begin(), model.begin() + 1, model.end());
                std::rotate(ids.begin(), ids.begin() + 1, ids.end());
            } else {
                slots.Relocate(n - 1, 0);
                std::rotate(model.rbegin(), model.rbegin() + 1, model.rend());
                std::rotate(ids.rbegin(), ids.rbegin() + 1, ids.rend());
            }
            if (i % 1000 == 0) {
                ASSERT_EQ(slots.KeyAt(i), model[i]) << round << " " << i;
            }
        }
        check(slots);
    }
}

// The searches by time where runs of equal times cross leaves, asked in
// rising, falling and random order (each answer may come from the leaf
// reached last): what std::lower_bound and std::upper_bound give.
TEST(KeySlots, SearchesInBlocksAcrossEqualTimes) {
    std::vector<Key> model;
    for (int i = 0; i < 5000; ++i) {
        // Runs of one, of seven and one of 500 (longer than a leaf).
        const double time = i < 1000 ? i : i < 2000 ? 1000 + (i - 1000) / 7 : i < 2500 ? 100000 : 100000 + i;
        model.push_back(K(time, false));
        model.back().time = time;
    }
    KeySlots slots;
    slots.Append(model.data(), model.size());
    std::vector<double> times;
    for (const Key& key : model) {
        times.push_back(key.time);
        times.push_back(key.time + 0.5);
        times.push_back(std::nextafter(key.time, -1e300));
    }
    times.push_back(-1e300);
    times.push_back(1e300);
    std::vector<double> falling(times.rbegin(), times.rend());
    std::vector<double> shuffled = times;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(5));
    const auto below = [](const Key& k, double v) { return k.time < v; };
    const auto above = [](double v, const Key& k) { return v < k.time; };
    for (const std::vector<double>* order : {&times, &falling, &shuffled}) {
        for (double t : *order) {
            ASSERT_EQ(slots.LowerBound(t), static_cast<std::size_t>(std::lower_bound(model.begin(), model.end(), t, below) - model.begin())) << t;
            ASSERT_EQ(slots.UpperBound(t), static_cast<std::size_t>(std::upper_bound(model.begin(), model.end(), t, above) - model.begin())) << t;
            // A read between the searches moves the leaf reached last.
            const std::size_t at = static_cast<std::size_t>(t) % model.size();
            ASSERT_EQ(slots.TimeAt(at), model[at].time);
        }
    }
}

// A key's time set forward within its gap, or a key put after it, between
// reads of the keys beside it, then searched for: at the end of a leaf
// either moves the time before the next leaf, which a search from that
// leaf, reached last, must see.
TEST(KeySlots, SearchesInBlocksAfterATimeSetOrAKeyPut) {
    for (const bool put : {false, true}) {
        KeySlots slots = Of(3000);
        std::vector<double> model;
        for (int i = 0; i < 3000; ++i) model.push_back(i);
        for (std::size_t i = 0; i + 1 < model.size(); i += put ? 2 : 1) {
            const double time = (model[i] + model[i + 1]) / 2;
            ASSERT_EQ(slots.TimeAt(i + 1), model[i + 1]);
            ASSERT_EQ(slots.TimeAt(i), model[i]);
            if (put) {
                Key key = K(0, false);
                key.time = time;
                slots.Insert(i + 1, key);
                model.insert(model.begin() + static_cast<std::ptrdiff_t>(i) + 1, time);
            } else {
                slots.SetTime(i, time);
                model[i] = time;
            }
            const std::size_t after = put ? i + 2 : i + 1;
            ASSERT_EQ(slots.TimeAt(after), model[after]);
            for (const double t : {time, time - 0.125, time + 0.125}) {
                ASSERT_EQ(slots.LowerBound(t), static_cast<std::size_t>(std::lower_bound(model.begin(), model.end(), t) - model.begin())) << put << " " << i << " " << t;
                ASSERT_EQ(slots.UpperBound(t), static_cast<std::size_t>(std::upper_bound(model.begin(), model.end(), t) - model.begin())) << put << " " << i << " " << t;
            }
        }
        ASSERT_EQ(slots.size(), model.size());
    }
}

}  // namespace
