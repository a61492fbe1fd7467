// DoTransfer: the editor of transfer-series files, a modal dialog of seven pages (file,
// series, commands, options, spreadsheet, export, mail) that opens and saves the files and
// tests their commands against the engine. It never runs a transfer.
#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "dialogs/zolt32d/command_bridge.h"
#include "dialogs/zolt32d/dialog_utils.h"
#include "dialogs/zolt32d/form_parts.h"
#include "dialogs/zolt32d/transfer_series.h"
#include "dialogs/zolt32d/zolt32d.h"
#include "platform/profile/file_replace.h"
#include "platform/ui/common_dialog.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/message_box.h"
#include "platform/ui/services.h"
#include "platform/ui/ui_app.h"

namespace quorin::dialogs {

namespace {

// Names the form for NewDialog; the tests attach their script to the dialog by the same string, so
// the two must stay equal.
constexpr const char* TransferForm = "TTransferDialog";
constexpr const char* TransferFilter = "Transfer Files (*.TSF)|*.TSF|All Files (*.*)|*.*";
constexpr int HelpContext = 2200;
constexpr ui::Color Blue = 0xFF0000;  // 0xBBGGRR
// The size of the names buffer in Index, which offers DoIndex one byte less, 1023, so that the
// last zero stays in place.
constexpr int IndexResultSize = 1024;

// The values double as tab positions: On files each control under one of them and Open passes
// SeriesPage to SetTab. Their order must therefore match the captions put in pages_->tabs, with
// FilePage at 0 and MailPage at 6.
enum page : int { FilePage, SeriesPage, CmdsPage, OptionsPage, ExcelPage, ExportPage, MailPage };

// The flags of the file and their check boxes.
struct flag_box {
    const char* key;
    const char* box;
};
// Only Open walks this table. Save writes the same keys one by one, because the file groups them
// in sections, so a new flag needs an entry here and a line in Save.
constexpr flag_box FlagBoxes[] = {
    {"IncludeNames", "chkNames"}, {"IncludeDates", "chkDates"},
    {"NamesAcross", "chkAcross"}, {"FormatDates", "chkFormatDates"},
    {"Tabs", "chkTabs"},          {"Clipboard", "chkClipboard"},
    {"Print", "chkPrint"},        {"MailDialog", "chkMailDialog"},
};
// The edits whose values the file keeps as they are.
struct edit_key {
    const char* key;
    const char* box;
};
// Read by Open alone, like FlagBoxes; Save names each of these keys again under its own section
// and trims the text on the way out.
constexpr edit_key EditKeys[] = {
    {"Missing", "txtMissing"},     {"ExcelFile", "txtExcelFile"}, {"ExcelSheet", "txtSheet"},
    {"ExcelRow", "txtRow"},        {"ExcelCol", "txtColumn"},     {"ExportFile", "txtExportFile"},
    {"MailSubject", "txtSubject"}, {"MailTo", "txtTo"},           {"MailCopy", "txtCopy"},
};

// Turns the text of a memo into the entries it holds: one per line, trimmed, with blank lines
// dropped. For example "GDP\r\n\r\n  #MAIN  \r\n" gives GDP and #MAIN. Save numbers its keys from
// this result and Test runs it, so both see the same entries.
std::vector<std::string> MemoLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // getline splits at the line feed only, so the carriage return of a "\r\n" break is still
        // at the end here.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        line = TrimBlanks(line);
        if (!line.empty()) lines.push_back(line);
    }
    return lines;
}

// Appends the lines of the file to `lines`, blank ones included and untrimmed, without their line
// ends. Returns false when the file can't be opened or a read breaks off; an empty file is a
// success that adds nothing.
bool ReadFileLines(const std::string& path, std::vector<std::string>& lines) {
    // Binary mode keeps the bytes as they are on every platform; the carriage returns are then
    // taken off by hand below.
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
    }
    // The loop always ends with the stream in a failed state, at the end of the file too, so only
    // bad() tells a real read error from a normal end.
    return !in.bad();
}

