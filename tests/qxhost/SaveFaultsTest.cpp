// Nothing lost under faults: an output that names an input (however
// spelled) is refused before anything is written; a failed run undoes only
// what it changed itself, also when a save fails, another program saved
// after it, a signal ends it or memory runs out; and a save keeps the
// replaced file's mode, group and owner.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "qxhost/io/AtomicFile.h"
#include "qxhost/io/SaveTarget.h"
#include "tests/qxhost/HostProcess.h"

namespace {

namespace fs = std::filesystem;

using qxtest::HostResult;

class SaveFaults : public qxtest::HostProcess {
protected:
    struct stat Stat(const std::string& name) const {
        struct stat info {};
        EXPECT_EQ(::stat(File(name).c_str(), &info), 0) << name;
        return info;
    }
};

std::string Module() { return std::string(QX_BINARY_DIR) + "/QX_cRotate.p"; }

// Every output (--log, --out, save, picture, draw, and the log on standard
// output) against every input (scene, module, script, standard input,
// loaded scenes) and the log, by identity: other spellings, hard links and
// symbolic links are the same file. The input is left as it was.
TEST_F(SaveFaults, AnOutputThatNamesAnInputIsRefused) {
    fs::create_directory(File("d"));
    fs::copy_file(Module(), File("mod.p"));
    fs::create_hard_link(File("mod.p"), File("mod-link.p"));
    struct Case {
        const char* args;
        const char* script;
        const char* message;
    };
    const Case cases[] = {
        {"--no-module --scene p.lws --log p.lws s.qxs", "", "p.lws: the same file as the scene p.lws"},
        {"--no-module --scene p.lws --log ./d/../p.lws s.qxs", "", "./d/../p.lws: the same file as the scene p.lws"},
        {"--no-module --scene p.lws --log hard.lws s.qxs", "", "hard.lws: the same file as the scene p.lws"},
        {"--no-module --scene p.lws --log soft.lws s.qxs", "", "soft.lws: the same file as the scene p.lws"},
        // The scene's own name, however spelled, saves it in place; another name of its file does not.
        {"--no-module --scene p.lws --out hard.lws s.qxs", "", "hard.lws: the same file as the scene p.lws"},
        {"--no-module --log ./s.qxs s.qxs", "", "./s.qxs: the same file as the script s.qxs"},
        {"--module mod.p --log mod-link.p s.qxs", "", "mod-link.p: the same file as the module mod.p"},
        {"--no-module --log new.txt --out ./new.txt s.qxs", "", "./new.txt: the same file as the event log new.txt"},
        // The harness sends standard output to out.txt and reads standard
        // input from stdin.txt.
        {"--no-module --out out.txt s.qxs", "", "out.txt: the same file as the event log standard output"},
        {"--no-module --quiet --out stdin.txt -", "", "stdin.txt: the same file as the script (stdin)"},
        {"--no-module --scene p.lws s.qxs", "save \"hard.lws\"\n", "s.qxs:1: hard.lws: the same file as the scene p.lws"},
        {"--no-module s.qxs", "load \"q.lws\"\npicture 0 \"d/../q.lws\"\n",
         "s.qxs:2: d/../q.lws: the same file as the scene q.lws"},
        {"--no-module --log log.txt s.qxs", "null A\npicture 0 \"log.txt\"\n",
         "s.qxs:2: log.txt: the same file as the event log log.txt"},
        {"--no-module --log log.txt s.qxs", "load \"./log.txt\"\n",
         "s.qxs:1: ./log.txt: the same file as the event log log.txt; the run does not read its own log"},
        {"--no-module s.qxs", "save \"./s.qxs\"\n", "s.qxs:1: ./s.qxs: the same file as the script s.qxs"},
        // Outputs of one run of two kinds.
        {"--no-module s.qxs", "null A\nsave \"x.svg\"\npicture 0 \"d/../x.svg\"\n",
         "s.qxs:3: d/../x.svg: the same file as the scene x.svg this run saved"},
        {"--no-module --out pic.svg s.qxs", "null A\npicture 0 \"pic.svg\"\n",
         "pic.svg: the same file as the picture pic.svg this run saved"},
    };
    const std::string scene = "LWSC\n3\n\nAddNullObject Kept\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args + std::string(" / ") + c.script);
        for (const std::string name : {"p.lws", "q.lws", "hard.lws", "soft.lws", "new.txt", "log.txt"})
            fs::remove(File(name));
        Write("p.lws", scene);
        Write("q.lws", scene);
        fs::create_hard_link(File("p.lws"), File("hard.lws"));
        fs::create_symlink("p.lws", File("soft.lws"));
        Write("s.qxs", c.script);
        const HostResult r = Run(c.args, c.script);
        EXPECT_EQ(r.status, 2);
        EXPECT_TRUE(r.err.starts_with("qxhost: " + std::string(c.message))) << r.err;
        EXPECT_EQ(Read(File("p.lws")), scene);
        EXPECT_EQ(Read(File("q.lws")), scene);
        EXPECT_EQ(Read(File("s.qxs")), c.script);
        EXPECT_FALSE(fs::exists(File("new.txt")));
        EXPECT_FALSE(fs::exists(File("x.svg")));
        EXPECT_FALSE(fs::exists(File("pic.svg")));
    }
    EXPECT_TRUE(fs::equivalent(File("mod.p"), File("mod-link.p")));
    EXPECT_EQ(fs::file_size(File("mod.p")), fs::file_size(Module()));

