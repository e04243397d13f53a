// What the reader takes from scene files, and how it refuses bad ones.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "qxhost/lws/LwsReader.h"
#include "qxhost/lws/LwsWriter.h"
#include "tests/qxhost/lws/SharedScenes.h"

namespace {

using namespace qxhost;

// Feeds scene text to ReadLwsFile and ReadLwsText and compares the resulting Scene, or the
// LwsError, with values written out by hand. Fixture files under tests/data come in through
// DataPath and Load, while the small variations are spliced into the Base text by With, so the
// line an error must name can be counted from Base. Refused reads start from a scene that already
// holds an item, to show that a failure leaves the caller's scene alone. The tests share no
// mutable state and can run in any order, but the build has to define QX_SOURCE_DIR.
std::string DataPath(const char* name) { return std::string(QX_SOURCE_DIR) + "/tests/data/" + name; }

// Uses EXPECT_TRUE because gtest's ASSERT macros return without a value and do not compile in a
// function that returns a Scene. After a failed read the caller still gets whatever the scene
// holds, so tests have to check the items they look up.
Scene Load(const char* name) {
    Scene scene;
    LwsDocument document;
    LwsError error;
    EXPECT_TRUE(ReadLwsFile(DataPath(name), scene, document, error)) << error.Text();
    return scene;
}

TEST(LwsReader, Version3NumbersItemsByOrder) {
    const Scene scene = Load("rig-v3.lws");
    EXPECT_EQ(scene.framesPerSecond, 24);
    // Time is kept in seconds, not frames: 0.5 at 24 frames per second is frame 12.
    EXPECT_EQ(scene.currentTime, 0.5);
    EXPECT_EQ(scene.renderFirst, 1);
    EXPECT_EQ(scene.renderLast, 48);
    EXPECT_EQ(scene.previewLast, 48);

    // The first hexadecimal digit of an identifier is the kind (1 object, 2 light, 3 camera) and
    // the low digits count from 0 within that kind, so the third object is 0x10000002 and the
    // first light starts again at 0.
    const Item* plate = scene.FindItem(0x10000000);
    const Item* goal = scene.FindItem(0x10000001);
    const Item* master = scene.FindItem(0x10000002);
    const Item* light = scene.FindItem(0x20000000);
    const Item* camera = scene.FindItem(0x30000000);
    // Stops the test here when an item is absent, since the lines below dereference all five
    // pointers.
    ASSERT_TRUE(plate && goal && master && light && camera);
    EXPECT_EQ(plate->name, "Base Plate.lwo");
    EXPECT_EQ(plate->ObjectPath(), "Objects/Rig/Base Plate.lwo");
    EXPECT_EQ(goal->name, "Arm Goal");
    EXPECT_TRUE(goal->ObjectPath().empty());
    EXPECT_EQ(light->name, "Key Light");
    EXPECT_EQ(plate->Parent(), master->Id());  // declared after it
    EXPECT_EQ(goal->Parent(), plate->Id());
    EXPECT_EQ(camera->Parent(), master->Id());
    EXPECT_EQ(light->Target(), plate->Id());
    EXPECT_EQ(plate->pivotPosition, (Triple{0, 0.25, -0.5}));
    EXPECT_EQ(plate->lockedChannels, 4064u);
    EXPECT_EQ(light->controllers[1], (std::array<int, 3>{1, 1, 0}));
    // `HJointStiffness 40PController 3`: the glued controller counts.
    EXPECT_EQ(goal->controllers[1], (std::array<int, 3>{3, 3, 0}));
    ASSERT_EQ(goal->MotionHandlers().size(), 1u);
    EXPECT_EQ(goal->MotionHandlers()[0].server, "LW_Oscillator");
    EXPECT_FALSE(goal->MotionHandlers()[0].enabled);

    // A count line of 0 with one Key line: the key counts.
    const Envelope& y = goal->ChannelAt(1)->envelope;
    EXPECT_EQ(y.KeyCount(), 1u);
    EXPECT_EQ(y.postBehavior, BehaviorLinear);
    // Keys inside plug-in data are not motion keys.
    EXPECT_EQ(master->ChannelAt(0)->envelope.KeyCount(), 1u);
    EXPECT_EQ(master->ChannelAt(3)->Evaluate(0), 1.5707963);
    // A camera's six file channels, and the scale channels at 1.
    EXPECT_EQ(camera->ChannelCount(), 9u);
    // Channel 2 is the last of the three position channels, and 7 lies in the scale channels,
    // which begin at 6.
    EXPECT_EQ(camera->ChannelAt(2)->Evaluate(0), -6);
    EXPECT_EQ(camera->ChannelAt(7)->Evaluate(0), 1);
    // The 1 above does not come from a key: the envelope is empty, so Evaluate has to fall back on
    // the channel's own default.
    EXPECT_TRUE(camera->ChannelAt(7)->envelope.Empty());
    // Post repeat: a second past the last key (at 2 s) is 1 s into the range.
    const Channel& x = *plate->ChannelAt(0);
    EXPECT_EQ(x.Evaluate(3), x.Evaluate(1));
    EXPECT_EQ(x.Evaluate(1), 1.5);
    // An assertion, because the next lines index the first view.
    ASSERT_EQ(scene.views.size(), 1u);
    EXPECT_EQ(scene.views[0].type, 9);
    EXPECT_EQ(scene.views[0].aimpoint, (Triple{0, 1, -1}));
    EXPECT_EQ(scene.views[0].zoomFactor, 3.2);
}

// The identifiers come from the file here and leave gaps: the objects are numbered 4 and 9. A
// bone's identifier packs the kind 4, the bone's index within its object and, in the low four
// digits, the object's number, so 0x40010004 is bone 1 of object 4.
TEST(LwsReader, Version5TakesBakedIdentifiersAndBones) {
    Scene scene = Load("bones-v5.lws");
    const Item* arm = scene.FindItem(0x10000004);
    const Item* upper = scene.FindItem(0x40000004);
    const Item* lower = scene.FindItem(0x40010004);
    const Item* aim = scene.FindItem(0x10000009);
    ASSERT_TRUE(arm && upper && lower && aim);
    // Owner and parent differ for a bone: both bones belong to the arm, but the lower one hangs
    // from the upper one.
    EXPECT_EQ(upper->Owner(), arm->Id());
    EXPECT_EQ(lower->Owner(), arm->Id());
    EXPECT_EQ(upper->Parent(), arm->Id());
    EXPECT_EQ(lower->Parent(), upper->Id());
    EXPECT_EQ(scene.FirstItem(ItemKind::Bone, arm->Id()), upper->Id());
    EXPECT_EQ(scene.NextItem(upper->Id()), lower->Id());
    // Objects chain to objects: the arm's bones do not come between it and the next object, and
    // the gap from number 4 to 9 is stepped over.
    EXPECT_EQ(scene.NextItem(arm->Id()), aim->Id());
    EXPECT_EQ(aim->pivotRotationDegrees, (Triple{0, 90, 0}));
    EXPECT_EQ(aim->controllers[0][0], 6);
    EXPECT_EQ(aim->AxisLocks(MotionVector::Rotation), 4u);
    EXPECT_EQ(scene.FindItem(0x20000000)->Target(), aim->Id());
    const Envelope& x = arm->ChannelAt(0)->envelope;
    // An assertion, so that KeyAt(2) below is known to exist.
    ASSERT_EQ(x.KeyCount(), 3u);
    // EXPECT_EQ on doubles allows no rounding, so the reader has to turn the decimal text, with
    // all its digits and a three-digit exponent, into the same double as the compiler does.
    EXPECT_EQ(x.KeyAt(2).value, -4.334599650542673e-006);
    EXPECT_EQ(x.KeyAt(2).spanType, SpanBezier2D);
    EXPECT_EQ(x.KeyAt(1).params[4], -1.1874328851699829);
    EXPECT_EQ(x.preBehavior, BehaviorReset);
    EXPECT_EQ(x.postBehavior, BehaviorOscillate);
    // New items number past the file's.
    EXPECT_EQ(scene.AddItem(ItemKind::Object, "new")->Id(), 0x1000000Au);
    // Bones are counted per owner. The arm has bones 0 and 1, so the new one gets index 2 in the
    // middle digits and keeps the arm's 4 at the end. The object above got 0xA, one past the
    // highest number 9, and did not fill a gap.
    EXPECT_EQ(scene.AddItem(ItemKind::Bone, "new bone", arm->Id())->Id(), 0x40020004u);
    EXPECT_EQ(scene.views[0].rotationDegrees, (Triple{-17.2, 18, 0}));
}

// Numbers 10 and 11 are the first to need the letters A and B, so a parser that took only digits,
// or only lower-case letters, would lose the parent and target links checked here.
TEST(LwsReader, Version4ReadsUpperCaseIdentifiers) {
    const Scene scene = Load("cameras-v4.lws");
    EXPECT_EQ(scene.FindItem(0x1000000B)->Parent(), 0x1000000Au);
    EXPECT_EQ(scene.FindItem(0x30000000)->Target(), 0x1000000Bu);
    EXPECT_EQ(scene.FindItem(0x30000001)->name, "Side");
    EXPECT_EQ(scene.ItemCount(ItemKind::Camera), 2u);
}

// Channel 0 of the assimp scenes at frames 10, 30, 50, 75 and 100, as the
// format notes give them (computed there from the same formulas).
TEST(LwsReader, SharedScenesEvaluateToTheNotedValues) {
    const auto folder = qxtest::SharedScenesFolder();
    // The scenes are optional, so a missing folder skips the test. Once the folder is there, a
    // missing file in it counts as a failure.
    if (folder.empty()) GTEST_SKIP() << "no shared scenes (../shared/scenes or QX_SHARED_SCENES)";
    // One scene to check. The lists run in parallel, frames[i] giving values[i], and the loop
    // counts by frames, so values must be at least as long.
    struct Row {
        const char* file;
        int channel;
        std::vector<double> frames;
        std::vector<double> values;
    };
    // Shared by all rows but the last, which brings six frames of its own starting at -30, a
    // negative time.
    const std::vector<double> frames = {10, 30, 50, 75, 100};
    const std::vector<Row> rows = {
        {"move_x.lws", 0, frames, {1.441624448, 0.2541915625, -2.37486577, -2.37486577, -2.37486577}},
        {"move_x_post_linear.lws", 0, frames, {1.441377994, 0.5023373078, -3.824502266, -8.793409152, -13.76231604}},
        {"move_x_post_repeat.lws", 0, frames, {1.441377994, 0.5023373078, 1.581420659, -0.9793874649, 1.991649656}},
        {"move_x_post_offset_repeat.lws", 0, frames,
         {1.441377994, 0.5023373078, -0.0567625774, -2.617570701, -1.284716817}},
        {"move_x_post_reset.lws", 0, frames, {1.441377994, 0.5023373078, 0, 0, 0}},
        {"move_xz_hermite.lws", 0, frames, {1.221534964, 1.624465405, 0.1927557609, -0.523003459, -0.523003459}},
        {"move_xz_linear.lws", 0, frames, {0.962459242, 1.312937998, 0.08897702675, -0.523003459, -0.523003459}},
        {"move_xz_stepped.lws", 0, frames, {0, 1.924918484, 1.924918484, -0.523003459, -0.523003459}},
        {"move_xz_bezier.lws", 0, frames, {1.207914222, 1.61359077, 0.1891951163, -0.523003459, -0.523003459}},
        {"move_y_pre_ofrep_post_osc.lws", 1, {-30, 25, 40, 60, 80, 100},
         {-1.074626677, -0.06734059965, 0.3949810846, 0.5041333251, -0.08343769659, -0.002413487092}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        const auto path = folder / "third-party" / "assimp" / row.file;
        if (!std::filesystem::exists(path)) {
            // Reported without ending the test, so that the remaining scenes are still checked.
            ADD_FAILURE() << "missing " << path;
            continue;
        }
        Scene scene;
        LwsDocument document;
        LwsError error;
        ASSERT_TRUE(ReadLwsFile(path.string(), scene, document, error)) << error.Text();
        // The first object carries the motion in these scenes; the row picks which of its channels
        // is compared.
        const Channel& channel = *scene.FindItem(0x10000000)->ChannelAt(static_cast<std::size_t>(row.channel));
        // Evaluate takes seconds, so each frame is divided by the scene's own rate. The tolerance
        // is 5e-9 for values up to 1 in size and grows with larger ones: -13.76231604 may be off
        // by about 6.9e-8, which suits values noted to about ten digits.
        for (std::size_t i = 0; i < row.frames.size(); ++i)
            EXPECT_NEAR(channel.Evaluate(row.frames[i] / scene.framesPerSecond), row.values[i],
                        5e-9 * std::max(1.0, std::fabs(row.values[i])))
                << "frame " << row.frames[i];
    }
}

// A small version-5 scene; `{EXTRA}` marks where a case adds lines to the
// first item's block.
const char* const Base =
    "LWSC\n"
    "5\n"
    "\n"
    "FirstFrame 1\n"
    "FramesPerSecond 30\n"
    "\n"
    "AddNullObject 10000000 One\n"
    "ObjectMotion\n"
    "NumChannels 1\n"
    "Channel 0\n"
    "{ Envelope\n"
    "  1\n"
    "  Key 0 0 0 0 0 0 0 0 0\n"
    "  Behaviors 1 1\n"
    "}\n"
    "{EXTRA}"
    "\n"
    "AddNullObject 10000001 Two\n"
    "\n"
    "AddLight 20000000\n"
    "LightName Light\n";

std::string With(const std::string& extra, const std::string& replace = {}, const std::string& by = {}) {
    std::string text = Base;
    // The 7 is the length of the marker. It is replaced even when `extra` is empty, since
    // otherwise it would stay in the scene as text.
    text.replace(text.find("{EXTRA}"), 7, extra);
    // Only the first match changes, and the search covers the lines just added. The text looked
    // for has to occur: find would otherwise give npos, and std::string::replace throws
    // out_of_range for that.
    if (!replace.empty()) text.replace(text.find(replace), replace.size(), by);
    return text;
}

// One refused text. `what` only labels a failure, `line` counts from 1, and `problem` is matched
// as a substring, so the wording around it may change freely.
struct BadCase {
    const char* what;
    std::string text;
    int line;
    const char* problem;  // a part of the message
};

TEST(LwsReader, BadFilesAreRefusedNamingLineAndProblem) {
    const std::vector<BadCase> cases = {
        {"empty", "", 1, "empty"},
        {"wrong header", "LWSX\n5\n", 1, "not a scene file"},
        {"no version line", "LWSC\n", 1, "version"},
        {"version not a number", "LWSC\nfive\n", 2, "not a number"},
        {"version 1", "LWSC\n1\n", 2, "version 1"},
        {"version 2", "LWSC\n2\n\nLoadObject x.lwo\nObjectMotion (unnamed)\n", 2, "version 2"},
        {"version 6", "LWSC\n6\n", 2, "version 6 is not supported"},
        {"truncated in an envelope", std::string(Base).substr(0, std::string(Base).find("  Behaviors")), 11,
         "never closed"},
        {"short key", With("", "Key 0 0 0 0 0 0 0 0 0", "Key 0 0 0 0 0 0 0 0"), 13, "9 numbers"},
        {"key field not a number", With("", "Key 0 0 0 0 0 0 0 0 0", "Key 0 x 0 0 0 0 0 0 0"), 13, "'x' is not a number"},
        {"key time not finite", With("", "Key 0 0 0 0 0 0 0 0 0", "Key 0 inf 0 0 0 0 0 0 0"), 13, "finite"},
        {"span type not an integer", With("", "Key 0 0 0 0 0 0 0 0 0", "Key 0 0 1.5 0 0 0 0 0 0"), 13, "span type"},
        {"key count not a number", With("", "  1\n  Key", "  one\n  Key"), 12, "key count"},
        {"behaviors short", With("", "Behaviors 1 1", "Behaviors 1"), 14, "two integers"},
        {"unknown parent", With("ParentItem 10000005\n"), 16, "names no item"},
        {"parent not hexadecimal", With("ParentItem 1000zz00\n"), 16, "not a hexadecimal"},
        {"parent cycle", With("ParentItem 10000001\n", "AddNullObject 10000001 Two\n", "AddNullObject 10000001 Two\nParentItem 10000000\n"),
         19, "parent cycle"},
        {"aiming at a child", With("TargetItem 10000001\n", "AddNullObject 10000001 Two\n", "AddNullObject 10000001 Two\nParentItem 10000000\n"),
         19, "under one that aims at it"},
        {"aiming at itself", With("TargetItem 10000000\n"), 16, "aim at itself"},
        {"aiming at an item under it", With("ParentItem 10000001\n", "AddNullObject 10000001 Two\n", "AddNullObject 10000001 Two\nTargetItem 10000000\n"),
         19, "TargetItem makes"},
        {"first frame not an integer", With("", "FirstFrame 1", "FirstFrame 1.5"), 4, "not an integer"},
        {"frames per second zero", With("", "FramesPerSecond 30", "FramesPerSecond 0"), 5, "above 0"},
        {"pivot short", With("PivotPosition 1 2\n"), 16, "needs 3 numbers"},
        {"pivot not a number", With("PivotPosition 1 x 2\n"), 16, "'x' is not a number"},
        {"controller not a number", With("HController one\n"), 16, "not an integer"},
        {"locks not a number", With("LockedChannels -3\n"), 16, "unsigned"},
        {"no identifier in version 5", With("", "AddNullObject 10000001 Two", "AddNullObject"), 17, "no item identifier"},
        {"identifier of another kind", With("", "AddLight 20000000", "AddLight 10000000"), 19, "not of this kind"},
        {"identifier twice", With("", "AddNullObject 10000001 Two", "AddNullObject 10000000 Two"), 17, "declared twice"},
        {"bone before any object", "LWSC\n5\n\nAddBone 40000000\n", 4, "bone before any object"},
        {"plug-in without EndPlugin", With("Plugin ItemMotionHandler 1 Wobble\n\"data\"\n"), 16, "no EndPlugin"},
        {"motion block of the old layout", With("", "NumChannels 1", "1"), 8, "NumChannels"},
        {"channel given twice", With("Channel 0\n{ Envelope\n  0\n}\n"), 16, "given twice"},
        {"channel without envelope", With("Channel 1\nKey\n"), 17, "not followed by an { Envelope"},
        {"channel outside a motion block", With("", "AddLight 20000000\n", "AddLight 20000000\nChannel 0\n{ Envelope\n  0\n}\n"), 20,
         "outside a motion block"},
        {"block never closed", With("{ Nodes\n  { Inner\n  }\n"), 16, "never closed"},
        {"view number out of range", With("", "\nAddLight", "\nDefineView 1000\nAddLight"), 19, "view 1000"},
        {"goal names nothing", With("GoalObject 10000042\n"), 16, "GoalObject"},
        // What a script's statements refuse, a file is refused too.
        {"current time not finite", With("", "FramesPerSecond 30", "FramesPerSecond 1e-320\nCurrentFrame 1"), 6,
         "CurrentFrame 1 at 1e-320 frames per second gives a current time that is not finite"},
        {"current time not finite, rate after the frame",
         With("", "FirstFrame 1\nFramesPerSecond 30", "CurrentFrame 1e300\nFramesPerSecond 1e-10"), 4,
         "not finite"},
        {"negative view type", With("", "\nAddLight", "\nDefineView 0\nViewType -1\nAddLight"), 20,
         "a view type is 0 or above"},
        {"zoom too small", With("", "\nAddLight", "\nDefineView 0\nViewZoomFactor 1e-320\nAddLight"), 20,
         "ViewZoomFactor 1e-320 is too small"},
        {"object without a file", With("", "AddNullObject 10000001 Two", "LoadObjectLayer 1 10000001 "), 17,
         "names no object file"},
        {"object path without a file name", With("", "AddNullObject 10000001 Two", "LoadObject 10000001 Objects/"),
         17, "ends without a file name"},
        {"bone of an object numbered above 0xFFFF", "LWSC\n5\n\nLoadObjectLayer 1 10010000 a.lwo\nAddBone 40000000\n",
         5, "numbered above 0xFFFF"},
        // Cut short at a line end: what the last statements declare is missing.
        {"cut before the first channel", "LWSC\n5\n\nAddNullObject 10000000 A\nObjectMotion\nNumChannels 9\n", 6,
         "the file ends after 0 of the 9 channels that NumChannels declares (line 6): it is cut short"},
        {"cut between channels", "LWSC\n5\n\nAddNullObject 10000000 A\nObjectMotion\nNumChannels 9\nChannel 0\n{ Envelope\n  0\n}\n\n",
         10, "after 1 of the 9 channels"},
        {"cut before a light's name", With("", "LightName Light\n", ""), 19,
         "the file ends after AddLight, before its LightName line: it is cut short"},
        {"cut before a camera's name", "LWSC\n3\n\nAddCamera\n", 4, "before its CameraName line"},
        {"cut before an envelope", With("", "LightName Light\n", "LightName Light\nLightIntensity (envelope)\n"), 21,
         "after LightIntensity (envelope), before its { Envelope block"},
        {"cut before a view's settings", With("", "LightName Light\n", "LightName Light\nDefineView 0\n\n"), 21,
         "after DefineView, before the view's settings"},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.what);
        Scene scene;
        // Present before the read, so a reader that cleared the scene before it found the fault
        // would be caught by the lookup at the end.
        scene.AddItem(ItemKind::Object, "kept");
        LwsDocument document;
        LwsError error;
        // Ends the whole test when a bad text is accepted, as there is then no error to compare.
        ASSERT_FALSE(ReadLwsText(c.text, "scene.lws", scene, document, error));
        EXPECT_EQ(error.file, "scene.lws");
        EXPECT_EQ(error.line, c.line) << error.Text();
        EXPECT_NE(error.problem.find(c.problem), std::string::npos) << error.Text();
        // With 0 as its second argument rfind looks at the start only, so this tests for a prefix
        // such as `scene.lws:13: `.
        EXPECT_EQ(error.Text().rfind("scene.lws:" + std::to_string(c.line) + ": ", 0), 0u);
        // Nothing was loaded.
        EXPECT_NE(scene.FindItemByName("kept"), nullptr);
        // The document is an output as well and has to stay empty, or a later save could write out
        // lines of a refused file.
        EXPECT_TRUE(document.Empty());
    }
}

TEST(LwsReader, QuirksAreReadNotRefused) {
    // Unknown statements, blocks, an envelope count that disagrees with its
    // keys, statements outside item blocks and a file without a final line
    // end all load.
    // A motion block short of its NumChannels within the file, and a
    // light with its name but no motion at its end, are no cut.
    std::string text = With("ParentItem 0\nUnknown 1 2 3\n{ Custom\n  Key 9 9 9\n}\nSpecial (envelope)\n{ Envelope\n  1\n  Key 1 0 0 0 0 0 0 0 0\n}\n",
                            "  1\n  Key", "  0\n  Key") +
                       "CurrentObject 7";
    // Done by hand because With makes just one replacement. The item now declares three channels
    // and has one, but another item follows it, so the file is not taken as cut.
    text.replace(text.find("NumChannels 1"), 13, "NumChannels 3");
    Scene scene;
    LwsDocument document;
    LwsError error;
    ASSERT_TRUE(ReadLwsText(text, "quirks.lws", scene, document, error)) << error.Text();
    // The one key is counted although the count line says 0, and the Key lines in the Custom and
    // Special blocks do not add to it.
    EXPECT_EQ(scene.FindItem(0x10000000)->ChannelAt(0)->envelope.KeyCount(), 1u);
    // ParentItem 0 means no parent and must not be looked up as an item, which would fail as an
    // unknown one.
    EXPECT_EQ(scene.FindItem(0x10000000)->Parent(), 0u);
    // The two null objects and the light; the unknown statements add nothing.
    EXPECT_EQ(scene.ItemCount(), 3u);
    // An unchanged scene is written back byte for byte, so the document has to keep the wrong
    // count, the unknown blocks and the missing final line end.
    EXPECT_EQ(FormatLws(scene, document), text);
}

// examples/pose.lws cut after each of its lines: a cut that leaves an
// item short of the channels its NumChannels declares is refused, naming
// the line where the file ends; so is every cut inside an envelope.
TEST(LwsReader, AFileCutShortInsideAnItemsChannelsIsRefused) {
    const std::string whole = qxtest::ReadWhole(std::string(QX_SOURCE_DIR) + "/examples/pose.lws");
    std::vector<std::size_t> ends;  // the offset after each line
    // Only line feeds give an entry, so text after the last one would not be a line of its own
    // here.
    for (std::size_t at = whole.find('\n'); at != std::string::npos; at = whole.find('\n', at + 1)) ends.push_back(at + 1);
    // The lines from each NumChannels to the `}` of the last channel it declares.
    std::vector<std::string> lines;
    // The line feed is left out of each line by the -1, so that a line can be compared with a bare
    // `}` below.
    for (std::size_t i = 0; i < ends.size(); ++i) {
        const std::size_t from = i ? ends[i - 1] : 0;
        lines.push_back(whole.substr(from, ends[i] - 1 - from));
    }
    // True for a line after which a cut leaves the item short of a declared channel.
    std::vector<bool> inChannels(lines.size(), false);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].rfind("NumChannels ", 0) != 0) continue;
        int left = std::stoi(lines[i].substr(12));
        // `left` counts the channels still to be closed. With NumChannels 2 the first `}` brings
        // it to 1 and is still marked; the second brings it to 0 and is not, since a cut right
        // after it leaves the item whole. An indented brace does not count.
        for (std::size_t j = i; j < lines.size() && left > 0; ++j) {
            if (lines[j] == "}") --left;
            if (left > 0) inChannels[j] = true;
        }
    }
    int loads = 0;
    // Runs from 0, an empty text, up to and including the whole file.
    for (std::size_t kept = 0; kept <= lines.size(); ++kept) {
        SCOPED_TRACE("the first " + std::to_string(kept) + " lines");
        Scene scene;
        LwsDocument document;
        LwsError error;
        const bool read = ReadLwsText(whole.substr(0, kept ? ends[kept - 1] : 0), "pose.lws", scene, document, error);
        loads += read;
        // Only cuts inside the channels are required to fail one by one; the others are checked
        // through the total in `loads`.
        if (kept > 0 && inChannels[kept - 1]) {
            EXPECT_FALSE(read);
            EXPECT_GE(error.line, 1);
            // The error may not name a line beyond the text the reader was given.
            EXPECT_LE(error.line, static_cast<int>(kept));
        }
    }
    // Cuts that still load end where a whole scene may end: after the
    // header's settings, an item, or a view's setting (was 145 of 513).
    EXPECT_EQ(loads, 61);
}

TEST(LwsReader, UnreadableFileIsAnErrorWithoutLine) {
    Scene scene;
    LwsDocument document;
    LwsError error;
    ASSERT_FALSE(ReadLwsFile(DataPath("no-such-file.lws"), scene, document, error));
    EXPECT_EQ(error.line, 0);
    EXPECT_NE(error.Text().find("no-such-file.lws: "), std::string::npos);
}

}  // namespace
