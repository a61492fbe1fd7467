// The axis dialogs laid out in twips.
#include "graph/editor/axis_dialogs.h"

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <tuple>

#include "graph/editor/dialog_layout.h"
#include "graph/editor/dialog_position.h"
#include "graph/editor/dialogs/colour_names.h"
#include "graph/editor/dialogs/dialog_controls.h"
#include "graph/editor/dialogs/vb_numbers.h"
#include "graph/editor/open_graphs.h"
#include "graph/editor/part_table.h"
#include "graph/editor/part_texts.h"
#include "graph/editor/property_dialog_kit.h"
#include "graph/editor/selection.h"
#include "graph/renderer/frame/gra_records.h"
#include "platform/ui/form.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/message_box.h"
#include "platform/ui/services.h"
#include "platform/ui/ui_app.h"

namespace quorin::chart {

using layout::Button;
using layout::Caption;
using layout::Place;

namespace {

// Builds the six dialogs that edit a graph's axes. A Design function lays out a form's controls,
// and a struct derived from AxisDialog fills them from host.spec, watches for edits and writes
// them back; the two meet through control names, so a name changed on one side must change on the
// other. Edits wait in the controls and the struct's members until OK or Apply calls Store.
// Handlers ignore events while Quiet() holds, which lets code set controls without marking the
// dialog changed. Show ties a form name, a design and a struct together, and registerAxisDialogs
// enters the six openers in the editor state.
constexpr const char* EndBeforeStart = "End-Value must be bigger than Start-Value";
// A text size the axes take when the box holds none that can be drawn.
constexpr const char* FallbackTextSize = "40";

// Strips spaces and tabs from both ends; other white space stays. Blank text returns early because
// substr would throw on npos. For " 12\t" the first kept character is at 1 and the last at 2, so
// the length is 2 - 1 + 1 = 2 and the result is "12".
std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The frame sits directly on the form. Its reference is handed to the row helpers as their
// container, and their coordinates then count from the frame's corner: rows of the font frame at
// 4040 still start at 120.
ui::Frame& FrameAt(ui::Form& form, const char* name, const char* caption, int left, int top,
                   int width, int height) {
    auto& f =
        Place<ui::Frame>(form, ui::ControlKind::Frame, name, left, top, width, height, nullptr);
    f.caption = caption;
    return f;
}

// The label's name is the box's name with its three-letter prefix swapped, so "cboEdgePattern"
// gets "lblEdgePattern"; a name shorter than three characters would be read past its end. The font
// box passes style 0, and it is the one whose text, not its position, is stored.
ui::ComboBox& ComboRow(ui::Form& form, const char* name, const char* label, int top,
                       ui::Control* in, int style = 2) {
    Caption(form, std::string("lbl") + (name + 3), label, 120, top + 40, 1000, in);
    auto& box =
        Place<ui::ComboBox>(form, ui::ControlKind::ComboBox, name, 1200, top, 2400, 315, in);
    box.style = style;
    return box;
}

// Names its label as ComboRow does. The box starts 1080 right of the label, which is 1000 wide,
// leaving a gap of 80.
void TextRow(ui::Form& form, const char* name, const char* label, int left, int top,
             ui::Control* in) {
    Caption(form, std::string("lbl") + (name + 3), label, left, top + 40, 1000, in);
    Place<ui::TextBox>(form, ui::ControlKind::TextBox, name, left + 1080, top, 900, 315, in);
}

// The label takes its name from the button, "cmdEdgeColor" giving "lblEdgeColor". The picture is a
// swatch showing the current colour; with left at 120 it spans 1200 to 1455 and the button begins
// at 1520.
void ColourButtonRow(ui::Form& form, const char* cmd, const char* pic, const char* label, int left,
                     int top, ui::Control* in) {
    Caption(form, std::string("lbl") + (cmd + 3), label, left, top + 40, 1000, in);
    Place<ui::PictureBox>(form, ui::ControlKind::PictureBox, pic, left + 1080, top + 40, 255, 255,
                          in);
    Button(form, cmd, "...", left + 1400, top, 2000, in);
}

// Buttons of one group share a name and differ by index. The index doubles as the code stored in
// the graph record and as the loop counter in Chosen, so indexes must run from 0 without gaps and
// must not be reordered.
void Option(ui::Form& form, const char* name, int index, const char* caption, int left, int top,
            int width, ui::Control* in) {
    Place<ui::OptionButton>(form, ui::ControlKind::OptionButton, name, left, top, width, 300, in,
                            index)
        .caption = caption;
}

ui::CheckBox& Check(ui::Form& form, const char* name, const char* caption, int left, int top,
                    int width, ui::Control* in = nullptr) {
    auto& box =
        Place<ui::CheckBox>(form, ui::ControlKind::CheckBox, name, left, top, width, 300, in);
    box.caption = caption;
    return box;
}

void DesignAxes(ui::Form& form) {
    form.caption = "All Axes Properties";
    form.border_style = 3;
    form.Resize(9400, 4900);
    auto& lines = FrameAt(form, "fraLines", "Axis Lines", 120, 120, 3800, 1700);
    ComboRow(form, "cboEdgePattern", "&Pattern:", 280, &lines);
    ComboRow(form, "cboEdgeWeight", "&Weight:", 700, &lines);
    ColourButtonRow(form, "cmdEdgeColor", "picEdgeColor", "C&olor:", 120, 1120, &lines);
    auto& ticks = FrameAt(form, "fraTicks", "Tick Marks", 120, 1940, 3800, 2050);
    TextRow(form, "txtTickMajorSize", "Major Si&ze:", 120, 280, &ticks);
    TextRow(form, "txtTickMinorSize", "Minor Si&ze:", 120, 700, &ticks);
    ComboRow(form, "cboTickWeight", "Weight:", 1120, &ticks);
    // Placed by hand because this row holds a swatch between label and list. The caption ends at
    // 120 + 700 = 820, before the swatch at 860; the 1000 wide caption of ComboRow would run to
    // 1120 and cover it.
    Caption(form, "lblTickColor", "Color:", 120, 1580, 700, &ticks);
    Place<ui::PictureBox>(form, ui::ControlKind::PictureBox, "picTickColor", 860, 1580, 255, 255,
                          &ticks);
    Place<ui::ComboBox>(form, ui::ControlKind::ComboBox, "cboTickColor", 1200, 1540, 2400, 315,
                        &ticks)
        .style = 2;
    auto& font = FrameAt(form, "fraFont", "Tick Label Font", 4040, 120, 3700, 2600);
    ComboRow(form, "cboFont", "Name:", 280, &font, 0);
    Check(form, "chkBold", "&Bold", 120, 700, 1100, &font);
    Check(form, "chkItalic", "I&talic", 1250, 700, 1100, &font);
    Check(form, "chkUnderline", "&Underline", 2380, 700, 1250, &font);
    Check(form, "chkTextOverride", "Graph Font && Style O&verride", 120, 1120, 3400, &font);
    TextRow(form, "txtTextSize", "Si&ze:", 120, 1540, &font);
    ColourButtonRow(form, "cmdTextColor", "picTextColor", "&Color:", 120, 1980, &font);
    OkCancelApplyHelp(form, 7950, 240);
}

// The option indexes here are the values of titleLocation, 0 to 2, and markPlacement, 0 to 1,
// which YAxesDialog clamps to before it picks a button.
void DesignYAxes(ui::Form& form) {
    form.caption = "Y Axes Properties";
    form.border_style = 3;
    form.Resize(6200, 4200);
    auto& title = FrameAt(form, "fraTitle", "Title Placement", 120, 120, 4300, 1500);
    Option(form, "optTitlePlacement", 0, "&Down The Page", 120, 280, 3000, &title);
    Option(form, "optTitlePlacement", 1, "Side&ways", 120, 640, 3000, &title);
    Option(form, "optTitlePlacement", 2, "&Top Of Axis", 120, 1000, 3000, &title);
    Check(form, "chkDrawTicks", "Draw Tick &Marks", 240, 1760, 3000);
    Check(form, "chkOrigin", "Draw Tick At Ori&gin", 240, 2120, 3000);
    auto& ticks = FrameAt(form, "fraTicks", "Tick Mark Placement", 120, 2520, 4300, 1200);
    Option(form, "optTickPlacement", 0, "&Outside Data Area", 120, 280, 3000, &ticks);
    Option(form, "optTickPlacement", 1, "&Inside Data Area", 120, 640, 3000, &ticks);
    OkCancelApplyHelp(form, 4700, 240);
}

// The captions DesignRange needs from its two users, whose access keys, the letters after "&",
// fall on different letters. Both fill it by position with plain strings, so two fields swapped
// here would still compile and put the wrong text on a button.
struct RangeCaptions {
    const char* startAuto;
    const char* startCustom;
    const char* startLabel;
    const char* endAuto;
    const char* endCustom;
    const char* endLabel;
    const char* exponential;
};

// Start and End stand side by side, 120 + 2900 = 3020 against 3140, with Scale 1620 below them.
// With top at 120 the block reaches down to 120 + 1620 + 1500 = 3240, and whatever a caller adds
// beneath must start below that.
void DesignRange(ui::Form& form, const RangeCaptions& c, int top) {
    auto& start = FrameAt(form, "fraStart", "Start", 120, top, 2900, 1500);
    Option(form, "optStartMode", 0, c.startAuto, 120, 280, 2400, &start);
    Option(form, "optStartMode", 1, c.startCustom, 120, 640, 2400, &start);
    TextRow(form, "txtStartValue", c.startLabel, 120, 1040, &start);
    auto& end = FrameAt(form, "fraEnd", "End", 3140, top, 2900, 1500);
    Option(form, "optEndMode", 0, c.endAuto, 120, 280, 2400, &end);
    Option(form, "optEndMode", 1, c.endCustom, 120, 640, 2400, &end);
    TextRow(form, "txtEndValue", c.endLabel, 120, 1040, &end);
    auto& scale = FrameAt(form, "fraScale", "Scale", 120, top + 1620, 2900, 1500);
    Option(form, "optScale", 0, "&Linear", 120, 280, 2600, &scale);
    Option(form, "optScale", 1, c.exponential, 120, 640, 2600, &scale);
    Option(form, "optScale", 2, "Lo&g Arithmetic", 120, 1000, 2600, &scale);
}

// One form serves both Y axes. The caption set here is replaced by YAxisDialog::Prepare with the
// name of the axis being edited.
void DesignYAxis(ui::Form& form) {
    form.caption = "Either Y Axis Properties";
    form.border_style = 3;
    form.Resize(7800, 5600);
    DesignRange(form,
                {"A&utomatic", "&Customized", "&Start:", "Au&tomatic", "Customi&zed",
                 "&End:", "Log E&xponential"},
                120);
    Check(form, "chkReverse", "&Reverse", 3260, 1860, 2400);
    // Starts at 3400, clear of the scale frame that ends at 3240. The four indexes below are the
    // values of noGroupMode.
    auto& mode = FrameAt(form, "fraAxisMode", "When No Group Plotted", 120, 3400, 5920, 1700);
    Option(form, "optAxisMode", 0, "&Omit Axis", 120, 280, 5600, &mode);
    Option(form, "optAxisMode", 1, "Show Axis Li&ne Only", 120, 620, 5600, &mode);
    Option(form, "optAxisMode", 2, "Show All Axis &Parts, Opposite Axis Range", 120, 960, 5600,
           &mode);
    Option(form, "optAxisMode", 3, "&Mirror Opposite Axis", 120, 1300, 5600, &mode);
    OkCancelApplyHelp(form, 6300, 240);
}

void DesignXBAxisSeries(ui::Form& form) {
    form.caption = "Bottom X Axis Properties";
    form.help_context_id = 88;
    form.border_style = 3;
    form.Resize(7800, 3800);
    DesignRange(form,
                {"A&utomatic", "Cus&tomized", "Sta&rt:", "Aut&omatic", "Custo&mized",
                 "E&nd:", "Log &Exponential"},
                120);
    OkCancelApplyHelp(form, 6300, 240);
}

// Each date box has an override check beside it. A ticked check means the graph's own date
// applies, so it stands for an absent date in the axis record.
void DesignXBAxisTime(ui::Form& form) {
    form.caption = "Bottom X Axis Properties";
    form.border_style = 3;
    form.Resize(7000, 4300);
    auto& range = FrameAt(form, "fraRange", "Range", 120, 120, 5200, 1600);
    TextRow(form, "txtFrom", "&From:", 120, 300, &range);
    Check(form, "chkFromOverride", "&Graph From Overrides", 2250, 300, 2800, &range);
    TextRow(form, "txtTo", "&To:", 120, 900, &range);
    Check(form, "chkToOverride", "G&raph To Overrides", 2250, 900, 2800, &range);
    auto& placement = FrameAt(form, "fraPlacement", "Data Placement", 120, 1840, 5200, 1500);
    Option(form, "optPlacement", 0, "Begin At Tic&k", 120, 280, 4000, &placement);
    Option(form, "optPlacement", 1, "Center &Between Ticks", 120, 640, 4000, &placement);
    Option(form, "optPlacement", 2, "Center &On Tick", 120, 1000, 4000, &placement);
    Check(form, "chkOmitWeekends", "Omit &Weekends", 240, 3460, 3000);
    OkCancelApplyHelp(form, 5550, 240);
}

// The part list at the top picks which of the four axis lines the controls below show, so one set
// of controls serves all four.
void DesignAxisLine(ui::Form& form) {
    form.caption = "Axis Line Properties";
    form.border_style = 3;
    form.Resize(6400, 3400);
    Place<ui::ComboBox>(form, ui::ControlKind::ComboBox, "cboPart", 120, 120, 3800, 315).style = 2;
    Check(form, "chkDraw", "Draw &Line", 240, 600, 2400);
    auto& line = FrameAt(form, "fraLine", "Line", 120, 1000, 3800, 1750);
    ComboRow(form, "cboEdgePattern", "&Pattern:", 280, &line);
    ComboRow(form, "cboEdgeWeight", "&Weight:", 700, &line);
    Caption(form, "lblEdgeColor", "C&olor:", 120, 1160, 700, &line);
    Place<ui::PictureBox>(form, ui::ControlKind::PictureBox, "picEdgeColor", 860, 1160, 255, 255,
                          &line);
    Place<ui::ComboBox>(form, ui::ControlKind::ComboBox, "cboEdgeColor", 1200, 1120, 2400, 315,
                        &line)
        .style = 2;
    OkCancelApplyHelp(form, 4900, 240);
}

// The protocol every axis dialog follows: load with the suppress flag set, isChanged driving
// Apply and the Cancel caption, OK and Apply storing (a refused store keeps the dialog open),
// the saved position.
struct AxisDialog {
    AxisDialog(ui::Form& f, PropertyDialogHost& h) : form(f), host(h) {}
    virtual ~AxisDialog() = default;
    ui::Form& form;
    PropertyDialogHost& host;
    // Set by edits since the last load or Apply. OK stores nothing when it is false.
    bool isChanged = false;
    // The result bits OK gathers. Apply reports its bits through host.apply and leaves this field
    // alone, so closing with Cancel after an Apply leaves it at 0.
    std::int16_t flags = 0;

