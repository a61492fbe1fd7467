// Machine to wire byte order: a byte reversal on a little-endian machine, nothing on a
// big-endian one.

#include "portlib/byte_order.h"

#include <algorithm>
#include <bit>
#include <cstddef>

namespace {

template <std::size_t N>
void ToUniversal(void* value) {
    if constexpr (std::endian::native == std::endian::little) {
        if (value == nullptr) return;
        auto* bytes = static_cast<unsigned char*>(value);
        std::reverse(bytes, bytes + N);
    }
}

}  // namespace

extern "C" {

void MchUnvWord(void* value) {
    ToUniversal<2>(value);
}
void MchUnvLong(void* value) {
    ToUniversal<4>(value);
}
void MchUnvSReal(void* value) {
    ToUniversal<4>(value);
}
void MchUnvLReal(void* value) {
    ToUniversal<8>(value);
}

}  // extern "C"
