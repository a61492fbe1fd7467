// The option class dialogs driven headless against the real engine: OK without a change leaves
// each class's settings as they were, each changed control sets exactly its own field, the
// texts OK builds in the dialogs' words, refusals that send nothing, and in slot mode the
// engine left untouched.
#include "frontend/dialogs/options/class_dialogs.h"

#include <filesystem>

#include "frontend/dialogs/options/option_test_util.h"
#include "platform/ui/message_box.h"

namespace quorin::frontend::options {
namespace {

using testing::OptionFormsTest;
using ClassDialogEngineTest = OptionFormsTest;

// The loop runs over the table itself, so a row added to ClassDialogs is covered without touching
// this test. Open returns false once the dialog has closed and true while it is still open, which
// is how the tests here tell an accepted OK from a refused one.
TEST_F(ClassDialogEngineTest, OkWithoutAChangeKeepsEveryClassSetting) {
    for (const ClassDialog& d : ClassDialogs()) {
        const std::string before = Setting(d.class_word);
        // An empty reply would make the later comparison pass without proving anything, since
        // empty equals empty.
        ASSERT_FALSE(before.empty()) << d.form_name;
        // Only the length is kept. The search below starts at this offset, so a command sent for
        // an earlier row cannot satisfy the check for this one.
        const std::size_t history = host_.history.size();
        EXPECT_FALSE(Open(d.form_name, [&](ui::Form&) { Click(d.form_name, "cmdOK"); }))
            << d.form_name;
        EXPECT_EQ(Setting(d.class_word), before) << d.form_name;
        // One SET was sent, in the engine's words.
        EXPECT_NE(host_.history.find(std::string(d.set_word), history), std::string::npos)
            << d.form_name << ": " << host_.history;
    }
    // The streamed text is evaluated only when the expectation fails, so front() is not called on
    // an empty list.
    EXPECT_TRUE(driver_->boxes().empty()) << driver_->boxes().front().text;
}

// One control changed at a time: the class's reply changes in that control's field alone.
TEST_F(ClassDialogEngineTest, EachChangedControlSetsItsOwnField) {
    // The folder has to exist before it is typed into txtCurrentDir, because SetFile refuses a
    // Current Directory that is not there.
    const std::string work = (folder_ / "work").string();
    std::filesystem::create_directory(work);
    struct change_case {
        const char* form;
        std::function<void()> change;
        int field;
        const char* value;  // empty: the field changes, to whatever
    };
    // Both helpers return a closure instead of acting at once: the case table is built while no
    // dialog is open, and the click or typing must happen inside the Open callback. The arguments
    // are captured by value because the closure outlives the helper's call. The index stays -1 for
    // a control that is not part of an array.
    auto tick = [this](const char* form, const char* name, int index = -1) {
        return [=, this] { Click(form, name, index); };
    };
    auto type = [this](const char* form, const char* name, const char* keys) {
        return [=, this] { Retype(form, name, keys); };
    };
    // The cases run in order against one engine and nothing is reset between them, so each starts
    // from what the earlier ones left. The two optModify cases rely on this: the first sets field
    // 4 to 1, the second moves it on to 2. The values are in the engine's spelling, not the typed
    // one, so 81:02:03 is expected back as 81:2:3.
    const change_case cases[] = {
        {"SetCalculation", type("SetCalculation", "txtMissing", "5"), 1, "5"},
        {"SetCalendar", tick("SetCalendar", "chkDay", 5), 1,
         "MONDAY,TUESDAY,WEDNESDAY,THURSDAY,FRIDAY,SATURDAY"},
        {"SetCalendar", tick("SetCalendar", "optWeekEnd", 3), 2, "3"},
        {"SetCalendar", type("SetCalendar", "txtLunarDay", "81:02:03"), 3, "81:2:3"},
        {"SetCalendar", tick("SetCalendar", "optMonth", 1), 4, "1"},
        {"SetCalendar", tick("SetCalendar", "chkNotation"), 5, "1"},
        {"SetConversion", tick("SetConversion", "optCollapse", 4), 6, "4"},
        {"SetConversion", tick("SetConversion", "optInterpolate", 3), 7, "3"},
        {"SetConversion", tick("SetConversion", "chkPartial"), 8, "0"},
        {"SetDatabank", tick("SetDatabank", "chkOverwrite"), 1, "0"},
        {"SetDatabank", tick("SetDatabank", "optCreateYes"), 2, "1"},
        {"SetDatabank", tick("SetDatabank", "optUpdateYes"), 3, "1"},
        {"SetDatabank", tick("SetDatabank", "optModify", 1), 4, "1"},
        {"SetDatabank", tick("SetDatabank", "optModify", 2), 4, "2"},
        {"SetDatabank", type("SetDatabank", "txtLimit", "900"), 5, "900"},
        {"SetSavefile", tick("SetSavefile", "chkAppend"), 2, "1"},
        {"SetSavefile", tick("SetSavefile", "chkInput"), 3, ""},
        {"SetSavefile", type("SetSavefile", "txtFileName", "other.lst"), 4, ""},
        {"SetSavefile", tick("SetSavefile", "chkEject"), 5, ""},
        {"SetSavefile", tick("SetSavefile", "chkErrors"), 6, ""},
        {"SetSavefile", tick("SetSavefile", "chkMessages"), 7, ""},
        {"SetSavefile", tick("SetSavefile", "chkReports"), 8, ""},
        {"SetSyntax", tick("SetSyntax", "optArg", 0), 1, "0"},
        {"SetSyntax", type("SetSyntax", "txtPromptLevel", "7"), 3, "7"},
        {"SetScreen", tick("SetScreen", "chkMessage"), 1, ""},
        {"SetScreen", tick("SetScreen", "chkMute"), 2, ""},
    };
    for (const change_case& c : cases) {
        const ClassDialog* d = FindClassDialog(c.form);
        ASSERT_NE(d, nullptr) << c.form;
        // Taken afresh for each case, since the earlier cases have already changed the settings.
        const std::string before = Setting(d->class_word);
        EXPECT_FALSE(Open(c.form,
                          [&](ui::Form&) {
                              c.change();
                              Click(c.form, "cmdOK");
                          }))
            << c.form << " field " << c.field;
        const std::string after = Setting(d->class_word);
        // Field numbers start at 1 and follow the order of the semicolon-separated reply. Walking
        // all of them, not just the changed one, catches an OK text that drops or resets a
        // neighbouring option.
        const int fields = CountFields(before, ';');
        for (int n = 1; n <= fields; ++n) {
            if (n != c.field) {
                EXPECT_EQ(NthField(n, after, ';'), NthField(n, before, ';'))
                    << c.form << ": field " << c.field << " changed field " << n;
            } else if (*c.value != 0) {
                EXPECT_EQ(NthField(n, after, ';'), c.value) << c.form << " field " << n;
            } else {
                // For these cases it is enough that the field differs from before; the exact reply
                // is not pinned down.
                EXPECT_NE(NthField(n, after, ';'), NthField(n, before, ';'))
                    << c.form << " field " << n;
            }
        }
    }
    // The screen's combo boxes and the file class's folders.
    EXPECT_FALSE(Open("SetScreen", [&](ui::Form& form) {
        // The combo boxes are set by the visible text, but the reply holds different things for
        // the two: Scroll comes back as a position, so Full reads 2, while Hold comes back as the
        // number itself, 9.
        driver_->Choose(form.Get("cmbScroll"), "Full");
        driver_->Choose(form.Get("cmbHold"), "9");
        Click("SetScreen", "cmdOK");
    }));
    EXPECT_EQ(NthField(3, Setting("Screen"), ';'), "2");
    EXPECT_EQ(NthField(4, Setting("Screen"), ';'), "9");
    EXPECT_FALSE(Open("SetFile", [&](ui::Form&) {
        Retype("SetFile", "txtSearchPath", "one;two");
        Retype("SetFile", "txtCurrentDir", work);
        Click("SetFile", "cmdOK");
    }));
    // A search path may hold semicolons of its own, so the reply cannot be split on them directly.
    // Separators outside quotes are turned into plus signs first: "one;two";"/x"; becomes
    // "one;two"+"/x"+, and field 1 is then the whole path.
    const std::string file = ReplaceUnquotedSemicolons(Setting("FILE"), "+");
    EXPECT_EQ(UnquotePath(NthField(1, file, '+')), "one;two") << file;
    EXPECT_EQ(UnquotePath(NthField(2, file, '+')), work) << file;
    EXPECT_TRUE(driver_->boxes().empty()) << driver_->boxes().front().text;
}

// The edge cases' texts as the engine gets them, after the dialogs' words became its own.
TEST_F(ClassDialogEngineTest, EdgeCaseTextsReachTheEngineInItsWords) {
    EXPECT_FALSE(Open("SetCalendar", [&](ui::Form&) {
        // The boxes count from Monday at 0. Clearing 1 to 4 and ticking 6 leaves Monday and
        // Sunday, exactly the two days the dialog demands at least.
        for (int d : {1, 2, 3, 4})
            Click("SetCalendar", "chkDay", d);
        Click("SetCalendar", "chkDay", 6);
        Retype("SetCalendar", "txtLunarDay", "{BS}");
        Click("SetCalendar", "cmdOK");
    }));
    // The emptied lunar date leaves no clause behind at all. The dialog's word Days has become
    // LIVEDAYS here; the slot test below expects the same choices with the dialog's own words.
    EXPECT_NE(host_.history.find("Set Calendar LIVEDAYS Monday,Sunday WEEKEND Friday MONTHEND "
                                 "February Notation No;"),
              std::string::npos)
        << host_.history;
    // The engine lists the days in its own order, Sunday first, although they were sent as
    // Monday,Sunday.
    EXPECT_EQ(NthField(1, Setting("Calendar"), ';'), "SUNDAY,MONDAY");
    EXPECT_FALSE(Open("SetReport", [&](ui::Form&) {
        // With each of these boxes emptied, the numeric clauses vanish from the text and just the
        // two switches, Dots and Grid, are left to send.
        for (const char* box :
             {"txtWidth", "txtLength", "txtColumns", "txtDecimals", "txtGap", "txtNA", "txtNC"})
            Retype("SetReport", box, "{BS}");
        Click("SetReport", "cmdOK");
    }));
    EXPECT_NE(host_.history.find("Set Report Dots No Grid No;"), std::string::npos)
        << host_.history;
    EXPECT_TRUE(driver_->boxes().empty()) << driver_->boxes().front().text;
}

// Opened for a command dialog: the slot gets the dialog's text, without "Set " and ";", and
// the engine is not asked to change anything.
TEST_F(ClassDialogEngineTest, ForACommandDialogOnlyTheSlotIsFilled) {
    struct slot_case {
        const char* form;
        std::function<void()> change;
        const char* text;
    };
    // The texts are compared whole, so word order and spacing count. The two SetCalculation cases
    // show out-of-range numbers being pulled to the nearest limit instead of refused: 150 is
    // stored as 99 and -5 as 0. SetFile keeps an emptied search path as PATH="" and does not drop
    // the clause.
    const slot_case cases[] = {
        {"SetCalendar",
         [this] {
             for (int d : {1, 2, 3, 4})
                 Click("SetCalendar", "chkDay", d);
             Click("SetCalendar", "chkDay", 6);
             Retype("SetCalendar", "txtLunarDay", "{BS}");
         },
         "Calendar Days Monday,Sunday Weekending Friday Monthending February Notation No"},
        {"SetSavefile",
         [this] {
             Click("SetSavefile", "chkOutput");
             Click("SetSavefile", "chkReports");
         },
         "Savefile Save No Append No Capture Neither Filename OFFLINE.LST Eject No Message "
         "Errors Mute"},
        {"SetCalculation", [this] { Retype("SetCalculation", "txtMissing", "150"); },
         "Calculation Missing 99"},
        {"SetCalculation", [this] { Retype("SetCalculation", "txtMissing", "-5"); },
         "Calculation Missing 0"},
        {"SetFile",
         [this] {
             Retype("SetFile", "txtSearchPath", "{BS}");
             Retype("SetFile", "txtCurrentDir", "/tmp");
         },
         "FILE PATH=\"\" DIRECTORY=\"/tmp\""},
        {"SetConversion", [this] { Click("SetConversion", "optCollapse", 8); },
         "Calendar Collapse Spread Interpolate Prorate Partial"},
        {"SetDatabank", [this] { Click("SetDatabank", "optModify", 2); },
         "Databank Overwrite Create No Update No Modify Replace Limit 500"},
        {"SetSyntax", [this] { Click("SetSyntax", "optArg", 1); },
         "Syntax LANGUAGE ENGLISH ABORT PROMPT 3"},
        {"SetScreen", [] {}, "Screen Message Mute No Scroll Partial Hold 5"},
    };
    // Fixes the prompt level beforehand, so that the SetSyntax case can expect PROMPT 3 whatever
    // level the engine started with.
    Run("SET SYNTAX PROMPT 3;");
    for (const slot_case& c : cases) {
        const ClassDialog* d = FindClassDialog(c.form);
        ASSERT_NE(d, nullptr);
        const std::string before = Setting(d->class_word);
        const std::string history = host_.history;
        // Two cases fill the SetCalculation slot; without clearing, text left by the first could
        // hide a second OK that stored nothing.
        slots_.Clear();
        EXPECT_FALSE(OpenForCommand(c.form, [&](ui::Form&) {
            c.change();
            Click(c.form, "cmdOK");
        })) << c.form;
        EXPECT_EQ(slots_.slot[static_cast<std::size_t>(d->slot)], c.text) << c.form;
        EXPECT_EQ(Setting(d->class_word), before) << c.form;
        // The history is compared as a whole, so one added command of whatever kind would fail the
        // case.
        EXPECT_EQ(host_.history, history) << c.form;
    }
}

// Values the dialog refuses: its message, the focus where the fault is, nothing sent and the
// dialog still open with what the user typed.
TEST_F(ClassDialogEngineTest, RefusedValuesSendNothingAndKeepTheDialog) {
    struct refusal_case {
        const char* form;
        std::function<void()> change;
        const char* message;
        const char* focus;
    };
    const refusal_case cases[] = {
        {"SetCalendar",
         [this] {
             // Clears Monday to Friday; with Sunday ticked next, a single day remains, one short
             // of the two required.
             for (int d : {0, 1, 2, 3, 4})
                 Click("SetCalendar", "chkDay", d);
             Click("SetCalendar", "chkDay", 6);
         },
         "At least 2 Active Days must be selected.", "chkDay"},
        {"SetSyntax", [this] { Retype("SetSyntax", "txtPromptLevel", "10"); },
         "Prompt must be in range 0..9", "txtPromptLevel"},
        {"SetFile", [this] { Retype("SetFile", "txtCurrentDir", "{BS}"); },
         "Specify a Current Directory.", "txtCurrentDir"},
        {"SetFile", [this] { Retype("SetFile", "txtCurrentDir", "/no/such/folder"); },
         "The Current Directory does not exist: /no/such/folder", "txtCurrentDir"},
    };
    for (const refusal_case& c : cases) {
        const ClassDialog* d = FindClassDialog(c.form);
        const std::string before = Setting(d->class_word);
        const std::string history = host_.history;
        // The answer is queued before the dialog opens because the box comes up in the middle of
        // the cmdOK click, when the test can no longer step in.
        driver_->AnswerBox(platform::AnswerOk, c.message);
        std::string focus;
        EXPECT_TRUE(Open(c.form, [&](ui::Form& form) {
            c.change();
            Click(c.form, "cmdOK");
            // The focus is read inside the callback, while the form is sure to be there, and
            // copied into a string that outlives it. No active control gives an empty name, which
            // then fails the comparison.
            focus = form.active_control() ? form.active_control()->name() : "";
        })) << c.form;
        EXPECT_EQ(focus, c.focus) << c.form;
        EXPECT_EQ(Setting(d->class_word), before) << c.form;
        EXPECT_EQ(host_.history, history) << c.form;
    }
    // The prompt box takes digits and control keys only.
    Open("SetSyntax", [&](ui::Form&) {
        // The letter and the minus sign are dropped as they are typed, so the range check on OK
        // never sees them.
        Retype("SetSyntax", "txtPromptLevel", "a4-");
        EXPECT_EQ(Text("SetSyntax", "txtPromptLevel"), "4");
    });
}

// A SET the engine refuses: the failure box, the dialog stays with the user's values.
TEST_F(ClassDialogEngineTest, ARefusedSetKeepsTheDialogWithTheUserValues) {
    const std::string before = Setting("Calendar");
    driver_->AnswerBox(platform::AnswerOk);
    EXPECT_TRUE(Open("SetCalendar", [&](ui::Form&) {
        // The dialog does not check the form of the lunar date, so xx goes out with the SET and it
        // is the engine that turns it down.
        Retype("SetCalendar", "txtLunarDay", "xx");
        Click("SetCalendar", "cmdOK");
        EXPECT_EQ(Text("SetCalendar", "txtLunarDay"), "xx");
    }));
    // Asserted, not just expected, because the next lines index the first box.
    ASSERT_EQ(driver_->boxes().size(), 1u);
    // rfind with position 0 is a prefix test: details may follow the failure text in the box.
    EXPECT_EQ(driver_->boxes()[0].text.rfind("Could not Set Calendar Options.", 0), 0u);
    EXPECT_EQ(driver_->boxes()[0].title, "Set Calendar Options");
    EXPECT_EQ(Setting("Calendar"), before);
}

// What the reply must hold after a SET, and the failure box naming what it does not hold.
TEST(ClassDialogCheck, NamesEveryFieldTheReplyDoesNotHold) {
    // Each entry holds the field's number in the reply, the value sent, the name shown to the user
    // and how the two values are compared. No engine is needed, as the replies are written out
    // below.
    const std::vector<expected_field> sent = {
        {1, "079", "Page Width"},
        {2, "80:01:01", "Lunar Date", FieldKind::Date},
        {3, "/a;b", "Search Path", FieldKind::Path},
        {4, "MONDAY,SUNDAY", "Days", FieldKind::List},
    };
    // These all count as kept: 079 equals 79, a date matches part by part without leading zeros, a
    // path matches inside its quotes with its semicolon intact, and a list matches in another
    // order and case.
    EXPECT_TRUE(FieldsNotTaken(sent, "79;80:1:1;'/a;b';sunday,monday;").empty());
    // The date differs in its last part and the path in the case of one letter, so paths are
    // case-sensitive. The names come back in the order of the fields sent.
    EXPECT_EQ(FieldsNotTaken(sent, "79;80:1:2;\"/a;B\";MONDAY,SUNDAY;"),
              (std::vector<std::string>{"Lunar Date", "Search Path"}));
    EXPECT_EQ(FieldsNotTaken(sent, "").size(), 4u);
    EXPECT_EQ(FailureMessage("Could not Set Databank Options.", {"When Modifying A Series"}),
              "Could not Set Databank Options.\r\n\r\nThe engine did not keep: When Modifying A "
              "Series.");
    EXPECT_EQ(FailureMessage("Could not.", {}), "Could not.");
}

// Calls the row's show and text functions directly with made-up replies, which reaches values such
// as 75 or x without having to get them out of the engine. No OK is clicked, so nothing is sent.
TEST_F(ClassDialogEngineTest, ScreenHoldIsLimitedAndABadIndexSelectsNothing) {
    const ClassDialog* d = FindClassDialog("SetScreen");
    struct hold_case {
        const char* reply;
        const char* text;
    };
    // Hold is held to 0..60, so 75 gives 60 and -3 gives 0. A scroll position past the list, 7, or
    // a hold that is no number, x, selects nothing, and its clause is left out of the text.
    const hold_case cases[] = {
        {"0;0;2;75;", "Screen Message No Mute No Scroll Full Hold 60"},
        {"1;1;0;-3;", "Screen Message Mute Scroll Partial Hold 0"},
        {"0;0;7;x;", "Screen Message No Mute No"},
    };
    for (const hold_case& c : cases) {
        ui::Form& form = ui::App().LoadForm("SetScreen");
        // Drops whatever loading selected. Otherwise a case whose reply selects nothing would show
        // the old choice instead of a missing clause.
        form.Get<ui::ComboBox>("cmbScroll").SetListIndex(-1);
        form.Get<ui::ComboBox>("cmbHold").SetListIndex(-1);
        d->show(form, c.reply);
        EXPECT_EQ(d->text(form, session_).text, c.text) << c.reply;
        // Unloaded so that the next case begins with a freshly loaded form.
        ui::App().Unload(form);
    }
}

}  // namespace
}  // namespace quorin::frontend::options
