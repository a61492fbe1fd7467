// The engine settings dialog, the open-bank dialog and the object selector, laid out in twips.
#include "graph/editor/session_dialogs.h"

#include <memory>

#include "client/srv_dialog_words.h"
#include "client/srvlink.h"
#include "frontend/session/text_routines.h"
#include "graph/editor/dialog_layout.h"
#include "graph/editor/dialog_position.h"
#include "graph/editor/dialogs/dialog_controls.h"
#include "graph/editor/part_texts.h"
#include "graph/editor/quorin_connection.h"
#include "graph/editor/srv_stub.h"
#include "platform/ui/common_dialog.h"
#include "platform/ui/form.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/message_box.h"
#include "platform/ui/services.h"
#include "platform/ui/ui_app.h"

namespace quorin::chart {

using frontend::Trim;
using frontend::UpperCase;
using layout::Button;
using layout::Caption;
using layout::Place;

namespace {

// Shared by the form and its message boxes, so that they carry the same title.
constexpr const char* SelectorCaption = "Object Selector";

bool IsBlank(char c) {
    // Only the space counts. A tab or a line end is not a blank, which is why SkipBlanks cannot
    // run on into the next line.
    return c == ' ';
}

// The parses go on from the first character that is not a blank; a word ends at the next blank,
// which is passed over too.
void SkipBlanks(const std::string& text, std::size_t& at) {
    while (at < text.size() && IsBlank(text[at]))
        ++at;
}
std::string TakeWord(const std::string& text, std::size_t& at) {
    const std::size_t start = at;
    // Stops in front of CR or LF without passing it, so further calls at a line's end give empty
    // words instead of reading on.
    while (at < text.size() && !IsBlank(text[at]) && text[at] != '\r' && text[at] != '\n')
        ++at;
    std::string word = text.substr(start, at - start);
    // Just one blank is passed over, so callers use SkipBlanks before the next word when there may
    // be more.
    if (at < text.size() && IsBlank(text[at])) ++at;
    return word;
}

// The output's lines without their CR LF (a lone LF ends a line too).
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        // For a last line without LF, end is the text's size and start goes one beyond it, which
        // ends the loop. A closing LF adds no empty line: "a\r\n\r\nb\r\n" gives "a", "" and "b".
        start = end + 1;
    }
    return lines;
}

// A plain box: OK, no icon.
void ShowPlain(const std::string& text, const std::string& title) {
    platform::ShowMessageBox(text, title, platform::BoxOk);
}

bool Run(QuorinConnection& connection, const std::string& command, std::string& output) {
    // Emptied first so that text of an earlier command cannot be taken for this one's answer. The
    // dialogs go by this text and not by the returned flag.
    output.clear();
    return connection.Execute(command, output, false);
}

// ---- frmOpenBank

void DesignOpenBank(ui::Form& form) {
    form.caption = "Open Bank";
    form.border_style = 3;
    form.help_context_id = 85;
    form.Resize(6000, 3360);
    // The control names given below are the keys by which OpenBankDialog finds its controls, so a
    // name changed here must be changed there too.
    auto& bank = Place<ui::Frame>(form, ui::ControlKind::Frame, "fraBank", 120, 60, 4440, 1620);
    bank.caption = "Bank";
    Caption(form, "lblFile", "Open &Bank:", 120, 300, 1200, &bank);
    Place<ui::TextBox>(form, ui::ControlKind::TextBox, "txtFile", 1380, 260, 1800, 315, &bank);
    Button(form, "btnFiles", "&Files...", 3300, 230, 1020, &bank);
    Caption(form, "lblLabel", "&Label:", 120, 720, 1200, &bank);
    Place<ui::TextBox>(form, ui::ControlKind::TextBox, "txtLabel", 1380, 680, 2940, 315, &bank);
    Caption(form, "lblAlias", "&Name As:", 120, 1140, 1200, &bank);
    Place<ui::TextBox>(form, ui::ControlKind::TextBox, "txtAlias", 1380, 1100, 2940, 315, &bank);
    auto& options =
        Place<ui::Frame>(form, ui::ControlKind::Frame, "fraOptions", 120, 1740, 4440, 1140);
    options.caption = "Options";
    // Controls given a frame as parent are placed relative to it: a top of 280 lies inside
    // fraOptions, which itself starts at 1740.
    auto check = [&](const char* name, const char* text, int left, int top) -> ui::CheckBox& {
        auto& box = Place<ui::CheckBox>(form, ui::ControlKind::CheckBox, name, left, top, 2100, 300,
                                        &options);
        box.caption = text;
        return box;
    };
    // Ticked from the start, so a form left as it is sends AUTO ON.
    check("chkAutoSearch", "&Auto Search Bank", 120, 280).SetValue(1);
    check("chkPrimary", "Open As &Primary", 120, 680);
    check("chkProtected", "Open P&rotected", 2280, 280);
    check("chkMultiple", "Multipl&e Access", 2280, 680);
    auto& ok = Button(form, "btnOK", "OK", 4740, 120);
    static_cast<ui::CommandButton&>(ok).SetDefault(true);
    auto& cancel = Button(form, "btnCancel", "Cancel", 4740, 540);
    static_cast<ui::CommandButton&>(cancel).SetCancel(true);
    Button(form, "btnHelp", "&Help", 4740, 960);
}

