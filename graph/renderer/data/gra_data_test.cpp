// The series a graph needs and their fetch: requirements from a specification, satisfy
// messages, one exchange against a scripted engine on a connected pair (replies the renderer
// must refuse, an engine lost mid-exchange, texts too long to send).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "client/srvlink.h"
#include "client/wait_box.h"
#include "graph/renderer/data/gra_data.h"
#include "graph/renderer/data/gra_engine_link.h"
#include "graph/renderer/frame/gra_handles.h"
#include "graph/renderer/frame/plotcore.h"
#include "graph/renderer/spec/gra_spec.h"

namespace quorin::graph {
namespace {

// Appends the group at the end and hands back a reference into the specification, so a case can
// switch off the group or one of its plots in the same statement.
GroupSpec& AddGroup(GraSpec& spec, std::vector<std::string> plots) {
    GroupSpec& group = spec.DataArea.InsertNewGroup(static_cast<int>(spec.DataArea.Groups.size()));
    group.Definition = "lines";
    for (const std::string& expression : plots)
        group.InsertNewPlot(static_cast<int>(group.Plots.size())).Expression =
            GraString(std::string_view(expression));
    return group;
}

// Each entry ends in a space, so the expected strings do too; an empty list gives an empty text.
std::string Names(const GraData& data) {
    std::string text;
    for (const auto& r : data.Requirements)
        text += std::string(r->Name.View()) + "=" + std::string(r->Expression.View()) + " ";
    return text;
}

TEST(GraNeed, RequirementsFromShownPlotsAndTheXSeries) {
    struct need_case {
        const char* name;
        std::function<void(GraSpec&)> build;
        const char* want;
    };
    const std::vector<need_case> cases = {
        {"one requirement per distinct expression, case counts",
         [](GraSpec& s) {
             // Duplicates are found by exact text, so the second GDP adds nothing while gdp gets
             // S1. Numbering runs on into the next group, which starts at S2.
             AddGroup(s, {"GDP", "GDP", "gdp"});
             AddGroup(s, {"GDP/POP", "MISSING"});
         },
         "S0=GDP S1=gdp S2=GDP/POP S3=MISSING "},
        {"hidden groups and plots need nothing",
         [](GraSpec& s) {
             AddGroup(s, {"A"}).Shown.First.On = 0;
             // Only B is hidden. C still becomes S0, because a hidden plot uses up no number.
             AddGroup(s, {"B", "C"}).Plots[0]->Shown.First.On = 0;
         },
         "S0=C "},
        {"a plotted X series serves both",
         [](GraSpec& s) {
             AddGroup(s, {"GDP", "POP"});
             // POP already has S1 as a plot, so the X axis adds no SXB entry for it.
             s.DataArea.XY = 1;
             s.DataArea.XSeries = "POP";
         },
         "S0=GDP S1=POP "},
        {"an X series not plotted is SXB, a top one SXT",
         [](GraSpec& s) {
             AddGroup(s, {"GDP"});
             s.DataArea.XY = 1;
             s.DataArea.XSeries = "POP";
             s.DataArea.XTop = 1;
             s.DataArea.XTopSeries = "CPI";
         },
         "S0=GDP SXB=POP SXT=CPI "},
        {"an X series without the switch is not needed",
         [](GraSpec& s) {
             AddGroup(s, {"GDP"});
             s.DataArea.XSeries = "POP";
         },
         "S0=GDP "},
        {"no plots", [](GraSpec&) {}, ""},
    };
    for (const need_case& c : cases) {
        GraSpec spec;
        c.build(spec);
        GraData data;
        data.Need(spec);
        EXPECT_EQ(Names(data), c.want) << c.name;
        EXPECT_EQ(data.PeriodSource, 1) << c.name;
    }
    GraSpec spec;
    AddGroup(spec, {"A"});
    spec.DataArea.OwnPeriod = 1;
    spec.DataArea.Frequency = GraFrequency::FromCode(200);
    GraData data;
    data.Need(spec);
    // The first requirement must keep the text A although the plot it came from now says B. The
    // second need finds no match for B and appends it as S1.
    spec.DataArea.Groups[0]->Plots[0]->Expression = "B";
    data.Need(spec);
    EXPECT_EQ(Names(data), "S0=A S1=B ") << "a second need adds to the list";
    EXPECT_EQ(data.PeriodSource, 2);
    EXPECT_EQ(data.Frequency.code, 200);
}

TEST(GraNeed, SatisfyMessagesNameEachSeriesWithoutData) {
    GraSpec spec;
    // 60 characters. The message's fixed part takes 62, so of the 122 only 79 are kept: the fixed
    // part and the first 17 characters of the expression.
    const std::string long_expression = "(" + std::string(58, 'X') + ")";
    AddGroup(spec, {"GDP", "GDP/POP", "MISSING", long_expression});
    GraData data;
    data.Need(spec);
    const double one = 1;
    // One value is enough to count as data. GDP then drops out of the numbering, and message 0
    // belongs to GDP/POP.
    data.Requirements[0]->Series.Set(100, 1, 1, &one);
    std::string m;
    ASSERT_TRUE(data.SatisfyMessage(0, &m));
    EXPECT_EQ(m, "Series not found, no data in range, or invalid expression for GDP/POP");
    ASSERT_TRUE(data.SatisfyMessage(1, &m));
    // A plain name gets the shorter wording; the one that mentions an invalid expression is for
    // texts such as GDP/POP.
    EXPECT_EQ(m, "Series not found or no data in range for MISSING");
    ASSERT_TRUE(data.SatisfyMessage(2, &m));
    EXPECT_EQ(m.size(), 79u);
    EXPECT_EQ(m,
              ("Series not found, no data in range, or invalid expression for " + long_expression)
                  .substr(0, 79));
    // Three requirements lack data, so index 3 is past the end. The text is emptied as well, not
    // left with the previous message.
    EXPECT_FALSE(data.SatisfyMessage(3, &m));
    EXPECT_EQ(m, "");
    EXPECT_FALSE(data.SatisfyMessage(-1, &m));
}

// Kinds 5 and 6 trade places between the engine and the renderer, in both directions. A one-way
// check would miss a swap made on one side only, so each case also converts back.
TEST(GraEngineLinkPeriods, KindsConvertBothWays) {
    struct period_case {
        SrvPeriodGroup engine;
        int tag;
        int kind;
    };
    const std::vector<period_case> cases = {
        {{5, 1990, 2, 0}, 1, 6},   // ten-day
        {{6, 1990, 2, 0}, 1, 5},   // lunar
        {{7, 1990, 2, 0}, 1, 7},   // weekly
        {{2, 1990, 3, 0}, 1, 2},   // quarterly
        {{8, 1990, 2, 15}, 0, 0},  // a date: March (months from 0)
    };
    for (const period_case& c : cases) {
        const GraDateOrPeriod v = PeriodFromEngine(c.engine);
        EXPECT_EQ(v.tag, c.tag);
        if (c.tag == 1) {
            EXPECT_EQ(v.period.kindIndex, c.kind);
            // A period's index passes through unshifted; only a date's month moves by one, as in 2
            // to 3 for March.
            EXPECT_EQ(v.period.index, c.engine.sub_period);
        } else {
            EXPECT_EQ(v.date, (GraDate{1990, 3, 15}));
        }
        const SrvPeriodGroup back = PeriodToEngine(v);
        EXPECT_EQ(back.type, c.engine.type);
        EXPECT_EQ(back.year, c.engine.year);
        EXPECT_EQ(back.sub_period, c.engine.sub_period);
        EXPECT_EQ(back.day, c.engine.day);
    }
}

// ---- a scripted engine on the other end of a connected pair

class ScriptedEngine {
  public:
    RpcHandle ch[2] = {nullptr, nullptr};
    std::string trace;

