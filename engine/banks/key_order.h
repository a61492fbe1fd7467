// The order of index keys as the descents test it, without a library call: the index descents
// compare keys a few hundred times an object.
#pragma once

#include <cstdint>

#include "banks/bank_format.h"
#include "kernel/engine_types.h"

namespace quorin {

// The keys' order (unsigned bytes, the first byte first, as std::array orders them) taken as
// two 8-byte numbers: std::array's ordering calls memcmp for each comparison. A key taken apart
// once serves the many comparisons of one descent.
struct key_halves {
    std::uint64_t high = 0;
    std::uint64_t low = 0;
};

inline key_halves HalvesOf(const BankKey& key) {
    return {OrderedWord(key.data()), OrderedWord(key.data() + 8)};
}

// CompareKeys of a key taken apart and a key: -1, 0 or 1.
inline int CompareKeys(const key_halves& a, const BankKey& b) {
    const std::uint64_t high = OrderedWord(b.data());
    if (a.high != high) return a.high < high ? -1 : 1;
    const std::uint64_t low = OrderedWord(b.data() + 8);
    if (a.low != low) return a.low < low ? -1 : 1;
    return 0;
}

// -1, 0 or 1.
inline int CompareKeys(const BankKey& a, const BankKey& b) {
    return CompareKeys(HalvesOf(a), b);
}

inline bool KeyBefore(const BankKey& a, const BankKey& b) {
    return CompareKeys(a, b) < 0;
}
inline bool SameKey(const BankKey& a, const BankKey& b) {
    return CompareKeys(a, b) == 0;
}

}  // namespace quorin