// Holds all of its state in the controls: the Design methods build them with their defaults, Open
// overwrites them from a file, Save turns them back into text, and Index and Test work on the
// memos. Handlers look controls up by name, so a name used in a Design method must match the one
// in the tables, in Open and in Save. Each way out leads through Close, which asks about saving
// unless saved_ is set. The base is private, so callers can do no more than construct the dialog
// and call Run.
class TransferDialog : paged_dialog {
  public:
    // The base is built before session_ is set, which is why its arguments read the parameter
    // `session`. The session is kept by reference and must outlive the dialog.
    explicit TransferDialog(ConnectType& session)
        : paged_dialog(
              NewDialog(TransferForm, "Transfer Series File", 9000, 5700, session.Style != 0)),
          session_(session) {
        ui::Form& f = form_;
        f.font.bold = true;
        f.help_context_id = HelpContext;
        // The tab strip has to exist before the Design methods run, since their helpers pass
        // pages_ as the parent of each control.
        pages_ = &AddControl<ui::TabStrip>(f, ui::ControlKind::TabStrip, "tabPages",
                                           {120, 120, 7320, 5040});
        pages_->tabs = {"&1 File",  "&2 Series", "&3 Cmds", "&4 Options",
                        "&5 Excel", "&6 Export", "&7 Mail"};
        // A status message speaks of the last action on its page, so turning the page clears both
        // of them.
        pages_->events.Click = [this] {
            form_.Get("lblFileStatus").caption.clear();
            form_.Get("lblCmdStatus").caption.clear();
        };
        DesignFilePage(f);
        DesignSeriesPage(f);
        DesignCmdsPage(f);
        DesignOptionsPage(f);
        DesignExcelPage(f);
        DesignExportPage(f);
        DesignMailPage(f);
        // Close and Help are added to the form without pages_ and without On, so they belong to no
        // single page.
        auto& close = AddButton(f, "btnClose", "&Close", {7620, 480, 1200, 375});
        close.SetCancel(true);
        close.events.Click = [this] { Close(); };
        AddButton(f, "btnHelp", "&Help", {7620, 960, 1200, 375}).events.Click = [] {
            ui::ShowHelp(HelpContext);
        };
        // Closing the window by other means than code is cancelled and sent through Close, so the
        // question about saving can't be skipped. An unload from code, or one that comes after
        // Close has set closing_, passes.
        f.events.QueryUnload = [this](bool& cancel, int mode) {
            if (mode == ui::UnloadFromCode || closing_) return;
            cancel = true;
            Close();
        };
    }

    void Run() { ShowWithHelp(form_, HelpFilePath("ZOLTLIB")); }

  private:
    // This and the helpers below create a control inside the tab strip and file it under a page
    // with On, so a Design method can't forget either step.
    ui::Label& Label(ui::Form& f, const char* name, const char* caption, place at, int page) {
        return On(AddLabel(f, name, caption, at, pages_), page);
    }
    // `text` is the default the edit shows until the user types or Open replaces it.
    ui::TextBox& Field(ui::Form& f, const char* name, int limit, place at, int page,
                       const char* text = "") {
        auto& e = On(AddEdit(f, name, limit, at, pages_), page);
        e.SetText(text);
        return e;
    }
    ui::TextBox& Memo(ui::Form& f, const char* name, place at, int page) {
        auto& m =
            On(AddControl<ui::TextBox>(f, ui::ControlKind::TextBox, name, at, "", pages_), page);
        m.multi_line = true;
        return m;
    }
    ui::CheckBox& Box(ui::Form& f, const char* name, const char* caption, place at, int page,
                      bool checked) {
        auto& c =
            On(AddControl<ui::CheckBox>(f, ui::ControlKind::CheckBox, name, at, caption, pages_),
               page);
        c.SetValue(checked ? 1 : 0);
        return c;
    }
    ui::Label& Status(ui::Form& f, const char* name, place at, int page) {
        auto& s = Label(f, name, "", at, page);
        s.alignment = 2;
        s.fore_color = Blue;
        return s;
    }

