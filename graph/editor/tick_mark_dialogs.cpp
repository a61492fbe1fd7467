// The Y tick mark dialog laid out in twips.
#include "graph/editor/tick_mark_dialogs.h"
#include "graph/editor/property_dialog_kit.h"

#include <algorithm>
#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "graph/editor/dialog_layout.h"
#include "graph/editor/dialog_position.h"
#include "graph/editor/dialogs/colour_names.h"
#include "graph/editor/dialogs/dialog_controls.h"
#include "graph/editor/dialogs/vb_numbers.h"
#include "graph/editor/open_graphs.h"
#include "graph/editor/part_table.h"
#include "graph/editor/part_texts.h"
#include "graph/editor/selection.h"
#include "graph/editor/srv_stub.h"
#include "graph/editor/tick_label_dialogs.h"
#include "platform/ui/form.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/message_box.h"
#include "platform/ui/services.h"
#include "platform/ui/ui_app.h"

namespace quorin::chart {

using layout::Button;
using layout::Caption;
using layout::Place;

// Lays out and runs the tick mark dialogs of the Y axes, of a series bottom X axis and of a time
// bottom X axis. A design function places the controls, and a dialog object then fills them from
// the specification in Load, reacts to edits through the handlers set in Wire, and writes the axis
// back in Store. Load changes controls under a SuppressScope, and the handlers test Quiet so that
// such changes do not count as edits. An edit enables Apply; OK and Apply both go through Store,
// which also marks the graph dirty. The tickValueLimit functions share one pool of MaxUserTicks
// places among frills and axes, and so cap the list of customized values.
int tickValueLimit(const GraphSpecType& spec, const GraphYAxis& axis) {
    const FrillsType& f = spec.frills;
    // The axis is recognised by its address, so the argument must be the one inside spec. A copy
    // of the left axis would be taken for the right one.
    const GraphYAxis& other =
        &axis == &spec.axes.yAxes.left ? spec.axes.yAxes.right : spec.axes.yAxes.left;
    // The axis's own values are not subtracted, so the result is its total and not what may still
    // be added. With 3 lines, 2 boxes, no circles, no X values and 5 values on the other Y axis,
    // the limit is MaxUserTicks - 10.
    const int left = MaxUserTicks - f.lineCount - f.boxCount - f.circleCount -
                     spec.axes.xAxis.userTickCount - other.userTickCount;
    // The counts together can exceed the pool, which would give a negative limit; that becomes 0.
    // The upper bound holds the result down if a stored count is negative.
    return std::clamp(left, 0, MaxUserTicks);
}

int tickValueLimit(const GraphSpecType& spec, const GraphXBAxis& axis) {
    const FrillsType& f = spec.frills;
    const GraphYAxes& y = spec.axes.yAxes;
    (void)axis;
    // Both Y axes are subtracted here, and the X axis's own count is the one left out.
    const int left = MaxUserTicks - f.lineCount - f.boxCount - f.circleCount -
                     y.left.userTickCount - y.right.userTickCount;
    return std::clamp(left, 0, MaxUserTicks);
}

namespace {

// The page numbers follow the order of the captions given to tabs.tabs in DesignYTick, so the two
// must change together. The validators in Store receive them as well.
constexpr int TabStyle = 0, TabRegular = 1, TabCustomized = 2, TabCount = 3;
constexpr const char* ValuesFull =
    "This graph already has the maximum allowed number of tick values.";
constexpr const char* QuestionCount =
    "You can not have Customized Number of Major Tick Marks when using Customized Tick Values.  "
    "Do you want to use Regular Tick Values?";
constexpr const char* QuestionMinor =
    "You can not Draw Minor Ticks when using Customized Tick Values.  Do you want to use Regular "
    "Tick Values?";

// True while controls are being set by the dialog and not by the user. Handlers return early on
// it, or skip marking the dialog as changed.
bool Quiet() {
    return controlFlags().suppress;
}

// Strips spaces and tabs from both ends and gives an empty text if nothing else is there. For " 5
// " the first and last other character are both at 1, so the length is 1 - 1 + 1 and "5" remains.
std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Also the base of the series X design, which fetches these controls by name and changes them, so
// a name changed here must be changed there and in ValueTickDialog. The caption is a placeholder
// that Load or the series design replaces.
void DesignYTick(ui::Form& form) {
    form.caption = "Either Y Tick Marks Properties";
    form.border_style = 3;
    form.Resize(8400, 5200);
    auto& tabs =
        Place<ui::TabStrip>(form, ui::ControlKind::TabStrip, "tabProperties", 120, 120, 6600, 4500);
    tabs.tabs = {"Style", "Regular", "Customized"};
    // Puts a frame on one page of the tab strip. Controls placed inside it name the frame as their
    // parent and need no page of their own.
    auto frame = [&](const char* name, const char* caption, int left, int top, int width,
                     int height, int page) -> ui::Frame& {
        auto& f = Place<ui::Frame>(form, ui::ControlKind::Frame, name, left, top, width, height,
                                   &tabs, -1, page);
        f.caption = caption;
        return f;
    };
    // The label's name is built by dropping the first three letters of the control's name, so
    // "txtMajorCount" gets "lblMajorCount". Names passed here need a prefix of exactly three
    // letters.
    auto text = [&](const char* name, const char* label, int left, int top, ui::Control* in) {
        Caption(form, std::string("lbl") + (name + 3), label, left, top + 40, 1300, in);
        Place<ui::TextBox>(form, ui::ControlKind::TextBox, name, left + 1360, top, 900, 315, in);
    };
    // Options with the same name are told apart by index, and the dialog reads and sets them by
    // that pair of name and index.
    auto option = [&](const char* name, int index, const char* caption, int top, ui::Control* in) {
        Place<ui::OptionButton>(form, ui::ControlKind::OptionButton, name, 120, top, 2400, 300, in,
                                index)
            .caption = caption;
    };
    // Style
    Place<ui::CheckBox>(form, ui::ControlKind::CheckBox, "chkDraw", 240, 480, 3000, 300, &tabs, -1,
                        TabStyle)
        .caption = "&Draw Tick Marks";
    auto& marks = frame("fraMarks", "Marks", 120, 860, 3800, 2300, TabStyle);
    text("txtTickMajorSize", "Major Si&ze:", 120, 280, &marks);
    text("txtTickMinorSize", "Minor Si&ze:", 120, 700, &marks);
    Caption(form, "lblTickWeight", "Weight:", 120, 1160, 1300, &marks);
    Place<ui::ComboBox>(form, ui::ControlKind::ComboBox, "cboTickWeight", 1480, 1120, 2100, 315,
                        &marks)
        .style = 2;
    Caption(form, "lblTickColor", "Color:", 120, 1620, 900, &marks);
    Place<ui::PictureBox>(form, ui::ControlKind::PictureBox, "picTickColor", 1100, 1620, 255, 255,
                          &marks);
    Place<ui::ComboBox>(form, ui::ControlKind::ComboBox, "cboTickColor", 1480, 1580, 2100, 315,
                        &marks)
        .style = 2;
    auto& selection =
        frame("fraValueSelection", "Value Selection", 4040, 860, 2400, 1100, TabStyle);
    option("optSelection", 0, "Re&gular", 280, &selection);
    option("optSelection", 1, "&Customized", 640, &selection);
    // Regular
    auto& major = frame("fraMajor", "Number Of Major Tick Marks", 120, 480, 6360, 1500, TabRegular);
    option("optMajorCountMode", 0, "A&utomatic", 280, &major);
    option("optMajorCountMode", 1, "&Customized", 640, &major);
    text("txtMajorCount", "&Number:", 2700, 640, &major);
    auto& minor = frame("fraMinor", "Minor Tick Marks", 120, 2100, 6360, 1300, TabRegular);
    Place<ui::CheckBox>(form, ui::ControlKind::CheckBox, "chkDrawMinor", 120, 280, 4000, 300,
                        &minor)
        .caption = "Place M&inor Ticks Between Major";
    text("txtMinorCount", "N&umber:", 120, 720, &minor);
    // Customized
    auto& values =
        frame("fraValues", "Customized Tick Values", 120, 480, 6360, 3800, TabCustomized);
    text("txtValue", "&Value:", 120, 300, &values);
    Place<ui::ListBox>(form, ui::ControlKind::ListBox, "lstValues", 120, 760, 2400, 2900, &values);
    Button(form, "btnNextValue", "Ne&xt", 2700, 760, 1215, &values);
    Button(form, "btnInsertValue", "Inse&rt", 2700, 1240, 1215, &values);
    Button(form, "btnDeleteValue", "&Delete", 2700, 1720, 1215, &values);
    auto& ok = Button(form, "btnOK", "OK", 6900, 240, 1215);
    static_cast<ui::CommandButton&>(ok).SetDefault(true);
    auto& cancel = Button(form, "btnCancel", "Cancel", 6900, 700, 1215);
    static_cast<ui::CommandButton&>(cancel).SetCancel(true);
    // Disabled until SetChanged(true) runs on the first edit.
    Button(form, "btnApply", "&Apply", 6900, 1160, 1215).SetEnabled(false);
    Button(form, "btnHelp", "&Help", 6900, 1620, 1215);
}

// The series bottom X axis's tick marks: the Y design with the mark placement, the major
// ticks' own check box and the omitted tick at the origin.
void DesignXBTickSeries(ui::Form& form) {
    // Has to run first, because the lines below look up controls that it creates.
    DesignYTick(form);
    form.caption = "Bottom X Tick Marks Properties";
    auto& tabs = form.Get("tabProperties");
    auto& placement = Place<ui::Frame>(form, ui::ControlKind::Frame, "fraPlacement", 4040, 2060,
                                       2400, 1100, &tabs, -1, TabStyle);
    placement.caption = "Mark Placement";
    // The index doubles as the stored markPlacement: 0 is outside and 1 is inside the data area.
    for (int i = 0; i < 2; ++i)
        Place<ui::OptionButton>(form, ui::ControlKind::OptionButton, "optPlacement", 120,
                                280 + 360 * i, 2200, 300, &placement, i)
            .caption = i == 0 ? "&Outside Data Area" : "&Inside Data Area";
    form.Get("fraMajor").caption = "Major Tick Marks";
    // The added controls use access keys that the Y design already gives out, so several captions
    // move theirs. "Ori&gin" takes G, so Regular goes to R and Insert in turn to T; "&Inside"
    // takes I, so the minor tick box goes to N.
    form.Get("optSelection", 0).caption = "&Regular";
    form.Get("optMajorCountMode", 1).caption = "Cu&stomized";
    form.Get("lblMajorCount").caption = "Nu&mber:";
    form.Get("lblMinorCount").caption = "Nu&mber:";
    form.Get("chkDrawMinor").caption = "Place Mi&nor Ticks Between Major";
    form.Get("btnInsertValue").caption = "Inser&t";
    auto& major = form.Get("fraMajor");
    Place<ui::CheckBox>(form, ui::ControlKind::CheckBox, "chkDrawMajor", 2700, 240, 3500, 300,
                        &major)
        .caption = "Place Ma&jor Ticks On Axis";
    Place<ui::CheckBox>(form, ui::ControlKind::CheckBox, "chkOrigin", 120, 1040, 3500, 300, &major)
        .caption = "Omit Major Tick At Ori&gin";
}

// The Y tick marks, or with AxisT GraphXBAxis the tick marks of a series bottom X axis: the
// same tabs and value list, with counts as the bottom X axis stores them and no questions
// (an edit of the regular ticks simply selects them).
template <typename AxisT>
struct ValueTickDialog {
    // Selects branches at compile time. The two axis types store their counts differently, a flag
    // beside a number for Y and an optional number for X, so code for one would not compile for
    // the other unless it is discarded by if constexpr.
    static constexpr bool Series = std::is_same_v<AxisT, GraphXBAxis>;
    ValueTickDialog(ui::Form& f, PropertyDialogHost& h) : form(f), host(h) {}
    ui::Form& form;
    PropertyDialogHost& host;
    // Set early in Load from the host's dialogPart. Axis() relies on it, so the Y dialog must not
    // ask for its axis before that.
    bool right = false;
    // The most entries the value list may hold, counting the empty one kept for a new value. Load
    // replaces the initial value with tickValueLimit.
    int cap = MaxUserTicks;
    // The colour behind the combo's entry, kept here because the entry shows a name. Store passes
    // it to readColorChoice along with the combo.
    std::int32_t tickColor = 0;
    // Decides whether OK stores at all. Apply clears it again after a successful store.
    bool isChanged = false;
    // Gathers what OK changed. Apply does not add to it, as it reports through host.apply at once.
    std::int16_t flags = 0;

