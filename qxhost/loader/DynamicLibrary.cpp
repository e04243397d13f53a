#include "qxhost/loader/DynamicLibrary.h"

#if defined(_WIN32)
#include <windows.h>

#include <filesystem>
#include <system_error>

#include "qxhost/io/Path.h"
#else
#include <dlfcn.h>
#endif

namespace qxhost {

#if defined(_WIN32)

void* OpenLibrary(const std::string& path, std::string* error) {
    // A relative name is looked for along the DLL search path, the
    // program's folder first: the file the user named is loaded by its
    // full name.
    std::error_code ec;
    std::filesystem::path file = std::filesystem::absolute(SystemPath(path), ec);
    if (ec) file = SystemPath(path);
    HMODULE library = LoadLibraryW(file.c_str());
    if (!library && error) *error = "cannot be loaded as a library (Windows error " + std::to_string(GetLastError()) + ")";
    return reinterpret_cast<void*>(library);
}

void* FindLibrarySymbol(void* library, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void CloseLibrary(void* library) {
    if (library) FreeLibrary(static_cast<HMODULE>(library));
}

#else

void* OpenLibrary(const std::string& path, std::string* error) {
    // A bare file name would make dlopen search the library path instead of
    // opening the file the user named.
    std::string name = path.find('/') == std::string::npos ? "./" + path : path;
    // RTLD_NOW makes an unresolved symbol fail here, not at its first call; RTLD_LOCAL keeps the
    // library's symbols from resolving those of libraries loaded later.
    void* library = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library && error) {
        // dlerror clears its text as it returns it, so it is called once and kept.
        const char* why = dlerror();
        *error = std::string("cannot be loaded as a library") + (why ? ": " + std::string(why) : "");
    }
    return library;
}

void* FindLibrarySymbol(void* library, const char* name) { return dlsym(library, name); }

void CloseLibrary(void* library) {
    if (library) dlclose(library);
}

#endif

}  // namespace qxhost
