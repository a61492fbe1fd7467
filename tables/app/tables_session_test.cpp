// The tables program on a real engine session: its own engine offers the session window and
// Auto Start, a joined engine does not, and a refused start leaves TABLES.INI as it was.
#include "tables/app/tables_session.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "client/wait_box.h"
#include "dialogs/zolt32d/session.h"
#include "frontend/session/text_routines.h"
#include "platform/com/registry.h"
#include "platform/dde/dde.h"
#include "platform/profile/profile.h"
#include "platform/ui/form.h"
#include "platform/ui/headless.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/message_box.h"
#include "platform/ui/spread.h"
#include "platform/ui/ui_app.h"
#include "tables/app/excel_test_util.h"
#include "tables/app/gridbook_window.h"
#include "tables/core/table_file.h"

namespace quorin::tables {
namespace {

namespace fs = std::filesystem;

// Runs the tables program without a screen, partly on a real engine and partly on a scripted one
// held in memory. The fixture gives a test its own temporary folder for settings, work files and
// printed jobs, and undoes this in TearDown. Tests on the real engine write the login settings,
// prepare the logo, start a TablesSession and only then load the GridBook's main form; the others
// plug in a RemoteEngine. Dialogs and message boxes block the call that opens them, so their
// answers are queued on the driver beforehand.
class TablesSessionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A writable array, because mkdtemp replaces the six X characters in place; folder_ is
        // read from it afterwards.
        char pattern[] = "/tmp/tables_session.XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder_ = pattern;
        // Remembered before the change of directory, so that TearDown can step out of the folder
        // before deleting it.
        previous_ = fs::current_path();
        work_ = folder_ / "work";
        fs::create_directories(work_);
        fs::create_directories(folder_ / "run");
        // The XDG rules ask for a runtime directory that its owner alone can use, mode 0700.
        fs::permissions(folder_ / "run", fs::perms::owner_all);
        // Commands in the tests name files such as SAMPLE.TBL without a path. WriteLogin gives the
        // engine this same folder as its WorkDir, so both sides mean the same files.
        fs::current_path(work_);
        ::setenv("APATH", QUORIN_SUPPORT_DIR, 1);
        ::setenv("XDG_CONFIG_HOME", (folder_ / "config").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (folder_ / "run").c_str(), 1);
        // Created after the environment is set, so whatever reads these variables from here on
        // finds the test's folders.
        driver_ = std::make_unique<ui::UiDriver>();
        // A failure noticed by the driver counts against the running test but does not stop it.
        driver_->SetFailureSink(
            [](const std::string& what) { ADD_FAILURE() << "driver: " << what; });
    }
    void TearDown() override {
        // Empty unless UseStandInPrinter ran, in which case PATH was changed and has to be put
        // back for the next test.
        if (!saved_path_.empty()) ::setenv("PATH", saved_path_.c_str(), 1);
        // Forms are unloaded while the driver still exists, since their unload handlers may still
        // need it; the application is reset last.
        ui::App().UnloadAll();
        driver_.reset();
        ui::App().Reset();
        fs::current_path(previous_);
        // With an error code remove_all reports a failure instead of throwing, so leftovers on
        // disk do not fail the test.
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    std::string IniFile(const std::string& app) const {
        return (folder_ / "config" / "Veltran" / (app + ".INI")).string();
    }
    // Writes three keys and leaves the rest of the file alone, so it can be called again in
    // mid-test. With autoStart 1 the tests just let the logo pass; with 0 the start either asks
    // through the connect dialog or joins an engine that already runs.
    void WriteLogin(const std::string& app, int autoStart) {
        fs::create_directories(folder_ / "config" / "Veltran");
        const std::string file = IniFile(app);
        platform::WritePrivateProfileString("Login", "AutoStart", std::to_string(autoStart).c_str(),
                                            file.c_str());
        platform::WritePrivateProfileString("WindowsLogin", "ProgramName", QUORIN_SQUOR32,
                                            file.c_str());
        platform::WritePrivateProfileString("WindowsLogin", "WorkDir", work_.c_str(), file.c_str());
    }
    std::string Ini(const std::string& app, const char* section, const char* key) const {
        char value[300] = {};
        platform::GetPrivateProfileString(section, key, "<none>", value, sizeof value,
                                          IniFile(app).c_str());
        return value;
    }
    // To be called before the start that shows the logo. When the logo opens, the driver's time is
    // moved on by the logo's full display time, so the test does not sit through it.
    void PassTheLogo() {
        driver().OnModal(dialogs::LogoForm,
                         [this](ui::Form&) { driver().Advance(dialogs::LogoMilliseconds); });
    }
    ui::UiDriver& driver() { return *driver_; }
    // A stand-in `lp` first on PATH that keeps each PDF it is handed as jobs/jobN.pdf.
    void UseStandInPrinter() {
        fs::create_directories(folder_ / "bin");
        fs::create_directories(folder_ / "jobs");
        const fs::path lp = folder_ / "bin" / "lp";
        // The script takes its last argument as the PDF and numbers it by counting the files
        // already kept: with none there it writes job0.pdf, then job1.pdf. The unnamed stream is
        // closed at the end of the statement, so the script is complete before it is used.
        std::ofstream(lp) << "#!/bin/sh\n"
                             "for a in \"$@\"; do last=\"$a\"; done\n"
                             "n=$(ls \"$LP_JOBS\" | wc -l)\n"
                             "cp \"$last\" \"$LP_JOBS/job$n.pdf\"\n";
        // Sets the execute bit, without which the shell's search would pass over the file.
        fs::permissions(lp, fs::perms::owner_all);
        // The old PATH stays behind the new folder, because the script needs ls, wc and cp and
        // JobText needs pdftotext.
        saved_path_ = ::getenv("PATH");
        ::setenv("PATH", ((folder_ / "bin").string() + ":" + saved_path_).c_str(), 1);
        ::setenv("LP_JOBS", (folder_ / "jobs").c_str(), 1);
    }
    // The text of a printed job as pdftotext lays it out; empty when there is no such job.
    std::string JobText(int job) {
        const fs::path pdf = folder_ / "jobs" / ("job" + std::to_string(job) + ".pdf");
        // A job that was not printed gives an empty text and no failure, so a test can also check
        // that nothing was printed.
        if (!fs::exists(pdf)) return {};
        const fs::path text = folder_ / "job.txt";
        const std::string command =
            "pdftotext -layout '" + pdf.string() + "' '" + text.string() + "'";
        // EXPECT and not ASSERT: the ASSERT macros return without a value, which a function
        // returning a string cannot do. A missing pdftotext shows up here as well.
        EXPECT_EQ(std::system(command.c_str()), 0);
        std::ifstream in(text, std::ios::binary);
        // Builds the string from a pair of iterators; the empty braces make the end-of-stream one.
        return {std::istreambuf_iterator<char>(in), {}};
    }

    fs::path folder_, work_, previous_;
    std::string saved_path_;

  private:
    std::unique_ptr<ui::UiDriver> driver_;
};

TEST_F(TablesSessionTest, ItsOwnEngineOffersTheSessionWindowWithAutoStartUntilTheProgramEnds) {
    WriteLogin("TABLES", 1);
    PassTheLogo();
    TablesSession session;
    // Comes before the main form is loaded, because that load brings up the session window by its
    // name.
    session.RegisterForms();
    ASSERT_TRUE(session.StartTablesSession(SessionProgramWord));
    EXPECT_FALSE(session.Attached());
    // The book keeps a pointer to the session. Being declared later, it is destroyed first, so the
    // pointer stays valid for its whole life.
    GridBook book(SettingsFileName, "", &session);
    book.RegisterForms();
    ui::Form& main = book.Load("");
    EXPECT_TRUE(main.Get("cmdQuorin").visible);
    // No line here shows this window: loading the main form did, minimised, because the program
    // started the engine itself.
    ui::Form* window = ui::App().FindForm(SessionFormName);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->loaded());
    EXPECT_EQ(window->window_state(), ui::WindowMinimized);
    EXPECT_EQ(window->caption, "QUORIN");
    auto& autoStart = window->Get<ui::Menu>("cmdAutoStart");
    EXPECT_TRUE(autoStart.checked);
    // The handler is called directly. The text names what a click would do next, so a checked item
    // gives "Off".
    window->Get("picAutoStart").events.MouseMove(0, 0, 1, 1);
    EXPECT_EQ(window->Get("lblStatus").caption, "Set Auto Start Off");
    driver().ChooseMenu(*window, "cmdAutoStart");
    EXPECT_FALSE(autoStart.checked);
    // The setting is in the file as soon as the item is chosen, long before the session ends.
    EXPECT_EQ(Ini("TABLES", "Login", "AutoStart"), "0");
    // The picture takes the menu item's route, so the mark and the file change back together.
    driver().Click(window->Get("picAutoStart"));
    EXPECT_TRUE(autoStart.checked);
    EXPECT_EQ(Ini("TABLES", "Login", "AutoStart"), "1");
    // Closing the session window keeps the session; File > QUORIN... shows it again.
    driver().ChooseMenu(*window, "cmdExit");
    EXPECT_FALSE(window->loaded());
    EXPECT_TRUE(session.open());
    driver().ChooseMenu(main, "cmdQuorin");
    // The form and its menu are fetched anew after the unload; autoStart from above is not used
    // again. The mark seen below was read from the session when the form loaded.
    window = ui::App().FindForm(SessionFormName);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->loaded());
    EXPECT_EQ(window->window_state(), ui::WindowNormal);
    EXPECT_TRUE(window->Get<ui::Menu>("cmdAutoStart").checked);
    // The editors of the library's dialogs come with them.
    EXPECT_FALSE(window->Get("cmdEditSeries").enabled());
    // Unloading the main form ends the session, although the session object itself lives on to the
    // end of the test.
    main.Unload();
    EXPECT_FALSE(session.open());
    // Passes when the form is unknown as well as when it is known but not loaded.
    EXPECT_EQ(ui::App().FindForm(SessionFormName) != nullptr &&
                  ui::App().FindForm(SessionFormName)->loaded(),
              false);
    // The program's settings and the library's login share TABLES.INI.
    EXPECT_EQ(Ini("TABLES", "Login", "AutoStart"), "1");
    // The check is for the key's presence; which width was saved does not matter.
    EXPECT_NE(Ini("TABLES", "TablesPosition", "Width"), "<none>");
}

