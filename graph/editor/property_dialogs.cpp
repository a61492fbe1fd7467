// The graph properties dialog and the two title dialogs, laid out in twips.
#include "graph/editor/property_dialogs.h"

#include <array>
#include <cctype>
#include <cmath>
#include <memory>

#include "client/srvlink.h"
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
#include "graph/editor/spec/graph_defaults.h"
#include "graph/editor/srv_stub.h"
#include "platform/ui/common_dialog.h"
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

// ---- frmTitle and frmAxisTitle

// One title as the dialog edits it, whichever kind of record it came from.
struct WorkTitle {
    std::string text;
    // Used by the graph titles alone: FromGraph fills in 0 for an axis title and ToGraph does not
    // write it back.
    std::int16_t justify = 0;
    std::int32_t color = 0;
    std::int16_t size = 0;
    FontSpecType font;
};

// Part numbers by combo entry, so entry 1 of the graph titles is part 24. Load holds the same
// mapping in reverse and must change together with these two tables.
constexpr int TitleParts[] = {23, 24, 25};
constexpr int AxisTitleParts[] = {6, 13, 18};

// The control names given here are the ones TitleDialog looks up. The two variants differ in two
// controls: chkCentered exists on the graph title form alone and chkUnderline on the axis title
// form alone.
void DesignTitle(ui::Form& form, bool axis) {
    form.caption = axis ? "Axis Title Properties" : "Title Properties";
    form.border_style = 3;
    form.help_context_id = axis ? 49 : 9;
    form.back_color = 0xC0C0C0;
    form.Resize(5835, axis ? 5595 : 5835);
    Caption(form, "lblPart", "Par&t:", 120, 160, 600);
    Place<ui::ComboBox>(form, ui::ControlKind::ComboBox, "cboPart", 780, 120, 3300, 315).style = 2;
    auto& caption =
        Place<ui::Frame>(form, ui::ControlKind::Frame, "fraCaption", 120, 540, 4200, 1500);
    caption.caption = "&Caption";
    // Positions inside a frame count from the frame's own corner, so 260 here lies 260 twips below
    // the top of fraCaption.
    auto& text = Place<ui::TextBox>(form, ui::ControlKind::TextBox, "txtTitleText", 120, 260, 3960,
                                    1120, &caption);
    text.multi_line = true;
    // Running top of the next row. With the Centered box the font frame moves from 2100 to 2480,
    // and the colour row below it from 3900 to 4280.
    int top = 2100;
    if (!axis) {
        Place<ui::CheckBox>(form, ui::ControlKind::CheckBox, "chkCentered", 120, top, 2000, 300)
            .caption = "C&entered";
        top += 380;
    }
    auto& font = Place<ui::Frame>(form, ui::ControlKind::Frame, "fraFont", 120, top, 4200, 1700);
    font.caption = "&Font";
    Caption(form, "lblFontName", "Name:", 120, 300, 600, &font);
    Place<ui::ComboBox>(form, ui::ControlKind::ComboBox, "cboFont", 780, 260, 3300, 315, &font);
    Caption(form, "lblStyle", "Style:", 120, 700, 600, &font);
    Place<ui::CheckBox>(form, ui::ControlKind::CheckBox, "chkBold", 780, 680, 900, 300, &font)
        .caption = "&Bold";
    Place<ui::CheckBox>(form, ui::ControlKind::CheckBox, "chkItalic", 1740, 680, 900, 300, &font)
        .caption = "&Italic";
    // Code that touches this box has to test axis first, because the other form has no control of
    // that name.
    if (axis)
        Place<ui::CheckBox>(form, ui::ControlKind::CheckBox, "chkUnderline", 2700, 680, 1200, 300,
                            &font)
            .caption = "&Underline";
    // The doubled ampersand shows as one; a single one would mark an access key.
    Place<ui::CheckBox>(form, ui::ControlKind::CheckBox, "chkFontOverride", 120, 1140, 3900, 300,
                        &font)
        .caption = "&Graph Font && Style Override";
    top += 1800;
    Caption(form, "lblColor", "C&olor:", 120, top + 40, 700);
    Place<ui::PictureBox>(form, ui::ControlKind::PictureBox, "picColor", 840, top + 40, 255, 255);
    Button(form, "cmdColor", "", 1140, top, 2400);
    Caption(form, "lblSize", "Si&ze:", 120, top + 500, 700);
    Place<ui::TextBox>(form, ui::ControlKind::TextBox, "txtTextSize", 840, top + 460, 700, 315);
    OkCancelApplyHelp(form, 4500, 120);
}

// Edits a working copy of three titles, of which one is on screen at a time. Load copies them from
// the graph, SwitchPart moves the controls' contents into the copy before showing another title,
// and CommitTitles writes the copy back for OK and Apply. Cancel therefore has nothing to undo.
struct TitleDialog {
    TitleDialog(ui::Form& f, PropertyDialogHost& h, bool a) : form(f), host(h), axis(a) {}
    ui::Form& form;
    // Held by reference, so the host has to outlive the dialog; the modal show in
    // showPropertyDialog gives that.
    PropertyDialogHost& host;
    bool axis;
    std::array<WorkTitle, 3> workTitles;
    // The title whose values the controls hold. It trails the combo's selection until SwitchPart
    // has stored the old title.
    int shownIndex = 0;
    // Something was edited since loading or the last Apply, in whichever title.
    bool isChanged = false;
    // The controls hold edits of the shown title that are not yet in workTitles. Colour is the
    // exception, as it goes into workTitles at once.
    bool isPartChanged = false;
    // The answer of the whole dialog, read by showPropertyDialog after the form has gone. It stays
    // 0 when the user cancels.
    std::int16_t flags = 0;

    ui::TextBox& Text(const char* name) { return form.Get<ui::TextBox>(name); }
    ui::CheckBox& Check(const char* name) { return form.Get<ui::CheckBox>(name); }
    ui::ComboBox& Part() { return form.Get<ui::ComboBox>("cboPart"); }
    // The entry must be 0 to 2; shownIndex keeps to that range.
    int partOfEntry(int entry) const { return (axis ? AxisTitleParts : TitleParts)[entry]; }

