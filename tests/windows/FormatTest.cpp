// The module prints numbers with "%g", "%.9g", "%#+.6f" and "%#7.3f%%".
// Both builds must print them as C99 says: halfway cases rounded to even
// on the exact binary value, every digit of huge values, signed zeros.
// qxformat runs the table through each build's C library.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/GoldenFiles.h"
#include "tests/windows/WindowsBuild.h"

namespace {

namespace fs = std::filesystem;

// One row of the table. Format and value are sent to qxformat on one line with a tab between them,
// so neither may contain a tab or a line end.
struct FormatCase {
    const char* format;
    const char* value;  // as strtod reads it
    const char* text;
};

// Output is matched to these rows by position alone. The halfway rows use values that binary holds
// exactly, hence the hex floats: 0x1p-7 is exactly 0.0078125, a true tie that goes to the even
// digit, 0.007812. A value such as 1e-320 prints as 9.99989e-321 because subnormals are too coarse
// to hold it more closely.
const FormatCase Cases[] = {
    {"%g", "0.5", "0.5"},
    {"%g", "1234565", "1.23456e+06"},  // halfway, to even: down
    {"%g", "1234575", "1.23458e+06"},  // halfway, to even: up
    {"%g", "0.0001", "0.0001"},
    {"%g", "100000", "100000"},
    {"%g", "1e6", "1e+06"},
    {"%g", "1e-5", "1e-05"},
    {"%g", "-0.0", "-0"},
    {"%g", "1e300", "1e+300"},
    {"%g", "0x1.fffffffffffffp+1023", "1.79769e+308"},
    {"%g", "1e-320", "9.99989e-321"},
    {"%g", "inf", "inf"},
    {"%.9g", "1234567885", "1.23456788e+09"},
    {"%.9g", "1234567895", "1.2345679e+09"},
    {"%.9g", "0.1", "0.1"},
    {"%.9g", "0x1p70", "1.18059162e+21"},
    {"%.9g", "2.5e-7", "2.5e-07"},
    {"%#+.6f", "0x1p-7", "+0.007812"},  // 0.0078125
    {"%#+.6f", "0x3p-7", "+0.023438"},  // 0.0234375
    {"%#+.6f", "-0.0", "-0.000000"},
    {"%#+.6f", "0", "+0.000000"},
    {"%#+.6f", "0x1p64", "+18446744073709551616.000000"},
    {"%#+.6f", "1e300",
     "+100000000000000005250476025520442024870446858110815915491585411551180245798890819578637137508044786404370444383"
     "288387817694252323536043057564479218478670698284838720092657580373783023379478809005936895323497079994508111903"
     "8967640880074652742780142494579258788820056842838115669472196386865459400540160.000000"},
    {"%#+.6f", "0x1.fffffffffffffp+1023",
     "+179769313486231570814527423731704356798070567525844996598917476803157260780028538760589558632766878171540458953"
     "514382464234321326889464182768467546703537516986049910576551282076245490090389328944075868508455133942304583236"
     "903222948165808559332123348274797826204144723168738177180919299881250404026184124858368.000000"},
    {"%#7.3f%%", "0.0625", "  0.062%"},
    {"%#7.3f%%", "0.1875", "  0.188%"},
    {"%#7.3f%%", "-2.0625", " -2.062%"},
    {"%#7.3f%%", "100", "100.000%"},
    {"%#7.3f%%", "1e20", "100000000000000000000.000%"},
};

// What one run left behind. The status stays -1 unless the shell exited normally.
struct Printed {
    int status = -1;
    std::vector<std::string> lines;
    std::string err;
};

// Runs the table through `command` (qxformat of one build) in `work`.
Printed Print(const std::string& command, const fs::path& work) {
    // Must come before the command, which changes into this directory and keeps its three files
    // there.
    fs::create_directories(work);
    std::string input;
    for (const FormatCase& c : Cases) input += std::string(c.format) + "\t" + c.value + "\n";
    // Passing the table through a file spares the formats any shell quoting.
    golden::WriteFile(work / "in.txt", input);
    // The redirections are relative to the new directory, and so would be a relative path in the
    // command; callers pass one that works from anywhere. The path stands in single quotes, so it
    // must not contain one itself.
    const int raw = std::system(("cd '" + work.string() + "' && " + command + " <in.txt >out.txt 2>err.txt").c_str());
    Printed printed;
    printed.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    std::istringstream out(golden::ReadFile(work / "out.txt"));
    // getline removes only the line feed. A carriage return would stay in the line and fail the
    // comparison, so both builds must write bare line feeds.
    for (std::string line; std::getline(out, line);) printed.lines.push_back(line);
    printed.err = golden::ReadFile(work / "err.txt");
    return printed;
}

void ExpectTheTable(const Printed& printed, const char* build) {
    // Status and line count are asserted first because the loop indexes the printed lines by table
    // row; a short output would be read past its end.
    ASSERT_EQ(printed.status, 0) << build << ": " << printed.err;
    ASSERT_EQ(printed.lines.size(), std::size(Cases)) << build << ": " << printed.err;
    for (std::size_t i = 0; i < std::size(Cases); ++i)
        EXPECT_EQ(printed.lines[i], Cases[i].text) << build << ": \"" << Cases[i].format << "\" of " << Cases[i].value;
}

TEST(WindowsFormats, LinuxBuildPrintsAsC99Says) {
    // Each build has its own directory, so that parallel tests do not overwrite each other's input
    // and output.
    const fs::path work = fs::path(QX_BINARY_DIR) / "windows-runs" / "formats" / "linux";
    // A hung program is ended after 60 seconds, which then shows as a non-zero status.
    ExpectTheTable(Print("timeout 60 '" + std::string(QX_BINARY_DIR) + "/qxformat'", work), "linux");
}

TEST(WindowsFormats, WindowsBuildPrintsAsC99Says) {
    QX_NEEDS_WINDOWS_BUILD();
    const fs::path work = fs::path(QX_BINARY_DIR) / "windows-runs" / "formats" / "windows";
    ExpectTheTable(Print(windows::WineCommand("qxformat.exe", "", 60), work), "windows");
}

}  // namespace