// Behaviour of the open-bank form. The result is stringCommand, which showOpenBankDialog reads
// once the form is hidden; empty means cancelled. When run is set, OK sends the command through it
// and the form closes only if it returns true; without it the command is just handed back.
struct OpenBankDialog {
    OpenBankDialog(ui::Form& f, std::function<bool(const std::string&)> r)
        : form(f), run(std::move(r)) {}
    ui::Form& form;
    std::function<bool(const std::string&)> run;
    std::string stringCommand;

    ui::CheckBox& Check(const char* name) { return form.Get<ui::CheckBox>(name); }
    ui::TextBox& Text(const char* name) { return form.Get<ui::TextBox>(name); }

    void Ok() {
        // The file is the one field that must be filled. Label and alias may be empty, and
        // openBankCommand then leaves them out.
        if (Trim(Text("txtFile").text()).empty()) {
            platform::ShowMessageBox("Bank file name is required.", form.caption,
                                     platform::BoxOk | platform::BoxIconWarning);
            return;
        }
        OpenBankRequest request;
        request.file = Text("txtFile").text();
        request.label = Text("txtLabel").text();
        request.alias = Text("txtAlias").text();
        request.autoSearch = Check("chkAutoSearch").value() == 1;
        request.primary = Check("chkPrimary").value() == 1;
        request.protect = Check("chkProtected").value() == 1;
        request.multiple = Check("chkMultiple").value() == 1;
        stringCommand = openBankCommand(request);
        // A refused command keeps what was typed, so that it can be mended.
        if (run && !run(stringCommand)) return;
        // Hiding ends the modal Show but keeps the form loaded, so the caller can still read the
        // result before it unloads the form.
        form.Hide();
    }
    void Cancel() {
        // A refused OK leaves its command behind, so it has to be cleared here or the caller would
        // take it for an accepted one.
        stringCommand.clear();
        form.Hide();
    }

    void Wire(const std::shared_ptr<OpenBankDialog>& keep) {
        form.events.Load = [this] { restoreDialogPosition(form); };
        // The handlers hold a bare this. The copy of keep captured here keeps the dialog object
        // alive for as long as the form holds this handler.
        form.events.Unload = [this, keep](bool&) { saveDialogPosition(form); };
        // Primary and protected exclude each other.
        Check("chkPrimary").events.Click = [this] {
            // Ticking one box disables the other, and clearing it enables the other again.
            Check("chkProtected").SetEnabled(Check("chkPrimary").value() != 1);
        };
        Check("chkProtected").events.Click = [this] {
            Check("chkPrimary").SetEnabled(Check("chkProtected").value() != 1);
        };
        form.Get("btnFiles").events.Click = [this] {
            ui::CommonDialog dialog;
            dialog.default_ext = "bnk";
            dialog.dialog_title = "Open Bank File";
            dialog.filter = "Bank Files (*.BNK)|*.bnk|All Files (*.*)|*.*";
            dialog.flags = ui::FileMustExist | ui::FileHideReadOnly;
            dialog.ShowOpen();
            // A cancelled file choice leaves the typed name as it was.
            if (dialog.cancelled()) return;
            Text("txtFile").SetText(dialog.file_name);
        };
        form.Get("btnOK").events.Click = [this] { Ok(); };
        form.Get("btnCancel").events.Click = [this] { Cancel(); };
        form.Get("btnHelp").events.Click = [this] { ui::ShowHelp(form.help_context_id); };
        form.events.QueryUnload = [this](bool& cancel, int mode) {
            // Other unloads must pass, because showOpenBankDialog itself unloads the form at the
            // end. Closing from the control menu is refused and turned into Cancel, so the form is
            // still loaded when the caller reads the result.
            if (mode != ui::UnloadFromControlMenu) return;
            cancel = true;
            Cancel();
        };
    }
};

// ---- frmSettings

void DesignSettings(ui::Form& form) {
    form.caption = "Quorin Settings";
    form.border_style = 3;
    form.help_context_id = 83;
    form.Resize(6600, 4560);
    auto& range = Place<ui::Frame>(form, ui::ControlKind::Frame, "fraRange", 120, 60, 5040, 1080);
    range.caption = "Range";
    Caption(form, "lblFreq", "F&requency:", 120, 300, 1000, &range);
    Place<ui::ComboBox>(form, ui::ControlKind::ComboBox, "cboFreq", 1140, 260, 1800, 315, &range)
        .style = 2;
    Caption(form, "lblFrom", "&From:", 120, 700, 600, &range);
    // The two period boxes take free text. Nothing here checks it; Ok sends it to the engine and
    // shows what comes back.
    Place<ui::TextBox>(form, ui::ControlKind::TextBox, "txtFrom", 1140, 660, 1400, 315, &range);
    Caption(form, "lblTo", "&To:", 2700, 700, 400, &range);
    Place<ui::TextBox>(form, ui::ControlKind::TextBox, "txtTo", 3180, 660, 1400, 315, &range);
    auto& banks = Place<ui::Frame>(form, ui::ControlKind::Frame, "fraBanks", 120, 1200, 6240, 2760);
    banks.caption = "Data &Banks";
    Place<ui::ListBox>(form, ui::ControlKind::ListBox, "lstBanks", 120, 280, 4800, 2340, &banks);
    Button(form, "btnOpen", "&Open...", 5040, 280, 1095, &banks);
    Button(form, "btnClose", "&Close", 5040, 700, 1095, &banks);
    auto& ok = Button(form, "btnOK", "OK", 5280, 120);
    static_cast<ui::CommandButton&>(ok).SetDefault(true);
    auto& cancel = Button(form, "btnCancel", "Cancel", 5280, 540);
    static_cast<ui::CommandButton&>(cancel).SetCancel(true);
    Button(form, "btnHelp", "&Help", 5280, 4020);
}

