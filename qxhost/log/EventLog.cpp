/*
 * Writes each event as one line, either plain text or a JSON object. An event method describes its
 * line once, as a list of parts, and Put runs that list through the AppendText overloads for text
 * or the AddJson overloads for JSON. Bare strings in the list are separators and labels of the
 * text form, which JSON leaves out. While keepForExpect_ is set, the text form is also stored in
 * kept_, whatever the output format, until TakeMatch searches and empties it. Key lines alone may
 * bypass Put and go to keySink_.
 */
#include "qxhost/log/EventLog.h"

#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>
#include <ostream>

#include "qxhost/text/NumberText.h"
#include "qxhost/text/TextQuote.h"

namespace qxhost {

namespace {

using Json = nlohmann::ordered_json;  // fields in the order of the text line

// Values of a line, formatted only when the line is written; each has a
// text form and a JSON form.
struct Quoted {  // a text, in quotes in the text log
    // Only a view: parts live just for the call that formats them, so the caller's text need not
    // last longer than that.
    std::string_view text;
};
struct Word {  // a word or the rest of a line, as it is
    std::string_view text;
};
struct Number {
    double value;
};
struct None {};  // no value: "-" in the text form, null in JSON
struct Flag {};  // a keyword whose presence is the value: the field's name
struct QuotedList {
    const std::vector<std::string>* texts;
};

// A named field of the JSON form; in the text form, its value alone.
template <class V>
struct Field {
    const char* name;
    V value;
};
template <class V>
Field<V> F(const char* name, V value) {
    // Deduces V from the value, and V in turn selects the AppendText and JsonValue overloads that
    // format it.
    return {name, value};
}

// A number of the JSON form only: the text line's fields are fixed.
struct JsonOnly {
    const char* name;
    double value;
};

// Three numbers, blank-separated in the text form, named in the JSON form.
struct Triple {
    // Points at three consecutive doubles of the caller; they are not copied.
    const double* v;
    const char* names[3];
};

void AppendText(std::string& line, const char* text) { line += text; }
void AppendText(std::string& line, int value) {
    char text[16];
    // to_chars writes no terminating null, so the returned end pointer sets the length. The
    // longest int, -2147483648, takes 11 characters.
    line.append(text, std::to_chars(text, text + sizeof text, value).ptr);
}
void AppendText(std::string& line, long long value) {
    char text[24];
    // The longest value, -9223372036854775808, takes 20 characters.
    line.append(text, std::to_chars(text, text + sizeof text, value).ptr);
}
void AppendText(std::string& line, Quoted part) { line += QuoteText(part.text); }
void AppendText(std::string& line, Word part) { line += part.text; }
void AppendText(std::string& line, Number part) { line += FormatNumber(part.value); }
void AppendText(std::string& line, const QuotedList& part) {
    // Each text brings its own leading blank, so an empty list adds nothing to the line, not even
    // a blank at its end.
    for (const std::string& text : *part.texts) line += " " + QuoteText(text);
}
void AppendText(std::string& line, const PanelControlValue& value) {
    switch (value.kind) {
        case PanelControlValue::Kind::Number: AppendText(line, Number{value.number}); return;
        case PanelControlValue::Kind::Integer: AppendText(line, value.integer); return;
        case PanelControlValue::Kind::Text: AppendText(line, Quoted{value.text}); return;
        // Breaks out to the '-' below, as does a kind with no case here.
        case PanelControlValue::Kind::None: break;
    }
    line += '-';
}
template <class V>
void AppendText(std::string& line, const Field<V>& field) {
    AppendText(line, field.value);
}
// Preferred to the template above because a plain function wins over an equally good template. A
// Flag has no value to print, so the field's name becomes the word in the line.
void AppendText(std::string& line, const Field<Flag>& field) { line += field.name; }
void AppendText(std::string&, const JsonOnly&) {}
void AppendText(std::string& line, None) { line += '-'; }
void AppendText(std::string& line, const Triple& part) {
    for (int i = 0; i < 3; ++i) {
        if (i > 0) line += ' ';
        line += FormatNumber(part.v[i]);
    }
}

// JSON has no NaN or infinities: those go as the log's words.
Json JsonValue(Number part) {
    if (std::isfinite(part.value)) return part.value;
    return FormatNumber(part.value);
}
Json JsonValue(int value) { return value; }
Json JsonValue(Quoted part) { return JsonText(part.text); }
Json JsonValue(Word part) { return JsonText(part.text); }
Json JsonValue(Flag) { return true; }
Json JsonValue(None) { return nullptr; }
Json JsonValue(const QuotedList& part) {
    Json list = Json::array();
    for (const std::string& text : *part.texts) list.push_back(JsonText(text));
    return list;
}
Json JsonValue(const PanelControlValue& value) {
    switch (value.kind) {
        case PanelControlValue::Kind::Number: return JsonValue(Number{value.number});
        case PanelControlValue::Kind::Integer: return value.integer;
        case PanelControlValue::Kind::Text: return JsonText(value.text);
        case PanelControlValue::Kind::None: break;
    }
    return nullptr;
}

// Separators and labels such as " x=" belong to the text form; in JSON the field names do their
// work.
void AddJson(Json&, const char*) {}
template <class V>
void AddJson(Json& object, const Field<V>& field) {
    // Assigning by name would overwrite an earlier field, so the names within one event must
    // differ, and none may be "event".
    object[field.name] = JsonValue(field.value);
}
void AddJson(Json& object, const JsonOnly& part) { object[part.name] = JsonValue(Number{part.value}); }
void AddJson(Json& object, const Triple& part) {
    // Gives three separate fields, not an array.
    for (int i = 0; i < 3; ++i) object[part.names[i]] = JsonValue(Number{part.v[i]});
}

Triple Position(const double* v) { return {v, {"x", "y", "z"}}; }

}  // namespace

// Makes any bytes valid UTF-8, which the JSON library demands when it writes a text. Valid
// sequences are copied whole. Any other byte is taken as the character of the same number and
// written as two bytes: 0xE9 becomes 0xC3 0xA9, which is U+00E9.
std::string JsonText(std::string_view bytes) {
    std::string out;
    // A lower bound, since each stray byte grows to two.
    out.reserve(bytes.size());
    while (!bytes.empty()) {
        if (std::size_t n = Utf8SequenceLength(bytes)) {
            out.append(bytes.substr(0, n));
            bytes.remove_prefix(n);
            continue;
        }
        const auto b = static_cast<unsigned char>(bytes[0]);
        out += static_cast<char>(0xC0 | (b >> 6));
        out += static_cast<char>(0x80 | (b & 0x3F));
        bytes.remove_prefix(1);
    }
    return out;
}

// `out` may be null: nothing is written then, but lines can still be kept for TakeMatch.
EventLog::EventLog(std::ostream* out, LogFormat format) : out_(out), format_(format) {}

// Looks for `text` anywhere in the lines kept since the last call. The kept lines are dropped
// whether or not one matched, so a second call sees only newer events.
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

// Builds just the forms that are needed. With JSON output and keepForExpect_ set it builds both,
// so that TakeMatch searches the same text lines under either format.
template <class... Parts>
void EventLog::Put(std::string_view event, const Parts&... parts) {
    const bool json = out_ && format_ == LogFormat::Jsonl;
    if (keepForExpect_ || (out_ && !json)) {
        std::string line(event);
        (AppendText(line, parts), ...);
        if (out_ && !json) *out_ << line << '\n';
        // Comes after the write above, because the move leaves `line` without its text.
        if (keepForExpect_) kept_.push_back(std::move(line));
    }
    if (json) {
        Json object = Json::object();
        object.get_ref<Json::object_t&>().reserve(1 + sizeof...(Parts));  // at least as many as the fields
        object["event"] = event;
        (AddJson(object, parts), ...);
        // ASCII only, as the text log: a character past it as \uXXXX.
        *out_ << object.dump(-1, ' ', true) << '\n';
    }
}

void EventLog::Status(std::string_view server, int code) {
    Put("status", " ", F("server", Word{server}), " ", F("code", code));
}

void EventLog::Message(MessageKind kind, std::string_view text, const char* second) {
    // Indexed by the value of `kind`, so the order here must follow the enumerators of
    // MessageKind, and a new kind needs an entry of its own.
    static const char* const Kinds[] = {"info", "error", "warning"};
    const Word name{Kinds[static_cast<int>(kind)]};
    // Without a second text the field is left out altogether, not written as a null.
    if (second) Put("message", " ", F("kind", name), " ", F("text", Quoted{text}), " ", F("second", Quoted{second}));
    else Put("message", " ", F("kind", name), " ", F("text", Quoted{text}));
}

void EventLog::Command(std::string_view text) { Put("command", " ", F("text", Quoted{text})); }

namespace {

// The parts of a key line, handed to `put`: one list for both forms and for KeyText.
template <class Put>
void KeyParts(std::string_view item, std::string_view channel, double time, double value, bool created, Put&& put) {
    // Takes a callable because a list of parts of different types cannot be returned as it stands.
    // Put and KeyText both receive this same list, which keeps their lines equal.
    put(" ", F("item", Quoted{item}), " ", F("channel", Word{channel}), " ", F("time", Number{time}), " ",
        F("value", Number{value}), " ", F("change", Word{created ? "created" : "changed"}));
}

}  // namespace

void EventLog::Key(std::string_view item, std::string_view channel, double time, double value, bool created,
                   const double* was) {
    // The sink takes raw values and nothing reaches kept_, so this way is open only for text
    // output with no lines being kept. `was` is not passed on, as the text form does not show it.
    if (keySink_ && out_ && format_ == LogFormat::Text && !keepForExpect_) {
        keySink_->Key(item, channel, time, value, created);
        return;
    }
    // The earlier value is known only when `was` is not null. It appears in JSON alone, so the
    // text line is the same in both branches.
    if (was)
        KeyParts(item, channel, time, value, created,
                 [&](const auto&... parts) { Put("key", parts..., JsonOnly{"was", *was}); });
    else
        KeyParts(item, channel, time, value, created, [&](const auto&... parts) { Put("key", parts...); });
}

// Gives the text form of a key line without the newline, and neither writes nor keeps it.
std::string EventLog::KeyText(std::string_view item, std::string_view channel, double time, double value,
                              bool created) {
    std::string line("key");
    KeyParts(item, channel, time, value, created, [&](const auto&... parts) { (AppendText(line, parts), ...); });
    return line;
}

void EventLog::PanelOpen(std::string_view title, int x, int y, int width, int height) {
    // The labels with "=" are text only: an x of 10 gives "x=10" in the text line and a field "x"
    // of 10 in JSON.
    Put("panel open", " ", F("title", Quoted{title}), " x=", F("x", x), " y=", F("y", y), " width=",
        F("width", width), " height=", F("height", height));
}

void EventLog::PanelControl(std::string_view kindName, std::string_view label, const PanelControlValue& value) {
    Put("panel control", " ", F("kind", Word{kindName}), " ", F("label", Quoted{label}), " ", F("value", value));
}

void EventLog::PanelClosed(bool confirmed) {
    Put("panel closed", " ", F("result", Word{confirmed ? "confirm" : "cancel"}));
}

void EventLog::Count(int count) { Put("count", " ", F("count", count)); }

void EventLog::Handle(int handle, const double position[3]) {
    Put("handle", " ", F("handle", handle), " ", Position(position));
}

// Shares its event name with Handle. The text line has the word "none" where the position would
// stand, and JSON has "none" set to true in place of x, y and z.
void EventLog::HandleNone(int handle) { Put("handle", " ", F("handle", handle), " ", F("none", Flag{})); }

void EventLog::Adjust(int handle, int result) {
    Put("adjust", " ", F("handle", handle), " ", F("result", result));
}

void EventLog::Draw(int view, const DrawCounts& counts) {
    Put("draw", " ", F("view", view), " lines=", F("lines", counts.lines), " triangles=",
        F("triangles", counts.triangles), " quads=", F("quads", counts.quads), " texts=", F("texts", counts.texts));
}

void EventLog::Text(std::string_view text, const double position[3]) {
    Put("text", " ", F("text", Quoted{text}), " ", Position(position));
}

void EventLog::World(std::string_view item, const double position[3]) {
    Put("world", " ", F("item", Quoted{item}), " ", Position(position));
}

void EventLog::Rotation(std::string_view item, const std::array<double, 9>& rows) {
    // The nine values are stored row after row, so &rows[3] starts the second row and r12 is
    // rows[5].
    Put("rotation", " ", F("item", Quoted{item}), " ", Triple{&rows[0], {"r00", "r01", "r02"}}, " ",
        Triple{&rows[3], {"r10", "r11", "r12"}}, " ", Triple{&rows[6], {"r20", "r21", "r22"}});
}

void EventLog::Pivot(std::string_view item, const double position[3], const double degrees[3]) {
    Put("pivot", " ", F("item", Quoted{item}), " ", Position(position), " ", Triple{degrees, {"h", "p", "b"}});
}

void EventLog::Selection(const std::vector<std::string>& items) {
    // No blank is passed after the event name, since QuotedList puts one before each text: items A
    // and B give selection "A" "B".
    Put("selection", F("items", QuotedList{&items}));
}

void EventLog::Keyed(std::string_view item, std::string_view channel, double time, double value) {
    // Has the fields of a key line without the last word, but always goes through Put and never to
    // keySink_.
    Put("keyed", " ", F("item", Quoted{item}), " ", F("channel", Word{channel}), " ", F("time", Number{time}), " ",
        F("value", Number{value}));
}

void EventLog::Refused(std::string_view command, std::string_view why) {
    // `why` is written without quotes, so it stands last and runs to the end of the line.
    Put("refused", " ", F("text", Quoted{command}), " ", F("why", Word{why}));
}

void EventLog::PanelValue(std::string_view label, const PanelControlValue& value) {
    Put("panel value", " ", F("label", Quoted{label}), " ", F("value", value));
}

void EventLog::PanelDropped(int count) { Put("panel dropped", " ", F("count", count)); }

void EventLog::Server(std::string_view serverClass, std::string_view name, const char* userName,
                      const char* group) {
    // User name and group go out as a pair: if either is given both fields are written, so the
    // group keeps its place after the user name.
    if (userName || group)
        Put("server", " ", F("class", Word{serverClass}), " ", F("name", Word{name}), " ",
            F("user", Quoted{userName ? userName : ""}), " ", F("group", Quoted{group ? group : ""}));
    else Put("server", " ", F("class", Word{serverClass}), " ", F("name", Word{name}));
}

void EventLog::Lookup(std::string_view name, bool found) {
    Put("lookup", " ", F("name", Quoted{name}), " ", F("result", Word{found ? "found" : "missing"}));
}

void EventLog::ExpectFailed(int line, std::string_view what) {
    Put("expect failed", " ", F("line", line), ": ", F("what", Word{what}));
}

void EventLog::ItemLine(std::string_view item, std::string_view kind, std::string_view id, const std::string* parent) {
    // An item without a parent gets neither the word "parent" nor the JSON field.
    if (parent)
        Put("item", " ", F("item", Quoted{item}), " ", F("kind", Word{kind}), " #", F("id", Word{id}), " parent ",
            F("parent", Quoted{*parent}));
    else Put("item", " ", F("item", Quoted{item}), " ", F("kind", Word{kind}), " #", F("id", Word{id}));
}

void EventLog::Misuse(std::string_view entry, std::string_view what) {
    Put("misuse", " ", F("entry", Word{entry}), " ", F("what", Word{what}));
}

// Loading and unloading share the event name "module"; the "change" field tells them apart.
void EventLog::ModuleUnloaded() { Put("module", " ", F("change", Word{"unloaded"})); }

void EventLog::ModuleLoaded(int servers) {
    Put("module", " ", F("change", Word{"loaded"}), " servers=", F("servers", servers));
}

void EventLog::Failed(std::string_view text) { Put("failed", " ", F("text", Quoted{text})); }

void EventLog::Ended(std::string_view scene, std::string_view status, const int* exit) {
    // Unlike the parent of an item, a missing exit code keeps its field: "-" in the text line and
    // null in JSON, so 0 remains a real exit code.
    if (exit)
        Put("ended", " ", F("scene", Quoted{scene}), " ", F("status", Word{status}), " ", F("exit", *exit));
    else
        Put("ended", " ", F("scene", Quoted{scene}), " ", F("status", Word{status}), " ", F("exit", None{}));
}

}  // namespace qxhost
