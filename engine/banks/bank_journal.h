// The redo journal of a writable bank: a file beside the bank (its name with "-journal") that
// commits each command's changes with one plain write, so that a command never waits for the
// disk. Where the file lives in memory, the write is a copy into a shared mapping of the file
// (BankFile::WriteMapped), which needs no call into the system: the copied bytes are the file's
// pages as written ones would be, a kill of the process keeps them, and a data sync of the
// file takes them as it takes written ones. Owns the journal file, the index and header images held
// in memory since the last checkpoint, and the blocks freed meanwhile; knows nothing of the
// open-bank table, the index or the record reader (record_io and open_banks call it with the bank's
// file).
//
// A command's entry holds the last image of every index node and header block it changed
// (and of the new blocks of a small command, see CarryJournalBlock), the extents of the record
// blocks it wrote with a CRC-32C of each, and the blocks it freed, closed by a CRC of the whole
// entry. The images stay out of the bank until a checkpoint:
// the records are synced, an empty entry (a mark: every entry before it has its records on
// the bank) appended, the journal synced, then the images written in place and synced, then
// the journal emptied. Opening the bank replays the entries that read whole: those up to the
// last mark whatever the bank holds, then those whose records are whole on the bank, stopping
// at the first that does not.
#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "banks/bank_file.h"
#include "banks/bank_format.h"
#include "banks/block_places.h"

namespace quorin {

// In a list of (block, what) sorted by block with a block's entries in the order they came,
// keeps only each block's last entry: the block's latest bytes.
template <typename What>
void KeepLastOfEachBlock(std::vector<std::pair<std::int32_t, What>>& sorted) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        if (kept > 0 && sorted[kept - 1].first == sorted[i].first) {
            sorted[kept - 1] = std::move(sorted[i]);
        } else if (kept != i) {
            sorted[kept++] = std::move(sorted[i]);
        } else {
            ++kept;
        }
    }
    sorted.resize(kept);
}

// A checkpoint is made at the end of a command once this long has passed since the last one
// with something journaled: a power cut costs at most about this much work.
inline constexpr std::chrono::milliseconds JournalCheckpointInterval{1000};
// ... or once the journal or the images held in memory pass these bounds. A run of quick
// rewrites (half a kilobyte an entry) fills the journal's bound in about a quarter of a
// second; a lower one made it checkpoint, and wait for the disk three times, far more often.
inline constexpr std::int64_t JournalByteBound = std::int64_t{16} << 20;
inline constexpr std::size_t JournalHeldBound = 4096;
// Entries go to a file in memory through a mapping of its first bytes, without a call into the
// system each: the byte bound and room for the entry that passes it. On a disk, where the
// system maps nothing, and for an entry past the mapping, they are written as before.
inline constexpr std::int64_t JournalMappedSpan = JournalByteBound + (std::int64_t{1} << 20);
// Entries up to this size go through the mapping of a journal in memory, where a small
// entry then costs no system call. A larger one is a plain write: through the mapping it
// would take a fresh page every 4 KB, each costing more than the call it saves.
inline constexpr std::size_t JournalMappedEntryBound = 1024;
// ... or once this many blocks freed wait for it: until a checkpoint each rewrite takes a new
// block, so a quick run of rewrites would otherwise grow the file by one block each, and the
// free-block stack keeps only so many of them past the bank's closing.
inline constexpr std::size_t JournalFreedBound = 256;
// New blocks a command may carry in its entry as images instead of writing them in place: a
// small command then makes one write, its entry, where it made two; a large one still writes
// its new blocks once, in place, rather than twice.
inline constexpr std::size_t JournalCarriedBound = 16;
// The checkpoint that closes a journal on a disk holding this many bytes more than the last
// images of its blocks would take writes those images to a fresh journal, named over the old one,
// rather than syncing the old one: the disk then takes each block once, not once for every
// command that wrote it, and the old file's pages are dropped unwritten. Below it the two extra
// syncs of the names cost more than the bytes saved. Only at the close: a journal kept open has
// its pages written over in place by the next entries, where a fresh file would take new pages
// for each. A journal in memory syncs for nothing and is never compacted.
inline constexpr std::int64_t JournalCompactionGain = std::int64_t{1} << 20;
// The journal file's header: its mark, the bank file it belongs to (device and inode), the
// sequence number its first entry takes, a version and a CRC of the header.
inline constexpr std::int64_t JournalHeaderSize = 40;

// One run of record blocks a command wrote, with the CRC-32C of their bytes on the bank.
struct journal_extent {
    std::int32_t first = 0;
    std::int32_t count = 0;
    std::uint32_t crc = 0;
};