    ui::ComboBox& Combo(const char* name) { return form.Get<ui::ComboBox>(name); }
    ui::CheckBox& Box(const char* name) { return form.Get<ui::CheckBox>(name); }
    ui::TextBox& Text(const char* name) { return form.Get<ui::TextBox>(name); }
    ui::OptionButton& Opt(const char* name, int i) { return form.Get<ui::OptionButton>(name, i); }
    // Gives the index of the first chosen button of a group, or 0 when none is chosen. A record
    // value that matched no button on loading is therefore stored as 0 unless the user picks one.
    // The count must match the number of buttons the design placed.
    int Chosen(const char* name, int count) {
        for (int i = 0; i < count; ++i)
            if (Opt(name, i).value()) return i;
        return 0;
    }

    // With nothing left to discard the second button reads "Close"; with pending edits it reads
    // "Cancel".
    void SetChanged(bool on) {
        isChanged = on;
        form.Get("btnApply").SetEnabled(on);
        form.Get("btnCancel").caption = on ? "Cancel" : "Close";
    }
    // Makes the handler shared by controls whose edit needs nothing beyond marking the dialog. It
    // captures a bare this, which Wire keeps alive.
    std::function<void()> Edited() {
        return [this] {
            if (!Quiet()) SetChanged(true);
        };
    }
    // A colour button: a different colour becomes the button's and marks the dialog changed.
    void WireColourButton(const char* cmd, const char* pic, std::int32_t& colour) {
        // The handler keeps colour by reference and the two names as pointers, so callers must
        // pass a member of the dialog and string literals, not locals. The new colour reaches the
        // graph when Store writes that member.
        form.Get(cmd).events.Click = [this, cmd, pic, &colour] {
            const std::int32_t chosen = showColors(colour);
            // Choosing the colour already held leaves Apply and the Cancel caption as they were.
            if (chosen == colour) return;
            colour = chosen;
            ShowColour(form.Get(cmd), form.Get(pic), chosen);
            SetChanged(true);
        };
    }
    // Runs a check when the focus leaves a text box. It is skipped when the focus went to Cancel,
    // since the value is about to be thrown away, and while controlFlags().message is set.
    void OnLeaving(const char* name, std::function<void()> check) {
        Text(name).events.LostFocus = [this, check] {
            if (form.active_control() == &form.Get("btnCancel") || controlFlags().message) return;
            check();
        };
    }