    // The value starts at 0, so a read that stores nothing gives 0. In ReadBatch that ends the
    // item loop instead of repeating it.
    std::uint8_t Byte() {
        std::uint8_t v = 0;
        RpcRByte(ch, &v);
        return v;
    }
    std::int16_t Word() {
        std::int16_t v = 0;
        RpcRSInt(ch, &v);
        return v;
    }
    std::int32_t Long() {
        std::int32_t v = 0;
        RpcRLInt(ch, &v);
        return v;
    }
    // A text travels as a 16-bit length and then its bytes, with no terminator. Length 0 is
    // followed by nothing, so no read is made for it.
    std::string Text() {
        std::uint16_t n = 0;
        RpcRWord(ch, &n);
        std::string text(n, '\0');
        if (n > 0) RpcRStr(ch, text.data(), n);
        return text;
    }
    // Finishes the request being read; the scripts call it before they send their reply.
    void End() {
        std::uint8_t status = 0;
        RpcRFlush(ch, &status);
    }
    void SText(std::string_view text) {
        RpcSWord(ch, static_cast<std::uint16_t>(text.size()));
        if (!text.empty()) RpcSStr(ch, text.data(), static_cast<std::uint32_t>(text.size()));
    }
    void Flush() {
        std::uint8_t status = 0;
        RpcSFlush(ch, &status);
    }
    // Clearing both handles makes a second call do nothing. A script may close the engine itself,
    // and TearDown closes it again.
    void Close() {
        std::uint8_t status = 0;
        if (ch[1] != nullptr) RpcClose(ch, &status);
        ch[0] = ch[1] = nullptr;
    }

