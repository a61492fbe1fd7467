// The all-grids and cross-line dialogs laid out in twips.
#include "graph/editor/grid_dialogs.h"

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <string_view>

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
#include "platform/ui/form.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/services.h"
#include "platform/ui/ui_app.h"

namespace quorin::chart {

using layout::Button;
using layout::Caption;
using layout::Place;

namespace {

// Bounds that CrossLineDialog::CheckSide hands to the number check, so the left and the right Y
// value share one permitted range.
constexpr float ValueLow = -1.0E+14F, ValueHigh = 1.0E+14F;

// Strips spaces and tabs from both ends and nothing else. For "  2.5\t" first is 2 and the last
// match is 4, so three characters remain. Blank text has to leave early, because substr throws
// when its start is npos.
std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Adds a label and a combo as one row and returns the combo. The label's name swaps the
// three-letter prefix, so "cboEdgePattern" gives "lblEdgePattern"; name must therefore be at least
// three characters long. The tops count from the container, which is why they start again in each
// frame, and a null container puts the row on the form itself.
ui::ComboBox& ComboRow(ui::Form& form, const char* name, const char* label, int top,
                       ui::Control* in) {
    Caption(form, std::string("lbl") + (name + 3), label, 120, top + 40, 1100, in);
    auto& box =
        Place<ui::ComboBox>(form, ui::ControlKind::ComboBox, name, 1300, top, 2200, 315, in);
    box.style = 2;
    return box;
}

// The button starts without a caption, since SimpleDialog::ShowColour writes the colour's name
// there and paints the swatch when the dialog loads.
void ColourRow(ui::Form& form, const char* cmd, const char* pic, int top, ui::Control* in) {
    Caption(form, std::string("lbl") + (cmd + 3), "C&olor:", 120, top + 40, 1100, in);
    Place<ui::PictureBox>(form, ui::ControlKind::PictureBox, pic, 1300, top + 40, 255, 255, in);
    Button(form, cmd, "", 1620, top, 1880, in);
}

// Each design has to call this, because SimpleDialog::WireProtocol and SetChanged look the buttons
// up by these exact names. Only left varies with the form: 4200 plus the width of 1215 ends at
// 5415, inside a form 5700 wide.
void Buttons(ui::Form& form, int left) {
    auto& ok = Button(form, "btnOK", "OK", left, 240, 1215);
    // The cast is unchecked and relies on Button having created a CommandButton.
    static_cast<ui::CommandButton&>(ok).SetDefault(true);
    auto& cancel = Button(form, "btnCancel", "Cancel", left, 700, 1215);
    static_cast<ui::CommandButton&>(cancel).SetCancel(true);
    // Apply stays disabled until SetChanged(true) reports an edit.
    Button(form, "btnApply", "&Apply", left, 1160, 1215).SetEnabled(false);
    Button(form, "btnHelp", "&Help", left, 1620, 1215);
}

// Puts a frame directly on the form and returns it, so that the rows that follow can be given it
// as their container.
ui::Frame& FrameAt(ui::Form& form, const char* name, const char* caption, int left, int top,
                   int width, int height) {
    auto& f =
        Place<ui::Frame>(form, ui::ControlKind::Frame, name, left, top, width, height, nullptr);
    f.caption = caption;
    return f;
}

// The control names are the contract with GridDialog, which finds its controls by string. A
// control renamed here must be renamed in its Load, Store and Wire as well.
void DesignGrid(ui::Form& form) {
    form.caption = "All Grids Properties";
    form.help_context_id = 66;
    form.border_style = 3;
    form.Resize(5700, 5000);
    Place<ui::CheckBox>(form, ui::ControlKind::CheckBox, "chkDraw", 120, 120, 2400, 300).caption =
        "Draw &Grids";
    auto& lines = FrameAt(form, "fraLines", "Lines", 120, 500, 3800, 2000);
    ComboRow(form, "cboEdgePattern", "&Pattern:", 280, &lines);
    ComboRow(form, "cboEdgeWeight", "&Weight:", 700, &lines);
    ColourRow(form, "cmdEdgeColor", "picEdgeColor", 1120, &lines);
    ComboRow(form, "cboOverlay", "O&verlay:", 1560, &lines);
    auto& shading = FrameAt(form, "fraShading", "Shading", 120, 2600, 3800, 1600);
    ComboRow(form, "cboFacePattern", "&Pattern:", 280, &shading);
    ColourRow(form, "cmdFaceColor", "picFaceColor", 700, &shading);
    ComboRow(form, "cboWhere", "Wh&ere:", 1140, &shading);
    Buttons(form, 4200);
}

// The names of the two check boxes and two text boxes must match CrossLineDialog::Checks and
// Boxes, through which the dialog reaches them.
void DesignCrossLine(ui::Form& form) {
    form.caption = "Cross Line Properties";
    form.help_context_id = 62;
    form.border_style = 3;
    form.Resize(6000, 5200);
    auto& left = FrameAt(form, "fraLeft", "Left Y Axis Intersection", 120, 120, 4200, 1100);
    Place<ui::CheckBox>(form, ui::ControlKind::CheckBox, "chkAxisYLeftIntersection", 120, 260, 3900,
                        300, &left)
        .caption = "Intersect at Specific &Left Y Value";
    Caption(form, "lblLeftYValue", "L&eft  Y Value:", 120, 680, 1300, &left);
    Place<ui::TextBox>(form, ui::ControlKind::TextBox, "txtLeftYValue", 1500, 640, 1600, 315,
                       &left);
    // The blocks are stacked by hand: the left frame ends at 120 + 1100 = 1220 and this one starts
    // at 1320, ending at 2420 above the check box at 2560. A taller block means moving everything
    // below it.
    auto& right = FrameAt(form, "fraRight", "Right Y Axis Intersection", 120, 1320, 4200, 1100);
    Place<ui::CheckBox>(form, ui::ControlKind::CheckBox, "chkAxisYRightIntersection", 120, 260,
                        3900, 300, &right)
        .caption = "Intersect at Specific &Right Y Value";
    Caption(form, "lblRightYValue", "R&ight  Y Value:", 120, 680, 1300, &right);
    Place<ui::TextBox>(form, ui::ControlKind::TextBox, "txtRightYValue", 1500, 640, 1600, 315,
                       &right);
    Place<ui::CheckBox>(form, ui::ControlKind::CheckBox, "chkDraw", 240, 2560, 2400, 300).caption =
        "&Draw Cross Line";
    auto& edge = FrameAt(form, "fraEdge", "Edge", 120, 2940, 4200, 1600);
    ComboRow(form, "cboEdgePattern", "&Pattern:", 280, &edge);
    ComboRow(form, "cboEdgeWeight", "&Weight:", 700, &edge);
    ColourRow(form, "cmdColor", "picColor", 1120, &edge);
    Buttons(form, 4500);
}

// A colour combo with "Same as All Grids" and "Select..." and the swatch beside it.
void ColourComboRow(ui::Form& form, const char* combo, const char* pic, int top, ui::Control* in) {
    // The label is narrower than in ColourRow because the swatch stands before the combo here: 120
    // + 800 = 920 stays clear of the swatch at 960.
    Caption(form, std::string("lbl") + (combo + 3), "C&olor:", 120, top + 40, 800, in);
    Place<ui::PictureBox>(form, ui::ControlKind::PictureBox, pic, 960, top + 40, 255, 255, in);
    Place<ui::ComboBox>(form, ui::ControlKind::ComboBox, combo, 1300, top, 2200, 315, in).style = 2;
}

// Uses the same names as DesignGrid for the pattern, weight, overlay and shading combos, but the
// colours are combos instead of buttons, since a single grid may also follow the setting for all
// grids. The part combo sits on the form itself because it governs both frames.
void DesignGridXY(ui::Form& form) {
    form.caption = "Grid Properties";
    form.help_context_id = 67;
    form.border_style = 3;
    form.Resize(5700, 5900);
    ComboRow(form, "cboPart", "Par&t:", 120, nullptr);
    Place<ui::CheckBox>(form, ui::ControlKind::CheckBox, "chkDraw", 120, 560, 2400, 300).caption =
        "Draw &Grid";
    auto& lines = FrameAt(form, "fraLines", "Lines", 120, 940, 3800, 2000);
    ComboRow(form, "cboEdgePattern", "&Pattern:", 280, &lines);
    ComboRow(form, "cboEdgeWeight", "&Weight:", 700, &lines);
    ColourComboRow(form, "cboEdgeColor", "picEdgeColor", 1120, &lines);
    ComboRow(form, "cboOverlay", "O&verlay:", 1560, &lines);
    auto& shading = FrameAt(form, "fraShading", "Shading", 120, 3040, 3800, 1600);
    ComboRow(form, "cboFacePattern", "&Pattern:", 280, &shading);
    ColourComboRow(form, "cboFaceColor", "picFaceColor", 700, &shading);
    ComboRow(form, "cboWhere", "Wh&ere:", 1140, &shading);
    Buttons(form, 4200);
}

// What the two dialogs share: the protocol of Apply, OK and Cancel and the colour buttons.
struct SimpleDialog {
    SimpleDialog(ui::Form& f, PropertyDialogHost& h) : form(f), host(h) {}
    virtual ~SimpleDialog() = default;
    ui::Form& form;
    // Held by reference, like the form, so both must outlive the dialog object. Load reads
    // host.spec and Store writes it.
    PropertyDialogHost& host;
    // Tells OK whether there is anything to store. Change it through SetChanged, which keeps the
    // Apply button in step.
    bool isChanged = false;
    // Result bits gathered for OK. The form's Load event clears them; Apply passes its own bits
    // straight to host.apply and leaves this field alone.
    std::int16_t flags = 0;

