// The open-bank table: WORK in slot 1, SUPPORT in slot 2 and the banks a session opens, with
// their descriptors, search order, headers, opening, creating and closing. The blocks of a
// bank are read and written only through record_io.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "banks/bank_file.h"
#include "banks/bank_journal.h"
#include "kernel/engine_types.h"
#include "kernel/messages.h"

namespace quorin {

inline constexpr int MaxOpenBanks = 25;
inline constexpr int FreeStackSize = 500;

// Descriptor of one open bank.
struct bank_type {
    filename file;
    std::string path;  // where the file was opened, absolute
    Name16 bank_name = MakeName16("");
    Name16 creator_version = MakeName16("");
    BankFile handle;
    std::int32_t format_version = 0;
    std::int32_t free_top = 0;
    std::int32_t created = 0;  // packed dates
    std::int32_t updated = 0;
    std::int32_t label_block = 0;
    std::int32_t reserved = 0;
    std::int32_t write_stamp = 0;
    std::int32_t index_root = 0;
    std::int32_t block_count = 0;
    std::int32_t rewrite_counter = 0;
    std::array<std::int32_t, FreeStackSize> free_stack{};
    std::int32_t lock_limit = 0;
    bool multiple = false;
    bool external = false;
    // A database bank: its connection while connected, and what it was opened with. The
    // login holds a password: it is never shown, logged or written to a file.
    std::int32_t connection = 0;
    bool connected = false;
    std::string login;
    filename driver;
    bool changed = false;
    bool AUTO = true;
    bool needs_check = false;
    // Found not closed when opened: a key of the command cut short may link past the end of
    // the file, and the node reader drops that one entry instead of refusing its node.
    bool found_unclosed = false;
    bool is_protected = false;
    bool file_writable = false;
    // Created (or cleared) by this session: only such a bank is erased when it is closed
    // empty, never one that was there before.
    bool created_here = false;
    // The header on disk says that this session writes the bank; cleared by an orderly close.
    bool open_marked = false;
    // While MULTIPLE: the header items that other sessions read, as they were when the bank
    // became shared; the header keeps showing them until the bank is closed.
    std::int32_t shared_root = 0;
    std::int32_t shared_count = 0;
    std::int32_t shared_label = 0;
    // Blocks of records that a rewrite replaced: free once the index link to their
    // replacement is on disk, which the next rewrite's flush makes sure of.
    std::vector<std::int32_t> released;
    // Index blocks the index upkeep gave up, beyond what the free-block stack holds: usable
    // again (spare_blocks) once a sync has put the nodes that replaced them on disk
    // (spare_unsynced), so that a power cut cannot find an old node written over. Taken
    // after the free-block stack; forgotten whenever a bank file opens or closes.
    std::vector<std::int32_t> spare_blocks;
    std::vector<std::int32_t> spare_unsynced;
    // The redo journal of a bank this session writes; closed for a bank written in place (read
    // only, or a maintenance target that is synced whole before it takes its name).
    bank_journal journal;
};

// The open mark of the header (the byte after its format mark): 0 when the bank was closed in
// order; set while a session writes it. A MULTIPLE session keeps its own index root in the
// reserved word, since the index root of the header stays the one its readers share.
inline constexpr std::uint8_t BankClosedMark = 0;
inline constexpr std::uint8_t BankOpenMark = 1;
inline constexpr std::uint8_t BankOpenMultipleMark = 2;

struct bank_table_type {
    std::array<std::unique_ptr<bank_type>, MaxOpenBanks + 1> banks;  // slots 1..25
    int count = 0;                                                   // slots 1..count in use
    std::array<std::uint8_t, MaxOpenBanks + 1> order{};  // position -> slot; 1 is primary
    std::array<std::uint8_t, MaxOpenBanks + 1> rank{};   // slot -> position
    std::uint8_t cache_excluded = 0;                     // slot kept out of the index cache
    // Set by CloseAllBanks when a bank could not be closed in order (its header or its last
    // blocks not written): the engine then ends with a failure status.
    bool close_failed = false;
    // Whether the banks this session writes keep a journal (see bank_journal.h): set by the
    // engine's start-up; without it (tools, tests of the storage units) every block is
    // written in place, as the journal's checkpoints would write it.
    bool journals = false;
};
extern bank_table_type BankTable;

// The descriptor in slot 1..25, nullptr when the slot is empty or out of range. Inline: every
// block read and written asks for it.
inline bank_type* BankAt(int slot) {
    if (slot < 1 || slot > MaxOpenBanks) return nullptr;
    return BankTable.banks[static_cast<std::size_t>(slot)].get();
}
// Sets the number of slots in use, which start-up's OpenBankCount mirrors.
void SetOpenBankCount(int count);

// Opens an existing bank file into an empty slot and reads its header. With quiet a failure
// only clears CommandStatus; otherwise it is an error by key followed by the file name.
bool OpenBank(const filename& file, int slot, bool protect, bool quiet, bool list, bool multiple,
              bool file_writable);
// Creates a new bank file in an empty slot, whole with its header before it takes its name;
// never over an existing file. name_taken, when given, tells that the name was found taken,
// perhaps by another session creating it at the same moment.
bool CreateBank(const filename& file, int slot, bool announce, bool quiet,
                bool* name_taken = nullptr);
// Opens the file of a descriptor; the block count comes from the file size.
void OpenBankFile(int slot, const filename& file, bool writable, bool report, bool& error,
                  bool multiple);
// Applies and starts the journal of a bank whose file was opened again writable; the header
// is read again when entries were applied.
void ReopenBankJournal(int slot);
// Closes the file of a descriptor (a MULTIPLE bank's header written first).
void CloseBankFile(int slot, bool& error, bool report);
// Reads the header; a writable bank that was not closed in order (its open mark set, or its
// stored block count not that of the file) gives NOCLOSE and is marked for checking.
void ReadBankHeader(int slot);
// Writes the header as block 1, without disturbing a record being read or written. While
// the bank is MULTIPLE the items other sessions read stay as they were when it became shared.
void WriteBankHeader(int slot);
// Makes the bank MULTIPLE: the blocks it has now are locked, and the header items its readers
// use are kept as they are.
void BeginSharedUse(bank_type& bank);
// Sets the open mark on disk before the first block of the session is written; false (with
// the write-error report) when it could not be written.
bool MarkBankOpen(int slot);
// Rewrites every changed header of a writable bank, in slot order.
void FlushBankHeaders();
void WarnBankSize(int slot, bool stop);
bool MakeBankName(const filename& file, Name16& name);
void SetSearchPosition(int slot, int position);
void RecomputeSearchRanks();
// Closes one bank and closes the gap in the table.
void CloseBankSlot(int slot);
// The slot of the open bank whose file is at path; 0 for none.
int FindOpenBankByPath(const std::string& path);
// Whether the file is the file of an open bank, and if so whether it cannot be written.
void FindOpenBankFile(const filename& file, bool& not_writable, bool& open);

// The text of a message key: its ERROR or MSG object in the SUPPORT bank, in the words of
// LANGUAGE. InitBanks makes it the source of the kernel's message texts.
bool ReadSupportMessageText(const Key8& key, std::uint8_t object_type,
                            char (&text)[MessageTextSize]);
// What those texts hang on: LANGUAGE and the bank called SUPPORT, whose texts are kept only
// while this session cannot write it.
message_text_context SupportTextContext();

// Start-up: the readers of SYNTAX objects and message texts, SUPPORT when it is there, and a
// WORK bank (fatal when none can be had).
void InitBanks();
// The same without the fatal end: false when no WORK bank could be opened or created.
bool OpenStartupBanks();
void OpenSupportBank();
void OpenWorkBank(const Key8& name, bool& try_next, bool& failed);
// Shut-down: headers of changed banks written, files closed, empty banks of this session
// erased. False (and BankTable.close_failed set) when a bank could not be closed in order;
// the failure was reported with the bank's name.
bool CloseAllBanks();

}  // namespace quorin
