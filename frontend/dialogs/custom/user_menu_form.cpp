// UserMenu, "User Menu Design": edits the program's user menu table in place (Cancel reloads
// it from the profile), tries a row's commands, and exports and imports one menu as a menu
// file.
#include <filesystem>
#include <memory>

#include "frontend/dialogs/custom/custom_forms.h"
#include "frontend/session/profile_store.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/common_dialog.h"
#include "platform/ui/form.h"
#include "platform/ui/message_box.h"
#include "platform/ui/spread.h"
#include "platform/ui/ui_app.h"

namespace quorin::frontend::dialogs {

namespace {

// Edits user menus in a grid and moves single menus to and from files. UserMenuWindow writes
// changes into the shared table as they are typed; Ok saves that table to the profile and reloads
// it, while Cancel just reloads it and so drops the edits. shown_ tells which menu the grid
// belongs to, and filling_ silences the change handlers while code fills the controls. Code that
// writes to the grid under filling_ must therefore update the table itself, by ReadGrid or
// directly.
constexpr const char* MenuFileFilter = "QUORIN Menu File (*.qmf)|*.qmf|All Files (*.*)|*.*";

// The page argument assigns the control to a page of the tab strip; the default of -1 names no
// page.
template <typename T>
T& Place(ui::Form& form, ui::ControlKind kind, const std::string& name, int left, int top,
         int width, int height, const std::string& caption = "", ui::Control* container = nullptr,
         int page = -1) {
    auto& control = form.Add<T>(kind, name, -1, container);
    control.left = left;
    control.top = top;
    control.width = width;
    control.height = height;
    control.caption = caption;
    control.tab_page = page;
    return control;
}

class UserMenuWindow {
  public:
    UserMenuWindow(ui::Form& form, CustomPorts& ports) : form_(form), ports_(ports) {}

    // Dereferences ports_.menus without a test. The registration builds the form only when that
    // pointer is set.
    user_menu_table& Table() const { return *ports_.menus; }
    ui::Spread& Grid() const { return form_.Get<ui::Spread>("grdMenus"); }
    ui::ComboBox& Menus() const { return form_.Get<ui::ComboBox>("cmbMenus"); }
    // shown_ indexes the arrays of the table, so methods check this before they use it.
    bool HasMenu() const { return shown_ >= 0 && shown_ < UserMenuCount; }
    std::string Label() const { return Trim(Menus().text()); }

    void Info(const std::string& text) const {
        platform::ShowMessageBox(text, form_.caption,
                                 platform::BoxOk | platform::BoxIconInformation);
    }

    void Load() {
        // Clearing and refilling the list may raise the combo box events, and MenuTyped would
        // otherwise take the changing text for a new label.
        filling_ = true;
        ui::ComboBox& menus = Menus();
        menus.Clear();
        for (int n = 0; n < UserMenuCount; ++n) {
            // A blank label is replaced in the table as well as in the list, so later code finds a
            // usable name there.
            if (Trim(Table().labels[n]).empty()) Table().labels[n] = DefaultMenuLabel(n);
            menus.AddItem(Table().labels[n]);
        }
        filling_ = false;
        int last = ProfileReadInt("UserMenu", "LastMenu", 0, ports_.profile);
        // Only the front end writes the index; anything else opens on the first menu.
        if (last < 0 || last >= UserMenuCount) last = 0;
        // shown_ is set before the list index, so MenuChosen sees no change and returns. That is
        // why ShowMenu is called explicitly below.
        shown_ = last;
        menus.SetListIndex(last);
        ShowMenu();
        form_.Get<ui::CheckBox>("chkViewMenu")
            .SetValue(ports_.user_menu_on && ports_.user_menu_on() ? 1 : 0);
        ShowTab(0);
        // Removes an "OK" left by an earlier use, so the tag speaks for this showing of the form.
        form_.tag.clear();
    }

