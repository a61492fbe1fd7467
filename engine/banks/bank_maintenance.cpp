// BACKUP, COMPRESS and COUNT, their options, and the group handler that runs them. A new
// bank file is built under a temporary name beside its target and renamed over it only once
// it is complete and on disk, so a failed or interrupted command leaves the old file whole.
#include "banks/bank_maintenance.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <unordered_set>
#include <vector>

#include "banks/bank_commands.h"
#include "banks/bank_file.h"
#include "banks/database_link.h"
#include "banks/open_banks.h"
#include "banks/rebuild.h"
#include "banks/record_io.h"
#include "banks/targets.h"
#include "kernel/command_state.h"
#include "kernel/engine_base.h"
#include "kernel/file_search.h"
#include "kernel/keywords.h"
#include "kernel/machine.h"
#include "kernel/memory_pools.h"
#include "kernel/messages.h"
#include "kernel/option_readers.h"
#include "kernel/options.h"
#include "kernel/output.h"
#include "kernel/settings.h"

namespace quorin {

bank_maintenance_type BankMaintenance;

void DefineBackupOptions(settings_request_type& request) {
    backup_options_type& o = BankMaintenance.backup;
    // Never both off: turning one off keeps the other on.
    SettingBool(request, MakeKey8("DATA"), o.DATA, true);
    // The order of the two settings decides a tie: if one request turns both off, DOCUMENT is read
    // last and its being off puts DATA back on. At least one of the two is true when the function
    // ends.
    if (!o.DATA) o.DOCUMENT = true;
    SettingBool(request, MakeKey8("DOCUMENT"), o.DOCUMENT, true);
    if (!o.DOCUMENT) o.DATA = true;
    SettingBool(request, MakeKey8("OVER"), o.OVER, false);
}

void DefineCompressOptions(settings_request_type& request) {
    SettingBool(request, MakeKey8("OVER"), BankMaintenance.compress.OVER, false);
}

void DefineCountOptions(settings_request_type& request) {
    SettingBool(request, MakeKey8("CHECK"), BankMaintenance.count.CHECK, false);
}

// Runs the same three Define functions that serve other requests, with RequestDefaults as the
// kind, so each default value is written in one place only.
void ResetBankMaintenanceOptions() {
    settings_request_type request;
    request.kind = RequestDefaults;
    DefineBackupOptions(request);
    DefineCompressOptions(request);
    DefineCountOptions(request);
}

namespace {

// A key is 15 name positions, 0 to 14, followed by the type byte at index 15.
constexpr int NamePositions = 15;
// Depth is counted per tree with the root at 1. A BACKUP walk gives up at level 151; a COUNT walk
// reports a deep tree at level 16 and gives up at level 51.
constexpr int DeepestBackupWalk = 150;
constexpr int DeepCountWalk = 15;
constexpr int DeepestCountWalk = 50;
constexpr std::uint32_t NodeStackBytes = 19200;  // 75 node buffers of 256 bytes

// Options given on a command line last for that command only.
class SavedMaintenanceOptions {
  public:
    // Must be constructed before ParseCommandOptions runs, or the copy would already hold the
    // options of this command line.
    SavedMaintenanceOptions() : saved_(BankMaintenance) {}
    ~SavedMaintenanceOptions() { BankMaintenance = saved_; }
    SavedMaintenanceOptions(const SavedMaintenanceOptions&) = delete;
    SavedMaintenanceOptions& operator=(const SavedMaintenanceOptions&) = delete;