    // The order of the records here has to match the combo entries, the part tables and ToGraph,
    // since one index serves them all.
    std::array<WorkTitle, 3> FromGraph() const {
        std::array<WorkTitle, 3> titles;
        if (axis) {
            const AxisTitleType* a[] = {&host.spec.axes.xAxis.title,
                                        &host.spec.axes.yAxes.left.title,
                                        &host.spec.axes.yAxes.right.title};
            for (std::size_t i = 0; i < 3; ++i)
                titles[i] = {a[i]->text, 0, a[i]->color, a[i]->size, a[i]->font};
        } else {
            const TitleSpecType* t[] = {&host.spec.titles.title, &host.spec.titles.subtitle,
                                        &host.spec.titles.footnote};
            for (std::size_t i = 0; i < 3; ++i)
                titles[i] = {t[i]->text, t[i]->justify, t[i]->color, t[i]->size, t[i]->font};
        }
        return titles;
    }
    // Assigns field by field rather than replacing the records, so whatever else a title record
    // holds is kept.
    void ToGraph() {
        if (axis) {
            AxisTitleType* a[] = {&host.spec.axes.xAxis.title, &host.spec.axes.yAxes.left.title,
                                  &host.spec.axes.yAxes.right.title};
            for (std::size_t i = 0; i < 3; ++i) {
                a[i]->text = workTitles[i].text;
                a[i]->color = workTitles[i].color;
                a[i]->size = workTitles[i].size;
                a[i]->font = workTitles[i].font;
            }
        } else {
            TitleSpecType* t[] = {&host.spec.titles.title, &host.spec.titles.subtitle,
                                  &host.spec.titles.footnote};
            for (std::size_t i = 0; i < 3; ++i) {
                t[i]->text = workTitles[i].text;
                t[i]->justify = workTitles[i].justify;
                t[i]->color = workTitles[i].color;
                t[i]->size = workTitles[i].size;
                t[i]->font = workTitles[i].font;
            }
        }
    }

    void Load() {
        restoreDialogPosition(form);
        const char* const entries[] = {"Title", "Subtitle", "Footnote"};
        const char* const axisEntries[] = {"Bottom X Axis Title", "Left Y Axis Title",
                                           "Right Y Axis Title"};
        for (int i = 0; i < 3; ++i) {
            Part().AddItem(axis ? axisEntries[i] : entries[i]);
            Part().SetItemData(i, i);
        }
        FillFonts(form.Get<ui::ComboBox>("cboFont"), host.state);
        // The boxes are disabled but still show the stored style, and StoreTitle reads them back,
        // so a style set earlier survives an edit here.
        if (!host.state.settings.FontModifiers) {
            Check("chkBold").SetEnabled(false);
            Check("chkItalic").SetEnabled(false);
            if (axis) Check("chkUnderline").SetEnabled(false);
        }
        // The copy has to be filled before an entry is selected, because SwitchPart draws from it.
        workTitles = FromGraph();
        // Cleared before the first SwitchPart; a leftover part flag would make it store the still
        // empty controls over a title.
        isChanged = isPartChanged = false;
        const int part = host.state.dialogPart;
        // Reverse of the part tables: 24 and 13 give entry 1, 25 and 18 give entry 2. Parts 23 and
        // 6 fall to entry 0, as does a part that is no title.
        const int entry = part == 24 || part == 13 ? 1 : part == 25 || part == 18 ? 2 : 0;
        // Selecting a new entry reaches SwitchPart through the combo's Click handler. An entry
        // that is already selected is no change to rely on for a Click, so the title is shown
        // directly.
        if (Part().list_index() == entry)
            SwitchPart();
        else
            Part().SetListIndex(entry);
        flags = 0;
    }

    void ShowTitle() {
        // Without this the handlers would take the filling for edits: the dialog would be marked
        // changed and the font handler would clear the override box.
        SuppressScope quiet;
        const WorkTitle& t = workTitles[static_cast<std::size_t>(shownIndex)];
        // The stored text marks line breaks with a backslash; StoreTitle converts them back.
        Text("txtTitleText").SetText(backslashToNewline(t.text));
        // The box means the reverse of the field: checked is "use the graph's font", so a font
        // that is not present shows a check.
        Check("chkFontOverride").SetValue(t.font.present != True ? 1 : 0);
        form.Get<ui::ComboBox>("cboFont").SetText(t.font.name);
        Check("chkBold").SetValue(t.font.bold != 0 ? 1 : 0);
        Check("chkItalic").SetValue(t.font.italic != 0 ? 1 : 0);
        if (axis) Check("chkUnderline").SetValue(t.font.underline != 0 ? 1 : 0);
        ShowColour(form.Get("cmdColor"), form.Get("picColor"), t.color);
        Text("txtTextSize").SetText(std::to_string(t.size));
        if (!axis) Check("chkCentered").SetValue(t.justify != 0 ? 1 : 0);
    }

    // Moves the controls into the working copy. The size is checked before anything is written, so
    // on false the title is unchanged and the caller must stay on it. Colour is missing here
    // because the colour button writes it to the copy itself.
    bool StoreTitle() {
        if (!validateTextSize(Text("txtTextSize"), form)) return false;
        WorkTitle& t = workTitles[static_cast<std::size_t>(shownIndex)];
        t.text = newlineToBackslash(Text("txtTitleText").text());
        t.font.present = Check("chkFontOverride").value() == 1 ? False : True;
        t.font.name = form.Get<ui::ComboBox>("cboFont").text();
        t.font.bold = Check("chkBold").value() == 1 ? True : False;
        t.font.italic = Check("chkItalic").value() == 1 ? True : False;
        if (axis) t.font.underline = Check("chkUnderline").value() == 1 ? True : False;
        t.size = roundToInt16(leadingNumber(Text("txtTextSize").text()));
        if (!axis) t.justify = Check("chkCentered").value() == 1 ? True : False;
        return true;
    }

    // Leaves the shown title for the one selected in the combo. The order matters: StoreTitle
    // writes to shownIndex, so that index may move only after the store has succeeded.
    void SwitchPart() {
        if (isPartChanged) {
            if (!StoreTitle()) {
                // The size was refused, so the combo goes back to the title that is still on
                // screen.
                setListIndexIndirectly(Part(), shownIndex);
                return;
            }
            isPartChanged = false;
        }
        // No selection is -1, which would index outside workTitles; it is taken as the first
        // title.
        shownIndex = std::max(0, Part().list_index());
        ShowTitle();
    }

    // Keeps the buttons in step with isChanged. The caption reads "Close" when there are no
    // unsaved edits left to cancel.
    void SetChanged(bool on) {
        isChanged = on;
        form.Get("btnApply").SetEnabled(on);
        form.Get("btnCancel").caption = on ? "Cancel" : "Close";
    }
    void MarkEdited() {
        isPartChanged = true;
        SetChanged(true);
    }

