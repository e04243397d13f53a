/*
 * Runs one tool at a time through its callbacks and logs where it breaks the rules. Activate lets
 * the tool fill a table, then keeps a copy; later calls go through that copy, and CheckUnchanged
 * compares it with the table the tool can still reach. Calls to count, handle, adjust and down
 * share one event record. Release ends the tool and empties the copy, after which the other calls
 * find no callback. Violation funnels the reports into the log, one for each kind of check per
 * activation.
 */
#include "qxhost/tools/ToolSession.h"

#include <cmath>
#include <cstring>

namespace qxhost {

namespace {

bool SameTable(const ToolCallbackTable& a, const ToolCallbackTable& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace

ToolSession::ToolSession(EventLog& log) : log_(log) {}

int ToolSession::Activate(const std::string& server, ActivateFunction activate, int version, GlobalLookup lookup,
                          AllocationCounter allocations) {
    // The previous tool must go first: its release still needs the old instance, callbacks and
    // allocation baseline, which are replaced below.
    Release();
    name_ = server;
    reported_.clear();
    allocations_ = allocations;
    // Taken before the tool runs, so that whatever it allocates from here on shows up as a
    // difference at release.
    allocationsBefore_ = allocations ? allocations() : 0;
    local_ = ToolLocal{nullptr, &table_};
    table_ = ToolCallbackTable{};
    event_ = ToolEvent{};
    int status = activate(version, lookup, &local_, nullptr);
    if (status != 0) {
        // A refused activation keeps nothing.
        CheckAllocations("tool.activate", ("after status " + std::to_string(status)).c_str());
        return status;
    }
    active_ = true;
    instance_ = local_.instance;
    // From here on the calls use this copy, so a tool that rewrites its table can't redirect them.
    callbacks_ = table_;
    return status;
}

void ToolSession::Release() {
    if (!active_) return;
    // Cleared before the callback runs, so a nested Release returns at once instead of releasing
    // the instance twice.
    active_ = false;
    if (Filled(reinterpret_cast<const void*>(callbacks_.release), "release")) callbacks_.release(instance_);
    CheckAllocations("tool.release", "after release");
    instance_ = nullptr;
    callbacks_ = ToolCallbackTable{};
}

void ToolSession::Violation(const std::string& entry, const char* check, const std::string& what) {
    // The set is keyed by the check alone, not the entry: "table" reported from tool.down stays
    // silent when tool.draw finds it again, until the next activation clears the set.
    if (!reported_.insert(check).second) return;
    log_.Misuse(entry, what);
}

bool ToolSession::Filled(const void* slot, const char* name) {
    if (slot) return true;
    Violation(std::string("tool.") + name, name, std::string("the tool filled no ") + name + " callback");
    return false;
}

// A missing callback is misuse only when the tool claims handles; with a count of 0, or an unknown
// one of -1, it is accepted quietly.
bool ToolSession::FilledWithHandles(const void* slot, const char* name, int count) {
    if (slot) return true;
    if (count > 0)
        Violation(std::string("tool.") + name, name,
                  std::string("the tool filled no ") + name + " callback, but its count is " + std::to_string(count));
    return false;
}

void ToolSession::CheckUnchanged(const char* entry) {
    if (local_.instance != instance_ || local_.callbacks != &table_)
        Violation(entry, "instance", "the tool changed its local record after activation (the host keeps the first instance)");
    if (!SameTable(table_, callbacks_))
        Violation(entry, "table", "the tool changed its callback table after activation (the host keeps the first)");
}

void ToolSession::CheckAllocations(const char* entry, const char* when) {
    if (!allocations_) return;
    int now = allocations_();
    if (now != allocationsBefore_)
        Violation(entry, "allocations",
                  "the module's live allocations: " + std::to_string(now) + " " + when + ", " +
                      std::to_string(allocationsBefore_) + " before the activation");
}

// Asks for the count as a bound for the checks in Handle and Adjust. A negative answer becomes -1,
// meaning unknown, and isn't reported here; Count does that.
int ToolSession::KnownCount() {
    if (!callbacks_.count) return 0;
    int count = callbacks_.count(instance_, &event_);
    CheckUnchanged("tool.count");
    return count >= 0 ? count : -1;
}

int ToolSession::Count() {
    if (!callbacks_.count) return 0;
    int count = callbacks_.count(instance_, &event_);
    CheckUnchanged("tool.count");
    if (count < 0) Violation("tool.count", "negative", "count " + std::to_string(count) + " is negative");
    return count;
}

// Returns the tool's answer as it came, even after logging it. The answer is 0 for no position or
// the handle plus one, so handle 0 answers 1. The checks form one chain and only the first that
// fails is logged: with a count of 3, handle 3 answering 4 passes the first but fails the range.
int ToolSession::Handle(int handle, double out[3]) {
    int count = KnownCount();
    if (!FilledWithHandles(reinterpret_cast<const void*>(callbacks_.handle), "handle", count)) return 0;
    int result = callbacks_.handle(instance_, &event_, handle, out);
    CheckUnchanged("tool.handle");
    const std::string h = "handle " + std::to_string(handle);
    if (result != 0 && result != handle + 1)
        Violation("tool.handle", "result",
                  h + " answered " + std::to_string(result) + " (0 or " + std::to_string(handle + 1) + " expected)");
    else if (result != 0 && count >= 0 && (handle < 0 || handle >= count))
        Violation("tool.handle", "range", h + " answered, but the count is " + std::to_string(count));
    else if (result != 0 && !(std::isfinite(out[0]) && std::isfinite(out[1]) && std::isfinite(out[2])))
        Violation("tool.handle", "position", h + " answered with a position that is not finite");
    return result;
}

// No value means there is no callback to ask, which differs from -1, an answer the tool may give.
// With a count of 3 the accepted results are -1, 0, 1 and 2; with an unknown count only the lower
// bound is checked.
std::optional<int> ToolSession::Adjust(int handle) {
    int count = KnownCount();
    if (!FilledWithHandles(reinterpret_cast<const void*>(callbacks_.adjust), "adjust", count)) return std::nullopt;
    int result = callbacks_.adjust(instance_, &event_, handle);
    CheckUnchanged("tool.adjust");
    if (result != -1 && (result < 0 || (count >= 0 && result >= count)))
        Violation("tool.adjust", "result",
                  "result " + std::to_string(result) + " is neither -1 nor a handle" +
                      (count >= 0 ? " below the count " + std::to_string(count) : std::string()));
    return result;
}

bool ToolSession::Down() {
    if (!callbacks_.down) return false;
    callbacks_.down(instance_, &event_);
    CheckUnchanged("tool.down");
    return true;
}

bool ToolSession::SendEvent(int code) {
    if (!callbacks_.event) return false;
    callbacks_.event(instance_, code);
    CheckUnchanged("tool.event");
    return true;
}

bool ToolSession::Draw(int view, const Triple& eye, const Triple& direction) {
    // Runs even without a draw callback, so the record is then empty rather than left over from an
    // earlier view.
    recorder_.Begin(view, eye, direction);
    bool filled = callbacks_.draw != nullptr;
    if (filled) callbacks_.draw(instance_, recorder_.Access());
    // Closes the access as soon as the callback is back, so a tool that kept the pointer is caught
    // on its next call.
    recorder_.End();
    if (filled) CheckUnchanged("tool.draw");
    return filled;
}

}  // namespace qxhost
