// The comparison of the two builds' outputs lets through only the stated
// differences: a looser one would hide real faults of the Windows build.
#include <gtest/gtest.h>

#include <string>

#include "tests/windows/OutputCompare.h"

namespace {

// One pair of outputs and whether the comparison must accept it; the first field only names the
// row when it fails.
struct Case {
    const char* what;
    // Each side is a whole output, line ends included, since a missing last one is a difference
    // too.
    std::string onLinux, onWindows;
    bool same;
};

TEST(WindowsOutputCompare, AllowsOnlyTheStatedDifferences) {
    // Accepted pairs have refused neighbours that mark where a rule ends, so a new rule needs rows
    // of both kinds. "near zero" differs by about 2e-21, which is 3e-5 relative, and passes
    // through the absolute limit alone. 1.0000000001 against 1 is a hundred times over the limit,
    // and 1e-11 against 0 ten times. "x= elsewhere" and "pointer in another kind of line" hold
    // values that are excused only in "panel open" and "message" lines.
    const Case cases[] = {
        {"equal", "world \"A\" 1 2 3\n", "world \"A\" 1 2 3\n", true},
        {"last bits", "rotation \"Jar\" 0.25881904510252074 1\n", "rotation \"Jar\" 0.25881904510252076 1\n", true},
        {"near zero", "r 6.123233995736766e-17 -1\n", "r 6.123031769111886e-17 -1\n", true},
        {"zero and tiny", "r 0 1\n", "r -2.4492935982947064e-16 1\n", true},
        {"relative 1e-10", "world \"A\" 1.0000000001\n", "world \"A\" 1\n", false},
        {"absolute 1e-11 near zero", "world \"A\" 1e-11\n", "world \"A\" 0\n", false},
        {"integers", "status QX_vPaste_Pos 0\nkeys 1000\n", "status QX_vPaste_Pos 0\nkeys 1001\n", false},
        {"digits inside names", "key \"A2\" position.x\n", "key \"A3\" position.x\n", false},
        {"sign", "world \"A\" -0.5\n", "world \"A\" 0.5\n", false},
        {"text", "message info \"ok\"\n", "message info \"OK\"\n", false},
        {"placement", "panel open \"RotatePos\" x=800 y=415 width=320 height=250\n",
         "panel open \"RotatePos\" x=352 y=259 width=320 height=250\n", true},
        {"panel size", "panel open \"RotatePos\" x=800 y=415 width=320 height=250\n",
         "panel open \"RotatePos\" x=800 y=415 width=330 height=250\n", false},
        {"x= elsewhere", "panel value x=800\n", "panel value x=352\n", false},
        {"pointer", "message info \"0x10000000\"\n", "message info \"0000000010000000\"\n", true},
        {"null pointer", "message info \"(nil)\"\n", "message info \"0000000000000000\"\n", true},
        {"other pointer", "message info \"0x10000000\"\n", "message info \"0000000010000001\"\n", false},
        {"pointer in another kind of line", "command \"0x10000000\"\n", "command \"0000000010000000\"\n", false},
        {"loader reason",
         "qxhost: m.p: not a module: cannot be loaded as a library: m.p: invalid ELF header\n",
         "qxhost: m.p: not a module: cannot be loaded as a library (Windows error 193)\n", true},
        {"loader, other file", "qxhost: m.p: cannot be loaded as a library: why\n",
         "qxhost: n.p: cannot be loaded as a library (Windows error 193)\n", false},
        {"library format", "qxhost: m.qxs: not a module: no ELF header (not a library of this system)\n",
         "qxhost: m.qxs: not a module: no PE header (not a library of this system)\n", true},
        {"library format, other file", "qxhost: m.qxs: not a module: no ELF header (not a library of this system)\n",
         "qxhost: n.qxs: not a module: no PE header (not a library of this system)\n", false},
        {"a line more", "a\n", "a\nb\n", false},
        {"a line less", "a\nb\n", "a\n", false},
        {"carriage return", "a\nb\n", "a\r\nb\r\n", false},
        {"no line end", "a\n", "a", false},
    };
    for (const Case& c : cases) {
        // Linux goes first: swapped arguments would fail the accepted pointer rows, whose two
        // notations are each valid on one side only.
        const std::string difference = windows::CompareOutputs(c.onLinux, c.onWindows);
        // An empty result means agreement. For a pair refused by mistake the message shows the
        // differing lines; for one accepted by mistake it has only the row's name.
        EXPECT_EQ(difference.empty(), c.same) << c.what << ": " << difference;
    }
}

TEST(WindowsOutputCompare, NamesTheFirstDifferingLine) {
    EXPECT_EQ(windows::CompareOutputs("a\nb 1\nc\n", "a\nb 2\nd\n"), "line 2:\n  linux:   b 1\n  windows: b 2");
}

}  // namespace
