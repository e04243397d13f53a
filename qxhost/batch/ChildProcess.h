// The child processes of `qxhost batch`: started from an argument vector
// (posix_spawn; CreateProcessW on Windows), never through a shell, with
// standard input and output on the null device and standard error caught
// in a temporary file of their own. The header is the same on every
// platform; ChildProcessPosix.cpp and ChildProcessWindows.cpp (one is
// built) are the only places that call the system's process functions, so
// that a build without processes (the web page) leaves them out with the
// batch code that uses them.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace qxhost::batch {

// How a child ended.
struct ChildEnd {
    bool exited = false;  // it returned an exit status (else a signal or an exception ended it)
    int code = 0;         // the exit status when exited
    std::string how;      // when not exited: "killed by signal 9 (Killed)", "ended by exception 0xC0000005"
};

struct EndedChild {
    int id = 0;
    ChildEnd end;
    std::string errorText;  // the start of what it wrote on standard error
};

// The running children. While it exists (POSIX) the signals that end a
// batch (SIGINT, SIGTERM, SIGHUP), SIGCHLD and SIGCONT are held and waited
// for in Wait, so that a batch asked to stop ends its children first. A
// signal ignored when the batch started (nohup) stays ignored, in the batch
// and in its children. On Windows each child is a process group of its own
// with no crash dialog, and the console's Ctrl+C and Ctrl+Break stop the
// batch the same way. The destructor kills and collects any child still
// running.
class Children {
public:
    Children();
    ~Children();
    Children(const Children&) = delete;
    Children& operator=(const Children&) = delete;

    // Starts args[0] with args; its id (from 0), or -1 with *error.
    int Start(const std::vector<std::string>& args, std::string* error);
    // Waits up to `seconds` (0: only looks) for children to end; returns
    // those that ended, collected. Returns early when the batch is asked to
    // stop (StopSignal).
    std::vector<EndedChild> Wait(double seconds);
    // Asks the child to end (SIGTERM, so that it can undo its saves, and
    // SIGCONT, should it be stopped); on Windows a Ctrl+Break to its
    // group, or TerminateProcess where no console carries one.
    void Terminate(int id);
    // True once after the batch was stopped (Ctrl+Z, SIGSTOP) and continued:
    // the time since the caller last looked was not the batch's running time.
    bool TakeContinued();
    // Ends it now (SIGKILL; TerminateProcess).
    void Kill(int id);
    std::size_t Running() const;
    // The signal that asked the batch to stop; 0 when none came.
    int StopSignal() const { return stopSignal_; }

    // The most children Wait can watch at once: 64 on Windows; elsewhere
    // what the limit of open files leaves room for.
    static std::size_t MostAtOnce();

    // Standard error beyond this is not kept: the first error is at its start.
    static constexpr std::size_t KeptErrorBytes = 64 * 1024;

    struct Child;

private:
    std::vector<std::unique_ptr<Child>> running_;
    int nextId_ = 0;
    int stopSignal_ = 0;
    bool continued_ = false;
};

// Ends the process as `signal` would (after the batch ended its children).
[[noreturn]] void EndBySignal(int signal);

// The file of the running program, for starting it again.
std::string CurrentExecutable(const char* argv0);

// True when standard error is a terminal (the progress line is drawn only there).
bool StandardErrorIsTerminal();

// How many processors the machine has (at least 1).
unsigned ProcessorCount();

}  // namespace qxhost::batch
