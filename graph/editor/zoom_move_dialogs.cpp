/*
 * Runs two modal dialogs: one sets the zoom of the current graph window, the other asks which
 * group a data series should move to. Both forms are built from a text design, registered under a
 * name and then loaded, and their event handlers do the work. The zoom dialog writes its result
 * straight into the open graphs and the settings. The move dialog changes no graph: the caller
 * fills in the names, shows it, and gets back an index. To let that index be read after closing,
 * the move form is hidden on OK or Cancel and unloaded only by its owner's destructor.
 */
#include "graph/editor/zoom_move_dialogs.h"

#include <cmath>
#include <memory>

#include "graph/editor/dialog_position.h"
#include "graph/editor/dialogs/dialog_controls.h"
#include "graph/editor/dialogs/vb_numbers.h"
#include "graph/editor/open_graphs.h"
#include "graph/editor/srv_stub.h"
#include "platform/ui/control.h"
#include "platform/ui/form.h"
#include "platform/ui/form_description.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/message_box.h"
#include "platform/ui/services.h"
#include "platform/ui/ui_app.h"

namespace quorin::chart {

namespace {

// The handlers find controls by the names given here, so a rename must be made in both places. The
// text is a raw string: anything written inside it becomes part of the design.
constexpr const char* ZoomDesign = R"(Form frmZoom
    Caption = Zoom
    BorderStyle = 3
    HelpContextID = 80
    Width = 3420
    Height = 3135
Begin Frame fraZoom
    Caption = Zoom to
    Left = 120
    Top = 60
    Width = 1455
    Height = 1215
Begin OptionButton optZoom(0) In fraZoom
    Caption = &200%
    Left = 120
    Top = 240
    Width = 1215
    Height = 255
Begin OptionButton optZoom(1) In fraZoom
    Caption = &100%
    Left = 120
    Top = 540
    Width = 1215
    Height = 255
Begin OptionButton optZoom(2) In fraZoom
    Caption = &75%
    Left = 120
    Top = 840
    Width = 1215
    Height = 255
Begin Label lblPercent
    Caption = &Percent:
    Left = 120
    Top = 1380
    Width = 735
    Height = 255
Begin TextBox txtPercent
    Left = 900
    Top = 1320
    Width = 495
    Height = 315
Begin SpinButton spinSize
    Left = 1395
    Top = 1320
    Width = 195
    Height = 315
Begin CheckBox chkDefault
    Caption = Apply This Zoom to &New Windows
    Left = 60
    Top = 1800
    Width = 3240
    Height = 495
Begin CommandButton btnOK
    Caption = OK
    Default = True
    Left = 1740
    Top = 120
    Width = 1095
    Height = 375
Begin CommandButton btnCancel
    Caption = Cancel
    Cancel = True
    Left = 1740
    Top = 540
    Width = 1095
    Height = 375
Begin CommandButton btnApply
    Caption = &Apply
    Enabled = False
    Left = 1740
    Top = 960
    Width = 1095
    Height = 375
Begin CommandButton btnHelp
    Caption = &Help
    Left = 1740
    Top = 2340
    Width = 1095
    Height = 375
)";

// The two captions in angle brackets are placeholders that SeriesName and SourceGroupName
// overwrite before the dialog is shown.
constexpr const char* MoveDesign = R"(Form frmMove
    Caption = Move Data Series
    BorderStyle = 3
    HelpContextID = 78
    Width = 3990
    Height = 3195
Begin Label lblExpression
    Caption = Move series expression:
    Left = 120
    Top = 120
    Width = 2415
    Height = 255
Begin Label lblTxtExpression
    Caption = <expression goes here>
    Left = 240
    Top = 375
    Width = 2295
    Height = 255
Begin Label lblGroup
    Caption = from group:
    Left = 120
    Top = 690
    Width = 2415
    Height = 255
Begin Label lblTxtGroup
    Caption = <group name goes here>
    Left = 240
    Top = 945
    Width = 2295
    Height = 255
Begin Label lblTo
    Caption = &to:
    Left = 120
    Top = 1260
    Width = 2415
    Height = 255
Begin ListBox lstGroup
    Left = 120
    Top = 1515
    Width = 2415
    Height = 1035
Begin CommandButton btnOK
    Caption = OK
    Default = True
    Left = 2700
    Top = 120
    Width = 1095
    Height = 375
Begin CommandButton btnCancel
    Caption = Cancel
    Cancel = True
    Left = 2700
    Top = 540
    Width = 1095
    Height = 375
)";

// Indexed by the option buttons' numbers, so the order must match the captions of optZoom(0) to
// optZoom(2).
const int ZoomPercents[] = {200, 100, 75};

