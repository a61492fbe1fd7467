// COPY, DELETE and RENAME: the bank commands that work on the objects of open banks.
// Objects are collected by name_patterns; index changes go through index.h and record
// blocks through record_io.
#include "banks/object_commands.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "banks/bank_commands.h"
#include "banks/database_link.h"
#include "banks/index.h"
#include "banks/name_patterns.h"
#include "banks/object_bodies.h"
#include "banks/open_banks.h"
#include "banks/record_io.h"
#include "banks/series_store.h"
#include "banks/targets.h"
#include "datacmd/series_command.h"
#include "kernel/command_state.h"
#include "kernel/dates.h"
#include "kernel/engine_base.h"
#include "kernel/keywords.h"
#include "kernel/messages.h"
#include "kernel/option_readers.h"
#include "kernel/options.h"
#include "kernel/output.h"
#include "kernel/scanner.h"
#include "kernel/series_pool.h"
#include "kernel/settings.h"
#include "kernel/texts.h"

namespace quorin {

namespace {

constexpr int NamePositions = 15;
constexpr int MaxRenameItems = 50;

// The settings an object command goes by, from its options: turning one of DATA and DOCUMENT
// off leaves the other on.
object_command_options SettledDataAndDocument(object_command_options o) {
    if (!o.DATA && !o.DOCUMENT) o.DATA = o.DOCUMENT = true;
    if (!o.DATA) o.DOCUMENT = true;
    if (!o.DOCUMENT) o.DATA = true;
    return o;
}

Name16 NameOfKey(const BankKey& key) {
    Name16 name = BlankName16;
    std::copy_n(key.begin(), NamePositions, name.begin());
    return name;
}

BankKey KeyOfName(const Name16& name, std::uint8_t type) {
    BankKey key;
    key.fill(' ');
    for (std::size_t i = 0; i < NamePositions; ++i)
        key[i] = static_cast<std::uint8_t>(UpperCase(name[i] == '\0' ? ' ' : name[i]));
    key[BankKeySize - 1] = type;
    return key;
}

bool IsBlank(const Name16& name) {
    return TrimRightName(name).empty();
}

bool HasWildcardChar(const Name16& name) {
    return std::any_of(name.begin(), name.begin() + NamePositions,
                       [](char c) { return c == '*' || c == '?'; });
}

int PrimarySlot() {
    return BankTable.order[1];
}

// The word AS alone; unlike a yes/no option it takes no answer word after it, so that a
// new name such as Y or NO is never read as one.
void ReadAsWord(bool& found) {
    found = false;
    if (tokenBuffer.kind == TokNone) NextToken();
    if (CommandStatus != 1) return;
    SeekOption(MakeKey8("AS"), 0, found);
}

// Counts written left-aligned in 7 places.

// The object index root of a version in a native bank; 0 when the version is not there.
std::int32_t VersionRoot(int slot, const BankKey& version_key) {
    const bank_type* bank = BankAt(slot);
    if (bank == nullptr || bank->index_root <= 0) return 0;
    index_node node;
    index_path path;
    return SearchIndexTree(slot, version_key, bank->index_root, node, path);
}

}  // namespace

// ---- COPY --------------------------------------------------------------------------------

namespace {

struct copy_destination {
    bool as = false;
    name_part_pattern bank;
    name_part_pattern name;
    name_part_pattern version;
    bool spreads = false;  // a wildcard was typed: several sources get several names
};

// Reads the whole record chain of a source object, checking stamps and links.
bool ReadWholeChain(int slot, std::int32_t first, std::vector<data_block>& blocks) {
    blocks.clear();
    std::vector<std::int32_t> seen;
    for (std::int32_t at = first; at > 0;) {
        if (static_cast<int>(blocks.size()) >= MaxChainBlocks ||
            std::find(seen.begin(), seen.end(), at) != seen.end()) {
            ReportDamagedBank(slot);
            return false;
        }
        seen.push_back(at);
        data_block block;
        bool error = false;
        ReadDataBlock(slot, at, block, true, error);
        if (error || CommandStatus == 0) return false;
        if (!blocks.empty() && block.stamp != blocks.front().stamp) {
            ReportDamagedBank(slot);
            return false;
        }
        blocks.push_back(block);
        at = block.link;
    }
    return !blocks.empty();
}

// Where the key sits in a record's first block: behind the format mark, or at the start of
// a record written before marks existed.
std::size_t KeyOffset(const data_block& block) {
    return block.data[1] == FormatMarkByte ? 2 : 0;
}

// Copies a record block by block into the destination's place, with the destination's key
// in its first block and the source's owner stamp throughout.
void CopyRecordBlocks(const target_node& source, target_node& destination) {
    std::vector<data_block> blocks;
    if (!ReadWholeChain(source.bank_slot, source.record, blocks)) return;
    const std::size_t at = KeyOffset(blocks.front());
    if (!std::equal(source.key.begin(), source.key.end(), blocks.front().data.begin() + at)) {
        ReportCommandError("GETWRONG");
        return;
    }
    std::copy(destination.key.begin(), destination.key.end(), blocks.front().data.begin() + at);
    std::int32_t block = 0;
    PrepareObjectWrite(destination, block);
    if (CommandStatus == 0) return;
    BankIo.write_slot = destination.bank_slot;
    StartWriteChain(block);
    if (CommandStatus == 0) return;
    destination.record = BankIo.current_block;
    BankIo.buffer.stamp = blocks.front().stamp;
    for (std::size_t i = 0; i < blocks.size() && CommandStatus != 0; ++i) {
        BankIo.buffer.data = blocks[i].data;
        BankIo.position = BlockDataSize;
        FlushRecordBlock(i + 1 < blocks.size());
    }
}

// A series copied by the write modes: the stored range (cut to the session period) is read
// into the destination's pool copy and stored with put_series.
void CopySeriesObject(target_node& source, target_node& destination, bool respect) {
    std::string label;
    std::string source_text;
    std::int32_t frequency = 0;
    std::int32_t first = 0;
    std::int32_t last = 0;
    ReadObjectHeader(source, label, source_text, true, true, true, frequency, first, last);
    if (CommandStatus == 0) return;
    if (respect) {
        std::int32_t from = Settings.session.first_period;
        std::int32_t to = Settings.session.last_period;
        // The session takes the series' frequency for the rest of the command.
        if (frequency != Settings.session.frequency_code) ConvertPeriodRange(frequency, from, to);
        if (CommandStatus == 0) return;
        first = std::max(first, from);
        last = std::min(last, to);
    }
    if (last < first) {
        ReportMessage("NODATA");
        OutputTargetEntry(source);
        EndOutputLine();
        ReportCommandError(BlankKey8);
        return;
    }
    if (static_cast<std::int64_t>(last) - first + 1 > MaxSeriesValues) {
        ReportCommandError("MANYOBS");
        return;
    }
    ReserveSeriesRange(destination, first, last);
    if (CommandStatus == 0) return;
    target_node reader = source;
    reader.pool_slot = destination.pool_slot;
    ReadSeriesValues(reader, first, last);
    if (CommandStatus == 0) return;
    if (series_type* record = SeriesRecord(destination.pool_slot)) record->frequency = frequency;
    write_modes_type modes = Settings.write_modes;
    if (!respect) modes.MODIFY = ModifyReplace;
    // The copy leaves the pool once written: its stored header is not read back.
    ShowPutSeries(
        StorePoolSeries(destination, first, last, source_text, label, modes, false, false),
        destination);
}

// An object copied to or from a database bank: read by its type's reader, written by its
// type's writer, since there are no blocks to copy.
void CopyObjectBody(target_node& source, target_node& destination) {
    std::string label;
    std::int32_t date = 0;
    const std::uint8_t type = source.type;
    if (type == TypeMatrix) {
        ReadMatrix(source, label, date);
        const series_type* matrix = SeriesRecord(source.pool_slot);
        if (CommandStatus == 0 || matrix == nullptr) return;
        WriteMatrix(destination, label, matrix->rows, false, source.pool_slot, matrix->columns);
        return;
    }
    OpenObjectRecord(source, label, date);
    if (CommandStatus == 0) return;
    if (type == TypeList) {
        text_type text = nullptr;
        ReadList(source, text, false);
        if (CommandStatus == 0) return;
        WriteList(destination, label, TextToString(text));
    } else if (type == TypeStructure) {
        std::vector<structure_field> fields;
        ReadStructure(source, fields);
        WriteStructure(destination, fields);
    } else if (type % 2 == 1) {
        std::vector<std::string> lines;
        ReadDocument(source, lines);
        WriteDocument(destination, lines);
    } else {
        CheckExternalType(destination.bank_slot != 0 && BankAt(destination.bank_slot)->external
                              ? destination
                              : source);
    }
}

void CopyObject(target_node& source, target_node& destination, bool respect) {
    const bank_type* bank = BankAt(destination.bank_slot);
    if (bank == nullptr) return;
    if (bank->is_protected) {
        ReportErrorName(MakeKey8("BADWRITE"), bank->bank_name);
        return;
    }
    if (CheckExternalType(destination)) return;
    const bank_type* from = BankAt(source.bank_slot);
    const bool external = bank->external || (from != nullptr && from->external);
    if (source.type == TypeSeries && (respect || external)) {
        CopySeriesObject(source, destination, respect);
    } else if (external) {
        CopyObjectBody(source, destination);
    } else {
        CopyRecordBlocks(source, destination);
    }
    // Every pool copy read from the destination goes, so that a later read fetches the copy:
    // a copy of the series read before (by a SOLVE, a compute) belongs to the bank's slot.
    if (source.type == TypeSeries || source.type == TypeMatrix)
        ForgetPoolCopies(NameOfKey(destination.key), VersionOf(destination), destination.bank_slot);
}

bool ReadCopyDestination(copy_destination& destination) {
    ReadAsWord(destination.as);
    if (CommandStatus != 1) return false;
    if (!destination.as) return true;
    object_name_type name;
    ReadObjectNameOption(MakeKey8("OBJECT2"), name, true);
    if (CommandStatus != 1) return false;
    // Only a wildcard typed in the bank or the name can spread several objects over
    // several names; the version filled in for a blank one cannot.
    const bool typed_wild =
        HasWildcardChar(name.name) || (name.no_bank == 0 && HasWildcardChar(name.bank));
    const bool blank_version = IsBlank(name.version);
    if (IsBlank(name.name)) name.name = MakeName16("*");
    if (blank_version) name.version = MakeName16("*");
    const Name16 bank = name.no_bank != 0 ? BlankName16 : name.bank;
    if (!ParseNamePattern(bank, destination.bank) ||
        !ParseNamePattern(name.name, destination.name) ||
        !ParseNamePattern(name.version, destination.version)) {
        ReportCommandError("TOWILD");
        return false;
    }
    destination.spreads = typed_wild || (HasWildcardChar(name.version) && !blank_version);
    return true;
}

// The copy stopped at the DATABANK LIMIT: how many were copied, the first object left out.
void ReportCopyLeftOut(std::int64_t copied, const collection_left_out& left_out) {
    const Key8 key = MakeKey8("COPYPART");
    ReportCommandError(key);
    const bool continues = CurrentMessage.key == key && CurrentMessage.insertions >= 1;
    Output.line.error_line = true;
    OutputInteger(copied, 0);
    if (continues) ReportCommandError(key);
    OutputObjectEntry(left_out.type, left_out.bank, left_out.bank_slot, left_out.name,
                      left_out.version);
    EndOutputLine();
}

}  // namespace

void CopyCommand() {
    const scoped_restore<object_command_options> options(BankCommands.copy);
    ParseCommandOptions();
    if (CommandStatus != 1) return;
    const object_command_options o = SettledDataAndDocument(BankCommands.copy);
    const bool respect = o.RESPECT;
    std::uint8_t type = TypeSeries;
    int count = 0;
    collection_left_out left_out;
    WalkObjectIndex(MakeKey8("OBJECT1"), MakeKey8("LIST1"), MakeKey8("TYPE"), o.DATA, o.DOCUMENT,
                    true, count, false, type, &left_out);
    if (CommandStatus != 1) return;
    copy_destination destination;
    if (!ReadCopyDestination(destination)) return;
    ExpectEndOfCommand();
    if (CommandStatus != 1) return;

    std::vector<target_node*> sources = FoundTargets();
    if (destination.as && !destination.spreads) {
        // Without a wildcard every source would land on the one name.
        const std::size_t allowed = o.DATA && o.DOCUMENT ? 2 : 1;
        bool one_object = sources.size() <= allowed;
        if (sources.size() == 2)
            one_object = NameOfKey(sources[0]->key) == NameOfKey(sources[1]->key) &&
                         sources[0]->bank_slot == sources[1]->bank_slot &&
                         VersionOf(*sources[0]) == VersionOf(*sources[1]) &&
                         sources[0]->type / 2 == sources[1]->type / 2;
        if (!one_object) {
            ReportCommandError("TOWILD");
            return;
        }
    }

    // The sources by key, so that finding those a copy wrote over takes no pass over all.
    std::vector<std::pair<target_key, target_node*>> by_key;
    by_key.reserve(sources.size());
    for (target_node* source : sources)
        by_key.emplace_back(source->key, source);
    const auto key_less = [](const std::pair<target_key, target_node*>& a,
                             const std::pair<target_key, target_node*>& b) {
        return a.first < b.first;
    };
    std::sort(by_key.begin(), by_key.end(), key_less);

    std::int64_t objects = 0;
    std::int64_t documents = 0;
    int written_slot = 0;
    for (target_node* source : sources) {
        if (CommandStatus != 1) break;
        if (source->found == 0) continue;
        const bank_type* from = BankAt(source->bank_slot);
        if (from == nullptr) continue;
        const Name16 source_name = NameOfKey(source->key);
        const Name16 source_version = VersionOf(*source);
        Name16 bank = BlankName16;
        Name16 name = source_name;
        Name16 version = source_version;
        if (destination.as) {
            bank = ApplyNamePattern(destination.bank, from->bank_name);
            name = ApplyNamePattern(destination.name, source_name);
            version = ApplyNamePattern(destination.version, source_version);
        }
        target_node* to = nullptr;
        AddTarget(bank, name, version, to, false, false, source->type);
        if (to == nullptr || CommandStatus != 1) break;
        LocateTarget(*to);
        if (CommandStatus != 1) break;
        if (to->bank_slot == 0) to->bank_slot = static_cast<std::uint8_t>(PrimarySlot());
        const bool itself = to->bank_slot == source->bank_slot && to->key == source->key &&
                            VersionOf(*to) == source_version;
        if (itself && !(source->type == TypeSeries && respect)) continue;
        CopyObject(*source, *to, respect);
        if (CommandStatus != 1) break;
        written_slot = to->bank_slot;
        // A source that is the destination of this copy is not copied again.
        const auto same_key =
            std::equal_range(by_key.begin(), by_key.end(),
                             std::pair<target_key, target_node*>{to->key, nullptr}, key_less);
        for (auto it = same_key.first; it != same_key.second; ++it) {
            target_node* other = it->second;
            if (other != source && other->bank_slot == to->bank_slot &&
                VersionOf(*other) == VersionOf(*to))
                other->found = 0;
        }
        if (source->type % 2 == 1) {
            ++documents;
        } else {
            ++objects;
        }
    }
    if (CommandStatus != 1) return;
    ReportCountMessage("COPY1", objects);
    if (documents > 0) {
        const bank_type* written = BankAt(written_slot);
        target_node* structure = nullptr;
        const Name16 type_word = Keywords.object_type_names[type == TypeAny ? TypeSeries : type];
        if (written != nullptr &&
            !LookupObject(written->bank_name, type_word, DefaultVersion(TypeStructure), structure,
                          TypeStructure)) {
            ReportMessage("NOSTR");
            OutputName(written->bank_name);
            EndOutputLine();
        }
        ReportCountMessage("COPY2", documents);
    }
    // The objects past the limit were asked for too: the copy is not what the command said.
    if (left_out.any) ReportCopyLeftOut(objects + documents, left_out);
}

// ---- DELETE ------------------------------------------------------------------------------

void DeleteCommand() {
    const scoped_restore<object_command_options> options(BankCommands.remove);
    ParseCommandOptions();
    if (CommandStatus != 1) return;
    const object_command_options o = SettledDataAndDocument(BankCommands.remove);
    ClearSeriesPool();
    std::uint8_t type = TypeSeries;
    int count = 0;
    WalkObjectIndex(MakeKey8("TARGET"), MakeKey8("TARGETS"), MakeKey8("TYPE"), o.DATA, o.DOCUMENT,
                    true, count, false, type);
    if (CommandStatus != 1) return;
    ExpectEndOfCommand();
    if (CommandStatus != 1) return;
    if (count >= Settings.LIMIT) {
        // The list may be incomplete: nothing is deleted from it.
        ReportCommandError("SETLIMIT");
        return;
    }
    std::int64_t objects = 0;
    std::int64_t documents = 0;
    for (target_node* target : FoundTargets()) {
        if (CommandStatus != 1) break;
        const int slot = target->bank_slot;
        bank_type* bank = BankAt(slot);
        if (bank == nullptr) continue;
        if (bank->external) {
            DeleteExternalObject(*target);
            if (CommandStatus != 1) break;
            ++(target->type % 2 == 1 ? documents : objects);
            continue;
        }
        const std::int32_t root = VersionRoot(slot, KeyOfName(VersionOf(*target), TypeVersion));
        if (CommandStatus != 1) break;
        std::int32_t data = 0;
        DeleteIndexKey(slot, target->key, root, data, target->type);
        if (CommandStatus != 1) break;
        if (data == 0) {
            ReportErrorName(MakeKey8("NODELETE"), NameOfKey(target->key));
            break;
        }
        bank->changed = true;
        ++bank->rewrite_counter;
        FreeChain(slot, data);
        if (target->type % 2 == 1) {
            ++documents;
        } else {
            ++objects;
        }
    }
    if (CommandStatus != 1) return;
    ReportCountMessage("DELETE1", objects);
    ReportCountMessage("DELETE2", documents);
}

// ---- RENAME ------------------------------------------------------------------------------

namespace {

struct rename_counts {
    std::int64_t objects = 0;
    std::int64_t documents = 0;
    std::int64_t versions = 0;
};

// A note on an item that is skipped; the command goes on.
void RenameNote(std::string_view key, const Name16& bank, std::uint8_t type, const Name16& name) {
    if (!Output.settings.MESSAGE) return;
    ReportMessage(key);
    if (!IsBlank(bank)) {
        OutputString(TrimRightName(bank));
        OutputChar(' ');
    }
    OutputString(TrimRightName(Keywords.object_type_names[std::min<std::uint8_t>(type, TypeAny)]));
    OutputChar(' ');
    OutputString(TrimRightName(name));
    EndOutputLine();
}

// Why an item of a bank cannot be renamed: 0 when it can.
int CheckRenameBank(const object_name_type& old, int& slot, bool note, std::uint8_t type) {
    slot = old.no_bank != 0 || IsBlank(old.bank) ? PrimarySlot() : FindBankSlot(old.bank);
    const bank_type* bank = BankAt(slot);
    if (bank == nullptr) {
        if (note) RenameNote("NOTOPEN", old.bank, type, old.name);
        return 1;
    }
    if (bank->is_protected) {
        if (note) RenameNote("BADWRITE", bank->bank_name, type, old.name);
        return 1;
    }
    return 0;
}

// Renames one object of a native bank: the new key enters the index at the record, the
// record's first block takes the new key, and the old key leaves the index.
bool RenameObject(const object_name_type& old, const Name16& new_name, std::uint8_t type,
                  bool note) {
    int slot = 0;
    if (CheckRenameBank(old, slot, note, type) != 0) return false;
    bank_type* bank = BankAt(slot);
    const std::uint8_t base = type % 2 == 1 ? static_cast<std::uint8_t>(type - 1) : type;
    const Name16 version = IsBlank(old.version) ? DefaultVersion(base) : old.version;
    if (bank->external) {
        const int renamed = RenameExternalObject(slot, old.name, version, type, new_name);
        if (renamed == 0 && note) RenameNote("CANTFIND", bank->bank_name, type, old.name);
        return renamed > 0;
    }
    const std::int32_t root = VersionRoot(slot, KeyOfName(version, TypeVersion));
    if (CommandStatus != 1) return false;
    const BankKey old_key = KeyOfName(old.name, type);
    const BankKey new_key = KeyOfName(new_name, type);
    std::int32_t first = 0;
    if (root > 0) {
        index_node node;
        index_path path;
        first = SearchIndexTree(slot, old_key, root, node, path);
        if (CommandStatus != 1) return false;
    }
    if (first <= 0) {
        if (note) RenameNote("CANTFIND", bank->bank_name, type, old.name);
        return false;
    }
    std::int32_t search = root;
    int position = 0;
    index_node node;
    std::int32_t node_block = 0;
    FindIndexKey(new_key, slot, search, position, node, node_block);
    if (CommandStatus != 1) return false;
    if (search > 0) {
        if (note) RenameNote("NORENAME", bank->bank_name, type, new_name);
        return false;
    }
    bank->changed = true;
    ++bank->rewrite_counter;
    if (bank->multiple && first <= bank->lock_limit) {
        // The locked area is never written: the record moves above it first.
        std::int32_t moved = 0;
        CopyChain(slot, slot, first, moved);
        if (CommandStatus != 1 || moved == 0) return false;
        first = moved;
    }
    InsertKeyAt(new_key, slot, first, position, node, node_block);
    if (CommandStatus != 1) return false;

    data_block block;
    bool error = false;
    ReadDataBlock(slot, first, block, true, error);
    if (error || CommandStatus != 1) return false;
    const std::size_t at = block.data[1] == FormatMarkByte ? 2 : 0;
    std::copy(new_key.begin(), new_key.end(), block.data.begin() + at);
    WriteDataBlock(slot, first, block, true, error);
    if (error || CommandStatus != 1) return false;

    std::int32_t data = 0;
    DeleteIndexKey(slot, old_key, root, data, type);
    if (CommandStatus != 1) return false;
    if (data == 0) {
        ReportErrorName(MakeKey8("NODELETE"), old.name);
        return false;
    }
    return true;
}

// Renames a version of a native bank: its key moves, its object index goes with it.
bool RenameVersion(const object_name_type& old, const Name16& new_name) {
    int slot = 0;
    if (CheckRenameBank(old, slot, true, TypeVersion) != 0) return false;
    bank_type* bank = BankAt(slot);
    if (bank->external) {
        const int renamed = RenameExternalVersion(slot, old.name, new_name);
        if (renamed == 0) RenameNote("CANTFIND", bank->bank_name, TypeVersion, old.name);
        return renamed > 0;
    }
    if (bank->index_root <= 0) {
        RenameNote("CANTFIND", bank->bank_name, TypeVersion, old.name);
        return false;
    }
    const BankKey old_key = KeyOfName(old.name, TypeVersion);
    const BankKey new_key = KeyOfName(new_name, TypeVersion);
    const std::int32_t link = VersionRoot(slot, old_key);
    if (CommandStatus != 1) return false;
    if (link <= 0) {
        RenameNote("CANTFIND", bank->bank_name, TypeVersion, old.name);
        return false;
    }
    std::int32_t search = bank->index_root;
    int position = 0;
    index_node node;
    std::int32_t node_block = 0;
    FindIndexKey(new_key, slot, search, position, node, node_block);
    if (CommandStatus != 1) return false;
    if (search > 0) {
        RenameNote("NORENAME", bank->bank_name, TypeVersion, new_name);
        return false;
    }
    bank->changed = true;
    ++bank->rewrite_counter;
    InsertKeyAt(new_key, slot, link, position, node, node_block);
    if (CommandStatus != 1) return false;
    std::int32_t data = 0;
    DeleteIndexKey(slot, old_key, bank->index_root, data, TypeVersion);
    if (CommandStatus != 1) return false;
    if (data == 0) {
        ReportErrorName(MakeKey8("NODELETE"), old.name);
        return false;
    }
    return true;
}

// An old name: bank:name.version, or a quoted text taken as a name.
bool ReadOldName(object_name_type& name) {
    name = object_name_type{};
    text_type quoted = nullptr;
    ReadTextOption(MakeKey8("OBJECT1"), quoted);
    if (CommandStatus != 1) return false;
    if (quoted != nullptr) {
        const std::string text = TextToString(quoted);
        name.name = MakeName16(
            std::string_view(text).substr(0, std::min<std::size_t>(text.size(), NamePositions)));
        return true;
    }
    ReadObjectNameOption(MakeKey8("OBJECT1"), name, true);
    return CommandStatus == 1;
}

}  // namespace

void RenameCommand() {
    const scoped_restore<object_command_options> options(BankCommands.rename);
    ParseCommandOptions();
    if (CommandStatus != 1) return;
    const object_command_options o = SettledDataAndDocument(BankCommands.rename);
    ClearSeriesPool();
    std::uint8_t type = TypeSeries;
    ReadObjectTypeOption(MakeKey8("TYPE"), type, TypeSeries);
    if (CommandStatus != 1) return;
    bool data = o.DATA;
    bool document = o.DOCUMENT;
    if (type == TypeVersion) data = document = false;
    if (type == TypeAny) type = TypeSeries;

    std::vector<object_name_type> old_names;
    do {
        object_name_type name;
        if (!ReadOldName(name)) return;
        if (type == TypeVersion && !IsBlank(name.version)) {
            ReportCommandError("NONAME");
            return;
        }
        old_names.push_back(name);
    } while (MoreItems(MakeKey8("LIST1"), static_cast<int>(old_names.size()), MaxRenameItems) == 0);
    if (CommandStatus != 1) return;
    bool as = false;
    ReadAsWord(as);
    if (CommandStatus != 1) return;
    std::vector<Name16> new_names;
    do {
        Name16 name = BlankName16;
        ReadName16Option(MakeKey8("OBJECT2"), name, true);
        if (CommandStatus != 1) return;
        new_names.push_back(name);
    } while (MoreItems(MakeKey8("LIST2"), static_cast<int>(new_names.size()), MaxRenameItems) == 0);
    if (CommandStatus != 1) return;
    ExpectEndOfCommand();
    if (CommandStatus != 1) return;
    if (new_names.size() != old_names.size()) {
        ReportCommandError("NOTEQUAL");
        return;
    }

    rename_counts counts;
    for (std::size_t i = 0; i < old_names.size() && CommandStatus == 1; ++i) {
        if (type == TypeVersion) {
            if (RenameVersion(old_names[i], new_names[i])) ++counts.versions;
            continue;
        }
        if (data && RenameObject(old_names[i], new_names[i], type, true)) ++counts.objects;
        if (document && CommandStatus == 1 &&
            RenameObject(old_names[i], new_names[i], static_cast<std::uint8_t>(type + 1), !data))
            ++counts.documents;
    }
    if (CommandStatus != 1 || !Output.settings.MESSAGE) return;
    if (type == TypeVersion) {
        ReportCountMessage("RENAME3", counts.versions);
    } else {
        ReportCountMessage("RENAME1", counts.objects);
        ReportCountMessage("RENAME2", counts.documents);
    }
}

std::vector<target_node*> FoundTargets() {
    std::vector<target_node*> found;
    for (target_node* v = TargetMemory.root; v != nullptr; v = v->next)
        for (target_node* t = v->child; t != nullptr; t = t->next)
            if (t->found != 0 && t->bank_slot != 0) found.push_back(t);
    return found;
}

Name16 VersionOf(const target_node& target) {
    return target.version != nullptr ? NameOfKey(target.version->key) : BlankName16;
}

}  // namespace quorin
