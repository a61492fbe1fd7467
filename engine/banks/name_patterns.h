// Name patterns and object collection: turning bank:name.version patterns and name ranges
// into the keys that bound them in an index tree, matching keys against them, walking a
// tree over the bounded range, and collecting the objects a command's operand list names as
// located targets (up to the LIMIT setting). The targets themselves are targets.h's.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "banks/bank_format.h"
#include "kernel/engine_types.h"

namespace quorin {

struct settings_request_type;
struct target_node;

enum PatternMode : std::uint8_t {
    PatternExact = 0,       // one name
    PatternPositional = 1,  // "?" anywhere, "*" at the end
    PatternGeneral = 2,     // "*" inside the name
    PatternRange = 3,       // first name "-" last name, set by callers
};

// A name (15 characters and the type byte, "?" as type byte for any type) split into the
// lowest and highest keys that can match, the mask of its literal positions and its mode.
// With PatternGeneral the mask is the name itself, which MatchNamePattern then matches.
void SplitNamePattern(const BankKey& name, BankKey& low, BankKey& mask, std::uint8_t& mode,
                      BankKey& high);
// Whether key matches a PatternGeneral pattern whose low key is low.
bool MatchNamePattern(const BankKey& low, const BankKey& key, const BankKey& pattern);
// Whether key lies in the name range low..high (type byte "?" in low: any type).
bool MatchNameRange(const BankKey& key, const BankKey& range_low, const BankKey& range_high);

// A split pattern, ready for walks.
struct name_pattern {
    BankKey name{};  // as given; for a range the first name
    BankKey low{};
    BankKey mask{};
    BankKey high{};
    BankKey range_high{};  // the last name of a range
    std::uint8_t mode = PatternExact;
};
// Splits name; with a range, last is its last name (mode PatternRange).
name_pattern MakeNamePattern(const BankKey& name);
name_pattern MakeNameRange(const BankKey& first, const BankKey& last);
// Whether a key (with its type byte) matches the pattern.
bool KeyMatches(const name_pattern& pattern, const BankKey& key);

// Called for each key that qualifies, in key order; false ends the walk.
using pattern_walk_action = std::function<bool(const BankKey& key, std::int32_t data)>;
// Type filter of a walk: 0 passes version keys only; 30 passes even codes with data and
// odd ones with documents; another code t passes t with data and t + 1 with documents.
struct walk_type_filter {
    std::uint8_t type = 30;
    bool data = true;
    bool document = true;
};
bool PassesTypeFilter(const walk_type_filter& filter, std::uint8_t type_byte);
// Walks the tree under root in the bank of slot over the keys the pattern bounds, giving
// each live key that matches and passes the filter to action. A tree deeper than 50 levels
// is the error TREEDEEP with the bank name. False when the walk was stopped or failed.
bool WalkSelectedObjects(int slot, const name_pattern& pattern, const walk_type_filter& filter,
                         std::int32_t root, const pattern_walk_action& action);

// LIMIT of the DATABANK class: the number of targets a collection gathers at most. It is
// the same setting as GLOBAL LIMIT.
void DefineDatabankLimitOption(settings_request_type& request);
void ResetDatabankLimitOption();

// The first object a collection met after LIMIT and did not collect.
struct collection_left_out {
    bool any = false;
    std::uint8_t type = 0;
    std::uint8_t bank_slot = 0;
    Name16 bank = MakeName16("");
    Name16 name = MakeName16("");
    Name16 version = MakeName16("");
};

// Collects the objects named by the command's comma-separated operands (each
// bank:name.version, a pattern or a name range) from every bank they may lie in, as located
// targets. On the first operand a type word is read with type_key when read_type is set;
// type is the selected type (30 any) and comes back as read. count is the number of targets
// collected; at LIMIT the collection stops with the message LIMIT, and left_out (when given)
// names the first object it met beyond the limit (none when there was none). An operand that
// finds nothing gives CANTFIND (a plain name still gets a target, not found). With
// fail_on_partial the command fails silently when some operand found nothing while others
// found objects.
void WalkObjectIndex(const Key8& object_key, const Key8& list_key, const Key8& type_key, bool data,
                     bool document, bool read_type, int& count, bool fail_on_partial,
                     std::uint8_t& type, collection_left_out* left_out = nullptr);
// Collects, as located targets, every object and document of any type that one name with
// wildcards matches in the banks it may lie in, telling added of each; LIMIT ends the
// collection with the message LIMIT. A name that matches nothing adds nothing.
void CollectPatternTargets(const object_name_type& name,
                           const std::function<void(target_node*)>& added);
// WalkObjectIndex with DATA on and the TYPE key "TYPE"; the type is read when it is 30.
void WalkObjectsOfType(const Key8& object_key, const Key8& list_key, std::uint8_t type,
                       bool document, int& count, bool fail_on_partial);

// One part (bank, name or version) of a rename pattern, split at its wildcard: the rule of
// COPY ... AS and of the host transfers.
struct name_part_pattern {
    bool wild = false;
    std::string prefix;
    std::string suffix;
    Name16 plain = MakeName16("");
};
// False when the part holds more than one wildcard ("*" or "?").
bool ParseNamePattern(const Name16& part, name_part_pattern& pattern);
// The prefix, the source part up to its first blank, the suffix, cut at 15 characters; a
// part without a wildcard replaces the source.
Name16 ApplyNamePattern(const name_part_pattern& pattern, const Name16& source);

}  // namespace quorin
