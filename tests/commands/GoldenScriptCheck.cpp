// The golden check of a script run, apart from the runner so that the fuzz
// target can link the runner without GoogleTest.
#include <gtest/gtest.h>

#include <cstdlib>

#include "CommandScript.h"
#include "tests/GoldenFiles.h"

void CheckGoldenScript(const std::filesystem::path& folder, const std::string& name) {
    const std::filesystem::path script = folder / (name + ".qxs");
    const CommandScriptRun run = RunCommandScript(script.filename().string(), golden::ReadFile(script));
    EXPECT_EQ(run.status, qxhost::ExitStatus::Success) << run.error << "\n" << run.log;

    const std::filesystem::path expected = folder / (name + ".log");
    if (std::getenv("QX_UPDATE_GOLDEN")) golden::WriteFile(expected, run.log);
    EXPECT_EQ(run.log, golden::ReadFile(expected)) << "event log differs from " << expected;
}
