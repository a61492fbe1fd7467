// The command dialogs' frame (dialog_frame.h).
#include "dialogs/zolt32c/dialog_frame.h"

#include <dlfcn.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "dialogs/zolt32c/engine_link.h"
#include "platform/ui/common_dialog.h"
#include "platform/ui/services.h"
#include "platform/ui/ui_app.h"

// Turns a table of control rows into a form, runs that form as a modal dialog, and reaches the
// engine and a separately loaded library on its behalf. The command_dialog constructor builds the
// form and wires the common buttons; a derived dialog then adds its own handlers. Run places and
// colours the form, calls Initialise and shows it. The form's tag carries the outcome: EndOk and
// EndCancel set it and hide the form, and Run reads it afterwards. The index, series editor, net
// file and style services each load the library for one call and release it again.
struct ConnectType;

namespace quorin::dialogs {

namespace {

// The layout rule, in twips.
constexpr int Margin = 120;
constexpr int Gap = 90;
constexpr int FieldWidth = 4560;
// The field column ends at 120 + 4560 = 4680; another 180 puts the buttons at 4860.
constexpr int ButtonLeft = Margin + FieldWidth + 180;
constexpr int ButtonWidth = 1335;
constexpr int ButtonHeight = 375;
constexpr int LabelHeight = 255;
constexpr int LineHeight = 225;
constexpr int EditHeight = 315;
constexpr int CheckHeight = 285;
constexpr int FrameHeight = 60;  // the window's lower border
constexpr int FrameWidth = 120;

ui::Font FixedPitchFont() {
    ui::Font font;
    font.name = "Courier New";
    font.size = 9;
    return font;
}

// Text boxes and lists fall to the default case, where the row's line count decides: up to one
// line gives 315, 14 lines give 14 * 225 + 90 = 3240.
int ControlHeight(const control_row& row) {
    switch (row.kind) {
        case ui::ControlKind::CheckBox:
            return CheckHeight;
        case ui::ControlKind::Label:
            return LabelHeight;
        case ui::ControlKind::CommandButton:
            return ButtonHeight;
        case ui::ControlKind::ComboBox:
            return EditHeight;
        default:
            return row.lines <= 1 ? EditHeight : row.lines * LineHeight + Gap;
    }
}

// Kinds that show their caption themselves. For any other kind in the field column, BuildDialog
// puts a separate label above the control.
bool HasOwnCaption(const control_row& row) {
    return row.kind == ui::ControlKind::CheckBox || row.kind == ui::ControlKind::Label ||
           row.kind == ui::ControlKind::CommandButton;
}

// Returns the control so that the caller can move its running top down by the height chosen here.
// The row's id is stored in the tag as text, which is where ControlId finds it.
ui::Control& AddRow(ui::Form& form, const control_row& row, int left, int top, int width) {
    ui::Control& c = form.Add(row.kind, row.name);
    c.left = left, c.top = top, c.width = width, c.height = ControlHeight(row);
    c.tag = std::to_string(row.id);
    if (HasOwnCaption(row)) c.caption = row.caption;
    c.visible = (row.flags & Hidden) == 0;
    if (auto* edit = dynamic_cast<ui::TextBox*>(&c)) {
        edit->max_length = row.limit;
        // A pane is multi-line and locked whatever its flags say: it shows engine output, which
        // SetText writes and the user does not edit.
        edit->multi_line = (row.flags & MultiLine) != 0 || row.place == column::Pane;
        if (row.place == column::Pane) {
            edit->locked = true;
            edit->font = FixedPitchFont();
        }
    } else if (auto* combo = dynamic_cast<ui::ComboBox*>(&c)) {
        combo->style = (row.flags & EditableCombo) != 0 ? 0 : 2;
        combo->sorted = (row.flags & SortedList) != 0;
    } else if (auto* list = dynamic_cast<ui::ListBox*>(&c)) {
        list->sorted = (row.flags & SortedList) != 0;
        list->multi_select = (row.flags & MultiSelect) != 0 ? ui::SelectExtended : ui::SelectSingle;
    } else if (auto* button = dynamic_cast<ui::CommandButton*>(&c)) {
        if ((row.flags & DefaultButton) != 0) button->SetDefault(true);
        if ((row.flags & CancelButton) != 0) button->SetCancel(true);
    }
    return c;
}

}  // namespace

// An empty tag, one that does not start with a number and one too large for an int all give 0, so
// 0 can't serve as a real id.
int ControlId(const ui::Control& control) {
    try {
        return control.tag.empty() ? 0 : std::stoi(control.tag);
    } catch (...) {
        return 0;
    }
}

position CentreDialog(int screen_width, int screen_height, int width, int height) {
    const auto place = [](int screen, int size) {
        int at = screen / 2 >= size / 2 ? screen / 2 - size / 2 : 0;
        // This applies only when the dialog is larger than the screen. The difference is then
        // negative, and the max below brings it back to 0.
        if (at + size > screen) at = screen - size;
        return std::max(at, 0);
    };
    return {place(screen_width, width), place(screen_height, height)};
}

// Gives the whole name or nothing, never a cut one, since a shortened file name would point to
// another file.
std::string CopyHelpFileName(std::size_t capacity) {
    return capacity >= 12 ? std::string(HelpFileName) : std::string();
}

// The application owns the returned form; it lives until it is unloaded by name, which the
// command_dialog destructor or a later build of the same template does.
ui::Form& BuildDialog(const dialog_template& design) {
    ui::Application& app = ui::App();
    // A form left under this name is unloaded first, so that FindForm later finds the new one.
    // Pointers to the old form are invalid from here on.
    if (ui::Form* stale = app.FindForm(design.form)) app.Unload(*stale);
    ui::Form& form = app.NewForm(design.form);
    form.caption = design.caption;
    form.border_style = 3;
    form.help_context_id = design.help_context;
    // Fields and buttons run down their own columns with separate tops, so a tall field does not
    // push the buttons down.
    int field_top = Margin, button_top = Margin;
    std::vector<const control_row*> panes;
    for (const control_row& row : design.controls) {
        switch (row.place) {
            case column::Field:
                if (!HasOwnCaption(row) && row.caption != nullptr && row.caption[0] != '\0') {
                    ui::Control& label =
                        form.Add(ui::ControlKind::Label, std::string("lbl") + row.name);
                    label.caption = row.caption;
                    label.left = Margin, label.top = field_top, label.width = FieldWidth;
                    label.height = LabelHeight;
                    // A hidden field hides its label too, but both still take up their space, so
                    // showing them later moves nothing else.
                    label.visible = (row.flags & Hidden) == 0;
                    // No gap is added here, so the label sits right on its control: a labelled
                    // one-line edit takes 255 + 315 + 90 = 660 in all.
                    field_top += LabelHeight;
                }
                field_top += AddRow(form, row, Margin, field_top, FieldWidth).height + Gap;
                break;
            case column::Button:
                button_top += AddRow(form, row, ButtonLeft, button_top, ButtonWidth).height + Gap;
                break;
            case column::Pane:
                // Panes span both columns, so they must wait until the height of both is known.
                // The table's row is kept by address, not copied.
                panes.push_back(&row);
                break;
        }
    }
    int top = std::max(field_top, button_top);
    // Panes start below the longer column and reach from the left margin to the buttons' right
    // edge: 4860 + 1335 - 120 = 6075 wide.
    for (const control_row* row : panes)
        top += AddRow(form, *row, Margin, top, ButtonLeft + ButtonWidth - Margin).height + Gap;
    form.Resize(ButtonLeft + ButtonWidth + Margin + FrameWidth, top + Margin + FrameHeight);
    return form;
}

// Only buttons the template contains are wired, so a dialog may leave out any of the three. The
// handlers capture this, so the object must outlive its form's use.
command_dialog::command_dialog(const dialog_template& design, SrvHandle** handle)
    : design_(design), handle_(handle), form_(&BuildDialog(design)) {
    ui::Form& f = *form_;
    if (f.Find("btnClose") != nullptr) OnClick("btnClose", [this] { EndOk(); });
    if (f.Find("btnCancel") != nullptr) OnClick("btnCancel", [this] { EndCancel(); });
    if (f.Find("btnHelp") != nullptr)
        OnClick("btnHelp", [this] { ui::ShowHelp(design_.help_context); });
}

command_dialog::~command_dialog() {
    // Building the same template again unloads this form and registers another under its name. The
    // comparison then fails, and the newer dialog's form is left alone; form_ is only compared,
    // not followed, in that case.
    if (form_ != nullptr && ui::App().FindForm(design_.form) == form_) ui::App().Unload(*form_);
}

// Returns 0 only when the dialog was ended through EndOk. Cancelling, a refused Initialise and any
// exception all give 1, so callers can't tell these apart.
int command_dialog::Run() {
    ui::Form& f = *form_;
    try {
        const position at = CentreDialog(ui::App().screen_width(), ui::App().screen_height(),
                                         f.width(), f.height());
        f.left = at.x, f.top = at.y;
        // ReadDialogStyle gives 1 when the library or its export can't be found, so grey is also
        // the fallback look.
        if (ReadDialogStyle() != 0) {
            f.back_color = DialogGrey;
            for (ui::Control* c : f.Controls()) {
                if (c->kind() == ui::ControlKind::Label || c->kind() == ui::ControlKind::CheckBox) {
                    c->back_color = DialogGrey;
                    c->fore_color = ui::Rgb(0, 0, 0);
                }
            }
        }
        // Clears an earlier "OK", so that a form closed without either End method counts as
        // cancelled.
        f.tag.clear();
        if (!Initialise()) return 1;
        const std::string previous_help = ui::HelpFile();
        // The help file setting is shared beyond this dialog, so the previous one is put back once
        // the form closes.
        ui::SetHelpFile(CopyHelpFileName(256));
        f.Show(true);
        ui::SetHelpFile(previous_help);
        // Read only after Show has returned, by which time a handler has set the tag and hidden
        // the form.
        return f.tag == "OK" ? 0 : 1;
    } catch (...) {
        return 1;
    }
}

// Edits and combos give their typed text, everything else its caption. For a list's selected entry
// use Chosen instead.
std::string command_dialog::Text(const char* name) {
    ui::Control& c = Get(name);
    if (auto* combo = dynamic_cast<ui::ComboBox*>(&c)) return combo->text();
    if (auto* edit = dynamic_cast<ui::TextBox*>(&c)) return edit->text();
    return c.caption;
}

void command_dialog::SetText(const char* name, const std::string& text) {
    ui::Control& c = Get(name);
    if (auto* combo = dynamic_cast<ui::ComboBox*>(&c)) {
        combo->SetText(text);
    } else if (auto* edit = dynamic_cast<ui::TextBox*>(&c)) {
        edit->SetText(text);
    } else {
        c.caption = text;
    }
}

bool command_dialog::Checked(const char* name) {
    return form_->Get<ui::CheckBox>(name).value() != 0;
}

void command_dialog::SetChecked(const char* name, bool on) {
    form_->Get<ui::CheckBox>(name).SetValue(on ? 1 : 0);
}

// Selects the whole text so that the next typing replaces it. The selection is made even when the
// control can't take the focus now.
void command_dialog::FocusEdit(const char* name) {
    ui::Control& c = Get(name);
    if (c.CanTakeFocus()) form_->SetFocus(c);
    if (auto* edit = dynamic_cast<ui::TextBox*>(&c)) {
        edit->SetSelStart(0);
        edit->SetSelLength(static_cast<int>(edit->text().size()));
    }
}

// Replaces any handler already set, so a derived dialog can give btnClose, for example, its own
// action after the base constructor has run.
void command_dialog::OnClick(const char* name, std::function<void()> action) {
    Get(name).events.Click = std::move(action);
}

// With nothing selected the index is out of range, and the result is empty instead of a failed
// read. In a list with multiple selection this gives one entry, not all those selected.
std::string command_dialog::Chosen(const char* name) {
    const ui::ListBox& list = List(name);
    const int i = list.list_index();
    return i >= 0 && i < list.list_count() ? list.List(i) : std::string();
}

void command_dialog::EndOk() {
    // The tag must be set before Hide, which lets Run continue and read it.
    form_->tag = "OK";
    form_->Hide();
}

void command_dialog::EndCancel() {
    form_->tag.clear();
    form_->Hide();
}

// With keep_pane the pane's present text goes in as a prefix to the new output. If no output comes
// back the pane stays as it was; output of a failed command is still shown, but the result is
// false.
bool command_dialog::RunIntoPane(const char* pane, const std::string& command, bool keep_pane,
                                 bool small_output) {
    const std::string prefix = keep_pane ? Text(pane) : std::string();
    command_outcome r = ExecuteDialogCommand(handle_, command, prefix, true, small_output);
    if (r.output) SetText(pane, *r.output);
    return r.output.has_value() && !r.failed;
}

command_dialog::ran command_dialog::RunCommand(const std::string& command, bool echo,
                                               bool small_output) {
    command_outcome r = ExecuteDialogCommand(handle_, command, "", echo, small_output);
    // The first value is true for failure, the reverse of RunIntoPane's result. Missing output
    // counts as failure and is handed back as an empty text.
    return {!r.output.has_value() || r.failed, r.output.value_or(std::string())};
}

void command_dialog::ShowFailure(const std::string& title, const std::string& output) {
    ui::Beep();
    ShowOutput(title, output);
}

// Adds to what the list already holds, so a second call with the same items shows them twice.
void command_dialog::Fill(const char* name, const std::vector<std::string>& items) {
    ui::ListBox& list = List(name);
    for (const std::string& item : items)
        list.AddItem(item);
}

void command_dialog::BrowseInto(const char* edit, bool save, const char* extension,
                                const char* filter) {
    ui::CommonDialog dialog;
    dialog.default_ext = extension;
    dialog.filter = filter;
    dialog.file_name = std::string("*.") + extension;
    dialog.flags = ui::FileHideReadOnly | (save ? ui::FileOverwritePrompt : ui::FileCreatePrompt);
    try {
        if (save) {
            dialog.ShowSave();
        } else {
            dialog.ShowOpen();
        }
    } catch (const ui::UiError&) {
        // An error from the file dialog is treated like a cancel: the edit keeps its text.
        return;
    }
    if (dialog.cancelled() || dialog.file_name.empty()) return;
    SetText(edit, dialog.file_name);
    FocusEdit(edit);
}

// The edit changes only when the index returns 0; any other result leaves its text and the focus
// alone.
void command_dialog::IndexInto(const char* edit, int mode, bool multiple, const char* type,
                               std::size_t capacity) {
    std::string names;
    if (PickFromIndex(handle_, mode, multiple, type, capacity, names) != 0) return;
    SetText(edit, names);
    FocusEdit(edit);
}

// ---- the output dialog

namespace {

// The one button is both default and cancel, so Enter and Esc each close the dialog.
constexpr control_row OutputRows[] = {
    {1002, ui::ControlKind::TextBox, "txtOutput", "", 0, 14, column::Pane},
    {1, ui::ControlKind::CommandButton, "btnOK", "OK", 0, 1, column::Button,
     DefaultButton | CancelButton},
};
constexpr dialog_template OutputTemplate{106, OutputForm, "Output", 0, OutputRows};

// Runs no command, hence the null handle. btnOK is not among the names the base class wires, so it
// gets its handler here.
class output_dialog : public command_dialog {
  public:
    output_dialog(const std::string& title, const std::string& text)
        : command_dialog(OutputTemplate, nullptr) {
        form().caption = title;
        SetText("txtOutput", text);
        OnClick("btnOK", [this] { EndOk(); });
    }
};

}  // namespace

void ShowOutput(const std::string& title, const std::string& text) {
    output_dialog(title, text).Run();
}

// ---- borrowed services

namespace {

// The library for one use, freed again after it.
class borrowed {
  public:
    // Looks in three places in turn: a copy already loaded in the process, a file in the same
    // directory as this module, and finally the loader's own search path. If all fail library_
    // stays null, which Find turns into a null function.
    borrowed() {
        // RTLD_NOLOAD loads nothing, but on success it still adds a reference, so the dlclose in
        // the destructor is balanced here too.
        library_ = dlopen(BorrowedLibrary, RTLD_NOW | RTLD_NOLOAD);
        if (library_ == nullptr) {
            Dl_info info{};
            // The address of any function in this module would do; dladdr uses it to tell which
            // file the module was loaded from.
            if (dladdr(reinterpret_cast<const void*>(&ReadDialogStyle), &info) != 0 &&
                info.dli_fname != nullptr) {
                std::error_code ec;
                const auto beside =
                    std::filesystem::path(info.dli_fname).parent_path() / BorrowedLibrary;
                if (std::filesystem::is_regular_file(beside, ec))
                    library_ = dlopen(beside.c_str(), RTLD_NOW | RTLD_LOCAL);
            }
        }
        if (library_ == nullptr) library_ = dlopen(BorrowedLibrary, RTLD_NOW | RTLD_LOCAL);
    }
    ~borrowed() {
        if (library_ != nullptr) dlclose(library_);
    }
    // A copy would close the same library reference twice.
    borrowed(const borrowed&) = delete;
    borrowed& operator=(const borrowed&) = delete;

