// The circle dialog, laid out in twips as a notebook of four panel tabs over four pages, and the
// work list of its circles.
#include "graph/editor/circle_dialog.h"

#include <algorithm>
#include <memory>

#include "graph/editor/dialog_layout.h"
#include "graph/editor/dialogs/colour_names.h"
#include "graph/editor/dialogs/dialog_controls.h"
#include "graph/editor/frill_dialogs.h"
#include "graph/editor/open_graphs.h"
#include "graph/editor/part_table.h"
#include "graph/editor/part_texts.h"
#include "graph/editor/selection.h"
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

// ---- The work list

void FrillWorkList::initWorkList(const std::string& suffix) {
    // Drops the records of an earlier use before taking the new suffix. The suffix has to begin
    // with a blank, as " Circle" does, because renumberListEntries keeps the text from the first
    // blank on and replaces what stands before it.
    clearWorkList();
    suffix_ = suffix;
    selection = {};
}

// Hands out the lowest freed place, or the next unused one when none is free. A place is an index
// into places_, and the list box keeps it as item data, so a record stays put while its row moves.
// With places 0 to 3 handed out and 1 freed, the next call returns 1, and the one after it 4.
int FrillWorkList::allocateWorkItem() {
    int place = -1;
    for (int i = 0; i < handedOut_ && place < 0; ++i)
        if (inUse_[static_cast<std::size_t>(i)] == 0) place = i;
    if (place < 0) {
        place = handedOut_++;
        if (place >= capacity()) {
            // A new place holds the edge the dialog shows, solid, thinnest and black: in the
            // graph file an edge pattern of 0 draws no edge, and a new circle filled with the
            // background colour would not show at all.
            CircleFrillType fresh;
            fresh.edgePattern = 1;
            // Both vectors grow by the same step, since one index serves them both.
            places_.resize(places_.size() + Growth, fresh);
            inUse_.resize(inUse_.size() + Growth, 0);
        }
    }
    const auto at = static_cast<std::size_t>(place);
    // The mark is the place plus one, so that place 0 also reads as taken; 0 alone means free.
    inUse_[at] = place + 1;
    // The reference is taken only after the resize above, which may move the records and would
    // leave an earlier reference dangling.
    CircleFrillType& circle = places_[at];
    circle.drawn = True;
    circle.placement = 0;
    circle.corner1 = {};
    circle.corner2 = {};
    circle.order = True;
    // The face comes from setBoxFrillDefaults, so the defaults must be set before the first
    // allocation that should use them. The edge fields are not touched here.
    circle.facePattern = facePattern_;
    circle.faceColor = faceColor_;
    return place;
}

// Only clears the mark: handedOut_ does not shrink and the record stays until allocateWorkItem
// gives the place out again. A place out of range is ignored.
void FrillWorkList::freeWorkItem(int place) {
    if (place >= 0 && place < handedOut_ && place < capacity())
        inUse_[static_cast<std::size_t>(place)] = 0;
}

// Also serves as the bounds check for storing and fetching, so a negative place or one not yet
// handed out gives false instead of being used as an index.
bool FrillWorkList::isWorkItemInUse(int place) const {
    return place >= 0 && place < handedOut_ && inUse_[static_cast<std::size_t>(place)] > 0;
}

// Returns false and stores nothing when the place is not in use; the caller decides whether that
// is worth a message.
bool FrillWorkList::storeWorkItem(int place, const CircleFrillType& record) {
    if (!isWorkItemInUse(place)) return false;
    places_[static_cast<std::size_t>(place)] = record;
    return true;
}

// On false the record passed in is left as it was, so a caller that goes on regardless works with
// whatever it put there.
bool FrillWorkList::fetchWorkItem(int place, CircleFrillType& record) const {
    if (!isWorkItemInUse(place)) return false;
    record = places_[static_cast<std::size_t>(place)];
    return true;
}

// Forgets the records and starts places again from 0. The suffix, the face defaults and the
// selection are kept; initWorkList resets the selection itself.
void FrillWorkList::clearWorkList() {
    places_.clear();
    inUse_.clear();
    handedOut_ = 0;
}

void FrillWorkList::setBoxFrillDefaults(std::int16_t facePattern, std::int32_t faceColor) {
    facePattern_ = facePattern;
    faceColor_ = faceColor;
}

