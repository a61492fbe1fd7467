// The series conversion and period dialogs: Collapse, Smooth and Interpolate Series, and Set
// Frequency and Period.
#include "dialogs/zolt32c/command_text.h"
#include "dialogs/zolt32c/dialog_frame.h"
#include "dialogs/zolt32c/dialogs.h"
#include "dialogs/zolt32c/engine_link.h"

namespace quorin::dialogs {

namespace {

using K = ui::ControlKind;

// All three conversions end with these rows, so the constructor can attach btnIndex and btnOK
// without asking which kind it has.
constexpr std::array<control_row, 4> SeriesButtons{{
    {1, K::CommandButton, "btnOK", "OK", 0, 1, column::Button, DefaultButton},
    {2, K::CommandButton, "btnCancel", "Cancel", 0, 1, column::Button, CancelButton},
    {1042, K::CommandButton, "btnIndex", "&Index...", 0, 1, column::Button},
    {1010, K::CommandButton, "btnHelp", "&Help", 0, 1, column::Button},
}};

// In all three forms txtNew is the series to be made and txtOld the one it is made from; only the
// captions differ. Collapse goes from high to low frequency, Interpolate from low to high, so the
// same names carry opposite captions.
constexpr auto CollapseRows =
    JoinRows(std::array<control_row, 6>{{
                 {1135, K::TextBox, "txtNew", "&Low Frequency Series:", 32},
                 {1029, K::TextBox, "txtLabel", "&Optional Label:", 128},
                 {1136, K::TextBox, "txtOld", "&High Frequency Series:", 32},
                 {1138, K::ComboBox, "cboMethod", "&Method:", 0, 1, column::Field, DropDownList},
                 {1139, K::CheckBox, "chkPartial", "&Convert Partial Period"},
                 {1019, K::CheckBox, "chkSave", "&Save Option"},
             }},
             SeriesButtons);
// txtValue starts hidden, and MethodChanged reveals it when the chosen method has a caption for
// it.
constexpr auto SmoothRows = JoinRows(
    std::array<control_row, 5>{{
        {1135, K::TextBox, "txtNew", "&New Series:", 32},
        {1029, K::TextBox, "txtLabel", "Optional &Label:", 128},
        {1136, K::TextBox, "txtOld", "&Old Series:", 32},
        {1138, K::ComboBox, "cboMethod", "&Method:", 0, 1, column::Field, DropDownList},
        {1149, K::TextBox, "txtValue", "Method &Value or Series:", 32, 1, column::Field, Hidden},
    }},
    SeriesButtons);
// cboLineup and txtPattern both depend on the method. MethodChanged settles their visibility,
// whatever state the rows give them at the start.
constexpr auto InterpolateRows =
    JoinRows(std::array<control_row, 6>{{
                 {1135, K::TextBox, "txtNew", "&High Frequency Series:", 32},
                 {1029, K::TextBox, "txtLabel", "&Optional Label:", 128},
                 {1136, K::TextBox, "txtOld", "&Low Frequency Series:", 32},
                 {1138, K::ComboBox, "cboMethod", "&Method:", 0, 1, column::Field, DropDownList},
                 {1158, K::ComboBox, "cboLineup", "Line&up:", 0, 1, column::Field, DropDownList},
                 {1157, K::TextBox, "txtPattern", "&Pattern Series:", 32, 1, column::Field, Hidden},
             }},
             SeriesButtons);

constexpr dialog_template CollapseTemplate{120, "CollapseSeriesDialog", "Collapse Series", 6800,
                                           CollapseRows};
constexpr dialog_template SmoothTemplate{122, "SmoothSeriesDialog", "Smooth Series", 6900,
                                         SmoothRows};
constexpr dialog_template InterpolateTemplate{123, "InterpolateSeriesDialog", "Interpolate Series",
                                              7000, InterpolateRows};

enum class conversion { Collapse, Smooth, Interpolate };

// Takes the kind as an argument because the base class is constructed before kind_ exists.
// Interpolate leaves the switch for the last return, which gives every path a value.
const dialog_template& TemplateOf(conversion kind) {
    switch (kind) {
        case conversion::Collapse:
            return CollapseTemplate;
        case conversion::Smooth:
            return SmoothTemplate;
        case conversion::Interpolate:
            break;
    }
    return InterpolateTemplate;
}

// One class for three conversions, steered by kind_. Initialise fills the method list,
// MethodChanged fits the dependent fields to the method, and Ok turns the fields into one command.
// Branches may only name controls that their own template contains.
class series_conversion : public command_dialog {
  public:
    series_conversion(SrvHandle** handle, conversion kind)
        : command_dialog(TemplateOf(kind), handle), kind_(kind) {
        // Picks into the source series only; txtNew has to be typed. The type is fixed to
        // "Series", as this form has no type list.
        OnClick("btnIndex", [this] { IndexInto("txtOld", 3, false, "Series", 255); });
        OnClick("btnOK", [this] { Ok(); });
        // The visible fields depend on the method, so they are worked out again whenever one is
        // clicked.
        Get("cboMethod").events.Click = [this] { MethodChanged(); };
    }

