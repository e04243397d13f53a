// An allocation failure at every allocation each server makes, in turn
// (the n-th call alone, and the n-th with every call after it): the run
// ends as documented (the tools "err" and status 3 when the instance or
// its first records cannot be had, "err" and no keys from a snapshot that
// cannot grow; the pivot pastes "err" with no command; the rotate-positions
// command the warning "err" with no key), or the failure is absorbed and
// the run logs what a run without it logs. Nothing leaks, nothing is
// misused, and a later run on the same host succeeds.
#include <gtest/gtest.h>

#include "module/Memory.h"
#include "tests/reliability/Reliability.h"

namespace reliability {
namespace {

using qxhost::ExitStatus;

// Twenty selected items, so that a tool's snapshot grows its records.
std::string Scene() {
    std::string text = "null Root\nrotation Root 30 0 0\n";
    std::string select = "select";
    for (int i = 0; i < 20; ++i) {
        const std::string n = "N" + std::to_string(i);
        text += "null " + n + " parent Root\nposition " + n + " " + std::to_string(i % 5) + " 1 " +
                std::to_string(i % 3) + "\nkey " + n + " position.x 0.5 " + std::to_string(i) + "\n";
        select += " " + n;
    }
    return text + "time 0.5\n" + select + "\n" + std::string(EveryViewType);
}

struct Case {
    int status = -1;
    std::string log;
};

Case RunOnce(const std::vector<qxhost::Statement>& scene, const Server& server, const Plan& plan, int failAt,
             int times, Case* later) {
    ResetModuleState();
    LinkedHost linked;
    std::string logged, error;
    EXPECT_EQ(linked.Run(scene, &logged, &error), ExitStatus::Success) << error;
    const int live = LiveAllocations();
    FailAllocationAfter(failAt, times);
    const Outcome outcome = RunServer(linked, server, plan);
    FailAllocationAfter(0);
    EXPECT_EQ(LiveAllocations(), live);
    if (later) {
        const Outcome again = RunServer(linked, server, plan);
        *later = Case{again.status, again.log};
    }
    return Case{outcome.status, outcome.log};
}

bool Has(const std::string& log, std::string_view prefix) { return !LinesStartingWith(log, prefix).empty(); }

TEST(ReliabilityFaults, EveryAllocationOfEveryServerFailsInTurn) {
    const std::vector<qxhost::Statement> scene = Parse(Scene());
    long injected = 0, absorbed = 0;
    std::string perServer;
    for (const Server& server : AllServers()) {
        SCOPED_TRACE(server.name);
        const Plan plan = PlanFor(server);
        const long before = AllocationCalls();
        const Case clean = RunOnce(scene, server, plan, 0, 1, nullptr);
        const long calls = AllocationCalls() - before;
        ASSERT_EQ(clean.status, 0) << clean.log;
        perServer += (perServer.empty() ? "" : ", ") + std::string(server.name) + " " + std::to_string(calls);
        for (int n = 1; n <= calls; ++n) {
            for (int times : {1, 1 << 30}) {
                SCOPED_TRACE("allocation " + std::to_string(n) + (times == 1 ? " alone" : " and all after it"));
                Case later;
                const Case failed = RunOnce(scene, server, plan, n, times, &later);
                ++injected;
                EXPECT_FALSE(Has(failed.log, "misuse ")) << failed.log;
                EXPECT_EQ(later.status, 0) << later.log;
                EXPECT_FALSE(Has(later.log, "misuse ")) << later.log;
                if (failed.log == clean.log) {
                    ++absorbed;  // a fallback allocation made up for it
                    continue;
                }
                switch (server.kind) {
                    case Kind::Tool:
                        EXPECT_TRUE(Has(failed.log, "message error \"err\"")) << failed.log;
                        if (failed.status == 3) {
                            EXPECT_FALSE(Has(failed.log, "key ")) << failed.log;
                        } else {
                            EXPECT_EQ(failed.status, 0) << failed.log;
                            if (times > 1) {
                                EXPECT_FALSE(Has(failed.log, "key ")) << failed.log;
                            }
                        }
                        break;
                    case Kind::Panel:
                        EXPECT_EQ(failed.status, 0) << failed.log;
                        EXPECT_TRUE(Has(failed.log, "message warning \"err\"")) << failed.log;
                        EXPECT_FALSE(Has(failed.log, "key ")) << failed.log;
                        break;
                    default:
                        EXPECT_EQ(failed.status, 0) << failed.log;
                        EXPECT_TRUE(Has(failed.log, "message error \"err\"")) << failed.log;
                        EXPECT_FALSE(Has(failed.log, "command \"Pivot")) << failed.log;
                        break;
                }
            }
        }
    }
    Figure("faults", std::to_string(injected) + " runs with an allocation failing (" + std::to_string(absorbed) +
                         " absorbed by a fallback); allocations per run: " + perServer);
}

}  // namespace
}  // namespace reliability
