// The redo journal beside a bank: entries written, checked and replayed, checkpoints. Every
// count and length read from a journal is checked against the entry and the file before use.
#include "banks/bank_journal.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>
#include <set>
#include <string_view>

#if defined(__x86_64__)
#include <nmmintrin.h>
#endif

namespace quorin {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view JournalMark = "QJOURNAL";
// 2: CRC-32C throughout. A journal of another version is not read: its entries are discarded
// as another file's would be.
constexpr std::uint32_t JournalVersion = 2;
constexpr std::uint32_t EntryMark = 0x52544E45;  // "ENTR"
// Mark, length, sequence (two words), image, extent and free counts.
constexpr std::size_t EntryHeadSize = 28;
constexpr std::size_t ImageSize = 4 + BankBlockSize;
constexpr std::size_t ExtentSize = 12;
constexpr std::size_t FreeSize = 4;
constexpr std::size_t CrcSize = 4;
// Record blocks whose CRC replay reads from the bank at a time.
constexpr std::int32_t CheckRunBlocks = 256;

std::int64_t BlockOffset(std::int32_t block) {
    return static_cast<std::int64_t>(block - 1) * BankBlockSize;
}

void StoreWord64(std::span<std::uint8_t> bytes, std::size_t offset, std::uint64_t value) {
    StoreWord32(bytes, offset, static_cast<std::uint32_t>(value));
    StoreWord32(bytes, offset + 4, static_cast<std::uint32_t>(value >> 32));
}

std::uint64_t LoadWord64(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return LoadWord32(bytes, offset) |
           (static_cast<std::uint64_t>(LoadWord32(bytes, offset + 4)) << 32);
}

// ---- CRC-32C ------------------------------------------------------------------------------
// The Castagnoli polynomial, bits reversed: the processor has an instruction for it, and it
// catches more of the errors a disk makes than zlib's polynomial. The register is kept as the
// instruction keeps it: inverted before the first byte and after the last by the callers.
constexpr std::uint32_t CrcPolynomial = 0x82F63B78;

// a times b modulo the polynomial, both with their bits reversed (x^0 in the top bit).
constexpr std::uint32_t MultiplyModulo(std::uint32_t a, std::uint32_t b) {
    std::uint32_t product = 0;
    for (std::uint32_t bit = 0x80000000; bit != 0; bit >>= 1) {
        if ((a & bit) != 0) product ^= b;
        b = (b & 1) != 0 ? (b >> 1) ^ CrcPolynomial : b >> 1;
    }
    return product;
}

// x to the power n modulo the polynomial, bits reversed.
constexpr std::uint32_t PowerOfX(std::uint64_t n) {
    std::uint32_t result = 0x80000000;  // 1
    std::uint32_t square = 0x40000000;  // x
    for (; n != 0; n >>= 1) {
        if ((n & 1) != 0) result = MultiplyModulo(result, square);
        square = MultiplyModulo(square, square);
    }
    return result;
}

// Eight tables: a byte's effect on the register from 0 to 7 bytes further on, so that the
// portable form takes eight bytes a step.
using crc_tables = std::array<std::array<std::uint32_t, 256>, 8>;

constexpr crc_tables MakeCrcTables() {
    crc_tables tables{};
    for (std::uint32_t byte = 0; byte < 256; ++byte) {
        std::uint32_t crc = byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) != 0 ? (crc >> 1) ^ CrcPolynomial : crc >> 1;
        tables[0][byte] = crc;
    }
    for (std::size_t k = 1; k < tables.size(); ++k)
        for (std::size_t byte = 0; byte < 256; ++byte)
            tables[k][byte] = (tables[k - 1][byte] >> 8) ^ tables[0][tables[k - 1][byte] & 0xFF];
    return tables;
}

constexpr crc_tables CrcTables = MakeCrcTables();

// Moving a register past bytes' worth of zeros is linear: four tables, one per byte of the
// register, give it for a fixed length.
using crc_shift = std::array<std::array<std::uint32_t, 256>, 4>;