TEST_F(TablesSessionTest, AJoinedEngineHidesTheSessionWindowItsProgramOwnsIt) {
    WriteLogin("TABLES", 1);
    PassTheLogo();
    TablesSession first;
    first.RegisterForms();
    ASSERT_TRUE(first.StartTablesSession(SessionProgramWord));
    // Auto Start is switched off between the two starts. The second start then attaches to the
    // engine that first still holds, with no further logo or connect dialog prepared.
    WriteLogin("TABLES", 0);
    TablesSession joined;
    ASSERT_TRUE(joined.StartTablesSession(SessionProgramWord));
    EXPECT_TRUE(joined.Attached());
    GridBook book(SettingsFileName, "", &joined);
    book.RegisterForms();
    ui::Form& main = book.Load("");
    EXPECT_FALSE(main.Get("cmdQuorin").visible);
    // The form was registered through first, so its name may be known; what matters is that the
    // book did not load it for an attached session.
    ui::Form* window = ui::App().FindForm(SessionFormName);
    EXPECT_TRUE(window == nullptr || !window->loaded());
    main.Unload();
    // The main form ends the session it was given. The session in first is separate and has to be
    // ended by its own call, and it must stay open until now because joined depends on its engine.
    EXPECT_FALSE(joined.open());
    first.EndTablesSession();
}

TEST_F(TablesSessionTest, ARefusedStartEndsBeforeTablesIniIsTouched) {
    WriteLogin("TABLES", 0);
    // An entry outside the login sections, so that the comparison covers the program's own
    // settings too.
    platform::WritePrivateProfileString("FILES", "FILE1", "/data/KEPT.TBL",
                                        IniFile("TABLES").c_str());
    // The whole file is compared byte for byte, which also catches a rewrite that changes just
    // order or line ends.
    std::ifstream before_in(IniFile("TABLES"), std::ios::binary);
    const std::string before{std::istreambuf_iterator<char>(before_in), {}};
    // With AutoStart at 0 the start asks through this dialog, and cancelling it is what makes the
    // start refuse.
    driver().OnModal(dialogs::ConnectForm,
                     [this](ui::Form& form) { driver().Click(form.Get("btnCancel")); });
    TablesSession session;
    EXPECT_FALSE(session.StartTablesSession(SessionProgramWord));
    EXPECT_FALSE(session.open());
    std::ifstream after_in(IniFile("TABLES"), std::ios::binary);
    const std::string after{std::istreambuf_iterator<char>(after_in), {}};
    EXPECT_EQ(after, before);
}

TEST_F(TablesSessionTest, RetrieveFillsTheTableFromTheEngineAndKeepsEnteredTexts) {
    WriteLogin("TABLES", 1);
    PassTheLogo();
    TablesSession session;
    session.RegisterForms();
    ASSERT_TRUE(session.StartTablesSession(SessionProgramWord));
    GridBook book(SettingsFileName, "", &session);
    book.RegisterForms();
    ui::Form& main = book.Load("");
    EngineExchange* exchange = book.Exchange();
    ASSERT_NE(exchange, nullptr);
    // Frequency and period come first, because they decide which dates the listed values fall on:
    // SALES gets 1234.5 in 1995Q1 and -300 in 1995Q4.
    for (const char* command :
         {"SET FREQ QUARTERLY;", "SET PERIOD 1995Q1 1995Q4;",
          "SERIES SALES = 1234.5, 2000, 2500.25, -300;", "SERIES COSTS = 1000, 1100, 1200, 1300;"})
        ASSERT_TRUE(exchange->ExecuteEngineCommand(command).Succeeded()) << command;

    driver().ChooseMenu(main, "cmdNew");
    // Slot 0 means that no table window is active, so a number other than 0 shows that the new
    // table opened.
    const int slot = book.ActiveSlot();
    ASSERT_NE(slot, 0);
    ui::Spread& grid = book.Grid(slot);
    // Expressions go down column 1 and dates along row 1. The call's first number is the column,
    // so this one is row 3, and row 2 stays blank.
    grid.SetText(1, 3, "SALES");
    grid.SetText(1, 4, "COSTS");
    grid.SetText(1, 5, "SALES-COSTS");
    const char* quarters[] = {"1995Q1", "1995Q2", "1995Q3", "1995Q4"};
    for (int c = 0; c < 4; ++c)
        grid.SetText(c + 2, 1, quarters[c]);
    // A text typed into a data cell stays over the value the engine sends for it.
    grid.SetText(5, 5, "note");
    // Grid cell (5, 5) is cell (4, 4) of the table, which does not count the heading row and
    // heading column. The flag marks the text as typed by the user.
    book.Slots().Slot(slot).Table->Cell(4, 4).TextEntered = true;

    driver().ChooseMenu(main, "cmdRetrieve");
    // Values appear without decimals and a half goes up, so 1234.5 shows as 1235. The third
    // expression is worked out before rounding: 1234.5 - 1000 = 234.5, shown as 235.
    EXPECT_EQ(Trimmed(grid.GetText(2, 3)), "1235");
    EXPECT_EQ(Trimmed(grid.GetText(5, 3)), "-300");
    EXPECT_EQ(Trimmed(grid.GetText(3, 4)), "1100");
    EXPECT_EQ(Trimmed(grid.GetText(2, 5)), "235");
    // The engine's value for this cell would be -300 - 1300 = -1600; the typed text has to win
    // over it.
    EXPECT_EQ(grid.GetText(5, 5), "note");
    // The definitions are the table's; the scratch files are gone.
    EXPECT_EQ(grid.GetText(1, 3), "SALES");
    // Scratch is a prefix ready for a file name, so the names below are simply appended. The
    // output of the last command is the one file meant to remain.
    const std::string scratch = exchange->settings().Scratch;
    EXPECT_FALSE(fs::exists(scratch + RetrieveTableScratch));
    EXPECT_FALSE(fs::exists(scratch + RetrieveDataScratch));
    EXPECT_TRUE(fs::exists(scratch + LastCommandFile));
    main.Unload();
}

