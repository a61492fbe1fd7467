// The frill model of the dialogs and the three list dialogs of messages, lines and boxes, laid
// out in twips. One list-and-working-copy editor serves the three kinds; what differs (the
// record, its points and its style page) is chosen by the record type.
#include "graph/editor/frill_dialogs.h"
#include "graph/editor/property_dialog_kit.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <type_traits>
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
#include "graph/editor/spec/graph_defaults.h"
#include "graph/editor/srv_stub.h"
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

// Typed coordinates are checked against these bounds. Window coordinates are fractions of the
// window, so 0.5 is halfway. The value bounds also serve the X boxes when the X axis is a series
// and takes numbers instead of dates.
constexpr float WindowLow = 0, WindowHigh = 1;
constexpr float ValueLow = -1e14F, ValueHigh = 1e14F;
constexpr int FirstYear = 1901, LastYear = 2079;

// True while code, not the user, is setting controls. The event handlers ask this first, so that
// filling a page from a record is not taken for an edit of that record.
bool Quiet() {
    return controlFlags().suppress;
}

// Only spaces count as blank here. An empty string gives npos and so answers false.
bool HasMoreThanBlanks(const std::string& text) {
    return text.find_first_not_of(' ') != std::string::npos;
}

// Cuts spaces and tabs from both ends, so " \t12 " becomes "12". The early return is needed
// because text of blanks alone has no first character, and npos would be passed to substr as a
// start.
std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// An absent value always carries 0 beside its False flag, and the text is then not parsed at all.
// Readers must look at the flag, since a typed 0 carries the same number.
OptionalSingleType OptionalOf(const std::string& text, bool present) {
    return {present ? True : False, present ? textToSingle(text) : 0.0F};
}

// The position in this list is the number stored in the justify field: 0 left, 1 center, 2 right.
// Reordering the entries would change the meaning of stored graphs.
const std::vector<std::string>& JustifyEntries() {
    static const std::vector<std::string> entries = {"Left", "Center", "Right"};
    return entries;
}

}  // namespace

// Answers how many frills of this kind the graph may hold in all, not how many more can be added.
// Messages have their own maximum; lines, boxes and circles share one pool with the user ticks of
// the three axes.
int frillLimit(const GraphSpecType& spec, FrillKind kind) {
    if (kind == FrillKind::Message) return MaxMessages;
    const FrillsType& f = spec.frills;
    int limit = MaxFrills - spec.axes.xAxis.userTickCount - spec.axes.yAxes.left.userTickCount -
                spec.axes.yAxes.right.userTickCount;
    // The kind asked about is not subtracted. With 3 user ticks, 2 lines, 4 boxes and 1 circle,
    // the limit for boxes is MaxFrills - 3 - 2 - 1, and the 4 boxes present count against that
    // result. A full pool can take the result down to zero or below, which Insert treats as no
    // room.
    if (kind != FrillKind::Line) limit -= f.lineCount;
    if (kind != FrillKind::Box) limit -= f.boxCount;
    if (kind != FrillKind::Circle) limit -= f.circleCount;
    return limit;
}

// Justify 0 is left, the plain case. Any other justification, or a drawn pointer, makes the
// message count towards MessagePointerPlaces in PointerPlacesHold.
bool needsPointerPlace(const TextFrillType& message) {
    return message.text.justify != 0 || message.pointerDrawn != 0;
}

// The points are not set here. Placement 1 means relative to the window, and ValidateCurrent
// supplies starting coordinates if the user never types any. Order 0 lets the data overlay the
// line.
LineFrillType newLineFrill() {
    LineFrillType line;
    line.drawn = True;
    line.placement = 1;
    line.color = 0;
    line.pattern = 0;
    line.weight = 0;
    line.order = 0;
    return line;
}

// As with a new line, the corners are left to the user or to ValidateCurrent. The pattern, weight
// and shadow numbers are list positions in the combos of the style page, because ShowEntry selects
// rows with them directly.
BoxFrillType newBoxFrill() {
    BoxFrillType box;
    box.drawn = True;
    box.placement = 1;
    box.edgePattern = 1;
    box.edgeWeight = 0;
    box.edgeColor = 0;
    box.facePattern = 1;
    box.faceColor = 0xCFCFCF;
    box.shadowPosition = 0;
    box.shadowDistance = 0;
    box.order = 0;
    return box;
}

