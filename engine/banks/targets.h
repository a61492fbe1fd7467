// Object directory: the command's object list (kernel/object_lists.h) resolved against the
// open banks in one descent per bank; finding single objects and searching one index tree.
// Also the readers of the SUPPORT objects the kernel needs (message texts, SYNTAX options).
// Index changes are index.h's.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "banks/bank_format.h"
#include "kernel/engine_types.h"
#include "kernel/object_lists.h"

namespace quorin {

struct syntax_option_record;

// Where SearchIndexTree ended: the node (block) and the 1-based position of the key found or
// where the scan stopped, and the parent with the child number (0..count) taken from it.
struct index_path {
    std::int32_t previous_block = 0;  // 0 at the root
    int previous_position = 0;
    std::int32_t block = 0;  // 0 for an empty tree
    int position = 0;
    std::int32_t data = 0;  // data link of the key found, 0 when not found
};

// How the object directory reaches database banks: the database link installs it when it
// starts. Without it a database bank holds nothing.
struct database_lookup_port {
    // Resolves the pending targets of the command against the database bank in slot.
    std::function<void(int slot, bool listed)> locate;
    // Finds one object: its header index, false when not found.
    std::function<bool(const Name16& name, const Name16& version, int slot, std::int32_t& index,
                       std::uint8_t type)>
        find;
};
void SetDatabaseLookup(database_lookup_port port);

// Start-up: an empty object list, and the bank search installed for the language floor.
void InitTargetMemory();
// Installs the routines of the object search port (kernel/object_lists.h).
void InstallObjectSearch();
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
