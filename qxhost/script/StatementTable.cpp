/*
 * Holds the script language as one table of rows, each joining a statement's name, argument
 * pattern, help text, section and handler. The parser finds rows by name and matches a line's
 * words against their patterns, and the help is built from the same rows, so a new row serves
 * both. Rows are handed out as pointers that parsed statements keep, which works because the table
 * never changes once built. It is built during static initialisation, so these functions must not
 * be called from the initialiser of another file's global.
 */
#include "qxhost/script/StatementTable.h"

#include "qxhost/script/Pattern.h"
#include "qxhost/statements/Statements.h"

namespace qxhost {

namespace {

// StatementHelp prints these as headings, with a new one at each change from row to row, so the
// rows of a section must stand together.
constexpr const char* HostSection = "Host and scene";
constexpr const char* ModuleSection = "Module";
constexpr const char* OutputSection = "Output and checks";

// Rows of the same name are tried from the top and the first whose pattern fits wins: `motion Cube
// position off` fails the row that wants numbers and matches the next. A placeholder's name is
// more than a label: it sets the kind of word accepted unless a colon gives one, and it is the
// role under which the argument is looked up. Where ITEM is filled twice, as in `parent Cube
// Base`, the second is found by its index, 1.
const std::vector<StatementForm> Table = {
    {"build", "N", "host build number 0-4095 (Product Info holds it in bits 4-15)", HostSection, RunBuild},
    {"without", "\"SERVICE\"", "the host stops offering that service", HostSection, RunWithout},
    {"with", "\"SERVICE\"", "the host offers that service again", HostSection, RunWith},
    {"flags", "N", "Interface Info general flags", HostSection, RunFlags},
    {"dynamic", "N", "the dynamic-update mode", HostSection, RunDynamic},
    {"time", "SECONDS", "the current time", HostSection, RunTime},
    {"frame", "F", "the current time as a frame (F / frames per second)", HostSection, RunFrame},
    {"fps", "N:num", "frames per second", HostSection, RunFps},
    {"range", "preview|render A:int B:int", "preview or render frame range", HostSection, RunRange},
    {"null", "NAME [parent ITEM]", "add a null object", HostSection, RunAddItem},
    {"object", "NAME [parent ITEM]", "add an object", HostSection, RunAddItem},
    {"light", "NAME [parent ITEM]", "add a light", HostSection, RunAddItem},
    {"camera", "NAME [parent ITEM]", "add a camera", HostSection, RunAddItem},
    {"bone", "NAME of ITEM", "add a bone to an object (parented to it)", HostSection, RunBone},
    {"parent", "ITEM none|ITEM", "set or clear the parent", HostSection, RunParent},
    {"target", "ITEM none|ITEM", "set or clear the target", HostSection, RunTarget},
    {"position", "ITEM X Y Z", "key the position channels at the current time", HostSection, RunVectorKeys},
    {"rotation", "ITEM H P B", "key the rotation channels (degrees) at the current time", HostSection,
     RunVectorKeys},
    {"scale", "ITEM X Y Z", "key the scale channels at the current time", HostSection, RunVectorKeys},
    {"key", "ITEM CHANNEL TIME VALUE", "one key; the value as the channel stores it (radians)", HostSection,
     RunKey},
    {"pivot", "ITEM X Y Z", "pivot position", HostSection, RunPivot},
    {"pivotrotation", "ITEM H P B", "pivot rotation (degrees)", HostSection, RunPivotRotation},
    {"lock", "ITEM position|rotation|scale AXES", "axis locks of a vector (AXES: x y z, h p b, or none)",
     HostSection, RunLock},
    {"active", "ITEM on|off", "item flags bit 0", HostSection, RunActive},
    {"plugin", "ITEM \"SERVER\" [disabled]", "add an item motion handler", HostSection, RunPlugin},
    {"controller", "ITEM position|rotation|scale K1 K2 K3", "controller kinds of the three components",
     HostSection, RunController},
    {"answer", "ITEM 30 N", "what Item Info slot 30 returns for the item", HostSection, RunAnswer},
    {"answer", "ITEM 31 position|rotation|scale N", "what Item Info slot 31 returns for the item and vector",
     HostSection, RunAnswer},
    {"motion", "ITEM position|rotation|scale X Y Z",
     "the host reports this value for the vector (rotation in degrees), as a motion plug-in would", HostSection,
     RunMotion},
    {"motion", "ITEM position|rotation|scale off", "ends a motion override", HostSection, RunMotion},
    {"view", "N TYPE [position X Y Z] [pixel S]",
     "define view N: type (0 none, 1-6 orthographic, 7 perspective and above), eye position, pixel size",
     HostSection, RunView},
    {"delete", "ITEM", "remove the item, its children and its bones", HostSection, RunDelete},
    {"select", "[ITEM...]", "the selection, in this order; alone it clears it", HostSection, RunSelect},
    {"select match", "\"PATTERN\"",
     "select the items whose names match the shell pattern (* ? [...]), in scene order; none is an error",
     HostSection, RunSelectMatch},
    {"load", "\"FILE\"", "load a scene file", HostSection, RunLoad},
    {"save", "\"FILE\"", "save the scene", HostSection, RunSave},

    {"run", "SERVER", "activate a command (SERVER: its name, or its user name as the menus show it)",
     ModuleSection, RunRun},
    {"tool", "SERVER", "activate a tool (releasing the current one first); SERVER as for run", ModuleSection,
     RunTool},
    {"down", "[constrain]", "mouse down on the current tool", ModuleSection, RunDown},
    {"adjust", "H:int at X:int Y:int", "a drag step on handle H with the drag position", ModuleSection,
     RunAdjust},
    {"adjust", "H:int by DX DY DZ", "a drag step on handle H with the drag displacement", ModuleSection,
     RunAdjust},
    {"handle", "H:int [VIEW]", "ask the handle's position (view 0 unless given)", ModuleSection, RunHandle},
    {"count", "", "ask the handle count", ModuleSection, RunCount},
    {"draw", "VIEW [\"FILE.svg\" [keep]]",
     "let the tool draw into the view; with a file, a picture framed to show it all (keep: the view as defined)",
     ModuleSection, RunDraw},
    {"picture", "VIEW,VIEW... \"FILE.svg\" [paths A B] [keep]",
     "a picture of the views side by side, each framed to show it all (keep: as defined); with paths, the "
     "motion paths from frame A to B and their keys",
     ModuleSection, RunPicture},
    {"event", "CODE", "the tool's event callback", ModuleSection, RunEvent},
    {"drop", "", "release the tool", ModuleSection, RunDrop},
    {"unload", "", "unload the module", ModuleSection, RunUnload},
    {"reload", "", "unload the module and load it again", ModuleSection, RunReload},
    {"print servers", "", "list the servers the module registered", ModuleSection, RunPrintServers},
    {"trace lookups", "on|off", "log every service name the module looks up", ModuleSection, RunTraceLookups},
    {"panel set", "\"LABEL\" VALUE:text...", "queued: set a control (label or #N), then run its callback",
     ModuleSection, RunPanelAction},
    {"panel press", "\"LABEL\"", "queued: press a button", ModuleSection, RunPanelAction},
    {"panel key", "CODE:key", "queued: a key (a number, or one character in quotes)", ModuleSection,
     RunPanelAction},
    {"panel confirm", "", "queued: close the panel confirmed", ModuleSection, RunPanelAction},
    {"panel cancel", "", "queued: close the panel cancelled", ModuleSection, RunPanelAction},
    {"panel picture", "\"FILE.svg\"", "queued: a picture of the open panel as it stands then", ModuleSection,
     RunPanelAction},

    {"print world", "ITEM", "world position of the item's pivot point", OutputSection, RunPrintWorld},
    {"print rotation", "ITEM", "world rotation as a matrix (rows = the item's axes)", OutputSection,
     RunPrintRotation},
    {"print pivot", "ITEM", "pivot position and rotation (degrees)", OutputSection, RunPrintPivot},
    {"print selection", "", "the selection, in order", OutputSection, RunPrintSelection},
    {"print items", "", "one line per item in scene order: item ITEM KIND #ID [parent ITEM]", OutputSection,
     RunPrintItems},
    {"print keys", "ITEM [CHANNEL]", "every key of the motion channels (or of one)", OutputSection, RunPrintKeys},
    {"expect key", "ITEM CHANNEL TIME VALUE [TOL]", "the channel has a key at TIME with that value",
     OutputSection, RunExpectKey},
    {"expect nokey", "ITEM CHANNEL TIME", "the channel has no key at TIME", OutputSection, RunExpectNoKey},
    {"expect value", "ITEM CHANNEL VALUE [TOL]", "the channel's value at the current time", OutputSection,
     RunExpectValue},
    {"expect world", "ITEM X Y Z [TOL]", "the world position", OutputSection, RunExpectWorld},
    {"expect rotation", "ITEM H P B [TOL]", "the world rotation equals that of the angles (degrees)",
     OutputSection, RunExpectRotation},
    {"expect selection", "[ITEM...]", "the selection is exactly these items, in order", OutputSection,
     RunExpectSelection},
    {"expect log", "\"TEXT\"", "a log line since the last expect log contains TEXT", OutputSection,
     RunExpectLog},
};

}  // namespace

const std::vector<StatementForm>& AllStatements() { return Table; }

// Returns the rows with exactly this name in table order, or none for an unknown name. A two-word
// name has one blank between its words, the way ParseStatement joins them before asking.
std::vector<const StatementForm*> FindStatements(const std::string& name) {
    std::vector<const StatementForm*> out;
    for (const StatementForm& form : Table)
        if (name == form.name) out.push_back(&form);
    return out;
}

// True for the first word of a two-word statement, such as `print` or `expect`. `select` counts
// too, although it is also a statement of its own.
bool IsStatementGroup(const std::string& word) { return !GroupMembers(word).empty(); }

// Lists the second words that can follow `word`, or gives an empty text if there are none: "trace"
// gives "lookups" and "panel" gives "set, press, key, confirm, cancel, picture".
std::string GroupMembers(const std::string& word) {
    std::string out;
    // The blank makes the match end at a whole word: "with" does not find "without", and the plain
    // "select" row is not a member of its own group.
    std::string prefix = word + " ";
    std::string last;
    for (const StatementForm& form : Table) {
        std::string name = form.name;
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        std::string member = name.substr(prefix.size());
        // Only the member just before is compared, so several forms of a two-word statement must
        // be adjacent to be listed once.
        if (member == last) continue;
        last = member;
        out += (out.empty() ? "" : ", ") + member;
    }
    return out;
}

// Used by the help and by the parser's error messages, so both show a statement alike, for example
// `adjust H at X Y`. An empty pattern gives the bare name with no blank after it, as for `count`.
std::string UsageOf(const StatementForm& form) {
    std::string pattern = DisplayPattern(form.pattern);
    return pattern.empty() ? std::string(form.name) : std::string(form.name) + " " + pattern;
}

std::string StatementHelp() {
    std::string out;
    const char* section = nullptr;
    for (const StatementForm& form : Table) {
        // Sections are compared as text, not by address. The null pointer makes the first row
        // print its heading, and the separating blank line is left out while there is no output
        // yet.
        if (!section || std::string(section) != form.section) {
            section = form.section;
            out += std::string(out.empty() ? "" : "\n") + section + ":\n";
        }
        std::string usage = UsageOf(form);
        out += "  " + usage;
        // The help column starts after 46 characters: an indent of two and the usage padded to 44.
        // The usage of `lock` has 38 characters and gets 6 blanks; that of `controller` has 48, so
        // its help goes on a line of its own. The test also keeps 44 - usage.size() from wrapping
        // below zero.
        out += usage.size() < 44 ? std::string(44 - usage.size(), ' ') : std::string("\n") + std::string(46, ' ');
        out += form.help;
        out += '\n';
    }
    return out;
}

}  // namespace qxhost
