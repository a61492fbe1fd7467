// The part table as the format bars and the launcher read it, the variants a graph gives its
// parts, and what each dialog flag makes the editor do.
#include "graph/editor/part_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graph/editor/spec/graph_defaults.h"

namespace quorin::chart {
namespace {

// Checks the table row by row in part order, then the second dialogs of the three parts with two
// variants. The part numbers used in the tests below (5, 9, 43 and so on) are the positions in
// this list, so a part inserted in the middle shifts them all.
TEST(PartTable, NamesVariantsAndDialogsOfEveryPart) {
    struct Row {
        const char* name;
        int variants;
        const char* first_dialog;
    };
    // The index is the part number: "Graph" is 0 and "Annotation" 47. Names are not unique, since
    // parts 43 to 46 are all "Plot", so a part has to be found by number. A row with 0 variants
    // has an empty first dialog.
    const Row rows[PartCount] = {
        {"Graph", 1, "frmGraph"},
        {"Legend", 1, "frmLegend"},
        {"Graph Bounding Box", 1, "frmGraph"},
        {"Axes", 1, "frmAxes"},
        {"X Axes", 0, ""},
        {"Bottom X Axis", 2, "frmXBAxisTime"},
        {"Bottom X Title", 1, "frmAxisTitle"},
        {"Bottom X Line", 1, "frmAxisLine"},
        {"Bottom X Tick Marks", 2, "frmXBTickTime"},
        {"Bottom X Tick Labels", 2, "frmXBLabelTime"},
        {"Top X Line", 1, "frmAxisLine"},
        {"Y Axes", 1, "frmYAxes"},
        {"Left Y Axis", 1, "frmYAxis"},
        {"Left Y Title", 1, "frmAxisTitle"},
        {"Left Y Line", 1, "frmAxisLine"},
        {"Left Y Tick Marks", 1, "frmYTick"},
        {"Left Y Tick Labels", 1, "frmYLabel"},
        {"Right Y Axis", 1, "frmYAxis"},
        {"Right Y Title", 1, "frmAxisTitle"},
        {"Right Y Line", 1, "frmAxisLine"},
        {"Right Y Tick Marks", 1, "frmYTick"},
        {"Right Y Tick Labels", 1, "frmYLabel"},
        {"Titles", 0, ""},
        {"Main Title", 1, "frmTitle"},
        {"Subtitle", 1, "frmTitle"},
        {"Footnote", 1, "frmTitle"},
        {"Frills", 0, ""},
        {"Message", 1, "frmTextFrill"},
        {"Line", 1, "frmLineFrill"},
        {"Box", 1, "frmBoxFrill"},
        {"Circle", 1, "frmCircleFrill"},
        {"Data Area", 0, ""},
        {"Cross Line", 1, "frmCrossLineProperties"},
        {"Data Shading", 1, "frmDataShadingProperties"},
        {"Data Background", 1, "frmBackground"},
        {"Grids", 1, "frmGridProperties"},
        {"Y Grid", 0, ""},
        {"Left Y Grid", 1, "frmGridXYProperties"},
        {"Right Y Grid", 1, "frmGridXYProperties"},
        {"X Grid", 1, "frmGridXYProperties"},
        {"Data", 1, "frmData"},
        {"Group", 1, "frmData"},
        {"Series", 1, "frmData"},
        {"Plot", 4, "frmData"},
        {"Plot", 1, "frmData"},
        {"Plot", 1, "frmData"},
        {"Plot", 1, "frmData"},
        {"Annotation", 1, "frmData"},
    };
    const auto& table = PartTable();
    for (int part = 0; part < PartCount; ++part) {
        // Adds the part number to a failure message, which the name alone could not settle for the
        // four "Plot" rows.
        SCOPED_TRACE(part);
        EXPECT_EQ(table[part].Name, rows[part].name);
        EXPECT_EQ(table[part].DialogCount, rows[part].variants);
        EXPECT_EQ(table[part].Dialogs[0], rows[part].first_dialog);
        // Slots at and after DialogCount must hold a zero mask. Part 5 has two variants, so slots
        // 2 and 3 are checked; part 4 has none, so all four are.
        for (int v = table[part].DialogCount; v < MaxPartVariants; ++v)
            EXPECT_EQ(table[part].Masks[v], 0) << v;
    }
    // For parts 5, 8 and 9, variant 0 is the time dialog and variant 1 the series dialog.
    // computePartStates relies on this order when it picks 0 or 1 from the kind of X axis.
    EXPECT_EQ(table[5].Dialogs[1], "frmXBAxisSeries");
    EXPECT_EQ(table[8].Dialogs[1], "frmXBTickSeries");
    EXPECT_EQ(table[9].Dialogs[1], "frmXBLabelSeries");
}

// Compares chosen masks with bit numbers written out by hand rather than with the Capability
// names, so a changed enum value shows up here as well.
TEST(PartTable, MasksAsTheBarsUseThem) {
    // Bit numbers of each capability, written out as the bars' table lists them.
    struct Row {
        int part;
        int variant;
        std::vector<int> bits;
    };
    // An empty list means a mask of 0 for a part that does have a dialog, as with both variants of
    // part 5. A zero mask therefore does not tell that a part has no dialog.
    const Row rows[] = {
        {0, 0, {0, 3, 4}},
        {1, 0, {0, 1, 30, 3, 4, 12, 14, 16, 21, 24, 28, 29}},
        {5, 0, {}},
        {5, 1, {}},
        {9, 0, {0, 1, 30, 3, 4, 5, 9, 28}},
        {9, 1, {0, 1, 30, 3, 4, 5, 28}},
        {21, 0, {0, 1, 30, 3, 4, 5, 6, 8, 9, 28}},
        {23, 0, {0, 1, 2, 3, 4, 6, 7, 9}},
        {27, 0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 14, 16, 21, 24, 26, 27, 28, 29}},
        {28, 0, {10, 14, 16, 28, 29}},
        {29, 0, {12, 14, 16, 21, 24, 26, 27, 28, 29}},
        {33, 0, {20, 28}},
        {34, 0, {22, 25, 29}},
        {37, 0, {11, 15, 17, 22, 25, 28}},
        {40, 0, {19}},
        {41, 0, {}},
        {43, 0, {9, 10, 14, 16, 28}},
        {43, 1, {9, 16, 18, 19, 28}},
        {43, 2, {9, 10, 14, 16, 18, 19, 28}},
        {43, 3, {9, 16, 28}},
        {45, 0, {9, 12, 14, 16, 21, 24, 28}},
        {47, 0, {0, 1, 2, 3, 4, 12, 14, 16, 21, 24, 28}},
    };
    for (const Row& row : rows) {
        // The bits are ORed together, so their order in a row does not matter. Row {0, 0, {0, 3,
        // 4}} gives 1 + 8 + 16 = 25, which is font, bold and italic.
        std::int32_t mask = 0;
        for (int bit : row.bits)
            mask |= std::int32_t{1} << bit;
        EXPECT_EQ(PartTable()[row.part].Masks[row.variant], mask)
            << row.part << " variant " << row.variant;
    }
    // Bits 13, 23 and 31 mean nothing and are never set.
    for (const PartEntry& entry : PartTable())
        for (std::int32_t mask : entry.Masks)
            EXPECT_EQ(mask & (1 << 13 | 1 << 23 | std::int32_t(0x80000000u)), 0) << entry.Name;
}

// The starting point for the variant test, which needs plot group 0 to exist and the X axis to
// begin as a time axis.
GraphSpecType LinesGraph() {
    GraphSpecType spec;
    setGraphSpecDefaults(spec, GraphDefaultsSource{});
    return spec;
}

// Runs computePartStates repeatedly on one states array. The array is input as well as output, so
// a value left by one call can survive the next.
TEST(PartStates, AxisKindAndLineKindPickTheVariant) {
    GraphSpecType spec = LinesGraph();
    std::array<int, PartCount> states{};
    computePartStates(spec, -1, states);
    EXPECT_EQ(states[4], -1);
    EXPECT_EQ(states[22], -1);
    EXPECT_EQ(states[0], 0);
    for (int part : {5, 8, 9})
        EXPECT_EQ(states[part], 0) << part;
    // Ties the chosen variant to its mask: part 9 has bit 9 (512) in variant 0 and lacks it in
    // variant 1, so the bit disappears once the axis becomes a series axis below.
    EXPECT_EQ(partMask(9, states) & capTextString, capTextString);
    EXPECT_EQ(partMask(22, states), 0);

    spec.data.xAxisIsSeries = 1;
    computePartStates(spec, -1, states);
    for (int part : {5, 8, 9})
        EXPECT_EQ(states[part], 1) << part;
    EXPECT_EQ(partMask(9, states) & capTextString, 0);

    struct Case {
        int lineKind;
        int markers;
        int variant;
    };
    // Markers decide only for line kind 3, which gives variant 2 with them and 0 without. Kind 0
    // gives the variant with marker bits and no edge style, kind 1 the one with neither.
    const Case cases[] = {
        {0, 0, 1}, {1, 0, 3}, {3, 1, 2}, {3, 0, 0}, {2, 1, 0}, {4, 0, 0},
    };
    for (const Case& c : cases) {
        spec.data.plotGroups[0].kind = pclLines;
        spec.data.plotGroups[0].lineKind = static_cast<std::int16_t>(c.lineKind);
        spec.data.plotGroups[0].withMarkers = static_cast<std::int16_t>(c.markers);
        // 99 is no valid variant, so a call that left the entry alone would fail the comparison.
        states[43] = 99;
        computePartStates(spec, 0, states);
        EXPECT_EQ(states[43], c.variant) << c.lineKind << " " << c.markers;
    }
    // Clustered ticks, a group of another kind and no group leave the variant alone.
    spec.data.plotGroups[0].lineKind = 5;
    // Starts from 2 rather than 0, so that keeping the old value can be told apart from falling
    // back to the first variant.
    states[43] = 2;
    computePartStates(spec, 0, states);
    EXPECT_EQ(states[43], 2);
    spec.data.plotGroups[0].kind = pclBars;
    computePartStates(spec, 0, states);
    EXPECT_EQ(states[43], 2);
    computePartStates(spec, -1, states);
    EXPECT_EQ(states[43], 2);
}

// Records each step as text in call order, so one vector comparison checks which steps ran, their
// arguments and their sequence.
struct RecordingSteps : DialogChangeSteps {
    void refreshAfterEdit() override { done.push_back("refresh"); }
    void restoreSelection(const DialogSelection& s) override {
        done.push_back("restore " + std::to_string(s.part));
    }
    void rebuildDataList() override { done.push_back("data list"); }
    void rebuildFrillLists() override { done.push_back("frill lists"); }
    void selectContext(int part, int element, int sub) override {
        done.push_back("select " + std::to_string(part) + " " + std::to_string(element) + " " +
                       std::to_string(sub));
    }
    void markGraphChanged() override { done.push_back("changed"); }
    std::vector<std::string> done;
};

// Checks the sequence for each flag: restore the selection, rebuild lists if needed, select the
// context, then mark the graph changed.
TEST(DialogChanges, EachFlagDoesItsStep) {
    struct Case {
        std::int16_t flags;
        int part;
        std::vector<std::string> done;
    };
    // dlgSpecChanged alone gives only "refresh"; joined with another flag it gives a final
    // "changed" instead. Several flags still restore and select once: 0x08 | 0x02 | 0x01 = 0x0B
    // yields four steps. The selected element is the group and series for parts 41 to 47 here, the
    // frill and -1 for 28 and 29, and -1 twice for 24.
    const Case cases[] = {
        {0, 23, {}},
        {dlgSpecChanged, 23, {"refresh"}},
        {dlgOtherPart, 24, {"restore 24", "select 24 -1 -1"}},
        {dlgOtherPart | dlgSpecChanged, 24, {"restore 24", "select 24 -1 -1", "changed"}},
        {dlgSeriesChanged, 43, {"restore 43", "select 43 1 2"}},
        {dlgDataStored | dlgSpecChanged | dlgOtherPart,
         42,
         {"restore 42", "data list", "select 42 1 2", "changed"}},
        {dlgDataListStored, 41, {"restore 41", "data list", "select 41 1 2"}},
        {dlgGroupChanged, 47, {"restore 47", "select 47 1 2"}},
        {dlgFrillChanged, 28, {"restore 28", "select 28 3 -1"}},
        {dlgFrillListsChanged | dlgSpecChanged,
         29,
         {"restore 29", "frill lists", "select 29 3 -1", "changed"}},
    };
    for (const Case& c : cases) {
        // Group, series and frill get different numbers, so a mix-up between them changes the
        // recorded "select" text.
        DialogSelection selection;
        selection.part = c.part;
        selection.group = 1;
        selection.series = 2;
        selection.frill = 3;
        // A new recorder for each case keeps the steps of earlier cases out of the comparison.
        RecordingSteps steps;
        applyDialogChanges(c.flags, selection, steps);
        EXPECT_EQ(steps.done, c.done) << "flags " << c.flags;
    }
}

}  // namespace
}  // namespace quorin::chart