// Puts a new entry before the first selected one, or at the top when nothing is selected, and
// leaves it as the only selection. It reads the stored selection, not the list box, so callers set
// or collect that first.
void FrillWorkList::insertWorkListEntry(ui::ListBox& list) {
    int position = selection.count > 0 ? selection.first : 0;
    if (position > list.list_count()) position = 0;
    list.AddItem(std::to_string(position + 1) + suffix_, position);
    // Ties the row to its record. Rows shift on insertion and deletion, but the item data travels
    // with them.
    list.SetItemData(position, allocateWorkItem());
    renumberListEntries(list, position);
    selectOnlyEntry(list, position);
    collectListSelection(list);
}

// Rewrites the leading numbers from the given row on, leaving out the last row because that is the
// end marker. After an insertion at row 1, the old "2 Circle" stands at row 2 and becomes "3
// Circle". A text without a blank is kept whole behind its number.
void FrillWorkList::renumberListEntries(ui::ListBox& list, int from) const {
    for (int i = std::max(from, 0); i < list.list_count() - 1; ++i) {
        const std::string& text = list.List(i);
        const auto blank = text.find(' ');
        list.SetList(i, std::to_string(i + 1) +
                            (blank == std::string::npos ? " " + text : text.substr(blank)));
    }
}

// Rebuilds the selection from the list box. Rows are read from the top, so positions is in
// ascending order, first is its lowest entry and last its highest; with nothing selected, first
// stays negative and count is 0.
void FrillWorkList::collectListSelection(const ui::ListBox& list) {
    selection = {};
    for (int i = 0; i < list.list_count(); ++i) {
        if (!list.Selected(i)) continue;
        selection.positions.push_back(i);
        if (selection.first < 0) selection.first = i;
        selection.last = i;
    }
    selection.count = static_cast<int>(selection.positions.size());
}

// Clears the other rows first because the list allows several to be selected. The events are
// suppressed, so the list's Click handler does not apply or reload anything while the rows change.
void selectOnlyEntry(ui::ListBox& list, int position) {
    SuppressScope quiet;
    for (int i = 0; i < list.list_count(); ++i)
        list.SetSelected(i, false);
    list.SetListIndex(position);
    list.SetSelected(position, true);
}

// The end marker is recognised by its place alone: it is the last row. Code that adds or removes
// rows must keep it there.
bool isEndMarkerIndex(const ui::ListBox& list, int position) {
    return position + 1 >= list.list_count();
}

// Removes the rows whose item data equals the mark, renumbers the rest and selects the row that
// moved into the lowest gap. Without a marked row the list and its selection stay as they are.
void removeMarkedEntries(ui::ListBox& list, int mark, const FrillWorkList& work) {
    int first = -1;
    SuppressScope quiet;
    // Runs from the bottom up, so a removal does not shift rows still to be looked at and first
    // ends as the lowest removed row. With rows 1 and 3 of five marked, 3 goes, then 1, and the
    // old row 2 is selected at row 1.
    for (int i = list.list_count() - 1; i >= 0; --i) {
        if (list.ItemData(i) != mark) continue;
        list.RemoveItem(i);
        first = i;
    }
    if (first < 0) return;
    if (first >= list.list_count()) first = 0;
    work.renumberListEntries(list, first);
    selectOnlyEntry(list, first);
}

