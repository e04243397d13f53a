// The commands as the host sees them: each tests/commands/scripts/NAME.qxs
// runs through the headless host with the module linked in, starting from
// the module's values at load; it must run to its end (its own `expect`
// statements hold) and its event log must equal NAME.log.
// QX_UPDATE_GOLDEN=1 rewrites the logs from the actual output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "CommandScript.h"
#include "tests/GoldenFiles.h"
#include "module/Memory.h"

namespace {

namespace fs = std::filesystem;

const fs::path ScriptDir = fs::path(QX_SOURCE_DIR) / "tests/commands/scripts";

class CommandScript : public ::testing::TestWithParam<std::string> {};

TEST_P(CommandScript, RunsToItsEndWithTheExpectedLog) {
    CheckGoldenScript(ScriptDir, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Scripts, CommandScript, ::testing::ValuesIn(golden::ScriptNames(ScriptDir)),
                         golden::TestName<::testing::TestParamInfo<std::string>>);

// When the pivot paste cannot take its copy of the selection it shows
// "err" and issues nothing: the selection and the dynamic update stay.
TEST(CommandScriptFaults, PivotPasteWithoutMemoryChangesNothing) {
    const char* script =
        "null A\nnull B\ndynamic 2\nselect A B\nrun QX_vPaste_pRot\nexpect selection A B\n"
        "expect log \"err\"\nrun QX_vPaste_pRot\nexpect log \"AddToSelection 10000000\"\n";
    const int live = LiveAllocations();
    FailAllocationAfter(1);
    const CommandScriptRun run = RunCommandScript("fault.qxs", script);
    FailAllocationAfter(0);
    EXPECT_EQ(run.status, qxhost::ExitStatus::Success) << run.error << "\n" << run.log;
    EXPECT_EQ(run.log.substr(0, run.log.find("status QX_vPaste_pRot 0\n")), "message error \"err\"\n");
    EXPECT_EQ(LiveAllocations(), live);
}

}  // namespace