    void ShowTab(int tab) const {
        auto& strip = form_.Get<ui::TabStrip>("tbUserMenu");
        // The strip's Click handler calls this method too; the test avoids selecting a tab that is
        // already selected.
        if (strip.tab() != tab) strip.SetTab(tab);
        // Controls of the page that is not selected are disabled, and those of the selected page
        // enabled.
        for (const char* name : {"fraMenus", "fraUsage", "grdMenus"})
            form_.Get(name).SetEnabled(tab == 0);
        for (const char* name : {"fraExport", "fraImport"})
            form_.Get(name).SetEnabled(tab == 1);
    }

    void ShowMenu() {
        // The grid is being filled from the table, so CellChanged must not write the cells back,
        // least of all the blanks from ClearBlock.
        filling_ = true;
        ui::Spread& grid = Grid();
        grid.ClearBlock(1, 1, 2, UserMenuItems, false);
        if (HasMenu()) {
            int row = 1;
            for (const std::string& caption : Table().captions[shown_])
                if (!Trim(caption).empty()) grid.SetText(1, row++, caption);
            row = 1;
            for (const std::string& command : Table().commands[shown_])
                if (!Trim(command).empty()) grid.SetText(2, row++, command);
        }
        filling_ = false;
    }

    // The rows as the grid holds them, trimmed, into the shown menu.
    void ReadGrid() {
        if (!HasMenu()) return;
        // Grid rows start at 1, below the heading in row 0, while the table arrays start at 0.
        for (int i = 0; i < UserMenuItems; ++i) {
            Table().captions[shown_][i] = Trim(Grid().GetText(1, i + 1));
            Table().commands[shown_][i] = Trim(Grid().GetText(2, i + 1));
        }
    }

    // Collects the rows that have both a caption and a command after trimming. A row with just one
    // of the two is left out, so a grid of such rows counts as empty for Import and Export.
    menu_items CompleteRows() const {
        menu_items items;
        for (int row = 1; row <= UserMenuItems; ++row) {
            std::string caption = Trim(Grid().GetText(1, row));
            std::string command = Trim(Grid().GetText(2, row));
            if (!caption.empty() && !command.empty())
                items.emplace_back(std::move(caption), std::move(command));
        }
        return items;
    }

    // Switches the grid to the menu picked in the list. Nothing needs saving on the way, as the
    // edits of the previous menu are already in the table.
    void MenuChosen() {
        if (filling_) return;
        const int chosen = Menus().list_index();
        // An index of -1 means the box holds typed text rather than a picked entry.
        if (chosen < 0 || chosen == shown_) return;
        if (HasMenu()) {
            filling_ = true;
            // Typing changed the label in the table but not in the list. The entry of the menu
            // being left is brought up to date here, while shown_ still points to it.
            Menus().SetList(shown_, Trim(Table().labels[shown_]).empty() ? DefaultMenuLabel(shown_)
                                                                         : Table().labels[shown_]);
            filling_ = false;
        }
        shown_ = chosen;
        ShowMenu();
    }

    // Treats typed text as a new label for the shown menu and stores it at once. The list entry
    // follows later, in LabelEntered or MenuChosen.
    void MenuTyped() {
        if (filling_ || !HasMenu()) return;
        const int chosen = Menus().list_index();
        if (chosen >= 0 && chosen != shown_) return;  // a choice: MenuChosen shows it
        const std::string label = Trim(Menus().text());
        // Emptying the box gives the menu its default label, so the table does not hold a blank
        // one.
        Table().labels[shown_] = label.empty() ? DefaultMenuLabel(shown_) : label;
    }

    // Enter in the box, or the box losing the focus: the label goes into the list entry,
    // which is chosen again.
    void LabelEntered() {
        if (!HasMenu()) return;
        filling_ = true;
        Menus().SetList(shown_, Table().labels[shown_]);
        // Going through -1 makes the second call a real change of selection although the same
        // entry is wanted. filling_ keeps MenuChosen and MenuTyped from reacting to either step.
        Menus().SetListIndex(-1);
        Menus().SetListIndex(shown_);
        filling_ = false;
    }