    void DesignFilePage(ui::Form& f) {
        Label(f, "lblFile", "File &Name:", {240, 600, 2000, 255}, FilePage);
        auto& name = Field(f, "txtFile", 128, {240, 870, 6800, 315}, FilePage);
        auto& open =
            On(AddButton(f, "btnOpen", "&Open...", {240, 1380, 1300, 375}, pages_), FilePage);
        auto& save =
            On(AddButton(f, "btnSave", "&Save...", {1680, 1380, 1300, 375}, pages_), FilePage);
        Status(f, "lblFileStatus", {240, 2100, 6800, 255}, FilePage);
        open.events.Click = [this] { Open(); };
        save.events.Click = [this] { Save(); };
        // Without a name, the buttons first bring up a file dialog, which the dots in their
        // captions announce; with one they act at once. A name of blanks counts as none, the same
        // test that Open and Save make.
        name.events.Change = [this] {
            const bool typed = !TrimBlanks(Edit("txtFile").text()).empty();
            form_.Get("btnOpen").caption = typed ? "&Open" : "&Open...";
            form_.Get("btnSave").caption = typed ? "&Save" : "&Save...";
        };
    }

    void DesignSeriesPage(ui::Form& f) {
        Label(f, "lblSeries", "Series &Names:", {240, 600, 3000, 255}, SeriesPage);
        Memo(f, "txtSeries", {240, 870, 5400, 3900}, SeriesPage);
        auto& index =
            On(AddButton(f, "btnIndex", "&Index...", {5820, 870, 1300, 375}, pages_), SeriesPage);
        index.events.Click = [this] { Index(); };
    }

    void DesignCmdsPage(ui::Form& f) {
        Label(f, "lblBefore", "&Before:", {240, 600, 2000, 255}, CmdsPage);
        auto& before = Memo(f, "txtBefore", {240, 870, 5400, 1560}, CmdsPage);
        Label(f, "lblAfter", "&After:", {240, 2520, 2000, 255}, CmdsPage);
        auto& after = Memo(f, "txtAfter", {240, 2790, 5400, 1560}, CmdsPage);
        auto& test = On(AddButton(f, "btnTest", "&Test", {5820, 870, 1300, 375}, pages_), CmdsPage);
        // Back lies on the very spot of Test. ShowCommands shows one and hides the other, so only
        // one of them can be clicked at a time; Test is the one shown at first.
        auto& back = On(AddButton(f, "btnBack", "&Back", {5820, 870, 1300, 375}, pages_), CmdsPage);
        back.visible = false;
        Status(f, "lblCmdStatus", {240, 4440, 5400, 255}, CmdsPage);
        // The output covers the area of both command memos and starts hidden; it appears only
        // after a failed test.
        auto& output = On(AddMemo(f, "txtOutput", {240, 600, 5400, 3750}, pages_), CmdsPage);
        output.font.name = "Courier New";
        output.visible = false;
        // A result holds only for the commands that were run, so a change in either memo clears
        // it. Both handlers get a copy of this lambda, which captures just `this` and so may
        // outlive the method's locals.
        const auto clear = [this] { form_.Get("lblCmdStatus").caption.clear(); };
        before.events.Change = clear;
        after.events.Change = clear;
        test.events.Click = [this] { Test(); };
        back.events.Click = [this] { ShowCommands(true); };
    }