    ui::ComboBox& Combo(const char* name) { return form.Get<ui::ComboBox>(name); }
    ui::CheckBox& Check(const char* name) { return form.Get<ui::CheckBox>(name); }
    ui::TextBox& Text(const char* name) { return form.Get<ui::TextBox>(name); }

    // Moves the flag, the Apply button and the Cancel caption together. After Apply the caption
    // reads "Close", because the Cancel handler just unloads the form and does not take back what
    // was already stored.
    void SetChanged(bool on) {
        isChanged = on;
        form.Get("btnApply").SetEnabled(on);
        form.Get("btnCancel").caption = on ? "Cancel" : "Close";
    }
    // Changes the display only; the caller keeps the colour number itself.
    void ShowColour(const char* cmd, const char* pic, std::int32_t colour) {
        form.Get(cmd).caption = nameColor(colour) + "    ";
        form.Get(pic).back_color = static_cast<ui::Color>(colour);
    }
    // The handler keeps colour by reference and cmd and pic as bare pointers, so pass a member of
    // the dialog and string literals, not locals. Choosing the colour already set leaves the
    // dialog unchanged.
    void WireColour(const char* cmd, const char* pic, std::int32_t& colour,
                    std::function<void()> also) {
        form.Get(cmd).events.Click = [this, cmd, pic, &colour, also] {
            const std::int32_t chosen = showColors(colour);
            if (chosen == colour) return;
            colour = chosen;
            ShowColour(cmd, pic, chosen);
            // CrossLineDialog passes nullptr here, and calling an empty std::function would throw.
            if (also) also();
            SetChanged(true);
        };
    }

