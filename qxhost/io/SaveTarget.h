// Where a save writes, what a run reads, and the record of what a run
// saved. Every save path (`--out`, `save`, `draw`, `picture` and `panel picture` with a
// file) calls PrepareSave before it writes, so that a save never replaces
// what is not a regular file nor a file the run reads, and a run that
// fails leaves nothing of what it saved behind.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "qxhost/io/FileIdentity.h"

namespace qxhost {

class TargetLock;

// The file a save of `path` writes. A regular file or a new name: `path`
// itself. A symbolic link: the file it finally points to (a new file where
// the link dangles), so that the link stays a link and its file is
// replaced the same atomic way, beside it. A folder, a device, a pipe or a
// socket (or a link to one), or a chain of more than 40 links: false with
// *error "PATH: problem".
bool ResolveSaveTarget(const std::string& path, std::string* target, std::string* error);

// The files one run reads and saves. Inputs (scene, module, scripts,
// loaded scenes) and the event log are noted by file identity, so that no
// output, however spelled, names an input or the log. Before a save
// replaces a target, Record notes it and keeps the file that was there
// aside, under a hard link (or a copy) beside it; at the end the run either
// keeps what it saved or undoes it: files it created are removed and the
// files it replaced are put back, each only while it is still the very
// file the run wrote. Each target is locked (TargetLock) from the run's
// first save of it until the record is kept or undone, so that no other
// run saves it meanwhile. While one exists it is the active record that
// PrepareSave, NoteInput and the atomic writer reach, and that a signal
// (InstallSignalUndo, SaveSignals.h) undoes.
class RunOutputs {
public:
    RunOutputs();
    // Undoes the run unless Keep was called.
    ~RunOutputs();
    RunOutputs(const RunOutputs&) = delete;
    RunOutputs& operator=(const RunOutputs&) = delete;

    // Notes a file the run reads; `what` names its kind for messages
    // ("scene", "module", "script"). A file this run saved is its own, not
    // an input. False with *error when it is the event log.
    bool NoteInput(const std::string& path, const char* what, std::string* error);
    // The same for an open descriptor (a script on standard input); nothing
    // when it is not a regular file.
    void NoteInputDescriptor(int descriptor, const std::string& name, const char* what);
    // Notes the event log's file (`--log`, or standard output when it is a
    // regular file); false with *error when it is an input.
    bool NoteLog(const std::string& path, std::string* error);
    bool NoteLogDescriptor(int descriptor, const std::string& name, std::string* error);
    // Drops the noted input at `path`: the scene a run saves in place is
    // replaced the way every target is, kept aside until the run ends.
    void ForgetInput(const std::string& path);
    // False with *error "SPELLED: the same file as the WHAT NAME; ..." when
    // a save of `target` (resolved from `spelled`) would replace an input or
    // the event log.
    bool CheckOutput(const std::string& spelled, const std::string& target, std::string* error) const;

    // Notes `target` before its first save in this run; false with *error
    // when the old file cannot be kept aside. `kind` ("scene", "picture";
    // null: unchecked) may not replace a file the run saved as another
    // kind: a picture over the run's scene is a slip, not a later version.
    bool Record(const std::string& spelled, const std::string& target, const char* kind, std::string* error);
    // Locks `target` for this run until it ends (Record does before the
    // first save); false with *error naming the run that holds it.
    bool Hold(const std::string& target, std::string* error);
    // The atomic writer is about to replace `target` with the file `stamp`
    // describes: the lock's journal says so first, so that whoever takes
    // the lock over from a run killed right after the rename undoes it.
    void NoteWriting(const std::string& target, const FileStamp& stamp);
    // The atomic writer replaced `target` with the file `stamp` describes.
    void NoteWritten(const std::string& target, const FileStamp& stamp);
    // The atomic writer is about to write `temporary` (empty: no more) for
    // `target`: noted in its lock, for a run that takes it over.
    void NoteTemporary(const std::string& target, const std::filesystem::path& temporary);
    // The run succeeded: drops the kept files.
    void Keep();
    // The run failed: removes what it created, puts back what it replaced,
    // leaving (and saying so on standard error) a target that another
    // program changed since the run wrote it.
    void Undo();
    // Targets recorded so far, in order.
    std::vector<std::string> Targets() const;

    // The active record, or null.
    static RunOutputs* Active();

private:
    friend void UndoForSignal();
    struct Entry {
        std::filesystem::path target;
        std::filesystem::path kept;  // empty: the target did not exist
        bool written = false;        // the run replaced or created it
        FileStamp asWritten;
        const char* kind = nullptr;
    };
    struct Noted {
        std::string name;
        const char* what;
        FilePlace place;  // a log noted before it was made is placed again once it exists
    };
    // The noted input or log at `place`, or null.
    const Noted* Find(const std::vector<Noted>& among, const FilePlace& place) const;
    void UndoEntries();
    TargetLock* LockOf(const std::filesystem::path& target) const;
    void ReleaseLocks();

    std::vector<Entry> entries_;
    std::vector<std::unique_ptr<TargetLock>> locks_;
    std::vector<Noted> inputs_;
    mutable std::vector<Noted> logs_;
    bool done_ = false;
    RunOutputs* previous_ = nullptr;
};

// Resolves the target (ResolveSaveTarget) into *target, checks it against
// the active record's inputs, log and outputs of another `kind`, and
// records it there, if there is one.
bool PrepareSave(const std::string& path, std::string* target, std::string* error, const char* kind = nullptr);

// Notes an input with the active record, if there is one.
bool NoteInput(const std::string& path, const char* what, std::string* error);

// Undoes every active record that is not kept or undone yet, the innermost
// first; for the signal handler (SaveSignals.h), with signals held. On
// POSIX systems it calls only async-signal-safe functions.
void UndoForSignal();

}  // namespace qxhost
