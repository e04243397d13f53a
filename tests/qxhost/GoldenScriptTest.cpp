// Golden tests of the host's own behaviour: each tests/qxhost/golden/*.qxs
// runs through build/qxhost as a child process (so that a crash is a
// failure, not the end of the test program); its event log must equal
// NAME.log, its standard error NAME.err (empty when absent), and its exit
// status the script's "# status: N" line (0 when absent). "# args: ..."
// gives the command line; @BUILD@ and @SOURCE@ stand for the build and
// source folders, here and in the expected texts.
// QX_UPDATE_GOLDEN=1 rewrites the expected files from the actual output.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/GoldenFiles.h"

namespace {

namespace fs = std::filesystem;

const fs::path GoldenDir = fs::path(QX_SOURCE_DIR) / "tests/qxhost/golden";

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

std::string HeaderValue(const std::string& script, const std::string& key) {
    std::istringstream lines(script);
    std::string line;
    const std::string prefix = "# " + key + ": ";
    while (std::getline(lines, line))
        if (line.compare(0, prefix.size(), prefix) == 0) return line.substr(prefix.size());
    return "";
}

class GoldenScript : public ::testing::TestWithParam<std::string> {};

TEST_P(GoldenScript, LogStatusAndErrors) {
    const std::string name = GetParam();
    const fs::path script = GoldenDir / (name + ".qxs");
    const std::string text = golden::ReadFile(script);
    std::string args = HeaderValue(text, "args");
    ReplaceAll(args, "@BUILD@", QX_BINARY_DIR);
    ReplaceAll(args, "@SOURCE@", QX_SOURCE_DIR);
    std::string statusText = HeaderValue(text, "status");
    int expectedStatus = statusText.empty() ? 0 : std::atoi(statusText.c_str());

    // Each script runs in a folder of its own, where its pictures land.
    const fs::path work = fs::path(QX_BINARY_DIR) / "golden" / name;
    fs::remove_all(work);
    fs::create_directories(work);
    const std::string command = "cd '" + work.string() + "' && '" + std::string(QX_BINARY_DIR) + "/qxhost' " + args +
                                " '" + script.string() + "' >log.txt 2>err.txt";
    int raw = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(raw)) << name << ": qxhost did not exit normally (status " << raw << ")";
    int status = WEXITSTATUS(raw);

    std::string log = golden::ReadFile(work / "log.txt");
    std::string err = golden::ReadFile(work / "err.txt");
    for (std::string* t : {&log, &err}) {
        ReplaceAll(*t, QX_BINARY_DIR, "@BUILD@");
        ReplaceAll(*t, QX_SOURCE_DIR, "@SOURCE@");
    }
    const fs::path logFile = GoldenDir / (name + ".log"), errFile = GoldenDir / (name + ".err");
    if (std::getenv("QX_UPDATE_GOLDEN")) {
        golden::WriteFile(logFile, log);
        if (err.empty()) fs::remove(errFile);
        else golden::WriteFile(errFile, err);
    }
    EXPECT_EQ(status, expectedStatus) << name << ": stderr was:\n" << err;
    EXPECT_EQ(log, golden::ReadFile(logFile)) << name << ": event log differs from " << logFile;
    EXPECT_EQ(err, fs::exists(errFile) ? golden::ReadFile(errFile) : std::string()) << name << ": standard error differs";
}

INSTANTIATE_TEST_SUITE_P(Scripts, GoldenScript, ::testing::ValuesIn(golden::ScriptNames(GoldenDir)),
                         golden::TestName<::testing::TestParamInfo<std::string>>);

}  // namespace