    // Caption and help context are set before the saved position is looked up by caption.
    virtual void Prepare() {}
    // Copies the graph record into the controls and the dialog's working members. Any change marks
    // raised on the way are cleared by Wire afterwards.
    virtual void Load() = 0;
    // Writes the controls to the graph record. Returning false refuses, and an implementation must
    // decide that before its first write so that a refused store leaves the record as it was.
    virtual bool Store() = 0;
    virtual void WireControls() = 0;
    // Flags beyond "the graph changed" that OK and Apply report.
    virtual std::int16_t OtherFlags() { return 0; }

    // The Unload handler holds the shared pointer, and that is what keeps the dialog alive while
    // its form exists; the other handlers capture a bare this. The pointer passed in must own this
    // same object. WireControls comes last and adds the dialog's own handlers.
    void Wire(const std::shared_ptr<AxisDialog>& keep) {
        form.events.Load = [this] {
            // Prepare has to precede Load as well: YAxisDialog decides there which axis Load will
            // read.
            Prepare();
            restoreDialogPosition(form);
            Load();
            SetChanged(false);
            // SetChanged(false) has just written "Close"; a newly opened dialog reads "Cancel"
            // until its first Apply.
            form.Get("btnCancel").caption = "Cancel";
            flags = 0;
        };
        form.events.Unload = [this, keep](bool&) { saveDialogPosition(form); };
        form.Get("btnOK").events.Click = [this] {
            // An untouched dialog is not stored, so pressing OK does not rewrite the record with
            // values the controls have normalised, and the graph is not marked dirty.
            if (isChanged) {
                if (!Store()) return;
                host.isDirty = True;
                flags |= dlgSpecChanged;
            }
            // Asked even when nothing was edited: in the axis line dialog, picking another line
            // and pressing OK yields dlgOtherPart alone. It must come before the unload, while the
            // controls can still be read.
            flags |= OtherFlags();
            ui::App().Unload(form);
        };
        // Needs no test of isChanged, because the button is disabled while that is false.
        // SetChanged(false) comes after the store and the callback, so a refused store leaves the
        // edits pending.
        form.Get("btnApply").events.Click = [this] {
            if (!Store()) return;
            host.isDirty = True;
            const std::int16_t applied = static_cast<std::int16_t>(dlgSpecChanged | OtherFlags());
            if (host.apply) host.apply(applied);
            SetChanged(false);
        };
        // Drops edits still in the controls. Whatever Apply has stored stays in the graph.
        form.Get("btnCancel").events.Click = [this] { ui::App().Unload(form); };
        form.Get("btnHelp").events.Click = [this] { ui::ShowHelp(form.help_context_id); };
        WireControls();
    }
};

struct AxesDialog : AxisDialog {
    using AxisDialog::AxisDialog;
    // The swatches only display colours; these members hold the values Store writes. tickColor
    // matters when the list stands on its last entry, and it survives a move to another entry.
    std::int32_t lineColor = 0, tickColor = 0, textColor = 0;

