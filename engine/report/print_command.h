// PRINT: series and expressions as paged reports on the page image, the periods down the
// page with a column an element (COLUMNS) or across it with a row block an element (ROWS),
// an element's coarser second series interleaved or appended. Owns the PRINT class settings
// and the group routine of PRINT and TABULATE; the page image is report/page_image's.
#pragma once

#include <cstdint>

#include "kernel/engine_types.h"

namespace quorin {

struct settings_request_type;

enum PrintFormat : std::uint8_t { PrintCOLUMNS = 1, PrintROWS = 2 };

inline constexpr int MaxPrintElements = 70;

struct print_options_type {
    std::uint8_t FORMAT = PrintCOLUMNS;
    std::int32_t HORIZON = 8000;
    std::int32_t MARGIN = 20;
    bool INTERLACE = false;
    bool SHIFT = false;
    period_date_type YEAREND;
    bool SHOWEND = true;
};
extern print_options_type PrintOptions;

void DefinePrintOptions(settings_request_type& request);
// Both classes at their defaults.
void ResetPrintOptions();

// One PRINT command, its text read from the current token.
void RunPrintOne();

}  // namespace quorin
