// The data shading, legend and data background dialogs, laid out in twips, and the table
// entries of every dialog of the data (these three and frmData).
#include "graph/editor/data_area_dialogs.h"

#include <memory>

#include "graph/editor/data_dialogs.h"
#include "graph/editor/data_model.h"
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
#include "platform/ui/message_box.h"
#include "platform/ui/services.h"
#include "platform/ui/ui_app.h"

namespace quorin::chart {

using layout::Button;
using layout::Caption;
using layout::Place;

// Builds and runs the modal dialogs for a graph's data shading, legend and data background. For
// each one a design function places the controls, and a dialog object then wires their events and
// carries the state. Load copies the specification into the controls under a SuppressScope, so
// that handlers testing Quiet() don't take the filling for user edits. An edit sets isChanged,
// which makes OK and Apply check the fields and Store them into host.spec; Apply then calls
// host.apply, while OK leaves dlgSpecChanged in flags and unloads the form. The register function
// at the end enters these dialogs and the data dialog in the table under their form names.
int shadingOptionOfMode(std::int16_t mode) {
    for (int i = 0; i < 5; ++i)
        if (ShadingModes[i] == mode) return i;
    // A mode outside the first five counts as shading to another series, the sixth option. Store
    // goes the other way with ShadingModes[option].
    return 5;
}

namespace {

// A null parent puts the control on the form itself. Controls placed straight on a tab strip pass
// their page number; those inside a frame keep -1, because the frame carries the page.
ui::CheckBox& CheckAt(ui::Form& form, const char* name, const char* caption, int left, int top,
                      int width, ui::Control* in, int page = -1) {
    auto& box = Place<ui::CheckBox>(form, ui::ControlKind::CheckBox, name, left, top, width, 300,
                                    in, -1, page);
    box.caption = caption;
    return box;
}

ui::OptionButton& OptionAt(ui::Form& form, const char* name, int index, const char* caption,
                           int left, int top, int width, ui::Control* in, int page = -1) {
    auto& option = Place<ui::OptionButton>(form, ui::ControlKind::OptionButton, name, left, top,
                                           width, 300, in, index, page);
    option.caption = caption;
    // Options of one group share both name and tag and differ in index, which is how the dialogs
    // fetch them: Option(name, i).
    option.tag = name;
    return option;
}

ui::Frame& FrameAt(ui::Form& form, const char* name, const char* caption, int left, int top,
                   int width, int height, ui::Control* in, int page = -1) {
    auto& frame = Place<ui::Frame>(form, ui::ControlKind::Frame, name, left, top, width, height, in,
                                   -1, page);
    frame.caption = caption;
    return frame;
}

// The label's name is the box's name with its three-letter prefix replaced: "cboFont" gets
// "lblFont", so every name passed here needs such a prefix. The box starts at left + lw, and width
// is that of the box alone. cboFont passes style 0 and is read back as text.
ui::ComboBox& ComboAt(ui::Form& form, const char* name, const char* label, int left, int top,
                      int width, ui::Control* in, int lw, int page = -1, int style = 2) {
    Caption(form, std::string("lbl") + (name + 3), label, left, top + 40, lw, in, page);
    auto& box = Place<ui::ComboBox>(form, ui::ControlKind::ComboBox, name, left + lw, top, width,
                                    315, in, -1, page);
    box.style = style;
    return box;
}

// Names its label as ComboAt does. The legend dialog relies on it: "txtXDate" yields "lblXDate",
// whose caption Load changes for a series axis.
ui::TextBox& TextAt(ui::Form& form, const char* name, const char* label, int left, int top,
                    int width, ui::Control* in, int lw, int page = -1) {
    Caption(form, std::string("lbl") + (name + 3), label, left, top + 40, lw, in, page);
    return Place<ui::TextBox>(form, ui::ControlKind::TextBox, name, left + lw, top, width, 315, in,
                              -1, page);
}

// Places a label, a colour swatch and a button under one suffix, so "EdgeColor" gives
// lblEdgeColor, picEdgeColor and cmdEdgeColor. LegendDialog::Wire builds the same names from the
// same suffix, so the prefixes have to agree in both places.
void ColourAt(ui::Form& form, const char* suffix, const char* label, int left, int top,
              ui::Control* in, int page = -1) {
    Caption(form, std::string("lbl") + suffix, label, left, top + 40, 700, in, page);
    Place<ui::PictureBox>(form, ui::ControlKind::PictureBox, std::string("pic") + suffix,
                          left + 720, top + 30, 255, 255, in, -1, page);
    Button(form, std::string("cmd") + suffix, "", left + 1020, top, 1200, in, page);
}

// What every one of these dialogs does with isChanged, Apply and Cancel.
struct ChangeTracking {
    explicit ChangeTracking(ui::Form& f) : form(f) {}
    ui::Form& form;
    // True while the controls hold edits that aren't in the specification yet. OK stores nothing
    // when it is false.
    bool isChanged = false;
    // What OK has changed, as dlg bits. Apply doesn't add to it, since it reports through
    // host.apply at once.
    std::int16_t flags = 0;

