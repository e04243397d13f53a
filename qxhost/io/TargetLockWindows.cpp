// TargetLock on Windows: the lock file held open without write sharing;
// the system closes it when the process ends however it ends.
#include <windows.h>

#include "qxhost/io/Path.h"
#include "qxhost/io/TargetLockSystem.h"

namespace qxhost::lock_system {

namespace fs = std::filesystem;

namespace {

HANDLE AsHandle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

std::string ReadHandle(HANDLE file) {
    LARGE_INTEGER start{};
    if (!SetFilePointerEx(file, start, nullptr, FILE_BEGIN)) return "";
    std::string text(64 * 1024, '\0');
    DWORD read = 0;
    if (!ReadFile(file, text.data(), static_cast<DWORD>(text.size()), &read, nullptr)) read = 0;
    text.resize(read);
    return text;
}

// A lock file this user may not write (another user's, on a share): Held
// while a holder has it open for writing, else Foreign, as on POSIX. With
// no file there the folder refused it, and the save says why.
Opened OpenForeign(const fs::path& path) {
    if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) return Opened::Failed;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_SHARING_VIOLATION ? Opened::Held : Opened::Foreign;
    CloseHandle(file);
    return Opened::Foreign;
}

}  // namespace

Opened Open(const fs::path& path, std::intptr_t* handle, FileIdentity* identity) {
    // A lock file its holder is removing refuses to open for a moment.
    for (int attempt = 0;; ++attempt) {
        HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            BY_HANDLE_FILE_INFORMATION info;
            if (GetFileInformationByHandle(file, &info)) {
                identity->device = info.dwVolumeSerialNumber;
                identity->index = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
            }
            *handle = reinterpret_cast<std::intptr_t>(file);
            return Opened::Taken;
        }
        const DWORD error = GetLastError();
        if (error == ERROR_SHARING_VIOLATION) return Opened::Held;
        if (error != ERROR_ACCESS_DENIED) return Opened::Failed;
        if (attempt == 50) return OpenForeign(path);
        Sleep(10);
    }
}

std::string Read(std::intptr_t handle) { return ReadHandle(AsHandle(handle)); }

std::string ReadHolder(const fs::path& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return "";
    std::string text = ReadHandle(file);
    CloseHandle(file);
    return text;
}

void Rewrite(std::intptr_t handle, std::string_view text) {
    HANDLE file = AsHandle(handle);
    LARGE_INTEGER start{};
    if (!SetFilePointerEx(file, start, nullptr, FILE_BEGIN)) return;
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    SetEndOfFile(file);
}

void RemoveAndClose(std::intptr_t handle, const fs::path::value_type*) {
    // Deleted through the lock's own handle, as it closes.
    FILE_DISPOSITION_INFO remove{TRUE};
    SetFileInformationByHandle(AsHandle(handle), FileDispositionInfo, &remove, sizeof remove);
    CloseHandle(AsHandle(handle));
}

int ProcessId() { return static_cast<int>(GetCurrentProcessId()); }

std::string HostName() {
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1];
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    return GetComputerNameW(name, &size) ? Utf8Text(std::wstring_view(name, size)) : std::string();
}

}  // namespace qxhost::lock_system
