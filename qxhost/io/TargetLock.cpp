#include "qxhost/io/TargetLock.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sstream>
#include <system_error>
#include <thread>
#include <vector>

#include "qxhost/io/AtomicFile.h"
#include "qxhost/io/Console.h"
#include "qxhost/io/Path.h"
#include "qxhost/io/SiblingName.h"
#include "qxhost/io/TargetLockSystem.h"
#include "qxhost/text/TextQuote.h"

namespace qxhost {

namespace fs = std::filesystem;

namespace {

// FNV-1a: the lock's number, the same for every run that saves the
// target, and apart for names that a long name's cut makes alike.
std::uint32_t Digest(const std::string& text) {
    std::uint32_t hash = 2166136261u;
    for (unsigned char c : text) hash = (hash ^ c) * 16777619u;
    return hash;
}

std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

bool Unhex(const std::string& hex, std::string* bytes) {
    if (hex.size() % 2) return false;
    bytes->clear();
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        int value = 0;
        for (char c : {hex[i], hex[i + 1]}) {
            const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
            if (digit < 0) return false;
            value = value * 16 + digit;
        }
        bytes->push_back(static_cast<char>(value));
    }
    return true;
}

// What a lock file says: its holder, and the undo of that holder's save.
//   qxhost PID HOST
//   kept HEX-OF-NAME                       the old file, kept beside the target
//   wrote DEVICE INDEX SIZE MODIFIED       the stamp of a file the save wrote:
//                                          one line each for what the target
//                                          is before and after a rename due
//   tmp HEX-OF-NAME                        the temporary file a save is writing
struct Journal {
    std::string holder;  // "qxhost process PID on HOST"
    std::string kept;    // a file name beside the target; empty: none
    std::vector<FileStamp> written;
    std::string temporary;  // a file name beside the target; empty: none
    bool sound = true;      // false: it names a file elsewhere, and is not followed
};

// A name the journal gives must be one beside the target: the lock file
// is anyone's who may write the folder, and a takeover removes and renames
// what it names.
bool Beside(const std::string& name) {
    static const std::string separators("/\\\0", 3);  // and a NUL, where the system's name ends
    return !name.empty() && name != "." && name != ".." && name.find_first_of(separators) == std::string::npos;
}

Journal Parse(const std::string& text) {
    Journal record;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string word;
        words >> word;
        if (word == "qxhost") {
            std::string pid, host;
            words >> pid;
            std::getline(words >> std::ws, host);
            record.holder = "qxhost process " + pid + (host.empty() ? "" : " on " + host);
        } else if (word == "kept") {
            std::string hex;
            words >> hex;
            record.sound = record.sound && Unhex(hex, &record.kept) && Beside(record.kept);
        } else if (word == "tmp") {
            std::string hex;
            words >> hex;
            record.sound = record.sound && Unhex(hex, &record.temporary) && Beside(record.temporary);
        } else if (word == "wrote") {
            FileStamp s;
            if (words >> s.identity.device >> s.identity.index >> s.size >> s.modified) record.written.push_back(s);
        }
    }
    return record;
}

// The lock file's text: the holder's line, then what the undo of its save needs.
std::string Text(const std::string& holderLine, const Journal& record) {
    std::string text = holderLine;
    if (!record.kept.empty()) text += "kept " + Hex(record.kept) + "\n";
    for (const FileStamp& s : record.written)
        text += "wrote " + std::to_string(s.identity.device) + " " + std::to_string(s.identity.index) + " " +
                std::to_string(s.size) + " " + std::to_string(s.modified) + "\n";
    if (!record.temporary.empty()) text += "tmp " + Hex(record.temporary) + "\n";
    return text;
}

// One line: the holder's name comes from the lock file, anyone's to write.
void Say(const std::string& text) { WriteStandardError("qxhost: " + WithoutControls(text) + "\n"); }

