// The look at a module file before the system loader maps it.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "qxhost/loader/ImageCheck.h"

namespace qxhost {
namespace {

void Put(std::string& image, std::size_t at, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) image[at + static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i));
}

std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A real library without its section header table: the load segments alone
// then tell a whole file from a cut one.
TEST(ImageCheck, ElfSegmentsMustLieWithinTheFile) {
    std::string image = ReadAll(std::filesystem::path(QX_BINARY_DIR) / "qxtest-good.p");
    ASSERT_GT(image.size(), 8192u);
    ASSERT_EQ(image[4], 2) << "a 64-bit library";
    Put(image, 0x28, 0, 8);  // no section headers
    std::string why;
    EXPECT_TRUE(CheckElfImage(image, image.size(), &why)) << why;
    EXPECT_FALSE(CheckElfImage(image.substr(0, 4096), 4096, &why));
    EXPECT_NE(why.find("the file is cut short: segment "), std::string::npos) << why;
    EXPECT_FALSE(CheckElfImage(image.substr(0, 40), 40, &why));
    EXPECT_EQ(why, "the file is cut short: the ELF header ends at byte 64, past the file's end (40 bytes)");
    Put(image, 16, 2, 2);  // an executable, not a library
    EXPECT_FALSE(CheckElfImage(image, image.size(), &why));
    EXPECT_EQ(why, "an ELF file that is not a shared library (type 2)");
}

// A PE image: headers, then a section table whose sections' data must lie
// within the file.
TEST(ImageCheck, PeSectionsMustLieWithinTheFile) {
    std::string image(1024, '\0');
    image[0] = 'M';
    image[1] = 'Z';
    Put(image, 0x3C, 0x80, 4);
    image.replace(0x80, 4, std::string("PE\0\0", 4));
    Put(image, 0x80 + 6, 1, 2);     // one section
    Put(image, 0x80 + 20, 0xF0, 2); // optional header size
    const std::size_t section = 0x80 + 24 + 0xF0;
    Put(image, section + 16, 0x200, 4);  // raw size
    Put(image, section + 20, 0x200, 4);  // raw data offset
    std::string why;
    EXPECT_TRUE(CheckPeImage(image, image.size(), &why)) << why;
    EXPECT_FALSE(CheckPeImage(image.substr(0, 1000), 1000, &why));
    EXPECT_EQ(why, "the file is cut short: section 1 ends at byte 1024, past the file's end (1000 bytes)");
    EXPECT_FALSE(CheckPeImage(image.substr(0, 300), 300, &why));
    EXPECT_EQ(why, "the file is cut short: the section table ends at byte 432, past the file's end (300 bytes)");
    EXPECT_FALSE(CheckPeImage("MZ", 2, &why));
    EXPECT_EQ(why, "no PE header (not a library of this system)");
    EXPECT_FALSE(CheckElfImage(image, image.size(), &why));
    EXPECT_EQ(why, "no ELF header (not a library of this system)");
}

}  // namespace
}  // namespace qxhost
