// The time axis tick label dialog laid out in twips, and the colour pickers of the axis dialogs.
#include "graph/editor/tick_label_dialogs.h"

#include <algorithm>
#include <functional>
#include <memory>

#include "graph/editor/dialog_layout.h"
#include "graph/editor/dialog_position.h"
#include "graph/editor/dialogs/colour_names.h"
#include "graph/editor/dialogs/dialog_controls.h"
#include "graph/editor/dialogs/vb_numbers.h"
#include "graph/editor/open_graphs.h"
#include "graph/editor/part_table.h"
#include "graph/editor/selection.h"
#include "platform/ui/form.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/services.h"
#include "platform/ui/ui_app.h"

namespace quorin::chart {

using layout::Button;
using layout::Caption;
using layout::Place;

// The list is built on the first call and returned by reference, so callers share one copy. Each
// doubled backslash in the source is a single one in the string: "q:4\\[y:4]" holds the nine
// characters q:4\[y:4]. XBLabelTimeDialog::Fill adds the entries to cboDateFormat in this order.
const std::vector<std::string>& dateLabelFormats() {
    static const std::vector<std::string> formats = {"y:4",
                                                     "y:2",
                                                     "q:4\\[y:4]",
                                                     "n:3\\[y:4]",
                                                     "[n:3]\\[y:4]",
                                                     "m:2\\[y:4]",
                                                     "[m:2]\\[y:4]",
                                                     "d:2\\[n:3]\\[y:4]",
                                                     "n:3,d:2\\[y:4]",
                                                     "d:2,n:3\\[y:4]",
                                                     "q:4\\[y:2]",
                                                     "m:2\\[y:2]",
                                                     "i:2\\[y:2]",
                                                     "n:3",
                                                     "d:2\\n:3,[y:2]"};
    return formats;
}

namespace {

// Page numbers on tabProperties. They must follow the order of the captions set in
// DesignLabelTabs, since controls are placed on a page by number and validateRealText is given the
// page of the size box.
constexpr int TabText = 0, TabSpecial = 1, TabCount = 2;

// Buttons of one group share a name and differ by index, which is how LabelDialog::Opt and Chosen
// find them again. In several groups the index is also the value stored in the axis, so
// renumbering buttons would change what is written.
void Option(ui::Form& form, const char* name, int index, const char* caption, int left, int top,
            int width, ui::Control* in) {
    Place<ui::OptionButton>(form, ui::ControlKind::OptionButton, name, left, top, width, 300, in,
                            index)
        .caption = caption;
}

// The frame is tied to a page of the tab strip through its last argument. Controls inside the
// frame are given no page of their own.
ui::Frame& FrameOn(ui::Form& form, const char* name, const char* caption, int left, int top,
                   int width, int height, ui::Control& tabs, int page) {
    auto& frame = Place<ui::Frame>(form, ui::ControlKind::Frame, name, left, top, width, height,
                                   &tabs, -1, page);
    frame.caption = caption;
    return frame;
}

// The tabs "Text" (the labels' font, size and colour, the same in every label dialog) and
// "Special", and the OK, Cancel, Apply and Help column.
ui::Control& DesignLabelTabs(ui::Form& form, int height) {
    form.border_style = 3;
    // The form is 700 taller than the strip, which starts at 120: a height of 5000 gives a form of
    // 5700 with the strip ending at 5120. In width the strip ends at 6720, which leaves the button
    // column its place at 6900.
    form.Resize(8400, height + 700);
    auto& tabs = Place<ui::TabStrip>(form, ui::ControlKind::TabStrip, "tabProperties", 120, 120,
                                     6600, height);
    tabs.tabs = {"Text", "Special"};
    auto& font = FrameOn(form, "fraFont", "Font", 120, 480, 6360, 1800, tabs, TabText);
    Caption(form, "lblFont", "&Name:", 120, 300, 800, &font);
    auto& name = Place<ui::ComboBox>(form, ui::ControlKind::ComboBox, "cboFont", 1000, 260, 3600,
                                     315, &font);
    // The fonts are added by Load in the order of host.state.screenFonts; the sorting is left to
    // the list.
    name.sorted = true;
    auto check = [&](const char* n, const char* caption, int left, int top, int width,
                     ui::Control* in, int page) {
        Place<ui::CheckBox>(form, ui::ControlKind::CheckBox, n, left, top, width, 300, in, -1, page)
            .caption = caption;
    };
    // Page -1 because these boxes sit in the font frame, and it is the frame that carries TabText.
    // Boxes placed directly on the strip, such as chkSizeOverride, must name their page.
    check("chkBold", "&Bold", 120, 700, 1100, &font, -1);
    check("chkItalic", "&Italic", 1300, 700, 1100, &font, -1);
    check("chkUnderline", "&Underline", 2480, 700, 1400, &font, -1);
    check("chkFontOverride", "A&xes Font && Style Override", 120, 1100, 4200, &font, -1);
    Caption(form, "lblTextSize", "&Size:", 240, 2500, 800, &tabs, TabText);
    Place<ui::TextBox>(form, ui::ControlKind::TextBox, "txtTextSize", 1120, 2460, 800, 315, &tabs,
                       -1, TabText);
    check("chkSizeOverride", "Ax&es Size Overrides", 2200, 2480, 3000, &tabs, TabText);
    Caption(form, "lblTextColor", "&Color:", 240, 3000, 800, &tabs, TabText);
    Place<ui::PictureBox>(form, ui::ControlKind::PictureBox, "picTextColor", 1120, 3000, 255, 255,
                          &tabs, -1, TabText);
    Place<ui::ComboBox>(form, ui::ControlKind::ComboBox, "cboTextColor", 1440, 2960, 2600, 315,
                        &tabs, -1, TabText)
        .style = 2;
    auto& ok = Button(form, "btnOK", "OK", 6900, 240, 1215);
    static_cast<ui::CommandButton&>(ok).SetDefault(true);
    auto& cancel = Button(form, "btnCancel", "Cancel", 6900, 700, 1215);
    static_cast<ui::CommandButton&>(cancel).SetCancel(true);
    // Apply starts disabled and follows isChanged from then on, through LabelDialog::SetChanged.
    Button(form, "btnApply", "&Apply", 6900, 1160, 1215).SetEnabled(false);
    Button(form, "btnHelp", "&Help", 6900, 1620, 1215);
    return tabs;
}

// Does for the "Special" controls what the local check of DesignLabelTabs does for the shared
// ones. Pass page -1 for a box inside a frame, and a tab page for a box placed on the strip.
void LabelCheck(ui::Form& form, const char* n, const char* caption, int left, int top, int width,
                ui::Control* in, int page) {
    Place<ui::CheckBox>(form, ui::ControlKind::CheckBox, n, left, top, width, 300, in, -1, page)
        .caption = caption;
}

// Names and indexes given here are looked up as strings by XBLabelTimeDialog, so the compiler
// won't notice when one side is renamed without the other.
void DesignXBLabelTime(ui::Form& form) {
    form.caption = "Bottom X Tick Labels Properties";
    form.help_context_id = 52;
    // The height has to cover the lowest frame: Label Spacing starts at 2840 and is 1900 high, so
    // it ends at 4740, inside 5000.
    auto& tabs = DesignLabelTabs(form, 5000);
    const auto check = [&](const char* n, const char* caption, int left, int top, int width,
                           ui::Control* in,
                           int page) { LabelCheck(form, n, caption, left, top, width, in, page); };
    check("chkStagger", "Sta&gger Alternate Labels", 240, 480, 3600, &tabs, TabSpecial);
    auto& format =
        FrameOn(form, "fraLabelFormat", "Label Format", 120, 840, 6360, 1900, tabs, TabSpecial);
    // These indexes are stored as labelFormat: 0 for dates, 1 for text, 2 for no labels.
    // XBLabelTimeDialog::Write also derives labelsDrawn from index 2.
    Option(form, "optLabelFormat", 0, "Label With &Dates", 120, 260, 2200, &format);
    Option(form, "optLabelFormat", 1, "Label With &Text", 120, 860, 2200, &format);
    Option(form, "optLabelFormat", 2, "O&mit Labels", 120, 1460, 2200, &format);
    Caption(form, "lblDateFormat", "Date &Format:", 2400, 300, 1200, &format);
    Place<ui::ComboBox>(form, ui::ControlKind::ComboBox, "cboDateFormat", 3640, 260, 2500, 315,
                        &format);
    Caption(form, "lblTextLabels", "&Labels, \"\\\" between:", 2400, 900, 2000, &format);
    Place<ui::TextBox>(form, ui::ControlKind::TextBox, "txtTextLabels", 2400, 1180, 3740, 315,
                       &format);
    auto& placement = FrameOn(form, "fraLabelPlacement", "Label Placement", 120, 2840, 3000, 1300,
                              tabs, TabSpecial);
    // The index is stored unchanged as labelPlacement.
    Option(form, "optPlacement", 0, "Begin At Tic&k", 120, 260, 2700, &placement);
    Option(form, "optPlacement", 1, "Center &Between Ticks", 120, 580, 2700, &placement);
    Option(form, "optPlacement", 2, "Center &On Tick", 120, 900, 2700, &placement);
    auto& spacing =
        FrameOn(form, "fraLabelSpacing", "Label Spacing", 3240, 2840, 3240, 1900, tabs, TabSpecial);
    // This index is not stored. Button 0 stands for labelEvery and labelStart both being 1; button
    // 1 takes the two numbers from the boxes below.
    Option(form, "optSpacing", 0, "Label &Each Major Tick", 120, 260, 3000, &spacing);
    Option(form, "optSpacing", 1, "Label A&lternate Major Ticks", 120, 580, 3000, &spacing);
    Caption(form, "lblEvery", "E&very", 240, 980, 1000, &spacing);
    Place<ui::TextBox>(form, ui::ControlKind::TextBox, "txtEvery", 1300, 940, 700, 315, &spacing);
    Caption(form, "lblStart", "s&tarting at", 240, 1400, 1000, &spacing);
    Place<ui::TextBox>(form, ui::ControlKind::TextBox, "txtStart", 1300, 1360, 700, 315, &spacing);
}

// The design for XBLabelSeriesDialog, which finds these controls by name. The lowest frame ends at
// 2460 + 1100 = 3560, inside the strip height of 4000.
void DesignXBLabelSeries(ui::Form& form) {
    form.caption = "Bottom X Tick Labels Properties";
    form.help_context_id = 87;
    auto& tabs = DesignLabelTabs(form, 4000);
    LabelCheck(form, "chkStagger", "Sta&gger Alternate Labels", 240, 480, 3600, &tabs, TabSpecial);
    LabelCheck(form, "chkDraw", "Draw &Labels", 240, 840, 3600, &tabs, TabSpecial);
    auto& width = FrameOn(form, "fraWidth", "Label Width", 120, 1240, 6360, 1100, tabs, TabSpecial);
    // In the width and decimals groups, index 1 corresponds to the count's present flag being set,
    // and index 0 to its being clear.
    Option(form, "optWidth", 0, "A&utomatic", 120, 260, 2000, &width);
    Option(form, "optWidth", 1, "&Customized", 120, 620, 2000, &width);
    Caption(form, "lblWidth", "Number of C&haracters:", 2300, 660, 2200, &width);
    Place<ui::TextBox>(form, ui::ControlKind::TextBox, "txtWidth", 4600, 620, 800, 315, &width);
    auto& decimals = FrameOn(form, "fraDecimals", "Label Decimal Places", 120, 2460, 6360, 1100,
                             tabs, TabSpecial);
    Option(form, "optDecimals", 0, "Au&tomatic", 120, 260, 2000, &decimals);
    Option(form, "optDecimals", 1, "Cust&omized", 120, 620, 2000, &decimals);
    Caption(form, "lblDecimals", "Number of &Decimals:", 2300, 660, 2200, &decimals);
    Place<ui::TextBox>(form, ui::ControlKind::TextBox, "txtDecimals", 4600, 620, 800, 315,
                       &decimals);
}

// One design serves both Y axes. The caption set here is replaced by YLabelDialog::Prepare, which
// also sets the help context, once it is known which axis is being edited.
void DesignYLabel(ui::Form& form) {
    form.caption = "Either Y Tick Labels Properties";
    auto& tabs = DesignLabelTabs(form, 4600);
    // Placed on the "Text" page below the shared colour row at 3000. YLabelDialog::Show hides it
    // for the left axis.
    LabelCheck(form, "chkRight", "&Right Justified", 240, 3480, 3000, &tabs, TabText);
    LabelCheck(form, "chkDraw", "Draw &Labels", 240, 480, 3600, &tabs, TabSpecial);
    // Builds one "automatic or customized" frame with its number box; width and decimals differ
    // only in names, captions and top.
    const auto count = [&](const char* frame, const char* caption, const char* opt,
                           const char* automatic, const char* custom, const char* box,
                           const char* label, int top) {
        auto& f = FrameOn(form, frame, caption, 120, top, 6360, 1000, tabs, TabSpecial);
        Option(form, opt, 0, automatic, 120, 260, 2000, &f);
        Option(form, opt, 1, custom, 120, 600, 2000, &f);
        // Skipping three characters drops the "txt" prefix, so "txtWidth" gives the label
        // "lblWidth". A box name passed here must therefore begin with a three-letter prefix.
        Caption(form, std::string("lbl") + (box + 3), label, 2300, 640, 2200, &f);
        Place<ui::TextBox>(form, ui::ControlKind::TextBox, box, 4600, 600, 800, 315, &f);
    };
    count("fraWidth", "Label Width", "optWidth", "A&utomatic", "&Customized", "txtWidth",
          "Number of C&haracters:", 840);
    count("fraDecimals", "Label Decimal Places", "optDecimals", "Au&tomatic", "Cust&omized",
          "txtDecimals", "Number of &Decimals:", 1920);
    auto& modifier =
        FrameOn(form, "fraModifier", "Label Modifier", 120, 3000, 6360, 1400, tabs, TabSpecial);
    // Index 0 is no modifier, 1 a prefix and 2 a suffix. YLabelDialog tests these numbers directly
    // in Suffix, Show and Write.
    Option(form, "optModifier", 0, "&No Modifier", 120, 260, 2600, &modifier);
    Option(form, "optModifier", 1, "Modifier Is &Prefix", 120, 600, 2600, &modifier);
    Option(form, "optModifier", 2, "Modifier Is Suffi&x", 120, 940, 2600, &modifier);
    Caption(form, "lblModifier", "&Modifier Text:", 3000, 300, 1500, &modifier);
    Place<ui::TextBox>(form, ui::ControlKind::TextBox, "txtModifier", 4600, 260, 1000, 315,
                       &modifier);
    LabelCheck(form, "chkModifyFirst", "Modify &First Label Only", 3000, 760, 3200, &modifier, -1);
}

// What every tick label dialog shares: the protocol of Apply, OK and Cancel, and the font part
// of the tab "Text", over the label fields both kinds of axis have.
struct LabelDialog {
    // Only references are kept, so the form and the host must outlive the dialog object.
    LabelDialog(ui::Form& f, PropertyDialogHost& h) : form(f), host(h) {}
    virtual ~LabelDialog() = default;
    ui::Form& form;
    PropertyDialogHost& host;
    // The custom colour behind the last entry of cboTextColor. It is the starting colour handed to
    // the picker, and WriteFont passes it to readColorChoice together with the combo.
    std::int32_t textColor = 0;
    // True while the controls hold edits not yet stored. OK calls Store only when it is set.
    bool isChanged = false;
    // Cleared by Load and given dlgSpecChanged by OK after a successful Store. Apply leaves it
    // alone, because it reports its change through host.apply at once.
    std::int16_t flags = 0;

