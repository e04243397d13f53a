// qxhost batch: the scripts over many scenes, one child process a scene.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "qxhost/batch/Batch.h"
#include "qxhost/batch/WindowsCommandLine.h"
#include "tests/qxhost/HostProcess.h"

namespace {

namespace fs = std::filesystem;

using Result = qxtest::HostResult;

// Runs the built qxhost binary as a child process over small scenes in a scratch folder and checks
// its exit status, its summary on standard error, its logs and its saves. Scene makes an input
// with a single run, Write adds scripts and lists, and Run or RunShell starts the batch with names
// relative to that folder. The statuses pinned are 0 when no scene failed, 1 when failures are
// checks such as expect, 2 when the batch is refused before a run, and 3 when a run failed
// otherwise. Signal tests go through StartJob and FirstChild, which find the batch and its run by
// pid. The plain TEST cases at the end call planning, quoting and error functions in process and
// start nothing.
class Batch : public qxtest::HostProcess {
protected:
    // A scene of the given nulls, saved by qxhost itself.
    void Scene(const std::string& name, const std::vector<std::string>& nulls) {
        // The script goes to qxhost on standard input (the `-` argument), so no script file is
        // left in the test's folder. The save name is quoted because a scene's name may hold
        // blanks.
        std::string script;
        for (const std::string& n : nulls) script += "null " + n + "\n";
        script += "save \"" + name + "\"\n";
        // A failed ASSERT returns from this helper alone; the calling test goes on. The name in
        // the message tells which input could not be made.
        ASSERT_EQ(Run("--no-module -", script).status, 0) << name;
    }
    // The script is the same `run TM_Fault` in every test that uses this module; the test picks
    // the behaviour through the null's name in the scene. "crash" dies, "hang" runs into the time
    // limit, "stubborn" also ignores SIGTERM, "slowend" is slow after its saves, and "fine" just
    // passes.
    static std::string FaultModule() { return std::string(QX_BINARY_DIR) + "/qxtest-faults.p"; }
    // Single quotes keep the path one shell word when the build folder's name holds blanks.
    static std::string Qxhost() { return "'" + std::string(QX_BINARY_DIR) + "/qxhost'"; }

