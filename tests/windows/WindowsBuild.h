// What the Windows tests share: where the Windows build is, and how a
// program of it runs under wine. scripts/test's Windows stage builds
// build-windows/, starts wine once and points QX_WINDOWS_BUILD at it; when
// it is unset the Windows tests skip, saying so.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace windows {

inline std::filesystem::path BuildDir() {
    const char* dir = std::getenv("QX_WINDOWS_BUILD");
    return dir && *dir ? std::filesystem::path(dir) : std::filesystem::path();
}

#define QX_NEEDS_WINDOWS_BUILD()                                                                   \
    do {                                                                                           \
        if (::windows::BuildDir().empty())                                                         \
            GTEST_SKIP() << "QX_WINDOWS_BUILD is not set (scripts/test --windows runs these)";   \
    } while (0)

// A shell command that runs `program` (a file of the Windows build) under
// wine with `args`, in wine's own prefix inside the build folder, quietly,
// with no display, for at most `seconds`.
inline std::string WineCommand(const std::string& program, const std::string& args, int seconds = 120) {
    const std::filesystem::path build = BuildDir();
    return "env -u DISPLAY -u WAYLAND_DISPLAY WINEPREFIX='" + (build / "wine-prefix").string() +
           "' WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml=' timeout -k 5 " +
           std::to_string(seconds) + " wine '" + (build / program).string() + "' " + args;
}

}  // namespace windows