    // Gives a reference into the host's specification, so what Store assigns through it takes
    // effect directly.
    AxisT& Axis() {
        if constexpr (Series)
            return host.spec.axes.xAxis;
        else
            return right ? host.spec.axes.yAxes.right : host.spec.axes.yAxes.left;
    }
    ui::TextBox& Text(const char* name) { return form.Get<ui::TextBox>(name); }
    ui::ComboBox& Combo(const char* name) { return form.Get<ui::ComboBox>(name); }
    ui::CheckBox& Check(const char* name) { return form.Get<ui::CheckBox>(name); }
    ui::OptionButton& Opt(const char* name, int i) { return form.Get<ui::OptionButton>(name, i); }
    ui::ListBox& Values() { return form.Get<ui::ListBox>("lstValues"); }
    ui::Control& InsertButton() { return form.Get("btnInsertValue"); }

    // Keeps the buttons in step with the state: with unsaved edits the button reads "Cancel", and
    // once they are applied there is nothing left to cancel, so it reads "Close".
    void SetChanged(bool on) {
        isChanged = on;
        form.Get("btnApply").SetEnabled(on);
        form.Get("btnCancel").caption = on ? "Cancel" : "Close";
    }

    // An absent size shows as an empty text, not as 0; {True, 8} shows "8".
    static std::string SizeText(const OptionalIntType& size) {
        return size.present != 0 ? std::to_string(size.value) : std::string();
    }

