// The seasonal adjustment windows: frmV11 (the X-11 words MSADJ and QSADJ; the quarterly form
// hides the monthly frame) and frmX12A, whose X12A text is carried onto the X-11 word of the
// frequency, since the X-11 programs are the ones this system runs.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "frontend/dialogs/common/dialog_controls.h"
#include "frontend/dialogs/series_ops/seasonal_commands.h"
#include "frontend/dialogs/series_ops/series_form_parts.h"
#include "frontend/dialogs/series_ops/series_ops_dialogs.h"
#include "frontend/session/server_calls.h"
#include "frontend/session/text_routines.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/message_box.h"
#include "platform/ui/services.h"
#include "platform/ui/ui_app.h"

namespace quorin::frontend::dialogs {
namespace {

using ui::ControlKind;

// Builds the two seasonal adjustment windows, wires their field rules and runs the command on OK.
// RegisterSeasonalForms ties a design function to each form name; the design function places the
// controls and attaches the handlers, and Load then starts the button pattern. V11Ok checks the
// boxes, reads them into a V11Choices and runs the text made from it. X12Ok does the same with an
// X12Choices, but runs the translated X-11 command. Both windows share `env`, which carries the
// selector, the option slots and the run port.
constexpr int V11Width = 8760;
constexpr int V11Height = 5400;
// The same limit that TranslateX12 applies when it lowers X12A decimals to 3.
constexpr int MaxDecimals = 3;
constexpr int MaxWeight = 7;
constexpr int SigmaLength = 5;
// Indexed by day from Monday, in step with lblDay, txtWeight and V11Choices::weights.
constexpr const char* WeightDays[] = {
    "Mo&n:", "Tu&e.:", "&Wed.:", "Th&u.:", "&Fri.:", "Sa&t.:", "&Sun.:"};

// Text that does not start with a number reads as 0 and comes back as "0.00"; ".5" becomes "0.50".
std::string TwoDecimals(const std::string& text) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.2f", std::atof(text.c_str()));
    return buffer;
}

ui::ComboBox& DropList(ui::Form& form, ui::Control* frame, const std::string& name, int left,
                       int top, int width) {
    auto& list =
        Place<ui::ComboBox>(form, ControlKind::ComboBox, name, left, top, width, 330, "", frame);
    list.style = 2;
    return list;
}

ui::Label& Caption(ui::Form& form, ui::Control* frame, const std::string& name,
                   const std::string& text, int left, int top, int width, int index = -1) {
    return Place<ui::Label>(form, ControlKind::Label, name, left, top, width, 300, text, frame,
                            index);
}

// Digits, '.' and backspace, at most five characters unless text is selected to replace.
void SigmaKeys(ui::TextBox& box) {
    box.events.KeyPress = [&box](int& ascii) {
        const bool allowed = (ascii >= '0' && ascii <= '9') || ascii == '.' || ascii == 8;
        if (!allowed) {
            ascii = 0;
            ui::Beep();
            return;
        }
        // Backspace passes the length test so that a full box can still be shortened, and selected
        // text lets a key through because it is replaced.
        if (ascii != 8 && static_cast<int>(box.text().size()) >= SigmaLength &&
            box.sel_length() == 0)
            ascii = 0;
    };
    // An empty box stays empty instead of turning into "0.00"; "1.5" becomes "1.50".
    box.events.LostFocus = [&box] {
        if (!box.text().empty()) box.SetText(TwoDecimals(box.text()));
    };
}

// While a number box has the focus, Enter does not press OK.
void NotDefaultWhileIn(ui::Form& form, ui::TextBox& box) {
    // This only takes the default away. The LostFocus handler of the same box has to give it back,
    // or Enter would stop pressing OK for the rest of the window.
    box.events.GotFocus = [&form] { form.Get<ui::CommandButton>("btnOK").SetDefault(false); };
}

// The frame's visibility is the one mark that tells the monthly form from the quarterly one;
// SetUpQuarterlyV11 clears it.
bool MonthlyForm(const ui::Form& form) {
    return form.Get("fraMonthly").visible;
}

// Length of month can be chosen once daily weights are on or a trading day entry other than the
// first is selected. The tick is removed before the box is disabled because ReadV11 reads the
// value without looking at the enabled state, and a leftover tick would be sent as "Yes".
void ApplyLengthOfMonth(ui::Form& form) {
    auto& length = form.Get<ui::CheckBox>("chkLengthMonth");
    const bool off =
        !Checked(form, "chkUseWeights") && form.Get<ui::ComboBox>("lstTrading").list_index() == 0;
    if (off) length.SetValue(0);
    length.SetEnabled(!off);
}

// Ends with ApplyLengthOfMonth because the weights box is half of that rule's condition. The typed
// weights stay in their boxes when the tick is removed; V11Command sends 0.0 in their place.
void ApplyWeights(ui::Form& form) {
    const bool on = Checked(form, "chkUseWeights");
    for (int day = 0; day < 7; ++day) {
        form.Get("lblDay", day).SetEnabled(on);
        form.Get("txtWeight", day).SetEnabled(on);
    }
    ApplyLengthOfMonth(form);
}

// Reads the monthly controls on the quarterly form too, since they are hidden but still exist;
// V11Command leaves them out when `monthly` is false. The table and day indexes must match the
// order of X11Tables and of the weights array.
V11Choices ReadV11(ui::Form& form) {
    V11Choices c;
    c.monthly = MonthlyForm(form);
    c.names = BoxText(form, "txtNames");
    for (int t = 0; t < 5; ++t)
        c.tables[static_cast<std::size_t>(t)] = form.Get<ui::CheckBox>("chkTable", t).value() == 1;
    c.summary = Checked(form, "chkSummary");
    c.multiplicative = form.Get<ui::OptionButton>("optMultiplicative").value();
    c.decimals = BoxText(form, "txtDecimals");
    // The item's text itself goes into the command, so rewording an entry of lstPrint changes what
    // is sent.
    c.print = SelectedItem(form, "lstPrint");
    c.sigma_lower = BoxText(form, "txtSigmaLower");
    c.sigma_upper = BoxText(form, "txtSigmaUpper");
    c.use_weights = Checked(form, "chkUseWeights");
    for (int day = 0; day < 7; ++day)
        c.weights[static_cast<std::size_t>(day)] = form.Get<ui::TextBox>("txtWeight", day).text();
    c.length_of_month = Checked(form, "chkLengthMonth");
    c.holidays = form.Get<ui::ComboBox>("lstHolidays").list_index();
    c.trading = form.Get<ui::ComboBox>("lstTrading").list_index();
    return c;
}

void ShowError(ui::Form& form, const std::string& text, ui::Control& focus) {
    platform::ShowMessageBox(text, form.caption, platform::BoxOk | platform::BoxIconError);
    if (focus.CanTakeFocus()) form.SetFocus(focus);
}

// The window closes only after a successful run; a refused field or a failed command leaves it
// open with the choices intact.
void V11Ok(ui::Form& form, DialogEnvironment& env) {
    if (!Require(form, "txtNames", "Enter Name(s) of Series to Seasonally Adjust.")) return;
    if (std::atof(BoxText(form, "txtSigmaUpper").c_str()) <
        std::atof(BoxText(form, "txtSigmaLower").c_str())) {
        ShowError(form, "Lower Sigma Limit must be less than Upper Sigma Limit.",
                  form.Get("txtSigmaLower"));
        return;
    }
    // An empty weight would vanish from the positional text and move every later choice one place
    // forward. The quarterly form sends no weights and skips the test.
    if (MonthlyForm(form) && Checked(form, "chkUseWeights")) {
        for (int day = 0; day < 7; ++day) {
            auto& box = form.Get<ui::TextBox>("txtWeight", day);
            if (!box.text().empty()) continue;
            ShowError(form, "A Weight is required for each day.", box);
            return;
        }
    }
    const V11Choices choices = ReadV11(form);
    // Shows the user what is sent when no table is checked. The command does not depend on this
    // tick, because `choices` was read before it and V11Command makes the same decision itself.
    if (V11SendsSummary(choices)) form.Get<ui::CheckBox>("chkSummary").SetValue(1);
    const std::string command = V11Command(choices, GeneralBlock(env));
    // Starts as true so that a missing run port ends in the failure message.
    bool failed = true;
    std::string output;
    if (env.ports.run) output = env.ports.run(command, 0, failed);
    if (failed) {
        platform::ShowMessageBox(output + "\r\nV11 Seasonal Adjustment failed.", form.caption,
                                 platform::BoxOk | platform::BoxIconWarning);
        return;
    }
    platform::ShowMessageBox("V11 Seasonal Adjustment completed.", form.caption,
                             platform::BoxOk | platform::BoxIconWarning);
    // Comes last because the messages above still use the form's caption.
    ui::App().Unload(form);
}

// Lays out the monthly form in full; the quarterly form is this one altered afterwards by
// SetUpQuarterlyV11. The handlers hold references to the form's controls and to `env`, so both
// must live as long as the handlers can fire.
void DesignV11(ui::Form& form, DialogEnvironment& env) {
    form.caption = "Monthly V11 Seasonal Adjustment";
    form.border_style = 3;
    form.Resize(V11Width, V11Height);
    // Has to come before the loop below, which finds the three buttons by name.
    auto pattern = AddPatternButtons(form, env, DialogSetup("MSADJ", form.caption), 0, 0);
    // The buttons lie in one row under the frames, so the quarterly form can move them.
    int left = (V11Width - 3 * 1215 - 2 * 240) / 2;
    // Starting from (8760 - 3645 - 480) / 2 = 2317, the buttons stand at 2317, 3772 and 5227. The
    // last one ends at 6442, which leaves 2318 on the right, so the row is centred.
    for (const char* name : {"btnOK", "btnCancel", "btnGenOptions"}) {
        ui::Control& button = form.Get(name);
        button.left = left;
        button.top = 4440;
        left += 1215 + 240;
    }

    auto& series =
        SeriesFrame(form, "fraSeries", "Series To Seasonally Adjust", 120, 120, 5000, 780);
    Caption(form, &series, "lblNames", "&Name(s):", 120, 330, 900);
    Place<ui::TextBox>(form, ControlKind::TextBox, "txtNames", 1080, 300, 2500, 315, "", &series);
    FrameButton(form, series, "btnIndex", " &Index...", 3700, 285);

    auto& tables = SeriesFrame(form, "fraTables", "Tables To Return", 120, 1020, 5000, 1080);
    // Must keep the order of X11Tables, since ReadV11 copies check box t to table t.
    const char* table_captions[] = {"D1&0", "D1&1", "D1&2", "D1&3", "C1&7"};
    for (int t = 0; t < 5; ++t)
        Place<ui::CheckBox>(form, ControlKind::CheckBox, "chkTable", 120 + t * 960, 280, 900, 300,
                            table_captions[t], &tables, t)
            .SetValue(t < 2 ? 1 : 0);
    Place<ui::CheckBox>(form, ControlKind::CheckBox, "chkSummary", 120, 660, 4700, 300,
                        "&Print Results Only Without Adjusting Series Data", &tables);

    auto& print = SeriesFrame(form, "fraPrint", "Print Settings", 120, 2220, 5000, 780);
    Caption(form, &print, "lblPrint", "Table &Amount:", 120, 330, 1200);
    auto& amount = DropList(form, &print, "lstPrint", 1320, 300, 1300);
    for (const char* item : {"Short", "Standard", "Long", "Full"})
        amount.AddItem(item);
    amount.SetListIndex(0);
    Caption(form, &print, "lblDecimals", "De&cimals:", 2880, 330, 900);
    auto& decimals = Place<ui::TextBox>(form, ControlKind::TextBox, "txtDecimals", 3780, 300, 500,
                                        315, "", &print);
    decimals.SetText("1");
    auto& spin = Place<ui::SpinButton>(form, ControlKind::SpinButton, "spnDecimals", 4290, 300, 255,
                                       315, "", &print);

    auto& sigma = SeriesFrame(form, "fraSigma", "Sigma Limits", 120, 3120, 2440, 1140);
    Caption(form, &sigma, "lblSigmaUpper", "&Upper:", 120, 330, 800);
    auto& upper = Place<ui::TextBox>(form, ControlKind::TextBox, "txtSigmaUpper", 1080, 300, 900,
                                     315, "", &sigma);
    upper.SetText("2.50");
    Caption(form, &sigma, "lblSigmaLower", "&Lower:", 120, 750, 800);
    auto& lower = Place<ui::TextBox>(form, ControlKind::TextBox, "txtSigmaLower", 1080, 720, 900,
                                     315, "", &sigma);
    lower.SetText("1.50");

    auto& type = SeriesFrame(form, "fraType", "Adjustment Type", 2680, 3120, 2440, 1140);
    auto& mult = Place<ui::OptionButton>(form, ControlKind::OptionButton, "optMultiplicative", 120,
                                         300, 2200, 300, "&Multiplicative", &type);
    auto& add = Place<ui::OptionButton>(form, ControlKind::OptionButton, "optAdditive", 120, 720,
                                        2200, 300, "A&dditive", &type);
    // Set before the Click handlers are attached further down, so the weights box is disabled by
    // hand below to match the additive start.
    add.SetValue(true);

    auto& monthly = SeriesFrame(form, "fraMonthly", "Monthly Options", 5240, 120, 3270, 4140);
    auto& weights = Place<ui::Frame>(form, ControlKind::Frame, "fraWeights", 120, 240, 3030, 1980,
                                     "Multiplicative Daily Weights", &monthly);
    auto& use = Place<ui::CheckBox>(form, ControlKind::CheckBox, "chkUseWeights", 120, 260, 2700,
                                    300, "Use Daily Weig&hts", &weights);
    use.SetEnabled(false);
    // Monday to Thursday fill the left column and Friday to Sunday the right one. Saturday, day 5,
    // gets column 1 and row 1, which puts its box at 2220, 960.
    for (int day = 0; day < 7; ++day) {
        const int col = day < 4 ? 0 : 1;
        const int row = day < 4 ? day : day - 4;
        Caption(form, &weights, "lblDay", WeightDays[day], 120 + col * 1500, 660 + row * 330, 600,
                day)
            .SetEnabled(false);
        auto& box = Place<ui::TextBox>(form, ControlKind::TextBox, "txtWeight", 720 + col * 1500,
                                       630 + row * 330, 660, 300, "", &weights, day);
        // A starting value in each box means that switching the weights on does not at once trip
        // the required-weight test in V11Ok.
        box.SetText("0.00");
        box.SetEnabled(false);
    }
    auto& length = Place<ui::CheckBox>(form, ControlKind::CheckBox, "chkLengthMonth", 120, 2340,
                                       3000, 300, "Allow For Length &Of Month", &monthly);
    // Agrees with ApplyLengthOfMonth for the starting state, where the weights are off and the
    // first trading entry is selected.
    length.SetEnabled(false);
    Caption(form, &monthly, "lblTrading", "Trading Day &Regression:", 120, 2700, 3000);
    auto& trading = DropList(form, &monthly, "lstTrading", 120, 2970, 3030);
    // The entries must stay in step with TradingLetters, because only the list index reaches
    // V11Command: the third entry sends "A".
    for (const char* item : {"Don't Compute Regression", "Compute And Print Only",
                             "Print And Adjust Series", "Print, Adjust If Significant"})
        trading.AddItem(item);
    trading.SetListIndex(0);
    Caption(form, &monthly, "lblHolidays", "Adjustment For Holida&ys:", 120, 3360, 3000);
    auto& holidays = DropList(form, &monthly, "lstHolidays", 120, 3630, 3030);
    // Tied by index to HolidayLetters in the same way; "Easter Only" sends "E".
    for (const char* item : {"No Adjustment", "Easter Only", "Easter/Labor/Thanksgiving",
                             "Easter, Others If Significant"})
        holidays.AddItem(item);
    holidays.SetListIndex(0);

    // Field rules.
    SigmaKeys(upper);
    SigmaKeys(lower);
    NotDefaultWhileIn(form, decimals);
    decimals.events.LostFocus = [&form, &decimals] {
        // Given back before the range test, so that Enter presses OK again whether or not a
        // message follows.
        form.Get<ui::CommandButton>("btnOK").SetDefault(true);
        if (std::atoi(decimals.text().c_str()) <= MaxDecimals) return;
        platform::ShowMessageBox(
            "Decimals must be an Integer value from 0 to " + std::to_string(MaxDecimals) + ".",
            form.caption, platform::BoxOk | platform::BoxIconInformation);
    };
    // Shared by both spin directions. The handlers below copy it, since this local is gone once
    // the form is built; the form and the box it refers to are not.
    auto step = [&form, &decimals](int by) {
        const int value = std::atoi(decimals.text().c_str());
        // The limits are tested before the step: up from 3 and down from 0 leave the text alone,
        // while up from 2 gives 3.
        if ((by > 0 && value < MaxDecimals) || (by < 0 && value > 0))
            decimals.SetText(std::to_string(value + by));
        if (decimals.CanTakeFocus()) form.SetFocus(decimals);
        // Puts the caret behind the new number, ready for typing.
        decimals.SetSelStart(static_cast<int>(decimals.text().size()));
    };
    spin.events.SpinUp = [step] { step(1); };
    spin.events.SpinDown = [step] { step(-1); };
    for (int day = 0; day < 7; ++day) {
        auto& box = form.Get<ui::TextBox>("txtWeight", day);
        NotDefaultWhileIn(form, box);
        box.events.LostFocus = [&form, &box] {
            form.Get<ui::CommandButton>("btnOK").SetDefault(true);
            // An empty box is left as it is; V11Ok asks for the missing weight if the weights are
            // in use.
            if (box.text().empty()) return;
            // Taken from the text as typed, before it is rounded: 7.004 is shown as "7.00" but is
            // still reported as above the limit.
            const double value = std::atof(box.text().c_str());
            box.SetText(TwoDecimals(box.text()));
            if (value < 0 || value > MaxWeight)
                platform::ShowMessageBox(
                    "Each Weight must be a Real value from 0 to " + std::to_string(MaxWeight) + ".",
                    form.caption, platform::BoxOk | platform::BoxIconError);
        };
    }
    // Daily weights are offered for the multiplicative type only; the additive handler below takes
    // them away again.
    mult.events.Click = [&form, &use] {
        if (MonthlyForm(form)) use.SetEnabled(true);
    };
    add.events.Click = [&form, &use] {
        if (!MonthlyForm(form)) return;
        // The tick goes before the box is disabled, because ReadV11 would still read a tick on a
        // disabled box.
        use.SetValue(0);
        use.SetEnabled(false);
    };
    use.events.Click = [&form] { ApplyWeights(form); };
    trading.events.Click = [&form] { ApplyLengthOfMonth(form); };

    form.Get("btnIndex").events.Click = [&form, &env] {
        // Set on each click, because the X12A window uses the same selector.
        env.selector.kind = 2;
        env.selector.bank_scope = 0;
        env.selector.flags = 6;
        FillNamesFromSelector(form, "txtNames", env.selector, env.pick);
    };
    TabOrder(form, {"txtNames", "btnIndex", "chkTable", "chkSummary", "lstPrint", "txtDecimals",
                    "spnDecimals", "txtSigmaUpper", "txtSigmaLower", "optMultiplicative",
                    "optAdditive", "chkUseWeights", "txtWeight", "chkLengthMonth", "lstTrading",
                    "lstHolidays", "btnOK", "btnCancel", "btnGenOptions"});
    // Sets the monthly help id each time it runs, so the quarterly id has to be put in place after
    // Load.
    form.events.Load = [&form, &env, pattern] {
        env.InitAppearance(form);
        form.help_context_id = 7300;
        pattern->Begin();
    };
    form.Get("btnOK").events.Click = [&form, &env] { V11Ok(form, env); };
}

// ---- frmX12A

std::string X12Slot(const DialogEnvironment& env, int slot) {
    // With no slot store the answer is empty text, which the callers treat as an option that is
    // not set.
    return env.ports.slots != nullptr ? env.ports.slots->slot[static_cast<std::size_t>(slot)]
                                      : std::string();
}

// The frequency from the general options or the engine, and the caption that shows it.
void ApplyX12Frequency(ui::Form& form, DialogEnvironment& env, bool& monthly) {
    // The general options win; the engine is asked only when their slot is empty.
    std::string frequency = X12Slot(env, 0);
    if (frequency.empty()) {
        std::int16_t status = 0;
        frequency = UpperCase(ServerAssign(env.session, "Current Frequency", status));
        // Drops whatever text came with a failing status, so that it is not taken for a frequency.
        if (status != 0) frequency.clear();
    }
    frequency = Trim(frequency);
    // With no frequency known, both the caption and `monthly` keep their earlier values.
    if (frequency.empty()) return;
    // Only the first letter counts: "monthly" and "M" give monthly, and other text counts as
    // quarterly. Slot text has not been put in upper case, hence the toupper.
    monthly = std::toupper(static_cast<unsigned char>(frequency[0])) == 'M';
    form.caption.assign(std::string("X12A Seasonal Adjustment") +
                        (monthly ? " (Monthly)" : " (Quarterly)"));
}

// The decimals from the report option or the engine's report decimals.
void ApplyX12Decimals(ui::Form& form, DialogEnvironment& env) {
    std::string number;
    const std::string report = UpperCase(X12Slot(env, 4));
    const std::size_t at = report.find("DECIMALS ");
    if (at != std::string::npos) {
        // "DECIMALS " is nine characters long. In "REPORT DECIMALS 3>" it is found at 7, the text
        // from 16 on is "3>", and the cut at ">" leaves "3".
        number = Trim(report.substr(at + 9));
        number = number.substr(0, number.find_first_of(" >;,"));
    } else {
        std::int16_t status = 0;
        number = Trim(ServerAssign(env.session, "Current Report Decimals", status));
        if (status != 0) return;
    }
    // Accepts exactly one digit from 0 to 5, so "10" or empty text leaves the list as it stands.
    // The digit serves as the list index because the entries run from "0" to "5" in order.
    if (number.size() != 1 || number[0] < '0' || number[0] > '5') return;
    form.Get<ui::ComboBox>("cmbDecimals").SetListIndex(number[0] - '0');
}

// Checks the fields, builds the X12A text, then runs its X-11 translation. `monthly` comes from
// the handler, as the form itself shows the frequency only in its caption.
void X12Ok(ui::Form& form, DialogEnvironment& env, bool monthly) {
    const auto warn = [&form](const std::string& text, const char* focus) {
        platform::ShowMessageBox(text, form.caption, platform::BoxOk | platform::BoxIconWarning);
        ui::Control& control = form.Get(focus);
        if (control.CanTakeFocus()) form.SetFocus(control);
    };
    if (Trim(BoxText(form, "txtSeries")).empty())
        return warn("Enter the series  names", "txtSeries");
    const double lower = std::atof(BoxText(form, "txtSigmaLower").c_str());
    const double upper = std::atof(BoxText(form, "txtSigmaUpper").c_str());
    // atof gives 0 for empty or non-numeric text, which this test refuses. Written with "!", it
    // also refuses "nan", for which "lower <= 0" would be false.
    if (!(lower > 0)) return warn("Lower must be greater than 0", "txtSigmaLower");
    if (!(upper > 0)) return warn("Upper must be greater than 0", "txtSigmaUpper");
    // Equal limits pass, as the message says.
    if (lower > upper) return warn("Lower must be <= Upper", "txtSigmaUpper");

    X12Choices c;
    c.monthly = monthly;
    c.period = X12Slot(env, 1);
    c.decimals = SelectedItem(form, "cmbDecimals");
    c.series = BoxText(form, "txtSeries");
    c.mode = form.Get<ui::ComboBox>("cmbMode").list_index();
    c.moving_average = form.Get<ui::ComboBox>("cmbMA").list_index();
    c.print = form.Get<ui::ComboBox>("cmbPrint").list_index();
    c.sigma_lower = BoxText(form, "txtSigmaLower");
    c.sigma_upper = BoxText(form, "txtSigmaUpper");
    // Finds the boxes by name, "chkD10" to "chkSAA", so a table name in X12Tables and the name of
    // its box must change together.
    for (std::size_t t = 0; t < X12Tables.size(); ++t)
        c.tables[t] = Checked(form, std::string("chk") + X12Tables[t]);
    // The X12A text is only kept in the form's tag; the command that runs is the translation
    // below.
    form.tag = X12Command(c);
    // The X-11 word takes the general options the way the X-11 window sends them.
    const X12Translation translation = TranslateX12(c, GeneralBlock(env));
    // Written before the run, so that the note comes ahead of the command's own output.
    if (env.write_output) {
        const std::string note = NotCarriedNote(translation);
        if (!note.empty()) env.write_output(note);
    }
    // As in V11Ok, a missing run port counts as a failure and the window stays open.
    bool failed = true;
    if (env.ports.run) env.ports.run(translation.command, 4, failed);
    if (failed) {
        platform::ShowMessageBox("X12A failed", form.caption,
                                 platform::BoxOk | platform::BoxIconWarning);
        return;
    }
    ui::App().Unload(form);
}

// Starts with the frequency unknown; Load and the General button fill it in, along with the
// decimals, from the options or the engine.
void DesignX12A(ui::Form& form, DialogEnvironment& env) {
    form.caption = "X12A Seasonal Adjustment";
    form.border_style = 3;
    form.Resize(7700, 5500);
    auto pattern =
        AddPatternButtons(form, env, DialogSetup("X12A", form.caption), 6240, 120, false);
    Place<ui::CommandButton>(form, ControlKind::CommandButton, "btnGeneral", 6240, 1080, 1215, 375,
                             "&General...");
    // On the heap because it must outlive this function: Load and General write it, and OK reads
    // it.
    auto monthly = std::make_shared<bool>(false);

    auto& series = SeriesFrame(form, "fraSeries", "&Series", 120, 120, 5940, 780);
    Place<ui::TextBox>(form, ControlKind::TextBox, "txtSeries", 120, 300, 4200, 315, "", &series);
    FrameButton(form, series, "btnIndex", " &Index...", 4500, 285);

    // Places a label and its list as one row. The label's name swaps the first three letters, so
    // "cmbMode" gets "lblMode", and it sits 30 lower than the list to line up with the text.
    const auto row = [&form](const std::string& name, const std::string& caption, int top) {
        Caption(form, nullptr, "lbl" + name.substr(3), caption, 120, top + 30, 1800);
        return &DropList(form, nullptr, name, 1980, top, 2700);
    };
    auto* mode = row("cmbMode", "&Mode:", 1020);
    for (const char* item : X12Modes)
        mode->AddItem(item);
    mode->SetListIndex(0);
    auto* ma = row("cmbMA", "Mo&ving Average:", 1440);
    for (const char* item : X12Averages)
        ma->AddItem(item);
    // Index 6 is "Choose automatically", sent as "msr". The lists are filled from the arrays that
    // run parallel to the settings words, so an index means the same in both.
    ma->SetListIndex(6);
    auto* print = row("cmbPrint", "&Print:", 1860);
    for (const char* item : X12Prints)
        print->AddItem(item);
    print->SetListIndex(3);
    auto* decimals = row("cmbDecimals", "&Decimals:", 2280);
    for (const char* item : {"0", "1", "2", "3", "4", "5"})
        decimals->AddItem(item);
    // Stays at "2" unless ApplyX12Decimals finds a usable number.
    decimals->SetListIndex(2);

    auto& sigma = SeriesFrame(form, "fraSigma", "Sigma Limits", 4800, 1020, 1260, 1620);
    Caption(form, &sigma, "lblSigmaLower", "&Lower:", 120, 300, 900);
    Place<ui::TextBox>(form, ControlKind::TextBox, "txtSigmaLower", 120, 570, 900, 315, "", &sigma)
        .SetText("1.50");
    Caption(form, &sigma, "lblSigmaUpper", "&Upper:", 120, 960, 900);
    Place<ui::TextBox>(form, ControlKind::TextBox, "txtSigmaUpper", 120, 1230, 900, 315, "", &sigma)
        .SetText("2.50");

    auto& tables = SeriesFrame(form, "fraTables", "Tables", 120, 2760, 5940, 2460);
    // In the order of X12Tables, since the loop takes the name and the caption by the same index.
    const char* captions[] = {"D1&0 Final Seasonal Factors",
                              "D1&1 Final Seasonally Adjusted Series",
                              "D1&2 Final Trend Cycle",
                              "D1&3 Final Irregular Series",
                              "C1&7 Final Irregular Component Weights",
                              "S&AA Final Seasonally Adjusted Series Forced Totals"};
    for (std::size_t t = 0; t < X12Tables.size(); ++t)
        Place<ui::CheckBox>(form, ControlKind::CheckBox, std::string("chk") + X12Tables[t], 120,
                            300 + static_cast<int>(t) * 350, 5600, 300, captions[t], &tables)
            .SetValue(t < 2 ? 1 : 0);

    form.Get("btnIndex").events.Click = [&form, &env] {
        env.selector.kind = 2;
        env.selector.bank_scope = 0;
        env.selector.flags = 6;
        // An empty result, whether nothing was picked or no picker is set, leaves the typed names
        // untouched.
        const std::string result = env.pick ? env.pick(env.selector) : std::string();
        if (!result.empty()) form.Get<ui::TextBox>("txtSeries").SetText(result);
    };
    form.Get("btnGeneral").events.Click = [&form, &env, pattern, monthly] {
        // The options come first, so that the two calls after it read the slots as the user left
        // them.
        pattern->ShowGeneralOptions();
        ApplyX12Frequency(form, env, *monthly);
        ApplyX12Decimals(form, env);
    };
    TabOrder(form, {"txtSeries", "btnIndex", "cmbMode", "cmbMA", "cmbPrint", "cmbDecimals",
                    "txtSigmaLower", "txtSigmaUpper", "chkD10", "chkD11", "chkD12", "chkD13",
                    "chkC17", "chkSAA", "btnOK", "btnCancel", "btnGeneral"});
    // Resets the flag to quarterly before asking for the frequency, so an earlier monthly setting
    // does not survive when no frequency is found.
    form.events.Load = [&form, &env, pattern, monthly] {
        env.InitAppearance(form);
        form.help_context_id = 7400;
        pattern->Begin();
        *monthly = false;
        ApplyX12Frequency(form, env, *monthly);
        ApplyX12Decimals(form, env);
    };
    // The flag is read at the moment of the click, so a change made through General counts.
    form.Get("btnOK").events.Click = [&form, &env, monthly] { X12Ok(form, env, *monthly); };
}

}  // namespace

