// Reads arbitrary bytes as datagram fields under a width taken from the first byte: the
// reader must never take more than a text's length field allows.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "portlib/web_datagram.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    WebDatagram fields;
    fields.setWidth(data[0] % 6 + 1);
    WebSpanSource source(bytes);
    for (int i = 0; i < 64 && source.consumed() < bytes.size(); ++i) {
        (void)fields.readInt(source);
        (void)fields.readDouble(source);
        if (data[0] & 0x80) fields.setLongLength();
        if (fields.readText(source).size() > 424174u) std::abort();
        fields.skipText(source);
    }
    return 0;
}
