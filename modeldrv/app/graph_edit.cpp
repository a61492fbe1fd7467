// The Edit Graph dialog, EditGraph: two pages of the same place flipped by "&More", filled from
// a chart and applied back to it through the chart's properties.
#include "modeldrv/app/driver_window.h"
#include "modeldrv/app/form_layout.h"
#include "modeldrv/core/panel_file.h"
#include "platform/ui/form.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/ui_app.h"

#include <algorithm>

namespace quorin::modeldrv {

namespace {

// Carries a chart's properties into a modal dialog and back. EditGraph takes a snapshot with
// ReadGraphProperties, has LoadGraphEditor turn it into editor values, and puts these into the
// controls that DesignEditGraph made. The controls are found by name, so the strings in both
// methods must agree. The form's tag tells EditGraph whether the user accepted; only "OK" there
// sends the control values through ApplyGraphEditor and WriteGraphProperties to the chart. The
// flag edit_graph_loading_ keeps the type list's Click handler quiet while the lists are being
// filled.
constexpr int PageLeft = 120;
constexpr int PageTop = 120;
constexpr int PageWidth = 5415;
constexpr int PageHeight = 4860;

// One row of a frame: the label sits 60 twips lower than its box. Rows step by the box height of
// 315, so tops of 210, 525 and 840 stack the boxes edge to edge. The box is returned so that a
// caller can narrow it or attach events.
ui::ComboBox& DropList(ui::Form& form, ui::Control& frame, const char* label_name,
                       const char* caption, const char* name, int top) {
    auto& label = Place<ui::Label>(form, ui::ControlKind::Label, label_name, 120, top + 60, 1095,
                                   255, &frame);
    label.caption = caption;
    auto& box =
        Place<ui::ComboBox>(form, ui::ControlKind::ComboBox, name, 1260, top, 3735, 315, &frame);
    box.style = 2;
    return box;
}

// Uses the same columns and row height as DropList, so text rows and list rows can share a frame,
// as they do in "fraLabels".
ui::TextBox& TitleBox(ui::Form& form, ui::Control& frame, const char* label_name,
                      const char* caption, const char* name, int top) {
    auto& label = Place<ui::Label>(form, ui::ControlKind::Label, label_name, 120, top + 60, 1095,
                                   255, &frame);
    label.caption = caption;
    return Place<ui::TextBox>(form, ui::ControlKind::TextBox, name, 1260, top, 3735, 315, &frame);
}

// The width of 2415 suits a column of boxes on its own; a caller that sets several in a row must
// narrow the box it gets back.
ui::CheckBox& Check(ui::Form& form, ui::Control& frame, const char* name, const char* caption,
                    int left, int top) {
    auto& box =
        Place<ui::CheckBox>(form, ui::ControlKind::Check3D, name, left, top, 2415, 255, &frame);
    box.caption = caption;
    return box;
}

// Replaces the entries and selects `index` only when it is within the new list: with three entries
// 0 to 2 are selected, while -1 or 3 makes no selection call.
void FillList(ui::ComboBox& box, const std::vector<std::string>& entries, int index) {
    box.Clear();
    for (const std::string& entry : entries)
        box.AddItem(entry);
    if (index >= 0 && index < box.list_count()) box.SetListIndex(index);
}

// On is written as -1, and Checked takes any non-zero value as on, so the pair agree on what they
// write and read.
void SetCheck(ui::Form& form, const char* name, bool on) {
    form.Get<ui::CheckBox>(name).SetValue(on ? -1 : 0);
}

bool Checked(ui::Form& form, const char* name) {
    return form.Get<ui::CheckBox>(name).value() != 0;
}

}  // namespace

// Takes a copy that no longer depends on the chart, so EditGraph can compare and restore from it
// after the dialog closes.
graph_properties_type ReadGraphProperties(const chart::Chart& chart) {
    graph_properties_type p;
    p.GraphType = chart.GraphType();
    p.GraphStyle = chart.Style();
    p.GraphTitle = chart.Title();
    p.BottomTitle = chart.BottomTitle();
    p.LeftTitle = chart.LeftTitle();
    p.GridStyle = chart.GridStyle();
    p.Palette = chart.Palette();
    p.Background = chart.Background();
    p.YAxisStyle = chart.YAxisStyle();
    p.YAxisMin = chart.YAxisMin();
    p.YAxisMax = chart.YAxisMax();
    p.YAxisTicks = chart.YAxisTicks();
    p.NumSets = chart.SetCount();
    p.NumPoints = chart.PointCount();
    // One entry per set in set order: WriteGraphProperties uses the position in LegendText as the
    // set number, and LabelText works the same way for points.
    for (int set = 0; set < p.NumSets; ++set)
        p.LegendText.push_back(chart.Legend(set));
    // The sense is turned round here: a chart showing no legend gives true, which makes
    // WriteGraphProperties reset the legends instead of writing their texts.
    p.LegendsReset = !chart.LegendShown();
    for (int point = 0; point < p.NumPoints; ++point)
        p.LabelText.push_back(chart.LabelText(point));
    p.Labels = chart.Labels();
    p.YAxisPos = chart.YAxisPos();
    // A fixed value, not read from the chart; WriteGraphProperties does not write it back.
    p.FontUse = 4;
    p.FontStyle = chart.FontStyle();
    p.ThickLines = chart.ThickLines() ? 1 : 0;
    p.DrawStyle = chart.DrawStyle();
    p.PrintStyle = chart.PrintStyle();
    return p;
}

// Stops at the first setter that refuses its value and returns false, with no rollback of the
// earlier ones. Titles and thick lines have no result that is tested, so they cannot stop it.
bool WriteGraphProperties(chart::Chart& chart, const graph_properties_type& p) {
    // The type goes first and the style is tried only if the type was taken, since the styles on
    // offer depend on the type.
    if (!chart.SetGraphType(p.GraphType) || !chart.SetGraphStyle(p.GraphStyle)) return false;
    chart.SetTitle(p.GraphTitle);
    chart.SetBottomTitle(p.BottomTitle);
    chart.SetLeftTitle(p.LeftTitle);
    if (!chart.SetGridStyle(p.GridStyle) || !chart.SetPalette(p.Palette) ||
        !chart.SetBackground(p.Background))
        return false;
    // The tick count is written only for an axis with given limits, and before the limits
    // themselves; for other axis styles YAxisTicks is ignored.
    if (p.YAxisStyle == chart::kYAxisGiven && !chart.SetYAxisTicks(p.YAxisTicks)) return false;
    if (!chart.SetYAxis(p.YAxisStyle, p.YAxisMin, p.YAxisMax)) return false;
    // Either the legends are reset or each stored text is written; an empty LegendText without the
    // reset leaves the chart's legends alone.
    if (p.LegendsReset) {
        chart.SetDataReset(chart::kResetLegends);
    } else {
        for (std::size_t set = 0; set < p.LegendText.size(); ++set)
            if (!chart.SetLegend(static_cast<int>(set), p.LegendText[set])) return false;
    }
    for (std::size_t point = 0; point < p.LabelText.size(); ++point)
        if (!chart.SetLabelText(static_cast<int>(point), p.LabelText[point])) return false;
    if (!chart.SetLabels(p.Labels) || !chart.SetYAxisPos(p.YAxisPos) ||
        !chart.SetFontStyle(p.FontStyle) || !chart.SetDrawStyle(p.DrawStyle))
        return false;
    chart.SetThickLines(p.ThickLines != 0);
    // A print style outside 0 to 3 is passed over and does not count as a failure: 4 leaves the
    // chart's print style as it is and still returns true, while a refused 2 returns false.
    if (p.PrintStyle >= 0 && p.PrintStyle <= 3 && !chart.SetPrintStyle(p.PrintStyle)) return false;
    return true;
}

// Builds both pages and the button column, then wires the events. The handlers capture the form
// and its controls by reference, so these must live as long as the handlers can run.
void DriverWindow::DesignEditGraph(ui::Form& form) {
    form.caption = "Edit Graph";
    form.border_style = 3;
    // The extra width holds the buttons: they start at 5415 + 360 = 5775 and end at 6870, leaving
    // 240 of the 7110. The height of 5220 leaves 240 below the page, which ends at 4980.
    form.Resize(PageWidth + 1695, PageHeight + 360);

    auto& main = Place<ui::Frame>(form, ui::ControlKind::Panel3D, "pnlMain", PageLeft, PageTop,
                                  PageWidth, PageHeight);
    // The four frames are stacked with gaps of 60: 60 to 915, 975 to 2145, 2205 to 3375 and 3435
    // to 4290. A change in one height means moving all that follow, down to the button at 4380.
    auto& graph =
        Place<ui::Frame>(form, ui::ControlKind::Frame, "fraGraph", 120, 60, 5175, 855, &main);
    graph.caption = "&Graph";
    auto& type = DropList(form, graph, "lblGraphType", "Type:", "cmbGraphType", 210);
    DropList(form, graph, "lblGraphStyle", "Style:", "cmbGraphStyle", 525);
    auto& titles =
        Place<ui::Frame>(form, ui::ControlKind::Frame, "fraTitles", 120, 975, 5175, 1170, &main);
    titles.caption = "&Titles";
    TitleBox(form, titles, "lblGraphTitle", "Graph:", "txtGraphTitle", 210);
    TitleBox(form, titles, "lblBottomTitle", "Bottom:", "txtBottomTitle", 525);
    TitleBox(form, titles, "lblLeftTitle", "Left:", "txtLeftTitle", 840);
    auto& format =
        Place<ui::Frame>(form, ui::ControlKind::Frame, "fraFormat", 120, 2205, 5175, 1170, &main);
    format.caption = "&Format";
    DropList(form, format, "lblGridStyle", "Grid Style:", "cmbGridStyle", 210);
    DropList(form, format, "lblPalette", "Palette:", "cmbPalette", 525);
    DropList(form, format, "lblBackground", "Back Color:", "cmbBackground", 840);
    auto& options =
        Place<ui::Frame>(form, ui::ControlKind::Frame, "fraOptions", 120, 3435, 5175, 855, &main);
    options.caption = "&Options";
    // Two rows of three: the text, then the print boxes.
    Check(form, options, "chk3DItalic", "Italic Text", 120, 240).width = 1740;
    // The widths replace Check's 2415, which would run over the next column: the first column now
    // ends at 120 + 1740 = 1860 and this one starts at 1920.
    Check(form, options, "chk3DBold", "Bold Text", 1920, 240).width = 1500;
    Check(form, options, "chk3DThickLines", "Thick Lines", 3480, 240).width = 1575;
    Check(form, options, "chk3DDrawStyle", "Black and White", 120, 525).width = 1740;
    Check(form, options, "chk3DPrintBorder", "Print Border", 1920, 525).width = 1500;
    Check(form, options, "chk3DPrintColor", "Print Color", 3480, 525).width = 1575;
    auto& more = Place<ui::CommandButton>(form, ui::ControlKind::CommandButton, "btnMore", 4200,
                                          4380, 1095, 375, &main);
    more.caption = "&More";

    auto& more_page = Place<ui::Frame>(form, ui::ControlKind::Panel3D, "pnlMore", PageLeft, PageTop,
                                       PageWidth, PageHeight);
    auto& labels = Place<ui::Frame>(form, ui::ControlKind::Frame, "fraLabels", 120, 60, 5175, 1485,
                                    &more_page);
    labels.caption = "&Labels";
    auto& legend = TitleBox(form, labels, "lblLegend", "Legend:", "txtLegend", 210);
    TitleBox(form, labels, "lblXAxis", "X Axis:", "txtXAxis", 525);
    // The Y range is placed by hand because two boxes share the row: 1260 to 2835, the word
    // between them from 2910, and 3420 to 4995, the same right edge as the full-width boxes.
    auto& y_label =
        Place<ui::Label>(form, ui::ControlKind::Label, "lblYAxis", 120, 900, 1095, 255, &labels);
    y_label.caption = "Y Axis:";
    Place<ui::TextBox>(form, ui::ControlKind::TextBox, "txtYMin", 1260, 840, 1575, 315, &labels);
    auto& to =
        Place<ui::Label>(form, ui::ControlKind::Label, "lblTo", 2910, 900, 420, 255, &labels);
    to.caption = "To";
    Place<ui::TextBox>(form, ui::ControlKind::TextBox, "txtYMax", 3420, 840, 1575, 315, &labels);
    DropList(form, labels, "lblYTicks", "Y Ticks:", "cmbYTicks", 1155).width = 1575;
    auto& shown = Place<ui::Frame>(form, ui::ControlKind::Frame, "fraShow", 120, 1605, 5175, 1335,
                                   &more_page);
    shown.caption = "&Options";
    Check(form, shown, "chk3DLegend", "Show Legend", 120, 240);
    Check(form, shown, "chk3DXLabels", "Show X Axis Labels", 120, 510);
    Check(form, shown, "chk3DYLabels", "Show Y Axis Labels", 120, 780);
    Check(form, shown, "chk3DYAxisPos", "Show Y Axis Left", 120, 1050);
    // Sits at the same spot as "btnMore" on the other page, so repeated clicks flip back and forth
    // without moving the mouse.
    auto& back = Place<ui::CommandButton>(form, ui::ControlKind::CommandButton, "btnMain", 4200,
                                          4380, 1095, 375, &more_page);
    back.caption = "&More";

    auto& ok = Button(form, "btnOK", "OK", PageWidth + 360, 180);
    form.SetDefaultButton(&ok);
    auto& cancel = Button(form, "btnCancel", "Cancel", PageWidth + 360, 660);
    form.SetCancelButton(&cancel);
    auto& panel = Button(form, "btnPanel", "&Panel...", PageWidth + 360, 1140);

    // Clearing the tag makes cancelling the default outcome. The loading flag stays set until
    // Activate, which covers the time in which EditGraph fills the lists, and the page visibility
    // set here is the opposite pair that `flip` depends on.
    form.events.Load = [this, &form, &main, &more_page] {
        CenterForm(form);
        form.tag.clear();
        edit_graph_loading_ = true;
        main.visible = true;
        more_page.visible = false;
        more_page.left = main.left;
        more_page.top = main.top;
    };
    form.events.Activate = [this] { edit_graph_loading_ = false; };
    // Choosing another type replaces the style list and selects its first entry, because the old
    // position belonged to the former type's styles. Without the flag test, a click raised during
    // filling would overwrite the style that EditGraph selects.
    type.events.Click = [this, &form, &type] {
        if (edit_graph_loading_) return;
        FillList(form.Get<ui::ComboBox>("cmbGraphStyle"), GraphStyleEntries(type.list_index()), 0);
    };
    // Toggles both pages instead of setting them, so exactly one shows only as long as they start
    // out opposite.
    const auto flip = [&main, &more_page] {
        main.visible = !main.visible;
        more_page.visible = !more_page.visible;
    };
    // The page is flipped before the focus moves, so that the control receiving it is already
    // visible.
    more.events.Click = [flip, &form, &legend] {
        flip();
        form.SetFocus(legend);
    };
    back.events.Click = [flip, &form, &type] {
        flip();
        form.SetFocus(type);
    };
    // Only marks and hides the form: it must stay loaded, since EditGraph reads the controls after
    // Show returns.
    ok.events.Click = [&form] {
        form.tag = "OK";
        form.Hide();
    };
    // Leaves the tag empty, so EditGraph skips the whole read-back and the chart stays as it was.
    cancel.events.Click = [&form] { form.Hide(); };
    panel.events.Click = [this, &form] { ShowPanels(form, EditGraphPanelId); };
}

// The order matters: the form is loaded first, so that its Load handler has run before the
// controls are filled, and it is shown only once they all hold their values.
void DriverWindow::EditGraph(chart::Chart& chart) {
    ui::Form& form = ui::App().LoadForm(EditGraphFormName);
    const graph_properties_type before = ReadGraphProperties(chart);
    const graph_editor_type editor = LoadGraphEditor(before, view_);
    FillList(form.Get<ui::ComboBox>("cmbGraphType"), editor.types, editor.type_index);
    FillList(form.Get<ui::ComboBox>("cmbGraphStyle"), editor.styles, editor.style_index);
    form.Get<ui::TextBox>("txtGraphTitle").SetText(editor.graph_title);
    form.Get<ui::TextBox>("txtBottomTitle").SetText(editor.bottom_title);
    form.Get<ui::TextBox>("txtLeftTitle").SetText(editor.left_title);
    FillList(form.Get<ui::ComboBox>("cmbGridStyle"), GridStyleEntries(), editor.grid_style);
    FillList(form.Get<ui::ComboBox>("cmbPalette"), PaletteEntries(), editor.palette);
    FillList(form.Get<ui::ComboBox>("cmbBackground"), BackColorEntries(), editor.background);
    form.Get<ui::TextBox>("txtYMin").SetText(editor.y_min);
    form.Get<ui::TextBox>("txtYMax").SetText(editor.y_max);
    FillList(form.Get<ui::ComboBox>("cmbYTicks"), YTickEntries(), editor.y_ticks_index);
    form.Get<ui::TextBox>("txtLegend").SetText(editor.legend);
    form.Get<ui::TextBox>("txtXAxis").SetText(editor.x_axis);
    SetCheck(form, "chk3DLegend", editor.show_legend);
    SetCheck(form, "chk3DXLabels", editor.show_x_labels);
    SetCheck(form, "chk3DYLabels", editor.show_y_labels);
    SetCheck(form, "chk3DYAxisPos", editor.y_axis_left);
    SetCheck(form, "chk3DItalic", editor.italic);
    SetCheck(form, "chk3DBold", editor.bold);
    SetCheck(form, "chk3DThickLines", editor.thick_lines);
    SetCheck(form, "chk3DDrawStyle", editor.black_and_white);
    SetCheck(form, "chk3DPrintBorder", editor.print_border);
    SetCheck(form, "chk3DPrintColor", editor.print_color);
    // The chart's own style selected in the list of its type.
    auto& styles = form.Get<ui::ComboBox>("cmbGraphStyle");
    // A style beyond the list keeps the selection FillList made: with four entries, style 3 is
    // selected here and style 4 is not.
    if (before.GraphStyle >= 0 && before.GraphStyle < styles.list_count())
        styles.SetListIndex(before.GraphStyle);
    form.Show(true);
    if (form.tag == "OK") {
        // Starts from the loaded editor values, so anything without a control of its own keeps its
        // value.
        graph_editor_type edited = editor;
        edited.type_index = form.Get<ui::ComboBox>("cmbGraphType").list_index();
        // A list with no selection reports -1, which is turned into 0, the first entry; the other
        // lists below are treated alike.
        edited.style_index = std::max(0, styles.list_index());
        edited.graph_title = form.Get<ui::TextBox>("txtGraphTitle").text();
        edited.bottom_title = form.Get<ui::TextBox>("txtBottomTitle").text();
        edited.left_title = form.Get<ui::TextBox>("txtLeftTitle").text();
        edited.grid_style = std::max(0, form.Get<ui::ComboBox>("cmbGridStyle").list_index());
        edited.palette = std::max(0, form.Get<ui::ComboBox>("cmbPalette").list_index());
        edited.background = std::max(0, form.Get<ui::ComboBox>("cmbBackground").list_index());
        edited.y_min = form.Get<ui::TextBox>("txtYMin").text();
        edited.y_max = form.Get<ui::TextBox>("txtYMax").text();
        edited.y_ticks_index = std::max(0, form.Get<ui::ComboBox>("cmbYTicks").list_index());
        edited.legend = form.Get<ui::TextBox>("txtLegend").text();
        edited.x_axis = form.Get<ui::TextBox>("txtXAxis").text();
        edited.show_legend = Checked(form, "chk3DLegend");
        edited.show_x_labels = Checked(form, "chk3DXLabels");
        edited.show_y_labels = Checked(form, "chk3DYLabels");
        edited.y_axis_left = Checked(form, "chk3DYAxisPos");
        edited.italic = Checked(form, "chk3DItalic");
        edited.bold = Checked(form, "chk3DBold");
        edited.thick_lines = Checked(form, "chk3DThickLines");
        edited.black_and_white = Checked(form, "chk3DDrawStyle");
        edited.print_border = Checked(form, "chk3DPrintBorder");
        edited.print_color = Checked(form, "chk3DPrintColor");
        // Starts from the snapshot, so properties the editor does not change are written back with
        // their old values.
        graph_properties_type applied = before;
        // What was applied before a failing step stays on the chart.
        const bool whole = ApplyGraphEditor(edited, applied, view_);
        // Runs even when ApplyGraphEditor reports a failure, so the changes it did make still
        // reach the chart. The redraw below is asked for only when both steps succeeded.
        const bool written = WriteGraphProperties(chart, applied);
        if (!whole || !written || !chart.SetDrawMode(chart::kDrawModeRedraw))
            ShowError("Cannot Draw Graph", ProgramTitle);
    }
    // OK and Cancel merely hide the form, so it is unloaded here for both, and the next edit
    // begins with a fresh Load.
    if (ui::Form* shown = ui::App().FindForm(EditGraphFormName)) ui::App().Unload(*shown);
}

}  // namespace quorin::modeldrv
