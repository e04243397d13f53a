// qxhost batch under wine: the Windows host starts its runs with
// CreateProcessW, arguments with blanks arrive whole, a crash and a hang end
// only their own runs, and what is saved is what the Linux batch saves.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>

#include "tests/GoldenFiles.h"
#include "tests/windows/OutputCompare.h"
#include "tests/windows/WindowsBuild.h"

namespace {

namespace fs = std::filesystem;

// `status` is the command's exit code, or -1 when the shell did not exit normally; `saved` maps
// file names to contents.
struct BatchOutcome {
    int status = -1;
    std::string err;
    std::map<std::string, std::string> saved;  // the output folder's files
};

BatchOutcome RunBatch(const fs::path& work, bool onWindows) {
    fs::remove_all(work);
    fs::create_directories(work / "in put");
    const fs::path linux = QX_BINARY_DIR;
    for (const char* name : {"shot 1", "shot2", "crash", "hang"}) {
        const std::string script = std::string("null ") + (name[0] == 's' ? "Arm" : name) + "\nnull Leg parent " +
                                   (name[0] == 's' ? "Arm" : name) + "\nsave \"in put/" + name + ".lws\"\n";
        golden::WriteFile(work / "make.qxs", script);
        EXPECT_EQ(std::system(("cd '" + work.string() + "' && '" + (linux / "qxhost").string() +
                               "' --no-module make.qxs >/dev/null")
                                  .c_str()),
                  0);
    }
    golden::WriteFile(work / "my fix.qxs", "run TM_Fault\nposition Leg 1 2 3\nprint world Leg\n");
    const fs::path build = onWindows ? windows::BuildDir() : linux;
    // Only the hang may reach the time limit: a run under wine on a loaded
    // machine takes seconds.
    const std::string args = "batch -j 4 --timeout 10 --module '" + (build / "qxtest-faults.p").string() +
                             "' --out-dir 'out dir' --script 'my fix.qxs' 'in put/shot 1.lws' 'in put/shot2.lws' "
                             "'in put/crash.lws' 'in put/hang.lws' 2>err.txt";
    const std::string command = "cd '" + work.string() + "' && " +
                                (onWindows ? windows::WineCommand("qxhost.exe", args)
                                           : "timeout -k 5 120 '" + (linux / "qxhost").string() + "' " + args);
    const int raw = std::system(command.c_str());
    BatchOutcome outcome;
    outcome.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    outcome.err = golden::ReadFile(work / "err.txt");
    if (fs::is_directory(work / "out dir"))
        for (const auto& entry : fs::directory_iterator(work / "out dir"))
            outcome.saved[entry.path().filename().string()] = golden::ReadFile(entry.path());
    return outcome;
}

TEST(WindowsBatch, AgreesWithTheLinuxBatchAndSurvivesACrash) {
    QX_NEEDS_WINDOWS_BUILD();
    const fs::path work = fs::path(QX_BINARY_DIR) / "windows-runs" / "batch";
    const BatchOutcome onLinux = RunBatch(work / "linux", false);
    const BatchOutcome onWindows = RunBatch(work / "windows", true);
    ASSERT_NE(onWindows.status, 124) << "the Windows batch timed out";
    EXPECT_EQ(onWindows.status, 3);
    EXPECT_EQ(onLinux.status, 3);
    const std::string summary = "batch: 4 scenes, 2 saved, 2 failed\n";
    EXPECT_NE(onWindows.err.find(summary), std::string::npos) << onWindows.err;
    EXPECT_NE(onWindows.err.find("failed in put/crash.lws: crashed: ended by exception 0xC0000005"),
              std::string::npos)
        << onWindows.err;
    EXPECT_NE(onWindows.err.find("failed in put/hang.lws: stopped: it took more than 10 s (--timeout)"),
              std::string::npos)
        << onWindows.err;

    ASSERT_EQ(onWindows.saved.size(), onLinux.saved.size());
    for (const auto& [file, text] : onLinux.saved) {
        const auto other = onWindows.saved.find(file);
        ASSERT_NE(other, onWindows.saved.end()) << "the Windows batch did not write " << file;
        if (fs::path(file).extension() == ".lws") {
            EXPECT_TRUE(text == other->second) << file << " differs between the builds";
        } else if (file.find("crash") == std::string::npos) {
            EXPECT_EQ(windows::CompareOutputs(text, other->second), "") << file;
        }
    }
    EXPECT_EQ(onWindows.saved.at("shot 1.lws.log"),
              "status TM_Fault 0\nworld \"Leg\" 1 2 3\nended \"in put/shot 1.lws\" saved 0\n");
}

// Runs that overlap on one file under Windows: while a batch's run holds
// t.lws (hung after its save), another run that would save it fails at once
// naming it. The run stopped at its time limit leaves the user's file and
// nothing beside it: asked by a Ctrl+Break to its own process group where
// the console carries one, else ended, and its lock taken over by the batch
// with its save undone. (Wine's consoles carry no Ctrl+Break here: this
// runs the second way.)
TEST(WindowsBatch, OverlappingRunsAndAStoppedRunLeaveTheUsersFile) {
    QX_NEEDS_WINDOWS_BUILD();
    const fs::path work = fs::path(QX_BINARY_DIR) / "windows-runs" / "batch-stop";
    fs::remove_all(work);
    fs::create_directories(work);
    golden::WriteFile(work / "make.qxs", "null hang\nsave \"hang.lws\"\n");
    const std::string make = "cd '" + work.string() + "' && '" + QX_BINARY_DIR + "/qxhost' --no-module make.qxs";
    ASSERT_EQ(std::system(make.c_str()), 0);
    golden::WriteFile(work / "hold.qxs", "save \"t.lws\"\nrun TM_Fault\n");
    golden::WriteFile(work / "other.qxs", "null Other\nsave \"t.lws\"\n");
    golden::WriteFile(work / "t.lws", "the user's file\n");
    // The other run, started under wine on a loaded machine, must meet the
    // holder before its time limit.
    const std::string args = "batch --timeout 15 --module '" + (windows::BuildDir() / "qxtest-faults.p").string() +
                             "' --script hold.qxs hang.lws 2>err.txt";
    int raw = -1;
    std::thread batch([&] {
        raw = std::system(("cd '" + work.string() + "' && " + windows::WineCommand("qxhost.exe", args)).c_str());
    });
    for (int i = 0; i < 3000 && golden::ReadFile(work / "t.lws") == "the user's file\n"; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const int other = std::system(
        ("cd '" + work.string() + "' && " + windows::WineCommand("qxhost.exe", "--no-module other.qxs 2>other.txt"))
            .c_str());
    batch.join();
    EXPECT_TRUE(WIFEXITED(other) && WEXITSTATUS(other) == 2) << other;
    EXPECT_NE(golden::ReadFile(work / "other.txt").find("qxhost: other.qxs:2: t.lws: being saved by another run, "
                                                        "qxhost process "),
              std::string::npos)
        << golden::ReadFile(work / "other.txt");
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 3);
    EXPECT_NE(golden::ReadFile(work / "err.txt").find("failed hang.lws: stopped: it took more than 15 s (--timeout)"),
              std::string::npos)
        << golden::ReadFile(work / "err.txt");
    EXPECT_EQ(golden::ReadFile(work / "t.lws"), "the user's file\n");
    for (const auto& entry : fs::directory_iterator(work))
        EXPECT_EQ(entry.path().filename().string().find(".qxhost"), std::string::npos) << entry.path();
}

}  // namespace
