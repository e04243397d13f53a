// Checks of a statement's values made when the script is read: what a
// saved scene could not hold as the same value, and what the host would
// refuse later from the module (a negative dynamic-update mode).
#pragma once

#include <string>

#include "qxhost/script/Statement.h"

namespace qxhost {

// True when the matched statement's values can be carried out and saved;
// else false with *why.
bool CheckStatementValues(const Statement& statement, std::string* why);

}  // namespace qxhost
