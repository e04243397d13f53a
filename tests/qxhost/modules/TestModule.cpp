// A small module of the tests' own that exercises every host service, the
// host commands, a panel, a tool and tools that break the tool contract in
// the ways the host's tool session checks. Built into qxtests (in-process,
// as TestModuleDescriptor) and as shared libraries for qxhost: the good one
// (qxtest-good.p) and ones with a damaged descriptor (QX_TEST_BAD: 1 the
// synchronisation value, 2 the version, 3 the machine code; 4 exports no
// descriptor at all; QX_TEST_FAULTS adds TM_Fault, for the batch tests).
// Tool instances are allocated through the module's
// allocation function, as the real module's are, so that in-process the
// host sees them in its live count.
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <thread>

#include "module/Export.h"
#include "module/Memory.h"
#include "module/host/AnimationEnvelopes.h"
#include "module/host/ChannelInfo.h"
#include "module/host/CommandInterface.h"
#include "module/host/GenericLocal.h"
#include "module/host/InfoMessages.h"
#include "module/host/InterfaceInfo.h"
#include "module/host/ItemInfo.h"
#include "module/host/ModuleDescriptor.h"
#include "module/host/PanelServices.h"
#include "module/host/ProductInfo.h"
#include "module/host/SceneInfo.h"
#include "module/host/Tool.h"
#include "module/host/ViewportInfo.h"

#if defined(QX_TEST_FAULTS) && defined(_WIN32)
#include <windows.h>
#endif

namespace {

// Gives the host a table of servers, each an activation function that receives a lookup for the
// host's services and a local record. The generic servers finish their work inside that one call
// and report through the info service. The tool servers put an instance and a callback table into
// the local record and return, and the host then drives them through the callbacks. Callbacks
// receive no lookup, so it and the tool's services stay in file-level pointers that activation has
// to set first. The breaching tools run the normal activation and then spoil part of its result;
// Shutdown frees the leaked blocks and drops the kept pointers.
GlobalLookup lookup = nullptr;

// Asks the host afresh on each call and may give null, which callers check. An activation function
// must have stored `lookup` before this runs.
const InfoMessages* Messages() { return static_cast<const InfoMessages*>(lookup(InfoMessagesName, 0)); }

// Without an info service the text is dropped silently, so reporting cannot fail a server.
void Say(const std::string& text) {
    if (const InfoMessages* m = Messages()) m->info(text.c_str(), nullptr);
}

// Eight upper-case digits without a prefix, for example 1000000A, which is also how the commands
// below name an item. With the terminator that takes 9 of the 16 characters.
std::string Hex(ItemId id) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(id));
    return text;
}

// Six significant digits hide rounding in the last bits: 0.1 + 0.2 is reported as 0.3.
std::string Num(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", v);
    return text;
}