    // Fills the controls from host.spec. It runs inside the form's Load event, which afterwards
    // resets the changed state.
    virtual void Load() = 0;
    // Writes the edits to host.spec. Returning false means the input was refused: OK then keeps
    // the form open and Apply reports nothing.
    virtual bool Store() = 0;
    // Flags beyond "the graph changed" that OK and Apply report.
    virtual std::int16_t OtherFlags() { return 0; }

    // Connects the form's Load and Unload events and the four buttons. The derived Wire methods
    // call it and then add the handlers for their own controls.
    void WireProtocol(const std::shared_ptr<SimpleDialog>& keep) {
        form.events.Load = [this] {
            restoreDialogPosition(form);
            Load();
            // Comes after Load so that whatever filling the controls may have marked as changed is
            // cleared again.
            SetChanged(false);
            // SetChanged(false) has just written "Close", which is meant for the state after
            // Apply, so a freshly opened dialog gets "Cancel" back.
            form.Get("btnCancel").caption = "Cancel";
            flags = 0;
        };
        // Capturing keep is what ties the dialog's lifetime to the form's events. The other
        // handlers hold a bare this and would dangle if this shared pointer were dropped from the
        // capture.
        form.events.Unload = [this, keep](bool&) { saveDialogPosition(form); };
        form.Get("btnOK").events.Click = [this] {
            // After Apply with no further edit this is false, so OK neither stores again nor
            // reports dlgSpecChanged a second time.
            if (isChanged) {
                if (!Store()) return;
                host.isDirty = True;
                flags |= dlgSpecChanged;
            }
            // Asked even when nothing was edited, so that merely choosing another part is still
            // reported. It must come before Unload, because GridXYDialog::OtherFlags reads a combo
            // on the form.
            flags |= OtherFlags();
            ui::App().Unload(form);
        };
        form.Get("btnApply").events.Click = [this] {
            if (!Store()) return;
            host.isDirty = True;
            // OtherFlags is called only if there is a callback, which matters because
            // GridXYDialog's version changes the host's state as it reports.
            if (host.apply) host.apply(static_cast<std::int16_t>(dlgSpecChanged | OtherFlags()));
            SetChanged(false);
        };
        form.Get("btnCancel").events.Click = [this] { ui::App().Unload(form); };
        form.Get("btnHelp").events.Click = [this] { ui::ShowHelp(form.help_context_id); };
    }
};

// Edits the settings common to all grids. Its Store has no input to refuse and always succeeds.
struct GridDialog : SimpleDialog {
    using SimpleDialog::SimpleDialog;
    // The chosen colours live here until Store, since the buttons show only a name and the
    // swatches only a painted background.
    std::int32_t lineColor = 0, faceColor = 0;

