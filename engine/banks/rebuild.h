// Bank rebuild: a fresh, densely packed index written from an in-order walk of a bank's old
// one, either in place (records stay where they are) or into another bank (every record
// copied), and the bank upkeep between commands that runs it. Also the pieces the bank
// maintenance commands share: sorted key lists with their temporary run file, the bottom-up
// index builder, and the copy and check of record chains. Blocks move only through
// record_io; the descriptors are open_banks'.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "banks/bank_format.h"
#include "banks/block_places.h"

namespace quorin {

inline constexpr int MaxIndexLevels = 75;            // deeper walks and builds stop
inline constexpr int MaxRecordedIndexBlocks = 1000;  // old nodes a list remembers for freeing
inline constexpr int RunEntrySize = 20;              // key and int32 value in a run file

// Sorts after every real key: what a list hands back when it is exhausted.
inline constexpr BankKey EndListKey = [] {
    BankKey key{};
    key.fill(255);
    return key;
}();
// Sorts before every real key: the one key of a version that holds no objects (data link 0).
inline constexpr BankKey EmptyVersionKey{};

// One element of a key list, taken from code memory.
struct key_entry {
    BankKey key{};
    std::int32_t value = 0;  // a block number
    key_entry* next = nullptr;
};

// A temporary file of RunEntrySize-byte entries in ascending key order, for a list that
// outgrows code memory. It is unlinked as soon as it is made, so it goes with its handle
// whatever becomes of the process.
class RunFile {
  public:
    RunFile() = default;
    ~RunFile();
    RunFile(const RunFile&) = delete;
    RunFile& operator=(const RunFile&) = delete;

    // A new empty run in folder (mkstemp); false when none could be made.
    bool Create(const std::string& folder);
    bool IsOpen() const { return fd_ >= 0; }
    bool Append(const BankKey& key, std::int32_t value);
    // Writes what Append buffered.
    bool Flush();
    // Back to the first entry, for reading.
    bool Rewind();
    // The next entry: false at the end of the file; failed is set when the file could not
    // be read or ends inside an entry.
    bool Next(BankKey& key, std::int32_t& value, bool& failed);
    void Close();

  private:
    int fd_ = -1;
    std::vector<std::uint8_t> buffer_;
    std::size_t at_ = 0;  // reading: next unread byte of buffer_
};

// The sorted (key, value) list one index level is rebuilt from. Entries live in code memory
// above the mark taken when the list starts, so lists end in the reverse order they start.
struct key_list {
    BankKey head{};  // bank name for a list of versions, version name for one of objects
    key_entry* first = nullptr;
    key_entry* last = nullptr;
    key_entry* cursor = nullptr;           // the entry added last: ascending inserts start there
    std::int32_t count = 0;                // entries ever added, spilled ones included
    std::int32_t added = 0;                // entries added since the last spill
    std::int32_t runs = 0;                 // 0 or 1
    std::vector<std::int32_t> old_blocks;  // index nodes read by a walk in place
    bool spilled = false;
    void* code_mark = nullptr;
    bool started = false;

    // The run: the bank it is made beside (for reports), its last key and value.
    int slot = 0;
    std::string folder;
    BankKey run_key{};
    std::int32_t run_value = 0;
    RunFile run;

    // Reading the list back.
    bool reading = false;
    key_entry* read_at = nullptr;

