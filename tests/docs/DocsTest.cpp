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
    for (const qxhost::StatementSpec& spec : qxhost::AllStatements()) {
        // Entries are written as `NAME ...` or `NAME`, in a table or the text.
        const std::string name = spec.name;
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

}  // namespace
