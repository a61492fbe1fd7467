// frmPrint and PrintExpressions: the modeless print window over its list of expressions, and
// the detail window that edits one entry's heading, label, format and conversion. The list's
// rules are print_list's; these windows mirror it.
#include <array>
#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "frontend/dialogs/banks/bank_form_parts.h"
#include "frontend/dialogs/common/dialog_controls.h"
#include "frontend/dialogs/reports/print_list.h"
#include "frontend/dialogs/reports/report_dialogs.h"
#include "frontend/session/execute_loop.h"
#include "frontend/session/text_routines.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/message_box.h"
#include "platform/ui/ui_app.h"

namespace quorin::frontend::dialogs {
namespace {

using ui::ControlKind;

// Both windows set this same help context in their Load events.
constexpr int PrintHelp = 4700;

// The list and the detail window share it for the life of frmPrint.
struct print_state {
    // It also keeps the current position. Both windows reach their entry through current_record(),
    // so a Select made from one of them decides what the other edits.
    PrintList list;
    // Set while the window copies the list into its controls, so their events change nothing.
    bool mirroring = false;
    // Set by an edit in the detail window since it showed its entry.
    bool detail_changed = false;
};

// frmPrint's list, made at its Load and dropped at its Unload; its detail window works on the
// same one. Both designs hold the link.
struct print_link {
    // Null before frmPrint's Load and after its Unload. Handlers copy the pointer to a local
    // first, which keeps the state alive until they return, and skip their work on the list when
    // it is null.
    std::shared_ptr<print_state> state;
};
using PrintLink = std::shared_ptr<print_link>;

// The text in more follows the sentence directly, so a caller supplies its own leading spaces.
void ShowFull(const ui::Form& form, const std::string& more = "") {
    platform::ShowMessageBox("Maximum of " + std::to_string(PrintMaxEntries) +
                                 " Print Expressions have been entered." + more,
                             form.caption, platform::BoxOk | platform::BoxIconWarning);
}

// The list box and the edit box after a change of the list.
void Mirror(ui::Form& form, print_state& state) {
    // Filling the controls can raise the same Click and Change events as the user does. The flag
    // is a plain bool that ends as false, so calls do not nest: a caller that had set it finds it
    // cleared afterwards.
    state.mirroring = true;
    auto& list = form.Get<ui::ListBox>("lstExpression");
    list.Clear();
    // Rows are added in record order, so a row number in the list box is also the record number;
    // the Click handler passes it straight to Select.
    for (int i = 0; i < state.list.size(); ++i)
        list.AddItem(state.list.record(i).expression);
    list.SetListIndex(state.list.current());
    auto& box = form.Get<ui::TextBox>("txtExpression");
    box.SetText(state.list.current_record().expression);
    // With the whole text selected, the next key typed replaces the expression instead of adding
    // to it.
    SelectAllText(box);
    state.mirroring = false;
}

// Turning this off also unticks chkMixedFreq, so a disabled tick cannot reach the report's choice.
// The heading and margin texts are kept for when it is turned on again.
void SetDatesAcross(ui::Form& form, bool on) {
    for (const char* name :
         {"lblConvHeading", "txtConvHeading", "lblMargin", "txtMargin", "chkMixedFreq"})
        form.Get(name).SetEnabled(on);
    if (!on) form.Get<ui::CheckBox>("chkMixedFreq").SetValue(0);
}

// Only enables or disables; the year-end date and the tick keep their values while they are
// greyed.
void SetShift(ui::Form& form, bool on) {
    for (const char* name : {"chkShowEnd", "lblYearEnd", "txtYearEnd"})
        form.Get(name).SetEnabled(on);
}

// Each row ties a field number of the saved Print settings to a control and to the way its value
// is written. Field 1, the orientation, is missing here because Load reads it separately.
const std::array<SettingField, 6> PrintSettings = {{{2, "txtHorizon", SettingTarget::Text},
                                                    {3, "txtMargin", SettingTarget::Text},
                                                    {4, "chkMixedFreq", SettingTarget::CheckBox},
                                                    {5, "chkShift", SettingTarget::CheckBox},
                                                    {6, "txtYearEnd", SettingTarget::Text},
                                                    {7, "chkShowEnd", SettingTarget::CheckBox}}};

// ---- PrintExpressions

void ShowDetailEntry(ui::Form& detail, print_state& state) {
    // Held over the whole copy: without it, the texts and ticks set below would come back through
    // the Change and Click handlers as edits of the record being shown.
    state.mirroring = true;
    const PrintExpressionRecord& r = state.list.current_record();
    detail.Get<ui::TextBox>("txtExpression").SetText(r.expression);
    detail.Get<ui::TextBox>("txtLabel").SetText(r.label);
    detail.Get<ui::TextBox>("txtSubHeading").SetText(r.sub_heading);
    detail.Get<ui::TextBox>("txtWidth").SetText(r.width);
    detail.Get<ui::TextBox>("txtDecimals").SetText(r.decimals);
    // The tick is not stored but worked out from the merge text, so an entry ticked with no series
    // name shows unticked the next time.
    const bool merge = !r.merge.empty();
    detail.Get<ui::CheckBox>("chkMerge").SetValue(merge ? 1 : 0);
    detail.Get<ui::TextBox>("txtMerge").SetText(r.merge);
    detail.Get("txtMerge").SetEnabled(merge);
    detail.Get("btnIndexMerge").SetEnabled(merge);
    // A method of -1 means no conversion. Both lists then get index -1, which shows no choice, and
    // are disabled; otherwise the stored numbers are used directly as list positions.
    const bool convert = r.method != -1;
    detail.Get<ui::CheckBox>("chkConvert").SetValue(convert ? 1 : 0);
    detail.Get<ui::ComboBox>("lstMethod").SetListIndex(convert ? r.method : -1);
    detail.Get<ui::ComboBox>("lstFrequency").SetListIndex(convert ? r.frequency : -1);
    detail.Get("lstMethod").SetEnabled(convert);
    detail.Get("lstFrequency").SetEnabled(convert);
    // These two bounds keep the step handler inside the list. With three entries and the first one
    // current, Previous is off and Next is on; on the third it is the other way round.
    detail.Get("btnPrevious").SetEnabled(state.list.current() > 0);
    detail.Get("btnNext").SetEnabled(!state.list.current_is_last());
    // Cleared after the copy, so that merely looking at a blank entry does not count as emptying
    // it.
    state.detail_changed = false;
    state.mirroring = false;
    auto& box = detail.Get<ui::TextBox>("txtExpression");
    if (box.CanTakeFocus()) detail.SetFocus(box);
}

// Previous, Next and Close refuse an entry emptied in the detail window.
bool DetailEntryAccepted(ui::Form& detail, const print_state& state) {
    // An entry that was not touched passes even when blank, so the user can walk away from an
    // unused one. After an edit the test is for an exactly empty text; spaces pass here and are
    // caught when the report is run.
    if (!state.detail_changed || !BoxText(detail, "txtExpression").empty()) return true;
    platform::ShowMessageBox("Please enter the Print Expression.", detail.caption,
                             platform::BoxOk | platform::BoxIconError);
    auto& box = detail.Get<ui::TextBox>("txtExpression");
    if (box.CanTakeFocus()) detail.SetFocus(box);
    return false;
}

void DesignPrintExpressions(ui::Form& form, DialogEnvironment& env, PrintLink link) {
    form.caption = "Print Expression Detail";
    form.border_style = 3;
    form.Resize(7200, 5000);
    LabelledBox(form, "txtExpression", "&Expression:", 120, 1500, 4200);
    LabelledBox(form, "txtLabel", "&Label:", 540, 1500, 4200);
    LabelledBox(form, "txtSubHeading", "&Sub-Heading:", 960, 1500, 4200);
    auto& format = Place<ui::Frame>(form, ControlKind::Frame, "fraFormat", 120, 1440, 5580, 1020,
                                    "Formatting For Expression");
    LabelledBox(form, "txtWidth", "Column &Width:", 270, 3900, 900, &format, 120).SetText("10");
    LabelledBox(form, "txtDecimals", "&Decimal Places For Data Values:", 630, 3900, 900, &format,
                120)
        .SetText("2");
    auto& lower = Place<ui::Frame>(form, ControlKind::Frame, "fraLower", 120, 2580, 5580, 1860,
                                   "Include Lower Frequency Values");
    auto& merge = Place<ui::CheckBox>(form, ControlKind::CheckBox, "chkMerge", 120, 270, 3300, 300,
                                      "&Merge w/ Lower Frequency Series:", &lower);
    Place<ui::TextBox>(form, ControlKind::TextBox, "txtMerge", 120, 600, 3300, 330, "", &lower);
    auto& index_merge = IndexButton(form, 585, " &Index...", "btnIndexMerge", 3600, &lower);
    auto& convert = Place<ui::CheckBox>(form, ControlKind::CheckBox, "chkConvert", 120, 1020, 3300,
                                        300, "&Convert To Lower Frequency", &lower);
    Place<ui::Label>(form, ControlKind::Label, "lblMethod", 120, 1410, 1000, 300,
                     "&By Method:", &lower);
    auto& method = Place<ui::ComboBox>(form, ControlKind::ComboBox, "lstMethod", 1140, 1380, 1500,
                                       330, "", &lower);
    method.style = 2;
    Place<ui::Label>(form, ControlKind::Label, "lblFrequency", 2760, 1410, 1200, 300,
                     "To &Frequency:", &lower);
    auto& frequency = Place<ui::ComboBox>(form, ControlKind::ComboBox, "lstFrequency", 3960, 1380,
                                          1500, 330, "", &lower);
    frequency.style = 2;
    auto& previous = Place<ui::CommandButton>(form, ControlKind::CommandButton, "btnPrevious", 5880,
                                              120, 1215, 375, "<< &Previous");
    auto& next = Place<ui::CommandButton>(form, ControlKind::CommandButton, "btnNext", 5880, 600,
                                          1215, 375, " Ne&xt >>");
    auto& close = Place<ui::CommandButton>(form, ControlKind::CommandButton, "btnClose", 5880, 1080,
                                           1215, 375, "Close");
    close.SetCancel(true);
    TabOrder(form, {"txtExpression", "txtLabel", "txtSubHeading", "txtWidth", "txtDecimals",
                    "chkMerge", "txtMerge", "btnIndexMerge", "chkConvert", "lstMethod",
                    "lstFrequency", "btnPrevious", "btnNext", "btnClose"});

    // Every edit goes straight into the current record.
    auto edit = [&form, link](const char* box, std::string PrintExpressionRecord::*field) {
        // A pointer to member lets six boxes share one handler. The box name is captured as a bare
        // pointer, which is valid only because every call passes a string literal.
        form.Get(box).events.Change = [&form, box, field, link] {
            auto state = link->state;
            if (!state || state->mirroring) return;
            state->list.current_record().*field = BoxText(form, box);
            state->detail_changed = true;
            // Only the expression appears in frmPrint's list box, so it alone is copied across,
            // into the row of the current entry. The edit box there catches up at the next Mirror.
            if (field == &PrintExpressionRecord::expression) {
                if (ui::Form* print = ui::App().FindForm(PrintFormName)) {
                    auto& list = print->Get<ui::ListBox>("lstExpression");
                    list.SetList(state->list.current(), BoxText(form, box));
                }
            }
        };
    };
    edit("txtExpression", &PrintExpressionRecord::expression);
    edit("txtLabel", &PrintExpressionRecord::label);
    edit("txtSubHeading", &PrintExpressionRecord::sub_heading);
    edit("txtWidth", &PrintExpressionRecord::width);
    edit("txtDecimals", &PrintExpressionRecord::decimals);
    edit("txtMerge", &PrintExpressionRecord::merge);
    // Merging and converting exclude each other. Ticking merge unticks convert, and it is left to
    // convert's own Click handler to put -1 into the record's method and frequency.
    merge.events.Click = [&form, &merge, &convert, link] {
        auto state = link->state;
        if (!state || state->mirroring) return;
        const bool on = merge.value() == 1;
        form.Get("txtMerge").SetEnabled(on);
        form.Get("btnIndexMerge").SetEnabled(on);
        if (on) {
            convert.SetValue(0);
        } else {
            // The record is not written here: the box's Change handler stores the empty text,
            // which is what marks the entry as having no merge.
            form.Get<ui::TextBox>("txtMerge").SetText("");
        }
        state->detail_changed = true;
    };
    // Writes the record first and then brings the two lists in line with it. Unticking stores -1
    // for both, the values ShowDetailEntry reads as no conversion.
    convert.events.Click = [&form, &convert, &merge, &method, &frequency, link] {
        auto state = link->state;
        if (!state || state->mirroring) return;
        PrintExpressionRecord& r = state->list.current_record();
        const bool on = convert.value() == 1;
        if (on) {
            // Without a calendar default the first method is taken: a default of -1 gives 0, while
            // a default of 2 stays 2.
            r.method = state->list.default_method() == -1 ? 0 : state->list.default_method();
            r.frequency = 0;
            // This has to come before mirroring is set below, because merge's Click handler must
            // still act on it to clear and disable the merge box.
            merge.SetValue(0);
        } else {
            r.method = -1;
            r.frequency = -1;
        }
        // The record already holds the right numbers, so the Click handlers of the two lists are
        // kept quiet while their positions are set.
        state->mirroring = true;
        method.SetListIndex(r.method);
        frequency.SetListIndex(r.frequency);
        state->mirroring = false;
        form.Get("lstMethod").SetEnabled(on);
        form.Get("lstFrequency").SetEnabled(on);
        state->detail_changed = true;
    };
    method.events.Click = [&method, link] {
        auto state = link->state;
        // Index -1 means nothing is chosen in the list. Storing it would turn the conversion off
        // in the record while the tick still showed it as on.
        if (!state || state->mirroring || method.list_index() < 0) return;
        state->list.current_record().method = method.list_index();
        state->detail_changed = true;
    };
    frequency.events.Click = [&frequency, link] {
        auto state = link->state;
        if (!state || state->mirroring || frequency.list_index() < 0) return;
        state->list.current_record().frequency = frequency.list_index();
        state->detail_changed = true;
    };
    // The selector settings in env are shared with frmPrint's Index button, so each handler sets
    // kind, scope and flags again before using them. One name at most is wanted here, hence
    // SelectorSingle.
    index_merge.events.Click = [&form, &env] {
        env.selector.kind = 2;
        env.selector.bank_scope = 0;
        env.selector.flags = SelectorWithBank | SelectorWithVersion | SelectorSingle;
        FillNamesFromSelector(form, "txtMerge", env.selector, env.pick);
    };
    // The entry is checked before the position moves, because afterwards current_record() is
    // another one. Then frmPrint's controls and this window are refilled from the new entry; from
    // position 1, step(1) shows position 2.
    auto step = [&form, link](int by) {
        auto state = link->state;
        if (!state || !DetailEntryAccepted(form, *state)) return;
        state->list.Select(state->list.current() + by);
        if (ui::Form* print = ui::App().FindForm(PrintFormName)) Mirror(*print, *state);
        ShowDetailEntry(form, *state);
    };
    previous.events.Click = [step] { step(-1); };
    next.events.Click = [step] { step(1); };
    // Hides the window instead of unloading it, so it stays ready for the next Detail; frmPrint's
    // Unload removes it. With no state there is nothing to check and it simply hides.
    close.events.Click = [&form, link] {
        auto state = link->state;
        if (state && !DetailEntryAccepted(form, *state)) return;
        form.Hide();
    };
    // Closing from the control menu is turned into hiding. Other ways of unloading go through,
    // which frmPrint needs when it takes this window down with itself.
    form.events.QueryUnload = [&form](bool& cancel, int mode) {
        if (mode != ui::UnloadFromControlMenu) return;
        cancel = true;
        form.Hide();
    };
    form.events.Load = [&form, &env, &method, &frequency] {
        env.InitAppearance(form);
        form.help_context_id = PrintHelp;
        // A record stores the position in this list, not the name, so the order of PrintMethods,
        // and of PrintFrequencies below, gives the stored numbers their meaning.
        for (const char* m : PrintMethods)
            method.AddItem(m);
        for (const char* f : PrintFrequencies)
            frequency.AddItem(f);
        const SettingsList report = ReadSettingsList(env.session, "REPORT");
        // Guards the reading of fields 3 and 4. Mirroring is off at this point, so a Change raised
        // by these two SetText calls stores the report's width and decimals in the current record
        // as well.
        if (report.FieldCount() >= 4) {
            form.Get<ui::TextBox>("txtWidth").SetText(UpperCase(Trim(report.Text(3))));
            form.Get<ui::TextBox>("txtDecimals").SetText(UpperCase(Trim(report.Text(4))));
        }
    };
    // The refill hangs on Activate and not on Load, because the window is loaded once but shown
    // many times, each time perhaps for another entry.
    form.events.Activate = [&form, link] {
        if (auto state = link->state) ShowDetailEntry(form, *state);
    };
}

// ---- frmPrint

void DesignPrint(ui::Form& form, DialogEnvironment& env, PrintLink link) {
    form.caption = "Print Series Data";
    form.border_style = 3;
    form.Resize(11100, 5500);
    CommandDialogSetup setup = DialogSetup("Print", form.caption);
    setup.flags = ExecuteNoOutput;
    // Has to run before the two captions are changed, as the buttons are looked up by name right
    // after it. The returned pattern is shared by the Load, Unload and Execute handlers.
    auto pattern = AddPatternButtons(form, env, setup, 9660, 120);
    form.Get("btnOK").caption = "Execute";
    form.Get("btnCancel").caption = "Close";
    // The detail window goes first, while the list it works on still exists; then the link's hold
    // on the state is dropped. End closes what Begin opened in Load.
    form.events.Unload = [pattern, link](bool&) {
        if (ui::Form* detail = ui::App().FindForm(PrintDetailFormName); detail && detail->loaded())
            ui::App().Unload(*detail);
        link->state.reset();
        pattern->End();
    };

    auto& frame = Place<ui::Frame>(form, ControlKind::Frame, "fraExpressions", 120, 60, 5520, 3600,
                                   "Print Expressions");
    Place<ui::Label>(form, ControlKind::Label, "lblExpression", 120, 270, 3900, 270,
                     "&Expression:", &frame);
    auto& box = Place<ui::TextBox>(form, ControlKind::TextBox, "txtExpression", 120, 540, 3960, 330,
                                   "", &frame);
    auto& list = Place<ui::ListBox>(form, ControlKind::ListBox, "lstExpression", 120, 960, 3960,
                                    2520, "", &frame);
    auto& index = IndexButton(form, 540, " &Index...", "btnIndex", 4200, &frame);
    auto& detail = IndexButton(form, 960, " De&tail...", "btnDetail", 4200, &frame);
    auto& insert = IndexButton(form, 1380, "In&sert", "btnInsert", 4200, &frame);
    auto& remove = IndexButton(form, 1800, " &Delete", "btnDelete", 4200, &frame);
    auto& up = Place<ui::CommandButton>(form, ControlKind::CommandButton, "btn3dMoveUp", 4200, 2220,
                                        585, 345, "Up", &frame);
    auto& down = Place<ui::CommandButton>(form, ControlKind::CommandButton, "btn3dMoveDown", 4830,
                                          2220, 585, 345, "Down", &frame);
    auto& reset = IndexButton(form, 3060, "&Reset", "btnReset", 4200, &frame);
    LabelledBox(form, "txtHeading", "Table &Heading:", 3780, 2460, 3180);
    LabelledBox(form, "txtConvHeading", "&Converted Data Heading:", 4200, 2460, 3180);
    LabelledBox(form, "txtFootnote", "Table &Footnote:", 4620, 2460, 3180);

    auto& orient = Place<ui::Frame>(form, ControlKind::Frame, "fraOrient", 5820, 60, 3600, 900,
                                    "Data Orientation");
    auto& rows = Place<ui::OptionButton>(form, ControlKind::OptionButton, "optRows", 120, 270, 2800,
                                         300, "Dates &Across", &orient);
    auto& columns = Place<ui::OptionButton>(form, ControlKind::OptionButton, "optColumns", 120, 570,
                                            2800, 300, "&Names Across", &orient);
    Place<ui::Label>(form, ControlKind::Label, "lblMargin", 5820, 1110, 3000, 300,
                     "Margin &Width For Expression Labels:");
    // The texts given in the design, 20 here and 8000 and 86:12:31 below, are starting values that
    // stand unless the saved Print settings replace them in Load.
    Place<ui::TextBox>(form, ControlKind::TextBox, "txtMargin", 8880, 1080, 540, 330).SetText("20");
    Place<ui::Label>(form, ControlKind::Label, "lblHorizon", 5820, 1530, 480, 300, "&Print");
    Place<ui::TextBox>(form, ControlKind::TextBox, "txtHorizon", 6360, 1500, 900, 330)
        .SetText("8000");
    Place<ui::Label>(form, ControlKind::Label, "lblPeriods", 7320, 1530, 2100, 300,
                     "Unconverted Periods");
    auto& options = Place<ui::Frame>(form, ControlKind::Frame, "fraConvert", 5820, 1920, 3600, 1740,
                                     "Convert Options");
    Place<ui::CheckBox>(form, ControlKind::CheckBox, "chkMixedFreq", 120, 270, 3400, 300,
                        "&Mix Converted/Unconverted Data", &options);
    auto& shift = Place<ui::CheckBox>(form, ControlKind::CheckBox, "chkShift", 120, 600, 3400, 300,
                                      "&Use Non-Calendar Year-End Date", &options);
    LabelledBox(form, "txtYearEnd", "&Year Ending Date:", 930, 1740, 1200, &options, 120)
        .SetText("86:12:31");
    Place<ui::CheckBox>(form, ControlKind::CheckBox, "chkShowEnd", 120, 1320, 3400, 300,
                        "Use Year-End For Date &Labels", &options);
    Check(form, "chkSaveOpts", "Save Command &Options", 3780, 0, 5820, 3600);
    // Invisible and left out of the tab order. It carries the default conversion method as text,
    // -1 until Load writes the number taken from the calendar settings.
    auto& collapse =
        Place<ui::TextBox>(form, ControlKind::TextBox, "txtCollapseMethod", 9660, 4620, 600, 330);
    collapse.SetText("-1");
    collapse.visible = false;
    TabOrder(form,
             {"txtExpression",  "lstExpression", "btnIndex",      "btnDetail",    "btnInsert",
              "btnDelete",      "btn3dMoveUp",   "btn3dMoveDown", "btnReset",     "txtHeading",
              "txtConvHeading", "txtFootnote",   "optRows",       "optColumns",   "txtMargin",
              "txtHorizon",     "chkMixedFreq",  "chkShift",      "txtYearEnd",   "chkShowEnd",
              "chkSaveOpts",    "btnOK",         "btnCancel",     "btnGenOptions"});

    // Wraps a handler so that it runs only while frmPrint has its list. The local pointer keeps
    // the state in being until act returns, even if the link is reset meanwhile.
    auto with_state = [&form, link](auto act) {
        return [&form, act, link] {
            if (auto state = link->state) act(form, *state);
        };
    };
    list.events.Click = with_state([](ui::Form& f, print_state& state) {
        // Mirror sets the list index itself; without this test a Click raised by that would call
        // Mirror again from inside Mirror.
        if (state.mirroring) return;
        const int at = f.Get<ui::ListBox>("lstExpression").list_index();
        if (at < 0) return;
        state.list.Select(at);
        Mirror(f, state);
    });
    // Updates single rows instead of calling Mirror, which would select the whole text after each
    // key, so that the next key would wipe out what was typed.
    box.events.Change = with_state([](ui::Form& f, print_state& state) {
        if (state.mirroring) return;
        const int before = state.list.size();
        state.list.SetExpression(BoxText(f, "txtExpression"));
        auto& l = f.Get<ui::ListBox>("lstExpression");
        state.mirroring = true;
        // SetExpression can make the list longer. If it grows from 1 to 2 records, record 1 is new
        // and gets its row here, before the current row is rewritten, so the box again has one row
        // per record.
        if (state.list.size() > before) l.AddItem(state.list.record(before).expression);
        l.SetList(state.list.current(), state.list.current_record().expression);
        state.mirroring = false;
    });
    // Enter in the expression box inserts; while it or an arrow has the focus, Enter does not
    // run the report.
    auto& execute = form.Get<ui::CommandButton>("btnOK");
    for (ui::Control* c : {static_cast<ui::Control*>(&box), static_cast<ui::Control*>(&up),
                           static_cast<ui::Control*>(&down)}) {
        c->events.GotFocus = [&execute] { execute.SetDefault(false); };
        c->events.LostFocus = [&execute] { execute.SetDefault(true); };
    }
    // Enter, code 13, runs the same handler as the Insert button. Setting the code to 0 swallows
    // the key, so the box does not handle it as well.
    box.events.KeyPress = [&insert](int& ascii) {
        if (ascii != 13) return;
        ascii = 0;
        insert.Raise("Click", insert.events.Click);
    };
    list.events.KeyPress = [&form, &box](int& ascii) {
        // Codes below 32 are control keys and stay with the list box. Others are added to the end
        // of the expression: with gd in the box, typing p gives gdp, and the box's Change handler
        // carries it into the record.
        if (ascii < 32) return;
        box.SetText(box.text() + static_cast<char>(ascii));
        ascii = 0;
        if (box.CanTakeFocus()) form.SetFocus(box);
    };
    // When the list is full nothing was inserted, so the controls are left as they are. Otherwise
    // the refill comes before the focus moves, and the user types into the entry that is now
    // current.
    insert.events.Click = with_state([](ui::Form& f, print_state& state) {
        if (state.list.Insert() == PrintListRefusal::Full) {
            ShowFull(f);
            return;
        }
        Mirror(f, state);
        auto& b = f.Get<ui::TextBox>("txtExpression");
        if (b.CanTakeFocus()) f.SetFocus(b);
    });
    // What remains and which entry becomes current is decided by the list; the window just shows
    // the result, as it does for the two move buttons.
    remove.events.Click = with_state([](ui::Form& f, print_state& state) {
        state.list.Delete();
        Mirror(f, state);
    });
    up.events.Click = with_state([](ui::Form& f, print_state& state) {
        state.list.MoveUp();
        Mirror(f, state);
    });
    down.events.Click = with_state([](ui::Form& f, print_state& state) {
        state.list.MoveDown();
        Mirror(f, state);
    });
    // Clears the three headings along with the expressions. Orientation, margin, periods and the
    // convert options are kept.
    reset.events.Click = with_state([](ui::Form& f, print_state& state) {
        for (const char* name : {"txtHeading", "txtConvHeading", "txtFootnote"})
            f.Get<ui::TextBox>(name).SetText("");
        state.list.Reset();
        Mirror(f, state);
        auto& b = f.Get<ui::TextBox>("txtExpression");
        if (b.CanTakeFocus()) f.SetFocus(b);
    });
    index.events.Click = [&form, &env, link] {
        auto state = link->state;
        if (!state) return;
        // True when there is room for one name only: the list has its full number of entries and
        // either the last is current or it already holds text. The size test comes first, so
        // record(PrintMaxEntries - 1) is read only when it exists.
        const bool last_taken = state->list.size() == PrintMaxEntries &&
                                (state->list.current_is_last() ||
                                 !state->list.record(PrintMaxEntries - 1).expression.empty());
        env.selector.kind = 2;
        env.selector.bank_scope = 0;
        env.selector.flags =
            SelectorWithBank | SelectorWithVersion | (last_taken ? SelectorSingle : 0);
        // With no picker installed the result is empty, which is handled like a selection that was
        // given up: only the focus returns to the box.
        std::string result = env.pick ? env.pick(env.selector) : std::string();
        auto& b = form.Get<ui::TextBox>("txtExpression");
        if (!result.empty()) {
            // The cast to unsigned char is needed because tolower is undefined for the negative
            // values a plain char can have.
            for (char& c : result)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            std::vector<std::string> names;
            // Fields are counted from 1, so gdp,cpi gives gdp for i = 1 and cpi for i = 2.
            for (int i = 1; i <= CountFields(result, ','); ++i)
                names.push_back(NthField(i, result, ','));
            if (names.size() == 1) {
                // A single name joins the current expression at the cursor, and the box's Change
                // handler stores it. Several names go to the list as entries instead, which is why
                // only that branch needs Mirror.
                b.SetText(AddNameToExpression(b.text(), b.sel_start(), names.front()));
            } else {
                // Too many names is not a failure: the message tells of the dropped ones, and the
                // refill below shows those that were taken.
                if (state->list.AddNames(names) == PrintListRefusal::ExtraDropped)
                    ShowFull(form, "  Extra Series selected will be ignored.");
                Mirror(form, *state);
            }
        }
        if (b.CanTakeFocus()) form.SetFocus(b);
    };
    // Used for the Detail button and for a double click in the list. The steps after Show count on
    // it returning once the detail window has been hidden, so that the edits are already in the
    // list.
    auto show_detail = [&form, link] {
        auto state = link->state;
        if (!state) return;
        ui::Form& detail_form = ui::App().LoadForm(PrintDetailFormName);
        detail_form.Show(true);
        if (state->list.current_is_last() && !state->list.current_record().expression.empty()) {
            auto& b = form.Get<ui::TextBox>("txtExpression");
            b.SetText("");
            b.SetText(state->list.current_record().expression);
        }
        // Previous and Next may have moved the position, so the selected row and the edit box are
        // both set again from the list.
        Mirror(form, *state);
    };
    detail.events.Click = show_detail;
    list.events.DblClick = show_detail;
    // Each button reports the state of the pair, turned round for Names Across, so a click on
    // either one leads to the same enabling.
    rows.events.Click = [&form, &rows] { SetDatesAcross(form, rows.value()); };
    columns.events.Click = [&form, &columns] { SetDatesAcross(form, !columns.value()); };
    shift.events.Click = [&form, &shift] { SetShift(form, shift.value() == 1); };

    // Defaults come first, then the saved settings over them, then the list and last the detail
    // window. Until the state is made, the list handlers find none and ignore events raised by the
    // filling.
    form.events.Load = [&form, &env, pattern, &columns, &rows, &collapse, link] {
        env.InitAppearance(form);
        form.help_context_id = PrintHelp;
        pattern->Begin();
        columns.SetValue(true);
        // It unticks chkMixedFreq, so it must stay ahead of ApplySettingsList, which may tick that
        // box from the saved settings.
        SetDatesAcross(form, false);
        SetShift(form, false);
        const SettingsList settings = ReadSettingsList(env.session, "Print");
        // A saved 1 means dates across. Selecting the button is meant to enable the margin
        // controls through its Click handler, as there is no direct call here.
        if (!settings.empty() && settings.Integer(1) == 1) rows.SetValue(true);
        ApplySettingsList(form, settings, PrintSettings);
        // Text settings can come back with their quotes; these three are shown without them.
        for (const char* name : {"txtHorizon", "txtMargin", "txtYearEnd"}) {
            auto& b = form.Get<ui::TextBox>(name);
            b.SetText(StripQuotes(b.text()));
        }
        const SettingsList calendar = ReadSettingsList(env.session, "Calendar");
        // The calendar counts methods from 1 and the list from 0: a saved 3 becomes 2, and a saved
        // 0 becomes -1, which is also used when there are no calendar settings and means no
        // default.
        const int method = calendar.empty() ? -1 : calendar.Integer(6) - 1;
        collapse.SetText(std::to_string(method));
        // A new state for each load, so expressions from an earlier opening do not return. The
        // detail window sees it at once, because it goes through the same link.
        link->state = std::make_shared<print_state>();
        link->state->list = PrintList(method);
        Mirror(form, *link->state);
        // Loaded but not shown. It has to follow the creation of the state, because the width and
        // decimals its Load sets can then be stored in the first record.
        ui::App().LoadForm(PrintDetailFormName);
    };
    // Checks the whole list before anything is gathered for the command; a refusal returns with
    // the window and its entries unchanged apart from the position.
    form.Get("btnOK").events.Click = [&form, pattern, link] {
        auto state = link->state;
        if (!state) return;
        const PrintList& l = state->list;
        // One blank entry is how a list without any expressions looks, so it gets its own message.
        if (l.size() == 1 && l.record(0).expression.empty()) {
            pattern->ShowValidationError(form, "At least one Print Expression is required.",
                                         "txtExpression");
            return;
        }
        std::vector<PrintExpressionRecord> records;
        for (int i = 0; i < l.size(); ++i) {
            // A blank entry is refused except in last place. With three entries, a blank second
            // one stops here, while a blank third one goes on into records. An entry of spaces
            // counts as blank.
            if (i < l.size() - 1 && Trim(l.record(i).expression).empty()) {
                // Makes the faulty entry current and shows it first, so that the box named in the
                // error call below holds the entry to be filled in.
                state->list.Select(i);
                Mirror(form, *state);
                pattern->ShowValidationError(form, "A Print Expression is required.",
                                             "txtExpression");
                return;
            }
            records.push_back(l.record(i));
        }
        // Values are taken from the controls as they are now, the texts without conversion, so
        // changes made since Load count.
        PrintChoice choice;
        choice.dates_across = form.Get<ui::OptionButton>("optRows").value();
        choice.horizon = BoxText(form, "txtHorizon");
        choice.margin = BoxText(form, "txtMargin");
        choice.mixed = Checked(form, "chkMixedFreq");
        choice.shift = Checked(form, "chkShift");
        choice.year_end = BoxText(form, "txtYearEnd");
        choice.show_end = Checked(form, "chkShowEnd");
        choice.heading = BoxText(form, "txtHeading");
        choice.converted_heading = BoxText(form, "txtConvHeading");
        choice.footnote = BoxText(form, "txtFootnote");
        // The option text and the arguments are built from the same choice, so they cannot
        // disagree. Only a finished run minimizes the window; it stays loaded, and its list can be
        // run again.
        if (pattern->Ok(form, PrintOptionText(choice), PrintArguments(choice, PrintItems(records)),
                        false) == OkOutcome::Done)
            form.SetWindowState(ui::WindowMinimized);
    };
}

}  // namespace

void RegisterPrintForms(DialogEnvironment& env) {
    ui::Application& app = ui::App();
    // Both design functions get this one link, and that is how the detail window reaches the list
    // frmPrint makes. It starts without a state. As env is held by reference, it must outlive both
    // registrations.
    auto link = std::make_shared<print_link>();
    app.RegisterForm(PrintFormName, [&env, link](ui::Form& f) { DesignPrint(f, env, link); });
    app.RegisterForm(PrintDetailFormName,
                     [&env, link](ui::Form& f) { DesignPrintExpressions(f, env, link); });
}

}  // namespace quorin::frontend::dialogs