    // Answers a query of frequency and period: annual, 1980 to 1985.
    void ServeQuery() {
        trace += "query " + std::to_string(Byte()) + "; ";
        End();
        // The reply is the frequency, then for each end of the period its type, year and
        // sub-period and a position counted from 1900: 1980 gives 80 and 1985 gives 85.
        RpcSLInt(ch, 100);
        for (int year : {1980, 1985}) {
            // The comma operator runs these sends from left to right, which fixes their order on
            // the wire. Type 0 carries no day field.
            RpcSSInt(ch, 0), RpcSSInt(ch, static_cast<std::int16_t>(year)), RpcSSInt(ch, 0);
            RpcSLInt(ch, year - 1900);
        }
        Flush();
    }
    // Reads the batch's requests into the trace; gives the names in order.
    std::vector<std::string> ReadBatch() {
        std::vector<std::string> names;
        trace += "batch " + std::to_string(Byte()) + ":";
        // A 1 in front announces another item, and a different byte ends the list. Each item is an
        // id, a name, an expression and a kind, read in that order.
        for (std::uint8_t sub = Byte(); sub == 1; sub = Byte()) {
            Word();
            names.push_back(Text());
            // Read in a statement of its own, because the order in which the operands of + are
            // evaluated is not fixed. The line below can then hold one read, the kind.
            const std::string expression = Text();
            trace += " " + names.back() + "=" + expression.substr(0, 20) + "/" + Text();
        }
        // The numbers that close the batch are not needed here but must be consumed before the
        // request is finished.
        Word(), Long(), Word(), End();
        trace += "; ";
        return names;
    }
    // The leading 0 says that a result follows, where EndResults sends -1. The link turns kind 4
    // into result kind 7.
    void SendResult(const std::string& name) {
        RpcSSInt(ch, 0), RpcSSInt(ch, 0), RpcSSInt(ch, 4), SText(name);
    }
    // The count goes out as given, even when it contradicts first and last, so a case can send a
    // false one. Values rise by 1 from start, and a negative count sends none.
    void SendSeries(std::int32_t first, std::int32_t last, std::int32_t n, double start = 1) {
        RpcSSInt(ch, 0), RpcSLInt(ch, 100), RpcSLInt(ch, first), RpcSLInt(ch, last);
        RpcSLInt(ch, n);
        for (std::int32_t i = 0; i < std::max(n, 0); ++i)
            RpcSLReal(ch, start + i);
    }
    void EndResults() {
        RpcSSInt(ch, -1);
        RpcSSInt(ch, 0);
        Flush();
    }
};

// Joins a scripted engine and a client handle by a connected socket pair, so the real client calls
// run without a separate engine process. The script must read and write in exactly the order the
// link does, since both share one stream.
class GraFetchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::uint8_t status = 0xEE;
        NmpStartup(&status);
        ASSERT_EQ(status, 0);
        // Blocking state and the wait view are global to the client, so what an earlier test left
        // must not reach this one.
        client::ResetBlockingState();
        previous_view_ = client::SetWaitView(nullptr);
        NmpSocket engine_socket = NMP_NO_SOCKET, client_socket = NMP_NO_SOCKET;
        NmpPair(&engine_socket, &client_socket, &status);
        ASSERT_EQ(status, 0);
        RpcOpen(engine_socket, 0, 0, 0, 0, engine.ch, &status);
        ASSERT_EQ(status, RpcOk);
        // The fixture owns the handle and deletes it in TearDown; the link only borrows it.
        handle = new SrvHandle;
        RpcOpen(client_socket, 1, 0, 0, 0, handle->channel, &status);
        ASSERT_EQ(status, RpcOk);
    }
    // The thread is joined first because it uses the engine's channel, which is closed next. Tests
    // also call this directly between cases, so SetUp must be able to run again afterwards.
    void TearDown() override {
        if (server_.joinable()) server_.join();
        engine.Close();
        std::uint8_t status = 0;
        if (handle != nullptr) {
            if (handle->channel[1] != nullptr) RpcClose(handle->channel, &status);
            delete handle;
        }
        client::ResetBlockingState();
        NmpCleanup(&status);
    }
    // Runs a fetch of `data` while the scripted engine serves in a thread of its own.
    bool Fetch(GraData& data, std::function<void(ScriptedEngine&)> serve) {
        // Satisfy blocks until replies come, so the engine has to serve from another thread.
        server_ = std::thread([this, serve] { serve(engine); });
        GraEngineLink link(handle);
        const bool satisfied = data.Satisfy(link);
        // After the join, whatever the script stored through its captured references can be read
        // without a race.
        server_.join();
        status_ = link.Status;
        // The link passes the address of its handle pointer to the client calls, which could
        // therefore change it.
        EXPECT_EQ(link.Handle, handle) << "the handle is never replaced";
        return satisfied;
    }
    // The specification is destroyed on return, so the requirements have to stand without it. With
    // distinct expressions, names follow the argument order: S0, S1, S2.
    GraData Needing(std::vector<std::string> plots) {
        GraSpec spec;
        AddGroup(spec, std::move(plots));
        GraData data;
        data.Need(spec);
        return data;
    }