namespace {

// ---- Layout

struct PointNames {
    // Control names of one point in both coordinate systems. WirePoint, ShowEntry and the checks
    // reach the boxes through these names, so they must match the names the design functions give
    // the controls.
    const char* xWindow;
    const char* yWindow;
    const char* xData;
    const char* yData;
};

// The anchor of a message uses the plain names, while lines and boxes use the S and E names for
// their two points. All are string literals, so handlers may keep the bare pointers for as long as
// they live.
constexpr PointNames AnchorBoxes{"txtXHorizontal", "txtYVertical", "txtXDate", "txtYValue"};
constexpr PointNames PointerBoxes{"txtPointerXHorizontal", "txtPointerYVertical", "txtPointerXDate",
                                  "txtPointerYValue"};
constexpr PointNames StartBoxes{"txtSXHorizontal", "txtSYVertical", "txtSXDate", "txtSYValue"};
constexpr PointNames EndBoxes{"txtEXHorizontal", "txtEYVertical", "txtEXDate", "txtEYValue"};

// Places a labelled combo. The label's name is built by dropping the three-letter prefix, so
// "cboEdgePattern" gets the label "lblEdgePattern"; a name without such a prefix would lose part
// of its own text.
ui::ComboBox& ListCombo(ui::Form& form, const char* name, const char* label, int left, int top,
                        int width, ui::Control* in) {
    Caption(form, std::string("lbl") + (name + 3), label, left, top + 40, 1000, in);
    auto& box = Place<ui::ComboBox>(form, ui::ControlKind::ComboBox, name, left + 1040, top, width,
                                    315, in);
    box.style = 2;
    return box;
}

// Label, colour swatch and button of one colour. The names are "lbl", "pic" and "cmd" around the
// given word and "Color", and ShowColour and WireColour build the same names again. The button
// starts without a caption because ShowColour writes the colour's name on it.
void ColourRow(ui::Form& form, const char* what, const char* label, int left, int top,
               ui::Control* in) {
    Caption(form, std::string("lbl") + what + "Color", label, left, top + 40, 700, in);
    Place<ui::PictureBox>(form, ui::ControlKind::PictureBox, std::string("pic") + what + "Color",
                          left + 720, top + 40, 255, 255, in);
    Button(form, std::string("cmd") + what + "Color", "", left + 1040, top, 1700, in);
}

// The frame belongs to one page of the tab strip, and the controls placed inside it carry no page
// of their own. The -1 stands where option buttons pass their index, so a frame has none.
ui::Frame& FrameOn(ui::Form& form, const char* name, const char* caption, int left, int top,
                   int width, int height, ui::Control& tabs, int page) {
    auto& frame = Place<ui::Frame>(form, ui::ControlKind::Frame, name, left, top, width, height,
                                   &tabs, -1, page);
    frame.caption = caption;
    return frame;
}

// The list, its buttons and the four command buttons around a tab strip; answers the strip.
ui::TabStrip& ListAndButtons(ui::Form& form, const char* listLabel, std::vector<std::string> tabs) {
    Caption(form, "lblList", listLabel, 120, 120, 2400);
    Place<ui::ListBox>(form, ui::ControlKind::ListBox, "lstList", 120, 400, 2400, 3600);
    Button(form, "btnInsert", "&Insert", 120, 4140, 760);
    Button(form, "btnDelete", "&Delete", 940, 4140, 760);
    Button(form, "btnNext", "&Next", 1760, 4140, 760);
    auto& strip = Place<ui::TabStrip>(form, ui::ControlKind::TabStrip, "tabProperties", 2640, 120,
                                      6000, 4800);
    // The order of the captions fixes the page numbers that the design functions, PointBoxes::tab
    // and showPropertyTab use. Inserting a tab in the middle means renumbering all of them.
    strip.tabs = std::move(tabs);
    auto& ok = Button(form, "btnOK", "OK", 8760, 240, 1215);
    static_cast<ui::CommandButton&>(ok).SetDefault(true);
    auto& cancel = Button(form, "btnCancel", "Cancel", 8760, 700, 1215);
    static_cast<ui::CommandButton&>(cancel).SetCancel(true);
    // Apply starts disabled, and SetItemChanged enables it with the first edit.
    Button(form, "btnApply", "&Apply", 8760, 1160, 1215).SetEnabled(false);
    Button(form, "btnHelp", "&Help", 8760, 1620, 1215);
    form.border_style = 3;
    form.Resize(10200, 5500);
    return strip;
}

// Edge, face and shadow frames of a message's box page and of the box dialog's style page.
void BoxStylePage(ui::Form& form, ui::TabStrip& tabs, int page) {
    // Messages and boxes share these control names, and that lets ShowEntry and WireStyle treat
    // both in one branch. The line dialog has its own smaller edge frame and no face or shadow
    // controls.
    auto& edge = FrameOn(form, "fraEdge", "Edge", 120, 480, 2800, 1600, tabs, page);
    ListCombo(form, "cboEdgePattern", "&Pattern:", 120, 280, 1500, &edge);
    ListCombo(form, "cboEdgeWeight", "&Weight:", 120, 700, 1500, &edge);
    ColourRow(form, "Edge", "C&olor:", 120, 1140, &edge);
    auto& face = FrameOn(form, "fraFace", "Face", 3000, 480, 2880, 1600, tabs, page);
    ListCombo(form, "cboFacePattern", "&Pattern:", 120, 280, 1500, &face);
    ColourRow(form, "Face", "C&olor:", 120, 1140, &face);
    auto& shadow = FrameOn(form, "fraShadow", "Shadow", 120, 2200, 2800, 1200, tabs, page);
    ListCombo(form, "cboShadowPosition", "&Position:", 120, 280, 1500, &shadow);
    ListCombo(form, "cboShadowDistance", "Di&stance:", 120, 700, 1500, &shadow);
}

// A row of two coordinate boxes with its caption.
void PointRow(ui::Form& form, const char* rowName, const char* caption, const char* x,
              const char* y, int top, ui::Control* in) {
    // The boxes stand at 1100 and 2900, the same left edges as the X and Y column captions in
    // DesignLineOrBox. Move both together.
    Caption(form, rowName, caption, 120, top + 40, 900, in);
    Place<ui::TextBox>(form, ui::ControlKind::TextBox, x, 1100, top, 1500, 315, in);
    Place<ui::TextBox>(form, ui::ControlKind::TextBox, y, 2900, top, 1500, 315, in);
}

// Options of one group share a name and differ by index. The index is the value stored in the
// record, so for placement 1 is the window and 0 the data area, whatever their order on the form.
void OptionAt(ui::Form& form, const char* name, int index, const char* caption, int left, int top,
              ui::Control* in) {
    Place<ui::OptionButton>(form, ui::ControlKind::OptionButton, name, left, top, 3000, 300, in,
                            index)
        .caption = caption;
}

// The page is needed only for a check box lying directly on the tab strip; inside a frame the
// default of -1 is enough.
void CheckAt(ui::Form& form, const char* name, const char* caption, int left, int top, int width,
             ui::Control* container, int page = -1) {
    Place<ui::CheckBox>(form, ui::ControlKind::CheckBox, name, left, top, width, 300, container, -1,
                        page)
        .caption = caption;
}

void DesignTextFrill(ui::Form& form) {
    form.caption = "Message Properties";
    form.help_context_id = 74;
    auto& tabs = ListAndButtons(form, "&Messages:", {"Text", "Box", "Placement", "Pointer"});
    // Text
    auto& caption = FrameOn(form, "fraCaption", "&Caption", 120, 440, 5760, 1200, tabs, 0);
    auto& text = Place<ui::TextBox>(form, ui::ControlKind::TextBox, "txtCaption", 120, 260, 5520,
                                    840, &caption);
    text.multi_line = true;
    Caption(form, "lblJustify", "&Justify:", 240, 1760, 900, &tabs, 0);
    Place<ui::ComboBox>(form, ui::ControlKind::ComboBox, "cboJustify", 1200, 1720, 1500, 315, &tabs,
                        -1, 0)
        .style = 2;
    auto& font = FrameOn(form, "fraFont", "&Font", 120, 2140, 5760, 1400, tabs, 0);
    Caption(form, "lblFontName", "Name:", 120, 300, 700, &font);
    Place<ui::ComboBox>(form, ui::ControlKind::ComboBox, "cboFont", 900, 260, 3000, 315, &font)
        .sorted = true;
    CheckAt(form, "chkBold", "&Bold", 120, 660, 1000, &font);
    CheckAt(form, "chkItalic", "I&talic", 1200, 660, 1000, &font);
    CheckAt(form, "chkUnderline", "&Underline", 2280, 660, 1400, &font);
    CheckAt(form, "chkTextOverride", "Graph Font && Style O&verride", 120, 1000, 4000, &font);
    ColourRow(form, "Text", "C&olor:", 240, 3660, &tabs);
    // ColourRow takes no page, and here its controls lie on the strip itself instead of in a
    // frame. Without this loop they would not be tied to the Text page.
    for (const char* n : {"lblTextColor", "picTextColor", "cmdTextColor"})
        form.Get(n).tab_page = 0;
    Caption(form, "lblTextSize", "Si&ze:", 3400, 3700, 600, &tabs, 0);
    // The size is kept in the record as an integer. ValidateCurrent holds it to 1 to 500, and so
    // does leaving the box.
    Place<ui::TextBox>(form, ui::ControlKind::TextBox, "txtTextSize", 4000, 3660, 800, 315, &tabs,
                       -1, 0);
    // Box
    BoxStylePage(form, tabs, 1);
    // Placement
    CheckAt(form, "chkDraw", "Draw M&essage", 240, 480, 2400, &tabs, 2);
    // This is an editor setting and not a field of the message, so it is read from the settings in
    // Load and written back in Store.
    CheckAt(form, "chkMousePlacement", "&Mouse Placement", 2880, 480, 2400, &tabs, 2);
    auto& box = FrameOn(form, "fraBoxPosition", "Box Position", 120, 860, 5760, 3700, tabs, 2);
    Caption(form, "lblRefPoint", "Reference &Point:", 120, 280, 1500, &box);
    Place<ui::ListBox>(form, ui::ControlKind::ListBox, "lstRefPoint", 1700, 260, 2000, 1000, &box);
    // The same group name and indices as in the line and box dialogs, so Wire and ChooseSystem can
    // handle placement for all three.
    OptionAt(form, "optPlacement", 1, "Relative to &Window", 120, 1400, &box);
    Caption(form, "lblXHorizontal", "X (Hori&z.):", 240, 1800, 1000, &box);
    Place<ui::TextBox>(form, ui::ControlKind::TextBox, "txtXHorizontal", 1300, 1760, 1300, 315,
                       &box);
    Caption(form, "lblYVertical", "Y (&Vert.):", 2900, 1800, 900, &box);
    Place<ui::TextBox>(form, ui::ControlKind::TextBox, "txtYVertical", 3900, 1760, 1300, 315, &box);
    OptionAt(form, "optPlacement", 0, "Relative to Da&ta Area", 120, 2300, &box);
    Caption(form, "lblXDate", "&X (Date):", 240, 2700, 1000, &box);
    Place<ui::TextBox>(form, ui::ControlKind::TextBox, "txtXDate", 1300, 2660, 1300, 315, &box);
    Caption(form, "lblYValue", "&Y (Value):", 2900, 2700, 900, &box);
    Place<ui::TextBox>(form, ui::ControlKind::TextBox, "txtYValue", 3900, 2660, 1300, 315, &box);
    // Pointer
    CheckAt(form, "chkPointer", "Draw &Pointer", 240, 480, 2400, &tabs, 3);
    // The origin is where the pointer leaves the message box, and the frame below holds where it
    // points. The pointer has its own placement group, so a message fixed to the window can point
    // at a place in the data.
    auto& attach = FrameOn(form, "fraAttach", "Attach To Box At", 120, 860, 5760, 1400, tabs, 3);
    Caption(form, "lblPointerOrigin", "&Origin:", 120, 280, 1000, &attach);
    Place<ui::ListBox>(form, ui::ControlKind::ListBox, "lstPointerOrigin", 1700, 260, 2000, 1000,
                       &attach);
    auto& to = FrameOn(form, "fraPointTo", "Point To", 120, 2360, 5760, 2200, tabs, 3);
    OptionAt(form, "optPointer", 1, "Relative to &Window", 120, 260, &to);
    Caption(form, "lblPointerXHorizontal", "X (Hori&z.):", 240, 660, 1000, &to);
    Place<ui::TextBox>(form, ui::ControlKind::TextBox, "txtPointerXHorizontal", 1300, 620, 1300,
                       315, &to);
    Caption(form, "lblPointerYVertical", "Y (&Vert.):", 2900, 660, 900, &to);
    Place<ui::TextBox>(form, ui::ControlKind::TextBox, "txtPointerYVertical", 3900, 620, 1300, 315,
                       &to);
    OptionAt(form, "optPointer", 0, "Relative to Da&ta Area", 120, 1160, &to);
    Caption(form, "lblPointerXDate", "&X (Date):", 240, 1560, 1000, &to);
    Place<ui::TextBox>(form, ui::ControlKind::TextBox, "txtPointerXDate", 1300, 1520, 1300, 315,
                       &to);
    Caption(form, "lblPointerYValue", "&Y (Value):", 2900, 1560, 900, &to);
    Place<ui::TextBox>(form, ui::ControlKind::TextBox, "txtPointerYValue", 3900, 1520, 1300, 315,
                       &to);
}

// Builds both the line and the box dialog. Apart from the style page they differ in wording only,
// and the placement controls keep the same names so that one set of handlers fits both.
void DesignLineOrBox(ui::Form& form, bool box) {
    form.caption = box ? "Box Properties" : "Line Properties";
    form.help_context_id = box ? 45 : 73;
    auto& tabs = ListAndButtons(form, box ? "&Boxes:" : "&Lines:", {"Style", "Placement"});
    if (box) {
        BoxStylePage(form, tabs, 0);
    } else {
        auto& edge = FrameOn(form, "fraEdge", "Edge", 120, 480, 3400, 1600, tabs, 0);
        ListCombo(form, "cboEdgePattern", "&Pattern:", 120, 280, 1900, &edge);
        ListCombo(form, "cboEdgeWeight", "&Weight:", 120, 700, 1900, &edge);
        ColourRow(form, "Edge", "C&olor:", 120, 1140, &edge);
    }
    auto& place = FrameOn(form, "fraPlacement", box ? "Position" : "Placement", 120, 440, 5760,
                          2900, tabs, 1);
    OptionAt(form, "optPlacement", 1, "Relative to &Window", 120, 240, &place);
    Caption(form, "lblXHorizontal", "X (Horizontal):", 1100, 560, 1600, &place);
    Caption(form, "lblYVertical", "Y (Vertical):", 2900, 560, 1600, &place);
    // The start and end rows appear twice, once in window and once in data coordinates. A point
    // can hold both sets at the same time; the placement option says which set applies to the
    // frill.
    PointRow(form, "lblStartWindow", "Sta&rt:", StartBoxes.xWindow, StartBoxes.yWindow, 840,
             &place);
    PointRow(form, "lblEndWindow", "&End:", EndBoxes.xWindow, EndBoxes.yWindow, 1200, &place);
    OptionAt(form, "optPlacement", 0, "Relative to Da&ta Area", 120, 1600, &place);
    Caption(form, "lblXDate", "X (Date):", 1100, 1920, 1600, &place);
    Caption(form, "lblYValue", "Y (Value):", 2900, 1920, 1600, &place);
    PointRow(form, "lblStartData", "Sta&rt:", StartBoxes.xData, StartBoxes.yData, 2200, &place);
    PointRow(form, "lblEndData", "&End:", EndBoxes.xData, EndBoxes.yData, 2540, &place);
    CheckAt(form, "chkDraw", box ? "Draw &Box" : "Draw &Line", 240, 3440, 2400, &tabs, 1);
    CheckAt(form, "chkMousePlacement", "&Mouse Placement", 240, 3760, 2400, &tabs, 1);
    CheckAt(form, "chkLeaveYEmpty", box ? "&Leave Data Area Y" : "Leave Data Area &Y", 240, 4080,
            2600, &tabs, 1);
    // Second line of the check box caption above it, set apart as a label because the text does
    // not fit on one row.
    Caption(form, "lblLeaveYEmpty", "Empty After Mouse Placement", 540, 4380, 2600, &tabs, 1);
    auto& overlay = FrameOn(form, "fraOverlay", "Overlay", 3000, 3400, 2880, 1000, tabs, 1);
    // Index 1 draws the frill over the data and index 0 under it, matching the order field.
    OptionAt(form, "optOrder", 1, box ? "Box &Overlays Data" : "Line &Overlays Data", 120, 260,
             &overlay);
    OptionAt(form, "optOrder", 0, box ? "Data O&verlays Box" : "Data O&verlays Line", 120, 600,
             &overlay);
}

// ---- The list dialog

// One point of a frill and the boxes it is typed in.
struct PointBoxes {
    // The tab is the page that holds the boxes. The checks pass it on, so that a rejected value
    // can be brought into view.
    PointNames names;
    int tab;
    bool pointer;  // a message's pointer: its own placement and drawn flags
    int which;     // 0 the first point of the record, 1 the second
};

// Edits frills of one record type on copies. Load copies the records of the graph into slots,
// ShowEntry fills the controls from the chosen slot, and the handlers made by Edit write back to
// that slot at once. Nothing reaches the graph until Store runs for OK or Apply. Load must run
// before any other method that uses the lists, and Wire must have run for the controls to do
// anything.
template <typename Rec>
struct FrillListDialog {
    static constexpr bool IsMessage = std::is_same_v<Rec, TextFrillType>;
    static constexpr bool IsLine = std::is_same_v<Rec, LineFrillType>;
    static constexpr bool IsBox = std::is_same_v<Rec, BoxFrillType>;
    // Size of the fixed arrays, both here and when Store clears the tail. The number the user may
    // actually reach is in limit, which can be smaller.
    static constexpr int Places = IsMessage ? MaxMessages : MaxFrills;
    static constexpr int TabCount = IsMessage ? 4 : 2;