    // What the run saved itself is its own to load and save again.
    Write("s.qxs", "null A\nsave \"mine.lws\"\nload \"./mine.lws\"\nsave \"mine.lws\"\n");
    const HostResult own = Run("--no-module s.qxs");
    EXPECT_EQ(own.status, 0) << own.err;
}

// A save that fails (here at a file-size limit) leaves the target as it
// was and nothing beside it, also when the target has another hard link.
TEST_F(SaveFaults, AFailedSaveLeavesNothingBesideItsTarget) {
    std::string script = "null A\n";
    for (int i = 0; i < 60; ++i) script += "null Filler" + std::to_string(i) + "\n";
    Write("s.qxs", script + "save \"old.lws\"\n");
    Write("old.lws", "the user's file");
    fs::create_hard_link(File("old.lws"), File("other.lws"));
    const HostResult r = RunShell("(ulimit -f 1; '" + std::string(QX_BINARY_DIR) + "/qxhost' --no-module --quiet s.qxs)");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "qxhost: s.qxs:62: old.lws: cannot write the temporary file beside it: the file is larger "
                     "than this process may write (file size limit)\n");
    EXPECT_EQ(Left(), (std::vector<std::string>{"old.lws", "other.lws"}));
    EXPECT_EQ(Read(File("old.lws")), "the user's file");
    EXPECT_TRUE(fs::equivalent(File("old.lws"), File("other.lws")));
}

// Why a temporary file cannot be made beside the target.
// The temporary and the kept files beside a target take a name of their
// own, shortened where the target's leaves no room: a new save, a save
// over the file and the undo of a failed run work for every name the file
// system takes, up to 255 bytes and in multi-byte characters.
TEST_F(SaveFaults, EveryNameTheFileSystemTakesCanBeSaved) {
    std::string cjk;
    for (int i = 0; i < 85; ++i) cjk += "\xE5\x90\x8D";  // 255 bytes
    for (const std::string& name : {std::string(234, 'a'), std::string(240, 'b'), std::string(251, 'c') + ".lws",
                                    cjk}) {
        SCOPED_TRACE(name.size());
        fs::remove_all(work_);
        fs::create_directories(work_);
        Write("save.qxs", "null A\nsave \"" + name + "\"\n");
        Write("fail.qxs", "null B\nsave \"" + name + "\"\nexpect world B 1 1 1\n");
        HostResult r = Run("--no-module save.qxs");
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string saved = Read(File(name));
        EXPECT_EQ(Run("--no-module fail.qxs").status, 1);
        EXPECT_EQ(Read(File(name)), saved);
        r = Run("--no-module --out '" + name + "' -", "null C\n");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(Read(File(name)).find("AddNullObject 10000000 C"), std::string::npos);
        EXPECT_EQ(Left(), std::vector<std::string>{name});
    }
}

