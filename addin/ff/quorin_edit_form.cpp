// The form is laid out in twips; its rows are control arrays whose element 0 is the hidden
// pattern. Every layout reads the definitions file again.
#include "addin/ff/quorin_edit_form.h"

#include "addin/common/general.h"
#include "addin/fastfetch/module_utility.h"
#include "platform/ui/common_dialog.h"
#include "platform/ui/control.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/menus.h"
#include "platform/ui/ui_app.h"

namespace addin {

namespace ui = quorin::ui;
namespace com = quorin::com;

namespace {

// Distance in twips from one row to the next. Row 1 lies exactly on the hidden pattern, so with
// the label pattern at 240 row 3 gets 240 + 2 * 620 = 1480. The form's bottom margin below the
// status line uses the same step.
constexpr int kRowStep = 620;
// Most characters a text row takes by typing; Search cuts its answer to the same length.
constexpr int kFieldLimit = 248;

// Tests the beginning only, ignoring case, so both the plain "QuorinOption" and the inner form
// with the keyword appended, such as "QuorinOptionDirection", count as option tasks.
bool IsOptionTask(const std::string& task) {
    return UpperCase(task).rfind("QUORINOPTION", 0) == 0;
}

// The state of one showing of the form.
class EditForm {
  public:
    // Keeps references only: the form and the caller's edit must outlive this object. The methods
    // write their progress straight into edit_, which is why Cancel has to put the old values
    // back.
    EditForm(ui::Form& form, QuorinEdit& edit) : form_(form), edit_(edit) {}
    void Load();
    void ChooseTask();
    void ChooseOptionName();
    void Ok();
    void Cancel();
    void Search();
    void File(bool save);
    void MenuPress(int row, int button);
    void Transform(const std::string& word);

  private:
    // Reads from whatever section_ names at the moment, so section_ has to be set before a layout
    // asks for any key.
    std::string Ini(const std::string& key, const std::string& fallback = "") const {
        return ReadIniString(section_, key, fallback, file_);
    }
    int IniInt(const std::string& key, int fallback) const {
        return ReadIniInteger(section_, key, fallback, file_);
    }
    std::string CurrentOption(const std::string& name) const;
    void ResetRows();
    void LayOut(const std::string& arguments, int default_need);
    void BuildRow(int i, const std::string& name);
    void LayOutOption();
    void Status(const std::string& text) { form_.Get<ui::Label>("lblStatus").caption = text; }
    ui::Label& RowLabel(int i) { return form_.Get<ui::Label>("objLabel", i); }
    ui::TextBox& RowField(int i) { return form_.Get<ui::TextBox>("objField", i); }
    ui::ComboBox& RowCombo(int i) { return form_.Get<ui::ComboBox>("objCombo", i); }