    key_list() = default;
    ~key_list();
    key_list(const key_list&) = delete;
    key_list& operator=(const key_list&) = delete;
};

// Starts an empty list headed by head; a run file, if one is needed, is made in folder and
// its failures reported against the bank in slot.
void StartKeyList(key_list& list, const BankKey& head, const std::string& folder, int slot);
// Gives the list's code memory back and closes its run file.
void EndKeyList(key_list& list);
// Sorted insert. An equal key is overwritten: in update mode that is the point (BACKFAIL
// when there was no live entry to update), otherwise it is reported as a duplicate. A list
// that no longer fits in code memory is spilled to its run file first.
void AddToKeyList(const BankKey& key, std::int32_t value, bool update, key_list& list);
// The entries in key order, one a call, then EndListKey. Once a list is read from it takes
// no more entries.
void TakeFromKeyList(key_list& list, BankKey& key, std::int32_t& value);

// ---- Walking and building ----------------------------------------------------------------

// The node stack of the in-order walk (at most MaxIndexLevels deep), and every node block
// the walks of one pass have read: a block met twice is a damaged index, never a loop.
struct index_walk_state {
    struct frame {
        index_node node;
        int position = 0;  // 0..count: the child to descend next
        bool descended = false;
    };
    std::vector<frame> frames;
    block_places visited;                          // every block entered is a link, above 0
    std::vector<std::int32_t>* entered = nullptr;  // when given, gets every block entered
    bool corrupt = false;   // the last walk met a node that failed its checks
    bool too_deep = false;  // the last walk would have gone past MaxIndexLevels
    // The last walk's shape: nodes entered, keys met (whatever their links), deepest level.
    std::int64_t nodes = 0;
    std::int64_t entries = 0;
    int deepest = 0;
};

using index_entry_handler = std::function<void(const BankKey& key, std::int32_t link)>;

// Walks the tree under root in the bank of source in key order and hands every key with a
// positive data link to handler. A node that fails its checks is flagged corrupt and walked
// for what it still holds: its links that leave the bank are dropped, and one whose frame or
// order is broken counts as empty. In place (source == destination) the blocks of the
// nodes read are recorded in list, up to MaxRecordedIndexBlocks.
void WalkIndexInOrder(std::int32_t root, int source, int destination, key_list& list,
                      index_walk_state& walk, const index_entry_handler& handler);

// Reads an index node for a walk that reports damage itself: false when the node failed
// its checks, node then holding what could be kept (no keys when nothing could). The
// command status is left as it was.
bool ReadIndexNodeForWalk(int slot, std::int32_t block, index_node& node);

// Index nodes a build holds before it writes them: bounds its memory.
inline constexpr std::size_t IndexRunNodes = 2048;

// Writes a new tree holding the list's entries into the bank of destination, bottom-up:
// nodes are full except along the right edge. They are written in runs of adjacent blocks,
// run_nodes at a time and the rest before the call returns, and each run is checked whole
// before any of it is written. Nothing on disk leads to the new tree until the caller links
// it. The new root comes back (0 for an empty list); built is false after a failure.
std::int32_t BuildIndexFromList(key_list& list, int destination, bool& built,
                                std::size_t run_nodes = IndexRunNodes);

// ---- Records and blocks ------------------------------------------------------------------

// Copies the record chain at first in source into new blocks of destination (consecutive
// ones when the destination has no free blocks), each block keeping the owner stamp. Unless
// key is blank the record must carry it. Returns the new first block; error is set when the
// chain is broken or a write failed.
std::int32_t CopyObjectRecord(const BankKey& key, std::int32_t first, int source, int destination,
                              bool& error);
// The same checks without writing anything.
void CheckObjectRecord(const BankKey& key, std::int32_t first, int slot, bool& error);
// A block for a new node or record of the bank: the top of its free-block stack, else one
// more block at the end (TOOBIG when the bank cannot grow). 0 after a failure.
std::int32_t TakeFreeBlock(int slot);
// Points the version's key in the bank's current version index at a new object-index root.
void SetVersionLink(const BankKey& version, std::int32_t root, int slot);
// Pushes the old index blocks recorded in list on the bank's free-block stack while it has
// room, leaving out the blocks of a MULTIPLE bank's locked area.
void FreeOldIndexBlocks(int slot, const key_list& list);
// Copies the source's label record into the destination when they differ, then rewrites
// the destination's header.
void CopyBankLabel(int source, int destination);

// " ** Data is corrupt SERIES BANK:NAME.VERSION" (what: "Data is corrupt", "Duplicate",
// ...), naming the bank in slot, the key and the list head.
void ReportEntryLine(std::string_view what, int slot, const BankKey& key, const BankKey& head);
// The word of a key's type byte (255 reads as 30).
std::string TypeWordOf(std::uint8_t type);
// Pushes what was written to the bank in slot to the disk before anything is made to point
// at it; a failure is a write error.
bool SyncBankFile(int slot);

// ---- The rebuild -------------------------------------------------------------------------

// Rebuilds the index of the bank in source. With destination == source the records stay in
// place (each chain checked when check_or_copy is set); otherwise every record is copied
// into the bank of destination, which gets the new index and the source's label, and the
// source is not changed. With print the count lines are written. The bank keeps a valid
// index at every step: new nodes go to fresh blocks and the header's root changes last.
void RebuildBank(int source, int destination, bool check_or_copy, bool print);

// Whether a rebuild in place of the bank in slot would write its index again in no fewer
// nodes: every tree sound, its keys ascending and all of them kept, with no more nodes or
// levels than a build of the same keys makes. Reads through the bank's usual paths (its
// journal included) and writes nothing; a read that fails counts as not compact.
bool IndexAlreadyCompact(int slot);

// Bank upkeep after every fifth handler return and once more when the session ends
// (stopping): each writable native bank that is marked for checking or has been rewritten
// often is rebuilt in place, but for one found compact when the session ends (its counter
// then starts again without a write); otherwise its changed header is written.
void AutoCompressBanks(bool stopping);

}  // namespace quorin