    // Decodes the default record on each call, so the tick size fallbacks follow the defaults held
    // in the editor state at that moment. The span has a fixed length, so the bytes must be
    // exactly DefaultsRecordSize long.
    graph::GraDefaults Defaults() const {
        return graph::GraDefaults::Read(
            std::span<const std::uint8_t, DefaultsRecordSize>(host.state.renderDefaults));
    }

    void Prepare() override { form.help_context_id = 47; }
    void Load() override {
        fillListWith(Combo("cboEdgePattern"), "", edgePatternEntries());
        fillListWith(Combo("cboEdgeWeight"), "", weightEntries());
        // The extra entry stands for "no weight of its own". This list is therefore read and
        // written through optionalIndexCode and codeToOptionalIndex, whereas the pattern and
        // weight of the axis lines are stored as plain list positions.
        fillListWith(Combo("cboTickWeight"), "Same as Axis Lines", weightEntries());
        fillColorCombo(Combo("cboTickColor"), "Same as Axis Lines");
        FillFonts(Combo("cboFont"), host.state);
        const AxesType& a = host.spec.axes;
        // Without this, filling the font box would run font_edit, which unticks the override
        // check.
        SuppressScope quiet;
        showListIndex(Combo("cboEdgePattern"), a.linePattern);
        showListIndex(Combo("cboEdgeWeight"), a.lineWeight);
        lineColor = a.lineColor;
        ShowColour(form.Get("cmdEdgeColor"), form.Get("picEdgeColor"), lineColor);
        Text("txtTickMajorSize").SetText(std::to_string(a.majorTickSize));
        Text("txtTickMinorSize").SetText(std::to_string(a.minorTickSize));
        showListIndex(Combo("cboTickWeight"), optionalIndexCode(a.tickWeight));
        showColorChoice(a.tickColor, Combo("cboTickColor"), tickColor, form.Get("picTickColor"));
        // An unset tick label font shows the graph font it draws with.
        const FontSpecType& font = a.labelFont.present != 0 ? a.labelFont : host.spec.font;
        Combo("cboFont").SetText(font.name);
        Box("chkBold").SetValue(font.bold != 0 ? 1 : 0);
        Box("chkItalic").SetValue(font.italic != 0 ? 1 : 0);
        Box("chkUnderline").SetValue(font.underline != 0 ? 1 : 0);
        // The check is the inverse of the record: ticked means the labels have no font of their
        // own and use the graph's. Store turns it round again.
        Box("chkTextOverride").SetValue(a.labelFont.present != 0 ? 0 : 1);
        textColor = a.labelColor.color;
        ShowColour(form.Get("cmdTextColor"), form.Get("picTextColor"), textColor);
        Text("txtTextSize").SetText(std::to_string(a.labelSize.value));
    }
    bool Store() override {
        AxesType& a = host.spec.axes;
        // A list with nothing selected reports a negative index; it is stored as 0, the first
        // entry.
        const auto at = [this](const char* n) {
            return static_cast<std::int16_t>(std::max(0, Combo(n).list_index()));
        };
        const auto number = [this](const char* n) {
            return roundToInt16(leadingNumber(Text(n).text()));
        };
        a.linePattern = at("cboEdgePattern");
        a.lineWeight = at("cboEdgeWeight");
        a.lineColor = lineColor;
        a.majorTickSize = number("txtTickMajorSize");
        a.minorTickSize = number("txtTickMinorSize");
        a.tickWeight = codeToOptionalIndex(at("cboTickWeight"));
        a.tickColor = readColorChoice(Combo("cboTickColor"), tickColor);
        // Name and styles are written whether or not the override is ticked; present alone says if
        // they apply. A font shown from the graph is thus copied into the label font while present
        // stays False.
        a.labelFont.name = Combo("cboFont").text();
        a.labelFont.bold = static_cast<std::int16_t>(Box("chkBold").value());
        a.labelFont.italic = static_cast<std::int16_t>(Box("chkItalic").value());
        a.labelFont.underline = static_cast<std::int16_t>(Box("chkUnderline").value());
        a.labelFont.present = Box("chkTextOverride").value() == 1 ? False : True;
        a.labelSize.value = number("txtTextSize");
        a.labelColor.color = textColor;
        return true;
    }
    void WireControls() override {
        const auto edited = Edited();
        for (const char* n : {"cboEdgePattern", "cboEdgeWeight", "cboTickWeight"})
            Combo(n).events.Click = edited;
        for (const char* n : {"txtTickMajorSize", "txtTickMinorSize", "txtTextSize"})
            Text(n).events.Change = edited;
        // Toggling the override by hand marks the dialog changed and leaves the font controls as
        // they are.
        Box("chkTextOverride").events.Click = edited;
        // Editing the font's name or style means the labels want their own font, so the override
        // is unticked; otherwise the choice would be stored but not used. Size and colour are
        // wired elsewhere and leave the override alone.
        auto font_edit = [this] {
            if (Quiet()) return;
            setCheckIndirectly(Box("chkTextOverride"), false);
            SetChanged(true);
        };
        // A typed name and a pick from the list arrive as different events, so both are wired.
        Combo("cboFont").events.Change = font_edit;
        Combo("cboFont").events.Click = font_edit;
        for (const char* n : {"chkBold", "chkItalic", "chkUnderline"})
            Box(n).events.Click = font_edit;
        WireColourButton("cmdEdgeColor", "picEdgeColor", lineColor);
        WireColourButton("cmdTextColor", "picTextColor", textColor);
        Combo("cboTickColor").events.Click = [this] {
            if (Quiet()) return;
            auto& box = Combo("cboTickColor");
            // The last entry asks for a custom colour: in a list of 10 it is index 9. New entries
            // must go before it, here and in the swatch handler below.
            if (box.list_index() == box.list_count() - 1) {
                tickColor = showColors(tickColor);
                showColorChoice({True, tickColor}, box, tickColor, form.Get("picTickColor"));
            } else {
                // Other entries need no swatch, so it is blanked to the window background.
                // tickColor is kept and becomes the starting colour if the user returns to the
                // custom entry.
                form.Get("picTickColor").back_color = static_cast<ui::Color>(WindowBackground);
            }
            SetChanged(true);
        };
        // Clicking the swatch is a shortcut to the custom entry: it selects the last item and runs
        // the list's own handler, which opens the colour choice.
        form.Get("picTickColor").events.Click = [this] {
            auto& box = Combo("cboTickColor");
            box.SetListIndex(box.list_count() - 1);
            if (box.events.Click) box.events.Click();
        };
        // A size that cannot be drawn becomes the size the program starts with.
        const auto at_least_one = [this](const char* n, std::function<std::string()> fallback) {
            // The fallback is a function, not a string, so it is worked out when the box is left
            // and not when the dialog is wired.
            OnLeaving(n, [this, n, fallback] {
                if (leadingNumber(Text(n).text()) <= 0) setTextIndirectly(Text(n), fallback());
            });
        };
        at_least_one("txtTextSize", [] { return std::string(FallbackTextSize); });
        at_least_one("txtTickMajorSize", [this] {
            // The dialog works in tenths of the renderer's unit, hence the factor: a default of
            // 0.5 is shown as 5.
            return std::to_string(roundToInt16(Defaults().MajorTickSize * 10));
        });
        at_least_one("txtTickMinorSize", [this] {
            return std::to_string(roundToInt16(Defaults().MinorTickSize * 10));
        });
    }
};

// Edits what the two Y axes share: where titles and tick marks go and whether ticks are drawn.
struct YAxesDialog : AxisDialog {
    using AxisDialog::AxisDialog;

