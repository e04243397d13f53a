// "LWPanelServices": modal panels played from the script's queued `panel`
// actions. A panel opens, shows its controls in the log, plays the queue
// until an action (or the module) closes it, and is cancelled when the
// queue runs out first.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "qxhost/state/Guarded.h"
#include "qxhost/Host.h"
#include "qxhost/io/AtomicFile.h"
#include "qxhost/io/SaveTarget.h"
#include "qxhost/picture/PanelPicture.h"
#include "qxhost/text/NumberText.h"
#include "qxhost/text/TextQuote.h"
#include "qxhost/services/ServiceEntry.h"
#include "qxhost/state/ServiceState.h"
#include "qxhost/services/Services.h"

namespace qxhost {

namespace {

using ValueKind = ControlValueKind;

struct ControlKind {
    const char* name;
    ValueKind value;
};

// The value kind decides which field of a ControlState counts and how values are converted.
// AddControl matches these names exactly and refuses others; the kinds with None take no value
// from the module or the script.
const ControlKind Kinds[] = {
    {"FloatControl", ValueKind::Number},  {"IntControl", ValueKind::Integer},   {"EditControl", ValueKind::Text},
    {"InfoControl", ValueKind::Text},     {"ChoiceControl", ValueKind::Integer}, {"BoolControl", ValueKind::Integer},
    {"ButtonControl", ValueKind::None},   {"BorderControl", ValueKind::None},   {"TextControl", ValueKind::None},
};

constexpr int UnplacedRowHeight = 20;

PanelState& PanelsOf(Host& host) { return host.Services().panels; }

// Compares the id with the panels the host owns and does not follow it before it matches, so a
// destroyed or made-up id ends as a log line and null.
Panel* PanelOf(const ServiceEntry& entry, PanelId id) {
    if (!entry) return nullptr;
    for (auto& p : PanelsOf(*entry.host()).panels)
        if (p.get() == id) return p.get();
    entry.Misuse(id ? "unknown panel" : "null panel");
    return nullptr;
}

// The module holds the address of the record inside a ControlState, so the search compares those
// addresses across the controls of all panels. A control of a destroyed panel is no longer found.
ControlState* ControlOf(const ServiceEntry& entry, Control* control) {
    if (!entry) return nullptr;
    if (control)
        for (auto& p : PanelsOf(*entry.host()).panels)
            for (auto& c : p->controls)
                if (&c->record == control) return c.get();
    entry.Misuse(control ? "unknown control" : "null control");
    return nullptr;
}

// Copies all three fields; the kind tells the log which one to read.
PanelControlValue LoggedValue(const ControlState& c) {
    PanelControlValue value;
    switch (c.valueKind) {
        case ValueKind::Number: value.kind = PanelControlValue::Kind::Number; break;
        case ValueKind::Integer: value.kind = PanelControlValue::Kind::Integer; break;
        case ValueKind::Text: value.kind = PanelControlValue::Kind::Text; break;
        case ValueKind::None: break;
    }
    value.number = c.number;
    value.integer = c.integer;
    value.text = c.text;
    return value;
}

// A control's value as the text log writes it: a number, a text in
// quotes, "-" for a control without a value.
std::string ShownValue(const ControlState& c) {
    switch (c.valueKind) {
        case ValueKind::Number: return FormatNumber(c.number);
        case ValueKind::Integer: return std::to_string(c.integer);
        case ValueKind::Text: return QuoteText(c.text);
        case ValueKind::None: break;
    }
    return "-";
}

// Changes are logged only while the panel is open. Values set earlier appear in the control list
// that Open writes.
void ValueChanged(Host& host, const ControlState& c) {
    if (c.panel->open && host.Log().On()) host.Log().PanelValue(c.label, LoggedValue(c));
}

void ControlGet(Control* control, int tag, ValueRecord* value) {
    ServiceEntry entry("control.get");
    ControlState* c = ControlOf(entry, control);
    if (!c) return;
    if (!value) {
        entry.Misuse("null value record");
        return;
    }
    switch (tag) {
        case ControlX:
        case ControlY:
            value->type = ValueInteger;
            value->value.integer = tag == ControlX ? c->x : c->y;
            return;
        case ControlEventCallback:
            value->type = ValueInteger;
            value->extra.pointer = reinterpret_cast<void*>(c->event);
            return;
        case ControlUserData:
            value->type = ValueInteger;
            value->extra.pointer = c->eventData;
            return;
        case ControlValue: break;
        default: entry.Misuse("tag " + std::to_string(tag)); return;
    }
    // For the value tag the record's type is the caller's request, not an answer: the stored value
    // is converted to the type found there.
    switch (value->type) {
        case ValueText: {
            if (!value->value.text || value->extra.textLength <= 0) {
                entry.Misuse("text value without a buffer");
                return;
            }
            std::string text = c->valueKind == ValueKind::Text      ? c->text
                               : c->valueKind == ValueKind::Number  ? FormatNumber(c->number)
                               : c->valueKind == ValueKind::Integer ? std::to_string(c->integer)
                                                                    : std::string();
            // One byte is kept for the terminator, and longer text is cut: a buffer of 8 given a
            // text of 9 characters receives 7 and the closing 0. The check above keeps the length
            // at 1 or more, so the subtraction cannot wrap.
            std::size_t n = std::min(text.size(), static_cast<std::size_t>(value->extra.textLength) - 1);
            std::memcpy(value->value.text, text.data(), n);
            value->value.text[n] = 0;
            return;
        }
        case ValueInteger:
            // A fractional number is cut toward zero, so 2.9 is answered as 2.
            value->value.integer = c->valueKind == ValueKind::Number ? static_cast<int>(c->number)
                                                                     : static_cast<int>(c->integer);
            return;
        case ValueDouble:
            value->value.number = c->valueKind == ValueKind::Number ? c->number : static_cast<double>(c->integer);
            return;
        default: entry.Misuse("value type " + std::to_string(value->type));
    }
}

// Positions, callback and user data are stored and return at once; only a changed value reaches
// the log. The control's own callback is not called from here, so a callback can set its control
// without calling itself again.
void ControlSet(Control* control, int tag, ValueRecord* value) {
    ServiceEntry entry("control.set");
    Host* host = entry.host();
    if (!host) return;
    ControlState* c = ControlOf(entry, control);
    if (!c) return;
    if (!value) {
        entry.Misuse("null value record");
        return;
    }
    switch (tag) {
        case ControlX: c->x = value->value.integer; return;
        case ControlY: c->y = value->value.integer; return;
        case ControlEventCallback: c->event = reinterpret_cast<ControlCallback>(value->extra.pointer); return;
        case ControlUserData: c->eventData = value->extra.pointer; return;
        case ControlActivate: return;
        case ControlValue: break;
        default: entry.Misuse("tag " + std::to_string(tag)); return;
    }
    // Controls without a value leave here, so in the conversions below a control that is not
    // Number is either Integer or Text.
    if (c->valueKind == ValueKind::None) {
        entry.Misuse(c->kindName + " " + QuoteText(c->label) + " holds no value");
        return;
    }
    switch (value->type) {
        case ValueText:
            if (!value->value.text) {
                entry.Misuse("null text");
                return;
            }
            if (c->valueKind == ValueKind::Text) {
                c->text = value->value.text;
            } else if (c->valueKind == ValueKind::Number) {
                // Text that does not parse sets the control to 0 and does not keep the old number.
                if (!ParseNumber(value->value.text, c->number)) c->number = 0;
            } else {
                // Reads the leading digits only: "12px" gives 12 and "abc" gives 0.
                c->integer = std::atoll(value->value.text);
            }
            break;
        case ValueInteger:
            if (c->valueKind == ValueKind::Number) c->number = value->value.integer;
            else if (c->valueKind == ValueKind::Integer) c->integer = value->value.integer;
            else c->text = std::to_string(value->value.integer);
            break;
        case ValueDouble:
            if (c->valueKind == ValueKind::Number) c->number = value->value.number;
            else if (c->valueKind == ValueKind::Integer) c->integer = static_cast<long long>(value->value.number);
            else c->text = FormatNumber(value->value.number);
            break;
        default: entry.Misuse("value type " + std::to_string(value->type)); return;
    }
    ValueChanged(*host, *c);
}

// The id is the panel's own address. The vector holds owning pointers, so the id stays valid when
// more panels are added. Wrong flags or a null title are logged, but the panel is still made.
PanelId Create(const char* title, int flags) {
    ServiceEntry entry("panels.create");
    Host* host = entry.host();
    if (!host) return nullptr;
    if (flags != 0) entry.Misuse("flags " + std::to_string(flags));
    auto panel = std::make_unique<Panel>();
    panel->title = title ? title : "";
    if (!title) entry.Misuse("null title");
    std::vector<std::unique_ptr<Panel>>& panels = PanelsOf(*host).panels;
    panels.push_back(std::move(panel));
    return panels.back().get();
}

void Destroy(PanelId id) {
    ServiceEntry entry("panels.destroy");
    Host* host = entry.host();
    if (!host) return;
    Panel* panel = PanelOf(entry, id);
    if (!panel) return;
    // Open is still running on an open panel and uses it after each callback returns, so a
    // callback must not free it. Destroying a closed panel frees its controls too.
    if (panel->open) {
        entry.Misuse("the panel is open");
        return;
    }
    std::vector<std::unique_ptr<Panel>>& panels = PanelsOf(*host).panels;
    panels.erase(std::remove_if(panels.begin(), panels.end(), [&](auto& p) { return p.get() == panel; }),
                 panels.end());
}

// The control an action names (label or #N), or null.
ControlState* Named(Panel& panel, const PanelAction& action) {
    // Numbers count from 1 in the order the controls were added, so #1 is element 0. By label, the
    // first of several equal ones wins.
    if (action.byNumber) {
        if (action.number < 1 || static_cast<std::size_t>(action.number) > panel.controls.size()) return nullptr;
        return panel.controls[static_cast<std::size_t>(action.number) - 1].get();
    }
    for (auto& c : panel.controls)
        if (c->label == action.control) return c.get();
    return nullptr;
}

// Sets a control from the script's words; false with the reason.
bool SetFromScript(ControlState& c, const std::vector<std::string>& values, std::string* why) {
    if (c.valueKind == ValueKind::None) {
        *why = c.kindName + " " + QuoteText(c.label) + " holds no value";
        return false;
    }
    if (c.valueKind == ValueKind::Text) {
        std::string text;
        // The words are joined by single spaces: left and arm become "left arm".
        for (const std::string& v : values) text += (text.empty() ? "" : " ") + v;
        c.text = text;
        return true;
    }
    if (values.size() != 1) {
        *why = c.kindName + " " + QuoteText(c.label) + " takes one value";
        return false;
    }
    double number = 0;
    if (!ParseNumber(values[0], number)) {
        *why = "'" + values[0] + "' is not a number";
        return false;
    }
    if (c.valueKind == ValueKind::Number) {
        c.number = number;
    } else {
        // 3.0 is accepted and 3.5 refused. The limit applies on both sides of zero and keeps the
        // value within an int, the type in which ControlGet hands it out.
        if (number != std::floor(number) || std::fabs(number) > 2147483647.0) {
            *why = "'" + values[0] + "' is not an integer";
            return false;
        }
        c.integer = static_cast<long long>(number);
    }
    return true;
}

// Plays one action; returns false when the host must give up (the reason
// is in host.panelError).
bool Play(Host& host, Panel& panel, const PanelAction& action, bool* closed, bool* confirmed) {
    // Records the reason and the place of the action in the script; the loop in Open stops on the
    // false returned here.
    auto fail = [&](const std::string& why) {
        host.panelError = why;
        host.panelErrorWhere = action.where;
        return false;
    };
    switch (action.kind) {
        case PanelAction::Kind::Confirm: *closed = *confirmed = true; return true;
        case PanelAction::Kind::Cancel: *closed = true; *confirmed = false; return true;
        case PanelAction::Kind::Key:
            // A panel without a key callback drops the key, and the action still counts as played.
            if (panel.key) panel.key(&panel, panel.userData, static_cast<std::uint16_t>(action.key));
            return true;
        case PanelAction::Kind::Picture: {
            std::string target, error;
            // The target is settled before the panel is drawn. The picture shows the panel as the
            // actions before this one left it.
            if (!PrepareSave(action.file, &target, &error, "picture")) return fail(error);
            if (!WriteFileAtomically(target, RenderPanelPicture(panel), &error)) return fail(error);
            return true;
        }
        case PanelAction::Kind::Set:
        case PanelAction::Kind::Press: break;
    }
    ControlState* c = Named(panel, action);
    const std::string name = action.byNumber ? "#" + std::to_string(action.number) : QuoteText(action.control);
    if (!c) return fail("the panel " + QuoteText(panel.title) + " has no control " + name);
    if (action.kind == PanelAction::Kind::Set) {
        std::string why;
        if (!SetFromScript(*c, action.values, &why)) return fail(why);
        // The value is stored and logged before the event callback runs, so the callback reads the
        // new one. Press changes nothing and only runs the callback; for either action, a control
        // without a callback is no error.
        ValueChanged(host, *c);
    }
    if (c->event) c->event(&c->record, c->eventData);
    return true;
}

// Runs the whole life of a modal panel in one call: place it, log it, play the queue, keep a copy
// of the result. Module callbacks run inside this call and may use the other entries, but a second
// Open from one of them is refused. Returns 1 for confirmed, and 0 for cancelled, refused or a
// queue that ran out.
int Open(PanelId id, int flags) {
    ServiceEntry entry("panels.open");
    Host* host = entry.host();
    if (!host) return 0;
    Panel* panel = PanelOf(entry, id);
    if (!panel) return 0;
    bool& anyOpen = PanelsOf(*host).anyOpen;
    if (anyOpen) {
        entry.Misuse("another panel is open");
        return 0;
    }
    if (flags != PanelOpenFlags) entry.Misuse("flags " + std::to_string(flags));
    // The place callback comes before the log lines so that they show the position and values it
    // sets. The panel is not open yet, so those values are not logged one by one.
    if (panel->place) panel->place(panel, panel->userData);
    EventLog& log = host->Log();
    log.PanelOpen(panel->title, panel->x, panel->y, panel->width, panel->height);
    if (log.On())
        for (auto& c : panel->controls) log.PanelControl(c->kindName, c->label, LoggedValue(*c));
    panel->open = anyOpen = true;
    // Closed however the queue ends, also by an allocation that fails in it.
    struct Closer {
        Panel* panel;
        bool& anyOpen;
        ~Closer() { panel->open = anyOpen = false; }
    } closer{panel, anyOpen};
    // Left over from an earlier run, this flag would end the loop before its first action.
    panel->closedByModule = false;
    bool closed = false, confirmed = false;
    auto& queue = host->PanelQueue();
    while (!closed && !panel->closedByModule && !queue.empty() && host->panelError.empty()) {
        // Copied and removed before it is played, so the action stays whole whatever its callbacks
        // do to the queue, and one that fails is not played again.
        PanelAction action = queue.front();
        queue.pop_front();
        if (!Play(*host, *panel, action, &closed, &confirmed)) break;
    }
    // A close by the module counts as confirmed unless a Confirm or Cancel action has already
    // decided the outcome.
    if (panel->closedByModule && !closed) confirmed = true;
    PanelState::ClosedPanel& shown = PanelsOf(*host).closed;
    // Copies and not references, so the last closed panel can still be shown after the module
    // destroys it.
    shown = {panel->title, panel->width, panel->height, {}};
    for (auto& c : panel->controls)
        shown.controls.push_back({c->kindName, c->label, ShownValue(*c), c->items, c->description, c->x, c->y});
    log.PanelClosed(confirmed);
    return confirmed ? 1 : 0;
}

// Only raises a flag. The loop in Open sees it once the running callback has returned, so the
// panel stays open until then.
void Close(PanelId id) {
    ServiceEntry entry("panels.close");
    Panel* panel = PanelOf(entry, id);
    if (!panel) return;
    if (!panel->open) {
        entry.Misuse("the panel is not open");
        return;
    }
    panel->closedByModule = true;
}

// The value is the address of a variable holding the setting, for callbacks too: a place callback
// is passed as a pointer to a function pointer. Its type is taken from the code alone, so the two
// must agree.
void Set(PanelId id, int code, void* value) {
    ServiceEntry entry("panels.set");
    Panel* panel = PanelOf(entry, id);
    if (!panel) return;
    if (!value) {
        entry.Misuse("null value for code " + std::to_string(code));
        return;
    }
    switch (code) {
        case PanelX: panel->x = *static_cast<int*>(value); break;
        case PanelY: panel->y = *static_cast<int*>(value); break;
        case PanelWidth: panel->width = *static_cast<int*>(value); break;
        case PanelHeight: panel->height = *static_cast<int*>(value); break;
        case PanelPlaceCallback: panel->place = *static_cast<PanelCallback*>(value); break;
        case PanelUserData: panel->userData = *static_cast<void**>(value); break;
        case PanelKeyCallback: panel->key = *static_cast<PanelKeyFunction*>(value); break;
        default: entry.Misuse("code " + std::to_string(code));
    }
}

Control* AddControl(PanelId id, const char* kindName, const ControlDescription* description, const char* label) {
    ServiceEntry entry("panels.addControl");
    Panel* panel = PanelOf(entry, id);
    if (!panel) return nullptr;
    if (!kindName || !description) {
        entry.Misuse(!kindName ? "null kind name" : "null description");
        return nullptr;
    }
    const ControlKind* kind = nullptr;
    for (const ControlKind& k : Kinds)
        if (std::strcmp(k.name, kindName) == 0) kind = &k;
    if (!kind) {
        entry.Misuse("unknown control kind " + QuoteText(kindName));
        return nullptr;
    }
    auto c = std::make_unique<ControlState>();
    c->record.get = Guard<ControlGet>;
    c->record.set = Guard<ControlSet>;
    // ControlOf finds a control by the address of its record and does not read this field.
    c->record.priv = c.get();
    c->panel = panel;
    c->kindName = kind->name;
    c->valueKind = kind->value;
    c->label = label ? label : "";
    c->description = *description;
    if (description->items) {
        // Bounded, so that a list without its terminator cannot run away.
        for (int i = 0; i < 1024 && description->items[i]; ++i) c->items.push_back(description->items[i]);
    }
    // The strings were copied into items above. The module's array need not outlive this call, so
    // its address is dropped from the copied description.
    c->description.items = nullptr;
    // A control the module does not place stands below the one before it.
    if (!panel->controls.empty()) c->y = panel->controls.back()->y + UnplacedRowHeight;
    panel->controls.push_back(std::move(c));
    // The state is owned through a pointer, so this address holds while later controls are added.
    return &panel->controls.back()->record;
}

}  // namespace

// The record lives in the host's state and its entries are written again at each call, which
// restores any the module has overwritten.
PanelServices* PanelRecord(Host& host) {
    PanelServices& record = PanelsOf(host).record;
    // The entries only; the two data members are the module's.
    record.create = Guard<Create>;
    record.destroy = Guard<Destroy>;
    record.open = Guard<Open>;
    record.close = Guard<Close>;
    record.set = Guard<Set>;
    record.addControl = Guard<AddControl>;
    return &record;
}

}  // namespace qxhost