    // A message has its anchor and its pointer on different pages, while a line or box has both
    // points on page 1. The last number picks the point in PointOf.
    FrillListDialog(ui::Form& f, PropertyDialogHost& h) : form(f), host(h) {
        if constexpr (IsMessage)
            points = {{AnchorBoxes, 2, false, 0}, {PointerBoxes, 3, true, 1}};
        else
            points = {{StartBoxes, 1, false, 0}, {EndBoxes, 1, false, 1}};
    }

    ui::Form& form;
    PropertyDialogHost& host;
    std::vector<PointBoxes> points;
    // Records by slot. The item data of a list row names its slot, so rows and slots may differ:
    // with slots 0, 1, 2 in the list, deleting the middle row and inserting gives rows that point
    // to 0, 2, 1. Never index this array with a row number.
    std::array<Rec, Places> work{};
    // Marks the slots that have a row in the list. Delete clears the mark and leaves the record,
    // and Insert later reuses the lowest free slot.
    std::array<bool, Places> inUse{};
    // For lines and boxes, false until the user types a coordinate; ValidateCurrent then still has
    // to supply a place. Messages keep the same knowledge in their refPointSet field.
    std::array<bool, Places> positioned{};
    // Slot of the frill shown in the controls, or -1 when the list is empty or nothing is chosen.
    int current = -1;
    bool seriesXAxis = false;
    int limit = Places;
    // Set when frills changed, and tells Store to write the records. isItemChanged is also set by
    // the mouse options alone, and drives the Apply button and the saving of those options.
    bool isChanged = false;
    bool isItemChanged = false;
    std::int16_t flags = 0;

