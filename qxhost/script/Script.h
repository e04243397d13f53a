// A whole script, parsed before its first statement runs.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "qxhost/script/Statement.h"

namespace qxhost {

// Parses `text` (the script named `name`, for messages) into *statements.
// Returns false at the first bad line with *error "NAME:LINE: problem";
// *statements is then left empty.
bool ParseScript(const std::string& name, std::string_view text, std::vector<Statement>* statements,
                 std::string* error);

// Whether the script compares the log it has written (`expect log`): the
// log's lines must then be kept for it.
bool NeedsWholeLog(const std::vector<Statement>& statements);

}  // namespace qxhost
