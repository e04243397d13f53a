// qxhost.exe under wine with names beyond ASCII, from every place a name
// comes from: the command line (scene, --out, --log, --module, scripts), a
// script's save and picture, the folder qxhost.exe sits in (its default
// module, the program a batch starts), a batch's scenes, scene list and
// --out-dir. Each runs under the legacy code page (1252) and under UTF-8
// (a manifest beside the program asks for it, as Windows 10 allows): the
// files must come out under exactly the names given, and names that differ
// only in the case of a letter beyond A-Z are one file.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/GoldenFiles.h"
#include "tests/windows/WindowsBuild.h"

namespace {

namespace fs = std::filesystem;

constexpr char Utf8Manifest[] = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0">
  <assemblyIdentity type="win32" name="qxtools.qxhost" version="1.0.0.0"/>
  <application xmlns="urn:schemas-microsoft-com:asm.v3">
    <windowsSettings>
      <activeCodePage xmlns="http://schemas.microsoft.com/SMI/2019/WindowsSettings">UTF-8</activeCodePage>
    </windowsSettings>
  </application>
</assembly>
)";

struct Ran {
    int status = -1;
    std::string err;
};

// Files below `folder`, as paths relative to it (the names' bytes as wine
// made them: UTF-8).
std::set<std::string> FilesBelow(const fs::path& folder) {
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) files.insert(fs::relative(entry.path(), folder).string());
    return files;
}

class WindowsNames : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        QX_NEEDS_WINDOWS_BUILD();
        const fs::path root = fs::path(QX_BINARY_DIR) / "windows-runs" / "names" / GetParam() /
                              ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(root);
        work_ = root / "run";
        fs::create_directories(work_);
        // The program in a folder of its own with the module beside it.
        program_ = root / "Zoë 工具" / "qxhost.exe";
        fs::create_directories(program_.parent_path());
        fs::copy_file(windows::BuildDir() / "qxhost.exe", program_);
        fs::copy_file(windows::BuildDir() / "QX_cRotate.p", program_.parent_path() / "QX_cRotate.p");
        if (std::string(GetParam()) == "utf8") golden::WriteFile(program_.string() + ".manifest", Utf8Manifest);
    }

    // A scene with one null, `first`, saved under `name` (by the Linux host).
    void MakeScene(const std::string& name, const std::string& first = "Arm") {
        fs::create_directories((work_ / name).parent_path());
        golden::WriteFile(work_ / "make.qxs", "null " + first + "\nsave \"" + name + "\"\n");
        const std::string command = "cd '" + work_.string() + "' && '" + (fs::path(QX_BINARY_DIR) / "qxhost").string() +
                                    "' --no-module make.qxs >/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0);
        fs::remove(work_ / "make.qxs");
    }

    // Runs the program in work_ with `args` (shell words).
    Ran Host(const std::string& args) {
        // The Unix side hands wine UTF-8, whatever the caller's locale.
        const std::string command = "cd '" + work_.string() + "' && LC_ALL=C.UTF-8 " +
                                    windows::WineCommand(program_.string(), args) + " >../out.txt 2>../err.txt";
        const int raw = std::system(command.c_str());
        Ran run;
        run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        run.err = golden::ReadFile(work_.parent_path() / "err.txt");
        return run;
    }

    struct Refusal {
        const char* args;
        const char* message;
    };
    // Each run, `prefix` and its args, ends with status 2 and its message,
    // and leaves the folder's files as they were.
    template <std::size_t N>
    void ExpectRefused(const std::string& prefix, const Refusal (&cases)[N]) {
        const std::set<std::string> files = FilesBelow(work_);
        for (const Refusal& c : cases) {
            SCOPED_TRACE(c.args);
            const Ran run = Host(prefix + c.args);
            EXPECT_EQ(run.status, 2) << run.err;
            EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
            EXPECT_EQ(FilesBelow(work_), files);
        }
    }

    fs::path work_;
    fs::path program_;
};

