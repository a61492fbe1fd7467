// Block and record I/O of native banks: the only code that reads or writes bank blocks. Owns
// the record reader and writer state (one of each for the engine, sharing one block buffer
// and chain list), the index-node cache and the free-block handling. Banks are named by their
// slot in the open-bank table (open_banks.h), which owns the descriptors.
//
// Blocks move in runs: a chain whose blocks lie one after another is read ahead a run at a
// time, and the blocks of a record being written are held back and written a run at a time,
// all of them before its end, or before any other block is read or written. The data blocks
// read are kept for the rest of the command, and from one command to the next for a bank this
// session holds writable, which no other session can change.
//
// Every operation does nothing while CommandStatus is 0, and every failure clears it after
// writing its report; readers then return zeros, so a caller can read a whole record and
// test CommandStatus once at the end.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "banks/bank_format.h"
#include "banks/block_places.h"
#include "kernel/engine_types.h"
#include "kernel/texts.h"

namespace quorin {

struct bank_type;
struct target_node;

// Index nodes kept in memory: enough for every node of a bank of some 150,000 objects
// (about 4 MB), taken as they are first read.
inline constexpr int IndexCacheSize = 16384;
// Index nodes of the bank kept out of that cache (SUPPORT) held apart while it stays open read
// only: enough for the whole index of the bank the build makes, several times over.
inline constexpr int SupportNodeLimit = 1024;

// The report given last, kept so that callers and tests can tell damage from a refusal.
enum class BankReport : std::uint8_t {
    None,
    BankError,     // " ** " message and bank name
    WriteError,    // " ** Write error - Check data bank"
    Damaged,       // " ** BACKUP damaged data bank"
    ExternalBank,  // native block I/O on a database bank
    Incompatible,  // record format newer than this engine
};

// Describes the object record being read or written.
struct object_header {
    std::uint8_t slot = 0;
    std::int32_t first_block = 0;
    BankKey key{};
    std::uint8_t type = 0;
    std::uint8_t format_version = 0;
    std::uint8_t width = 8;
    std::int32_t date = 0;  // packed date
    std::string label;
    bool error = false;
};

// Entries of the index-node cache that were dropped and wait to be taken again, the lowest
// first: one bit an entry, so that dropping and taking one allocates nothing.
class dropped_entries {
  public:
    void insert(int at);
    void erase(int at);
    std::size_t count(int at) const;
    bool empty() const { return count_ == 0; }
    // The lowest entry held; only when not empty.
    int lowest() const;
    void clear();

  private:
    std::vector<std::uint64_t> words_;
    std::size_t count_ = 0;
};

struct index_cache_entry {
    index_node node;
    std::int32_t block = 0;
    std::uint8_t slot = 0;
};

struct series_range {
    std::int32_t frequency = 0;
    std::int32_t first = 0;
    std::int32_t last = 0;
    std::uint8_t width = 0;
};

// A rewrite under way: the object's new record goes to new blocks, and its index link moves
// to them only once the record is complete and on disk.
struct pending_rewrite {
    std::uint8_t slot = 0;  // 0: none
    BankKey version{};
    BankKey key{};
    std::int32_t new_first = 0;
    std::int32_t old_first = 0;            // where the index link points until it moves
    std::vector<std::int32_t> old_blocks;  // the replaced record's chain, freed afterwards
    // Where the lookup that found the object saw its link (0: not known), and IndexReshapes
    // then, kept in 32 bits: the spot is taken only while the count is the same.
    std::int32_t link_block = 0;
    int link_position = 0;
    std::uint32_t link_reshapes = 0;
    // A new object, entered into the index before its record is written: a write that fails
    // takes its key's link back, so that no entry leads to a record that is not there.
    bool created = false;
};

struct record_io_type {
    // Shared by reader and writer.
    data_block buffer;
    int position = 0;  // data bytes of the current block used, 0..248
    std::int32_t current_block = 0;
    std::int32_t next_block = 0;
    std::vector<std::int32_t> chain;              // blocks of the chain read so far (one ahead)
    std::uint8_t chain_slot = 0;                  // bank the chain list belongs to
    std::unordered_set<std::int32_t> chain_seen;  // the same, once long, to catch cycles

