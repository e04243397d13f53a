// The JSON log carries the text log's events: every event kind the host
// writes, and the logs of the golden scripts, read back line by line, hold
// the same values under the names docs/qxhost.md lists.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "qxhost/log/EventLog.h"
#include "qxhost/script/Tokenizer.h"
#include "qxhost/text/NumberText.h"
#include "tests/GoldenFiles.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using qxhost::EventLog;

// The newline that ends the last line adds no empty line, so the size is the number of lines
// written.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Checks that `object` holds the values of the text line, in its order:
// each field's text form follows the last one after a separator (a blank,
// ": ", " #", " NAME=" or " parent "), and nothing of the line is left over.
// Returns "" or what differs.
std::string Compare(const std::string& text, const Json& object) {
    if (!object.is_object() || !object.contains("event") || !object["event"].is_string()) return "no event";
    const std::string event = object["event"];
    if (text.compare(0, event.size(), event) != 0) return "the text line is no " + event + " event";
    std::size_t at = event.size();
    // Counts down with each field, the skipped one included, and reaches 0 at the object's last
    // field. Only there may an unquoted text contain blanks and run to the end of the line.
    std::size_t fieldsLeft = object.size() - 1;
    for (const auto& [name, value] : object.items()) {
        if (name == "event") continue;
        --fieldsLeft;
        if (name == "was") continue;  // a changed key's old value: the JSON form's alone
        const std::string rest = text.substr(at);
        std::size_t skip = std::string::npos;
        // The plain blank has to be tried last: it also fits wherever the longer separators that
        // begin with a blank do, and would leave their # or NAME= in the word to be compared.
        for (const std::string& separator : {" " + name + "=", std::string(" parent "), std::string(": "),
                                              std::string(" #"), std::string(" ")})
            if (rest.compare(0, separator.size(), separator) == 0) {
                skip = separator.size();
                break;
            }
        if (value.is_array()) skip = 0;  // each element brings its blank
        if (skip == std::string::npos) return name + ": no separator before it in: " + rest;
        at += skip;
        const std::string tail = text.substr(at);
        // The next word, or a quoted text with its escapes.
        std::string word;
        // Decodes the quoted text that starts at from and returns its length with both quotes, or
        // 0 if there is no complete one. The scan steps two characters over a backslash, so \"
        // does not end the text; that step can pass the end of the line, hence the checks with >=.
        // The result goes through JsonText because the JSON side holds the text in that form.
        auto quoted = [&](std::size_t from, std::string* decoded) -> std::size_t {
            if (from >= text.size() || text[from] != '"') return 0;
            std::size_t end = from + 1;
            while (end < text.size() && text[end] != '"') end += text[end] == '\\' ? 2 : 1;
            std::vector<qxhost::Token> tokens;
            std::string error;
            // Kept: the words are views into it.
            const std::string line = end < text.size() ? text.substr(from, end + 1 - from) : std::string();
            if (end >= text.size() || !qxhost::TokenizeLine(line, &tokens, &error) || tokens.size() != 1)
                return 0;
            *decoded = qxhost::JsonText(tokens[0].text);
            return end + 1 - from;
        };
        if (value.is_array()) {
            // An empty list takes nothing from the line. Elements must be quoted; a bare word
            // counts as a difference.
            for (const auto& element : value) {
                std::string decoded;
                if (text.compare(at, 1, " ") != 0) return name + ": no blank before an element";
                const std::size_t n = quoted(at + 1, &decoded);
                if (n == 0 || decoded != element) return name + ": element " + element.dump() + " differs";
                at += 1 + n;
            }
            continue;
        }
        if (value.is_string()) {
            std::string decoded;
            // A length of 0 means the text is bare and is compared as a word below. Numbers that
            // JSON cannot hold come this way too: the string "nan" against the bare word nan.
            if (std::size_t n = quoted(at, &decoded)) {
                if (decoded != value) return name + ": " + value.dump() + " is not " + text.substr(at, n);
                at += n;
                continue;
            }
            // A word as it is, or the rest of the line for the last field.
            word = fieldsLeft == 0 ? tail : tail.substr(0, tail.find(' '));
            if (qxhost::JsonText(word) != value) return name + ": " + value.dump() + " is not " + word;
            at += word.size();
            continue;
        }
        word = tail.substr(0, tail.find(' '));
        // A line number may be followed directly by a colon, as in 12: with a message behind it.
        // Without the colon in word, at stops in front of it, and the next field finds its ": "
        // separator.
        if (word.size() > 0 && word.back() == ':' && name == "line") word.pop_back();
        std::string expected;
        // A flag that is true appears in the text as its own name; false has no text form and ends
        // as an unknown kind. Null is a dash. Floats and integers are told apart because the JSON
        // form writes 2.0 where the text has 2, so a float has to go through FormatNumber.
        if (value.is_boolean() && value == true) expected = name;
        else if (value.is_null()) expected = "-";
        else if (value.is_number_float()) expected = qxhost::FormatNumber(value.get<double>());
        else if (value.is_number_integer()) expected = std::to_string(value.get<long long>());
        else return name + ": a value of an unknown kind " + value.dump();
        if (word != expected) return name + ": " + value.dump() + " is not " + word;
        at += word.size();
    }
    // The loop only proves that the JSON values are in the text; this catches text that has no
    // JSON field.
    if (at != text.size()) return "left over in the text line: " + text.substr(at);
    return "";
}

