// The worksheet workspace: where names and dates stand in a worksheet (the two named ranges
// and the six layouts they may form), the label grammar of names, dates, description rows and
// attribute rows, the values read for each name, the scan that fills the workspace from a
// file, the placement of a new worksheet and the records that write it back. Opening files,
// banks and messages are the worksheet commands' work: the scan and the write give back a key.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "datacmd/worksheet_format.h"

namespace quorin {

inline constexpr int MaxSheetDates = 750;
inline constexpr int MaxSheetNames = 975;
inline constexpr int SheetKinds = 10;
inline constexpr std::uint8_t NoSheetKind = 9;

struct sheet_range_type {
    cell_address_type first;
    cell_address_type last;
};

// A value a name holds at a description row (text) or an attribute row.
struct sheet_value_node_type {
    cell_address_type cell;
    std::uint8_t kind = 0;  // 0 text, 1 integer, 2 real
    std::string text;
    std::int32_t integer = 0;
    double real = 0.0;
};

struct sheet_name_entry_type {
    bool used = false;
    std::string name;     // upper case, at most 15 characters
    std::string version;  // upper case, empty when none
    std::uint8_t kind = NoSheetKind;
    // Values by date position (missing where the worksheet holds none).
    std::vector<double> values;
    // The span with data of the name's series of each kind (first after last: empty).
    std::array<std::int32_t, SheetKinds> data_first{};
    std::array<std::int32_t, SheetKinds> data_last{};
    std::vector<sheet_value_node_type> nodes;  // oldest first
};

enum class SheetDateRole : std::uint8_t { None, Date, Description, Attribute };

struct sheet_date_entry_type {
    SheetDateRole role = SheetDateRole::None;
    bool relative = false;
    char sign = '+';
    std::int32_t period = 0;
    std::uint8_t kind = NoSheetKind;  // of a date, or of a description row
    std::int32_t attribute = -1;      // index into the attribute rows
};

struct attribute_row_type {
    std::int32_t position = 0;  // date position, from 1
    char format = 'A';          // A, I or R
    std::int32_t length = 0;
    std::string field;  // upper case
    std::string label;
};

struct worksheet_workspace {
    WorksheetFormat format = WorksheetFormat::WKS;
    std::string names_name;  // of the two named ranges
    std::string dates_name;
    sheet_range_type names_range;
    sheet_range_type dates_range;
    int names_along = 0;
    int plane = 0;
    std::vector<sheet_name_entry_type> names;  // position i at index i - 1
    std::vector<sheet_date_entry_type> dates;  // position j at index j - 1
    std::vector<attribute_row_type> attributes;
    std::vector<std::int32_t> description_order;  // date positions in the order added
    std::array<bool, SheetKinds> has_dates{};
    std::array<std::int32_t, SheetKinds> span_first{};
    std::array<std::int32_t, SheetKinds> span_last{};
    std::unordered_map<std::uint64_t, std::uint8_t> cell_formats;  // WKS only
    record_mark_type eof_mark;
    std::int64_t eof_offset = -1;  // file offset of the old EOF record's head
    bool loaded = false;
    bool present = false;
    bool is_new = false;
    bool modified = false;

    int name_count() const { return static_cast<int>(names.size()); }
    int date_count() const { return static_cast<int>(dates.size()); }
};

// --- Frequencies of a worksheet.
std::uint8_t FrequencyKindOfLetter(char letter, bool& found);
std::int32_t FrequencyCodeOfKind(std::uint8_t kind);

// --- Positions and crossings (positions count from 1).
cell_address_type NameCell(const worksheet_workspace& ws, int i);
cell_address_type DateCell(const worksheet_workspace& ws, int j);
cell_address_type Crossing(const worksheet_workspace& ws, int i, int j);
// Name and date position of a cell of the data area; 0 outside it.
void CellPositions(const worksheet_workspace& ws, const cell_address_type& cell, int& i, int& j);
std::uint8_t DescriptionKindAt(const worksheet_workspace& ws, int j);  // 9 when none
char AttributeFormatAt(const worksheet_workspace& ws, int j);          // 0 when none

// Fills the workspace from a worksheet. Returns the key of the first fault ("" when none);
// messages to show (LOTUSMPA) are appended to `messages`. The reader is left where it stopped.
std::string ScanWorksheet(worksheet_workspace& ws, worksheet_reader& reader,
                          std::string_view names_name, std::string_view dates_name,
                          std::vector<std::string>& messages);

// --- A new worksheet.
struct new_sheet_name {
    std::string name;
    std::string version;
};
struct new_sheet_date {
    std::uint8_t kind = NoSheetKind;
    std::int32_t period = 0;
};
struct new_sheet_field {
    std::string name;
    std::string label;
    std::int32_t length = 0;
    char format = 'A';
};
// Lays out a new workspace: names, dates (in the order given), a description row per kind
// with dates, an attribute row per field. Returns a key when the worksheet cannot be laid out
// (LOTUSESB, LOTUSESC, LOTUSEWA, LOTUSEWG, LOTUSEWI).
std::string LayOutNewWorksheet(worksheet_workspace& ws, WorksheetFormat format, int names_along,
                               int plane, const std::vector<new_sheet_name>& names,
                               const std::vector<new_sheet_date>& dates,
                               const std::vector<new_sheet_field>& fields);

// The text of a written date label (prefix included) for a date of the workspace.
std::string DateLabelText(std::uint8_t kind, std::int32_t period);

// Writes the records of the workspace: the head of a new file when `head`, then the values,
// the descriptions and attribute values, and the EOF record. Labels cut to fit their one-byte
// count are named in `cut_names` (NAME.VERSION).
void WriteWorksheetRecords(const worksheet_workspace& ws, worksheet_writer& writer, bool head,
                           std::vector<std::string>& cut_names);

}  // namespace quorin
