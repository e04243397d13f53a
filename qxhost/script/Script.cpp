#include "qxhost/script/Script.h"

#include <algorithm>
#include <memory>
#include <span>

#include "qxhost/script/Pattern.h"
#include "qxhost/script/StatementTable.h"
#include "qxhost/script/ValueChecks.h"

namespace qxhost {

namespace {

// Parses one line's words into *statement, whose arguments they become;
// false with *error.
bool ParseStatement(std::vector<Arg>* words, Statement* statement, std::string* error) {
    const Arg& first = (*words)[0];
    if (first.quoted) {
        *error = "a statement begins with a word, not a quoted text";
        return false;
    }
    std::string name(first.Word());
    std::size_t skip = 1;
    // A two-word statement ("print world") wins over a one-word one.
    if (words->size() > 1 && !(*words)[1].quoted &&
        FindStatements(name + " " + std::string((*words)[1].Word())).size() > 0) {
        name += " " + std::string((*words)[1].Word());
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
    const std::span<Arg> rest = std::span<Arg>(*words).subspan(skip);
    std::string firstError;
    for (const StatementForm* form : forms) {
        std::string why;
        std::size_t count = 0;
        if (MatchPattern(form->pattern, rest, &count, &why)) {
            words->erase(words->begin(), words->begin() + static_cast<std::ptrdiff_t>(skip));
            words->resize(count);
            // Room reserved for more words than the line held (a short
            // line, quoted blanks, AXES merged) is given back, unless
            // that would copy a long line's arguments for little.
            if (words->size() < 1024 || words->capacity() / 2 >= words->size()) words->shrink_to_fit();
            statement->args = std::move(*words);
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

// The words of `line` at most (each begins after a blank or at the start;
// blanks inside quotes make it more), none for a comment line.
std::size_t WordsAtMost(std::string_view line) {
    std::size_t count = 0;
    bool inWord = false;
    for (char c : line) {
        const bool blank = c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
        if (!blank && !inWord) {
            if (count == 0 && c == '#') return 0;
            ++count;
        }
        inWord = !blank;
    }
    return count;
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
        // The line's words, reserved once: they become its arguments.
        std::vector<Arg> words;
        words.reserve(WordsAtMost(line));
        if (!EachWord(line, &room, &why, [&words](const Token& word) { words.emplace_back(word); })) {
            *error = name + ":" + std::to_string(lineNumber) + ": " + why;
            return false;
        }
        if (words.empty()) continue;
        Statement statement;
        statement.file = file;
        statement.line = lineNumber;
        if (!ParseStatement(&words, &statement, &why)) {
            *error = name + ":" + std::to_string(lineNumber) + ": " + why;
            return false;
        }
        for (Arg& arg : statement.args) arg.SetWord(shared->Keep(arg.Word()));
        out.push_back(std::move(statement));
        // A long line's escaped words are not kept past it.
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
