/*
 * Identifies files by the numbers the system gives them, so that different paths to one file
 * compare equal. The stamp functions take a path or an open descriptor and fill in identity, size
 * and last write time through one helper per system. PlaceOf builds on StampOf and also covers a
 * file that cannot be stamped, by its folder and name; comparing two places then tells whether
 * they are the same.
 */
#include "qxhost/io/FileIdentity.h"

#include <system_error>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace qxhost {

namespace fs = std::filesystem;

namespace {

#ifdef _WIN32

bool StampOfHandle(HANDLE handle, FileStamp* stamp) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle, &info)) return false;
    stamp->identity.device = info.dwVolumeSerialNumber;
    // Widened before the shift, as shifting a 32-bit value by 32 is undefined. A high half of 1
    // and a low half of 2 give 0x100000002.
    stamp->identity.index = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
    stamp->size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
    // Counts 100-nanosecond steps here but nanoseconds in FromStat, so the number has meaning only
    // against stamps from the same system.
    stamp->modified = static_cast<std::int64_t>((std::uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32) |
                                                info.ftLastWriteTime.dwLowDateTime);
    return true;
}

// Compares ordinally and ignores case, whatever the locale: "A.lws" equals "a.LWS".
bool SameName(const fs::path& a, const fs::path& b) {
    const std::wstring& x = a.native();
    const std::wstring& y = b.native();
    return CompareStringOrdinal(x.c_str(), static_cast<int>(x.size()), y.c_str(), static_cast<int>(y.size()),
                                TRUE) == CSTR_EQUAL;
}

#else

void FromStat(const struct stat& info, FileStamp* stamp) {
    stamp->identity.device = static_cast<std::uint64_t>(info.st_dev);
    stamp->identity.index = static_cast<std::uint64_t>(info.st_ino);
    stamp->size = static_cast<std::uint64_t>(info.st_size);
    // 2 seconds and 5 nanoseconds become 2000000005.
    stamp->modified = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
}

bool SameName(const fs::path& a, const fs::path& b) { return a == b; }

#endif

}  // namespace

#ifdef _WIN32

bool StampOf(const fs::path::value_type* path, FileStamp* stamp) {
    // Backup semantics open folders too; no access is asked for, so that a
    // file open elsewhere without sharing can still be identified.
    HANDLE handle = CreateFileW(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    const bool ok = StampOfHandle(handle, stamp);
    CloseHandle(handle);
    return ok;
}

bool StampOfDescriptor(int descriptor, FileStamp* stamp) {
    const intptr_t raw = _get_osfhandle(descriptor);
    if (raw == -1) return false;
    HANDLE handle = reinterpret_cast<HANDLE>(raw);
    // Pipes and consoles are refused. The handle still belongs to the descriptor, so it is not
    // closed here.
    return GetFileType(handle) == FILE_TYPE_DISK && StampOfHandle(handle, stamp);
}

#else

bool StampOf(const fs::path::value_type* path, FileStamp* stamp) {
    struct stat info;
    // Follows symbolic links, so a link gets its target's stamp. Folders are accepted, which
    // PlaceOf relies on, while StampOfDescriptor takes regular files only.
    if (::stat(path, &info) != 0) return false;
    FromStat(info, stamp);
    return true;
}

bool StampOfDescriptor(int descriptor, FileStamp* stamp) {
    struct stat info;
    if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) return false;
    FromStat(info, stamp);
    return true;
}

#endif

bool FilePlace::operator==(const FilePlace& other) const {
    if (exists != other.exists || !(identity == other.identity)) return false;
    // For an existing file the identity is enough, so two hard links are equal. Otherwise the
    // identity is the folder's, and the names must match too.
    return exists || SameName(name, other.name);
}

bool PlaceOf(const fs::path& path, FilePlace* place) {
    FileStamp stamp;
    if (StampOf(path, &stamp)) {
        *place = {true, stamp.identity, {}};
        return true;
    }
    // A bare "a.lws" has no parent path, so the current folder stands in. If the folder cannot be
    // stamped either, the place is unknown and *place stays as it was.
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    if (!StampOf(folder, &stamp)) return false;
    *place = {false, stamp.identity, path.filename()};
    return true;
}

// The default also catches a regular file, so the caller must have ruled that type out.
std::string NotRegularFile(fs::file_type type) {
    switch (type) {
        case fs::file_type::directory: return "is a folder, not a regular file";
        case fs::file_type::character:
        case fs::file_type::block: return "is a device, not a regular file";
        case fs::file_type::fifo: return "is a pipe, not a regular file";
        case fs::file_type::socket: return "is a socket, not a regular file";
        default: return "is not a regular file";
    }
}

}  // namespace qxhost