// Parses a JSON log; fails the test on a line that is not one object.
std::vector<Json> ParseLog(const std::string& jsonl) {
    std::vector<Json> objects;
    for (const std::string& line : Lines(jsonl)) {
        // With exceptions off, a bad line gives a discarded value instead of a throw. It is still
        // added to the list, so the objects stay in step with the text lines.
        Json object = Json::parse(line, nullptr, false);
        EXPECT_FALSE(object.is_discarded()) << "not JSON: " << line;
        objects.push_back(object);
        for (char c : line) EXPECT_LT(static_cast<unsigned char>(c), 0x80) << "not ASCII: " << line;
    }
    return objects;
}

void ExpectSameEvents(const std::string& text, const std::string& jsonl, const std::string& what) {
    const std::vector<std::string> lines = Lines(text);
    const std::vector<Json> objects = ParseLog(jsonl);
    ASSERT_EQ(lines.size(), objects.size()) << what;
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(Compare(lines[i], objects[i]), "") << what << " line " << i + 1 << ": " << lines[i] << "\n"
                                                    << objects[i].dump();
}

// Writes one of every event the host logs, with awkward values.
void WriteEveryEvent(EventLog& log) {
    // The order of the calls below matters: the test of every event kind picks objects by index,
    // counted from 0. Index 5 is the key of item B, 18 the handle with -0.0 and 22 the text with
    // nan and both infinities. A call inserted before these shifts them.
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    const double p[3] = {0.1, -0.0, 1e-300}, odd[3] = {nan, inf, -inf};
    log.Status("QX_RotatePos", 2);
    log.Message(qxhost::MessageKind::Info, "cRot memorized", "Arm \"left\"");
    log.Message(qxhost::MessageKind::Warning, "not found Key", nullptr);
    log.Message(qxhost::MessageKind::Error, "err", nullptr);
    log.Command("SelectItem 10000000");
    log.Key("B\xff\xc3\xa9", "rotation.h", 1.0 / 3, 1.5707963267948966, true);
    log.Key("A", "scale.z", 2, 1e21, false);
    log.PanelOpen("RotatePos", 10, -20, 300, 200);
    log.PanelControl("FloatControl", "Angle", {qxhost::PanelControlValue::Kind::Number, 90.5, 0, {}});
    log.PanelControl("ChoiceControl", "Axis", {qxhost::PanelControlValue::Kind::Integer, 0, 2, {}});
    log.PanelControl("EditControl", "Name", {qxhost::PanelControlValue::Kind::Text, 0, 0, "a b \"c\""});
    log.PanelControl("ButtonControl", "", {});
    log.PanelValue("Angle", {qxhost::PanelControlValue::Kind::Number, nan, 0, {}});
    log.PanelValue("-", {qxhost::PanelControlValue::Kind::Text, 0, 0, "\x01\x7f"});
    log.PanelClosed(true);
    log.PanelClosed(false);
    log.PanelDropped(3);
    log.Count(52);
    log.Handle(4, p);
    log.HandleNone(0);
    log.Adjust(4, -1);
    log.Draw(1, {3, 0, 2, 1});
    log.Text("(+1.000000)", odd);
    log.World("Hand", p);
    log.Rotation("Hand", {1, 0, 0, 0, 0.5, -0.8660254037844386, 0, 0.8660254037844386, 0.5});
    log.Pivot("Hand", p, odd);
    log.Selection({"A", "B C"});
    log.Selection({});
    log.Keyed("A", "position.x", -inf, 0);
    log.Refused("PivotPosition 1 2", "malformed arguments: 2 numbers, 3 expected");
    log.Server("LayoutGeneric", "QX_vPaste_wPos", "vPst_World_Pos", "QXtools");
    log.Server("LayoutTool", "QX_cRotate", nullptr, nullptr);
    log.Lookup("LW Item Info 5", true);
    log.Lookup("LW Foo", false);
    log.ExpectFailed(12, "world \"A\" is 1 2 3, expected 0 0 0");
    const std::string parent = "Root";
    log.ItemLine("Arm", "object", "10000001", &parent);
    log.ItemLine("Root", "object", "10000000", nullptr);
    log.Misuse("itemInfo.param", "unknown item 0x12");
    log.ModuleUnloaded();
    log.ModuleLoaded(16);
    log.Failed("fix.qxs:3: no item named \"B\"");
    const int exit = 0;
    log.Ended("shots/sh010 \"a\".lws", "saved", &exit);
}

