// Envelope values against figures worked out by hand from the span and
// behaviour formulas, and the key operations.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "qxhost/scene/Envelope.h"

namespace {

using namespace qxhost;

// Checks envelopes by building them from literal keys and comparing the results with exact or
// hand-worked answers. K fills a key and Make inserts the keys one at a time, then sets what
// happens outside their range; the table from Cases runs through a single evaluating loop. The
// later tests drive an Envelope directly and read it back by index and by id, because an index
// shifts as keys are inserted or moved while an id stays with its key. Key counts are chosen to
// fall on both sides of the two keys held in place. Ids have to be read before the moves that use
// them, and the change mark has to be cleared after setup and before the action under test.
Key K(double value, double time, int span = SpanTcb, std::array<double, 6> params = {}) {
    Key key;
    key.value = value;
    key.time = time;
    key.spanType = span;
    key.params = params;
    return key;
}

// Keys go in one by one in list order, so two keys at the same time keep the order they were
// written in. The default value is left as a plain Envelope has it, and a row that names no
// behaviour holds the end keys' values outside the range.
Envelope Make(std::vector<Key> keys, int pre = BehaviorConstant, int post = BehaviorConstant) {
    Envelope envelope;
    for (const Key& key : keys) envelope.InsertKey(key);
    envelope.preBehavior = pre;
    envelope.postBehavior = post;
    return envelope;
}

// Rows are brace-initialised by position, so the order of these fields must match the table. Each
// row owns its envelope by value.
struct Case {
    const char* what;
    Envelope envelope;
    double time;
    double expected;
};

// Used positive for the first key's outgoing handle and negated for the later key's incoming one,
// since handle times are relative to their own key. On a one-second span the control times are
// then 0, 1/3, 2/3 and 1.
const double Third = 1.0 / 3.0;

// The later key's span type picks the curve between two keys, while the earlier key's type decides
// how its outgoing tangent is read. That is why the linear and stepped rows can leave the first
// key as TCB, and why a Hermite span after a TCB key ignores the 99 in that key's parameters.
std::vector<Case> Cases() {
    // One second long with a rise of 10, so a behaviour can be read straight off the result.
    // Offset repeat at 1.25 folds to 0.25, giving 2.5, and adds one rise for 12.5; at -0.75 it
    // folds to the same place and subtracts one rise for -7.5. Linear at 1.5 continues the slope:
    // 10 + 0.5 * 10 = 15.
    const std::vector<Key> ramp = {K(0, 0, SpanLinear), K(10, 1, SpanLinear)};
    // The third key matters even when evaluating in the first span: the slopes of 10 and -10
    // around the middle key cancel, so its tangent is flat. With the third key left out the
    // arriving tangent would be 10 and the value at 0.5 would be 5, not 6.25.
    const std::vector<Key> hill = {K(0, 0), K(10, 1), K(0, 2)};
    // The last two rows fix what a shared time means. At exactly 1 the first of the two keys
    // answers, giving 5, but the span after it starts from the second: halfway from 7 to 10 is
    // 8.5.
    return {
        {"no key holds the default", Envelope(1.0), 5, 1},
        {"one key holds its value before", Make({K(3, 1)}, BehaviorReset, BehaviorReset), -5, 3},
        {"one key holds its value after", Make({K(3, 1)}, BehaviorReset, BehaviorReset), 10, 3},
        // v = va + u d
        {"linear span", Make({K(0, 0), K(10, 2, SpanLinear)}), 0.5, 2.5},
        {"stepped span holds the earlier value", Make({K(0, 0), K(10, 2, SpanStepped)}), 1.999, 0},
        {"stepped span jumps at the later key", Make({K(0, 0), K(10, 2, SpanStepped)}), 2, 10},
        // out = B'd = 10, in = g(B'(0-10) + A d) = 0.5 (-10 + 10) = 0;
        // h1 0 + h2 10 + h3 10 = 5 + 1.25
        {"TCB span beside a later key", Make(hill), 0.5, 6.25},
        // T = 0.5 at the first key: out = 0.5 * 10, in = 10: 5 + 0.625 - 1.25
        {"TCB tension", Make({K(0, 0, SpanTcb, {0.5, 0, 0, 0, 0, 0}), K(10, 1)}), 0.5, 4.375},
        // C = -1 at the first key: B' = (1)(2)(1) = 2, out = 20: 5 + 2.5 - 1.25
        {"TCB continuity", Make({K(0, 0, SpanTcb, {0, -1, 0, 0, 0, 0}), K(10, 1)}), 0.5, 6.25},
        // out = p5 = 4, in = p4 = 2: 5 + 0.5 - 0.25
        {"Hermite span", Make({K(0, 0, SpanHermite, {0, 0, 0, 0, 4, 0}), K(10, 1, SpanHermite, {0, 0, 0, 2, 0, 0})}),
         0.5, 5.25},
        {"1D Bezier evaluates as Hermite",
         Make({K(0, 0, SpanBezier1D, {0, 0, 0, 0, 4, 0}), K(10, 1, SpanBezier1D, {0, 0, 0, 2, 0, 0})}), 0.5, 5.25},
        // A TCB first key gives out = d = 10 whatever its p5: 5 + 1.25 - 0.25
        {"Hermite span after a TCB key", Make({K(0, 0, SpanTcb, {0, 0, 0, 0, 99, 0}), K(10, 1, SpanHermite, {0, 0, 0, 2, 0, 0})}),
         0.5, 6},
        // out = p5 f with f = 2 / 3: 0.5 * 10 + 0.125 * 2
        {"Hermite tangent scaled by the span lengths",
         Make({K(0, 0), K(0, 1, SpanHermite, {0, 0, 0, 0, 3, 0}), K(10, 3, SpanHermite)}), 2, 5.25},
        // Handles a third of the span away: X(s) = s, Y(0.5) = 0.375 + 1.125 + 0.375
        {"2D Bezier span",
         Make({K(0, 0, SpanBezier2D, {0, 0, Third, 1, 0, 0}), K(3, 1, SpanBezier2D, {-Third, 0, 0, 0, 0, 0})}), 0.5,
         1.875},
        // The first key's handle from its p5: y1 = 0 + 3 / 3
        {"2D Bezier span after a TCB key",
         Make({K(0, 0, SpanTcb, {0, 0, 0, 0, 3, 0}), K(3, 1, SpanBezier2D, {-Third, 0, 0, 0, 0, 0})}), 0.5, 1.875},
        {"unknown span type gives 0", Make({K(4, 0), K(10, 1, 9)}), 0.5, 0},
        {"at a key", Make(hill), 1, 10},
        {"pre reset", Make(ramp, BehaviorReset, BehaviorReset), -0.5, 0},
        {"post reset", Make(ramp, BehaviorReset, BehaviorReset), 1.5, 0},
        {"pre constant", Make(ramp), -0.5, 0},
        {"post constant", Make(ramp), 1.5, 10},
        {"post repeat", Make(ramp, BehaviorConstant, BehaviorRepeat), 1.25, 2.5},
        {"pre repeat", Make(ramp, BehaviorRepeat), -0.75, 2.5},
        {"post oscillate, odd cycle mirrored", Make(ramp, BehaviorConstant, BehaviorOscillate), 1.25, 7.5},
        {"post oscillate, even cycle", Make(ramp, BehaviorConstant, BehaviorOscillate), 2.25, 2.5},
        {"pre oscillate", Make(ramp, BehaviorOscillate), -0.25, 2.5},
        // n = 1, t' = 1.25, mirrored about the range: 1 + 2 - 1.25 = 1.75
        {"oscillate mirrors within a range not at 0",
         Make({K(0, 1, SpanLinear), K(10, 2, SpanLinear)}, BehaviorConstant, BehaviorOscillate), 2.25, 7.5},
        {"post offset repeat", Make(ramp, BehaviorConstant, BehaviorOffsetRepeat), 1.25, 12.5},
        {"pre offset repeat", Make(ramp, BehaviorOffsetRepeat), -0.75, -7.5},
        {"post linear", Make(ramp, BehaviorConstant, BehaviorLinear), 1.5, 15},
        {"pre linear", Make(ramp, BehaviorLinear), -0.5, -5},
        {"post linear after a stepped key is flat",
         Make({K(0, 0), K(10, 1, SpanStepped)}, BehaviorConstant, BehaviorLinear), 2, 10},
        // in = A d = -10 over one second
        {"post linear after a TCB key", Make(hill, BehaviorConstant, BehaviorLinear), 2.5, -5},
        {"two keys at one time: the first", Make({K(0, 0, SpanLinear), K(5, 1, SpanLinear), K(7, 1, SpanLinear), K(10, 2, SpanLinear)}),
         1, 5},
        {"two keys at one time: the span after",
         Make({K(0, 0, SpanLinear), K(5, 1, SpanLinear), K(7, 1, SpanLinear), K(10, 2, SpanLinear)}), 1.5, 8.5},
    };
}

TEST(EnvelopeEvaluate, HandWorkedValues) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.what);
        // The tolerance only absorbs rounding, for instance from thirds that doubles cannot hold
        // exactly; the expected values are at most 15 in size, where neighbouring doubles are
        // about 2e-15 apart.
        EXPECT_NEAR(c.envelope.Evaluate(c.time), c.expected, 1e-12);
    }
}

