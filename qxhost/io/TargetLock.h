// The lock a run holds on each file it saves, from its first save until
// the run ends: NAME.qxhost-NUMBER.lock beside the file, as git's index.lock.
// Another run that would save the file meanwhile fails at once, naming the
// holder, rather than save over a file whose old contents the first run
// keeps aside to put back. The lock is the system's (flock; on Windows the
// file held open without write sharing), so it ends with its process
// however the process ends. The file also holds what the holder's undo
// needs (the kept file's name, the stamp of what it wrote), so that whoever
// takes over a lock left by a process that is gone (SIGKILL, a crash) first
// undoes that process's save, as its own undo would have.
#pragma once

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>

#include "qxhost/io/FileIdentity.h"

namespace qxhost {

class TargetLock {
public:
    TargetLock() = default;
    ~TargetLock() { Release(); }
    TargetLock(const TargetLock&) = delete;
    TargetLock& operator=(const TargetLock&) = delete;

    // Takes the lock of the save target `target`. False with *error
    // "TARGET: being saved by another run (qxhost process N on HOST ...)"
    // while a process holds it. True but not Held when the lock file
    // cannot be made (no such folder, no permission): no file can be saved
    // there either, and the save says why.
    bool Take(const std::filesystem::path& target, std::string* error);
    // Notes in the lock file what an undo of the save needs: the kept old
    // file (empty: there was none) and the stamps the target has when it is
    // a file the save wrote (none: nothing written yet; two while a rename
    // replaces one such file with another).
    void Note(const std::filesystem::path& kept, std::initializer_list<FileStamp> written);
    // Notes the temporary file a save is about to write (empty: none now),
    // for a takeover to remove should the run be killed meanwhile.
    void NoteTemporary(const std::filesystem::path& temporary);
    // Removes the lock file and lets the lock go; async-signal-safe on POSIX.
    void Release();

    bool Held() const { return handle_ != -1; }
    const std::filesystem::path& Target() const { return target_; }
    // The lock file's identity, to tell two spellings of one target.
    const FileIdentity& Identity() const { return identity_; }

private:
    std::filesystem::path target_;
    std::filesystem::path path_;
    std::intptr_t handle_ = -1;  // a descriptor; a HANDLE on Windows
    FileIdentity identity_;
    std::string holder_;     // the lock file's first line
    std::string undo_;       // its kept and wrote lines
    std::string temporary_;  // its tmp line
};

// The lock file of `target`: a sibling (SiblingName) whose number is a
// digest of the target's name, so that every run finds the same one.
std::filesystem::path LockPathFor(const std::filesystem::path& target);

}  // namespace qxhost
