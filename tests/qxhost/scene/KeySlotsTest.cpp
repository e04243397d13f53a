// The envelope's small key array: in place up to its local room, on the
// heap beyond, with copies and moves from either state.
#include <gtest/gtest.h>

#include <vector>

#include "qxhost/scene/KeySlots.h"

namespace {

using qxhost::SmallArray;
using Array = SmallArray<int, 2>;

std::vector<int> Values(const Array& a) { return std::vector<int>(a.begin(), a.end()); }

Array Of(int count) {
    Array a;
    for (int i = 0; i < count; ++i) a.push_back(i);
    return a;
}

TEST(SmallArray, InsertEraseAndGrowPastTheLocalRoom) {
    Array a;
    a.push_back(3);
    a.insert(a.begin(), 1);
    EXPECT_EQ(Values(a), (std::vector<int>{1, 3}));
    a.insert(a.begin() + 1, 2);  // grows onto the heap
    a.insert(a.end(), 4);
    EXPECT_EQ(Values(a), (std::vector<int>{1, 2, 3, 4}));
    a.erase(a.begin());
    a.erase(a.end() - 1);
    EXPECT_EQ(Values(a), (std::vector<int>{2, 3}));
    for (int i = 0; i < 100; ++i) a.push_back(i);
    EXPECT_EQ(a.size(), 102u);
    EXPECT_EQ(a.back(), 99);
    a.clear();
    EXPECT_TRUE(a.empty());
    a.push_back(7);
    EXPECT_EQ(Values(a), (std::vector<int>{7}));
}

TEST(SmallArray, CopiesAndMovesFromEitherState) {
    for (int count : {0, 1, 2, 3, 40}) {
        SCOPED_TRACE(count);
        const Array source = Of(count);
        Array copy = source;
        EXPECT_EQ(Values(copy), Values(source));
        Array moved = std::move(copy);
        EXPECT_EQ(Values(moved), Values(source));
        EXPECT_TRUE(copy.empty());  // NOLINT: a moved-from array is empty
        Array assigned = Of(5);
        assigned = moved;
        EXPECT_EQ(Values(assigned), Values(source));
        Array target = Of(1);
        target = std::move(assigned);
        EXPECT_EQ(Values(target), Values(source));
        target.push_back(-1);
        EXPECT_EQ(target.size(), static_cast<std::size_t>(count) + 1);
        EXPECT_EQ(Values(source).size(), static_cast<std::size_t>(count));
    }
}

}  // namespace