    // Reader.
    std::uint8_t read_slot = 0;
    std::int32_t expected_stamp = 0;

    // Writer.
    std::uint8_t write_slot = 0;
    int chain_position = 0;        // ordinal of the block being filled, 1 for the first
    std::int32_t chain_first = 0;  // first block of the chain being written
    pending_rewrite rewrite;

    object_header read_header;
    object_header write_header;
    bool write_header_fresh = true;
    int current_format_version = 0;  // of the record whose body is being read

    // The index-node cache: entries 0..cache_used-1 (a dropped one has no hits and block 0
    // until it is taken again), where each (slot, block) is, and the dropped entries.
    std::vector<index_cache_entry> cache;
    // The entries' hit counts, apart from their nodes, so that choosing an entry to give up
    // reads 64 KiB rather than every node.
    std::vector<std::int32_t> cache_hits;
    int cache_used = 0;
    // Where the search for an entry to give up goes on from once the cache is full: a clock
    // hand over the entries, so that the choice costs a few steps, not a walk of the cache.
    int cache_hand = 0;
    node_places cache_where;
    dropped_entries cache_dropped;
    // The index nodes of the bank kept out of the cache, for as long as its file stays open
    // and no session can write it (HoldsIndexNodesApart): the system's own text bank, whose
    // root every unqualified name passes. Dropped with the cache, whenever any bank file opens
    // or closes, and as soon as the bank in that slot could be written.
    std::unordered_map<std::int32_t, index_node> apart_nodes;
    std::uint8_t apart_slot = 0;
    // Index nodes read from bank files (not from the cache or the nodes held apart).
    std::uint64_t index_node_reads = 0;
    // Writes of data blocks to bank files, one a block or a run of adjacent blocks.
    std::uint64_t data_writes = 0;

