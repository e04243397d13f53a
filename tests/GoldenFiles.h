// What the golden-file tests share: reading and rewriting expected files,
// listing a folder's scripts, and test names made from script names.
#pragma once

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace golden {

inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void WriteFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// The names (without .qxs) of the scripts in `folder`, sorted.
inline std::vector<std::string> ScriptNames(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".qxs") names.push_back(entry.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A test name for a script: its name with every other character as '_'.
template <class ParamInfo>
std::string TestName(const ParamInfo& info) {
    std::string id = info.param;
    for (char& c : id)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return id;
}

}  // namespace golden
