// The headless backend and the driver that scripts it. A test makes a driver, which installs
// the backend into the run time; then it finds forms and controls by name and index, acts as
// the user would (clicks, keys through KeyPreview, choices from lists, trees, tabs and menus,
// grid cells), queues the answers of the next boxes and dialogs, handles modal forms through
// handlers and moves the clock that drives the timers. A box nobody expected, or a modal form
// its handler left open, is a failure reported by name; nothing ever waits for input.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/backend.h"
#include "platform/ui/form.h"
#include "platform/ui/list_controls.h"

namespace quorin::ui {

class Grid;
class Spread;

// One key stroke as a form takes it (Form::SendKey).
struct KeyStroke {
    int code = 0;
    int shift = 0;
    int ascii = 0;
};
// The key code of a typed character (letters upper-cased, digits, space), 0 for others.
int KeyCodeOfChar(unsigned char c);
// The strokes that type UTF-8 text in the model code page (a character the page cannot hold
// as "?"); `shift` holds for the first stroke only, an upper-case letter adds Shift.
std::vector<KeyStroke> StrokesOfText(const std::string& utf8, int shift);

// A box as it was shown.
struct ShownBox {
    std::string text;
    std::string title;
    std::uint32_t style = 0;
    int answer = 0;
};

class UiDriver {
  public:
    // Installs the headless backend into the run time, which it resets; the clock starts at 0.
    UiDriver();
    // Puts the previous backend back; answers still queued are failures.
    ~UiDriver();
    UiDriver(const UiDriver&) = delete;
    UiDriver& operator=(const UiDriver&) = delete;

    // Failures go to the sink (a test reports them); without one they are only collected.
    using FailureSink = std::function<void(const std::string&)>;
    void SetFailureSink(FailureSink sink);
    const std::vector<std::string>& failures() const { return failures_; }
    void Fail(const std::string& what);

    // Loaded forms and their controls; a missing one is a failure and throws UiError.
    Form& FindForm(const std::string& name);
    Control& Find(const std::string& form, const std::string& control, int index = -1);
    template <typename T>
    T& Find(const std::string& form, const std::string& control, int index = -1) {
        return static_cast<T&>(Find(form, control, index));
    }

    // The user's acts. Acting on a control that is disabled or hidden is a failure.
    void Click(Control& control);
    void DoubleClick(Control& control);
    void Mouse(Control& control, int button, int shift, int x, int y);
    // The pointer moves over the control, or over the form where no control stands, with
    // `buttons` down (x and y in twips from its top left).
    void MoveMouse(Control& control, int buttons, int shift, int x, int y);
    void MoveMouse(Form& form, int buttons, int shift, int x, int y);
    void Focus(Control& control);
    // Keys in the send-keys notation ("abc", "{ENTER}", "{ESC}", "{TAB}", "{BS}", "{DEL}",
    // "{UP}", "{F1}", "+" Shift, "^" Ctrl, "%" Alt for the next key) to the active control of
    // the form, through its KeyPreview. Plain text is UTF-8 and reaches the model code page.
    void Keys(Form& form, const std::string& keys);
    // Focuses the control, then types.
    void Type(Control& control, const std::string& keys);
    // Chooses an item of a list or combo box by text (or index), a tab, a tree node, a menu.
    void Choose(Control& control, const std::string& item, int shift = 0);
    void Choose(Control& control, int index, int shift = 0);
    void ChooseNode(TreeView& tree, const std::string& key);
    void ChooseMenu(Form& form, const std::string& menu, int index = -1);
    // Drops files from the desktop on the form's window.
    void DropFiles(Form& form, const std::vector<std::string>& paths);
    void ClickCell(Grid& grid, int row, int col, int shift = 0);
    void ClickCell(Spread& sheet, int col, int row, int shift = 0);
    void RightClickCell(Spread& sheet, int col, int row);
    void Spin(SpinButton& spin, bool up);
    // The user closes the window (QueryUnload mode 0).
    void Close(Form& form);

    // Scripted answers, used in order. A box answer may name text that the box must contain.
    void AnswerBox(int answer, const std::string& expect_text = "");
    void AnswerFile(const std::string& file_name, int filter_index = 0);
    void CancelFileDialog();
    void AnswerColor(Color color);
    void AnswerFont(const Font& font, Color color = 0);
    void AnswerPrint(const PrintSettings& settings);
    void CancelDialog();  // the next colour, font or print dialog
    void AnswerPopup(const std::string& item, int index = -1);
    // Runs when the named form is shown modally; it must hide or unload it.
    void OnModal(const std::string& form, std::function<void(Form&)> handler);
    // Runs at every pump (DoEvents, a wait dialog's pump) until it answers true.
    void OnIdle(std::function<bool()> action);
    const std::vector<ShownBox>& boxes() const { return boxes_; }
    // What file dialogs were asked, in order.
    const std::vector<FileDialogRequest>& file_requests() const { return file_requests_; }
    int beeps() const { return beeps_; }

    // The test clock, in milliseconds. Advance moves it in steps to each timer's due time.
    std::int64_t now() const { return now_; }
    void Advance(std::int64_t milliseconds);

  private:
    class Backend;
    friend class Backend;
    struct dialog_answer_type {
        enum Kind { File, Color, Font, Print, Cancel } kind = Cancel;
        FileDialogAnswer file;
        quorin::ui::Color color = 0;
        quorin::ui::Font font;
        PrintSettings print;
    };
    struct box_answer_type {
        int answer;
        std::string expect;
    };
    void CheckActive(const Control& control, const char* act);
    bool NextDialog(dialog_answer_type::Kind kind, dialog_answer_type& answer,
                    const std::string& what);

    std::unique_ptr<Backend> backend_;
    UiBackend* previous_ = nullptr;
    FailureSink sink_;
    std::vector<std::string> failures_;
    std::deque<box_answer_type> box_answers_;
    std::deque<dialog_answer_type> dialog_answers_;
    std::deque<std::pair<std::string, int>> popup_answers_;
    std::deque<std::pair<std::string, std::function<void(Form&)>>> modal_handlers_;
    std::vector<std::function<bool()>> idle_actions_;
    std::vector<ShownBox> boxes_;
    std::vector<FileDialogRequest> file_requests_;
    int beeps_ = 0;
    std::int64_t now_ = 0;
};

}  // namespace quorin::ui
