// The message, line and box dialogs driven headless on a graph record: the limits of the shared
// pool, insert, edit, delete and next with OK, Apply and Cancel, the position a new frill gets,
// the refusals of typed values, and the stored frills written as a graph file and read back by
// the editor and by the renderer.
#include "graph/editor/frill_dialogs.h"

#include "graph/editor/chart_test_util.h"
#include "graph/editor/part_table.h"
#include "graph/editor/part_texts.h"
#include "graph/editor/spec/cross_read_test_util.h"
#include "graph/editor/spec/graph_defaults.h"
#include "graph/editor/spec/graph_file.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/message_box.h"

namespace quorin::chart {
namespace {

// Parts of the refusal messages. A test passes one to AnswerBox ahead of the click that raises the
// message, since the box is modal and that click does not return until it is answered.
constexpr const char* LinesFull = "maximum allowed number of lines";
constexpr const char* BoxesFull = "maximum allowed number of boxes";
constexpr const char* MessagesFull = "maximum allowed number of messages";

// A graph record with the editor state and a dialog host bound to them. Each test hands Lines,
// Boxes or Messages a script that works the controls while the dialog is open, then looks at the
// returned flags, spec_, state_ and applied_. Several dialogs can run in one test on the same
// record, so what one stored, dialogFrill included, is still there for the next.
class FrillDialogTest : public testing::ChartSessionTest {
  protected:
    void SetUp() override {
        ChartSessionTest::SetUp();
        // A failed ASSERT in the base SetUp returns from that function alone, so without this
        // check the set-up would go on with a half-built session.
        if (HasFatalFailure()) return;
        setGraphSpecDefaults(spec_, source_);
        // -1 stands for no current entry, so a test that wants the dialog opened on a given frill
        // sets the index itself.
        state_.dialogFrill = -1;
    }
    // Runs one dialog from opening to closing and returns its change flags. The script has to end
    // by closing the form with OK or Cancel, because show is modal.
    std::int16_t Run(const char* form, std::int16_t (*show)(PropertyDialogHost&),
                     std::function<void(ui::Form&)> act) {
        // The script must be registered before show, which does not return until the dialog has
        // closed.
        driver_->OnModal(form, std::move(act));
        return show(host_);
    }
    std::int16_t Lines(std::function<void(ui::Form&)> act) {
        return Run(LineFrillFormName, showLineFrillDialog, std::move(act));
    }
    std::int16_t Boxes(std::function<void(ui::Form&)> act) {
        return Run(BoxFrillFormName, showBoxFrillDialog, std::move(act));
    }
    std::int16_t Messages(std::function<void(ui::Form&)> act) {
        return Run(TextFrillFormName, showTextFrillDialog, std::move(act));
    }
    static ui::TextBox& Text(ui::Form& form, const char* name) {
        return form.Get<ui::TextBox>(name);
    }
    static ui::ListBox& List(ui::Form& form) { return form.Get<ui::ListBox>("lstList"); }
    // The page in front, counted from 0. The refusal tests use it to see that the dialog turned to
    // the page of the rejected value.
    static int Tab(ui::Form& form) { return form.Get<ui::TabStrip>("tabProperties").tab(); }