    void SetChanged(bool on) {
        isChanged = on;
        ApplyEnabled(on);
    }
    // Sets the buttons without touching isChanged. The mouse placement boxes use this: they change
    // a setting, not the specification, so Apply must become available without causing a check and
    // a Store.
    void ApplyEnabled(bool on) {
        form.Get("btnApply").SetEnabled(on);
        form.Get("btnCancel").caption = on ? "Cancel" : "Close";
    }
    // Runs after the controls are filled, so whatever the filling marked as changed is wiped. The
    // button reads "Cancel" at first and turns to "Close" once an Apply has gone through.
    void Opened() {
        isChanged = false;
        form.Get("btnApply").SetEnabled(false);
        form.Get("btnCancel").caption = "Cancel";
        flags = 0;
    }
    ui::TextBox& Text(const char* name) { return form.Get<ui::TextBox>(name); }
    ui::ComboBox& Combo(const char* name) { return form.Get<ui::ComboBox>(name); }
    ui::CheckBox& Check(const char* name) { return form.Get<ui::CheckBox>(name); }
    ui::OptionButton& Option(const char* name, int i) {
        return form.Get<ui::OptionButton>(name, i);
    }
    ui::ListBox& List(const char* name) { return form.Get<ui::ListBox>(name); }
    // A combo with nothing selected has index -1 and is stored as 0, the first entry.
    std::int16_t Index(const char* name) {
        return static_cast<std::int16_t>(std::max(0, Combo(name).list_index()));
    }
};

// ---- frmDataShadingProperties

const char* const DestinationCaptions[] = {
    "Above Series to Cross Line",        "Below Series to Cross Line",
    "Either Way to Cross Line",          "Above Series to Edge of Data Area",
    "Below Series to Edge of Data Area", "To another series:"};
constexpr const char* NoSeriesMessage = "There is no series to be selected for shading.";
constexpr const char* GroupChosenMessage =
    "Cannot select a group, a selection must be a series expression.";

void DesignShading(ui::Form& form) {
    form.caption = "Data Shading Properties";
    form.border_style = 3;
    form.help_context_id = 8;
    form.Resize(8520, 5400);
    auto& tabs =
        Place<ui::TabStrip>(form, ui::ControlKind::TabStrip, "tabProperties", 120, 120, 6960, 4800);
    tabs.tabs = {"Style", "Placement"};
    CheckAt(form, "chkDrawShading", "&Draw Shading", 240, 540, 2400, &tabs, 0);
    auto& face = FrameAt(form, "fraFace", "Face", 240, 960, 3000, 1200, &tabs, 0);
    ComboAt(form, "cboFacePattern", "&Pattern:", 120, 300, 1600, &face, 900);
    Caption(form, "lblFaceColor", "C&olor:", 120, 740, 700, &face).visible = false;
    Button(form, "cmdFaceColor", "", 1020, 700, 1600, &face).visible = false;

    Caption(form, "lblShadeFrom", "&Shade From:", 240, 500, 2400, &tabs, 1);
    Place<ui::ListBox>(form, ui::ControlKind::ListBox, "lstShadeFrom", 240, 760, 2700, 3800, &tabs,
                       -1, 1);
    auto& to = FrameAt(form, "fraShadeTo", "Shade To", 3060, 460, 3780, 4160, &tabs, 1);
    // The index of an option is also its index in ShadingModes, so captions and modes must keep
    // the same order. Six rows 340 apart put the last at 260 + 5 * 340 = 1960, and with a height
    // of 300 it ends at 2260, above the list at 2340.
    for (int i = 0; i < 6; ++i)
        OptionAt(form, "optShadingDestination", i, DestinationCaptions[i], 120, 260 + 340 * i, 3600,
                 &to);
    Place<ui::ListBox>(form, ui::ControlKind::ListBox, "lstShadeTo", 360, 2340, 2580, 1700, &to);
    OkCancelApplyHelp(form, 7200, 240);
}

struct ShadingDialog : ChangeTracking {
    ShadingDialog(ui::Form& f, PropertyDialogHost& h) : ChangeTracking(f), host(h) {}
    PropertyDialogHost& host;
    // The last choices as list entries and an option index. They outlive the clearing of the
    // controls, so that unticking and ticking Draw Shading brings back the same picture, and Store
    // reads the series from them instead of from the visible selection.
    int patternEntry = 0, fromEntry = 0, toEntry = 0, option = 0;
    // Set by Load when there is nothing that shading could start from. Store then refuses, and
    // Activate shows the message.
    bool noSeries = false;
    // Keeps the message to one showing, as Activate can come again, for instance after the message
    // box itself closes.
    bool told = false;

    DataSpecType& Data() { return host.spec.data; }

    // Fills a list with a heading per plot group, the group's series and a blank row, then one
    // closing row. Item data tells them apart: -1 for rows that can't be chosen, otherwise a
    // number that Decode can take apart.
    void FillSeries(ui::ListBox& list) {
        const DataSpecType& d = Data();
        const int groups = std::min<int>(d.seriesGroupCount, MaxPlotGroups);
        for (int i = 0; i < groups; ++i) {
            const PlotGroupType& g = d.plotGroups[static_cast<std::size_t>(i)];
            // Groups of other kinds are left out with all their series, so list rows don't line up
            // with group numbers and the item data has to carry the group.
            const bool lines = (g.kind == 0 && (g.lineKind == 3 || g.lineKind == 4)) || g.kind == 1;
            if (!lines) continue;
            list.AddItem(describePlotGroup(g));
            list.SetItemData(list.list_count() - 1, -1);
            // Series groups are numbered one higher than plot groups: plot group 0 has its series
            // in seriesGroups[1]. Decode applies the same shift.
            const SeriesGroupType& sg = d.seriesGroups[static_cast<std::size_t>(i + 1)];
            for (int j = 0; j < sg.count; ++j) {
                const int s = sg.first + j;
                if (s < 0 || s >= MaxSeries) continue;
                list.AddItem(d.series[static_cast<std::size_t>(s)].expression + "    ");
                // Packs group and series into one number: plot group 1 with series 7 gives 2 * 100
                // + 7 = 207. This holds as long as series indexes stay below 100, and the result
                // can't collide with -1.
                list.SetItemData(list.list_count() - 1, (i + 1) * 100 + s);
            }
            list.AddItem("");
            list.SetItemData(list.list_count() - 1, -1);
        }
        // This row is added even when no group qualified, so an otherwise empty list has one row.
        // Load tests for more than one for that reason.
        list.AddItem(std::string(13, '\xAF'));
        list.SetItemData(list.list_count() - 1, -1);
    }

    // The plot group and the series index within it of an entry's item data.
    std::pair<int, int> Decode(int data) {
        // Takes apart what FillSeries packed: 207 gives series 7 and group 200 / 100 - 1 = 1. If
        // seriesGroups[2] starts at series 5, the result is {1, 2}. Rows with -1 must be sorted
        // out by the caller.
        const int s = data % 100;
        const int g = (data - s) / 100 - 1;
        const int first = g >= 0 && g + 1 < MaxSeriesGroups
                              ? Data().seriesGroups[static_cast<std::size_t>(g + 1)].first
                              : 0;
        return {g, s - first};
    }
    // Finds the row of a group and a series within it. If the specification names a series that
    // isn't listed, the first series row is used, or row 0 if there is none.
    int EntryOf(ui::ListBox& list, int group, int series) {
        int firstSeries = -1;
        for (int i = 0; i < list.list_count(); ++i) {
            const int data = list.ItemData(i);
            if (data < 0) continue;
            if (firstSeries < 0) firstSeries = i;
            if (Decode(data) == std::pair<int, int>{group, series}) return i;
        }
        return std::max(0, firstSeries);
    }