    // Shared by OK and Apply, which differ in where the flags go. The result bits are added to
    // `into`, and false means the shown title was refused before the graph was touched.
    bool CommitTitles(std::int16_t& into) {
        const int part = partOfEntry(shownIndex);
        if (isChanged) {
            // Titles visited earlier were stored by SwitchPart, so just the one on screen can
            // still have edits outside the copy.
            if (isPartChanged && !StoreTitle()) return false;
            isPartChanged = false;
            // Writes three titles, not just the shown one, as the user may have edited several
            // before pressing the button.
            ToGraph();
            host.isDirty = True;
            into |= dlgSpecChanged;
        }
        // Tested even without edits: opening on part 23, choosing "Footnote" and pressing OK
        // reports the move to part 25 alone.
        if (part != host.state.dialogPart) {
            into |= dlgOtherPart;
            host.state.dialogPart = part;
        }
        return true;
    }

    // The caption's text takes the focus once the form can take it.
    bool pendingFocus = true;

    // Connects the form to this object. The controls must have been placed already, since they are
    // looked up by name here. The handlers hold a plain this, and the shared pointer captured by
    // the Unload handler keeps the object alive as long as the form holds that handler.
    void Wire(const std::shared_ptr<TitleDialog>& keep) {
        form.events.Load = [this] { Load(); };
        form.events.Activate = [this] {
            if (!pendingFocus) return;
            // Cleared before the focus moves, so that later activations leave the focus where the
            // user put it.
            pendingFocus = false;
            layout::Focus(Text("txtTitleText"));
        };
        // The bool parameter is left alone, so this handler does not stop the unload. Clearing
        // pendingFocus keeps a late activation from setting the focus on a closing form.
        form.events.Unload = [this, keep](bool&) {
            pendingFocus = false;
            saveDialogPosition(form);
        };
        // The Quiet test lets code move the selection, as after a refused size, without switching
        // titles again.
        Part().events.Click = [this] {
            if (!Quiet()) SwitchPart();
        };
        auto edited = [this] {
            if (!Quiet()) MarkEdited();
        };
        Text("txtTitleText").events.Change = edited;
        Text("txtTextSize").events.Change = edited;
        Check("chkFontOverride").events.Click = edited;
        if (!axis) Check("chkCentered").events.Click = edited;
        // The title's own font once any of it is chosen.
        auto font_edit = [this] {
            if (Quiet()) return;
            // Choosing a font or style means the title no longer follows the graph's font. With
            // the box cleared, StoreTitle marks the title's font as present.
            setCheckIndirectly(Check("chkFontOverride"), false);
            MarkEdited();
        };
        // Change covers a typed name and Click one picked from the list.
        form.Get("cboFont").events.Change = font_edit;
        form.Get("cboFont").events.Click = font_edit;
        Check("chkBold").events.Click = font_edit;
        Check("chkItalic").events.Click = font_edit;
        if (axis) Check("chkUnderline").events.Click = font_edit;
        form.Get("cmdColor").events.Click = [this] {
            WorkTitle& t = workTitles[static_cast<std::size_t>(shownIndex)];
            const std::int32_t chosen = showColors(t.color);
            // An unchanged colour is not an edit and must not enable Apply.
            if (chosen == t.color) return;
            // Written straight to the working copy, since no control holds the colour's number for
            // StoreTitle to read.
            t.color = chosen;
            ShowColour(form.Get("cmdColor"), form.Get("picColor"), chosen);
            MarkEdited();
        };
        Text("txtTextSize").events.LostFocus = [this] {
            // A user on the way to Cancel is not held up by a bad size that is about to be
            // discarded.
            if (form.active_control() != &form.Get("btnCancel"))
                enforceTextSize(Text("txtTextSize"), form);
        };
        form.Get("btnOK").events.Click = [this] {
            // Flags go to the member, which becomes the dialog's answer. If the size is refused
            // the form stays open.
            if (CommitTitles(flags)) ui::App().Unload(form);
        };
        form.Get("btnApply").events.Click = [this] {
            // Apply passes its flags to the host at once and keeps them out of the member, so a
            // following Close still answers 0.
            std::int16_t applied = 0;
            if (!CommitTitles(applied)) return;
            if (host.apply) host.apply(applied);
            // The graph now holds what the dialog shows, so Apply goes grey and Cancel reads
            // "Close".
            SetChanged(false);
        };
        // Edits since the last Apply vanish with the working copy; what was applied stays in the
        // graph.
        form.Get("btnCancel").events.Click = [this] { ui::App().Unload(form); };
        form.Get("btnHelp").events.Click = [this] { ui::ShowHelp(form.help_context_id); };
    }
};

// ---- frmGraph

constexpr int GraphTabs = 3;
// These serve both as page numbers of the controls and as tab positions, so they must follow the
// order of the captions given to the tab strip.
constexpr int TabText = 0, TabBox = 1, TabSpecial = 2;
// Shows one to three decimals: 5 reads 5.0 and 5.125 stays 5.125.
constexpr const char* SizePattern = "#0.0##";

const char* const FileTypeEntries[] = {"Enhanced Metafile (.emf)", "Windows Metafile (.wmf)",
                                       "Encapsulated Postscript (.eps)", "HPGL File (.hgl)",
                                       "JPEG File (.jpg)"};
// Kind of the file type at the same position in FileTypeEntries, so the two tables must be kept in
// one order. Kind 1 is the enhanced metafile, which also serves as the fallback.
constexpr int FileTypeKinds[] = {1, 0, 2, 3, 6};

