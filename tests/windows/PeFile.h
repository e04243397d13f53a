// A reader for the parts of a Windows executable file (PE32+) that the
// artifact tests check: the headers, the export names, the imports and the
// version resource. Every read is bounds-checked; a damaged file gives an
// error text, never a crash.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace pe {

struct Import {
    std::string library;                // as the file names it, e.g. "KERNEL32.dll"
    std::vector<std::string> functions; // by name; "#N" for an import by ordinal
    bool delayed = false;
};

struct VersionInfo {
    bool present = false;
    std::array<unsigned, 4> fileVersion{};
    std::array<unsigned, 4> productVersion{};
    std::map<std::string, std::string> strings;  // every string table's values
};

struct File {
    std::string error;  // empty when the file was read
    std::uint16_t machine = 0;
    std::uint16_t characteristics = 0;
    std::uint16_t magic = 0;  // 0x20b for PE32+
    std::uint32_t exportedFunctions = 0;
    std::vector<std::string> exportNames;
    std::vector<Import> imports;
    std::vector<unsigned> resourceTypes;  // numeric type ids at the resource root
    VersionInfo version;
};

constexpr std::uint16_t MachineAmd64 = 0x8664;
constexpr std::uint16_t Pe32Plus = 0x20b;
constexpr std::uint16_t FileIsDll = 0x2000;
constexpr std::uint16_t FileIsExecutable = 0x0002;
constexpr unsigned ResourceVersion = 16;

File Read(const std::vector<unsigned char>& bytes);
File ReadFile(const std::string& path);

}  // namespace pe
