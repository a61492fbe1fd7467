// Block text: cells separated by TAB, rows by CR LF (a lone CR or LF also ends a row). One
// routine walks it for every grid.
#pragma once

#include <string_view>

namespace quorin::ui {

// Calls `cell(row, col, text)` for each cell, rows and columns counted from 0. A final row
// ending is not followed by an empty row.
template <typename F>
void ForEachBlockCell(std::string_view text, F&& cell) {
    int row = 0, col = 0;
    std::size_t start = 0;
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        char ch = text[i];
        if (ch == '\t') {
            cell(row, col, text.substr(start, i - start));
            ++col;
            start = ++i;
        } else if (ch == '\r' || ch == '\n') {
            cell(row, col, text.substr(start, i - start));
            ++row;
            col = 0;
            i += (ch == '\r' && i + 1 < n && text[i + 1] == '\n') ? 2 : 1;
            start = i;
        } else {
            ++i;
        }
    }
    if (start < n || col > 0) cell(row, col, text.substr(start));
}

}  // namespace quorin::ui