// Places the controls that GraphDialog looks up by name. A control directly on the tab strip
// carries its page number; one inside a frame leaves the page to the frame.
void DesignGraph(ui::Form& form) {
    form.caption = "Graph Properties";
    form.border_style = 3;
    form.help_context_id = 64;
    form.Resize(7680, 5400);
    auto& tabs =
        Place<ui::TabStrip>(form, ui::ControlKind::TabStrip, "tabProperties", 120, 120, 6120, 4800);
    tabs.tabs = {"Text", "Box", "Special"};
    // Places a label and its text box as a pair, the box 1440 twips right of the label. The spin
    // buttons are placed by that sum: txtWidth starts at 120 + 1440 = 1560, is 800 wide and ends
    // at 2360, where spnWidth begins.
    auto field = [&](const char* name, const char* label, int left, int top, int width, int page,
                     ui::Control* in = nullptr) -> ui::TextBox& {
        ui::Control* container = in != nullptr ? in : &tabs;
        // Inside a frame the page becomes -1, because the frame already belongs to a page and
        // takes its contents along.
        const int p = in != nullptr ? -1 : page;
        Caption(form, std::string("lbl") + name, label, left, top + 40, 1400, container, p);
        return Place<ui::TextBox>(form, ui::ControlKind::TextBox, name, left + 1440, top, width,
                                  315, container, -1, p);
    };
    // Unlike field, this passes the page on as given, so calls with a frame leave it at -1. The
    // font combo alone uses style 0; the others keep style 2.
    auto combo = [&](const char* name, const char* label, int left, int top, int width,
                     ui::Control* in, int style = 2, int page = -1) -> ui::ComboBox& {
        ui::Control* container = in != nullptr ? in : &tabs;
        Caption(form, std::string("lbl") + name, label, left, top + 40, 1400, container, page);
        auto& box = Place<ui::ComboBox>(form, ui::ControlKind::ComboBox, name, left + 1440, top,
                                        width, 315, container, -1, page);
        box.style = style;
        return box;
    };
    auto check = [&](const char* name, const char* caption, int left, int top, int width,
                     ui::Control* container, int page = -1) {
        Place<ui::CheckBox>(form, ui::ControlKind::CheckBox, name, left, top, width, 300, container,
                            -1, page)
            .caption = caption;
    };

    // Text
    combo("cboFont", "Name:", 240, 600, 3000, nullptr, 0, TabText);
    check("chkBold", "&Bold", 1680, 1040, 1000, &tabs, TabText);
    check("chkItalic", "I&talic", 2760, 1040, 1000, &tabs, TabText);
    check("chkFontOverride", "&Use Default Font && Style", 1680, 1400, 3600, &tabs, TabText);
    field("txtSzMult", "Size &Multiplier:", 240, 1920, 900, TabText);
    Place<ui::Control>(form, ui::ControlKind::SpinButton, "spinSize", 2580, 1920, 200, 315, &tabs,
                       -1, TabText);

    // Box
    auto& edge = Place<ui::Frame>(form, ui::ControlKind::Frame, "fraEdge", 240, 540, 2800, 1700,
                                  &tabs, -1, TabBox);
    edge.caption = "Edge";
    combo("cboEdgePattern", "Pattern:", 120, 260, 1100, &edge);
    combo("cboEdgeWeight", "Weight:", 120, 700, 1100, &edge);
    Caption(form, "lblEdgeColor", "C&olor:", 120, 1180, 700, &edge);
    Place<ui::PictureBox>(form, ui::ControlKind::PictureBox, "picEdgeColor", 840, 1180, 255, 255,
                          &edge);
    Button(form, "cmdEdgeColor", "", 1140, 1140, 1560, &edge);
    auto& face = Place<ui::Frame>(form, ui::ControlKind::Frame, "fraFace", 3120, 540, 2800, 1700,
                                  &tabs, -1, TabBox);
    face.caption = "Face";
    combo("cboFacePattern", "Pattern:", 120, 260, 1100, &face);
    Caption(form, "lblFaceColor", "Color:", 120, 1180, 700, &face);
    Place<ui::PictureBox>(form, ui::ControlKind::PictureBox, "picFaceColor", 840, 1180, 255, 255,
                          &face);
    Button(form, "cmdFaceColor", "", 1140, 1140, 1560, &face);
    auto& size = Place<ui::Frame>(form, ui::ControlKind::Frame, "fraSize", 240, 2340, 5680, 1100,
                                  &tabs, -1, TabBox);
    size.caption = "Size";
    field("txtWidth", "&Width:", 120, 300, 800, TabBox, &size);
    Place<ui::Control>(form, ui::ControlKind::SpinButton, "spnWidth", 2360, 300, 200, 315, &size);
    field("txtHeight", "Hei&ght:", 2760, 300, 800, TabBox, &size);
    Place<ui::Control>(form, ui::ControlKind::SpinButton, "spnHeight", 5000, 300, 200, 315, &size);

    // Special
    field("txtDescription", "&Description:", 240, 520, 4200, TabSpecial);
    auto& picture = Place<ui::Frame>(form, ui::ControlKind::Frame, "fraPicture", 240, 960, 5680,
                                     1500, &tabs, -1, TabSpecial);
    picture.caption = "Picture File";
    check("chkSaveMeta", "Save &Picture To File", 120, 260, 3000, &picture);
    field("txtMetaFileName", "File &Name:", 120, 640, 2700, TabSpecial, &picture);
    Button(form, "btnBrowse", "Brows&e...", 4400, 610, 1160, &picture);
    combo("cboFileType", "File T&ype:", 120, 1060, 2700, &picture);
    auto& range = Place<ui::Frame>(form, ui::ControlKind::Frame, "fraRange", 240, 2560, 5680, 2000,
                                   &tabs, -1, TabSpecial);
    range.caption = "Range";
    combo("cboFreq", "F&requency:", 120, 280, 1800, &range);
    field("txtFrom", "&From:", 120, 700, 1200, TabSpecial, &range);
    field("txtTo", "&To:", 2880, 700, 1200, TabSpecial, &range);
    check("chkRangeOverride", "Quorin Frequency && Range &Override", 120, 1200, 5000, &range);

    // The tab strip ends at 120 + 6120 = 6240, so the buttons at 6420 stand clear of it.
    OkCancelApplyHelp(form, 6420, 240);
}

// Keeps no working copy of the graph: the controls hold the edits, apart from the two colours,
// until OK or Apply runs Validate and then Store. Load fills the controls, and Wire ties the
// related ones together, such as a typed date and the override box.
struct GraphDialog {
    GraphDialog(ui::Form& f, PropertyDialogHost& h) : form(f), host(h) {}
    ui::Form& form;
    PropertyDialogHost& host;
    // Current choices of the two colour buttons, which show a name but do not hold the number.
    // Store takes the colours from here.
    std::int32_t edgeColor = 0, faceColor = 0;
    // The session's range, read once in Load and shown again when the override box is checked. It
    // keeps its default contents when there was no connection.
    EngineFrequencyRange engine;
    bool isChanged = false;
    // Set by OK alone; Apply reports to the host directly, so closing after Apply answers 0.
    std::int16_t flags = 0;

    ui::TextBox& Text(const char* name) { return form.Get<ui::TextBox>(name); }
    ui::ComboBox& Combo(const char* name) { return form.Get<ui::ComboBox>(name); }
    ui::CheckBox& Check(const char* name) { return form.Get<ui::CheckBox>(name); }
    ui::TabStrip& Tabs() { return form.Get<ui::TabStrip>("tabProperties"); }

    void SetChanged(bool on) {
        isChanged = on;
        form.Get("btnApply").SetEnabled(on);
        form.Get("btnCancel").caption = on ? "Cancel" : "Close";
    }

    // Turns a kind into its list position: kind 0 is entry 1 and kind 6 is entry 4. An unlisted
    // kind gives entry 0, the enhanced metafile.
    int FileTypeIndexOfKind(int kind) const {
        for (int i = 0; i < 5; ++i)
            if (FileTypeKinds[i] == kind) return i;
        return 0;
    }

