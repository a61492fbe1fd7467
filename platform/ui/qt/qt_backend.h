// The Qt Widgets backend: every shown form is a top-level window and its controls are widgets
// that mirror the model's fields. The model stays the truth: what the user does in a window
// is reported into the forms layer (Control::UserClick, Form::SendKey …), which raises the
// events, and the widgets are then set again from the model. Qt's own signals while the
// backend sets a widget are ignored. Qt's headers stay inside this unit.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/backend.h"

namespace quorin::ui {

class Control;
namespace qt {
class WindowMirror;
}

// The HTML page F1 opens (with xdg-open) when the program installed no help service of its own:
// the help file's name with .html or .htm (either case) beside it, as an absolute path; empty
// when there is none.
std::string HtmlHelpPage(const std::string& help_file);
// Opens that page in the desktop's browser at the anchor (the whole page when it is empty), for
// programs whose help service finds topics by keyword. Nothing happens without a page.
void OpenHtmlHelpAt(const std::string& help_file, const std::string& anchor);

class QtBackend : public UiBackend {
  public:
    // Makes the process's Qt application when there is none; the platform plugin is Qt's
    // choice (QT_QPA_PLATFORM). Every turn of a Qt loop and every Pump runs the program's idle
    // work (SetIdleWork), then the forms' timers while this is the installed backend.
    QtBackend();
    ~QtBackend() override;
    QtBackend(const QtBackend&) = delete;
    QtBackend& operator=(const QtBackend&) = delete;

    void RunModal(Form& form) override;
    int MessageBox(const std::string& text, const std::string& title, std::uint32_t style) override;
    FileDialogAnswer ChooseFile(const FileDialogRequest& request) override;
    bool ChooseColor(Color& color, long flags) override;
    bool ChooseFont(Font& font, Color& color, long flags) override;
    bool ChoosePrint(PrintSettings& settings, long flags) override;
    bool TrackPopup(Form& form, const std::string& menu, std::string& item_name,
                    int& item_index) override;
    void Beep() override;
    void Pump() override;
    std::int64_t Now() override;
    void FormChanged(Form& form) override;
    void OpenMenu(Form& form, Menu& menu) override;
    int TextWidth(const Font& font, std::string_view text) override;
    int TextHeight(const Font& font) override;

    // Input as the window system delivers it, for tests and tools: a left click in the middle
    // of the control's widget, UTF-8 text typed into the widget that has the focus, and one
    // key (a run-time key code with its shift state); while a menu is dropped down, the key
    // goes to it.
    void SendClick(Control& control);
    // A click (or a double click) in the middle of an item: a list's item, a tree's node in
    // the order drawn, a tab, a spin button's arrow (0 up, 1 down).
    void SendItemClick(Control& control, int item, bool double_click = false);
    // A click with a button on a grid's cell (row and column as the grid numbers them).
    void SendCellClick(Control& control, int row, int col, int button = LeftButton);
    void SendText(Form& form, const std::string& utf8);
    void SendKey(Form& form, int key_code, int shift = 0);
    // The window manager's close box.
    void SendClose(Form& form);

    // Whether the control has a widget, it is shown, and what it shows as text (UTF-8: a
    // button's or label's caption, a text box's text, a list's, combo's or tree's current
    // item, the chosen tab) or as its state (check: 0 1 2, option: 0 1, a scroll bar's value,
    // the chosen tab); for tests that the widget mirrors the model.
    bool WidgetShown(const Control& control) const;
    std::string WidgetText(const Control& control) const;
    int WidgetState(const Control& control) const;
    // What a grid's view shows in a cell (UTF-8; a check cell as "0"/"1") and how many rows
    // and columns it has; -1 when the control is no grid.
    std::string WidgetCell(const Control& control, int row, int col) const;
    int WidgetRows(const Control& control) const;

    // Where the middle of the control's widget (or of a list box's item) is on the screen, in
    // pixels; false when it has
    // no shown widget. The X window of a shown form (0 when none), for tools that act as the
    // user through the window system.
    bool ScreenPoint(const Control& control, int& x, int& y, int item = -1) const;
    unsigned long long WindowId(const Form& form) const;
    // Handles everything the window system has sent so far: a round trip with it, then the
    // events (what Pump does, after the round trip).
    void Settle();

    // Saves the form's window, as shown, as a PNG; false when it is not shown or the file
    // cannot be written.
    bool Screenshot(Form& form, const std::string& png_path);

  private:
    std::unique_ptr<qt::WindowMirror> mirror_;
    bool own_help_ = false;
};

}  // namespace quorin::ui
