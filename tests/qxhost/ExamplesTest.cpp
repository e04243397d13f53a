// The demo's examples run to their end through build/qxhost: their own
// `expect` statements hold, and the pictures they draw keep their texts
// inside and their items in view (tests/PictureChecks.h). A script with a
// scene file of the same name starts from it and saves the result, as
// scripts/demo runs it.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/GoldenFiles.h"
#include "tests/PictureChecks.h"

namespace {

namespace fs = std::filesystem;

const fs::path ExampleDir = fs::path(QX_SOURCE_DIR) / "examples";

class Example : public ::testing::TestWithParam<std::string> {};

TEST_P(Example, RunsToItsEnd) {
    const std::string name = GetParam();
    const fs::path work = fs::path(QX_BINARY_DIR) / "examples" / name;
    fs::remove_all(work);
    fs::create_directories(work);
    std::string args = "--module '" + std::string(QX_BINARY_DIR) + "/QX_cRotate.p'";
    const fs::path scene = ExampleDir / (name + ".lws");
    if (fs::exists(scene)) args += " --scene '" + scene.string() + "' --out '" + (work / "out.lws").string() + "'";
    const std::string command = "cd '" + work.string() + "' && '" + std::string(QX_BINARY_DIR) + "/qxhost' " + args +
                                " '" + (ExampleDir / (name + ".qxs")).string() + "' >log.txt 2>err.txt";
    const int raw = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(raw)) << name << ": qxhost did not exit normally";
    EXPECT_EQ(WEXITSTATUS(raw), 0) << golden::ReadFile(work / "err.txt") << golden::ReadFile(work / "log.txt");
    if (fs::exists(scene)) {
        EXPECT_TRUE(fs::exists(work / "out.lws"));
    }
    for (const auto& entry : fs::directory_iterator(work))
        if (entry.path().extension() == ".svg")
            for (const std::string& fault : picture_checks::Faults(golden::ReadFile(entry.path())))
                ADD_FAILURE() << entry.path().filename().string() << ": " << fault;
}

INSTANTIATE_TEST_SUITE_P(Examples, Example, ::testing::ValuesIn(golden::ScriptNames(ExampleDir)),
                         golden::TestName<::testing::TestParamInfo<std::string>>);

}  // namespace
