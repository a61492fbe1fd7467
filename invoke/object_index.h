// The object selector of the invoke objects: OBJINDEX and the Index buttons show the
// selector window of the command dialogs on the session of an Hsrv, where the user picks
// objects by type, bank, version, mask, label keywords and update dates.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quorin::invoke {

// EQUATION 8, FUNCTION 16, LIST 12, MATRIX 4, METRIC 10, MODEL 6, PROCEDURE 14, SERIES 2,
// STRUCTURE 28, ALL 30 (any case); any other word 2.
int SelectorKindCode(std::string_view word);
// True for an empty text or NULL in any case.
bool IsListNull(std::string_view text);
// The selector's Find command as the invoke objects send it: the search runs with the
// engine's Mute option ("Search<Mute Document No ...>").
std::string MutedSearch(std::string command);
// The chosen names joined by ","; empty on Cancel or any failure. `select` allows several
// objects, else exactly one; `access` lists every open bank, else the writable ones. Bank and
// version names are included.
std::string ShowObjectSelector(std::int32_t hsrv, std::string_view kind, bool access, bool select);

}  // namespace quorin::invoke