// Behaviour of the settings form. Opening and closing banks acts on the engine at once, while the
// range is sent only by OK. Load therefore stores the banks under StoredBanksName before anything
// can be changed, and Cancel restores them from there.
struct SettingsDialog {
    SettingsDialog(ui::Form& f, QuorinConnection& c) : form(f), connection(c) {}
    ui::Form& form;
    QuorinConnection& connection;
    // The dialog's result: set by Ok alone, so it stays false after Cancel.
    bool isChanged = false;
    // True while Load fills the controls, so that the change events this raises do not count as
    // edits.
    bool isLoading = false;
    bool rangeChanged = false;
    // Tells Cancel that there is something to restore, and makes OK report a change even when the
    // range was left alone.
    bool banksChanged = false;

    ui::ComboBox& Freq() { return form.Get<ui::ComboBox>("cboFreq"); }
    ui::ListBox& Banks() { return form.Get<ui::ListBox>("lstBanks"); }
    ui::TextBox& Text(const char* name) { return form.Get<ui::TextBox>(name); }

    void FillBanks() {
        Banks().Clear();
        std::string output;
        Run(connection, "QUERY BANKS;", output);
        for (const std::string& entry : parseBankList(output))
            Banks().AddItem(entry);
        // With no bank listed there is nothing to close. Otherwise the state of the Close button
        // is decided by the list's Click handler.
        if (Banks().list_count() > 0)
            Banks().SetListIndex(0);
        else
            form.Get("btnClose").SetEnabled(false);
    }

    void Load() {
        restoreDialogPosition(form);
        // The list must be filled before the loop below looks for the current frequency in it.
        fillListWith(Freq(), "", frequencyEntries());
        std::string output;
        // Has to come before any OPEN or CLOSE, since this is the state that Cancel goes back to.
        Run(connection,
            std::string("STORE <OPTIONS NO ARGS NO BANKS YES> ") + StoredBanksName + ";", output);
        isLoading = true;
        // Asks for start, end and frequency in one line, in the order in which parseEngineRange
        // reads them.
        Run(connection,
            "TELL '#(CURRENT PERIOD START) #(CURRENT PERIOD END) #(CURRENT FREQUENCY)';", output);
        const EngineRange range = parseEngineRange(output);
        Text("txtFrom").SetText(range.from);
        Text("txtTo").SetText(range.to);
        // An entry is matched by its first character, with case: a letter Q selects the first
        // entry that begins with Q. With no match the loop selects nothing.
        for (int i = 0; i < Freq().list_count(); ++i)
            if (!Freq().List(i).empty() && Freq().List(i)[0] == range.frequencyLetter) {
                Freq().SetListIndex(i);
                break;
            }
        FillBanks();
        // Done last, after the controls and the bank list are filled, so the dialog opens with
        // nothing marked as changed. This also ends the loading state.
        isChanged = isLoading = rangeChanged = banksChanged = false;
    }

    // Output of OPEN or CLOSE is shown as it came; the list is read again either way.
    bool RunBankCommand(const std::string& command) {
        // Shared by the Close button and, as the run callback, by the open-bank dialog, which
        // stays open when this returns false.
        std::string output;
        Run(connection, command, output);
        const std::string shown = Trim(output);
        if (!shown.empty()) ShowPlain(output, form.caption);
        FillBanks();
        // Set after a refused command too, so Cancel then restores the banks and OK reports a
        // change.
        banksChanged = true;
        // Output alone is no failure; only a line that carries the engine's error mark makes the
        // command count as refused.
        return !isEngineError(output);
    }

    void Ok() {
        if (rangeChanged) {
            const std::string& freq = Freq().text();
            // The first letter is what the engine is sent, matching how Load picks the entry. An
            // entry that begins with Q, with 1990 and 1995 in the boxes, gives "SET FREQUENCY Q;
            // SET PERIOD 1990 1995;".
            const std::string letter = freq.empty() ? std::string() : freq.substr(0, 1);
            std::string output;
            Run(connection,
                "SET FREQUENCY " + letter + "; SET PERIOD " + Text("txtFrom").text() + " " +
                    Text("txtTo").text() + ";",
                output);
            // These commands are silent when they succeed, so any text is shown as a complaint.
            // The form stays open with rangeChanged still set, and the next OK sends the range
            // again.
            if (!Trim(output).empty()) {
                ShowPlain(output, form.caption);
                return;
            }
        }
        isChanged = rangeChanged || banksChanged;
        form.Hide();
    }
    void Cancel() {
        // Bank commands took effect while the form was open, so they are undone by restoring what
        // Load stored. Without such a command there is nothing to restore.
        if (banksChanged) {
            std::string output;
            Run(connection, std::string("RESTORE ") + StoredBanksName + ";", output);
        }
        form.Hide();
    }

