// Grid data exchange (grid_exchange.h).
#include "frontend/editors/grid_exchange.h"

#include <unistd.h>

#include <algorithm>
#include <climits>

#include "frontend/session/text_routines.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/message_box.h"
#include "platform/ui/ui_types.h"

namespace quorin::frontend::editors {

namespace {

// Moves blocks of cells between the two grid kinds, the clipboard and link partners, with
// tab-separated cells and CR LF after each row as the common text form. A copy records the
// selected range, refreshes the data box from it and puts that box's text on the clipboard; later
// refreshes reuse the recorded range. A paste link runs the other way: the link text is checked,
// the client box is connected, and the data arriving there is written by the PasteLinked routines.
// The plain grid counts rows and columns from 0 and the spreadsheet from 1, which is why their
// bounds checks differ.
std::int16_t Narrow(int value) {
    return static_cast<std::int16_t>(std::clamp(value, -32768, 32767));
}

// Block text with CR LF after every row, the last one included: a reader that counts rows by
// their CR LF (MeasureTextTable) then sees every row, a one-row block too.
std::string EndRows(std::string block) {
    // The size test comes first because `block.size() - 2` would wrap around for a block of fewer
    // than two characters. An empty block becomes a single CR LF.
    if (block.size() < 2 || block.compare(block.size() - 2, 2, "\r\n") != 0) block += "\r\n";
    return block;
}

void Copy(const std::string& topic, ui::TextBox& data, const std::string& title) {
    ui::Clipboard& clipboard = ui::TheClipboard();
    clipboard.Clear();
    // Link and text sit on the clipboard side by side, so it is cleared once, before both. The
    // text comes from the data box and not from the grid, so the box has to be refreshed before
    // this call.
    if (topic != NoLinkTopic)
        clipboard.SetText(OwnProgramName() + "|" + topic + "!" + data.tag, ui::ClipLink);
    clipboard.SetText(data.text(), ui::ClipText);
    platform::ShowMessageBox("Selected area was copied to the Clipboard.", title,
                             platform::BoxOk | platform::BoxIconInformation);
}

// Steps 3 to 5 of a paste link, the same for both grids: the clipboard's link checked and the
// client box linked to it. `linked_out` says whether the link was made.
void MakeLink(ui::TextBox& client, bool& linked_out, const std::string& title) {
    // The whole link is upper-cased, so the own-program test ignores case, and the topic and item
    // handed to the client box are upper case too.
    const std::string link = UpperCase(Trim(ui::TheClipboard().GetText(ui::ClipLink)));
    const std::size_t bar = link.find('|');
    if (bar != std::string::npos && link.substr(0, bar) == UpperCase(OwnProgramName())) {
        platform::ShowMessageBox(
            "Clipboard data is from " + OwnProgramName() + ".\r\n" + "Cannot create circular link.",
            title, platform::BoxOk | platform::BoxIconError);
        return;
    }
    auto refuse = [&] {
        platform::ShowMessageBox("Invalid Link Data on Clipboard.\r\nPaste Link not executed.",
                                 title, platform::BoxOk | platform::BoxIconWarning);
        // Dropping the link can itself raise a UiError; it is swallowed because the user has
        // already been told that the link failed.
        try {
            client.SetLinkMode(0);
        } catch (const ui::UiError&) {
        }
    };
    if (bar == std::string::npos) {
        refuse();
        return;
    }
    try {
        // The old link is dropped before topic and item change, and mode 1 is set only once both
        // are in place. "OTHER|SERIES!GRIDDATA" gives the topic "OTHER|SERIES" and the item
        // "GRIDDATA"; without a "!" the whole text is the topic and the item is empty.
        client.SetLinkMode(0);
        const std::size_t bang = link.find('!');
        if (bang != std::string::npos) {
            client.link_topic = link.substr(0, bang);
            client.link_item = link.substr(bang + 1);
        } else {
            client.link_topic = link;
            client.link_item.clear();
        }
        client.SetLinkMode(1);
    } catch (const ui::UiError&) {
        // A partner that does not answer (282) or refuses the item: the box, never a hang.
        refuse();
        return;
    }
    linked_out = true;
}

bool HasLinkOnClipboard(const std::string& title) {
    if (!Trim(ui::TheClipboard().GetText(ui::ClipLink)).empty()) return true;
    platform::ShowMessageBox(
        "No DDE data has been copied to the\r\nclipboard. Cannot create DDE link.", title,
        platform::BoxOk | platform::BoxIconError);
    return false;
}

}  // namespace

std::string OwnProgramName() {
    char path[PATH_MAX];
    // readlink writes no terminating zero, so the name is built from the returned length.
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return "wquor32";
    std::string name(path, static_cast<std::size_t>(n));
    name = name.substr(name.find_last_of('/') + 1);
    // Only the last extension goes, and a name whose only dot is its first character is kept
    // whole.
    if (const std::size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0)
        name.resize(dot);
    return name;
}

void FillListFromItems(ui::ListBox& list, const std::string& text, int count) {
    list.Clear();
    // NthField counts fields from 1. A count of 0 or less leaves the list empty.
    for (int i = 1; i <= count; ++i)
        list.AddItem(NthField(i, text, ';'));
}

void FillListFromItems(ui::ComboBox& list, const std::string& text, int count) {
    // The cast picks the ListBox overload; without it this function would call itself without end.
    FillListFromItems(static_cast<ui::ListBox&>(list), text, count);
}

void CopyGridToClipboard(const std::string& topic, ui::Grid& grid, ui::TextBox& data,
                         GridRange& copied, const std::string& title) {
    copied = {Narrow(grid.sel_start_row()), Narrow(grid.sel_start_col()),
              Narrow(grid.sel_end_row()), Narrow(grid.sel_end_col())};
    RefreshGridLinkData(grid, data, copied);
    Copy(topic, data, title);
}

void CopySheetToClipboard(const std::string& topic, ui::Spread& sheet, ui::TextBox& data,
                          GridRange& copied, const std::string& title) {
    int c1 = 0, r1 = 0, c2 = 0, r2 = 0;
    c1 = sheet.sel_col();
    r1 = sheet.sel_row();
    // A second corner of 0 or less means that no block is selected, so the first corner stands for
    // both. The corners are then put in order, since the range test in Contains needs start <=
    // end.
    c2 = sheet.sel_col2() > 0 ? sheet.sel_col2() : c1;
    r2 = sheet.sel_row2() > 0 ? sheet.sel_row2() : r1;
    copied = {Narrow(std::min(r1, r2)), Narrow(std::min(c1, c2)), Narrow(std::max(r1, r2)),
              Narrow(std::max(c1, c2))};
    RefreshSheetLinkData(sheet, data, copied);
    Copy(topic, data, title);
}

void RefreshGridLinkData(const ui::Grid& grid, ui::TextBox& data, const GridRange& copied) {
    if (!copied.Contains(grid.row(), grid.col())) return;
    std::string text;
    for (int r = copied.start_row; r <= copied.end_row; ++r) {
        for (int c = copied.start_col; c <= copied.end_col; ++c) {
            if (c > copied.start_col) text += '\t';
            // Cells beyond the grid's present size add no text but keep their tab and row end, so
            // the block's shape always matches the copied range.
            if (r < grid.rows() && c < grid.cols()) text += grid.TextMatrix(r, c);
        }
        text += "\r\n";
    }
    data.SetText(text);
}

void RefreshSheetLinkData(const ui::Spread& sheet, ui::TextBox& data, const GridRange& copied) {
    if (!copied.Contains(sheet.active_row(), sheet.active_col())) return;
    // The spreadsheet calls take the column before the row, while GridRange stores the row first.
    data.SetText(EndRows(
        sheet.GetBlockText(copied.start_col, copied.start_row, copied.end_col, copied.end_row)));
}

void PasteClipboardToGrid(ui::Grid& grid, bool& pasted, const std::string& title) {
    pasted = false;
    ui::Clipboard& clipboard = ui::TheClipboard();
    if (!clipboard.HasFormat(ui::ClipText)) {
        platform::ShowMessageBox("Clipboard does not have any text data to Paste.", title,
                                 platform::BoxOk | platform::BoxIconWarning);
        return;
    }
    const std::string text = clipboard.GetText(ui::ClipText);
    int lines = 0, columns = 0;
    MeasureTextTable(text, lines, columns);
    if (lines == 0 || columns == 0) {
        platform::ShowMessageBox("Data on Clipboard is invalid for Paste.", title,
                                 platform::BoxOk | platform::BoxIconWarning);
        return;
    }
    pasted = true;
    const int r0 = grid.sel_start_row(), c0 = grid.sel_start_col();
    int r1 = grid.sel_end_row(), c1 = grid.sel_end_col();
    // The selection only shrinks to the text and never grows: with rows 1 to 5 selected, two lines
    // give r1 = 1 + 2 - 1 = 2. A text larger than the selection leaves the selection as it is.
    if (lines < r1 - r0 + 1) r1 = r0 + lines - 1;
    if (columns < c1 - c0 + 1) c1 = c0 + columns - 1;
    grid.SetRow(r0);
    grid.SetCol(c0);
    grid.SetRowSel(r1);
    grid.SetColSel(c1);
    grid.SetClip(text);
}

void LinkGridToClipboard(ui::Grid& grid, ui::TextBox& client, GridRange& linked, bool& linked_out,
                         const std::string& title) {
    linked_out = false;
    if (!HasLinkOnClipboard(title)) return;
    // The range is recorded before the link is tried, so it changes even when MakeLink refuses;
    // `linked_out` is what tells whether a link exists.
    linked = {Narrow(grid.sel_start_row()), Narrow(grid.sel_start_col()),
              Narrow(grid.sel_end_row()), Narrow(grid.sel_end_col())};
    MakeLink(client, linked_out, title);
}

void LinkSheetToClipboard(ui::Spread& sheet, ui::TextBox& client, GridRange& linked,
                          bool& linked_out, const std::string& title) {
    linked_out = false;
    if (!HasLinkOnClipboard(title)) return;
    int c1 = sheet.sel_col(), r1 = sheet.sel_row(), c2 = sheet.sel_col2(), r2 = sheet.sel_row2();
    // An end before its start is no usable block, so that direction falls back to the active cell.
    // The result is selected in the sheet, so the user sees the range being linked.
    if (c2 < c1) c1 = c2 = sheet.active_col();
    if (r2 < r1) r1 = r2 = sheet.active_row();
    sheet.SetSelection(c1, r1, c2, r2);
    linked = {Narrow(r1), Narrow(c1), Narrow(r2), Narrow(c2)};
    MakeLink(client, linked_out, title);
}

void PasteLinkedGridData(ui::Grid& grid, const ui::TextBox& client, GridRange& linked,
                         bool client_link) {
    if (client.link_mode == 0) return;
    int lines = 0, columns = 0;
    MeasureTextTable(client.text(), lines, columns);
    if (lines == 0 || columns == 0) return;
    int r0 = 0, c0 = 0, r1 = 0, c1 = 0;
    if (client_link) {
        r0 = linked.start_row;
        c0 = linked.start_col;
        r1 = linked.end_row;
        c1 = linked.end_col;
    } else {
        r0 = grid.sel_start_row();
        c0 = grid.sel_start_col();
        r1 = std::min(grid.sel_end_row(), r0 + lines - 1);
        c1 = std::min(grid.sel_end_col(), c0 + columns - 1);
        linked.end_row = Narrow(r1);
        linked.end_col = Narrow(c1);
    }
    // The grid may have fewer cells than the range, so the end is cut to the last index, which is
    // the count minus 1. If nothing is left after that, the paste is dropped.
    r1 = std::min(r1, grid.rows() - 1);
    c1 = std::min(c1, grid.cols() - 1);
    if (r0 < 0 || c0 < 0 || r0 > r1 || c0 > c1) return;
    grid.SetRow(r0);
    grid.SetCol(c0);
    grid.SetRowSel(r1);
    grid.SetColSel(c1);
    grid.SetClip(client.text());
}

void PasteLinkedSheetData(ui::Spread& sheet, const ui::TextBox& client, GridRange& linked,
                          bool client_link) {
    if (client.link_mode == 0) return;
    int lines = 0, columns = 0;
    MeasureTextTable(client.text(), lines, columns);
    if (lines == 0 || columns == 0) return;
    int c0 = 0, r0 = 0, c1 = 0, r1 = 0;
    if (client_link) {
        r0 = linked.start_row;
        c0 = linked.start_col;
        r1 = linked.end_row;
        c1 = linked.end_col;
    } else {
        GetSheetSelection(sheet, c0, r0, c1, r1);
        r1 = std::min(r1, r0 + lines - 1);
        c1 = std::min(c1, c0 + columns - 1);
        linked.end_row = Narrow(r1);
        linked.end_col = Narrow(c1);
    }
    // Rows and columns count from 1 here, so the maximum itself is the last valid index and 0 is
    // refused as a start.
    r1 = std::min(r1, sheet.max_rows());
    c1 = std::min(c1, sheet.max_cols());
    if (r0 < 1 || c0 < 1 || r0 > r1 || c0 > c1) return;
    sheet.SetBlockText(c0, r0, c1, r1, client.text());
}

void GetSheetSelection(const ui::Spread& sheet, int& first_col, int& first_row, int& last_col,
                       int& last_row) {
    first_col = std::min(sheet.sel_col(), sheet.sel_col2());
    first_row = std::min(sheet.sel_row(), sheet.sel_row2());
    // A corner of 0 or less stands for a whole row or column: the block then starts at 1 and,
    // below, ends at the sheet's maximum in that direction.
    if (first_col <= 0) first_col = 1;
    if (first_row <= 0) first_row = 1;
    if (sheet.HasBlock()) {
        last_col = std::max(sheet.sel_col(), sheet.sel_col2());
        last_row = std::max(sheet.sel_row(), sheet.sel_row2());
        if (sheet.sel_col() <= 0 || sheet.sel_col2() <= 0) last_col = sheet.max_cols();
        if (sheet.sel_row() <= 0 || sheet.sel_row2() <= 0) last_row = sheet.max_rows();
    } else {
        last_col = first_col;
        last_row = first_row;
    }
}

}  // namespace quorin::frontend::editors
