// Shared by the reliability tests: the full/short switch, a host with the
// real module linked in that serves exact versioned records and counts the
// module's allocations, and the module-wide state reset between cases.
#pragma once

#include <sstream>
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

// A host with the real module attached in-process.
struct LinkedHost {
    std::ostringstream out;
    qxhost::EventLog log{&out};
    qxhost::Host host{log};
    explicit LinkedHost(unsigned build = 4095, bool exact = true);
    // Runs the statements; returns the status, and the log they wrote in
    // *logged (the log is cleared). *error holds the run's error.
    qxhost::ExitStatus Run(const std::vector<qxhost::Statement>& statements, std::string* logged,
                           std::string* error = nullptr);
};

// The lines of a log that begin with `prefix`.
std::vector<std::string> LinesStartingWith(const std::string& log, std::string_view prefix);

}  // namespace reliability
