#include "tests/reliability/Reliability.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "commands/VectorMemory.h"
#include "module/HostBinding.h"
#include "module/Memory.h"
#include "panels/AlignPos.h"
#include "panels/RotatePos.h"
#include "qxhost/script/Script.h"

extern "C" const ModuleDescriptor _mod_descrip;

namespace reliability {

bool FullRun() {
    const char* value = std::getenv("QX_RELIABILITY_FULL");
    return value && *value && std::strcmp(value, "0") != 0;
}

void Figure(const std::string& name, const std::string& text) {
    std::printf("figure %s: %s\n", name.c_str(), text.c_str());
    std::fflush(stdout);
}

std::vector<qxhost::Statement> Parse(std::string_view text) {
    std::vector<qxhost::Statement> statements;
    std::string error;
    EXPECT_TRUE(qxhost::ParseScript("reliability.qxs", text, &statements, &error)) << error;
    return statements;
}

void ResetModuleState() {
    VectorMemory = VectorMemoryRecord{};
    ReferenceItem = 0;
    LastRotateSettings = RotatePosSettings{};
    LastAlignSettings = AlignPosSettings{};
}

LinkedHost::LinkedHost(unsigned build, bool exact) {
    host.build = build;
    host.exactRecords = exact;
    std::string error;
    EXPECT_TRUE(host.AttachModule(&_mod_descrip, "QX_cRotate (linked)", &error, LiveAllocations)) << error;
}

qxhost::ExitStatus LinkedHost::Run(const std::vector<qxhost::Statement>& statements, std::string* logged,
                                   std::string* error) {
    std::string why;
    const qxhost::ExitStatus status = host.Run(statements, &why);
    if (error) *error = why;
    *logged = out.str();
    out.str("");
    return status;
}

std::vector<std::string> LinesStartingWith(const std::string& log, std::string_view prefix) {
    std::vector<std::string> lines;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(prefix, 0) == 0) lines.push_back(line);
    return lines;
}

}  // namespace reliability