    ui::TextBox& Text(const char* name) { return form.Get<ui::TextBox>(name); }
    ui::ComboBox& Combo(const char* name) { return form.Get<ui::ComboBox>(name); }
    ui::CheckBox& Check(const char* name) { return form.Get<ui::CheckBox>(name); }
    ui::OptionButton& Opt(const char* name, int i) { return form.Get<ui::OptionButton>(name, i); }
    // Returns the index of the first selected button among indexes 0 to count - 1, or 0 when none
    // is selected. The count must match the buttons the design created under that name.
    int Chosen(const char* name, int count) {
        for (int i = 0; i < count; ++i)
            if (Opt(name, i).value()) return i;
        return 0;
    }

    // Keeps isChanged, the Apply button and the Cancel caption in step. The caption turns to
    // "Close" when nothing is pending, as after Apply, since closing then discards nothing.
    void SetChanged(bool on) {
        isChanged = on;
        form.Get("btnApply").SetEnabled(on);
        form.Get("btnCancel").caption = on ? "Cancel" : "Close";
    }
    // Makes the plain handler for controls whose change affects no other control. The Quiet test
    // keeps values set by the program from counting as edits by the user.
    std::function<void()> Edited() {
        return [this] {
            if (!Quiet()) SetChanged(true);
        };
    }

