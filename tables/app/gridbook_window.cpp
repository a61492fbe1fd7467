// The main window, its document windows and the File menu.
#include "tables/app/gridbook_window.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "frontend/session/profile_store.h"
#include "platform/ui/common_dialog.h"
#include "platform/ui/control.h"
#include "platform/ui/form.h"
#include "platform/ui/message_box.h"
#include "platform/ui/spread.h"
#include "platform/ui/ui_app.h"
#include "tables/app/spread_grid.h"

namespace quorin::tables {
namespace {

namespace fs = std::filesystem;

// The existing file of that name, found in any case when the exact name is absent, when it
// holds something; else empty.
std::string ExistingWithLength(const std::string& path) {
    const std::string found = ui::FindFileAnyCase(path);
    std::error_code error;
    if (found.empty() || !fs::is_regular_file(found, error)) return "";
    const auto size = fs::file_size(found, error);
    return !error && size > 0 ? found : std::string();
}

bool NameHasFolder(const std::string& name) {
    return name.find_first_of(":\\/") != std::string::npos;
}

// Trimmed, one pair of matching outer quotes removed, a separator appended; empty for a
// blank folder.
std::string FolderWithSlash(std::string folder) {
    folder = Trimmed(folder);
    if (folder.size() > 1 && (folder.front() == '"' || folder.front() == '\'') &&
        folder.back() == folder.front())
        folder = folder.substr(1, folder.size() - 2);
    if (folder.empty()) return "";
    if (folder.back() != '/' && folder.back() != '\\') folder += '/';
    return folder;
}

std::vector<std::string> SplitList(const char* value) {
    std::vector<std::string> entries;
    if (value == nullptr) return entries;
    std::string entry;
    for (const char* p = value;; ++p) {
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

ui::Menu& AddMenu(ui::Form& form, const std::string& name, const std::string& caption,
                  const std::string& parent = "", const std::string& shortcut = "",
                  int index = -1) {
    auto& menu = form.Add<ui::Menu>(ui::ControlKind::Menu, name, index);
    menu.caption = caption;
    menu.parent = parent;
    menu.shortcut = shortcut;
    return menu;
}

void InfoBox(const std::string& text) {
    platform::ShowMessageBox(text, TablesTitle, platform::BoxIconInformation);
}

// The top-level menus a document needs; File and Help stay enabled without one.
constexpr const char* DocumentMenus[] = {"mnuEdit", "mnuTransfer", "mnuData", "mnuWindow"};
// File items that act on the active document.
constexpr const char* DocumentFileItems[] = {"cmdClose", "cmdSave",  "cmdSaveAs",      "cmdPreview",
                                             "cmdSetup", "cmdPrint", "cmdDisplaySetup"};
// Items whose commands come later: shown, never enabled yet.
constexpr const char* LaterItems[] = {"cmdBrowse", "cmdPreview",      "cmdSetup",
                                      "cmdPrint",  "cmdDisplaySetup", "cmdObey"};

struct Item {
    const char* name;
    const char* caption;
    const char* shortcut;
};

}  // namespace

std::string LookUpFile(const std::string& name, const std::string& programFolder) {
    if (name.empty()) return "";
    if (const std::string here = ExistingWithLength(name); !here.empty()) {
        if (NameHasFolder(here)) return here;
        std::error_code error;
        return FolderWithSlash(fs::current_path(error).string()) + here;
    }
    if (NameHasFolder(name)) return "";
    std::vector<std::string> candidates;
    for (const std::string& folder : {frontend::ProfileWorkDir(), programFolder}) {
        const std::string with = FolderWithSlash(folder);
        if (!with.empty()) candidates.push_back(with + name);
    }
    const std::string profile = frontend::ResolveProfilePath(name);
    if (profile != name) candidates.push_back(profile);
    for (const char* variable : {"PATH", "APATH"})
        for (const std::string& entry : SplitList(std::getenv(variable))) {
            const std::string with = FolderWithSlash(entry);
            if (!with.empty()) candidates.push_back(with + name);
        }
    for (const std::string& candidate : candidates)
        if (const std::string found = ExistingWithLength(candidate); !found.empty()) return found;
    return "";
}

GridBook::GridBook(std::string settingsFile, std::string programFolder)
    : settings_file_(std::move(settingsFile)), program_folder_(std::move(programFolder)) {}

GridBook::~GridBook() = default;

void GridBook::RegisterForms() {
    ui::App().RegisterForm(MainFormName, [this](ui::Form& form) { DesignMain(form); });
}

void GridBook::DesignMain(ui::Form& form) {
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
        {"cmdFileSep3", "-", ""},
    };
    for (const Item& item : fileItems)
        AddMenu(form, item.name, item.caption, "mnuFile", item.shortcut);
    for (int i = 0; i < 4; ++i) {
        auto& recent = AddMenu(form, "cmdRecent", "&" + std::to_string(i + 1), "mnuFile", "", i);
        recent.visible = false;
        recent.events.Click = [this, i] {
            const std::string name = settings_.RecentFiles[static_cast<std::size_t>(i)];
            if (!name.empty()) OpenTableFile(name);
        };
    }
    AddMenu(form, "cmdFileSep4", "-", "mnuFile");
    AddMenu(form, "cmdExit", "E&xit", "mnuFile").events.Click = [this] {
        if (main_ != nullptr) main_->Unload();
    };
    AddMenu(form, "mnuEdit", "&Edit");
    for (const Item& item : {Item{"cmdUndo", "&Undo", "^Z"}, Item{"cmdCut", "Cu&t", "^X"},
                             Item{"cmdCopy", "&Copy", "^C"}, Item{"cmdPaste", "&Paste", "^V"}})
        AddMenu(form, item.name, item.caption, "mnuEdit", item.shortcut).SetEnabled(false);
    AddMenu(form, "mnuTransfer", "&Transfer");
    AddMenu(form, "cmdGetNames", "&Get Series Names...", "mnuTransfer", "^I").SetEnabled(false);
    AddMenu(form, "mnuData", "&Data");
    for (const Item& item :
         {Item{"cmdRetrieve", "&Retrieve", "{F4}"}, Item{"cmdClear", "&Clear", "{F5}"}})
        AddMenu(form, item.name, item.caption, "mnuData", item.shortcut).SetEnabled(false);
    AddMenu(form, "mnuWindow", "&Window");
    AddMenu(form, "cmdCascade", "&Cascade", "mnuWindow");
    AddMenu(form, "cmdTile", "&Tile", "mnuWindow");
    AddMenu(form, "mnuHelp", "&Help");
    AddMenu(form, "cmdContents", "&Contents", "mnuHelp").SetEnabled(false);
    AddMenu(form, "cmdAbout", "&About...", "mnuHelp").SetEnabled(false);

    form.Get("cmdNew").events.Click = [this] { NewTable(); };
    form.Get("cmdOpen").events.Click = [this] {
        ui::CommonDialog dialog;
        dialog.dialog_title = "Open Table";
        dialog.default_ext = "TBL";
        dialog.filter =
            "Windows Tables (*.TBL)|*.TBL|QUORIN/32 Tables (*.TAB)|*.TAB|All Files (*.*)|*.*";
        dialog.filter_index = 1;
        dialog.flags = ui::FileMustExist | ui::FileHideReadOnly;
        dialog.ShowOpen();
        const std::string name = Trimmed(dialog.cancelled() ? std::string() : dialog.file_name);
        if (!name.empty()) OpenTableFile(name);
    };
    form.Get("cmdCascade").events.Click = [this] { Arrange(false); };
    form.Get("cmdTile").events.Click = [this] { Arrange(true); };
    form.Get("cmdClose").events.Click = [this] { CloseActive(); };
    form.Get("cmdSave").events.Click = [this] { Save(); };
    form.Get("cmdSaveAs").events.Click = [this] { SaveAs(); };
    form.events.Unload = [this](bool&) {
        WriteSettingsFile();
        main_ = nullptr;
    };
}

ui::Form& GridBook::Load(const std::string& commandLine) {
    ui::Form& form = ui::App().LoadForm(MainFormName);
    settings_ = ReadSettings(settings_file_, TableFont{});
    form.left = settings_.Position[0];
    form.top = settings_.Position[1];
    form.Resize(settings_.Position[2], settings_.Position[3]);
    ShowRecentFiles();
    MenusForNoDocument();
    for (const char* later : LaterItems)
        form.Get(later).SetEnabled(false);
    // The document windows live inside the main window: it shows before the first opens.
    form.Show();
    std::string name = Trimmed(commandLine);
    if (name.empty()) return form;
    if (name.find('.') == std::string::npos) name += ".TBL";
    const std::string found = LookUpFile(name, program_folder_);
    if (found.empty())
        InfoBox("Cannot find " + name);
    else
        OpenTableFile(found);
    return form;
}

ui::Form& GridBook::NewDocumentWindow(int slot) {
    ui::Form& form = ui::App().NewForm(DocumentFormName + std::to_string(slot));
    form.mdi_child = true;
    form.caption = slots_.Slot(slot).FileName;
    // Each new window a step below and right of the one before, as a cascade places them.
    const int step = static_cast<int>(windows_.size() % 6) * 450;
    form.left = step;
    form.top = step;
    form.Resize(6000, 4000);
    auto& sheet = form.Add<ui::Spread>(ui::ControlKind::Spread, "Table");
    sheet.width = 6000;
    sheet.height = 4000;
    // Every cell of a table takes typing.
    sheet.protect = false;
    // A text the user types into a data cell is the user's own and is kept on saving.
    sheet.sheet_events.Change = [this, slot](int col, int row) {
        DocumentSlot& document = slots_.Slot(slot);
        document.Modified = true;
        if (row > 1 && col > 1 && row <= GridRows && col <= GridColumns)
            document.Table->Cell(row - 1, col - 1).TextEntered = true;
    };
    form.events.Activate = [this, slot] { active_ = slot; };
    form.events.QueryUnload = [this, slot](bool& cancel, int) {
        StoreFromSpread(*slots_.Slot(slot).Table, Grid(slot));
        slots_.CurrentTable = slot;
        cancel = !QuerySaveOnClose(slots_, Port(), settings_.RecentFiles);
    };
    form.events.Unload = [this, slot](bool&) {
        slots_.Close(slot);
        windows_.erase(slot);
        if (active_ == slot) active_ = windows_.empty() ? 0 : windows_.rbegin()->first;
        ShowRecentFiles();
        if (windows_.empty()) MenusForNoDocument();
    };
    windows_[slot] = &form;
    return form;
}

bool GridBook::OpenTableFile(const std::string& path) {
    const int slot = slots_.AllocateSlot(path);
    if (slot == 0) {
        platform::ShowMessageBox("Could not allocate memory.", TablesTitle, platform::BoxIconError);
        if (main_ != nullptr) main_->Unload();
        return false;
    }
    NewTableDefaults defaults;
    defaults.Font = settings_.DefaultFont;
    defaults.ForeColor = settings_.TableColors.Fore;
    defaults.BackColor = settings_.TableColors.Back;
    DocumentSlot& document = slots_.Slot(slot);
    const TableFileOutcome read = ReadTableFile(path, defaults, *document.Table);
    if (!read.ok) {
        slots_.Close(slot);
        InfoBox(read.errorText.empty() ? "Cannot find " + path : read.errorText);
        return false;
    }
    AddRecentFile(settings_.RecentFiles, path);
    ShowRecentFiles();
    ui::Form& form = NewDocumentWindow(slot);
    ShowInSpread(*document.Table, Grid(slot));
    document.Modified = false;
    form.Show();
    form.Activate();
    active_ = slot;
    MenusForDocument();
    return true;
}

void GridBook::NewTable() {
    if (ActiveSlot() != 0 &&
        platform::ShowMessageBox("Open a new Table?", TablesTitle,
                                 platform::BoxYesNo | platform::BoxIconQuestion) !=
            platform::AnswerYes)
        return;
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
    slots_.Slot(slot).Modified = false;
    form.Show();
    form.Activate();
    active_ = slot;
    MenusForDocument();
}

bool GridBook::CloseActive() {
    ui::Form* window = DocumentWindow(ActiveSlot());
    if (window == nullptr) return true;
    return window->Unload();
}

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
        DocumentWindow(slot)->caption = slots_.Slot(slot).FileName;
        ShowRecentFiles();
    }
}

