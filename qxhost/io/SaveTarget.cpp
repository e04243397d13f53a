#include "qxhost/io/SaveTarget.h"

#include <filesystem>
#include <random>
#include <system_error>

namespace qxhost {

namespace fs = std::filesystem;

namespace {

RunOutputs* active = nullptr;

// More links than this is a loop (the limit POSIX systems use).
constexpr int MaxLinks = 40;

std::string Refusal(fs::file_type type) {
    switch (type) {
        case fs::file_type::directory: return "is a folder";
        case fs::file_type::character:
        case fs::file_type::block: return "is a device";
        case fs::file_type::fifo: return "is a pipe";
        case fs::file_type::socket: return "is a socket";
        default: return "is not a regular file";
    }
}

// Windows keeps its devices under reserved names in every folder (NUL,
// CON, COM1, "nul.txt" too); no file can be saved under them.
bool ReservedDeviceName(const fs::path& path) {
#ifdef _WIN32
    std::string stem = path.filename().string();
    stem = stem.substr(0, stem.find('.'));
    while (!stem.empty() && stem.back() == ' ') stem.pop_back();
    for (char& c : stem) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL" || stem == "CONIN$" || stem == "CONOUT$")
        return true;
    return stem.size() == 4 && (stem.compare(0, 3, "COM") == 0 || stem.compare(0, 3, "LPT") == 0) &&
           stem[3] >= '1' && stem[3] <= '9';
#else
    (void)path;
    return false;
#endif
}

// Renames `from` over `to`.
bool Replace(const fs::path& from, const fs::path& to) {
    std::error_code failure;
    fs::rename(from, to, failure);
#ifdef _WIN32
    if (failure) {
        // Older runtimes do not replace an existing file on rename.
        std::error_code ignored;
        fs::remove(to, ignored);
        failure.clear();
        fs::rename(from, to, failure);
    }
#endif
    return !failure;
}

}  // namespace

bool ResolveSaveTarget(const std::string& path, std::string* target, std::string* error) {
    fs::path at(path);
    for (int links = 0;; ++links) {
        std::error_code ec;
        const fs::file_status status = fs::symlink_status(at, ec);
        if (ec && status.type() != fs::file_type::not_found) {
            *error = path + ": cannot be saved: " + ec.message();
            return false;
        }
        if (ReservedDeviceName(at)) {
            *error = path + ": is a device, not a regular file; a save never replaces one";
            return false;
        }
        switch (status.type()) {
            case fs::file_type::not_found:
            case fs::file_type::regular: *target = at.string(); return true;
            case fs::file_type::symlink: {
                if (links == MaxLinks) {
                    *error = path + ": cannot be saved: more than " + std::to_string(MaxLinks) +
                             " symbolic links (a loop?)";
                    return false;
                }
                const fs::path to = fs::read_symlink(at, ec);
                if (ec) {
                    *error = path + ": cannot be saved: the symbolic link cannot be read: " + ec.message();
                    return false;
                }
                at = to.is_absolute() ? to : at.parent_path() / to;
                break;
            }
            default: {
                const std::string where = at.string() == path ? path : path + " (the link's file " + at.string() + ")";
                *error = where + ": " + Refusal(status.type()) + ", not a regular file; a save never replaces one";
                return false;
            }
        }
    }
}

RunOutputs::RunOutputs() : previous_(active) { active = this; }

RunOutputs::~RunOutputs() {
    if (!done_) Undo();
    if (active == this) active = previous_;
}

bool RunOutputs::Record(const std::string& target, std::string* error) {
    for (const Entry& entry : entries_)
        if (entry.target == target) return true;
    Entry entry{target, {}};
    std::error_code ec;
    if (fs::is_regular_file(target, ec)) {
        std::random_device random;
        entry.kept = target + ".qxhost-" + std::to_string(random() % 1000000000u) + ".kept";
        fs::create_hard_link(target, entry.kept, ec);
        if (ec) {
            ec.clear();
            fs::copy_file(target, entry.kept, fs::copy_options::overwrite_existing, ec);
        }
        if (ec) {
            std::error_code ignored;
            fs::remove(entry.kept, ignored);
            *error = target + ": cannot keep the old file aside until the run ends: " + ec.message();
            return false;
        }
    }
    entries_.push_back(std::move(entry));
    return true;
}

void RunOutputs::Keep() {
    for (const Entry& entry : entries_) {
        std::error_code ignored;
        if (!entry.kept.empty()) fs::remove(entry.kept, ignored);
    }
    entries_.clear();
    done_ = true;
}

void RunOutputs::Undo() {
    for (auto entry = entries_.rbegin(); entry != entries_.rend(); ++entry) {
        std::error_code ignored;
        if (entry->kept.empty()) fs::remove(entry->target, ignored);
        // A file that cannot be put back stays aside under its kept name.
        else Replace(entry->kept, entry->target);
    }
    entries_.clear();
    done_ = true;
}

std::vector<std::string> RunOutputs::Targets() const {
    std::vector<std::string> out;
    for (const Entry& entry : entries_) out.push_back(entry.target);
    return out;
}

bool PrepareSave(const std::string& path, std::string* target, std::string* error) {
    if (!ResolveSaveTarget(path, target, error)) return false;
    return !active || active->Record(*target, error);
}

}  // namespace qxhost
