#include "qxhost/log/EventLog.h"

#include <ostream>

#include "qxhost/text/NumberText.h"
#include "qxhost/text/TextQuote.h"

namespace qxhost {

namespace {

std::string Vector(const double v[3]) {
    return FormatNumber(v[0]) + " " + FormatNumber(v[1]) + " " + FormatNumber(v[2]);
}

}  // namespace

EventLog::EventLog(std::ostream* out) : out_(out) {}

bool EventLog::TakeMatch(std::string_view text) {
    bool found = false;
    for (const std::string& line : kept_)
        if (line.find(text) != std::string::npos) {
            found = true;
            break;
        }
    kept_.clear();
    return found;
}

void EventLog::Write(const std::string& line) {
    if (out_) *out_ << line << '\n';
    if (keepForExpect_) kept_.push_back(line);
}

void EventLog::Status(std::string_view server, int code) {
    Write("status " + std::string(server) + " " + std::to_string(code));
}

void EventLog::Message(MessageKind kind, std::string_view text, const char* second) {
    static const char* const Kinds[] = {"info", "error", "warning"};
    std::string line = std::string("message ") + Kinds[static_cast<int>(kind)] + " " + QuoteText(text);
    if (second) line += " " + QuoteText(second);
    Write(line);
}

void EventLog::Command(std::string_view text) { Write("command " + QuoteText(text)); }

void EventLog::Key(std::string_view item, std::string_view channel, double time, double value, bool created) {
    Write("key " + QuoteText(item) + " " + std::string(channel) + " " + FormatNumber(time) + " " +
          FormatNumber(value) + (created ? " created" : " changed"));
}

void EventLog::PanelOpen(std::string_view title, int x, int y, int width, int height) {
    Write("panel open " + QuoteText(title) + " x=" + std::to_string(x) + " y=" + std::to_string(y) +
          " width=" + std::to_string(width) + " height=" + std::to_string(height));
}

void EventLog::PanelControl(std::string_view kindName, std::string_view label, std::string_view value) {
    Write("panel control " + std::string(kindName) + " " + QuoteText(label) + " " + std::string(value));
}

void EventLog::PanelClosed(bool confirmed) { Write(confirmed ? "panel closed confirm" : "panel closed cancel"); }

void EventLog::Count(int count) { Write("count " + std::to_string(count)); }

void EventLog::Handle(int handle, const double position[3]) {
    Write("handle " + std::to_string(handle) + " " + Vector(position));
}

void EventLog::HandleNone(int handle) { Write("handle " + std::to_string(handle) + " none"); }

void EventLog::Adjust(int handle, int result) {
    Write("adjust " + std::to_string(handle) + " " + std::to_string(result));
}

void EventLog::Draw(int view, const DrawCounts& counts) {
    Write("draw " + std::to_string(view) + " lines=" + std::to_string(counts.lines) +
          " triangles=" + std::to_string(counts.triangles) + " quads=" + std::to_string(counts.quads) +
          " texts=" + std::to_string(counts.texts));
}

void EventLog::Text(std::string_view text, const double position[3]) {
    Write("text " + QuoteText(text) + " " + Vector(position));
}

void EventLog::World(std::string_view item, const double position[3]) {
    Write("world " + QuoteText(item) + " " + Vector(position));
}

void EventLog::Rotation(std::string_view item, const std::array<double, 9>& rows) {
    std::string line = "rotation " + QuoteText(item);
    for (double v : rows) line += " " + FormatNumber(v);
    Write(line);
}

void EventLog::Pivot(std::string_view item, const double position[3], const double degrees[3]) {
    Write("pivot " + QuoteText(item) + " " + Vector(position) + " " + Vector(degrees));
}

void EventLog::Selection(const std::vector<std::string>& items) {
    std::string line = "selection";
    for (const std::string& item : items) line += " " + QuoteText(item);
    Write(line);
}

void EventLog::Keyed(std::string_view item, std::string_view channel, double time, double value) {
    Write("keyed " + QuoteText(item) + " " + std::string(channel) + " " + FormatNumber(time) + " " +
          FormatNumber(value));
}

void EventLog::Refused(std::string_view command, std::string_view why) {
    Write("refused " + QuoteText(command) + " " + std::string(why));
}

void EventLog::PanelValue(std::string_view label, std::string_view value) {
    Write("panel value " + QuoteText(label) + " " + std::string(value));
}

void EventLog::PanelDropped(int count) { Write("panel dropped " + std::to_string(count)); }

void EventLog::Server(std::string_view serverClass, std::string_view name, const char* userName,
                      const char* group) {
    std::string line = "server " + std::string(serverClass) + " " + std::string(name);
    if (userName || group)
        line += " " + QuoteText(userName ? userName : "") + " " + QuoteText(group ? group : "");
    Write(line);
}

void EventLog::Lookup(std::string_view name, bool found) {
    Write("lookup " + QuoteText(name) + (found ? " found" : " missing"));
}

void EventLog::ExpectFailed(int line, std::string_view what) {
    Write("expect failed " + std::to_string(line) + ": " + std::string(what));
}

void EventLog::Misuse(std::string_view entry, std::string_view what) {
    Write("misuse " + std::string(entry) + " " + std::string(what));
}

void EventLog::ModuleUnloaded() { Write("module unloaded"); }

void EventLog::ModuleLoaded(int servers) { Write("module loaded servers=" + std::to_string(servers)); }

void EventLog::Saved(std::string_view file) { Write("saved " + QuoteText(file)); }

}  // namespace qxhost
