// The open graphs against the real engine, headless: opening, drawing with fetched data,
// saving, closing with each answer of the prompt, the limit of ten, refused files and the
// hand-off files, which never outlive a hand-off.
#include "graph/editor/open_graphs.h"

#include <sys/stat.h>

#include <filesystem>
#include <set>

#include "graph/editor/chart_test_util.h"
#include "graph/editor/main_window.h"
#include "graph/editor/spec/graph_file.h"
#include "graph/editor/template_dialog.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/message_box.h"

namespace quorin::chart {
namespace {

namespace fs = std::filesystem;
using testing::ChartSessionTest;

// Drives OpenGraphs through a driver that plays the user: it answers message boxes and file
// dialogs, picks menus and works modal forms. Every test gets a fresh state_ on which both main_
// and graphs_ are built, so the order of making and releasing the three matters. Tests that fetch
// series call ConnectWithData first; tests of the whole program call StartProgram, which rebuilds
// all three objects with the open graphs reachable from the state. Checks then read the public
// graphs and windows tables, the boxes shown and the files on disk.
class OpenGraphsTest : public ChartSessionTest {
  protected:
    void SetUp() override {
        ChartSessionTest::SetUp();
        // A fatal assertion in the base SetUp returns only from that function, so without this
        // check the lines below would run on a half-made fixture.
        if (HasFatalFailure()) return;
        // The connection lets go of the spooler and notifyee before spooler_ is destroyed, so it
        // keeps no pointer to a dead object. The main window made below works on the same
        // connection.
        connection_->SetSpooler(nullptr);
        connection_->SetNotifyee(nullptr);
        spooler_.reset();
        state_ = std::make_unique<ChartexState>();
        state_->connection = connection_.get();
        main_ = std::make_unique<MainWindow>(*state_);
        ASSERT_TRUE(main_->Load());
        ASSERT_NE(state_->sessionHandle, 0u);
        graphs_ = std::make_unique<OpenGraphs>(*state_);
    }
    // Runs even when SetUp gave up early, hence the null checks. The graphs go first and the state
    // only after the main window, because both were constructed on a reference to it.
    void TearDown() override {
        graphs_.reset();
        if (connection_ && connection_->IsConnected()) connection_->Disconnect(true);
        // A test may have unloaded the main window itself, as the File menu test does at its end,
        // so the form is unloaded here only if it is still loaded.
        if (main_ && main_->form() != nullptr && main_->form()->loaded())
            ui::App().Unload(*main_->form());
        main_.reset();
        state_.reset();
        ui::App().CollectUnloaded();
        ChartSessionTest::TearDown();
    }

    // The program as chartapp makes it, the open graphs known to the main window.
    void StartProgram() {
        // The objects from SetUp are released in the same order as in TearDown, users of the state
        // before the state itself. The assertion at the end leaves only this helper, so callers
        // wrap the call in ASSERT_NO_FATAL_FAILURE.
        graphs_.reset();
        if (main_->form()->loaded()) ui::App().Unload(*main_->form());
        main_.reset();
        state_ = std::make_unique<ChartexState>();
        state_->connection = connection_.get();
        graphs_ = std::make_unique<OpenGraphs>(*state_);
        // Must be set before the main window loads: loading makes the start-up graph through this
        // pointer, and the File menu test expects graph1 to be there straight afterwards.
        state_->graphs = graphs_.get();
        main_ = std::make_unique<MainWindow>(*state_);
        ASSERT_TRUE(main_->Load());
    }