    // Fills the lists of the dialog; the controls are loaded with the suppress flag set.
    virtual void Fill() {}
    // Caption and help context are set before the saved position is looked up by caption.
    virtual void Prepare() {}
    // Show copies the axis into the controls and Write copies the controls back, so a field added
    // to one normally belongs in the other. WireSpecial attaches the handlers of the controls a
    // particular dialog adds.
    virtual void Show() = 0;
    virtual void Write() = 0;
    virtual void WireSpecial() = 0;

    // The two override boxes are the reverse of the present flags: a ticked box means the label
    // has no font or size of its own. A labelFont.present of True therefore shows chkFontOverride
    // unticked.
    template <typename Axis>
    void ShowFont(const Axis& a) {
        Combo("cboFont").SetText(a.labelFont.name);
        Check("chkBold").SetValue(a.labelFont.bold != 0 ? 1 : 0);
        Check("chkItalic").SetValue(a.labelFont.italic != 0 ? 1 : 0);
        Check("chkUnderline").SetValue(a.labelFont.underline != 0 ? 1 : 0);
        Check("chkFontOverride").SetValue(a.labelFont.present != True ? 1 : 0);
        showColorChoice(a.labelColor, Combo("cboTextColor"), textColor, form.Get("picTextColor"));
        Text("txtTextSize").SetText(std::to_string(a.labelSize.value));
        Check("chkSizeOverride").SetValue(a.labelSize.present != True ? 1 : 0);
    }
    // The reverse of ShowFont. The font name, styles and size are written even when an override is
    // ticked; only present is then False, so the values are still there when the dialog is next
    // shown.
    template <typename Axis>
    void WriteFont(Axis& a) {
        a.labelFont.name = Combo("cboFont").text();
        a.labelFont.bold = Check("chkBold").value() == 1 ? True : False;
        a.labelFont.italic = Check("chkItalic").value() == 1 ? True : False;
        a.labelFont.underline = Check("chkUnderline").value() == 1 ? True : False;
        a.labelFont.present = Check("chkFontOverride").value() == 1 ? False : True;
        a.labelColor = readColorChoice(Combo("cboTextColor"), textColor);
        // Store has already checked this box against the limits 1 and 500 before Write, and so
        // this conversion, is reached.
        a.labelSize.value = roundToInt16(leadingNumber(Text("txtTextSize").text()));
        a.labelSize.present = Check("chkSizeOverride").value() == 1 ? False : True;
    }

