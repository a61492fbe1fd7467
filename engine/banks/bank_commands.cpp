// The bank command group: its handler, its settings, and OPEN, CLOSE and CLEAR, which change
// the open-bank table. COPY, DELETE and RENAME are in object_commands.cpp. The maintenance
// group (BACKUP, COMPRESS, COUNT) is not available yet and answers SORRY.
#include "banks/bank_commands.h"

#include <unistd.h>

#include <algorithm>
#include <vector>

#include "banks/bank_file.h"
#include "banks/database_link.h"
#include "banks/index.h"
#include "banks/object_commands.h"
#include "banks/open_banks.h"
#include "banks/rebuild.h"
#include "banks/record_io.h"
#include "banks/targets.h"
#include "kernel/command_state.h"
#include "kernel/engine_base.h"
#include "kernel/keywords.h"
#include "kernel/memory_pools.h"
#include "kernel/messages.h"
#include "kernel/option_readers.h"
#include "kernel/options.h"
#include "kernel/output.h"
#include "kernel/scanner.h"
#include "kernel/series_pool.h"
#include "kernel/settings.h"
#include "kernel/texts.h"

namespace quorin {

// The bank commands run as parse, check, act: options are read into BankCommands or local
// variables, the whole request is checked against BankTable, and only then are banks attached,
// closed or recreated. CommandStatus carries failure between the steps: the parsers go on only
// while it is 1, and the helpers give up when it is 0. Slots number the open banks from 1 without
// gaps, while BankTable.order holds the search order, so a position and a slot are different
// numbers. After OPEN or CLOSE changes the table, the search ranks are recomputed first and the
// pooled series are marked afterwards.
bank_commands_type BankCommands;

void InitBankCommands() {
    BankCommands = bank_commands_type{};
}

// The readers work directly on the shared BankCommands.open, which is why OpenCommand puts a
// scoped_restore around it before it parses options.
void OpenSettings(settings_request_type& request) {
    cc_open_type& o = BankCommands.open;
    SettingBool(request, MakeKey8("AUTO"), o.AUTO, true);
    SettingBool(request, MakeKey8("PRIMARY"), o.PRIMARY, false);
    SettingBool(request, MakeKey8("PROTECT"), o.PROTECT, false);
    SettingBool(request, MakeKey8("MULTIPLE"), o.MULTIPLE, false);
    SettingString(request, MakeKey8("PATH"), o.PATH, "");
    SettingBool(request, MakeKey8("EXTERNAL"), o.EXTERNAL, false);
    SettingString(request, MakeKey8("LOGIN"), o.LOGIN, "");
    SettingFilename(request, MakeKey8("DRIVER"), o.DRIVER, filename{});
}

namespace {

// Turning one of DATA and DOCUMENT off turns the other on: one of them is always on.
void ObjectSettings(settings_request_type& request, object_command_options& o, bool respect) {
    // The old value decides which option comes on when a request leaves both off. With DATA on and
    // DOCUMENT off, turning DATA off gives off/off, and since DATA was on before, DOCUMENT comes
    // on. With only DOCUMENT on, turning it off brings DATA back.
    const bool data_before = o.DATA;
    SettingBool(request, MakeKey8("DATA"), o.DATA, true);
    SettingBool(request, MakeKey8("DOCUMENT"), o.DOCUMENT, true);
    if (!o.DATA && !o.DOCUMENT) {
        if (data_before) {
            o.DOCUMENT = true;
        } else {
            o.DATA = true;
        }
    }
    // RESPECT is a setting of COPY alone; DELETE and RENAME pass false, so the key is not offered
    // to them.
    if (respect) SettingBool(request, MakeKey8("RESPECT"), o.RESPECT, false);
}

}  // namespace

void CopySettings(settings_request_type& request) {
    ObjectSettings(request, BankCommands.copy, true);
}
void DeleteSettings(settings_request_type& request) {
    ObjectSettings(request, BankCommands.remove, false);
}
void RenameSettings(settings_request_type& request) {
    ObjectSettings(request, BankCommands.rename, false);
}

void RunBankCommand() {
    switch (CommandLoop.current_code) {
        case CmdOPEN:
            OpenCommand();
            break;
        case CmdCLOSE:
            CloseCommand();
            break;
        case CmdCLEAR:
            ClearCommand();
            break;
        case CmdCOPY:
            CopyCommand();
            break;
        case CmdDELETE:
            DeleteCommand();
            break;
        case CmdRENAME:
            RenameCommand();
            break;
        default:
            ReportCommandError("SORRY");
            break;
    }
}

// ---- OPEN --------------------------------------------------------------------------------

namespace {

// Splits a PATH setting at both ';' and ':', trims blanks, drops empty places and ends each place
// with a slash, so that it can serve as a directory as it stands. " /data ;;lib/:" gives "/data/"
// and "lib/".
std::vector<std::string> PathPlaces(const std::string& list) {
    std::vector<std::string> places;
    std::string place;
    // The added ';' closes the last place through the same branch as the others; without it the
    // text after the last separator would be lost.
    for (char c : list + ";") {
        if (c == ';' || c == ':') {
            while (!place.empty() && place.front() == ' ')
                place.erase(place.begin());
            while (!place.empty() && place.back() == ' ')
                place.pop_back();
            if (!place.empty()) {
                if (place.back() != '/' && place.back() != '\\') place += '/';
                places.push_back(place);
            }
            place.clear();
        } else {
            place += c;
        }
    }
    return places;
}

// Tells whether a file could be created in the folder of `file`. An empty directory means the
// current folder, and backslashes are turned round because access() takes only '/' as a separator.
// A folder that does not exist counts as not writable.
bool FolderWritable(const filename& file) {
    std::string folder = file.directory.empty() ? std::string(".") : file.directory;
    std::replace(folder.begin(), folder.end(), '\\', '/');
    return ::access(folder.c_str(), W_OK) == 0;
}

// Finds the file of an item: without PRIMARY along PATH, then the current folder and the
// bank search path; with PRIMARY only in the first place of PATH. A file not found is to be
// created in the first place of PATH.
void LocateOpenFile(open_item& item, const cc_open_type& o) {
    const std::vector<std::string> places = PathPlaces(o.PATH);
    // The searches work on copies, so a failed one leaves item.file as the user gave it.
    filename file = item.file;
    item.found = false;
    // PATH is consulted only for a name without a directory; a name with one is looked up just as
    // given.
    if (file.directory.empty()) {
        const std::size_t tried =
            o.PRIMARY ? std::min<std::size_t>(1, places.size()) : places.size();
        for (std::size_t i = 0; i < tried && !item.found; ++i) {
            filename at = file;
            at.directory = places[i];
            if (FindBankFile(at)) {
                item.file = at;
                item.found = true;
            }
        }
        // With PRIMARY the current folder is tried only when PATH names no place. If PATH is
        // "/data" and the file is not there, it counts as not found even when the current folder
        // has one of that name.
        if (!item.found && (!o.PRIMARY || places.empty())) {
            filename here = file;
            if (o.PRIMARY) {
                // Only the one place: the current folder.
                here.directory = "./";
                item.found = FindBankFile(here);
                // The "./" served only to pin the search to the current folder; the stored name
                // goes without it.
                if (item.found) here.directory.clear();
            } else {
                item.found = FindBankFile(here);
            }
            if (item.found) item.file = here;
        }
        if (!item.found && !places.empty()) item.file.directory = places.front();
    } else {
        item.found = FindBankFile(file);
        if (item.found) item.file = file;
    }
    // An existing file needs write permission itself, while one still to be created needs it on
    // its folder. This runs last because item.file may have been given a directory above.
    if (item.found) {
        item.writable = ::access(AbsoluteBankPath(item.file).c_str(), W_OK) == 0;
    } else {
        item.writable = FolderWritable(item.file);
    }
}

// Replaces the label of a bank, or removes it when `label` is empty. The new chain is written in
// full before the old one is freed, so a failed write can go back to the old label.
void WriteBankLabel(int slot, const std::string& label) {
    bank_type* bank = BankAt(slot);
    if (bank == nullptr || CommandStatus == 0) return;
    const std::int32_t old = bank->label_block;
    bank->label_block = 0;
    if (!label.empty()) {
        // AllocateBlock takes no slot, so the slot to write to has to be set before it is called.
        BankIo.write_slot = static_cast<std::uint8_t>(slot);
        const std::int32_t block = AllocateBlock();
        StartWriteChain(block);
        WriteRecordString(label);
        FlushRecordBlock(false);
        if (CommandStatus == 0) {
            bank->label_block = old;
            return;
        }
        bank->label_block = block;
    }
    // A label_block of 0 means that the bank had no label, and there is no chain to free.
    if (old > 0) FreeChain(slot, old);
    bank->changed = true;
}

// Shared use: the blocks there are now stay untouched, and the index is rebuilt above them.
void OpenBankMultiple(int slot) {
    bank_type* bank = BankAt(slot);
    if (bank == nullptr || CommandStatus == 0) return;
    if (bank->external) {
        ReportExternalBank(slot);
        return;
    }
    // The blocks about to be locked hold what this session wrote before.
    if (!CheckpointBank(slot)) return;
    BeginSharedUse(*bank);
    // The root from before the rebuild is compared with the one after it: a root that is not 0 and
    // has not moved means that no new index was made, which is reported as an error.
    const std::int32_t root = bank->index_root;
    RebuildBank(slot, slot, false, true);
    // The header names the session's index, so that a crash cannot lose what it stores.
    WriteBankHeader(slot);
    // When the rebuild or the header write failed, the bank goes back to unshared use with no
    // blocks locked.
    if (CommandStatus == 0) {
        bank->multiple = false;
        bank->lock_limit = 0;
        return;
    }
    if (bank->index_root == root && root != 0) ReportCommandError(BlankKey8);
}

// Attaches one file of an OPEN command: a bank already open changes its protection and
// name; another is opened or created in the next slot.
void AttachBank(const open_item& item, const cc_open_type& o) {
    if (CommandStatus == 0) return;
    const bool protect = o.PROTECT;
    int slot = 0;
    if (item.already_open) {
        // The plan records only that the file is open, not where, so the slot is looked up again
        // by path.
        slot = FindOpenBankByPath(AbsoluteBankPath(item.file));
        bank_type* bank = BankAt(slot);
        if (bank == nullptr) return;
        if (bank->external) {
            ReportErrorFile(MakeKey8("NOCHGCEN"), item.file);
            return;
        }
        if (bank->is_protected != protect) {
            // A pending header must be written while the file is still open for writing; after the
            // reopen with PROTECT it could no longer be stored.
            if (bank->changed && !bank->is_protected) WriteBankHeader(slot);
            bool error = false;
            CloseBankFile(slot, error, true);
            if (error || CommandStatus == 0) return;
            OpenBankFile(slot, bank->file, !protect, true, error, false);
            if (error) {
                // The new mode was refused: the bank stays open as it was, not without a file.
                const std::uint8_t status = CommandStatus;
                // The refused open may have left CommandStatus at 0, which would stop the second
                // open too. It is set to 1 for that call and then put back, so that the command
                // still ends with the first error.
                CommandStatus = 1;
                bool again = false;
                OpenBankFile(slot, bank->file, !bank->is_protected, false, again, false);
                CommandStatus = status;
                return;
            }
            // Changed only after the reopen succeeded, so that the flag agrees with the mode the
            // file is really open in.
            bank->is_protected = protect;
            bank->changed = false;
            if (!protect) ReopenBankJournal(slot);
        }
    } else {
        if (BankTable.count >= MaxOpenBanks) {
            ReportCommandError("MANYFILE");
            return;
        }
        slot = BankTable.count + 1;
        // Shared use needs a bank that exists already; MULTIPLE does not create one.
        if (!item.found && o.MULTIPLE) {
            ReportCommandError("MULCREAT");
            return;
        }
        // The slot enters the table, last in the search order, before the file is opened. If
        // opening fails, the order entry, the count and the ranks are taken back below.
        SetOpenBankCount(slot);
        BankTable.order[static_cast<std::size_t>(slot)] = static_cast<std::uint8_t>(slot);
        RecomputeSearchRanks();
        const bool list = Output.settings.MESSAGE;
        const bool done = item.found ? OpenBank(item.file, slot, protect, false, list, o.MULTIPLE,
                                                item.writable || o.MULTIPLE)
                                     : CreateBank(item.file, slot, list, false);
        if (!done) {
            BankTable.order[static_cast<std::size_t>(slot)] = 0;
            SetOpenBankCount(slot - 1);
            RecomputeSearchRanks();
            // An open that failed without reporting anything would otherwise pass for a success.
            if (CommandStatus == 1) ReportCommandError(BlankKey8);
            return;
        }
    }
    bank_type* bank = BankAt(slot);
    bank->bank_name = item.bank_name;
    bank->is_protected = protect;
    bank->AUTO = o.AUTO;
    // MULTIPLE takes effect only on a bank opened by this command; one that was open already keeps
    // its present use.
    if (o.MULTIPLE && !item.already_open) OpenBankMultiple(slot);
    if (CommandStatus == 0) return;
    // With PROTECT a given label is left unwritten, since the bank must not change.
    if (item.has_label && !protect) WriteBankLabel(slot, item.label);
    if (CommandStatus == 0) return;
    // PRIMARY puts the bank first. Otherwise it goes second, behind the primary bank; if it was
    // itself the primary one, slot 1 is put back in first place instead.
    if (o.PRIMARY) {
        SetSearchPosition(slot, 1);
    } else if (BankTable.order[1] == slot) {
        SetSearchPosition(1, 1);
    } else {
        SetSearchPosition(slot, 2);
    }
}

// After the table changed: a series in the pool counts as found first in the search only when
// it comes from the first bank of the automatic search, so that a bank opened in front of
// it is searched again.
void MarkFirstSearchBank() {
    // The walk follows search positions, not slots. If position 1 holds slot 1 without AUTO and
    // position 2 holds slot 3 with AUTO, `first` becomes 3.
    int first = 0;
    for (int position = 1; position <= BankTable.count && first == 0; ++position) {
        const int slot = BankTable.order[static_cast<std::size_t>(position)];
        const bank_type* bank = BankAt(slot);
        if (bank != nullptr && bank->AUTO) first = slot;
    }
    for (int s = 1; s <= SeriesPool.slots_in_use; ++s) {
        // Without an AUTO bank `first` stays 0, and the test for 0 keeps a series whose bank_slot
        // is 0 from matching it.
        if (series_type* record = SeriesRecord(s))
            record->first_in_search = first != 0 && record->bank_slot == first ? 1 : 0;
    }
}

// Checks the items of a native OPEN against the open banks, then attaches them, the last
// first, so that the first file ends up first behind the primary bank.
void PlanOpenBanks(std::vector<open_item>& items, const cc_open_type& o) {
    // The primary bank has to be writable, so PROTECT contradicts PRIMARY; a file found to be
    // read-only is refused below with the same message.
    if (o.PRIMARY && o.PROTECT) {
        ReportCommandError("BADCOMBO");
        return;
    }
    if (o.PRIMARY && items.size() > 1) {
        ReportCommandError("ONEPRIMA");
        return;
    }
    // One entry of the table as it will stand after the command: the banks open now, with their
    // new names, and the files still to be opened. Checking this picture first means that a bad
    // item is refused before a bank has been attached.
    struct snapshot_entry {
        int slot = 0;  // 0 for a file still to be opened
        Name16 name = MakeName16("");
        bool matched = false;
    };
    std::vector<snapshot_entry> snapshot;
    for (int slot = 1; slot <= BankTable.count; ++slot) {
        if (const bank_type* bank = BankAt(slot))
            snapshot.push_back({slot, bank->bank_name, false});
    }
    FlushBankHeaders();
    if (CommandStatus == 0) return;

    for (open_item& item : items) {
        LocateOpenFile(item, o);
        if (item.found && !item.writable && o.PRIMARY) {
            ReportCommandError("BADCOMBO");
            return;
        }
        // A missing file is to be created, which needs a writable folder and cannot be combined
        // with PROTECT.
        if (!item.found) {
            if (!item.writable) {
                ReportErrorFile(MakeKey8("BADFILE"), item.file);
                return;
            }
            if (o.PROTECT) {
                ReportErrorFile(MakeKey8("NOFILE"), item.file);
                return;
            }
        }
        const int open_slot = item.found ? FindOpenBankByPath(AbsoluteBankPath(item.file)) : 0;
        item.already_open = false;
        for (snapshot_entry& entry : snapshot) {
            if (open_slot == 0 || entry.slot != open_slot) continue;
            // Slots 1 and 2 are reserved: OPEN cannot rename them or change their protection, and
            // CLOSE refuses them too.
            if (entry.slot <= 2) {
                ReportCommandError("RSVDFILE");
                return;
            }
            // `matched` shows that an earlier item already named this open bank.
            if (entry.matched) {
                ReportCommandError("SAMEPREF");
                return;
            }
            entry.matched = true;
            // The entry takes its new name at once, so the comparison below sees the names after
            // the command. Opening bank A again AS B frees A for another file of the same command.
            entry.name = item.bank_name;
            item.already_open = true;
        }
        if (item.already_open) continue;
        // The same new file named twice.
        for (const open_item& other : items) {
            // Only earlier items are compared, as the later ones have not been located yet.
            if (&other == &item) break;
            if (!other.already_open &&
                AbsoluteBankPath(other.file) == AbsoluteBankPath(item.file)) {
                ReportCommandError("SAMEPREF");
                return;
            }
        }
        // The snapshot counts the open banks and the new files accepted so far, so the limit holds
        // for the command as a whole.
        if (snapshot.size() >= static_cast<std::size_t>(MaxOpenBanks)) {
            ReportCommandError("MANYFILE");
            return;
        }
        snapshot.push_back({0, item.bank_name, true});
    }
    for (std::size_t i = 0; i < snapshot.size(); ++i) {
        for (std::size_t j = i + 1; j < snapshot.size(); ++j) {
            if (snapshot[i].name == snapshot[j].name) {
                ReportCommandError("SAMEPREF");
                return;
            }
        }
    }
    // Each bank goes to position 2 in turn: for files A and B, B is placed first and A then pushes
    // it back, giving primary, A, B. The loop stops at the first failure, and banks attached
    // before it stay open.
    for (auto it = items.rbegin(); it != items.rend() && CommandStatus == 1; ++it)
        AttachBank(*it, o);
    // Done after a failure as well, because some of the banks may already be in the table.
    RecomputeSearchRanks();
    MarkFirstSearchBank();
}

}  // namespace

void OpenCommand() {
    const scoped_restore<cc_open_type> options(BankCommands.open);
    ParseCommandOptions();
    if (CommandStatus != 1) return;
    const cc_open_type o = BankCommands.open;
    std::vector<open_item> items;
    do {
        open_item item;
        ReadFilenameOption(MakeKey8("FILE"), item.file, MakeKey8("BNK"), true);
        if (CommandStatus != 1) return;
        text_type label = nullptr;
        ReadTextOption(MakeKey8("LABEL"), label);
        // A null label means that LABEL was not given. An empty one still sets has_label and so
        // removes the label the bank has.
        if (label != nullptr) {
            item.label = TextToString(label);
            item.has_label = true;
        }
        ReadName16Option(MakeKey8("AS"), item.bank_name, false);
        if (CommandStatus != 1) return;
        // Without AS the bank name is made from the file name.
        if (TrimRightName(item.bank_name).empty() && !MakeBankName(item.file, item.bank_name))
            return;
        items.push_back(item);
    } while (MoreItems(MakeKey8("FILES"), static_cast<int>(items.size()), MaxOpenBanks) == 0);
    if (CommandStatus != 1) return;
    ExpectEndOfCommand();
    if (CommandStatus != 1) return;
    // External banks skip the planning above: only file and bank name are handed on for each item,
    // so a LABEL has no effect on them.
    if (o.EXTERNAL) {
        std::vector<database_open_request> requests;
        for (const open_item& item : items)
            requests.push_back({item.file, item.bank_name});
        database_open_options options;
        options.PRIMARY = o.PRIMARY;
        options.PROTECT = o.PROTECT;
        options.AUTO = o.AUTO;
        options.login = o.LOGIN;
        options.driver = o.DRIVER;
        OpenExternalBanks(requests, options);
        MarkFirstSearchBank();
        return;
    }
    PlanOpenBanks(items, o);
}

// ---- CLOSE -------------------------------------------------------------------------------

void CloseCommand() {
    ParseCommandOptions();
    if (CommandStatus != 1) return;
    std::vector<Name16> names;
    do {
        Name16 name = BlankName16;
        ReadName16Option(MakeKey8("FILE"), name, true);
        if (CommandStatus != 1) return;
        names.push_back(name);
    } while (MoreItems(MakeKey8("FILES"), static_cast<int>(names.size()),
                       std::max(BankTable.count, 1)) == 0);
    if (CommandStatus != 1) return;
    ExpectEndOfCommand();
    if (CommandStatus != 1) return;

    // All names are turned into slots before a bank is closed, so one wrong name leaves the table
    // untouched.
    std::vector<int> slots;
    // "*" stands for all banks from slot 3 up, and only when it is the sole name; with no such
    // bank open the command does nothing and reports no error. Among other names it is looked up
    // like an ordinary one.
    if (names.size() == 1 && TrimRightName(names.front()) == "*") {
        for (int slot = 3; slot <= BankTable.count; ++slot)
            slots.push_back(slot);
    } else {
        for (const Name16& name : names) {
            const int slot = FindBankSlot(name);
            if (slot == 0) {
                ReportErrorName(MakeKey8("NOTOPEN"), name);
                return;
            }
            if (slot <= 2) {
                ReportCommandError("RSVDFILE");
                return;
            }
            if (std::find(slots.begin(), slots.end(), slot) != slots.end()) {
                ReportCommandError("SAMEPREF");
                return;
            }
            slots.push_back(slot);
        }
    }
    // The highest slot first, so that the slots still to close keep their numbers.
    std::sort(slots.rbegin(), slots.rend());
    for (int slot : slots) {
        // Must come before CloseBankSlot, while the number still means this bank.
        DisconnectDatabaseBank(slot);
        CloseBankSlot(slot);
    }
    RecomputeSearchRanks();
    MarkFirstSearchBank();
}

// ---- CLEAR -------------------------------------------------------------------------------

void ClearCommand() {
    ParseCommandOptions();
    if (CommandStatus != 1) return;
    Name16 name = BlankName16;
    ReadName16Option(MakeKey8("FILE"), name, false);
    if (CommandStatus != 1) return;
    ExpectEndOfCommand();
    if (CommandStatus != 1) return;
    // CLEAR without a name works on slot 1. An unknown name gives slot 0 and is reported below.
    const int slot = TrimRightName(name).empty() ? 1 : FindBankSlot(name);
    bank_type* bank = BankAt(slot);
    if (slot == 0 || bank == nullptr) {
        ReportErrorName(MakeKey8("BADFNAME"), name);
        return;
    }
    if (bank->external) {
        ReportCommandError("EXTCLEAR");
        return;
    }
    if (bank->is_protected) {
        ReportCommandError("BADCLEAR");
        return;
    }
    if (bank->multiple) {
        ReportCommandError("MULCLEAR");
        return;
    }
    // Copied because the bank record is destroyed below, before these values are needed again.
    const filename file = bank->file;
    const std::string path = bank->path;
    const Name16 bank_name = slot == 1 ? MakeName16("WORK") : bank->bank_name;
    const bool automatic = bank->AUTO;
    // The pool may hold series of this bank, so it is emptied before their file goes away; series
    // of other banks leave the pool with them.
    ClearSeriesPool();
    bool error = false;
    CloseBankFile(slot, error, true);
    // The file is erased only after it was closed without error; up to here its contents are
    // untouched.
    if (error || CommandStatus == 0) return;
    EraseBankFile(path);
    BankTable.banks[static_cast<std::size_t>(slot)].reset();
    // The cached index and the chain list could still describe blocks of the erased file, and the
    // new file takes the same slot.
    ClearIndexCache();
    DropChainList();
    // Created again where it was, whatever folder the session is in now.
    filename place = file;
    // The directory comes from the full path, up to and including the last slash:
    // "/home/u/work.bnk" gives "/home/u/".
    const std::size_t cut = path.rfind('/');
    if (cut != std::string::npos) place.directory = path.substr(0, cut + 1);
    if (!CreateBank(place, slot, false, false)) return;
    // Fetched again, since the earlier pointer referred to the record that reset() destroyed.
    bank = BankAt(slot);
    bank->bank_name = bank_name;
    bank->AUTO = automatic;
    ResetHeap();
}

}  // namespace quorin
