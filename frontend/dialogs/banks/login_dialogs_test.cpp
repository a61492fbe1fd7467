// The stored logins of database banks and the windows over them: the scrambled password and
// the profile's [ExternalBanks] section (read back by Python's configparser, owner-only), the
// Login window's rules headless, and OpenBnks opening database banks through a stored login on
// an SQLite file and on a throwaway PostgreSQL cluster reached over the loopback.
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "frontend/dialogs/banks/bank_dialogs.h"
#include "frontend/dialogs/banks/bank_form_parts.h"
#include "frontend/dialogs/banks/login_store.h"
#include "frontend/dialogs/common/dialog_test_util.h"
#include "frontend/session/profile_store.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/message_box.h"
#include "portlib/web_internet.h"

namespace quorin::frontend::dialogs {
namespace {

using Texts = std::vector<std::string>;

// ---- the stored form

TEST(LoginPasswords, TheStoredFormHoldsNeitherSeparatorAndReadsBack) {
    // The link files' scrambling alone may well write either separator.
    bool separator_seen = false;
    // Runs the bare scrambler over the visible ASCII characters, one at a time. If it wrote
    // neither separator, the separator check on the stored forms further down would prove nothing
    // about the escaping.
    for (int c = 33; c < 127; ++c) {
        const std::string scrambled = webScramblePassword(std::string(1, static_cast<char>(c)));
        separator_seen = separator_seen || scrambled.find_first_of("~\\") != std::string::npos;
    }
    EXPECT_TRUE(separator_seen) << "the escaping below is then what keeps the entry readable";

    // Picks the awkward inputs by hand: both separators alone and mixed, carets, a trailing blank,
    // a long run of "~", and a text in brackets, since a stored password itself starts with "[".
    std::vector<std::string> passwords = {
        "a",   "~",           "\\",           "^",       "^t",
        "[x]", "s3cr~t\\x^^", "with blanks ", "Pw'>#x!", std::string(99, '~')};
    for (int c = 33; c < 127; ++c)
        passwords.push_back(std::string(3, static_cast<char>(c)));
    // The fixed seed repeats the same passwords on each run with a given standard library, so a
    // failure can be reproduced. Lengths run from 1 to 40: n = 39 gives 40 characters and n = 40
    // starts again at 1.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> printable(32, 126);
    for (int n = 0; n < 500; ++n) {
        std::string p(1 + n % 40, ' ');
        for (char& c : p)
            c = static_cast<char>(printable(random));
        passwords.push_back(p);
    }
    // Three properties must hold together for a nonempty password: the stored form holds no
    // separator, it differs from the password, and it reads back unchanged.
    for (const std::string& p : passwords) {
        const std::string stored = ScrambleLoginPassword(p);
        EXPECT_EQ(stored.find_first_of("~\\"), std::string::npos) << p << " -> " << stored;
        EXPECT_NE(stored, p);
        EXPECT_EQ(UnscrambleLoginPassword(stored), p) << stored;
    }
    // An empty password stays empty in both directions, so a login saved without one has an empty
    // field.
    EXPECT_EQ(ScrambleLoginPassword(""), "");
    EXPECT_EQ(UnscrambleLoginPassword(""), "");
    // A password written into the profile by hand, not scrambled, is taken as it stands.
    EXPECT_EQ(UnscrambleLoginPassword("plain"), "plain");
}

TEST(LoginValues, FieldsJoinedAndTakenApartTrimmed) {
    // The blanks around the password are deliberate: the other fields are trimmed when read, while
    // this one has to come back exactly as typed.
    const LoginSpec login{"Macro data", "db.example", "ann", " pass ", "CvnSql1", "macro"};
    const std::string value = LoginValue(login);
    EXPECT_EQ(value.rfind("Macro data~db.example~ann~", 0), 0u) << value;
    // Six fields need five separators; a sixth "~" would mean that the scrambled password had
    // brought one in and shifted the fields after it.
    EXPECT_EQ(std::count(value.begin(), value.end(), '~'), 5) << value;
    LoginSpec back;
    ASSERT_TRUE(ParseLoginValue("  " + value + "  ", back));
    EXPECT_EQ(back.description, "Macro data");
    EXPECT_EQ(back.password, " pass ") << "the password comes back as typed";
    EXPECT_EQ(back.database, "macro");
    // The same LoginSpec is used again, and its driver still holds "CvnSql1" from the parse
    // before. The empty driver below thus shows that fields absent from a short value are cleared
    // rather than left over.
    ASSERT_TRUE(ParseLoginValue(" Short ~ s ", back));
    EXPECT_EQ(back.server, "s");
    EXPECT_EQ(back.driver, "");
    EXPECT_FALSE(ParseLoginValue("   ", back));

    // The field number follows the order of LoginSpec, from 0 for the description to 5 for the
    // database; -1 means that the login is accepted.
    struct refusal_case {
        LoginSpec login;
        int field;
    };
    // "~" is refused in any field tried here because it separates the stored fields. A backslash
    // is refused only in parts of the LOGIN text, which uses it as its own separator; the
    // description and the driver stand outside that text, so "d\x" and a driver given as a path
    // pass.
    for (const refusal_case& c :
         {refusal_case{{"d", "s", "u", "p", "drv", "db"}, -1},
          refusal_case{{"d\\x", "s", "u", "p", "drv", "db"}, -1},
          refusal_case{{"d~x", "s", "u", "p", "drv", "db"}, 0},
          refusal_case{{"d", "s\\", "u", "p", "drv", "db"}, 1},
          refusal_case{{"d", "s", "u", "p\\w", "drv", "db"}, 3},
          refusal_case{{"d", "s", "u", "p~w", "drv", "db"}, 3},
          refusal_case{{"d", "s", "u", "p", "drv", "d~b"}, 5},
          refusal_case{{"d", "s", "u", "p", "C:\\Q\\CvnSql1.DLL", "db"}, -1},
          refusal_case{{"d", "s", "u", "p", "drv~", "db"}, 4}})
        EXPECT_EQ(RefusedLoginField(c.login), c.field) << c.login.description << c.login.server;
    // The message follows the same split: the password may hold neither character, while the
    // driver is barred from "~" alone.
    EXPECT_EQ(RefusedLoginText(3), "The Password cannot hold \"~\" or \"\\\".");
    EXPECT_EQ(RefusedLoginText(4), "The Driver cannot hold \"~\".");
}

TEST(LoginValues, TheOpenCommandQuotesTheLoginTextByTheEnginesRule) {
    const LoginSpec login{"x", "127.0.0.1:5433", "ann", "Pw'>#x!", "CvnSql1", "quorin"};
    // Inside the quoted LOGIN text a "~" goes in front of the quote, "#" and "!", while ">" stays
    // bare: Pw'>#x! becomes Pw~'>~#x~!. The backslashes between server, user, password and
    // database are separators and are not escaped.
    EXPECT_EQ(ExternalOpenCommand(login, true),
              "OPEN <AUTO=YES PRIMARY=NO PROTECT=NO MULTIPLE=NO PATH='' EXTERNAL=YES "
              "LOGIN='127.0.0.1:5433\\ann\\Pw~'>~#x~!\\quorin' DRIVER=CvnSql1> quorin;");
    EXPECT_EQ(ExternalOpenCommand(login, false).rfind("OPEN <AUTO=NO PRIMARY=NO", 0), 0u);
}

// ---- the windows

class LoginDialogsTest : public DialogTest {
  protected:
    void SetUp() override {
        DialogTest::SetUp();
        // A fatal failure in the base SetUp returns from that function alone, so without this test
        // the registration would go on with an environment that may not be set up.
        if (HasFatalFailure()) return;
        RegisterBankDialogs(*env_);
    }
    static std::string Stored(int slot) { return ReadLoginValue(LoginKey(slot), ProfileFileName); }
    // Writes past the Login window, straight into the profile. Call it before showing a window
    // that is meant to list the login. A failed ASSERT leaves only this helper, not the test that
    // called it.
    static void Store(int slot, const LoginSpec& login) {
        ASSERT_TRUE(WriteLoginValue(LoginKey(slot), LoginValue(login), ProfileFileName));
    }
    void Fill(ui::Form& form, const std::string& description,
              const std::vector<std::string>& boxes) {
        // An empty description leaves the box as it is, which lets a test keep a description while
        // changing the rest. `boxes` needs at least five entries, in the order server, user,
        // password, driver, database.
        if (!description.empty()) Type(form, "txtDescription", description);
        for (int i = 0; i < 5; ++i) {
            auto& box = form.Get<ui::TextBox>("txtLogin", i);
            // Clearing comes first so that an empty entry really empties the box; the other texts
            // go through the driver as keystrokes rather than being set directly.
            box.SetText("");
            if (!boxes[static_cast<std::size_t>(i)].empty())
                driver_->Type(box, boxes[static_cast<std::size_t>(i)]);
        }
    }
    ui::ListBox& Entries(ui::Form& form) { return form.Get<ui::ListBox>("lstDescription"); }
};

TEST_F(LoginDialogsTest, SaveStoresScrambledOwnerOnlyAndAClickReadsItBack) {
    ui::Form& form = Show(LoginFormName);
    EXPECT_EQ(form.caption, "Database Login Information");
    EXPECT_EQ(form.Get<ui::TextBox>("txtLogin", 2).password_char, '*');
    Fill(form, "Macro data", {"127.0.0.1:5433", "ann", "Pw'>#x!", "CvnSql1", "macro"});
    Click(form, "btnSave");
    const std::string value = Stored(1);
    // The fourth field opens with "[", the start of the scrambled password, and the next check
    // makes sure that the typed password appears nowhere in the value.
    EXPECT_EQ(value.rfind("Macro data~127.0.0.1:5433~ann~[", 0), 0u) << value;
    EXPECT_EQ(value.find("Pw'>#x!"), std::string::npos) << "never in the clear";
    // "~CvnSql1~macro" is 14 characters long (1 + 7 + 1 + 5), so this compares the last two fields
    // with their separators.
    EXPECT_EQ(value.substr(value.size() - 14), "~CvnSql1~macro");
    ASSERT_EQ(Entries(form).list_count(), 1);
    EXPECT_EQ(BoxText(form, "txtDescription"), "");

    // The profile is the owner's alone, and an ordinary INI reader takes it apart.
    const std::string path = ResolveProfilePath(ProfileFileName);
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    // The mask keeps the permission bits and drops the file type; 0600 is read and write for the
    // owner and nothing for group or others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // Interpolation is switched off because a "%" in a scrambled password would otherwise be taken
    // as a placeholder. configparser folds option names to lower case, so "item1" finds the key in
    // whatever case it was written.
    const std::string script = (folder_ / "read.py").string();
    std::ofstream(script) << "import configparser, sys\n"
                             "p = configparser.ConfigParser(interpolation=None)\n"
                             "p.read(sys.argv[1])\n"
                             "print(p['ExternalBanks']['item1'])\n";
    const std::string out = (folder_ / "read.out").string();
    ASSERT_EQ(std::system(("python3 " + script + " '" + path + "' > " + out).c_str()), 0);
    std::ifstream read(out);
    std::string line;
    std::getline(read, line);
    EXPECT_EQ(line, value);

    // The window is unloaded and shown afresh, so the texts checked below have to come from the
    // profile and not from boxes that were still filled.
    ui::App().Unload(form);
    ui::Form& again = Show(LoginFormName);
    driver_->Choose(Entries(again), "Macro data");
    EXPECT_EQ(BoxText(again, "txtDescription"), "Macro data");
    EXPECT_FALSE(again.Get("txtDescription").enabled()) << "a stored description stays";
    EXPECT_EQ(again.Get<ui::TextBox>("txtLogin", 2).text(), "Pw'>#x!");
    EXPECT_EQ(again.Get<ui::TextBox>("txtLogin", 4).text(), "macro");
    // Nothing typed: closing asks nothing.
    Click(again, "btnClose");
    EXPECT_FALSE(Loaded(LoginFormName));
}

TEST_F(LoginDialogsTest, RefusalsLeaveTheProfileAsItWas) {
    ui::Form& form = Show(LoginFormName);
    // "~" separates the stored fields: refused as it is typed.
    Type(form, "txtDescription", "a{~}b");
    // The braces mark the tilde as a literal key: "a" and "b" arrive, and the tilde is dropped
    // with a single beep.
    EXPECT_EQ(BoxText(form, "txtDescription"), "ab");
    EXPECT_EQ(driver_->beeps(), 1);
    struct refusal_case {
        std::vector<std::string> boxes;
        const char* box;
        int focus;  // the login box
    };
    // The description box still holds "ab", so a refusal here is due to the login boxes alone.
    // Each case names the expected message and the box that must get the focus.
    const refusal_case cases[] = {
        {{"", "u", "p", "d", "db"}, "Specify a Server.", 0},
        {{"s", "u", "p", "d", ""}, "Specify a Database.", 4},
        {{"s", "u", "p", "", "db"}, "Specify a Driver.", 3},
        {{"s\\x", "u", "p", "d", "db"}, "The Server cannot hold \"~\" or \"\\\".", 0},
        {{"s", "u", "p\\w", "d", "db"}, "The Password cannot hold \"~\" or \"\\\".", 2},
    };
    for (const refusal_case& c : cases) {
        Fill(form, "", c.boxes);
        // The answer is queued before the click, because the message box is modal and has to be
        // answered while the click is still being handled.
        driver_->AnswerBox(platform::AnswerOk, c.box);
        Click(form, "btnSave");
        EXPECT_EQ(form.active_control(), &form.Get("txtLogin", c.focus)) << c.box;
    }
    // A "~" pasted rather than typed is refused at Save.
    form.Get<ui::TextBox>("txtLogin", 1).SetText("u~x");
    // The password box still holds "p\w" from the last case, yet the message names the User: with
    // two refused fields, the one that comes first is reported.
    driver_->AnswerBox(platform::AnswerOk, "The User cannot hold \"~\" or \"\\\".");
    Click(form, "btnSave");
    // With the description emptied and the five boxes made valid, the absent description is the
    // one thing left to refuse.
    Type(form, "txtDescription", "");
    Fill(form, "", {"s", "u", "p", "d", "db"});
    driver_->AnswerBox(platform::AnswerOk, "Specify a database login description.");
    Click(form, "btnSave");
    EXPECT_EQ(form.active_control(), &form.Get("txtDescription"));
    // After seven refused saves the first slot is still empty, so no attempt wrote part of a
    // login.
    EXPECT_EQ(Stored(1), "");
    EXPECT_EQ(Entries(form).list_count(), 0);
    // Closing with changes asks; Cancel keeps the window, No drops them.
    driver_->AnswerBox(platform::AnswerCancel,
                       "The login components have changed.  Save the specifications now?");
    Click(form, "btnClose");
    EXPECT_TRUE(Loaded(LoginFormName));
    driver_->AnswerBox(platform::AnswerNo);
    Click(form, "btnClose");
    EXPECT_FALSE(Loaded(LoginFormName));
    EXPECT_EQ(Stored(1), "");
}

TEST_F(LoginDialogsTest, FiftyAtMostAFreedKeyReusedOverwriteAndDelete) {
    // The slots are filled before the window is shown, since it takes its list from the profile.
    // Distinct descriptions matter too: a repeated one would count as an overwrite.
    for (int slot = 1; slot <= MaxLogins; ++slot)
        Store(slot, {"Login " + std::to_string(slot), "s", "u", "p", "CvnSql1", "db"});
    ui::Form& form = Show(LoginFormName);
    EXPECT_EQ(Entries(form).list_count(), MaxLogins);
    // This description is not in the list, so it needs a free key and there is none; the count
    // below stays at the maximum.
    Fill(form, "One more", {"s", "u", "p", "d", "db"});
    driver_->AnswerBox(platform::AnswerOk,
                       "The maximum of 50 database login specifications has been reached.  "
                       "Delete one or more entries.");
    Click(form, "btnSave");
    EXPECT_EQ(Entries(form).list_count(), MaxLogins);

    // Overwriting needs no free key; No leaves the stored one.
    driver_->AnswerBox(platform::AnswerNo,
                       "The login components have changed.  Save the specifications now?");
    driver_->AnswerBox(platform::AnswerYes,
                       "Leave current login components for new specification?");
    Click(form, "btnNew");
    EXPECT_EQ(BoxText(form, "txtDescription"), "");
    EXPECT_EQ(form.Get<ui::TextBox>("txtLogin", 0).text(), "s") << "the components stay";
    // The description differs from the stored "Login 7" only in case, and still counts as the same
    // login.
    Type(form, "txtDescription", "LOGIN 7");
    Fill(form, "", {"other", "u", "secret", "d", "db"});
    driver_->AnswerBox(platform::AnswerNo, "'LOGIN 7' already exists.  Overwrite the login?");
    Click(form, "btnSave");
    // After No, slot 7 holds the old description and server; after Yes, the same slot takes the
    // new ones, including the new spelling, so the list does not grow.
    EXPECT_EQ(Stored(7).rfind("Login 7~s~", 0), 0u);
    driver_->AnswerBox(platform::AnswerYes);
    Click(form, "btnSave");
    EXPECT_EQ(Stored(7).rfind("LOGIN 7~other~u~", 0), 0u) << Stored(7);
    EXPECT_EQ(Entries(form).list_count(), MaxLogins) << "no second entry";

    // Delete frees ITEM12; the next new login takes it.
    driver_->Choose(Entries(form), "Login 12");
    driver_->AnswerBox(platform::AnswerNo, "Delete 'Login 12'?");
    Click(form, "btnDelete");
    // Answering No must leave the entry in the profile; the Yes that follows empties slot 12,
    // removes the list entry and clears the boxes.
    EXPECT_NE(Stored(12), "");
    driver_->AnswerBox(platform::AnswerYes);
    Click(form, "btnDelete");
    EXPECT_EQ(Stored(12), "");
    EXPECT_EQ(Entries(form).FindItem("Login 12"), -1);
    EXPECT_EQ(form.Get<ui::TextBox>("txtLogin", 0).text(), "");
    // The deletion left nothing selected, so a second click asks for a selection instead of
    // deleting a neighbouring entry.
    driver_->AnswerBox(platform::AnswerOk, "Select database login for deletion.");
    Click(form, "btnDelete");
    // Without Save Password no password is stored.
    Click(form, "chkSavePassword");
    Fill(form, "One more", {"s", "u", "p", "d", "db"});
    Click(form, "btnSave");
    // The two adjacent "~" are the empty password field: it keeps its place, so driver and
    // database stay fifth and sixth. Slot 12 is the only free one, which shows that a freed key is
    // used again.
    EXPECT_EQ(Stored(12), "One more~s~u~~d~db");
    // No answer is queued for this click: the save left no pending changes, so closing must not
    // ask.
    Click(form, "btnClose");
    EXPECT_FALSE(Loaded(LoginFormName));
}

// ---- OpenBnks

class OpenBanksTest : public LoginDialogsTest {
  protected:
    ui::Form& ShowOpenBanks() {
        ui::Form& form = Show(OpenBanksFormName);
        // Made visible because the unload treats the general options differently when this button
        // is hidden; tests of that case set it themselves.
        form.Get("btnGenOptions").visible = true;
        return form;
    }
    bool Lists(ui::Form& form, const std::string& bank) {
        auto& shown = form.Get<ui::ListBox>("lstBanks");
        // Compares the start of the entry, since the states may follow the name in parentheses, as
        // in "MACRO (primary)".
        for (int i = 0; i < shown.list_count(); ++i)
            if (shown.List(i).rfind(bank, 0) == 0) return true;
        return false;
    }
    // Opens the selected login on the database tab and checks what the engine and the
    // session kept of it.
    void OpenThroughLogin(ui::Form& form, const std::string& password, const std::string& bank) {
        // Tab 1 is the database tab, and choosing it swaps which of the two frames is enabled. The
        // login itself must already be chosen in cmbDatabase when this helper is called.
        driver_->Choose(form.Get("tbBankType"), 1);
        EXPECT_TRUE(form.Get("fraDatabase").enabled());
        EXPECT_FALSE(form.Get("fraBank").enabled());
        // Forgets what was sent before, so the count below covers this click alone.
        sent_.clear();
        Click(form, "btnOpen");
        ASSERT_EQ(Commands().size(), 1u);
        // The flags are compared exactly: NoEcho and NoHistory are what keep a command that
        // carries the password out of the output and the history. The searches below then check
        // that neither text holds it.
        EXPECT_EQ(FlagsOf(Commands()[0]), ExecuteNoEcho | ExecuteNoHistory | ExecuteRefresh)
            << Commands()[0];
        EXPECT_TRUE(Lists(form, bank)) << bank;
        EXPECT_EQ(host_.output.find(password), std::string::npos) << host_.output;
        EXPECT_EQ(host_.history.find(password), std::string::npos) << host_.history;
        EXPECT_EQ(host_.output.find("EXTERNAL=YES"), std::string::npos);
    }
};

TEST_F(OpenBanksTest, TheFileTabOpensWithExternalNoAndTheLoadSkipsTheWait) {
    // Wraps the command runner to note, for each bank listing, whether the session would have
    // waited. It has to be in place before the window is shown, because the first listing is sent
    // while the window loads.
    std::vector<bool> waits;
    const CommandRunner run = env_->ports.run;
    env_->ports.run = [this, run, &waits](const std::string& command, int flags, bool& failed) {
        if (command == "Q Banks;") waits.push_back(!session_.no_wait);
        return run(command, flags, failed);
    };
    ui::Form& form = ShowOpenBanks();
    EXPECT_EQ(waits, std::vector<bool>{false}) << "the listing at load skips the wait box";
    EXPECT_FALSE(session_.no_wait) << "for that round only";
    EXPECT_EQ(form.caption, "Open Banks");
    EXPECT_EQ(form.height(), 6015);
    EXPECT_EQ(form.Get<ui::TabStrip>("tbBankType").tab(), 0);
    EXPECT_TRUE(Checked(form, "chkExternalAutoSearch")) << "copied from the settings";
    Type(form, "txtBank", "macro.bnk");
    Type(form, "txtLabel", "Macro data");
    Type(form, "txtPrefix", "MACRO");
    Click(form, "btnOpen");
    // External=No closes the options on the file tab, after the empty path; the label follows the
    // file name in quotes and the prefix after As.
    EXPECT_EQ(Commands(), Texts{"Open <Auto Primary No Protect No Multiple No Path \"\" "
                                "External=No> macro.bnk 'Macro data' As MACRO;"});
    EXPECT_TRUE(Lists(form, "MACRO"));
    // One listing came from the load and one from the refresh after the open; the second has
    // no_wait off again.
    EXPECT_EQ(waits.size(), 2u);
    EXPECT_TRUE(waits.back()) << "later listings wait as usual";
    Click(form, "btnList");
    // List mode makes the window 930 units taller (6015 to 6945) and turns the button's caption
    // round; a second click has to undo both.
    EXPECT_EQ(form.height(), 6945);
    EXPECT_EQ(form.Get("btnList").caption, "Select<<");
    // In list mode Close works on the text of txtList, so an empty box gives a message instead of
    // closing the selected bank.
    Type(form, "txtList", "");
    driver_->AnswerBox(platform::AnswerOk, "No List of Banks to Close was specified.");
    Click(form, "btnClose");
    Click(form, "btnList");
    EXPECT_EQ(form.height(), 6015);
    EXPECT_EQ(form.Get("btnList").caption, "List>>");
    // The database tab with no stored login.
    driver_->Choose(form.Get("tbBankType"), 1);
    // Without a stored login there is nothing to open: the message appears and no command may
    // reach the engine.
    driver_->AnswerBox(platform::AnswerOk,
                       "No database login specifications available.  Use the Edit facility to "
                       "define a login.");
    sent_.clear();
    Click(form, "btnOpen");
    EXPECT_TRUE(Commands().empty());
    Click(form, "btnCancel");
    EXPECT_FALSE(Loaded(OpenBanksFormName));
}

TEST_F(OpenBanksTest, AFailedListingStillOpensAndAHiddenGeneralButtonKeepsTheSlots) {
    const CommandRunner run = env_->ports.run;
    // Fails the bank listing alone and passes other commands to the real runner. The listing is
    // recorded by hand in sent_ and flags_, because this branch does not reach the runner that is
    // replaced.
    env_->ports.run = [this, run](const std::string& command, int flags, bool& failed) {
        if (command != "Q Banks;") return run(command, flags, failed);
        sent_.push_back(command);
        flags_.push_back(flags);
        failed = true;
        return std::string("** refused");
    };
    // Stands for an option set in the general options window; it should turn up at the end of the
    // Open command, after External=No.
    slots_.slot[4] = "Places=3";
    ui::Form& form = Show(OpenBanksFormName);
    // Hidden after the load, which is early enough, since the rule under test is applied when the
    // window unloads.
    form.Get("btnGenOptions").visible = false;
    auto& shown = form.Get<ui::ListBox>("lstBanks");
    // A failed listing leaves one "(None)" entry, and the list and its label are disabled, but
    // opening a bank must still work.
    ASSERT_EQ(shown.list_count(), 1);
    EXPECT_EQ(shown.List(0), "(None)");
    EXPECT_FALSE(shown.enabled());
    EXPECT_FALSE(form.Get("lblBanks").enabled());
    Type(form, "txtBank", "macro.bnk");
    Click(form, "btnOpen");
    EXPECT_EQ(Commands(), Texts{"Open <Auto Primary No Protect No Multiple No Path \"\" "
                                "External=No Places=3> macro.bnk;"});
    EXPECT_EQ(BoxText(form, "txtBank"), "") << "the open went through";
    Click(form, "btnCancel");
    EXPECT_EQ(slots_.slot[4], "Places=3") << "the general options window's slots stay";
    // The counterpart: the same slot is still filled, and closing a window whose button is visible
    // clears it.
    ui::Form& again = Show(OpenBanksFormName);
    again.Get("btnGenOptions").visible = true;
    Click(again, "btnCancel");
    EXPECT_EQ(slots_.slot[4], "");
}

TEST_F(OpenBanksTest, AStoredLoginOpensAnSQLiteFile) {
    const std::string file = (folder_ / "macro.db").string();
    // An empty server names an SQLite file.
    Store(1, {"Local file", "", "ann", "Pw'>#x!", "CvnSql1", file});
    Store(2, {"Gone", "", "ann", "", "CvnSql1", "x.db"});
    ui::Form& form = ShowOpenBanks();
    auto& databases = form.Get<ui::ComboBox>("cmbDatabase");
    ASSERT_EQ(databases.list_count(), 2);
    // The first login is selected without a click, and the open below relies on that.
    EXPECT_EQ(databases.list_index(), 0);
    OpenThroughLogin(form, "Pw'>#x!", "MACRO");
    // The expected command is built without a description, because that names the login in the
    // profile and takes no part in the command.
    EXPECT_EQ(Commands()[0],
              ExternalOpenCommand({"", "", "ann", "Pw'>#x!", "CvnSql1", file}, true));
    EXPECT_TRUE(std::filesystem::exists(file));
    // A login that left the profile behind the window's back.
    WriteLoginValue(LoginKey(2), "", ProfileFileName);
    driver_->Choose(databases, "Gone");
    driver_->AnswerBox(platform::AnswerOk, "Could not retrieve specifications for 'Gone'.");
    sent_.clear();
    Click(form, "btnOpen");
    EXPECT_TRUE(Commands().empty());
    Click(form, "btnCancel");
}

// A throwaway PostgreSQL cluster of this test alone, on a free loopback port.
class PostgresCluster {
  public:
    // A constructor cannot use ASSERT, which returns from the function, so the outcome goes into
    // started_ and the test has to check it before using the cluster.
    explicit PostgresCluster(const std::filesystem::path& folder)
        : state_((folder / "pg.state").string()), port_(fixture::FreePort()) {
        // The server runs as another user, who may not enter this test's folder.
        const std::string start = "cd / && PGPORT=" + port_ + " sh " + QUORIN_PG_SCRIPT +
                                  " start " + state_ + " " + QUORIN_PG_SCHEMA + " 127.0.0.1";
        started_ = std::system(start.c_str()) == 0;
    }
    ~PostgresCluster() {
        // Runs even when an ASSERT ends the test early, so the server does not outlive the test.
        // The script is given the same state file that the start used.
        std::system(("cd / && sh " + std::string(QUORIN_PG_SCRIPT) + " stop " + state_).c_str());
    }
    // A copy would hold the same state file, and its destructor would stop the cluster while the
    // original was still in use.
    PostgresCluster(const PostgresCluster&) = delete;
    PostgresCluster& operator=(const PostgresCluster&) = delete;
    bool started() const { return started_; }
    std::string server() const { return "127.0.0.1:" + port_; }