    void LoadValues() {
        SuppressScope quiet;
        const DataSpecType& d = Data();
        // The specification counts patterns from 1 and the combo from 0, so pattern 3 is entry 2.
        // A stored 0 is raised to entry 0.
        patternEntry = std::max(0, d.shadingFacePattern - 1);
        showListIndex(Combo("cboFacePattern"), d.shadingDrawn != 0 ? patternEntry : -1);
        Check("chkDrawShading").SetValue(d.shadingDrawn != 0 ? 1 : 0);
        // Both entries are looked up even when shading is off, so that ticking the box later has
        // something to show.
        fromEntry = EntryOf(List("lstShadeFrom"), d.shadeFromGroup, d.shadeFromSeries);
        toEntry = EntryOf(List("lstShadeTo"), d.shadeToGroup, d.shadeToSeries);
        List("lstShadeTo").SetListIndex(-1);
        // With shading off the stored mode isn't read, and ticking the box starts from the first
        // option.
        option = 0;
        if (d.shadingDrawn != 0) {
            List("lstShadeFrom").SetListIndex(fromEntry);
            option = shadingOptionOfMode(d.shadingMode);
            // The second list shows a selection only for the option that shades to another series;
            // in the other cases toEntry just remembers it.
            if (option == 5) List("lstShadeTo").SetListIndex(toEntry);
            Option("optShadingDestination", option).SetValue(true);
        } else {
            List("lstShadeFrom").SetListIndex(-1);
            for (int i = 0; i < 6; ++i)
                Option("optShadingDestination", i).SetValue(false);
        }
    }

    void Load() {
        restoreDialogPosition(form);
        noSeries = false;
        if (Data().seriesGroupCount > 0) {
            fillListWith(Combo("cboFacePattern"), "", facePatternEntries());
            FillSeries(List("lstShadeFrom"));
            FillSeries(List("lstShadeTo"));
        } else {
            noSeries = true;
        }
        // The lists are empty when noSeries is already set and hold just the closing row when no
        // group draws lines. Either way the controls stay unfilled and the dialog opens only to
        // show its message.
        if (!noSeries && List("lstShadeFrom").list_count() > 1) {
            LoadValues();
            showPropertyTab(0, 2, form);
        } else {
            noSeries = true;
        }
        Opened();
    }

    // Ticking restores what was remembered; clearing shows nothing.
    void DrawShadingClicked() {
        // Keeps the Click handlers out while the controls are set. Without it, clearing or setting
        // an option could overwrite the remembered values that this method displays.
        SuppressScope quiet;
        if (Check("chkDrawShading").value() == 1) {
            showListIndex(Combo("cboFacePattern"), patternEntry);
            List("lstShadeFrom").SetListIndex(fromEntry);
            Option("optShadingDestination", option).SetValue(true);
            List("lstShadeTo").SetListIndex(option == 5 ? toEntry : -1);
        } else {
            Combo("cboFacePattern").SetListIndex(-1);
            List("lstShadeFrom").SetListIndex(-1);
            List("lstShadeTo").SetListIndex(-1);
            for (int i = 0; i < 6; ++i)
                Option("optShadingDestination", i).SetValue(false);
        }
    }
    // Choosing any detail turns shading on. Callers record their choice in patternEntry,
    // fromEntry, toEntry or option first, because DrawShadingClicked redraws all controls from
    // those fields and would otherwise put the old choice back.
    void TickDraw() {
        if (Check("chkDrawShading").value() == 1) return;
        Check("chkDrawShading").SetValue(1);
        DrawShadingClicked();
    }

    // Handles a click in either list. A series row is remembered and turns shading on; a heading,
    // blank or closing row brings a message and the selection is put back.
    void SeriesChosen(bool to) {
        auto& list = List(to ? "lstShadeTo" : "lstShadeFrom");
        const int at = list.list_index();
        if (at < 0) return;
        SetChanged(true);
        if (list.ItemData(at) < 0) {
            platform::ShowMessageBox(GroupChosenMessage, form.caption, platform::BoxOk);
            SuppressScope quiet;
            const bool ticked = Check("chkDrawShading").value() == 1;
            // The old selection returns only where the list is in use: the first list whenever
            // shading is drawn, the second only with the option for another series. Otherwise the
            // list is cleared and the focus moves to the check box.
            if (ticked && (!to || option == 5)) {
                list.SetListIndex(to ? toEntry : fromEntry);
            } else {
                list.SetListIndex(-1);
                layout::Focus(Check("chkDrawShading"));
            }
            return;
        }
        if (!to) {
            fromEntry = at;
            TickDraw();
            return;
        }
        // Picking a target series implies the last option. Both fields are set before TickDraw,
        // which shows them when the box was not ticked yet.
        toEntry = at;
        option = 5;
        // With the box ticked, TickDraw would return at once, so the option button is set here,
        // quietly, to keep its own handler from running.
        if (Check("chkDrawShading").value() == 1) {
            SuppressScope quiet;
            Option("optShadingDestination", 5).SetValue(true);
        } else {
            TickDraw();
        }
    }

    bool Store() {
        if (noSeries) return false;
        DataSpecType& d = Data();
        const bool drawn = Check("chkDrawShading").value() == 1;
        d.shadingDrawn = drawn ? True : False;
        // Back to counting from 1. An empty combo has index -1 and stores 0, which LoadValues
        // shows as the first pattern.
        d.shadingFacePattern = static_cast<std::int16_t>(Combo("cboFacePattern").list_index() + 1);
        auto decode = [this](ui::ListBox& list, int entry, std::int16_t& g, std::int16_t& s) {
            // A row that isn't a series leaves the specification's group and series as they were.
            if (entry < 0 || entry >= list.list_count() || list.ItemData(entry) < 0) return;
            const auto [group, series] = Decode(list.ItemData(entry));
            g = static_cast<std::int16_t>(group);
            s = static_cast<std::int16_t>(series);
        };
        // Stored from the remembered entries, so the series survive when shading is switched off.
        // The mode below is likewise kept unless shading is drawn.
        decode(List("lstShadeFrom"), fromEntry, d.shadeFromGroup, d.shadeFromSeries);
        decode(List("lstShadeTo"), toEntry, d.shadeToGroup, d.shadeToSeries);
        if (drawn) d.shadingMode = ShadingModes[option];
        host.isDirty = True;
        return true;
    }

