// Runs a script through the headless host with the module linked into the
// test program, from the module's values at load (clipboard, memorized
// item): the host-level view of the commands, with the module's fault
// injection at hand.
#pragma once

#include <filesystem>
#include <string>

#include "qxhost/ExitStatus.h"

struct CommandScriptRun {
    qxhost::ExitStatus status = qxhost::ExitStatus::Success;
    std::string error;  // "FILE:LINE: problem" when the script could not run
    std::string log;    // the event log
};

// `name` is the script's file name for messages. With `fromLoad` false the
// module-wide values stay as the caller set them.
CommandScriptRun RunCommandScript(const std::string& name, const std::string& text, bool fromLoad = true);

// Runs folder/NAME.qxs as above and checks, as a test, that it ran to its
// end and that its event log equals folder/NAME.log (QX_UPDATE_GOLDEN=1
// rewrites the log from the actual output).
void CheckGoldenScript(const std::filesystem::path& folder, const std::string& name);