    void DesignOptionsPage(ui::Form& f) {
        Box(f, "chkNames", "Include &Names", {240, 600, 2600, 315}, OptionsPage, true);
        Box(f, "chkDates", "&Include Dates", {240, 990, 2600, 315}, OptionsPage, true);
        Box(f, "chkAcross", "Names &Across", {240, 1380, 2600, 315}, OptionsPage, true);
        Box(f, "chkFormatDates", "&Format Dates", {240, 1770, 2600, 315}, OptionsPage, true);
        Label(f, "lblDecimals", "&Decimals:", {3240, 630, 1500, 255}, OptionsPage);
        auto& decimals = On(AddControl<ui::ComboBox>(f, ui::ControlKind::ComboBox, "cboDecimals",
                                                     {4800, 600, 900, 315}, "", pages_),
                            OptionsPage);
        decimals.style = 2;
        // The entries 0 to 5 are added in order, so the position of an entry equals its number of
        // decimals. Open relies on this when it uses the value from the file as a list index.
        for (int d = 0; d <= 5; ++d)
            decimals.AddItem(std::to_string(d));
        decimals.SetListIndex(2);
        Label(f, "lblMissing", "&Missing Value:", {3240, 1020, 1500, 255}, OptionsPage);
        Field(f, "txtMissing", 15, {4800, 990, 1500, 315}, OptionsPage, "NA");
    }

    void DesignExcelPage(ui::Form& f) {
        Label(f, "lblExcelFile", "File &Name:", {240, 600, 2000, 255}, ExcelPage);
        Field(f, "txtExcelFile", 128, {240, 870, 5400, 315}, ExcelPage);
        auto& files = On(AddButton(f, "btnExcelFiles", "&Files...", {5820, 840, 1300, 375}, pages_),
                         ExcelPage);
        Label(f, "lblSheet", "&Sheet Name:", {240, 1380, 2000, 255}, ExcelPage);
        Field(f, "txtSheet", 128, {240, 1650, 5400, 315}, ExcelPage);
        Label(f, "lblRow", "&Row:", {240, 2190, 900, 255}, ExcelPage);
        Field(f, "txtRow", 0, {1200, 2160, 900, 315}, ExcelPage, "1");
        Label(f, "lblColumn", "C&olumn:", {2400, 2190, 900, 255}, ExcelPage);
        Field(f, "txtColumn", 0, {3360, 2160, 900, 315}, ExcelPage, "1");
        // Asked for as an open dialog, but ChooseFile doesn't insist that the workbook exists, so
        // the name of a book still to be made can be given.
        files.events.Click = [this] {
            ChooseFile(false, "XLW", "Excel Files (*.XLW)|*.XLW|All Files (*.*)|*.*", "Excel File",
                       "txtExcelFile");
        };
    }

    void DesignExportPage(ui::Form& f) {
        Label(f, "lblExportFile", "File &Name:", {240, 600, 2000, 255}, ExportPage);
        Field(f, "txtExportFile", 128, {240, 870, 5400, 315}, ExportPage);
        auto& files =
            On(AddButton(f, "btnExportFiles", "&Files...", {5820, 840, 1300, 375}, pages_),
               ExportPage);
        Box(f, "chkTabs", "&Tabs", {240, 1380, 2600, 315}, ExportPage, false);
        Box(f, "chkClipboard", "&Windows Clipboard", {240, 1770, 2600, 315}, ExportPage, false);
        Box(f, "chkPrint", "&Print", {240, 2160, 2600, 315}, ExportPage, false);
        // Uses the save form of the dialog, as the export file is a target; this only fills the
        // edit and writes nothing.
        files.events.Click = [this] {
            ChooseFile(true, "PRN", "PRN Files (*.PRN)|*.PRN|All Files (*.*)|*.*", "PRN File",
                       "txtExportFile");
        };
    }

    void DesignMailPage(ui::Form& f) {
        Label(f, "lblSubject", "&Subject:", {240, 630, 1200, 255}, MailPage);
        Field(f, "txtSubject", 127, {1500, 600, 5400, 315}, MailPage, "QUORIN Series");
        Label(f, "lblTo", "&To:", {240, 1020, 1200, 255}, MailPage);
        Field(f, "txtTo", 127, {1500, 990, 5400, 315}, MailPage);
        Label(f, "lblCopy", "C&opy:", {240, 1410, 1200, 255}, MailPage);
        Field(f, "txtCopy", 127, {1500, 1380, 5400, 315}, MailPage);
        Box(f, "chkMailDialog", "Show &Mail Dialog", {1500, 1860, 3000, 315}, MailPage, false);
    }

