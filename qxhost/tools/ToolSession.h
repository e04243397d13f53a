// One tool activation as the host drives it. The session owns what the host
// hands the tool (the activation's local record, the callback table it
// fills, the event of every call, the draw access and its recorder) and
// checks every call as a plug-in validator would:
//
//   - the slots the host cannot do without are filled: release always,
//     handle and adjust while the count is above 0 (the other slots may be
//     null: an empty count means no handles, an empty draw draws nothing);
//   - the count is not negative;
//   - a handle the tool answers is in range: 0 (none), or H + 1 for a
//     handle H below the count, at a finite position;
//   - an adjust result is -1 or a handle below the count;
//   - the instance in the local record and the callback table stay as the
//     activation left them (the host keeps calling what activation gave);
//   - nothing draws through a draw access after its draw callback returned,
//     and a released tool is never called;
//   - with a module in the process whose allocation count the host can
//     see, the module's live allocations are back at their level from
//     before the activation once the tool is released (or refused).
//
// A violation is logged as `misuse tool.SLOT WHAT` (`misuse draw.OPERATION
// WHAT` for the draw access), the first of each check in an activation
// only, so a tool called per handle and per view does not flood the log.
// The host then carries on as Layout would: an empty slot is skipped (an
// empty handle answers none), a result is used as given.
#pragma once

#include <optional>
#include <set>
#include <string>

#include "module/host/ModuleDescriptor.h"
#include "module/host/Tool.h"
#include "qxhost/log/EventLog.h"
#include "qxhost/tools/DrawRecorder.h"

namespace qxhost {

// The module's count of live allocations; null when the host cannot see it
// (a module loaded from a file).
using AllocationCounter = int (*)();

class ToolSession {
public:
    explicit ToolSession(EventLog& log);
    ToolSession(const ToolSession&) = delete;
    ToolSession& operator=(const ToolSession&) = delete;

    // Calls the activation with a fresh local record and table; returns its
    // result. The session is active when that is 0. A tool still active is
    // released first.
    int Activate(const std::string& server, ActivateFunction activate, int version, GlobalLookup lookup,
                 AllocationCounter allocations);
    // Calls the release callback; nothing when no tool is active.
    void Release();
    bool Active() const { return active_; }
    const std::string& Name() const { return name_; }
    // What the activation stored as its instance (null when none is active).
    void* Instance() const { return instance_; }

    // The event handed to the callbacks; statements set its members.
    ToolEvent& Event() { return event_; }

    // The callbacks, checked. An empty count slot counts 0 and an empty
    // handle slot answers 0 (none); Adjust is empty when the slot is, and
    // Down, SendEvent and Draw false.
    int Count();
    int Handle(int handle, double out[3]);
    std::optional<int> Adjust(int handle);
    bool Down();
    bool SendEvent(int code);
    // Lets the tool draw into the view; the recorder holds what it drew
    // until the next draw. False when the slot is empty.
    bool Draw(int view, const Triple& eye, const Triple& direction);
    const DrawRecorder& Recorder() const { return recorder_; }
    DrawRecorder& Recorder() { return recorder_; }

    // Logs the first violation of `check` in this activation.
    void Violation(const std::string& entry, const char* check, const std::string& what);

private:
    // True when the slot is filled; logs it otherwise.
    bool Filled(const void* slot, const char* name);
    // True when the slot is filled; logs it when it is not and the tool
    // has handles (`count`, as KnownCount gives it).
    bool FilledWithHandles(const void* slot, const char* name, int count);
    // After every call: the local record and the table as activation left
    // them.
    void CheckUnchanged(const char* entry);
    // The count, asked quietly to check handle numbers (0 for an empty
    // slot); -1 when the tool answers a negative one.
    int KnownCount();
    void CheckAllocations(const char* entry, const char* when);

    EventLog& log_;
    bool active_ = false;
    std::string name_;
    ToolLocal local_{};         // handed to the activation
    ToolCallbackTable table_{};  // filled by the activation
    void* instance_ = nullptr;   // what activation stored, used for every call
    ToolCallbackTable callbacks_{};
    ToolEvent event_{};
    DrawRecorder recorder_;
    AllocationCounter allocations_ = nullptr;
    int allocationsBefore_ = 0;
    std::set<std::string> reported_;
};

}  // namespace qxhost
