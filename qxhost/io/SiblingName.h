// Names of the host's own files beside a save's target: its temporary file
// and the old file it keeps aside until the run ends.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace qxhost {

// "TARGET.qxhost-NNNNNNNNN.TAG": `number` as nine digits, so that every
// try has the same length. When the target's own name leaves no room for
// that within the longest name its folder's file system takes, the name is
// shortened first (at a character boundary), so that every name the file
// system takes can be saved.
std::filesystem::path SiblingName(const std::string& target, const char* tag, std::uint32_t number);

}  // namespace qxhost
