#include "qxhost/io/SaveTarget.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "qxhost/io/AtomicFile.h"
#include "qxhost/io/Console.h"
#include "qxhost/io/Path.h"
#include "qxhost/io/SaveSignals.h"
#include "qxhost/io/SiblingName.h"
#include "qxhost/text/TextQuote.h"
#include "qxhost/io/TargetLock.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace qxhost {

namespace fs = std::filesystem;

namespace {

RunOutputs* active = nullptr;

// More links than this is a loop (the limit POSIX systems use).
constexpr int MaxLinks = 40;

// Windows keeps its devices under reserved names in every folder (NUL,
// CON, COM1, "nul.txt" too); no file can be saved under them.
bool ReservedDeviceName(const fs::path& path) {
#ifdef _WIN32
    std::string stem = PathText(path.filename());
    stem = stem.substr(0, stem.find('.'));
    while (!stem.empty() && stem.back() == ' ') stem.pop_back();
    for (char& c : stem) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL" || stem == "CONIN$" || stem == "CONOUT$")
        return true;
    if (stem.size() < 4 || (stem.compare(0, 3, "COM") != 0 && stem.compare(0, 3, "LPT") != 0)) return false;
    const std::string number = stem.substr(3);
    // Windows takes the superscript digits ¹ ² ³ for digits here.
    return (number.size() == 1 && number[0] >= '1' && number[0] <= '9') || number == "\xC2\xB9" ||
           number == "\xC2\xB2" || number == "\xC2\xB3";
#else
    (void)path;
    return false;
#endif
}

}  // namespace

bool ResolveSaveTarget(const std::string& path, std::string* target, std::string* error) {
    if (!ValidName(path, error)) return false;
    fs::path at = SystemPath(path);
    for (int links = 0;; ++links) {
        std::error_code ec;
        const fs::file_status status = fs::symlink_status(at, ec);
        if (ec && status.type() != fs::file_type::not_found) {
            *error = path + ": cannot be saved: " + ec.message();
            return false;
        }
        if (ReservedDeviceName(at)) {
            *error = path + ": " + NotRegularFile(fs::file_type::character) + "; a save never replaces one";
            return false;
        }
        switch (status.type()) {
            case fs::file_type::not_found:
            case fs::file_type::regular: *target = PathText(at); return true;
            case fs::file_type::symlink: {
                if (links == MaxLinks) {
                    *error = path + ": cannot be saved: more than " + std::to_string(MaxLinks) +
                             " symbolic links (a loop?)";
                    return false;
                }
                const fs::path to = fs::read_symlink(at, ec);
                if (ec) {
                    *error = path + ": cannot be saved: the symbolic link cannot be read: " + ec.message();
                    return false;
                }
                at = to.is_absolute() ? to : at.parent_path() / to;
                break;
            }
            default: {
                const std::string file = PathText(at);
                const std::string where = file == path ? path : path + " (the link's file " + file + ")";
                *error = where + ": " + NotRegularFile(status.type()) + "; a save never replaces one";
                return false;
            }
        }
    }
}

namespace {

// One line on standard error from a few pieces; on POSIX systems by
// write(2) alone, so that a signal handler may say it.
void Say(const fs::path::value_type* path, const char* what, const fs::path::value_type* other = nullptr) {
#ifdef _WIN32
    WriteStandardError("qxhost: " + WithoutControls(Utf8Text(path)) + what +
                       (other ? WithoutControls(Utf8Text(other)) : std::string()) + "\n");
#else
    auto send = [](const char* text, std::size_t left) {
        while (left > 0) {
            const ssize_t done = ::write(2, text, left);
            if (done <= 0) return;
            text += done;
            left -= static_cast<std::size_t>(done);
        }
    };
    auto put = [&](const char* text) { send(text, std::strlen(text)); };
    // A name's control characters as \xHH, as every message shows them:
    // one line, and no escape reaches a terminal.
    auto putName = [&](const char* name) {
        static const char Hex[] = "0123456789ABCDEF";
        for (std::string_view rest = name; !rest.empty();) {
            bool control = false;
            const std::size_t n = NextCharacter(rest, &control);
            if (!control) send(rest.data(), n);
            for (std::size_t i = 0; control && i < n; ++i) {
                const auto c = static_cast<unsigned char>(rest[i]);
                const char escaped[4] = {'\\', 'x', Hex[c >> 4], Hex[c & 0xF]};
                send(escaped, 4);
            }
            rest.remove_prefix(n);
        }
    };
    put("qxhost: ");
    putName(path);
    put(what);
    if (other) putName(other);
    put("\n");
#endif
}

}  // namespace

RunOutputs::RunOutputs() {
    SignalsHeld held;
    previous_ = active;
    active = this;
}

RunOutputs::~RunOutputs() {
    if (!done_) Undo();
    SignalsHeld held;
    if (active == this) active = previous_;
}

RunOutputs* RunOutputs::Active() { return active; }