  private:
    std::string state_;
    std::string port_;
    bool started_ = false;
};

TEST_F(OpenBanksTest, ALoginMadeInTheLoginWindowOpensAPostgresBank) {
    // Declared first in the test so that it is destroyed last among the locals, after the work
    // that needs the server.
    PostgresCluster cluster(folder_);
    ASSERT_TRUE(cluster.started());
    const std::string password = "Pw'>#x!";
    // One login exists beforehand, so the Edit button has an entry to hand over and the new login
    // becomes the second.
    Store(1, {"Elsewhere", "s", "u", "p", "CvnSql1", "db"});
    ui::Form& form = ShowOpenBanks();
    driver_->Choose(form.Get("tbBankType"), 1);
    // The handler is registered before btnEdit is clicked, because the Login window is modal: the
    // click returns only once that window has closed, and everything done in it has to happen in
    // here.
    driver_->OnModal(LoginFormName, [&](ui::Form& login) {
        EXPECT_EQ(login.tag, "ELSEWHERE");
        EXPECT_EQ(Entries(login).list_index(), 0) << "the tag's entry is chosen";
        EXPECT_EQ(login.Get<ui::TextBox>("txtLogin", 0).text(), "s");
        // No to keeping the components empties the boxes, unlike the Yes in the test of the full
        // list; the next check sees the server box cleared.
        driver_->AnswerBox(platform::AnswerNo,
                           "Leave current login components for new specification?");
        Click(login, "btnNew");
        EXPECT_EQ(login.Get<ui::TextBox>("txtLogin", 0).text(), "");
        Fill(login, "Cluster", {cluster.server(), "postgres", password, "CvnSql1", "quorin"});
        // The new login is never saved with btnSave; closing with changes and answering Yes has to
        // store it.
        driver_->AnswerBox(platform::AnswerYes,
                           "The login components have changed.  Save the specifications now?");
        Click(login, "btnClose");
    });
    Click(form, "btnEdit");
    EXPECT_FALSE(Loaded(LoginFormName));
    auto& databases = form.Get<ui::ComboBox>("cmbDatabase");
    ASSERT_EQ(databases.list_count(), 2);
    // Returning from the Login window refills the box but keeps the earlier choice, so the new
    // login must be chosen explicitly before it is opened.
    EXPECT_EQ(databases.List(databases.list_index()), "Elsewhere") << "the remembered entry";
    driver_->Choose(databases, "Cluster");
    OpenThroughLogin(form, password, "QUORIN");
    // The server's port and the escaped password must reach the engine as one LOGIN text, with the
    // server address first.
    EXPECT_NE(Commands()[0].find("LOGIN='" + cluster.server() + "\\postgres\\Pw~'>~#x~!\\quorin'"),
              std::string::npos)
        << Commands()[0];
    // The bank is the database's: the engine reads its (empty) catalogue.
    EXPECT_EQ(Objects("QUORIN"), "");
    Click(form, "btnCancel");
}

}  // namespace
}  // namespace quorin::frontend::dialogs
