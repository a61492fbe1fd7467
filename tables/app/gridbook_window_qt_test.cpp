// The tables program's windows as real windows: the Qt backend on an X server of the test's
// own (xvfb-run). The headless flows run again: two tables open in the main window, a cell typed
// as the user types it, the table saved; the main window is saved as a PNG, and so is the
// session window over a real engine, its editors disabled, a table the engine filled, and the
// object selector that puts series names into it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "dialogs/zolt32t/print_preview.h"
#include "gfx_lsan_suppressions.h"
#include "platform/com/registry.h"
#include "platform/profile/profile.h"
#include "platform/ui/control.h"
#include "platform/ui/form.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/qt/qt_backend.h"
#include "platform/ui/qt/real_window_test_util.h"
#include "platform/ui/spread.h"
#include "platform/ui/ui_app.h"
#include "tables/app/excel_test_util.h"
#include "tables/app/gridbook_window.h"
#include "tables/app/tables_session.h"
#include "tables/core/table_file.h"
#include "ui_qt_lsan_suppressions.h"

// The process-wide caches of Qt and of the fonts the preview draws its pages with.
extern "C" const char* __lsan_default_suppressions() {
    // The string is static because the caller keeps the returned pointer after this function ends.
    // The two lists are joined with nothing between them, so the first has to end with its own
    // line break; otherwise its last entry and the first of the second list would run together.
    static const std::string both = std::string(kUiQtLsanSuppressions) + kGfxLsanSuppressions;
    return both.c_str();
}