const RunOutputs::Noted* RunOutputs::Find(const std::vector<Noted>& among, const FilePlace& place) const {
    for (Noted& log : logs_)
        if (!log.place.exists) PlaceOf(SystemPath(log.name), &log.place);
    for (const Noted& noted : among)
        if (noted.place == place) return &noted;
    return nullptr;
}

bool RunOutputs::NoteInput(const std::string& path, const char* what, std::string* error) {
    FileStamp stamp;
    // What cannot be reached is not read either; its reader says why.
    if (!StampOf(SystemPath(path), &stamp)) return true;
    const FilePlace place{true, stamp.identity, {}};
    if (const Noted* log = Find(logs_, place)) {
        *error = path + ": the same file as the event log " + log->name + "; the run does not read its own log";
        return false;
    }
    // A file this run wrote is its own, to load again as it likes.
    for (const Entry& entry : entries_)
        if (entry.written && entry.asWritten.identity == stamp.identity) return true;
    if (!Find(inputs_, place)) inputs_.push_back({path, what, place});
    return true;
}

void RunOutputs::LetScenesReplace(const std::string& path) {
    FilePlace place;
    if (!PlaceOf(SystemPath(path), &place)) return;
    for (Noted& noted : inputs_)
        if (noted.place == place) noted.scenesMayReplace = true;
}

void RunOutputs::NoteInputDescriptor(int descriptor, const std::string& name, const char* what) {
    FileStamp stamp;
    if (StampOfDescriptor(descriptor, &stamp)) inputs_.push_back({name, what, {true, stamp.identity, {}}});
}

bool RunOutputs::NoteLog(const std::string& path, std::string* error) {
    FilePlace place;
    if (!PlaceOf(SystemPath(path), &place)) return true;  // opening it says why
    if (const Noted* input = Find(inputs_, place)) {
        *error = path + ": the same file as the " + input->what + " " + input->name +
                 "; the event log never replaces an input";
        return false;
    }
    logs_.push_back({path, "event log", place});
    return true;
}

bool RunOutputs::NoteLogDescriptor(int descriptor, const std::string& name, std::string* error) {
    FileStamp stamp;
    if (!StampOfDescriptor(descriptor, &stamp)) return true;
    const FilePlace place{true, stamp.identity, {}};
    if (const Noted* input = Find(inputs_, place)) {
        *error = name + ": the same file as the " + input->what + " " + input->name +
                 "; the event log never replaces an input";
        return false;
    }
    logs_.push_back({name, "event log", place});
    return true;
}

bool RunOutputs::CheckOutput(const std::string& spelled, const std::string& target, std::string* error,
                             const char* kind) const {
    FilePlace place;
    if (!PlaceOf(SystemPath(target), &place)) return true;  // the save says why
    const Noted* clash = Find(inputs_, place);
    if (clash && clash->scenesMayReplace && kind && std::strcmp(kind, "scene") == 0) clash = nullptr;
    if (!clash) clash = Find(logs_, place);
    if (!clash) return true;
    *error = spelled + ": the same file as the " + clash->what + " " + clash->name +
             "; a save never replaces an input or the event log";
    return false;
}

namespace {

// Keeps the regular file at `target` aside under a fresh name (empty when
// there is none): a hard link, or a copy where links cannot be made.
bool KeepAside(const std::string& target, fs::path* kept, std::string* error) {
    kept->clear();
    std::error_code ec;
    const fs::path file = SystemPath(target);
    if (!fs::is_regular_file(file, ec)) return true;
    // Neither the link nor the copy replaces a file that is there.
    const fs::path name = FreshSiblingName(target, "kept", [&](const fs::path& tried) {
        ec.clear();
        fs::create_hard_link(file, tried, ec);
        if (ec && ec != std::errc::file_exists) {
            ec.clear();
            fs::copy_file(file, tried, fs::copy_options::none, ec);
        }
        return ec == std::errc::file_exists;
    });
    if (ec) {
        std::error_code ignored;
        if (ec != std::errc::file_exists) fs::remove(name, ignored);  // a copy cut short
        *error = target + ": cannot keep the old file aside until the run ends: " + ec.message();
        return false;
    }
    *kept = name;
    return true;
}

}  // namespace

bool RunOutputs::Record(const std::string& spelled, const std::string& target, const char* kind,
                        std::string* error) {
    const fs::path file = SystemPath(target);
    FileStamp now;
    if (kind && StampOf(file, &now))
        for (const Entry& entry : entries_)
            if (entry.written && entry.kind && std::strcmp(entry.kind, kind) != 0 &&
                entry.asWritten.identity == now.identity) {
                *error = spelled + ": the same file as the " + entry.kind + " " + PathText(entry.target) +
                         " this run saved; a save never replaces another kind of output";
                return false;
            }
    Entry* known = nullptr;
    for (Entry& entry : entries_)
        if (entry.target == file) known = &entry;
    // Still the file this run wrote: what it replaced stays kept.
    if (known && known->written && StampOf(known->target, &now) && now == known->asWritten) {
        known->kind = kind;
        return true;
    }
    // New to the run, or changed by another program since the run saw it:
    // what is there now is what this save replaces and an undo puts back.
    // Held from the link on, so that a signal never finds a kept file the
    // record does not know.
    SignalsHeld held;
    if (!Hold(target, error)) return false;
    fs::path kept;
    if (!KeepAside(target, &kept, error)) return false;
    if (TargetLock* lock = LockOf(file)) lock->Note(kept, {});
    if (!known) {
        entries_.push_back(Entry{file, kept, false, {}, kind});
        return true;
    }
    if (!known->kept.empty()) RemoveFile(known->kept.c_str());
    known->kept = kept;
    known->written = false;
    known->kind = kind;
    return true;
}

