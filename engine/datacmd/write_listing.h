// WRITE: for each object and document that the names and the condition select (the walk of
// object_search), a block of lines laid out by a format list in a line buffer of COLUMNS
// characters (names, attributes, document fields, texts, data values, tabs, skips, line
// ends), with page headers and trailers, on the screen and in an optional DUMPFILE.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kernel/engine_types.h"

namespace quorin {

struct settings_request_type;

struct write_options_type {
    bool DATA = true;
    bool DOCUMENT = true;
    bool EFORMAT = false;
    bool PERIOD = true;
    bool STRIP = false;
    std::int32_t ITEMS = 20;
    std::int32_t COLUMNS = 250;
    std::int32_t PAGE = 1;
    std::int32_t LIMIT = 25000;
    bool RESPECT = true;
    bool APPEND = false;
};
extern write_options_type WriteOptions;

inline constexpr int MaxFormatItems = 128;

enum FormatKind : std::uint8_t {
    FormatWord = 0,   // a "$" word, or the prompt of the field it begins
    FormatField = 1,  // a field's value
    FormatText = 2,
    FormatTab = 3,
    FormatSkip = 4,
    FormatLineEnd = 5,
};

struct format_item_type {
    std::uint8_t kind = FormatText;
    Name16 word = MakeName16("");
    std::string text;
    std::int32_t count = 0;  // tab column or skip width
    int field = 0;           // resolved per bank
};

void DefineWriteOptions(settings_request_type& request);
void ResetWriteOptions();

void RunWrite();
// Reads "(" items ")" of one format list; false after an error.
bool ParseFormatList(std::vector<format_item_type>& items);

}  // namespace quorin