    // Data blocks read, by slot, so that a record read again (a rewrite reads its old record
    // to merge it and then again for its blocks) or a block read ahead costs no system call.
    // A block written replaces its copy with what it wrote (a failed write drops it);
    // whenever a bank file opens or closes all are dropped, and at the end of every command
    // those of banks held read only.
    // Each slot's table gives the place of a block in cached_store; the storage is kept from
    // command to command, so that the main road allocates nothing.
    std::vector<block_places> cached_blocks;
    std::vector<data_block> cached_store;
    // Places in cached_store that no table names any more (a block written drops its copy
    // before it keeps the new one), taken again before the store grows into fresh memory.
    std::vector<std::uint32_t> cached_free;
    // The block read last, the streak of reads before it that each moved only a few blocks,
    // and the sum of their moves: records written one after another lie close together, and
    // while the reads follow them the blocks around are read in runs that grow with the
    // streak, so that one system call serves many records.
    std::uint8_t last_read_slot = 0;
    std::int32_t last_read_block = 0;
    std::int32_t read_streak = 0;
    std::int32_t read_drift = 0;
    // The run read last, kept as read until a block of it is asked for (blocks ahead_first
    // to ahead_last): a record read after it costs no system call.
    std::vector<std::uint8_t> ahead_bytes;
    std::uint8_t ahead_slot = 0;
    std::int32_t ahead_first = 0;
    std::int32_t ahead_last = -1;
    // The same for index nodes missing from the cache: an index walked in key order after a
    // rebuild lies in a row, and its nodes are read in runs while the misses follow it.
    std::vector<std::uint8_t> index_ahead_bytes;
    std::uint8_t index_ahead_slot = 0;
    std::int32_t index_ahead_first = 0;
    std::int32_t index_ahead_last = -1;
    std::uint8_t last_index_slot = 0;
    std::int32_t last_index_block = 0;
    std::int32_t index_streak = 0;
    // Blocks of the record being written that are not on disk yet: they go out in runs of
    // blocks that lie one after another, at the latest when the record ends and always before
    // any other block of any bank is read or written.
    std::uint8_t pending_slot = 0;
    std::vector<std::pair<std::int32_t, data_block>> pending_blocks;
    std::vector<std::uint8_t> run_bytes;  // one run on its way to or from the file
    // Set while a record is written whole without a pause (WholeRecordWrite): its first block
    // waits with the rest, so that a record of blocks that lie one after another goes to the
    // file in one write, first block first.
    bool whole_record = false;
    // Inside a command, rewrites whose records are complete wait for one sync at its end to
    // move their index links (MoveFinishedLinks). Until then the index reads as if they had
    // moved: finished_links maps (slot, old first block) to the key and its new first block,
    // and a node about to be written with a new first block (finished_targets) moves them all
    // first, so that no link reaches the file before the record it leads to is synced. The
    // maps take the rewrites only when a read or write of an index node asks them
    // (MapFinishedLinks): most commands rewrite, then move the links at their end, and ask
    // nothing in between.
    bool command_open = false;
    bool moving_links = false;
    std::vector<pending_rewrite> finished_rewrites;
    std::vector<pending_rewrite> moving_rewrites;  // those MoveFinishedLinks is moving now
    std::vector<std::size_t> moving_held;          // of those, the ones whose index node waits
    struct finished_link {
        BankKey key{};
        std::int32_t new_first = 0;
    };
    std::unordered_map<std::uint64_t, finished_link> finished_links;
    // The node finished_links gave up last, taken by its next entry: a command's rewrite then
    // allocates none.
    std::unordered_map<std::uint64_t, finished_link>::node_type spare_finished_link;
    node_places finished_targets;     // each key's place is 1
    std::size_t finished_mapped = 0;  // of finished_rewrites, those the maps hold (the first)
    // The series pool's stamp of the command the kept blocks and the chain list were read in.
    std::int32_t cache_stamp = 0;
    std::int32_t chain_stamp = 0;

