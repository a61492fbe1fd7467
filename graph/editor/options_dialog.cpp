// The graph options dialog, laid out in twips on two tabs.
#include "graph/editor/options_dialog.h"

#include <cmath>
#include <memory>
#include <span>

#include "graph/editor/dialog_layout.h"
#include "graph/editor/dialog_position.h"
#include "graph/editor/dialogs/dialog_controls.h"
#include "graph/editor/dialogs/vb_numbers.h"
#include "graph/renderer/frame/gra_records.h"
#include "platform/ui/form.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/services.h"
#include "platform/ui/ui_app.h"

namespace quorin::chart {

using layout::Button;
using layout::Caption;
using layout::Place;

namespace {

// Goes with a field's page number into the range checks, so it must equal the number of captions
// given to tabProperties.
constexpr int TabCount = 2;
// At least one decimal and at most three, so a width of 6 shows as 6.0 and 0.25 as 0.25.
constexpr const char* WidthPattern = "#0.0##";

// Builds the controls only; Load fills in the values. OptionsDialog finds controls by the names
// given here, so a renamed control must be renamed there too. The order of list items is just as
// binding: except for the line weight, Load and Store work with an item's position, so Rounded,
// third in its list, is stored as 2.
void DesignOptions(ui::Form& form) {
    form.caption = "Graph Options";
    form.border_style = 3;
    form.help_context_id = 84;
    form.Resize(9000, 5400);
    auto& tabs =
        Place<ui::TabStrip>(form, ui::ControlKind::TabStrip, "tabProperties", 120, 120, 7560, 4740);
    tabs.tabs = {"Ge&neral", "Quorin/&32 Graphs"};
    // The page argument ties a frame to one tab, 0 for the first. Controls inside are placed from
    // the frame's own corner.
    auto frame = [&](const char* name, const char* caption, int left, int top, int width,
                     int height, int page) -> ui::Control& {
        auto& f = Place<ui::Frame>(form, ui::ControlKind::Frame, name, left, top, width, height,
                                   &tabs, -1, page);
        f.caption = caption;
        return f;
    };
    auto check = [&](const char* name, const char* caption, int left, int top, int width,
                     ui::Control& in) {
        Place<ui::CheckBox>(form, ui::ControlKind::CheckBox, name, left, top, width, 300, &in)
            .caption = caption;
    };
    // Style 2 lets the user only pick an item. Style 0, used for the line weight alone, also takes
    // typed text, so that list is loaded and stored by its text and not by its index.
    auto list = [&](const char* name, const char* label, std::initializer_list<const char*> items,
                    int top, ui::Control& in, int style = 2, int label_width = 1500,
                    int width = 1700) {
        Caption(form, std::string("lbl") + name, label, 120, top + 40, label_width, &in);
        auto& box = Place<ui::ComboBox>(form, ui::ControlKind::ComboBox, name, 180 + label_width,
                                        top, width, 315, &in);
        box.style = style;
        for (const char* item : items)
            box.AddItem(item);
    };
    // A named spin button sits flush against its box: with left at 120 the box runs from 1440 to
    // 2140, where the button starts. Wire connects the two.
    auto field = [&](const char* name, const char* label, int left, int top, ui::Control& in,
                     const char* spin = nullptr) {
        Caption(form, std::string("lbl") + name, label, left, top + 40, 1300, &in);
        Place<ui::TextBox>(form, ui::ControlKind::TextBox, name, left + 1320, top, 700, 315, &in);
        if (spin != nullptr)
            Place<ui::Control>(form, ui::ControlKind::SpinButton, spin, left + 2020, top, 200, 315,
                               &in);
    };

    // General
    auto& operation = frame("fraOperation", "Program Operation", 240, 480, 3360, 1000, 0);
    check("chkAutoDataRetrieve", "Automatic &Data Retrieval", 120, 260, 3100, operation);
    check("chkAutoPictureSave", "Automatic &Picture Saving", 120, 600, 3100, operation);
    auto& pictures = frame("fraPictures", "Picture Files", 3720, 480, 3600, 1000, 0);
    list("cboOptimizeEMF", "&Optimize EMF for:", {"Screen Display", "Printing"}, 240, pictures);
    list("cboClipboardKind", "&Clipboard Format:", {"WMF", "EMF"}, 600, pictures);
    auto& jpeg = frame("fraJPEG", "JPEG", 240, 1560, 3360, 700, 0);
    field("txtJPEGQuality", "Quality (1-100):", 120, 260, jpeg, "spnJPEGQuality");
    auto& printing = frame("fraPrinting", "Printing", 240, 2340, 3360, 2280, 0);
    list("cboPrintPalette", "Pa&lette:", {"Color", "Black & White"}, 260, printing, 2, 1200, 1800);
    list("cboPrintLineWeight", "Line Weight &Multiplier:", {"1", "2", "3", "4", "5", "10"}, 660,
         printing, 0, 2100, 900);
    check("chkPrintFullPage", "Print to &Full Size of Page", 120, 1140, 3100, printing);
    // Indented under the full size box because FollowFullPage enables it only while that one is
    // checked.
    check("chkPrintRetainAspect", "&Retain Graph Aspect Ratio", 360, 1500, 2900, printing);
    auto& lines = frame("fraLines", "Lines", 3720, 1560, 3600, 1100, 0);
    list("cboLineEndStyle", "&End Cap Style:", {"Flat", "Square", "Rounded"}, 260, lines);
    list("cboLineJoinStyle", "&Join Style:", {"Mitre", "Bevel", "Rounded"}, 660, lines);

    // Quorin/32 Graphs
    auto& size = frame("fraQ32Size", "Size", 240, 480, 3360, 1100, 1);
    field("txtQ32Width", "&Width:", 120, 260, size, "spnQ32Width");
    field("txtQ32Height", "Heigh&t:", 120, 660, size, "spnQ32Height");
    auto& legend = frame("fraQ32Legend", "Legend", 3720, 480, 3600, 1100, 1);
    field("txtQ32LegendIconSize", "Icon &Size:", 120, 260, legend);
    list("cboQ32LegendJustify", "J&ustify:", {"Left", "Center", "Right"}, 660, legend, 2, 1200,
         1300);
    auto& ticks = frame("fraQ32Ticks", "Tick Marks", 240, 1680, 3360, 1100, 1);
    field("txtQ32TickMajorSize", "M&ajor Size:", 120, 260, ticks);
    field("txtQ32TickMinorSize", "M&inor Size:", 120, 660, ticks);
    auto& misc = frame("fraQ32Misc", "Miscellaneous", 240, 2880, 7080, 1100, 1);
    check("chkQ32BlackToWhite", "Change &Black Background To White", 120, 260, 4000, misc);
    Caption(form, "lblQ32OpaqueBoxEdgeColor", "Opaque Bo&x Edge Color:", 120, 700, 2000, &misc);
    auto& edge = Place<ui::ComboBox>(form, ui::ControlKind::ComboBox, "cboQ32OpaqueBoxEdgeColor",
                                     2160, 660, 2200, 315, &misc);
    edge.style = 2;
    edge.AddItem("Same As Face Color");
    edge.AddItem("Black");

    auto& ok = Button(form, "btnOK", "OK", 7800, 240);
    static_cast<ui::CommandButton&>(ok).SetDefault(true);
    auto& cancel = Button(form, "btnCancel", "Cancel", 7800, 660);
    static_cast<ui::CommandButton&>(cancel).SetCancel(true);
    Button(form, "btnHelp", "&Help", 7800, 1080);
}

// Carries the options between the form and the program's state. It owns neither, so both must
// outlive it. The settings and records in state stay as they are until Store runs.
struct OptionsDialog {
    OptionsDialog(ui::Form& f, ChartexState& s) : form(f), state(s) {}
    ui::Form& form;
    ChartexState& state;
    bool isLoading = false;
    // Decides whether OK validates and stores at all; set by Edited and cleared at the end of
    // Load.
    bool isChanged = false;

