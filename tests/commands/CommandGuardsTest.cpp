// What every editing command does with nothing to do or a host that lacks
// a service: done or 2, and no message, command or key.
#include <gtest/gtest.h>

#include "module/Servers.h"
#include "tests/scene/FakeScene.h"

namespace {

using fake::FakeScene;
using Activation = int (*)(int, GlobalLookup, void*, void*);

struct Command {
    const char* name;
    Activation activate;
};

const Command Commands[] = {
    {"QX_vCopy_MemVec", ActivateCopyMemVec},
    {"QX_vPaste_Pos", ActivatePastePosition},
    {"QX_vPaste_Rot", ActivatePasteRotation},
    {"QX_vPaste_Scl", ActivatePasteScale},
    {"QX_vPaste_pPos", ActivatePastePivotPosition},
    {"QX_vPaste_pRot", ActivatePastePivotRotation},
    {"QX_vPaste_wPos", ActivatePasteWorldPosition},
    {"QX_vPaste_wRot", ActivatePasteWorldRotation},
    {"QX_TargetPos", ActivateTargetPos},
    {"QX_AlignPos", ActivateAlignPos},
};

const char* const Services[] = {"LW Interface Info 7", "LW Item Info 5", "Info Messages 2", "Channel Info 2",
                                "Animation Envelopes"};

TEST(CommandGuards, EmptySelectionIsDoneWithNothingChanged) {
    for (const Command& c : Commands) {
        SCOPED_TRACE(c.name);
        FakeScene scene;
        scene.Add(ItemKindObject, "unselected");
        scene.interface.dynamicUpdate = 2;
        scene.interface.generalFlags = 0x880;
        EXPECT_EQ(scene.Run(c.activate), 0);
        EXPECT_TRUE(scene.log.empty());
    }
}

TEST(CommandGuards, MissingServiceGivesTwoWithNothingChanged) {
    for (const Command& c : Commands) {
        for (const char* service : Services) {
            SCOPED_TRACE(testing::Message() << c.name << " without " << service);
            FakeScene scene;
            scene.Select({scene.Add(ItemKindObject, "selected")});
            scene.missing = {service};
            EXPECT_EQ(scene.Run(c.activate), 2);
            EXPECT_TRUE(scene.log.empty());
        }
    }
}

}  // namespace
