// The docs name what the code offers: every qxhost statement and option has
// its entry in docs/qxhost.md, and every option and setting a script's
// --help lists is named in README.md or docs/. Catches an option or a
// statement that lands without its documentation.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "qxhost/script/StatementTable.h"
#include "tests/GoldenFiles.h"

namespace {

namespace fs = std::filesystem;

const fs::path Source(QX_SOURCE_DIR);

std::string Output(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
    return out;
}

std::string AllDocs() {
    std::string text = golden::ReadFile(Source / "README.md");
    for (const auto& entry : fs::directory_iterator(Source / "docs"))
        if (entry.path().extension() == ".md") text += golden::ReadFile(entry.path()) + "\n";
    // A name may be wrapped across lines.
    return std::regex_replace(text, std::regex(R"(\s+)"), " ");
}

std::set<std::string> Matches(const std::string& text, const std::regex& pattern, int group = 0) {
    std::set<std::string> found;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern); it != std::sregex_iterator(); ++it)
        found.insert((*it)[group].str());
    return found;
}

TEST(Docs, EveryStatementHasItsEntryInTheHostGuide) {
    const std::string guide = golden::ReadFile(Source / "docs" / "qxhost.md");
    for (const qxhost::StatementForm& form : qxhost::AllStatements()) {
        // Entries are written as `NAME ...` or `NAME`, in a table or the text.
        const std::string name = form.name;
        EXPECT_TRUE(guide.find("`" + name + " ") != std::string::npos ||
                    guide.find("`" + name + "`") != std::string::npos)
            << "docs/qxhost.md has no entry for the statement " << name;
    }
}

TEST(Docs, EveryHostOptionIsInTheHostGuide) {
    const std::string guide = golden::ReadFile(Source / "docs" / "qxhost.md");
    // qxhost's own options, and those of qxhost batch.
    for (const char* command : {" --help", " batch --help"}) {
        const std::string help = Output("'" + std::string(QX_BINARY_DIR) + "/qxhost'" + command);
        const std::set<std::string> options = Matches(help, std::regex(R"((^|\s)(--?[a-z][a-z-]*))"), 2);
        ASSERT_TRUE(options.count("--module")) << help;
        for (const std::string& option : options)
            EXPECT_NE(guide.find("`" + option), std::string::npos)
                << "docs/qxhost.md does not name " << option << " (qxhost" << command << ")";
    }
}

TEST(Docs, EveryScriptAndWhatItsHelpListsIsDocumented) {
    const std::string docs = AllDocs();
    const std::string readme = golden::ReadFile(Source / "README.md");
    int scripts = 0;
    for (const auto& entry : fs::directory_iterator(Source / "scripts")) {
        const std::string name = entry.path().filename().string();
        if (entry.path().has_extension()) continue;  // lib.sh and the like are no commands
        ++scripts;
        EXPECT_NE(readme.find("scripts/" + name), std::string::npos) << "README.md does not name scripts/" << name;
        const std::string help = Output("'" + entry.path().string() + "' --help 2>&1");
        ASSERT_FALSE(help.empty()) << "scripts/" << name << " --help says nothing";
        // `scripts/NAME --option` forms and the QX_ settings it reads.
        for (const std::string& option :
             Matches(help, std::regex("scripts/" + name + R"( (--[a-z]+))"), 1))
            EXPECT_NE(docs.find("scripts/" + name + " " + option), std::string::npos)
                << "no doc names scripts/" << name << " " << option;
        for (const std::string& setting : Matches(help, std::regex(R"(QX_[A-Z_]+)")))
            EXPECT_NE(docs.find(setting), std::string::npos)
                << "no doc names " << setting << " (scripts/" << name << " --help)";
    }
    EXPECT_GT(scripts, 0);
}

// The README's first screen (24 lines) gives the two commands a newcomer
// runs, before the sections for each kind of reader.
TEST(Docs, TheReadmesFirstScreenGivesTheTwoCommands) {
    const std::string readme = golden::ReadFile(Source / "README.md");
    std::size_t end = 0;
    for (int line = 0; line < 24 && end != std::string::npos; ++line) end = readme.find('\n', end + 1);
    const std::string screen = readme.substr(0, end);
    const std::size_t firstSection = readme.find("\n## ");
    for (const char* command : {"scripts/demo", "scripts/test"}) {
        EXPECT_NE(screen.find("    " + std::string(command)), std::string::npos) << command;
        EXPECT_LT(readme.find(command), firstSection) << command;
    }
}

// The panel reference for script writers lists each panel's controls as
// the module adds them: kind and label, in order.
TEST(Docs, ThePanelReferenceListsEveryControlInOrder) {
    const std::string guide = golden::ReadFile(Source / "docs/qxhost.md");
    const std::string work = std::string(QX_BINARY_DIR) + "/docs-panels";
    fs::create_directories(work);
    for (const char* command : {"QX_AlignPos", "QX_RotatePos", "QX_TargetPos"}) {
        SCOPED_TRACE(command);
        const std::size_t from = guide.find(std::string("#### ") + command + "\n");
        ASSERT_NE(from, std::string::npos);
        const std::string section = guide.substr(from, guide.find("\n#", from + 5) - from);
        std::vector<std::string> documented;
        const std::regex row(R"(\n\| `#(\d+)` `("[^`]*")` \| (\w+) \|)");
        for (auto it = std::sregex_iterator(section.begin(), section.end(), row); it != std::sregex_iterator(); ++it) {
            EXPECT_EQ(std::stoul((*it)[1]), documented.size() + 1);
            documented.push_back(std::string((*it)[3]) + " " + std::string((*it)[2]));
        }
        golden::WriteFile(fs::path(work) / "open.qxs", "null A\nposition A 1 0 0\nnull B\nnull C\nposition C 2 0 0\n"
                                                       "select A B C\npanel cancel\nrun " + std::string(command) + "\n");
        const std::string log = Output("cd '" + work + "' && '" + std::string(QX_BINARY_DIR) + "/qxhost' open.qxs");
        std::vector<std::string> added;
        const std::regex control(R"(panel control (\w+) ("(?:[^"\\]|\\.)*") )");
        for (auto it = std::sregex_iterator(log.begin(), log.end(), control); it != std::sregex_iterator(); ++it)
            added.push_back(std::string((*it)[1]) + " " + std::string((*it)[2]));
        EXPECT_FALSE(added.empty()) << log;
        EXPECT_EQ(documented, added);
    }
}

}  // namespace
