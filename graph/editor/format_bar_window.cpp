/*
 * Keeps the formatting controls of the main window and the selected part of the current graph in
 * step, in both directions. A capability mask first decides which controls are enabled and what
 * their lists hold; after that the part's stored style is written into them. In the other
 * direction, a click or a finished field is read, turned into an edit of the graph's spec through
 * one common path, and followed by a refresh or a fresh display of the stored values. The mask is
 * remembered because the meaning of a list index depends on which variant of the list was filled,
 * so enabling must come before showing. While the code itself changes controls, suppress flags
 * keep their events from becoming edits.
 */
#include "graph/editor/format_bar_window.h"

#include <utility>

#include "graph/editor/chartex_state.h"
#include "graph/editor/dialogs/colour_names.h"
#include "graph/editor/dialogs/dialog_controls.h"
#include "graph/editor/dialogs/vb_numbers.h"
#include "graph/editor/main_window.h"
#include "graph/editor/open_graphs.h"
#include "graph/editor/part_table.h"
#include "graph/editor/part_texts.h"
#include "graph/editor/selection.h"
#include "platform/ui/control.h"
#include "platform/ui/form.h"
#include "platform/ui/list_controls.h"

namespace quorin::chart {

namespace {

// Stands as the last entry of a colour list until a colour's name replaces it.
constexpr const char* kSelect = "Select...";
// This text is also compared with list entries to recognise the inherited colour, so it is part of
// the logic and not only a caption.
constexpr const char* kDefault = "Default";

// Both suppress flags are held while the bars are filled or shown, so that no change event
// edits the graph.
class BarsQuiet {
  public:
    // The old flag is saved before it is set, because guards nest: showPartStyle holds one while
    // setTextColor creates another through SetColour.
    explicit BarsQuiet(ChartexState& state) : state_(state), saved_(state.suppress) {
        state.suppress = true;
    }
    // Puts back the saved value instead of false, so an inner guard that ends leaves the outer one
    // in force.
    ~BarsQuiet() { state_.suppress = saved_; }
    BarsQuiet(const BarsQuiet&) = delete;
    BarsQuiet& operator=(const BarsQuiet&) = delete;

