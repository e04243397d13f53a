/*
 * Turns the bytes of a PE32+ image into a File: headers first, then the section table, then the
 * export, import, resource and delay-import directories. All of them read through one Reader,
 * whose first error sticks and makes later reads give 0, so the parsers run on without checking
 * each read and their loops stop on Failed. The section table must reach the Reader before a
 * directory is read, because addresses are turned into file offsets through it. Fields filled
 * before an error stay in the File beside the error text.
 */
#include "tests/windows/PeFile.h"

#include <fstream>
#include <iterator>

namespace pe {

namespace {

// One section header's mapping: rawSize bytes at rawOffset in the file appear at relative virtual
// address `address`.
struct Section {
    std::uint32_t address, rawSize, rawOffset;
};

// Little-endian reads at file offsets and at relative virtual addresses;
// the first read out of bounds records an error and every read after it
// gives 0.
class Reader {
public:
    // Keeps a reference, not a copy: the bytes must outlive the Reader.
    explicit Reader(const std::vector<unsigned char>& bytes) : bytes_(bytes) {}

    bool Failed() const { return !error_.empty(); }
    const std::string& Error() const { return error_; }
    // Keeps the first reason, since later failures are usually consequences of it.
    void Fail(const std::string& why) {
        if (error_.empty()) error_ = why;
    }

    // `width` is 1 to 4 bytes. The offset is compared with the size before the subtraction, so
    // neither side can wrap for a huge offset.
    std::uint32_t At(std::size_t offset, int width) {
        if (Failed() || offset > bytes_.size() || bytes_.size() - offset < static_cast<std::size_t>(width)) {
            Fail("read past the end of the file at offset " + std::to_string(offset));
            return 0;
        }
        std::uint32_t value = 0;
        // Goes from the highest byte down: 4D 5A read with width 2 gives 0x5A4D.
        for (int i = width - 1; i >= 0; --i) value = value << 8 | bytes_[offset + static_cast<std::size_t>(i)];
        return value;
    }
    std::uint64_t At64(std::size_t offset) {
        return At(offset, 4) | static_cast<std::uint64_t>(At(offset + 4, 4)) << 32;
    }

    void SetSections(std::vector<Section> sections) { sections_ = std::move(sections); }

    // The file offset of a relative virtual address, inside a section's raw data.
    std::size_t Offset(std::uint32_t rva) {
        for (const Section& s : sections_) {
            // With address 0x1000, rawSize 0x200 and rawOffset 0x400, rva 0x1010 gives 0x410,
            // while 0x1200 is already outside. The first comparison keeps the subtraction from
            // wrapping.
            if (rva >= s.address && rva - s.address < s.rawSize) return std::size_t{s.rawOffset} + (rva - s.address);
        }
        Fail("address " + std::to_string(rva) + " lies in no section's data");
        // The end of the file, so that a read at the returned offset is out of bounds as well.
        return bytes_.size();
    }
    std::uint32_t Rva(std::uint32_t rva, int width) { return At(Offset(rva), width); }

