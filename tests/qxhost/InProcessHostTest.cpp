// The host's library driving a module linked into the test program, with
// the same checks and services as a module file.
#include <gtest/gtest.h>

#include <sstream>

#include "module/HostBinding.h"
#include "module/Memory.h"
#include "qxhost/Host.h"
#include "qxhost/script/Script.h"
#include "qxhost/services/Services.h"

extern const ModuleDescriptor TestModuleDescriptor;
extern "C" const ModuleDescriptor _mod_descrip;

namespace qxhost {
namespace {

struct ScriptRun {
    std::ostringstream out;
    EventLog log{&out};
    ExitStatus status = ExitStatus::Success;
    std::string error;
};

void RunScript(Host& host, ScriptRun& run, const char* text) {
    std::vector<Statement> statements;
    ASSERT_TRUE(ParseScript("t.qxs", text, &statements, &run.error)) << run.error;
    run.status = host.Run(statements, &run.error);
}

TEST(InProcessHost, RefusesDamagedDescriptors) {
    struct Case {
        const char* name;
        ModuleDescriptor descriptor;
        const char* message;
    };
    ModuleDescriptor good = TestModuleDescriptor;
    ModuleDescriptor noServers = good;
    noServers.servers = nullptr;
    ModuleDescriptor noStartup = good;
    noStartup.startup = nullptr;
    ModuleDescriptor badSync = good;
    badSync.synchronisation = 1;
    const Case cases[] = {
        {"no servers", noServers, "m: module descriptor has no server table"},
        {"no start-up", noStartup, "m: module descriptor has no start-up function"},
        {"sync", badSync, "m: module descriptor has synchronisation value 0x1, expected 0x4121994"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_EQ(Module::FromDescriptor(&c.descriptor, "m", &error), nullptr);
        EXPECT_EQ(error, c.message);
    }
    std::string error;
    EXPECT_EQ(Module::FromDescriptor(nullptr, "m", &error), nullptr);
    EXPECT_EQ(error, "m: no module descriptor");
}

TEST(InProcessHost, RealModuleRegistersSixteenServers) {
    std::ostringstream out;
    EventLog log(&out);
    Host host(log);
    std::string error;
    ASSERT_TRUE(host.AttachModule(&_mod_descrip, "QX_cRotate (linked)", &error)) << error;
    ASSERT_EQ(host.LoadedModule()->Servers().size(), 16u);
    EXPECT_EQ(host.LoadedModule()->Servers()[0].name, "QX_cRotate");
    EXPECT_FALSE(host.LoadedModule()->Servers()[0].hasUserName);
    EXPECT_EQ(host.LoadedModule()->Servers()[15].userName, "AlignPos");
    EXPECT_EQ(host.LoadedModule()->Servers()[15].group, "QXtools");
}

TEST(InProcessHost, DrivesTheTestModuleAndReloads) {
    ScriptRun run;
    Host host(run.log);
    std::string error;
    ASSERT_TRUE(host.AttachModule(&TestModuleDescriptor, "test module", &error)) << error;
    RunScript(host, run,
              "null A\nselect A\ntool TM_Tool\ndown\nadjust 0 by 1 2 3\nexpect key A position.z 0 3\n"
              "reload\nrun TM_Commands\nexpect selection A\n");
    EXPECT_EQ(run.status, ExitStatus::Success) << run.error;
    std::string log = run.out.str();
    EXPECT_NE(log.find("key \"A\" position.z 0 3 created"), std::string::npos) << log;
    // The reload released the tool before shutting the module down.
    EXPECT_LT(log.find("message info \"released\""), log.find("module unloaded")) << log;
}

TEST(InProcessHost, FailureNamesTheStatement) {
    ScriptRun run;
    Host host(run.log);
    RunScript(host, run, "null A\n\nrun TM_Services\n");
    EXPECT_EQ(run.status, ExitStatus::Failure);
    EXPECT_EQ(run.error, "t.qxs:3: no module is loaded");
}

std::vector<std::string> MisuseLines(const std::string& log) {
    std::vector<std::string> lines;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("misuse ", 0) == 0) lines.push_back(line);
    return lines;
}

TEST(InProcessHost, ToolSessionCountsTheModulesAllocations) {
    ScriptRun run;
    Host host(run.log);
    std::string error;
    ASSERT_TRUE(host.AttachModule(&TestModuleDescriptor, "test module", &error, LiveAllocations)) << error;
    const std::string before = std::to_string(LiveAllocations());
    const std::string leaked = std::to_string(LiveAllocations() + 1);
    // TM_Tool frees what it took; TM_Leak leaves a block behind when it
    // refuses (nothing selected) and when it is released.
    RunScript(host, run,
              "null A\ntool TM_Leak\nselect A\ntool TM_Tool\ndown\nadjust 0 by 1 0 0\ndraw 0\ndrop\n"
              "tool TM_Leak\ndown\ndrop\ntool TM_Tool\ndrop\n");
    ASSERT_EQ(run.status, ExitStatus::Success) << run.error;
    const std::string leakedTwice = std::to_string(LiveAllocations());
    EXPECT_EQ(MisuseLines(run.out.str()),
              (std::vector<std::string>{
                  "misuse tool.activate the module's live allocations: " + leaked + " after status 3, " + before +
                      " before the activation",
                  "misuse tool.release the module's live allocations: " + leakedTwice + " after release, " + leaked +
                      " before the activation",
              }))
        << run.out.str();
}

TEST(InProcessHost, FirstBoneOfADeletedObjectIsNone) {
    ScriptRun run;
    Host host(run.log);
    RunScript(host, run, "object Arm\nbone Upper of Arm\n");
    ASSERT_EQ(run.status, ExitStatus::Success) << run.error;
    const auto* items = static_cast<const ItemInfo3*>(LookupService(ItemInfo3Name, 0));
    const ItemId savedReference = ReferenceItem;
    ReferenceItem = 0x40000000;  // the first bone of the first object
    EXPECT_EQ(ValidateReferenceItem(items), 0x40000000u);
    RunScript(host, run, "delete Arm\n");
    EXPECT_EQ(ValidateReferenceItem(items), 0u);
    EXPECT_EQ(ReferenceItem, 0u);
    ReferenceItem = savedReference;
    // A bone owner that is no object at all is still misuse.
    EXPECT_EQ(items->first(3, 0x20000000), 0u);
    EXPECT_EQ(MisuseLines(run.out.str()),
              std::vector<std::string>{"misuse itemInfo.first bone owner #20000000 is no object"});
}

}  // namespace
}  // namespace qxhost
