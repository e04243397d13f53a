// qxhost given what it must refuse: folders, devices, pipes, oversized and
// cut-short files as input or as save targets; and runs that fail, which
// leave none of the files they saved.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "qxhost/io/InputFile.h"
#include "tests/qxhost/HostProcess.h"

namespace {

namespace fs = std::filesystem;

using qxtest::HostResult;

using HostileInput = qxtest::HostProcess;

std::string Cut(const std::string& text) { return text.substr(0, text.find('\n')); }

// Every input that is not a readable regular file of sane size ends in exit
// status 2 and a message naming it; none in an abort.
TEST_F(HostileInput, InputsThatAreNoFilesAreRefused) {
    fs::create_directory(File("folder"));
    Write("load-folder.qxs", "load \"folder\"\n");
    Write("load-zero.qxs", "load \"/dev/zero\"\n");
    Write("huge.lws", "");
    fs::resize_file(File("huge.lws"), (std::uintmax_t{512} << 20) + 1);  // sparse: nothing is written
    Write("huge.qxs", "");
    fs::resize_file(File("huge.qxs"), (std::uintmax_t{64} << 20) + 1);
    struct Case {
        const char* args;
        const char* message;
    };
    const Case cases[] = {
        {"--no-module --scene folder -", "qxhost: folder: is a folder, not a regular file; a scene is read from a regular file"},
        {"--no-module folder", "qxhost: folder: is a folder, not a regular file; a script is read from a regular file"},
        {"--no-module load-folder.qxs",
         "qxhost: load-folder.qxs:1: folder: is a folder, not a regular file; a scene is read from a regular file"},
        {"--no-module --scene /dev/zero -",
         "qxhost: /dev/zero: is a device, not a regular file; a scene is read from a regular file"},
        {"--no-module /dev/zero", "qxhost: /dev/zero: larger than 64 MiB, the most the host reads as a script"},
        {"--no-module load-zero.qxs",
         "qxhost: load-zero.qxs:1: /dev/zero: is a device, not a regular file; a scene is read from a regular file"},
        {"--module folder -", "qxhost: folder: is a folder, not a module file"},
        {"--module /dev/zero -",
         "qxhost: /dev/zero: is a device, not a regular file; a module is read from a regular file"},
        {"--no-module --scene huge.lws -", "qxhost: huge.lws: larger than 512 MiB, the most the host reads as a scene"},
        {"--no-module huge.qxs", "qxhost: huge.qxs: larger than 64 MiB, the most the host reads as a script"},
        {"--module huge.lws -", "qxhost: huge.lws: larger than 256 MiB, the most the host reads as a module"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const HostResult r = Run(c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, std::string(c.message) + "\n");
    }
    // A folder as standard input, and a script from a pipe (read, not refused).
    HostResult r = RunShell("'" + std::string(QX_BINARY_DIR) + "/qxhost' --no-module - <folder");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "qxhost: (stdin): cannot be read\n");
    r = RunShell("echo 'null A' | '" + std::string(QX_BINARY_DIR) + "/qxhost' --no-module /dev/stdin /dev/null");
    EXPECT_EQ(r.status, 0) << r.err;
}

// Standard input has no size to check first: it is read up to the limit.
TEST(InputLimits, StreamsAreReadUpToTheLimit) {
    std::string text, error;
    std::istringstream fits("0123456789");
    EXPECT_TRUE(qxhost::ReadStream(fits, "(stdin)", "script", 10, &text, &error));
    EXPECT_EQ(text, "0123456789");
    std::istringstream over("0123456789!");
    EXPECT_FALSE(qxhost::ReadStream(over, "(stdin)", "script", 10, &text, &error));
    EXPECT_EQ(error, "(stdin): larger than 10 bytes, the most the host reads as a script");
    EXPECT_EQ(text, "");
}

// A module file cut short would fault inside the system loader: the host
// checks that the image's headers and segments lie within the file.
TEST_F(HostileInput, CutShortModulesAreRefused) {
    for (const char* name : {"qxtest-good.p", "QX_cRotate.p"}) {
        const fs::path whole = fs::path(QX_BINARY_DIR) / name;
        const std::uintmax_t size = fs::file_size(whole);
        for (std::uintmax_t length : {std::uintmax_t{0}, std::uintmax_t{20}, std::uintmax_t{63},
                                      std::uintmax_t{1000}, std::uintmax_t{4096}, std::uintmax_t{20000}, size - 1}) {
            SCOPED_TRACE(std::string(name) + " cut to " + std::to_string(length));
            fs::copy_file(whole, File("cut.p"), fs::copy_options::overwrite_existing);
            fs::resize_file(File("cut.p"), length);
            const HostResult r = Run("--module cut.p -", "print servers\n");
            EXPECT_EQ(r.status, 2);
            EXPECT_EQ(r.err.rfind("qxhost: cut.p: not a module: ", 0), 0u) << r.err;
        }
    }
    const HostResult whole = Run("--module '" + std::string(QX_BINARY_DIR) + "/qxtest-good.p' -", "print servers\n");
    EXPECT_EQ(whole.status, 0) << whole.err;
}

// A save replaces only a regular file; a link is followed to its file,
// which is replaced beside it while the link stays.
TEST_F(HostileInput, SaveTargets) {
    fs::create_directory(File("folder"));
    ASSERT_EQ(mkfifo(File("pipe").c_str(), 0600), 0);
    fs::create_symlink("pipe", File("to-pipe"));
    fs::create_symlink("folder", File("to-folder"));
    fs::create_symlink("loop-b", File("loop-a"));
    fs::create_symlink("loop-a", File("loop-b"));
    struct Case {
        const char* statement;
        const char* message;
    };
    const Case refused[] = {
        {"save \"folder\"", "folder: is a folder, not a regular file; a save never replaces one"},
        {"save \"pipe\"", "pipe: is a pipe, not a regular file; a save never replaces one"},
        {"picture 0 \"to-pipe\"",
         "to-pipe (the link's file pipe): is a pipe, not a regular file; a save never replaces one"},
        {"save \"to-folder\"",
         "to-folder (the link's file folder): is a folder, not a regular file; a save never replaces one"},
        {"save \"loop-a\"", "loop-a: cannot be saved: more than 40 symbolic links (a loop?)"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.statement);
        Write("s.qxs", std::string("null A\n") + c.statement + "\n");
        const HostResult r = Run("--no-module s.qxs");
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "qxhost: s.qxs:2: " + std::string(c.message) + "\n");
    }
    const HostResult out = Run("--no-module --out to-pipe -");
    EXPECT_EQ(out.status, 2);
    EXPECT_EQ(out.err, "qxhost: to-pipe (the link's file pipe): is a pipe, not a regular file; a save never replaces one\n");
    EXPECT_TRUE(fs::is_fifo(File("pipe")));
    EXPECT_TRUE(fs::is_directory(File("folder")));

