#include "qxhost/script/ValueChecks.h"

#include <string_view>

#include "qxhost/text/TextQuote.h"
#include "qxhost/script/StatementTable.h"

namespace qxhost {

namespace {

constexpr bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// A scene file holds a name or a server name as the rest of a line after
// its keyword (leading blanks skipped): it keeps neither line breaks nor
// leading blanks. `trailing`: trailing blanks are lost too (server names).
bool OneLineText(const std::string& text, const char* what, bool trailing, std::string* why) {
    if (text.find_first_of("\r\n") != std::string::npos) {
        *why = "the " + std::string(what) + " " + QuoteText(text) +
               " holds a line break, which a saved scene cannot keep";
        return false;
    }
    if (!text.empty() && IsBlank(text.front())) {
        *why = "the " + std::string(what) + " " + QuoteText(text) +
               " begins with a blank, which a saved scene cannot keep";
        return false;
    }
    if (trailing && !text.empty() && IsBlank(text.back())) {
        *why = "the " + std::string(what) + " " + QuoteText(text) +
               " ends with a blank, which a saved scene cannot keep";
        return false;
    }
    return true;
}

}  // namespace

bool CheckStatementValues(const Statement& statement, std::string* why) {
    const std::string_view name = statement.form->name;
    if (name == "null" || name == "object" || name == "light" || name == "camera" || name == "bone") {
        const std::string itemName(statement.Find("NAME")->Word());
        if (!OneLineText(itemName, "name", false, why)) return false;
        // An object is saved as its object file, which an empty name lacks.
        if (name == "object" && itemName.empty()) {
            *why = "an object's name is its object file and cannot be empty (a null can be nameless)";
            return false;
        }
        return true;
    }
    if (name == "plugin") {
        const std::string server(statement.Find("SERVER")->Word());
        if (server.empty()) {
            *why = "the server name is empty";
            return false;
        }
        return OneLineText(server, "server name", true, why);
    }
    // The system takes a name only up to a NUL: the file written or read
    // would not be the one the checks compared.
    if (const Arg* file = statement.Find("FILE"); file && file->Word().find('\0') != std::string::npos) {
        *why = "the file name " + QuoteText(file->Word()) + " holds a NUL byte, which no file name can";
        return false;
    }
    if (name == "dynamic" && statement.Find("N")->integer < 0) {
        *why = "the dynamic-update mode is a whole number from 0";
        return false;
    }
    return true;
}

}  // namespace qxhost
