// The user's guide: its worked examples (docs/guide/*.qxs) run to their end
// through build/qxhost, so what the guide states about them holds; every
// picture they draw equals the one kept beside the guide (scripts/guide
// makes them again after a change to the tools or the host's pictures) and
// keeps its texts inside and its items in view (tests/PictureChecks.h); the
// guide shows every kept picture, and only pictures that exist, each at its
// own size, a before and an after framed alike.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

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

// The HTML guide shows a picture at most as wide as its column (guide.css:
// the body's max-width in em of its font size); a wider one is scaled down
// and its 11-pixel labels with it. Every kept picture fits it.
TEST(GuidePictures, EachFitsTheColumnTheGuideShowsItIn) {
    const std::string css = golden::ReadFile(GuideDir / "guide.css");
    std::smatch em, font;
    ASSERT_TRUE(std::regex_search(css, em, std::regex(R"(max-width:\s*([0-9.]+)em)")));
    ASSERT_TRUE(std::regex_search(css, font, std::regex(R"(font:\s*([0-9.]+)px)")));
    const double column = std::stod(em[1]) * std::stod(font[1]);
    for (const std::string& picture : SvgNames(GuideDir)) {
        const std::string svg = golden::ReadFile(GuideDir / picture);
        std::smatch width;
        ASSERT_TRUE(std::regex_search(svg, width, std::regex(R"re(<svg [^>]*width="([0-9.]+)")re"))) << picture;
        EXPECT_LE(std::stod(width[1]), column) << picture << " is shown scaled down to the guide's " << column << " px";
    }
}

// A picture before a change and one after it are drawn from the same view
// and framed alike, so that what moved is all that differs: their grid
// lines stand at the same pixels.
TEST(GuidePictures, PairsAreFramedAlike) {
    const auto grid = [](const std::string& picture) {
        const std::string svg = golden::ReadFile(GuideDir / picture);
        const std::regex line(R"re(<line x1="[^"]*" y1="[^"]*" x2="[^"]*" y2="[^"]*" stroke="rgb\(72,72,80\)")re");
        std::set<std::string> lines;
        for (auto it = std::sregex_iterator(svg.begin(), svg.end(), line); it != std::sregex_iterator(); ++it)
            lines.insert((*it)[0].str());
        return lines;
    };
    std::vector<std::pair<std::string, std::string>> pairs = {
        {"scale-before.svg", "scale-along-x.svg"}, {"move-arrows.svg", "move-along-x.svg"},
        {"move-along-x.svg", "move-across-x.svg"}, {"vmove-arrows.svg", "vmove-outwards.svg"},
        {"parent-child-both.svg", "parent-child-parent.svg"}};
    const std::set<std::string> kept = SvgNames(GuideDir);
    for (const std::string& picture : kept) {
        const std::size_t at = picture.rfind("-before.svg");
        if (at != std::string::npos && at + 11 == picture.size() && kept.count(picture.substr(0, at) + "-after.svg"))
            pairs.emplace_back(picture, picture.substr(0, at) + "-after.svg");
    }
    EXPECT_GE(pairs.size(), 12u);
    for (const auto& [before, after] : pairs) {
        const std::set<std::string> a = grid(before), b = grid(after);
        EXPECT_FALSE(a.empty()) << before << " has no grid";
        EXPECT_TRUE(a == b) << before << " and " << after << " are framed differently";
    }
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