    // Starts the shell command (a batch) in the background, in a process
    // group of its own as a shell's job; its status goes to status.txt. Its
    // pid, or -1.
    int StartJob(const std::string& command, std::thread* shell) {
        // A test may start several jobs in one folder. A pid or status left by the job before
        // would be taken for the new one's, since the wait below ends at the first text it finds
        // in batch.pid.
        fs::remove(File("batch.pid"));
        fs::remove(File("status.txt"));
        // `wait` returns when the job stops too: wait again until it ends.
        Write("run.sh", "set -m\n" + command +
                            " & pid=$!; echo $pid >batch.pid\n"
                            "while :; do wait $pid; status=$?; kill -0 $pid 2>/dev/null || break; sleep 0.05; done\n"
                            "echo $status >status.txt\n");
        *shell = std::thread([this] { RunShell("bash run.sh"); });
        // The shell writes batch.pid just after it has started the batch in the background, while
        // this thread is already going on, so the file is polled: 1000 tries of 10 ms, about 10
        // seconds. The shell thread uses the fixture, so the caller has to join it before the test
        // ends.
        std::string pid;
        for (int i = 0; i < 1000 && (pid = Read(File("batch.pid"))).empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // stoi stops at the line break that echo wrote. Under `set -m` the job leads its own
        // process group, so this pid is also the group's id, and kill(-pid, ...) reaches the batch
        // and its runs together.
        return pid.empty() ? -1 : std::stoi(pid);
    }

    // The first process `parent` started, waited for; -1 when none came.
    static int FirstChild(int parent) {
        // Linux lists the children of one thread here. The main thread's id equals the process id,
        // hence the number twice; a child started from another thread would not show in this list.
        const std::string list = "/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) + "/children";
        for (int i = 0; i < 1000; ++i) {
            const std::string children = Read(list);
            // The pids are separated by blanks and stoi reads the first. A child leaves the list
            // once it has ended and been waited for, so the run has to live longer than one 10 ms
            // step to be seen.
            if (!children.empty()) return std::stoi(children);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }
};

// Ties the batch to the single run: with the same scripts in the same order, both the saved scene
// and the log must match byte for byte, apart from the line the batch adds at the log's end.
TEST_F(Batch, SavesEachSceneWithItsLogAsASingleRunWould) {
    Scene("a.lws", {"Arm"});
    Scene("b.lws", {"Arm", "Leg"});
    // This scene has a blank in its folder and in its name. Without --root just the last part of
    // the path counts for the output, so it is expected as out/c d.lws.
    fs::create_directories(File("in dir"));
    fs::copy_file(File("b.lws"), File("in dir/c d.lws"));
    Write("fix.qxs", "position Arm 1 2 3\nprint world Arm\n");
    Write("-second.qxs", "null Added\n");
    Result r =
        Run("batch -j 2 --no-module --out-dir out --script fix.qxs --script -second.qxs a.lws b.lws 'in dir/c d.lws'");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "batch: 3 scenes, 3 saved, 0 failed\n");
    EXPECT_EQ(r.out, "");
    for (const char* scene : {"a.lws", "b.lws", "c d.lws"}) {
        SCOPED_TRACE(scene);
        // Files are named after the last part of the path, while the log's `ended` line repeats
        // the scene as it was given, folder included. Both forms are needed below.
        const std::string given = std::string(scene) == "c d.lws" ? "in dir/c d.lws" : scene;
        // As a plain argument -second.qxs would read as an option, so the single run gets it as
        // ./-second.qxs. In the batch it is the value of --script and needs no such prefix.
        ASSERT_EQ(
            Run("--no-module --scene '" + given + "' --out single.lws --log single.log fix.qxs ./-second.qxs").status, 0);
        EXPECT_EQ(Read(File("out") / scene), Read(File("single.lws")));
        // The batch's log is the run's, ended with the scene and how its run ended.
        const std::string ended = "ended \"" + given + "\" saved 0\n";
        EXPECT_EQ(Read(File("out") / (std::string(scene) + ".log")), Read(File("single.log")) + ended);
        // The line above compares two outputs of the same program, which could be wrong alike;
        // this one pins the text itself.
        EXPECT_EQ(Read(File("out") / (std::string(scene) + ".log")), "world \"Arm\" 1 2 3\n" + ended);
    }
}

TEST_F(Batch, ScenesComeFromListsToo) {
    Scene("a.lws", {"Arm"});
    Scene("b.lws", {"Arm"});
    Scene("c.lws", {"Arm"});
    // Windows line ends and an empty line: the carriage return must not become part of a name, and
    // the empty line must not count as a scene. Two scenes come out of these three lines.
    Write("list.txt", "a.lws\r\n\nb.lws\r\n");
    Write("fix.qxs", "position Arm 1 2 3\n");
    // The second argument of Run is the child's standard input, which `--scene-list -` reads. The
    // list gives a.lws and b.lws, standard input c.lws, and the command line c.lws again.
    Result r =
        Run("batch --no-module --out-dir out --script fix.qxs --scene-list list.txt --scene-list - c.lws", "c.lws\n");
    EXPECT_EQ(r.status, 2);
    // c.lws twice: once on the command line, once from standard input.
    EXPECT_EQ(r.err, "qxhost: batch: c.lws and c.lws would both be saved as out/c.lws\n");
    r = Run("batch --no-module --out-dir out --script fix.qxs --scene-list list.txt --scene-list -", "c.lws\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "batch: 3 scenes, 3 saved, 0 failed\n");
    Write("empty.txt", "\n");
    // A list that holds nothing but a blank line is an error rather than a batch of zero scenes,
    // so an empty list made by a failed search does not pass as success.
    EXPECT_EQ(Run("batch --no-module --script fix.qxs --scene-list empty.txt").err,
              "qxhost: batch: the scene lists and folders name no scene\n");
}

// As Windows tools write UTF-8 (Notepad, PowerShell's -Encoding utf8):
// with a byte order mark first, which is no part of the first name or
// statement. UTF-16 (PowerShell's >) is refused, saying so.
TEST_F(Batch, ScriptsAndListsWithAByteOrderMarkAreUtf8) {
    Scene("a.lws", {"Arm"});
    Scene("b.lws", {"Arm"});
    // The literal is split after the mark because a hex escape takes every hex digit that follows:
    // "\xBFa" would swallow the `a` of a.lws.
    Write("list.txt", "\xEF\xBB\xBF" "a.lws\r\nb.lws\r\n");
    Write("fix.qxs", "\xEF\xBB\xBF" "position Arm 1 2 3\n");
    Result r = Run("batch --no-module --out-dir out --script fix.qxs --scene-list list.txt");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "batch: 2 scenes, 2 saved, 0 failed\n");
    // The single run takes a marked script from standard input. Its scene must equal the one the
    // batch saved from the marked file, so the mark is dropped on both ways in.
    r = Run("--no-module --scene a.lws --out single.lws -", "\xEF\xBB\xBF" "position Arm 1 2 3\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Read(File("single.lws")), Read(File("out/a.lws")));

    // The length is given because the text is full of NUL bytes, at the first of which a plain C
    // string would end: 2 bytes of mark and 5 letters of 2 bytes make 12. In the script below, 2
    // and 6 times 2 make 14.
    Write("wide.txt", std::string("\xFF\xFE" "a\0.\0l\0w\0s\0", 12));
    Write("wide.qxs", std::string("\xFF\xFE" "n\0u\0l\0l\0 \0B\0", 14));
    struct Case {
        const char* args;
        const char* error;
    };
    const Case cases[] = {
        {"batch --no-module --script fix.qxs --scene-list wide.txt",
         "qxhost: batch: wide.txt: is UTF-16 or UTF-32 text; a scene list is read as UTF-8 (save it as UTF-8)\n"},
        {"batch --no-module --script wide.qxs a.lws",
         "qxhost: wide.qxs: is UTF-16 or UTF-32 text; a script is read as UTF-8 (save it as UTF-8)\n"},
        {"--no-module wide.qxs",
         "qxhost: wide.qxs: is UTF-16 or UTF-32 text; a script is read as UTF-8 (save it as UTF-8)\n"},
    };
    // The message about the list carries the `batch:` prefix, while the one about the script is
    // the same text from a batch and from a single run.
    for (const Case& c : cases) {
        r = Run(c.args);
        EXPECT_EQ(r.status, 2) << c.args;
        EXPECT_EQ(r.err, c.error) << c.args;
    }
}

// Four scenes fail or pass in four different ways in one batch. The summary must name the failures
// in the order the scenes were given, although three runs at once may end in any order.
TEST_F(Batch, FailedScenesAreNamedWithTheirFirstErrorAndSaveNothing) {
    Scene("good.lws", {"Arm"});
    Scene("other.lws", {"Leg"});
    Scene("wrong.lws", {"Arm"});
    // The fourth line has a word where a whole number belongs, so the error carries that line's
    // number, as in broken.lws:4.
    Write("broken.lws", "LWSC\n3\n\nFirstFrame x\n");
    Write("fix.qxs", "position Arm 1 0 0\nexpect world Arm 1 0 0\n");
    Write("check.qxs", "expect world Arm 2 0 0\n");

    Result r = Run("batch -j 3 --no-module --out-dir out --script fix.qxs good.lws other.lws broken.lws missing.lws");
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err,
              "batch: 4 scenes, 1 saved, 3 failed\n"
              "failed other.lws: fix.qxs:1: no item named \"Arm\"\n"
              "failed broken.lws:4: FirstFrame: 'x' is not an integer\n"
              "failed missing.lws: no such file\n");
    EXPECT_TRUE(fs::exists(File("out/good.lws")));
    // A run that failed leaves no scene behind, not even a partial one; its log is still written,
    // as the next checks show.
    for (const char* scene : {"other.lws", "broken.lws", "missing.lws"}) EXPECT_FALSE(fs::exists(File("out") / scene));
    // The log says why, in the log's own form.
    EXPECT_EQ(Read(File("out/other.lws.log")),
              "failed \"fix.qxs:1: no item named \\\"Arm\\\"\"\nended \"other.lws\" failed 2\n");
    // Run again, over the first batch's files: each log is this run's alone.
    r = Run("batch -j 3 --no-module --out-dir out --script fix.qxs good.lws other.lws broken.lws missing.lws");
    EXPECT_EQ(r.status, 3);
    // The same two lines as after the first batch: a log that was appended to would now hold four.
    EXPECT_EQ(Read(File("out/other.lws.log")),
              "failed \"fix.qxs:1: no item named \\\"Arm\\\"\"\nended \"other.lws\" failed 2\n");
    // Even a scene that does not exist gets a log, so a reader who goes through the logs alone
    // finds the reason for each of these failures.
    EXPECT_EQ(Read(File("out/missing.lws.log")), "failed \"missing.lws: no such file\"\nended \"missing.lws\" failed 2\n");

    // An expect that does not hold is status 1, and its line is the error.
    r = Run("batch --no-module --out-dir out2 --script fix.qxs --script check.qxs good.lws wrong.lws");
    // Both scenes contain Arm, so both runs reach check.qxs and fail there and nowhere else, which
    // keeps the batch at status 1. One run that failed in another way would raise it to 3.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "batch: 2 scenes, 0 saved, 2 failed\n"
              "failed good.lws: expect failed 1: world \"Arm\" is 1 0 0, expected 2 0 0\n"
              "failed wrong.lws: expect failed 1: world \"Arm\" is 1 0 0, expected 2 0 0\n");
}

// A crash and a hang run beside two good scenes at once, all through the same script. The good
// ones must be saved as if they had been alone.
TEST_F(Batch, ACrashOrAHangEndsOnlyItsOwnRun) {
    Scene("crash.lws", {"crash"});
    Scene("hang.lws", {"hang"});
    Scene("fine.lws", {"fine"});
    Scene("also.lws", {"also"});
    Write("fault.qxs", "run TM_Fault\n");
    const auto start = std::chrono::steady_clock::now();
    // Under AddressSanitizer the crash stays a crash rather than its report.
    Result r = RunShell("ASAN_OPTIONS=${ASAN_OPTIONS:-}:handle_segv=0 '" + std::string(QX_BINARY_DIR) +
                        "/qxhost' batch -j 4 --timeout 1 --module '" + FaultModule() +
                        "' --out-dir out --script fault.qxs crash.lws hang.lws fine.lws also.lws");
    // The hang is cut off after 1 second by --timeout. The wide limit of 60 seconds leaves room
    // for a slow machine and still shows a batch that waits for its hanging run for good.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
    EXPECT_EQ(r.status, 3);
    // The script changes nothing in the scenes, so both saves equal their inputs. Such runs count
    // as saved, and the number in brackets says how many of those were unchanged.
    EXPECT_NE(r.err.find("batch: 4 scenes, 2 saved (2 unchanged), 2 failed\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("failed crash.lws: crashed: killed by signal 11"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("failed hang.lws: stopped: it took more than 1 s (--timeout)"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::exists(File("out/fine.lws")));
    EXPECT_TRUE(fs::exists(File("out/also.lws")));
    EXPECT_FALSE(fs::exists(File("out/crash.lws")));
    EXPECT_FALSE(fs::exists(File("out/hang.lws")));
    EXPECT_NE(Read(File("out/hang.lws.log")).find("failed \"stopped: it took more than 1 s"), std::string::npos);
    // A process killed by a signal has no exit status, so the log shows `-` in its place. The line
    // break in front of `ended` makes sure the line stands on its own, even when the crash cut off
    // the log.
    EXPECT_NE(Read(File("out/crash.lws.log")).find("\nended \"crash.lws\" failed -\n"), std::string::npos);
    // The locks the crashed run held (its scene, its log) go with it.
    for (const auto& entry : fs::directory_iterator(File("out")))
        EXPECT_EQ(entry.path().filename().string().find(".qxhost"), std::string::npos) << entry.path();
}

TEST_F(Batch, PassesFailOnAndTheLogFormatToEveryRun) {
    Scene("a.lws", {"Arm"});
    Scene("b.lws", {"Leg"});
    Write("tool.qxs", "select Arm\ntool TM_RefusedTool\n");
    const std::string module = " --module '" + std::string(QX_BINARY_DIR) + "/qxtest-good.p'";
    Result r =
        Run("batch --fail-on error --log-format jsonl --out-dir out" + module + " --script tool.qxs a.lws b.lws");
    // The refused tool gives a.lws status 1, as its log's "exit":1 shows, but the missing item in
    // b.lws is a failure of the other kind, so the batch ends with 3.
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err,
              "batch: 2 scenes, 0 saved, 2 failed\n"
              "failed a.lws: tool.qxs:2: TM_RefusedTool returned 3 (the tool could not be created); scene a.lws\n"
              "failed b.lws: tool.qxs:1: no item named \"Arm\"\n");
    // The log is compared whole: the tool's own status event, the reason for the failure, and the
    // line that ends the run. Its name ends in .jsonl instead of .log.
    EXPECT_EQ(Read(File("out/a.lws.jsonl")),
              "{\"event\":\"status\",\"server\":\"TM_RefusedTool\",\"code\":3}\n"
              "{\"event\":\"failed\",\"text\":\"tool.qxs:2: TM_RefusedTool returned 3 (the tool could not be "
              "created); scene a.lws\"}\n"
              "{\"event\":\"ended\",\"scene\":\"a.lws\",\"status\":\"failed\",\"exit\":1}\n");
    // Without --fail-on the refused tool is no failure.
    r = Run("batch --log-format jsonl --out-dir out" + module + " --script tool.qxs a.lws");
    // The tool is refused here too. Its code is then just an event in the log, and the scene is
    // saved.
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::exists(File("out/a.lws")));
    // An expect that fails is named from the JSON log.
    Write("check.qxs", "expect world Arm 1 0 0\n");
    r = Run("batch --no-module --log-format jsonl --out-dir out --script check.qxs a.lws");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(
        r.err,
        "batch: 1 scene, 0 saved, 1 failed\nfailed a.lws: expect failed 1: world \"Arm\" is 0 0 0, expected 1 0 0\n");
}

// The limit on runs at a time is measured by the clock: too many at once would finish too soon.
TEST_F(Batch, RunsNoMoreThanNAtOnce) {
    Scene("hang.lws", {"hang"});
    Write("fault.qxs", "run TM_Fault\n");
    // Four runs that each hang until their time limit, two at a time: two
    // rounds, so never less than twice the limit.
    const auto start = std::chrono::steady_clock::now();
    Result r = Run("batch -j 2 --timeout 0.4 --module '" + FaultModule() +
                   "' --script fault.qxs hang.lws hang.lws hang.lws hang.lws");
    // Four runs at two a time take two rounds of 0.4 s, so 0.8 s at least; four at once would need
    // about 0.4 s. There is no upper limit, since a slow machine may take longer. The same scene
    // may be given four times because nothing is saved.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(800));
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.err.find("batch: 4 scenes, 0 saved, 4 failed\n"), std::string::npos) << r.err;
}