constexpr crc_shift MakeCrcShift(std::uint64_t bytes) {
    const std::uint32_t power = PowerOfX(8 * bytes);
    crc_shift shift{};
    for (std::uint32_t k = 0; k < 4; ++k)
        for (std::uint32_t byte = 0; byte < 256; ++byte)
            shift[k][byte] = MultiplyModulo(power, byte << (8 * k));
    return shift;
}

constexpr std::uint32_t ShiftCrc(const crc_shift& shift, std::uint32_t crc) {
    return shift[0][crc & 0xFF] ^ shift[1][(crc >> 8) & 0xFF] ^ shift[2][(crc >> 16) & 0xFF] ^
           shift[3][crc >> 24];
}

constexpr crc_shift BlockShift = MakeCrcShift(BankBlockSize);

std::uint32_t RegisterByTable(std::uint32_t crc, const std::uint8_t* bytes, std::size_t size) {
    const crc_tables& t = CrcTables;
    for (; size >= 8; size -= 8, bytes += 8) {
        const std::uint32_t low =
            crc ^ (std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 |
                   std::uint32_t{bytes[2]} << 16 | std::uint32_t{bytes[3]} << 24);
        crc = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^
              t[4][low >> 24] ^ t[3][bytes[4]] ^ t[2][bytes[5]] ^ t[1][bytes[6]] ^ t[0][bytes[7]];
    }
    for (; size > 0; --size, ++bytes)
        crc = (crc >> 8) ^ t[0][(crc ^ *bytes) & 0xFF];
    return crc;
}

#if defined(__x86_64__)
__attribute__((target("sse4.2"))) std::uint32_t RegisterByInstruction(std::uint32_t crc,
                                                                      const std::uint8_t* bytes,
                                                                      std::size_t size) {
    std::uint64_t wide = crc;
    // Four words a turn: every entry's bytes pass here, and the loop's own steps cost as much
    // as the instruction.
    for (; size >= 32; size -= 32, bytes += 32) {
        std::array<std::uint64_t, 4> words;  // NOLINT(cppcoreguidelines-pro-type-member-init)
        std::memcpy(words.data(), bytes, sizeof words);
        wide = _mm_crc32_u64(wide, words[0]);
        wide = _mm_crc32_u64(wide, words[1]);
        wide = _mm_crc32_u64(wide, words[2]);
        wide = _mm_crc32_u64(wide, words[3]);
    }
    for (; size >= 8; size -= 8, bytes += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes, sizeof word);
        wide = _mm_crc32_u64(wide, word);
    }
    crc = static_cast<std::uint32_t>(wide);
    for (; size > 0; --size, ++bytes)
        crc = _mm_crc32_u8(crc, *bytes);
    return crc;
}

bool CrcInstruction() {
    static const bool has = __builtin_cpu_supports("sse4.2") != 0;
    return has;
}
#else
bool CrcInstruction() {
    return false;
}
#endif

std::array<std::uint8_t, JournalHeaderSize> JournalHeader(const bank_journal& journal) {
    std::array<std::uint8_t, JournalHeaderSize> header{};
    std::copy(JournalMark.begin(), JournalMark.end(), header.begin());
    StoreWord64(header, 8, journal.device);
    StoreWord64(header, 16, journal.inode);
    StoreWord64(header, 24, journal.sequence);
    StoreWord32(header, 32, JournalVersion);
    StoreWord32(header, 36, JournalCrc(std::span(header).first(36)));
    return header;
}

// Starts the journal file again with a header naming the bank and the next sequence number,
// on the disk before anything is appended. With keep_room the file keeps its length and the
// entries written since the file was last emptied stay behind the header: the next entries
// write over them in place, which costs a file system much less than cutting the file and
// growing it again at every checkpoint. No such entry can be replayed: each has a sequence
// number below the header's, and replay takes only the header's and those that follow it.
bool RestartJournalFile(bank_journal& journal, bool keep_room) {
    const auto header = JournalHeader(journal);
    if ((!keep_room && !journal.file.Resize(0)) || !journal.file.WriteAt(0, header) ||
        !journal.file.SyncData())
        return false;
    journal.size = JournalHeaderSize;
    return true;
}

