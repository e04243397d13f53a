// The batch's child processes on Windows: CreateProcessW, with standard
// error in a temporary file deleted when it is closed. Each child is a
// process group of its own, so that it can be asked to stop alone, by a
// Ctrl+Break event (qxhost undoes its saves on one); the batch takes the
// console's Ctrl+C and Ctrl+Break itself and stops its children so.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "qxhost/batch/ChildProcess.h"
#include "qxhost/batch/WindowsCommandLine.h"
#include "qxhost/io/Path.h"

namespace qxhost::batch {

struct Children::Child {
    int id = 0;
    HANDLE process = nullptr;
    DWORD processId = 0;  // and its process group's
    HANDLE errorFile = INVALID_HANDLE_VALUE;  // deleted when closed
    ~Child() {
        if (process) CloseHandle(process);
        if (errorFile != INVALID_HANDLE_VALUE) CloseHandle(errorFile);
    }
};

namespace {

std::string WindowsError(DWORD code) {
    wchar_t* text = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message = text ? Utf8Text(text) : "";
    if (text) LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.'))
        message.pop_back();
    return message.empty() ? "Windows error " + std::to_string(code) : message;
}

HANDLE NullDevice() {
    static HANDLE device = [] {
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        return CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                           OPEN_EXISTING, 0, nullptr);
    }();
    return device;
}

// Set from the console's handler thread while Children lives.
HANDLE stopEvent = nullptr;
std::atomic<int> stopAsked{0};

BOOL WINAPI OnConsoleControl(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    stopAsked = event == CTRL_C_EVENT ? SIGINT : SIGBREAK;
    SetEvent(stopEvent);
    return TRUE;
}

}  // namespace

Children::Children() {
    // A crashing child must end, not wait for someone to close a dialog;
    // children inherit the mode.
    SetErrorMode(GetErrorMode() | SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    // Children in groups of their own take no Ctrl+C from the console: the
    // batch takes it and stops them.
    stopEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

Children::~Children() {
    for (auto& child : running_) {
        TerminateProcess(child->process, 1);
        WaitForSingleObject(child->process, INFINITE);
    }
    SetConsoleCtrlHandler(OnConsoleControl, FALSE);
    CloseHandle(stopEvent);
    stopEvent = nullptr;
}

// One wait takes MAXIMUM_WAIT_OBJECTS handles: the children and the stop event.
std::size_t Children::MostAtOnce() { return MAXIMUM_WAIT_OBJECTS - 1; }

int Children::Start(const std::vector<std::string>& args, std::string* error) {
    auto child = std::make_unique<Children::Child>();
    wchar_t folder[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
    if (length == 0 || length > MAX_PATH) {
        *error = "no folder for temporary files: " + WindowsError(GetLastError());
        return -1;
    }
    static unsigned counter = 0;
    const std::wstring errorName = std::wstring(folder) + L"qxhost-batch-" + std::to_wstring(GetCurrentProcessId()) +
                                   L"-" + std::to_wstring(counter++) + L".err";
    // Inheritable only while this child starts, so that no other child holds it.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    child->errorFile = CreateFileW(errorName.c_str(), GENERIC_READ | GENERIC_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit, CREATE_ALWAYS,
                                   FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (child->errorFile == INVALID_HANDLE_VALUE) {
        *error = "cannot create a temporary file for its standard error: " + WindowsError(GetLastError());
        return -1;
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = NullDevice();
    startup.hStdOutput = NullDevice();
    startup.hStdError = child->errorFile;
    const std::wstring program = WideText(args[0]);
    std::wstring line = WideText(WindowsCommandLine(args));
    PROCESS_INFORMATION started{};
    BOOL ok = FALSE;
    DWORD why = 0;
    // Wine reports a child whose loader died before the child was set up
    // (it happens, rarely, on a loaded machine) as an internal error. That
    // child ran none of its program, so starting it again repeats nothing;
    // every other failure is reported at once.
    for (int attempt = 1;; ++attempt) {
        ok = CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_NEW_PROCESS_GROUP, nullptr,
                            nullptr, &startup, &started);
        why = GetLastError();
        if (ok || why != ERROR_INTERNAL_ERROR || attempt == 3) break;
        Sleep(100 * attempt);
    }
    SetHandleInformation(child->errorFile, HANDLE_FLAG_INHERIT, 0);
    if (!ok) {
        *error = "cannot start " + args[0] + ": " + WindowsError(why);
        return -1;
    }
    CloseHandle(started.hThread);
    child->process = started.hProcess;
    child->processId = started.dwProcessId;
    child->id = nextId_++;
    running_.push_back(std::move(child));
    return running_.back()->id;
}

std::vector<EndedChild> Children::Wait(double seconds) {
    std::vector<EndedChild> ended;
    if (!stopSignal_) stopSignal_ = stopAsked;
    if (running_.empty()) return ended;
    std::vector<HANDLE> handles;
    for (auto& child : running_) handles.push_back(child->process);
    if (!stopSignal_) handles.push_back(stopEvent);
    const DWORD timeout = static_cast<DWORD>(std::clamp(seconds * 1000.0, 0.0, 86400000.0));
    WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE, timeout);
    if (!stopSignal_) stopSignal_ = stopAsked;
    for (auto it = running_.begin(); it != running_.end();) {
        Children::Child& child = **it;
        if (WaitForSingleObject(child.process, 0) != WAIT_OBJECT_0) {
            ++it;
            continue;
        }
        EndedChild end;
        end.id = child.id;
        DWORD code = 0;
        GetExitCodeProcess(child.process, &code);
        // Exception codes (0xC0000005 and the like) have the top bits set;
        // no program returns them as a status.
        if (code >= 0xC0000000u) {
            char hex[16];
            std::snprintf(hex, sizeof hex, "0x%08lX", static_cast<unsigned long>(code));
            end.end.how = std::string("ended by exception ") + hex;
        } else {
            end.end.exited = true;
            end.end.code = static_cast<int>(code);
        }
        LARGE_INTEGER start{};
        SetFilePointerEx(child.errorFile, start, nullptr, FILE_BEGIN);
        std::string text(KeptErrorBytes, '\0');
        DWORD read = 0;
        if (!ReadFile(child.errorFile, text.data(), static_cast<DWORD>(text.size()), &read, nullptr)) read = 0;
        text.resize(read);
        end.errorText = std::move(text);
        ended.push_back(std::move(end));
        it = running_.erase(it);
    }
    return ended;
}

void Children::Terminate(int id) {
    // Its group's Ctrl+Break; ended at once where no console carries one.
    for (auto& child : running_)
        if (child->id == id && !GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, child->processId))
            TerminateProcess(child->process, 1);
}

bool Children::TakeContinued() { return false; }

void Children::Kill(int id) {
    for (auto& child : running_)
        if (child->id == id) TerminateProcess(child->process, 1);
}

void EndBySignal(int signal) {
    std::signal(signal, SIG_DFL);
    std::raise(signal);
    std::_Exit(128 + signal);
}

std::string CurrentExecutable(const char* argv0) {
    wchar_t path[MAX_PATH + 1];
    const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH + 1);
    if (n > 0 && n <= MAX_PATH) return Utf8Text(std::wstring_view(path, n));
    return argv0 ? argv0 : "qxhost.exe";
}

bool StandardErrorIsTerminal() {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

}  // namespace qxhost::batch
