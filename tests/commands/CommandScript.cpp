#include "CommandScript.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <vector>

#include "commands/VectorMemory.h"
#include "module/HostBinding.h"
#include "module/Memory.h"
#include "panels/AlignPos.h"
#include "panels/RotatePos.h"
#include "qxhost/Host.h"
#include "qxhost/script/Script.h"
#include "tests/GoldenFiles.h"

extern "C" const ModuleDescriptor _mod_descrip;

CommandScriptRun RunCommandScript(const std::string& name, const std::string& text, bool fromLoad) {
    CommandScriptRun run;
    std::vector<qxhost::Statement> statements;
    if (!qxhost::ParseScript(name, text, &statements, &run.error)) {
        run.status = qxhost::ExitStatus::Failure;
        return run;
    }
    if (fromLoad) {
        VectorMemory = VectorMemoryRecord{};
        ReferenceItem = 0;
        LastAlignSettings = AlignPosSettings{};
        LastRotateSettings = RotatePosSettings{};
    }

    std::ostringstream out;
    qxhost::EventLog log(&out);
    log.SetKeepForExpect(true);
    {
        qxhost::Host host(log);
        if (!host.AttachModule(&_mod_descrip, "QX_cRotate (linked)", &run.error, LiveAllocations))
            run.status = qxhost::ExitStatus::Failure;
        else
            run.status = host.Run(statements, &run.error);
    }
    run.log = out.str();
    return run;
}

void CheckGoldenScript(const std::filesystem::path& folder, const std::string& name) {
    const std::filesystem::path script = folder / (name + ".qxs");
    const CommandScriptRun run = RunCommandScript(script.filename().string(), golden::ReadFile(script));
    EXPECT_EQ(run.status, qxhost::ExitStatus::Success) << run.error << "\n" << run.log;

    const std::filesystem::path expected = folder / (name + ".log");
    if (std::getenv("QX_UPDATE_GOLDEN")) golden::WriteFile(expected, run.log);
    EXPECT_EQ(run.log, golden::ReadFile(expected)) << "event log differs from " << expected;
}
