// The display group: DISPLAY of stored objects, LIST, HELP, PAUSE, SPECIFY and VIEW, and the
// settings of the HELP and LIST classes. Reading object bodies belongs to the bank units; the
// output writer formats what is shown.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/engine_types.h"

namespace quorin {

struct settings_request_type;
struct target_node;

struct display_settings_type {
    std::string HELP_PATH;  // folders of help files, searched before the usual places
    Name16 LIST_VERSION = MakeName16("NULL");  // the version LIST writes its lists under
};
extern display_settings_type DisplaySettings;

// Start-up: the class settings at their defaults.
void InitDisplay();
void HelpSettings(settings_request_type& request);
void ListSettings(settings_request_type& request);

enum DisplayLabelKind : std::uint8_t { LabelsNone, LabelsNumbers, LabelsDates, LabelsList };

// How the rows or the columns of a matrix are shown.
struct display_axis {
    std::int32_t first = 1;
    std::int32_t last = 0;  // 0: up to the matrix's last
    DisplayLabelKind kind = LabelsNumbers;
    std::vector<std::string> labels;
};

// What one DISPLAY command shows, with the output settings as they were when it began.
struct display_frame {
    display_axis rows;
    display_axis columns;
    std::int32_t page_width = 79;
    std::int32_t page_depth = 22;
    std::int32_t width = 10;
    std::int32_t places = 2;
    std::uint8_t scroll = 1;
};

void RunDisplayGroup();
void DisplayCommand();
// The header and the body of one located object.
void DisplayObject(const target_node& node, const display_frame& frame);

// Writes a text a character at a time, ending a line at the page width and, within the last
// ten columns, after a blank, ";" or ",". With source set a ";" outside quotes ends a line
// too. A last partial line is ended.
void WrapText(std::string_view text, std::int32_t page_width, bool source);

}  // namespace quorin
