// The playground's door into the host, compiled to WebAssembly: the module
// linked in and attached as the in-process tests attach it, a script run
// as qxhost runs one (the page's script door), and a session that the page
// drives statement by statement while it reads back what to show: the
// items, the tool's handles and what the tool draws. Answers are JSON (or
// plain text) kept in one buffer until the next call.
#include <emscripten/emscripten.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "module/Memory.h"
#include "qxhost/Host.h"
#include "qxhost/io/InputFile.h"
#include "qxhost/io/SaveTarget.h"
#include "qxhost/picture/ViewGeometry.h"
#include "qxhost/script/Script.h"
#include "qxhost/script/StatementTable.h"
#include "qxhost/state/ServiceState.h"
#include "qxhost/world/WorldPlacement.h"

extern "C" const ModuleDescriptor _mod_descrip;

using namespace qxhost;
using Json = nlohmann::ordered_json;

namespace {

constexpr char ModuleLabel[] = "QX_cRotate (linked)";
// What the script door names the script in messages.
constexpr char ScriptName[] = "script.qxs";

std::string answer;

// emscripten starts with a umask of 0777, which would leave every file a
// save makes unreadable to the next load; 022 as a shell would give.
const bool umaskSet = [] {
    ::umask(022);
    return true;
}();

// Texts are UTF-8 as the page reads them; a name that is not (a scene
// file written in another encoding) shows U+FFFD for the bytes it cannot
// read rather than stopping the answer. Non-finite numbers are null.
const char* Answer(const Json& json) {
    answer = json.dump(-1, ' ', false, Json::error_handler_t::replace);
    return answer.c_str();
}

// A plain-text answer: log lines as they are.
const char* AnswerText(std::string text) {
    answer = std::move(text);
    return answer.c_str();
}

Json Point(const double p[3]) { return Json::array({p[0], p[1], p[2]}); }

// --- the script door ---------------------------------------------------

struct ScriptResult {
    int status = 0;
    std::string log;
    std::string error;  // what qxhost writes on standard error
};
ScriptResult lastRun;

// Runs as qxhost runs one script: parsed whole first, the module attached
// unless `withModule` is 0, the log written (and kept for `expect log`
// when the script asks), queued panel actions dropped at the end.
ScriptResult RunScript(const std::string& text, bool withModule, unsigned build) {
    ScriptResult result;
    std::vector<Statement> statements;
    std::string error;
    auto refuse = [&](const std::string& why) {
        result.status = ExitCode(ExitStatus::Failure);
        result.error = "qxhost: " + why + "\n";
        return result;
    };
    if (!ParseScript(ScriptName, text, &statements, &error)) return refuse(error);
    std::ostringstream out;
    {
        EventLog log(&out);
        log.SetKeepForExpect(NeedsWholeLog(statements));
        RunOutputs outputs;
        Host host(log);
        host.build = build;
        if (withModule && !host.AttachModule(&_mod_descrip, ModuleLabel, &error)) return refuse(error);
        ExitStatus status = host.Run(statements, &error);
        if (status == ExitStatus::Failure) {
            result = refuse(error);
            result.log = out.str();
            return result;
        }
        if (status != ExitStatus::Success) {
            result.status = ExitCode(status);
            result.log = out.str();
            return result;
        }
        host.DropPanelActions();
        outputs.Keep();
    }
    result.log = out.str();
    return result;
}

// --- the session -------------------------------------------------------

// The session's log text, written straight into `text`: where a key line
// stands among the others is then its length.
class TextSink : public std::streambuf {
public:
    std::string text;

protected:
    int_type overflow(int_type c) override {
        if (!traits_type::eq_int_type(c, traits_type::eof())) text += traits_type::to_char_type(c);
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        text.append(s, static_cast<std::size_t>(n));
        return n;
    }
};

// Everything the session logs, kept for the page: the lines as the log
// wrote them, its key lines as values (a drag step over 10,000 items logs
// 60,000), written out only when read. The page reads the last few lines
// after a step and the whole log when asked.
class SessionLog : public KeyLineSink {
public:
    // Where the whole log stood: lines taken back to it after a probe.
    struct Mark {
        std::size_t text = 0, keys = 0, textLines = 0;
    };

