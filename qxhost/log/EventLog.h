// The event log: one event a line, in the order the events happen. Every
// fixed line has its own function here, so that its wording lives in one
// place; numbers go through FormatNumber and texts through QuoteText. The
// same events can be written as JSON Lines instead (--log-format jsonl):
// each line's fields are named here too, beside their text form, so the
// two forms cannot drift apart.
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

enum class LogFormat { Text, Jsonl };

// Counts of what a tool drew into one view.
struct DrawCounts {
    int lines = 0;
    int triangles = 0;
    int quads = 0;
    int texts = 0;
};

// A panel control's value: a number, a whole number (a choice's index too),
// a text, or none (a button, border or text control; `-` in the text log).
struct PanelControlValue {
    enum class Kind { None, Number, Integer, Text } kind = Kind::None;
    double number = 0;
    long long integer = 0;
    std::string_view text;
};

// `bytes` as the text of a JSON string: valid UTF-8 as it is, every byte
// that is not part of a valid UTF-8 sequence as the character U+00XX (so
// the JSON log, written in ASCII, shows it as \u00XX).
std::string JsonText(std::string_view bytes);

// Takes the text log's key lines as values, to write them when they are
// read: the playground's drag step over 10,000 items logs 60,000 of them,
// of which the page shows a few. The log's other lines go on to its
// output; the sink keeps its lines' places among them.
class KeyLineSink {
public:
    virtual ~KeyLineSink() = default;
    virtual void Key(std::string_view item, std::string_view channel, double time, double value, bool created) = 0;
};

class EventLog {
public:
    // out: where lines go; null writes nothing (--quiet). Not owned; must
    // outlive the log.
    explicit EventLog(std::ostream* out, LogFormat format = LogFormat::Text);

    // While on, every line is also kept (in its text form, whatever the
    // format) until the next TakeMatch, for the script's `expect log`. Off
    // by default, so big quiet runs keep nothing.
    void SetKeepForExpect(bool keep) { keepForExpect_ = keep; }
    // True when a line kept since the last call contains `text`; forgets
    // the kept lines either way.
    bool TakeMatch(std::string_view text);

    // True when lines are written or kept. Callers test it before they
    // build a line's parts themselves.
    bool On() const { return out_ != nullptr || keepForExpect_; }

    // Key lines of the text log go to `sink` (null: written as the others),
    // except while lines are kept for `expect log`. Not owned.
    void SetKeySink(KeyLineSink* sink) { keySink_ = sink; }
    // A key line as the text log writes it, without its newline.
    static std::string KeyText(std::string_view item, std::string_view channel, double time, double value,
                               bool created);

    // Item names are passed raw; the log quotes them.
    void Status(std::string_view server, int code);
    void Message(MessageKind kind, std::string_view text, const char* second);  // second: null = none
    void Command(std::string_view text);
    // was: the value a changed key held before (the JSON form's "was"); null for none.
    void Key(std::string_view item, std::string_view channel, double time, double value, bool created,
             const double* was = nullptr);
    void PanelOpen(std::string_view title, int x, int y, int width, int height);
    void PanelControl(std::string_view kindName, std::string_view label, const PanelControlValue& value);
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
    void PanelValue(std::string_view label, const PanelControlValue& value);
    void PanelDropped(int count);
    // userName and group: null for a server without them.
    void Server(std::string_view serverClass, std::string_view name, const char* userName, const char* group);
    void Lookup(std::string_view name, bool found);
    void ExpectFailed(int line, std::string_view what);
    // One line of `print items`: kind "object", "light", "camera", "bone";
    // id the identifier in hexadecimal; parent null for none.
    void ItemLine(std::string_view item, std::string_view kind, std::string_view id, const std::string* parent);

    // The host's own lines beyond the fixed set.
    // The module called a service entry with arguments it cannot take.
    void Misuse(std::string_view entry, std::string_view what);
    void ModuleUnloaded();
    void ModuleLoaded(int servers);
    // Written by qxhost batch at the end of a run's log when the run
    // failed: a line the run wrote on standard error, or what stopped it.
    void Failed(std::string_view text);
    // Written by qxhost batch as the last line of every run's log: the
    // scene, how its run ended (saved, unchanged, done, failed), and its
    // exit status (null: none, as for a crash).
    void Ended(std::string_view scene, std::string_view status, const int* exit);

private:
    // Writes one event: its name, then its parts (texts between the fields
    // in the text form, named fields); only the forms someone reads.
    template <class... Parts>
    void Put(std::string_view event, const Parts&... parts);

    std::ostream* out_;
    LogFormat format_;
    bool keepForExpect_ = false;
    std::vector<std::string> kept_;
    KeyLineSink* keySink_ = nullptr;
};

}  // namespace qxhost
