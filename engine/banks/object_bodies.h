// Object bodies: how a series written now meets the one already stored (the DATABANK write
// options, whose variables the settings unit keeps), put_series, the only way a series is stored
// (it takes the values from its caller; it never reads them from the series pool), and the
// readers and writers of the series, matrix, list, document and structure bodies. Records are
// read and written through record_io; an object's place in the index is index.h's. Equation
// records are read by equation_bodies.h.
//
// Every operation does nothing while CommandStatus is 0; a failure has been reported when it
// returns with CommandStatus cleared. Counts and lengths read from a bank are checked against
// what the record's chain can hold before anything is allocated or read for them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/engine_base.h"
#include "kernel/engine_types.h"
#include "kernel/texts.h"

namespace quorin {

struct settings_request_type;
struct write_modes_type;
struct target_node;

// The head of the series record last read by ReadObjectHeader, which ReadSeriesValues
// continues from.
struct stored_series_head {
    bool valid = false;
    std::int32_t frequency = 0;
    std::int32_t first = 0;
    std::int32_t last = 0;
};

// The texts and head of the native series record that ReadObjectHeader last opened with both
// texts. A rewrite of that record in the same command takes them instead of reading the
// record a second time; they stand only while the command stamp, the bank's rewrite count
// and IndexChanges are what they were when the record was read.
struct read_series_texts {
    bool valid = false;
    std::uint8_t slot = 0;
    std::int32_t record_block = 0;
    std::int32_t command_stamp = 0;
    std::int32_t rewrites = 0;
    std::uint64_t index_changes = 0;
    std::string label;
    std::string source;
    std::int32_t frequency = 0;
    std::int32_t first = 0;
    std::int32_t last = 0;
};

struct object_bodies_type {
    stored_series_head head;
    read_series_texts texts;
};
extern object_bodies_type ObjectBodies;

// Start-up: no series head read.
void InitObjectBodies();

// The DATABANK write options OVERWRIT, CREATE, UPDATE and MODIFY (the GLOBAL class shows the
// same variables, Settings.write_modes) for every kind of settings request.
void DefineDatabankOptions(settings_request_type& request);
// The DATABANK write options back to their defaults.
void ResetDatabankOptions();

// ---- Series ------------------------------------------------------------------------------

// A series to store, as the command hands it down: the periods asked for, the values it holds
// (one a period from held_first; a period outside them is NA), where the series was found and
// its texts. Outside MODIFY=REPLACE every held period is written as well as first..last.
struct series_write {
    std::int32_t first = 0;
    std::int32_t last = 0;
    std::int32_t held_first = 0;
    std::span<const double> values;
    // The frequency the values were read at (0: none). A database bank stores it; a native
    // bank stores the session's frequency.
    std::int32_t frequency = 0;
    // The bank the series was found in (0: none, the primary bank) and its record there
    // (0: a new object).
    std::uint8_t bank_slot = 0;
    std::int32_t record_block = 0;
    // A missing text keeps the stored one of an existing series and is written empty for a
    // new one.
    std::optional<std::string_view> source;
    std::optional<std::string_view> label;
    // The series' own bank is treated as protected: its stored copy stays and the series
    // becomes a new object of the primary bank.
    bool protect_bank = false;
    // Without read_back a series written to a database bank is not found again there (see
    // WriteExternalSeries): for a caller that forgets the series at once.
    bool read_back = true;

    bool holds_values() const { return !values.empty(); }
    std::int64_t held_last() const {
        return std::int64_t{held_first} + static_cast<std::int64_t>(values.size()) - 1;
    }
    // The value of period t; NA outside the held periods.
    double value_at(std::int64_t t) const {
        const std::int64_t i = t - held_first;
        return i < 0 || i >= static_cast<std::int64_t>(values.size())
                   ? NA
                   : values[static_cast<std::size_t>(i)];
    }
};

// What put_series did: the range it wrote with its missing values, whether the series is a
// new object, or why it refused (the caller shows the refusal), and what a command that holds
// the series in memory needs to keep its copy in step with the bank.
struct put_series_result {
    bool written = false;
    bool created = false;  // a new object; false when a stored one was replaced or merged
    std::int32_t first = 0;
    std::int32_t last = 0;
    std::int32_t missing = 0;
    // A plain line saying the series could not be written (no message key for it).
    std::string_view failure;
    // The refusal under the write modes was reported by key; the target completes its line.
    bool refused = false;