// Reports what each service answers, and keys the first selected item.
int Services(int, GlobalLookup global, void*, void*) {
    // Stored before anything else, because Say and Messages depend on it.
    lookup = global;
    // This service answers with a number in place of a pointer to a record, so the result is
    // turned into an integer and not dereferenced.
    auto product = reinterpret_cast<std::uintptr_t>(global(ProductInfoName, 0));
    Say("build " + std::to_string(ProductInfoBuild(product)));
    auto* ui = static_cast<const InterfaceInfo*>(global(InterfaceInfo7Name, 0));
    auto* items = static_cast<const ItemInfo5*>(global(ItemInfo5Name, 0));
    auto* channels = static_cast<const ChannelInfo*>(global(ChannelInfoName, 0));
    auto* envelopes = static_cast<const AnimationEnvelopes*>(global(AnimationEnvelopesName, 0));
    auto* scene = static_cast<const SceneInfo*>(global(SceneInfoName, 0));
    auto* views = static_cast<const ViewportInfo2*>(global(ViewportInfo2Name, 0));
    auto command = reinterpret_cast<CommandFunction>(global(CommandInterfaceName, 0));
    // All services are checked together before the first use. The info service itself may be the
    // missing one, hence the test before the error is sent.
    if (!ui || !items || !channels || !envelopes || !scene || !views || !command) {
        if (Messages()) Messages()->error("missing", nullptr);
        return 2;
    }
    // The item record nests its older layouts; two levels down is the part with the name, parent
    // and position functions used from here on.
    const ItemInfo3& info = items->base.base;
    Say("time " + Num(ui->currentTime) + " preview " + std::to_string(ui->previewFirst) + "-" +
        std::to_string(ui->previewLast) + " dynamic " + std::to_string(ui->dynamicUpdate) + " flags " +
        std::to_string(ui->generalFlags));
    Say("render " + std::to_string(scene->renderFirst) + "-" + std::to_string(scene->renderLast) + " fps " +
        Num(scene->framesPerSecond));
    for (int kind = 0; kind < 3; ++kind)
        for (ItemId id = info.first(kind, 0); id; id = info.next(id)) {
            double p[3];
            info.param(id, ParamPosition, ui->currentTime, p);
            Say("item " + Hex(id) + " " + info.name(id) + " parent " + Hex(info.parent(id)) + " flags " +
                std::to_string(info.flags(id)) + " at " + Num(p[0]) + " " + Num(p[1]) + " " + Num(p[2]));
            // Kind 0 is the objects, which alone are asked for bones. The owner is rebuilt from
            // the low four digits: 0x10000004 gives 4, and with the kind put back 0x10000004
            // again.
            if (kind == 0)
                for (ItemId bone = info.first(3, 0x10000000 | (id & 0xFFFF)); bone; bone = info.next(bone))
                    Say("bone " + Hex(bone) + " " + info.name(bone));
        }
    for (int v = 0; v < views->base.count(); ++v) {
        double eye[3];
        double centre[3] = {0, 0, 0};
        views->base.position(v, eye);
        Say("view " + std::to_string(v) + " type " + std::to_string(views->base.type(v)) + " pixel " +
            Num(views->pixelSize(v, 1, centre)));
    }
    // The rest works on a selected item; with none the report so far is complete, and 0 still
    // means success.
    const ItemId first = ui->selectedItems[0];
    if (!first) return 0;
    int kinds[3];
    info.controller(first, ParamRotation, kinds);
    // The three controller kinds are printed without separators, so 1, 1, 0 reads 110. The server
    // name may be null, which must not be added to a string, so it is tested first and replaced by
    // "none".
    Say("locks " + std::to_string(info.axisLocks(first, ParamPosition)) + " controllers " +
        std::to_string(kinds[0]) + std::to_string(kinds[1]) + std::to_string(kinds[2]) + " server " +
        (info.server(first, ItemMotionHandlerClass, 1) ? info.server(first, ItemMotionHandlerClass, 1) : "none") +
        " disabled " + std::to_string(info.serverFlags(first, ItemMotionHandlerClass, 1)) + " slot30 " +
        std::to_string(items->rotationDriver(first)) + " slot31 " +
        std::to_string(items->vectorDriver(first, ParamPosition)));
    // The snapshot keeps its selection while the module changes it.
    command(("SelectItem " + Hex(info.first(0, 0))).c_str());
    // `ui` was fetched before the command above, so it must still show the item selected at that
    // time and not the one the command has just selected.
    Say("snapshot still starts with " + Hex(ui->selectedItems[0]));
    // A null previous channel asks for the first channel of the group.
    ChannelId channel = channels->nextChannel(info.channelGroup(first), nullptr);
    Say("channel " + std::string(channels->channelName(channel)));
    EnvelopeId envelope = channels->channelEnvelope(channel);
    // The key is made with 5 and then set to 6, so the value reported below shows whether keySet
    // changed the key that createKey returned.
    KeyId key = envelopes->createKey(envelope, ui->currentTime, 5);
    double six = 6;
    envelopes->keySet(envelope, key, KeyTagValue, &six);
    int count = 0;
    envelopes->envelopeGet(envelope, EnvelopeTagKeyCount, &count);
    Say("keys " + std::to_string(count) + " value " + Num(envelopes->evaluate(envelope, ui->currentTime)));
    return 0;
}

