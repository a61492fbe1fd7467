// The 48 graph parts a user can select: each part's name, its property dialog per variant and
// what the format bars may edit for it in that variant; the variant each part takes for a
// graph and its selected group; and the flags a property dialog reports on closing.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "graph/editor/chartex_state.h"
#include "graph/editor/spec/graph_spec.h"

namespace quorin::chart {

// What the format bars may edit for a part, one bit each.
enum Capability : std::int32_t {
    capFont = 1 << 0,
    capTextSize = 1 << 1,
    capTextColor = 1 << 2,
    capBold = 1 << 3,
    capItalic = 1 << 4,
    capUnderline = 1 << 5,
    capAlignLeft = 1 << 6,
    capAlignCenter = 1 << 7,
    capAlignRight = 1 << 8,
    capTextString = 1 << 9,
    capEdgeStyle = 1 << 10,
    capEdgeStyleDefault = 1 << 11,
    capEdgeStyleNone = 1 << 12,
    capEdgeWeight = 1 << 14,
    capEdgeWeightDefault = 1 << 15,
    capEdgeColor = 1 << 16,
    capEdgeColorDefault = 1 << 17,
    capMarkerSymbol = 1 << 18,
    capMarkerSize = 1 << 19,
    capFacePattern = 1 << 20,
    capFacePatternTransparent = 1 << 21,
    capFacePatternDefault = 1 << 22,
    capFaceColor = 1 << 24,
    capFaceColorDefault = 1 << 25,
    capShadowStyle = 1 << 26,
    capShadowDistance = 1 << 27,
    capNotUsed = 1 << 28,
    capLocked = 1 << 29,
    capTextColorDefault = 1 << 30,
};

// What a property dialog changed, reported in dialogFlags.
enum DialogFlag : std::int16_t {
    dlgOtherPart = 0x01,
    dlgSpecChanged = 0x02,
    dlgSeriesChanged = 0x04,
    dlgDataStored = 0x08,
    dlgGroupChanged = 0x10,
    dlgDataListStored = 0x20,
    dlgFrillChanged = 0x40,
    dlgFrillListsChanged = 0x80,
};

inline constexpr int MaxPartVariants = 4;

struct PartEntry {
    std::string_view Name;
    std::int16_t DialogCount = 0;
    std::array<std::int32_t, MaxPartVariants> Masks{};
    std::array<std::string_view, MaxPartVariants> Dialogs{};
};

// The part table, parts 0 to 47.
const std::array<PartEntry, PartCount>& PartTable();

// The dialog variant of each part for `spec` with group `group` selected (-1: none); -1 for a
// part without a dialog. Parts with several variants keep `states`' value where nothing
// decides.
void computePartStates(const GraphSpecType& spec, int group, std::array<int, PartCount>& states);

// The format bars' capabilities of a part in its current variant; 0 when it has no dialog.
std::int32_t partMask(int part, const std::array<int, PartCount>& states);

// The selection a property dialog was opened on, made current again after it closed.
struct DialogSelection {
    int part = -1, graph = -1, group = -1, series = -1, frill = -1;
    std::array<int, PartCount> partStates{};
};

// What applyDialogChanges does to the editor, step by step.
struct DialogChangeSteps {
    // Flags exactly dlgSpecChanged: the part's style shown again, then the graph marked
    // changed.
    virtual void refreshAfterEdit() = 0;
    virtual void restoreSelection(const DialogSelection& selection) = 0;
    virtual void rebuildDataList() = 0;
    // The message, line and box lists, and the circle list when circles are shown.
    virtual void rebuildFrillLists() = 0;
    virtual void selectContext(int part, int element, int subElement) = 0;
    virtual void markGraphChanged() = 0;

  protected:
    ~DialogChangeSteps() = default;
};

void applyDialogChanges(std::int16_t flags, const DialogSelection& selection,
                        DialogChangeSteps& steps);

}  // namespace quorin::chart
