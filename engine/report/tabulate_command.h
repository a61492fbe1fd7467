// TABULATE: a two-way table of series on one page image, each cell the series whose name is
// composed of name parts, the row's name and the column's name, showing its values by period,
// by year or over the whole range, rebased and deflated when asked. Owns the TABULATE class
// settings; the page image is report/page_image's.
#pragma once

#include <cstdint>

namespace quorin {

struct settings_request_type;

struct tabulate_options_type {
    std::int32_t MARGIN = 20;
    bool SPAN = false;
};
extern tabulate_options_type TabulateOptions;

void DefineTabulateOptions(settings_request_type& request);

// One TABULATE command, its text read from the current token.
void RunTabulateOne();

}  // namespace quorin