    // The order matters: Prepare settles the caption and, for a Y axis, the side; the lists are
    // filled before Show selects from them; the changed state is reset last.
    void Load() {
        Prepare();
        restoreDialogPosition(form);
        for (const std::string& name : host.state.screenFonts)
            Combo("cboFont").AddItem(name);
        fillColorCombo(Combo("cboTextColor"), "Same as All Axes");
        Fill();
        if (!host.state.settings.FontModifiers)
            for (const char* n : {"chkBold", "chkItalic", "chkUnderline"})
                Check(n).SetEnabled(false);
        {
            // While this scope lives the handlers return early. Without it, filling txtTextSize in
            // Show would run its Change handler, untick chkSizeOverride and mark the dialog as
            // changed before the user touched it.
            SuppressScope quiet;
            Show();
            form.Get<ui::TabStrip>("tabProperties").SetTab(TabSpecial);
        }
        SetChanged(false);
        // SetChanged(false) has just set the caption to "Close". A freshly opened dialog should
        // read "Cancel", so it is put back here.
        form.Get("btnCancel").caption = "Cancel";
        flags = 0;
    }

    // Checks first and writes afterwards, so a rejected size leaves the axis and isDirty
    // untouched. OK and Apply both stop on false, which leaves the dialog open for correction.
    bool Store() {
        if (!validateRealText(false, 1, 500, Text("txtTextSize"), TabText, TabCount, form))
            return false;
        Write();
        host.isDirty = True;
        return true;
    }

