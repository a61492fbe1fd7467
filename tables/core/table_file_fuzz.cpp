// Feeds arbitrary bytes to the table file reader, then writes whatever it loaded: neither may
// read or write outside the document.
#include "tables/core/table_file.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    quorin::tables::TableDocument doc;
    const auto read = quorin::tables::ReadTableBytes(std::span(data, size), "FUZZ.TBL", doc);
    if (read.ok) {
        std::vector<std::uint8_t> bytes;
        quorin::tables::EncodeTable(doc, 1017, false, "FUZZ.TBL", bytes);
    }
    return 0;
}
