// The SERIES command run through whole engine sessions, its bank checked by the independent
// fixture reader.
#include "datacmd/series_command.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "banks/bank_fixture_test_util.h"
#include "banks/object_bodies_test_util.h"
#include "kernel/command_state.h"
#include "kernel/console_test_util.h"
#include "kernel/engine_base.h"
#include "kernel/machine.h"
#include "kernel/missing_values.h"

namespace quorin {
namespace {

// A series of the bank under a version, the session's default A when none is named.
fixture::ReadSeries Stored(const std::string& name, const std::string& version = "A") {
    fixture::Bank bank = fixture::Bank::Load("WORK.BNK");
    const std::int32_t block = fixture::FindObject(bank, name, 2, version);
    if (block <= 0) return fixture::ReadSeries{};
    return fixture::ReadSeriesAt(bank, block);
}

class SeriesCommandSession : public fixture::SessionFolderTest {
  protected:
    static std::string Run(std::string input) { return fixture::RunSession(std::move(input)); }
};

TEST_F(SeriesCommandSession, StoredSeriesIsReadBackInTheNextSession) {
    Run("SERIES Y = 1, 2, 3, 4, 5, 6;\nSERIES X = Y*2;\nSTOP;\n");
    fixture::ReadSeries x = Stored("X");
    ASSERT_TRUE(x.ok);
    EXPECT_EQ(x.source, "Y*2");
    EXPECT_EQ(x.frequency, 100);
    EXPECT_EQ(x.first, 80);
    EXPECT_EQ(x.last, 85);
    EXPECT_EQ(x.values, (std::vector<double>{2, 4, 6, 8, 10, 12}));

    const std::string out = Run("SERIES Z = X + 1;\nSTOP;\n");
    EXPECT_EQ(out.find(" ** "), out.find(" ** Cannot find/open the support bank")) << out;
    fixture::ReadSeries z = Stored("Z");
    ASSERT_TRUE(z.ok);
    EXPECT_EQ(z.values, (std::vector<double>{3, 5, 7, 9, 11, 13}));
}

TEST_F(SeriesCommandSession, ValueListFillsItsPeriodsAndConstantsCoverOnePeriod) {
    Run("SERIES A = 1, 2, 3;\nSERIES B = -3;\nSERIES C = 1, 2, 3, 4, 5, 6, 7, 8;\nSTOP;\n");
    EXPECT_EQ(Stored("A").values, (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(Stored("A").source, "");
    fixture::ReadSeries b = Stored("B");
    EXPECT_EQ(b.first, 80);
    EXPECT_EQ(b.values, (std::vector<double>{-3}));
    // Values past the end of the range are dropped, the others kept.
    EXPECT_EQ(Stored("C").values, (std::vector<double>{1, 2, 3, 4, 5, 6}));
}

TEST_F(SeriesCommandSession, LaggedExpressionRunsWhereItsOperandsHaveData) {
    Run("SERIES Y = 1, 2, 3, 4, 5, 6;\nSERIES X = Y[-1] + Y;\nSTOP;\n");
    fixture::ReadSeries x = Stored("X");
    EXPECT_EQ(x.first, 81);
    EXPECT_EQ(x.values, (std::vector<double>{3, 5, 7, 9, 11}));
    // Tokens are copied as the command text copier writes them.
    EXPECT_EQ(x.source, "Y[ -1] +Y");
}

// The option words FOR and MISSING come from the SUPPORT bank, which the build writes beside
// the engine's programs: it is copied into the session's folder and found along APATH.
class SeriesCommandWithSupport : public fixture::SupportSessionTest {};

// A definition that reads its own target at earlier periods runs period by period to the end
// of its range, each period seeing the values just written; a lead or the current period of
// the target still bounds it by the target's data.
TEST_F(SeriesCommandWithSupport, TargetReadWithALagIsFilledRecursively) {
    struct Case {
        const char* what;
        const char* commands;
        const char* bank;
        const char* name;
        std::int32_t first;
        std::vector<double> values;
    };
    const Case cases[] = {
        {"constant start",
         "SERIES Z = 3;\nSERIES Z = Z[-1] + 1;",
         "WORK.BNK",
         "Z",
         80,
         {3, 4, 5, 6, 7, 8}},
        {"two values start",
         "SERIES X = 1, 2;\nSERIES X = X[-1]*2;",
         "WORK.BNK",
         "X",
         80,
         {1, 2, 4, 8, 16, 32}},
        {"lag of two",
         "SERIES F = 1, 1;\nSERIES F = F[-2] + F[-1];",
         "WORK.BNK",
         "F",
         80,
         {1, 1, 2, 3, 5, 8}},
        {"lag inside a function",
         "SERIES D = 1, 2;\nSERIES D = D[-1] + DIFF(D[-1]);",
         "WORK.BNK",
         "D",
         80,
         {1, 2, 3, 4, 5, 6}},
        {"FOR range",
         "SERIES G = 3;\nSERIES G = G[-1] + 1 FOR 1981 TO 1984;",
         "WORK.BNK",
         "G",
         80,
         {3, 4, 5, 6, 7}},
        {"constant piece before it",
         "SERIES C = 0;\nSERIES C = 10, C[-1] + 1;",
         "WORK.BNK",
         "C",
         80,
         {10, 11, 12, 13, 14, 15}},
        {"another bank",
         "OPEN B;\nSERIES B:K = 100;\nSERIES B:K = B:K[-1]*2;",
         "B.BNK",
         "K",
         80,
         {100, 200, 400, 800, 1600, 3200}},
        // An unqualified target found in another bank is written to the primary bank.
        {"found in another bank",
         "OPEN B;\nSERIES B:K = 1;\nSERIES K = K[-1] + 1;",
         "WORK.BNK",
         "K",
         80,
         {1, 2, 3, 4, 5, 6}},
        // The period before the first value is missing, so every value after it is.
        {"missing start",
         "SERIES M = MISSING, 5;\nSERIES M = M[-1] + 1;",
         "WORK.BNK",
         "M",
         80,
         {NA, NA, NA, NA, NA, NA}},
        {"lead bounds the end",
         "SERIES L = 1, 2, 3;\nSERIES L = L[-1] + L[+1];",
         "WORK.BNK",
         "L",
         80,
         {1, 4, 3}},
        {"current period bounds the end",
         "SERIES P = 1, 2;\nSERIES P = P[-1] + P;",
         "WORK.BNK",
         "P",
         80,
         {1, 3}},
    };
    for (const Case& c : cases) {
        const std::string out = Run(std::string(c.commands) + "\nSTOP;\n");
        EXPECT_EQ(out.find(" ** "), std::string::npos) << c.what << "\n" << out;
        fixture::Bank bank = fixture::Bank::Load(c.bank);
        const std::int32_t block = fixture::FindObject(bank, c.name, 2, "A");
        ASSERT_GT(block, 0) << c.what << "\n" << out;
        const fixture::ReadSeries series = fixture::ReadSeriesAt(bank, block);
        EXPECT_EQ(series.first, c.first) << c.what;
        EXPECT_EQ(series.values, c.values) << c.what << "\n" << out;
        std::remove("WORK.BNK");
        std::remove("B.BNK");
        std::remove("QUORIN.OPT");
    }
}

TEST_F(SeriesCommandSession, DivisionByZeroInOnePeriodStoresMissingThereOnly) {
    Run("SERIES Y = 1, 2, 3, 4, 5, 6;\nSERIES X = 1/(Y-3);\nSTOP;\n");
    fixture::ReadSeries x = Stored("X");
    ASSERT_EQ(x.values.size(), 6u);
    EXPECT_EQ(x.values[2], NA);
    EXPECT_EQ(x.values[0], -0.5);
    EXPECT_EQ(x.values[5], 1.0 / 3.0);
}

TEST_F(SeriesCommandSession, FailingCommandGivesItsKeyAndStoresNothing) {
    struct Case {
        const char* command;
        const char* key;
    };
    const Case cases[] = {
        {"SERIES X = (Y*2;", "RPAREN"},    {"SERIES X = Y[;", "BADSUFIX"},
        {"SERIES X = Y[-1.5];", "BADLAG"}, {"SERIES X Y*2;", "NOEQUALS"},
        {"SERIES X = ;", "BADEXPRS"},      {"SERIES X = NOSUCH*2;", "CANTFIND"},
        {"SERIES X = Y.ABC;", "CANTFIND"}, {"SERIES;", "MISSOBJT"},
    };
    for (const Case& c : cases) {
        const std::string out =
            Run(std::string("SERIES Y = 1, 2, 3, 4, 5, 6;\n") + c.command + "\nSTOP;\n");
        EXPECT_NE(out.find(c.key), std::string::npos) << c.command << "\n" << out;
        EXPECT_FALSE(Stored("X").ok) << c.command;
        std::remove("WORK.BNK");
    }
}

TEST_F(SeriesCommandSession, OptionBlockAppliesToOneCommandOnly) {
    Run("SERIES Y = 1, 2, 3, 4, 5, 6;\nSERIES <82 83> X = Y;\nSERIES W = Y;\nSTOP;\n");
    fixture::ReadSeries x = Stored("X");
    EXPECT_EQ(x.first, 82);
    EXPECT_EQ(x.values, (std::vector<double>{3, 4}));
    fixture::ReadSeries w = Stored("W");
    EXPECT_EQ(w.first, 80);
    EXPECT_EQ(w.last, 85);
}

TEST_F(SeriesCommandSession, DefaultSeriesVersionIsAAndFollowsTheFrequencyLetter) {
    Run("SERIES Y = 1;\nSET FREQ QUARTERLY;\nSERIES Q = 2;\nSET SERIES VERSION OLD;\n"
        "SET FREQ MONTHLY;\nSERIES M = 3;\nSTOP;\n");
    EXPECT_TRUE(Stored("Y", "A").ok);
    EXPECT_TRUE(Stored("Q", "Q").ok);
    // A version set by hand stays when the frequency changes.
    EXPECT_TRUE(Stored("M", "OLD").ok);
    EXPECT_FALSE(Stored("Y", "NULL").ok);
}

// Quarterly 1980Q1 .. 1982Q4 holding 1 .. 12, for the sessions below to read at other
// frequencies.
constexpr const char* WriteQuarters =
    "SET FREQ QUARTERLY;\nSERIES Q = 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12;\n";

TEST_F(SeriesCommandSession, QuartersReadInAnAnnualSessionAreCollapsedBySessionMethod) {
    Run(std::string(WriteQuarters) +
        "SET FREQ ANNUAL;\nSERIES A = Q.Q;\nSERIES B = Q.Q * 2 + 1;\nSTOP;\n");
    fixture::ReadSeries a = Stored("A");
    ASSERT_TRUE(a.ok);
    EXPECT_EQ(a.frequency, 100);
    EXPECT_EQ(a.first, 80);
    // The session's COLLAPSE is EMPTY: the quarters are summed.
    EXPECT_EQ(a.values, (std::vector<double>{10, 26, 42}));
    EXPECT_EQ(Stored("B").values, (std::vector<double>{21, 53, 85}));
}

TEST_F(SeriesCommandSession, YearsReadInAQuarterlySessionAreInterpolatedBySessionMethod) {
    Run("SERIES A = 4, 8, 20;\nSET FREQ QUARTERLY;\nSERIES Q = A.A;\nSTOP;\n");
    fixture::ReadSeries q = Stored("Q", "Q");
    ASSERT_TRUE(q.ok);
    EXPECT_EQ(q.frequency, 200);
    EXPECT_EQ(q.first, 320);
    // The session's INTERPOL is PRORATE: a quarter of each year.
    EXPECT_EQ(q.values, (std::vector<double>{1, 1, 1, 1, 2, 2, 2, 2, 5, 5, 5, 5}));
}

TEST_F(SeriesCommandSession, YearOnlyPartlyCoveredIsLeftOut) {
    // 1980Q3 .. 1982Q2: 1980 and 1982 have two quarters each.
    Run("SET FREQ QUARTERLY;\nSERIES <1980Q3 1982Q2> Q = 1, 2, 3, 4, 5, 6, 7, 8;\n"
        "SET FREQ ANNUAL;\n"
        "SERIES A = Q.Q;\nSTOP;\n");
    fixture::ReadSeries a = Stored("A");
    EXPECT_EQ(a.first, 81);
    EXPECT_EQ(a.values, (std::vector<double>{18}));
}

TEST_F(SeriesCommandSession, ConvertedOperandWithALagReachesBackInsideTheRange) {
    Run(std::string(WriteQuarters) + "SET FREQ ANNUAL;\nSERIES A = Q.Q - Q.Q[-1];\nSTOP;\n");
    fixture::ReadSeries a = Stored("A");
    EXPECT_EQ(a.first, 81);
    EXPECT_EQ(a.values, (std::vector<double>{16, 16}));
}

TEST_F(SeriesCommandSession, SeriesThatCannotBeConvertedOrWrittenAtAnotherFrequencyFail) {
    struct Case {
        const char* commands;
        const char* key;
    };
    const Case cases[] = {
        // Weeks do not collapse into quarters.
        {"SET FREQ WEEKLY;\nSERIES W = 1;\nSET FREQ QUARTERLY;\nSERIES X = W.W;", "MIXFREQ"},
        // The written target is not converted.
        {"SERIES X = 1;\nSET FREQ QUARTERLY;\nSERIES X.A = X.A + 1;", "NEWFREQ"},
    };
    for (const Case& c : cases) {
        const std::string out = Run(std::string(c.commands) + "\nSTOP;\n");
        EXPECT_NE(out.find(c.key), std::string::npos) << c.commands << "\n" << out;
        EXPECT_FALSE(Stored("X", "Q").ok) << c.commands;
        // The next case starts afresh: no bank, no options kept by STOP.
        std::remove("WORK.BNK");
        std::remove("QUORIN.OPT");
    }
}

// Pieces that are plain numbers take a short road past the expression compiler; every list
// below stores the same series and prints the same lines as on the general road, whether
// the numbers are signed, carry exponents, stand for the missing value, overrun or fall
// short of the range, fail in the scanner, or sit among expressions and options.
TEST_F(SeriesCommandWithSupport, PlainNumberPiecesStoreWhatTheGeneralPathStores) {
    const char* const cases[] = {
        "SERIES X = 1, -2, 3.5, -0.25, .5, -.5, 5., -0, 40000, -40000, 0.1, -0.1;",
        "SERIES X = 1.5E+3, -2.0E-2, 7.e+0, .1E-7, -1.25E+2, 3.E-, -4.5e+;",
        "SERIES X = 1, -2E-2;",
        "SERIES X = 1, 1E-7;",
        "SERIES X = 1E5, 2;",
        "SERIES X = 1, -1E5;",
        "SERIES X = 1, NA, -3;",
        "SERIES X = 1, MISSING, -3;",
        "SERIES X = M, -4, 1000000000000000, -1000000000000000, 5;",
        "SERIES X = 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18;",
        "SERIES X = -1, -2, -3, -4, -5, -6, -7, -8, -9, -10, -11, -12, -13, -14, -15, -16, -17;",
        "SERIES X = 1, 2;",
        "SERIES X = 1, 2,\n3 , 4;",
        "SERIES X = 1, 2\n, 3;",
        "SERIES X = 1 ,2 , -3 ;",
        "SERIES X = 1, 2*3, -4, 5 + 1, (6), -7 REPEAT 2;",
        "SERIES X = 1, 2 FOR 1984, -3, 4 TO 1987, -5;",
        "SERIES X = 1, -2 TO 1984;",
        "SERIES X = 1, - 2, -(3), 5-1, -6;",
        "SERIES X = 1, --4;",
        "SERIES X = 1, 1.0E+39;",
        "SERIES X = 1, -1.0E+39;",
        "SERIES X = 1,, 2;",
        "SERIES X = 1 'a note', -2 'another', 3;",
        "SERIES X = 1, 2, 3, 4, 5, 6;\nSERIES X = 7, -8;",
        "SERIES Y = 10, 20, 30;\nSERIES X = 1, -2, Y;",
        "SERIES X = 1, 2 3, 4;",
        "SERIES X = 1, 2.5.5, 3;",
        "SERIES X = 1, -2.5.5, 3;",
        "SERIES X = 1, 1980:1, 3;",
        "SERIES X = 1, -1980Q1, 3;",
        "SET FREQ QUARTERLY;\nSET PERIOD 1980Q1 1980Q4;\nSERIES X = 1, -2, 3, 4;",
        "SERIES X = 5, 6;\nSET FREQ QUARTERLY;\nSERIES X.A = 1, 2;",
    };
    struct Outcome {
        std::string out;
        fixture::ReadSeries x;
    };
    const auto run = [](const char* commands, bool short_road) {
        SetPlainNumberPiecesForTest(short_road);
        Outcome o;
        o.out = Run("SET PERIOD 1980 1995;\n" + std::string(commands) + "\nSTOP;\n");
        SetPlainNumberPiecesForTest(true);
        o.x = Stored("X");
        std::remove("WORK.BNK");
        std::remove("QUORIN.OPT");
        return o;
    };
    for (const char* commands : cases) {
        const Outcome general = run(commands, false);
        const Outcome fast = run(commands, true);
        EXPECT_EQ(fast.out, general.out) << commands;
        EXPECT_EQ(fast.x.ok, general.x.ok) << commands;
        EXPECT_EQ(fast.x.source, general.x.source) << commands;
        EXPECT_EQ(fast.x.frequency, general.x.frequency) << commands;
        EXPECT_EQ(fast.x.first, general.x.first) << commands;
        EXPECT_EQ(fast.x.last, general.x.last) << commands;
        ASSERT_EQ(fast.x.values.size(), general.x.values.size()) << commands;
        // Bit for bit: a zero keeps its sign.
        for (std::size_t i = 0; i < fast.x.values.size(); ++i)
            EXPECT_EQ(std::bit_cast<std::uint64_t>(fast.x.values[i]),
                      std::bit_cast<std::uint64_t>(general.x.values[i]))
                << commands << " value " << i;
    }
}

// Constants written on both sides of an expression piece land in the periods they cover, and
// a shorter list after a longer one keeps none of the longer list's pieces.
TEST_F(SeriesCommandWithSupport, ConstantsAroundAnExpressionAndAShorterListAfterALongerOne) {
    Run("SERIES Y = 1, 2, 3, 4, 5, 6;\n"
        "SERIES X = 7, Y + 1 TO 1982, 9, 10;\n"
        "SERIES W = 4, MISSING;\n"
        "SERIES V = 1, 2, 3, 4, 5, 6, 7, 8, 9;\n"
        "SERIES U = 8;\nSTOP;\n");
    const fixture::ReadSeries x = Stored("X");
    ASSERT_TRUE(x.ok);
    EXPECT_EQ(x.first, 80);
    EXPECT_EQ(x.values, (std::vector<double>{7, 3, 4, 9, 10}));
    const fixture::ReadSeries w = Stored("W");
    ASSERT_TRUE(w.ok);
    EXPECT_EQ(w.first, 80);
    EXPECT_EQ(w.last, 81);
    EXPECT_EQ(w.values, (std::vector<double>{4, NA}));
    const fixture::ReadSeries u = Stored("U");
    ASSERT_TRUE(u.ok);
    EXPECT_EQ(u.first, 80);
    EXPECT_EQ(u.values, (std::vector<double>{8}));
}

// The piece list outlives its commands at its longest length: lists longer than it has been
// grow it, and the lists after them see only their own pieces, an expression piece included.
TEST_F(SeriesCommandWithSupport, ListsLongerThanAnyBeforeAndShorterOnesAfterThem) {
    const auto numbers = [](int count, int base) {
        std::string text;
        for (int i = 0; i < count; ++i)
            text += (i == 0 ? "" : ", ") + std::to_string(base + i);
        return text;
    };
    const auto values = [](int count, int base) {
        std::vector<double> v;
        for (int i = 0; i < count; ++i)
            v.push_back(base + i);
        return v;
    };
    std::string script = "SET PERIOD 1901 2000;\n";
    script += "SERIES A = " + numbers(17, 100) + ";\n";
    script += "SERIES B = " + numbers(40, 200) + ";\n";
    script += "SERIES C = 5, A + 1 TO 1903, 9;\n";
    script += "SERIES D = " + numbers(100, 300) + ";\n";
    script += "SERIES E = " + numbers(3, 400) + ";\nSTOP;\n";
    Run(script);
    const struct {
        const char* name;
        std::vector<double> values;
    } expected[] = {
        {"A", values(17, 100)},  {"B", values(40, 200)}, {"C", {5, 102, 103, 9}},
        {"D", values(100, 300)}, {"E", values(3, 400)},
    };
    for (const auto& e : expected) {
        const fixture::ReadSeries stored = Stored(e.name);
        ASSERT_TRUE(stored.ok) << e.name;
        EXPECT_EQ(stored.first, 1) << e.name;
        EXPECT_EQ(stored.values, e.values) << e.name;
    }
}

}  // namespace
}  // namespace quorin