    BankReport last_report = BankReport::None;
};
extern record_io_type BankIo;

// The key of a block of the bank in slot in finished_links and finished_targets.
inline std::uint64_t FinishedLinkKey(int slot, std::int32_t block) {
    return (static_cast<std::uint64_t>(static_cast<std::uint8_t>(slot)) << 32) |
           static_cast<std::uint32_t>(block);
}

// Empties the reader, writer and cache state (start-up and tests).
void InitRecordIo();

// Gives up the object write under way, if any: a new object's index link goes back to 0
// (no object), a rewrite leaves the old record in place.
void AbandonObjectWrite();

// ---- Reports (each clears CommandStatus) -------------------------------------------------
void ReportBankError(int slot, std::string_view message);
void ReportWriteError(int slot);
void ReportDamagedBank(int slot);
void ReportExternalBank(int slot);

// ---- Block level -------------------------------------------------------------------------

// Reads and checks block 1..block count. On failure the buffer is all zeros and error set;
// with report the damaged-bank report is given.
void ReadDataBlock(int slot, std::int32_t block, data_block& buffer, bool report, bool& error);
// The stamp and link of a block with the checks of ReadDataBlock, without copying its data
// where a copy is kept.
void ReadBlockLink(int slot, std::int32_t block, std::int32_t& stamp, std::int32_t& link,
                   bool report, bool& error);
// Reads index node 2..block count through the cache and checks it. A bad node comes back
// reset to EmptyIndexNode(), the cache is emptied and, with report, the bank is reported.
void ReadIndexBlock(int slot, std::int32_t block, index_node& node, bool report, bool& error);
void ReadIndexNode(std::int32_t block, int slot, index_node& node);
// ReadIndexNode for a descent that only looks: a node the cache holds, as no rewrite's links
// change it, is answered in place (valid until the next read or write of an index node);
// any other is read into scratch, which is answered.
const index_node* LookAtIndexNode(std::int32_t block, int slot, index_node& scratch);
// The node the cache holds for block, as ReadIndexNode would answer it, or nullptr when it
// holds none (nothing is read then); valid until the next read or write of an index node.
const index_node* CachedIndexNode(std::int32_t block, int slot);
// Writes a chain block; refuses a protected bank, a block outside 1..block count and a link
// outside 0..block count. With report any failure gives the write-error report.
void WriteDataBlock(int slot, std::int32_t block, const data_block& buffer, bool report,
                    bool& error);
// Writes block 1, the bank header. Unlike other blocks of the locked area it is written while
// the bank is MULTIPLE: the header then keeps the items its readers use unchanged.
void WriteHeaderBlock(int slot, const data_block& buffer, bool report, bool& error);
// Writes an index node (its leading words set to 0) and drops its cache entry. Refuses a
// count outside 1..10 and links outside 0..block count.
void WriteIndexBlock(int slot, std::int32_t block, index_node& node, bool report, bool& error);
void WriteIndexNode(std::int32_t block, index_node& node);
// Writes index nodes of the bank in the write slot that nothing points at yet (new blocks of a
// subtree written before the node that will lead to them), in runs of adjacent blocks: the
// same checks, cache entries and reports as WriteIndexNode, with far fewer system calls. A
// block given twice is written with its last node. The list is emptied.
void WriteIndexNodes(std::vector<std::pair<std::int32_t, index_node>>& nodes);
// A block for the bank in the write slot: the top of its free-block stack, else a new block
// at the end. 0 (with the write-error report) when none can be had.
std::int32_t AllocateBlock();
// Gives a block of the bank in the write slot back to its free-block stack, when there is
// room and it is not already there; otherwise it stays unused until the bank is rebuilt.
void FreeBlock(std::int32_t block);
// Sets aside an index node block that nothing points at any more (see bank_type's spare
// blocks): the bank in the write slot takes it again after its next sync.
void SpareIndexBlock(std::int32_t block);
// The bank's blocks set aside before a sync that has just succeeded become usable.
void SpareBlocksSynced(bank_type& bank);
// Drops the bank's blocks set aside, when its file opens or closes: held in memory only, they
// could name blocks of another file by the time they were taken.
void ForgetSpareBlocks(bank_type& bank);
void ClearIndexCache();
// Drops the cached copy of one index node (a block given back may be reused for anything).
void DropCachedIndexNode(int slot, std::int32_t block);
// Forgets the data blocks kept of the bank in slot, read or written: a check of the bank
// reads what its file holds.
void ForgetBlocksKeptOf(int slot);
// Forgets the chain list, so that no later write can reuse its blocks (a bank file was
// opened or closed).
void DropChainList();
// Puts on disk the blocks of a record write that are still held back.
void WritePendingBlocks();
// The start of a command, whose rewrites then share one sync.
void BeginCommandBlocks();
// The end of a command: held-back blocks go to disk, the finished rewrites' links move, and
// the blocks kept of banks held read only are forgotten, since another session may change
// such a bank between commands. A failure fails the command.
void EndCommandBlocks();
// Commits each journaled bank's entry for what the command changed, and checkpoints a bank
// whose checkpoint is due (see bank_journal.h). Part of EndCommandBlocks; the command reader
// calls it after each command it runs itself, which has no command end of its own.
void CommitBankJournals();
// Blocks freed before a checkpoint (or by the journal entries an opening applied), usable
// again now: the free-block stack takes what it has room for, the rest are taken after it,
// the lowest block first.
void GiveBackBlocks(bank_type& bank, std::vector<std::int32_t>& blocks);
// Cuts off the file the blocks at its end that are all free, and forgets them; whether it cut
// any. Only for a bank this session alone writes, once its journal has been checkpointed and
// closed: nothing then leads to a free block, on the file or in a journal, so a cut at any
// moment leaves the bank as it was. The header still gives the old size until it is written.
bool CutFreeTail(bank_type& bank);
// Checkpoints the journal of the bank in slot: held images in place, journal emptied, blocks
// freed meanwhile usable again. False (with the write-error report) when it failed.
bool CheckpointBank(int slot);
// The same for every bank that keeps a journal: before another program may read their files.
void CheckpointAllBanks();
// Checkpoints and closes the bank's journal and removes its file: from here the bank is
// written in place. False (with the write-error report) when the checkpoint failed; the
// journal file then stays for the next opening to replay.
bool EndBankJournal(int slot);
// For its lifetime the bank in slot is written in place, checkpointed first: maintenance that
// reads or rewrites the file wholesale, with its own syncs, and a header that must be on disk.
class JournalPause {
  public:
    explicit JournalPause(int slot);
    ~JournalPause();
    JournalPause(const JournalPause&) = delete;
    JournalPause& operator=(const JournalPause&) = delete;