    // A file dialog for one of the target edits.
    bool ChooseFile(bool save, const char* extension, const char* filter, const char* title,
                    const char* edit) {
        // Puts the chosen name into the edit and returns true. On cancel or an empty name the edit
        // keeps its text and the result is false.
        ui::CommonDialog dialog;
        dialog.dialog_title = title;
        dialog.filter = filter;
        dialog.filter_index = 1;
        dialog.default_ext = extension;
        // Made a std::string so that the characters are compared and not the two pointers.
        const bool transfer_file = std::string(edit) == "txtFile";
        int flags = ui::FileHideReadOnly;
        if (save) flags |= ui::FileOverwritePrompt;
        // Only a transfer file about to be read must exist already.
        if (!save && transfer_file) flags |= ui::FileMustExist;
        dialog.flags = flags;
        if (save)
            dialog.ShowSave();
        else
            dialog.ShowOpen();
        if (dialog.cancelled() || dialog.file_name.empty()) return false;
        Edit(edit).SetText(dialog.file_name);
        return true;
    }

    // Loads a file into the pages. Nothing on them changes until the whole file has been read, so
    // a missing or unreadable file leaves the user's entries alone. It doesn't set saved_, so
    // closing straight after opening still asks.
    void Open() {
        // The result of ChooseFile isn't needed: after a cancel the edit is still empty and the
        // check of `name` below ends the call.
        if (TrimBlanks(Edit("txtFile").text()).empty())
            ChooseFile(false, "TSF", TransferFilter, "Open Transfer File", "txtFile");
        const std::string name = TrimBlanks(Edit("txtFile").text());
        if (name.empty()) return;
        std::vector<std::string> lines;
        // The default extension is added first, so "daily" looks for daily.TSF; the lookup then
        // ignores case, and DAILY.TSF finds the same file.
        if (!ReadFileLines(ui::FindFileAnyCase(WithDefaultExtension(name, "TSF")), lines)) {
            InfoBox(session_.Style != 0, "Cannot read file.");
            return;
        }
        // Rebuilds each memo from its count and numbered keys: Series=3 leads to Series1, Series2
        // and Series3, joined by line breaks with none after the last.
        for (const auto& [key, memo] :
             {std::pair{"Series", "txtSeries"}, std::pair{"Before", "txtBefore"},
              std::pair{"After", "txtAfter"}}) {
            const std::string count_text = TrimBlanks(TsfValue(lines, key));
            char* end = nullptr;
            const long count = std::strtol(count_text.c_str(), &end, 10);
            std::string text;
            // A count that is empty or has trailing text, such as "3x", reads no lines, and
            // neither does zero or a negative number. The limit of 9999 keeps a huge count from
            // running the loop almost without end.
            for (long i = 1; !count_text.empty() && *end == '\0' && i <= std::min(count, 9999L);
                 ++i) {
                if (i > 1) text += "\r\n";
                text += TsfValue(lines, key + std::to_string(i));
            }
            Edit(memo).SetText(text);
        }
        // Only the exact value "1" checks a box. Any other value clears it, even where the box was
        // checked by default.
        for (const flag_box& flag : FlagBoxes)
            Check(flag.box).SetValue(TsfValue(lines, flag.key) == "1" ? 1 : 0);
        const std::string decimals = TrimBlanks(TsfValue(lines, "Decimals"));
        char* end = nullptr;
        long chosen = std::strtol(decimals.c_str(), &end, 10);
        // strtol gives 0 for an empty text, so that case is tested by itself; empty or non-numeric
        // values select 2, the default of the page.
        if (decimals.empty() || *end != '\0') chosen = 2;
        // A number outside the list selects nothing: 9 gives -1. Save then writes "Decimals=" with
        // no value, which reads back as 2.
        form_.Get<ui::ComboBox>("cboDecimals")
            .SetListIndex(chosen >= 0 && chosen <= 5 ? static_cast<int>(chosen) : -1);
        // Replaces defaults such as "NA" and "1" as well, so after opening the edits show what the
        // lookup in the file gave.
        for (const edit_key& e : EditKeys)
            Edit(e.box).SetText(TsfValue(lines, e.key));
        pages_->SetTab(SeriesPage);
    }

