/*
 * Turns server descriptions into script statements, runs them on a host with the module linked in,
 * and reads the results back from the log text. PlanFor builds the statements, RunServer passes
 * them to LinkedHost::Run, and the host's log collects in LogKeeper, which is emptied after each
 * run so that a log covers only its own statements. The module's memory and panel settings are
 * globals that outlive a host, so a test that needs the state of a fresh load calls
 * ResetModuleState first.
 */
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
    // Unset, empty and exactly "0" mean the short run; any other text, even "false", means the
    // full one.
    return value && *value && std::strcmp(value, "0") != 0;
}

void Figure(const std::string& name, const std::string& text) {
    std::printf("figure %s: %s\n", name.c_str(), text.c_str());
    std::fflush(stdout);
}

std::vector<qxhost::Statement> Parse(std::string_view text) {
    std::vector<qxhost::Statement> statements;
    std::string error;
    // A parse error is recorded without stopping the test, which goes on with whatever statements
    // the parser left.
    EXPECT_TRUE(qxhost::ParseScript("reliability.qxs", text, &statements, &error)) << error;
    return statements;
}

void ResetModuleState() {
    VectorMemory = VectorMemoryRecord{};
    ReferenceItem = 0;
    LastRotateSettings = RotatePosSettings{};
    LastAlignSettings = AlignPosSettings{};
}

int LogKeeper::overflow(int c) {
    // With no character to store, the result must still differ from eof, which would report a
    // failed write.
    if (c == traits_type::eof()) return 0;
    if (c == '\n') {
        EndLine();
    } else {
        line_ += static_cast<char>(c);
    }
    return c;
}

std::streamsize LogKeeper::xsputn(const char* s, std::streamsize n) {
    // Without the cast, a byte 0xFF in a signed char would become -1, compare equal to eof and be
    // lost.
    for (std::streamsize i = 0; i < n; ++i) overflow(static_cast<unsigned char>(s[i]));
    return n;
}

// Text reaches the kept log only here, so a line without its newline is not in what Take returns.
// The key count is not reset by Take and adds up over all runs of the host.
void LogKeeper::EndLine() {
    const bool key = line_.rfind("key ", 0) == 0;
    if (key) ++keyLines;
    if (!key || keepKeys || line_.find(" nan ") != std::string::npos) text_ += line_ + "\n";
    line_.clear();
}

LinkedHost::LinkedHost(unsigned build, bool exact) {
    host.build = build;
    host.exactRecords = exact;
    std::string error;
    // A constructor cannot use a fatal assertion, so after a failed attach the object still exists
    // and the test continues.
    EXPECT_TRUE(host.AttachModule(&_mod_descrip, "QX_cRotate (linked)", &error, LiveAllocations)) << error;
}

qxhost::ExitStatus LinkedHost::Run(const std::vector<qxhost::Statement>& statements, std::string* logged,
                                   std::string* error) {
    std::string why;
    const qxhost::ExitStatus status = host.Run(statements, &why);
    // Overwritten on success too, so no error from an earlier run lingers.
    if (error) *error = why;
    out.flush();
    *logged = keeper.Take();
    return status;
}

std::vector<std::string> LinesStartingWith(const std::string& log, std::string_view prefix) {
    std::vector<std::string> lines;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(prefix, 0) == 0) lines.push_back(line);
    return lines;
}

namespace {

const std::vector<int> RingHandles = {0, 40, 80, 119};
const std::vector<int> AxisHandles = {0, 1, 17, 18, 34, 35, 51};

}  // namespace

const std::vector<Server>& AllServers() {
    // RunServer does not reset module state, so servers run in this order on one host see what
    // earlier ones left.
    static const std::vector<Server> servers = {
        {"QX_cRotate", Kind::Tool, RingHandles},   {"QX_cMove", Kind::Tool, AxisHandles},
        {"QX_vMove", Kind::Tool, AxisHandles},     {"QX_sMove", Kind::Tool, AxisHandles},
        {"QX_cRotate_MemItem", Kind::MemItem, {}}, {"QX_vCopy_MemVec", Kind::Command, {}},
        {"QX_vPaste_Pos", Kind::Command, {}},      {"QX_vPaste_Rot", Kind::Command, {}},
        {"QX_vPaste_Scl", Kind::Command, {}},      {"QX_vPaste_pPos", Kind::Command, {}},
        {"QX_vPaste_pRot", Kind::Command, {}},     {"QX_vPaste_wPos", Kind::Command, {}},
        {"QX_vPaste_wRot", Kind::Command, {}},     {"QX_TargetPos", Kind::Panel, {}},
        {"QX_RotatePos", Kind::Panel, {}},         {"QX_AlignPos", Kind::Panel, {}},
    };
    return servers;
}

Plan PlanFor(const Server& server, bool light) {
    Plan plan;
    if (server.kind != Kind::Tool) {
        // The rotate-positions command does nothing without an angle.
        const bool angle = std::string_view(server.name) == "QX_RotatePos";
        // The panel lines precede the run because they are queued for it: QX_RotatePos gets the
        // heading, the confirm, then the run.
        plan.start = Parse(std::string(angle ? "panel set \"H\" 90\n" : "") +
                           (server.kind == Kind::Panel ? "panel confirm\n" : "") + "run " + server.name + "\n");
        return plan;
    }
    plan.start = Parse(std::string("tool ") + server.name + "\n");
    std::string use = "count\n";
    bool constrain = false;
    for (int h : server.handles) {
        const std::string n = std::to_string(h);
        use += "handle " + n + " 1\nhandle " + n + " 7\n" + (constrain ? "down constrain\n" : "down\n") + "adjust " +
               n + " by 0.5 1 -1\n";
        if (!light) use += "adjust " + n + " by 1 2 -2\nadjust " + n + " at 300 200\nadjust " + n + " by 0 0 0\n";
        // Alternates over the handles: for 0, 40, 80, 119 the mouse-down is plain, constrained,
        // plain, constrained.
        constrain = !constrain;
    }
    if (light) {
        use += "draw 1\ndraw 7\n";
    } else {
        for (int view = 0; view <= 10; ++view) use += "draw " + std::to_string(view) + "\n";
    }
    use += "event 0\ndrop\n";
    plan.use = Parse(use);
    return plan;
}

Outcome RunServer(LinkedHost& linked, const Server& server, const Plan& plan) {
    const int live = LiveAllocations();
    Outcome outcome;
    std::string error;
    EXPECT_EQ(linked.Run(plan.start, &outcome.log, &error), qxhost::ExitStatus::Success) << error << "\n"
                                                                                         << outcome.log;
    // An activation that made no tool leaves nothing to drive, so the use statements are skipped.
    if (server.kind == Kind::Tool && linked.host.Tool().Active()) {
        std::string used;
        EXPECT_EQ(linked.Run(plan.use, &used, &error), qxhost::ExitStatus::Success) << error << "\n" << used;
        outcome.log += used;
    }
    // A confirm the server never consumed would otherwise still be queued for the next run on this
    // host.
    linked.host.DropPanelActions();
    // The trailing space keeps QX_cRotate from matching lines of QX_cRotate_MemItem. The number is
    // the last word of the first match: "status QX_cRotate 3" gives 3.
    const std::vector<std::string> status = LinesStartingWith(outcome.log, std::string("status ") + server.name + " ");
    if (!status.empty()) outcome.status = std::stoi(status.front().substr(status.front().rfind(' ') + 1));
    EXPECT_EQ(LiveAllocations(), live) << server.name;
    return outcome;
}

}  // namespace reliability
