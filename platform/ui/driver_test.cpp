// The headless driver scripting whole forms: designs loaded by name, modal forms answered by
// handlers, boxes and dialogs from queues, the test clock driving timers, and the failures a
// script must report instead of hanging.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/common_dialog.h"
#include "platform/ui/grid.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/message_box.h"
#include "platform/ui/spread.h"
#include "platform/ui/ui_test_util.h"

namespace quorin::ui {
namespace {

using Trace = std::vector<std::string>;
using platform::AnswerNo;
using platform::AnswerOk;
using platform::AnswerYes;
using platform::ShowMessageBox;

// A sub-dialog that hands its result back in its Tag and fields: OK and Cancel hide it.
void DesignPicker(Form& form) {
    form.caption = "Pick";
    auto& name = form.Add<TextBox>(ControlKind::TextBox, "txtName");
    auto& ok = form.Add<CommandButton>(ControlKind::CommandButton, "btnOK");
    auto& cancel = form.Add<CommandButton>(ControlKind::CommandButton, "btnCancel");
    ok.caption = "&OK";
    ok.SetDefault(true);
    cancel.SetCancel(true);
    // The empty-name branch returns before the Tag is set or the form hidden, so a refused OK
    // leaves the modal form up with the focus back in the name box.
    ok.events.Click = [&form, &name] {
        if (name.text().empty()) {
            ShowMessageBox("Enter a name.", form.caption, platform::BoxIconError);
            form.SetFocus(name);
            return;
        }
        // The Tag is written before Hide because hiding is what lets the caller's modal Show end,
        // and the caller reads the Tag next.
        form.tag = "OK";
        form.Hide();
    };
    cancel.events.Click = [&form] {
        form.tag = "Cancel";
        form.Hide();
    };
    // Closing from the control menu is turned into a hide, so the caller can still read the
    // fields. Other modes pass through, which lets the caller's own Unload succeed. The empty Tag
    // sets this way out apart from the Cancel button.
    form.events.QueryUnload = [&form](bool& cancel, int mode) {
        if (mode == UnloadFromControlMenu) {
            cancel = true;
            form.tag = "";
            form.Hide();
        }
    };
}

class DriverTest : public testing::UiTest {
  protected:
    // The picker is registered by name for every test of the fixture. Tests that need another form
    // register or create it themselves.
    void SetUp() override {
        UiTest::SetUp();
        App().RegisterForm("frmPick", DesignPicker);
    }
};

TEST_F(DriverTest, AModalSubDialogIsAnsweredByItsHandlerAndReadWhileHidden) {
    // The handler is registered before Show(true) because it runs inside that call. Within it the
    // box answer is queued before the click, since the click shows the box and needs its answer at
    // once.
    driver().OnModal("frmPick", [this](Form& form) {
        // OK with an empty name is refused with a box; the form stays.
        driver().AnswerBox(AnswerOk, "Enter a name.");
        driver().Click(form.Get("btnOK"));
        EXPECT_TRUE(form.visible());
        driver().Type(form.Get("txtName"), "gdp");
        // Enter reaches btnOK as the default button. The name is no longer empty, so this time the
        // Tag is set and the form hides.
        driver().Keys(form, "{ENTER}");
    });
    Form& pick = App().LoadForm("frmPick");
    pick.Show(true);
    // Back from Show: hidden but loaded, its fields readable; then the caller unloads it.
    EXPECT_TRUE(pick.loaded());
    EXPECT_FALSE(pick.visible());
    EXPECT_EQ(pick.tag, "OK");
    EXPECT_EQ(pick.Get<TextBox>("txtName").text(), "gdp");
    // One box in the list shows that the first OK was refused and the second was not.
    ASSERT_EQ(driver().boxes().size(), 1u);
    EXPECT_EQ(driver().boxes()[0].title, "Pick");
    // Unload from code does not carry the control-menu mode, so the design's QueryUnload leaves
    // cancel alone and the unload goes through.
    EXPECT_TRUE(pick.Unload());
    // Loading again starts from the design.
    Form& again = App().LoadForm("frmPick");
    // The typed "gdp" and the "OK" Tag belonged to the unloaded form. The design function has run
    // afresh.
    EXPECT_EQ(again.Get<TextBox>("txtName").text(), "");
    EXPECT_EQ(again.tag, "");
}

TEST_F(DriverTest, ClosingTheWindowGoesThroughQueryUnloadWithItsMode) {
    std::vector<int> modes;
    App().RegisterForm("frmClose", [&modes](Form& form) {
        form.events.QueryUnload = [&modes](bool& cancel, int mode) {
            modes.push_back(mode);
            // The mode is pushed first, so the size is 1 on the first request, which is refused,
            // and 2 on the second, which is let through.
            cancel = modes.size() == 1;  // the first request is refused
        };
    });
    Form& form = App().LoadForm("frmClose");
    form.Show();
    // Drops the events of loading and showing, so the trace checked below holds the two close
    // requests alone.
    Take();
    driver().Close(form);
    EXPECT_TRUE(form.loaded());
    EXPECT_TRUE(form.Unload());
    EXPECT_FALSE(form.loaded());
    EXPECT_EQ(modes, (std::vector<int>{UnloadFromControlMenu, UnloadFromCode}));
    // The refused close leaves a QueryUnload with no Unload after it. The accepted one is followed
    // by Unload.
    EXPECT_EQ(Take(), (Trace{"frmClose:QueryUnload", "frmClose:QueryUnload", "frmClose:Unload"}));
}

TEST_F(DriverTest, TheFormLifeRunsItsEventsInOrder) {
    App().RegisterForm("frmLife", [](Form& form) { form.Add(ControlKind::TextBox, "txt"); });
    Form& form = App().LoadForm("frmLife");
    form.Show();
    form.Resize(6000, 4000);
    form.Hide();
    form.Show();
    form.Unload();
    // The second Show repeats Resize, Paint and Activate but neither Load nor GotFocus. Unloading
    // the visible form goes straight to QueryUnload, with no Deactivate before it.
    EXPECT_EQ(Take(), (Trace{"frmLife:Load", "frmLife:Resize", "frmLife:Paint", "txt:GotFocus",
                             "frmLife:Activate", "frmLife:Resize", "frmLife:Paint",
                             "frmLife:Deactivate", "frmLife:Resize", "frmLife:Paint",
                             "frmLife:Activate", "frmLife:QueryUnload", "frmLife:Unload"}));
}

TEST_F(DriverTest, AnMdiParentAsksItsChildrenFirstAndAnyMayRefuse) {
    // Captured by reference in the child's handler, so changing it later turns the same child from
    // refusing to agreeing.
    bool child_refuses = true;
    App().RegisterForm("frmMain", [](Form& form) { form.is_mdi_parent = true; });
    App().RegisterForm("frmChild", [&child_refuses](Form& form) {
        form.mdi_child = true;
        form.events.QueryUnload = [&child_refuses](bool& cancel, int mode) {
            // The child sees the parent's closing as the reason, even though the parent itself is
            // unloaded from code.
            EXPECT_EQ(mode, UnloadMdiParent);
            cancel = child_refuses;
        };
    });
    Form& main = App().LoadForm("frmMain");
    App().LoadForm("frmChild").Show();
    main.Show();
    EXPECT_EQ(App().mdi_parent(), &main);
    // One refusing child is enough to make the parent's Unload return false and leave the parent
    // loaded.
    EXPECT_FALSE(main.Unload());
    EXPECT_TRUE(main.loaded());
    child_refuses = false;
    EXPECT_TRUE(main.Unload());
    // With the child agreeing, it is unloaded along with its parent and can no longer be found by
    // name.
    EXPECT_EQ(App().FindForm("frmChild"), nullptr);
}

TEST_F(DriverTest, AnUnexpectedBoxFailsWithItsText) {
    // Set in tests whose script is meant to produce driver failures. Such tests check the failures
    // themselves.
    expect_failures_ = true;
    // No answer is queued, so the box falls back on its default button. BoxDefaultButton2 names
    // the second of Yes and No, which gives AnswerNo.
    int answer = ShowMessageBox("Data on Clipboard is invalid for Paste.", "QUORIN Windows",
                                platform::BoxYesNo | platform::BoxDefaultButton2);
    EXPECT_EQ(answer, AnswerNo);  // the default button
    ASSERT_EQ(driver().failures().size(), 1u);
    EXPECT_NE(driver().failures()[0].find("Data on Clipboard is invalid for Paste."),
              std::string::npos);
    // A queued answer that expects other text fails too, but still answers.
    driver().AnswerBox(AnswerYes, "Overwrite");
    // "Overwrite" does not occur in "Something else", so this adds the second failure, yet the
    // queued Yes is still returned.
    EXPECT_EQ(ShowMessageBox("Something else", "T", platform::BoxYesNo), AnswerYes);
    EXPECT_EQ(driver().failures().size(), 2u);
}

TEST_F(DriverTest, AModalFormLeftOpenFailsByNameAndNeverHangs) {
    expect_failures_ = true;
    // A handler that does nothing returns with the form still showing, which is the first kind of
    // failure.
    driver().OnModal("frmPick", [](Form&) {});
    App().LoadForm("frmPick").Show(true);
    App().LoadForm("frmPick").Unload();
    App().RegisterForm("frmOther", [](Form&) {});
    // No OnModal call names frmOther, so this is the second kind of failure. In both cases
    // Show(true) returns and the test goes on.
    App().LoadForm("frmOther").Show(true);
    ASSERT_EQ(driver().failures().size(), 2u);
    // The two messages differ so that a script's author can tell a handler that forgot to close
    // its form from a handler that was never registered.
    EXPECT_EQ(driver().failures()[0], "modal form frmPick left open");
    EXPECT_EQ(driver().failures()[1], "modal form frmOther shown with no handler");
}

TEST_F(DriverTest, TheTestClockDrivesTimersInOrder) {
    App().RegisterForm("frmTimers", [](Form& form) {
        auto& fast = form.Add<Timer>(ControlKind::Timer, "tmrFast");
        auto& slow = form.Add<Timer>(ControlKind::Timer, "tmrSlow");
        fast.SetInterval(300);
        slow.SetInterval(1000);
        // The slow timer switches itself off in its first tick, so it fires once however far the
        // clock is advanced.
        slow.events.Timer = [&slow] { slow.SetTimerEnabled(false); };
    });
    Form& form = App().LoadForm("frmTimers");
    form.Show();
    Take();
    // One millisecond short of the 300 interval, so nothing may fire yet.
    driver().Advance(299);
    EXPECT_TRUE(Take().empty());
    driver().Advance(1);
    EXPECT_EQ(Take(), Trace{"tmrFast:Timer"});
    driver().Advance(1500);
    // The clock runs from 300 to 1800. The fast timer is due at 600, 900, 1200, 1500 and 1800, and
    // the slow one at 1000, so its tick falls between the second and third fast ones.
    EXPECT_EQ(Take(), (Trace{"tmrFast:Timer", "tmrFast:Timer", "tmrSlow:Timer", "tmrFast:Timer",
                             "tmrFast:Timer", "tmrFast:Timer"}));
    // The three advances add up: 299 + 1 + 1500.
    EXPECT_EQ(driver().now(), 1800);
    // A timer enabled again counts its interval from then.
    form.Get<Timer>("tmrSlow").SetTimerEnabled(true);
    // The fast timer is stopped through its property name, which leaves the slow one as the sole
    // source of events.
    form.Get<Timer>("tmrFast").Set("Enabled", "False");
    // The slow timer was enabled again at 1800, so it is due at 2800. This stops at 2799.
    driver().Advance(999);
    EXPECT_TRUE(Take().empty());
    driver().Advance(1);
    EXPECT_EQ(Take(), Trace{"tmrSlow:Timer"});
}

TEST_F(DriverTest, ListsCombosTreesTabsAndMenusAreChosenAsTheUserDoes) {
    App().RegisterForm("frmChoose", [](Form& form) {
        auto& list = form.Add<ListBox>(ControlKind::ListBox, "lstExt");
        list.multi_select = SelectExtended;
        auto& sorted = form.Add<ListBox>(ControlKind::ListBox, "lstSorted");
        // Set before the items are added, so that each one is placed in order as it comes in.
        sorted.sorted = true;
        for (const char* item : {"b", "C", "a"}) {
            list.AddItem(item);
            sorted.AddItem(item);
        }
        auto& combo = form.Add<ComboBox>(ControlKind::ComboBox, "cmb");
        combo.AddItem("Partial");
        combo.AddItem("None");
        auto& tree = form.Add<TreeView>(ControlKind::TreeView, "tvw");
        // An empty first argument makes a top-level node. The next node names its parent by key,
        // "g1".
        tree.AddNode("", "g1", "Graph 1");
        tree.AddNode("g1", "g1.t", "Title");
        auto& tabs = form.Add<TabStrip>(ControlKind::TabStrip, "tab");
        tabs.tabs = {"Series", "Database"};
        auto& file = form.Add<Menu>(ControlKind::Menu, "mnuFile");
        auto& open = form.Add<Menu>(ControlKind::Menu, "mnuOpen");
        // A menu belongs to another by naming it as parent, which makes mnuOpen an item of
        // mnuFile.
        open.parent = "mnuFile";
        open.caption = "&Open";
        (void)file;
    });
    Form& form = App().LoadForm("frmChoose");
    form.Show();
    Take();
    auto& list = form.Get<ListBox>("lstExt");
    driver().Choose(list, "b");
    // The unsorted list holds b, C, a at 0, 1, 2. Choosing b and then a with Shift selects the
    // range 0 to 2, three items.
    driver().Choose(list, "a", ShiftKey);
    EXPECT_EQ(list.sel_count(), 3);
    // Ctrl toggles one item and leaves the rest, so item 1, already selected, is dropped.
    driver().Choose(list, 1, CtrlKey);
    EXPECT_FALSE(list.Selected(1));
    auto& sorted = form.Get<ListBox>("lstSorted");
    // Sorting ignores case. By byte value the capital C would have come first.
    EXPECT_EQ(sorted.List(0) + sorted.List(1) + sorted.List(2), "abC");
    auto& combo = form.Get<ComboBox>("cmb");
    driver().Choose(combo, "None");
    EXPECT_EQ(combo.text(), "None");
    driver().ChooseNode(form.Get<TreeView>("tvw"), "g1.t");
    driver().Choose(form.Get("tab"), "Database");
    driver().ChooseMenu(form, "mnuOpen");
    // An item cannot be reached through a disabled parent, so the second ChooseMenu is reported as
    // a failure and raises no Click.
    form.Get("mnuFile").SetEnabled(false);
    expect_failures_ = true;
    driver().ChooseMenu(form, "mnuOpen");
    EXPECT_EQ(driver().failures().size(), 1u);
    Trace t = Take();
    // Mouse and focus events are stripped so that the comparison shows the choosing events alone.
    std::erase_if(t, [](const std::string& e) {
        return e.find("Mouse") != std::string::npos || e.find("Focus") != std::string::npos;
    });
    // Each of the three choices in lstExt raises a Click, including the one that deselects an
    // item. mnuOpen appears once because the second attempt failed.
    EXPECT_EQ(t, (Trace{"lstExt:Click", "lstExt:Click", "lstExt:Click", "cmb:Click",
                        "tvw:NodeClick", "tab:Click", "mnuOpen:Click"}));
}

// Alt and a letter: a button with that letter first, else the menu of the bar with it, which
// raises its Click; hidden or disabled menus and items' letters take nothing.
TEST_F(DriverTest, AltAndAMenusLetterOpensThatMenu) {
    Form& form = App().NewForm("frmMenus");
    // The return type is spelled out because a plain auto would drop the reference. The callers
    // below change the menu through what is returned.
    auto add_menu = [&form](const char* name, const char* caption, const char* parent) -> Menu& {
        auto& menu = form.Add<Menu>(ControlKind::Menu, name);
        menu.caption = caption;
        menu.parent = parent;
        return menu;
    };
    add_menu("mnuFile", "&File", "");
    add_menu("mnuOpen", "&Open", "mnuFile");
    add_menu("mnuEdit", "&Edit", "").SetEnabled(false);
    add_menu("mnuView", "&View", "").visible = false;
    add_menu("mnuTools", "&Tools", "");
    auto& button = form.Add<CommandButton>(ControlKind::CommandButton, "cmdTest");
    // Shares the letter T with mnuTools, which sets up the case where button and menu compete.
    button.caption = "&Test";
    form.Add<TextBox>(ControlKind::TextBox, "txtNote");
    form.Show();
    form.SetFocus(form.Get("txtNote"));
    Take();
    struct Case {
        const char* keys;
        Trace events;
    };
    // A txtNote:KeyDown means that no menu or button took the letter and the key went on to the
    // focused box. For "%t" the button wins over mnuTools.
    const Case cases[] = {
        {"%f", {"mnuFile:Click"}},
        {"%o", {"txtNote:KeyDown"}},  // an item's letter only counts
                                      // in its open menu
        {"%e", {"txtNote:KeyDown"}},
        {"%v", {"txtNote:KeyDown"}},
        {"%t", {"cmdTest:Click"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        // Pressing a button may move the focus, so every case starts again from the text box, and
        // the events of that move are dropped.
        form.SetFocus(form.Get("txtNote"));
        Take();
        driver().Keys(form, c.keys);
        Trace t = Take();
        std::erase_if(t, [](const std::string& e) {
            return e.find("Focus") != std::string::npos || e.find("KeyUp") != std::string::npos;
        });
        EXPECT_EQ(t, c.events);
    }
}

TEST_F(DriverTest, ADoubleClickEndsWithTheSecondRelease) {
    Form& form = App().NewForm("frmDouble");
    auto& list = form.Add<ListBox>(ControlKind::ListBox, "lstItems");
    list.AddItem("a");
    form.Show();
    Take();
    driver().DoubleClick(list);
    Trace t = Take();
    std::erase_if(t, [](const std::string& e) { return e.find("Focus") != std::string::npos; });
    // The second press arrives as DblClick, with no second MouseDown or Click before the closing
    // MouseUp.
    EXPECT_EQ(t, (Trace{"lstItems:MouseDown", "lstItems:MouseUp", "lstItems:Click",
                        "lstItems:DblClick", "lstItems:MouseUp"}));
}

// A pointer's moves reach the MouseMove of the control or form with the buttons held, and go
// into no trace; moving over a disabled control or a hidden form fails as clicking there does.
TEST_F(DriverTest, PointerMovesReachTheMouseMoveUntraced) {
    expect_failures_ = true;
    Form& form = App().NewForm("frmMoves");
    auto& list = form.Add<ListBox>(ControlKind::ListBox, "lstItems");
    auto& off = form.Add<CommandButton>(ControlKind::CommandButton, "cmdOff");
    std::vector<std::string> moves;
    // Builds a handler that logs under the given name. The name is copied into the handler, while
    // the log is shared by reference.
    auto record = [&moves](const char* who) {
        return [&moves, who](int buttons, int shift, int x, int y) {
            moves.push_back(std::string(who) + ":" + std::to_string(buttons) + "," +
                            std::to_string(shift) + "," + std::to_string(x) + "," +
                            std::to_string(y));
        };
    };
    list.events.MouseMove = record("list");
    off.events.MouseMove = record("off");
    form.events.MouseMove = record("form");
    // The form has not been shown yet, so the move throws and counts as the first failure.
    EXPECT_THROW(driver().MoveMouse(form, 0, 0, 15, 30), UiError);
    form.Show();
    off.SetEnabled(false);
    Take();
    driver().MoveMouse(list, LeftButton | RightButton, ShiftKey, 150, 45);
    driver().MoveMouse(form, 0, 0, 15, 30);
    EXPECT_THROW(driver().MoveMouse(off, 0, 0, 1, 1), UiError);
    // Left and right buttons together give 3 and Shift gives 1. The refused moves left nothing in
    // the log.
    EXPECT_EQ(moves, (std::vector<std::string>{"list:3,1,150,45", "form:0,0,15,30"}));
    EXPECT_TRUE(Take().empty());
    // One failure came from the hidden form and one from the disabled button.
    EXPECT_EQ(driver().failures().size(), 2u);
}

TEST_F(DriverTest, APopupMenuWithRunTimeItemsRunsTheChosenOne) {
    Form& form = App().NewForm("frmPopup");
    // Hidden from the menu bar, yet PopupMenu can still bring it up.
    form.Add<Menu>(ControlKind::Menu, "mnuPopup").visible = false;
    // The index 0 makes this the first element of a control array, which LoadElement can then
    // extend.
    auto& item = form.Add<Menu>(ControlKind::Menu, "mnuItem", 0);
    item.parent = "mnuPopup";
    std::vector<int> chosen;
    item.events.Click = [&chosen, &form] {
        // Logs the array's size at the time of the click, which is 2 once the second element has
        // been loaded.
        chosen.push_back(static_cast<int>(form.Array("mnuItem").size()));
    };
    Control& added = form.LoadElement("mnuItem", 1);
    added.caption = "Recent";
    form.Show();
    // Queued before PopupMenu, which takes the choice while it runs. The second argument is the
    // index of the element to choose.
    driver().AnswerPopup("mnuItem", 1);
    form.PopupMenu("mnuPopup");
    // The handler was assigned to element 0, but choosing element 1 runs it too.
    EXPECT_EQ(chosen, std::vector<int>{2});
}

TEST_F(DriverTest, GridCellsAreClickedAndRightClicked) {
    Form& form = App().NewForm("frmGrid");
    auto& sheet = form.Add<Spread>(ControlKind::Spread, "sprd");
    std::vector<std::string> seen;
    sheet.sheet_events.RightClick = [&](int type, int col, int row, int, int) {
        seen.push_back("right " + std::to_string(type) + " " + std::to_string(col) + "," +
                       std::to_string(row));
    };
    sheet.sheet_events.LeaveCell = [&](int c, int r, int nc, int nr, bool& cancel) {
        seen.push_back("leave " + std::to_string(c) + "," + std::to_string(r) + "->" +
                       std::to_string(nc) + "," + std::to_string(nr));
        // Refuses a move to row 9, so the click on that row below has to leave the active cell
        // where it was.
        cancel = nr == 9;
    };
    auto& grid = form.Add<Grid>(ControlKind::Grid, "grd");
    grid.SetRows(4);
    grid.SetCols(4);
    form.Show();
    // A right click raises RightClick without moving the active cell: the first LeaveCell
    // afterwards still starts from 1,1.
    driver().RightClickCell(sheet, 3, 4);
    driver().ClickCell(sheet, 2, 2);
    driver().ClickCell(sheet, 2, 9);  // refused by LeaveCell
    EXPECT_EQ(sheet.active_row(), 2);
    EXPECT_EQ(seen, (std::vector<std::string>{"right 1 3,4", "leave 1,1->2,2", "leave 2,2->2,9"}));
    // For a Grid the arguments are row then column, whereas the Spread calls above give column
    // then row. From row 2, column 3, the Shift click extends to row 3, column 1, so the selection
    // starts at column 1 and ends at row 3.
    driver().ClickCell(grid, 2, 3);
    driver().ClickCell(grid, 3, 1, ShiftKey);
    EXPECT_EQ(grid.sel_start_col(), 1);
    EXPECT_EQ(grid.sel_end_row(), 3);
}

}  // namespace
}  // namespace quorin::ui
