// The panel commands as the user sees them: each tests/panels/scripts/
// NAME.qxs runs through the headless host with the module linked in, from
// the module's values at load; it must run to its end and its event log
// (the panel lines included) must equal NAME.log.
// QX_UPDATE_GOLDEN=1 rewrites the logs from the actual output.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/GoldenFiles.h"
#include "tests/commands/CommandScript.h"

namespace {

namespace fs = std::filesystem;

const fs::path ScriptDir = fs::path(QX_SOURCE_DIR) / "tests/panels/scripts";

class PanelScript : public ::testing::TestWithParam<std::string> {};

TEST_P(PanelScript, RunsToItsEndWithTheExpectedLog) {
    CheckGoldenScript(ScriptDir, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Scripts, PanelScript, ::testing::ValuesIn(golden::ScriptNames(ScriptDir)),
                         golden::TestName<::testing::TestParamInfo<std::string>>);

}  // namespace
