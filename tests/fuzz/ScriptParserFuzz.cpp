// Any bytes are safe input for the script parser: it parses them or says
// why not, and never crashes or hangs.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "qxhost/script/Script.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<qxhost::Statement> statements;
    std::string error;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    bool ok = qxhost::ParseScript("fuzz.qxs", text, &statements, &error);
    if (ok != error.empty() && ok) __builtin_trap();
    return 0;
}