    void Wire(const std::shared_ptr<SettingsDialog>& keep) {
        form.events.Load = [this] { Load(); };
        form.events.Unload = [this, keep](bool&) { saveDialogPosition(form); };
        // One handler serves the frequency and both period boxes, since Ok sends the three
        // together.
        auto range_edit = [this] {
            if (!isLoading) rangeChanged = true;
        };
        Text("txtFrom").events.Change = range_edit;
        Text("txtTo").events.Change = range_edit;
        Freq().events.Click = range_edit;
        Banks().events.Click = [this] {
            const int at = Banks().list_index();
            const std::string bank = at < 0 ? std::string() : bankOfEntry(Banks().List(at));
            // WORK and SUPPORT may not be closed from here. The comparison is exact, so it relies
            // on the engine listing these names in capitals.
            form.Get("btnClose").SetEnabled(at >= 0 && bank != "WORK" && bank != "SUPPORT");
        };
        form.Get("btnOpen").events.Click = [this] {
            // The command has already been run through the callback by the time this returns, so
            // the returned text is not needed.
            const std::string command =
                showOpenBankDialog([this](const std::string& c) { return RunBankCommand(c); });
            (void)command;
            layout::Focus(form.Get("btnOK"));
        };
        form.Get("btnClose").events.Click = [this] {
            const int at = Banks().list_index();
            // Without a selected entry there is no bank name to build the command from.
            if (at < 0) return;
            RunBankCommand("CLOSE " + bankOfEntry(Banks().List(at)) + ";");
            layout::Focus(form.Get("btnOK"));
        };
        form.Get("btnOK").events.Click = [this] { Ok(); };
        form.Get("btnCancel").events.Click = [this] { Cancel(); };
        form.Get("btnHelp").events.Click = [this] { ui::ShowHelp(form.help_context_id); };
        form.events.QueryUnload = [this](bool& cancel, int mode) {
            if (mode != ui::UnloadFromControlMenu) return;
            cancel = true;
            // Goes through Cancel so that closing from the control menu also restores the banks.
            Cancel();
        };
    }
};

// ---- frmBrowse

void DesignBrowse(ui::Form& form) {
    form.caption = SelectorCaption;
    form.border_style = 3;
    form.help_context_id = 31;
    form.Resize(7800, 6600);
    auto& select = Place<ui::Frame>(form, ui::ControlKind::Frame, "fraSelect", 120, 60, 3600, 1980);
    select.caption = "Select";
    Caption(form, "lblType", "Type:", 120, 300, 900, &select);
    Place<ui::ComboBox>(form, ui::ControlKind::ComboBox, "lstObjectType", 1080, 260, 2340, 315,
                        &select)
        .style = 2;
    Caption(form, "lblBank", "&Bank:", 120, 700, 900, &select);
    Place<ui::ComboBox>(form, ui::ControlKind::ComboBox, "lstBank", 1080, 660, 2340, 315, &select)
        .style = 2;
    Caption(form, "lblName", "Na&me:", 120, 1100, 900, &select);
    Place<ui::TextBox>(form, ui::ControlKind::TextBox, "txtName", 1080, 1060, 2340, 315, &select);
    Caption(form, "lblVersion", "&Version:", 120, 1500, 900, &select);
    Place<ui::ComboBox>(form, ui::ControlKind::ComboBox, "cboVersion", 1080, 1460, 2340, 315,
                        &select);
    auto& limit = Place<ui::Frame>(form, ui::ControlKind::Frame, "fraLimit", 3840, 60, 2520, 1980);
    limit.caption = "Limit Selections To Objects";
    Caption(form, "lblKeywords", "With &Keywords in Label:", 120, 300, 2280, &limit);
    Place<ui::TextBox>(form, ui::ControlKind::TextBox, "txtKeywords", 120, 580, 2280, 315, &limit);
    Caption(form, "lblUpdated", "&Updated On or After:", 120, 1100, 2280, &limit);
    Place<ui::TextBox>(form, ui::ControlKind::TextBox, "txtUpdated", 120, 1380, 2280, 315, &limit);
    Caption(form, "lblFound", "&Objects Found:", 120, 2160, 1500);
    Caption(form, "lblStatus", "(no search)", 1680, 2160, 1500);
    Place<ui::ListBox>(form, ui::ControlKind::ListBox, "lstObjectName", 120, 2440, 3600, 2400);
    // Both boxes start ticked, so names are shown in full until one is cleared.
    auto keep = [&](const char* name, const char* text, int top) {
        auto& box =
            Place<ui::CheckBox>(form, ui::ControlKind::CheckBox, name, 3840, top, 2520, 300);
        box.caption = text;
        box.SetValue(1);
    };
    keep("chkKeepBank", "Include B&ank Name", 2440);
    keep("chkKeepVersion", "Include V&ersion Name", 2800);
    Caption(form, "lblDescription", "Obje&ct Update and Label:", 120, 4960, 3600);
    auto& description =
        Place<ui::TextBox>(form, ui::ControlKind::TextBox, "txtDescription", 120, 5240, 6240, 900);
    // Several lines are needed because describeIndexOutput joins its parts with CR LF; the box is
    // locked since it only shows text.
    description.multi_line = true;
    description.locked = true;
    Button(form, "btnFind", "&Find", 6540, 120);
    auto& ok = Button(form, "btnOK", "OK", 6540, 540);
    static_cast<ui::CommandButton&>(ok).SetDefault(true);
    auto& cancel = Button(form, "btnCancel", "Cancel", 6540, 960);
    static_cast<ui::CommandButton&>(cancel).SetCancel(true);
    Button(form, "btnHelp", "&Help", 6540, 1380);
}

