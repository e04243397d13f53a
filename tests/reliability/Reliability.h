// Shared by the reliability tests: the full/short switch, a host with the
// real module linked in that serves exact versioned records and counts the
// module's allocations, and the module-wide state reset between cases.
#pragma once

#include <sstream>
#include <streambuf>
#include <utility>
#include <string>
#include <string_view>
#include <vector>

#include "qxhost/Host.h"
#include "qxhost/script/Statement.h"

namespace reliability {

// True when QX_RELIABILITY_FULL is set (scripts/reliability sets it): the
// tests then run every case instead of a sample.
bool FullRun();

// The figures a test reports, one line on standard output that
// scripts/reliability collects: "figure NAME: TEXT".
void Figure(const std::string& name, const std::string& text);

// Parsed statements; a parse error fails the calling test.
std::vector<qxhost::Statement> Parse(std::string_view text);

// Puts VectorMemory, ReferenceItem and the panels' last settings back to
// their values at load.
void ResetModuleState();

// Where a linked host's log goes: kept whole, or, for huge scenes, with
// the key lines only counted (those with a value "nan" are kept).
class LogKeeper : public std::streambuf {
public:
    bool keepKeys = true;
    long keyLines = 0;
    std::string Take() { return std::exchange(text_, std::string()); }

protected:
    int overflow(int c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;

private:
    void EndLine();
    std::string line_, text_;
};

// A host with the real module attached in-process.
struct LinkedHost {
    LogKeeper keeper;
    std::ostream out{&keeper};
    qxhost::EventLog log{&out};
    qxhost::Host host{log};
    explicit LinkedHost(unsigned build = 4095, bool exact = true);
    // Runs the statements; returns the status, and the log they wrote in
    // *logged (the log is cleared). *error holds the run's error.
    qxhost::ExitStatus Run(const std::vector<qxhost::Statement>& statements, std::string* logged,
                           std::string* error = nullptr);
};

// Script lines giving view N the type N, for every type 0 (none) to 10.
inline constexpr std::string_view EveryViewType =
    "view 0 0\nview 1 1\nview 2 2\nview 3 3\nview 4 4\nview 5 5\nview 6 6\nview 7 7\nview 8 8\nview 9 9\n"
    "view 10 10\n";

// The sixteen servers, as the sweep drives them.
enum class Kind { Tool, Command, MemItem, Panel };

struct Server {
    const char* name;
    Kind kind;
    std::vector<int> handles;  // tools: one of each kind of handle
};

const std::vector<Server>& AllServers();

// A command run (after a queued panel confirm for the panel commands, with
// a heading of 90 for the rotate-positions command); a
// tool's activation alone, and its use: for each kind of handle the handle
// in two views, a mouse-down (with and without constrain in turn) and drag
// steps, then a draw in every view 0-10 and the release. A light plan, for
// huge scenes, makes one drag step per kind and draws in views 0 and 1.
struct Plan {
    std::vector<qxhost::Statement> start, use;
};

Plan PlanFor(const Server& server, bool light = false);

struct Outcome {
    int status = -1;  // the server's logged status; -1 when none
    std::string log;
};

// Runs a server's plan (the tool's use only when its activation made one)
// and checks that the run succeeded and left the module's allocations as
// they were.
Outcome RunServer(LinkedHost& linked, const Server& server, const Plan& plan);

// The lines of a log that begin with `prefix`.
std::vector<std::string> LinesStartingWith(const std::string& log, std::string_view prefix);

}  // namespace reliability
