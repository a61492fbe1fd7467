// UPDATE: every series of one version of a bank whose source text refers to other series is
// computed again, each after those it uses; names narrow it to what depends on them or
// what they depend on. Circular definitions are reported, and a dependency map is written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kernel/engine_types.h"
#include "model/transformations.h"

namespace quorin {

struct settings_request_type;
struct text_file;

// The UPDATE class's settings.
struct update_options_type {
    filename XFILE = DefaultFileName("UPDATE", "MAP", "XFILE");  // NO or OFF: no map
    bool EXECUTE = true;  // compute the selected transformations
    bool DEPEND = true;   // names select what depends on them (NO: what they depend on)
};
extern update_options_type UpdateSettings;

void DefineUpdateOptions(settings_request_type& request);
void ResetGenerateOptions();

// Reads the references of one source text with the engine's scanner. False when the text
// is no transformation (two operands in a row), or after a failure (TOOTERM past 50
// references, a scan error), which is told with the series' name.
bool ReadSourceReferences(const Name16& series, const std::string& source, const Name16& version,
                          transformation_type& entry);

// One UPDATE over a version of an open bank, its options read.
struct update_request_type {
    Name16 bank = MakeName16("");
    Name16 version = MakeName16("");
    std::uint8_t selection = SelectAllTransformations;
    std::vector<Name16> names;
    bool execute = true;
    text_file* map = nullptr;  // the map being written; none without one
};
// Collects, orders and selects the version's transformations, reports circles, writes the
// map and computes the selection again. Series computed before a failure stay stored.
// True when the map was written.
bool UpdateVersion(const update_request_type& request);

void UpdateCommand();

}  // namespace quorin
