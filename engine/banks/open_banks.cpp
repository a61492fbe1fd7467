// The open-bank table: descriptors, search order, bank headers, opening, creating and closing
// banks, and the WORK and SUPPORT banks of start-up and shut-down.
#include "banks/open_banks.h"

#include <unistd.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "banks/bank_format.h"
#include "banks/bank_notices.h"
#include "banks/record_io.h"
#include "banks/targets.h"
#include "kernel/engine_base.h"
#include "kernel/keywords.h"
#include "kernel/machine.h"
#include "kernel/messages.h"
#include "kernel/series_pool.h"

namespace quorin {

bank_table_type BankTable;

namespace {

// A failed open or create: an error by key and the file name, or with quiet only the
// cleared status. An error already reported stands.
void FailOpen(std::string_view key, const filename& file, bool quiet) {
    if (quiet || CommandStatus == 0) {
        CommandStatus = 0;
        return;
    }
    ReportErrorFile(MakeKey8(key), file);
}

void ReleaseSlot(int slot) {
    // A bank given up while opening has its journal applied and emptied: it goes too.
    EndBankJournal(slot);
    ClearIndexCache();
    DropChainList();
    BankTable.banks[static_cast<std::size_t>(slot)].reset();
}

bool SlotFree(int slot) {
    return slot >= 1 && slot <= MaxOpenBanks && !BankTable.banks[static_cast<std::size_t>(slot)];
}

// Only a bank this session created (or cleared) and never filled is erased on closing; a
// bank that was there before is the analyst's, however empty.
bool ErasedOnClose(const bank_type& bank) {
    return bank.created_here && !bank.external && !bank.is_protected && bank.block_count <= 1;
}

// Closes a native bank's file: erased when ErasedOnClose, else its changed header written
// first.
void CloseNativeBank(int slot) {
    bank_type* bank = BankAt(slot);
    if (bank == nullptr || bank->external) return;
    // From here the bank is written in place, its journal's changes in it.
    const bool journaled = bank->journal.file.IsOpen();
    if (EndBankJournal(slot) && journaled && !ErasedOnClose(*bank)) CutFreeTail(*bank);
    if (ErasedOnClose(*bank)) {
        ClearIndexCache();
        DropChainList();
        DropMessageTexts();
        // Erased while still open, and only if the path still names this very file.
        if (bank->handle.IsFileAt(bank->path)) EraseBankFile(bank->path);
        bank->handle.Close();
        return;
    }
    if ((bank->changed || bank->open_marked) && !bank->is_protected && !bank->multiple) {
        // Blocks handed out by writes that failed (a full disk) never reached the file, and
        // nothing leads to them: the header gives the size the file has.
        const std::int64_t size = bank->handle.Size();
        if (size >= BankBlockSize && size / BankBlockSize < bank->block_count)
            bank->block_count = static_cast<std::int32_t>(size / BankBlockSize);
        bank->open_marked = false;
        WriteBankHeader(slot);
    }
    bool error = false;
    CloseBankFile(slot, error, true);
}

std::string LabelOf(int slot) {
    const bank_type* bank = BankAt(slot);
    if (bank == nullptr || bank->label_block <= 0) return {};
    StartReadChain(bank->label_block, slot);
    return ReadRecordString();
}

// Files are compared without regard to letter case, as they are found.
bool SamePathIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return UpperCase(x) == UpperCase(y);
           });
}

filename BankFileName(const Key8& name) {
    filename file;
    file.name = PackName8(name);
    file.extension = MakeName16("BNK");
    return file;
}

}  // namespace

void SetOpenBankCount(int count) {
    BankTable.count = count;
    OpenBankCount = count;
}