    ui::TextBox& Text(const char* name) { return form.Get<ui::TextBox>(name); }
    ui::ComboBox& Combo(const char* name) { return form.Get<ui::ComboBox>(name); }
    ui::CheckBox& Check(const char* name) { return form.Get<ui::CheckBox>(name); }

    graph::GraOptions Options() const {
        return graph::GraOptions::Read(
            std::span<const std::uint8_t, OptionsRecordSize>(state.renderOptions));
    }
    graph::GraDefaults Defaults() const {
        return graph::GraDefaults::Read(
            std::span<const std::uint8_t, DefaultsRecordSize>(state.renderDefaults));
    }

    // Flags and indices are forced into what the lists can show: a nonzero flag selects the second
    // item, and a LineEnd of 7, outside its list, shows as Flat.
    void Load() {
        restoreDialogPosition(form);
        const graph::GraOptions o = Options();
        const graph::GraDefaults d = Defaults();
        const EditorSettings& s = state.settings;
        isLoading = true;
        Check("chkAutoDataRetrieve").SetValue(s.AutoRetrieve ? 1 : 0);
        Check("chkAutoPictureSave").SetValue(s.AutoPicture ? 1 : 0);
        Combo("cboOptimizeEMF").SetListIndex(o.PrinterMetafile != 0 ? 1 : 0);
        Combo("cboClipboardKind").SetListIndex(o.Format == 1 ? 1 : 0);
        Text("txtJPEGQuality").SetText(formatPattern(s.Quality, "###"));
        Combo("cboPrintPalette").SetListIndex(o.Gray != 0 ? 1 : 0);
        Combo("cboPrintLineWeight").SetText(formatGeneral(o.LineWeight));
        Check("chkPrintRetainAspect").SetValue(o.RetainAspect != 0 ? 1 : 0);
        Check("chkPrintFullPage").SetValue(o.FullSize != 0 ? 1 : 0);
        // Called directly so that the aspect box starts out enabled or disabled to match the
        // record, without relying on a Click.
        FollowFullPage();
        Combo("cboLineEndStyle").SetListIndex(o.LineEnd >= 0 && o.LineEnd <= 2 ? o.LineEnd : 0);
        Combo("cboLineJoinStyle").SetListIndex(o.LineJoin >= 0 && o.LineJoin <= 2 ? o.LineJoin : 0);
        Text("txtQ32Width").SetText(formatPattern(d.Width, WidthPattern));
        Text("txtQ32Height").SetText(formatPattern(d.Height, WidthPattern));
        // Legend icon and tick sizes are shown at ten times the stored value: a MajorTickSize of 2
        // reads 20. Store divides by ten again, so both sides must change together.
        Text("txtQ32LegendIconSize").SetText(formatGeneral(d.LegendIconSize * 10));
        Combo("cboQ32LegendJustify")
            .SetListIndex(d.LegendJustify >= 0 && d.LegendJustify <= 2 ? d.LegendJustify : 0);
        Text("txtQ32TickMajorSize").SetText(formatGeneral(d.MajorTickSize * 10));
        Text("txtQ32TickMinorSize").SetText(formatGeneral(d.MinorTickSize * 10));
        // Checked means black backgrounds of older files are turned white.
        Check("chkQ32BlackToWhite").SetValue(s.AllowBlackBackground ? 0 : 1);
        Combo("cboQ32OpaqueBoxEdgeColor").SetListIndex(d.FilledBoxBlackEdge != 0 ? 1 : 0);
        isLoading = false;
        isChanged = false;
    }