TEST(EnvelopeEvaluate, OddTimesGiveNumbersWithoutHanging) {
    // Both behaviours fold time by counting cycles, which has no meaning for NaN or infinity, so
    // these inputs need answers of their own. A different behaviour on each side covers both
    // folds.
    const Envelope envelope = Make({K(0, 0), K(10, 1)}, BehaviorOscillate, BehaviorOffsetRepeat);
    // NaN compares unequal to itself, so EXPECT_EQ could not check this.
    EXPECT_TRUE(std::isnan(envelope.Evaluate(std::nan(""))));
    // At infinity the nearest end key's value is returned, although offset repeat would otherwise
    // grow without bound.
    EXPECT_EQ(envelope.Evaluate(HUGE_VAL), 10);
    EXPECT_EQ(envelope.Evaluate(-HUGE_VAL), 0);
    // About 1e300 cycles at a rise of 10 give roughly 1e301, still within a double. Only
    // finiteness is checked, because at this size adjacent doubles lie much further apart than one
    // cycle and the position within it is lost.
    EXPECT_TRUE(std::isfinite(envelope.Evaluate(1e300)));
    // A folded-back 2D Bezier handle still gives a value.
    const Envelope folded = Make({K(0, 0, SpanBezier2D, {0, 0, 5, 1, 0, 0}), K(3, 1, SpanBezier2D, {-5, 0, 0, 0, 0, 0})});
    // Handles of 5 and -5 on a one-second span put the control times at 0, 5, -4 and 1. Time then
    // runs backwards along part of the curve and several points on it share the time 0.5, so no
    // single value is demanded.
    EXPECT_TRUE(std::isfinite(folded.Evaluate(0.5)));
}