    // The periods written (the stored range may differ in a database bank) and where the
    // series is stored now.
    std::int32_t written_first = 0;
    std::int32_t written_last = 0;
    std::uint8_t bank_slot = 0;
    std::int32_t record_block = 0;
    // The series became a new object of the primary bank, found before the protected copy.
    bool moved = false;
    // What the command held no longer stands for the stored object: a failure, a refusal, or
    // a series not read back. Without read_back every copy of the series in bank_slot is
    // stale as well (copies_stale).
    bool stale = false;
    bool copies_stale = false;
    // When stored values were kept over what was handed down (MODIFY=EXTEND, or EXTRACT
    // over missing values): the values written, from merged_first on.
    std::int32_t merged_first = 0;
    std::vector<double> merged;
};

// Whether the write modes let an object be written where one is stored (exists) or not; when
// they do not, the refusal (CREATE, EXISTS or UPDATE) is reported as the command's error.
bool WriteAllowedByModes(const write_modes_type& modes, bool exists);

// Stores the series in its bank (the primary bank when it has none) under the write modes.
// Nothing is printed: the caller shows the result (ShowPutSeries), and a command that holds
// the series in the pool brings its copy in step (StorePoolSeries does both halves).
put_series_result put_series(target_node& target, const series_write& series,
                             const write_modes_type& modes);
// The native write behind put_series, for a series whose bank is native.
put_series_result WriteSeriesRecord(target_node& target, const series_write& series,
                                    const write_modes_type& modes);
// Gives the room of a result's merged values back once they are used, for the next rewrite's
// merge to fill instead of allocating its own; the values are left empty.
void GiveBackMergedRoom(std::vector<double>& merged);

// Reads the head of a stored series: with open the record is opened first (label kept with
// read_label); the source text is read (read_source) or skipped; then the frequency code and
// the first and last period. A value width other than 8, or more values than the chain can
// hold, is bank damage. The head is kept for ReadSeriesValues; a native record opened here with
// both texts read is also kept for its rewrite (read_series_texts).
void ReadObjectHeader(const target_node& target, std::string& label, std::string& source,
                      bool read_source, bool read_label, bool open, std::int32_t& frequency,
                      std::int32_t& first, std::int32_t& last);
// After ReadObjectHeader: fills the target's pool series over first..last with the stored
// values; periods outside the stored range become NA. Periods the pool series does not hold
// are not touched.
void ReadSeriesValues(const target_node& target, std::int32_t first, std::int32_t last);
// Opens any object record for reading, with its label and date stamp.
void OpenObjectRecord(const target_node& target, std::string& label, std::int32_t& date);

// ---- Matrices ----------------------------------------------------------------------------

// Writes rows x columns values (row after row), which values must hold, as the target's body.
// With forget the target's pool copy is dropped afterwards. A command's pool matrix is written
// through series_store.h.
void WriteMatrixValues(target_node& target, std::string_view label, std::int32_t rows, bool forget,
                       std::span<const double> values, std::int32_t columns);
// After the record is opened: the stored size, checked against the chain (0 x 0 on damage).
void ReadMatrixSize(const target_node& target, std::int32_t& rows, std::int32_t& columns);
// After ReadMatrixSize: the values into the pool matrix in matrix_slot; values beyond what
// the pool matrix holds are skipped.
void ReadMatrixValues(const target_node& target, std::int32_t rows, std::int32_t columns,
                      int matrix_slot);
// A pool slot for a matrix of rows x columns (as many values as the pool allows); the
// command fails when there is none.
void FindMatrixSlot(int& slot, std::int32_t rows, std::int32_t columns);
// After ReadMatrixSize: the pool record in slot becomes the target's matrix of that version
// index and size, and the values are read into it.
void LoadMatrixRecord(target_node& target, int slot, std::int32_t version_index, std::int32_t rows,
                      std::int32_t columns);
// Opens the record, takes a pool slot of rows x columns for the target and reads the values.
void ReadMatrix(target_node& target, std::string& label, std::int32_t& date);

// ---- Lists, documents, structures --------------------------------------------------------

// Returns the plain line of a refusal on the target's bank slot (the caller shows it), empty
// when there was none.
std::string_view WriteList(target_node& target, std::string_view label, std::string_view list);
// Opens the record and reads the list text; with keep the text is made permanent.
void ReadList(const target_node& target, text_type& text, bool keep);

// The document body: its lines, each a text. No label is written.
void WriteDocument(target_node& target, std::span<const std::string> lines);
void ReadDocument(const target_node& target, std::vector<std::string>& lines);

struct structure_field {
    Name16 name = MakeName16("");
    std::string label;
    std::int32_t length = 0;  // 0..999
    char format = ' ';
};
void WriteStructure(target_node& target, std::span<const structure_field> fields);
void ReadStructure(const target_node& target, std::vector<structure_field>& fields);

// ---- Database banks ----------------------------------------------------------------------

// When the target's bank (the primary bank when it has none) is a database bank: the error
// key and the object entry; true when refused.
bool RefuseIfExternal(const target_node& target, const Key8& key);
// The same with the key of the target's type when a database bank does not store it.
bool CheckExternalType(const target_node& target);

// ---- Helpers shared with the other body readers ------------------------------------------

// Whether count items of width bytes can still follow in the record being read, given the
// chain-length limit; a negative count or one that cannot fit is bank damage (reported).
bool CheckStoredCount(std::int64_t count, int width);

}  // namespace quorin