TEST_F(TablesSessionTest, RetrieveFillsCodeColumnsWithTheEnginesTexts) {
    WriteLogin("TABLES", 1);
    PassTheLogo();
    TablesSession session;
    session.RegisterForms();
    ASSERT_TRUE(session.StartTablesSession(SessionProgramWord));
    GridBook book(SettingsFileName, "", &session);
    book.RegisterForms();
    ui::Form& main = book.Load("");
    EngineExchange* exchange = book.Exchange();
    ASSERT_NE(exchange, nullptr);
    // COSTS gets three values for four quarters on purpose, so that its last date differs from
    // that of SALES.
    for (const char* command : {"SET FREQ QUARTERLY;", "SET PERIOD 1995Q1 1995Q4;",
                                "SERIES SALES LABEL 'Sales total' = 10, 20, 30, 40;",
                                "SERIES COSTS LABEL 'Costs of sales' = 1, 2, 3;"})
        ASSERT_TRUE(exchange->ExecuteEngineCommand(command).Succeeded()) << command;
    driver().ChooseMenu(main, "cmdNew");
    ui::Spread& grid = book.Grid(book.ActiveSlot());
    // Spread cells are (column, row).
    grid.SetText(1, 2, "SALES");
    grid.SetText(1, 3, "COSTS");
    grid.SetText(2, 1, "$LABEL");
    grid.SetText(3, 1, "1995Q2");
    grid.SetText(4, 1, "$DATE");
    driver().ChooseMenu(main, "cmdRetrieve");
    // $DATE gives the last day of a series' last quarter: SALES ends in 1995Q4, hence 12/31/95,
    // and COSTS in 1995Q3, hence 9/30/95. The column between them is an ordinary date, so 1995Q2
    // gives the second values, 20 and 2.
    const struct {
        int col, row;
        const char* text;
    } cells[] = {{2, 2, "Sales total"}, {2, 3, "Costs of sales"}, {3, 2, "20"},
                 {3, 3, "2"},           {4, 2, "12/31/95"},       {4, 3, "9/30/95"}};
    for (const auto& c : cells)
        EXPECT_EQ(Trimmed(grid.GetText(c.col, c.row)), c.text) << c.col << "," << c.row;
    // The code texts are the engine's: the table keeps only its definitions.
    EXPECT_EQ(book.Slots().Slot(book.ActiveSlot()).Table->Column(1, 1).Expression, "$LABEL");
    main.Unload();
}

// An engine that does not read our files: it answers Retrieve from a script and keeps its
// files in memory.
class RemoteEngine : public EngineLink {
  public:
    // Records the command, then hands out the next scripted answer. Once the script is used up it
    // returns a default Step, so tests that just count commands need no script.
    Step Execute(const std::string& command) override {
        sent.push_back(command);
        if (script.empty()) return {};
        Step step = script.front();
        script.erase(script.begin());
        return step;
    }
    // There is one reading position, shared through reading and at, so one file can be open at a
    // time and the id is the same for all of them. A name not in files is refused.
    bool OpenFile(const std::string& name, bool, std::int32_t& id) override {
        if (files.count(name) == 0) return false;
        reading = name;
        at = 0;
        id = 1;
        return true;
    }
    // Returns the next piece and moves on by its real length. A file of 10 bytes read with a
    // maximum of 4 gives 4, 4, 2 and then nothing; the empty piece, still with a true result,
    // marks the end.
    bool ReadFile(std::int32_t, int maximum, std::string& bytes) override {
        bytes = files[reading].substr(at, static_cast<std::size_t>(maximum));
        at += bytes.size();
        return true;
    }
    // Refuses, so a test on this engine cannot succeed by sending a file to it.
    bool WriteFile(std::int32_t, std::string_view) override { return false; }
    bool CloseFile(std::int32_t) override { return true; }
    // The name is noted even when no such file exists, so erased shows what was asked for and
    // files shows what is left.
    bool EraseFile(const std::string& name) override {
        erased.push_back(name);
        return files.erase(name) == 1;
    }
    std::vector<Step> script;
    std::vector<std::string> sent, erased;
    std::map<std::string, std::string> files;
    std::string reading;
    std::size_t at = 0;
};

TEST_F(TablesSessionTest, RetrieveFromAnEngineElsewhereFetchesItsDataAndRemovesOnlyItsOwnCopies) {
    // No session is passed, so the book has no real engine and the link given below is the one it
    // talks to.
    GridBook book(SettingsFileName, "");
    book.RegisterForms();
    ui::Form& main = book.Load("");
    RemoteEngine engine;
    fs::create_directories(folder_ / "scratch");
    // The slash is needed because file names are appended to this text directly.
    const std::string scratch = (folder_ / "scratch").string() + "/";
    book.UseEngineLink(engine, {false, true, scratch});
    driver().ChooseMenu(main, "cmdNew");
    ui::Spread& grid = book.Grid(book.ActiveSlot());
    grid.SetText(1, 2, "A");
    grid.SetText(2, 1, "2001");

    // The engine's error: its text is shown and the table stays as it was.
    engine.script = {{0, 2, " *** Error: no such series A", ""}};
    // The box opens inside the ChooseMenu call, so its answer has to be waiting before that call.
    driver().AnswerBox(platform::AnswerOk, "no such series A");
    driver().ChooseMenu(main, "cmdRetrieve");
    EXPECT_EQ(grid.GetText(2, 2), "");
    // The command goes out even though the answer is an error. The path is quoted by the same
    // helper as in the program, so the check holds wherever the temporary folder lies.
    EXPECT_EQ(engine.sent.at(0), "TABLES <GO> FSTABLES USING " +
                                     frontend::QuotePathIfNeeded(scratch + "TEMP.TBL") + ";");

    // A data file that arrives whole fills the grid; the engine's data file and its table copy
    // beside it go, nothing else.
    engine.files["/srv/w/TEMP.PRI"] = "12\t3\n\t\t4\n";
    // The table copy lies in the data file's folder. A file of the same name one folder up is
    // there to show that the folder is respected too.
    engine.files["/srv/w/TEMP.TBL"] = "t";
    engine.files["/srv/TEMP.TBL"] = "other";
    engine.script = {{0, 100, "", "/srv/w/TEMP.PRI"}, {0, 0, "", ""}};
    driver().ChooseMenu(main, "cmdRetrieve");
    // The data file has one line per table row, with tabs between the columns: "12" and "3" land
    // in columns 2 and 3 of row 2. The second line starts with two tabs, so its 4 skips two
    // columns and lands in column 4 of row 3.
    EXPECT_EQ(grid.GetText(2, 2), "12");
    EXPECT_EQ(grid.GetText(3, 2), "3");
    EXPECT_EQ(grid.GetText(4, 3), "4");
    // The order counts as well: the data file goes first, then the table copy beside it.
    EXPECT_EQ(engine.erased, (std::vector<std::string>{"/srv/w/TEMP.PRI", "/srv/w/TEMP.TBL"}));
    EXPECT_EQ(engine.files.count("/srv/TEMP.TBL"), 1u);
    // The fetched copy in the local scratch folder is removed too.
    EXPECT_FALSE(fs::exists(scratch + "TEMP.PRI"));

    // A data file that cannot be fetched is reported and stays on the engine.
    engine.erased.clear();
    // This name is not among the engine's files, so opening it for the fetch fails.
    engine.script = {{0, 100, "", "/srv/w/GONE.PRI"}, {0, 0, "", ""}};
    driver().AnswerBox(platform::AnswerOk, "Error On File Import");
    driver().ChooseMenu(main, "cmdRetrieve");
    EXPECT_TRUE(engine.erased.empty());
    // The value from the earlier retrieve is still there: a failed fetch does not empty the grid.
    EXPECT_EQ(grid.GetText(2, 2), "12");
    main.Unload();
}