// Issues host commands through both routes.
int Commands(int, GlobalLookup global, void* local, void*) {
    lookup = global;
    auto* generic = static_cast<GenericLocal*>(local);
    auto command = reinterpret_cast<CommandFunction>(global(CommandInterfaceName, 0));
    auto* ui = static_cast<const InterfaceInfo*>(global(InterfaceInfo3Name, 0));
    // The selection list ends with 0, so the second entry is read only when there is a first. Both
    // are copied out before the commands below change the selection.
    ItemId a = ui->selectedItems[0], b = a ? ui->selectedItems[1] : 0;
    generic->evaluate(generic->data, "DynamicUpdate 0");
    if (a) generic->evaluate(generic->data, ("SelectItem " + Hex(a)).c_str());
    // Goes by the other route than the SelectItem before it, so both routes have to act on the
    // same selection.
    if (b) command(("AddToSelection " + Hex(b)).c_str());
    command("PivotPosition 0.1 2 -3");
    generic->evaluate(generic->data, "PivotRotation 90 0 0");
    // Then come an identifier of a kind not used here, a word among numbers and a bare word as a
    // command. The answers are not looked at, so the sequence goes on to Refresh whatever the host
    // makes of these three.
    command("SelectItem 7FFFFFFF");
    command("PivotPosition 1 two 3");
    command("Jump");
    generic->evaluate(generic->data, "DynamicUpdate 2");
    command("Refresh");
    return 0;
}

// Passes the services what they cannot take.
int Misuse(int, GlobalLookup global, void*, void*) {
    lookup = global;
    auto* items = static_cast<const ItemInfo5*>(global(ItemInfo4Name, 0));
    auto* channels = static_cast<const ChannelInfo*>(global(ChannelInfoName, 0));
    auto* envelopes = static_cast<const AnimationEnvelopes*>(global(AnimationEnvelopesName, 0));
    auto* views = static_cast<const ViewportInfo1*>(global(ViewportInfo1Name, 0));
    // A real place to write to, for the calls that would store a result. The results themselves
    // are not used: what counts is that each call returns.
    double out[3];
    items->base.base.name(0x12345678);
    items->base.base.param(0x10000000, 99, 0, out);
    items->base.base.first(7, 0);
    // A handle no service gave out. Following 0x1234 as an address would crash the process, so the
    // host has to recognise its own handles before it reads through one; the same goes for the
    // envelope in the next call.
    channels->nextChannel(reinterpret_cast<ChannelGroupId>(0x1234), nullptr);
    envelopes->keyGet(reinterpret_cast<EnvelopeId>(0x1234), nullptr, KeyTagValue, out);
    views->type(99);
    // The second argument is 1 here, where the other lookups pass 0.
    global("LW Item Info 3", 1);
    Messages()->info(nullptr, nullptr);
    return 0;
}

// A panel with one control of each kind; "Go" sets Angle, keys close it.
PanelServices* panels = nullptr;
// Filled by Panel in a fixed order: 0 Angle, 1 Name, 2 Mode, 3 Flag, 4 Go and 5 a button without a
// label. It is kept at file level because PressGo is handed only the button and its user data but
// has to change Angle.
Control* controls[6];

// `data` is what Panel stored as the button's user data. Angle goes from its starting 1.5 to 42,
// so the value reported at the end tells whether the button was pressed.
void PressGo(Control*, void* data) {
    ValueRecord v{};
    v.type = ValueDouble;
    v.value.number = 42;
    controls[0]->set(controls[0], ControlValue, &v);
    Say(std::string("Go pressed with ") + static_cast<const char*>(data));
}

// Sets only the X position; Y and the size are set directly by Panel before it opens.
void Place(PanelId panel, void*) {
    int x = 340;
    panels->set(panel, PanelX, &x);
}

// Panel stores the services pointer as the panel's user data, so comparing with it shows whether
// the host hands that data back intact. The answer is 1 for a key that was acted on and 0 for
// others.
int Key(PanelId panel, void* data, std::uint16_t key) {
    Say("key " + std::to_string(key) + (data == panels ? " (user data ok)" : " (bad user data)"));
    if (key == 13 || key == 100) {
        panels->close(panel);
        return 1;
    }
    return 0;
}