    GraphDefaultsSource source_;
    ChartexState state_;
    GraphSpecType spec_;
    std::int16_t dirty_ = 0;
    // The flags passed to the host's callback, in the order of the Applies; the flags of OK come
    // back as the result of Run.
    std::vector<std::int16_t> applied_;
    // Declared last because it is built from the members above, which are initialized in the order
    // of their declaration. The dialogs write through it, which is how the tests see changes in
    // state_, spec_ and dirty_.
    PropertyDialogHost host_{state_, spec_, dirty_,
                             [this](std::int16_t flags) { applied_.push_back(flags); }};
};

// An anchor with a window position and nothing else set. Comparing a whole anchor with it
// therefore also proves that no date or data value was stored beside the window position.
AnchorPointType WindowPoint(float x, float y) {
    AnchorPointType p;
    p.xWindow = {True, x};
    p.yWindow = {True, y};
    return p;
}

TEST(FrillLimit, LinesBoxesCirclesAndTickValuesShareEighteenPlaces) {
    struct Case {
        int lines, boxes, circles, xTicks, leftTicks, rightTicks;
        int lineLimit, boxLimit, circleLimit;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 0, 0, 18, 18, 18},
        {2, 3, 1, 0, 0, 0, 14, 15, 13},
        {0, 10, 3, 0, 5, 0, 0, 10, 3},
        {4, 0, 0, 2, 3, 4, 9, 5, 5},
        // A file written elsewhere can hold more than the pool: the limits go below zero.
        {18, 18, 0, 0, 0, 0, 0, 0, -18},
    };
    for (const Case& c : cases) {
        // The counts alone are set; the frill and tick entries stay at their defaults, as the
        // limit depends on the counts.
        GraphSpecType spec;
        spec.frills.lineCount = static_cast<std::int16_t>(c.lines);
        spec.frills.boxCount = static_cast<std::int16_t>(c.boxes);
        spec.frills.circleCount = static_cast<std::int16_t>(c.circles);
        spec.axes.xAxis.userTickCount = static_cast<std::int16_t>(c.xTicks);
        spec.axes.yAxes.left.userTickCount = static_cast<std::int16_t>(c.leftTicks);
        spec.axes.yAxes.right.userTickCount = static_cast<std::int16_t>(c.rightTicks);
        SCOPED_TRACE(::testing::Message()
                     << c.lines << " lines " << c.boxes << " boxes " << c.circles << " circles");
        EXPECT_EQ(frillLimit(spec, FrillKind::Line), c.lineLimit);
        EXPECT_EQ(frillLimit(spec, FrillKind::Box), c.boxLimit);
        EXPECT_EQ(frillLimit(spec, FrillKind::Circle), c.circleLimit);
        // Messages are outside the shared pool, so their limit is the same in each row, even the
        // overfull one.
        EXPECT_EQ(frillLimit(spec, FrillKind::Message), MaxMessages);
    }
}

TEST_F(FrillDialogTest, InsertIsRefusedWhenThePoolIsFullAndAnOverfullGraphKeepsItsFrills) {
    // 10 boxes, 3 circles and 5 left tick values leave no place for a line.
    spec_.frills.boxCount = 10;
    spec_.frills.circleCount = 3;
    spec_.axes.yAxes.left.userTickCount = 5;
    // OK returns 0 here just as Cancel would, because the refused insert left the list unchanged.
    EXPECT_EQ(Lines([&](ui::Form& form) {
                  EXPECT_EQ(List(form).list_count(), 0);
                  // With no entry selected there is nothing to edit or delete, so the property
                  // pages and Delete are disabled while Insert stays usable.
                  EXPECT_FALSE(form.Get("tabProperties").enabled());
                  EXPECT_FALSE(form.Get("btnDelete").enabled());
                  driver_->AnswerBox(platform::AnswerOk, LinesFull);
                  driver_->Click(form.Get("btnInsert"));
                  EXPECT_EQ(List(form).list_count(), 0);
                  driver_->Click(form.Get("btnOK"));
              }),
              0);
    EXPECT_EQ(spec_.frills.lineCount, 0);

    // A graph over the pool opens with all its frills; deleting one and inserting another is
    // refused too, since the file could not hold the graph either way.
    spec_ = GraphSpecType{};
    // 12 lines and 8 boxes make 20, two over the pool, and put the box limit at 18-12 = 6.
    spec_.frills.lineCount = 12;
    spec_.frills.boxCount = 8;
    for (int i = 0; i < 12; ++i)
        spec_.frills.lines[static_cast<std::size_t>(i)] = newLineFrill();
    for (int i = 0; i < 8; ++i)
        spec_.frills.boxes[static_cast<std::size_t>(i)] = newBoxFrill();
    Boxes([&](ui::Form& form) {
        EXPECT_EQ(List(form).list_count(), 8);
        driver_->AnswerBox(platform::AnswerOk, BoxesFull);
        driver_->Click(form.Get("btnInsert"));
        // Deleting brings the boxes from 8 to 7, which is still not below the limit of 6, so the
        // next Insert is refused as well.
        driver_->Click(form.Get("btnDelete"));
        driver_->AnswerBox(platform::AnswerOk, BoxesFull);
        driver_->Click(form.Get("btnInsert"));
        EXPECT_EQ(List(form).list_count(), 7);
        driver_->Click(form.Get("btnCancel"));
    });
    EXPECT_EQ(spec_.frills.boxCount, 8) << "Cancel stores nothing";
    // The driver counts message boxes over the whole test: one from the line dialog and two from
    // the box dialog.
    EXPECT_EQ(driver_->boxes().size(), 3u);
}

TEST_F(FrillDialogTest, NewLinesAndBoxesGetTheirDefaultsAndAWindowPosition) {
    EXPECT_EQ(Lines([&](ui::Form& form) {
                  EXPECT_EQ(form.caption, "Line Properties");
                  EXPECT_EQ(form.help_context_id, 73);
                  driver_->Click(form.Get("btnInsert"));
                  EXPECT_TRUE(form.Get("btnApply").enabled());
                  EXPECT_TRUE(form.Get<ui::CommandButton>("btnNext").is_default());
                  // Next on the last entry inserts; the second line gets a start X alone.
                  driver_->Click(form.Get("btnNext"));
                  EXPECT_EQ(List(form).list_count(), 2);
                  // Typing a window coordinate selects placement 1 by itself; the script does not
                  // click the option.
                  Text(form, "txtSXHorizontal").SetText("0.3");
                  EXPECT_TRUE(form.Get<ui::OptionButton>("optPlacement", 1).value());
                  driver_->Click(form.Get("btnOK"));
              }),
              dlgFrillListsChanged | dlgSpecChanged | dlgFrillChanged);
    EXPECT_EQ(dirty_, True);
    // The index of the second line, which was current when OK was clicked.
    EXPECT_EQ(state_.dialogFrill, 1);
    ASSERT_EQ(spec_.frills.lineCount, 2);
    // Nothing was typed for the first line, so it is expected with the defaults of newLineFrill
    // plus a window position: start at 0.1, 0.1 and end at 0.2, 0.2. Comparing the whole record
    // shows that no other field changed.
    LineFrillType first = newLineFrill();
    first.start = WindowPoint(0.1F, 0.1F);
    first.end = WindowPoint(0.2F, 0.2F);
    EXPECT_EQ(spec_.frills.lines[0], first);
    const LineFrillType& second = spec_.frills.lines[1];
    EXPECT_EQ(second.placement, 1);
    EXPECT_EQ(second.start.xWindow, (OptionalSingleType{True, 0.3F}));
    EXPECT_EQ(second.start.yWindow.present, 0) << "typed once: no default position";
    EXPECT_EQ(second.end.xWindow.present, 0);

    // dialogFrill is still 1 from the line dialog while the graph has no boxes, so this also opens
    // the dialog on an index past the end of its list.
    Boxes([&](ui::Form& form) {
        EXPECT_EQ(form.caption, "Box Properties");
        driver_->Click(form.Get("btnInsert"));
        EXPECT_EQ(form.Get<ui::ComboBox>("cboEdgePattern").text(), "Solid")
            << "a box's pattern list starts with None";
        // Data overlays the box: order 0 and drawn again.
        driver_->Choose(form.Get("tabProperties"), 1);
        // Cleared first, so that the tick found two lines later can come from the order option
        // alone.
        form.Get<ui::CheckBox>("chkDraw").SetValue(0);
        driver_->Click(form.Get<ui::OptionButton>("optOrder", 0));
        EXPECT_EQ(form.Get<ui::CheckBox>("chkDraw").value(), 1);
        driver_->Click(form.Get("btnOK"));
    });
    ASSERT_EQ(spec_.frills.boxCount, 1);
    EXPECT_EQ(spec_.frills.boxes[0].order, 0);
    EXPECT_EQ(spec_.frills.boxes[0].drawn, True);
    EXPECT_EQ(spec_.frills.boxes[0].faceColor, 0xCFCFCF);
    EXPECT_EQ(spec_.frills.boxes[0].corner2, WindowPoint(0.2F, 0.2F));
}

TEST_F(FrillDialogTest, DeleteNextApplyAndCancel) {
    spec_.frills.lineCount = 3;
    for (int i = 0; i < 3; ++i) {
        LineFrillType& l = spec_.frills.lines[static_cast<std::size_t>(i)];
        l = newLineFrill();
        // The weights 0, 1 and 2 mark the lines, so the weight shown tells which entry is selected
        // even after deletions have shifted the indexes.
        l.weight = static_cast<std::int16_t>(i);
        l.start = WindowPoint(0.1F * static_cast<float>(i), 0.5F);
        l.end = WindowPoint(0.9F, 0.5F);
    }
    state_.dialogFrill = 2;
    Lines([&](ui::Form& form) {
        EXPECT_EQ(List(form).list_index(), 2);
        EXPECT_EQ(form.Get<ui::ComboBox>("cboEdgeWeight").list_index(), 2);
        // Deleting the last entry selects the one before it.
        driver_->Click(form.Get("btnDelete"));
        EXPECT_EQ(List(form).list_index(), 1);
        EXPECT_EQ(form.Get<ui::ComboBox>("cboEdgeWeight").list_index(), 1);
        // Stores the two remaining lines; what follows is measured against this state.
        driver_->Click(form.Get("btnApply"));
        EXPECT_FALSE(form.Get("btnApply").enabled());
        // The caption changes because the button can no longer take back what Apply has stored.
        EXPECT_EQ(form.Get("btnCancel").caption, "Close");
        // An editor option alone is applied without storing a frill.
        driver_->Choose(form.Get("tabProperties"), 1);
        driver_->Click(form.Get("chkMousePlacement"));
        EXPECT_TRUE(form.Get("btnApply").enabled());
        driver_->Click(form.Get("btnApply"));
        // Delete the first: the selection moves to the following entry.
        driver_->Choose(List(form), 0);
        driver_->Click(form.Get("btnDelete"));
        // The index stays 0 but now means the line of weight 1, which moved up into the deleted
        // place.
        EXPECT_EQ(List(form).list_index(), 0);
        EXPECT_EQ(form.Get<ui::ComboBox>("cboEdgeWeight").list_index(), 1);
        driver_->Click(form.Get("btnDelete"));
        EXPECT_EQ(List(form).list_index(), -1);
        EXPECT_FALSE(form.Get("tabProperties").enabled());
        // Drops the two deletions made since the last Apply, which is why two lines are still
        // stored below.
        driver_->Click(form.Get("btnCancel"));
    });
    ASSERT_EQ(applied_.size(), 2u);
    EXPECT_EQ(applied_[0], dlgFrillListsChanged | dlgSpecChanged | dlgFrillChanged);
    // The list and spec flags are missing here, so the host can tell a changed editor option from
    // a changed graph.
    EXPECT_EQ(applied_[1], dlgFrillChanged);
    EXPECT_FALSE(state_.settings.LineMouseMove);
    EXPECT_EQ(spec_.frills.lineCount, 2) << "what Apply stored stays after Cancel";
    EXPECT_EQ(spec_.frills.lines[1].weight, 1);
    // The list had no selection when the dialog closed, yet the state keeps the entry that was
    // current at the last Apply.
    EXPECT_EQ(state_.dialogFrill, 1);
}

// Each case spoils one position box of a valid line: a window fraction outside 0 to 1, a value
// beyond 1E+14, a year out of range, and a text that is no number. That last message is answered
// with OK, the others with No.
TEST_F(FrillDialogTest, TypedValuesOutOfRangeAreRefusedAndStoreNothing) {
    struct Case {
        const char* box;
        const char* text;
        const char* message;
        int answer;
    };
    const Case cases[] = {
        {"txtSXHorizontal", "1.5", "between 0 and 1", platform::AnswerNo},
        {"txtEYVertical", "-2", "between 0 and 1", platform::AnswerNo},
        {"txtSYValue", "1e15", "between -1E+14 and 1E+14", platform::AnswerNo},
        {"txtEXDate", "1850", "Invalid year: 1850", platform::AnswerNo},
        {"txtSXDate", "abc", "abc is not numeric.", platform::AnswerOk},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box);
        // Set anew for each case, so that a value stored by one case could not pass unnoticed into
        // the next.
        spec_.frills.lineCount = 1;
        spec_.frills.lines[0] = newLineFrill();
        spec_.frills.lines[0].start = WindowPoint(0.4F, 0.4F);
        const LineFrillType before = spec_.frills.lines[0];
        EXPECT_EQ(Lines([&](ui::Form& form) {
                      Text(form, c.box).SetText(c.text);
                      driver_->AnswerBox(c.answer, c.message);
                      driver_->Click(form.Get("btnOK"));
                      EXPECT_TRUE(form.visible()) << "the dialog stays open";
                      // Page 1 holds the position boxes. The script typed without turning to it,
                      // and the refusal has to leave it in front.
                      EXPECT_EQ(Tab(form), 1);
                      driver_->Click(form.Get("btnCancel"));
                  }),
                  0);
        EXPECT_EQ(spec_.frills.lines[0], before);
    }
}

