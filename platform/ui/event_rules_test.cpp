// The event rules: what a property set from code raises, option groups, Enter and Esc, the
// way keys travel through KeyPreview, focus, tab order and control arrays.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/clipboard.h"
#include "platform/ui/grid.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/spread.h"
#include "platform/ui/ui_test_util.h"

namespace quorin::ui {
namespace {

using Trace = std::vector<std::string>;

class EventRulesTest : public testing::UiTest {};

// Each row: a control kind, how it is prepared, the set from code, and the events it raises
// (in order, each as often as listed).
TEST_F(EventRulesTest, SetsFromCodeRaiseTheirEventsBeforeTheSetterReturns) {
    // prepare may be null when the fresh control will do as it is. Events it raises are not part
    // of expected.
    struct Case {
        const char* what;
        ControlKind kind;
        std::function<void(Control&)> prepare;
        std::function<void(Control&)> set;
        Trace expected;
    };
    // Also used for the ComboBox rows, so the cast depends on ComboBox deriving from ListBox.
    auto items = [](Control& c) {
        auto& list = static_cast<ListBox&>(c);
        for (const char* item : {"A", "B", "C"})
            list.AddItem(item);
    };
    // Kinds differ when a value is set again: a check box given its present value stays quiet,
    // while an option button set to True again still raises Click. Turning an option off or
    // selecting a tree node from code raises nothing. A grid's Row moves the cell and the
    // selection and so raises two events, where RowSel raises one.
    const std::vector<Case> cases = {
        {"check box value",
         ControlKind::CheckBox,
         nullptr,
         [](Control& c) { static_cast<CheckBox&>(c).SetValue(1); },
         {"x:Click"}},
        {"check box same value",
         ControlKind::CheckBox,
         nullptr,
         [](Control& c) { static_cast<CheckBox&>(c).SetValue(0); },
         {}},
        {"check box grayed by name",
         ControlKind::CheckBox,
         nullptr,
         [](Control& c) { c.Set("Value", "2"); },
         {"x:Click"}},
        {"3-D check box True",
         ControlKind::Check3D,
         nullptr,
         [](Control& c) { c.Set("value", "True"); },
         {"x:Click"}},
        {"option button True",
         ControlKind::OptionButton,
         nullptr,
         [](Control& c) { static_cast<OptionButton&>(c).SetValue(true); },
         {"x:Click"}},
        {"option button True again",
         ControlKind::OptionButton,
         [](Control& c) { static_cast<OptionButton&>(c).SetValue(true); },
         [](Control& c) { static_cast<OptionButton&>(c).SetValue(true); },
         {"x:Click"}},
        {"option button False",
         ControlKind::OptionButton,
         [](Control& c) { static_cast<OptionButton&>(c).SetValue(true); },
         [](Control& c) { static_cast<OptionButton&>(c).SetValue(false); },
         {}},
        {"command button Value",
         ControlKind::CommandButton,
         nullptr,
         [](Control& c) { c.Set("Value", "True"); },
         {"x:Click"}},
        {"picture button pressed in",
         ControlKind::PictureButton,
         nullptr,
         [](Control& c) { static_cast<CommandButton&>(c).SetValue(true); },
         {"x:Click"}},
        {"text box Text",
         ControlKind::TextBox,
         nullptr,
         [](Control& c) { static_cast<TextBox&>(c).SetText("abc"); },
         {"x:Change"}},
        {"text box same Text",
         ControlKind::TextBox,
         nullptr,
         [](Control& c) { static_cast<TextBox&>(c).SetText(""); },
         {}},
        {"text box SelText",
         ControlKind::TextBox,
         nullptr,
         [](Control& c) { c.Set("SelText", "q"); },
         {"x:Change"}},
        {"list ListIndex",
         ControlKind::ListBox,
         items,
         [](Control& c) { static_cast<ListBox&>(c).SetListIndex(1); },
         {"x:Click"}},
        {"list same ListIndex",
         ControlKind::ListBox,
         [items](Control& c) {
             items(c);
             // This first choice raises its own Click, which the loop throws away. The row then
             // tests that choosing the same index again is silent.
             static_cast<ListBox&>(c).SetListIndex(1);
         },
         [](Control& c) { static_cast<ListBox&>(c).SetListIndex(1); },
         {}},
        {"list Selected",
         ControlKind::ListBox,
         [items](Control& c) {
             items(c);
             // Multiple selection lets items 0 and 2 be selected side by side.
             static_cast<ListBox&>(c).multi_select = SelectExtended;
         },
         [](Control& c) {
             // Every item selected raises its own Click, hence two in the expected events.
             static_cast<ListBox&>(c).SetSelected(0, true);
             static_cast<ListBox&>(c).SetSelected(2, true);
         },
         {"x:Click", "x:Click"}},
        {"list AddItem",
         ControlKind::ListBox,
         nullptr,
         [](Control& c) { static_cast<ListBox&>(c).AddItem("A"); },
         {}},
        {"combo ListIndex",
         ControlKind::ComboBox,
         items,
         [](Control& c) { static_cast<ComboBox&>(c).SetListIndex(2); },
         {"x:Click"}},
        {"combo Text",
         ControlKind::ComboBox,
         items,
         [](Control& c) { static_cast<ComboBox&>(c).SetText("zz"); },
         {"x:Change"}},
        {"drop-down list Text chooses",
         ControlKind::ComboBox,
         [items](Control& c) {
             items(c);
             // With style 2 the text has to be one of the items. Setting "b" finds "B" without
             // regard to case and chooses it, so the event is Click, not Change.
             static_cast<ComboBox&>(c).style = 2;
         },
         [](Control& c) { static_cast<ComboBox&>(c).SetText("b"); },
         {"x:Click"}},
        {"tab strip Tab",
         ControlKind::TabStrip,
         [](Control& c) {
             // A second tab has to exist before the row can switch to index 1.
             static_cast<TabStrip&>(c).tabs = {"One", "Two"};
         },
         [](Control& c) { c.Set("Tab", "1"); },
         {"x:Click"}},
        {"scroll bar Value",
         ControlKind::HScrollBar,
         nullptr,
         [](Control& c) { c.Set("Value", "10"); },
         {"x:Change"}},
        {"tree selection from code",
         ControlKind::TreeView,
         [](Control& c) { static_cast<TreeView&>(c).AddNode("", "k", "K"); },
         [](Control& c) { static_cast<TreeView&>(c).SetSelected("k"); },
         {}},
        {"grid Row",
         ControlKind::Grid,
         [](Control& c) { static_cast<Grid&>(c).SetRows(5); },
         [](Control& c) { static_cast<Grid&>(c).SetRow(3); },
         {"x:RowColChange", "x:SelChange"}},
        {"grid RowSel",
         ControlKind::Grid,
         [](Control& c) { static_cast<Grid&>(c).SetRows(5); },
         [](Control& c) { static_cast<Grid&>(c).SetRowSel(3); },
         {"x:SelChange"}},
        {"spread active cell",
         ControlKind::Spread,
         nullptr,
         [](Control& c) { static_cast<Spread&>(c).SetActiveCell(2, 3); },
         {"x:LeaveCell"}},
        {"spread block text fills quietly",
         ControlKind::Spread,
         nullptr,
         [](Control& c) { static_cast<Spread&>(c).SetBlockText(1, 1, 3, 3, "1\t2\r\n3\t4\r\n"); },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new form for every row, with the control named "x" throughout, so that the expected
        // events can be written without regard to kind.
        Form& form = App().NewForm("frmRules");
        Control& control = form.Add(c.kind, "x");
        // Calling an empty std::function would throw, so rows with no preparation are skipped
        // here.
        if (c.prepare) c.prepare(control);
        // Drops whatever creating and preparing the control raised.
        Take();
        c.set(control);
        // The trace is read straight after the setter with nothing run in between, so an event
        // that was merely queued for later would be missed and fail the row.
        EXPECT_EQ(Take(), c.expected);
        // Clears the form away so that the next row can use the same name.
        App().UnloadAll();
    }
}

TEST_F(EventRulesTest, AHandlerSeesTheNewValueAndRunsBeforeTheSetterReturns) {
    Form& form = App().NewForm("frmRules");
    auto& check = form.Add<CheckBox>(ControlKind::CheckBox, "chk");
    auto& text = form.Add<TextBox>(ControlKind::TextBox, "txt");
    std::vector<std::string> seen;
    // Setting the text inside the Click handler raises Change at once, nested in the Click. The
    // order seen is therefore click, change, and last the line after SetValue.
    check.events.Click = [&] {
        // Reads 1 here because the check box stores its new value before it raises Click.
        seen.push_back("click " + std::to_string(check.value()));
        text.SetText("from click");
    };
    text.events.Change = [&] { seen.push_back("change " + text.text()); };
    check.SetValue(1);
    seen.push_back("after");
    EXPECT_EQ(seen, (std::vector<std::string>{"click 1", "change from click", "after"}));
}

TEST_F(EventRulesTest, OptionButtonsAreExclusivePerContainer) {
    Form& form = App().NewForm("frmOptions");
    Control& left = form.Add(ControlKind::Frame, "fraLeft");
    Control& right = form.Add(ControlKind::Frame3D, "fraRight");
    // Each vector holds one frame's buttons. The right frame uses the 3-D kinds, so both kinds of
    // frame and option button are covered.
    std::vector<OptionButton*> l, r;
    for (int i = 0; i < 3; ++i) {
        l.push_back(&form.Add<OptionButton>(ControlKind::OptionButton, "optL", i, &left));
        r.push_back(&form.Add<OptionButton>(ControlKind::Option3D, "optR", i, &right));
    }
    auto& loose = form.Add<OptionButton>(ControlKind::OptionButton, "optForm");
    // One option is set in each of the three groups. All three must hold at once, which shows that
    // no group clears another.
    l[0]->SetValue(true);
    r[2]->SetValue(true);
    loose.SetValue(true);
    Take();
    l[1]->SetValue(true);
    // The button that was just set is the only one to raise an event. optL(0) loses its value
    // silently.
    EXPECT_EQ(Take(), Trace{"optL(1):Click"});
    EXPECT_FALSE(l[0]->value());
    EXPECT_TRUE(l[1]->value());
    // The other frame and the form's own option keep theirs.
    EXPECT_TRUE(r[2]->value());
    EXPECT_TRUE(loose.value());
    // Read by name, an option's value comes back as "-1" for True and "0" for False.
    EXPECT_EQ(r[2]->Get("Value"), "-1");
    EXPECT_EQ(r[0]->Get("Value"), "0");
}

TEST_F(EventRulesTest, ADisabledFrameDisablesWhatItHolds) {
    Form& form = App().NewForm("frmFrame");
    Control& frame = form.Add(ControlKind::Frame, "fra");
    Control& inner = form.Add(ControlKind::Panel3D, "pnl", -1, &frame);
    // The button sits two levels below the frame, so the test covers a state passed down through
    // the panel between them. The -1 means that the control is not part of an array.
    Control& button = form.Add(ControlKind::CommandButton, "btn", -1, &inner);
    EXPECT_TRUE(button.EffectivelyEnabled());
    frame.SetEnabled(false);
    // The button's own flag is untouched. Whether it can be used is worked out from its containers
    // as well.
    EXPECT_TRUE(button.enabled());
    EXPECT_FALSE(button.EffectivelyEnabled());
    EXPECT_FALSE(button.CanTakeFocus());
    // Since the button's own flag was never changed, enabling the frame is enough to make it
    // usable again.
    frame.SetEnabled(true);
    EXPECT_TRUE(button.CanTakeFocus());
}

TEST_F(EventRulesTest, ControlsOnATabStripShowOnlyOnTheirPage) {
    Form& form = App().NewForm("frmOpen");
    auto& tabs = form.Add<TabStrip>(ControlKind::TabStrip, "tabOpen");
    tabs.tabs = {"Banks", "Database"};
    Control& bank = form.Add(ControlKind::TextBox, "txtBank", -1, &tabs);
    // Pages count from 0, so this box is on "Banks". The next one is put on "Database" by property
    // name.
    bank.tab_page = 0;
    Control& login = form.Add(ControlKind::TextBox, "txtLogin", -1, &tabs);
    login.Set("TabPage", "1");
    // Given no page of its own, this button stays visible whichever tab is chosen.
    Control& both = form.Add(ControlKind::CommandButton, "btnHelp", -1, &tabs);
    form.Show();
    EXPECT_TRUE(bank.CanTakeFocus());
    // Hidden because the first tab is in front when the form opens.
    EXPECT_FALSE(login.EffectivelyVisible());
    driver().Choose(tabs, "Database");
    EXPECT_FALSE(bank.EffectivelyVisible());
    EXPECT_TRUE(login.CanTakeFocus());
    EXPECT_TRUE(both.EffectivelyVisible());
    expect_failures_ = true;
    // A click on a control whose page is not in front throws, as the user could not reach it.
    EXPECT_THROW(driver().Click(bank), UiError);
}

// Enter and Esc with the focus on each kind of control.
TEST_F(EventRulesTest, EnterAndEscPressTheDefaultAndCancelButtonsUnlessTheFocusTakesThem) {
    // An empty name in enter means that nobody is clicked, because the focused control keeps the
    // key.
    struct Case {
        ControlKind kind;
        bool multi_line;
        const char* enter;  // who clicks on Enter
        const char* esc;    // who clicks on Esc
    };
    // A multi-line text box and a spread use Enter themselves, and a focused button is pressed in
    // place of the default one. Esc goes to btnCancel in every row.
    const Case cases[] = {
        {ControlKind::TextBox, false, "btnOK", "btnCancel"},
        {ControlKind::TextBox, true, "", "btnCancel"},
        {ControlKind::CheckBox, false, "btnOK", "btnCancel"},
        {ControlKind::OptionButton, false, "btnOK", "btnCancel"},
        {ControlKind::ListBox, false, "btnOK", "btnCancel"},
        {ControlKind::ComboBox, false, "btnOK", "btnCancel"},
        {ControlKind::CommandButton, false, "x", "btnCancel"},
        {ControlKind::Command3D, false, "x", "btnCancel"},
        {ControlKind::HScrollBar, false, "btnOK", "btnCancel"},
        {ControlKind::TreeView, false, "btnOK", "btnCancel"},
        {ControlKind::Grid, false, "btnOK", "btnCancel"},
        {ControlKind::Spread, false, "", "btnCancel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(KindTypeName(c.kind) + std::string(c.multi_line ? " multi-line" : ""));
        Form& form = App().NewForm("frmKeys");
        Control& focus = form.Add(c.kind, "x");
        if (c.multi_line) static_cast<TextBox&>(focus).multi_line = true;
        auto& ok = form.Add<CommandButton>(ControlKind::CommandButton, "btnOK");
        auto& cancel = form.Add<CommandButton>(ControlKind::CommandButton, "btnCancel");
        ok.SetDefault(true);
        cancel.SetCancel(true);
        std::vector<std::string> clicks;
        // The casts give the list a single element type. The pointer b is captured by value
        // because it changes with each round, and a reference to it would dangle once the loop
        // ends.
        for (Control* b : {&focus, static_cast<Control*>(&ok), static_cast<Control*>(&cancel)})
            b->events.Click = [&clicks, b] { clicks.push_back(b->name()); };
        form.Show();
        // Set after Show, which picks a focus of its own.
        form.SetFocus(focus);
        driver().Keys(form, "{ENTER}");
        // The vector is compared whole, so a second click from the same key would fail too.
        EXPECT_EQ(clicks,
                  c.enter[0] ? std::vector<std::string>{c.enter} : std::vector<std::string>{});
        clicks.clear();
        driver().Keys(form, "{ESC}");
        EXPECT_EQ(clicks, std::vector<std::string>{c.esc});
        // Clears the form so that the next row can create its own under the same name.
        App().UnloadAll();
    }
}

TEST_F(EventRulesTest, ReassigningTheDefaultButtonMovesEnter) {
    Form& form = App().NewForm("frmDefault");
    auto& text = form.Add<TextBox>(ControlKind::TextBox, "txt");
    auto& a = form.Add<CommandButton>(ControlKind::CommandButton, "btnA");
    auto& b = form.Add<CommandButton>(ControlKind::CommandButton, "btnB");
    int a_clicks = 0, b_clicks = 0;
    a.events.Click = [&] { ++a_clicks; };
    b.events.Click = [&] { ++b_clicks; };
    a.Set("Default", "True");
    form.Show();
    form.SetFocus(text);
    // In key strings "~" is another way to write Enter. This press goes to btnA.
    driver().Keys(form, "~");
    b.SetDefault(true);
    // A form has one default button, so making btnB the default took the mark off btnA.
    EXPECT_EQ(a.Get("Default"), "False");
    driver().Keys(form, "{ENTER}");
    // Taking the mark off btnB does not give it back to btnA. The Enter that follows presses
    // nobody, which is why both counts stay at 1.
    b.SetDefault(false);
    driver().Keys(form, "{ENTER}");
    EXPECT_EQ(a_clicks, 1);
    EXPECT_EQ(b_clicks, 1);
    // A disabled default button is not pressed.
    a.SetDefault(true);
    a.SetEnabled(false);
    driver().Keys(form, "{ENTER}");
    // Still the single click from the first Enter, although btnA is the default again.
    EXPECT_EQ(a_clicks, 1);
}

TEST_F(EventRulesTest, KeysReachAKeyPreviewFormFirstWhichMayReplaceOrDropThem) {
    Form& form = App().NewForm("frmPreview");
    auto& text = form.Add<TextBox>(ControlKind::TextBox, "txt");
    // Sends keys to the form's handlers before the focused control's. Both take the key by
    // reference, so the box receives what the form left.
    form.key_preview = true;
    // The form upper-cases letters and drops digits; the box drops "x".
    form.events.KeyPress = [](int& ascii) {
        // In ASCII a small letter is 32 above its capital: "a" is 97 and becomes 65.
        if (ascii >= 'a' && ascii <= 'z') ascii -= 32;
        // Setting the character to 0 drops it, and the text does not change.
        if (ascii >= '0' && ascii <= '9') ascii = 0;
    };
    text.events.KeyPress = [](int& ascii) {
        // Tests for the capital because the form has already turned the typed "x" into "X".
        if (ascii == 'X') ascii = 0;
    };
    std::vector<std::string> downs;
    form.events.KeyDown = [&](int& key, int shift) {
        downs.push_back("form " + std::to_string(key) + "/" + std::to_string(shift));
        // Zero stops the key here: the expected list has "form 46/0" with no entry from the box
        // after it.
        if (key == KeyDelete) key = 0;  // the form eats Delete
    };
    text.events.KeyDown = [&](int& key, int shift) {
        downs.push_back("text " + std::to_string(key) + "/" + std::to_string(shift));
    };
    form.Show();
    Take();
    // The "+" before c means Shift, which shows up as the 1 in "67/1".
    driver().Type(text, "ab1x+c{DEL}");
    // "1" is dropped by the form and "x" by the box, which leaves three letters.
    EXPECT_EQ(text.text(), "ABC");
    // KeyDown carries key codes, not characters, so a plain "a" arrives as 65. The digit and the x
    // appear here as well, since they are dropped later, in KeyPress.
    EXPECT_EQ(downs, (std::vector<std::string>{"form 65/0", "text 65/0", "form 66/0", "text 66/0",
                                               "form 49/0", "text 49/0", "form 88/0", "text 88/0",
                                               "form 67/1", "text 67/1", "form 46/0"}));
    Trace t = Take();
    // One key: down, press (the box changing) and up, the form before the box each time.
    EXPECT_EQ((Trace{t.begin(), t.begin() + 7}),
              (Trace{"frmPreview:KeyDown", "txt:KeyDown", "frmPreview:KeyPress", "txt:KeyPress",
                     "txt:Change", "frmPreview:KeyUp", "txt:KeyUp"}));
    // One Change for each letter that got through: A, B and C. Dropped characters raise none.
    EXPECT_EQ(std::count(t.begin(), t.end(), "txt:Change"), 3);
}

TEST_F(EventRulesTest, ALetterTypedInAListChoosesTheNextItemBeginningWithIt) {
    Form& form = App().NewForm("frmList");
    auto& list = form.Add<ListBox>(ControlKind::ListBox, "lst");
    // The mixed case of the items lets the test show that matching ignores case.
    for (const char* item : {"Monday", "Tuesday", "Thursday", "friday"})
        list.AddItem(item);
    form.Show();
    Take();
    // From no choice, "t" finds Tuesday at 1, "T" goes on to Thursday at 2 and "f" finds friday at
    // 3. Nothing begins with "z", so the choice stays at 3.
    driver().Type(list, "tTfz");
    EXPECT_EQ(list.list_index(), 3);
    driver().Keys(form, "t");
    EXPECT_EQ(list.list_index(), 1);  // round again from the top
    Trace t = Take();
    std::erase_if(t, [](const std::string& e) { return e == "lst:KeyDown" || e == "lst:KeyUp"; });
    // Four of the five letters are followed by a Click. The "z" leaves a KeyPress alone.
    EXPECT_EQ(t, (Trace{"lst:KeyPress", "lst:Click", "lst:KeyPress", "lst:Click", "lst:KeyPress",
                        "lst:Click", "lst:KeyPress", "lst:KeyPress", "lst:Click"}));
}

TEST_F(EventRulesTest, TypingRespectsMaxLengthAndASingleLine) {
    Form& form = App().NewForm("frmText");
    auto& text = form.Add<TextBox>(ControlKind::TextBox, "txt");
    text.max_length = 3;
    form.Show();
    // The first three letters fill the box. The other three are refused with a beep each.
    driver().Type(text, "abcdef");
    EXPECT_EQ(text.text(), "abc");
    EXPECT_EQ(driver().beeps(), 3);
    // Code is not held to MaxLength, and a single line keeps its first line only.
    text.SetText("first\r\nsecond");
    // The text is cut at the line break, but its five letters are more than the limit of 3 and are
    // kept.
    EXPECT_EQ(text.text(), "first");
    // Positions count from 0, so a start of 1 and a length of 3 take "irs" out of "first".
    text.SetSelStart(1);
    text.SetSelLength(3);
    EXPECT_EQ(text.sel_text(), "irs");
    // A length past the end is cut to what is left: four letters from position 1.
    text.SetSelLength(99);
    EXPECT_EQ(text.sel_text(), "irst");
    // A start past the end is moved to the end, position 5, which is also where the backspaces
    // begin.
    text.SetSelStart(99);
    EXPECT_EQ(text.sel_start(), 5);
    driver().Keys(form, "{BS}{BS}");
    // Two backspaces from the end remove "t" and "s".
    EXPECT_EQ(text.text(), "fir");
}

TEST_F(EventRulesTest, FocusMovesInTabOrderWhichCodeCanRearrange) {
    Form& form = App().NewForm("frmTabs");
    auto& a = form.Add(ControlKind::TextBox, "a");
    // The label takes a place in the tab order though it cannot take the focus. That is why b has
    // index 2 below.
    form.Add(ControlKind::Label, "lbl");
    auto& b = form.Add(ControlKind::TextBox, "b");
    auto& c = form.Add(ControlKind::CheckBox, "c");
    auto& d = form.Add(ControlKind::CommandButton, "d");
    // A disabled last control makes the focus skip it in both directions.
    d.SetEnabled(false);
    EXPECT_EQ(b.tab_index(), 2);
    form.Show();
    // Showing the form puts the focus on the first control in tab order that can take it.
    EXPECT_EQ(form.active_control(), &a);
    Take();
    driver().Keys(form, "{TAB}");
    EXPECT_EQ(form.active_control(), &b);
    EXPECT_EQ(Take(), (Trace{"a:LostFocus", "b:GotFocus"}));
    driver().Keys(form, "{TAB}{TAB}");  // d is disabled and the label takes no focus
    EXPECT_EQ(form.active_control(), &a);
    // Backwards from a the order wraps to the end, passes over the disabled d and stops at c.
    driver().Keys(form, "+{TAB}");
    EXPECT_EQ(form.active_control(), &c);
    // Moving c to the front renumbers the others; a place past the end means the last.
    c.Set("TabIndex", "0");
    // The order is now c 0, a 1, lbl 2, b 3, d 4: those that stood before c have each moved up by
    // one.
    EXPECT_EQ(c.tab_index(), 0);
    EXPECT_EQ(a.tab_index(), 1);
    EXPECT_EQ(b.tab_index(), 3);
    // Five controls make 4 the last place. Taking a out closes the gap, so d drops from 4 to 3.
    a.SetTabIndex(512);
    EXPECT_EQ(a.tab_index(), 4);
    EXPECT_EQ(d.tab_index(), 3);
}

TEST_F(EventRulesTest, ControlArraysGrowAndShrinkAtRunTime) {
    Form& form = App().NewForm("frmArray");
    Control& frame = form.Add(ControlKind::Frame, "fra");
    // The index 0 makes this the first element of an array, and LoadElement takes it as the
    // pattern for others.
    auto& first = form.Add<OptionButton>(ControlKind::OptionButton, "opt", 0, &frame);
    first.caption = "zero";
    int clicks = 0;
    first.events.Click = [&] { ++clicks; };
    // Indexes may leave gaps. With elements 0 and 2 the array's size is 2, a count and not the
    // highest index plus one.
    auto& third = form.LoadElement("opt", 2);
    EXPECT_EQ(form.Array("opt").size(), 2u);
    EXPECT_EQ(third.caption, "zero");
    // The new element takes over caption and container but starts hidden, so a caller has to make
    // it visible.
    EXPECT_FALSE(third.visible);
    EXPECT_EQ(third.container(), &frame);
    static_cast<OptionButton&>(third).SetValue(true);
    EXPECT_EQ(clicks, 1);  // the handler is the array's
    // Index 2 is in use, and loading it again is refused.
    EXPECT_THROW(form.LoadElement("opt", 2), UiError);
    form.UnloadElement("opt", 2);
    EXPECT_EQ(form.Find("opt", 2), nullptr);
    // Caught by hand, unlike the checks around it, because the error's code and text are examined
    // too. The text names form, array and index.
    try {
        form.Get("opt", 5);
        FAIL();
    } catch (const UiError& e) {
        EXPECT_EQ(e.code(), ErrorNoSuchElement);
        EXPECT_NE(std::string(e.what()).find("frmArray.opt(5)"), std::string::npos);
    }
    // Element 0 was made by Add and not by LoadElement, and unloading it is refused.
    EXPECT_THROW(form.UnloadElement("opt", 0), UiError);
}

// A refused set names form, control and property and changes nothing.
TEST_F(EventRulesTest, RefusedSetsNameTheirTargetAndChangeNothing) {
    Form& form = App().NewForm("frmBad");
    auto& list = form.Add<ListBox>(ControlKind::ListBox, "lst");
    list.AddItem("only");
    auto& grid = form.Add<Grid>(ControlKind::Grid, "grd");
    auto& sheet = form.Add<Spread>(ControlKind::Spread, "sprd");
    auto& check = form.Add<CheckBox>(ControlKind::CheckBox, "chk");
    auto& bar = form.Add<ScrollBar>(ControlKind::VScrollBar, "vsb");
    // Makes 11, used in the table, the first value out of range.
    bar.max = 10;
    // act performs the bad set, code is the error expected, and names is the path that must occur
    // somewhere in the message.
    struct Case {
        std::function<void()> act;
        int code;
        const char* names;
    };
    // Typed setters and sets by property name are mixed, since both have to refuse in the same
    // way. The values sit close to the limits where there is one: index 1 in a list of one item,
    // and one row more than SpreadMaxRows.
    const std::vector<Case> cases = {
        {[&] { list.SetListIndex(1); }, ErrorInvalidIndex, "frmBad.lst.ListIndex"},
        {[&] { list.Set("ListIndex", "one"); }, ErrorInvalidValue, "frmBad.lst.ListIndex"},
        {[&] { grid.SetRow(2); }, ErrorSubscript, "frmBad.grd.Row"},
        {[&] { grid.Set("Col", "-3"); }, ErrorSubscript, "frmBad.grd.Col"},
        {[&] { sheet.SetMaxRows(SpreadMaxRows + 1); }, ErrorInvalidValue, "frmBad.sprd.MaxRows"},
        {[&] { sheet.SetText(501, 1, "x"); }, ErrorInvalidValue, "frmBad.sprd.Text"},
        {[&] { check.SetValue(3); }, ErrorInvalidValue, "frmBad.chk.Value"},
        {[&] { check.Set("Colour", "1"); }, ErrorUnknownProperty, "frmBad.chk.Colour"},
        {[&] { bar.SetValue(11); }, ErrorInvalidValue, "frmBad.vsb.Value"},
        {[&] { form.Get("txtMissing"); }, ErrorUnknownProperty, "frmBad.txtMissing"},
        {[&] { check.Set("Name", "other"); }, ErrorReadOnly, "frmBad.chk.Name"},
    };
    // Drops what the set-up raised, so that the last check of the trace covers the refused sets
    // alone.
    Take();
    for (const Case& c : cases) {
        try {
            c.act();
            // Reached when nothing was thrown. It records the failure and lets the remaining cases
            // run.
            ADD_FAILURE() << "not refused: " << c.names;
        } catch (const UiError& e) {
            EXPECT_EQ(e.code(), c.code) << c.names;
            EXPECT_NE(std::string(e.what()).find(c.names), std::string::npos) << e.what();
        }
    }
    // From here on every value is checked to be what it was before the attempts. The -1 means that
    // no item is chosen.
    EXPECT_EQ(list.list_index(), -1);
    EXPECT_EQ(grid.row(), 1);
    EXPECT_EQ(sheet.max_rows(), 500);
    EXPECT_EQ(check.value(), 0);
    EXPECT_EQ(bar.value(), 0);
    EXPECT_EQ(check.name(), "chk");
    // A refused set raises no event either.
    EXPECT_TRUE(Take().empty());
}

TEST_F(EventRulesTest, LinkCommandsReachTheFormWhichMayRefuseThem) {
    Form& form = App().NewForm("frmSource");
    form.link_topic = "Series";
    std::vector<std::string> commands;
    form.events.LinkExecute = [&commands](const std::string& command, bool& cancel) {
        commands.push_back(command);
        // Whatever is not exactly "[refresh]" is refused, and LinkExecute then returns false to
        // its caller.
        cancel = command != "[refresh]";
    };
    EXPECT_TRUE(form.LinkExecute("[refresh]"));
    EXPECT_FALSE(form.LinkExecute("[format c:]"));
    // Refused commands reach the handler too, as it is the handler that decides. Both calls are
    // therefore in the trace.
    EXPECT_EQ(commands.size(), 2u);
    EXPECT_EQ(Take(), (Trace{"frmSource:LinkExecute", "frmSource:LinkExecute"}));
}

// Outside text of any bytes never breaks a control.
TEST_F(EventRulesTest, ArbitraryKeysAndClipboardTextNeverBreakAControl) {
    Form& form = App().NewForm("frmNoise");
    // Plain pointers to controls that the form created. They are used while the form is loaded.
    std::vector<Control*> targets;
    for (ControlKind kind : {ControlKind::TextBox, ControlKind::ComboBox, ControlKind::ListBox,
                             ControlKind::CheckBox, ControlKind::Spread, ControlKind::Grid,
                             ControlKind::CommandButton, ControlKind::HScrollBar})
        targets.push_back(&form.Add(kind, std::string("c") + KindTypeName(kind)));
    // Index 0 is the text box because TextBox comes first in the list of kinds. Paste below relies
    // on the same position.
    static_cast<TextBox&>(*targets[0]).multi_line = true;
    form.Show();
    std::string noise;
    // A fixed start makes the noise the same on every run, so a failure can be repeated.
    unsigned state = 12345;
    for (int i = 0; i < 400; ++i) {
        // Unsigned arithmetic wraps round by definition, so the overflow here is harmless and the
        // sequence well defined.
        state = state * 1103515245u + 12345u;
        // Takes eight of the upper bits because the low bits of such a generator repeat after a
        // short cycle. The mask lets any byte through, zero included.
        noise.push_back(static_cast<char>((state >> 16) & 0xff));
    }
    expect_failures_ = true;  // malformed key names are reported, not fatal
    for (Control* c : targets) {
        driver().Type(*c, noise);
        // After the noise come the editing and clipboard keys, so they act on whatever state it
        // left behind.
        driver().Keys(form, "{LEFT}{DEL}{BS}{UP}{DOWN}{RIGHT}^v^z^x^c");
    }
    auto& text = static_cast<TextBox&>(*targets[0]);
    TheClipboard().Clear();
    // The length 3 is given because a plain literal would end at the zero byte. The text pasted
    // therefore holds "a", a zero and "b" before the noise.
    TheClipboard().SetText(std::string("a\0b", 3) + noise);
    text.Paste();
    // No result is compared. The test passes if none of the calls above throws or crashes.
    SUCCEED();
}

}  // namespace
}  // namespace quorin::ui
