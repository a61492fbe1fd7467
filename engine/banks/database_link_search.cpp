// Searches of database banks: each call of the library's search is followed by reads of its
// rows until the driver says there are no more, or by a reset when the rest is not wanted.
#include "banks/database_link_search.h"

#include <algorithm>
#include <unordered_map>

#include "banks/database_link_headers.h"
#include "banks/database_link_library.h"
#include "banks/database_link_texts.h"
#include "banks/open_banks.h"
#include "banks/record_io.h"
#include "banks/targets.h"
#include "kernel/command_state.h"
#include "kernel/engine_base.h"
#include "kernel/messages.h"

namespace quorin {

using namespace dblink;

namespace {

// A name or version the driver compares as it is written: no blank, control, non-ASCII or
// wildcard character, so that a search row holding exactly that text is the object.
bool PlainName(std::string_view name) {
    // Needed because all_of is true for an empty range, which would let an empty name pass as
    // plain.
    if (name.empty()) return false;
    return std::all_of(name.begin(), name.end(), [](char ch) {
        const auto c = static_cast<unsigned char>(ch);
        return c > ' ' && c < 127 && c != '?' && c != '*';
    });
}

// Each lookup by name costs the database a round trip. At the 16th lookup of a version in a
// command, then at the 128th, 1024th ..., the version's series are read by one search of at
// most 64 rows a lookup made so far: a version of many more series than the command looks
// up is left to the lookups, and the rows read in vain stay a small share of their cost.
constexpr std::int32_t DirectorySearchStep = 8;
// At the 16th lookup the search may read 16 * 64 = 1024 rows, at the 128th 8192.
constexpr std::int32_t DirectoryRowsPerLookup = 64;

// Reads every series of the directory's version (no since-date, as a lookup by name); false
// when the version holds more than the search reads, or the search failed (reported, the
// command failed).
bool SearchDirectory(const cvn_routines& r, const bank_type& bank, series_directory& d) {
    // Multiplied in 64 bits and then capped at 1 << 24, or 16,777,216 rows, so the narrowing to 32
    // bits cannot overflow.
    const std::int32_t limit = static_cast<std::int32_t>(
        std::min<std::int64_t>(std::int64_t{d.lookups} * DirectoryRowsPerLookup, 1 << 24));
    // The name is a wildcard for all series; the version is matched literally, since DirectoryFor
    // admits only plain ones.
    name_text object("*");
    name_text version_text(d.version);
    CvnNames names{object.data(), version_text.data()};
    message_buffer messages;
    std::int32_t result = r.find(bank.connection, CVN_SERIES, &names, nullptr, "", 0, nullptr,
                                 nullptr, nullptr, 1, limit, messages.data(), messages.size());
    if (!Succeeded("CvnFindSeries", result, messages)) return false;
    // Rows are gathered aside and moved into the directory at the end, so a search that fails
    // midway leaves the directory as it was.
    std::unordered_map<std::string, series_header_record> found;
    for (;;) {
        // Declared inside the loop so that a field the driver leaves unset does not keep the value
        // of the row before.
        series_header_record record;
        series_binding bound(record);
        messages = message_buffer{};
        result = r.next_series(bank.connection, &bound.names, &bound.text, &bound.info,
                               messages.data(), messages.size());
        if (result == CVN_NO_MORE_HEADERS) break;
        if (!Succeeded("CvnNextSeriesHeader", result, messages)) return false;
        // A name cut to the record's 16 characters is longer than any name looked up.
        found.emplace(std::string(record.name, TextLengthToNul(record.name, CVN_NAME_SIZE)),
                      record);
    }
    // As many series as the limit may mean that more were cut off, and then a name missing here
    // proves nothing. With a limit of 1024, exactly 1024 series are treated as too many.
    if (found.size() >= static_cast<std::size_t>(limit)) return false;
    d.series = std::move(found);
    // From here on, a name the directory lacks is taken as not stored.
    d.complete = true;
    return true;
}

// The directory of the version in slot, counting this lookup; null when lookups of it are
// not answered from one (outside a command, or a version the driver would not compare as
// written).
series_directory* DirectoryFor(int slot, const std::string& version) {
    // Directories serve one command, as the database may be changed by others between commands;
    // outside a command each lookup asks the database.
    if (!BankIo.command_open || !PlainName(version)) return nullptr;
    auto& all = DatabaseLink.series_directories;
    auto it = std::find_if(all.begin(), all.end(), [&](const series_directory& d) {
        return d.slot == slot && d.version == version;
    });
    if (it == all.end()) {
        all.push_back(series_directory{});
        // Adding an element can invalidate the iterator, so it is taken again.
        it = all.end() - 1;
        it->slot = slot;
        it->version = version;
    }
    // Counts lookups that end up asked by name too: the number decides when the next search is due
    // and how many rows it may read.
    ++it->lookups;
    return &*it;
}

// The lookup of a series answered from its version's directory, searched when its turn has
// come: true with index set (0: not stored) when it was.
bool LookUpInDirectory(const std::string& name, const std::string& version, int slot,
                       const cvn_routines& r, const bank_type& bank, std::int32_t& index) {
    series_directory* d = DirectoryFor(slot, version);
    // The name is tested after DirectoryFor has run, so a lookup of a name that is not plain still
    // counts for its version.
    if (d == nullptr || !PlainName(name)) return false;
    if (!d->complete && d->lookups >= d->next_search) {
        // Set before the search, so one that finds too many series is not repeated at the very
        // next lookup: at 16 lookups the next is due at 128, and then at 1024.
        d->next_search = d->lookups * DirectorySearchStep;
        if (!SearchDirectory(r, bank, *d)) return false;
    }
    // A series written since the directory was read may differ from the row kept here, so its name
    // goes back to a lookup in the database.
    if (!d->complete || d->written.count(name) != 0) return false;
    const auto it = d->series.find(name);
    // A complete directory without the name answers 0, which saves the round trip for series that
    // do not exist.
    index = it != d->series.end() ? SetGenericPoint(it->second) : 0;
    return true;
}

}  // namespace

void FindSeriesHeader(const Name16& name, const Name16& version, int slot, std::int32_t& index) {
    index = 0;
    if (CommandStatus == 0) return;
    const std::string n = Trimmed(name);
    const std::string v = Trimmed(version);
    const bank_type* bank = DatabaseBank(slot);
    const cvn_routines* r = bank != nullptr ? Routines() : nullptr;
    // A blank name or version finds nothing and is not an error; index stays 0.
    if (n.empty() || v.empty() || r == nullptr) return;
    // A directory search that failed also returns false, so the status is tested before asking
    // again by name.
    if (LookUpInDirectory(n, v, slot, *r, *bank, index) || CommandStatus == 0) return;
    name_text object(n);
    name_text version_text(v);
    CvnNames names{object.data(), version_text.data()};
    message_buffer messages;
    std::int32_t result = r->find(bank->connection, CVN_SERIES, &names, nullptr, "", 0, nullptr,
                                  nullptr, nullptr, 1, 0, messages.data(), messages.size());
    if (!Succeeded("CvnFindSeries", result, messages)) return;
    series_header_record record;
    series_binding bound(record);
    messages = message_buffer{};
    result = r->next_series(bank->connection, &bound.names, &bound.text, &bound.info,
                            messages.data(), messages.size());
    // The result set has ended with no row, so nothing is pending and no reset is needed.
    if (result == CVN_NO_MORE_HEADERS) return;
    if (!Succeeded("CvnNextSeriesHeader", result, messages)) return;
    index = SetGenericPoint(record);
    // One more read ends the result set; a second row of the name leaves rows pending,
    // which the connection must drop before it takes another statement.
    series_header_record scratch;
    series_binding extra(scratch);
    messages = message_buffer{};
    result = r->next_series(bank->connection, &extra.names, &extra.text, &extra.info,
                            messages.data(), messages.size());
    if (result == 0) {
        // A second row was found; the first one has already been taken as the answer.
        ResetSearch(*r, bank->connection);
    } else if (result != CVN_NO_MORE_HEADERS) {
        ShowMessages(result, messages);
        Fail("CvnNextSeriesHeader (clear)", result);
    }
}

// Tries the object types one after another, because the driver searches one type at a time, and
// stops at the first type that yields a row. On success type is set to the type found.
void FindObjectHeader(const Name16& name, const Name16& version, int slot, std::int32_t& index,
                      std::uint8_t& type) {
    index = 0;
    if (CommandStatus == 0) return;
    const std::string n = Trimmed(name);
    const std::string v = Trimmed(version);
    const bank_type* bank = DatabaseBank(slot);
    const cvn_routines* r = bank != nullptr ? Routines() : nullptr;
    if (n.empty() || r == nullptr) return;
    // Kept apart because type is overwritten on a hit, while the loop still compares codes with
    // what was asked for.
    const std::uint8_t requested = type;
    for (std::uint8_t code = 1; code <= 29 && index == 0 && CommandStatus != 0; ++code) {
        // Series have their own header layout and are left to FindSeriesHeader.
        if (code == TypeSeries) continue;
        const int database_type = DatabaseTypeCode(code);
        // Passes over types a database cannot hold, and types other than the one requested unless
        // any will do.
        if (database_type == 0 || (code != requested && requested != TypeAny)) continue;
        name_text object(n);
        name_text version_text(v);
        CvnNames names{object.data(), version_text.data()};
        const std::string type_name = DocumentTypeName(code);
        message_buffer messages;
        std::int32_t result =
            r->find(bank->connection, database_type, &names, nullptr, type_name.c_str(), 0, nullptr,
                    nullptr, nullptr, 1, 0, messages.data(), messages.size());
        if (!Succeeded("CvnFindObject", result, messages)) return;
        // Reads to the end even after a hit, which leaves the connection free for the next
        // statement. If several rows match, the last one is kept.
        for (;;) {
            object_header_record record;
            CvnObjectHeader header = BindObjectHeaderFields(record);
            messages = message_buffer{};
            result = r->next_object(bank->connection, database_type, &header, messages.data(),
                                    messages.size());
            if (result == CVN_NO_MORE_HEADERS) break;
            if (!Succeeded("CvnNextObjectHeader", result, messages)) return;
            index = SetGenericObjectPoint(record);
            type = code;
        }
    }
}

// Series are tried before other types when any type will do. The type is passed by value, so the
// caller is not told which one was found.
bool FindExternalObject(const Name16& name, const Name16& version, int slot, std::int32_t& index,
                        std::uint8_t type) {
    index = 0;
    if (type == TypeAny || type == TypeSeries) FindSeriesHeader(name, version, slot, index);
    if (index == 0 && type != TypeSeries) FindObjectHeader(name, version, slot, index, type);
    return index != 0;
}

namespace dblink {

void LocateTargetsOfDatabaseBank(int slot, bool listed) {
    // A node belongs to this bank if it is tied to its slot; a node tied to none is tried too,
    // provided the bank is listed.
    auto matches = [&](const target_node& node) {
        return node.bank_slot == slot || (node.bank_slot == 0 && listed);
    };
    // The tree has two levels here: versions at the root and, under each, the names wanted from
    // it.
    for (target_node* v = TargetMemory.root; v != nullptr && CommandStatus != 0; v = v->next) {
        if (!matches(*v)) continue;
        const Name16 version = TargetKeyName(v->key);
        for (target_node* n = v->child; n != nullptr && CommandStatus != 0; n = n->next) {
            // A name already found keeps its bank, so the bank asked first wins.
            if (!matches(*n) || n->found != 0) continue;
            std::int32_t index = 0;
            if (FindExternalObject(TargetKeyName(n->key), version, slot, index, n->type)) {
                n->found = 1;
                n->record = index;
                // Ties the name to this bank, so that later reads use the same connection as its
                // header.
                n->bank_slot = static_cast<std::uint8_t>(slot);
            }
        }
    }
}

// After an object was written: its header found again, so that the target reads it back.
void FindWrittenObject(target_node& target, int slot) {
    if (CommandStatus == 0) return;
    std::int32_t index = 0;
    // A local copy, because FindObjectHeader writes to its type argument and the target's own type
    // must stay.
    std::uint8_t type = target.type;
    if (target.type == TypeSeries) {
        FindSeriesHeader(ObjectName(target), VersionName(target), slot, index);
    } else {
        FindObjectHeader(ObjectName(target), VersionName(target), slot, index, type);
    }
    target.bank_slot = static_cast<std::uint8_t>(slot);
    target.record = index;
    // Index 0 means no header was found; the target keeps the slot but counts as not found.
    target.found = index != 0 ? 1 : 0;
}

// Puts the name on the written list of each directory of the slot. LookUpInDirectory then declines
// it, and FindSeriesHeader asks the database.
void NoteSeriesWritten(int slot, const Name16& name) {
    // Whatever version it went to: a name asked for again costs one lookup, a name answered
    // from a stale directory a failed write.
    for (series_directory& d : DatabaseLink.series_directories)
        if (d.slot == slot) d.written.insert(Trimmed(name));
}

// Slot 0 drops the directories of all banks. The lookup counts go with them, so counting towards
// the next search starts again.
void ForgetSeriesDirectories(int slot) {
    auto& all = DatabaseLink.series_directories;
    std::erase_if(all, [slot](const series_directory& d) { return slot == 0 || d.slot == slot; });
}

}  // namespace dblink

// Collects the names of one type in a version as a comma-separated text, with their number in
// count. A maximum of 0 or less sets no limit.
void FindDatabaseObject(int slot, const Name16& version, std::uint8_t type, std::int32_t& count,
                        std::string& text, std::int32_t maximum) {
    count = 0;
    text.clear();
    if (CommandStatus == 0) return;
    const int database_type = DatabaseTypeCode(type);
    const bank_type* bank = DatabaseBank(slot);
    const cvn_routines* r = bank != nullptr ? Routines() : nullptr;
    if (database_type == 0 || r == nullptr) return;
    name_text object("*");
    name_text version_text(Trimmed(version));
    CvnNames names{object.data(), version_text.data()};
    const std::string type_name = DocumentTypeName(type);
    message_buffer messages;
    std::int32_t result =
        r->find(bank->connection, database_type, &names, nullptr, type_name.c_str(), 0, nullptr,
                nullptr, nullptr, 1, 0, messages.data(), messages.size());
    if (!Succeeded(database_type == CVN_SERIES ? "CvnFindSeries" : "CvnFindObject", result,
                   messages))
        return;
    for (;;) {
        messages = message_buffer{};
        // Points into whichever record this pass fills; both live until the end of the pass, where
        // the name is copied.
        const char* found = nullptr;
        series_header_record series;
        object_header_record object_record;
        if (database_type == CVN_SERIES) {
            series_binding bound(series);
            result = r->next_series(bank->connection, &bound.names, &bound.text, &bound.info,
                                    messages.data(), messages.size());
            found = series.name;
        } else {
            CvnObjectHeader header = BindObjectHeaderFields(object_record);
            result = r->next_object(bank->connection, database_type, &header, messages.data(),
                                    messages.size());
            found = object_record.name;
        }
        if (result == CVN_NO_MORE_HEADERS) break;
        if (!Succeeded(database_type == CVN_SERIES ? "CvnNextSeriesHeader" : "CvnNextObjectHeader",
                       result, messages))
            return;
        if (!text.empty()) text += ',';
        ++count;
        // The row past the maximum is counted but not named: with a maximum of 3 and names A, B,
        // C, D the text is "A,B,C,LIMIT_REACHED" and count is 4.
        if (maximum > 0 && count > maximum) {
            text += "LIMIT_REACHED";
            // Rows are still pending, and the connection must drop them before it takes another
            // statement.
            ResetSearch(*r, bank->connection);
            break;
        }
        for (std::size_t i = 0; i < CVN_NAME_SIZE && found[i] != '\0'; ++i) {
            const auto c = static_cast<unsigned char>(found[i]);
            // The name ends at the first blank or control character, so padding from the driver
            // does not get into the list.
            if (c < 33 || c > 127) break;
            text += found[i];
        }
    }
}

namespace {

// A pattern's 15 name positions as text, without trailing blanks.
std::string KeyText(const BankKey& key) {
    std::string text;
    // The last byte of a key is left out because it holds the type and not a part of the name.
    for (int i = 0; i < BankKeySize - 1; ++i) {
        const auto c = static_cast<char>(key[static_cast<std::size_t>(i)]);
        text += c == '\0' ? ' ' : c;
    }
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

std::string PositionalText(const BankKey& pattern, const BankKey& mask) {
    std::string text;
    for (int i = 0; i < BankKeySize - 1; ++i) {
        const auto at = static_cast<std::size_t>(i);
        // A mask byte of 255 marks a position that must match; the others become the one-character
        // wildcard. Pattern AXC with mask 255, 0, 255 gives A?C.
        text += mask[at] == 255 ? static_cast<char>(pattern[at]) : '?';
    }
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

std::string PatternText(const BankKey& pattern, const BankKey& low, const BankKey& mask,
                        std::uint8_t mode) {
    switch (mode) {
        case 1:
            return PositionalText(pattern, mask);
        case 3:
            // For a range the low end stands as the name; MapExternalObjectNames supplies the high
            // end separately.
            return KeyText(low);
        default:
            // A general pattern goes as written: its low key ends at the first wildcard.
            return KeyText(pattern);
    }
}

}  // namespace

database_search_names MapExternalObjectNames(const BankKey& name, const BankKey& name_low,
                                             const BankKey& name_mask, const BankKey& version,
                                             const BankKey& version_low,
                                             const BankKey& version_mask, const BankKey& name_high,
                                             std::uint8_t name_mode, std::uint8_t version_mode) {
    database_search_names out;
    out.name = PatternText(name, name_low, name_mask, name_mode);
    // A version in range mode is sent as its written pattern, because the search names have a
    // range end for the object name alone.
    out.version =
        PatternText(version, version_low, version_mask, version_mode == 3 ? 0 : version_mode);
    if (name_mode == 3) {
        out.range = true;
        out.range_end = KeyText(name_high);
    }
    // The type sits in the last byte of the name key; a '?' or a zero there asks for any type.
    const std::uint8_t type_byte = name[BankKeySize - 1];
    out.type = type_byte == '?' || type_byte == 0 ? TypeAny : type_byte;
    return out;
}

// Runs one search and hands each row to the action. The result is false on failure, and true when
// the rows ran out, the action asked to stop, or just a count was wanted.
bool SearchDatabaseObjects(int slot, std::uint8_t type, const database_search_names& search,
                           const database_search_call& call, const database_row_action& action) {
    // Cleared before the status test, so the caller does not read an old count after a failed
    // command.
    if (call.count != nullptr) *call.count = 0;
    if (CommandStatus == 0) return false;
    const int database_type = DatabaseTypeCode(type);
    const bank_type* bank = DatabaseBank(slot);
    const cvn_routines* r = bank != nullptr ? Routines() : nullptr;
    if (database_type == 0 || r == nullptr) return false;
    name_text object(search.name);
    name_text version(search.version);
    name_text range_end(search.range_end);
    CvnNames names{object.data(), version.data()};
    // Both ends of a range share one version text: the range runs over names, within the same
    // version pattern.
    CvnNames upper{range_end.data(), version.data()};
    const std::string type_name = DocumentTypeName(type);
    CvnTimestamp since{};
    if (DatabaseLink.since_date != 0) {
        // The packed date has the day in the low 5 bits, the month in the next 4 and the years
        // since 1980 above them: 5231 splits into 10, 3 and 15, for year 1990, month 3, day 15.
        since.year = 1980 + (DatabaseLink.since_date >> 9);
        since.month = (DatabaseLink.since_date >> 5) & 15;
        since.day = DatabaseLink.since_date & 31;
    }
    message_buffer messages;
    // A null upper name means no range, and a null timestamp means no limit by date.
    std::int32_t result = r->find(
        bank->connection, database_type, &names, search.range ? &upper : nullptr, type_name.c_str(),
        search.range ? 1 : 0, call.tree, DatabaseLink.since_date != 0 ? &since : nullptr,
        call.count, call.rows ? 1 : 0, call.limit, messages.data(), messages.size());
    ShowMessages(result, messages);
    if (result != 0) {
        const std::string_view routine = !call.routine.empty() ? call.routine
                                         : call.rows           ? "CvnFindObject"
                                                               : "CvnCountObject";
        // The caller chooses whether a failed search fails the command or just leaves an rc line;
        // the return value is false either way.
        if (call.failure_ends_command)
            Fail(routine, result);
        else
            RcLine(routine, result);
        return false;
    }
    // The find call has already filled the count, and no rows were asked for.
    if (!call.rows) return true;
    for (;;) {
        messages = message_buffer{};
        std::int32_t index = 0;
        Name16 name = BlankName16;
        Name16 version_name = BlankName16;
        if (database_type == CVN_SERIES) {
            series_header_record record;
            series_binding bound(record);
            result = r->next_series(bank->connection, &bound.names, &bound.text, &bound.info,
                                    messages.data(), messages.size());
            if (result == 0) {
                index = SetGenericPoint(record);
                name = HeaderName(record.name);
                version_name = HeaderName(record.version);
            }
        } else {
            object_header_record record;
            CvnObjectHeader header = BindObjectHeaderFields(record);
            result = r->next_object(bank->connection, database_type, &header, messages.data(),
                                    messages.size());
            if (result == 0) {
                index = SetGenericObjectPoint(record);
                name = HeaderName(record.name);
                version_name = HeaderName(record.version);
            }
        }
        if (result == CVN_NO_MORE_HEADERS) return true;
        if (result != 0) {
            ShowMessages(result, messages);
            Fail(database_type == CVN_SERIES ? "CvnNextSeriesHeader" : "CvnNextObjectHeader",
                 result);
            return false;
        }
        // Set once a row has been read, so a search without rows leaves the flag as it was.
        DatabaseLink.found = true;
        // An action that returns false ends the search early. That is not an error: the result
        // stays true unless the action failed the command.
        if (!action(name, version_name, type, index) || CommandStatus == 0) {
            if (CommandStatus != 0) ResetSearch(*r, bank->connection);
            return CommandStatus != 0;
        }
    }
}

bool SearchDatabaseObjects(int slot, std::uint8_t type, const database_search_names& search,
                           std::int32_t limit, std::int32_t* count,
                           const database_row_action& action) {
    database_search_call call;
    call.limit = limit;
    call.count = count;
    // A count pointer turns this into a counting call: no rows are read and the action is not
    // called. Without it the rows are read.
    call.rows = count == nullptr;
    return SearchDatabaseObjects(slot, type, search, call, action);
}

bool DatabaseVersionList(int slot, std::string_view pattern, std::string& list,
                         std::int32_t& count) {
    list.clear();
    count = 0;
    if (CommandStatus == 0) return false;
    const bank_type* bank = DatabaseBank(slot);
    const cvn_routines* r = bank != nullptr ? Routines() : nullptr;
    if (r == nullptr) return false;
    // Cut to the 15 characters of a name, and copied because the view may lack an ending NUL.
    const std::string mask(pattern.substr(0, 15));
    std::vector<char> text(DatabaseMessageSize, '\0');
    message_buffer messages;
    const std::int32_t result =
        r->version_list(bank->connection, mask.c_str(), text.data(), DatabaseMessageSize, &count,
                        messages.data(), messages.size());
    ShowMessages(result, messages);
    if (result != 0) {
        ReportErrorLine({" ** CvnGetVersionList rc=", std::to_string(result)});
        CommandStatus = 0;
        // The driver received a pointer to count and may have written to it before failing.
        count = 0;
        return false;
    }
    // The length is bounded by the buffer's size, so a list that fills it without a NUL is still
    // read within bounds.
    list.assign(text.data(), TextLengthToNul(text.data(), text.size()));
    return true;
}

}  // namespace quorin
