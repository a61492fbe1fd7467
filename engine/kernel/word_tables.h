// The words of the command language that the base floor writes or reads: month and weekday
// words, frequency words and names, object type words. The keyword unit, a floor above, owns
// them (they change with LANGUAGE) and installs where they are; until then every word is
// empty (all NULs), as the keyword unit's own tables are before they are loaded.
#pragma once

#include <cstddef>
#include <span>

#include "kernel/engine_types.h"

namespace quorin {

struct word_tables_type {
    std::span<const Name16> months;             // JAN .. DEC
    std::span<const Name16> weekdays;           // by weekday number, 0 to 6
    std::span<const Name16> frequency_words;    // by frequency kind, as the keyword table has them
    std::span<const Name16> frequency_names;    // by frequency kind, as commands name them
    std::span<const Name16> object_type_names;  // by object type code
};
extern word_tables_type WordTables;

// The entry of a table; an empty word past its end.
const Name16& TableWord(std::span<const Name16> table, std::size_t index);

}  // namespace quorin