    // Fills the controls in an order that matters: the side of the axis first, then the combo
    // entries, then the repaired count and the cap, and the stored settings last.
    void Load() {
        restoreDialogPosition(form);
        if constexpr (Series) {
            form.help_context_id = 86;
        } else {
            // Any part other than the right Y ticks counts as the left axis.
            right = host.state.dialogPart == RightYTickPart;
            form.caption = std::string(right ? "Right" : "Left") + " Y Tick Marks Properties";
            form.help_context_id = right ? 60 : 76;
        }
        // The entries have to be there before a list index or a colour can be selected further
        // down.
        fillListWith(Combo("cboTickWeight"), "Same as All Axes", weightEntries());
        fillColorCombo(Combo("cboTickColor"), "Same as All Axes");
        AxisT& a = Axis();
        // Brings a count outside 0 to MaxUserTicks back into range before it tells fillListValues
        // how many of the stored values to show.
        clampWithWarning(a.userTickCount, std::int16_t{0}, std::int16_t{MaxUserTicks},
                         Series ? "GraphXBAxis:userTickCount" : "GraphYAxis:userTickCount");
        cap = tickValueLimit(host.spec, a);
        // Lasts to the end of Load. Without it, setting the count text would select the customized
        // count and could even raise a question while the dialog opens.
        SuppressScope quiet;
        Check("chkDraw").SetValue(a.ticksDrawn != 0 ? 1 : 0);
        Text("txtTickMajorSize").SetText(SizeText(a.majorSize));
        Text("txtTickMinorSize").SetText(SizeText(a.minorSize));
        Combo("cboTickWeight").SetListIndex(optionalIndexCode(a.tickWeight));
        showColorChoice(a.tickColor, Combo("cboTickColor"), tickColor, form.Get("picTickColor"));
        Opt("optSelection", a.regularTicks != 0 ? 0 : 1).SetValue(true);
        if constexpr (Series) {
            // A placement outside 0 and 1 has no option button, so none is selected here; Store
            // then writes 0.
            if (a.markPlacement >= 0 && a.markPlacement <= 1)
                Opt("optPlacement", a.markPlacement).SetValue(true);
            // The box says "omit" while the field says the tick is there, so the value is turned
            // round here and again in Store.
            Check("chkOrigin").SetValue(a.tickAtOrigin != True ? 1 : 0);
            Check("chkDrawMajor").SetValue(a.placeMajor != 0 ? 1 : 0);
            Opt("optMajorCountMode", a.majorCount.present != 0 ? 1 : 0).SetValue(true);
            Text("txtMajorCount").SetText(SizeText(a.majorCount));
            Check("chkDrawMinor").SetValue(a.minorCount.present != 0 ? 1 : 0);
            Text("txtMinorCount").SetText(SizeText(a.minorCount));
        } else {
            // For Y the flag and the number are separate fields. The number is shown just when its
            // flag is set, so a leftover count is not taken for an active one.
            Opt("optMajorCountMode", a.majorCountSet != 0 ? 1 : 0).SetValue(true);
            Text("txtMajorCount").SetText(a.majorCountSet != 0 ? std::to_string(a.majorCount) : "");
            Check("chkDrawMinor").SetValue(a.minorDrawn != 0 ? 1 : 0);
            Text("txtMinorCount").SetText(a.minorDrawn != 0 ? std::to_string(a.minorCount) : "");
        }
        // The whole array is copied, and userTickCount says how many of its leading values belong
        // in the list.
        std::vector<float> stored(a.userTicks.begin(), a.userTicks.end());
        fillListValues(Values(), stored, a.userTickCount);
        // The empty entry is the place for a new value, while the file has one.
        if (Values().list_count() < cap)
            Values().AddItem("");
        else
            InsertButton().SetEnabled(false);
        // The list is empty here only with a cap of 0, when there are neither values nor an empty
        // entry. TypeValue then finds nothing selected and tells the user that the graph is full.
        if (Values().list_count() > 0) {
            Values().SetListIndex(0);
            Text("txtValue").SetText(Values().List(0));
        }
        SetChanged(false);
        // SetChanged(false) has just set "Close", which suits the state after Apply. On opening
        // nothing has been applied yet, so the caption goes back to "Cancel".
        form.Get("btnCancel").caption = "Cancel";
        flags = 0;
    }