    ScriptedEngine engine;
    SrvHandle* handle = nullptr;
    // Starts at -1, so a status that was not taken from a link cannot pass for the success value
    // 0.
    std::int32_t status_ = -1;
    client::WaitView* previous_view_ = nullptr;

  private:
    std::thread server_;
};

TEST_F(GraFetchTest, RepliesTheBufferCannotHoldWholeAreRefusedAndTheOthersKept) {
    struct reply_case {
        const char* name;
        std::function<void(ScriptedEngine&)> s1;
        // True while the stream stays in step after the bad reply, so that the series behind it
        // can still be read.
        bool s2_arrives;
    };
    // The link takes a reply when the count is 0 to 8000 and first + count - 1 equals last. 80 + 3
    // - 1 is 82, not 85, and 1 + 8000 - 1 is 8000, not 9000, so both are refused. An empty series
    // passes that check but still leaves its requirement without data.
    const std::vector<reply_case> cases = {
        {"a whole series of 8000 values", [](ScriptedEngine& e) { e.SendSeries(1, 8000, 8000); },
         true},
        {"more values than the buffer holds",
         [](ScriptedEngine& e) { e.SendSeries(1, 8001, 8001); }, true},
        {"a count that disagrees with the periods",
         [](ScriptedEngine& e) { e.SendSeries(80, 85, 3); }, true},
        {"a count cut short by the engine's limit",
         [](ScriptedEngine& e) { e.SendSeries(1, 9000, 8000); }, true},
        {"a negative count", [](ScriptedEngine& e) { e.SendSeries(80, 85, -6); }, false},
        {"no values", [](ScriptedEngine& e) { e.SendSeries(80, 79, 0); }, true},
    };
    for (const reply_case& c : cases) {
        SCOPED_TRACE(c.name);
        // The framework has already run SetUp once. Each case needs a fresh pair, since a bad
        // reply can leave the old stream unusable.
        TearDown();
        SetUp();
        GraData data = Needing({"GDP", "BIG", "POP"});
        const bool satisfied = Fetch(data, [&](ScriptedEngine& e) {
            e.ServeQuery();
            e.ReadBatch();
            // The engine's status for the whole batch, which comes before the first result header;
            // a nonzero one would end the exchange.
            RpcSSInt(e.ch, 0);
            e.SendResult("S0"), e.SendSeries(80, 85, 6, 10);
            e.SendResult("S1"), c.s1(e);
            e.SendResult("S2"), e.SendSeries(80, 85, 6, 20);
            e.EndResults();
        });
        const GraRequirement& s0 = *data.Requirements[0];
        const GraRequirement& s1 = *data.Requirements[1];
        const GraRequirement& s2 = *data.Requirements[2];
        EXPECT_EQ(s0.Series.count, 6);
        // The values start at 10 for period 80, so period 85 holds 10 + 5.
        EXPECT_EQ(s0.Series.Value(85), 15.0);
        // Tied to the case's name in the table: change both together.
        const bool whole = std::string(c.name) == "a whole series of 8000 values";
        EXPECT_EQ(satisfied, whole);
        EXPECT_EQ(s1.Series.count, whole ? 8000 : 0);
        // Room for 8000 values is prepared before each read, so the holder must be cut back to the
        // real count, or to nothing on refusal.
        EXPECT_EQ(s1.Series.values.size(), static_cast<std::size_t>(s1.Series.count));
        if (whole) {
            EXPECT_EQ(s1.Series.Value(8000), 8000.0);
        }
        EXPECT_EQ(s2.Series.count, c.s2_arrives ? 6 : 0);
        if (!whole) {
            std::string m;
            // Index 0 is BIG even when POP is missing too, because messages follow the order of
            // the requirements.
            EXPECT_TRUE(data.SatisfyMessage(0, &m));
            EXPECT_EQ(m, "Series not found or no data in range for BIG");
        }
        if (!c.s2_arrives) {
            EXPECT_NE(status_, 0) << "the stream is out of step: the link fails";
        }
    }
}