// The undo a run that ended without it (SIGKILL, a crash) would have made
// of its save of `target`, by the same rule: only while the target is still
// a file it wrote (or was renaming into place); a file it kept but may not have replaced yet is
// removed only when it is the target itself (a second link to it).
void UndoLeftSave(const fs::path& target, const Journal& record) {
    if (!record.sound) {
        Say(PathText(target) + ": the lock left by " + (record.holder.empty() ? "a run" : record.holder) +
            " names a file that is not beside it; that run's save is not undone");
        return;
    }
    std::error_code ignored;
    // A save killed while it wrote: its temporary file is no one's.
    if (!record.temporary.empty())
        fs::remove(target.parent_path() / SystemPath(record.temporary), ignored);
    if (record.kept.empty() && record.written.empty()) return;
    const fs::path kept = record.kept.empty() ? fs::path() : target.parent_path() / SystemPath(record.kept);
    FileStamp now;
    const bool exists = StampOf(target, &now);
    const bool wrote = !record.written.empty();
    if (exists && std::find(record.written.begin(), record.written.end(), now) != record.written.end()) {
        if (kept.empty()) {
            fs::remove(target, ignored);
        } else if (const int error = ReplaceByRename(kept.c_str(), target.c_str()); error != 0) {
            Say(PathText(target) + ": cannot be put back as it was before the run (" + record.holder +
                ") that ended without its undo: " + ReplaceProblem(error) + "; the old file stays as " +
                PathText(kept));
        }
        return;
    }
    if (kept.empty()) return;
    FileStamp old;
    if (!StampOf(kept, &old)) return;
    if (wrote || (exists && old.identity == now.identity)) {
        // Replaced since by another program (its work stands), or never replaced.
        fs::remove(kept, ignored);
        return;
    }
    Say(PathText(target) + ": the run (" + record.holder +
        ") that saved it ended without its undo; its old file stays as " + PathText(kept));
}

}  // namespace

fs::path LockPathFor(const fs::path& target) {
    // One number for every spelling the file system takes for the name
    // (on Windows É.lws and é.lws), so that the lock files are one too.
    return SiblingName(PathText(target), "lock", Digest(FileNameKey(PathText(target.filename()))));
}

bool TargetLock::Take(const fs::path& target, std::string* error) {
    Release();
    undo_.clear();
    temporary_.clear();
    const fs::path path = LockPathFor(target);
    std::intptr_t handle = -1;
    // A holder writes its line only just after it has the lock: a lock
    // found held without one is looked at again for a while, so that the
    // message names the holder (or the lock is taken, its holder gone).
    const auto patience = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    for (bool taken = false; !taken;) {
        switch (lock_system::Open(path, &handle, &identity_)) {
            case lock_system::Opened::Held: {
                const Journal holder = Parse(lock_system::ReadHolder(path));
                if (holder.holder.empty() && std::chrono::steady_clock::now() < patience) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    break;
                }
                *error = PathText(target) + ": being saved by another run, " +
                         (holder.holder.empty() ? std::string("a qxhost process") : holder.holder) + " (" +
                         PathText(path) + "); try again once it has ended";
                return false;
            }
            case lock_system::Opened::Foreign: {
                const Journal holder = Parse(lock_system::ReadHolder(path));
                *error = PathText(target) + ": left locked by a run that ended without its undo, " +
                         (holder.holder.empty() ? std::string("a qxhost process") : holder.holder) + " (" +
                         PathText(path) +
                         "); this user may not write that lock to take it over (a save by its owner does)";
                return false;
            }
            case lock_system::Opened::Failed:
                // Nor can the save make its temporary file there; it says why.
                return true;
            case lock_system::Opened::Taken: taken = true; break;
        }
    }
    target_ = target;
    path_ = path;
    handle_ = handle;
    holder_ = "qxhost " + std::to_string(lock_system::ProcessId()) + " " + lock_system::HostName() + "\n";
    // Taken over from a process that is gone: its save is undone first,
    // under this run's name but with its journal kept until that is done.
    const Journal left = Parse(lock_system::Read(handle));
    lock_system::Rewrite(handle_, Text(holder_, left));
    UndoLeftSave(target, left);
    lock_system::Rewrite(handle_, holder_);
    return true;
}

void TargetLock::Note(const fs::path& kept, std::initializer_list<FileStamp> written) {
    if (!Held()) return;
    Journal record;
    if (!kept.empty()) record.kept = PathText(kept.filename());
    record.written = written;
    undo_ = Text("", record);
    lock_system::Rewrite(handle_, holder_ + undo_ + temporary_);
}

void TargetLock::NoteTemporary(const fs::path& temporary) {
    if (!Held()) return;
    Journal record;
    record.temporary = temporary.empty() ? std::string() : PathText(temporary.filename());
    temporary_ = Text("", record);
    lock_system::Rewrite(handle_, holder_ + undo_ + temporary_);
}

void TargetLock::Release() {
    if (!Held()) return;
    lock_system::RemoveAndClose(handle_, path_.c_str());
    handle_ = -1;
}

}  // namespace qxhost
