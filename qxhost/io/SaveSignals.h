// The signals that end a run undo it first (SaveSignals.cpp says what the
// handler may find); the record and the temporary file's name change only
// while those signals are held.
#pragma once

#include <filesystem>

#ifndef _WIN32
#include <signal.h>
#endif

namespace qxhost {

// SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGXCPU, SIGALRM, SIGUSR1,
// SIGUSR2, SIGVTALRM and SIGPROF (on Windows
// SIGINT and SIGBREAK) end the process as they would, after removing the
// temporary file of a save in progress and undoing the active record; a
// signal ignored when the host started stays ignored. SIGXFSZ is ignored,
// so that a file-size limit fails the save instead of killing the run.
void InstallSignalUndo();

// From here on those signals end the process with status 0: the run has
// kept its saves and written its log, and only its module's shutdown is left.
void SignalsEndWithSuccess();

// Holds those signals back while it lives: the record and the temporary
// file's name change only while a signal cannot look at them. (On Windows
// the handler runs on a thread of its own, and waits on a lock instead.)
class SignalsHeld {
public:
    SignalsHeld();
    ~SignalsHeld();
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
#ifndef _WIN32
    sigset_t saved_;
#endif
};

// The temporary file a save is writing, removed by a signal; set and
// cleared while signals are held.
void SetSaveTemporary(const std::filesystem::path* temporary);

}  // namespace qxhost