    // Tells whether the selection is on the empty entry waiting for a new value. The Insert
    // button's state is part of the test: it is disabled once the list is full and that entry is
    // gone, and an empty last entry is then an ordinary one.
    bool EmptyLastSelected() {
        const int at = Values().list_index();
        return at >= 0 && at == Values().list_count() - 1 && Values().List(at).empty() &&
               InsertButton().enabled();
    }

    // Selects customized values and, for a Y axis, withdraws the settings that cannot go with
    // them: the count becomes automatic and minor ticks are turned off. CountRule and MinorRule
    // handle the same conflict from the other side.
    void ChooseCustomized() {
        setOptionIndirectly(Opt("optSelection", 1));
        if constexpr (Series) return;
        setOptionIndirectly(Opt("optMajorCountMode", 0));
        setCheckIndirectly(Check("chkDrawMinor"), false);
    }

    // Carries the text box into the list on each change. An ordinary entry is overwritten. On the
    // empty last entry a new one is inserted while there is room, and otherwise the empty entry
    // itself takes the text. With a cap of 3 and the list "1", "2", "", typing "5" gives "1", "2",
    // "5" and disables Insert; with a cap of 4 the list grows to four entries and the empty one
    // stays.
    void TypeValue() {
        ChooseCustomized();
        SetChanged(true);
        ui::ListBox& list = Values();
        const int at = list.list_index();
        const std::string& text = Text("txtValue").text();
        // Without a selected entry there is nowhere to put the text. The message appears only for
        // an empty list and a text that is not empty, so clearing the box stays silent.
        if (at < 0) {
            // No place left for a value in the graph file.
            if (list.list_count() == 0 && !text.empty())
                platform::ShowMessageBox(ValuesFull, ProgramTitle, platform::BoxOk);
            return;
        }
        // Changing the list must not count as a click by the user, which would copy the entry back
        // into the box being typed in.
        SuppressScope quiet;
        if (!EmptyLastSelected()) {
            list.SetList(at, text);
        } else if (list.list_count() >= cap) {
            list.SetList(at, text);
            InsertButton().SetEnabled(false);
        } else {
            insertListItem(list, text);
        }
    }

    // Adds an empty entry to be filled in by typing. If the list then exceeds the cap, its last
    // entry is given up and Insert is disabled.
    void InsertValue() {
        ChooseCustomized();
        SetChanged(true);
        ui::ListBox& list = Values();
        insertListItem(list, "");
        // With a cap of 3, the list "1", "2", "" grows to four entries, and the one at index 3 is
        // removed. The place kept for a new value has then been used by the inserted entry.
        if (list.list_count() > cap) {
            SuppressScope quiet;
            list.RemoveItem(cap);
            InsertButton().SetEnabled(false);
            // Removing the last entry can leave nothing selected; the selection then goes to the
            // new last entry, at cap - 1.
            if (list.list_index() < 0 && list.list_count() > 0) list.SetListIndex(cap - 1);
        }
        ShowValue();
    }

    // Removes the selected value while keeping an empty entry at the end whenever the list has
    // room.
    void DeleteValue() {
        ChooseCustomized();
        SetChanged(true);
        ui::ListBox& list = Values();
        const int at = list.list_index();
        if (at < 0) return;
        SuppressScope quiet;
        // The empty last entry is not deleted, since it is the place for the next value. The
        // selection just moves up one, if there is an entry above.
        if (EmptyLastSelected()) {
            if (at > 0) list.SetListIndex(at - 1);
        } else {
            // A disabled Insert button means a full list without the empty entry. Deleting frees a
            // place, so that entry comes back first. From "1", "2", "3" with "2" selected, the
            // list becomes "1", "3", "" and index 1, now "3", is selected.
            if (!InsertButton().enabled()) {
                InsertButton().SetEnabled(true);
                list.AddItem("");
            }
            list.RemoveItem(at);
            // Keeps the same position, or the last entry if the one removed stood at the end.
            list.SetListIndex(std::min(at, list.list_count() - 1));
        }
        ShowValue();
    }

    // Brings the text box in line with the selected entry, or empties it if nothing is selected.
    // Insert, Delete, Next and a click in the list all end here.
    void ShowValue() {
        const int at = Values().list_index();
        setTextIndirectly(Text("txtValue"), at >= 0 ? Values().List(at) : "");
    }

    // Rule A: a customised count with customised values. Answers whether the edit goes on.
    bool CountRule() {
        if constexpr (Series) {
            setOptionIndirectly(Opt("optSelection", 0));
            return true;
        }
        // There is a conflict only if both customized options are on. Any other combination lets
        // the edit through without a question.
        if (!Opt("optMajorCountMode", 1).value() || !Opt("optSelection", 1).value()) return true;
        // Yes gives up the customized values and lets the count stand. Any other answer returns
        // the count to automatic, and the false result tells the caller to drop the edit.
        if (platform::ShowMessageBox(QuestionCount, ProgramTitle, platform::BoxYesNo) ==
            platform::AnswerYes) {
            setOptionIndirectly(Opt("optSelection", 0));
            return true;
        }
        setOptionIndirectly(Opt("optMajorCountMode", 0));
        return false;
    }
    // Rule B: minor ticks with customised values.
    bool MinorRule() {
        if constexpr (Series) {
            setOptionIndirectly(Opt("optSelection", 0));
            return true;
        }
        // Turning minor ticks off never conflicts, so only a ticked box together with customized
        // values leads to the question.
        if (Check("chkDrawMinor").value() != 1 || !Opt("optSelection", 1).value()) return true;
        if (platform::ShowMessageBox(QuestionMinor, ProgramTitle, platform::BoxYesNo) ==
            platform::AnswerYes) {
            setOptionIndirectly(Opt("optSelection", 0));
            return true;
        }
        // The box is cleared again here, so the caller need only stop, or empty the number that
        // was typed.
        setCheckIndirectly(Check("chkDrawMinor"), false);
        return false;
    }

