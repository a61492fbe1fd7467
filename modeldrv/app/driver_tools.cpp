// The tools' shared windows: the single-series pick list of the goal search and the list
// saving through the front end's Save List dialog.
#include "frontend/dialogs/common/dialog_environment.h"
#include "frontend/dialogs/common/selector_forms.h"
#include "frontend/session/text_routines.h"
#include "modeldrv/app/driver_window.h"
#include "modeldrv/app/form_layout.h"
#include "modeldrv/core/tool_routines.h"
#include "platform/ui/form.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/ui_app.h"

namespace quorin::modeldrv {

using frontend::Trim;

// ---- frmSelectSingle

void DriverWindow::DesignSelectSingle(ui::Form& form) {
    form.caption = "Select Series ";
    form.border_style = 3;
    form.Resize(4680, 4560);
    auto& list =
        Place<ui::ListBox>(form, ui::ControlKind::ListBox, "lstSeries", 120, 120, 3135, 2550);
    auto& index =
        Place<ui::TextBox>(form, ui::ControlKind::TextBox, "txtIndex", 120, 2790, 3135, 1155);
    index.multi_line = true;
    index.locked = true;
    auto& ok = Button(form, "btnOK", "OK", 3420, 180);
    form.SetDefaultButton(&ok);
    auto& cancel = Button(form, "btnCancel", "Cancel", 3420, 660);
    form.SetCancelButton(&cancel);
    const auto show_index = [this, &form] {
        const auto& series = form.Get<ui::ListBox>("lstSeries");
        if (series.list_index() < 0) return;
        std::string text;
        if (PickItemIndexText(engine_, pick_list_, series.List(series.list_index()), text))
            form.Get<ui::TextBox>("txtIndex").SetText(text);
    };
    form.events.Load = [this, &form, show_index] {
        CenterForm(form);
        form.tag.clear();
        pick_list_ = LoadSinglePickList(engine_, pick_list_name_, false);
        form.caption = pick_list_.caption;
        auto& series = form.Get<ui::ListBox>("lstSeries");
        series.Clear();
        for (const std::string& item : pick_list_.items)
            series.AddItem(item);
        if (!pick_list_.message.empty()) {
            ShowInfo(pick_list_.message, ProgramTitle);
            return;
        }
        series.SetListIndex(0);
        show_index();
    };
    list.events.Click = show_index;
    list.events.DblClick = [&form] {
        form.tag = "OK";
        form.Hide();
    };
    form.events.QueryUnload = [&form](bool& stop, int mode) {
        if (mode != ui::UnloadFromControlMenu) return;
        stop = true;
        form.tag.clear();
        form.Hide();
    };
    ok.events.Click = [&form] {
        form.tag = "OK";
        form.Hide();
    };
    cancel.events.Click = [&form] {
        form.tag.clear();
        form.Hide();
    };
}

std::string DriverWindow::PickSingleSeries(const std::string& list_name) {
    pick_list_name_ = list_name;
    ui::App().LoadForm(SelectSingleFormName).Show(true);
    std::string chosen;
    if (ui::Form* shown = ui::App().FindForm(SelectSingleFormName)) {
        const auto& series = shown->Get<ui::ListBox>("lstSeries");
        if (shown->tag == "OK" && series.list_index() >= 0)
            chosen = series.List(series.list_index());
        ui::App().Unload(*shown);
    }
    return chosen;
}

// ---- Save List

void DriverWindow::SaveNameList(const std::string& names) {
    namespace dialogs = frontend::dialogs;
    if (!ui::App().HasDesign(dialogs::SaveListFormName)) return;
    ui::Form& dialog = ui::App().LoadForm(dialogs::SaveListFormName);
    dialog.Get<ui::CheckBox>("chkBank").SetValue(0);
    dialog.Get<ui::CheckBox>("chkVers").SetValue(0);
    dialog.Show(true);
    ui::Form* shown = ui::App().FindForm(dialogs::SaveListFormName);
    if (shown == nullptr) return;
    if (shown->tag != "OK") {
        ui::App().Unload(*shown);
        return;
    }
    save_list_form_type form;
    form.list = shown->Get<ui::TextBox>("txtList").text();
    form.label = shown->Get<ui::TextBox>("txtLabl").text();
    form.with_bank = shown->Get<ui::CheckBox>("chkBank").value() == 1;
    form.with_version = shown->Get<ui::CheckBox>("chkVers").value() == 1;
    ui::App().Unload(*shown);
    RunSaveNameList(engine_, *this, form, names, tool_flags_type{});
}

}  // namespace quorin::modeldrv
