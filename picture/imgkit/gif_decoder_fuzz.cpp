// Feeds arbitrary bytes to the GIF decoder: it must answer, never read outside its input.
#include "picture/imgkit/gif_decoder.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    picture::bitmap picture;
    picture::DecodeGif(std::span(data, size), picture);
    return 0;
}
