// The output window's printing, the large output viewer frmLargeView over the last-output
// file, CustomErrorBox, the about box and the start-up logo.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>

#include "frontend/main/form_appearance.h"
#include "frontend/main/main_forms.h"
#include "frontend/main/main_window.h"
#include "frontend/main/output_text.h"
#include "frontend/main/toolbar_pictures.h"
#include "frontend/session/execute_loop.h"
#include "frontend/session/profile_store.h"
#include "frontend/session/session_boxes.h"
#include "frontend/session/text_routines.h"
#include "platform/gfx/print_job.h"
#include "platform/ui/common_dialog.h"
#include "platform/ui/form.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/message_box.h"
#include "platform/ui/services.h"
#include "platform/ui/text_codec.h"
#include "platform/ui/ui_app.h"

namespace quorin::frontend {

namespace {

namespace fs = std::filesystem;

// Builds the large output viewer, error box, logo and about box, prints text as pages, and keeps
// the program to one copy per user. RegisterViewerForms ties each form name to a design function
// that places controls and attaches event handlers, so controls exist once the form is loaded. The
// large viewer's handlers share one state object holding the open LineWindow and the number of
// lines that fit. Printing from the viewer and from the main window both go through PrintText, and
// both take the output file from LastOutputPath. The instance lock lives in one file-level
// descriptor.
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

// The path recorded in the session wins; while that is empty, the last-command log in the scratch
// folder is used.
std::string LastOutputPath(MainWindow& main) {
    const std::string& logged = main.session().last_output_path;
    return logged.empty() ? TempFilePath(LastCommandLog) : logged;
}

// ---- printing text

constexpr gfx::PageSize A4{21.0, 29.7};
// Page measures are in dots at 96 to the inch, so the margin of 72 below is three quarters of an
// inch.
constexpr double Dpi = 96;
constexpr double Margin = 72;

// The print dialog, then the text as pages in the font; false with `error` on failure, and
// false with an empty error when the user cancelled.
bool PrintText(const std::string& document, const std::string& text, const ui::Font& font,
               std::string& error) {
    // Cleared first because callers tell a cancelled dialog from a failed print by whether this is
    // empty.
    error.clear();
    ui::CommonDialog dialog;
    dialog.flags = ui::PrintNoPageNums;
    dialog.ShowPrinter();
    if (dialog.cancelled()) return false;
    gfx::PrintDestination destination;
    if (dialog.print.to_file) {
        ui::CommonDialog save;
        save.dialog_title = "Print to File";
        save.filter = "PDF Files (*.pdf)|*.pdf|All Files (*.*)|*.*";
        save.default_ext = "pdf";
        save.flags = ui::FileOverwritePrompt | ui::FilePathMustExist;
        save.ShowSave();
        // Cancelling the file dialog counts as cancelling the print, so the error stays empty here
        // too.
        if (save.cancelled() || save.file_name.empty()) return false;
        destination.file = save.file_name;
    } else {
        destination.queue = dialog.print.destination;
    }
    gfx::PrintJob job;
    if (!job.StartDocument(document, destination, std::max(1, dialog.print.copies))) {
        error = job.Error();
        return false;
    }
    gfx::TextStyle style;
    style.face = ui::FromModelText(font.name);
    // A font without a usable size prints at 9 points.
    style.size_points = font.size > 0 ? font.size : 9;
    style.bold = font.bold;
    style.italic = font.italic;
    style.underline = font.underline;
    style.strikeout = font.strikethrough;
    // Points become dots, plus a quarter for line spacing. At 9 points a line takes 9 * 96 / 72 *
    // 1.25 = 15 dots; an A4 page is about 1122 dots high, less 144 for the margins leaves 978, so
    // 65 lines fit. At least one line a page is kept for huge fonts, or the page loop would never
    // advance.
    const double step = style.size_points * Dpi / 72 * 1.25;
    const double page_height = A4.height_cm / 2.54 * Dpi;
    const int per_page = std::max(1, static_cast<int>((page_height - 2 * Margin) / step));
    std::vector<std::string> lines;
    // The test is <= so that text ending in a line feed, or empty text, still yields a final empty
    // line; the break on a missing line feed then ends the loop. A carriage return before the line
    // feed is dropped.
    for (std::size_t start = 0; start <= text.size();) {
        std::size_t end = text.find('\n', start);
        std::string line =
            text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    // Trailing empty lines would otherwise push out blank pages at the end.
    while (!lines.empty() && lines.back().empty())
        lines.pop_back();
    std::size_t next = 0;
    // Runs at least once, so text with no lines left still gives one blank page and not a document
    // without pages.
    do {
        if (!job.StartPage(A4)) {
            error = job.Error();
            return false;
        }
        gfx::Canvas* canvas = job.PageCanvas();
        if (canvas == nullptr || !canvas->SetTextStyle(style)) {
            error = job.Error();
            return false;
        }
        for (int row = 0; row < per_page && next < lines.size(); ++row, ++next) {
            const std::string utf8 = ui::FromModelText(lines[next]);
            // A blank line draws nothing, but the loop still advances the row, so vertical spacing
            // is kept.
            if (utf8.find_first_not_of(" \t") == std::string::npos) continue;
            canvas->Text({Margin, Margin + row * step}, utf8);
        }
        if (!job.EndPage()) {
            error = job.Error();
            return false;
        }
    } while (next < lines.size());
    if (!job.EndDocument()) {
        error = job.Error();
        return false;
    }
    return true;
}

// ---- frmLargeView

struct viewer_state_type {
    // Null until the form's Load event creates it, so handlers that can run earlier test it first.
    std::unique_ptr<LineWindow> window;
    int visible_lines = 1;
};

// Counts the whole lines that fit in the text box, using its current font and height; a box 6000
// high with lines of 240 gives 25. Both lower limits of 1 matter: the first prevents a division by
// zero, the second keeps a page from being empty when the box has shrunk to nothing.
int VisibleLines(const ui::Form& form) {
    const auto& box = form.Get<ui::TextBox>("txtVisible");
    const int line = std::max(1, ui::TextHeight(box.font));
    return std::max(1, box.height / line);
}

// Reports a problem with the output file and also hides the main window's large-output label, if
// that window exists.
void FileError(MainWindow& main, const std::string& description) {
    platform::ShowMessageBox(description, "File Error", platform::BoxOk | platform::BoxIconWarning);
    if (ui::Form* f = main.form()) f->Get("lblLargeOut").visible = false;
}

void DesignLargeView(MainWindow& main, ui::Form& form) {
    form.caption = "QUORIN Large Output";
    form.Resize(9600, 6000);
    // Held by shared pointer because the handlers below copy it and outlive this function; the
    // controls they capture by reference belong to the form.
    auto state = std::make_shared<viewer_state_type>();
    auto& box = Place<ui::TextBox>(form, ui::ControlKind::TextBox, "txtVisible", 0, 0, 9330, 6000);
    box.multi_line = true;
    box.locked = true;
    auto& bar =
        Place<ui::ScrollBar>(form, ui::ControlKind::VScrollBar, "vsbFilePos", 9330, 0, 270, 6000);
    bar.small_change = 1;
    bar.large_change = 22;
    Place<ui::ListBox>(form, ui::ControlKind::ListBox, "lstFileLines", 0, 0, 100, 100).visible =
        false;
    auto& file = form.Add<ui::Menu>(ui::ControlKind::Menu, "mnuViewFile");
    file.caption = "&File";
    auto add_item = [&form](const char* name, const char* caption, const char* key) -> ui::Menu& {
        auto& item = form.Add<ui::Menu>(ui::ControlKind::Menu, name);
        // Menu items are attached to their menu by its name, so this must match the name given to
        // the File menu above.
        item.parent = "mnuViewFile";
        item.caption = caption;
        item.shortcut = key;
        return item;
    };
    auto& save = add_item("mnuViewSaveAs", "&Save As...", "^S");
    auto& print = add_item("mnuViewPrint", "&Print", "^P");
    auto& close = add_item("mnuViewClose", "&Close", "");

    auto show_page = [&box, state](int value) {
        std::string page;
        if (!state->window) return;
        state->window->Scroll(value, state->visible_lines, page);
        box.SetText(page);
    };
    // The order counts: the main window's output font is copied first because VisibleLines
    // measures with it, and ScrollMax needs the resulting line count. A failed load is reported,
    // but the form still opens.
    form.events.Load = [&main, &form, &box, &bar, state] {
        InitFormAppearance(form);
        state->window =
            std::make_unique<LineWindow>(LastOutputPath(main), main.session().line_count);
        if (!state->window->Load(1)) FileError(main, state->window->Error());
        if (ui::Form* f = main.form()) {
            const ui::Font& font = f->Get<ui::TextBox>("txtOutput").font;
            box.font = font;
            form.font = font;
        }
        state->visible_lines = VisibleLines(form);
        bar.min = 1;
        const int max = state->window->ScrollMax(state->visible_lines);
        // A negative maximum means the file has more lines than the scroll bar can address. The
        // bar then keeps the maximum it had.
        if (max < 0) {
            platform::ShowMessageBox("Output has exceeded limit of the Large Output viewer.",
                                     "Output Viewer", platform::BoxOk | platform::BoxIconError);
        } else {
            bar.max = max;
        }
        // The first page shows either way: the lines the scroll bar reaches stay readable.
        if (bar.value() == 1) {
            std::string page;
            state->window->Scroll(1, state->visible_lines, page);
            box.SetText(page);
        } else {
            // Moving the bar to 1 leaves the page to its Change handler. A bar already at 1 has no
            // move to report, so the branch above fetches the page itself.
            bar.SetValue(1);
        }
    };
    // Keeps a strip of 270, the scroll bar's width, free at the right, and clamps sizes at zero
    // for a very small form. The line count comes last because it measures the box's new height.
    form.events.Resize = [&form, &box, &bar, state] {
        box.left = 0;
        box.top = 0;
        box.width = std::max(0, form.width() - 270);
        box.height = std::max(0, form.height() - MenuBarHeight);
        bar.top = 0;
        bar.height = std::max(0, form.height() - MenuBarHeight);
        bar.left = std::max(0, form.width() - 270);
        state->visible_lines = VisibleLines(form);
    };
    bar.events.Change = [&bar, show_page] { show_page(bar.value()); };
    bar.events.Scroll = [&bar, show_page] { show_page(bar.value()); };
    box.events.KeyDown = [](int& key, int) { key = 0; };
    box.events.KeyPress = [](int& ascii) { ascii = 0; };
    box.events.KeyUp = [](int& key, int) { key = 0; };
    save.events.Click = [&main, state] {
        ui::CommonDialog dialog;
        dialog.default_ext = "TXT";
        dialog.filter = "Text Files|*.txt|All Files|*.*";
        dialog.flags = 2050;
        dialog.ShowSave();
        if (dialog.cancelled() || Trim(dialog.file_name).empty()) return;
        // The viewer lets go of the file while it is copied and reopens it afterwards, whether or
        // not the copy worked, so that scrolling can go on. A cancelled dialog returns before this
        // point and leaves the window open.
        if (state->window) state->window->Close();
        std::error_code error;
        // The error_code form reports a failed copy in a message box; the other form would throw
        // out of the click handler.
        fs::copy_file(LastOutputPath(main), dialog.file_name, fs::copy_options::overwrite_existing,
                      error);
        if (error)
            platform::ShowMessageBox(error.message(), "Large Output",
                                     platform::BoxOk | platform::BoxIconWarning);
        if (state->window && !state->window->Reopen()) FileError(main, state->window->Error());
    };
    print.events.Click = [&main] {
        std::string text;
        // Reads the whole file again from disk, so the print covers all the output and not just
        // the page on show.
        if (!ReadAllLines(LastOutputPath(main), text)) {
            platform::ShowMessageBox("Print error 53 File not found", "Large Output",
                                     platform::BoxOk | platform::BoxIconError);
            return;
        }
        ShowHourglass();
        ui::Font font;
        if (ui::Form* f = main.form()) font = f->Get<ui::TextBox>("txtOutput").font;
        std::string error;
        const bool printed = PrintText("QUORIN Large Output", text, font, error);
        ShowDefaultCursor();
        if (printed)
            platform::ShowMessageBox("QUORIN large output sent to printer.", "Large Output",
                                     platform::BoxOk | platform::BoxIconInformation);
        else if (!error.empty())
            platform::ShowMessageBox("Print error 482 " + error, "Large Output",
                                     platform::BoxOk | platform::BoxIconError);
    };
    close.events.Click = [&form] { ui::App().Unload(form); };
    // Closes the file whichever way the form is unloaded, by the menu or by OpenLargeView.
    form.events.Unload = [state](bool&) {
        if (state->window) state->window->Close();
    };
}

// ---- CustomErrorBox

void DesignCustomError(ui::Form& form) {
    form.caption = "QUORIN";
    form.border_style = 3;
    form.Resize(8400, 5400);
    Place<ui::Frame>(form, ui::ControlKind::Panel3D, "pnlStatus", 120, 120, 8160, 360);
    auto& frame = Place<ui::Frame>(form, ui::ControlKind::Frame, "fraOutput", 120, 600, 8160, 3960);
    frame.caption = "Output";
    // The position is relative to the frame: 120 + 7920 and 300 + 3540 stay 120 inside its size of
    // 8160 by 3960.
    auto& text = Place<ui::TextBox>(form, ui::ControlKind::TextBox, "txtOutput", 120, 300, 7920,
                                    3540, &frame);
    text.multi_line = true;
    text.font.name = "Courier";
    text.font.size = 9.75;
    text.font.bold = true;
    // Zeroing the character discards typing, so the output shown cannot be edited that way.
    text.events.KeyPress = [](int& ascii) { ascii = 0; };
    auto& close = Place<ui::CommandButton>(form, ui::ControlKind::CommandButton, "btnClose", 3600,
                                           4740, 1215, 375);
    close.caption = "&Close";
    // The same button serves as default and cancel button, so Enter and Escape both close the box.
    form.SetDefaultButton(&close);
    form.SetCancelButton(&close);
    close.events.Click = [&form] { ui::App().Unload(form); };
    form.events.Load = [&form] { InitFormAppearance(form); };
}

// ---- frmLogo and frmAbout

void DesignLogo(ui::Form& form) {
    form.caption = "";
    form.border_style = 0;
    form.Resize(6000, 3600);
    auto& picture =
        Place<ui::PictureBox>(form, ui::ControlKind::PictureBox, "picLogo", 0, 0, 6000, 3600);
    // Drawn at one pixel for 15 form units: 6000 / 15 = 400 and 3600 / 15 = 240. A new form size
    // needs a new pixel size to keep this ratio.
    const ToolbarPicture drawn = DrawLogoPicture(400, 240);
    picture.SetPixels(drawn.width, drawn.height, drawn.pixels);
    auto& title = Place<ui::Label>(form, ui::ControlKind::Label, "lblTitle", 300, 2880, 5400, 480);
    title.caption = "QUORIN Windows  5.4.1";
    title.font.size = 14;
    title.font.bold = true;
    // The same colour as the picture's background, 0x0D2A4A, so the title seems to stand on the
    // picture itself. Its top, 2880 / 15 = 192, lies below the light band, which ends at row 164.
    title.back_color = ui::Rgb(13, 42, 74);
    title.fore_color = ui::Rgb(255, 255, 255);
    auto& timer = form.Add<ui::Timer>(ui::ControlKind::Timer, "tmrClose");
    timer.SetInterval(5000);
    timer.events.Timer = [&form] { ui::App().Unload(form); };
    form.events.Load = [&form, &timer] {
        InitFormAppearance(form);
        // Started on load and not at design time, so the closing delay runs from when the logo is
        // loaded.
        timer.SetTimerEnabled(true);
    };
}

void DesignAbout(ui::Form& form) {
    form.caption = "About";
    form.border_style = 3;
    form.Resize(6000, 3900);
    auto& icon =
        Place<ui::PictureBox>(form, ui::ControlKind::PictureBox, "imgAbout", 240, 240, 480, 480);
    const ToolbarPicture drawn = DrawLogoPicture(32, 32);
    icon.SetPixels(drawn.width, drawn.height, drawn.pixels);
    auto& notice =
        Place<ui::Label>(form, ui::ControlKind::Label, "lblNotice", 960, 240, 4800, 1200);
    notice.caption =
        "QUORIN Windows\r\nThe front end of the QUORIN engine for economic time series: banks, "
        "commands, estimation, models and reports.";
    notice.word_wrap = true;
    auto& memory =
        Place<ui::Frame>(form, ui::ControlKind::Panel3D, "pnlMemory", 960, 1560, 4800, 1320);
    memory.alignment = 0;
    auto& ok = Place<ui::CommandButton>(form, ui::ControlKind::CommandButton, "btnOK", 2400, 3120,
                                        1215, 375);
    ok.caption = "OK";
    form.SetDefaultButton(&ok);
    form.SetCancelButton(&ok);
    ok.events.Click = [&form] { ui::App().Unload(form); };
    form.events.Load = [&form] {
        const ui::Application& app = form.app();
        // Centred across the screen, with a quarter of the spare height above the form and the
        // rest below.
        form.left = (app.screen_width() - form.width()) / 2;
        form.top = (app.screen_height() - form.height()) / 4;
    };
}

// The single-instance lock's descriptor, held until the process ends.
int instance_lock = -1;

}  // namespace

void RegisterViewerForms(MainWindow& main) {
    ui::Application& app = ui::App();
    // The lambda keeps a reference to the main window, which must therefore outlive the
    // registration's use; the other designs need no main window.
    app.RegisterForm(LargeViewFormName, [&main](ui::Form& f) { DesignLargeView(main, f); });
    app.RegisterForm(CustomErrorFormName, DesignCustomError);
    app.RegisterForm(LogoFormName, DesignLogo);
    app.RegisterForm(AboutFormName, DesignAbout);
}

// Loads the form first, since its controls must exist before they can be filled. The caller's
// output string is emptied once its text is in the box, so a caller that still needs it must keep
// a copy.
void ShowCustomError(const std::string& caption, std::string& output, const std::string& status) {
    ui::Form& form = ui::App().LoadForm(CustomErrorFormName);
    form.Get<ui::TextBox>("txtOutput").SetText(output);
    output.clear();
    form.caption = Trim(caption);
    form.Get("pnlStatus").caption = status;
    form.Show(true);
}

// The upper-case path serves for the search and the message. When the search finds nothing, the
// path as originally spelled is tried, so a folder in mixed case still works.
void ReadLastOutput(std::string& text) {
    const std::string path = UpperCase(Trim(TempFilePath(LastCommandLog)));
    // The scratch folder is ours in whatever case it was made; the name is found in any case.
    const std::string real = ui::FindFileAnyCase(path).empty() ? TempFilePath(LastCommandLog)
                                                               : ui::FindFileAnyCase(path);
    std::string error;
    if (!ReadLastOutputFile(real, text, error))
        platform::ShowMessageBox(path + "...\r\n" + error + "\r\n53", "", platform::BoxOk);
}

// ---- Print Output and the viewer

void MainWindow::PrintOutput() {
    ui::Form* f = this->form();
    if (f == nullptr) return;
    const auto& output = f->Get<ui::TextBox>("txtOutput");
    ShowHourglass();
    std::string text;
    std::string message;
    // A selection of nothing but blanks counts as no selection, and the last command's output is
    // printed instead.
    if (!Trim(output.sel_text()).empty()) {
        text = output.sel_text();
        message = "Selected output sent to printer.";
    } else {
        ReadAllLines(LastOutputPath(*this), text);
        // Line ends are removed before trimming, so a file holding just blanks and line ends is
        // treated as having no output.
        if (Trim(ReplaceAll(ReplaceAll(text, "\r", ""), "\n", "")).empty()) {
            ShowDefaultCursor();
            platform::ShowMessageBox("No last command output to print.", "Print Output",
                                     platform::BoxOk | platform::BoxIconWarning);
            return;
        }
        message = "Last command output sent to printer.";
    }
    std::string error;
    const bool printed = PrintText("QUORIN Output", text, output.font, error);
    // The normal cursor comes back before any message box, on success, failure and cancel alike.
    ShowDefaultCursor();
    if (!printed) {
        if (!error.empty())
            platform::ShowMessageBox(error, "Print Error",
                                     platform::BoxOk | platform::BoxIconWarning);
        return;
    }
    platform::ShowMessageBox(message, "Print Output",
                             platform::BoxOk | platform::BoxIconInformation);
    if (f->Get<ui::Menu>("mnuViewCommands").checked) ShowCommandsWindow();
}

void MainWindow::OpenLargeView() {
    const std::string path = LastOutputPath(*this);
    std::error_code error;
    const auto bytes = fs::file_size(path, error);
    // A counted line takes up at least one byte, so a file with fewer bytes than lines cannot be
    // whole: 500 lines in 300 bytes is refused. A negative count is raised to 0, because converted
    // to unsigned it would become a huge number and reject any file.
    if (error || bytes < static_cast<std::uintmax_t>(std::max(session_.line_count, 0))) {
        ui::Form* f = this->form();
        platform::ShowMessageBox("File Missing/Corrupted", f ? f->caption : MainCaption,
                                 platform::BoxOk | platform::BoxIconWarning);
        ShowLargeOutputLabel(false);
        return;
    }
    ui::App().LoadForm(LargeViewFormName).Show(true);
    // The form may already be gone when Show returns, so it is looked up again by name and not
    // through the earlier reference. Unloading one that is still loaded runs its Unload handler,
    // which closes the file.
    if (ui::Form* still = ui::App().FindForm(LargeViewFormName); still && still->loaded())
        ui::App().Unload(*still);
}

// ---- the about box

std::string ExeDateText() {
    // Follows the process's own link to the running program and gives its name in capitals with
    // the date it was last modified, in local time. Each failing step returns an empty text, which
    // leaves a blank line in the about box.
    std::error_code error;
    const fs::path exe = fs::read_symlink("/proc/self/exe", error);
    if (error) return "";
    struct stat info {};
    if (::stat(exe.c_str(), &info) != 0) return "";
    std::tm local{};
    if (::localtime_r(&info.st_mtime, &local) == nullptr) return "";
    char date[16];
    std::strftime(date, sizeof date, "%m/%d/%y", &local);
    return UpperCase(exe.filename().string()) + ".EXE - " + date;
}

std::string AboutMemoryText(const std::string& meminfo_path) {
    std::ifstream in(meminfo_path);
    long long total = -1, available = -1;
    std::string key;
    long long value = 0;
    std::string unit;
    // Reads a name and a number, then discards the rest of the line, which holds the unit if there
    // is one. The colon stays part of the name, hence the colons in the comparisons. A file that
    // cannot be opened leaves both values at -1.
    while (in >> key >> value) {
        std::getline(in, unit);
        if (key == "MemTotal:") total = value;
        if (key == "MemAvailable:") available = value;
    }
    if (total <= 0 || available < 0 || available > total) return "No memory information";
    // Whole percent, rounded down: a total of 16000 with 4000 available gives 12000 * 100 / 16000
    // = 75. The check above rules out a zero total and a negative load.
    const long long load = (total - available) * 100 / total;
    return "Version " + std::string(ProgramVersion) + "\n" + ExeDateText() + "\nTotal memory " +
           std::to_string(total) + " KB\nMemory load " + std::to_string(load) + "%";
}

void MainWindow::ShowAboutBox(ui::Form& caller) {
    ui::Form& about = ui::App().LoadForm(AboutFormName);
    // Set after loading, because the design function gives the form a plain caption that this
    // replaces.
    about.caption = std::string("About ") + MainCaption;
    about.icon = caller.icon;
    about.Get("pnlMemory").caption = AboutMemoryText();
    about.Show(true);
}

// ---- one copy a user

bool AcquireSingleInstance(const std::string& name) {
    // A lock already held here answers at once. Opening the file again would make a second,
    // separate lock request that conflicts with the first, and the process would take itself for
    // another copy.
    if (instance_lock >= 0) return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::string folder = runtime != nullptr && runtime[0] != '\0'
                             ? runtime
                             : "/tmp/" + name + "-" + std::to_string(::getuid());
    if (runtime == nullptr || runtime[0] == '\0') {
        // An existing folder is accepted at this step and then examined without following links:
        // it must be a real directory owned by this user.
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return true;
        struct stat info {};
        // A folder another user made is no lock of ours: start without one.
        if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
            info.st_uid != ::getuid())
            return true;
    }
    const std::string path = folder + "/" + name + ".lock";
    // Close-on-exec keeps programs started from here from inheriting the descriptor, which would
    // hold the lock after this process ends. A symbolic link in place of the file makes the open
    // fail, and the program starts without a lock.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return true;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved before the close, which may change errno. Just one outcome makes this function
        // return false: the lock is held elsewhere. Other failures let the program start.
        const int why = errno;
        ::close(fd);
        return why != EWOULDBLOCK;
    }
    // The descriptor stays open on purpose, since closing it would give up the lock.
    instance_lock = fd;
    return true;
}

void ReleaseSingleInstance() {
    if (instance_lock < 0) return;
    ::close(instance_lock);
    // Closing has dropped the lock, and the reset lets a later acquire take it again. The lock
    // file itself stays on disk; its presence alone does not block a start.
    instance_lock = -1;
}

}  // namespace quorin::frontend
