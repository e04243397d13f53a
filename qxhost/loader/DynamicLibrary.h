// The one place that knows how the platform opens a shared library
// (dlopen on POSIX, LoadLibrary on Windows).
#pragma once

#include <string>

namespace qxhost {

// Opens the library at `path`. Returns its handle, or null with a reason in
// *error (the platform's own text where it gives one).
void* OpenLibrary(const std::string& path, std::string* error);

// The address of the exported symbol `name`, or null when it has none.
void* FindLibrarySymbol(void* library, const char* name);

// Closes a handle of OpenLibrary; null is ignored.
void CloseLibrary(void* library);

}  // namespace qxhost