    // The lists are filled before any index is set, because the index helper checks against
    // list_count. The order of the entries is the stored code: "Lines overlay data" at index 1
    // stands for a nonzero linesOverData, and "Odd boxes" for a nonzero oddBoxes.
    void Load() override {
        fillListWith(Combo("cboEdgePattern"), "", edgePatternEntries());
        fillListWith(Combo("cboEdgeWeight"), "", weightEntries());
        fillListWith(Combo("cboOverlay"), "", {"Data overlays lines", "Lines overlay data"});
        fillListWith(Combo("cboFacePattern"), "", facePatternComboEntries());
        fillListWith(Combo("cboWhere"), "", {"Even boxes", "Odd boxes"});
        const GridStyleType& g = host.spec.data.allGrids;
        lineColor = g.color;
        faceColor = g.faceColor;
        // The combo handlers return while Quiet() holds. Without this scope, showing a pattern
        // could tick Draw Grids for a grid that is stored as not drawn.
        SuppressScope quiet;
        Check("chkDraw").SetValue(g.drawn != 0 ? 1 : 0);
        // A code outside the list selects nothing instead of a wrong entry: with four entries,
        // code 4 becomes -1.
        const auto index = [](ui::ComboBox& box, int i) {
            box.SetListIndex(i >= 0 && i < box.list_count() ? i : -1);
        };
        index(Combo("cboEdgePattern"), g.pattern);
        index(Combo("cboEdgeWeight"), g.weight);
        Combo("cboOverlay").SetListIndex(g.linesOverData != 0 ? 1 : 0);
        index(Combo("cboFacePattern"), g.facePattern);
        Combo("cboWhere").SetListIndex(g.oddBoxes != 0 ? 1 : 0);
        ShowColour("cmdEdgeColor", "picEdgeColor", lineColor);
        ShowColour("cmdFaceColor", "picFaceColor", faceColor);
    }
    bool Store() override {
        GridStyleType& g = host.spec.data.allGrids;
        g.drawn = static_cast<std::int16_t>(Check("chkDraw").value());
        // A combo with no selection reports -1, which is stored as code 0.
        const auto at = [this](const char* n) {
            return static_cast<std::int16_t>(std::max(0, Combo(n).list_index()));
        };
        g.pattern = at("cboEdgePattern");
        g.weight = at("cboEdgeWeight");
        g.color = lineColor;
        g.linesOverData = Combo("cboOverlay").list_index() == 1 ? True : False;
        g.facePattern = at("cboFacePattern");
        g.faceColor = faceColor;
        g.oddBoxes = Combo("cboWhere").list_index() == 1 ? True : False;
        return true;
    }
    void Wire(const std::shared_ptr<SimpleDialog>& keep) {
        WireProtocol(keep);
        // Changing how the grid looks also ticks Draw Grids, so the edit does not go to a grid
        // that stays hidden.
        auto draws = [this] {
            if (Quiet()) return;
            setCheckIndirectly(Check("chkDraw"), true);
            SetChanged(true);
        };
        for (const char* n :
             {"cboEdgePattern", "cboEdgeWeight", "cboOverlay", "cboFacePattern", "cboWhere"})
            Combo(n).events.Click = draws;
        // Only marks the change. With the draws handler here, the user could not untick the box.
        Check("chkDraw").events.Click = [this] {
            if (!Quiet()) SetChanged(true);
        };
        // Needs no SetChanged of its own, because WireColour calls that right after it.
        auto check_draw = [this] { setCheckIndirectly(Check("chkDraw"), true); };
        WireColour("cmdEdgeColor", "picEdgeColor", lineColor, check_draw);
        WireColour("cmdFaceColor", "picFaceColor", faceColor, check_draw);
    }
};

// Handles the two Y axes by index, 0 for left and 1 for right. Boxes, Checks and the sides arrays
// in Load and Store must keep that same order.
struct CrossLineDialog : SimpleDialog {
    using SimpleDialog::SimpleDialog;
    std::int32_t colour = 0;
    static constexpr const char* Boxes[2] = {"txtLeftYValue", "txtRightYValue"};
    static constexpr const char* Checks[2] = {"chkAxisYLeftIntersection",
                                              "chkAxisYRightIntersection"};

