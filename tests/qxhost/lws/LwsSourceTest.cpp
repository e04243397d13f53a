// The reader's record of an item is kept small: an owned statement's place
// in two bytes while it is near the declaration, an envelope's behaviours
// in a byte each, the channels in runs of a shared store. Beyond those,
// saves must come out as they would anyway, and no run may lose a channel.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "qxhost/lws/LwsReader.h"
#include "qxhost/lws/LwsSource.h"
#include "qxhost/lws/LwsWriter.h"

namespace {

using namespace qxhost;

TEST(LwsSource, OwnedStatementsFarDownALongBlockAreRewrittenInPlace) {
    const std::string head = "LWSC\n3\n\nAddNullObject Long\nPivotPosition 0 0 1\nObjectMotion\nNumChannels 1\n"
                             "Channel 0\n{ Envelope\n  70000\n";
    std::string keys;
    for (int k = 0; k < 70000; ++k) keys += "  Key 0 " + std::to_string(k) + " 0 0 0 0 0 0 0\n";
    const std::string tail = "  Behaviors 1 1\n}\nLockedChannels 5\n";
    const std::string text = head + keys + tail + "PivotPosition 1 2 3\n\nAmbientColor 1 1 1\n";

    Scene scene;
    LwsDocument document;
    LwsError error;
    ASSERT_TRUE(ReadLwsText(text, "long.lws", scene, document, error)) << error.Text();
    // Whole texts of 70,000 lines: compared, not diffed, on failure.
    EXPECT_TRUE(FormatLws(scene, document) == text);
    Item& item = *scene.FindItem(0x10000000);
    EXPECT_EQ(item.pivotPosition, (Triple{1, 2, 3}));
    EXPECT_EQ(item.lockedChannels, 5u);

    item.pivotPosition = {4, 5, 6};
    item.lockedChannels = 6;
    const std::string expected = "LWSC\n3\n\nAddNullObject Long\nObjectMotion\nNumChannels 1\nChannel 0\n{ Envelope\n  70000\n" +
                                 keys + "  Behaviors 1 1\n}\nLockedChannels 6\nPivotPosition 4 5 6\n\nAmbientColor 1 1 1\n";
    const std::string saved = FormatLws(scene, document);
    EXPECT_TRUE(saved == expected) << saved.substr(0, 120) << " ... " << saved.substr(saved.size() - std::min<std::size_t>(saved.size(), 80));
}

TEST(LwsSource, BehavioursBeyondAByteAreComparedWithTheirLines) {
    const std::string text = "LWSC\n3\n\nAddNullObject N\nObjectMotion\nNumChannels 1\nChannel 0\n{ Envelope\n  1\n"
                             "  Key 0 0 0 0 0 0 0 0 0\n  Behaviors 300 -200\n}\n";
    Scene scene;
    LwsDocument document;
    LwsError error;
    ASSERT_TRUE(ReadLwsText(text, "behaviours.lws", scene, document, error)) << error.Text();
    Envelope& envelope = scene.FindItem(0x10000000)->FindChannel(0)->envelope;
    EXPECT_EQ(envelope.preBehavior, 300);
    EXPECT_EQ(FormatLws(scene, document), text);
    envelope.postBehavior = 1;
    std::string expected = text;
    expected.replace(expected.find("300 -200"), 8, "300 1");
    EXPECT_EQ(FormatLws(scene, document), expected);
}

TEST(LwsSource, ChannelRunsKeepTheirChannelsAcrossChunks) {
    // Runs that fit, fill, overflow and outgrow the store's chunks.
    std::vector<int> sizes = {0, 1, 9, 63, 64, 65, 300, 5000, 0, 2};
    for (int i = 0; i < 1000; ++i) sizes.push_back(9);
    lws::ChannelStore store;
    std::vector<lws::ChannelRun> runs(sizes.size());
    for (std::size_t r = 0; r < sizes.size(); ++r)
        for (int c = 0; c < sizes[r]; ++c) {
            lws::SourceChannel channel;
            channel.number = c;
            channel.openLine = static_cast<std::uint32_t>(r);
            store.Append(runs[r], channel);
        }
    for (std::size_t r = 0; r < sizes.size(); ++r) {
        ASSERT_EQ(runs[r].size(), static_cast<std::size_t>(sizes[r])) << r;
        int c = 0;
        for (const lws::SourceChannel& channel : runs[r]) {
            EXPECT_EQ(channel.number, c++) << r;
            EXPECT_EQ(channel.openLine, r);
        }
    }
}

}  // namespace
