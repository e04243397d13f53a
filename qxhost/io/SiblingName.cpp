/*
 * Builds names for files beside a target from a numbered, tagged suffix, cutting the target's own
 * name only when the folder's limit demands it.
 */
#include "qxhost/io/SiblingName.h"

#include <cstdio>
#include <cstring>
#include <random>

#include "qxhost/io/Path.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace qxhost {

namespace fs = std::filesystem;

namespace {

// The longest file name, in bytes, the folder's file system takes.
std::size_t LongestName(const fs::path& folder) {
#ifdef _WIN32
    (void)folder;
    return 255;  // UTF-16 units; a name's bytes are never fewer
#else
    // The result is -1 both for a missing folder and for one without a limit; either way 255 is
    // used.
    const long most = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    return most > 0 ? static_cast<std::size_t>(most) : 255;
#endif
}

}  // namespace

std::string FittedName(const std::string& path, std::string_view suffix) {
#ifdef _WIN32
    const std::size_t slash = path.find_last_of("/\\:");
#else
    const std::size_t slash = path.rfind('/');
#endif
    const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t name = path.size() - start;
    const std::size_t most = LongestName(start ? SystemPath(path.substr(0, start)) : fs::path("."));
    std::size_t keep = name;
    if (name + suffix.size() > most) {
        // With a limit of 255 and a 22-byte suffix, a 240-byte name keeps 233 bytes. Here keep is
        // always below the name's length, so path[start + keep] is the first byte dropped.
        keep = most > suffix.size() ? most - suffix.size() : 0;
        // Not inside a UTF-8 character: its continuation bytes go with it.
        while (keep > 0 && (static_cast<unsigned char>(path[start + keep]) & 0xC0) == 0x80) --keep;
    }
    return path.substr(0, start + keep).append(suffix);
}

fs::path SiblingName(const std::string& target, const char* tag, std::uint32_t number) {
    char suffix[40];
    // The remainder holds ten-digit numbers to nine: 4294967295 becomes 294967295.
    std::snprintf(suffix, sizeof suffix, ".qxhost-%09u.%s", static_cast<unsigned>(number % 1000000000u), tag);
    return SystemPath(FittedName(target, suffix));
}

fs::path FreshSiblingName(const std::string& target, const char* tag,
                           const std::function<bool(const fs::path&)>& taken) {
    std::random_device random;
    fs::path name;
    for (int attempt = 0; attempt < 8; ++attempt) {
        name = SiblingName(target, tag, random());
        if (!taken(name)) break;
    }
    // After eight names in use the last one is still returned, so only `taken` knows the outcome.
    return name;
}

}  // namespace qxhost
