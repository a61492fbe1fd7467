// AUTOBJ end to end with the coefficients given (AUTO NO): the forecasts and bands it stores
// against R's predict on an arima with the same coefficients fixed (the table was made by
// tools/peers/autobj_outputs_reference.R), the level forecasts of a transformed series built from
// the earlier level forecasts, the outputs each option asks for, and the stored equation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "estim/fit_test_util.h"

namespace quorin {
namespace {

struct reference_case {
    std::vector<double> data;      // annual from 1901
    std::vector<double> forecast;  // at the level of the variable
    std::vector<double> se;        // R's standard errors (log scale for the logged model)
};

#include "estim/autobj_command_test_table.inc"

constexpr std::int32_t Horizon = 8;

std::string Number(double v) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

// Annual from 1901 over the data, the series X.
std::string SeriesCommands(const std::vector<double>& x) {
    std::string out = "SET DATE 2020:6:1;\nSET FREQ ANNUAL;\nSET PERIOD 1901 " +
                      std::to_string(1900 + x.size()) + ";\nSERIES X = ";
    for (std::size_t i = 0; i < x.size(); ++i)
        out += (i == 0 ? "" : ", ") + Number(x[i]);
    return out + ";\n";
}

double At(const fixture::ReadSeries& s, std::int32_t year) {
    const std::int32_t i = year - 1900 - s.first;
    if (i < 0 || static_cast<std::size_t>(i) >= s.values.size()) return NAN;
    return s.values[static_cast<std::size_t>(i)];
}

class AutobjOutputs : public fixture::FitSession {};

struct model_case {
    const char* name;
    const reference_case* reference;
    const char* model;
    bool transformed;
    bool log_scale;
    std::int32_t coefficients;
    std::int32_t model_first;  // the first period of the model's residual sum of squares
};

TEST_F(AutobjOutputs, ForecastsAndBandsAgreeWithRsPredict) {
    const model_case cases[] = {
        {"AR(1)", &Ar1, "AR 1 = 0.6 CONSTANT = 10", false, false, 2, 1902},
        {"MA(1)", &Ma1, "MA 1 = 0.4 CONSTANT = 5", false, false, 2, 1901},
        {"ARIMA(1,1,0)", &Ari110, "REGDIF AR 1 = 0.6", true, false, 1, 1903},
        {"log ARIMA(0,1,1)", &LogIma011, "REGDIF MA 1 = -0.5 LAMBDA 0", true, true, 1, 1902},
    };
    for (const model_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove("WORK.BNK");
        const reference_case& ref = *c.reference;
        const auto n = static_cast<std::int32_t>(ref.data.size());
        const std::string out = Run(SeriesCommands(ref.data) + "AUTOBJ <AUTO NO NFORE " +
                                    std::to_string(Horizon) + "> X " + c.model + ";\nSTOP;\n");
        ASSERT_EQ(out.find(" ** "), std::string::npos) << out;
        const fixture::ReadSeries predict = Series("X", "PREDICT");
        const fixture::ReadSeries upper = Series("X", "UPPER");
        const fixture::ReadSeries lower = Series("X", "LOWER");
        const fixture::ReadSeries residual = Series("X", "RESIDUAL");
        const fixture::ReadSeries level = c.transformed ? Series("X", "NORMALIZE") : predict;
        ASSERT_FALSE(level.values.empty()) << out;
        ASSERT_EQ(level.last, n + Horizon);
        ASSERT_EQ(residual.last, n);
        const std::int32_t r = 1900 + n;
        double ssr = 0.0;
        for (std::int32_t t = c.model_first; t <= r; ++t)
            ssr += At(residual, t) * At(residual, t);
        const double s = std::sqrt(ssr / (n - c.coefficients));
        const auto half = [&](std::int32_t h) {
            const double centre = At(level, r + h);
            return c.log_scale ? std::log(At(upper, r + h) / centre) : At(upper, r + h) - centre;
        };
        for (std::int32_t h = 1; h <= Horizon; ++h) {
            SCOPED_TRACE(h);
            const double want = ref.forecast[static_cast<std::size_t>(h - 1)];
            EXPECT_NEAR(At(level, r + h), want, 1e-10 * std::fabs(want));
            const double ratio = ref.se[static_cast<std::size_t>(h - 1)] / ref.se[0];
            EXPECT_NEAR(half(h) / half(1), ratio, 1e-9 * ratio);
            // The bands are symmetric on the scale the model is linear in.
            const double below = c.log_scale ? std::log(At(level, r + h) / At(lower, r + h))
                                             : At(level, r + h) - At(lower, r + h);
            EXPECT_NEAR(below, half(h), 1e-9 * half(h));
        }
        // z sqrt(s2) at the first horizon: s2 the sum of squares over the model period divided
        // by the in-sample periods less the coefficients.
        EXPECT_NEAR(half(1), 1.96 * s, 1e-9 * s);
        // Inside the sample the bands are the (normalized) predictions.
        for (std::int32_t t = r - 5; t <= r; ++t) {
            EXPECT_DOUBLE_EQ(At(upper, t), At(level, t));
            EXPECT_DOUBLE_EQ(At(lower, t), At(level, t));
        }
    }
}

// One difference without a power: the level forecast beyond the sample adds the forecast of
// the difference to the level forecast before it, not to a stored value that is not there.
TEST_F(AutobjOutputs, LevelForecastsBuildOnEarlierLevelForecasts) {
    const std::string out =
        Run("SET DATE 2020:6:1;\nSET FREQ ANNUAL;\nSET PERIOD 1901 1906;\n"
            "SERIES X = 1, 2, 4, 7, 11, 16;\n"
            "AUTOBJ <AUTO NO NFORE 3> X REGDIF CONSTANT = 2;\nSTOP;\n");
    ASSERT_EQ(out.find(" ** "), std::string::npos) << out;
    const fixture::ReadSeries level = Series("X", "NORMALIZE");
    ASSERT_EQ(level.last, 9);
    // The fitted differences are the constant 2 in sample: level x(t - 1) + 2.
    EXPECT_DOUBLE_EQ(At(level, 1906), 13.0);
    EXPECT_DOUBLE_EQ(At(level, 1907), 18.0);
    EXPECT_DOUBLE_EQ(At(level, 1908), 20.0);
    EXPECT_DOUBLE_EQ(At(level, 1909), 22.0);
}

TEST_F(AutobjOutputs, WhatEachOptionStores) {
    struct option_case {
        const char* options;
        bool residual, predict, normalize, bands;
        std::int32_t last;  // of the stored PREDICT or bands
    };
    const option_case cases[] = {
        {"NFORE 0", true, true, true, true, 6},
        {"SERIES NO", false, false, false, true, 7},
        {"CONF NO", true, true, true, false, 7},
    };
    for (const option_case& c : cases) {
        SCOPED_TRACE(c.options);
        std::filesystem::remove("WORK.BNK");
        const std::string out =
            Run("SET DATE 2020:6:1;\nSET FREQ ANNUAL;\nSET PERIOD 1901 1906;\n"
                "SERIES X = 1, 2, 4, 7, 11, 16;\nAUTOBJ <AUTO NO " +
                std::string(c.options) + "> X REGDIF AR 1 = 0.5 CONSTANT = 1;\nSTOP;\n");
        ASSERT_EQ(out.find(" ** "), std::string::npos) << out;
        EXPECT_EQ(!Series("X", "RESIDUAL").values.empty(), c.residual);
        EXPECT_EQ(!Series("X", "PREDICT").values.empty(), c.predict);
        EXPECT_EQ(!Series("X", "NORMALIZE").values.empty(), c.normalize);
        const fixture::ReadSeries upper = Series("X", "UPPER");
        const fixture::ReadSeries lower = Series("X", "LOWER");
        EXPECT_EQ(!upper.values.empty(), c.bands);
        EXPECT_EQ(!lower.values.empty(), c.bands);
        if (c.bands) {
            EXPECT_EQ(upper.last, c.last);
        }
        if (c.predict) {
            EXPECT_EQ(Series("X", "PREDICT").last, c.last);
        }
        if (std::string(c.options) == "NFORE 0") {
            // No forecast periods: the bands are the normalized predictions.
            const fixture::ReadSeries level = Series("X", "NORMALIZE");
            EXPECT_EQ(upper.values.size(), level.values.size());
            for (std::size_t i = 0; i < level.values.size(); ++i) {
                EXPECT_EQ(upper.values[i], level.values[i]) << i;
                EXPECT_EQ(lower.values[i], level.values[i]) << i;
            }
        }
    }
}

// The equation record's bytes after its object header.
std::vector<std::uint8_t> EquationBytes(std::int32_t& fit_code) {
    const fixture::Bank bank = fixture::Bank::Load("WORK.BNK");
    const int block = fixture::FindObject(bank, "MX", 8);
    fixture::RecordReader r(bank, block);
    r.Byte();
    r.Byte();
    r.Key();
    r.Text();
    r.Int32();  // date
    r.Int32();  // frequency
    fit_code = r.Int16();
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < 20000 && r.ok; ++i)
        bytes.push_back(r.Byte());
    return bytes;
}

TEST_F(AutobjOutputs, TheStoredEquationCarriesTheModel) {
    std::string data;
    for (int i = 1; i <= 60; ++i)
        data += (i == 1 ? "" : ", ") + std::to_string(i + (i % 2) * 0.5 + (i % 12 == 0 ? 3 : 0));
    const std::string out = Run(
        "SET DATE 2020:6:1;\nSET FREQ MONTHLY;\nSET PERIOD 1990M1 1994M12;\nSERIES X = " + data +
        ";\nAUTOBJ <AUTO NO EQUATION YES PREFIX M SERIES NO CONF NO> X REGDIF SEASDIF 1, 1 "
        "MA 1 = 0.3 LAMBDA 0.5;\nSTOP;\n");
    ASSERT_EQ(out.find(" ** "), std::string::npos) << out;
    std::int32_t fit_code = 0;
    const std::vector<std::uint8_t> bytes = EquationBytes(fit_code);
    EXPECT_EQ(fit_code, 23);
    // Bytes 33 to 63 of the fit settings: the AUTOBJ flag, two difference pairs (1, 1) and
    // (1, 12), then lambda.
    std::vector<std::uint8_t> want(31, 0);
    want[0] = 1;
    want[1] = 2;  // int16 little-endian
    want[3] = 1;
    want[4] = 1;
    want[5] = 1;
    want[6] = 12;
    const double lambda = 0.5;
    std::memcpy(want.data() + 23, &lambda, 8);
    const auto at = std::search(bytes.begin(), bytes.end(), want.begin(), want.end());
    ASSERT_NE(at, bytes.end());
    // Bytes 0 to 23 before them: 1, then LIMIT 99 at 6 and BACKTRAK 10 at 16.
    const auto block = at - 33;
    EXPECT_EQ(block[0], 1);
    EXPECT_EQ(block[6], 99);
    EXPECT_EQ(block[16], 10);
    // The eight texts follow the block: seven empty, then the series name.
    const std::string tail(at + 31, std::min(at + 31 + 80, bytes.end()));
    const std::string texts =
        std::string("\x08\x00", 2) + std::string(7 * 4, '\0') + std::string("\x01\x00\x00\x00X", 5);
    EXPECT_NE(tail.find(texts), std::string::npos);
    EXPECT_NE(std::string(bytes.begin(), bytes.end()).find("X[-13]"), std::string::npos);
}

// The model period of a transformed series, counted by hand on 40 annual values from 1901:
// w starts D periods after the data and the model a further P (the largest AR lag) after w.
class AutobjModel : public fixture::FitSession {
  protected:
    static std::string Forty() {
        std::string data;
        for (int i = 1; i <= 40; ++i)
            data += (i == 1 ? "" : ", ") + std::to_string(i * 3 + (i % 3) * 2 + (i % 7));
        return "SET DATE 2020:6:1;\nSET FREQ ANNUAL;\nSET PERIOD 1901 1940;\nSERIES X = " + data +
               ";\n";
    }
};

TEST_F(AutobjModel, ThePeriodSkipsTheDifferencesOnce) {
    struct period_case {
        const char* model;
        const char* period;  // the trace's model period
    };
    const period_case cases[] = {
        {"REGDIF AR 1", "38 periods from 1903 to 1940"},
        {"REGDIF", "39 periods from 1902 to 1940"},
        {"AR 2", "38 periods from 1903 to 1940"},
        {"REGDIF 2 AR 1", "37 periods from 1904 to 1940"},
        {"REGDIF SEASDIF 1, 3 AR 2", "34 periods from 1907 to 1940"},
    };
    for (const period_case& c : cases) {
        SCOPED_TRACE(c.model);
        std::filesystem::remove("WORK.BNK");
        const std::string out =
            Run(Forty() + "AUTOBJ <AUTO NO TRACE YES NFORE 0> X " + c.model + ";\nSTOP;\n");
        ASSERT_EQ(out.find(" ** "), std::string::npos) << out;
        const std::size_t at = out.find("Model period:");
        ASSERT_NE(at, std::string::npos) << out;
        EXPECT_NE(out.find(c.period, at), std::string::npos) << out.substr(at, 200);
    }
}

// The Box-Cox grid compares the criteria of the powers on the scale of the variable: each
// carries -2 (lambda - 1) sum ln y. The figures were made by tools/peers/autobj_boxcox_reference.R
// (least squares on the transformed series; the intercept-only case also checked against
// MASS::boxcox's profile likelihood). Without the Jacobian the log won on the second series.
TEST_F(AutobjModel, BoxCoxGridComparesOnTheScaleOfTheVariable) {
    struct grid_case {
        const char* data;
        const char* best;
        double criteria[5];  // lambda 0, 0.25, 0.5, 0.75, 1
    };
    const grid_case cases[] = {
        {"22.004, 9.856, 8.996, 5.082, 5.746, 5.443, 16.468, 11.394, 2.635, 15.623, 6.125, "
         "7.586, 8.850, 1.923, 7.070, 2.191, 15.082, 10.103, 4.290, 8.605, 10.563, 3.742, "
         "4.748, 4.535, 20.321, 6.529, 19.171, 6.084, 51.021, 2.333, 3.026, 29.548, 7.674, "
         "5.962, 2.732, 7.126, 9.129, 15.027, 4.052, 15.667",
         "LOG",
         {2.892917751922e+02, 2.929480401603e+02, 3.004564596495e+02, 3.118764306921e+02,
          3.270642027223e+02}},
        {"94.010, 89.956, 84.834, 89.828, 90.879, 90.776, 90.498, 87.931, 93.877, 90.296, "
         "94.925, 94.587, 88.163, 92.803, 92.357, 85.720, 84.296, 93.276, 94.775, 96.319, "
         "93.089, 91.325, 97.648, 91.459, 81.413, 80.734, 83.957, 90.023, 96.824, 95.876, "
         "94.491, 96.239, 97.313, 97.920, 92.303, 92.227, 93.051, 73.788, 55.863, 90.593",
         "LINEAR",
         {3.108358104428e+02, 3.075392439553e+02, 3.044118683475e+02, 3.014527517602e+02,
          2.986601717449e+02}},
    };
    const char* const powers[] = {"0.000", "0.250", "0.500", "0.750", "1.000"};
    for (const grid_case& c : cases) {
        SCOPED_TRACE(c.best);
        std::filesystem::remove("WORK.BNK");
        const std::string out =
            Run("SET DATE 2020:6:1;\nSET FREQ ANNUAL;\nSET PERIOD 1901 1940;\nSERIES X = " +
                std::string(c.data) +
                ";\nAUTOBJ <TRACE YES NFORE 0 BCSTEP 0.25> X AR 1 CONSTANT;\nSTOP;\n");
        ASSERT_EQ(out.find(" ** "), std::string::npos) << out;
        for (int i = 0; i < 5; ++i) {
            SCOPED_TRACE(powers[i]);
            const std::size_t at = out.find("AIC( " + std::string(powers[i]) + " ) = ");
            ASSERT_NE(at, std::string::npos) << out;
            const double shown = std::strtod(out.c_str() + out.find('=', at) + 1, nullptr);
            // The trace shows five significant digits.
            EXPECT_NEAR(shown, c.criteria[i], 1e-4 * std::fabs(c.criteria[i]));
        }
        EXPECT_NE(out.find("Completed Box-Cox search, best is " + std::string(c.best)),
                  std::string::npos)
            << out;
    }
}

// Whether the log may be tried is read from the variable itself, not from its differences,
// which go negative on any series that falls somewhere.
TEST_F(AutobjModel, BoxCoxSearchReadsTheSignOfTheVariable) {
    struct sign_case {
        const char* first;  // the first value of the series
        const char* model;
        const char* message;  // the search's first line
        bool log_tried;
    };
    const sign_case cases[] = {
        {"5", "REGDIF AR 1", "Starting grid search for Box-Cox parameters", true},
        {"5", "AR 1", "Starting grid search for Box-Cox parameters", true},
        {"0", "AR 1", "Box-Cox search: no log due to zero series/transformed value(s).", false},
        {"-5", "REGDIF AR 1", "No Box-Cox search: negative series/transformed values.", false},
    };
    for (const sign_case& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " " + c.model);
        std::filesystem::remove("WORK.BNK");
        std::string data = std::string(c.first);
        for (int i = 2; i <= 40; ++i)
            data += ", " + std::to_string(20 + 3 * i + (i % 4) * 5);
        const std::string out =
            Run("SET DATE 2020:6:1;\nSET FREQ ANNUAL;\nSET PERIOD 1901 1940;\nSERIES X = " + data +
                ";\nAUTOBJ <TRACE YES NFORE 0 BCSTEP 0.25> X " + c.model + ";\nSTOP;\n");
        EXPECT_NE(out.find(c.message), std::string::npos) << out;
        EXPECT_EQ(out.find("AIC( 0.000 )") != std::string::npos, c.log_tried) << out;
    }
}

}  // namespace
}  // namespace quorin
