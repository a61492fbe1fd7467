// Settings lists into controls, the data and documentation pair, the type list's kind.
#include "frontend/dialogs/common/dialog_controls.h"

#include <cctype>

#include "frontend/session/server_calls.h"
#include "frontend/session/text_routines.h"
#include "platform/ui/control.h"
#include "platform/ui/form.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/message_box.h"

namespace quorin::frontend::dialogs {

// Connects settings lists, engine answers and a loaded form's controls, which it finds by name.
// Some functions copy values once and return; others install click handlers that go on working
// after the call. Those handlers hold references to the controls and to the caller's kind, so
// these must outlive every click that can still arrive.
void ApplySettingsList(ui::Form& form, const SettingsList& list,
                       std::span<const SettingField> table) {
    if (list.empty()) return;
    for (const SettingField& row : table) {
        // Rows are tested one by one, so the table may be in any order and a short list still
        // fills the rows it covers.
        if (row.field > list.FieldCount()) continue;
        switch (row.target) {
            case SettingTarget::CheckBox:
                form.Get<ui::CheckBox>(row.control).SetValue(list.Checked(row.field) ? 1 : 0);
                break;
            case SettingTarget::ListIndex:
                form.Get<ui::ListBox>(row.control).SetListIndex(list.Integer(row.field));
                break;
            case SettingTarget::Text:
                form.Get<ui::TextBox>(row.control).SetText(list.Text(row.field));
                break;
        }
    }
}

void KeepDataOrDocument(ui::Form& form) {
    auto& data = form.Get<ui::CheckBox>("chkData");
    auto& document = form.Get<ui::CheckBox>("chkDocument");
    // Each handler acts only when its own box was just cleared. The box it sets goes to 1, which
    // passes the other handler's test, so the two cannot undo each other.
    data.events.Click = [&data, &document] {
        if (data.value() == 0) document.SetValue(1);
    };
    document.events.Click = [&data, &document] {
        if (document.value() == 0) data.SetValue(1);
    };
}

void AddDataDocumentTokens(const ui::Form& form, OptionText& options) {
    options.AddSwitch("Data", form.Get<ui::CheckBox>("chkData").value() == 1);
    // The leading space separates this switch from the one before it.
    options.AddSwitch(" Document", form.Get<ui::CheckBox>("chkDocument").value() == 1);
}

void TrackObjectKind(ui::Form& form, const std::string& list, int& kind,
                     std::function<void()> reset_names) {
    auto& types = form.Get<ui::ListBox>(list);
    types.events.Click = [&types, &kind, reset = std::move(reset_names)] {
        if (types.list_index() < 0) return;
        const int code = ObjectKindCode(types.List(types.list_index()));
        const bool changed = code != kind;
        // Stored before the reset runs, so a reset that reads the kind sees the new one.
        kind = code;
        if (changed && reset) reset();
    };
}

bool FillBankList(ServerSession& session, ui::Form& form, const std::string& list, int scope,
                  const std::string& failure) {
    auto& banks = form.Get<ui::ListBox>(list);
    std::int16_t count = 0;
    std::int16_t preselect = 0;
    std::int16_t status = 0;
    const std::string names =
        ServerEnumItem(session, static_cast<std::uint8_t>(scope), count, preselect, status);
    if (status != 0) {
        platform::ShowMessageBox(failure, form.caption, platform::BoxOk | platform::BoxIconWarning);
        return false;
    }
    for (int i = 1; i <= count; ++i)
        banks.AddItem(NthField(i, names, ','));
    // The engine's preselect counts from 1 and the list from 0, so 3 selects index 2. A value
    // outside the entries, such as 0, selects nothing.
    if (preselect >= 1 && preselect <= banks.list_count()) banks.SetListIndex(preselect - 1);
    return true;
}

void FillNamesFromSelector(ui::Form& form, const std::string& names_box, SelectorRequest& request,
                           const ObjectPicker& pick) {
    auto& box = form.Get<ui::TextBox>(names_box);
    std::string result = pick ? pick(request) : std::string();
    if (!result.empty()) {
        // The cast to unsigned char matters because tolower is undefined for negative char values.
        for (char& c : result)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        box.SetText(result);
    }
    if (box.CanTakeFocus()) form.SetFocus(box);
}

}  // namespace quorin::frontend::dialogs
