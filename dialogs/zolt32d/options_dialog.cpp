// DoOptions: the engine's session options in one dialog (frequency and period, the save file,
// what the stop command keeps, bank modify mode, search limit, missing values tolerated),
// sent back as SET commands in a fixed order; the erase-work choice stays in the session.
#include <functional>
#include <string>
#include <vector>

#include "dialogs/zolt32d/dialog_utils.h"
#include "dialogs/zolt32d/engine_dialogs.h"
#include "dialogs/zolt32d/form_parts.h"
#include "dialogs/zolt32d/zolt32d.h"
#include "platform/ui/common_dialog.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/services.h"
#include "platform/ui/ui_app.h"

namespace quorin::dialogs {

namespace {

// Puts a four-page form over the session's engine: Load fills the controls from the engine's
// answers, and Apply gathers them into an options_choices, has OptionsCommands turn that into
// commands and runs them one by one. DoOptions checks the session and starts Run, which loads
// before it shows the form; from then on the button handlers have control. Controls are found
// again by name, so the names given in DesignPages must match those used in Load, Apply and
// ChooseFile. Cancel sends nothing, but a Defaults already pressed has changed the engine and
// stays in force.
constexpr int HelpContext = 2100;
constexpr std::size_t OptionFieldSize = 255;

// The values are tab positions, so their order must follow the captions given to pages_->tabs.
// Apply also hands a failed step's page number straight to SetTab.
enum page : int { PeriodPage, SaveFilePage, StopPage, GeneralPage };

// The base is inherited privately, so outside code can only construct the dialog and call Run. The
// handlers capture this, so the object must stay alive and in place while the form is shown.
class OptionsDialog : paged_dialog {
  public:
    explicit OptionsDialog(ConnectType& session)
        : paged_dialog(NewDialog(OptionsForm, "Options", 7800, 4800, session.Style != 0)),
          session_(session) {
        ui::Form& f = form_;
        f.font.bold = true;
        f.help_context_id = HelpContext;
        pages_ = &AddControl<ui::TabStrip>(f, ui::ControlKind::TabStrip, "tabPages",
                                           {120, 120, 6000, 4200});
        pages_->tabs = {"&Period", "Save &File", "&Stop", "&General"};
        DesignPages(f);
        // The buttons start at 6360, right of the tab strip, which ends at 120 + 6000 = 6120, so
        // they don't belong to a page. The lambda returns a reference, so the later settings reach
        // the form's own control and not a copy.
        const auto button = [&f](const char* name, const char* caption, int top) -> auto& {
            return AddButton(f, name, caption, {6360, top, 1200, 375});
        };
        auto& ok = button("btnOK", "OK", 480);
        ok.SetDefault(true);
        ok.events.Click = [this] { Apply(); };
        auto& cancel = button("btnCancel", "Cancel", 960);
        cancel.SetCancel(true);
        cancel.events.Click = [this] { CloseWith(form_, ""); };
        button("btnDefaults", "&Defaults", 1440).events.Click = [this] { Defaults(); };
        button("btnHelp", "&Help", 1920).events.Click = [] { ui::ShowHelp(HelpContext); };
    }

    void Run() {
        Load();
        pages_->SetTab(PeriodPage);
        ShowWithHelp(form_, HelpFilePath("ZOLTLIB"));
    }

  private:
    // Puts a label and its edit box on one page. The label sits 30 units lower than the box to
    // line up with its text, and its right edge at 240 + 1900 = 2140 stops just short of the box
    // at 2160.
    ui::TextBox& Field(const char* label, const char* caption, const char* name, int limit, int top,
                       int page, int width = 1800) {
        On(AddLabel(form_, label, caption, {240, top + 30, 1900, 255}, pages_), page);
        return On(AddEdit(form_, name, limit, {2160, top, width, 315}, pages_), page);
    }
    // The frequency list passes style 0 and is read back through its text; the capture and modify
    // lists pass 2 and are read back through their list index.
    ui::ComboBox& Combo(const char* label, const char* caption, const char* name, int top, int page,
                        int style) {
        On(AddLabel(form_, label, caption, {240, top + 30, 1900, 255}, pages_), page);
        auto& c = On(AddControl<ui::ComboBox>(form_, ui::ControlKind::ComboBox, name,
                                              {2160, top, 2400, 315}, "", pages_),
                     page);
        c.style = style;
        return c;
    }
    ui::CheckBox& Box(const char* name, const char* caption, int top, int page) {
        return On(AddControl<ui::CheckBox>(form_, ui::ControlKind::CheckBox, name,
                                           {240, top, 3000, 315}, caption, pages_),
                  page);
    }

