// The output window, Print Output and the large output viewer headless against the real
// engine: what the engine answers is printed into a PDF and read back, and the viewer pages
// through the last-output file the execute loop wrote.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "frontend/main/main_test_util.h"
#include "frontend/main/output_text.h"

namespace quorin::frontend {
namespace {

namespace fs = std::filesystem;

// Drives the main window through a scripted driver and checks printing, the large output viewer,
// echoing and the custom error box. Each test connects first, then runs a command or writes the
// log file itself, and sets up the answers to dialogs before the step that raises them. Checks on
// a modal form sit in a handler given to OnModal before the click that opens it, and that handler
// also closes the form. Printed output is judged by turning the PDF back into text, so those tests
// need the pdftotext program.
class OutputWindowTest : public testing::MainWindowTest {
  protected:
    // The text of a PDF, as pdftotext reads it.
    std::string PdfText(const fs::path& pdf) {
        const fs::path text = folder_ / "pdf.txt";
        const std::string command =
            "pdftotext -layout '" + pdf.string() + "' '" + text.string() + "' 2>/dev/null";
        // A failed conversion gives an empty text, which passes any check that a word is absent. A
        // caller should therefore first look for a word that must be there.
        if (std::system(command.c_str()) != 0) return "";
        return testing::ReadWhole(text.string());
    }
    // Sets up both answers that printing to a file takes, the settings and then the file's path.
    // It prints nothing itself, so call it before the menu choice.
    void PrintToFile(const fs::path& pdf) {
        ui::PrintSettings settings;
        settings.to_file = true;
        driver_->AnswerPrint(settings);
        driver_->AnswerFile(pdf.string());
    }
    // A command whose output is long enough for the viewer.
    std::string ManyLines(int count) {
        // Builds one command of many statements, so all the rows belong to the output of a single
        // Run. A count of 2 gives "TELL 'row 1';TELL 'row 2';".
        std::string command;
        for (int i = 1; i <= count; ++i)
            command += "TELL 'row " + std::to_string(i) + "';";
        return command;
    }
};

TEST_F(OutputWindowTest, PrintOutputPrintsTheSelectionOrTheLastOutput) {
    ASSERT_NE(StartConnected(), nullptr);
    Run("TELL 'printed from the last output';");
    const fs::path pdf = folder_ / "last.pdf";
    PrintToFile(pdf);
    driver_->AnswerBox(platform::AnswerOk, "Last command output sent to printer.");
    driver_->ChooseMenu(Main(), "mnuFilePrintOutput");
    EXPECT_NE(PdfText(pdf).find("printed from the last output"), std::string::npos) << PdfText(pdf);
    EXPECT_EQ(driver_->boxes().back().title, "Print Output");

    auto& output = Main().Get<ui::TextBox>("txtOutput");
    output.SetText("kept out\r\nchosen words\r\nkept out too");
    // "kept out" and its CR LF take 10 characters, so the selection starts at offset 10 and covers
    // the 12 characters of "chosen words".
    output.SetSelStart(10);
    output.SetSelLength(12);
    const fs::path chosen = folder_ / "selection.pdf";
    PrintToFile(chosen);
    driver_->AnswerBox(platform::AnswerOk, "Selected output sent to printer.");
    driver_->ChooseMenu(Main(), "mnuFilePrintOutput");
    const std::string text = PdfText(chosen);
    EXPECT_NE(text.find("chosen words"), std::string::npos) << text;
    // The words on both sides of the selection begin with "kept out", so this one search catches a
    // selection that is too wide at either end. The check before it rules out an empty text.
    EXPECT_EQ(text.find("kept out"), std::string::npos) << text;
    EXPECT_EQ(ui::App().mouse_pointer(), ui::PointerDefault);
}

TEST_F(OutputWindowTest, PrintOutputWithNothingToPrintSaysSo) {
    ASSERT_NE(StartConnected(), nullptr);
    // The last exchange logged nothing but blanks.
    std::ofstream(TempFilePath(LastCommandLog), std::ios::binary | std::ios::trunc) << "   \r\n";
    // Points the session at the file just written, so that the blank log is what counts as the
    // last output.
    main_->session().last_output_path = TempFilePath(LastCommandLog);
    Main().Get<ui::TextBox>("txtOutput").SetSelLength(0);
    driver_->AnswerBox(platform::AnswerOk, "No last command output to print.");
    // Called directly and not through the menu, because the File menu disables the item when the
    // log holds only blanks, as the next test shows.
    main_->PrintOutput();
    EXPECT_EQ(driver_->boxes().back().title, "Print Output");
    EXPECT_EQ(ui::App().mouse_pointer(), ui::PointerDefault) << "the normal cursor is back";
}

TEST_F(OutputWindowTest, FileMenuEnablesPrintOutputByWhatThereIsToPrint) {
    ASSERT_NE(StartConnected(), nullptr);
    std::ofstream(TempFilePath(LastCommandLog), std::ios::binary | std::ios::trunc) << " \r\n";
    Main().Get<ui::TextBox>("txtOutput").SetSelLength(0);
    // The item's state is read only after a click on the File menu, here and again after the
    // command, so each check sees the state that opening the menu leaves.
    driver_->Click(MenuItem("mnuFile"));
    EXPECT_FALSE(MenuItem("mnuFilePrintOutput").enabled());
    Run("TELL 'something';");
    driver_->Click(MenuItem("mnuFile"));
    EXPECT_TRUE(MenuItem("mnuFilePrintOutput").enabled());
}

TEST_F(OutputWindowTest, LargeOutputOpensTheViewerWhichSavesItsFile) {
    ASSERT_NE(StartConnected(), nullptr);
    Run(ManyLines(300));
    ui::Control& label = Main().Get("lblLargeOut");
    // An ASSERT, since the rest of the test depends on clicking this label; the message gives the
    // line count that failed to show it.
    ASSERT_TRUE(label.visible) << main_->session().line_count;
    const int lines = main_->session().line_count;
    const fs::path saved = folder_ / "saved.txt";
    // The handler runs inside the click further down, while the viewer is open. Capturing by
    // reference works because the test's locals outlive that click.
    driver_->OnModal(LargeViewFormName, [&](ui::Form& form) {
        auto& bar = form.Get<ui::ScrollBar>("vsbFilePos");
        auto& page = form.Get<ui::TextBox>("txtVisible");
        EXPECT_EQ(bar.min, 1);
        EXPECT_GT(bar.max, 1);
        EXPECT_EQ(bar.value(), 1);
        EXPECT_NE(page.text().find("row 1"), std::string::npos) << page.text();
        bar.SetValue(bar.max);
        EXPECT_NE(page.text().find("row 300"), std::string::npos) << page.text();
        // Keys do not change the page.
        const std::string shown = page.text();
        // The keys cover a plain character and both ways of deleting, so the page has to refuse
        // insertion as well as removal.
        driver_->Type(page, "x{BS}{DEL}");
        EXPECT_EQ(page.text(), shown);
        driver_->AnswerFile(saved.string());
        driver_->ChooseMenu(form, "mnuViewSaveAs");
        // Going back to the first line after Save As shows that the copy did not end the viewer's
        // paging.
        bar.SetValue(1);
        EXPECT_NE(page.text().find("row 1"), std::string::npos) << "scrolling goes on";
        driver_->ChooseMenu(form, "mnuViewClose");
    });
    driver_->Click(label);
    EXPECT_EQ(ui::App().FindForm(LargeViewFormName), nullptr);
    // Compares the saved copy with the log as a whole, so a missing or altered line anywhere would
    // fail, not only one on the pages looked at.
    EXPECT_EQ(testing::ReadWhole(saved.string()),
              testing::ReadWhole(main_->session().last_output_path));
    // A lower bound and not an exact count, so the log may hold lines besides the 300 rows.
    EXPECT_GE(lines, 300);
}

TEST_F(OutputWindowTest, AViewerWhoseFileWentAwaySaysSoAndHidesTheLabel) {
    ASSERT_NE(StartConnected(), nullptr);
    Run(ManyLines(150));
    ASSERT_TRUE(Main().Get("lblLargeOut").visible);
    // The file must go after the command has shown the label and before the click, so that the
    // viewer is asked for and finds nothing to open.
    fs::remove(main_->session().last_output_path);
    driver_->AnswerBox(platform::AnswerOk, "File Missing/Corrupted");
    driver_->Click(Main().Get("lblLargeOut"));
    EXPECT_FALSE(Main().Get("lblLargeOut").visible);
    EXPECT_EQ(driver_->boxes().back().title, "QUORIN Windows");
    EXPECT_NE(Output().find("row 150"), std::string::npos) << "what is shown stays";
}

TEST_F(OutputWindowTest, EchoOffWritesNothing) {
    ASSERT_NE(StartConnected(), nullptr);
    const std::string before = Output();
    main_->session().echo = false;
    main_->EchoOutput(main_->session(), "quiet");
    EXPECT_EQ(Output(), before);
    // The second half shows that the same call does write, with a CR LF added, once echo is on.
    // Without it the first check would also pass if EchoOutput never wrote.
    main_->session().echo = true;
    main_->EchoOutput(main_->session(), "loud");
    EXPECT_EQ(Output(), before + "loud\r\n");
}

TEST_F(OutputWindowTest, CustomErrorBoxShowsTheLastOutput) {
    ASSERT_NE(StartConnected(), nullptr);
    Run("TELL 'one';TELL 'two';");
    std::string text;
    ReadLastOutput(text);
    EXPECT_NE(text.find("one\r\n"), std::string::npos) << text;
    std::string shown;
    driver_->OnModal(CustomErrorFormName, [&](ui::Form& form) {
        // The text is copied out while the form exists, because the handler closes the form before
        // the test compares it.
        shown = form.Get<ui::TextBox>("txtOutput").text();
        EXPECT_EQ(form.caption, "Transfer");
        EXPECT_EQ(form.Get("pnlStatus").caption, "failed");
        driver_->Click(form.Get("btnClose"));
    });
    // ShowCustomError empties the string it is given, so it gets a copy and text stays whole for
    // the comparison. The blanks around "Transfer" are there to show that the caption is trimmed.
    std::string output = text;
    ShowCustomError("  Transfer ", output, "failed");
    EXPECT_EQ(shown, text);
    EXPECT_EQ(output, "") << "the caller's text is handed over";
}

}  // namespace
}  // namespace quorin::frontend