    void Prepare() override { form.help_context_id = 53; }
    void Load() override {
        GraphYAxes& y = host.spec.axes.yAxes;
        // The value is used below as a button index, so it has to be brought into range first: a 3
        // would ask for a fourth title button, which the form does not have.
        clampWithWarning(y.titleLocation, std::int16_t{0}, std::int16_t{2},
                         "GraphYAxes:titleLocation");
        clampWithWarning(y.markPlacement, std::int16_t{0}, std::int16_t{1},
                         "GraphYAxes:markPlacement");
        SuppressScope quiet;
        Opt("optTitlePlacement", y.titleLocation).SetValue(true);
        Opt("optTickPlacement", y.markPlacement).SetValue(true);
        Box("chkDrawTicks").SetValue(y.ticksDrawn != 0 ? 1 : 0);
        Box("chkOrigin").SetValue(y.tickAtOrigin != 0 ? 1 : 0);
    }
    bool Store() override {
        GraphYAxes& y = host.spec.axes.yAxes;
        // The counts 3 and 2 here must follow the number of buttons in DesignYAxes; a button
        // beyond the count would never be seen.
        y.titleLocation = static_cast<std::int16_t>(Chosen("optTitlePlacement", 3));
        y.markPlacement = static_cast<std::int16_t>(Chosen("optTickPlacement", 2));
        y.ticksDrawn = Box("chkDrawTicks").value() == 1 ? True : False;
        y.tickAtOrigin = Box("chkOrigin").value() == 1 ? True : False;
        return true;
    }
    void WireControls() override {
        const auto edited = Edited();
        for (int i = 0; i < 3; ++i)
            Opt("optTitlePlacement", i).events.Click = edited;
        for (int i = 0; i < 2; ++i)
            Opt("optTickPlacement", i).events.Click = edited;
        Box("chkDrawTicks").events.Click = edited;
        Box("chkOrigin").events.Click = edited;
    }
};

// The start and end of a value axis and its scale, as the Y axes and a series X axis share them.
struct RangeDialog : AxisDialog {
    using AxisDialog::AxisDialog;
    // Index 0 is the start and 1 the end in both arrays and in the methods that take i, so the two
    // arrays must keep the same order.
    static constexpr const char* Modes[2] = {"optStartMode", "optEndMode"};
    static constexpr const char* Boxes[2] = {"txtStartValue", "txtEndValue"};

    // A present end selects "customised" and shows its number; an absent one selects "automatic"
    // with an empty box. The scale is clamped for display, so -1 shows as 0 and 5 as 2. Callers
    // must hold a SuppressScope, or setting the text would trigger the Change handler and flip an
    // automatic end to customised.
    void ShowRange(const OptionalSingleType& start, const OptionalSingleType& end,
                   std::int16_t scale) {
        const OptionalSingleType* ends[2] = {&start, &end};
        for (int i = 0; i < 2; ++i) {
            Opt(Modes[i], ends[i]->present != 0 ? 1 : 0).SetValue(true);
            Text(Boxes[i]).SetText(ends[i]->present != 0 ? formatGeneral(ends[i]->value) : "");
        }
        Opt("optScale", std::clamp<int>(scale, 0, 2)).SetValue(true);
    }
    bool Customised(int i) { return Opt(Modes[i], 1).value(); }
    // An end counts as present only when it is customised and its box is not blank. Customised
    // with "2.5" gives {1, 2.5}; customised with spaces, or automatic with "2.5" still in the box,
    // gives {False, 0}.
    OptionalSingleType Read(int i) {
        const std::string& text = Text(Boxes[i]).text();
        if (!Customised(i) || Trimmed(text).empty()) return {False, 0};
        return {1, textToSingle(text)};
    }
    void WireRange() {
        const auto edited = Edited();
        for (int i = 0; i < 3; ++i)
            Opt("optScale", i).events.Click = edited;
        for (int i = 0; i < 2; ++i) {
            // Choosing automatic leaves the typed number in the box. Read ignores it, and the user
            // gets it back by choosing customised again.
            Opt(Modes[i], 0).events.Click = edited;
            // Selects the box's text so that typing replaces the old number at once.
            Opt(Modes[i], 1).events.Click = [this, i] {
                if (Quiet()) return;
                SetChanged(true);
                selectAllText(Text(Boxes[i]));
            };
            // Typing a number implies a customised end, so the option follows the text; without
            // that, Read would ignore what was typed.
            Text(Boxes[i]).events.Change = [this, i] {
                if (Quiet()) return;
                setOptionIndirectly(Opt(Modes[i], 1));
                SetChanged(true);
            };
        }
    }
};

struct YAxisDialog : RangeDialog {
    using RangeDialog::RangeDialog;
    // Chosen by Prepare at each load. Axis() depends on it, so nothing may call Axis() earlier.
    bool right = false;

