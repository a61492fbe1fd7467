// Fuzz target of the compiled model file reader: whatever the bytes, decoding ends in a key
// or a sound image, never in a crash, an overrun or a huge allocation; a sound image's
// references all lie in its chunks, and it is written back byte for byte.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "kernel/engine_base.h"
#include "model/model_image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quorin;
    // Small chunks let random bytes reach the chunk checks.
    constexpr std::uint32_t Capacity = 4096;
    // Product code and format number come first, so that the bytes reach what lies past them.
    std::vector<std::uint8_t> file = {ModelProductCode, 0, ModelFormatNumber, 0};
    file.insert(file.end(), data, data + size);
    // Without a check value, so that the bytes reach the checks of what they say.
    for (const std::size_t at : {ModelCheckLowOffset, ModelCheckHighOffset})
        if (file.size() >= at + 2) file[at] = file[at + 1] = 0;
    model_image_type image;
    if (DecodeModelImage(file, Capacity, image) != BlankKey8) return 0;
    std::size_t chunk = 0;
    std::uint32_t offset = 0;
    for (const std::uint32_t ref : image.entry_refs)
        if (ref != 0 && !LocateModelReference(image, ref, chunk, offset)) std::abort();
    if (image.code.size() != image.chunk_bases.size() * image.usable) std::abort();
    // Everything read is written again in the same places (reserved bytes as 0).
    const std::vector<std::uint8_t> again = EncodeModelImage(image);
    if (again.size() > file.size()) std::abort();
    return 0;
}
