/*
 * Turns each unusable input into a false return and a one-line message in *error; the file-system
 * queries take an error_code so that they report failures instead of throwing. A script's path is
 * first sorted by file type: pipes and character devices go straight to reading, everything else
 * through CheckInputFile. ReadStream then counts the bytes itself, so the limit holds even for a
 * source with no known size or a file that grows after the check. Dropping a byte order mark is a
 * separate step for the caller, on text already read.
 */
#include "qxhost/io/InputFile.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "qxhost/io/FileIdentity.h"
#include "qxhost/io/Path.h"

namespace qxhost {

namespace fs = std::filesystem;

namespace {

std::string TooLarge(const std::string& name, const char* what, std::uintmax_t limit) {
    return name + ": larger than " + ByteCount(limit) + ", the most the host reads as a " + what;
}

}  // namespace

std::string ByteCount(std::uintmax_t bytes) {
    // Zero is a multiple of everything and would read "0 MiB", so it is kept out: 67108864 gives
    // "64 MiB", 1500000 gives "1500000 bytes", 0 gives "0 bytes".
    if (bytes != 0 && bytes % (std::uintmax_t{1} << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
    return std::to_string(bytes) + " bytes";
}

bool CheckInputFile(const std::string& path, const char* what, std::uintmax_t limit, std::string* error) {
    std::error_code ec;
    const fs::path file = SystemPath(path);
    const fs::file_status status = fs::status(file, ec);
    // Tested before ec, which a missing file may set as well; the other order could hide the plain
    // message.
    if (status.type() == fs::file_type::not_found) {
        *error = path + ": no such file";
        return false;
    }
    if (ec) {
        *error = path + ": cannot be read: " + ec.message();
        return false;
    }
    if (status.type() != fs::file_type::regular) {
        *error = path + ": " + NotRegularFile(status.type()) + "; a " + what + " is read from a regular file";
        return false;
    }
    const std::uintmax_t size = fs::file_size(file, ec);
    if (ec) {
        *error = path + ": cannot be read: " + ec.message();
        return false;
    }
    if (size > limit) {
        *error = TooLarge(path, what, limit);
        return false;
    }
    return true;
}

bool ReadScriptFile(const std::string& path, std::string* text, std::string* error) {
    std::error_code ec;
    const fs::path file = SystemPath(path);
    // A failure here is not reported: the type is then no stream, and CheckInputFile repeats the
    // query and says why.
    const fs::file_type type = fs::status(file, ec).type();
    // A missing file is told by CheckInputFile, as for every input. A pipe or a terminal-like device (/dev/stdin, /dev/null) is read up
    // to the limit; a file's size is known before it is read.
    const bool stream = type == fs::file_type::fifo || type == fs::file_type::character;
    if (!stream && !CheckInputFile(path, "script", MaxScriptBytes, error)) return false;
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        *error = path + ": cannot be read";
        return false;
    }
    return ReadStream(in, path, "script", MaxScriptBytes, text, error);
}

bool AsUtf8Text(const std::string& name, const char* what, std::string* text, std::string* error) {
    // Text shorter than a mark, even empty, just compares unequal.
    if (text->compare(0, 3, "\xEF\xBB\xBF") == 0) {
        text->erase(0, 3);
        return true;
    }
    // The little-endian UTF-32 mark FF FE 00 00 starts with the UTF-16 one, so the first test
    // covers both. The big-endian one starts with zero bytes and needs its length given.
    if (text->compare(0, 2, "\xFF\xFE") == 0 || text->compare(0, 2, "\xFE\xFF") == 0 ||
        text->compare(0, 4, std::string("\0\0\xFE\xFF", 4)) == 0) {
        *error = name + ": is UTF-16 or UTF-32 text; a " + what + " is read as UTF-8 (save it as UTF-8)";
        return false;
    }
    return true;
}

bool ReadStream(std::istream& in, const std::string& name, const char* what, std::uintmax_t limit,
                std::string* text, std::string* error) {
    text->clear();
    // read() rather than stream iterators: a read error (a folder given as
    // standard input) sets badbit instead of throwing.
    char buffer[65536];
    while (in) {
        in.read(buffer, sizeof buffer);
        // The last, short read sets the stream's fail state but still delivers bytes; they are
        // counted and appended before the loop ends.
        const std::streamsize got = in.gcount();
        if (got <= 0) break;
        // Checked before appending, so *text never grows past the limit; exactly `limit` bytes
        // pass.
        if (text->size() + static_cast<std::uintmax_t>(got) > limit) {
            text->clear();
            *error = TooLarge(name, what, limit);
            return false;
        }
        text->append(buffer, static_cast<std::size_t>(got));
    }
    if (in.bad()) {
        *error = name + ": cannot be read";
        return false;
    }
    return true;
}

}  // namespace qxhost
