// The data dialog and the data function dialog driven headless over a graph of three groups
// (an X series, straight lines with two series, bars on the right axis with one, and an empty
// markers group): what the tree and the tabs show, what every style control writes, the checks
// of OK, the structure buttons, and the functions wrapped around an expression and removed.
#include "graph/editor/data_dialogs.h"

#include "graph/editor/chart_test_util.h"
#include "graph/editor/data_model.h"
#include "graph/editor/dialogs/colour_names.h"
#include "graph/editor/dialogs/dialog_controls.h"
#include "graph/editor/part_table.h"
#include "graph/editor/spec/cross_read_test_util.h"
#include "graph/editor/spec/graph_file.h"
#include "graph/editor/zoom_move_dialogs.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/message_box.h"

namespace quorin::chart {
namespace {

// The expressions cover each way the search can end: a name and a closing last ")", no name, an
// early close, no "(" at all, an empty text and an unclosed "(". In DIFF(X)+DIFF(Y) the first "("
// closes at its seventh character, before the end, so nothing encloses the whole. LOG(DIFF(X))
// loses just its outer layer. A+B(C) counts as found with the name "A+B", because the name is
// whatever text stands before the first "(".
TEST(DataFunctionTest, EnclosingFunctionOnlyWhenTheFirstParenthesisClosesLast) {
    struct Case {
        std::string expression;
        bool found;
        std::string name, inner;
    } cases[] = {
        {"DIFF(X)", true, "DIFF", "X"},  {"LOG(DIFF(X))", true, "LOG", "DIFF(X)"},
        {"(X)", false, "", "(X)"},       {"DIFF(X)+DIFF(Y)", false, "", "DIFF(X)+DIFF(Y)"},
        {"X", false, "", "X"},           {"", false, "", ""},
        {"DIFF(X", false, "", "DIFF(X"}, {"A+B(C)", true, "A+B", "C"},
    };
    for (const Case& c : cases) {
        const EnclosingFunction f = findEnclosingFunction(c.expression);
        EXPECT_EQ(f.found, c.found) << c.expression;
        EXPECT_EQ(f.name, c.name) << c.expression;
        EXPECT_EQ(f.inner, c.inner) << c.expression;
    }
    // The first, thirteenth and last entries pin the list order. The order matters because the row
    // chosen in lstFunction is used as the index into this array, so a reordered entry would wrap
    // expressions in a different word.
    EXPECT_STREQ(dataFunctions()[0].word, "DIFF");
    EXPECT_STREQ(dataFunctions()[12].text, "Percent Change Year Ago");
    EXPECT_STREQ(dataFunctions()[19].word, "YTDSUM");
}

class DataDialogTest : public testing::ChartSessionTest {
  protected:
    // Builds the graph on which the other tests of this fixture rely, so a changed number here
    // moves tree texts, node keys and style indexes in them.
    void SetUp() override {
        ChartSessionTest::SetUp();
        // A fatal assertion in the base SetUp returns from that function alone, so without this
        // check the code below would go on with a half-prepared session.
        if (HasFatalFailure()) return;
        DataSpecType& d = spec_.data;
        // With the X axis as a series, slot 0 of the series array belongs to it and the plotted
        // series start at slot 1.
        d.xAxisIsSeries = 1;
        d.series[0] = {True, "TIME", ""};
        d.plotGroupCount = d.seriesGroupCount = 3;
        // The last two numbers of each plot group are the first style and the style count: 0 and
        // 2, then 2 and 1, then 3 and 0. Together they cover the three styles without gap or
        // overlap.
        d.plotGroups[0] = {0, 3, 0, 0, 0, 0, 0, 2};
        d.plotGroups[1] = {3, 0, 0, 0, 0, 1, 2, 1};
        d.plotGroups[2] = {0, 0, 1, 0, 0, 0, 3, 0};
        // Series groups count from 1 here, beside the X series in slot 0, while plot groups count
        // from 0. Each holds its first series slot and its length: 1 and 2 for GDP and CPI, 3 and
        // 1 for INV, 4 and 0 for the empty group.
        d.seriesGroups[1] = {"", 1, 2};
        d.seriesGroups[2] = {"", 3, 1};
        d.seriesGroups[3] = {"", 4, 0};
        d.series[1] = {True, "GDP", "Output"};
        d.series[2] = {True, "CPI", ""};
        d.series[3] = {True, "INV", ""};
        // Four series but three styles: the X series is counted among the series and has no style
        // of its own.
        d.seriesCount = 4;
        d.styleCount = 3;
        d.styles[0].lineColor = 0xFF;
        // OK refuses an annotation text size of 0, so the styles get a valid size before tests
        // press the button.
        d.styles[0].noteTextSize = 40;
        d.styles[1].noteTextSize = 40;
        d.styles[2].noteTextSize = 40;
        d.styles[2].faceColor = 0xFF00;
        // A default marker height of 0 is refused by OK as well. The bar gap of 0.5 is exact in a
        // float, so the dialog can show it as "0.5" without stray digits.
        d.markerHeightDefault = 100;
        d.barGap = 0.5f;
    }
    // Sets the part, group and series on which the dialog opens, queues `act` for the moment the
    // form is modal, then shows it. The queueing has to come first because showDataDialog returns
    // only once the form is closed. For the same reason `act` must end by closing the form with OK
    // or Cancel. Group and series count from 0, so (43, 0, 1) is the second series of the first
    // plot group.
    std::int16_t Data(int part, int group, int series, std::function<void(ui::Form&)> act) {
        state_.dialogPart = part;
        state_.dialogGroup = group;
        state_.dialogSeries = series;
        driver_->OnModal(DataFormName, std::move(act));
        return showDataDialog(host_);
    }
    // Node keys are "g<group>_-1" for a group and "s<group>_<position>" for a series. Group 0 is
    // the X Axis, so plot group 0 is tree group 1 and its second series is "s1_1".
    static ui::TreeView& Tree(ui::Form& form) { return form.Get<ui::TreeView>("treeData"); }
    // Flattens the two tree levels into one list, with series indented by two spaces, so a single
    // comparison checks texts, order and which group each series belongs to.
    static std::vector<std::string> Texts(ui::Form& form) {
        std::vector<std::string> texts;
        auto& tree = Tree(form);
        for (const std::string& g : tree.Children("")) {
            texts.push_back(tree.Node(g).text);
            for (const std::string& s : tree.Children(g))
                texts.push_back("  " + tree.Node(s).text);
        }
        return texts;
    }
    static ui::ComboBox& Combo(ui::Form& form, const char* name) {
        return form.Get<ui::ComboBox>(name);
    }
    static ui::TextBox& Text(ui::Form& form, const char* name) {
        return form.Get<ui::TextBox>(name);
    }
    static ui::CheckBox& Check(ui::Form& form, const char* name) {
        return form.Get<ui::CheckBox>(name);
    }