    // False when the file could not be written (or no name was given).
    bool Save() {
        // As in Open, a cancelled file dialog leaves the edit empty, and the check below then
        // returns false.
        if (TrimBlanks(Edit("txtFile").text()).empty())
            ChooseFile(true, "TSF", TransferFilter, "Save Transfer File", "txtFile");
        const std::string name = TrimBlanks(Edit("txtFile").text());
        if (name.empty()) return false;
        // The whole file is put together in memory and written by a single call at the end, so no
        // partial text goes out while the controls are being read.
        std::string out;
        const auto line = [&out](const std::string& text) { out += text + "\r\n"; };
        for (const auto& [section, key, memo] : {std::tuple{"[Series]", "Series", "txtSeries"},
                                                 std::tuple{"[Before]", "Before", "txtBefore"},
                                                 std::tuple{"[After]", "After", "txtAfter"}}) {
            line(section);
            // Numbering follows MemoLines, so blank lines leave no gaps: GDP, a blank line and
            // CPI-100 give Series1=GDP, Series2=CPI-100 and Series=2. An empty memo writes just
            // its count, 0.
            const std::vector<std::string> lines = MemoLines(Edit(memo).text());
            for (std::size_t i = 0; i < lines.size(); ++i)
                line(std::string(key) + std::to_string(i + 1) + "=" + lines[i]);
            line(std::string(key) + "=" + std::to_string(lines.size()));
        }
        const auto flag = [&](const char* key, const char* box) {
            line(std::string(key) + "=" + (Check(box).value() != 0 ? "1" : "0"));
        };
        // Edits are trimmed here, so " book " is saved as "book" while the page goes on showing
        // the blanks.
        const auto edit = [&](const char* key, const char* box) {
            line(std::string(key) + "=" + TrimBlanks(Edit(box).text()));
        };
        const auto& decimals = form_.Get<ui::ComboBox>("cboDecimals");
        line("[Options]");
        flag("IncludeNames", "chkNames");
        flag("IncludeDates", "chkDates");
        flag("NamesAcross", "chkAcross");
        flag("FormatDates", "chkFormatDates");
        // With nothing selected the index is -1, which must not reach List; the key is written
        // with an empty value instead.
        line("Decimals=" +
             (decimals.list_index() >= 0 ? decimals.List(decimals.list_index()) : std::string()));
        edit("Missing", "txtMissing");
        line("[Excel]");
        edit("ExcelFile", "txtExcelFile");
        edit("ExcelSheet", "txtSheet");
        edit("ExcelRow", "txtRow");
        edit("ExcelCol", "txtColumn");
        line("[Export]");
        edit("ExportFile", "txtExportFile");
        flag("Tabs", "chkTabs");
        flag("Clipboard", "chkClipboard");
        flag("Print", "chkPrint");
        line("[Mail]");
        flag("MailDialog", "chkMailDialog");
        edit("MailSubject", "txtSubject");
        edit("MailTo", "txtTo");
        edit("MailCopy", "txtCopy");
        if (!platform::ReplaceFileWhole(WithDefaultExtension(name, "TSF"), out)) {
            InfoBox(session_.Style != 0, "Cannot create file.");
            return false;
        }
        form_.Get("lblFileStatus").caption = "Saved";
        // Set only once the file has been written, so after a failed save Close still asks.
        saved_ = true;
        return true;
    }