    void Load() {
        restoreDialogPosition(form);
        FillFonts(Combo("cboFont"), host.state);
        fillListWith(Combo("cboEdgePattern"), "None", edgePatternEntries());
        fillListWith(Combo("cboEdgeWeight"), "", weightEntries());
        fillListWith(Combo("cboFacePattern"), "", facePatternComboEntries());
        fillListWith(Combo("cboFreq"), "", frequencyEntries());
        for (int i = 0; i < 5; ++i) {
            Combo("cboFileType").AddItem(FileTypeEntries[i]);
            // The kind travels with the entry, so later code reads it from the list and does not
            // depend on the position.
            Combo("cboFileType").SetItemData(i, FileTypeKinds[i]);
        }
        if (!host.state.settings.FontModifiers) {
            Check("chkBold").SetEnabled(false);
            Check("chkItalic").SetEnabled(false);
        }
        const GraphSpecType& g = host.spec;
        {
            // Setting the font or range controls would otherwise run their handlers, which clear
            // the two override boxes and mark the dialog changed.
            SuppressScope quiet;
            Combo("cboFont").SetText(g.font.name);
            Check("chkBold").SetValue(g.font.bold != 0 ? 1 : 0);
            Check("chkItalic").SetValue(g.font.italic != 0 ? 1 : 0);
            Check("chkFontOverride").SetValue(g.font.present != True ? 1 : 0);
            Text("txtSzMult").SetText(formatPattern(g.sizeMultiplier, "0.000"));
            setListIndexIndirectly(Combo("cboEdgePattern"), g.boxEdgePattern);
            setListIndexIndirectly(Combo("cboEdgeWeight"), g.boxEdgeWeight);
            setListIndexIndirectly(Combo("cboFacePattern"), g.boxFacePattern);
            edgeColor = g.boxEdgeColor;
            faceColor = g.boxFaceColor;
            ShowColour(form.Get("cmdEdgeColor"), form.Get("picEdgeColor"), edgeColor);
            ShowColour(form.Get("cmdFaceColor"), form.Get("picFaceColor"), faceColor);
            Text("txtWidth").SetText(formatPattern(g.width, SizePattern));
            Text("txtHeight").SetText(formatPattern(g.height, SizePattern));
            Text("txtDescription").SetText(g.description);
            Check("chkSaveMeta").SetValue(g.pictureFile.present != 0 ? 1 : 0);
            Text("txtMetaFileName").SetText(g.pictureFile.text);
            // The type is not stored with the graph but worked out from the file name. Without a
            // picture file, or with a name the check refuses, the enhanced metafile is shown.
            int kind = 1;
            if (g.pictureFile.present != 0) {
                // The check may alter the name it is given, so it gets a copy and the box keeps
                // the stored text. The message is dropped, as opening the dialog is no time to
                // complain.
                std::string name = g.pictureFile.text, message;
                checkPictureFileName(name, kind, message, host.state.settings.NonWMF);
                if (kind < 0) kind = 1;
            }
            setListIndexIndirectly(Combo("cboFileType"), FileTypeIndexOfKind(kind));
            setListIndexIndirectly(Combo("cboFreq"), g.frequency);
            Text("txtFrom").SetText(formatDateText(g.fromDate));
            Text("txtTo").SetText(formatDateText(g.toDate));
            // Checked means the session's range is used, the reverse of useOwnRange.
            Check("chkRangeOverride").SetValue(g.useOwnRange != True ? 1 : 0);
        }
        SetChanged(false);
        // SetChanged(false) has just written "Close", so this has to follow it: a newly opened
        // dialog offers "Cancel".
        form.Get("btnCancel").caption = "Cancel";
        // Must come before ShowEngineRange, which shows what this call read.
        if (host.state.connection != nullptr && host.state.connection->IsConnected())
            engine = readEngineFrequencyRange(host.state);
        // Replaces the graph's dates in the boxes with the session's. Without a session the boxes
        // become empty, and Store then leaves the graph's dates alone.
        if (Check("chkRangeOverride").value() == 1) ShowEngineRange();
        // Part 2 opens on the Box tab; other parts open on Text.
        showPropertyTab(host.state.dialogPart == 2 ? TabBox : TabText, GraphTabs, form);
        flags = 0;
    }

    // The boxes of a session that gave no range stay empty, but they do not count as the
    // user's: storing then keeps the graph's own dates.
    bool rangeShownEmpty = false;

    // Shows the stored session range without asking the server again. It runs suppressed, because
    // the range handlers would clear the override box that called for this range.
    void ShowEngineRange() {
        SuppressScope quiet;
        for (int i = 0; i < Combo("cboFreq").list_count(); ++i) {
            std::string entry = Combo("cboFreq").List(i), name = engine.frequency;
            // The cast to unsigned char is needed because toupper is undefined for negative
            // values, which a plain char may hold.
            for (char& c : entry)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            for (char& c : name)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            // Tests whether the session's name begins with the entry, so an entry "Weekly" would
            // match a longer name such as "WEEKLY(FRIDAY)". The first match wins, and without a
            // match the selection stays as it was.
            if (!name.empty() && name.rfind(entry, 0) == 0) {
                Combo("cboFreq").SetListIndex(i);
                break;
            }
        }
        Text("txtFrom").SetText(engine.from);
        Text("txtTo").SetText(engine.to);
        // One date is enough to count as a range; the flag is set when both are missing.
        rangeShownEmpty = engine.from.empty() && engine.to.empty();
    }

    // The picture file check; with `correct` the name and type follow what it finds.
    bool CheckPictureFile(bool correct) {
        auto& box = Text("txtMetaFileName");
        // No name means no picture file, which is allowed: the save box is cleared and the check
        // passes.
        if (frontend_trim(box.text()).empty()) {
            setCheckIndirectly(Check("chkSaveMeta"), false);
            return true;
        }
        const int at = Combo("cboFileType").list_index();
        // With no type selected the check starts from the enhanced metafile.
        int kind = at < 0 ? 1 : Combo("cboFileType").ItemData(at);
        std::string name = box.text(), message;
        // Name, kind and message are all changed by the call; a negative kind means the name was
        // refused and the message says why.
        checkPictureFileName(name, kind, message, host.state.settings.NonWMF);
        if (kind < 0) {
            platform::ShowMessageBox(message, form.caption,
                                     platform::BoxOk | platform::BoxIconWarning);
            // Points the user at the extension: for "plot.xyz" the dot is at 4 and the selection
            // starts at 5. Without a dot it starts at the beginning.
            const std::size_t point = box.text().find('.');
            box.SetSelStart(point == std::string::npos ? 0 : static_cast<int>(point) + 1);
            box.SetSelLength(static_cast<int>(box.text().size()));
            layout::Focus(box);
            return false;
        }
        // Validate asks for the correction, so that Store reads the final name. Leaving the box
        // merely checks and changes neither control.
        if (correct) {
            setListIndexIndirectly(Combo("cboFileType"), FileTypeIndexOfKind(kind));
            setTextIndirectly(box, name);
        }
        return true;
    }

