// Every script of the project runs through the Linux host and through the
// Windows host under wine, each with its own build of the module, and the
// two runs must agree: exit status, event log and standard error within the
// differences OutputCompare.h allows, every file the run saved (scenes,
// pictures) likewise, and saved scene files byte for byte.
//
// The scripts are found as the other script tests find them: every .qxs
// below tests/ (the fuzz corpus aside) and in examples/. A "# args: ..."
// line gives the command line (@BUILD@ and @SOURCE@ stand for the build and
// the source folder); a script without one loads the plug-in, and when a
// scene file of its name lies beside it, starts from that scene and saves
// the result, as the examples run. Such a script runs a second time from
// the scene with CRLF line ends, which the save must keep. The public
// scenes, when present, are loaded and saved by both hosts.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/GoldenFiles.h"
#include "tests/qxhost/lws/SharedScenes.h"
#include "tests/windows/OutputCompare.h"
#include "tests/windows/WindowsBuild.h"

namespace {

namespace fs = std::filesystem;

const fs::path Source = QX_SOURCE_DIR;

struct ScriptRun {
    fs::path script;  // empty: no script
    std::string args;  // with @BUILD@ and @SOURCE@
    fs::path scene;    // copied into the run's folder and loaded, or empty
    bool crlf = false; // the copied scene gets CRLF line ends
    std::string name;  // the test's name
};

void PrintTo(const ScriptRun& run, std::ostream* out) { *out << run.name; }

std::string HeaderValue(const std::string& script, const std::string& key) {
    std::istringstream lines(script);
    std::string line;
    const std::string prefix = "# " + key + ": ";
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.compare(0, prefix.size(), prefix) == 0) return line.substr(prefix.size());
    }
    return "";
}

std::string NameOf(const std::string& text) {
    std::string id = text;
    for (char& c : id)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return id;
}

std::vector<fs::path> Scripts() {
    std::vector<fs::path> scripts;
    for (const auto& entry : fs::recursive_directory_iterator(Source / "tests")) {
        const fs::path relative = fs::relative(entry.path(), Source);
        if (entry.is_regular_file() && entry.path().extension() == ".qxs" && *std::next(relative.begin()) != "fuzz")
            scripts.push_back(relative);
    }
    for (const std::string& name : golden::ScriptNames(Source / "examples"))
        scripts.push_back(fs::path("examples") / (name + ".qxs"));
    std::sort(scripts.begin(), scripts.end());
    return scripts;
}

std::vector<ScriptRun> AllRuns() {
    std::vector<ScriptRun> runs;
    for (const fs::path& script : Scripts()) {
        ScriptRun run{script, HeaderValue(golden::ReadFile(Source / script), "args"), {}, false, NameOf(script.string())};
        if (run.args.empty()) {
            run.args = "--module @BUILD@/QX_cRotate.p";
            fs::path scene = fs::path(script).replace_extension(".lws");
            if (fs::exists(Source / scene)) run.scene = scene;
        }
        runs.push_back(run);
        if (!run.scene.empty()) {
            run.crlf = true;
            run.name += "_crlf";
            runs.push_back(run);
        }
    }
    const fs::path shared = qxtest::SharedScenesFolder();
    if (!shared.empty()) {
        for (const fs::path& scene : qxtest::SceneFilesBelow(shared)) {
            const int version = qxtest::SceneVersion(qxtest::ReadWhole(scene));
            if (version < 3 || version > 5) continue;
            runs.push_back(ScriptRun{{}, "--no-module", scene, false, "shared_" + NameOf(fs::relative(scene, shared).string())});
        }
    }
    return runs;
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

std::string WithCrlf(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
        out += text[i];
    }
    return out;
}

struct Outcome {
    int status = -1;
    std::map<std::string, std::string> files;  // every file of the run's folder, paths masked
};

// Runs `run` in a fresh `work` folder with the given build of the host.
Outcome Execute(const ScriptRun& run, const fs::path& work, bool onWindows) {
    fs::remove_all(work);
    fs::create_directories(work);
    const fs::path build = onWindows ? windows::BuildDir() : fs::path(QX_BINARY_DIR);
    std::string args = run.args;
    ReplaceAll(args, "@BUILD@", build.string());
    ReplaceAll(args, "@SOURCE@", Source.string());
    if (!run.scene.empty()) {
        const fs::path source = run.scene.is_absolute() ? run.scene : Source / run.scene;
        std::string text = golden::ReadFile(source);
        golden::WriteFile(work / "scene.lws", run.crlf ? WithCrlf(text) : text);
        args += " --scene scene.lws --out out.lws";
    }
    if (!run.script.empty()) args += " '" + (Source / run.script).string() + "'";
    args += " >log.txt 2>err.txt";
    const std::string command =
        "cd '" + work.string() + "' && " +
        (onWindows ? windows::WineCommand("qxhost.exe", args) : "timeout -k 5 120 '" + (build / "qxhost").string() + "' " + args);
    const int raw = std::system(command.c_str());
    Outcome outcome;
    outcome.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    for (const auto& entry : fs::recursive_directory_iterator(work)) {
        if (!entry.is_regular_file()) continue;
        std::string text = golden::ReadFile(entry.path());
        ReplaceAll(text, build.string(), "@BUILD@");
        ReplaceAll(text, Source.string(), "@SOURCE@");
        outcome.files[fs::relative(entry.path(), work).generic_string()] = text;
    }
    return outcome;
}

class WindowsScript : public ::testing::TestWithParam<ScriptRun> {};

TEST_P(WindowsScript, AgreesWithTheLinuxBuild) {
    QX_NEEDS_WINDOWS_BUILD();
    const ScriptRun& run = GetParam();
    const fs::path work = fs::path(QX_BINARY_DIR) / "windows-runs" / run.name;
    const Outcome onLinux = Execute(run, work / "linux", false);
    const Outcome onWindows = Execute(run, work / "windows", true);
    ASSERT_NE(onWindows.status, 124) << "the Windows host timed out";
    EXPECT_EQ(onWindows.status, onLinux.status) << "standard error under wine:\n" << onWindows.files.at("err.txt");

    for (const auto& [file, text] : onLinux.files) {
        auto other = onWindows.files.find(file);
        if (other == onWindows.files.end()) {
            ADD_FAILURE() << "the Windows host did not write " << file;
            continue;
        }
        if (fs::path(file).extension() == ".lws") {
            EXPECT_TRUE(text == other->second) << file << " differs between the builds: "
                                                << windows::CompareOutputs(text, other->second);
        } else {
            const std::string difference = windows::CompareOutputs(text, other->second);
            EXPECT_EQ(difference, "") << file << " differs between the builds";
        }
    }
    for (const auto& [file, text] : onWindows.files)
        EXPECT_TRUE(onLinux.files.count(file)) << "only the Windows host wrote " << file;
    if (run.crlf && onLinux.files.count("out.lws")) {
        EXPECT_NE(onLinux.files.at("out.lws").find("\r\n"), std::string::npos) << "the save lost the CRLF line ends";
    }
}

INSTANTIATE_TEST_SUITE_P(Wine, WindowsScript, ::testing::ValuesIn(AllRuns()),
                         [](const ::testing::TestParamInfo<ScriptRun>& info) { return info.param.name; });

}  // namespace