    // Checks the texts before the first write to the axis, so refused input leaves the
    // specification as it was. The checks stop at the first that fails, and false makes OK and
    // Apply leave the form open.
    bool Store() {
        if (!validateRealText(true, -1.0E+15F, 1.0E+15F, Text("txtValue"), TabCustomized, TabCount,
                              form) ||
            !validateIntegerAtLeast(true, 2, Text("txtMajorCount"), TabRegular, TabCount, form) ||
            !validateIntegerAtLeast(true, 1, Text("txtMinorCount"), TabRegular, TabCount, form))
            return false;
        std::vector<float> values;
        std::int16_t count = 0;
        readListValues(Values(), values, count);
        AxisT& a = Axis();
        a.ticksDrawn = Check("chkDraw").value() == 1 ? True : False;
        // A size of 0 or less is stored as absent: "0" gives {False, 0}, which SizeText shows as
        // empty next time, while "8" gives {True, 8}.
        const auto size = [](const std::string& text) {
            const std::int16_t v = roundToInt16(leadingNumber(text));
            return OptionalIntType{v > 0 ? True : False, v};
        };
        a.majorSize = size(Text("txtTickMajorSize").text());
        a.minorSize = size(Text("txtTickMinorSize").text());
        // No selection is -1, which is raised to 0 and so reads as the first entry, "Same as All
        // Axes".
        a.tickWeight = codeToOptionalIndex(
            static_cast<std::int16_t>(std::max(0, Combo("cboTickWeight").list_index())));
        a.tickColor = readColorChoice(Combo("cboTickColor"), tickColor);
        a.regularTicks = Opt("optSelection", 0).value() ? True : False;
        if constexpr (Series) {
            a.markPlacement = static_cast<std::int16_t>(Opt("optPlacement", 1).value() ? 1 : 0);
            a.tickAtOrigin = Check("chkOrigin").value() == 1 ? False : True;
            a.placeMajor = Check("chkDrawMajor").value() == 1 ? True : False;
            // A count is present only if it is switched on and has a text. Customized with "5"
            // gives {True, 5}; customized with an empty box gives {False, 0}, the automatic count.
            const auto count = [this](const char* box, bool on) {
                const std::string& text = Text(box).text();
                if (!on || Trimmed(text).empty()) return OptionalIntType{False, 0};
                return OptionalIntType{True, roundToInt16(leadingNumber(text))};
            };
            a.majorCount = count("txtMajorCount", Opt("optMajorCountMode", 1).value());
            a.minorCount = count("txtMinorCount", Check("chkDrawMinor").value() == 1);
            // Follows the count and not the check box, so a ticked box without a number places no
            // minor ticks.
            a.placeMinor = a.minorCount.present;
        } else {
            a.majorCountSet = Opt("optMajorCountMode", 1).value() ? 1 : 0;
            // A customized count left blank falls back to automatic. In that case, as with the
            // automatic option, the number stored before is left in majorCount and just the flag
            // is cleared.
            if (a.majorCountSet != 0) {
                if (Trimmed(Text("txtMajorCount").text()).empty())
                    a.majorCountSet = 0;
                else
                    a.majorCount = roundToInt16(leadingNumber(Text("txtMajorCount").text()));
            }
            a.minorDrawn = Check("chkDrawMinor").value() == 1 ? True : False;
            // Minor ticks without a number are turned off again, and the earlier minorCount stays
            // in place.
            if (a.minorDrawn != 0) {
                if (Trimmed(Text("txtMinorCount").text()).empty())
                    a.minorDrawn = False;
                else
                    a.minorCount = roundToInt16(leadingNumber(Text("txtMinorCount").text()));
            }
        }
        a.userTickCount = count;
        // Cleared before the copy, so that a shorter list leaves no old values behind the new
        // count.
        a.userTicks.fill(0);
        std::copy(values.begin(), values.end(), a.userTicks.begin());
        host.isDirty = True;
        return true;
    }

    // Runs a check when the user leaves a text box, but not on the way to Cancel, where a wrong
    // entry should be free to be abandoned. The check is captured by value because the handler is
    // called long after this method has returned.
    void OnLeaving(const char* name, std::function<void()> check) {
        Text(name).events.LostFocus = [this, check] {
            if (form.active_control() == &form.Get("btnCancel") || controlFlags().message) return;
            check();
        };
    }

