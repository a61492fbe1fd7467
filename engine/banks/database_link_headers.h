// The link's state: the lists of the headers the searches found, whose 1-based indexes the
// targets of database banks keep in their records, the texts SQLMSG and SQLROW give back, the
// since-date of searches; and how a header is bound to the driver's records and checked.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "banks/database_link_library.h"
#include "dbdrivers/cvn_api.h"

namespace quorin {

struct target_node;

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

// The series of one version of a database bank as one search of the current command found
// them, so that a command looking up many series of a version asks the database once: a name
// it holds is stored with that header, a name it lacks is not stored, and a name the command
// wrote since is asked for again.
struct series_directory {
    int slot = 0;
    std::string version;
    std::int32_t lookups = 0;       // lookups of the version by name in this command
    std::int32_t next_search = 16;  // the lookup at which the version is searched (again)
    bool complete = false;          // series holds every series of the version
    std::unordered_map<std::string, series_header_record> series;
    std::unordered_set<std::string> written;
};

// The link's state. A target of a database bank keeps the 1-based index of its header in its
// record; the headers stay until the link closes.
struct database_link_type {
    // Kept where they were put as more come (a reader may hold one while a search adds more),
    // and grown without copying the thousands a listing brings.
    std::deque<series_header_record> series_headers;
    std::deque<object_header_record> object_headers;
    std::string sql_messages;      // of the last SQL statement, for SQLMSG
    std::string sql_row;           // the last row fetched
    std::uint16_t since_date = 0;  // packed; 0 = none
    bool found = false;            // a collection found an object in a database bank
    // By slot: a transaction of the current command is open on the bank's connection.
    std::array<bool, MaxOpenBanks + 1> in_transaction{};
    // Of the current command; dropped at its end and whenever a call may change which series
    // a version holds.
    std::vector<series_directory> series_directories;
};
extern database_link_type DatabaseLink;

const series_header_record* SeriesHeaderAt(std::int32_t index);
const object_header_record* ObjectHeaderAt(std::int32_t index);

namespace dblink {

struct series_binding {
    CvnNames names{};
    CvnSeriesText text{};
    CvnSeriesInfo info{};
    explicit series_binding(series_header_record& r) {
        names = {r.name, r.version};
        text = {r.label, 256,      &r.compact, &r.interpolate, &r.lineup, &r.decimals, r.units,
                256,     r.source, 256,        r.image,        256};
        info = {&r.release, &r.frequency, &r.update, &r.first, &r.last, &r.series_number};
    }
};

CvnObjectHeader BindObjectHeaderFields(object_header_record& r);
// A header kept in its list: its 1-based index.
std::int32_t SetGenericPoint(const series_header_record& record);
std::int32_t SetGenericObjectPoint(const object_header_record& record);
// Abandons the rest of a search so that the connection takes the next statement.
void ResetSearch(const cvn_routines& r, std::int32_t connection);
// The highest record version the engine reads for a type; a header above it is refused.
bool CheckRelease(std::int32_t release, std::uint8_t type, const target_node& target);
// The header a target's record points at; nullptr (reported, the command failed) when none.
const object_header_record* ObjectHeaderOf(const target_node& target);
const series_header_record* SeriesHeaderOf(const target_node& target);

}  // namespace dblink
}  // namespace quorin