    // The handlers capture a bare this. The copy of keep in the Unload handler owns the dialog
    // object for as long as the form holds that handler, so they don't outlive what they point to.
    void Wire(const std::shared_ptr<ShadingDialog>& keep) {
        form.events.Load = [this] { Load(); };
        // The message waits for Activate, when the form is on screen, instead of coming up during
        // Load.
        form.events.Activate = [this] {
            if (!noSeries || told) return;
            told = true;
            platform::ShowMessageBox(NoSeriesMessage, form.caption, platform::BoxOk);
        };
        form.events.Unload = [this, keep](bool&) { saveDialogPosition(form); };
        Check("chkDrawShading").events.Click = [this] {
            if (Quiet()) return;
            SetChanged(true);
            DrawShadingClicked();
        };
        Combo("cboFacePattern").events.Click = [this] {
            if (Quiet()) return;
            SetChanged(true);
            // Recorded before TickDraw, which would otherwise select the previous pattern again.
            patternEntry = std::max(0, Combo("cboFacePattern").list_index());
            TickDraw();
        };
        List("lstShadeFrom").events.Click = [this] {
            if (!Quiet()) SeriesChosen(false);
        };
        List("lstShadeTo").events.Click = [this] {
            if (!Quiet()) SeriesChosen(true);
        };
        // The loop index is captured by value, so each button sets its own option number.
        for (int i = 0; i < 6; ++i)
            Option("optShadingDestination", i).events.Click = [this, i] {
                if (Quiet()) return;
                SetChanged(true);
                option = i;
                TickDraw();
            };
        // Apply stores even though OK would test isChanged, because the button is enabled only
        // after an edit. A refused Store leaves the change pending.
        form.Get("btnApply").events.Click = [this] {
            if (!Store()) return;
            if (host.apply) host.apply(dlgSpecChanged);
            SetChanged(false);
        };
        // An unchanged dialog closes without writing, which leaves host.isDirty alone. A refused
        // Store keeps the form open.
        form.Get("btnOK").events.Click = [this] {
            if (isChanged) {
                if (!Store()) return;
                flags |= dlgSpecChanged;
            }
            ui::App().Unload(form);
        };
        form.Get("btnCancel").events.Click = [this] { ui::App().Unload(form); };
        form.Get("btnHelp").events.Click = [this] { ui::ShowHelp(form.help_context_id); };
    }
};

// ---- frmLegend

constexpr int LegendTabs = 3;
// These numbers are the positions in tabs.tabs of DesignLegend. They place controls on their page
// and tell the validation calls which page a field is on, so a new order of tabs has to be made in
// both.
constexpr int TabText = 0, TabBox = 1, TabSpecial = 2;

// Controls set straight on the tab strip name their page; those in a frame are placed relative to
// the frame and follow it.
void DesignLegend(ui::Form& form) {
    form.caption = "Legend Properties";
    form.border_style = 3;
    form.help_context_id = 75;
    form.Resize(7920, 6240);
    auto& tabs =
        Place<ui::TabStrip>(form, ui::ControlKind::TabStrip, "tabProperties", 120, 120, 6360, 5640);
    tabs.tabs = {"Text", "Box", "Special"};
    // Text
    ComboAt(form, "cboFont", "&Name:", 240, 560, 3000, &tabs, 1200, TabText, 0);
    CheckAt(form, "chkBold", "&Bold", 1440, 980, 1000, &tabs, TabText);
    CheckAt(form, "chkItalic", "I&talic", 2520, 980, 1000, &tabs, TabText);
    CheckAt(form, "chkTextOverride", "&Graph Font && Style Override", 1440, 1340, 3600, &tabs,
            TabText);
    TextAt(form, "txtTextSize", "&Size:", 240, 1760, 800, &tabs, 1200, TabText);
    auto& coloring =
        FrameAt(form, "fraColoring", "Coloring", 240, 2240, 5880, 1500, &tabs, TabText);
    OptionAt(form, "optColoring", 0, "&Matches Series", 120, 300, 2400, &coloring);
    OptionAt(form, "optColoring", 1, "Uniform &Color", 120, 660, 2400, &coloring);
    ColourAt(form, "TextColor", "C&olor:", 360, 1040, &coloring);
    // Box
    auto& edge = FrameAt(form, "fraEdge", "Edge", 240, 540, 2900, 1600, &tabs, TabBox);
    ComboAt(form, "cboEdgePattern", "Pattern:", 120, 280, 1600, &edge, 900);
    ComboAt(form, "cboEdgeWeight", "Weight:", 120, 680, 1600, &edge, 900);
    ColourAt(form, "EdgeColor", "C&olor:", 120, 1120, &edge);
    auto& face = FrameAt(form, "fraFace", "Face", 3240, 540, 2900, 1600, &tabs, TabBox);
    ComboAt(form, "cboFacePattern", "Pattern:", 120, 280, 1600, &face, 900);
    ColourAt(form, "FaceColor", "Color:", 120, 1120, &face);
    // Special
    auto& format = FrameAt(form, "fraFormat", "Format", 240, 480, 2900, 1100, &tabs, TabSpecial);
    TextAt(form, "txtIconSize", "&Icon Size:", 120, 280, 700, &format, 1100);
    CheckAt(form, "chkReverse", "&Reverse Series Order", 120, 700, 2600, &format);
    auto& perLine =
        FrameAt(form, "fraPerLine", "Series Per Line", 3240, 480, 2900, 1100, &tabs, TabSpecial);
    OptionAt(form, "optPerLine", 0, "A&utomatic", 120, 280, 1400, &perLine);
    OptionAt(form, "optPerLine", 1, "Customi&zed", 120, 660, 1400, &perLine);
    ComboAt(form, "cboPerLine", "&Per Line:", 1560, 640, 500, &perLine, 800);
    auto& box =
        FrameAt(form, "fraBoxPosition", "Box Position", 240, 1680, 5900, 3000, &tabs, TabSpecial);
    OptionAt(form, "optPlacement", 0, "Automatic P&lacement", 120, 280, 2600, &box);
    // Justify sits next to the automatic option because it belongs to it: changing it selects
    // automatic placement, while each pair of coordinates below selects the option above it.
    ComboAt(form, "cboJustify", "&Justify:", 2880, 260, 1500, &box, 800);
    OptionAt(form, "optPlacement", 1, "Relative to &Window", 120, 680, 2600, &box);
    TextAt(form, "txtXHorizontal", "X (Hori&z.):", 360, 1040, 900, &box, 1000);
    TextAt(form, "txtYVertical", "Y (&Vert.):", 2880, 1040, 900, &box, 1000);
    OptionAt(form, "optPlacement", 2, "Relative to &Data Area", 120, 1440, 2600, &box);
    TextAt(form, "txtXDate", "&X (Date):", 360, 1800, 1200, &box, 1000);
    TextAt(form, "txtYValue", "&Y (Value):", 2880, 1800, 900, &box, 1000);
    ComboAt(form, "cboRefPoint", "Custom Placement Reference &Point:", 120, 2300, 1800, &box, 3000);
    CheckAt(form, "chkDraw", "Draw L&egend", 240, 4800, 2000, &tabs, TabSpecial);
    CheckAt(form, "chkMousePlacement", "Mouse &Placement", 3240, 4800, 2200, &tabs, TabSpecial);
    OkCancelApplyHelp(form, 6600, 240);
}

struct LegendDialog : ChangeTracking {
    LegendDialog(ui::Form& f, PropertyDialogHost& h) : ChangeTracking(f), host(h) {}
    PropertyDialogHost& host;
    // The colours as last chosen. The buttons and swatches merely show them, so Store reads these
    // fields.
    std::int32_t edgeColor = 0, faceColor = 0, textColor = 0;
    // True when the x axis carries series values instead of dates. It decides whether the X field
    // is checked as a number or as a date, and how the anchor point is shown and read.
    bool seriesXAxis = false;