TEST(EnvelopeKeys, CreateFindAndOrder) {
    Envelope envelope;
    ASSERT_EQ(envelope.CreateKey(2, 20), 0);
    // The result is the index where the key landed. An earlier time goes in front, so this is 0
    // again and the key at 2 moves to index 1.
    ASSERT_EQ(envelope.CreateKey(1.0 / 30.0, 1), 0);
    ASSERT_EQ(envelope.KeyCount(), 2u);
    EXPECT_EQ(envelope.KeyAt(0).value, 1);
    EXPECT_EQ(envelope.KeyAt(1).value, 20);

    // Found at the time it was made, and at frame arithmetic that rounds
    // differently; not a frame away.
    EXPECT_EQ(envelope.FindKeyIndex(1.0 / 30.0), 0);
    EXPECT_EQ(envelope.FindKeyIndex(1 * (1.0 / 30.0)), 0);
    // The two probes stay clear of the tolerance itself, where rounding in the sum could tip the
    // answer either way.
    EXPECT_EQ(envelope.FindKeyIndex(1.0 / 30.0 + 0.9 * KeyTimeTolerance), 0);
    EXPECT_EQ(envelope.FindKeyIndex(1.0 / 30.0 + 2 * KeyTimeTolerance), -1);
    EXPECT_EQ(envelope.FindKeyIndex(2.0 / 30.0), -1);
    // Asserted rather than expected, because the next line dereferences the optional.
    ASSERT_TRUE(envelope.FindKey(2).has_value());
    EXPECT_EQ(envelope.FindKey(2)->value, 20);
    EXPECT_FALSE(envelope.FindKey(3).has_value());

    // Creating where a key is sets its value.
    EXPECT_EQ(envelope.CreateKey(2 + KeyTimeTolerance / 2, 25), 1);
    EXPECT_EQ(envelope.KeyAt(1).value, 25);
    // The existing key keeps its own time instead of taking the requested one, so repeated edits
    // within the tolerance cannot make it drift.
    EXPECT_EQ(envelope.KeyAt(1).time, 2);
    EXPECT_EQ(envelope.KeyCount(), 2u);
    // NaN has no place in a time order, so both ways of adding a key refuse it with -1.
    EXPECT_EQ(envelope.CreateKey(std::nan(""), 1), -1);
    EXPECT_EQ(envelope.InsertKey(K(1, std::nan(""))), -1);
}