int Panel(int, GlobalLookup global, void*, void*) {
    lookup = global;
    panels = static_cast<PanelServices*>(global(PanelServicesName, 0));
    if (!panels) return 2;
    PanelId panel = panels->create("TestPanel", 0);
    // Static, because the description holds only a pointer to this list; the null entry marks its
    // end.
    static const char* const modes[] = {"World", "Local", nullptr};
    ControlDescription number{4, 0, nullptr, 0}, edit{1, 20, nullptr, 0}, choice{9, 0, modes, 0}, flag{8, 0, nullptr, 0},
        button{19, 60, nullptr, 0};
    controls[0] = panels->addControl(panel, "FloatControl", &number, "Angle");
    controls[1] = panels->addControl(panel, "EditControl", &edit, "Name");
    controls[2] = panels->addControl(panel, "ChoiceControl", &choice, "Mode");
    controls[3] = panels->addControl(panel, "BoolControl", &flag, "Flag");
    controls[4] = panels->addControl(panel, "ButtonControl", &button, "Go");
    controls[5] = panels->addControl(panel, "ButtonControl", &button, "");
    ValueRecord v{};
    v.type = ValueDouble;
    v.value.number = 1.5;
    controls[0]->set(controls[0], ControlValue, &v);
    // The record is used again, so its type has to change together with the value member that is
    // filled. The text member is a writable pointer, as get fills it too, but this one points at a
    // literal that must not be written to.
    v.type = ValueText;
    v.value.text = const_cast<char*>("first");
    controls[1]->set(controls[1], ControlValue, &v);
    // Static, so that the pointer given to the button stays good for as long as the button may use
    // it.
    static char goData[] = "go-data";
    ValueRecord callback{};
    callback.type = ValueInteger;
    // The function travels in the extra pointer, not in the value; the same record then carries
    // the user data in the same place.
    callback.extra.pointer = reinterpret_cast<void*>(PressGo);
    controls[4]->set(controls[4], ControlEventCallback, &callback);
    callback.extra.pointer = goData;
    controls[4]->set(controls[4], ControlUserData, &callback);
    int y = 200, width = 320, height = 250;
    panels->set(panel, PanelY, &y);
    panels->set(panel, PanelWidth, &width);
    panels->set(panel, PanelHeight, &height);
    // Panel settings take the address of a value, for callbacks and user data as well, so each
    // needs a variable to point at.
    PanelCallback place = Place;
    panels->set(panel, PanelPlaceCallback, &place);
    void* self = panels;
    panels->set(panel, PanelUserData, &self);
    PanelKeyFunction key = Key;
    panels->set(panel, PanelKeyCallback, &key);
    // The answer decides whether the values are read. That happens after open has returned but
    // before destroy, while the controls still exist.
    int confirmed = panels->open(panel, PanelOpenFlags);
    if (confirmed) {
        ValueRecord got{};
        got.type = ValueDouble;
        controls[0]->get(controls[0], ControlValue, &got);
        char text[64];
        ValueRecord name{};
        name.type = ValueText;
        name.value.text = text;
        // Tells the host how much room `text` has, since a bare pointer does not.
        name.extra.textLength = sizeof text;
        controls[1]->get(controls[1], ControlValue, &name);
        ValueRecord mode{};
        mode.type = ValueInteger;
        controls[2]->get(controls[2], ControlValue, &mode);
        Say("confirmed Angle " + Num(got.value.number) + " Name " + text + " Mode " + std::to_string(mode.value.integer));
    } else {
        Say("cancelled");
    }
    // Reached whether confirmed or cancelled. The pointers in `controls` belong to this panel and
    // must not be used again until Panel has filled them anew.
    panels->destroy(panel);
    return 0;
}

// A tool: three handles on the X axis, draws one of each shape, and each
// drag step keys the first selected item's position by the displacement.
struct ToolState {
    // 0 means nothing is selected: the tool then has no handles and refuses to adjust.
    ItemId item = 0;
    double time = 0;
    // The position at the last Snapshot, to which each drag step adds its displacement.
    double start[3] = {0, 0, 0};
};

// This and the three pointers below are set by Tool before it hands out the callbacks, and are
// shared by all tool instances.
const AnimationEnvelopes* toolEnvelopes = nullptr;
const ChannelInfo* toolChannels = nullptr;
const ItemInfo3* toolItems = nullptr;
const ViewportInfo2* toolViews = nullptr;

// Frees the block Tool allocated. No destructor is called, which is fine while ToolState holds
// only plain numbers; a member that owns memory would need one.
void ToolRelease(void* instance) {
    FreeAligned(instance);
    Say("released");
}

