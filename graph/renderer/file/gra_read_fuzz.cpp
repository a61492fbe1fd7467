// Graph files come from outside: any bytes read as a graph file must give a result without a
// crash, a read past the end or an allocation beyond what the bytes can describe.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "graph/renderer/file/gra_read.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quorin::graph;
    static const GraReadSettings settings;
    GraSpec spec;
    const int code = ReadGraphBytes(spec, std::span<const std::uint8_t>(data, size), settings);
    if (code < 0 || code > 8) std::abort();
    return 0;
}