void OpenBankFile(int slot, const filename& file, bool writable, bool report, bool& error,
                  bool multiple) {
    error = true;
    ClearIndexCache();
    DropChainList();
    DropMessageTexts();
    bank_type* bank = BankAt(slot);
    if (bank == nullptr) return;
    bank->multiple = false;
    bank->lock_limit = 0;
    bank->released.clear();
    ForgetSpareBlocks(*bank);
    bank->file = file;
    bank->path = AbsoluteBankPath(file);
    BankFileStatus status = BankFileStatus::NotFound;
    // A MULTIPLE writer lets other sessions read the file while it appends.
    if (file.drive == ' ')
        bank->handle = BankFile::OpenExisting(bank->path, writable, status, writable && multiple);
    std::int64_t blocks = bank->handle.IsOpen() ? bank->handle.Size() / BankBlockSize : -1;
    if (status != BankFileStatus::Ok || blocks < 0 || blocks > MaxBlockNumber) {
        bank->handle.Close();
        if (report) ReportBankError(slot, "Open failed");
        return;
    }
    bank->block_count = static_cast<std::int32_t>(blocks);
    error = false;
}

namespace {

// The notice of a journal not applied whole, and the blocks the applied entries freed, which
// their checkpoint would have given back.
void FinishJournalReplay(int slot, JournalReplay replay, std::vector<std::int32_t>& frees) {
    bank_type* bank = BankAt(slot);
    if (bank == nullptr) return;
    if (replay == JournalReplay::Stopped || replay == JournalReplay::Foreign)
        TellBankNotice(&bank_notice_port::journal_stopped, slot, replay == JournalReplay::Foreign);
    GiveBackBlocks(*bank, frees);
}

// Applies the journal of the bank just opened writable and starts it; the file's size then
// gives the block count again.
JournalReplay ReplayBankJournal(bank_type& bank, std::vector<std::int32_t>& frees) {
    const JournalReplay replay = OpenJournal(bank.journal, bank.handle, bank.path, frees);
    const std::int64_t size = bank.handle.Size();
    if (size >= BankBlockSize && size / BankBlockSize <= MaxBlockNumber)
        bank.block_count = static_cast<std::int32_t>(size / BankBlockSize);
    return replay;
}

}  // namespace

void ReopenBankJournal(int slot) {
    bank_type* bank = BankAt(slot);
    if (bank == nullptr || bank->external || bank->is_protected || !bank->handle.Writable() ||
        !BankTable.journals)
        return;
    std::vector<std::int32_t> frees;
    const JournalReplay replay = ReplayBankJournal(*bank, frees);
    if (replay == JournalReplay::Applied || replay == JournalReplay::Stopped) {
        ClearIndexCache();
        ReadBankHeader(slot);
    }
    FinishJournalReplay(slot, replay, frees);
}

void CloseBankFile(int slot, bool& error, bool report) {
    error = false;
    ClearIndexCache();
    DropChainList();
    DropMessageTexts();
    bank_type* bank = BankAt(slot);
    if (bank == nullptr) return;
    EndBankJournal(slot);
    bank->released.clear();
    ForgetSpareBlocks(*bank);
    if (bank->multiple) {
        bank->multiple = false;
        bank->lock_limit = 0;
        bank->open_marked = false;
        TellBankNotice(&bank_notice_port::multiple_closed, bank->bank_name);
        WriteBankHeader(slot);
    } else if (bank->open_marked && !bank->is_protected) {
        bank->open_marked = false;
        WriteBankHeader(slot);
    }
    if (!bank->handle.Close()) {
        error = true;
        if (report) ReportBankError(slot, "Close failed");
    }
}

