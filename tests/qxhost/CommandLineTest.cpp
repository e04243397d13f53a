// The command line of qxhost, run as a child process.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "qxhost/script/StatementTable.h"
#include "tests/ProductVersion.h"
#include "tests/qxhost/HostProcess.h"
#include "tests/qxhost/lws/SharedScenes.h"

namespace {

namespace fs = std::filesystem;

using Result = qxtest::HostResult;
using CommandLine = qxtest::HostProcess;

// The expected lines come from the host's own statement table, so a statement added there is
// checked here with no edit. On a failure form.name tells which usage line the help lacks.
TEST_F(CommandLine, HelpListsEveryStatement) {
    Result r = Run("--help");
    EXPECT_EQ(r.status, 0);
    for (const qxhost::StatementForm& form : qxhost::AllStatements())
        EXPECT_NE(r.out.find(qxhost::UsageOf(form)), std::string::npos) << form.name;
    EXPECT_EQ(Run("--version").out, "qxhost " + qxtest::ProductVersion() + "\n");
}

// The default module is beside the program's own file, not beside the
// link or the PATH entry that started it; when it is missing, the message
// says where it looked.
TEST_F(CommandLine, TheDefaultModuleIsFoundBesideTheProgramsOwnFile) {
    std::filesystem::create_directories(File("bin"));
    // The link's folder holds no module, so the run below can succeed only if the host follows the
    // link to the build folder and finds QX_cRotate.p there.
    std::filesystem::create_symlink(std::string(QX_BINARY_DIR) + "/qxhost", File("bin/qxhost"));
    Write("servers.qxs", "print servers\n");
    // RunShell rather than Run, which would start the program by its full path. The shell expands
    // $PWD after RunShell's cd, so the PATH entry is this test's own bin folder.
    Result r = RunShell("PATH=\"$PWD/bin:$PATH\" qxhost servers.qxs");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("server LayoutTool QX_cRotate"), std::string::npos);
    // A copy is a file in its own right: its own folder is now bin, where no module lies, so the
    // default cannot be found.
    std::filesystem::copy_file(std::string(QX_BINARY_DIR) + "/qxhost", File("bin/alone"));
    r = RunShell("bin/alone servers.qxs");
    EXPECT_EQ(r.status, 2);
    // canonical needs a path that exists, so it resolves only the folder, and the absent module's
    // name is appended afterwards.
    EXPECT_EQ(r.err, "qxhost: " + (std::filesystem::canonical(File("bin")) / "QX_cRotate.p").string() +
                         ": no such module file (the default, looked for beside the program's own file); give the "
                         "module with --module PATH\n");
}

TEST_F(CommandLine, BadUsageIsStatusTwo) {
    struct Case {
        const char* args;
        const char* message;
    };
    // Most rows end in - so that a script is given and the option alone is at fault. 4096 is one
    // past the top of the range, and error,,unchanged fails for its empty item although both names
    // are known.
    const Case cases[] = {
        {"--frobnicate", "qxhost: unknown option --frobnicate (see --help)\n"},
        {"--build 4096", "qxhost: --build takes a number 0-4095\n"},
        {"--module", "qxhost: --module needs a value (see --help)\n"},
        {"--no-module missing.qxs", "qxhost: missing.qxs: no such file\n"},
        {"--no-module - -", "qxhost: standard input can be read only once\n"},
        {"--no-module --scene a.lws --scene b.lws -", "qxhost: --scene given twice: a run works on one scene\n"},
        {"--no-module --out a.lws --out b.lws -", "qxhost: --out given twice: a run saves one scene\n"},
        {"--no-module --log a.log --log b.log -", "qxhost: --log given twice: a run writes one log\n"},
        {"--no-module --log nodir/x.log -", "qxhost: nodir/x.log: cannot be written: No such file or directory\n"},
        {"--fail-on errors -", "qxhost: --fail-on takes a comma list of error, warning, unchanged, not 'errors'\n"},
        {"--fail-on error,,unchanged -", "qxhost: --fail-on takes a comma list of error, warning, unchanged, not 'error,,unchanged'\n"},
        {"--log-format json -", "qxhost: --log-format takes text or jsonl\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        Result r = Run(c.args);
        EXPECT_EQ(r.status, 2);
        // The whole of standard error is compared, so a second message or a usage text after the
        // first would fail the case.
        EXPECT_EQ(r.err, c.message);
    }
}

TEST_F(CommandLine, NoScriptPrintsTheUsageOnStandardError) {
    // No a.lws exists in the folder: the second case also shows that the missing script is
    // reported rather than the missing scene.
    for (const char* args : {"", "--no-module --scene a.lws"}) {
        Result r = Run(args);
        EXPECT_EQ(r.status, 2) << args;
        EXPECT_EQ(r.out, "") << args;
        // rfind with position 0 matches only at the start, so the usage text after this beginning
        // may change freely.
        EXPECT_EQ(r.err.rfind("qxhost: no script given (- reads one from standard input)\n\nusage: qxhost ", 0), 0u)
            << r.err;
    }
}

// --fail-on turns what a server reports into the exit status, names the
// server, the line and the scene, and leaves nothing saved.
TEST_F(CommandLine, FailOnEndsTheRunWhenAServerFails) {
    Write("scene.lws", "LWSC\n3\n\nFirstFrame 1\nLastFrame 60\nFramesPerSecond 30\n\nAddNullObject Pole\n");
    const std::string module = "--module '" + std::string(QX_BINARY_DIR) + "/QX_cRotate.p' ";
    const std::string missing = "null A\nselect A\nwithout \"Animation Envelopes\"\nrun vPst_World_Pos\nprint selection\n";
    const std::string noKeys = "null A\nnull B\nselect A B\nrun QX_RotatePos\nprint selection\n";
    const std::string noTool = "without \"Animation Envelopes\"\ntool QX_cRotate\nprint selection\n";
    struct Case {
        const char* failOn;
        const std::string* script;
        int status;
        const char* error;
    };
    // The first two rows run the same script: the service's failure changes the status only when
    // --fail-on asks for it. The noKeys pair shows that a warning does not count as an error.
    const Case cases[] = {
        {"", &missing, 0, ""},
        {"error", &missing, 1,
         "qxhost: s.qxs:4: QX_vPaste_wPos returned 2 (a service the command needs is missing); scene scene.lws\n"},
        {"error", &noKeys, 0, ""},
        {"warning", &noKeys, 1, "qxhost: s.qxs:4: QX_RotatePos showed the warning \"not found Key\"; scene scene.lws\n"},
        // The message comes before the status; the first failure is named.
        {"error", &noTool, 1, "qxhost: s.qxs:2: QX_cRotate showed the error \"err\"; scene scene.lws\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.failOn) + ": " + *c.script);
        Write("s.qxs", *c.script);
        // The cases share one folder. Without this, the out.lws saved by the first case, which
        // ends in 0, would still be there when the second expects none.
        fs::remove(File("out.lws"));
        // An empty failOn leaves the option out altogether instead of passing it an empty value.
        const std::string failOn = *c.failOn ? std::string("--fail-on ") + c.failOn + " " : "";
        Result r = Run(module + failOn + "--scene scene.lws --out out.lws s.qxs");
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.error);
        EXPECT_EQ(fs::exists(File("out.lws")), c.status == 0);
        // The run stops after the statement that failed.
        EXPECT_EQ(r.out.find("selection") != std::string::npos, c.status == 0) << r.out;
    }
    // The same failure without --scene: the message then says that none is loaded. It stays plain
    // text on standard error despite --quiet and the jsonl log format.
    Write("s.qxs", missing);
    Result r = Run(module + "--fail-on error --quiet --log-format jsonl s.qxs");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "qxhost: s.qxs:4: QX_vPaste_wPos returned 2 (a service the command needs is missing); "
                     "scene (none loaded)\n");
}

