// frmData, the data dialog over its working model, and frmFunction, laid out in twips. The
// model (data_model.*) holds the groups, positions and slots; this file shows it, turns the
// user's edits into model changes, and stores through the model on OK and Apply.
#include "graph/editor/data_dialogs.h"

#include <map>
#include <memory>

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
#include "graph/editor/quorin_connection.h"
#include "graph/editor/selection.h"
#include "graph/editor/session_dialogs.h"
#include "graph/editor/zoom_move_dialogs.h"
#include "platform/ui/form.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/message_box.h"
#include "platform/ui/services.h"
#include "platform/ui/ui_app.h"

namespace quorin::chart {

using layout::Button;
using layout::Caption;
using layout::Place;

// Edits a graph's data groups and series in one modal dialog, and puts a function around an
// expression, or takes it off, in a smaller one. Controls are found by name, so the layout
// functions, the style tables and the handlers depend on the same strings. An edit goes from a
// control's event into a working model and marks the dialog changed; the graph record is written
// at OK or Apply, after the fields are checked. Filling the controls can raise the same events, so
// handlers return early meanwhile. The table below is indexed by list position in getFunction().
const std::array<DataFunction, 20>& dataFunctions() {
    static const std::array<DataFunction, 20> table = {{
        {"Simple Difference", "DIFF"},
        {"Annual Difference", "DIFFYA"},
        {"Logarithmic Difference", "DLOG"},
        {"Logarithmic Difference(Annual)", "DLOGYA"},
        {"Exponential Base E", "EXP"},
        {"Natural Logarithm", "LOG"},
        {"Maximum Value", "MAX"},
        {"Average", "MEAN"},
        {"Median Value", "MEDIAN"},
        {"Minimum Value", "MIN"},
        {"Missing", "MISSING"},
        {"Percent Change", "PCH"},
        {"Percent Change Year Ago", "PCHYA"},
        {"Round to Nearest Integer", "ROUND"},
        {"Simple Annual Growth Rate", "SAR"},
        {"Square Root", "SQRT"},
        {"Standard Deviation", "STD"},
        {"Variance", "VARIANCE"},
        {"Year-to-date Averate", "YTDMEAN"},
        {"Year-to-date Sum", "YTDSUM"},
    }};
    return table;
}

// Splits an expression that is one call from end to end: "LOG(GDP)" gives the name LOG and the
// inner text GDP. When it is not such a call, found stays false and inner is the whole expression.
// The name is not looked up in dataFunctions().
EnclosingFunction findEnclosingFunction(const std::string& expression) {
    EnclosingFunction found;
    found.inner = expression;
    const std::size_t open = expression.find('(');
    // The order of the tests matters: an empty expression has no bracket and returns before back()
    // is reached, which needs at least one character. A bracket at place 0, as in "(GDP)", has no
    // name before it.
    if (open == std::string::npos || open == 0 || expression.back() != ')') return found;
    // The first "(" must be the one the final ")" closes.
    int depth = 0;
    for (std::size_t i = open; i < expression.size(); ++i) {
        if (expression[i] == '(') ++depth;
        // In "A(x)+B(y)" the depth falls to 0 at place 3 of 9 characters, so the first bracket
        // does not enclose the rest and the expression is not one call.
        if (expression[i] == ')' && --depth == 0 && i + 1 != expression.size()) return found;
    }
    // Catches a missing bracket: "LOG((GDP)" ends in ")" but still has depth 1 here.
    if (depth != 0) return found;
    found.found = true;
    found.name = expression.substr(0, open);
    // The 2 stands for the two brackets. "LOG(GDP)" has 8 characters with the bracket at 3, so 8 -
    // 3 - 2 = 3 characters are taken from place 4. "F()" gives an empty inner text.
    found.inner = expression.substr(open + 1, expression.size() - open - 2);
    return found;
}

namespace {

// ---- frmFunction

void DesignFunction(ui::Form& form) {
    form.caption = "Data Function";
    form.border_style = 3;
    form.help_context_id = 32;
    form.Resize(5400, 4680);
    Caption(form, "lblExpression", "For expression:", 120, 120, 1400);
    // Left empty here; getFunction() fills it with the expression before the dialog is shown.
    Caption(form, "lblTxtExpression", "", 1560, 120, 3600);
    auto& transform = Place<ui::OptionButton>(form, ui::ControlKind::OptionButton, "optFunction",
                                              120, 480, 3000, 300);
    transform.caption = "Transform using function:";
    Place<ui::ListBox>(form, ui::ControlKind::ListBox, "lstFunction", 360, 840, 3000, 2700);
    auto& remove = Place<ui::OptionButton>(form, ui::ControlKind::OptionButton, "optRemove", 120,
                                           3660, 2000, 300);
    remove.caption = "Remove function:";
    // Hidden until getFunction() finds a function around the expression and has a name to show.
    Caption(form, "lblTxtFunction", "", 2160, 3690, 2000).visible = false;
    auto& ok = Button(form, "btnOK", "OK", 4080, 480);
    // Enter then presses OK and Escape presses Cancel. Button() hands back a plain control, so the
    // cast is needed to reach these two settings.
    static_cast<ui::CommandButton&>(ok).SetDefault(true);
    static_cast<ui::CommandButton&>(Button(form, "btnCancel", "Cancel", 4080, 960)).SetCancel(true);
}

// State and handlers of the function dialog. Its ways of closing hide the form and leave the
// answer in result, because getFunction() still has to read the option buttons and the list
// afterwards.
struct FunctionDialog {
    explicit FunctionDialog(ui::Form& f) : form(f) {}
    ui::Form& form;
    bool result = false;
    std::int16_t flags = 0;

    ui::OptionButton& Option(const char* name) { return form.Get<ui::OptionButton>(name); }
    ui::ListBox& List() { return form.Get<ui::ListBox>("lstFunction"); }