namespace {

constexpr int PageCount = 4;
constexpr int PageList = 0, PagePlacement = 3;
// Negative, so it cannot be mistaken for the place of a record, which is 0 or more.
constexpr int DeletedMark = -99;
constexpr std::int32_t Black = 0;
constexpr const char* SelectEntry = "Select...";

// Event handlers ask this first, so that values set by code are not taken for the user's edits.
bool Quiet() {
    return controlFlags().suppress;
}

// The text boxes of one corner. The window pair holds the position relative to the window, the
// date and value pair the position in the data area. CheckBox compares these pointers, so code
// passes the members on and not a literal of its own.
struct Boxes {
    const char* xDate;
    const char* xWindow;
    const char* yWindow;
    const char* yValue;
};
constexpr Boxes StartBoxes{"txtSXDate", "txtSXHorizontal", "txtSYVertical", "txtSYValue"};
constexpr Boxes EndBoxes{"txtEXDate", "txtEXHorizontal", "txtEYVertical", "txtEYValue"};

ui::ComboBox& Combo(ui::Form& form, const char* name, const char* label, int left, int top,
                    ui::Control* in) {
    // The label's name swaps the three-letter prefix: "cboEdgePattern" gets "lblEdgePattern".
    Caption(form, std::string("lbl") + (name + 3), label, left, top + 40, 1500, in);
    auto& box =
        Place<ui::ComboBox>(form, ui::ControlKind::ComboBox, name, left + 1560, top, 2000, 315, in);
    // Style 2 is the drop-down list: the user can choose an entry but not type one.
    box.style = 2;
    return box;
}

void DesignCircle(ui::Form& form) {
    form.caption = "Circle Properties";
    form.help_context_id = 1;
    form.border_style = 3;
    form.Resize(10000, 5400);
    Caption(form, "lblList", "Circle &List:", 120, 120, 2400);
    Place<ui::ListBox>(form, ui::ControlKind::ListBox, "lstList", 120, 400, 2400, 4200)
        .multi_select = ui::SelectExtended;
    const char* const heads[] = {"List", "Edge", "Face", "Placement"};
    // Tabs stand side by side, 1300 twips apart, while the pages share one place and only the
    // first starts visible. Tab and page of the same index belong together.
    for (int i = 0; i < PageCount; ++i) {
        auto& head = Place<ui::Frame>(form, ui::ControlKind::Panel3D, "pnlTab", 2640 + 1300 * i,
                                      120, 1300, 360, nullptr, i);
        head.caption = heads[i];
        auto& page = Place<ui::PictureBox>(form, ui::ControlKind::PictureBox, "picDialog", 2640,
                                           480, 5800, 4200, nullptr, i);
        page.visible = i == 0;
    }
    Place<ui::PictureBox>(form, ui::ControlKind::PictureBox, "picBleb", 2648, 440, 1284, 60);
    auto* list = &form.Get("picDialog", 0);
    Button(form, "btnInsert", "&Insert", 240, 240, 1215, list);
    Button(form, "btnDelete", "&Delete", 240, 720, 1215, list);
    Button(form, "btnNext", "&Next", 240, 1200, 1215, list);
    auto* edge = &form.Get("picDialog", 1);
    // The edge controls stay disabled: the dialog shows an edge but does not edit it.
    Combo(form, "cboEdgePattern", "&Pattern:", 240, 240, edge).SetEnabled(false);
    Combo(form, "cboEdgeWeight", "Weight:", 240, 700, edge).SetEnabled(false);
    Combo(form, "cboEdgeColor", "Color:", 240, 1160, edge).SetEnabled(false);
    auto* face = &form.Get("picDialog", 2);
    Place<ui::OptionButton>(form, ui::ControlKind::OptionButton, "optFaceHollow", 240, 240, 1400,
                            300, face, 0)
        .caption = "&Hollow";
    Place<ui::OptionButton>(form, ui::ControlKind::OptionButton, "optFaceHollow", 240, 580, 1400,
                            300, face, 1)
        .caption = "&Fill";
    Caption(form, "lblFacePattern", "&Pattern:", 1800, 240, 1000, face);
    Place<ui::ListBox>(form, ui::ControlKind::ListBox, "lstFacePattern", 2900, 240, 2000, 1400,
                       face);
    Combo(form, "cboFaceBGColor", "Background Color:", 240, 1900, face).SetEnabled(false);
    Combo(form, "cboFaceFGColor", "Foreground &Color:", 240, 2360, face);
    auto* place = &form.Get("picDialog", 3);
    // Option 0 is the window and option 1 the data area, the reverse of the stored placement,
    // where 1 means window. ShowSelection and ReadControls do the swap.
    auto option = [&](int index, const char* caption, int top) {
        Place<ui::OptionButton>(form, ui::ControlKind::OptionButton, "optPlacement", 120, top, 3000,
                                300, place, index)
            .caption = caption;
    };
    auto row = [&](const char* label, const char* caption, const char* x, const char* y, int top) {
        Caption(form, label, caption, 120, top + 40, 900, place);
        Place<ui::TextBox>(form, ui::ControlKind::TextBox, x, 1100, top, 1500, 315, place);
        Place<ui::TextBox>(form, ui::ControlKind::TextBox, y, 2900, top, 1500, 315, place);
    };
    option(0, "Relative to &Window", 120);
    Caption(form, "lblXHorizontal", "X (Horizontal):", 1100, 440, 1600, place);
    Caption(form, "lblYVertical", "Y (Vertical):", 2900, 440, 1600, place);
    row("lblStartWindow", "Sta&rt:", StartBoxes.xWindow, StartBoxes.yWindow, 720);
    row("lblEndWindow", "E&nd:", EndBoxes.xWindow, EndBoxes.yWindow, 1080);
    option(1, "Relative to &Data Area", 1480);
    Caption(form, "lblXDate", "X (Date):", 1100, 1800, 1600, place);
    Caption(form, "lblYValue", "Y (Value):", 2900, 1800, 1600, place);
    row("lblStartData", "Star&t:", StartBoxes.xDate, StartBoxes.yValue, 2080);
    row("lblEndData", "&End:", EndBoxes.xDate, EndBoxes.yValue, 2440);
    Place<ui::CheckBox>(form, ui::ControlKind::CheckBox, "chkDraw", 120, 2960, 2400, 300, place)
        .caption = "Draw &Circle";
    auto& overlay =
        Place<ui::Frame>(form, ui::ControlKind::Frame, "fraOverlay", 2640, 2880, 3000, 1000, place);
    overlay.caption = "Overlay";
    // Here the option index is the stored value: 1 means the circle lies over the data, 0 the data
    // over the circle.
    Place<ui::OptionButton>(form, ui::ControlKind::OptionButton, "optOrder", 120, 260, 2800, 300,
                            &overlay, 1)
        .caption = "Circle &Overlays Data";
    Place<ui::OptionButton>(form, ui::ControlKind::OptionButton, "optOrder", 120, 600, 2800, 300,
                            &overlay, 0)
        .caption = "Data O&verlays Circle";
    auto& ok = Button(form, "btnOK", "OK", 8600, 240, 1215);
    static_cast<ui::CommandButton&>(ok).SetDefault(true);
    auto& cancel = Button(form, "btnCancel", "Cancel", 8600, 700, 1215);
    static_cast<ui::CommandButton&>(cancel).SetCancel(true);
    Button(form, "btnHelp", "&Help", 8600, 1160, 1215);
}

// Carries edits in three steps: the controls are read into the work list, the work list is written
// to the host's spec on OK, and the flags tell the caller what changed. Cancel skips the last
// step, so the spec is left alone.
struct CircleDialog {
    CircleDialog(ui::Form& f, PropertyDialogHost& h) : form(f), host(h) {}
    ui::Form& form;
    PropertyDialogHost& host;
    FrillWorkList work;
    // Set when a control was edited since the selection was last shown or applied; listChanged is
    // set once the work list itself differs, and it alone decides whether OK stores.
    bool isChanged = false;
    bool listChanged = false;
    bool seriesXAxis = false;
    int limit = MaxFrills;
    std::int32_t backgroundColor = 0xFFFFFF;
    // The selection the pages currently describe. It lags behind the list box on a click, which is
    // what lets the edits be stored in the circles they were made for.
    FrillWorkList::Selection shown;
    std::int16_t flags = 0;