TEST_F(GraFetchTest, AnEngineLostMidExchangeLeavesTheRestUnsatisfied) {
    GraData data = Needing({"GDP", "POP", "CPI"});
    const bool satisfied = Fetch(data, [](ScriptedEngine& e) {
        e.ServeQuery();
        e.ReadBatch();
        RpcSSInt(e.ch, 0);
        e.SendResult("S0"), e.SendSeries(80, 85, 6);
        // Half of the second series, then the engine is gone.
        e.SendResult("S1");
        // Announces six values and sends two, so the loss falls inside the values and not between
        // two results.
        RpcSSInt(e.ch, 0), RpcSLInt(e.ch, 100), RpcSLInt(e.ch, 80), RpcSLInt(e.ch, 85);
        RpcSLInt(e.ch, 6), RpcSLReal(e.ch, 1), RpcSLReal(e.ch, 2);
        e.Flush();
        e.Close();
    });
    EXPECT_FALSE(satisfied);
    EXPECT_EQ(data.Requirements[0]->Series.count, 6);
    EXPECT_EQ(data.Requirements[1]->Series.count, 0) << "no holder keeps half a series";
    EXPECT_TRUE(data.Requirements[1]->Series.values.empty());
    EXPECT_EQ(data.Requirements[2]->Series.count, 0);
    // A failed client call's signed result is added to 4096, so a positive result ends above it.
    EXPECT_GT(status_, kLinkCallFailed);
    std::string m;
    EXPECT_TRUE(data.SatisfyMessage(1, &m));
    EXPECT_EQ(m, "Series not found or no data in range for CPI");
}