    ui::Form& form_;
    QuorinEdit& edit_;
    // file_ stays the bare name when the file is not located. section_ is the section of the
    // current layout, and the kept pair is what Cancel restores and what ChooseTask compares with.
    std::string file_ = kDefinitionsFile, section_, kept_task_, kept_args_;
    // rows_ is the number of rows laid out and need_ how many of the first ones are required.
    // index_row_ and menu_row_ count from 1, with 0 for a function that has no such row.
    int rows_ = 0, need_ = 0, index_row_ = 0, menu_row_ = 0;
};

// The transformation menu's entries: name, caption, function word ("" undoes one wrapper).
struct Transformation {
    const char *name, *caption, *word;
};
constexpr Transformation kTransformations[] = {
    {"cmdAbs", "&Absolute Value", "ABS"},
    {"cmdCar", "&Compound Annual Growth Rate", "CAR"},
    {"cmdDiff", "&Difference", "DIFF"},
    {"cmdDiffya", "Difference &Year Ago", "DIFFYA"},
    {"cmdExp", "&Exponential", "EXP"},
    {"cmdLog", "Natural &Logarithm", "LOG"},
    {"cmdDlog", "&Natural Logarithm Difference", "DLOG"},
    {"cmdDlogya", "Natural Lo&garithm Difference Year Ago", "DLOGYA"},
    {"cmdPch", "&Percent Change", "PCH"},
    {"cmdPchya", "Percent C&hange Year Ago", "PCHYA"},
    {"cmdSar", "&Simple Annual Growth Rate", "SAR"},
    {"cmdUndoFunctions", "&Undo", ""},
};

// Finds the keyword's position in option_list and takes the element at the same position of
// option_text, so the two lists must stay parallel. With ",Dates,Direction,Names" and
// ",Yes,Across,Yes", Direction is element 3 and gives "Across". An empty name matches nothing,
// although the list begins with an empty element.
std::string EditForm::CurrentOption(const std::string& name) const {
    const std::string wanted = Squeezed(name);
    const int count = CountArguments(edit_.option_list);
    for (int i = 1; i <= count; ++i)
        if (!wanted.empty() && Squeezed(GetArgument(i, edit_.option_list)) == wanted)
            return Trim(GetArgument(i, edit_.option_text));
    return "";
}

void EditForm::Load() {
    // Must be saved before the list index is set below, since the Click it raises already
    // overwrites task and args.
    kept_task_ = edit_.task;
    kept_args_ = edit_.args;
    if (const std::string found = LocateFile(kDefinitionsFile); !found.empty()) file_ = found;
    auto& tasks = form_.Get<ui::ComboBox>("cmbTask");
    const int count = CountArguments(kEditTasks);
    int chosen = -1;
    for (int i = 1; i <= count; ++i) {
        const std::string task = GetArgument(i, kEditTasks);
        tasks.AddItem(task);
        // The combo has one entry for all options, so a task with a keyword appended is looked up
        // as plain "QuorinOption".
        const std::string given = IsOptionTask(edit_.task) ? "QuorinOption" : edit_.task;
        if (chosen < 0 && SameText(task, given)) chosen = i - 1;
    }
    // A task that is not in kEditTasks opens as the first entry, QuorinAssign, without arguments.
    if (chosen < 0) {
        edit_.task = "QuorinAssign";
        edit_.args.clear();
        kept_task_ = edit_.task;
        kept_args_.clear();
        chosen = 0;
    }
    tasks.SetListIndex(chosen);  // raises Click: the choice of a function
}

void EditForm::ResetRows() {
    // Runs over the rows of the previous layout, so it has to be called before rows_ gets its new
    // count; otherwise old rows would stay on the form.
    for (int i = 0; i <= rows_; ++i) {
        RowLabel(i).visible = false;
        RowLabel(i).caption.clear();
        auto& field = RowField(i);
        // Visibility is more than looks: Ok reads the text field of a row when it is visible and
        // the combo otherwise.
        field.visible = false;
        field.SetText("");
        field.tool_tip_text.clear();
        // Without this a masked row of one function would still mask the same row of the next.
        field.password_char = 0;
        auto& combo = RowCombo(i);
        combo.visible = false;
        // BuildRow appends its choices, so the old ones have to go first.
        combo.Clear();
        combo.tool_tip_text.clear();
    }
    for (const char* button : {"btnFileOpen", "btnFileSave", "btnIndex"})
        form_.Get(button).visible = false;
    Status("Ready");
}

// Click handler of the function list, also run by Load for the first layout. It writes the chosen
// task and its arguments into edit_, then builds the rows from the definitions.
void EditForm::ChooseTask() {
    auto& tasks = form_.Get<ui::ComboBox>("cmbTask");
    if (tasks.list_index() < 0) return;
    ResetRows();
    const std::string chosen = tasks.List(tasks.list_index());
    // Coming back to the function the form was opened with brings its original arguments back;
    // another function starts with empty rows. Edits made before switching away are not kept.
    const bool same = SameText(chosen, IsOptionTask(kept_task_) ? "QuorinOption" : kept_task_);
    edit_.task = chosen;
    edit_.args = same ? kept_args_ : "";
    rows_ = need_ = index_row_ = menu_row_ = 0;
    if (IsOptionTask(edit_.task)) {
        std::string name = EditUnquote(GetArgument(1, edit_.args));
        if (!name.empty()) {
            // Replaces the given name by the list's own spelling. FindChoice counts from 0 and
            // GetArgument from 1: in ",Dates,Direction,Names" the name "direction" is found at 2
            // and read as argument 3, "Direction". An unknown name becomes empty and ends as the
            // default below.
            const int at = FindChoice(edit_.option_list, name, -1);
            name = at >= 0 ? Trim(GetArgument(at + 1, edit_.option_list)) : "";
        }
        if (name.empty()) name = "Direction";
        std::string value = EditUnquote(GetArgument(2, edit_.args));
        // A marker without a value shows the option's current setting instead.
        if (value.empty()) value = CurrentOption(name);
        // The appended keyword makes the task the name of the option's own section in the
        // definitions; Ok cuts it off again.
        edit_.task = "QuorinOption" + name;
        // BuildRow takes row values from args by position, so a corrected name and a filled-in
        // value must be written back before the layout.
        edit_.args = EditQuote(name) + "," + EditQuote(value);
        LayOutOption();
        return;
    }
    section_ = edit_.task;
    const std::string arguments = Ini("List");
    form_.Get<ui::ComboBox>("cmbTask").tool_tip_text = Ini("Tip");
    form_.Get("btnFileOpen").visible = IniInt("FileOpen", 0) > 0;
    form_.Get("btnFileSave").visible = IniInt("FileSave", 0) > 0;
    // Option tasks have returned by now, so for them both row numbers stay 0 and the buttons stay
    // hidden as ResetRows left them.
    index_row_ = IniInt("Index", 0);
    menu_row_ = IniInt("Menu", 0);
    form_.Get("btnIndex").visible = index_row_ > 0;
    // A section without a Need key makes all its arguments required.
    LayOut(arguments, CountArguments(arguments));
}

// Every option has the same two rows, Name and Value; what differs are the captions, tips and
// choices in the section named by the task.
void EditForm::LayOutOption() {
    section_ = edit_.task;
    form_.Get<ui::ComboBox>("cmbTask").tool_tip_text = Ini("Tip");
    LayOut("Name,Value", 2);
}

void EditForm::LayOut(const std::string& arguments, int default_need) {
    // Capped because only kEditRows controls of each kind exist.
    rows_ = std::min(CountArguments(arguments), kEditRows);
    need_ = IniInt("Need", default_need);
    for (int i = 1; i <= rows_; ++i)
        BuildRow(i, GetArgument(i, arguments));
    auto& frame = form_.Get("fraDialog");
    // The form grows with its rows. Two rows give a frame of 2 * 620 + 360 = 1600; with the frame
    // at 540 the status line lands at 540 + 1600 + 120 = 2260 and the form becomes 2260 + 620 =
    // 2880 high.
    frame.height = rows_ * kRowStep + 360;
    auto& status = form_.Get<ui::Label>("lblStatus");
    status.top = frame.top + frame.height + 120;
    form_.Resize(form_.width(), status.top + kRowStep);
    ui::Application& app = ui::App();
    form_.left = (app.screen_width() - form_.width()) / 2;
    // A quarter of the free height goes above the form; the lower bound keeps its top on the
    // screen when it is taller than the screen.
    form_.top = std::max(0, (app.screen_height() - form_.height()) / 4);
}

// Fills row i from the keys built on the argument's name. A "List" key with choices makes the row
// a combo, otherwise it is a text field; the unused control of the pair stays hidden.
void EditForm::BuildRow(int i, const std::string& name) {
    auto& label = RowLabel(i);
    label.caption = Ini(name, name) + (i > need_ ? " (optional)" : "") + ":";
    label.top = RowLabel(0).top + (i - 1) * kRowStep;
    label.visible = true;
    // Label and input take neighbouring tab positions, 5 and 6 for row 3, so the order follows the
    // rows from top to bottom.
    label.SetTabIndex(2 * i - 1);
    const std::string value = EditUnquote(GetArgument(i, edit_.args));
    const std::string choices = Ini("List" + name);
    if (choices.empty()) {
        auto& field = RowField(i);
        field.top = RowField(0).top + (i - 1) * kRowStep;
        field.tool_tip_text = Ini("Tip" + name);
        field.max_length = kFieldLimit;
        field.SetText(value);
        if (ParseBoolean(Ini("Mask" + name), false)) field.password_char = '*';
        field.visible = true;
        field.SetTabIndex(2 * i);
        return;
    }
    auto& combo = RowCombo(i);
    combo.top = RowCombo(0).top + (i - 1) * kRowStep;
    combo.tool_tip_text = Ini("Tip" + name);
    const int count = CountArguments(choices);
    for (int k = 1; k <= count; ++k) {
        const std::string choice = Trim(GetArgument(k, choices));
        if (!choice.empty()) {
            combo.AddItem(choice);
            continue;
        }
        // An empty element among the choices means leaving the option alone, and the entry shows
        // what that amounts to at present. A row whose name is no option keyword, like Value, gets
        // plain "Default". Ok recognises both by their first word.
        std::string current = CurrentOption(name);
        if (current.empty()) {
            combo.AddItem("Default");
            continue;
        }
        // The setting may be only the beginning of a choice; the entry then shows the choice in
        // full.
        const int at = FindChoice(choices, current, -1);
        if (at >= 0) current = Trim(GetArgument(at + 1, choices));
        combo.AddItem("Default is " + current);
    }
    combo.visible = true;
    combo.SetTabIndex(2 * i);
    // An empty or unknown value selects the first choice. For row 1 the selection can run
    // ChooseOptionName in the middle of the layout; its early returns keep that from starting
    // another one.
    combo.SetListIndex(FindChoice(choices, value, 0));
}

void EditForm::ChooseOptionName() {
    // Row 1 of other functions can be a combo too, and choosing there changes no layout.
    if (!IsOptionTask(edit_.task)) return;
    auto& names = RowCombo(1);
    if (names.list_index() < 0) return;
    // Copied out now because ResetRows empties this very list.
    const std::string name = Squeezed(names.List(names.list_index()));
    const std::string task = "QuorinOption" + name;
    // The option already laid out keeps its edited value: the list shows the keyword in its
    // own case, the task may hold it in another.
    if (SameText(task, edit_.task)) return;
    ResetRows();
    // Another option starts from its current setting: choosing Names where it is set to Yes gives
    // "Names,Yes". The task must be set before the layout, as it names the section and lets the
    // Click of the rebuilt row 1 end early.
    edit_.args = name + "," + CurrentOption(name);
    edit_.task = task;
    LayOutOption();
}

// Checks all required rows before it composes anything, so a refused OK leaves edit_ unchanged and
// the form open. Only text rows are checked.
void EditForm::Ok() {
    for (int i = 1; i <= rows_; ++i) {
        auto& field = RowField(i);
        if (field.visible && i <= need_ && Trim(field.text()).empty()) {
            Status("Enter required item");
            form_.SetFocus(field);
            return;
        }
    }
    std::string args;
    for (int i = 1; i <= rows_; ++i) {
        std::string value;
        if (RowField(i).visible) {
            value = Trim(RowField(i).text());
        } else {
            // A choice beginning with "Default" gives an empty argument. Other choices count up to
            // the first "[", so "1 [note]" gives "1"; without a bracket the whole text is taken.
            value = RowCombo(i).text();
            if (value.rfind("Default", 0) == 0)
                value.clear();
            else
                value = Trim(value.substr(0, value.find('[')));
        }
        // Unquoting first keeps quotes the user typed from being doubled. Empty arguments stay
        // bare, as in "GDP, CPI" followed by three commas, but an option marker writes them as a
        // pair of quotes.
        if (!value.empty() || IsOptionTask(edit_.task)) value = EditQuote(EditUnquote(value));
        args += (i > 1 ? "," : "") + value;
    }
    edit_.args = args;
    // The keyword is dropped from the task because it is already the first argument.
    if (IsOptionTask(edit_.task)) edit_.task = "QuorinOption";
    // The tag is how the result reaches ShowQuorinEditForm once the modal Show ends; hiding,
    // unlike unloading, keeps it readable.
    form_.tag = "OK";
    form_.Hide();
}

void EditForm::Cancel() {
    edit_.task = kept_task_;
    edit_.args = kept_args_;
    form_.tag = "Cancel";
    form_.Hide();
}

void EditForm::Search() {
    const char* member = edit_.option_local ? "QuorinSearch" : "QuorinSearchWeb";
    std::string answer;
    if (edit_.dialogs) {
        // A failed call, or a result that cannot be turned into text, leaves the answer empty and
        // the row as it was.
        const com::CallResult r = edit_.dialogs->Call(member, {com::Variant::Object(edit_.quorin)});
        com::Variant text;
        if (r.ok() && com::ChangeType(r.value, com::VarType::Str, text) == com::hr::Ok)
            answer = text.text();
    }
    if (answer.empty() || index_row_ <= 0 || index_row_ > rows_) return;
    if (answer.size() > static_cast<std::size_t>(kFieldLimit)) {
        // Cuts to the limit, then back to the last comma so that no series name is left in halves.
        // Forty names from BANK:SERIES0 on shrink to the first 18, which take 241 characters. A
        // single overlong name has no comma and stays cut at 248.
        answer.resize(kFieldLimit);
        if (const std::size_t comma = answer.rfind(','); comma != std::string::npos)
            answer.resize(comma);
        Status("Index truncated to " + std::to_string(kFieldLimit));
    }
    RowField(index_row_).SetText(answer);
}

void EditForm::File(bool save) {
    const std::string extension = Ini("FileExtension");
    ui::CommonDialog dialog;
    // With the extension "bnk" the first filter reads "bnk Files (*.bnk)|*.bnk", followed by the
    // one for all files.
    dialog.filter = extension.empty() ? "All Files (*.*)|*.*"
                                      : extension + " Files (*." + extension + ")|*." + extension +
                                            "|All Files (*.*)|*.*";
    dialog.default_ext = extension;
    dialog.filter_index = 1;
    dialog.dialog_title = save ? "Save File" : "Open File";
    dialog.flags = save ? 6 : 4100;
    if (save)
        dialog.ShowSave();
    else
        dialog.ShowOpen();
    if (dialog.cancelled() || dialog.file_name.empty()) return;
    // The key that made the button visible by being above 0 is also the number of the row to fill.
    const int row = IniInt(save ? "FileSave" : "FileOpen", 0);
    if (row <= 0 || row > rows_) return;
    auto& field = RowField(row);
    const std::string held = Trim(field.text());
    // Only opening can add to a list, and only where the section sets FileList; in the other cases
    // the chosen name replaces the text.
    if (!save && !held.empty() && ParseBoolean(Ini("FileList"), false))
        field.SetText(held + "," + dialog.file_name);
    else
        field.SetText(dialog.file_name);
}

void EditForm::MenuPress(int row, int button) {
    if (button != 2 || menu_row_ <= 0 || row != menu_row_) return;
    auto& field = RowField(row);
    // The field is out of action while the menu is up, then gets the focus back so that typing can
    // go on.
    field.SetEnabled(false);
    form_.PopupMenu("mnuFunctions");
    field.SetEnabled(true);
    form_.SetFocus(field);
}

// Rebuilds the row argument by argument: LOG turns "GDP, CPI" into "LOG(GDP), LOG(CPI)". Empty
// arguments are dropped.
void EditForm::Transform(const std::string& word) {
    if (menu_row_ <= 0 || menu_row_ > rows_) return;
    auto& field = RowField(menu_row_);
    const std::string text = Trim(field.text());
    std::string out;
    const int count = CountArguments(text);
    for (int i = 1; i <= count; ++i) {
        std::string argument = GetArgument(i, text);
        if (argument.empty()) continue;
        if (!word.empty()) {
            argument = word + "(" + argument + ")";
        } else if (const std::size_t open = argument.find('(');
                   open != std::string::npos && open >= 1 && argument.back() == ')') {
            // Removes the outermost function only: "DIFF(LOG(GDP))" has 14 characters and its
            // bracket at 4, so 8 characters from 5 on remain, "LOG(GDP)". Text starting with a
            // bracket has no function name and is left alone.
            argument = argument.substr(open + 1, argument.size() - open - 2);
        }
        out += (out.empty() ? "" : ", ") + argument;
    }
    field.SetText(out);
}

}  // namespace

std::string EditQuote(const std::string& text) {
    std::string t = Trim(text);
    if (t.empty()) return "\"\"";
    if (t.front() != '"') t.insert(0, 1, '"');
    // A lone quote would pass as both the opening and the closing one, hence the test of the size.
    if (t.size() == 1 || t.back() != '"') t += '"';
    return t;
}

// Takes at most one quote from each end, of either kind, and the two need not match; quotes inside
// the text stay.
std::string EditUnquote(const std::string& text) {
    std::string t = Trim(text);
    if (t == "\"" || t == "'") return "";
    if (!t.empty() && (t.front() == '"' || t.front() == '\'')) t.erase(0, 1);
    if (!t.empty() && (t.back() == '"' || t.back() == '\'')) t.pop_back();
    return t;
}

int FindChoice(const std::string& list, const std::string& text, int fallback) {
    // The edit form's lists are found by name only: a number is a value of its own there.
    return FindListChoice(list, text, fallback, false);
}

bool ShowQuorinEditForm(QuorinEdit& edit) {
    ui::Application& app = ui::App();
    if (ui::Form* stale = app.FindForm(kQuorinEditFormName)) app.Unload(*stale);
    ui::Form& form = app.NewForm(kQuorinEditFormName);
    form.caption = "Edit QUORIN Functions";
    form.border_style = 3;
    form.Resize(7560, 3000);
    auto& tasks = form.Add<ui::ComboBox>(ui::ControlKind::ComboBox, "cmbTask");
    tasks.style = 2;
    tasks.left = 120, tasks.top = 120, tasks.width = 5880, tasks.height = 315;
    auto& frame = form.Add(ui::ControlKind::Frame, "fraDialog");
    frame.left = 120, frame.top = 540, frame.width = 5880, frame.height = 360;
    // Element 0 is created along with the usable rows and never shown; BuildRow measures each row
    // from its top.
    for (int i = 0; i <= kEditRows; ++i) {
        auto& label = form.Add<ui::Label>(ui::ControlKind::Label, "objLabel", i, &frame);
        label.left = 120, label.top = 240, label.width = 2400, label.height = 255;
        label.visible = false;
        auto& field = form.Add<ui::TextBox>(ui::ControlKind::TextBox, "objField", i, &frame);
        field.left = 2640, field.top = 200, field.width = 3120, field.height = 315;
        field.visible = false;
        auto& combo = form.Add<ui::ComboBox>(ui::ControlKind::ComboBox, "objCombo", i, &frame);
        combo.style = 2;
        combo.left = 2640, combo.top = 200, combo.width = 3120, combo.height = 315;
        combo.visible = false;
    }
    struct Button {
        const char* name;
        const char* caption;
        int top;
    };
    // The last three buttons share one place, and the section of the chosen function decides which
    // is shown.
    for (const Button& b :
         {Button{"btnOK", "OK", 120}, Button{"btnCancel", "Cancel", 600},
          Button{"btnFileOpen", "&File...", 1080}, Button{"btnFileSave", "&File...", 1080},
          Button{"btnIndex", "&Search...", 1080}}) {
        auto& button = form.Add<ui::CommandButton>(ui::ControlKind::CommandButton, b.name);
        button.caption = b.caption;
        button.left = 6240, button.top = b.top, button.width = 1140, button.height = 375;
    }
    form.Get<ui::CommandButton>("btnOK").SetDefault(true);
    form.Get<ui::CommandButton>("btnCancel").SetCancel(true);
    auto& status = form.Add<ui::Label>(ui::ControlKind::Label, "lblStatus");
    status.left = 120, status.width = 5880, status.height = 255;
    status.alignment = 2;
    status.fore_color = ui::Color(0xFF0000);  // blue
    status.caption = "Ready";

    // Lives on this stack frame while the handlers below refer to it, so the form has to be
    // unloaded before the function returns.
    EditForm state(form, edit);
    tasks.events.Click = [&state] { state.ChooseTask(); };
    // Only row 1 can hold the option's name, so only its combo needs this handler.
    form.Get<ui::ComboBox>("objCombo", 1).events.Click = [&state] { state.ChooseOptionName(); };
    form.Get("btnOK").events.Click = [&state] { state.Ok(); };
    form.Get("btnCancel").events.Click = [&state] { state.Cancel(); };
    form.Get("btnIndex").events.Click = [&state] { state.Search(); };
    form.Get("btnFileOpen").events.Click = [&state] { state.File(false); };
    auto& menu = ui::AddMenu(form, "mnuFunctions", "&Functions");
    menu.visible = false;
    for (const Transformation& t : kTransformations) {
        // The entry without a function word is Undo; a separator sets it apart from the functions.
        if (std::string_view(t.word).empty())
            ui::AddMenu(form, "mnuSeparator", "-", "mnuFunctions");
        auto& entry = ui::AddMenu(form, t.name, t.caption, "mnuFunctions");
        entry.events.Click = [&state, word = std::string(t.word)] { state.Transform(word); };
    }
    for (int i = 1; i <= kEditRows; ++i)
        form.Get("objField", i).events.MouseDown = [&state, i](int button, int, int, int) {
            state.MenuPress(i, button);
        };
    form.Get("btnFileSave").events.Click = [&state] { state.File(true); };
    // Closing from the system menu is a Cancel that keeps the form loaded.
    form.events.QueryUnload = [&state](bool& cancel, int mode) {
        // The Unload at the end of this function passes through here too. Without this return it
        // would be refused, and Cancel would overwrite the arguments just confirmed.
        if (mode == ui::UnloadFromCode) return;
        state.Cancel();
        cancel = true;
    };
    // Has to follow the wiring of the handlers, because the first layout is done by the Click that
    // Load raises.
    state.Load();
    form.Show(true);
    // Read before the unload, which ends the form and its tag.
    const bool confirmed = form.tag == "OK";
    app.Unload(form, ui::UnloadFromCode);
    return confirmed;
}

}  // namespace addin