  private:
    bank_maintenance_type saved_;
};

bool IsBlank(const Name16& name) {
    return TrimRightName(name).empty();
}

// Builds a key in index form: a zero byte in the name becomes a space, so names padded either way
// compare equal. "ABC" gives A, B, C, twelve spaces and then type_byte.
BankKey KeyOfName(const Name16& name, std::uint8_t type_byte) {
    BankKey key;
    key.fill(' ');
    for (int i = 0; i < NamePositions; ++i) {
        const char c = name[static_cast<std::size_t>(i)];
        key[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(c == '\0' ? ' ' : c);
    }
    key[NamePositions] = type_byte;
    return key;
}

// Takes the bank at position 1 of the table's order; the name is blank when no bank is there, and
// callers must be ready for that.
Name16 PrimaryBankName() {
    const bank_type* bank = BankAt(BankTable.order[1]);
    return bank == nullptr ? MakeName16("") : bank->bank_name;
}

// " ** Index is corrupt BANK" and the other lines that name a bank only.
void BankLine(std::string_view what, int slot) {
    OutputString(" ** ");
    OutputString(what);
    OutputString(" ");
    const bank_type* bank = BankAt(slot);
    if (bank != nullptr) OutputString(TrimRightName(bank->bank_name));
    EndOutputLine();
}

// The range walk of one index tree for BACKUP and COUNT: damage is reported once per bank
// and walked past, and a deep tree is reported or stops the walk by the command's rules.
struct maintenance_walk {
    // Held by reference because the counts, go_on and the report flags outlive one tree: an object
    // tree that clears go_on also ends the version walk around it.
    object_selection& selection;
    int slot;
    bool counting;
    const name_pattern& pattern;
    walk_type_filter filter;
    std::function<bool(const BankKey&, std::int32_t)> action;
    int depth = 0;
    // Blocks met in this tree only. Each WalkSelection starts with an empty set, so blocks seen
    // under one version do not count as repeats under another.
    std::unordered_set<std::int32_t> visited;
};

// The flag is set again by ResetCounts, so a bank with many damaged nodes gives one line, not one
// for each node.
void ReportCorrupt(object_selection& selection, int slot) {
    if (!selection.corrupt_unreported) return;
    selection.corrupt_unreported = false;
    BankLine("Index is corrupt", slot);
}

// False when the walk is to stop at this depth.
bool EnterLevel(maintenance_walk& walk) {
    object_selection& s = walk.selection;
    ++walk.depth;
    if (!walk.counting) {
        if (walk.depth <= DeepestBackupWalk) return true;
        BankLine("Index is too deep", walk.slot);
        s.go_on = false;
        return false;
    }
    if (walk.depth > DeepCountWalk && s.deep_unreported) {
        s.deep_unreported = false;
        BankLine("Index is too deep", walk.slot);
    }
    if (walk.depth <= DeepestCountWalk) return true;
    BankLine("Aborting", walk.slot);
    s.go_on = false;
    return false;
}

// Visits, in key order, the entries of a subtree that lie between the pattern's low and high keys,
// and calls the action for those that also pass the type filter and the pattern. child[i] holds
// what sorts before key i and child[i + 1] what follows it. Subtrees wholly outside the range are
// not read.
void WalkNode(maintenance_walk& walk, std::int32_t block) {
    object_selection& s = walk.selection;
    // A block number of 0 or less means there is no child. go_on and CommandStatus are tested here
    // too, so callers may recurse without checking them first.
    if (block <= 0 || !s.go_on || CommandStatus == 0) return;
    if (!EnterLevel(walk)) return;
    index_node node;
    if (!walk.visited.insert(block).second) {
        // Reached twice: not a tree. The second way in is not taken.
        ReportCorrupt(s, walk.slot);
        node.count = 0;
    } else if (!ReadIndexNodeForWalk(walk.slot, block, node)) {
        ReportCorrupt(s, walk.slot);
    }
    const int count = node.count;
    // Guards the arrays: a count outside 1 to IndexNodeKeys, which a damaged block could give,
    // skips the node instead of indexing past its keys.
    if (count >= 1 && count <= IndexNodeKeys) {
        const name_pattern& p = walk.pattern;
        // c becomes the first key not below low. If all keys are below low it stays on the last
        // one, so that the loop further down still reaches the rightmost child, where larger keys
        // may be.
        int c = count - 1;
        for (int i = 0; i < count; ++i) {
            if (!(node.keys[static_cast<std::size_t>(i)] < p.low)) {
                c = i;
                break;
            }
        }
        // The child left of key c matters only when low sorts before that key. With keys 10, 20,
        // 30 and low 15, c is 1 and child[1] is walked; with low 20 it is skipped, as it holds
        // only smaller keys.
        if (p.low < node.keys[static_cast<std::size_t>(c)])
            WalkNode(walk, node.child[static_cast<std::size_t>(c)]);
        // b becomes the last key not above high. Starting at c - 1 makes the loop below run zero
        // times when key c already lies beyond high: with keys 10, 20, 30 and the range 12 to 15,
        // only child[1] is walked.
        int b = c - 1;
        for (int i = count - 1; i >= c; --i) {
            if (!(p.high < node.keys[static_cast<std::size_t>(i)])) {
                b = i;
                break;
            }
        }
        for (int i = c; i <= b && s.go_on && CommandStatus != 0; ++i) {
            const auto at = static_cast<std::size_t>(i);
            const BankKey& key = node.keys[at];
            const std::int32_t link = node.data[at];
            // The range alone does not prove a match, since key c may lie below low and a mask may
            // reject keys in between. The action comes last in the condition, so it sees only
            // entries that passed the other tests; its false ends the walk.
            if (link > 0 && PassesTypeFilter(walk.filter, KeyTypeByte(key)) && KeyMatches(p, key) &&
                !walk.action(key, link)) {
                s.go_on = false;
                break;
            }
            // Taken even when key i itself did not match, because the subtree between this key and
            // the next can still hold matches.
            WalkNode(walk, node.child[at + 1]);
        }
    }
    --walk.depth;
}

// Starts a fresh walk at root, with depth 0 and no visited blocks, while selection keeps its
// state. That is what lets an action start a second walk with the same selection inside the first.
void WalkSelection(object_selection& selection, int slot, bool counting,
                   const name_pattern& pattern, const walk_type_filter& filter, std::int32_t root,
                   const std::function<bool(const BankKey&, std::int32_t)>& action) {
    maintenance_walk walk{selection, slot, counting, pattern, filter, action, 0, {}};
    WalkNode(walk, root);
}

walk_type_filter VersionFilter() {
    walk_type_filter filter;
    filter.type = TypeVersion;
    return filter;
}

// Folds the dead version byte and every type above TypeAny into TypeAny, so the result is at most
// TypeAny and can index counts whatever byte a key carries.
std::uint8_t CountedType(const BankKey& key) {
    const std::uint8_t type = KeyTypeByte(key);
    return type == DeadVersionKeyByte || type > TypeAny ? TypeAny : type;
}

// Runs at the start of each bank, because COUNT uses one selection for several banks and the sums
// and the report flags must not carry over.
void ResetCounts(object_selection& s) {
    s.counts.fill(0);
    s.object_sum = 0;
    s.document_sum = 0;
    s.go_on = true;
    s.deep_unreported = true;
    s.corrupt_unreported = true;
    s.has_previous = false;
}

void PrintTypeCounts(object_selection& s, const Name16& bank_name) {
    EndOutputLine();
    OutputString("    ");
    OutputString(TrimRightName(bank_name));
    EndOutputLine();
    for (int code = 0; code <= TypeAny; ++code) {
        const std::int64_t n = s.counts[static_cast<std::size_t>(code)];
        // Types with no entries get no line.
        if (n <= 0) continue;
        OutputString("    ");
        std::string word(TrimRightName(Keywords.object_type_names[static_cast<std::size_t>(code)]));
        word.resize(16, ' ');
        OutputString(word);
        OutputInteger(n, 7);
        EndOutputLine();
        // Codes 2 to 29 go into the total, even ones as objects and odd ones as documents: 4
        // entries of code 6 add to object_sum, 3 of code 7 to document_sum, and the total is 7.
        // Entries of other codes are listed but not added.
        if (code >= 2 && code <= 29) (code % 2 == 1 ? s.document_sum : s.object_sum) += n;
    }
    // With only versions asked for, the one line above already is the result.
    if (s.type == TypeVersion) return;
    OutputString("    TOTAL           ");
    OutputInteger(s.object_sum + s.document_sum, 7);
    EndOutputLine();
    EndOutputLine();
}

// Writes where the file was looked for, as output lines.
void ReportFileNotFound(const filename& name, bool search, std::string_view path_list) {
    std::string heading;
    std::vector<filename> places = FileNotFoundPlaces(name, search, path_list, heading);
    OutputLine(heading);
    for (const filename& place : places) {
        OutputString("    ");
        OutputFilename(place);
        EndOutputLine();
    }
}

// A fresh name beside path for the new bank to be built under; empty when none could be had.
// mkstemp finds a free one and it is given back at once: CreateBank makes the bank whole
// before the name is taken again, and refuses it if another took it meanwhile.
std::string TemporaryBankName(const std::string& path) {
    std::string pattern = path + ".XXXXXX";
    // mkstemp writes the name it chose over the six X's, so it needs a writable buffer that ends
    // in a zero byte.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0) return {};
    ::close(fd);
    ::unlink(name.data());
    return std::string(name.data());
}

// Finishes the target however the command ends.
class TargetGuard {
  public:
    explicit TargetGuard(target_bank_type& target) : target_(target) {}
    // Does nothing after a normal finish, since FinishTargetBank clears created. On an early
    // return it closes the target and removes the temporary file.
    ~TargetGuard() { FinishTargetBank(target_, false); }
    TargetGuard(const TargetGuard&) = delete;
    TargetGuard& operator=(const TargetGuard&) = delete;

  private:
    target_bank_type& target_;
};

// Puts the block I/O slots back however a command ends.
class IoSlots {
  public:
    // The slots are shared state in BankIo, so the old values are kept before the new ones are
    // set.
    IoSlots(int read, int write) : read_(BankIo.read_slot), write_(BankIo.write_slot) {
        BankIo.read_slot = static_cast<std::uint8_t>(read);
        BankIo.write_slot = static_cast<std::uint8_t>(write);
    }
    ~IoSlots() {
        BankIo.read_slot = read_;
        BankIo.write_slot = write_;
    }
    IoSlots(const IoSlots&) = delete;
    IoSlots& operator=(const IoSlots&) = delete;

  private:
    std::uint8_t read_;
    std::uint8_t write_;
};

}  // namespace

// ---- Operands and the target file -------------------------------------------------------

void ReadObjectSelection(object_selection& s, bool required, bool default_to_primary) {
    // Turns the object operand into three parts of the selection: the bank, a pattern or range of
    // names, and a pattern of versions. BACKUP passes true for both flags, so a blank bank becomes
    // the primary one; COUNT passes false, and the blank reaches RunCount as a request for several
    // banks.
    if (CommandStatus != 1) return;
    object_name_type name;
    ReadObjectNameOption(MakeKey8("MASK"), name, required);
    if (CommandStatus != 1) return;
    bool dash = false;
    AcceptSymbol('-', dash);
    Name16 range_last = MakeName16("");
    if (dash) {
        object_name_type last;
        ReadObjectNameOption(MakeKey8("MASK"), last, true);
        if (CommandStatus != 1) return;
        range_last = last.name;
    }
    // no_bank separates an operand without a bank from one that gives a bank, so a leftover value
    // in name.bank is not used.
    Name16 bank = name.no_bank != 0 ? MakeName16("") : name.bank;
    // A single word names a bank.
    if (!dash && name.no_bank != 0 && IsBlank(name.version) && !IsBlank(name.name)) {
        // SALES alone becomes bank SALES with name "*" set below. After a dash the word stays a
        // name, since a range needs its lower end.
        bank = name.name;
        name.name = MakeName16("");
    }
    if (IsBlank(bank) && default_to_primary) bank = PrimaryBankName();
    if (IsBlank(name.name)) {
        if (IsBlank(bank) && default_to_primary) bank = PrimaryBankName();
        name.name = MakeName16("*");
    }
    Name16 version = name.version;
    // DefaultVersion needs one definite type. For TypeVersion and TypeAny a blank version becomes
    // "*" and so takes in all versions.
    if (IsBlank(version) && s.type != TypeVersion && s.type != TypeAny)
        version = DefaultVersion(s.type);
    if (IsBlank(version)) version = MakeName16("*");
    s.bank = bank;
    // The type asked for is not part of these name keys, which carry '?' in the type position; the
    // walk's type filter tests it. The version pattern carries TypeVersion itself.
    s.names = dash ? MakeNameRange(KeyOfName(name.name, '?'), KeyOfName(range_last, '?'))
                   : MakeNamePattern(KeyOfName(name.name, '?'));
    s.versions = MakeNamePattern(KeyOfName(version, TypeVersion));
}

// Reads the AS file and, if one is given, creates the new bank in TargetBankSlot under a temporary
// name. The outcome is read from CommandStatus and the target: in_place when no file was named,
// created when a bank stands in the slot. Checks that can refuse the target come before anything
// is made on disk, so those returns leave nothing to remove.
void OpenTargetBank(target_bank_type& target, bool over) {
    target = target_bank_type{};
    if (CommandStatus != 1) return;
    ReadFilenameOption(MakeKey8("AS"), target.file, MakeKey8("BNK"), false);
    if (CommandStatus != 1) return;
    if (target.file.name.empty()) {
        target.in_place = true;
        return;
    }
    // Reports name the file as it was typed, wherever it was found.
    const filename typed = target.file;
    bool is_new = false;
    bool found = false;
    bool failed = false;
    LocateOutputFile(target.file, BankCommands.open.PATH, true, false, is_new, found, failed);
    if (failed && is_new) ReportFileNotFound(typed, true, BankCommands.open.PATH);
    if (CommandStatus != 1) return;
    bool not_writable = false;
    bool open = false;
    FindOpenBankFile(target.file, not_writable, open);
    if (open) {
        ReportErrorFile(MakeKey8("BACKOPEN"), typed);
        return;
    }
    if (failed) {
        ReportErrorFile(MakeKey8("BACKPROT"), typed);
        return;
    }
    // Two things must be free: room in the count of open banks, and the target slot itself, which
    // holds one target at a time.
    if (BankTable.count >= MaxOpenBanks || BankAt(TargetBankSlot) != nullptr) {
        ReportErrorFile(MakeKey8("BACKLIMI"), typed);
        return;
    }
    if (found && !over) {
        ReportErrorFile(MakeKey8("BACKOVER"), typed);
        return;
    }
    Name16 bank_name;
    if (!MakeBankName(target.file, bank_name)) return;
    // FinishTargetBank needs to know of an old file later; with OVER off, a file that was found
    // never gets this far.
    target.existed = found;
    target.path = AbsoluteBankPath(target.file);
    target.temp_path = TemporaryBankName(target.path);
    if (target.temp_path.empty()) {
        ReportErrorFile(MakeKey8("BACKPROT"), typed);
        return;
    }
    filename temp;
    // The temporary path is split back into the parts a filename has: /data/NEW.BNK.a1B2c3 becomes
    // directory "/data/" and name "NEW.BNK.a1B2c3".
    temp.directory = FolderOf(target.temp_path) + "/";
    temp.name = target.temp_path.substr(target.temp_path.find_last_of('/') + 1);
    temp.key = target.file.key;
    if (!CreateBank(temp, TargetBankSlot, false, true)) {
        CommandStatus = 1;
        ReportErrorFile(MakeKey8("BACKPROT"), typed);
        return;
    }
    // Private until it is closed, synced whole and renamed: it needs no journal.
    EndBankJournal(TargetBankSlot);
    // The bank is named after the target file, not after the temporary name it was created under.
    BankAt(TargetBankSlot)->bank_name = bank_name;
    // From here on FinishTargetBank has something to close and remove; before this it returns at
    // once.
    target.created = true;
    target.file = typed;
}

// Closes the target and settles what stays on disk. The new file takes the target's name only if
// the copy was complete, the close gave no error and CommandStatus is still 1; otherwise the
// temporary file goes and the old file is untouched. Clearing created first makes a second call,
// such as the one from TargetGuard, do nothing.
void FinishTargetBank(target_bank_type& target, bool complete) {
    if (!target.created) return;
    target.created = false;
    bank_type* bank = BankAt(TargetBankSlot);
    // Read now, because the bank is gone from the table before the count is needed.
    const std::int32_t blocks = bank == nullptr ? 0 : bank->block_count;
    bool close_error = bank == nullptr;
    if (bank != nullptr) CloseBankFile(TargetBankSlot, close_error, true);
    BankTable.banks[static_cast<std::size_t>(TargetBankSlot)].reset();
    // Runs on success and failure alike, so that index blocks and chain entries remembered from
    // this bank do not outlive it in the slot.
    ClearIndexCache();
    DropChainList();

    bool ok = complete && !close_error && CommandStatus == 1;
    if (ok && blocks > 1) {
        // The new file is whole and on disk (closing synced it); only now does it take the
        // target's name, in one step.
        ok = std::rename(target.temp_path.c_str(), target.path.c_str()) == 0;
        // The new name is an entry in the folder, so the folder is synced after the rename;
        // syncing the file alone would not cover it.
        if (ok) SyncFolderOf(target.path);
    }
    if (!ok) {
        ::unlink(target.temp_path.c_str());
        // Said only once copying had begun. Refusals before that point have reported their own
        // reason.
        if (target.copying) {
            ReportMessage("BACKKEPT");
            OutputFilename(target.file);
            EndOutputLine();
        }
        return;
    }
    if (blocks <= 1) {
        // Nothing was copied: no file is left, as OVER had asked for the old one to go.
        ::unlink(target.temp_path.c_str());
        if (target.existed) ::unlink(target.path.c_str());
    }
}

// ---- BACKUP ------------------------------------------------------------------------------

namespace {

// Copies what the selection matches in the bank of source into the target bank. False when
// the copy did not complete.
bool CopySelection(object_selection& s, int source) {
    // Runs two nested walks. The outer one goes through the versions of the source, and the link
    // of each is the root of that version's object index; the inner one copies the matching
    // objects and lists their new places. Each list then becomes an index in the target, objects
    // first, because a version's entry needs the root of its finished object index.
    bank_type* from = BankAt(source);
    bank_type* to = BankAt(TargetBankSlot);
    if (from == nullptr || to == nullptr) return false;
    IoSlots slots(source, TargetBankSlot);
    const std::string folder = FolderOf(to->path);
    ResetCounts(s);
    s.source = source;

    key_list versions;
    StartKeyList(versions, KeyOfName(to->bank_name, TypeVersion), folder, TargetBankSlot);
    walk_type_filter object_filter;
    object_filter.type = s.type;
    object_filter.data = s.data;
    object_filter.document = s.document;

    WalkSelection(s, source, false, s.versions, VersionFilter(), from->index_root,
                  [&](const BankKey& version, std::int32_t object_root) {
                      // The same object may stand in several versions. Without this reset, the
                      // last key of one version could make the first key of the next look like a
                      // duplicate.
                      s.has_previous = false;
                      std::int32_t root = 0;
                      bool built = false;
                      {
                          key_list objects;
                          StartKeyList(objects, version, folder, TargetBankSlot);
                          WalkSelection(
                              s, source, false, s.names, object_filter, object_root,
                              [&](const BankKey& key, std::int32_t link) {
                                  // A break returns false, which clears go_on; both walks end and
                                  // the copy counts as incomplete.
                                  if (BreakFlag.load() != 0) return false;
                                  bool error = false;
                                  const std::int32_t copy =
                                      CopyObjectRecord(key, link, source, TargetBankSlot, error);
                                  // A damaged object is reported and left out while the rest is
                                  // still copied; only a CommandStatus of 0 ends the walk.
                                  if (error || CommandStatus == 0) {
                                      ReportEntryLine("Data is corrupt", source, key, version);
                                      return CommandStatus != 0;
                                  }
                                  // The walk goes in key order, so equal keys come one after the
                                  // other and comparing with the previous key is enough. A repeat
                                  // gets no entry in the new index.
                                  if (s.has_previous && key == s.previous) {
                                      ReportEntryLine("Duplicate", source, key, version);
                                      return true;
                                  }
                                  AddToKeyList(key, copy, false, objects);
                                  ++s.counts[CountedType(key)];
                                  s.previous = key;
                                  s.has_previous = true;
                                  return CommandStatus != 0;
                              });
                          // A version in which nothing matched builds no index, so built stays
                          // false and the version does not appear in the target.
                          if (objects.count > 0 && s.go_on && CommandStatus != 0)
                              root = BuildIndexFromList(objects, TargetBankSlot, built);
                          // The objects' entries sit above the versions' in code memory: this list
                          // ends before the list of versions grows.
                      }
                      if (built) {
                          ++s.counts[TypeVersion];
                          AddToKeyList(version, root, false, versions);
                      }
                      return s.go_on && CommandStatus != 0;
                  });
    if (!s.go_on || CommandStatus == 0) return false;
    PrintTypeCounts(s, to->bank_name);
    // Nothing matched, which is no failure: the result is true, and FinishTargetBank sees from the
    // block count that there is nothing to keep.
    if (s.counts[TypeVersion] == 0) return true;
    bool built = false;
    const std::int32_t root = BuildIndexFromList(versions, TargetBankSlot, built);
    if (!built || CommandStatus == 0) return false;
    // Set only once the index of versions is built, so the bank never points at a root that
    // failed.
    to->index_root = root;
    CopyBankLabel(source, TargetBankSlot);
    return CommandStatus != 0;
}

}  // namespace

// Reads the type, the selection and the target file in the order they are handled, and creates the
// target only after the source bank is known to exist and not to be external. FinishTargetBank is
// called with the result of CopySelection; returns before that leave the cleanup to guard.
void RunBackup() {
    SavedMaintenanceOptions saved;
    ParseCommandOptions();
    if (CommandStatus != 1) return;
    ResetHeap();
    object_selection s;
    ReadObjectTypeOption(MakeKey8("TYPE"), s.type, TypeAny);
    if (CommandStatus != 1) return;
    if (s.type == TypeVersion) {
        ReportCommandError("BACKVERS");
        return;
    }
    s.data = BankMaintenance.backup.DATA;
    s.document = BankMaintenance.backup.DOCUMENT;
    ReadObjectSelection(s, true, true);
    if (CommandStatus != 1) return;
    const int source = FindBankSlot(s.bank);
    if (source == 0) {
        ReportErrorName(MakeKey8("BACKFIND"), s.bank);
        return;
    }
    if (BankAt(source)->external) {
        ReportErrorName(MakeKey8("EXTBACK"), s.bank);
        return;
    }
    target_bank_type target;
    // Declared ahead of OpenTargetBank so that the returns after it, such as the one for text left
    // on the command line, also remove a target just created.
    TargetGuard guard(target);
    OpenTargetBank(target, BankMaintenance.backup.OVER);
    if (CommandStatus != 1) return;
    if (target.in_place) {
        ReportCommandError("BACKMISS");
        return;
    }
    ExpectEndOfCommand();
    if (CommandStatus != 1) return;
    if (HeapFreeSpace() < NodeStackBytes) {
        ReportCommandError("BACKHEAP");
        return;
    }
    void* node_stack = HeapAllocPtr(static_cast<std::uint16_t>(NodeStackBytes));
    target.copying = true;
    const bool complete = CopySelection(s, source);
    if (node_stack != nullptr) HeapFree(node_stack);
    FinishTargetBank(target, complete);
}

// ---- COMPRESS ----------------------------------------------------------------------------

void RunCompress() {
    // Rebuilds a bank in place when no AS file is given, or into a new file otherwise. Both ways
    // go through RebuildBank; only the second has a target for FinishTargetBank to rename or
    // remove.
    SavedMaintenanceOptions saved;
    ParseCommandOptions();
    if (CommandStatus != 1) return;
    Name16 name = MakeName16("");
    ReadName16Option(MakeKey8("BANK"), name, true);
    if (CommandStatus != 1) return;
    const int slot = FindBankSlot(name);
    if (slot == 0) {
        ReportErrorName(MakeKey8("BACKFIND"), name);
        return;
    }
    if (BankAt(slot)->external) {
        ReportErrorName(MakeKey8("EXTCOMPR"), name);
        return;
    }
    target_bank_type target;
    TargetGuard guard(target);
    OpenTargetBank(target, BankMaintenance.compress.OVER);
    if (CommandStatus != 1) return;
    ExpectEndOfCommand();
    if (CommandStatus != 1) return;
    if (target.in_place) {
        // Only the in-place form writes to the source, so protection of the bank does not stop a
        // copy to another file.
        if (BankAt(slot)->is_protected || !BankAt(slot)->file_writable) {
            ReportErrorName(MakeKey8("BACKPROT"), name);
            return;
        }
        RebuildBank(slot, slot, true, true);
        return;
    }
    target.copying = true;
    RebuildBank(slot, TargetBankSlot, true, true);
    // RebuildBank returns nothing that is used here, so success is read from the two banks. A
    // target of 40 blocks without an index root, made from a source that has one, is not complete;
    // a target of one block, or a source with no index, is accepted.
    const bank_type* from = BankAt(slot);
    const bank_type* to = BankAt(TargetBankSlot);
    // A copy whose index could not be built holds records that nothing reaches.
    const bool complete = CommandStatus == 1 && to != nullptr &&
                          (to->index_root > 0 || to->block_count <= 1 || from->index_root <= 0);
    FinishTargetBank(target, complete);
}

// ---- COUNT -------------------------------------------------------------------------------

namespace {

// Walks versions and, inside each, objects as CopySelection does, but with the COUNT depth rules
// and without writing. With CHECK on, each record is also examined through CheckObjectRecord.
void CountNativeBank(object_selection& s, int slot) {
    const bank_type* bank = BankAt(slot);
    if (bank == nullptr) return;
    ResetCounts(s);
    s.source = slot;
    walk_type_filter object_filter;
    object_filter.type = s.type;
    WalkSelection(s, slot, true, s.versions, VersionFilter(), bank->index_root,
                  [&](const BankKey& version, std::int32_t object_root) {
                      ++s.counts[TypeVersion];
                      // The version's own entry is all that is needed, so its object index is not
                      // read.
                      if (s.type == TypeVersion) return true;
                      s.has_previous = false;
                      WalkSelection(
                          s, slot, true, s.names, object_filter, object_root,
                          [&](const BankKey& key, std::int32_t link) {
                              if (BreakFlag.load() != 0) return false;
                              // Counted before the check, so a damaged object still appears in the
                              // totals.
                              ++s.counts[CountedType(key)];
                              bool sound = true;
                              if (s.check) {
                                  bool error = false;
                                  CheckObjectRecord(key, link, slot, error);
                                  if (error) {
                                      ReportEntryLine("Data is corrupt", slot, key, version);
                                      sound = false;
                                  }
                              }
                              // Keys should rise within a version: B followed by A is a bad entry,
                              // A followed by A a duplicate. A damaged entry is not compared, so
                              // it gives one line rather than two, but it still becomes the
                              // previous key for the next one.
                              if (sound && s.has_previous) {
                                  if (key < s.previous) {
                                      ReportEntryLine("Bad index entry", slot, key, version);
                                  } else if (key == s.previous) {
                                      ReportEntryLine("Duplicate", slot, key, version);
                                  }
                              }
                              s.previous = key;
                              s.has_previous = true;
                              return CommandStatus != 0;
                          });
                      return s.go_on && CommandStatus != 0;
                  });
    // Tests CommandStatus and not go_on: a walk ended by a break or by its depth still prints what
    // it had counted while the status is 1.
    if (CommandStatus != 1) return;
    PrintTypeCounts(s, bank->bank_name);
    WarnBankSize(slot, true);
}

// A database bank is counted by its driver, type by type; versions from its version list.
void CountDatabaseBank(object_selection& s, int slot) {
    const bank_type* bank = BankAt(slot);
    if (bank == nullptr) return;
    ResetCounts(s);
    // Hands over the parsed parts of both patterns, since the driver does the search and no index
    // is walked here.
    const database_search_names search = MapExternalObjectNames(
        s.names.name, s.names.low, s.names.mask, s.versions.name, s.versions.low, s.versions.mask,
        s.names.range_high, s.names.mode, s.versions.mode);
    if (s.type == TypeVersion) {
        std::string list;
        std::int32_t count = 0;
        if (!DatabaseVersionList(slot, search.name, list, count)) return;
        s.counts[TypeVersion] = count;
    } else {
        for (std::uint8_t code = 2; code <= 28 && CommandStatus == 1; ++code) {
            if (DatabaseTypeCode(code) == 0) continue;
            const bool document = code % 2 == 1;
            // A document type is the odd code after its object type, so code 7 has base 6 and is
            // counted when type 6 was asked for and documents are wanted.
            const std::uint8_t base = document ? static_cast<std::uint8_t>(code - 1) : code;
            if (s.type != TypeAny && base != s.type) continue;
            if (document ? !s.document : !s.data) continue;
            std::int32_t count = 0;
            if (!SearchDatabaseObjects(slot, code, search, 0, &count, nullptr)) return;
            s.counts[code] += count;
        }
    }
    if (CommandStatus != 1) return;
    PrintTypeCounts(s, bank->bank_name);
}

}  // namespace

// The type is read once and holds for all items of the list, while each item gets a new selection
// and is counted at once, before the next is read.
void RunCount() {
    SavedMaintenanceOptions saved;
    ParseCommandOptions();
    if (CommandStatus != 1) return;
    std::uint8_t type = TypeAny;
    ReadObjectTypeOption(MakeKey8("TYPE"), type, TypeAny);
    int items = 0;
    while (CommandStatus == 1) {
        object_selection s;
        s.type = type;
        s.check = BankMaintenance.count.CHECK;
        ReadObjectSelection(s, false, false);
        if (CommandStatus != 1) return;
        ++items;
        const bool named = !IsBlank(s.bank);
        // FindBankSlot gives 0 for a name it does not find, and no slot in the loop equals that,
        // as they start at 1.
        const int named_slot = named ? FindBankSlot(s.bank) : 0;
        for (int slot = 1; slot <= BankTable.count && CommandStatus == 1; ++slot) {
            if (BreakFlag.load() != 0) break;
            const bank_type* bank = BankAt(slot);
            if (bank == nullptr) continue;
            // A named bank is counted wherever it stands. Without a name, the banks in the search
            // list are counted, except slot 2.
            const bool counted = named ? slot == named_slot : InSearchList(slot) && slot != 2;
            if (!counted) continue;
            if (bank->external) {
                CountDatabaseBank(s, slot);
            } else {
                CountNativeBank(s, slot);
            }
        }
        if (MoreItems(MakeKey8("ITEMS"), items, 32767) != 0) break;
    }
    if (CommandStatus == 1) ExpectEndOfCommand();
}

// ---- The group ---------------------------------------------------------------------------

void RunBankMaintenanceCommand() {
    // Picks the command by the code the command loop has set; a code that is none of these three
    // is answered with SORRY.
    switch (CommandLoop.current_code) {
        case CmdBACKUP:
            RunBackup();
            break;
        case CmdCOMPRESS:
            RunCompress();
            break;
        case CmdCOUNT:
            RunCount();
            break;
        default:
            ReportCommandError("SORRY");
            break;
    }
}

}  // namespace quorin
