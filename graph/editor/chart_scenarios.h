// Test-only: scripts of the graph editor's windows as a user plays them, written once against
// a Player that is either the headless driver or real Qt windows under Xvfb. Each script
// starts the program's objects itself (the engine session, the main window) in the test's
// folder and checks what the user would see; the Qt player also saves a picture of each window.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/session/profile_store.h"
#include "graph/editor/chartex_state.h"
#include "graph/editor/connection_dialogs.h"
#include "graph/editor/data_area_dialogs.h"
#include "graph/editor/data_dialogs.h"
#include "graph/editor/data_model.h"
#include "graph/editor/execute_spooler.h"
#include "graph/editor/main_window.h"
#include "graph/editor/multi_graph.h"
#include "graph/editor/open_graphs.h"
#include "graph/editor/options_dialog.h"
#include "graph/editor/part_table.h"
#include "graph/editor/property_dialogs.h"
#include "graph/editor/quorin_connection.h"
#include "graph/editor/selection.h"
#include "graph/editor/session_dialogs.h"
#include "graph/editor/spec/graph_file.h"
#include "graph/editor/template_dialog.h"
#include "graph/editor/zoom_move_dialogs.h"
#include "platform/ui/form.h"
#include "platform/ui/headless.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/message_box.h"
#include "platform/ui/ui_app.h"

namespace quorin::chart::scenarios {

class Player {
  public:
    virtual ~Player() = default;
    // Runs `act` once the named form shows modally; `act` must close it.
    virtual void OnModal(const std::string& form, std::function<void(ui::Form&)> act) = 0;
    virtual void Click(ui::Control& control) = 0;
    virtual void ChooseMenu(ui::Form& form, const std::string& menu) = 0;
    virtual void ChooseTab(ui::Control& tabs, int index) = 0;
    // The next box is answered so; it must contain `expect`.
    virtual void AnswerBox(int answer, const std::string& expect) = 0;
    virtual int boxes_shown() const = 0;
    virtual void Picture(ui::Form&, const std::string&) {}

    // Replaces the text of a text or combo box as typing it would.
    void Type(ui::Control& control, const std::string& text) {
        if (control.kind() == ui::ControlKind::ComboBox)
            static_cast<ui::ComboBox&>(control).SetText(text);
        else
            static_cast<ui::TextBox&>(control).SetText(text);
    }
};

// The headless player: the forms driver.
class DriverPlayer : public Player {
  public:
    explicit DriverPlayer(ui::UiDriver& driver) : driver_(driver) {}
    void OnModal(const std::string& form, std::function<void(ui::Form&)> act) override {
        driver_.OnModal(form, std::move(act));
    }
    void Click(ui::Control& control) override { driver_.Click(control); }
    void ChooseMenu(ui::Form& form, const std::string& menu) override {
        driver_.ChooseMenu(form, menu);
    }
    void ChooseTab(ui::Control& tabs, int index) override { driver_.Choose(tabs, index); }
    void AnswerBox(int answer, const std::string& expect) override {
        driver_.AnswerBox(answer, expect);
    }
    int boxes_shown() const override { return static_cast<int>(driver_.boxes().size()); }

  private:
    ui::UiDriver& driver_;
};

// The program's objects as chartapp makes them.
struct Program {
    Program() {
        state.connection = &connection;
        main = std::make_unique<MainWindow>(state);
    }
    ~Program() {
        if (connection.IsConnected()) connection.Disconnect(true);
        if (main->form() != nullptr && main->form()->loaded()) ui::App().Unload(*main->form());
        main.reset();
        ui::App().CollectUnloaded();
    }
    ui::Form& Main() { return *main->form(); }
    // Loads and shows the main window (sized first when `width` is given), connects from the
    // Session menu and runs `commands` in the engine. Check HasFatalFailure() after it.
    void StartConnected(Player& p, const std::string& commands, int width = 0, int height = 0) {
        ASSERT_TRUE(main->Load());
        if (width > 0) Main().Resize(width, height);
        Main().Show();
        p.ChooseMenu(Main(), "mnuSessionConnect");
        ASSERT_TRUE(connection.IsConnected());
        std::string result;
        ASSERT_TRUE(connection.Execute(commands, result, false)) << result;
    }
    std::string Spooled() { return state.spooler->form().Get<ui::TextBox>("txtResult").text(); }