TEST_F(Batch, RunsAtOnceStayWithinTheLimitOfOpenFiles) {
    Scene("a.lws", {"Arm"});
    Write("fix.qxs", "position Arm 1 2 3\n");
    // Each run holds a file of the batch open: 120 at once would pass a
    // limit of 100 open files.
    std::string scenes;
    for (int i = 0; i < 120; ++i) scenes += " a.lws";
    // The limit set by ulimit applies to the shell and is inherited by the batch. -j 120 asks for
    // more than fits, so the number of runs at once has to stay below what was asked instead of
    // making runs fail.
    Result r = RunShell("ulimit -n 100 && '" + std::string(QX_BINARY_DIR) +
                        "/qxhost' batch -j 120 --no-module --script fix.qxs" + scenes);
    EXPECT_EQ(r.status, 0) << r.err;
    // All 120 scenes are counted with no failure. Nothing is saved because no output folder was
    // given.
    EXPECT_EQ(r.err, "batch: 120 scenes, 0 saved, 0 failed\n");
}

TEST_F(Batch, WithoutAnOutputFolderNothingIsWritten) {
    Scene("a.lws", {"Arm"});
    Write("fix.qxs", "position Arm 1 2 3\n");
    // Counted once the scene and the script are there. A log, a save or a temporary file left
    // behind by the batch would raise the number.
    const auto before = std::distance(fs::directory_iterator(work_), fs::directory_iterator());
    Result r = Run("batch --no-module --script fix.qxs a.lws");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "batch: 1 scene, 0 saved, 0 failed\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(work_), fs::directory_iterator()), before);
}

// Every case must be refused with status 2 while the batch is being planned. The checks after the
// loop show that no folder was made, no input was changed and no script ran.
TEST_F(Batch, BadUsageAndOutputsOverInputsAreRefusedBeforeAnyRun) {
    Scene("a.lws", {"Arm"});
    fs::create_directories(File("other"));
    fs::copy_file(File("a.lws"), File("other/a.lws"));
    // A scene whose own name is a.lws.log: saved into one folder, it would land on the log of
    // a.lws. One of the cases below gives both.
    fs::copy_file(File("a.lws"), File("other/a.lws.log"));
    Write("fix.qxs", "position Arm 1 2 3\n");
    Write("bad.qxs", "position Arm 1 2\n");
    fs::create_directories(File("logs"));
    // A script that carries the name of a log: with --out-dir logs, the log of a.lws would be
    // written over the script that is being run.
    Write("logs/a.lws.log", "position Arm 1 2 3\n");
    // A hard link is the same file under a second name. Comparing paths would not find it, so the
    // case with ./linked.lws holds the batch to comparing the files themselves.
    fs::create_hard_link(File("a.lws"), File("linked.lws"));
    // In a.lws's run, linked.lws is no input of that run, but the batch's.
    Write("over.qxs", "position Arm 1 2 3\nsave \"x.lws\"\npicture 0 \"./linked.lws\"\n");
    struct Case {
        std::string args;
        std::string message;
    };
    // Cases that hold several scripts or folders name the offender with its line or path as given,
    // so `other/..` and `./` stay in the messages unresolved.
    const Case cases[] = {
        {"--script fix.qxs", "batch: no scene to run the scripts over (see qxhost batch --help)"},
        {"a.lws", "batch: no script (--script FILE; see qxhost batch --help)"},
        {"--script - --scene-list - a.lws",
         "batch: standard input can be read only once: by one --script - or one --scene-list -"},
        {"-j 0 --script fix.qxs a.lws", "batch: -j takes a whole number of runs at a time, 1-4096, not '0'"},
        {"--timeout -1 --script fix.qxs a.lws", "batch: --timeout takes a number of seconds above 0, not '-1'"},
        {"--fail-on never --script fix.qxs a.lws", "batch: --fail-on takes a comma list of error, warning, unchanged, not 'never'"},
        {"--log-format xml --script fix.qxs a.lws", "batch: --log-format takes text or jsonl, not 'xml'"},
        {"--frobnicate --script fix.qxs a.lws", "batch: unknown option --frobnicate (see qxhost batch --help)"},
        {"--script bad.qxs a.lws", "bad.qxs:1: position: missing a number for Z; usage: position ITEM X Y Z"},
        {"--out-dir out --script fix.qxs a.lws other/a.lws",
         "batch: a.lws and other/a.lws would both be saved as out/a.lws"},
        {"--out-dir . --script fix.qxs a.lws",
         "batch: ./a.lws is the input a.lws; a batch never saves over its inputs (choose another --out-dir)"},
        {"--out-dir other/.. --script fix.qxs linked.lws",
         "batch: other/../linked.lws is the input linked.lws; a batch never saves over its inputs (choose another "
         "--out-dir)"},
        {"--out-dir logs --script logs/a.lws.log a.lws",
         "batch: logs/a.lws.log is the input logs/a.lws.log; a batch never saves over its inputs (choose another "
         "--out-dir)"},
        {"--script over.qxs a.lws linked.lws",
         "batch: over.qxs:3: ./linked.lws is the input a.lws; a batch never saves over its inputs"},
        {"--out-dir out --script fix.qxs a.lws other/a.lws.log",
         "batch: the log of a.lws and the save of other/a.lws.log would both be written to out/a.lws.log"},
        {"--out-dir out --script fix.qxs --script over.qxs a.lws",
         "batch: over.qxs:3: ./linked.lws is the input a.lws; a batch never saves over its inputs"},
        {"--summary none/s.jsonl --script fix.qxs a.lws",
         "batch: none/s.jsonl: the summary cannot be written: No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        Result r = Run("batch --no-module " + c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "qxhost: " + c.message + "\n");
    }
    // The folder is not made even by the cases that name it, so the outputs are checked before
    // anything is created.
    EXPECT_FALSE(fs::exists(File("out")));
    EXPECT_EQ(Read(File("logs/a.lws.log")), "position Arm 1 2 3\n");
    // over.qxs saves x.lws in its second line. That file would be here if the script had run up to
    // the line that was refused.
    EXPECT_FALSE(fs::exists(File("x.lws")));
    Result help = Run("batch --help");
    // Help that was asked for goes to standard output with status 0; the usage errors above go to
    // standard error.
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("usage: qxhost batch"), std::string::npos);
}

// Inputs that are not what they seem: a list of `find -print0`, a scene
// list under a scene's name, names that would forge summary lines or
// reach the terminal as escapes.
TEST_F(Batch, ListsAndNamesThatAreNotWhatTheySeem) {
    Scene("a.lws", {"Arm"});
    Write("fix.qxs", "position Arm 1 2 3\n");
    // The system would take "out/a.lws" of "a.lws\0b.lws": refused, naming the line.
    Write("nul.txt", std::string("a.lws\nb.lws\0a.lws\n", 18));
    // The length of 18 counts the NUL: 6 bytes for the first line, then 5 for b.lws, 1 for the NUL
    // and 6 for the rest. The list is refused as a whole, although its first line is a good name.
    Result r = Run("batch --no-module --out-dir out --script fix.qxs --scene-list nul.txt");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err,
              "qxhost: batch: nul.txt:2: the line holds a NUL byte, which no file name can (one scene name a line, "
              "not find -print0)\n");
    EXPECT_FALSE(fs::exists(File("out")));
    // A scene list is an input: no save lands on it, from a file or from standard input.
    fs::create_directories(File("shots"));
    fs::copy_file(File("a.lws"), File("shots/list.lws"));
    // The list names shots/list.lws, whose save under --out-dir . would be ./list.lws, the list
    // itself.
    Write("list.lws", "shots/list.lws\n");
    r = Run("batch --no-module --out-dir . --script fix.qxs --scene-list list.lws");
    EXPECT_EQ(r.err, "qxhost: batch: ./list.lws is the input list.lws; a batch never saves over its inputs (choose "
                     "another --out-dir)\n");
    // The list now comes through a redirection, so the batch is given no name for it. It has to
    // recognise the open file, and the message calls it (stdin).
    r = RunShell("'" + std::string(QX_BINARY_DIR) +
                 "/qxhost' batch --no-module --out-dir . --script fix.qxs --scene-list - <list.lws");
    EXPECT_EQ(r.err, "qxhost: batch: ./list.lws is the input (stdin); a batch never saves over its inputs (choose "
                     "another --out-dir)\n");
    // The list still holds its line, so neither attempt wrote over it.
    EXPECT_EQ(Read(File("list.lws")), "shots/list.lws\n");
    // A line break in a name forges no line; an escape reaches no terminal.
    Write("odd.txt", "a.lws\nx\rfailed forged.lws: no\ne\x1b[2Jclear.lws\nq\"uote.lws\n");
    // The lone carriage return in the second line stays part of the name, unlike one right before
    // the line break. a.lws runs well; the four odd names are files that do not exist, which gives
    // 4 failures out of 5.
    r = Run("batch --no-module --script fix.qxs --scene-list odd.txt 'new\nfailed forged.lws: no'");
    EXPECT_EQ(r.status, 3);
    // A name with a control character is put in quotes with the byte as \x0A, \x0D or \x1B. A
    // double quote alone needs none of this, so the last name appears as it is. The scene from the
    // command line comes before those of the list.
    EXPECT_EQ(r.err,
              "batch: 5 scenes, 0 saved, 4 failed\n"
              "failed \"new\\x0Afailed forged.lws: no\": no such file\n"
              "failed \"x\\x0Dfailed forged.lws: no\": no such file\n"
              "failed \"e\\x1B[2Jclear.lws\": no such file\n"
              "failed q\"uote.lws: no such file\n");
}

