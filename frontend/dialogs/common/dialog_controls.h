// The habits many command dialogs share on their forms: the settings list put into the
// controls at load, the data and documentation pair that keeps one box checked, and the type
// list that tells the dialog its current object kind. Works on a loaded form's controls by
// name; owns none of them.
#pragma once

#include <functional>
#include <span>
#include <string>

#include "frontend/dialogs/common/command_dialog.h"
#include "frontend/dialogs/common/object_selector.h"

namespace quorin::ui {
class Form;
}

namespace quorin::frontend::dialogs {

enum class SettingTarget {
    // The field's number; 1 checks the box.
    CheckBox,
    // The field's number is the selected index.
    ListIndex,
    // The field's text as it stands.
    Text,
};

// One row of a dialog's settings table: field k (from 1) goes to the named control.
struct SettingField {
    int field;
    const char* control;
    SettingTarget target;
};

// Each field of the table to its control, by position. An empty list leaves every control at
// its design value; a field past the list's end leaves its control too.
void ApplySettingsList(ui::Form& form, const SettingsList& list,
                       std::span<const SettingField> table);

// chkData and chkDocument: clearing either checks the other, so at least one stays checked.
void KeepDataOrDocument(ui::Form& form);
// "Data" / "Data No" then " Document" / " Document No" from the pair.
void AddDataDocumentTokens(const ui::Form& form, OptionText& options);

// The type list's handler: the kind code of the chosen text becomes `kind`; when it differs
// from the previous code, `reset_names` runs (the dialog clears its names box or sets "*.*").
void TrackObjectKind(ui::Form& form, const std::string& list, int& kind,
                     std::function<void()> reset_names);

// The bank list: the banks of the scope in the engine's order, the preselected one chosen. When
// the engine cannot give them, the box `failure` (its head, CR LF and the dialog's ending) and
// the list stays empty. True when the names came.
bool FillBankList(ServerSession& session, ui::Form& form, const std::string& list, int scope,
                  const std::string& failure);

// Shows the object selector for a request and hands back its result ("" on Cancel).
using ObjectPicker = std::function<std::string(SelectorRequest& request)>;

// An Index... button: the picker asked with the request the dialog set; a non-empty result
// goes lower-cased into the names box, which gets the focus in every case.
void FillNamesFromSelector(ui::Form& form, const std::string& names_box, SelectorRequest& request,
                           const ObjectPicker& pick);

}  // namespace quorin::frontend::dialogs
