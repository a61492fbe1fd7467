// Where kept copies lie in a store, in one open-addressed table of keys (never 0) to places:
// a bank's data blocks (block numbers, 2 and up) or the index nodes of every bank (slot and
// block in one key). Keeping a copy allocates nothing once the table has grown to its share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quorin {

template <typename Key, typename Place>
class open_places {
  public:
    // The place of key; nullptr when it has none.
    const Place* find(Key key) const;
    // The place of key (not 0), made when it had none: then added comes back true and the
    // place holds 0.
    Place& emplace(Key key, bool& added);
    void erase(Key key);
    // Forgets every key; the table's room stays.
    void clear();
    bool empty() const { return count_ == 0; }
    std::size_t size() const { return count_; }
    std::size_t count(Key key) const { return find(key) != nullptr ? 1 : 0; }

  private:
    struct entry {
        Key key = 0;  // 0: a free entry
        Place place = 0;
    };
    std::size_t Home(Key key) const;
    void Grow();

    std::vector<entry> entries_;  // a power of two in size, or none
    std::size_t count_ = 0;
};

using block_places = open_places<std::int32_t, std::uint32_t>;
// Index nodes by (slot << 32) | block.
using node_places = open_places<std::uint64_t, std::int32_t>;

extern template class open_places<std::int32_t, std::uint32_t>;
extern template class open_places<std::uint64_t, std::int32_t>;

}  // namespace quorin