    // Connects the form's events to this object. The handlers hold a bare this pointer, so the
    // object must live as long as they can be called; the keep pointer held in the Unload handler
    // sees to that.
    void Wire(const std::shared_ptr<ValueTickDialog>& keep) {
        form.events.Load = [this] { Load(); };
        form.events.Unload = [this, keep](bool&) { saveDialogPosition(form); };
        auto edited = [this] {
            if (!Quiet()) SetChanged(true);
        };
        Check("chkDraw").events.Click = edited;
        if constexpr (Series) {
            for (int i = 0; i < 2; ++i)
                Opt("optPlacement", i).events.Click = edited;
            // These two boxes describe regular ticks, so changing either selects the regular
            // values as well.
            auto regular = [this] {
                if (Quiet()) return;
                setOptionIndirectly(Opt("optSelection", 0));
                SetChanged(true);
            };
            Check("chkOrigin").events.Click = regular;
            Check("chkDrawMajor").events.Click = regular;
        }
        Text("txtTickMajorSize").events.Change = edited;
        Text("txtTickMinorSize").events.Change = edited;
        // A size that reads 0 or less is blanked on leaving, which shows what Store would make of
        // it: no size of the axis's own.
        for (const char* n : {"txtTickMajorSize", "txtTickMinorSize"})
            OnLeaving(n, [this, n] {
                if (leadingNumber(Text(n).text()) <= 0) setTextIndirectly(Text(n), "");
            });
        Combo("cboTickWeight").events.Click = edited;
        Combo("cboTickColor").events.Click = [this] {
            if (Quiet()) return;
            auto& box = Combo("cboTickColor");
            // The last entry opens the colours dialog. Its result is kept in tickColor and shown
            // through showColorChoice, so the combo names the colour and does not stay on the
            // command entry.
            if (box.list_index() == box.list_count() - 1) {
                tickColor = showColors(tickColor);
                showColorChoice({True, tickColor}, box, tickColor, form.Get("picTickColor"));
            } else {
                form.Get("picTickColor").back_color = static_cast<ui::Color>(0xFFFFFF);
            }
            SetChanged(true);
        };
        Opt("optSelection", 0).events.Click = edited;
        Opt("optSelection", 1).events.Click = [this] {
            if (Quiet()) return;
            ChooseCustomized();
            SetChanged(true);
            selectAllText(Text("txtValue"));
        };
        for (int i = 0; i < 2; ++i)
            Opt("optMajorCountMode", i).events.Click = [this, i] {
                if (Quiet()) return;
                // If the user declines, CountRule has already put the option back, so the dialog
                // is not marked as changed.
                if (!CountRule()) return;
                SetChanged(true);
                if (i == 1) selectAllText(Text("txtMajorCount"));
            };
        Text("txtMajorCount").events.Change = [this] {
            if (Quiet()) return;
            // Typing a number implies the customized count. The option is set before CountRule is
            // asked, as the rule looks at the option to find the conflict; if declined, the typed
            // text is emptied.
            setOptionIndirectly(Opt("optMajorCountMode", 1));
            if (CountRule())
                SetChanged(true);
            else
                setTextIndirectly(Text("txtMajorCount"), "");
        };
        // MinorRule runs after the box has changed and takes the tick back if the user declines.
        // Only an accepted tick moves on to the number.
        Check("chkDrawMinor").events.Click = [this] {
            if (Quiet()) return;
            if (!MinorRule()) return;
            SetChanged(true);
            if (Check("chkDrawMinor").value() == 1) selectAllText(Text("txtMinorCount"));
        };
        Text("txtMinorCount").events.Change = [this] {
            if (Quiet()) return;
            // Ticked first for the same reason as the count option above: MinorRule sees a
            // conflict only when the box is on.
            setCheckIndirectly(Check("chkDrawMinor"), true);
            if (MinorRule())
                SetChanged(true);
            else
                setTextIndirectly(Text("txtMinorCount"), "");
        };
        // The result is dropped, because leaving the box is not prevented here. Store repeats the
        // check and does refuse.
        OnLeaving("txtMajorCount", [this] {
            (void)validateIntegerAtLeast(true, 2, Text("txtMajorCount"), TabRegular, TabCount,
                                         form);
        });
        OnLeaving("txtMinorCount", [this] {
            (void)validateIntegerAtLeast(true, 1, Text("txtMinorCount"), TabRegular, TabCount,
                                         form);
        });
        Values().events.Click = [this] {
            if (!Quiet()) ShowValue();
        };
        Text("txtValue").events.Change = [this] {
            if (!Quiet()) TypeValue();
        };
        OnLeaving("txtValue", [this] {
            (void)validateRealText(true, -1.0E+15F, 1.0E+15F, Text("txtValue"), TabCustomized,
                                   TabCount, form);
        });
        form.Get("btnNextValue").events.Click = [this] {
            ui::ListBox& list = Values();
            if (list.list_count() == 0) return;
            {
                // The selection moves quietly so that the list's own handler does not show the
                // value too; ShowValue does that once, after the scope has ended. The step wraps
                // round: from index 2 of 3 entries it goes to 0, and so it does from no selection
                // if there is one entry.
                SuppressScope quiet;
                list.SetListIndex(list.list_index() + 1 < list.list_count() ? list.list_index() + 1
                                                                            : 0);
            }
            ShowValue();
            selectAllText(Text("txtValue"));
        };
        InsertButton().events.Click = [this] { InsertValue(); };
        form.Get("btnDeleteValue").events.Click = [this] { DeleteValue(); };
        form.Get("btnOK").events.Click = [this] {
            // Without edits the form closes with the specification and the dirty mark untouched.
            // With edits, a refused Store keeps it open.
            if (isChanged) {
                if (!Store()) return;
                flags |= dlgSpecChanged;
            }
            ui::App().Unload(form);
        };
        form.Get("btnApply").events.Click = [this] {
            if (!Store()) return;
            // The host is told at once while the form stays open. After this, OK closes without
            // storing again unless there is a further edit.
            if (host.apply) host.apply(dlgSpecChanged);
            SetChanged(false);
        };
        // Leaves without storing, but does not take back what an earlier Apply wrote.
        form.Get("btnCancel").events.Click = [this] { ui::App().Unload(form); };
        form.Get("btnHelp").events.Click = [this] { ui::ShowHelp(form.help_context_id); };
    }
};

// ---- frmXBTickTime

void DesignXBTickTime(ui::Form& form) {
    form.caption = "Bottom X Tick Marks Properties";
    form.help_context_id = 51;
    form.border_style = 3;
    form.Resize(8400, 5200);
    auto& tabs =
        Place<ui::TabStrip>(form, ui::ControlKind::TabStrip, "SSTab1", 120, 120, 6600, 4500);
    tabs.tabs = {"Style", "Selection"};
    auto frame = [&](const char* name, const char* caption, int left, int top, int width,
                     int height, int page) -> ui::Frame& {
        auto& f = Place<ui::Frame>(form, ui::ControlKind::Frame, name, left, top, width, height,
                                   &tabs, -1, page);
        f.caption = caption;
        return f;
    };
    // The page applies to a box placed directly on the tab strip. Boxes inside a frame pass -1, as
    // their frame already belongs to a page.
    auto check = [&](const char* name, const char* caption, int left, int top, ui::Control* in,
                     int page) {
        Place<ui::CheckBox>(form, ui::ControlKind::CheckBox, name, left, top, 4000, 300, in, -1,
                            page)
            .caption = caption;
    };
    // Builds the label's name like the text helper of the Y design, by dropping the three letters
    // "cbo".
    auto combo = [&](const char* name, const char* label, int top, ui::Control* in) {
        Caption(form, std::string("lbl") + (name + 3), label, 120, top + 40, 1300, in);
        Place<ui::ComboBox>(form, ui::ControlKind::ComboBox, name, 1480, top, 2100, 315, in).style =
            2;
    };
    check("chkDraw", "&Draw Tick Marks", 240, 480, &tabs, 0);
    auto& marks = frame("fraMarks", "Marks", 120, 860, 3800, 2300, 0);
    for (auto [name, label, top] : {std::tuple{"txtTickMajorSize", "Major Si&ze:", 280},
                                    std::tuple{"txtTickMinorSize", "Minor Si&ze:", 700}}) {
        Caption(form, std::string("lbl") + (name + 3), label, 120, top + 40, 1300, &marks);
        Place<ui::TextBox>(form, ui::ControlKind::TextBox, name, 1480, top, 900, 315, &marks);
    }
    combo("cboTickWeight", "Weight:", 1120, &marks);
    Place<ui::PictureBox>(form, ui::ControlKind::PictureBox, "picTickColor", 1100, 1620, 255, 255,
                          &marks);
    combo("cboTickColor", "Color:", 1580, &marks);
    auto& placement = frame("fraPlacement", "Tick Mark Placement", 4040, 860, 2400, 1100, 0);
    for (int i = 0; i < 2; ++i)
        Place<ui::OptionButton>(form, ui::ControlKind::OptionButton, "optPlacement", 120,
                                280 + 360 * i, 2200, 300, &placement, i)
            .caption = i == 0 ? "&Outside Data Area" : "&Inside Data Area";
    auto& major = frame("fraMajor", "Major Tick Marks", 120, 480, 6360, 2000, 1);
    check("chkPlaceMajor", "Place Ma&jor Ticks On Axis", 120, 280, &major, -1);
    combo("cboMajorFreq", "&Frequency:", 660, &major);
    check("chkOrigin", "Omit Major Tick At Ori&gin", 120, 1100, &major, -1);
    check("chkUnlabelled", "Omit &Unlabelled Major Ticks", 120, 1460, &major, -1);
    auto& minor = frame("fraMinor", "Minor Tick Marks", 120, 2600, 6360, 1300, 1);
    check("chkPlaceMinor", "Place Mi&nor Ticks Between Major", 120, 280, &minor, -1);
    combo("cboMinorFreq", "F&requency:", 660, &minor);
    auto& ok = Button(form, "btnOK", "OK", 6900, 240, 1215);
    static_cast<ui::CommandButton&>(ok).SetDefault(true);
    auto& cancel = Button(form, "btnCancel", "Cancel", 6900, 700, 1215);
    static_cast<ui::CommandButton&>(cancel).SetCancel(true);
    Button(form, "btnApply", "&Apply", 6900, 1160, 1215).SetEnabled(false);
    Button(form, "btnHelp", "&Help", 6900, 1620, 1215);
}

// Follows the same course as ValueTickDialog: Load, edits, then Store by OK or Apply. Its inputs
// are boxes, lists and two sizes that fall back to absent, so there is nothing to refuse and Store
// returns no result.
struct XBTickTimeDialog {
    XBTickTimeDialog(ui::Form& f, PropertyDialogHost& h) : form(f), host(h) {}
    ui::Form& form;
    PropertyDialogHost& host;
    std::int32_t tickColor = 0;
    bool isChanged = false;
    std::int16_t flags = 0;