    void DesignPages(ui::Form& f) {
        auto& frequency = Combo("lblFrequency", "Fr&equency:", "cboFrequency", 600, PeriodPage, 0);
        for (const char* item : FrequencyItems)
            frequency.AddItem(item);
        Field("lblFrom", "F&rom:", "txtFrom", 15, 1020, PeriodPage);
        Field("lblTo", "T&o:", "txtTo", 15, 1440, PeriodPage);

        Field("lblFile", "File &Name:", "txtFile", 127, 600, SaveFilePage, 2400);
        // The file box ends at 2160 + 2400 = 4560, which leaves 120 units before this button. Both
        // have their middle at 757.5: 600 + 315 / 2 and 570 + 375 / 2.
        On(AddButton(f, "btnFiles", "F&iles...", {4680, 570, 1200, 375}, pages_), SaveFilePage)
            .events.Click = [this] { ChooseFile(); };
        Box("chkAppend", "&Append", 1020, SaveFilePage);
        auto& capture = Combo("lblCapture", "&Capture:", "cboCapture", 1440, SaveFilePage, 2);
        // Load selects an entry by the number in the engine's record, so the order of the items
        // carries meaning here, as it does for ModifyItems below.
        for (const char* item : CaptureItems)
            capture.AddItem(item);
        Box("chkSave", "Sa&ve", 1860, SaveFilePage);

        Box("chkEraseWork", "&Erase Work Bank", 600, StopPage);
        Box("chkStoreOptions", "Save &Options", 990, StopPage);
        Box("chkStoreArgs", "Save &Arguments", 1380, StopPage);
        Box("chkStoreBanks", "Save &Banks", 1770, StopPage);

        auto& modify = Combo("lblModify", "&Data Bank Modify:", "cboModify", 600, GeneralPage, 2);
        for (const char* item : ModifyItems)
            modify.AddItem(item);
        Field("lblMissing", "&Tolerate Missing:", "txtMissing", 15, 1020, GeneralPage);
        Field("lblLimit", "Search &Limit:", "txtLimit", 15, 1440, GeneralPage);
    }

    // Calls set only when the engine answers with 0, so a query that fails leaves its control as
    // it was.
    void Assign(const char* query, const std::function<void(const std::string&)>& set) {
        char text[255] = {};
        if (GetAssign(&session_, query, sizeof text, text) == 0) set(TrimBlanks(text));
    }

    // Serves both the first display and the refresh after Defaults. Each query stands alone: when
    // one fails, its controls keep their contents and the rest are still filled.
    void Load() {
        Assign("CURRENT FREQUENCY",
               [this](const std::string& t) { List("cboFrequency").SetText(t); });
        Assign("CURRENT PERIOD START",
               [this](const std::string& t) { Edit("txtFrom").SetText(t); });
        Assign("CURRENT PERIOD END", [this](const std::string& t) { Edit("txtTo").SetText(t); });
        Assign("CURRENT CALCULATION MISSING",
               [this](const std::string& t) { Edit("txtMissing").SetText(t); });
        std::string record;
        // One record holds all four values, in positions 0 to 3: save, append, capture and file
        // name. Capture is read with the range 0 to 3 because the number becomes a list index.
        if (EngineOptions(session_, "SAVEFILE", record)) {
            Check("chkSave").SetValue(ReadOptionField(0, 0, 1, record, 0));
            Check("chkAppend").SetValue(ReadOptionField(1, 0, 1, record, 0));
            List("cboCapture").SetListIndex(ReadOptionField(2, 0, 3, record, 0));
            std::string file;
            SplitField(3, record, OptionFieldSize, ';', file);
            Edit("txtFile").SetText(TrimBlanks(file));
        }
        if (EngineOptions(session_, "STORE", record)) {
            Check("chkStoreOptions").SetValue(ReadOptionField(0, 0, 1, record, 1));
            Check("chkStoreArgs").SetValue(ReadOptionField(1, 0, 1, record, 0));
            Check("chkStoreBanks").SetValue(ReadOptionField(2, 0, 1, record, 0));
        }
        // Only positions 3 and 4 of this record belong to the dialog; the modify mode is read with
        // the range 0 to 2 and the limit is taken as text.
        if (EngineOptions(session_, "DATABANK", record)) {
            List("cboModify").SetListIndex(ReadOptionField(3, 0, 2, record, 0));
            std::string limit;
            SplitField(4, record, OptionFieldSize, ';', limit);
            Edit("txtLimit").SetText(TrimBlanks(limit));
        }
        // This choice comes from the session and not from the engine, so pressing Defaults puts
        // the box back to the session's value.
        Check("chkEraseWork").SetValue(session_.EraseWork != 0 ? 1 : 0);
    }