namespace quorin::tables {
namespace {

namespace fs = std::filesystem;

// Handed to RunRealWindowTests by main and dereferenced without a check by the helpers and tests
// below, so they depend on being run through that main.
ui::QtBackend* qt_backend = nullptr;

// Gives the path only and writes nothing. Two pictures under one name share one path, so a second
// view of the same form needs a name of its own, as "frmPrintSetup_margins" beside
// "frmPrintSetup".
std::string Picture(const std::string& name) {
    return std::string(QUORIN_GRIDBOOK_QT_OUTPUT) + "/" + name + ".png";
}

// Window system events arrive later than the call that causes them, so the tests settle after
// showing, clicking or typing and before they read a widget or take its picture.
void Settle() {
    ui::testing::PumpAndSettle(*qt_backend);
}

// Load puts SALES into slot 1 and OpenTableFile puts COSTS into slot 2. The typing then goes to
// COSTS through real clicks and keys, and the saved file is read back to show that the text
// travelled from widget to grid to document to disk.
TEST(GridBookQt, TheMainWindowWithTwoTablesTakesTypingAndSaves) {
    const fs::path folder =
        fs::temp_directory_path() / ("gridbook_qt_" + std::to_string(::getpid()));
    // The process id keeps parallel runs apart, but ids come round again, so whatever an earlier
    // process left under the same name is removed first.
    fs::remove_all(folder);
    fs::create_directories(folder);
    // Environment and current folder belong to the whole process. They are set before the GridBook
    // exists, so its settings lookup and the bare name "sales" resolve inside this folder.
    setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    ASSERT_EQ(::chdir(folder.c_str()), 0);
    for (const char* name : {"SALES", "COSTS"}) {
        TableDocument doc;
        doc.Row(1, 1).Expression = name;
        doc.Row(1, 2).Expression = "=";
        doc.Column(1, 1).Expression = "1995";
        doc.Column(1, 2).Expression = "1996";
        // Document cells are (row, column) counted without the headings: 12 stands in the "=" row
        // under 1995. The grid puts the headings in its first row and column, so the same cell is
        // one further down and to the right there.
        doc.Cell(2, 1).Value = 12;
        doc.Cell(1, 2).Text = "note";
        doc.Cell(1, 2).TextEntered = true;
        doc.Cell(1, 2).Format.Bold = true;
        ASSERT_TRUE(
            WriteTableFile(doc, (folder / (std::string(name) + ".TBL")).string(), false).ok);
    }
    // The application object is shared by the tests in this process. It is emptied first and then
    // given the backend, before a form is loaded.
    ui::App().Reset();
    ui::App().SetBackend(qt_backend);
    {
        // The inner block ends the book's life before the backend is taken away below; its windows
        // need the backend while they exist.
        GridBook book((folder / "TABLES.INI").string(), "");
        book.RegisterForms();
        ui::Form& main = book.Load("sales");
        main.Show();
        main.Activate();
        Settle();
        ASSERT_TRUE(book.OpenTableFile((folder / "COSTS.TBL").string()));
        Settle();
        ASSERT_EQ(book.Slots().OpenCount(), 2);
        ui::Form& costs = *book.DocumentWindow(2);
        ui::Spread& grid = book.Grid(2);
        // WidgetCell and SendCellClick take row then column, while the grid's own GetText and
        // SetText take column then row. Here that is row 2, column 1: the label of the first data
        // row.
        EXPECT_EQ(qt_backend->WidgetCell(grid, 2, 1), "COSTS");
        // Typed as a user would, through the window system.
        qt_backend->SendCellClick(grid, 4, 3);
        Settle();
        qt_backend->SendText(costs, "Typed");
        qt_backend->SendKey(costs, ui::KeyReturn);
        Settle();
        // The click went to row 4, column 3, which GetText names as (3, 4).
        EXPECT_EQ(grid.GetText(3, 4), "Typed");
        EXPECT_TRUE(qt_backend->Screenshot(main, Picture("MDIMain")));
        // Checked before the save, while the typed change is still pending. The active slot
        // matters as well, because the Save command works on the active document and COSTS has to
        // be the one written.
        EXPECT_TRUE(book.Slots().Slot(2).Modified);
        EXPECT_EQ(book.ActiveSlot(), 2);
        main.Get<ui::Menu>("cmdSave").UserChoose();
        // A fresh document filled from disk, so the checks cannot pass on what the window still
        // holds in memory. Grid row 4, column 3 comes back as data cell (3, 2).
        TableDocument back;
        ASSERT_TRUE(ReadTableFile((folder / "COSTS.TBL").string(), {}, back).ok);
        EXPECT_EQ(back.Cell(3, 2).Text, "Typed");
        // A word typed into a row that takes numbers keeps no text.
        EXPECT_EQ(back.Cell(2, 1).Value, 12);
        EXPECT_EQ(back.Cell(1, 2).Text, "note");
        ui::App().UnloadAll();
    }
    ui::App().SetBackend(nullptr);
    ui::App().Reset();
    // The process steps out of the folder before deleting it, so that its current folder does not
    // become one that no longer exists.
    ASSERT_EQ(::chdir(fs::temp_directory_path().c_str()), 0);
    fs::remove_all(folder);
}

// The table dialogs as real windows over a table with two label groups; each is pictured.
TEST(GridBookQt, TheTableDialogsAndATableWithTwoGroups) {
    const fs::path folder =
        fs::temp_directory_path() / ("gridbook_qt_dialogs_" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    ASSERT_EQ(::chdir(folder.c_str()), 0);
    TableDocument doc;
    doc.Header.LabelGroupCount = 2;
    doc.Row(1, 1).Expression = "GDP";
    doc.Row(1, 2).Expression = "CPI";
    doc.Row(1, 3).Expression = "=r1+r2";
    doc.Row(2, 1).Expression = "EXPORTS";
    doc.Row(2, 2).Expression = "IMPORTS";
    doc.Column(1, 1).Expression = "1995";
    doc.Column(1, 2).Expression = "1996";
    doc.Cell(1, 1).Border = {15, 1};
    doc.Cell(2, 2).Format.Bold = true;
    doc.SetCellBackColor(2, 2, 0x80FFFF);
    doc.Header.Notes = "Quarterly sales\r\nsecond line\r\n";
    ASSERT_TRUE(WriteTableFile(doc, (folder / "SALES.TBL").string(), false).ok);
    ui::App().Reset();
    ui::App().SetBackend(qt_backend);
    {
        GridBook book((folder / "TABLES.INI").string(), "");
        book.RegisterForms();
        ui::Form& main = book.Load("sales");
        main.Show();
        Settle();
        ASSERT_EQ(book.ActiveSlot(), 1);
        ui::Spread& grid = book.Grid(1);
        // The corner steps to the second label group.
        grid.sheet_events.Click(1, 1);
        Settle();
        EXPECT_EQ(qt_backend->WidgetCell(grid, 2, 1), "EXPORTS");
        EXPECT_EQ(grid.GetText(1, 1), "Labels 2:2 \\ Dates 1:1");
        EXPECT_TRUE(qt_backend->Screenshot(main, Picture("TwoGroups")));
        // The headless flows as real modal windows: the menu opens the dialog, the user's
        // choices and OK close it, and the table follows.
        const auto runModal = [&main](const char* menu, const char* name,
                                      const std::function<void(ui::Form&)>& act) {
            // UserChoose does not return while the modal dialog is open, so the dialog has to be
            // worked from a timer that fires inside its event loop. The lambda holds these locals
            // by reference, which is sound because the timer dies with them when this call
            // returns.
            bool acted = false;
            QTimer timer;
            timer.setInterval(50);
            QObject::connect(&timer, &QTimer::timeout, [&] {
                ui::Form* form = ui::testing::ShownForm(*qt_backend, name);
                if (acted || form == nullptr) return;
                // Set before Settle, because Settle handles events and the timer can fire again
                // inside it; a later mark would let the choices be made twice.
                acted = true;
                Settle();
                // The action has to close the dialog itself, as the OK click does in the calls
                // below. Otherwise UserChoose would never come back.
                act(*form);
            });
            timer.start();
            main.Get<ui::Menu>(menu).UserChoose();
            timer.stop();
            // False when the dialog never appeared, so a menu command that opens nothing fails the
            // test instead of passing unnoticed.
            return acted;
        };
        // Column 3, row 5: a row that has no label in the group now shown. The dialog writes its
        // result into the label column of the active row, hence the check of (1, 5).
        grid.SetActiveCell(3, 5);
        EXPECT_TRUE(runModal("cmdFormatDates", DateFormatFormName, [](ui::Form& form) {
            // The format chosen for the first frequency has to survive the move to the second. The
            // label then holds both parts, "@QY:4'Q'I" and "@MN:3,Y:2", behind one "$" and with
            // "/" between them.
            form.Get<ui::ListBox>("lstFrequency").UserChoose(2);
            form.Get<ui::ListBox>("lstFormat").UserChoose(4);
            form.Get<ui::ListBox>("lstFrequency").UserChoose(4);
            form.Get<ui::ListBox>("lstFormat").UserChoose(9);
            form.Get("btnOK").UserClick();
        }));
        EXPECT_EQ(grid.GetText(1, 5), "$@QY:4'Q'I/@MN:3,Y:2");
        grid.SetSelection(2, 2, 3, 3);
        EXPECT_TRUE(runModal("cmdBorders", BorderFormName, [](ui::Form& form) {
            form.Get("optSides", 2).UserClick();
            form.Get("optStyle", 1).UserClick();
            form.Get("btnOK").UserClick();
        }));
        // The block's opposite corners get different sides: 5 is 1+4 and 10 is 2+8, with no bit in
        // common, and together they make 15. A cell without a border style counts as 0 and fails
        // the check.
        EXPECT_EQ(grid.CellStyle(2, 2).border_sides.value_or(0), 5);
        EXPECT_EQ(grid.CellStyle(3, 3).border_sides.value_or(0), 10);
        grid.SetActiveCell(3, 5);
        for (const char* name :
             {GroupsFormName, DateFormatFormName, LabelFormatFormName, RowOptionsFormName,
              ColumnOptionsFormName, TableOptionsFormName, FontFormName, ColorsFormName,
              BorderFormName, EditFormName, FindFormName, ReplaceFormName, NotesFormName,
              BrowseFormName, DisplaySetupFormName}) {
            // Loaded directly and shown modeless, so Show returns at once and no timer is needed.
            // Nothing is confirmed here, and each dialog is unloaded before the next one loads.
            ui::Form& dialog = ui::App().LoadForm(name);
            if (std::string(name) == DateFormatFormName)
                dialog.Get<ui::ListBox>("lstFrequency").SetListIndex(2);
            if (std::string(name) == BorderFormName) {
                dialog.Get<ui::OptionButton>("optSides", 2).SetValue(true);
                dialog.Get<ui::OptionButton>("optStyle", 1).SetValue(true);
            }
            dialog.Show();
            Settle();
            EXPECT_TRUE(qt_backend->Screenshot(dialog, Picture(name))) << name;
            dialog.Unload();
        }
        // Closing a changed document asks the user about saving. The mark is cleared by hand
        // because nobody is there to answer the question during the unload.
        book.Slots().Slot(1).Modified = false;
        main.Unload();
        ui::App().UnloadAll();
    }
    ui::App().SetBackend(nullptr);
    ui::App().Reset();
    ASSERT_EQ(::chdir(fs::temp_directory_path().c_str()), 0);
    fs::remove_all(folder);
}

// One engine session serves the whole test: its own window is pictured first, then a GridBook uses
// it to retrieve a table and to offer series names. The session is ended last, after the main
// window is gone.
TEST(GridBookQt, TheSessionWindowOverARealEngine) {
    const fs::path folder =
        fs::temp_directory_path() / ("gridbook_qt_session_" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder / "config" / "Veltran");
    fs::create_directories(folder / "run");
    // The runtime folder of the XDG standard must be open to its owner alone, and a newly created
    // folder usually gives others some access too.
    fs::permissions(folder / "run", fs::perms::owner_all);
    setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (folder / "run").c_str(), 1);
    setenv("APATH", QUORIN_SUPPORT_DIR, 1);
    ASSERT_EQ(::chdir(folder.c_str()), 0);
    // The session of a program word that starts its engine without the logo.
    const std::string login = (folder / "config" / "Veltran" / "BQUORIN.INI").string();
    // These entries have to be in the file before StartTablesSession reads it. AutoStart "1" is
    // also what the check mark of cmdAutoStart shows further down.
    platform::WritePrivateProfileString("Login", "AutoStart", "1", login.c_str());
    platform::WritePrivateProfileString("WindowsLogin", "ProgramName", QUORIN_SQUOR32,
                                        login.c_str());
    platform::WritePrivateProfileString("WindowsLogin", "WorkDir", folder.c_str(), login.c_str());
    ui::App().Reset();
    ui::App().SetBackend(qt_backend);
    {
        // Declared before the book, which keeps a pointer to it. Locals are destroyed in reverse
        // order, so the book goes first.
        TablesSession session;
        session.RegisterForms();
        ASSERT_TRUE(session.StartTablesSession("BQUORIN"));
        session.ShowSessionWindow();
        Settle();
        ui::Form* window = ui::App().FindForm(SessionFormName);
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(qt_backend->WidgetShown(window->Get("picOpen")));
        EXPECT_TRUE(window->Get<ui::Menu>("cmdAutoStart").checked);
        EXPECT_TRUE(qt_backend->Screenshot(*window, Picture("frmQUORIN")));
        // Only the window goes; the session stays open and is passed to the book next.
        window->Unload();

        // A table filled by the engine with Retrieve.
        GridBook book((folder / "TABLES.INI").string(), "", &session);
        book.RegisterForms();
        ui::Form& main = book.Load("");
        main.Show();
        Settle();
        EngineExchange* exchange = book.Exchange();
        ASSERT_NE(exchange, nullptr);
        // Frequency and period come first because the series values are laid out over them: four
        // numbers for the four quarters, so COSTS is 1100 in 1995Q2.
        for (const char* command : {"SET FREQ QUARTERLY;", "SET PERIOD 1995Q1 1995Q4;",
                                    "SERIES SALES = 1234.5, 2000, 2500.25, -300;",
                                    "SERIES COSTS = 1000, 1100, 1200, 1300;"})
            ASSERT_TRUE(exchange->ExecuteEngineCommand(command).Succeeded()) << command;
        main.Get<ui::Menu>("cmdNew").UserChoose();
        Settle();
        ui::Spread& grid = book.Grid(book.ActiveSlot());
        // Column 1 holds the labels, here in rows 3 to 5. The third is an expression over the two
        // series, which the engine works out on Retrieve.
        grid.SetText(1, 3, "SALES");
        grid.SetText(1, 4, "COSTS");
        grid.SetText(1, 5, "SALES-COSTS");
        const char* quarters[] = {"1995Q1", "1995Q2", "1995Q3", "1995Q4"};
        // The headings go into row 1 from column 2 on: c = 0 puts 1995Q1 into column 2 and c = 3
        // puts 1995Q4 into column 5.
        for (int c = 0; c < 4; ++c)
            grid.SetText(c + 2, 1, quarters[c]);
        main.Get<ui::Menu>("cmdRetrieve").UserChoose();
        Settle();
        // Row 4 is COSTS and column 3 is 1995Q2, so the engine's 1100 is expected. It is trimmed
        // because the shown text may carry padding.
        EXPECT_EQ(Trimmed(qt_backend->WidgetCell(grid, 4, 3)), "1100");
        EXPECT_TRUE(qt_backend->Screenshot(main, Picture("Retrieved")));
        // The transfer dialogs over that table and the Obey dialog, shown modeless for their
        // pictures.
        for (const char* name : {SaveListFormName, SaveSeriesFormName, ObeyFormName}) {
            ui::Form& dialog = ui::App().LoadForm(name);
            dialog.Show();
            Settle();
            EXPECT_TRUE(qt_backend->Screenshot(dialog, Picture(name)));
            dialog.Unload();
        }
        // The object selector of Get Series Names, pictured after its Find.
        ASSERT_TRUE(exchange->ExecuteEngineCommand("SERIES GDP = 1, 2, 3, 4;").Succeeded());
        // Column 1, row 7: the chosen names are written into the label column from the active row
        // on, clear of the labels already there.
        grid.SetActiveCell(1, 7);
        bool pictured = false;
        QTimer timer;
        timer.setInterval(50);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            ui::Form* form = ui::App().FindForm("ObjSelector");
            // FindForm can return a form that is loaded but not yet on screen, and a screenshot
            // needs a real window, so the timer waits for both visibility and a window id.
            if (pictured || form == nullptr || !form->visible() || qt_backend->WindowId(*form) == 0)
                return;
            pictured = true;
            // Find runs before OK so that the selector has names to return. The check afterwards
            // asks only that row 7 is no longer empty, not which series came first.
            form->Get("btnFind").events.Click();
            Settle();
            EXPECT_TRUE(qt_backend->Screenshot(*form, Picture("ObjSelector")));
            form->Get("btnOK").events.Click();
        });
        timer.start();
        main.Get<ui::Menu>("cmdGetNames").UserChoose();
        timer.stop();
        EXPECT_TRUE(pictured);
        EXPECT_NE(grid.GetText(1, 7), "");
        Settle();
        EXPECT_TRUE(qt_backend->Screenshot(main, Picture("SeriesNames")));
        book.Slots().Slot(book.ActiveSlot()).Modified = false;
        main.Unload();
        // Ended after the main window has gone, because the book's exchange works over this
        // session.
        session.EndTablesSession();
        EXPECT_FALSE(session.open());
        ui::App().UnloadAll();
    }
    ui::App().SetBackend(nullptr);
    ui::App().Reset();
    ASSERT_EQ(::chdir(fs::temp_directory_path().c_str()), 0);
    fs::remove_all(folder);
}