// TMPDIR on a full disk (a tmpfs of 64 KiB filled up, in a mount namespace
// of its own): a run's standard error could be made there but not written,
// and its reason was lost ("exit status 2"). The reason reaches the summary
// and the log.
TEST_F(Batch, AFullTemporaryFolderIsTheReasonGiven) {
    Scene("a.lws", {"Arm"});
    Write("fix.qxs", "position Arm 1 2 3\n");
    // dd writes zeros until the small disk is full, and its complaint is thrown away. The status
    // of the batch is put in `s` at once, since umount and rmdir would replace it. 99 stands for a
    // disk that could not be mounted.
    Write("full.sh",
          "d=$(mktemp -d) && mount -t tmpfs -o size=64k tmpfs \"$d\" || exit 99\n"
          "dd if=/dev/zero of=\"$d/fill\" bs=4k 2>/dev/null\n"
          "TMPDIR=\"$d\" '" + std::string(QX_BINARY_DIR) +
              "/qxhost' batch --no-module --out-dir out --script fix.qxs missing.lws\n"
              "s=$?; umount \"$d\"; rmdir \"$d\"; exit $s\n");
    // In a mount namespace of its own the mount is not seen by the rest of the system. That takes
    // rights which many test machines do not give, so a failure to set it up skips the test
    // instead of failing it.
    const Result r = RunShell("unshare -m sh full.sh");
    if (r.status == 99 || r.err.find("unshare") != std::string::npos) GTEST_SKIP() << "no tmpfs to fill: " << r.err;
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.err.find("failed missing.lws: no room for its standard error in /"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("(TMPDIR): the disk is full\n"), std::string::npos) << r.err;
    EXPECT_NE(Read(File("out/missing.lws.log")).find("the disk is full"), std::string::npos);
}

// A script that is a pipe (`<(...)`, /dev/stdin) is read once, by the
// batch: every run gets that text, and messages name the script as given.
// Before, every run read an empty script and every scene was "saved".
TEST_F(Batch, ScriptsFromPipesReachEveryRun) {
    if (std::system("bash --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no bash for <(...)";
    Scene("a.lws", {"Arm"});
    Scene("b.lws", {"Arm"});
    // The batch gets this folder as TMPDIR, so that anything it keeps there for its runs can be
    // counted at the end without mixing with other programs' files.
    fs::create_directories(File("tmp"));
    const std::string batch = "TMPDIR=tmp '" + std::string(QX_BINARY_DIR) + "/qxhost' batch --no-module --out-dir out";
    // The backslashes pass through three readers. Four in the C++ literal are two in the shell's
    // text, the outer shell's double quotes make one of them, and printf in bash turns the `\n`
    // that is left into a line break.
    Result r = RunShell("bash -c \"" + batch +
                        " --script <(printf 'position Arm 1 2 3\\\\nprint world Arm\\\\n') a.lws b.lws\"");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "batch: 2 scenes, 2 saved, 0 failed\n");
    // A pipe can be read once. If the runs read it themselves, one could take the text and leave
    // the other an empty script, so the log of both scenes is compared.
    for (const char* scene : {"a.lws", "b.lws"})
        EXPECT_EQ(Read(File("out") / (std::string(scene) + ".log")),
                  "world \"Arm\" 1 2 3\nended \"" + std::string(scene) + "\" saved 0\n");
    r = RunShell("printf 'select Nobody\\n' | " + batch + " --script /dev/stdin a.lws");
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, "batch: 1 scene, 0 saved, 1 failed\nfailed a.lws: /dev/stdin:1: no item named \"Nobody\"\n");
    // The same script as in the run before, but given as `-`: the message then says (stdin)
    // instead of /dev/stdin, since it repeats the way the script was named.
    r = RunShell("printf 'select Nobody\\n' | " + batch + " --script - a.lws");
    EXPECT_EQ(r.err, "batch: 1 scene, 0 saved, 1 failed\nfailed a.lws: (stdin):1: no item named \"Nobody\"\n");
    // A mistyped run name in a piped script is named as given, once.
    r = RunShell("printf 'run QX_Nothing\\n' | " + batch + " --script - a.lws b.lws");
    EXPECT_EQ(r.status, 2);
    // rfind with position 0 matches at the start of the text or nowhere. The name is checked
    // before any run, so the message leads the output and does not appear as a failed scene.
    EXPECT_EQ(r.err.rfind("qxhost: (stdin):1: no module is loaded", 0), 0u) << r.err;
    // The batch's copies are gone with it.
    EXPECT_TRUE(fs::is_empty(File("tmp")));
}

// A scene of the longest name the file system takes is saved under it;
// its log's name, which would pass that length, is cut short to fit.
TEST_F(Batch, AScenesLongestNameIsSavedWithItsLog) {
    // 251 letters and 4 for the ending make 255 bytes, the longest file name common Linux file
    // systems accept.
    const std::string name = std::string(251, 'a') + ".lws";  // 255 bytes
    Scene(name, {"Arm"});
    Write("fix.qxs", "position Arm 1 2 3\nprint world Arm\n");
    const Result r = Run("batch --no-module --out-dir out --script fix.qxs " + name);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::exists(File("out") / name));
    // The usual name with .lws.log would be 259 bytes long. The ending .log takes the place of
    // .lws instead, which brings it back to 255.
    EXPECT_EQ(Read(File("out") / (std::string(251, 'a') + ".log")).rfind("world \"Arm\" 1 2 3\n", 0), 0u);
}

// Saved in place, its old file kept under the suffix: the backup's name
// and the copy written before it fit too.
TEST_F(Batch, AScenesLongestNameKeepsItsBackupInPlace) {
    // With the suffix added the usual way the backup would have 259 bytes. It is expected as the
    // 251 letters and .bak, 255 bytes, and must hold the scene as it was before the run.
    const std::string name = std::string(251, 'a') + ".lws";
    Scene(name, {"Arm"});
    const std::string before = Read(File(name));
    Write("fix.qxs", "position Arm 1 2 3\n");
    const Result r = Run("batch --no-module --in-place=.bak --script fix.qxs " + name);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Read(File(std::string(251, 'a') + ".bak")), before);
    EXPECT_NE(Read(File(name)), before);
}

TEST_F(Batch, TheWorstStatusWinsAndAnExpectFailureIsOne) {
    Scene("a.lws", {"Arm"});
    Scene("b.lws", {"Leg"});
    // The script makes its own null, so it gets as far as the expect in both scenes, whatever they
    // hold. Extra stands at 0 0 0, so both fail the check and the batch ends with 1.
    Write("check.qxs", "null Extra\nexpect world Extra 1 0 0\n");
    EXPECT_EQ(Run("batch --no-module --script check.qxs a.lws b.lws").status, 1);
    Write("select.qxs", "select Arm\n");
    // a.lws passes and b.lws has no Arm: one failed run decides the status, however many others
    // went well. Without b.lws the same script gives 0.
    EXPECT_EQ(Run("batch --no-module --script select.qxs a.lws b.lws").status, 3);
    EXPECT_EQ(Run("batch --no-module --script select.qxs a.lws").status, 0);
}