bool OpenBank(const filename& file, int slot, bool protect, bool quiet, bool list, bool multiple,
              bool file_writable) {
    if (CommandStatus == 0) return false;
    if (!SlotFree(slot)) {
        FailOpen("LINKFAIL", file, quiet);
        return false;
    }
    if (protect && multiple) {
        FailOpen("MULPROTE", file, quiet);
        return false;
    }
    BankTable.banks[static_cast<std::size_t>(slot)] = std::make_unique<bank_type>();
    bank_type* bank = BankAt(slot);
    bool error = false;
    OpenBankFile(slot, file, !protect, false, error, multiple);
    if (!error && bank->block_count == 0) {
        // Not a bank. An empty WORK file is a leftover of an interrupted creation.
        if (slot == 1 && bank->handle.Size() == 0 && bank->handle.IsFileAt(bank->path))
            EraseBankFile(bank->path);
        error = true;
    }
    if (error) {
        ReleaseSlot(slot);
        FailOpen("LINKFAIL", file, quiet);
        return false;
    }
    // What the journal committed since the last checkpoint goes into the file before its
    // header is read; a PROTECTed reader leaves it to the writer and reads the checkpoint.
    std::vector<std::int32_t> journal_frees;
    const JournalReplay replay = protect || !BankTable.journals
                                     ? JournalReplay::Empty
                                     : ReplayBankJournal(*bank, journal_frees);
    bank->bank_name = MakeName16("");
    bank->is_protected = protect;
    bank->file_writable = file_writable;
    bank->AUTO = true;
    bank->changed = false;
    bank->free_top = 0;
    bank->rewrite_counter = 0;
    bank->external = false;
    ReadBankHeader(slot);
    if (CommandStatus == 0) {
        ReleaseSlot(slot);
        return false;
    }
    if (bank->format_version > CurrentBankFormat) {
        ReleaseSlot(slot);
        FailOpen("LINKOLDF", file, quiet);
        return false;
    }
    FinishJournalReplay(slot, replay, journal_frees);
    if (list) {
        std::string label;
        if (bank->label_block > 0) {
            label = LabelOf(slot);
            if (CommandStatus == 0) {
                ReleaseSlot(slot);
                return false;
            }
        }
        TellBankNotice(&bank_notice_port::listed, slot, bank->label_block > 0,
                       std::string_view(label));
        WarnBankSize(slot, false);
    }
    return true;
}

bool CreateBank(const filename& file, int slot, bool announce, bool quiet, bool* name_taken) {
    if (name_taken != nullptr) *name_taken = false;
    if (CommandStatus == 0) return false;
    if (!SlotFree(slot) || file.drive != ' ') {
        FailOpen("LINKFAIL", file, quiet);
        return false;
    }
    std::string path = AbsoluteBankPath(file);
    BankFileStatus status = BankFileStatus::Failed;
    BankFile handle = BankFile::CreatePrivate(path, status);
    if (!handle.IsOpen()) {
        FailOpen("LINKFAIL", file, quiet);
        return false;
    }
    BankTable.banks[static_cast<std::size_t>(slot)] = std::make_unique<bank_type>();
    bank_type* bank = BankAt(slot);
    bank->file = file;
    bank->path = path;
    bank->handle = std::move(handle);
    bank->created = Today.packed;
    bank->updated = Today.packed;
    bank->creator_version = ProductIdentity.version;
    bank->block_count = 1;
    bank->format_version = CurrentBankFormat;
    bank->file_writable = true;
    bank->created_here = true;
    ClearIndexCache();
    DropChainList();
    DropMessageTexts();
    WriteBankHeader(slot);
    if (CommandStatus == 0) {
        ReleaseSlot(slot);
        return false;
    }
    // The bank takes its name only now that it is whole: a session that finds the name sees a
    // bank, and of sessions creating one name at once exactly one gets it.
    status = bank->handle.Publish(path);
    if (status != BankFileStatus::Ok) {
        ReleaseSlot(slot);
        if (name_taken != nullptr) *name_taken = status == BankFileStatus::Exists;
        FailOpen(status == BankFileStatus::Exists ? "NOCREATE" : "LINKFAIL", file, quiet);
        return false;
    }
    // Whatever a journal of that name held belonged to a bank that is gone.
    if (BankTable.journals) StartJournal(bank->journal, bank->handle, path);
    if (announce) TellBankNotice(&bank_notice_port::created, file);
    return true;
}