    void Load() {
        restoreDialogPosition(form);
        FillFonts(Combo("cboFont"), host.state);
        // The lists are filled before any selection is made below, since an index can be shown
        // only once its entry exists.
        fillListWith(Combo("cboEdgePattern"), "None", edgePatternEntries());
        fillListWith(Combo("cboEdgeWeight"), "", weightEntries());
        fillListWith(Combo("cboFacePattern"), "", facePatternComboEntries());
        fillCountCombo(Combo("cboPerLine"), 6);
        fillListWith(Combo("cboRefPoint"), "", referencePointEntries());
        for (const char* j : {"Left", "Center", "Right"})
            Combo("cboJustify").AddItem(j);
        if (!host.state.settings.FontModifiers) {
            Check("chkBold").SetEnabled(false);
            Check("chkItalic").SetEnabled(false);
        }
        const LegendType& l = host.spec.legend;
        seriesXAxis = host.spec.data.xAxisIsSeries != 0;
        {
            // Setting text or an option here would otherwise run the handlers, which select
            // placements and mark the dialog as changed.
            SuppressScope quiet;
            Check("chkMousePlacement").SetValue(host.state.settings.LegendMouseMove ? 1 : 0);
            Combo("cboFont").SetText(l.font.name);
            Check("chkBold").SetValue(l.font.bold != 0 ? 1 : 0);
            Check("chkItalic").SetValue(l.font.italic != 0 ? 1 : 0);
            // The box means the opposite of the stored flag: ticked when the legend has no font of
            // its own. Store turns it round again.
            Check("chkTextOverride").SetValue(l.font.present != True ? 1 : 0);
            Text("txtTextSize").SetText(std::to_string(l.textSize));
            Option("optColoring", l.uniformColor != 0 ? 1 : 0).SetValue(true);
            textColor = l.textColor;
            edgeColor = l.edgeColor;
            faceColor = l.faceColor;
            ShowColour(form.Get("cmdTextColor"), form.Get("picTextColor"), textColor);
            ShowColour(form.Get("cmdEdgeColor"), form.Get("picEdgeColor"), edgeColor);
            ShowColour(form.Get("cmdFaceColor"), form.Get("picFaceColor"), faceColor);
            showListIndex(Combo("cboEdgePattern"), l.edgePattern);
            showListIndex(Combo("cboEdgeWeight"), l.edgeWeight);
            showListIndex(Combo("cboFacePattern"), l.facePattern);
            // An empty box stores 0, so 0 shows empty and passes the check again.
            Text("txtIconSize").SetText(l.iconSize != 0 ? std::to_string(l.iconSize) : "");
            Check("chkReverse").SetValue(l.reverseOrder != 0 ? 1 : 0);
            if (l.perLineSet != 0) {
                Option("optPerLine", 1).SetValue(true);
                // Counted from 1 in the specification: 3 per line is entry 2, and Store adds the 1
                // back.
                showListIndex(Combo("cboPerLine"), l.perLine - 1);
            } else {
                Option("optPerLine", 0).SetValue(true);
            }
            // Automatic placement wins over whatever placement holds. Otherwise 1 is relative to
            // the window, and other values are shown as relative to the data area.
            Option("optPlacement", l.automaticPlacement != 0 ? 0
                                   : l.placement == 1        ? 1
                                                             : 2)
                .SetValue(true);
            showListIndex(Combo("cboJustify"), l.justify);
            showAnchorPoint(l.position, Text("txtXHorizontal"), Text("txtYVertical"),
                            Text("txtXDate"), Text("txtYValue"), seriesXAxis);
            showListIndex(Combo("cboRefPoint"), l.refPoint);
            Check("chkDraw").SetValue(l.drawn != 0 ? 1 : 0);
            if (seriesXAxis) form.Get("lblXDate").caption = "&X (Value):";
        }
        // Comes after the filling, so the dialog opens with no pending change, whatever the lists'
        // handlers did before the quiet block.
        Opened();
        showPropertyTab(TabSpecial, LegendTabs, form);
    }

    int Placement() { return selectedOption(Option("optPlacement", 0), form); }

    // Checks the X field as a number or as a date from 1901 to 2079. It may not be empty when
    // Validate asks and the data area placement is chosen; on leaving the field, report is false
    // and an empty text passes, so the user can move on and fill it in later.
    bool XDate(bool report) {
        auto& box = Text("txtXDate");
        const bool required = Placement() == 2 && report;
        if (seriesXAxis)
            return validateRealText(!required, -1e14f, 1e14f, box, TabSpecial, LegendTabs, form);
        return validateDateText(!required, 1901, 2079, true, box, TabSpecial, LegendTabs, form);
    }

    // Run before Store, stopping at the first field that fails. Coordinates are checked just for
    // the chosen placement, so leftover text in the other pair doesn't block OK.
    bool Validate() {
        if (!validateTextSize(Text("txtTextSize"), form)) return false;
        if (!validateRealText(true, 1, 500, Text("txtIconSize"), TabSpecial, LegendTabs, form))
            return false;
        // Window coordinates are fractions from 0 to 1, and here both are required.
        if (Placement() == 1) {
            for (const char* name : {"txtXHorizontal", "txtYVertical"})
                if (!validateRealText(false, 0, 1, Text(name), TabSpecial, LegendTabs, form))
                    return false;
        } else if (Placement() == 2) {
            if (!XDate(true)) return false;
            if (!validateRealText(false, -1e14f, 1e14f, Text("txtYValue"), TabSpecial, LegendTabs,
                                  form))
                return false;
        }
        return true;
    }

    // Expects Validate to have passed, since the texts are converted here without another check.
    void Store() {
        LegendType& l = host.spec.legend;
        l.font.name = Combo("cboFont").text();
        l.font.bold = Check("chkBold").value() == 1 ? True : False;
        l.font.italic = Check("chkItalic").value() == 1 ? True : False;
        l.font.present = Check("chkTextOverride").value() == 1 ? False : True;
        l.textSize = roundToInt16(leadingNumber(Text("txtTextSize").text()));
        l.uniformColor = Option("optColoring", 1).value() ? True : False;
        l.textColor = textColor;
        l.edgePattern = Index("cboEdgePattern");
        l.edgeWeight = Index("cboEdgeWeight");
        l.edgeColor = edgeColor;
        l.facePattern = Index("cboFacePattern");
        l.faceColor = faceColor;
        l.iconSize = roundToInt16(leadingNumber(Text("txtIconSize").text()));
        l.reverseOrder = Check("chkReverse").value() == 1 ? True : False;
        // With the automatic option only the flag is cleared, so the number last used per line
        // stays in the specification.
        if (Option("optPerLine", 1).value()) {
            l.perLineSet = True;
            l.perLine = static_cast<std::int16_t>(Combo("cboPerLine").list_index() + 1);
        } else {
            l.perLineSet = False;
        }
        // The option index isn't the stored code: option 1 stores 1 and option 2 stores 0.
        // Automatic leaves the old code in place and just sets its flag, which Load looks at
        // first.
        const int placement = Placement();
        if (placement == 0) {
            l.automaticPlacement = True;
        } else {
            l.automaticPlacement = False;
            l.placement = placement == 1 ? 1 : 0;
            l.refPointSet = True;
        }
        l.justify = Index("cboJustify");
        readAnchorPoint(l.position, Text("txtXHorizontal"), Text("txtYVertical"), Text("txtXDate"),
                        Text("txtYValue"), seriesXAxis);
        l.refPoint = Index("cboRefPoint");
        l.drawn = Check("chkDraw").value() == 1 ? True : False;
        host.isDirty = True;
    }