    ui::ListBox& List() { return form.Get<ui::ListBox>("lstList"); }
    ui::TextBox& Text(const char* name) { return form.Get<ui::TextBox>(name); }
    ui::ComboBox& Combo(const char* name) { return form.Get<ui::ComboBox>(name); }
    ui::CheckBox& Check(const char* name) { return form.Get<ui::CheckBox>(name); }
    ui::OptionButton& Option(const char* name, int i) {
        return form.Get<ui::OptionButton>(name, i);
    }
    ui::TabStrip& Tabs() { return form.Get<ui::TabStrip>("tabProperties"); }
    // Call only with a frill chosen. At -1 the cast would yield a huge index outside the array.
    Rec& Current() { return work[static_cast<std::size_t>(current)]; }

    // ---- what differs by kind

    static std::int16_t& CountIn(FrillsType& f) {
        // The branches must be resolved at compile time, since each kind has its own array of its
        // own record type and a plain if would not compile. The same holds for the other choices
        // by kind below.
        if constexpr (IsMessage)
            return f.messageCount;
        else if constexpr (IsLine)
            return f.lineCount;
        else
            return f.boxCount;
    }
    static auto& ArrayIn(FrillsType& f) {
        if constexpr (IsMessage)
            return f.messages;
        else if constexpr (IsLine)
            return f.lines;
        else
            return f.boxes;
    }
    static std::string Describe(const Rec& r) {
        if constexpr (IsMessage)
            return describeTextFrill(r);
        else if constexpr (IsLine)
            return describeLineFrill(r);
        else
            return describeBoxFrill(r);
    }
    static Rec NewFrill() {
        if constexpr (IsMessage) {
            TextFrillType m;
            initTextFrill(m);
            return m;
        } else if constexpr (IsLine) {
            return newLineFrill();
        } else {
            return newBoxFrill();
        }
    }
    static AnchorPointType& PointOf(Rec& r, int which) {
        // Maps 0 and 1 to the two points under their names in each record. Returning a reference
        // lets the handlers write straight into the working copy.
        if constexpr (IsMessage)
            return which == 0 ? r.anchor : r.pointer;
        else if constexpr (IsLine)
            return which == 0 ? r.start : r.end;
        else
            return which == 0 ? r.corner1 : r.corner2;
    }
    bool* MouseOption() {
        // Points into the live settings, so writing through it takes effect at once. Load reads it
        // and Store writes it; in between the check box alone holds the user's choice.
        EditorSettings& s = host.state.settings;
        if constexpr (IsMessage)
            return &s.MessageMouseMove;
        else if constexpr (IsLine)
            return &s.LineMouseMove;
        else
            return &s.BoxMouseMove;
    }
    bool* LeaveYOption() {
        EditorSettings& s = host.state.settings;
        // A null answer means the kind has no such option. The message form has no chkLeaveYEmpty
        // control, so callers must test the pointer before looking the control up.
        if constexpr (IsMessage)
            return nullptr;
        else if constexpr (IsLine)
            return &s.LeaveLineDataAreaYEmpty;
        else
            return &s.LeaveBoxDataAreaYEmpty;
    }
    static const char* LimitMessage() {
        if constexpr (IsMessage)
            return "This graph already has the maximum allowed number of messages.";
        else if constexpr (IsLine)
            return "This graph already has the maximum allowed number of lines.";
        else
            return "This graph already has the maximum allowed number of boxes.";
    }

    // ---- change state

    void SetItemChanged(bool on) {
        // With changes pending the button offers to cancel them; with none it merely closes the
        // dialog. Apply follows the same state.
        isItemChanged = on;
        form.Get("btnApply").SetEnabled(on);
        form.Get("btnCancel").caption = on ? "Cancel" : "Close";
    }
    void Edited() {
        // Makes OK the default button again, so Enter finishes the dialog after an edit. Insert
        // relies on overriding this afterwards.
        static_cast<ui::CommandButton&>(form.Get("btnOK")).SetDefault(true);
        isChanged = true;
        SetItemChanged(true);
    }
    // Rewrites the text of the chosen row after a field that shows in it has changed. The item
    // data is left alone, so the row keeps pointing to its slot.
    void RenewListText() {
        const int pos = List().list_index();
        if (pos >= 0) List().SetList(pos, Describe(Current()));
    }

    // ---- load and show

    static void SetIndex(ui::ListBox& list, int index) {
        // A stored number outside the list selects nothing instead of reaching the control. With
        // three entries, 2 selects the last one, while 3 or -1 gives no selection.
        list.SetListIndex(index >= 0 && index < list.list_count() ? index : -1);
    }
    void ShowColour(const char* what, std::int32_t colour) {
        form.Get(std::string("cmd") + what + "Color").caption = nameColor(colour) + "    ";
        form.Get(std::string("pic") + what + "Color").back_color = static_cast<ui::Color>(colour);
    }

    // Entries must go in before ShowEntry runs, because SetIndex compares the stored number with
    // the entry count and would deselect everything in an empty list.
    void FillLists() {
        if constexpr (IsMessage) {
            fillListWith(Combo("cboJustify"), "", JustifyEntries());
            for (const std::string& name : host.state.screenFonts)
                Combo("cboFont").AddItem(name);
            fillListWith(form.Get<ui::ListBox>("lstRefPoint"), "", referencePointEntries());
            fillListWith(form.Get<ui::ListBox>("lstPointerOrigin"), "", referencePointEntries());
        }
        // Patterns of lines are offered without the "None" entry that the edges of messages and
        // boxes get, so a pattern number is not interchangeable between the two.
        if constexpr (IsLine) {
            fillListWith(Combo("cboEdgePattern"), "", edgePatternEntries());
        } else {
            fillListWith(Combo("cboEdgePattern"), "None", edgePatternEntries());
            fillListWith(Combo("cboFacePattern"), "", facePatternComboEntries());
            fillListWith(Combo("cboShadowPosition"), "", shadowPositionEntries());
            fillListWith(Combo("cboShadowDistance"), "", shadowDistanceEntries());
        }
        fillListWith(Combo("cboEdgeWeight"), "", weightEntries());
    }

