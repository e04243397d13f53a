#include "qxhost/io/AtomicFile.h"

#include <cerrno>
#include <cstring>
#include <system_error>

#include "qxhost/io/FileIdentity.h"
#include "qxhost/io/Path.h"
#include "qxhost/io/SaveSignals.h"
#include "qxhost/io/SaveTarget.h"
#include "qxhost/io/SiblingName.h"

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

void RemoveFile(const fs::path::value_type* path) {
#ifdef _WIN32
    _wremove(path);
#else
    ::unlink(path);
#endif
}

std::string ReplaceProblem(int error) {
#ifdef _WIN32
    return std::error_code(error, std::system_category()).message();
#else
    return std::strerror(error);
#endif
}

namespace {

// The temporary file of one save while it is being written: closed and
// removed however the save ends (a failure, an exception), unless it was
// renamed over the target. A signal meanwhile removes it too.
class Temporary {
public:
    ~Temporary() {
        if (file_ >= 0) qxhost::Close(file_);
        if (path_.empty()) return;
        SignalsHeld held;
        std::error_code ignored;
        fs::remove(path_, ignored);
        SetSaveTemporary(nullptr);
        if (RunOutputs* record = RunOutputs::Active()) record->NoteTemporary(target_, {});
    }
    // Creates it beside `target` under a fresh random name; false with the
    // error number (errno) when it cannot be made.
    bool Create(const std::string& target, int* error) {
        // The exclusive open makes sure that the name is this save's alone.
        RunOutputs* record = RunOutputs::Active();
        FreshSiblingName(target, "tmp", [&](const fs::path& name) {
            SignalsHeld held;
            // Noted before it exists: a run killed from here on leaves it
            // to whoever takes the target's lock over.
            if (record) record->NoteTemporary(target, name);
            file_ = OpenExclusive(name);
            *error = errno;
            if (file_ < 0) return *error == EEXIST;
            target_ = target;
            path_ = name;
            SetSaveTemporary(&path_);
            return false;
        });
        if (file_ < 0 && record) record->NoteTemporary(target, {});
        return file_ >= 0;
    }
    int File() const { return file_; }
    const fs::path& Path() const { return path_; }
    // Closes it; false with errno set when the close reports an error.
    bool Close() {
        const int closed = qxhost::Close(file_);
        file_ = -1;
        return closed == 0;
    }
    // It has become the target (signals held).
    void Renamed() {
        path_.clear();
        SetSaveTemporary(nullptr);
        if (RunOutputs* record = RunOutputs::Active()) record->NoteTemporary(target_, {});
    }

private:
    int file_ = -1;
    std::string target_;
    fs::path path_;
};

}  // namespace

bool WriteFileAtomically(const std::string& path, std::string_view text, std::string* error) {
    const fs::path target = SystemPath(path);
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    Temporary temporary;
    int why = 0;
    if (!temporary.Create(path, &why)) {
        *error = path + ": cannot create a temporary file beside it: " + WhyNotCreated(why);
        return false;
    }
    auto notWritten = [&](int number) {
        *error = path + ": cannot write the temporary file beside it: " + WhyNotWritten(number);
        return false;
    };
    for (std::size_t at = 0; at < text.size();) {
        const auto done = WriteSome(temporary.File(), text.data() + at, text.size() - at);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return notWritten(done < 0 ? errno : ENOSPC);
        at += static_cast<std::size_t>(done);
    }
    TakeOldMode(temporary.File(), target);
    if (!Flush(temporary.File())) return notWritten(errno);
    if (!temporary.Close()) return notWritten(errno);
    {
        SignalsHeld held;
        FileStamp stamp;
        const bool stamped = StampOf(temporary.Path(), &stamp);
        RunOutputs* record = RunOutputs::Active();
        if (record && stamped) record->NoteWriting(path, stamp);
        why = ReplaceByRename(temporary.Path().c_str(), target.c_str());
        if (why != 0) {
            *error = path + ": cannot replace the file: " + ReplaceProblem(why);
            return false;
        }
        temporary.Renamed();
        if (record && stamped) record->NoteWritten(path, stamp);
    }
    if (!FlushFolder(folder)) {
        const int number = errno;
        *error = path + ": saved, but the folder could not be flushed to the disk: " + std::strerror(number);
        return false;
    }
    return true;
}

}  // namespace qxhost
