// The browser loads no libraries: the playground's module is linked in and
// attached, so a module file can only be refused.
#include "qxhost/loader/DynamicLibrary.h"

namespace qxhost {

void* OpenLibrary(const std::string&, std::string* error) {
    if (error) *error = "cannot be loaded as a library (the playground has its module built in)";
    return nullptr;
}

void* FindLibrarySymbol(void*, const char*) { return nullptr; }

void CloseLibrary(void*) {}

}  // namespace qxhost
