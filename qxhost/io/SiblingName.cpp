#include "qxhost/io/SiblingName.h"

#include <cstdio>
#include <cstring>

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
    const long most = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
    return most > 0 ? static_cast<std::size_t>(most) : 255;
#endif
}

}  // namespace

fs::path SiblingName(const std::string& target, const char* tag, std::uint32_t number) {
    char suffix[40];
    std::snprintf(suffix, sizeof suffix, ".qxhost-%09u.%s", static_cast<unsigned>(number % 1000000000u), tag);
    const fs::path path(target);
    const std::size_t name = path.filename().string().size();
    const std::size_t most = LongestName(path.parent_path());
    const std::size_t added = std::strlen(suffix);
    std::size_t keep = name;
    if (name + added > most) {
        keep = most > added ? most - added : 0;
        // Not inside a UTF-8 character: its continuation bytes go with it.
        const std::size_t start = target.size() - name;
        while (keep > 0 && (static_cast<unsigned char>(target[start + keep]) & 0xC0) == 0x80) --keep;
    }
    return fs::path(target.substr(0, target.size() - name + keep) + suffix);
}

}  // namespace qxhost