    void Wire(const std::shared_ptr<FunctionDialog>& keep) {
        // Fills the list in table order, which getFunction() relies on when it turns the list
        // position back into a function.
        form.events.Load = [this] {
            restoreDialogPosition(form);
            for (const DataFunction& f : dataFunctions())
                List().AddItem(f.text);
        };
        // The captured pointer keeps this object alive for as long as the form holds its handlers;
        // the other handlers capture a bare this and depend on it.
        form.events.Unload = [this, keep](bool&) { saveDialogPosition(form); };
        // The close box is Cancel, and the form stays loaded for its caller.
        form.events.QueryUnload = [this](bool& cancel, int mode) {
            // Mode 0 is the user's close box. Other modes go through, otherwise the Unload() at
            // the end of getFunction() would be cancelled too.
            if (mode != 0) return;
            cancel = true;
            result = false;
            form.Hide();
        };
        form.Get("btnOK").events.Click = [this] {
            result = true;
            form.Hide();
        };
        form.Get("btnCancel").events.Click = [this] {
            result = false;
            form.Hide();
        };
        List().events.DblClick = [this] {
            // The option must be set back to the function, because getFunction() looks at the
            // remove option first and would otherwise strip a function instead of applying the one
            // double-clicked.
            Option("optFunction").SetValue(true);
            result = true;
            form.Hide();
        };
    }
};

}  // namespace

// Shows the function dialog for an expression and rewrites it in place. After Cancel it answers
// false and the text is as it was.
bool getFunction(std::string& expression) {
    // The registered callback may outlive this call, so it holds a shared slot by value and not a
    // reference to a local. The slot is filled when LoadForm() builds the form.
    auto dialog = std::make_shared<std::shared_ptr<FunctionDialog>>();
    ui::App().RegisterForm(FunctionFormName, [dialog](ui::Form& form) {
        DesignFunction(form);
        *dialog = std::make_shared<FunctionDialog>(form);
        (*dialog)->Wire(*dialog);
    });
    ui::Form& form = ui::App().LoadForm(FunctionFormName);
    FunctionDialog& f = **dialog;
    form.Get("lblTxtExpression").caption = expression;
    // Works only once the form is loaded, since the list gets its entries in the Load handler. The
    // first function is preselected so that a plain OK has something to apply.
    f.List().SetListIndex(0);
    const EnclosingFunction enclosing = findEnclosingFunction(expression);
    f.Option("optFunction").SetValue(true);
    // Removing is offered only for an expression that is one call; for another one there would be
    // no inner text to go back to.
    f.Option("optRemove").SetEnabled(enclosing.found);
    form.Get("lblTxtFunction").caption = enclosing.name;
    form.Get("lblTxtFunction").visible = enclosing.found;
    f.result = false;
    // Modal: the call comes back once a handler has hidden the form, with the controls still
    // holding the user's choice.
    form.Show(true);
    const bool confirmed = f.result;
    if (confirmed) {
        if (f.Option("optRemove").value()) {
            expression = enclosing.inner;
        } else {
            // A list with nothing chosen gives -1, which would become a huge index when made
            // unsigned, so it counts as the first row. With row 5, "GDP" becomes "LOG(GDP)".
            const int at = std::max(0, f.List().list_index());
            expression = std::string(dataFunctions()[static_cast<std::size_t>(at)].word) + "(" +
                         expression + ")";
        }
    }
    // The form was merely hidden, so it is unloaded here, which also saves its position; the test
    // covers a form that is already gone.
    if (form.loaded()) ui::App().Unload(form);
    return confirmed;
}

namespace {

// ---- frmData

constexpr int DataTabs = 4;
// These follow the order of the captions given to tabProperties in DesignData(). The page numbers
// of the controls and the tab in FieldChecks use them as well.
constexpr int TabPlot = 0, TabFormat = 1, TabStyle = 2, TabGeneral = 3;

// The list position is what is stored as GroupType, and ShowStylePanels() tests for 0, 1 and 3, so
// new kinds can only go at the end.
const char* const GroupKinds[] = {"Lines", "Markers", "Ticks", "Bars", "Clustered Ticks"};
// Stored by position as LineType; position 1 is the one that also brings up the marker panel.
const char* const LineKinds[] = {"Straight", "Straight with Markers",   "Stepped", "Smoothed",
                                 "Stacked",  "Stacked with Shaded Area"};
const char* const BarKinds[] = {"Clustered", "Overlaid", "Stacked", "Overclipped"};

// Places the controls and gives them names; it sets no values and no handlers. A control renamed
// here must be renamed in the tables and handlers below, which look it up by text while the
// program runs.
void DesignData(ui::Form& form) {
    form.caption = "Data Properties";
    form.border_style = 3;
    form.help_context_id = 7;
    form.Resize(10320, 7560);
    auto& tree =
        Place<ui::TreeView>(form, ui::ControlKind::TreeView, "treeData", 120, 120, 3000, 5760);
    (void)tree;
    auto& group = Place<ui::Frame>(form, ui::ControlKind::Frame, "fraGroup", 120, 6000, 3000, 780);
    group.caption = "Group";
    Button(form, "btnGroupInsert", "In&sert", 120, 300, 1320, &group);
    Button(form, "btnGroupDelete", "De&lete", 1560, 300, 1320, &group);

    auto& series =
        Place<ui::Frame>(form, ui::ControlKind::Frame, "fraSeries", 3240, 120, 5520, 2280);
    series.caption = "Series";
    Caption(form, "lblExpression", "Name or &Expression:", 120, 260, 2400, &series);
    Place<ui::TextBox>(form, ui::ControlKind::TextBox, "txtExpression", 120, 500, 4680, 315,
                       &series);
    Button(form, "btnIndex", "&Index...", 120, 900, 1100, &series);
    Button(form, "btnFunction", "&Function...", 1300, 900, 1100, &series);
    Button(form, "btnMove", "&Move...", 2480, 900, 1100, &series);
    // The caption is a single byte meant for the Wingdings font set on the next line, so caption
    // and font belong together.
    auto& up = Button(form, "btnUp", "\xE9", 3720, 900, 480, &series);
    up.font.name = "Wingdings";
    auto& down = Button(form, "btnDown", "\xEA", 4280, 900, 480, &series);
    down.font.name = "Wingdings";
    Caption(form, "lblCaption", "Legend &Caption:", 120, 1380, 1400, &series);
    Place<ui::TextBox>(form, ui::ControlKind::TextBox, "txtCaption", 1560, 1340, 2280, 315,
                       &series);
    Place<ui::CheckBox>(form, ui::ControlKind::CheckBox, "chkDraw", 3960, 1360, 840, 300, &series)
        .caption = "Draw";
    Button(form, "btnInsert", "I&nsert", 120, 1780, 1100, &series);
    Button(form, "btnDelete", "&Delete", 1300, 1780, 1100, &series);
    Button(form, "btnNext", "Ne&xt", 2480, 1780, 1100, &series);

    auto& tabs = Place<ui::TabStrip>(form, ui::ControlKind::TabStrip, "tabProperties", 3240, 2520,
                                     5520, 4260);
    tabs.tabs = {"Plot Style", "Anno. Format", "Anno. Style", "General"};
    auto combo = [&](const char* name, const char* label, int left, int top, int width,
                     ui::Control* in, int lw = 1000) -> ui::ComboBox& {
        // The label's name is made from the box's name: the three-letter prefix is replaced, so
        // cboType gets lblType. Names passed in need a prefix of exactly three letters.
        Caption(form, std::string("lbl") + (name + 3), label, left, top + 40, lw, in);
        auto& box = Place<ui::ComboBox>(form, ui::ControlKind::ComboBox, name, left + lw, top,
                                        width, 315, in);
        box.style = 2;
        return box;
    };
    auto text = [&](const char* name, const char* label, int left, int top, int width,
                    ui::Control* in, int lw = 1000, int page = -1) -> ui::TextBox& {
        // Label and box get the same page, so that they appear and vanish together when the tab
        // changes.
        Caption(form, std::string("lbl") + (name + 3), label, left, top + 40, lw, in, page);
        return Place<ui::TextBox>(form, ui::ControlKind::TextBox, name, left + lw, top, width, 315,
                                  in, -1, page);
    };
    auto frame = [&](const char* name, const char* caption, int left, int top, int width,
                     int height, ui::Control* in, int page = -1) -> ui::Frame& {
        auto& f = Place<ui::Frame>(form, ui::ControlKind::Frame, name, left, top, width, height, in,
                                   -1, page);
        f.caption = caption;
        return f;
    };
    // Picture boxes serve as containers, so ShowStylePanels() can show or hide a whole set of
    // controls with one flag.
    auto panel = [&](const char* name, int left, int top, int width, int height, ui::Control* in,
                     int page = -1) -> ui::Control& {
        return Place<ui::PictureBox>(form, ui::ControlKind::PictureBox, name, left, top, width,
                                     height, in, -1, page);
    };
    auto colour = [&](const char* suffix, int left, int top, ui::Control* in) {
        // Makes a label, a swatch and a button from one suffix. The rows of StyleColours hold the
        // same suffixes, and ShowStyle() and PickColour() rebuild the names from them.
        Caption(form, std::string("lbl") + suffix, "C&olor:", left, top + 40, 700, in);
        Place<ui::PictureBox>(form, ui::ControlKind::PictureBox, std::string("pic") + suffix,
                              left + 720, top + 30, 255, 255, in);
        Button(form, std::string("cmd") + suffix, "", left + 1020, top, 1000, in);
    };

    // Plot Style
    auto& style = frame("fraStyle", "Group", 120, 420, 4680, 1500, &tabs, TabPlot);
    combo("cboType", "&Type:", 120, 260, 1500, &style, 700);
    Caption(form, "lblYAxis", "&Y Axis:", 2460, 300, 700, &style);
    // Index 0 is the left axis and 1 the right; the handlers store that index as YAxis, so the
    // order is part of the record.
    Place<ui::OptionButton>(form, ui::ControlKind::OptionButton, "optYAxis", 3180, 280, 700, 300,
                            &style, 0)
        .caption = "Left";
    Place<ui::OptionButton>(form, ui::ControlKind::OptionButton, "optYAxis", 3900, 280, 700, 300,
                            &style, 1)
        .caption = "Right";
    // The line and bar panels have the same place and size, which works because a group has one
    // kind and at most one of them is visible.
    auto& lineGroup = panel("picLineGroup", 120, 680, 4440, 780, &style);
    combo("cboLineType", "Line Ty&pe:", 0, 0, 2600, &lineGroup);
    auto& barGroup = panel("picBarGroup", 120, 680, 4440, 780, &style);
    combo("cboBarType", "Bar Ty&pe:", 0, 0, 1800, &barGroup);
    // Bar root and bar gap sit in the group's panel but are values of the whole graph:
    // ShowGeneral() and StoreGeneral() handle them, not the group.
    text("txtBarRoot", "Bar &Root:", 0, 400, 900, &barGroup);
    text("txtBarGap", "Bar &Gap:", 2100, 400, 900, &barGroup, 800);

    auto& line = panel("picLine", 120, 2000, 2400, 1500, &tabs, TabPlot);
    auto& lineFrame = frame("fraLine", "Line", 0, 0, 2360, 1500, &line);
    combo("cboLinePattern", "&Pattern:", 120, 260, 1200, &lineFrame, 900);
    combo("cboLineWeight", "&Weight:", 120, 640, 1200, &lineFrame, 900);
    colour("LineColor", 120, 1040, &lineFrame);
    auto& marker = panel("picMarker", 2600, 2000, 2200, 1120, &tabs, TabPlot);
    auto& markerFrame = frame("fraMarker", "Marker", 0, 0, 2160, 1120, &marker);
    combo("cboMarkerSymbol", "Sym&bol:", 120, 260, 1100, &markerFrame, 820);
    text("txtMarkerHeight", "Hei&ght:", 120, 660, 700, &markerFrame, 820);
    // Takes the same corner as picLine above; the kind of group decides which of the two is seen.
    auto& bar = panel("picBar", 120, 2000, 4680, 1500, &tabs, TabPlot);
    auto& edge = frame("fraEdge", "Edge", 0, 0, 2300, 1500, &bar);
    combo("cboEdgePattern", "Pattern:", 120, 260, 1200, &edge, 900);
    combo("cboEdgeWeight", "Weight:", 120, 640, 1200, &edge, 900);
    colour("EdgeColor", 120, 1040, &edge);
    auto& face = frame("fraFace", "Face", 2380, 0, 2300, 1500, &bar);
    combo("cboFacePattern", "Pattern:", 120, 260, 1200, &face, 900);
    colour("FaceColor", 120, 1040, &face);

    // Anno. Format
    auto& format = panel("picNoteFormat", 120, 420, 4680, 3600, &tabs, TabFormat);
    auto& placement = frame("fraPlacement", "Placement", 0, 0, 4680, 1100, &format);
    Place<ui::CheckBox>(form, ui::ControlKind::CheckBox, "chkDrawNote", 120, 260, 3000, 300,
                        &placement)
        .caption = "Draw Anno&tations";
    combo("cboPosition", "&Position:", 120, 640, 2400, &placement);
    auto& numbers = frame("fraFormat", "Format", 0, 1200, 4680, 2000, &format);
    text("txtDecimals", "Decimals&:", 120, 280, 700, &numbers);
    text("txtPrefix", "P&refix:", 120, 680, 1600, &numbers);
    text("txtSuffix", "S&uffix:", 120, 1080, 1600, &numbers);
    Place<ui::CheckBox>(form, ui::ControlKind::CheckBox, "chkFixFirst", 120, 1500, 3600, 300,
                        &numbers)
        .caption = "Prefix/Suffix First Point &Only";

    // Anno. Style
    auto& noteStyle = panel("picNoteStyle", 120, 420, 4680, 3700, &tabs, TabStyle);
    auto& textFrame = frame("fraText", "Text", 0, 0, 4680, 1900, &noteStyle);
    Caption(form, "lblFont", "Fon&t:", 120, 300, 700, &textFrame);
    // Placed directly and not through combo(), so it does not get that helper's style. Its text is
    // read as well as its list, and both Change and Click are wired.
    Place<ui::ComboBox>(form, ui::ControlKind::ComboBox, "cboFont", 840, 260, 2400, 315,
                        &textFrame);
    Caption(form, "lblFontStyle", "Style:", 120, 680, 700, &textFrame);
    Place<ui::CheckBox>(form, ui::ControlKind::CheckBox, "chkBold", 840, 660, 900, 300, &textFrame)
        .caption = "&Bold";
    Place<ui::CheckBox>(form, ui::ControlKind::CheckBox, "chkItalic", 1800, 660, 900, 300,
                        &textFrame)
        .caption = "I&talic";
    text("txtTextSize", "Si&ze:", 3000, 640, 600, &textFrame, 540);
    Place<ui::CheckBox>(form, ui::ControlKind::CheckBox, "chkTextOverride", 120, 1040, 3600, 300,
                        &textFrame)
        .caption = "Graph Font && Style &Override";
    combo("cboTextColor", "C&olor:", 120, 1420, 1800, &textFrame, 720);
    Place<ui::PictureBox>(form, ui::ControlKind::PictureBox, "picTextColor", 2700, 1450, 255, 255,
                          &textFrame);
    auto& noteEdge = frame("fraNoteEdge", "Edge", 0, 2000, 2300, 1500, &noteStyle);
    combo("cboNoteEdgePattern", "Pattern:", 120, 260, 1200, &noteEdge, 900);
    combo("cboNoteEdgeWeight", "Weight:", 120, 640, 1200, &noteEdge, 900);
    colour("NoteEdgeColor", 120, 1040, &noteEdge);
    auto& noteFace = frame("fraNoteFace", "Face", 2380, 2000, 2300, 1500, &noteStyle);
    combo("cboNoteFacePattern", "Pattern:", 120, 260, 1200, &noteFace, 900);
    colour("NoteFaceColor", 120, 1040, &noteFace);

    // General
    Place<ui::CheckBox>(form, ui::ControlKind::CheckBox, "chkIgnoreMissing", 240, 520, 3000, 300,
                        &tabs, -1, TabGeneral)
        .caption = "Ignore Missing &Values";
    auto& markerDefault =
        frame("fraMarkerDefault", "Marker Default", 240, 960, 3000, 800, &tabs, TabGeneral);
    text("txtMarkerHeightDefault", "Hei&ght:", 120, 300, 800, &markerDefault);

    OkCancelApplyHelp(form, 9000, 240);
}

// The style combo boxes and the StyleInfo member each shows.
struct StyleCombo {
    const char* name;
    // A pointer to the member lets ShowStyle() read and the Click handlers write the same field
    // from one table row, so a new combo box needs a row here and no handler of its own.
    std::int16_t StyleInfo::*member;
    // True for the fields of the annotation: editing one of them also switches the drawing of
    // annotations on.
    bool annotation;
};
// The list position is stored as it stands, so the order of entries that Load() puts into each box
// is also the meaning of the stored number.
constexpr StyleCombo StyleCombos[] = {
    {"cboLinePattern", &StyleInfo::LinePattern, false},
    {"cboLineWeight", &StyleInfo::LineWeight, false},
    {"cboMarkerSymbol", &StyleInfo::MarkerSymbol, false},
    {"cboEdgePattern", &StyleInfo::EdgePattern, false},
    {"cboEdgeWeight", &StyleInfo::EdgeWeight, false},
    {"cboFacePattern", &StyleInfo::FacePattern, false},
    {"cboPosition", &StyleInfo::NotePosition, true},
    {"cboNoteEdgePattern", &StyleInfo::NoteEdgePattern, true},
    {"cboNoteEdgeWeight", &StyleInfo::NoteEdgeWeight, true},
    {"cboNoteFacePattern", &StyleInfo::NoteFacePattern, true},
};
struct StyleNumber {
    const char* name;
    // Both rows are annotation fields, and their shared Change handler therefore switches the
    // drawing of annotations on.
    std::int16_t StyleInfo::*member;
};
constexpr StyleNumber StyleNumbers[] = {{"txtDecimals", &StyleInfo::NoteDecimals},
                                        {"txtTextSize", &StyleInfo::NoteTextSize}};
struct StyleColour {
    const char* suffix;
    std::int32_t StyleInfo::*member;
};
constexpr StyleColour StyleColours[] = {{"LineColor", &StyleInfo::LineColor},
                                        {"EdgeColor", &StyleInfo::EdgeColor},
                                        {"FaceColor", &StyleInfo::FaceColor},
                                        {"NoteEdgeColor", &StyleInfo::NoteEdgeColor},
                                        {"NoteFaceColor", &StyleInfo::NoteFaceColor}};

// A field check: refused below `min` (or at it when `strict`) or beyond the 16-bit range.
struct FieldCheck {
    const char* name;
    const char* message;
    // The tab that Refuse() brings to the front, so the user can see the field at fault.
    int tab;
    double min;
    // Decides whether the floor itself is allowed: with a floor of 0, zero decimals pass but a
    // text size of 0 is refused.
    bool strict;
};
// The rows are checked from top to bottom and the first failure stops the check, so their order
// decides which message the user sees first.
constexpr FieldCheck FieldChecks[] = {
    {"txtBarGap", "Invalid Bar Gap", TabPlot, 0, false},
    {"txtMarkerHeight", "Invalid Marker Height", TabPlot, 0, false},
    {"txtDecimals", "Invalid Annotations Decimals", TabFormat, 0, false},
    {"txtTextSize", "Invalid Annotation Text Size", TabStyle, 0, true},
    {"txtMarkerHeightDefault", "Invalid Default Marker Height", TabGeneral, 0, true},
};

// Connects the form with the working model. The model's cursor says which group or position is
// shown; edits go to that node, and structure changes rebuild the tree from the model.
struct DataDialog {
    DataDialog(ui::Form& f, PropertyDialogHost& h) : form(f), host(h) {}
    ui::Form& form;
    PropertyDialogHost& host;
    // The dialog's own copy of the data, filled in Load(). Edits stay here until Apply() stores
    // them, which is why Cancel only has to unload the form.
    DataDialogState work;
    // True while ShowSelection() fills the controls; handlers test it so that showing a value does
    // not count as an edit.
    bool isUpdating = false;
    // Collects the change flags of OK. The Apply button uses a variable of its own and passes its
    // flags on at once.
    std::int16_t flags = 0;
    // Tree keys of the model's nodes; the model's own key text is each node's tag.
    std::map<std::string, DataNode> nodes;

