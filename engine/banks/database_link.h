// The link to database banks: opening and closing them over the data-source library
// (libcorvane.so, loaded when the first database bank is opened), the searches that find
// their series and other objects, the header lists those searches fill, reading and writing
// object bodies, deleting, the SQL functions and the connection description. Lines the
// driver sends go out as error lines (" ** ") or as bank notices (four blanks); nothing here
// prints or reads a token.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "banks/bank_format.h"
#include "dbdrivers/cvn_api.h"
#include "kernel/engine_types.h"

namespace quorin {

struct series_write;
struct target_node;
struct write_modes_type;

// Every call passes a message buffer of this size.
inline constexpr int DatabaseMessageSize = 5000;
// Structures and documents are read into at most this many records.
inline constexpr int MaxDatabaseRecords = 32;

// The routines of the data-source library, looked up once. Tests put a fake in their place.
struct cvn_routines {
    decltype(&CvnConnect) connect = nullptr;
    decltype(&CvnDisconnect) disconnect = nullptr;
    decltype(&CvnQConnection) describe = nullptr;
    decltype(&CvnResetConnection) reset = nullptr;
    decltype(&CvnGetWriteable) writeable = nullptr;
    decltype(&CvnFindObject) find = nullptr;
    decltype(&CvnNextSeriesHeader) next_series = nullptr;
    decltype(&CvnNextObjectHeader) next_object = nullptr;
    decltype(&CvnGetSeriesObs) read_values = nullptr;
    decltype(&CvnPutNewSeries) put_new_series = nullptr;
    decltype(&CvnModifySeries) modify_series = nullptr;
    decltype(&CvnDeleteObject) delete_object = nullptr;
    decltype(&CvnRenameObject) rename_object = nullptr;
    decltype(&CvnRenameVersion) rename_version = nullptr;
    decltype(&CvnPutStructure) put_structure = nullptr;
    decltype(&CvnGetStructureFields2) read_structure = nullptr;
    decltype(&CvnPutDocument) put_document = nullptr;
    decltype(&CvnGetDocumentStrings2) read_document = nullptr;
    decltype(&CvnPutList) put_list = nullptr;
    decltype(&CvnGetListContents) read_list = nullptr;
    decltype(&CvnPutMatrix) put_matrix = nullptr;
    decltype(&CvnGetMatrixCells) read_matrix = nullptr;
    decltype(&CvnGetVersionList) version_list = nullptr;
    decltype(&CvnSqlExec) sql_exec = nullptr;
    decltype(&CvnSqlGetRow) sql_row = nullptr;
    decltype(&CvnGetStaticData) static_data = nullptr;
    decltype(&CvnGetStaticDataDated) static_data_dated = nullptr;
};
// Tests only: these routines instead of the library's (nullptr: the library again).
void SetDatabaseRoutinesForTest(const cvn_routines* routines);

// One series found: the fields the series header routine fills, in its order.
struct series_header_record {
    char name[CVN_NAME_SIZE] = {};
    char version[CVN_NAME_SIZE] = {};
    std::int32_t release = 0;
    char label[256] = {};
    CvnTimestamp update{};
    std::int32_t compact = 0;
    std::int32_t interpolate = 0;
    std::int32_t lineup = 0;
    std::int32_t decimals = 0;
    char units[256] = {};
    char source[256] = {};
    char image[256] = {};
    std::int32_t frequency = 0;
    CvnTimestamp first{};
    CvnTimestamp last{};
    std::int32_t series_number = 0;
};

// One structure, document, list or matrix found.
struct object_header_record {
    char name[CVN_NAME_SIZE] = {};
    char version[CVN_NAME_SIZE] = {};
    char type_name[18] = {};
    std::int32_t release = 0;
    char label[256] = {};
    CvnTimestamp update{};
    std::int32_t object_number = 0;
    std::int32_t elements = 0;
    std::int32_t rows = 0;
    std::int32_t columns = 0;
};

// The link's state. A target of a database bank keeps the 1-based index of its header in its
// record; the headers stay until the link closes.
struct database_link_type {
    std::vector<series_header_record> series_headers;
    std::vector<object_header_record> object_headers;
    std::string sql_messages;      // of the last SQL statement, for SQLMSG
    std::string sql_row;           // the last row fetched
    std::uint16_t since_date = 0;  // packed; 0 = none
    bool found = false;            // a collection found an object in a database bank
};
extern database_link_type DatabaseLink;

// The database object type of an engine type code; 0 when a database bank does not store it.
int DatabaseTypeCode(std::uint8_t type);

// ---- Opening and closing -----------------------------------------------------------------

struct database_open_request {
    filename file;
    Name16 bank_name = MakeName16("");
};
struct database_open_options {
    bool PRIMARY = false;
    bool PROTECT = false;
    bool AUTO = true;
    std::string login;
    filename driver;
};
// OPEN with EXTERNAL: checks the requests against the open banks and opens each.
void OpenExternalBanks(const std::vector<database_open_request>& requests,
                       const database_open_options& options);
// Disconnects a database bank (its slot stays); reports a failure but goes on.
void DisconnectDatabaseBank(int slot);
// The bank of that name closed and its slot given back; false when none is open by it.
bool RemoveBankByName(const Name16& name);

void InitDatabaseLink();
// Shut-down: the header lists and the SQL row dropped, every database bank disconnected.
void CloseDatabaseLink();

// ---- Finding objects ---------------------------------------------------------------------

// The series of that name and version: the 1-based index of its header, 0 when not found.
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

// ---- Reading and writing -----------------------------------------------------------------

const series_header_record* SeriesHeaderAt(std::int32_t index);
const object_header_record* ObjectHeaderAt(std::int32_t index);

// Label and packed date of any object of a database bank.
void ReadExternalObjectHeader(const target_node& target, std::string& label, std::int32_t& date);
// Frequency and stored range of a series, with its label and source on request.
void ReadExternalSeriesHeader(const target_node& target, std::string* label, std::string* source,
                              std::int32_t& first, std::int32_t& last, std::int32_t& frequency);
// The stored values of first..last into the target's pool series, as far as it holds them.
void ReadExternalSeriesValues(const target_node& target, std::int32_t first, std::int32_t last);
// The stored values of first and the periods after it, as many as values holds (NA where
// nothing is stored).
void ReadExternalObservations(const target_node& target, std::int32_t first,
                              std::span<double> values);
// What a series write did: the stored range, as the database holds it afterwards.
struct database_series_write {
    bool written = false;
    bool created = false;
    bool refused = false;  // refused under the write modes (reported by key)
    std::int32_t first = 0;
    std::int32_t last = 0;
    std::int32_t missing = 0;
};
// Stores the series handed down under the write modes (put_series for database banks).
// With read_back the stored header is found again, so the target holds it and the outcome's
// range is the stored one; without, the target forgets the object (one round trip fewer) and
// the range is the one written.
database_series_write WriteExternalSeries(target_node& target, const series_write& series,
                                          const write_modes_type& modes);
// One field of a structure as it crosses.
struct database_field {
    Name16 name = MakeName16("");
    std::string label;
    std::int32_t length = 0;
    char format = ' ';
};
void WriteExternalStructure(target_node& target, std::span<const database_field> fields);
void ReadExternalStructure(const target_node& target, std::vector<database_field>& fields);
void WriteExternalDocument(target_node& target, std::span<const std::string> lines);
void ReadExternalDocument(const target_node& target, std::vector<std::string>& lines);
void WriteExternalList(target_node& target, std::string_view label, std::string_view list);
void ReadExternalList(const target_node& target, std::string& list);
void WriteExternalMatrix(target_node& target, std::string_view label, std::int32_t rows,
                         std::int32_t columns, std::span<const double> cells);
void ReadExternalMatrixSize(const target_node& target, std::int32_t& rows, std::int32_t& columns);
void ReadExternalMatrix(const target_node& target, std::span<double> cells);
void DeleteExternalObject(const target_node& target);
// Renames an object (version: the old name's) or a version in the bank of slot. 1 when
// renamed, 0 when nothing of the name was found (nothing reported), -1 on a failure
// (reported, the command status cleared).
int RenameExternalObject(int slot, const Name16& name, const Name16& version, std::uint8_t type,
                         const Name16& new_name);
int RenameExternalVersion(int slot, const Name16& version, const Name16& new_version);

// ---- SQL and description -----------------------------------------------------------------

// "SUCCEED" or "FAIL"; the messages are kept for SQLMSG.
std::string DatabaseSqlExec(int slot, std::string_view statement);
// "YES" with the row kept, or "NO".
std::string DatabaseSqlGetRow(int slot);
// The static data item of code and data type (at date when given): its text; a failure
// shows the driver's message and the rc line and clears the command status.
std::string DatabaseStaticData(int slot, std::string_view code, std::string_view data_type,
                               std::optional<std::string_view> date);
// The driver's one-line description of the connection.
std::string DatabaseConnectionText(int slot);

// ---- Conversions and messages ------------------------------------------------------------

// Shows the driver's message text: " ** " lines when result is non-zero, else notices.
void ShowDatabaseMessage(std::int32_t result, const char* messages);
// The lines ShowDatabaseMessage would show, each with its lead.
std::vector<std::string> DatabaseMessageLines(std::int32_t result, const char* messages);
std::size_t TextLengthToNul(const char* text, std::size_t size);
// A period at frequency to the first day that lies in it, at 12:00:00 (or time given).
CvnTimestamp PeriodToTimestamp(std::int32_t period, std::int32_t frequency, std::int32_t hour = 12,
                               std::int32_t minute = 0, std::int32_t second = 0);
std::int32_t TimestampToPeriod(const CvnTimestamp& time, std::int32_t frequency);
std::uint16_t TimestampToPackedDate(const CvnTimestamp& time);

}  // namespace quorin