// The Excel dialog as a real window over a formatted table, and the spreadsheet host's window
// with the sheet the transfer wrote.
TEST(GridBookQt, TheExcelDialogAndTheSheetItWrote) {
    const fs::path folder =
        fs::temp_directory_path() / ("gridbook_qt_excel_" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    // Set before the server library is registered, so that the registration and the later lookup
    // of the class use the same file in the test's folder. It is removed again at the end for the
    // tests that follow.
    setenv("QUORIN_CLASSES", (folder / "classes.ini").c_str(), 1);
    std::string error;
    ASSERT_EQ(com::RegisterServerLibrary(QUORIN_EXCELHOST, false, &error), 0) << error;
    ASSERT_EQ(::chdir(folder.c_str()), 0);
    TableDocument doc = excel_test::FormattedTable();
    ASSERT_TRUE(WriteTableFile(doc, (folder / "FMT.TBL").string(), false).ok);
    ui::App().Reset();
    ui::App().SetBackend(qt_backend);
    {
        GridBook book((folder / "TABLES.INI").string(), "");
        book.RegisterForms();
        ui::Form& main = book.Load("fmt");
        main.Show();
        Settle();
        ASSERT_EQ(book.ActiveSlot(), 1);
        // Takes out the link's pause, so the transfer does not hold up the test.
        book.excel().pause_milliseconds = 0;
        bool acted = false;
        QTimer timer;
        timer.setInterval(50);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            ui::Form* form = ui::testing::ShownForm(*qt_backend, ExcelFormName);
            if (acted || form == nullptr) return;
            acted = true;
            // A full path in the test's folder, which was created empty. The file found there
            // afterwards can therefore only come from this transfer.
            form->Get<ui::TextBox>("txtFile").SetText((folder / "FMT.xls").string());
            form->Get<ui::TextBox>("txtSheet").SetText("Table");
            form->Get<ui::CheckBox>("chkTextOnly").SetValue(false);
            Settle();
            EXPECT_TRUE(qt_backend->Screenshot(*form, Picture("frmExcel")));
            form->Get("btnOK").UserClick();
        });
        timer.start();
        main.Get<ui::Menu>("cmdExcel").UserChoose();
        timer.stop();
        EXPECT_TRUE(acted);
        ASSERT_TRUE(fs::exists(folder / "FMT.xls"));
        Settle();
        // The host numbers its workbook windows and the number is not known here, so 1 to 9 are
        // tried. Should several be visible, the highest number wins.
        ui::Form* sheet = nullptr;
        for (int serial = 1; serial < 10; ++serial)
            if (ui::Form* f = ui::App().FindForm("frmWorkbook" + std::to_string(serial));
                f != nullptr && f->loaded() && f->visible())
                sheet = f;
        ASSERT_NE(sheet, nullptr);
        EXPECT_TRUE(qt_backend->Screenshot(*sheet, Picture("ExcelHostSheet")));
        // Read back from the saved file, not from the host's window, starting at row 1, column 1,
        // where the comparison with the source document also starts.
        const excel_test::SheetCells read = excel_test::ReadWorkbook(
            (folder / "FMT.xls").string(), "Table", 1, 1, excel_test::Rows, excel_test::Columns);
        excel_test::ExpectTableAt(doc, read, 1, 1, true);
        book.Slots().Slot(1).Modified = false;
        // The program's own spreadsheet goes with its main window.
        main.Unload();
        // Error 429 is the automation answer when no running object is found. It is checked before
        // UnloadAll, so the main window's unload alone must have ended the server.
        EXPECT_EQ(com::GetObject(ExcelProgId).number(), 429);
        ui::App().UnloadAll();
    }
    ui::App().SetBackend(nullptr);
    ui::App().Reset();
    unsetenv("QUORIN_CLASSES");
    ASSERT_EQ(::chdir(fs::temp_directory_path().c_str()), 0);
    fs::remove_all(folder);
}