void ReadBankHeader(int slot) {
    if (CommandStatus == 0) return;
    bank_type* bank = BankAt(slot);
    if (bank == nullptr) return;
    StartReadChain(1, slot);
    bank->created = ReadRecordInt32();
    bank->creator_version = ReadRecordName();
    bank->label_block = ReadRecordInt32();
    bank->updated = ReadRecordInt32();
    bank->write_stamp = ReadRecordInt32();
    std::int32_t stored_count = ReadRecordInt32();
    bank->reserved = ReadRecordInt32();
    bank->index_root = ReadRecordInt32();
    bank->format_version = ReadRecordVersion();
    // Older headers end at the format mark; only a current one holds the open mark.
    const std::uint8_t open_mark =
        bank->format_version == CurrentBankFormat ? ReadRecordByte() : BankClosedMark;
    if (CommandStatus == 0) return;
    bank->open_marked = false;
    if (bank->is_protected) return;
    if (open_mark == BankOpenMultipleMark && bank->reserved >= 2 &&
        bank->reserved <= bank->block_count) {
        // A MULTIPLE session ended without closing: its index, not the one its readers
        // shared, holds what its completed commands stored.
        bank->index_root = bank->reserved;
        bank->reserved = 0;
    }
    if (open_mark != BankClosedMark || stored_count != bank->block_count) {
        TellBankNotice(&bank_notice_port::not_closed, slot);
        bank->needs_check = true;
        bank->found_unclosed = true;
    }
}

namespace {

// Where the header items lie in block 1 (all of them fit in its first 48 data bytes).
constexpr std::size_t HeaderCreatedAt = 0;
constexpr std::size_t HeaderCreatorAt = 4;
constexpr std::size_t HeaderLabelAt = 20;
constexpr std::size_t HeaderUpdatedAt = 24;
constexpr std::size_t HeaderStampAt = 28;
constexpr std::size_t HeaderCountAt = 32;
constexpr std::size_t HeaderReservedAt = 36;
constexpr std::size_t HeaderRootAt = 40;
constexpr std::size_t HeaderFormatAt = 44;
constexpr std::size_t HeaderOpenMarkAt = 46;

}  // namespace

void BeginSharedUse(bank_type& bank) {
    bank.shared_root = bank.index_root;
    bank.shared_count = bank.block_count;
    bank.shared_label = bank.label_block;
    bank.multiple = true;
    bank.lock_limit = bank.block_count;
}

namespace {

// The header record in block 1. Setting the open mark in the middle of a record's write takes
// no new owner stamp, so that the records around it keep theirs in sequence.
void WriteHeaderRecord(int slot, bool fresh_stamp) {
    if (CommandStatus == 0) return;
    bank_type* bank = BankAt(slot);
    if (bank == nullptr || bank->external) return;
    if (fresh_stamp || bank->write_stamp <= 0)
        bank->write_stamp = NextOwnerStamp(bank->write_stamp);
    bank->updated = Today.packed;
    data_block block;
    block.stamp = bank->write_stamp;
    std::span<std::uint8_t> data(block.data);
    StoreInt32(data, HeaderCreatedAt, bank->created);
    for (std::size_t i = 0; i < bank->creator_version.size(); ++i)
        data[HeaderCreatorAt + i] = static_cast<std::uint8_t>(bank->creator_version[i]);
    StoreInt32(data, HeaderUpdatedAt, bank->updated);
    StoreInt32(data, HeaderStampAt, bank->write_stamp);
    if (bank->multiple && bank->shared_count > 0) {
        // Sessions that open the bank PROTECTed meanwhile find it as it was when it became
        // shared; the session's own index is named only for the check after a crash.
        StoreInt32(data, HeaderLabelAt, bank->shared_label);
        StoreInt32(data, HeaderCountAt, bank->shared_count);
        StoreInt32(data, HeaderReservedAt, bank->index_root);
        StoreInt32(data, HeaderRootAt, bank->shared_root);
        StoreByte(data, HeaderOpenMarkAt, BankOpenMultipleMark);
    } else {
        StoreInt32(data, HeaderLabelAt, bank->label_block);
        StoreInt32(data, HeaderCountAt, bank->block_count);
        StoreInt32(data, HeaderReservedAt, bank->reserved);
        StoreInt32(data, HeaderRootAt, bank->index_root);
        StoreByte(data, HeaderOpenMarkAt, bank->open_marked ? BankOpenMark : BankClosedMark);
    }
    StoreByte(data, HeaderFormatAt, static_cast<std::uint8_t>(CurrentBankFormat));
    StoreByte(data, HeaderFormatAt + 1, FormatMarkByte);
    bool error = false;
    WriteHeaderBlock(slot, block, true, error);
    if (!error) bank->format_version = CurrentBankFormat;
}

}  // namespace