TEST_F(GraFetchTest, ATextTooLongToSendIsNeverCutAndOnlyItsRequirementFails) {
    // 70002 characters, more than the 65535 a 16-bit length can state. A length that wrapped would
    // claim 4466 and send a different expression.
    const std::string huge = "A+" + std::string(70000, 'B');
    GraData data = Needing({"GDP", huge, "POP"});
    std::vector<std::string> sent;
    const bool satisfied = Fetch(data, [&](ScriptedEngine& e) {
        e.ServeQuery();
        sent = e.ReadBatch();
        RpcSSInt(e.ch, 0);
        for (const std::string& name : sent)
            e.SendResult(name), e.SendSeries(80, 85, 6);
        e.EndResults();
    });
    EXPECT_FALSE(satisfied);
    // The refused item leaves a gap: POP stays S2 and is not renumbered, so its reply still finds
    // its requirement.
    EXPECT_EQ(sent, (std::vector<std::string>{"S0", "S2"}));
    EXPECT_EQ(data.Requirements[0]->Series.count, 6);
    EXPECT_EQ(data.Requirements[1]->Series.count, 0);
    EXPECT_EQ(data.Requirements[2]->Series.count, 6);
    // A refused text is not a link failure; a status set here would have stopped the rest of the
    // exchange.
    EXPECT_EQ(status_, 0);
    std::string m;
    EXPECT_TRUE(data.SatisfyMessage(0, &m));
    EXPECT_EQ(m.size(), 79u);
    EXPECT_FALSE(data.SatisfyMessage(1, &m));
}

