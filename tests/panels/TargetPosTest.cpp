// QX_TargetPos towards far targets and through far or tiny parent scales:
// the direction is found wherever it is finite, and where it is not the
// item keeps its angles and the user sees "err".
#include <gtest/gtest.h>

#include <string>

#include "tests/commands/CommandScript.h"

namespace {

// Each item is at the world origin, the target up and to the right at
// 45 degrees: heading +90, pitch -45.
TEST(TargetPosFar, FarTargetsAndParentScalesKeepTheirDirection) {
    const struct {
        const char* name;
        const char* scene;  // makes Eye
        const char* target;
    } cases[] = {
        {"target 1e160 away", "null Eye\n", "1e160"},
        {"parent scaled by 1e-200", "null Parent\nscale Parent 1e-200 1e-200 1e-200\nnull Eye parent Parent\n", "1"},
        {"parent scaled by 1e200", "null Parent\nscale Parent 1e200 1e200 1e200\nnull Eye parent Parent\n", "1"},
        // The row normalised is about 1e-160 long: its squares are subnormal.
        {"parent scaled by 1e160", "null Parent\nscale Parent 1e160 1e160 1e160\nnull Eye parent Parent\n", "1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string t = c.target;
        const CommandScriptRun run = RunCommandScript(
            "far.qxs", std::string(c.scene) + "select Eye\npanel set \"X\" " + t + "\npanel set \"Y\" " + t +
                           "\npanel confirm\nrun QX_TargetPos\n"
                           "expect key Eye rotation.h 0 1.5707963267948966 1e-12\n"
                           "expect key Eye rotation.p 0 -0.7853981633974483 1e-12\n");
        EXPECT_EQ(run.status, qxhost::ExitStatus::Success) << run.error << "\n" << run.log;
    }
}

// A difference that overflows has no direction: that item keeps its
// angles with "err"; the other item is still aimed.
TEST(TargetPosFar, DirectionThatOverflowsKeysNothingAndShowsErr) {
    const CommandScriptRun run = RunCommandScript(
        "overflow.qxs",
        "null Near\nposition Near 1e308 0 0\nnull Far\nposition Far -1e308 -1e308 0\nselect Near Far\n"
        "panel set \"X\" 1e308\npanel set \"Y\" 1e308\npanel confirm\nrun QX_TargetPos\n"
        "expect nokey Far rotation.h 0\nexpect nokey Far rotation.p 0\n"
        "expect key Near rotation.p 0 -1.5707963267948966 1e-12\n");
    EXPECT_EQ(run.status, qxhost::ExitStatus::Success) << run.error << "\n" << run.log;
    const std::size_t closed = run.log.find("panel closed confirm\n");
    ASSERT_NE(closed, std::string::npos) << run.log;
    EXPECT_EQ(run.log.substr(closed, run.log.find("key \"Near\"") - closed),
              "panel closed confirm\nmessage error \"err\"\n");
}

}  // namespace
