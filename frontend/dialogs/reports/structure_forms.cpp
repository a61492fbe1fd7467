// frmStructure and frmDocument: editing the documentation structure of an object type, and
// documenting objects field by field with the values that structure allows. The dump, the
// checks and the command texts are structure_text's; these windows mirror the records.
#include <array>
#include <cctype>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include "frontend/dialogs/banks/bank_form_parts.h"
#include "frontend/dialogs/common/dialog_controls.h"
#include "frontend/dialogs/reports/report_dialogs.h"
#include "frontend/dialogs/reports/structure_text.h"
#include "frontend/session/execute_loop.h"
#include "frontend/session/server_calls.h"
#include "frontend/session/text_routines.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/message_box.h"
#include "platform/ui/services.h"
#include "platform/ui/ui_app.h"

namespace quorin::frontend::dialogs {
namespace {

using ui::ControlKind;

constexpr int StructureKind = 28;
// Placed in the field list as its sole item when a type has no structure. The OK handler of the
// document window compares the selected item with this text to refuse the command.
constexpr const char* NoStructure = "(no structure)";

// What the two windows share: the structure window shown from the document window hides
// instead of unloading, and its loading selects no type.
struct structure_link {
    // Set by the document window before it loads the structure window and cleared once the modal
    // showing ends. Load and CloseStructure read it.
    bool sub_dialog = false;
};

// The records are the master copy of the edited structure. The list and the edit boxes are
// refreshed from them, and user edits are written straight back.
struct structure_state {
    // A fixed set of StructureFieldCount slots. Unused ones are blank records, not absent ones.
    StructureFields fields;
    // Index of the record in the edit boxes, and equally the row in lstNames, so it has to stay
    // within 0 and StructureFieldCount - 1.
    int current = 0;
    // True while code is filling the controls, so that their change and click handlers do not take
    // it for user input and write it back.
    bool mirroring = false;
    // The version that Reset puts back. It stays "NULL" unless the settings supply another.
    std::string kept_version = "NULL";
};

// Used when a lookup or a command fails; Refuse, with a beep and the error icon, is for input that
// cannot be accepted.
void Warn(const ui::Form& form, const std::string& text) {
    platform::ShowMessageBox(text, form.caption, platform::BoxOk | platform::BoxIconWarning);
}

void Refuse(const ui::Form& form, const std::string& text) {
    ui::Beep();
    platform::ShowMessageBox(text, form.caption, platform::BoxOk | platform::BoxIconError);
}

// The structure window also loads a structure before it is shown: no focus then.
void Focus(ui::Form& form, const char* name) {
    ui::Control& control = form.Get(name);
    if (form.visible() && control.CanTakeFocus()) form.SetFocus(control);
}

// The dump of a structure object read into records; false when there is none.
bool ReadStructure(DialogEnvironment& env, const std::string& name, const std::string& type_word,
                   StructureFields& fields) {
    std::int16_t status = 0;
    const std::string dump = DumpObjectText(env.session, StructureKind, name, status);
    // The dump is parsed only after a good status, so a failed dump leaves the caller's records as
    // they were.
    return status == 0 && ParseStructureText(dump, type_word, fields);
}

// ---- frmStructure

void ShowRecord(ui::Form& form, structure_state& state) {
    // The guard matters because the four writes below reach the same controls whose handlers store
    // into the current record.
    state.mirroring = true;
    const StructureField& f = state.fields[static_cast<std::size_t>(state.current)];
    form.Get<ui::TextBox>("txtName").SetText(f.name);
    form.Get<ui::TextBox>("txtLabel").SetText(f.label);
    form.Get<ui::ComboBox>("lstFormat").SetListIndex(f.format);
    form.Get<ui::TextBox>("txtLength").SetText(f.length);
    // With the name selected, the first key typed replaces it.
    SelectAllText(form.Get("txtName"));
    state.mirroring = false;
}

// Brings the whole window in line with the records after they were loaded, shifted, swapped or
// blanked.
void MirrorNames(ui::Form& form, structure_state& state) {
    state.mirroring = true;
    auto& names = form.Get<ui::ListBox>("lstNames");
    // SetList overwrites rows in place, so the list must already hold StructureFieldCount items.
    // The Load handler adds them.
    for (int i = 0; i < StructureFieldCount; ++i)
        names.SetList(i, state.fields[static_cast<std::size_t>(i)].name);
    names.SetListIndex(state.current);
    // Released before ShowRecord, which raises and lowers the same flag for itself.
    state.mirroring = false;
    ShowRecord(form, state);
}

// The type word comes from the type list, so a caller that changes the type has to select it
// before calling. The result lets the caller choose where to put the focus.
bool LoadStructure(ui::Form& form, DialogEnvironment& env, structure_state& state,
                   const std::string& name) {
    const std::string type = SelectedItem(form, "lstObjType");
    if (!ReadStructure(env, name, type, state.fields)) {
        Warn(form, name + " Documentation Structure Not Found.");
        return false;
    }
    state.current = 0;
    MirrorNames(form, state);
    return true;
}

// When opened from the document window, the form must stay loaded after closing, because the
// opener still reads its tag and version box. The tag tells it which button was pressed.
void CloseStructure(ui::Form& form, const structure_link& link, const char* tag) {
    if (link.sub_dialog) {
        form.tag = tag;
        form.Hide();
    } else {
        ui::App().Unload(form);
    }
}

// Each form gets its own state, while link is the one object shared with the document window.
void DesignStructure(ui::Form& form, DialogEnvironment& env, std::shared_ptr<structure_link> link) {
    form.caption = "Create Documentation Structure";
    form.border_style = 3;
    form.Resize(7800, 5300);
    auto state = std::make_shared<structure_state>();
    auto& header =
        Place<ui::Frame>(form, ControlKind::Frame, "fraFor", 120, 60, 6000, 1140, "Structure For:");
    Place<ui::Label>(form, ControlKind::Label, "lblObjType", 120, 330, 1140, 300,
                     "Object &Type:", &header);
    auto& types = Place<ui::ComboBox>(form, ControlKind::ComboBox, "lstObjType", 1260, 300, 1800,
                                      330, "", &header);
    types.style = 2;
    Place<ui::Label>(form, ControlKind::Label, "lblVersion", 120, 750, 1140, 300,
                     "&Version:", &header);
    Place<ui::TextBox>(form, ControlKind::TextBox, "txtVersion", 1260, 720, 1800, 330, "", &header)
        .SetText("NULL");
    auto& retrieve = IndexButton(form, 285, "&Retrieve", "btnRetrieve", 3300, &header);
    auto& index = IndexButton(form, 705, "Inde&x...", "btnIndex", 3300, &header);
    auto& names = Place<ui::ListBox>(form, ControlKind::ListBox, "lstNames", 120, 1320, 2400, 3720);
    auto& field = Place<ui::Frame>(form, ControlKind::Frame, "fraField", 2640, 1320, 3480, 2100,
                                   "Field Description");
    LabelledBox(form, "txtName", "&Name:", 300, 1020, 2280, &field, 120);
    LabelledBox(form, "txtLabel", "&Label:", 720, 1020, 2280, &field, 120);
    Place<ui::Label>(form, ControlKind::Label, "lblFormat", 120, 1170, 840, 300,
                     "&Format:", &field);
    auto& format = Place<ui::ComboBox>(form, ControlKind::ComboBox, "lstFormat", 1020, 1140, 1680,
                                       330, "", &field);
    format.style = 2;
    LabelledBox(form, "txtLength", "L&ength:", 1560, 1020, 900, &field, 120);
    auto& insert = IndexButton(form, 3600, "&Insert", "btnInsert", 2640);
    auto& remove = IndexButton(form, 3600, " &Delete", "btnDelete", 3960);
    auto& up = Place<ui::CommandButton>(form, ControlKind::CommandButton, "btnArrUp", 2640, 4080,
                                        585, 345, "Up");
    auto& down = Place<ui::CommandButton>(form, ControlKind::CommandButton, "btnArrDown", 3300,
                                          4080, 585, 345, "Down");
    auto& ok = Place<ui::CommandButton>(form, ControlKind::CommandButton, "btnOK", 6360, 120, 1215,
                                        375, "OK");
    ok.SetDefault(true);
    auto& cancel = Place<ui::CommandButton>(form, ControlKind::CommandButton, "btnCancel", 6360,
                                            600, 1215, 375, "Cancel");
    cancel.SetCancel(true);
    auto& reset = Place<ui::CommandButton>(form, ControlKind::CommandButton, "btnReset", 6360, 1080,
                                           1215, 375, "Re&set");
    TabOrder(form, {"lstObjType", "txtVersion", "btnRetrieve", "btnIndex", "lstNames", "txtName",
                    "txtLabel", "lstFormat", "txtLength", "btnInsert", "btnDelete", "btnArrUp",
                    "btnArrDown", "btnOK", "btnCancel", "btnReset"});

    // Selecting a row makes its record current. Selections made by MirrorNames are ignored, as is
    // a list without a selection.
    names.events.Click = [&form, &names, state] {
        if (state->mirroring || names.list_index() < 0) return;
        state->current = names.list_index();
        ShowRecord(form, *state);
    };
    // Lets the user type a name with the focus still on the list: "r" pressed on a field named
    // "Desc" gives "Descr", and the focus moves so that the next keys go into the box.
    names.events.KeyPress = [&form](int& ascii) {
        // Control characters are left to the list.
        if (ascii < 32) return;
        auto& box = form.Get<ui::TextBox>("txtName");
        box.SetText(box.text() + static_cast<char>(ascii));
        // Zero cancels the key, so the list does not act on it as well.
        ascii = 0;
        if (box.CanTakeFocus()) form.SetFocus(box);
    };
    // Ties a text box to one string member of the current record. The box name is kept as a bare
    // pointer, so callers must pass a string literal.
    auto edit = [&form, state](const char* box, std::string StructureField::*member) {
        form.Get(box).events.Change = [&form, state, box, member] {
            if (state->mirroring) return;
            state->fields[static_cast<std::size_t>(state->current)].*member = BoxText(form, box);
            // The name is also shown in the list, so that row is updated along with the record.
            // The guard keeps the list's Click handler from responding to it.
            if (member == &StructureField::name) {
                state->mirroring = true;
                form.Get<ui::ListBox>("lstNames").SetList(state->current, BoxText(form, box));
                state->mirroring = false;
            }
        };
    };
    edit("txtName", &StructureField::name);
    edit("txtLabel", &StructureField::label);
    edit("txtLength", &StructureField::length);
    format.events.Click = [&format, state] {
        if (state->mirroring) return;
        // The format is stored as its position in the list, which is filled from
        // StructureFormatNames. Reordering those names would change the meaning of the number.
        state->fields[static_cast<std::size_t>(state->current)].format = format.list_index();
    };
    retrieve.events.Click = [&form, &env, state] {
        // A structure object is named by its type in capitals, a dot and the version: Series with
        // version NULL gives "SERIES.NULL".
        const std::string name =
            UpperCase(SelectedItem(form, "lstObjType")) + "." + BoxText(form, "txtVersion");
        Focus(form, LoadStructure(form, env, *state, name) ? "txtName" : "lstObjType");
    };
    index.events.Click = [&form, &env, &types, state] {
        env.selector.kind = StructureKind;
        env.selector.bank_scope = 1;
        env.selector.flags = SelectorWithVersion;
        // Empty when the environment has no picker or when nothing was picked; either way the
        // window is left unchanged.
        const std::string result = env.pick ? env.pick(env.selector) : std::string();
        if (result.empty()) return;
        // The picker can return several names separated by commas, and just the first is loaded.
        const std::string name = NthField(1, result, ',');
        const std::string base = UpperCase(BaseObjectName(name));
        // The type has to be selected before LoadStructure, which reads it from this list. If no
        // type matches the name, the selection stays.
        for (int i = 0; i < types.list_count(); ++i)
            if (UpperCase(types.List(i)) == base) types.SetListIndex(i);
        form.Get<ui::TextBox>("txtVersion").SetText(VersionPart(name));
        LoadStructure(form, env, *state, name);
    };
    insert.events.Click = [&form, state] {
        auto& fields = state->fields;
        // Inserting shifts the records down by one slot, so it is refused while the last slot is
        // in use and would be lost.
        if (fields.back().used()) {
            Warn(form, "Maximum number of Fields is " + std::to_string(StructureFieldCount) + ".");
            return;
        }
        // Runs from the end towards the current slot so that a record is copied on before it is
        // overwritten. A, B, C with B current becomes A, blank, B, C.
        for (int i = StructureFieldCount - 1; i > state->current; --i)
            fields[static_cast<std::size_t>(i)] = fields[static_cast<std::size_t>(i - 1)];
        fields[static_cast<std::size_t>(state->current)] = StructureField{};
        MirrorNames(form, *state);
        Focus(form, "txtName");
    };
    remove.events.Click = [&form, state] {
        auto& fields = state->fields;
        // Closes the gap from the front and blanks the last slot. A, B, C with B current becomes
        // A, C, and since current does not move, C is selected next.
        for (int i = state->current; i < StructureFieldCount - 1; ++i)
            fields[static_cast<std::size_t>(i)] = fields[static_cast<std::size_t>(i + 1)];
        fields.back() = StructureField{};
        MirrorNames(form, *state);
    };
    // Moves the current record one slot up or down by swapping it with its neighbour. At either
    // end nothing happens.
    auto swap_with = [&form, state](int by) {
        const int other = state->current + by;
        if (other < 0 || other >= StructureFieldCount) return;
        std::swap(state->fields[static_cast<std::size_t>(state->current)],
                  state->fields[static_cast<std::size_t>(other)]);
        // The selection follows the moved record, so pressing the arrow again moves the same one
        // further.
        state->current = other;
        MirrorNames(form, *state);
    };
    // While an arrow button has the focus, Enter presses it rather than OK.
    for (ui::CommandButton* arrow : {&up, &down}) {
        arrow->events.GotFocus = [&ok] { ok.SetDefault(false); };
        arrow->events.LostFocus = [&ok] { ok.SetDefault(true); };
    }
    up.events.Click = [swap_with] { swap_with(-1); };
    down.events.Click = [swap_with] { swap_with(1); };
    // Blanks the records in this window and restores the version. No command is run, so the stored
    // structure is not affected.
    reset.events.Click = [&form, state] {
        state->fields = StructureFields{};
        state->current = 0;
        MirrorNames(form, *state);
        form.Get<ui::TextBox>("txtVersion").SetText(state->kept_version);
    };
    ok.events.Click = [&form, &env, state, link] {
        std::string list;
        // StructureFieldList either fills list or returns a refusal that tests true and carries
        // the field at fault, the message and whether the length is to blame.
        if (const StructureRefusal refusal = StructureFieldList(state->fields, list)) {
            // The field at fault is made current and shown before the message, so the user sees
            // what is being refused.
            state->current = refusal.field;
            MirrorNames(form, *state);
            Refuse(form, refusal.message);
            if (refusal.length) {
                Focus(form, "txtLength");
                SelectAllText(form.Get("txtLength"));
            } else {
                Focus(form, "txtName");
            }
            return;
        }
        // With no fields to define there is no command to run, and the window stays open.
        if (list.empty()) return;
        bool failed = false;
        const std::string output = env.ports.run(
            StructureCommand(BoxText(form, "txtVersion"), SelectedItem(form, "lstObjType"), list),
            0, failed);
        // The engine's own output goes into the warning, and the window stays open with the
        // records kept for another attempt.
        if (failed) {
            Warn(form, output + "\r\nStructure command failed.");
            return;
        }
        CloseStructure(form, *link, "OK");
    };
    cancel.events.Click = [&form, link] { CloseStructure(form, *link, "Cancel"); };
    form.events.Load = [&form, &env, &types, &format, &names, state, link] {
        env.InitAppearance(form);
        form.help_context_id = 6300;
        const SettingsList settings = ReadSettingsList(env.session, "Structure");
        if (!settings.empty()) {
            state->kept_version = StripQuotes(settings.Text(1));
            form.Get<ui::TextBox>("txtVersion").SetText(state->kept_version);
        }
        FillObjectTypeList(types);
        // When opened from the document window, the opener selects its own type after loading, so
        // no default is chosen here.
        if (!link->sub_dialog) types.SetListIndex(types.FindItem("Series"));
        for (const char* name : StructureFormatNames)
            format.AddItem(name);
        state->fields = StructureFields{};
        state->current = 0;
        // Gives the list one row per slot. This and the format names must be in place before
        // MirrorNames, which writes rows by position and selects a format by index.
        for (int i = 0; i < StructureFieldCount; ++i)
            names.AddItem("");
        MirrorNames(form, *state);
    };
}

// ---- frmDocument

struct document_state {
    StructureFields fields;
    // values[i] belongs to fields[i], so both are replaced together when another structure is
    // loaded.
    std::array<std::string, StructureFieldCount> values;
    // Version of the structure in use, first taken from the settings and replaced when the
    // structure window is closed with OK.
    std::string version;
    bool mirroring = false;
};

// Negative when nothing is selected; callers test for that before using it as an index.
int SelectedField(const ui::Form& form) {
    return form.Get<ui::ListBox>("lstFields").list_index();
}

void ShowField(ui::Form& form, document_state& state) {
    const int at = SelectedField(form);
    state.mirroring = true;
    // Without a structure the list still has the marker item at row 0, so the index alone is not
    // enough. The disabled value box tells that there is no field behind that row.
    if (at >= 0 && form.Get("txtValue").enabled()) {
        const StructureField& f = state.fields[static_cast<std::size_t>(at)];
        form.Get("lblFieldFormat").caption =
            std::string("Format: ") +
            StructureFormatNames[static_cast<std::size_t>(f.format < 0 ? 0 : f.format)];
        form.Get("lblFieldLength").caption = "Length: " + f.length;
        form.Get("lblFieldLabel").caption = "Label: " + f.label;
        // Restores what was entered for this field earlier. Under the guard, the Change handler
        // does not store it again.
        form.Get<ui::TextBox>("txtValue").SetText(state.values[static_cast<std::size_t>(at)]);
    }
    state.mirroring = false;
}

void LoadDocumentStructure(ui::Form& form, DialogEnvironment& env, document_state& state) {
    const std::string type = SelectedItem(form, "lstObjType");
    // Fields and values are emptied first, so that nothing typed for the former type can be sent
    // with the new one.
    state.fields = StructureFields{};
    state.values = {};
    state.mirroring = true;
    form.Get<ui::TextBox>("txtName").SetText("");
    form.Get<ui::TextBox>("txtValue").SetText("");
    state.mirroring = false;
    form.Get("fraDocFields").caption = "Documentation Fields For " + type + " Objects";
    auto& list = form.Get<ui::ListBox>("lstFields");
    list.Clear();
    for (const char* name : {"lblFieldFormat", "lblFieldLength", "lblFieldLabel"})
        form.Get(name).caption = "";
    const bool found =
        ReadStructure(env, UpperCase(type) + "." + state.version, type, state.fields);
    // Enabling comes before the selection at the end, because ShowField shows nothing while the
    // value box is disabled.
    for (const char* name : {"txtName", "btnIndex", "lstFields", "txtValue"})
        form.Get(name).SetEnabled(found);
    if (!found) {
        list.AddItem(NoStructure);
        list.SetListIndex(0);
        return;
    }
    // Blank slots get no row in the list.
    for (const StructureField& f : state.fields)
        if (!f.name.empty()) list.AddItem(f.name);
    if (list.list_count() > 0) list.SetListIndex(0);
}

// Fetches every field's value of the one object named; on the first field without one the
// box, and the values fetched so far are dropped.
void RetrieveFieldValues(ui::Form& form, DialogEnvironment& env, document_state& state) {
    const std::string type = SelectedItem(form, "lstObjType");
    const std::string object = Trim(BoxText(form, "txtName"));
    // Values are collected apart from the state and copied over in one step once the last query
    // has succeeded, so a partly fetched set is not shown.
    std::array<std::string, StructureFieldCount> fetched;
    bool complete = true;
    for (std::size_t i = 0; i < state.fields.size(); ++i) {
        state.values[i].clear();
        // An unnamed slot has nothing to ask for, and its fetched value stays empty.
        if (Trim(state.fields[i].name).empty()) continue;
        bool failed = false;
        // One query is run per named field. ExecuteNoOutput is not among the flags, since the
        // output is the value wanted.
        const std::string output =
            Trim(env.ports.run(FieldValueQuery(type, object, state.fields[i].name),
                               ExecuteNoEcho | ExecuteNoHistory, failed));
        if (failed || output.empty()) {
            Warn(form, "No Documentation found for selected Object.");
            complete = false;
            break;
        }
        // Keeps the first line of the answer: "abc\r\ndef" gives "abc". Without a line break, find
        // returns npos and the whole text is taken.
        fetched[i] = Trim(output.substr(0, output.find("\r\n")));
    }
    if (complete) {
        state.values = fetched;
        ShowField(form, state);
    }
    // Stays disabled until the name box changes again, whose Change handler decides anew.
    form.Get("btnRetrieve").SetEnabled(false);
    Focus(form, "txtValue");
}

// The key filter of the value box: the field's length and format decide.
void FilterValueKey(ui::Form& form, const document_state& state, int& ascii) {
    constexpr int Backspace = 8;
    const int at = SelectedField(form);
    // With no field selected there are no limits to apply, and Backspace must work even when the
    // box is full.
    if (at < 0 || ascii == Backspace) return;
    const StructureField& f = state.fields[static_cast<std::size_t>(at)];
    const auto& box = form.Get<ui::TextBox>("txtValue");
    // An empty or non-numeric length reads as 0, which the test below treats as no limit.
    const long length = std::strtol(f.length.c_str(), nullptr, 10);
    bool take = true;
    const char c = static_cast<char>(ascii);
    // At the limit a key is still taken if text is selected, since it replaces that text. With
    // length 5 and "12345" in the box, a sixth digit is refused unless something is selected.
    if (length > 0 && static_cast<long>(box.text().size()) >= length && box.sel_length() == 0) {
        take = false;
    } else if (c == ',' || (c >= '0' && c <= '9')) {
        take = true;
    } else if (c == '+' || c == '-') {
        // In the numeric formats a sign is accepted only at the start of the box; in an alpha
        // field it may stand anywhere.
        take = f.format == FormatAlpha || box.sel_start() == 0;
    } else if (c == '.') {
        // A decimal point is refused for integer fields alone.
        take = f.format != FormatInteger;
    } else {
        // What is left, such as letters and blanks, belongs to alpha fields.
        take = f.format == FormatAlpha;
    }
    if (!take) {
        // Setting the key to zero cancels it before it reaches the box.
        ascii = 0;
        ui::Beep();
    }
}

void DesignDocument(ui::Form& form, DialogEnvironment& env, std::shared_ptr<structure_link> link) {
    form.caption = "Document Objects";
    form.border_style = 3;
    form.Resize(7800, 5300);
    auto state = std::make_shared<document_state>();
    auto& header = Place<ui::Frame>(form, ControlKind::Frame, "fraFor", 120, 60, 6000, 1140,
                                    "Documentation For:");
    Place<ui::Label>(form, ControlKind::Label, "lblObjType", 120, 330, 1140, 300,
                     "Object &Type:", &header);
    auto& types = Place<ui::ComboBox>(form, ControlKind::ComboBox, "lstObjType", 1260, 300, 1800,
                                      330, "", &header);
    types.style = 2;
    LabelledBox(form, "txtName", "&Name(s):", 720, 1260, 3000, &header, 120);
    auto& index = IndexButton(form, 285, " &Index...", "btnIndex", 4500, &header);
    auto& retrieve = IndexButton(form, 705, " &Retrieve", "btnRetrieve", 4500, &header);
    // Nothing to retrieve until the name box holds exactly one name.
    retrieve.SetEnabled(false);
    auto& fields = Place<ui::Frame>(form, ControlKind::Frame, "fraDocFields", 120, 1320, 6000, 3780,
                                    "Documentation Fields For Series Objects");
    Place<ui::Label>(form, ControlKind::Label, "lblFields", 120, 270, 2400, 300,
                     "&Field Names:", &fields);
    auto& list = Place<ui::ListBox>(form, ControlKind::ListBox, "lstFields", 120, 570, 2400, 3000,
                                    "", &fields);
    Place<ui::Label>(form, ControlKind::Label, "lblValue", 2700, 270, 3000, 300,
                     "&Value:", &fields);
    auto& value = Place<ui::TextBox>(form, ControlKind::TextBox, "txtValue", 2700, 570, 3120, 330,
                                     "", &fields);
    Place<ui::Label>(form, ControlKind::Label, "lblFieldFormat", 2700, 1080, 3120, 300,
                     "Format:", &fields);
    Place<ui::Label>(form, ControlKind::Label, "lblFieldLength", 2700, 1440, 3120, 300,
                     "Length:", &fields);
    Place<ui::Label>(form, ControlKind::Label, "lblFieldLabel", 2700, 1800, 3120, 600,
                     "Label:", &fields);
    auto& ok = Place<ui::CommandButton>(form, ControlKind::CommandButton, "btnOK", 6360, 120, 1215,
                                        375, "OK");
    ok.SetDefault(true);
    auto& cancel = Place<ui::CommandButton>(form, ControlKind::CommandButton, "btnCancel", 6360,
                                            600, 1215, 375, "Cancel");
    cancel.SetCancel(true);
    auto& structure = Place<ui::CommandButton>(form, ControlKind::CommandButton, "btnStructure",
                                               6360, 1080, 1215, 375, " &Structure...");
    TabOrder(form, {"lstObjType", "txtName", "btnIndex", "btnRetrieve", "lstFields", "txtValue",
                    "btnOK", "btnCancel", "btnStructure"});

    types.events.Click = [&form, &env, &types, state] {
        if (types.list_index() < 0) return;
        const int kind = ObjectKindCode(types.List(types.list_index()));
        // Reloading discards the values entered so far, so it is done only when the kind differs
        // from the selector's. The selector belongs to the environment, which is why Load presets
        // its kind.
        if (kind == env.selector.kind) return;
        env.selector.kind = kind;
        LoadDocumentStructure(form, env, *state);
    };
    list.events.Click = [&form, state] { ShowField(form, *state); };
    value.events.Change = [&form, state] {
        const int at = SelectedField(form);
        if (state->mirroring || at < 0) return;
        state->values[static_cast<std::size_t>(at)] = BoxText(form, "txtValue");
    };
    value.events.KeyPress = [&form, state](int& ascii) { FilterValueKey(form, *state, ascii); };
    // Values can be fetched for one object only, so a list such as "a,b", which counts as two
    // fields, keeps the button disabled.
    form.Get("txtName").events.Change = [&form, &retrieve] {
        retrieve.SetEnabled(!BoxText(form, "txtName").empty() &&
                            CountFields(BoxText(form, "txtName"), ',') == 1);
    };
    retrieve.events.Click = [&form, &env, state] { RetrieveFieldValues(form, env, *state); };
    index.events.Click = [&form, &env, &retrieve, state] {
        env.selector.bank_scope = 1;
        env.selector.flags = SelectorWithBank | SelectorWithVersion;
        std::string result = env.pick ? env.pick(env.selector) : std::string();
        if (result.empty()) {
            Focus(form, "txtName");
            return;
        }
        // The cast to unsigned char is needed because tolower is undefined for negative values,
        // which a plain char can hold.
        for (char& c : result)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        form.Get<ui::TextBox>("txtName").SetText(result);
        // The button's state tells whether the box now holds a single name. If so its values are
        // fetched at once; with several names the user goes on to type values for all of them.
        if (retrieve.enabled()) RetrieveFieldValues(form, env, *state);
        Focus(form, "txtValue");
    };
    structure.events.Click = [&form, &env, state, link] {
        // Must be set before LoadForm, because the Load handler of the structure window reads it.
        link->sub_dialog = true;
        ui::Form& sub = ui::App().LoadForm(StructureFormName);
        auto& sub_types = sub.Get<ui::ComboBox>("lstObjType");
        // Type and version are filled in before Retrieve is raised, since its handler builds the
        // structure name from them.
        sub_types.SetListIndex(sub_types.FindItem(SelectedItem(form, "lstObjType")));
        auto& sub_version = sub.Get<ui::TextBox>("txtVersion");
        if (!state->version.empty()) sub_version.SetText(state->version);
        // Runs the other window's own Retrieve handler, so it opens with the structure already
        // loaded.
        sub.Get("btnRetrieve").Raise("Click", sub.Get("btnRetrieve").events.Click);
        // Cleared just before the modal showing, so a tag of "OK" can only come from this one.
        sub.tag.clear();
        sub.Show(true);
        link->sub_dialog = false;
        if (sub.tag == "OK") {
            // The structure may have been stored under another version, so that version is taken
            // over and the fields are read again, which drops the values entered here.
            state->version = Trim(BoxText(sub, "txtVersion"));
            LoadDocumentStructure(form, env, *state);
            Focus(form, "txtValue");
        } else {
            // Index in the structure window sets the selector to the structure kind. Putting this
            // window's kind back keeps its own Index and the comparison in the type handler right.
            env.selector.kind = ObjectKindCode(SelectedItem(form, "lstObjType"));
        }
        // CloseStructure only hid the window, so it is unloaded here. It is looked up by name
        // again because it may already have been closed for good.
        if (ui::Form* still = ui::App().FindForm(StructureFormName); still && still->loaded())
            ui::App().Unload(*still);
    };
    // The checks run from the structure to the names to the values, and a failed one leaves the
    // window open. It is unloaded only after the command has succeeded.
    ok.events.Click = [&form, &env, state] {
        if (SelectedItem(form, "lstFields") == NoStructure) {
            Refuse(form,
                   "Documentation Structure must be defined before Objects can be "
                   "Documented.");
            return;
        }
        const std::string names = BoxText(form, "txtName");
        if (names.empty()) {
            Refuse(form, "Please enter Object Name(s) to Document.");
            Focus(form, "txtName");
            return;
        }
        const std::string assignments = DocumentAssignments(state->fields, state->values);
        if (assignments.empty()) {
            platform::ShowMessageBox("No Documentation Field Values have been entered.",
                                     form.caption, platform::BoxOk | platform::BoxIconError);
            Focus(form, "txtValue");
            return;
        }
        bool failed = false;
        // For type Series and names "a,b" this gives "Document Series a,b (...);" with the field
        // assignments between the brackets.
        const std::string output = env.ports.run("Document " + SelectedItem(form, "lstObjType") +
                                                     " " + names + " (" + assignments + ");",
                                                 0, failed);
        if (failed) {
            Warn(form, output + "\r\nDocument command failed.");
            return;
        }
        ui::App().Unload(form);
    };
    cancel.events.Click = [&form] { ui::App().Unload(form); };
    form.events.Load = [&form, &env, &types, state] {
        env.InitAppearance(form);
        form.help_context_id = 2300;
        const SettingsList settings = ReadSettingsList(env.session, "Structure");
        state->version = settings.empty() ? "" : Trim(StripQuotes(settings.Text(1)));
        // Cleared so that a kind left behind by another window cannot equal that of the type
        // selected below, in which case its structure would not be loaded.
        env.selector.kind = -1;
        FillObjectTypeList(types);
        types.SetListIndex(types.FindItem("Series"));
    };
}

}  // namespace

void RegisterStructureForms(DialogEnvironment& env) {
    // One link is made here and captured by both builders, which is how the document window can
    // tell the structure window that it is opened from there. env is held by reference and must
    // outlive both registrations.
    auto link = std::make_shared<structure_link>();
    ui::Application& app = ui::App();
    app.RegisterForm(StructureFormName,
                     [&env, link](ui::Form& f) { DesignStructure(f, env, link); });
    app.RegisterForm(DocumentFormName, [&env, link](ui::Form& f) { DesignDocument(f, env, link); });
}

}  // namespace quorin::frontend::dialogs
