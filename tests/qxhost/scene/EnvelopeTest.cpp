// Envelope values against figures worked out by hand from the span and
// behaviour formulas, and the key operations.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "qxhost/scene/Envelope.h"

namespace {

using namespace qxhost;

Key K(double value, double time, int span = SpanTcb, std::array<double, 6> params = {}) {
    Key key;
    key.value = value;
    key.time = time;
    key.spanType = span;
    key.params = params;
    return key;
}

Envelope Make(std::vector<Key> keys, int pre = BehaviorConstant, int post = BehaviorConstant) {
    Envelope envelope;
    for (const Key& key : keys) envelope.InsertKey(key);
    envelope.preBehavior = pre;
    envelope.postBehavior = post;
    return envelope;
}

struct Case {
    const char* what;
    Envelope envelope;
    double time;
    double expected;
};

const double Third = 1.0 / 3.0;

std::vector<Case> Cases() {
    const std::vector<Key> ramp = {K(0, 0, SpanLinear), K(10, 1, SpanLinear)};
    const std::vector<Key> hill = {K(0, 0), K(10, 1), K(0, 2)};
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
        EXPECT_NEAR(c.envelope.Evaluate(c.time), c.expected, 1e-12);
    }
}

TEST(EnvelopeEvaluate, OddTimesGiveNumbersWithoutHanging) {
    const Envelope envelope = Make({K(0, 0), K(10, 1)}, BehaviorOscillate, BehaviorOffsetRepeat);
    EXPECT_TRUE(std::isnan(envelope.Evaluate(std::nan(""))));
    EXPECT_EQ(envelope.Evaluate(HUGE_VAL), 10);
    EXPECT_EQ(envelope.Evaluate(-HUGE_VAL), 0);
    EXPECT_TRUE(std::isfinite(envelope.Evaluate(1e300)));
    // A folded-back 2D Bezier handle still gives a value.
    const Envelope folded = Make({K(0, 0, SpanBezier2D, {0, 0, 5, 1, 0, 0}), K(3, 1, SpanBezier2D, {-5, 0, 0, 0, 0, 0})});
    EXPECT_TRUE(std::isfinite(folded.Evaluate(0.5)));
}

TEST(EnvelopeKeys, CreateFindAndOrder) {
    Envelope envelope;
    ASSERT_NE(envelope.CreateKey(2, 20), nullptr);
    ASSERT_NE(envelope.CreateKey(1.0 / 30.0, 1), nullptr);
    ASSERT_EQ(envelope.KeyCount(), 2u);
    // Pointers hold until the next insertion.
    Key* early = envelope.KeyAt(0);
    Key* late = envelope.KeyAt(1);
    EXPECT_EQ(early->value, 1);
    EXPECT_EQ(late->value, 20);
    EXPECT_EQ(envelope.FirstKey(), early);
    EXPECT_EQ(envelope.LastKey(), late);
    EXPECT_EQ(envelope.NextKey(nullptr), early);
    EXPECT_EQ(envelope.PreviousKey(nullptr), late);
    EXPECT_EQ(envelope.NextKey(early), late);
    EXPECT_EQ(envelope.NextKey(late), nullptr);
    EXPECT_EQ(envelope.PreviousKey(early), nullptr);

    // Found at the time it was made, and at frame arithmetic that rounds
    // differently; not a frame away.
    EXPECT_EQ(envelope.FindKey(1.0 / 30.0), early);
    EXPECT_EQ(envelope.FindKey(1 * (1.0 / 30.0)), early);
    EXPECT_EQ(envelope.FindKey(1.0 / 30.0 + 0.9 * KeyTimeTolerance), early);
    EXPECT_EQ(envelope.FindKey(1.0 / 30.0 + 2 * KeyTimeTolerance), nullptr);
    EXPECT_EQ(envelope.FindKey(2.0 / 30.0), nullptr);

    // Creating where a key is sets its value.
    EXPECT_EQ(envelope.CreateKey(2 + KeyTimeTolerance / 2, 25), late);
    EXPECT_EQ(late->value, 25);
    EXPECT_EQ(late->time, 2);
    EXPECT_EQ(envelope.KeyCount(), 2u);
    EXPECT_EQ(envelope.CreateKey(std::nan(""), 1), nullptr);
}