    // The cast is unchecked: F must match the export's real signature. The pointer may become
    // invalid once this object is gone, so it must not be kept.
    template <typename F>
    F* Find(const char* name) const {
        return library_ != nullptr ? reinterpret_cast<F*>(dlsym(library_, name)) : nullptr;
    }

  private:
    void* library_ = nullptr;
};

// ConnectType is only passed on as a pointer, so it needs no definition here.
ConnectType* Session(SrvHandle** handle) {
    // The session record's first field is the handle variable: its address is the record's.
    return reinterpret_cast<ConnectType*>(handle);
}

using IndexExport = std::int16_t(ConnectType*, std::int16_t, std::int16_t, const char*,
                                 std::int16_t, char*, char*, std::int16_t*);
using EditSeriesExport = std::int16_t(ConnectType*, const char*, const char*, const char*,
                                      std::int16_t);
using NetFileExport = std::int16_t(ConnectType*, const char*, std::int16_t, char*);
using StyleExport = std::int16_t();

}  // namespace

// Returns 1 when the library or export can't be found, otherwise the export's own result. The
// names are written only on 0.
int PickFromIndex(SrvHandle** handle, int mode, bool multiple, const std::string& type,
                  std::size_t capacity, std::string& names) {
    // Must stay in scope until the call has returned, since its destructor may unload the code
    // being run.
    const borrowed library;
    auto* call = library.Find<IndexExport>("DoIndex");
    if (call == nullptr) return 1;
    // The size travels as a 16-bit signed number: a capacity of 40000 becomes 32767, and 0 becomes
    // 1.
    const std::size_t size = std::clamp<std::size_t>(capacity, 1, 0x7FFF);
    std::vector<char> out(size + 1, '\0');
    std::vector<char> type_word(RequestSize + 1u, '\0');
    std::int16_t count = 0;
    const std::int16_t result =
        call(Session(handle), static_cast<std::int16_t>(mode), multiple ? 1 : 0, type.c_str(),
             static_cast<std::int16_t>(size), out.data(), type_word.data(), &count);
    if (result != 0) return result;
    // The buffer has one byte more than the export is told of, so this terminator always fits and
    // bounds the text.
    out[size] = '\0';
    names = out.data();
    return 0;
}

int ShowSeriesEditor(SrvHandle** handle, const std::string& series, const std::string& columns,
                     const std::string& caption, bool edit) {
    const borrowed library;
    auto* call = library.Find<EditSeriesExport>("DoEditSeries");
    if (call == nullptr) return 1;
    return call(Session(handle), series.c_str(), columns.c_str(), caption.c_str(), edit ? 1 : 0);
}

int MapNetFile(SrvHandle** handle, const std::string& path, std::string& mapped) {
    // Set first, so that on any failure the caller still holds the path it passed in.
    mapped = path;
    const borrowed library;
    auto* call = library.Find<NetFileExport>("GetNetFile");
    if (call == nullptr) return 1;
    std::vector<char> out(RequestSize + 1u, '\0');
    if (call(Session(handle), path.c_str(), RequestSize, out.data()) != 0) return 1;
    out[RequestSize] = '\0';
    mapped = out.data();
    return 0;
}

// The 1 for a missing library or export makes Run choose the grey colours.
int ReadDialogStyle() {
    const borrowed library;
    auto* call = library.Find<StyleExport>("GetStyle");
    return call != nullptr ? call() : 1;
}

}  // namespace quorin::dialogs