    ChartexState state;
    QuorinConnection connection;
    std::unique_ptr<MainWindow> main;
};

// The series every graph script draws: sixteen years of GDP.
inline constexpr const char* GdpSeries =
    "SET FREQ ANNUAL; SET PERIOD 1980 1995; SERIES GDP = 10, 20, 30, 25, 40, 50, 45, 60, 70, "
    "65, 80, 90, 85, 100, 110, 105;";

// The program started and connected through the Session menu, with `commands` run in the
// engine, and one graph opened from its file in the test's folder and drawn in its window; the
// open graphs are known to the program while it lives. Check HasFatalFailure() after Start and
// OpenGraph.
class GraphOnScreen {
  public:
    ~GraphOnScreen() { program.state.graphs = nullptr; }

    // `width` and `height` (twips), when given, size the main window before it shows.
    void Start(Player& p, const std::string& commands, int width = 0, int height = 0) {
        program.StartConnected(p, commands, width, height);
        if (::testing::Test::HasFatalFailure()) return;
        graphs = std::make_unique<OpenGraphs>(program.state);
        program.state.graphs = graphs.get();
    }
    // A graph of the default layout drawing GDP, titled "Graph of GDP", changed by `shape`,
    // written as `file` and opened.
    void OpenGraph(const std::string& file,
                   const std::function<void(GraphSpecType&)>& shape = nullptr) {
        GraphSpecType spec;
        setGraphSpecDefaults(spec, graphs->defaultsSource());
        spec.data.series[0].expression = "GDP";
        spec.titles.title.text = "Graph of GDP";
        if (shape) shape(spec);
        path = std::filesystem::current_path().string() + "/" + file;
        ASSERT_TRUE(writeGraphFile(path, spec).ok());
        graphs->openGraphFile(path);
        ASSERT_EQ(graphs->windows.size(), 1u);
    }
    OpenGraphType& Graph() { return *graphs->currentGraph(); }
    ui::Form& Window() { return *graphs->windows[0].Window; }
    std::vector<std::uint32_t> Pixels() {
        return Window().Get<ui::PictureBox>("picGraph").picture.pixels;
    }
    // Selects a part (with its group, series or frill) and shows its dialog as a double click
    // would.
    void OpenPart(int part, int group = -1, int series = -1, int frill = -1) {
        ChartexState& state = program.state;
        state.selectedPart = part;
        state.selectedGroup = group;
        state.selectedSeries = series;
        state.selectedFrill = frill;
        computePartStates(Graph().Spec, state.selectedGroup, state.partStates);
        showPartDialog(*graphs);
    }

    // The index of the part of that name in the part table, -1 for none.
    static int PartNamed(std::string_view name) {
        for (int i = 0; i < PartCount; ++i)
            if (PartTable()[static_cast<std::size_t>(i)].Name == name) return i;
        return -1;
    }

