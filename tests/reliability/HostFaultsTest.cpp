// An allocation failure inside the host while a server runs: each of the
// host's allocations in turn throws std::bad_alloc, whether the host makes
// it itself or in a service the module called. Nothing thrown may unwind
// through the module (it is built without exceptions): the service
// answers as for any failure, the module finishes what it was doing (its
// allocations are all given back), the statement fails with "out of
// memory", and the same server then runs clean on that host.
//
// The host's allocations are counted by replacing the global operator new
// of the test program (the module allocates through module/Memory, apart).
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "module/Memory.h"
#include "tests/reliability/Reliability.h"

namespace {

// 0: no failure; n: the n-th allocation from now fails.
long failCountdown = 0;
long allocations = 0;

void* Allocate(std::size_t size) {
    ++allocations;
    if (failCountdown > 0 && --failCountdown == 0) throw std::bad_alloc();
    if (void* block = std::malloc(size ? size : 1)) return block;
    throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }

namespace reliability {
namespace {

using qxhost::ExitStatus;

struct Result {
    ExitStatus status;
    std::string error;
    long allocations;
    bool logBroken;
};

Result RunFailingAt(const std::vector<qxhost::Statement>& scene, const Server& server, const Plan& plan,
                    long failAt) {
    ResetModuleState();
    LinkedHost linked;
    std::string logged, error;
    EXPECT_EQ(linked.Run(scene, &logged, &error), ExitStatus::Success) << error;
    const int live = LiveAllocations();
    const long before = allocations;
    failCountdown = failAt;
    ExitStatus status = linked.host.Run(plan.start, &error);
    if (status == ExitStatus::Success && linked.host.Tool().Active()) status = linked.host.Run(plan.use, &error);
    failCountdown = 0;
    const long made = allocations - before;
    linked.host.DropPanelActions();
    linked.host.ReleaseTool();
    // A log line that could not be stored leaves the stream bad (the
    // program then fails, as its log could not be written).
    const bool broken = linked.out.bad();
    linked.out.clear();
    linked.out << '\n';  // ends a line cut short, dropped with the rest
    linked.keeper.Take();
    EXPECT_EQ(LiveAllocations(), live);
    const Outcome again = RunServer(linked, server, plan);
    EXPECT_EQ(LinesStartingWith(again.log, "misuse ").size(), 0u) << again.log;
    return {status, error, made, broken};
}

TEST(ReliabilityHostFaults, EveryHostAllocationOfEveryServerFailsInTurn) {
    const std::vector<qxhost::Statement> scene =
        Parse("null Root\nnull A parent Root\nposition A 1 2 3\nkey A position.x 1 4\nselect A\n" +
              std::string(EveryViewType));
    long injected = 0, logOnly = 0;
    std::string perServer;
    for (const Server& server : AllServers()) {
        SCOPED_TRACE(server.name);
        const Plan plan = PlanFor(server, true);
        const Result clean = RunFailingAt(scene, server, plan, 0);
        ASSERT_EQ(clean.status, ExitStatus::Success) << clean.error;
        perServer += (perServer.empty() ? "" : ", ") + std::string(server.name) + " " + std::to_string(clean.allocations);
        // Every allocation in a short run, a sample of the long ones.
        const long step = FullRun() ? 1 : std::max(1L, clean.allocations / 200);
        for (long n = 1; n <= clean.allocations; n += step) {
            SCOPED_TRACE("allocation " + std::to_string(n));
            const Result failed = RunFailingAt(scene, server, plan, n);
            ++injected;
            if (failed.status == ExitStatus::Success) {
                EXPECT_TRUE(failed.logBroken);
                ++logOnly;
                continue;
            }
            EXPECT_EQ(failed.status, ExitStatus::Failure);
            EXPECT_TRUE(failed.error.ends_with(": out of memory")) << failed.error;
        }
    }
    Figure("host faults", std::to_string(injected) + " runs with a host allocation failing (" +
                              std::to_string(logOnly) + " in a log write, which breaks the log); allocations per run: " +
                              perServer);
}

}  // namespace
}  // namespace reliability