    DataModel& model() { return work.model; }
    ui::TextBox& Text(const char* name) { return form.Get<ui::TextBox>(name); }
    ui::ComboBox& Combo(const char* name) { return form.Get<ui::ComboBox>(name); }
    ui::CheckBox& Check(const char* name) { return form.Get<ui::CheckBox>(name); }
    ui::TreeView& Tree() { return form.Get<ui::TreeView>("treeData"); }
    ui::TabStrip& Tabs() { return form.Get<ui::TabStrip>("tabProperties"); }

    void Message(const std::string& text) {
        platform::ShowMessageBox(text, form.caption, platform::BoxOk);
    }
    DataModel::MessageSink Sink() {
        return [this](const std::string& text) { Message(text); };
    }

    static std::string TreeKey(DataNode node) {
        // A group gets a key such as "g1_-1" and its third position "s1_2". The key is made of
        // places, so after an insert, a move or a delete it may mean another node.
        return (node.series < 0 ? "g" : "s") + std::to_string(node.group) + "_" +
               std::to_string(node.series);
    }

    // The tree shows the model afresh and selects its cursor.
    void ShowTree() {
        ui::TreeView& tree = Tree();
        // Tree and map are emptied together, because keys left over from the earlier order would
        // lead clicks to the wrong node.
        tree.ClearNodes();
        nodes.clear();
        const auto& groups = model().groups();
        for (int g = 0; g < static_cast<int>(groups.size()); ++g) {
            const DataNode group{g, -1};
            // The group's node has to exist before its positions, which name it as their parent.
            auto& node = tree.AddNode("", TreeKey(group), model().text(group));
            node.tag = model().key(group);
            node.expanded = true;
            nodes[TreeKey(group)] = group;
            for (int s = 0; s < static_cast<int>(groups[g].positions.size()); ++s) {
                const DataNode position{g, s};
                tree.AddNode(TreeKey(group), TreeKey(position), model().text(position)).tag =
                    model().key(position);
                nodes[TreeKey(position)] = position;
            }
        }
        // A cursor group below 0 means there is no node to select; ShowSelection() still runs, to
        // empty and disable the controls.
        if (model().cursor().group >= 0) tree.SetSelected(TreeKey(model().cursor()));
        ShowSelection();
    }