    // Through links: the file they point to is written, the links stay.
    fs::create_directory(File("real"));
    Write("real/scene.lws", "old");
    fs::create_symlink("real/scene.lws", File("link.lws"));
    fs::create_symlink("real/new.lws", File("dangling.lws"));
    Write("s.qxs", "null A\nsave \"link.lws\"\nsave \"dangling.lws\"\n");
    const HostResult r = Run("--no-module s.qxs");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_symlink(File("link.lws")));
    EXPECT_TRUE(fs::is_symlink(File("dangling.lws")));
    EXPECT_EQ(Cut(Read(File("real/scene.lws"))), "LWSC");
    EXPECT_EQ(Cut(Read(File("real/new.lws"))), "LWSC");
    EXPECT_EQ(fs::directory_iterator(File("real")) == fs::directory_iterator(), false);
    std::size_t inReal = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(File("real"))) ++inReal;
    EXPECT_EQ(inReal, 2u);
}

// A run that ends non-zero leaves none of the files it saved: new ones are
// removed, replaced ones come back as they were; one that succeeds keeps
// them all, and nothing else.
TEST_F(HostileInput, AFailedRunLeavesNothingItSaved) {
    struct Case {
        const char* last;
        int status;
    };
    const Case failures[] = {
        {"expect world A 1 1 1", 1},
        {"print world Nobody", 2},
        {"save \"/no/such/folder/x.lws\"", 2},
    };
    const std::string saves =
        "null A\nsave \"new.lws\"\nsave \"old.lws\"\npicture 0 \"new.svg\"\nsave \"new.lws\"\n"
        "load \"new.lws\"\nsave \"old.lws\"\n";
    for (const Case& c : failures) {
        SCOPED_TRACE(c.last);
        Write("old.lws", "the user's file");
        Write("s.qxs", saves + c.last + "\n");
        const HostResult r = Run("--no-module --out out.lws s.qxs");
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(Left(), std::vector<std::string>{"old.lws"});
        EXPECT_EQ(Read(File("old.lws")), "the user's file");
    }
    // An --out that cannot be saved fails the run too.
    Write("s.qxs", saves + "print world A\n");
    fs::create_directory(File("out.lws"));
    HostResult r = Run("--no-module --out out.lws s.qxs");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(Left(), (std::vector<std::string>{"old.lws", "out.lws"}));
    EXPECT_EQ(Read(File("old.lws")), "the user's file");
    fs::remove(File("out.lws"));
    // So does an event log that cannot be written.
    r = Run("--no-module --log /dev/full --out out.lws s.qxs");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "qxhost: /dev/full: the event log could not be written\n");
    EXPECT_EQ(Left(), std::vector<std::string>{"old.lws"});

    r = Run("--no-module --out out.lws s.qxs");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Left(), (std::vector<std::string>{"new.lws", "new.svg", "old.lws", "out.lws"}));
    EXPECT_EQ(Cut(Read(File("old.lws"))), "LWSC");
}

}  // namespace

