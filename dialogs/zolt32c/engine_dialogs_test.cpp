// The dialogs over a real engine: the commands they compose are the engine's, and what it
// answers is shown.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "client/srvlink_test_util.h"
#include "dialogs/zolt32c/dialog_frame.h"
#include "dialogs/zolt32c/dialogs.h"
#include "dialogs/zolt32c/engine_link.h"
// The session record of the library whose forwarders reach these dialogs.
#include "dialogs/zolt32d/zolt32d.h"
#include "platform/ui/headless.h"
#include "platform/ui/message_box.h"
#include "platform/ui/ui_app.h"

namespace quorin::dialogs {
namespace {

// Each test gets a started local engine session in a_ and a driver that plays the user. Dialog
// functions run on that same session, so a test can prepare objects with Run, work a dialog, and
// then query what it left behind.
class EngineDialogsTest : public fixture::SrvLinkTest {
  protected:
    void SetUp() override {
        fixture::SrvLinkTest::SetUp();
        // A fatal failure here leaves SetUp before the driver exists. GoogleTest then skips the
        // test body but still calls TearDown, where resetting the empty pointer does nothing.
        ASSERT_EQ(StartLocal(&a_), 0);
        Greet(&a_);
        driver_ = std::make_unique<ui::UiDriver>();
        // Complaints from the driver become test failures, so a wrong script is reported even when
        // no expectation in the test covers it.
        driver_->SetFailureSink(
            [](const std::string& what) { ADD_FAILURE() << "driver: " << what; });
    }
    // Undoes SetUp in reverse: the driver goes first, then the application state, and the base
    // fixture last.
    void TearDown() override {
        driver_.reset();
        ui::App().Reset();
        fixture::SrvLinkTest::TearDown();
    }
    // Sends a command with the same arguments the edit dialog uses when it saves a line, so both
    // get the same treatment of output and failure.
    command_outcome Run(const std::string& command) {
        return ExecuteDialogCommand(&a_, command, "", true, true);
    }
    std::unique_ptr<ui::UiDriver> driver_;
};

// Runs a procedure that stops to ask for a value nobody will type. The call must come back with
// output and count as failed, and must not leave the prompt waiting.
TEST_F(EngineDialogsTest, APromptIsEndedAndTheSessionStaysInStep) {
    ASSERT_FALSE(
        Run("PROCEDURE ASKIT; ACCEPT TYPE PHRASE X PROMPT 'Name?'; TELL '[#X]'; END;").failed);
    // Output and failure are separate results: here the engine did answer, yet the command counts
    // as failed.
    const command_outcome asked = Run("ASKIT;");
    ASSERT_TRUE(asked.output.has_value());
    EXPECT_TRUE(asked.failed);
    // The next command is a command, not the prompt's answer.
    const command_outcome next = Run("Query Banks;");
    ASSERT_TRUE(next.output.has_value());
    EXPECT_FALSE(next.failed);
    EXPECT_NE(next.output->find("Open banks"), std::string::npos) << *next.output;
    // ASKIT prints its answer inside brackets. Had the prompt still been open, "Query Banks;"
    // would have become X and come back starting with "[Query".
    EXPECT_EQ(next.output->find("[Query"), std::string::npos) << *next.output;
}

// Monthly data from 1950:1 to 1999:12 gives 50 * 12 = 600 values to print. The returned text must
// stay within the limit, and cutting it must not count as a failure.
TEST_F(EngineDialogsTest, ALongOutputIsDrainedAndCut) {
    const command_outcome made =
        Run("SET FREQUENCY MONTHLY; SET PERIOD 1950:1 1999:12; SERIES X = 1;");
    ASSERT_FALSE(made.failed) << made.output.value_or("none");
    const command_outcome r = ExecuteDialogCommand(&a_, "PRINT X;", "", true, true);
    ASSERT_TRUE(r.output.has_value());
    EXPECT_FALSE(r.failed) << *r.output;
    EXPECT_LE(r.output->size(), SmallOutputSize + 1200);
    // An ordinary command after the long print shows that no leftover output blocks the session.
    EXPECT_FALSE(Run("Query Banks;").failed);
}

// Dialog functions return only after their form has closed, so each box answer or form script is
// registered before the call that needs it. The steps share one session, and later ones use series
// made earlier.
TEST_F(EngineDialogsTest, DialogsRunTheirCommandsOnTheEngine) {
    ui::UiDriver& d = *driver_;
    // With only WORK and SUPPORT open there is no bank to close; Count still lists WORK.
    d.AnswerBox(platform::AnswerOk, "There are no banks open.");
    // With nothing to close, the function answers with a message box and returns 1 instead of 0.
    EXPECT_EQ(RunCloseBanks(&a_), 1);
    std::string counted;
    // The script runs while the form is open. It copies the text into counted because the form
    // can't be relied on after the call returns.
    d.OnModal("CountBanksDialog", [&](ui::Form& f) {
        // List counts from 0, so this is the second entry.
        EXPECT_EQ(f.Get<ui::ComboBox>("cboBank").List(1), "WORK");
        d.Click(f.Get("btnCount"));
        counted = f.Get<ui::TextBox>("txtOutput").text();
        d.Click(f.Get("btnClose"));
    });
    EXPECT_EQ(RunCountBanks(&a_), 0);
    EXPECT_NE(counted.find("TOTAL"), std::string::npos) << counted;

    d.OnModal("SetPeriodDialog", [&](ui::Form& f) {
        f.Get<ui::ComboBox>("cboFrequency").SetText("Weekly Friday");
        f.Get<ui::TextBox>("txtFrom").SetText("2001:1");
        f.Get<ui::TextBox>("txtTo").SetText("2001:52");
        d.Click(f.Get("btnOK"));
    });
    EXPECT_EQ(RunSetPeriod(&a_), 0);
    std::string values;
    // Builds "1, 2, ..., 24", one value for each month from 2000:1 to 2001:12.
    for (int i = 1; i <= 24; ++i)
        values += (i == 1 ? "" : ", ") + std::to_string(i);
    ASSERT_FALSE(
        Run("SET FREQUENCY MONTHLY; SET PERIOD 2000:1 2001:12; SERIES MM = " + values + ";")
            .failed);
    // Moves to quarters over the same two years, 8 in all, before the monthly series is collapsed
    // into them.
    ASSERT_FALSE(Run("SET FREQUENCY QUARTERLY; SET PERIOD 2000:1 2001:4;").failed);
    d.OnModal("CollapseSeriesDialog", [&](ui::Form& f) {
        f.Get<ui::TextBox>("txtNew").SetText("QQ");
        // The bank and the .M suffix name the monthly series in full, because the session's
        // frequency is quarterly by now.
        f.Get<ui::TextBox>("txtOld").SetText("WORK:MM.M");
        d.Choose(f.Get("cboMethod"), "Average");
        d.Click(f.Get("chkSave"));
        d.Click(f.Get("btnOK"));
    });
    EXPECT_EQ(RunCollapseSeries(&a_), 0);
    // Smooths QQ, which the collapse just before created, so these two steps can't change places.
    d.OnModal("SmoothSeriesDialog", [&](ui::Form& f) {
        f.Get<ui::TextBox>("txtNew").SetText("QS");
        f.Get<ui::TextBox>("txtOld").SetText("QQ");
        d.Click(f.Get("btnOK"));
    });
    EXPECT_EQ(RunSmoothSeries(&a_), 0);
    // A command the engine refuses keeps the dialog open with its output.
    std::string error;
    // Scripts a form that opens from within another. The inner script must be registered before
    // btnOK is clicked, since the output form appears during that click.
    d.OnModal("DeleteObjectsDialog", [&](ui::Form& f) {
        f.Get<ui::TextBox>("txtNames").SetText("NOSUCH");
        d.OnModal(OutputForm, [&](ui::Form& out) {
            error = out.caption;
            d.Click(out.Get("btnOK"));
        });
        d.Click(f.Get("btnOK"));
        // This click works only because the refused command left the dialog open. Leaving by
        // Cancel gives the return value 1.
        d.Click(f.Get("btnCancel"));
    });
    EXPECT_EQ(RunDeleteObjects(&a_), 1);
    EXPECT_EQ(error, "Delete Error");
}

// Takes a series, a list and a procedure through dump, edit and save into a second bank, then
// checks that WORK is primary again. A last round does the same with a line that fails.
TEST_F(EngineDialogsTest, EditObjectDumpsEditsAndSavesThroughTheEngine) {
    ui::UiDriver& d = *driver_;
    // US is opened without becoming primary, so the objects made next go to WORK and a save to US
    // has to switch banks.
    ASSERT_FALSE(Run("Open <Auto No Primary No Protect No> \"us.bnk\";").failed);
    ASSERT_FALSE(Run("SET FREQUENCY ANNUAL; SET PERIOD 2001 2003; SERIES S = 1, 2, 3;").failed);
    ASSERT_FALSE(Run("LIST L = S,T;").failed);
    ASSERT_FALSE(Run("PROCEDURE P1; TELL 'one'; END;").failed);
    // The text in shows is new with the edit: the series starts as 1, 2, 3, so a 9 can only come
    // from the changed line.
    struct edit_case {
        const char* type;
        const char* name;
        const char* look_for;  // in the dumped text
        const char* changed;   // a line put in its place
        const char* shows;     // in the saved object's dump from the target bank
    } cases[] = {
        {"Series", "S", "S", "SERIES S = 7, 8, 9;", "9"},
        {"List", "L", "L", "LIST L = S,T,U;", "U"},
        {"Procedure", "P1", "P1", "PROCEDURE P1; TELL 'two'; END;", "two"},
    };
    // Each type starts with its own dialog, and the script captures c by reference, which holds
    // because the dialog ends within the same pass.
    for (const edit_case& c : cases) {
        std::string dumped, status;
        d.OnModal("EditObjectDialog", [&](ui::Form& f) {
            f.Get<ui::TextBox>("txtName").SetText(c.name);
            d.Click(f.Get("btnDump"));
            dumped = f.Get<ui::TextBox>("txtObject").text();
            // The target bank US: made primary for the save, WORK primary again after it.
            d.Choose(f.Get("cboTarget"), "US");
            // The added first line and the "\r\n" make the save handle more than a single plain
            // command.
            f.Get<ui::TextBox>("txtObject").SetText(std::string("! changed\r\n") + c.changed);
            d.Click(f.Get("btnSave"));
            // The label is read before the form is closed.
            status = f.Get("lblStatus").caption;
            d.Close(f);
        });
        EXPECT_EQ(RunEditObject(&a_, c.type), 0);
        EXPECT_NE(dumped.find(c.look_for), std::string::npos) << c.type << ": " << dumped;
        EXPECT_EQ(status, "Saved") << c.type;
        // Naming US: in the dump proves where the save went. The object of the same name in WORK
        // still has its old content.
        const command_outcome dump =
            Run(std::string("Dump ") + c.type + " US:" + c.name + " \"saved.cmd\";");
        EXPECT_FALSE(dump.failed) << dump.output.value_or("none");
        std::ifstream in(folder_ / "saved.cmd");
        const std::string saved((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
        EXPECT_NE(saved.find(c.shows), std::string::npos) << c.type << ": " << saved;
    }
    const command_outcome banks = Run("Query Banks;");
    // value_or returns a temporary here, and binding it to a const reference keeps it alive to the
    // end of the test.
    const std::string& listing = banks.output.value_or("");
    const std::size_t work = listing.find("WORK            WORK.BNK");
    ASSERT_NE(work, std::string::npos) << listing;
    // Searching from the WORK row and requiring the hit before "US " ties the word to WORK. If US
    // were primary, the first hit would lie in its own row, after "US ".
    EXPECT_NE(listing.find("primary", work), std::string::npos) << listing;
    EXPECT_LT(listing.find("primary", work), listing.find("US ")) << listing;

    // A failing line: the output dialog, and the primary bank restored all the same.
    std::string error;
    // The first line is valid and the second is not, so the save stops halfway. No name is entered
    // and nothing is dumped, because saving needs only text in the pane.
    d.OnModal("EditObjectDialog", [&](ui::Form& f) {
        d.Choose(f.Get("cboTarget"), "US");
        f.Get<ui::TextBox>("txtObject").SetText("SERIES R = 1, 2, 3;\r\nNOSUCHCOMMAND X;");
        d.OnModal(OutputForm, [&](ui::Form& out) {
            error = out.Get<ui::TextBox>("txtOutput").text();
            d.Click(out.Get("btnOK"));
        });
        d.Click(f.Get("btnSave"));
        EXPECT_EQ(f.Get("lblStatus").caption, "Not Saved");
        d.Click(f.Get("btnClose"));
    });
    EXPECT_EQ(RunEditObject(&a_, "Series"), 0);
    EXPECT_NE(error.find(" => NOSUCHCOMMAND X;"), std::string::npos) << error;
    // R is in US although the save failed: the line before the bad one took effect there and
    // stays.
    EXPECT_FALSE(Run("PRINT US:R;").failed);
    const std::string after = Run("Query Banks;").output.value_or("");
    EXPECT_LT(after.find("primary"), after.find("US ")) << after;
}

// Follows one model through three dialogs: build it from E1 and E2, exclude E2, then include it
// again. Each step depends on the model state left by the one before.
TEST_F(EngineDialogsTest, ModelIncludeAndExcludeOnTheEngine) {
    ui::UiDriver& d = *driver_;
    // The series come first because the equations refer to them by name.
    ASSERT_FALSE(Run("SET FREQUENCY ANNUAL; SET PERIOD 1990 1995; SERIES X = 1, 2, 3, 4, 5, 6;"
                     " SERIES G = 2, 1, 3, 5, 4, 6; SERIES Y = X * 2 + G; SERIES Z = Y + G;"
                     " EQUATION E1 Y = X; EQUATION E2 Z = Y + G;")
                     .failed);
    std::string pane;
    d.OnModal("ModelDialog", [&](ui::Form& f) {
        f.Get<ui::TextBox>("txtName").SetText("M");
        f.Get<ui::TextBox>("txtLabel").SetText("'small model'");
        f.Get<ui::TextBox>("txtEquations").SetText("E1,E2");
        d.Click(f.Get("chkOrder"));
        d.Click(f.Get("btnModel"));
        pane = f.Get<ui::TextBox>("txtOutput").text();
        d.Click(f.Get("btnClose"));
    });
    EXPECT_EQ(RunModel(&a_), 0);
    // The pane shows commands behind " => ", which lets the test check the exact Compile options
    // the dialog composed.
    EXPECT_NE(pane.find(" => Compile <Large No Order On Correct No>;"), std::string::npos) << pane;
    EXPECT_EQ(pane.find("**"), std::string::npos) << pane;
    d.OnModal("ExcludeEquationsDialog", [&](ui::Form& f) {
        d.Choose(f.Get("lstEquations"), "E2");
        d.Click(f.Get("btnOK"));
    });
    EXPECT_EQ(RunExcludeEquations(&a_), 0);
    std::vector<std::string> listed;
    // Copies the offered equations before OK closes the form. Only the excluded one should be on
    // offer.
    d.OnModal("IncludeEquationsDialog", [&](ui::Form& f) {
        const auto& list = f.Get<ui::ListBox>("lstEquations");
        for (int i = 0; i < list.list_count(); ++i)
            listed.push_back(list.List(i));
        d.Click(f.Get("chkAll"));
        d.Click(f.Get("btnOK"));
    });
    EXPECT_EQ(RunIncludeEquations(&a_), 0);
    // Fatal, because the next line reads listed[0], which must exist.
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_NE(listed[0].find("E2"), std::string::npos) << listed[0];
    d.AnswerBox(platform::AnswerOk, "No equations to include.");
    // E2 is back in the model, so nothing is left to offer: a message box appears instead of the
    // form, and the result is 1.
    EXPECT_EQ(RunIncludeEquations(&a_), 1);
}

// Reaches the count dialog through the session library's exported function instead of calling
// RunCountBanks directly.
TEST_F(EngineDialogsTest, TheSessionLibrarysForwardersReachTheDialogs) {
    // The session library finds this library beside the program's working folder, loads it
    // for the call and lends it its services: grey dialogs, its style being 1.
    std::filesystem::copy_file(QUORIN_ZOLT32C_LIBRARY, folder_ / "libzolt32c.so");
    // RTLD_NOW makes an unresolved symbol fail here instead of in the middle of a call. RTLD_LOCAL
    // keeps the library's symbols from serving libraries loaded later.
    void* session_library = dlopen(QUORIN_ZOLT32D_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(session_library, nullptr) << dlerror();
    // dlsym returns an untyped pointer, so the compiler can't check this signature. It must match
    // the exported function exactly.
    auto* count =
        reinterpret_cast<std::int16_t (*)(ConnectType*)>(dlsym(session_library, "DoCountBanks"));
    ASSERT_NE(count, nullptr);
    auto record = std::make_unique<ConnectType>();
    // Lends the running session to the record, so the count works on the engine started in SetUp.
    record->Handle = a_;
    record->Style = 1;
    std::string counted;
    ui::UiDriver& d = *driver_;
    d.OnModal("CountBanksDialog", [&](ui::Form& f) {
        EXPECT_EQ(f.back_color, DialogGrey);
        d.Click(f.Get("btnCount"));
        counted = f.Get<ui::TextBox>("txtOutput").text();
        d.Click(f.Get("btnClose"));
    });
    EXPECT_EQ(count(record.get()), 0);
    EXPECT_NE(counted.find("TOTAL"), std::string::npos) << counted;
    // The handle stays the fixture's.
    record->Handle = nullptr;
    // Comes last because count points into this library and can't be called once it is unloaded.
    dlclose(session_library);
}

}  // namespace
}  // namespace quorin::dialogs