    void Select(DataNode node) {
        model().select(node);
        ShowTree();
    }

    void SetChanged() {
        // Makes Apply() check and store the fields. The button's caption goes back to Cancel
        // because Apply had turned it to Close, and there is now something to give up again.
        work.isChanged = true;
        form.Get("btnApply").SetEnabled(true);
        form.Get("btnCancel").caption = "Cancel";
    }
    void DefaultTo(const char* button) {
        // Moves the Enter key to the likely next step: edits of a series make it Next, edits of
        // style, group or graph make it OK. The name must be that of a command button, since the
        // cast is not checked.
        static_cast<ui::CommandButton&>(form.Get(button)).SetDefault(true);
    }

    // A cursor on a group has series -1, so this is false for a group as well as for an empty
    // model.
    bool HasSeries() const { return work.model.cursor().series >= 0; }
    bool InXAxisGroup() {
        const DataNode c = model().cursor();
        return c.group >= 0 && model().groupInfo(c.group).XAxis;
    }

    void ShowSelection() {
        if (isUpdating) return;
        // Set by hand and cleared on the last line, so a return added in between would leave the
        // handlers ignoring the user's edits.
        isUpdating = true;
        SuppressScope quiet;
        const DataNode c = model().cursor();
        if (HasSeries()) {
            const SeriesInfo& s = model().seriesInfo(c);
            Text("txtExpression").SetText(s.Expression);
            // The whole expression is selected, so that typing replaces it.
            Text("txtExpression").SetSelStart(0);
            Text("txtExpression").SetSelLength(static_cast<int>(s.Expression.size()));
            Text("txtCaption").SetText(s.Caption);
            Check("chkDraw").SetValue(s.Drawn ? 1 : 0);
        } else {
            Text("txtExpression").SetText("");
            Text("txtCaption").SetText("");
            Check("chkDraw").SetValue(0);
        }
        // The model decides what the cursor allows; the four loops only carry its flags over to
        // the controls.
        const DataModel::Enabling e = model().enabling();
        for (const char* name :
             {"lblExpression", "txtExpression", "btnIndex", "btnFunction", "btnDelete"})
            form.Get(name).SetEnabled(e.series);
        for (const char* name : {"chkDraw", "lblCaption", "txtCaption"})
            form.Get(name).SetEnabled(e.plotSeries);
        for (const char* name : {"btnMove", "btnUp", "btnDown"})
            form.Get(name).SetEnabled(e.namedSeries);
        for (const char* name : {"btnInsert", "btnNext", "btnGroupDelete"})
            form.Get(name).SetEnabled(e.anyNode);
        // The order counts: ShowStylePanels() reads the kind from the combo boxes that ShowGroup()
        // has just set.
        ShowGroup();
        ShowStylePanels();
        if (HasSeries()) ShowStyle(model().styleInfo(c));
        isUpdating = false;
    }

