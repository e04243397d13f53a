// Saving: a changed scene differs from its file only where it changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "qxhost/lws/LwsReader.h"
#include "qxhost/lws/LwsWriter.h"
#include "tests/qxhost/lws/LineDiff.h"
#include "tests/qxhost/lws/SharedScenes.h"

namespace {

using namespace qxhost;
using Diff = std::vector<std::string>;

// Keeps together what one read produced: the original text, the scene to edit, and the document
// that ties the scene to its lines. The text is never updated after an edit, so it stays the base
// that Changes compares with.
struct Loaded {
    std::string text;
    Scene scene;
    LwsDocument document;

    // Formatting takes the scene and document as const, so a test may call Save and Changes in any
    // order and as often as it likes and sees the same edits each time.
    std::string Save() const { return FormatLws(scene, document); }
    // Lines keep their ends in the result, so an expected entry must include "\r\n" or "\n" as the
    // file has it. Where a line is replaced, the removed one comes before the added one, because
    // LineDiff prefers a removal on a tie.
    Diff Changes() const { return qxtest::LineDiff(text, Save()); }
};

// Reads the bytes first and parses those same bytes, so `text` is exactly what the document
// describes. A failed read is reported but still returns, as a function with a result cannot use a
// fatal assertion.
Loaded Load(const char* name) {
    Loaded loaded;
    loaded.text = qxtest::ReadWhole(std::string(QX_SOURCE_DIR) + "/tests/data/" + name);
    LwsError error;
    EXPECT_TRUE(ReadLwsText(loaded.text, name, loaded.scene, loaded.document, error)) << error.Text();
    return loaded;
}

// Reads saved text into a new scene and document, so nothing of the edited scene can leak into
// what the test then checks. On failure the whole text is printed with the error.
Scene Reread(const std::string& text) {
    Scene scene;
    LwsDocument document;
    LwsError error;
    EXPECT_TRUE(ReadLwsText(text, "saved.lws", scene, document, error)) << error.Text() << "\n" << text;
    return scene;
}

// The item and the channel must exist, since both lookups are dereferenced at once. The result
// refers into the scene, so a change made through it is seen by the next save.
Envelope& EnvelopeOf(Scene& scene, SceneItemId id, int channel) {
    return scene.FindItem(id)->FindChannel(channel)->envelope;
}

TEST(LwsWriter, ProjectSamplesComeBackByteForByte) {
    // The three samples differ in form as well as version: the first has CRLF line ends, the
    // second ends without a line end, and the third writes its identifiers in upper case.
    for (const char* name : {"rig-v3.lws", "bones-v5.lws", "cameras-v4.lws"}) {
        SCOPED_TRACE(name);
        const Loaded loaded = Load(name);
        EXPECT_EQ(loaded.Save(), loaded.text);
    }
}

TEST(LwsWriter, OneItemChangedAmongUnchangedOnesIsSaved) {
    for (const char* name : {"rig-v3.lws", "bones-v5.lws", "cameras-v4.lws"}) {
        SCOPED_TRACE(name);
        Loaded loaded = Load(name);
        const std::vector<const Item*> items = loaded.scene.ItemsInOrder();
        // With a single item there would be no unchanged one for the save to pass over.
        ASSERT_GE(items.size(), 2u);
        // ItemsInOrder hands out const items, so the one to edit is looked up again by its
        // identifier.
        Item* last = loaded.scene.FindItem(items.back()->Id());
        last->pivotPosition[1] += 1;
        last->FindChannel(2)->envelope.CreateKey(0.25, 7);
        // The ordinary save may pass over what is not marked as changed; the variant that compares
        // every line serves as the reference. The next check makes sure that the two do not agree
        // merely because both missed the edit.
        EXPECT_EQ(loaded.Save(), FormatLwsComparingEveryLine(loaded.scene, loaded.document));
        EXPECT_NE(loaded.Save(), loaded.text);
    }
}

TEST(LwsWriter, ADocumentSavedWithAnotherScenesItemsWalksThemAll) {
    // Both read from one file: the same items, but the changes of one are
    // not marked in the other.
    Loaded first = Load("rig-v3.lws");
    Loaded second = Load("rig-v3.lws");
    second.scene.FindItem(0x10000000)->pivotPosition = {0, 0.5, 0};
    // The first document has seen no change, yet the other scene's pivot of 0.5 instead of 0.25
    // must reach the output. The next line then requires the same bytes as a save with the scene's
    // own document.
    EXPECT_NE(FormatLws(second.scene, first.document), first.text);
    EXPECT_EQ(FormatLws(second.scene, first.document), FormatLws(second.scene, second.document));
}

TEST(LwsWriter, SettingAValueAlreadyThereChangesNothing) {
    Loaded loaded = Load("rig-v3.lws");
    Envelope& x = EnvelopeOf(loaded.scene, 0x10000000, 0);
    // The key already has the value 1.5 and the pivot these numbers. What counts is whether the
    // value differs from the file, not whether a setter ran, so no line may be rewritten.
    x.SetKeyValueAt(1, 1.5);
    loaded.scene.FindItem(0x10000000)->pivotPosition = {0, 0.25, -0.5};
    EXPECT_EQ(loaded.Save(), loaded.text);
}

TEST(LwsWriter, ChangedKeyRewritesOnlyItsChangedField) {
    Loaded loaded = Load("rig-v3.lws");
    Envelope& x = EnvelopeOf(loaded.scene, 0x10000000, 0);
    // The first argument is the key's index, not its time. The value is written with just the
    // digits needed to read it back, as 0.1, and the other fields of the line stay as they were.
    x.SetKeyValueAt(1, 0.1);
    EXPECT_EQ(loaded.Changes(), (Diff{"-  Key 1.5 1 0 0 0 0 0 0 0\r\n", "+  Key 0.1 1 0 0 0 0 0 0 0\r\n"}));
}

TEST(LwsWriter, CreatedKeyAddsItsLineAndTheCount) {
    Loaded loaded = Load("bones-v5.lws");
    // CreateKey takes the time first, while a Key line has the value first. Time 1/3 with value
    // -1/3 is therefore written as -0.3333333333333333 followed by 0.3333333333333333.
    EnvelopeOf(loaded.scene, 0x10000004, 0).CreateKey(1.0 / 3.0, -1.0 / 3.0);
    EXPECT_EQ(loaded.Changes(), (Diff{"-  3\n", "+  4\n",
                                      "+  Key -0.3333333333333333 0.3333333333333333 0 0 0 0 0 0 0\n"}));
    const Scene again = Reread(loaded.Save());
    // The content must be equal, not just close, so the sixteen digits written have to give back
    // the same doubles.
    EXPECT_TRUE(again.FindItem(0x10000004)->ChannelAt(0)->envelope.SameContent(EnvelopeOf(loaded.scene, 0x10000004, 0)));
}

TEST(LwsWriter, ChangedEnvelopeGetsItsTrueKeyCount) {
    // The count line says 0 over one key; once keyed, it says what is there.
    Loaded loaded = Load("rig-v3.lws");
    // Time 2 and value 3 become "Key 3 2". The count goes from 0 to 2, the one key that was there
    // plus the new one, not to 0 + 1.
    EnvelopeOf(loaded.scene, 0x10000001, 1).CreateKey(2, 3);
    EXPECT_EQ(loaded.Changes(), (Diff{"-  0\r\n", "+  2\r\n", "+  Key 3 2 0 0 0 0 0 0 0\r\n"}));
}

TEST(LwsWriter, EmptyEnvelopeBlockGetsItsCountBeforeItsKeys) {
    // A block with no count line: keying it writes the count first.
    for (const char* body : {"{ Envelope\n}\n", "{ Envelope\n  { Extra\n  }\n}\n"}) {
        SCOPED_TRACE(body);
        Loaded loaded;
        // The second body has a nested block before the closing brace, so the count and key must
        // end up in the envelope itself and not inside Extra. The test reads the result back
        // instead of comparing text, which leaves the exact place open.
        loaded.text = std::string("LWSC\n3\n\nLoadObjectLayer 1 a.lwo\nObjectMotion\nNumChannels 1\nChannel 0\n") + body;
        LwsError error;
        ASSERT_TRUE(ReadLwsText(loaded.text, "empty.lws", loaded.scene, loaded.document, error)) << error.Text();
        EnvelopeOf(loaded.scene, 0x10000000, 0).CreateKey(0.5, 2);
        const Scene again = Reread(loaded.Save());
        ASSERT_NE(again.FindItem(0x10000000), nullptr);
        EXPECT_EQ(again.FindItem(0x10000000)->ChannelAt(0)->envelope.KeyCount(), 1u);
    }
}

TEST(LwsWriter, FileCutAfterACarriageReturnTakesNewLinesAfterIt) {
    // The last line ends in a lone CR, as a CRLF file cut short does.
    Loaded loaded;
    // The text ends at the CR, with no LF after it.
    loaded.text = "LWSC\r\n3\r\n\r\nAddNullObject a.lwo\r\nShowObject 7 -1\r";
    LwsError error;
    ASSERT_TRUE(ReadLwsText(loaded.text, "cut.lws", loaded.scene, loaded.document, error)) << error.Text();
    EXPECT_EQ(loaded.Save(), loaded.text);
    // The new light's block has to follow the cut line. The lone CR is first completed to CRLF;
    // without that, "AddLight" would run on from the ShowObject line.
    loaded.scene.AddItem(ItemKind::Light, "light");
    const std::string saved = loaded.Save();
    EXPECT_NE(saved.find("ShowObject 7 -1\r\nAddLight\r\n"), std::string::npos) << saved;
    EXPECT_EQ(Reread(saved).ItemCount(), 2u);

    // Read as the same line with a whole line end would be.
    Scene scene;
    LwsDocument document;
    // A final CR is taken as part of the line end and not of the word, so ObjectMotion is
    // recognised. It is then refused at its own line, 5, as no channel count follows it.
    EXPECT_FALSE(ReadLwsText("LWSC\n3\n\nAddNullObject n\nObjectMotion\r", "cut.lws", scene, document, error));
    EXPECT_EQ(error.line, 5);
}

TEST(LwsWriter, KeysChangedThroughEveryRouteAreSaved) {
    // A save passes over envelopes whose keys stand as read; each way of
    // changing keys must make it look again.
    struct Case {
        const char* name;
        // Each change starts from a freshly loaded scene, so no case can rely on marks left by the
        // one before.
        void (*change)(Envelope&);
        const char* line;  // the key's line after the save
    };
    const Case cases[] = {
        {"by setting the value", [](Envelope& e) { e.SetKeyValueAt(1, 0.1); }, "+  Key 0.1 1 0 0 0 0 0 0 0\r\n"},
        {"by creating a key at its time", [](Envelope& e) { e.CreateKey(1, 0.1); }, "+  Key 0.1 1 0 0 0 0 0 0 0\r\n"},
        {"by setting the span type", [](Envelope& e) { e.SetKeySpanTypeAt(1, SpanLinear); },
         "+  Key 1.5 1 3 0 0 0 0 0 0\r\n"},
        {"by setting parameters", [](Envelope& e) { e.SetKeyParamsAt(1, {0, 0, 0, 0, 0.5, 0}); },
         "+  Key 1.5 1 0 0 0 0 0 0.5 0\r\n"},
        {"by an envelope put in its place",
         [](Envelope& e) {
             // Works on a copy and moves it back, so the envelope in the scene never has a setter
             // called on it. The save must still see that its keys are no longer those it read.
             Envelope other = e;
             other.SetKeyValueAt(1, 0.1);
             e = std::move(other);
         },
         "+  Key 0.1 1 0 0 0 0 0 0 0\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Loaded loaded = Load("rig-v3.lws");
        c.change(EnvelopeOf(loaded.scene, 0x10000000, 0));
        // Whichever route was taken, the same old line is replaced by one new line, and neither
        // the count nor a neighbouring key may change.
        EXPECT_EQ(loaded.Changes(), (Diff{"-  Key 1.5 1 0 0 0 0 0 0 0\r\n", c.line}));
    }
}

TEST(LwsWriter, BehaviorsChangeOnlyTheirLine) {
    Loaded loaded = Load("cameras-v4.lws");
    // The behaviour is assigned directly, with no call that could note a change, so the save has
    // to compare it with the line. Repeat is written as 2.
    EnvelopeOf(loaded.scene, 0x1000000A, 2).postBehavior = BehaviorRepeat;
    const Diff diff = loaded.Changes();
    EXPECT_EQ(diff, (Diff{"-  Behaviors 1 1\n", "+  Behaviors 1 2\n"}));
}

TEST(LwsWriter, NewStatementsGoWhereLayoutWritesThem) {
    Loaded loaded = Load("bones-v5.lws");
    Item* arm = loaded.scene.FindItem(0x10000004);
    arm->pivotPosition = {0, 0.5, 0};
    // Bit 0 of the rotation mask is bit 3 of the whole lock word, hence "LockedChannels 8" in the
    // text.
    arm->SetAxisLocks(MotionVector::Rotation, 1);
    // Row 1, entry 2 is written as BController; the two entries before it keep their values and
    // get no line.
    arm->controllers[1][2] = 3;
    const std::string saved = loaded.Save();
    EXPECT_NE(saved.find("CtrlScaleItemBlend 1\nLockedChannels 8\nBController 3\n\nPathAlignLookAhead 0.033\n"
                         "PathAlignReliableDist 0.001\nPivotPosition 0 0.5 0\nIKInitialState 0\n"),
              std::string::npos)
        << saved;
    // Three added lines and no removed one: the statements around them neither move nor get
    // rewritten.
    EXPECT_EQ(loaded.Changes().size(), 3u);
}

TEST(LwsWriter, ParentsFollowTheModel) {
    Loaded loaded = Load("cameras-v4.lws");
    // A parent of 0 unlinks the item, which removes its ParentItem line. The next call gives a
    // parent to an item that had none, which adds a line.
    ASSERT_EQ(loaded.scene.SetParent(0x1000000B, 0), LinkResult::Done);
    ASSERT_EQ(loaded.scene.SetParent(0x1000000A, 0x30000001), LinkResult::Done);
    ASSERT_EQ(loaded.scene.SetTarget(0x30000000, 0x1000000A), LinkResult::Done);
    // Upper-case identifiers stay upper case where the file had them.
    EXPECT_EQ(loaded.Changes(), (Diff{"+ParentItem 30000001\n", "-ParentItem 1000000A\n", "-TargetItem 1000000B\n",
                                      "+TargetItem 1000000A\n"}));
}

TEST(LwsWriter, StatementGivenTwiceCountsOnceAndGoesWhole) {
    std::string text = qxtest::ReadWhole(std::string(QX_SOURCE_DIR) + "/tests/data/cameras-v4.lws");
    // 20 is the length of the replaced statement with its line end. The lock between the two
    // targets checks that the lines around a repeated statement are left alone.
    text.replace(text.find("TargetItem 1000000B\n"), 20, "TargetItem 30000001\nLockedChannels 1\nTargetItem 1000000B\n");
    Scene scene;
    LwsDocument document;
    LwsError error;
    ASSERT_TRUE(ReadLwsText(text, "twice.lws", scene, document, error)) << error.Text();
    // The later of two statements wins.
    EXPECT_EQ(scene.FindItem(0x30000000)->Target(), 0x1000000Bu);
    EXPECT_EQ(FormatLws(scene, document), text);
    // Both lines have to go: if only the winning one were removed, the first would take effect on
    // the next read and the camera would aim at 0x30000001.
    scene.SetTarget(0x30000000, 0);
    EXPECT_EQ(qxtest::LineDiff(text, FormatLws(scene, document)),
              (Diff{"-TargetItem 30000001\n", "-TargetItem 1000000B\n"}));
}

TEST(LwsWriter, GluedStatementIsRewrittenInPlace) {
    Loaded loaded = Load("rig-v3.lws");
    // A controller of 0 is written out as 0 and the statement is not dropped, since it shares its
    // line with HJointStiffness, whose part must stay.
    loaded.scene.FindItem(0x10000001)->controllers[1][1] = 0;
    EXPECT_EQ(loaded.Changes(),
              (Diff{"-HJointStiffness 40PController 3\r\n", "+HJointStiffness 40PController 0\r\n"}));
}

TEST(LwsWriter, DeletingInVersion3RenumbersTheReferences) {
    Loaded loaded = Load("rig-v3.lws");
    // Arm Goal (object 1) goes; Master becomes object 1.
    ASSERT_EQ(loaded.scene.DeleteItem(0x10000001), 1u);
    const std::string saved = loaded.Save();
    // In a version 3 file a reference is a position, so deleting an item changes lines in other
    // blocks: ParentItem 10000002 must become 10000001 to go on meaning Master. CurrentObject, a
    // plain number without the kind digit, moves with it.
    const Diff diff = loaded.Changes();
    EXPECT_NE(std::find(diff.begin(), diff.end(), "+ParentItem 10000001\r\n"), diff.end());
    EXPECT_NE(std::find(diff.begin(), diff.end(), "+CurrentObject 1\r\n"), diff.end());
    EXPECT_EQ(saved.find("Arm Goal"), std::string::npos);
    const Scene again = Reread(saved);
    ASSERT_EQ(again.ItemCount(ItemKind::Object), 2u);
    EXPECT_EQ(again.FindItem(0x10000001)->name, "Master");
    EXPECT_EQ(again.FindItem(0x10000000)->Parent(), 0x10000001u);
    EXPECT_EQ(again.FindItem(0x30000000)->Parent(), 0x10000001u);
    // The light aims at object 0, which stands before the deleted one, so this reference keeps its
    // number.
    EXPECT_EQ(again.FindItem(0x20000000)->Target(), 0x10000000u);
}

TEST(LwsWriter, MorphTargetCountsObjectsInFileOrderNotByIdentifier) {
    // Version 4: the target is the second object declared, whatever its id.
    Loaded loaded;
    // The second object declared is a.lwo, identifier 0x10000020. By identifier the second would
    // be c.lwo, 0x10000005, so the two ways of counting give different targets.
    loaded.text = "LWSC\n4\n\nLoadObjectLayer 1 10000005 c.lwo\nLoadObjectLayer 1 10000020 a.lwo\n"
                  "LoadObjectLayer 1 10000000 b.lwo\nMorphTarget 2\n";
    LwsError error;
    ASSERT_TRUE(ReadLwsText(loaded.text, "morph.lws", loaded.scene, loaded.document, error)) << error.Text();
    EXPECT_EQ(loaded.Save(), loaded.text);
    // Removes the first object declared. The target is still a.lwo, which is now the first, so the
    // number in the file drops from 2 to 1.
    ASSERT_EQ(loaded.scene.DeleteItem(0x10000005), 1u);
    EXPECT_EQ(loaded.Changes(), (Diff{"-LoadObjectLayer 1 10000005 c.lwo\n", "-MorphTarget 2\n", "+MorphTarget 1\n"}));
}

TEST(LwsWriter, DeletedGoalAndCurrentItemLinesFollow) {
    Loaded loaded = Load("rig-v3.lws");
    // Master goes alone: the goal line naming it goes, CurrentObject falls
    // back to 0.
    loaded.scene.SetParent(0x10000000, 0);
    // The two items under Master are unlinked beforehand; otherwise the delete would take them
    // along and could not return 1.
    loaded.scene.SetParent(0x30000000, 0);
    ASSERT_EQ(loaded.scene.DeleteItem(0x10000002), 1u);
    const std::string saved = loaded.Save();
    EXPECT_EQ(saved.find("GoalObject"), std::string::npos);
    EXPECT_NE(saved.find("CurrentObject 0\r\n"), std::string::npos);
    // Of three objects, a light and a camera, four remain.
    EXPECT_EQ(Reread(saved).ItemCount(), 4u);
    // Deleting an item deletes what hangs under it, in the file too.
    Loaded whole = Load("rig-v3.lws");
    // This time the links are in place: the plate and the camera go with Master, and the goal goes
    // with the plate. Only the light is left, and since the plate it aimed at is gone, so is its
    // target.
    whole.scene.DeleteItem(0x10000002);
    const Scene left = Reread(whole.Save());
    ASSERT_EQ(left.ItemCount(), 1u);
    EXPECT_EQ(left.FindItem(0x20000000)->Target(), 0u);
}

TEST(LwsWriter, NewItemsGoAfterTheirKindWithTheHostsIdentifiers) {
    Loaded loaded = Load("bones-v5.lws");
    // Numbers follow the highest in use: after object 9 comes 0x1000000A, after bones 0 and 1 of
    // object 4 comes 0x40020004. All three pointers are used after further items are added, so
    // adding must not move existing items.
    Item* null = loaded.scene.AddItem(ItemKind::Object, "Helper");
    Item* bone = loaded.scene.AddItem(ItemKind::Bone, "Tip", 0x10000004);
    Item* light = loaded.scene.AddItem(ItemKind::Light, "Fill");
    // Hangs the new bone under Lower. Its owner is still object 4, and it is by owner that its
    // block is placed.
    ASSERT_EQ(loaded.scene.SetParent(bone->Id(), 0x40010004), LinkResult::Done);
    ASSERT_EQ(loaded.scene.SetParent(null->Id(), 0x10000009), LinkResult::Done);
    light->ChannelAt(1)->envelope.CreateKey(0, 4);
    // A disabled handler needs an additional PluginEnabled 0 line after its EndPlugin.
    light->EditMotionHandlers().push_back({"Wiggle", false});
    const std::string saved = loaded.Save();
    // The bone after the object's last bone, the null after the last
    // object, the light after the last light.
    const std::size_t lower = saved.find("BoneName Lower"), tip = saved.find("BoneName Tip"),
                      aim = saved.find("AddNullObject 10000009 Aim"), helper = saved.find("AddNullObject 1000000a Helper"),
                      ambient = saved.find("AmbientColor"), oldLight = saved.find("AddLight 20000000"),
                      newLight = saved.find("AddLight 20000001"), camera = saved.find("AddCamera");
    // These checks must come before the comparisons: npos is the largest value of its type, so a
    // block that was never written would still count as coming after the others.
    ASSERT_NE(tip, std::string::npos);
    ASSERT_NE(helper, std::string::npos);
    ASSERT_NE(newLight, std::string::npos);
    EXPECT_LT(lower, tip);
    EXPECT_LT(tip, aim);
    EXPECT_LT(aim, helper);
    EXPECT_LT(helper, ambient);
    EXPECT_LT(oldLight, newLight);
    EXPECT_LT(newLight, camera);
    EXPECT_NE(saved.find("AddBone 40020004\nBoneName Tip\nBoneMotion\nNumChannels 9\n"), std::string::npos);
    EXPECT_NE(saved.find("Plugin ItemMotionHandler 1 Wiggle\nEndPlugin\nPluginEnabled 0\n"), std::string::npos);

    const Scene again = Reread(saved);
    EXPECT_EQ(again.FindItem(0x40020004)->Parent(), 0x40010004u);
    EXPECT_EQ(again.FindItem(0x40020004)->Owner(), 0x10000004u);
    EXPECT_EQ(again.FindItem(0x1000000A)->Parent(), 0x10000009u);
    EXPECT_EQ(again.FindItem(0x20000001)->name, "Fill");
    // A single key at time 0 gives its value at later times as well.
    EXPECT_EQ(again.FindItem(0x20000001)->ChannelAt(1)->Evaluate(7), 4);
    EXPECT_FALSE(again.FindItem(0x20000001)->MotionHandlers().at(0).enabled);
    // The block lists nine channels, but those without keys must read back as empty, not as keyed
    // with 0.
    EXPECT_TRUE(again.FindItem(0x20000001)->ChannelAt(0)->envelope.Empty());
    // The file still ends without a line end.
    EXPECT_EQ(saved.back(), '0');
}

TEST(LwsWriter, NewItemsInVersion3FileHaveNoIdentifiers) {
    Loaded loaded = Load("rig-v3.lws");
    // The path decides the statement: with one the object is written as LoadObjectLayer, without
    // one it would be AddNullObject. In version 3 neither carries an identifier.
    loaded.scene.AddItem(ItemKind::Object, "Extra")->SetObjectPath("Objects/Extra.lwo");
    loaded.scene.AddItem(ItemKind::Camera, "Second");
    const std::string saved = loaded.Save();
    EXPECT_NE(saved.find("\r\nLoadObjectLayer 1 Objects/Extra.lwo\r\nObjectMotion\r\n"), std::string::npos);
    EXPECT_NE(saved.find("\r\nAddCamera\r\nCameraName Second\r\n"), std::string::npos);
    const Scene again = Reread(saved);
    // The file has no place for the name "Extra" of an object with a path, so after reading it is
    // named by the last part of the path. The fourth object in the file gets number 3.
    EXPECT_EQ(again.FindItem(0x10000003)->name, "Extra.lwo");
    EXPECT_EQ(again.FindItem(0x30000001)->name, "Second");
    // New items go after the existing ones of their kind, so the positions in the old references
    // still hold.
    EXPECT_EQ(again.FindItem(0x30000000)->Parent(), 0x10000002u);
}

TEST(LwsWriter, CameraScaleChannelsAreWrittenOnceKeyed) {
    Loaded loaded = Load("cameras-v4.lws");
    // The file gives this camera six channels, and channel 7 is beyond them. The block has to grow
    // to all nine, since the count covers channels 0 up to the last.
    EnvelopeOf(loaded.scene, 0x30000000, 7).CreateKey(1, 2);
    const std::string saved = loaded.Save();
    const Diff diff = loaded.Changes();
    ASSERT_FALSE(diff.empty());
    EXPECT_EQ(diff[0], "-NumChannels 6\n");
    EXPECT_EQ(diff[1], "+NumChannels 9\n");
    const Scene again = Reread(saved);
    const Item* camera = again.FindItem(0x30000000);
    EXPECT_EQ(camera->ChannelAt(7)->Evaluate(1), 2);
    // Channel 6 was never keyed. Writing it out must not turn its resting value of 1 into a key,
    // nor may that value become 0.
    EXPECT_TRUE(camera->ChannelAt(6)->envelope.Empty());
    EXPECT_EQ(camera->ChannelAt(6)->Evaluate(1), 1);
    // The other camera is untouched.
    EXPECT_EQ(std::count(saved.begin(), saved.end(), 'N') - std::count(loaded.text.begin(), loaded.text.end(), 'N'), 0);
}

TEST(LwsWriter, MotionHandlersEnableAndDisableByTheirLine) {
    Loaded loaded = Load("rig-v3.lws");
    // Enabled is the state without a line, so switching a handler on removes PluginEnabled 0 and
    // writes nothing in its place. For the same reason the new handler gets only its two Plugin
    // lines.
    loaded.scene.FindItem(0x10000001)->EditMotionHandlers()[0].enabled = true;
    loaded.scene.FindItem(0x10000002)->EditMotionHandlers().push_back({"Follower", true});
    const Diff diff = loaded.Changes();
    EXPECT_EQ(diff, (Diff{"-PluginEnabled 0\r\n", "+Plugin ItemMotionHandler 1 Follower\r\n", "+EndPlugin\r\n"}));
}

TEST(LwsWriter, SceneValuesRewriteTheirLines) {
    Loaded loaded = Load("rig-v3.lws");
    loaded.scene.framesPerSecond = 30;  // the time stays 0.5 s: frame 15
    loaded.scene.previewFirst = -10;
    Diff diff = loaded.Changes();
    // Sorting frees the check from the order of the statements in the file. '+' sorts before '-',
    // so the added lines come first in the expected list.
    std::sort(diff.begin(), diff.end());
    EXPECT_EQ(diff, (Diff{"+CurrentFrame 15\r\n", "+FramesPerSecond 30\r\n", "+PreviewFirstFrame -10\r\n",
                          "-CurrentFrame 12\r\n", "-FramesPerSecond 24\r\n", "-PreviewFirstFrame 0\r\n"}));
    const Scene again = Reread(loaded.Save());
    EXPECT_EQ(again.currentTime, 0.5);
}

TEST(LwsWriter, ViewsRewriteTheirLinesAndNewOnesFollow) {
    Loaded loaded = Load("rig-v3.lws");
    // Type and rotation change while aimpoint and zoom do not, so the expected block mixes
    // rewritten lines with those of the file.
    loaded.scene.views[0].type = 7;
    loaded.scene.views[0].rotationDegrees = {10, 20, 0};
    View top;
    top.type = 1;
    top.zoomFactor = 2;
    // A view's number is its index in the list, so the added one is written as DefineView 1.
    loaded.scene.views.push_back(top);
    const std::string saved = loaded.Save();
    EXPECT_NE(saved.find("DefineView 0\r\nViewType 7\r\nViewAimpoint 0 1 -1\r\nViewZoomFactor 3.2\r\n"
                         "ViewRotation 10 20 0\r\nDefineView 1\r\nViewType 1\r\n"),
              std::string::npos)
        << saved;
    const Scene again = Reread(saved);
    ASSERT_EQ(again.views.size(), 2u);
    EXPECT_EQ(again.views[0].rotationDegrees, (Triple{10, 20, 0}));
    EXPECT_EQ(again.views[1].zoomFactor, 2);
}

TEST(LwsWriter, SharedScenesSurviveAnEditOfEveryEnvelope) {
    const auto folder = qxtest::SharedScenesFolder();
    if (folder.empty()) GTEST_SKIP() << "no shared scenes (../shared/scenes or QX_SHARED_SCENES)";
    for (const auto& path : qxtest::SceneFilesBelow(folder)) {
        Loaded loaded;
        loaded.text = qxtest::ReadWhole(path);
        const int version = qxtest::SceneVersion(loaded.text);
        if (version < 3 || version > 5) continue;
        SCOPED_TRACE(path.string());
        LwsError error;
        ASSERT_TRUE(ReadLwsText(loaded.text, path.string(), loaded.scene, loaded.document, error)) << error.Text();
        // Counts the keys added, six for each item. One item alone gives 6 keys and therefore 18
        // changed lines.
        std::size_t keyed = 0;
        for (const Item* constItem : loaded.scene.ItemsInOrder()) {
            Item* item = loaded.scene.FindItem(constItem->Id());
            // The late, uneven time is meant to be free in these scenes: a key already at 1000.5 s
            // would be overwritten, the count line would stay, and the total below would come out
            // lower.
            for (std::size_t c = 0; c < 6; ++c, ++keyed) item->ChannelAt(c)->envelope.CreateKey(1000.5, 1.25);
        }
        const std::string saved = loaded.Save();
        const Diff diff = qxtest::LineDiff(loaded.text, saved);
        // Per channel one new key line and a changed count line (- and +).
        EXPECT_EQ(diff.size(), 3 * keyed);
        // The comparison covers all channels of an item, not just the six that were keyed, so an
        // edit that disturbed another channel would show too.
        const Scene again = Reread(saved);
        for (const Item* item : loaded.scene.ItemsInOrder())
            for (std::size_t c = 0; c < item->ChannelCount(); ++c)
                EXPECT_TRUE(again.FindItem(item->Id())->ChannelAt(c)->envelope.SameContent(item->ChannelAt(c)->envelope));
    }
}

TEST(LwsWriter, SceneBuiltWithoutAFileIsWrittenWhole) {
    Scene scene;
    scene.framesPerSecond = 24;
    // Saved as frame 12, which is 0.5 s at 24 frames per second, and turned back into seconds on
    // reading.
    scene.currentTime = 0.5;
    scene.renderLast = 100;
    Item* root = scene.AddItem(ItemKind::Object, "Root Null");
    Item* mesh = scene.AddItem(ItemKind::Object, "box");
    mesh->SetObjectPath("box.lwo");
    Item* bone = scene.AddItem(ItemKind::Bone, "b", mesh->Id());
    Item* light = scene.AddItem(ItemKind::Light, "Sun");
    Item* camera = scene.AddItem(ItemKind::Camera, "Cam");
    scene.SetParent(mesh->Id(), root->Id());
    scene.SetTarget(camera->Id(), root->Id());
    root->pivotPosition = {1, 2, 3};
    root->pivotRotationDegrees = {90, 0, 0};
    // 0x1C0 sets bits 6, 7 and 8, the three that follow the rotation axes.
    root->lockedChannels = 0x1C0;
    root->controllers[1] = {1, 1, 0};
    Envelope& rootX = root->ChannelAt(0)->envelope;
    // CreateKey returns the index of the key it made, which is what SetKeySpanTypeAt expects; the
    // cast is there only for the index type.
    rootX.SetKeySpanTypeAt(static_cast<std::size_t>(rootX.CreateKey(0, 1)), SpanLinear);
    rootX.CreateKey(1, 2);
    rootX.postBehavior = BehaviorRepeat;
    light->EditMotionHandlers().push_back({"Spin", true});
    bone->ChannelAt(8)->envelope.CreateKey(0, 3);
    // An empty document has no lines to keep, so everything comes from the scene, and the format
    // written is version 5.
    const std::string text = FormatLws(scene, LwsDocument());
    EXPECT_EQ(text.rfind("LWSC\n5\n\n", 0), 0u);
    const Scene again = Reread(text);
    EXPECT_EQ(again.framesPerSecond, 24);
    EXPECT_EQ(again.currentTime, 0.5);
    EXPECT_EQ(again.renderLast, 100);
    // The test sets up no views, yet the file read back has four, the last of type ViewTypeRight.
    ASSERT_EQ(again.views.size(), 4u);
    EXPECT_EQ(again.views[3].type, ViewTypeRight);
    ASSERT_EQ(again.ItemCount(), scene.ItemCount());
    for (const Item* item : scene.ItemsInOrder()) {
        SCOPED_TRACE(item->name);
        // The lookup by the same identifier works because version 5 writes identifiers out;
        // nothing is renumbered on the way.
        const Item* read = again.FindItem(item->Id());
        ASSERT_NE(read, nullptr);
        // An object with a path is read back under its file name, so "box" returns as "box.lwo".
        // The other items keep the names they were given.
        EXPECT_EQ(read->name, item->ObjectPath().empty() ? item->name : "box.lwo");
        EXPECT_EQ(read->Parent(), item->Parent());
        EXPECT_EQ(read->Target(), item->Target());
        EXPECT_EQ(read->Owner(), item->Owner());
        EXPECT_EQ(read->pivotPosition, item->pivotPosition);
        EXPECT_EQ(read->pivotRotationDegrees, item->pivotRotationDegrees);
        EXPECT_EQ(read->lockedChannels, item->lockedChannels);
        EXPECT_EQ(read->controllers, item->controllers);
        EXPECT_EQ(read->MotionHandlers().size(), item->MotionHandlers().size());
        for (std::size_t c = 0; c < 9; ++c)
            EXPECT_TRUE(read->ChannelAt(c)->envelope.SameContent(item->ChannelAt(c)->envelope)) << c;
    }
}

TEST(LwsWriter, NamesStayOnTheirLines) {
    Scene scene;
    // A statement ends with its line, so a raw line feed would cut the name and leave "lines" to
    // be read as a statement of its own. Each of the two control characters becomes one space,
    // which explains the trailing space expected below.
    Item* null = scene.AddItem(ItemKind::Object, "two\nlines\r");
    null->EditMotionHandlers().push_back({"My Server", true});
    const Scene again = Reread(FormatLws(scene, LwsDocument()));
    ASSERT_EQ(again.ItemCount(), 1u);
    EXPECT_EQ(again.FindItem(null->Id())->name, "two lines ");
    EXPECT_EQ(again.FindItem(null->Id())->MotionHandlers().at(0).server, "My Server");
}

TEST(LwsWriter, SavingGoesThroughATemporaryFile) {
    const std::filesystem::path folder = std::filesystem::path(QX_BINARY_DIR) / "lws-writer-test";
    // Clears what an interrupted earlier run may have left, as the count of files at the end must
    // start from an empty folder.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    Scene scene;
    scene.AddItem(ItemKind::Object, "n");
    LwsError error;
    const std::string target = (folder / "out.lws").string();
    ASSERT_TRUE(WriteLwsFile(target, scene, LwsDocument(), error)) << error.Text();
    EXPECT_EQ(qxtest::ReadWhole(target), FormatLws(scene, LwsDocument()));
    // A target that cannot be replaced (a folder) stays as it was, and no
    // temporary file is left behind.
    const std::filesystem::path blocked = folder / "blocked.lws";
    // The inner folder keeps the target from being empty, so it cannot be replaced by a file on
    // any platform.
    std::filesystem::create_directories(blocked / "inside");
    EXPECT_FALSE(WriteLwsFile(blocked.string(), scene, LwsDocument(), error));
    EXPECT_EQ(error.line, 0);
    EXPECT_TRUE(std::filesystem::is_directory(blocked / "inside"));
    // The writer does not create the folder above its target; a missing one is an error.
    EXPECT_FALSE(WriteLwsFile((folder / "missing" / "out.lws").string(), scene, LwsDocument(), error));
    // Only out.lws may remain after one successful and two failed writes. Any leftover temporary
    // file would raise the count above 1, while the blocked folder is not a regular file and adds
    // nothing.
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) files += entry.is_regular_file();
    EXPECT_EQ(files, 1u);
    std::filesystem::remove_all(folder);
}

}  // namespace