    ui::ListBox& List() { return form.Get<ui::ListBox>("lstList"); }
    ui::TextBox& Text(const char* name) { return form.Get<ui::TextBox>(name); }
    ui::ComboBox& ComboOf(const char* name) { return form.Get<ui::ComboBox>(name); }
    ui::OptionButton& Option(const char* name, int i) {
        return form.Get<ui::OptionButton>(name, i);
    }

    // The colour lists hold the palette's colours by name, then "Select..."; a stored colour
    // outside the palette gets an entry of its own.
    static void FillColours(ui::ComboBox& box) {
        for (int i = 0; i < 16; ++i) {
            const ColourName& c = kColourNames[static_cast<std::size_t>(i)];
            box.AddItem(c.name);
            // Red sits in the lowest byte, then green, then blue: 255, 128, 0 gives 255 + 128 *
            // 256 = 33023.
            box.SetItemData(box.new_index(), c.red | (c.green << 8) | (c.blue << 16));
        }
        box.AddItem(SelectEntry);
        // "Select..." must stay the last entry, as the search below and the Click handler know it
        // by its position. Its -1 is not a colour.
        box.SetItemData(box.new_index(), -1);
    }
    // Looks at the entries before "Select..." and inserts an unknown colour just in front of it.
    // With the sixteen palette entries, the first such colour lands at 16 and "Select..." moves to
    // 17.
    static int ColourPosition(ui::ComboBox& box, std::int32_t colour) {
        for (int i = 0; i + 1 < box.list_count(); ++i)
            if (box.ItemData(i) == colour) return i;
        const int at = box.list_count() - 1;
        box.AddItem(nameColor(colour), at);
        box.SetItemData(at, colour);
        return at;
    }
    static void ShowColour(ui::ComboBox& box, std::int32_t colour) {
        SuppressScope quiet;
        box.SetListIndex(ColourPosition(box, colour));
    }