    GraphXBAxis& Axis() { return host.spec.axes.xAxis; }
    ui::TextBox& Text(const char* name) { return form.Get<ui::TextBox>(name); }
    ui::ComboBox& Combo(const char* name) { return form.Get<ui::ComboBox>(name); }
    ui::CheckBox& Check(const char* name) { return form.Get<ui::CheckBox>(name); }

    void SetChanged(bool on) {
        isChanged = on;
        form.Get("btnApply").SetEnabled(on);
        form.Get("btnCancel").caption = on ? "Cancel" : "Close";
    }

    void Load() {
        restoreDialogPosition(form);
        fillListWith(Combo("cboTickWeight"), "Same as All Axes", weightEntries());
        fillColorCombo(Combo("cboTickColor"), "Same as All Axes");
        fillListWith(Combo("cboMajorFreq"), "", frequencyEntries());
        fillListWith(Combo("cboMinorFreq"), "", frequencyEntries());
        GraphXBAxis& a = Axis();
        // Must come before the placement is used as an option index below; a stored 5, for
        // instance, becomes 1, for which there is a button.
        clampWithWarning(a.markPlacement, std::int16_t{0}, std::int16_t{1},
                         "GraphXBAxis:markPlacement");
        // Keeps the handlers still while the controls are filled. Otherwise selecting a stored
        // frequency would tick its "Place" box even if those ticks are off.
        SuppressScope quiet;
        const auto size = [](const OptionalIntType& s) {
            return s.present != 0 ? std::to_string(s.value) : std::string();
        };
        // An index outside the list selects nothing: with 4 entries, 3 is the last accepted and 4
        // becomes -1. Store turns such an empty selection into 0.
        const auto index = [](ui::ComboBox& box, int i) {
            box.SetListIndex(i >= 0 && i < box.list_count() ? i : -1);
        };
        Check("chkDraw").SetValue(a.ticksDrawn != 0 ? 1 : 0);
        Text("txtTickMajorSize").SetText(size(a.majorSize));
        Text("txtTickMinorSize").SetText(size(a.minorSize));
        index(Combo("cboTickWeight"), optionalIndexCode(a.tickWeight));
        showColorChoice(a.tickColor, Combo("cboTickColor"), tickColor, form.Get("picTickColor"));
        form.Get<ui::OptionButton>("optPlacement", a.markPlacement).SetValue(true);
        Check("chkPlaceMajor").SetValue(a.placeMajor != 0 ? 1 : 0);
        index(Combo("cboMajorFreq"), a.majorFrequency);
        // Turned round, since the box omits the tick that the field places.
        Check("chkOrigin").SetValue(a.tickAtOrigin != True ? 1 : 0);
        Check("chkUnlabelled").SetValue(a.omitUnlabelled != 0 ? 1 : 0);
        Check("chkPlaceMinor").SetValue(a.placeMinor != 0 ? 1 : 0);
        index(Combo("cboMinorFreq"), a.minorFrequency);
        SetChanged(false);
        form.Get("btnCancel").caption = "Cancel";
        flags = 0;
    }

