// Any bytes as the start of a module file, of that size or longer: the
// check before the system loader reads only what it was given, and says
// why it refuses.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "qxhost/loader/ImageCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view image(reinterpret_cast<const char*>(data), size);
    for (std::uint64_t fileSize : {std::uint64_t{size}, std::uint64_t{size} + 4096, ~std::uint64_t{0}}) {
        std::string why;
        if (!qxhost::CheckElfImage(image, fileSize, &why) && why.empty()) std::abort();
        why.clear();
        if (!qxhost::CheckPeImage(image, fileSize, &why) && why.empty()) std::abort();
    }
    return 0;
}
