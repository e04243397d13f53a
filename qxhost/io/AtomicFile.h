// Writing a whole file so that readers never see half of it: the text goes
// to a temporary file beside the target, which is renamed over the target
// only once it is complete and on the disk. Every save of the host (scenes,
// pictures) goes through here.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace qxhost {

// Writes `text` to `path`. The temporary file is created exclusively and
// readable only by its owner until it holds the whole text; it then takes
// the replaced file's permission bits, group and (where the process may)
// owner, or for a new file the mode the umask gives; its data is flushed
// before the rename and the folder after it. On failure the target is
// untouched, the temporary file is removed, and *error is "PATH: problem".
// A save the active RunOutputs recorded is noted as written there.
bool WriteFileAtomically(const std::string& path, std::string_view text, std::string* error);

// Renames `from` over `to` in one step (on Windows MoveFileExW replacing
// and writing through; never a remove and a rename). When both name one
// file (two hard links), `from` is removed. 0 on success, else the
// system's error number (errno; GetLastError on Windows). On POSIX systems
// it calls only async-signal-safe functions.
int ReplaceByRename(const std::filesystem::path::value_type* from, const std::filesystem::path::value_type* to);

// Removes the file `path`, if it can; async-signal-safe on POSIX systems.
void RemoveFile(const std::filesystem::path::value_type* path);

// The text of an error number ReplaceByRename returned.
std::string ReplaceProblem(int error);

}  // namespace qxhost
