// The real module file loaded, used and unloaded again and again in one
// process through the host's loader: every cycle starts from the
// module-wide state of a fresh load (the paste gives the zero vector, the
// tool finds no memorized item, the panels show their first settings), so
// every cycle logs the same; and the process does not grow.
#include <gtest/gtest.h>

#include <fstream>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "tests/reliability/Reliability.h"

namespace reliability {
namespace {

// What the cycle changes comes after what shows the state it found.
constexpr std::string_view Use =
    "null A\nposition A 1 2 3\nkey A position.x 0 1\nkey A position.x 1 2\nnull B\nnull C\nposition C 4 0 0\n"
    "key C position.x 0 4\nselect B\nrun QX_vPaste_Pos\ntool QX_cRotate\ndown\nadjust 0 by 1 0 0\ndrop\n"
    "select A B C\npanel confirm\nrun QX_AlignPos\npanel set \"H\" 90\npanel confirm\nrun QX_RotatePos\n"
    "panel confirm\nrun QX_TargetPos\nselect A\nrun QX_cRotate_MemItem\nrun QX_vCopy_MemVec\n"
    "tool QX_cMove\ndown\nadjust 1 by 1 0 0\ndrop\n";

long ResidentKilobytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * 4;
}

long HeapInUse() {
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
    return static_cast<long>(mallinfo2().uordblks);
#else
    return 0;
#endif
}

TEST(ReliabilityLifecycle, LoadUseUnloadCycles) {
    const int cycles = FullRun() ? 1000 : 200;
    const std::string path = std::string(QX_BINARY_DIR) + "/QX_cRotate.p";
    const std::vector<qxhost::Statement> use = Parse(Use);
    std::string first;
    long heapAfterWarmUp = 0, residentAfterWarmUp = 0;
    for (int cycle = 1; cycle <= cycles; ++cycle) {
        SCOPED_TRACE("cycle " + std::to_string(cycle));
        std::ostringstream out;
        qxhost::EventLog log(&out);
        qxhost::Host host(log);
        std::string error;
        ASSERT_TRUE(host.LoadModule(path, &error)) << error;
        ASSERT_EQ(host.Run(use, &error), qxhost::ExitStatus::Success) << error << "\n" << out.str();
        host.UnloadModule();
        if (cycle == 1) {
            first = out.str();
            ASSERT_NE(first.find("key \"B\" position.x 0 0 created"), std::string::npos) << first;
        } else {
            ASSERT_EQ(out.str(), first);
        }
        if (cycle == 20) {
            heapAfterWarmUp = HeapInUse();
            residentAfterWarmUp = ResidentKilobytes();
        }
    }
    const long heapGrowth = HeapInUse() - heapAfterWarmUp;
    const long residentGrowth = ResidentKilobytes() - residentAfterWarmUp;
    EXPECT_LE(heapGrowth, 16 * 1024) << "heap bytes in use grew";
#if !defined(__SANITIZE_ADDRESS__)
    EXPECT_LE(residentGrowth, 1024) << "resident kilobytes grew";
#endif
    Figure("lifecycle", std::to_string(cycles) + " load/use/unload cycles, every log the same; from cycle 20 on " +
                            "heap in use grew " + std::to_string(heapGrowth) + " bytes, resident size " +
                            std::to_string(residentGrowth) + " KB");
}

}  // namespace
}  // namespace reliability