int GridBook::ActiveSlot() const {
    return windows_.count(active_) != 0 ? active_ : 0;
}

ui::Form* GridBook::DocumentWindow(int slot) const {
    const auto at = windows_.find(slot);
    return at == windows_.end() ? nullptr : at->second;
}

ui::Spread& GridBook::Grid(int slot) const {
    return DocumentWindow(slot)->Get<ui::Spread>("Table");
}

void GridBook::Arrange(bool tile) {
    if (main_ == nullptr || windows_.empty()) return;
    const int count = static_cast<int>(windows_.size());
    const int width = std::max(main_->width() / count, 1);
    int i = 0;
    for (auto& [slot, window] : windows_) {
        if (tile) {
            window->left = i * width;
            window->top = 0;
            window->Resize(width, main_->height());
        } else {
            window->left = window->top = (i % 6) * 450;
            window->Resize(6000, 4000);
        }
        ++i;
    }
}

void GridBook::MenusForDocument() {
    if (main_ == nullptr) return;
    for (const char* menu : DocumentMenus)
        main_->Get(menu).SetEnabled(true);
}

void GridBook::MenusForNoDocument() {
    if (main_ == nullptr) return;
    for (const char* menu : DocumentMenus)
        main_->Get(menu).SetEnabled(false);
}