    // Attaches every handler. They capture a plain this, so something must keep the object alive:
    // the Unload handler holds keep, which ties the object's lifetime to the form's events.
    // Dropping that capture could leave the other handlers with a dangling pointer.
    void Wire(const std::shared_ptr<LabelDialog>& keep) {
        form.events.Load = [this] { Load(); };
        form.events.Unload = [this, keep](bool&) { saveDialogPosition(form); };
        auto edited = Edited();
        // Choosing a font or style means the labels get their own, so the axes override is
        // unticked along with marking the change.
        auto font_edit = [this] {
            if (Quiet()) return;
            setCheckIndirectly(Check("chkFontOverride"), false);
            SetChanged(true);
        };
        Combo("cboFont").events.Change = font_edit;
        Combo("cboFont").events.Click = font_edit;
        for (const char* n : {"chkBold", "chkItalic", "chkUnderline"})
            Check(n).events.Click = font_edit;
        Check("chkFontOverride").events.Click = edited;
        // Typing a size gives the labels their own size, so the size override is unticked in the
        // same way as the font override.
        Text("txtTextSize").events.Change = [this] {
            if (Quiet()) return;
            setCheckIndirectly(Check("chkSizeOverride"), false);
            SetChanged(true);
        };
        Text("txtTextSize").events.LostFocus = [this] {
            // Moving to Cancel must not be held up by a bad number, so the check is skipped then,
            // and also while controlFlags().message is set. The result is dropped because Store
            // checks the box again before anything is written.
            if (form.active_control() == &form.Get("btnCancel") || controlFlags().message) return;
            (void)validateRealText(false, 1, 500, Text("txtTextSize"), TabText, TabCount, form);
        };
        Check("chkSizeOverride").events.Click = [this] {
            if (Quiet()) return;
            SetChanged(true);
            // Giving up the override means a size is wanted next, so the text of the size box is
            // selected ready for typing.
            if (Check("chkSizeOverride").value() == 0) selectAllText(Text("txtTextSize"));
        };
        Combo("cboTextColor").events.Click = [this] {
            if (Quiet()) return;
            auto& box = Combo("cboTextColor");
            // Only the last entry opens the colour picker, wherever the list ends: in a list of
            // five that is index 4. Other entries just reset the swatch to the window background.
            if (box.list_index() == box.list_count() - 1) {
                textColor = showColors(textColor);
                showColorChoice({True, textColor}, box, textColor, form.Get("picTextColor"));
            } else {
                form.Get("picTextColor").back_color = static_cast<ui::Color>(WindowBackground);
            }
            SetChanged(true);
        };
        // Called from Wire rather than from the constructor, because during base construction a
        // virtual call would not reach the derived dialog.
        WireSpecial();
        form.Get("btnOK").events.Click = [this] {
            // With nothing pending, OK neither validates nor writes and simply closes. After an
            // edit, a failed Store returns before Unload, so the form stays open.
            if (isChanged) {
                if (!Store()) return;
                flags |= dlgSpecChanged;
            }
            ui::App().Unload(form);
        };
        form.Get("btnApply").events.Click = [this] {
            if (!Store()) return;
            // The host may have no apply callback. The values are already in the spec by now, so
            // the callback sees the new state.
            if (host.apply) host.apply(dlgSpecChanged);
            SetChanged(false);
        };
        // Closes without storing. Edits already applied stay in the spec, as nothing here restores
        // the earlier values.
        form.Get("btnCancel").events.Click = [this] { ui::App().Unload(form); };
        form.Get("btnHelp").events.Click = [this] { ui::ShowHelp(form.help_context_id); };
    }
};

// Edits the labels of a time bottom X axis: dates, a text list or none, with their placement and
// spacing. Choosing a value in a dependent box also selects the option it belongs to.
struct XBLabelTimeDialog : LabelDialog {
    using LabelDialog::LabelDialog;

    // A reference into the host's spec, so Write changes the graph's own axis and not a working
    // copy.
    GraphXBAxis& Axis() { return host.spec.axes.xAxis; }