    // Replaces the series memo with the names picked in the index dialog. A result other than 0
    // leaves the memo as it was.
    void Index() {
        std::vector<char> names(IndexResultSize, '\0');
        char type[16] = {};
        std::int16_t count = 0;
        // The buffer is filled with zeros and one byte is held back from the size, so a result of
        // full length still ends in a zero for the string stream below.
        if (DoIndex(&session_, 3, 1, "Series,List", IndexResultSize - 1, names.data(), type,
                    &count) != 0)
            return;
        // The type is compared without regard to case and must be four letters long, so "List"
        // matches. Each name then gets a # in front: MAIN becomes #MAIN.
        const bool lists =
            TrimBlanks(type).size() == 4 && std::equal(type, type + 4, "LIST", [](char a, char b) {
                return std::toupper(static_cast<unsigned char>(a)) == b;
            });
        std::string text;
        std::istringstream in(names.data());
        for (std::string item; std::getline(in, item, ',');) {
            item = TrimBlanks(item);
            if (item.empty()) continue;
            // The break goes in front of each name but the first, and blank items are skipped
            // before it, so no empty lines arise.
            if (!text.empty()) text += "\r\n";
            text += (lists ? "#" : "") + item;
        }
        Edit("txtSeries").SetText(text);
        form_.SetFocus(Edit("txtSeries"));
    }

    // Runs the Before commands and then the After commands as one list in the caller's session.
    // The commands really run: a series they create is still there afterwards. With both memos
    // empty the test counts as failed.
    void Test() {
        std::vector<std::string> commands = MemoLines(Edit("txtBefore").text());
        const std::vector<std::string> after = MemoLines(Edit("txtAfter").text());
        commands.insert(commands.end(), after.begin(), after.end());
        ui::TextBox& output = Edit("txtOutput");
        // Clears what an earlier run left, so a failure shows only its own output.
        output.SetText("");
        // Only a result of 1 means success. The output is then emptied and the memos stay in view;
        // otherwise it takes their place until Back is clicked.
        const bool ok = RunCommandList(session_, commands, output) == 1;
        if (ok) {
            output.SetText("");
            form_.Get("lblCmdStatus").caption = "Commands ran OK";
            return;
        }
        ShowCommands(false);
        form_.Get("lblCmdStatus").caption = "Commands failed";
    }

    // The command memos (true) or the output of a failed test in their place.
    void ShowCommands(bool memos) {
        for (const char* name : {"lblBefore", "txtBefore", "lblAfter", "txtAfter", "btnTest"})
            form_.Get(name).visible = memos;
        form_.Get("txtOutput").visible = !memos;
        form_.Get("btnBack").visible = !memos;
        // Going back to the memos drops the output, as it is of use only while it is shown.
        if (memos) Edit("txtOutput").SetText("");
    }

    // The single way out for the Close button and the window's own closing. Answering No, or Yes
    // with a save that works, goes on to close; once saved_ is set there is no question.
    void Close() {
        if (!saved_) {
            const int answer =
                platform::ShowMessageBox("Save Transfer File?", "Transfer Series File",
                                         platform::BoxYesNo | platform::BoxIconQuestion);
            // A save that fails keeps the dialog open with its message: the work is not lost.
            if (answer == platform::AnswerYes && !Save()) return;
            saved_ = true;
        }
        // Must be set before CloseWith, so that QueryUnload lets an unload that follows pass and
        // doesn't call Close again.
        closing_ = true;
        CloseWith(form_, "");
    }

    ConnectType& session_;
    // Set by a successful Save or when Close goes ahead; Open and edits don't touch it.
    bool saved_ = false;
    bool closing_ = false;
};

}  // namespace

}  // namespace quorin::dialogs

// Returns 1 without a session and shows nothing. Otherwise it returns 0 once the dialog has
// closed, whether or not a file was saved, so callers can't tell the two apart.
extern "C" std::int16_t DoTransfer(ConnectType* session) {
    if (session == nullptr) return 1;
    quorin::dialogs::TransferDialog dialog(*session);
    dialog.Run();
    return 0;
}