    // A graph of the default layout drawing `series`, saved as `name` in the working folder.
    std::string WriteGraph(const std::string& name, const std::string& series) {
        GraphSpecType spec;
        setGraphSpecDefaults(spec, graphs_->defaultsSource());
        spec.data.series[0].expression = series;
        const std::string path = (folder_ / name).string();
        // A non-fatal check, since a function that returns a value cannot use ASSERT. The path is
        // returned even if the write failed.
        EXPECT_TRUE(writeGraphFile(path, spec).ok());
        return path;
    }
    // The same with one group of lines drawing each of `series`, each on a style of its own.
    std::string WriteGraph(const std::string& name, const std::vector<std::string>& series) {
        GraphSpecType spec;
        setGraphSpecDefaults(spec, graphs_->defaultsSource());
        DataSpecType& d = spec.data;
        // The record keeps its counts as 16-bit integers, so the size is narrowed once here and
        // used for the loop and for all the counts.
        const auto n = static_cast<std::int16_t>(series.size());
        for (std::int16_t i = 0; i < n; ++i) {
            d.series[static_cast<std::size_t>(i)] = SeriesSpecType{True, series[i], ""};
            // Copies the default style into each slot, so every series has a valid style at its
            // own index. For i = 0 this is a harmless self-assignment.
            d.styles[static_cast<std::size_t>(i)] = d.styles[0];
        }
        // The four counts must agree: series in the graph, series in group 1, styles in the first
        // plot group and styles in the graph. For GDP, NOSUCHFN(GDP) and POP all four become 3; a
        // count left at its default would not match the entries filled above.
        d.seriesCount = d.seriesGroups[1].count = d.plotGroups[0].styleCount = d.styleCount = n;
        const std::string path = (folder_ / name).string();
        EXPECT_TRUE(writeGraphFile(path, spec).ok());
        return path;
    }
    void ConnectWithData() {
        // The connection has to exist before Run can send commands over it. The series gets one
        // value a year, 10 for 1980 up to 60 for 1985.
        ConnectLocal();
        Run("SET FREQ ANNUAL; SET PERIOD 1980 1985; SERIES GDP = 10, 20, 30, 40, 50, 60;");
    }
    // Returns a reference into the live window, so it must not be used after that window closes.
    const ui::PictureBox& Picture(int window) {
        return graphs_->windows[window].Window->Get<ui::PictureBox>("picGraph");
    }
    // Hand-off files left in the private temporary folder.
    int HandOffFilesLeft() const {
        int count = 0;
        // Searching backwards from position 0 can match only at the start of the name, which makes
        // this a prefix test.
        for (const auto& entry : fs::directory_iterator(handOffFolder()))
            if (entry.path().filename().string().rfind("CHX", 0) == 0) ++count;
        return count;
    }
    // Collects the text of every box shown so far in the test, in order; an empty result proves
    // that nothing was reported.
    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (const auto& box : driver_->boxes())
            texts.push_back(box.text);
        return texts;
    }

