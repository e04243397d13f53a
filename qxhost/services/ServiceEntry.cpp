#include "qxhost/services/ServiceEntry.h"

#include <string>

#include "qxhost/services/ServiceState.h"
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

namespace qxhost {

namespace {

const char* serviceFault = nullptr;

}  // namespace

void NoteServiceFault(const char* what) noexcept {
    if (!serviceFault) serviceFault = what;
}

const char* TakeServiceFault() noexcept {
    const char* fault = serviceFault;
    serviceFault = nullptr;
    return fault;
}

}  // namespace qxhost