// The event names and their fields as the docs' table lists them.
std::map<std::string, std::string> DocumentedEvents() {
    const std::string docs = golden::ReadFile(fs::path(QX_SOURCE_DIR) / "docs/qxhost.md");
    const std::size_t from = docs.find("### The JSON log");
    EXPECT_NE(from, std::string::npos);
    std::map<std::string, std::string> events;
    // A table row whose first cell is a name in backquotes, of small letters and blanks, so the
    // heading and ruler rows do not match. The match stops at the closing bar and leaves the
    // newline, which the next row's match needs to begin.
    const std::regex row(R"(\n\| `([a-z ]+)` \| ([^\n]*) \|)");
    // Ends at the next heading of two hashes; deeper headings do not end it, since their third
    // character is no blank. If none follows, the length is larger than the text and substr stops
    // at its end.
    const std::string section = docs.substr(from, docs.find("\n## ", from) - from);
    for (auto it = std::sregex_iterator(section.begin(), section.end(), row); it != std::sregex_iterator(); ++it)
        events[(*it)[1]] = (*it)[2];
    return events;
}

TEST(JsonLog, EveryEventKindHasItsDocumentedJsonForm) {
    std::ostringstream text, jsonl;
    EventLog textLog(&text), jsonLog(&jsonl, qxhost::LogFormat::Jsonl);
    WriteEveryEvent(textLog);
    WriteEveryEvent(jsonLog);
    ExpectSameEvents(text.str(), jsonl.str(), "every event");

    const std::map<std::string, std::string> documented = DocumentedEvents();
    std::set<std::string> seen;
    for (const Json& object : ParseLog(jsonl.str())) {
        const std::string event = object.value("event", "");
        seen.insert(event);
        // Stops the test here for an unlisted event, because the at() below would throw.
        ASSERT_TRUE(documented.count(event)) << "docs/qxhost.md lists no JSON fields for " << event;
        for (const auto& [name, value] : object.items()) {
            if (name == "event") continue;
            // The backquotes are part of the search, so a field x is not found inside a longer
            // name.
            EXPECT_NE(documented.at(event).find("`" + name + "`"), std::string::npos)
                << event << ": the field " << name << " is not in docs/qxhost.md";
        }
    }
    // The other direction: a documented event that is no longer written fails too.
    for (const auto& [event, fields] : documented) EXPECT_TRUE(seen.count(event)) << "not written: " << event;

    // The fixed two-word kinds, and numbers that JSON cannot hold.
    const std::vector<Json> objects = ParseLog(jsonl.str());
    for (const char* two : {"panel open", "panel control", "panel closed", "panel value", "panel dropped",
                            "expect failed"})
        EXPECT_TRUE(seen.count(two)) << two;
    EXPECT_EQ(objects[5]["item"], "B\xc3\xbf\xc3\xa9");
    // Looks at the raw line, since parsing turns the escapes back into characters and would hide
    // whether they were written.
    EXPECT_NE(jsonl.str().find(R"("item":"B\u00ff\u00e9")"), std::string::npos);
    EXPECT_EQ(objects[22]["x"], "nan");
    EXPECT_EQ(objects[22]["y"], "inf");
    EXPECT_EQ(objects[22]["z"], "-inf");
    // An equality check would take 0 for -0.
    EXPECT_TRUE(std::signbit(objects[18]["y"].get<double>()));  // handle 4: -0 stays -0
}

