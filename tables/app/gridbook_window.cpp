// The main window with its menus, toolbar and status bar, and its document windows.
#include "tables/app/gridbook_window.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "dialogs/zolt32t/print_preview.h"
#include "dialogs/zolt32t/zolt32t.h"
#include "frontend/dialogs/common/dialog_environment.h"
#include "frontend/main/form_appearance.h"
#include "frontend/session/profile_store.h"
#include "frontend/session/server_session.h"
#include "frontend/session/text_routines.h"
#include "platform/dde/dde.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/common_dialog.h"
#include "platform/ui/control.h"
#include "platform/ui/form.h"
#include "platform/ui/input_box.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/menus.h"
#include "platform/ui/message_box.h"
#include "platform/ui/services.h"
#include "platform/ui/spread.h"
#include "platform/ui/ui_app.h"
#include "tables/app/engine_link.h"
#include "tables/app/spread_grid.h"
#include "tables/app/table_printing.h"
#include "tables/app/tables_session.h"
#include "tables/core/series_names.h"
#include "tables/core/table_names.h"
#include "tables/core/table_rich_text.h"

namespace quorin::tables {
namespace {

namespace fs = std::filesystem;

// The existing file of that name, found in any case when the exact name is absent, when it
// holds something; else empty.
std::string ExistingWithLength(const std::string& path) {
    // Each filesystem call takes the error code form, so a missing, unreadable or vanished file
    // leads to an empty result and not to an exception.
    const std::string found = ui::FindFileAnyCase(path);
    std::error_code error;
    if (found.empty() || !fs::is_regular_file(found, error)) return "";
    const auto size = fs::file_size(found, error);
    // The error is tested before the size because a failed file_size returns the largest value of
    // its type, which would pass the test for a size above 0.
    return !error && size > 0 ? found : std::string();
}

// A colon counts as a folder mark as well as either slash. LookUpFile uses this to tell a bare
// name, which it may look for in other folders, from a name that already says where the file is.
bool NameHasFolder(const std::string& name) {
    return name.find_first_of(":\\/") != std::string::npos;
}

// Trimmed, one pair of matching outer quotes removed, a separator appended; empty for a
// blank folder.
std::string FolderWithSlash(std::string folder) {
    // The order matters: blanks outside the quotes go first, so that the quotes are the first and
    // last characters when they are compared. For example, a folder typed as "/data/tables" in
    // double quotes, with blanks around it, comes out as /data/tables/ with one slash at the end.
    folder = Trimmed(folder);
    // The test for more than one character keeps a lone quote from being taken for both ends of a
    // pair.
    if (folder.size() > 1 && (folder.front() == '"' || folder.front() == '\'') &&
        folder.back() == folder.front())
        folder = folder.substr(1, folder.size() - 2);
    // The blank test comes after the quotes are removed, so an empty pair of quotes also counts as
    // no folder. Without it the separator alone would be returned, and that names the root.
    if (folder.empty()) return "";
    if (folder.back() != '/' && folder.back() != '\\') folder += '/';
    return folder;
}

// Splits a path variable at semicolons and at colons. Empty entries are kept, so "a::b" gives "a",
// "" and "b"; LookUpFile drops them when FolderWithSlash returns nothing for them. A null value,
// which getenv returns for an unset variable, gives an empty list.
std::vector<std::string> SplitList(const char* value) {
    std::vector<std::string> entries;
    if (value == nullptr) return entries;
    std::string entry;
    for (const char* p = value;; ++p) {
        // The closing null is handled like a separator, so that the last entry is stored before
        // the loop ends.
        if (*p == ';' || *p == ':' || *p == '\0') {
            entries.push_back(entry);
            entry.clear();
            if (*p == '\0') break;
        } else {
            entry += *p;
        }
    }
    return entries;
}

using ui::AddMenu;

void InfoBox(const std::string& text) {
    platform::ShowMessageBox(text, TablesTitle, platform::BoxIconInformation);
}

// The top-level menus a document needs; File and Help stay enabled without one.
constexpr const char* DocumentMenus[] = {"mnuEdit", "mnuTransfer", "mnuData", "mnuWindow"};
// File items that act on the active document.
constexpr const char* DocumentFileItems[] = {"cmdClose", "cmdSave",  "cmdSaveAs",      "cmdPreview",
                                             "cmdSetup", "cmdPrint", "cmdDisplaySetup"};

// The buttons shown without a document.
constexpr const char* NoDocumentButtons[] = {"btnHelpContents", "btnFileNew", "btnFileOpen"};

// The toolbar buttons are placed at 60 from the top and are 360 high, which leaves another 60
// below them: 60 + 360 + 60 = 480. A change here needs the same change in DesignToolbar.
constexpr int ToolBarHeight = 480;
// The status panels start at 45 and are this height less 90, so they stand 285 high with 45 above
// and 45 below.
constexpr int StatusBarHeight = 375;
// The main window's height holds its menu bar; the controls sit below it.
constexpr int MenuBarHeight = 330;
constexpr const char* HelpTip = " F1 for Help";

// Adds a control and sets its four bounds in one step, then returns it under its own type, so that
// callers can go on to set captions and events. Positions of controls with a container are given
// from the container's corner, as the layouts below show.
template <typename T>
T& Place(ui::Form& form, ui::ControlKind kind, const std::string& name, int left, int top,
         int width, int height, ui::Control* container = nullptr) {
    auto& control = form.Add<T>(kind, name, -1, container);
    control.left = left;
    control.top = top;
    control.width = width;
    control.height = height;
    return control;
}

// One row of a menu table. A caption of "-" makes a separator line and an empty shortcut means
// none. The rows are added in array order, so their order here is the order in the menu.
struct Item {
    const char* name;
    const char* caption;
    const char* shortcut;
};

}  // namespace

// Finds a file by trying places in a fixed order: the name as given, the profile work folder, the
// program folder, the resolved profile path, then the folders of PATH and of APATH. The first file
// that exists and is not empty wins. The result is an empty string when nothing fits, and callers
// test for that.
std::string LookUpFile(const std::string& name, const std::string& programFolder) {
    if (name.empty()) return "";
    if (const std::string here = ExistingWithLength(name); !here.empty()) {
        if (NameHasFolder(here)) return here;
        std::error_code error;
        // The name was found relative to the current folder, so that folder is put in front of it
        // and the result goes on naming the same file if the current folder changes later. If the
        // current folder cannot be read, the prefix is empty and the bare name is returned.
        return FolderWithSlash(fs::current_path(error).string()) + here;
    }
    // A name that carries its own folder is not looked for elsewhere: if it is not where it says,
    // the search ends here.
    if (NameHasFolder(name)) return "";
    std::vector<std::string> candidates;
    for (const std::string& folder : {frontend::ProfileWorkDir(), programFolder}) {
        const std::string with = FolderWithSlash(folder);
        if (!with.empty()) candidates.push_back(with + name);
    }
    const std::string profile = frontend::ResolveProfilePath(name);
    // An unchanged answer is left out, because the plain name was already tried at the top.
    if (profile != name) candidates.push_back(profile);
    for (const char* variable : {"PATH", "APATH"})
        for (const std::string& entry : SplitList(std::getenv(variable))) {
            const std::string with = FolderWithSlash(entry);
            if (!with.empty()) candidates.push_back(with + name);
        }
    // Candidates are tested in the order they were added, and an empty file does not count as
    // found. An empty copy in the work folder therefore does not hide a full one in the program
    // folder.
    for (const std::string& candidate : candidates)
        if (const std::string found = ExistingWithLength(candidate); !found.empty()) return found;
    return "";
}

// Stores what Load needs later and reads nothing yet. The session may be null: the handlers and
// methods here test it before use, and then there is no engine exchange unless UseEngineLink
// supplies one.
GridBook::GridBook(std::string settingsFile, std::string programFolder, TablesSession* session)
    : settings_file_(std::move(settingsFile)),
      program_folder_(std::move(programFolder)),
      session_(session) {}

GridBook::~GridBook() = default;

// Registers a builder for each form; the form itself is built when it is first loaded by name.
// This has to run before Load, which asks for the main form by its name. The builders hold this
// object's address, so it must live as long as they can be called.
void GridBook::RegisterForms() {
    RegisterObjectSelector();
    RegisterTableDialogs();
    ui::App().RegisterForm(MainFormName, [this](ui::Form& form) { DesignMain(form); });
    ui::App().RegisterForm(SaveListFormName, [this](ui::Form& form) { DesignSaveList(form); });
    ui::App().RegisterForm(ObeyFormName, [this](ui::Form& form) { DesignObey(form); });
    ui::App().RegisterForm(SaveSeriesFormName, [this](ui::Form& form) { DesignSaveSeries(form); });
    ui::App().RegisterForm(ExcelFormName, [this](ui::Form& form) { DesignExcel(form); });
    ui::App().RegisterForm(PrintSetupFormName, [this](ui::Form& form) { DesignPrintSetup(form); });
    ui::App().RegisterForm(ExportFormName, [this](ui::Form& form) { DesignExport(form); });
    ui::App().RegisterForm(ImportFormName, [this](ui::Form& form) { DesignImport(form); });
    ui::App().RegisterForm(AnchorFormName, [this](ui::Form& form) { DesignAnchor(form); });
}

// Builds the main window in two passes: the menu items are created first, and handlers are then
// attached by looking the items up by name. An item must therefore exist before the form.Get line
// that wires it, and a renamed item needs the new name in both places.
void GridBook::DesignMain(ui::Form& form) {
    // Set before anything else because DesignStatusBar ends by calling ArrangeStatusBar, which
    // does nothing while main_ is null. The Unload handler sets it back to null.
    main_ = &form;
    form.caption = TablesTitle;
    form.is_mdi_parent = true;
    AddMenu(form, "mnuFile", "&File").events.Click = [this] { FileMenuOpened(); };
    const Item fileItems[] = {
        {"cmdNew", "&New", "^N"},
        {"cmdOpen", "&Open Table...", "^O"},
        {"cmdBrowse", "Bro&wse Notes...", ""},
        {"cmdClose", "&Close", ""},
        {"cmdSave", "&Save Table", "^S"},
        {"cmdSaveAs", "Save &As...", "^A"},
        {"cmdFileSep1", "-", ""},
        {"cmdPreview", "Print Pre&view...", ""},
        {"cmdSetup", "Print Set&up...", ""},
        {"cmdPrint", "&Print...", "^P"},
        {"cmdFileSep2", "-", ""},
        {"cmdDisplaySetup", "&Display Setup...", ""},
        {"cmdObey", "O&bey...", "^B"},
        {"cmdQuorin", "QUO&RIN...", "^R"},
        {"cmdFileSep3", "-", ""},
    };
    // The items between New and the last separator are added here, and the recent files and Exit
    // are added after them, so they end up at the foot of the menu.
    for (const Item& item : fileItems)
        AddMenu(form, item.name, item.caption, "mnuFile", item.shortcut);
    // The four recent file items share one name and differ by index, 0 to 3, which is also the
    // index into RecentFiles. They start hidden, and ShowRecentFiles fills in their captions and
    // shows those in use.
    for (int i = 0; i < 4; ++i) {
        auto& recent = AddMenu(form, "cmdRecent", "&" + std::to_string(i + 1), "mnuFile", "", i);
        recent.visible = false;
        recent.events.Click = [this, i] {
            // The name is looked up when the item is clicked, so changes to the list need no
            // rewiring. It is copied because OpenTableFile passes its path on to AddRecentFile
            // together with the list itself; a reference into that list could change while it is
            // in use.
            const std::string name = settings_.RecentFiles[static_cast<std::size_t>(i)];
            if (!name.empty()) OpenTableFile(name);
            ShowRowCol("");
        };
    }
    AddMenu(form, "cmdFileSep4", "-", "mnuFile");
    // Exit unloads the window and does not end the program directly, so the Unload handler below
    // still writes the settings and ends the session.
    AddMenu(form, "cmdExit", "E&xit", "mnuFile").events.Click = [this] {
        if (main_ != nullptr) main_->Unload();
    };
    AddMenu(form, "mnuEdit", "&Edit").events.Click = [this] { EditMenuOpened(); };
    const Item editItems[] = {
        {"cmdUndo", "&Undo", "^Z"},
        {"cmdEditSep1", "-", ""},
        {"cmdCut", "Cu&t", "^X"},
        {"cmdCopy", "&Copy", "^C"},
        {"cmdPaste", "&Paste", "^V"},
        {"cmdEditSep2", "-", ""},
        {"cmdEditRow", "Ro&w...", "{F7}"},
        {"cmdEditColumn", "C&olumn...", "{F8}"},
        {"cmdEditSep3", "-", ""},
        {"cmdFind", "&Find Label Text...", ""},
        {"cmdFindNext", "Find &Next", "^F"},
        {"cmdReplace", "&Replace Label Text...", ""},
        {"cmdReplaceNext", "Replace Ne&xt", "^H"},
        {"cmdEditSep4", "-", ""},
        {"mnuSelect", "&Select", ""},
        {"cmdAnchor", "&Insert HTML Anchor...", ""},
    };
    for (const Item& item : editItems)
        AddMenu(form, item.name, item.caption, "mnuEdit", item.shortcut);
    // These kinds and the captions below are matched by position, so both arrays must keep the
    // same order.
    const SelectKind kinds[] = {SelectKind::Data, SelectKind::All, SelectKind::RowLabels,
                                SelectKind::ColumnLabels};
    const char* selectCaptions[] = {"&Data", "&All", "&Row Labels", "&Column Labels"};
    for (int i = 0; i < 4; ++i)
        AddMenu(form, "cmdSelect", selectCaptions[i], "mnuSelect", "", i).events.Click =
            [this, kind = kinds[i]] { Select(kind); };
    AddMenu(form, "mnuTransfer", "&Transfer");
    const Item transferItems[] = {
        {"cmdGetNames", "&Get Series Names...", "^I"},
        {"cmdGetList", "Get &Names in List...", "^L"},
        {"cmdTransferSep1", "-", ""},
        {"cmdSaveSeries", "Save &Series...", ""},
        {"cmdSaveList", "Save &List...", ""},
        {"cmdTransferSep2", "-", ""},
        {"cmdExport", "&Export...", ""},
        {"cmdImport", "&Import...", ""},
        {"cmdExcel", "E&xcel...", ""},
    };
    for (const Item& item : transferItems)
        AddMenu(form, item.name, item.caption, "mnuTransfer", item.shortcut);
    AddMenu(form, "mnuData", "&Data").events.Click = [this] { ShowTip(""); };
    const Item dataItems[] = {
        {"cmdAutoRetrieve", "&AutoRetrieve", ""},
        {"cmdRetrieve", "&Retrieve", "{F4}"},
        {"cmdClear", "&Clear", "{F5}"},
        {"cmdCheckTable", "C&heck Table", "{F6}"},
        {"cmdDataSep1", "-", ""},
        {"mnuGroups", "&Groups", ""},
        {"mnuOptions", "&Options", ""},
        {"mnuFormat", "&Format", ""},
        {"cmdAlignText", "Align Te&xt...", ""},
        {"cmdNotes", "&Notes...", ""},
        {"cmdDataSep2", "-", ""},
        {"cmdColors", "Co&lors...", ""},
        {"cmdFont", "Fon&t...", ""},
        {"cmdBorders", "&Borders...", ""},
    };
    for (const Item& item : dataItems)
        AddMenu(form, item.name, item.caption, "mnuData", item.shortcut);
    AddMenu(form, "cmdGroupRow", "&Row...", "mnuGroups");
    AddMenu(form, "cmdGroupColumn", "&Column...", "mnuGroups");
    AddMenu(form, "cmdOptTable", "&Table...", "mnuOptions");
    AddMenu(form, "cmdOptRow", "&Row...", "mnuOptions");
    AddMenu(form, "cmdOptColumn", "&Column...", "mnuOptions");
    AddMenu(form, "cmdFormatDates", "&Dates...", "mnuFormat");
    AddMenu(form, "cmdFormatLabels", "&Labels...", "mnuFormat");
    form.Get("cmdAlignText").visible = false;
    form.Get("cmdAlignText").events.Click = [this] { BindActive(); };
    // The setting and the check mark change together. ShowOptionsDialog reads the setting after a
    // dialog closes, and it goes to the settings file when the main window unloads.
    form.Get("cmdAutoRetrieve").events.Click = [this, &form] {
        settings_.AutoRetrieve = !settings_.AutoRetrieve;
        form.Get<ui::Menu>("cmdAutoRetrieve").checked = settings_.AutoRetrieve;
    };
    form.Get("cmdClear").events.Click = [this] { Clear(); };
    form.Get("cmdRetrieve").events.Click = [this] { Retrieve(); };
    form.Get("cmdSaveList").events.Click = [this] { ShowSaveList(); };
    form.Get("cmdObey").events.Click = [this] { ShowObey(); };
    form.Get("cmdExcel").events.Click = [this] { ShowExcel(); };
    form.Get("cmdSaveSeries").events.Click = [this] { ShowSaveSeries(); };
    form.Get("cmdGetNames").events.Click = [this] { GetSeriesNames(); };
    form.Get("cmdGetList").events.Click = [this] { GetNamesInList(); };
    const std::pair<const char*, OptionsDialog> optionItems[] = {
        {"cmdOptTable", OptionsDialog::Table},
        {"cmdOptRow", OptionsDialog::Row},
        {"cmdOptColumn", OptionsDialog::Column},
        {"cmdFormatDates", OptionsDialog::FormatDates},
        {"cmdFormatLabels", OptionsDialog::FormatLabels}};
    // The option is copied into the lambda under its own name, because the loop variable is gone
    // by the time the item is clicked and a C++17 lambda cannot capture a structured binding
    // directly.
    for (const auto& [item, which] : optionItems)
        form.Get(item).events.Click = [this, which = which] { ShowOptionsDialog(which); };
    WireTableCommands(form);
    AddMenu(form, "mnuWindow", "&Window").events.Click = [this] { ShowTip(""); };
    AddMenu(form, "cmdCascade", "&Cascade", "mnuWindow");
    AddMenu(form, "cmdTile", "&Tile", "mnuWindow");
    AddMenu(form, "cmdArrange", "&Arrange Icons", "mnuWindow");
    AddMenu(form, "mnuHelp", "&Help").events.Click = [this] { ShowTip(""); };
    AddMenu(form, "cmdContents", "&Contents", "mnuHelp").events.Click = [this] {
        ShowHelpContents();
    };
    AddMenu(form, "cmdHowTo", "&How To", "mnuHelp").events.Click = [this] { ShowHelpTopic(2600); };
    AddMenu(form, "cmdKeys", "&Keys", "mnuHelp").events.Click = [this] { ShowHelpTopic(2700); };
    AddMenu(form, "cmdMouse", "&Mouse", "mnuHelp").events.Click = [this] { ShowHelpTopic(3000); };
    AddMenu(form, "cmdHelpSep1", "-", "mnuHelp");
    AddMenu(form, "cmdAbout", "&About...", "mnuHelp").events.Click = [] {
        platform::ShowMessageBox("QUORIN Tables\r\nTables 2.3", "About QUORIN Tables",
                                 platform::BoxIconInformation);
    };
    DesignCodeMenus(form);
    DesignToolbar(form);
    DesignStatusBar(form);

    form.Get("cmdUndo").events.Click = [this] { Undo(); };
    form.Get("cmdPaste").events.Click = [this] { Paste(); };
    // The icons of minimised document windows: the windows stay where they are.
    form.Get("cmdArrange").events.Click = [] {};
    // Moving over the bare window puts the default tip back, which clears the tip left by the last
    // control the pointer passed over.
    form.events.MouseMove = [this](int, int, int, int) { ShowTip(HelpTip); };
    form.events.Resize = [this] { ArrangeStatusBar(); };
    form.Get("cmdNew").events.Click = [this] {
        NewTable();
        ShowRowCol("");
    };
    form.Get("cmdOpen").events.Click = [this] {
        ui::CommonDialog dialog;
        dialog.dialog_title = "Open Table";
        dialog.default_ext = "TBL";
        dialog.filter =
            "Windows Tables (*.TBL)|*.TBL|QUORIN/32 Tables (*.TAB)|*.TAB|All Files (*.*)|*.*";
        dialog.filter_index = 1;
        dialog.flags = ui::FileMustExist | ui::FileHideReadOnly;
        dialog.ShowOpen();
        // A cancelled dialog is turned into an empty name, so one test below covers both a cancel
        // and a blank name.
        const std::string name = Trimmed(dialog.cancelled() ? std::string() : dialog.file_name);
        if (!name.empty()) OpenTableFile(name);
        ShowRowCol("");
    };
    form.Get("cmdQuorin").events.Click = [this] {
        if (session_ != nullptr) session_->ShowSessionWindow();
    };
    form.Get("cmdCascade").events.Click = [this] { Arrange(false); };
    form.Get("cmdTile").events.Click = [this] { Arrange(true); };
    form.Get("cmdClose").events.Click = [this] {
        CloseActive();
        ShowRowCol("");
    };
    form.Get("cmdSave").events.Click = [this] { Save(); };
    form.Get("cmdSaveAs").events.Click = [this] { SaveAs(); };
    form.Get("cmdPrint").events.Click = [this] { PrintActive(); };
    form.Get("cmdPreview").events.Click = [this] { PreviewActive(); };
    form.Get("cmdSetup").events.Click = [this] { ShowPrintSetup(); };
    form.Get("cmdCut").events.Click = [this] {
        ui::App().SetMousePointer(ui::PointerHourglass);
        const bool cut = CutActive();
        ui::App().SetMousePointer(ui::PointerDefault);
        if (!cut) InfoBox("Edit Cut failed.");
        MarkModified(ActiveSlot());
    };
    form.Get("cmdAnchor").events.Click = [this] { ShowAnchor(); };
    form.Get("cmdExport").events.Click = [this] { ShowExport(); };
    form.Get("cmdImport").events.Click = [this] { ShowImport(); };
    form.Get("cmdCopy").events.Click = [this] {
        InfoBox(CopyActive() ? "Edit Copy completed." : "Edit Copy failed.");
    };
    // The steps run in this order because WriteSettingsFile takes the window's position from
    // main_, which must still be set. After the last line, methods that test main_ for null, such
    // as ShowTip and ShowRowCol, do nothing.
    form.events.Unload = [this](bool&) {
        excel_.QuitExcel();
        // Settings are written only if Load has read them. Otherwise a window that closes before
        // that point would replace the user's file with defaults.
        if (settings_read_) WriteSettingsFile();
        if (session_ != nullptr) session_->EndTablesSession();
        main_ = nullptr;
    };
}

// Brings the program up: builds the main window, reads the settings, applies them, shows the
// window and then opens the table named on the command line, if there is one. RegisterForms must
// have run before.
ui::Form& GridBook::Load(const std::string& commandLine) {
    ui::Form& form = ui::App().LoadForm(MainFormName);
    frontend::ApplyDbcsFonts(form);
    // The session window is the user's only while the program runs an engine of its own.
    const bool ownEngine = session_ != nullptr && session_->open() && !session_->Attached();
    form.Get("cmdQuorin").visible = ownEngine;
    help_file_ = LookUpFile("gridbook.html", program_folder_);
    // When the search fails, the bare name is kept, so that the help calls still have a file name
    // to work with.
    if (help_file_.empty()) help_file_ = "gridbook.html";
    ui::SetHelpFile(help_file_);
    // The settings must be in place before the lines that follow, which take the window position,
    // the recent files and the AutoRetrieve mark from them.
    settings_ = ReadSettings(settings_file_, TableFont{});
    settings_read_ = true;
    form.left = settings_.Position[0];
    form.top = settings_.Position[1];
    form.Resize(settings_.Position[2], settings_.Position[3]);
    ShowRecentFiles();
    // No document is open yet, so the document menus start disabled and the toolbar starts with
    // its three permanent buttons.
    MenusForNoDocument();
    form.Get<ui::Menu>("cmdAutoRetrieve").checked = settings_.AutoRetrieve;
    undo_ = {};
    // The document windows live inside the main window: it shows before the first opens.
    form.Show();
    // Showing the session window, even minimised, could leave it in front, so the main window is
    // activated again afterwards.
    if (ownEngine) {
        session_->ShowSessionWindowMinimized();
        form.Activate();
    }
    // The whole command line is taken as one file name, so a name with blanks in it needs no
    // quotes.
    std::string name = Trimmed(commandLine);
    if (name.empty()) return form;
    // A name without any dot gets the table ending: SALES becomes SALES.TBL, while SALES.TAB stays
    // as it is.
    if (name.find('.') == std::string::npos) name += ".TBL";
    const std::string found = LookUpFile(name, program_folder_);
    if (found.empty())
        InfoBox("Cannot find " + name);
    else
        OpenTableFile(found);
    return form;
}

// Builds the window and grid for a slot that is already allocated, and wires their events. It
// neither fills the grid nor shows the window: the caller does that, because the table may still
// have to be coloured. The handlers keep the slot number and look the document up at each event.
ui::Form& GridBook::NewDocumentWindow(int slot) {
    ui::Form& form = ui::App().NewForm(DocumentFormName + std::to_string(slot));
    form.mdi_child = true;
    form.caption = slots_.Slot(slot).FileName;
    form.tag = std::to_string(slot);
    form.font.name = "MS Sans Serif";
    form.font.size = 8.25;
    form.font.bold = true;
    // Each new window a step below and right of the one before, as a cascade places them,
    // clear of the toolbar.
    const int step = static_cast<int>(windows_.size() % 6) * 450;
    // The step comes from the number of windows already open. The first window stands at 0, 480
    // and the third at 900, 1380; the seventh starts again at 0, 480, because the count is taken
    // modulo 6.
    form.left = step;
    form.top = ToolBarHeight + step;
    form.Resize(6000, 4000);
    auto& sheet = form.Add<ui::Spread>(ui::ControlKind::Spread, "Table");
    sheet.width = 6000;
    sheet.height = 4000;
    // The grid gets its size and limits here, before the caller writes any cell into it.
    SetUpGrid(sheet);
    // A text the user types into a data cell is the user's own and is kept on saving.
    sheet.sheet_events.Change = [this, slot](int col, int row) {
        Bind(slot);
        DocumentSlot& document = slots_.Slot(slot);
        document.Modified = true;
        // Row 1 and column 1 of the grid hold labels, so table cells are one lower in both
        // directions: grid column 3, row 2 is table row 1, column 2. The tests skip the labels and
        // keep the indexes inside the table.
        if (row > 1 && col > 1 && row <= GridRows && col <= GridColumns)
            document.Table->Cell(row - 1, col - 1).TextEntered = true;
    };
    sheet.sheet_events.LeaveCell = [this, &sheet](int, int, int newCol, int newRow, bool&) {
        // Leaving the grid altogether changes neither the panel nor the undo record.
        if (newCol == -1 || newRow == -1) return;
        ShowRowCol(PositionText(newCol, newRow));
        // Remembers the text of the cell being entered, before anything is typed there. Undo
        // writes this text back. There is one record, so moving on to another cell replaces it.
        undo_ = {newRow, newCol, sheet.GetText(newCol, newRow)};
    };
    // The corner cell steps the groups: its left half names the label groups, its right half
    // the date groups (the other way round when the table is transposed).
    sheet.events.MouseDown = [this](int, int, int x, int) { corner_x_ = x; };
    // A click reports the cell but not the place inside it, so the x position saved by the
    // MouseDown handler above decides between the halves.
    sheet.sheet_events.Click = [this, slot, &sheet](int col, int row) {
        if (col != 1 || row != 1) return;
        const bool leftHalf = corner_x_ < sheet.ColWidth(1) / 2;
        const bool transposed = slots_.Slot(slot).Table->Options.Transpose != 0;
        // Comparing the two flags swaps the halves for a transposed table. The left half passes
        // true in a normal table and false in a transposed one, and the right half does the
        // opposite.
        StepGroupsFromCorner(slot, leftHalf != transposed);
    };
    sheet.sheet_events.RightClick = [this, slot](int type, int col, int row, int x, int y) {
        HandleGridRightClick(slot, type, col, row, x, y);
    };
    // The key is passed by reference, so HandleGridKey can set it to 0 to keep the grid from
    // acting on it too.
    sheet.events.KeyDown = [this, slot](int& key, int shift) { HandleGridKey(slot, key, shift); };
    // A character typed changes the table; a control key (Ctrl+V among them) does not.
    sheet.events.KeyPress = [this, slot](int& ascii) {
        Bind(slot);
        if (ascii >= 32 || ascii == ui::KeyBack) MarkModified(slot);
    };
    sheet.events.MouseMove = [this](int, int, int, int) { ShowTip(HelpTip); };
    form.events.MouseMove = [this](int, int, int, int) { ShowTip(HelpTip); };
    // Keeps the grid the same size as its window. Without it, a window made larger would show an
    // empty border beside the 6000 by 4000 grid.
    form.events.Resize = [&form, &sheet] {
        sheet.left = 0;
        sheet.top = 0;
        sheet.width = form.width();
        sheet.height = form.height();
    };
    // Activating a window makes its document the one that the menu and toolbar commands work on,
    // through ActiveSlot.
    form.events.Activate = [this, slot] {
        active_ = slot;
        Bind(slot);
    };
    // Runs before the window closes and can stop it. The window that is closing need not be the
    // active one, so the handler works on its own slot number and binds it before asking.
    form.events.QueryUnload = [this, slot](bool& cancel, int) {
        // The user's typing is in the grid, so it is stored into the table first. Otherwise a save
        // chosen in the question that follows would write the older contents.
        StoreFromSpread(*slots_.Slot(slot).Table, Grid(slot));
        Bind(slot);
        // A false answer from QuerySaveOnClose, which the cancel flag turns round, keeps the
        // window and its document open.
        cancel = !QuerySaveOnClose(slots_, Port(), settings_.RecentFiles);
    };
    // Frees the slot and forgets the window. From here on Grid and DocumentWindow must not be
    // relied on for this slot.
    form.events.Unload = [this, slot](bool&) {
        slots_.Close(slot);
        windows_.erase(slot);
        // When the active window closes, the highest remaining slot number becomes the active one,
        // or 0 when no window is left. Closing a window in the background leaves the active one
        // alone.
        if (active_ == slot) active_ = windows_.empty() ? 0 : windows_.rbegin()->first;
        // A save made while closing may have added a name to the recent files, so the menu is
        // refreshed here.
        ShowRecentFiles();
        if (windows_.empty()) MenusForNoDocument();
    };
    // The window is entered in the map last. Grid, DocumentWindow and ActiveSlot find it from here
    // on, which is why callers use them only after this method returns. The cascade step above
    // also relies on the map not yet holding this window.
    windows_[slot] = &form;
    return form;
}

// Gives a new grid its fixed size and starting measures. The size takes in the label row and the
// label column, so row and column 1 are labels and the table's own cells begin at 2.
void GridBook::SetUpGrid(ui::Spread& sheet) {
    sheet.SetMaxRows(GridRows);
    sheet.SetMaxCols(GridColumns);
    // The label row and the label column stay in view when the table scrolls.
    sheet.rows_frozen = 1;
    sheet.cols_frozen = 1;
    for (int r = 1; r <= GridRows; ++r)
        sheet.SetRowHeight(r, 250);
    // The label column starts twice as wide as a data column: 2400 against 1200.
    sheet.SetColWidth(1, 2400);
    for (int c = 2; c <= GridColumns; ++c)
        sheet.SetColWidth(c, 1200);
    sheet.edit_enter_action = 2;
    // Every cell of a table takes typing, up to the longest text a table file keeps.
    sheet.protect = false;
    ui::SpreadStyle longest;
    longest.max_length = 240;
    sheet.SetStyle(-1, -1, longest);
}

// Reads a table file into a new slot and opens a window on it. The slot comes first because the
// file is read straight into its table. The window comes after the read, so a file that cannot be
// read leaves no empty window behind.
bool GridBook::OpenTableFile(const std::string& path) {
    // Slot numbers start at 1, and 0 means that none could be allocated. In that case the program
    // is closed through the main window's Unload.
    const int slot = slots_.AllocateSlot(path);
    if (slot == 0) {
        platform::ShowMessageBox("Could not allocate memory.", TablesTitle, platform::BoxIconError);
        if (main_ != nullptr) main_->Unload();
        return false;
    }
    // These defaults from the user's settings are handed to the reader together with the empty
    // table.
    NewTableDefaults defaults;
    defaults.Font = settings_.DefaultFont;
    defaults.ForeColor = settings_.TableColors.Fore;
    defaults.BackColor = settings_.TableColors.Back;
    DocumentSlot& document = slots_.Slot(slot);
    const TableFileOutcome read = ReadTableFile(path, defaults, *document.Table);
    if (!read.ok) {
        // The slot is given back on failure; otherwise it would stay taken without a window to
        // close it. The reader's own message is shown if it has one, else a plain one with the
        // path.
        slots_.Close(slot);
        InfoBox(read.errorText.empty() ? "Cannot find " + path : read.errorText);
        return false;
    }
    // The name joins the recent files only after a successful read, so a file that fails to open
    // is not offered again because of this attempt.
    AddRecentFile(settings_.RecentFiles, path);
    ShowRecentFiles();
    ui::Form& form = NewDocumentWindow(slot);
    ShowInSpread(*document.Table, Grid(slot));
    ColourDefinitionCells(slot);
    // Cleared once the grid is filled and coloured, because the Change handler sets this flag. A
    // freshly opened table therefore counts as unchanged.
    document.Modified = false;
    form.Show();
    form.Activate();
    active_ = slot;
    MenusForDocument();
    return true;
}

// Opens an empty table. It asks first if a document is already open, and any answer but Yes leaves
// things as they are. After that it follows the steps of OpenTableFile, with InitTable in place of
// the read and no entry in the recent files, since there is no file yet.
void GridBook::NewTable() {
    if (ActiveSlot() != 0 &&
        platform::ShowMessageBox("Open a new Table?", TablesTitle,
                                 platform::BoxYesNo | platform::BoxIconQuestion) !=
            platform::AnswerYes)
        return;
    // The slot carries UntitledName as its file name. FileMenuOpened and the toolbar's Save button
    // compare against this name to tell that the table has no file of its own.
    const int slot = slots_.AllocateSlot(UntitledName);
    if (slot == 0) {
        platform::ShowMessageBox("Could not allocate memory.", TablesTitle, platform::BoxIconError);
        if (main_ != nullptr) main_->Unload();
        return;
    }
    NewTableDefaults defaults;
    defaults.Font = settings_.DefaultFont;
    defaults.ForeColor = settings_.TableColors.Fore;
    defaults.BackColor = settings_.TableColors.Back;
    slots_.Slot(slot).Table->InitTable(defaults);
    ui::Form& form = NewDocumentWindow(slot);
    ShowInSpread(*slots_.Slot(slot).Table, Grid(slot));
    ColourDefinitionCells(slot);
    slots_.Slot(slot).Modified = false;
    form.Show();
    form.Activate();
    active_ = slot;
    MenusForDocument();
}

bool GridBook::CloseActive() {
    ui::Form* window = DocumentWindow(ActiveSlot());
    // With no document open there is nothing to close, and this counts as success. Otherwise the
    // result is that of Unload, where the window's QueryUnload handler can refuse.
    if (window == nullptr) return true;
    return window->Unload();
}

// Takes the active grid's contents into its table and binds the slot. Saving, printing and copying
// start with this, because what the user typed is in the grid until then. When no document is
// open, CurrentTable becomes 0, and the callers test that.
void GridBook::StoreActive() {
    const int slot = ActiveSlot();
    slots_.CurrentTable = slot;
    if (slot != 0) StoreFromSpread(*slots_.Slot(slot).Table, Grid(slot));
}

void GridBook::Save() {
    StoreActive();
    if (slots_.CurrentTable == 0) return;
    SaveDocument(slots_, Port(), settings_.RecentFiles);
}

void GridBook::SaveAs() {
    StoreActive();
    if (slots_.CurrentTable == 0) return;
    if (SaveDocumentAs(slots_, Port(), settings_.RecentFiles)) {
        const int slot = slots_.CurrentTable;
        // The slot has its new file name only after the save, so the caption is set from it here.
        // DocumentWindow cannot return null at this point, since StoreActive bound a slot that has
        // a window.
        DocumentWindow(slot)->caption = slots_.Slot(slot).FileName;
        ShowRecentFiles();
    }
}

void GridBook::PrintActive() {
    StoreActive();
    const int slot = slots_.CurrentTable;
    if (slot == 0) return;
    TableDocument& doc = *slots_.Slot(slot).Table;
    ui::CommonDialog dialog;
    dialog.flags = ui::PrintNoPageNums;
    dialog.print.orientation = doc.Grid.Orientation;
    dialog.ShowPrinter();
    if (dialog.cancelled()) return;
    // The dialog's orientation is kept in the table, reduced to two values: 2 for landscape and 1
    // for anything else.
    doc.Grid.Orientation = dialog.print.orientation == 2 ? 2 : 1;
    SpreadCells cells(Grid(slot));
    ui::App().SetMousePointer(ui::PointerHourglass);
    // The dialog's Selection option prints the selected block only.
    std::optional<GridSelection> selection;
    // Without a marked block, the active cell alone is printed, as a block of one row and one
    // column. When the dialog's range is not 1, the selection stays empty and PrintTable gets no
    // limit.
    if (dialog.print.range == 1) {
        const ui::Spread& grid = Grid(slot);
        selection = grid.HasBlock() ? GridSelection{grid.sel_row(), grid.sel_col(), grid.sel_row2(),
                                                    grid.sel_col2()}
                                    : GridSelection{grid.active_row(), grid.active_col(),
                                                    grid.active_row(), grid.active_col()};
    }
    // A copy count below 1 from the dialog is raised to 1.
    const PrintOutcome printed =
        PrintTable(doc, cells, {dialog.print.destination, {}}, std::max(dialog.print.copies, 1),
                   LocalStampTime(), selection);
    // The normal pointer is put back before a message box can open, so the user does not answer it
    // under an hourglass.
    ui::App().SetMousePointer(ui::PointerDefault);
    if (!printed.ok) InfoBox(printed.message);
}

// Shows the pages as they would print, and prints them if the user asks for that. The grid's own
// cells are changed for the time of the preview, so every way out after ExpandDateTimeCodes has to
// go through RestoreDateTimeCodes.
void GridBook::PreviewActive() {
    StoreActive();
    const int slot = slots_.CurrentTable;
    if (slot == 0) return;
    TableDocument& doc = *slots_.Slot(slot).Table;
    SpreadCells cells(Grid(slot));
    // One time is taken and used for the stamp codes and for each layout, so the pages stay the
    // same however long the preview is open.
    const StampTime now = LocalStampTime();
    // The preview shows the cells as they print: stamp codes as today's date and time.
    StampedCells stamped =
        ExpandDateTimeCodes(cells, GridRows, GridColumns, doc.Options.EuropeanFormat != 0, now);
    // The layout is made after the codes are replaced, because it must work on the text that will
    // print.
    PreparedPrint prepared = PrepareTablePrint(doc, cells, now);
    if (!prepared.ok) {
        // This early way out must put the codes back too; otherwise the stamped date and time
        // would stay in the table as ordinary text.
        RestoreDateTimeCodes(cells, stamped);
        InfoBox(std::string(CannotStartPrinter) + "\r\n" + prepared.error);
        return;
    }
    // The pages as the layout gives them: their paper, and all of them at once, as the table
    // lies when its pages fill a grid of at most 10 by 10, else a grid by the count.
    const auto arrange = [&doc, &prepared](dialogs::preview_document& document) {
        const bool landscape = doc.Grid.Orientation == 2;
        const PrintPaper& paper = prepared.print.Paper;
        const TablePages& pages = prepared.print.Pages;
        document.page_count = pages.Count();
        // Landscape swaps the two sides of the paper. Measures in twips become centimetres: a side
        // of 12240 twips is 8.5 inches at 1440 to the inch, and 8.5 times 2.54 is 21.59 cm.
        document.page_width_cm = (landscape ? paper.Height : paper.Width) * 2.54 / TwipsPerInch;
        document.page_height_cm = (landscape ? paper.Width : paper.Height) * 2.54 / TwipsPerInch;
        const int across = static_cast<int>(pages.Across.size());
        const int down = static_cast<int>(pages.Down.size());
        const PreviewArrangement shown = PreviewArrangementFor(across, down, pages.Count());
        document.across = shown.Across;
        document.down = shown.Down;
        // Pages run down first only when the arrangement shown is the table's own. Pages laid out
        // 2 across and 3 down and shown as 2 by 3 are an example; any other arrangement is filled
        // the other way.
        document.down_first = shown.Across == across && shown.Down == down;
    };
    dialogs::preview_document document;
    document.title = "Print Preview";
    document.page_toolbar = true;
    arrange(document);
    // The drawing code refers to the local variables of this method. That works because
    // ShowPrintPreview returns only when the preview is over, as the use of the print flag after
    // it shows.
    document.draw_page = [&](gfx::Canvas& canvas, int page) {
        return DrawTablePage(canvas, doc, cells, prepared.print, page);
    };
    // Setup: the printer's orientation becomes the table's, and the pages are laid out again.
    document.setup = [&](dialogs::preview_document& shown) {
        ui::CommonDialog dialog;
        dialog.flags = ui::PrintSetup;
        dialog.print.orientation = doc.Grid.Orientation;
        dialog.ShowPrinter();
        if (dialog.cancelled()) return false;
        doc.Grid.Orientation = dialog.print.orientation == 2 ? 2 : 1;
        // The new layout is made in a separate object and replaces the old one only if it
        // succeeded, so the preview has valid pages to draw at any time. draw_page refers to the
        // same variable and so draws the new layout from then on.
        PreparedPrint again = PrepareTablePrint(doc, cells, now);
        if (!again.ok) return false;
        prepared = std::move(again);
        arrange(shown);
        return true;
    };
    preview_pages_ = document.page_count > 1 ? 2 : 1;
    bool print = false;
    // The print button only sets a flag. The printing itself is done after the preview has closed.
    document.print = [&print] { print = true; };
    dialogs::ShowPrintPreview(document, preview_pages_);
    if (print) {
        // Prints the layout that was last shown, without laying it out again. This must come
        // before the codes are restored below, so that the paper shows the same date and time as
        // the preview.
        const PrintOutcome printed = PrintTablePages(doc, cells, prepared.print, {}, 1);
        InfoBox(printed.ok ? std::string(TablePrinted) : printed.message);
    }
    RestoreDateTimeCodes(cells, stamped);
}

// Puts the marked block, or else what GetExportBlock makes of the active cell, on the clipboard in
// two forms: plain text and rich text. The receiving program can then take the richer form if it
// knows it. The result is false when no document is open or there is no block to copy.
bool GridBook::CopyActive() {
    StoreActive();
    const int slot = slots_.CurrentTable;
    if (slot == 0) return false;
    const ui::Spread& grid = Grid(slot);
    const SpreadCells cells(grid);
    std::optional<GridSelection> selection;
    if (grid.HasBlock())
        selection = GridSelection{grid.sel_row(), grid.sel_col(), grid.sel_row2(), grid.sel_col2()};
    const std::optional<TextBlock> block =
        GetExportBlock(cells, true, selection, grid.active_row(), grid.active_col());
    if (!block) return false;
    // StoreActive took the grid's formats into the table.
    const TableDocument& doc = *slots_.Slot(slot).Table;
    const TextImage image = BuildTextImage(doc, cells, *block, DocumentFormats(doc));
    ui::Clipboard& clipboard = ui::TheClipboard();
    // The old clipboard contents are cleared only when the new image is complete, so a copy that
    // fails earlier leaves them there.
    clipboard.Clear();
    clipboard.SetText(image.PlainText());
    clipboard.SetData(ui::ClipRtf, image.Rtf());
    return true;
}

// Returns the active slot only while it still has a window, and 0 otherwise. Callers use 0 as the
// sign that no document is open.
int GridBook::ActiveSlot() const {
    return windows_.count(active_) != 0 ? active_ : 0;
}

ui::Form* GridBook::DocumentWindow(int slot) const {
    const auto at = windows_.find(slot);
    return at == windows_.end() ? nullptr : at->second;
}

// The slot must have an open window, since the pointer is used without a test. Callers either
// check for slot 0 first or have just built the window.
ui::Spread& GridBook::Grid(int slot) const {
    return DocumentWindow(slot)->Get<ui::Spread>("Table");
}

// Places the document windows in the order of their slot numbers. Tiling puts them side by side as
// columns of equal width: three windows in a main window 12000 wide get 4000 each, at 0, 4000 and
// 8000. The early return for no windows also keeps the division below from dividing by zero.
void GridBook::Arrange(bool tile) {
    if (main_ == nullptr || windows_.empty()) return;
    const int count = static_cast<int>(windows_.size());
    const int width = std::max(main_->width() / count, 1);
    // The main window's height includes its menu bar and both tool strips, so these are taken off.
    // The lower limit of 1 keeps the size positive when the main window is very small.
    const int height =
        std::max(main_->height() - MenuBarHeight - ToolBarHeight - StatusBarHeight, 1);
    int i = 0;
    for (auto& [slot, window] : windows_) {
        if (tile) {
            window->left = i * width;
            window->top = ToolBarHeight;
            window->Resize(width, height);
        } else {
            // Uses the same steps of 450 and the same size as NewDocumentWindow, so a cascade
            // looks like freshly opened windows.
            window->left = (i % 6) * 450;
            window->top = ToolBarHeight + (i % 6) * 450;
            window->Resize(6000, 4000);
        }
        ++i;
    }
}

void GridBook::MenusForDocument() {
    if (main_ == nullptr) return;
    for (const char* menu : DocumentMenus)
        main_->Get(menu).SetEnabled(true);
    ShowDocumentButtons(true);
}

void GridBook::MenusForNoDocument() {
    if (main_ == nullptr) return;
    for (const char* menu : DocumentMenus)
        main_->Get(menu).SetEnabled(false);
    ShowDocumentButtons(false);
}

// Goes over the controls that stand on the toolbar and hides all but the three named buttons when
// no document is open. A button added to the toolbar later is covered without a change here,
// unless it should also stay visible without a document.
void GridBook::ShowDocumentButtons(bool document) {
    for (ui::Control* control : main_->Controls()) {
        if (control->container() == nullptr || control->container()->name() != "pnlToolBar")
            continue;
        bool always = false;
        for (const char* name : NoDocumentButtons)
            always = always || control->name() == name;
        control->visible = document || always;
    }
}

// Sets the state of the document items each time the menu opens, so nothing else has to keep them
// up to date.
void GridBook::FileMenuOpened() {
    if (main_ == nullptr) return;
    const int slot = ActiveSlot();
    for (const char* item : DocumentFileItems)
        main_->Get(item).SetEnabled(slot != 0);
    // A table without a file cannot be saved under its name, so the user has to take Save As. This
    // must follow the loop, which has just enabled the item.
    if (slot != 0 && slots_.Slot(slot).FileName == UntitledName)
        main_->Get("cmdSave").SetEnabled(false);
    ShowTip("");
}

void GridBook::EditMenuOpened() {
    if (main_ == nullptr) return;
    const bool document = ActiveSlot() != 0;
    for (const char* item : {"cmdUndo", "cmdCut", "cmdAnchor", "mnuSelect"})
        main_->Get(item).SetEnabled(document);
    // Paste needs a document and also text on the clipboard. Another program may have changed the
    // clipboard, so it is asked at the moment the menu opens.
    main_->Get("cmdPaste").SetEnabled(document && ui::TheClipboard().HasFormat(ui::ClipText));
    ShowTip("");
}

// Copies the recent files into the four menu items, with the number as access key, as in "&1
// /data/SALES.TBL". Empty places are hidden, and so is the separator below them when no name is
// left.
void GridBook::ShowRecentFiles() {
    if (main_ == nullptr) return;
    bool any = false;
    for (int i = 0; i < 4; ++i) {
        const std::string& name = settings_.RecentFiles[static_cast<std::size_t>(i)];
        auto& item = main_->Get<ui::Menu>("cmdRecent", i);
        item.caption = "&" + std::to_string(i + 1) + " " + name;
        item.visible = !name.empty();
        any = any || !name.empty();
    }
    main_->Get("cmdFileSep4").visible = any;
}

// Bundles the questions, messages and dialogs that the save routines need, so that they can talk
// to the user without knowing about windows. The last callback holds this object's address, so the
// port must not be kept longer than the window object.
SavePort GridBook::Port() {
    SavePort port;
    port.AskYesNoCancel = [](const std::string& text) {
        switch (platform::ShowMessageBox(text, TablesTitle,
                                         platform::BoxYesNoCancel | platform::BoxIconQuestion)) {
            case platform::AnswerYes:
                return Answer::Yes;
            case platform::AnswerNo:
                return Answer::No;
            // Any answer other than Yes or No counts as Cancel, so closing the box in some other
            // way does not throw the user's changes away.
            default:
                return Answer::Cancel;
        }
    };
    port.ConfirmYesNo = [](const std::string& text) {
        return platform::ShowMessageBox(text, TablesTitle,
                                        platform::BoxYesNo | platform::BoxIconQuestion) ==
               platform::AnswerYes;
    };
    port.Inform = [](const std::string& text) { InfoBox(text); };
    port.Hourglass = [] { ui::App().SetMousePointer(ui::PointerHourglass); };
    port.RestoreCursor = [] { ui::App().SetMousePointer(ui::PointerDefault); };
    port.SaveAsDialog = [] {
        ui::CommonDialog dialog;
        dialog.dialog_title = "Save Table As";
        dialog.default_ext = "TBL";
        dialog.filter = std::string("Windows Tables (*.TBL)|*.TBL|") +
                        "QUORIN/32 Tables (*.TAB)|*.TAB|" +
                        "Tab Delimited PRI Files (*.PRI)|*.PRI|" + "All Files (*.*)|*.*";
        dialog.filter_index = 1;
        dialog.flags = ui::FileOverwritePrompt | ui::FileHideReadOnly;
        dialog.ShowSave();
        // An empty string tells the save routine that the user cancelled.
        return dialog.cancelled() ? std::string() : dialog.file_name;
    };
    port.SaveTableText = [this](const std::string& path) { return SaveActiveText(path); };
    return port;
}

void GridBook::WriteSettingsFile() {
    // The position is taken over only from a window in its normal state. For a minimised or
    // maximised window the position read by Load stays in the settings, so the next start does not
    // open at those bounds. The state itself is passed on to the writer.
    const bool normal = main_ == nullptr || main_->window_state() == ui::WindowNormal;
    if (main_ != nullptr && normal)
        settings_.Position = {main_->left, main_->top, main_->width(), main_->height()};
    WriteSettings(settings_, normal, settings_file_);
}

// Builds two pop-up menus from one table, one for dates and one for functions. Each gets the two
// option items, a separator and one item for each code. HandleGridRightClick shows them and picks
// which of the two option items is visible.
void GridBook::DesignCodeMenus(ui::Form& form) {
    struct Popup {
        const char* menu;
        const char* caption;
        const char* column;
        const char* row;
        const char* items;
        const std::array<CodeItem, CodeItemCount>* codes;
        bool dates;
    };
    // The column and row item names must be the items name plus "ColOptions" and "RowOptions", as
    // in cmdDates and cmdDatesColOptions. HandleGridRightClick puts the names together that way.
    const Popup popups[] = {
        {"mnuDates", "D&ates", "cmdDatesColOptions", "cmdDatesRowOptions", "cmdDates", &DateItems,
         true},
        {"mnuFuncs", "F&unctions", "cmdFuncsColOptions", "cmdFuncsRowOptions", "cmdFuncs",
         &FunctionItems, false},
    };
    for (const Popup& p : popups) {
        // Shown only at the mouse, from a label cell.
        AddMenu(form, p.menu, p.caption).visible = false;
        AddMenu(form, p.column, "Colu&mn Options...", p.menu).events.Click = [this] {
            ShowOptionsDialog(OptionsDialog::Column);
        };
        AddMenu(form, p.row, "Ro&w Options...", p.menu).events.Click = [this] {
            ShowOptionsDialog(OptionsDialog::Row);
        };
        AddMenu(form, std::string(p.menu) + "Sep", "-", p.menu);
        // The index of an item is also its place in the code array. ChooseDateItem and
        // ChooseFunctionItem receive that index and look the code up again.
        for (int i = 0; i < CodeItemCount; ++i) {
            auto& item =
                AddMenu(form, p.items, CodeItemCaption((*p.codes)[static_cast<std::size_t>(i)]),
                        p.menu, "", i);
            item.tag = (*p.codes)[static_cast<std::size_t>(i)].Tag;
            // The index and the dates flag are copied into the lambda, because the popups table is
            // local and gone when the item is clicked.
            item.events.Click = [this, i, dates = p.dates] {
                if (dates)
                    ChooseDateItem(i);
                else
                    ChooseFunctionItem(i);
            };
        }
    }
}

// Builds the toolbar from one table of buttons. Most buttons pass their click on to a menu item;
// the rest call a method of this class. ShowDocumentButtons finds the buttons by their container,
// so they must be placed on this bar.
void GridBook::DesignToolbar(ui::Form& form) {
    auto& bar = Place<ui::Frame>(form, ui::ControlKind::Panel3D, "pnlToolBar", 0, 0, form.width(),
                                 ToolBarHeight);
    bar.bevel_outer = 2;
    bar.events.MouseMove = [this](int, int, int, int) { ShowTip(HelpTip); };
    struct Button {
        const char* name;
        const char* face;  // the picture: a short word
        const char* tip;
        std::function<void()> action;
        bool onPress = false;  // acts as the mouse button goes down
    };
    // Makes an action that chooses a menu item as the user would, so the button and the menu run
    // the same handler. The item is looked up at the click, so a handler attached or changed later
    // is used as well.
    auto choose = [&form](const char* item) {
        return [&form, item] { form.Get<ui::Menu>(item).UserChoose(); };
    };
    const Button buttons[] = {
        {"btnHelpContents", "?", " Help Contents", [this] { ShowHelpContents(); }},
        {"btnFileNew", "New", " Creates a New Table", choose("cmdNew")},
        {"btnFileOpen", "Open", " Opens an existing Quorin Table", choose("cmdOpen")},
        {"btnFileSaveAs", "Save", " Saves the Table",
         [this] {
             // A table that still has the untitled name goes to Save As, since there is no file to
             // write to. This matches the disabled Save item in the File menu.
             const int slot = BindActive();
             if (slot == 0) return;
             if (slots_.Slot(slot).FileName != UntitledName)
                 Save();
             else
                 SaveAs();
         }},
        {"btnFilePrint", "Prt", " Prints the Table", choose("cmdPrint")},
        {"btnEditCut", "Cut", " Cuts the text and places into Clipboard", choose("cmdCut")},
        {"btnEditCopy", "Copy", " Copies text to Clipboard", choose("cmdCopy")},
        {"btnEditPaste", "Pst", " Paste text from Clipboard", [this] { Paste(); }},
        {"btnDataRetrieve", "Ret", " Retrieves the data", choose("cmdRetrieve")},
        {"btnDataClear", "Clr", " Clears the data", [this] { Clear(); }},
        {"btnDataBorders", "Bdr", " Draw Cell Borders", choose("cmdBorders")},
        {"btnDataFonts", "Fnt", " Changes the Cell Fonts", choose("cmdFont")},
        {"btnAlignLeft", "L", " Left aligns the text in selected cells",
         [this] { AlignSelectedCells(0); }, true},
        {"btnAlignCenter", "C", " Center aligns the text in selected cells",
         [this] { AlignSelectedCells(2); }, true},
        {"btnAlignRight", "R", " Right aligns the text in selected cells",
         [this] { AlignSelectedCells(1); }, true},
        {"btnIncCol", "W+", " Increase Column Width", [this] { StepSizes(false, true); }},
        {"btnDecCol", "W-", " Decrease Column Width", [this] { StepSizes(false, false); }},
        {"btnIncRow", "H+", " Increase Row Height", [this] { StepSizes(true, true); }},
        {"btnDecRow", "H-", " Decrease Row Height", [this] { StepSizes(true, false); }},
    };
    // Each button is 375 wide and the next starts 405 further on, which leaves a gap of 30. The
    // first three stand at 60, 465 and 870; the fourth follows the extra 90 after btnFileOpen and
    // stands at 870 + 405 + 90 = 1365.
    int left = 60;
    for (const Button& b : buttons) {
        auto& button = Place<ui::CommandButton>(form, ui::ControlKind::Command3D, b.name, left, 60,
                                                375, 360, &bar);
        button.caption = b.face;
        button.font.size = 7;
        button.font.bold = false;
        button.picture = b.name;
        button.tab_stop = false;
        // The tip is copied into a string of its own for the handler, since the buttons table does
        // not outlive this method.
        const std::string tip = b.tip;
        button.events.MouseMove = [this, tip](int, int, int, int) { ShowTip(tip); };
        // An alignment button acts on the press and the others on the click. One of the two events
        // is set, so a button does not act twice.
        if (b.onPress)
            button.events.MouseDown = [action = b.action](int, int, int, int) { action(); };
        else
            button.events.Click = b.action;
        left += 405;
        // Groups of buttons stand apart.
        const std::string name = b.name;
        if (name == "btnFileOpen" || name == "btnFilePrint" || name == "btnEditPaste" ||
            name == "btnDataFonts" || name == "btnAlignRight")
            left += 90;
    }
}

void GridBook::DesignStatusBar(ui::Form& form) {
    auto& bar = Place<ui::PictureBox>(form, ui::ControlKind::PictureBox, "picStatus", 0,
                                      std::max(form.height() - MenuBarHeight - StatusBarHeight, 0),
                                      form.width(), StatusBarHeight);
    bar.back_color = ui::SystemButtonFace;
    bar.font.name = "MS Sans Serif";
    bar.font.size = 8.25;
    bar.font.bold = true;
    auto& status = Place<ui::Frame>(form, ui::ControlKind::Panel3D, "pnlStatus", 0, 0, form.width(),
                                    StatusBarHeight, &bar);
    status.events.MouseMove = [this](int, int, int, int) { ShowTip(HelpTip); };
    struct Panel {
        const char* name;
        int width;
        const char* tip;
    };
    const Panel panels[] = {
        {"pnlTips", 3000, " Displays help tips on screen objects"},
        {"pnlRowCol", 2400, " Displays current row and column"},
        {"pnlVersion", 1300, " Displays Tables Version"},
    };
    // All three panels are first put at the same place. ArrangeStatusBar then moves the version
    // and position panels to the right end and gives the tips panel the space that is left.
    for (const Panel& p : panels) {
        auto& panel = Place<ui::Frame>(form, ui::ControlKind::Panel3D, p.name, 75, 45, p.width,
                                       StatusBarHeight - 90, &status);
        panel.bevel_outer = 1;  // inset
        panel.alignment = 0;
        const std::string tip = p.tip;
        panel.events.MouseMove = [this, tip](int, int, int, int) { ShowTip(tip); };
    }
    form.Get("pnlTips").caption = "  F1 for Help";
    auto& version = form.Get("pnlVersion");
    version.caption = "  Tables 2.3";
    // The panel is disabled while the About box is open, so a second click on it cannot open
    // another box on top.
    version.events.Click = [&version, &form] {
        version.SetEnabled(false);
        form.Get<ui::Menu>("cmdAbout").UserChoose();
        version.SetEnabled(true);
    };
    // Called once here so that the bar is laid out before the first Resize event. It relies on
    // main_, which DesignMain sets at its start.
    ArrangeStatusBar();
}

// Lays the status panels out from the right with gaps of 75. For a width of 10000, the version
// panel stands at 10000 - 75 - 1300 = 8625 and the position panel at 8625 - 75 - 2400 = 6150. The
// tips panel begins at 75 and may be 6000 wide, which ends 75 before the next one.
void GridBook::ArrangeStatusBar() {
    if (main_ == nullptr) return;
    ui::Form& form = *main_;
    ui::Control* bar = form.Find("picStatus");
    // A resize can arrive before the bar has been built, so a missing bar ends the method quietly.
    if (bar == nullptr) return;
    if (ui::Control* toolbar = form.Find("pnlToolBar")) toolbar->width = form.width();
    bar->top = std::max(form.height() - MenuBarHeight - StatusBarHeight, 0);
    bar->width = form.width();
    ui::Control& status = form.Get("pnlStatus");
    ui::Control& tips = form.Get("pnlTips");
    ui::Control& rowCol = form.Get("pnlRowCol");
    ui::Control& version = form.Get("pnlVersion");
    status.width = bar->width;
    version.left = status.width - 75 - version.width;
    rowCol.left = version.left - 75 - rowCol.width;
    // The 300 is four gaps of 75: one at each end and one between neighbouring panels.
    const int w = status.width - version.width - rowCol.width - 300;
    // The tips panel is dropped when it would get less than 1000. With the panel widths used here,
    // this happens below a bar width of 4700.
    tips.visible = w >= 1000;
    if (w >= 1000) tips.width = w;
}

void GridBook::ShowTip(const std::string& tip) {
    if (main_ != nullptr) main_->Get("pnlTips").caption = tip;
}

void GridBook::ShowRowCol(const std::string& text) {
    if (main_ != nullptr) main_->Get("pnlRowCol").caption = text;
}

void GridBook::ShowHelpContents() {
    ui::SetHelpFile(help_file_);
    ui::ShowHelp(0);
}

void GridBook::ShowHelpTopic(int topic) {
    ui::SetHelpFile(help_file_);
    ui::ShowHelp(topic);
}

bool GridBook::ConfirmYesNo(const std::string& prompt) {
    return platform::ShowMessageBox(prompt, TablesTitle,
                                    platform::BoxYesNo | platform::BoxIconQuestion) ==
           platform::AnswerYes;
}

// Makes a slot the current one for the shared routines that take the whole slot list, such as
// SaveDocument and QuerySaveOnClose. A handler for a particular window calls it first, because
// another window may have been bound since. The slot is returned so that callers can bind and test
// in one line.
int GridBook::Bind(int slot) {
    slots_.CurrentTable = slot;
    return slot;
}

int GridBook::BindActive() {
    return Bind(ActiveSlot());
}

// Slot 0 and numbers past the last slot are ignored, so a command may call this without checking
// first that a document is open.
void GridBook::MarkModified(int slot) {
    if (slot != 0 && slot <= slots_.SlotCount()) slots_.Slot(slot).Modified = true;
}

void GridBook::Undo() {
    const int slot = BindActive();
    // A row or column below 1 means that no cell has been recorded yet, so there is nothing to put
    // back.
    if (slot == 0 || undo_.Row < 1 || undo_.Col < 1) return;
    ui::Spread& sheet = Grid(slot);
    sheet.SetActiveCell(undo_.Col, undo_.Row);
    sheet.SetText(undo_.Col, undo_.Row, undo_.Text);
}

// Pastes clipboard text into the marked block, or at the active cell when no block is marked. The
// toolbar button calls it directly, without the check made when the Edit menu opens, so the
// document and the clipboard are tested again here.
void GridBook::Paste() {
    const int slot = BindActive();
    if (slot == 0 || !ui::TheClipboard().HasFormat(ui::ClipText)) return;
    ui::App().SetMousePointer(ui::PointerHourglass);
    ui::Spread& sheet = Grid(slot);
    int c1 = sheet.active_col(), r1 = sheet.active_row(), c2 = c1, r2 = r1;
    if (sheet.HasBlock()) {
        c1 = sheet.sel_col();
        r1 = sheet.sel_row();
        c2 = sheet.sel_col2();
        r2 = sheet.sel_row2();
        // A selection of whole columns reports -1 for its rows, and whole rows report -1 for the
        // columns. Such a side is widened to the full grid: column 3 chosen as a whole becomes
        // column 3, rows 1 to GridRows.
        if (r1 == -1 || r2 == -1) {
            r1 = 1;
            r2 = GridRows;
        }
        if (c1 == -1 || c2 == -1) {
            c1 = 1;
            c2 = GridColumns;
        }
    }
    // The table is marked as changed only if the paste went through. A failure is caught here and
    // reported, so the lines below still restore the pointer and the focus.
    try {
        sheet.SetBlockText(c1, r1, c2, r2, ui::TheClipboard().GetText());
        MarkModified(slot);
    } catch (const ui::UiError& error) {
        platform::ShowMessageBox(std::string("Edit Paste failed.\r\n") + error.what(), TablesTitle,
                                 platform::BoxIconError);
    }
    ui::App().SetMousePointer(ui::PointerDefault);
    // Gives the focus back to the grid, since the command may have come from a toolbar button.
    DocumentWindow(slot)->SetFocus(sheet);
}

void GridBook::Select(SelectKind kind) {
    const int slot = BindActive();
    if (slot == 0) return;
    const GridBlock b = SelectBlock(kind);
    Grid(slot).SetSelection(b.Col1, b.Row1, b.Col2, b.Row2);
}

void GridBook::Clear() {
    const int slot = BindActive();
    if (slot == 0) return;
    TableDocument& doc = *slots_.Slot(slot).Table;
    ui::Spread& sheet = Grid(slot);
    // Takes the grid into the table first, so that ClearData works on what the user sees and
    // recent typing in the labels is not lost.
    StoreFromSpread(doc, sheet);
    SpreadCells cells(sheet);
    ClearData(doc, cells);
}

// Changes the sizes in the table and then sets the whole grid from it. This is the other way round
// from a change made in the grid by key or right click, where RecordColumnWidths and
// RecordRowHeights copy the grid's sizes into the table.
void GridBook::StepSizes(bool rows, bool increase) {
    const int slot = BindActive();
    if (slot == 0) return;
    TableDocument& doc = *slots_.Slot(slot).Table;
    if (rows)
        StepRowHeights(doc, increase);
    else
        StepColumnWidths(doc, increase);
    ApplyTableLayout(slot);
    MarkModified(slot);
}

// Gives the average width of a digit in the table's font, measured over the ten digits: a sample
// 1150 wide gives 115. Tables keep column widths as a number of characters, and this is the factor
// between them and the grid. It is at least 1, so it can be used as a divisor and does not turn
// widths into 0.
int GridBook::MeasureChars(int slot) const {
    const TableFont& f = slots_.Slot(slot).Table->Font;
    ui::Font font;
    font.name = f.Name;
    font.size = f.Size;
    font.bold = f.Bold;
    font.italic = f.Italic;
    const std::string sample = "0123456789";
    return std::max(ui::TextWidth(font, sample) / static_cast<int>(sample.size()), 1);
}

// Sets the grid's sizes from the table, for the label group and the date group now shown. Table
// row r and column c stand at r + 1 and c + 1 in the grid, after the labels. Heights are taken as
// they are, while widths are characters times the average: 12 characters at 100 give 1200.
void GridBook::ApplyTableLayout(int slot) {
    const TableDocument& doc = *slots_.Slot(slot).Table;
    ui::Spread& sheet = Grid(slot);
    const int average = MeasureChars(slot);
    sheet.SetRowHeight(1, doc.Options.HeadingRowHeight);
    for (int r = 1; r <= MaxTableRows; ++r)
        sheet.SetRowHeight(r + 1, doc.Row(doc.CurrentLabelGroup, r).Height);
    sheet.SetColWidth(1, doc.Options.LabelColumnWidth * average);
    // A hidden column keeps its width in the table; only the grid hides it.
    for (int c = 1; c <= MaxTableColumns; ++c)
        sheet.SetColWidth(c + 1, doc.ColumnHidden(doc.CurrentDateGroup, c)
                                     ? 0
                                     : doc.Column(doc.CurrentDateGroup, c).Width * average);
}

// Colours the row labels in column 1 and the column labels in row 1. The result depends on the
// groups shown and on the colours in the settings, so it has to run again when one of these
// changes.
void GridBook::ColourDefinitionCells(int slot) {
    const TableDocument& doc = *slots_.Slot(slot).Table;
    ui::Spread& sheet = Grid(slot);
    // A definition tied to a group of the other kind that is not shown is grey and locked.
    const auto colour = [&sheet, this](int col, int row, bool other, const ColorPair& own) {
        ui::SpreadStyle style;
        style.back_color = static_cast<ui::Color>(other ? GroupGrey : own.Back);
        style.fore_color = static_cast<ui::Color>(other ? settings_.GroupId.Fore : own.Fore);
        style.lock = other;
        sheet.SetStyle(col, row, style);
    };
    for (int r = 1; r <= MaxTableRows; ++r) {
        // A tie of 0 means that the row belongs to no particular date group and keeps its own
        // colours. A row tied to date group 2 is grey while group 1 is shown and takes its own
        // colours when group 2 is.
        const int tie = doc.Row(doc.CurrentLabelGroup, r).DateGroup;
        colour(1, r + 1, tie != 0 && tie != doc.CurrentDateGroup, settings_.RowLabel);
    }
    for (int c = 1; c <= MaxTableColumns; ++c) {
        // The same rule with the roles exchanged: a column is tied to a label group and compared
        // with the label group shown.
        const int tie = doc.Column(doc.CurrentDateGroup, c).LabelGroup;
        colour(c + 1, 1, tie != 0 && tie != doc.CurrentLabelGroup, settings_.ColLabel);
    }
}

// The toolbar passes 0 for left, 1 for right and 2 for centre. Only the alignment is set in the
// style given to the grid. It goes to the marked block, or to the active cell when there is none.
void GridBook::AlignSelectedCells(int alignment) {
    const int slot = BindActive();
    if (slot == 0) return;
    ui::Spread& sheet = Grid(slot);
    ui::SpreadStyle style;
    style.h_align = alignment;
    try {
        if (sheet.HasBlock()) {
            sheet.SetBlockStyle(sheet.sel_col(), sheet.sel_row(), sheet.sel_col2(),
                                sheet.sel_row2(), style);
            // The whole sheet chosen: the table's own alignment follows.
            if (sheet.sel_col() <= 1 && sheet.sel_row() <= 1 &&
                sheet.sel_col2() >= sheet.max_cols() && sheet.sel_row2() >= sheet.max_rows())
                slots_.Slot(slot).Table->Font.Alignment = alignment;
        } else {
            sheet.SetStyle(sheet.active_col(), sheet.active_row(), style);
        }
    } catch (const ui::UiError&) {
        // When the grid refuses the style, the method leaves before the table is marked as
        // changed.
        return;
    }
    MarkModified(slot);
}

void GridBook::ChooseDateItem(int item) {
    const int slot = BindActive();
    if (slot == 0) return;
    ui::Spread& sheet = Grid(slot);
    // The chosen date code replaces whatever the label cell holds. The cell is the active one,
    // which the right click moved to the cell under the mouse before the menu opened.
    sheet.SetText(sheet.active_col(), sheet.active_row(),
                  DateItems.at(static_cast<std::size_t>(item)).Tag);
    MarkModified(slot);
}

void GridBook::ChooseFunctionItem(int item) {
    const int slot = BindActive();
    if (slot == 0) return;
    ui::Spread& sheet = Grid(slot);
    const int col = sheet.active_col(), row = sheet.active_row();
    // Unlike a date code, a function is worked into the present label: the text is read, passed to
    // ApplyFunctionToLabel with the item, and the result is written back to the same cell.
    sheet.SetText(col, row, ApplyFunctionToLabel(sheet.GetText(col, row), item));
    MarkModified(slot);
}

void GridBook::HandleGridKey(int slot, int& key, int shift) {
    Bind(slot);
    constexpr int KeyF7 = ui::KeyF1 + 6, KeyF8 = ui::KeyF1 + 7, KeyV = 'V';
    ui::Spread& sheet = Grid(slot);
    // Alt+F7 widens the active column and Alt+F8 narrows it, by 50 at a time. Without Alt these
    // keys are the shortcuts of the Row and Column items in the Edit menu, so they are left alone
    // here.
    if ((key == KeyF7 || key == KeyF8) && (shift & ui::AltKey) != 0) {
        const int col = sheet.active_col();
        const int width = sheet.ColWidth(col);
        if (key == KeyF7)
            sheet.SetColWidth(col, width + 50);
        else if (width > 50)
            sheet.SetColWidth(col, width - 50);
        RecordColumnWidths(slot, col, col);
        // The key is used up here, so the grid does not also act on it.
        key = 0;
    } else if (key == KeyV && shift == ui::CtrlKey && ui::TheClipboard().HasFormat(ui::ClipText)) {
        // The paste by Ctrl+V is not made in this handler, and the KeyPress handler does not count
        // control keys as typing. The change is therefore marked here, provided that there is text
        // to paste.
        MarkModified(slot);
    }
}

// Copies widths the user changed in the grid back into the table, as the reverse of
// ApplyTableLayout. The range is cut to the grid's columns. Column 1 is the label column; any
// other column c belongs to table column c - 1.
void GridBook::RecordColumnWidths(int slot, int c1, int c2) {
    TableDocument& doc = *slots_.Slot(slot).Table;
    const ui::Spread& sheet = Grid(slot);
    const int average = MeasureChars(slot);
    for (int c = std::max(c1, 1); c <= std::min(c2, GridColumns); ++c) {
        const int chars = CharactersOfWidth(sheet.ColWidth(c), average);
        if (c == 1) {
            doc.Options.LabelColumnWidth = chars;
        } else {
            // The width goes to this column in every date group, so it stays the same when another
            // group is shown.
            for (int g = 1; g <= MaxGroups; ++g)
                doc.Column(g, c - 1).Width = chars;
        }
    }
    MarkModified(slot);
}

// The counterpart for heights, which need no conversion. Row 1 is the heading row, and grid row r
// is table row r - 1 in every label group.
void GridBook::RecordRowHeights(int slot, int r1, int r2) {
    TableDocument& doc = *slots_.Slot(slot).Table;
    const ui::Spread& sheet = Grid(slot);
    for (int r = std::max(r1, 1); r <= std::min(r2, GridRows); ++r) {
        if (r < 2) {
            doc.Options.HeadingRowHeight = sheet.RowHeight(1);
        } else {
            for (int g = 1; g <= MaxGroups; ++g)
                doc.Row(g, r - 1).Height = sheet.RowHeight(r);
        }
    }
    MarkModified(slot);
}

// Decides by the place of the click. Column and row headers have an index below 1 and fit the size
// to the contents, label cells open their code menu, and data cells open the Data menu. The tests
// run from top to bottom, so the two corner cases must stay before the last branch.
void GridBook::HandleGridRightClick(int slot, int clickType, int col, int row, int x, int y) {
    ui::Spread& sheet = Grid(slot);
    // Clicks of type 0 and clicks outside the grid are ignored, before the slot is bound.
    if (clickType == 0 || x < 0 || y < 0 || x > sheet.width || y > sheet.height) return;
    Bind(slot);
    const bool transposed = slots_.Slot(slot).Table->Options.Transpose != 0;
    // The label row's pop-up offers the column options, the label column's the row options;
    // which of the two pop-ups a label takes follows Transpose.
    auto popup = [this, &sheet, col, row](const char* menu, bool columnOptions) {
        // The cell under the mouse becomes the active one, because the menu's handlers work on the
        // active cell and not on the place of the click.
        sheet.SetActiveCell(col, row);
        const std::string prefix = std::string(menu) == "mnuDates" ? "cmdDates" : "cmdFuncs";
        // One menu serves both kinds of label, so the option item that does not fit is hidden just
        // before the menu opens.
        main_->Get(prefix + "ColOptions").visible = columnOptions;
        main_->Get(prefix + "RowOptions").visible = !columnOptions;
        main_->PopupMenu(menu);
    };
    if (row <= 0 && col >= 1) {
        // Fit the column to its widest text.
        int widest = 0;
        for (int r = 1; r <= GridRows; ++r) {
            // Each text is measured in its own cell's font, or in the sheet's font if the cell has
            // none, so a bold or larger cell still fits.
            const std::string text = sheet.GetText(col, r);
            if (!text.empty())
                widest = std::max(
                    widest, ui::TextWidth(sheet.CellStyle(col, r).font.value_or(sheet.font), text));
        }
        // A column without any text keeps its width, since fitting it would make it vanish.
        if (widest > 0) sheet.SetColWidth(col, widest);
        RecordColumnWidths(slot, col, col);
    } else if (row == 1 && col > 1) {
        popup(transposed ? "mnuFuncs" : "mnuDates", true);
    } else if (col < 1 && row > 0) {
        int tallest = 0;
        for (int c = 1; c <= GridColumns; ++c)
            if (!sheet.GetText(c, row).empty())
                tallest = std::max(
                    tallest, ui::TextHeight(sheet.CellStyle(c, row).font.value_or(sheet.font)));
        // As for columns, a row without text keeps its height.
        if (tallest > 0) sheet.SetRowHeight(row, tallest);
        RecordRowHeights(slot, row, row);
    } else if (col == 1 && row > 1) {
        popup(transposed ? "mnuDates" : "mnuFuncs", false);
    } else if (row < 1 && col < 1) {
        // The grid's corner does nothing.
    } else if (row == 1 && col == 1) {
        // The group indicator: switching groups comes with the group commands.
    } else {
        main_->PopupMenu("mnuData");
    }
}

// ---- the engine exchange

EngineExchange* GridBook::Exchange() {
    // The exchange is made at the first request, once the session is open, and is then reused.
    // Until then the result is null, and callers must test for it. The link is made first and kept
    // as a member because the exchange is built on it.
    if (exchange_ == nullptr && session_ != nullptr && session_->open()) {
        own_link_ = std::make_unique<SrvEngineLink>(&session_->session()->Handle);
        exchange_ = std::make_unique<EngineExchange>(*own_link_, SessionExchangeSettings(*session_),
                                                     MakeExchangePort());
    }
    return exchange_.get();
}

void GridBook::UseEngineLink(EngineLink& link, const ExchangeSettings& settings) {
    // Puts an exchange on the given link in place of any earlier one, which is destroyed, so a
    // pointer got from Exchange before this call must not be used after it. Exchange then returns
    // this one without needing a session.
    exchange_ = std::make_unique<EngineExchange>(link, settings, MakeExchangePort());
}

// Gives the exchange its way back to the user interface: messages, questions, printing, Excel and
// the window. Several callbacks hold this object's address, so the exchange must not outlive it.
ExchangePort GridBook::MakeExchangePort() {
    ExchangePort port;
    port.InfoBox = [](const std::string& text) { InfoBox(text); };
    port.ErrorBox = [](const std::string& text) {
        platform::ShowMessageBox(text, TablesTitle, platform::BoxIconError);
    };
    port.InputBox = [](const std::string& prompt, const std::string& title) {
        ui::InputBoxRequest request;
        request.prompt = prompt;
        request.title = title;
        bool cancelled = false;
        std::string typed = ui::InputBox(request, cancelled);
        // A cancelled box gives no value at all, which keeps it apart from an empty text that the
        // user confirmed.
        return cancelled ? std::optional<std::string>() : std::optional<std::string>(typed);
    };
    port.PrintFile = [](const std::string& path) {
        return static_cast<int>(TPrintFile(path.c_str()));
    };
    port.PrintTable = [this](const std::string& data, const std::string& table) {
        return PrintTableFiles(data, table);
    };
    port.TableToExcel = [this](const std::string& data, const std::string& table,
                               const std::string& workbook, const std::string& sheet, int row,
                               int column, bool plain) {
        return TableFilesToExcel(data, table, workbook, sheet, row, column, plain);
    };
    port.RecordBatchTransfer = [this](const std::string& request, int kind, bool ok) {
        // Adds the outcome of a print or Excel request to the lists that RunObey shows after its
        // run.
        batch_.Record(request, kind, ok);
    };
    port.BringToFront = [this] {
        if (main_ != nullptr && main_->loaded()) main_->Activate();
    };
    return port;
}

// Carries out one request on a table file and its data file. It opens them as a document in a
// window of their own, hands the slot and cells to the caller's function, and closes the window
// again. The result is true only if the table was read, the data imported and the function
// succeeded.
bool GridBook::WithRequestTable(const std::string& dataFile, const std::string& tableFile,
                                const std::function<bool(int slot, SpreadCells& cells)>& use) {
    const int slot = slots_.AllocateSlot(tableFile);
    if (slot == 0) return false;
    NewTableDefaults defaults;
    defaults.Font = settings_.DefaultFont;
    defaults.ForeColor = settings_.TableColors.Fore;
    defaults.BackColor = settings_.TableColors.Back;
    DocumentSlot& document = slots_.Slot(slot);
    if (!ReadTableFile(tableFile, defaults, *document.Table).ok) {
        slots_.Close(slot);
        return false;
    }
    // Done before the table is shown, so that the grid is filled from the cleared cells.
    ClearBracketedCells(*document.Table, document.Table->Options.Delimiters);
    ui::Form& form = NewDocumentWindow(slot);
    ui::Spread& sheet = Grid(slot);
    ShowInSpread(*document.Table, sheet);
    document.Modified = false;
    form.Show();
    form.Activate();
    active_ = slot;
    MenusForDocument();
    SpreadCells cells(sheet);
    bool done = false;
    // The caller's function runs only if the data came in. A failed import leaves the result
    // false, and the window is still closed below.
    if (ImportTextFile(dataFile, *document.Table, cells)) {
        // Texts of the table stay over the imported values, as Retrieve keeps them.
        ShowCellTexts(*document.Table, cells);
        done = use(slot, cells);
    }
    // The window was the request's own: it goes whether or not the request worked.
    document.Modified = false;
    // Unloading runs the window's Unload handler, which frees the slot. The references to the
    // document and the sheet must not be used after this line.
    form.Unload();
    return done;
}

bool GridBook::PrintTableFiles(const std::string& dataFile, const std::string& tableFile) {
    return WithRequestTable(dataFile, tableFile, [&](int slot, SpreadCells& cells) {
        ui::App().SetMousePointer(ui::PointerHourglass);
        const PrintOutcome printed =
            PrintTable(*slots_.Slot(slot).Table, cells, {}, 1, LocalStampTime());
        ui::App().SetMousePointer(ui::PointerDefault);
        if (!printed.ok) InfoBox(printed.message);
        return printed.ok;
    });
}

// Answers false when no engine exchange can be had, so the sender learns that the command was not
// carried out.
bool GridBook::RunTablesDdeCommand(const std::string& request) {
    EngineExchange* exchange = Exchange();
    return exchange != nullptr && exchange->RunTablesDdeCommand(request);
}

// Makes this program reachable by DDE. The service is started only if the hub is not already
// serving, and a failed start returns false with the text in error. The handlers hold this
// object's address, so it must outlive their registration.
bool GridBook::ServeTablesTopic(dde::Hub& hub, std::string& error) {
    if (!hub.serving() && !hub.StartServer(TablesService, error)) return false;
    dde::TopicHandlers system;
    system.execute = [this](const std::string& text) { return RunTablesDdeCommand(text); };
    hub.SetTopic(TablesTopic, std::move(system));
    dde::WindowHandlers window;
    window.activate = [this] {
        // The main window may already be closed when a request arrives, so it is tested before it
        // is brought to the front.
        if (main_ != nullptr && main_->loaded()) main_->Activate();
    };
    hub.RegisterWindow(TablesTitle, std::move(window));
    return true;
}

// Fetches the values for the active table. The grid is stored into the table, a copy is written to
// a scratch file, and the engine is told to read it. The data file that comes of it is then
// imported into the grid. There is no early return, so the pointer is put back at the end on every
// path.
void GridBook::Retrieve() {
    ui::App().SetMousePointer(ui::PointerHourglass);
    const int slot = BindActive();
    EngineExchange* exchange = Exchange();
    // A second exchange must not start while one is outstanding.
    if (slot != 0 && exchange != nullptr && !exchange->Busy() &&
        !exchange->settings().Scratch.empty()) {
        TableDocument& doc = *slots_.Slot(slot).Table;
        ui::Spread& sheet = Grid(slot);
        StoreFromSpread(doc, sheet);
        const std::string table = exchange->ScratchPath(RetrieveTableScratch);
        const std::string data = exchange->ScratchPath(RetrieveDataScratch);
        // The engine reads a copy: the document's own state must not change with it.
        TableDocument copy = doc;
        if (WriteTableFile(copy, table, true).ok) {
            // The path is quoted if needed, so that a blank in it does not split the command. The
            // file is also named in the list after the command, for the exchange.
            const ExchangeOutcome out = exchange->ExecuteEngineCommand(
                "TABLES <GO> FSTABLES USING " + frontend::QuotePathIfNeeded(table) + ";", {table});
            // A successful reply names the data file on the engine's side. Without one, the import
            // is skipped and the values in the grid stay as they were.
            if (!out.Reply.empty() && out.Succeeded()) {
                bool fetched = true;
                if (!exchange->settings().SharesFiles) {
                    ::unlink(data.c_str());
                    // This is needed only when engine and program do not share files; otherwise
                    // the data is read straight from the scratch path. The older local file is
                    // deleted first, so a failed transfer cannot leave earlier values to be read.
                    // A result of 0 means success.
                    fetched = exchange->FetchServerFile(out.Reply, data) == 0;
                    // The engine's copies go only once the data arrived whole; its table copy
                    // is the data file's name with the table ending, in the same folder.
                    if (fetched) {
                        exchange->RemoveServerFile(out.Reply);
                        exchange->RemoveServerFile(ChangeExtension(out.Reply, ".TBL"));
                    }
                }
                SpreadCells cells(sheet);
                // When the transfer failed, the import is not tried, and both failures give the
                // same message.
                if (!fetched || !ImportTextFile(data, doc, cells)) InfoBox("Error On File Import");
                // Texts the user entered stay over the values.
                ShowCellTexts(doc, cells);
                ::unlink(data.c_str());
            }
        }
        ::unlink(table.c_str());
    }
    ShowRowCol("");
    ui::App().SetMousePointer(ui::PointerDefault);
}

// ---- the AutoRetrieve rule

void GridBook::InstallOptionsDialog(OptionsDialog which, std::function<void()> show) {
    options_dialogs_[which] = std::move(show);
}

void GridBook::ShowOptionsDialog(OptionsDialog which) {
    const int slot = BindActive();
    if (slot == 0) return;
    // A dialog that was not installed, or was installed empty, makes the command do nothing.
    const auto dialog = options_dialogs_.find(which);
    if (dialog == options_dialogs_.end() || !dialog->second) return;
    // The date and label formats belong to data cells: not to the headings they format.
    if (which == OptionsDialog::FormatDates || which == OptionsDialog::FormatLabels) {
        const ui::Spread& sheet = Grid(slot);
        const bool transposed = slots_.Slot(slot).Table->Options.Transpose != 0;
        const bool dates = which == OptionsDialog::FormatDates;
        // Dates stand in row 1 of a normal table and in column 1 of a transposed one; labels do
        // the opposite. Comparing the two flags picks the right test. For dates in a normal table
        // it looks at the row, for labels at the column, and a transposed table swaps both.
        const bool onItsHeadings =
            (dates != transposed) ? sheet.active_row() == 1 : sheet.active_col() == 1;
        if (onItsHeadings) {
            InfoBox(dates ? "Format Dates cannot be used for Dates."
                          : "Format Labels cannot be used for Labels.");
            return;
        }
    }
    // Cleared before the dialog runs, so only a change made during this showing can start a
    // retrieve. It is cleared again afterwards.
    options_changed_ = false;
    dialog->second();
    // Runs after the dialog has closed, so the engine gets the table with the new options.
    if (settings_.AutoRetrieve && options_changed_) Retrieve();
    options_changed_ = false;
}

// ---- Save List

namespace {

void ErrorBox(const std::string& text) {
    platform::ShowMessageBox(text, TablesTitle, platform::BoxIconError);
}

}  // namespace

void GridBook::ShowSaveList() {
    // A command that arrives while an exchange is outstanding does nothing.
    if (BindActive() == 0 || (exchange_ != nullptr && exchange_->Busy())) return;
    // The form is shown as a modal dialog, so this line returns when the user has finished with
    // it.
    ui::App().LoadForm(SaveListFormName).Show(true);
    // The OK and Cancel buttons unload the form themselves. It is therefore looked up again by
    // name and not through an earlier reference, and it is unloaded here only if it is still
    // loaded.
    if (ui::Form* form = ui::App().FindForm(SaveListFormName); form != nullptr && form->loaded())
        ui::App().Unload(*form);
}

void GridBook::DesignSaveList(ui::Form& form) {
    form.caption = "Save List";
    form.border_style = 3;
    form.Resize(5040, 2640);
    form.font.name = "MS Sans Serif";
    form.font.size = 8.25;
    form.font.bold = true;
    auto& listFrame =
        Place<ui::Frame>(form, ui::ControlKind::Frame, "fraList", 120, 120, 3360, 855);
    listFrame.caption = "&List";
    Place<ui::TextBox>(form, ui::ControlKind::TextBox, "txtList", 120, 330, 1935, 330, &listFrame);
    auto& index = Place<ui::CommandButton>(form, ui::ControlKind::CommandButton, "btnIndex", 2175,
                                           300, 1095, 375, &listFrame);
    index.caption = "&Index...";
    index.events.Click = [this, &form] {
        // An empty choice from the index leaves the name that the user has already typed.
        const std::string chosen = SelectListToSave();
        if (!chosen.empty()) form.Get<ui::TextBox>("txtList").SetText(chosen);
    };
    auto& saveFrame =
        Place<ui::Frame>(form, ui::ControlKind::Frame, "fraSave", 120, 1080, 3360, 1095);
    saveFrame.caption = "Save";
    const std::pair<const char*, const char*> options[] = {{"optAll", "&All Series Names"},
                                                           {"optCurrent", "&Current Group"},
                                                           {"optSelection", "&Selection"}};
    // The three choices stand 270 apart, at 240, 510 and 780. They share one frame, which makes
    // them a group where choosing one clears the others.
    int top = 240;
    for (const auto& [name, caption] : options) {
        auto& option = Place<ui::OptionButton>(form, ui::ControlKind::OptionButton, name, 120, top,
                                               3000, 255, &saveFrame);
        option.caption = caption;
        top += 270;
    }
    form.Get<ui::OptionButton>("optCurrent").SetValue(true);
    auto& ok = Place<ui::CommandButton>(form, ui::ControlKind::CommandButton, "btnOK", 3720, 180,
                                        1095, 375);
    ok.caption = "OK";
    form.SetDefaultButton(&ok);
    auto& cancel = Place<ui::CommandButton>(form, ui::ControlKind::CommandButton, "btnCancel", 3720,
                                            660, 1095, 375);
    cancel.caption = "Cancel";
    form.SetCancelButton(&cancel);
    form.events.Load = [&form] { StyleDialog(form); };
    ok.events.Click = [this, &form] {
        // When StoreList returns false, it has shown a message where the user can do something
        // about it, and the dialog stays open for another try.
        if (StoreList(form)) form.Unload();
    };
    cancel.events.Click = [&form] { form.Unload(); };
}

// Checks the name, collects the series names that the chosen option asks for and sends them to the
// engine as a list. The result is true only when the engine accepted the list.
bool GridBook::StoreList(ui::Form& form) {
    auto& name = form.Get<ui::TextBox>("txtList");
    if (Trimmed(name.text()).empty()) {
        ErrorBox("A list name is required.");
        // Puts the cursor back into the empty field, so the user can type the name at once.
        form.SetFocus(name);
        return false;
    }
    const int slot = BindActive();
    if (slot == 0) return false;
    TableDocument& doc = *slots_.Slot(slot).Table;
    ui::Spread& sheet = Grid(slot);
    // Names just typed into the label cells are still in the grid, so they are stored before they
    // are collected.
    StoreFromSpread(doc, sheet);
    std::string names;
    if (form.Get<ui::OptionButton>("optSelection").value()) {
        // Table rows of the selection (its columns when transposed); a whole-column selection
        // (whole-row when transposed) takes them all.
        const bool transposed = doc.Options.Transpose != 0;
        const int first = transposed ? sheet.sel_col() : sheet.sel_row();
        const int last = transposed ? sheet.sel_col2() : sheet.sel_row2();
        // The label row or column is taken off: grid rows 3 to 5 become table rows 2 to 4. A first
        // value of -1 marks a whole selection, and the last argument then asks for all of them.
        names = SelectedSeriesNames(doc, first - 1, last - 1, first == -1);
    } else if (form.Get<ui::OptionButton>("optAll").value()) {
        names = AllSeriesNames(doc);
    } else {
        names = GroupSeriesNames(doc, doc.CurrentLabelGroup);
    }
    if (names.empty()) {
        ErrorBox("Nothing to save into the list.");
        return false;
    }
    EngineExchange* exchange = Exchange();
    // No exchange at all and a command that the engine refused are reported in the same way.
    if (exchange == nullptr ||
        !exchange->ExecuteEngineCommand(SaveListCommand(name.text(), names)).Succeeded()) {
        ErrorBox("Cannot save list.");
        return false;
    }
    InfoBox("List stored to bank.");
    return true;
}

// ---- Save Series

void GridBook::ShowSaveSeries() {
    // A command that arrives while an exchange is outstanding does nothing.
    if (BindActive() == 0 || (exchange_ != nullptr && exchange_->Busy())) return;
    ui::App().LoadForm(SaveSeriesFormName).Show(true);
    if (ui::Form* form = ui::App().FindForm(SaveSeriesFormName); form != nullptr && form->loaded())
        ui::App().Unload(*form);
}

// Builds the dialog that lists the series of the active table. The layout is made here, but the
// list is filled in the Load handler, when the table to read from is known.
void GridBook::DesignSaveSeries(ui::Form& form) {
    form.caption = "Save Series";
    form.border_style = 3;
    form.Resize(5160, 3960);
    form.font.name = "MS Sans Serif";
    form.font.size = 8.25;
    form.font.bold = true;
    auto& frame = Place<ui::Frame>(form, ui::ControlKind::Frame, "fraSeries", 120, 120, 3480, 3255);
    frame.caption = "&Series";
    auto& list = Place<ui::ListBox>(form, ui::ControlKind::ListBox, "lstSeries", 120, 270, 3240,
                                    2160, &frame);
    list.multi_select = ui::SelectExtended;
    auto& all = Place<ui::CommandButton>(form, ui::ControlKind::CommandButton, "btnSelectAll", 120,
                                         2520, 1500, 375, &frame);
    all.caption = "Select &All";
    auto& none = Place<ui::CommandButton>(form, ui::ControlKind::CommandButton, "btnClearAll", 1860,
                                          2520, 1500, 375, &frame);
    none.caption = "&Clear All";
    auto& status =
        Place<ui::Label>(form, ui::ControlKind::Label, "lblStatus", 120, 2940, 3240, 255, &frame);
    status.alignment = 2;
    status.fore_color = 0xFF0000;  // blue in the forms' BGR order
    status.caption = "Ready";
    auto& ok = Place<ui::CommandButton>(form, ui::ControlKind::CommandButton, "btnOK", 3840, 180,
                                        1095, 375);
    ok.caption = "OK";
    form.SetDefaultButton(&ok);
    auto& cancel = Place<ui::CommandButton>(form, ui::ControlKind::CommandButton, "btnCancel", 3840,
                                            660, 1095, 375);
    cancel.caption = "Cancel";
    form.SetCancelButton(&cancel);
    const auto show = [&status](const std::string& text) { status.caption = text; };
    // Fills the list when the dialog loads. Each line of the list box stands at the same index as
    // its entry in listed_series_, and SaveSelectedSeries relies on that. The list must therefore
    // not be sorted or changed on its own.
    form.events.Load = [this, &form, &list, &ok, show] {
        StyleDialog(form);
        listed_series_.clear();
        const int slot = BindActive();
        if (slot == 0) {
            show("Startup error");
            // Without a document OK is disabled, so the dialog can only be closed. The same is
            // done below when the table has no series to save.
            ok.SetEnabled(false);
            return;
        }
        TableDocument& doc = *slots_.Slot(slot).Table;
        // Names typed into the grid are taken into the table first, so that they appear in the
        // list.
        StoreFromSpread(doc, Grid(slot));
        listed_series_ = ListSavableSeries(doc);
        for (const SavableSeries& series : listed_series_)
            list.AddItem(series.Text);
        if (listed_series_.empty()) {
            show("There are no series to save");
            ok.SetEnabled(false);
            return;
        }
        list.SetListIndex(0);
        show("Select one or more series");
    };
    all.events.Click = [&list, show] {
        for (int i = 0; i < list.list_count(); ++i)
            list.SetSelected(i, true);
        show("Ready");
    };
    none.events.Click = [&list, show] {
        for (int i = 0; i < list.list_count(); ++i)
            list.SetSelected(i, false);
        show("Select one or more series");
    };
    ok.events.Click = [this, &form] {
        if (SaveSelectedSeries(form)) form.Unload();
    };
    cancel.events.Click = [&form] { form.Unload(); };
    form.events.Unload = [this](bool&) { listed_series_.clear(); };
}

// Saves the marked series. The table itself is marked for the time of the save, so that the ones
// not chosen are left out, and is then put back. The result is true when the engine has taken the
// series, and the caller then closes the dialog.
bool GridBook::SaveSelectedSeries(ui::Form& form) {
    const auto report = [&form](const std::string& text) {
        form.Get("lblStatus").caption = text;
        InfoBox(text);
    };
    const int slot = BindActive();
    if (slot == 0) return false;
    TableDocument& doc = *slots_.Slot(slot).Table;
    auto& list = form.Get<ui::ListBox>("lstSeries");
    // One flag for each listed series, read from the list box line with the same index.
    std::vector<bool> selected(listed_series_.size());
    for (std::size_t i = 0; i < selected.size(); ++i)
        selected[i] = list.Selected(static_cast<int>(i));
    // A count of 0 means that nothing was chosen. The marks have been made by then, so they must
    // be undone before leaving, here as well as on the main path below.
    if (MarkUnselected(doc, listed_series_, selected) == 0) {
        RestoreUnselected(doc, listed_series_, selected);
        report("No series selected");
        return false;
    }
    ui::App().SetMousePointer(ui::PointerHourglass);
    std::string failure;
    const SpreadCells cells(static_cast<const ui::Spread&>(Grid(slot)));
    // The values are computed first, and the table is sent only if that worked. Whichever step
    // fails leaves its reason in failure for the message below.
    const bool ok = ComputeSeriesValues(doc, cells, failure) && SendSeriesTable(doc, failure);
    ui::App().SetMousePointer(ui::PointerDefault);
    // The marks are taken off before the result is looked at, so success and failure both leave
    // the table as it was.
    RestoreUnselected(doc, listed_series_, selected);
    if (!ok) {
        report("Save series failed\r\n" + failure);
        return false;
    }
    InfoBox("Selected series saved");
    return true;
}

// Writes the table to a scratch file and has the engine save its series from there. On failure the
// reason is left in failure and the caller shows it. The scratch file is deleted whether or not
// the command worked.
bool GridBook::SendSeriesTable(TableDocument& doc, std::string& failure) {
    EngineExchange* exchange = Exchange();
    if (exchange == nullptr || exchange->settings().Scratch.empty()) {
        failure = "Tables command failed";
        return false;
    }
    const std::string path = exchange->ScratchPath(SaveSeriesScratch);
    // A copy is written, so that nothing done while writing can change the open document.
    TableDocument copy = doc;
    const TableFileOutcome written = WriteTableFile(copy, path, false);
    bool ok = written.ok;
    if (!ok) {
        InfoBox(written.errorText);
        failure = "Cannot save temporary table";
    } else if (!exchange
                    ->ExecuteEngineCommand(
                        "TABLES <GO> FSSERIES USING " + frontend::QuotePathIfNeeded(path) + ";",
                        {path})
                    .Succeeded()) {
        failure = "Tables command failed";
        ok = false;
    }
    ::unlink(path.c_str());
    return ok;
}

// ---- Obey

namespace {

// These names build the control names, as in lblExcelLoaded and lstExcelLoaded. RunObey fills the
// controls by position, so its arrays of lists and captions must keep this order.
constexpr const char* ObeyLists[] = {"ExcelLoaded", "ExcelFailed", "PrintLoaded", "PrintFailed"};
constexpr ui::Color Red = 0x0000FF;  // red in the forms' BGR order

// The standard number-to-text conversion: a leading blank for a non-negative number.
std::string CountText(std::size_t n) {
    // The blank serves as the gap in the captions: "Excel" with a count of 3 gives "Excel 3".
    return " " + std::to_string(n);
}

}  // namespace

void GridBook::ShowObey() {
    // A document is not needed here, since the commands come from a file. The one condition is
    // that no exchange is under way.
    if (exchange_ != nullptr && exchange_->Busy()) return;
    ui::App().LoadForm(ObeyFormName).Show(true);
    if (ui::Form* form = ui::App().FindForm(ObeyFormName); form != nullptr && form->loaded())
        ui::App().Unload(*form);
}

// Builds the dialog in which the user names a command file, runs it and reads the outcome. The
// output field and the four result lists are filled by RunObey.
void GridBook::DesignObey(ui::Form& form) {
    form.caption = "Obey Commands";
    form.border_style = 3;
    form.Resize(7800, 6240);
    form.font.name = "MS Sans Serif";
    form.font.size = 8.25;
    form.font.bold = true;
    auto& run = Place<ui::CommandButton>(form, ui::ControlKind::CommandButton, "btnRun", 6480, 180,
                                         1095, 375);
    run.caption = "&Run";
    form.SetDefaultButton(&run);
    auto& close = Place<ui::CommandButton>(form, ui::ControlKind::CommandButton, "btnClose", 6480,
                                           660, 1095, 375);
    close.caption = "&Close";
    form.SetCancelButton(&close);
    auto& frame = Place<ui::Frame>(form, ui::ControlKind::Frame, "fraObey", 120, 120, 6195, 5895);
    frame.caption = "&Obey File";
    Place<ui::TextBox>(form, ui::ControlKind::TextBox, "txtObey", 120, 300, 3735, 330, &frame);
    auto& files = Place<ui::CommandButton>(form, ui::ControlKind::CommandButton, "btnFiles", 3975,
                                           270, 1095, 375, &frame);
    files.caption = "&Files...";
    auto& minimize = Place<ui::CheckBox>(form, ui::ControlKind::CheckBox, "chkMinimize", 120, 750,
                                         2400, 255, &frame);
    minimize.caption = "&Minimize Tables";
    minimize.SetValue(true);
    auto& echo = Place<ui::CheckBox>(form, ui::ControlKind::CheckBox, "chkEcho", 2640, 750, 1500,
                                     255, &frame);
    echo.caption = "&Echo";
    echo.SetValue(true);
    auto& outputLabel =
        Place<ui::Label>(form, ui::ControlKind::Label, "lblOutput", 120, 1080, 1500, 255, &frame);
    outputLabel.caption = "Out&put:";
    auto& output = Place<ui::TextBox>(form, ui::ControlKind::TextBox, "txtOutput", 120, 1335, 5955,
                                      2295, &frame);
    output.multi_line = true;
    // Each typed character is set to 0 and so dropped. The field takes text from the program but
    // not from the keyboard.
    output.events.KeyPress = [](int& ascii) { ascii = 0; };
    auto& status =
        Place<ui::Label>(form, ui::ControlKind::Label, "lblStatus", 3000, 1080, 3075, 255, &frame);
    status.alignment = 1;
    status.fore_color = Red;
    // The four columns stand 1515 apart and are 1400 wide, at 120, 1635, 3150 and 4665. The last
    // one ends at 6065, inside the frame's 6195.
    int left = 120;
    for (const char* list : ObeyLists) {
        auto& label = Place<ui::Label>(form, ui::ControlKind::Label, std::string("lbl") + list,
                                       left, 3720, 1400, 255, &frame);
        if (std::string(list).find("Failed") != std::string::npos) label.fore_color = Red;
        Place<ui::ListBox>(form, ui::ControlKind::ListBox, std::string("lst") + list, left, 3990,
                           1400, 1755, &frame);
        left += 1515;
    }
    // Shows or hides the status line and the result lists together, depending on the flag passed
    // in.
    const auto hideOutcome = [&form](bool visible) {
        form.Get("lblStatus").visible = visible;
        for (const char* list : ObeyLists) {
            form.Get(std::string("lbl") + list).visible = visible;
            form.Get(std::string("lst") + list).visible = visible;
        }
    };
    form.events.Load = [&form, hideOutcome] {
        StyleDialog(form);
        // Until the first run there is no outcome, so the lists start hidden.
        hideOutcome(false);
    };
    files.events.Click = [&form] {
        ui::CommonDialog dialog;
        dialog.dialog_title = "Select Command File";
        dialog.default_ext = "cmd";
        dialog.file_name = "*.cmd";
        dialog.filter = "Command Files|*.CMD|All Files|*.*";
        dialog.filter_index = 1;
        dialog.flags = ui::FileMustExist | ui::FilePathMustExist | ui::FileHideReadOnly;
        dialog.ShowOpen();
        // A cancelled dialog leaves the file name in the field as it was.
        if (dialog.cancelled()) return;
        if (const std::string name = Trimmed(dialog.file_name); !name.empty())
            form.Get<ui::TextBox>("txtObey").SetText(name);
    };
    run.events.Click = [this, &form] { RunObey(form); };
    close.events.Click = [&form] { form.Unload(); };
}

// Runs a command file through the engine and shows what came of it. While the engine works, the
// print and Excel requests it sends back are recorded in batch_ by way of the exchange port. The
// lists are read from there afterwards.
void GridBook::RunObey(ui::Form& form) {
    const std::string file = Trimmed(form.Get<ui::TextBox>("txtObey").text());
    if (file.empty()) {
        InfoBox("Obey filename is missing");
        return;
    }
    EngineExchange* exchange = Exchange();
    if (exchange == nullptr || exchange->Busy()) return;
    auto& status = form.Get("lblStatus");
    // The outcome of an earlier run is emptied and hidden first, so it cannot be taken for the
    // result of this one.
    status.visible = false;
    status.caption = "";
    form.Get<ui::TextBox>("txtOutput").SetText("");
    for (const char* list : ObeyLists) {
        form.Get(std::string("lbl") + list).visible = false;
        form.Get(std::string("lst") + list).visible = false;
        form.Get<ui::ListBox>(std::string("lst") + list).Clear();
    }
    const bool minimize = form.Get<ui::CheckBox>("chkMinimize").value();
    // The dialog stays up over the run: hiding a modal dialog would end it.
    if (minimize && main_ != nullptr) main_->SetWindowState(ui::WindowMinimized);
    // Cleared just before the command, so the counts cover this run alone.
    batch_.Clear();
    const std::string command =
        std::string(form.Get<ui::CheckBox>("chkEcho").value() ? "Obey <Echo On> "
                                                              : "Obey <Echo No> ") +
        ServerPathOf(form.Get<ui::TextBox>("txtObey").text(), exchange->settings().LfEngine) + ";";
    const ExchangeOutcome out = exchange->ExecuteEngineCommand(command);
    status.caption = out.Succeeded() ? "No Errors" : "Failed";
    form.Get<ui::TextBox>("txtOutput")
        .SetText(LastOutputText(exchange->ScratchPath(LastCommandFile)));
    // The order must match ObeyLists and the captions below. These are pointers into batch_, so
    // batch_ may be cleared only after the loop has copied the names.
    const std::vector<std::string>* lists[] = {&batch_.ExcelLoaded, &batch_.ExcelFailed,
                                               &batch_.PrintLoaded, &batch_.PrintFailed};
    const char* captions[] = {"Excel", "Failed", "Print", "Failed"};
    // Each list gets a caption with its count and then its names. Two tables printed and one
    // failed give "Print 2" and "Failed 1".
    for (int i = 0; i < 4; ++i) {
        form.Get(std::string("lbl") + ObeyLists[i]).caption =
            captions[i] + CountText(lists[i]->size());
        auto& box = form.Get<ui::ListBox>(std::string("lst") + ObeyLists[i]);
        for (const std::string& name : *lists[i])
            box.AddItem(name);
    }
    // Everything is made visible together, once the counts and names are filled in.
    status.visible = true;
    for (const char* list : ObeyLists) {
        form.Get(std::string("lbl") + list).visible = true;
        form.Get(std::string("lst") + list).visible = true;
    }
    // The run is over: an Excel it started goes, and its lists are forgotten.
    excel_.QuitExcel();
    batch_.Clear();
}

}  // namespace quorin::tables