    ChartexState state_;
    GraphSpecType spec_;
    std::int16_t dirty_ = 0;
    std::vector<std::int16_t> applied_;
    // The dialog works through the host on these very members, which is why the tests can read
    // stored results straight from spec_, dirty_ and state_ after Data returns.
    PropertyDialogHost host_{state_, spec_, dirty_,
                             [this](std::int16_t flags) { applied_.push_back(flags); }};
};

TEST_F(DataDialogTest, FunctionDialogWrapsInEveryFunctionAndRemoves) {
    // None of these three has an enclosing function, so removal stays disabled for all of them.
    // The empty text is still wrapped, giving "DIFF()" for the first function, and the sum is
    // wrapped as a whole.
    for (const std::string expression : {"GDP", "", "DIFF(X)+DIFF(Y)"}) {
        for (int i = 0; i < 20; ++i) {
            driver_->OnModal(FunctionFormName, [&](ui::Form& form) {
                EXPECT_EQ(form.caption, "Data Function");
                EXPECT_EQ(form.Get("lblTxtExpression").caption, expression);
                EXPECT_FALSE(form.Get("optRemove").enabled());
                driver_->Choose(form.Get("lstFunction"), i);
                driver_->Click(form.Get("btnOK"));
            });
            // getFunction overwrites its argument, so each pass starts from a fresh copy;
            // otherwise the functions would pile up from one pass to the next.
            std::string text = expression;
            EXPECT_TRUE(getFunction(text));
            EXPECT_EQ(text, std::string(dataFunctions()[static_cast<std::size_t>(i)].word) + "(" +
                                expression + ")");
        }
    }
    // Here the whole text is enclosed, so the dialog names the function and offers its removal,
    // which leaves the inner text "GDP". The later steps carry on with that text to show that
    // cancelling does not touch it.
    std::string text = "DIFF(GDP)";
    driver_->OnModal(FunctionFormName, [&](ui::Form& form) {
        EXPECT_TRUE(form.Get("optRemove").enabled());
        EXPECT_TRUE(form.Get("lblTxtFunction").visible);
        EXPECT_EQ(form.Get("lblTxtFunction").caption, "DIFF");
        driver_->Click(form.Get("optRemove"));
        driver_->Click(form.Get("btnOK"));
    });
    EXPECT_TRUE(getFunction(text));
    EXPECT_EQ(text, "GDP");
    driver_->OnModal(FunctionFormName,
                     [&](ui::Form& form) { driver_->Click(form.Get("btnCancel")); });
    EXPECT_FALSE(getFunction(text));
    EXPECT_EQ(text, "GDP");
    driver_->OnModal(FunctionFormName, [&](ui::Form& form) { driver_->Close(form); });
    EXPECT_FALSE(getFunction(text)) << "the close box cancels";
    // A double click on the list confirms like OK, with no button pressed. Row 2 is DLOG.
    driver_->OnModal(FunctionFormName, [&](ui::Form& form) {
        driver_->Choose(form.Get("lstFunction"), 2);
        driver_->DoubleClick(form.Get("lstFunction"));
    });
    EXPECT_TRUE(getFunction(text));
    EXPECT_EQ(text, "DLOG(GDP)");
}

TEST_F(DataDialogTest, OpensOnTheReportedPartAndStoresTheSeriesFields) {
    // Part 40 opens on the X Axis group with the General tab.
    EXPECT_EQ(Data(40, -1, -1,
                   [&](ui::Form& form) {
                       EXPECT_EQ(form.caption, "Data Properties");
                       EXPECT_EQ(Texts(form),
                                 (std::vector<std::string>{
                                     "X Axis", "  TIME", "Straight Lines", "  GDP", "  CPI",
                                     "Clustered Bars on Right", "  INV", "Markers"}));
                       EXPECT_EQ(form.Get<ui::TabStrip>("tabProperties").tab(), 3);
                       EXPECT_EQ(Text(form, "txtMarkerHeightDefault").text(), "100");
                       EXPECT_EQ(Text(form, "txtBarGap").text(), "0.5");
                       EXPECT_FALSE(form.Get("btnApply").enabled());
                       driver_->Click(form.Get("btnOK"));
                   }),
              0)
        << "nothing stored, the same selection";
    // OK without an edit stores nothing, so the graph is not marked as changed.
    EXPECT_EQ(dirty_, 0);
    EXPECT_EQ(state_.dialogPart, 40);

    // The second series of the first plot group: its fields, edited and stored.
    const std::int16_t flags = Data(43, 0, 1, [&](ui::Form& form) {
        EXPECT_EQ(Tree(form).selected(), "s1_1");
        EXPECT_EQ(Text(form, "txtExpression").text(), "CPI");
        // The whole text "CPI" is selected on opening, so typing replaces it.
        EXPECT_EQ(Text(form, "txtExpression").sel_length(), 3);
        EXPECT_TRUE(form.Get("txtCaption").enabled());
        Text(form, "txtExpression").SetText("CPI*2");
        // The tree node follows the expression while it is being edited, before anything is
        // stored.
        EXPECT_EQ(Tree(form).Node("s1_1").text, "CPI*2");
        EXPECT_TRUE(static_cast<ui::CommandButton&>(form.Get("btnNext")).is_default());
        Text(form, "txtCaption").SetText("Prices");
        driver_->Click(form.Get("chkDraw"));
        // The X series: no caption, no draw flag.
        driver_->ChooseNode(Tree(form), "s0_0");
        EXPECT_FALSE(form.Get("txtCaption").enabled());
        EXPECT_FALSE(form.Get("chkDraw").enabled());
        EXPECT_TRUE(form.Get("txtExpression").enabled());
        // The node selected at OK is reported back through the state, so returning to "s1_1" is
        // what makes dialogSeries 1 below.
        driver_->ChooseNode(Tree(form), "s1_1");
        driver_->Click(form.Get("btnOK"));
    });
    EXPECT_EQ(spec_.data.series[2].expression, "CPI*2");
    EXPECT_EQ(spec_.data.series[2].caption, "Prices");
    EXPECT_EQ(spec_.data.series[2].drawn, 0);
    EXPECT_EQ(spec_.data.series[1].expression, "GDP") << "the others as they were";
    EXPECT_EQ(spec_.data.series[3].expression, "INV");
    EXPECT_EQ(dirty_, True);
    // The mask checks that these three flags are set and lets other flags pass.
    EXPECT_EQ(flags & (dlgSpecChanged | dlgDataStored | dlgDataListStored),
              dlgSpecChanged | dlgDataStored | dlgDataListStored);
    EXPECT_EQ(state_.dialogPart, 43);
    EXPECT_EQ(state_.dialogSeries, 1);
}

TEST_F(DataDialogTest, GroupKindsShowTheirStylePanels) {
    // One row for each kind in cboType and, for kind 0, two line types: the second adds the marker
    // panel to the line panel. Kinds 2 and 4 show none of the five panels, and the annotation
    // format panel stays for all of them while a series is selected.
    struct Case {
        int kind, lineType;
        bool lineGroup, barGroup, line, bar, marker;
    } cases[] = {
        {0, 0, true, false, true, false, false},  {0, 1, true, false, true, false, true},
        {1, 0, false, false, false, false, true}, {2, 0, false, false, false, false, false},
        {3, 0, false, true, false, true, false},  {4, 0, false, false, false, false, false},
    };
    Data(43, 0, 0, [&](ui::Form& form) {
        for (const Case& c : cases) {
            driver_->Choose(form.Get("cboType"), c.kind);
            // The line type is chosen after the kind and for kind 0 alone, the one kind whose rows
            // show the line group panel.
            if (c.kind == 0) driver_->Choose(form.Get("cboLineType"), c.lineType);
            const std::string at = std::to_string(c.kind) + "/" + std::to_string(c.lineType);
            EXPECT_EQ(form.Get("picLineGroup").visible, c.lineGroup) << at;
            EXPECT_EQ(form.Get("picBarGroup").visible, c.barGroup) << at;
            EXPECT_EQ(form.Get("picLine").visible, c.line) << at;
            EXPECT_EQ(form.Get("picBar").visible, c.bar) << at;
            EXPECT_EQ(form.Get("picMarker").visible, c.marker) << at;
            EXPECT_TRUE(form.Get("picNoteFormat").visible) << at;
        }
        // The last row left kind 4 selected, and the group's text has followed it.
        EXPECT_EQ(Tree(form).Node("g1_-1").text, "Clustered Ticks");
        // The group node alone shows no series panels; the X Axis group no kind at all.
        driver_->ChooseNode(Tree(form), "g1_-1");
        EXPECT_FALSE(form.Get("picNoteFormat").visible);
        driver_->ChooseNode(Tree(form), "s0_0");
        EXPECT_EQ(Combo(form, "cboType").list_index(), -1);
        EXPECT_FALSE(form.Get("cboType").enabled());
        EXPECT_FALSE(form.Get<ui::OptionButton>("optYAxis", 0).value());
        EXPECT_FALSE(form.Get("optYAxis", 1).enabled());
        EXPECT_FALSE(form.Get("picNoteStyle").visible);
        // The bars group shows its right axis; choosing Left renames it.
        driver_->ChooseNode(Tree(form), "g2_-1");
        EXPECT_TRUE(form.Get<ui::OptionButton>("optYAxis", 1).value());
        driver_->Click(form.Get("optYAxis", 0));
        EXPECT_EQ(Tree(form).Node("g2_-1").text, "Clustered Bars");
        driver_->Click(form.Get("btnOK"));
    });
    // The list index is not the stored kind: entry 4 of the list is stored as kind 0 with line
    // kind 5. Entry 3, the bars, is stored as kind 3. Code that maps between list and record has
    // to keep this difference in both directions.
    EXPECT_EQ(spec_.data.plotGroups[0].kind, 0);
    EXPECT_EQ(spec_.data.plotGroups[0].lineKind, 5) << "clustered ticks";
    // One OK stores the changes of both groups, although the bars group alone was selected when it
    // was pressed.
    EXPECT_EQ(spec_.data.plotGroups[1].rightAxis, 0);
}

TEST_F(DataDialogTest, EveryStyleControlReadsAndWritesItsField) {
    // The second series of the first plot group uses style 0 + 1. The reference points into spec_,
    // so after each Data call it shows what the dialog stored.
    SeriesStyleType& stored = spec_.data.styles[1];
    stored.linePattern = 2;
    stored.lineWeight = 2;
    stored.markerSymbol = 4;
    stored.markerHeight = {True, 120};
    stored.noteDecimals = 2;
    stored.notePrefix = "$";
    stored.noteTextColor = {True, 0xFF0000};
    stored.noteFont = {True, "Serif", True, False, False};
    // Combo boxes: the entry shown, another chosen and stored.
    struct ComboCase {
        const char* name;
        int shown, chosen;
        std::int16_t SeriesStyleType::*field;
        bool ticksNote;
    } combos[] = {
        {"cboLinePattern", 2, 1, &SeriesStyleType::linePattern, false},
        {"cboLineWeight", 2, 0, &SeriesStyleType::lineWeight, false},
        {"cboMarkerSymbol", 4, 5, &SeriesStyleType::markerSymbol, false},
        {"cboEdgePattern", 0, 3, &SeriesStyleType::edgePattern, false},
        {"cboEdgeWeight", 0, 2, &SeriesStyleType::edgeWeight, false},
        {"cboFacePattern", 0, 4, &SeriesStyleType::facePattern, false},
        {"cboNoteEdgePattern", 0, 1, &SeriesStyleType::noteEdgePattern, true},
        {"cboNoteEdgeWeight", 0, 2, &SeriesStyleType::noteEdgeWeight, true},
        {"cboNoteFacePattern", 0, 3, &SeriesStyleType::noteFacePattern, true},
    };
    Data(43, 0, 1, [&](ui::Form& form) {
        for (const ComboCase& c : combos) {
            EXPECT_EQ(Combo(form, c.name).list_index(), c.shown) << c.name;
            // The draw box is cleared before each choice, so the check after it sees the effect of
            // this combo box alone. The annotation edge and face boxes tick it; those for lines,
            // markers and bars leave it clear.
            setCheckIndirectly(Check(form, "chkDrawNote"), false);
            Combo(form, c.name).SetListIndex(c.chosen);
            EXPECT_EQ(Check(form, "chkDrawNote").value(), c.ticksNote ? 1 : 0) << c.name;
        }
        EXPECT_EQ(Text(form, "txtMarkerHeight").text(), "120");
        EXPECT_EQ(Text(form, "txtDecimals").text(), "2");
        EXPECT_EQ(Text(form, "txtPrefix").text(), "$");
        EXPECT_EQ(Combo(form, "cboFont").text(), "Serif");
        EXPECT_EQ(Check(form, "chkBold").value(), 1);
        // The override box is the reverse of the stored flag: a font that is present shows it
        // unticked.
        EXPECT_EQ(Check(form, "chkTextOverride").value(), 0);
        // Entry 1 of the colour list is the style's own colour, shown under its name. Entry 0
        // means that none is stored, as the choice further down proves.
        EXPECT_EQ(Combo(form, "cboTextColor").list_index(), 1);
        EXPECT_EQ(Combo(form, "cboTextColor").List(1), nameColor(0xFF0000));
        EXPECT_EQ(form.Get("cmdLineColor").caption.substr(0, 4), "    ");
        // Annotation texts tick the draw box; the annotation colour buttons do not.
        setCheckIndirectly(Check(form, "chkDrawNote"), false);
        driver_->Choose(form.Get("tabProperties"), 2);
        // The colour answer is queued before the click, because the colour dialog opens and closes
        // within it.
        driver_->AnswerColor(0x00FFFF);
        driver_->Click(form.Get("cmdNoteEdgeColor"));
        EXPECT_EQ(Check(form, "chkDrawNote").value(), 0);
        Text(form, "txtSuffix").SetText("%");
        EXPECT_EQ(Check(form, "chkDrawNote").value(), 1);
        // A height of 0 passes for a single series and stores it as not set, whereas 0 is refused
        // for the default marker height. The texts are set on the controls directly, whichever tab
        // is in front.
        Text(form, "txtMarkerHeight").SetText("0");
        Text(form, "txtTextSize").SetText("60");
        Text(form, "txtDecimals").SetText("1");
        Check(form, "chkFixFirst").SetValue(1);
        Combo(form, "cboPosition").SetListIndex(0);
        // The override box ticked again makes the stored font not present.
        driver_->Click(form.Get("chkTextOverride"));
        Combo(form, "cboTextColor").SetListIndex(0);
        driver_->Choose(form.Get("tabProperties"), 0);
        driver_->AnswerColor(0x0000FF);
        driver_->Click(form.Get("cmdLineColor"));
        driver_->Click(form.Get("btnOK"));
    });
    for (const ComboCase& c : combos)
        EXPECT_EQ(stored.*c.field, c.chosen) << c.name;
    EXPECT_EQ(stored.markerHeight.present, 0) << "a height of 0 is not set";
    EXPECT_EQ(stored.noteTextSize, 60);
    EXPECT_EQ(stored.noteDecimals, 1);
    EXPECT_EQ(stored.noteSuffix, "%");
    // Flags are compared with 0 and not with 1, so whatever nonzero number stands for true is
    // accepted.
    EXPECT_NE(stored.noteAffixFirst, 0);
    EXPECT_EQ(stored.notePosition, 0);
    EXPECT_NE(stored.noteDrawn, 0);
    EXPECT_EQ(stored.noteFont.present, 0);
    EXPECT_EQ(stored.noteTextColor.present, 0);
    EXPECT_EQ(stored.noteEdgeColor, 0x00FFFF);
    EXPECT_EQ(stored.lineColor, 0x0000FF);
    EXPECT_EQ(spec_.data.styles[0].lineColor, 0xFF) << "the other position's style stays";

    // A font chosen clears the override; a colour picked survives a reopening.
    Data(43, 0, 1, [&](ui::Form& form) {
        driver_->Choose(form.Get("tabProperties"), 2);
        EXPECT_EQ(Check(form, "chkTextOverride").value(), 1) << "stored as not present";
        driver_->Click(form.Get("chkItalic"));
        EXPECT_EQ(Check(form, "chkTextOverride").value(), 0);
        // Choosing entry 1 opens the colour dialog, so its answer has to be waiting before the
        // choice.
        driver_->AnswerColor(0x00FF00);
        driver_->Choose(form.Get("cboTextColor"), 1);
        driver_->Click(form.Get("btnOK"));
    });
    // A second opening reads the colour back from the record, which shows that it went through the
    // style and not just through the closed form's list.
    Data(43, 0, 1, [&](ui::Form& form) {
        EXPECT_EQ(Combo(form, "cboTextColor").list_index(), 1);
        EXPECT_EQ(Combo(form, "cboTextColor").List(1), nameColor(0x00FF00));
        driver_->Click(form.Get("btnCancel"));
    });
    EXPECT_EQ(stored.noteFont.present, True);
    EXPECT_NE(stored.noteFont.italic, 0);
}

TEST_F(DataDialogTest, StoredIndexesWithoutAnEntryShowNone) {
    // A damaged file's codes: the lists show no entry and the dialog still opens.
    spec_.data.styles[2].edgePattern = 99;
    spec_.data.styles[2].noteEdgeWeight = -3;
    spec_.data.plotGroups[1].barKind = 12;
    Data(46, 1, 0, [&](ui::Form& form) {
        EXPECT_EQ(Text(form, "txtExpression").text(), "INV");
        EXPECT_EQ(Combo(form, "cboEdgePattern").list_index(), -1);
        EXPECT_EQ(Combo(form, "cboNoteEdgeWeight").list_index(), -1);
        EXPECT_EQ(Combo(form, "cboBarType").list_index(), -1);
        driver_->Click(form.Get("btnCancel"));
    });
}

TEST_F(DataDialogTest, ChecksOfOkShowTheirFieldsTab) {
    // Each row has one bad text, its message and the tab that holds the field. 32768 is one above
    // the largest signed 16-bit number. For a single marker height the refused values start below
    // 0, since 0 there means not set.
    struct Case {
        const char* field;
        const char* text;
        const char* message;
        int tab;
    } cases[] = {
        {"txtMarkerHeightDefault", "32768", "Invalid Default Marker Height", 3},
        {"txtMarkerHeightDefault", "0", "Invalid Default Marker Height", 3},
        {"txtBarGap", "-1", "Invalid Bar Gap", 0},
        {"txtMarkerHeight", "-2", "Invalid Marker Height", 0},
        {"txtMarkerHeight", "40000", "Invalid Marker Height", 0},
        {"txtDecimals", "-1", "Invalid Annotations Decimals", 1},
        {"txtTextSize", "0", "Invalid Annotation Text Size", 2},
    };
    for (const Case& c : cases) {
        // Each row opens the dialog anew and leaves it with Cancel, so one bad text can't reach
        // the next row.
        Data(43, 0, 0, [&](ui::Form& form) {
            Text(form, c.field).SetText(c.text);
            // Moves to a tab other than the expected one first, so that the later check proves
            // that OK itself brought the field's tab to the front.
            driver_->Choose(form.Get("tabProperties"), c.tab == 0 ? 1 : 0);
            driver_->AnswerBox(platform::AnswerOk, c.message);
            driver_->Click(form.Get("btnOK"));
            // A failed check keeps the form open with the bad text, so the user can correct it.
            EXPECT_TRUE(form.visible()) << c.field << " " << c.text;
            EXPECT_EQ(form.Get<ui::TabStrip>("tabProperties").tab(), c.tab) << c.field;
            driver_->Click(form.Get("btnCancel"));
        });
    }
    EXPECT_EQ(dirty_, 0);
    EXPECT_EQ(spec_.data.markerHeightDefault, 100);
}

TEST_F(DataDialogTest, StructureButtonsChangeTheTreeAndTheRecord) {
    Data(43, 0, 0, [&](ui::Form& form) {
        // Down from the last series of the first group into the bars group's first place.
        driver_->ChooseNode(Tree(form), "s1_1");
        driver_->Click(form.Get("btnDown"));
        EXPECT_EQ(Texts(form),
                  (std::vector<std::string>{"X Axis", "  TIME", "Straight Lines", "  GDP",
                                            "  <place holder>", "Clustered Bars on Right", "  CPI",
                                            "  INV", "Markers"}));
        // GDP moved into a new group on the right axis through the move dialog.
        driver_->ChooseNode(Tree(form), "s1_0");
        driver_->OnModal(MoveFormName, [&](ui::Form& move) {
            driver_->Choose(move.Get("lstGroup"), "New Group on Right Y Axis");
            driver_->Click(move.Get("btnOK"));
        });
        driver_->Click(form.Get("btnMove"));
        // The new group stands right after the one GDP came from and takes over its line kind. The
        // children are now X Axis, Straight Lines, Straight Lines on Right, Clustered Bars on
        // Right and Markers, which puts it at index 2.
        EXPECT_EQ(Tree(form).Node(Tree(form).Children("")[2]).text, "Straight Lines on Right");
        // The selection follows the moved series.
        EXPECT_EQ(Text(form, "txtExpression").text(), "GDP");
        // The empty markers group goes without a question; Insert adds a placeholder.
        driver_->ChooseNode(Tree(form), Tree(form).Children("").back());
        driver_->Click(form.Get("btnGroupDelete"));
        // Five groups less the markers group leave four, the X Axis included. The record below
        // counts three because it does not count the X Axis as a plot group.
        EXPECT_EQ(Tree(form).Children("").size(), 4u);
        driver_->Click(form.Get("btnOK"));
    });
    const DataSpecType& d = spec_.data;
    EXPECT_EQ(d.plotGroupCount, 3);
    EXPECT_NE(d.plotGroups[1].rightAxis, 0);
    // The bars were plot group 1 and are now 2, pushed back by the new group.
    EXPECT_EQ(d.plotGroups[2].kind, 3);
    EXPECT_EQ(d.series[0].expression, "TIME");
    // Placeholders are stored as series without an expression, so each keeps its style.
    EXPECT_EQ(d.plotGroups[0].styleCount, 2);
    EXPECT_EQ(d.styles[0].lineColor, 0xFF) << "the first style stays at its place";
    // The renderer reads the stored groups and series as the record holds them.
    const std::string path = (folder_ / "moved.gra").string();
    // Fatal on purpose: if the file was not written, the reading below would have nothing
    // meaningful to compare.
    ASSERT_TRUE(writeGraphFile(path, spec_).ok());
    testing::HandOffProjection read;
    EXPECT_EQ(testing::crossReadOnce(path, read), 0);
    EXPECT_EQ(read, testing::ProjectionOf(spec_));

    // Insert refuses the 21st series slot of one opening, deleted slots counted.
    int slots = d.xAxisIsSeries != 0 ? 1 : 0;
    for (int g = 0; g < d.plotGroupCount; ++g)
        slots += d.plotGroups[static_cast<std::size_t>(g)].styleCount;
    Data(43, 0, 0, [&](ui::Form& form) {
        // Each round adds a series and deletes it again, so the tree does not grow while the count
        // of used slots climbs by one. With 6 slots in use and a limit of 20, 14 rounds reach the
        // limit.
        for (int i = slots; i < MaxSeries; ++i) {
            driver_->Click(form.Get("btnInsert"));
            driver_->Click(form.Get("btnDelete"));
        }
        // No box so far shows that the rounds up to the limit were accepted and that deleting a
        // placeholder asks nothing.
        EXPECT_TRUE(driver_->boxes().empty());
        driver_->AnswerBox(platform::AnswerOk, "Exceeded Series Limit. No Series Could Be Added.");
        driver_->Click(form.Get("btnInsert"));
        EXPECT_EQ(driver_->boxes().size(), 1u);
        driver_->Click(form.Get("btnCancel"));
    });
}

}  // namespace
}  // namespace quorin::chart