// Two keys are found inline, more by the search: both answer alike, the
// nearer of two near keys, the first of equally near or equal ones.
TEST(EnvelopeKeys, TwoKeysAreFoundAsTheSearchFindsThem) {
    const double t = KeyTimeTolerance;
    for (const double second : {1 + t, 1.0, 1 + 3 * t}) {
        Envelope two, more;
        for (Envelope* e : {&two, &more}) {
            e->InsertKey(K(0, 1));
            e->InsertKey(K(0, second));
        }
        more.InsertKey(K(0, 100));
        ASSERT_EQ(two.KeyCount(), 2u);
        for (const double time : {1 - 2 * t, 1 - t / 2, 1.0, 1 + t / 4, 1 + t / 2, 1 + 3 * t / 4, 1 + t, 1 + 2 * t,
                                  1 + 3 * t, 1 + 5 * t, std::nan("")})
            EXPECT_EQ(two.FindKeyIndex(time), more.FindKeyIndex(time)) << "second " << second << ", at " << time;
        EXPECT_EQ(two.FindKeyIndex(1.0), 0);
    }
    Envelope two;
    two.InsertKey(K(0, 1));
    two.InsertKey(K(0, 1 + t));
    EXPECT_EQ(two.FindKeyIndex(1 + t / 4), 0);
    EXPECT_EQ(two.FindKeyIndex(1 + 3 * t / 4), 1);
    EXPECT_EQ(two.FindKeyIndex(1 + 1.5 * t), 1);
    EXPECT_EQ(two.FindKeyIndex(1 + 3 * t), -1);
}

TEST(EnvelopeKeys, KeyIdsStayValidWhileKeysMove) {
    Envelope envelope;
    // CreateKey returns a signed index with -1 for failure. Cast to unsigned, that would lie far
    // past the end and yield the id 0, which the check on a below rejects.
    const std::uint32_t a = envelope.KeyIdAt(static_cast<std::size_t>(envelope.CreateKey(1, 1)));
    const std::uint32_t b = envelope.KeyIdAt(static_cast<std::size_t>(envelope.CreateKey(2, 2)));
    const std::uint32_t c = envelope.KeyIdAt(static_cast<std::size_t>(envelope.CreateKey(3, 3)));
    EXPECT_NE(a, 0u);
    EXPECT_NE(a, b);
    // The times fall from 0.5 to -98.5, so each new key goes in at the front and a, b and c end up
    // at 100, 101 and 102.
    for (int i = 0; i < 100; ++i) envelope.CreateKey(0.5 - i, i);  // growth and inserts before them move keys
    EXPECT_EQ(envelope.IndexOfKeyId(a), 100);
    // The returned index counts with the key already taken out of its old place: 2.5 lies between
    // b and c, b slides down to 100 and a lands at 101.
    EXPECT_EQ(envelope.SetKeyTimeAt(100, 2.5), 101);
    EXPECT_EQ(envelope.IndexOfKeyId(b), 100);
    EXPECT_EQ(envelope.IndexOfKeyId(a), 101);
    EXPECT_EQ(envelope.IndexOfKeyId(c), 102);
    EXPECT_EQ(envelope.SetKeyTimeAt(101, 4), 102);
    EXPECT_EQ(envelope.KeyIdAt(102), a);
    EXPECT_EQ(envelope.SetKeyTimeAt(102, -1000), 0);  // and back to the front
    EXPECT_EQ(envelope.IndexOfKeyId(a), 0);
    EXPECT_EQ(envelope.KeyAt(0).value, 1);
    EXPECT_EQ(envelope.SetKeyTimeAt(0, 4), 102);
    // With a at the end, index 101 now holds c.
    EXPECT_TRUE(envelope.SetKeyValueAt(101, 30));
    EXPECT_EQ(envelope.KeyAt(101).value, 30);
    EXPECT_FALSE(envelope.SetKeyValueAt(103, 1));
    // An infinite time is refused and the key stays where it is, as the next checks on the count
    // of 103 rely on no key being lost.
    EXPECT_EQ(envelope.SetKeyTimeAt(0, HUGE_VAL), -1);
    EXPECT_EQ(envelope.SetKeyTimeAt(103, 1), -1);
    EXPECT_EQ(envelope.KeyIdAt(103), 0u);
    EXPECT_EQ(envelope.IndexOfKeyId(0), -1);

    // A key that is gone keeps its id to itself: a new key gets another.
    envelope.Clear();
    // Same time and value as a had, so only the id can tell the two keys apart.
    envelope.CreateKey(1, 1);
    EXPECT_EQ(envelope.IndexOfKeyId(a), -1);
    EXPECT_EQ(envelope.IndexOfKeyId(b), -1);
    envelope = Make({K(1, 1), K(2, 2), K(3, 3)});
    // The assigned keys match the old ones in time and value, yet an id kept from before must find
    // nothing; otherwise it would silently name a different key.
    for (std::uint32_t id : {a, b, c}) EXPECT_EQ(envelope.IndexOfKeyId(id), -1);
}