// Comma-separated fields of a client link answer, trimmed, the empty ones left out.
std::vector<std::string> Fields(const std::string& text, int count) {
    std::vector<std::string> fields;
    // NthField counts from 1. The count comes from the server's answer, and nothing past it is
    // read.
    for (int n = 1; n <= count; ++n) {
        const std::string field = Trim(frontend::NthField(n, text, ','));
        if (!field.empty()) fields.push_back(field);
    }
    return fields;
}

// Behaviour of the object selector. Find has the engine put its matches into a scratch list, reads
// their full names into found, and FillNames shows them in the form the two check boxes ask for.
// Each row carries its index in found, so Describe can still use the full name when the row shows
// a shortened one.
struct BrowseDialog {
    BrowseDialog(ui::Form& f, QuorinConnection& c) : form(f), connection(c) {
        connection.GetHSRV(handle);
    }
    ui::Form& form;
    QuorinConnection& connection;
    // Obtained from the connection in the constructor; the server calls below take its address.
    SrvHandle* handle = nullptr;
    // Full names in the order the server gave them. The row data of the list are indexes into
    // this, so the two must be cleared and filled together.
    std::vector<std::string> found;
    bool chosen = false;

    ui::ComboBox& Bank() { return form.Get<ui::ComboBox>("lstBank"); }
    ui::ComboBox& Version() { return form.Get<ui::ComboBox>("cboVersion"); }
    ui::ListBox& Names() { return form.Get<ui::ListBox>("lstObjectName"); }
    ui::TextBox& Text(const char* name) { return form.Get<ui::TextBox>(name); }
    bool Keep(const char* name) { return form.Get<ui::CheckBox>(name).value() == 1; }
    void Warn(const std::string& text) {
        platform::ShowMessageBox(text, SelectorCaption, platform::BoxOk | platform::BoxIconWarning);
    }

    // GetSeriesName calls this after the form is loaded and wired and before it is shown, so the
    // handlers are in place when the first bank is selected.
    void Initialise() {
        auto& type = form.Get<ui::ComboBox>("lstObjectType");
        type.AddItem("Series");
        type.AddItem("List");
        type.SetListIndex(0);
        // The type is fixed at Series: both entries exist, but the box is disabled once the first
        // is selected.
        type.SetEnabled(false);
        // One byte longer than the length passed to the call, so a full answer still ends in a
        // zero. The other buffers in this class are sized the same way.
        std::vector<char> text(513, '\0');
        std::int16_t count = 0, first_is_user = 0, status = 0;
        // The begin and end calls must stay paired around each server call; the result is looked
        // at only after the wait has ended, so no early return can skip the end.
        beginServerWait();
        const SrvResultCode result =
            SrvEnumItem(&handle, 0, 512, text.data(), &count, &first_is_user, &status);
        endServerWait();
        // The call's own result and the status it reports are separate, and both must be 0 for the
        // text to be used.
        if (result != 0 || status != 0) {
            Warn("Error retrieving open bank names.");
        } else {
            for (const std::string& bank : Fields(text.data(), count))
                Bank().AddItem(bank);
        }
        Text("txtName").SetText("*");
        if (Bank().list_count() > 0) Bank().SetListIndex(0);
        std::vector<char> version(129, '\0');
        beginServerWait();
        (void)SrvAssign(&handle, "CURRENT SERIES VERSION", 128, version.data(), &status);
        endServerWait();
        Version().SetText(Trim(version.data()));
    }
    void FillVersions() {
        const std::string bank = Bank().text();
        if (bank.empty()) return;
        std::vector<char> text(257, '\0');
        std::int16_t count = 0, status = 0;
        beginServerWait();
        const SrvResultCode result =
            SrvEnumBank(&handle, 0, bank.c_str(), "", 256, text.data(), &count, &status);
        endServerWait();
        if (result != 0 || status != 0) {
            Warn("Error retrieving open version names.");
            return;
        }
        // The version text is saved before Clear and put back afterwards, so changing the bank
        // does not lose what was typed, even if the new bank has no such version.
        const std::string kept = Version().text();
        Version().Clear();
        for (const std::string& version : Fields(text.data(), count))
            Version().AddItem(UpperCase(version));
        // Added after the real versions, so that the search can be made over all of them.
        Version().AddItem("*");
        Version().SetText(kept);
    }
    // Resets status, rows, description and found in one go, so that no row is left pointing at a
    // name from an earlier search.
    void ClearSearch() {
        form.Get("lblStatus").caption = "(no search)";
        Names().Clear();
        Text("txtDescription").SetText("");
        found.clear();
    }
    void FillNames() {
        // Read before Clear, which drops the selection. The same row is selected again below, so
        // switching a check box keeps the user's place.
        const int at = Names().list_index();
        Names().Clear();
        for (std::size_t i = 0; i < found.size(); ++i) {
            Names().AddItem(shownObjectName(found[i], Keep("chkKeepBank"), Keep("chkKeepVersion")));
            // new_index is the row just added, so the link to found does not depend on where the
            // list put it.
            Names().SetItemData(Names().new_index(), static_cast<std::int32_t>(i));
        }
        if (at >= 0 && at < Names().list_count()) Names().SetListIndex(at);
    }
    void Find() {
        auto& name = Text("txtName");
        // The cleaned-up text is written back, so the boxes show exactly what is searched for.
        name.SetText(UpperCase(Trim(name.text())));
        Version().SetText(UpperCase(Trim(Version().text())));
        const std::vector<std::string> keywords = splitKeywords(Text("txtKeywords").text());
        auto& box = Text("txtKeywords");
        // Shows the keywords as splitKeywords understood them; whatever it left out disappears
        // from the box.
        box.SetText(joinKeywords(keywords));
        if (keywords.size() > static_cast<std::size_t>(MaxBrowseKeywords)) {
            Warn("Maximum number of keywords is " + std::to_string(MaxBrowseKeywords));
            selectAllText(box);
            return;
        }
        // A date that is not accepted ends the search before anything is sent, and the earlier
        // results stay in the list.
        if (!validateDateText(true, 1980, 2079, true, Text("txtUpdated"), -1, 0, form)) return;
        const std::string command =
            browseSearchCommand(Bank().text(), name.text(), Version().text(),
                                browseFilter(keywords, Trim(Text("txtUpdated").text())));
        // The answer to the search is not read; the matches are taken from the scratch list by the
        // call that follows.
        std::string output;
        // The label field has another name in the engine's words.
        Run(connection, client::ApplyDialogWords(command), output);
        std::vector<char> text(32001, '\0');
        std::int16_t count = 0, status = 0;
        beginServerWait();
        const SrvResultCode result =
            SrvEnumList(&handle, BrowseScratchList, 32000, text.data(), &count, &status);
        endServerWait();
        std::string names = text.data();
        // A single entry "null" stands for an empty list. It is turned into a count of 0, so that
        // it is not offered as a series name.
        if (count == 1 && Trim(names) == "null") {
            count = 0;
            names.clear();
        }
        if (result != 0 || status != 0) {
            Warn("Error retrieving series names from " + Bank().text());
            ClearSearch();
            return;
        }
        // Must come before found is filled, because it empties found as well as the list.
        ClearSearch();
        // Empty fields are kept here, unlike in Fields, so found has as many entries as the count
        // shown in the status.
        for (int n = 1; n <= count; ++n)
            found.push_back(Trim(frontend::NthField(n, names, ',')));
        form.Get("lblStatus").caption =
            count == 0 ? std::string("(none)") : "(" + std::to_string(count) + ")";
        FillNames();
        if (!found.empty()) {
            Names().SetListIndex(0);
            layout::Focus(Names());
        } else {
            Text("txtDescription").SetText("");
        }
    }
    void Describe() {
        // Emptied first, so that the early returns below leave no description of another object.
        Text("txtDescription").SetText("");
        const int at = Names().list_index();
        if (at < 0) return;
        // A negative row value becomes a very large number in this cast, so the one comparison
        // below catches it too.
        const std::size_t which = static_cast<std::size_t>(Names().ItemData(at));
        if (which >= found.size()) return;
        std::string output;
        // Uses the full name, because the row may have had its bank or version cut off and would
        // then be ambiguous.
        Run(connection, "Index <Mute No Message No> " + found[which] + ";", output);
        Text("txtDescription").SetText(describeIndexOutput(output));
    }
    void Ok() {
        // A double click on the list comes here as well, so the selection is tested in this one
        // place.
        if (Names().list_index() < 0) {
            Warn("No object is selected.");
            return;
        }
        chosen = true;
        form.Hide();
    }
    void Cancel() {
        chosen = false;
        form.Hide();
    }

