// File names inside the host are UTF-8 text, wherever they come from: the
// command line, a script, a scene list, a folder's listing. A name becomes
// the system's form only here, where it meets the file system: UTF-16 on
// Windows (for the wide API, so that no code page can change it), the same
// bytes elsewhere. Never build a std::filesystem::path from a std::string,
// nor call its string(): on Windows both convert through the C library's
// narrow encoding and mangle every name beyond ASCII.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace qxhost {

// The system's path for the UTF-8 name `name`. On Windows bytes that are
// not UTF-8 become U+FFFD (ValidName tells them first).
std::filesystem::path SystemPath(std::string_view name);

// A system path as UTF-8 text.
std::string PathText(const std::filesystem::path& path);

// False with *error "NAME: problem" when `name` cannot name a file on this
// system: on Windows, text that is not UTF-8.
bool ValidName(const std::string& name, std::string* error);

// A key under which two file names (one component each) are equal when the
// file system takes them for one: on Windows without case, for every letter
// that has one (É and é, Ω and ω), and without the dots and blanks that end
// a name; elsewhere byte for byte.
std::string FileNameKey(std::string_view name);

// The program's arguments as UTF-8; on Windows from the wide command line,
// not from main's argv (which holds them in the ANSI code page).
std::vector<std::string> ProgramArguments(int argc, char** argv);

#ifdef _WIN32
// UTF-8 to UTF-16 and back, for the wide calls that take no path object.
std::wstring WideText(std::string_view text);
std::string Utf8Text(std::wstring_view text);
#endif

}  // namespace qxhost