// What a block is to the journal since the last checkpoint.
enum JournalBlockMark : std::uint8_t {
    JournalFresh = 1,   // handed out
    JournalPlaced = 2,  // handed out and written in place since
    JournalHeld = 4,    // its image is held
};

// Block images by block number, each as last held: in one list found through an open-addressed
// table, so that holding one allocates nothing once both have grown to a checkpoint's share.
// Holding another may move the images: a pointer to one is good until then.
class held_images {
  public:
    // Holds bytes as the image of block (a block number, 1 and up), over any image it had.
    void Hold(std::int32_t block, std::span<const std::uint8_t, BankBlockSize> bytes);
    // The image of block, nullptr when it has none.
    const BlockBytes* Find(std::int32_t block) const {
        const std::uint32_t* at = places_.find(block);
        return at == nullptr ? nullptr : &images_[*at];
    }
    std::size_t size() const { return blocks_.size(); }
    bool empty() const { return blocks_.empty(); }
    // Forgets every image; the room stays.
    void clear();
    // The i-th block held (in the order first held) and its image.
    std::int32_t BlockAt(std::size_t i) const { return blocks_[i]; }
    const BlockBytes& ImageAt(std::size_t i) const { return images_[i]; }

  private:
    block_places places_;  // where each block's image lies in images_
    std::vector<std::int32_t> blocks_;
    std::vector<BlockBytes> images_;
};

struct bank_journal {
    BankFile file;  // closed: the bank's blocks are written in place at once
    std::string path;
    std::uint64_t device = 0;  // of the bank file the journal belongs to
    std::uint64_t inode = 0;
    std::uint64_t sequence = 0;  // of the next entry
    std::int64_t size = 0;       // bytes of the journal file in use
    // While above 0 (maintenance that rewrites the bank wholesale, a header written straight
    // to the disk), writes go to the bank in place; the bank is checkpointed first.
    int paused = 0;
    // Images of the index nodes and the header changed since the last checkpoint, each as last
    // written: the bank's blocks as this session sees them.
    held_images held;
    // What the command under way changed: held blocks, record blocks written with the CRC of
    // each (in the order written: a block written twice has its last CRC last), blocks freed.
    std::vector<std::int32_t> changed;
    std::vector<std::pair<std::int32_t, std::uint32_t>> written;
    std::vector<std::int32_t> freed;
    std::size_t carried = 0;  // new blocks the command under way carries in its entry
    // Blocks freed since the last checkpoint: the checkpointed index may still reach them, so
    // they are taken again only once it has been written over.
    std::vector<std::int32_t> pending_frees;
    // Blocks handed out since the last checkpoint that the command under way freed, and those
    // of the last entry written, which the bank may hand out again from the next command on
    // (see NoteJournalFree).
    std::vector<std::int32_t> fresh_frees;
    std::vector<std::int32_t> reusable;
    // Blocks handed out since the last checkpoint, which its index cannot reach (see
    // NoteJournalFresh).
    std::vector<std::int32_t> fresh;
    // What each block is to the journal since the last checkpoint (JournalBlockMark bits), by
    // block number: every block read or written asks, so it is answered without a search.
    // Reaches the highest block marked.
    std::vector<std::uint8_t> marks;
    std::chrono::steady_clock::time_point checkpointed{};
    std::vector<std::uint8_t> scratch;    // one entry on its way to the file
    std::vector<journal_extent> extents;  // of the entry on its way
};

// How opening a bank found its journal.
enum class JournalReplay : std::uint8_t {
    Empty,    // nothing to apply
    Applied,  // every entry applied
    Stopped,  // applied up to an entry that did not read whole or whose records are not
    Foreign,  // entries of another file than this bank: not applied, discarded
    Failed,   // the journal could not be opened or written: the bank is written in place
};

// Whether the bank's writes go through the journal now.
inline bool JournalActive(const bank_journal& journal) {
    return journal.paused == 0 && journal.file.IsOpen();
}

// When the closing checkpoint compacts the journal (see JournalCompactionGain). Tests set it to
// see a compacting checkpoint on small journals, in memory too.
struct journal_compaction {
    std::int64_t gain = JournalCompactionGain;
    bool in_memory = false;
};
void SetJournalCompaction(const journal_compaction& compaction);

// Whether the journal holds nothing a checkpoint would write or give back.
inline bool JournalEmpty(const bank_journal& journal) {
    return journal.size <= JournalHeaderSize && journal.held.empty() &&
           journal.pending_frees.empty() && journal.changed.empty() && journal.written.empty() &&
           journal.freed.empty();
}

// Opens the journal of the bank file at bank_path (open as bank), applies what it holds (see
// JournalReplay) and leaves it empty, ready for entries. freed receives the blocks the applied
// entries freed, to be given back to the bank's free blocks.
JournalReplay OpenJournal(bank_journal& journal, BankFile& bank, const std::string& bank_path,
                          std::vector<std::int32_t>& freed);