// WriteEveryEvent above calls every event function EventLog declares, so
// that an event added later is checked too.
TEST(JsonLog, EveryEventFunctionIsWrittenAbove) {
    const fs::path source(QX_SOURCE_DIR);
    const std::string header = golden::ReadFile(source / "qxhost/log/EventLog.h");
    const std::string self = golden::ReadFile(source / "tests/qxhost/log/JsonLogTest.cpp");
    // Finds functions by layout: four blanks, void and a name with a capital first letter. A
    // function declared in another way is not seen.
    const std::regex event(R"(\n    void ([A-Z][A-Za-z]*)\()");
    int events = 0;
    for (auto it = std::sregex_iterator(header.begin(), header.end(), event); it != std::sregex_iterator(); ++it) {
        const std::string name = (*it)[1];
        if (name == "SetKeepForExpect" || name == "SetKeySink" || name == "Put") continue;
        ++events;
        // The calls above have to keep this form, with log as the parameter's name and a dot, or
        // they are not found.
        EXPECT_NE(self.find("    log." + name + "("), std::string::npos) << "WriteEveryEvent does not write " << name;
    }
    // If the header's layout changed and the pattern matched nothing, the loop would pass without
    // checking anything; this count makes that fail.
    EXPECT_GT(events, 25);
}

TEST(JsonLog, TextOfBytesThatAreNotUtf8) {
    struct Case {
        const char* bytes;
        const char* text;
    };
    // A byte that is not part of valid UTF-8 becomes the character with the same number. Byte FF
    // is U+00FF, written C3 BF; byte 80 is U+0080, written C2 80. A broken sequence is converted
    // byte by byte, so E2 82 gives two characters, and the valid text around a bad byte is kept.
    const Case cases[] = {
        {"plain", "plain"},
        {"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80"},  // valid, kept
        {"\xff", "\xc3\xbf"},
        {"\xc3", "\xc3\x83"},                          // cut short
        {"\xe2\x82", "\xc3\xa2\xc2\x82"},              // cut short
        {"\xc0\x80", "\xc3\x80\xc2\x80"},              // overlong
        {"\xed\xa0\x80", "\xc3\xad\xc2\xa0\xc2\x80"},  // a surrogate
        {"\xf4\x90\x80\x80", "\xc3\xb4\xc2\x90\xc2\x80\xc2\x80"},  // past U+10FFFF
        {"a\x80z", "a\xc2\x80z"},
    };
    for (const Case& c : cases) EXPECT_EQ(qxhost::JsonText(c.bytes), c.text) << c.bytes;
}

// The parameter is a golden script's name without its extension; the .qxs script, the .log file
// and the work folder are all found from it.
class GoldenJson : public ::testing::TestWithParam<std::string> {};