    // Strips blanks at both ends and keeps inner ones: "  a b " has its first letter at 2 and its
    // last at 4, giving "a b". Text of blanks alone becomes empty.
    static std::string frontend_trim(const std::string& text) {
        const std::size_t a = text.find_first_not_of(' ');
        if (a == std::string::npos) return {};
        return text.substr(a, text.find_last_not_of(' ') - a + 1);
    }

    // Has to pass before Store, which does no checking of its own. It stops at the first refused
    // box, and each check is told its tab because the box may be on a hidden page.
    bool Validate() {
        // The multiplier may run from 0.1 to 10 and the two sizes below from 0.1 to 20. The checks
        // on leaving a box in Wire repeat these limits and must agree with them.
        if (!validateRealText(false, 0.1f, 10, Text("txtSzMult"), TabText, GraphTabs, form))
            return false;
        if (!validateRealText(false, 0.1f, 20, Text("txtHeight"), TabBox, GraphTabs, form))
            return false;
        if (!validateRealText(false, 0.1f, 20, Text("txtWidth"), TabBox, GraphTabs, form))
            return false;
        if (!validateDateText(true, 1901, 2079, true, Text("txtFrom"), TabSpecial, GraphTabs, form))
            return false;
        if (!validateDateText(true, 1901, 2079, false, Text("txtTo"), TabSpecial, GraphTabs, form))
            return false;
        // Can rewrite the name and type, so those may already be corrected when the range test
        // below still refuses.
        if (!CheckPictureFile(true)) return false;
        // With the override the session supplies the range, so empty dates matter only without it.
        if (Check("chkRangeOverride").value() != 1) {
            for (const char* name : {"txtFrom", "txtTo"}) {
                if (!frontend_trim(Text(name).text()).empty()) continue;
                // The tab comes forward before the message, so the user sees the empty box it
                // speaks of.
                showPropertyTab(TabSpecial, GraphTabs, form);
                platform::ShowMessageBox(
                    "You must specify Range From and To unless server override is checked.",
                    form.caption, platform::BoxOk);
                selectAllText(Text(name));
                return false;
            }
        }
        return true;
    }

    // Writes the controls to the graph's specification with no way back, which is why Validate
    // runs first.
    void Store() {
        GraphSpecType& g = host.spec;
        g.font.name = Combo("cboFont").text();
        g.font.bold = Check("chkBold").value() == 1 ? True : False;
        g.font.italic = Check("chkItalic").value() == 1 ? True : False;
        g.font.present = Check("chkFontOverride").value() == 1 ? False : True;
        g.sizeMultiplier = textToSingle(Text("txtSzMult").text());
        // A list without a selection answers -1; this and the other lists store 0 in that case.
        g.boxEdgePattern =
            static_cast<std::int16_t>(std::max(0, Combo("cboEdgePattern").list_index()));
        g.boxEdgeWeight =
            static_cast<std::int16_t>(std::max(0, Combo("cboEdgeWeight").list_index()));
        g.boxEdgeColor = edgeColor;
        g.boxFacePattern =
            static_cast<std::int16_t>(std::max(0, Combo("cboFacePattern").list_index()));
        g.boxFaceColor = faceColor;
        g.width = textToSingle(Text("txtWidth").text());
        g.height = textToSingle(Text("txtHeight").text());
        g.description = Text("txtDescription").text();
        g.pictureFile.present = Check("chkSaveMeta").value() == 1 ? True : False;
        g.pictureFile.text = Text("txtMetaFileName").text();
        g.frequency = static_cast<std::int16_t>(std::max(0, Combo("cboFreq").list_index()));
        // Boxes left empty only because no session gave a range keep the graph's dates.
        if (!rangeShownEmpty) {
            // Both dates go through the same steps by way of a box name and a pointer to the
            // field. An emptied box resets its date to the default instead of being parsed.
            for (auto [name, date] :
                 {std::pair{"txtFrom", &g.fromDate}, std::pair{"txtTo", &g.toDate}}) {
                if (frontend_trim(Text(name).text()).empty())
                    *date = DateSpec{};
                else
                    parseDateText(Text(name).text(), *date);
            }
        }
        // Reverse of the box, matching how Load shows it.
        g.useOwnRange = Check("chkRangeOverride").value() == 1 ? False : True;
        host.isDirty = True;
    }

    void Edited() {
        if (!Quiet()) SetChanged(true);
    }

    // Changes a number by one step of a spin button. The floor applies to downward steps alone; an
    // upper limit is left to the range checks. The new text is set without suppression, so the
    // box's Change handler marks the dialog changed.
    void Spin(const char* box, double step, double floor, const char* pattern) {
        const double v = textToDouble(Text(box).text());
        // A value at the floor does not move: with a floor of 0.1 the multiplier goes from 0.2 to
        // 0.1 and stops there.
        if (step < 0 && !(v > floor)) return;
        Text(box).SetText(formatPattern(v + step, pattern));
    }

    // Runs a check when the user leaves a box, except on the way to Cancel, where the entry is
    // about to be dropped anyway.
    void OnLeaving(const char* name, std::function<void()> check) {
        Text(name).events.LostFocus = [this, check] {
            if (form.active_control() == &form.Get("btnCancel")) return;
            check();
        };
    }