    // Copies one edited cell to the table. The row check excludes the heading row 0 and keeps row
    // - 1 inside the arrays.
    void CellChanged(int col, int row) {
        if (filling_ || !HasMenu() || row < 1 || row > UserMenuItems) return;
        const std::string text = Grid().GetText(col, row);
        // The text is stored as typed here; ReadGrid is what trims it.
        if (col == 1) Table().captions[shown_][row - 1] = text;
        if (col == 2) Table().commands[shown_][row - 1] = text;
    }

    // Empties the shown menu in the grid and in the table, and returns its label to the default.
    // The profile is not touched, so Cancel can still bring the menu back.
    void Clear() {
        filling_ = true;
        Grid().ClearBlock(1, 1, 2, UserMenuItems, false);
        filling_ = false;
        if (!HasMenu()) return;
        ClearUserMenuEntries(Table(), shown_);
        Table().labels[shown_] = DefaultMenuLabel(shown_);
        filling_ = true;
        Menus().SetList(shown_, Table().labels[shown_]);
        // The same reselection as in LabelEntered, needed because the list entry has just been
        // given another text.
        Menus().SetListIndex(-1);
        Menus().SetListIndex(shown_);
        filling_ = false;
    }

    // Runs the commands of the active row one after another and stops at the first failure.
    // Commands that ran before it keep their effect.
    void Test() const {
        int row = Grid().active_row();
        // With no active cell the first row is tested.
        if (row < 1) row = 1;
        const std::string cell = Trim(Grid().GetText(2, row));
        if (cell.empty()) {
            Info("No QUORIN command specified in Row " + std::to_string(row) + ".");
            Grid().SetActiveCell(2, row);
            return;
        }
        // One cell may hold several commands; TestCommands splits it, so a failure can be reported
        // for the exact command.
        for (const std::string& command : TestCommands(cell)) {
            bool failed = false;
            ports_.Run(command, UserMenuTestFlags, failed);
            if (failed) {
                platform::ShowMessageBox(
                    "Execution failed on the following command:\r\n\r\n" + command, form_.caption,
                    platform::BoxOk | platform::BoxIconWarning);
                return;
            }
        }
        Info("Command(s) executed successfully in row " + std::to_string(row) + "!");
    }

    // Puts the chosen path into the text box of the matching direction and does no import or
    // export itself.
    void PickFile(bool import) const {
        ui::CommonDialog dialog;
        dialog.default_ext = "qmf";
        dialog.filter = MenuFileFilter;
        dialog.filter_index = 1;
        if (import) {
            dialog.dialog_title = "Open QUORIN Menu File";
            // Import asks for a file that exists, while export below asks before an existing one
            // is overwritten.
            dialog.flags = ui::FileMustExist | ui::FileHideReadOnly;
            dialog.ShowOpen();
        } else {
            dialog.dialog_title = "Save QUORIN Menu File";
            dialog.flags = ui::FileOverwritePrompt | ui::FileHideReadOnly;
            dialog.ShowSave();
        }
        if (dialog.cancelled() || dialog.file_name.empty()) return;
        form_.Get<ui::TextBox>(import ? "txtImport" : "txtExport").SetText(Trim(dialog.file_name));
    }