    GraphYAxis& Axis() { return right ? host.spec.axes.yAxes.right : host.spec.axes.yAxes.left; }

    void Prepare() override {
        // The part selected in the editor decides the axis. An index outside the table falls back
        // to the left axis, and so does a part with any name other than "Right Y Axis".
        const int part = host.state.dialogPart;
        const std::string name = part >= 0 && part < PartCount
                                     ? std::string(PartTable()[static_cast<std::size_t>(part)].Name)
                                     : std::string("Left Y Axis");
        right = name == "Right Y Axis";
        // Since the saved position is looked up by caption, the left and right axes are looked up
        // separately.
        form.caption = name + " Properties";
        form.help_context_id = right ? 58 : 54;
    }
    void Load() override {
        GraphYAxis& a = Axis();
        clampWithWarning(a.axisScaling, std::int16_t{0}, std::int16_t{2}, "GraphYAxis:axisScaling");
        SuppressScope quiet;
        ShowRange(a.start, a.end, a.axisScaling);
        Box("chkReverse").SetValue(a.reverse != 0 ? 1 : 0);
        // A mode outside 0 to 3 selects no button rather than being clamped; Chosen then returns 0
        // if the user stores without picking one.
        if (a.noGroupMode >= 0 && a.noGroupMode <= 3)
            Opt("optAxisMode", a.noGroupMode).SetValue(true);
    }
    bool Store() override {
        // A customised end with nothing typed goes back to automatic on screen.
        for (int i = 0; i < 2; ++i)
            if (Customised(i) && Trimmed(Text(Boxes[i]).text()).empty())
                setOptionIndirectly(Opt(Modes[i], 0));
        // Both ends are read into locals and compared before the record is touched. The check
        // applies when both are present: 10 to 5 is refused with a message and the dialog stays
        // open, while an automatic end leaves nothing to compare.
        const OptionalSingleType start = Read(0), end = Read(1);
        if (start.present != 0 && end.present != 0 && end.value < start.value) {
            platform::ShowMessageBox(EndBeforeStart, form.caption,
                                     platform::BoxOk | platform::BoxIconWarning);
            return false;
        }
        GraphYAxis& a = Axis();
        // An end turned automatic keeps its last number in the record with present cleared: a
        // stored {1, 5} becomes {False, 5}, not {False, 0}.
        a.start = start.present != 0 ? start : OptionalSingleType{False, a.start.value};
        a.end = end.present != 0 ? end : OptionalSingleType{False, a.end.value};
        a.axisScaling = static_cast<std::int16_t>(Chosen("optScale", 3));
        a.reverse = static_cast<std::int16_t>(Box("chkReverse").value() == 1 ? True : False);
        a.noGroupMode = static_cast<std::int16_t>(Chosen("optAxisMode", 4));
        return true;
    }
    void WireControls() override {
        WireRange();
        const auto edited = Edited();
        Box("chkReverse").events.Click = edited;
        for (int i = 0; i < 4; ++i)
            Opt("optAxisMode", i).events.Click = edited;
    }
};

// The range controls are the whole of this dialog, so RangeDialog does the showing, reading and
// wiring, and only the record differs.
struct XBAxisSeriesDialog : RangeDialog {
    using RangeDialog::RangeDialog;

    void Prepare() override { form.help_context_id = 88; }
    void Load() override {
        const GraphXBAxis& x = host.spec.axes.xAxis;
        SuppressScope quiet;
        // A scale below 0 shows as linear; the record keeps it until the dialog stores.
        ShowRange(x.start, x.end, x.axisScaling);
    }
    bool Store() override {
        GraphXBAxis& x = host.spec.axes.xAxis;
        const OptionalSingleType start = Read(0), end = Read(1);
        // Keeps the old number behind an automatic end, as the Y axis dialog does.
        x.start = start.present != 0 ? start : OptionalSingleType{False, x.start.value};
        x.end = end.present != 0 ? end : OptionalSingleType{False, x.end.value};
        x.axisScaling = static_cast<std::int16_t>(Chosen("optScale", 3));
        return true;
    }
    void WireControls() override { WireRange(); }
};

// Edits the date range, data placement and weekend setting of a bottom X axis that runs over time.
struct XBAxisTimeDialog : AxisDialog {
    using AxisDialog::AxisDialog;
    static constexpr const char* Boxes[2] = {"txtFrom", "txtTo"};
    static constexpr const char* Overrides[2] = {"chkFromOverride", "chkToOverride"};
    // The years a typed date may fall in, passed to validateDateText.
    static constexpr int FirstYear = 1901, LastYear = 2079;

    DateSpec& Date(int i) {
        return i == 0 ? host.spec.axes.xAxis.fromDate : host.spec.axes.xAxis.toDate;
    }
    // Shared by Store and by the boxes' LostFocus handlers, so a date meets the same rule in both
    // places.
    bool Validate(int i) {
        return validateDateText(true, FirstYear, LastYear, i == 0, Text(Boxes[i]), -1, 0, form);
    }

