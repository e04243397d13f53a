#include "qxhost/script/Script.h"

#include <algorithm>
#include <memory>
#include <span>

#include "qxhost/script/Pattern.h"
#include "qxhost/script/StatementTable.h"
#include "qxhost/script/ValueChecks.h"

namespace qxhost {

namespace {

// Parses one line's words into *statement; false with *error.
bool ParseStatement(const std::vector<Token>& tokens, Statement* statement, std::string* error) {
    const Token& first = tokens[0];
    if (first.quoted) {
        *error = "a statement begins with a word, not a quoted text";
        return false;
    }
    std::string name(first.text);
    std::size_t skip = 1;
    // A two-word statement ("print world") wins over a one-word one.
    if (tokens.size() > 1 && !tokens[1].quoted &&
        FindStatements(name + " " + std::string(tokens[1].text)).size() > 0) {
        name += " " + std::string(tokens[1].text);
        skip = 2;
    }
    std::vector<const StatementForm*> forms = FindStatements(name);
    if (forms.empty()) {
        if (IsStatementGroup(name))
            *error = "'" + name + "' needs one of: " + GroupMembers(name);
        else
            *error = "unknown statement '" + name + "' (qxhost --help lists them)";
        return false;
    }
    const std::span<const Token> rest = std::span<const Token>(tokens).subspan(skip);
    std::string firstError;
    for (const StatementForm* form : forms) {
        std::string why;
        if (MatchPattern(form->pattern, rest, &statement->args, &why)) {
            statement->form = form;
            if (CheckStatementValues(*statement, &why)) return true;
            *error = name + ": " + why;
            return false;
        }
        if (firstError.empty()) firstError = why;
    }
    std::string usage;
    for (const StatementForm* form : forms) {
        if (!usage.empty()) usage += " | ";
        usage += UsageOf(*form);
    }
    *error = name + ": " + firstError + "; usage: " + usage;
    return false;
}

std::size_t StatementLinesIn(std::string_view text) {
    std::size_t count = 0;
    bool looked = false;  // at the line's first word
    for (char c : text) {
        if (c == '\n') {
            looked = false;
        } else if (!looked && c != ' ' && c != '\t' && c != '\r' && c != '\f' && c != '\v') {
            looked = true;
            if (c != '#') ++count;
        }
    }
    return count;
}

// What every statement of one script shares: its name, and its words in
// blocks that never move, so that an argument's word can be a view.
struct ScriptShared {
    // Blocks of a mebibyte at most: only as much is made as the words take.
    explicit ScriptShared(const std::string& scriptName, std::size_t textSize)
        : name(scriptName), room(std::min<std::size_t>(textSize + 1, std::size_t{1} << 20)) {}

    // A copy of `word` among the words, for as long as the script's
    // statements live.
    std::string_view Keep(std::string_view word) {
        if (blocks.empty() || word.size() > room - used) {
            room = std::max(word.size(), room);
            used = 0;
            blocks.push_back(std::make_unique<char[]>(room));
        }
        char* at = blocks.back().get() + used;
        std::copy(word.begin(), word.end(), at);
        used += word.size();
        return std::string_view(at, word.size());
    }

    std::string name;
    std::vector<std::unique_ptr<char[]>> blocks;
    std::size_t room;
    std::size_t used = 0;
};

}  // namespace

bool ParseScript(const std::string& name, std::string_view text, std::vector<Statement>* statements,
                 std::string* error) {
    statements->clear();
    std::vector<Statement> out;
    // Room for every statement at once (each line whose first word is not a
    // comment holds one at most): grown by doubling, the vector would hold
    // the statements twice at the moment of each move.
    out.reserve(StatementLinesIn(text));
    // Words as views into one text the statements share (through `file`,
    // which points at its name), not a string each.
    const auto shared = std::make_shared<ScriptShared>(name, text.size());
    const std::shared_ptr<const std::string> file(shared, &shared->name);
    std::vector<Token> tokens;
    std::string room;
    int lineNumber = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        std::string why;
        if (!TokenizeLine(line, &tokens, &room, &why)) {
            *error = name + ":" + std::to_string(lineNumber) + ": " + why;
            return false;
        }
        if (tokens.empty()) continue;
        Statement statement;
        statement.file = file;
        statement.line = lineNumber;
        if (!ParseStatement(tokens, &statement, &why)) {
            *error = name + ":" + std::to_string(lineNumber) + ": " + why;
            return false;
        }
        for (Arg& arg : statement.args) arg.token.text = shared->Keep(arg.token.text);
        out.push_back(std::move(statement));
        // A long line's words are not kept past it.
        if (tokens.capacity() > 4096) std::vector<Token>().swap(tokens);
        if (room.capacity() > 4096) std::string().swap(room);
    }
    *statements = std::move(out);
    return true;
}

bool NeedsWholeLog(const std::vector<Statement>& statements) {
    for (const Statement& s : statements)
        if (std::string_view(s.form->name) == "expect log") return true;
    return false;
}

}  // namespace qxhost
