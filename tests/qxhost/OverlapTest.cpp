// Runs that overlap on one file, as real processes: a run holds each file
// it saves until it ends, another run that would save it fails at once
// naming the holder, a lock left by a killed run is taken over with that
// run's save undone, and a batch touches only what its own run wrote.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "qxhost/io/FileIdentity.h"
#include "qxhost/io/TargetLock.h"
#include "tests/qxhost/HostProcess.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

using qxtest::HostResult;

class Overlap : public qxtest::HostProcess {
protected:
    void TearDown() override {
        for (pid_t pid : started_) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }

    static std::string Host() { return std::string(QX_BINARY_DIR) + "/qxhost"; }
    static std::string FaultModule() { return std::string(QX_BINARY_DIR) + "/qxtest-faults.p"; }

    // A scene whose first object is `first` (TM_Fault hangs on "hang",
    // ignores SIGTERM too on "stubborn").
    void Scene(const std::string& name, const std::string& first) {
        ASSERT_EQ(Run("--no-module -", "null " + first + "\nsave \"" + name + "\"\n").status, 0) << name;
    }

    // qxhost ARGS started in the folder, its standard error to `err`; its pid.
    pid_t Start(std::vector<std::string> args, const std::string& err) {
        args.insert(args.begin(), Host());
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addchdir_np(&files, work_.c_str());
        posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&files, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::vector<char*> argv;
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        pid_t pid = -1;
        EXPECT_EQ(posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&files);
        started_.push_back(pid);
        return pid;
    }

    // Waits for `pid` to end; its exit status, or -signal.
    int End(pid_t pid) {
        int status = 0;
        waitpid(pid, &status, 0);
        std::erase(started_, pid);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    }

