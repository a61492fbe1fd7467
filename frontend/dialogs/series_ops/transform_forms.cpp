// The series transformation windows: SeriesTransform (a new series from an expression),
// Moving, ExpSmooth, Smooth, Extrapolate, Rebase, Truncate and SeriesGenerate. None reads a
// settings list; their option block holds only the general options, and Moving and Rebase send
// none. Moving, ExpSmooth, Extrapolate, Rebase and Truncate are carried out by the client's
// series jobs.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "frontend/dialogs/options/option_dialog.h"
#include "frontend/dialogs/series_ops/series_form_parts.h"
#include "frontend/dialogs/series_ops/series_ops_dialogs.h"
#include "frontend/session/text_routines.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/message_box.h"
#include "platform/ui/ui_app.h"

namespace quorin::frontend::dialogs {
namespace {

using ui::ControlKind;

// Left edge of the button column in these windows. The group frames start at 120 and are 5940
// wide, so they end at 6060 and leave a gap of 180 before the buttons; a wider frame has to stay
// below 6240.
constexpr int ButtonLeft = 6240;

// The window's frame of a caption, its pattern buttons and its load: appearance, help id and
// the pattern's life (the General button fills the option slots).
std::shared_ptr<PatternForm> BeginSeriesForm(ui::Form& form, DialogEnvironment& env,
                                             const std::string& word, const std::string& caption,
                                             int help, int height,
                                             const std::string& general = " &General...") {
    form.caption = caption;
    form.border_style = 3;
    // The windows share one width, which has to hold the column that starts at ButtonLeft; only
    // the height differs from window to window.
    form.Resize(7700, height);
    auto pattern = AddPatternButtons(form, env, DialogSetup(word, caption), ButtonLeft, 120);
    // The button is looked up by name, so AddPatternButtons has to run before this. The caption
    // given here replaces the one the button got there.
    form.Get("btnGenOptions").caption = general;
    // The handler holds its own share of the pattern, which keeps it alive although the Design
    // functions here drop the returned pointer. ExpSmooth, Smooth and Extrapolate copy this
    // handler and wrap it, so it has to be installed before their own Load code.
    form.events.Load = [&form, &env, pattern, help] {
        env.InitAppearance(form);
        form.help_context_id = help;
        pattern->Begin();
    };
    return pattern;
}

// ---- SeriesTransform

void DesignTransform(ui::Form& form, DialogEnvironment& env) {
    BeginSeriesForm(form, env, "Series", "Create Transformation Series", 5600, 3300);
    auto& series = SeriesFrame(form, "fraNew", "New Series", 120, 120, 5940, 1320);
    FrameBox(form, series, "txtNewName", "&Name:", 300, 1200, 2900);
    FrameButton(form, series, "btnIndexNew", " &Index...", 4260, 285);
    FrameBox(form, series, "txtLabel", "&Label:", 780, 1200, 4500);
    auto& expression = SeriesFrame(form, "fraExpression", "Transformation", 120, 1560, 5940, 1320);
    FrameBox(form, expression, "txtExpression", "&Expression:", 300, 1200, 4500);
    FrameButton(form, expression, "btnIndexExpr", " In&dex...", 4500, 780);
    WireIndex(form, env, "btnIndexNew", "txtNewName", 2, 1, 14);
    WireIndex(form, env, "btnIndexExpr", "txtExpression", 2, 0, 12, true);
    // Controls are named here by string, including those made inside the helpers, so renaming a
    // box or button means changing this list and the lookups in the handlers as well.
    TabOrder(form, {"txtNewName", "btnIndexNew", "txtLabel", "txtExpression", "btnIndexExpr",
                    "btnOK", "btnCancel", "btnGenOptions"});
    // The checks run in the order of the boxes, and the first one that fails ends the click before
    // any command text is built. Form and environment are captured by reference, so both must
    // outlive the handler.
    form.Get("btnOK").events.Click = [&form, &env] {
        if (!Require(form, "txtNewName", "Enter Name for New Series.")) return;
        if (!Require(form, "txtExpression", "Enter Transformation Expression for New Series."))
            return;
        const std::string name = BoxText(form, "txtNewName");
        // The new name comes first, with its label directly behind it and the expression after the
        // equals sign. If neither the option block nor the label adds text, the name growth and
        // the expression a/b give "Series growth = a/b;". The null pointer means that this command
        // is run without the series jobs.
        RunSeriesCommand(form, env,
                         "Series" + GeneralBlock(env) + " " + name + LabelPart(form, "txtLabel") +
                             " = " + BoxText(form, "txtExpression") + ";",
                         {"Could not create Transformation Series " + name + " .", true, nullptr});
    };
}

// ---- Moving

void DesignMoving(ui::Form& form, DialogEnvironment& env, SeriesJobs& jobs) {
    BeginSeriesForm(form, env, "Moving", "Create Moving Average Series", 10400, 4300);
    auto& old_frame = SeriesFrame(form, "fraOld", "Original Series", 120, 120, 5940, 840);
    FrameBox(form, old_frame, "txtOldSeries", "&Name:", 300, 1200, 2900);
    FrameButton(form, old_frame, "btnIndexOld", "&Index...", 4260, 285);
    auto& new_frame =
        SeriesFrame(form, "fraNew", "New Moving Average Series", 120, 1080, 5940, 840);
    FrameBox(form, new_frame, "txtNewSeries", "N&ame:", 300, 1200, 2900);
    FrameButton(form, new_frame, "btnIndexNew", "In&dex...", 4260, 285);
    auto& hidden = Place<ui::TextBox>(form, ControlKind::TextBox, "txtLabel", 1200, 700, 2900, 330,
                                      "", &new_frame);
    hidden.visible = false;
    auto& method = SeriesFrame(form, "fraMethod", "Averge Method Arguments", 120, 2040, 5940, 1320);
    auto& periods =
        FrameBox(form, method, "txtPeriods", "Number Of &Periods To Average:", 300, 3300, 900);
    // One period is the smallest count the window accepts, so the box starts there and the
    // LostFocus handler falls back to the same value.
    periods.SetText("1");
    Place<ui::CheckBox>(form, ControlKind::CheckBox, "chkUseWeights", 120, 780, 5000, 330,
                        "Use &Weights For Moving Average", &method);
    quorin::frontend::options::DigitsOnly(periods, 9);
    // atol gives 0 for text that holds no number, so an empty box and a typed 0 are both turned
    // into 1, while 12 stays as it is. Because an empty box is refilled on leaving, the OK handler
    // normally finds a count to send.
    periods.events.LostFocus = [&periods] {
        if (std::atol(periods.text().c_str()) >= 1) return;
        periods.SetText("1");
        // Puts the caret behind the single digit that was just written.
        periods.SetSelStart(1);
    };
    WireIndex(form, env, "btnIndexOld", "txtOldSeries", 2, 0, 14);
    WireIndex(form, env, "btnIndexNew", "txtNewSeries", 2, 1, 14);
    TabOrder(form, {"txtOldSeries", "btnIndexOld", "txtNewSeries", "btnIndexNew", "txtPeriods",
                    "chkUseWeights", "btnOK", "btnCancel", "btnGenOptions"});
    // The new series is named before the original one, the reverse of the order in ExpSmooth. New
    // name ma, original gdp, 4 periods and no weights give "Moving ma gdp 4 No;". The weights
    // answer is written out in both cases, so the command has the same number of parts whether the
    // box is ticked or not.
    form.Get("btnOK").events.Click = [&form, &env, &jobs] {
        if (!Require(form, "txtOldSeries", "Enter Name of Original Series to Average.")) return;
        if (!Require(form, "txtNewSeries", "Enter New Series Name.")) return;
        if (!Require(form, "txtPeriods", "Enter Number Of Periods To Average.")) return;
        // The moving average takes no option block, whatever the General button set.
        RunSeriesCommand(form, env,
                         "Moving " + BoxText(form, "txtNewSeries") + " " +
                             BoxText(form, "txtOldSeries") + " " + BoxText(form, "txtPeriods") +
                             (Checked(form, "chkUseWeights") ? " Yes" : " No") + ";",
                         {"Could not create Moving Average Series.", false, &jobs});
    };
}

// ---- ExpSmooth

void DesignExpSmooth(ui::Form& form, DialogEnvironment& env, SeriesJobs& jobs) {
    BeginSeriesForm(form, env, "Expsmooth", "Exponentially Smooth A Series", 10100, 3300);
    auto& old_frame =
        SeriesFrame(form, "fraOld", "Existing Series To Smooth:", 120, 120, 5940, 840);
    FrameBox(form, old_frame, "txtOldSeries", "&Name:", 300, 1200, 2900);
    FrameButton(form, old_frame, "btnIndexOld", "&Index...", 4260, 285);
    auto& new_frame =
        SeriesFrame(form, "fraNew", "Name for Smoothed Series:", 120, 1080, 5940, 1320);
    FrameBox(form, new_frame, "txtNewSeries", "N&ame:", 300, 1200, 2900);
    FrameButton(form, new_frame, "btnIndexNew", "In&dex...", 4260, 285);
    auto& constant =
        FrameBox(form, new_frame, "txtConstant", "Smoothing &Constant:", 780, 2200, 900);
    // Four characters are just enough for the two-decimal text that the LostFocus handler writes,
    // such as 0.25 or 1.00.
    constant.max_length = 4;
    WireIndex(form, env, "btnIndexOld", "txtOldSeries", 2, 0, 14);
    WireIndex(form, env, "btnIndexNew", "txtNewSeries", 2, 1, 14);
    TabOrder(form, {"txtOldSeries", "btnIndexOld", "txtNewSeries", "btnIndexNew", "txtConstant",
                    "btnOK", "btnCancel", "btnGenOptions"});
    auto& ok = form.Get<ui::CommandButton>("btnOK");
    // While the constant is typed, Enter stays in its box.
    constant.events.GotFocus = [&ok] { ok.SetDefault(false); };
    // The constant is optional, so an empty box is left alone. Other text is parsed and rewritten
    // with two decimals: .333 becomes 0.33, and text without a number counts as 0 and becomes
    // 0.00.
    constant.events.LostFocus = [&form, &constant, &ok] {
        if (!constant.text().empty()) {
            const double value = std::atof(constant.text().c_str());
            char text[32];
            std::snprintf(text, sizeof text, "%.2f", value);
            constant.SetText(text);
            // The range test uses the number as parsed, not the rounded text, and both ends are
            // allowed. Typing 1.5 first changes the box to 1.50 and then brings up the message.
            if (value < 0 || value > 1)
                platform::ShowMessageBox("Smoothing Constant must be a Real value from 0 to 1.",
                                         form.caption, platform::BoxOk | platform::BoxIconError);
        }
        // This runs on every way out of the handler, with an empty box or after the message too.
        // Without it OK would stay switched off as the default button once the constant had been
        // visited.
        ok.SetDefault(true);
    };
    // The handler from BeginSeriesForm is copied before it is replaced. The new one must call that
    // copy, or the window would lose its appearance, its help id and the start of the pattern.
    const auto load = form.events.Load;
    form.events.Load = [load, &constant] {
        load();
        // The start value is set on load and not at design time, so each Load event puts 0.50
        // back, whatever was typed before.
        constant.SetText("0.50");
    };
    // Here the existing series comes first and the new one second. With an empty option block,
    // gdp, gdp_s and 0.50 give "Expsmooth gdp gdp_s 0.50;".
    ok.events.Click = [&form, &env, &jobs] {
        if (!Require(form, "txtOldSeries", "Enter Name of Existing Series to Smooth.", true))
            return;
        if (!Require(form, "txtNewSeries", "Enter Name for Smoothed Series.", true)) return;
        // An empty constant is left out together with its leading space, so the command then ends
        // right after the new name and the choice of constant is left to whoever carries it out.
        const std::string constant = BoxText(form, "txtConstant");
        RunSeriesCommand(form, env,
                         "Expsmooth" + GeneralBlock(env) + " " + BoxText(form, "txtOldSeries") +
                             " " + BoxText(form, "txtNewSeries") +
                             (constant.empty() ? "" : " " + constant) + ";",
                         {"Exponential Smooth failed.", false, &jobs});
    };
}

// ---- Smooth

constexpr const char* SmoothMethods[] = {"Spline",  "Linear",  "Geometric", "Repeat",
                                         "Pattern", "Overlay", "Value",     "Truncate"};

// The chosen replacement method steers this window twice: its Click handler enables only the boxes
// that the method needs, and the OK handler checks and sends only those same boxes. A method that
// needs an extra argument has to be added in both places.
void DesignSmooth(ui::Form& form, DialogEnvironment& env) {
    BeginSeriesForm(form, env, "Smooth", "Replace Missing Values (Smooth)", 5800, 5100);
    auto& old_frame =
        SeriesFrame(form, "fraOld", "Existing Series To Smooth:", 120, 120, 5940, 840);
    FrameBox(form, old_frame, "txtOldSeries", "&Name:", 300, 1200, 2900);
    FrameButton(form, old_frame, "btnIndexOld", "&Index...", 4260, 285);
    auto& new_frame =
        SeriesFrame(form, "fraNew", "Series w/ Replaced Missing Values:", 120, 1080, 5940, 1320);
    FrameBox(form, new_frame, "txtNewSeries", "N&ame:", 300, 1200, 2900);
    FrameButton(form, new_frame, "btnIndexNew", "In&dex...", 4260, 285);
    FrameBox(form, new_frame, "txtLabel", "&Label:", 780, 1200, 4500);
    auto& by = SeriesFrame(form, "fraMethod", "Replace Missing Values By:", 120, 2520, 5940, 1860);
    Place<ui::Label>(form, ControlKind::Label, "lblMethod", 120, 330, 2400, 300,
                     "Replacement &Method:", &by);
    auto& methods = Place<ui::ComboBox>(form, ControlKind::ComboBox, "lstMethod", 2640, 300, 1800,
                                        330, "", &by);
    methods.style = 2;
    // The item text is also the keyword sent in the command and the text that the handlers compare
    // with. Changing the spelling of Pattern, Overlay or Value in the table alone would break
    // those comparisons.
    for (const char* m : SmoothMethods)
        methods.AddItem(m);
    FrameBox(form, by, "txtValue", "Replacement &Value:", 780, 2640, 1800);
    FrameBox(form, by, "txtPattern", "Overlay/Pattern &Series:", 1260, 2640, 1500);
    FrameButton(form, by, "btnIndexPattern", " In&de&x...", 4500, 1245);
    // The label names used below depend on FrameBox naming each label after its box, lblValue for
    // txtValue. Label, box and button are switched together, so that a disabled box does not keep
    // an enabled label.
    methods.events.Click = [&form, &methods] {
        // A negative index means that nothing is selected. The method is then an empty string,
        // which matches no case and disables both groups.
        const std::string method =
            methods.list_index() >= 0 ? methods.List(methods.list_index()) : std::string();
        const bool pattern = method == "Pattern" || method == "Overlay";
        const bool value = method == "Value";
        for (const char* name : {"lblPattern", "txtPattern", "btnIndexPattern"})
            form.Get(name).SetEnabled(pattern);
        for (const char* name : {"lblValue", "txtValue"})
            form.Get(name).SetEnabled(value);
    };
    const auto load = form.events.Load;
    // The base load runs first, then the first method, Spline, is selected. It needs neither a
    // value nor a second series, so the window can be used with only the two names filled in.
    form.events.Load = [load, &methods] {
        load();
        methods.SetListIndex(0);
    };
    WireIndex(form, env, "btnIndexOld", "txtOldSeries", 2, 0, 14);
    WireIndex(form, env, "btnIndexNew", "txtNewSeries", 2, 1, 14);
    WireIndex(form, env, "btnIndexPattern", "txtPattern", 2, 0, 14);
    TabOrder(form,
             {"txtOldSeries", "btnIndexOld", "txtNewSeries", "btnIndexNew", "txtLabel", "lstMethod",
              "txtValue", "txtPattern", "btnIndexPattern", "btnOK", "btnCancel", "btnGenOptions"});
    form.Get("btnOK").events.Click = [&form, &env] {
        if (!Require(form, "txtOldSeries", "Enter Name of Series to Smooth.")) return;
        if (!Require(form, "txtNewSeries", "Enter Name of New Series w/ Replaced Missing Values."))
            return;
        const std::string method = SelectedItem(form, "lstMethod");
        // For most methods the keyword is the whole tail of the command. Pattern and Overlay add
        // the name of a series to it, so Overlay with the series base gives " Overlay base".
        std::string part = " " + method;
        // The second series is required only for these two methods. Text left in the box from an
        // earlier choice is ignored under any other method.
        if (method == "Pattern" || method == "Overlay") {
            if (!Require(form, "txtPattern", "Enter Name of " + method + " Series.")) return;
            part += " " + BoxText(form, "txtPattern");
        } else if (method == "Value") {
            if (!Require(form, "txtValue", "Enter Replacement Value.")) return;
            // This replaces the keyword and does not add to it: a replacement value of 0 is sent
            // as " 0", without the word Value.
            part = " " + BoxText(form, "txtValue");
        }
        // The new series and its label stand left of the equals sign, the existing series and the
        // method right of it. With no options and no label, gdp_f made from gdp by Linear gives
        // "Smooth gdp_f = gdp Linear;".
        RunSeriesCommand(form, env,
                         "Smooth" + GeneralBlock(env) + " " + BoxText(form, "txtNewSeries") +
                             LabelPart(form, "txtLabel") + " = " + BoxText(form, "txtOldSeries") +
                             part + ";",
                         {"Smooth command failed.", true, nullptr});
    };
}

// ---- Extrapolate

constexpr const char* CurveTypes[] = {"Linear",  "Exponential", "Parabolic",
                                      "Inverse", "Square Root", "Logarithmic-Parabolic"};

// The curve is sent as its position in CurveTypes and not by name, so the order of that table is
// part of the command. Inserting or moving an entry would make the same choice send a different
// number.
void DesignExtrapolate(ui::Form& form, DialogEnvironment& env, SeriesJobs& jobs) {
    BeginSeriesForm(form, env, "Extrapol", "Extrapolate Forecast Trend Series", 10200, 2700);
    auto& frame =
        SeriesFrame(form, "fraFrom", "Extrapolate From Existing Series", 120, 120, 5940, 1860);
    FrameBox(form, frame, "txtName", "&Name:", 300, 1800, 2300);
    FrameButton(form, frame, "btnIndex", " &Index...", 4260, 285);
    Place<ui::Label>(form, ControlKind::Label, "lblCurveType", 120, 810, 1600, 300,
                     "Using &Curve Type:", &frame);
    auto& curves = Place<ui::ComboBox>(form, ControlKind::ComboBox, "lstCurveType", 1800, 780, 2700,
                                       330, "", &frame);
    curves.style = 2;
    for (const char* c : CurveTypes)
        curves.AddItem(c);
    // The seasonal box is ticked while the window is built and not in the Load handler, so unlike
    // the curve type it is not set again by a later Load event.
    Place<ui::CheckBox>(form, ControlKind::CheckBox, "chkSeasonal", 120, 1320, 5000, 330,
                        "Include &Seasonal Dummy In Forecast", &frame)
        .SetValue(1);
    const auto load = form.events.Load;
    // Selecting the first curve matters for the command: with nothing selected the index is -1 and
    // the number sent would be 0, while the curves are counted from 1.
    form.events.Load = [load, &curves] {
        load();
        curves.SetListIndex(0);
    };
    WireIndex(form, env, "btnIndex", "txtName", 2, 1, 12);
    TabOrder(form, {"txtName", "btnIndex", "lstCurveType", "chkSeasonal", "btnOK", "btnCancel",
                    "btnGenOptions"});
    // The list index starts at 0 and the command's numbering at 1, hence the added 1: Linear is
    // sent as 1, Parabolic as 3 and Logarithmic-Parabolic as 6. With no options, gdp with the
    // first curve and the seasonal box ticked gives "Extrapol gdp 1 Yes;".
    form.Get("btnOK").events.Click = [&form, &env, &jobs, &curves] {
        if (!Require(form, "txtName", "Enter Name of Series to Extrapolate from.")) return;
        RunSeriesCommand(form, env,
                         "Extrapol" + GeneralBlock(env) + " " + BoxText(form, "txtName") + " " +
                             std::to_string(curves.list_index() + 1) +
                             (Checked(form, "chkSeasonal") ? " Yes" : " No") + ";",
                         {"Extrapolation of Series failed.", true, &jobs});
    };
}

// ---- Rebase

void DesignRebase(ui::Form& form, DialogEnvironment& env, SeriesJobs& jobs) {
    BeginSeriesForm(form, env, "Rebase", "Rebase Index Series", 10500, 3400);
    auto& names = SeriesFrame(form, "fraNames", "Index Series", 120, 120, 5940, 1320);
    FrameBox(form, names, "txtNames", "&Name(s):", 300, 2300, 1800);
    FrameButton(form, names, "btnIndex", " &Index...", 4260, 285);
    FrameBox(form, names, "txtPrefix", "New &Prefix (optional):", 780, 2300, 1800);
    auto& period =
        SeriesFrame(form, "fraPeriod", "Period To Index On (value=100) :", 120, 1560, 5940, 1320);
    FrameBox(form, period, "txtPeriodStart", "&Start:", 300, 3300, 1500);
    FrameBox(form, period, "txtPeriodEnd", "&End Period For Average (optional):", 780, 3300, 1500);
    WireIndex(form, env, "btnIndex", "txtNames", 2, 1, 6);
    TabOrder(form, {"txtNames", "btnIndex", "txtPrefix", "txtPeriodStart", "txtPeriodEnd", "btnOK",
                    "btnCancel", "btnGenOptions"});
    form.Get("btnOK").events.Click = [&form, &env, &jobs] {
        if (!Require(form, "txtNames", "Enter Index Series Name(s) to Rebase.")) return;
        if (!Require(form, "txtPeriodStart", "Enter Start Period to Index on.")) return;
        // The start period is kept because it can be sent twice. Without an end period it also
        // serves as the end, so the base is that one period. The end is written in every case,
        // since the optional prefix follows it and would otherwise land in its place: cpi, start
        // 1990, no end and prefix r give "Rebase cpi 1990 1990 r;".
        const std::string start = BoxText(form, "txtPeriodStart");
        const std::string end = BoxText(form, "txtPeriodEnd");
        const std::string prefix = BoxText(form, "txtPrefix");
        // No option block: the rebasing takes the session's settings as they stand.
        RunSeriesCommand(form, env,
                         "Rebase " + BoxText(form, "txtNames") + " " + start + " " +
                             (end.empty() ? start : end) + (prefix.empty() ? "" : " " + prefix) +
                             ";",
                         {"Rebase of selected Series failed.", true, &jobs});
    };
}

// ---- Truncate

void DesignTruncate(ui::Form& form, DialogEnvironment& env, SeriesJobs& jobs) {
    BeginSeriesForm(form, env, "Truncate", "Truncate To Current Period", 10700, 1900);
    LabelledBox(form, "txtNames", "&Name(s):", 240, 1200, 3300);
    // The box starts at 1200 and is 3300 wide, so it ends at 4500 and the button follows after a
    // gap of 180. SeriesGenerate reaches the same 4500 with 1500 and 3000.
    IndexButton(form, 225, " &Index...", "btnIndex", 4680);
    WireIndex(form, env, "btnIndex", "txtNames", 2, 1, 4);
    TabOrder(form, {"txtNames", "btnIndex", "btnOK", "btnCancel", "btnGenOptions"});
    form.Get("btnOK").events.Click = [&form, &env, &jobs] {
        if (!Require(form, "txtNames", "Enter Series Name(s) to Truncate.")) return;
        // The box itself is fetched, and not just its text, because the next lines may rewrite it.
        auto& box = form.Get<ui::TextBox>("txtNames");
        // Everything up to and including the first colon is cut off, so main:gdp becomes gdp; text
        // without a colon stays as typed. The shortened text is put back into the box, so the user
        // sees what is sent.
        const std::size_t colon = box.text().find(':');
        if (colon != std::string::npos) box.SetText(box.text().substr(colon + 1));
        // The text is read again after the cut, so the command and the window agree.
        RunSeriesCommand(form, env, "Truncate" + GeneralBlock(env) + " " + box.text() + ";",
                         {"Truncate command failed.", true, &jobs});
    };
}

// ---- SeriesGenerate

void DesignGenerate(ui::Form& form, DialogEnvironment& env) {
    // This window passes its own caption for the General button in place of the default. The two
    // numbers are the help id and the height.
    BeginSeriesForm(form, env, "Generate", "Recalculate Transformation Series", 3100, 1900,
                    " &General ...");
    LabelledBox(form, "txtNames", "Series &Name(s):", 240, 1500, 3000);
    IndexButton(form, 225, " &Index...", "btnIndex", 4680);
    WireIndex(form, env, "btnIndex", "txtNames", 2, 1, 6);
    TabOrder(form, {"txtNames", "btnIndex", "btnOK", "btnCancel", "btnGenOptions"});
    // The names go into the command as they stand in the box, so gdp_g without options gives
    // "Generate gdp_g;". Like SeriesTransform and Smooth, this window passes no series jobs.
    form.Get("btnOK").events.Click = [&form, &env] {
        if (!Require(form, "txtNames", "Enter Series Name(s) to Recalculate.")) return;
        RunSeriesCommand(form, env,
                         "Generate" + GeneralBlock(env) + " " + BoxText(form, "txtNames") + ";",
                         {"Generate command failed.", true, nullptr});
    };
}

}  // namespace

// Gives the application one build function for each window name. The environment is captured by
// reference and must outlive these registrations. The five windows that use the series jobs get a
// copy of the shared pointer in their build function; their click handlers hold only a plain
// reference, so it is that copy which keeps the jobs alive for them.
void RegisterTransformForms(DialogEnvironment& env, const std::shared_ptr<SeriesJobs>& jobs) {
    ui::Application& app = ui::App();
    app.RegisterForm(TransformFormName, [&env](ui::Form& f) { DesignTransform(f, env); });
    app.RegisterForm(MovingFormName, [&env, jobs](ui::Form& f) { DesignMoving(f, env, *jobs); });
    app.RegisterForm(ExpSmoothFormName,
                     [&env, jobs](ui::Form& f) { DesignExpSmooth(f, env, *jobs); });
    app.RegisterForm(SmoothFormName, [&env](ui::Form& f) { DesignSmooth(f, env); });
    app.RegisterForm(ExtrapolateFormName,
                     [&env, jobs](ui::Form& f) { DesignExtrapolate(f, env, *jobs); });
    app.RegisterForm(RebaseFormName, [&env, jobs](ui::Form& f) { DesignRebase(f, env, *jobs); });
    app.RegisterForm(TruncateFormName,
                     [&env, jobs](ui::Form& f) { DesignTruncate(f, env, *jobs); });
    app.RegisterForm(GenerateFormName, [&env](ui::Form& f) { DesignGenerate(f, env); });
}

// Creates the one SeriesJobs object that the transformation windows share and registers all the
// series windows. The object has to exist before RegisterTransformForms, which stores it in its
// build functions. It is also returned, so the caller works with the same object as the windows.
std::shared_ptr<SeriesJobs> RegisterSeriesOpDialogs(DialogEnvironment& env) {
    auto jobs = std::make_shared<SeriesJobs>(env);
    RegisterUpdateForm(env);
    RegisterTransformForms(env, jobs);
    RegisterConversionForms(env);
    RegisterSeasonalForms(env);
    return jobs;
}

}  // namespace quorin::frontend::dialogs