void GridBook::FileMenuOpened() {
    if (main_ == nullptr) return;
    const int slot = ActiveSlot();
    for (const char* item : DocumentFileItems)
        main_->Get(item).SetEnabled(slot != 0);
    if (slot != 0 && slots_.Slot(slot).FileName == UntitledName)
        main_->Get("cmdSave").SetEnabled(false);
    for (const char* later : LaterItems)
        main_->Get(later).SetEnabled(false);
}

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

SavePort GridBook::Port() {
    SavePort port;
    port.AskYesNoCancel = [](const std::string& text) {
        switch (platform::ShowMessageBox(text, TablesTitle,
                                         platform::BoxYesNoCancel | platform::BoxIconQuestion)) {
            case platform::AnswerYes:
                return Answer::Yes;
            case platform::AnswerNo:
                return Answer::No;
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
        return dialog.cancelled() ? std::string() : dialog.file_name;
    };
    // The rich-text and plain-text writers are not here yet.
    port.SaveTableText = [](const std::string&) { return false; };
    return port;
}

void GridBook::WriteSettingsFile() {
    const bool normal = main_ == nullptr || main_->window_state() == ui::WindowNormal;
    if (main_ != nullptr && normal)
        settings_.Position = {main_->left, main_->top, main_->width(), main_->height()};
    WriteSettings(settings_, normal, settings_file_);
}

}  // namespace quorin::tables
