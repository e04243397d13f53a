/*
 * Turns UTF-8 output into UTF-16 for a Windows console and passes the bytes through unchanged
 * elsewhere. Once UseConsoleText has swapped the stream buffers, text gathers in a ConsoleBuffer
 * until it fills or is flushed, and is then converted up to its last whole character.
 * WriteStandardError joins the same path when standard error is a console, so its text and
 * std::cerr's keep their order. One lock covers the draining of both streams.
 */
#include "qxhost/io/Console.h"

#include <cstdio>

#ifdef _WIN32
#include <windows.h>

#include <algorithm>
#include <iostream>
#include <mutex>
#include <streambuf>
#include <string>

#include "qxhost/io/Path.h"
#endif

namespace qxhost {

// Steps back at most four bytes to the last lead byte and compares the length it announces with
// the bytes present. For "a" followed by 0xC3 the lead is at 1, needs two bytes and has one, so
// the result is 1. Four continuation bytes in a row are passed on whole.
std::size_t FinishedUtf8(std::string_view text) {
    std::size_t lead = text.size();
    for (int back = 0; back < 4 && lead > 0; ++back) {
        const unsigned char c = static_cast<unsigned char>(text[--lead]);
        if ((c & 0xC0) != 0x80) {
            const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
            return text.size() - lead < length ? lead : text.size();
        }
    }
    return text.size();
}

#ifdef _WIN32

namespace {

std::mutex& ConsoleLock() {
    static std::mutex lock;
    return lock;
}

bool IsConsole(HANDLE handle) {
    DWORD mode = 0;
    return handle != INVALID_HANDLE_VALUE && handle && GetConsoleMode(handle, &mode) != 0;
}

void WriteConsole(HANDLE console, std::string_view text) {
    const std::wstring wide = WideText(text);
    for (std::size_t at = 0; at < wide.size();) {
        DWORD written = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(wide.size() - at, 1u << 15));
        // Gives up on an error or when nothing was written, since the loop would otherwise never
        // advance.
        if (!WriteConsoleW(console, wide.data() + at, chunk, &written, nullptr) || written == 0) return;
        at += written;
    }
}

class ConsoleBuffer : public std::streambuf {
public:
    explicit ConsoleBuffer(HANDLE console) : console_(console) { setp(buffer_, buffer_ + sizeof buffer_); }

    void Write(std::string_view text) {
        std::lock_guard<std::mutex> held(ConsoleLock());
        // What the stream still buffers came earlier, so it goes out first.
        Drain();
        WriteConsole(console_, text);
    }

protected:
    int_type overflow(int_type c) override {
        std::lock_guard<std::mutex> held(ConsoleLock());
        Drain();
        // Draining has emptied the buffer, so there is room for the character that did not fit.
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }

    int sync() override {
        std::lock_guard<std::mutex> held(ConsoleLock());
        Drain();
        return 0;
    }

private:
    // Writes what is complete; keeps an unfinished character for later.
    void Drain() {
        // The caller holds ConsoleLock, which is not recursive, so it must not be taken again
        // here.
        pending_.append(pbase(), pptr());
        setp(buffer_, buffer_ + sizeof buffer_);
        const std::size_t done = FinishedUtf8(pending_);
        WriteConsole(console_, std::string_view(pending_).substr(0, done));
        pending_.erase(0, done);
    }

    HANDLE console_;
    char buffer_[4096];
    std::string pending_;
};

// Never destroyed: the streams flush into them as the process ends.
ConsoleBuffer* errorConsole = nullptr;

}  // namespace

void UseConsoleText() {
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    if (IsConsole(out)) {
        // Text printed so far leaves through the old buffer before it is replaced.
        std::cout.flush();
        std::cout.rdbuf(new ConsoleBuffer(out));
    }
    if (IsConsole(err)) {
        std::cerr.flush();
        errorConsole = new ConsoleBuffer(err);
        std::cerr.rdbuf(errorConsole);
    }
}

void WriteStandardError(std::string_view text) {
    if (errorConsole) {
        errorConsole->Write(text);
        return;
    }
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

#else

void UseConsoleText() {}

void WriteStandardError(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

#endif

}  // namespace qxhost
