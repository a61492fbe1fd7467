// Index maintenance of native banks: inserting and deleting keys in the version index and the
// object indexes, changing a key's data link, and preparing an object's place before its
// record is written. Reads and writes nodes only through record_io (and so its node cache);
// searching without changing anything is the object directory's (targets.h).
//
// Every operation works on the bank of the slot it is given, which it makes the write slot
// of record_io (blocks are allocated and freed there). Each does nothing while CommandStatus
// is 0 and stops at the first failure, which record_io has already reported.
#pragma once

#include <cstdint>

#include "banks/bank_format.h"

namespace quorin {

struct target_node;

// A tree deeper than this still works but marks its bank for rebuilding.
inline constexpr int DeepIndexLevels = 20;
// An insert that would leave its key deeper than this rebuilds, densely and in place, the
// smallest subtree on its path that brings every key of it back within one level less. A
// bank too big for trees of this depth is held to the depth of a dense tree of its size
// plus one.
inline constexpr int ShallowIndexLevels = 8;

// The levels a dense tree of 10-key nodes (11 children each) needs for count keys.
int DenseIndexLevels(std::int64_t count);

// What the upkeep that keeps trees shallow has done since the process started: read by the
// benchmarks to see what it costs, never used to decide anything.
struct index_upkeep_counts {
    std::int64_t rebuilds = 0;         // subtrees rebuilt densely
    std::int64_t rebuilt_entries = 0;  // keys those rebuilds wrote again
};
extern index_upkeep_counts IndexUpkeepCounts;

// The unit keeps no state of its own: the node cache is record_io's, and the write option
// OVERWRIT that refuses rewrites is the settings unit's (Settings.write_modes).
void InitIndexMaintenance();

// Searches key in the tree under root. Found (with a live data link): found is set and data
// is the key's data link, nothing changes. Otherwise a data block is allocated and the key
// entered with it as data link; data is that block. A key entered deeper than the shallow
// bound has its subtree rebuilt (see ShallowIndexLevels); root keeps its block. An empty tree (root
// 0) gets a new root node; root is set to it and the bank header rewritten, so the caller passes
// the link it keeps the root in (the bank's index root for the version index).
void InsertIndexKey(const BankKey& key, int slot, std::int32_t& root, bool& found,
                    std::int32_t& data);

// Plain search for InsertKeyAt. root comes back as the key's data link (0 when absent); node
// and node_block are the last node visited and position (1..count) is where its scan ended.
// node_block is 0 when the tree is empty.
void FindIndexKey(const BankKey& key, int slot, std::int32_t& root, int& position, index_node& node,
                  std::int32_t& node_block);
// Enters key with its data link at the place FindIndexKey ended for it.
void InsertKeyAt(const BankKey& key, int slot, std::int32_t data, int position, index_node& node,
                 std::int32_t node_block);

// Overwrites the data link of the target's object key in its bank (the primary bank when the
// target names none). CANTFIND with the name when the version or the object is not there.
void SetIndexLink(const target_node& target, std::int32_t data);
// The same by the keys of the object and its version, in the bank of slot.
void SetIndexLinkOf(int slot, const BankKey& version, const BankKey& key, std::int32_t data);

// Removes key from the tree under root and returns its data link in data (0: the key was not
// there and nothing changed). type_code 0 marks a version key. The record the key pointed to
// is left alone.
void DeleteIndexKey(int slot, const BankKey& key, std::int32_t root, std::int32_t& data,
                    std::uint8_t type_code);

// Prepares the target's place in its bank (the primary bank when it names none, which it
// then names) before its record is written: a new object is entered into the index (with
// its version when that is new too); an existing one is rewritten. block is where the new
// record starts, 0 meaning over the old record's blocks, just collected into the chain list.
void PrepareObjectWrite(target_node& target, std::int32_t& block);
// The rewrite part of PrepareObjectWrite: block is the old record's first block. EXISTS when
// OVERWRITE is off. The old record stays where it is, whole and reachable, until the new one
// is complete: block comes back as a new block to start it in, and the end of its chain
// (FinishRewrite) points the index at it. The old chain is read and checked first, so that
// its blocks can be given back afterwards.
void PrepareRewrite(target_node& target, std::int32_t& block);
// Called when the record of a pending rewrite is complete: the record is pushed to the disk,
// the object's index link moved to it, and the old record's blocks set aside, to be free
// once that link has reached the disk too. Inside a command the push and the link move wait
// for MoveFinishedLinks, so that one sync serves all the command's rewrites; meanwhile the
// index reads as if the link had moved, and a node write that would carry it, a delete or a
// link set moves the bank's waiting links first.
void FinishRewrite();
// Moves the index links of the finished rewrites that wait in the bank of slot (0: in every
// bank): for each bank one sync, then the links, whose old records' blocks become free after
// the bank's next sync. Rewrites finished before a failure of the command are moved all the
// same; a rewrite whose link cannot move leaves its object as it was, and no pool copy shows
// the new values.
void MoveFinishedLinks(int slot = 0);
// Enters the finished rewrites that the maps of their links do not hold yet (see
// record_io_type::finished_links): called before the maps are read.
void MapFinishedLinks();

// Copies a record chain into new blocks of target_slot, each block keeping its owner stamp
// and linked to the next new one. new_first is 0 after a failure.
void CopyChain(int source_slot, int target_slot, std::int32_t first, std::int32_t& new_first);
// Gives every block of a record chain back to its bank. The whole chain is checked first: a
// damaged chain frees nothing, so no block of another record can be handed out again.
void FreeChain(int slot, std::int32_t first);

}  // namespace quorin
