// The series conversion and analysis windows: SeriesCollapse and SeriesInterpolate (between
// frequencies), SeriesSplice, Rank, Analyze and Matrix. Collapse, Rank, Analyze and Matrix
// read their settings lists and can save their options; Interpolate and Splice send only the
// general options.
#include <array>
#include <cstdlib>
#include <memory>
#include <string>

#include "client/srv_dialog_words.h"
#include "frontend/dialogs/common/dialog_controls.h"
#include "frontend/dialogs/options/option_dialog.h"
#include "frontend/dialogs/series_ops/series_form_parts.h"
#include "frontend/dialogs/series_ops/series_ops_dialogs.h"
#include "frontend/session/text_routines.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/message_box.h"
#include "platform/ui/services.h"
#include "platform/ui/ui_app.h"

namespace quorin::frontend::dialogs {
namespace {

using ui::ControlKind;

// Frames start at 120 and are 5940 wide, so they end at 6060; a button column at 6240 clears them
// by 180 and still fits the 7700 width that BeginForm gives each window. Widening a frame means
// moving this too.
constexpr int ButtonLeft = 6240;

// The settings list of a command word, asked in the engine's word for it.
SettingsList EngineSettings(DialogEnvironment& env, const std::string& word) {
    // The word is translated first and its trailing semicolons are cut afterwards, so a
    // translation ending in one or more of them, such as "Rank;", still asks for plain "Rank". The
    // empty test must come before back(), which is undefined on an empty string; a word made only
    // of semicolons ends up empty.
    std::string engine_word = client::ApplyDialogWords(word);
    while (!engine_word.empty() && engine_word.back() == ';')
        engine_word.pop_back();
    return ReadSettingsList(env.session, engine_word);
}

// Common start of all six dialogs. The returned pointer is shared: the Load and OK handlers
// capture it by value, so the pattern lives as long as those handlers do, well after the Design
// function has returned.
std::shared_ptr<PatternForm> BeginForm(ui::Form& form, DialogEnvironment& env,
                                       const std::string& word, const std::string& caption,
                                       int height) {
    form.caption = caption;
    form.border_style = 3;
    form.Resize(7700, height);
    return AddPatternButtons(form, env, DialogSetup(word, caption), ButtonLeft, 120);
}

// The label's name is built from the list's name by swapping the first three letters, so
// "lstLineup" gets "lblLineup", and ApplyInterpolateMethod looks that label up by name. A name
// must therefore have at least three characters, since substr throws on a shorter one, and
// renaming a list renames its label.
ui::ComboBox& DropDown(ui::Form& form, ui::Frame& frame, const std::string& name,
                       const std::string& caption, int top, int left, int width) {
    // The label runs from 120 to 60 short of the list: with left at 2640 it is 2460 wide and ends
    // at 2580.
    Place<ui::Label>(form, ControlKind::Label, "lbl" + name.substr(3), 120, top + 30, left - 180,
                     300, caption, &frame);
    auto& list =
        Place<ui::ComboBox>(form, ControlKind::ComboBox, name, left, top, width, 330, "", &frame);
    list.style = 2;
    return list;
}

// ---- SeriesCollapse

constexpr const char* CollapseMethods[] = {"Total", "Average", "Minimum", "Maximum",
                                           "First", "Last",    "Range",   "Spread"};

// Only controls and handlers are set up here. Values that depend on the engine are read in the
// Load handler, and the command text is put together in the OK handler from whatever the boxes
// hold at that moment.
void DesignCollapse(ui::Form& form, DialogEnvironment& env) {
    auto pattern = BeginForm(form, env, "Collapse", "Collapse Series To Lower Frequency", 5000);
    auto& old_frame = SeriesFrame(form, "fraOld", "Collapse Existing Series", 120, 120, 5940, 840);
    FrameBox(form, old_frame, "txtOldSeries", "&Name:", 300, 1200, 2900);
    FrameButton(form, old_frame, "btnIndexOld", "&Index...", 4260, 285);
    auto& new_frame =
        SeriesFrame(form, "fraNew", "To Lower Frequency Series", 120, 1080, 5940, 1800);
    FrameBox(form, new_frame, "txtNewSeries", "N&ame:", 300, 1200, 2900);
    FrameButton(form, new_frame, "btnIndexNew", "In&dex...", 4260, 285);
    FrameBox(form, new_frame, "txtLabel", "&Label:", 780, 1200, 4500);
    auto& methods =
        DropDown(form, new_frame, "lstMethod", "Use Conversion &Method:", 1260, 2640, 1800);
    // The order of the array matters, because Load turns a one-based number from the Calendar
    // settings into a position in this list. The item texts matter as well: OK sends the selected
    // text as the method word of the command.
    for (const char* m : CollapseMethods)
        methods.AddItem(m);
    auto& options = SeriesFrame(form, "fraOptions", "Command Option", 120, 3000, 5940, 1320);
    Place<ui::CheckBox>(form, ControlKind::CheckBox, "chkPartial", 120, 300, 5000, 330,
                        "&Convert Missing Begin/End Periods", &options)
        .SetValue(1);
    // The OK handler does not read this box itself; it hands the whole form to pattern->Ok. Rank,
    // Analyze and Matrix use the same control name.
    Place<ui::CheckBox>(form, ControlKind::CheckBox, "chkSaveOpts", 120, 780, 3000, 330,
                        "Save Command &Option", &options);
    WireIndex(form, env, "btnIndexOld", "txtOldSeries", 2, 0, 14);
    WireIndex(form, env, "btnIndexNew", "txtNewSeries", 2, 1, 14);
    TabOrder(form,
             {"txtOldSeries", "btnIndexOld", "txtNewSeries", "btnIndexNew", "txtLabel", "lstMethod",
              "chkPartial", "chkSaveOpts", "btnOK", "btnCancel", "btnGenOptions"});
    // The handler outlives this function, so what it captures by reference must too: the form, a
    // control placed on it, and env. Only the shared pattern is held by value.
    form.events.Load = [&form, &env, pattern, &methods] {
        env.InitAppearance(form);
        form.help_context_id = 1600;
        pattern->Begin();
        static constexpr std::array<SettingField, 1> fields = {
            {{1, "chkPartial", SettingTarget::CheckBox}}};
        ApplySettingsList(form, EngineSettings(env, "Collapse"), fields);
        const SettingsList calendar = EngineSettings(env, "Calendar");
        int index = 0;
        // Field 6 is a one-based method number, so 1 selects "Total" and 8 selects "Spread". The
        // count is checked before the field is read, and a missing or short list leaves index at
        // 0.
        if (!calendar.empty() && calendar.FieldCount() >= 6) {
            const int method = calendar.Integer(6);
            index = method > 0 ? method - 1 : method;
        }
        // Numbers outside the list fall back to "Total": 9 becomes index 8, which is past the last
        // item, and a negative number was passed through unchanged above, so it fails the lower
        // test.
        methods.SetListIndex(index >= 0 && index < methods.list_count() ? index : 0);
    };
    // Each failed Require ends the handler, so nothing is sent until both names are present. With
    // old series "a", new series "b", no label text and "Average" selected, the arguments read " b
    // = a Average": the target stands left of the equals sign although its box comes second on the
    // form.
    form.Get("btnOK").events.Click = [&form, pattern] {
        if (!Require(form, "txtOldSeries", "Enter Name of Series to Collapse.")) return;
        if (!Require(form, "txtNewSeries", "Enter Name of new Lower Frequency Series.")) return;
        OptionText options;
        options.AddSwitch("Partial", Checked(form, "chkPartial"));
        pattern->Ok(form, options.text(),
                    " " + BoxText(form, "txtNewSeries") + LabelPart(form, "txtLabel") + " = " +
                        BoxText(form, "txtOldSeries") + " " + SelectedItem(form, "lstMethod"));
    };
}

// ---- SeriesInterpolate

constexpr const char* InterpolateMethods[] = {"Spline",  "Repeat",   "Linear", "Geometric",
                                              "Prorate", "Lagrange", "Pattern"};
// Zero-based position of "Prorate" in the array above, used as the fallback when the Calendar
// settings give no usable method. It must change together with the order of that array.
constexpr int ProrateIndex = 4;

// Brings the lineup list and the pattern controls into line with the selected method. It works
// purely from the method's text, so the words compared here and in the OK handler must match
// InterpolateMethods exactly.
void ApplyInterpolateMethod(ui::Form& form) {
    const std::string method = SelectedItem(form, "lstMethod");
    auto& lineup = form.Get<ui::ComboBox>("lstLineup");
    // These two flags mirror the branches of the OK handler: "Repeat" and "Prorate" are sent
    // without a lineup word, and only "Lagrange" and "Pattern" use the pattern series. A new
    // method needs a decision in both places.
    const bool with_lineup = method != "Repeat" && method != "Prorate";
    const bool with_pattern = method == "Lagrange" || method == "Pattern";
    lineup.SetEnabled(with_lineup);
    form.Get("lblLineup").SetEnabled(with_lineup);
    // Disabling the box does not clear it. A name typed for "Pattern" is still there after a
    // switch to "Linear", but OK leaves it out of the command for methods that take no pattern.
    for (const char* name : {"lblPattern", "txtPattern", "btnIndexPattern"})
        form.Get(name).SetEnabled(with_pattern);
    // Returning here leaves the items as they were. Going from "Pattern" to "Repeat" keeps
    // "Center" out of the list, and it is put back once a method such as "Linear" is chosen,
    // because the step below looks at the list and not at the previous method.
    if (!with_lineup) {
        lineup.SetListIndex(-1);
        return;
    }
    // "Center" is not offered with "Lagrange" or "Pattern". Testing for its presence in both
    // directions makes the step repeatable: choosing "Spline" and then "Linear" does not add a
    // second "Center".
    const int center = lineup.FindItem("Center");
    if (with_pattern && center >= 0) lineup.RemoveItem(center);
    if (!with_pattern && center < 0) lineup.AddItem("Center");
    // The selection is set again on every change of method, since it may have been -1 or the item
    // just removed. A lineup the user picked earlier is therefore replaced by "Average".
    lineup.SetListIndex(lineup.FindItem("Average"));
}

void DesignInterpolate(ui::Form& form, DialogEnvironment& env) {
    auto pattern =
        BeginForm(form, env, "Interpolate", "Interpolate To Higher Frequency Series", 4600);
    auto& old_frame =
        SeriesFrame(form, "fraOld", "Interpolate From Existing Series", 120, 120, 5940, 840);
    FrameBox(form, old_frame, "txtOldSeries", "&Name:", 300, 1200, 2900);
    FrameButton(form, old_frame, "btnIndexOld", " &Index...", 4260, 285);
    auto& new_frame =
        SeriesFrame(form, "fraNew", "To Higher Frequency Series", 120, 1080, 5940, 2760);
    FrameBox(form, new_frame, "txtNewSeries", "N&ame:", 300, 1200, 2900);
    FrameButton(form, new_frame, "btnIndexNew", " In&dex...", 4260, 285);
    FrameBox(form, new_frame, "txtLabel", "&Label:", 780, 1200, 4500);
    auto& methods = DropDown(form, new_frame, "lstMethod", "&Method:", 1260, 1800, 1800);
    for (const char* m : InterpolateMethods)
        methods.AddItem(m);
    auto& lineup = DropDown(form, new_frame, "lstLineup", "&Collapse Back:", 1740, 1800, 1800);
    for (const char* l : {"Average", "First", "Last", "Center"})
        lineup.AddItem(l);
    FrameBox(form, new_frame, "txtPattern", "&Pattern Series:", 2220, 1800, 2300);
    FrameButton(form, new_frame, "btnIndexPattern", " Inde&x...", 4260, 2205);
    // Hooked up before Load runs, so the lineup and pattern rules are already in place when the
    // first method is selected there.
    methods.events.Click = [&form] { ApplyInterpolateMethod(form); };
    WireIndex(form, env, "btnIndexOld", "txtOldSeries", 2, 0, 14);
    WireIndex(form, env, "btnIndexNew", "txtNewSeries", 2, 1, 14);
    WireIndex(form, env, "btnIndexPattern", "txtPattern", 2, 0, 14);
    TabOrder(form,
             {"txtOldSeries", "btnIndexOld", "txtNewSeries", "btnIndexNew", "txtLabel", "lstMethod",
              "lstLineup", "txtPattern", "btnIndexPattern", "btnOK", "btnCancel", "btnGenOptions"});
    form.events.Load = [&form, &env, pattern, &methods, &lineup] {
        env.InitAppearance(form);
        form.help_context_id = 3600;
        pattern->Begin();
        // The lineup gets its starting value before the method is selected below. Should that
        // selection raise Click, ApplyInterpolateMethod then has the last word on the lineup,
        // which for "Prorate" means no selection at all.
        lineup.SetListIndex(0);
        const SettingsList calendar = EngineSettings(env, "Calendar");
        // Field 7 holds a one-based method number: 3 gives index 2, "Linear". Zero, a negative
        // number or a short list keeps "Prorate", and so does a number past the end, such as 8,
        // which gives index 7 in a list of seven. No lower bound is needed, as only positive
        // numbers are reduced by one.
        int index = ProrateIndex;
        if (!calendar.empty() && calendar.FieldCount() >= 7 && calendar.Integer(7) > 0)
            index = calendar.Integer(7) - 1;
        methods.SetListIndex(index < methods.list_count() ? index : ProrateIndex);
    };
    form.Get("btnOK").events.Click = [&form, pattern] {
        if (!Require(form, "txtOldSeries", "Enter Name of Series to Interpolate from.")) return;
        if (!Require(form, "txtNewSeries", "Enter Name of new Higher Frequency Series.")) return;
        const std::string method = SelectedItem(form, "lstMethod");
        const std::string lineup = SelectedItem(form, "lstLineup");
        const std::string series = BoxText(form, "txtPattern");
        std::string part;
        // Builds the tail of the command after the old series name. The lineup is left out here
        // because ApplyInterpolateMethod has cleared its selection for these two methods.
        if (method == "Repeat" || method == "Prorate") {
            part = " " + method;
        } else if (method == "Lagrange") {
            // The pattern series is optional for this method: with "p" in the box and "Average"
            // selected the tail is " Lagrange=p Average", and with an empty box it is " Lagrange
            // Average".
            part = " Lagrange" + (series.empty() ? "" : "=" + series) + " " + lineup;
        } else if (method == "Pattern") {
            // Here the series is mandatory, unlike for "Lagrange". The check sits inside the
            // branch so that the other methods can be sent with an empty pattern box.
            if (!Require(form, "txtPattern", "Enter Name of Pattern Series.")) return;
            part = " Pattern=" + series + " " + lineup;
        } else {
            part = " " + method + " " + lineup;
        }
        pattern->Ok(form, "",
                    " " + BoxText(form, "txtNewSeries") + LabelPart(form, "txtLabel") + " = " +
                        BoxText(form, "txtOldSeries") + part);
    };
}

// ---- SeriesSplice

void DesignSplice(ui::Form& form, DialogEnvironment& env) {
    auto pattern = BeginForm(form, env, "Splice", "Create Scaled Splice Series", 5000);
    auto& chain = SeriesFrame(form, "fraSeries", "Splice Existing Series:", 120, 120, 5940, 2760);
    // Rows in these frames are 480 apart (300, 780, 1260 and so on), and an index button sits 15
    // above the top of its box, as with 1260 and 1245. Keep both steps when adding a row.
    FrameBox(form, chain, "txtSeriesOne", "Series &One:", 300, 1500, 2600);
    FrameButton(form, chain, "btnIndexOne", " &Index...", 4260, 285);
    FrameBox(form, chain, "txtDateOne", "&Splice Date:", 780, 1500, 1400);
    FrameBox(form, chain, "txtSeriesTwo", "Series &Two:", 1260, 1500, 2600);
    FrameButton(form, chain, "btnIndexTwo", " In&dex...", 4260, 1245);
    FrameBox(form, chain, "txtDateTwo", "S&plice Date:", 1740, 1500, 1400);
    FrameBox(form, chain, "txtSeriesThree", "Series T&hree:", 2220, 1500, 2600);
    FrameButton(form, chain, "btnIndexThree", " Ind&ex...", 4260, 2205);
    auto& target =
        SeriesFrame(form, "fraNew", "To Create New Scaled Series:", 120, 3000, 5940, 1320);
    FrameBox(form, target, "txtNewName", "&Name:", 300, 1500, 2600);
    FrameButton(form, target, "btnIndexNew", " Inde&x...", 4260, 285);
    FrameBox(form, target, "txtLabel", "&Label:", 780, 1500, 4200);
    WireIndex(form, env, "btnIndexOne", "txtSeriesOne", 2, 0, 14);
    WireIndex(form, env, "btnIndexTwo", "txtSeriesTwo", 2, 0, 14);
    WireIndex(form, env, "btnIndexThree", "txtSeriesThree", 2, 0, 14);
    WireIndex(form, env, "btnIndexNew", "txtNewName", 2, 1, 14);
    TabOrder(form, {"txtSeriesOne", "btnIndexOne", "txtDateOne", "txtSeriesTwo", "btnIndexTwo",
                    "txtDateTwo", "txtSeriesThree", "btnIndexThree", "txtNewName", "btnIndexNew",
                    "txtLabel", "btnOK", "btnCancel", "btnGenOptions"});
    form.events.Load = [&form, &env, pattern] {
        env.InitAppearance(form);
        form.help_context_id = 6000;
        pattern->Begin();
    };
    // The new name is checked first although it stands at the bottom of the form, so with
    // everything empty that is the message the user sees first.
    form.Get("btnOK").events.Click = [&form, pattern] {
        if (!Require(form, "txtNewName", "Enter the New Scaled Series Name.")) return;
        if (!Require(form, "txtSeriesOne", "Enter the name of the First Series to Splice.")) return;
        if (!Require(form, "txtSeriesTwo", "Enter the name of the Second Series to Splice."))
            return;
        const std::string date_one = BoxText(form, "txtDateOne");
        const std::string date_two = BoxText(form, "txtDateTwo");
        const std::string third = BoxText(form, "txtSeriesThree");
        // A second splice date only has meaning between the second and third series, so it is
        // refused without a third one. The reverse is allowed: a third series without a date is
        // sent with no date before it.
        if (!date_two.empty() && third.empty()) {
            pattern->ShowValidationError(
                form, "A name is required for the Third Series if a second Splice Date is used.",
                "txtSeriesThree");
            return;
        }
        // Each date goes between the two series it joins. With new name "n", series "a", "b", "c"
        // and dates "d1", "d2", the text becomes " n = a d1 b d2 c"; leaving out the first date
        // gives " n = a b d2 c". Empty dates add no extra blank.
        std::string arguments = " " + BoxText(form, "txtNewName") + LabelPart(form, "txtLabel") +
                                " = " + BoxText(form, "txtSeriesOne") +
                                (date_one.empty() ? "" : " " + date_one) + " " +
                                BoxText(form, "txtSeriesTwo");
        if (!third.empty()) arguments += (date_two.empty() ? "" : " " + date_two) + " " + third;
        pattern->Ok(form, "", arguments);
    };
}

// ---- Rank

void DesignRank(ui::Form& form, DialogEnvironment& env) {
    auto pattern = BeginForm(form, env, "Rank", "Rank Series", 6400);
    LabelledBox(form, "txtNames", "&Series Names:", 120, 1500, 3300);
    IndexButton(form, 105, "&Index...", "btnIndex", 4920);
    auto& criterion = SeriesFrame(form, "fraCriterion", "Ranking Criterion", 120, 600, 5940, 780);
    FrameBox(form, criterion, "txtFunction", "&Function:", 300, 1380, 4300);
    auto& list = SeriesFrame(form, "fraList", "Save Ordered Names In List", 120, 1500, 5940, 1320);
    FrameBox(form, list, "txtListName", "&Name:", 300, 1380, 2700);
    FrameButton(form, list, "btnIndexList", "Inde&x...", 4260, 285);
    FrameBox(form, list, "txtListLabel", "&Label:", 780, 1380, 4300);
    auto& options = SeriesFrame(form, "fraOptions", "Command Options", 120, 2940, 5940, 3000);
    auto& order = Place<ui::Frame>(form, ControlKind::Frame, "fraOrder", 120, 240, 2400, 1000,
                                   "Ranking Order", &options);
    Place<ui::OptionButton>(form, ControlKind::OptionButton, "optIncrease", 120, 270, 2000, 300,
                            "In&creasing", &order)
        .SetValue(true);
    Place<ui::OptionButton>(form, ControlKind::OptionButton, "optDecrease", 120, 600, 2000, 300,
                            "&Decreasing", &order);
    FrameBox(form, options, "txtThreshold", "Function Value &Threshold:", 1380, 3600, 1500);
    // This limit and the "$$$" wildcard below are starting values. They remain in place when the
    // engine returns no Rank settings, because Load then returns before touching any box.
    FrameBox(form, options, "txtLimit", "Series List Item Li&mit:", 1800, 3600, 1500)
        .SetText("25000");
    FrameBox(form, options, "txtDummyChar", "Series Replacement &Wildcard In Function:", 2220, 3600,
             1500)
        .SetText("$$$");
    Place<ui::CheckBox>(form, ControlKind::CheckBox, "chkSaveOpts", 2700, 420, 3000, 330,
                        "Save Command &Options", &options);
    WireIndex(form, env, "btnIndex", "txtNames", 2, 0, 6);
    WireIndex(form, env, "btnIndexList", "txtListName", 12, 1, 6);
    TabOrder(form, {"txtNames", "btnIndex", "txtFunction", "txtListName", "btnIndexList",
                    "txtListLabel", "optIncrease", "optDecrease", "txtThreshold", "txtLimit",
                    "txtDummyChar", "chkSaveOpts", "btnOK", "btnCancel", "btnGenOptions"});
    form.events.Load = [&form, &env, pattern] {
        env.InitAppearance(form);
        form.help_context_id = 4900;
        pattern->Begin();
        const SettingsList list = EngineSettings(env, "Rank");
        if (list.empty()) return;
        // Field 1 chooses between two buttons, so it is handled apart from the table below, which
        // maps one field to one control. Only "1" means decreasing; any other text, including an
        // empty field, selects increasing.
        if (Trim(list.Text(1)) == "1") {
            form.Get<ui::OptionButton>("optDecrease").SetValue(true);
        } else {
            form.Get<ui::OptionButton>("optIncrease").SetValue(true);
        }
        static constexpr std::array<SettingField, 3> fields = {
            {{2, "txtThreshold", SettingTarget::Text},
             {3, "txtLimit", SettingTarget::Text},
             {4, "txtDummyChar", SettingTarget::Text}}};
        ApplySettingsList(form, list, fields);
        // The engine answers "*" for a threshold it does not hold: the box stays empty then,
        // since "Threshold=*" is no number the command takes.
        for (const char* box : {"txtThreshold", "txtLimit", "txtDummyChar"}) {
            // Blanks are trimmed before the quotes are stripped, so that padding around a quoted
            // value does not hide its quotes. A box emptied here makes the OK handler omit that
            // option altogether.
            auto& b = form.Get<ui::TextBox>(box);
            const std::string value = StripQuotes(Trim(b.text()));
            b.SetText(value == "*" ? std::string() : value);
        }
    };
    form.Get("btnOK").events.Click = [&form, pattern] {
        const std::string names = BoxText(form, "txtNames");
        // Fewer than two comma-separated fields are refused unless the text begins with "#": "a,b"
        // passes, "a" does not, and "#a" passes alone. Comparing rfind('#', 0) with 0 is a
        // starts-with test that looks at the first position only.
        if (CountFields(names, ',') < 2 && Trim(names).rfind('#', 0) != 0) {
            pattern->ShowValidationError(form, "Please specify at least 2 Series Names to Rank.",
                                         "txtNames");
            return;
        }
        auto& function = form.Get<ui::TextBox>("txtFunction");
        const std::string dummy = Trim(BoxText(form, "txtDummyChar"));
        if (Trim(function.text()).empty()) {
            // With no function typed, the wildcard itself becomes the function, so "$$$" gives
            // "Using $$$". Only when both boxes are empty is there nothing to rank by, and the
            // user is asked for a function.
            if (dummy.empty()) {
                pattern->ShowValidationError(form, "Enter Criterion Function for Ranking.",
                                             "txtFunction");
                return;
            }
            std::string upper = dummy;
            // The cast to unsigned char is required, since toupper is undefined for negative char
            // values other than EOF. Only the function text is upper-cased; the Dummy option below
            // still sends the wildcard as typed.
            for (char& c : upper)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            function.SetText(upper);
        }
        OptionText options;
        // Only optDecrease is consulted, so increasing is the result whenever it is not set.
        options.Add(form.Get<ui::OptionButton>("optDecrease").value() ? "Decrease" : "Increase");
        // The keys carry their own leading blank, which separates them from the order word added
        // first. Empty boxes are skipped, so no option is sent with a key and no value.
        for (const auto& [box, key] :
             {std::pair{"txtThreshold", " Threshold="}, std::pair{"txtLimit", " Limit="},
              std::pair{"txtDummyChar", " Dummy="}}) {
            const std::string value = BoxText(form, box);
            if (!value.empty()) options.Add(key + value);
        }
        std::string arguments = " " + names + " Using " + function.text();
        const std::string list = BoxText(form, "txtListName");
        // The label belongs to the list, so it is added only along with a list name. For names
        // "a,b", function "$$$" and list "top" without label text, the arguments are " a,b Using
        // $$$ As top".
        if (!list.empty()) arguments += " As " + list + LabelPart(form, "txtListLabel");
        pattern->Ok(form, options.text(), arguments);
    };
}

// ---- Analyze

constexpr int MaxLag = 24;

// The lag value is guarded in three places: DigitsOnly on typing, the step function on the spin
// button, and LostFocus on leaving the box. The last two share MaxLag, which also appears in the
// message, so the limit is changed in one place.
void DesignAnalyze(ui::Form& form, DialogEnvironment& env) {
    auto pattern = BeginForm(form, env, "Analyze", "Analyze Series / Expression Statistics", 6000);
    auto& series = SeriesFrame(form, "fraSeries", "Series / Expression", 120, 120, 5940, 840);
    FrameBox(form, series, "txtNames", "&Name(s):", 300, 1200, 2900);
    FrameButton(form, series, "btnIndex", " &Index...", 4260, 285);
    auto& matrix =
        SeriesFrame(form, "fraMatrix", "Correlation Matrix (optional)", 120, 1080, 5940, 840);
    FrameBox(form, matrix, "txtMatrix", "N&ame:", 300, 1200, 2900);
    FrameButton(form, matrix, "btnIndexMatrix", " Inde&x...", 4260, 285);
    LabelledBox(form, "txtHeading", "Report &Heading:", 2100, 1500, 4500);
    auto& options = SeriesFrame(form, "fraOptions", "Command Options", 120, 2640, 5940, 2800);
    Place<ui::CheckBox>(form, ControlKind::CheckBox, "chkShowMatrix", 120, 300, 3500, 330,
                        "Display Correlation &Matrices", &options);
    auto& lag =
        FrameBox(form, options, "txtACF_Lag", "Autocorrelation &Lag Value:", 780, 2700, 500);
    lag.SetText("0");
    auto& spin = Place<ui::SpinButton>(form, ControlKind::SpinButton, "spnACF_Lag", 3220, 780, 255,
                                       330, "", &options);
    auto& save = Place<ui::Frame>(form, ControlKind::Frame, "fraSave", 120, 1260, 3600, 1000,
                                  "Save Matrices For:", &options);
    Place<ui::CheckBox>(form, ControlKind::CheckBox, "chkSaveStats", 120, 270, 3300, 300,
                        "Standard &Statistics", &save);
    Place<ui::CheckBox>(form, ControlKind::CheckBox, "chkACF", 120, 600, 3300, 300,
                        "Auto && &Partial AutoCorr.", &save);
    Place<ui::CheckBox>(form, ControlKind::CheckBox, "chkSaveOpts", 120, 2340, 3000, 330,
                        "Save Command &Options", &options);
    quorin::frontend::options::DigitsOnly(lag, 2);
    // One step of the spin button, held within 0 and MaxLag: 23 goes up to 24 and stays there, and
    // 0 does not go down. An empty box reads as 0 through atoi, so one step up gives 1. From a
    // typed 30, up is refused but down gives 29.
    const auto step = [&form, &lag](int by) {
        const int value = std::atoi(lag.text().c_str());
        if ((by > 0 && value >= MaxLag) || (by < 0 && value <= 0)) return;
        lag.SetText(std::to_string(value + by));
        lag.SetSelStart(static_cast<int>(lag.text().size()));
        // Focus is asked for only if the box can take it at that moment; the new value is already
        // in place either way.
        if (lag.CanTakeFocus()) form.SetFocus(lag);
    };
    spin.events.SpinUp = [step] { step(1); };
    spin.events.SpinDown = [step] { step(-1); };
    // Corrects typed values when the user leaves the box: an empty box becomes "0" silently, while
    // 30 brings the message and is then replaced by 24.
    lag.events.LostFocus = [&form, &lag] {
        if (lag.text().empty()) {
            lag.SetText("0");
        } else if (std::atoi(lag.text().c_str()) > MaxLag) {
            ui::Beep();
            platform::ShowMessageBox(
                "Maximum Autocorrelation Lag Value is " + std::to_string(MaxLag) + ".",
                form.caption, platform::BoxOk | platform::BoxIconInformation);
            lag.SetText(std::to_string(MaxLag));
        }
    };
    WireIndex(form, env, "btnIndex", "txtNames", 2, 0, 6);
    WireIndex(form, env, "btnIndexMatrix", "txtMatrix", 4, 1, 14);
    TabOrder(form, {"txtNames", "btnIndex", "txtMatrix", "btnIndexMatrix", "txtHeading",
                    "chkShowMatrix", "txtACF_Lag", "chkSaveStats", "chkACF", "chkSaveOpts", "btnOK",
                    "btnCancel", "btnGenOptions"});
    form.events.Load = [&form, &env, pattern] {
        env.InitAppearance(form);
        form.help_context_id = 1000;
        pattern->Begin();
        static constexpr std::array<SettingField, 4> fields = {
            {{1, "chkShowMatrix", SettingTarget::CheckBox},
             {2, "txtACF_Lag", SettingTarget::Text},
             {3, "chkSaveStats", SettingTarget::CheckBox},
             {4, "chkACF", SettingTarget::CheckBox}}};
        ApplySettingsList(form, EngineSettings(env, "Analyze"), fields);
        auto& lag_box = form.Get<ui::TextBox>("txtACF_Lag");
        // OK copies this text straight after "Lag= ", so padding from the settings field is
        // removed here.
        lag_box.SetText(Trim(lag_box.text()));
    };
    form.Get("btnOK").events.Click = [&form, pattern] {
        if (!Require(form, "txtNames", "Please enter Expressions or Series Names.")) return;
        OptionText options;
        // The first switch has no leading blank and the following ones do, which keeps the words
        // apart in the option text. The lag is added without a condition, so zero is sent as well.
        options.AddSwitch("Matrix", Checked(form, "chkShowMatrix"));
        options.AddSwitch(" Stats", Checked(form, "chkSaveStats"));
        options.AddSwitch(" Acf", Checked(form, "chkACF"));
        options.Add(" Lag= " + BoxText(form, "txtACF_Lag"));
        const std::string heading = BoxText(form, "txtHeading");
        const std::string matrix = BoxText(form, "txtMatrix");
        // The heading comes first and is quoted, so that its blanks are not mistaken for the start
        // of the series names. The optional matrix name comes last; with neither filled in, the
        // arguments are just a blank and the names.
        pattern->Ok(form, options.text(),
                    (heading.empty() ? "" : " " + QuoteUserText(heading)) + " " +
                        BoxText(form, "txtNames") + (matrix.empty() ? "" : " " + matrix));
    };
}

// ---- Matrix

void DesignMatrix(ui::Form& form, DialogEnvironment& env) {
    auto pattern = BeginForm(form, env, "Matrix", "Matrix Transform", 4400);
    LabelledBox(form, "txtName", "&Name:", 120, 1200, 2900);
    IndexButton(form, 105, " &Index...", "btnIndex", 4260);
    LabelledBox(form, "txtLabel", "&Label:", 540, 1200, 4300);
    LabelledBox(form, "txtValues", "&Values:", 960, 1200, 4300);
    auto& options = SeriesFrame(form, "fraOptions", "Command Options", 120, 1500, 5940, 2000);
    Place<ui::CheckBox>(form, ControlKind::CheckBox, "chkPack", 120, 300, 2400, 330, "&Pack",
                        &options);
    Place<ui::CheckBox>(form, ControlKind::CheckBox, "chkUnpack", 120, 720, 2400, 330, "&Unpack",
                        &options);
    FrameBox(form, options, "txtVersion", "V&ersion:", 1140, 1200, 1500).SetText("NULL");
    Place<ui::CheckBox>(form, ControlKind::CheckBox, "chkSaveOpts", 2900, 300, 2900, 330,
                        "Save Command &Options", &options);
    WireIndex(form, env, "btnIndex", "txtName", 4, 1, 14);
    TabOrder(form, {"txtName", "btnIndex", "txtLabel", "txtValues", "chkPack", "chkUnpack",
                    "txtVersion", "chkSaveOpts", "btnOK", "btnCancel", "btnGenOptions"});
    form.events.Load = [&form, &env, pattern] {
        env.InitAppearance(form);
        form.help_context_id = 4000;
        pattern->Begin();
        static constexpr std::array<SettingField, 3> fields = {
            {{1, "chkPack", SettingTarget::CheckBox},
             {2, "chkUnpack", SettingTarget::CheckBox},
             {3, "txtVersion", SettingTarget::Text}}};
        ApplySettingsList(form, EngineSettings(env, "Matrix"), fields);
        auto& version = form.Get<ui::TextBox>("txtVersion");
        // The box shows the bare version without quotes or padding, and OK sends it back in that
        // same bare form after "Version=".
        version.SetText(StripQuotes(Trim(version.text())));
    };
    form.Get("btnOK").events.Click = [&form, pattern] {
        if (!Require(form, "txtName", "Enter Matrix Name.")) return;
        if (!Require(form, "txtValues", "Enter Matrix Values.")) return;
        // The first token keeps its blank, so a saved option text follows "Set Matrix" after
        // two blanks; the option block trims it.
        std::string options = Checked(form, "chkPack") ? " Pack" : " Pack No";
        // Both switches are always written out, with "No" for an unchecked box. Pack checked,
        // Unpack unchecked and the version "NULL" give " Pack Unpack No Version=NULL"; an empty
        // version box drops the last part.
        options += Checked(form, "chkUnpack") ? " Unpack" : " Unpack No";
        const std::string version = BoxText(form, "txtVersion");
        if (!version.empty()) options += " Version=" + version;
        pattern->Ok(form, options,
                    " " + BoxText(form, "txtName") + LabelPart(form, "txtLabel") + " = " +
                        BoxText(form, "txtValues"));
    };
}

}  // namespace

// Ties each form name to the function that designs its window. The lambdas hold env by reference,
// and the Load handlers set up by the Design functions do so again, so env must outlive both the
// registrations and the forms made from them.
void RegisterConversionForms(DialogEnvironment& env) {
    ui::Application& app = ui::App();
    app.RegisterForm(CollapseFormName, [&env](ui::Form& f) { DesignCollapse(f, env); });
    app.RegisterForm(InterpolateFormName, [&env](ui::Form& f) { DesignInterpolate(f, env); });
    app.RegisterForm(SpliceFormName, [&env](ui::Form& f) { DesignSplice(f, env); });
    app.RegisterForm(RankFormName, [&env](ui::Form& f) { DesignRank(f, env); });
    app.RegisterForm(AnalyzeFormName, [&env](ui::Form& f) { DesignAnalyze(f, env); });
    app.RegisterForm(MatrixFormName, [&env](ui::Form& f) { DesignMatrix(f, env); });
}

}  // namespace quorin::frontend::dialogs