// Every name a single run takes, and the module found beside a program in
// a folder named beyond ASCII; the second run replaces what the first
// saved (its old files kept aside and dropped), and a failed run puts the
// files back.
TEST_P(WindowsNames, ASingleRunWritesEveryFileUnderItsOwnName) {
    MakeScene("scènes/Éa 日.lws");
    fs::create_directories(work_ / "módulo Ω");
    fs::copy_file(windows::BuildDir() / "QX_cRotate.p", work_ / "módulo Ω" / "QX_cRotate.p");
    golden::WriteFile(work_ / "scrïpt 日.qxs", "load \"scènes/Éa 日.lws\"\nposition Arm 1 2 3\nview 1 1\n"
                                              "picture 1 \"pîc 日.svg\"\nsave \"sävé Ω.lws\"\nprint servers\n");
    const std::set<std::string> files = {"scènes/Éa 日.lws", "módulo Ω/QX_cRotate.p", "scrïpt 日.qxs", "pîc 日.svg",
                                         "sävé Ω.lws", "öut Ω.lws", "lög 日.txt"};
    for (const char* module : {"--module 'módulo Ω/QX_cRotate.p'", ""}) {
        SCOPED_TRACE(*module ? "--module" : "the default module");
        const Ran run = Host(std::string(module) +
                             " --scene 'scènes/Éa 日.lws' --out 'öut Ω.lws' --log 'lög 日.txt' 'scrïpt 日.qxs'");
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(FilesBelow(work_), files);
        EXPECT_NE(golden::ReadFile(work_ / "öut Ω.lws").find("Key 3 0 "), std::string::npos);
        EXPECT_NE(golden::ReadFile(work_ / "lög 日.txt").find("server LayoutTool QX_cRotate"), std::string::npos);
    }
    const std::string saved = golden::ReadFile(work_ / "sävé Ω.lws");
    golden::WriteFile(work_ / "fäil.qxs", "null Leg\nsave \"sävé Ω.lws\"\nsave \"nëw 日.lws\"\ndelete Nobody\n");
    const Ran failed = Host("--no-module --scene 'scènes/Éa 日.lws' --out 'öut Ω.lws' --log 'lög 日.txt' fäil.qxs");
    EXPECT_EQ(failed.status, 2) << failed.err;
    EXPECT_NE(failed.err.find("fäil.qxs:4: "), std::string::npos) << failed.err;
    std::set<std::string> after = files;
    after.insert("fäil.qxs");
    EXPECT_EQ(FilesBelow(work_), after);
    EXPECT_EQ(golden::ReadFile(work_ / "sävé Ω.lws"), saved);
}

// An output spelled with another case of a letter beyond A-Z is the input;
// a name that is not UTF-8 names no file; COM¹ and LPT³ are devices, as
// COM1 is.
TEST_P(WindowsNames, AnOutputInAnotherCaseOfAnInputIsRefused) {
    MakeScene("Éa.lws");
    const std::string before = golden::ReadFile(work_ / "Éa.lws");
    golden::WriteFile(work_ / "s.qxs", "null Leg\n");
    golden::WriteFile(work_ / "save.qxs", "null Leg\nsave \"éa.lws\"\n");
    golden::WriteFile(work_ / "latin1.qxs", "null Leg\nsave \"\\xC9b.lws\"\n");
    const Refusal cases[] = {
        {"--scene Éa.lws --log éa.lws s.qxs", "éa.lws: the same file as the scene Éa.lws"},
        // Saved in place, the scene is still an input to every other output.
        {"--scene Éa.lws --out éa.lws --log ÉA.lws s.qxs", "ÉA.lws: the same file as the scene Éa.lws"},
        {"--scene Éa.lws save.qxs", "éa.lws: the same file as the scene Éa.lws"},
        {"latin1.qxs", "b.lws: is not UTF-8 text; a Windows file name is Unicode"},
        {"--out COM¹.lws s.qxs", "COM¹.lws: is a device, not a regular file"},
        {"--out lpt³ s.qxs", "lpt³: is a device, not a regular file"},
    };
    ExpectRefused("--no-module ", cases);
    EXPECT_EQ(golden::ReadFile(work_ / "Éa.lws"), before);
}