void WriteBankHeader(int slot) {
    WriteHeaderRecord(slot, true);
}

bool MarkBankOpen(int slot) {
    if (CommandStatus == 0) return false;
    bank_type* bank = BankAt(slot);
    if (bank == nullptr) return false;
    bank->open_marked = true;
    // Straight to the disk, not through the journal.
    JournalPause in_place(slot);
    WriteHeaderRecord(slot, false);
    // On disk before any block it guards.
    if (CommandStatus != 0 && !bank->handle.Sync()) ReportWriteError(slot);
    if (CommandStatus == 0) {
        bank->open_marked = false;
        return false;
    }
    return true;
}

void FlushBankHeaders() {
    for (int slot = 1; slot <= BankTable.count && CommandStatus != 0; ++slot) {
        bank_type* bank = BankAt(slot);
        if (bank != nullptr && bank->changed && !bank->is_protected && !bank->external)
            WriteBankHeader(slot);
    }
}

void WarnBankSize(int slot, bool stop) {
    const bank_type* bank = BankAt(slot);
    if (bank == nullptr) return;
    // Percentage of the largest possible bank, rounded to the nearest (the divisor is odd,
    // so there are no halves).
    std::int64_t scaled = static_cast<std::int64_t>(bank->block_count) * 100;
    std::int64_t percent = scaled / MaxBlockNumber;
    if (2 * (scaled % MaxBlockNumber) > MaxBlockNumber) ++percent;
    if (percent >= 75) TellBankNotice(&bank_notice_port::nearly_full, bank->file, percent);
    if (percent >= 90 && stop) ReportCommandError(BlankKey8);
}

bool MakeBankName(const filename& file, Name16& name) {
    name = MakeName16("");
    const std::string& text = file.name;
    auto is_name_char = [](char c) {
        return CharTables.name_chars.test(static_cast<unsigned char>(c));
    };
    auto first = std::find_if(text.begin(), text.end(), is_name_char);
    if (first == text.end()) {
        ReportCommandError("NEEDPREF");
        return false;
    }
    auto last = std::find_if_not(first, text.end(), is_name_char);
    std::size_t length = std::min<std::size_t>(static_cast<std::size_t>(last - first), 15);
    std::transform(first, first + static_cast<std::ptrdiff_t>(length), name.begin(), UpperCase);
    return true;
}

void RecomputeSearchRanks() {
    BankTable.rank.fill(0);
    for (int position = 1; position <= BankTable.count; ++position) {
        std::uint8_t slot = BankTable.order[static_cast<std::size_t>(position)];
        if (slot >= 1 && slot <= MaxOpenBanks)
            BankTable.rank[slot] = static_cast<std::uint8_t>(position);
    }
}

void SetSearchPosition(int slot, int position) {
    if (slot < 1 || slot > BankTable.count || position < 1) return;
    int current = BankTable.rank[static_cast<std::size_t>(slot)];
    if (position >= current) return;
    for (int p = current; p > position; --p)
        BankTable.order[static_cast<std::size_t>(p)] =
            BankTable.order[static_cast<std::size_t>(p - 1)];
    BankTable.order[static_cast<std::size_t>(position)] = static_cast<std::uint8_t>(slot);
    RecomputeSearchRanks();
}