    explicit SessionLog(std::string& text) : text_(text) {}

    void Key(std::string_view item, std::string_view channel, double time, double value, bool created) override {
        keys_.push_back({time, value, text_.size(), Intern(items_, item), Intern(channels_, channel), created});
    }

    Mark Now() {
        Count();
        return {text_.size(), keys_.size(), textLines_};
    }
    void TakeBack(const Mark& mark) {
        text_.resize(mark.text);
        keys_.resize(mark.keys);
        textLines_ = mark.textLines;
        counted_ = mark.text;
    }
    std::size_t Lines() {
        Count();
        return textLines_ + keys_.size();
    }

    // The lines since `mark`, written.
    std::string Since(const Mark& mark) const {
        std::string lines;
        std::size_t at = mark.text;
        for (std::size_t k = mark.keys; k < keys_.size(); ++k) {
            lines.append(text_, at, keys_[k].offset - at);
            at = keys_[k].offset;
            lines += Line(keys_[k]);
        }
        return lines.append(text_, at, std::string::npos);
    }

    // The text lines since `mark`: every line but the key lines.
    std::string TextSince(const Mark& mark) const { return text_.substr(mark.text); }

    // The last `count` lines, written.
    std::string Tail(std::size_t count) const {
        std::vector<std::string> parts;  // the last first
        std::size_t end = text_.size(), k = keys_.size();
        while (count > 0) {
            // The text between the key before and `end`, line by line from its end.
            const std::size_t begin = k > 0 ? keys_[k - 1].offset : 0;
            std::size_t from = end;
            for (; count > 0 && from > begin; --count) {
                const std::size_t newline = from - 1 > begin ? text_.rfind('\n', from - 2) : std::string::npos;
                from = newline == std::string::npos || newline < begin ? begin : newline + 1;
            }
            parts.push_back(text_.substr(from, end - from));
            if (count == 0 || k == 0) break;
            parts.push_back(Line(keys_[--k]));
            --count;
            end = begin;
        }
        std::string lines;
        for (auto p = parts.rbegin(); p != parts.rend(); ++p) lines += *p;
        return lines;
    }

private:
    struct KeyLine {
        double time, value;
        std::size_t offset;  // where it stands in text_
        std::uint32_t item, channel;
        bool created;
    };

    // Names kept once. A drag step keys the selection in the same order each
    // time, an item's channels one after another: the name after the last
    // one found, and the first, are tried before the index.
    struct Names {
        std::vector<std::string> names;
        std::unordered_map<std::string, std::uint32_t> index;
        std::uint32_t last = 0;
    };
    static std::uint32_t Intern(Names& n, std::string_view name) {
        for (std::uint32_t guess : {n.last, n.last + 1, 0u})
            if (guess < n.names.size() && n.names[guess] == name) return n.last = guess;
        auto [at, added] = n.index.try_emplace(std::string(name), static_cast<std::uint32_t>(n.names.size()));
        if (added) n.names.emplace_back(name);
        return n.last = at->second;
    }

    std::string Line(const KeyLine& k) const {
        return EventLog::KeyText(items_.names[k.item], channels_.names[k.channel], k.time, k.value, k.created) + "\n";
    }

    // Counts the text's lines written since the last count.
    void Count() {
        textLines_ += static_cast<std::size_t>(std::count(text_.begin() + static_cast<std::ptrdiff_t>(counted_), text_.end(), '\n'));
        counted_ = text_.size();
    }