// Whether the run of record blocks still holds what the entry's CRC says.
bool ExtentWhole(const BankFile& bank, const journal_extent& extent,
                 std::vector<std::uint8_t>& bytes) {
    if (extent.first < 1 || extent.count < 1 || extent.count > MaxBlockNumber - extent.first + 1)
        return false;
    std::uint32_t crc = 0;
    for (std::int32_t done = 0; done < extent.count;) {
        const std::int32_t run = std::min(CheckRunBlocks, extent.count - done);
        bytes.resize(static_cast<std::size_t>(run) * BankBlockSize);
        if (!bank.ReadAt(BlockOffset(extent.first + done), bytes)) return false;
        crc = JournalCrc(bytes, crc);
        done += run;
    }
    return crc == extent.crc;
}

// Whether the bytes at offset at of the journal begin an entry of sequence: one that was cut
// short or damaged when they do not read whole, rather than one a checkpoint left behind.
bool EntryOfSequenceAt(std::span<const std::uint8_t> journal, std::size_t at,
                       std::uint64_t sequence) {
    if (at >= journal.size()) return false;
    const auto bytes = journal.subspan(at);
    // A head cut short is known by what is left of its mark.
    std::array<std::uint8_t, 4> mark{};
    StoreWord32(mark, 0, EntryMark);
    const std::size_t marked = std::min(bytes.size(), mark.size());
    if (!std::equal(mark.begin(), mark.begin() + static_cast<std::ptrdiff_t>(marked),
                    bytes.begin()))
        return false;
    // Its sequence follows the mark and the length.
    return bytes.size() < 16 || LoadWord64(bytes, 8) == sequence;
}

// An entry that reads whole: where it starts in the journal, its length and its counts.
struct entry_view {
    std::size_t at = 0;
    std::size_t length = 0;
    std::size_t images = 0;
    std::size_t extents = 0;
    std::size_t frees = 0;
};

// Whether the entry is a mark that every entry before it has its records on the bank: an entry
// with nothing in it, which CommitJournalEntry never writes.
bool SyncedMark(const entry_view& view) {
    return view.images == 0 && view.extents == 0 && view.frees == 0;
}

// Reads the entry at offset at of the journal: true when it reads whole (its mark, length, CRC,
// sequence, counts and image blocks agree), with its view.
bool ReadEntry(std::span<const std::uint8_t> journal, std::size_t at, std::uint64_t sequence,
               entry_view& view) {
    const auto bytes = journal.subspan(at);
    if (bytes.size() < EntryHeadSize + CrcSize || LoadWord32(bytes, 0) != EntryMark) return false;
    const std::uint32_t length = LoadWord32(bytes, 4);
    if (length < EntryHeadSize + CrcSize || length > bytes.size()) return false;
    const auto entry = bytes.first(length);
    if (JournalCrc(entry.first(length - CrcSize)) != LoadWord32(entry, length - CrcSize))
        return false;
    if (LoadWord64(entry, 8) != sequence) return false;
    const std::uint64_t images = LoadWord32(entry, 16);
    const std::uint64_t extents = LoadWord32(entry, 20);
    const std::uint64_t frees = LoadWord32(entry, 24);
    if (EntryHeadSize + images * ImageSize + extents * ExtentSize + frees * FreeSize + CrcSize !=
        length)
        return false;
    for (std::size_t i = 0, image = EntryHeadSize; i < images; ++i, image += ImageSize) {
        const std::int32_t block = LoadInt32(entry, image);
        if (block < 1 || block > MaxBlockNumber) return false;
    }
    view = {at, length, static_cast<std::size_t>(images), static_cast<std::size_t>(extents),
            static_cast<std::size_t>(frees)};
    return true;
}