    void Load() override {
        fillListWith(Combo("cboEdgePattern"), "", edgePatternEntries());
        fillListWith(Combo("cboEdgeWeight"), "", weightEntries());
        const CrossLineType& c = host.spec.data.crossLine;
        colour = c.color;
        SuppressScope quiet;
        // An out-of-range code is shown as the nearest valid one, so 7 becomes 5, whereas
        // GridDialog would select nothing. The upper limits must be kept in step with the lists
        // filled above.
        Combo("cboEdgePattern").SetListIndex(std::clamp<int>(c.pattern, 0, 5));
        Combo("cboEdgeWeight").SetListIndex(std::clamp<int>(c.weight, 0, 2));
        ShowColour("cmdColor", "picColor", colour);
        Check("chkDraw").SetValue(c.drawn != 0 ? 1 : 0);
        const OptionalSingleType* sides[2] = {&c.leftY, &c.rightY};
        for (int i = 0; i < 2; ++i) {
            Check(Checks[i]).SetValue(sides[i]->present != 0 ? 1 : 0);
            // A side that is not present shows an empty box even though its number remains in the
            // spec.
            Text(Boxes[i]).SetText(sides[i]->present != 0 ? formatGeneral(sides[i]->value) : "");
        }
    }
    bool CheckSide(int side) {
        return validateRealText(true, ValueLow, ValueHigh, Text(Boxes[side]), -1, 0, form);
    }
    bool Store() override {
        // Both boxes are checked before the first write, so a refused value leaves the stored
        // cross line untouched. If the left one fails, the right one is not checked.
        if (!CheckSide(0) || !CheckSide(1)) return false;
        CrossLineType& c = host.spec.data.crossLine;
        c.pattern = static_cast<std::int16_t>(std::max(0, Combo("cboEdgePattern").list_index()));
        c.weight = static_cast<std::int16_t>(std::max(0, Combo("cboEdgeWeight").list_index()));
        c.color = colour;
        c.drawn = static_cast<std::int16_t>(Check("chkDraw").value());
        OptionalSingleType* sides[2] = {&c.leftY, &c.rightY};
        for (int i = 0; i < 2; ++i) {
            const std::string& text = Text(Boxes[i]).text();
            // An unticked side ignores the text and keeps its old number, so 2.5 becomes {0, 2.5}.
            // A ticked side takes the text: "3" gives {True, 3}, while a blank box counts as not
            // present despite the tick.
            if (Check(Checks[i]).value() != 1)
                *sides[i] = {0, sides[i]->value};
            else
                *sides[i] = {Trimmed(text).empty() ? False : True, textToSingle(text)};
        }
        return true;
    }
    void Wire(const std::shared_ptr<SimpleDialog>& keep) {
        WireProtocol(keep);
        auto edited = [this] {
            if (!Quiet()) SetChanged(true);
        };
        Combo("cboEdgePattern").events.Click = edited;
        Combo("cboEdgeWeight").events.Click = edited;
        Check("chkDraw").events.Click = edited;
        // No extra step is passed, so unlike in the grid dialogs a new colour leaves the Draw box
        // as it is.
        WireColour("cmdColor", "picColor", colour, nullptr);
        for (int i = 0; i < 2; ++i) {
            // The tick follows the text: typing a value ticks the side and clearing the box
            // unticks it.
            Text(Boxes[i]).events.Change = [this, i] {
                if (Quiet()) return;
                setCheckIndirectly(Check(Checks[i]), !Trimmed(Text(Boxes[i]).text()).empty());
                SetChanged(true);
            };
            Check(Checks[i]).events.Click = [this, i] {
                if (Quiet()) return;
                SetChanged(true);
                // Selecting the text lets the user type straight over the old value once the side
                // is ticked.
                if (Check(Checks[i]).value() == 1) selectAllText(Text(Boxes[i]));
            };
            // Gives early notice of a bad value. The check is skipped when focus went to Cancel,
            // so that bad input does not hinder leaving the dialog. The result can be dropped
            // because Store checks both sides again.
            Text(Boxes[i]).events.LostFocus = [this, i] {
                if (form.active_control() == &form.Get("btnCancel") || controlFlags().message)
                    return;
                (void)CheckSide(i);
            };
        }
    }
};

// One of the three single grids at a time, edited in a working copy of all three.
struct GridXYDialog : SimpleDialog {
    using SimpleDialog::SimpleDialog;
    // Serves as combo entries and also as keys that PartNamed looks up in PartTable, so rewording
    // one breaks the link to its part. The order must match Places().
    static constexpr const char* Parts[3] = {"X Grid", "Left Y Grid", "Right Y Grid"};
    // Edits to all three grids collect here while the user moves between them, and host.spec sees
    // them only in Store. Cancel can therefore simply discard them.
    std::array<GridSpecType, 3> grids{};
    // Index into grids of the one on display, or -1 until ShowGrid has first run.
    int shown = -1;
    // True when the controls may hold edits that are not yet in grids. It concerns the grid on
    // display, while isChanged covers the whole dialog.
    bool isPartChanged = false;