// The state of one showing of frmZoom.
struct ZoomDialog {
    // Keeps references only, so the state and the form must outlive this object.
    ZoomDialog(ChartexState& s, ui::Form& f) : state(s), form(f) {}
    ChartexState& state;
    ui::Form& form;
    // Set from the current window in Load; Apply and OK use this stored index.
    int targetWindow = -1;
    // True while code, not the user, changes controls. The handlers return at once then; otherwise
    // filling the dialog would count as a change by the user.
    bool isSettingControls = false;

    ui::TextBox& Percent() { return form.Get<ui::TextBox>("txtPercent"); }
    ui::CheckBox& Default() { return form.Get<ui::CheckBox>("chkDefault"); }

    // Without the guard, the Change handler would clear the option button whose click led here.
    void ShowPercent(long percent) {
        isSettingControls = true;
        Percent().SetText(std::to_string(percent) + "%");
        isSettingControls = false;
    }
    void ClearOptions() {
        isSettingControls = true;
        for (int i = 0; i < 3; ++i)
            form.Get<ui::OptionButton>("optZoom", i).SetValue(false);
        isSettingControls = false;
    }
    // After a successful Apply the button reads Close, since nothing is left to cancel. The
    // default box is then disabled if it is checked, because this zoom already is the default; an
    // unchecked box stays available.
    void SetZoomChanged(bool changed) {
        form.Get("btnCancel").caption = changed ? "Cancel" : "Close";
        form.Get("btnApply").SetEnabled(changed);
        Default().SetEnabled(changed || Default().value() == 0);
    }
    // A percent that gives no zoom above 0 is refused with the validation message of the
    // dialogs and nothing is applied.
    bool ApplyZoom() {
        const double percent = leadingNumber(Percent().text());
        // Written as a negated comparison so that a NaN would be refused as well as 0 and negative
        // numbers.
        if (!(percent > 0)) {
            platform::ShowMessageBox("Value must be greater than 0.", ProgramTitle,
                                     platform::BoxOk);
            return false;
        }
        // The dialog works in percent, the graphs in factors: 75 becomes 0.75.
        const float factor = static_cast<float>(percent / 100);
        OpenGraphs* graphs = state.graphs;
        if (graphs != nullptr) graphs->setZoom(targetWindow, factor);
        // Leaving the box unchecked keeps the earlier default; it does not reset it.
        if (Default().value() != 0) state.settings.Zoom = factor;
        return true;
    }

    void Load() {
        restoreDialogPosition(form);
        targetWindow = state.currentWindow;
        // Full size is shown when the index does not belong to an open window.
        float zoom = 1.0f;
        if (state.graphs != nullptr && targetWindow >= 0 &&
            targetWindow < static_cast<int>(state.graphs->windows.size()))
            zoom = state.graphs->windows[static_cast<std::size_t>(targetWindow)].zoomFactor;
        isSettingControls = true;
        // Rounded because a float factor is seldom exact: 1.1f * 100 is slightly more than 110.
        // The whole number can then be compared with the presets, and one without a match leaves
        // all three options as they are.
        const long percent = std::lround(static_cast<double>(zoom) * 100);
        Percent().SetText(std::to_string(percent) + "%");
        for (int i = 0; i < 3; ++i)
            if (percent == ZoomPercents[i]) {
                form.Get<ui::OptionButton>("optZoom", i).SetValue(true);
                break;
            }
        // The setting is narrowed to float first, because a value such as 1.1 held with more
        // digits would never equal the window's float.
        const bool isDefault = static_cast<double>(zoom) == static_cast<float>(state.settings.Zoom);
        Default().SetValue(isDefault ? 1 : 0);
        Default().SetEnabled(!isDefault);
        isSettingControls = false;
    }

    // The form's handlers own the dialog's state.
    static void Wire(const std::shared_ptr<ZoomDialog>& self) { self->WireTo(self); }
    void WireTo(const std::shared_ptr<ZoomDialog>& keep) {
        // Only this handler holds the shared pointer; the others capture the bare this. The dialog
        // object therefore lives as long as the form keeps this Load handler, and replacing it
        // would leave the others with a dangling pointer.
        form.events.Load = [this, keep] { Load(); };
        form.events.Unload = [this](bool&) { saveDialogPosition(form); };
        for (int i = 0; i < 3; ++i) {
            form.Get("optZoom", i).events.Click = [this, i] {
                if (isSettingControls) return;
                ShowPercent(ZoomPercents[i]);
                SetZoomChanged(true);
            };
        }
        // A typed percent drops the preset choice, even if the number equals one of the presets.
        Percent().events.Change = [this] {
            if (isSettingControls) return;
            ClearOptions();
            SetZoomChanged(true);
        };
        auto& spin = form.Get("spinSize");
        spin.events.SpinUp = [this] {
            if (isSettingControls) return;
            // The guard is deliberately not set, so the Change handler clears the options and
            // enables Apply. From 75% the text becomes 76%.
            Percent().SetText(std::to_string(std::lround(leadingNumber(Percent().text())) + 1) +
                              "%");
        };
        spin.events.SpinDown = [this] {
            if (isSettingControls) return;
            const long percent = std::lround(leadingNumber(Percent().text()));
            // Counting down ends at 0%, which can be shown but which ApplyZoom refuses.
            if (percent > 0) Percent().SetText(std::to_string(percent - 1) + "%");
        };
        Default().events.Click = [this] {
            if (isSettingControls) return;
            SetZoomChanged(true);
        };
        form.Get("btnApply").events.Click = [this] {
            // After a refusal the changed state remains, so Apply stays enabled for another try.
            if (ApplyZoom()) SetZoomChanged(false);
        };
        form.Get("btnOK").events.Click = [this] {
            // A refused percent leaves the dialog open with the text as typed.
            if (!ApplyZoom()) return;
            form.Hide();
            ui::App().Unload(form);
        };
        // Closes without undoing anything, so a zoom already applied with Apply stays.
        form.Get("btnCancel").events.Click = [this] { ui::App().Unload(form); };
        form.Get("btnHelp").events.Click = [this] { ui::ShowHelp(form.help_context_id); };
    }
};

}  // namespace