TEST_F(Batch, ProgressIsDrawnOnlyOnATerminal) {
    if (std::system("script --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no script(1) for a terminal";
    Scene("a.lws", {"Arm"});
    Write("fix.qxs", "position Arm 1 2 3\n");
    // script(1) runs the command on a terminal of its own; -e hands on the command's status and -q
    // leaves out its own messages. A terminal does not keep standard output and standard error
    // apart, so the batch's text is looked for in r.out.
    Result r = RunShell("script -qec \"'" + std::string(QX_BINARY_DIR) +
                        "/qxhost' batch --no-module --script fix.qxs a.lws a.lws\" /dev/null");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("/2 done, 0 failed, "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\rbatch: "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("batch: 2 scenes, 0 saved, 0 failed"), std::string::npos) << r.out;
    // The progress is redrawn over itself with carriage returns. Sent to a file it must hold none,
    // or a log would fill up with half-lines.
    EXPECT_EQ(Run("batch --no-module --script fix.qxs a.lws").err.find('\r'), std::string::npos);
}

// Off a terminal (a farm's log) the progress is a line of its own every 5
// seconds, with the time left; a batch shorter than that writes none (above).
TEST_F(Batch, AFarmsLogGetsAProgressLineEveryFewSeconds) {
    Scene("fine.lws", {"fine"});
    Scene("hang.lws", {"hang"});
    Write("fault.qxs", "run TM_Fault\n");
    // 5.5 seconds is just past the first progress line at 5 s and well before a second at 10 s. By
    // then fine.lws is done and hang.lws still runs, so the line has one finished scene and one to
    // go.
    Result r = Run("batch -j 2 --timeout 5.5 --module '" + FaultModule() + "' --script fault.qxs fine.lws hang.lws");
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err.find('\r'), std::string::npos);
    // The estimate is the rate so far: one scene in 5 s leaves one more at about 5 s.
    EXPECT_EQ(r.err.rfind("batch: 1/2 done, 0 failed, 0.2 scenes/s, about ", 0), 0u) << r.err;
    // The summary must follow the progress line directly, which shows there was exactly one.
    const std::size_t left = r.err.find(" s left\nbatch: 2 scenes, ");
    ASSERT_NE(left, std::string::npos) << r.err;
    // `left` is the blank after the number, so the search backwards starts one character before it
    // and finds the blank in front: "about 5 s left" gives 5. At one scene in 5 s the last one
    // needs about 5 more, and 6 allows for a late tick.
    const int seconds = std::stoi(r.err.substr(r.err.rfind(' ', left - 1) + 1));
    EXPECT_TRUE(seconds >= 5 && seconds <= 6) << r.err;
}

// SIGTERM goes to the batch alone, which has to end its two runs: one that hangs and one that
// ignores SIGTERM.
TEST_F(Batch, AStoppedBatchStopsItsRuns) {
    Scene("hang.lws", {"hang"});
    Scene("stubborn.lws", {"stubborn"});
    Write("fault.qxs", "run TM_Fault\n");
    // Written here instead of through StartJob, whose job control this test does not need, as it
    // signals one pid and no group. The shell waits for the batch and records its status, 128 and
    // the signal's number when a signal ended it.
    Write("run.sh", "'" + std::string(QX_BINARY_DIR) + "/qxhost' batch --module '" + FaultModule() +
                        "' -j 2 --script fault.qxs hang.lws stubborn.lws & echo $! >batch.pid; wait $!; echo $? >status.txt\n");
    const auto start = std::chrono::steady_clock::now();
    std::thread shell([&] { RunShell("bash run.sh"); });
    // Wait for both runs to start, the stubborn one into its module call
    // (SIGTERM ignored), then stop the batch.
    std::string pid;
    for (int i = 0; i < 1500 && (pid = Read(File("batch.pid"))).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // SigIgn in /proc/PID/status is a hex mask in which signal n has bit n - 1. SIGTERM is 15, so
    // bit 14 is tested: a mask of 4000 means it is ignored. A process that has gone reads as empty
    // and counts as not ignoring.
    const auto ignoresTerm = [](const std::string& child) {
        std::istringstream status(Read("/proc/" + child + "/status"));
        for (std::string line; std::getline(status, line);)
            if (line.starts_with("SigIgn:")) return ((std::stoull(line.substr(7), nullptr, 16) >> (SIGTERM - 1)) & 1) != 0;
        return false;
    };
    // Ready means both runs are there and exactly one of them already ignores SIGTERM. Stopping
    // the batch earlier could end the stubborn run before it has become stubborn, and the forced
    // kill would go untested. Going through stoi and back drops the line break from the pid.
    const auto running = [&] {
        const std::string batch = std::to_string(std::stoi(pid));
        std::istringstream list(Read("/proc/" + batch + "/task/" + batch + "/children"));
        int runs = 0, stubborn = 0;
        for (std::string child; list >> child; ++runs) stubborn += ignoresTerm(child) ? 1 : 0;
        return runs == 2 && stubborn == 1;
    };
    // The test for an empty pid has to come before running(), whose stoi throws on an empty
    // string.
    for (int i = 0; i < 1500 && !pid.empty() && !running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_FALSE(pid.empty());
    EXPECT_TRUE(running());
    kill(std::stoi(pid), SIGTERM);
    shell.join();
    // The run that takes no SIGTERM is killed after its grace, not waited for.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    // 128 and 15 make 143, as a shell reports a process ended by SIGTERM.
    EXPECT_EQ(Read(File("status.txt")), std::to_string(128 + SIGTERM) + "\n");
    const std::string err = Read(File("err.txt"));
    EXPECT_NE(err.find("qxhost: batch: stopped by signal 15 after 2 of 2 scenes"), std::string::npos) << err;
    EXPECT_NE(err.find("failed hang.lws: stopped with the batch"), std::string::npos) << err;
    EXPECT_NE(err.find("failed stubborn.lws: stopped with the batch"), std::string::npos) << err;
    // No run is left behind: no process works in the test's folder.
    for (const auto& entry : fs::directory_iterator("/proc")) {
        // Not every entry in /proc is a process, and the folder of another user's process cannot
        // be read. The error code takes these cases instead of an exception, and they count as
        // passed.
        std::error_code ec;
        const fs::path cwd = fs::read_symlink(entry.path() / "cwd", ec);
        EXPECT_TRUE(ec || cwd != work_) << "process " << entry.path().filename() << " still runs";
    }
}

// A stopped run acts on nothing until it is continued: the batch continues
// it with the SIGTERM of its time limit, so that it undoes its saves.
TEST_F(Batch, ARunStoppedAtItsTimeLimitIsContinuedToUndoItsSaves) {
    Scene("hang.lws", {"hang"});
    // The save comes before the hang, so the run has something to undo when it is stopped.
    Write("hold.qxs", "save \"t.lws\"\nrun TM_Fault\n");
    // A process cannot catch or ignore SIGSTOP, while it can SIGTSTP, so the two could take
    // different ways through the program.
    for (const int stop : {SIGSTOP, SIGTSTP}) {
        SCOPED_TRACE(strsignal(stop));
        // Written again for each signal: the wait below takes any other text in t.lws as the sign
        // that the run has made its save.
        Write("t.lws", "original\n");
        std::thread shell;
        const int batch = StartJob(Qxhost() + " batch --timeout 2 --module '" + FaultModule() +
                                       "' --script hold.qxs hang.lws",
                                   &shell);
        ASSERT_GT(batch, 0);
        const int run = FirstChild(batch);
        for (int i = 0; i < 1000 && Read(File("t.lws")) == "original\n"; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // Only a run seen hanging after its save is surely still the batch's.
        if (run > 0 && Read(File("t.lws")) != "original\n") kill(run, stop);
        shell.join();
        ASSERT_GT(run, 0);
        // A run that stayed stopped could not act on SIGTERM and would leave its new t.lws here.
        // The old text shows that it was woken and put the file back.
        EXPECT_EQ(Read(File("t.lws")), "original\n");
        // Undoing must also clear up after itself: no file with .kept in its name may remain
        // beside the scene.
        for (const std::string& name : Left()) EXPECT_EQ(name.find(".kept"), std::string::npos) << name;
        EXPECT_NE(Read(File("err.txt")).find("failed hang.lws: stopped: it took more than 2 s"), std::string::npos)
            << Read(File("err.txt"));
    }
}

// Ctrl+Z stops the batch and its runs together; the time it stood still is
// not the runs' time.
TEST_F(Batch, APauseOfTheWholeBatchDoesNotCountAgainstTheTimeLimit) {
    Scene("slow.lws", {"slow"});
    Write("fault.qxs", "run TM_Fault\n");
    std::thread shell;
    const int batch = StartJob(Qxhost() + " batch --timeout 3 --module '" + FaultModule() +
                                   "' --out-dir out --script fault.qxs slow.lws",
                               &shell);
    // Signalled only after the run is there, so the pause falls within the run's time. The check
    // also guards the kills: with a pid of -1, kill(-batch, ...) would go to process 1.
    const bool started = batch > 0 && FirstChild(batch) > 0;
    if (started) {
        kill(-batch, SIGSTOP);
        // The pause of 4 seconds is longer than the whole limit of 3. If it counted, the run would
        // be stopped as too slow and the status would not be 0.
        std::this_thread::sleep_for(std::chrono::seconds(4));
        kill(-batch, SIGCONT);
    }
    shell.join();
    ASSERT_TRUE(started);
    EXPECT_EQ(Read(File("status.txt")), "0\n") << Read(File("err.txt"));
    EXPECT_TRUE(fs::exists(File("out/slow.lws")));
}

// `nohup qxhost batch`, or a batch started by a shell with SIGINT ignored:
// the signal reaches the batch and its runs and changes nothing. A batch
// started with SIGCHLD ignored still sees its runs end.
TEST_F(Batch, ASignalIgnoredAtStartStaysIgnoredInTheBatchAndItsRuns) {
    Scene("slow.lws", {"slow"});
    Write("fault.qxs", "run TM_Fault\n");
    const std::string batch =
        Qxhost() + " batch --module '" + FaultModule() + "' --out-dir out --script fault.qxs slow.lws";
    for (const auto& [prefix, signal] : {std::pair{"nohup", SIGHUP}, std::pair{"env --ignore-signal=INT", SIGINT}}) {
        SCOPED_TRACE(prefix);
        // Cleared for each round, so that the scene found afterwards was saved under this signal
        // and not under the one before.
        fs::remove_all(File("out"));
        std::thread shell;
        const int pid = StartJob(std::string(prefix) + " " + batch, &shell);
        const bool started = pid > 0 && FirstChild(pid) > 0;
        // The minus sends the signal to the job's whole group. The batch and its run both get it,
        // as from a closed terminal or Ctrl+C.
        if (started) kill(-pid, signal);
        shell.join();
        ASSERT_TRUE(started);
        EXPECT_EQ(Read(File("status.txt")), "0\n") << Read(File("err.txt"));
        EXPECT_TRUE(fs::exists(File("out/slow.lws")));
    }
    fs::remove_all(File("out"));
    // With SIGCHLD ignored, Linux discards a child's status when it ends, and waiting for it
    // brings none. A batch that kept this setting could miss the end of its runs, so timeout ends
    // it after 30 seconds, by SIGKILL 2 seconds later, and the test fails instead of hanging.
    const Result r = RunShell("timeout -k 2 30 env --ignore-signal=CHLD " + batch);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::exists(File("out/slow.lws")));
}

// The worked example of docs/qxhost.md, "A folder of scenes": its batch
// and its Python, run as the page shows them.
TEST_F(Batch, TheGuidesExampleRunsAsShown) {
    if (std::system("python3 --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no python3";
    const std::string guide = Read(fs::path(QX_SOURCE_DIR) / "docs" / "qxhost.md");
    const std::size_t from = guide.find("```python\n");
    ASSERT_NE(from, std::string::npos);
    // The fence "```python" and its line break are 10 characters long, so from + 10 is the first
    // character of the program. The search for the closing fence starts there so as not to find
    // the opening one.
    const std::size_t to = guide.find("```\n", from + 10);
    Write("read.py", guide.substr(from + 10, to - from - 10));
    fs::create_directories(File("shots"));
    for (const char* shot : {"sh010.lws", "sh020.lws", "sh030.lws"})
        fs::copy_file(fs::path(QX_SOURCE_DIR) / "examples" / "pose.lws", File("shots") / shot);
    Write("match.qxs", "select Hand\nrun QX_vCopy_MemVec\nselect Box\nrun QX_vPaste_wPos\n");
    // Neither --module nor --no-module is given, as on the page, so the module qxhost finds by
    // itself is the one that runs here.
    Result r =
        Run("batch -j 8 --out-dir fixed --log-format jsonl --fail-on error --script match.qxs "
            "shots/sh010.lws shots/sh020.lws shots/sh030.lws");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "batch: 3 scenes, 3 saved, 0 failed\n");
    r = RunShell("python3 read.py");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "sh010.lws: 3 keys written\nsh020.lws: 3 keys written\nsh030.lws: 3 keys written\n");
    // A log cut short within its last line, as by a full disk.
    const std::string log = Read(File("fixed/sh020.lws.jsonl"));
    // Ten bytes less leave the last line as broken JSON. The three keys come from earlier lines,
    // so the reader must still count them and add that the log is incomplete.
    Write("fixed/sh020.lws.jsonl", log.substr(0, log.size() - 10));
    r = RunShell("python3 read.py");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "sh010.lws: 3 keys written\nsh020.lws: 3 keys written, log incomplete\nsh030.lws: 3 keys written\n");
}

// The worked example of docs/qxhost.md, "A show's tree": every command as
// printed, with the output printed.
TEST_F(Batch, TheShowsTreeExampleRunsAsPrinted) {
    if (std::system("python3 --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no python3";
    const std::string guide = Read(fs::path(QX_SOURCE_DIR) / "docs" / "qxhost.md");
    const std::size_t section = guide.find("### A show's tree");
    ASSERT_NE(section, std::string::npos);
    // 11 is the length of "```console" with its line break. The search starts at the section's
    // heading, so consoles shown earlier on the page are passed over, and the Python block is the
    // first one after this console.
    const std::size_t console = guide.find("```console\n", section) + 11;
    const std::string session = guide.substr(console, guide.find("```\n", console) - console);
    const std::size_t python = guide.find("```python\n", console) + 10;
    Write("summary.py", guide.substr(python, guide.find("```\n", python) - python));
    for (const char* shot : {"seq010/sh010", "seq010/sh020", "seq020/sh010"}) {
        fs::create_directories(File("show") / shot);
        fs::copy_file(fs::path(QX_SOURCE_DIR) / "examples" / "pose.lws", File("show") / shot / "layout.lws");
    }
    Write("match.qxs", "select Hand\nrun QX_vCopy_MemVec\nselect Box\nrun QX_vPaste_wPos\n");
    std::istringstream lines(session);
    std::string line, command, expected;
    // Runs the command gathered so far and compares all it printed. Both streams are joined
    // because the page shows them as a terminal would, LC_ALL=C fixes the sort order and the
    // language of messages, and PATH lets the printed `qxhost` find the built one. The first call
    // comes before any command and does nothing.
    const auto check = [&] {
        if (command.empty()) return;
        SCOPED_TRACE(command);
        const Result r =
            RunShell("{ export LC_ALL=C PATH='" + std::string(QX_BINARY_DIR) + "':$PATH; " + command + " 2>&1; }");
        EXPECT_EQ(r.out, expected);
        EXPECT_EQ(r.status, 0);
    };
    while (std::getline(lines, line)) {
        // A line with "$ " opens a new command, so the one before it is complete and is checked
        // first. Every other line counts as expected output, which means a command in the guide
        // has to fit on one line.
        if (line.rfind("$ ", 0) == 0) {
            check();
            command = line.substr(2);
            expected.clear();
        } else {
            expected += line + "\n";
        }
    }
    // No further "$ " follows the last command, so it would go unchecked without this call.
    check();
}

// The summary's objects, by scene; the totals under "".
std::map<std::string, nlohmann::json> SummaryOf(const std::string& text) {
    std::map<std::string, nlohmann::json> runs;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const nlohmann::json object = nlohmann::json::parse(line);
        // The totals line has a "batch" object and no scene, and the empty key cannot clash with a
        // scene's name. A scene given twice keeps its last line. A line that is not JSON throws
        // and so fails the test.
        runs[object.contains("batch") ? "" : object["scene"].get<std::string>()] = object;
    }
    return runs;
}

TEST_F(Batch, AShowsTreeIsMirroredUnderTheRoot) {
    Scene("a.lws", {"Arm"});
    // Equal sizes, so that one run at a time goes in byte order of the paths.
    for (const char* shot : {"show/seq2/sh010/layout.lws", "show/seq1/sh020/Layout.LWS", "show/seq1/sh010/layout.lws"}) {
        fs::create_directories(File(shot).parent_path());
        fs::copy_file(File("a.lws"), File(shot));
    }
    // The folder is searched for scenes by their ending, upper case included: Layout.LWS is taken
    // and this file is not, which gives 3 scenes.
    Write("show/seq1/notes.txt", "not a scene\n");
    Write("fix.qxs", "position Arm 1 2 3\n");
    Result r = Run("batch -j 1 --no-module --root show/ --out-dir out --log-dir logs --summary s.jsonl --script fix.qxs show");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "batch: 3 scenes, 3 saved, 0 failed\n");
    for (const char* shot : {"seq1/sh010/layout.lws", "seq1/sh020/Layout.LWS", "seq2/sh010/layout.lws"}) {
        SCOPED_TRACE(shot);
        EXPECT_TRUE(fs::exists(File("out") / shot));
        // With --log-dir the logs form a tree of their own, and none is left beside the saved
        // scenes.
        EXPECT_FALSE(fs::exists(File("out") / (std::string(shot) + ".log")));
        EXPECT_NE(Read(File("logs") / (std::string(shot) + ".log")).find("ended \"show/" + std::string(shot) + "\" saved 0\n"),
                  std::string::npos);
    }
    std::istringstream summary(Read(File("s.jsonl")));
    std::vector<std::string> order;
    // The closing quote in the search matters: the totals line contains "scenes", which "scene"
    // with its quote does not match. The scenes were created with seq2 first, so an order of
    // creation would show up here.
    for (std::string line; std::getline(summary, line);)
        if (line.find("\"scene\"") != std::string::npos) order.push_back(nlohmann::json::parse(line)["scene"]);
    EXPECT_EQ(order, (std::vector<std::string>{"show/seq1/sh010/layout.lws", "show/seq1/sh020/Layout.LWS",
                                               "show/seq2/sh010/layout.lws"}));

    // A scene outside the root is refused before anything runs.
    r = Run("batch --no-module --root show --out-dir out2 --script fix.qxs show a.lws");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "qxhost: batch: a.lws is not under --root show\n");
    EXPECT_FALSE(fs::exists(File("out2")));
    // Without it the tree's names clash in the one folder.
    r = Run("batch --no-module --out-dir out3 --script fix.qxs show");
    // The two clashing paths are named in full. Layout.LWS from sh020 differs in case and is not
    // the one reported.
    EXPECT_EQ(r.err, "qxhost: batch: show/seq1/sh010/layout.lws and show/seq2/sh010/layout.lws would both be saved as "
                     "out3/layout.lws\n");
}

TEST_F(Batch, ScenesAreSavedInPlaceAndAFailedRunLeavesItsSceneAsItWas) {
    Scene("a.lws", {"Arm"});
    Scene("b.lws", {"Leg"});
    // Kept from before the batch: `a` must come back as the old file of a.lws, and `b` must still
    // be the content of the scene whose run failed.
    const std::string a = Read(File("a.lws")), b = Read(File("b.lws"));
    Write("fix.qxs", "position Arm 1 2 3\n");
    // What a.lws should look like afterwards, made by a single run into another file, so a.lws
    // itself is untouched when the batch starts.
    ASSERT_EQ(Run("--no-module --scene a.lws --out single.lws fix.qxs").status, 0);
    Result r = Run("batch --no-module --in-place=.orig --log-dir logs --script fix.qxs a.lws b.lws");
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(Read(File("a.lws")), Read(File("single.lws")));
    EXPECT_EQ(Read(File("a.lws.orig")), a);
    EXPECT_EQ(Read(File("b.lws")), b);
    EXPECT_NE(Read(File("logs/a.lws.log")).find("ended \"a.lws\" saved 0\n"), std::string::npos);
    EXPECT_NE(Read(File("logs/b.lws.log")).find("ended \"b.lws\" failed 2\n"), std::string::npos);
    // Without a suffix, nothing else is written beside the scenes.
    Scene("c.lws", {"Arm"});
    r = Run("batch --no-module --in-place --script fix.qxs c.lws");
    EXPECT_EQ(r.status, 0) << r.err;
    // c.lws was made from the same null as a.lws, so the same expected file serves for both.
    EXPECT_EQ(Read(File("c.lws")), Read(File("single.lws")));
    EXPECT_FALSE(fs::exists(File("c.lws.orig")));

    struct Case {
        std::string args;
        std::string message;
    };
    const Case refused[] = {
        {"--in-place --out-dir out a.lws", "batch: --in-place and --out-dir: a scene is saved either over itself or in the folder"},
        {"--in-place a.lws ./a.lws", "batch: a.lws and ./a.lws are one file, which would be saved over twice"},
        {"--in-place= a.lws", "batch: --in-place=SUFFIX takes a suffix for the old file's name, not ''"},
        {"--in-place=.lws a.lws a.lws.lws", "batch: the old file of a.lws would be written over the scene a.lws.lws"},
        {"--in-place --resume a.lws", "batch: --resume cannot tell a scene saved over itself from one not yet run (use --out-dir)"},
    };
    // With the suffix .lws the old file of a.lws would be called a.lws.lws. This copy makes that
    // name another scene of the same batch.
    fs::copy_file(File("a.lws"), File("a.lws.lws"));
    for (const Case& c : refused) {
        SCOPED_TRACE(c.args);
        r = Run("batch --no-module --script fix.qxs " + c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "qxhost: " + c.message + "\n");
    }
}

// The old file is kept before the run; a run that fails, or saves its scene
// as it was, leaves that name as it found it, so an earlier batch's old file
// (the original) stays.
TEST_F(Batch, ARunThatFailsInPlaceLeavesTheOldFilesNameAsItWas) {
    Scene("a.lws", {"Arm"});
    Scene("b.lws", {"Arm"});
    const std::string a = Read(File("a.lws")), b = Read(File("b.lws"));
    // Stands for the old file of an earlier batch. b.lws has none, so the test covers both a name
    // that must be put back and one that must be gone again.
    Write("a.lws.orig", "the original\n");
    // The first line changes the scene and the second fails, so the run stops with a change made
    // that must not reach the file.
    Write("bad.qxs", "position Arm 4 5 6\nselect Nope\n");
    Result r = Run("batch --no-module --in-place=.orig --script bad.qxs a.lws b.lws");
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_EQ(Read(File("a.lws")), a);
    EXPECT_EQ(Read(File("b.lws")), b);
    EXPECT_EQ(Read(File("a.lws.orig")), "the original\n");
    // b.lws.orig is absent: the copy kept during the run has been removed again, and not just left
    // unused.
    EXPECT_EQ(Left(), (std::vector<std::string>{"a.lws", "a.lws.orig", "b.lws"}));
    // A run that succeeds replaces it, as sed -i does.
    Write("fix.qxs", "position Arm 1 2 3\n");
    r = Run("batch --no-module --in-place=.orig --script fix.qxs a.lws b.lws");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Read(File("a.lws.orig")), a);
    EXPECT_EQ(Read(File("b.lws.orig")), b);
    EXPECT_EQ(Left(), (std::vector<std::string>{"a.lws", "a.lws.orig", "b.lws", "b.lws.orig"}));
    // Again, as a second batch over the tree would: the runs change nothing,
    // and the old files that hold the originals stay.
    r = Run("batch --no-module --in-place=.orig --script fix.qxs a.lws b.lws");
    // The position is already 1 2 3, so the runs change nothing. Had the old files been renewed
    // here, they would now hold the scenes as already changed and the originals would be lost.
    EXPECT_EQ(r.err, "batch: 2 scenes, 2 saved (2 unchanged), 0 failed\n");
    EXPECT_EQ(Read(File("a.lws.orig")), a);
    EXPECT_EQ(Read(File("b.lws.orig")), b);
    EXPECT_EQ(Left(), (std::vector<std::string>{"a.lws", "a.lws.orig", "b.lws", "b.lws.orig"}));
}

TEST_F(Batch, ASingleRunSavesItsSceneInPlaceAndNothingElseOverAnInput) {
    Scene("p.lws", {"Arm"});
    const std::string before = Read(File("p.lws"));
    Write("fix.qxs", "position Arm 1 2 3\n");
    Write("bad.qxs", "position Arm 4 5 6\nselect Nope\n");
    // The scene is loaded and saved under one name. The script fails after its first change, and
    // the file must stay as it was.
    EXPECT_EQ(Run("--no-module --scene p.lws --out p.lws bad.qxs").status, 2);
    EXPECT_EQ(Read(File("p.lws")), before);
    // The same file under another spelling is accepted as well: saving a scene over itself is
    // allowed, while the script in the next run is refused as a target.
    EXPECT_EQ(Run("--no-module --scene p.lws --out ./p.lws fix.qxs").status, 0);
    EXPECT_NE(Read(File("p.lws")), before);
    EXPECT_EQ(Run("--no-module --scene p.lws --out fix.qxs fix.qxs").err,
              "qxhost: fix.qxs: the same file as the script fix.qxs; a save never replaces an input or the event log\n");
    EXPECT_EQ(Left(), (std::vector<std::string>{"p.lws"}));
}

TEST_F(Batch, TheSummaryAndTheStatusSayHowEachRunEnded) {
    Scene("good.lws", {"Arm"});
    Write("broken.lws", "LWSC\n3\n\nFirstFrame x\n");
    Write("fix.qxs", "position Arm 1 2 3\n");
    Write("check.qxs", "expect world Arm 9 9 9\n");
    // fixed.lws already holds the result of fix.qxs, so running the script on it again saves an
    // equal scene: the unchanged case.
    ASSERT_EQ(Run("--no-module --scene good.lws --out fixed.lws fix.qxs").status, 0);

    Result r = Run("batch --no-module --out-dir out --summary s.jsonl --script fix.qxs good.lws fixed.lws broken.lws");
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, "batch: 3 scenes, 2 saved (1 unchanged), 1 failed\nfailed broken.lws:4: FirstFrame: 'x' is not an integer\n");
    std::map<std::string, nlohmann::json> runs = SummaryOf(Read(File("s.jsonl")));
    EXPECT_EQ(runs["good.lws"]["status"], "saved");
    EXPECT_EQ(runs["good.lws"]["exit"], 0);
    // "error" is there and null for a run that went well, as "out" is for one that saved nothing,
    // so a reader finds the same fields either way.
    EXPECT_TRUE(runs["good.lws"]["error"].is_null());
    EXPECT_EQ(runs["good.lws"]["out"], "out/good.lws");
    EXPECT_EQ(runs["good.lws"]["log"], "out/good.lws.log");
    EXPECT_TRUE(runs["good.lws"]["seconds"].is_number());
    EXPECT_EQ(runs["fixed.lws"]["status"], "unchanged");
    EXPECT_EQ(runs["broken.lws"]["status"], "failed");
    EXPECT_EQ(runs["broken.lws"]["exit"], 2);
    EXPECT_EQ(runs["broken.lws"]["error"], "broken.lws:4: FirstFrame: 'x' is not an integer");
    EXPECT_TRUE(runs["broken.lws"]["out"].is_null());
    EXPECT_EQ(runs["broken.lws"]["log"], "out/broken.lws.log");
    EXPECT_EQ(runs[""]["batch"]["scenes"], 3);
    // The counts are kept apart here, 1 saved and 1 unchanged, while the line on standard error
    // adds them up as 2 saved (1 unchanged).
    EXPECT_EQ(runs[""]["batch"]["saved"], 1);
    EXPECT_EQ(runs[""]["batch"]["unchanged"], 1);
    EXPECT_EQ(runs[""]["batch"]["failed"], 1);
    EXPECT_EQ(runs[""]["batch"]["exit"], 3);

    // A run that changes nothing fails on request: a check, status 1,
    // and nothing saved; with a broken scene beside it, 3 wins.
    r = Run("batch --no-module --fail-on unchanged --out-dir out2 --script fix.qxs good.lws fixed.lws");
    // good.lws is changed and saved. fixed.lws fails because nothing changed, and that counts as a
    // check, so the status is 1 and not 3.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "batch: 2 scenes, 1 saved, 1 failed\nfailed fixed.lws: nothing changed\n");
    EXPECT_FALSE(fs::exists(File("out2/fixed.lws")));
    // The failed expect on good.lws alone would give 1; broken.lws cannot even be loaded, which
    // gives 3.
    EXPECT_EQ(Run("batch --no-module --script check.qxs good.lws broken.lws").status, 3);
}

