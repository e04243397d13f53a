#include "qxhost/batch/ChildProcess.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "qxhost/batch/WindowsCommandLine.h"
#include "qxhost/io/Path.h"

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>

extern char** environ;
#endif

namespace qxhost::batch {

namespace {

// Standard error beyond this is not kept: the first error is at its start.
constexpr std::size_t KeptErrorBytes = 64 * 1024;

}  // namespace

unsigned ProcessorCount() {
    const unsigned n = std::thread::hardware_concurrency();
    return n ? n : 1;
}

#if defined(_WIN32)

struct Children::Child {
    int id = 0;
    HANDLE process = nullptr;
    HANDLE errorFile = INVALID_HANDLE_VALUE;  // deleted when closed
    ~Child() {
        if (process) CloseHandle(process);
        if (errorFile != INVALID_HANDLE_VALUE) CloseHandle(errorFile);
    }
};

namespace {

std::string WindowsError(DWORD code) {
    wchar_t* text = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message = text ? Utf8Text(text) : "";
    if (text) LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.'))
        message.pop_back();
    return message.empty() ? "Windows error " + std::to_string(code) : message;
}

HANDLE NullDevice() {
    static HANDLE device = [] {
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        return CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                           OPEN_EXISTING, 0, nullptr);
    }();
    return device;
}

}  // namespace

Children::Children() {
    // A crashing child must end, not wait for someone to close a dialog;
    // children inherit the mode.
    SetErrorMode(GetErrorMode() | SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
}

Children::~Children() {
    for (auto& child : running_) {
        TerminateProcess(child->process, 1);
        WaitForSingleObject(child->process, INFINITE);
    }
}

std::size_t Children::MostAtOnce() { return MAXIMUM_WAIT_OBJECTS; }

int Children::Start(const std::vector<std::string>& args, std::string* error) {
    auto child = std::make_unique<Children::Child>();
    wchar_t folder[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
    if (length == 0 || length > MAX_PATH) {
        *error = "no folder for temporary files: " + WindowsError(GetLastError());
        return -1;
    }
    static unsigned counter = 0;
    const std::wstring errorName = std::wstring(folder) + L"qxhost-batch-" + std::to_wstring(GetCurrentProcessId()) +
                                   L"-" + std::to_wstring(counter++) + L".err";
    // Inheritable only while this child starts, so that no other child holds it.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    child->errorFile = CreateFileW(errorName.c_str(), GENERIC_READ | GENERIC_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit, CREATE_ALWAYS,
                                   FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (child->errorFile == INVALID_HANDLE_VALUE) {
        *error = "cannot create a temporary file for its standard error: " + WindowsError(GetLastError());
        return -1;
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = NullDevice();
    startup.hStdOutput = NullDevice();
    startup.hStdError = child->errorFile;
    const std::wstring program = WideText(args[0]);
    std::wstring line = WideText(WindowsCommandLine(args));
    PROCESS_INFORMATION started{};
    const BOOL ok =
        CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &started);
    const DWORD why = GetLastError();
    SetHandleInformation(child->errorFile, HANDLE_FLAG_INHERIT, 0);
    if (!ok) {
        *error = "cannot start " + args[0] + ": " + WindowsError(why);
        return -1;
    }
    CloseHandle(started.hThread);
    child->process = started.hProcess;
    child->id = nextId_++;
    running_.push_back(std::move(child));
    return running_.back()->id;
}

std::vector<EndedChild> Children::Wait(double seconds) {
    std::vector<EndedChild> ended;
    if (running_.empty()) return ended;
    std::vector<HANDLE> handles;
    for (auto& child : running_) handles.push_back(child->process);
    const DWORD timeout = static_cast<DWORD>(std::clamp(seconds * 1000.0, 0.0, 86400000.0));
    WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE, timeout);
    for (auto it = running_.begin(); it != running_.end();) {
        Children::Child& child = **it;
        if (WaitForSingleObject(child.process, 0) != WAIT_OBJECT_0) {
            ++it;
            continue;
        }
        EndedChild end;
        end.id = child.id;
        DWORD code = 0;
        GetExitCodeProcess(child.process, &code);
        // Exception codes (0xC0000005 and the like) have the top bits set;
        // no program returns them as a status.
        if (code >= 0xC0000000u) {
            char hex[16];
            std::snprintf(hex, sizeof hex, "0x%08lX", static_cast<unsigned long>(code));
            end.end.how = std::string("ended by exception ") + hex;
        } else {
            end.end.exited = true;
            end.end.code = static_cast<int>(code);
        }
        LARGE_INTEGER start{};
        SetFilePointerEx(child.errorFile, start, nullptr, FILE_BEGIN);
        std::string text(KeptErrorBytes, '\0');
        DWORD read = 0;
        if (!ReadFile(child.errorFile, text.data(), static_cast<DWORD>(text.size()), &read, nullptr)) read = 0;
        text.resize(read);
        end.errorText = std::move(text);
        ended.push_back(std::move(end));
        it = running_.erase(it);
    }
    return ended;
}

void Children::Terminate(int id) { Kill(id); }

void Children::Kill(int id) {
    for (auto& child : running_)
        if (child->id == id) TerminateProcess(child->process, 1);
}

void EndBySignal(int signal) {
    std::signal(signal, SIG_DFL);
    std::raise(signal);
    std::_Exit(128 + signal);
}

std::string CurrentExecutable(const char* argv0) {
    wchar_t path[MAX_PATH + 1];
    const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH + 1);
    if (n > 0 && n <= MAX_PATH) return Utf8Text(std::wstring_view(path, n));
    return argv0 ? argv0 : "qxhost.exe";
}

bool StandardErrorIsTerminal() {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

#else

struct Children::Child {
    int id = 0;
    pid_t pid = -1;
    int errorFile = -1;  // unlinked already
    ~Child() {
        if (errorFile >= 0) close(errorFile);
    }
};

namespace {

// The signals a batch waits for instead of being ended by them.
sigset_t HeldSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : {SIGCHLD, SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, s);
    return set;
}

sigset_t heldBefore;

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
    return fd;
}

std::string ReadStart(int fd) {
    std::string text(KeptErrorBytes, '\0');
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
    const sigset_t held = HeldSignals();
    sigprocmask(SIG_BLOCK, &held, &heldBefore);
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

    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&files, child->errorFile, 2);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    sigset_t defaults = HeldSignals();
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, args[0].c_str(), &files, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&files);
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

    const sigset_t held = HeldSignals();
    const double limited = std::min(seconds, 86400.0);
    timespec wait{};
    wait.tv_sec = static_cast<time_t>(limited);
    wait.tv_nsec = static_cast<long>((limited - static_cast<double>(wait.tv_sec)) * 1e9);
    const int signal = sigtimedwait(&held, nullptr, &wait);
    if (signal == SIGINT || signal == SIGTERM || signal == SIGHUP) stopSignal_ = signal;
    collect();
    return ended;
}

void Children::Terminate(int id) {
    for (auto& child : running_)
        if (child->id == id) kill(child->pid, SIGTERM);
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

#endif

std::size_t Children::Running() const { return running_.size(); }

}  // namespace qxhost::batch