TargetLock* RunOutputs::LockOf(const fs::path& target) const {
    for (const std::unique_ptr<TargetLock>& lock : locks_)
        if (lock->Target() == target) return lock.get();
    return nullptr;
}

bool RunOutputs::Hold(const std::string& target, std::string* error) {
    const fs::path file = SystemPath(target);
    if (LockOf(file)) return true;
    // Another spelling of a target this run holds already.
    FileStamp lockFile;
    if (StampOf(LockPathFor(file), &lockFile))
        for (const std::unique_ptr<TargetLock>& lock : locks_)
            if (lock->Identity() == lockFile.identity) return true;
    auto lock = std::make_unique<TargetLock>();
    SignalsHeld held;
    if (!lock->Take(file, error)) return false;
    if (lock->Held()) locks_.push_back(std::move(lock));
    return true;
}

void RunOutputs::ReleaseLocks() {
    for (const std::unique_ptr<TargetLock>& lock : locks_) lock->Release();
}

void RunOutputs::NoteWriting(const std::string& target, const FileStamp& stamp) {
    const fs::path file = SystemPath(target);
    TargetLock* lock = LockOf(file);
    if (!lock) return;
    // Until the rename the target may still be the file an earlier save wrote.
    for (const Entry& entry : entries_)
        if (entry.target == file) {
            if (entry.written) lock->Note(entry.kept, {entry.asWritten, stamp});
            else lock->Note(entry.kept, {stamp});
        }
}

void RunOutputs::NoteWritten(const std::string& target, const FileStamp& stamp) {
    const fs::path file = SystemPath(target);
    for (Entry& entry : entries_)
        if (entry.target == file) {
            entry.written = true;
            entry.asWritten = stamp;
            if (TargetLock* lock = LockOf(file)) lock->Note(entry.kept, {stamp});
        }
}

void RunOutputs::NoteTemporary(const std::string& target, const fs::path& temporary) {
    if (TargetLock* lock = LockOf(SystemPath(target))) lock->NoteTemporary(temporary);
}

void RunOutputs::Keep() {
    SignalsHeld held;
    for (const Entry& entry : entries_)
        if (!entry.kept.empty()) RemoveFile(entry.kept.c_str());
    entries_.clear();
    ReleaseLocks();
    locks_.clear();
    done_ = true;
}

void RunOutputs::UndoEntries() {
    for (auto entry = entries_.rbegin(); entry != entries_.rend(); ++entry) {
        const fs::path::value_type* target = entry->target.c_str();
        const fs::path::value_type* kept = entry->kept.empty() ? nullptr : entry->kept.c_str();
        // A save that never replaced its target left the old file in
        // place (the kept name is only a second link to it).
        if (!entry->written) {
            if (kept) RemoveFile(kept);
            continue;
        }
        FileStamp now;
        if (!StampOf(target, &now) || !(now == entry->asWritten)) {
            // Another program saved or removed it since: its work stands.
            Say(target, ": changed by another program since this run saved it; left as it is");
            if (kept) RemoveFile(kept);
            continue;
        }
        if (!kept) RemoveFile(target);
        else if (ReplaceByRename(kept, target) != 0) Say(target, ": cannot be put back; the old file stays as ", kept);
    }
    // Only once the targets are as they were may another run save them.
    ReleaseLocks();
}

void RunOutputs::Undo() {
    SignalsHeld held;
    UndoEntries();
    entries_.clear();
    locks_.clear();
    done_ = true;
}

std::vector<std::string> RunOutputs::Targets() const {
    std::vector<std::string> out;
    for (const Entry& entry : entries_) out.push_back(PathText(entry.target));
    return out;
}

bool PrepareSave(const std::string& path, std::string* target, std::string* error, const char* kind) {
    if (!ResolveSaveTarget(path, target, error)) return false;
    return !active || (active->CheckOutput(path, *target, error, kind) && active->Record(path, *target, kind, error));
}

bool NoteInput(const std::string& path, const char* what, std::string* error) {
    return !active || active->NoteInput(path, what, error);
}

void UndoForSignal() {
    for (RunOutputs* record = active; record; record = record->previous_)
        if (!record->done_) {
            record->UndoEntries();
            record->done_ = true;
        }
}

}  // namespace qxhost