TEST_F(SaveFaults, ATemporaryFileThatCannotBeMadeSaysWhy) {
    Write("s.qxs", "null A\nsave \"no/such/x.lws\"\n");
    HostResult r = Run("--no-module s.qxs");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "qxhost: s.qxs:2: no/such/x.lws: cannot create a temporary file beside it: the folder does not exist\n");
    // As a user that may not write in the folder (root may write anywhere).
    fs::create_directory(File("closed"));
    fs::permissions(File("closed"), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                        fs::perms::others_read | fs::perms::others_exec);
    Write("s.qxs", "null A\nsave \"closed/x.lws\"\n");
    const std::string host = "'" + std::string(QX_BINARY_DIR) + "/qxhost' --no-module --quiet s.qxs";
    if (geteuid() == 0) {
        if (std::system("setpriv --help >/dev/null 2>&1") != 0) GTEST_SKIP() << "setpriv is absent";
        r = RunShell("setpriv --reuid=65534 --regid=65534 --clear-groups " + host);
    } else {
        r = RunShell(host);
    }
    if (r.err.find("Permission denied") != std::string::npos) GTEST_SKIP() << "the user cannot reach the work folder";
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err,
              "qxhost: s.qxs:2: closed/x.lws: cannot create a temporary file beside it: no permission to write in the folder\n");
}

// A save keeps the replaced file's permission bits, group and owner (as
// root, who may give any); a new file takes the umask's mode.
TEST_F(SaveFaults, ASaveKeepsWhatTheFileWas) {
    const mode_t modes[] = {0600, 0640, 0755, 0444};
    std::string script = "null A\n";
    for (mode_t mode : modes) {
        const std::string name = "m" + std::to_string(mode) + ".lws";
        Write(name, "old");
        ASSERT_EQ(::chmod(File(name).c_str(), mode), 0);
        if (geteuid() == 0) {
            ASSERT_EQ(::chown(File(name).c_str(), 4242, 4343), 0);
        }
        script += "save \"" + name + "\"\n";
    }
    Write("s.qxs", script + "save \"new.lws\"\n");
    const HostResult r = RunShell("umask 027 && '" + std::string(QX_BINARY_DIR) + "/qxhost' --no-module --quiet s.qxs");
    ASSERT_EQ(r.status, 0) << r.err;
    for (mode_t mode : modes) {
        const std::string name = "m" + std::to_string(mode) + ".lws";
        SCOPED_TRACE(name);
        EXPECT_EQ(Read(File(name)).substr(0, 4), "LWSC");
        const struct stat info = Stat(name);
        EXPECT_EQ(info.st_mode & 07777, mode);
        if (geteuid() == 0) {
            EXPECT_EQ(info.st_uid, 4242u);
            EXPECT_EQ(info.st_gid, 4343u);
        }
    }
    EXPECT_EQ(Stat("new.lws").st_mode & 07777, 0640u);
    EXPECT_EQ(Left().size(), std::size(modes) + 1);
}

