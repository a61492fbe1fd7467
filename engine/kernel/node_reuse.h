// Maps that keep the last node they gave up and take it again for their next entry, so that a
// command making and dropping one entry each time allocates nothing.
#pragma once

#include <utility>

namespace quorin {

// The entry of key; made, with a value-initialised value, in the spare node when one is kept.
template <class Map>
typename Map::iterator EntryReusingNode(Map& map, typename Map::node_type& spare,
                                        const typename Map::key_type& key) {
    if (const auto found = map.find(key); found != map.end()) return found;
    if (spare.empty()) return map.try_emplace(key).first;
    spare.key() = key;
    spare.mapped() = typename Map::mapped_type{};
    return map.insert(std::move(spare)).position;
}

// Drops the entry at where (a position or a key), its node kept as the spare.
template <class Map, class Where>
void DropKeepingNode(Map& map, typename Map::node_type& spare, const Where& where) {
    if (auto node = map.extract(where); !node.empty()) spare = std::move(node);
}

}  // namespace quorin
