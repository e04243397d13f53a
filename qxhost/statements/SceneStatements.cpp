// Statements that set the host up and build or change the scene.
#include <algorithm>
#include <cmath>

#include "qxhost/Host.h"
#include "qxhost/io/InputFile.h"
#include "qxhost/io/SaveTarget.h"
#include "qxhost/scene/Units.h"
#include "qxhost/script/StatementTable.h"
#include "qxhost/statements/Statements.h"
#include "qxhost/text/NumberText.h"
#include "qxhost/text/TextQuote.h"

namespace qxhost {

namespace {

// Position is the default when the statement names neither of the other vectors.
MotionVector VectorOf(const Statement& s) {
    if (s.Has("rotation")) return MotionVector::Rotation;
    if (s.Has("scale")) return MotionVector::Scale;
    return MotionVector::Position;
}

// The names fix the order of the result, so "H", "P", "B" must be passed in that order to reach
// the right channels.
Triple Numbers(const Statement& s, const char* a, const char* b, const char* c) {
    return {s.Find(a)->number, s.Find(b)->number, s.Find(c)->number};
}

// Keys `values` into channels first..first+2 at `time`, unlogged.
void KeyChannels(Item& item, int first, const Triple& values, double time) {
    // Channels lie in groups of three: 0-2 position, 3-5 rotation, 6-8 scale. With first = 3, the
    // values go to 3, 4 and 5.
    for (int i = 0; i < 3; ++i) item.ChannelAt(static_cast<std::size_t>(first + i))->envelope.CreateKey(time, values[i]);
}

// Reports the failure itself, so callers only return Failure and must not log again.
bool FiniteTime(Host& host, const Statement& s, double time) {
    if (std::isfinite(time)) return true;
    host.Fail(s, "the time must be finite");
    return false;
}

// A scene file holds the current time as a frame: time × fps must be
// finite for a save to read back.
bool SavableTime(Host& host, const Statement& s, double time, double fps) {
    // A finite time is not enough: 1e308 seconds at 30 frames per second overflows to infinity.
    if (std::isfinite(time * fps)) return true;
    host.Fail(s, "the current frame (time " + FormatNumber(time) + " s × " + FormatNumber(fps) +
                     " frames per second) would not be finite, and a saved scene could not hold it");
    return false;
}

}  // namespace

ExitStatus RunBuild(Host& host, const Statement& s) {
    long long n = s.Find("N")->integer;
    // The product value keeps the build in bits 4-15, which is twelve bits, so 4095 is the largest
    // that does not spill into the major version.
    if (n < 0 || n > 4095) return host.Fail(s, "the build number must be 0-4095");
    host.build = static_cast<unsigned>(n);
    return ExitStatus::Success;
}

ExitStatus RunWithout(Host& host, const Statement& s) {
    host.withdrawnServices.insert(s.Find("SERVICE")->Text());
    return ExitStatus::Success;
}

ExitStatus RunWith(Host& host, const Statement& s) {
    host.withdrawnServices.erase(s.Find("SERVICE")->Text());
    return ExitStatus::Success;
}

ExitStatus RunFlags(Host& host, const Statement& s) {
    host.generalFlags = static_cast<unsigned>(s.Find("N")->integer);
    return ExitStatus::Success;
}

ExitStatus RunDynamic(Host& host, const Statement& s) {
    // Stored as given, with no range check.
    host.dynamicUpdate = static_cast<int>(s.Find("N")->integer);
    return ExitStatus::Success;
}

ExitStatus RunTime(Host& host, const Statement& s) {
    double t = s.Find("SECONDS")->number;
    // Both tests come before the assignment, so a refused time leaves the scene at its old one.
    if (!FiniteTime(host, s, t) || !SavableTime(host, s, t, host.GetScene().framesPerSecond))
        return ExitStatus::Failure;
    host.GetScene().currentTime = t;
    return ExitStatus::Success;
}

ExitStatus RunFrame(Host& host, const Statement& s) {
    // The scene keeps seconds, not frames: frame 15 at 30 frames per second becomes 0.5. A later
    // change of the rate therefore keeps the time and alters the frame number.
    double t = s.Find("F")->number / host.GetScene().framesPerSecond;
    if (!FiniteTime(host, s, t) || !SavableTime(host, s, t, host.GetScene().framesPerSecond))
        return ExitStatus::Failure;
    host.GetScene().currentTime = t;
    return ExitStatus::Success;
}

ExitStatus RunFps(Host& host, const Statement& s) {
    double fps = s.Find("N")->number;
    // Written as a negated comparison so that NaN is refused too; fps <= 0 would be false for it.
    if (!(fps > 0) || !std::isfinite(fps)) return host.Fail(s, "frames per second must be above 0");
    // The rate is the other factor of the current frame, so a new one must be tried against the
    // present time before it is stored.
    if (!SavableTime(host, s, host.GetScene().currentTime, fps)) return ExitStatus::Failure;
    host.GetScene().framesPerSecond = fps;
    return ExitStatus::Success;
}

ExitStatus RunRange(Host& host, const Statement& s) {
    int a = static_cast<int>(s.Find("A")->integer), b = static_cast<int>(s.Find("B")->integer);
    Scene& scene = host.GetScene();
    // The preview and render ranges are independent; setting one leaves the other alone.
    if (s.Has("preview")) {
        scene.previewFirst = a;
        scene.previewLast = b;
    } else {
        scene.renderFirst = a;
        scene.renderLast = b;
    }
    return ExitStatus::Success;
}

ExitStatus RunAddItem(Host& host, const Statement& s) {
    std::string kindName = s.form->name;
    ItemKind kind = kindName == "light" ? ItemKind::Light : kindName == "camera" ? ItemKind::Camera : ItemKind::Object;
    Item* parent = nullptr;
    if (const Arg* p = s.Find("ITEM")) {
        parent = host.ResolveItem(s, *p);
        if (!parent) return ExitStatus::Failure;
    }
    Scene& scene = host.GetScene();
    Item* item = scene.AddItem(kind, s.Find("NAME")->Text());
    if (!item) return host.Fail(s, "no more " + kindName + " identifiers");
    // A mesh object loads its object file; saved, it reads back under the same name.
    if (kindName == "object") item->SetObjectPath(item->name);
    if (parent && scene.SetParent(item->Id(), parent->Id()) != LinkResult::Done)
        return host.Fail(s, "cannot parent to " + QuoteText(parent->name));
    return ExitStatus::Success;
}

ExitStatus RunBone(Host& host, const Statement& s) {
    Item* object = host.ResolveItem(s, *s.Find("ITEM"));
    if (!object) return ExitStatus::Failure;
    if (object->Kind() != ItemKind::Object) return host.Fail(s, QuoteText(object->name) + " is not an object");
    if (ItemNumberOf(object->Id()) > MaxBoneOwnerNumber)
        return host.Fail(s, QuoteText(object->name) + " cannot have bones: a bone's identifier holds its object's "
                                                        "number in bits 0-15, and this object's is above 0xFFFF");
    Scene& scene = host.GetScene();
    Item* bone = scene.AddItem(ItemKind::Bone, s.Find("NAME")->Text(), object->Id());
    if (!bone) return host.Fail(s, "no more bone identifiers for " + QuoteText(object->name));
    scene.SetParent(bone->Id(), object->Id());
    return ExitStatus::Success;
}

namespace {

// Serves both RunParent and RunTarget; the flag chooses the link and the wording of the messages.
ExitStatus Link(Host& host, const Statement& s, bool parent) {
    Item* item = host.ResolveItem(s, *s.Find("ITEM"));
    if (!item) return ExitStatus::Failure;
    // Identifier 0 stands for no item, so with "none" the call below removes the link.
    SceneItemId link = 0;
    if (!s.Has("none")) {
        // The index counts from 0, so this is the second ITEM: the first is the item being
        // changed, the second what it is linked to.
        Item* other = host.ResolveItem(s, *s.Find("ITEM", 1));
        if (!other) return ExitStatus::Failure;
        link = other->Id();
    }
    Scene& scene = host.GetScene();
    LinkResult result = parent ? scene.SetParent(item->Id(), link) : scene.SetTarget(item->Id(), link);
    // A loop gets its own message, since the script's author can mend it by choosing another item;
    // other refusals share one text.
    if (result == LinkResult::Cycle)
        return host.Fail(s, std::string("that ") + (parent ? "parent" : "target") + " would make " +
                                QuoteText(item->name) + " depend on itself");
    if (result != LinkResult::Done) return host.Fail(s, "cannot link these items");
    return ExitStatus::Success;
}

}  // namespace

ExitStatus RunParent(Host& host, const Statement& s) { return Link(host, s, true); }
ExitStatus RunTarget(Host& host, const Statement& s) { return Link(host, s, false); }

ExitStatus RunVectorKeys(Host& host, const Statement& s) {
    Item* item = host.ResolveItem(s, *s.Find("ITEM"));
    if (!item) return ExitStatus::Failure;
    std::string name = s.form->name;
    double time = host.GetScene().currentTime;
    if (name == "rotation") {
        Triple v = Numbers(s, "H", "P", "B");
        KeyChannels(*item, 3, {v[0] * DegreesToRadians, v[1] * DegreesToRadians, v[2] * DegreesToRadians}, time);
    } else {
        KeyChannels(*item, name == "scale" ? 6 : 0, Numbers(s, "X", "Y", "Z"), time);
    }
    return ExitStatus::Success;
}

ExitStatus RunKey(Host& host, const Statement& s) {
    Item* item = host.ResolveItem(s, *s.Find("ITEM"));
    if (!item) return ExitStatus::Failure;
    double time = s.Find("TIME")->number;
    // Only the time is tested. The value goes into the channel as it stands, so a rotation channel
    // must be given radians here, unlike in the rotation statement.
    if (!FiniteTime(host, s, time)) return ExitStatus::Failure;
    item->ChannelAt(static_cast<std::size_t>(s.Find("CHANNEL")->integer))->envelope.CreateKey(time, s.Find("VALUE")->number);
    return ExitStatus::Success;
}

ExitStatus RunPivot(Host& host, const Statement& s) {
    Item* item = host.ResolveItem(s, *s.Find("ITEM"));
    if (!item) return ExitStatus::Failure;
    // Replaces the stored pivot for all times; no key is made.
    item->pivotPosition = Numbers(s, "X", "Y", "Z");
    return ExitStatus::Success;
}

ExitStatus RunPivotRotation(Host& host, const Statement& s) {
    Item* item = host.ResolveItem(s, *s.Find("ITEM"));
    if (!item) return ExitStatus::Failure;
    // Stays in degrees, as the member's name says. Converting here as for rotation keys would make
    // RunPrintPivot log radians as degrees.
    item->pivotRotationDegrees = Numbers(s, "H", "P", "B");
    return ExitStatus::Success;
}

ExitStatus RunLock(Host& host, const Statement& s) {
    Item* item = host.ResolveItem(s, *s.Find("ITEM"));
    if (!item) return ExitStatus::Failure;
    // The locks are kept per vector, so locking rotation axes does not touch those of position or
    // scale.
    item->SetAxisLocks(VectorOf(s), s.Find("AXES")->axes);
    return ExitStatus::Success;
}

ExitStatus RunActive(Host& host, const Statement& s) {
    Item* item = host.ResolveItem(s, *s.Find("ITEM"));
    if (!item) return ExitStatus::Failure;
    // Changes this one bit and keeps the other flags of the item.
    if (s.Has("on")) item->flags |= ItemActiveFlag;
    else item->flags &= ~ItemActiveFlag;
    return ExitStatus::Success;
}

ExitStatus RunPlugin(Host& host, const Statement& s) {
    Item* item = host.ResolveItem(s, *s.Find("ITEM"));
    if (!item) return ExitStatus::Failure;
    item->EditMotionHandlers().push_back(MotionHandler{s.Find("SERVER")->Text(), !s.Has("disabled")});
    return ExitStatus::Success;
}

ExitStatus RunController(Host& host, const Statement& s) {
    Item* item = host.ResolveItem(s, *s.Find("ITEM"));
    if (!item) return ExitStatus::Failure;
    // A reference, so the assignment below replaces all three kinds of this vector on the item
    // itself.
    auto& kinds = item->controllers[IndexOf(VectorOf(s))];
    kinds = {static_cast<int>(s.Find("K1")->integer), static_cast<int>(s.Find("K2")->integer),
             static_cast<int>(s.Find("K3")->integer)};
    return ExitStatus::Success;
}

ExitStatus RunAnswer(Host& host, const Statement& s) {
    Item* item = host.ResolveItem(s, *s.Find("ITEM"));
    if (!item) return ExitStatus::Failure;
    int n = static_cast<int>(s.Find("N")->integer);
    // The answer for slot 30 is one per item, while that for slot 31 is kept for each vector.
    if (s.Has("30")) item->SetSlot30Answer(n);
    else item->SetSlot31Answer(VectorOf(s), n);
    return ExitStatus::Success;
}

ExitStatus RunMotion(Host& host, const Statement& s) {
    Item* item = host.ResolveItem(s, *s.Find("ITEM"));
    if (!item) return ExitStatus::Failure;
    MotionVector vector = VectorOf(s);
    MotionOverride& o = item->EditOverride(vector);
    // Resets the value along with the active mark, and returns before X, Y and Z are looked up,
    // which this form does not need.
    if (s.Has("off")) {
        o = MotionOverride{};
        return ExitStatus::Success;
    }
    Triple v = Numbers(s, "X", "Y", "Z");
    // Overrides follow the channels: rotation is held in radians, the other vectors as written.
    if (vector == MotionVector::Rotation)
        for (double& a : v) a *= DegreesToRadians;
    o.active = true;
    o.value = v;
    return ExitStatus::Success;
}

ExitStatus RunView(Host& host, const Statement& s) {
    long long n = s.Find("N")->integer;
    if (n < 0 || n > 63) return host.Fail(s, "view numbers are 0-63");
    long long type = s.Find("TYPE")->integer;
    if (type < 0) return host.Fail(s, "a view type is 0 or above");
    std::vector<View>& views = host.GetScene().views;
    // The list grows to reach the number and never shrinks: defining view 3 in an empty scene also
    // creates views 0-2 with default contents. The reference below must be taken after this, as
    // resizing can move the elements.
    if (views.size() <= static_cast<std::size_t>(n)) views.resize(static_cast<std::size_t>(n) + 1);
    View& view = views[static_cast<std::size_t>(n)];
    // The 1 only lets a statement without "pixel" pass the test below; it is not stored, since
    // pixelSize becomes 0 and hasPixelSize false.
    double size = s.Has("pixel") ? s.Find("S")->number : 1;
    // The negated comparison refuses NaN as well as 0 and negative sizes.
    if (!(size > 0) || !std::isfinite(size)) return host.Fail(s, "the pixel size must be above 0");
    // A definition replaces the last one: what it leaves out is derived again.
    view.type = static_cast<int>(type);
    view.hasPosition = s.Has("position");
    view.position = view.hasPosition ? Numbers(s, "X", "Y", "Z") : Triple{};
    view.hasPixelSize = s.Has("pixel");
    view.pixelSize = view.hasPixelSize ? size : 0;
    return ExitStatus::Success;
}

ExitStatus RunDelete(Host& host, const Statement& s) {
    Item* item = host.ResolveItem(s, *s.Find("ITEM"));
    if (!item) return ExitStatus::Failure;
    // The item pointer must not be used after this call.
    host.GetScene().DeleteItem(item->Id());
    return ExitStatus::Success;
}

ExitStatus RunSelect(Host& host, const Statement& s) {
    // Built aside and moved in at the end, so a name that cannot be resolved leaves the old
    // selection whole. With no ITEM the selection becomes empty.
    Selection selection;
    for (const Arg* arg : s.All("ITEM")) {
        Item* item = host.ResolveItem(s, *arg);
        if (!item) return ExitStatus::Failure;
        selection.Add(item->Id());
    }
    host.GetScene().selection = std::move(selection);
    return ExitStatus::Success;
}

ExitStatus RunSelectMatch(Host& host, const Statement& s) {
    std::vector<SceneItemId> items = host.MatchItems(s, s.Find("PATTERN")->Text());
    if (items.empty()) return ExitStatus::Failure;
    Selection selection;
    for (SceneItemId id : items) selection.Add(id);
    host.GetScene().selection = std::move(selection);
    return ExitStatus::Success;
}

ExitStatus RunLoad(Host& host, const Statement& s) {
    const std::string& path = s.Find("FILE")->Text();
    std::string error;
    if (!NoteInput(path, "scene", &error) || !CheckInputFile(path, "scene", MaxSceneBytes, &error) ||
        !host.LoadScene(path, &error))
        return host.Fail(s, error);
    return ExitStatus::Success;
}

ExitStatus RunSave(Host& host, const Statement& s) {
    std::string target, error;
    if (!PrepareSave(s.Find("FILE")->Text(), &target, &error, "scene") || !host.SaveScene(target, &error))
        return host.Fail(s, error);
    return ExitStatus::Success;
}

}  // namespace qxhost