// Inputs that are not what they seem: an --out that is no file, names that
// the system would take only up to a NUL, standard error closed, and the
// program itself as a target.
TEST_F(HostileInput, InputsThatAreNotWhatTheySeem) {
    // A folder or a pipe as --out is refused before any script runs: the
    // log holds nothing of the run.
    fs::create_directory(File("folder"));
    ASSERT_EQ(mkfifo(File("pipe").c_str(), 0600), 0);
    Write("s.qxs", "null A\nprint world A\n");
    for (const char* out : {"folder", "pipe"}) {
        SCOPED_TRACE(out);
        const HostResult r = Run(std::string("--no-module --log run.log --out ") + out + " s.qxs");
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("not a regular file; a save never replaces one"), std::string::npos) << r.err;
        EXPECT_EQ(Read(File("run.log")), "");
    }
    // A NUL in a script's file name is refused when the script is read.
    Write("x.lws", "the user's file");
    for (const char* statement : {"save \"x.lws\\x00.new\"", "load \"x.lws\\x00.old\"", "picture 0 \"x.lws\\x00.svg\""}) {
        SCOPED_TRACE(statement);
        Write("s.qxs", std::string("null A\n") + statement + "\n");
        const HostResult r = Run("--no-module s.qxs");
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("s.qxs:2:"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("holds a NUL byte"), std::string::npos) << r.err;
        EXPECT_EQ(Read(File("x.lws")), "the user's file");
    }
    // Standard error closed: the error text goes nowhere, not into the log.
    Write("s.qxs", "null A\nprint world Nobody\n");
    HostResult r = RunShell("'" + std::string(QX_BINARY_DIR) + "/qxhost' --no-module --log run.log s.qxs 2>&-");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(Read(File("run.log")), "");
    // The program is an input like the module: a hard link of it here.
    fs::create_hard_link(fs::path(QX_BINARY_DIR) / "qxhost", File("prog"));
    Write("save.qxs", "null A\nsave \"./prog\"\n");
    for (const char* args : {"--no-module --out prog -", "--no-module --log prog -", "--no-module save.qxs",
                             "batch --no-module --script save.qxs x.lws"}) {
        SCOPED_TRACE(args);
        r = RunShell(std::string("./prog ") + args + " </dev/null");
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("/prog; "), std::string::npos) << r.err;
        EXPECT_TRUE(fs::equivalent(File("prog"), fs::path(QX_BINARY_DIR) / "qxhost"));
    }
}
