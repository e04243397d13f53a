// What a signal that ends the run does: it removes the temporary file of
// a save in progress, undoes every active record (RunOutputs), and ends the
// process as the signal would have. Every state it may find was made while
// signals were held (SignalsHeld), so it meets none half made:
//
//  - nothing to undo: no record and no save in progress;
//  - a temporary file being written (SetSaveTemporary, set from its
//    exclusive open until the rename makes it the target): removed, so
//    no temporary file outlives the run and no target is taken for one;
//  - a record's target noted, its old file kept aside under a second
//    link, not yet replaced: only the kept link is removed;
//  - a record's target replaced (the rename and NoteWritten in one held
//    stretch): the old file put back, or the new one removed when the run
//    created it, only while the target is still the file the run wrote;
//    another program's later save of it stands;
//  - a record kept or undone already: left alone;
//  - the run over, its saves kept and its log written
//    (SignalsEndWithSuccess): the process ends with status 0 at once.
//
// Records nest (a run inside a run); each is undone, the innermost first,
// and each target's lock is let go once it is as it was. On POSIX systems
// the handler calls only async-signal-safe functions; on Windows it runs on
// a thread of its own and waits on the lock that SignalsHeld takes.
#include "qxhost/io/SaveSignals.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "qxhost/io/AtomicFile.h"
#include "qxhost/io/SaveTarget.h"

namespace qxhost {

namespace fs = std::filesystem;

namespace {

// The temporary file of the save in progress.
const fs::path* temporary = nullptr;

volatile std::sig_atomic_t succeeded = 0;

}  // namespace

void SetSaveTemporary(const fs::path* path) { temporary = path; }

void SignalsEndWithSuccess() { succeeded = 1; }

namespace {

#ifdef _WIN32
// Taken by SignalsHeld and by the handler's thread.
std::recursive_mutex& HeldLock() {
    static std::recursive_mutex lock;
    return lock;
}
#endif

void OnSignal(int signal) {
#ifdef _WIN32
    HeldLock().lock();  // kept until the process ends
#endif
    if (succeeded) std::_Exit(0);
    if (temporary) RemoveFile(temporary->c_str());
    temporary = nullptr;
    UndoForSignal();
    // End as the signal would have: its default action, raised again.
    std::signal(signal, SIG_DFL);
#ifndef _WIN32
    sigset_t just;
    sigemptyset(&just);
    sigaddset(&just, signal);
    sigprocmask(SIG_UNBLOCK, &just, nullptr);
#endif
    std::raise(signal);
}

#ifndef _WIN32
// The signals that end a run: asked to stop (SIGINT, SIGTERM, SIGHUP,
// SIGQUIT), its log's reader gone (SIGPIPE), its CPU time used up
// (SIGXCPU), and the others whose default is to end the process (a timer
// or a user signal nobody here asked for). Each undoes the run, then ends
// it as it would have.
constexpr int EndingSignals[] = {SIGINT,  SIGTERM, SIGHUP,    SIGQUIT, SIGPIPE, SIGXCPU,
                                 SIGALRM, SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF};

sigset_t HeldSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : EndingSignals) sigaddset(&set, signal);
    return set;
}
#endif

}  // namespace

void InstallSignalUndo() {
#ifdef _WIN32
    std::signal(SIGINT, OnSignal);
    std::signal(SIGBREAK, OnSignal);
#else
    struct sigaction action {};
    action.sa_handler = OnSignal;
    action.sa_mask = HeldSignals();
    for (int signal : EndingSignals) {
        struct sigaction before {};
        // A signal ignored when the host started (nohup) stays ignored.
        if (sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
        sigaction(signal, &action, nullptr);
    }
    std::signal(SIGXFSZ, SIG_IGN);
#endif
}

SignalsHeld::SignalsHeld() {
#ifdef _WIN32
    HeldLock().lock();
#else
    const sigset_t held = HeldSignals();
    sigprocmask(SIG_BLOCK, &held, &saved_);
#endif
}

SignalsHeld::~SignalsHeld() {
#ifdef _WIN32
    HeldLock().unlock();
#else
    sigprocmask(SIG_SETMASK, &saved_, nullptr);
#endif
}

}  // namespace qxhost
