// A key sink takes the text log's key lines as values (the playground keeps
// them so and writes them when read): what it writes with KeyText must be
// the line the log writes itself, in its place among the other lines.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "qxhost/log/EventLog.h"

namespace {

using qxhost::EventLog;

struct Key {
    std::string item, channel;
    double time, value;
    bool created;
};

// Keeps each key with the length of the text log at that point.
struct Sink : qxhost::KeyLineSink {
    explicit Sink(const std::ostringstream& out) : out(out) {}
    void Key(std::string_view item, std::string_view channel, double time, double value, bool created) override {
        keys.push_back({{std::string(item), std::string(channel), time, value, created}, out.str().size()});
    }
    const std::ostringstream& out;
    std::vector<std::pair<::Key, std::size_t>> keys;
};

const std::vector<Key> Keys = {
    {"Box", "position.x", 0, 0.09998476951563913, false},
    {"a \"quoted\" name\\", "rotation.h", 1.0 / 30, -0.0, true},
    {"Caf\xC3\xA9", "scale.z", 2.5, 1e-300, false},
    {"Far", "position.y", -1, 123456789012345678.0, true},
};

void WriteAll(EventLog& log) {
    log.Command("one");
    for (const Key& k : Keys) {
        log.Key(k.item, k.channel, k.time, k.value, k.created);
        log.Count(7);
    }
}

TEST(KeySink, WritesTheLinesTheLogWritesInTheirPlaces) {
    std::ostringstream plain;
    EventLog written(&plain);
    WriteAll(written);

    std::ostringstream out;
    Sink sink(out);
    EventLog log(&out);
    log.SetKeySink(&sink);
    WriteAll(log);
    ASSERT_EQ(sink.keys.size(), Keys.size());
    std::string merged;
    std::size_t at = 0;
    const std::string rest = out.str();
    for (const auto& [k, offset] : sink.keys) {
        merged += rest.substr(at, offset - at) + EventLog::KeyText(k.item, k.channel, k.time, k.value, k.created) + "\n";
        at = offset;
    }
    merged += rest.substr(at);
    EXPECT_EQ(merged, plain.str());
    EXPECT_EQ(rest.find("key "), std::string::npos);
}

// While lines are kept for `expect log`, key lines are written as ever, so
// that the expectation sees them.
TEST(KeySink, LeavesKeyLinesKeptForExpect) {
    std::ostringstream out;
    Sink sink(out);
    EventLog log(&out);
    log.SetKeySink(&sink);
    log.SetKeepForExpect(true);
    log.Key("Box", "position.x", 0, 2, true);
    EXPECT_TRUE(sink.keys.empty());
    EXPECT_EQ(out.str(), "key \"Box\" position.x 0 2 created\n");
    EXPECT_TRUE(log.TakeMatch("position.x 0 2"));
}

}  // namespace