std::size_t ExtentsAt(const entry_view& view) {
    return EntryHeadSize + view.images * ImageSize;
}

journal_extent ExtentOf(std::span<const std::uint8_t> entry, std::size_t at) {
    return {LoadInt32(entry, at), LoadInt32(entry, at + 4), LoadWord32(entry, at + 8)};
}

// Whether every record extent of the entry is whole on the bank.
bool EntryRecordsWhole(std::span<const std::uint8_t> journal, const entry_view& view,
                       const BankFile& bank, std::vector<std::uint8_t>& check) {
    const auto entry = journal.subspan(view.at, view.length);
    for (std::size_t i = 0, at = ExtentsAt(view); i < view.extents; ++i, at += ExtentSize)
        if (!ExtentWhole(bank, ExtentOf(entry, at), check)) return false;
    return true;
}

// Writes the entry's images in place and follows its blocks into freed: a block it writes is
// live again, and one it frees (after writing it, within one entry) is free until written.
bool ApplyEntry(std::span<const std::uint8_t> journal, const entry_view& view, BankFile& bank,
                std::set<std::int32_t>& freed) {
    const auto entry = journal.subspan(view.at, view.length);
    for (std::size_t i = 0, image = EntryHeadSize; i < view.images; ++i, image += ImageSize) {
        const std::int32_t block = LoadInt32(entry, image);
        if (!bank.WriteAt(BlockOffset(block), entry.subspan(image + 4, BankBlockSize)))
            return false;
        freed.erase(block);
    }
    std::size_t at = ExtentsAt(view);
    for (std::size_t i = 0; i < view.extents; ++i, at += ExtentSize) {
        const journal_extent extent = ExtentOf(entry, at);
        const std::int64_t end = std::int64_t{extent.first} + std::max(extent.count, 0);
        freed.erase(
            freed.lower_bound(extent.first),
            end > MaxBlockNumber ? freed.end() : freed.lower_bound(static_cast<std::int32_t>(end)));
    }
    for (std::size_t i = 0; i < view.frees; ++i, at += FreeSize)
        freed.insert(LoadInt32(entry, at));
    return true;
}

// Writes a mark entry of sequence at offset at of the journal file.
bool WriteSyncedMark(bank_journal& journal, std::int64_t at, std::uint64_t sequence) {
    std::array<std::uint8_t, EntryHeadSize + CrcSize> mark{};
    const std::span<std::uint8_t> out(mark);
    StoreWord32(out, 0, EntryMark);
    StoreWord32(out, 4, static_cast<std::uint32_t>(mark.size()));
    StoreWord64(out, 8, sequence);
    StoreWord32(out, EntryHeadSize, JournalCrc(out.first(EntryHeadSize)));
    return journal.file.WriteAt(at, mark);
}

