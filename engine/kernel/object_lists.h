// The object list of a command: the objects it names, kept as a two-level sorted list
// (version nodes, each with its object nodes) in code memory, entered from names or from the
// token last read, paged and saved around nested work. Finding the listed objects in the
// banks is the storage floor's; it reaches this floor through the object search port.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "kernel/engine_types.h"

namespace quorin {

// A bank key: the 15-character name and the type byte.
using target_key = std::array<std::uint8_t, 16>;

struct target_node {
    target_key key{};  // 15-character name and the type byte
    std::uint8_t found = 0;
    std::uint8_t must_exist = 0;  // or-merged over every request for the target
    std::uint8_t read_only = 1;   // and-merged: read-only only while every request was
    std::uint8_t any_bank = 0;    // entered without a bank: every bank of the search list
    // Object found in a bank: the index node holding its link, the link's place there (0-based),
    // the bank, and the bank layer's count of index reshapes then (its low 32 bits). The
    // rewrite that replaces the record sets the link there without looking it up again.
    // Placed in the struct's padding, so that a target takes no more room.
    std::int32_t link_block = 0;
    target_node* next = nullptr;
    // Version node: its first object node. Object node: the equal target under a bank-bound
    // version (CrossLinkTargets).
    target_node* child = nullptr;
    target_node* version = nullptr;     // object node: its version node
    target_node* last_child = nullptr;  // version node: the last node of its object list
    // First block of the object's record; a version node's object-index root. While
    // LocateAllTargets runs, the index block still to be searched.
    std::int32_t record = 0;
    std::uint8_t bank_slot = 0;  // 0 = not bound
    std::uint8_t link_slot = 0;
    std::int16_t pool_slot = 0;
    std::uint16_t sequence = 0;  // order of first entry; 0 for version nodes
    std::uint8_t type = 0;
    std::int16_t lag_low = 8000;  // SERIES: lags used, 8000 and -8000 for none yet
    std::int16_t lag_high = -8000;
    std::uint8_t loaded = 0;  // SERIES: brought into the series pool for this command
    std::uint8_t link_position = 0;
    std::uint32_t link_reshapes = 0;
};

struct target_memory_type {
    target_node* root = nullptr;  // first version node
    bool has_targets[26] = {};    // by bank slot; [0] targets bound to no bank
    std::uint32_t sequence = 0;
    std::uint32_t node_count = 0;
};
extern target_memory_type TargetMemory;

struct target_save {
    std::uint32_t sequence = 0;
    bool has_targets[26] = {};
    target_node* root = nullptr;
    void* code_mark = nullptr;
    std::uint32_t node_count = 0;
    std::int32_t symbol_counter = 0;
};

inline constexpr std::uint8_t ObjectTypeSeries = 2;
inline constexpr std::uint8_t ObjectTypeMatrix = 4;
inline constexpr std::uint8_t ObjectTypeProcedure = 14;
inline constexpr std::uint8_t ObjectTypeSyntax = 20;
inline constexpr std::uint8_t ObjectTypeVersion = 0;

inline constexpr int TargetPageSize = 100;
using target_page = std::array<target_node*, TargetPageSize>;

// What the object list asks of the open banks, and the searches the language floor runs.
// The storage floor installs the real routines when it starts; until then no bank is open
// and every search finds nothing.
struct object_search_port {
    // The slot of the open bank of that name, 0 when none.
    int (*find_bank_slot)(const Name16& bank) = nullptr;
    bool (*bank_protected)(int slot) = nullptr;
    // The slot of the primary bank, where objects written without a bank go.
    std::uint8_t (*primary_bank)() = nullptr;
    // The search rank of the bank in slot, 0 when it is not searched.
    int (*search_rank)(std::uint8_t slot) = nullptr;
    // The name of the open bank in slot, blank when none.
    Name16 (*bank_name)(int slot) = nullptr;
    // LookupObject and LocateAllTargets.
    bool (*lookup_object)(const Name16& bank, const Name16& name, const Name16& version,
                          target_node*& node, std::uint8_t type) = nullptr;
    void (*locate_all_targets)() = nullptr;
};
// Installs the routines; an empty member keeps the routine that finds nothing.
void SetObjectSearch(const object_search_port& port);
const object_search_port& ObjectSearch();

// The key of a target: the upper-cased name (15 characters) with the type byte of the type.
target_key MakeTargetKey(const Name16& name, std::uint8_t type);
// The name held in a key.
Name16 TargetKeyName(const target_key& key);
// Names are compared and tested on their 15 key characters.
bool IsBlankTargetName(const Name16& name);
// The version a blank version stands for: the session default of the type, or for a
// document that of the documented type.
Name16 TargetVersionOrDefault(const Name16& version, std::uint8_t type);

// Empties the target memory. Nodes are not freed: code memory goes with the command.
void ClearTargets();
// A command group whose work outlives its commands (a compiled model) keeps what the code
// memory holds now: the end of a command then releases the code memory only down to this
// mark, until the mark is dropped. Target lists still end with every command.
void KeepCommandMark();
void DropCommandMark();
bool CommandMarkKept();
// The end of a command's targets and code memory: the targets emptied and the code memory
// released to the kept mark, or emptied when no mark is kept.
void EndCommandTargets();
// Start-up: the has-targets flags cleared.
void ClearTargetFlags();

// Enters one object reference; node is its object node, nullptr after an error. A named bank
// must be open (NOTOPEN) and writable when the object is to be written (BADWRITE); an object
// written without a bank goes to the primary bank, except under COMPILE, SERIES, SOLVE and
// TRACE; an object read without a bank is looked for in every bank of the search list. A
// blank version is the session's default version of the type.
void AddTarget(const Name16& bank, const Name16& name, const Name16& version, target_node*& node,
               bool read_only, bool must_exist, std::uint8_t type);
// Takes an object node out of the target memory, for a command that names the object another
// way instead (bound to a bank). Its version node goes with it when left empty, so that no
// bank is searched for it. The node's memory stays until the command ends.
void DropTarget(target_node& node);
// AddTarget of the node's own name and version, to be written in the named bank, then
// DropTarget of the node: node becomes the bound target, and stays as it was after an error.
// A node that no other request shares, alone under its version, is moved over with its
// version node instead of being dropped for new ones: the list comes out the same.
void BindTarget(const Name16& bank, target_node*& node, std::uint8_t type);
// AddTarget with the object reference last read from the command line.
void AddTargetOfCommand(std::uint8_t type, bool must_exist, bool read_only, target_node*& node);
// Finds or enters the node of key (its type byte set to type) and slot in a sorted list,
// ordered by key and then by the search rank of the slot.
target_node* InsertTargetNode(const target_key& key, std::uint8_t type, bool must_exist,
                              target_node*& list, std::uint8_t slot, bool read_only,
                              target_node** last = nullptr);

// The next page of targets with sequence numbers in position+1 .. position+100, in order (type
// filter 0: the version nodes, numbered by their place; 30: objects of every type). Empty
// windows are passed over while later targets exist. position advances by 100 a window.
void PageTargets(target_node* root, std::uint8_t type_filter, std::int32_t& position,
                 bool select_found, bool select_not_found, target_page& page, int& count);
// Every target of the target memory that PageTargets selects, page after page: in target
// order, with no null entries.
std::vector<target_node*> TargetsInOrder(std::uint8_t type_filter, bool select_found,
                                         bool select_not_found);

void SaveTargetList(target_save& save);
void RestoreTargetList(const target_save& save);
// The same, and every node made in between is given back with its code memory.
void SaveTargets(target_save& save);
void RestoreTargets(const target_save& save);

// Writes a target as an object directory entry: type word, bank:name.version.
void OutputTargetEntry(const target_node& node);
// Reports an error by key about one target: the message, the object completing its line.
void ReportTargetError(const Key8& key, const target_node& node);
// Lists the required targets that were not found (CANTFIND, NODOC for documents), each once.
// True when there was one.
bool ReportMissingTargets();

}  // namespace quorin