TEST_F(FrillDialogTest, DatesAndSeriesValuesOfTheDataArea) {
    // On a time axis a date is taken when its box is left.
    Lines([&](ui::Form& form) {
        EXPECT_EQ(form.Get("lblXDate").caption, "X (Date):");
        driver_->Click(form.Get("btnInsert"));
        driver_->Choose(form.Get("tabProperties"), 1);
        driver_->Type(Text(form, "txtSXDate"), "1995:3");
        // Leaving the box is what makes the dialog read the date and write it back in full: the
        // missing third part of 1995:3 becomes 1.
        driver_->Focus(Text(form, "txtSYValue"));
        EXPECT_EQ(Text(form, "txtSXDate").text(), "1995:3:1");
        driver_->Type(Text(form, "txtSYValue"), "12.5");
        EXPECT_TRUE(form.Get<ui::OptionButton>("optPlacement", 0).value());
        driver_->Click(form.Get("btnOK"));
    });
    ASSERT_EQ(spec_.frills.lineCount, 1);
    const LineFrillType& line = spec_.frills.lines[0];
    EXPECT_EQ(line.placement, 0);
    EXPECT_EQ(line.start.date, (DateSpec{-1, 1995, 3, 1}));
    EXPECT_EQ(line.start.yValue, (OptionalSingleType{True, 12.5F}));
    EXPECT_EQ(line.start.xWindow.present, 0) << "the data area chosen: no window default";

    // On a series X axis the message's X box is a value.
    spec_.data.xAxisIsSeries = True;
    Messages([&](ui::Form& form) {
        EXPECT_EQ(form.Get("lblXDate").caption, "X (Value):");
        driver_->Click(form.Get("btnInsert"));
        Text(form, "txtCaption").SetText("Peak");
        // The box is not left before OK, so OK itself has to read the typed text.
        Text(form, "txtXDate").SetText("12.5");
        driver_->Click(form.Get("btnOK"));
    });
    ASSERT_EQ(spec_.frills.messageCount, 1);
    const TextFrillType& m = spec_.frills.messages[0];
    EXPECT_EQ(m.anchor.xValue, (OptionalSingleType{True, 12.5F}));
    EXPECT_EQ(m.placement, 0);
    EXPECT_EQ(m.refPointSet, True);
    EXPECT_EQ(m.anchor.xWindow.present, 0);
}

