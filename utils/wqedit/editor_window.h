// The command-file editor's window WQEDIT: one document a window, its whole text in one text box,
// the status panes (message, overtype, line, column, clock), overtype and Tab, go to line, the
// remembered font and print header, Find and Replace, the recent files, printing with an
// optional page header and the context menu. Settings live in WQEDIT32.INI.
#pragma once

#include <string>

#include "utils/common/command_files.h"
#include "utils/wqedit/editor_rules.h"

namespace quorin::ui {
class Form;
class TextBox;
}  // namespace quorin::ui

namespace quorin::utils {

inline constexpr const char* EditorFormName = "WQEDIT";
inline constexpr const char* GoToFormName = "frmGoToLine";
inline constexpr const char* EditorAboutFormName = "frmAboutWQEdit";
inline constexpr const char* FindFormName = "frmFind";
inline constexpr const char* ReplaceFormName = "frmReplace";

class CommandEditor {
  public:
    // settings_file: the path of WQEDIT32.INI (EditorSettingsPath() for the program).
    explicit CommandEditor(std::string settings_file);
    ~CommandEditor();
    CommandEditor(const CommandEditor&) = delete;
    CommandEditor& operator=(const CommandEditor&) = delete;

    void RegisterForms();
    // Loads the window with the file the command line names, or a new document.
    ui::Form& Load(const std::string& command_line);

    ui::Form* form() const { return form_; }
    const std::string& path() const { return path_; }
    bool modified() const { return modified_; }
    bool overtype() const { return overtype_; }
    bool print_header() const { return print_header_; }
    bool context_help() const { return context_help_; }
    int last_line() const { return last_line_; }
    const find_options& last_find() const { return find_; }

    // Opens the file as the document after the unsaved-changes question; the size check
    // belongs to the Open command only. False when the file could not be read; a user who
    // keeps the current document at the question is no failure.
    bool OpenDocument(const std::string& path);
    // The panes as the status bar shows them now.
    void UpdatePanes();

  private:
    void Design(ui::Form& form);
    void DesignGoTo(ui::Form& form);
    void DesignAbout(ui::Form& form);
    void DesignFind(ui::Form& form, bool replace);
    // Find (modeless), Find Next and Replace over the text box's selection.
    void ShowFind(bool replace);
    void ReadFindForm(ui::Form& form);
    bool FindNext();
    void TextNotFound();
    void ReplaceSelection(const std::string& with);
    void ReplaceAll(const std::string& with);
    ui::TextBox& Text() const;
    void SetTitle();
    // False when the user cancelled; true when the document may be replaced.
    bool SaveModified();
    void NewDocument();
    void Open();
    bool Save();
    bool SaveAs();
    bool WriteDocument(const std::string& path);
    void Print();
    void PrintPreview();
    // A toolbar button: its command, or its help topic after the context help button.
    void ToolbarClick(int button);
    void GoToLine();
    void SetFont();
    void ApplyFont(const editor_font& font);
    void ShowRecentFiles();
    void KeyDown(int& key);
    void KeyPress(int& ascii);
    void Closing(bool& cancel);

    std::string settings_file_;
    ui::Form* form_ = nullptr;
    std::string path_;
    bool modified_ = false;
    bool overtype_ = false;
    bool print_header_ = false;
    // The next click on a button or the text asks for help about it.
    bool context_help_ = false;
    int preview_pages_ = 1;
    int last_line_ = 1;
    editor_font font_;
    find_options find_;
    RecentFiles recent_;
};

}  // namespace quorin::utils
