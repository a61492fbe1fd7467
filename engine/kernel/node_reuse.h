// Maps that keep the last node they gave up and take it again for their next entry, so that a
// command making and dropping one entry each time allocates nothing.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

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

// Up to Limit nodes a map gave up, taken again by its next entries: a command that drops and
// makes a few dozen entries each time (the series pool's slots, freed and loaded again by
// the next command) allocates nothing.
template <class Map, std::size_t Limit>
class node_stock {
  public:
    bool empty() const { return nodes_.empty(); }
    std::size_t size() const { return nodes_.size(); }
    typename Map::node_type Take() {
        typename Map::node_type node = std::move(nodes_.back());
        nodes_.pop_back();
        return node;
    }
    // Past the limit the node is let go.
    void Keep(typename Map::node_type&& node) {
        if (nodes_.size() < Limit) nodes_.push_back(std::move(node));
    }

  private:
    std::vector<typename Map::node_type> nodes_;
};

// EntryReusingNode and DropKeepingNode with a stock of nodes.
template <class Map, std::size_t Limit>
typename Map::iterator EntryReusingNode(Map& map, node_stock<Map, Limit>& stock,
                                        const typename Map::key_type& key) {
    if (const auto found = map.find(key); found != map.end()) return found;
    if (stock.empty()) return map.try_emplace(key).first;
    typename Map::node_type node = stock.Take();
    node.key() = key;
    node.mapped() = typename Map::mapped_type{};
    return map.insert(std::move(node)).position;
}

template <class Map, std::size_t Limit, class Where>
void DropKeepingNode(Map& map, node_stock<Map, Limit>& stock, const Where& where) {
    if (auto node = map.extract(where); !node.empty()) stock.Keep(std::move(node));
}

}  // namespace quorin