TEST(EnvelopeKeys, MovingAKeyAmongFewKeepsTheOrderAndTheIds) {
    // In place (two keys) and on the heap (three), each key to each end.
    for (std::size_t count : {2u, 3u}) {
        for (std::size_t from = 0; from < count; ++from) {
            // The times cover a move before all keys, ties at 0 and 1, and a move past the end.
            // For keys 0 and 1 one of the ties is the key's own time, so nothing should shift.
            for (double time : {-1.0, 0.0, 1.0, 5.0}) {
                SCOPED_TRACE(testing::Message() << count << " keys, key " << from << " to " << time);
                Envelope envelope;
                // The key's number is stored as value, time and a parameter, so a mix-up in any of
                // them shows. Key 0 has only zero parameters while the others do not, which mixes
                // keys with and without stored parameters.
                for (std::size_t k = 0; k < count; ++k)
                    envelope.InsertKey(K(static_cast<double>(k), static_cast<double>(k), SpanTcb,
                                         {0, 0, 0, 0, static_cast<double>(k), 0}));
                const std::uint32_t id = envelope.KeyIdAt(from);
                const std::ptrdiff_t to = envelope.SetKeyTimeAt(from, time);
                // A result of -1 must stop here, since the index is cast to unsigned below.
                ASSERT_GE(to, 0);
                EXPECT_EQ(envelope.IndexOfKeyId(id), to);
                const Key moved = envelope.KeyAt(static_cast<std::size_t>(to));
                EXPECT_EQ(moved.value, static_cast<double>(from));
                EXPECT_EQ(moved.params[4], static_cast<double>(from));
                EXPECT_EQ(moved.time, time);
                // Not strict, because a move onto another key's time leaves two equal neighbours.
                for (std::size_t k = 1; k < count; ++k) EXPECT_LE(envelope.KeyAt(k - 1).time, envelope.KeyAt(k).time);
                // After keys at an equal time.
                if (to + 1 < static_cast<std::ptrdiff_t>(count)) {
                    // Strict, so the moved key must follow any key sharing its time. Among three
                    // keys, key 0 moved to 1 lands at index 1, behind key 1, and the next time is
                    // 2.
                    EXPECT_LT(time, envelope.KeyAt(static_cast<std::size_t>(to) + 1).time);
                }
            }
        }
    }
}

TEST(EnvelopeKeys, ManyKeysAtOnceEndSortedKeepingTiesInOrder) {
    Envelope envelope;
    envelope.CreateKey(2, 0);
    // Unsorted on purpose, with times on both sides of the key at 2 and a tie at 1 that must stay
    // 10 then 11. The NaN key is dropped without holding back the rest.
    envelope.InsertKeys({K(30, 3), K(10, 1), K(11, 1), K(5, 0.5), K(1, std::nan(""))});
    std::vector<double> values;
    for (std::size_t k = 0; k < envelope.KeyCount(); ++k) values.push_back(envelope.KeyAt(k).value);
    EXPECT_EQ(values, (std::vector<double>{5, 10, 11, 0, 30}));
    // A second lot that starts before the keys there.
    envelope.InsertKeys({K(-1, 0.25), K(40, 4)});
    values.clear();
    for (std::size_t k = 0; k < envelope.KeyCount(); ++k) values.push_back(envelope.KeyAt(k).value);
    EXPECT_EQ(values, (std::vector<double>{-1, 5, 10, 11, 0, 30, 40}));
}