    void Prepare() override { form.help_context_id = 48; }
    void Load() override {
        const GraphXBAxis& x = host.spec.axes.xAxis;
        SuppressScope quiet;
        for (int i = 0; i < 2; ++i) {
            const DateSpec& d = Date(i);
            // Inverted: a date present in the record leaves the override unticked, and an absent
            // one ticks it and empties the box.
            Box(Overrides[i]).SetValue(d.present != 0 ? 0 : 1);
            Text(Boxes[i]).SetText(d.present != 0 ? formatDateText(d) : "");
        }
        if (x.dataPlacement >= 0 && x.dataPlacement <= 2)
            Opt("optPlacement", x.dataPlacement).SetValue(true);
        Box("chkOmitWeekends").SetValue(x.omitWeekends != 0 ? 1 : 0);
    }
    bool Store() override {
        // Both dates are checked before either is written. A bad start date stops the test there,
        // so the end date is not checked in the same attempt.
        if (!Validate(0) || !Validate(1)) return false;
        for (int i = 0; i < 2; ++i) {
            DateSpec& d = Date(i);
            const std::string& text = Text(Boxes[i]).text();
            // A ticked override or a blank box clears present and leaves the rest of the date
            // record untouched.
            if (Box(Overrides[i]).value() == 1 || Trimmed(text).empty())
                d.present = False;
            else
                parseDateText(text, d);
        }
        GraphXBAxis& x = host.spec.axes.xAxis;
        x.dataPlacement = static_cast<std::int16_t>(Chosen("optPlacement", 3));
        x.omitWeekends = Box("chkOmitWeekends").value() == 1 ? True : False;
        return true;
    }
    void WireControls() override {
        const auto edited = Edited();
        for (int i = 0; i < 3; ++i)
            Opt("optPlacement", i).events.Click = edited;
        Box("chkOmitWeekends").events.Click = edited;
        for (int i = 0; i < 2; ++i) {
            Text(Boxes[i]).events.Change = [this, i] {
                if (Quiet()) return;
                // Typing a date means it should count, so the override is unticked with it; left
                // ticked, it would make Store discard the date.
                setCheckIndirectly(Box(Overrides[i]), false);
                SetChanged(true);
            };
            Box(Overrides[i]).events.Click = [this, i] {
                if (Quiet()) return;
                SetChanged(true);
                // Unticking the override asks for a date, so the box's text is selected ready for
                // typing.
                if (Box(Overrides[i]).value() == 0) selectAllText(Text(Boxes[i]));
            };
            // A date is checked on leaving its box whatever takes the focus, Cancel included.
            Text(Boxes[i]).events.LostFocus = [this, i] {
                // The result is dropped because nothing is stored at this point; Store validates
                // again and can refuse.
                if (!controlFlags().message) (void)Validate(i);
            };
        }
    }
};

// One of the four axis lines as the line dialog edits it.
struct AxisLineCopy {
    std::int16_t drawn = 0;
    // An absent pattern, weight or colour means the line takes the setting for all axes, which the
    // lists show as "Same as All Axes".
    OptionalIntType pattern;
    OptionalIntType weight;
    OptionalColorType color;
};

// Edits four lines through one set of controls. ShowLine puts a line into the controls, CopyShown
// takes it back into lines, and Store writes all four to the graph. Switching between lines
// therefore loses no edits, and Cancel can still drop them together.
struct AxisLineDialog : AxisDialog {
    using AxisDialog::AxisDialog;
    // These names are matched against the part table, while PartEntries below holds the wording of
    // the list. Both arrays, lines and Places() must keep one order: index 2 is the left Y line in
    // each.
    static constexpr const char* PartNames[4] = {"Bottom X Line", "Top X Line", "Left Y Line",
                                                 "Right Y Line"};
    static constexpr const char* PartEntries[4] = {"Bottom X Axis Line", "Top X Axis Line",
                                                   "Left Y Axis Line", "Right Y Axis Line"};
    std::array<AxisLineCopy, 4> lines{};
    // Index of the line in the controls. Until the first ShowLine it is -1, which makes CopyShown
    // do nothing.
    int shown = -1;
    // The controls hold edits to the shown line that are not yet in lines. It is separate from
    // isChanged, which covers the whole dialog and stays set when the user moves to another line.
    bool isPartChanged = false;
    std::int32_t edgeColor = 0;

    // Gives the part's index in the table, or -1 when no part has that name.
    static int PartNamed(std::string_view name) {
        for (int i = 0; i < PartCount; ++i)
            if (PartTable()[static_cast<std::size_t>(i)].Name == name) return i;
        return -1;
    }
    // Where the four lines are kept in the graph, in the order of the part list.
    std::array<std::tuple<std::int16_t*, OptionalIntType*, OptionalIntType*, OptionalColorType*>, 4>
    Places() {
        // The pointers returned lead straight into host.spec, so Load and Store each fetch them
        // anew instead of keeping them.
        GraphXBAxis& x = host.spec.axes.xAxis;
        GraphYAxis& l = host.spec.axes.yAxes.left;
        GraphYAxis& r = host.spec.axes.yAxes.right;
        return {{{&x.lineDrawn, &x.linePattern, &x.lineWeight, &x.lineColor},
                 {&x.topLineDrawn, &x.topLinePattern, &x.topLineWeight, &x.topLineColor},
                 {&l.lineDrawn, &l.linePattern, &l.lineWeight, &l.lineColor},
                 {&r.lineDrawn, &r.linePattern, &r.lineWeight, &r.lineColor}}};
    }

    void ShowLine(int i) {
        shown = i;
        const AxisLineCopy& line = lines[static_cast<std::size_t>(i)];
        SuppressScope quiet;
        Box("chkDraw").SetValue(line.drawn != 0 ? 1 : 0);
        showListIndex(Combo("cboEdgePattern"), optionalIndexCode(line.pattern));
        showListIndex(Combo("cboEdgeWeight"), optionalIndexCode(line.weight));
        showColorChoice(line.color, Combo("cboEdgeColor"), edgeColor, form.Get("picEdgeColor"));
    }
    void CopyShown() {
        // Nothing has been shown yet, so the controls describe no line.
        if (shown < 0) return;
        AxisLineCopy& line = lines[static_cast<std::size_t>(shown)];
        const auto code = [this](const char* n) {
            return static_cast<std::int16_t>(std::max(0, Combo(n).list_index()));
        };
        line.drawn = Box("chkDraw").value() == 1 ? True : False;
        line.pattern = codeToOptionalIndex(code("cboEdgePattern"));
        line.weight = codeToOptionalIndex(code("cboEdgeWeight"));
        line.color = readColorChoice(Combo("cboEdgeColor"), edgeColor);
    }
    // Choosing a pattern, weight or colour for a line also ticks "Draw Line", since the setting
    // would not be seen on an undrawn line. The draw check passes false, or it could never be
    // unticked.
    void LineEdited(bool draws) {
        if (draws) setCheckIndirectly(Box("chkDraw"), true);
        isPartChanged = true;
        SetChanged(true);
    }