    std::string& text_;
    std::size_t counted_ = 0, textLines_ = 0;
    std::deque<KeyLine> keys_;
    Names items_, channels_;
};

struct Session {
    explicit Session(bool quiet = false) : log(quiet ? nullptr : &out) {
        if (!quiet) log.SetKeySink(&kept);
    }
    TextSink written;
    std::ostream out{&written};
    SessionLog kept{written.text};
    EventLog log;
    Host host{log};
};
std::unique_ptr<Session> session;

Session& Current() {
    if (!session) {
        session = std::make_unique<Session>();
        std::string error;
        session->host.AttachModule(&_mod_descrip, ModuleLabel, &error);
    }
    return *session;
}

// Where the session's log stood before its last run; a probe's lines,
// which are no longer in it.
SessionLog::Mark runStart;
std::string probeLines;
bool probed = false;

// Runs statements in the session: {"status","error","unkeyed"}, unkeyed the
// lines they logged but the key lines (the page reads messages there); the
// session's log keeps every line.
Json RunInSession(const std::string& text, const char* name) {
    Session& s = Current();
    runStart = s.kept.Now();
    probed = false;
    std::vector<Statement> statements;
    std::string error;
    int status = 0;
    if (!ParseScript(name, text, &statements, &error)) {
        status = ExitCode(ExitStatus::Failure);
    } else {
        // Lines are kept only for a run that asks for them, as qxhost keeps them.
        s.log.SetKeepForExpect(NeedsWholeLog(statements));
        ExitStatus result = s.host.Run(statements, &error);
        status = ExitCode(result);
        if (result == ExitStatus::Success) error.clear();
    }
    return Json{{"status", status}, {"error", error}, {"unkeyed", s.kept.TextSince(runStart)}};
}

const View* ViewOf(int number) {
    const std::vector<View>& views = Current().host.GetScene().views;
    return number >= 0 && static_cast<std::size_t>(number) < views.size() ? &views[static_cast<std::size_t>(number)]
                                                                          : nullptr;
}

Json Frame(const View& view) {
    ViewFrame f = FrameOfView(view);
    return Json{{"type", view.type},
                {"perspective", f.perspective},
                {"eye", Point(f.eye.data())},
                {"aim", Point(f.aim.data())},
                {"right", Point(f.right.data())},
                {"up", Point(f.up.data())},
                {"forward", Point(f.forward.data())},
                {"pixel", f.pixelSize},
                {"focal", f.focal},
                {"heading", view.rotationDegrees[0]},
                {"pitch", view.rotationDegrees[1]},
                {"zoom", view.zoomFactor}};
}

std::string HexId(unsigned id) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", id);
    return text;
}

// An item's motion path over the preview range (a point a frame) and its
// position keys over the same frames, keys of the three channels at one
// time counted once: {"at","frame"}.
void AddPath(const Scene& scene, const Item& item, Json& out) {
    Json path = Json::array();
    for (int f = scene.previewFirst; f <= scene.previewLast; ++f)
        path.push_back(Point(WorldPosition(scene, item, f / scene.framesPerSecond).data()));
    const double first = scene.previewFirst / scene.framesPerSecond;
    const double last = scene.previewLast / scene.framesPerSecond;
    std::vector<double> times;
    for (std::size_t c = 0; c < 3; ++c)
        if (const Channel* channel = item.ChannelAt(c))
            for (std::size_t k = 0; k < channel->envelope.KeyCount(); ++k) {
                double t = channel->envelope.KeyAt(k).time;
                bool seen = t < first - 1e-9 || t > last + 1e-9;
                for (double u : times) seen = seen || std::fabs(u - t) < 1e-9;
                if (!seen) times.push_back(t);
            }
    std::sort(times.begin(), times.end());
    Json keys = Json::array();
    for (double t : times)
        keys.push_back(Json{{"at", Point(WorldPosition(scene, item, t).data())}, {"frame", t * scene.framesPerSecond}});
    out["path"] = std::move(path);
    out["keys"] = std::move(keys);
}

// The scene's own views while the page's stand in their place: what a
// save writes and what the statements a person types see.
std::optional<std::vector<View>> sceneViews;

}  // namespace