    // The plain handler for controls whose change has no effect on other controls.
    void Edited() {
        if (!Quiet()) SetChanged(true);
    }
    void OnLeaving(const char* name, std::function<void()> check) {
        Text(name).events.LostFocus = [this, check] {
            // By now the active control is the one gaining the focus. Going to Cancel skips the
            // check, so a bad value can't hold the user in the field when the edit is being
            // dropped.
            if (form.active_control() == &form.Get("btnCancel")) return;
            check();
        };
    }

    void Wire(const std::shared_ptr<LegendDialog>& keep) {
        form.events.Load = [this] { Load(); };
        form.events.Unload = [this, keep](bool&) { saveDialogPosition(form); };
        // Touching the name, bold or italic gives the legend its own font, so the override box is
        // cleared. Left ticked, it would store font.present as False along with the new font.
        auto font = [this] {
            if (Quiet()) return;
            setCheckIndirectly(Check("chkTextOverride"), false);
            SetChanged(true);
        };
        Combo("cboFont").events.Change = font;
        Combo("cboFont").events.Click = font;
        Check("chkBold").events.Click = font;
        Check("chkItalic").events.Click = font;
        for (const char* name : {"txtTextSize", "txtIconSize"})
            Text(name).events.Change = [this] { Edited(); };
        for (const char* name : {"chkTextOverride", "chkReverse", "chkDraw"})
            Check(name).events.Click = [this] { Edited(); };
        for (const char* name : {"cboEdgePattern", "cboEdgeWeight", "cboFacePattern"})
            Combo(name).events.Click = [this] { Edited(); };
        for (int i = 0; i < 2; ++i) {
            Option("optColoring", i).events.Click = [this] { Edited(); };
            Option("optPerLine", i).events.Click = [this, i] {
                if (Quiet()) return;
                SetChanged(true);
                // Choosing a custom count takes the user straight to the combo with the number.
                if (i == 1) layout::Focus(Combo("cboPerLine"));
            };
        }
        // Wires one colour button. The value is a field of this object captured by reference, so
        // it lives as long as the handlers do, and Store later finds the chosen colour in it.
        auto colour = [this](const char* suffix, std::int32_t& value, bool uniform) {
            const std::string button = std::string("cmd") + suffix;
            const std::string swatch = std::string("pic") + suffix;
            form.Get(button).events.Click = [this, button, swatch, &value, uniform] {
                const std::int32_t chosen = showColors(value);
                // The same colour coming back means nothing changed, and the dialog isn't marked
                // as edited.
                if (chosen == value) return;
                value = chosen;
                ShowColour(form.Get(button), form.Get(swatch), chosen);
                // A text colour has an effect only with uniform colouring, so picking one selects
                // that option. The edge and face colours have no such option.
                if (uniform) setOptionIndirectly(Option("optColoring", 1));
                SetChanged(true);
            };
        };
        colour("TextColor", textColor, true);
        colour("EdgeColor", edgeColor, false);
        colour("FaceColor", faceColor, false);
        // Picking a number selects the custom option, as the number is stored only under it.
        Combo("cboPerLine").events.Click = [this] {
            if (Quiet()) return;
            setOptionIndirectly(Option("optPerLine", 1));
            SetChanged(true);
        };
        // Selects the placement to which the edited field belongs: 1 for the window pair, 2 for
        // the data area pair, 0 for Justify. The Quiet test matters most here, because Load fills
        // all of these fields and would end on the wrong option.
        auto place = [this](int option) {
            if (Quiet()) return;
            setOptionIndirectly(Option("optPlacement", option));
            SetChanged(true);
        };
        Text("txtXHorizontal").events.Change = [place] { place(1); };
        Text("txtYVertical").events.Change = [place] { place(1); };
        Text("txtXDate").events.Change = [place] { place(2); };
        Text("txtYValue").events.Change = [place] { place(2); };
        Combo("cboJustify").events.Click = [place] { place(0); };
        Combo("cboRefPoint").events.Click = [this] {
            if (Quiet()) return;
            // A reference point needs a custom placement. From automatic the choice moves to the
            // data area; a custom placement already chosen is kept.
            if (Option("optPlacement", 0).value()) setOptionIndirectly(Option("optPlacement", 2));
            SetChanged(true);
        };
        Option("optPlacement", 0).events.Click = [this] { Edited(); };
        Option("optPlacement", 1).events.Click = [this] {
            if (Quiet()) return;
            SetChanged(true);
            selectAllText(Text("txtXHorizontal"));
        };
        Option("optPlacement", 2).events.Click = [this] {
            if (Quiet()) return;
            SetChanged(true);
            selectAllText(Text("txtXDate"));
        };
        Check("chkMousePlacement").events.Click = [this] {
            // Mouse placement is a setting outside the specification, so only the buttons change
            // and isChanged keeps its value.
            if (!Quiet()) ApplyEnabled(true);
        };
        OnLeaving("txtTextSize", [this] { enforceTextSize(Text("txtTextSize"), form); });
        OnLeaving("txtIconSize", [this] {
            enforceRealText(true, 1, 500, Text("txtIconSize"), TabSpecial, LegendTabs, form);
        });
        // Leaving a coordinate empty is allowed here and refused in Validate, so the user can tab
        // through the pair before filling it.
        for (const char* name : {"txtXHorizontal", "txtYVertical"})
            OnLeaving(name, [this, name] {
                if (Quiet()) return;
                enforceRealText(true, 0, 1, Text(name), TabSpecial, LegendTabs, form);
            });
        OnLeaving("txtXDate", [this] {
            if (!Quiet()) XDate(false);
        });
        OnLeaving("txtYValue", [this] {
            if (Quiet()) return;
            enforceRealText(true, -1e14f, 1e14f, Text("txtYValue"), TabSpecial, LegendTabs, form);
        });
        // Writes the setting on OK and Apply. Cancel doesn't call it, so an unapplied tick is
        // dropped.
        auto mouse = [this] {
            host.state.settings.LegendMouseMove = Check("chkMousePlacement").value() == 1;
        };
        // A failed check returns before anything is written, the mouse setting included, and the
        // dialog stays open.
        form.Get("btnOK").events.Click = [this, mouse] {
            if (isChanged) {
                if (!Validate()) return;
                Store();
                flags |= dlgSpecChanged;
            }
            mouse();
            ui::App().Unload(form);
        };
        form.Get("btnApply").events.Click = [this, mouse] {
            // Apply may have been enabled by the mouse box alone. Then nothing is checked, stored
            // or redrawn, and just the setting is written.
            if (isChanged) {
                if (!Validate()) return;
                Store();
                if (host.apply) host.apply(dlgSpecChanged);
                isChanged = false;
            }
            mouse();
            ApplyEnabled(false);
        };
        form.Get("btnCancel").events.Click = [this] { ui::App().Unload(form); };
        form.Get("btnHelp").events.Click = [this] { ui::ShowHelp(form.help_context_id); };
    }
};

// ---- frmBackground

constexpr std::int16_t Automatic = 32767;
// The order is start X, start Y, end X, end Y. The corners arrays in Load and Store use the same
// order, and the index pairs in Store depend on it.
const char* const CornerBoxes[] = {"txtSXHorizontal", "txtSYVertical", "txtEXHorizontal",
                                   "txtEYVertical"};

// This dialog has no tab strip, so its validation calls pass -1 and 0 for the page and the number
// of tabs.
void DesignBackground(ui::Form& form) {
    form.caption = "Data Background Properties";
    form.border_style = 3;
    form.help_context_id = 63;
    form.Resize(6840, 4320);
    auto& face = FrameAt(form, "fraFace", "Face", 120, 120, 5160, 1240, nullptr);
    ComboAt(form, "cboFacePattern", "&Pattern:", 120, 300, 2400, &face, 900);
    ComboAt(form, "cboFaceColor", "C&olor:", 120, 720, 2400, &face, 900);
    Place<ui::PictureBox>(form, ui::ControlKind::PictureBox, "picFaceColor", 3540, 750, 255, 255,
                          &face);
    auto& placement = FrameAt(form, "fraPlacement", "Placement", 120, 1480, 5160, 1900, nullptr);
    OptionAt(form, "optPlacement", 0, "A&utomatic", 120, 280, 1600, &placement);
    OptionAt(form, "optPlacement", 1, "Cu&stomized", 1800, 280, 1600, &placement);
    Caption(form, "lblHorizontal", "X (Horizontal):", 1200, 680, 1500, &placement);
    Caption(form, "lblVertical", "Y (Vertical):", 2900, 680, 1500, &placement);
    Caption(form, "lblStart", "Sta&rt:", 120, 1000, 1000, &placement);
    Place<ui::TextBox>(form, ui::ControlKind::TextBox, "txtSXHorizontal", 1200, 960, 1200, 315,
                       &placement);
    Place<ui::TextBox>(form, ui::ControlKind::TextBox, "txtSYVertical", 2900, 960, 1200, 315,
                       &placement);
    Caption(form, "lblEnd", "E&nd:", 120, 1420, 1000, &placement);
    Place<ui::TextBox>(form, ui::ControlKind::TextBox, "txtEXHorizontal", 1200, 1380, 1200, 315,
                       &placement);
    Place<ui::TextBox>(form, ui::ControlKind::TextBox, "txtEYVertical", 2900, 1380, 1200, 315,
                       &placement);
    CheckAt(form, "chkMousePlacement", "Allow Placement Using &Mouse", 120, 3500, 3600, nullptr);
    OkCancelApplyHelp(form, 5520, 120);
}

struct BackgroundDialog : ChangeTracking {
    BackgroundDialog(ui::Form& f, PropertyDialogHost& h) : ChangeTracking(f), host(h) {}
    PropertyDialogHost& host;
    // The custom colour behind the combo's choice. It starts the colour picker and is handed to
    // readColorChoice on storing.
    std::int32_t faceColor = 0;