TEST_F(Batch, ANameTheModuleDoesNotServeIsFoundOnceBeforeAnyRun) {
    Scene("a.lws", {"Arm"});
    Scene("b.lws", {"Arm"});
    Write("typo.qxs", "select Arm\nrun TM_Panle\ntool TM_RefusedTool\nrun TM_RefusedTool\n");
    const std::string module = " --module '" + std::string(QX_BINARY_DIR) + "/qxtest-good.p'";
    Result r = Run("batch --out-dir out" + module + " --script typo.qxs a.lws b.lws");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.rfind("qxhost: typo.qxs:2: the module has no server TM_Panle; nearest: TM_Panel", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("\nqxhost: typo.qxs:4: TM_RefusedTool is a LayoutTool, not a command (use tool)\n"),
              std::string::npos)
        << r.err;
    // Two messages in all: both mistakes are reported in one go, once for the batch and not again
    // for each of the two scenes.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2);
    EXPECT_FALSE(fs::exists(File("out")));
    // A module that cannot be loaded is one message too.
    r = Run("batch --module nothere.p --script typo.qxs a.lws b.lws");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "qxhost: nothere.p: no such module file\n");
}

TEST_F(Batch, ADryRunSavesNothingAndAResumedBatchSkipsWhatIsDone) {
    Scene("a.lws", {"Arm"});
    Scene("b.lws", {"Arm"});
    Write("fix.qxs", "position Arm 1 2 3\n");
    Result r = Run("batch --no-module --dry-run --out-dir out --summary s.jsonl --script fix.qxs a.lws b.lws");
    EXPECT_EQ(r.status, 0) << r.err;
    // The runs succeed and nothing is saved, so neither count goes up. In the log and the summary
    // such a run is "done" instead of "saved".
    EXPECT_EQ(r.err, "batch: 2 scenes, 0 saved, 0 failed\n");
    EXPECT_FALSE(fs::exists(File("out/a.lws")));
    EXPECT_EQ(Read(File("out/a.lws.log")), "ended \"a.lws\" done 0\n");
    EXPECT_EQ(SummaryOf(Read(File("s.jsonl")))["b.lws"]["status"], "done");
    EXPECT_TRUE(SummaryOf(Read(File("s.jsonl")))["b.lws"]["out"].is_null());

    ASSERT_EQ(Run("batch --no-module --out-dir out --script fix.qxs a.lws").status, 0);
    // b.lws has just the log of the dry run in the folder and no saved scene, so it must run.
    // a.lws has been saved since and is skipped, though its entry still names the file that holds
    // its result.
    r = Run("batch --no-module --resume --out-dir out --summary s.jsonl --script fix.qxs a.lws b.lws");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "batch: 2 scenes, 1 saved, 0 failed, 1 skipped\n");
    EXPECT_EQ(SummaryOf(Read(File("s.jsonl")))["a.lws"]["status"], "skipped");
    EXPECT_EQ(SummaryOf(Read(File("s.jsonl")))["a.lws"]["out"], "out/a.lws");
    // A script changed since the saves: every scene runs again, as make would.
    fs::last_write_time(File("fix.qxs"), fs::file_time_type::clock::now() + std::chrono::hours(1));
    r = Run("batch --no-module --resume --out-dir out --script fix.qxs a.lws b.lws");
    EXPECT_EQ(r.err, "batch: 2 scenes, 2 saved, 0 failed\n");
}

