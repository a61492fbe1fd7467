// Feeds arbitrary bytes to the BMP loader: it must answer, never read outside its input.
#include "picture/imgkit/bmp_loader.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    picture::bitmap picture;
    picture::LoadBmp(std::span(data, size), picture);
    return 0;
}