    void Fill() override {
        for (const std::string& f : dateLabelFormats())
            Combo("cboDateFormat").AddItem(f);
    }
    void Show() override {
        const GraphXBAxis& a = Axis();
        ShowFont(a);
        Check("chkStagger").SetValue(a.staggerLabels != 0 ? 1 : 0);
        // Buttons exist only for indexes 0 to 2, so a stored value outside that range is shown as
        // the nearest one: 5 selects button 2 and -1 selects button 0.
        Opt("optPlacement", std::clamp<int>(a.labelPlacement, 0, 2)).SetValue(true);
        // "Each" needs both numbers to be 1. With labelEvery 1 and labelStart 2 the second option
        // is chosen and the boxes show 1 and 2; for "each" they stay blank.
        const bool each = a.labelEvery == 1 && a.labelStart == 1;
        Opt("optSpacing", each ? 0 : 1).SetValue(true);
        Text("txtEvery").SetText(each ? "" : std::to_string(a.labelEvery));
        Text("txtStart").SetText(each ? "" : std::to_string(a.labelStart));
        Opt("optLabelFormat", std::clamp<int>(a.labelFormat, 0, 2)).SetValue(true);
        Combo("cboDateFormat").SetText(a.dateFormat);
        Text("txtTextLabels").SetText(a.textLabels);
    }
    void Write() override {
        GraphXBAxis& a = Axis();
        WriteFont(a);
        a.staggerLabels = Check("chkStagger").value() == 1 ? True : False;
        a.labelPlacement = static_cast<std::int16_t>(Chosen("optPlacement", 3));
        if (Opt("optSpacing", 0).value()) {
            a.labelEvery = a.labelStart = 1;
        } else {
            // Keeps the spacing and the start from being zero or negative: a result of 0 or -3 is
            // stored as 1. Entering 1 and 1 is thus the same as "Label Each Major Tick", and Show
            // presents it that way next time.
            const auto atLeastOne = [](const std::string& text) {
                const std::int16_t n = roundToInt16(leadingNumber(text));
                return n > 0 ? n : std::int16_t{1};
            };
            a.labelEvery = atLeastOne(Text("txtEvery").text());
            a.labelStart = atLeastOne(Text("txtStart").text());
        }
        a.labelFormat = static_cast<std::int16_t>(Chosen("optLabelFormat", 3));
        // The date format and the text list are both stored whichever option is chosen, so
        // switching between them later does not lose the other.
        a.dateFormat = Combo("cboDateFormat").text();
        a.textLabels = Text("txtTextLabels").text();
        // labelsDrawn is not asked for in this dialog but follows from the format: only "Omit
        // Labels" turns it off.
        a.labelsDrawn = a.labelFormat == 2 ? False : True;
    }
    void WireSpecial() override {
        auto edited = Edited();
        Check("chkStagger").events.Click = edited;
        for (int i = 0; i < 3; ++i)
            Opt("optPlacement", i).events.Click = edited;
        // Picking or typing a date format implies labelling with dates, so option 0 is selected.
        // The text box below does the same for option 1.
        auto date_format = [this] {
            if (Quiet()) return;
            setOptionIndirectly(Opt("optLabelFormat", 0));
            SetChanged(true);
        };
        Combo("cboDateFormat").events.Change = date_format;
        Combo("cboDateFormat").events.Click = date_format;
        Text("txtTextLabels").events.Change = [this] {
            if (Quiet()) return;
            setOptionIndirectly(Opt("optLabelFormat", 1));
            SetChanged(true);
        };
        Opt("optLabelFormat", 0).events.Click = [this] {
            if (Quiet()) return;
            SetChanged(true);
            // Sends the user on to the box this option depends on; the text option does the same
            // by selecting its text.
            layout::Focus(Combo("cboDateFormat"));
        };
        Opt("optLabelFormat", 1).events.Click = [this] {
            if (Quiet()) return;
            SetChanged(true);
            selectAllText(Text("txtTextLabels"));
        };
        Opt("optLabelFormat", 2).events.Click = edited;
        // An entry in either number box selects the alternate option. Otherwise Write would see
        // option 0 and store 1 and 1 in place of what was typed.
        auto spacing = [this] {
            if (Quiet()) return;
            setOptionIndirectly(Opt("optSpacing", 1));
            SetChanged(true);
        };
        Text("txtEvery").events.Change = spacing;
        Text("txtStart").events.Change = spacing;
        Opt("optSpacing", 0).events.Click = edited;
        Opt("optSpacing", 1).events.Click = [this] {
            if (Quiet()) return;
            SetChanged(true);
            selectAllText(Text("txtEvery"));
        };
    }
};

// The labels of a series bottom X axis: drawn or not, staggered, their width and decimals.
struct XBLabelSeriesDialog : LabelDialog {
    using LabelDialog::LabelDialog;
    // Modes, Boxes and the local counts arrays run in parallel: index 0 is the width and 1 the
    // decimals. Keep all of them in the same order.
    static constexpr const char* Modes[2] = {"optWidth", "optDecimals"};
    static constexpr const char* Boxes[2] = {"txtWidth", "txtDecimals"};

    GraphXBAxis& Axis() { return host.spec.axes.xAxis; }

