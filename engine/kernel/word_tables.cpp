// The word tables' one instance: views of the keyword unit's tables, installed by it.
#include "kernel/word_tables.h"

namespace quorin {

word_tables_type WordTables;

const Name16& TableWord(std::span<const Name16> table, std::size_t index) {
    static const Name16 empty{};
    return index < table.size() ? table[index] : empty;
}

}  // namespace quorin
