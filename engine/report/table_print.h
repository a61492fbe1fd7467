// Printed tables: the formatted grid written page by page for a printer or as text, with the
// printer's start codes (PCL for a laser printer, ESC/P for a dot-matrix one), page headers
// and footers, the boxed heading lines on every page, vertical strips of a table wider than
// the page, form feeds between pages and the final reset. Lines end with CR LF. Neither
// prints nor reads tokens: the caller opens the file and reports a failure.
#pragma once

#include <string>
#include <string_view>

#include "kernel/file_search.h"
#include "report/table_model.h"

namespace quorin {

// Output modes: plain lines, printer output, tab-separated lines, tab-separated printer
// output.
enum TablePrintMode : int { PrintPlain = 1, PrintPrinter = 2, PrintTabs = 3, PrintTabsPrinter = 4 };

struct table_print_request {
    int mode = PrintPlain;
    int printer_set = 0;  // 2: the built-in printer settings instead of the file's
};

// "$c", "$e", "$f", "$l" of a user text as carriage return, escape, form feed, line feed.
std::string ExpandPrinterEscapes(std::string_view text);
// The start codes of the table's printer kind.
std::string PrinterInitCodes(const loaded_table& table, int printer_set);
// The whole printed text of a loaded, formatted table; empty when there is nothing to
// print.
std::string PrintedTableText(const loaded_table& table, const table_print_request& request);
// Writes it into an open file; false when a write failed.
bool PrintTableTo(text_file& file, const loaded_table& table, const table_print_request& request);

}  // namespace quorin
