// graNeed and graSatisfy against a real engine started through the client link, with data
// made by SERIES commands: one exchange for two groups, the holders against the engine's
// values, the messages, a refused expression among good ones, the dialogs' function words, the
// graph's own period restored afterwards, the longest period the engine allows read whole, a wait
// cancelled through dialog 101 and an engine killed while the series travel.
#include <gtest/gtest.h>
#include <signal.h>

#include <dirent.h>
#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "client/srvlink_test_util.h"
#include "client/wait_box.h"
#include "client/wait_dialog.h"
#include "graph/renderer/data/gra_data.h"
#include "graph/renderer/frame/gra_handles.h"
#include "graph/renderer/frame/plotcore.h"
#include "graph/renderer/spec/gra_spec.h"
#include "platform/ui/headless.h"
#include "platform/ui/ui_app.h"

namespace quorin::graph {
namespace {

// The engine this process started (its only squor32 child).
// The session's engine: the live squor32 child started last. An earlier test's engine may still
// be a child here, exiting or not yet reaped, and must not be the one stopped.
pid_t EnginePid() {
    std::ifstream children("/proc/self/task/" + std::to_string(::getpid()) + "/children");
    pid_t engine = 0;
    for (pid_t pid = 0; children >> pid;) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        std::getline(stat, line);
        // "pid (comm) state ...": the name in parentheses, the state after it.
        const std::size_t open = line.find('(');
        const std::size_t close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close + 2 >= line.size())
            continue;
        const char state = line[close + 2];
        if (line.substr(open + 1, close - open - 1) == "squor32" && state != 'Z' && state != 'X')
            engine = pid;
    }
    return engine;
}

class GraSatisfyEngineTest : public fixture::SrvLinkTest {
  protected:
    void SetUp() override {
        SrvLinkTest::SetUp();
        client::ResetBlockingState();
        client::SetWaitView(nullptr);
        // The wait hook is in the transport before the session's socket is made, as in a
        // program that uses the wait dialog, so that waits on it can be cancelled.
        ASSERT_EQ(SrvBeginBlocking(nullptr), 0);
        SrvEndBlocking();
        ASSERT_EQ(StartLocal(&a_), 0);
        Greet(&a_);
        ASSERT_EQ(graBegin(&session_), 0);
        ASSERT_EQ(graCreateSpec(session_, &spec_), 0);
        ASSERT_EQ(graCreateData(session_, &data_), 0);
    }
    void TearDown() override {
        graDeleteData(session_, data_);
        graDeleteSpec(session_, spec_);
        graEnd(session_);
        client::ResetBlockingState();
        client::SetWaitClock({}, 0);
        SrvLinkTest::TearDown();
    }
    GraSpec& Spec() { return *TheHandles().Specs.Find(spec_); }
    GraData& Data() { return *TheHandles().Data.Find(data_); }
    GroupSpec& AddGroup(std::vector<const char*> plots) {
        GroupSpec& g =
            Spec().DataArea.InsertNewGroup(static_cast<int>(Spec().DataArea.Groups.size()));
        g.Definition = "lines";
        for (const char* expression : plots)
            g.InsertNewPlot(static_cast<int>(g.Plots.size())).Expression = expression;
        return g;
    }
    std::string Run(const char* commands) {
        const fixture::execute_result r = fixture::Execute(&a_, commands);
        EXPECT_EQ(r.result, 0);
        return r.output;
    }
    std::vector<std::string> Messages() {
        std::vector<std::string> messages;
        char text[80];
        for (short i = 0; graGetSatisfyMessage(session_, data_, i, text) == 0; ++i)
            messages.push_back(text);
        return messages;
    }
    // Puts `count` series of n daily values over a session period of n days.
    void DailySeries(int count, int n) {
        Run("SET FREQ DAILY MONDAY - FRIDAY; SET PERIOD 1960:1:4 1990:8:30;");
        std::vector<double> values(static_cast<std::size_t>(n));
        for (int s = 0; s < count; ++s) {
            for (int i = 0; i < n; ++i)
                values[static_cast<std::size_t>(i)] = s * 10000.0 + i;
            std::int16_t status = -9;
            const std::string name = "D" + std::to_string(s);
            ASSERT_EQ(
                SrvPutSeries(&a_, name.c_str(), "", "", 0, 0, 0, n, values.data(), 0, &status), 0);
            ASSERT_EQ(status, 0);
        }
    }

    GraHandle session_ = 0;
    GraHandle spec_ = 0;
    GraHandle data_ = 0;
};