  private:
    ChartexState& state_;
    bool saved_;
    SuppressScope scope_;
};

ui::ComboBox& Combo(ui::Form& form, const char* name) {
    return form.Get<ui::ComboBox>(name);
}

// Replaces the whole list. With withDefault the list starts with "Default", and a non-empty first
// is then inserted at index 1, behind it; without withDefault, first is handed to the fill as the
// leading entry.
void Refill(ui::ComboBox& combo, bool withDefault, const std::vector<std::string>& entries,
            const std::string& first = {}) {
    combo.Clear();
    fillListWith(combo, withDefault ? kDefault : first, entries);
    if (withDefault && !first.empty()) combo.AddItem(first, 1);
}

// A missing or out-of-range index clears the selection. In a list of five entries 0 to 4 are
// taken, while 5 or -1 leaves nothing selected.
void Select(ui::ComboBox& combo, std::optional<int> index) {
    const int i = index && *index >= 0 && *index < combo.list_count() ? *index : -1;
    combo.SetListIndex(i);
}

// The cast is unchecked, so the control passed in must be a text box.
std::int16_t FieldNumber(const ui::Control& field) {
    return roundToInt16(leadingNumber(static_cast<const ui::TextBox&>(field).text()));
}

}  // namespace

// The form must already exist, since it is dereferenced here. Wire stores callbacks that hold this
// object's address, so it has to stay in place for as long as the window can call them.
FormatBars::FormatBars(MainWindow& window, ChartexState& state)
    : window_(window), state_(state), form_(*window.form()) {
    Wire();
}

// Fills the lists that are the same for every part. Edge and face pattern lists depend on the mask
// and are filled in enableFormatBars.
void FormatBars::fillToolbarLists() {
    BarsQuiet quiet(state_);
    auto& font = Combo(form_, "cboTextFont");
    font.Clear();
    for (const std::string& name : state_.screenFonts)
        font.AddItem(name);
    for (const char* name : {"cboTextColor", "cboEdgeColor", "cboFaceForeground"}) {
        Combo(form_, name).Clear();
        Combo(form_, name).AddItem(kSelect);
    }
    Refill(Combo(form_, "cboMarkerSymbol"), false, markerSymbolEntries());
    Refill(Combo(form_, "cboShadowStyle"), false, shadowPositionEntries());
    Refill(Combo(form_, "cboShadowDistance"), false, shadowDistanceEntries());
    // enableFormatBars leaves these three boxes alone under the same setting, so once disabled
    // here they stay disabled.
    if (!state_.settings.FontModifiers)
        for (const char* name : {"chkTextBold", "chkTextItalic", "chkTextUnderline"})
            form_.Get(name).SetEnabled(false);
}

// Prepares the bars for a part with these capabilities and ends with every value cleared.
// showPartStyle must therefore run after it, or the controls stay blank.
void FormatBars::enableFormatBars(std::int32_t mask) {
    BarsQuiet quiet(state_);
    // Needed later to translate between list indexes and stored codes, which differ between the
    // plain list and those with an extra leading entry.
    mask_ = mask;
    auto enable = [this](const char* name, bool on) { form_.Get(name).SetEnabled(on); };
    enable("cboTextFont", mask & capFont);
    enable("txtTextSize", mask & capTextSize);

    // A colour list and its swatch: "Select..." alone, or "Default" first.
    auto colourList = [&](const char* combo, const char* swatch, std::int32_t plain,
                          std::int32_t withDefault, std::int32_t& held) {
        auto& box = Combo(form_, combo);
        box.Clear();
        form_.Get(swatch).back_color = ui::SystemWindow;
        // -1 stands for no colour held yet.
        held = -1;
        const bool on = (mask & (plain | withDefault)) != 0;
        if (on) {
            // The plain capability wins when both bits are set, and the list then offers no
            // "Default".
            if (!(mask & plain)) box.AddItem(kDefault);
            // Must be the last entry, because SetColour overwrites the last one with the colour's
            // name.
            box.AddItem(kSelect);
        }
        enable(combo, on);
        enable(swatch, on);
    };
    colourList("cboTextColor", "picTextColor", capTextColor, capTextColorDefault, textColor_);
    if (state_.settings.FontModifiers) {
        enable("chkTextBold", mask & capBold);
        enable("chkTextItalic", mask & capItalic);
        enable("chkTextUnderline", mask & capUnderline);
    }
    enable("optTextLeft", mask & capAlignLeft);
    enable("optTextCenter", mask & capAlignCenter);
    enable("optTextRight", mask & capAlignRight);
    enable("txtTextString", mask & capTextString);
    // The two buttons that finish a text edit are only hidden here, never shown, so a part without
    // text cannot keep them from the part before.
    if (!(mask & capTextString)) {
        form_.Get("btnTextStringOK").visible = false;
        form_.Get("btnTextStringCancel").visible = false;
    }

    // The first matching capability picks the list: plain patterns, then "Default" ahead of them,
    // then "None" ahead of them. Clearing first leaves the list empty when none applies.
    auto& edge = Combo(form_, "cboEdgeStyle");
    edge.Clear();
    if (mask & capEdgeStyle)
        Refill(edge, false, edgePatternEntries());
    else if (mask & capEdgeStyleDefault)
        Refill(edge, true, edgePatternEntries());
    else if (mask & capEdgeStyleNone)
        Refill(edge, false, edgePatternEntries(), "None");
    enable("cboEdgeStyle", mask & (capEdgeStyle | capEdgeStyleDefault | capEdgeStyleNone));

    auto& weight = Combo(form_, "cboEdgeWeight");
    weight.Clear();
    if (mask & capEdgeWeight)
        Refill(weight, false, weightEntries());
    else if (mask & capEdgeWeightDefault)
        Refill(weight, true, weightEntries());
    enable("cboEdgeWeight", mask & (capEdgeWeight | capEdgeWeightDefault));

    colourList("cboEdgeColor", "picEdgeColor", capEdgeColor, capEdgeColorDefault, edgeColor_);

    // Only the plain capability uses the shorter-named entry table; the transparent and default
    // variants share the combo table, and the last also gets "Default" in front.
    auto& face = Combo(form_, "cboFacePattern");
    face.Clear();
    if (mask & capFacePattern)
        Refill(face, false, facePatternEntries());
    else if (mask & capFacePatternTransparent)
        Refill(face, false, facePatternComboEntries());
    else if (mask & capFacePatternDefault)
        Refill(face, true, facePatternComboEntries());
    enable("cboFacePattern",
           mask & (capFacePattern | capFacePatternTransparent | capFacePatternDefault));

    colourList("cboFaceForeground", "picFaceForeground", capFaceColor, capFaceColorDefault,
               faceColor_);

    enable("cboMarkerSymbol", mask & capMarkerSymbol);
    enable("txtMarkerSize", mask & capMarkerSize);
    enable("cboShadowStyle", mask & capShadowStyle);
    enable("cboShadowDistance", mask & capShadowDistance);
    enable("chkNotUsed", mask & capNotUsed);
    enable("chkLocked", mask & capLocked);

    // Every value cleared.
    Combo(form_, "cboTextFont").SetText("");
    form_.Get<ui::TextBox>("txtTextSize").SetText("");
    form_.Get<ui::TextBox>("txtTextString").SetText("");
    form_.Get<ui::TextBox>("txtMarkerSize").SetText("");
    for (const char* name : {"chkTextBold", "chkTextItalic", "chkTextUnderline", "optTextLeft",
                             "optTextCenter", "optTextRight", "chkNotUsed", "chkLocked"})
        setCheckIndirectly(form_.Get(name), false);
    for (const char* name : {"cboEdgeStyle", "cboEdgeWeight", "cboMarkerSymbol", "cboFacePattern",
                             "cboShadowStyle", "cboShadowDistance"})
        Combo(form_, name).SetListIndex(-1);
}

// Shows a colour by renaming the last entry and selecting it. From "Default", "Select..." the last
// index is 1, so "Default" survives at 0; from "Select..." alone it is 0.
void FormatBars::SetColour(const char* combo, const char* swatch, std::int32_t& held,
                           std::int32_t colour) {
    BarsQuiet quiet(state_);
    held = colour;
    auto& box = Combo(form_, combo);
    // An empty list means the part has no such colour. The value is still held, but there is no
    // entry to rename.
    if (box.list_count() == 0) return;
    const int last = box.list_count() - 1;
    box.SetList(last, nameColor(colour));
    box.SetListIndex(last);
    form_.Get(swatch).back_color = static_cast<ui::Color>(colour);
}

void FormatBars::setTextColor(std::int32_t colour) {
    SetColour("cboTextColor", "picTextColor", textColor_, colour);
}
void FormatBars::setEdgeColor(std::int32_t colour) {
    SetColour("cboEdgeColor", "picEdgeColor", edgeColor_, colour);
}
void FormatBars::setFaceColor(std::int32_t colour) {
    SetColour("cboFaceForeground", "picFaceForeground", faceColor_, colour);
}

// Gathers the selection that an edit or a display applies to. A part outside the table gets
// variant 0, so the state array is never read out of bounds.
BarTarget FormatBars::Target() const {
    const int part = state_.selectedPart;
    BarTarget t{part, 0, state_.selectedGroup, state_.selectedSeries, state_.selectedFrill};
    if (part >= 0 && part < PartCount)
        t.variant = state_.partStates[static_cast<std::size_t>(part)];
    return t;
}

// Writes the stored style of the selected part into the controls. Values missing from the view
// leave their controls as they are, and without a graph, part or variant nothing changes.
void FormatBars::showPartStyle() {
    const BarTarget t = Target();
    OpenGraphs* graphs = state_.graphs;
    const OpenGraphType* graph = graphs != nullptr ? graphs->currentGraph() : nullptr;
    if (graph == nullptr || t.part < 0 || t.variant < 0) return;
    const PartStyleView v = partStyleView(graph->Spec, t, state_.settings);
    {
        // The inner block limits the guard to the filling; the text selection below runs after it
        // has ended.
        BarsQuiet quiet(state_);
        if (v.font) {
            Combo(form_, "cboTextFont").SetText(v.font->name);
            setCheckIndirectly(form_.Get("chkTextBold"), v.font->bold);
            setCheckIndirectly(form_.Get("chkTextItalic"), v.font->italic);
            setCheckIndirectly(form_.Get("chkTextUnderline"), v.font->underline);
        }
        if (v.textSize) form_.Get<ui::TextBox>("txtTextSize").SetText(std::to_string(*v.textSize));
        // An actual colour takes precedence. Only without one is entry 0, "Default", selected, and
        // only if the list has entries.
        if (v.textColor)
            setTextColor(*v.textColor);
        else if (v.textColorDefault && Combo(form_, "cboTextColor").list_count() > 0)
            Combo(form_, "cboTextColor").SetListIndex(0);
        if (v.alignLeft) setCheckIndirectly(form_.Get("optTextLeft"), *v.alignLeft);
        if (v.alignCenter) setCheckIndirectly(form_.Get("optTextCenter"), *v.alignCenter);
        if (v.alignRight) setCheckIndirectly(form_.Get("optTextRight"), *v.alignRight);
        if (v.text) form_.Get<ui::TextBox>("txtTextString").SetText(*v.text);
        // Overrides what the mask enabled, and the selection step at the end then skips the field.
        if (v.textDisabled) form_.Get("txtTextString").SetEnabled(false);
        // These three lists go through barListIndex, as their positions shift with the mask. For
        // marker and shadow lists the stored code is the index itself.
        auto list = [&](const char* name, BarList kind, std::optional<int> code) {
            if (code) Select(Combo(form_, name), barListIndex(kind, mask_, *code));
        };
        list("cboEdgeStyle", BarList::EdgeStyle, v.edgeStyle);
        list("cboEdgeWeight", BarList::EdgeWeight, v.edgeWeight);
        list("cboFacePattern", BarList::FacePattern, v.facePattern);
        if (v.edgeColor) setEdgeColor(*v.edgeColor);
        if (v.faceColor) setFaceColor(*v.faceColor);
        if (v.markerSymbol) Select(Combo(form_, "cboMarkerSymbol"), *v.markerSymbol);
        if (v.markerSize)
            form_.Get<ui::TextBox>("txtMarkerSize").SetText(std::to_string(*v.markerSize));
        if (v.shadowStyle) Select(Combo(form_, "cboShadowStyle"), *v.shadowStyle);
        if (v.shadowDistance) Select(Combo(form_, "cboShadowDistance"), *v.shadowDistance);
        if (v.notUsed) setCheckIndirectly(form_.Get("chkNotUsed"), *v.notUsed);
        if (v.locked) setCheckIndirectly(form_.Get("chkLocked"), *v.locked);
    }
    // The whole text is selected so that typing replaces it.
    auto& text = form_.Get<ui::TextBox>("txtTextString");
    if (text.enabled()) {
        text.SetSelStart(0);
        text.SetSelLength(static_cast<int>(text.text().size()));
    }
}

// Returns true when there is an edit to make: with colour empty for "Default", or set to the
// colour picked. False means that no entry is selected or that the picker gave no colour.
bool FormatBars::ReadColour(const char* combo, const char* swatch, std::int32_t& held,
                            std::optional<std::int32_t>& colour) {
    auto& box = Combo(form_, combo);
    const int index = box.list_index();
    if (index < 0) return false;
    if (box.List(index) == kDefault) {
        colour.reset();
        return true;
    }
    // Any entry other than "Default" opens the picker, including one that already shows a colour's
    // name. A negative result means no choice, and the held colour is shown again.
    const std::int32_t chosen = showColors(held);
    if (chosen < 0) {
        SetColour(combo, swatch, held, held);
        return false;
    }
    SetColour(combo, swatch, held, chosen);
    colour = chosen;
    return true;
}

// The common path for edits to the graph's spec. The callable receives the spec and the current
// target, and its result says whether the edit needs a refresh.
template <class F>
void FormatBars::Apply(F&& edit) {
    // Either flag is enough to stop, so values set by code do not come back as edits.
    if (state_.suppress || controlFlags().suppress) return;
    OpenGraphs* graphs = state_.graphs;
    OpenGraphType* graph = graphs != nullptr ? graphs->currentGraph() : nullptr;
    if (graph == nullptr || state_.selectedPart < 0) return;
    const BarEdit done = std::forward<F>(edit)(graph->Spec, Target());
    // The edit has brought the part into use, so the "not used" box is cleared, under a guard to
    // keep that from counting as another edit.
    if (done.revealed) {
        BarsQuiet quiet(state_);
        setCheckIndirectly(form_.Get("chkNotUsed"), false);
    }
    if (done.refresh) {
        refreshAfterEdit(*graphs, refShowStyle | refTreeNode);
    } else {
        // Without a refresh the stored values are shown again, which replaces input that did not
        // take effect.
        showPartStyle();
    }
}

// Applies one field by its control's name; a name not handled here does nothing.
void FormatBars::ApplyField(const std::string& name) {
    if (name == "cboTextFont") {
        // Name, bold, italic and underline are applied together as one font, which is why the
        // three style boxes also arrive here under the font list's name.
        ShownFont font{Combo(form_, "cboTextFont").text(),
                       static_cast<ui::CommandButton&>(form_.Get("chkTextBold")).value(),
                       static_cast<ui::CommandButton&>(form_.Get("chkTextItalic")).value(),
                       static_cast<ui::CommandButton&>(form_.Get("chkTextUnderline")).value()};
        const bool underline = form_.Get("chkTextUnderline").enabled();
        Apply(
            [&](GraphSpecType& s, const BarTarget& t) { return applyFont(s, t, font, underline); });
    } else if (name == "txtTextSize") {
        const std::int16_t n = FieldNumber(form_.Get("txtTextSize"));
        Apply([&](GraphSpecType& s, const BarTarget& t) { return applyTextSize(s, t, n); });
    } else if (name == "txtMarkerSize") {
        const std::int16_t n = FieldNumber(form_.Get("txtMarkerSize"));
        Apply([&](GraphSpecType& s, const BarTarget& t) { return applyMarkerSize(s, t, n); });
    }
}

// Ends an edit of the text field. With ok the typed text goes through Apply; otherwise the stored
// text is put back and selected, and the graph stays unchanged.
void FormatBars::FinishText(bool ok) {
    OpenGraphs* graphs = state_.graphs;
    OpenGraphType* graph = graphs != nullptr ? graphs->currentGraph() : nullptr;
    if (graph == nullptr) return;
    auto& field = form_.Get<ui::TextBox>("txtTextString");
    if (ok) {
        const std::string text = field.text();
        Apply([&](GraphSpecType& s, const BarTarget& t) { return applyTextString(s, t, text); });
        return;
    }
    BarsQuiet quiet(state_);
    field.SetText(storedBarText(graph->Spec, Target()));
    field.SetSelStart(0);
    field.SetSelLength(static_cast<int>(field.text().size()));
}

// "Default" stays chosen after the edit; the swatch shows the inherited colour.
void FormatBars::KeepDefault(const char* combo, const std::optional<std::int32_t>& colour) {
    if (colour) return;
    auto& box = Combo(form_, combo);
    // Runs after Apply, whose display step may have selected the colour entry instead. Entry 0 is
    // chosen again only if it really is "Default" with another entry behind it.
    if (box.list_count() < 2 || box.List(0) != kDefault) return;
    BarsQuiet quiet(state_);
    box.SetListIndex(0);
}

// Connects the window's callbacks and the controls' click events to this object.
void FormatBars::Wire() {
    window_.enableFormatBars = [this](std::int32_t mask) { enableFormatBars(mask); };
    window_.showPartStyle = [this] { showPartStyle(); };
    window_.applyBarField = [this](const std::string& name) { ApplyField(name); };
    window_.finishTextString = [this](bool ok) { FinishText(ok); };

    auto onClick = [this](const char* name, auto act) {
        form_.Get(name).events.Click = [this, act] {
            // Checked here as well as in Apply, because a colour handler would open the picker
            // before reaching Apply, and the lock handler does not use Apply at all.
            if (state_.suppress || controlFlags().suppress) return;
            act();
        };
    };
    auto pressed = [this](const char* name) {
        return static_cast<ui::CommandButton&>(form_.Get(name)).value();
    };
    for (const char* name : {"chkTextBold", "chkTextItalic", "chkTextUnderline"})
        onClick(name, [this] { ApplyField("cboTextFont"); });
    const std::pair<const char*, BarAlign> aligns[] = {{"optTextLeft", BarAlign::Left},
                                                       {"optTextCenter", BarAlign::Center},
                                                       {"optTextRight", BarAlign::Right}};
    for (const auto& [name, align] : aligns) {
        // pressed is captured by value, as it is a local of Wire and the handler runs long after
        // Wire has returned.
        onClick(name, [this, pressed, name, align] {
            const bool on = pressed(name);
            Apply(
                [&](GraphSpecType& s, const BarTarget& t) { return applyAlign(s, t, align, on); });
        });
    }
    onClick("chkNotUsed", [this, pressed] {
        const bool on = pressed("chkNotUsed");
        Apply([&](GraphSpecType& s, const BarTarget& t) { return applyNotUsed(s, t, on); });
    });
    // The lock is written to the settings for the selected part, not to the graph's spec, so it
    // needs no open graph and triggers no refresh.
    onClick("chkLocked", [this, pressed] {
        applyLocked(state_.settings, state_.selectedPart, pressed("chkLocked"));
    });
    // Reads mask_ at the time of the click, so the code matches the list variant then on display.
    auto listCode = [this](const char* name, BarList kind) {
        return barListCode(kind, mask_, Combo(form_, name).list_index());
    };
    onClick("cboEdgeStyle", [this, listCode] {
        // Without a selection there is no code to translate.
        if (Combo(form_, "cboEdgeStyle").list_index() < 0) return;
        const auto code = listCode("cboEdgeStyle", BarList::EdgeStyle);
        Apply([&](GraphSpecType& s, const BarTarget& t) { return applyEdgeStyle(s, t, code); });
    });
    onClick("cboEdgeWeight", [this, listCode] {
        if (Combo(form_, "cboEdgeWeight").list_index() < 0) return;
        const auto code = listCode("cboEdgeWeight", BarList::EdgeWeight);
        Apply([&](GraphSpecType& s, const BarTarget& t) { return applyEdgeWeight(s, t, code); });
    });
    onClick("cboFacePattern", [this, listCode] {
        if (Combo(form_, "cboFacePattern").list_index() < 0) return;
        const auto code = listCode("cboFacePattern", BarList::FacePattern);
        Apply([&](GraphSpecType& s, const BarTarget& t) { return applyFacePattern(s, t, code); });
    });
    // Here and in the two shadow lists the index is the stored code, with no translation through
    // the mask.
    onClick("cboMarkerSymbol", [this] {
        const int code = Combo(form_, "cboMarkerSymbol").list_index();
        if (code < 0) return;
        Apply([&](GraphSpecType& s, const BarTarget& t) { return applyMarkerSymbol(s, t, code); });
    });
    onClick("cboShadowStyle", [this] {
        const int code = Combo(form_, "cboShadowStyle").list_index();
        if (code < 0) return;
        Apply([&](GraphSpecType& s, const BarTarget& t) { return applyShadowStyle(s, t, code); });
    });
    onClick("cboShadowDistance", [this] {
        const int code = Combo(form_, "cboShadowDistance").list_index();
        if (code < 0) return;
        Apply(
            [&](GraphSpecType& s, const BarTarget& t) { return applyShadowDistance(s, t, code); });
    });
    // The three colour handlers share one order: read the choice, apply it, then restore
    // "Default". Choosing "Default" passes an empty colour to the edit.
    onClick("cboTextColor", [this] {
        std::optional<std::int32_t> colour;
        if (!ReadColour("cboTextColor", "picTextColor", textColor_, colour)) return;
        Apply([&](GraphSpecType& s, const BarTarget& t) { return applyTextColor(s, t, colour); });
        KeepDefault("cboTextColor", colour);
    });
    onClick("cboEdgeColor", [this] {
        std::optional<std::int32_t> colour;
        if (!ReadColour("cboEdgeColor", "picEdgeColor", edgeColor_, colour)) return;
        Apply([&](GraphSpecType& s, const BarTarget& t) { return applyEdgeColor(s, t, colour); });
        KeepDefault("cboEdgeColor", colour);
    });
    onClick("cboFaceForeground", [this] {
        std::optional<std::int32_t> colour;
        if (!ReadColour("cboFaceForeground", "picFaceForeground", faceColor_, colour)) return;
        Apply([&](GraphSpecType& s, const BarTarget& t) { return applyFaceColor(s, t, colour); });
        KeepDefault("cboFaceForeground", colour);
    });
}

}  // namespace quorin::chart