    void Prepare() override { form.help_context_id = 50; }
    void Load() override {
        // Covers the list selection below as well: its Click handler would otherwise treat the
        // first selection as the user changing lines.
        SuppressScope quiet;
        for (const char* entry : PartEntries)
            Combo("cboPart").AddItem(entry);
        fillListWith(Combo("cboEdgePattern"), "Same as All Axes", edgePatternEntries());
        fillListWith(Combo("cboEdgeWeight"), "Same as All Axes", weightEntries());
        fillColorCombo(Combo("cboEdgeColor"), "Same as All Axes");
        const auto places = Places();
        for (std::size_t i = 0; i < 4; ++i) {
            const auto& [drawn, pattern, weight, color] = places[i];
            lines[i] = {*drawn, *pattern, *weight, *color};
        }
        isPartChanged = false;
        int first = 0;
        // Opens on the line selected in the editor. Index 0 is the answer when none of the other
        // three matches, so the search starts at 1.
        for (int i = 1; i < 4; ++i)
            if (host.state.dialogPart == PartNamed(PartNames[i])) first = i;
        Combo("cboPart").SetListIndex(first);
        // Called directly because the list's Click handler returns early while events are
        // suppressed.
        ShowLine(first);
    }
    bool Store() override {
        // The line on screen may hold edits that no change of part has copied yet; without this
        // they would be lost.
        if (isPartChanged) CopyShown();
        const auto places = Places();
        for (std::size_t i = 0; i < 4; ++i) {
            const auto& [drawn, pattern, weight, color] = places[i];
            *drawn = lines[i].drawn;
            *pattern = lines[i].pattern;
            *weight = lines[i].weight;
            *color = lines[i].color;
        }
        return true;
    }
    std::int16_t OtherFlags() override {
        // The graph window selects the line shown last.
        const int part = PartNamed(PartNames[std::max(0, Combo("cboPart").list_index())]);
        if (part == host.state.dialogPart) return 0;
        // Recording the part has a side effect on the next call: after an Apply has reported
        // dlgOtherPart, a following OK returns 0 unless the user moves to yet another line.
        host.state.dialogPart = part;
        return dlgOtherPart;
    }
    void WireControls() override {
        Combo("cboPart").events.Click = [this] {
            if (Quiet()) return;
            // The old line must be copied before ShowLine overwrites the controls. Moving between
            // lines does not call SetChanged, so just looking at another line leaves Apply as it
            // was.
            if (isPartChanged) CopyShown();
            isPartChanged = false;
            ShowLine(std::max(0, Combo("cboPart").list_index()));
        };
        Box("chkDraw").events.Click = [this] {
            if (!Quiet()) LineEdited(false);
        };
        for (const char* n : {"cboEdgePattern", "cboEdgeWeight"})
            Combo(n).events.Click = [this] {
                if (!Quiet()) LineEdited(true);
            };
        Combo("cboEdgeColor").events.Click = [this] {
            if (Quiet()) return;
            auto& box = Combo("cboEdgeColor");
            if (box.list_index() == box.list_count() - 1) {
                const std::int32_t chosen = showColors(edgeColor);
                // If the same colour comes back, the swatch and edgeColor need no update.
                if (chosen != edgeColor)
                    showColorChoice({True, chosen}, box, edgeColor, form.Get("picEdgeColor"));
            } else {
                form.Get("picEdgeColor").back_color = static_cast<ui::Color>(WindowBackground);
            }
            // Runs whichever entry was picked, even if the colour came back unchanged: moving from
            // "Same as All Axes" to a custom entry is itself an edit.
            LineEdited(true);
        };
        // Works as the tick colour swatch does: it picks the custom entry and runs the list's
        // handler.
        form.Get("picEdgeColor").events.Click = [this] {
            auto& box = Combo("cboEdgeColor");
            box.SetListIndex(box.list_count() - 1);
            if (box.events.Click) box.events.Click();
        };
    }
};

// Joins a layout and a dialog struct for showPropertyDialog, which gets a factory that makes the
// struct once the form is there. The struct keeps host by reference, so host must outlive the
// form.
template <typename Dialog>
std::int16_t Show(const char* name, void (*design)(ui::Form&), PropertyDialogHost& host) {
    return showPropertyDialog<AxisDialog>(name, design,
                                          [&host](ui::Form& form) -> std::shared_ptr<AxisDialog> {
                                              return std::make_shared<Dialog>(form, host);
                                          });
}

}  // namespace

std::int16_t showAxesDialog(PropertyDialogHost& host) {
    return Show<AxesDialog>(AxesFormName, DesignAxes, host);
}

std::int16_t showYAxesDialog(PropertyDialogHost& host) {
    return Show<YAxesDialog>(YAxesFormName, DesignYAxes, host);
}

// The caller selects the axis through host.state.dialogPart, not through an argument.
std::int16_t showYAxisDialog(PropertyDialogHost& host) {
    return Show<YAxisDialog>(YAxisFormName, DesignYAxis, host);
}

std::int16_t showXBAxisTimeDialog(PropertyDialogHost& host) {
    return Show<XBAxisTimeDialog>(XBAxisTimeFormName, DesignXBAxisTime, host);
}

// host.state.dialogPart is both input and output here: it picks the line shown first, and OK or
// Apply sets it to the line shown last.
std::int16_t showAxisLineDialog(PropertyDialogHost& host) {
    return Show<AxisLineDialog>(AxisLineFormName, DesignAxisLine, host);
}

std::int16_t showXBAxisSeriesDialog(PropertyDialogHost& host) {
    return Show<XBAxisSeriesDialog>(XBAxisSeriesFormName, DesignXBAxisSeries, host);
}

// Pairs each form name with its opener. The name must be the one the opener itself passes to Show,
// and a new axis dialog needs an entry here to be reachable through the state.
void registerAxisDialogs(ChartexState& state) {
    registerGraphDialog(state, AxesFormName, showAxesDialog);
    registerGraphDialog(state, YAxesFormName, showYAxesDialog);
    registerGraphDialog(state, YAxisFormName, showYAxisDialog);
    registerGraphDialog(state, XBAxisSeriesFormName, showXBAxisSeriesDialog);
    registerGraphDialog(state, XBAxisTimeFormName, showXBAxisTimeDialog);
    registerGraphDialog(state, AxisLineFormName, showAxisLineDialog);
}

}  // namespace quorin::chart