TEST_F(GraSatisfyEngineTest, TwoGroupsAreFetchedInOneExchange) {
    Run("SET FREQ ANNUAL; SET PERIOD 1980 1985; SERIES GDP = 10, 20, 30, 40, 50, 60;"
        "SERIES POP = 2, 4, 5, 8, 10, 12;");
    AddGroup({"GDP", "GDP", "gdp"});
    AddGroup({"GDP/POP", "MISSING", "NOSUCH*2"});
    ASSERT_EQ(graNeed(session_, spec_, data_), 0);
    ASSERT_EQ(Data().Requirements.size(), 5u);
    SrvHandle* variable = a_;
    EXPECT_EQ(graSatisfy(session_, data_, &variable), 14);
    EXPECT_EQ(variable, a_);
    const GraData& d = Data();
    EXPECT_EQ(d.Frequency.code, 100);
    EXPECT_EQ(d.StartPosition.number, 80u);
    EXPECT_EQ(d.EndPosition.number, 85u);
    struct want_series {
        const char* expression;
        std::vector<double> values;
    };
    const std::vector<want_series> wants = {
        {"GDP", {10, 20, 30, 40, 50, 60}},
        {"gdp", {10, 20, 30, 40, 50, 60}},
        {"GDP/POP", {5, 5, 6, 5, 5, 5}},
    };
    for (const want_series& w : wants) {
        const GraRequirement* r = d.Find(w.expression);
        ASSERT_NE(r, nullptr) << w.expression;
        EXPECT_EQ(r->Series.values, w.values) << w.expression;
        EXPECT_EQ(r->Series.last - r->Series.first + 1, 6) << w.expression;
        EXPECT_EQ(r->Series.frequencyCode, 100) << w.expression;
    }
    EXPECT_EQ(d.Find("MISSING")->Series.count, 0);
    EXPECT_EQ(Messages(),
              (std::vector<std::string>{
                  "Series not found or no data in range for MISSING",
                  "Series not found, no data in range, or invalid expression for NOSUCH*2"}));
}

// The engine refuses a whole exchange over one expression it cannot read; the series it can
// read still draw, and only the refused one is missing with its message. The graph's own
// period is set back afterwards all the same.
TEST_F(GraSatisfyEngineTest, ARefusedExpressionLeavesOnlyItsOwnSeriesMissing) {
    Run("SET FREQ ANNUAL; SET PERIOD 1980 1985; SERIES GDP = 10, 20, 30, 40, 50, 60;"
        "SERIES POP = 2, 4, 5, 8, 10, 12;");
    const std::string before = Run("QUERY FREQ; QUERY PERIOD;");
    AddGroup({"GDP", "NOSUCHFN(GDP)", "GDP/POP"});
    GraSpec& s = Spec();
    s.DataArea.OwnPeriod = 1;
    s.DataArea.Frequency = GraFrequency::FromCode(100);
    s.DataArea.Start = GraDateOrPeriod::FromYear(1981);
    s.DataArea.End = GraDateOrPeriod::FromYear(1984);
    ASSERT_EQ(graNeed(session_, spec_, data_), 0);
    SrvHandle* variable = a_;
    EXPECT_EQ(graSatisfy(session_, data_, &variable), 14);
    EXPECT_EQ(variable, a_);
    const GraData& d = Data();
    EXPECT_EQ(d.Find("GDP")->Series.values, (std::vector<double>{20, 30, 40, 50}));
    EXPECT_EQ(d.Find("GDP/POP")->Series.values, (std::vector<double>{5, 6, 5, 5}));
    EXPECT_EQ(d.Find("NOSUCHFN(GDP)")->Series.count, 0);
    EXPECT_EQ(Messages(), (std::vector<std::string>{"Series not found, no data in range, or "
                                                    "invalid expression for NOSUCHFN(GDP)"}));
    EXPECT_EQ(Run("QUERY FREQ; QUERY PERIOD;"), before);
    // The session goes on: the next fetch of the same graph is answered as the first.
    EXPECT_EQ(graSatisfy(session_, data_, &variable), 14);
    EXPECT_EQ(Data().Find("GDP")->Series.values, (std::vector<double>{20, 30, 40, 50}));
}

// Values alike, a missing value (not a number) matching a missing value.
bool SameValues(const std::vector<double>& a, const std::vector<double>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](double x, double y) {
        return x == y || (std::isnan(x) && std::isnan(y));
    });
}

