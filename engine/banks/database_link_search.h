// Finding the objects of database banks: one object by name and version, the names of one
// type in a version, the searches the name patterns and conditions of the data commands
// make, and the list of versions. Each header found is kept in the link's header lists.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "banks/bank_format.h"
#include "dbdrivers/cvn_api.h"
#include "kernel/engine_types.h"

namespace quorin {

struct target_node;

// The series of that name and version: the 1-based index of its header, 0 when not found.
// Inside a command, many lookups of one version are answered from one search of it (see
// series_directory).
void FindSeriesHeader(const Name16& name, const Name16& version, int slot, std::int32_t& index);
// Any other object of the requested type (30: any type the database stores); the index of
// its header, 0 when not found; type is set to the type found.
void FindObjectHeader(const Name16& name, const Name16& version, int slot, std::int32_t& index,
                      std::uint8_t& type);
// A series first (type 30 or SERIES), then the other types.
bool FindExternalObject(const Name16& name, const Name16& version, int slot, std::int32_t& index,
                        std::uint8_t type);
// The names of one type in one version, comma-separated; with maximum above 0 the row after
// the maximum is "LIMIT_REACHED" and the search is given up.
void FindDatabaseObject(int slot, const Name16& version, std::uint8_t type, std::int32_t& count,
                        std::string& text, std::int32_t maximum);

// The texts of a database search made from split name patterns (SplitNamePattern's low
// key, mask and mode, 0 exact, 1 positional, 2 general, 3 range with high as the last
// name): positional patterns keep their literal positions and put "?" elsewhere; general
// patterns go as written; ranges go as their two ends. type is 30 when the pattern's type
// byte is a wildcard, else that type.
struct database_search_names {
    std::string name;
    std::string version;
    std::string range_end;
    bool range = false;
    std::uint8_t type = 30;
};
database_search_names MapExternalObjectNames(const BankKey& name, const BankKey& name_low,
                                             const BankKey& name_mask, const BankKey& version,
                                             const BankKey& version_low,
                                             const BankKey& version_mask, const BankKey& name_high,
                                             std::uint8_t name_mode, std::uint8_t version_mode);
// One object a search found: its name, version, type code and header index.
using database_row_action = std::function<bool(const Name16& name, const Name16& version,
                                               std::uint8_t type, std::int32_t index)>;
// How one search is made.
struct database_search_call {
    std::int32_t limit = 0;                 // rows at most; 0: no limit
    std::int32_t* count = nullptr;          // the number of objects whose names match
    bool rows = true;                       // false: only count
    const ::CvnSearchNode* tree = nullptr;  // a condition the database applies
    std::string_view routine;               // the rc line's name of a failed search call
    bool failure_ends_command = true;       // false: a failed search call is its lines only
};
// Runs the search for one engine type code (documents: an odd code) on the bank in slot;
// each row's header is kept and given to action, which returns false to stop early (the
// search is then reset). A row's name and version end at their first blank, control or
// non-ASCII character. The since-date of the link applies when set. False when the search
// failed (reported); a row that cannot be read always ends the command.
bool SearchDatabaseObjects(int slot, std::uint8_t type, const database_search_names& names,
                           const database_search_call& call, const database_row_action& action);
// The same with a row limit and, given count, counting only.
bool SearchDatabaseObjects(int slot, std::uint8_t type, const database_search_names& names,
                           std::int32_t limit, std::int32_t* count,
                           const database_row_action& action);

// The versions whose names match pattern, comma-separated, and their number. False when
// the list could not be read (reported).
bool DatabaseVersionList(int slot, std::string_view pattern, std::string& list,
                         std::int32_t& count);

namespace dblink {

// The targets of the command not found yet, looked for in the database bank in slot (and,
// when listed, those that name no bank).
void LocateTargetsOfDatabaseBank(int slot, bool listed);
// After an object was written: its header found again, so that the target reads it back.
void FindWrittenObject(target_node& target, int slot);
// A series of the bank in slot was written by this command: its name is asked for again.
void NoteSeriesWritten(int slot, const Name16& name);
// The command's series directories of the bank in slot (0: of every bank) forgotten, after a
// call that may have changed which series a version holds, and at a command's end.
void ForgetSeriesDirectories(int slot);

}  // namespace dblink
}  // namespace quorin