    void ShowGroup() {
        const DataNode c = model().cursor();
        form.Get("fraStyle").visible = c.group >= 0;
        auto& left = form.Get<ui::OptionButton>("optYAxis", 0);
        auto& right = form.Get<ui::OptionButton>("optYAxis", 1);
        // The X axis group is shown without kind or axis and with those controls disabled, since
        // EditGroup() accepts no change to it.
        const bool plot = c.group >= 0 && !InXAxisGroup();
        if (plot) {
            const GroupInfo& g = model().groupInfo(c.group);
            showListIndex(Combo("cboType"), g.GroupType);
            showListIndex(Combo("cboLineType"), g.LineType);
            showListIndex(Combo("cboBarType"), g.BarType);
            (g.YAxis == 1 ? right : left).SetValue(true);
        } else {
            // With no kind selected, ShowStylePanels() reads -1 and hides the line, bar and marker
            // panels.
            Combo("cboType").SetListIndex(-1);
            left.SetValue(false);
            right.SetValue(false);
        }
        Combo("cboType").SetEnabled(plot);
        left.SetEnabled(plot);
        right.SetEnabled(plot);
    }

    void ShowStylePanels() {
        const int kind = Combo("cboType").list_index();
        const bool series = HasSeries();
        // Line type 1 is the one with markers: kind 0 with it shows the line and the marker
        // panels, kind 1 the marker panel alone. Kinds 2 and 4 show none of the three.
        const bool withMarkers = Combo("cboLineType").list_index() == 1;
        form.Get("picLineGroup").visible = kind == 0;
        form.Get("picBarGroup").visible = kind == 3;
        form.Get("picLine").visible = kind == 0 && series;
        form.Get("picBar").visible = kind == 3 && series;
        form.Get("picMarker").visible = series && (kind == 1 || (kind == 0 && withMarkers));
        // Annotations belong to a plotted series, so both tabs are blank for a group and for the X
        // axis.
        const bool notes = series && !InXAxisGroup();
        form.Get("picNoteFormat").visible = notes;
        form.Get("picNoteStyle").visible = notes;
    }

    void ShowStyle(const StyleInfo& s) {
        for (const StyleCombo& c : StyleCombos)
            showListIndex(Combo(c.name), s.*c.member);
        for (const StyleColour& c : StyleColours)
            ShowColour(form.Get(std::string("cmd") + c.suffix),
                       form.Get(std::string("pic") + c.suffix), s.*c.member);
        // A height of 0 or less is shown as an empty box, the same form that CheckField() gives to
        // a typed 0.
        Text("txtMarkerHeight")
            .SetText(s.MarkerHeight > 0 ? std::to_string(s.MarkerHeight) : std::string());
        Text("txtDecimals").SetText(std::to_string(s.NoteDecimals));
        Text("txtTextSize").SetText(std::to_string(s.NoteTextSize));
        Text("txtPrefix").SetText(s.NotePrefix);
        Text("txtSuffix").SetText(s.NoteSuffix);
        Combo("cboFont").SetText(s.NoteFont);
        Check("chkDrawNote").SetValue(s.NoteDrawn ? 1 : 0);
        Check("chkFixFirst").SetValue(s.NoteAffixFirst ? 1 : 0);
        Check("chkBold").SetValue(s.NoteBold ? 1 : 0);
        Check("chkItalic").SetValue(s.NoteItalic ? 1 : 0);
        Check("chkTextOverride").SetValue(s.NoteFontDefault ? 1 : 0);
        // showColorChoice() wants a variable for the remembered colour; the colour itself is kept
        // in the style, so this one is dropped.
        std::int32_t remembered = 0;
        // Entry 1 is the one that opens the picker. Without a colour of its own the series gets
        // the neutral text there.
        if (!s.noteTextColorPresent()) Combo("cboTextColor").SetList(1, "Select...");
        showColorChoice({s.noteTextColorPresent() ? True : False, s.NoteTextColor},
                        Combo("cboTextColor"), remembered, form.Get("picTextColor"));
    }