// Draws nothing in a view of type 0. The access record and its context are used only during this
// call and not kept. The pattern is set back to 0 after the line so that the shapes do not inherit
// it.
void ToolDraw(void*, const DrawAccess* access) {
    if (!toolViews->base.type(access->view)) return;
    static const float red[4] = {1, 0, 0, 1};
    static const float blue[4] = {0, 0, 1, 0.5f};
    const double o[3] = {0, 0, 0}, x[3] = {1, 0, 0}, y[3] = {0, 1, 0}, z[3] = {0, 0, 1};
    access->setColour(access->context, red);
    access->setPattern(access->context, 1);
    access->line(access->context, o, x, 0);
    access->setPattern(access->context, 0);
    access->setColour(access->context, blue);
    access->triangle(access->context, o, x, y, 0);
    access->quad(access->context, o, x, y, z, 0);
    access->text(access->context, x, "label \"x\"", 0, 2);
}

// Depends on the last Snapshot, so a new selection shows up only after the next mouse-down or
// activation.
int ToolCount(void* instance, const ToolEvent*) { return static_cast<ToolState*>(instance)->item ? 3 : 0; }

// Handles sit at 0, 1 and 2 times the world size of 100 pixels at the origin, so their spacing on
// screen stays the same when the view zooms: a size of 0.5 puts them at 0, 0.5 and 1. The answer
// is the handle plus one, since 0 says there is no such handle.
int ToolHandle(void* instance, const ToolEvent* event, int handle, double out[3]) {
    if (handle < 0 || handle >= ToolCount(instance, event)) return 0;
    double scale = 1;
    if (toolViews) {
        const double centre[3] = {0, 0, 0};
        scale = toolViews->pixelSize(event->view, 100, centre);
    }
    out[0] = handle * scale;
    out[1] = 0;
    out[2] = 0;
    return handle + 1;
}

// Fetches the interface record again, since one fetched earlier keeps its old selection. With
// nothing selected `start` keeps its former values, which ToolAdjust does not reach.
void Snapshot(ToolState* state) {
    auto* ui = static_cast<const InterfaceInfo*>(lookup(InterfaceInfo7Name, 0));
    state->item = ui->selectedItems[0];
    state->time = ui->currentTime;
    if (state->item) toolItems->param(state->item, ParamPosition, state->time, state->start);
}

// Takes a new snapshot so that each drag starts from where the item is now; without it a second
// drag would jump back to the position before the first.
int ToolDown(void* instance, const ToolEvent* event) {
    Snapshot(static_cast<ToolState*>(instance));
    Say("down " + std::to_string(event->flags));
    return 0;
}

int ToolAdjust(void* instance, const ToolEvent* event, int handle) {
    auto* state = static_cast<ToolState*>(instance);
    if (!state->item) return -1;
    ChannelId channel = nullptr;
    // Starting from null, three steps through the group give the X, Y and Z position channels;
    // this relies on the position coming first in the group.
    ChannelGroupId group = toolItems->channelGroup(state->item);
    for (int i = 0; i < 3; ++i) {
        channel = toolChannels->nextChannel(group, channel);
        EnvelopeId envelope = toolChannels->channelEnvelope(channel);
        // The displacement counts from the start of the drag, not from the last step. From 1,
        // steps of 0.5 and then 0.8 give 1.5 and 1.8, not 2.3.
        double value = state->start[i] + event->displacement[i];
        // All steps of a drag key the same time: the first may create the key, and later ones
        // change it, so no second key appears there.
        if (KeyId key = toolEnvelopes->findKey(envelope, state->time))
            toolEnvelopes->keySet(envelope, key, KeyTagValue, &value);
        else
            toolEnvelopes->createKey(envelope, state->time, value);
    }
    Say("at " + std::to_string(event->position[0]) + "," + std::to_string(event->position[1]));
    // Returning the same handle keeps the drag on it.
    return handle;
}

void ToolEventCode(void*, int code) {
    if (code == 0) reinterpret_cast<CommandFunction>(lookup(CommandInterfaceName, 0))("Refresh");
}

const char* ToolHelp(void*, const ToolEvent*) { return ""; }
int ToolDirty(void*) { return 1; }
int ToolStart(void*, const ToolEvent*) { return 0; }
void ToolNothing(void*, const ToolEvent*) {}
void* ToolPanel(void*) { return nullptr; }