TEST_F(TablesSessionTest, AConfirmedOptionChangeRetrievesOnceUnderAutoRetrieve) {
    GridBook book(SettingsFileName, "");
    book.RegisterForms();
    ui::Form& main = book.Load("");
    RemoteEngine engine;
    fs::create_directories(folder_ / "scratch");
    book.UseEngineLink(engine, {false, true, (folder_ / "scratch").string() + "/"});
    driver().ChooseMenu(main, "cmdNew");
    ui::Spread& grid = book.Grid(book.ActiveSlot());
    // A data cell, because on a heading cell the format dialogs may refuse to open, as the last
    // part of this test shows.
    grid.SetActiveCell(2, 2);
    // The replacement dialogs installed below capture these two by reference, so the loops steer
    // and read them without installing the dialogs again.
    bool confirm = false;
    int shown = 0;
    const OptionsDialog dialogs[] = {OptionsDialog::Table, OptionsDialog::Row,
                                     OptionsDialog::Column, OptionsDialog::FormatDates,
                                     OptionsDialog::FormatLabels};
    // The installed functions take the place of the real dialogs. NoteOptionsChanged is what the
    // book takes as a confirmed change; returning without it counts as Cancel.
    for (const OptionsDialog which : dialogs)
        book.InstallOptionsDialog(which, [&] {
            ++shown;
            if (confirm) book.NoteOptionsChanged();
        });
    // A retrieve needs both the setting and a confirmation. Each of the three cases runs through
    // the five dialogs, which makes fifteen openings and five retrieves.
    const struct {
        bool autoRetrieve, confirm;
        std::size_t retrieved;
    } cases[] = {{false, true, 0}, {true, false, 0}, {true, true, 1}};
    for (const auto& c : cases)
        for (const OptionsDialog which : dialogs) {
            book.settings().AutoRetrieve = c.autoRetrieve;
            confirm = c.confirm;
            engine.sent.clear();
            shown = 0;
            book.ShowOptionsDialog(which);
            EXPECT_EQ(shown, 1);
            // ASSERT, because the next check reads the first command and must not do so when none
            // was sent.
            ASSERT_EQ(engine.sent.size(), c.retrieved) << c.autoRetrieve << c.confirm;
            if (c.retrieved == 1) {
                // A search for the last occurrence limited to position 0 is a test for the
                // beginning of the text; the path that follows differs from run to run.
                EXPECT_EQ(engine.sent[0].rfind("TABLES <GO> FSTABLES", 0), 0u);
            }
        }

    // The formats of dates and labels are not for the headings themselves; a transposed
    // table has them the other way round.
    const struct {
        // The pairs are column and row. Normally the dates run along row 1, so (3, 1) is a date
        // heading; transposed they run down column 1, so the same format is refused at (1, 3).
        bool transposed;
        int col, row;
        OptionsDialog which;
        const char* refusal;
    } headings[] = {
        {false, 3, 1, OptionsDialog::FormatDates, "Format Dates cannot be used for Dates."},
        {false, 1, 3, OptionsDialog::FormatLabels, "Format Labels cannot be used for Labels."},
        {true, 1, 3, OptionsDialog::FormatDates, "Format Dates cannot be used for Dates."},
        {true, 3, 1, OptionsDialog::FormatLabels, "Format Labels cannot be used for Labels."},
    };
    for (const auto& h : headings) {
        book.Slots().Slot(book.ActiveSlot()).Table->Options.Transpose = h.transposed ? 1 : 0;
        grid.SetActiveCell(h.col, h.row);
        shown = 0;
        driver().AnswerBox(platform::AnswerOk, h.refusal);
        book.ShowOptionsDialog(h.which);
        // The refusal comes in place of the dialog, not after it, so the installed function must
        // not have run.
        EXPECT_EQ(shown, 0) << h.refusal;
    }
    main.Unload();
}

// The real dialogs: OK of the table options retrieves from the real engine under AutoRetrieve,
// Cancel does not; a date heading code written by Format Dates comes back as the column dates.
TEST_F(TablesSessionTest, TheOptionDialogsRetrieveFromTheEngineAndDateCodesComeBackAsDates) {
    WriteLogin("TABLES", 1);
    PassTheLogo();
    TablesSession session;
    session.RegisterForms();
    ASSERT_TRUE(session.StartTablesSession(SessionProgramWord));
    GridBook book(SettingsFileName, "", &session);
    book.RegisterForms();
    ui::Form& main = book.Load("");
    EngineExchange* exchange = book.Exchange();
    ASSERT_NE(exchange, nullptr);
    for (const char* command : {"SET FREQ QUARTERLY;", "SET PERIOD 1995Q1 1995Q4;",
                                "SERIES SALES = 1234.5, 2000, 2500.25, -300;"})
        ASSERT_TRUE(exchange->ExecuteEngineCommand(command).Succeeded()) << command;
    driver().ChooseMenu(main, "cmdNew");
    ui::Spread& grid = book.Grid(book.ActiveSlot());
    grid.SetText(1, 2, "SALES");
    const char* quarters[] = {"1995Q1", "1995Q2", "1995Q3", "1995Q4"};
    for (int c = 0; c < 4; ++c)
        grid.SetText(c + 2, 1, quarters[c]);
    // Switched on after the headings are typed, so the dialogs below are what starts the
    // retrieves.
    book.settings().AutoRetrieve = true;
    // Row 3 is still empty. The date code is to go into the heading of the active cell's row, so
    // it is looked for in (1, 3) and not in the active cell.
    grid.SetActiveCell(2, 3);
    driver().OnModal(DateFormatFormName, [this](ui::Form& form) {
        driver().Choose(form.Get<ui::ListBox>("lstFrequency"), "Quarterly");
        driver().Choose(form.Get<ui::ListBox>("lstFormat"), "1980Q4");
        driver().Click(form.Get("btnOK"));
    });
    driver().ChooseMenu(main, "cmdFormatDates");
    EXPECT_EQ(grid.GetText(1, 3), "$Y:4'Q'I");
    // One retrieve brings both the figures for SALES and the texts for the new date row.
    EXPECT_EQ(Trimmed(grid.GetText(2, 2)), "1235");
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(Trimmed(grid.GetText(c + 2, 3)), "1995Q" + std::to_string(c + 1));
    // Cancel retrieves nothing: the cleared values stay away.
    driver().ChooseMenu(main, "cmdClear");
    // Makes sure the figure is gone first; otherwise the check after Cancel would not tell whether
    // a retrieve had run.
    EXPECT_EQ(Trimmed(grid.GetText(2, 2)), "");
    driver().OnModal(TableOptionsFormName,
                     [this](ui::Form& form) { driver().Click(form.Get("btnCancel")); });
    driver().ChooseMenu(main, "cmdOptTable");
    EXPECT_EQ(Trimmed(grid.GetText(2, 2)), "");
    // An entry of the list is chosen but no value is edited: OK by itself is enough to start a
    // retrieve.
    driver().OnModal(TableOptionsFormName, [this](ui::Form& form) {
        driver().Choose(form.Get<ui::ListBox>("lstOption"), "Delimiters");
        driver().Click(form.Get("btnOK"));
    });
    driver().ChooseMenu(main, "cmdOptTable");
    EXPECT_EQ(Trimmed(grid.GetText(2, 2)), "1235");
    // A table marked as modified makes the program ask whether to save it at unload. Clearing the
    // mark avoids a box that nothing here would answer.
    book.Slots().Slot(book.ActiveSlot()).Modified = false;
    main.Unload();
}