    // The menu file a box names, completed; "" after the refusal was shown.
    std::string MenuFile(const char* box_name) const {
        auto& box = form_.Get<ui::TextBox>(box_name);
        std::string name = Trim(box.text());
        if (name.empty()) {
            Info("Please specify an QUORIN menu file.");
            Focus(box);
            return "";
        }
        // A name with no colon or slash is a bare file name and is placed in the current
        // directory. With the error_code overload a failed lookup gives an empty path instead of
        // an exception, and the name then stays relative.
        if (name.find_first_of(":\\/") == std::string::npos) {
            std::error_code error;
            name = (std::filesystem::current_path(error) / name).string();
        }
        // The extension goes by the file's own name: a folder may hold a ".".
        if (std::filesystem::path(name).filename().string().find('.') == std::string::npos)
            name += ".qmf";
        // The completed name is shown in the box, so the user sees which file is meant. For
        // example "sales" becomes the current directory followed by "sales.qmf".
        box.SetText(name);
        return name;
    }

    // Moves the focus only when the form is visible and the control can take it, so callers may
    // ask without checking, for instance just after a tab change.
    void Focus(ui::Control& control) const {
        if (form_.visible() && control.CanTakeFocus()) form_.SetFocus(control);
    }

    // Replaces the shown menu with the contents of a file. The question about overwriting, the
    // name and the existence of the file are settled first, so each early return leaves the grid
    // and the table as they were.
    void Import() {
        if (!CompleteRows().empty() &&
            platform::ShowMessageBox(Label() + " is not an empty menu.  Overwrite?", form_.caption,
                                     platform::BoxYesNo | platform::BoxIconQuestion) !=
                platform::AnswerYes)
            return;
        const std::string name = MenuFile("txtImport");
        if (name.empty()) return;
        if (!FileExists(name)) {
            Info(name + " does not exist.");
            Focus(form_.Get("txtImport"));
            return;
        }
        const menu_items items = ReadMenuFile(name);
        filling_ = true;
        Grid().ClearBlock(1, 1, 2, UserMenuItems, false);
        // Entries beyond UserMenuItems are dropped, and the rows after the last entry stay blank
        // from the clearing above.
        for (std::size_t i = 0; i < items.size() && i < UserMenuItems; ++i) {
            Grid().SetText(1, static_cast<int>(i) + 1, items[i].first);
            Grid().SetText(2, static_cast<int>(i) + 1, items[i].second);
        }
        filling_ = false;
        // CellChanged was silent during the fill, so the table receives the same entries here
        // under the same limit.
        if (HasMenu()) {
            ClearUserMenuEntries(Table(), shown_);
            for (std::size_t i = 0; i < items.size() && i < UserMenuItems; ++i) {
                Table().captions[shown_][i] = items[i].first;
                Table().commands[shown_][i] = items[i].second;
            }
        }
        // Returns to the design page, where the imported rows can be seen.
        ShowTab(0);
        Info(Label() + " imported successfully from " + name);
    }

    // Writes the complete rows of the grid to a menu file. An empty result is reported before a
    // file name is asked for.
    void Export() {
        const menu_items items = CompleteRows();
        if (items.empty()) {
            Info(Label() + " is an empty menu.");
            ShowTab(0);
            return;
        }
        const std::string name = MenuFile("txtExport");
        if (name.empty()) return;
        WriteMenuFile(items, name);
        Info(Label() + " exported successfully to " + name);
    }

    // The pop-up menu's Insert and Delete keep 20 rows and read them all back.
    void InsertRow(bool insert) {
        // The active row is read before the grid is rewritten, and a row outside the grid stops
        // the method.
        const int active = Grid().active_row();
        if (active < 1 || active > UserMenuItems || !HasMenu()) return;
        // The rows are copied and shifted in memory, then written back as a whole, so no cell is
        // overwritten before it has been read.
        std::vector<std::pair<std::string, std::string>> rows;
        for (int row = 1; row <= UserMenuItems; ++row)
            rows.emplace_back(Grid().GetText(1, row), Grid().GetText(2, row));
        if (insert) {
            // With row 3 active, a blank row takes its place and the old row 3 becomes row 4. The
            // last row falls off the end, which keeps the count unchanged.
            rows.insert(rows.begin() + (active - 1), {"", ""});
            rows.pop_back();
        } else {
            // Deleting moves the later rows up by one and adds a blank row at the bottom.
            rows.erase(rows.begin() + (active - 1));
            rows.emplace_back("", "");
        }
        filling_ = true;
        for (int row = 1; row <= UserMenuItems; ++row) {
            Grid().SetText(1, row, rows[row - 1].first);
            Grid().SetText(2, row, rows[row - 1].second);
        }
        filling_ = false;
        // Brings the shifted rows into the table, since the writes above were made under filling_.
        ReadGrid();
    }

