// qxformat: prints numbers through the C library's formatted printing, as
// the module does, so that a test can compare the Linux and the Windows
// builds. Each input line is "FORMAT<tab>VALUE" (VALUE as strtod reads it,
// hexadecimal floats included); each output line is the formatted text.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

int main() {
#if defined(_WIN32)
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    std::string line;
    while (std::getline(std::cin, line)) {
        const std::size_t tab = line.find('\t');
        if (tab == std::string::npos) {
            std::cerr << "qxformat: expected FORMAT<tab>VALUE, got '" << line << "'\n";
            return 2;
        }
        const std::string format = line.substr(0, tab);
        const double value = std::strtod(line.c_str() + tab + 1, nullptr);
        char text[1024];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        const int length = std::snprintf(text, sizeof text, format.c_str(), value);
#pragma GCC diagnostic pop
        if (length < 0 || length >= static_cast<int>(sizeof text)) {
            std::cerr << "qxformat: '" << format << "' gave no text that fits\n";
            return 2;
        }
        std::fwrite(text, 1, static_cast<std::size_t>(length), stdout);
        std::fputc('\n', stdout);
    }
    return 0;
}