TEST_F(TablesSessionTest, EachOptionDialogsOkRetrievesOnceAndCancelNever) {
    GridBook book(SettingsFileName, "");
    book.RegisterForms();
    ui::Form& main = book.Load("");
    RemoteEngine engine;
    fs::create_directories(folder_ / "scratch");
    book.UseEngineLink(engine, {false, true, (folder_ / "scratch").string() + "/"});
    driver().ChooseMenu(main, "cmdNew");
    book.settings().AutoRetrieve = true;
    // A data cell, so that the date and label format dialogs open instead of refusing.
    book.Grid(book.ActiveSlot()).SetActiveCell(3, 3);
    for (const char* menu :
         {"cmdOptTable", "cmdOptRow", "cmdOptColumn", "cmdFormatDates", "cmdFormatLabels"})
        for (const char* button : {"btnCancel", "btnOK"}) {
            // Matches the menu item to the form it opens, since the modal handler is registered by
            // form name and a wrong name would leave the dialog unanswered.
            const std::string form = std::string(menu) == "cmdOptTable"      ? TableOptionsFormName
                                     : std::string(menu) == "cmdOptRow"      ? RowOptionsFormName
                                     : std::string(menu) == "cmdOptColumn"   ? ColumnOptionsFormName
                                     : std::string(menu) == "cmdFormatDates" ? DateFormatFormName
                                                                             : LabelFormatFormName;
            // Emptied for each button, so the count below belongs to this one opening. The script
            // stays empty, and the engine's default answer ends a retrieve after one command.
            engine.sent.clear();
            driver().OnModal(form, [this, button](ui::Form& f) { driver().Click(f.Get(button)); });
            driver().ChooseMenu(main, menu);
            EXPECT_EQ(engine.sent.size(), std::string(button) == "btnOK" ? 1U : 0U)
                << menu << " " << button;
        }
    book.Slots().Slot(book.ActiveSlot()).Modified = false;
    main.Unload();
}

TEST_F(TablesSessionTest, TheFrontEndsTableRequestsArriveOverTheSystemTopic) {
    GridBook book(SettingsFileName, "");
    book.RegisterForms();
    ui::Form& main = book.Load("");
    RemoteEngine engine;
    fs::create_directories(folder_ / "scratch");
    const std::string scratch = (folder_ / "scratch").string() + "/";
    book.UseEngineLink(engine, {false, true, scratch});
    std::string error;
    // The request numbers below go through a real conversation with this server, not through
    // direct calls to the book.
    ASSERT_TRUE(book.ServeTablesTopic(dde::Dde(), error)) << error;
    {
        // The inner block ends the conversation before the server is stopped.
        dde::Conversation front;
        ASSERT_EQ(front.Open(TablesService, TablesTopic), 0) << front.error_text();
        EXPECT_EQ(front.Execute("104,x"), 0);
        // Spaces around the number and the argument do not matter.
        EXPECT_EQ(front.Execute(" 104 , x "), 0);
        // Refused are a known number with an empty or absent argument, numbers that are not served
        // here, and text that is no request at all, including the empty one.
        for (const char* refused : {"104,", "104", "100,a", "103,/etc/passwd", "garbage", ""})
            EXPECT_EQ(front.Execute(refused), dde::ErrorRefused) << refused;
        // A print request whose files the engine does not have: refused, nothing removed there.
        EXPECT_EQ(front.Execute("102,/srv/A.PRI\t/srv/A.TBL"), dde::ErrorRefused);
        engine.files["/srv/NOTE.TXT"] = "x";
        // Here the data file exists but the table file does not. The request needs both, so the
        // one that could be fetched has to stay on the engine.
        engine.files["/srv/B.PRI"] = "1";
        EXPECT_EQ(front.Execute("105,/srv/B.PRI\t/srv/MISSING.TBL\tbook\tS\t1\t1"),
                  dde::ErrorRefused);
        EXPECT_TRUE(engine.erased.empty());
        EXPECT_EQ(engine.files.count("/srv/B.PRI"), 1u);

        // A print request whose files arrive: the table is filled from the data, printed and
        // its window closed; the engine's copies go once both arrived.
        UseStandInPrinter();
        TableDocument table;
        table.Row(1, 1).Expression = "REVENUE";
        table.Row(1, 1).DateGroup = 1;
        table.Column(1, 1).Expression = "2001";
        table.Column(1, 1).LabelGroup = 1;
        // The check on the printed text looks for the row's name, so the headings have to be
        // printed along with the figures.
        table.Page.PrintDatesLabels = true;
        // The table is written to disk by the program's own writer and its bytes are then put
        // among the engine's files, so the request receives a genuine table file.
        const fs::path written = folder_ / "P.TBL";
        ASSERT_TRUE(WriteTableFile(table, written.string(), false).ok);
        std::ifstream in(written, std::ios::binary);
        engine.files["/srv/P.TBL"] = {std::istreambuf_iterator<char>(in), {}};
        engine.files["/srv/P.PRI"] = "4321.5\r\n";
        // The request is answered after the printing, so the job can be read as soon as this
        // returns.
        EXPECT_EQ(front.Execute("102,/srv/P.PRI\t/srv/P.TBL"), 0);
        EXPECT_EQ(engine.erased, (std::vector<std::string>{"/srv/P.PRI", "/srv/P.TBL"}));
        const std::string printed = JobText(0);
        EXPECT_NE(printed.find("REVENUE"), std::string::npos) << printed;
        // The figure is printed as the data file carries it, with its decimal.
        EXPECT_NE(printed.find("4321.5"), std::string::npos) << printed;
        // Slot 0 means that the window opened for the print is closed again.
        EXPECT_EQ(book.ActiveSlot(), 0);

        // A table file that is no table: refused, no window left behind, nothing printed.
        engine.files["/srv/Q.TBL"] = "not a table";
        engine.files["/srv/Q.PRI"] = "1\r\n";
        EXPECT_EQ(front.Execute("102,/srv/Q.PRI\t/srv/Q.TBL"), dde::ErrorRefused);
        EXPECT_EQ(book.ActiveSlot(), 0);
        // Jobs are counted from 0 and the good request made job 0, so a second print would have
        // shown up as job 1.
        EXPECT_TRUE(JobText(1).empty());
    }
    dde::Dde().StopServer();
    main.Unload();
}