    // Gives an empty string when the index lies outside the list, as it does with nothing
    // selected.
    std::string Chosen(const char* box) {
        const ui::ComboBox& list = List(box);
        const int i = list.list_index();
        return i >= 0 && i < list.list_count() ? list.List(i) : std::string();
    }

    // Stops at the first command that fails, shows its message and opens its page, leaving the
    // dialog up for a correction. Commands that ran before it stay in effect, and the next OK
    // builds and sends the whole series again.
    void Apply() {
        options_choices c;
        // Unlike the edit boxes, this list is created without a length limit, so its text is cut
        // to 64 characters here.
        c.frequency = List("cboFrequency").text().substr(0, 64);
        c.from = Edit("txtFrom").text();
        c.to = Edit("txtTo").text();
        c.save = Check("chkSave").value() != 0;
        c.capture = Chosen("cboCapture");
        c.file = Edit("txtFile").text();
        c.append = Check("chkAppend").value() != 0;
        c.store_options = Check("chkStoreOptions").value() != 0;
        c.store_args = Check("chkStoreArgs").value() != 0;
        c.store_banks = Check("chkStoreBanks").value() != 0;
        c.modify = Chosen("cboModify");
        c.limit = Edit("txtLimit").text();
        c.missing = Edit("txtMissing").text();
        for (const options_step& step : OptionsCommands(c)) {
            if (RunDialogWords(session_, step.command) == 0) continue;
            InfoBox(session_.Style != 0, step.failure);
            pages_->SetTab(step.page);
            return;
        }
        // Reached only when every command has succeeded, so a failed OK leaves the session's
        // choice alone.
        session_.EraseWork = Check("chkEraseWork").value() != 0 ? 1 : 0;
        CloseWith(form_, "OK");
    }

    // Takes effect in the engine at once, without waiting for OK. The reload then shows the values
    // the engine now holds; on failure the controls are left as the user had them.
    void Defaults() {
        if (RunDialogWords(session_, "Set Defaults;") != 0) {
            InfoBox(session_.Style != 0, "Set Defaults failed.");
            return;
        }
        Load();
    }

    // Only fills in the file name; the engine hears of it when OK is pressed. Cancelling keeps the
    // previous name.
    void ChooseFile() {
        ui::CommonDialog dialog;
        dialog.dialog_title = "Save File";
        dialog.filter = FileFilterText("Output Files", "LST");
        dialog.default_ext = "LST";
        dialog.flags = ui::FileOverwritePrompt | ui::FileHideReadOnly;
        dialog.ShowSave();
        if (dialog.cancelled() || dialog.file_name.empty()) return;
        Edit("txtFile").SetText(dialog.file_name);
        form_.SetFocus(Edit("txtFile"));
    }

    ConnectType& session_;
};

}  // namespace

}  // namespace quorin::dialogs

// Returns 0 in each case, with a null session and after Cancel too, so the result doesn't tell the
// caller whether options were changed.
extern "C" std::int16_t DoOptions(ConnectType* session) {
    if (session == nullptr) return 0;
    quorin::dialogs::OptionsDialog dialog(*session);
    dialog.Run();
    return 0;
}