// Thousands of keys made at random times (they go into blocks) read,
// find, move and evaluate as the same keys put in at once in time order.
TEST(EnvelopeKeys, KeysMadeAtRandomTimesActAsKeysMadeInOrder) {
    std::mt19937 random(3);
    std::vector<double> times;
    for (int k = 0; k < 5000; ++k) times.push_back(k * 0.25);
    std::vector<Key> sorted;
    for (double t : times) sorted.push_back(K(std::sin(t), t, static_cast<int>(t * 4) % 4));
    std::shuffle(times.begin(), times.end(), random);
    Envelope made;
    for (double t : times) {
        const std::ptrdiff_t index = made.CreateKey(t, std::sin(t));
        ASSERT_GE(index, 0);
        ASSERT_EQ(made.KeyAt(static_cast<std::size_t>(index)).time, t);
        made.SetKeySpanTypeAt(static_cast<std::size_t>(index), static_cast<int>(t * 4) % 4);
    }
    Envelope inOrder;
    inOrder.InsertKeys(sorted);
    ASSERT_TRUE(made.SameContent(inOrder));
    for (double t : {-3.0, 0.0, 0.1, 17.3, 600.125, 1249.75, 1300.0}) {
        EXPECT_EQ(made.Evaluate(t), inOrder.Evaluate(t)) << t;
        EXPECT_EQ(made.FindKeyIndex(t), inOrder.FindKeyIndex(t)) << t;
    }
    // A key moved far back and one moved forward keep the order.
    ASSERT_EQ(made.SetKeyTimeAt(4000, 0.1), 1);
    ASSERT_EQ(made.SetKeyTimeAt(3, 1100.1), 4400);
    EXPECT_EQ(inOrder.SetKeyTimeAt(4000, 0.1), 1);
    EXPECT_EQ(inOrder.SetKeyTimeAt(3, 1100.1), 4400);
    EXPECT_TRUE(made.SameContent(inOrder));
    for (std::size_t k = 1; k < made.KeyCount(); ++k) ASSERT_LE(made.KeyAt(k - 1).time, made.KeyAt(k).time) << k;
}

// Keys dragged in an envelope past the room for one array: one key moved a
// step at a time, as a drag does, and keys moved far at random, with each
// move's search between them. Every answer is the one a sorted vector gives.
TEST(EnvelopeKeys, KeysDraggedInALongEnvelopeStayWhereAVectorPutsThem) {
    Envelope envelope;
    std::vector<std::pair<double, std::uint32_t>> model;  // time, id
    for (int i = 0; i < 3000; ++i) {
        const std::ptrdiff_t index = envelope.CreateKey(i, i);
        ASSERT_EQ(index, i);
        model.emplace_back(i, envelope.KeyIdAt(static_cast<std::size_t>(index)));
    }
    std::mt19937 random(11);
    std::size_t dragged = 1500;
    for (int step = 0; step < 6000; ++step) {
        const bool drag = step % 3 != 0;
        const std::size_t from = drag ? dragged : random() % model.size();
        const double time = drag ? model[from].first + (step % 200 < 100 ? 0.5 : -0.5)
                                 : static_cast<double>(random() % 6200) / 2 - 50;
        const auto key = model[from];
        model.erase(model.begin() + static_cast<std::ptrdiff_t>(from));
        const auto place = std::upper_bound(model.begin(), model.end(), time,
                                            [](double t, const auto& k) { return t < k.first; });
        const auto target = static_cast<std::size_t>(place - model.begin());
        model.insert(place, {time, key.second});
        ASSERT_EQ(envelope.SetKeyTimeAt(from, time), static_cast<std::ptrdiff_t>(target)) << step;
        if (drag) dragged = target;
        ASSERT_EQ(envelope.IndexOfKeyId(key.second), static_cast<std::ptrdiff_t>(target)) << step;
        // The first key at the time, and none half a step before it.
        const auto first = std::lower_bound(model.begin(), model.end(), time,
                                            [](const auto& k, double t) { return k.first < t; });
        ASSERT_EQ(envelope.FindKeyIndex(time), first - model.begin()) << step;
        const double between = time - 0.25;
        ASSERT_EQ(envelope.FindKeyIndex(between), -1) << step;
    }
    for (std::size_t k = 0; k < model.size(); ++k) {
        ASSERT_EQ(envelope.KeyAt(k).time, model[k].first) << k;
        ASSERT_EQ(envelope.KeyIdAt(k), model[k].second) << k;
    }
}

TEST(EnvelopeKeys, KeysAtOneTimeKeepTheirOrderAndFindTheFirst) {
    Envelope envelope;
    envelope.InsertKey(K(1, 1));
    envelope.InsertKey(K(2, 1));
    EXPECT_EQ(envelope.KeyAt(0).value, 1);
    EXPECT_EQ(envelope.KeyAt(1).value, 2);
    // This agrees with Evaluate, which also answers with the first key at a shared time.
    EXPECT_EQ(envelope.FindKeyIndex(1), 0);
}