// The undo puts back only what is still the very file this run wrote;
// what another program saved, changed or removed since stays, and
// standard error says so.
TEST_F(SaveFaults, TheUndoLeavesWhatAnotherProgramSavedSince) {
    using namespace qxhost;
    using Other = void (*)(const fs::path&);
    const Other renameOver = [](const fs::path& p) {
        std::ofstream(p.string() + ".x") << "theirs";
        fs::rename(p.string() + ".x", p);
    };
    const Other writeInPlace = [](const fs::path& p) { std::ofstream(p, std::ios::app) << " and theirs"; };
    const Other remove = [](const fs::path& p) { fs::remove(p); };
    struct Case {
        const char* name;
        bool existed;
        Other other;     // another program, after the run's save
        bool saveAgain;  // the run saves once more after it
        bool said;       // the undo says it leaves the file
        const char* left;
    };
    const Case cases[] = {
        {"untouched", true, nullptr, false, false, "before"},
        {"untouched-new", false, nullptr, false, false, "(none)"},
        {"renamed-over", true, renameOver, false, true, "theirs"},
        {"renamed-over-new", false, renameOver, false, true, "theirs"},
        {"written-in-place", true, writeInPlace, false, true, "this run's and theirs"},
        {"removed", true, remove, false, true, "(none)"},
        // The run's later save replaced the other program's file: the undo
        // puts that back, not what was there first.
        {"renamed-over-saved-again", true, renameOver, true, false, "theirs"},
        {"removed-saved-again", true, remove, true, false, "(none)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path target = File(std::string(c.name) + ".lws");
        if (c.existed) Write(target.filename().string(), "before");
        testing::internal::CaptureStderr();
        {
            RunOutputs outputs;
            auto save = [&] {
                std::string resolved, error, problem;
                ASSERT_TRUE(PrepareSave(target.string(), &resolved, &error)) << error;
                ASSERT_TRUE(WriteFileAtomically(resolved, "this run's", &problem)) << problem;
            };
            save();
            if (c.other) c.other(target);
            if (c.saveAgain) save();
        }  // undone
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(said, c.said ? "qxhost: " + target.string() +
                                     ": changed by another program since this run saved it; left as it is\n"
                               : "");
        std::error_code ignored;
        EXPECT_EQ(fs::exists(target, ignored) ? Read(target) : "(none)", c.left);
    }
    for (const std::string& name : Left()) EXPECT_EQ(name.find(".qxhost-"), std::string::npos) << name;

    // A name's control characters are shown as \xHH: the message stays one
    // line, and no escape reaches a terminal.
    const fs::path odd = File("line\nbreak\x1b[2J.lws");
    testing::internal::CaptureStderr();
    {
        RunOutputs outputs;
        std::string resolved, error, problem;
        ASSERT_TRUE(PrepareSave(odd.string(), &resolved, &error)) << error;
        ASSERT_TRUE(WriteFileAtomically(resolved, "this run's", &problem)) << problem;
        renameOver(odd);
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "qxhost: " + File("line\\x0Abreak\\x1B[2J.lws").string() +
                  ": changed by another program since this run saved it; left as it is\n");
}

// A signal while a run is under way (SIGINT, SIGTERM, SIGHUP; SIGPIPE when
// the reader of its log goes away): its saves are undone and it ends by
// that signal. The run is held in a write of its log to a pipe that nobody
// reads. Another qxhost that would save one of its files meanwhile fails
// at once, naming it, and the file ends as it was before both.
TEST_F(SaveFaults, ASignalUndoesTheRun) {
    std::string script = "null A\nsave \"new.lws\"\nsave \"old.lws\"\npicture 0 \"new.svg\"\n";
    for (int i = 0; i < 20000; ++i) script += "print world A\n";
    Write("s.qxs", script);
    Write("other.qxs", "null Other\nsave \"old.lws\"\n");
    struct Case {
        int signal;
        bool closeReader;  // SIGPIPE from the pipe itself
        bool otherSaves;   // another qxhost would save old.lws meanwhile
    };
    const Case cases[] = {
        {SIGINT, false, false}, {SIGTERM, false, false}, {SIGHUP, false, false},
        {SIGPIPE, true, false}, {SIGTERM, false, true},
        // Any other signal whose default ends the process.
        {SIGALRM, false, false}, {SIGUSR1, false, false}, {SIGUSR2, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.signal) + (c.closeReader ? " by closing the pipe" : "") +
                     (c.otherSaves ? " after another save" : ""));
        Write("old.lws", "the user's file");
        int pipeEnds[2];
        ASSERT_EQ(pipe(pipeEnds), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            dup2(pipeEnds[1], 1);
            close(pipeEnds[0]);
            close(pipeEnds[1]);
            if (chdir(work_.c_str()) != 0) _exit(127);
            const int err = open("err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(err, 2);
            signal(SIGPIPE, SIG_DFL);
            const std::string host = std::string(QX_BINARY_DIR) + "/qxhost";
            execl(host.c_str(), host.c_str(), "--no-module", "s.qxs", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(pipeEnds[1]);
        // The first bytes of the log come after the saves.
        char byte;
        ASSERT_EQ(read(pipeEnds[0], &byte, 1), 1);
        EXPECT_TRUE(fs::exists(File("new.lws")));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (c.otherSaves) {
            const HostResult other = RunShell("'" + std::string(QX_BINARY_DIR) + "/qxhost' --no-module other.qxs");
            EXPECT_EQ(other.status, 2);
            EXPECT_NE(other.err.find("qxhost: other.qxs:2: old.lws: being saved by another run, qxhost process " +
                                     std::to_string(child) + " on "),
                      std::string::npos)
                << other.err;
        }
        if (c.closeReader) close(pipeEnds[0]);
        else kill(child, c.signal);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        if (!c.closeReader) close(pipeEnds[0]);
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        EXPECT_EQ(WTERMSIG(status), c.signal);
        EXPECT_EQ(Left(), (std::vector<std::string>{"old.lws"}));
        if (!c.otherSaves) {
            EXPECT_EQ(Read(File("err.txt")), "");
        }
        EXPECT_EQ(Read(File("old.lws")), "the user's file");
    }
}

// A signal in the middle of a save: the temporary file goes with the rest
// of the run's saves. The save of a scene of 300,000 keys is watched for
// its temporary file, and the signal sent as soon as it appears. Killed
// outright instead, the run leaves its temporary file to the next run that
// saves the target, which takes over its lock and removes it (before, it
// stayed for good, a whole scene's size).
TEST_F(SaveFaults, ASignalDuringASaveRemovesItsTemporaryFile) {
    {
        std::ofstream big(File("big.lws"), std::ios::binary);
        const int keys = 300000;
        big << "LWSC\n3\n\nAddNullObject Big\nObjectMotion\nNumChannels 1\nChannel 0\n{ Envelope\n  " << keys << "\n";
        for (int i = 0; i < keys; ++i) big << "  Key 0 " << i << " 0 0 0 0 0 0 0\n";
        big << "  Behaviors 1 1\n}\n";
    }
    const std::string bigText = Read(File("big.lws"));
    Write("s.qxs", "load \"big.lws\"\nsave \"old.lws\"\n");
    for (const int signal : {SIGTERM, SIGKILL}) {
        SCOPED_TRACE(signal);
        Write("old.lws", "the user's file");
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (chdir(work_.c_str()) != 0) _exit(127);
            const std::string host = std::string(QX_BINARY_DIR) + "/qxhost";
            execl(host.c_str(), host.c_str(), "--no-module", "--quiet", "s.qxs", static_cast<char*>(nullptr));
            _exit(127);
        }
        bool seen = false;
        int status = 0;
        while (!seen && waitpid(child, &status, WNOHANG) == 0) {
            for (const std::string& name : Left())
                if (name.ends_with(".tmp")) seen = true;
            if (seen) kill(child, signal);
            else std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        ASSERT_TRUE(seen) << "the save ended before its temporary file was seen";
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        EXPECT_EQ(WTERMSIG(status), signal);
        if (signal == SIGKILL) {
            // A run that fails once it took the lock over.
            const HostResult next = Run("--no-module --quiet --out old.lws -", "select Nobody\n");
            EXPECT_EQ(next.status, 2) << next.err;
        }
        EXPECT_EQ(Left(), (std::vector<std::string>{"big.lws", "old.lws"}));
        EXPECT_EQ(Read(File("old.lws")), "the user's file");
        EXPECT_EQ(Read(File("big.lws")), bigText);
    }
}

// Renaming one hard link of a file over another does nothing on POSIX
// systems and succeeds; the replace-by-rename of saves and undos leaves
// the one name.
TEST_F(SaveFaults, ReplacingALinkOfTheSameFileLeavesOneName) {
    Write("a.lws", "one file");
    fs::create_hard_link(File("a.lws"), File("b.lws"));
    EXPECT_EQ(qxhost::ReplaceByRename(File("a.lws").c_str(), File("b.lws").c_str()), 0);
    EXPECT_EQ(Left(), std::vector<std::string>{"b.lws"});
    EXPECT_EQ(Read(File("b.lws")), "one file");
    Write("c.lws", "another");
    EXPECT_EQ(qxhost::ReplaceByRename(File("c.lws").c_str(), File("b.lws").c_str()), 0);
    EXPECT_EQ(Left(), std::vector<std::string>{"b.lws"});
    EXPECT_EQ(Read(File("b.lws")), "another");
}

// Memory that runs out in the middle of a run (a big load under a limit on
// the address space) ends it with status 2 and a message, its saves undone.
TEST_F(SaveFaults, OutOfMemoryUndoesTheRun) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit leaves";
#else
    {
        std::ofstream big(File("big.lws"), std::ios::binary);
        const int keys = 1500000;
        big << "LWSC\n3\n\nAddNullObject Big\nObjectMotion\nNumChannels 1\nChannel 0\n{ Envelope\n  " << keys << "\n";
        for (int i = 0; i < keys; ++i) big << "  Key 0 " << i << " 0 0 0 0 0 0 0\n";
        big << "  Behaviors 1 1\n}\n";
    }
    Write("old.lws", "the user's file");
    Write("s.qxs", "null A\nsave \"new.lws\"\nsave \"old.lws\"\nload \"big.lws\"\n");
    const HostResult r =
        RunShell("(ulimit -v 60000; '" + std::string(QX_BINARY_DIR) + "/qxhost' --no-module --quiet s.qxs)");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "qxhost: s.qxs:4: big.lws: out of memory reading the scene\n");
    EXPECT_EQ(Left(), (std::vector<std::string>{"big.lws", "old.lws"}));
    EXPECT_EQ(Read(File("old.lws")), "the user's file");
    // And as the --scene, before the run saves anything.
    const HostResult scene = RunShell("(ulimit -v 60000; '" + std::string(QX_BINARY_DIR) +
                                      "/qxhost' --no-module --quiet --scene big.lws --out new.lws s.qxs)");
    EXPECT_EQ(scene.status, 2);
    EXPECT_EQ(scene.err, "qxhost: big.lws: out of memory reading the scene\n");
    EXPECT_EQ(Left(), (std::vector<std::string>{"big.lws", "old.lws"}));
    // And a long script, read whole before anything runs.
    {
        std::ofstream script(File("long.qxs"), std::ios::binary);
        for (int i = 0; i < 1000000; ++i) script << "print world A # " << i << " and some words more\n";
    }
    const HostResult script = RunShell("(ulimit -v 60000; '" + std::string(QX_BINARY_DIR) +
                                       "/qxhost' --no-module --quiet s.qxs long.qxs)");
    EXPECT_EQ(script.status, 2);
    EXPECT_EQ(script.err, "qxhost: long.qxs: out of memory reading the script\n");
#endif
}

}  // namespace
