// Target memory and object directory: the objects a command names, kept in a two-level
// sorted list (version nodes, each with its object nodes) and resolved against the open banks
// in one descent per bank; finding single objects, searching one index tree, paging through
// the targets and saving them around nested work. Also the readers of the SUPPORT objects the
// kernel needs (message texts, SYNTAX options). Nodes live in code memory and die with the
// command; index changes are index.h's.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "banks/bank_format.h"
#include "kernel/engine_types.h"

namespace quorin {

struct syntax_option_record;

struct target_node {
    std::array<std::uint8_t, 16> key{};  // 15-character name and the type byte
    std::uint8_t found = 0;
    std::uint8_t must_exist = 0;  // or-merged over every request for the target
    std::uint8_t read_only = 1;   // and-merged: read-only only while every request was
    std::uint8_t any_bank = 0;    // entered without a bank: every bank of the search list
    target_node* next = nullptr;
    // Version node: its first object node. Object node: the equal target under a bank-bound
    // version (CrossLinkTargets).
    target_node* child = nullptr;
    target_node* version = nullptr;  // object node: its version node
    // First block of the object's record; a version node's object-index root. While
    // LocateAllTargets runs, the index block still to be searched.
    std::int32_t record = 0;
    std::uint8_t bank_slot = 0;  // 0 = not bound
    std::int16_t pool_slot = 0;
    std::uint16_t sequence = 0;  // order of first entry; 0 for version nodes
    std::uint8_t type = 0;
    std::int16_t lag_low = 8000;  // SERIES: lags used, 8000 and -8000 for none yet
    std::int16_t lag_high = -8000;
    std::uint8_t loaded = 0;  // SERIES: brought into the series pool for this command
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

inline constexpr std::uint8_t ObjectTypeProcedure = 14;
inline constexpr std::uint8_t ObjectTypeSyntax = 20;
inline constexpr std::uint8_t ObjectTypeVersion = 0;

inline constexpr int TargetPageSize = 100;
using target_page = std::array<target_node*, TargetPageSize>;

// Where SearchIndexTree ended: the node (block) and the 1-based position of the key found or
// where the scan stopped, and the parent with the child number (0..count) taken from it.
struct index_path {
    std::int32_t previous_block = 0;  // 0 at the root
    int previous_position = 0;
    std::int32_t block = 0;  // 0 for an empty tree
    int position = 0;
    std::int32_t data = 0;  // data link of the key found, 0 when not found
};

void InitTargetMemory();
// Empties the target memory. Nodes are not freed: code memory goes with the command.
void ClearTargets();
// Start-up: the has-targets flags cleared.
void ClearTargetFlags();

// Enters one object reference; node is its object node, nullptr after an error. A named bank
// must be open (NOTOPEN) and writable when the object is to be written (BADWRITE); an object
// written without a bank goes to the primary bank, except under COMPILE, SERIES, SOLVE and
// TRACE; an object read without a bank is looked for in every bank of the search list. A
// blank version is the session's default version of the type.
void AddTarget(const Name16& bank, const Name16& name, const Name16& version, target_node*& node,
               bool read_only, bool must_exist, std::uint8_t type);
// AddTarget with the object reference last read from the command line.
void AddTargetOfCommand(std::uint8_t type, bool must_exist, bool read_only, target_node*& node);
// Finds or enters the node of key (its type byte set to type) and slot in a sorted list,
// ordered by key and then by the search rank of the slot.
target_node* InsertTargetNode(const BankKey& key, std::uint8_t type, bool must_exist,
                              target_node*& list, std::uint8_t slot, bool read_only);

// Resolves every target against the open banks, in search order, one descent per bank.
// Required targets that were not found are listed (CANTFIND, NODOC for documents) and the
// command fails silently.
void LocateAllTargets();
// Resolves the sorted list against one index tree of the bank in slot; listed tells whether
// the bank is in the search list (so that unbound targets match).
void LocateTargetsInIndex(target_node* list, std::int32_t root, int slot, bool listed);
// Resolves one object node alone.
void LocateTarget(target_node& node);
// Points each object under an unbound version at its equal under a bank-bound version.
void CrossLinkTargets();
// The next page of targets with sequence numbers in position+1 .. position+100, in order (type
// filter 0: the version nodes, numbered by their place; 30: objects of every type). Empty
// windows are passed over while later targets exist. position advances by 100 a window.
void PageTargets(target_node* root, std::uint8_t type_filter, std::int32_t& position,
                 bool select_found, bool select_not_found, target_page& page, int& count);

void SaveTargetList(target_save& save);
void RestoreTargetList(const target_save& save);
// The same, and every node made in between is given back with its code memory.
void SaveTargets(target_save& save);
void RestoreTargets(const target_save& save);

// Whether the open bank in slot takes part in the search of unqualified names.
bool InSearchList(int slot);
// The slot of the open bank of that name, 0 when none.
int FindBankSlot(const Name16& bank);

// Descends one index tree of the bank in slot looking for key. Returns the key's data link,
// 0 when it is not there (a dead key is not there either).
std::int32_t SearchIndexTree(int slot, const BankKey& key, std::int32_t root, index_node& node,
                             index_path& path);
// Finds an object in the open banks: the bank of that name, or with a blank bank every bank
// of the search list in search order; the first that holds it wins and its name is copied
// into bank. version_root, when given, receives that version's object-index root.
bool FindObjectInBanks(Name16& bank, const Name16& name, const Name16& version,
                       std::int32_t& first_block, int& slot, std::uint8_t type,
                       std::int32_t* version_root = nullptr);
// A one-off lookup that leaves the caller's targets as they were. True when found; node
// stays valid until code memory is released. A bank that is not open finds nothing (no
// error: message texts are looked up this way).
bool LookupObject(const Name16& bank, const Name16& name, const Name16& version, target_node*& node,
                  std::uint8_t type);

// Writes a target as an object directory entry: type word, bank:name.version.
void OutputTargetEntry(const target_node& node);

// Reads the text of an ERROR or MSG object found by LookupObject: the first 80 characters of
// its label (NUL after a shorter text). Any record being read or written around it is left
// undisturbed.
bool ReadMessageObjectText(const target_node& node, char (&text)[80]);
// Reads the option records of the SYNTAX object whose record starts at block in the bank
// of slot. False when there is no readable SYNTAX object there. The bank unit's start-up
// installs it as the keyword unit's SYNTAX reader.
bool ReadSyntaxObject(std::int32_t block, std::uint8_t slot,
                      std::vector<syntax_option_record>& records);

}  // namespace quorin
