// SetGenOptions laid out in twips: frequency list, decimals and periods, the option groups and
// the open banks side by side, where OK applies below (general_options_form.h).
#include "frontend/dialogs/options/general_options_form.h"

#include <array>
#include <memory>

#include "client/srv_dialog_words.h"
#include "frontend/dialogs/options/frequency_forms.h"
#include "frontend/dialogs/options/set_report_form.h"
#include "frontend/session/execute_loop.h"
#include "frontend/session/server_calls.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/message_box.h"
#include "platform/ui/services.h"
#include "platform/ui/ui_app.h"

namespace quorin::frontend::options {

namespace {

// Builds the dialog that collects a frequency, a period and report decimals, and on OK either
// leaves them as text in the caller's option slots or sends them to the engine as SET commands.
// The design function creates the controls and one shared remembered record. The Load handler
// fills that record from the panels and the Report setting, and GenOk compares the controls with
// it to find what changed. The form's handlers hold the record, so hiding the form keeps the
// values, while unloading it makes the next load read the panels again.
constexpr int MaxDecimalDigits = 3;
constexpr int CurrentCommand = 0;
constexpr int QuorinDefaults = 1;

// Index 0 opens the frequency dialog, the others their class dialog.
constexpr std::array<const char*, 10> OptionGroups = {
    "Frequency", "Calculation", "Calendar", "Conversion", "Databank",
    "Report",    "Savefile",    "Syntax",   "File",       "Screen"};
// Runs parallel to OptionGroups: the row picked in lstOptionGroup is the index here, so both
// arrays must keep the same order. Row 5, "Report", opens SetReportFormName.
constexpr std::array<const char*, 10> GroupForms = {
    SetFrequencyFormName, "SetCalculation", "SetCalendar", "SetConversion", "SetDatabank",
    SetReportFormName,    "SetSavefile",    "SetSyntax",   "SetFile",       "SetScreen"};

// What the dialog showed last: the controls return to it on Cancel and after a failed SET.
struct remembered {
    // Stays -1 when the frequency panel's caption names no entry; Restore then leaves the list's
    // selection alone.
    int frequency = -1;
    std::string decimals = "2";
    std::string first_period;
    std::string last_period;
    // Doubles as the control index of the optTarget button to switch on, so its values must match
    // the indexes given in DesignGenOptionsForm.
    int target = CurrentCommand;
};

ui::TextBox& Box(ui::Form& form, const char* name) {
    return form.Get<ui::TextBox>(name);
}

void Restore(ui::Form& form, const remembered& r) {
    Box(form, "txtDecimals").SetText(r.decimals);
    Box(form, "txtFirstPer").SetText(r.first_period);
    Box(form, "txtLastPer").SetText(r.last_period);
    if (r.frequency >= 0) form.Get<ui::ListBox>("lstFrequency").SetListIndex(r.frequency);
    form.Get<ui::OptionButton>("optTarget", r.target).SetValue(true);
}

// Clears the list before asking the engine, so after a failure it is empty rather than out of
// date. A count of zero gets the same warning as an error status.
void FillBanks(ui::Form& form, ServerSession& session) {
    auto& banks = form.Get<ui::ListBox>("lstBank");
    banks.Clear();
    std::int16_t count = 0;
    std::int16_t first_is_user = 0;
    std::int16_t status = 0;
    const std::string names = ServerEnumItem(session, 0, count, first_is_user, status);
    if (status != 0 || count <= 0) {
        platform::ShowMessageBox("Error occurred retrieving list of Open Banks.", form.caption,
                                 platform::BoxOk | platform::BoxIconWarning);
        return;
    }
    // The names come back as one comma-separated string and NthField counts from 1, hence the loop
    // from 1 to count inclusive.
    for (int i = 1; i <= count; ++i)
        banks.AddItem(Trim(NthField(i, names, ',')));
}

// Row 0, no selection (-1) and an index past the table lead to the frequency dialog. Nothing opens
// when the form has no registered design or when there are no command slots to fill.
void ShowGroup(ui::Form& form, OptionDialogMode& mode) {
    const int group = form.Get<ui::ListBox>("lstOptionGroup").list_index();
    const char* name = group >= 1 && group < static_cast<int>(GroupForms.size())
                           ? GroupForms[static_cast<std::size_t>(group)]
                           : SetFrequencyFormName;
    if (!ui::App().HasDesign(name) || mode.command_slots == nullptr) return;
    // A non-null option_slots puts the opened dialog in slot mode, where it fills the command's
    // slots instead of sending SET. It has to be set before the form loads and reset once the form
    // is gone, or a dialog opened later from the menu would fill slots too.
    mode.option_slots = mode.command_slots;
    ui::App().LoadForm(name).Show(true);
    // Looked up again by name because the dialog may already have been unloaded while it was
    // showing.
    if (ui::Form* still = ui::App().FindForm(name)) ui::App().Unload(*still);
    mode.option_slots = nullptr;
    form.SetFocus(form.Get("lstOptionGroup"));
}

// Sends one SET of the defaults; false (after its warning) when the engine refused it.
bool SendDefault(ServerSession& session, const std::string& text, const char* failure,
                 const std::string& caption) {
    // The dialogs' words are turned into the engine's here, so "Report Decimals 5" goes out as
    // "Set Report PLACES 5;".
    std::string command = client::ApplyDialogWords("Set " + text + ";");
    // Starts at a value other than 0, so success is reported only if the call itself sets 0.
    std::int16_t mode = -1;
    ExecuteCommand(session, command, 0, mode);
    if (mode == 0) return true;
    platform::ShowMessageBox(failure, caption, platform::BoxOk | platform::BoxIconWarning);
    return false;
}

// Works in two stages: it first builds the frequency, period and report texts, where an empty text
// means nothing to set, then stores or sends them. The early returns come before any slot or
// remembered value changes, so a refusal leaves the dialog open with its state intact.
void GenOk(ui::Form& form, ServerSession& session, OptionDialogMode& mode, remembered& r) {
    auto& first = Box(form, "txtFirstPer");
    if (Trim(first.text()).empty()) {
        platform::ShowMessageBox("Please enter the First Period.", form.caption,
                                 platform::BoxOk | platform::BoxIconError);
        form.SetFocus(first);
        return;
    }
    const int entry = form.Get<ui::ListBox>("lstFrequency").list_index();
    std::string frequency;
    // An entry equal to the remembered one yields no text, so confirming an unchanged Periodic
    // does not ask for the number of periods again.
    if (entry != r.frequency && entry >= 0) {
        frequency = FrequencyEntries[static_cast<std::size_t>(entry)];
        if (entry == PeriodicEntry) {
            ui::Form& periods = ui::App().LoadForm(NumPeriodsFormName);
            periods.Show(true);
            // The count has to be read before the form is unloaded. With 6 typed the text becomes
            // "Periodic 6"; a cancelled count abandons the whole OK.
            ui::Form* still = ui::App().FindForm(NumPeriodsFormName);
            const bool ok = still != nullptr && still->tag == "OK";
            if (ok) frequency += " " + still->Get<ui::TextBox>("txtPeriods").text();
            if (still != nullptr) ui::App().Unload(*still);
            if (!ok) return;
        }
    }
    // An empty set of slots to read from when no command dialog supplied any; static because the
    // reference below must not refer to a temporary.
    static const CommandOptionSlots no_slots;
    const CommandOptionSlots& slots = mode.command_slots ? *mode.command_slots : no_slots;
    // Starts from the text already in the slot, so report settings made through the group dialog
    // survive and just the decimals part is replaced.
    std::string report = slots.slot[ReportSlot];
    const std::string decimals = Trim(Box(form, "txtDecimals").text());
    if (!decimals.empty() && decimals != r.decimals)
        report = ReportSlotWithDecimals(report, decimals);
    std::string period;
    const std::string last = Trim(Box(form, "txtLastPer").text());
    // A change in either box sends both periods, since the text has to carry the pair: with "1995"
    // typed over the first and "2000" untouched it is "1995 2000". An empty last period leaves the
    // first alone in the text.
    if (first.text() != r.first_period || Box(form, "txtLastPer").text() != r.last_period) {
        period = Trim(first.text());
        if (!last.empty()) period += " " + last;
    }
    r.target = form.Get<ui::OptionButton>("optTarget", QuorinDefaults).value() ? QuorinDefaults
                                                                               : CurrentCommand;
    form.tag = "OK";
    if (r.target == CurrentCommand) {
        // The remembered frequency, periods and decimals are not updated on this path. They still
        // describe the session, so a later OK with the same entries finds the same differences and
        // fills the slots again. An unchanged frequency or period empties its slot.
        if (mode.command_slots != nullptr) {
            mode.command_slots->slot[FrequencySlot] = frequency;
            mode.command_slots->slot[PeriodSlot] = period;
            mode.command_slots->slot[ReportSlot] = report;
        }
    } else {
        // The SETs are independent: a refused one does not stop the next, and those already
        // accepted stay in force.
        bool failed = false;
        bool sent = false;
        if (!frequency.empty()) {
            if (SendDefault(session, "Frequency " + frequency, "Could not Set Frequency.",
                            form.caption)) {
                // Remembered at once, so that if the period is refused afterwards, Restore shows
                // the frequency the engine now has.
                r.frequency = entry;
                RefreshPanel(mode.panels.show_frequency);
                sent = true;
            } else {
                failed = true;
            }
        }
        if (!period.empty()) {
            if (SendDefault(session, "Period " + period, "Could not Set Period.", form.caption))
                sent = true;
            else
                failed = true;
        }
        // Runs after a frequency change as well as a period change. The panels are refreshed first
        // and then read back, so the boxes and the remembered values show the period as the panels
        // give it, not as it was typed.
        if (sent) {
            RefreshPanel(mode.panels.show_period);
            r.first_period = PanelText(mode.panels.first_period);
            r.last_period = PanelText(mode.panels.last_period);
            first.SetText(r.first_period);
            Box(form, "txtLastPer").SetText(r.last_period);
        }
        if (!report.empty()) {
            if (SendDefault(session, report, "Could not Set Report Decimals.", form.caption))
                r.decimals = decimals.empty() ? r.decimals : decimals;
            else
                failed = true;
        }
        if (failed) {
            // Accepted values were remembered above, so this undoes the refused entries and keeps
            // the form open for another try.
            Restore(form, r);
            return;
        }
    }
    form.Hide();
}

}  // namespace

std::string ReportSlotWithDecimals(const std::string& slot, const std::string& decimals) {
    if (slot.empty()) return "Report Decimals " + decimals;
    // The search uses an upper-case copy and the cut is made in the original, which keeps the
    // spelling of the rest. In "Report Width 79 decimals 2" the word is found at 16, so the head
    // is "Report Width 79 " and the result "Report Width 79 Decimals 4".
    const std::size_t at = UpperCase(slot).find("DECIMALS");
    const std::string head = at == std::string::npos ? slot + " " : slot.substr(0, at);
    return head + "Decimals " + decimals;
}

void DesignGenOptionsForm(ui::Form& form, ServerSession& session, OptionDialogMode& mode) {
    form.caption = "General Options";
    form.help_context_id = 15000;
    form.border_style = 3;
    form.left = 1200;
    form.top = 1200;
    form.Resize(8520, 4500);
    // Shared by the handlers that capture it by value, which keeps it alive after this function
    // returns.
    auto r = std::make_shared<remembered>();

    auto label = [&form](const char* name, const char* caption, int left, int top) {
        Place<ui::Label>(form, ui::ControlKind::Label, name, left, top, 1800, 260).caption =
            caption;
    };
    label("lblFrequency", "&Frequency:", 120, 120);
    auto& list =
        Place<ui::ListBox>(form, ui::ControlKind::ListBox, "lstFrequency", 120, 400, 1800, 2500);
    label("lblDecimals", "&Decimals:", 2100, 120);
    auto& decimals =
        Place<ui::TextBox>(form, ui::ControlKind::TextBox, "txtDecimals", 2100, 400, 720, 330);
    auto& spin = Place<ui::SpinButton>(form, ui::ControlKind::SpinButton, "spnDecimals", 2820, 400,
                                       255, 330);
    label("lblFirstPer", "F&irst Period:", 2100, 900);
    auto& first =
        Place<ui::TextBox>(form, ui::ControlKind::TextBox, "txtFirstPer", 2100, 1180, 1440, 330);
    label("lblLastPer", "&Last Period:", 2100, 1680);
    auto& last =
        Place<ui::TextBox>(form, ui::ControlKind::TextBox, "txtLastPer", 2100, 1960, 1440, 330);
    label("lblOptionGroup", "Option &Groups:", 3720, 120);
    auto& groups =
        Place<ui::ListBox>(form, ui::ControlKind::ListBox, "lstOptionGroup", 3720, 400, 2100, 2500);
    label("lblBank", "Open &Banks:", 6000, 120);
    Place<ui::ListBox>(form, ui::ControlKind::ListBox, "lstBank", 6000, 400, 2400, 2500);
    auto& set = Place<ui::CommandButton>(form, ui::ControlKind::CommandButton, "cmdSet", 3720, 3000,
                                         1200, 400);
    set.caption = "&Set...";
    auto& open = Place<ui::CommandButton>(form, ui::ControlKind::CommandButton, "cmdOpen", 6000,
                                          3000, 1200, 400);
    open.caption = " &Open...";
    auto& target =
        Place<ui::Frame>(form, ui::ControlKind::Frame, "fraTarget", 120, 3000, 3420, 1300);
    target.caption = "Apply To";
    Place<ui::OptionButton>(form, ui::ControlKind::OptionButton, "optTarget", 120, 300, 3000, 300,
                            &target, CurrentCommand)
        .caption = "&Current Command";
    Place<ui::OptionButton>(form, ui::ControlKind::OptionButton, "optTarget", 120, 660, 3000, 300,
                            &target, QuorinDefaults)
        .caption = "&QUORIN Defaults";
    auto& ok = Place<ui::CommandButton>(form, ui::ControlKind::CommandButton, "cmdOK", 5760, 3600,
                                        1200, 400);
    ok.caption = "OK";
    ok.SetDefault(true);
    auto& cancel = Place<ui::CommandButton>(form, ui::ControlKind::CommandButton, "cmdCancel", 7080,
                                            3600, 1200, 400);
    cancel.caption = "Cancel";
    cancel.SetCancel(true);

    DigitsOnly(decimals, MaxDecimalDigits);
    // The digit filter lets three digits through, so the upper limit is applied on leaving the
    // box: 35 becomes 20, and an empty box becomes 0.
    decimals.events.LostFocus = [&decimals] {
        long value = 0;
        if (Trim(decimals.text()).empty())
            decimals.SetText("0");
        else if (ParseWhole(decimals.text(), value) && value > MaxDecimals)
            decimals.SetText(std::to_string(MaxDecimals));
    };
    // Steps that would leave the range 0 to MaxDecimals are ignored, and text that is not a whole
    // number counts as 0. The lambda is copied into both spin handlers because the local goes out
    // of scope.
    auto step = [&decimals](int by) {
        long value = 0;
        if (!ParseWhole(decimals.text(), value)) value = 0;
        if ((by > 0 && value >= MaxDecimals) || (by < 0 && value <= 0)) return;
        decimals.SetText(std::to_string(value + by));
        decimals.SetSelStart(static_cast<int>(decimals.text().size()));
    };
    spin.events.SpinUp = [step] { step(1); };
    spin.events.SpinDown = [step] { step(-1); };
    for (ui::TextBox* box : {&first, &last})
        box->events.GotFocus = [box] {
            box->SetSelStart(0);
            box->SetSelLength(static_cast<int>(box->text().size()));
        };
    set.events.Click = [&form, &mode] { ShowGroup(form, mode); };
    groups.events.DblClick = [&form, &mode] { ShowGroup(form, mode); };
    open.events.Click = [&form, &session, &mode] {
        // The panel's hook runs before the list is read, so a change it makes to the open banks
        // shows up straight away.
        RefreshPanel(mode.panels.open_banks);
        FillBanks(form, session);
    };
    ok.events.Click = [&form, &session, &mode, r] { GenOk(form, session, mode, *r); };
    cancel.events.Click = [&form, r] {
        form.tag = "Cancel";
        form.SetFocus(form.Get("txtDecimals"));
        form.Hide();
        // Cancel hides the form without unloading it, so the controls must be put back here or the
        // next showing would open with the abandoned entries.
        Restore(form, *r);
    };
    // Fills the lists before the remembered values, because the remembered frequency is the index
    // selected in the filled list. Restore comes last and copies the record into the controls.
    form.events.Load = [&form, &session, &mode, &list, &groups, r] {
        mode.InitForm(form);
        AddFrequencyEntries(list);
        SelectFrequencyItem(list, PanelText(mode.panels.frequency));
        r->frequency = list.list_index();
        const std::string report = GetOptionSetting(session, "Report");
        // The decimals are the fourth field of the semicolon-separated Report setting; 2 is used
        // when the setting comes back empty.
        r->decimals = report.empty() ? "2" : NthField(4, report, ';');
        r->first_period = PanelText(mode.panels.first_period);
        r->last_period = PanelText(mode.panels.last_period);
        r->target = CurrentCommand;
        for (const char* group : OptionGroups)
            groups.AddItem(group);
        groups.SetListIndex(0);
        FillBanks(form, session);
        Restore(form, *r);
    };
}

void RegisterGenOptionsForm(ServerSession& session, OptionDialogMode& mode) {
    // The callback keeps references to session and mode, so both must outlive the registration. It
    // runs the design for each new form, giving each its own remembered record.
    ui::App().RegisterForm(SetGenOptionsFormName, [&session, &mode](ui::Form& form) {
        DesignGenOptionsForm(form, session, mode);
    });
}

}  // namespace quorin::frontend::options