    // Handles Cut, Copy and Paste for the selected block, or for the active cell when there is no
    // block.
    void Clipboard(const std::string& act) {
        ui::Spread& grid = Grid();
        int c1 = grid.sel_col(), r1 = grid.sel_row(), c2 = grid.sel_col2(), r2 = grid.sel_row2();
        if (!grid.HasBlock()) {
            c1 = c2 = grid.active_col();
            r1 = r2 = grid.active_row();
        }
        // Row or column 0 belongs to the headings or means no cell, so nothing is done.
        if (c1 < 1 || r1 < 1) return;
        if (act == "Paste") {
            // The paste starts at the upper left cell and reaches to the last row. From column 1
            // it may cover columns 1 and 2; from column 2 the limit keeps it in column 2.
            grid.SetBlockText(c1, r1, std::min(2, c1 + 1), UserMenuItems,
                              ui::TheClipboard().GetText());
            ReadGrid();
            return;
        }
        ui::TheClipboard().Clear();
        // The text is on the clipboard before Cut clears the cells, otherwise blanks would be
        // copied.
        ui::TheClipboard().SetText(grid.GetBlockText(c1, r1, c2, r2));
        if (act == "Cut") {
            grid.ClearBlock(c1, r1, c2, r2, false);
            ReadGrid();
        }
    }

    void Ok() {
        // Duplicate labels stop the save and keep the form open, with the focus on the label box.
        if (HasDuplicateMenuLabels(Table())) {
            Info("Duplicate menu labels exist.  Please change one or more labels.");
            ShowTab(0);
            Focus(Menus());
            return;
        }
        form_.tag = "OK";
        // What the main window does with an "OK": the table saved, the menu remembered, the
        // table read back and the menus rebuilt from it.
        SaveUserMenuTable(Table(), ports_.profile);
        // An index of -1 is not written, so the menu remembered earlier stays in the profile.
        if (Menus().list_index() >= 0)
            ProfileWriteString("UserMenu", "LastMenu", std::to_string(Menus().list_index()),
                               ports_.profile);
        // The reload comes before the callback, so whoever rebuilds the menus sees the table as
        // the profile returns it.
        Table() = LoadUserMenuTable(ports_.profile);
        if (ports_.user_menus_saved) ports_.user_menus_saved();
        // The form is hidden, not unloaded, so its "OK" tag can still be read afterwards.
        form_.Hide();
    }

    // The edits went straight into the shared table, so discarding them means reading it again
    // from the profile. The tag is left without "OK".
    void Cancel() const {
        Table() = LoadUserMenuTable(ports_.profile);
        form_.Hide();
    }

