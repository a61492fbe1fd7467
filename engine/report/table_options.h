// Settings of the TABLE and EXPTABLE classes and the options both commands read once the
// table file is loaded: group selection, date lists, placeholder replacement, text
// substitution in the grid and the title items.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kernel/engine_types.h"
#include "kernel/settings.h"
#include "report/table_model.h"

namespace quorin {

struct cc_table_type {
    bool GO = false;
    bool APPEND = false;
    bool SOURCE = true;
    std::string PATH;
    filename TABLECFG;
};

enum ExptableFormat : std::uint8_t { FormatPRI = 1, FormatTXT, FormatCSV, FormatRTF, FormatHTM };

struct cc_exptable_type {
    std::uint8_t FORMAT = FormatHTM;
    std::uint8_t ALIGN = 1;
    std::string BACK;
    bool BORDER = false;
};

struct table_settings_type {
    cc_table_type table;
    cc_exptable_type exptable;
};
extern table_settings_type TableSettings;

void DefineTableOptions(settings_request_type& request);
void DefineExptableOptions(settings_request_type& request);
// Both classes' defaults (SET DEFAULTS and start-up).
void ResetTableOptions();

// The options read after the table file: every value given, in the order of the line.
struct table_option_values {
    std::vector<int> groups;
    std::vector<std::string> dates;
    std::vector<std::string> replace;
    std::vector<std::string> repltext;
    std::vector<std::string> text;
};
// Reads the options of the command line; false after an error.
bool ReadTableOptions(table_option_values& values);

// TABLE's own options: the output kind, its files and the printer choice. The files of the
// tables program (pattern, translation, autosave) are accepted and kept.
struct table_output_values {
    std::int32_t kind = 2;  // 0 print through the client, 1..4 text files, 5 and 6 a sheet
    filename priname;       // empty: the table file's name with ".PRI"
    filename workbook;      // empty: the table file's name with ".XLS"
    std::string sheet = "SHEET1";
    std::int32_t row = 1;
    std::int32_t column = 1;
    filename pattern_file;
    filename translation_file;
    bool autosave = false;
    filename autosave_file;
    bool no_screen = false;
    std::int32_t first_page = 1;
    std::int32_t printer_set = 0;
    std::int32_t printer = 0;  // 0: the table's own printer kind
};
// Reads them; false after an error.
bool ReadTableOutputOptions(table_output_values& values);
// Column letters: A to Z are 1 to 26, two letters second + 26 x first; 0 when not letters.
std::int32_t ColumnOfLetters(std::string_view letters);
// Applies them to the loaded table: groups, dates, replacements, text substitution and the
// title items.
void ApplyTableOptions(loaded_table& table, const table_option_values& values);

// The pieces of the steps, for tests.
void ApplyDateList(loaded_table& table, const std::string& list);
void ApplyReplace(loaded_table& table, const std::string& key_and_text);
void RemoveReplaceBars(loaded_table& table);
void SubstituteGridText(loaded_table& table, const std::vector<std::string>& repltext,
                        const std::vector<std::string>& text);
void WriteTitleItems(loaded_table& table);
// Formula-side texts "#name" of LIST objects become the list's entries, one an entry.
void ExpandListRows(loaded_table& table);

}  // namespace quorin