// Replays the entries after the header (sequence from journal.sequence on): the blocks their
// frees leave free go to freed. Entries up to the last mark have their records synced and
// are not checked against the bank: a checkpoint or a replay cut short may have written images
// over them already. After it, the first entry whose records are not whole on the bank ends the
// replay. Before any image goes in place, the kept records are synced and the journal ends with
// a mark after the last entry kept, on the disk: a replay cut short and run again keeps the
// same entries. kept: the entries applied, marks included; applied: those not marks; stopped:
// whether an entry written after the header was left out (not whole, its records not on the
// bank); what follows the entries otherwise is what an earlier checkpoint left behind, or the
// zeros of room taken ahead for the mapping, if anything. False, with nothing applied, when the
// mark could not be written.
bool ReplayEntries(bank_journal& journal, BankFile& bank, std::span<const std::uint8_t> all,
                   std::vector<std::int32_t>& freed, std::size_t& kept, std::size_t& applied,
                   bool& stopped) {
    std::vector<entry_view> entries;
    std::size_t last_mark = 0;  // entries up to it are synced; 0 for none
    std::size_t at = JournalHeaderSize;
    while (at < all.size()) {
        entry_view view;
        if (!ReadEntry(all, at, journal.sequence + entries.size(), view)) break;
        entries.push_back(view);
        if (SyncedMark(view)) last_mark = entries.size();
        at += view.length;
    }
    std::vector<std::uint8_t> check;
    kept = last_mark;
    while (kept < entries.size() && EntryRecordsWhole(all, entries[kept], bank, check))
        ++kept;
    std::size_t end =
        kept > 0 ? entries[kept - 1].at + entries[kept - 1].length : JournalHeaderSize;
    stopped =
        kept < entries.size() || EntryOfSequenceAt(all, at, journal.sequence + entries.size());
    const bool marked = kept > 0 && SyncedMark(entries[kept - 1]) && !stopped;
    if (kept > 0 && !marked &&
        (!bank.SyncData() ||
         !WriteSyncedMark(journal, static_cast<std::int64_t>(end), journal.sequence + kept) ||
         !journal.file.SyncData()))
        return false;
    std::set<std::int32_t> free_blocks;
    applied = 0;
    for (std::size_t i = 0; i < kept; ++i) {
        // A block the bank refuses ends the replay there, as an entry not whole would.
        if (!ApplyEntry(all, entries[i], bank, free_blocks)) {
            kept = i;
            stopped = true;
            break;
        }
        if (!SyncedMark(entries[i])) ++applied;
    }
    freed.insert(freed.end(), free_blocks.begin(), free_blocks.end());
    journal.sequence += kept;
    return true;
}

// The marks of block, made to reach it.
std::uint8_t& MarksOf(bank_journal& journal, std::int32_t block) {
    const auto at = static_cast<std::size_t>(block);
    // Grown by halves at least: new blocks come one at a time from the end of the bank.
    if (at >= journal.marks.size())
        journal.marks.resize(std::max(at + 1, journal.marks.size() + journal.marks.size() / 2), 0);
    return journal.marks[at];
}

// Forgets the held images and the blocks handed out, with their marks.
void ForgetHeld(bank_journal& journal) {
    for (std::size_t i = 0; i < journal.held.size(); ++i)
        journal.marks[static_cast<std::size_t>(journal.held.BlockAt(i))] = 0;
    for (std::int32_t block : journal.fresh)
        journal.marks[static_cast<std::size_t>(block)] = 0;
    journal.held.clear();
    journal.fresh.clear();
}

// Puts a command's record blocks in block order, a block's writes kept in the order made.
// Nearly rising as a rule (new blocks come from the end of the bank, a record's first block
// goes after the rest): moved into place one at a time while that stays cheap.
void SortWrittenBlocks(std::vector<std::pair<std::int32_t, std::uint32_t>>& blocks) {
    std::size_t budget = 4 * blocks.size();
    for (std::size_t i = 1; i < blocks.size(); ++i) {
        const auto item = blocks[i];
        std::size_t at = i;
        for (; at > 0 && blocks[at - 1].first > item.first && budget > 0; --at, --budget)
            blocks[at] = blocks[at - 1];
        blocks[at] = item;
        if (budget == 0) {
            std::stable_sort(blocks.begin(), blocks.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
            return;
        }
    }
}

void ForgetCommand(bank_journal& journal) {
    journal.changed.clear();
    journal.written.clear();
    journal.freed.clear();
    journal.carried = 0;
}

}  // namespace

std::uint32_t JournalCrc(std::span<const std::uint8_t> bytes, std::uint32_t crc) {
#if defined(__x86_64__)
    if (CrcInstruction()) return ~RegisterByInstruction(~crc, bytes.data(), bytes.size());
#endif
    return JournalCrcByTable(bytes, crc);
}

std::uint32_t JournalCrcByTable(std::span<const std::uint8_t> bytes, std::uint32_t crc) {
    return ~RegisterByTable(~crc, bytes.data(), bytes.size());
}

bool JournalCrcByInstruction() {
    return CrcInstruction();
}