    // Corners are stored in thousandths: 250 is shown as 0.25. An automatic corner shows as an
    // empty box, and Store reads an empty box back as automatic.
    static std::string Shown(std::int16_t value) {
        return value == Automatic ? std::string() : formatGeneral(value / 1000.0);
    }

    void Load() {
        restoreDialogPosition(form);
        fillListWith(Combo("cboFacePattern"), "Same as Bounding Box", facePatternComboEntries());
        fillColorCombo(Combo("cboFaceColor"), "Same as Bounding Box");
        const DataSpecType& d = host.spec.data;
        {
            SuppressScope quiet;
            Check("chkMousePlacement").SetValue(host.state.settings.DataAreaMouseMove ? 1 : 0);
            showListIndex(Combo("cboFacePattern"), optionalIndexCode(d.backgroundFacePattern));
            showColorChoice(d.backgroundFaceColor, Combo("cboFaceColor"), faceColor,
                            form.Get("picFaceColor"));
            const std::int16_t corners[] = {d.areaStartX, d.areaStartY, d.areaEndX, d.areaEndY};
            bool custom = false;
            for (int i = 0; i < 4; ++i) {
                Text(CornerBoxes[i]).SetText(Shown(corners[i]));
                // One fixed corner is enough to show the placement as customized; the other boxes
                // may stay empty.
                custom = custom || corners[i] != Automatic;
            }
            Option("optPlacement", custom ? 1 : 0).SetValue(true);
        }
        // Clears any change marked while the combos were being filled outside the quiet block.
        Opened();
    }

    // Works on a local array and writes to the specification only after every check has passed, so
    // a refused value leaves it as it was.
    bool Store() {
        // With the automatic option these values are stored as they are, whatever text the boxes
        // still show.
        std::int16_t corners[] = {Automatic, Automatic, Automatic, Automatic};
        if (Option("optPlacement", 1).value()) {
            for (int i = 0; i < 4; ++i) {
                auto& box = Text(CornerBoxes[i]);
                if (!validateRealText(true, 0, 1, box, -1, 0, form)) return false;
                // The text was checked to lie between 0 and 1, so the result is at most 1000 and
                // can't be mistaken for the automatic value. "0.25" becomes 250.
                if (!box.text().empty()) corners[i] = roundToInt16(textToDouble(box.text()) * 1000);
            }
            const struct {
                int start, end;
                const char* message;
            } orders[] = {{0, 2, "Ending X coordinate must be greater than starting X"},
                          {1, 3, "Ending Y coordinate must be greater than starting Y"}};
            for (const auto& o : orders) {
                // A pair is compared only when both ends are given, as an automatic end has no
                // position to compare.
                if (corners[o.start] == Automatic || corners[o.end] == Automatic) continue;
                // Equal ends fail too, and the comparison is made after rounding: 0.5001 and
                // 0.5002 both become 500 and are refused.
                if (corners[o.start] < corners[o.end]) continue;
                platform::ShowMessageBox(o.message, form.caption,
                                         platform::BoxOk | platform::BoxIconWarning);
                // The focus goes to the end coordinate, the one the message speaks of.
                layout::Focus(Text(CornerBoxes[o.end]));
                return false;
            }
        }
        DataSpecType& d = host.spec.data;
        d.backgroundFacePattern =
            codeToOptionalIndex(static_cast<std::int16_t>(Combo("cboFacePattern").list_index()));
        d.backgroundFaceColor = readColorChoice(Combo("cboFaceColor"), faceColor);
        d.areaStartX = corners[0];
        d.areaStartY = corners[1];
        d.areaEndX = corners[2];
        d.areaEndY = corners[3];
        host.isDirty = True;
        return true;
    }