    Program program;
    std::unique_ptr<OpenGraphs> graphs;
    std::string path;
};

// A first start, a connect from the Session menu, a command typed in the command window, and
// the exit, which stops the engine after the question.
inline void FirstStartCommandWindowAndExit(Player& p) {
    Program program;
    ASSERT_TRUE(program.main->Load());
    ui::Form& main = program.Main();
    main.Show();
    EXPECT_TRUE(program.state.settings.AutoRetrieve);
    for (const char* bar : {"pnlText", "pnlGeometry", "picParts", "pnlMessage"})
        EXPECT_TRUE(main.Get(bar).visible) << bar;
    p.Picture(main, "Main");

    p.ChooseMenu(main, "mnuSessionConnect");
    ASSERT_TRUE(program.connection.IsConnected());
    EXPECT_FALSE(main.Get("mnuSessionConnect").enabled());

    p.OnModal(SpoolerFormName, [&](ui::Form& window) {
        p.Type(window.Get("cboCommand"), "TELL 'typed here';");
        p.Click(window.Get("btnExecute"));
        EXPECT_EQ(window.Get("btnCancel").caption, "Close");
        p.Picture(window, "QuorinExecuteSpooler");
        p.Click(window.Get("btnCancel"));
    });
    p.ChooseMenu(main, "mnuSessionCommand");
    EXPECT_NE(program.Spooled().find("\r\n==> TELL 'typed here';\r\ntyped here\r\n"),
              std::string::npos)
        << program.Spooled();

    p.AnswerBox(platform::AnswerYes, "Stop the server and disconnect?");
    p.ChooseMenu(main, "mnuFileExit");
    EXPECT_FALSE(program.connection.IsConnected());
    EXPECT_EQ(program.state.main, nullptr) << "the main window unloaded";
    std::string stored;
    frontend::ProfileReadString("DeskTop", "GeometryBar", "", stored, 10, SettingsFile);
    EXPECT_EQ(stored, "-1") << "the settings were written at exit";
}

// The connection dialog from the Session menu: its Connect button connects at once and the
// main window's menus follow.
inline void ConnectionDialogConnects(Player& p) {
    Program program;
    ASSERT_TRUE(program.main->Load());
    ui::Form& main = program.Main();
    main.Show();
    p.OnModal(ConnectionDialogName, [&](ui::Form& dialog) {
        EXPECT_EQ(dialog.Get("lblTxtStatus").caption, "Disconnected");
        p.Picture(dialog, "frmConnectionProperties");
        p.ChooseTab(dialog.Get("tabPages"), 2);
        EXPECT_TRUE(dialog.Get("txtHostName").EffectivelyVisible());
        p.Picture(dialog, "frmConnectionProperties_login");
        p.ChooseTab(dialog.Get("tabPages"), 3);
        EXPECT_TRUE(dialog.Get("txtEnvVars").EffectivelyVisible());
        p.Picture(dialog, "frmConnectionProperties_server");
        p.ChooseTab(dialog.Get("tabPages"), 0);
        p.Click(dialog.Get("btnConnect"));
        EXPECT_EQ(dialog.Get("lblTxtStatus").caption, "Connected");
        EXPECT_EQ(dialog.Get("btnConnect").caption, "Dis&connect");
        p.Click(dialog.Get("btnCancel"));
    });
    p.ChooseMenu(main, "mnuSessionProperties");
    EXPECT_TRUE(program.connection.IsConnected());
    EXPECT_FALSE(main.Get("mnuSessionConnect").enabled()) << "the main window was told";
    EXPECT_TRUE(main.Get("mnuSessionDisconnect").enabled());
}

// A remote login whose password is asked: a wrong one is refused with the failure box, the
// right one logs in; the password is found in no file and not in the command window.
inline void RemoteLoginAsksThePassword(Player& p, const std::string& port, const char* engine,
                                       const std::string& folder, const char* secret) {
    Program program;
    ASSERT_TRUE(program.main->Load());
    ui::Form& main = program.Main();
    main.Show();
    QuorinConnection& c = program.connection;
    c.SetIsLocal(false);
    c.SetIsShared(false);
    c.SetHost("127.0.0.1");
    c.SetService(port);
    c.SetUser("someone");
    c.SetProgram(engine);
    c.SetWorkDir(folder);
    c.SetEnvVars(std::string("HOME=/tmp\0LANG=C\0\0", 19));
    c.SetPassword("");

    p.OnModal(PasswordDialogName, [&](ui::Form& dialog) {
        EXPECT_EQ(dialog.Get("lblTxtUserHost").caption, "someone@127.0.0.1");
        p.Type(dialog.Get("txtPassword"), "wrong guess");
        p.Picture(dialog, "frmSessionPassword");
        p.Click(dialog.Get("btnOK"));
    });
    p.AnswerBox(platform::AnswerOk, "Server Connection Error:");
    p.ChooseMenu(main, "mnuSessionConnect");
    EXPECT_FALSE(c.IsConnected());
    EXPECT_EQ(p.boxes_shown(), 1);

    p.OnModal(PasswordDialogName, [&](ui::Form& dialog) {
        p.Type(dialog.Get("txtPassword"), secret);
        p.Click(dialog.Get("btnOK"));
    });
    p.ChooseMenu(main, "mnuSessionConnect");
    ASSERT_TRUE(c.IsConnected());
    EXPECT_EQ(program.Spooled().find(secret), std::string::npos);
    c.WriteProperties();
}

// A prompt of the engine answered in the prompt box while the command window runs a command.
inline void PromptBoxAnswersTheEngine(Player& p) {
    Program program;
    ASSERT_TRUE(program.main->Load());
    ui::Form& main = program.Main();
    main.Show();
    p.ChooseMenu(main, "mnuSessionConnect");
    ASSERT_TRUE(program.connection.IsConnected());
    p.OnModal(PromptBoxName, [&](ui::Form& box) {
        EXPECT_EQ(box.Get("lblPrompt").caption, "Label\r\nplease?");
        p.Type(box.Get("txtResponse"), "MyLabel");
        p.Picture(box, "frmCommandPrompt");
        p.Click(box.Get("btnOK"));
    });
    p.OnModal(SpoolerFormName, [&](ui::Form& window) {
        p.Type(window.Get("cboCommand"), "ACCEPT TYPE LABEL X PROMPT 'Label\\please?';");
        p.Click(window.Get("btnExecute"));
        p.Type(window.Get("cboCommand"), "QUERY ARGS;");
        p.Click(window.Get("btnExecute"));
        p.Click(window.Get("btnCancel"));
    });
    p.ChooseMenu(main, "mnuSessionCommand");
    const std::string spooled = program.Spooled();
    EXPECT_NE(spooled.find("Label\r\nplease?MyLabel"), std::string::npos) << spooled;
    EXPECT_NE(spooled.find("==> QUERY ARGS;"), std::string::npos) << spooled;
    EXPECT_NE(spooled.rfind("MyLabel"), spooled.find("MyLabel")) << "the engine kept the answer";
}

// Two graphs of a series the engine holds, opened from their files, each drawn in its own
// window with the data fetched from the engine.
inline void TwoGraphWindowsDrawnFromTheEngine(Player& p) {
    Program program;
    program.StartConnected(p, std::string(GdpSeries) + " SERIES CPI = GDP * 0.5 + 20;");
    if (::testing::Test::HasFatalFailure()) return;
    OpenGraphs graphs(program.state);
    const std::string folder = std::filesystem::current_path().string();
    const char* series[] = {"GDP", "CPI"};
    for (int n = 0; n < 2; ++n) {
        GraphSpecType spec;
        setGraphSpecDefaults(spec, graphs.defaultsSource());
        spec.data.series[0].expression = series[n];
        spec.titles.title.text = std::string("Graph of ") + series[n];
        const std::string path = folder + "/" + series[n] + ".gra";
        ASSERT_TRUE(writeGraphFile(path, spec).ok());
        graphs.openGraphFile(path);
    }
    EXPECT_EQ(p.boxes_shown(), 0);
    ASSERT_EQ(graphs.windows.size(), 2u);
    for (int w = 0; w < 2; ++w) {
        ui::Form& window = *graphs.windows[w].Window;
        const ui::Picture& picture = window.Get<ui::PictureBox>("picGraph").picture;
        EXPECT_EQ(picture.width, 576);
        const std::set<std::uint32_t> colours(picture.pixels.begin(), picture.pixels.end());
        EXPECT_GT(colours.size(), 2u) << w;
        window.Resize(9000, 6300);
        p.Picture(window, std::string("frmGraphWindow_") + series[w]);
    }
}

// The template dialog from the File menu: a path typed chooses "Select Template", OK stores it.
inline void TemplateDialogStoresThePath(Player& p) {
    Program program;
    ASSERT_TRUE(program.main->Load());
    ui::Form& main = program.Main();
    main.Show();
    p.OnModal(TemplateFormName, [&](ui::Form& form) {
        p.Type(form.Get("txtFilename"), "base.gra");
        EXPECT_TRUE(form.Get<ui::OptionButton>("optTemplate", 1).value());
        p.Picture(form, "frmTemplate");
        p.Click(form.Get("btnOK"));
    });
    p.ChooseMenu(main, "mnuFileTemplate");
    EXPECT_EQ(program.state.settings.Template, "base.gra");
}

// The text bar edits the selected main title: its text through the field and OK, bold through
// its button, and the graph window draws it again; the zoom dialog at 150% enlarges the
// picture; the move dialog gives the first group when OK is pressed at once.
inline void FormatBarsZoomAndMove(Player& p) {
    GraphOnScreen screen;
    screen.Start(p, GdpSeries);
    if (::testing::Test::HasFatalFailure()) return;
    screen.OpenGraph("BARS.gra");
    if (::testing::Test::HasFatalFailure()) return;
    Program& program = screen.program;
    ui::Form& main = program.Main();
    OpenGraphs& graphs = *screen.graphs;
    OpenGraphType& graph = screen.Graph();

    ChartexState& state = program.state;
    state.selectedPart = 23;
    computePartStates(graph.Spec, state.selectedGroup, state.partStates);
    refreshSelection(graphs, refAll);
    auto& text = main.Get<ui::TextBox>("txtTextString");
    EXPECT_EQ(text.text(), "Graph of GDP");
    EXPECT_TRUE(main.Get("cboTextFont").enabled());
    EXPECT_FALSE(main.Get("cboEdgeStyle").enabled());
    text.SetText("Output of GDP");
    ASSERT_TRUE(main.Get("btnTextStringOK").visible);
    p.Click(main.Get("btnTextStringOK"));
    EXPECT_EQ(graph.Spec.titles.title.text, "Output of GDP");
    const std::int16_t bold = graph.Spec.titles.title.font.bold;
    p.Click(main.Get("chkTextBold"));
    EXPECT_NE(graph.Spec.titles.title.font.bold, bold);
    EXPECT_EQ(graph.Spec.titles.title.font.present, True);
    EXPECT_NE(graph.IsDirty, 0);
    p.Picture(main, "FormatBarsTitle");
    p.Picture(*graphs.windows[0].Window, "FormatBarsTitleGraph");

    const int width = graphs.windows[0].Window->Get("picGraph").width;
    p.OnModal(ZoomFormName, [&](ui::Form& zoom) {
        zoom.Get<ui::TextBox>("txtPercent").SetText("150%");
        p.Picture(zoom, "Zoom");
        p.Click(zoom.Get("btnOK"));
    });
    p.ChooseMenu(main, "mnuViewZoom");
    EXPECT_FLOAT_EQ(graphs.windows[0].zoomFactor, 1.5f);
    EXPECT_EQ(graphs.windows[0].Window->Get("picGraph").width, width * 3 / 2);
    p.Picture(*graphs.windows[0].Window, "ZoomedGraph");

    MoveSeriesDialog move;
    move.SeriesName("GDP");
    move.SourceGroupName("Lines");
    move.AddTargetGroupName("Bars");
    move.AddTargetGroupName("Right axis lines");
    p.OnModal(MoveFormName, [&](ui::Form& f) {
        p.Picture(f, "Move");
        p.Click(f.Get("btnOK"));
    });
    EXPECT_EQ(move.GetTargetIndex(), 0);
}

// The engine settings from the Session menu (a bank opened and the dialog cancelled, which
// restores the banks), the object selector finding a series by its label, the multi-graph
// window on each of its tabs, and the graph options dialog.
inline void SessionWindows(Player& p) {
    Program program;
    program.StartConnected(p,
                           "SET FREQ ANNUAL; SET PERIOD 1980 1995; SERIES GDP 'gross domestic "
                           "product' = 1, 2, 3; SERIES CPI 'consumer prices' = 1, 1, 1;");
    if (::testing::Test::HasFatalFailure()) return;
    ui::Form& main = program.Main();
    std::string result;
    EXPECT_TRUE(main.Get("mnuSessionSettings").enabled());
    p.OnModal(SettingsFormName, [&](ui::Form& settings) {
        EXPECT_EQ(settings.Get<ui::ComboBox>("cboFreq").text(), "Annual");
        p.Picture(settings, "frmSettings");
        p.OnModal(OpenBankFormName, [&](ui::Form& open) {
            p.Type(open.Get("txtFile"), "scenario.bnk");
            p.Click(open.Get("chkPrimary"));
            EXPECT_FALSE(open.Get("chkProtected").enabled());
            p.Picture(open, "frmOpenBank");
            p.Click(open.Get("btnOK"));
        });
        p.AnswerBox(platform::AnswerOk, "Creating the bank file");
        p.Click(settings.Get("btnOpen"));
        EXPECT_EQ(settings.Get<ui::ListBox>("lstBanks").list_count(), 3);
        p.Picture(settings, "frmSettings_opened");
        p.Click(settings.Get("btnCancel"));
    });
    p.ChooseMenu(main, "mnuSessionSettings");
    ASSERT_TRUE(program.connection.Execute("QUERY BANKS;", result, false));
    EXPECT_EQ(result.find("SCENARIO"), std::string::npos) << "restored: " << result;

    ObjectSelector selector(program.connection);
    p.OnModal(BrowseFormName, [&](ui::Form& browse) {
        p.Type(browse.Get("txtKeywords"), "domestic");
        p.Click(browse.Get("btnFind"));
        EXPECT_EQ(browse.Get("lblStatus").caption, "(1)");
        p.Picture(browse, "frmBrowse");
        p.Click(browse.Get("btnOK"));
    });
    EXPECT_EQ(selector.GetSeriesName(), "WORK:GDP.A");

    p.OnModal(MultiGraphFormName, [&](ui::Form& page) {
        static_cast<ui::ComboBox&>(page.Get("cmbmultigraphtype")).SetListIndex(PageSix);
        p.Type(page.Get("txtGraphFile", 0), "gdp.gra");
        p.Picture(page, "frmGraphMultiple");
        p.ChooseTab(page.Get("tabMultiGraph"), 1);
        p.Type(page.Get("txtCenterHeader"), "Output\\and prices");
        p.Picture(page, "frmGraphMultiple_headers");
        p.ChooseTab(page.Get("tabMultiGraph"), 2);
        p.Type(page.Get("txtSyntaxFile"), "scenario");
        p.Picture(page, "frmGraphMultiple_properties");
        p.AnswerBox(platform::AnswerOk, "Written");
        p.Click(page.Get("cmdSaveCommandFile"));
        p.Click(page.Get("cmdCancel"));
    });
    p.ChooseMenu(main, "mnuSessionMultiGraph");
    std::ifstream written("scenario.CMD", std::ios::binary);
    std::string line;
    std::getline(written, line);
    EXPECT_EQ(line.substr(0, 31), "GRAPH <MULTIPLE YES> HEADER \" ^") << line;

    p.OnModal(OptionsFormName, [&](ui::Form& options) {
        p.Picture(options, "frmOptions");
        p.ChooseTab(options.Get("tabProperties"), 1);
        p.Type(options.Get("txtQ32Width"), "7");
        p.Picture(options, "frmOptions_graphs");
        p.Click(options.Get("btnOK"));
    });
    p.ChooseMenu(main, "mnuSessionOptions");
    std::string width;
    frontend::ProfileReadString("Graph", "Width", "", width, 20, SettingsFile);
    EXPECT_EQ(width, "7");
}

// The title, axis title and graph properties dialogs over a graph drawn from the engine: one
// edit in each, after which the graph window shows another picture.
inline void PropertyDialogsRedrawTheGraph(Player& p) {
    GraphOnScreen screen;
    screen.Start(p, GdpSeries);
    if (::testing::Test::HasFatalFailure()) return;
    screen.OpenGraph("PARTS.gra");
    if (::testing::Test::HasFatalFailure()) return;
    OpenGraphType& graph = screen.Graph();
    ui::Form& window = screen.Window();
    const auto pixels = [&] { return screen.Pixels(); };
    auto open_part = [&](int part) { screen.OpenPart(part); };

    auto before = pixels();
    p.OnModal(TitleFormName, [&](ui::Form& dialog) {
        p.Type(dialog.Get("txtTitleText"), "Output\r\nof GDP");
        p.Picture(dialog, "frmTitle");
        p.Click(dialog.Get("btnOK"));
    });
    open_part(23);
    EXPECT_EQ(graph.Spec.titles.title.text, "Output\\of GDP");
    EXPECT_NE(pixels(), before) << "the title drawn again";

    before = pixels();
    p.OnModal(AxisTitleFormName, [&](ui::Form& dialog) {
        p.Type(dialog.Get("txtTitleText"), "Billions");
        p.Picture(dialog, "frmAxisTitle");
        p.Click(dialog.Get("btnOK"));
    });
    open_part(6);
    EXPECT_EQ(graph.Spec.axes.xAxis.title.text, "Billions");
    // The renderer does not draw axis titles yet: the graph is only marked changed.
    EXPECT_NE(graph.IsDirty, 0);

    before = pixels();
    p.OnModal(GraphFormName, [&](ui::Form& dialog) {
        p.Picture(dialog, "frmGraph");
        p.Type(dialog.Get("txtSzMult"), "1.5");
        p.ChooseTab(dialog.Get("tabProperties"), 1);
        p.Picture(dialog, "frmGraph_box");
        p.ChooseTab(dialog.Get("tabProperties"), 2);
        p.Picture(dialog, "frmGraph_special");
        p.Click(dialog.Get("btnOK"));
    });
    open_part(0);
    EXPECT_FLOAT_EQ(graph.Spec.sizeMultiplier, 1.5f);
    EXPECT_NE(pixels(), before) << "larger texts";
    p.Picture(window, "frmGraphWindow_after_dialogs");
}

// The data dialog over a graph of three groups drawn from the engine: each tab, a series moved
// to another group, a function wrapped around an expression, and the graph drawn again after
// OK; then the shading, legend and data background dialogs, each redrawing the graph.
inline void DataDialogsRedrawTheGraph(Player& p) {
    GraphOnScreen screen;
    screen.Start(p, std::string(GdpSeries) +
                        " SERIES CPI = 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20;"
                        " SERIES INV = 3, 4, 3, 5, 4, 6, 5, 7, 6, 8, 7, 9, 8, 10, 9, 11;");
    if (::testing::Test::HasFatalFailure()) return;
    screen.OpenGraph("DATA.gra", [](GraphSpecType& spec) {
        DataSpecType& d = spec.data;
        d.plotGroupCount = d.seriesGroupCount = 3;
        d.plotGroups[0] = {0, 3, 0, 0, 0, 0, 0, 2};
        d.plotGroups[1] = {3, 0, 0, 0, 0, 1, 2, 1};
        d.plotGroups[2] = {0, 0, 1, 0, 0, 0, 3, 0};
        d.seriesGroups[1] = {"", 0, 2};
        d.seriesGroups[2] = {"", 2, 1};
        d.seriesGroups[3] = {"", 3, 0};
        d.series[0] = {True, "GDP", "Output"};
        d.series[1] = {True, "CPI", "Prices"};
        d.series[2] = {True, "INV", "Investment"};
        d.seriesCount = 3;
        d.styleCount = 3;
        d.styles[1] = d.styles[2] = d.styles[0];
        d.styles[1].lineColor = 0x0000FF;
        spec.legend.drawn = True;
        spec.titles.title.text = "Three groups";
    });
    if (::testing::Test::HasFatalFailure()) return;
    OpenGraphType& graph = screen.Graph();
    ui::Form& window = screen.Window();
    const auto pixels = [&] { return screen.Pixels(); };
    auto open_part = [&](int part, int group, int series) { screen.OpenPart(part, group, series); };
    p.Picture(window, "frmGraphWindow_three_groups");

    auto before = pixels();
    p.OnModal(DataFormName, [&](ui::Form& dialog) {
        auto& tree = dialog.Get<ui::TreeView>("treeData");
        EXPECT_EQ(tree.selected(), "s0_1");
        p.Picture(dialog, "frmData");
        // CPI to the markers group, through the move dialog.
        p.OnModal(MoveFormName, [&](ui::Form& move) {
            static_cast<ui::ListBox&>(move.Get("lstGroup")).SetListIndex(4);
            p.Picture(move, "frmMove_from_frmData");
            p.Click(move.Get("btnOK"));
        });
        p.Click(dialog.Get("btnMove"));
        EXPECT_EQ(tree.Node(tree.Children("")[2]).text, "Markers");
        EXPECT_EQ(tree.Node(tree.Children(tree.Children("")[2])[0]).text, "CPI");
        // INV wrapped in a function.
        tree.UserClickNode("s1_0");
        p.OnModal(FunctionFormName, [&](ui::Form& function) {
            static_cast<ui::ListBox&>(function.Get("lstFunction")).SetListIndex(0);
            p.Picture(function, "frmFunction");
            p.Click(function.Get("btnOK"));
        });
        p.Click(dialog.Get("btnFunction"));
        EXPECT_EQ(dialog.Get<ui::TextBox>("txtExpression").text(), "DIFF(INV)");
        p.ChooseTab(dialog.Get("tabProperties"), 1);
        p.Picture(dialog, "frmData_anno_format");
        p.ChooseTab(dialog.Get("tabProperties"), 2);
        p.Picture(dialog, "frmData_anno_style");
        p.ChooseTab(dialog.Get("tabProperties"), 3);
        p.Picture(dialog, "frmData_general");
        p.ChooseTab(dialog.Get("tabProperties"), 0);
        p.Click(dialog.Get("btnOK"));
    });
    open_part(43, 0, 1);
    EXPECT_EQ(graph.Spec.data.series[2].expression, "DIFF(INV)");
    EXPECT_EQ(graph.Spec.data.plotGroups[2].styleCount, 1);
    EXPECT_NE(pixels(), before) << "the graph drawn again";
    p.Picture(window, "frmGraphWindow_after_frmData");

    p.OnModal(ShadingFormName, [&](ui::Form& dialog) {
        p.Click(dialog.Get("chkDrawShading"));
        p.Picture(dialog, "frmDataShadingProperties");
        p.ChooseTab(dialog.Get("tabProperties"), 1);
        p.Picture(dialog, "frmDataShadingProperties_placement");
        p.Click(dialog.Get("btnOK"));
    });
    open_part(33, -1, -1);
    EXPECT_EQ(graph.Spec.data.shadingDrawn, True);

    before = pixels();
    p.OnModal(LegendFormName, [&](ui::Form& dialog) {
        p.Picture(dialog, "frmLegend");
        p.Click(dialog.Get("optPerLine", 1));
        static_cast<ui::ComboBox&>(dialog.Get("cboPerLine")).SetListIndex(0);
        p.ChooseTab(dialog.Get("tabProperties"), 0);
        p.Picture(dialog, "frmLegend_text");
        p.ChooseTab(dialog.Get("tabProperties"), 1);
        p.Picture(dialog, "frmLegend_box");
        p.Click(dialog.Get("btnOK"));
    });
    open_part(1, -1, -1);
    EXPECT_EQ(graph.Spec.legend.perLine, 1);

    before = pixels();
    p.OnModal(BackgroundFormName, [&](ui::Form& dialog) {
        p.Type(dialog.Get("txtSXHorizontal"), "0.2");
        p.Type(dialog.Get("txtEXHorizontal"), "0.8");
        p.Picture(dialog, "frmBackground");
        p.Click(dialog.Get("btnOK"));
    });
    open_part(34, -1, -1);
    EXPECT_EQ(graph.Spec.data.areaStartX, 200);
    EXPECT_NE(pixels(), before) << "the data area moved";
    p.Picture(window, "frmGraphWindow_after_data_dialogs");
}

}  // namespace quorin::chart::scenarios
