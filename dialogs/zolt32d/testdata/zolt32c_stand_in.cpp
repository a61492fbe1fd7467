// Stands in for the command dialogs' library in the forwarders' tests: each dialog answers a
// number of its own and notes the extra argument it was given.
#include <cstdint>

struct ConnectType;

extern "C" {

std::int32_t last_extra = 0;

std::int16_t DoCountBanks(ConnectType*) {
    return 7;
}

std::int16_t DoEdit(ConnectType*, std::int32_t extra) {
    last_extra = extra;
    return 8;
}

std::int32_t LastExtra() {
    return last_extra;
}

}  // extern "C"
