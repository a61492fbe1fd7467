// User dialogs: a sheet file names a dialog's caption, kind, place and size, its controls, the
// grid of cells the user sees (each with its cell type, text and look) and one code cell for
// each dialog cell (the command text it answers, the engine variables it shows and stores, how
// it closes the dialog and what clicking it sets). RunUserDialog shows the dialog in frmDialog,
// stores what the user entered into engine variables and answers the command text of the
// control that closed it.
//
// The sheet file is text, one record a line, fields separated by TAB:
//   QUORIN DIALOG SHEET<TAB>1            first line
//   SIZE<TAB>columns<TAB>rows            the sheet's size (at most 500 by 500)
//   WIDTH<TAB>column<TAB>twips           a column's width
//   HEIGHT<TAB>row<TAB>twips             a row's height
//   CELL<TAB>column<TAB>row<TAB>type<TAB>type text<TAB>text
//                                        type 0 (none) or 1, 2, 3, 5, 7, 8, 9, 10; the type
//                                        text is a check box's caption, a button's text or a
//                                        combo box's items
//   END                                  last line: a file without it is incomplete
// In texts "\t", "\n" and "\\" stand for TAB, line break and backslash. A combo box's index
// variable counts its items from 0, as the grid's own selection does. Lines that begin with
// "#" are remarks. A file is taken whole or not at all.
#pragma once

#include <string>
#include <string_view>

#include "frontend/session/server_session.h"

namespace quorin::ui {
class Form;
class Spread;
}  // namespace quorin::ui

namespace quorin::frontend {

inline constexpr const char* UserDialogFormName = "frmDialog";
inline constexpr const char* UserDialogTitle = "WQUORIN User Dialogs";

// Fills the sheet from the file's text; false with the reason (and the sheet untouched) when
// the text is not a whole sheet.
bool LoadDialogSheet(std::string_view text, ui::Spread& sheet, std::string& error);
// The sheet as a file's text (cells with text or a type, widths and heights that were set).
std::string SaveDialogSheet(const ui::Spread& sheet);

// The prompt after its first "$": a client request ("$" again) or a dialog file.
std::string RunUserDialog(ServerSession& session, const std::string& prompt);

// The pieces RunUserDialog is made of, on a loaded frmDialog.
void RegisterUserDialogForm(ServerSession& session);
// False after the box when the file cannot be loaded.
bool BuildUserDialog(ServerSession& session, const std::string& file, ui::Form& form);
void FillDialogFromEngine(ServerSession& session, ui::Form& form);
void CollectDialogResult(ServerSession& session, ui::Form& form, bool accepted);

}  // namespace quorin::frontend
