// The one table of script statements: it drives both the parser's dispatch
// and the --help listing.
#pragma once

#include <string>
#include <vector>

#include "qxhost/ExitStatus.h"
#include "qxhost/script/Statement.h"

namespace qxhost {

class Host;

// Carries a statement out. Returns Success to go on, ExpectFailed after
// logging the failed check, Failure after Host::Fail recorded why.
using RunStatement = ExitStatus (*)(Host& host, const Statement& statement);

// One form of a statement: its words, its arguments and how it runs.
struct StatementForm {
    const char* name;     // one or two words: "position", "print world"
    const char* pattern;  // arguments (see Pattern.h)
    const char* help;     // one line
    const char* section;  // heading in --help
    RunStatement run;
};

// Every entry of that name, in table order (several entries may share a
// name: one per form).
std::vector<const StatementForm*> FindStatements(const std::string& name);

// True for the first word of two-word statements ("print", "expect").
bool IsStatementGroup(const std::string& word);
// The second words of a group, comma separated.
std::string GroupMembers(const std::string& word);

// "name pattern" as the help shows it.
std::string UsageOf(const StatementForm& form);

// The statements part of --help.
std::string StatementHelp();

// The whole table (for tests and the fuzz target).
const std::vector<StatementForm>& AllStatements();

}  // namespace qxhost