    // Returns the index in PartTable, or -1 if no part has that name.
    static int PartNamed(std::string_view name) {
        for (int i = 0; i < PartCount; ++i)
            if (PartTable()[static_cast<std::size_t>(i)].Name == name) return i;
        return -1;
    }
    // Points into host.spec itself, in the order of Parts, so Load can copy from these places and
    // Store can write back through them.
    std::array<GridSpecType*, 3> Places() {
        DataSpecType& d = host.spec.data;
        return {&d.xGrid, &d.leftYGrid, &d.rightYGrid};
    }
    std::int16_t Code(const char* n) {
        return static_cast<std::int16_t>(std::max(0, Combo(n).list_index()));
    }
    // The remembered value is dropped on return, since the working copy already holds the colour.
    void ShowColourOf(const OptionalColorType& c, const char* combo, const char* pic) {
        std::int32_t remembered = 0;
        showColorChoice(c, Combo(combo), remembered, form.Get(pic));
    }
    // Overwrites the controls with another grid, so pending edits must be saved with CopyShown
    // first. It also moves shown, which decides where later edits go.
    void ShowGrid(int i) {
        shown = i;
        const GridSpecType& g = grids[static_cast<std::size_t>(i)];
        SuppressScope quiet;
        Check("chkDraw").SetValue(g.drawn != 0 ? 1 : 0);
        showListIndex(Combo("cboEdgePattern"), optionalIndexCode(g.pattern));
        showListIndex(Combo("cboEdgeWeight"), optionalIndexCode(g.weight));
        showListIndex(Combo("cboOverlay"), optionalIndexCode(g.overlay));
        showListIndex(Combo("cboFacePattern"), optionalIndexCode(g.facePattern));
        showListIndex(Combo("cboWhere"), optionalIndexCode(g.boxes));
        ShowColourOf(g.color, "cboEdgeColor", "picEdgeColor");
        ShowColourOf(g.faceColor, "cboFaceColor", "picFaceColor");
    }
    // The colours are in the working copy already.
    void CopyShown() {
        if (shown < 0) return;
        GridSpecType& g = grids[static_cast<std::size_t>(shown)];
        g.drawn = static_cast<std::int16_t>(Check("chkDraw").value());
        // codeToOptionalIndex reverses the optionalIndexCode used in ShowGrid; the two must stay
        // paired for each combo.
        g.pattern = codeToOptionalIndex(Code("cboEdgePattern"));
        g.weight = codeToOptionalIndex(Code("cboEdgeWeight"));
        g.overlay = codeToOptionalIndex(Code("cboOverlay"));
        g.facePattern = codeToOptionalIndex(Code("cboFacePattern"));
        g.boxes = codeToOptionalIndex(Code("cboWhere"));
    }
    // Pass draws as false for the Draw box itself, or unticking it would be undone at once.
    void Edited(bool draws) {
        if (Quiet()) return;
        if (draws) setCheckIndirectly(Check("chkDraw"), true);
        isPartChanged = true;
        SetChanged(true);
    }

