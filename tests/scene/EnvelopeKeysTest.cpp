/*
 * Checks how the envelopes of a channel group are collected and then keyed at one time.
 * CollectChannelEnvelopes fills an array in group order, and WriteEnvelopeKeys pairs that array
 * with the values index by index. The results are read back from the FakeScene, both as stored
 * keys and as its log, which has a line for each key written through the service.
 */
#include "scene/EnvelopeKeys.h"

#include <gtest/gtest.h>

#include <limits>

#include "FakeScene.h"

namespace {

using fake::FakeScene;

class EnvelopeKeysTest : public ::testing::Test {
  protected:
    void SetUp() override { item = scene.Add(ItemKindObject, "box"); }
    // Asks through Item Info for the group handle, as a server would.
    ChannelGroupId Group() { return scene.ItemInfo()->channelGroup(item); }
    FakeScene scene;
    ItemId item = 0;
};

TEST_F(EnvelopeKeysTest, KeyAtTheTimeChangesInPlaceElseOneIsCreated) {
    // AddKey does not log, so the log compared below holds only what WriteEnvelopeKeys did.
    scene.AddKey(item, 0, 1.0, 5.0);
    scene.AddKey(item, 0, 2.0, 6.0);
    EnvelopeId envelopes[3];
    CollectChannelEnvelopes(scene.Channels(), Group(), envelopes, 3);
    const double values[3] = {7.0, 8.0, 9.0};
    WriteEnvelopeKeys(scene.Envelopes(), 1.0, envelopes, values, 3);

    // Still two keys: the one at time 1 took the value 7, and the one at time 2 was left alone.
    ASSERT_EQ(scene.Keys(item, 0).size(), 2u);
    EXPECT_EQ(scene.Keys(item, 0)[0].value, 7.0);
    EXPECT_EQ(scene.Keys(item, 0)[1].value, 6.0);
    ASSERT_EQ(scene.Keys(item, 1).size(), 1u);
    EXPECT_EQ(scene.Keys(item, 1)[0].time, 1.0);
    EXPECT_EQ(scene.Keys(item, 1)[0].value, 8.0);
    const std::vector<std::string> log = {"key box position.x 1 7 changed", "key box position.y 1 8 created",
                                          "key box position.z 1 9 created"};
    EXPECT_EQ(scene.log, log);
}

TEST_F(EnvelopeKeysTest, CollectsChannelsInGroupOrder) {
    EnvelopeId envelopes[6];
    CollectChannelEnvelopes(scene.Channels(), Group(), envelopes, 6);
    const double values[6] = {1, 2, 3, 4, 5, 6};
    WriteEnvelopeKeys(scene.Envelopes(), 0.0, envelopes, values, 6);
    for (int channel = 0; channel < 6; ++channel) EXPECT_EQ(scene.Value(item, channel), values[channel]);
    // Channel 6 comes right after the six asked for and must stay without keys.
    EXPECT_TRUE(scene.Keys(item, 6).empty());
}

TEST_F(EnvelopeKeysTest, NothingHappensForACountOfZero) {
    // The value 1 is a marker that is never followed as a pointer. It must survive, and the null
    // arguments would be dereferenced if either call did any work.
    EnvelopeId envelope = reinterpret_cast<EnvelopeId>(1);
    CollectChannelEnvelopes(nullptr, nullptr, &envelope, 0);
    WriteEnvelopeKeys(nullptr, 0.0, &envelope, nullptr, 0);
    EXPECT_EQ(envelope, reinterpret_cast<EnvelopeId>(1));
}

// Two channels: the third envelope is null and is not written, and the
// walk does not start over at the first channel.
TEST_F(EnvelopeKeysTest, ShortGroupGivesNullEnvelopesThatAreSkipped) {
    // The fake's group now ends after channel 1, so the third request finds no channel.
    scene[item].channelCount = 2;
    EnvelopeId envelopes[3];
    CollectChannelEnvelopes(scene.Channels(), Group(), envelopes, 3);
    EXPECT_NE(envelopes[1], nullptr);
    EXPECT_EQ(envelopes[2], nullptr);
    const double values[3] = {1, 2, 3};
    WriteEnvelopeKeys(scene.Envelopes(), 0.0, envelopes, values, 3);
    EXPECT_EQ(scene.Value(item, 0), 1.0);
    EXPECT_EQ(scene.Value(item, 1), 2.0);
    EXPECT_TRUE(scene.Keys(item, 2).empty());
    EXPECT_EQ(scene.log.size(), 2u);
}

// A value that overflowed is never keyed, nor are the others of its set.
TEST_F(EnvelopeKeysTest, NothingIsWrittenWhenAValueIsNotFinite) {
    EnvelopeId envelopes[3];
    CollectChannelEnvelopes(scene.Channels(), Group(), envelopes, 3);
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                       -std::numeric_limits<double>::infinity()}) {
        // The bad value stands second, so a write that checked each value only as it came to it
        // would already have keyed the 1.
        const double values[3] = {1, bad, 3};
        EXPECT_FALSE(WriteEnvelopeKeys(scene.Envelopes(), 0.0, envelopes, values, 3));
    }
    EXPECT_TRUE(scene.log.empty());
    // Where the channel is missing, its value is not looked at.
    envelopes[1] = nullptr;
    const double values[3] = {1, std::numeric_limits<double>::quiet_NaN(), 3};
    EXPECT_TRUE(WriteEnvelopeKeys(scene.Envelopes(), 0.0, envelopes, values, 3));
    // Only channels 0 and 2 were written; the NaN belonged to the null envelope between them.
    EXPECT_EQ(scene.log.size(), 2u);
}

}  // namespace
