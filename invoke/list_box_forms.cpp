// frmListBox and frmMultBox laid out in twips; the answer travels in the form's Tag.
#include "invoke/list_box_forms.h"

#include "invoke/shared_routines.h"
#include "platform/ui/control.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/ui_app.h"

namespace quorin::invoke {

namespace {

// Asks one question with a form built afresh in code, and returns the chosen text. The handlers
// for OK, Cancel and the window menu only hide the form, which ends the modal Show, and only OK
// writes the tag. After Show returns, the tag is copied and the form unloaded, so the form and
// list captured by reference outlive every click. The two public functions differ just in the flag
// for one or several items.
std::string ShowListForm(const std::string& list, const std::string& title, bool multiple) {
    const int count = ListItemCount(list);
    if (count == 0) return "";
    ui::Application& app = ui::App();
    const char* name = multiple ? kMultBoxForm : kListBoxForm;
    if (ui::Form* stale = app.FindForm(name)) app.Unload(*stale);
    ui::Form& form = app.NewForm(name);
    form.caption = "Select";
    // The single list is a fixed dialog; the multiple one may be sized for long lists.
    form.border_style = multiple ? 2 : 3;
    form.Resize(4200, 3600);
    auto& items = form.Add<ui::ListBox>(ui::ControlKind::ListBox, "lstItems");
    items.left = 120, items.top = 120, items.width = 2700, items.height = 2940;
    items.multi_select = multiple ? ui::SelectExtended : ui::SelectSingle;
    auto& ok = form.Add<ui::CommandButton>(ui::ControlKind::CommandButton, "btnOK");
    ok.caption = "OK";
    ok.left = 3000, ok.top = 120, ok.width = 1000, ok.height = 375;
    ok.SetDefault(true);
    auto& cancel = form.Add<ui::CommandButton>(ui::ControlKind::CommandButton, "btnCancel");
    cancel.caption = "Cancel";
    cancel.left = 3000, cancel.top = 600, cancel.width = 1000, cancel.height = 375;
    cancel.SetCancel(true);
    PlaceForm(form);
    // Cancel and the window menu leave this value alone, so an empty tag is the answer for both.
    form.tag = "";
    ok.events.Click = [&form, &items, multiple] {
        std::string chosen;
        for (int i = 0; i < items.list_count(); ++i) {
            // With rows A, B, C and A and C selected, the multiple list gives "A,C"; the single
            // list takes just the current row.
            const bool taken = multiple ? items.Selected(i) : i == items.list_index();
            if (!taken) continue;
            if (!chosen.empty()) chosen += ",";
            chosen += items.List(i);
        }
        form.tag = chosen;
        form.Hide();
    };
    cancel.events.Click = [&form] { form.Hide(); };
    // Closing from the window menu only hides: the answer is read after the form hides.
    form.events.QueryUnload = [&form](bool& refuse, int mode) {
        // The Unload from code below must pass, so it is not refused.
        if (mode != ui::UnloadFromCode) {
            refuse = true;
            form.Hide();
        }
    };
    // Items count from 1, list rows from 0.
    for (int i = 1; i <= count; ++i)
        items.AddItem(ListItemAt(i, list));
    // With a current row from the start, OK pressed at once in the single list returns the first
    // item.
    items.SetListIndex(0);
    form.caption = title;
    app.SetMousePointer(ui::PointerDefault);
    form.Show(true);
    std::string answer = form.tag;
    app.Unload(form);
    return answer;
}

}  // namespace

std::string ShowListBox(const std::string& list, const std::string& title) {
    return ShowListForm(list, title, false);
}

std::string ShowMultBox(const std::string& list, const std::string& title) {
    return ShowListForm(list, title, true);
}

}  // namespace quorin::invoke
