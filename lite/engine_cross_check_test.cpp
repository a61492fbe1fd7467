// The two evaluators check each other: the real engine computes expressions into series of a
// bank it writes, and the compute engine of the light object evaluates the expressions of the
// same meaning over the same periods from that bank. Only functions whose argument forms agree
// are paired (the engine's DOT is Pch here, ADOT Pchya, RND Round, ZCAR Car, ZSAR Sar ...).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>

#include "lite/compute_engine.h"
#include "lite/test_engine.h"

namespace lite {
namespace {

namespace fs = std::filesystem;
using namespace test_engine;

struct Pair {
    const char* engine;
    const char* lite;
};

// X has missing values inside the window and before it; Y is positive throughout.
const Pair Pairs[] = {
    {"X + Y * 2 - 1 / Y", "X + Y * 2 - 1 / Y"},
    {"X[-1] - Y[-2]", "X[-1] - Y[-2]"},
    {"Y ** 2", "Y ** 2"},
    {"DIFF(X)", "Diff(X)"},
    {"DIFF(4, X)", "Diff(4, X)"},
    {"DOT(Y)", "Pch(Y)"},
    {"DOT(3, Y)", "Pch(3, Y)"},
    {"DLOG(Y)", "Dlog(Y)"},
    {"DLOG(2, Y)", "Dlog(2, Y)"},
    {"ADIFF(X)", "Diffya(X)"},
    {"ADOT(Y)", "Pchya(Y)"},
    {"ADLOG(Y)", "Dlogya(Y)"},
    {"ABS(X)", "Abs(X)"},
    {"RND(X / 3)", "Round(X / 3)"},
    {"SQRT(Y)", "Sqrt(Y)"},
    {"LOG(Y)", "Log(Y)"},
    {"EXP(X / 10)", "Exp(X / 10)"},
    {"MAX(X, Y, 5)", "Max(X, Y, 5)"},
    {"MIN(X, Y)", "Min(X, Y)"},
    {"MEAN(X, Y)", "Mean(X, Y)"},
    {"SUM(X, Y, 1)", "Sum(X, Y, 1)"},
    {"SUM2(X, Y)", "Sum2(X, Y)"},
    {"VARIANCE(X, Y, 2)", "Variance(X, Y, 2)"},
    {"STD(X, Y, 1)", "Std(X, Y, 1)"},
    {"MEDIAN(X, Y, 3, 7)", "Median(X, Y, 3, 7)"},
    // A value over the range stands in every period once it meets a series.
    {"MAX(Y) + 0 * Y", "Max(Y) + 0 * Y"},
    {"SUM(Y) - Y", "Sum(Y) - Y"},
    {"Y / SUM(X[2001Q1-2001Q4])", "Y / Sum(X[2001Q1-2001Q4])"},
    {"MEDIAN(Y[2001Q1-2002Q2]) * Y", "Median(Y[2001Q1-2002Q2]) * Y"},
    {"MOVAVG(3, Y)", "Movavg(3, Y)"},
    {"STEP(2002, 2)", "Step(2002, 2)"},
    {"SPIKE(2002, 3)", "Spike(2002, 3)"},
    {"SWITCH(X - 5, 1, 2)", "Switch(X - 5, 1, 2)"},
    {"ZCAR(Y)", "Car(Y)"},
    {"ZSAR(Y)", "Sar(Y)"},
};

class CrossCheck : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        folder_ = EngineFolder("cross");
        std::ostringstream script;
        script << "OPEN <PRIMARY> CROSS;\n"
                  "SET FREQ QUARTERLY; SET PERIOD 2000Q1 2004Q4;\n"
                  "SERIES X = 3, 4.5, M, 7.5, 8, 6.25, 10, -7, 9.5, M, 12, 11, 2.5, 14, 15, "
                  "13.5, 16, -3, 17.25, 18;\n"
                  "SERIES Y = 2, 2.5, 3, 4, 5, 6, 6.6, 7, 8.5, 9, 10, 9, 12.5, 13, 14, 15.5, 16, "
                  "17, 17.5, 19;\n"
                  "SET PERIOD 2001Q1 2004Q4;\n";
        int k = 0;
        for (const Pair& p : Pairs)
            script << "SERIES R" << k++ << " = " << p.engine << ";\n";
        script << "CLOSE CROSS;\n";
        RunScript(folder_, script.str());
    }
    static void TearDownTestSuite() { fs::remove_all(folder_); }

    static fs::path folder_;
};
fs::path CrossCheck::folder_;

TEST_F(CrossCheck, TheEngineAndTheComputeEngineAgree) {
    DataSource source;
    ASSERT_TRUE(source.Banks().OpenBank((folder_ / "CROSS.BNK").string(), "", true))
        << ReadText(folder_ / "engine.out");
    BankFile& bank = *source.Banks().At(0);
    ComputeEngine engine(source);
    int k = 0;
    for (const Pair& p : Pairs) {
        const std::string name = "R" + std::to_string(k++) + ".Q";
        ObjectEntry entry;
        ASSERT_TRUE(bank.ReadSeriesData(name, 200, 404, 419, entry))
            << p.engine << "\n"
            << ReadText(folder_ / "engine.out");
        ASSERT_TRUE(engine.Compute("Quarterly", "2001Q1", "2004Q4", p.lite))
            << p.lite << ": " << engine.ErrorText();
        for (std::int32_t a = 0; a < 16; ++a) {
            const double want = entry.observations[static_cast<std::size_t>(a)];
            const double got = engine.Value(0, a);
            if (IsMissing(want)) {
                EXPECT_TRUE(IsMissing(got)) << p.lite << " at " << a << ": " << got;
            } else {
                EXPECT_NEAR(got, want, 1e-12 * std::max(1.0, std::fabs(want)))
                    << p.lite << " against " << p.engine << " at " << a;
            }
        }
    }
}

}  // namespace
}  // namespace lite
