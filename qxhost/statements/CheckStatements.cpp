// Statements that print the host's view of the scene or check it.
#include <cmath>

#include "qxhost/Host.h"
#include "qxhost/log/ChannelText.h"
#include "qxhost/text/HexText.h"
#include "qxhost/text/NumberText.h"
#include "qxhost/text/TextQuote.h"
#include "qxhost/script/StatementTable.h"
#include "qxhost/statements/Statements.h"
#include "qxhost/world/WorldPlacement.h"
#include "qxhost/scene/Units.h"

namespace qxhost {

namespace {

// Used by each EXPECT check with a tolerance when the statement gives no TOL.
constexpr double DefaultTolerance = 1e-9;

// An absolute tolerance, in the unit of the compared value; it does not grow with the value's
// size.
double Tolerance(const Statement& s) {
    const Arg* tol = s.Find("TOL");
    return tol ? tol->number : DefaultTolerance;
}

// Equal within the tolerance; NaN matches NaN and an infinity itself.
bool Near(double actual, double expected, double tolerance) {
    // Comparisons with NaN are false, so without this line an expected NaN could never match.
    if (std::isnan(expected) || std::isnan(actual)) return std::isnan(expected) && std::isnan(actual);
    // Subtracting equal infinities gives NaN, which would fail the test below. Here +inf matches
    // +inf but neither -inf nor a finite number, whatever the tolerance.
    if (std::isinf(expected) || std::isinf(actual)) return actual == expected;
    // The limit itself passes: 1.5 against 1.0 with TOL 0.5 is a match.
    return std::fabs(actual - expected) <= tolerance;
}

std::string Three(const double v[3]) {
    return FormatNumber(v[0]) + " " + FormatNumber(v[1]) + " " + FormatNumber(v[2]);
}

// The callers use the result without a null test, so CHANNEL must already be an index the item
// has.
Channel* ChannelOf(Item& item, const Statement& s) {
    return item.ChannelAt(static_cast<std::size_t>(s.Find("CHANNEL")->integer));
}

std::string Describe(const Item& item, const Statement& s) {
    return QuoteText(item.name) + " " + s.Find("CHANNEL")->Text();
}

void LogKeys(Host& host, const Item& item, int channel) {
    const Channel* c = item.ChannelAt(static_cast<std::size_t>(channel));
    // The null test sits in the loop condition: a channel the item lacks logs nothing and is no
    // error.
    for (std::size_t k = 0; c && k < c->envelope.KeyCount(); ++k) {
        const Key key = c->envelope.KeyAt(k);
        host.Log().Keyed(item.name, ChannelLogName(channel), key.time, key.value);
    }
}

// Keeps the selection's own order, for both the printed list and the failure text of
// RunExpectSelection.
std::vector<std::string> SelectionNames(Host& host) {
    std::vector<std::string> names;
    for (SceneItemId id : host.GetScene().selection) names.push_back(host.ItemName(id));
    return names;
}

}  // namespace

ExitStatus RunPrintWorld(Host& host, const Statement& s) {
    Item* item = host.ResolveItem(s, *s.Find("ITEM"));
    if (!item) return ExitStatus::Failure;
    // Evaluated at the scene's current time, so the result depends on the time or frame statement
    // that ran before.
    Triple p = WorldPosition(host.GetScene(), *item, host.GetScene().currentTime);
    host.Log().World(item->name, p.data());
    return ExitStatus::Success;
}

ExitStatus RunPrintRotation(Host& host, const Statement& s) {
    Item* item = host.ResolveItem(s, *s.Find("ITEM"));
    if (!item) return ExitStatus::Failure;
    // Logs the rotation as the nine matrix entries RunExpectRotation compares, not as angles.
    host.Log().Rotation(item->name, WorldRotation(host.GetScene(), *item, host.GetScene().currentTime));
    return ExitStatus::Success;
}

ExitStatus RunPrintPivot(Host& host, const Statement& s) {
    Item* item = host.ResolveItem(s, *s.Find("ITEM"));
    if (!item) return ExitStatus::Failure;
    // The pivot is stored on the item and not keyed, so no time is involved; its rotation is
    // handed over in degrees.
    host.Log().Pivot(item->name, item->pivotPosition.data(), item->pivotRotationDegrees.data());
    return ExitStatus::Success;
}

ExitStatus RunPrintSelection(Host& host, const Statement&) {
    host.Log().Selection(SelectionNames(host));
    return ExitStatus::Success;
}

ExitStatus RunPrintItems(Host& host, const Statement&) {
    // Leaves early when the log is off, so that no item list or hexadecimal text is built for
    // nothing.
    if (!host.Log().On()) return ExitStatus::Success;
    const Scene& scene = host.GetScene();
    for (const Item* item : scene.ItemsInOrder()) {
        static const char* const Kinds[] = {"", "object", "light", "camera", "bone"};
        // The kind's numeric value indexes Kinds, so the table must follow the order of ItemKind:
        // 3 gives "camera". A value of 5 or more falls back to "item" instead of reading past the
        // table.
        const unsigned k = static_cast<unsigned>(item->Kind());
        const char* kind = k < 5 ? Kinds[k] : "item";
        // Identifier 0 means no parent. An identifier that finds no item also gives null, and the
        // line is then logged without a parent.
        const Item* parent = item->Parent() ? scene.FindItem(item->Parent()) : nullptr;
        host.Log().ItemLine(item->name, kind, HexText(item->Id()), parent ? &parent->name : nullptr);
    }
    return ExitStatus::Success;
}

ExitStatus RunPrintKeys(Host& host, const Statement& s) {
    Item* item = host.ResolveItem(s, *s.Find("ITEM"));
    if (!item) return ExitStatus::Failure;
    if (const Arg* channel = s.Find("CHANNEL")) {
        LogKeys(host, *item, static_cast<int>(channel->integer));
    } else {
        // Without CHANNEL the motion channels are listed in index order; channels without keys add
        // no lines.
        for (int c = 0; c < MotionChannelCount; ++c) LogKeys(host, *item, c);
    }
    return ExitStatus::Success;
}

ExitStatus RunExpectKey(Host& host, const Statement& s) {
    Item* item = host.ResolveItem(s, *s.Find("ITEM"));
    if (!item) return ExitStatus::Failure;
    double time = s.Find("TIME")->number, value = s.Find("VALUE")->number;
    // Looks for a key at TIME itself; the curve is not evaluated, so a value interpolated between
    // two keys does not count.
    const auto key = ChannelOf(*item, s)->envelope.FindKey(time);
    // A missing key is reported apart from a wrong value, and must be caught before key is
    // dereferenced.
    if (!key) return host.ExpectFailed(s, Describe(*item, s) + " has no key at " + FormatNumber(time));
    if (!Near(key->value, value, Tolerance(s)))
        return host.ExpectFailed(s, Describe(*item, s) + " key at " + FormatNumber(time) + " is " +
                                        FormatNumber(key->value) + ", expected " + FormatNumber(value));
    return ExitStatus::Success;
}

ExitStatus RunExpectNoKey(Host& host, const Statement& s) {
    Item* item = host.ResolveItem(s, *s.Find("ITEM"));
    if (!item) return ExitStatus::Failure;
    double time = s.Find("TIME")->number;
    const auto key = ChannelOf(*item, s)->envelope.FindKey(time);
    // Reports the time stored in the key, not the one asked for, together with its value, so that
    // the unwanted key can be recognised.
    if (key)
        return host.ExpectFailed(s, Describe(*item, s) + " has a key at " + FormatNumber(key->time) + " (value " +
                                        FormatNumber(key->value) + ")");
    return ExitStatus::Success;
}

ExitStatus RunExpectValue(Host& host, const Statement& s) {
    Item* item = host.ResolveItem(s, *s.Find("ITEM"));
    if (!item) return ExitStatus::Failure;
    double expected = s.Find("VALUE")->number;
    // Evaluates the channel alone at the current time. Parents play no part here; RunExpectWorld
    // is the check for the placed item.
    double actual = ChannelOf(*item, s)->Evaluate(host.GetScene().currentTime);
    if (!Near(actual, expected, Tolerance(s)))
        return host.ExpectFailed(s, Describe(*item, s) + " is " + FormatNumber(actual) + ", expected " +
                                        FormatNumber(expected));
    return ExitStatus::Success;
}

ExitStatus RunExpectWorld(Host& host, const Statement& s) {
    Item* item = host.ResolveItem(s, *s.Find("ITEM"));
    if (!item) return ExitStatus::Failure;
    Triple actual = WorldPosition(host.GetScene(), *item, host.GetScene().currentTime);
    double expected[3] = {s.Find("X")->number, s.Find("Y")->number, s.Find("Z")->number};
    double tolerance = Tolerance(s);
    // Each axis must be within the tolerance on its own; it is not a distance. With TOL 0.1, an
    // offset of 0.1 on all three axes is judged axis by axis, though the distance is about 0.17.
    // The first axis that fails reports all three.
    for (int i = 0; i < 3; ++i)
        if (!Near(actual[static_cast<std::size_t>(i)], expected[i], tolerance))
            return host.ExpectFailed(s, "world " + QuoteText(item->name) + " is " + Three(actual.data()) +
                                            ", expected " + Three(expected));
    return ExitStatus::Success;
}

ExitStatus RunExpectRotation(Host& host, const Statement& s) {
    Item* item = host.ResolveItem(s, *s.Find("ITEM"));
    if (!item) return ExitStatus::Failure;
    AxisRows actual = WorldRotation(host.GetScene(), *item, host.GetScene().currentTime);
    // The expected angles become a matrix as well, since different angles can describe one
    // rotation: a heading of 370 degrees matches 10. TOL therefore applies to matrix entries
    // between -1 and 1, not to degrees.
    AxisRows expected = RotationRows({s.Find("H")->number * DegreesToRadians, s.Find("P")->number * DegreesToRadians,
                                      s.Find("B")->number * DegreesToRadians});
    double tolerance = Tolerance(s);
    // The first differing entry ends the check, but the message holds both full matrices, because
    // one entry says little about the rotation.
    for (std::size_t i = 0; i < 9; ++i)
        if (!Near(actual[i], expected[i], tolerance)) {
            std::string a, e;
            for (std::size_t j = 0; j < 9; ++j) {
                a += (j ? " " : "") + FormatNumber(actual[j]);
                e += (j ? " " : "") + FormatNumber(expected[j]);
            }
            return host.ExpectFailed(s, "rotation " + QuoteText(item->name) + " is " + a + ", expected " + e);
        }
    return ExitStatus::Success;
}

ExitStatus RunExpectSelection(Host& host, const Statement& s) {
    std::vector<SceneItemId> expected;
    // Gathers identifiers in statement order. With no ITEM the list stays empty, and the check
    // then asks for an empty selection.
    for (const Arg* arg : s.All("ITEM")) {
        Item* item = host.ResolveItem(s, *arg);
        if (!item) return ExitStatus::Failure;
        expected.push_back(item->Id());
    }
    if (expected != host.GetScene().selection) {
        std::string actual;
        for (const std::string& name : SelectionNames(host)) actual += " " + QuoteText(name);
        // Each name brought its own leading space, so "selection is" needs none; an empty list is
        // spelled out as " empty".
        return host.ExpectFailed(s, "selection is" + (actual.empty() ? std::string(" empty") : actual));
    }
    return ExitStatus::Success;
}

ExitStatus RunExpectLog(Host& host, const Statement& s) {
    const std::string& text = s.Find("TEXT")->Text();
    if (!host.Log().TakeMatch(text)) return host.ExpectFailed(s, "no log line contains " + QuoteText(text));
    return ExitStatus::Success;
}

}  // namespace qxhost