extern "C" {

// The script door: runs `text` in a host of its own. Answers the exit
// status; qx_script_log and qx_script_error give the rest.
EMSCRIPTEN_KEEPALIVE int qx_script_run(const char* text, int withModule, int build) {
    lastRun = RunScript(text, withModule != 0, static_cast<unsigned>(build));
    return lastRun.status;
}
EMSCRIPTEN_KEEPALIVE const char* qx_script_log() { return lastRun.log.c_str(); }
EMSCRIPTEN_KEEPALIVE const char* qx_script_error() { return lastRun.error.c_str(); }

// Starts the session again from the empty scene (the module attached anew).
EMSCRIPTEN_KEEPALIVE void qx_session_reset() {
    session.reset();
    runStart = {};
    probed = false;
    sceneViews.reset();
    Current();
}

// Runs statements in the session: {"status","error","unkeyed"}; qx_session_log gives
// the lines they logged.
EMSCRIPTEN_KEEPALIVE const char* qx_session_run(const char* text) { return Answer(RunInSession(text, "page")); }

// Runs statements as qx_session_run does, then takes their lines back out
// of the session's log (qx_session_log still gives them): what a panel
// probe logs is not shown, so that the form's run is the only one the log
// shows.
EMSCRIPTEN_KEEPALIVE const char* qx_session_probe(const char* text) {
    Json result = RunInSession(text, "page");
    Session& s = Current();
    probeLines = s.kept.Since(runStart);
    s.kept.TakeBack(runStart);
    probed = true;
    return Answer(result);
}

// The lines that the last run or probe logged.
EMSCRIPTEN_KEEPALIVE const char* qx_session_log() {
    return AnswerText(probed ? probeLines : Current().kept.Since(runStart));
}

// The session's whole log: its number of lines, the last `count` of them,
// all of them.
EMSCRIPTEN_KEEPALIVE double qx_log_lines() { return static_cast<double>(Current().kept.Lines()); }
EMSCRIPTEN_KEEPALIVE const char* qx_log_tail(int count) {
    return AnswerText(Current().kept.Tail(count > 0 ? static_cast<std::size_t>(count) : 0));
}
EMSCRIPTEN_KEEPALIVE const char* qx_log_all() { return AnswerText(Current().kept.Since({})); }

// The view the host defines under `number`, as the host projects it:
// {"type","perspective","eye","aim","right","up","forward","pixel","focal",
// "heading","pitch","zoom"}; null when there is no such view.
EMSCRIPTEN_KEEPALIVE const char* qx_view(int number) {
    const View* view = ViewOf(number);
    return Answer(view ? Frame(*view) : Json());
}

// Redefines view `number` as the page looks through it (type, aim point,
// heading and pitch in degrees, zoom); the eye and pixel size derived. The
// scene's own views are kept aside until qx_scene_views.
EMSCRIPTEN_KEEPALIVE int qx_set_view(int number, int type, double ax, double ay, double az, double heading,
                                     double pitch, double zoom) {
    std::vector<View>& views = Current().host.GetScene().views;
    if (number < 0 || number >= MaxViewCount) return 0;
    if (!sceneViews) sceneViews = views;
    if (views.size() <= static_cast<std::size_t>(number)) views.resize(static_cast<std::size_t>(number) + 1);
    View& view = views[static_cast<std::size_t>(number)];
    view = View{};
    view.type = type;
    view.aimpoint = {ax, ay, az};
    view.rotationDegrees = {heading, pitch, 0};
    view.zoomFactor = zoom > 0 ? zoom : 1;
    return 1;
}

// The file the session's scene was last loaded from, as its `load` named
// it; empty for a scene never loaded. The page names the open scene, and
// its download, after it.
EMSCRIPTEN_KEEPALIVE const char* qx_scene_file() { return AnswerText(Current().host.LoadedSceneFile()); }

// `keep` 1 puts the scene's own views back in place of the page's (before
// a save, or statements a person typed); 0 takes the views as they stand
// for the scene's own (after a load, or such statements). The page's views
// come back with its next qx_set_view.
EMSCRIPTEN_KEEPALIVE void qx_scene_views(int keep) {
    if (keep && sceneViews) Current().host.GetScene().views = *sceneViews;
    sceneViews.reset();
}

// The scene as the pictures show it, at the current time: the items
// (name, id, world position, axes, parent, selected) and, with `paths`, each
// item's motion path over the preview range (a point a frame) with its
// position keys marked.
EMSCRIPTEN_KEEPALIVE const char* qx_scene(int paths) {
    Scene& scene = Current().host.GetScene();
    const double time = scene.currentTime;
    Json items = Json::array();
    for (const Item* item : scene.ItemsInOrder()) {
        const Triple at = WorldPosition(scene, *item, time);
        const AxisRows axes = WorldRotation(scene, *item, time);
        Json json{{"name", item->name},
                  {"id", HexId(static_cast<unsigned>(item->Id()))},
                  {"kind", static_cast<unsigned>(item->Kind())},
                  {"at", Point(at.data())},
                  {"axes", Point(&axes[0])},
                  {"axesY", Point(&axes[3])},
                  {"axesZ", Point(&axes[6])},
                  {"selected", scene.selection.Contains(item->Id())}};
        if (const Item* parent = item->Parent() ? scene.FindItem(item->Parent()) : nullptr)
            json["parentAt"] = Point(WorldPosition(scene, *parent, time).data());
        if (paths) AddPath(scene, *item, json);
        items.push_back(std::move(json));
    }
    // The selection in its order: the tools take the first and the last.
    Json selection = Json::array();
    for (SceneItemId id : scene.selection) selection.push_back(HexId(static_cast<unsigned>(id)));
    return Answer(Json{{"time", time},
                       {"frame", scene.CurrentFrame()},
                       {"previewFirst", scene.previewFirst},
                       {"previewLast", scene.previewLast},
                       {"fps", scene.framesPerSecond},
                       {"selection", std::move(selection)},
                       {"items", std::move(items)}});
}

// The items' places at the current time, for a redraw during a drag: a
// pointer to 1 + 15 x N doubles: N, then per item (in qx_scene's order) its
// world position, its three axes and its parent's world position (NaN
// without a parent). Valid until the next call.
EMSCRIPTEN_KEEPALIVE const double* qx_geometry() {
    static std::vector<double> values;
    const Scene& scene = Current().host.GetScene();
    const double time = scene.currentTime;
    const std::vector<const Item*> items = scene.ItemsInOrder();
    values.assign(1 + 15 * items.size(), NAN);
    values[0] = static_cast<double>(items.size());
    double* v = values.data() + 1;
    for (const Item* item : items) {
        const Triple at = WorldPosition(scene, *item, time);
        const AxisRows axes = WorldRotation(scene, *item, time);
        std::copy(at.begin(), at.end(), v);
        std::copy(axes.begin(), axes.end(), v + 3);
        if (const Item* parent = item->Parent() ? scene.FindItem(item->Parent()) : nullptr) {
            const Triple p = WorldPosition(scene, *parent, time);
            std::copy(p.begin(), p.end(), v + 12);
        }
        v += 15;
    }
    return values.data();
}

// The active tool: {"name","count","handles":[[x,y,z]|null...]} in view
// `view`; null when no tool is active.
EMSCRIPTEN_KEEPALIVE const char* qx_tool(int view) {
    ToolSession& tool = Current().host.Tool();
    if (!tool.Active()) return Answer(Json());
    tool.Event().view = view;
    const int count = tool.Count();
    Json handles = Json::array();
    for (int h = 0; h < count; ++h) {
        double out[3] = {NAN, NAN, NAN};
        handles.push_back(tool.Handle(h, out) != 0 ? Point(out) : Json());
    }
    tool.Event().view = 0;
    return Answer(Json{{"name", tool.Name()}, {"count", count}, {"handles", std::move(handles)}});
}

// Sets the tool event's drag position (pixels), as a mouse-down there does
// before the `down` statement plays the press.
EMSCRIPTEN_KEEPALIVE void qx_tool_position(int x, int y) {
    ToolSession& tool = Current().host.Tool();
    tool.Event().position[0] = x;
    tool.Event().position[1] = y;
}

// What the tool draws into `view` now: [{"k":"line"|"tri"|"quad"|"text",
// "p":[...points],"c":[r,g,b,a],"d":dashed,"t":text}...]; [] without a tool.
EMSCRIPTEN_KEEPALIVE const char* qx_tool_draw(int view) {
    Host& host = Current().host;
    ToolSession& tool = host.Tool();
    const View* v = ViewOf(view);
    if (!tool.Active() || !v) return Answer(Json::array());
    ViewFrame frame = FrameOfView(*v);
    if (!tool.Draw(view, frame.eye, frame.forward)) return Answer(Json::array());
    static const char* const kinds[] = {"line", "tri", "quad", "text"};
    static const int points[] = {2, 3, 4, 1};
    Json shapes = Json::array();
    for (const DrawnShape& shape : tool.Recorder().Shapes()) {
        const int k = static_cast<int>(shape.kind);
        Json p = Json::array();
        for (int i = 0; i < points[k]; ++i) p.push_back(Point(shape.points[static_cast<std::size_t>(i)].data()));
        Json json{{"k", kinds[k]},
                  {"p", std::move(p)},
                  {"c", Json::array({shape.colour[0], shape.colour[1], shape.colour[2], shape.colour[3]})},
                  {"d", shape.pattern == 1 ? 1 : 0}};
        if (shape.kind == DrawnShape::Kind::Text) json["t"] = shape.text;
        shapes.push_back(std::move(json));
    }
    return Answer(shapes);
}

// The panel closed last, as it stood when it closed: {"title","width",
// "height","controls":[{"kind","label","value","items","x","y","width",
// "style","flag"}...]}, values in log form (numbers, texts quoted, a choice
// as its index, "-"); a control's width, style and flag are its
// description's.
EMSCRIPTEN_KEEPALIVE const char* qx_panel() {
    const PanelState::ClosedPanel& panel = Current().host.Services().panels.closed;
    Json controls = Json::array();
    for (const PanelState::ClosedControl& c : panel.controls)
        controls.push_back(Json{{"kind", c.kindName},
                                {"label", c.label},
                                {"value", c.value},
                                {"items", c.items},
                                {"x", c.x},
                                {"y", c.y},
                                {"width", c.description.width},
                                {"style", c.description.kind},
                                {"flag", c.description.flag}});
    return Answer(Json{{"title", panel.title},
                       {"width", panel.width},
                       {"height", panel.height},
                       {"controls", std::move(controls)}});
}

// The servers of the module: [{"class","name","user","group"}...].
EMSCRIPTEN_KEEPALIVE const char* qx_servers() {
    Module* module = Current().host.LoadedModule();
    Json servers = Json::array();
    if (module)
        for (const Server& s : module->Servers())
            servers.push_back(Json{{"class", s.serverClass}, {"name", s.name}, {"user", s.userName}});
    return Answer(servers);
}

// The benchmark page's rig, as bench/ToolRig.h builds it: `count` nulls with
// keyed position and rotation, all selected, the log off, the rotate tool
// active and pressed. Answers the tool's activation status.
EMSCRIPTEN_KEEPALIVE int qx_bench_setup(int count) {
    session = std::make_unique<Session>(true);
    runStart = {};
    probed = false;
    sceneViews.reset();
    std::string error;
    if (!session->host.AttachModule(&_mod_descrip, ModuleLabel, &error)) return -1;
    Scene& scene = session->host.GetScene();
    for (int i = 0; i < count; ++i) {
        Item* item = scene.AddItem(ItemKind::Object, "N" + std::to_string(i));
        const double values[6] = {i % 97 * 0.1, i % 13 * 0.2, i % 7 * 0.3, i % 11 * 0.05, i % 5 * 0.04, i % 3 * 0.03};
        for (std::size_t c = 0; c < 6; ++c) item->ChannelAt(c)->envelope.CreateKey(0.0, values[c]);
        scene.selection.Add(item->Id());
    }
    return RunInSession("tool QX_cRotate\ndown\n", "bench")["status"] == 0 ? 0 : 1;
}

// One drag step of the rig: a pixel further right on ring 1, as the native
// benchmark steps.
EMSCRIPTEN_KEEPALIVE int qx_bench_step() {
    ToolSession& tool = Current().host.Tool();
    ++tool.Event().position[0];
    std::optional<int> result = tool.Adjust(41);
    return result ? *result : -2;
}

}  // extern "C"
