// SEARCH and the object walk over the open banks.
#include "datacmd/object_search.h"

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "banks/bank_format.h"
#include "banks/database_link.h"
#include "banks/name_patterns.h"
#include "banks/object_bodies.h"
#include "banks/open_banks.h"
#include "banks/targets.h"
#include "datacmd/structures.h"
#include "kernel/command_state.h"
#include "kernel/dates.h"
#include "kernel/engine_base.h"
#include "kernel/keywords.h"
#include "kernel/machine.h"
#include "kernel/messages.h"
#include "kernel/missing_values.h"
#include "kernel/object_lists.h"
#include "kernel/option_readers.h"
#include "kernel/options.h"
#include "kernel/output.h"
#include "kernel/scanner.h"
#include "kernel/series_pool.h"
#include "kernel/settings.h"
#include "kernel/texts.h"

namespace quorin {

// Selects objects and their documents in the open banks and passes them item by item to a visit
// callback, which SEARCH uses to print names in columns and to collect a list. Exact names become
// targets located together; patterns walk a native bank's index or query a database bank. One
// object_walk_type carries the request, the structure of each bank, the current item and the
// counters through all steps. The order matters: read the request, locate the targets, walk the
// exact names, walk the patterns, then report. A CommandStatus other than 1 ends the work at the
// next test.
search_options_type SearchOptions;

// One list of settings serves all kinds of request: request.kind decides whether the calls set
// defaults, read the command or do something else. A new option therefore needs its default and
// range in this one place.
void DefineSearchOptions(settings_request_type& request) {
    search_options_type& o = SearchOptions;
    SettingBool(request, MakeKey8("DATA"), o.DATA, true);
    KeepDataAfterRead(request, o.DATA, o.DOCUMENT);
    SettingBool(request, MakeKey8("DOCUMENT"), o.DOCUMENT, true);
    KeepDocumentAfterRead(request, o.DOCUMENT, o.DATA);
    SettingBool(request, MakeKey8("BANK"), o.BANK, false);
    SettingBool(request, MakeKey8("VERSION"), o.VERSION, false);
    SettingInteger(request, MakeKey8("LIMIT"), o.LIMIT, 25000, 1, 32767);
    SettingBool(request, MakeKey8("RESPECT"), o.RESPECT, true);
    // The search dialog writes LIMIT as MAXIMUM: a second word for the same setting, read only.
    if (request.kind == RequestSet || request.kind == RequestOptions)
        ReadIntegerOption(MakeKey8("MAXIMUM"), o.LIMIT, o.LIMIT, 1, 32767);
}

// Runs the definition above with the kind RequestDefaults, so the defaults are not written down a
// second time.
void ResetSearchOptions() {
    settings_request_type request;
    request.kind = RequestDefaults;
    DefineSearchOptions(request);
}

namespace {

// Looks at the first 15 characters, the same part of a name that ShortName shows; a star or
// question mark in the sixteenth place does not make a pattern.
bool HasWildcard(const Name16& name) {
    return std::any_of(name.begin(), name.begin() + 15,
                       [](char c) { return c == '*' || c == '?'; });
}

std::string ShortName(const Name16& name) {
    return std::string(TrimName(name).substr(0, 15));
}

// Three things end a walk: a visit that set walk.stop (a limit was reached), a command that has
// failed, and a break. The walks test this between visits, so an item already being visited is
// finished first.
bool Stopped(const object_walk_type& walk) {
    return walk.stop || CommandStatus != 1 || BreakFlag.load() != 0;
}

// Visits an item of a pattern, noting what the pattern found.
void VisitForPattern(object_walk_type& walk, name_pattern_type& pattern, int slot,
                     target_node* object, target_node* document, const visit_action& visit) {
    // The marks are set before the visit tests the condition. A pattern whose items all fail the
    // condition thus still counts as having found something, and ReportMissingNames stays silent
    // about it.
    if (object != nullptr) pattern.object_visited = true;
    if (document != nullptr) pattern.document_visited = true;
    visit(walk, slot, object, document);
}

// The native index walk of one pattern in one bank: every version the pattern's version
// matches, then its objects and documents in key order, a document paired with the object
// just before it.
void WalkBankIndex(object_walk_type& walk, name_pattern_type& pattern, int slot,
                   const visit_action& visit) {
    const bank_type* bank = BankAt(slot);
    if (bank == nullptr || bank->index_root <= 0) return;
    // A pattern with a blank name, such as a bank given alone, selects all names.
    Name16 name = IsBlankName(pattern.name.name) ? MakeName16("*") : pattern.name.name;
    Name16 version = pattern.name.version;
    if (IsBlankName(version)) version = TargetVersionOrDefault(BlankName16, walk.type);
    // An object and its document have the same name and differ in the type byte of the key. When
    // both are wanted the byte is the wildcard '?', and the filter below carries the type and the
    // two choices; otherwise the byte is the one type asked for.
    const std::uint8_t type_byte = walk.data && walk.document ? '?'
                                   : walk.data                ? walk.type
                                                              : walk.document_type;
    const name_pattern names =
        pattern.range ? MakeNameRange(MakeBankKey(TrimRightName(name), type_byte),
                                      MakeBankKey(TrimRightName(pattern.high), type_byte))
                      : MakeNamePattern(MakeBankKey(TrimRightName(name), type_byte));
    const name_pattern versions = MakeNamePattern(MakeBankKey(TrimRightName(version), TypeVersion));
    walk_type_filter version_filter;
    version_filter.type = TypeVersion;
    walk_type_filter filter;
    filter.type = walk.type;
    filter.data = walk.data;
    filter.document = walk.document;

    // Runs once for each matching version. The record of a version key is the root of that
    // version's own object index, so the walk has two levels: versions outside, names inside. The
    // false returned after a stop is passed up to the outer walk.
    auto walk_version = [&](const BankKey& version_key, std::int32_t object_root) {
        // Scratch nodes that carry each match to the visit.
        target_node version_node;
        std::copy(version_key.begin(), version_key.end(), version_node.key.begin());
        version_node.found = 1;
        version_node.bank_slot = static_cast<std::uint8_t>(slot);
        // An object is held back here until the next key shows whether its document follows. At
        // most one object waits at a time.
        std::optional<target_node> pending;
        auto node_of = [&](const BankKey& key, std::int32_t record) {
            target_node node;
            std::copy(key.begin(), key.end(), node.key.begin());
            node.type = KeyTypeByte(key);
            node.found = 1;
            node.record = record;
            node.bank_slot = static_cast<std::uint8_t>(slot);
            // Points at the version node of this call, so a visit must not keep the node, or its
            // version, after it returns.
            node.version = &version_node;
            return node;
        };
        auto flush = [&] {
            if (!pending) return;
            // The object is copied and the place emptied before the visit, so the same object
            // cannot be visited a second time by a later flush.
            target_node object = *pending;
            pending.reset();
            VisitForPattern(walk, pattern, slot, &object, nullptr, visit);
        };
        // Works on keys in order. For object A, document A, document B, object C: A waits, then
        // goes out together with its document; B finds nothing waiting and goes out alone; C waits
        // until another key or the flush after the walk sends it out.
        auto take_key = [&](const BankKey& key, std::int32_t record) {
            target_node node = node_of(key, record);
            if (node.type == walk.type) {
                flush();
                // The flush just above may have reached a limit. The new object is then dropped
                // instead of being held.
                if (!Stopped(walk)) {
                    pending = node;
                    // Without documents no partner can follow, so the object goes out at once.
                    if (!walk.document) flush();
                }
            } else if (!pending || !walk.data) {
                VisitForPattern(walk, pattern, slot, nullptr, &node, visit);
            } else if (std::equal(pending->key.begin(), pending->key.begin() + 15,
                                  node.key.begin())) {
                target_node object = *pending;
                pending.reset();
                VisitForPattern(walk, pattern, slot, &object, &node, visit);
            } else {
                // The waiting object has another name, so it has no document in this version. It
                // goes out first, which keeps the visits in key order.
                flush();
                if (!Stopped(walk)) VisitForPattern(walk, pattern, slot, nullptr, &node, visit);
            }
            return !Stopped(walk);
        };
        WalkSelectedObjects(slot, names, filter, object_root, take_key);
        // The last object of a version has no later key to push it out. Without this flush it
        // would be lost, or wait while the walk moved on to the next version.
        if (!Stopped(walk)) flush();
        return !Stopped(walk);
    };
    WalkSelectedObjects(slot, versions, version_filter, bank->index_root, walk_version);
}

// The condition tree as the data-source library takes it. Its records and texts live as long
// as this object.
class library_search_tree {
  public:
    // A null root gives a null library tree, which stands for a search without a condition.
    explicit library_search_tree(const search_node* root) {
        if (root != nullptr) root_ = Convert(*root);
    }
    const ::CvnSearchNode* root() const { return root_; }