    // Changes only the enabled state. The check mark stays, and Store saves it even while the box
    // is disabled, so the choice survives switching full size off and on.
    void FollowFullPage() {
        Check("chkPrintRetainAspect").SetEnabled(Check("chkPrintFullPage").value() == 1);
    }

    // Needed on OK because a field can hold text that its check on leaving has not seen. The chain
    // stops at the first failure, so the user meets one complaint at a time. The limits repeat
    // those of the enforce calls in Wire and must change in both places. Sizes are checked as
    // displayed: 1 to 200 for a tick is 0.1 to 20 stored.
    bool Validate() {
        return validateRealText(false, 0.1f, 20, Text("txtQ32Height"), 1, TabCount, form) &&
               validateIntegerText(false, 1, 500, Text("txtQ32LegendIconSize"), 1, TabCount,
                                   form) &&
               validateRealText(false, 1, 200, Text("txtQ32TickMajorSize"), 1, TabCount, form) &&
               validateRealText(false, 1, 200, Text("txtQ32TickMinorSize"), 1, TabCount, form) &&
               validateRealText(false, 0.1f, 20, Text("txtQ32Width"), 1, TabCount, form) &&
               validateIntegerText(false, 1, 100, Text("txtJPEGQuality"), 0, TabCount, form);
    }