  private:
    bool Initialise() override {
        switch (kind_) {
            case conversion::Collapse: {
                Fill("cboMethod", CollapseMethods());
                Combo("cboMethod").SetListIndex(0);
                // Remains false, leaving the box unchecked, when ReadOptions has no reply to read
                // from.
                bool partial = false;
                if (auto reply = ReadOptions(handle(), "Collapse")) ReadFlag(*reply, 0, partial);
                SetChecked("chkPartial", partial);
                break;
            }
            case conversion::Smooth:
                Fill("cboMethod", SmoothMethods());
                // Chosen by its word, not by position, so Spline stays the default if the list is
                // reordered. The word must match an entry of SmoothMethods.
                Combo("cboMethod").SetText("Spline");
                break;
            case conversion::Interpolate:
                Fill("cboMethod", InterpolateMethods());
                Combo("cboMethod").SetListIndex(0);
                break;
        }
        // Must come after the switch, once a method is selected. Without this call cboLineup would
        // have no words to offer until the user clicked a method.
        MethodChanged();
        return true;
    }
    // Shows or hides a control together with its label, whose name is "lbl" plus the full control
    // name: "txtValue" gives "lbltxtValue". The label is looked up with Find and may be absent;
    // the control itself must exist.
    void Show(const char* name, bool on) {
        Get(name).visible = on;
        std::string label = std::string("lbl") + name;
        if (ui::Control* c = form().Find(label)) c->visible = on;
    }
    // Collapse matches neither branch, since none of its fields depend on the method.
    void MethodChanged() {
        const std::string method = Chosen("cboMethod");
        if (kind_ == conversion::Smooth) {
            // An empty caption means that the method takes no value. The field is then hidden but
            // not cleared, so text typed earlier is still there if it is shown again.
            const std::string caption = SmoothValueCaption(method);
            Show("txtValue", !caption.empty());
            if (!caption.empty()) Get("lbltxtValue").caption = caption;
        } else if (kind_ == conversion::Interpolate) {
            const std::vector<std::string> lineup = LineupWords(method);
            Show("cboLineup", !lineup.empty());
            ui::ComboBox& list = Combo("cboLineup");
            // Drops the words of the previous method before the new ones go in.
            list.Clear();
            Fill("cboLineup", lineup);
            // Skipped for an empty list, which has no entry 0 to select.
            if (!lineup.empty()) list.SetListIndex(0);
            Show("txtPattern", InterpolateTakesPattern(method));
        }
    }
    bool Refused(const char* edit, const char* message) {
        if (!Text(edit).empty()) return false;
        InfoMessage(message);
        FocusEdit(edit);
        return true;
    }
    // Each case checks its own fields and sets command and title; the shared tail then runs the
    // command. A new kind has to set both, or the tail would send an empty command with a null
    // title.
    void Ok() {
        const std::string method = Chosen("cboMethod");
        std::string command;
        const char* title = nullptr;
        switch (kind_) {
            case conversion::Collapse: {
                if (Refused("txtNew", "Enter the low frequency series.") ||
                    Refused("txtOld", "Enter the high frequency series."))
                    return;
                const std::string word = CollapseWord(Checked("chkPartial"));
                const bool saved = Checked("chkSave");
                // Runs ahead of the conversion, and its failure ends the attempt. Once it succeeds
                // the option stays set, even if the Collapse command then fails.
                if (saved && RunCommand("Set Collapse " + word + ";").failed) {
                    ErrorMessage("Set Collapse Error");
                    return;
                }
                command = CollapseCommand(word, saved, Text("txtNew"), Text("txtLabel"),
                                          Text("txtOld"), method);
                title = "Collapse Error";
                break;
            }
            case conversion::Smooth:
                // The method test comes before the check of txtValue, so a method without a value
                // is not refused over a hidden, empty field.
                if (Refused("txtNew", "Enter the new series.") ||
                    Refused("txtOld", "Enter the old series.") ||
                    (SmoothTakesValue(method) &&
                     Refused("txtValue", "Enter method value or series.")))
                    return;
                // txtValue is handed over whatever the method is, and may still hold text typed
                // for another one; the method goes along with it.
                command = SmoothCommand(Text("txtNew"), Text("txtLabel"), Text("txtOld"), method,
                                        Text("txtValue"));
                title = "Smooth Error";
                break;
            case conversion::Interpolate:
                // The pattern is compulsory only for the method spelled "Pattern", while
                // InterpolateTakesPattern decides when its field shows. A change to that method's
                // name has to be made here too.
                if (Refused("txtNew", "Enter the new series.") ||
                    Refused("txtOld", "Enter the old series.") ||
                    (method == "Pattern" && Refused("txtPattern", "Enter the pattern series.")))
                    return;
                command = InterpolateCommand(Text("txtNew"), Text("txtLabel"), Text("txtOld"),
                                             method, Text("txtPattern"), Chosen("cboLineup"));
                title = "Interpolate Error";
                break;
        }
        // Success is judged by the failed flag alone; the reply text is shown on failure but not
        // searched, unlike Ran in the object dialogs.
        const ran r = RunCommand(command);
        if (r.failed) {
            ShowFailure(title, r.output);
            return;
        }
        EndOk();
    }
    conversion kind_;
};

// The frequency box is editable, so a value outside the list can be entered. That is why the class
// reads it with Text and not with Chosen.
constexpr control_row PeriodRows[] = {
    {1033, K::ComboBox, "cboFrequency", "&Frequency:", 128, 1, column::Field, EditableCombo},
    {1025, K::TextBox, "txtFrom", "F&rom:", 16},
    {1026, K::TextBox, "txtTo", "&To:", 16},
    {1, K::CommandButton, "btnOK", "OK", 0, 1, column::Button, DefaultButton},
    {2, K::CommandButton, "btnCancel", "Cancel", 0, 1, column::Button, CancelButton},
    {1010, K::CommandButton, "btnHelp", "&Help", 0, 1, column::Button},
};
constexpr dialog_template PeriodTemplate{102, "SetPeriodDialog", "Set Frequency and Period", 5200,
                                         PeriodRows};

// Loads the current frequency and period from the engine, then sends them back as two separate
// commands.
class set_period : public command_dialog {
  public:
    explicit set_period(SrvHandle** handle) : command_dialog(PeriodTemplate, handle) {
        OnClick("btnOK", [this] { Ok(); });
    }