TEST_F(FrillDialogTest, MessagesTextSizePointerAndEmptyTexts) {
    Messages([&](ui::Form& form) {
        EXPECT_EQ(form.caption, "Message Properties");
        EXPECT_EQ(form.help_context_id, 74);
        // Three messages, the middle one left empty.
        for (const char* text : {"First", "", "Third\r\nline"}) {
            // Insert makes the new message current and brings page 0 to the front, so the text set
            // next belongs to that message.
            driver_->Click(form.Get("btnInsert"));
            EXPECT_EQ(Tab(form), 0);
            Text(form, "txtCaption").SetText(text);
        }
        // The expected label is built by describeTextFrill from a default message with the same
        // text, so this check does not depend on the wording of labels.
        EXPECT_EQ(List(form).List(0), describeTextFrill([] {
                      TextFrillType m;
                      initTextFrill(m);
                      m.text.text = "First";
                      return m;
                  }()));
        // A size out of range is refused on the Text tab.
        for (const char* size : {"0", "501", ""}) {
            // Each round starts from a valid size and moves to page 2 before OK, so finding page 0
            // afterwards shows that the refusal turned the page. 0 and 501 lie just outside the
            // range, and an empty box is refused like them.
            Text(form, "txtTextSize").SetText("40");
            driver_->Choose(form.Get("tabProperties"), 2);
            Text(form, "txtTextSize").SetText(size);
            driver_->AnswerBox(platform::AnswerNo, "between 1 and 500");
            driver_->Click(form.Get("btnOK"));
            EXPECT_EQ(Tab(form), 0);
        }
        Text(form, "txtTextSize").SetText("60");
        // A reference point draws the message again; the pointer by its origin.
        driver_->Choose(form.Get("tabProperties"), 2);
        // Cleared so that the tick checked below can come from choosing the reference point alone.
        form.Get<ui::CheckBox>("chkDraw").SetValue(0);
        driver_->Choose(form.Get("lstRefPoint"), "Center");
        EXPECT_EQ(form.Get<ui::CheckBox>("chkDraw").value(), 1);
        driver_->Choose(form.Get("tabProperties"), 3);
        driver_->Choose(form.Get("lstPointerOrigin"), "Bottom Right");
        EXPECT_EQ(form.Get<ui::CheckBox>("chkPointer").value(), 1);
        Text(form, "txtPointerXHorizontal").SetText("0.75");
        // Shadow below left, far.
        driver_->Choose(form.Get("tabProperties"), 1);
        driver_->Choose(form.Get("cboShadowPosition"), "Below Left");
        driver_->Choose(form.Get("cboShadowDistance"), "Far");
        driver_->Click(form.Get("btnOK"));
    });
    ASSERT_EQ(spec_.frills.messageCount, 2) << "the empty message is dropped";
    // The third message was at index 2 in the dialog; with the empty one dropped it is stored at
    // 1, and dialogFrill has to follow or it would point past the end.
    EXPECT_EQ(state_.dialogFrill, 1) << "counted among the messages written";
    const TextFrillType& first = spec_.frills.messages[0];
    EXPECT_EQ(first.text.text, "First");
    EXPECT_EQ(first.refPointSet, True);
    EXPECT_EQ(first.anchor, WindowPoint(0, 0)) << "placed at the window's top left";
    const TextFrillType& third = spec_.frills.messages[1];
    EXPECT_EQ(third.text.text, "Third\r\nline");
    EXPECT_EQ(third.text.size, 60);
    // Choices are stored as codes: Center as reference point gave 8 and Bottom Right as pointer
    // origin 7, while for the shadow Below Left gave 2 and Far 1.
    EXPECT_EQ(third.refPoint, 8);
    EXPECT_EQ(third.pointerDrawn, True);
    EXPECT_EQ(third.pointerOrigin, 7);
    // Follows from the pointer's window X typed above, as typing a frill's own window position
    // does for its placement.
    EXPECT_EQ(third.pointerPlacement, 1);
    EXPECT_EQ(third.pointer.xWindow, (OptionalSingleType{True, 0.75F}));
    EXPECT_EQ(third.shadowPosition, 2);
    EXPECT_EQ(third.shadowDistance, 1);
}