std::uint32_t JournalCrcAppendBlock(std::uint32_t run, std::uint32_t block) {
    return ShiftCrc(BlockShift, run) ^ block;
}

JournalReplay OpenJournal(bank_journal& journal, BankFile& bank, const std::string& bank_path,
                          std::vector<std::int32_t>& freed) {
    journal = bank_journal{};
    journal.path = bank_path + "-journal";
    journal.checkpointed = Clock::now();
    BankFileStatus status = BankFileStatus::Failed;
    if (!bank.Identity(journal.device, journal.inode)) return JournalReplay::Failed;
    journal.file = BankFile::OpenSideFile(journal.path, status);
    if (!journal.file.IsOpen()) return JournalReplay::Failed;
    const std::int64_t size = journal.file.Size();
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::max<std::int64_t>(size, 0)));
    if (size < 0 || !journal.file.ReadAt(0, bytes)) {
        journal.file.Close();
        return JournalReplay::Failed;
    }
    JournalReplay result = JournalReplay::Empty;
    const std::span<const std::uint8_t> all(bytes);
    const bool header_whole = bytes.size() >= JournalHeaderSize &&
                              std::equal(JournalMark.begin(), JournalMark.end(), bytes.begin()) &&
                              LoadWord32(all, 32) == JournalVersion &&
                              LoadWord32(all, 36) == JournalCrc(all.first(36));
    if (header_whole && LoadWord64(all, 8) == journal.device &&
        LoadWord64(all, 16) == journal.inode) {
        journal.sequence = LoadWord64(all, 24);
        std::size_t kept = 0;
        std::size_t applied = 0;
        bool stopped = false;
        if (!ReplayEntries(journal, bank, all, freed, kept, applied, stopped) ||
            (kept > 0 && !bank.SyncData())) {
            journal.file.Close();
            return JournalReplay::Failed;
        }
        result = stopped       ? JournalReplay::Stopped
                 : applied > 0 ? JournalReplay::Applied
                               : JournalReplay::Empty;
    } else if (bytes.size() > JournalHeaderSize) {
        // Entries of some other file (or a header that no entry could follow) are no use.
        result = JournalReplay::Foreign;
    }
    if (!RestartJournalFile(journal, false)) {
        journal.file.Close();
        return JournalReplay::Failed;
    }
    if (journal.file.InMemory()) journal.file.MapForWrites(JournalMappedSpan);
    return result;
}

bool StartJournal(bank_journal& journal, BankFile& bank, const std::string& bank_path) {
    journal = bank_journal{};
    journal.path = bank_path + "-journal";
    journal.checkpointed = Clock::now();
    BankFileStatus status = BankFileStatus::Failed;
    if (!bank.Identity(journal.device, journal.inode)) return false;
    journal.file = BankFile::OpenSideFile(journal.path, status);
    if (!journal.file.IsOpen()) return false;
    if (!RestartJournalFile(journal, false)) {
        journal.file.Close();
        return false;
    }
    if (journal.file.InMemory()) journal.file.MapForWrites(JournalMappedSpan);
    return true;
}

bool CloseJournal(bank_journal& journal, BankFile& bank, bool remove,
                  std::vector<std::int32_t>& released) {
    if (!journal.file.IsOpen()) return true;
    const bool checkpointed = CheckpointJournal(journal, bank, released);
    journal.file.Close();
    // A journal that still holds what the bank lacks stays for the next opening.
    if (remove && checkpointed) ::unlink(journal.path.c_str());
    ForgetHeld(journal);
    ForgetCommand(journal);
    return checkpointed;
}

void held_images::Hold(std::int32_t block, const BlockBytes& bytes) {
    bool added = false;
    std::uint32_t& at = places_.emplace(block, added);
    if (!added) {
        images_[at] = bytes;
        return;
    }
    at = static_cast<std::uint32_t>(images_.size());
    blocks_.push_back(block);
    images_.push_back(bytes);
}

void held_images::clear() {
    places_.clear();
    blocks_.clear();
    images_.clear();
}

