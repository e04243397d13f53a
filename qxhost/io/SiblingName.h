// Names of the host's own files beside another: a save's temporary file
// and the old file it keeps aside until the run ends; a batch's log and
// backup beside a scene.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace qxhost {

// "TARGET.qxhost-NNNNNNNNN.TAG": `number` as nine digits, so that every
// try has the same length. When the target's own name leaves no room for
// that within the longest name its folder's file system takes, the name is
// shortened first (at a character boundary), so that every name the file
// system takes can be saved.
std::filesystem::path SiblingName(const std::string& target, const char* tag, std::uint32_t number);

// Hands `taken` fresh sibling names (SiblingName with a random number,
// so that two hosts saving beside each other do not meet) until it answers
// that one was free, at most eight; the last name tried. `taken` makes the
// file under the name, and answers true only when the name was in use.
std::filesystem::path FreshSiblingName(const std::string& target, const char* tag,
                                       const std::function<bool(const std::filesystem::path&)>& taken);

// `path` (UTF-8) with `suffix` added to its name, the name cut short (at a
// character boundary) where both would pass the longest name its folder's
// file system takes (255 bytes where the folder does not exist yet).
std::string FittedName(const std::string& path, std::string_view suffix);

}  // namespace qxhost
