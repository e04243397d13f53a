// What every editing command does with nothing to do or a host that lacks
// a service: done or 2, and no message, command or key.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string_view>
#include <vector>

#include "module/host/ModuleDescriptor.h"
#include "tests/scene/FakeScene.h"

extern "C" const ModuleDescriptor _mod_descrip;

namespace {

using fake::FakeScene;
using Activation = int (*)(int, GlobalLookup, void*, void*);

struct Command {
    const char* name;
    Activation activate;
};

// Commands whose guards differ, and why; every other command of the
// module's server table is held to the guards below.
const char* const Unguarded[] = {
    "QX_cRotate_MemItem",  // asks for the version-3 services, not the ones below
    "QX_RotatePos",        // asks for Scene Info first, which the fake does not serve
};

// The module's own commands, so that a new one cannot ship without its
// guards.
std::vector<Command> Commands() {
    std::vector<Command> commands;
    for (const ServerRecord* server = _mod_descrip.servers; server->serverClass != nullptr; ++server) {
        if (std::string_view(server->serverClass) != LayoutGenericClass) continue;
        if (std::find(std::begin(Unguarded), std::end(Unguarded), std::string_view(server->name)) != std::end(Unguarded))
            continue;
        commands.push_back({server->name, server->activate});
    }
    return commands;
}

const char* const Services[] = {"LW Interface Info 7", "LW Item Info 5", "Info Messages 2", "Channel Info 2",
                                "Animation Envelopes"};

TEST(CommandGuards, EmptySelectionIsDoneWithNothingChanged) {
    for (const Command& c : Commands()) {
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
    for (const Command& c : Commands()) {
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