    // Fills the dialog from the graph. The lists come first, then the options and the records, and
    // a frill is chosen last, when its slot and the controls are ready for it.
    void Load() {
        restoreDialogPosition(form);
        FillLists();
        SuppressScope quiet;
        if constexpr (IsMessage) {
            // When font modifiers are turned off in the settings the style boxes are greyed,
            // though ShowEntry still shows the stored styles in them.
            if (!host.state.settings.FontModifiers)
                for (const char* n : {"chkBold", "chkItalic", "chkUnderline"})
                    Check(n).SetEnabled(false);
        }
        Check("chkMousePlacement").SetValue(*MouseOption() ? 1 : 0);
        if (bool* leave = LeaveYOption()) Check("chkLeaveYEmpty").SetValue(*leave ? 1 : 0);
        // A series axis has plain numbers where a time axis has dates. The flag is read once here
        // and decides how the X boxes are labelled, checked and stored.
        seriesXAxis = host.spec.data.xAxisIsSeries != 0;
        if (seriesXAxis) {
            form.Get("lblXDate").caption = "X (Value):";
            if constexpr (IsMessage) form.Get("lblPointerXDate").caption = "X (Value):";
        }
        // Taken once from the graph as it stands. An Apply does not make it stale, because
        // frillLimit leaves the dialog's own kind out of the sum.
        limit = IsMessage ? MaxMessages
                          : frillLimit(host.spec, IsLine ? FrillKind::Line : FrillKind::Box);
        List().Clear();
        FrillsType& frills = host.spec.frills;
        // Bounds the stored count by the size of the arrays, so a negative count loads nothing and
        // too large a one stops at the last place.
        const int count = std::clamp<int>(CountIn(frills), 0, Places);
        for (int i = 0; i < count; ++i) {
            const auto place = static_cast<std::size_t>(i);
            work[place] = ArrayIn(frills)[place];
            // Loaded frills already have a place, so marking them as positioned keeps
            // ValidateCurrent from overwriting their coordinates with the starting ones.
            inUse[place] = positioned[place] = true;
            List().AddItem(Describe(work[place]));
            List().SetItemData(List().new_index(), i);
        }
        isChanged = false;
        SetItemChanged(false);
        // SetItemChanged has just written "Close" on the button, so the opening caption must be
        // set after it.
        form.Get("btnCancel").caption = "Cancel";
        showPropertyTab(0, TabCount, form);
        if (List().list_count() == 0) {
            SelectNone();
        } else {
            // Returns to the frill noted at the last Store. The note may be -1 or lie past the
            // end, for instance after another graph or fewer frills, so it is clamped: -1 picks
            // row 0.
            const int at = std::clamp(host.state.dialogFrill, 0, List().list_count() - 1);
            SelectEntry(at);
        }
        flags = 0;
    }

    // Choosing a row from code would otherwise set off the list's Click handler and show the entry
    // a second time. The inner block ends the quiet state before ShowEntry starts its own.
    void SelectEntry(int pos) {
        {
            SuppressScope quiet;
            List().SetListIndex(pos);
        }
        ShowEntry(pos);
    }

    // Expects an existing row, not a slot. It turns the row into a slot through the item data,
    // then enables what SelectNone had disabled.
    void ShowEntry(int pos) {
        current = List().ItemData(pos);
        Tabs().SetEnabled(true);
        form.Get("btnDelete").SetEnabled(true);
        // Everything below sets controls whose handlers write to the current record. Without the
        // quiet scope, showing a frill would mark it as changed and could store half-filled pages
        // back into it.
        SuppressScope quiet;
        const Rec& r = Current();
        if constexpr (IsMessage) {
            setTextIndirectly(Text("txtCaption"), r.text.text);
            SetIndex(Combo("cboJustify"), r.text.justify);
            Combo("cboFont").SetText(r.text.font.name);
            Check("chkBold").SetValue(r.text.font.bold != 0 ? 1 : 0);
            Check("chkItalic").SetValue(r.text.font.italic != 0 ? 1 : 0);
            Check("chkUnderline").SetValue(r.text.font.underline != 0 ? 1 : 0);
            // The box is the reverse of the field: it is checked when the message has no font of
            // its own and follows the graph.
            Check("chkTextOverride").SetValue(r.text.font.present == 0 ? 1 : 0);
            ShowColour("Text", r.text.color);
            setTextIndirectly(Text("txtTextSize"), std::to_string(r.text.size));
            SetIndex(form.Get<ui::ListBox>("lstRefPoint"), r.refPoint);
            Check("chkPointer").SetValue(r.pointerDrawn != 0 ? 1 : 0);
            SetIndex(form.Get<ui::ListBox>("lstPointerOrigin"), r.pointerOrigin);
            Option("optPointer", r.pointerPlacement != 0 ? 1 : 0).SetValue(true);
        }
        if constexpr (IsLine) {
            SetIndex(Combo("cboEdgePattern"), r.pattern);
            SetIndex(Combo("cboEdgeWeight"), r.weight);
            ShowColour("Edge", r.color);
        } else {
            SetIndex(Combo("cboEdgePattern"), r.edgePattern);
            SetIndex(Combo("cboEdgeWeight"), r.edgeWeight);
            ShowColour("Edge", r.edgeColor);
            SetIndex(Combo("cboFacePattern"), r.facePattern);
            ShowColour("Face", r.faceColor);
            SetIndex(Combo("cboShadowPosition"), r.shadowPosition);
            SetIndex(Combo("cboShadowDistance"), r.shadowDistance);
        }
        if constexpr (!IsMessage) Option("optOrder", r.order != 0 ? 1 : 0).SetValue(true);
        Check("chkDraw").SetValue(r.drawn != 0 ? 1 : 0);
        Option("optPlacement", r.placement != 0 ? 1 : 0).SetValue(true);
        for (const PointBoxes& p : points) {
            const PointNames& n = p.names;
            // Both coordinate systems are filled whichever one applies, so switching the placement
            // option does not lose the other set. Current() is used instead of r because PointOf
            // needs a record it may change.
            showAnchorPoint(PointOf(Current(), p.which), Text(n.xWindow), Text(n.yWindow),
                            Text(n.xData), Text(n.yData), seriesXAxis);
        }
    }

    // Empties the controls without touching any record. Setting current to -1 first makes the Edit
    // handlers idle, and disabling the tabs keeps the user from typing into a frill that does not
    // exist.
    void SelectNone() {
        current = -1;
        {
            SuppressScope quiet;
            List().SetListIndex(-1);
            if constexpr (IsMessage) {
                setTextIndirectly(Text("txtCaption"), "");
                Combo("cboFont").SetText("");
                setTextIndirectly(Text("txtTextSize"), "");
                Combo("cboJustify").SetListIndex(-1);
                for (const char* n : {"chkBold", "chkItalic", "chkUnderline", "chkTextOverride"})
                    Check(n).SetValue(0);
            } else {
                Combo("cboEdgePattern").SetListIndex(-1);
                Combo("cboEdgeWeight").SetListIndex(-1);
                if constexpr (IsBox)
                    for (const char* n :
                         {"cboFacePattern", "cboShadowPosition", "cboShadowDistance"})
                        Combo(n).SetListIndex(-1);
            }
            for (const PointBoxes& p : points)
                for (const char* n :
                     {p.names.xWindow, p.names.yWindow, p.names.xData, p.names.yData})
                    setTextIndirectly(Text(n), "");
        }
        // The first page is brought forward before the strip is disabled, since the user cannot
        // change pages afterwards.
        showPropertyTab(0, TabCount, form);
        Tabs().SetEnabled(false);
        form.Get("btnDelete").SetEnabled(false);
    }

    // ---- checks

    bool CheckDataX(const PointBoxes& p, bool parse) {
        // Checks the X box as a number on a series axis and as a date otherwise. Only the date
        // path stores anything: the text becomes a date here, after it passed the check, and not
        // while it is being typed.
        ui::TextBox& box = Text(p.names.xData);
        if (seriesXAxis)
            return validateRealText(true, ValueLow, ValueHigh, box, p.tab, TabCount, form);
        if (!validateDateText(true, FirstYear, LastYear, true, box, p.tab, TabCount, form))
            return false;
        if (parse && current >= 0) parseDateText(box.text(), PointOf(Current(), p.which).date);
        return true;
    }
    bool CheckWindow(const PointBoxes& p, const char* name) {
        return validateRealText(true, WindowLow, WindowHigh, Text(name), p.tab, TabCount, form);
    }
    bool CheckYValue(const PointBoxes& p) {
        return validateRealText(true, ValueLow, ValueHigh, Text(p.names.yData), p.tab, TabCount,
                                form);
    }