    void Show() override {
        const GraphXBAxis& a = Axis();
        ShowFont(a);
        Check("chkStagger").SetValue(a.staggerLabels != 0 ? 1 : 0);
        Check("chkDraw").SetValue(a.labelsDrawn != 0 ? 1 : 0);
        const OptionalIntType* counts[2] = {&a.labelWidth, &a.labelDecimals};
        for (int i = 0; i < 2; ++i) {
            // The option follows present, while the box follows the value alone: a stored 3 is
            // shown even under "Automatic", and a value of 0 or less leaves the box blank.
            Opt(Modes[i], counts[i]->present != 0 ? 1 : 0).SetValue(true);
            Text(Boxes[i]).SetText(counts[i]->value > 0 ? std::to_string(counts[i]->value) : "");
        }
    }
    void Write() override {
        GraphXBAxis& a = Axis();
        WriteFont(a);
        a.staggerLabels = Check("chkStagger").value() == 1 ? True : False;
        a.labelsDrawn = Check("chkDraw").value() == 1 ? True : False;
        OptionalIntType* counts[2] = {&a.labelWidth, &a.labelDecimals};
        // Flag and number are written together in either mode, so a number typed before going back
        // to "Automatic" is kept. YLabelDialog::Write differs here and leaves the old number in
        // place.
        for (int i = 0; i < 2; ++i)
            *counts[i] = {Opt(Modes[i], 1).value() ? True : False,
                          roundToInt16(leadingNumber(Text(Boxes[i]).text()))};
        // Labels switched off are omitted as the time axis's dialog omits them.
        if (a.labelsDrawn == 0) a.labelFormat = 2;
    }
    void WireSpecial() override {
        auto edited = Edited();
        Check("chkStagger").events.Click = edited;
        Check("chkDraw").events.Click = edited;
        for (int i = 0; i < 2; ++i) {
            Opt(Modes[i], 0).events.Click = edited;
            // The index is captured by value, since the handler runs long after the loop variable
            // has gone.
            Opt(Modes[i], 1).events.Click = [this, i] {
                if (Quiet()) return;
                SetChanged(true);
                selectAllText(Text(Boxes[i]));
            };
            Text(Boxes[i]).events.Change = [this, i] {
                if (Quiet()) return;
                // Typing a number selects "Customized", without which Write would store the number
                // with its present flag clear.
                setOptionIndirectly(Opt(Modes[i], 1));
                SetChanged(true);
            };
        }
    }
};

// The labels of the left or the right Y axis: drawn or not, width, decimals and a modifier of
// at most four characters as the graph file encodes it ("^" for the first label only, "." at
// the end for a suffix).
struct YLabelDialog : LabelDialog {
    using LabelDialog::LabelDialog;
    static constexpr const char* Modes[2] = {"optWidth", "optDecimals"};
    static constexpr const char* Boxes[2] = {"txtWidth", "txtDecimals"};
    // The limit covers the marks as well as the text, so each mark in use leaves one character
    // less for the user.
    static constexpr std::size_t MaxEncoded = 4;
    // Set by Prepare from the part being edited. Axis, Show and Write depend on it, so it must be
    // settled before the first of them runs.
    bool right = false;

    GraphYAxis& Axis() { return right ? host.spec.axes.yAxes.right : host.spec.axes.yAxes.left; }
    // Strips spaces and tabs from both ends; a text of nothing else gives an empty string. For "
    // ab " the first kept position is 2 and the last 3, so two characters are returned.
    static std::string Trim(const std::string& text) {
        const auto first = text.find_first_not_of(" \t");
        if (first == std::string::npos) return "";
        return text.substr(first, text.find_last_not_of(" \t") - first + 1);
    }
    // The length the modifier would have once encoded, with the marks passed in so that a choice
    // can be tested before it is accepted. "ab" as a suffix on the first label only takes 2 + 1 +
    // 1 = 4 and fits; "abc" would take 5.
    std::size_t Encoded(bool suffix, bool first) {
        return Trim(Text("txtModifier").text()).size() + (suffix ? 1 : 0) + (first ? 1 : 0);
    }
    bool Suffix() { return Opt("optModifier", 2).value(); }
    bool First() { return Check("chkModifyFirst").value() == 1; }

