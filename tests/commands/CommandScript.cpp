/*
 * Parses a script, then plays it on a host made for this one call with the linked module attached,
 * and returns status, error and event log together. A parse failure returns before the module's
 * values are reset, and with an empty log. The module's values are globals, so without the reset
 * one script's clipboard and memorized item would carry over into the next.
 */
#include "CommandScript.h"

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
        // The host lives in its own block, so it is destroyed before the log is read, and anything
        // it writes while closing down is included.
        qxhost::Host host(log);
        if (!host.AttachModule(&_mod_descrip, "QX_cRotate (linked)", &run.error, LiveAllocations))
            run.status = qxhost::ExitStatus::Failure;
        else
            run.status = host.Run(statements, &run.error);
    }
    run.log = out.str();
    return run;
}
