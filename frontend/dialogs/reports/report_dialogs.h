// The index, search, documentation, report, export and import dialogs: listing bank objects
// (frmIndex with its list options frmIndexLists), searching labels (Search, modeless),
// documentation structures and values (frmStructure, frmDocument), printed reports
// (frmPrint, modeless, with its detail window PrintExpressions), cross-tabulations, formatted
// writes and messages (Tabulate, frmWrite, Tell), moving series to and from flat files
// (Export, Import), and converting metafiles into pictures (frmMetaShift). Each follows the command
// dialog pattern; this header registers their designs under the names the main window's menus show.
#pragma once

#include <string>
#include <vector>

#include "frontend/dialogs/common/dialog_environment.h"

namespace quorin::ui {
class ComboBox;
class Form;
class ListBox;
}  // namespace quorin::ui

namespace quorin::frontend::dialogs {

inline constexpr const char* IndexFormName = "frmIndex";
inline constexpr const char* IndexListsFormName = "frmIndexLists";
inline constexpr const char* SearchFormName = "Search";
inline constexpr const char* ExportFormName = "Export";
inline constexpr const char* ImportFormName = "Import";
inline constexpr const char* PrintFormName = "frmPrint";
inline constexpr const char* PrintDetailFormName = "PrintExpressions";
inline constexpr const char* TabulateFormName = "Tabulate";
inline constexpr const char* WriteFormName = "frmWrite";
inline constexpr const char* TellFormName = "Tell";
inline constexpr const char* StructureFormName = "frmStructure";
inline constexpr const char* DocumentFormName = "frmDocument";
inline constexpr const char* MetaShiftFormName = "frmMetaShift";

inline constexpr const char* AllBanksEntry = "(All Banks)";
inline constexpr const char* AllVersionsEntry = "(All Versions)";

// Registers every dialog of this family; they borrow the environment for the run.
void RegisterReportDialogs(DialogEnvironment& env);
void RegisterIndexForms(DialogEnvironment& env);
void RegisterSearchForm(DialogEnvironment& env);
void RegisterTransferForms(DialogEnvironment& env);
void RegisterPrintForms(DialogEnvironment& env);
void RegisterReportForms(DialogEnvironment& env);
void RegisterStructureForms(DialogEnvironment& env);
void RegisterMetaShiftForm(DialogEnvironment& env);

// The bank list: "(All Banks)" (selected) and every open bank; the version list: the versions
// of those banks, sorted without repeats, "(All Versions)" first and selected. A failing
// listing leaves only the first entry.
void FillBanksAndVersions(ServerSession& session, ui::ListBox& banks, ui::ComboBox& versions);
// The chosen banks of such a list, "(All Banks)" left out; `all` tells whether it is chosen.
std::vector<std::string> ChosenBanks(const ui::ListBox& banks, bool& all);
// The chosen version after "(All Versions)"; "" for that entry or none.
std::string ChosenVersion(const ui::ComboBox& versions);

}  // namespace quorin::frontend::dialogs