// The services are checked before anything is allocated, so a refusal there leaves nothing to
// free.
int Tool(int, GlobalLookup global, void* local, void*) {
    lookup = global;
    toolEnvelopes = static_cast<const AnimationEnvelopes*>(global(AnimationEnvelopesName, 0));
    toolChannels = static_cast<const ChannelInfo*>(global(ChannelInfoName, 0));
    toolItems = static_cast<const ItemInfo3*>(global(ItemInfo3Name, 0));
    toolViews = static_cast<const ViewportInfo2*>(global(ViewportInfo2Name, 0));
    if (!toolEnvelopes || !toolChannels || !toolItems || !toolViews) return 3;
    auto* toolLocal = static_cast<ToolLocal*>(local);
    void* block = AllocateAligned(sizeof(ToolState));
    if (!block) return 3;
    // Built in place in memory from the module's allocator. From here on the block is reached
    // through the local record, and ToolRelease frees it.
    auto* state = new (block) ToolState;
    toolLocal->instance = state;
    *toolLocal->callbacks = ToolCallbackTable{ToolRelease, ToolDraw,  ToolHelp,    ToolDirty,    ToolCount,
                                              ToolHandle,  ToolStart, ToolAdjust,  ToolDown,     ToolNothing,
                                              ToolNothing, ToolEventCode, ToolPanel};
    // Done at activation as well as on mouse-down, since the host may ask for handles before any
    // button is pressed.
    Snapshot(state);
    return 0;
}

// Refuses without touching the local record, so the host gets neither an instance nor callbacks.
int RefusedTool(int, GlobalLookup, void*, void*) { return 3; }

// Tools that are TM_Tool but for one breach of the tool contract each.
enum class Breach {
    EmptySlots,     // fills count alone (3 handles): no handle, adjust, release
    NegativeCount,  // count -1
    WildHandle,     // handle 0 at nan, handle 1 answers 7, every handle answers
    WildAdjust,     // adjust answers the handle plus 10
    Rewrites,       // mouse-down rewrites the local record's instance and the table
    StaleDraw,      // draws with the wrong context, and again after draw returned
    Leak,           // leaves a block behind at release; refuses, leaking, with nothing selected
};

// The local record of the latest breaching activation, kept so that RewritingDown can write to it
// after activation has returned.
ToolLocal* keptLocal = nullptr;
// Set by StaleDraw and used by StaleAdjust once the draw call it belonged to is over.
const DrawAccess* keptAccess = nullptr;
// The blocks TM_Leak left behind, each holding the one before; freed at
// shut-down so that the test process itself does not leak.
void* leaked = nullptr;

// The block is just large enough for a pointer to the one leaked before, which makes the blocks a
// list without other storage. A failed allocation leaves the list as it was.
void Leak() {
    void* block = AllocateAligned(sizeof(void*));
    if (!block) return;
    *static_cast<void**>(block) = leaked;
    leaked = block;
}

void ForgetLeaks() {
    while (leaked) {
        // The link lies inside the block, so it has to be read before the block is freed.
        void* before = *static_cast<void**>(leaked);
        FreeAligned(leaked);
        leaked = before;
    }
}

int NegativeCount(void*, const ToolEvent*) { return -1; }
// Answers 3 whatever is selected; the tool that uses it has no handle callback to back the count
// up.
int ThreeHandles(void*, const ToolEvent*) { return 3; }

// Handle 0 has a position that is not a number but the normal answer 1, handle 1 has a good
// position but answers 7, and an index past the count is answered too, 5 with 6, where ToolHandle
// gives 0.
int WildHandle(void*, const ToolEvent*, int handle, double out[3]) {
    out[0] = handle == 0 ? std::nan("") : handle;
    out[1] = out[2] = 0;
    return handle == 1 ? 7 : handle + 1;
}

// Handle 1 comes back as 11. With nothing selected the -1 of ToolAdjust becomes 9, so even the
// refusal looks like a handle.
int WildAdjust(void* instance, const ToolEvent* event, int handle) { return ToolAdjust(instance, event, handle) + 10; }

// A host that read the record again would now find a null instance and no help function, so it has
// to go by what it took at activation. ToolDown still works here because it uses the instance
// passed as an argument.
int RewritingDown(void* instance, const ToolEvent* event) {
    keptLocal->instance = nullptr;
    keptLocal->callbacks->help = nullptr;
    return ToolDown(instance, event);
}