// The preview is worked from a timer while its menu command blocks: a picture, next page, zoom, a
// second picture, close. The print and text file dialogs then follow over the same table.
TEST(GridBookQt, ThePrintPreviewOfATableOfSixPages) {
    const fs::path folder =
        fs::temp_directory_path() / ("gridbook_qt_preview_" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    ASSERT_EQ(::chdir(folder.c_str()), 0);
    ui::App().Reset();
    ui::App().SetBackend(qt_backend);
    {
        GridBook book((folder / "TABLES.INI").string(), "");
        book.RegisterForms();
        ui::Form& main = book.Load("");
        main.Show();
        Settle();
        main.Get<ui::Menu>("cmdNew").UserChoose();
        Settle();
        ASSERT_EQ(book.ActiveSlot(), 1);
        ui::Spread& grid = book.Grid(1);
        // Three pages down and two across.
        for (int c = 2; c <= 14; ++c)
            for (int r = 2; r <= 121; ++r)
                grid.SetText(c, r, std::to_string(r * 100 + c));
        int shots = 0;
        QTimer timer;
        timer.setInterval(20);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            ui::Form* preview = ui::App().FindForm(dialogs::PrintPreviewFormName);
            if (preview == nullptr || !preview->visible() || qt_backend->WindowId(*preview) == 0)
                return;
            // Stopping the timer does the work of a flag here: it has to happen before Settle,
            // which could otherwise run this handler a second time.
            timer.stop();
            Settle();
            shots += qt_backend->Screenshot(*preview, Picture("TablePrintPreview")) ? 1 : 0;
            qt_backend->SendClick(preview->Get("cmdNext"));
            qt_backend->SendClick(preview->Get("cmdZoom"));
            Settle();
            shots += qt_backend->Screenshot(*preview, Picture("TablePrintPreview_zoom")) ? 1 : 0;
            qt_backend->SendClick(preview->Get("cmdClose"));
        });
        timer.start();
        main.Get<ui::Menu>("cmdPreview").UserChoose();
        // Stays below 2 when a screenshot fails, and at 0 when the preview never opened.
        EXPECT_EQ(shots, 2);
        // The dialogs of printing and of text files as real windows, each pictured and
        // cancelled.
        grid.SetActiveCell(3, 4);
        // A non-null tab does two things: it switches the print setup to its second tab and it is
        // added to the picture's name. That is why the same command can stand in the list twice.
        const struct {
            const char* menu;
            const char* form;
            const char* tab;
        } dialogs[] = {{"cmdSetup", PrintSetupFormName, nullptr},
                       {"cmdSetup", PrintSetupFormName, "margins"},
                       {"cmdExport", ExportFormName, nullptr},
                       {"cmdImport", ImportFormName, nullptr},
                       {"cmdAnchor", AnchorFormName, nullptr}};
        for (const auto& d : dialogs) {
            bool pictured = false;
            QTimer poll;
            poll.setInterval(20);
            QObject::connect(&poll, &QTimer::timeout, [&] {
                ui::Form* form = ui::testing::ShownForm(*qt_backend, d.form);
                if (form == nullptr || pictured) return;
                pictured = true;
                if (d.tab != nullptr) form->Get<ui::TabStrip>("tabSetup").SetTab(1);
                Settle();
                const std::string name =
                    std::string(d.form) + (d.tab != nullptr ? std::string("_") + d.tab : "");
                EXPECT_TRUE(qt_backend->Screenshot(*form, Picture(name))) << name;
                // Cancel closes the dialog, which lets UserChoose return, and leaves the table as
                // it was for the next entry.
                form->Get("btnCancel").UserClick();
            });
            poll.start();
            main.Get<ui::Menu>(d.menu).UserChoose();
            poll.stop();
            EXPECT_TRUE(pictured) << d.form;
        }
        book.Slots().Slot(1).Modified = false;
        main.Unload();
        ui::App().UnloadAll();
    }
    ui::App().SetBackend(nullptr);
    ui::App().Reset();
    fs::remove_all(folder);
}

}  // namespace
}  // namespace quorin::tables

// The backend pointer is passed along with the output folder because the tests reach the backend
// only through it.
int main(int argc, char** argv) {
    return quorin::ui::testing::RunRealWindowTests(argc, argv, QUORIN_GRIDBOOK_QT_OUTPUT,
                                                   quorin::tables::qt_backend);
}