  private:
    ui::Form& form_;
    CustomPorts& ports_;
    // Index of the menu in the grid, or -1 before Load has chosen one.
    int shown_ = -1;
    // True while code, not the user, changes the grid or the list. It is a plain flag, so a method
    // that sets it must not call one that resets it before its own writes are finished.
    bool filling_ = false;
};

void DesignUserMenuForm(ui::Form& form, CustomPorts& ports) {
    form.caption = "User Menu Design";
    form.help_context_id = 15800;
    form.border_style = 3;
    form.Resize(7560, 6300);
    // The handlers hold shared ownership, so the window lives as long as they do, and with it
    // shown_ and filling_.
    auto window = std::make_shared<UserMenuWindow>(form, ports);
    auto& strip =
        Place<ui::TabStrip>(form, ui::ControlKind::TabStrip, "tbUserMenu", 120, 120, 7260, 5400);
    strip.tabs = {"Menu Design", "Export / Import"};
    // Tab 0: the menu chosen, its usage, its grid.
    auto& menus = Place<ui::Frame>(form, ui::ControlKind::Frame, "fraMenus", 120, 420, 4200, 840,
                                   "&Menus", &strip, 0);
    auto& combo = Place<ui::ComboBox>(form, ui::ControlKind::ComboBox, "cmbMenus", 120, 330, 2640,
                                      315, "", &menus);
    auto& clear = Place<ui::CommandButton>(form, ui::ControlKind::CommandButton, "cmdClear", 2880,
                                           300, 1155, 375, "C&lear", &menus);
    auto& usage = Place<ui::Frame>(form, ui::ControlKind::Frame, "fraUsage", 4440, 420, 2700, 840,
                                   "Usage", &strip, 0);
    auto& test = Place<ui::CommandButton>(form, ui::ControlKind::CommandButton, "cmdTest", 120, 300,
                                          1155, 375, "Te&st", &usage);
    Place<ui::CheckBox>(form, ui::ControlKind::CheckBox, "chkViewMenu", 1395, 330, 1215, 315,
                        "&View Menu", &usage);
    auto& grid = Place<ui::Spread>(form, ui::ControlKind::Spread, "grdMenus", 120, 1380, 7020, 3900,
                                   "", &strip, 0);
    grid.SetMaxCols(2);
    // The grid has exactly as many rows as a menu has entries, which lets ReadGrid and
    // CompleteRows walk both with one limit.
    grid.SetMaxRows(UserMenuItems);
    // Row 0 holds the headings; data starts at row 1.
    grid.SetText(1, 0, "Menu Text");
    grid.SetText(2, 0, "QUORIN Command(s)");
    grid.SetColWidth(1, 2400);
    grid.SetColWidth(2, 4000);
    // Tab 1: export and import of the chosen menu.
    auto& out = Place<ui::Frame>(form, ui::ControlKind::Frame, "fraExport", 120, 600, 7020, 1200,
                                 "E&xport Current Menu", &strip, 1);
    Place<ui::TextBox>(form, ui::ControlKind::TextBox, "txtExport", 120, 420, 4200, 315, "", &out);
    auto& out_file = Place<ui::CommandButton>(form, ui::ControlKind::CommandButton, "cmdExportFile",
                                              4440, 390, 1155, 375, "&File...", &out);
    auto& out_go = Place<ui::CommandButton>(form, ui::ControlKind::CommandButton, "cmdExport", 5700,
                                            390, 1155, 375, "Ex&port", &out);
    auto& in = Place<ui::Frame>(form, ui::ControlKind::Frame, "fraImport", 120, 2040, 7020, 1200,
                                "I&mport To Current Menu", &strip, 1);
    Place<ui::TextBox>(form, ui::ControlKind::TextBox, "txtImport", 120, 420, 4200, 315, "", &in);
    auto& in_file = Place<ui::CommandButton>(form, ui::ControlKind::CommandButton, "cmdImportFile",
                                             4440, 390, 1155, 375, "F&ile...", &in);
    auto& in_go = Place<ui::CommandButton>(form, ui::ControlKind::CommandButton, "cmdImport", 5700,
                                           390, 1155, 375, "Impo&rt", &in);
    auto& ok = Place<ui::CommandButton>(form, ui::ControlKind::CommandButton, "cmdOK", 4740, 5700,
                                        1215, 375, "OK");
    auto& cancel = Place<ui::CommandButton>(form, ui::ControlKind::CommandButton, "cmdCancel", 6060,
                                            5700, 1215, 375, "Cancel");
    ok.SetDefault(true);
    cancel.SetCancel(true);
    // The grid's pop-up menu.
    auto& edit = form.Add<ui::Menu>(ui::ControlKind::Menu, "mnuEdit");
    edit.caption = "Edit";
    // Hidden as a regular menu; the right click on the grid opens it as a pop-up.
    edit.visible = false;
    const std::pair<const char*, const char*> items[] = {{"mnuCut", "Cu&t"},
                                                         {"mnuCopy", "&Copy"},
                                                         {"mnuPaste", "&Paste"},
                                                         {"mnuInsert", "&Insert"},
                                                         {"mnuDelete", "&Delete"}};
    for (const auto& [name, caption] : items) {
        auto& item = form.Add<ui::Menu>(ui::ControlKind::Menu, name);
        // The parent is given by name, so this text must match the menu added above.
        item.parent = "mnuEdit";
        item.caption = caption;
    }
    form.Get("mnuCut").events.Click = [window] { window->Clipboard("Cut"); };
    form.Get("mnuCopy").events.Click = [window] { window->Clipboard("Copy"); };
    form.Get("mnuPaste").events.Click = [window] { window->Clipboard("Paste"); };
    form.Get("mnuInsert").events.Click = [window] { window->InsertRow(true); };
    form.Get("mnuDelete").events.Click = [window] { window->InsertRow(false); };

    strip.events.Click = [window, &strip] { window->ShowTab(strip.tab()); };
    combo.events.Click = [window] { window->MenuChosen(); };
    combo.events.Change = [window] { window->MenuTyped(); };
    combo.events.KeyPress = [window](int& ascii) {
        // Keys other than Enter pass through unchanged. Enter takes over the label and is then
        // consumed by setting ascii to 0.
        if (ascii != '\r') return;
        window->LabelEntered();
        ascii = 0;
    };
    // Leaving the box has the same effect as Enter, so a label typed without it still reaches the
    // list.
    combo.events.LostFocus = [window] { window->LabelEntered(); };
    clear.events.Click = [window] { window->Clear(); };
    test.events.Click = [window] { window->Test(); };
    grid.sheet_events.Change = [window](int col, int row) { window->CellChanged(col, row); };
    grid.sheet_events.RightClick = [&form](int, int, int, int, int) { form.PopupMenu("mnuEdit"); };
    // Escape empties the selected block, or the active cell if there is none. Setting key to 0
    // consumes it, so the keystroke is not handled further as Escape.
    grid.events.KeyDown = [&grid, window](int& key, int) {
        if (key != ui::KeyEscape) return;
        if (grid.HasBlock())
            grid.ClearBlock(grid.sel_col(), grid.sel_row(), grid.sel_col2(), grid.sel_row2(),
                            false);
        else if (grid.active_row() >= 1 && grid.active_col() >= 1)
            grid.SetText(grid.active_col(), grid.active_row(), "");
        // Reads the whole grid back, so the table matches it whether or not the clearing raised
        // Change events.
        window->ReadGrid();
        key = 0;
    };
    out_file.events.Click = [window] { window->PickFile(false); };
    in_file.events.Click = [window] { window->PickFile(true); };
    out_go.events.Click = [window] { window->Export(); };
    in_go.events.Click = [window] { window->Import(); };
    ok.events.Click = [window] { window->Ok(); };
    cancel.events.Click = [window] { window->Cancel(); };
    form.events.Load = [&form, &ports, window] {
        ports.InitAppearance(form);
        window->Load();
    };
}

}  // namespace

void RegisterUserMenuForm(CustomPorts& ports) {
    ui::App().RegisterForm(UserMenuFormName, [&ports](ui::Form& form) {
        // The pointer is tested when the form is designed, not when it is registered, so the table
        // may be connected later. Without one the form gets no controls and no handlers.
        if (ports.menus != nullptr) DesignUserMenuForm(form, ports);
    });
}

}  // namespace quorin::frontend::dialogs