    // Expects Validate to have passed, since the text box conversions do no range check here. The
    // state is brought up to date first, then both records go to the renderer's session.
    void Store() {
        EditorSettings& s = state.settings;
        s.AutoRetrieve = Check("chkAutoDataRetrieve").value() == 1;
        s.AutoPicture = Check("chkAutoPictureSave").value() == 1;
        s.Quality = roundToInt16(leadingNumber(Text("txtJPEGQuality").text()));
        // Inverted as in Load: a checked box means that black is not allowed.
        s.AllowBlackBackground = Check("chkQ32BlackToWhite").value() != 1;
        // Starts from the present record and not an empty one, so that fields without a control
        // here, such as Path, keep their values when the whole record is written back.
        graph::GraOptions o = Options();
        o.PrinterMetafile = Combo("cboOptimizeEMF").list_index() == 1 ? -1 : 0;
        // A negative index, as from a list with nothing selected, is stored as the first item.
        o.Format = static_cast<std::int16_t>(std::max(0, Combo("cboClipboardKind").list_index()));
        o.Gray = Combo("cboPrintPalette").list_index() == 1 ? -1 : 0;
        o.LineWeight = static_cast<float>(leadingNumber(Combo("cboPrintLineWeight").text()));
        o.FullSize = Check("chkPrintFullPage").value() == 1 ? -1 : 0;
        o.RetainAspect = Check("chkPrintRetainAspect").value() == 1 ? -1 : 0;
        o.LineEnd = static_cast<std::int16_t>(std::max(0, Combo("cboLineEndStyle").list_index()));
        o.LineJoin = static_cast<std::int16_t>(std::max(0, Combo("cboLineJoinStyle").list_index()));
        o.Write(std::span<std::uint8_t, OptionsRecordSize>(state.renderOptions));
        graph::GraDefaults d = Defaults();
        d.Width = textToSingle(Text("txtQ32Width").text());
        d.Height = textToSingle(Text("txtQ32Height").text());
        d.LegendIconSize = textToSingle(Text("txtQ32LegendIconSize").text()) / 10;
        d.MajorTickSize = textToSingle(Text("txtQ32TickMajorSize").text()) / 10;
        d.MinorTickSize = textToSingle(Text("txtQ32TickMinorSize").text()) / 10;
        d.LegendJustify =
            static_cast<std::int16_t>(std::max(0, Combo("cboQ32LegendJustify").list_index()));
        d.FilledBoxBlackEdge = Combo("cboQ32OpaqueBoxEdgeColor").list_index() == 1 ? -1 : 0;
        d.Write(std::span<std::uint8_t, DefaultsRecordSize>(state.renderDefaults));
        (void)graSetOptions(state.sessionHandle, state.renderOptions.data());
        (void)graSetDefaults(state.sessionHandle, state.renderDefaults.data());
    }

    void Edited() {
        if (!isLoading) isChanged = true;
    }

    // A field's check as the focus leaves it, unless it goes to Cancel.
    void CheckOnLeaving(const char* name, std::function<void(ui::TextBox&)> check) {
        // When LostFocus runs, active_control is already the control that takes the focus. The
        // handler keeps the name pointer itself, so only string literals or other lasting strings
        // may be passed.
        Text(name).events.LostFocus = [this, name, check] {
            if (form.active_control() == &form.Get("btnCancel")) return;
            check(Text(name));
        };
    }