void HoldJournalBlock(bank_journal& journal, std::int32_t block, const BlockBytes& bytes) {
    journal.held.Hold(block, bytes);
    MarksOf(journal, block) |= JournalHeld;
    journal.changed.push_back(block);
}

void CarryJournalBlock(bank_journal& journal, std::int32_t block, const BlockBytes& bytes) {
    HoldJournalBlock(journal, block, bytes);
    journal.marks[static_cast<std::size_t>(block)] |= JournalPlaced;
    ++journal.carried;
}

void NoteJournalRecords(bank_journal& journal, std::int32_t first,
                        std::span<const std::uint8_t> bytes) {
    for (std::size_t at = 0; at + BankBlockSize <= bytes.size(); at += BankBlockSize, ++first) {
        journal.written.emplace_back(first, JournalCrc(bytes.subspan(at, BankBlockSize)));
        if ((JournalMarksOf(journal, first) & JournalFresh) != 0)
            journal.marks[static_cast<std::size_t>(first)] |= JournalPlaced;
    }
}

void NoteJournalFresh(bank_journal& journal, std::int32_t block) {
    std::uint8_t& marks = MarksOf(journal, block);
    if ((marks & JournalFresh) != 0) return;
    marks |= JournalFresh;
    journal.fresh.push_back(block);
}

void NoteJournalFree(bank_journal& journal, std::int32_t block) {
    journal.freed.push_back(block);
    if ((JournalMarksOf(journal, block) & JournalFresh) != 0) {
        journal.fresh_frees.push_back(block);
    } else {
        journal.pending_frees.push_back(block);
    }
}

bool CommitJournalEntry(bank_journal& journal) {
    if (journal.changed.empty() && journal.written.empty() && journal.freed.empty()) return true;
    // A block handed out again before the entry that frees it is written could be taken by an
    // index that a replay would not see; should the write fail, they wait for the checkpoint.
    const auto free_now = [&](bool written) {
        auto& to = written ? journal.reusable : journal.pending_frees;
        to.insert(to.end(), journal.fresh_frees.begin(), journal.fresh_frees.end());
        journal.fresh_frees.clear();
    };
    if (!journal.file.IsOpen()) {
        ForgetCommand(journal);
        free_now(false);
        return false;
    }
    std::sort(journal.changed.begin(), journal.changed.end());
    journal.changed.erase(std::unique(journal.changed.begin(), journal.changed.end()),
                          journal.changed.end());
    // In block order, a block written twice with the CRC of its last bytes.
    auto& blocks = journal.written;
    SortWrittenBlocks(blocks);
    KeepLastOfEachBlock(blocks);
    std::vector<journal_extent>& extents = journal.extents;
    extents.clear();
    for (const auto& [block, crc] : blocks) {
        if (!extents.empty() && extents.back().first + extents.back().count == block) {
            extents.back().crc = JournalCrcAppendBlock(extents.back().crc, crc);
            ++extents.back().count;
        } else {
            extents.push_back({block, 1, crc});
        }
    }
    std::size_t images = 0;
    for (std::int32_t block : journal.changed)
        if ((JournalMarksOf(journal, block) & JournalHeld) != 0) ++images;
    const std::size_t length = EntryHeadSize + images * ImageSize + extents.size() * ExtentSize +
                               journal.freed.size() * FreeSize + CrcSize;
    // Every byte of the entry is written below, so the scratch only grows: zeroing a command's
    // images before copying them over would cost as much as the copy.
    std::vector<std::uint8_t>& entry = journal.scratch;
    if (entry.size() < length) entry.resize(length);
    const std::span<std::uint8_t> out = std::span(entry).first(length);
    StoreWord32(out, 0, EntryMark);
    StoreWord32(out, 4, static_cast<std::uint32_t>(length));
    StoreWord64(out, 8, journal.sequence);
    StoreWord32(out, 16, static_cast<std::uint32_t>(images));
    StoreWord32(out, 20, static_cast<std::uint32_t>(extents.size()));
    StoreWord32(out, 24, static_cast<std::uint32_t>(journal.freed.size()));
    std::size_t at = EntryHeadSize;
    for (std::int32_t block : journal.changed) {
        const BlockBytes* image = HeldJournalBlock(journal, block);
        if (image == nullptr) continue;
        StoreInt32(out, at, block);
        std::copy(image->begin(), image->end(),
                  entry.begin() + static_cast<std::ptrdiff_t>(at + 4));
        at += ImageSize;
    }
    for (const journal_extent& extent : extents) {
        StoreInt32(out, at, extent.first);
        StoreInt32(out, at + 4, extent.count);
        StoreWord32(out, at + 8, extent.crc);
        at += ExtentSize;
    }
    for (std::int32_t block : journal.freed) {
        StoreInt32(out, at, block);
        at += FreeSize;
    }
    assert(at + CrcSize == length);
    StoreWord32(out, at, JournalCrc(out.first(at)));
    ForgetCommand(journal);
    const bool written = out.size() <= JournalMappedEntryBound
                             ? journal.file.WriteMapped(journal.size, out)
                             : journal.file.WriteAt(journal.size, out);
    free_now(written);
    if (!written) return false;
    journal.size += static_cast<std::int64_t>(length);
    ++journal.sequence;
    return true;
}