void SetUpQuarterlyV11(ui::Form& form) {
    // Half the width taken off: 8760 - 2 * 1695 = 5370, which leaves 250 beyond the left frames
    // that end at 5120. The buttons move by the same half, to 622, 2077 and 3532, and so stay
    // centred. Every change is relative, so a second call on the same form would shift it again.
    constexpr int Shift = 1695;
    form.help_context_id = 7200;
    form.caption.assign("Quarterly V11 Seasonal Adjustment");
    // Besides hiding the controls, this makes MonthlyForm false, which switches the command to
    // QSADJ and skips the weight test.
    form.Get("fraMonthly").visible = false;
    for (const char* name : {"btnOK", "btnCancel", "btnGenOptions"})
        form.Get(name).left -= Shift;
    form.Resize(form.width() - 2 * Shift, form.height());
    // Moving right by half of the lost width keeps the window's centre where it was.
    form.left += Shift;
}

// The design functions run later, when the application creates a form, and they use `env` by
// reference, so it must outlive the registration.
void RegisterSeasonalForms(DialogEnvironment& env) {
    auto& app = ui::App();
    app.RegisterForm(V11FormName, [&env](ui::Form& f) { DesignV11(f, env); });
    app.RegisterForm(X12AFormName, [&env](ui::Form& f) { DesignX12A(f, env); });
}

}  // namespace quorin::frontend::dialogs