    // Declared first so that it is destroyed last: members die in reverse order, and the two below
    // refer to the state.
    std::unique_ptr<ChartexState> state_;
    std::unique_ptr<MainWindow> main_;
    std::unique_ptr<OpenGraphs> graphs_;
};

TEST_F(OpenGraphsTest, OpenedGraphIsDrawnWithTheEnginesDataAndLeavesNoHandOffFile) {
    ConnectWithData();
    const std::string path = WriteGraph("gdp.gra", "GDP");
    graphs_->openGraphFile(path);
    ASSERT_EQ(graphs_->graphs.size(), 1u);
    // The streamed part is evaluated only when the check fails, and then the list has at least one
    // entry, so front() is valid.
    EXPECT_TRUE(Texts().empty()) << Texts().front();
    const OpenGraphType& graph = graphs_->graphs[0];
    EXPECT_EQ(graph.FileName, path);
    EXPECT_TRUE(graph.IsHandedOff);
    EXPECT_NE(graph.DataHandle, 0u);
    EXPECT_EQ(graphs_->windows[0].Window->caption, path);
    // The tag holds the window's index in the windows table as text; it has to be rewritten when
    // the tables close up after a close.
    EXPECT_EQ(graphs_->windows[0].Window->tag, "0");
    EXPECT_EQ(state_->recentFiles[0], path);
    // Six inches by four at 96 pixels an inch, drawn in more than one colour.
    const ui::Picture& picture = Picture(0).picture;
    EXPECT_EQ(picture.width, 576);
    EXPECT_EQ(picture.height, 384);
    // The set keeps each pixel value once. A blank picture would give one colour, so more than two
    // means that something was drawn on the background.
    std::set<std::uint32_t> colours(picture.pixels.begin(), picture.pixels.end());
    EXPECT_GT(colours.size(), 2u);
    EXPECT_EQ(HandOffFilesLeft(), 0);
}

TEST_F(OpenGraphsTest, SeriesTheBankLacksShowsTheRenderersMessages) {
    ConnectWithData();
    driver_->AnswerBox(platform::AnswerOk, "Error occurred while retrieving data:");
    graphs_->openGraphFile(WriteGraph("missing.gra", "NOSUCH"));
    ASSERT_EQ(graphs_->graphs.size(), 1u);
    ASSERT_EQ(driver_->boxes().size(), 1u);
    // A line break shows that the box carries more than its heading: the renderer's own messages
    // follow it.
    EXPECT_NE(driver_->boxes()[0].text.find('\n'), std::string::npos);
    // Zero handles mean no data and no view. The graph itself stays open, so the user can correct
    // the series.
    EXPECT_EQ(graphs_->graphs[0].DataHandle, 0u);
    EXPECT_EQ(graphs_->windows[0].ViewHandle, 0u);
    EXPECT_EQ(HandOffFilesLeft(), 0);
}

// An expression the engine refuses is named in the warning; the graph's other series draw.
TEST_F(OpenGraphsTest, ARefusedExpressionLeavesTheRestOfTheGraphDrawn) {
    ConnectWithData();
    Run("SERIES POP = 2, 4, 5, 8, 10, 12;");
    driver_->AnswerBox(platform::AnswerOk,
                       "Error occurred while retrieving data:\nSeries not found, no data in "
                       "range, or invalid expression for NOSUCHFN(GDP)");
    // The refused expression stands between two good ones, so the fetch has to get past it to
    // reach POP.
    graphs_->openGraphFile(WriteGraph("refused.gra", {"GDP", "NOSUCHFN(GDP)", "POP"}));
    ASSERT_EQ(graphs_->graphs.size(), 1u);
    EXPECT_EQ(driver_->boxes().size(), 1u);
    // Unlike a graph whose only series is missing, this one keeps a data handle and a view,
    // although the same kind of warning was shown.
    EXPECT_NE(graphs_->graphs[0].DataHandle, 0u);
    EXPECT_NE(graphs_->windows[0].ViewHandle, 0u);
    const ui::Picture& picture = Picture(0).picture;
    std::set<std::uint32_t> colours(picture.pixels.begin(), picture.pixels.end());
    EXPECT_GT(colours.size(), 2u);
    // Nothing typed is lost: the record keeps the refused expression.
    EXPECT_EQ(graphs_->graphs[0].Spec.data.series[1].expression, "NOSUCHFN(GDP)");
    EXPECT_EQ(HandOffFilesLeft(), 0);
}

TEST_F(OpenGraphsTest, RefusedFileOpensNothing) {
    const std::string bad = (folder_ / "bad.gra").string();
    // The stream is a temporary, closed at the end of the statement, so the text is on disk before
    // the file is opened as a graph.
    std::ofstream(bad) << "not a graph";
    driver_->AnswerBox(platform::AnswerOk);
    graphs_->openGraphFile(bad);
    EXPECT_TRUE(graphs_->graphs.empty());
    EXPECT_TRUE(graphs_->windows.empty());
    EXPECT_EQ(driver_->boxes().size(), 1u);
    // The refusal must leave no trace: no current graph, no half-added entry in either table and
    // no line in the recent files.
    EXPECT_EQ(state_->currentGraph, -1);
    EXPECT_TRUE(state_->recentFiles[0].empty());
    EXPECT_EQ(HandOffFilesLeft(), 0);
}

TEST_F(OpenGraphsTest, NewGraphsCountUpAndTheEleventhIsRefused) {
    for (int n = 1; n <= 10; ++n) {
        graphs_->createGraphFromTemplate();
        EXPECT_EQ(graphs_->graphs.back().FileName, "graph" + std::to_string(n));
        EXPECT_TRUE(graphs_->graphs.back().IsUntitled);
    }
    driver_->AnswerBox(platform::AnswerOk, "Too many open graphs");
    // With ten open the request is refused before anything is added: the table stays at ten and
    // the one box is the refusal.
    graphs_->createGraphFromTemplate();
    EXPECT_EQ(graphs_->graphs.size(), 10u);
    EXPECT_EQ(driver_->boxes().size(), 1u);
    // The counter never goes down.
    ASSERT_TRUE(graphs_->closeWindow(9));
    // Closing window 9 left nine graphs, so there is room again. The name is graph11, not graph10,
    // because numbers are not reused, and not graph12, because the refused attempt used none up.
    graphs_->createGraphFromTemplate();
    EXPECT_EQ(graphs_->graphs.back().FileName, "graph11");
}

TEST_F(OpenGraphsTest, ClosingTheMiddleGraphKeepsThePairsLinked) {
    for (int n = 0; n < 3; ++n)
        graphs_->createGraphFromTemplate();
    ASSERT_TRUE(graphs_->closeWindow(1));
    ASSERT_EQ(graphs_->graphs.size(), 2u);
    for (int w = 0; w < 2; ++w) {
        // Both tables close up after the middle pair goes. The window that had index 2 is now 1,
        // so its tag must read 1 as well.
        EXPECT_EQ(graphs_->windows[w].Window->tag, std::to_string(w));
        const int g = graphs_->windows[w].GraphIndex;
        // The link must hold both ways: the window names its graph and that graph names the
        // window. A stale index on either side would send a command to the wrong graph.
        EXPECT_EQ(graphs_->graphs[g].WindowIndex, w);
        EXPECT_EQ(graphs_->windows[w].Window->caption, graphs_->graphs[g].FileName);
    }
    EXPECT_EQ(graphs_->graphs[0].FileName, "graph1");
    EXPECT_EQ(graphs_->graphs[1].FileName, "graph3");
}

TEST_F(OpenGraphsTest, CloseAsksToSaveAChangedGraph) {
    const std::string path = WriteGraph("keep.gra", "GDP");
    const std::string copy = (folder_ / "copy.gra").string();
    // Each case gives the answers to the prompt, whether the window should then be gone, and
    // whether the change should have reached the disk.
    struct Case {
        const char* name;
        std::vector<int> answers;
        bool closed;
        bool saved;
    };
    const Case cases[] = {
        {"cancel keeps the window", {platform::AnswerCancel}, false, false},
        {"no closes without saving", {platform::AnswerNo}, true, false},
        {"yes saves, then closes", {platform::AnswerYes}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from an unchanged file. The copy from the previous case is still
        // there, so it has to be overwritten.
        fs::copy_file(path, copy, fs::copy_options::overwrite_existing);
        graphs_->openGraphFile(copy);
        ASSERT_EQ(graphs_->graphs.size(), 1u);
        graphs_->graphs[0].Spec.description = "changed";
        graphs_->markGraphChanged();
        EXPECT_TRUE(graphs_->graphs[0].IsDirty);
        for (int answer : c.answers)
            driver_->AnswerBox(answer, "Do you want to save changes to " + copy + "?");
        EXPECT_EQ(graphs_->closeWindow(0), c.closed);
        EXPECT_EQ(graphs_->graphs.empty(), c.closed);
        // Reads the file back from disk rather than trusting the record in memory, so the check
        // shows what was really saved.
        GraphSpecType reread;
        ASSERT_TRUE(readGraphFile(copy, reread, false, graphs_->defaultsSource()).ok());
        EXPECT_EQ(reread.description == "changed", c.saved);
        if (!c.closed) {
            // After Cancel the graph is still open and changed. Clearing the flag lets it close
            // without another prompt, so the next case again starts with no graph open.
            graphs_->graphs[0].IsDirty = 0;
            ASSERT_TRUE(graphs_->closeWindow(0));
        }
    }
    EXPECT_EQ(HandOffFilesLeft(), 0);
}

TEST_F(OpenGraphsTest, UntitledSaveAsRenamesAndAFailedSaveKeepsTheGraphChanged) {
    graphs_->createGraphFromTemplate();
    graphs_->graphs[0].Spec.description = "first";
    graphs_->markGraphChanged();
    // Save on an untitled graph asks for a name; cancelling keeps everything.
    driver_->CancelFileDialog();
    EXPECT_FALSE(graphs_->saveGraph(0));
    EXPECT_TRUE(graphs_->graphs[0].IsUntitled);
    const std::string path = (folder_ / "named.gra").string();
    driver_->AnswerFile(path);
    EXPECT_TRUE(graphs_->saveGraph(0));
    EXPECT_EQ(graphs_->graphs[0].FileName, path);
    EXPECT_FALSE(graphs_->graphs[0].IsUntitled);
    EXPECT_FALSE(graphs_->graphs[0].IsDirty);
    EXPECT_EQ(graphs_->windows[0].Window->caption, path);
    EXPECT_EQ(state_->recentFiles[0], path);

    // A folder that is gone: the graph stays open, changed and named as it was.
    const std::string gone = (folder_ / "gone" / "named.gra").string();
    // The graph is no longer untitled, so saving goes straight to this name without a file dialog,
    // and the write fails because the folder does not exist.
    graphs_->graphs[0].FileName = gone;
    graphs_->graphs[0].Spec.description = "second";
    graphs_->markGraphChanged();
    driver_->AnswerBox(platform::AnswerOk);
    EXPECT_FALSE(graphs_->saveGraph(0));
    EXPECT_TRUE(graphs_->graphs[0].IsDirty);
    EXPECT_EQ(graphs_->graphs[0].FileName, gone);
    EXPECT_EQ(graphs_->graphs.size(), 1u);
}

TEST_F(OpenGraphsTest, OpeningAnOpenFileBringsItForward) {
    const std::string first = WriteGraph("a.gra", "GDP");
    const std::string second = WriteGraph("b.gra", "GDP");
    graphs_->openGraphFile(first);
    graphs_->openGraphFile(second);
    driver_->AnswerFile(first);
    graphs_->openGraphCommand();
    // The file was already open, so no third graph appears; the first one just becomes current.
    EXPECT_EQ(graphs_->graphs.size(), 2u);
    EXPECT_EQ(state_->currentGraph, 0);
    // A file opened again moves to the front and is not listed twice: b, a becomes a, b.
    EXPECT_EQ(state_->recentFiles[0], first);
    EXPECT_EQ(state_->recentFiles[1], second);
    // Entry 1 of a, b is b, so graph 1 becomes current and the list turns back to b, a.
    graphs_->openRecentFile(1);
    EXPECT_EQ(state_->currentGraph, 1);
    EXPECT_EQ(state_->recentFiles[0], second);
}

TEST_F(OpenGraphsTest, EditsRedrawOnlyWithAutoRetrieve) {
    ConnectWithData();
    graphs_->openGraphFile(WriteGraph("gdp.gra", "GDP"));
    ASSERT_EQ(graphs_->graphs.size(), 1u);
    const GraHandle data = graphs_->graphs[0].DataHandle;
    ASSERT_NE(data, 0u);
    state_->settings.AutoRetrieve = false;
    graphs_->markGraphChanged();
    // With AutoRetrieve off an edit only marks the renderer's copy as out of date. The old data
    // handle stays, so the last fetched data is not dropped.
    EXPECT_FALSE(graphs_->graphs[0].IsHandedOff);
    EXPECT_EQ(graphs_->graphs[0].DataHandle, data);
    state_->settings.AutoRetrieve = true;
    graphs_->markGraphChanged();
    EXPECT_TRUE(graphs_->graphs[0].IsHandedOff);
    EXPECT_NE(graphs_->graphs[0].DataHandle, 0u);

    // A typed command changes the bank; every graph fetches again.
    graphs_->openGraphFile(WriteGraph("gdp2.gra", "GDP"));
    Run("SERIES GDP = 1, 2, 3, 4, 5, 6;");
    // Run sends the command directly over the connection and not through the command window, so
    // the test has to ask for the new fetch itself.
    graphs_->retrieveAllGraphs();
    // The fetch goes through all the graphs but must leave the user's current one, here the
    // second, as it was.
    EXPECT_EQ(state_->currentGraph, 1);
    for (const OpenGraphType& graph : graphs_->graphs) {
        EXPECT_TRUE(graph.IsHandedOff);
        EXPECT_NE(graph.DataHandle, 0u);
    }
    EXPECT_TRUE(Texts().empty());
    EXPECT_EQ(HandOffFilesLeft(), 0);
}

// The program as chartapp makes it: a new graph at start-up, the File menu on graphs, and
// closing the main window asking about each changed graph.
TEST_F(OpenGraphsTest, FileMenuWorksOnTheCurrentGraph) {
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    ui::Form& main = *main_->form();
    ASSERT_EQ(graphs_->graphs.size(), 1u);
    EXPECT_EQ(graphs_->graphs[0].FileName, "graph1");
    EXPECT_TRUE(main.Get("mnuFileClose").enabled());

    driver_->ChooseMenu(main, "mnuFileNew");
    ASSERT_EQ(graphs_->graphs.size(), 2u);
    EXPECT_EQ(state_->currentGraph, 1);
    const std::string path = (folder_ / "saved.gra").string();
    driver_->AnswerFile(path);
    driver_->ChooseMenu(main, "mnuFileSaveAs");
    EXPECT_EQ(graphs_->graphs[1].FileName, path);
    EXPECT_TRUE(fs::exists(path));
    // Close acts on the current graph, the one just saved. It is unchanged, so no prompt appears
    // and no answer is queued.
    driver_->ChooseMenu(main, "mnuFileClose");
    ASSERT_EQ(graphs_->graphs.size(), 1u);
    driver_->ChooseMenu(main, "mnuRecentFile", 0);
    ASSERT_EQ(graphs_->graphs.size(), 2u);
    EXPECT_EQ(graphs_->graphs[1].FileName, path);

    // Exit: the clean graph closes, the changed one asks, and Cancel keeps it and the program.
    graphs_->graphs[1].Spec.description = "changed";
    graphs_->markGraphChanged();
    driver_->AnswerBox(platform::AnswerCancel, "Do you want to save changes to " + path + "?");
    // The unload is refused as a whole, but graph1 had nothing to save and is already closed, so
    // the changed graph has moved from index 1 to 0.
    EXPECT_FALSE(ui::App().Unload(main));
    ASSERT_EQ(graphs_->graphs.size(), 1u);
    EXPECT_EQ(graphs_->graphs[0].FileName, path);
    EXPECT_TRUE(main.loaded());
    driver_->AnswerBox(platform::AnswerNo, "Do you want to save changes to " + path + "?");
    EXPECT_TRUE(ui::App().Unload(main));
    EXPECT_TRUE(graphs_->graphs.empty());
    EXPECT_EQ(HandOffFilesLeft(), 0);
}

// The template dialog sets the graph new graphs start from; a template that cannot be read
// is reported when the new graph is made, which keeps the defaults.
TEST_F(OpenGraphsTest, TemplateDialogChoosesWhatNewGraphsStartFrom) {
    GraphSpecType spec;
    setGraphSpecDefaults(spec, graphs_->defaultsSource());
    spec.titles.title.text = "From the template";
    const std::string path = (folder_ / "template.gra").string();
    ASSERT_TRUE(writeGraphFile(path, spec).ok());

    // Each case sets the stored template, lets act play the user in the open dialog, and compares
    // the setting left afterwards.
    struct Case {
        const char* name;
        std::string setting;
        std::function<void(ui::Form&)> act;
        std::string stored;
    };
    const Case cases[] = {
        {"browse and OK", "",
         [&](ui::Form& form) {
             // Option 0 means no template and option 1 the named file. An empty setting opens on
             // option 0, and choosing a file with Browse moves the choice to 1.
             EXPECT_TRUE(form.Get<ui::OptionButton>("optTemplate", 0).value());
             driver_->AnswerFile(path);
             driver_->Click(form.Get("btnBrowse"));
             EXPECT_TRUE(form.Get<ui::OptionButton>("optTemplate", 1).value());
             driver_->Click(form.Get("btnOK"));
         },
         path},
        {"cleared text chooses no template", "  " + path + " ",
         [&](ui::Form& form) {
             EXPECT_TRUE(form.Get<ui::OptionButton>("optTemplate", 1).value());
             // Blanks around the stored name are trimmed before it is shown.
             EXPECT_EQ(form.Get<ui::TextBox>("txtFilename").text(), path);
             // The user deletes the whole text.
             form.Get<ui::TextBox>("txtFilename").SetText("");
             EXPECT_TRUE(form.Get<ui::OptionButton>("optTemplate", 0).value());
             driver_->Click(form.Get("btnOK"));
         },
         ""},
        {"blanks are stored as empty", "",
         [&](ui::Form& form) {
             driver_->Type(form.Get("txtFilename"), "   ");
             // Option 1 is picked on purpose with only blanks in the box, so the empty result
             // comes from trimming the text and not from the option.
             driver_->Click(form.Get<ui::OptionButton>("optTemplate", 1));
             driver_->Click(form.Get("btnOK"));
         },
         ""},
        {"cancel changes nothing", path,
         [&](ui::Form& form) {
             driver_->Type(form.Get("txtFilename"), "other.gra");
             driver_->Click(form.Get("btnCancel"));
         },
         path},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state_->settings.Template = c.setting;
        // The action is registered before the menu is chosen, because the menu call does not
        // return until the modal dialog has closed.
        driver_->OnModal(TemplateFormName, c.act);
        driver_->ChooseMenu(*main_->form(), "mnuFileTemplate");
        EXPECT_EQ(state_->settings.Template, c.stored);
    }

    state_->settings.Template = path;
    graphs_->createGraphFromTemplate();
    ASSERT_EQ(graphs_->graphs.size(), 1u);
    EXPECT_EQ(graphs_->graphs[0].Spec.titles.title.text, "From the template");
    state_->settings.Template = (folder_ / "gone.gra").string();
    driver_->AnswerBox(platform::AnswerOk, "Error reading template:\r");
    graphs_->createGraphFromTemplate();
    ASSERT_EQ(graphs_->graphs.size(), 2u);
    // The style combines several flags, so only the warning icon's bits are compared.
    EXPECT_EQ(driver_->boxes().back().style & platform::BoxIconWarning, platform::BoxIconWarning);
    // A template that cannot be read does not stop the command: the graph is still made and takes
    // the next number.
    EXPECT_EQ(graphs_->graphs[1].FileName, "graph2");
}

TEST_F(OpenGraphsTest, ACommandTypedInTheCommandWindowFetchesEveryGraphAgain) {
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    ConnectWithData();
    graphs_->openGraphFile(WriteGraph("gdp.gra", "GDP"));
    ASSERT_EQ(graphs_->graphs.size(), 2u);
    const GraHandle first = graphs_->graphs[0].DataHandle;
    const GraHandle second = graphs_->graphs[1].DataHandle;
    EXPECT_NE(second, 0u);
    ui::Form& window = state_->spooler->form();
    // Queued ahead of the menu choice that opens the command window. The command runs on Execute,
    // and Cancel then closes the window.
    driver_->OnModal(SpoolerFormName, [&](ui::Form& form) {
        form.Get<ui::ComboBox>("cboCommand").SetText("SERIES GDP = 6, 5, 4, 3, 2, 1;");
        driver_->Click(form.Get("btnExecute"));
        driver_->Click(form.Get("btnCancel"));
    });
    (void)window;
    // The start-up graph draws a series this bank lacks: its fetch fails with the renderer's
    // message, the other graph is drawn.
    EXPECT_EQ(first, 0u);
    driver_->AnswerBox(platform::AnswerOk, "Series not found or no data in range for trend.q");
    driver_->ChooseMenu(*main_->form(), "mnuSessionCommand");
    // Hand-off and fetch are separate steps: the renderer accepted this graph's specification, but
    // the fetch gave no data.
    EXPECT_TRUE(graphs_->graphs[0].IsHandedOff);
    EXPECT_EQ(graphs_->graphs[0].DataHandle, 0u);
    EXPECT_NE(graphs_->graphs[1].DataHandle, 0u);
    // A different handle shows that the data was fetched again and not merely kept.
    EXPECT_NE(graphs_->graphs[1].DataHandle, second);
    EXPECT_EQ(state_->currentGraph, 1);
    // With AutoRetrieve off a typed command leaves the graphs as they were.
    state_->settings.AutoRetrieve = false;
    const GraHandle kept = graphs_->graphs[1].DataHandle;
    driver_->OnModal(SpoolerFormName, [&](ui::Form& form) {
        // This command creates the very series the start-up graph lacks, so a fetch would now have
        // something new to find.
        form.Get<ui::ComboBox>("cboCommand").SetText("SERIES TREND.Q = 1, 1, 1, 1, 1, 1;");
        driver_->Click(form.Get("btnExecute"));
        driver_->Click(form.Get("btnCancel"));
    });
    driver_->ChooseMenu(*main_->form(), "mnuSessionCommand");
    // The same handle as before the command means that no fetch took place.
    EXPECT_EQ(graphs_->graphs[1].DataHandle, kept);
}

}  // namespace
}  // namespace quorin::chart
