// Batch page requests come from the engine over the link: any text must be read without a
// crash, a hang or unbounded memory, and every result must be one the reader gives. Graph
// files are never looked for: a name's length decides whether it is found or fails to read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "graph/renderer/file/gra_batch.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quorin::graph;
    const std::string_view request(reinterpret_cast<const char*>(data), size);
    GraPageSpec page;
    GraBatchOutput out;
    const int result = ReadBatchPageRequest(
        page, request,
        [](GraSpec&, const std::string& name) {
            return name.size() % 7 == 6 ? 4 : name.size() % 5 == 4 ? 12 : 0;
        },
        "Arial", out);
    const bool known =
        result == 0 || (result <= -2 && result >= -4) || (result <= -100 && result >= -110);
    if (!known) std::abort();
    return 0;
}