    void Prepare() override {
        // dialogPart is checked against the table's range before it is used as an index; outside
        // it the dialog falls back to the left axis.
        const int part = host.state.dialogPart;
        const std::string name = part >= 0 && part < PartCount
                                     ? std::string(PartTable()[static_cast<std::size_t>(part)].Name)
                                     : std::string("Left Y Tick Labels");
        // The side is decided by comparing the part's name, so renaming that entry in PartTable
        // without changing this string would make the right axis open as the left one.
        right = name == "Right Y Tick Labels";
        form.caption = name + " Properties";
        form.help_context_id = right ? 61 : 57;
    }
    void Show() override {
        const GraphYAxis& a = Axis();
        ShowFont(a);
        form.Get("chkRight").visible = right;
        Check("chkRight").SetValue(right && host.spec.axes.yAxes.rightLabelsRight != 0 ? 1 : 0);
        Check("chkDraw").SetValue(a.labelsDrawn != 0 ? 1 : 0);
        const OptionalIntType* counts[2] = {&a.labelWidth, &a.labelDecimals};
        for (int i = 0; i < 2; ++i) {
            const bool present = counts[i]->present != 0;
            Opt(Modes[i], present ? 1 : 0).SetValue(true);
            // Unlike the series dialog, the number is shown only when present is set, so a
            // customized 0 appears as "0" and an automatic count as a blank.
            Text(Boxes[i]).SetText(present ? std::to_string(counts[i]->value) : "");
        }
        // With no modifier present, the stored suffix flag is ignored and "No Modifier" is chosen.
        if (a.modifier.present == 0) {
            Opt("optModifier", 0).SetValue(true);
            Text("txtModifier").SetText("");
        } else {
            Opt("optModifier", a.modifierSuffix != 0 ? 2 : 1).SetValue(true);
            Text("txtModifier").SetText(a.modifier.text);
        }
        Check("chkModifyFirst").SetValue(a.modifyFirstOnly != 0 ? 1 : 0);
    }
    void Write() override {
        GraphYAxis& a = Axis();
        WriteFont(a);
        OptionalIntType* counts[2] = {&a.labelWidth, &a.labelDecimals};
        for (int i = 0; i < 2; ++i) {
            const std::string& text = Text(Boxes[i]).text();
            // "Customized" with a blank box counts as automatic. In that case only present is
            // cleared and the old value stays in the axis.
            if (Opt(Modes[i], 1).value() && !Trim(text).empty())
                *counts[i] = {True, roundToInt16(leadingNumber(text))};
            else
                counts[i]->present = False;
        }
        const int mode = Chosen("optModifier", 3);
        const std::string& text = Text("txtModifier").text();
        if (mode == 0) {
            a.modifier.present = False;
            a.modifierSuffix = False;
        } else {
            // The suffix flag follows the chosen option even when the text is blank; the blank
            // text then clears present, so no modifier is recorded.
            a.modifierSuffix = mode == 2 ? True : False;
            if (Trim(text).empty())
                a.modifier.present = False;
            else
                a.modifier = {True, text};
        }
        a.modifyFirstOnly = First() ? True : False;
        a.labelsDrawn = Check("chkDraw").value() == 1 ? True : False;
        // This flag belongs to the right axis only. Show leaves the hidden box unticked for the
        // left axis, so writing it unconditionally would clear the right axis's setting whenever
        // the left one was edited.
        if (right)
            host.spec.axes.yAxes.rightLabelsRight = Check("chkRight").value() == 1 ? True : False;
    }
    void WireSpecial() override {
        auto edited = Edited();
        Check("chkRight").events.Click = edited;
        Check("chkDraw").events.Click = edited;
        for (int i = 0; i < 2; ++i) {
            Opt(Modes[i], 0).events.Click = edited;
            Opt(Modes[i], 1).events.Click = [this, i] {
                if (Quiet()) return;
                SetChanged(true);
                selectAllText(Text(Boxes[i]));
            };
            Text(Boxes[i]).events.Change = [this, i] {
                if (Quiet()) return;
                setOptionIndirectly(Opt(Modes[i], 1));
                SetChanged(true);
            };
        }
        Opt("optModifier", 0).events.Click = edited;
        // A prefix adds no mark of its own, so unlike the suffix option below it needs no length
        // test.
        Opt("optModifier", 1).events.Click = [this] {
            if (Quiet()) return;
            SetChanged(true);
            selectAllText(Text("txtModifier"));
        };
        Opt("optModifier", 2).events.Click = [this] {
            if (Quiet()) return;
            // The full stop of a suffix would not fit.
            if (Encoded(true, First()) > MaxEncoded) setOptionIndirectly(Opt("optModifier", 1));
            SetChanged(true);
            selectAllText(Text("txtModifier"));
        };
        Text("txtModifier").events.KeyPress = [this](int& ascii) {
            constexpr int Backspace = 8;
            // Let through before the length test, or a full box could not be shortened with this
            // key.
            if (ascii == Backspace) return;
            // "^" and "." are the encoding's own marks.
            if (ascii == '^' || ascii == '.' || Encoded(Suffix(), First()) > MaxEncoded - 1)
                ascii = 0;
        };
        Text("txtModifier").events.Change = [this] {
            if (Quiet()) return;
            // Text typed under "No Modifier" would be dropped by Write, so the prefix is chosen
            // for it. An existing choice of prefix or suffix is left as it is.
            if (Opt("optModifier", 0).value()) setOptionIndirectly(Opt("optModifier", 1));
            SetChanged(true);
        };
        Check("chkModifyFirst").events.Click = [this] {
            if (Quiet()) return;
            // Only ticking needs care, as unticking shortens the encoding. A first-label rule
            // needs a modifier, so "No Modifier" becomes a prefix. The tick is then taken back if
            // its mark doesn't fit: "abcd" as a prefix already uses 4 and would need 5.
            if (First()) {
                if (Opt("optModifier", 0).value()) setOptionIndirectly(Opt("optModifier", 1));
                if (Encoded(Suffix(), true) > MaxEncoded)
                    setCheckIndirectly(Check("chkModifyFirst"), false);
            }
            SetChanged(true);
        };
    }
};

// Binds one dialog class to its form name and design. The object is made as Dialog but handed over
// as LabelDialog, so the shared code reaches each dialog's own steps through the virtual methods.
// The host is captured by reference and must outlive the factory.
template <typename Dialog>
std::int16_t ShowLabelDialog(const char* name, void (*design)(ui::Form&),
                             PropertyDialogHost& host) {
    return showPropertyDialog<LabelDialog>(name, design,
                                           [&host](ui::Form& form) -> std::shared_ptr<LabelDialog> {
                                               return std::make_shared<Dialog>(form, host);
                                           });
}

}  // namespace

std::int16_t showXBLabelTimeDialog(PropertyDialogHost& host) {
    return ShowLabelDialog<XBLabelTimeDialog>(XBLabelTimeFormName, DesignXBLabelTime, host);
}

// Serves both Y axes with one form; host.state.dialogPart tells YLabelDialog::Prepare which side
// to edit.
std::int16_t showYLabelDialog(PropertyDialogHost& host) {
    return ShowLabelDialog<YLabelDialog>(YLabelFormName, DesignYLabel, host);
}

std::int16_t showXBLabelSeriesDialog(PropertyDialogHost& host) {
    return ShowLabelDialog<XBLabelSeriesDialog>(XBLabelSeriesFormName, DesignXBLabelSeries, host);
}

// Ties each form name to the function that shows it. The names are the same constants the show
// functions use, so registration and display cannot drift apart.
void registerTickLabelDialogs(ChartexState& state) {
    registerGraphDialog(state, XBLabelTimeFormName, showXBLabelTimeDialog);
    registerGraphDialog(state, YLabelFormName, showYLabelDialog);
    registerGraphDialog(state, XBLabelSeriesFormName, showXBLabelSeriesDialog);
}

}  // namespace quorin::chart