    // A zero-terminated text at an address.
    std::string Text(std::uint32_t rva) {
        // Only the start is looked up; the characters after it are read at consecutive file
        // offsets. A read past the end gives 0, which ends the loop with the error set.
        std::size_t at = Offset(rva);
        std::string text;
        while (!Failed()) {
            char c = static_cast<char>(At(at++, 1));
            if (c == 0) break;
            text += c;
            if (text.size() > 4096) Fail("a name runs on without end");
        }
        return text;
    }

private:
    const std::vector<unsigned char>& bytes_;
    std::vector<Section> sections_;
    std::string error_;
};

// A data directory entry; size 0 means the file has no such table, and the readers below return at
// once.
struct Directory {
    std::uint32_t rva = 0, size = 0;
};

// Fills the function count and the names separately, since a function exported by ordinal alone
// has no name. After a failed lookup the name count reads as 0 and the loop does not start.
void ReadExports(Reader& r, Directory dir, File& file) {
    if (dir.size == 0) return;
    const std::size_t at = r.Offset(dir.rva);
    file.exportedFunctions = r.At(at + 20, 4);
    const std::uint32_t names = r.At(at + 24, 4);
    const std::uint32_t nameTable = r.At(at + 32, 4);
    for (std::uint32_t i = 0; i < names && !r.Failed(); ++i) file.exportNames.push_back(r.Text(r.Rva(nameTable + 4 * i, 4)));
}

// The names a thunk table lists, until its zero entry.
std::vector<std::string> ThunkNames(Reader& r, std::uint32_t table) {
    std::vector<std::string> names;
    for (std::uint32_t i = 0; !r.Failed(); ++i) {
        const std::uint64_t thunk = r.At64(r.Offset(table + 8 * i));
        if (thunk == 0) break;
        // The top bit marks an import by ordinal, held in the low 16 bits: 0x8000000000000010
        // becomes "#16". Otherwise the thunk is the address of a two-byte hint followed by the
        // name.
        if (thunk >> 63) names.push_back("#" + std::to_string(thunk & 0xFFFF));
        else names.push_back(r.Text(static_cast<std::uint32_t>(thunk) + 2));  // past the hint
        if (names.size() > 100000) r.Fail("an import table runs on without end");
    }
    return names;
}

void ReadImports(Reader& r, Directory dir, File& file) {
    if (dir.size == 0) return;
    for (std::uint32_t at = dir.rva; !r.Failed(); at += 20) {
        const std::uint32_t lookup = r.Rva(at, 4), name = r.Rva(at + 12, 4), bound = r.Rva(at + 16, 4);
        // An all-zero descriptor ends the table. A failed read gives zeros too, so it also leaves
        // here, before an empty import is added.
        if (lookup == 0 && name == 0 && bound == 0) break;
        // Without a lookup table the names are taken from the address table, which holds the same
        // thunks in the file until a loader overwrites it.
        file.imports.push_back(Import{r.Text(name), ThunkNames(r, lookup ? lookup : bound), false});
        if (file.imports.size() > 10000) r.Fail("the import directory runs on without end");
    }
}

// Appends to the list ReadImports began, so the limit of 10000 counts both kinds together.
// Descriptors are 32 bytes here, and a zero name ends them.
void ReadDelayImports(Reader& r, Directory dir, File& file) {
    if (dir.size == 0) return;
    for (std::uint32_t at = dir.rva; !r.Failed(); at += 32) {
        const std::uint32_t name = r.Rva(at + 4, 4), names = r.Rva(at + 16, 4);
        if (name == 0) break;
        file.imports.push_back(Import{r.Text(name), ThunkNames(r, names), true});
        if (file.imports.size() > 10000) r.Fail("the delay-import directory runs on without end");
    }
}

// Leaves `at` just past the terminator, or where reading stopped at `end`. Each code unit from
// 0x80 up becomes one '?', so a surrogate pair gives two.
std::string Utf16(Reader& r, std::size_t& at, std::size_t end) {
    std::string text;
    while (at + 2 <= end && !r.Failed()) {
        const std::uint32_t c = r.At(at, 2);
        at += 2;
        if (c == 0) break;
        text += c < 0x80 ? static_cast<char>(c) : '?';
    }
    return text;
}

// Rounds the distance from `base`, not the file offset itself: with base 0x402, 0x409 becomes
// 0x40A, eight bytes in.
std::size_t Align4(std::size_t at, std::size_t base) { return base + ((at - base + 3) & ~std::size_t{3}); }

// One node of the version tree: length, value length, type, key, value,
// children, each part aligned to four bytes from the resource's start.
void ReadVersionNode(Reader& r, std::size_t at, std::size_t limit, std::size_t base, const std::string& parent,
                     VersionInfo& info, int depth) {
    const std::size_t length = r.At(at, 2), valueLength = r.At(at + 2, 2), type = r.At(at + 4, 2);
    const std::size_t end = at + length;
    // Six bytes are the three header fields. Checking `end` against the parent's end keeps
    // children nested, and the depth limit bounds the recursion.
    if (length < 6 || end > limit || depth > 4) return r.Fail("a version resource node does not fit its parent");
    std::size_t p = at + 6;
    const std::string key = Utf16(r, p, end);
    p = Align4(p, base);
    // Type 1 is text, whose length counts UTF-16 units: a valueLength of 6 means 12 bytes.
    const std::size_t valueBytes = type == 1 ? 2 * valueLength : valueLength;
    // Alignment can carry `p` past `end`; the minimum then leaves 0 bytes, so just an empty value
    // fits, and the unsigned subtraction cannot wrap.
    if (valueBytes > end - std::min(p, end)) return r.Fail("the value of '" + key + "' does not fit its node");
    if (depth == 0) {
        if (key != "VS_VERSION_INFO") return r.Fail("the version resource starts with '" + key + "'");
        if (valueBytes >= 52 && r.At(p, 4) == 0xFEEF04BD) {
            // Two 16-bit parts per word: 0x00010002 and 0x00030004 give 1, 2, 3, 4.
            auto split = [](std::uint32_t high, std::uint32_t low) {
                return std::array<unsigned, 4>{high >> 16, high & 0xFFFF, low >> 16, low & 0xFFFF};
            };
            info.fileVersion = split(r.At(p + 8, 4), r.At(p + 12, 4));
            info.productVersion = split(r.At(p + 16, 4), r.At(p + 20, 4));
            info.present = true;
        } else {
            return r.Fail("the version resource has no fixed file information");
        }
    } else if (depth == 3 && parent != "VarFileInfo") {
        std::size_t v = p;
        info.strings[key] = Utf16(r, v, p + valueBytes);
    }
    p = Align4(p + valueBytes, base);
    // The block's key from depth 1 is handed down unchanged, so at depth 3 `parent` still names
    // the block rather than the language table.
    const std::string scope = depth == 1 ? key : parent;
    while (p + 6 <= end && !r.Failed()) {
        const std::size_t childLength = r.At(p, 2);
        // Zero bytes after the last child are accepted as padding; passed on, they would fail as a
        // node shorter than its header.
        if (childLength == 0) break;
        ReadVersionNode(r, p, end, base, scope, info, depth + 1);
        p = Align4(p + childLength, base);
    }
}

void ReadResources(Reader& r, Directory dir, File& file) {
    if (dir.size == 0) return;
    const std::size_t root = r.Offset(dir.rva);
    // The first entry under an entry: a subdirectory's first child.
    auto entries = [&](std::size_t table) {
        std::vector<std::pair<std::uint32_t, std::uint32_t>> list;
        // Named entries and numbered ones are counted in separate fields but stand in one array.
        const std::uint32_t count = r.At(table + 12, 2) + r.At(table + 14, 2);
        for (std::uint32_t i = 0; i < count && i < 1000 && !r.Failed(); ++i)
            list.emplace_back(r.At(table + 16 + 8 * i, 4), r.At(table + 20 + 8 * i, 4));
        return list;
    };
    for (const auto& [id, target] : entries(root)) {
        if (id >> 31) continue;  // a named type
        file.resourceTypes.push_back(id);
        if (id != ResourceVersion) continue;
        std::uint32_t node = target;
        for (int level = 0; level < 2 && !r.Failed(); ++level) {  // name, then language
            // The top bit marks a subdirectory and the other bits are its offset from the root:
            // 0x80000018 leads to root + 0x18. The first entry is followed at both levels, so one
            // name and one language are read.
            if (!(node >> 31)) return r.Fail("the version resource's tree is too shallow");
            const auto below = entries(root + (node & 0x7FFFFFFF));
            if (below.empty()) return r.Fail("the version resource has an empty directory");
            node = below.front().second;
        }
        if (node >> 31) return r.Fail("the version resource's tree is too deep");
        // Unlike the directory offsets, the data's location is a relative virtual address and must
        // go through Offset.
        const std::uint32_t dataRva = r.At(root + node, 4), size = r.At(root + node + 4, 4);
        const std::size_t data = r.Offset(dataRva);
        if (r.Failed()) return;
        r.At(data + size - 1, 1);  // the whole resource lies in the file
        if (!r.Failed()) ReadVersionNode(r, data, data + size, data, "", file.version, 0);
    }
}

}  // namespace

File Read(const std::vector<unsigned char>& bytes) {
    File file;
    Reader r(bytes);
    // An empty file ends here too, as its failed read gives 0.
    if (r.At(0, 2) != 0x5A4D) {
        file.error = "no MZ header";
        return file;
    }
    const std::size_t pe = r.At(0x3C, 4);
    if (r.At(pe, 4) != 0x00004550) {
        file.error = r.Failed() ? r.Error() : "no PE signature";
        return file;
    }
    file.machine = static_cast<std::uint16_t>(r.At(pe + 4, 2));
    const std::uint32_t sectionCount = r.At(pe + 6, 2);
    const std::size_t optionalSize = r.At(pe + 20, 2);
    file.characteristics = static_cast<std::uint16_t>(r.At(pe + 22, 2));
    const std::size_t optional = pe + 24;
    file.magic = static_cast<std::uint16_t>(r.At(optional, 2));
    if (file.magic != Pe32Plus) {
        file.error = r.Failed() ? r.Error() : "not a PE32+ file (optional header magic " + std::to_string(file.magic) + ")";
        return file;
    }
    const std::uint32_t directoryCount = r.At(optional + 108, 4);
    auto directory = [&](std::uint32_t index) {
        // A directory past the declared count or the optional header's size counts as absent.
        // Index 13 needs 112 + 8 * 14 = 224 bytes.
        if (index >= directoryCount || 112 + 8 * (index + 1) > optionalSize) return Directory{};
        return Directory{r.At(optional + 112 + 8 * index, 4), r.At(optional + 116 + 8 * index, 4)};
    };
    std::vector<Section> sections;
    const std::size_t table = optional + optionalSize;
    for (std::uint32_t i = 0; i < sectionCount && !r.Failed(); ++i) {
        const std::size_t s = table + 40 * i;
        sections.push_back(Section{r.At(s + 12, 4), r.At(s + 16, 4), r.At(s + 20, 4)});
        // Added as size_t, so that two large 32-bit values do not wrap around in a 64-bit build.
        if (std::size_t{sections.back().rawOffset} + sections.back().rawSize > bytes.size())
            r.Fail("section " + std::to_string(i + 1) + "'s data runs past the end of the file");
    }
    r.SetSections(std::move(sections));
    ReadExports(r, directory(0), file);
    ReadImports(r, directory(1), file);
    ReadResources(r, directory(2), file);
    ReadDelayImports(r, directory(13), file);
    if (r.Failed()) file.error = r.Error();
    return file;
}

// Puts the path before either kind of error, so a failing test names the file.
File ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        File file;
        file.error = path + ": cannot be read";
        return file;
    }
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    File file = Read(bytes);
    if (!file.error.empty()) file.error = path + ": " + file.error;
    return file;
}

}  // namespace pe
