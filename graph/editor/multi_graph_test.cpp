// The multi-graph page: its command composed from a table of pages, the command file written
// new, appended and kept whole when it cannot be written, and the window driven headless
// against the real engine, whose page request reaches a stand-in batch graph object.
#include "graph/editor/multi_graph.h"

#include <sys/stat.h>

#include <filesystem>

#include "graph/editor/chart_test_util.h"
#include "graph/editor/spec/graph_defaults.h"
#include "graph/editor/spec/graph_file.h"
#include "platform/com/dispatch.h"
#include "platform/com/registry.h"
#include "platform/ui/headless.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/message_box.h"

namespace quorin::chart {
namespace {

using testing::ChartSessionTest;
using testing::ReadWhole;

// Pins how multi-line headers are cut and joined. A backslash parts lines and line numbers start
// at 1, so A, two backslashes and B make three lines; the empty middle one reads as a single
// blank, while a line past the end reads as nothing.
TEST(MultiGraphCommand, LinesAndHeaders) {
    EXPECT_EQ(nthLineText("A\\\\B", 1), "A");
    EXPECT_EQ(nthLineText("A\\\\B", 2), " ") << "an empty line inside counts as a blank";
    EXPECT_EQ(nthLineText("A\\\\B", 3), "B");
    EXPECT_EQ(nthLineText("A\\\\B", 4), "") << "past the end";
    // The sections are joined by ^ and an empty one becomes a blank, so "A", "" and "#1" give "A^
    // ^#1". The two blanks of the last argument lead the text.
    EXPECT_EQ(combineHeaders("A", "", "#1", "  "), "  A^ ^#1   ");
    // Two lines on the left, a top margin "2" at size 15: six margin lines.
    const int lines = marginLineCount(true, "2", "15");
    // The expected text below is built for exactly six margin lines, so a different count has to
    // stop the test here.
    ASSERT_EQ(lines, 6);
    const std::string breaks(6, '\\');
    std::string expected;
    for (int i = 0; i < 6; ++i)
        expected += " ^ ^ \\";
    expected += "A^ ^ \\B^^";
    EXPECT_EQ(combineHeaders(breaks + "A\\B", breaks, breaks, ""), expected);
    // The joined text is cut at MaxHeaderLength instead of being refused or left to grow.
    EXPECT_EQ(combineHeaders(std::string(500, 'x'), "", "", "").size(), MaxHeaderLength);
    struct margin_case {
        bool top;
        const char* margin;
        const char* size;
        int lines;
    };
    // A top margin takes one line more than the same margin elsewhere: "3" at size 40 gives 6
    // against 5, and "1.5" at 25 gives 3 against 2. The pairs "1" at 12 and "4" at 15 give no
    // lines at all.
    for (const margin_case& c :
         {margin_case{true, "1", "5", 4}, margin_case{true, "3", "40", 6},
          margin_case{false, "3", "40", 5}, margin_case{false, "1.5", "25", 2},
          margin_case{true, "1.5", "25", 3}, margin_case{true, "1", "12", 0},
          margin_case{true, "4", "15", 0}})
        EXPECT_EQ(marginLineCount(c.top, c.margin, c.size), c.lines) << c.margin << " " << c.size;
}

// Positions count from 0, across a row before going down. The clause gives left, top, right and
// bottom as fractions of the page: position 1 of PageFour is the upper right, .5 to .95 across and
// 0 to .5 down. A left value of "1" starts the first column at .05 and "1.25" at .07. In the last
// row "2" and "7" fall back to the full width, 0 to 1, while the height still follows the
// position.
TEST(MultiGraphCommand, WindowsOfEachPageKind) {
    struct window_case {
        int kind, position;
        const char *left, *right, *clause;
    };
    const window_case cases[] = {
        {PageOne, 0, "1", "1", ""},
        {PageTwo, 1, "1", "1.25", "window .05 .5 .93 1"},
        {PageThree, 1, "0.75", "1", "window .02 .33 .97 .66"},
        {PageFour, 0, "1", "1", "window .05 0 .49 .5"},
        {PageFour, 1, "1", "1", "window .5 0 .95 .5"},
        {PageFour, 2, "1", "1", "window .05 .5 .49 1"},
        {PageFour, 3, "1", "1", "window .5 .5 .95 1"},
        {PageSix, 5, "1.5", "1.5", "window .5 .66 .91 1"},
        {PageSix, 0, "1.5", "1.5", "window .12 0 .49 .33"},
        {PageEightTall, 7, "1", "1", "window .5 .75 .95 1"},
        {PageEightWide, 2, "1", "1", "window .5 0 .74 .5"},
        {PageEightWide, 4, "1.25", "0.75", "window .07 .5 .24 1"},
        {PageTwo, 0, "2", "7", "window 0 0 1 .5"},
    };
    for (const window_case& c : cases)
        EXPECT_EQ(windowClause(c.kind, c.position, c.left, c.right), c.clause)
            << c.kind << "/" << c.position;
}

// Each row changes a fresh page and compares the whole command, blanks included, so a change in
// spacing or in the order of the clauses fails here. The window of a graph depends on its position
// and not on how many files are named: with the middle of three empty, "c.gra" still gets .66 to
// 1.
TEST(MultiGraphCommand, CommandsOfATableOfPages) {
    struct page_case {
        const char* what;
        std::function<void(MultiGraphPage&)> set;
        const char* command;
    };
    // An empty size multiplier drops the SizeMult clause. File type 4 adds .JPG to "page" but
    // leaves "page.emf" alone, since that name already has a point. The footer's margin lines
    // follow its text, so "F" comes first and two blank lines after it.
    const page_case cases[] = {
        {"one graph, no window",
         [](MultiGraphPage& p) {
             p.kind = PageOne;
             p.files[0] = "a.gra";
         },
         "GRAPH <MULTIPLE YES>  USING \"a.gra\"  SizeMult 1;"},
        {"three graphs, the middle empty",
         [](MultiGraphPage& p) {
             p.kind = PageThree;
             p.files = {"a.gra", "", "c.gra"};
             p.sizeMultiplier = "";
         },
         "GRAPH <MULTIPLE YES>  USING \"a.gra\" window .05 0 .97 .33   USING \"c.gra\" window .05 "
         ".66 .97 1 ;"},
        {"size, orientation, print and save output with a type",
         [](MultiGraphPage& p) {
             p.kind = PageOne;
             p.files[0] = "a.gra";
             p.sizeMultiplier = "1.5";
             p.width = "8";
             p.height = "6.5";
             p.orientation = "Landscape";
             p.print = true;
             p.displayOn = false;
             p.saveOutput = "page";
             p.fileType = 4;
         },
         "GRAPH <MULTIPLE YES PRINT YES DISPLAY NO CAPTURE YES> SAVEFILE page.JPG SIZE 8 BY 6.5 "
         "ORIENTATION LANDSCAPE   USING \"a.gra\"  SizeMult 1.5;"},
        {"save output with a point keeps its name",
         [](MultiGraphPage& p) {
             p.kind = PageOne;
             p.saveOutput = "page.emf";
             p.fileType = 4;
             p.orientation = "Portrait";
         },
         "GRAPH <MULTIPLE YES CAPTURE YES> SAVEFILE page.emf ORIENTATION PORTRAIT ;"},
        {"header with font and styles, subheader, footer with bottom lines",
         [](MultiGraphPage& p) {
             p.kind = PageOne;
             p.header.texts = {"L", "", ""};
             p.header.font = "Arial";
             p.header.size = "12";
             p.header.bold = p.header.underline = true;
             p.subheader.texts = {"", "S", ""};
             p.subheader.italic = true;
             p.subheader.margin = "1";
             p.footer.texts = {"", "", "F"};
             p.bottomMargin = "1";
             p.footer.size = "40";
         },
         "GRAPH <MULTIPLE YES> HEADER \"L^ ^ \" FONT \"Arial\" FONTSIZE 12 BOLD YES UNDERLINE YES "
         "SUBHEADER \"  ^S^  \" FONTSIZE 15 ITALIC YES FOOTER \" ^ ^F\\ ^ ^ \\ ^ ^ \" FONTSIZE "
         "40;"},
    };
    for (const page_case& c : cases) {
        // A new page for each row keeps the settings of one case out of the next.
        MultiGraphPage page;
        c.set(page);
        EXPECT_EQ(composeMultiGraphCommand(page), c.command) << c.what;
    }
}

// Width and height must be given together or not at all, and both must be numbers above zero. With
// one missing, the flag points to the empty field: width "8" alone marks the height, height "6"
// alone marks the width.
TEST(MultiGraphCommand, SizeChecks) {
    struct size_case {
        const char *width, *height, *message;
        bool height_field;
    };
    const size_case cases[] = {
        {"", "", "", false},
        {"8", "6", "", false},
        {"x", "6", "Invalid Graph Width", false},
        {"8", "6y", "Invalid Graph Height", true},
        {"-2", "6", "Invalid Graph Width", false},
        {"8", "0", "Invalid Graph Height", true},
        {"8", "", "You Must Specify Both Graph Height AND Graph Width", true},
        {"", "6", "You Must Specify Both Graph Height AND Graph Width", false}};
    for (const size_case& c : cases) {
        MultiGraphPage page;
        page.width = c.width;
        page.height = c.height;
        // The flag starts as the opposite of what is expected, so a check that forgets to set it
        // fails. It is compared only where there is a message, because it has no meaning for a
        // valid size.
        bool height_field = !c.height_field;
        EXPECT_EQ(checkPageSize(page, height_field), c.message) << c.width << "," << c.height;
        if (*c.message) {
            EXPECT_EQ(height_field, c.height_field) << c.width << "," << c.height;
        }
    }
}

// Follows one command file through being replaced, appended to and refused, and checks after each
// step that the file holds the whole old text or the whole new one.
TEST(MultiGraphCommand, CommandFileNewAppendedAndKeptWhole) {
    // The process id in the folder name keeps test runs at the same time apart, and the count of
    // files at the end depends on nobody else writing here.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("cmdfile_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    MultiGraphPage page;
    page.kind = PageTwo;
    // The word USING inside the header must stay on its line; only the clauses that name a graph
    // start a new line in the command file.
    page.header.texts = {"USING  here", "", ""};
    page.files = {"a.gra", "b.gra"};
    const std::string text = commandFileText(page);
    EXPECT_EQ(text,
              "GRAPH <MULTIPLE YES> HEADER \" ^ ^ \\ ^ ^ \\USING  here^ ^ \" FONTSIZE 15\r\nUSING "
              "\"a.gra\" "
              "window .05 0 .97 .5  SizeMult 1\r\nUSING \"b.gra\" window .05 .5 .97 1  SizeMult "
              "1;\r\r\n");
    // The ending .CMD is added only to a name that has none.
    EXPECT_EQ(commandFileName("page"), "page.CMD");
    EXPECT_EQ(commandFileName("page.txt"), "page.txt");
    const std::string path = (folder / "page.CMD").string();
    // An older file has to exist first, so that the next write proves replacement and not mere
    // creation.
    ASSERT_TRUE(writeCommandFile(path, "old\r\n", false));
    ASSERT_TRUE(writeCommandFile(path, text, false));
    EXPECT_EQ(ReadWhole(path), text) << "replaced";
    ASSERT_TRUE(writeCommandFile(path, "more\r\n", true));
    EXPECT_EQ(ReadWhole(path), text + "more\r\n");
    // A folder that cannot be written leaves the older file as it was.
    if (::geteuid() != 0) {
        // Only the folder loses its write permission, the file keeps its own. That the write fails
        // all the same shows that it needs to create an entry in the folder and does not write
        // straight into the old file.
        std::filesystem::permissions(
            folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
        EXPECT_FALSE(writeCommandFile(path, "new", false));
        // The permission comes back before anything else is tried, as removing the folder at the
        // end needs it too.
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
        EXPECT_EQ(ReadWhole(path), text + "more\r\n");
    }
    EXPECT_FALSE(writeCommandFile((folder / "no/such/x.CMD").string(), "x", false));
    // The single entry left must be page.CMD itself, after two refused writes as well as the
    // successful ones.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder),
                            std::filesystem::directory_iterator()),
              1)
        << "no temporary file left";
    std::filesystem::remove_all(folder);
}

// The engine's page request reaches this object, which answers as the batch graph object does.
struct page_requests {
    std::vector<std::string> texts;
    // What the engine runs after drawing: a resume, with the error when the page failed.
    std::string answer = "RESUME SILENT;";
};
// One record shared by the object, which the engine creates, and the test, which has no other way
// to reach it. SetUp empties it, so no request or changed answer passes from one test to the next.
page_requests& Requests() {
    static page_requests requests;
    return requests;
}
// Draw records the page text and returns the current answer, which a test may change between two
// clicks. Session and HelpPath take their values and drop them; they exist so that setting them
// succeeds.
class PageObject : public com::Dispatch {
  public:
    const com::MemberTable& Members() const override {
        static const com::MemberTable table(
            "QuorinTest.Page",
            {{1,
              "Draw",
              com::Method,
              {{com::VarType::Str}, {com::VarType::Bool}, {com::VarType::I4}},
              [](com::Dispatch&, com::Args a) {
                  Requests().texts.push_back(a[0].Target().text());
                  return com::CallResult::Value(com::Variant::Str(Requests().answer));
              }},
             {2,
              "Session",
              com::PropertyPut,
              {{com::VarType::I4}},
              [](com::Dispatch&, com::Args) { return com::CallResult::Value(com::Variant()); }},
             {3,
              "HelpPath",
              com::PropertyPut,
              {{com::VarType::Str}},
              [](com::Dispatch&, com::Args) { return com::CallResult::Value(com::Variant()); }}});
        return table;
    }
};

class MultiGraphWindowTest : public ChartSessionTest {
  protected:
    void SetUp() override {
        ChartSessionTest::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it has to be asked
        // for here before going on.
        if (HasFatalFailure()) return;
        // The class is registered before the engine is connected, so it is already in place when
        // the first page request comes.
        com::RegisterLocalClass(BatchGraphProgId, [] {
            return com::CallResult::Value(com::Variant::Object(std::make_shared<PageObject>()));
        });
        Requests() = {};
        ConnectLocal();
    }
    void TearDown() override {
        com::UnregisterLocalClass(BatchGraphProgId);
        ChartSessionTest::TearDown();
    }
    // An index picks one box of a control array, such as the four of txtGraphFile; without one the
    // name stands for a single control.
    static ui::TextBox& Text(ui::Form& form, const char* name, int index = -1) {
        return form.Get<ui::TextBox>(name, index);
    }
};

TEST_F(MultiGraphWindowTest, DrawPrintAndCommandFileThroughTheEngine) {
    // The handler is set before the dialog is shown, because showing it blocks: the steps inside
    // run while the dialog is open and the checks on the requests run after it has closed.
    driver_->OnModal(MultiGraphFormName, [&](ui::Form& form) {
        EXPECT_EQ(form.caption, "Multi-Graph");
        auto& kind = form.Get<ui::ComboBox>("cmbmultigraphtype");
        EXPECT_EQ(kind.text(), "2 Graphs Per Page");
        EXPECT_EQ(form.Get("frameGraph", 1).caption, "Bottom");
        EXPECT_FALSE(form.Get("frameGraph", 2).visible);
        driver_->Choose(kind, "4 Graphs Per Page");
        EXPECT_EQ(form.Get("frameGraph", 3).caption, "Bottom Right");
        EXPECT_TRUE(form.Get("frameGraph", 3).visible);
        EXPECT_LT(form.Get("frameGraph", 0).left, form.Get("frameGraph", 1).left);
        Text(form, "txtGraphFile", 0).SetText("a.gra");
        Text(form, "txtGraphFile", 3).SetText("d.gra");

        // A width without a height: the message, nothing sent.
        Text(form, "txtWidth").SetText("8");
        // Typing a width ticks the size box by itself, and clearing the box below empties the
        // width again. Without that the later draws would stop at the same message.
        EXPECT_EQ(form.Get<ui::CheckBox>("chkSize").value(), 1);
        // The answer is queued before the click, since the click does not return until the box has
        // been answered.
        driver_->AnswerBox(platform::AnswerOk,
                           "You Must Specify Both Graph Height AND Graph Width");
        driver_->Click(form.Get("cmdDraw"));
        form.Get<ui::CheckBox>("chkSize").SetValue(0);
        EXPECT_EQ(Text(form, "txtWidth").text(), "");

        // Spin buttons: sizes by 5 up to 40, the multiplier by 0.1.
        auto& tabs = form.Get("tabMultiGraph");
        driver_->Choose(tabs, 1);
        // From 15, five steps reach 40 and the sixth must leave it there.
        for (int i = 0; i < 6; ++i)
            driver_->Spin(form.Get<ui::SpinButton>("spinHeaderFont"), true);
        EXPECT_EQ(Text(form, "txtHeaderFontSize").text(), "40");
        driver_->Choose(tabs, 2);
        driver_->Spin(form.Get<ui::SpinButton>("spnSizeMult"), true);
        EXPECT_EQ(Text(form, "txtSizeMult").text(), "1.1");
        // The size goes back to 15 because the commands expected below have FONTSIZE 15 and the
        // two margin lines that come with it.
        Text(form, "txtHeaderFontSize").SetText("15");
        Text(form, "txtLeftHeader").SetText("Page");

        driver_->Click(form.Get("cmdDraw"));
        // Print sends the page with printing on for this one request only; the check box is off
        // again afterwards, so the next Draw does not print.
        driver_->Click(form.Get("cmdPrint"));
        EXPECT_EQ(form.Get<ui::CheckBox>("chkPrint").value(), 0) << "put back";

        // Save Command File without a file, then with one: written, nothing sent.
        driver_->AnswerBox(platform::AnswerOk, "You Must Specify a Command File First");
        driver_->Click(form.Get("cmdSaveCommandFile"));
        EXPECT_FALSE(form.Get("chkAppend").enabled());
        // Naming a file ticks the save box and makes appending possible, which was disabled while
        // there was no file.
        Text(form, "txtSyntaxFile").SetText("pages");
        EXPECT_EQ(form.Get<ui::CheckBox>("chkSave").value(), 1);
        EXPECT_TRUE(form.Get("chkAppend").enabled());
        driver_->AnswerBox(platform::AnswerOk, "Written");
        driver_->Click(form.Get("cmdSaveCommandFile"));
        EXPECT_EQ(Text(form, "txtSyntaxFile").text(), "pages.CMD");

        // What the engine answers in text is shown.
        Requests().answer = "RESUME ERROR 'no page today';";
        // With saving still ticked, the last Draw writes the command file as well as sending the
        // page. Appending keeps the command saved before, which the final check looks for.
        form.Get<ui::CheckBox>("chkAppend").SetValue(1);
        driver_->AnswerBox(platform::AnswerOk, " ** no page today");
        driver_->Click(form.Get("cmdDraw"));
        driver_->Click(form.Get("cmdCancel"));
    });
    showMultiGraphDialog(*connection_);
    // Draw, Print and the last Draw make three requests. The Draw refused for its size and both
    // clicks on Save Command File add none.
    ASSERT_EQ(Requests().texts.size(), 3u);
    // The text that reaches the object has single blanks between its clauses, while the command in
    // the spool keeps the double ones, so the two are compared with different strings.
    const std::string draw = Requests().texts[0];
    EXPECT_NE(draw.find("USING \"a.gra\" window .05 0 .49 .5 SizeMult 1.1"), std::string::npos)
        << draw;
    EXPECT_NE(draw.find("HEADER \" ^ ^ \\ ^ ^ \\Page^ ^ \""), std::string::npos) << draw;
    // Files 1 and 2 are empty and leave no clause, yet "d.gra" keeps the lower right window of
    // position 3.
    const std::string command =
        "GRAPH <MULTIPLE YES> HEADER \" ^ ^ \\ ^ ^ \\Page^ ^ \" FONTSIZE 15  USING \"a.gra\" "
        "window .05 0 .49 .5  SizeMult 1.1  USING \"d.gra\" window .5 .5 .95 1  SizeMult 1.1;";
    EXPECT_NE(Spooled().find(command), std::string::npos) << Spooled();
    EXPECT_NE(Spooled().find("GRAPH <MULTIPLE YES PRINT YES DISPLAY NO> HEADER"), std::string::npos)
        << Spooled();
    EXPECT_NE(Requests().texts[1].find("DISPLAY NO PRINT YES"), std::string::npos)
        << Requests().texts[1];
    const std::string file = ReadWhole("pages.CMD");
    EXPECT_EQ(file.substr(0, 20), "GRAPH <MULTIPLE YES>");
    // The end of one command directly followed by GRAPH proves that a second command was added
    // behind the first.
    EXPECT_NE(file.find("\r\nUSING \"d.gra\" window .5 .5 .95 1  SizeMult 1.1;\r\r\nGRAPH"),
              std::string::npos)
        << "appended by the last Draw: " << file;
}

// The Draw button end to end: the page request goes through the real engine to the batch graph
// object of libplotbatch.so, made from the registry as the program makes it, which shows the page
// in its window and resumes the engine; a page it cannot draw comes back as the engine's error.
class MultiGraphDrawTest : public ChartSessionTest {
  protected:
    void SetUp() override {
        ChartSessionTest::SetUp();
        if (HasFatalFailure()) return;
        // The registry file is named before the library is registered, so the classes are written
        // to the test's own folder and looked up there.
        setenv("QUORIN_CLASSES", (folder_ / "classes.ini").c_str(), 1);
        std::string error;
        ASSERT_EQ(com::RegisterServerLibrary(QUORIN_PLOTBATCH, false, &error), 0) << error;
        // Two graph files of the editor's own, each plotting one series.
        const char* series[] = {"GDP", "CPI"};
        const char* files[] = {"a.gra", "d.gra"};
        for (int n = 0; n < 2; ++n) {
            GraphSpecType spec;
            setGraphSpecDefaults(spec, GraphDefaultsSource{});
            spec.data.series[0].expression = series[n];
            ASSERT_TRUE(writeGraphFile(files[n], spec).ok());
        }
        ConnectLocal();
        // Six annual values for each series; CPI becomes 25, 30, 35, 32.5, 40 and 45, so both
        // files have something to plot.
        Run("SET FREQ ANNUAL; SET PERIOD 1980 1985; SERIES GDP = 10, 20, 30, 25, 40, 50;"
            "SERIES CPI = GDP * 0.5 + 20;");
    }
    void TearDown() override {
        ChartSessionTest::TearDown();
        unsetenv("QUORIN_CLASSES");
    }
};

TEST_F(MultiGraphDrawTest, ThePageIsShownAndTheEngineGoesOn) {
    int pages_shown = 0;
    std::size_t picture_pixels = 0;
    driver_->OnModal(MultiGraphFormName, [&](ui::Form& form) {
        driver_->Choose(form.Get<ui::ComboBox>("cmbmultigraphtype"), "4 Graphs Per Page");
        form.Get<ui::TextBox>("txtGraphFile", 0).SetText("a.gra");
        form.Get<ui::TextBox>("txtGraphFile", 3).SetText("d.gra");
        // The page window opens while the click on Draw is still running, so its handler must be
        // ready by then. It has to close the window, or that click would not come back.
        driver_->OnModal("QuorinBatchGraphForm", [&](ui::Form& window) {
            ++pages_shown;
            EXPECT_EQ(window.caption, "QUORIN Graph");
            picture_pixels = window.Get<ui::PictureBox>("picGraph").picture.pixels.size();
            driver_->Click(window.Get("cmdClose"));
        });
        driver_->Click(form.Get("cmdDraw"));
        // A graph file that is not there: the object's message as the engine's error.
        form.Get<ui::TextBox>("txtGraphFile", 3).SetText("missing.gra");
        driver_->AnswerBox(platform::AnswerOk, " ** Unable to read graph or allocate store");
        driver_->Click(form.Get("cmdDraw"));
        driver_->Click(form.Get("cmdCancel"));
    });
    showMultiGraphDialog(*connection_);
    // Two draws but one window: the page with the missing file fails before any window is shown.
    EXPECT_EQ(pages_shown, 1);
    EXPECT_GT(picture_pixels, 0u);
    // A resume sent when nothing was waiting would leave this message in the output, so its
    // absence shows that each suspension was resumed just once.
    EXPECT_EQ(Spooled().find("Nothing is suspended"), std::string::npos) << Spooled();
    // The engine waits for nothing more.
    EXPECT_NE(Run("RESUME;").find("Nothing is suspended"), std::string::npos);
    EXPECT_EQ(Run("TELL 'after';"), "after\r\n");
}

}  // namespace
}  // namespace quorin::chart
