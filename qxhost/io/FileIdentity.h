// Which file a path names, independent of its spelling: "./d/../p.lws",
// "p.lws", a symbolic link to it and a hard link of it are one file. POSIX
// systems tell a file by its device and inode, Windows by its volume's
// serial number and its file index. The stamp adds what changes when the
// file is written, so that a run can tell whether a file is still the one
// it wrote.
//
// The POSIX forms call only async-signal-safe functions, so that the undo
// of a run can use them from a signal handler.
#pragma once

#include <compare>
#include <cstdint>
#include <filesystem>
#include <string>

namespace qxhost {

struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t index = 0;
    auto operator<=>(const FileIdentity&) const = default;
};

struct FileStamp {
    FileIdentity identity;
    std::uint64_t size = 0;
    std::int64_t modified = 0;  // nanoseconds (POSIX) or 100-ns ticks (Windows)
    bool operator==(const FileStamp&) const = default;
};

// The stamp of the file `path` names (symbolic links followed); false when
// there is none or it cannot be reached.
bool StampOf(const std::filesystem::path::value_type* path, FileStamp* stamp);
inline bool StampOf(const std::filesystem::path& path, FileStamp* stamp) { return StampOf(path.c_str(), stamp); }

// The stamp of an open file descriptor (0 standard input, 1 standard
// output); false when it is not a regular file.
bool StampOfDescriptor(int descriptor, FileStamp* stamp);

// The place a save of `path` writes, comparable whether or not the file
// exists yet: the file's identity, or for a new file its folder's identity
// and its name (compared without case on Windows).
struct FilePlace {
    bool exists = false;
    FileIdentity identity;  // the file's, or its folder's when it does not exist
    std::filesystem::path name;
    bool operator==(const FilePlace& other) const;
};

// False when neither the file nor its folder can be reached.
bool PlaceOf(const std::filesystem::path& path, FilePlace* place);

// What a path that is not a regular file is, as every message says it:
// "is a folder, not a regular file", "is a pipe, not a regular file".
std::string NotRegularFile(std::filesystem::file_type type);

}  // namespace qxhost
