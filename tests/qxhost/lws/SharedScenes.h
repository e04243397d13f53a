// Where the public scene files are: QX_SHARED_SCENES, or ../shared/scenes
// beside the project. Empty when neither exists.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <filesystem>
#include <string>
#include <vector>

namespace qxtest {

inline std::filesystem::path SharedScenesFolder() {
    if (const char* env = std::getenv("QX_SHARED_SCENES"); env != nullptr && *env != '\0') {
        if (std::filesystem::is_directory(env)) return env;
        return {};
    }
    const std::filesystem::path beside = std::filesystem::path(QX_SOURCE_DIR) / ".." / "shared" / "scenes";
    return std::filesystem::is_directory(beside) ? beside : std::filesystem::path();
}

// Every .lws file below `folder`, sorted.
inline std::vector<std::filesystem::path> SceneFilesBelow(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file() && entry.path().extension() == ".lws") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

inline std::string ReadWhole(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// The version line of a scene file, or -1.
inline int SceneVersion(const std::string& text) {
    const std::size_t first = text.find('\n');
    if (first == std::string::npos) return -1;
    return std::atoi(text.c_str() + first + 1);
}

}  // namespace qxtest