// A run whose time limit falls after its saves were made, as its module
// shuts down, has done its work: it is saved, not failed with its saves left.
TEST_F(Batch, ARunStoppedAfterItsSavesIsSaved) {
    Scene("a.lws", {"slowend"});
    const std::string before = Read(File("a.lws"));
    Write("fix.qxs", "position slowend 1 2 3\nrun TM_Fault\n");
    // The folder comes first because the second round changes a.lws itself. Both rounds thus start
    // from the same scene, and the two results can be compared after the loop.
    for (const std::string& where : {std::string("--out-dir out"), std::string("--in-place=.orig")}) {
        SCOPED_TRACE(where);
        Result r = Run("batch --timeout 0.5 " + where + " --summary s.jsonl --module '" + FaultModule() +
                       "' --script fix.qxs a.lws");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "batch: 1 scene, 1 saved, 0 failed\n");
        EXPECT_EQ(SummaryOf(Read(File("s.jsonl")))["a.lws"]["status"], "saved");
    }
    // A comparison with the old content shows that the save was kept, and not undone when the time
    // limit of 0.5 s fell.
    EXPECT_NE(Read(File("out/a.lws")), before);
    EXPECT_EQ(Read(File("a.lws")), Read(File("out/a.lws")));
    EXPECT_EQ(Read(File("a.lws.orig")), before);
}