// The functions the data dialog offers in its own words reach the engine in the engine's: each
// draws the values of the engine's function of the same meaning.
TEST_F(GraSatisfyEngineTest, TheDialogsFunctionWordsDrawTheEnginesFunctions) {
    Run("SET FREQ QUARTERLY; SET PERIOD 1980:1 1982:4;"
        "SERIES GDP = 10, 12, 15, 14, 18, 20, 21, 25, 24, 30, 33, 35;");
    struct word_pair {
        const char* dialog;
        const char* engine;
    };
    const std::vector<word_pair> pairs = {
        {"PCH(GDP)", "DOT(GDP)"},       {"PCHYA(GDP)", "ADOT(GDP)"},
        {"DIFFYA(GDP)", "ADIFF(GDP)"},  {"DLOGYA(GDP)", "ADLOG(GDP)"},
        {"CAR(GDP)", "ZCAR(GDP)"},      {"SAR(GDP)", "ZSAR(GDP)"},
        {"ROUND(GDP/7)", "RND(GDP/7)"}, {"pch(GDP) + 1", "DOT(GDP) + 1"},
    };
    std::vector<const char*> plots;
    for (const word_pair& p : pairs) {
        plots.push_back(p.dialog);
        plots.push_back(p.engine);
    }
    AddGroup(plots);
    ASSERT_EQ(graNeed(session_, spec_, data_), 0);
    SrvHandle* variable = a_;
    EXPECT_EQ(graSatisfy(session_, data_, &variable), 0) << testing::PrintToString(Messages());
    for (const word_pair& p : pairs) {
        const GraRequirement* dialog = Data().Find(p.dialog);
        const GraRequirement* engine = Data().Find(p.engine);
        ASSERT_NE(dialog, nullptr) << p.dialog;
        ASSERT_NE(engine, nullptr) << p.engine;
        EXPECT_GT(dialog->Series.count, 0) << p.dialog;
        EXPECT_EQ(dialog->Series.first, engine->Series.first) << p.dialog;
        EXPECT_TRUE(SameValues(dialog->Series.values, engine->Series.values)) << p.dialog;
    }
    // A percentage change the graph draws is the one worked out by hand.
    const std::vector<double>& pch = Data().Find("PCH(GDP)")->Series.values;
    ASSERT_GE(pch.size(), 3u);
    EXPECT_NEAR(pch[pch.size() - 1], 100.0 * (35.0 - 33.0) / 33.0, 1e-9);
}

TEST_F(GraSatisfyEngineTest, TheGraphsOwnPeriodLeavesTheEnginesSettingsAsTheyWere) {
    Run("SET FREQ ANNUAL; SET PERIOD 1980 1985; SERIES GDP = 10, 20, 30, 40, 50, 60;");
    const std::string before = Run("QUERY FREQ; QUERY PERIOD;");
    AddGroup({"GDP"});
    GraSpec& s = Spec();
    s.DataArea.OwnPeriod = 1;
    s.DataArea.Frequency = GraFrequency::FromCode(100);
    s.DataArea.Start = GraDateOrPeriod::FromYear(1982);
    s.DataArea.End = GraDateOrPeriod::FromYear(1984);
    ASSERT_EQ(graNeed(session_, spec_, data_), 0);
    SrvHandle* variable = a_;
    EXPECT_EQ(graSatisfy(session_, data_, &variable), 0);
    EXPECT_EQ(Data().Requirements[0]->Series.values, (std::vector<double>{30, 40, 50}));
    EXPECT_EQ(Run("QUERY FREQ; QUERY PERIOD;"), before);
    EXPECT_NE(before.find("1980 to 1985"), std::string::npos) << before;
}

TEST_F(GraSatisfyEngineTest, AnXYGraphAsksForItsXSeriesOnlyWhenNotPlotted) {
    Run("SET FREQ ANNUAL; SET PERIOD 1980 1985; SERIES GDP = 10, 20, 30, 40, 50, 60;"
        "SERIES POP = 2, 4, 5, 8, 10, 12;");
    AddGroup({"GDP"});
    Spec().DataArea.XY = 1;
    Spec().DataArea.XSeries = "GDP";
    ASSERT_EQ(graNeed(session_, spec_, data_), 0);
    EXPECT_EQ(Data().Requirements.size(), 1u);
    Spec().DataArea.XSeries = "POP";
    ASSERT_EQ(graNeed(session_, spec_, data_), 0);
    ASSERT_EQ(Data().Requirements.size(), 2u);
    EXPECT_EQ(Data().Requirements[1]->Name.View(), "SXB");
    SrvHandle* variable = a_;
    EXPECT_EQ(graSatisfy(session_, data_, &variable), 0);
    EXPECT_EQ(Data().Requirements[1]->Series.values, (std::vector<double>{2, 4, 5, 8, 10, 12}));
}