    // Waits up to 30 s for `done`.
    template <typename Done>
    static bool Await(Done done) {
        for (int i = 0; i < 3000; ++i) {
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    // The files of a folder of the test's that are a save's leftovers.
    std::vector<std::string> Leftovers(const std::string& folder = ".") const {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(File(folder)))
            if (entry.path().filename().string().find(".qxhost") != std::string::npos)
                found.push_back(entry.path().filename().string());
        return found;
    }

    std::vector<pid_t> started_;
};

// Two runs save t.lws (or the second writes its log there). The first holds
// it (hung in a module call) until it ends; the second fails at once naming
// the first, or, once the first was killed outright, takes its lock over
// and first puts back what the first kept. Whichever fails, t.lws ends as
// the last run that succeeded left it, and nothing is left beside it.
TEST_F(Overlap, RunsThatSaveOneFileEndWithItAsTheLastSuccessLeftIt) {
    Scene("hang.lws", "hang");
    Write("first.qxs", "save \"t.lws\"\nrun TM_Fault\n");
    Write("second.qxs", "null Second\nsave \"t.lws\"\n");
    Write("second-fails.qxs", "null Second\nsave \"t.lws\"\nselect Nobody\n");
    Write("log.qxs", "null Second\n");
    struct Case {
        const char* name;
        bool killFirst;      // SIGKILL before the second run, else SIGTERM after it
        const char* second;  // its arguments
        int secondStatus;
        bool secondsWork;  // t.lws ends as the second run saved it
        const char* where;  // the second's message starts so
    };
    const Case cases[] = {
        {"a save while the first holds it", false, "--quiet second.qxs", 2, false, "second.qxs:2: "},
        {"a log while the first holds it", false, "--log t.lws log.qxs", 2, false, ""},
        {"a failed save after the first was killed", true, "--quiet second-fails.qxs", 2, false, ""},
        {"a save after the first was killed", true, "--quiet second.qxs", 0, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Write("t.lws", "the user's file\n");
        const pid_t first =
            Start({"--module", FaultModule(), "--scene", "hang.lws", "--quiet", "first.qxs"}, "first.err");
        ASSERT_TRUE(Await([&] { return Read(File("t.lws")) != "the user's file\n"; }));
        if (c.killFirst) {
            kill(first, SIGKILL);
            EXPECT_EQ(End(first), -SIGKILL);
        }
        const HostResult second = Run("--no-module " + std::string(c.second));
        EXPECT_EQ(second.status, c.secondStatus) << second.err;
        if (!c.killFirst) {
            char host[256] = {};
            gethostname(host, sizeof host - 1);
            EXPECT_EQ(second.err, "qxhost: " + std::string(c.where) +
                                      "t.lws: being saved by another run, qxhost process " + std::to_string(first) +
                                      " on " + host + " (" + qxhost::LockPathFor("t.lws").string() +
                                      "); try again once it has ended\n");
            kill(first, SIGTERM);
            EXPECT_EQ(End(first), -SIGTERM);
        }
        if (c.secondsWork) {
            EXPECT_NE(Read(File("t.lws")).find("Second"), std::string::npos);
        } else {
            EXPECT_EQ(Read(File("t.lws")), "the user's file\n");
        }
        EXPECT_EQ(Leftovers(), std::vector<std::string>{});
    }
}

// A holder writes its line into the lock only just after it has taken it:
// a run that finds the lock held and still empty (here the test's own
// process holds it) waits for the line to name the holder, and fails
// naming no one only when none comes; it never takes a held lock over.
TEST_F(Overlap, ALockFoundHeldBeforeItsHolderWroteItsLineNamesTheHolder) {
    Write("save.qxs", "null Second\nsave \"t.lws\"\n");
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    const std::string line = "qxhost " + std::to_string(getpid()) + " " + host + "\n";
    const std::string lock = qxhost::LockPathFor(File("t.lws")).string();
    for (const bool writes : {true, false}) {
        SCOPED_TRACE(writes ? "the line comes late" : "no line comes");
        Write("t.lws", "the user's file\n");
        const int fd = open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
        const pid_t run = Start({"--no-module", "--quiet", "save.qxs"}, "run.err");
        if (writes) {
            // A holder slow to write its line, as under load.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            ASSERT_EQ(pwrite(fd, line.data(), line.size(), 0), static_cast<ssize_t>(line.size()));
        }
        EXPECT_EQ(End(run), 2);
        unlink(lock.c_str());
        close(fd);
        const std::string holder = writes ? "qxhost process " + std::to_string(getpid()) + " on " + host
                                          : std::string("a qxhost process");
        EXPECT_EQ(Read(File("run.err")), "qxhost: save.qxs:2: t.lws: being saved by another run, " + holder + " (" +
                                             qxhost::LockPathFor("t.lws").string() + "); try again once it has ended\n");
        EXPECT_EQ(Read(File("t.lws")), "the user's file\n");
        EXPECT_EQ(Leftovers(), std::vector<std::string>{});
    }
}

// A run killed outright around its save's rename (a preload ends it
// there): the next run that saves the file takes its lock over and puts the
// file back as it was, also when it was still the killed run's earlier save.
TEST_F(Overlap, ARunKilledAtItsSavesRenameIsUndoneByTheNextRun) {
    Write("once.qxs", "null First\nsave \"t.lws\"\n");
    Write("twice.qxs", "null First\nsave \"t.lws\"\nnull Again\nsave \"t.lws\"\n");
    Write("second-fails.qxs", "null Second\nsave \"t.lws\"\nselect Nobody\n");
    struct Case {
        const char* script;
        const char* kill;  // when, at which rename onto t.lws
    };
    const Case cases[] = {{"once.qxs", "after 1"}, {"twice.qxs", "before 2"}, {"twice.qxs", "after 2"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.script) + ", killed " + c.kill);
        for (const std::string& name : Leftovers()) fs::remove(File(name));
        Write("t.lws", "the user's file\n");
        const HostResult killed = RunShell("ASAN_OPTIONS=${ASAN_OPTIONS:-}:verify_asan_link_order=0 LD_PRELOAD='" +
                                           std::string(QX_BINARY_DIR) + "/qxtest-kill-at-rename.so' " +
                                           "QXTEST_KILL_AT_RENAME='" + c.kill + " t.lws' '" + Host() +
                                           "' --no-module --quiet " + c.script);
        ASSERT_EQ(killed.status, 128 + SIGKILL) << killed.err;
        ASSERT_NE(Read(File("t.lws")), "the user's file\n");
        const HostResult second = Run("--no-module --quiet second-fails.qxs");
        EXPECT_EQ(second.status, 2) << second.err;
        EXPECT_EQ(second.err, "qxhost: second-fails.qxs:3: no item named \"Nobody\"\n");
        EXPECT_EQ(Read(File("t.lws")), "the user's file\n");
        // What is left is the killed save's temporary file at most.
        for (const std::string& name : Leftovers()) EXPECT_TRUE(name.ends_with(".tmp")) << name;
    }
}

// Two batches over one --out-dir (the shards of one job), and a batch
// beside a single run: a run of one whose scene (or log) another holds
// fails at once naming the holder, and leaves the holder's scene and log
// alone.
TEST_F(Overlap, BatchesAndSingleRunsOverOneFolderLeaveEachOthersFiles) {
    fs::create_directories(File("a"));
    fs::create_directories(File("b"));
    Scene("a/shot.lws", "hang");
    Scene("b/shot.lws", "fine");
    Write("fault.qxs", "run TM_Fault\n");
    const std::vector<std::string> batch = {"batch", "--module", FaultModule(), "--out-dir", "out", "--script",
                                            "fault.qxs"};
    struct Case {
        const char* name;
        std::vector<std::string> holder;  // hangs holding out/shot.lws.log, and out/shot.lws but for the last
        const char* held;                 // what the second batch's run finds held
    };
    std::vector<std::string> firstBatch = batch;
    firstBatch.insert(firstBatch.end(), {"--timeout", "4", "a/shot.lws"});
    const Case cases[] = {
        {"two batches", firstBatch, "out/shot.lws"},
        {"a single run, then a batch",
         {"--module", FaultModule(), "--scene", "a/shot.lws", "--out", "out/shot.lws", "--log", "out/shot.lws.log",
          "fault.qxs"},
         "out/shot.lws"},
        {"a single run's log, then a batch",
         {"--module", FaultModule(), "--scene", "a/shot.lws", "--log", "out/shot.lws.log", "fault.qxs"},
         "out/shot.lws.log"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(File("out"));
        fs::create_directories(File("out"));
        const pid_t holder = Start(c.holder, "holder.err");
        // Its run has opened its log: it holds what it will write.
        ASSERT_TRUE(Await([&] { return fs::exists(File("out/shot.lws.log")); }));
        struct stat log {};
        ASSERT_EQ(stat(File("out/shot.lws.log").c_str(), &log), 0);
        std::string second = "'" + Host() + "'";
        for (const std::string& word : batch) second += " '" + word + "'";
        const HostResult other = RunShell(second + " b/shot.lws");
        EXPECT_EQ(other.status, 3) << other.err;
        EXPECT_NE(other.err.find("failed b/shot.lws: " + std::string(c.held) +
                                 ": being saved by another run, qxhost process "),
                  std::string::npos)
            << other.err;
        EXPECT_FALSE(fs::exists(File("out/shot.lws")));
        // The holder's log, as it was.
        struct stat logAfter {};
        EXPECT_EQ(stat(File("out/shot.lws.log").c_str(), &logAfter), 0);
        EXPECT_EQ(logAfter.st_ino, log.st_ino);
        EXPECT_EQ(logAfter.st_size, log.st_size);
        // Meanwhile another program writes the scene: the holder's end leaves it.
        Write("out/shot.lws", "another program's\n");
        if (c.holder[0] != "batch") kill(holder, SIGTERM);
        End(holder);
        EXPECT_EQ(Read(File("out/shot.lws")), "another program's\n");
        EXPECT_EQ(Leftovers("out"), std::vector<std::string>{});
    }
}

// A script that saves under a fixed name, in a batch: of runs that overlap
// the first holds the file and the others fail at once naming it; a run
// killed outright (it takes no SIGTERM) after that save has its lock taken
// over by the batch, and the file is put back.
TEST_F(Overlap, ABatchOfAFixedNameSaveLeavesTheUsersFile) {
    Scene("hang.lws", "hang");
    Scene("hang2.lws", "hang");
    Scene("stubborn.lws", "stubborn");
    Write("fixed.qxs", "save \"fixed.lws\"\nrun TM_Fault\n");
    struct Case {
        const char* scenes;
        const char* timeout;  // time enough for both runs to reach their save
        const char* said;
    };
    const Case cases[] = {
        {"hang.lws hang2.lws", "3", ": fixed.qxs:1: fixed.lws: being saved by another run, qxhost process "},
        {"stubborn.lws", "1", "failed stubborn.lws: stopped: it took more than 1 s (--timeout)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenes);
        Write("fixed.lws", "the user's file\n");
        const HostResult r = Run("batch -j 2 --timeout " + std::string(c.timeout) + " --module '" + FaultModule() +
                                 "' --script fixed.qxs " + c.scenes);
        EXPECT_EQ(r.status, 3);
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        EXPECT_EQ(Read(File("fixed.lws")), "the user's file\n");
        EXPECT_EQ(Leftovers(), std::vector<std::string>{});
    }
}

// A batch that keeps each scene's old file (--in-place=.orig) beside a run
// that is saving the scene in place: the batch's run fails naming the
// holder, and the backup is left as it was. (Before, the batch copied the
// holder's unfinished save over the backup: had that run succeeded, the
// scene's old file was nowhere.)
TEST_F(Overlap, ABatchKeepsNoBackupOfAnotherRunsSave) {
    Scene("p.lws", "hang");
    const std::string scene = Read(File("p.lws"));
    Write("p.lws.orig", "the earlier backup\n");
    Write("first.qxs", "null Extra\nsave \"p.lws\"\nrun TM_Fault\n");
    Write("x.qxs", "null X\n");
    const pid_t first =
        Start({"--module", FaultModule(), "--scene", "p.lws", "--out", "p.lws", "--quiet", "first.qxs"}, "first.err");
    ASSERT_TRUE(Await([&] { return Read(File("p.lws")) != scene; }));
    const HostResult r = Run("batch --in-place=.orig --no-module --quiet --script x.qxs p.lws");
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.err.find("p.lws: being saved by another run, qxhost process " + std::to_string(first)),
              std::string::npos)
        << r.err;
    EXPECT_EQ(Read(File("p.lws.orig")), "the earlier backup\n");
    kill(first, SIGTERM);
    EXPECT_EQ(End(first), -SIGTERM);
    EXPECT_EQ(Read(File("p.lws")), scene);
    EXPECT_EQ(Leftovers(), std::vector<std::string>{});
}

// Users who share a folder: another user's run may replace t.lws but may
// not write the lock beside it. While the lock's run lives, such a run
// fails naming it; once that run was killed outright, it fails too rather
// than pass the lock over, and the owner's next run puts the file back.
// (Before, the lock was passed over: the second user's save went ahead.)
TEST_F(Overlap, AnotherUsersLockIsNotPassedOver) {
    Scene("hang.lws", "hang");
    Write("first.qxs", "save \"t.lws\"\nrun TM_Fault\n");
    Write("second.qxs", "null Second\nsave \"t.lws\"\n");
    // As root, the second run is another user; as anyone else, the lock is
    // made one this user may not write.
    const bool root = geteuid() == 0;
    if (root && std::system("setpriv --help >/dev/null 2>&1") != 0) GTEST_SKIP() << "setpriv is absent";
    fs::permissions(work_, fs::perms::all);
    const std::string second = std::string(root ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "") +
                               "'" + Host() + "' --no-module --quiet second.qxs";
    for (const bool killFirst : {false, true}) {
        SCOPED_TRACE(killFirst ? "the first killed" : "the first running");
        Write("t.lws", "the user's file\n");
        fs::permissions(File("t.lws"), fs::perms::all);
        const pid_t first =
            Start({"--module", FaultModule(), "--scene", "hang.lws", "--quiet", "first.qxs"}, "first.err");
        ASSERT_TRUE(Await([&] { return Read(File("t.lws")) != "the user's file\n"; }));
        if (!root) fs::permissions(File(qxhost::LockPathFor("t.lws").string()), fs::perms::owner_read);
        if (killFirst) {
            kill(first, SIGKILL);
            EXPECT_EQ(End(first), -SIGKILL);
        }
        const HostResult r = RunShell(second);
        if (r.err.find("Permission denied") != std::string::npos) GTEST_SKIP() << "the user cannot reach the work folder";
        EXPECT_EQ(r.status, 2);
        const std::string said = killFirst ? "t.lws: left locked by a run that ended without its undo, qxhost process "
                                           : "t.lws: being saved by another run, qxhost process ";
        EXPECT_EQ(r.err.rfind("qxhost: second.qxs:2: " + said + std::to_string(first), 0), 0u) << r.err;
        if (!killFirst) {
            kill(first, SIGTERM);
            EXPECT_EQ(End(first), -SIGTERM);
        } else {
            fs::permissions(File(qxhost::LockPathFor("t.lws").string()), fs::perms::owner_read | fs::perms::owner_write);
            // A run of the owner's that fails once it took the lock over.
            const HostResult owner = Run("--no-module --quiet --out t.lws -", "select Nobody\n");
            EXPECT_EQ(owner.status, 2) << owner.err;
        }
        EXPECT_EQ(Read(File("t.lws")), "the user's file\n");
        EXPECT_EQ(Leftovers(), std::vector<std::string>{});
    }
}

// A lock file is anyone's who may write its folder: a takeover follows only
// names beside the target, and names the holder on one line. (Before, a
// kept name of "../victim.lws" moved that file over the target.)
TEST_F(Overlap, ALeftLockNamesOnlyFilesBesideItsTarget) {
    fs::create_directories(File("d"));
    Write("victim.lws", "another folder's file\n");
    Write("d/t.lws", "the user's file\n");
    qxhost::FileStamp now;
    ASSERT_TRUE(qxhost::StampOf(File("d/t.lws"), &now));
    std::string kept;
    for (unsigned char c : std::string("../victim.lws")) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", c);
        kept += two;
    }
    Write(qxhost::LockPathFor("d/t.lws").string(),
          "qxhost 1 h\x1b[2Jost\nkept " + kept + "\nwrote " + std::to_string(now.identity.device) + " " +
              std::to_string(now.identity.index) + " " + std::to_string(now.size) + " " +
              std::to_string(now.modified) + "\n");
    const HostResult r = Run("--no-module --quiet --out d/t.lws -", "select Nobody\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("d/t.lws: the lock left by qxhost process 1 on h\\x1B[2Jost names a file that is not "
                         "beside it; that run's save is not undone\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(Read(File("victim.lws")), "another folder's file\n");
    EXPECT_EQ(Read(File("d/t.lws")), "the user's file\n");
    EXPECT_EQ(Leftovers("d"), std::vector<std::string>{});
}

// Every run finds one lock beside a target, whatever its name's length;
// names a long name's cut makes alike keep locks apart.
TEST(TargetLockName, OneForEachTargetAndApartForLongNames) {
    using qxhost::LockPathFor;
    EXPECT_EQ(LockPathFor("d/t.lws"), LockPathFor("d/t.lws"));
    EXPECT_NE(LockPathFor("d/t.lws"), LockPathFor("d/u.lws"));
    EXPECT_EQ(LockPathFor("d/t.lws").parent_path(), fs::path("d"));
    const std::string a = std::string(250, 'a') + "1.lws", b = std::string(250, 'a') + "2.lws";
    EXPECT_LE(LockPathFor(a).filename().string().size(), 255u);
    EXPECT_NE(LockPathFor(a), LockPathFor(b));
}

}  // namespace
