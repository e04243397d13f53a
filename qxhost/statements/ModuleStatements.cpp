// Statements that drive the module: commands, the tool, panels, loading.
#include <cmath>
#include <optional>

#include "qxhost/Host.h"
#include "qxhost/io/SaveTarget.h"
#include "qxhost/picture/SvgPicture.h"
#include "qxhost/picture/ViewGeometry.h"
#include "qxhost/script/StatementTable.h"
#include "qxhost/statements/Statements.h"
#include "qxhost/tools/DrawRecorder.h"

namespace qxhost {

namespace {

// Views side by side in one picture: wide enough to compare a few, small
// enough to read.
constexpr std::size_t MaxPictureViews = 8;

// The active tool's session, or null after Fail.
ToolSession* NeedTool(Host& host, const Statement& s) {
    // The session belongs to the host; callers borrow it for one statement and must not keep it,
    // since RunDrop releases the tool.
    if (host.Tool().Active()) return &host.Tool();
    host.Fail(s, "no tool is active (use tool SERVER first)");
    return nullptr;
}

}  // namespace

ExitStatus RunRun(Host& host, const Statement& s) { return host.RunCommand(s, s.Find("SERVER")->Text()); }

ExitStatus RunTool(Host& host, const Statement& s) { return host.ActivateTool(s, s.Find("SERVER")->Text()); }

ExitStatus RunDown(Host& host, const Statement& s) {
    ToolSession* tool = NeedTool(host, s);
    if (!tool) return ExitStatus::Failure;
    ToolEvent& event = tool->Event();
    // The event lives in the session and is reused by later statements. RunAdjust does not write
    // the flags, so the constrain choice made here carries over into the drag that follows.
    event.flags = s.Has("constrain") ? ToolEventConstrain : 0;
    // A new drag starts from no movement; otherwise the displacement of the previous drag would
    // still be in the event.
    event.displacement[0] = event.displacement[1] = event.displacement[2] = 0;
    event.view = 0;
    tool->Down();
    return ExitStatus::Success;
}

ExitStatus RunAdjust(Host& host, const Statement& s) {
    ToolSession* tool = NeedTool(host, s);
    if (!tool) return ExitStatus::Failure;
    ToolEvent& event = tool->Event();
    int handle = static_cast<int>(s.Find("H")->integer);
    // The two forms fill different members: "at" gives a position in whole numbers, the other form
    // a displacement along three axes. Whichever is not given keeps what the event held before.
    if (s.Has("at")) {
        event.position[0] = static_cast<int>(s.Find("X")->integer);
        event.position[1] = static_cast<int>(s.Find("Y")->integer);
    } else {
        event.displacement[0] = s.Find("DX")->number;
        event.displacement[1] = s.Find("DY")->number;
        event.displacement[2] = s.Find("DZ")->number;
    }
    event.view = 0;
    // An empty result means there is no answer to log; the statement still succeeds. An answer of
    // 0 is a result and is logged.
    if (std::optional<int> result = tool->Adjust(handle)) host.Log().Adjust(handle, *result);
    return ExitStatus::Success;
}

ExitStatus RunHandle(Host& host, const Statement& s) {
    ToolSession* tool = NeedTool(host, s);
    if (!tool) return ExitStatus::Failure;
    int handle = static_cast<int>(s.Find("H")->integer);
    // The view is set each time, falling back to 0, so that one from an earlier statement does not
    // linger in the event.
    tool->Event().view = s.Has("VIEW") ? static_cast<int>(s.Find("VIEW")->integer) : 0;
    // Starts as NaN so that a coordinate the tool leaves unwritten shows up as such in the log
    // instead of looking like a real 0.
    double out[3] = {std::nan(""), std::nan(""), std::nan("")};
    // A return of 0 means the tool has no such handle; out is then ignored and a separate line is
    // logged.
    if (tool->Handle(handle, out) != 0) host.Log().Handle(handle, out);
    else host.Log().HandleNone(handle);
    return ExitStatus::Success;
}

ExitStatus RunCount(Host& host, const Statement& s) {
    ToolSession* tool = NeedTool(host, s);
    if (!tool) return ExitStatus::Failure;
    host.Log().Count(tool->Count());
    return ExitStatus::Success;
}

ExitStatus RunDraw(Host& host, const Statement& s) {
    ToolSession* tool = NeedTool(host, s);
    if (!tool) return ExitStatus::Failure;
    int view = static_cast<int>(s.Find("VIEW")->integer);
    const std::vector<View>& views = host.GetScene().views;
    if (view < 0 || static_cast<std::size_t>(view) >= views.size())
        return host.Fail(s, "no view " + std::to_string(view));
    ViewFrame frame = FrameOfView(views[static_cast<std::size_t>(view)]);
    tool->Draw(view, frame.eye, frame.forward);
    const DrawRecorder& recorder = tool->Recorder();
    host.Log().Draw(view, recorder.Counts());
    for (const DrawnShape& shape : recorder.Shapes())
        if (shape.kind == DrawnShape::Kind::Text) host.Log().Text(shape.text, shape.points[0].data());
    if (const Arg* file = s.Find("FILE")) {
        PictureRequest request;
        request.views = {view};
        request.shapes = &recorder.Shapes();
        request.toolName = tool->Name();
        request.keep = s.Has("keep");
        std::string target, error;
        if (!PrepareSave(file->Text(), &target, &error, "picture") || !WritePicture(target, host.GetScene(), request, &error))
            return host.Fail(s, error);
    }
    return ExitStatus::Success;
}

ExitStatus RunPicture(Host& host, const Statement& s) {
    PictureRequest request;
    request.views = s.Find("VIEW")->Views();
    if (request.views.size() > MaxPictureViews)
        return host.Fail(s, "a picture holds at most " + std::to_string(MaxPictureViews) + " views");
    for (int view : request.views)
        if (static_cast<std::size_t>(view) >= host.GetScene().views.size())
            return host.Fail(s, "no view " + std::to_string(view));
    request.keep = s.Has("keep");
    if (s.Has("paths")) {
        request.paths = true;
        request.pathFirst = s.Find("A")->number;
        request.pathLast = s.Find("B")->number;
    }
    std::string target, error;
    if (!PrepareSave(s.Find("FILE")->Text(), &target, &error, "picture") || !WritePicture(target, host.GetScene(), request, &error))
        return host.Fail(s, error);
    return ExitStatus::Success;
}

ExitStatus RunEvent(Host& host, const Statement& s) {
    ToolSession* tool = NeedTool(host, s);
    if (!tool) return ExitStatus::Failure;
    tool->SendEvent(static_cast<int>(s.Find("CODE")->integer));
    return ExitStatus::Success;
}

ExitStatus RunDrop(Host& host, const Statement& s) {
    // Dropping without an active tool counts as a script error, not as a harmless repeat.
    if (!NeedTool(host, s)) return ExitStatus::Failure;
    host.ReleaseTool();
    return ExitStatus::Success;
}

ExitStatus RunUnload(Host& host, const Statement& s) {
    // The log line follows the unloading, so it appears only when there was a module to unload.
    if (!host.LoadedModule()) return host.Fail(s, "no module is loaded");
    host.UnloadModule();
    host.Log().ModuleUnloaded();
    return ExitStatus::Success;
}

ExitStatus RunReload(Host& host, const Statement& s) {
    std::string error;
    // Must be read before the reload, after which LoadedModule describes the new module and can no
    // longer tell whether there was an old one.
    bool wasLoaded = host.LoadedModule() != nullptr;
    if (!host.ReloadModule(&error)) return host.Fail(s, error);
    // Both lines are logged after a successful reload, in the order unloaded, loaded. A first load
    // logs only the second; a failed reload logs neither.
    if (wasLoaded) host.Log().ModuleUnloaded();
    host.Log().ModuleLoaded(static_cast<int>(host.LoadedModule()->Servers().size()));
    return ExitStatus::Success;
}

ExitStatus RunPrintServers(Host& host, const Statement& s) {
    if (!host.LoadedModule()) return host.Fail(s, "no module is loaded");
    // Null stands for a name or group the server does not have, which keeps it apart from one that
    // is present but empty.
    for (const Server& server : host.LoadedModule()->Servers())
        host.Log().Server(server.serverClass, server.name, server.hasUserName ? server.userName.c_str() : nullptr,
                          server.hasGroup ? server.group.c_str() : nullptr);
    return ExitStatus::Success;
}

ExitStatus RunTraceLookups(Host& host, const Statement& s) {
    // Anything but "on" switches the tracing off.
    host.traceLookups = s.Has("on");
    return ExitStatus::Success;
}

ExitStatus RunPanelAction(Host& host, const Statement& s) {
    PanelAction action;
    action.where = s.Where();
    std::string name = s.form->name;
    if (name == "panel confirm") {
        action.kind = PanelAction::Kind::Confirm;
    } else if (name == "panel cancel") {
        action.kind = PanelAction::Kind::Cancel;
    } else if (name == "panel picture") {
        action.kind = PanelAction::Kind::Picture;
        action.file = s.Find("FILE")->Text();
    } else if (name == "panel key") {
        action.kind = PanelAction::Kind::Key;
        action.key = static_cast<int>(s.Find("CODE")->integer);
    } else {
        action.kind = name == "panel set" ? PanelAction::Kind::Set : PanelAction::Kind::Press;
        const Token label = s.Find("LABEL")->AsToken();
        action.control = label.text;
        // #N names the N-th control; a label that begins with # is quoted.
        if (!label.quoted && label.text.size() > 1 && label.text[0] == '#') {
            char* end = nullptr;
            long n = std::strtol(action.control.c_str() + 1, &end, 10);
            if (*end || n < 1) return host.Fail(s, "#N names the N-th control, from 1");
            action.byNumber = true;
            action.number = static_cast<int>(n);
        }
        for (const Arg* value : s.All("VALUE")) action.values.push_back(value->Text());
    }
    host.PanelQueue().push_back(action);
    return ExitStatus::Success;
}

}  // namespace qxhost
