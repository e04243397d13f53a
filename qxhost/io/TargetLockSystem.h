// The system's half of TargetLock (TargetLockPosix.cpp,
// TargetLockWindows.cpp): a file locked for as long as a handle of this
// process holds it open.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "qxhost/io/FileIdentity.h"

namespace qxhost::lock_system {

enum class Opened { Taken, Held, Foreign, Failed };

// Opens (creating) and locks the file at `path`: Taken with *handle and the
// file's *identity; Held when another process holds it; Foreign when it is
// there, held by no process, but this user may not write it (another
// user's run left it); Failed when it cannot be made or locked.
Opened Open(const std::filesystem::path& path, std::intptr_t* handle, FileIdentity* identity);
// What the file holds, read through `handle` (taken) or by name (held by another).
std::string Read(std::intptr_t handle);
std::string ReadHolder(const std::filesystem::path& path);
// Replaces what the file holds.
void Rewrite(std::intptr_t handle, std::string_view text);
// Removes the file and closes it; async-signal-safe on POSIX.
void RemoveAndClose(std::intptr_t handle, const std::filesystem::path::value_type* path);

int ProcessId();
std::string HostName();

}  // namespace qxhost::lock_system
