/*
 * Converts names between the host's UTF-8 and the system's form, with one set of functions for
 * Windows and one for everything else. On Windows the conversions go through WideText and
 * Utf8Text, which call the system twice: once to measure, once to fill a string of that size.
 * Elsewhere the bytes pass through unchanged. The functions share no state and can be called in
 * any order.
 */
#include "qxhost/io/Path.h"

#ifdef _WIN32
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>
#endif

namespace qxhost {

#ifdef _WIN32

std::wstring WideText(std::string_view text) {
    // The conversion call treats a length of zero as an error, so empty text is answered here.
    if (text.empty()) return std::wstring();
    const int size = static_cast<int>(text.size());
    // With an explicit length no terminator is expected or counted: the two bytes of "é" give n =
    // 1.
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), n);
    return wide;
}

std::string Utf8Text(std::wstring_view text) {
    if (text.empty()) return std::string();
    const int size = static_cast<int>(text.size());
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), size, narrow.data(), n, nullptr, nullptr);
    return narrow;
}

std::filesystem::path SystemPath(std::string_view name) { return std::filesystem::path(WideText(name)); }

std::string PathText(const std::filesystem::path& path) { return Utf8Text(path.native()); }

bool ValidName(const std::string& name, std::string* error) {
    // Only measures, with no output buffer. The flag makes a malformed sequence return 0 where
    // WideText would substitute; an empty name would return 0 too, so it is accepted first.
    if (name.empty() || MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name.data(),
                                            static_cast<int>(name.size()), nullptr, 0) > 0)
        return true;
    *error = name + ": is not UTF-8 text; a Windows file name is Unicode";
    return false;
}

std::string FileNameKey(std::string_view name) {
    // Windows drops the dots and blanks that end a name ("a.lws. " opens
    // a.lws), and folds case by the invariant upper case, one letter for
    // one, whatever the user's language.
    if (name != "." && name != "..")
        while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.remove_suffix(1);
    const std::wstring wide = WideText(name);
    // A name of dots and blanks alone, such as "...", has nothing left by now and gets the empty
    // key.
    if (wide.empty()) return std::string();
    const int size = static_cast<int>(wide.size());
    const int n = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, wide.data(), size, nullptr, 0, nullptr,
                                nullptr, 0);
    std::wstring upper(static_cast<std::size_t>(n), L'\0');
    // When the mapping fails the key keeps its case, so it still matches the same spelling.
    if (n <= 0 || LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, wide.data(), size, upper.data(), n, nullptr,
                                nullptr, 0) != n)
        return Utf8Text(wide);
    return Utf8Text(upper);
}

std::vector<std::string> ProgramArguments(int argc, char** argv) {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> args;
    // Without the wide command line, main's arguments are taken as they are.
    if (!wide) {
        args.assign(argv, argv + argc);
        return args;
    }
    for (int i = 0; i < count; ++i) args.push_back(Utf8Text(wide[i]));
    // The pointers and their strings are one allocation, freed by one call, after each string has
    // been copied.
    LocalFree(wide);
    return args;
}

#else

std::filesystem::path SystemPath(std::string_view name) { return std::filesystem::path(std::string(name)); }

std::string PathText(const std::filesystem::path& path) { return path.native(); }

bool ValidName(const std::string&, std::string*) { return true; }

// No folding and no trimming: "A.lws" and "a.lws" are two files here, as are "a" and "a.".
std::string FileNameKey(std::string_view name) { return std::string(name); }

std::vector<std::string> ProgramArguments(int argc, char** argv) { return std::vector<std::string>(argv, argv + argc); }

#endif

}  // namespace qxhost