// --out over --scene saves the scene in place under a name beyond ASCII,
// spelled as the scene is or in another case (the same entry, as a link's
// name leads to it); a run that fails leaves it as it was. Either way only
// the scene's own file is there afterwards, under its own name.
TEST_P(WindowsNames, TheSceneIsSavedInPlaceUnderItsOwnNameInAnyCase) {
    MakeScene("Éa.lws");
    golden::WriteFile(work_ / "bad.qxs", "null Leg\nsave \"Éa.lws\"\ndelete Nobody\n");
    const std::set<std::string> files = {"Éa.lws", "fix.qxs", "bad.qxs"};
    int x = 0;
    for (const char* out : {"Éa.lws", "éa.lws"}) {
        SCOPED_TRACE(out);
        // Each run moves Arm elsewhere, so that each changes the scene.
        const std::string key = "Key " + std::to_string(++x) + "0 ";
        golden::WriteFile(work_ / "fix.qxs", "position Arm " + std::to_string(x) + "0 5 6\n");
        const std::string before = golden::ReadFile(work_ / "Éa.lws");
        const Ran failed = Host(std::string("--no-module --quiet --scene Éa.lws --out ") + out + " bad.qxs");
        EXPECT_EQ(failed.status, 2) << failed.err;
        EXPECT_NE(failed.err.find("bad.qxs:3: "), std::string::npos) << failed.err;
        EXPECT_EQ(golden::ReadFile(work_ / "Éa.lws"), before);
        EXPECT_EQ(FilesBelow(work_), files);

        const Ran run = Host(std::string("--no-module --quiet --scene Éa.lws --out ") + out + " fix.qxs");
        ASSERT_EQ(run.status, 0) << run.err;
        const std::string after = golden::ReadFile(work_ / "Éa.lws");
        EXPECT_NE(after, before);
        EXPECT_NE(after.find(key), std::string::npos);
        EXPECT_EQ(FilesBelow(work_), files);
    }
}

// A batch's scenes from its arguments, from a UTF-8 scene list and from a
// folder's listing, saved into an --out-dir named beyond ASCII by runs
// started from a program in such a folder, each loading the module beside
// it.
TEST_P(WindowsNames, ABatchSavesEveryScene) {
    MakeScene("scènes/Éa.lws");
    MakeScene("scènes/日b.lws");
    golden::WriteFile(work_ / "lïst Ω.txt", "scènes/日b.lws\r\n");
    golden::WriteFile(work_ / "fïx.qxs", "position Arm 4 5 6\nprint world Arm\n");
    const Ran run = Host("batch -j 2 --out-dir 'öut Ω' --script fïx.qxs --scene-list 'lïst Ω.txt' "
                         "scènes/Éa.lws");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("batch: 2 scenes, 2 saved, 0 failed"), std::string::npos) << run.err;
    EXPECT_EQ(FilesBelow(work_ / "öut Ω"),
              (std::set<std::string>{"Éa.lws", "Éa.lws.log", "日b.lws", "日b.lws.log"}));
    EXPECT_EQ(golden::ReadFile(work_ / "öut Ω" / "日b.lws.log"),
              // The text log quotes bytes past ASCII as \xHH.
              "world \"Arm\" 4 5 6\nended \"sc\\xC3\\xA8nes/\\xE6\\x97\\xA5b.lws\" saved 0\n");

    // A folder among the scenes, listed, its folders kept under --root.
    MakeScene("shöw Ω/séq 日/layout.lws");
    MakeScene("shöw Ω/séq 日/b/Ωb.lws");
    const Ran tree = Host("batch --root 'shöw Ω' --out-dir 'trée' --script fïx.qxs 'shöw Ω'");
    ASSERT_EQ(tree.status, 0) << tree.err;
    EXPECT_EQ(FilesBelow(work_ / "trée"), (std::set<std::string>{"séq 日/layout.lws", "séq 日/layout.lws.log",
                                                                 "séq 日/b/Ωb.lws", "séq 日/b/Ωb.lws.log"}));
}

