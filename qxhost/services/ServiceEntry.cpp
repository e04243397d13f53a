#include "qxhost/services/ServiceEntry.h"

#include <string>

#include "qxhost/state/ServiceState.h"
#include "qxhost/text/HexText.h"

namespace qxhost {

void ServiceEntry::Misuse(std::string_view what) const {
    if (host_) host_->Log().Misuse(name_, what);
}

bool ServiceEntry::RefuseNull(const void* pointer, std::string_view what) const {
    if (!host_) return false;
    if (pointer) return true;
    Misuse(std::string("null ") += what);
    return false;
}

void ServiceEntry::RefuseItem(ItemId id) const {
    Misuse(id ? "unknown item #" + HexText(id) : std::string("no item (0)"));
}

void ServiceEntry::Refuse(const void* handle, const char* what) const {
    Misuse(std::string(handle ? "unknown " : "null ") + what);
}

}  // namespace qxhost