    void ShowGeneral(const DataSpecType& data) {
        // This runs outside ShowSelection(), so isUpdating is not set and the events have to be
        // silenced here.
        SuppressScope quiet;
        Text("txtMarkerHeightDefault").SetText(std::to_string(data.markerHeightDefault));
        Check("chkIgnoreMissing").SetValue(data.ignoreMissing != 0 ? 1 : 0);
        Text("txtBarRoot").SetText(formatGeneral(data.barRoot));
        Text("txtBarGap").SetText(formatGeneral(data.barGap));
    }
    void StoreGeneral(DataSpecType& data) {
        // Writes straight into the graph record, not into the model, so Apply() calls it only
        // after the fields have passed their checks.
        data.markerHeightDefault =
            roundToInt16(leadingNumber(Text("txtMarkerHeightDefault").text()));
        data.ignoreMissing = static_cast<std::int16_t>(Check("chkIgnoreMissing").value() == 1);
        data.barRoot = textToSingle(Text("txtBarRoot").text());
        data.barGap = textToSingle(Text("txtBarGap").text());
    }

    // A field's value is refused below its floor and beyond the 16-bit fields it is stored in.
    static bool Acceptable(const FieldCheck& c, const std::string& text) {
        // Judges the number at the start of the text, the same reading that is used when the value
        // is stored.
        const double v = leadingNumber(text);
        if (c.strict ? !(v > c.min) : v < c.min) return false;
        // The limit lies where rounding would leave 16 bits: 32767.4 still rounds to 32767,
        // 32767.5 does not. The bar gap is stored as a fraction, so it has no upper limit here.
        return std::string(c.name) == "txtBarGap" || v < 32767.5;
    }
    void Refuse(const FieldCheck& c, bool caretAtStart) {
        platform::ShowMessageBox(c.message, form.caption,
                                 platform::BoxOk | platform::BoxIconWarning);
        // The tab is brought forward before the field is touched, because the field may lie on a
        // page that is not showing.
        showPropertyTab(c.tab, DataTabs, form);
        auto& box = Text(c.name);
        if (caretAtStart) {
            box.SetSelStart(0);
            box.SetSelLength(0);
            layout::Focus(box);
        } else {
            selectAllText(box);
        }
    }
    // The check of a field losing the focus.
    void CheckField(const FieldCheck& c) {
        auto& box = Text(c.name);
        // A typed height of 0, or text without a leading number, is emptied instead of refused. It
        // is done quietly because the Change handler has already stored the value while the user
        // typed.
        if (std::string(c.name) == "txtMarkerHeight" && !box.text().empty() &&
            leadingNumber(box.text()) == 0) {
            setTextQuietly(box, "");
            return;
        }
        if (!Acceptable(c, box.text())) Refuse(c, false);
    }
    bool validateDataEntries() {
        for (const FieldCheck& c : FieldChecks) {
            // The bar gap and the default marker height belong to the graph and are checked
            // whatever is selected; the other boxes hold nothing to check unless a series is
            // selected.
            const bool series = std::string(c.name) != "txtBarGap" &&
                                std::string(c.name) != "txtMarkerHeightDefault";
            if (series && !HasSeries()) continue;
            if (!Acceptable(c, Text(c.name).text())) {
                Refuse(c, std::string(c.name) == "txtBarGap");
                return false;
            }
        }
        return true;
    }

    bool Apply(std::int16_t& into) {
        // The tab is noted even when nothing changed, so that Load() can open on it another time.
        work.tab = static_cast<DataTab>(Tabs().tab());
        if (work.isChanged) {
            // A refusal returns before anything is written to the graph record, and the false
            // answer keeps the dialog open.
            if (!validateDataEntries()) return false;
            StoreGeneral(host.spec.data);
        }
        // Runs without edits too; the model decides what there is to store and puts the change
        // flags into the caller's variable.
        return work.applyDataChanges(host.state, host.spec, host.isDirty, into, Sink());
    }

    void Load() {
        restoreDialogPosition(form);
        // The lists are filled before the model is shown, since selecting a stored position needs
        // the entries to be there.
        for (const char* k : GroupKinds)
            Combo("cboType").AddItem(k);
        for (const char* k : LineKinds)
            Combo("cboLineType").AddItem(k);
        for (const char* k : BarKinds)
            Combo("cboBarType").AddItem(k);
        fillListWith(Combo("cboLinePattern"), "", edgePatternEntries());
        fillListWith(Combo("cboLineWeight"), "", weightEntries());
        fillListWith(Combo("cboMarkerSymbol"), "", markerSymbolEntries());
        fillListWith(Combo("cboEdgePattern"), "None", edgePatternEntries());
        fillListWith(Combo("cboEdgeWeight"), "", weightEntries());
        fillListWith(Combo("cboFacePattern"), "", facePatternComboEntries());
        Combo("cboPosition").AddItem("Below Observations");
        Combo("cboPosition").AddItem("Above Observations");
        FillFonts(Combo("cboFont"), host.state);
        // TextColour() depends on the order in this box: position 0 is the default colour,
        // position 1 picks one.
        fillColorCombo(Combo("cboTextColor"), "Default");
        fillListWith(Combo("cboNoteEdgePattern"), "None", edgePatternEntries());
        fillListWith(Combo("cboNoteEdgeWeight"), "", weightEntries());
        fillListWith(Combo("cboNoteFacePattern"), "", facePatternComboEntries());
        // Loads the working copy from the graph, and has to come before ShowTree(), which reads
        // groups and cursor from it.
        work.open(host.state, host.spec.data, Sink());
        ShowGeneral(host.spec.data);
        ShowTree();
        showPropertyTab(static_cast<int>(work.tab), DataTabs, form);
        // Comes after the controls are filled, so the dialog opens with nothing to apply.
        form.Get("btnApply").SetEnabled(false);
        flags = 0;
    }

    // An edit of the style of the current position.
    void EditStyle(const std::function<void(StyleInfo&)>& change, bool annotation) {
        // Edits count only when they come from the user and a series is selected; without one the
        // cursor names no style to change.
        if (Quiet() || isUpdating || !HasSeries()) return;
        StyleInfo& s = model().styleInfo(model().cursor());
        change(s);
        if (annotation) {
            s.NoteDrawn = true;
            // The tick is set without its Click event, which would otherwise come back into
            // EditStyle() for the same edit.
            setCheckIndirectly(Check("chkDrawNote"), true);
        }
        SetChanged();
        DefaultTo("btnOK");
    }
    void EditGroup(const std::function<void(GroupInfo&)>& change, bool panels) {
        if (Quiet() || isUpdating) return;
        const DataNode c = model().cursor();
        if (c.group < 0 || InXAxisGroup()) return;
        change(model().groupInfo(c.group));
        // Only this node's text is refreshed. A full ShowTree() would also refill the controls the
        // user is working in.
        Tree().Node(TreeKey({c.group, -1})).text = model().text({c.group, -1});
        // Asked for by edits of the kind and the line type, on which the visible panels depend;
        // bar type and axis do not affect them.
        if (panels) ShowStylePanels();
        SetChanged();
        DefaultTo("btnOK");
    }
    void EditSeries(const std::function<void(SeriesInfo&)>& change) {
        if (Quiet() || isUpdating || !HasSeries()) return;
        change(model().seriesInfo(model().cursor()));
        SetChanged();
        DefaultTo("btnNext");
    }

