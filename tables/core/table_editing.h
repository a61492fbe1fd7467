// Commands that change a table's structure and labels as a whole: clearing, deleting and
// inserting rows and columns with the row and column formulas renumbered to follow, finding and
// replacing text in the definitions, and the table check that marks texts running over into an
// occupied neighbour cell. They change the document; the window shows it again afterwards.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tables/core/table_document.h"

namespace quorin::tables {

inline constexpr const char* OverflowMark = "#Overflow#";
inline constexpr const char* NoErrorsDetected = "No errors detected.";
inline constexpr const char* EnterFindText = "Enter Find Text";
inline constexpr const char* ReplaceLabelPrompt = "Replace Label Text?";

struct RenumberResult {
    bool Formula = false;      // the text is a formula (begins with "=")
    bool KeptOutside = false;  // a reference that would leave the table was left as it was
};

// Renumbers the row references ("r7", "=s2..5") of a row formula after table rows were inserted
// before, or deleted at, table row at. References to rows from at on move with the rows; a
// deleted row's references go to the row above. A reference that would point outside the table
// (row 0, row 121) stays unchanged and is reported.
RenumberResult RenumberRowText(std::string& text, int at, bool insert);
// The same for column references ("c3") of a column formula; a deleted column's references stay.
RenumberResult RenumberColumnText(std::string& text, int at, bool insert);

enum class EditAction { Clear, Delete, InsertBefore };

// What an editing command leaves for the user to know: the table rows (columns) whose formulas
// still hold a reference the command could not move without leaving the table.
struct EditOutcome {
    std::vector<int> KeptReferences;
};
// The message that lists them; empty when there are none.
std::string KeptReferencesMessage(bool rows, const std::vector<int>& kept);

// Clears, deletes or inserts count table rows from first (count cut at the table's end). Row
// definitions of every label group and the cells move together; the formulas of every label
// group are renumbered.
EditOutcome EditRows(TableDocument& doc, EditAction action, int first, int count);
// The same for columns and the date groups; column positions are recomputed afterwards.
EditOutcome EditColumns(TableDocument& doc, EditAction action, int first, int count);

// The item of the editor's row or column list: the trimmed expression in the current group,
// or "(Row 5)" / "(Column 5)" when it is empty.
std::string EditItemText(const TableDocument& doc, bool rows, int number);

// The program's find and replace state, shared by all tables.
struct FindState {
    std::string FindText;
    bool FindMatchCase = false;
    bool FindBackward = false;
    std::string ReplaceFind;
    std::string ReplaceWith;
    bool ReplaceMatchCase = false;
    bool ReplaceBackward = false;
    bool ReplaceAll = false;
    bool Confirm = true;
    bool FindConfirmed = false;
    bool ReplaceConfirmed = false;
};
void ResetFindState(FindState& state);
// The Find dialog's OK copies into the replace half and empties the with text; the Replace
// dialog's OK copies its find half into the find state.
void ConfirmFind(FindState& state, std::string text, bool matchCase, bool backward);
void ConfirmReplace(FindState& state, std::string find, std::string with, bool matchCase,
                    bool backward, bool replaceAll, bool confirm);

// Where a search stands: the active grid cell and the last grid row and column holding data.
struct SearchPlace {
    int Row = 2;
    int Col = 2;
    int LastRow = 2;
    int LastCol = 2;
};
// The grid cell (row, column) of the next definition that holds the find text: row definitions
// of the current label group (column definitions of the current date group under Transpose),
// from the active line (next 0) or beyond it (next 1); never wraps.
std::optional<std::pair<int, int>> FindLabelText(const TableDocument& doc, const FindState& state,
                                                 const SearchPlace& place, int next);

// Replaces every occurrence of find, searching on behind each inserted text.
bool ReplaceInText(std::string& text, std::string_view find, std::string_view with, bool matchCase);

enum class ReplaceAnswer { Yes, No, Cancel };
struct ReplacePort {
    std::function<void(int gridRow, int gridCol)> MakeActive;
    std::function<ReplaceAnswer()> Confirm;
    std::function<void(const std::string&)> Info;
};
// Replaces in the definitions as the replace state says; true when anything was replaced.
bool ReplaceLabelText(TableDocument& doc, const FindState& state, const SearchPlace& place,
                      int next, const ReplacePort& port);

// The table check. MarkOverflow marks every entered text that is longer than its column in a
// date group and whose right neighbour is occupied: "#Overflow#" before it and its colours
// inverted. True when any was marked. RemoveOverflowMarks restores them.
bool MarkOverflow(TableDocument& doc);
void RemoveOverflowMarks(TableDocument& doc);
bool IsCellOccupied(const TableDocument& doc, int row, int column);

}  // namespace quorin::tables