// The first text passes the access record where its context belongs. The normal drawing follows,
// so good and bad calls arrive in the same draw.
void StaleDraw(void* instance, const DrawAccess* access) {
    const double o[3] = {0, 0, 0};
    access->text(const_cast<DrawAccess*>(access), o, "own access as context", 0, 2);
    keptAccess = access;
    ToolDraw(instance, access);
}

int StaleAdjust(void* instance, const ToolEvent* event, int handle) {
    const double o[3] = {0, 0, 0}, x[3] = {1, 0, 0};
    // Nothing has been kept before the first draw, and the stale line is then left out. The normal
    // adjustment follows either way.
    if (keptAccess) keptAccess->line(keptAccess->context, o, x, 0);
    return ToolAdjust(instance, event, handle);
}

// Runs the normal activation and then spoils it as B says. Each instantiation contains only its
// own branches and is a separate function with the common signature, so each can have its own
// entry in the server table.
template <Breach B>
int BreachingTool(int version, GlobalLookup global, void* local, void* data) {
    // Comes before Tool so that the refusal leaves a block behind but no instance, for which
    // release would have to be called. It uses `global` directly, as `lookup` may not be set yet.
    if constexpr (B == Breach::Leak) {
        auto* ui = static_cast<const InterfaceInfo*>(global(InterfaceInfo7Name, 0));
        if (!ui->selectedItems[0]) {
            Leak();
            return 3;
        }
    }
    int status = Tool(version, global, local, data);
    // A refusal by the normal tool is passed on before the table is touched, since it has not been
    // filled then.
    if (status != 0) return status;
    if constexpr (B == Breach::Leak) Leak();
    // A reference to the table the local record points at, so the changes below take effect there
    // and not in a copy.
    ToolCallbackTable& table = *static_cast<ToolLocal*>(local)->callbacks;
    keptLocal = static_cast<ToolLocal*>(local);
    if constexpr (B == Breach::EmptySlots) {
        // The state is freed here because the emptied table has no release left to do it. The
        // pointer is cleared next so that it does not dangle.
        ToolRelease(keptLocal->instance);
        keptLocal->instance = nullptr;
        table = ToolCallbackTable{};
        table.count = ThreeHandles;
    }
    if constexpr (B == Breach::NegativeCount) table.count = NegativeCount;
    if constexpr (B == Breach::WildHandle) table.handle = WildHandle;
    if constexpr (B == Breach::WildAdjust) table.adjust = WildAdjust;
    if constexpr (B == Breach::Rewrites) table.down = RewritingDown;
    if constexpr (B == Breach::StaleDraw) {
        table.draw = StaleDraw;
        table.adjust = StaleAdjust;
    }
    return 0;
}

#if defined(QX_TEST_FAULTS)
// "slowend": the module's shutdown, after the run's saves, takes a second and a half.
bool slowShutdown = false;

// Crashes when the scene's first object is named "crash" and never returns
// when it is named "hang" ("stubborn": nor ends when asked to, by SIGTERM):
// a run that takes down its own process only. "slow" returns after a second;
// "slowend" at once, and its run ends slowly.
int Fault(int, GlobalLookup global, void*, void*) {
    auto* items = static_cast<const ItemInfo5*>(global(ItemInfo5Name, 0));
    const ItemId first = items ? items->base.base.first(0, 0) : 0;
    // Without the service or without any object the name is empty, matches none of the words
    // below, and the server simply succeeds.
    const std::string name = first ? items->base.base.name(first) : "";
    // The fault a stray pointer gives, raised as such (a real one would be
    // caught by the sanitizers first).
#if defined(_WIN32)
    if (name == "crash") RaiseException(EXCEPTION_ACCESS_VIOLATION, EXCEPTION_NONCONTINUABLE, 0, nullptr);
#else
    if (name == "crash") std::raise(SIGSEGV);
#endif
    // With SIGTERM ignored, the endless loop below can be ended from outside only by a signal that
    // cannot be ignored, such as SIGKILL.
    if (name == "stubborn") std::signal(SIGTERM, SIG_IGN);
    while (name == "hang" || name == "stubborn") std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (name == "slow") std::this_thread::sleep_for(std::chrono::seconds(1));
    // Only sets a flag; the delay itself happens in Shutdown, after this server has reported
    // success.
    if (name == "slowend") slowShutdown = true;
    return 0;
}
#endif

