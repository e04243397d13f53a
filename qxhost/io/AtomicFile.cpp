#include "qxhost/io/AtomicFile.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <system_error>

namespace qxhost {

bool WriteFileAtomically(const std::string& path, std::string_view text, std::string& problem) {
    namespace fs = std::filesystem;
    // A random name, so that two hosts saving beside each other do not
    // write into one temporary file.
    std::random_device random;
    const std::string temporary = path + ".qxhost-" + std::to_string(random() % 1000000000u) + ".tmp";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        if (!file) {
            problem = "cannot create a temporary file beside it";
            return false;
        }
        file.write(text.data(), static_cast<std::streamsize>(text.size()));
        file.close();
        if (!file) {
            std::error_code ignored;
            fs::remove(temporary, ignored);
            problem = "cannot write the temporary file beside it";
            return false;
        }
    }
    std::error_code failure;
    fs::rename(temporary, path, failure);
#ifdef _WIN32
    if (failure && fs::exists(path)) {
        // Older runtimes do not replace an existing file on rename.
        std::error_code ignored;
        fs::remove(path, ignored);
        failure.clear();
        fs::rename(temporary, path, failure);
    }
#endif
    if (failure) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        problem = "cannot replace the file: " + failure.message();
        return false;
    }
    return true;
}

}  // namespace qxhost