    // Fills the lists, then builds the work list from the host's spec and shows the circle the
    // dialog was opened on. The face defaults must be set before entries are inserted, since
    // allocation copies them.
    void Load() {
        ComboOf("cboEdgeColor").SetEnabled(true);
        FillColours(ComboOf("cboEdgeColor"));
        FillColours(ComboOf("cboFaceBGColor"));
        FillColours(ComboOf("cboFaceFGColor"));
        fillListWith(form.Get<ui::ListBox>("lstFacePattern"), "", facePatternEntries());
        fillListWith(ComboOf("cboEdgePattern"), "", edgePatternEntries());
        fillListWith(ComboOf("cboEdgeWeight"), "", weightEntries());
        ComboOf("cboEdgeColor").SetEnabled(false);
        SuppressScope quiet;
        limit = frillLimit(host.spec, FrillKind::Circle);
        seriesXAxis = host.spec.data.xAxisIsSeries != 0;
        if (seriesXAxis) form.Get("lblXDate").caption = "X (Value):";
        backgroundColor = optionalValueOr(host.spec.data.backgroundFaceColor, 0xFFFFFF);
        work.initWorkList(" Circle");
        work.setBoxFrillDefaults(0, backgroundColor);
        // The first entry becomes the end marker. It takes place 0 in the work list like a circle,
        // so selecting it finds a record to show.
        work.insertWorkListEntry(List());
        List().SetList(0, EndOfListText);
        const FrillsType& frills = host.spec.frills;
        // The stored count is clamped so that the loop stays inside the array of circles.
        const int count = std::clamp<int>(frills.circleCount, 0, MaxFrills);
        // Goes backwards because each insertion, with the selection emptied, lands at the top.
        // Three circles are inserted as 2, 1, 0 and take places 1, 2, 3, so the rows end up in
        // file order with item data 3, 2, 1 and the marker's 0.
        for (int i = count - 1; i >= 0; --i) {
            work.selection = {};
            work.insertWorkListEntry(List());
            if (!work.storeWorkItem(List().ItemData(0),
                                    frills.circles[static_cast<std::size_t>(i)]))
                platform::ShowMessageBox("Internal error <loading> from getItemFromDef()",
                                         ProgramTitle, platform::BoxOk);
        }
        // Without a valid circle to start on, the end marker is selected, where Insert appends.
        const int at = host.state.dialogFrill >= 0 && host.state.dialogFrill < count
                           ? host.state.dialogFrill
                           : List().list_count() - 1;
        selectOnlyEntry(List(), at);
        isChanged = listChanged = false;
        ShowSelection();
        showPanelTab(PageList, PageCount, form);
    }

    // Loads the pages from the first selected entry, even when several are selected, and remembers
    // the selection in shown. Unapplied edits are dropped, so callers run ValidateAndApply first
    // where they are to be kept.
    void ShowSelection() {
        work.collectListSelection(List());
        shown = work.selection;
        if (shown.count > 0) {
            CircleFrillType c;
            work.fetchWorkItem(List().ItemData(shown.first), c);
            SuppressScope quiet;
            form.Get<ui::CheckBox>("chkDraw").SetValue(c.drawn != 0 ? 1 : 0);
            // The edge controls show fixed values, not those of the record; the record's own edge
            // survives because ReadControls never touches it.
            ComboOf("cboEdgePattern").SetListIndex(0);
            ComboOf("cboEdgeWeight").SetListIndex(0);
            ShowColour(ComboOf("cboEdgeColor"), Black);
            Option("optFaceHollow", c.facePattern != 0 ? 1 : 0).SetValue(true);
            auto& patterns = form.Get<ui::ListBox>("lstFacePattern");
            // Pattern 0 means hollow, so pattern n is row n - 1; a value outside the list leaves
            // no row chosen.
            patterns.SetListIndex(c.facePattern >= 1 && c.facePattern <= patterns.list_count()
                                      ? c.facePattern - 1
                                      : -1);
            ShowColour(ComboOf("cboFaceBGColor"), backgroundColor);
            ShowColour(ComboOf("cboFaceFGColor"), c.faceColor);
            Option("optPlacement", c.placement != 0 ? 0 : 1).SetValue(true);
            showAnchorPoint(c.corner1, Text(StartBoxes.xWindow), Text(StartBoxes.yWindow),
                            Text(StartBoxes.xDate), Text(StartBoxes.yValue), seriesXAxis);
            showAnchorPoint(c.corner2, Text(EndBoxes.xWindow), Text(EndBoxes.yWindow),
                            Text(EndBoxes.xDate), Text(EndBoxes.yValue), seriesXAxis);
            Option("optOrder", c.order != 0 ? 1 : 0).SetValue(true);
        }
        isChanged = false;
        UpdateListButtons();
    }

