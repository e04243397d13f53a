/*
 * Tests that the tables and the segments or sections named in an ELF or PE header end inside the
 * file. CheckLibraryFile takes the size of the whole file and loads at most its first HeaderBytes,
 * and CheckLibraryImage picks the parser for the platform. Both parsers work alike: Bytes::Read
 * fetches a field if it was loaded, Within compares a range with the file size, and Cut words the
 * refusal. Two lengths are in play, the loaded bytes and the whole file, and they must not be
 * swapped. The first failed test sets *why and ends the check.
 */
#include "qxhost/loader/ImageCheck.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "qxhost/io/Path.h"

namespace qxhost {

namespace {

// Headers and their tables sit at the file's start; more is not read.
constexpr std::uint64_t HeaderBytes = 1u << 20;

// A view of the loaded bytes with the byte order of their numbers. It owns nothing, so the image
// must outlive it.
struct Bytes {
    std::string_view data;
    bool little = true;

    // The n-byte unsigned integer at `at`; false when it lies past the end.
    bool Read(std::uint64_t at, int n, std::uint64_t* value) const {
        // Testing `at` first keeps the subtraction from wrapping. With 100 bytes loaded, 4 bytes
        // at 98 fail, as 100 - 98 leaves 2.
        if (at > data.size() || data.size() - at < static_cast<std::uint64_t>(n)) return false;
        std::uint64_t v = 0;
        for (int i = 0; i < n; ++i) {
            // Goes from the most significant byte down in either order: little-endian 03 00 takes
            // data[at + 1] = 0, then data[at] = 3, and gives 3.
            const auto byte = static_cast<unsigned char>(data[at + static_cast<std::uint64_t>(little ? n - 1 - i : i)]);
            v = (v << 8) | byte;
        }
        *value = v;
        return true;
    }
};

// True when [offset, offset + size) lies within a file of `fileSize` bytes.
bool Within(std::uint64_t offset, std::uint64_t size, std::uint64_t fileSize) {
    // Subtracts instead of adding, since both numbers come from the file and their sum could wrap
    // round to a small one. Offset 100 with size 50 fails in a file of 120 bytes: 50 is more than
    // 20.
    return offset <= fileSize && size <= fileSize - offset;
}

std::string Cut(const std::string& what, std::uint64_t end, std::uint64_t fileSize) {
    return "the file is cut short: " + what + " ends at byte " + std::to_string(end) + ", past the file's end (" +
           std::to_string(fileSize) + " bytes)";
}

}  // namespace

bool CheckElfImage(std::string_view image, std::uint64_t fileSize, std::string* why) {
    // Sixteen bytes guarantee that image[4] and image[5] exist. The literal is split because E is
    // a hex digit and would join the \x7f escape.
    if (image.size() < 16 || image.substr(0, 4) != std::string_view("\x7f" "ELF", 4)) {
        *why = "no ELF header (not a library of this system)";
        return false;
    }
    const char elfClass = image[4], order = image[5];
    if ((elfClass != 1 && elfClass != 2) || (order != 1 && order != 2)) {
        *why = "an ELF header of unknown class or byte order";
        return false;
    }
    const bool wide = elfClass == 2;
    const Bytes b{image, order == 1};
    std::uint64_t type = 0, phoff = 0, phentsize = 0, phnum = 0;
    // The 64-bit and 32-bit layouts hold the same fields at different places; `wide` picks the
    // offset and, for addresses, the width.
    const bool header = b.Read(16, 2, &type) && b.Read(wide ? 0x20 : 0x1C, wide ? 8 : 4, &phoff) &&
                        b.Read(wide ? 0x36 : 0x2A, 2, &phentsize) && b.Read(wide ? 0x38 : 0x2C, 2, &phnum);
    if (!header) {
        *why = Cut("the ELF header", wide ? 64 : 52, fileSize);
        return false;
    }
    if (type != 3) {
        *why = "an ELF file that is not a shared library (type " + std::to_string(type) + ")";
        return false;
    }
    const std::uint64_t entry = wide ? 56 : 32;
    // Entries may be longer than the known layout but not shorter, or the loop below would read
    // fields of the next entry.
    if (phnum == 0 || phnum == 0xFFFF || phentsize < entry) {
        *why = "an ELF library without a usable program header table";
        return false;
    }
    // Both factors are 16-bit fields, so the product cannot overflow. Once this test passes,
    // neither can phoff + i * phentsize in the loop.
    if (!Within(phoff, phnum * phentsize, fileSize)) {
        *why = Cut("the program header table", phoff + phnum * phentsize, fileSize);
        return false;
    }
    // The loader does not read the section headers, but they come last in
    // the file: where they are cut, so is the file.
    std::uint64_t shoff = 0, shentsize = 0, shnum = 0;
    // A field that was not loaded or a zero offset skips this test instead of failing it, so a
    // library without section headers passes.
    if (b.Read(wide ? 0x28 : 0x20, wide ? 8 : 4, &shoff) && b.Read(wide ? 0x3A : 0x2E, 2, &shentsize) &&
        b.Read(wide ? 0x3C : 0x30, 2, &shnum) && shoff != 0 && !Within(shoff, shnum * shentsize, fileSize)) {
        *why = Cut("the section header table", shoff + shnum * shentsize, fileSize);
        return false;
    }
    for (std::uint64_t i = 0; i < phnum; ++i) {
        const std::uint64_t at = phoff + i * phentsize;
        std::uint64_t offset = 0, size = 0;
        // The table lies within the file by now, but it may still reach past the loaded bytes, and
        // then Read fails.
        if (!b.Read(wide ? at + 8 : at + 4, wide ? 8 : 4, &offset) ||
            !b.Read(wide ? at + 32 : at + 16, wide ? 8 : 4, &size)) {
            *why = "the program header table lies beyond the headers the host reads";
            return false;
        }
        // A segment that takes no bytes from the file may carry any offset.
        if (size != 0 && !Within(offset, size, fileSize)) {
            *why = Cut("segment " + std::to_string(i + 1), offset + size, fileSize);
            return false;
        }
    }
    return true;
}

bool CheckPeImage(std::string_view image, std::uint64_t fileSize, std::string* why) {
    const Bytes b{image, true};
    std::uint64_t peAt = 0, signature = 0, sections = 0, optional = 0;
    if (image.size() < 64 || image.substr(0, 2) != "MZ" || !b.Read(0x3C, 4, &peAt)) {
        *why = "no PE header (not a library of this system)";
        return false;
    }
    // The fields are counted from the signature at peAt, and the fixed part is 24 bytes long. A
    // failed read means either a short file or a header past the loaded bytes, and the message
    // tells which.
    if (!b.Read(peAt, 4, &signature) || !b.Read(peAt + 6, 2, &sections) || !b.Read(peAt + 20, 2, &optional)) {
        *why = peAt + 24 > fileSize ? Cut("the PE header", peAt + 24, fileSize) : "a PE header beyond the headers the host reads";
        return false;
    }
    if (signature != 0x4550) {
        *why = "no PE header (not a library of this system)";
        return false;
    }
    // The section table follows the optional header, whose size varies: peAt 128 and an optional
    // header of 240 bytes put it at 392.
    const std::uint64_t table = peAt + 24 + optional;
    if (!Within(table, sections * 40, fileSize)) {
        *why = Cut("the section table", table + sections * 40, fileSize);
        return false;
    }
    for (std::uint64_t i = 0; i < sections; ++i) {
        const std::uint64_t at = table + i * 40;
        std::uint64_t size = 0, offset = 0;
        if (!b.Read(at + 16, 4, &size) || !b.Read(at + 20, 4, &offset)) {
            *why = "the section table lies beyond the headers the host reads";
            return false;
        }
        if (size != 0 && !Within(offset, size, fileSize)) {
            *why = Cut("section " + std::to_string(i + 1), offset + size, fileSize);
            return false;
        }
    }
    return true;
}

bool CheckLibraryImage(std::string_view image, std::uint64_t fileSize, std::string* why) {
#ifdef _WIN32
    return CheckPeImage(image, fileSize, why);
#else
    return CheckElfImage(image, fileSize, why);
#endif
}

bool CheckLibraryFile(const std::string& path, std::string* why) {
    std::error_code ec;
    const std::filesystem::path file = SystemPath(path);
    const std::uint64_t size = std::filesystem::file_size(file, ec);
    std::ifstream in(file, std::ios::binary);
    // `ec` must be tested before `size` is used, since a failed file_size returns the largest
    // value of its type.
    if (ec || !in) {
        *why = "cannot be read";
        return false;
    }
    std::string head(static_cast<std::size_t>(size < HeaderBytes ? size : HeaderBytes), '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    // Keeps only what was really read, while `size` stays that of the whole file.
    head.resize(static_cast<std::size_t>(in.gcount()));
    return CheckLibraryImage(head, size, why);
}

}  // namespace qxhost
