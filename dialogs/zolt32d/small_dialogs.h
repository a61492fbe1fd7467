// The small dialogs' form names, for scripts and the dialogs that open them, and the parts of
// their work that tests check without a window.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quorin::dialogs {

inline constexpr const char* AboutForm = "frmAbout";
inline constexpr const char* ComboBoxForm = "frmComboBox";
inline constexpr const char* ListBoxForm = "frmListBox";
inline constexpr const char* TextBoxForm = "frmTextBox";
inline constexpr const char* FileOpenForm = "frmFileOpen";
inline constexpr const char* FileSaveForm = "frmFileSave";
inline constexpr const char* ViewForm = "frmView";
inline constexpr const char* StatusForm = "frmStatus";
inline constexpr const char* ListForm = "frmEditList";

// The items of a ","-separated text, empty ones skipped.
std::vector<std::string> ChoiceItems(std::string_view items);
// The list editor's LIST command for a name, a label and the lines of the list.
std::string ListCommand(const std::string& name, const std::string& label,
                        const std::vector<std::string>& lines);
// The about box's text.
std::string AboutText();

// A viewer larger than this is refused as too big for the box.
inline constexpr std::size_t ViewLimit = 16u << 20;

}  // namespace quorin::dialogs
