// The transformations of one version of a bank, as UPDATE sees them: series whose source
// text refers to other series. Their table is resolved, ordered so that each comes after
// those it uses, selected by names, checked for circular definitions and listed as the
// dependency map. Pure: no engine state, no output.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kernel/engine_types.h"

namespace quorin {

inline constexpr int MaxTransformations = 1500;
inline constexpr int MaxSourceReferences = 50;
inline constexpr int MaxUpdateNames = 100;

struct transformation_reference {
    Name16 name = MakeName16("");
    Name16 version = MakeName16("");  // the updated version unless the source names another
    std::int32_t position = -1;       // the transformation it names; -1 for plain data
};

struct transformation_type {
    Name16 name = MakeName16("");
    std::int32_t record = 0;  // first block of the series' record
    std::vector<transformation_reference> references;
    std::int32_t transformation_references = 0;
    bool self_reference = false;  // the series' own name stands in its source
    bool selected = false;
};

enum TransformationSelection : std::uint8_t {
    SelectAllTransformations = 0,
    SelectDependents = 1,  // what depends on the names
    SelectInputs = 2,      // what the names depend on
};

// Names compare over their 15 characters: the 16th byte is no part of a name.
bool SameName(const Name16& a, const Name16& b);

// Sorts the table by name and points each reference of the updated version at the
// transformation of that name, unless it is the entry itself; counts them per entry.
void ResolveTransformationReferences(std::vector<transformation_type>& table,
                                     const Name16& version);

// Selects the entries the names match (the table sorted by name) and returns the names
// that match none.
std::vector<Name16> MatchTransformationNames(std::vector<transformation_type>& table,
                                             const std::vector<Name16>& names);

// With two entries or more, some of them using others: the entries in causal order (each
// after the groups it uses), then those that use no transformation moved first, the rest
// keeping their order. References follow their entries.
void OrderTransformations(std::vector<transformation_type>& table);

// Spreads the selection of the matched entries: to what depends on them (and on the
// unmatched names) or to what they depend on; all entries without names. Returns the
// number selected.
int SelectTransformations(std::vector<transformation_type>& table, std::uint8_t kind,
                          const std::vector<Name16>& unmatched);

// Circular definitions among the selected entries, in table order: a series that names
// itself, and each reference to a selected entry placed later.
struct circular_definition {
    Name16 lhs;
    Name16 rhs;
};
std::vector<circular_definition> FindCircularDefinitions(
    const std::vector<transformation_type>& table);

// The lines of the dependency map, without their ends: pages of 48 lines, each headed by a
// form feed line, the heading and an empty line; each selected entry that uses other series
// with its references, data in lower case and transformations in upper case.
std::vector<std::string> UpdateMapLines(const std::vector<transformation_type>& table,
                                        const Name16& bank, const Name16& version);

}  // namespace quorin