  private:
    bank_type* bank_ = nullptr;
    int slot_ = 0;
};
// The blocks of the record at first when the reader has just read the whole of it in this
// command (its chain list, every block checked); false when it has not.
bool TakeReadChain(int slot, std::int32_t first, std::vector<std::int32_t>& blocks);

// ---- Record reading ----------------------------------------------------------------------

void StartReadChain(std::int32_t first_block, int slot);
void ReadNextBlock();
std::uint8_t ReadRecordByte();
void ReadRecordBytes(std::span<std::uint8_t> out);
bool ReadRecordBoolean();
std::int32_t ReadRecordInt(int width);  // 1: unsigned byte, 2: int16, 4: int32
std::int16_t ReadRecordShort();
std::int32_t ReadRecordInt32();
std::uint32_t ReadRecordWord32();
double ReadRecordReal();
// Reads out.size() reals as that many ReadRecordReal calls would, a block at a time. Gives how
// many of those calls a caller that stops once the command fails makes: all of them, or up to
// and including the one that failed (which reads 0).
std::size_t ReadRecordReals(std::span<double> out);
Key8 ReadRecordKey();
Name16 ReadRecordName();
BankKey ReadRecordBankKey();  // the 16-byte key, read as a 16-byte item
void SkipRecordItems(int width, std::int32_t count);
// A text item. Its stored length is checked (0..MaxTextLength) before any character is
// taken; a chain that ends first is damage. Damage gives an empty result.
std::string ReadRecordString();
text_type ReadRecordText();
void ReadRecordTextInto(text_cursor& cursor);
void SkipRecordText();
// At most 80 characters of a text, in a buffer of blanks; returns the count kept (a length
// of 0 as 1).
std::int32_t ReadRecordShortText(std::array<char, 80>& text);
// int16 length, then the characters; at most keep of them are returned.
std::string ReadRecordCountedText(int keep);
// A format mark; without its 255 the version is 0 and the two bytes are read again.
int ReadRecordVersion();
std::uint8_t ReadRecordUByte();
std::uint8_t ReadRecordUByte2();
series_range ReadSeriesRange();
void ReadObjectFormatVersion();

// Opens an object record: checks the format version against the type's current one and the
// stored key against key, reads the label (kept with keep_label) and the date stamp.
void OpenObjectStream(object_header& header, const BankKey& key, std::int32_t first_block,
                      bool keep_label, int slot);
void OpenObjectWithLabel(const target_node& target, std::string& label, std::int32_t& date);
void OpenObjectNoLabel(const target_node& target);
void OpenObjectLabel(const target_node& target, std::string& label);
void OpenObjectAt(const BankKey& key, std::int32_t first_block, int slot);
void OpenObjectAtWithLabel(const BankKey& key, std::int32_t first_block, int slot,
                           std::string& label);

// ---- Record writing ----------------------------------------------------------------------

// Starts a new chain in the write slot: at first_block, or with 0 over the blocks of the
// chain list that was last read from that bank (the old record being rewritten).
void StartWriteChain(std::int32_t first_block);
// Writes the buffer as the current block; with more the chain goes on in the next block,
// otherwise it ends and the old chain's leftover blocks are freed. The end of a rewritten
// object's record makes it the object's record (FinishRewrite).
void FlushRecordBlock(bool more);
// Lives over the writing of a record that is written from start to end in one go, with
// nothing read or waited for between: the record's first block is held back with the rest.
// Anything a kill in between can leave (an index entry whose record is not on the file) is
// what a kill between two writes could already leave, and the check reports it by name.
class WholeRecordWrite {
  public:
    WholeRecordWrite();
    ~WholeRecordWrite();
    WholeRecordWrite(const WholeRecordWrite&) = delete;
    WholeRecordWrite& operator=(const WholeRecordWrite&) = delete;