void CloseBankSlot(int slot) {
    bank_type* bank = BankAt(slot);
    if (bank == nullptr || slot > BankTable.count) return;
    const bool was_primary = BankTable.order[1] == slot;
    CloseNativeBank(slot);
    ReleaseSlot(slot);
    const int count = BankTable.count;
    for (int s = slot; s < count; ++s)
        BankTable.banks[static_cast<std::size_t>(s)] =
            std::move(BankTable.banks[static_cast<std::size_t>(s + 1)]);
    std::vector<std::uint8_t> order;
    for (int p = 1; p <= count; ++p) {
        std::uint8_t s = BankTable.order[static_cast<std::size_t>(p)];
        if (s == slot || s == 0) continue;
        order.push_back(static_cast<std::uint8_t>(s > slot ? s - 1 : s));
    }
    BankTable.order.fill(0);
    std::copy(order.begin(), order.end(), BankTable.order.begin() + 1);
    if (BankTable.cache_excluded == slot) {
        BankTable.cache_excluded = 0;
    } else if (BankTable.cache_excluded > slot) {
        --BankTable.cache_excluded;
    }
    SetOpenBankCount(count - 1);
    RecomputeSearchRanks();
    if (was_primary && BankAt(1) != nullptr) SetSearchPosition(1, 1);
    ClearSeriesPool();
}

int FindOpenBankByPath(const std::string& path) {
    for (int slot = 1; slot <= MaxOpenBanks; ++slot) {
        const bank_type* bank = BankAt(slot);
        if (bank == nullptr || bank->external) continue;
        if (bank->handle.IsFileAt(path) || SamePathIgnoringCase(bank->path, path)) return slot;
    }
    return 0;
}

void FindOpenBankFile(const filename& file, bool& not_writable, bool& open) {
    not_writable = false;
    open = false;
    if (file.drive != ' ') return;
    const bank_type* bank = BankAt(FindOpenBankByPath(AbsoluteBankPath(file)));
    if (bank == nullptr) return;
    open = true;
    not_writable = !bank->file_writable;
}

// ---- Start-up and shut-down --------------------------------------------------------------

void OpenSupportBank() {
    filename file = BankFileName(SupportIdentity.name);
    bool found = FindBankFile(file);
    // A SUPPORT bank in the current folder that another user could have written is passed
    // over for the one along APATH; the notice waits until the texts can be shown.
    std::optional<filename> passed_over;
    if (found && file.directory.empty() && !OwnedByUserAlone(AbsoluteBankPath(file))) {
        passed_over = file;
        file = BankFileName(SupportIdentity.name);
        found = FindBankFileOnSearchPath(file);
    }
    bool opened = false;
    if (found) {
        BankTable.order[2] = 2;
        SetOpenBankCount(2);
        if (OpenBank(file, 2, true, true, false, false, false)) {
            BankAt(2)->bank_name = MakeName16("SUPPORT");
            BankTable.cache_excluded = 2;
            opened = true;
        }
    }
    if (!opened) {
        TellBankNotice(&bank_notice_port::startup_failed, StartupFailure::NoSupportBank);
        BankTable.order[2] = 0;
        SetOpenBankCount(1);
        CommandStatus = 1;
    }
    if (passed_over) TellBankNotice(&bank_notice_port::not_owned, *passed_over);
}

void OpenWorkBank(const Key8& name, bool& try_next, bool& failed) {
    try_next = false;
    failed = false;
    filename file = BankFileName(name);
    // A WORK bank along APATH is another session's, perhaps another user's: the session's
    // own is in the folder it runs in, and is created there when missing.
    if (FindBankFileInCurrentFolder(file)) {
        if (::access(AbsoluteBankPath(file).c_str(), W_OK) != 0) {
            TellBankNotice(&bank_notice_port::startup_failed, StartupFailure::WorkBankProtected);
            failed = true;
            return;
        }
        if (!OpenBank(file, 1, false, true, false, false, true)) {
            CommandStatus = 1;
            try_next = true;
            return;
        }
        TellBankNotice(&bank_notice_port::work_opened);
    } else if (bool taken = false; !CreateBank(file, 1, true, true, &taken)) {
        if (taken) {
            // Another session started in this folder created it first.
            CommandStatus = 1;
            try_next = true;
            return;
        }
        TellBankNotice(&bank_notice_port::startup_failed, StartupFailure::WorkBankNotCreated);
        CommandStatus = 1;
        failed = true;
        return;
    }
    BankAt(1)->bank_name = MakeName16("WORK");
    BankIo.write_slot = 1;
}

