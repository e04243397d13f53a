// Any script run through the host with the module linked in, over a small
// rig: no crash, no hang, no sanitizer finding, and a run that stops says
// why. Statements that reach the file system are left out.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "qxhost/script/Script.h"
#include "qxhost/script/StatementTable.h"
#include "tests/commands/CommandScript.h"

namespace {

// Parents turned, scaled and pivoted, a camera, a bone, a target, keys.
constexpr std::string_view Rig =
    "null Root\n"
    "position Root 1 2 3\nrotation Root 90 10 -20\nscale Root 2 1 0.5\npivot Root 0.5 0 0\n"
    "pivotrotation Root 0 45 0\n"
    "object Arm parent Root\nposition Arm 0 1 0\nbone Bone of Arm\n"
    "camera Cam parent Arm\nlight Lamp\ntarget Lamp Arm\n"
    "time 1\nposition Arm 2 1 0\nscale Cam 1 2 3\ntime 0\n"
    "select Arm Cam\n";

bool TouchesFiles(const qxhost::Statement& statement) {
    const std::string_view name = statement.spec->name;
    if (name == "load" || name == "save" || name == "picture" || name == "unload" || name == "reload") return true;
    return name == "draw" && statement.Has("FILE");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text = std::string(Rig) + std::string(reinterpret_cast<const char*>(data), size);
    std::vector<qxhost::Statement> statements;
    std::string error;
    if (!qxhost::ParseScript("fuzz.qxs", text, &statements, &error)) return 0;
    for (const qxhost::Statement& statement : statements)
        if (TouchesFiles(statement)) return 0;
    const CommandScriptRun run = RunCommandScript("fuzz.qxs", text);
    if (run.status == qxhost::ExitStatus::Failure && run.error.empty()) std::abort();
    return 0;
}