    // Reached from the combo's second entry and from the swatch. It marks the change before the
    // picker opens, since by then the selection in the combo has already moved.
    void PickColour() {
        SetChanged(true);
        const std::int32_t chosen = showColors(faceColor);
        // An unchanged colour needs no redraw unless the entry still reads "Select...". In that
        // case the colour is shown although its value is the same, for instance when it was 0 and
        // 0 is picked.
        if (chosen == faceColor && Combo("cboFaceColor").List(1) != "Select...") return;
        faceColor = chosen;
        // Load passes faceColor in this position. A local takes its place here, so the colour just
        // assigned to the field is left alone.
        std::int32_t remembered = 0;
        showColorChoice({True, chosen}, Combo("cboFaceColor"), remembered,
                        form.Get("picFaceColor"));
    }

    // As in the other dialogs, the Unload handler's copy of keep holds the object that the other
    // handlers reach through this.
    void Wire(const std::shared_ptr<BackgroundDialog>& keep) {
        form.events.Load = [this] { Load(); };
        form.events.Unload = [this, keep](bool&) { saveDialogPosition(form); };
        Combo("cboFacePattern").events.Click = [this] {
            if (!Quiet()) SetChanged(true);
        };
        for (int i = 0; i < 2; ++i)
            Option("optPlacement", i).events.Click = [this] {
                if (!Quiet()) SetChanged(true);
            };
        Combo("cboFaceColor").events.Click = [this] {
            if (Quiet()) return;
            // The second entry opens the picker. Any other entry needs no picker, and the swatch
            // goes back to the window background.
            if (Combo("cboFaceColor").list_index() == 1) {
                PickColour();
            } else {
                SetChanged(true);
                form.Get("picFaceColor").back_color = static_cast<ui::Color>(WindowBackground);
            }
        };
        form.Get("picFaceColor").events.Click = [this] {
            // Selects the last entry before the picker opens, then calls PickColour itself, so a
            // click on the swatch leads to the same steps as the combo's own entry.
            setListIndexIndirectly(Combo("cboFaceColor"), Combo("cboFaceColor").list_count() - 1);
            PickColour();
        };
        for (const char* name : CornerBoxes) {
            Text(name).events.Change = [this] {
                if (Quiet()) return;
                // Typing a coordinate selects the customized option; under automatic, Store would
                // ignore the text.
                setOptionIndirectly(Option("optPlacement", 1));
                SetChanged(true);
            };
            Text(name).events.LostFocus = [this, name] {
                // Load's own filling and a move to Cancel skip the check; otherwise a value
                // outside 0 to 1 is dealt with as soon as the field is left.
                if (Quiet() || form.active_control() == &form.Get("btnCancel")) return;
                enforceRealText(true, 0, 1, Text(name), -1, 0, form);
            };
        }
        // Enables Apply without setting isChanged, so that a tick here alone doesn't rewrite the
        // background.
        Check("chkMousePlacement").events.Click = [this] {
            if (!Quiet()) ApplyEnabled(true);
        };
        auto mouse = [this] {
            host.state.settings.DataAreaMouseMove = Check("chkMousePlacement").value() == 1;
        };
        // Store both checks and writes here, so a refusal ends the handler before the mouse
        // setting is written and the form stays open.
        form.Get("btnOK").events.Click = [this, mouse] {
            if (isChanged) {
                if (!Store()) return;
                flags |= dlgSpecChanged;
            }
            mouse();
            ui::App().Unload(form);
        };
        form.Get("btnApply").events.Click = [this, mouse] {
            if (isChanged) {
                if (!Store()) return;
                if (host.apply) host.apply(dlgSpecChanged);
                // Cleared by hand instead of through SetChanged, because the buttons are reset
                // below in either case, also when just the mouse box was ticked.
                isChanged = false;
            }
            mouse();
            ApplyEnabled(false);
        };
        form.Get("btnCancel").events.Click = [this] { ui::App().Unload(form); };
        form.Get("btnHelp").events.Click = [this] { ui::ShowHelp(form.help_context_id); };
    }
};

}  // namespace

// The factory and the dialog object hold host by reference, so it has to outlive the form. The
// same goes for the two functions below.
std::int16_t showShadingDialog(PropertyDialogHost& host) {
    return showPropertyDialog<ShadingDialog>(
        ShadingFormName, [](ui::Form& form) { DesignShading(form); },
        std::function<std::shared_ptr<ShadingDialog>(ui::Form&)>(
            [&host](ui::Form& f) { return std::make_shared<ShadingDialog>(f, host); }));
}

std::int16_t showLegendDialog(PropertyDialogHost& host) {
    return showPropertyDialog<LegendDialog>(
        LegendFormName, [](ui::Form& form) { DesignLegend(form); },
        std::function<std::shared_ptr<LegendDialog>(ui::Form&)>(
            [&host](ui::Form& f) { return std::make_shared<LegendDialog>(f, host); }));
}

std::int16_t showBackgroundDialog(PropertyDialogHost& host) {
    return showPropertyDialog<BackgroundDialog>(
        BackgroundFormName, [](ui::Form& form) { DesignBackground(form); },
        std::function<std::shared_ptr<BackgroundDialog>(ui::Form&)>(
            [&host](ui::Form& f) { return std::make_shared<BackgroundDialog>(f, host); }));
}

// Ties each form name to the function that shows it. All four take the same kind of host and
// return the change bits, so callers can open a dialog by name alone.
void registerDataDialogs(ChartexState& state) {
    registerGraphDialog(state, DataFormName, showDataDialog);
    registerGraphDialog(state, ShadingFormName, showShadingDialog);
    registerGraphDialog(state, LegendFormName, showLegendDialog);
    registerGraphDialog(state, BackgroundFormName, showBackgroundDialog);
}

}  // namespace quorin::chart