TEST_F(TablesSessionTest, SaveListStoresTheRowsAsOneItemEach) {
    WriteLogin("TABLES", 1);
    PassTheLogo();
    TablesSession session;
    session.RegisterForms();
    ASSERT_TRUE(session.StartTablesSession(SessionProgramWord));
    GridBook book(SettingsFileName, "", &session);
    book.RegisterForms();
    ui::Form& main = book.Load("");
    driver().ChooseMenu(main, "cmdNew");
    ui::Spread& grid = book.Grid(book.ActiveSlot());
    // Two ordinary expressions, a heading code, a text with a semicolon and quotes, and a lone
    // equals sign. They land in rows 2 to 6, and three of the five are expected in the stored
    // list.
    const char* rows[] = {"GDP", "LOG(GDP)", "$LABEL", "A;SYSTEM 'touch pwned'", "="};
    for (int r = 0; r < 5; ++r)
        grid.SetText(1, r + 2, rows[r]);

    // A blank name is refused before anything is sent.
    driver().OnModal(SaveListFormName, [this](ui::Form& form) {
        // Both answers are queued just before the click that needs them. The dialog has to survive
        // the first refusal, so that the name can be typed and OK tried again.
        driver().AnswerBox(platform::AnswerOk, "A list name is required.");
        driver().Click(form.Get("btnOK"));
        EXPECT_TRUE(form.loaded());
        driver().Type(form.Get("txtList"), "MYLIST");
        driver().AnswerBox(platform::AnswerOk, "List stored to bank.");
        driver().Click(form.Get("btnOK"));
    });
    driver().ChooseMenu(main, "cmdSaveList");

    char members[4096] = {};
    std::int16_t count = 0;
    std::int16_t status = 0;
    // Reads the list back from the engine through the session's handle, independently of the book.
    // The call's own result and the status are checked separately.
    ASSERT_EQ(
        SrvEnumList(&session.session()->Handle, "MYLIST", sizeof members, members, &count, &status),
        0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(count, 3) << members;
    EXPECT_NE(std::string(members).find("LOG(GDP)"), std::string::npos) << members;
    // The row with the semicolon must be stored as text. Had its second half run as a command, the
    // file would have appeared in the work folder.
    EXPECT_FALSE(fs::exists(work_ / "pwned"));
    main.Unload();
}

TEST_F(TablesSessionTest, SaveSeriesStoresTheChosenTypedRowsInTheEngine) {
    WriteLogin("TABLES", 1);
    PassTheLogo();
    TablesSession session;
    session.RegisterForms();
    ASSERT_TRUE(session.StartTablesSession(SessionProgramWord));
    GridBook book(SettingsFileName, "", &session);
    book.RegisterForms();
    ui::Form& main = book.Load("");
    EngineExchange* exchange = book.Exchange();
    ASSERT_NE(exchange, nullptr);
    for (const char* command : {"SET FREQ QUARTERLY;", "SET PERIOD 1995Q1 1995Q4;"})
        ASSERT_TRUE(exchange->ExecuteEngineCommand(command).Succeeded()) << command;
    driver().ChooseMenu(main, "cmdNew");
    ui::Spread& grid = book.Grid(book.ActiveSlot());
    grid.SetText(1, 2, "NEWS");
    grid.SetText(1, 3, "LEFTOUT");
    grid.SetText(1, 4, "LOG(NEWS)");
    const char* quarters[] = {"1995Q1", "1995Q2", "1995Q3", "1995Q4"};
    // These cover a thousands separator and parentheses, two ways of writing a number that the
    // engine's command would not take as they stand.
    const char* typed[] = {"10", "1,020.5", "(30)", "40"};
    for (int c = 0; c < 4; ++c) {
        grid.SetText(c + 2, 1, quarters[c]);
        grid.SetText(c + 2, 2, typed[c]);
        // LEFTOUT gets complete values too, so it is left out because it was not chosen and not
        // for want of data.
        grid.SetText(c + 2, 3, "7");
    }
    driver().OnModal(SaveSeriesFormName, [this](ui::Form& form) {
        auto& list = form.Get<ui::ListBox>("lstSeries");
        // Three rows are filled in but two are offered: LOG(NEWS) is an expression and not a name
        // to store under.
        ASSERT_EQ(list.list_count(), 2);
        EXPECT_EQ(form.Get("lblStatus").caption, "Select one or more series");
        // OK with nothing selected is answered by a box and leaves the dialog open for a second
        // try.
        driver().AnswerBox(platform::AnswerOk, "No series selected");
        driver().Click(form.Get("btnOK"));
        list.SetSelected(0, true);
        driver().AnswerBox(platform::AnswerOk, "Selected series saved");
        driver().Click(form.Get("btnOK"));
    });
    driver().ChooseMenu(main, "cmdSaveSeries");
    const int slot = book.ActiveSlot();
    // Saving changes the engine and not the table; grid row 3 is row 2 in the table's own count.
    EXPECT_EQ(book.Slots().Slot(slot).Table->Row(1, 2).Expression, "LEFTOUT");

    ASSERT_TRUE(exchange->ExecuteEngineCommand("DISPLAY NEWS;").Succeeded());
    // The engine's output for the last command is kept in this file, so it has to be read before
    // the next command replaces it.
    std::ifstream in(exchange->settings().Scratch + LastCommandFile, std::ios::binary);
    const std::string shown{std::istreambuf_iterator<char>(in), {}};
    // Thousands separators dropped; parentheses are no minus sign where the row shows none so.
    EXPECT_NE(shown.find("10.00    1020.50      30.00      40.00"), std::string::npos) << shown;
    EXPECT_FALSE(fs::exists(exchange->settings().Scratch + SaveSeriesScratch));
    // The series left out was not stored.
    exchange->ExecuteEngineCommand("DISPLAY LEFTOUT;");
    // The result of the command before is not checked, because it is expected to fail; the message
    // in its output is the proof.
    std::ifstream left(exchange->settings().Scratch + LastCommandFile, std::ios::binary);
    const std::string leftShown{std::istreambuf_iterator<char>(left), {}};
    EXPECT_NE(leftShown.find("Cannot find: LEFTOUT"), std::string::npos) << leftShown;
    main.Unload();
}

TEST_F(TablesSessionTest, ObeyRunsACommandFileAndListsItsTableRequests) {
    WriteLogin("TABLES", 1);
    PassTheLogo();
    TablesSession session;
    session.RegisterForms();
    ASSERT_TRUE(session.StartTablesSession(SessionProgramWord));
    GridBook book(SettingsFileName, "", &session);
    book.RegisterForms();
    ui::Form& main = book.Load("");
    UseStandInPrinter();
    TableDocument table;
    table.Row(1, 1).Expression = "SALES";
    table.Row(1, 1).DateGroup = 1;
    table.Column(1, 1).Expression = "1995Q1";
    table.Column(1, 1).LabelGroup = 1;
    table.Page.PrintDatesLabels = true;
    // Written to the work folder under the bare name that the command file uses.
    ASSERT_TRUE(WriteTableFile(table, (work_ / "SAMPLE.TBL").string(), false).ok);
    std::ofstream((work_ / "RUN.CMD").string(), std::ios::binary)
        << "SET FREQ QUARTERLY;\r\nSET PERIOD 1995Q1 1995Q4;\r\n"
        << "SERIES SALES = 1, 2, 3, 4;\r\nTABLE USING SAMPLE.TBL PRITYPE=0;\r\n";

    driver().OnModal(ObeyFormName, [this](ui::Form& form) {
        // The result lists stay hidden until a run has filled them.
        EXPECT_FALSE(form.Get("lstPrintFailed").visible);
        // The first click comes without a file name; the dialog reports that and remains usable.
        driver().AnswerBox(platform::AnswerOk, "Obey filename is missing");
        driver().Click(form.Get("btnRun"));
        driver().Type(form.Get("txtObey"), (work_ / "RUN.CMD").string());
        driver().Click(form.Get("btnRun"));
        EXPECT_EQ(form.Get("lblStatus").caption, "No Errors")
            << form.Get<ui::TextBox>("txtOutput").text();
        EXPECT_TRUE(form.Get("lstPrintFailed").visible);
        // The table the command file prints was filled and printed here.
        EXPECT_EQ(form.Get("lblPrintLoaded").caption, "Print 1")
            << form.Get<ui::TextBox>("txtOutput").text();
        EXPECT_EQ(form.Get("lblPrintFailed").caption, "Failed 0");
        EXPECT_EQ(form.Get("lblExcelLoaded").caption, "Excel 0");
        auto& loaded = form.Get<ui::ListBox>("lstPrintLoaded");
        ASSERT_EQ(loaded.list_count(), 1);
        // The list shows the table file's name without its extension and in lower case.
        EXPECT_EQ(loaded.List(0), "sample");
        EXPECT_NE(form.Get<ui::TextBox>("txtOutput").text().find("SERIES SALES"), std::string::npos)
            << form.Get<ui::TextBox>("txtOutput").text();
        driver().Click(form.Get("btnClose"));
    });
    driver().ChooseMenu(main, "cmdObey");
    // The run minimises the main window; the workbook test below unticks chkMinimize to avoid
    // that.
    EXPECT_EQ(main.window_state(), ui::WindowMinimized);
    const std::string printed = JobText(0);
    EXPECT_NE(printed.find("SALES"), std::string::npos) << printed;
    EXPECT_NE(printed.find("1995Q1"), std::string::npos) << printed;
    // The print's window is gone again.
    EXPECT_EQ(book.ActiveSlot(), 0);
    main.Unload();
}

// The engine's TABLE command with the workbook kinds: 105 writes the formatted table into the
// workbook at the requested cell, 106 values only; an Obey run counts them and quits the
// spreadsheet it started.
TEST_F(TablesSessionTest, TheEnginesWorkbookRequestsWriteTheTableIntoAWorkbook) {
    ::setenv("QUORIN_CLASSES", (folder_ / "classes.ini").c_str(), 1);
    std::string error;
    // QUORIN_CLASSES was pointed into the test's folder before this, so the registration does not
    // land in the user's own settings.
    ASSERT_EQ(com::RegisterServerLibrary(QUORIN_EXCELHOST, false, &error), 0) << error;
    WriteLogin("TABLES", 1);
    PassTheLogo();
    TablesSession session;
    session.RegisterForms();
    ASSERT_TRUE(session.StartTablesSession(SessionProgramWord));
    GridBook book(SettingsFileName, "", &session);
    book.RegisterForms();
    ui::Form& main = book.Load("");
    // No waiting between attempts, which keeps the test short.
    book.excel().pause_milliseconds = 0;
    EngineExchange* exchange = book.Exchange();
    ASSERT_NE(exchange, nullptr);
    TableDocument table = excel_test::FormattedTable("SALES");
    ASSERT_TRUE(WriteTableFile(table, (work_ / "FMT.TBL").string(), false).ok);
    for (const char* command : {"SET FREQ QUARTERLY;", "SET PERIOD 1995Q1 1997Q2;",
                                "SERIES SALES = 1, 2, 3, 4, 5, 6, 7, 8, 9, 10;"})
        ASSERT_TRUE(exchange->ExecuteEngineCommand(command).Succeeded()) << command;

    ExchangeOutcome out = exchange->ExecuteEngineCommand(
        "TABLE USING FMT.TBL PRITYPE=5 WORKBOOK=OUT.XLS SHEET='Data' ROW=2 COL=3;");
    EXPECT_TRUE(out.Succeeded()) << out.Mode;
    const std::string workbook = (work_ / "OUT.XLS").string();
    ASSERT_TRUE(fs::exists(workbook)) << LastOutputText(exchange->ScratchPath(LastCommandFile));
    // The request's window and workbook are gone again; the spreadsheet waits minimised.
    EXPECT_EQ(book.ActiveSlot(), 0);
    // The spreadsheet is looked up as a running object, which shows that it stays open between
    // requests although its workbook is closed.
    com::DispatchPtr app = com::GetObject(ExcelProgId).value.object();
    ASSERT_TRUE(app);
    EXPECT_EQ(app->Get("WindowState").value.int_value(), ExcelMinimized);
    EXPECT_EQ(app->Get("Workbooks").value.object()->Get("Count").value.int_value(), 0);
    // No ROW or COL is given, so the table begins at the first cell of the sheet.
    out = exchange->ExecuteEngineCommand(
        "TABLE USING FMT.TBL PRITYPE=6 WORKBOOK=OUT.XLS SHEET='Plain';");
    EXPECT_TRUE(out.Succeeded()) << out.Mode;
    using excel_test::Columns;
    using excel_test::Rows;
    // The table starts at row 2 and column 3, so its last row is 2 + Rows - 1 = 1 + Rows and its
    // last column 3 + Columns - 1 = 2 + Columns. Reading from (1, 1) takes in the border above and
    // to the left.
    const excel_test::SheetCells formatted =
        excel_test::ReadWorkbook(workbook, "Data", 1, 1, 1 + Rows, 2 + Columns);
    excel_test::ExpectTableAt(table, formatted, 2, 3, true);
    // Lies outside the written block and has to stay empty.
    EXPECT_EQ(formatted.cells.at({1, 3}).value, "");
    const excel_test::SheetCells plain =
        excel_test::ReadWorkbook(workbook, "Plain", 1, 1, Rows, Columns);
    excel_test::ExpectTableAt(table, plain, 1, 1, false);

    // A batch run: its Excel requests are listed, and the spreadsheet it used goes at the end.
    std::ofstream((work_ / "XL.CMD").string(), std::ios::binary)
        << "TABLE USING FMT.TBL PRITYPE=6 WORKBOOK=BATCH.XLS SHEET='S';\r\n";
    driver().OnModal(ObeyFormName, [this](ui::Form& form) {
        form.Get<ui::TextBox>("txtObey").SetText((work_ / "XL.CMD").string());
        form.Get<ui::CheckBox>("chkMinimize").SetValue(false);
        driver().Click(form.Get("btnRun"));
        EXPECT_EQ(form.Get("lblExcelLoaded").caption, "Excel 1")
            << form.Get<ui::TextBox>("txtOutput").text();
        EXPECT_EQ(form.Get("lblExcelFailed").caption, "Failed 0");
        auto& loaded = form.Get<ui::ListBox>("lstExcelLoaded");
        ASSERT_EQ(loaded.list_count(), 1);
        EXPECT_EQ(loaded.List(0), "batch");
        driver().Click(form.Get("btnClose"));
    });
    driver().ChooseMenu(main, "cmdObey");
    EXPECT_TRUE(fs::exists(work_ / "BATCH.XLS"));
    // Error 429 is Automation's answer when no such object is available: the spreadsheet was
    // closed with the run, whereas after the single requests above it was still there.
    EXPECT_EQ(com::GetObject(ExcelProgId).number(), 429);
    main.Unload();
    ::unsetenv("QUORIN_CLASSES");
}

TEST_F(TablesSessionTest, TheObjectSelectorPutsSeriesNamesAndListMembersIntoATable) {
    WriteLogin("TABLES", 1);
    PassTheLogo();
    TablesSession session;
    session.RegisterForms();
    ASSERT_TRUE(session.StartTablesSession(SessionProgramWord));
    GridBook book(SettingsFileName, "", &session);
    book.RegisterForms();
    ui::Form& main = book.Load("");
    EngineExchange* exchange = book.Exchange();
    ASSERT_NE(exchange, nullptr);
    // LOG(GDP) is quoted so that the list takes it as one member; the quotes must be gone when it
    // reaches the grid.
    for (const char* command :
         {"SERIES GDP = 1, 2;", "SERIES CPI = 3, 4;", "LIST L1 = GDP, 'LOG(GDP)', CPI;"})
        ASSERT_TRUE(exchange->ExecuteEngineCommand(command).Succeeded()) << command;
    driver().ChooseMenu(main, "cmdNew");
    const int slot = book.ActiveSlot();
    ui::Spread& grid = book.Grid(slot);
    // Gives an empty text when nothing is selected, so that a comparison fails plainly instead of
    // reading entry -1.
    const auto selected = [](ui::Form& form, const char* combo) {
        auto& list = form.Get<ui::ListBox>(combo);
        return list.list_index() < 0 ? std::string() : list.List(list.list_index());
    };

    // Series: several of them, with their version, from the active row down.
    grid.SetActiveCell(1, 4);
    driver().OnModal("ObjSelector", [&](ui::Form& form) {
        EXPECT_EQ(form.help_context_id, SelectorHelpContext);
        EXPECT_EQ(selected(form, "cmbType"), "Series");
        // The caller fixes the kind of object, so the user cannot switch to lists here.
        EXPECT_FALSE(form.Get("cmbType").enabled());
        EXPECT_TRUE(form.Get("lstObject", 1).visible) << "several series may be chosen";
        EXPECT_EQ(form.Get<ui::CheckBox>("chkBank").value(), 0);
        EXPECT_EQ(form.Get<ui::CheckBox>("chkVersion").value(), 1);
        driver().Click(form.Get("btnFind"));
        // GDP and CPI; the list L1 is of another type and is not counted.
        EXPECT_EQ(form.Get("lblStatus").caption, "2 Objects found");
        auto& list = form.Get<ui::ListBox>("lstObject", 1);
        list.SetSelected(0, true);
        list.SetSelected(1, true);
        driver().Click(form.Get("btnOK"));
    });
    driver().ChooseMenu(main, "cmdGetNames");
    // The names come in alphabetical order and not in that of their creation. The version box is
    // ticked and the bank box is not, hence CPI.A without a bank in front.
    EXPECT_EQ(grid.GetText(1, 4), "CPI.A");
    EXPECT_EQ(grid.GetText(1, 5), "GDP.A");
    // Grid row 4 is row 3 of the table, because the heading row is not counted. The name has to
    // reach the table's definition as well as the visible cell.
    EXPECT_EQ(book.Slots().Slot(slot).Table->Row(1, 3).Expression, "CPI.A");
    EXPECT_TRUE(book.Slots().Slot(slot).Modified);

    // Cancel changes nothing.
    grid.SetActiveCell(1, 10);
    driver().OnModal("ObjSelector", [&](ui::Form& form) { driver().Click(form.Get("btnCancel")); });
    driver().ChooseMenu(main, "cmdGetNames");
    EXPECT_EQ(grid.GetText(1, 10), "");

    // A list's members, each without its quotes, from the active row down.
    grid.SetActiveCell(1, 8);
    driver().OnModal("ObjSelector", [&](ui::Form& form) {
        EXPECT_EQ(selected(form, "cmbType"), "List");
        EXPECT_TRUE(form.Get("lstObject", 0).visible) << "one list";
        EXPECT_EQ(form.Get<ui::CheckBox>("chkBank").value(), 1);
        driver().Click(form.Get("btnFind"));
        EXPECT_EQ(form.Get("lblStatus").caption, "1 Objects found");
        // Nothing is selected by hand: the one list found is taken.
        driver().Click(form.Get("btnOK"));
    });
    driver().ChooseMenu(main, "cmdGetList");
    EXPECT_EQ(grid.GetText(1, 8), "GDP");
    EXPECT_EQ(grid.GetText(1, 9), "LOG(GDP)");
    EXPECT_EQ(grid.GetText(1, 10), "CPI");
    EXPECT_EQ(book.Slots().Slot(slot).Table->Row(1, 8).Expression, "LOG(GDP)");

    // A list gone from the bank by the time its members are asked for is reported.
    grid.SetActiveCell(1, 20);
    // The list is deleted between Find and OK, so the selector returns a name that no longer
    // exists and the failure shows when its members are read.
    driver().OnModal("ObjSelector", [&](ui::Form& form) {
        driver().Click(form.Get("btnFind"));
        ASSERT_TRUE(exchange->ExecuteEngineCommand("DELETE LIST L1;").Succeeded());
        driver().Click(form.Get("btnOK"));
    });
    driver().AnswerBox(platform::AnswerOk, "Not Found.");
    driver().ChooseMenu(main, "cmdGetList");
    EXPECT_EQ(grid.GetText(1, 20), "");
    // Stores the list again, since the next part needs one to find.
    ASSERT_TRUE(exchange->ExecuteEngineCommand("LIST L1 = GDP, CPI;").Succeeded());

    // Save List's Index names the list to store into.
    driver().OnModal(SaveListFormName, [&](ui::Form& form) {
        EXPECT_TRUE(form.Get("btnIndex").enabled());
        // The selector opens from inside the first dialog, so its handler is registered there,
        // ahead of the click that opens it.
        driver().OnModal("ObjSelector", [&](ui::Form& selector) {
            driver().Click(selector.Get("btnFind"));
            driver().Click(selector.Get("btnOK"));
        });
        driver().Click(form.Get("btnIndex"));
        // The text holds the bank, the name and then a version. The version is left open in the
        // check, as the list has been stored more than once.
        EXPECT_EQ(form.Get<ui::TextBox>("txtList").text().rfind("WORK:L1.", 0), 0u);
        driver().Click(form.Get("btnCancel"));
    });
    driver().ChooseMenu(main, "cmdSaveList");
    // The table was changed above, so unloading asks about saving; answering No lets the test end
    // without a file dialog.
    driver().AnswerBox(platform::AnswerNo, "Save?");
    main.Unload();
}

// A wait dialog that only counts what the wait asks of it.
class CountingWait : public client::WaitView {
  public:
    bool Open(SrvWindow) override {
        ++opened;
        return true;
    }
    void Show() override { ++shown; }
    void Hide() override { ++hidden; }
    // Always false, so the wait gets no news from the user interface and ends with the engine's
    // step.
    bool Pump() override { return false; }
    int opened = 0, shown = 0, hidden = 0;
};

TEST_F(TablesSessionTest, EachEngineStepWaitsUnderTheWaitDialog) {
    WriteLogin("TABLES", 1);
    PassTheLogo();
    TablesSession session;
    session.RegisterForms();
    ASSERT_TRUE(session.StartTablesSession(SessionProgramWord));
    GridBook book(SettingsFileName, "", &session);
    book.RegisterForms();
    ui::Form& main = book.Load("");
    EngineExchange* exchange = book.Exchange();
    ASSERT_NE(exchange, nullptr);
    CountingWait wait;
    // The previous view is kept and put back below, because wait is a local and must not stay
    // installed after the test.
    client::WaitView* previous = client::SetWaitView(&wait);
    // A second passes on every look at the clock: a step that waits at all shows the dialog.
    std::int64_t now = 0;
    // The first look gives 1000, the next 2000 and so on, so a short real wait already counts as
    // seconds. The function refers to the local now and is taken out again before the test ends.
    client::SetWaitClock([&now] { return now += 1000; }, 1);
    // The result is stored and checked later: an ASSERT that failed here would return with the
    // test's clock and view still installed.
    const bool done = exchange->ExecuteEngineCommand("SYSTEM 'sleep 0.2';").Succeeded();
    client::SetWaitClock({}, 0);
    client::SetWaitView(previous);
    EXPECT_TRUE(done);
    EXPECT_GE(wait.opened, 1);
    EXPECT_GE(wait.shown, 1);
    // Compared with opened and not with shown, because a wait may end before its dialog was due to
    // appear.
    EXPECT_EQ(wait.hidden, wait.opened) << "every wait ends with its step";
    main.Unload();
}

}  // namespace
}  // namespace quorin::tables
