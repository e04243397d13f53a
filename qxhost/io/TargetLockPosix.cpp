// TargetLock on POSIX systems: flock(2) on the lock file, which the
// system lets go when the process ends however it ends.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "qxhost/io/TargetLockSystem.h"

namespace qxhost::lock_system {

namespace fs = std::filesystem;

namespace {

std::string ReadDescriptor(int fd) {
    std::string text;
    char buffer[512];
    for (off_t at = 0; text.size() < 64 * 1024;) {
        const ssize_t n = pread(fd, buffer, sizeof buffer, at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
        at += n;
    }
    return text;
}

// A lock file this user may not write: Held while its process lives (a
// shared lock is enough to tell), else Foreign.
Opened OpenForeign(const fs::path& path) {
    int fd;
    do fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return errno == ENOENT ? Opened::Failed : Opened::Foreign;
    int locked;
    do locked = ::flock(fd, LOCK_SH | LOCK_NB);
    while (locked != 0 && errno == EINTR);
    const int error = errno;
    ::close(fd);
    return locked != 0 && error == EWOULDBLOCK ? Opened::Held : Opened::Foreign;
}

}  // namespace

Opened Open(const fs::path& path, std::intptr_t* handle, FileIdentity* identity) {
    // The holder removes the file as it lets go: a lock taken on a file
    // that is no longer the one at `path` is taken again.
    for (int attempt = 0; attempt < 100; ++attempt) {
        int fd;
        do fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
        while (fd < 0 && errno == EINTR);
        // Another user's lock in a folder both may write: a save could
        // still replace the target, so the lock is not passed over.
        if (fd < 0 && (errno == EACCES || errno == EPERM)) return OpenForeign(path);
        if (fd < 0) return Opened::Failed;
        int locked;
        do locked = ::flock(fd, LOCK_EX | LOCK_NB);
        while (locked != 0 && errno == EINTR);
        if (locked != 0) {
            const int error = errno;
            ::close(fd);
            return error == EWOULDBLOCK ? Opened::Held : Opened::Failed;
        }
        struct stat open {}, named {};
        if (::fstat(fd, &open) == 0 && ::lstat(path.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
            open.st_ino == named.st_ino) {
            *handle = fd;
            identity->device = static_cast<std::uint64_t>(open.st_dev);
            identity->index = static_cast<std::uint64_t>(open.st_ino);
            return Opened::Taken;
        }
        ::close(fd);
    }
    return Opened::Failed;
}

std::string Read(std::intptr_t handle) { return ReadDescriptor(static_cast<int>(handle)); }

std::string ReadHolder(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return "";
    std::string text = ReadDescriptor(fd);
    ::close(fd);
    return text;
}

void Rewrite(std::intptr_t handle, std::string_view text) {
    const int fd = static_cast<int>(handle);
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::pwrite(fd, text.data() + done, text.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    (void)::ftruncate(fd, static_cast<off_t>(text.size()));
}

void RemoveAndClose(std::intptr_t handle, const fs::path::value_type* path) {
    // Removed while still locked, so that no other process takes a file
    // that is about to go.
    ::unlink(path);
    ::close(static_cast<int>(handle));
}

int ProcessId() { return static_cast<int>(::getpid()); }

std::string HostName() {
    char name[HOST_NAME_MAX + 1] = {};
    if (::gethostname(name, sizeof name - 1) != 0) return "";
    return name;
}

}  // namespace qxhost::lock_system
