// A look at a module file before the system loader maps it: the loader
// trusts the file's headers, and a file cut short (a copy that stopped
// half-way) would be mapped past its end and fault on first use.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qxhost {

// Checks `image`, the first bytes of a file of `fileSize` bytes (at least
// its headers, or all of it when shorter), as a library of this system: an
// ELF image (a PE image on Windows) whose headers, program segments and
// section header table (PE: section table and sections) lie within the file. False with *why, which fits after "not a
// module: ".
bool CheckLibraryImage(std::string_view image, std::uint64_t fileSize, std::string* why);

// The two checks CheckLibraryImage chooses from.
bool CheckElfImage(std::string_view image, std::uint64_t fileSize, std::string* why);
bool CheckPeImage(std::string_view image, std::uint64_t fileSize, std::string* why);

// Reads what CheckLibraryImage needs from the file and checks it. False
// with *why as above.
bool CheckLibraryFile(const std::string& path, std::string* why);

}  // namespace qxhost