TEST(EnvelopeKeys, KeyIdsStayValidWhileKeysMove) {
    Envelope envelope;
    const std::uint32_t a = envelope.KeyIdAt(envelope.IndexOf(envelope.CreateKey(1, 1)));
    const std::uint32_t b = envelope.KeyIdAt(envelope.IndexOf(envelope.CreateKey(2, 2)));
    const std::uint32_t c = envelope.KeyIdAt(envelope.IndexOf(envelope.CreateKey(3, 3)));
    EXPECT_NE(a, 0u);
    EXPECT_NE(a, b);
    for (int i = 0; i < 100; ++i) envelope.CreateKey(0.5 - i, i);  // growth and inserts before them move keys
    EXPECT_EQ(envelope.IndexOfKeyId(a), 100);
    EXPECT_EQ(envelope.SetKeyTimeAt(100, 2.5), 101);
    EXPECT_EQ(envelope.IndexOfKeyId(b), 100);
    EXPECT_EQ(envelope.IndexOfKeyId(a), 101);
    EXPECT_EQ(envelope.IndexOfKeyId(c), 102);
    Key* moved = envelope.SetKeyTime(envelope.KeyAt(101), 4);
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(envelope.IndexOf(moved), 102);
    EXPECT_EQ(envelope.KeyIdAt(102), a);
    EXPECT_TRUE(envelope.SetKeyValueAt(101, 30));
    EXPECT_EQ(envelope.KeyAt(101)->value, 30);
    EXPECT_FALSE(envelope.SetKeyValueAt(103, 1));
    EXPECT_EQ(envelope.SetKeyTimeAt(0, HUGE_VAL), -1);
    EXPECT_EQ(envelope.KeyIdAt(103), 0u);
    EXPECT_EQ(envelope.IndexOfKeyId(0), -1);

    // A key that is gone keeps its id to itself: a new key gets another.
    envelope.Clear();
    envelope.CreateKey(1, 1);
    EXPECT_EQ(envelope.IndexOfKeyId(a), -1);
    EXPECT_EQ(envelope.IndexOfKeyId(b), -1);
    envelope = Make({K(1, 1), K(2, 2), K(3, 3)});
    for (std::uint32_t id : {a, b, c}) EXPECT_EQ(envelope.IndexOfKeyId(id), -1);

    // A pointer into another envelope, or inside a key, is no key of this one.
    Envelope other;
    Key* foreign = other.CreateKey(2.5, 0);
    EXPECT_EQ(envelope.IndexOf(foreign), -1);
    EXPECT_EQ(envelope.IndexOf(reinterpret_cast<const Key*>(&envelope.KeyAt(0)->time)), -1);
    EXPECT_FALSE(envelope.SetKeyValue(foreign, 1));
    EXPECT_EQ(envelope.SetKeyTime(foreign, 1), nullptr);
    EXPECT_EQ(envelope.NextKey(foreign), nullptr);

    const Envelope copy = envelope;
    EXPECT_TRUE(copy.SameContent(envelope));
    EXPECT_NE(copy.KeyAt(0), envelope.KeyAt(0));
}

TEST(EnvelopeKeys, ManyKeysAtOnceEndSortedKeepingTiesInOrder) {
    Envelope envelope;
    envelope.CreateKey(2, 0);
    envelope.InsertKeys({K(30, 3), K(10, 1), K(11, 1), K(5, 0.5), K(1, std::nan(""))});
    std::vector<double> values;
    for (std::size_t k = 0; k < envelope.KeyCount(); ++k) values.push_back(envelope.KeyAt(k)->value);
    EXPECT_EQ(values, (std::vector<double>{5, 10, 11, 0, 30}));
}

TEST(EnvelopeKeys, KeysAtOneTimeKeepTheirOrderAndFindTheFirst) {
    Envelope envelope;
    envelope.InsertKey(K(1, 1));
    envelope.InsertKey(K(2, 1));
    Key* first = envelope.KeyAt(0);
    Key* second = envelope.KeyAt(1);
    EXPECT_EQ(first->value, 1);
    EXPECT_EQ(envelope.FindKey(1), first);
    EXPECT_EQ(envelope.NextKey(first), second);
    EXPECT_EQ(envelope.PreviousKey(second), first);
}

}  // namespace