    void Wire(const std::shared_ptr<BrowseDialog>& keep) {
        form.events.Load = [this] { restoreDialogPosition(form); };
        form.events.Unload = [this, keep](bool&) { saveDialogPosition(form); };
        Bank().events.Click = [this] { FillVersions(); };
        Names().events.Click = [this] { Describe(); };
        Names().events.DblClick = [this] { Ok(); };
        // The check boxes only rebuild the rows from found; no new search is sent.
        form.Get("chkKeepBank").events.Click = [this] { FillNames(); };
        form.Get("chkKeepVersion").events.Click = [this] { FillNames(); };
        form.Get("btnFind").events.Click = [this] { Find(); };
        form.Get("btnOK").events.Click = [this] { Ok(); };
        form.Get("btnCancel").events.Click = [this] { Cancel(); };
        form.Get("btnHelp").events.Click = [this] { ui::ShowHelp(form.help_context_id); };
        form.events.QueryUnload = [this](bool& cancel, int mode) {
            if (mode != ui::UnloadFromControlMenu) return;
            cancel = true;
            Cancel();
        };
    }
};

}  // namespace

// ---- Parses and commands

EngineRange parseEngineRange(const std::string& output) {
    EngineRange range;
    // The index moves through the text from word to word: "1990 1995 Q" gives from 1990, to 1995
    // and the letter Q. The words must stand on the first line, since neither helper passes a line
    // end.
    std::size_t at = 0;
    SkipBlanks(output, at);
    range.from = TakeWord(output, at);
    SkipBlanks(output, at);
    range.to = TakeWord(output, at);
    SkipBlanks(output, at);
    // When the line ends early the letter keeps the default of EngineRange.
    if (at < output.size() && output[at] != '\r' && output[at] != '\n')
        range.frequencyLetter = output[at];
    return range;
}

bool isEngineError(const std::string& output) {
    // The mark must stand at the very start of a line, its leading blank included: " ** Unknown"
    // counts, "a ** b" does not. Searching backwards from position 0 tests that one place only.
    for (const std::string& line : Lines(output))
        if (line.rfind(" ** ", 0) == 0) return true;
    return false;
}