    // A message with a pointer or a justification needs a place of the file's first area.
    bool PointerPlacesHold() {
        if constexpr (IsMessage) {
            // Only a message that needs such a place can fail. Empty messages are not counted
            // because Store drops them. The current one is part of the count, so reaching exactly
            // MessagePointerPlaces still passes.
            const TextFrillType& m = Current();
            if (m.text.text.empty() || !needsPointerPlace(m)) return true;
            int taken = 0;
            for (std::size_t i = 0; i < work.size(); ++i)
                if (inUse[i] && !work[i].text.text.empty() && needsPointerPlace(work[i])) ++taken;
            if (taken <= MessagePointerPlaces) return true;
            // Shows the page with the cause: the Pointer page if a pointer is drawn, otherwise the
            // Text page with the justification.
            showPropertyTab(m.pointerDrawn != 0 ? 3 : 0, TabCount, form);
            platform::ShowMessageBox(LimitMessage(), ProgramTitle, platform::BoxOk);
            return false;
        }
        return true;
    }

    // Checks the frill on show and completes it; must pass before another is inserted, before Next
    // moves on and before records are stored. It is more than a test: it parses the dates and may
    // give the frill a starting place. With nothing chosen it answers true.
    bool ValidateCurrent() {
        if (current < 0) return true;
        if constexpr (IsMessage)
            if (!validateIntegerText(false, 1, 500, Text("txtTextSize"), 0, TabCount, form))
                return false;
        for (const PointBoxes& p : points) {
            // The checks stop at the first failure, so the user sees one complaint at a time,
            // beginning with the X data box of the first point.
            if (!CheckDataX(p, true) || !CheckWindow(p, p.names.xWindow) ||
                !CheckWindow(p, p.names.yWindow) || !CheckYValue(p))
                return false;
        }
        if (!PointerPlacesHold()) return false;
        Rec& r = Current();
        if constexpr (IsMessage) {
            // A message the user never placed gets window coordinates 0 and 0. The flag is set
            // along with them, so this happens once and later edits stay.
            if (r.refPointSet == 0) {
                r.refPointSet = True;
                r.placement = 1;
                r.anchor.xWindow = {True, 0};
                r.anchor.yWindow = {True, 0};
            }
        } else if (!positioned[static_cast<std::size_t>(current)]) {
            // An unplaced line or box runs from 0.1, 0.1 to 0.2, 0.2 of the window, which gives it
            // a visible extent. Choosing an option button alone does not count as placing it;
            // typing a coordinate does, through ChooseSystem.
            r.placement = 1;
            PointOf(r, 0).xWindow = {True, 0.1F};
            PointOf(r, 0).yWindow = {True, 0.1F};
            PointOf(r, 1).xWindow = {True, 0.2F};
            PointOf(r, 1).yWindow = {True, 0.2F};
            positioned[static_cast<std::size_t>(current)] = true;
        }
        return true;
    }

    // ---- list editing

    int InUseCount() const {
        return static_cast<int>(std::count(inUse.begin(), inUse.end(), true));
    }

    // Adds a new frill in the lowest free slot and a row for it, then shows it. The current frill
    // must pass its checks first, because the insertion leaves it.
    void Insert() {
        if (!ValidateCurrent()) return;
        int place = -1;
        // Both tests are needed. The search covers the slots below the limit, but slots above it
        // can be in use, so a free low slot does not prove there is room. With a limit of 3 and
        // slots 0, 2, 3 and 4 in use, slot 1 is free, yet 4 are held and the insertion is refused.
        const int reach = std::min(limit, Places);
        for (int i = 0; i < reach && place < 0; ++i)
            if (!inUse[static_cast<std::size_t>(i)]) place = i;
        // A graph already over its limit keeps what it holds but takes nothing more.
        if (place < 0 || InUseCount() >= limit) {
            platform::ShowMessageBox(LimitMessage(), ProgramTitle, platform::BoxOk);
            return;
        }
        const auto at = static_cast<std::size_t>(place);
        inUse[at] = true;
        // A reused slot still carries the mark of the deleted frill, so it is reset and the record
        // is replaced.
        positioned[at] = false;
        work[at] = NewFrill();
        List().AddItem(Describe(work[at]));
        List().SetItemData(List().new_index(), place);
        Edited();
        // Must follow Edited, which makes OK the default. This way Enter after typing nothing
        // moves on through Next, while the first real edit gives the default back to OK.
        static_cast<ui::CommandButton&>(form.Get("btnNext")).SetDefault(true);
        SelectEntry(List().new_index());
        if constexpr (IsMessage) {
            showPropertyTab(0, TabCount, form);
            // Puts the caption ready for typing, since a message without text is dropped by Store.
            selectAllText(Text("txtCaption"));
        }
    }

    // Runs no checks, so a frill with a rejected value can still be removed. The record stays in
    // its slot but has no row any more, and Store goes by rows.
    void Delete() {
        const int pos = List().list_index();
        if (pos < 0 || current < 0) return;
        inUse[static_cast<std::size_t>(current)] = false;
        {
            SuppressScope quiet;
            List().RemoveItem(pos);
        }
        isChanged = true;
        SetItemChanged(true);
        if (List().list_count() == 0)
            SelectNone();
        else
            SelectEntry(std::min(pos, List().list_count() - 1));
    }

    // Steps through the list and turns into Insert at its end or when it is empty. Insert does its
    // own validation, so it is not done twice. With no row chosen, pos is -1 and the step goes to
    // row 0.
    void Next() {
        const int pos = List().list_index();
        if (List().list_count() == 0 || pos == List().list_count() - 1) {
            Insert();
            return;
        }
        if (!ValidateCurrent()) return;
        static_cast<ui::CommandButton&>(form.Get("btnNext")).SetDefault(true);
        SelectEntry(pos + 1);
    }

    // ---- storing

    int NotedIndex() {
        // Row to be remembered for the next opening, counted as the graph will hold it. Empty
        // messages are not stored, so they are skipped: with texts "A", "" and "B", choosing "B"
        // gives 1 and not 2. The result is -1 when no filled message lies up to the chosen row.
        const int pos = List().list_index();
        if constexpr (IsMessage) {
            int written = 0;
            for (int i = 0; i <= pos; ++i)
                if (!work[static_cast<std::size_t>(List().ItemData(i))].text.text.empty())
                    ++written;
            return written - 1;
        }
        return pos;
    }

    // Writes the working copy to the graph and adds the matching flags to the caller's value. It
    // answers false if the current frill fails its checks; that happens before the first write, so
    // graph, settings and flags are then unchanged.
    bool Store(std::int16_t& into) {
        const int noted = NotedIndex();
        if (isChanged) {
            if (!ValidateCurrent()) return false;
            FrillsType& frills = host.spec.frills;
            auto& array = ArrayIn(frills);
            int written = 0;
            // Goes by list rows, so the graph receives the order the user sees and no gaps from
            // deleted slots. Empty messages are passed over and do not use up a place.
            for (int i = 0; i < List().list_count(); ++i) {
                const Rec& r = work[static_cast<std::size_t>(List().ItemData(i))];
                if constexpr (IsMessage)
                    if (r.text.text.empty()) continue;
                array[static_cast<std::size_t>(written++)] = r;
            }
            // Resets the places after the last one written, so records of deleted frills do not
            // linger behind the count.
            for (int i = written; i < Places; ++i)
                array[static_cast<std::size_t>(i)] = Rec{};
            CountIn(frills) = static_cast<std::int16_t>(written);
            host.isDirty = True;
            into |= dlgFrillListsChanged | dlgSpecChanged;
        }
        // Moving to another frill is noted even if nothing was edited, and on its own raises only
        // dlgFrillChanged.
        if (noted != host.state.dialogFrill) {
            into |= dlgFrillChanged;
            host.state.dialogFrill = noted;
        }
        // The options go with isItemChanged, not isChanged. Ticking an option alone therefore
        // saves it without validating or rewriting the frills.
        if (isItemChanged) {
            *MouseOption() = Check("chkMousePlacement").value() == 1;
            if (bool* leave = LeaveYOption()) *leave = Check("chkLeaveYEmpty").value() == 1;
            into |= dlgFrillChanged;
        }
        return true;
    }

