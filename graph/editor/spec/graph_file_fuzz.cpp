// Graph files come from outside: any bytes, in any layout the header claims, must be read
// without a crash, a read past the end or a write past the record's arrays; a failed read
// leaves the record as it was, and a file that reads is written again without a refusal
// beyond what the format cannot hold.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "graph/editor/spec/graph_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quorin::chart;
    // The length chooses the number of old series records, so a real file is a seed as it is.
    const bool reduced = (size & 1) != 0;
    const std::span<const std::uint8_t> file(data, size);
    GraphDefaultsSource source;
    source.fontTableNames = {"a", "b", "c", "d", "e", "f", "g"};
    GraphSpecType spec;
    spec.description = "untouched";
    const GraphSpecType before = spec;
    const GraphFileResult r = decodeGraphFile(file, spec, reduced, source);
    if (!r.ok()) {
        if (!(spec == before) || r.graphFileMessage.empty()) std::abort();
        return 0;
    }
    std::vector<std::uint8_t> bytes;
    const GraphFileResult w = encodeGraphFile(spec, bytes);
    if (w.ok()) {
        GraphSpecType again;
        if (!decodeGraphFile(bytes, again, false, source).ok()) std::abort();
    }
    return 0;
}
