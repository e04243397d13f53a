// Every host function the module calls (service entries, the global
// lookup, the command functions, the draw access) is handed to it as
// Guard<Function>: the module is built without exceptions and cannot be
// unwound, so whatever the host throws inside (an allocation that fails)
// stops at the boundary. The entry then answers as it does for any
// failure (zero, null, nothing), and the statement that called the module
// fails when the module returns (TakeServiceFault).
#pragma once

#include <new>

namespace qxhost {

// Notes the first fault since the last TakeServiceFault.
void NoteServiceFault(const char* what) noexcept;
// The fault noted ("out of memory", ...) and forgets it; null when none.
const char* TakeServiceFault() noexcept;

template <auto Function>
struct Guarded;

template <typename R, typename... A, R (*Function)(A...)>
struct Guarded<Function> {
    static R Call(A... args) noexcept {
        try {
            return Function(args...);
        } catch (const std::bad_alloc&) {
            NoteServiceFault("out of memory");
        } catch (...) {
            NoteServiceFault("a host service failed");
        }
        return R();
    }
};

template <auto Function>
inline constexpr auto Guard = &Guarded<Function>::Call;

}  // namespace qxhost