    // Insert while there are fewer circles than the limit; Delete and the pages beyond the
    // list while something other than the end marker is chosen.
    void UpdateListButtons() {
        work.collectListSelection(List());
        // The count includes the end marker: with a limit of 10, ten rows are nine circles and one
        // more fits, while eleven rows are full.
        form.Get("btnInsert").SetEnabled(List().list_count() <= limit);
        const bool deletable =
            work.selection.count > 0 && !isEndMarkerIndex(List(), work.selection.last);
        form.Get("btnDelete").SetEnabled(deletable);
        // Goes back to the list page before the others are disabled, so that the user is not left
        // on a disabled page.
        if (!deletable) showPanelTab(PageList, PageCount, form);
        for (int i = 1; i < PageCount; ++i)
            enablePanelTab(i, deletable, form);
    }

    // Checks one box against the range of its kind: a date from 1901 to 2079, a window position
    // from 0 to 1, otherwise a number within 1e14 either way. When the X axis is a series, the
    // date boxes hold numbers and take the last range.
    bool CheckBox(const char* name, bool date) {
        ui::TextBox& box = Text(name);
        if (date && !seriesXAxis)
            return validateDateText(true, 1901, 2079, true, box, PagePlacement, PageCount, form);
        const bool window = name == StartBoxes.xWindow || name == StartBoxes.yWindow ||
                            name == EndBoxes.xWindow || name == EndBoxes.yWindow;
        return window ? validateRealText(true, 0, 1, box, PagePlacement, PageCount, form)
                      : validateRealText(true, -1e14F, 1e14F, box, PagePlacement, PageCount, form);
    }

    // Checks the boxes of both corners and both placements, whichever placement is chosen, before
    // anything is stored, so a refusal leaves the work list as it was. Only then do edits go to
    // the circles in shown; true also means there was nothing to store.
    bool ValidateAndApply() {
        for (const Boxes& b : {StartBoxes, EndBoxes})
            if (!CheckBox(b.xDate, true) || !CheckBox(b.xWindow, false) ||
                !CheckBox(b.yWindow, false) || !CheckBox(b.yValue, false))
                return false;
        if (isChanged && shown.count > 0 && !isEndMarkerIndex(List(), shown.first)) {
            for (int position : shown.positions) {
                if (isEndMarkerIndex(List(), position)) continue;
                const int place = List().ItemData(position);
                // The edge is not edited here: each circle keeps the edge it had.
                CircleFrillType c;
                if (!work.fetchWorkItem(place, c)) {
                    platform::ShowMessageBox("Internal error <saving> from saveProperties()",
                                             ProgramTitle, platform::BoxOk);
                    continue;
                }
                // Each selected circle receives the full set of values on the pages, not just the
                // field that was edited.
                ReadControls(c);
                work.storeWorkItem(place, c);
            }
            listChanged = true;
        }
        isChanged = false;
        return true;
    }

    void ReadControls(CircleFrillType& c) {
        c.drawn = static_cast<std::int16_t>(form.Get<ui::CheckBox>("chkDraw").value());
        // "Fill" without a pattern chosen fills solid rather than storing a hollow circle.
        const int pattern = std::max(0, form.Get<ui::ListBox>("lstFacePattern").list_index());
        c.facePattern =
            Option("optFaceHollow", 0).value() ? 0 : static_cast<std::int16_t>(pattern + 1);
        const auto& fg = ComboOf("cboFaceFGColor");
        // With no entry chosen the circle keeps its colour.
        if (fg.list_index() >= 0) c.faceColor = fg.ItemData(fg.list_index());
        c.placement = Option("optPlacement", 0).value() ? 1 : 0;
        readAnchorPoint(c.corner1, Text(StartBoxes.xWindow), Text(StartBoxes.yWindow),
                        Text(StartBoxes.xDate), Text(StartBoxes.yValue), seriesXAxis);
        readAnchorPoint(c.corner2, Text(EndBoxes.xWindow), Text(EndBoxes.yWindow),
                        Text(EndBoxes.xDate), Text(EndBoxes.yValue), seriesXAxis);
        c.order = Option("optOrder", 1).value() ? True : False;
    }