    // ---- wiring

    // A control edit of the current frill: quiet while code sets controls or nothing is current.
    template <typename F>
    std::function<void()> Edit(F f) {
        return [this, f] {
            // The record is looked up when the event happens, so one handler serves whichever
            // frill is current then. The edit runs before Edited, and neither runs when the event
            // came from code.
            if (Quiet() || current < 0) return;
            f(Current());
            Edited();
        };
    }

    // The point's system chosen by typing into one of its boxes.
    void ChooseSystem(const PointBoxes& p, std::int16_t placement) {
        Rec& r = Current();
        // Setting an option by code would run its Click handler, which moves the focus to the X
        // box and selects its text. That would interrupt typing in a Y box, so the whole update is
        // quiet.
        SuppressScope quiet;
        if (p.pointer) {
            // The pointer fields exist in the message record alone, and p.pointer is known only at
            // run time, so the compile-time test is needed to build this for lines and boxes.
            if constexpr (IsMessage) {
                r.pointerPlacement = placement;
                r.pointerDrawn = True;
                Option("optPointer", placement).SetValue(true);
                Check("chkPointer").SetValue(1);
            }
            return;
        }
        // Typing a coordinate also turns drawing on and marks the frill as placed, which keeps
        // ValidateCurrent from replacing what was typed.
        r.placement = placement;
        r.drawn = True;
        if constexpr (IsMessage)
            r.refPointSet = True;
        else
            positioned[static_cast<std::size_t>(current)] = true;
        Option("optPlacement", placement).SetValue(true);
        Check("chkDraw").SetValue(1);
    }

    // Leaving a box checks it, unless the focus goes to Delete or Cancel.
    void OnLeaving(const char* name, std::function<void()> check) {
        Text(name).events.LostFocus = [this, check] {
            // Delete discards the frill and Cancel the dialog, so a complaint about a half-typed
            // value would only stand in the way. The comparison is by control identity.
            ui::Control* to = form.active_control();
            if (to == &form.Get("btnDelete") || to == &form.Get("btnCancel")) return;
            if (controlFlags().message) return;
            check();
        };
    }

    void WirePoint(const PointBoxes& p) {
        // Wires the boxes of one point. The handlers hold copies of the names and the point
        // description, and look up the record and the controls when they run.
        const PointNames n = p.names;
        auto window = [this, p](const char* name, bool x) {
            Text(name).events.Change = Edit([this, p, name, x](Rec& r) {
                const std::string& text = Text(name).text();
                AnchorPointType& point = PointOf(r, p.which);
                (x ? point.xWindow : point.yWindow) = OptionalOf(text, HasMoreThanBlanks(text));
                ChooseSystem(p, 1);
            });
            OnLeaving(name, [this, p, name] { (void)CheckWindow(p, name); });
        };
        window(n.xWindow, true);
        window(n.yWindow, false);
        Text(n.yData).events.Change = Edit([this, p](Rec& r) {
            const std::string& text = Text(p.names.yData).text();
            PointOf(r, p.which).yValue = OptionalOf(text, !Trimmed(text).empty());
            ChooseSystem(p, 0);
        });
        OnLeaving(n.yData, [this, p] { (void)CheckYValue(p); });
        Text(n.xData).events.Change = Edit([this, p](Rec& r) {
            // Only a number is stored while typing. An unfinished date cannot be parsed usefully,
            // so CheckDataX does it on leaving the box, and again in ValidateCurrent for the case
            // where the focus never left.
            if (seriesXAxis) {
                const std::string& text = Text(p.names.xData).text();
                PointOf(r, p.which).xValue = OptionalOf(text, !Trimmed(text).empty());
            }
            ChooseSystem(p, 0);
        });
        OnLeaving(n.xData, [this, p] { (void)CheckDataX(p, true); });
    }

    void FocusAndSelect(const char* name) {
        SuppressScope quiet;
        selectAllText(Text(name));
    }

    template <typename Pick>
    void WireColour(const char* what, Pick pick, bool renews) {
        form.Get(std::string("cmd") + what + "Color").events.Click = [this, what, pick, renews] {
            if (current < 0) return;
            // Picks the field by reference inside the current record. When the same colour comes
            // back, the record stays unmarked and Apply stays as it was.
            std::int32_t& colour = pick(Current());
            const std::int32_t chosen = showColors(colour);
            if (chosen != colour) {
                colour = chosen;
                ShowColour(what, chosen);
                if (renews) RenewListText();
                Edited();
            }
            static_cast<ui::CommandButton&>(form.Get("btnOK")).SetDefault(true);
        };
    }

    template <typename Field>
    void WireIndex(const char* name, Field field, bool renews = false) {
        Combo(name).events.Click = Edit([this, name, field, renews](Rec& r) {
            // Stores the row number as the field's value. No selection gives -1, which is stored
            // as 0.
            field(r) = static_cast<std::int16_t>(std::max(0, Combo(name).list_index()));
            if (renews) RenewListText();
        });
    }