  private:
    // The engine's codes are the library's.
    static_assert(int{SearchLeaf} == CVN_LEAF && int{SearchAnd} == CVN_AND &&
                  int{SearchOr} == CVN_OR);
    static_assert(int{SearchString} == CVN_TEXT_VALUE && int{SearchDate} == CVN_TIME_VALUE &&
                  int{SearchLong} == CVN_INT_VALUE && int{SearchDouble} == CVN_FLOAT_VALUE);

    ::CvnSearchNode* Convert(const search_node& node) {
        ::CvnSearchNode& out = nodes_.emplace_back();
        out.kind = node.kind;
        // The record is filled in after its children have been added to the same deque. This works
        // because emplace_back on a deque leaves references to its elements valid; with a vector,
        // the reference could dangle here.
        out.left = node.left != nullptr ? Convert(*node.left) : nullptr;
        out.right = node.right != nullptr ? Convert(*node.right) : nullptr;
        out.field = node.attribute;
        out.op = node.relation;
        out.valueType = node.value_type;
        // The library record holds a bare pointer, so the text is copied into a string that this
        // object owns. The strings must not move either, since a short string may keep its
        // characters inside itself.
        out.textValue = texts_.emplace_back(node.string_value).data();
        out.intValue = node.long_value;
        out.floatValue = node.double_value;
        const search_timestamp& t = node.date_value;
        out.timeValue = ::CvnTimestamp{t.year, t.month, t.day, t.hour, t.minute, t.second};
        return &out;
    }