    // Applies pending edits first, because ShowSelection then loads the pages from the new circle.
    // The new circle goes before the first one shown, or to the end of the circles when the marker
    // is shown.
    void Insert() {
        if (!ValidateAndApply()) return;
        if (List().list_count() > limit) return;
        work.selection = shown;
        work.insertWorkListEntry(List());
        ShowSelection();
        listChanged = true;
    }

    void Delete() {
        // Only marks the rows in this pass: removing them here would shift the later positions in
        // shown. The places are freed while the item data still names them, before the mark
        // overwrites it.
        for (int position : shown.positions) {
            if (isEndMarkerIndex(List(), position)) continue;
            work.freeWorkItem(List().ItemData(position));
            List().SetItemData(position, DeletedMark);
        }
        removeMarkedEntries(List(), DeletedMark, work);
        listChanged = true;
        ShowSelection();
        isChanged = true;
    }

    void Next() {
        if (!ValidateAndApply()) return;
        const int current = List().list_index();
        // Steps through the end marker too and then wraps: with three circles, row 3 is the marker
        // and is followed by row 0.
        const int next = current + 1 < List().list_count() ? current + 1 : 0;
        selectOnlyEntry(List(), next);
        ShowSelection();
    }

    void OK() {
        // A refused check keeps the dialog open with nothing written to the spec.
        if (isChanged && !ValidateAndApply()) return;
        // Stored whenever the list changed, so that circles inserted and left as they came are
        // kept too.
        if (listChanged) {
            FrillsType& frills = host.spec.frills;
            // The end marker is a row but not a circle, hence one less than the row count.
            const int count = std::min(List().list_count() - 1, MaxFrills);
            frills.circleCount = static_cast<std::int16_t>(count);
            for (int i = 0; i < count; ++i) {
                CircleFrillType& into = frills.circles[static_cast<std::size_t>(i)];
                if (!work.fetchWorkItem(List().ItemData(i), into))
                    platform::ShowMessageBox("Internal error <saving> from saveProperties()",
                                             ProgramTitle, platform::BoxOk);
            }
            // Empties the slots behind the last circle, so that deleted ones do not linger in the
            // spec.
            for (int i = count; i < MaxFrills; ++i)
                frills.circles[static_cast<std::size_t>(i)] = CircleFrillType{};
            host.isDirty = True;
            flags |= dlgFrillListsChanged | dlgSpecChanged;
            work.collectListSelection(List());
            const int first = work.selection.first;
            // The end marker is reported as no circle, -1.
            const int frill = first < 0 || isEndMarkerIndex(List(), first) ? -1 : first;
            if (frill != host.state.selectedFrill) flags |= dlgFrillChanged;
            host.state.dialogFrill = frill;
        }
        // Comes last, since the Unload handler clears the work list that the copying above reads
        // from.
        ui::App().Unload(form);
    }

