// Reads arbitrary text as option lists and as a scene: nothing may crash, a list must read
// back from its own text, and a scene the kit takes must dump, load and dump to the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/gfx/kit.h"

using namespace quorin::gfx::kit;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string error;
    if (const auto options = ParseOptions(text, error)) {
        const auto again = ParseOptions(FormatOptions(*options), error);
        if (!again || *again != *options) std::abort();
    }
    Kit kit;
    if (!kit.Load(text)) return 0;
    for (const bool net : {false, true}) {
        const std::string dump = kit.Dump(kit.Find("/"), net);
        Kit copy;
        if (!copy.Load(dump) || copy.Dump(copy.Find("/"), net) != dump) std::abort();
    }
    return 0;
}
