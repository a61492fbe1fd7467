// SetFrequency, NumPeriods and SetPeriod laid out in twips (frequency_forms.h).
#include "frontend/dialogs/options/frequency_forms.h"

#include <span>

#include "client/srv_dialog_words.h"
#include "frontend/dialogs/options/option_texts.h"
#include "frontend/session/execute_loop.h"
#include "frontend/session/server_calls.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/message_box.h"
#include "platform/ui/ui_app.h"

namespace quorin::frontend::options {

namespace {

// Indexed like DayNames and the chkDay array, with Monday at 0, so the three must keep the same
// order. The ampersand marks the access key: Thursday and Sunday use their second letter because
// Tuesday and Saturday already take T and S.
constexpr std::array<const char*, 7> DayCaptions = {
    "&Monday", "&Tuesday", "&Wednesday", "T&hursday", "&Friday", "&Saturday", "S&unday"};

// Both buttons are 1200 wide with a gap of 120, which is where the offset of 1320 comes from. The
// click handlers are left to the caller, which finds the buttons by name.
void AddButtons(ui::Form& form, int left, int top) {
    auto& ok = Place<ui::CommandButton>(form, ui::ControlKind::CommandButton, "cmdOK", left, top,
                                        1200, 400);
    ok.caption = "OK";
    ok.SetDefault(true);
    auto& cancel = Place<ui::CommandButton>(form, ui::ControlKind::CommandButton, "cmdCancel",
                                            left + 1320, top, 1200, 400);
    cancel.caption = "Cancel";
    cancel.SetCancel(true);
}

// A number-of-periods box (design "1") with its bar from 1 to 99.
void AddPeriodsBox(ui::Form& form, ui::Control* frame, int left, int top) {
    // With a null frame the box and bar sit directly on the form, as NumPeriods uses them;
    // otherwise left and top count from the frame.
    auto& box = Place<ui::TextBox>(form, ui::ControlKind::TextBox, "txtPeriods", left, top, 600,
                                   330, frame);
    box.SetText("1");
    auto& bar = Place<ui::ScrollBar>(form, ui::ControlKind::HScrollBar, "hsbPeriods", left + 720,
                                     top + 20, 1500, 290, frame);
    bar.min = 1;
    bar.max = 99;
    bar.large_change = 10;
    bar.SetValue(1);
    // Linked last, when the range is set and both already show 1, so the two start out in
    // agreement.
    LinkBoxAndBar(box, bar);
}

// Runs the command; false, after a box with the failure text, when the engine refused it.
bool RunOrWarn(ServerSession& session, std::string command, const ui::Form& form,
               const char* failure) {
    // Starts at a value other than 0, so the command counts as accepted only if the call itself
    // sets the mode to 0.
    std::int16_t out_mode = -1;
    ExecuteCommand(session, command, 0, out_mode);
    if (out_mode == 0) return true;
    platform::ShowMessageBox(failure, form.caption, platform::BoxOk | platform::BoxIconWarning);
    return false;
}

// ---- SetFrequency

// The frame each entry enables; the others are disabled.
void EnableFrames(ui::Form& form) {
    const int entry = form.Get<ui::ListBox>("lstFrequency").list_index();
    // With nothing selected the word is empty, matches no owner below, and all five frames end up
    // disabled.
    const std::string word = entry >= 0 ? FrequencyEntries[static_cast<std::size_t>(entry)] : "";
    // The owner words are compared with the entries of FrequencyEntries letter for letter; a
    // different spelling in either place would leave a frame disabled for good.
    const std::pair<const char*, const char*> frames[] = {{"fraPeriods", "Periodic"},
                                                          {"fraDays", "Daily"},
                                                          {"fraWeekEnd", "Weekly"},
                                                          {"fraMonth", "BiMonthly"},
                                                          {"fraLunar", "Lunar"}};
    for (const auto& [frame, owner] : frames)
        form.Get(frame).SetEnabled(word == owner);
}

// The calendar's defaults: days, week end, lunar date and month end.
void Defaults(ui::Form& form, ServerSession& session) {
    // Serves both the Defaults button and the form's Load. On an empty reply the controls keep
    // what they show, which during Load is the values set by the design.
    const std::string reply = GetOptionSetting(session, "Calendar");
    if (reply.empty()) return;
    const CalendarOptions o = CalendarFromReply(reply);
    for (std::size_t d = 0; d < o.days.size(); ++d)
        form.Get<ui::CheckBox>("chkDay", static_cast<int>(d)).SetValue(o.days[d] ? 1 : 0);
    Choose(form, "optWeekEnd", o.week_end);
    form.Get<ui::TextBox>("txtLunarDay").SetText(o.lunar);
    Choose(form, "optMonth", o.month_end);
}

// The details of the current frequency, from the engine's own description of it.
void ShowCurrentDetails(ui::Form& form, ServerSession& session) {
    // Runs after Defaults during Load and overwrites just the controls that belong to the selected
    // entry; the other frames go on showing the calendar's values. It needs the list selection to
    // be made already.
    const int entry = form.Get<ui::ListBox>("lstFrequency").list_index();
    if (entry < 0) return;
    const std::string word = FrequencyEntries[static_cast<std::size_t>(entry)];
    // The other entries have nothing to read back here, so they return before a query is sent.
    if (word != "BiMonthly" && word != "Lunar" && word != "Weekly" && word != "Daily") return;
    std::int16_t mode = 0;
    SrvResultCode result = 0;
    const std::string reply = ExecuteLoop(session, "Q Frequency;", mode, result);
    if (word == "BiMonthly") {
        // The engine names the month by its first three letters.
        Choose(form, "optMonth", reply.find("JAN") != std::string::npos ? 0 : 1);
    } else if (word == "Lunar") {
        // Without the word in the reply, the date filled in by Defaults stays.
        const std::size_t at = reply.find("LUNAR");
        if (at == std::string::npos) return;
        // Skips the five letters and the one character after them, then drops a closing line
        // break: from "LUNAR 80:01:01\r\n" the box gets 80:01:01. The length check avoids calling
        // substr past the end, which would throw, when the reply stops right after the word.
        std::string date = at + 6 <= reply.size() ? reply.substr(at + 6) : "";
        if (date.size() >= 2 && date.compare(date.size() - 2, 2, "\r\n") == 0)
            date.resize(date.size() - 2);
        form.Get<ui::TextBox>("txtLunarDay").SetText(Trim(date));
    } else if (word == "Weekly") {
        // Position 0 is the fallback and is not searched for: the loop tries 1 to 6, stops at the
        // first name found, and leaves 0 when none of them occurs.
        int week_end = 0;
        for (int d = 1; d <= 6; ++d) {
            if (reply.find(UpperCase(WeekEndNames[static_cast<std::size_t>(d)])) !=
                std::string::npos) {
                week_end = d;
                break;
            }
        }
        Choose(form, "optWeekEnd", week_end);
    } else {
        // Each box is set either way, so days ticked by Defaults but absent from the current
        // frequency are cleared. The names are put in capitals because the search is
        // case-sensitive.
        for (std::size_t d = 0; d < DayNames.size(); ++d)
            form.Get<ui::CheckBox>("chkDay", static_cast<int>(d))
                .SetValue(reply.find(UpperCase(DayNames[d])) != std::string::npos ? 1 : 0);
    }
}

// Reached from the OK button and from a double click in the list. It builds the entry's word plus
// its detail, then either fills the command dialog's slot or sends the text as a SET. Each refusal
// returns before that point, so the form stays open with the user's values and nothing is stored
// or sent.
void FrequencyOk(ui::Form& form, ServerSession& session, OptionDialogMode& mode) {
    auto& list = form.Get<ui::ListBox>("lstFrequency");
    const int entry = list.list_index();
    if (entry < 0) return;
    const std::string word = FrequencyEntries[static_cast<std::size_t>(entry)];
    std::string text = word;
    if (word == "Daily") {
        std::string days;
        int ticked = 0;
        for (std::size_t d = 0; d < DayNames.size(); ++d) {
            if (form.Get<ui::CheckBox>("chkDay", static_cast<int>(d)).value() != 1) continue;
            // The comma goes in front of each day but the first, and the same expression counts
            // the ticks. Monday and Wednesday give "Monday,Wednesday" and a count of 2.
            days += (ticked++ > 0 ? "," : "") + std::string(DayNames[d]);
        }
        // Checked after the loop, since the count is known only then. The focus goes to the first
        // day box, whichever boxes are ticked.
        if (ticked < 2) {
            platform::ShowMessageBox("At least 2 Active Days must be selected.", form.caption,
                                     platform::BoxOk | platform::BoxIconError);
            form.SetFocus(form.Get("chkDay", 0));
            return;
        }
        text += " " + days;
    } else if (word == "Weekly") {
        // If no button is chosen, a negative index would turn into a huge one in the cast; max
        // brings it back to 0, the first name.
        text += std::string(" ") +
                WeekEndNames[static_cast<std::size_t>(std::max(0, Chosen(form, "optWeekEnd")))];
    } else if (word == "Lunar") {
        const std::string date = Trim(form.Get<ui::TextBox>("txtLunarDay").text());
        if (date.empty()) {
            platform::ShowMessageBox("Enter the First Day of Lunar Cycle.", form.caption,
                                     platform::BoxOk | platform::BoxIconError);
            form.SetFocus(form.Get("txtLunarDay"));
            return;
        }
        text += " " + date;
    } else if (word == "BiMonthly") {
        text += Chosen(form, "optMonth") == 0 ? " January" : " February";
    } else if (word == "Periodic") {
        // The text goes in as it stands in the box, without the number check that PeriodicCount
        // makes for the SetPeriod form.
        text += " " + form.Get<ui::TextBox>("txtPeriods").text();
    }
    if (mode.option_slots != nullptr) {
        // The slot takes the bare text, such as "Weekly Friday", without "Set Frequency" and the
        // semicolon that the sent command has.
        mode.option_slots->slot[FrequencySlot] = text;
        // If the general options form is loaded, its list is moved to the same entry so that it
        // agrees with the slot. This works by position because AddFrequencyEntries gives lists the
        // order of FrequencyEntries.
        if (ui::Form* general = ui::App().FindForm("SetGenOptions"))
            general->Get<ui::ListBox>("lstFrequency").SetListIndex(entry);
    } else {
        // The text holds the dialog's words, so it is translated into the engine's before it is
        // sent. On a refusal the return skips the panels and the Hide, and the user can correct
        // the entry.
        if (!RunOrWarn(session, client::ApplyDialogWords("Set Frequency " + text + ";"), form,
                       "Could not Set Frequency."))
            return;
        RefreshPanel(mode.panels.show_frequency);
        RefreshPanel(mode.panels.show_period);
    }
    form.Hide();
}

// ---- SetPeriod

std::string PeriodicCount() {
    // Reads the count from the NumPeriods form, which its own buttons hide but do not unload, so
    // the typed number is still there. If the form has not been opened yet, loading it gives the
    // design's 1.
    ui::Form& periods = ui::App().LoadForm(NumPeriodsFormName);
    long count = 1;
    // Set back to 1 on failure so that the result does not depend on what a failed parse left in
    // count.
    if (!ParseWhole(periods.Get<ui::TextBox>("txtPeriods").text(), count)) count = 1;
    return std::to_string(count);
}

// Sends two commands in a fixed order, the period first and then the frequency. Each must succeed
// before the next step, and the form is hidden and the panels refreshed only after both.
void PeriodOk(ui::Form& form, ServerSession& session, OptionDialogMode& mode) {
    auto& from = form.Get<ui::TextBox>("txtFrom");
    if (Trim(from.text()).empty()) {
        platform::ShowMessageBox("Please enter the initial period.", form.caption,
                                 platform::BoxOk | platform::BoxIconInformation);
        form.SetFocus(from);
        return;
    }
    std::string period = UpperCase(Trim(from.text()));
    // The last period is optional. From 80jan and To 82dec give "Set Period 80JAN 82DEC;", and an
    // empty To gives "Set Period 80JAN;".
    if (const std::string to = Trim(form.Get<ui::TextBox>("txtTo").text()); !to.empty())
        period += " " + UpperCase(to);
    if (!RunOrWarn(session, "Set Period " + period + ";", form, "Could not set period.")) return;
    // The frequency is sent each time, changed or not.
    const int entry = std::max(0, form.Get<ui::ComboBox>("cmbFrequency").list_index());
    // Only Periodic carries a detail, its count. The other entries go out as the bare word, as
    // this form has no controls for days, week end, month or lunar date.
    const std::string frequency = entry == PeriodicEntry
                                      ? "Set Frequency Periodic " + PeriodicCount() + ";"
                                      : std::string("Set Frequency ") +
                                            FrequencyEntries[static_cast<std::size_t>(entry)] + ";";
    if (!RunOrWarn(session, frequency, form, "Could not set frequency.")) return;
    RefreshPanel(mode.panels.show_period);
    RefreshPanel(mode.panels.show_frequency);
    form.Hide();
}

void SelectWholeTextOnFocus(ui::TextBox& box) {
    // The handler holds a reference to the box, so the box must live as long as its own events.
    box.events.GotFocus = [&box] {
        box.SetSelStart(0);
        box.SetSelLength(static_cast<int>(box.text().size()));
    };
}

}  // namespace

// Lists filled here have the positions of FrequencyEntries. Both OK handlers use the list index as
// an index into that array, and PeriodicEntry is compared with it, so a list must be empty
// beforehand and must not be sorted.
void AddFrequencyEntries(ui::ListBox& list) {
    for (const char* entry : FrequencyEntries)
        list.AddItem(entry);
}

void SelectFrequencyItem(ui::ListBox& list, const std::string& caption) {
    // A caption that matches no entry leaves the selection as it was, so an empty or unknown panel
    // text does no harm.
    const int entry = list.FindItem(Trim(caption));
    if (entry >= 0) list.SetListIndex(entry);
}

// Builds the controls first and connects the events last, because the handlers look the controls
// up by name. The values set here, such as Monday to Friday and February, are what the user sees
// if the calendar's settings cannot be read on Load.
void DesignSetFrequencyForm(ui::Form& form, ServerSession& session, OptionDialogMode& mode) {
    form.caption = "Set Frequency";
    form.help_context_id = 8300;
    form.border_style = 3;
    form.left = 1200;
    form.top = 1200;
    form.Resize(8880, 3900);
    auto& list =
        Place<ui::ListBox>(form, ui::ControlKind::ListBox, "lstFrequency", 120, 120, 1920, 2700);
    AddFrequencyEntries(list);

    auto& periods = AddFrame(form, "fraPeriods", "Number Of Periods", 2160, 60, 2640, 720);
    AddPeriodsBox(form, &periods, 120, 300);
    auto& month = AddFrame(form, "fraMonth", "Bimonthly Ending Month", 2160, 900, 2640, 900);
    for (int i = 0; i < 2; ++i)
        Place<ui::OptionButton>(form, ui::ControlKind::OptionButton, "optMonth", 120, 260 + i * 300,
                                2400, 300, &month, i)
            .caption = i == 0 ? "&January" : "Fe&bruary";
    form.Get<ui::OptionButton>("optMonth", 1).SetValue(true);
    auto& lunar = AddFrame(form, "fraLunar", "Lunar Cycle", 2160, 1920, 2640, 900);
    auto& lunar_label =
        Place<ui::Label>(form, ui::ControlKind::Label, "lblLunarDay", 120, 380, 1380, 300, &lunar);
    lunar_label.caption = "&Date (yy:mm:dd):";
    Place<ui::TextBox>(form, ui::ControlKind::TextBox, "txtLunarDay", 1500, 340, 1000, 330, &lunar)
        .SetText("80:01:01");
    auto& days = AddFrame(form, "fraDays", "Active Days", 4920, 60, 1860, 2760);
    for (int d = 0; d < 7; ++d) {
        // The rows are 340 apart, so the seventh box starts at 260 + 6 * 340 = 2300 and ends at
        // 2600, inside the frame's height of 2760. The week-end buttons use the same spacing.
        auto& box = Place<ui::CheckBox>(form, ui::ControlKind::CheckBox, "chkDay", 120,
                                        260 + d * 340, 1620, 300, &days, d);
        box.caption = DayCaptions[static_cast<std::size_t>(d)];
        box.SetValue(d < 5 ? 1 : 0);
    }
    auto& week = AddFrame(form, "fraWeekEnd", "Week Ending Day", 6900, 60, 1860, 2760);
    for (int d = 0; d < 7; ++d)
        Place<ui::OptionButton>(form, ui::ControlKind::OptionButton, "optWeekEnd", 120,
                                260 + d * 340, 1620, 300, &week, d)
            .caption = WeekEndNames[static_cast<std::size_t>(d)];
    form.Get<ui::OptionButton>("optWeekEnd", 5).SetValue(true);

    auto& defaults = Place<ui::CommandButton>(form, ui::ControlKind::CommandButton, "cmdDefaults",
                                              120, 3000, 1200, 400);
    defaults.caption = "Defau&lts";
    AddButtons(form, 5560, 3000);

    list.events.Click = [&form] { EnableFrames(form); };
    list.events.DblClick = [&form, &session, &mode] { FrequencyOk(form, session, mode); };
    defaults.events.Click = [&form, &session] { Defaults(form, session); };
    form.Get("cmdOK").events.Click = [&form, &session, &mode] { FrequencyOk(form, session, mode); };
    form.Get("cmdCancel").events.Click = [&form] { form.Hide(); };
    form.events.Load = [&form, &session, &mode, &list] {
        // The order matters: Defaults fills all the detail controls, the panel's text then selects
        // the entry, EnableFrames opens the frame of that entry, and ShowCurrentDetails finally
        // puts the frequency in force over the defaults. Run earlier, the last step would find no
        // selection or have its values overwritten.
        mode.InitForm(form);
        Defaults(form, session);
        SelectFrequencyItem(list, PanelText(mode.panels.frequency));
        EnableFrames(form);
        ShowCurrentDetails(form, session);
    };
}

void DesignNumPeriodsForm(ui::Form& form, const OptionDialogMode& mode) {
    form.caption = "Set Frequency Periodic";
    form.help_context_id = 8500;
    form.border_style = 3;
    form.left = 2400;
    form.top = 2400;
    form.Resize(3900, 1500);
    auto& label = Place<ui::Label>(form, ui::ControlKind::Label, "lblPeriods", 120, 160, 2400, 300);
    label.caption = "&Number Of Periods:";
    AddPeriodsBox(form, nullptr, 120, 480);
    Place<ui::CommandButton>(form, ui::ControlKind::CommandButton, "cmdOK", 2640, 120, 1080, 400)
        .caption = "OK";
    auto& ok = form.Get<ui::CommandButton>("cmdOK");
    ok.SetDefault(true);
    auto& cancel = Place<ui::CommandButton>(form, ui::ControlKind::CommandButton, "cmdCancel", 2640,
                                            600, 1080, 400);
    cancel.caption = "Cancel";
    cancel.SetCancel(true);
    ok.events.Click = [&form] {
        // The button pressed is left in the tag, and the form is hidden, not unloaded, so its box
        // can still be read by PeriodicCount.
        form.tag = "OK";
        form.Hide();
    };
    cancel.events.Click = [&form] {
        form.tag = "Cancel";
        form.Hide();
    };
    form.events.Load = [&form, &mode] {
        mode.InitForm(form);
        // The number is selected on loading, so that typing replaces it.
        auto& box = form.Get<ui::TextBox>("txtPeriods");
        box.SetSelStart(0);
        box.SetSelLength(static_cast<int>(box.text().size()));
    };
}

void DesignSetPeriodForm(ui::Form& form, ServerSession& session, OptionDialogMode& mode) {
    form.caption = "Set Frequency & Period";
    form.help_context_id = 8500;
    form.border_style = 3;
    form.left = 1800;
    form.top = 1800;
    form.Resize(5100, 2200);
    const std::pair<const char*, const char*> boxes[] = {{"txtFrom", "&From:"}, {"txtTo", "&To:"}};
    for (int i = 0; i < 2; ++i) {
        auto& label = Place<ui::Label>(form, ui::ControlKind::Label,
                                       std::string("lbl") + (boxes[i].first + 3), 120,
                                       160 + i * 420, 720, 300);
        label.caption = boxes[i].second;
        SelectWholeTextOnFocus(Place<ui::TextBox>(form, ui::ControlKind::TextBox, boxes[i].first,
                                                  840, 120 + i * 420, 1440, 330));
    }
    auto& label =
        Place<ui::Label>(form, ui::ControlKind::Label, "lblFrequency", 2520, 160, 1200, 300);
    label.caption = "Fre&quency:";
    auto& combo =
        Place<ui::ComboBox>(form, ui::ControlKind::ComboBox, "cmbFrequency", 2520, 480, 2400, 330);
    combo.style = 2;
    AddFrequencyEntries(combo);
    AddButtons(form, 1200, 1260);
    form.Get("cmdOK").events.Click = [&form, &session, &mode] { PeriodOk(form, session, mode); };
    form.Get("cmdCancel").events.Click = [&form] { form.Hide(); };
    form.events.Load = [&form, &mode, &combo] {
        mode.InitForm(form);
        form.Get<ui::TextBox>("txtFrom").SetText(PanelText(mode.panels.first_period));
        form.Get<ui::TextBox>("txtTo").SetText(PanelText(mode.panels.last_period));
        // The frequency panel is brought up to date before its text is read on the next line;
        // otherwise the combo could start on an old entry.
        RefreshPanel(mode.panels.show_frequency);
        SelectFrequencyItem(combo, PanelText(mode.panels.frequency));
        // Only a choice made after loading asks for the number of periods.
        combo.events.Click = [&combo] {
            if (combo.list_index() == PeriodicEntry) {
                ui::Form& periods = ui::App().LoadForm(NumPeriodsFormName);
                // Shown from inside the combo's Click. The number is not fetched here:
                // PeriodicCount reads it from the form when OK is pressed.
                periods.Show(true);
            }
        };
    };
    form.events.Unload = [](bool&) {
        // NumPeriods is kept loaded behind this form, so it is dropped together with it. FindForm
        // is used because LoadForm would create the form just to unload it when the user never
        // chose Periodic.
        if (ui::Form* periods = ui::App().FindForm(NumPeriodsFormName)) ui::App().Unload(*periods);
    };
}

// The designs and the handlers they connect hold references to the session and the mode, so both
// must outlive the registered forms.
void RegisterFrequencyForms(ServerSession& session, OptionDialogMode& mode) {
    ui::App().RegisterForm(SetFrequencyFormName, [&session, &mode](ui::Form& form) {
        DesignSetFrequencyForm(form, session, mode);
    });
    ui::App().RegisterForm(NumPeriodsFormName,
                           [&mode](ui::Form& form) { DesignNumPeriodsForm(form, mode); });
    ui::App().RegisterForm(SetPeriodFormName, [&session, &mode](ui::Form& form) {
        DesignSetPeriodForm(form, session, mode);
    });
}

}  // namespace quorin::frontend::options
