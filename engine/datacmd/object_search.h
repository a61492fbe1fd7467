// SEARCH and the walk it shares with WRITE: reading the names, name patterns and ranges of
// one object type, visiting the located exact names and every object and document of the
// banks' indexes that a pattern matches (an object paired with its document), reading what
// a visit needs of them, and reporting what was not found. The condition is field_compare's.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "banks/object_bodies.h"
#include "datacmd/field_compare.h"
#include "kernel/engine_types.h"
#include "kernel/object_lists.h"

namespace quorin {

struct settings_request_type;

inline constexpr int MaxNamePatterns = 10;

struct search_options_type {
    bool DATA = true;
    bool DOCUMENT = true;
    bool BANK = false;
    bool VERSION = false;
    std::int32_t LIMIT = 25000;
    bool RESPECT = true;
};
extern search_options_type SearchOptions;

// One name that is not exact: a pattern with "*" or "?", a range, or a blank name.
struct name_pattern_type {
    object_name_type name;
    bool range = false;
    Name16 high = MakeName16("");
    bool object_visited = false;
    bool document_visited = false;
};

// What a native bank gives the walk: its governing structure, read on its first item, and
// whether the condition's terms are resolved for it yet.
struct walk_bank_type {
    bool structure_pending = true;
    bool terms_pending = true;
    target_node* structure = nullptr;
    std::vector<structure_field> fields;
};

// The item being visited, as ReadVisitedItem read it.
struct visited_item_type {
    int slot = 0;
    target_node* object = nullptr;
    target_node* document = nullptr;
    bool object_read = false;
    bool document_read = false;
    std::string label;
    std::string source;
    std::int32_t date1 = 0;
    std::int32_t date2 = 0;
    std::int32_t frequency = 0;
    std::int32_t first = 0;
    std::int32_t last = 0;
    std::int32_t rows = 0;
    std::int32_t columns = 0;
    std::vector<double> values;  // series over values_first.., a matrix row after row
    std::int32_t values_first = 0;
    std::vector<std::string> lines;
};

struct object_walk_type {
    std::uint8_t type = 2;
    std::uint8_t document_type = 3;
    bool data = true;
    bool document = true;
    bool series = true;
    bool respect = true;
    bool read_values = false;
    std::vector<compare_term_type> terms;
    std::vector<walk_bank_type> banks;                         // by bank slot
    std::vector<std::pair<target_node*, target_node*>> exact;  // object and document nodes
    std::vector<name_pattern_type> patterns;
    std::int64_t examined = 0;
    std::int64_t matched = 0;
    bool stop = false;  // the visit action ends the walk
    // The visits are of a database's results that already met the condition, counted by it.
    bool condition_applied = false;
    visited_item_type item;
};

// Called for each item: the bank slot, the object node or none, the document node or none.
using visit_action = std::function<void(object_walk_type& walk, int slot, target_node* object,
                                        target_node* document)>;

void DefineSearchOptions(settings_request_type& request);
void ResetSearchOptions();

void RunSearch();

// Reads the OBJECT names: exact names are entered as targets (object and/or document as DATA
// and DOCUMENT ask), the others kept as patterns (at most 10).
void ReadObjectNames(object_walk_type& walk);
// Reads what SEARCH and WRITE share after their options: the condition, the object type and
// the names, into a walk over data and documents as the options ask; false on an error.
bool ReadWalkRequest(object_walk_type& walk, bool data, bool document, bool respect);
// After the names: the governing structures of every open bank entered, ready for
// LocateAllTargets.
void PrepareWalkBanks(object_walk_type& walk);
// After the options: the banks prepared, the end of the command checked and every target
// located; false after an error.
bool LocateWalkTargets(object_walk_type& walk);
void WalkExactTargets(object_walk_type& walk, const visit_action& visit);
void WalkNamePatterns(object_walk_type& walk, const visit_action& visit);
// On a bank's first item: its structure. A document node with a structure of no fields is
// NOSTRUCT with the bank's name. False after an error.
bool PrepareVisitBank(object_walk_type& walk, int slot, bool has_document);
// Reads the object's record and document into walk.item (values too when walk.read_values).
void ReadVisitedItem(object_walk_type& walk, int slot, target_node* object, target_node* document);
// The first step of every visit: counts the item as examined, prepares its bank and reads it
// (NOITEM when neither node is given); false after an error.
bool ReadWalkItem(object_walk_type& walk, int slot, target_node* object, target_node* document);
// The condition on the item read; true without one. Resolves the terms on a bank's first item.
bool ItemMatches(object_walk_type& walk, int slot);
void ReportMissingNames(const object_walk_type& walk);

}  // namespace quorin