    // A structure operation: the tree follows the model when it changed.
    void Structure(const std::function<bool()>& operation, bool focusExpression = false) {
        // The operation answers whether it changed the data. The tree is rebuilt either way, so it
        // shows the cursor wherever the operation left it.
        if (operation()) SetChanged();
        ShowTree();
        // Used by Insert and Next, so that names can be typed one after another without the mouse.
        if (focusExpression) layout::Focus(Text("txtExpression"));
    }

    void PickColour(const StyleColour& c) {
        if (!HasSeries()) return;
        StyleInfo& s = model().styleInfo(model().cursor());
        const std::int32_t chosen = showColors(s.*c.member);
        DefaultTo("btnOK");
        // Picking the colour already in use is not a change and leaves the Apply button as it was.
        if (chosen == s.*c.member) return;
        s.*c.member = chosen;
        ShowColour(form.Get(std::string("cmd") + c.suffix), form.Get(std::string("pic") + c.suffix),
                   chosen);
        SetChanged();
    }

    void TextColour(bool pick) {
        if (Quiet() || isUpdating || !HasSeries()) return;
        StyleInfo& s = model().styleInfo(model().cursor());
        auto& box = Combo("cboTextColor");
        if (!pick) {
            // Only the mark that a colour is set goes away; the number stays and is where the
            // picker starts next time.
            s.setNoteTextColorPresent(0);
            form.Get("picTextColor").back_color = static_cast<ui::Color>(WindowBackground);
        } else {
            const std::int32_t chosen = showColors(s.NoteTextColor);
            // The same number still counts as a choice when none was set before, because it turns
            // the default into a colour of the series' own.
            if (chosen != s.NoteTextColor || !s.noteTextColorPresent()) {
                s.NoteTextColor = chosen;
                s.setNoteTextColorPresent(1);
                std::int32_t remembered = 0;
                showColorChoice({True, chosen}, box, remembered, form.Get("picTextColor"));
            }
        }
        s.NoteDrawn = true;
        setCheckIndirectly(Check("chkDrawNote"), true);
        SetChanged();
        DefaultTo("btnOK");
    }

    void Move() {
        const DataNode c = model().cursor();
        if (!HasSeries()) return;
        int target = -1;
        {
            MoveSeriesDialog move;
            move.SeriesName(model().seriesInfo(c).Expression);
            move.SourceGroupName(model().groupInfo(c.group).Name());
            for (const std::string& name : model().moveTargets())
                move.AddTargetGroupName(name);
            // The answer is a place in the list returned by moveTargets(), added in that order,
            // and moveTo() is given the same number. The block ends the dialog's life before the
            // series is moved.
            target = move.GetTargetIndex();
        }
        // A target below 0 means no group was chosen, so neither the model nor the tree is
        // touched.
        if (target < 0) return;
        Structure([&] { return model().moveTo(target, Sink()); });
    }