std::vector<std::string> parseBankList(const std::string& output) {
    std::string list = output;
    const std::size_t marked = output.find("\r\nbanks:");
    if (marked != std::string::npos) {
        // The mark is 8 characters long, CR and LF included, so the list starts right after the
        // colon. What is left of that line is read as the first line and dropped below if it is
        // empty.
        list = output.substr(marked + 8);
    } else {
        // The engine heads its list with one line of its own.
        const std::size_t first = output.find('\n');
        // Output without any line end holds at most the heading, so it gives an empty list.
        list = first == std::string::npos ? std::string() : output.substr(first + 1);
    }
    std::vector<std::string> entries;
    for (const std::string& line : Lines(list)) {
        std::size_t at = 0;
        SkipBlanks(line, at);
        const std::string name = TakeWord(line, at);
        SkipBlanks(line, at);
        std::string file;
        // A quoted file name may contain blanks, so it is cut at the matching quote and not at the
        // next blank.
        if (at < line.size() && (line[at] == '\'' || line[at] == '"')) {
            const char quote = line[at];
            const std::size_t end = line.find(quote, at + 1);
            // A line whose quote is never closed is dropped as a whole.
            if (end == std::string::npos) continue;
            file = line.substr(at + 1, end - at - 1);
            at = end + 1;
        } else {
            file = TakeWord(line, at);
        }
        // A line that names no bank and no file is none of the list's.
        if (name.empty() || file.empty()) continue;
        SkipBlanks(line, at);
        // The tab marks the end of the bank name for bankOfEntry. The line "WORK 'my bank.bnk'
        // Shared" becomes WORK, a tab, then "my bank.bnk Shared".
        entries.push_back(name + "\t" + file + " " + line.substr(at));
    }
    return entries;
}

std::string bankOfEntry(const std::string& entry) {
    // An entry without a tab is returned whole, since find then gives npos.
    return entry.substr(0, entry.find('\t'));
}

std::string openBankCommand(const OpenBankRequest& r) {
    auto on = [](bool b) { return b ? "ON" : "OFF"; };
    // The four switches are always written out. Auto search alone, with the file a.bnk and the
    // alias X, gives OPEN <AUTO ON PRIMARY OFF PROTECT OFF MULTIPLE OFF> "a.bnk" AS X;
    std::string command = std::string("OPEN <AUTO ") + on(r.autoSearch) + " PRIMARY " +
                          on(r.primary) + " PROTECT " + on(r.protect) + " MULTIPLE " +
                          on(r.multiple) + "> \"" + r.file + "\"";
    if (!r.label.empty()) command += " '" + r.label + "'";
    if (!r.alias.empty()) command += " AS " + r.alias;
    return command + ";";
}

std::vector<std::string> splitKeywords(const std::string& text) {
    std::vector<std::string> keywords;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(',', start);
        if (end == std::string::npos) end = text.size();
        const std::string keyword = Trim(text.substr(start, end - start));
        // The first empty piece ends the list, so "gdp, cpi,,rate" gives gdp and cpi only. Empty
        // text gives no keywords for the same reason.
        if (keyword.empty()) break;
        keywords.push_back(keyword);
        start = end + 1;
    }
    return keywords;
}

std::string joinKeywords(const std::vector<std::string>& keywords) {
    std::string joined;
    for (const std::string& k : keywords)
        joined += (joined.empty() ? "" : ", ") + k;
    return joined;
}

std::string browseFilter(const std::vector<std::string>& keywords, const std::string& date) {
    std::string filter;
    // The joining word goes in only between pieces, so one condition stands alone and none gives
    // an empty filter. The keyword gdp and the date 1995 give ($Label >= 'gdp') And ($Date >=
    // 1995).
    auto add = [&](const std::string& piece) { filter += (filter.empty() ? "" : " And ") + piece; };
    for (const std::string& k : keywords)
        add("($Label >= '" + k + "')");
    if (!date.empty()) add("($Date >= " + date + ")");
    return filter;
}

std::string browseSearchCommand(const std::string& bank, const std::string& name,
                                const std::string& version, const std::string& filter) {
    // The scratch list is deleted first, so names left by an earlier search cannot mix with the
    // new ones. The object pattern is bank:name.version: WORK, G* and * give WORK:G*.*. Find reads
    // the same list afterwards, so both must use BrowseScratchList.
    return std::string("Delete <Message No> List ") + BrowseScratchList + ";" +
           " Search <Document No Bank Yes Version Yes Maximum 1500 Respect No Limit 1500" +
           " Message No Mute> " + filter + " Series " + bank + ":" + name + "." + version + " " +
           BrowseScratchList + ";";
}

std::string shownObjectName(const std::string& full, bool keepBank, bool keepVersion) {
    std::string shown = full;
    // WORK:GDP.A becomes GDP.A without the bank, WORK:GDP without the version and GDP without
    // both. A name that lacks the separator is left as it is.
    if (!keepBank) {
        const std::size_t colon = shown.find(':');
        if (colon != std::string::npos) shown.erase(0, colon + 1);
    }
    if (!keepVersion) {
        const std::size_t point = shown.find('.');
        if (point != std::string::npos) shown.erase(point);
    }
    return shown;
}