  private:
    bool was_ = false;
};
void WriteRecordByte(std::uint8_t value);
void WriteRecordBytes(std::span<const std::uint8_t> bytes);
void WriteRecordFlag(bool value);
void WriteRecordInt(std::int32_t value, int width);
void WriteRecordShort(std::int16_t value);
void WriteRecordInt32(std::int32_t value);
void WriteRecordWord32(std::uint32_t value);
void WriteRecordReal(double value);
// The same as WriteRecordReal for each value, a block at a time.
void WriteRecordReals(std::span<const double> values);
void WriteRecordKey(const Key8& key);
void WriteRecordName(const Name16& name);
void WriteRecordBankKey(const BankKey& key);
void WriteRecordString(std::string_view text);
void WriteRecordText(text_type text);  // nullptr is written as length 0
// The characters of text up to the position given in its chunk.
void WriteRecordTextUpTo(text_type text, const string_chunk_type* chunk, int position);
void WriteRecordCountedText(std::int16_t count, std::span<const char> buffer);
void WriteRecordVersion(int version);

// Starts the record of an object: header filled, chain started in slot at first_block, the
// common head (format mark, key, label, date stamp) written.
void BeginObjectRecord(object_header& header, const target_node& target, std::int32_t first_block,
                       std::string_view label, int slot);
// Starts the record of a target in its bank (the primary bank when it names none): its place
// in the index is prepared (a rewrite reuses the old record's blocks), the common head is
// written and the target's record block becomes the new first block. The caller writes the
// body and ends with FlushRecordBlock(false).
void BeginObjectWrite(target_node& target, std::string_view label);

// ---- Reading one record in the middle of another -----------------------------------------

// The reader's place in a record: block buffer, position, chain list and read header. A
// record read in between (a message text, a SYNTAX object) must not disturb the record that
// is being read or written around it, which shares the buffer and the chain list.
struct record_stream_state {
    data_block buffer;
    int position = 0;
    std::int32_t current_block = 0;
    std::int32_t next_block = 0;
    std::vector<std::int32_t> chain;
    std::uint8_t chain_slot = 0;
    std::unordered_set<std::int32_t> chain_seen;
    std::uint8_t read_slot = 0;
    std::int32_t expected_stamp = 0;
    object_header read_header;
    int current_format_version = 0;
    std::int32_t chain_stamp = 0;
};

// Keeps the stream state for its lifetime and puts it back when it ends.
class RecordStreamKeeper {
  public:
    RecordStreamKeeper();
    ~RecordStreamKeeper();
    RecordStreamKeeper(const RecordStreamKeeper&) = delete;
    RecordStreamKeeper& operator=(const RecordStreamKeeper&) = delete;

  private:
    record_stream_state saved_;
};

}  // namespace quorin