namespace quorin::frontend {
namespace {

TEST_F(OutputWindowTest, TheViewerPrintsTheWholeLastOutput) {
    ASSERT_NE(StartConnected(), nullptr);
    Run(ManyLines(120));
    const fs::path pdf = folder_ / "viewer.pdf";
    driver_->OnModal(LargeViewFormName, [&](ui::Form& form) {
        // Printing happens while the viewer is open, so its answers are set inside the handler,
        // just before the menu choice that uses them.
        PrintToFile(pdf);
        driver_->AnswerBox(platform::AnswerOk, "QUORIN large output sent to printer.");
        driver_->ChooseMenu(form, "mnuViewPrint");
        EXPECT_EQ(driver_->boxes().back().title, "Large Output");
        driver_->ChooseMenu(form, "mnuViewClose");
    });
    driver_->Click(Main().Get("lblLargeOut"));
    const std::string text = PdfText(pdf);
    EXPECT_NE(text.find("row 1"), std::string::npos) << text;
    // The last row is looked for because a print of only the visible page would lack it.
    EXPECT_NE(text.find("row 120"), std::string::npos) << "every line, over several pages";
}

TEST_F(OutputWindowTest, AnOutputBeyondTheScrollBarsReachIsRefusedByTheViewer) {
    ASSERT_NE(StartConnected(), nullptr);
    Run(ManyLines(120));
    // A logged count the scroll bar cannot reach, over a file long enough in bytes.
    const std::string path = main_->session().last_output_path;
    {
        // The inner block closes the stream, so all 40,000 lines are on disk before the viewer
        // opens the file.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        for (int i = 1; i <= 40000; ++i)
            out << "line " << i << "\r\n";
    }
    // The count is set by hand to match the rewritten file. With 20 visible lines, ScrollMax would
    // work out 39,981, which is above 32,000, and return -1.
    main_->session().line_count = 40000;
    driver_->OnModal(LargeViewFormName, [&](ui::Form& form) {
        // The form still opens and shows the first lines; the limit is reported in a message box
        // besides.
        EXPECT_NE(form.Get<ui::TextBox>("txtVisible").text().find("line 1"), std::string::npos);
        driver_->ChooseMenu(form, "mnuViewClose");
    });
    driver_->AnswerBox(platform::AnswerOk, "Output has exceeded limit of the Large Output viewer.");
    driver_->Click(Main().Get("lblLargeOut"));
    EXPECT_EQ(driver_->boxes().back().title, "Output Viewer");
}

}  // namespace
}  // namespace quorin::frontend