// Refused before any run: two scenes whose names differ only in the case
// of a letter beyond A-Z or in the blanks that end them, saves over an
// input spelled so, and a scene list that is not UTF-8.
TEST_P(WindowsNames, ABatchRefusesNamesThatAreOneFileOrNone) {
    MakeScene("à/Éa.lws");
    MakeScene("b/éa.lws");
    MakeScene("c/Éa.lws ");
    golden::WriteFile(work_ / "fïx.qxs", "position Arm 4 5 6\n");
    golden::WriteFile(work_ / "over.qxs", "save \"à/ÉA.lws\"\n");
    golden::WriteFile(work_ / "cp850.txt", "b/\x82" "a.lws\r\n");
    const Refusal cases[] = {
        {"--out-dir out --script fïx.qxs à/Éa.lws b/éa.lws", "à/Éa.lws and b/éa.lws would both be saved as out\\éa.lws"},
        {"--out-dir out --script fïx.qxs à/Éa.lws 'c/Éa.lws '", "would both be saved as out\\Éa.lws "},
        {"--out-dir À --script fïx.qxs à/Éa.lws", "À\\Éa.lws is the input à/Éa.lws"},
        {"--script over.qxs à/Éa.lws", "over.qxs:1: à/ÉA.lws is the input à/Éa.lws"},
        {"--script fïx.qxs --scene-list cp850.txt", "cp850.txt:1: not UTF-8 text, as a scene list must be"},
    };
    ExpectRefused("batch --no-module ", cases);
}

// A run holds what it saves until it ends, under every spelling of its
// name: another run's save of éa.lws fails while one that saved Éa.lws is
// running (it hangs in the faults module).
TEST_P(WindowsNames, ARunHoldsWhatItSavesUnderEveryCaseOfItsName) {
    MakeScene("hang.lws", "hang");
    golden::WriteFile(work_ / "hold.qxs", "save \"Éa.lws\"\nrun TM_Fault\n");
    golden::WriteFile(work_ / "s.qxs", "null Leg\nsave \"éa.lws\"\n");
    const fs::path pid = work_.parent_path() / "hold.pid";
    const std::string hold = "cd '" + work_.string() + "' && (LC_ALL=C.UTF-8 " +
                             windows::WineCommand(program_.string(),
                                                  "--module '" + (windows::BuildDir() / "qxtest-faults.p").string() +
                                                      "' --scene hang.lws hold.qxs",
                                                  120) +
                             " >/dev/null 2>&1 & echo $! >'" + pid.string() + "')";
    ASSERT_EQ(std::system(hold.c_str()), 0);
    // The lock comes before the save's rename: wait for both, for as long
    // as the holder may run (wine starts slowly on a loaded machine).
    const auto saved = [&] {
        for (const std::string& file : FilesBelow(work_))
            if (file.ends_with(".lock")) return fs::exists(work_ / "Éa.lws");
        return false;
    };
    const std::string running = "kill -0 $(cat '" + pid.string() + "') 2>/dev/null";
    for (int i = 0; i < 2400 && !saved() && std::system(running.c_str()) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(saved()) << "the holding run never saved";
    const std::string before = golden::ReadFile(work_ / "Éa.lws");
    const Ran second = Host("--no-module s.qxs");
    // The holder is ended (by wine, on timeout's SIGTERM) before any check can stop the test.
    const std::string holder = std::to_string(std::stoi(golden::ReadFile(pid)));
    const std::string stop =
        "kill " + holder + " 2>/dev/null; while kill -0 " + holder + " 2>/dev/null; do sleep 0.05; done";
    std::system(stop.c_str());
    EXPECT_EQ(second.status, 2) << second.err;
    EXPECT_NE(second.err.find("éa.lws: being saved by another run"), std::string::npos) << second.err;
    EXPECT_EQ(golden::ReadFile(work_ / "Éa.lws"), before);
}

// On a console (a terminal, which wine makes one) a message names its file
// as given, not in the console's code page (`Ωa.lws` read `╬⌐a.lws`).
TEST_P(WindowsNames, AMessageOnAConsoleNamesItsFile) {
    golden::WriteFile(work_ / "s.qxs", "null Leg\n");
    const std::string command = "cd '" + work_.string() + "' && LC_ALL=C.UTF-8 script -qec \"" +
                                windows::WineCommand(program_.string(), "--no-module --scene Ωa.lws s.qxs") +
                                "\" /dev/null >../console.txt";
    std::system(command.c_str());
    // The console draws with escape codes (the cursor moved over blanks).
    const std::string shown =
        std::regex_replace(golden::ReadFile(work_.parent_path() / "console.txt"), std::regex("\x1b\\[[?0-9;]*[A-Za-z]"), "");
    EXPECT_NE(shown.find("Ωa.lws:"), std::string::npos) << shown;
}

INSTANTIATE_TEST_SUITE_P(Wine, WindowsNames, ::testing::Values("legacy", "utf8"));

}  // namespace
