// The batch's child processes on POSIX systems: posix_spawn, with the
// signals that end a batch held and waited for (sigtimedwait).
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "qxhost/batch/ChildProcess.h"

extern char** environ;

namespace qxhost::batch {

struct Children::Child {
    int id = 0;
    pid_t pid = -1;
    int errorFile = -1;  // unlinked already
    ~Child() {
        if (errorFile >= 0) close(errorFile);
    }
};

namespace {

// The signals a batch waits for instead of being ended by them: a child
// ended, the batch continued after a stop, and those that stop the batch
// unless it started with them ignored (nohup; a shell's `&` ignores
// SIGINT), which then stay ignored. A blocked signal is queued even when
// ignored, so an ignored one is not held. Set while Children lives.
sigset_t held;
sigset_t heldBefore;
// SIGCHLD ignored at start would reap the children before they are seen.
struct sigaction childBefore;

sigset_t WaitedSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGCHLD);
    sigaddset(&set, SIGCONT);
    for (int s : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction now {};
        if (sigaction(s, nullptr, &now) != 0 || now.sa_handler != SIG_IGN) sigaddset(&set, s);
    }
    return set;
}

// Takes a pending SIGCONT: true when the batch was stopped and continued.
bool TakeContinue() {
    sigset_t cont;
    sigemptyset(&cont);
    sigaddset(&cont, SIGCONT);
    const timespec now{0, 0};
    bool continued = false;
    while (sigtimedwait(&cont, nullptr, &now) == SIGCONT) continued = true;
    return continued;
}

// An unlinked temporary file, closed on exec (the child gets it as its
// standard error through dup2, which clears that flag on the copy).
int TemporaryFile(std::string* error) {
    const char* folder = std::getenv("TMPDIR");
    std::string name = std::string(folder && *folder ? folder : "/tmp") + "/qxhost-batch-XXXXXX";
    const int fd = mkstemp(name.data());
    if (fd < 0) {
        *error = "cannot create a temporary file for its standard error in " + name.substr(0, name.rfind('/')) + ": " +
                 std::strerror(errno);
        return -1;
    }
    unlink(name.c_str());
    fcntl(fd, F_SETFD, FD_CLOEXEC);
    // The room for what the run will say is taken now: on a full disk the
    // file is made but the run's messages, its reason to fail among them,
    // would be lost. A file system that cannot reserve goes without.
#if defined(__linux__)
    if (fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(Children::KeptErrorBytes)) != 0 && errno != EOPNOTSUPP &&
        errno != ENOSYS) {
        const int why = errno;
        close(fd);
        *error = "no room for its standard error in " + name.substr(0, name.rfind('/')) + " (TMPDIR): " +
                 (why == ENOSPC ? std::string("the disk is full") : std::strerror(why));
        return -1;
    }
#endif
    return fd;
}

// posix_spawn's file actions and attributes, destroyed once initialised.
struct SpawnSetup {
    posix_spawn_file_actions_t files{};
    posix_spawnattr_t attributes{};
    bool filesReady = false;
    bool attributesReady = false;
    int InitFiles() {
        const int failed = posix_spawn_file_actions_init(&files);
        filesReady = failed == 0;
        return failed;
    }
    int InitAttributes() {
        const int failed = posix_spawnattr_init(&attributes);
        attributesReady = failed == 0;
        return failed;
    }
    ~SpawnSetup() {
        if (attributesReady) posix_spawnattr_destroy(&attributes);
        if (filesReady) posix_spawn_file_actions_destroy(&files);
    }
};