std::string describeIndexOutput(const std::string& output) {
    std::vector<std::string> lines = Lines(output);
    if (lines.empty()) return {};
    // The object's own line starts with its type; what comes before it is a heading.
    std::size_t head_line = 0;
    while (head_line < lines.size()) {
        std::size_t at = 0;
        SkipBlanks(lines[head_line], at);
        const std::string type = UpperCase(TakeWord(lines[head_line], at));
        if (type == "SERIES" || type == "LIST") break;
        ++head_line;
    }
    // When no line starts with a known type, the first line alone is taken as the heading. There
    // is at least one line at this point, so the erase stays in range.
    if (head_line == lines.size()) head_line = 1;
    lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(head_line));
    if (lines.empty()) return {};
    // The first line left: two words, then the update.
    std::size_t at = 0;
    // A reference into lines, so lines must not be changed while head is in use.
    const std::string& head = lines[0];
    SkipBlanks(head, at);
    TakeWord(head, at);
    SkipBlanks(head, at);
    TakeWord(head, at);
    // What follows the type and the object's name on this line is the update text.
    const std::string update = Trim(head.substr(std::min(at, head.size())));
    std::string rest;
    for (std::size_t i = 1; i < lines.size(); ++i)
        rest += lines[i] + (i + 1 < lines.size() ? "\r\n" : "");
    // The index now runs over rest, the remaining lines joined again. Its first word is the
    // frequency, and the search for "from" starts behind it.
    at = 0;
    SkipBlanks(rest, at);
    const std::string frequency = TakeWord(rest, at);
    std::string first, last, label;
    const std::size_t from = rest.find("from", at);
    if (from != std::string::npos) {
        const std::size_t to = rest.find("to", from + 4);
        std::size_t end = rest.find("\r\n", from);
        if (end == std::string::npos) end = rest.size();
        // A "to" counts only on the same line as "from", so one in the label below is not taken
        // for the range. "Quarterly from 1990 to 1995", CR LF, "Gross product" gives 1990, 1995
        // and the label Gross product.
        if (to != std::string::npos && to < end) {
            first = Trim(rest.substr(from + 4, to - from - 4));
            last = Trim(rest.substr(to + 2, end - to - 2));
        } else {
            first = Trim(rest.substr(from + 4, end - from - 4));
        }
        // Adding 2 steps over the CR LF. When the range line is the last one this would pass the
        // end of the text, hence the limit.
        label = Trim(rest.substr(std::min(end + 2, rest.size())));
    } else {
        // Without a range, everything after the frequency is the label.
        label = Trim(rest.substr(at));
    }
    if (!label.empty()) label += "\r\n";
    return "Last updated " + update + "\r\n" + label + frequency + " data from " + first + " to " +
           last;
}

// ---- The dialogs

bool showSettingsDialog(QuorinConnection& connection) {
    // The object is made inside the factory, which runs later. The outer shared pointer gives the
    // factory and this function one common slot, so the result can be read here afterwards.
    auto dialog = std::make_shared<std::shared_ptr<SettingsDialog>>();
    // The factory holds the connection by reference, which works because the form is loaded and
    // shown within this call.
    ui::App().RegisterForm(SettingsFormName, [&connection, dialog](ui::Form& form) {
        DesignSettings(form);
        *dialog = std::make_shared<SettingsDialog>(form, connection);
        (*dialog)->Wire(*dialog);
    });
    ui::Form& form = ui::App().LoadForm(SettingsFormName);
    form.Show(true);
    // Copied before the form is unloaded, since the Unload handler takes part in keeping the
    // dialog object alive.
    const bool changed = *dialog && (*dialog)->isChanged;
    if (form.loaded()) ui::App().Unload(form);
    return changed;
}

std::string showOpenBankDialog(const std::function<bool(const std::string&)>& run) {
    auto dialog = std::make_shared<std::shared_ptr<OpenBankDialog>>();
    // The callback is copied into the factory, so it does not depend on the caller's object.
    ui::App().RegisterForm(OpenBankFormName, [run, dialog](ui::Form& form) {
        DesignOpenBank(form);
        *dialog = std::make_shared<OpenBankDialog>(form, run);
        (*dialog)->Wire(*dialog);
    });
    ui::Form& form = ui::App().LoadForm(OpenBankFormName);
    form.Show(true);
    // Empty after Cancel, and also if the factory never ran.
    const std::string command = *dialog ? (*dialog)->stringCommand : std::string();
    if (form.loaded()) ui::App().Unload(form);
    return command;
}

std::string ObjectSelector::GetSeriesName() {
    // Tested before the form is built, because BrowseDialog fetches the server handle as soon as
    // it is constructed.
    if (!connection_.IsConnected()) {
        platform::ShowMessageBox("Not connected", SelectorCaption,
                                 platform::BoxOk | platform::BoxIconWarning);
        return {};
    }
    auto dialog = std::make_shared<std::shared_ptr<BrowseDialog>>();
    // A local name lets the factory capture the connection itself and not this selector object.
    QuorinConnection& connection = connection_;
    ui::App().RegisterForm(BrowseFormName, [&connection, dialog](ui::Form& form) {
        DesignBrowse(form);
        *dialog = std::make_shared<BrowseDialog>(form, connection);
        (*dialog)->Wire(*dialog);
    });
    ui::Form& form = ui::App().LoadForm(BrowseFormName);
    // The slot is filled by LoadForm, so it may be dereferenced only from here on.
    BrowseDialog& browse = **dialog;
    browse.Initialise();
    browse.ClearSearch();
    form.Show(true);
    std::string name;
    // The name is returned as its row shows it, so the two check boxes decide whether it carries
    // bank and version. Cancel, or no selected row, gives an empty name.
    if (browse.chosen && browse.Names().list_index() >= 0)
        name = Trim(browse.Names().List(browse.Names().list_index()));
    if (form.loaded()) ui::App().Unload(form);
    return name;
}

}  // namespace quorin::chart
