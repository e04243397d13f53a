/*
 * Holds one pending fault for the whole process, by pointer, so the text must outlive the note, as
 * Guard's literals do.
 */
#include "qxhost/state/Guarded.h"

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