TEST_F(CommandLine, OutIsSavedOnlyAfterASuccessfulRun) {
    Write("good.qxs", "null A\nposition A 1 2 3\n");
    Write("bad.qxs", "null B\nexpect world B 1 1 1\n");
    // good.qxs succeeds first, then bad.qxs fails because a new null stands at 0 0 0, not 1 1 1.
    // One failed expect gives status 1 and holds back the save for the whole run.
    EXPECT_EQ(Run("--no-module --out saved.lws good.qxs bad.qxs").status, 1);
    EXPECT_FALSE(fs::exists(File("saved.lws")));
    EXPECT_EQ(Run("--no-module --out saved.lws good.qxs").status, 0);
    // ASSERT, because the next run takes this file as its scene; reading the position back from it
    // shows that the save kept it.
    ASSERT_TRUE(fs::exists(File("saved.lws")));
    Result r = Run("--no-module --scene saved.lws -", "print world A\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "world \"A\" 1 2 3\n");
}

TEST_F(CommandLine, ScriptsAreAllParsedBeforeAnyRuns) {
    Write("first.qxs", "null A\nsave \"first.lws\"\n");
    Write("second.qxs", "null B\nbogus\n");
    Result r = Run("--no-module first.qxs second.qxs");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "qxhost: second.qxs:2: unknown statement 'bogus' (qxhost --help lists them)\n");
    EXPECT_FALSE(fs::exists(File("first.lws")));
}

TEST_F(CommandLine, QuietAndLogFile) {
    // The expect log line makes status 0 mean something under --quiet: the event must still be
    // there to search although nothing is printed.
    Write("s.qxs", "null A\nprint world A\nexpect log \"world\"\n");
    Result quiet = Run("--no-module --quiet s.qxs");
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.out, "");
    Result logged = Run("--no-module --log events.log s.qxs");
    EXPECT_EQ(logged.status, 0);
    // With --log the events go to the file instead of standard output, not to both.
    EXPECT_EQ(logged.out, "");
    EXPECT_EQ(Read(File("events.log")), "world \"A\" 0 0 0\n");
}

TEST_F(CommandLine, LoadsAPublicScene) {
    fs::path folder = qxtest::SharedScenesFolder();
    // GTEST_SKIP returns from the test, so an empty folder is never joined with the scene's path
    // below.
    if (folder.empty()) GTEST_SKIP() << "the public scenes (../shared/scenes or QX_SHARED_SCENES) are absent";
    fs::path scene = folder / "third-party/assimp/move_x.lws";
    if (!fs::exists(scene)) GTEST_SKIP() << scene << " is absent";
    // Channel 0 of move_x.lws at frame 30 (TCB keys, post constant).
    Result r = Run("--no-module --scene '" + scene.string() + "' -",
                   "frame 30\nexpect value #10000000 position.x 0.2541915625 1e-9\n");
    // The check itself is the script's expect, with its tolerance of 1e-9; a value outside it
    // would end the run with a status other than 0.
    EXPECT_EQ(r.status, 0) << r.out << r.err;
}

}  // namespace
