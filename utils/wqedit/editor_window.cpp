// The command-file editor's window; see editor_window.h.
#include "utils/wqedit/editor_window.h"

#include <sys/sysinfo.h>

#include <cmath>
#include <ctime>
#include <fstream>
#include <sstream>

#include "dialogs/zolt32t/print_preview.h"
#include "dialogs/zolt32t/text_pages.h"
#include "frontend/session/text_routines.h"
#include "platform/ui/common_dialog.h"
#include "platform/ui/control.h"
#include "platform/ui/form.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/menus.h"
#include "platform/ui/message_box.h"
#include "platform/ui/services.h"
#include "platform/ui/ui_app.h"
#include "utils/wqedit/toolbar_icons.h"

namespace quorin::utils {

namespace {

using ui::AddMenu;

// The timer that ticks at this interval calls UpdatePanes, so a tick refreshes the line, column
// and overtype panes as well as the clock.
constexpr int ClockInterval = 1000;
// Used to turn font heights in pixels into points and back; a point is 1/72 inch, so pixels times
// 72 / 96 gives points.
constexpr double ScreenDpi = 96;
// Serves two ways: ToUiFont takes this weight or more as bold, and FromUiFont writes exactly this
// weight for a bold font. A weight of 600 therefore counts as not bold and comes back as 400 once
// the font dialog is confirmed.
constexpr int BoldWeight = 700;
constexpr int NormalWeight = 400;
// A form's height takes in its menu bar.
constexpr int MenuBarHeight = 330;
// Help contexts of the dialogs and commands that have a topic of their own.
constexpr int HelpGoToDialog = 1501;
constexpr int HelpAboutDialog = 1502;
constexpr int HelpFind = 57636;
constexpr int HelpReplace = 57641;
constexpr int HelpUsingHelp = 57668;
constexpr int HelpContents = 57666;
constexpr int HelpContext = 57669;

// The toolbar: its buttons in order, a gap after Save and after Paste.
constexpr int ToolbarHeight = 450;
// A button is centred in the bar's height: (450 - 360) / 2 leaves 45 above and below it.
constexpr int ToolButtonSize = 360;
constexpr int ToolGap = 120;
// One row of the toolbar table. A row's position in the table is also the control index of its
// picture and the number given to ToolbarClick, so reordering the rows moves the buttons and their
// actions together.
struct tool_button {
    toolbar_icon icon;
    const char* command;  // the menu item it runs; empty for context help
    // The help topic ToolbarClick shows instead of running the command while context help is on.
    const char* tip;
    int help_context;
    bool gap_after;
};
// The command names must match menu items added in Design, because ToolbarClick looks the item up
// by name and runs its Click handler.
constexpr tool_button ToolButtons[] = {
    {toolbar_icon::new_file, "cmdNew", "New", 57600, false},
    {toolbar_icon::open, "cmdOpen", "Open", 57601, false},
    {toolbar_icon::save, "cmdSave", "Save", 57603, true},
    {toolbar_icon::cut, "cmdCut", "Cut", 57635, false},
    {toolbar_icon::copy, "cmdCopy", "Copy", 57634, false},
    {toolbar_icon::paste, "cmdPaste", "Paste", 57637, true},
    {toolbar_icon::print, "cmdPrint", "Print", 57607, false},
    {toolbar_icon::help, "cmdContents", "Help Contents", HelpContents, false},
    {toolbar_icon::context_help, "", "Help", HelpContext, false},
};

// Row type for the tables in Design. The menu tables use all three fields; the status bar table
// borrows it for pane names and first captions and leaves the shortcut empty.
struct Item {
    const char* name;
    const char* caption;
    const char* shortcut;
};

ui::Label& AddLabel(ui::Form& form, const std::string& name, const std::string& caption, int left,
                    int top, int width) {
    auto& label = form.Add<ui::Label>(ui::ControlKind::Label, name);
    label.caption = caption;
    label.left = left;
    label.top = top;
    label.width = width;
    return label;
}

void Box(const std::string& text) {
    platform::ShowMessageBox(text, EditorTitle, platform::BoxOk | platform::BoxIconWarning);
}

// The file's text as the text box holds it: lines ended by CR LF.
bool ReadDocument(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream all;
    all << in.rdbuf();
    if (in.bad()) return false;
    // CR LF is first reduced to LF so that existing pairs don't get a second CR. The text
    // "a\r\nb\nc" becomes "a\nb\nc" and then "a\r\nb\r\nc"; replacing LF alone would have made
    // "a\r\r\n" of the first line.
    text = frontend::ReplaceAll(frontend::ReplaceAll(all.str(), "\r\n", "\n"), "\n", "\r\n");
    return true;
}

// Takes the absolute height, so the sign doesn't matter: a height of -16 gives 16 * 72 / 96 = 12
// points. Height 0 would give a font of size 0, which is why ApplyFont tests for it first.
ui::Font ToUiFont(const editor_font& font) {
    ui::Font ui_font;
    ui_font.name = font.face_name;
    ui_font.size = std::abs(font.height) * 72.0 / ScreenDpi;
    ui_font.bold = font.weight >= BoldWeight;
    ui_font.italic = font.italic != 0;
    ui_font.underline = font.underline != 0;
    return ui_font;
}

// The reverse of ToUiFont, giving a negative height in whole pixels. 12 points become -16 exactly,
// but 10 points are 13.33 pixels and are stored as -13, which reads back as 9.75 points.
editor_font FromUiFont(const ui::Font& font) {
    editor_font result;
    result.height = -static_cast<int>(std::lround(font.size * ScreenDpi / 72.0));
    result.weight = font.bold ? BoldWeight : NormalWeight;
    result.italic = font.italic ? 1 : 0;
    result.underline = font.underline ? 1 : 0;
    result.face_name = font.name;
    return result;
}

}  // namespace

// Only remembers the file name and the section of the recent list; the settings are read in Load
// and written in Closing.
CommandEditor::CommandEditor(std::string settings_file) : settings_file_(std::move(settings_file)) {
    recent_.section = "Recent File List";
}

CommandEditor::~CommandEditor() = default;

// Must run before Load, which asks for the editor form by name. The builders capture this, so the
// editor has to outlive any use of these registrations. Find and Replace share one builder, told
// apart by its flag.
void CommandEditor::RegisterForms() {
    ui::App().RegisterForm(EditorFormName, [this](ui::Form& form) { Design(form); });
    ui::App().RegisterForm(GoToFormName, [this](ui::Form& form) { DesignGoTo(form); });
    ui::App().RegisterForm(EditorAboutFormName, [this](ui::Form& form) { DesignAbout(form); });
    ui::App().RegisterForm(FindFormName, [this](ui::Form& form) { DesignFind(form, false); });
    ui::App().RegisterForm(ReplaceFormName, [this](ui::Form& form) { DesignFind(form, true); });
}

// Builds the window, restores the settings and opens the file named on the command line, if there
// is one. When that file cannot be opened, a message is shown and the window stays on the empty
// new document.
ui::Form& CommandEditor::Load(const std::string& command_line) {
    // Building the form runs Design, which sets form_; the calls further down, from
    // ShowRecentFiles to UpdatePanes, work through that pointer and cannot come before this line.
    ui::Form& form = ui::App().LoadForm(EditorFormName);
    // The window keeps a twentieth of the screen free on every side.
    const int d = form.app().screen_height() / 20;
    const int e = form.app().screen_width() / 20;
    form.left = e;
    form.top = d;
    // With a screen height of 15000, d is 750: the form starts at 750 and is 13500 high, so
    // another 750 stays free below it.
    form.Resize(form.app().screen_width() - 2 * e, form.app().screen_height() - 2 * d);
    recent_.Load(settings_file_);
    ShowRecentFiles();
    font_ = ReadEditorFont(settings_file_);
    // Height 0 stands for no stored font; the text box then keeps the font it was built with.
    if (font_.height != 0) ApplyFont(font_);
    print_header_ = ReadPrintHeader(settings_file_);
    preview_pages_ = ReadPreviewPages(settings_file_);
    form.Get<ui::Menu>("cmdHeader").checked = print_header_;
    // Clears the modified flag before a file is opened below, so OpenDocument doesn't ask to save
    // an empty text.
    NewDocument();
    // The whole command line is taken as one file name. Only the blanks around it are trimmed, so
    // a name with blanks inside works without being split.
    const std::string name = frontend::Trim(command_line);
    if (!name.empty() && !OpenDocument(name)) Box("Cannot open file");
    UpdatePanes();
    return form;
}

// Creates the controls and menus first and attaches most of the menu handlers afterwards, since
// form.Get can only find an item that has been added. The control names used here are the keys by
// which the other methods look the controls up.
void CommandEditor::Design(ui::Form& form) {
    // Set before anything else, as Text() and the handlers below reach the window through it.
    form_ = &form;
    form.caption = std::string(EditorNewTitle) + " - " + EditorTitle;
    form.Resize(9600, 7200);
    auto& text = form.Add<ui::TextBox>(ui::ControlKind::TextBox, "txtView");
    text.multi_line = true;
    // Lets the Tab key reach the text box, where KeyPress turns it into a blank.
    text.takes_tab = true;
    // Any change of the text marks the document as modified. Code that fills the box itself, such
    // as NewDocument and OpenDocument, therefore clears modified_ after setting the text, not
    // before.
    text.events.Change = [this] {
        modified_ = true;
        UpdatePanes();
    };
    text.events.KeyDown = [this](int& key, int) { KeyDown(key); };
    text.events.KeyPress = [this](int& ascii) { KeyPress(ascii); };
    text.events.KeyUp = [this](int&, int) { UpdatePanes(); };
    // While context help is on, the next click in the text shows the help contents and ends that
    // mode, whichever button was used; only otherwise does the right button open the Edit menu.
    text.events.MouseUp = [this](int button, int, int, int) {
        if (context_help_) {
            context_help_ = false;
            ui::ShowHelp(0);
        } else if (button == ui::RightButton) {
            form_->PopupMenu("mnuEdit");
        } else {
            UpdatePanes();
        }
    };
    auto& bar = form.Add<ui::Frame>(ui::ControlKind::Panel3D, "pnlToolbar");
    bar.height = ToolbarHeight;
    int button_left = 60;
    for (std::size_t i = 0; i < std::size(ToolButtons); ++i) {
        const tool_button& tool = ToolButtons[i];
        auto& picture = form.Add<ui::PictureBox>(ui::ControlKind::PictureBox, "imgTool",
                                                 static_cast<int>(i), &bar);
        picture.has_font = false;
        picture.left = button_left;
        picture.top = (ToolbarHeight - ToolButtonSize) / 2;
        picture.width = ToolButtonSize;
        picture.height = ToolButtonSize;
        picture.tool_tip_text = tool.tip;
        picture.SetPixels(ToolbarIconSize, ToolbarIconSize, DrawToolbarIcon(tool.icon));
        picture.events.Click = [this, i] { ToolbarClick(static_cast<int>(i)); };
        // The first button stands at 60, Open at 420 and Save at 780; the gap after Save puts Cut
        // at 1260 instead of 1140.
        button_left += ToolButtonSize + (tool.gap_after ? ToolGap : 0);
    }
    // The status bar's panes, in order.
    const Item panes[] = {{"pnlMessage", "Ready", ""}, {"pnlCap", "", ""},
                          {"pnlNum", "", ""},          {"pnlOvr", "", ""},
                          {"pnlLine", "0001", ""},     {"pnlColumn", "001", ""},
                          {"pnlClock", "", ""}};
    int left = 0;
    for (const Item& pane : panes) {
        // The test on left picks out the first pane, which gets the wide message field. The others
        // follow at 4800, 5700 and so on, up to the clock at 9300.
        const int width = left == 0 ? 4800 : 900;
        AddLabel(form, pane.name, pane.caption, left, 0, width);
        left += width;
    }
    auto& clock = form.Add<ui::Timer>(ui::ControlKind::Timer, "tmrClock");
    clock.SetInterval(ClockInterval);
    clock.events.Timer = [this] { UpdatePanes(); };

    AddMenu(form, "mnuFile", "&File");
    const Item file_items[] = {
        {"cmdNew", "&New", "^N"},
        {"cmdOpen", "&Open...", "^O"},
        {"cmdClose", "&Close", ""},
        {"cmdFileSep1", "-", ""},
        {"cmdSave", "&Save", "^S"},
        {"cmdSaveAs", "Save &As...", ""},
        {"cmdFileSep2", "-", ""},
        {"cmdPrint", "&Print...", "^P"},
        {"cmdPreview", "Print Pre&view", ""},
        {"cmdPrintSetup", "P&rint Setup...", ""},
        {"cmdHeader", "Print &Header", ""},
        {"cmdFileSep3", "-", ""},
    };
    for (const Item& item : file_items)
        AddMenu(form, item.name, item.caption, "mnuFile", item.shortcut);
    for (int i = 0; i < RecentFileCount; ++i) {
        auto& recent = AddMenu(form, "cmdRecent", "&" + std::to_string(i + 1), "mnuFile", "", i);
        // Hidden until ShowRecentFiles finds a path for the entry.
        recent.visible = false;
        recent.events.Click = [this, i] {
            // The path is copied because OpenDocument adds it to recent_, and that can change the
            // very entry it came from while the path is still in use.
            const std::string path = recent_.entries[static_cast<std::size_t>(i)];
            if (!path.empty() && !OpenDocument(path)) Box("Cannot open file");
        };
    }
    AddMenu(form, "sepRecent", "-", "mnuFile").visible = false;
    AddMenu(form, "cmdExit", "E&xit", "mnuFile");
    // Opening the Edit menu refreshes the panes, which also brings the enabled state of cmdGoTo up
    // to date before the user sees it.
    AddMenu(form, "mnuEdit", "&Edit").events.Click = [this] { UpdatePanes(); };
    const Item edit_items[] = {
        {"cmdUndo", "&Undo", "^Z"},
        {"cmdEditSep1", "-", ""},
        {"cmdCut", "Cu&t", "^X"},
        {"cmdCopy", "&Copy", "^C"},
        {"cmdPaste", "&Paste", "^V"},
        {"cmdEditSep2", "-", ""},
        {"cmdFind", "&Find...", ""},
        {"cmdFindNext", "Find &Next", "{F3}"},
        {"cmdReplace", "&Replace...", ""},
        {"cmdEditSep3", "-", ""},
        {"cmdSelectAll", "Select &All", ""},
        {"cmdGoTo", "GoTo &Line...", "^L"},
    };
    for (const Item& item : edit_items)
        AddMenu(form, item.name, item.caption, "mnuEdit", item.shortcut);
    AddMenu(form, "mnuView", "&View");
    AddMenu(form, "cmdToolbar", "&Toolbar", "mnuView").checked = true;
    AddMenu(form, "cmdStatusBar", "&Status Bar", "mnuView").checked = true;
    AddMenu(form, "cmdViewSep1", "-", "mnuView");
    AddMenu(form, "cmdFont", "Set &Font...", "mnuView");
    AddMenu(form, "mnuHelp", "&Help");
    AddMenu(form, "cmdContents", "&Contents", "mnuHelp").events.Click = [] { ui::ShowHelp(0); };
    AddMenu(form, "cmdUsingHelp", "&Using Help", "mnuHelp").events.Click = [] {
        ui::ShowHelp(HelpUsingHelp);
    };
    AddMenu(form, "cmdHelpSep1", "-", "mnuHelp");
    AddMenu(form, "cmdAbout", "&About WQEDIT...", "mnuHelp");
    form.Get("cmdPreview").events.Click = [this] { PrintPreview(); };
    form.Get("cmdFind").events.Click = [this] { ShowFind(false); };
    form.Get("cmdReplace").events.Click = [this] { ShowFind(true); };
    form.Get("cmdFindNext").events.Click = [this] {
        // Without a text looked for yet, Find Next asks for one.
        if (find_.what.empty())
            ShowFind(false);
        else if (!FindNext())
            TextNotFound();
    };

    form.Get("cmdNew").events.Click = [this] {
        if (SaveModified()) NewDocument();
    };
    // Close does the same as New: the window stays open with an empty document. The handler is
    // copied from cmdNew, so this line has to follow the one that sets it.
    form.Get("cmdClose").events.Click = form.Get("cmdNew").events.Click;
    form.Get("cmdOpen").events.Click = [this] { Open(); };
    form.Get("cmdSave").events.Click = [this] { Save(); };
    form.Get("cmdSaveAs").events.Click = [this] { SaveAs(); };
    form.Get("cmdPrint").events.Click = [this] { Print(); };
    form.Get("cmdPrintSetup").events.Click = [] {
        ui::CommonDialog dialog;
        dialog.ShowPrinter();
    };
    form.Get("cmdHeader").events.Click = [this] {
        print_header_ = !print_header_;
        form_->Get<ui::Menu>("cmdHeader").checked = print_header_;
    };
    // Leaves the question about unsaved changes to Closing, which is attached to QueryUnload and
    // can cancel the unload.
    form.Get("cmdExit").events.Click = [this] { form_->Unload(); };
    form.Get("cmdUndo").events.Click = [this] { Text().Undo(); };
    form.Get("cmdCut").events.Click = [this] { Text().Cut(); };
    form.Get("cmdCopy").events.Click = [this] { Text().Copy(); };
    form.Get("cmdPaste").events.Click = [this] { Text().Paste(); };
    form.Get("cmdSelectAll").events.Click = [this] {
        Text().SetSelStart(0);
        Text().SetSelLength(static_cast<int>(Text().text().size()));
    };
    form.Get("cmdGoTo").events.Click = [this] { GoToLine(); };
    form.Get("cmdToolbar").events.Click = [this] {
        auto& item = form_->Get<ui::Menu>("cmdToolbar");
        item.checked = !item.checked;
        form_->Get("pnlToolbar").visible = item.checked;
        // Showing or hiding the toolbar changes where the text box begins, so the layout code is
        // run by hand although the form's size is the same.
        form_->Raise("Resize", form_->events.Resize);
    };
    form.Get("cmdStatusBar").events.Click = [this] {
        auto& item = form_->Get<ui::Menu>("cmdStatusBar");
        item.checked = !item.checked;
        // No new layout is needed here, because the Resize handler sets the height of the panes
        // aside whether they are visible or not.
        for (const char* pane :
             {"pnlMessage", "pnlCap", "pnlNum", "pnlOvr", "pnlLine", "pnlColumn", "pnlClock"})
            form_->Get(pane).visible = item.checked;
    };
    form.Get("cmdFont").events.Click = [this] { SetFont(); };
    form.Get("cmdAbout").events.Click = [] {
        ui::Form& about = ui::App().LoadForm(EditorAboutFormName);
        // The OK button of this dialog only hides it, so the form is unloaded here, unless it is
        // already gone.
        about.Show(true);
        if (about.loaded()) about.Unload();
    };

    // Lays out the window from top to bottom: toolbar, text box, status panes. A hidden toolbar
    // counts as height 0, so the text box moves up to the top edge.
    form.events.Resize = [this] {
        // A minimized window has no useful size to lay out; the last layout is kept.
        if (form_->window_state() == ui::WindowMinimized) return;
        ui::TextBox& box = Text();
        const int pane_height = form_->Get("pnlLine").height;
        auto& bar = form_->Get("pnlToolbar");
        bar.left = 0;
        bar.top = 0;
        bar.width = form_->width();
        const int top = bar.visible ? bar.height : 0;
        box.left = 0;
        box.top = top;
        box.width = form_->width();
        // The text box gets what is left. In a form 7200 high with the toolbar shown that is 7200
        // - 330 - 450 = 6420, less the height of a pane. The lower bound of 0 keeps a very low
        // window from giving a negative height.
        box.height = std::max(0, form_->height() - MenuBarHeight - pane_height - top);
        for (const char* pane :
             {"pnlMessage", "pnlCap", "pnlNum", "pnlOvr", "pnlLine", "pnlColumn", "pnlClock"})
            form_->Get(pane).top = top + box.height;
    };
    form.events.QueryUnload = [this](bool& cancel, int) { Closing(cancel); };
    // A dropped file opens as a document of its own without the size check of Open; of
    // several, the first.
    form.events.DropFiles = [this](const std::vector<std::string>& paths) {
        if (!paths.empty() && !OpenDocument(paths.front())) Box("Cannot open file");
    };
}

// Builds the dialog that GoToLine shows. The result travels back in two places: the line number in
// last_line_ and the confirmation in the form's tag.
void CommandEditor::DesignGoTo(ui::Form& form) {
    form.caption = "GoTo Line";
    form.help_context_id = HelpGoToDialog;
    form.border_style = 3;
    form.Resize(3600, 1500);
    AddLabel(form, "lblLine", "&Line number:", 120, 180, 1300);
    auto& number = form.Add<ui::TextBox>(ui::ControlKind::TextBox, "txtLine");
    number.left = 1500;
    number.top = 150;
    number.width = 1800;
    // Offers the line confirmed last time.
    number.SetText(std::to_string(last_line_));
    auto& ok = form.Add<ui::CommandButton>(ui::ControlKind::CommandButton, "cmdOK");
    ok.caption = "OK";
    ok.left = 900;
    ok.top = 750;
    auto& cancel = form.Add<ui::CommandButton>(ui::ControlKind::CommandButton, "cmdCancel");
    cancel.caption = "Cancel";
    cancel.left = 2220;
    cancel.top = 750;
    form.SetDefaultButton(&ok);
    form.SetCancelButton(&cancel);
    ok.events.Click = [this, &form, &number] {
        const std::string typed = frontend::Trim(number.text());
        char* end = nullptr;
        const long value = std::strtol(typed.c_str(), &end, 10);
        // The empty text needs its own test, because strtol stops at once on it and *end is then
        // the closing zero, as after a good number. "12a" is refused since end points at the "a",
        // and "-5" because it is below 1.
        if (typed.empty() || *end != '\0' || value < 1 || value > GoToLineLimit) {
            platform::ShowMessageBox(
                "Please enter an integer between 1 and " + std::to_string(GoToLineLimit) + ".",
                EditorTitle, platform::BoxOk | platform::BoxIconWarning);
            // The dialog stays open with its tag unset, so the user can correct the number.
            form.SetFocus(number);
            return;
        }
        last_line_ = static_cast<int>(value);
        form.tag = "OK";
        // Hidden, not unloaded, so that GoToLine can still read the tag after Show returns.
        form.Hide();
    };
    // Leaves the tag and last_line_ alone, which GoToLine takes as not confirmed.
    cancel.events.Click = [&form] { form.Hide(); };
}

// Builds either search dialog from the shared find_ options, so text and settings carry over from
// one dialog to the other. Controls that exist in only one of them are optOn the direction for
// Find, and the replacement box with its two buttons for Replace.
void CommandEditor::DesignFind(ui::Form& form, bool replace) {
    form.caption = replace ? "Replace" : "Find";
    form.help_context_id = replace ? HelpReplace : HelpFind;
    form.border_style = 3;
    form.Resize(6000, replace ? 2700 : 2100);
    AddLabel(form, "lblWhat", "Fi&nd what:", 120, 180, 1300);
    auto& what = form.Add<ui::TextBox>(ui::ControlKind::TextBox, "txtFind");
    what.left = 1500;
    what.top = 150;
    what.width = 2900;
    what.SetText(find_.what);
    int row = 600;
    if (replace) {
        AddLabel(form, "lblWith", "Re&place with:", 120, 630, 1300);
        auto& with = form.Add<ui::TextBox>(ui::ControlKind::TextBox, "txtReplace");
        with.left = 1500;
        with.top = 600;
        with.width = 2900;
        // The check boxes are placed from this row: the whole word box lies at 900 in Find and at
        // 1350 in Replace, below the extra text box.
        row = 1050;
    }
    auto& whole = form.Add<ui::CheckBox>(ui::ControlKind::CheckBox, "chkWholeWord");
    whole.caption = "Match &whole word only";
    whole.left = 120;
    whole.top = row + 300;
    whole.width = 2600;
    whole.SetValue(find_.whole_word ? 1 : 0);
    auto& match_case = form.Add<ui::CheckBox>(ui::ControlKind::CheckBox, "chkCase");
    match_case.caption = "Match &case";
    match_case.left = 120;
    match_case.top = row + 660;
    match_case.width = 2600;
    match_case.SetValue(find_.match_case ? 1 : 0);
    if (!replace) {
        auto& direction = form.Add<ui::Frame>(ui::ControlKind::Frame, "fraDirection");
        direction.caption = "Direction";
        direction.left = 2820;
        direction.top = row + 150;
        direction.width = 1700;
        direction.height = 780;
        auto& up =
            form.Add<ui::OptionButton>(ui::ControlKind::OptionButton, "optUp", -1, &direction);
        up.caption = "&Up";
        up.left = 100;
        up.top = 330;
        up.width = 720;
        auto& down =
            form.Add<ui::OptionButton>(ui::ControlKind::OptionButton, "optDown", -1, &direction);
        down.caption = "&Down";
        down.left = 840;
        down.top = 330;
        down.width = 820;
        (find_.down ? down : up).SetValue(true);
    }
    const char* buttons[][2] = {{"cmdFindNext", "&Find Next"},
                                {"cmdReplace", "&Replace"},
                                {"cmdReplaceAll", "Replace &All"},
                                {"cmdCancel", "Cancel"}};
    int top = 150;
    for (const auto& [name, caption] : buttons) {
        // Skipped buttons don't advance top, so Cancel comes directly below Find Next at 600 in
        // Find, while in Replace it is the fourth button at 1500.
        if (!replace && (std::string(name) == "cmdReplace" || std::string(name) == "cmdReplaceAll"))
            continue;
        auto& button = form.Add<ui::CommandButton>(ui::ControlKind::CommandButton, name);
        button.caption = caption;
        button.left = 4560;
        button.top = top;
        button.width = 1300;
        top += 450;
    }
    auto& find_next = form.Get<ui::CommandButton>("cmdFindNext");
    form.SetDefaultButton(&find_next);
    form.SetCancelButton(&form.Get<ui::CommandButton>("cmdCancel"));
    // An empty search text disables the search buttons. The replace flag guards the lookup of the
    // two buttons that the Find dialog doesn't have.
    const auto enable = [&form, replace] {
        const bool any = !form.Get<ui::TextBox>("txtFind").text().empty();
        form.Get("cmdFindNext").SetEnabled(any);
        if (replace) {
            form.Get("cmdReplace").SetEnabled(any);
            form.Get("cmdReplaceAll").SetEnabled(any);
        }
    };
    // Run once by hand, because the text was put in before the Change handler was attached.
    enable();
    what.events.Change = enable;
    find_next.events.Click = [this, &form] {
        // The dialog's fields are read anew at each click, as the user may have changed them since
        // the last search.
        ReadFindForm(form);
        if (!FindNext()) TextNotFound();
    };
    if (replace) {
        form.Get("cmdReplace").events.Click = [this, &form] {
            ReadFindForm(form);
            ReplaceSelection(form.Get<ui::TextBox>("txtReplace").text());
        };
        form.Get("cmdReplaceAll").events.Click = [this, &form] {
            ReadFindForm(form);
            ReplaceAll(form.Get<ui::TextBox>("txtReplace").text());
        };
    }
    form.Get("cmdCancel").events.Click = [&form] { form.Unload(); };
}

// Both dialogs are shown without the modal flag that About and GoTo pass, so they may still be
// open when this is called again.
void CommandEditor::ShowFind(bool replace) {
    // One search window at a time, as the frame keeps one.
    for (const char* name : {FindFormName, ReplaceFormName})
        if (ui::Form* open = ui::App().FindForm(name)) open->Unload();
    // A selection within one line starts the text looked for.
    const std::string selected = Text().sel_text();
    // Has to happen before LoadForm, since DesignFind copies find_.what into the text field while
    // building the form. A selection across lines is ignored and the previous search text stays.
    if (!selected.empty() && selected.find_first_of("\r\n") == std::string::npos)
        find_.what = selected;
    ui::Form& dialog = ui::App().LoadForm(replace ? ReplaceFormName : FindFormName);
    dialog.Show();
}

// Copies the dialog's fields into find_, which outlives the form; that is how Find Next in the
// menu can go on after the dialog is closed. The replacement text is not kept there but handed on
// by the button handlers.
void CommandEditor::ReadFindForm(ui::Form& form) {
    find_.what = form.Get<ui::TextBox>("txtFind").text();
    find_.whole_word = form.Get<ui::CheckBox>("chkWholeWord").value() != 0;
    find_.match_case = form.Get<ui::CheckBox>("chkCase").value() != 0;
    // The direction buttons are built only for Find, so a null result means the Replace dialog.
    // Setting down there also changes the direction that Find offers next time.
    if (ui::Control* down = form.Find("optDown"))
        find_.down = static_cast<ui::OptionButton*>(down)->value();
    else
        find_.down = true;  // Replace always looks downwards
}

// The current selection is the starting position of the search, and a match becomes the new
// selection, from which the next call goes on. Returns false with the selection unchanged if
// nothing is found; telling the user is left to the caller.
bool CommandEditor::FindNext() {
    ui::TextBox& box = Text();
    const text_range found = FindNextMatch(box.text(), {box.sel_start(), box.sel_length()}, find_);
    // A match of length 0 is the sign for no match.
    if (found.length == 0) return false;
    box.SetSelStart(found.start);
    box.SetSelLength(found.length);
    UpdatePanes();
    return true;
}

void CommandEditor::TextNotFound() {
    ui::Beep();
    platform::ShowMessageBox("Text not found", EditorTitle, platform::BoxOk);
}

// Replaces only if the selection is itself a match for find_. Otherwise the first click just
// selects the next match, so the user sees it before a second click replaces it; after a
// replacement the next match is selected in the same way.
void CommandEditor::ReplaceSelection(const std::string& with) {
    ui::TextBox& box = Text();
    if (!SelectionMatches(box.text(), {box.sel_start(), box.sel_length()}, find_)) {
        if (!FindNext()) TextNotFound();
        return;
    }
    box.SetSelText(with);
    if (!FindNext()) TextNotFound();
}

void CommandEditor::ReplaceAll(const std::string& with) {
    ui::TextBox& box = Text();
    // If the selection already matches, the && skips FindNext, so that this match is replaced too
    // and not passed over. The message appears only when there is nothing to replace at all.
    if (!SelectionMatches(box.text(), {box.sel_start(), box.sel_length()}, find_) && !FindNext()) {
        TextNotFound();
        return;
    }
    // On entry a match is selected, either the user's own selection or the one just found. Each
    // successful FindNext selects the match for the next round.
    do {
        box.SetSelText(with);
    } while (FindNext());
}

// The memory figures are read while the form is built and don't change while it is shown. If
// sysinfo fails, both appear as 0.
void CommandEditor::DesignAbout(ui::Form& form) {
    form.caption = "About WQEDIT";
    form.help_context_id = HelpAboutDialog;
    form.border_style = 3;
    form.Resize(4800, 2400);
    struct sysinfo info {};
    long total_kb = 0;
    long load = 0;
    if (::sysinfo(&info) == 0 && info.totalram > 0) {
        const double unit = info.mem_unit;
        // The kernel counts memory in blocks of mem_unit bytes. With a unit of 1 and a totalram of
        // 8589934592 this gives 8388608 KB; the factor is a double, so the product is not computed
        // in integers.
        total_kb = static_cast<long>(info.totalram * unit / 1024);
        // A ratio, so the unit cancels out. With 1000 blocks in total, 300 free and 100 in
        // buffers, the load is 60%. The test for totalram above 0 protects this division.
        load = static_cast<long>(100.0 * (info.totalram - info.freeram - info.bufferram) /
                                 info.totalram);
    }
    AddLabel(form, "lblVersion", "Quorin Editor Version 1.0", 240, 150, 4200);
    AddLabel(form, "lblRule", std::string(40, '_'), 240, 450, 4200);
    AddLabel(form, "lblMemory", "Total Memory " + std::to_string(total_kb) + " KB", 240, 900, 4200);
    AddLabel(form, "lblLoad", "Memory Load " + std::to_string(load) + "%", 240, 1200, 4200);
    auto& ok = form.Add<ui::CommandButton>(ui::ControlKind::CommandButton, "cmdOK");
    ok.caption = "OK";
    ok.left = 1800;
    ok.top = 1650;
    form.SetDefaultButton(&ok);
    form.SetCancelButton(&ok);
    ok.events.Click = [&form] { form.Hide(); };
}

// Looks the text box up in the window at each call, so it needs form_ to be set.
ui::TextBox& CommandEditor::Text() const {
    return form_->Get<ui::TextBox>("txtView");
}

void CommandEditor::SetTitle() {
    const std::string name = path_.empty() ? EditorNewTitle : frontend::FileNamePart(path_);
    form_->caption = name + " - " + EditorTitle;
}

// Refreshes what depends on the caret, the text or the time. It is called from the text box's
// events, the clock timer and the methods that move the selection, so it should stay cheap and
// must not change the text.
void CommandEditor::UpdatePanes() {
    if (form_ == nullptr) return;
    const ui::TextBox& box = Text();
    const std::string& text = box.text();
    // Line and column are those of the end of the selection; after a successful search that is the
    // end of the match.
    const int end = box.sel_start() + box.sel_length();
    form_->Get("pnlLine").caption = LinePaneText(text, end);
    form_->Get("pnlColumn").caption = ColumnPaneText(text, end);
    form_->Get("pnlOvr").caption = overtype_ ? "OVR" : "";
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    form_->Get("pnlClock").caption = ClockPaneText(local.tm_hour, local.tm_min);
    // A text of a single line leaves nowhere to go.
    form_->Get("cmdGoTo").SetEnabled(CountLines(text) > 1);
}

// Returns true if the caller may discard the current text and false if it must stop. Yes passes on
// the result of Save, so a cancelled Save As dialog or a failed write also stops the caller and no
// text is lost.
bool CommandEditor::SaveModified() {
    if (!modified_) return true;
    const std::string name = path_.empty() ? EditorNewTitle : frontend::FileNamePart(path_);
    const int answer =
        platform::ShowMessageBox("Save changes to " + name + "?", EditorTitle,
                                 platform::BoxYesNoCancel | platform::BoxIconWarning);
    if (answer == platform::AnswerCancel) return false;
    if (answer == platform::AnswerYes) return Save();
    return true;
}

// Discards the text without asking; a caller that may have unsaved changes has to call
// SaveModified first, as the New command does.
void CommandEditor::NewDocument() {
    path_.clear();
    Text().SetText("");
    // Comes after SetText, so that a Change event from emptying the box cannot leave the new
    // document marked as modified.
    modified_ = false;
    SetTitle();
    UpdatePanes();
}

bool CommandEditor::OpenDocument(const std::string& path) {
    // False from this method means that the file could not be read, and callers then show an
    // error. A user who cancels the question is no error, hence true, although nothing was opened.
    if (!SaveModified()) return true;
    std::string text;
    // Nothing has been changed up to here, so after a failed read the old text, path and modified
    // flag are all still in place. Reading after the question also means that a file just saved by
    // it is read in its new state.
    if (!ReadDocument(path, text)) return false;
    Text().SetText(text);
    Text().SetSelStart(0);
    path_ = path;
    modified_ = false;
    recent_.Add(path);
    ShowRecentFiles();
    SetTitle();
    UpdatePanes();
    return true;
}

void CommandEditor::Open() {
    ui::CommonDialog dialog;
    dialog.dialog_title = "Open";
    dialog.filter = EditorFilter;
    dialog.default_ext = CommandExtension;
    dialog.flags = ui::FileMustExist | ui::FileHideReadOnly;
    dialog.ShowOpen();
    if (dialog.cancelled() || dialog.file_name.empty()) return;
    // This check belongs to the dialog only. The command line and the recent list go straight to
    // OpenDocument, as dropped files do.
    switch (CheckFileToOpen(dialog.file_name)) {
        case OpenCheck::cannot_open:
            Box("Cannot open file");
            return;
        case OpenCheck::too_large:
            Box("File is too large");
            return;
        case OpenCheck::ok:
            break;
    }
    if (!OpenDocument(dialog.file_name)) Box("Cannot open file");
}

// Path, title and modified flag change only after the write has succeeded, so after a failure the
// document keeps its old name and still counts as unsaved. Save passes path_ itself as the
// argument, which makes the assignment below a harmless self-assignment.
bool CommandEditor::WriteDocument(const std::string& path) {
    // Saved with this system's line ends; a save that fails leaves the old file whole.
    if (!ReplaceFileWhole(path, frontend::ReplaceAll(Text().text(), "\r\n", "\n"))) {
        Box("Failed to save document.");
        return false;
    }
    path_ = path;
    modified_ = false;
    recent_.Add(path);
    ShowRecentFiles();
    SetTitle();
    return true;
}

bool CommandEditor::Save() {
    // A document without a path has never been saved or opened, so it has to get a name first.
    return path_.empty() ? SaveAs() : WriteDocument(path_);
}

// Returns false when the user cancels, which SaveModified takes as a reason to keep the document
// open.
bool CommandEditor::SaveAs() {
    ui::CommonDialog dialog;
    dialog.dialog_title = "Save As";
    dialog.filter = EditorFilter;
    dialog.default_ext = CommandExtension;
    dialog.file_name = path_.empty() ? std::string(EditorNewTitle) : path_;
    dialog.flags = ui::FileHideReadOnly | ui::FileOverwritePrompt | ui::FilePathMustExist;
    dialog.ShowSave();
    if (dialog.cancelled() || dialog.file_name.empty()) return false;
    return WriteDocument(dialog.file_name);
}

void CommandEditor::Print() {
    const std::string name = path_.empty() ? EditorNewTitle : path_;
    const std::vector<std::string> lines = dialogs::SplitTextLines(Text().text());
    // A null header means that no header is printed. Preview uses the same rule, so both follow
    // the Print Header menu item.
    if (!dialogs::PrintTextLines(name, lines, print_header_ ? &path_ : nullptr))
        Box("Failed to print the document.");
}

// Splits the text once and draws the pages on request from those lines. The page count depends on
// the header too, so it is told whether there is one.
void CommandEditor::PrintPreview() {
    const std::vector<std::string> lines = dialogs::SplitTextLines(Text().text());
    const std::string* header = print_header_ ? &path_ : nullptr;
    dialogs::preview_document document;
    document.title = path_.empty() ? EditorNewTitle : path_;
    document.page_count = dialogs::TextPageCount(lines.size(), header != nullptr);
    document.page_width_cm = dialogs::TextPageWidthCm;
    document.page_height_cm = dialogs::TextPageHeightCm;
    // The lines are captured by reference and live only in this call, so draw_page must not be
    // used after this method returns.
    document.draw_page = [&lines, header](gfx::Canvas& canvas, int page) {
        return dialogs::DrawTextPage(canvas, lines, header, page);
    };
    document.print = [this] { Print(); };
    dialogs::ShowPrintPreview(document, preview_pages_);
}

// Runs a button through its menu item, so the button needs no handler of its own. The context help
// button has no command: it turns the mode on, and the next click on a button shows that button's
// topic instead of running it.
void CommandEditor::ToolbarClick(int button) {
    const tool_button& tool = ToolButtons[static_cast<std::size_t>(button)];
    if (context_help_) {
        context_help_ = false;
        ui::ShowHelp(tool.help_context);
        return;
    }
    if (tool.command[0] == '\0') {
        context_help_ = true;
        return;
    }
    ui::Control& item = form_->Get(tool.command);
    // The handler is called directly, so the enabled state has to be tested here; an item without
    // a handler is passed over.
    if (item.enabled() && item.events.Click) item.events.Click();
}

// Shows the dialog, then selects the chosen line in the text box.
void CommandEditor::GoToLine() {
    // The same limit that UpdatePanes uses to disable the menu item, tested again on the present
    // text.
    if (CountLines(Text().text()) <= 1) return;
    ui::Form& dialog = ui::App().LoadForm(GoToFormName);
    dialog.Show(true);
    // The form may already be unloaded when Show returns, which counts as cancelled. The tag is
    // read before the Unload below, while the form still exists.
    const bool confirmed = dialog.loaded() && dialog.tag == "OK";
    if (dialog.loaded()) dialog.Unload();
    if (!confirmed) return;
    const text_range range = GoToLineSelection(Text().text(), last_line_);
    form_->SetFocus(Text());
    Text().SetSelStart(range.start);
    Text().SetSelLength(range.length);
    UpdatePanes();
}

void CommandEditor::SetFont() {
    ui::CommonDialog dialog;
    // The dialog starts from the font in use, so confirming it unchanged keeps the name and style.
    dialog.font = Text().font;
    dialog.ShowFont();
    if (dialog.cancelled()) return;
    ApplyFont(FromUiFont(dialog.font));
}

// Remembers the font for Closing to store and gives it to the text box. With height 0 the box
// keeps its present font, but font_ is still replaced.
void CommandEditor::ApplyFont(const editor_font& font) {
    font_ = font;
    if (font.height != 0) Text().font = ToUiFont(font);
    form_->app().backend().FormChanged(*form_);
}

// Brings the menu entries in line with recent_ and has to be called after each change of the list.
// The separator is shown only if at least one entry is.
void CommandEditor::ShowRecentFiles() {
    bool any = false;
    for (int i = 0; i < RecentFileCount; ++i) {
        auto& item = form_->Get<ui::Menu>("cmdRecent", i);
        const bool listed = !recent_.entries[static_cast<std::size_t>(i)].empty();
        item.caption = recent_.MenuCaption(i);
        item.visible = listed;
        any = any || listed;
    }
    form_->Get("sepRecent").visible = any;
}

// Insert switches between inserting and overtyping; KeyPress acts on the flag and the OVR pane
// shows it.
void CommandEditor::KeyDown(int& key) {
    if (key == ui::KeyInsert) {
        overtype_ = !overtype_;
        UpdatePanes();
    }
}

void CommandEditor::KeyPress(int& ascii) {
    if (ascii == ui::KeyTab) {
        // Tab characters are never typed into a command file: a blank stands for one.
        ascii = ui::KeySpace;
        return;
    }
    ui::TextBox& box = Text();
    const int size = static_cast<int>(box.text().size());
    const int end = box.sel_start() + box.sel_length();
    // Codes below the blank, such as Enter and Backspace, are passed on unchanged. At the end of
    // the text there is no character to remove, so typing appends there even in overtype mode.
    if (!overtype_ || ascii < ui::KeySpace || end >= size) return;
    // Overtype: the character after the caret goes before the typed one is put in.
    const int caret = box.sel_length() > 0 ? end : end + 1;
    // With the caret at 1 in "abc" and nothing selected, caret is 2, so the one character from
    // position 1, the "b", is removed. The typed character then goes in at that place: "x" gives
    // "axc".
    box.SetSelStart(caret - 1);
    box.SetSelLength(1);
    box.SetSelText("");
}

// If the user cancels, or the save fails, the window stays open and no settings are written.
void CommandEditor::Closing(bool& cancel) {
    if (!SaveModified()) {
        cancel = true;
        return;
    }
    WriteEditorFont(settings_file_, font_);
    WritePrintHeader(settings_file_, print_header_);
    WritePreviewPages(settings_file_, preview_pages_);
    // The list is stored after the question about changes, so a file saved under a new name at
    // that moment is already in it.
    recent_.Save(settings_file_);
}

}  // namespace quorin::utils