bool OpenStartupBanks() {
    // A writer killed where no unnamed file could be made left its hidden temporary here.
    SweepStaleTemporaries(".");
    CloseAllBanks();
    InitRecordIo();
    const bool journals = BankTable.journals;
    BankTable = bank_table_type{};
    BankTable.journals = journals;
    BankTable.order[1] = 1;
    SetOpenBankCount(0);
    OpenSupportBank();
    static const Key8 names[] = {MakeKey8("WORK"), MakeKey8("WORK1"), MakeKey8("WORK2"),
                                 MakeKey8("WORK3"), MakeKey8("WORK4")};
    for (const Key8& name : names) {
        bool try_next = false;
        bool failed = false;
        OpenWorkBank(name, try_next, failed);
        if (failed) return false;
        if (!try_next) {
            RecomputeSearchRanks();
            return true;
        }
    }
    TellBankNotice(&bank_notice_port::startup_failed, StartupFailure::WorkBankNotOpened);
    return false;
}

bool ReadSupportMessageText(const Key8& key, std::uint8_t object_type,
                            char (&text)[MessageTextSize]) {
    // Texts are wanted most after a failure, when the bank layer would read nothing: SUPPORT
    // is read as if the command were well, and a failed command stays failed.
    const std::uint8_t status = CommandStatus;
    CommandStatus = 1;
    target_node* node = nullptr;
    const bool found =
        LookupObject(MakeName16("SUPPORT"), Name8To16(key), Keywords.LANGUAGE, node, object_type) &&
        node != nullptr && ReadMessageObjectText(*node, text);
    if (status == 0) CommandStatus = 0;
    return found;
}

message_text_context SupportTextContext() {
    message_text_context context;
    context.language = Keywords.LANGUAGE;
    static constexpr Name16 Support = MakeName16("SUPPORT");
    const int slot = FindBankSlot(Support);
    const bank_type* bank = BankAt(slot);
    if (bank == nullptr) return context;
    // Only a bank this session cannot write holds its texts as they were read; every open and
    // close of a bank file forgets them besides.
    context.keepable =
        bank->is_protected && !bank->file_writable && !bank->multiple && !bank->external;
    context.holder = static_cast<std::uint64_t>(slot) |
                     static_cast<std::uint64_t>(static_cast<std::uint32_t>(bank->write_stamp)) << 8;
    return context;
}

void InitBanks() {
    SetSyntaxReader(ReadSyntaxObject);
    SetMessageTextSource(ReadSupportMessageText, SupportTextContext);
    BankTable.journals = true;
    if (!OpenStartupBanks()) FatalError(" ** WORK bank required");
}

bool CloseAllBanks() {
    bool closed = true;
    for (int slot = 1; slot <= MaxOpenBanks; ++slot) {
        if (BankAt(slot) == nullptr) continue;
        // Each bank is closed whatever became of the one before it.
        CommandStatus = 1;
        CloseNativeBank(slot);
        if (CommandStatus == 0) closed = false;
        BankTable.banks[static_cast<std::size_t>(slot)].reset();
    }
    if (!closed) BankTable.close_failed = true;
    ClearIndexCache();
    DropChainList();
    BankTable.order.fill(0);
    BankTable.rank.fill(0);
    BankTable.cache_excluded = 0;
    SetOpenBankCount(0);
    return closed;
}

}  // namespace quorin
