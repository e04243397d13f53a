// The event log: one event a line, in the order the events happen. Every
// fixed line has its own function here, so that its wording lives in one
// place; numbers go through FormatNumber and texts through QuoteText.
// A line nobody will read (no output, nothing kept for `expect log`) is
// not formatted at all.
#pragma once

#include <array>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace qxhost {

enum class MessageKind { Info, Error, Warning };

// Counts of what a tool drew into one view.
struct DrawCounts {
    int lines = 0;
    int triangles = 0;
    int quads = 0;
    int texts = 0;
};

class EventLog {
public:
    // out: where lines go; null writes nothing (--quiet). Not owned; must
    // outlive the log.
    explicit EventLog(std::ostream* out);

    // While on, every line is also kept until the next TakeMatch, for the
    // script's `expect log`. Off by default, so big quiet runs keep nothing.
    void SetKeepForExpect(bool keep) { keepForExpect_ = keep; }
    // True when a line kept since the last call contains `text`; forgets
    // the kept lines either way.
    bool TakeMatch(std::string_view text);

    // True when lines are written or kept. Callers test it before they
    // build a line's parts themselves.
    bool On() const { return out_ != nullptr || keepForExpect_; }

    // Item names are passed raw; the log quotes them.
    void Status(std::string_view server, int code);
    void Message(MessageKind kind, std::string_view text, const char* second);  // second: null = none
    void Command(std::string_view text);
    void Key(std::string_view item, std::string_view channel, double time, double value, bool created);
    void PanelOpen(std::string_view title, int x, int y, int width, int height);
    // value: already in log form (number, quoted text, index or -).
    void PanelControl(std::string_view kindName, std::string_view label, std::string_view value);
    void PanelClosed(bool confirmed);
    void Count(int count);
    void Handle(int handle, const double position[3]);
    void HandleNone(int handle);
    void Adjust(int handle, int result);
    void Draw(int view, const DrawCounts& counts);
    void Text(std::string_view text, const double position[3]);
    void World(std::string_view item, const double position[3]);
    void Rotation(std::string_view item, const std::array<double, 9>& rows);
    void Pivot(std::string_view item, const double position[3], const double degrees[3]);
    void Selection(const std::vector<std::string>& items);
    void Keyed(std::string_view item, std::string_view channel, double time, double value);
    void Refused(std::string_view command, std::string_view why);
    void PanelValue(std::string_view label, std::string_view value);
    void PanelDropped(int count);
    // userName and group: null for a server without them.
    void Server(std::string_view serverClass, std::string_view name, const char* userName, const char* group);
    void Lookup(std::string_view name, bool found);
    void ExpectFailed(int line, std::string_view what);

    // The host's own lines beyond the fixed set.
    // The module called a service entry with arguments it cannot take.
    void Misuse(std::string_view entry, std::string_view what);
    void ModuleUnloaded();
    void ModuleLoaded(int servers);
    void Saved(std::string_view file);

private:
    // Formats the parts into one line and writes it, when the log is on.
    template <class... Parts>
    void Put(const Parts&... parts);
    void Write(const std::string& line);

    std::ostream* out_;
    bool keepForExpect_ = false;
    std::vector<std::string> kept_;
};

}  // namespace qxhost
