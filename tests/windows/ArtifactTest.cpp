// The Windows build's files as users get them, checked from their bytes:
// the plug-in is a 64-bit DLL that exports only _mod_descrip, carries its
// version resource and needs no DLL beyond those of Windows itself (the
// MinGW runtime is linked in); the same holds for qxhost.exe's imports.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "tests/ProductVersion.h"
#include "tests/windows/PeFile.h"
#include "tests/windows/WindowsBuild.h"

namespace {

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// DLLs that every 64-bit Windows has; the C runtime is the system's msvcrt.
const std::set<std::string> SystemDlls = {"kernel32.dll", "user32.dll", "gdi32.dll", "advapi32.dll", "msvcrt.dll",
                                          "ntdll.dll",    "shell32.dll", "ole32.dll", "oleaut32.dll", "ws2_32.dll"};

void ExpectOnlySystemImports(const pe::File& file, const std::string& name) {
    EXPECT_FALSE(file.imports.empty()) << name << " imports nothing; the reader missed its imports";
    for (const pe::Import& import : file.imports)
        EXPECT_TRUE(SystemDlls.count(Lower(import.library)))
            << name << " needs " << import.library << (import.delayed ? " (delay-loaded)" : "")
            << ", which Windows does not ship";
}

pe::File ReadBuilt(const std::string& name) {
    pe::File file = pe::ReadFile((windows::BuildDir() / name).string());
    EXPECT_EQ(file.error, "");
    return file;
}

TEST(WindowsArtifact, PluginIsA64BitDllExportingOnlyTheDescriptor) {
    QX_NEEDS_WINDOWS_BUILD();
    const pe::File file = ReadBuilt("QX_cRotate.p");
    EXPECT_EQ(file.machine, pe::MachineAmd64);
    EXPECT_EQ(file.magic, pe::Pe32Plus);
    EXPECT_TRUE(file.characteristics & pe::FileIsDll);
    EXPECT_EQ(file.exportNames, std::vector<std::string>{"_mod_descrip"});
    EXPECT_EQ(file.exportedFunctions, 1u) << "exports by ordinal alone besides the named one";
}

TEST(WindowsArtifact, PluginCarriesItsVersionResourceAlone) {
    QX_NEEDS_WINDOWS_BUILD();
    const pe::File file = ReadBuilt("QX_cRotate.p");
    EXPECT_EQ(file.resourceTypes, std::vector<unsigned>{pe::ResourceVersion});
    ASSERT_TRUE(file.version.present);
    EXPECT_EQ(file.version.fileVersion, (std::array<unsigned, 4>{0, 2, 2, 0}));
    // The product version is the tree's VERSION (1.0.0 gives 1.0.0.0).
    const std::array<unsigned, 4> product = qxtest::ProductVersionQuad();
    EXPECT_EQ(file.version.productVersion, product);
    const std::string productText = std::to_string(product[0]) + "." + std::to_string(product[1]) + "." +
                                    std::to_string(product[2]) + ".0";
    const std::map<std::string, std::string> expected = {
        {"FileDescription", "Lightwave3D Plugin"}, {"OriginalFilename", "QX_cRotate.dll"},
        {"FileVersion", "0.2.2.0"},                {"ProductVersion", productText}};
    for (const auto& [key, value] : expected) {
        auto found = file.version.strings.find(key);
        ASSERT_NE(found, file.version.strings.end()) << "no " << key << " in the version strings";
        EXPECT_EQ(found->second, value) << key;
    }
}

TEST(WindowsArtifact, PluginNeedsOnlyWindowsAndAsksTheDesktop) {
    QX_NEEDS_WINDOWS_BUILD();
    const pe::File file = ReadBuilt("QX_cRotate.p");
    ExpectOnlySystemImports(file, "QX_cRotate.p");
    // Panel placement asks the real desktop window for its client rectangle.
    std::set<std::string> user32;
    for (const pe::Import& import : file.imports)
        if (Lower(import.library) == "user32.dll") user32.insert(import.functions.begin(), import.functions.end());
    EXPECT_TRUE(user32.count("GetDesktopWindow"));
    EXPECT_TRUE(user32.count("GetClientRect"));
}

// The module formats text with MinGW's C99 printf, never with msvcrt's,
// which rounds halfway cases away from zero and cuts the digits of large
// values (wine's msvcrt does not, so only the imports tell).
TEST(WindowsArtifact, PluginFormatsWithoutMsvcrtPrintf) {
    QX_NEEDS_WINDOWS_BUILD();
    const pe::File file = ReadBuilt("QX_cRotate.p");
    for (const pe::Import& import : file.imports)
        for (const std::string& function : import.functions)
            EXPECT_EQ(function.find("sprintf"), std::string::npos) << "imports " << function << " from " << import.library;
}

// Sine and cosine are msvcrt's, which reduce large angles exactly, not
// MinGW's x87 ones; both the module and the host, so that they agree.
TEST(WindowsArtifact, SineAndCosineComeFromMsvcrt) {
    QX_NEEDS_WINDOWS_BUILD();
    for (const char* name : {"QX_cRotate.p", "qxhost.exe"}) {
        std::set<std::string> msvcrt;
        for (const pe::Import& import : ReadBuilt(name).imports)
            if (Lower(import.library) == "msvcrt.dll") msvcrt.insert(import.functions.begin(), import.functions.end());
        EXPECT_TRUE(msvcrt.count("sin") && msvcrt.count("cos")) << name << " has its own sine and cosine";
    }
}

TEST(WindowsArtifact, HostIsA64BitProgramNeedingOnlyWindows) {
    QX_NEEDS_WINDOWS_BUILD();
    const pe::File file = ReadBuilt("qxhost.exe");
    EXPECT_EQ(file.machine, pe::MachineAmd64);
    EXPECT_EQ(file.magic, pe::Pe32Plus);
    EXPECT_TRUE(file.characteristics & pe::FileIsExecutable);
    EXPECT_FALSE(file.characteristics & pe::FileIsDll);
    ExpectOnlySystemImports(file, "qxhost.exe");
}

// A cut or damaged file gives an error, not a crash or a read out of bounds
// (the ASan build runs this too when the Windows build is there).
TEST(WindowsArtifact, ReaderRefusesCutFiles) {
    QX_NEEDS_WINDOWS_BUILD();
    std::ifstream in(windows::BuildDir() / "QX_cRotate.p", std::ios::binary);
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 4096u);
    for (std::size_t size : {std::size_t{0}, std::size_t{2}, std::size_t{0x40}, std::size_t{0x100}, std::size_t{0x200},
                             bytes.size() / 2}) {
        const pe::File file = pe::Read(std::vector<unsigned char>(bytes.begin(), bytes.begin() + static_cast<long>(size)));
        EXPECT_NE(file.error, "") << "a file cut to " << size << " bytes was read as whole";
    }
    std::vector<unsigned char> noPe = bytes;
    noPe[0x3C] = 0xFF;
    noPe[0x3D] = 0xFF;
    EXPECT_NE(pe::Read(noPe).error, "");
}

}  // namespace