TEST_F(GraFetchTest, TheGraphsOwnPeriodIsSetAndTheEnginesRestored) {
    GraSpec spec;
    AddGroup(spec, {"GDP", "gdp"});
    spec.DataArea.OwnPeriod = 1;
    spec.DataArea.Frequency = GraFrequency::FromCode(200);
    spec.DataArea.Start = GraDateOrPeriod::FromPeriod(GraYearPeriod::Make(2, 1981, 1));
    spec.DataArea.End = GraDateOrPeriod::FromYmd(1982, 12, 31);
    GraData data;
    data.Need(spec);
    std::vector<std::string> sets;
    // Reads one request to set the frequency and period, records it as text and answers with two
    // zero position codes.
    auto serve_set = [&](ScriptedEngine& e) {
        const int code = e.Byte();
        const int flags = e.Word();
        const int frequency = e.Long();
        std::string set = std::to_string(code) + " flags " + std::to_string(flags) + " code " +
                          std::to_string(frequency);
        for (int i = 0; i < 2; ++i) {
            const std::int16_t type = e.Word();
            const std::int16_t year = e.Word();
            const std::int16_t sub = e.Word();
            set += " (" + std::to_string(type) + "," + std::to_string(year) + "," +
                   std::to_string(sub);
            // The day is on the wire only for type 8, a calendar date. Reading it for other types
            // would eat the next field.
            if (type == 8) set += "," + std::to_string(e.Word());
            set += ")";
        }
        e.End();
        RpcSLInt(e.ch, 0), RpcSLInt(e.ch, 0);
        e.Flush();
        sets.push_back(set);
    };
    const bool satisfied = Fetch(data, [&](ScriptedEngine& e) {
        e.ServeQuery();
        // The query comes first because its answer is what the last request has to restore; this
        // one sets the graph's own period before any series is evaluated.
        serve_set(e);
        e.ReadBatch();
        RpcSSInt(e.ch, 0);
        e.SendResult("S1"), e.SendSeries(325, 332, 8);
        // Its values must still be read off the stream, or the header of S0 could not be found.
        e.SendResult("S9"), e.SendSeries(325, 332, 8);  // a name nobody asked for
        e.SendResult("S0"), e.SendSeries(325, 332, 8);
        e.EndResults();
        serve_set(e);
    });
    EXPECT_TRUE(satisfied);
    ASSERT_EQ(sets.size(), 2u);
    // Flags 3 is frequency (1) plus period (2). The end date is December, sent as month 11.
    EXPECT_EQ(sets[0], "34 flags 3 code 200 (2,1981,1) (8,1982,11,31)");
    EXPECT_EQ(sets[1], "34 flags 3 code 100 (0,1980,0) (0,1985,0)");
    // Four quarters a year from 1900: 81 * 4 + 1 is 325, the first period served. December 31
    // falls in quarter index 3, giving 82 * 4 + 3 = 331.
    EXPECT_EQ(data.StartPosition.number, 81u * 4 + 1);
    EXPECT_EQ(data.EndPosition.number, 82u * 4 + 3);
    EXPECT_EQ(data.Requirements[1]->Series.first, 325);
}

TEST(GraExports, HandlesOfSpecificationsAndData) {
    GraHandle session = 0, spec = 0, data = 0;
    ASSERT_EQ(graBegin(&session), 0);
    EXPECT_EQ(graCreateSpec(0, &spec), -1);
    ASSERT_EQ(graCreateSpec(session, &spec), 0);
    ASSERT_EQ(graCreateData(session, &data), 0);
    float width = 0, height = 0;
    short orientation = 0;
    EXPECT_EQ(graGetSize(session, spec, &width, &height, &orientation), 0);
    EXPECT_EQ(width, 3.0f);
    EXPECT_EQ(height, 3.0f);
    EXPECT_EQ(orientation, 1);
    // A handle is checked for its kind as well as its existence, so a data handle is refused where
    // a specification is wanted.
    EXPECT_EQ(graGetSize(session, data, &width, &height, &orientation), -1) << "not a spec";
    EXPECT_EQ(graNeed(session, data, spec), -1) << "arguments swapped";
    EXPECT_EQ(graNeed(session, spec, data), 0);
    // Starts non-empty to show that a failed call clears it. 80 bytes hold the longest message, 79
    // characters, and its terminator.
    char text[80] = "x";
    EXPECT_EQ(graGetSatisfyMessage(session, data, 0, text), -1);
    EXPECT_STREQ(text, "");
    SrvHandle* none = nullptr;
    EXPECT_EQ(graSatisfy(session, data, &none), 0) << "nothing needed: satisfied at once";
    // Changes the specification behind its handle; the data learns of GDP only through the next
    // graNeed.
    AddGroup(*TheHandles().Specs.Find(spec), {"GDP"});
    EXPECT_EQ(graNeed(session, spec, data), 0);
    EXPECT_EQ(graSatisfy(session, data, &none), 14) << "no session to fetch from";
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(graDeleteSpec(session, spec), 0);
    EXPECT_EQ(graDeleteSpec(session, spec), 0) << "a second delete is harmless";
    EXPECT_EQ(graDeleteData(session, 0), 0);
    EXPECT_EQ(graDeleteData(session, data), 0);
    EXPECT_EQ(graEnd(session), 0);
}

}  // namespace
}  // namespace quorin::graph
