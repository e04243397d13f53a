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

}  // namespace qxhost