    // The handlers hold a bare this, valid only while something owns the dialog. That owner is the
    // copy of keep inside the Unload handler: showOptionsDialog's own pointer ends once the form
    // is built, and without the copy later events would reach a destroyed object.
    void Wire(const std::shared_ptr<OptionsDialog>& keep) {
        form.events.Load = [this] { Load(); };
        form.events.Unload = [this, keep](bool&) { saveDialogPosition(form); };
        // chkPrintFullPage is left out because its Click has extra work and gets its own handler
        // below.
        for (const char* name :
             {"chkAutoDataRetrieve", "chkAutoPictureSave", "chkPrintRetainAspect",
              "chkQ32BlackToWhite", "cboOptimizeEMF", "cboClipboardKind", "cboPrintPalette",
              "cboPrintLineWeight", "cboLineEndStyle", "cboLineJoinStyle", "cboQ32LegendJustify",
              "cboQ32OpaqueBoxEdgeColor"})
            form.Get(name).events.Click = [this] { Edited(); };
        for (const char* name :
             {"txtJPEGQuality", "txtQ32Width", "txtQ32Height", "txtQ32LegendIconSize",
              "txtQ32TickMajorSize", "txtQ32TickMinorSize"})
            form.Get(name).events.Change = [this] { Edited(); };
        // Typed text raises Change and a picked item Click; this list allows both, so it needs
        // both handlers.
        Combo("cboPrintLineWeight").events.Change = [this] { Edited(); };
        Check("chkPrintFullPage").events.Click = [this] {
            FollowFullPage();
            Edited();
        };
        auto& quality = form.Get("spnJPEGQuality");
        quality.events.SpinUp = [this] {
            // From 99 the first step gives 100 and the next changes nothing. A number already
            // above 100 is left to the range check.
            const long v = std::lround(leadingNumber(Text("txtJPEGQuality").text()));
            Text("txtJPEGQuality")
                .SetText(formatPattern(static_cast<double>(v < 100 ? v + 1 : v), "###"));
        };
        quality.events.SpinDown = [this] {
            const long v = std::lround(leadingNumber(Text("txtJPEGQuality").text()));
            Text("txtJPEGQuality")
                .SetText(formatPattern(static_cast<double>(v >= 2 ? v - 1 : v), "###"));
        };
        for (const auto& [spin, box] :
             {std::pair{"spnQ32Width", "txtQ32Width"}, std::pair{"spnQ32Height", "txtQ32Height"}}) {
            const char* name = box;
            form.Get(spin).events.SpinUp = [this, name] {
                Text(name).SetText(
                    formatPattern(textToDouble(Text(name).text()) + 0.1, WidthPattern));
            };
            form.Get(spin).events.SpinDown = [this, name] {
                const double v = textToDouble(Text(name).text());
                // A value above 0 is lowered by the full 0.1, so 0.05 becomes -0.05. The range
                // check with its minimum of 0.1 takes that up when the field is left.
                if (v > 0) Text(name).SetText(formatPattern(v - 0.1, WidthPattern));
            };
        }
        CheckOnLeaving("txtJPEGQuality", [this](ui::TextBox& f) {
            enforceIntegerText(false, 1, 100, f, 0, TabCount, form);
        });
        CheckOnLeaving("txtQ32LegendIconSize", [this](ui::TextBox& f) {
            enforceIntegerText(false, 1, 500, f, 1, TabCount, form);
        });
        for (const char* name : {"txtQ32TickMajorSize", "txtQ32TickMinorSize"})
            CheckOnLeaving(name, [this](ui::TextBox& f) {
                enforceRealText(false, 1, 200, f, 1, TabCount, form);
            });
        for (const char* name : {"txtQ32Width", "txtQ32Height"})
            CheckOnLeaving(name, [this](ui::TextBox& f) {
                enforceRealText(false, 0.1f, 20, f, 1, TabCount, form);
            });
        form.Get("btnOK").events.Click = [this] {
            // Without an edit there is nothing to hand on.
            if (isChanged) {
                // A failed check returns before Unload, so the dialog stays open with the user's
                // text and nothing is stored.
                if (!Validate()) return;
                Store();
            }
            ui::App().Unload(form);
        };
        form.Get("btnCancel").events.Click = [this] { ui::App().Unload(form); };
        form.Get("btnHelp").events.Click = [this] { ui::ShowHelp(form.help_context_id); };
    }
};

}  // namespace

// Returns only after the dialog is closed. The build function is registered on each call, so that
// it is bound to the state passed this time, and before LoadForm asks for the name.
void showOptionsDialog(ChartexState& state) {
    ui::App().RegisterForm(OptionsFormName, [&state](ui::Form& form) {
        DesignOptions(form);
        auto dialog = std::make_shared<OptionsDialog>(form, state);
        dialog->Wire(dialog);
    });
    ui::Form& form = ui::App().LoadForm(OptionsFormName);
    form.Show(true);
    // OK and Cancel unload the form themselves; this covers a modal show that ended with the form
    // still loaded.
    if (form.loaded()) ui::App().Unload(form);
}

}  // namespace quorin::chart
