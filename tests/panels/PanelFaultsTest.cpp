// The rotate-positions command's "err" paths: a sample table that cannot
// be allocated, and a frame range that ends before it starts. Both show
// the warning "err" after the panel and change nothing: no key, no
// command, nothing left allocated.
#include <gtest/gtest.h>

#include "module/Memory.h"
#include "panels/RotatePos.h"
#include "tests/commands/CommandScript.h"

namespace {

const char* const Script =
    "null A\nkey A position.x 0 1\ndynamic 2\nselect A\npanel set \"H\" 90\npanel confirm\nrun QX_RotatePos\n"
    "expect value A position.x 1\n";

// The log from the panel's closing on.
std::string AfterPanel(const std::string& log) { return log.substr(log.find("panel closed")); }

TEST(RotatePosFaults, FailedSampleTableShowsErrAndChangesNothing) {
    const int live = LiveAllocations();
    FailAllocationAfter(1);
    const CommandScriptRun run = RunCommandScript("fault.qxs", Script);
    FailAllocationAfter(0);
    EXPECT_EQ(run.status, qxhost::ExitStatus::Success) << run.error << "\n" << run.log;
    EXPECT_EQ(AfterPanel(run.log), "panel closed confirm\nmessage warning \"err\"\nstatus QX_RotatePos 0\n");
    EXPECT_EQ(LiveAllocations(), live);
}

TEST(RotatePosFaults, RangeEndingBeforeItStartsShowsErr) {
    LastRotateSettings = RotatePosSettings{};
    LastRotateSettings.startFrame = 10;
    LastRotateSettings.endFrame = 5;
    const CommandScriptRun run = RunCommandScript("reversed.qxs", Script, false);
    LastRotateSettings = RotatePosSettings{};
    EXPECT_EQ(run.status, qxhost::ExitStatus::Success) << run.error << "\n" << run.log;
    EXPECT_NE(run.log.find("panel control EditControl \"-\" \"5\""), std::string::npos) << run.log;
    EXPECT_EQ(AfterPanel(run.log), "panel closed confirm\nmessage warning \"err\"\nstatus QX_RotatePos 0\n");
}

}  // namespace
