// POOL: one pooled equation estimated over many cross-sections at once, each with
// its own series found by putting the cross-section's item of LIST objects into the
// pooled equation; the option class, the parsing, the lists and the coefficient layout, the
// data of each cross-section, the trace listing and what is stored. The least squares and
// the autoregressive iteration are pool_estimate.h's.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "kernel/engine_types.h"

namespace quorin {

struct settings_request_type;
struct pool_type;

struct pool_options_type {
    bool EQ = true;
    bool SERIES = true;
    bool STATS = false;
    bool COEFFS = false;
    bool TRACE = false;
    std::int32_t ACCURACY = 6;
    double DELRHO = 0.005;
    Name16 VERSION = MakeName16("");  // blank: the session's default EQUATION version
};
extern pool_options_type PoolOptions;
// The values the command hands down.
using pool_settings = pool_options_type;

void DefinePoolOptions(settings_request_type& request);
void ResetPoolOptions();

// The POOL command. Errors: POOLMEM, MISSOBJT, BADEXPRS, NOEQUALS, ARLIMIT, POOL (after the
// PLBADLST messages), POOLNAME, POOLRHS, EXTWTEQ.
void RunPoolCommand();

// List items: separated by commas, single and double quotes enclosing an item (the quotes
// are not part of it). NextListItem gives the item at cursor and moves the cursor past it.
std::int32_t CountPoolListItems(std::string_view text);
std::string NextListItem(std::string_view text, std::size_t& cursor);
// The name of cross-section text: up to the first blank, at most 15 characters.
std::string CrossSectionNameText(std::string_view item);

}  // namespace quorin