    // Must run after the design has placed the controls. The handlers keep a plain this; the
    // Unload handler's copy of keep holds the object for them.
    void Wire(const std::shared_ptr<GraphDialog>& keep) {
        form.events.Load = [this] { Load(); };
        form.events.Unload = [this, keep](bool&) { saveDialogPosition(form); };
        // A chosen font or style makes the graph's font its own, so the "use default" box is
        // cleared along with it.
        auto font_edit = [this] {
            if (Quiet()) return;
            setCheckIndirectly(Check("chkFontOverride"), false);
            SetChanged(true);
        };
        Combo("cboFont").events.Change = font_edit;
        Combo("cboFont").events.Click = font_edit;
        Check("chkBold").events.Click = font_edit;
        Check("chkItalic").events.Click = font_edit;
        // An edited frequency or date becomes the graph's own range, so the override goes off.
        // Dropping rangeShownEmpty makes Store take the boxes as the user's from here on, even an
        // emptied one.
        auto range_edit = [this] {
            if (Quiet()) return;
            setCheckIndirectly(Check("chkRangeOverride"), false);
            rangeShownEmpty = false;
            SetChanged(true);
        };
        Combo("cboFreq").events.Click = range_edit;
        Text("txtFrom").events.Change = range_edit;
        Text("txtTo").events.Change = range_edit;
        Check("chkRangeOverride").events.Click = [this] {
            if (Quiet()) return;
            SetChanged(true);
            // Checking the box brings the session's range back over what was typed. Unchecking
            // leaves the boxes filled as a starting point for the user's own range.
            if (Check("chkRangeOverride").value() == 1 && host.state.connection != nullptr &&
                host.state.connection->IsConnected())
                ShowEngineRange();
        };
        Check("chkSaveMeta").events.Click = [this] {
            if (Quiet()) return;
            SetChanged(true);
            if (Check("chkSaveMeta").value() == 1) selectAllText(Text("txtMetaFileName"));
        };
        Text("txtMetaFileName").events.Change = [this] {
            if (Quiet()) return;
            // Typing a name asks for the file to be saved, and blanking it withdraws that. The box
            // is set indirectly because its own Click handler selects the whole name, which would
            // disturb the typing.
            setCheckIndirectly(Check("chkSaveMeta"),
                               !frontend_trim(Text("txtMetaFileName").text()).empty());
            SetChanged(true);
        };
        Combo("cboFileType").events.Click = [this] {
            if (Quiet()) return;
            SetChanged(true);
            auto& box = Text("txtMetaFileName");
            // Without a name there is no extension to change; the chosen type just stays selected.
            if (frontend_trim(box.text()).empty()) return;
            const SplitName parts = splitFileName(box.text());
            std::string name = box.text();
            // Removes the extension and its dot so the check can complete the bare name for the
            // new kind: "plot.wmf" has 8 characters, 8 - 3 - 1 is 4, and "plot" remains.
            if (!parts.extension.empty()) name.erase(name.size() - parts.extension.size() - 1);
            int kind = Combo("cboFileType").ItemData(Combo("cboFileType").list_index());
            std::string message;
            checkPictureFileName(name, kind, message, host.state.settings.NonWMF);
            // Set indirectly, as the Change handler has nothing to add: the dialog is already
            // marked and the save box is checked next.
            setTextIndirectly(box, name);
            setCheckIndirectly(Check("chkSaveMeta"), true);
        };
        form.Get("btnBrowse").events.Click = [this] {
            ui::CommonDialog dialog;
            dialog.default_ext = "wmf";
            dialog.filter =
                "Windows Metafiles (*.wmf)|*.wmf|Enhanced Metafiles (*.emf)|*.emf|"
                "Encapsulated Postscript (*.eps)|*.eps|HPGL Files (*.hgl)|*.hgl|"
                "JPEG File (*.jpg)|*.jpg|All Files (*.*)|*.*";
            dialog.file_name = Text("txtMetaFileName").text();
            dialog.flags = ui::FileOverwritePrompt | ui::FileHideReadOnly | ui::FilePathMustExist |
                           ui::FileNoReadOnlyReturn;
            dialog.ShowSave();
            // Set without suppression on purpose of the Change handler, which checks the save box
            // and marks the dialog changed. A cancelled dialog leaves the name as it was.
            if (!dialog.cancelled() && !dialog.file_name.empty())
                Text("txtMetaFileName").SetText(dialog.file_name);
            selectAllText(Text("txtMetaFileName"));
        };
        // Gives both colour buttons the same handler. The colour is captured by reference, so it
        // has to be a member that lives as long as the form's handlers, and the names have to be
        // string literals.
        auto colour = [this](const char* button, const char* swatch, std::int32_t& value) {
            form.Get(button).events.Click = [this, button, swatch, &value] {
                const std::int32_t chosen = showColors(value);
                if (chosen == value) return;
                value = chosen;
                ShowColour(form.Get(button), form.Get(swatch), chosen);
                SetChanged(true);
            };
        };
        colour("cmdEdgeColor", "picEdgeColor", edgeColor);
        colour("cmdFaceColor", "picFaceColor", faceColor);
        // The floor of 0 passed for upward steps has no effect, since Spin looks at it on the way
        // down only.
        form.Get("spinSize").events.SpinUp = [this] { Spin("txtSzMult", 0.1, 0, "0.000"); };
        // The floor equals the smallest multiplier that Validate accepts.
        form.Get("spinSize").events.SpinDown = [this] { Spin("txtSzMult", -0.1, 0.1, "0.000"); };
        form.Get("spnWidth").events.SpinUp = [this] { Spin("txtWidth", 0.1, 0, SizePattern); };
        form.Get("spnWidth").events.SpinDown = [this] { Spin("txtWidth", -0.1, 0, SizePattern); };
        form.Get("spnHeight").events.SpinUp = [this] { Spin("txtHeight", 0.1, 0, SizePattern); };
        form.Get("spnHeight").events.SpinDown = [this] { Spin("txtHeight", -0.1, 0, SizePattern); };
        for (const char* name : {"txtSzMult", "txtWidth", "txtHeight", "txtDescription"})
            Text(name).events.Change = [this] { Edited(); };
        for (const char* name : {"cboEdgePattern", "cboEdgeWeight", "cboFacePattern"})
            form.Get(name).events.Click = [this] { Edited(); };
        OnLeaving("txtSzMult", [this] {
            enforceRealText(false, 0.1f, 10, Text("txtSzMult"), TabText, GraphTabs, form);
        });
        // The name is captured by value, because the loop variable is gone by the time the handler
        // runs.
        for (const char* name : {"txtWidth", "txtHeight"})
            OnLeaving(name, [this, name] {
                enforceRealText(false, 0.1f, 20, Text(name), TabBox, GraphTabs, form);
            });
        OnLeaving("txtFrom", [this] {
            enforceDateText(true, 1901, 2079, true, Text("txtFrom"), TabSpecial, GraphTabs, form);
        });
        OnLeaving("txtTo", [this] {
            enforceDateText(true, 1901, 2079, false, Text("txtTo"), TabSpecial, GraphTabs, form);
        });
        Text("txtMetaFileName").events.LostFocus = [this] {
            ui::Control* to = form.active_control();
            // Browse is let through as well as Cancel, since it is the way to replace a wrong
            // name. OnLeaving makes an exception for Cancel alone, so it is not used here.
            if (to == &form.Get("btnCancel") || to == &form.Get("btnBrowse")) return;
            CheckPictureFile(false);
        };
        form.Get("btnApply").events.Click = [this] {
            // No test of isChanged is needed, as the button is enabled only while there are edits.
            if (!Validate()) return;
            Store();
            if (host.apply) host.apply(dlgSpecChanged);
            SetChanged(false);
        };
        form.Get("btnOK").events.Click = [this] {
            // Without edits the boxes are neither checked nor stored, so OK leaves an untouched
            // graph as it was and not dirty.
            if (isChanged) {
                if (!Validate()) return;
                Store();
                flags |= dlgSpecChanged;
            }
            // The Box tab stands for part 2, and Text and Special both for part 0. Opening on the
            // Box tab and pressing OK on another tab therefore reports a different part.
            const int part = Tabs().tab() == TabBox ? 2 : 0;
            if (part != host.state.dialogPart) {
                flags |= dlgOtherPart;
                host.state.dialogPart = part;
            }
            ui::App().Unload(form);
        };
        form.Get("btnCancel").events.Click = [this] { ui::App().Unload(form); };
        form.Get("btnHelp").events.Click = [this] { ui::ShowHelp(form.help_context_id); };
    }
};

}  // namespace