TEST_F(Batch, ALogCutShortIsSaidToBeIncomplete) {
    // 60 items print more than the 1 KiB a file may hold here.
    std::vector<std::string> nulls;
    for (int i = 0; i < 60; ++i) nulls.push_back("Null" + std::to_string(i));
    Scene("big.lws", nulls);
    Write("list.qxs", "print items\n");
    // Ignoring XFSZ is inherited by the batch and its run. A write past the limit then fails with
    // an error the program can report, where the signal would have killed it.
    Result r = RunShell("trap '' XFSZ; ulimit -f 1; '" + std::string(QX_BINARY_DIR) +
                        "/qxhost' batch --no-module --log-dir logs --summary s.jsonl --script list.qxs big.lws");
    EXPECT_EQ(r.status, 3) << r.err;
    const nlohmann::json run = SummaryOf(Read(File("s.jsonl")))["big.lws"];
    EXPECT_EQ(run["status"], "failed");
    // The flag tells a reader of the summary that the log cannot be relied on to its end; the run
    // counts as failed even though its script went through.
    EXPECT_EQ(run["log_complete"], false);
    EXPECT_EQ(run["error"], "logs/big.lws.log: the event log could not be written");
}

// Checks the plan without starting anything: PlanBatch is given names of files that do not exist
// and still has to build the arguments for each child.
TEST(BatchPlan, ChildrenGetTheOptionsAndNamesToSaveUnder) {
    qxhost::batch::BatchOptions options;
    std::string error;
    // -j4 has its number attached, and `--` ends the options, so -odd.lws is taken as a scene
    // despite its dash.
    ASSERT_TRUE(
        qxhost::batch::ParseBatchOptions({"-j4", "--fail-on", "warning", "--log-format", "jsonl", "--out-dir", "out",
                                          "--build", "2000", "--script", "a.qxs", "--", "-odd.lws", "shots/b.lws"},
                                         &options, &error))
        << error;
    EXPECT_EQ(options.jobs, 4u);
    std::vector<qxhost::batch::SceneRun> runs;
    ASSERT_TRUE(qxhost::batch::PlanBatch(options, "nowhere/QX_cRotate.p", &runs, &error)) << error;
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[1].out, "out/b.lws");
    EXPECT_EQ(runs[1].log, "out/b.lws.jsonl");
    // Options for the run are passed on, while -j and --out-dir are not: the folder has already
    // become the full names after --out and --log. The module's path is absent too, since no
    // option asked for one.
    EXPECT_EQ(runs[1].args,
              (std::vector<std::string>{"--build", "2000", "--scene", "shots/b.lws", "--out", "out/b.lws", "--log",
                                        "out/b.lws.jsonl", "--fail-on", "warning", "--log-format", "jsonl", "a.qxs"}));
    // The fourth argument is the value after --scene, so the name with the dash stands as it is.
    EXPECT_EQ(runs[0].args[3], "-odd.lws");

    qxhost::batch::BatchOptions quiet;
    ASSERT_TRUE(qxhost::batch::ParseBatchOptions({"--quiet", "--script", "-x.qxs", "a.lws"}, &quiet, &error));
    ASSERT_TRUE(qxhost::batch::PlanBatch(quiet, "", &runs, &error));
    // The script is a plain argument of the child, where -x.qxs would read as an option, hence the
    // ./ in front. `runs` still held the plan from above, so a plan must replace what it finds
    // there.
    EXPECT_EQ(runs[0].args, (std::vector<std::string>{"--scene", "a.lws", "--quiet", "./-x.qxs"}));
}

// CommandLineToArgvW's rules, as documented, to read back what the quoting wrote.
std::vector<std::string> SplitLikeWindows(const std::string& line) {
    std::vector<std::string> args;
    std::size_t i = 0;
    // The program name: up to the next blank, or quoted with no escapes.
    std::string program;
    // The program name follows rules of its own: in quotes it runs to the next quote, and a
    // backslash escapes nothing.
    if (line[0] == '"') {
        i = line.find('"', 1);
        program = line.substr(1, i - 1);
        ++i;
    } else {
        i = line.find(' ');
        program = line.substr(0, i);
    }
    args.push_back(program);
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        if (i >= line.size()) break;
        std::string arg;
        bool quoted = false;
        for (; i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t')); ++i) {
            // Backslashes mean something only in front of a quote, so the whole row is counted
            // first. Two stand for one there, and an odd one left over makes the quote a plain
            // character: three and a quote give one backslash and a quote. A row in front of
            // anything else is kept as it is.
            std::size_t backslashes = 0;
            while (i < line.size() && line[i] == '\\') ++backslashes, ++i;
            if (i < line.size() && line[i] == '"') {
                arg.append(backslashes / 2, '\\');
                if (backslashes % 2) {
                    arg += '"';
                } else if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
                    // Two quotes in a row within a quoted part give one quote, and the part stays
                    // open. This step passes the first and the loop's own step the second.
                    arg += '"';
                    ++i;
                } else {
                    quoted = !quoted;
                }
            } else {
                arg.append(backslashes, '\\');
                if (i < line.size()) {
                    if (!quoted && (line[i] == ' ' || line[i] == '\t')) break;
                    arg += line[i];
                } else {
                    break;
                }
            }
        }
        // Added even when empty: a pair of quotes with nothing in it is an argument of its own,
        // and the list below has one.
        args.push_back(arg);
    }
    return args;
}

TEST(WindowsCommandLine, EveryArgumentReadsBackAsItWas) {
    // Covers the hard cases: an empty argument, blanks and tabs, quotes alone and after
    // backslashes, and backslashes at the end, where they would meet the closing quote.
    const std::vector<std::string> args = {
        "C:\\Program Files\\qxtools\\qxhost.exe",
        "--scene",
        "C:\\shots\\shot 1.lws",
        "",
        "plain",
        "a\"b",
        "ends with backslash\\",
        "C:\\trailing\\",
        "\\\\server\\share\\x.lws",
        "back\\\\\"quote",
        "tab\there",
        "\"",
        "\\",
        "\\\"",
        "new\nline",
    };
    EXPECT_EQ(SplitLikeWindows(qxhost::batch::WindowsCommandLine(args)), args);
    // No blank, tab or quote, so nothing is added; backslashes alone need no quoting.
    EXPECT_EQ(qxhost::batch::QuoteWindowsArgument("C:\\a\\b.lws"), "C:\\a\\b.lws");
    // The last backslash is doubled because it stands before the closing quote and would otherwise
    // escape it, joining this argument to the next.
    EXPECT_EQ(qxhost::batch::QuoteWindowsArgument("a b\\"), "\"a b\\\\\"");
    // The row before the inner quote is doubled and one more escapes the quote: one backslash
    // becomes three.
    EXPECT_EQ(qxhost::batch::QuoteWindowsArgument("a\\\"b"), "\"a\\\\\\\"b\"");
    // Without the quotes an empty argument would vanish from the line and the ones after it would
    // move up.
    EXPECT_EQ(qxhost::batch::QuoteWindowsArgument(""), "\"\"");
}

TEST(BatchErrors, TheFirstErrorIsTheFirstLineWithoutTheProgramName) {
    EXPECT_EQ(qxhost::batch::FirstError("qxhost: a.qxs:3: no item named \"B\"\nqxhost: more\n"),
              "a.qxs:3: no item named \"B\"");
    // Empty lines in front are passed over, and the carriage return of a Windows line end is not
    // part of the message. With no text at all the result is empty.
    EXPECT_EQ(qxhost::batch::FirstError("\r\n\nplain\r\n"), "plain");
    EXPECT_EQ(qxhost::batch::FirstError(""), "");
}

}  // namespace
