// The table writers: the delimited formats (PRI, TXT and CSV: one line of cell texts per grid
// line, separated by the format's character, nothing quoted), RTF (one table with the stored
// fonts, colours, borders, widths and heights) and HTML (one table, label texts spanning the
// empty cells they run into). Lines end with CR LF. The file is opened and closed by the
// caller, who abandons it when writing fails.
#pragma once

#include <string>

#include "kernel/file_search.h"
#include "report/table_cells.h"

namespace quorin {

// Lines 1..lines and columns 1..columns; a separator inside a cell text becomes the
// substitute. False when a write failed.
bool WriteDelimited(text_file& file, const loaded_table& table, int lines, int columns,
                    char substitute, char separator);

// The EXPTABLE options the RTF and HTML writers follow.
struct rich_export_options {
    int align = 1;  // 1 left, 2 right, 3 centre
    std::string back;
    bool border = false;
};

// The extent of an RTF export: the table's, widened to every cell of the border list.
table_extent RtfExtent(const loaded_table& table, table_extent extent);
bool WriteTableRtf(text_file& file, const loaded_table& table, int lines, int columns,
                   const rich_export_options& options);
bool WriteTableHtml(text_file& file, const loaded_table& table, int lines, int columns,
                    const rich_export_options& options);

// The hand-over file for the client: one line per grid line, one field per column, tabs
// between. Numbers as their cell texts; computed label cells trimmed; other text pieces run on
// into the next columns, their tabs held back until the next field. Lines end with CR LF;
// empty lines at the end are left out.
std::string HandOverText(const loaded_table& table);

// Cell texts made safe for each format (exposed for tests).
std::string RtfEscaped(std::string_view text);
// markup: the text may pass as markup when it holds '<', then '/', then '>'.
std::string HtmlCellText(std::string_view text, bool markup);
std::string HtmlEscaped(std::string_view text);

}  // namespace quorin