bool JournalCheckpointDue(const bank_journal& journal) {
    if (journal.size <= JournalHeaderSize && journal.held.empty() && journal.pending_frees.empty())
        return false;
    return journal.size >= JournalByteBound || journal.held.size() >= JournalHeldBound ||
           journal.pending_frees.size() >= JournalFreedBound ||
           Clock::now() - journal.checkpointed >= JournalCheckpointInterval;
}

bool CheckpointJournal(bank_journal& journal, BankFile& bank, std::vector<std::int32_t>& released) {
    if (!journal.file.IsOpen()) return true;
    if (JournalEmpty(journal)) {
        journal.checkpointed = Clock::now();
        return true;
    }
    // The command's records go to the file before the entry that names them.
    if (!bank.Flush()) return false;
    const bool committed = CommitJournalEntry(journal);
    // The records first, and the journal, which can replay the images should a cut come while
    // they are written in place. Its last entry, a mark written once the records are synced,
    // tells the replay not to check them: an image written over a block handed out since the
    // last checkpoint would fail the CRC of the entry that placed it.
    if (!bank.SyncData() || !WriteSyncedMark(journal, journal.size, journal.sequence)) return false;
    journal.size += static_cast<std::int64_t>(EntryHeadSize + CrcSize);
    ++journal.sequence;
    if (!journal.file.SyncData()) return false;
    std::vector<std::pair<std::int32_t, const BlockBytes*>> images;
    images.reserve(journal.held.size());
    for (std::size_t i = 0; i < journal.held.size(); ++i)
        images.emplace_back(journal.held.BlockAt(i), &journal.held.ImageAt(i));
    std::sort(images.begin(), images.end());
    std::vector<std::uint8_t>& run = journal.scratch;
    for (std::size_t i = 0; i < images.size();) {
        std::size_t end = i + 1;
        while (end < images.size() && images[end].first == images[end - 1].first + 1)
            ++end;
        // Appended rather than resized: a long run is not cleared first.
        run.clear();
        for (std::size_t k = i; k < end; ++k)
            run.insert(run.end(), images[k].second->begin(), images[k].second->end());
        if (!bank.WriteAt(BlockOffset(images[i].first), run)) return false;
        i = end;
    }
    if (!bank.SyncData() || !RestartJournalFile(journal, true)) return false;
    ForgetHeld(journal);
    released.insert(released.end(), journal.pending_frees.begin(), journal.pending_frees.end());
    released.insert(released.end(), journal.reusable.begin(), journal.reusable.end());
    journal.pending_frees.clear();
    journal.reusable.clear();
    journal.checkpointed = Clock::now();
    return committed;
}

}  // namespace quorin