TEST_F(FrillDialogTest, MessageLimitsOfTheGraphFile) {
    // Twenty messages with a pointer fill the file's first area: a 21st pointer is refused.
    spec_.frills.messageCount = 20;
    for (int i = 0; i < 20; ++i) {
        TextFrillType& m = spec_.frills.messages[static_cast<std::size_t>(i)];
        initTextFrill(m);
        m.text.text = "M" + std::to_string(i);
        m.pointerDrawn = True;
    }
    Messages([&](ui::Form& form) {
        driver_->Click(form.Get("btnInsert"));
        Text(form, "txtCaption").SetText("One more");
        driver_->Choose(form.Get("tabProperties"), 3);
        // Ticking the pointer is accepted at once; the limit is checked on OK, which then turns
        // back to page 3.
        driver_->Click(form.Get("chkPointer"));
        driver_->AnswerBox(platform::AnswerOk, MessagesFull);
        driver_->Click(form.Get("btnOK"));
        EXPECT_EQ(Tab(form), 3);
        // This second click unticks the pointer again, leaving a message that needs no place in
        // the first area.
        driver_->Click(form.Get("chkPointer"));
        // Without a pointer it fits; eight more reach 29 and the 30th is refused.
        for (int i = 0; i < 8; ++i) {
            driver_->Click(form.Get("btnInsert"));
            // The text is needed, since empty messages are dropped on OK and the stored count
            // would then fall short of 29.
            Text(form, "txtCaption").SetText("Plain");
        }
        driver_->AnswerBox(platform::AnswerOk, MessagesFull);
        driver_->Click(form.Get("btnInsert"));
        EXPECT_EQ(List(form).list_count(), 29);
        driver_->Click(form.Get("btnOK"));
    });
    EXPECT_EQ(spec_.frills.messageCount, 29);
    std::vector<std::uint8_t> bytes;
    // Encoding the fullest mix the dialog accepts, 20 messages with a pointer and 9 without, shows
    // that its limits agree with those of the file writer.
    EXPECT_TRUE(encodeGraphFile(spec_, bytes).ok()) << "the graph can still be saved";
}