// Codes 1 to 99 are their own answer and the listed hundreds have fixed ones, so 300 gives 12. The
// answer 0 means no fixed number of periods, and readEngineFrequencyRange then takes month and day
// as the server gave them.
int periodsPerYear(std::int32_t code) {
    if (code >= 1 && code <= 99) return code;
    switch (code) {
        case 100:
            return 1;
        case 200:
            return 4;
        case 300:
            return 12;
        case 600:
            return 2;
        case 700:
            return 6;
        case 800:
            return 36;
        default:
            return 0;
    }
}

// Asks the connected session for its frequency and its first and last period. The result is empty
// without a connection or when the query fails. A failed name lookup leaves just the frequency
// empty, with both dates still filled.
EngineFrequencyRange readEngineFrequencyRange(ChartexState& state) {
    EngineFrequencyRange range;
    if (state.connection == nullptr || !state.connection->IsConnected()) return range;
    SrvHandle* handle = nullptr;
    state.connection->GetHSRV(handle);
    std::int32_t code = 0, first_code = 0, last_code = 0;
    SrvPeriodGroup first, last;
    // The wait covers both server calls, and the returns after it come below endServerWait, so it
    // is not left on when a call fails.
    beginServerWait();
    const SrvResultCode asked =
        SrvQueryFreqPeriod(&handle, &code, &first, &first_code, &last, &last_code);
    // One byte more than the 200 offered to the server, and zeroed, so the name is terminated even
    // if it fills the buffer.
    std::vector<char> name(201, '\0');
    std::int16_t status = 0;
    // The name is asked for only when the code is known; otherwise the first failure is carried
    // over.
    const SrvResultCode named =
        asked == 0 ? SrvFrequency(&handle, code, 200, name.data(), &status) : asked;
    endServerWait();
    if (asked != 0) return range;
    if (named == 0 && status == 0) {
        std::string text = name.data();
        // Turns "MONTHLY" into "Monthly". ShowEngineRange ignores case, so this does not affect
        // its search.
        for (std::size_t i = 0; i < text.size(); ++i)
            text[i] = static_cast<char>(i == 0 ? std::toupper(static_cast<unsigned char>(text[i]))
                                               : std::tolower(static_cast<unsigned char>(text[i])));
        range.frequency = text;
    }
    const int periods = periodsPerYear(code);
    // Builds the first day of a period as year:month:day without leading zeros, such as 1995:4:1.
    auto date = [periods](const SrvPeriodGroup& g) {
        int year = g.year, month = 1, day = 1;
        // The server counts periods within the year from 0, and p counts them from 1.
        const int p = g.sub_period + 1;
        // Three periods a month, starting on days 1, 11 and 21: p = 5 gives month 1 + 4 / 3 = 2
        // and day 1 + 10 * 1 = 11.
        if (periods == 36) {
            month = 1 + (p - 1) / 3;
            day = 1 + 10 * ((p - 1) % 3);
        } else if (periods == 0) {
            // Without a fixed number of periods, sub_period is the month itself and is used
            // unshifted.
            month = g.sub_period;
            day = g.day;
        } else if (periods > 1) {
            // Quarterly data has 12 / 4 = 3 months to a period, so p = 2 starts in month 1 + 3 * 1
            // = 4.
            month = 1 + 12 / periods * (p - 1);
        }
        // Years below 1900 are taken as counted from 1900: 95 becomes 1995 and 101 becomes 2001.
        if (year < 1900) year += 1900;
        return std::to_string(year) + ":" + std::to_string(month) + ":" + std::to_string(day);
    };
    range.from = date(first);
    range.to = date(last);
    return range;
}

// One class serves both title forms. The design and the dialog must get the same axisTitles,
// because Wire looks up controls that only one of the two designs places. The host is captured by
// reference and is in use until the modal show returns.
std::int16_t showTitleDialog(PropertyDialogHost& host, bool axisTitles) {
    return showPropertyDialog<TitleDialog>(
        axisTitles ? AxisTitleFormName : TitleFormName,
        [axisTitles](ui::Form& form) { DesignTitle(form, axisTitles); },
        std::function<std::shared_ptr<TitleDialog>(ui::Form&)>([&host, axisTitles](ui::Form& f) {
            return std::make_shared<TitleDialog>(f, host, axisTitles);
        }));
}

std::int16_t showGraphDialog(PropertyDialogHost& host) {
    return showPropertyDialog<GraphDialog>(
        GraphFormName, [](ui::Form& form) { DesignGraph(form); },
        std::function<std::shared_ptr<GraphDialog>(ui::Form&)>(
            [&host](ui::Form& f) { return std::make_shared<GraphDialog>(f, host); }));
}

void registerGraphDialog(ChartexState& state, const char* name,
                         std::function<std::int16_t(PropertyDialogHost&)> show) {
    // The entry looks up the graph each time it is called, since dialogGraph may name another one
    // by then. Without a valid graph it answers 0, the same as a cancelled dialog.
    state.partDialogs[name] = [show = std::move(show)](ChartexState& s) -> std::int16_t {
        if (s.graphs == nullptr || s.dialogGraph < 0 ||
            s.dialogGraph >= static_cast<int>(s.graphs->graphs.size()))
            return 0;
        OpenGraphType& graph = s.graphs->graphs[static_cast<std::size_t>(s.dialogGraph)];
        OpenGraphs& graphs = *s.graphs;
        // Apply needs the whole set of open graphs and not just this one, so the callback captures
        // that.
        PropertyDialogHost host{s, graph.Spec, graph.IsDirty, [&graphs](std::int16_t flags) {
                                    applyDialogChangesNow(graphs, flags);
                                }};
        return show(host);
    };
}

// Makes the three dialogs available under their form names; the two title entries share
// showTitleDialog and differ in its flag.
void registerPropertyDialogs(ChartexState& state) {
    registerGraphDialog(state, TitleFormName,
                        [](PropertyDialogHost& h) { return showTitleDialog(h, false); });
    registerGraphDialog(state, AxisTitleFormName,
                        [](PropertyDialogHost& h) { return showTitleDialog(h, true); });
    registerGraphDialog(state, GraphFormName, showGraphDialog);
}

}  // namespace quorin::chart