// Starts an empty journal for a bank just created, whatever a file of that name held.
bool StartJournal(bank_journal& journal, BankFile& bank, const std::string& bank_path);
// Checkpoints (see CheckpointJournal) and closes the journal; with remove the file goes too.
// False when the checkpoint failed.
bool CloseJournal(bank_journal& journal, BankFile& bank, bool remove,
                  std::vector<std::int32_t>& released);

// Holds the image of a changed index node or header block.
void HoldJournalBlock(bank_journal& journal, std::int32_t block,
                      std::span<const std::uint8_t, BankBlockSize> bytes);
// The JournalBlockMark bits of a block (none for a block never marked).
inline std::uint8_t JournalMarksOf(const bank_journal& journal, std::int32_t block) {
    const auto at = static_cast<std::size_t>(block);
    return block >= 0 && at < journal.marks.size() ? journal.marks[at] : 0;
}
// The held image of a block, nullptr when it has none.
inline const BlockBytes* HeldJournalBlock(const bank_journal& journal, std::int32_t block) {
    if ((JournalMarksOf(journal, block) & JournalHeld) == 0) return nullptr;
    return journal.held.Find(block);
}
// Holds the first write of a block handed out since the last checkpoint (see NoteJournalFresh)
// as an image that the command's entry carries, as if written in place: its later writes are
// held too. The caller has set aside the room it takes in the bank, so that a full disk fails
// the command that grows the file all the same.
void CarryJournalBlock(bank_journal& journal, std::int32_t block,
                       std::span<const std::uint8_t, BankBlockSize> bytes);
// Notes record blocks just written in place from first on (whole blocks of bytes).
void NoteJournalRecords(bank_journal& journal, std::int32_t first,
                        std::span<const std::uint8_t> bytes);
// Notes a block handed out since the last checkpoint. Its first write goes in place (unless the
// entry carries it, see CarryJournalBlock), with a CRC in the command's entry as a record's: a
// power cut can damage nothing that the checkpointed index reaches, and a full disk fails the
// command that grows the file. Later writes, the same command's too (a new index node takes a key
// at a time), are held, so that the entry's CRC still holds on replay and the block is written once
// more only at the checkpoint.
void NoteJournalFresh(bank_journal& journal, std::int32_t block);
// Whether a block write goes to the bank now (see NoteJournalFresh) rather than being held.
inline bool JournalWritesInPlace(const bank_journal& journal, std::int32_t block) {
    return (JournalMarksOf(journal, block) & (JournalFresh | JournalPlaced)) == JournalFresh;
}
// Notes a block freed. One live at the last checkpoint waits for the next. One handed out
// since, which the checkpointed index cannot reach, is usable again once the entry that frees
// it is written (journal.reusable): its later writes are held, so the CRC of the entry that
// placed it still holds until the checkpoint. Never within the command that frees it: within
// one entry a block written and freed was written first.
void NoteJournalFree(bank_journal& journal, std::int32_t block);
// Appends the entry of the command under way, when it changed anything; the blocks it freed
// that were handed out since the last checkpoint join journal.reusable. False when the journal
// could not be written (the changes stay held and reach the bank at the next checkpoint; the
// blocks freed wait for it).
bool CommitJournalEntry(bank_journal& journal);
// Whether a command's end should checkpoint now.
bool JournalCheckpointDue(const bank_journal& journal);
// Commits what the command under way changed, then: the bank synced (its records), the
// journal synced, the held images written in place, the bank synced, the journal emptied.
// CloseJournal's checkpoint may instead put a fresh journal in place of the old one (see
// JournalCompactionGain), holding the held images, the blocks freed and a mark.
// released receives the blocks freed since the last checkpoint, usable again now (those of
// journal.reusable too). False (with everything still held) when a step failed.
bool CheckpointJournal(bank_journal& journal, BankFile& bank, std::vector<std::int32_t>& released);

// The CRC-32C of bytes, continuing crc: that of the bytes before them (0 for none). Taken with
// the processor's CRC instruction where it has one.
std::uint32_t JournalCrc(std::span<const std::uint8_t> bytes, std::uint32_t crc = 0);
// The same by tables alone, as a processor without the instruction takes it.
std::uint32_t JournalCrcByTable(std::span<const std::uint8_t> bytes, std::uint32_t crc = 0);
// Whether JournalCrc takes the instruction on this processor.
bool JournalCrcByInstruction();
// The CRC of a run of blocks followed by one more block, from the run's and the block's.
std::uint32_t JournalCrcAppendBlock(std::uint32_t run, std::uint32_t block);

}  // namespace quorin