std::string ReadStart(int fd) {
    std::string text(Children::KeptErrorBytes, '\0');
    std::size_t got = 0;
    while (got < text.size()) {
        const ssize_t n = pread(fd, text.data() + got, text.size() - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    text.resize(got);
    return text;
}

}  // namespace

Children::Children() {
    held = WaitedSignals();
    sigprocmask(SIG_BLOCK, &held, &heldBefore);
    struct sigaction collect {};
    collect.sa_handler = SIG_DFL;
    sigaction(SIGCHLD, &collect, &childBefore);
}

Children::~Children() {
    for (auto& child : running_) {
        kill(child->pid, SIGKILL);
        int status = 0;
        while (waitpid(child->pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    running_.clear();
    // Collected children leave a SIGCHLD pending; take it before the mask
    // is restored, so that it does not reach the default disposition late.
    const sigset_t chld = [] {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGCHLD);
        return set;
    }();
    const timespec now{0, 0};
    while (sigtimedwait(&chld, nullptr, &now) > 0) {
    }
    sigaction(SIGCHLD, &childBefore, nullptr);
    sigprocmask(SIG_SETMASK, &heldBefore, nullptr);
}

std::size_t Children::MostAtOnce() {
    // Each running child holds one file of the batch open (its standard
    // error): stay within the limit of open files, with room for the rest.
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur == RLIM_INFINITY) return 4096;
    return std::clamp<std::size_t>(files.rlim_cur > 64 ? files.rlim_cur - 64 : 1, 1, 4096);
}

int Children::Start(const std::vector<std::string>& args, std::string* error) {
    auto child = std::make_unique<Children::Child>();
    child->errorFile = TemporaryFile(error);
    if (child->errorFile < 0) return -1;

    // Each posix_spawn_* call returns an error number; the first that fails
    // is the reason the child did not start.
    SpawnSetup setup;
    int failed = 0;
    const char* step = nullptr;
    const auto run = [&](const char* name, auto&& call) {
        if (!failed && (failed = call()) != 0) step = name;
    };
    run("posix_spawn_file_actions_init", [&] { return setup.InitFiles(); });
    run("posix_spawn_file_actions_addopen",
        [&] { return posix_spawn_file_actions_addopen(&setup.files, 0, "/dev/null", O_RDONLY, 0); });
    run("posix_spawn_file_actions_addopen",
        [&] { return posix_spawn_file_actions_addopen(&setup.files, 1, "/dev/null", O_WRONLY, 0); });
    run("posix_spawn_file_actions_adddup2",
        [&] { return posix_spawn_file_actions_adddup2(&setup.files, child->errorFile, 2); });
    run("posix_spawnattr_init", [&] { return setup.InitAttributes(); });
    // The child takes the dispositions the batch started with (exec keeps
    // only SIG_IGN), not the batch's held mask.
    sigset_t none;
    sigemptyset(&none);
    run("posix_spawnattr_setsigmask", [&] { return posix_spawnattr_setsigmask(&setup.attributes, &none); });
    run("posix_spawnattr_setflags",
        [&] { return posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSIGMASK); });
    if (failed) {
        *error = "cannot start " + args[0] + ": " + step + ": " + std::strerror(failed);
        return -1;
    }

    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    failed = posix_spawn(&pid, args[0].c_str(), &setup.files, &setup.attributes, argv.data(), environ);
    if (failed) {
        *error = "cannot start " + args[0] + ": " + std::strerror(failed);
        return -1;
    }
    child->pid = pid;
    child->id = nextId_++;
    running_.push_back(std::move(child));
    return running_.back()->id;
}

std::vector<EndedChild> Children::Wait(double seconds) {
    std::vector<EndedChild> ended;
    const auto collect = [&] {
        for (auto it = running_.begin(); it != running_.end();) {
            int status = 0;
            const pid_t got = waitpid((*it)->pid, &status, WNOHANG);
            if (got != (*it)->pid) {
                ++it;
                continue;
            }
            EndedChild end;
            end.id = (*it)->id;
            if (WIFEXITED(status)) {
                end.end.exited = true;
                end.end.code = WEXITSTATUS(status);
            } else {
                const int signal = WTERMSIG(status);
                const char* name = strsignal(signal);
                end.end.how =
                    "killed by signal " + std::to_string(signal) + (name ? " (" + std::string(name) + ")" : "");
            }
            end.errorText = ReadStart((*it)->errorFile);
            ended.push_back(std::move(end));
            it = running_.erase(it);
        }
    };
    collect();
    if (!ended.empty() || running_.empty() || seconds <= 0) return ended;

    const double limited = std::min(seconds, 86400.0);
    timespec wait{};
    wait.tv_sec = static_cast<time_t>(limited);
    wait.tv_nsec = static_cast<long>((limited - static_cast<double>(wait.tv_sec)) * 1e9);
    const int signal = sigtimedwait(&held, nullptr, &wait);
    if (signal == SIGINT || signal == SIGTERM || signal == SIGHUP) stopSignal_ = signal;
    if (signal == SIGCONT) continued_ = true;
    collect();
    return ended;
}

void Children::Terminate(int id) {
    // A stopped child acts on SIGTERM only once it is continued.
    for (auto& child : running_)
        if (child->id == id) {
            kill(child->pid, SIGTERM);
            kill(child->pid, SIGCONT);
        }
}

bool Children::TakeContinued() {
    const bool continued = continued_ || TakeContinue();
    continued_ = false;
    return continued;
}

void Children::Kill(int id) {
    for (auto& child : running_)
        if (child->id == id) kill(child->pid, SIGKILL);
}

void EndBySignal(int signal) {
    std::signal(signal, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(signal);
    std::_Exit(128 + signal);
}

std::string CurrentExecutable(const char* argv0) {
#if defined(__linux__)
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path);
    if (n > 0 && static_cast<std::size_t>(n) < sizeof path) return std::string(path, static_cast<std::size_t>(n));
#endif
    return argv0 ? argv0 : "qxhost";
}

bool StandardErrorIsTerminal() { return isatty(2) == 1; }

}  // namespace qxhost::batch
