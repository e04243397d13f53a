// The host's library driving a module linked into the test program, with
// the same checks and services as a module file.
#include <gtest/gtest.h>

#include <sstream>

#include "qxhost/Host.h"
#include "qxhost/script/Script.h"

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

}  // namespace
}  // namespace qxhost
