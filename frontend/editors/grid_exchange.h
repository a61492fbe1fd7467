// Grid data exchange: rectangular blocks of grid cells between the editors' grids, the
// clipboard and other programs. Copying a block as text (and as a link to the editor's data),
// pasting clipboard text into a block, linking a block to data another program copied with a
// link, and keeping the data the editor offers its link clients current. One routine per grid
// kind: the plain grid (ui::Grid) and the spreadsheet grid (ui::Spread).
//
// Boxes carry the title the caller gives (the main window's caption). The data box is the
// editor's hidden text box whose Tag names the link item ("GridData"); the client box is the
// hidden text box that receives linked data (its LinkTopic, LinkItem and LinkMode).
#pragma once

#include <cstdint>
#include <string>

#include "platform/ui/control.h"
#include "platform/ui/grid.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/spread.h"

namespace quorin::frontend::editors {

// A block of cells: start row, start column, end row, end column (16-bit, in this order).
struct GridRange {
    std::int16_t start_row = 0;
    std::int16_t start_col = 0;
    std::int16_t end_row = 0;
    std::int16_t end_col = 0;
    bool Contains(int row, int col) const {
        return row >= start_row && row <= end_row && col >= start_col && col <= end_col;
    }
};

inline constexpr const char* GridDataItem = "GridData";
inline constexpr const char* NoLinkTopic = "NoLink";

// The program's own name as link partners know it: its executable's name without extension.
std::string OwnProgramName();

// Clears the list and adds the first `count` ";"-separated fields of the text.
void FillListFromItems(ui::ListBox& list, const std::string& text, int count);
void FillListFromItems(ui::ComboBox& list, const std::string& text, int count);

// Copies the selection: the copied range, the data box refreshed, the clipboard cleared, the link
// program|topic!item put there unless the topic is "NoLink", the data box's text as text.
void CopyGridToClipboard(const std::string& topic, ui::Grid& grid, ui::TextBox& data,
                         GridRange& copied, const std::string& title);
void CopySheetToClipboard(const std::string& topic, ui::Spread& sheet, ui::TextBox& data,
                          GridRange& copied, const std::string& title);

// The data box takes the range's block text, only while the current (active) cell lies inside
// the range; the new text reaches every link client.
void RefreshGridLinkData(const ui::Grid& grid, ui::TextBox& data, const GridRange& copied);
void RefreshSheetLinkData(const ui::Spread& sheet, ui::TextBox& data, const GridRange& copied);

// The clipboard's text into the plain grid's selection; `pasted` says whether it was taken.
void PasteClipboardToGrid(ui::Grid& grid, bool& pasted, const std::string& title);

// Makes the client box a link client of the data on the clipboard; `linked` says whether the
// link was made. The program's own data is refused as a circular link.
void LinkGridToClipboard(ui::Grid& grid, ui::TextBox& client, GridRange& linked, bool& linked_out,
                         const std::string& title);
void LinkSheetToClipboard(ui::Spread& sheet, ui::TextBox& client, GridRange& linked,
                          bool& linked_out, const std::string& title);

// New linked data in the client box into the linked range (client-link flag set) or into the
// current selection, shrunk to the data's size.
void PasteLinkedGridData(ui::Grid& grid, const ui::TextBox& client, GridRange& linked,
                         bool client_link);
void PasteLinkedSheetData(ui::Spread& sheet, const ui::TextBox& client, GridRange& linked,
                          bool client_link);

// The spreadsheet grid's selected block (the active cell alone when none is selected).
void GetSheetSelection(const ui::Spread& sheet, int& first_col, int& first_row, int& last_col,
                       int& last_row);

}  // namespace quorin::frontend::editors
