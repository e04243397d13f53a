// The host's library driving a module linked into the test program, with
// the same checks and services as a module file.
#include <gtest/gtest.h>

#include <sstream>

#include "module/HostBinding.h"
#include "module/Memory.h"
#include "qxhost/Host.h"
#include "qxhost/script/Script.h"
#include "qxhost/services/Services.h"

// Drives a Host inside the test program: module descriptors linked into it are attached directly,
// script text is parsed and run, and the tests then compare exit status, error text and event log
// lines. A Host keeps its scene and tool between scripts, so a test can run several in a row and
// change conditions between them. The allocation count, the armed allocation failure and
// ReferenceItem belong to the whole process, so tests take baselines or put them back. A module
// has to be attached before a script uses its tools.
extern const ModuleDescriptor TestModuleDescriptor;
extern "C" const ModuleDescriptor _mod_descrip;

namespace qxhost {
namespace {

// The log writes through a pointer to `out`, so `out` must stay declared ahead of it. Tests
// declare the run before the Host that uses its log, which makes the Host go first at the end of
// the scope.
struct ScriptRun {
    std::ostringstream out;
    EventLog log{&out};
    ExitStatus status = ExitStatus::Success;
    std::string error;
};

// A parse error ends only this helper, not the calling test, and leaves `status` as it was, which
// is Success on a fresh run.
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
    // Each case damages one field of its own copy, so the message can come from that field alone
    // and the linked descriptor stays intact for other tests.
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
    // Stops the test on a wrong size, because index 15 is read below.
    ASSERT_EQ(host.LoadedModule()->Servers().size(), 16u);
    EXPECT_EQ(host.LoadedModule()->Servers()[0].name, "QX_cRotate");
    EXPECT_FALSE(host.LoadedModule()->Servers()[0].hasUserName);
    EXPECT_EQ(host.LoadedModule()->Servers()[15].userName, "AlignPos");
    EXPECT_EQ(host.LoadedModule()->Servers()[15].group, "QXtools");
}

// The drag by 1 2 3 ends in a key of value 3 on position.z at time 0. The selection must outlive
// the reload, since it is checked after it.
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

// Keeps the log's order, and matches only at the start of a line; an empty result means no misuse
// was logged.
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
    // Taken after attaching, so what the module holds by then is part of the baseline. With n
    // blocks here, the refused TM_Leak ends at n + 1, and that is the starting count for its
    // second activation.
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

// The module's own tools pass every check of the tool session, their
// failure paths included: whichever allocation fails, at activation or at
// the growth of a mouse-down, nothing is left behind.
TEST(InProcessHost, RealToolsPassTheToolChecks) {
    std::string rig, selectTwenty = "select", selectForty = "select";
    for (int i = 0; i < 40; ++i) {
        const std::string name = "N" + std::to_string(i);
        rig += "null " + name + "\nposition " + name + " " + std::to_string(i % 5) + " 0 1\n";
        (i < 20 ? selectTwenty : selectForty) += " " + name;
    }
    // substr(6) drops the word "select" from the second half, so one statement names N0 to N39.
    // This must come before the newline is added to selectTwenty, or the statement would break in
    // two.
    selectForty = selectTwenty + selectForty.substr(6) + "\n";
    selectTwenty += "\n";
    // Handles inside and outside the count, a drag of both kinds, drawing.
    const std::string drive =
        "count\nhandle 0\nhandle 1\nhandle 41 1\nhandle 119\nhandle 200\ndown constrain\nadjust 41 at 0 0\n"
        "adjust 41 at 12 3\nadjust 1 by 0.5 0 0\ndraw 0\ndraw 1\nevent 0\n";
    for (const char* tool : {"QX_cRotate", "QX_cMove", "QX_vMove", "QX_sMove"}) {
        SCOPED_TRACE(tool);
        // 0 runs with no failure armed; 1 to 4 pick which allocation fails while the tool is
        // activated.
        for (int failAt = 0; failAt <= 4; ++failAt) {
            SCOPED_TRACE(failAt);
            ScriptRun run;
            Host host(run.log);
            std::string error;
            ASSERT_TRUE(host.AttachModule(&_mod_descrip, "QX_cRotate (linked)", &error, LiveAllocations)) << error;
            // A tool that fails to activate does not fail the script, so Success is expected at
            // each step and the outcome is read from host.Tool().
            auto step = [&](const std::string& text) {
                RunScript(host, run, text.c_str());
                EXPECT_EQ(run.status, ExitStatus::Success) << run.error;
            };
            step(rig + selectTwenty);
            // Armed after the rig and selection are in place and cleared right after the tool
            // statement, so the failure is confined to activation.
            FailAllocationAfter(failAt);
            step(std::string("tool ") + tool + "\n");
            FailAllocationAfter(0);
            // The instance, then its first records; the third is the first
            // snapshot's growth to 32, which leaves the tool not ready.
            EXPECT_EQ(host.Tool().Active(), failAt == 0 || failAt > 2);
            if (host.Tool().Active()) {
                // Nothing selected, then forty, whose growth to 48 records
                // fails at the mouse-down.
                step(drive + "select\ndown\ncount\nadjust 41 at 1 0\n" + selectForty);
                // Makes the very next allocation fail; the forty items are already selected, so it
                // strikes during the mouse-down.
                FailAllocationAfter(1);
                step("down\n");
                FailAllocationAfter(0);
                // The tool must still work after the failed growth, and the drop brings on the
                // allocation check at release.
                step(drive + "drop\n");
            }
            EXPECT_EQ(MisuseLines(run.out.str()), std::vector<std::string>{}) << run.out.str();
        }
    }
}

TEST(InProcessHost, FirstBoneOfADeletedObjectIsNone) {
    ScriptRun run;
    Host host(run.log);
    RunScript(host, run, "object Arm\nbone Upper of Arm\n");
    ASSERT_EQ(run.status, ExitStatus::Success) << run.error;
    const auto* items = static_cast<const ItemInfo3*>(LookupService(ItemInfo3Name, 0));
    // Restored below, so later tests in this process see the old value. The checks between are
    // EXPECTs, which carry on after a failure and so still reach the restore.
    const ItemId savedReference = ReferenceItem;
    ReferenceItem = 0x40000000;  // the first bone of the first object
    EXPECT_EQ(ValidateReferenceItem(items), 0x40000000u);
    RunScript(host, run, "delete Arm\n");
    // With Arm gone the stale reference is both reported as 0 and cleared. This is not misuse: the
    // log check at the end allows only the line from the direct call to first.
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
