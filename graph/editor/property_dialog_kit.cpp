// The pieces every property dialog of the graph editor builds on.
#include "graph/editor/property_dialog_kit.h"

#include "graph/editor/dialog_layout.h"
#include "graph/editor/dialogs/colour_names.h"
#include "graph/editor/dialogs/dialog_controls.h"
#include "graph/editor/dialogs/vb_numbers.h"
#include "platform/ui/control.h"
#include "platform/ui/list_controls.h"

namespace quorin::chart {

bool Quiet() {
    return controlFlags().suppress;
}

// The list is not cleared first, so this is meant for a freshly designed combo.
void FillFonts(ui::ComboBox& box, const ChartexState& state) {
    box.sorted = true;
    for (const std::string& name : state.screenFonts)
        box.AddItem(name);
}

void ShowColour(ui::Control& button, ui::Control& swatch, std::int32_t colour) {
    button.caption = "    " + nameColor(colour);
    swatch.back_color = static_cast<ui::Color>(colour);
}

// The buttons sit 420 twips apart in one column, and each dialog's Wire finds them by these names.
// Apply starts disabled and is enabled by the dialog's SetChanged once something is edited.
void OkCancelApplyHelp(ui::Form& form, int left, int top) {
    using layout::Button;
    auto& ok = Button(form, "btnOK", "OK", left, top);
    static_cast<ui::CommandButton&>(ok).SetDefault(true);
    auto& cancel = Button(form, "btnCancel", "Cancel", left, top + 420);
    static_cast<ui::CommandButton&>(cancel).SetCancel(true);
    Button(form, "btnApply", "&Apply", left, top + 840).SetEnabled(false);
    Button(form, "btnHelp", "&Help", left, top + 1260);
}

void showListIndex(ui::ComboBox& box, int index) {
    // With five entries, 4 selects the last one, while 5 or -3 becomes -1, which is no selection.
    box.SetListIndex(index >= 0 && index < box.list_count() ? index : -1);
}

// The number of entries is what tells the two kinds of combo apart later, so nothing else may be
// added to the list.
void fillColorCombo(ui::ComboBox& box, const std::string& first) {
    if (!first.empty()) box.AddItem(first);
    box.AddItem("Select...");
}

void showColorChoice(const OptionalColorType& pair, ui::ComboBox& box, std::int32_t& remembered,
                     ui::Control& swatch) {
    SuppressScope quiet;
    const int count = box.list_count();
    // "Select..." is the last entry in both kinds of combo, so count - 1 finds it: 0 of one, 1 of
    // two. Its text is replaced by the name of the colour.
    if (count == 1 || (count == 2 && pair.present != 0)) {
        const int entry = count - 1;
        remembered = pair.color;
        box.SetList(entry, nameColor(pair.color));
        box.SetListIndex(entry);
        swatch.back_color = static_cast<ui::Color>(pair.color);
    } else if (count == 2) {
        box.SetListIndex(0);
        remembered = 0;
        swatch.back_color = static_cast<ui::Color>(WindowBackground);
    }
}

OptionalColorType readColorChoice(const ui::ComboBox& box, std::int32_t colour) {
    const int count = box.list_count();
    // In the two-entry combo entry 0 is "not set"; an index other than 0 gives the remembered
    // colour.
    if (count == 1 || (count == 2 && box.list_index() != 0)) return {True, colour};
    return {};
}

namespace {

void showValue(ui::TextBox& box, const OptionalSingleType& value) {
    box.SetText(value.present != 0 ? formatGeneral(value.value) : std::string());
}

// Blanks alone count as nothing typed; a tab would count as text.
bool hasMoreThanBlanks(const std::string& text) {
    return text.find_first_not_of(' ') != std::string::npos;
}

}  // namespace

void showAnchorPoint(const AnchorPointType& point, ui::TextBox& xWindow, ui::TextBox& yWindow,
                     ui::TextBox& xData, ui::TextBox& yData, bool seriesXAxis) {
    // Filling the boxes must not look like typing to the dialog's handlers.
    SuppressScope quiet;
    showValue(xWindow, point.xWindow);
    showValue(yWindow, point.yWindow);
    showValue(yData, point.yValue);
    if (seriesXAxis)
        showValue(xData, point.xValue);
    else
        xData.SetText(formatDateText(point.date));
}

void readAnchorPoint(AnchorPointType& point, ui::TextBox& xWindow, ui::TextBox& yWindow,
                     ui::TextBox& xData, ui::TextBox& yData, bool seriesXAxis) {
    // When a coordinate is absent its old number stays in the record and just the present flag is
    // cleared.
    auto read = [](OptionalSingleType& value, const std::string& text, bool present) {
        value.present = present ? True : False;
        if (present) value.value = textToSingle(text);
    };
    read(point.xWindow, xWindow.text(), hasMoreThanBlanks(xWindow.text()));
    read(point.yWindow, yWindow.text(), hasMoreThanBlanks(yWindow.text()));
    read(point.yValue, yData.text(), !yData.text().empty());
    if (seriesXAxis)
        read(point.xValue, xData.text(), !xData.text().empty());
    else
        parseDateText(xData.text(), point.date);
}

}  // namespace quorin::chart