    void Load() override {
        fillListWith(Combo("cboPart"), "", {Parts[0], Parts[1], Parts[2]});
        fillListWith(Combo("cboEdgePattern"), "Same as All Grids", edgePatternEntries());
        fillListWith(Combo("cboEdgeWeight"), "Same as All Grids", weightEntries());
        fillListWith(Combo("cboOverlay"), "Same as All Grids",
                     {"Data overlays lines", "Lines overlay data"});
        fillListWith(Combo("cboFacePattern"), "Same as All Grids", facePatternComboEntries());
        fillListWith(Combo("cboWhere"), "Same as All Grids", {"Even boxes", "Odd boxes"});
        fillColorCombo(Combo("cboEdgeColor"), "Same as All Grids");
        fillColorCombo(Combo("cboFaceColor"), "Same as All Grids");
        const auto places = Places();
        for (std::size_t i = 0; i < 3; ++i)
            grids[i] = *places[i];
        isPartChanged = false;
        // The X grid is the fallback, so the search starts at 1. If the host's current part is the
        // one named "Right Y Grid", first becomes 2.
        int first = 0;
        for (int i = 1; i < 3; ++i)
            if (host.state.dialogPart == PartNamed(Parts[i])) first = i;
        {
            // Keeps the part combo's handler quiet, as ShowGrid is called explicitly just below,
            // once the copies are in place.
            SuppressScope quiet;
            Combo("cboPart").SetListIndex(first);
        }
        ShowGrid(first);
    }
    bool Store() override {
        // Saves the grid on display first; the loop then writes back all three, including edits
        // made to grids shown earlier.
        if (isPartChanged) CopyShown();
        const auto places = Places();
        for (std::size_t i = 0; i < 3; ++i)
            *places[i] = grids[i];
        return true;
    }
    std::int16_t OtherFlags() override {
        // The graph window selects the grid shown last.
        const int part = PartNamed(Parts[std::max(0, Combo("cboPart").list_index())]);
        // Reporting also updates the host's part, so a second call with the same selection returns
        // 0. After Apply has reported a switch, OK does not repeat it.
        if (part == host.state.dialogPart) return 0;
        host.state.dialogPart = part;
        return dlgOtherPart;
    }
    void WireColourCombo(const char* combo, const char* pic, bool face) {
        Combo(combo).events.Click = [this, combo, pic, face] {
            if (Quiet() || shown < 0) return;
            // Colours go straight into the working copy, so choosing one needs no later CopyShown.
            GridSpecType& g = grids[static_cast<std::size_t>(shown)];
            OptionalColorType& c = face ? g.faceColor : g.color;
            if (Combo(combo).list_index() == 0) {
                // Only the flag is cleared. The colour number stays and is what showColors starts
                // from if the user later picks a colour of its own.
                c.present = False;
                form.Get(pic).back_color = static_cast<ui::Color>(WindowBackground);
            } else {
                c = {True, showColors(c.color)};
                ShowColourOf(c, combo, pic);
            }
            Edited(true);
        };
        form.Get(pic).events.Click = [this, combo] {
            auto& box = Combo(combo);
            box.SetListIndex(box.list_count() - 1);
            if (box.events.Click) box.events.Click();
        };
    }
    void Wire(const std::shared_ptr<SimpleDialog>& keep) {
        WireProtocol(keep);
        Combo("cboPart").events.Click = [this] {
            if (Quiet()) return;
            // Must run while shown still names the old grid. After an edit to the X grid and a
            // switch to the left Y grid, this fills grids[0] and ShowGrid then sets shown to 1.
            // The switch itself does not enable Apply, but earlier edits keep it enabled.
            if (isPartChanged) CopyShown();
            isPartChanged = false;
            ShowGrid(std::max(0, Combo("cboPart").list_index()));
        };
        Check("chkDraw").events.Click = [this] { Edited(false); };
        for (const char* n :
             {"cboEdgePattern", "cboEdgeWeight", "cboOverlay", "cboFacePattern", "cboWhere"})
            Combo(n).events.Click = [this] { Edited(true); };
        WireColourCombo("cboEdgeColor", "picEdgeColor", false);
        WireColourCombo("cboFaceColor", "picFaceColor", true);
    }
};

// Joins a layout function to a dialog type, which must be constructible from a form and a host.
// The factory captures host by reference, so it must not be kept beyond the host's lifetime.
template <typename Dialog, typename Design>
std::int16_t Show(const char* name, Design design, PropertyDialogHost& host) {
    return showPropertyDialog<Dialog>(
        name, design, [&host](ui::Form& form) { return std::make_shared<Dialog>(form, host); });
}

}  // namespace

std::int16_t showGridDialog(PropertyDialogHost& host) {
    return Show<GridDialog>(GridFormName, DesignGrid, host);
}

std::int16_t showGridXYDialog(PropertyDialogHost& host) {
    return Show<GridXYDialog>(GridXYFormName, DesignGridXY, host);
}

std::int16_t showCrossLineDialog(PropertyDialogHost& host) {
    return Show<CrossLineDialog>(CrossLineFormName, DesignCrossLine, host);
}

// Each form name must be paired with the function that shows that same form, since the name is the
// key used for registration.
void registerGridDialogs(ChartexState& state) {
    registerGraphDialog(state, GridFormName, showGridDialog);
    registerGraphDialog(state, GridXYFormName, showGridXYDialog);
    registerGraphDialog(state, CrossLineFormName, showCrossLineDialog);
}

}  // namespace quorin::chart