void showZoomDialog(ChartexState& state) {
    // Zooming needs an open window; without one the call returns and shows nothing.
    if (state.graphs == nullptr || state.currentWindow < 0) return;
    // The lambda copies the design but refers to the state, so the state must still exist whenever
    // this form is loaded.
    const ui::FormDesign described = ui::DesignFromText(ZoomDesign);
    // Registered for each showing: the state is this program's.
    ui::App().RegisterForm(ZoomFormName, [described, &state](ui::Form& form) {
        described(form);
        ZoomDialog::Wire(std::make_shared<ZoomDialog>(state, form));
    });
    ui::App().LoadForm(ZoomFormName).Show(true);
}

// Loads the form without showing it, so that the names can be filled in before GetTargetIndex. The
// handlers capture this, so the object must stay at its address while the form is loaded.
MoveSeriesDialog::MoveSeriesDialog() {
    const ui::FormDesign described = ui::DesignFromText(MoveDesign);
    ui::App().RegisterForm(MoveFormName, [described, this](ui::Form& form) {
        described(form);
        Wire(form);
    });
    form_ = &ui::App().LoadForm(MoveFormName);
}

void MoveSeriesDialog::Wire(ui::Form& form) {
    form.events.Load = [&form] {
        restoreDialogPosition(form);
        // The list is emptied on load, which happens in the constructor, so group names added
        // afterwards are kept.
        form.Get<ui::ListBox>("lstGroup").Clear();
    };
    form.events.Unload = [&form](bool&) { saveDialogPosition(form); };
    // Shared by OK and a double click on a group. The form is only hidden, because GetTargetIndex
    // still reads the list's selection after Show returns.
    auto accept = [this, &form] {
        isAccepted_ = true;
        form.Hide();
    };
    form.Get("btnOK").events.Click = accept;
    form.Get("lstGroup").events.DblClick = accept;
    form.Get("btnCancel").events.Click = [this, &form] {
        isAccepted_ = false;
        form.Hide();
    };
    // The close box acts as Cancel: the dialog is hidden, not unloaded.
    form.events.QueryUnload = [this, &form](bool& cancel, int mode) {
        // Only the close box is turned into Cancel. Other unloads pass through, as the one in the
        // destructor must.
        if (mode != ui::UnloadFromControlMenu) return;
        cancel = true;
        isAccepted_ = false;
        form.Hide();
    };
}

MoveSeriesDialog::~MoveSeriesDialog() {
    // The loaded check avoids unloading a form that has already been unloaded elsewhere.
    if (form_ != nullptr && form_->loaded()) ui::App().Unload(*form_);
}

void MoveSeriesDialog::SeriesName(const std::string& text) {
    form_->Get("lblTxtExpression").caption = text;
}
void MoveSeriesDialog::SourceGroupName(const std::string& text) {
    form_->Get("lblTxtGroup").caption = text;
}
// The order of the calls decides the result: the first name added is index 0, the second index 1.
void MoveSeriesDialog::AddTargetGroupName(const std::string& text) {
    form_->Get<ui::ListBox>("lstGroup").AddItem(text);
}

std::int16_t MoveSeriesDialog::GetTargetIndex() {
    // Reset for each showing, so an OK from an earlier call cannot count for this one.
    isAccepted_ = false;
    auto& list = form_->Get<ui::ListBox>("lstGroup");
    // The first group is preselected, so OK without a choice returns 0.
    if (list.list_count() > 0) list.SetListIndex(0);
    form_->Show(true);
    // Cancel and the close box give -1, which callers must check before using the result as an
    // index.
    return isAccepted_ ? static_cast<std::int16_t>(list.list_index()) : std::int16_t{-1};
}

}  // namespace quorin::chart
