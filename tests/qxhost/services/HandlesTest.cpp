// Channel group, channel, envelope and key handles as the module sees them:
// stable, of one kind each, and refused (with a misuse line) once they name
// nothing, never followed.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "qxhost/Host.h"
#include "qxhost/state/ServiceState.h"
#include "qxhost/services/Services.h"

namespace qxhost {
namespace {

// Drives the service entries a module calls against a real host and scene, and compares both the
// answers and the exact text they log. A test builds its own fixture, adds items through the
// scene, then walks from item id to channel group, channel, envelope and key handle, and passes
// those handles back in. The log is shared by the calls of one test, so it has to be emptied
// before a block whose lines are compared. Tests also change the scene directly, behind the
// services' back, to see which handles still resolve.
struct Fixture {
    // Key handles in `layout`: both are tested on every build, whichever
    // its pointers take. Unlogged, the log is off, as under --quiet.
    explicit Fixture(KeyHandleLayout layout = HandleTable::NativeLayout, bool logged = true)
        : log(logged ? &out : nullptr) {
        // The host already exists when the constructor body runs, so its table is swapped here,
        // before a test can ask for a handle.
        host.Services().handles = HandleTable(layout);
    }

    // The order of these three matters: the log is given the address of out and the host is given
    // the log, so they are built in this order and destroyed in reverse.
    std::ostringstream out;
    EventLog log;
    Host host{log};
    const ItemInfo3& items = ItemInfoRecord()->base.base;
    const ChannelInfo& channels = *ChannelInfoRecord();
    const AnimationEnvelopes& envelopes = *EnvelopesRecord();

