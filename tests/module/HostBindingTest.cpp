/*
 * Checks which host services the module binds for each host build, and the helpers that work
 * through those services. A fake lookup stands in for the host: it answers each name with its own
 * record, logs what was asked, and can be told to withhold names. Messages, commands and view
 * queries end in the same global recorder, which is reset before each test and again inside loops
 * over cases. Later tests add a small list of scene items that the fake item callbacks walk.
 */
#include "module/HostBinding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "module/PanelPlacement.h"
#include "module/host/CommandInterface.h"

namespace {

// A lookup that answers a chosen set of names with recognisable records and
// records what was asked and what the module issued.
struct Recorder {
    // The default is the last row of the build table, so a test that leaves it alone gets the
    // newest names, such as "LW Item Info 5".
    unsigned build = 4095;
    std::set<std::string> missing;
    std::vector<std::string> asked;
    std::vector<std::string> messages;
    std::vector<std::string> commands;
    int viewType = 7;
    double viewPosition[3] = {0, 0, 10};
    // Holds the pixel count last passed to PixelSize, so a test can tell which buffer element was
    // handed over.
    double pixelPixels = 0;
};
// The fake host callbacks are plain functions without a context argument, so they can reach the
// recorder only as a global.
Recorder rec;

// Only this callback logs the second text, joined by a space; the error and warning callbacks drop
// it.
void Info(const char* text, const char* second) {
    rec.messages.push_back(std::string("info ") + text + (second ? std::string(" ") + second : ""));
}
void Error(const char* text, const char*) { rec.messages.push_back(std::string("error ") + text); }
void Warning(const char* text, const char*) { rec.messages.push_back(std::string("warning ") + text); }
const InfoMessages Messages = {Info, Error, Warning};

int Command(const char* text) {
    rec.commands.push_back(text);
    return 1;
}

int ViewCount() { return 4; }
int ViewType(int) { return rec.viewType; }
void ViewPosition(int, double out[3]) { std::memcpy(out, rec.viewPosition, sizeof rec.viewPosition); }
// One pixel is worth 0.01 units here, so 876 pixels give 8.76.
double PixelSize(int, double pixels, const double*) {
    rec.pixelPixels = pixels;
    return pixels * 0.01;
}
// The older viewport record is the first member of the newer one, so this one object can answer
// both viewport names.
const ViewportInfo2 Viewport2 = {{ViewCount, ViewType, ViewPosition}, PixelSize};

// Distinct records per name, so the test sees which one the module bound.
std::map<std::string, char> records;

void* Lookup(const char* name, int mode) {
    EXPECT_EQ(mode, 0) << name;
    // Logged before the check for missing names, so a refused request appears in the list as well.
    rec.asked.push_back(name);
    if (rec.missing.count(name)) return nullptr;
    std::string n = name;
    // The build sits above the low four bits, which are filled with 3 so that a reader who forgets
    // to shift them away gets a wrong number: build 1539 becomes 24627.
    if (n == "Product Info") return reinterpret_cast<void*>(static_cast<std::uintptr_t>(rec.build) << 4 | 0x3);
    if (n == "Info Messages 2") return const_cast<InfoMessages*>(&Messages);
    if (n == "LW Command Interface") return reinterpret_cast<void*>(Command);
    if (n == "LW Viewport Info" || n == "LW Viewport Info 2") return const_cast<ViewportInfo2*>(&Viewport2);
    return &records[n];
}

// The count comes first because indexing alone would add a record for a name nobody asked for.
bool Is(const void* p, const char* name) { return records.count(name) && p == &records[name]; }

// What both kinds of binding should choose for one build. The scale field names the expected rule
// for sizing by view, and refreshAfterAdjust tells whether a plain "Refresh" command follows an
// adjustment.
struct BuildCase {
    unsigned build;
    const char* interfaceInfo;
    const char* itemInfo;
    const char* viewport;
    const char* refresh;
    bool refreshMask;
    bool refreshAfterAdjust;
    const char* scale;  // fixed, distance, pixels
    ControlTestVariant controlTest;
};

// The rows come mostly in pairs on either side of a change, such as 598 and 599 or 1538 and 1539,
// so a comparison that is off by one fails. When a threshold moves, both rows of its pair have to
// move.
const BuildCase Builds[] = {
    {0, "LW Interface Info 3", "LW Item Info 3", "LW Viewport Info", "RefreshNow", false, true, "fixed", ControlTestVariant::Legacy},
    {572, "LW Interface Info 3", "LW Item Info 3", "LW Viewport Info", "RefreshNow", false, true, "fixed", ControlTestVariant::Legacy},
    {573, "LW Interface Info 3", "LW Item Info 3", "LW Viewport Info", "RefreshNow", false, false, "fixed", ControlTestVariant::Legacy},
    {598, "LW Interface Info 3", "LW Item Info 3", "LW Viewport Info", "RefreshNow", false, false, "fixed", ControlTestVariant::Legacy},
    {599, "LW Interface Info 4", "LW Item Info 3", "LW Viewport Info", "RefreshNow", false, false, "distance", ControlTestVariant::Legacy},
    {800, "LW Interface Info 4", "LW Item Info 3", "LW Viewport Info", "RefreshNow", false, false, "distance", ControlTestVariant::Legacy},
    {801, "LW Interface Info 5", "LW Item Info 3", "LW Viewport Info", "RefreshNow", false, false, "distance", ControlTestVariant::Legacy},
    {831, "LW Interface Info 5", "LW Item Info 3", "LW Viewport Info", "RefreshNow", false, false, "distance", ControlTestVariant::Legacy},
    {832, "LW Interface Info 5", "LW Item Info 3", "LW Viewport Info 2", "RefreshNow", false, false, "pixels", ControlTestVariant::Legacy},
    {997, "LW Interface Info 5", "LW Item Info 3", "LW Viewport Info 2", "RefreshNow", false, false, "pixels", ControlTestVariant::Legacy},
    {998, "LW Interface Info 5", "LW Item Info 4", "LW Viewport Info 2", "RefreshNow", false, false, "pixels", ControlTestVariant::Legacy},
    {1165, "LW Interface Info 5", "LW Item Info 4", "LW Viewport Info 2", "RefreshNow", false, false, "pixels", ControlTestVariant::Legacy},
    {1166, "LW Interface Info 5", "LW Item Info 4", "LW Viewport Info 2", "RefreshNow", true, false, "pixels", ControlTestVariant::Legacy},
    {1291, "LW Interface Info 5", "LW Item Info 4", "LW Viewport Info 2", "RefreshNow", true, false, "pixels", ControlTestVariant::Legacy},
    {1292, "LW Interface Info 5", "LW Item Info 5", "LW Viewport Info 2", "RefreshNow", true, false, "pixels", ControlTestVariant::Legacy},
    {1538, "LW Interface Info 5", "LW Item Info 5", "LW Viewport Info 2", "RefreshNow", true, false, "pixels", ControlTestVariant::Legacy},
    {1539, "LW Interface Info 7", "LW Item Info 5", "LW Viewport Info 2", "DirtyMotion", true, false, "pixels", ControlTestVariant::Current},
    {4095, "LW Interface Info 7", "LW Item Info 5", "LW Viewport Info 2", "DirtyMotion", true, false, "pixels", ControlTestVariant::Current},
};

class HostBindingTest : public ::testing::Test {
  protected:
    // The recorder is global, so without this reset the log of one test would leak into the next.
    void SetUp() override { rec = Recorder{}; }
};

TEST_F(HostBindingTest, CommandServicesByBuild) {
    for (const BuildCase& c : Builds) {
        SCOPED_TRACE("build " + std::to_string(c.build));
        rec = Recorder{};
        rec.build = c.build;
        HostServices s{};
        ASSERT_EQ(BindHostServices(Lookup, s), 0);
        EXPECT_EQ(s.hostBuild, c.build);
        EXPECT_TRUE(Is(s.interfaceInfo, c.interfaceInfo));
        EXPECT_TRUE(Is(s.itemInfo, c.itemInfo));
        EXPECT_TRUE(Is(s.channelInfo, "Channel Info 2"));
        EXPECT_TRUE(Is(s.envelopes, "Animation Envelopes"));
        EXPECT_EQ(s.messages, &Messages);
        EXPECT_STREQ(s.refreshCommand, c.refresh);
        EXPECT_EQ(s.controlTest, c.controlTest);
        // The whole request list is compared, order included. The product number has to come first
        // because the build read from it decides the names that follow.
        const std::vector<std::string> order = {"Product Info", c.interfaceInfo, c.itemInfo, "Info Messages 2",
                                                "Channel Info 2", "Animation Envelopes"};
        EXPECT_EQ(rec.asked, order);
        EXPECT_TRUE(rec.messages.empty());
    }
}

TEST_F(HostBindingTest, ToolServicesByBuild) {
    for (const BuildCase& c : Builds) {
        SCOPED_TRACE("build " + std::to_string(c.build));
        rec = Recorder{};
        rec.build = c.build;
        ToolServices s{};
        // The tool binding takes its lookup from the bundle itself, so this must be set before the
        // call.
        s.globalLookup = Lookup;
        ASSERT_EQ(BindToolServices(s), 0);
        EXPECT_EQ(s.hostBuild, c.build);
        EXPECT_TRUE(Is(s.itemInfo, c.itemInfo));
        EXPECT_EQ(s.viewportInfo, &Viewport2.base);
        // Builds before 832 get only the base record and a null second pointer; from 832 on both
        // point into the same object.
        EXPECT_EQ(s.viewportInfo2, std::string(c.viewport) == "LW Viewport Info 2" ? &Viewport2 : nullptr);
        EXPECT_EQ(std::find(rec.asked.begin(), rec.asked.end(), c.viewport) != rec.asked.end(), true);
        EXPECT_STREQ(s.interfaceInfoName, c.interfaceInfo);
        EXPECT_STREQ(s.refreshCommand, c.refresh);
        EXPECT_EQ(s.refreshMask, c.refreshMask ? 0xFFFFFFFFu : 0u);
        EXPECT_EQ(s.command, &Command);

        // Called for every build, so the pointer must be set even where nothing is to be done;
        // only the rows below 573 expect a command.
        s.postAdjust(s.command);
        EXPECT_EQ(rec.commands, c.refreshAfterAdjust ? std::vector<std::string>{"Refresh"} : std::vector<std::string>{});

        // The same reference point 10 units from a perspective view's eye.
        const Vec3 centre{0, 0, 0};
        DrawAccess access{};
        access.view = 2;
        access.viewPosition[2] = 10;
        // Element 0 carries a base size and element 1 a pixel count. Each scale function replaces
        // both with one result: 3 for fixed, 10 for the distance from eye to centre, and 876 ×
        // 0.01 = 8.76 for pixels.
        double byView[2] = {3.0, 876.0}, byDraw[2] = {3.0, 876.0};
        s.scaleByView(byView, s, 2, centre);
        s.scaleByDraw(byDraw, s, &access, centre);
        std::string scale = c.scale;
        double expected = scale == "fixed" ? 3.0 : scale == "distance" ? 10.0 : 8.76;
        EXPECT_DOUBLE_EQ(byView[0], expected);
        EXPECT_DOUBLE_EQ(byView[1], expected);
        EXPECT_DOUBLE_EQ(byDraw[0], expected);
        EXPECT_DOUBLE_EQ(byDraw[1], expected);
        EXPECT_TRUE(rec.messages.empty());
    }
}

// A tool bundle holding only the viewport services.
ToolServices ViewportBundle() {
    ToolServices s{};
    s.viewportInfo = &Viewport2.base;
    s.viewportInfo2 = &Viewport2;
    return s;
}

TEST_F(HostBindingTest, ViewDistanceScaleKeepsBaseInOrthographicViews) {
    const ToolServices s = ViewportBundle();
    // Type 6 is the orthographic case here and 7 the perspective one. Distance means nothing
    // without perspective, so the base value 3 is copied to both elements.
    rec.viewType = 6;
    double buffer[2] = {3.0, 876.0};
    ScaleByViewDistance(buffer, s, 1, Vec3{0, 0, 0});
    EXPECT_EQ(buffer[0], 3.0);
    EXPECT_EQ(buffer[1], 3.0);
    rec.viewType = 7;
    // The eye at (3, 4, 1) and the centre at (0, 0, 1) differ by (3, 4, 0), which gives a distance
    // of 5.
    rec.viewPosition[0] = 3;
    rec.viewPosition[1] = 4;
    rec.viewPosition[2] = 1;
    ScaleByViewDistance(buffer, s, 1, Vec3{0, 0, 1});
    EXPECT_EQ(buffer[0], 5.0);
    EXPECT_EQ(buffer[1], 5.0);
    // A view too far out for the plain sum of squares is as far as it is.
    rec.viewPosition[0] = 3e200;
    rec.viewPosition[1] = 4e200;
    ScaleByViewDistance(buffer, s, 1, Vec3{0, 0, 1});
    EXPECT_DOUBLE_EQ(buffer[0], 5e200);
    EXPECT_DOUBLE_EQ(buffer[1], 5e200);
}

TEST_F(HostBindingTest, PixelScaleAsksForTheSecondElementInPixels) {
    double buffer[2] = {3.0, 850.0};
    ScaleByViewPixels(buffer, ViewportBundle(), 0, Vec3{1, 2, 3});
    EXPECT_EQ(rec.pixelPixels, 850.0);
    EXPECT_DOUBLE_EQ(buffer[0], 8.5);
    EXPECT_DOUBLE_EQ(buffer[1], 8.5);
}

TEST_F(HostBindingTest, CommandBindingFailsOnEachMissingService) {
    // These are the names used at the recorder's default build of 4095; an older name would not be
    // asked for, and leaving it out would not make the binding fail.
    const char* names[] = {"LW Interface Info 7", "LW Item Info 5", "Info Messages 2", "Channel Info 2",
                           "Animation Envelopes"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        rec = Recorder{};
        rec.missing = {name};
        HostServices s{};
        // A marker that must survive: a failed binding returns 2 before it picks the refresh
        // command or the control variant.
        s.refreshCommand = "unset";
        EXPECT_EQ(BindHostServices(Lookup, s), 2);
        EXPECT_STREQ(s.refreshCommand, "unset");
        EXPECT_EQ(s.controlTest, ControlTestVariant::Unset) << "the variant must not be chosen";
        EXPECT_TRUE(rec.messages.empty());
    }
}

TEST_F(HostBindingTest, ToolBindingFailsOnEachMissingService) {
    struct Case {
        const char* name;
        bool message;
    };
    // The message service is the one case without an error message, since there is nothing to
    // report through when it is itself missing.
    const Case cases[] = {{"Info Messages 2", false},    {"LW Viewport Info 2", true},  {"LW Item Info 5", true},
                          {"Channel Info 2", true},      {"Animation Envelopes", true}, {"LW Command Interface", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rec = Recorder{};
        rec.missing = {c.name};
        ToolServices s{};
        s.globalLookup = Lookup;
        EXPECT_EQ(BindToolServices(s), 2);
        EXPECT_EQ(rec.messages, c.message ? std::vector<std::string>{"error err"} : std::vector<std::string>{});
    }
}

// The function is given only the lookup and finds the message service through it, so it works
// before anything is bound and stays silent when that service is missing.
TEST_F(HostBindingTest, ReportError) {
    ReportError(Lookup);
    EXPECT_EQ(rec.messages, std::vector<std::string>{"error err"});
    rec = Recorder{};
    rec.missing = {"Info Messages 2"};
    ReportError(Lookup);
    EXPECT_TRUE(rec.messages.empty());
}

TEST_F(HostBindingTest, RefreshBeforeReadAndDrivenFlags) {
    struct Case {
        unsigned build;
        unsigned flags;
        bool refreshes;
        unsigned drivenFlags;
    };
    // A refresh needs both build 1166 or later and one of the flag bits 0x80 and 0x800: 0x7F has
    // neither, and build 1165 is too old even with both. For the driven test, build 598 turns
    // 0x800 into a fixed 0x80, while from 599 on the flags pass through unchanged.
    const Case cases[] = {{1165, 0x880, false, 0x880}, {1166, 0x80, true, 0x80}, {1166, 0x800, true, 0x800},
                          {1166, 0x7F, false, 0x7F},   {598, 0x800, false, 0x80}, {599, 0x800, false, 0x800},
                          {599, 0, false, 0},          {1539, 0x880, true, 0x880}};
    for (const Case& c : cases) {
        SCOPED_TRACE("build " + std::to_string(c.build) + " flags " + std::to_string(c.flags));
        rec = Recorder{};
        InterfaceInfo info{};
        info.generalFlags = c.flags;
        HostServices s{};
        s.hostBuild = c.build;
        s.interfaceInfo = &info;
        s.refreshCommand = c.build < 1539 ? "RefreshNow" : "DirtyMotion";
        std::vector<std::string> issued;
        // A lambda without captures can serve as a plain callback, so the list travels through the
        // data pointer. It has to be declared before the struct and outlive its use.
        GenericLocal local{[](void* data, const char* text) {
                               static_cast<std::vector<std::string>*>(data)->push_back(text);
                               return 1;
                           },
                           &issued};
        EXPECT_EQ(RefreshBeforeRead(s, &local), c.refreshes);
        EXPECT_EQ(issued.size(), c.refreshes ? 1u : 0u);
        if (c.refreshes) {
            EXPECT_EQ(issued[0], s.refreshCommand);
        }
        EXPECT_EQ(DrivenTestFlags(s), c.drivenFlags);
    }
}

TEST_F(HostBindingTest, DynamicUpdateText) {
    std::vector<std::string> issued;
    GenericLocal local{[](void* data, const char* text) {
                           static_cast<std::vector<std::string>*>(data)->push_back(text);
                           return 1;
                       },
                       &issued};
    SetDynamicUpdate(&local, 0);
    SetDynamicUpdate(&local, 2);
    SetDynamicUpdate(&local, 12);  // a digit would be ':'; the whole number is written
    EXPECT_EQ(issued, (std::vector<std::string>{"DynamicUpdate 0", "DynamicUpdate 2", "DynamicUpdate 12"}));
}

TEST_F(HostBindingTest, WorldCoordinates) {
    Vec3 centre{1, 2, 3};
    // Both matrices start as all zeros, so the ones on the diagonal can only come from the call.
    Mat3 frame{}, inverse{};
    UseWorldCoordinates(&Messages, centre, frame, inverse);
    EXPECT_EQ(rec.messages, std::vector<std::string>{"warning World Coord Mode"});
    EXPECT_EQ(centre.x, 0.0);
    EXPECT_EQ(centre.y, 0.0);
    EXPECT_EQ(centre.z, 0.0);
    for (int i = 0; i < 9; ++i) {
        // Indexes 0, 4 and 8 are the diagonal, the multiples of 4.
        EXPECT_EQ(frame.m[i], i % 4 == 0 ? 1.0 : 0.0);
        EXPECT_EQ(inverse.m[i], i % 4 == 0 ? 1.0 : 0.0);
    }
}

// A few items for the reference lookups, walked per kind as the host does.
struct FakeItem {
    ItemId id;
    const char* name;
    unsigned flags;
};
// Its order is the order in which the fake host lists items, which decides what counts as the
// first match.
std::vector<FakeItem> sceneItems;

// The kind numbers used by the item callbacks are one less than those ItemKindOf returns.
int KindOf(ItemId id) { return static_cast<int>(ItemKindOf(id)) - 1; }
// A bone's low 16 bits give the number of its object, so 0x40010002 belongs to 0x10000002. Other
// items have owner 0.
ItemId OwnerOf(ItemId id) { return ItemKindOf(id) == ItemKindBone ? (0x10000000u | (id & 0xFFFFu)) : 0; }

// Bones are found only when their object is passed as owner; asking with owner 0 skips them.
ItemId First(int kind, ItemId owner) {
    for (const FakeItem& i : sceneItems)
        if (KindOf(i.id) == kind && OwnerOf(i.id) == owner) return i.id;
    return 0;
}
// Returns the next item of the same kind and owner after the given one, whatever lies between
// them. An item not in the list is never seen, so the walk ends with 0.
ItemId Next(ItemId item) {
    bool seen = false;
    for (const FakeItem& i : sceneItems) {
        if (seen && KindOf(i.id) == KindOf(item) && OwnerOf(i.id) == OwnerOf(item)) return i.id;
        if (i.id == item) seen = true;
    }
    return 0;
}
const char* Name(ItemId item) {
    for (const FakeItem& i : sceneItems)
        if (i.id == item) return i.name;
    return nullptr;
}
unsigned Flags(ItemId item) {
    for (const FakeItem& i : sceneItems)
        if (i.id == item) return i.flags;
    return 0;
}
// Only the four callbacks needed for walking and testing items are set; the remaining members stay
// zero, so code that starts calling another one needs a fake for it here.
ItemInfo3 FakeItemInfo() {
    ItemInfo3 info{};
    info.first = First;
    info.next = Next;
    info.name = Name;
    info.flags = Flags;
    return info;
}

TEST_F(HostBindingTest, CoordinateItem) {
    struct Case {
        const char* what;
        std::vector<FakeItem> items;
        ItemId expected;
    };
    // An item qualifies when its name begins with "#qx_coordinate" in exactly that letter case,
    // its flag is set and it is an object, not a light. A longer name still matches, one letter
    // less does not, and an inactive match is passed over for a later active one.
    const Case cases[] = {
        {"exact name", {{0x10000000, "box", 1}, {0x10000001, "#qx_coordinate", 1}}, 0x10000001},
        {"longer name", {{0x10000000, "#qx_coordinate.001", 1}}, 0x10000000},
        {"first qualifying", {{0x10000000, "#qx_coordinate", 0}, {0x10000001, "#qx_coordinateB", 1}}, 0x10000001},
        {"letter case", {{0x10000000, "#QX_coordinate", 1}}, 0},
        {"inactive", {{0x10000000, "#qx_coordinate", 0}}, 0},
        {"a light", {{0x20000000, "#qx_coordinate", 1}}, 0},
        {"short name", {{0x10000000, "#qx_coordinat", 1}}, 0},
    };
    ItemInfo3 info = FakeItemInfo();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rec = Recorder{};
        sceneItems = c.items;
        EXPECT_EQ(FindCoordinateItem(&Messages, &info), c.expected);
        EXPECT_EQ(rec.messages, c.expected ? std::vector<std::string>{"info Using Specific Center"}
                                           : std::vector<std::string>{});
        // Without a message service the search must give the same answer and simply say nothing.
        EXPECT_EQ(FindCoordinateItem(nullptr, &info), c.expected);
    }
}

TEST_F(HostBindingTest, ReferenceItemIsForgottenOnceGone) {
    ItemInfo3 info = FakeItemInfo();
    const ItemId bone = 0x40010002;  // second bone of object 2
    sceneItems = {{0x10000000, "a", 1}, {0x10000002, "b", 1}, {0x40000002, "bone0", 1}, {bone, "bone1", 1},
                  {0x30000000, "cam", 1}};
    // An object, a bone and a camera are tried because each is reached differently: a bone turns
    // up only while walking the bones of its own object.
    for (ItemId item : {ItemId{0x10000002}, bone, ItemId{0x30000000}}) {
        ReferenceItem = item;
        EXPECT_EQ(ValidateReferenceItem(&info), item);
        EXPECT_EQ(ReferenceItem, item);
    }
    ReferenceItem = bone;
    // Index 3 is the second bone. The object and its first bone stay, so the check has to find the
    // very item and not just its owner or some other bone.
    sceneItems.erase(sceneItems.begin() + 3);
    EXPECT_EQ(ValidateReferenceItem(&info), 0u);
    EXPECT_EQ(ReferenceItem, 0u);
    // An id that was never in the list is cleared like one that was removed, and the repeated call
    // below shows that an already empty reference stays 0.
    ReferenceItem = 0x10000009;
    EXPECT_EQ(ValidateReferenceItem(&info), 0u);
    EXPECT_EQ(ReferenceItem, 0u);
    EXPECT_EQ(ValidateReferenceItem(&info), 0u);
}

TEST(PanelPlacement, CentresOnTheDesktop) {
    PanelPosition p = PanelPlacement();
    // Half of the space left over on each axis: 800 across and 415 down for a panel of 320 by 250.
    EXPECT_EQ(p.x, (1920 - 320) >> 1);
    EXPECT_EQ(p.y, (1080 - 250) >> 1);
}

}  // namespace
