// Where the kept copies of one bank's data blocks lie in a store: block numbers (2 and up)
// to places, in one open-addressed table, so that keeping a block allocates nothing once the
// table has grown to the bank's share of the store.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quorin {

class block_places {
  public:
    // The place of block; nullptr when it has none.
    const std::uint32_t* find(std::int32_t block) const;
    // The place of block (2 and up), made when it had none: then added comes back true and
    // the place holds 0.
    std::uint32_t& emplace(std::int32_t block, bool& added);
    void erase(std::int32_t block);
    // Forgets every block; the table's room stays.
    void clear();
    bool empty() const { return count_ == 0; }
    std::size_t size() const { return count_; }

  private:
    struct entry {
        std::int32_t block = 0;  // 0: a free entry
        std::uint32_t place = 0;
    };
    std::size_t Home(std::int32_t block) const;
    void Grow();

    std::vector<entry> entries_;  // a power of two in size, or none
    std::size_t count_ = 0;
};

}  // namespace quorin
