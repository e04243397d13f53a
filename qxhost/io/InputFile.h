// Reading what the host is given (scenes, scripts, module files, standard
// input) with a size limit each, so that a device, a folder or a huge file
// ends in a message instead of an exception or an exhausted memory.
#pragma once

#include <cstdint>
#include <istream>
#include <string>

namespace qxhost {

// The largest input of each kind, in bytes.
inline constexpr std::uintmax_t MaxSceneBytes = std::uintmax_t{512} << 20;
inline constexpr std::uintmax_t MaxScriptBytes = std::uintmax_t{64} << 20;
inline constexpr std::uintmax_t MaxModuleBytes = std::uintmax_t{256} << 20;

// True when `path` names a regular file (through symbolic links) of at most
// `limit` bytes; else false with *error "PATH: problem". `what` names the
// kind of input for the message ("scene", "script", "module").
bool CheckInputFile(const std::string& path, const char* what, std::uintmax_t limit, std::string* error);

// Reads a script file: a regular file within the limit, or a pipe (a
// shell's process substitution) or a character device (/dev/stdin,
// /dev/null) read up to the limit.
bool ReadScriptFile(const std::string& path, std::string* text, std::string* error);

// Reads all of `in` (standard input), up to `limit` bytes; `name` and
// `what` name the input for messages.
bool ReadStream(std::istream& in, const std::string& name, const char* what, std::uintmax_t limit,
                std::string* text, std::string* error);

// Text that is read as UTF-8 (scripts, scene lists): the byte order mark
// that Windows tools write first (Notepad, PowerShell's -Encoding utf8)
// is dropped from *text; text in UTF-16 or UTF-32, as its mark says
// (PowerShell's >), is refused with *error "NAME: ...". `what` names the
// kind of input for the message.
bool AsUtf8Text(const std::string& name, const char* what, std::string* text, std::string* error);

// "512 MiB" for limits that are whole mebibytes, else the byte count.
std::string ByteCount(std::uintmax_t bytes);

}  // namespace qxhost