  private:
    bool Initialise() override {
        Fill("cboFrequency", Frequencies());
        // Each of the three values is read on its own, so one that the engine does not give leaves
        // its field alone without holding up the others.
        if (auto text = ReadAssign(handle(), "Current Frequency")) SetText("cboFrequency", *text);
        if (auto text = ReadAssign(handle(), "Current Period Start")) SetText("txtFrom", *text);
        if (auto text = ReadAssign(handle(), "Current Period End")) SetText("txtTo", *text);
        return true;
    }
    bool Refused(const char* edit, const char* message) {
        if (!Text(edit).empty()) return false;
        InfoMessage(message);
        FocusEdit(edit);
        return true;
    }
    // All three fields are checked before the first command goes out, so an empty one cannot leave
    // the setting half changed.
    void Ok() {
        if (Refused("cboFrequency", "Enter or select the frequency.") ||
            Refused("txtFrom", "Enter the starting period.") ||
            Refused("txtTo", "Enter the ending period."))
            return;
        // The frequency goes first, so the period that follows is set under the new one. If it
        // fails, the period is not sent.
        if (RunCommand("Set Frequency " + Text("cboFrequency") + ";").failed) {
            ErrorMessage("Set Frequency failed.");
            FocusEdit("cboFrequency");
            return;
        }
        // From "1" and To "12" give "Set Period 1 12;". A failure here does not take back the
        // frequency already set; pressing OK again sends both commands once more.
        if (RunCommand("Set Period " + Text("txtFrom") + " " + Text("txtTo") + ";").failed) {
            ErrorMessage("Set Period failed.");
            FocusEdit("txtFrom");
            return;
        }
        EndOk();
    }
};

}  // namespace

// Run is called on a temporary that lasts until it returns, so the handlers' captured this stays
// valid throughout.
int RunCollapseSeries(SrvHandle** handle) {
    return series_conversion(handle, conversion::Collapse).Run();
}
int RunSmoothSeries(SrvHandle** handle) {
    return series_conversion(handle, conversion::Smooth).Run();
}
int RunInterpolateSeries(SrvHandle** handle) {
    return series_conversion(handle, conversion::Interpolate).Run();
}
int RunSetPeriod(SrvHandle** handle) {
    return set_period(handle).Run();
}

}  // namespace quorin::dialogs