    // The misuse lines logged since the last call.
    std::string Taken() {
        // The text is copied before the stream is emptied, so a second call straight after returns
        // an empty string. Accepted calls such as createKey log lines too, and these come back
        // along with the misuse lines.
        std::string text = out.str();
        out.str("");
        return text;
    }
};

TEST(ServiceHandles, WalkGivesStableHandlesOfOneKindEach) {
    Fixture f;
    Item* item = f.host.GetScene().AddItem(ItemKind::Object, "A");
    // A new object has nine channels, so this one becomes the tenth and is reached at walked[9].
    item->AddChannel(12);
    ChannelGroupId group = f.items.channelGroup(item->Id());
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(f.items.channelGroup(item->Id()), group);

    std::vector<ChannelId> walked;
    // A null previous channel starts the walk and a null result ends it, so null is a valid
    // argument here, unlike in channelName.
    for (ChannelId c = f.channels.nextChannel(group, nullptr); c; c = f.channels.nextChannel(group, c))
        walked.push_back(c);
    ASSERT_EQ(walked.size(), 10u);
    EXPECT_STREQ(f.channels.channelName(walked[0]), "Position.X");
    EXPECT_STREQ(f.channels.channelName(walked[9]), "Channel 12");
    // Asking again from the middle must return the handle the walk gave, not a new one for the
    // same channel.
    EXPECT_EQ(f.channels.nextChannel(group, walked[3]), walked[4]);

    EnvelopeId envelope = f.channels.channelEnvelope(walked[6]);
    ASSERT_NE(envelope, nullptr);
    EXPECT_EQ(f.channels.channelEnvelope(walked[6]), envelope);
    // A channel and its envelope must not share a handle value, or the kind checks below could not
    // tell them apart.
    EXPECT_NE(envelope, static_cast<void*>(walked[6]));
    EXPECT_EQ(f.envelopes.evaluate(envelope, 0), 1.0);  // scale.x
    EXPECT_EQ(f.Taken(), "");

    // Each entry takes only its own kind of handle.
    EXPECT_EQ(f.channels.channelName(envelope), nullptr);
    EXPECT_EQ(f.envelopes.findKey(walked[0], 0), nullptr);
    EXPECT_EQ(f.channels.nextChannel(walked[0], nullptr), nullptr);
    EXPECT_EQ(f.channels.channelName(group), nullptr);
    // The four lines come in call order. The message names the kind the entry expected, not the
    // kind it was given, so a group passed as a channel reads "unknown channel".
    EXPECT_EQ(f.Taken(),
              "misuse channelInfo.channelName unknown channel\n"
              "misuse envelopes.findKey unknown envelope\n"
              "misuse channelInfo.nextChannel unknown channel group\n"
              "misuse channelInfo.channelName unknown channel\n");
}

TEST(ServiceHandles, AGroupThatGrowsKeepsItsOldHandlesAndShowsTheNewChannel) {
    Fixture f;
    Item* item = f.host.GetScene().AddItem(ItemKind::Object, "A");
    ChannelGroupId group = f.items.channelGroup(item->Id());
    ChannelId last = nullptr;
    for (ChannelId c = f.channels.nextChannel(group, nullptr); c; c = f.channels.nextChannel(group, c)) last = c;
    ASSERT_STREQ(f.channels.channelName(last), "Scale.Z");
    EnvelopeId envelope = f.channels.channelEnvelope(last);

    item->AddChannel(20);
    // The walk had ended at this channel. Resuming from its old handle has to find the channel
    // added since, without starting again from null.
    ChannelId added = f.channels.nextChannel(group, last);
    EXPECT_STREQ(f.channels.channelName(added), "Channel 20");
    EXPECT_EQ(f.channels.nextChannel(group, added), nullptr);
    EXPECT_STREQ(f.channels.channelName(last), "Scale.Z");
    EXPECT_EQ(f.envelopes.evaluate(envelope, 0), 1.0);
    EXPECT_EQ(f.Taken(), "");
}

TEST(ServiceHandles, ValuesNeverHandedOutAreRefused) {
    Fixture f;
    Item* a = f.host.GetScene().AddItem(ItemKind::Object, "A");
    Item* b = f.host.GetScene().AddItem(ItemKind::Object, "B");
    ChannelGroupId groupA = f.items.channelGroup(a->Id());
    ChannelGroupId groupB = f.items.channelGroup(b->Id());
    ChannelId first = f.channels.nextChannel(groupA, nullptr);
    int local = 0;
    // The forged values below start from a real handle. Adding 200 << 2, which is 800, leaves the
    // lowest two bits as they were, so such a value differs from a genuine one only higher up.
    const auto bits = reinterpret_cast<std::uintptr_t>(first);
    struct Case {
        const char* name;
        void* handle;
    };
    const Case cases[] = {
        {"small number", reinterpret_cast<void*>(0x1234)},
        {"a pointer of the module's", &local},
        {"a record never made", reinterpret_cast<void*>(bits + (std::uintptr_t{200} << 2))},
        {"a huge record index", reinterpret_cast<void*>(bits | (std::uintptr_t{1} << 60))},
    };
    // The log is emptied on each pass, so each value must cause exactly one line of its own.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(f.channels.channelName(c.handle), nullptr);
        EXPECT_EQ(f.Taken(), "misuse channelInfo.channelName unknown channel\n");
    }
    EXPECT_EQ(f.channels.channelName(nullptr), nullptr);
    // Both handles are valid here, but the channel belongs to A and the group to B. It gets its
    // own message, distinct from those for null and unknown channels.
    EXPECT_EQ(f.channels.nextChannel(groupB, first), nullptr);
    EXPECT_EQ(f.Taken(),
              "misuse channelInfo.channelName null channel\n"
              "misuse channelInfo.nextChannel the previous channel is not of this group\n");
}

TEST(ServiceHandles, DeletedItemsHandlesAreRefusedOthersStillServe) {
    Fixture f;
    Scene& scene = f.host.GetScene();
    Item* doomed = scene.AddItem(ItemKind::Object, "doomed");
    Item* kept = scene.AddItem(ItemKind::Object, "kept");
    const ItemId doomedId = doomed->Id();
    ChannelGroupId group = f.items.channelGroup(doomedId);
    ChannelId channel = f.channels.nextChannel(group, nullptr);
    EnvelopeId envelope = f.channels.channelEnvelope(channel);
    ChannelId keptChannel = f.channels.nextChannel(f.items.channelGroup(kept->Id()), nullptr);
    EnvelopeId keptEnvelope = f.channels.channelEnvelope(keptChannel);
    // The name is read once while the item lives, so the refusal after the deletion also covers an
    // id that had already been resolved.
    EXPECT_STREQ(f.items.name(doomedId), "doomed");

    scene.DeleteItem(doomedId);
    // A new item may take the deleted one's memory; its handles differ.
    Item* fresh = scene.AddItem(ItemKind::Object, "fresh");
    EXPECT_NE(f.items.channelGroup(fresh->Id()), group);
    f.Taken();

    EXPECT_EQ(f.items.name(doomedId), nullptr);
    EXPECT_EQ(f.channels.nextChannel(group, nullptr), nullptr);
    EXPECT_EQ(f.channels.channelName(channel), nullptr);
    EXPECT_EQ(f.envelopes.createKey(envelope, 0, 1), nullptr);
    // An item is reported by its id in hexadecimal, here the first object's, while the refused
    // handles are reported by kind only.
    EXPECT_EQ(f.Taken(),
              "misuse itemInfo.name unknown item #10000000\n"
              "misuse channelInfo.nextChannel unknown channel group\n"
              "misuse channelInfo.channelName unknown channel\n"
              "misuse envelopes.createKey unknown envelope\n");

    EXPECT_STREQ(f.channels.channelName(keptChannel), "Position.X");
    // The kept envelope still accepts a key. The exact comparison that follows expects the
    // creation line, with time 0 and value 2, and no misuse line beside it.
    EXPECT_NE(f.envelopes.createKey(keptEnvelope, 0, 2), nullptr);
    EXPECT_EQ(f.Taken(), "key \"kept\" position.x 0 2 created\n");
}

TEST(ServiceHandles, IdentifiersOfEveryKindResolveAndUnknownOnesAreRefused) {
    Fixture f;
    Scene& scene = f.host.GetScene();
    Item* object = scene.AddItem(ItemKind::Object, "object");
    // The ids cover four item kinds, a bone parented to the object, and an object with a chosen
    // number far above the first object's 0x10000000, so lookup cannot depend on ids being close
    // together.
    const Item* items[] = {
        object,
        scene.AddItem(ItemKind::Light, "light"),
        scene.AddItem(ItemKind::Camera, "camera"),
        scene.AddItem(ItemKind::Bone, "bone", object->Id()),
        scene.AddItemWithId(0x1FFFFFF0, "far object"),
    };
    for (const Item* item : items) {
        ASSERT_NE(item, nullptr);
        SCOPED_TRACE(item->name);
        // Twice: the first sighting, then the table by number.
        EXPECT_EQ(f.items.name(item->Id()), item->name);
        EXPECT_EQ(f.items.name(item->Id()), item->name);
    }
    EXPECT_EQ(f.Taken(), "");
    // The third id needs more than 32 bits. Cut to 32 it would become 0 and log "no item (0)", so
    // the expected #100000000 shows that the whole value is kept. Zero has a message of its own.
    for (ItemId unknown : {ItemId{0x10000999}, ItemId{0x50000000}, ItemId{0x100000000}, ItemId{0}})
        EXPECT_EQ(f.items.name(unknown), nullptr);
    EXPECT_EQ(f.Taken(),
              "misuse itemInfo.name unknown item #10000999\n"
              "misuse itemInfo.name unknown item #50000000\n"
              "misuse itemInfo.name unknown item #100000000\n"
              "misuse itemInfo.name no item (0)\n");
}

// Each TEST_P below runs once per layout, and GetParam() hands the layout to the fixture.
class KeyHandles : public testing::TestWithParam<KeyHandleLayout> {};

INSTANTIATE_TEST_SUITE_P(Layouts, KeyHandles, testing::Values(KeyHandleLayout::Packed, KeyHandleLayout::Table),
                         [](const testing::TestParamInfo<KeyHandleLayout>& info) {
                             // The returned text becomes part of the test's name, where googletest
                             // accepts only letters, digits and underscores.
                             return info.param == KeyHandleLayout::Packed ? "Packed" : "Table";
                         });

TEST_P(KeyHandles, FollowTheirKeysAndAreRefusedOnceGone) {
    Fixture f(GetParam());
    Item* a = f.host.GetScene().AddItem(ItemKind::Object, "A");
    Item* b = f.host.GetScene().AddItem(ItemKind::Object, "B");
    ChannelId channel = f.channels.nextChannel(f.items.channelGroup(a->Id()), nullptr);
    EnvelopeId envelope = f.channels.channelEnvelope(channel);
    EnvelopeId same = f.channels.channelEnvelope(channel);
    EnvelopeId other = f.channels.channelEnvelope(f.channels.nextChannel(f.items.channelGroup(b->Id()), nullptr));
    KeyId late = f.envelopes.createKey(envelope, 5, 50);
    ASSERT_NE(late, nullptr);
    // Keys made before it, and its own move in time, shift it in the array.
    for (int k = 0; k < 40; ++k) f.envelopes.createKey(envelope, k * 0.1, k);
    // The 40 keys lie at 0, 0.1 and so on up to about 3.9, with the late key after them at index
    // 40. Moving it to 0.05 puts it between the first two, at index 1, and its handle must follow.
    double time = 0.05;
    ASSERT_EQ(f.envelopes.keySet(envelope, late, KeyTagTime, &time), 1);
    EXPECT_EQ(f.envelopes.findKey(envelope, 0.05), late);
    EXPECT_EQ(f.envelopes.findKey(same, 0.05), late);
    double value = 0;
    ASSERT_EQ(f.envelopes.keyGet(envelope, late, KeyTagValue, &value), 1);
    EXPECT_EQ(value, 50);
    EXPECT_EQ(f.envelopes.previousKey(envelope, f.envelopes.nextKey(envelope, late)), late);
    EXPECT_EQ(f.envelopes.nextKey(envelope, f.envelopes.findKey(envelope, 0)), late);
    EXPECT_EQ(f.envelopes.previousKey(envelope, f.envelopes.findKey(envelope, 0)), nullptr);
    // With a null key, previousKey gives the last key. That is now the one made at 39 * 0.1, which
    // in doubles is slightly more than 3.9, so findKey has to match within a tolerance.
    EXPECT_EQ(f.envelopes.findKey(envelope, 3.9), f.envelopes.previousKey(envelope, nullptr));
    f.Taken();

    // Another envelope's key, a value never handed out, another kind of
    // handle: refused without being followed.
    KeyId foreign = f.envelopes.createKey(other, 0, 1);
    int local = 0;
    const auto bits = reinterpret_cast<std::uintptr_t>(late);
    f.Taken();
    // In order: a real key of another envelope, a local address, two altered copies of a real key
    // handle, and handles of a channel and an envelope. They share one refusal message.
    for (KeyId key : {foreign, static_cast<KeyId>(&local), reinterpret_cast<KeyId>(bits + (std::uintptr_t{1000} << 32)),
                      reinterpret_cast<KeyId>(bits + (std::uintptr_t{500} << 2)), static_cast<KeyId>(channel),
                      static_cast<KeyId>(envelope)}) {
        EXPECT_EQ(f.envelopes.keyGet(envelope, key, KeyTagValue, &value), 0);
        EXPECT_EQ(f.Taken(), "misuse envelopes.keyGet the key is not one of this envelope's\n");
    }

    // Keys replaced by new content: the old handles name nothing.
    a->ChannelAt(0)->envelope = Envelope();
    // The new key sits at the time the old one had, so a handle resolved by time or position would
    // wrongly find it.
    a->ChannelAt(0)->envelope.CreateKey(0.05, 1);
    EXPECT_EQ(f.envelopes.keySet(envelope, late, KeyTagValue, &value), 0);
    EXPECT_EQ(f.envelopes.nextKey(envelope, late), nullptr);
    EXPECT_EQ(f.Taken(),
              "misuse envelopes.keySet the key is not one of this envelope's\n"
              "misuse envelopes.nextKey the key is not one of this envelope's\n");
    // The new key must not reuse the old handle's value, or a module still holding that handle
    // would silently reach different content.
    EXPECT_NE(f.envelopes.findKey(envelope, 0.05), late);
}

// With the log off, as a drag step under --quiet runs, findKey and keySet
// on envelopes of one key answer as they do logged: the same handles, the
// same refusals, a deletion elsewhere settled first.
TEST_P(KeyHandles, AnswerTheSameWithTheLogOff) {
    Fixture f(GetParam(), false);
    Scene& scene = f.host.GetScene();
    Item* a = scene.AddItem(ItemKind::Object, "A");
    Item* b = scene.AddItem(ItemKind::Object, "B");
    Item* doomed = scene.AddItem(ItemKind::Object, "doomed");
    auto envelopeOf = [&](Item* item) {
        // The first channel of the group is the one the test reads directly as ChannelAt(0).
        return f.channels.channelEnvelope(f.channels.nextChannel(f.items.channelGroup(item->Id()), nullptr));
    };
    const EnvelopeId ea = envelopeOf(a), eb = envelopeOf(b), ed = envelopeOf(doomed);
    const KeyId ka = f.envelopes.createKey(ea, 1, 10), kb = f.envelopes.createKey(eb, 1, 20),
                kd = f.envelopes.createKey(ed, 1, 30);
    ASSERT_TRUE(ka && kb && kd);
    // These refer to the envelopes inside the items, so they also show content assigned to them
    // later.
    const Envelope& keysA = a->ChannelAt(0)->envelope;
    const Envelope& keysB = b->ChannelAt(0)->envelope;

    EXPECT_EQ(f.envelopes.findKey(ea, 1), ka);
    EXPECT_EQ(f.envelopes.findKey(ea, 1 + KeyTimeTolerance / 2), ka);
    EXPECT_EQ(f.envelopes.findKey(ea, 1.5), nullptr);
    double value = 11;
    EXPECT_EQ(f.envelopes.keySet(ea, ka, KeyTagValue, &value), 1);
    EXPECT_EQ(keysA.KeyValueAt(0), 11);

    // Another envelope's key, no key, no value, no such tag: nothing set.
    value = 12;
    EXPECT_EQ(f.envelopes.keySet(ea, kb, KeyTagValue, &value), 0);
    EXPECT_EQ(f.envelopes.keySet(ea, nullptr, KeyTagValue, &value), 0);
    EXPECT_EQ(f.envelopes.keySet(ea, ka, KeyTagValue, nullptr), 0);
    EXPECT_EQ(f.envelopes.keySet(ea, ka, 7, &value), 0);
    // Checks both envelopes, since a key of B passed with A's envelope must change neither.
    EXPECT_EQ(keysA.KeyValueAt(0), 11);
    EXPECT_EQ(keysB.KeyValueAt(0), 20);
    double time = 2;
    EXPECT_EQ(f.envelopes.keySet(ea, ka, KeyTagTime, &time), 1);
    EXPECT_EQ(f.envelopes.findKey(ea, 2), ka);

    // After a deletion the deleted item's handles are refused; the others
    // serve, the first call settling them.
    scene.DeleteItem(doomed->Id());
    EXPECT_EQ(f.envelopes.findKey(ed, 1), nullptr);
    EXPECT_EQ(f.envelopes.keySet(ed, kd, KeyTagValue, &value), 0);
    // The second pass repeats the calls once the deletion has been settled, and the answers must
    // be the same.
    for (int again = 0; again < 2; ++again) {
        EXPECT_EQ(f.envelopes.findKey(eb, 1), kb);
        EXPECT_EQ(f.envelopes.keySet(eb, kb, KeyTagValue, &value), 1);
    }
    // The 12 that the refused calls above did not store is written here through B's own key,
    // replacing 20.
    EXPECT_EQ(keysB.KeyValueAt(0), 12);

    // Keys replaced by new content: the old handle names nothing.
    a->ChannelAt(0)->envelope = Envelope();
    a->ChannelAt(0)->envelope.CreateKey(2, 5);
    EXPECT_EQ(f.envelopes.keySet(ea, ka, KeyTagValue, &value), 0);
    EXPECT_EQ(keysA.KeyValueAt(0), 5);
    EXPECT_NE(f.envelopes.findKey(ea, 2), ka);
    // Reads the stream directly: the refusals above returned null or 0 but must have written
    // nothing.
    EXPECT_EQ(f.out.str(), "");
}

// Past 131,071 channel records (about 14,500 items) and past key id 8,191,
// where 32-bit handles once ran out of bits: every key is still found, and
// the same key gives the same handle however often it is asked for.
TEST_P(KeyHandles, KeysOfLargeScenesAndLongEnvelopesAreFound) {
    Fixture f(GetParam());
    Scene& scene = f.host.GetScene();
    EnvelopeId last = nullptr;
    // Nine channels for each of 14,700 items make 132,300 channels. The inner loop asks for each
    // one's handle and envelope, and leaves last at the ninth channel of the final item.
    for (int i = 0; i < 14700; ++i) {
        Item* item = scene.AddItem(ItemKind::Object, "N" + std::to_string(i));
        ChannelGroupId group = f.items.channelGroup(item->Id());
        for (ChannelId c = f.channels.nextChannel(group, nullptr); c; c = f.channels.nextChannel(group, c))
            last = f.channels.channelEnvelope(c);
    }
    KeyId made = f.envelopes.createKey(last, 1, 7);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(f.envelopes.findKey(last, 1), made);
    double value = 8;
    EXPECT_EQ(f.envelopes.keySet(last, made, KeyTagValue, &value), 1);
    // Looks the key up through the scene instead of the handle, so a write that landed in another
    // item's envelope would be noticed.
    EXPECT_EQ(scene.FindItemByName("N14699")->ChannelAt(8)->envelope.KeyAt(0).value, 8);

    // Adds keys at 2 to 8299, which with the key at 1 makes 8,299 keys, enough to pass id 8,191.
    for (int k = 2; k < 8300; ++k) f.envelopes.createKey(last, k, k);
    KeyId late = f.envelopes.findKey(last, 8299);
    ASSERT_NE(late, nullptr);
    for (int again = 0; again < 3; ++again) {
        EXPECT_EQ(f.envelopes.findKey(last, 8299), late);
        EXPECT_EQ(f.envelopes.findKey(last, 1), made);
    }
    ASSERT_EQ(f.envelopes.keyGet(last, late, KeyTagValue, &value), 1);
    EXPECT_EQ(value, 8299);
    EXPECT_EQ(f.envelopes.nextKey(last, late), nullptr);
    EXPECT_EQ(f.envelopes.previousKey(last, nullptr), late);
    // Thousands of creation lines are expected here, so the log is only searched for a misuse line
    // instead of being compared whole.
    EXPECT_EQ(f.Taken().find("misuse"), std::string::npos);
}

TEST(ServiceHandles, AnotherHostStartsWithNoHandles) {
    ChannelId handle = nullptr;
    {
        // The inner scope destroys the first host before the second is built, so only the handle's
        // value is carried over.
        Fixture f;
        Item* item = f.host.GetScene().AddItem(ItemKind::Object, "A");
        handle = f.channels.nextChannel(f.items.channelGroup(item->Id()), nullptr);
        ASSERT_STREQ(f.channels.channelName(handle), "Position.X");
    }
    Fixture f;
    // The second scene holds the same item, but no group or channel is asked for, so its table has
    // given out no handle that the old value could match.
    f.host.GetScene().AddItem(ItemKind::Object, "A");
    EXPECT_EQ(f.channels.channelName(handle), nullptr);
    EXPECT_EQ(f.Taken(), "misuse channelInfo.channelName unknown channel\n");
}

}  // namespace
}  // namespace qxhost