    void Wire(const std::shared_ptr<CircleDialog>& keep) {
        form.events.Load = [this] { Load(); };
        // The captured keep ties the dialog object to the form's handlers, which otherwise hold
        // only a bare pointer to it.
        form.events.Unload = [this, keep](bool&) { work.clearWorkList(); };
        for (int i = 0; i < PageCount; ++i)
            form.Get("pnlTab", i).events.Click = [this, i] {
                if (form.Get("pnlTab", i).enabled()) showPanelTab(i, PageCount, form);
            };
        List().events.Click = [this] {
            if (Quiet()) return;
            // The list box already has the new selection here, but shown still has the old one, so
            // the edits reach the circles they were typed for before ShowSelection moves on.
            if (ValidateAndApply())
                ShowSelection();
            else
                RestoreSelection();
        };
        auto edited = [this] {
            if (!Quiet()) isChanged = true;
        };
        for (const Boxes& b : {StartBoxes, EndBoxes}) {
            for (const char* n : {b.xWindow, b.yWindow})
                Text(n).events.Change = [this] {
                    if (Quiet()) return;
                    // Typing a window position also chooses that placement; the date and value
                    // boxes below do the same for the data area.
                    setOptionIndirectly(Option("optPlacement", 0));
                    isChanged = true;
                };
            for (const char* n : {b.xDate, b.yValue})
                Text(n).events.Change = [this] {
                    if (Quiet()) return;
                    setOptionIndirectly(Option("optPlacement", 1));
                    isChanged = true;
                };
            for (const char* n : {b.xDate, b.xWindow, b.yWindow, b.yValue})
                Text(n).events.LostFocus = [this, n, b] {
                    if (controlFlags().message) return;
                    (void)CheckBox(n, n == b.xDate);
                };
        }
        for (int i = 0; i < 2; ++i)
            Option("optPlacement", i).events.Click = [this, i] {
                if (Quiet()) return;
                isChanged = true;
                SuppressScope quiet;
                selectAllText(Text(i == 0 ? StartBoxes.xWindow : StartBoxes.xDate));
            };
        Option("optFaceHollow", 0).events.Click = edited;
        Option("optFaceHollow", 1).events.Click = [this] {
            if (Quiet()) return;
            isChanged = true;
            SuppressScope quiet;
            layout::Focus(form.Get("lstFacePattern"));
        };
        // Choosing a pattern or colour implies "Fill": with "Hollow" left on, ReadControls would
        // store pattern 0 and lose the chosen pattern.
        auto choose_fill = [this] {
            if (Quiet()) return;
            isChanged = true;
            if (Option("optFaceHollow", 0).value()) setOptionIndirectly(Option("optFaceHollow", 1));
        };
        form.Get("lstFacePattern").events.Click = choose_fill;
        ComboOf("cboFaceFGColor").events.Click = [this, choose_fill] {
            if (Quiet()) return;
            auto& box = ComboOf("cboFaceFGColor");
            if (box.list_index() == box.list_count() - 1) {
                // "Select...": the colours dialog, started on the colour shown before.
                CircleFrillType c;
                work.fetchWorkItem(List().ItemData(std::max(shown.first, 0)), c);
                // Moves the box off "Select...", whose item data of -1 ReadControls would
                // otherwise store as the face colour.
                ShowColour(box, showColors(c.faceColor));
            }
            choose_fill();
        };
        form.Get("chkDraw").events.Click = edited;
        Option("optOrder", 0).events.Click = edited;
        Option("optOrder", 1).events.Click = edited;
        form.Get("btnInsert").events.Click = [this] { Insert(); };
        form.Get("btnDelete").events.Click = [this] { Delete(); };
        form.Get("btnNext").events.Click = [this] { Next(); };
        form.Get("btnOK").events.Click = [this] { OK(); };
        form.Get("btnCancel").events.Click = [this] { ui::App().Unload(form); };
        form.Get("btnHelp").events.Click = [this] { ui::ShowHelp(form.help_context_id); };
    }

    // A refused check leaves the entries chosen before the click.
    void RestoreSelection() {
        // Suppressed, so that putting the rows back does not run the list's Click handler and its
        // check again.
        SuppressScope quiet;
        for (int i = 0; i < List().list_count(); ++i)
            List().SetSelected(i, false);
        for (int position : shown.positions)
            if (position < List().list_count()) List().SetSelected(position, true);
    }
};

}  // namespace

// Shows the dialog modally and returns its change flags, 0 when it was cancelled or nothing
// changed. The edited spec is in the host by then.
std::int16_t showCircleFrillDialog(PropertyDialogHost& host) {
    // The form builder fills this shared holder when the form is loaded. Holding the dialog here
    // keeps its flags readable after the form has been unloaded.
    auto dialog = std::make_shared<std::shared_ptr<CircleDialog>>();
    // Registered anew on each call, because the builder refers to the host of this call and must
    // not be run once that host is gone.
    ui::App().RegisterForm(CircleFrillFormName, [dialog, &host](ui::Form& form) {
        DesignCircle(form);
        *dialog = std::make_shared<CircleDialog>(form, host);
        (*dialog)->Wire(*dialog);
    });
    ui::Form& form = ui::App().LoadForm(CircleFrillFormName);
    form.Show(true);
    // Covers a modal show that ends with the form still loaded; OK and Cancel unload it
    // themselves.
    if (form.loaded()) ui::App().Unload(form);
    return *dialog ? (*dialog)->flags : std::int16_t{0};
}

// Enters the dialog under its form name, by which the editor finds the property dialog of a part.
void registerCircleDialog(ChartexState& state) {
    registerGraphDialog(state, CircleFrillFormName, showCircleFrillDialog);
}

}  // namespace quorin::chart