// Parameters are kept out of line only for keys that have a non-zero one:
// whatever mix of keys, each reads back exactly what was put in.
TEST(EnvelopeKeys, ParametersOfSomeKeysOnlyReadBackExactly) {
    const std::array<double, 6> tcb = {0.5, -0.25, 1, 0, 0, 0};
    // -0.0 == 0.0 is true, so a test for non-zero by value alone would discard these parameters
    // and lose the sign.
    const std::array<double, 6> negativeZero = {0, 0, 0, -0.0, 0, 0};
    // The 1e-300 must count as non-zero; a threshold for small numbers would drop it.
    const std::array<double, 6> bezier = {-0.1, 2, 0.1, -2, 0, 1e-300};
    // The types 9 and -7 match no known span, but storage has to return them unchanged even though
    // an unknown type evaluates to 0.
    const std::vector<Key> keys = {K(1, 0), K(2, 1, SpanBezier2D, bezier), K(3, 2, 9), K(4, 3, SpanTcb, tcb),
                                   K(5, 4, SpanHermite, negativeZero), K(6, 5, -7)};
    // Growing prefixes go from no stored parameters, through the first key that has some, to a
    // full mix, crossing from in place to the heap at three keys.
    for (std::size_t count = 1; count <= keys.size(); ++count) {
        SCOPED_TRACE(count);
        const std::vector<Key> some(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(count));
        Envelope envelope;
        envelope.InsertKeys(some);
        ASSERT_EQ(envelope.KeyCount(), count);
        for (std::size_t k = 0; k < count; ++k) {
            const Key key = envelope.KeyAt(k);
            EXPECT_EQ(key, some[k]);
            EXPECT_EQ(std::signbit(key.params[3]), std::signbit(some[k].params[3]));  // -0 stays -0
        }
        // Copies, moves and assignments take the parameters along.
        Envelope copy = envelope;
        Envelope moved = std::move(copy);
        Envelope assigned(1.0);
        // The target starts with a key, parameters and a default value of its own, so an
        // assignment that merged or left something behind would be caught.
        assigned.CreateKey(9, 9);
        assigned.SetKeyParamsAt(0, tcb);
        assigned = moved;
        for (const Envelope* e : {&moved, &assigned}) {
            ASSERT_EQ(e->KeyCount(), count);
            for (std::size_t k = 0; k < count; ++k) EXPECT_EQ(e->KeyAt(k), some[k]);
            EXPECT_TRUE(e->SameContent(envelope));
        }
        EXPECT_EQ(copy.KeyCount(), 0u);  // NOLINT: a moved-from envelope is empty
        EXPECT_EQ(assigned.DefaultValue(), 0);
    }
}

