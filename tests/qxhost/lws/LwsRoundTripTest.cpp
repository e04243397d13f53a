// Loading and saving a scene file with no change gives back its bytes.
#include <gtest/gtest.h>

#include "qxhost/lws/LwsReader.h"
#include "qxhost/lws/LwsWriter.h"
#include "tests/qxhost/lws/SharedScenes.h"

namespace {

using namespace qxhost;

TEST(LwsRoundTrip, SharedScenesOfVersions3To5ComeBackByteForByte) {
    const auto folder = qxtest::SharedScenesFolder();
    if (folder.empty()) GTEST_SKIP() << "no shared scenes (../shared/scenes or QX_SHARED_SCENES)";
    // Counts the scenes compared, so that a folder without a single version 3 to 5 file fails
    // instead of passing with nothing tested.
    int checked = 0;
    for (const auto& path : qxtest::SceneFilesBelow(folder)) {
        const std::string text = qxtest::ReadWhole(path);
        const int version = qxtest::SceneVersion(text);
        // Versions 1 and 2 have their own test below, which expects a refusal.
        if (version < 3 || version > 5) continue;
        SCOPED_TRACE(path.string());
        Scene scene;
        LwsDocument document;
        LwsError error;
        ASSERT_TRUE(ReadLwsText(text, path.string(), scene, document, error)) << error.Text();
        // The scene alone cannot give back unknown statements or spacing; the document read with
        // it supplies them, so the two have to come from the same read.
        EXPECT_EQ(FormatLws(scene, document), text);
        ++checked;
    }
    EXPECT_GT(checked, 0);
}

TEST(LwsRoundTrip, SharedScenesOfVersions1And2AreRefusedByVersion) {
    const auto folder = qxtest::SharedScenesFolder();
    if (folder.empty()) GTEST_SKIP() << "no shared scenes (../shared/scenes or QX_SHARED_SCENES)";
    for (const auto& path : qxtest::SceneFilesBelow(folder)) {
        const std::string text = qxtest::ReadWhole(path);
        const int version = qxtest::SceneVersion(text);
        // No count is kept here: a folder without such files passes.
        if (version != 1 && version != 2) continue;
        SCOPED_TRACE(path.string());
        Scene scene;
        LwsDocument document;
        LwsError error;
        ASSERT_FALSE(ReadLwsText(text, path.string(), scene, document, error));
        EXPECT_EQ(error.line, 2);
        EXPECT_NE(error.problem.find("version " + std::to_string(version)), std::string::npos) << error.problem;
    }
}

}  // namespace
