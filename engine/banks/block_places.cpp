#include "banks/block_places.h"

#include <algorithm>

namespace quorin {

// Multiplying by an odd constant keeps blocks that follow one another apart in the low bits,
// and records lie on runs of blocks.
std::size_t block_places::Home(std::int32_t block) const {
    return static_cast<std::size_t>(static_cast<std::uint32_t>(block) * 0x9E3779B1U) &
           (entries_.size() - 1);
}

const std::uint32_t* block_places::find(std::int32_t block) const {
    if (count_ == 0 || block == 0) return nullptr;
    const std::size_t mask = entries_.size() - 1;
    for (std::size_t i = Home(block);; i = (i + 1) & mask) {
        const entry& e = entries_[i];
        if (e.block == block) return &e.place;
        if (e.block == 0) return nullptr;
    }
}

void block_places::Grow() {
    std::vector<entry> old = std::move(entries_);
    entries_.assign(std::max<std::size_t>(16, old.size() * 2), entry{});
    const std::size_t mask = entries_.size() - 1;
    for (const entry& e : old) {
        if (e.block == 0) continue;
        std::size_t i = Home(e.block);
        while (entries_[i].block != 0)
            i = (i + 1) & mask;
        entries_[i] = e;
    }
}

std::uint32_t& block_places::emplace(std::int32_t block, bool& added) {
    added = false;
    // At most half full, so that every search meets a free entry soon.
    if ((count_ + 1) * 2 > entries_.size()) Grow();
    const std::size_t mask = entries_.size() - 1;
    std::size_t i = Home(block);
    for (; entries_[i].block != 0; i = (i + 1) & mask) {
        if (entries_[i].block == block) return entries_[i].place;
    }
    entries_[i] = entry{block, 0};
    ++count_;
    added = true;
    return entries_[i].place;
}

void block_places::erase(std::int32_t block) {
    if (count_ == 0 || block == 0) return;
    const std::size_t mask = entries_.size() - 1;
    std::size_t hole = Home(block);
    while (entries_[hole].block != block) {
        if (entries_[hole].block == 0) return;
        hole = (hole + 1) & mask;
    }
    // The entries after the hole that would no longer be found past it move back into it.
    for (std::size_t j = (hole + 1) & mask; entries_[j].block != 0; j = (j + 1) & mask) {
        const std::size_t home = Home(entries_[j].block);
        // Whether home lies cyclically in (hole, j]: then the entry stays where it is.
        const bool stays = hole < j ? (home > hole && home <= j) : (home > hole || home <= j);
        if (stays) continue;
        entries_[hole] = entries_[j];
        hole = j;
    }
    entries_[hole] = entry{};
    --count_;
}

void block_places::clear() {
    if (count_ == 0) return;
    std::fill(entries_.begin(), entries_.end(), entry{});
    count_ = 0;
}

}  // namespace quorin
