#include "banks/block_places.h"

#include <algorithm>

namespace quorin {

// Multiplying by an odd constant keeps blocks that follow one another apart in the low bits,
// and records lie on runs of blocks. A node's key first folds its slot into the block's bits,
// so that one block number in two banks has two homes.
template <typename Key, typename Place>
std::size_t open_places<Key, Place>::Home(Key key) const {
    if constexpr (sizeof(Key) == 4) {
        return static_cast<std::size_t>(static_cast<std::uint32_t>(key) * 0x9E3779B1U) &
               (entries_.size() - 1);
    } else {
        const std::uint64_t k = static_cast<std::uint64_t>(key);
        return static_cast<std::size_t>((k ^ (k >> 29)) * 0x9E3779B97F4A7C15ULL) &
               (entries_.size() - 1);
    }
}

template <typename Key, typename Place>
const Place* open_places<Key, Place>::find(Key key) const {
    if (count_ == 0 || key == 0) return nullptr;
    const std::size_t mask = entries_.size() - 1;
    for (std::size_t i = Home(key);; i = (i + 1) & mask) {
        const entry& e = entries_[i];
        if (e.key == key) return &e.place;
        if (e.key == 0) return nullptr;
    }
}

template <typename Key, typename Place>
void open_places<Key, Place>::Grow() {
    std::vector<entry> old = std::move(entries_);
    entries_.assign(std::max<std::size_t>(16, old.size() * 2), entry{});
    const std::size_t mask = entries_.size() - 1;
    for (const entry& e : old) {
        if (e.key == 0) continue;
        std::size_t i = Home(e.key);
        while (entries_[i].key != 0)
            i = (i + 1) & mask;
        entries_[i] = e;
    }
}

template <typename Key, typename Place>
Place& open_places<Key, Place>::emplace(Key key, bool& added) {
    added = false;
    // At most half full, so that every search meets a free entry soon.
    if ((count_ + 1) * 2 > entries_.size()) Grow();
    const std::size_t mask = entries_.size() - 1;
    std::size_t i = Home(key);
    for (; entries_[i].key != 0; i = (i + 1) & mask) {
        if (entries_[i].key == key) return entries_[i].place;
    }
    entries_[i] = entry{key, 0};
    ++count_;
    added = true;
    return entries_[i].place;
}

template <typename Key, typename Place>
void open_places<Key, Place>::erase(Key key) {
    if (count_ == 0 || key == 0) return;
    const std::size_t mask = entries_.size() - 1;
    std::size_t hole = Home(key);
    while (entries_[hole].key != key) {
        if (entries_[hole].key == 0) return;
        hole = (hole + 1) & mask;
    }
    // The entries after the hole that would no longer be found past it move back into it.
    for (std::size_t j = (hole + 1) & mask; entries_[j].key != 0; j = (j + 1) & mask) {
        const std::size_t home = Home(entries_[j].key);
        // Whether home lies cyclically in (hole, j]: then the entry stays where it is.
        const bool stays = hole < j ? (home > hole && home <= j) : (home > hole || home <= j);
        if (stays) continue;
        entries_[hole] = entries_[j];
        hole = j;
    }
    entries_[hole] = entry{};
    --count_;
}

template <typename Key, typename Place>
void open_places<Key, Place>::clear() {
    if (count_ == 0) return;
    std::fill(entries_.begin(), entries_.end(), entry{});
    count_ = 0;
}

template class open_places<std::int32_t, std::uint32_t>;
template class open_places<std::uint64_t, std::int32_t>;

}  // namespace quorin