// The entry with a null text ends the list.
const ServerTag ServicesTags[] = {{"TM Services", ServerTagUserName, 0}, {"Tests", ServerTagCommandGroup, 0}, {nullptr, 0, 0}};

// The class decides which local record a function is called with: GenericLocal for the generic
// layout, ToolLocal for the tool layout. The functions cast without checking, so an entry under
// the wrong class would read the wrong record. The entry of nulls ends the table and has to stay
// last.
const ServerRecord Servers[] = {
    {LayoutGenericClass, "TM_Services", Services, ServicesTags},
    {LayoutGenericClass, "TM_Commands", Commands, nullptr},
    {LayoutGenericClass, "TM_Misuse", Misuse, nullptr},
    {LayoutGenericClass, "TM_Panel", Panel, nullptr},
    {LayoutToolClass, "TM_Tool", Tool, nullptr},
    {LayoutToolClass, "TM_RefusedTool", RefusedTool, nullptr},
    {LayoutToolClass, "TM_EmptyTool", BreachingTool<Breach::EmptySlots>, nullptr},
    {LayoutToolClass, "TM_NegativeCount", BreachingTool<Breach::NegativeCount>, nullptr},
    {LayoutToolClass, "TM_WildHandle", BreachingTool<Breach::WildHandle>, nullptr},
    {LayoutToolClass, "TM_WildAdjust", BreachingTool<Breach::WildAdjust>, nullptr},
    {LayoutToolClass, "TM_Rewrites", BreachingTool<Breach::Rewrites>, nullptr},
    {LayoutToolClass, "TM_StaleDraw", BreachingTool<Breach::StaleDraw>, nullptr},
    {LayoutToolClass, "TM_Leak", BreachingTool<Breach::Leak>, nullptr},
#if defined(QX_TEST_FAULTS)
    {LayoutGenericClass, "TM_Fault", Fault, nullptr},
#endif
    {nullptr, nullptr, nullptr, nullptr},
};

// The module keeps no start-up state, so this is a dummy value that is not null; Shutdown ignores
// its argument.
void* Startup() { return reinterpret_cast<void*>(static_cast<std::uintptr_t>(1)); }
// Frees what the leaking tool left and drops the pointers into host records, which may not be used
// after this. In-process the module's variables live on, so a later start would otherwise find the
// old ones.
void Shutdown(void*) {
#if defined(QX_TEST_FAULTS)
    if (slowShutdown) std::this_thread::sleep_for(std::chrono::milliseconds(1500));
#endif
    ForgetLeaks();
    keptLocal = nullptr;
    keptAccess = nullptr;
}

#if defined(QX_TEST_BAD) && QX_TEST_BAD == 1
// A build spoils at most one of the three constants, so a refusal to load it can be put down to
// that field.
constexpr std::uint32_t Sync = 0x12345678;
#else
constexpr std::uint32_t Sync = ModuleSynchronisation;
#endif
#if defined(QX_TEST_BAD) && QX_TEST_BAD == 2
constexpr std::uint32_t DescriptorVersion = 2;
#else
constexpr std::uint32_t DescriptorVersion = ModuleDescriptorVersion;
#endif
#if defined(QX_TEST_BAD) && QX_TEST_BAD == 3
constexpr std::uint32_t Machine = 0x200;
#else
constexpr std::uint32_t Machine = ModuleMachineCode;
#endif

}  // namespace

// A macro, so that the in-process and the exported descriptor are filled from one list and cannot
// drift apart.
#define QX_TEST_DESCRIPTOR {Sync, DescriptorVersion, Machine, 0, Startup, Shutdown, Servers}

// A const at namespace scope is private to its source file in C++; `extern` makes it visible to
// the rest of the test program.
extern const ModuleDescriptor TestModuleDescriptor = QX_TEST_DESCRIPTOR;

#if defined(QX_TEST_SHARED) && !(defined(QX_TEST_BAD) && QX_TEST_BAD == 4)
// C linkage keeps the name unmangled, so it can be looked up by name in the loaded library.
extern "C" QX_EXPORT const ModuleDescriptor _mod_descrip = QX_TEST_DESCRIPTOR;
#endif