TEST_F(GraSatisfyEngineTest, TheLongestPeriodTheEngineAllowsIsReadWhole) {
    DailySeries(1, 7999);
    AddGroup({"D0"});
    ASSERT_EQ(graNeed(session_, spec_, data_), 0);
    SrvHandle* variable = a_;
    EXPECT_EQ(graSatisfy(session_, data_, &variable), 0);
    const GraSeriesValues& v = Data().Requirements[0]->Series;
    ASSERT_EQ(v.count, 7999);
    EXPECT_EQ(v.values.front(), 0.0);
    EXPECT_EQ(v.values.back(), 7998.0);
    EXPECT_EQ(v.frequencyCode, 462);
    EXPECT_EQ(Data().EndPosition.number - Data().StartPosition.number + 1, 7999u);
}

TEST_F(GraSatisfyEngineTest, CancelInDialog101EndsTheFetchWith14) {
    Run("SET FREQ ANNUAL; SET PERIOD 1980 1985; SERIES GDP = 10, 20, 30, 40, 50, 60;");
    AddGroup({"GDP"});
    ASSERT_EQ(graNeed(session_, spec_, data_), 0);
    ui::UiDriver driver;
    client::SetWaitView(&client::TheWaitDialog());
    client::SetWaitClock([&] { return driver.now(); }, 1);
    int cancels = 0;
    driver.OnIdle([&] {
        driver.Advance(20);
        ui::Form* dialog = ui::App().FindForm(client::WaitDialogForm);
        if (dialog != nullptr && dialog->visible()) {
            driver.Click(dialog->Get("btnCancel"));
            ++cancels;
        }
        return false;
    });
    // The engine stops answering: the wait lasts until the user gives up.
    const pid_t engine = EnginePid();
    ASSERT_GT(engine, 0);
    ::kill(engine, SIGSTOP);
    SrvHandle* variable = a_;
    EXPECT_EQ(graSatisfy(session_, data_, &variable), 14);
    EXPECT_EQ(variable, a_);
    EXPECT_GE(cancels, 1) << "the dialog showed and was cancelled";
    EXPECT_EQ(Data().Requirements[0]->Series.count, 0);
    EXPECT_EQ(Messages(),
              (std::vector<std::string>{"Series not found or no data in range for GDP"}));
    ::kill(engine, SIGKILL);
    ::kill(engine, SIGCONT);
}

// A wait view that kills the engine the second time a wait begins: after the query, while the
// exchange's series are on their way.
class KillingView : public client::WaitView {
  public:
    explicit KillingView(pid_t engine) : engine_(engine) {}
    bool Open(SrvWindow) override {
        if (++opened_ == 2) ::kill(engine_, SIGKILL);
        return true;
    }
    void Show() override {}
    void Hide() override {}
    bool Pump() override { return false; }
    int opened_ = 0;

  private:
    pid_t engine_;
};

TEST_F(GraSatisfyEngineTest, AnEngineKilledMidFetchGives14AndNoHalfSeries) {
    DailySeries(10, 7999);
    std::vector<const char*> names = {"D0", "D1", "D2", "D3", "D4", "D5", "D6", "D7", "D8", "D9"};
    AddGroup(names);
    ASSERT_EQ(graNeed(session_, spec_, data_), 0);
    KillingView view(EnginePid());
    client::SetWaitView(&view);
    SrvHandle* variable = a_;
    EXPECT_EQ(graSatisfy(session_, data_, &variable), 14);
    EXPECT_EQ(variable, a_);
    EXPECT_GE(view.opened_, 2);
    int whole = 0;
    for (const auto& r : Data().Requirements) {
        EXPECT_TRUE(r->Series.count == 0 || r->Series.count == 7999) << r->Name.View();
        EXPECT_EQ(r->Series.values.size(), static_cast<std::size_t>(r->Series.count));
        whole += r->Series.count != 0 ? 1 : 0;
    }
    EXPECT_LT(whole, 10);
    EXPECT_EQ(Messages().size(), static_cast<std::size_t>(10 - whole));
}

}  // namespace
}  // namespace quorin::graph
