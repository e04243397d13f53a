/*
 * Words the misuse lines for ServiceEntry's failed checks; each ends in LogMisuse, which drops the
 * line when there is no host.
 */
#include "qxhost/services/ServiceEntry.h"

#include <string>

#include "qxhost/state/ServiceState.h"
#include "qxhost/text/HexText.h"

namespace qxhost {

void ServiceEntry::LogMisuse(Host* host, const char* name, std::string_view what) {
    if (host) host->Log().Misuse(name, what);
}

// Without a host the answer is false even for a good pointer, so an entry that passes Given may
// use its host.
bool ServiceEntry::RefuseNull(Host* host, const char* name, const void* pointer, std::string_view what) {
    if (!host) return false;
    if (pointer) return true;
    LogMisuse(host, name, std::string("null ") += what);
    return false;
}

void ServiceEntry::RefuseItem(Host* host, const char* name, ItemId id) {
    LogMisuse(host, name, id ? "unknown item #" + HexText(id) : std::string("no item (0)"));
}

void ServiceEntry::Refuse(Host* host, const char* name, const void* handle, const char* what) {
    LogMisuse(host, name, std::string(handle ? "unknown " : "null ") + what);
}

}  // namespace qxhost
