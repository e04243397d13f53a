// Every way a script or a service changes what an item's block says must
// reach the saved file: the save trusts an item's values as loaded when
// they still hold, so a change that slipped past it would be lost.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "qxhost/Host.h"
#include "qxhost/lws/LwsWriter.h"
#include "qxhost/script/Script.h"

namespace qxhost {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps every byte, line endings included, so texts can be compared exactly. A file
// that cannot be opened yields an empty string, not an error.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(SavedEdits, EveryStatementAndServiceThatChangesAnItemReachesTheFile) {
    const fs::path scene = fs::path(QX_SOURCE_DIR) / "examples" / "target.lws";
    const std::string original = ReadAll(scene);
    // An unreadable example would give an empty text, and the later check that the saved text
    // differs from it would then prove nothing.
    ASSERT_FALSE(original.empty());
    struct Case {
        const char* what;
        // A script run on the loaded scene, or empty for `edit`.
        const char* script;
        // Called only when `script` is null, so a case sets one of the two.
        std::function<void(Host&)> edit;
        // Null where no single line is looked for; such a case still has to pass the two
        // comparisons.
        const char* line;  // a line the saved file must hold
    };
    // In the lock case, heading and pitch are channels 3 and 4, so their bits add up to 8 + 16 =
    // 24.
    const Case cases[] = {
        {"pivot", "pivot Stage 1 2 3\n", nullptr, "PivotPosition 1 2 3"},
        {"rotation pivot", "pivotrotation Cam 5 6 7\n", nullptr, "PivotRotation 5 6 7"},
        {"lock", "lock Stage rotation h p\n", nullptr, "LockedChannels 24"},
        {"controller", "controller Stage rotation 1 0 0\n", nullptr, "HController 1"},
        {"parent", "parent Fill Stage\n", nullptr, "ParentItem 10000000"},
        {"parent cleared", "parent Key none\n", nullptr, nullptr},
        {"target", "target Cam Stage\n", nullptr, "TargetItem 10000000"},
        {"plugin", "plugin Rig \"Saved\"\n", nullptr, "Plugin ItemMotionHandler 1 Saved"},
        {"key", "key Rig position.x 1 2\n", nullptr, nullptr},
        {"command PivotPosition", nullptr,
         [](Host& host) {
             // The pivot command names no item, so the selection made just before decides which
             // one it changes.
             host.IssueCommand("SelectItem 10000001");
             host.IssueCommand("PivotPosition 4 5 6");
         },
         "PivotPosition 4 5 6"},
        {"command PivotRotation", nullptr,
         [](Host& host) {
             host.IssueCommand("SelectItem 20000001");
             host.IssueCommand("PivotRotation 8 9 10");
         },
         "PivotRotation 8 9 10"},
    };
    const fs::path saved = fs::path(testing::TempDir()) / "saved-edits.lws";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::ostringstream out;
        EventLog log(&out);
        // Each case loads into a new host; an edit left from an earlier case would make the text
        // differ even if this one did nothing.
        Host host(log);
        std::string error;
        ASSERT_TRUE(host.LoadScene(scene.string(), &error)) << error;
        if (c.script != nullptr) {
            std::vector<Statement> statements;
            ASSERT_TRUE(ParseScript("t.qxs", c.script, &statements, &error)) << error;
            ASSERT_EQ(host.Run(statements, &error), ExitStatus::Success) << error << "\n" << out.str();
        } else {
            c.edit(host);
        }
        // The two ways of formatting must agree, which catches a lost change even in cases that
        // name no line.
        EXPECT_EQ(FormatLws(host.GetScene(), host.Document()),
                  FormatLwsComparingEveryLine(host.GetScene(), host.Document()));
        ASSERT_TRUE(host.SaveScene(saved.string(), &error)) << error;
        const std::string text = ReadAll(saved);
        // Both formatters would also agree on a scene the edit never touched, so the text must
        // differ from the original too.
        EXPECT_NE(text, original);
        if (c.line != nullptr) {
            // The added newline stops `PivotPosition 1 2 3` from being found in a line that ends
            // in 30.
            EXPECT_NE(text.find(std::string(c.line) + "\n"), std::string::npos) << text;
        }
    }
    fs::remove(saved);
}

TEST(SavedEdits, AnUnchangedSceneSavesAsItsText) {
    const fs::path scene = fs::path(QX_SOURCE_DIR) / "examples" / "target.lws";
    std::ostringstream out;
    EventLog log(&out);
    Host host(log);
    std::string error;
    ASSERT_TRUE(host.LoadScene(scene.string(), &error)) << error;
    EXPECT_EQ(FormatLws(host.GetScene(), host.Document()), ReadAll(scene));
}

}  // namespace
}  // namespace qxhost