// The golden files' @BUILD@ and @SOURCE@ as the folders they stand for.
std::string Folders(std::string text) {
    // Each search starts again at the front until no mark is left, so a folder's path must not
    // contain its own mark.
    for (auto [from, to] : {std::pair<std::string, std::string>{"@BUILD@", QX_BINARY_DIR}, {"@SOURCE@", QX_SOURCE_DIR}})
        for (std::size_t at; (at = text.find(from)) != std::string::npos;) text.replace(at, from.size(), to);
    return text;
}

// The golden scripts' text logs are checked by the golden tests; here each
// runs again with --log-format jsonl, and every line must carry the same.
TEST_P(GoldenJson, CarriesTheTextLogsValues) {
    const std::string name = GetParam();
    const fs::path dir = fs::path(QX_SOURCE_DIR) / "tests/qxhost/golden";
    const std::string script = golden::ReadFile(dir / (name + ".qxs"));
    std::string args;
    std::smatch match;
    // A script can carry its own command line options in a comment; the first such line counts,
    // and without one args stays empty.
    if (std::regex_search(script, match, std::regex("# args: ([^\n]*)"))) args = match[1];
    args = Folders(args);
    if (args.find("--quiet") != std::string::npos) GTEST_SKIP() << "writes no log";
    // Each script has its own folder, emptied first, so no files of an earlier run or of another
    // script are present.
    const fs::path work = fs::path(QX_BINARY_DIR) / "golden-json" / name;
    fs::remove_all(work);
    fs::create_directories(work);
    // Runs inside the work folder, so files written under relative names land there. The paths are
    // in single quotes for the shell, while args is left bare so that the shell splits it into
    // words. Only standard output is kept as the log.
    const std::string command = "cd '" + work.string() + "' && '" + QX_BINARY_DIR + "/qxhost' --log-format jsonl " +
                                args + " '" + (dir / (name + ".qxs")).string() + "' >log.jsonl 2>/dev/null";
    // This is a wait status, not an exit code. The test asks only that the command ended by
    // itself; what it did is judged by the log.
    const int raw = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(raw)) << name;
    // The golden log holds marks in place of the folders, so it is expanded before it can equal
    // this run's paths.
    ExpectSameEvents(Folders(golden::ReadFile(dir / (name + ".log"))), golden::ReadFile(work / "log.jsonl"), name);
}

INSTANTIATE_TEST_SUITE_P(Scripts, GoldenJson,
                         ::testing::ValuesIn(golden::ScriptNames(fs::path(QX_SOURCE_DIR) / "tests/qxhost/golden")),
                         golden::TestName<::testing::TestParamInfo<std::string>>);

// The value a key held before is in the JSON form only: the text line is fixed.
TEST(JsonLog, AChangedKeySaysWhatItWas) {
    std::ostringstream text, jsonl;
    EventLog textLog(&text), jsonLog(&jsonl, qxhost::LogFormat::Jsonl);
    const double was = -0.5;
    for (EventLog* log : {&textLog, &jsonLog}) {
        // The old value goes in by address. Both logs get the same calls, so a difference in what
        // they write comes from the format alone.
        log->Key("A", "position.x", 0, 2, false, &was);
        log->Ended("a.lws", "failed", nullptr);
    }
    EXPECT_EQ(text.str(), "key \"A\" position.x 0 2 changed\nended \"a.lws\" failed -\n");
    // Compared as exact text, which also fixes the order of the fields and the .0 on whole floats.
    // The missing exit code is null here and a dash in the text line.
    EXPECT_EQ(jsonl.str(),
              "{\"event\":\"key\",\"item\":\"A\",\"channel\":\"position.x\",\"time\":0.0,\"value\":2.0,"
              "\"change\":\"changed\",\"was\":-0.5}\n"
              "{\"event\":\"ended\",\"scene\":\"a.lws\",\"status\":\"failed\",\"exit\":null}\n");
}

}  // namespace
