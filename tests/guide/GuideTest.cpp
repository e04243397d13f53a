// The user's guide: its worked examples (docs/guide/*.qxs) run to their end
// through build/qxhost, so what the guide states about them holds; every
// picture they draw equals the one kept beside the guide (scripts/guide
// makes them again after a change to the tools or the host's pictures) and
// keeps its texts inside and its items in view (tests/PictureChecks.h); and
// the guide shows every kept picture, and only pictures that exist.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <set>
#include <string>

#include "tests/GoldenFiles.h"
#include "tests/PictureChecks.h"

namespace {

namespace fs = std::filesystem;

const fs::path GuideDir = fs::path(QX_SOURCE_DIR) / "docs" / "guide";

std::set<std::string> SvgNames(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".svg") names.insert(entry.path().filename().string());
    return names;
}

class GuideExample : public ::testing::TestWithParam<std::string> {};

TEST_P(GuideExample, HoldsAndDrawsTheKeptPictures) {
    const std::string name = GetParam();
    const fs::path work = fs::path(QX_BINARY_DIR) / "guide-test" / name;
    fs::remove_all(work);
    fs::create_directories(work);
    const std::string command = "cd '" + work.string() + "' && '" + std::string(QX_BINARY_DIR) +
                                "/qxhost' --module '" + std::string(QX_BINARY_DIR) + "/QX_cRotate.p' '" +
                                (GuideDir / (name + ".qxs")).string() + "' >log.txt 2>err.txt";
    const int raw = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    ASSERT_EQ(WEXITSTATUS(raw), 0) << golden::ReadFile(work / "err.txt") << golden::ReadFile(work / "log.txt");
    const std::set<std::string> drawn = SvgNames(work);
    EXPECT_FALSE(drawn.empty()) << name << " draws no picture for the guide";
    for (const std::string& picture : drawn) {
        for (const std::string& fault : picture_checks::Faults(golden::ReadFile(work / picture)))
            ADD_FAILURE() << picture << ": " << fault;
        ASSERT_TRUE(fs::exists(GuideDir / picture)) << "docs/guide/" << picture << " is missing: run scripts/guide";
        EXPECT_TRUE(golden::ReadFile(work / picture) == golden::ReadFile(GuideDir / picture))
            << "docs/guide/" << picture << " is not what " << name << ".qxs draws now: run scripts/guide";
    }
}

INSTANTIATE_TEST_SUITE_P(Guide, GuideExample, ::testing::ValuesIn(golden::ScriptNames(GuideDir)),
                         golden::TestName<::testing::TestParamInfo<std::string>>);

TEST(GuidePictures, EveryKeptPictureIsShownAndEveryShownOneIsKept) {
    const std::string guide = golden::ReadFile(fs::path(QX_SOURCE_DIR) / "docs" / "guide.md");
    std::set<std::string> shown;
    const std::regex image(R"(!\[[^\]]*\]\(guide/([^)\s]+)\))");
    for (auto it = std::sregex_iterator(guide.begin(), guide.end(), image); it != std::sregex_iterator(); ++it)
        shown.insert((*it)[1].str());
    const std::set<std::string> kept = SvgNames(GuideDir);
    for (const std::string& picture : shown) EXPECT_TRUE(kept.count(picture)) << "guide.md shows guide/" << picture << ", which is not kept";
    for (const std::string& picture : kept) EXPECT_TRUE(shown.count(picture)) << "docs/guide/" << picture << " is not shown in guide.md";
}

// Every server the module registers has a section of its own: a heading
// that names the tool, or the command as Layout lists it (its user name),
// with the group the commands are listed under.
TEST(GuideCoverage, EveryServerHasASection) {
    const fs::path work = fs::path(QX_BINARY_DIR) / "guide-test";
    fs::create_directories(work);
    const std::string command = "echo 'print servers' | '" + std::string(QX_BINARY_DIR) + "/qxhost' --module '" +
                                std::string(QX_BINARY_DIR) + "/QX_cRotate.p' - >'" + (work / "servers.txt").string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string servers = golden::ReadFile(work / "servers.txt");
    const std::string guide = golden::ReadFile(fs::path(QX_SOURCE_DIR) / "docs" / "guide.md");
    std::set<std::string> headings;
    const std::regex heading(R"((^|\n)#+ ([^\n]*))");
    for (auto it = std::sregex_iterator(guide.begin(), guide.end(), heading); it != std::sregex_iterator(); ++it)
        headings.insert((*it)[2].str());
    const std::regex line(R"re(server (\S+) (\S+)(?: "([^"]*)" "([^"]*)")?)re");
    int count = 0;
    for (auto it = std::sregex_iterator(servers.begin(), servers.end(), line); it != std::sregex_iterator(); ++it) {
        ++count;
        const std::string shown = (*it)[3].matched ? (*it)[3].str() : (*it)[2].str();
        const bool found = std::any_of(headings.begin(), headings.end(), [&](const std::string& h) {
            const std::regex word("(^|[ ,])" + shown + "([ ,:]|$)");
            return std::regex_search(h, word);
        });
        EXPECT_TRUE(found) << "no heading of guide.md names " << shown;
        if ((*it)[4].matched) {
            EXPECT_NE(guide.find("**" + (*it)[4].str() + "**"), std::string::npos) << "the group is not named";
        }
    }
    EXPECT_EQ(count, 16);
}

}  // namespace
