#include "qxhost/io/AtomicFile.h"

#include <cerrno>
#include <cstring>
#include <random>
#include <system_error>

#include "qxhost/io/FileIdentity.h"
#include "qxhost/io/SaveTarget.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace qxhost {

namespace fs = std::filesystem;

namespace {

// Why a file cannot be made in a folder, in the user's words.
std::string WhyNotCreated(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR: return "the folder does not exist";
        case EACCES:
        case EPERM: return "no permission to write in the folder";
        case ENOSPC: return "the disk is full";
#ifdef EDQUOT
        case EDQUOT: return "the disk quota is used up";
#endif
        case EROFS: return "the folder is on a read-only file system";
        default: return std::strerror(error);
    }
}

// Why the data could not be written.
std::string WhyNotWritten(int error) {
    switch (error) {
        case ENOSPC: return "the disk is full";
#ifdef EDQUOT
        case EDQUOT: return "the disk quota is used up";
#endif
        case EFBIG: return "the file is larger than this process may write (file size limit)";
        default: return std::strerror(error);
    }
}

#ifdef _WIN32

int OpenExclusive(const fs::path& path) {
    return _wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
}

int WriteSome(int file, const char* data, std::size_t size) {
    const unsigned chunk = size > (1u << 30) ? (1u << 30) : static_cast<unsigned>(size);
    return _write(file, data, chunk);
}

bool Flush(int file) { return _commit(file) == 0; }
int Close(int file) { return _close(file); }

// Windows has no mode bits to give; a new file takes its folder's
// inherited permissions, and MoveFileExW keeps the temporary file's.
void TakeOldMode(int, const fs::path&) {}

bool FlushFolder(const fs::path&) { return true; }  // MOVEFILE_WRITE_THROUGH did

#else

int OpenExclusive(const fs::path& path) {
    int file;
    do file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    while (file < 0 && errno == EINTR);
    return file;
}

ssize_t WriteSome(int file, const char* data, std::size_t size) { return ::write(file, data, size); }
bool Flush(int file) { return ::fsync(file) == 0; }
int Close(int file) { return ::close(file); }

mode_t Umask() {
    // Read by setting it; the host has one thread.
    static const mode_t mask = [] {
        const mode_t old = ::umask(0022);
        ::umask(old);
        return old;
    }();
    return mask;
}

// The replaced file's permission bits, group and owner (each as far as
// the process may give them); a new file's mode as the umask makes it.
void TakeOldMode(int file, const fs::path& target) {
    struct stat old;
    if (::stat(target.c_str(), &old) != 0 || !S_ISREG(old.st_mode)) {
        (void)::fchmod(file, 0666 & ~Umask());
        return;
    }
    if (::fchown(file, old.st_uid, old.st_gid) != 0) (void)::fchown(file, static_cast<uid_t>(-1), old.st_gid);
    // After chown, which may clear the set-id bits.
    (void)::fchmod(file, old.st_mode & 07777);
}

// So that the rename itself survives a crash. File systems that cannot
// flush a folder (EINVAL) keep their own order.
bool FlushFolder(const fs::path& folder) {
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return true;
    const bool ok = ::fsync(dir) == 0 || errno == EINVAL || errno == EROFS;
    ::close(dir);
    return ok;
}

#endif

}  // namespace

int ReplaceByRename(const fs::path::value_type* from, const fs::path::value_type* to) {
    // Renaming one hard link over another of the same file does nothing
    // and succeeds: the name renamed from would stay.
    FileStamp a, b;
    if (StampOf(from, &a) && StampOf(to, &b) && a.identity == b.identity) {
#ifdef _WIN32
        return DeleteFileW(from) ? 0 : static_cast<int>(GetLastError());
#else
        return ::unlink(from) == 0 ? 0 : errno;
#endif
    }
#ifdef _WIN32
    return MoveFileExW(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) ? 0
                                                                                      : static_cast<int>(GetLastError());
#else
    return ::rename(from, to) == 0 ? 0 : errno;
#endif
}

std::string ReplaceProblem(int error) {
#ifdef _WIN32
    return std::error_code(error, std::system_category()).message();
#else
    return std::strerror(error);
#endif
}

bool WriteFileAtomically(const std::string& path, std::string_view text, std::string& problem) {
    const fs::path target(path);
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    // A random name, so that two hosts saving beside each other do not meet;
    // the exclusive open makes sure of it.
    std::random_device random;
    fs::path temporary;
    int file = -1, openError = 0;
    for (int attempt = 0; attempt < 8 && file < 0; ++attempt) {
        temporary = path + ".qxhost-" + std::to_string(random() % 1000000000u) + ".tmp";
        SignalsHeld held;
        file = OpenExclusive(temporary);
        openError = errno;
        if (file >= 0) SetSaveTemporary(&temporary);
        else if (openError != EEXIST) break;
    }
    if (file < 0) {
        problem = "cannot create a temporary file beside it: " + WhyNotCreated(openError);
        return false;
    }
    auto fail = [&](std::string why) {
        if (file >= 0) Close(file);
        SignalsHeld held;
        std::error_code ignored;
        fs::remove(temporary, ignored);
        SetSaveTemporary(nullptr);
        problem = std::move(why);
        return false;
    };
    for (std::size_t at = 0; at < text.size();) {
        const auto done = WriteSome(file, text.data() + at, text.size() - at);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return fail("cannot write the temporary file beside it: " + WhyNotWritten(done < 0 ? errno : ENOSPC));
        at += static_cast<std::size_t>(done);
    }
    TakeOldMode(file, target);
    if (!Flush(file)) return fail("cannot write the temporary file beside it: " + WhyNotWritten(errno));
    const int closed = Close(file);
    file = -1;
    if (closed != 0) return fail("cannot write the temporary file beside it: " + WhyNotWritten(errno));
    {
        SignalsHeld held;
        FileStamp stamp;
        const bool stamped = StampOf(temporary, &stamp);
        const int error = ReplaceByRename(temporary.c_str(), target.c_str());
        if (error != 0) {
            std::error_code ignored;
            fs::remove(temporary, ignored);
            SetSaveTemporary(nullptr);
            problem = "cannot replace the file: " + ReplaceProblem(error);
            return false;
        }
        SetSaveTemporary(nullptr);
        if (RunOutputs* record = RunOutputs::Active(); record && stamped) record->NoteWritten(path, stamp);
    }
    if (!FlushFolder(folder)) {
        problem = "saved, but the folder could not be flushed to the disk: " + std::string(std::strerror(errno));
        return false;
    }
    return true;
}

}  // namespace qxhost
