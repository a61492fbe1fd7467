// Batch graph requests come from the engine over the link: any text must be read without a
// crash, a hang or unbounded memory. The graph file is never looked for.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "graph/renderer/file/gra_batch.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quorin::graph;
    const std::string_view request(reinterpret_cast<const char*>(data), size);
    GraSpec spec;
    GraBatchOutput out;
    ReadBatchRequest(
        spec, request,
        [](GraSpec&, const std::string& name) { return name.size() % 7 == 6 ? 4 : 0; }, out);
    return 0;
}