    std::deque<::CvnSearchNode> nodes_;  // a deque keeps the records where they are
    std::deque<std::string> texts_;
    const ::CvnSearchNode* root_ = nullptr;
};

// One database bank for one pattern: the database applies the names and the condition. All
// results are fetched before the first is visited, as a visit reads through the same
// connection; an object and its document are one item, as in a native bank. A row is kept
// only when a native bank's rules would select its name.
void WalkDatabaseBank(object_walk_type& walk, name_pattern_type& pattern, int slot,
                      const visit_action& visit) {
    const bank_type* bank = BankAt(slot);
    // Called with false, as no document is at hand yet. The call is needed for its other effect:
    // it reads the structure whose fields BuildSearchTree uses below.
    if (bank == nullptr || !PrepareVisitBank(walk, slot, false)) return;
    Name16 name = IsBlankName(pattern.name.name) ? MakeName16("*") : pattern.name.name;
    Name16 version = pattern.name.version;
    if (IsBlankName(version)) version = TargetVersionOrDefault(BlankName16, walk.type);
    const name_pattern names =
        pattern.range ? MakeNameRange(MakeBankKey(TrimRightName(name), walk.type),
                                      MakeBankKey(TrimRightName(pattern.high), walk.type))
                      : MakeNamePattern(MakeBankKey(TrimRightName(name), walk.type));
    const name_pattern versions = MakeNamePattern(MakeBankKey(TrimRightName(version), TypeVersion));
    const database_search_names search =
        MapExternalObjectNames(names.name, names.low, names.mask, versions.name, versions.low,
                               versions.mask, names.range_high, names.mode, versions.mode);
    search_tree tree = BuildSearchTree(
        walk.terms, walk.banks[static_cast<std::size_t>(slot)].fields, bank->bank_name);
    if (CommandStatus != 1) return;
    const library_search_tree library_tree(tree.get());

    // The results of both kinds by version and name, an object paired with its document as in
    // a native bank's key order.
    struct found_pair {
        std::int32_t object = 0;  // header indexes; 0: none
        std::int32_t document = 0;
    };
    std::map<std::pair<std::string, std::string>, found_pair> found;
    // Fetches the rows of one kind into the shared map, where the second fetch completes the pairs
    // begun by the first. The flag failure_ends_command is cleared for the call, and the count is
    // added only after a search that succeeded.
    auto fetch = [&](std::uint8_t type, std::string_view routine, bool counted) {
        std::int32_t count = 0;
        database_search_call call;
        call.tree = library_tree.root();
        // With a condition the database is asked for the number examined, because ReadWalkItem
        // does not count while condition_applied is set. Without one the count stays 0 and each
        // visit adds its own. Five visited rows out of 40 examined thus add 40 in the first case;
        // five rows without a condition add 5.
        call.count = counted && tree != nullptr ? &count : nullptr;
        call.routine = routine;
        call.failure_ends_command = false;
        const bool searched = SearchDatabaseObjects(
            slot, type, search, call,
            [&](const Name16& row_name, const Name16& row_version, std::uint8_t,
                std::int32_t index) {
                // The key is built with walk.type even for a document row, because the pattern in
                // names was built with that type byte. With the document's own type the comparison
                // would be between different bytes.
                const BankKey key = MakeBankKey(TrimRightName(row_name), walk.type);
                const BankKey version_key = MakeBankKey(TrimRightName(row_version), TypeVersion);
                if (KeyMatches(names, key) && KeyMatches(versions, version_key)) {
                    found_pair& pair = found[{std::string(TrimRightName(row_version)),
                                              std::string(TrimRightName(row_name))}];
                    (type == walk.type ? pair.object : pair.document) = index;
                }
                return true;
            });
        if (searched) walk.examined += count;
    };
    // A type for which DatabaseTypeCode gives 0 is not searched for objects; its documents are
    // still fetched when they are wanted.
    if (walk.data && DatabaseTypeCode(walk.type) != 0)
        fetch(walk.type, "CvnFindObjectGeneral", true);
    if (walk.document && CommandStatus == 1) fetch(walk.document_type, "CvnSearchObject", false);
    if (CommandStatus != 1) return;

    // The database has applied the condition: the visits neither test nor count it.
    walk.condition_applied = tree != nullptr;
    for (const auto& entry : found) {
        // Named members rather than a structured binding: lambdas capture these.
        const auto& names_of = entry.first;
        const auto& pair = entry.second;
        // A stop leaves the loop and does not return, so that condition_applied is still cleared
        // at the end.
        if (Stopped(walk)) break;
        target_node version_node;
        version_node.key = MakeBankKey(names_of.first, TypeVersion);
        version_node.found = 1;
        version_node.bank_slot = static_cast<std::uint8_t>(slot);
        auto node_of = [&](std::uint8_t type, std::int32_t index) {
            target_node node;
            node.key = MakeBankKey(names_of.second, type);
            node.type = type;
            node.found = 1;
            node.record = index;
            node.bank_slot = static_cast<std::uint8_t>(slot);
            node.version = &version_node;
            return node;
        };
        // Both nodes are built even when one half of the pair is absent. An index of 0 then makes
        // the call below pass a null pointer for that half.
        target_node object = node_of(walk.type, pair.object);
        target_node document = node_of(walk.document_type, pair.document);
        VisitForPattern(walk, pattern, slot, pair.object != 0 ? &object : nullptr,
                        pair.document != 0 ? &document : nullptr, visit);
    }
    // The mark holds for this bank alone. If it stayed set, items of a native bank walked next
    // would be neither tested nor counted.
    walk.condition_applied = false;
}

// Builds the text as bank, colon, name, dot, version, with the outer parts present only when asked
// for: BANK and VERSION together give a form like "B1:GDP.V2". A bank that BankAt does not return
// leaves its part out.
void OutputEntry(const search_options_type& o, const target_node& node, std::string& entry) {
    entry.clear();
    if (o.BANK) {
        if (const bank_type* bank = BankAt(node.bank_slot)) {
            entry += ShortName(bank->bank_name);
            entry += ':';
        }
    }
    entry += ShortName(TargetKeyName(node.key));
    if (o.VERSION && node.version != nullptr) {
        entry += '.';
        entry += ShortName(TargetKeyName(node.version->key));
    }
}

// What has to last from one visit to the next. One instance serves the exact names and the
// patterns, so columns, pages and the list run on across banks.
struct search_run {
    search_options_type options;  // the command's, once it has read them
    std::int32_t width = 16;
    std::int32_t columns = 1;
    std::int32_t column = 0;  // entries on the current line
    std::int32_t lines = 0;   // full lines since the last page
    bool list = false;
    std::string list_text;
    bool list_full = false;
    bool limit_reached = false;
};

void VisitSearchItem(search_run& run, object_walk_type& walk, int slot, target_node* object,
                     target_node* document) {
    // Reading and testing come before any count or output, so an item that fails either leaves the
    // columns, the list and the limits as they were.
    if (!ReadWalkItem(walk, slot, object, document)) return;
    if (!ItemMatches(walk, slot)) return;
    ++walk.matched;
    // A pair is shown once, under its object's name. The document can be used without a test
    // because ReadWalkItem has refused an item with neither.
    const target_node& shown = object != nullptr ? *object : *document;
    std::string entry;
    OutputEntry(run.options, shown, entry);
    if (!Output.settings.MUTE) {
        if (run.column == 0) {
            // The page is tested when a new line starts, not when one is filled. A result that
            // ends exactly at the foot of a page therefore ejects no empty page.
            if (Output.settings.SCROLL != ScrollFull && run.lines >= Output.settings.PAGE_DEP) {
                run.lines = 0;
                EjectPage();
            }
            OutputString("    ");
        }
        // The padding goes on a copy, since the same entry is added to the list below without
        // blanks.
        std::string padded = entry;
        if (padded.size() < static_cast<std::size_t>(run.width))
            padded.resize(static_cast<std::size_t>(run.width), ' ');
        OutputString(padded);
        if (++run.column >= run.columns) {
            EndOutputLine();
            run.column = 0;
            ++run.lines;
        }
    }
    // The list has its own limit, Settings.LIMIT, apart from the command's LIMIT below. With
    // Settings.LIMIT at 3 the third match is still added, then marks the list as full and stops
    // the walk. One item can reach both limits, which sets both marks.
    if (run.list) {
        if (walk.matched <= Settings.LIMIT) {
            run.list_text += entry;
            run.list_text += ',';
        }
        if (walk.matched >= Settings.LIMIT) {
            run.list_full = true;
            walk.stop = true;
        }
    }
    if (walk.matched >= run.options.LIMIT) {
        run.limit_reached = true;
        walk.stop = true;
    }
}

// The stored values of the series just opened over from..to, through a pool series that
// is given back at once.
void ReadItemValues(target_node& object, visited_item_type& item, std::int32_t from,
                    std::int32_t to) {
    int slot = 0;
    FindSeriesSlotFor(slot, from, to);
    series_type* record = CommandStatus == 1 ? SeriesRecord(slot) : nullptr;
    if (record == nullptr) return;
    record->use_stamp = SeriesPool.use_stamp;
    // Shifts periods so that from falls on place 1: with from 101 the offset is -100, and period
    // 101 becomes 1.
    record->offset = 1 - from;
    record->first_held = from;
    // The range is cut to what the slot can hold. With from 101, to 200 and value_count 60 it ends
    // at 160. The sum is formed in 64 bits so that a large from cannot overflow.
    record->last_held = std::min<std::int64_t>(to, std::int64_t{from} + record->value_count - 1);
    // The object is lent the pool slot just for the read. Its former slot is put back because this
    // one is freed below.
    const std::int16_t saved = object.pool_slot;
    object.pool_slot = static_cast<std::int16_t>(slot);
    ReadSeriesValues(object, from, record->last_held);
    object.pool_slot = saved;
    item.values_first = from;
    // The values are copied out while the slot is still held; after FreeSeriesSlot the pool may
    // use that storage again.
    item.values.assign(record->values(),
                       record->values() + (record->last_held - record->first_held + 1));
    FreeSeriesSlot(slot);
}

// Expects rows and columns to have been read already. The values pass through a pool slot that is
// given back at once, and the cell count is formed in 64 bits and cut to the size of the slot.
void ReadItemMatrix(const target_node& object, visited_item_type& item) {
    int slot = 0;
    FindMatrixSlot(slot, item.rows, item.columns);
    const series_type* record = CommandStatus == 1 ? SeriesRecord(slot) : nullptr;
    if (record == nullptr) return;
    ReadMatrixValues(object, item.rows, item.columns, slot);
    const std::int64_t cells =
        std::min<std::int64_t>(std::int64_t{item.rows} * item.columns, record->value_count);
    item.values.assign(record->values(), record->values() + cells);
    FreeSeriesSlot(slot);
}

}  // namespace

// Sorts the names as they are read. An exact name is entered as a target, to be found later by
// LocateAllTargets; anything else is kept as a pattern for the bank walks. walk.type,
// document_type and the data and document choices must be set beforehand.
void ReadObjectNames(object_walk_type& walk) {
    walk.exact.clear();
    walk.patterns.clear();
    do {
        object_name_type name;
        ReadObjectNameOption(MakeKey8("OBJECT"), name, false);
        if (CommandStatus != 1) return;
        bool dash = false;
        AcceptSymbol('-', dash);
        Name16 high = BlankName16;
        if (dash) ReadName16Option(MakeKey8("OBJECT"), high, true);
        if (CommandStatus != 1) return;
        // A blank name is not exact even without a wildcard, since it stands for all names of a
        // bank. A dash makes a range, which also has to be walked.
        const bool exact = !IsBlankName(name.name) && !HasWildcard(name.name) &&
                           !HasWildcard(name.version) && !dash;
        if (exact) {
            const Name16 bank = name.no_bank != 0 ? BlankName16 : name.bank;
            target_node* object = nullptr;
            target_node* document = nullptr;
            // Object and document are separate targets because their types differ. A kind that was
            // not asked for leaves a null pointer in the pair, and the later loops test for it.
            if (walk.data) AddTarget(bank, name.name, name.version, object, true, false, walk.type);
            if (walk.document && CommandStatus == 1)
                AddTarget(bank, name.name, name.version, document, true, false, walk.document_type);
            if (CommandStatus != 1) return;
            walk.exact.emplace_back(object, document);
        } else {
            name_pattern_type pattern;
            pattern.name = name;
            pattern.range = dash;
            pattern.high = high;
            walk.patterns.push_back(pattern);
        }
    } while (MoreItems(MakeKey8("OBJECTS"), static_cast<int>(walk.patterns.size()),
                       MaxNamePatterns) == 0);
}

void PrepareWalkBanks(object_walk_type& walk) {
    // Slots count from 1, so there is one place more than there are banks and place 0 stays
    // unused.
    walk.banks.assign(static_cast<std::size_t>(BankTable.count) + 1, walk_bank_type{});
    for (int slot = 1; slot <= BankTable.count && CommandStatus == 1; ++slot) {
        const bank_type* bank = BankAt(slot);
        if (bank == nullptr) continue;
        // Adds the bank's structure as a target but does not read it. It has to be added before
        // LocateAllTargets runs, so that it is found in the same pass as the named objects.
        walk.banks[static_cast<std::size_t>(slot)].structure =
            AddStructureTarget(bank->bank_name, walk.document_type);
    }
}

// Reads the structure of a bank when its first item is visited, so banks without a visited item
// cost nothing. A slot outside the table gives false without a message. An item with a document
// needs at least one structure field; without one the command gets NOSTRUCT.
bool PrepareVisitBank(object_walk_type& walk, int slot, bool has_document) {
    if (slot <= 0 || static_cast<std::size_t>(slot) >= walk.banks.size()) return false;
    walk_bank_type& bank = walk.banks[static_cast<std::size_t>(slot)];
    if (bank.structure_pending) {
        // Cleared before the read, so the structure is tried once for each bank whatever the
        // outcome.
        bank.structure_pending = false;
        if (bank.structure != nullptr && bank.structure->found != 0)
            ReadStructure(*bank.structure, bank.fields);
        if (CommandStatus != 1) return false;
    }
    if (has_document && bank.fields.empty()) {
        const bank_type* open = BankAt(slot);
        ReportErrorName(MakeKey8("NOSTRUCT"), open != nullptr ? open->bank_name : BlankName16);
        return false;
    }
    return true;
}

bool LocateWalkTargets(object_walk_type& walk) {
    PrepareWalkBanks(walk);
    if (CommandStatus != 1) return false;
    // The end of the command is checked before anything is looked up, so a command with text left
    // over fails without searching the banks.
    ExpectEndOfCommand();
    if (CommandStatus != 1) return false;
    LocateAllTargets();
    return CommandStatus == 1;
}

bool ReadWalkItem(object_walk_type& walk, int slot, target_node* object, target_node* document) {
    // Counts the item as examined before it is read or tested. For a database bank with a
    // condition the database has supplied the number already.
    if (!walk.condition_applied) ++walk.examined;
    if (object == nullptr && document == nullptr) {
        ReportCommandError("NOITEM");
        return false;
    }
    if (!PrepareVisitBank(walk, slot, document != nullptr)) return false;
    ReadVisitedItem(walk, slot, object, document);
    return CommandStatus == 1;
}

// Fills walk.item from the stored records and returns early when a read fails, leaving
// CommandStatus to tell. The slot must have passed PrepareVisitBank, as ReadWalkItem sees to,
// because the bank's place and fields are used below without a check.
void ReadVisitedItem(object_walk_type& walk, int slot, target_node* object, target_node* document) {
    visited_item_type& item = walk.item;
    // Starts from an empty item, so that no label, date or line of the previous item can take part
    // in the next comparison.
    item = visited_item_type{};
    item.slot = slot;
    item.object = object;
    item.document = document;
    // An object may be passed that was not found, next to a document that was. It is not opened,
    // and object_read stays false for the comparison.
    if (object != nullptr && object->found != 0) {
        OpenObjectRecord(*object, item.label, item.date1);
        if (CommandStatus != 1) return;
        item.object_read = true;
        if (object->type == TypeSeries) {
            std::string ignored;
            ReadObjectHeader(*object, ignored, item.source, true, false, false, item.frequency,
                             item.first, item.last);
            if (CommandStatus != 1) return;
            // The session range has to be in the item's own frequency before it is compared with
            // the item's first and last period below.
            if (item.frequency > 0 && item.frequency != Settings.session.frequency_code) {
                std::int32_t first = Settings.session.first_period;
                std::int32_t last = Settings.session.last_period;
                ConvertPeriodRange(item.frequency, first, last);
                Settings.session.first_period = first;
                Settings.session.last_period = last;
            }
            // A series whose last period lies before its first has no values to read. Otherwise
            // the range covers both the series and the session: a series over 50..80 in a session
            // of 60..100 is read over 50..100.
            if (walk.read_values && item.last >= item.first)
                ReadItemValues(*object, item, std::min(item.first, Settings.session.first_period),
                               std::max(item.last, Settings.session.last_period));
        } else if (object->type == TypeMatrix) {
            ReadMatrixSize(*object, item.rows, item.columns);
            if (CommandStatus != 1) return;
            if (walk.read_values) ReadItemMatrix(*object, item);
        }
        if (CommandStatus != 1) return;
    }
    if (document != nullptr && document->found != 0) {
        std::string ignored;
        OpenObjectRecord(*document, ignored, item.date2);
        if (CommandStatus != 1) return;
        ReadDocument(*document, item.lines);
        if (CommandStatus != 1) return;
        item.document_read = true;
        const std::vector<structure_field>& fields =
            walk.banks[static_cast<std::size_t>(slot)].fields;
        // The fields describe the document line by line, so lines beyond them have no field. The
        // document is named in a message, and the item keeps all its lines.
        if (item.lines.size() > fields.size()) {
            ReportMessage("BADDOC");
            OutputTargetEntry(*document);
            EndOutputLine();
        }
    }
}

// Tests the item that ReadWalkItem left in walk.item, so that call must come first. Without a
// condition, or when the database has applied it already, the item passes untested.
bool ItemMatches(object_walk_type& walk, int slot) {
    if (walk.terms.empty() || walk.condition_applied) return true;
    walk_bank_type& bank = walk.banks[static_cast<std::size_t>(slot)];
    if (bank.terms_pending) {
        bank.terms_pending = false;
        ResolveCompareTerms(walk.terms, bank.fields);
        if (CommandStatus != 1) return false;
    }
    const visited_item_type& item = walk.item;
    compare_item_type compared;
    compared.object = item.object_read;
    compared.document = item.document_read;
    compared.series = walk.series;
    compared.label = item.label;
    compared.source = item.source;
    compared.date1 = item.date1;
    compared.date2 = item.date2;
    compared.frequency = item.frequency;
    compared.first = item.first;
    compared.last = item.last;
    compared.lines = item.lines;
    return EvaluateCompareExpression(walk.terms, compared, walk.respect);
}

// The banks form the outer loop, so items come out bank by bank in slot order, not in the order
// the names were typed. A name found in slot 3 is visited after a later name found in slot 1.
void WalkExactTargets(object_walk_type& walk, const visit_action& visit) {
    for (int slot = 1; slot <= BankTable.count && !Stopped(walk); ++slot) {
        for (const auto& [object, document] : walk.exact) {
            if (Stopped(walk)) return;
            const bool object_here =
                object != nullptr && object->found != 0 && object->bank_slot == slot;
            const bool document_here =
                document != nullptr && document->found != 0 && document->bank_slot == slot;
            if (object != nullptr && document != nullptr) {
                // An object and its document are one item when they are in the same bank (or
                // the document is nowhere); found in two banks they are two items.
                if (object_here) {
                    const bool paired = document_here || document->found == 0;
                    // With the object in slot 1 and its document in slot 3, this visit gets the
                    // object alone and slot 3 gives the document its own visit. With both in slot
                    // 1 there is a single visit.
                    visit(walk, slot, object, paired ? document : nullptr);
                } else if (document_here) {
                    // An object found nowhere is passed along with the document. One found in
                    // another bank is left out here, because it is an item of its own there.
                    visit(walk, slot, object->found == 0 ? object : nullptr, document);
                }
            } else if (object_here) {
                visit(walk, slot, object, nullptr);
            } else if (document_here) {
                visit(walk, slot, nullptr, document);
            }
        }
    }
}

// Walks the patterns one after another without comparing their results, so an object that fits two
// patterns is visited twice. Each pattern picks its banks in the order of BankTable.order, not by
// slot number.
void WalkNamePatterns(object_walk_type& walk, const visit_action& visit) {
    for (name_pattern_type& pattern : walk.patterns) {
        if (Stopped(walk)) return;
        const object_name_type& n = pattern.name;
        const bool named_bank = n.no_bank == 0 && !IsBlankName(n.bank);
        // Neither a name nor a bank was given. The walk then stays in the bank that stands first
        // in the order.
        const bool primary_only = IsBlankName(n.name) && !named_bank;
        const int named_slot = named_bank ? FindBankSlot(n.bank) : 0;
        // A named bank that is not open is an error and ends the whole walk, including the
        // patterns still to come.
        if (named_bank && named_slot == 0) {
            ReportErrorName(MakeKey8("NOTOPEN"), n.bank);
            return;
        }
        for (int position = 1; position <= BankTable.count && !Stopped(walk); ++position) {
            const int slot = BankTable.order[static_cast<std::size_t>(position)];
            const bank_type* bank = BankAt(slot);
            if (bank == nullptr) continue;
            bool qualifies = false;
            if (named_bank) {
                qualifies = slot == named_slot;
            } else if (primary_only) {
                qualifies = position == 1;
            } else {
                // A pattern without a bank covers the banks of the search list but leaves out slot
                // 2, which a pattern with a name reaches by naming that bank.
                qualifies = InSearchList(slot) && slot != 2;
            }
            if (!qualifies) continue;
            if (bank->external)
                WalkDatabaseBank(walk, pattern, slot, visit);
            else
                WalkBankIndex(walk, pattern, slot, visit);
        }
    }
}

// Must run after the walks, since it relies on the found marks of the targets and the visited
// marks of the patterns. When objects were asked for, a missing document is not reported; NODOC is
// for a search of documents alone.
void ReportMissingNames(const object_walk_type& walk) {
    for (const auto& [object, document] : walk.exact) {
        if (object != nullptr) {
            if (object->found == 0) {
                ReportMessage("CANTFIND");
                OutputTargetEntry(*object);
                EndOutputLine();
            }
        } else if (document != nullptr && document->found == 0) {
            ReportMessage("NODOC");
            OutputTargetEntry(*document);
            EndOutputLine();
        }
    }
    for (const name_pattern_type& pattern : walk.patterns) {
        const bool missing = walk.data ? !pattern.object_visited : !pattern.document_visited;
        if (!missing) continue;
        ReportMessage(walk.data ? "CANTFIND" : "NODOC");
        object_name_type shown = pattern.name;
        // The name is shown as it was searched: a blank one was walked as a star.
        if (IsBlankName(shown.name)) shown.name = MakeName16("*");
        OutputObjectName(shown, walk.data ? walk.type : walk.document_type);
        if (pattern.range) {
            OutputString(" - ");
            OutputString(TrimRightName(pattern.high));
        }
        EndOutputLine();
    }
}

// Reads the condition, the type and the names in the order they stand in the command. The type has
// to be known before the names, because ReadObjectNames enters targets under it.
bool ReadWalkRequest(object_walk_type& walk, bool data, bool document, bool respect) {
    walk.data = data;
    walk.document = document;
    walk.respect = respect;
    ParseCompareExpression(walk.terms);
    if (CommandStatus != 1) return false;
    ReadObjectTypeOption(MakeKey8("TYPE"), walk.type, TypeSeries);
    if (CommandStatus != 1) return false;
    // Clearing the lowest bit gives the even code of the object, and its document is the next one
    // up. A type of 6 or 7 thus gives 6 for the object and 7 for the document.
    walk.type = static_cast<std::uint8_t>(walk.type & ~1u);
    walk.document_type = static_cast<std::uint8_t>(walk.type + 1);
    walk.series = walk.type == TypeSeries;
    ReadObjectNames(walk);
    if (CommandStatus != 1) return false;
    // Comes after the names, in which a star or question mark may stand, and before the words that
    // follow them.
    SetWildcardMode(false);
    return true;
}

void RunSearch() {
    // Puts the former options back on whichever return is taken, so options given on one command
    // do not carry over to the next.
    const scoped_restore<search_options_type> options(SearchOptions);
    ParseCommandOptions();
    if (CommandStatus != 1) return;
    const search_options_type o = SearchOptions;
    object_walk_type walk;
    if (!ReadWalkRequest(walk, o.DATA, o.DOCUMENT, o.RESPECT)) return;

    search_run run;
    run.options = o;
    target_node* list = nullptr;
    std::string caption;
    const token_type& token = ReadOptionToken(MakeKey8("LISTNAME"));
    if (CommandStatus != 1) return;
    // The list is optional. A caption is looked for only after a list name, and any other token
    // leaves run.list false.
    if (token.kind == TokWord || token.kind == TokQualified) {
        ReadObjectOption(MakeKey8("LISTNAME"), TypeList, false, false, list);
        text_type caption_text = nullptr;
        ReadTextOption(MakeKey8("CAPTION"), caption_text);
        if (CommandStatus != 1) return;
        if (caption_text != nullptr) caption = TextToString(caption_text);
        run.list = list != nullptr;
    }
    if (!LocateWalkTargets(walk)) return;

    // Each part takes 16 places: up to 15 characters and a separator or blank. With bank and
    // version the longest entry is 15 + 1 + 15 + 1 + 15 = 47, which leaves one blank in a width of
    // 48.
    run.width = 16 + (o.BANK ? 16 : 0) + (o.VERSION ? 16 : 0);
    // The 4 is the indent written at the start of a line. A page 80 wide with entries of 16 gives
    // 76 / 16 = 4 columns; a page too narrow for one entry still gets one.
    run.columns = std::max<std::int32_t>((Output.settings.PAGE_WID - 4) / run.width, 1);
    if (Output.settings.SCROLL != ScrollFull && !Output.settings.MUTE) EjectPage();

    const visit_action visit = [&run](object_walk_type& w, int slot, target_node* object,
                                      target_node* document) {
        VisitSearchItem(run, w, slot, object, document);
    };
    WalkExactTargets(walk, visit);
    WalkNamePatterns(walk, visit);
    // Ends a line that is partly filled before any return or message, so that later output starts
    // on a line of its own.
    if (run.column > 0) EndOutputLine();
    // After a break or an error the result is incomplete, so no list is stored and no counts are
    // shown.
    const bool broken = BreakFlag.load() != 0;
    if (CommandStatus != 1 || broken) return;

    if (run.list) {
        // A search without matches still writes the list, with the word null as its text.
        // Otherwise the comma that followed the last entry is taken off.
        if (run.list_text.empty()) {
            run.list_text = "null";
        } else {
            run.list_text.pop_back();
        }
        const std::string_view refused = WriteList(*list, caption, run.list_text);
        if (!refused.empty()) OutputLine(refused);
        if (CommandStatus != 1) return;
    }
    ReportCountMessage("SEARCH", walk.examined);
    // The number selected is shown only with a condition; without one it would say nothing beyond
    // the number examined.
    if (!walk.terms.empty()) ReportCountMessage("SELECT", walk.matched);
    if (run.limit_reached) ReportMessage("LIMIT1");
    if (run.list_full) ReportMessage("LIMIT2");
    ReportMissingNames(walk);
}

}  // namespace quorin