// One frill of each kind goes through its dialog into the same record, which is then written once
// and read by two separate readers.
TEST_F(FrillDialogTest, StoredFrillsSurviveTheGraphFileAndReachTheRenderer) {
    Messages([&](ui::Form& form) {
        driver_->Click(form.Get("btnInsert"));
        Text(form, "txtCaption").SetText("Recession");
        Text(form, "txtXHorizontal").SetText("0.4");
        Text(form, "txtYVertical").SetText("0.2");
        // A justification other than Left also makes the message take a place in the first message
        // area.
        driver_->Choose(form.Get("cboJustify"), "Center");
        driver_->Click(form.Get("btnOK"));
    });
    Lines([&](ui::Form& form) {
        driver_->Click(form.Get("btnInsert"));
        driver_->Choose(form.Get("cboEdgePattern"), "Dotted");
        driver_->Click(form.Get("btnOK"));
    });
    Boxes([&](ui::Form& form) {
        driver_->Click(form.Get("btnInsert"));
        driver_->Choose(form.Get("cboShadowPosition"), "Above Right");
        driver_->Click(form.Get("btnOK"));
    });
    const std::string path = (folder_ / "FRILLS.gra").string();
    ASSERT_TRUE(writeGraphFile(path, spec_).ok());
    // A fresh record, so whatever is found in it came from the file and not from spec_.
    GraphSpecType read;
    ASSERT_TRUE(readGraphFile(path, read, false, source_).ok());
    ASSERT_EQ(read.frills.messageCount, 1);
    EXPECT_EQ(read.frills.messages[0].text.text, "Recession");
    EXPECT_EQ(read.frills.messages[0].text.justify, 1);
    EXPECT_EQ(read.frills.messages[0].anchor, WindowPoint(0.4F, 0.2F));
    ASSERT_EQ(read.frills.lineCount, 1);
    // The line and the box are compared whole with the stored record; the message by its text,
    // justification and anchor.
    EXPECT_EQ(read.frills.lines[0], spec_.frills.lines[0]);
    ASSERT_EQ(read.frills.boxCount, 1);
    EXPECT_EQ(read.frills.boxes[0], spec_.frills.boxes[0]);
    // The renderer's reader is checked by its result, 0 for success, and by the number of frills
    // of each kind it found, not by their fields.
    testing::HandOffProjection rendered;
    ASSERT_EQ(testing::crossRead(path, rendered), 0);
    EXPECT_EQ(rendered.messages, 1);
    EXPECT_EQ(rendered.lines, 1);
    EXPECT_EQ(rendered.boxes, 1);
}

}  // namespace
}  // namespace quorin::chart
