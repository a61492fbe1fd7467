// The background command runner's window; see background_window.h.
#include "utils/bquor32/background_window.h"

#include <algorithm>
#include <cstdint>

#include "dialogs/zolt32d/zolt32d.h"
#include "dialogs/zolt32t/text_pages.h"
#include "frontend/session/text_routines.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/control.h"
#include "platform/ui/form.h"
#include "platform/ui/menus.h"
#include "platform/ui/message_box.h"
#include "platform/ui/ui_app.h"

namespace quorin::utils {

namespace {

using ui::AddMenu;

// Keeps one editable command text and one engine session together behind a form. RegisterForms has
// to come before Load, because loading the form by name is what runs Design, which builds the
// controls and ties the menu items to the private methods. Those methods share session_,
// current_file_, dirty_ and recent_, and Closing ends the session and stores the list when the
// form unloads. Menu items are enabled or greyed when their menu is opened, not whenever the text
// changes.
constexpr int PathBufferSize = 256;
// A form's height takes in its menu bar.
constexpr int MenuBarHeight = 330;

// One row of the File menu. A caption of "-" makes a separator line, an empty shortcut means none,
// and the rows appear in the order of the table.
struct Item {
    const char* name;
    const char* caption;
    const char* shortcut;
};

// A path chosen in a file dialog, cut at its first NUL; empty when the dialog was cancelled.
template <typename Dialog>
std::string ChoosePath(Dialog dialog, const char* title) {
    // The buffer starts as zeros and the dialog is told of 255 of its 256 bytes, so a path of full
    // length still has a NUL after it.
    char buffer[PathBufferSize] = {};
    if (dialog(title, CommandExtension, PathBufferSize - 1, buffer) != 0) return "";
    return frontend::CutAtNul(buffer);
}

}  // namespace

BackgroundWindow::BackgroundWindow(std::string settings_file)
    : settings_file_(std::move(settings_file)) {}

// Covers a window destroyed while its session is still open, without the unload that runs Closing.
BackgroundWindow::~BackgroundWindow() {
    if (session_ != nullptr) DoCleanUp(&session_);
}

void BackgroundWindow::RegisterForms() {
    // The stored callback and the handlers made in Design hold this object's address, so the
    // object must outlive the form.
    ui::App().RegisterForm(BackgroundFormName, [this](ui::Form& form) { Design(form); });
}

ui::Form* BackgroundWindow::Load() {
    // The session comes first: without one no form is made, and the Auto Start tick below is read
    // through it.
    if (DoStartUp(1, BackgroundAppName, &session_) != 0) {
        DoCleanUp(&session_);
        return nullptr;
    }
    ui::Form& form = ui::App().LoadForm(BackgroundFormName);
    form.left = (form.app().screen_width() - form.width()) / 2;
    form.top = (form.app().screen_height() - form.height()) / 2;
    current_file_.clear();
    running_ = false;
    recent_.Load(settings_file_);
    ShowFileList();
    form.Get<ui::Menu>("cmdAutoStart").checked = GetAutoStart(session_) != 0;
    // Cleared last, so that a Change event raised while the form is being filled does not count as
    // an edit.
    dirty_ = false;
    return &form;
}

void BackgroundWindow::Design(ui::Form& form) {
    // The handlers run long after Design has returned and reach the form through this pointer.
    form_ = &form;
    form.caption = BackgroundTitle;
    form.Resize(7200, 4800);
    auto& status = form.Add<ui::Control>(ui::ControlKind::Panel3D, "Status");
    status.caption = "Enter Input Commands";
    status.height = 375;
    auto& text = form.Add<ui::TextBox>(ui::ControlKind::TextBox, "txtCmd");
    text.multi_line = true;
    text.font = ui::Font{};
    text.events.Change = [this] { dirty_ = true; };

    AddMenu(form, "mnuFile", "&File").events.Click = [this] { MenuStates(); };
    const Item file_items[] = {
        {"cmdNew", "&New", "^N"},
        {"cmdOpen", "&Open...", "^O"},
        {"cmdFileSep1", "-", ""},
        {"cmdSave", "&Save", "^S"},
        {"cmdSaveAs", "Save &As...", "^A"},
        {"cmdFileSep2", "-", ""},
        {"cmdAutoStart", "A&uto Start", ""},
        {"cmdPrint", "&Print", "^P"},
        {"cmdFileSep3", "-", ""},
        {"cmdExit", "E&xit", ""},
        {"sepFileList", "-", ""},
    };
    for (const Item& item : file_items)
        AddMenu(form, item.name, item.caption, "mnuFile", item.shortcut);
    // The recent-file items share one name and are told apart by their index. They exist from the
    // start, and ShowFileList later sets their captions and hides the empty ones.
    for (int i = 0; i < RecentFileCount; ++i) {
        AddMenu(form, "cmdFileList", "&" + std::to_string(i + 1), "mnuFile", "", i).events.Click =
            [this, i] {
                // A copy, not a reference: OpenPath hands the path to recent_.Add, which reorders
                // these entries while the path is still in use.
                const std::string path = recent_.entries[static_cast<std::size_t>(i)];
                if (!path.empty()) OpenPath(path);
            };
    }
    AddMenu(form, "mnuEdit", "&Edit").events.Click = [this] { MenuStates(); };
    AddMenu(form, "cmdCopy", "&Copy", "mnuEdit", "^C");
    AddMenu(form, "cmdPaste", "&Paste", "mnuEdit", "^V");
    AddMenu(form, "cmdEditSep1", "-", "mnuEdit");
    AddMenu(form, "cmdSelectAll", "&Select All", "mnuEdit");
    AddMenu(form, "mnuTasks", "&Tasks").events.Click = [this] { MenuStates(); };
    AddMenu(form, "cmdRun", "&Run Commands...", "mnuTasks", "{F4}");
    AddMenu(form, "cmdView", "&View Output...", "mnuTasks", "{F6}");
    AddMenu(form, "mnuHelp", "&Help");
    AddMenu(form, "cmdAbout", "&About...", "mnuHelp");

    form.Get("cmdNew").events.Click = [this] { NewText(); };
    form.Get("cmdOpen").events.Click = [this] { Open(); };
    form.Get("cmdSave").events.Click = [this] { Save(); };
    form.Get("cmdSaveAs").events.Click = [this] { SaveAs(); };
    form.Get("cmdAutoStart").events.Click = [this] {
        // The tick follows the value that PutAutoStart returns, not a guess made by flipping the
        // old tick.
        form_->Get<ui::Menu>("cmdAutoStart").checked = PutAutoStart(session_) != 0;
    };
    form.Get("cmdPrint").events.Click = [this] { Print(); };
    form.Get("cmdExit").events.Click = [this] { form_->Unload(); };
    form.Get("cmdCopy").events.Click = [this] { Copy(); };
    form.Get("cmdPaste").events.Click = [this] { Paste(); };
    form.Get("cmdSelectAll").events.Click = [this] {
        ui::TextBox& box = Text();
        box.SetSelStart(0);
        box.SetSelLength(static_cast<int>(box.text().size()));
    };
    form.Get("cmdRun").events.Click = [this] { Run(); };
    form.Get("cmdView").events.Click = [this] { ViewOutput(); };
    form.Get("cmdAbout").events.Click = [] { DoAbout(1, BackgroundTitle); };

    form.events.Resize = [this] {
        if (form_->window_state() == ui::WindowMinimized) return;
        ui::Control& panel = form_->Get("Status");
        ui::TextBox& box = Text();
        panel.left = 0;
        panel.top = 0;
        panel.width = form_->width();
        box.left = 0;
        box.top = panel.height;
        box.width = form_->width();
        // A window lower than the panel leaves the text box without height, never below it.
        box.height = std::max(0, form_->height() - MenuBarHeight - panel.height);
    };
    // Neither argument is used, so the question asked in Closing can save the text but cannot keep
    // the window open.
    form.events.QueryUnload = [this](bool&, int) { Closing(); };
}

ui::TextBox& BackgroundWindow::Text() const {
    return form_->Get<ui::TextBox>("txtCmd");
}

void BackgroundWindow::Status(const std::string& text) {
    form_->Get("Status").caption = text;
}

void BackgroundWindow::Message(const std::string& text) {
    platform::ShowMessageBox(text, BackgroundTitle, platform::BoxOk | platform::BoxIconInformation);
}

// Blanks count as text here, so Run is offered for them and does its own check on the trimmed
// text. Save also needs a file to write to; Save As does not.
void BackgroundWindow::MenuStates() {
    const bool has_text = !Text().text().empty();
    form_->Get("cmdSave").SetEnabled(has_text && !current_file_.empty());
    form_->Get("cmdSaveAs").SetEnabled(has_text);
    form_->Get("cmdPrint").SetEnabled(has_text);
    form_->Get("cmdCopy").SetEnabled(Text().sel_length() > 0);
    form_->Get("cmdPaste").SetEnabled(ui::TheClipboard().HasFormat(ui::ClipText));
    form_->Get("cmdSelectAll").SetEnabled(has_text);
    form_->Get("cmdRun").SetEnabled(has_text && !running_);
    form_->Get("cmdView").SetEnabled(has_text && !running_);
}

void BackgroundWindow::ShowFileList() {
    bool any = false;
    for (int i = 0; i < RecentFileCount; ++i) {
        auto& item = form_->Get<ui::Menu>("cmdFileList", i);
        const bool listed = !recent_.entries[static_cast<std::size_t>(i)].empty();
        item.caption = recent_.MenuCaption(i);
        item.visible = listed;
        any = any || listed;
    }
    form_->Get("sepFileList").visible = any;
}

// Must be called before the text is replaced, since Save writes what the box holds at that moment.
// The answer No lets the caller go on, and an empty text is never asked about.
void BackgroundWindow::QuerySave() {
    if (!dirty_ || Text().text().empty()) return;
    if (platform::ShowMessageBox("Save to file?", form_->caption,
                                 platform::BoxYesNo | platform::BoxIconQuestion) ==
        platform::AnswerYes)
        Save();
}

// Does not ask about unsaved changes. Open does so before calling it, while a click on a recent
// file comes straight here.
void BackgroundWindow::OpenPath(const std::string& path) {
    std::string text;
    if (ReadCommandText(path, text))
        Text().SetText(text);
    else
        Status("Open failed");
    current_file_ = path;
    // Reset after SetText, because the box's Change event sets the flag.
    dirty_ = false;
    recent_.Add(path);
    ShowFileList();
}

void BackgroundWindow::NewText() {
    QuerySave();
    Text().SetText("");
    form_->SetFocus(Text());
    current_file_.clear();
    dirty_ = false;
}

void BackgroundWindow::Open() {
    // The question comes before the file dialog, so cancelling that dialog leaves the text in the
    // box and the current file as they were after the question.
    QuerySave();
    const std::string path = ChoosePath(CommonDialogOpen, "Open Commands");
    if (!path.empty()) OpenPath(path);
}

void BackgroundWindow::Save() {
    if (current_file_.empty()) {
        SaveAs();
        return;
    }
    const bool saved = WriteCommandText(current_file_, Text().text());
    Status(saved ? "Save completed" : "Save failed");
    // A failed save keeps the text marked as changed, so that leaving still asks about it.
    if (saved) dirty_ = false;
}

void BackgroundWindow::SaveAs() {
    const std::string path = ChoosePath(CommonDialogSave, "Save Commands");
    // A cancelled dialog changes nothing: the current file, the dirty mark and the status line all
    // stay.
    if (path.empty()) return;
    const bool saved = WriteCommandText(path, Text().text());
    Status(saved ? "Save completed" : "Save failed");
    current_file_ = path;
    if (saved) dirty_ = false;
    recent_.Add(path);
    ShowFileList();
}

void BackgroundWindow::Print() {
    const bool printed =
        dialogs::PrintTextLines(BackgroundTitle, dialogs::SplitTextLines(Text().text()), nullptr);
    Status(printed ? "Print completed" : "Print failed");
}

void BackgroundWindow::Copy() {
    const std::string selected = Text().sel_text();
    // Checked before the clipboard is cleared, so that copying without a selection does not lose
    // what it holds.
    if (selected.empty()) {
        Status("No text is selected");
        return;
    }
    ui::TheClipboard().Clear();
    ui::TheClipboard().SetText(selected);
    Status("Copy completed");
}

// The clipboard text takes the place of the whole command text, not just of the selection, which
// is why the old text is offered for saving first.
void BackgroundWindow::Paste() {
    if (!ui::TheClipboard().HasFormat(ui::ClipText)) return;
    QuerySave();
    Text().SetText(ui::TheClipboard().GetText());
    dirty_ = true;
}

void BackgroundWindow::Run() {
    // A text of blanks and line ends alone becomes empty here and is never sent to the engine.
    const std::string commands = frontend::Trim(Text().text());
    if (commands.empty()) {
        Message("Enter input commands");
        form_->SetFocus(Text());
        return;
    }
    // Made before the window is minimized, so a failure here leaves the window and its status line
    // as they were.
    const std::string temp_path = WriteTempCommandFile(commands);
    if (temp_path.empty()) {
        Message("Cannot create the temporary OBEY file");
        return;
    }
    form_->SetWindowState(ui::WindowMinimized);
    Status("Running");
    // While this is set, MenuStates greys Run and View, so a menu opened during the run cannot
    // start a second use of the same session.
    running_ = true;
    const bool ran = RunTempCommandFile(session_, temp_path);
    running_ = false;
    Status(ran ? "Commands succeeded" : "Commands failed");
    form_->SetWindowState(ui::WindowNormal);
    // The viewer opens after a failed run too, with the window already restored.
    ViewOutput();
}

void BackgroundWindow::ViewOutput() {
    DoView(session_, "");
}

// The order matters: the question needs the text, and the list is written last because answering
// Yes may go through SaveAs, which adds a path to it.
void BackgroundWindow::Closing() {
    QuerySave();
    DoCleanUp(&session_);
    recent_.Save(settings_file_);
}

}  // namespace quorin::utils