    void WireStyle() {
        if constexpr (IsMessage) {
            Text("txtCaption").events.Change = Edit([this](Rec& r) {
                r.text.text = Text("txtCaption").text();
                RenewListText();
            });
            WireIndex("cboJustify", [](Rec& r) -> std::int16_t& { return r.text.justify; });
            // One handler for the font name and the three style boxes. It reads all four controls
            // each time, so a message that followed the graph's font takes over everything shown,
            // not just the control that was touched. The override box is cleared to match.
            auto font = Edit([this](Rec& r) {
                r.text.font.name = Combo("cboFont").text();
                r.text.font.bold = Check("chkBold").value() == 1 ? True : False;
                r.text.font.italic = Check("chkItalic").value() == 1 ? True : False;
                r.text.font.underline = Check("chkUnderline").value() == 1 ? True : False;
                r.text.font.present = True;
                setCheckIndirectly(Check("chkTextOverride"), false);
            });
            Combo("cboFont").events.Change = font;
            Combo("cboFont").events.Click = font;
            for (const char* n : {"chkBold", "chkItalic", "chkUnderline"})
                Check(n).events.Click = font;
            Check("chkTextOverride").events.Click = Edit([this](Rec& r) {
                // Switching the override on or off leaves the name and styles in the record, so
                // they return when it is switched off again.
                r.text.font.present = Check("chkTextOverride").value() == 1 ? False : True;
            });
            Text("txtTextSize").events.Change = Edit([this](Rec& r) {
                // Stores whatever number the text begins with, in range or not, since a size of 12
                // passes through 1 on the way. The range is checked on leaving the box and in
                // ValidateCurrent.
                r.text.size = roundToInt16(leadingNumber(Text("txtTextSize").text()));
            });
            OnLeaving("txtTextSize", [this] {
                (void)validateIntegerText(false, 1, 500, Text("txtTextSize"), 0, TabCount, form);
            });
            WireColour(
                "Text", [](Rec& r) -> std::int32_t& { return r.text.color; }, false);
            form.Get("lstRefPoint").events.Click = Edit([this](Rec& r) {
                r.refPoint = static_cast<std::int16_t>(
                    std::max(0, form.Get<ui::ListBox>("lstRefPoint").list_index()));
                // Choosing a reference point turns drawing on. The check box is then set
                // indirectly, so that its own handler does not treat this as a second edit.
                r.drawn = True;
                setCheckIndirectly(Check("chkDraw"), true);
            });
            Check("chkPointer").events.Click = Edit([this](Rec& r) {
                r.pointerDrawn = static_cast<std::int16_t>(Check("chkPointer").value());
                if (r.pointerDrawn != 0) layout::Focus(form.Get("lstPointerOrigin"));
            });
            form.Get("lstPointerOrigin").events.Click = Edit([this](Rec& r) {
                r.pointerOrigin = static_cast<std::int16_t>(
                    std::max(0, form.Get<ui::ListBox>("lstPointerOrigin").list_index()));
                r.pointerDrawn = True;
                setCheckIndirectly(Check("chkPointer"), true);
            });
            for (int i = 0; i < 2; ++i)
                Option("optPointer", i).events.Click = Edit([this, i](Rec& r) {
                    r.pointerPlacement = static_cast<std::int16_t>(i);
                    r.pointerDrawn = True;
                    setCheckIndirectly(Check("chkPointer"), true);
                    // Moves on to the X box of the system just chosen, window for index 1 and data
                    // area for index 0.
                    FocusAndSelect(i == 1 ? PointerBoxes.xWindow : PointerBoxes.xData);
                });
        }
        if constexpr (IsLine) {
            WireIndex(
                "cboEdgePattern", [](Rec& r) -> std::int16_t& { return r.pattern; }, true);
            WireIndex("cboEdgeWeight", [](Rec& r) -> std::int16_t& { return r.weight; });
            WireColour(
                "Edge", [](Rec& r) -> std::int32_t& { return r.color; }, true);
        } else {
            WireIndex("cboEdgePattern", [](Rec& r) -> std::int16_t& { return r.edgePattern; });
            WireIndex("cboEdgeWeight", [](Rec& r) -> std::int16_t& { return r.edgeWeight; });
            WireColour(
                "Edge", [](Rec& r) -> std::int32_t& { return r.edgeColor; }, false);
            // The last argument renews the list row, here for boxes but not for messages, which
            // share this branch. For lines the edge pattern and colour do the same.
            WireIndex(
                "cboFacePattern", [](Rec& r) -> std::int16_t& { return r.facePattern; }, IsBox);
            WireColour(
                "Face", [](Rec& r) -> std::int32_t& { return r.faceColor; }, IsBox);
            WireIndex("cboShadowPosition",
                      [](Rec& r) -> std::int16_t& { return r.shadowPosition; });
            WireIndex("cboShadowDistance",
                      [](Rec& r) -> std::int16_t& { return r.shadowDistance; });
        }
        if constexpr (!IsMessage) {
            for (int i = 0; i < 2; ++i)
                Option("optOrder", i).events.Click = Edit([this, i](Rec& r) {
                    r.order = static_cast<std::int16_t>(i);
                    r.drawn = True;
                    setCheckIndirectly(Check("chkDraw"), true);
                });
        }
    }

    // Connects the form's events. The handlers use a bare this, so the object must outlive them;
    // the Unload handler holds the shared pointer and thereby keeps the dialog alive as long as
    // the form keeps that handler.
    void Wire(const std::shared_ptr<FrillListDialog>& keep) {
        form.events.Load = [this] { Load(); };
        form.events.Unload = [this, keep](bool&) { saveDialogPosition(form); };
        List().events.Click = [this] {
            // SelectEntry and SelectNone set the list's index themselves under a quiet scope, so
            // only a choice made by the user gets past this test.
            if (Quiet()) return;
            const int pos = List().list_index();
            if (pos < 0)
                SelectNone();
            else
                ShowEntry(pos);
        };
        WireStyle();
        for (const PointBoxes& p : points)
            WirePoint(p);
        Check("chkDraw").events.Click =
            Edit([this](Rec& r) { r.drawn = static_cast<std::int16_t>(Check("chkDraw").value()); });
        for (int i = 0; i < 2; ++i)
            Option("optPlacement", i).events.Click = Edit([this, i](Rec& r) {
                r.placement = static_cast<std::int16_t>(i);
                r.drawn = True;
                setCheckIndirectly(Check("chkDraw"), true);
                // The first point is the one to continue with: the anchor of a message, or the
                // start of a line or box.
                FocusAndSelect(i == 1 ? points[0].names.xWindow : points[0].names.xData);
            });
        // Sets isItemChanged without isChanged, so Store saves the options but leaves the frills
        // of the graph unwritten.
        auto option_edit = [this] {
            if (!Quiet()) SetItemChanged(true);
        };
        Check("chkMousePlacement").events.Click = option_edit;
        if (LeaveYOption() != nullptr) Check("chkLeaveYEmpty").events.Click = option_edit;
        form.Get("btnInsert").events.Click = [this] { Insert(); };
        form.Get("btnDelete").events.Click = [this] { Delete(); };
        form.Get("btnNext").events.Click = [this] { Next(); };
        form.Get("btnOK").events.Click = [this] {
            // If the checks fail the dialog stays open, with the working copy intact.
            if (Store(flags)) ui::App().Unload(form);
        };
        form.Get("btnApply").events.Click = [this] {
            // Collects the flags of this Apply separately from the member that OK fills, and hands
            // them to the host, if it has an apply function, once the graph is up to date. The
            // change marks are cleared last, so a following OK does not write the same frills
            // again.
            std::int16_t applied = 0;
            if (!Store(applied)) return;
            if (host.apply) host.apply(applied);
            isChanged = false;
            SetItemChanged(false);
        };
        // Closes without Store, so the working copy is dropped. What an earlier Apply wrote to the
        // graph stays.
        form.Get("btnCancel").events.Click = [this] { ui::App().Unload(form); };
        form.Get("btnHelp").events.Click = [this] { ui::ShowHelp(form.help_context_id); };
    }
};

// The record type is named by the caller and the design function is deduced, so both plain
// functions and lambdas fit. The factory creates the dialog for the form it is given; host is held
// by reference and must outlive the dialog.
template <typename Rec, typename Design>
std::int16_t ShowFrillDialog(const char* name, Design design, PropertyDialogHost& host) {
    using Dialog = FrillListDialog<Rec>;
    return showPropertyDialog<Dialog>(
        name, design, [&host](ui::Form& form) { return std::make_shared<Dialog>(form, host); });
}

}  // namespace

std::int16_t showTextFrillDialog(PropertyDialogHost& host) {
    return ShowFrillDialog<TextFrillType>(TextFrillFormName, DesignTextFrill, host);
}

// The design function needs to know which of the two it builds, and the lambda supplies that while
// keeping the signature that takes a form alone.
std::int16_t showLineFrillDialog(PropertyDialogHost& host) {
    return ShowFrillDialog<LineFrillType>(
        LineFrillFormName, [](ui::Form& form) { DesignLineOrBox(form, false); }, host);
}

std::int16_t showBoxFrillDialog(PropertyDialogHost& host) {
    return ShowFrillDialog<BoxFrillType>(
        BoxFrillFormName, [](ui::Form& form) { DesignLineOrBox(form, true); }, host);
}

// Enters each dialog under the same form name it is shown with, so that the name leads to the
// function that opens it.
void registerFrillDialogs(ChartexState& state) {
    registerGraphDialog(state, TextFrillFormName, showTextFrillDialog);
    registerGraphDialog(state, LineFrillFormName, showLineFrillDialog);
    registerGraphDialog(state, BoxFrillFormName, showBoxFrillDialog);
}

}  // namespace quorin::chart
