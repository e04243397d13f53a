// Whatever a script can set, a save writes so that the reader takes it back
// as the same value; what a scene file cannot hold is refused when the
// script is read (or, for values that depend on others, when the
// statement runs).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "qxhost/Host.h"
#include "qxhost/script/Script.h"

namespace qxhost {
namespace {

namespace fs = std::filesystem;

// The parser alone must give the refusal: no Host is made here, so each error has to follow from
// the text of the line and not from the state of a scene.
TEST(SavableValues, RefusedWhenTheScriptIsRead) {
    struct Case {
        const char* line;
        const char* error;
    };
    // The doubled backslashes leave the escape for the script parser to decode: the script holds
    // the characters \x09, and the message shows the name in that same escaped form. Written with
    // a single backslash, C++ would read "\x0Ab" as the one byte 0xAB. A tab counts as a blank,
    // and a name of blanks alone is reported for its beginning, not its end.
    const Case cases[] = {
        {"plugin A \"\"", "plugin: the server name is empty"},
        {"plugin A \" LW_Follower\"", "plugin: the server name \" LW_Follower\" begins with a blank, which a saved "
                                      "scene cannot keep"},
        {"plugin A \"LW_Follower\\x09\"", "plugin: the server name \"LW_Follower\\x09\" ends with a blank, which a "
                                          "saved scene cannot keep"},
        {"plugin A \"a\\x0Ab\"", "plugin: the server name \"a\\x0Ab\" holds a line break, which a saved scene cannot "
                                 "keep"},
        {"null \" lead\"", "null: the name \" lead\" begins with a blank, which a saved scene cannot keep"},
        {"camera \"   \"", "camera: the name \"   \" begins with a blank, which a saved scene cannot keep"},
        {"light \"a\\x0Db\"", "light: the name \"a\\x0Db\" holds a line break, which a saved scene cannot keep"},
        {"bone \"\\x09b\" of A", "bone: the name \"\\x09b\" begins with a blank, which a saved scene cannot keep"},
        {"object \"\"", "object: an object's name is its object file and cannot be empty (a null can be nameless)"},
        {"dynamic -1", "dynamic: the dynamic-update mode is a whole number from 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::vector<Statement> statements;
        std::string error;
        EXPECT_FALSE(ParseScript("t.qxs", std::string("null A\n") + c.line + "\n", &statements, &error));
        EXPECT_EQ(error, std::string("t.qxs:2: ") + c.error);
    }
}

// The current time is saved as a frame: time × fps must stay finite,
// whichever of the two is set last.
TEST(SavableValues, TimesWhoseFrameOverflowsAreRefused) {
    struct Case {
        const char* script;
        const char* error;
    };
    // A double ends near 1.8e308. Time 1e308 at the initial 30 frames per second gives 3e309, and
    // 1e9 × 1e300 gives 1e309, whichever is set last. In the last case the division overflows
    // instead: frame 1e300 at 1e-300 frames per second is a time of 1e600 s, hence the other
    // message.
    const Case cases[] = {
        {"time 1e308\n", "t.qxs:1: the current frame (time 1e+308 s × 30 frames per second) would not be finite, "
                         "and a saved scene could not hold it"},
        {"fps 1e300\ntime 1e9\n", "t.qxs:2: the current frame (time 1e+09 s × 1e+300 frames per second) would not "
                                  "be finite, and a saved scene could not hold it"},
        {"time 1e9\nfps 1e300\n", "t.qxs:2: the current frame (time 1e+09 s × 1e+300 frames per second) would not "
                                  "be finite, and a saved scene could not hold it"},
        {"fps 1e-300\nframe 1e300\n", "t.qxs:2: the time must be finite"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        std::vector<Statement> statements;
        std::string error;
        // Each number is finite by itself, so parsing has to succeed; only running the statements
        // brings time and rate together.
        ASSERT_TRUE(ParseScript("t.qxs", c.script, &statements, &error)) << error;
        EventLog log(nullptr);
        Host host(log);
        EXPECT_EQ(host.Run(statements, &error), ExitStatus::Failure);
        EXPECT_EQ(error, c.error);
    }
}

// A scene built from what the statements accept at their limits saves, reads
// back with the same names and values, and saves again to the same text.
TEST(SavableValues, EverythingAScriptSetsReadsBack) {
    // Emptied first, so that a scene left by an earlier run cannot stand in for one this run
    // failed to write.
    const fs::path folder = fs::path(QX_BINARY_DIR) / "savable";
    fs::remove_all(folder);
    fs::create_directories(folder);
    const std::string first = (folder / "first.lws").string(), second = (folder / "second.lws").string();
    // The last time and rate give frame 1e300 × 1e8 = 1e308, just inside the range of a double.
    // Item numbers follow the order of creation: #10000002 is the third null or object, the mesh,
    // so an item added before it would shift the references below. The keys and pivots take in
    // nan, infinities and subnormals such as 4.9e-324, the controller and preview range the ends
    // of a 32-bit int.
    const std::string build =
        "fps 1e-300\ntime 1e300\nfps 1e8\ntime 1e300\n"
        "null \"\"\nnull \"inner  blanks and trailing \"\nlight \"#hash\\x00nul\"\ncamera \"\\xFFcam\"\n"
        "object \"dir/sub\\\\mesh.lwo\"\nbone \"b \" of #10000002\n"
        "key #10000001 position.x 1e308 nan\nkey #10000001 scale.z -1e308 -inf\nkey #10000001 rotation.b 0 4.9e-324\n"
        "pivot #10000001 -inf nan 1e-320\npivotrotation #10000001 1e300 -0 nan\n"
        "plugin #10000001 \"Server With Blanks\" disabled\nplugin #10000001 \"LW_Follower\"\n"
        "controller #10000001 rotation -2147483648 2147483647 0\nlock #10000001 scale x z\n"
        "range preview -2147483648 2147483647\nrange render 5 -5\n"
        "parent #30000000 #40000002\ntarget #20000000 #30000000\n";
    // Both runs print the same items, by number. Comparing printed text lets nan match nan, which
    // a comparison of the numbers never would.
    const std::string print =
        "print keys #10000001\nprint pivot #10000001\nprint pivot #20000000\nprint pivot #30000000\n"
        "print pivot #10000002\nprint pivot #40000002\nprint world #10000000\n";
    // Gives back an empty string on success, otherwise the parse or run error, and fills the log
    // only on success. Each call has its own Host, so the second run knows the scene only through
    // the saved file.
    auto run = [](const std::string& text, std::string* log) {
        std::vector<Statement> statements;
        std::string error;
        if (!ParseScript("t.qxs", text, &statements, &error)) return error;
        std::ostringstream out;
        EventLog events(&out);
        Host host(events);
        if (host.Run(statements, &error) != ExitStatus::Success) return error;
        *log = out.str();
        return std::string();
    };
    std::string before, after;
    ASSERT_EQ(run(build + print + "save \"" + first + "\"\n", &before), "");
    ASSERT_EQ(run("load \"" + first + "\"\n" + print + "save \"" + second + "\"\n", &after), "");
    // Path-like object names are the host's convention: the object file's
    // name without its folders.
    std::string expected = before;
    // The log shows the backslash doubled, as the script wrote it. Just the first occurrence is
    // replaced, so the name must be printed exactly once; were it absent, replace would throw and
    // fail the test.
    const std::string path = "\"dir/sub\\\\mesh.lwo\"";
    expected.replace(expected.find(path), path.size(), "\"mesh.lwo\"");
    EXPECT_EQ(after, expected);
    // Read as raw bytes and compared with no allowance for the shortened name: loading and saving
    // again must not alter the file at all.
    std::ifstream a(first, std::ios::binary), b(second, std::ios::binary);
    std::stringstream ta, tb;
    ta << a.rdbuf();
    tb << b.rdbuf();
    EXPECT_EQ(ta.str(), tb.str());
}

}  // namespace
}  // namespace qxhost
