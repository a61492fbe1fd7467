// frmUpdate: recalculates the transformation series of one bank and version that depend on a
// criterion series (or that it depends on), and writes the dependency map file.
#include <array>
#include <cctype>
#include <memory>
#include <string>

#include "frontend/dialogs/banks/bank_form_parts.h"
#include "frontend/dialogs/common/dialog_controls.h"
#include "frontend/dialogs/series_ops/series_ops_dialogs.h"
#include "frontend/session/server_calls.h"
#include "frontend/session/text_routines.h"
#include "platform/ui/common_dialog.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/message_box.h"
#include "platform/ui/services.h"
#include "platform/ui/ui_app.h"

namespace quorin::frontend::dialogs {
namespace {

using ui::ControlKind;

// The cast to unsigned char is needed because tolower is undefined for negative values, which a
// plain char can hold for characters outside ASCII.
std::string Lower(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Applied to both sides of a comparison, so that bank names, version names and the NO.MAP marker
// match in any mix of case.
std::string Upper(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// What the window keeps between its events.
struct update_state {
    // The server's current series version. Load reads it before the first FillVersions, which
    // looks it up in the list.
    std::string current_version;
    // The bank whose versions are listed now, or -1 before the first fill. Choosing the same bank
    // again then costs no server calls.
    int bank_index = -1;
    // The version last chosen; choosing it again leaves the criterion series alone.
    int version_index = -1;
};

// The versions of the bank that hold series; the current series version chosen, else the
// first. A bank without versions, or whose versions hold no series, disables the list.
void FillVersions(ui::Form& form, DialogEnvironment& env, update_state& state) {
    auto& banks = form.Get<ui::ComboBox>("lstBank");
    auto& versions = form.Get<ui::ComboBox>("lstVersion");
    // The old pointer is saved and put back at the end, so a pointer set by the caller survives
    // the fill.
    const int previous_pointer = form.mouse_pointer;
    form.mouse_pointer = ui::PointerHourglass;
    versions.Clear();
    // An earlier bank without series may have left the list disabled.
    versions.SetEnabled(true);
    bool empty_bank = false;
    const std::vector<std::string> held =
        VersionsHoldingSeries(env.session, SelectedItem(form, "lstBank"), empty_bank, [&form] {
            // This callback runs once for each version that cannot be checked, so the message can
            // appear several times in one fill.
            platform::ShowMessageBox("Communication Error occurred checking Version Objects.",
                                     form.caption, platform::BoxOk | platform::BoxIconWarning);
        });
    for (const std::string& version : held)
        versions.AddItem(version);
    if (held.empty()) {
        // The placeholder only explains why there is nothing to choose. The disabled list is the
        // sign by which the other handlers know that it is not a version, so the two must go
        // together.
        versions.AddItem(empty_bank ? "(empty bank)" : "(no series in bank)");
        versions.SetListIndex(0);
        versions.SetEnabled(false);
    } else {
        const int current = versions.FindItem(state.current_version);
        versions.SetListIndex(current >= 0 ? current : 0);
    }
    // Recorded after the selection is final, so that the Click handlers of both lists can tell a
    // new choice from a repeated one.
    state.bank_index = banks.list_index();
    state.version_index = versions.list_index();
    form.mouse_pointer = previous_pointer;
}

void DesignUpdate(ui::Form& form, DialogEnvironment& env) {
    form.caption = "Update Transformation Series";
    form.border_style = 3;
    form.Resize(7600, 4700);
    // Shared, because the handlers that use it run after this function has returned.
    auto state = std::make_shared<update_state>();
    auto pattern = AddPatternButtons(form, env, DialogSetup("Update", form.caption), 6180, 120);
    const int left = 2700, width = 2000;
    Place<ui::Label>(form, ControlKind::Label, "lblBank", LabelLeft, 150, 2500, 300, "&Bank:");
    auto& banks =
        Place<ui::ComboBox>(form, ControlKind::ComboBox, "lstBank", left, 120, width, 330);
    banks.style = 2;
    Place<ui::Label>(form, ControlKind::Label, "lblVersion", LabelLeft, 570, 2500, 300,
                     "&Version:");
    auto& versions =
        Place<ui::ComboBox>(form, ControlKind::ComboBox, "lstVersion", left, 540, width, 330);
    versions.style = 2;
    LabelledBox(form, "txtSeries", "Criterion &Series (optional):", 960, left, width);
    auto& index = IndexButton(form, 945, " &Index...", "btnIndex", 4800);
    auto& frame = Place<ui::Frame>(form, ControlKind::Frame, "fraDepend", 120, 1440, 5880, 960,
                                   "Update For Series");
    auto& yes = Place<ui::OptionButton>(form, ControlKind::OptionButton, "optDependYes", 120, 240,
                                        5500, 300, "That &Depend On Criterion Series", &frame);
    Place<ui::OptionButton>(form, ControlKind::OptionButton, "optDependNo", 120, 570, 5500, 300,
                            "That Criterion Series De&pend On", &frame);
    yes.SetValue(true);
    auto& execute = Check(form, "chkExecute", "&Update Series Values", 2520, 1);
    auto& create = Check(form, "chkCreateMap", "&Create Dependency Map File", 2880, 1);
    LabelledBox(form, "txtMapFile", "Dependency &Map File:", 3300, left, width)
        .SetText("update.map");
    form.Get("lblMapFile").caption = "Dependency &Map File:";
    auto& files = IndexButton(form, 3285, "&Files...", "btnFiles", 4800);
    Check(form, "chkSaveOpts", "Save Command &Options", 3780, 0);
    TabOrder(form, {"lstBank", "lstVersion", "txtSeries", "btnIndex", "optDependYes", "optDependNo",
                    "chkExecute", "chkCreateMap", "txtMapFile", "btnFiles", "chkSaveOpts", "btnOK",
                    "btnCancel", "btnGenOptions"});

    // At least one of the two stays checked; the map file's controls follow its box.
    execute.events.Click = [&execute, &create] {
        // Each handler acts on its own box becoming 0 and only ever sets the other to 1, so the
        // two cannot keep switching each other.
        if (execute.value() == 0) create.SetValue(1);
    };
    create.events.Click = [&form, &execute, &create] {
        if (create.value() == 0) execute.SetValue(1);
        const bool on = create.value() == 1;
        for (const char* name : {"lblMapFile", "txtMapFile", "btnFiles"})
            form.Get(name).SetEnabled(on);
    };
    banks.events.Click = [&form, &env, &banks, state] {
        if (banks.list_index() < 0 || banks.list_index() == state->bank_index) return;
        FillVersions(form, env, *state);
    };
    versions.events.Click = [&form, &versions, state] {
        // A disabled list holds just the placeholder, which must not count as a new version.
        if (!versions.enabled() || versions.list_index() == state->version_index) return;
        state->version_index = versions.list_index();
        form.Get<ui::TextBox>("txtSeries").SetText("");
    };
    index.events.Click = [&form, &env, &banks, &versions] {
        // The selector belongs to the environment and not to this window, so its fields are set
        // again before each pick.
        env.selector.kind = 2;
        env.selector.bank_scope = 1;
        env.selector.flags = 6;
        std::string result = env.pick ? env.pick(env.selector) : std::string();
        auto& box = form.Get<ui::TextBox>("txtSeries");
        // An empty result, also the outcome when no pick function is set, leaves bank, version and
        // series as they were.
        if (!result.empty()) {
            // The first picked name alone decides the bank and version; the others add only their
            // series names.
            const std::string first = NthField(1, result, ',');
            const std::string bank = Upper(BankPart(first));
            if (!bank.empty() && Upper(SelectedItem(form, "lstBank")) != bank) {
                // The bank is settled before the version, because a version can only be found in
                // the list of its own bank. A bank that is not listed leaves the selection
                // unchanged.
                for (int i = 0; i < banks.list_count(); ++i)
                    if (Upper(banks.List(i)) == bank) banks.SetListIndex(i);
            }
            const std::string version = Upper(VersionPart(first));
            if (!version.empty() && versions.enabled()) {
                for (int i = 0; i < versions.list_count(); ++i)
                    if (Upper(versions.List(i)) == version) versions.SetListIndex(i);
            }
            // The names are reduced to their base names and joined again, so GDP and CPI end up as
            // "gdp,cpi". The box is filled last because the version list's Click handler clears
            // it.
            std::string names;
            for (int k = 1; k <= CountFields(result, ','); ++k) {
                if (!names.empty()) names += ",";
                names += BaseObjectName(Trim(NthField(k, result, ',')));
            }
            box.SetText(Lower(names));
        }
        if (box.CanTakeFocus()) form.SetFocus(box);
    };
    files.events.Click = [&form] {
        ChooseFileInto(form, "txtMapFile", ui::FileHideReadOnly, "Dependency Map File",
                       "Map Files (*.MAP)|*.map|All Files (*.*)|*.*");
    };
    // The state is reset through the shared pointer, so every handler sees the fresh values, and a
    // bank index of -1 lets the versions be filled again below.
    form.events.Load = [&form, &env, pattern, state] {
        env.InitAppearance(form);
        form.help_context_id = 7000;
        pattern->Begin();
        *state = update_state{};
        // The saved settings are read by position: direction, execute, map file. Each is used only
        // if the list is long enough, so a short list leaves the remaining controls as they are.
        const SettingsList list = ReadSettingsList(env.session, "Update");
        if (!list.empty()) {
            if (list.FieldCount() >= 1 && Trim(list.Text(1)) == "0")
                form.Get<ui::OptionButton>("optDependNo").SetValue(true);
            if (list.FieldCount() >= 2)
                form.Get<ui::CheckBox>("chkExecute").SetValue(list.Integer(2) == 1 ? 1 : 0);
            if (list.FieldCount() >= 3) {
                const std::string map = UnquotePath(list.Text(3));
                // This marker stands for no map file. It only unticks the box; the file name
                // already shown stays for later use.
                if (Upper(map) == "NO.MAP") {
                    form.Get<ui::CheckBox>("chkCreateMap").SetValue(0);
                } else {
                    form.Get<ui::TextBox>("txtMapFile").SetText(map);
                }
            }
        }
        std::int16_t status = 0;
        state->current_version = Trim(ServerAssign(env.session, "Current Series Version", status));
        if (!FillBankList(env.session, form, "lstBank", 1,
                          "Error occurred retrieving list of\r\nwriteable Banks to Update."))
            return;
        // If the bank list's Click handler has already filled the versions, the bank index is no
        // longer negative and a second round of server calls is avoided.
        if (form.Get<ui::ComboBox>("lstBank").list_index() >= 0 && state->bank_index < 0)
            FillVersions(form, env, *state);
    };
    form.Get("btnOK").events.Click = [&form, &env, pattern] {
        // Stops the placeholder text from being sent as a version.
        if (!form.Get("lstVersion").enabled()) {
            pattern->ShowValidationError(form, "No Series objects exist in the selected Bank.",
                                         "lstBank");
            return;
        }
        OptionText options;
        options.AddSwitch("Depend", form.Get<ui::OptionButton>("optDependYes").value());
        options.AddSwitch(" Execute", Checked(form, "chkExecute"));
        // There are three outcomes: an unticked box sends " Map No", a ticked box with a name
        // sends that name as a server path, and a ticked box without a name sends no map option.
        if (!Checked(form, "chkCreateMap")) {
            options.Add(" Map No");
        } else if (!BoxText(form, "txtMapFile").empty()) {
            options.Add(" Map=" + env.ServerPath(BoxText(form, "txtMapFile")));
        }
        // The criterion series is optional and comes last. Bank MAIN, version 2 and series gdp
        // give " MAIN Version=2 gdp".
        std::string arguments =
            " " + SelectedItem(form, "lstBank") + " Version=" + SelectedItem(form, "lstVersion");
        if (!BoxText(form, "txtSeries").empty()) arguments += " " + BoxText(form, "txtSeries");
        pattern->Ok(form, options.text(), arguments);
    };
}

}  // namespace

// Asks the server for the bank's version names, then once more for each version to count its
// series, and keeps the versions with at least one in the server's order. The calls grow with the
// number of versions, which is why FillVersions shows the hourglass.
std::vector<std::string> VersionsHoldingSeries(ServerSession& session, const std::string& bank,
                                               bool& empty_bank,
                                               const std::function<void()>& on_failure) {
    std::vector<std::string> held;
    std::int16_t count = 0, status = 0;
    const std::string names = ServerEnumBank(session, 0, bank, "", count, status);
    // A failed call and a bank without versions are reported alike, as an empty bank, and
    // on_failure is not called for either.
    empty_bank = status != 0 || count <= 0;
    if (empty_bank) return held;
    for (int k = 1; k <= count; ++k) {
        const std::string version = Trim(NthField(k, names, ','));
        std::int16_t series = 0, series_status = 0;
        ServerEnumBank(session, 2, bank, version, series, series_status);
        // A version that cannot be checked is reported and then treated as holding no series. The
        // loop goes on, so the other versions are still found.
        if (series_status != 0) {
            if (on_failure) on_failure();
            series = 0;
        }
        if (series > 0) held.push_back(version);
    }
    return held;
}

void RegisterUpdateForm(DialogEnvironment& env) {
    ui::App().RegisterForm(UpdateFormName, [&env](ui::Form& f) { DesignUpdate(f, env); });
}

}  // namespace quorin::frontend::dialogs