    void Wire(const std::shared_ptr<DataDialog>& keep) {
        form.events.Load = [this] { Load(); };
        // The captured pointer keeps this object alive while the form has its handlers; the rest
        // of them capture a bare this.
        form.events.Unload = [this, keep](bool&) { saveDialogPosition(form); };
        Tree().events.NodeClick = [this](const std::string& key) {
            if (isUpdating) return;
            const auto found = nodes.find(key);
            if (found == nodes.end()) return;
            model().select(found->second);
            // The tree already shows the clicked node as selected, so only the controls are
            // refilled; a rebuild would destroy the node in the middle of its own click.
            ShowSelection();
        };
        // Runs at each keystroke and therefore updates the one node and the buttons directly.
        // ShowSelection() would select the whole text again, and the next key would overwrite it.
        Text("txtExpression").events.Change = [this] {
            if (Quiet() || isUpdating || !HasSeries()) return;
            const DataNode c = model().cursor();
            model().seriesInfo(c).Expression = Text("txtExpression").text();
            const bool named = !Text("txtExpression").text().empty();
            for (const char* name : {"btnFunction", "btnMove", "btnUp", "btnDown"})
                form.Get(name).SetEnabled(named);
            Tree().Node(TreeKey(c)).text = model().text(c);
            SetChanged();
            DefaultTo("btnNext");
        };
        Text("txtCaption").events.Change = [this] {
            EditSeries([this](SeriesInfo& s) { s.Caption = Text("txtCaption").text(); });
        };
        Check("chkDraw").events.Click = [this] {
            EditSeries([this](SeriesInfo& s) { s.Drawn = Check("chkDraw").value() == 1; });
        };
        form.Get("btnIndex").events.Click = [this] {
            // The names come from the connection, so without one the button does nothing.
            if (host.state.connection == nullptr) return;
            ObjectSelector selector(*host.state.connection);
            const std::string name = selector.GetSeriesName();
            if (name.empty()) return;
            auto& box = Text("txtExpression");
            // Noted before the insertion, which moves the caret; afterwards the inserted name is
            // selected from this place. The model gets the new text through the box's Change
            // handler.
            const int at = box.sel_start();
            box.SetSelText(name);
            box.SetSelStart(at);
            box.SetSelLength(static_cast<int>(name.size()));
            layout::Focus(box);
        };
        form.Get("btnFunction").events.Click = [this] {
            auto& box = Text("txtExpression");
            // With nothing selected the function applies to the whole expression, otherwise to the
            // selected part: with CPI selected in "GDP+CPI", LOG gives "GDP+LOG(CPI)".
            if (box.sel_length() == 0) {
                box.SetSelStart(0);
                box.SetSelLength(static_cast<int>(box.text().size()));
            }
            std::string text = box.sel_text();
            if (!getFunction(text)) return;
            const int at = box.sel_start();
            box.SetSelText(text);
            box.SetSelStart(at);
            box.SetSelLength(static_cast<int>(text.size()));
            layout::Focus(box);
        };

        form.Get("btnInsert").events.Click = [this] {
            Structure([this] { return model().insertSeries(Sink()); }, true);
        };
        form.Get("btnDelete").events.Click = [this] {
            Structure([this] { return model().deleteSeries(); });
        };
        form.Get("btnNext").events.Click = [this] {
            Structure([this] { return model().next(Sink()); }, true);
        };
        form.Get("btnUp").events.Click = [this] {
            Structure([this] { return model().up(Sink()); });
        };
        form.Get("btnDown").events.Click = [this] {
            Structure([this] { return model().down(Sink()); });
        };
        form.Get("btnMove").events.Click = [this] { Move(); };
        form.Get("btnGroupInsert").events.Click = [this] {
            Structure([this] { return model().insertGroup(Sink()); });
        };
        form.Get("btnGroupDelete").events.Click = [this] {
            Structure([this] {
                // The model asks its question through this callback and needs a yes or no, so the
                // box has OK and Cancel and only OK counts as yes.
                return model().deleteGroup([this](const std::string& text) {
                    return platform::ShowMessageBox(text, form.caption, platform::BoxOkCancel) ==
                           platform::AnswerOk;
                });
            });
        };

        Combo("cboType").events.Click = [this] {
            EditGroup(
                [this](GroupInfo& g) {
                    // The list position is the stored code. The handler is told to refresh the
                    // panels, because another kind has other style fields.
                    g.GroupType = static_cast<std::int16_t>(Combo("cboType").list_index());
                },
                true);
        };
        Combo("cboLineType").events.Click = [this] {
            EditGroup(
                [this](GroupInfo& g) {
                    g.LineType = static_cast<std::int16_t>(Combo("cboLineType").list_index());
                },
                true);
        };
        Combo("cboBarType").events.Click = [this] {
            EditGroup(
                [this](GroupInfo& g) {
                    g.BarType = static_cast<std::int16_t>(Combo("cboBarType").list_index());
                },
                false);
        };
        for (int axis = 0; axis < 2; ++axis)
            form.Get("optYAxis", axis).events.Click = [this, axis] {
                // The axis is captured by value, as the loop variable is gone by the time the user
                // clicks.
                EditGroup([axis](GroupInfo& g) { g.YAxis = static_cast<std::int16_t>(axis); },
                          false);
            };
        for (const StyleCombo& c : StyleCombos)
            Combo(c.name).events.Click = [this, c] {
                // The table row is captured as a copy, so one handler text serves the ten combo
                // boxes.
                EditStyle(
                    [this, c](StyleInfo& s) {
                        s.*c.member = static_cast<std::int16_t>(Combo(c.name).list_index());
                    },
                    c.annotation);
            };
        for (const StyleNumber& n : StyleNumbers)
            Text(n.name).events.Change = [this, n] {
                EditStyle(
                    [this, n](StyleInfo& s) {
                        // Stored at each keystroke without a message; the range is checked when
                        // the field loses the focus and again in Apply().
                        s.*n.member = roundToInt16(leadingNumber(Text(n.name).text()));
                    },
                    true);
            };
        Text("txtMarkerHeight").events.Change = [this] {
            // Kept out of StyleNumbers because the marker is not part of the annotation, so
            // editing its height must not switch annotations on.
            EditStyle(
                [this](StyleInfo& s) {
                    s.MarkerHeight = roundToInt16(leadingNumber(Text("txtMarkerHeight").text()));
                },
                false);
        };
        Check("chkDrawNote").events.Click = [this] {
            // Not passed as an annotation edit: EditStyle() would then set NoteDrawn to true
            // straight after the user cleared the box.
            EditStyle([this](StyleInfo& s) { s.NoteDrawn = Check("chkDrawNote").value() == 1; },
                      false);
        };
        Text("txtPrefix").events.Change = [this] {
            EditStyle([this](StyleInfo& s) { s.NotePrefix = Text("txtPrefix").text(); }, true);
        };
        Text("txtSuffix").events.Change = [this] {
            EditStyle([this](StyleInfo& s) { s.NoteSuffix = Text("txtSuffix").text(); }, true);
        };
        Check("chkFixFirst").events.Click = [this] {
            EditStyle(
                [this](StyleInfo& s) { s.NoteAffixFirst = Check("chkFixFirst").value() == 1; },
                true);
        };
        Check("chkTextOverride").events.Click = [this] {
            EditStyle(
                [this](StyleInfo& s) { s.NoteFontDefault = Check("chkTextOverride").value() == 1; },
                true);
        };
        // The note's own font once any of it is chosen.
        auto font = [this] {
            EditStyle(
                [this](StyleInfo& s) {
                    // Font, bold and italic are stored together whichever of them was touched, so
                    // the series takes over what the controls show as one complete font.
                    s.NoteFont = Combo("cboFont").text();
                    s.NoteBold = Check("chkBold").value() == 1;
                    s.NoteItalic = Check("chkItalic").value() == 1;
                    s.NoteFontDefault = false;
                    // Cleared without its Click event, which would start a second edit from inside
                    // this one.
                    setCheckIndirectly(Check("chkTextOverride"), false);
                },
                true);
        };
        // A font may be typed or picked from the list, and the two arrive as different events.
        Combo("cboFont").events.Change = font;
        Combo("cboFont").events.Click = font;
        Check("chkBold").events.Click = font;
        Check("chkItalic").events.Click = font;
        Combo("cboTextColor").events.Click = [this] {
            TextColour(Combo("cboTextColor").list_index() == 1);
        };
        form.Get("picTextColor").events.Click = [this] {
            if (!HasSeries()) return;
            // The list is moved to its picking entry without an event, for that entry's own Click
            // handler would open the colour picker a second time.
            setListIndexIndirectly(Combo("cboTextColor"), 1);
            TextColour(true);
        };
        for (const StyleColour& c : StyleColours)
            form.Get(std::string("cmd") + c.suffix).events.Click = [this, c] { PickColour(c); };
        // The graph-wide values are read only when storing; editing them is a change.
        for (const char* name : {"txtBarRoot", "txtBarGap", "txtMarkerHeightDefault"})
            Text(name).events.Change = [this] {
                // No test for a selected series here, since these values belong to the whole
                // graph.
                if (Quiet() || isUpdating) return;
                SetChanged();
                DefaultTo("btnOK");
            };
        Check("chkIgnoreMissing").events.Click = [this] {
            if (Quiet() || isUpdating) return;
            SetChanged();
            DefaultTo("btnOK");
        };
        for (const FieldCheck& c : FieldChecks)
            Text(c.name).events.LostFocus = [this, c] {
                // Leaving a field for the Cancel button skips the check, so a wrong value cannot
                // hold up the user who is giving up the edit.
                if (form.active_control() == &form.Get("btnCancel")) return;
                CheckField(c);
            };

        form.Get("btnOK").events.Click = [this] {
            // The form is unloaded only after a successful store; after a refusal it stays open
            // with the user's input.
            if (Apply(flags)) ui::App().Unload(form);
        };
        form.Get("btnApply").events.Click = [this] {
            // A separate variable keeps these flags out of the OK result; they go to the host at
            // once, if it has set a callback.
            std::int16_t applied = 0;
            if (!Apply(applied)) return;
            if (host.apply) host.apply(applied);
            // From here on nothing is pending, so a following OK skips the field checks, and the
            // button reads Close because what was applied stays.
            work.isChanged = false;
            form.Get("btnApply").SetEnabled(false);
            form.Get("btnCancel").caption = "Close";
        };
        // Drops the working copy together with the form. Changes already stored with Apply are not
        // taken back.
        form.Get("btnCancel").events.Click = [this] { ui::App().Unload(form); };
        form.Get("btnHelp").events.Click = [this] { ui::ShowHelp(form.help_context_id); };
    }
};

}  // namespace

// Shows the data dialog and answers its change flags. The host is captured by reference and used
// until the dialog closes, so it has to outlive this call.
std::int16_t showDataDialog(PropertyDialogHost& host) {
    return showPropertyDialog<DataDialog>(
        DataFormName, [](ui::Form& form) { DesignData(form); },
        std::function<std::shared_ptr<DataDialog>(ui::Form&)>(
            [&host](ui::Form& f) { return std::make_shared<DataDialog>(f, host); }));
}

}  // namespace quorin::chart