    // Writes all settings of the form in one go, including those the user did not touch, and then
    // marks the graph dirty.
    void Store() {
        GraphXBAxis& a = Axis();
        const auto on = [this](const char* n) { return Check(n).value() == 1 ? True : False; };
        // Anything that reads 0 or less is marked absent, so an emptied box clears the size that
        // was stored.
        const auto size = [](const std::string& text) {
            const std::int16_t v = roundToInt16(leadingNumber(text));
            return OptionalIntType{v > 0 ? True : False, v};
        };
        a.ticksDrawn = on("chkDraw");
        a.majorSize = size(Text("txtTickMajorSize").text());
        a.minorSize = size(Text("txtTickMinorSize").text());
        a.tickWeight = codeToOptionalIndex(
            static_cast<std::int16_t>(std::max(0, Combo("cboTickWeight").list_index())));
        a.tickColor = readColorChoice(Combo("cboTickColor"), tickColor);
        a.markPlacement = form.Get<ui::OptionButton>("optPlacement", 1).value() ? 1 : 0;
        a.placeMajor = on("chkPlaceMajor");
        // The position in the list is itself the stored frequency, so the order of
        // frequencyEntries() is part of what a saved graph means.
        a.majorFrequency =
            static_cast<std::int16_t>(std::max(0, Combo("cboMajorFreq").list_index()));
        a.tickAtOrigin = Check("chkOrigin").value() == 1 ? False : True;
        a.omitUnlabelled = on("chkUnlabelled");
        a.placeMinor = on("chkPlaceMinor");
        a.minorFrequency =
            static_cast<std::int16_t>(std::max(0, Combo("cboMinorFreq").list_index()));
        host.isDirty = True;
    }

    // As in ValueTickDialog, the Unload handler holds the shared pointer that keeps this object
    // alive for the handlers that carry just this.
    void Wire(const std::shared_ptr<XBTickTimeDialog>& keep) {
        form.events.Load = [this] { Load(); };
        form.events.Unload = [this, keep](bool&) { saveDialogPosition(form); };
        auto edited = [this] {
            if (!Quiet()) SetChanged(true);
        };
        for (const char* n : {"chkDraw", "chkOrigin", "chkUnlabelled"})
            Check(n).events.Click = edited;
        for (const char* n : {"txtTickMajorSize", "txtTickMinorSize"}) {
            Text(n).events.Change = edited;
            Text(n).events.LostFocus = [this, n] {
                // On the way to Cancel the text is left alone, as it is about to be discarded.
                if (form.active_control() == &form.Get("btnCancel")) return;
                if (leadingNumber(Text(n).text()) <= 0) setTextIndirectly(Text(n), "");
            };
        }
        Combo("cboTickWeight").events.Click = edited;
        Combo("cboTickColor").events.Click = [this] {
            if (Quiet()) return;
            auto& box = Combo("cboTickColor");
            // The command entry is recognised by being last in the combo, so no entry may be added
            // after it.
            if (box.list_index() == box.list_count() - 1) {
                tickColor = showColors(tickColor);
                showColorChoice({True, tickColor}, box, tickColor, form.Get("picTickColor"));
            } else {
                form.Get("picTickColor").back_color = static_cast<ui::Color>(0xFFFFFF);
            }
            SetChanged(true);
        };
        for (int i = 0; i < 2; ++i)
            form.Get("optPlacement", i).events.Click = edited;
        // Pairs each frequency list with its "Place" box. Choosing a frequency ticks the box, and
        // ticking the box moves the focus to the list. The handlers keep the two names as
        // pointers, which is fine for string literals, as they last as long as the program.
        for (auto [freq, place] : {std::pair{"cboMajorFreq", "chkPlaceMajor"},
                                   std::pair{"cboMinorFreq", "chkPlaceMinor"}}) {
            Combo(freq).events.Click = [this, place] {
                if (Quiet()) return;
                setCheckIndirectly(Check(place), true);
                SetChanged(true);
            };
            Check(place).events.Click = [this, freq, place] {
                if (Quiet()) return;
                SetChanged(true);
                // Focus moves only when the box is ticked; after clearing it there is no frequency
                // to choose.
                if (Check(place).value() == 1) layout::Focus(Combo(freq));
            };
        }
        form.Get("btnOK").events.Click = [this] {
            if (isChanged) {
                Store();
                flags |= dlgSpecChanged;
            }
            ui::App().Unload(form);
        };
        form.Get("btnApply").events.Click = [this] {
            // Store cannot be refused here, so unlike in ValueTickDialog there is no result to
            // test before the host is told.
            Store();
            if (host.apply) host.apply(dlgSpecChanged);
            SetChanged(false);
        };
        form.Get("btnCancel").events.Click = [this] { ui::App().Unload(form); };
        form.Get("btnHelp").events.Click = [this] { ui::ShowHelp(form.help_context_id); };
    }
};

// Joins a form name, a design function and a dialog type for showPropertyDialog. The dialog is
// created as a shared pointer, the form in which Wire takes it to keep it alive. The host is
// captured by reference and so has to outlive the call.
template <typename Dialog, typename Design>
std::int16_t ShowTickDialog(const char* name, Design design, PropertyDialogHost& host) {
    return showPropertyDialog<Dialog>(
        name, design, [&host](ui::Form& form) { return std::make_shared<Dialog>(form, host); });
}

}  // namespace

std::int16_t showYTickDialog(PropertyDialogHost& host) {
    return ShowTickDialog<ValueTickDialog<GraphYAxis>>(YTickFormName, DesignYTick, host);
}

// Uses the same dialog code as the Y axes; the axis type selects the X branches and the design
// adds the controls they expect.
std::int16_t showXBTickSeriesDialog(PropertyDialogHost& host) {
    return ShowTickDialog<ValueTickDialog<GraphXBAxis>>(XBTickSeriesFormName, DesignXBTickSeries,
                                                        host);
}

std::int16_t showXBTickTimeDialog(PropertyDialogHost& host) {
    return ShowTickDialog<XBTickTimeDialog>(XBTickTimeFormName, DesignXBTickTime, host);
}

// Registers each show function under its form name, which lets a dialog be opened by name. The
// name must be the one the show function passes on itself.
void registerTickMarkDialogs(ChartexState& state) {
    registerGraphDialog(state, YTickFormName, showYTickDialog);
    registerGraphDialog(state, XBTickTimeFormName, showXBTickTimeDialog);
    registerGraphDialog(state, XBTickSeriesFormName, showXBTickSeriesDialog);
}

}  // namespace quorin::chart
