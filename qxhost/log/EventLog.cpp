#include "qxhost/log/EventLog.h"

#include <charconv>
#include <ostream>

#include "qxhost/text/NumberText.h"
#include "qxhost/text/TextQuote.h"

namespace qxhost {

namespace {

// Parts of a line, formatted only when the line is written.
struct Quoted {
    std::string_view text;
};
struct Number {
    double value;
};
struct Vector {
    const double* v;  // three numbers, blank-separated
};

void Append(std::string& line, std::string_view text) { line += text; }
void Append(std::string& line, const char* text) { line += text; }
void Append(std::string& line, int value) {
    char text[16];
    line.append(text, std::to_chars(text, text + sizeof text, value).ptr);
}
void Append(std::string& line, Quoted part) { line += QuoteText(part.text); }
void Append(std::string& line, Number part) { line += FormatNumber(part.value); }
void Append(std::string& line, Vector part) {
    for (int i = 0; i < 3; ++i) {
        if (i > 0) line += ' ';
        line += FormatNumber(part.v[i]);
    }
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

template <class... Parts>
void EventLog::Put(const Parts&... parts) {
    if (!On()) return;
    std::string line;
    (Append(line, parts), ...);
    Write(line);
}

void EventLog::Write(const std::string& line) {
    if (out_) *out_ << line << '\n';
    if (keepForExpect_) kept_.push_back(line);
}

void EventLog::Status(std::string_view server, int code) { Put("status ", server, " ", code); }

void EventLog::Message(MessageKind kind, std::string_view text, const char* second) {
    static const char* const Kinds[] = {"info", "error", "warning"};
    const char* name = Kinds[static_cast<int>(kind)];
    if (second) Put("message ", name, " ", Quoted{text}, " ", Quoted{second});
    else Put("message ", name, " ", Quoted{text});
}

void EventLog::Command(std::string_view text) { Put("command ", Quoted{text}); }

void EventLog::Key(std::string_view item, std::string_view channel, double time, double value, bool created) {
    Put("key ", Quoted{item}, " ", channel, " ", Number{time}, " ", Number{value}, created ? " created" : " changed");
}

void EventLog::PanelOpen(std::string_view title, int x, int y, int width, int height) {
    Put("panel open ", Quoted{title}, " x=", x, " y=", y, " width=", width, " height=", height);
}

void EventLog::PanelControl(std::string_view kindName, std::string_view label, std::string_view value) {
    Put("panel control ", kindName, " ", Quoted{label}, " ", value);
}

void EventLog::PanelClosed(bool confirmed) { Put(confirmed ? "panel closed confirm" : "panel closed cancel"); }

void EventLog::Count(int count) { Put("count ", count); }

void EventLog::Handle(int handle, const double position[3]) { Put("handle ", handle, " ", Vector{position}); }

void EventLog::HandleNone(int handle) { Put("handle ", handle, " none"); }

void EventLog::Adjust(int handle, int result) { Put("adjust ", handle, " ", result); }

void EventLog::Draw(int view, const DrawCounts& counts) {
    Put("draw ", view, " lines=", counts.lines, " triangles=", counts.triangles, " quads=", counts.quads,
        " texts=", counts.texts);
}

void EventLog::Text(std::string_view text, const double position[3]) {
    Put("text ", Quoted{text}, " ", Vector{position});
}

void EventLog::World(std::string_view item, const double position[3]) {
    Put("world ", Quoted{item}, " ", Vector{position});
}

void EventLog::Rotation(std::string_view item, const std::array<double, 9>& rows) {
    Put("rotation ", Quoted{item}, " ", Vector{&rows[0]}, " ", Vector{&rows[3]}, " ", Vector{&rows[6]});
}

void EventLog::Pivot(std::string_view item, const double position[3], const double degrees[3]) {
    Put("pivot ", Quoted{item}, " ", Vector{position}, " ", Vector{degrees});
}

void EventLog::Selection(const std::vector<std::string>& items) {
    if (!On()) return;
    std::string line = "selection";
    for (const std::string& item : items) line += " " + QuoteText(item);
    Write(line);
}

void EventLog::Keyed(std::string_view item, std::string_view channel, double time, double value) {
    Put("keyed ", Quoted{item}, " ", channel, " ", Number{time}, " ", Number{value});
}

void EventLog::Refused(std::string_view command, std::string_view why) {
    Put("refused ", Quoted{command}, " ", why);
}

void EventLog::PanelValue(std::string_view label, std::string_view value) {
    Put("panel value ", Quoted{label}, " ", value);
}

void EventLog::PanelDropped(int count) { Put("panel dropped ", count); }

void EventLog::Server(std::string_view serverClass, std::string_view name, const char* userName,
                      const char* group) {
    if (userName || group)
        Put("server ", serverClass, " ", name, " ", Quoted{userName ? userName : ""}, " ", Quoted{group ? group : ""});
    else Put("server ", serverClass, " ", name);
}

void EventLog::Lookup(std::string_view name, bool found) {
    Put("lookup ", Quoted{name}, found ? " found" : " missing");
}

void EventLog::ExpectFailed(int line, std::string_view what) { Put("expect failed ", line, ": ", what); }

void EventLog::Misuse(std::string_view entry, std::string_view what) { Put("misuse ", entry, " ", what); }

void EventLog::ModuleUnloaded() { Put("module unloaded"); }

void EventLog::ModuleLoaded(int servers) { Put("module loaded servers=", servers); }

void EventLog::Saved(std::string_view file) { Put("saved ", Quoted{file}); }

}  // namespace qxhost