TEST(EnvelopeKeys, SettingParametersToZeroOrNotKeepsEveryOtherKey) {
    const std::array<double, 6> p = {1, 2, 3, 4, 5, 6};
    // Only the last number is non-zero, so a check that stopped early would take this for all
    // zero.
    const std::array<double, 6> q = {0, 0, 0, 0, 0, -1};
    const std::array<double, 6> zero{};
    Envelope envelope;
    // Keys 0, 2 and 4 start with parameters. The calls below change that set to 2, 4, then 1, 2,
    // 4, then 1, 2, 3, 4, then 1, 3, 4 and back to 1, 2, 3, 4, so slots are freed and reused among
    // neighbours that must not change.
    for (int k = 0; k < 5; ++k) envelope.InsertKey(K(k, k, SpanTcb, k % 2 == 0 ? p : zero));
    EXPECT_TRUE(envelope.SetKeyParamsAt(0, zero));  // one made zero
    EXPECT_TRUE(envelope.SetKeyParamsAt(1, q));     // one made non-zero takes the place freed
    EXPECT_TRUE(envelope.SetKeyParamsAt(3, q));     // and one more
    EXPECT_TRUE(envelope.SetKeyParamsAt(4, q));     // non-zero to non-zero
    EXPECT_TRUE(envelope.SetKeyParamsAt(2, zero));
    EXPECT_TRUE(envelope.SetKeyParamsAt(2, p));
    EXPECT_FALSE(envelope.SetKeyParamsAt(5, p));
    const std::array<double, 6> expected[] = {zero, q, p, q, q};
    for (std::size_t k = 0; k < 5; ++k) EXPECT_EQ(envelope.KeyAt(k).params, expected[k]) << k;

    // A copy has a store of its own.
    Envelope copy = envelope;
    copy.SetKeyParamsAt(1, p);
    // Freeing a slot in the copy may rearrange its store, so key 4 is checked below as well as the
    // edited key.
    copy.SetKeyParamsAt(2, zero);
    EXPECT_EQ(envelope.KeyAt(1).params, q);
    EXPECT_EQ(envelope.KeyAt(2).params, p);
    EXPECT_EQ(copy.KeyAt(1).params, p);
    EXPECT_EQ(copy.KeyAt(4).params, q);

    // Parameters decide the span: a key made Hermite with a tangent.
    Envelope ramp = Make({K(0, 0), K(10, 1)});
    const double before = ramp.Evaluate(0.5);
    // Key 1's type selects the Hermite curve, but key 0 must change too: left as TCB its outgoing
    // tangent would be 10 rather than 4, giving 6 instead of 5.25.
    ramp.SetKeySpanTypeAt(0, SpanHermite);
    ramp.SetKeyParamsAt(0, {0, 0, 0, 0, 4, 0});
    ramp.SetKeySpanTypeAt(1, SpanHermite);
    ramp.SetKeyParamsAt(1, {0, 0, 0, 2, 0, 0});
    EXPECT_NEAR(ramp.Evaluate(0.5), 5.25, 1e-12);
    ramp.SetKeyParamsAt(0, zero);
    ramp.SetKeyParamsAt(1, zero);
    ramp.SetKeySpanTypeAt(0, SpanTcb);
    ramp.SetKeySpanTypeAt(1, SpanTcb);
    // Exact equality is intended: with types and parameters restored, the same arithmetic runs on
    // the same numbers, so any difference means something was left behind.
    EXPECT_EQ(ramp.Evaluate(0.5), before);
}

TEST(EnvelopeKeys, EveryChangeOfAKeyAndOnlyThatMarksTheEnvelope) {
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing; one with
        // captures would not convert.
        void (*act)(Envelope&);
        bool changes;
    };
    // The mark means that keys may have changed, not that they differ. Writing 1 to a key that
    // already holds 1 counts, and so does assigning an envelope equal to the two-key one. Failed
    // calls and taking a copy leave it alone.
    const Case cases[] = {
        {"reading keys", [](Envelope& e) {
             (void)e.KeyAt(1);
             (void)e.FindKey(1);
             (void)e.FindKeyIndex(1);
             (void)e.Evaluate(0.5);
             (void)e.IndexOfKeyId(e.KeyIdAt(1));
             (void)Envelope(e);
         }, false},
        {"a setter past the end", [](Envelope& e) { e.SetKeyValueAt(99, 1); }, false},
        {"the value", [](Envelope& e) { e.SetKeyValueAt(1, 5); }, true},
        {"the same value", [](Envelope& e) { e.SetKeyValueAt(1, 1); }, true},
        {"the time", [](Envelope& e) { e.SetKeyTimeAt(0, 3); }, true},
        {"the span type", [](Envelope& e) { e.SetKeySpanTypeAt(0, SpanLinear); }, true},
        {"parameters", [](Envelope& e) { e.SetKeyParamsAt(0, {0, 0, 0, 0, 1, 0}); }, true},
        {"a key created at a key", [](Envelope& e) { e.CreateKey(1, 7); }, true},
        {"a key created", [](Envelope& e) { e.CreateKey(5, 7); }, true},
        {"a key inserted", [](Envelope& e) { e.InsertKey(K(0, 0)); }, true},
        {"keys inserted", [](Envelope& e) { e.InsertKeys({K(0, 9)}); }, true},
        {"clearing", [](Envelope& e) { e.Clear(); }, true},
        {"assigning", [](Envelope& e) { e = Make({K(0, 0), K(1, 1)}); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int count : {2, 12}) {  // in place and on the heap
            Envelope envelope;
            // Value and time are both k, which the same-value row depends on, and index 99 is past
            // the end for both counts.
            for (int k = 0; k < count; ++k) envelope.InsertKey(K(k, k));
            // The inserts above set the mark themselves, so without this the rows expecting no
            // change would fail and the others would prove nothing.
            envelope.ForgetChanges();
            c.act(envelope);
            EXPECT_EQ(envelope.KeysMayHaveChanged(), c.changes) << count;
        }
    }
}

}  // namespace
