/*
 * Checks how script text becomes statements, from single lines up to whole scripts. TokenizeLine
 * splits a line into words; ParseScript fits the words of each statement to its pattern and stores
 * them as arguments under names such as ITEM or VALUE, which the tests read back with Find, Has
 * and All. Failures are compared as complete messages, so rewording a message or a usage line
 * breaks these tests. The last tests look at the statement table itself and at the usage text made
 * from its patterns.
 */
#include "qxhost/script/Script.h"

#include <gtest/gtest.h>

#include <cmath>

#include "qxhost/script/Pattern.h"
#include "qxhost/script/StatementTable.h"
#include "qxhost/script/Tokenizer.h"

namespace qxhost {
namespace {

struct TokenCase {
    const char* name;
    const char* line;
    std::vector<std::string> words;
};

// A # opens a comment when it comes first on the line or stands alone as a word. So a line that
// begins with #10000000 is dropped whole, its unclosed quote included, while select #10000000 #3
// keeps both words. Inside quotes a # is plain text.
TEST(Tokenizer, WordsQuotesAndComments) {
    const TokenCase cases[] = {
        {"blanks", "  select  A\tB ", {"select", "A", "B"}},
        {"comment line", "   # all of it", {}},
        {"comment with quotes", "#\"quoted\" and \"open", {}},
        {"comment hash word", "  #10000000 \"x", {}},
        {"lone hash", "select A # B", {"select", "A"}},
        {"hash word stays", "select #10000000 #3", {"select", "#10000000", "#3"}},
        {"quoted blank", "null \"two words\"", {"null", "two words"}},
        {"escapes", "null \"a\\\"b\\\\c\\x41\"", {"null", "a\"b\\cA"}},
        {"quoted hash", "null \"#qx\"", {"null", "#qx"}},
        {"empty quote", "null \"\"", {"null", ""}},
    };
    for (const TokenCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Token> tokens;
        std::string error;
        ASSERT_TRUE(TokenizeLine(c.line, &tokens, &error)) << error;
        std::vector<std::string> words;
        for (const Token& t : tokens) words.emplace_back(t.text);
        EXPECT_EQ(words, c.words);
    }
}

struct ErrorCase {
    const char* name;
    const char* script;
    const char* message;
};

TEST(ScriptParser, ErrorsNameScriptLineAndProblem) {
    const ErrorCase cases[] = {
        {"unclosed quote", "null A\nnull \"B", "s.qxs:2: column 6: the quoted text is not closed"},
        {"bad escape", "null \"\\q\"", "s.qxs:1: column 7: unknown escape \\q (use \\\", \\\\ or \\xHH)"},
        {"short hex", "null \"\\x4\"", "s.qxs:1: column 7: \\x needs two hexadecimal digits"},
        {"glued quote", "null \"A\"B", "s.qxs:1: column 9: a blank must follow the closing quote"},
        {"quote in word", "null A\"B\"", "s.qxs:1: column 7: a quote inside a word (quote the whole word)"},
        {"unknown", "\n\nfly A", "s.qxs:3: unknown statement 'fly' (qxhost --help lists them)"},
        {"group", "expect", "s.qxs:1: 'expect' needs one of: key, nokey, value, world, rotation, selection, log"},
        {"not a number", "time soon", "s.qxs:1: time: word 1 ('soon'): expected a number for SECONDS; usage: time SECONDS"},
        {"too many", "count 3", "s.qxs:1: count: word 1 ('3'): expected the end of the statement; usage: count"},
        {"bad channel", "key A position.w 0 1",
         "s.qxs:1: key: word 2 ('position.w'): expected a channel (position.x ... scale.z) for CHANNEL; usage: key "
         "ITEM CHANNEL TIME VALUE"},
        {"bad id", "delete #XYZ",
         "s.qxs:1: delete: word 1 ('#XYZ'): expected an item (a name, or # and its hexadecimal identifier) for ITEM; "
         "usage: delete ITEM"},
        {"quoted keyword", "active A \"on\"",
         "s.qxs:1: active: word 2 ('on'): expected 'on' or 'off'; usage: active ITEM on|off"},
        {"two forms", "adjust 1 to 2 3",
         "s.qxs:1: adjust: word 2 ('to'): expected 'at'; usage: adjust H at X Y | adjust H by DX DY DZ"},
        {"quoted statement", "\"null\" A", "s.qxs:1: a statement begins with a word, not a quoted text"},
        {"empty view", "picture 1,,2 \"p.svg\"",
         "s.qxs:1: picture: word 1 ('1,,2'): expected view numbers joined by commas (1 or 1,2,0) for VIEW; usage: "
         "picture VIEW,VIEW... \"FILE.svg\" [paths A B] [keep]"},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Statement> statements;
        std::string error;
        EXPECT_FALSE(ParseScript("s.qxs", c.script, &statements, &error));
        EXPECT_EQ(error, c.message);
        EXPECT_TRUE(statements.empty());
    }
}

TEST(ScriptParser, ArgumentsByRole) {
    std::vector<Statement> s;
    std::string error;
    ASSERT_TRUE(ParseScript("s.qxs",
                            "null B parent #10000000\r\n"
                            "lock B rotation h b\n"
                            "view 3 7 pixel 0x10\n"
                            "expect key B rotation.p 1 nan 1e-3\n"
                            "panel key \"a\"\n"
                            "parent B none\n"
                            "select\n"
                            "picture 1,3,0 \"p.svg\" paths 0 60 keep\n"
                            "picture 2 \"p.svg\"\n"
                            // Words refilled: by a second form, by an alternative after a keyword.
                            "motion B position off\n"
                            "parent B #20\n",
                            &s, &error))
        << error;
    ASSERT_EQ(s.size(), 11u);
    EXPECT_TRUE(s[9].Has("off"));
    EXPECT_FALSE(s[9].Has("X"));
    EXPECT_EQ(s[9].args.size(), 3u);
    // The second argument of Find picks the occurrence, from 0: ITEM 0 is B and ITEM 1 is #20,
    // whose digits are read as hexadecimal.
    EXPECT_TRUE(s[10].Find("ITEM", 1)->itemById);
    EXPECT_EQ(s[10].Find("ITEM", 1)->integer, 0x20);
    EXPECT_FALSE(s[10].Has("none"));
    EXPECT_EQ(s[7].Find("VIEW")->Views(), (std::vector<int>{1, 3, 0}));
    EXPECT_TRUE(s[7].Has("keep"));
    EXPECT_EQ(s[8].Find("VIEW")->Views(), std::vector<int>{2});
    EXPECT_FALSE(s[8].Has("keep"));
    EXPECT_EQ(s[0].Find("NAME")->Word(), "B");
    EXPECT_TRUE(s[0].Find("ITEM")->itemById);
    EXPECT_EQ(s[0].Find("ITEM")->integer, 0x10000000);
    // The axes are bits, 1 for the first and 4 for the third, so h b gives 1 + 4 = 5.
    EXPECT_EQ(s[1].Find("AXES")->axes, 5u);
    EXPECT_TRUE(s[2].Has("pixel"));
    EXPECT_FALSE(s[2].Has("position"));
    EXPECT_EQ(s[2].Find("S")->number, 16);
    EXPECT_TRUE(std::isnan(s[3].Find("VALUE")->number));
    EXPECT_EQ(s[3].Find("TOL")->number, 1e-3);
    // Channels are numbered from 0 at position.x through the rotations to scale.z, so rotation.p
    // is 3 + 1 = 4.
    EXPECT_EQ(s[3].Find("CHANNEL")->integer, 4);
    EXPECT_EQ(s[4].Find("CODE")->integer, 'a');
    EXPECT_TRUE(s[5].Has("none"));
    EXPECT_EQ(s[5].All("ITEM").size(), 1u);
    EXPECT_EQ(s[6].args.size(), 0u);
    EXPECT_EQ(s[6].line, 7);
}

TEST(ScriptParser, LongListsOfWords) {
    // A list is matched in a loop: a line of many words must not exhaust the stack.
    std::string line = "select";
    for (int i = 0; i < 200000; ++i) line += " A";
    std::vector<Statement> s;
    std::string error;
    ASSERT_TRUE(ParseScript("s.qxs", line + "\nlock A scale x y z\n", &s, &error)) << error;
    EXPECT_EQ(s[0].All("ITEM").size(), 200000u);
    EXPECT_EQ(s[1].Find("AXES")->axes, 7u);
    // The quoted "#x" is an ordinary name and passes as word 200001. The bare #zz is no
    // hexadecimal identifier and fails as word 200002.
    EXPECT_FALSE(ParseScript("s.qxs", line + " \"#x\" #zz\n", &s, &error));
    EXPECT_NE(error.find("word 200002 ('#zz')"), std::string::npos) << error;
}

TEST(ScriptParser, ItemNamedLikeKeywordIsQuoted) {
    std::vector<Statement> s;
    std::string error;
    ASSERT_TRUE(ParseScript("s.qxs", "parent B \"none\"", &s, &error)) << error;
    // Bare, this word matches the keyword, as parent B none does above; quoted, it can only be an
    // item's name.
    EXPECT_FALSE(s[0].Has("none"));
    EXPECT_EQ(s[0].Find("ITEM", 1)->Word(), "none");
}

// Walks the whole table, so a new statement is checked without an edit here. Its usage line must
// occur in the help word for word, and it needs a function to run and a help text that is not
// empty.
TEST(StatementTable, EveryEntryHasHelpAndAParsablePattern) {
    std::string help = StatementHelp();
    for (const StatementForm& form : AllStatements()) {
        SCOPED_TRACE(form.name);
        EXPECT_NE(help.find(UsageOf(form)), std::string::npos);
        EXPECT_NE(form.run, nullptr);
        EXPECT_GT(std::string(form.help).size(), 0u);
    }
}

// The value type after a colon is cut from what the user reads, but what follows the type stays:
// N:num|off becomes N|off, and VALUE:text... keeps its dots.
TEST(StatementTable, UsageDropsValueTypesButKeepsRepeats) {
    EXPECT_EQ(DisplayPattern("\"LABEL\" VALUE:text..."), "\"LABEL\" VALUE...");
    EXPECT_EQ(DisplayPattern("H:int at X:int Y:int"), "H at X Y");
    EXPECT_EQ(DisplayPattern("[ITEM...] N:num|off"), "[ITEM...] N|off");
}

}  // namespace
}  // namespace qxhost

// A parsed script's worst case (a line of one-letter words, each an
// argument) costs an argument for every two bytes of script, about 20 bytes
// a byte as docs/qxhost.md says; a field added to every argument raises it for all.
static_assert(sizeof(qxhost::Arg) <= 40, "an argument costs more than the documented memory factor allows");
