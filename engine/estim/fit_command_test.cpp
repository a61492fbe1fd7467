// FIT end to end against independent figures: Kmenta's food market data fitted by every
// linear estimator and by the autoregressive ones, compared with the coefficients and
// standard errors computed once in R (tools/peers/fit_reference.R); and the behaviour of the
// command around them (result objects, recursive results, retained periods).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "estim/fit_estimator.h"
#include "estim/fit_test_util.h"

namespace quorin {
namespace {

struct reference_fit {
    std::vector<double> b;
    std::vector<double> se;
    std::vector<double> extra;
};

struct kmenta_reference {
    std::vector<std::vector<double>> data;  // Q P D F A per period
    std::map<std::string, reference_fit> fits;
};

const kmenta_reference& Kmenta() {
    static const kmenta_reference reference = [] {
        kmenta_reference r;
        std::ifstream in(std::string(QUORIN_TEST_DATA_DIR) + "/fit/kmenta_reference.txt");
        std::string line;
        while (std::getline(in, line)) {
            if (line.empty() || line[0] == '#') continue;
            std::istringstream words(line);
            std::string name, kind;
            words >> name;
            if (name == "data") {
                std::vector<double> row(5);
                for (double& v : row)
                    words >> v;
                r.data.push_back(row);
                continue;
            }
            words >> kind;
            std::vector<double> values;
            for (double v; words >> v;)
                values.push_back(v);
            reference_fit& fit = r.fits[name];
            (kind == "b" ? fit.b : kind == "se" ? fit.se : fit.extra) = values;
        }
        std::ifstream gretl(std::string(QUORIN_TEST_DATA_DIR) + "/fit/kmenta_gretl.txt");
        while (std::getline(gretl, line)) {
            std::istringstream words(line);
            std::string name, kind;
            words >> name >> kind;
            std::vector<double> values;
            for (double v; words >> v;)
                values.push_back(v);
            (kind == "b" ? r.fits[name].b : r.fits[name].se) = values;
        }
        return r;
    }();
    return reference;
}

std::string SeriesCommands() {
    const char* names[] = {"Q", "P", "D", "F", "A"};
    std::string out = "SET PERIOD 1922 1941;\nSET EQUATION AUTOFIT NO;\n";
    for (int c = 0; c < 5; ++c) {
        out += std::string("SERIES ") + names[c] + " = ";
        for (std::size_t i = 0; i < Kmenta().data.size(); ++i) {
            char text[40];
            std::snprintf(text, sizeof text, "%.17g",
                          Kmenta().data[i][static_cast<std::size_t>(c)]);
            out += (i == 0 ? "" : ", ") + std::string(text);
        }
        out += ";\n";
    }
    return out;
}

struct fit_case {
    const char* name;
    const char* commands;  // after the data, before STOP
};

const char* const Outputs = "<COEFFS YES COVAR YES STATS YES";

// The grid matrices: Hildreth and Lu's row (from, to, step), a row of three values for AR(1)
// and a column of two for AR(2), and a single value outside the stationary region.
void WriteGridBank() {
    auto matrix = [](const char* name, std::int32_t rows, std::int32_t columns,
                     std::vector<double> values) {
        return fixture::RawRecord{fixture::Key(name, 4), [=](fixture::RecordWriter& w) {
                                      w.Mark(3);
                                      w.Key(fixture::Key(name, 4));
                                      w.Text("");
                                      w.Int32(1234);
                                      w.Int16(rows);
                                      w.Int16(columns);
                                      for (double v : values)
                                          w.Real(v);
                                  }};
    };
    std::vector<fixture::RawRecord> records;
    records.push_back(matrix("HL", 1, 3, {-0.99, 0.99, 0.01}));
    records.push_back(matrix("ONE", 1, 3, {0.1, 0.5, 0.2}));
    records.push_back(matrix("TWO", 2, 1, {0.0, 0.2}));
    records.push_back(matrix("BAD", 1, 1, {1.5}));
    fixture::OneVersionBank(std::move(records)).Save("GRIDS.BNK");
}

class FitKmenta : public fixture::FitSession {};

TEST_F(FitKmenta, EveryEstimatorAgreesWithTheReference) {
    const std::string fit = std::string("FIT ") + Outputs;
    const fit_case cases[] = {
        {"ols", "EQUATION E Q = P, D;\n%>;\n"},
        {"tsls",
         "LIST ENDOS.ENDOGENOUS = P;\nMETRIC INSTR = D, F, A;\nSET METRIC NAME INSTR;\n"
         "EQUATION E Q = P, D;\n% ENDO ENDOS>;\n"},
        {"wls", "SERIES W = 1/D;\nEQUATION E Q = P, D;\n% WEIGHT W>;\n"},
        {"restrict", "EQUATION E Q = P, D;\nIMPOSE 1, 1, MISSING SUM 1;\n%>;\n"},
        {"pdl", "EQUATION E Q = D FROM 0 TO 3 DEGREE 2;\n%>;\n"},
        {"ridge", "EQUATION E Q = P, D;\n%> RIDGE 0.5;\n"},
        {"prior", "EQUATION E Q = P, D;\nIMPOSE MISSING, 1, MISSING SUM 0.3 TIGHTNESS 0.1;\n%>;\n"},
        {"co", "EQUATION E Q = P, D AR FROM 1 TO 1;\n% DELRHO 0.0000000001 LIMIT 1000>;\n"},
        {"pw",
         "SET NONLINEAR PW YES;\nEQUATION E Q = P, D AR FROM 1 TO 1;\n"
         "% DELRHO 0.0000000001 LIMIT 1000>;\nSET NONLINEAR PW NO;\n"},
        {"hilu", "OPEN GRIDS;\nEQUATION E Q = P, D AR FROM 1 TO 1;\n%> GRID AR 1 = HL;\n"},
        // The prior enters every pass of the iteration by the rule of least squares.
        {"co_prior",
         "EQUATION E Q = P, D AR FROM 1 TO 1;\n"
         "IMPOSE MISSING, 1, MISSING, MISSING SUM 0.3 TIGHTNESS 0.1;\n"
         "% DELRHO 0.0000000001 LIMIT 1000>;\n"},
        // CONTINUE goes on from where a fit stopped at its limit.
        {"co",
         "EQUATION E Q = P, D AR FROM 1 TO 1;\nFIT <LIMIT 2>;\n"
         "% DELRHO 0.0000000001 LIMIT 1000> CONTINUE;\n"},
    };
    WriteGridBank();
    for (const fit_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove("WORK.BNK");
        std::string commands = c.commands;
        commands.replace(commands.find('%'), 1, fit.substr(0, fit.size()));
        const std::string out = Run(SeriesCommands() + commands + "STOP;\n");
        ASSERT_EQ(out.find(" ** "), std::string::npos) << out;
        if (commands.find("CONTINUE") != std::string::npos) {
            EXPECT_NE(out.find("Not converged at the iteration limit"), std::string::npos) << out;
        }
        const reference_fit& want = Kmenta().fits.at(c.name);
        const fixture::ReadMatrix coeff = Matrix("E", "COEFF");
        const fixture::ReadMatrix covar = Matrix("E", "COVAR");
        ASSERT_EQ(coeff.rows, static_cast<std::int32_t>(want.b.size())) << out;
        for (std::size_t i = 0; i < want.b.size(); ++i) {
            const std::int32_t place = static_cast<std::int32_t>(i) + 1;
            EXPECT_NEAR(coeff.At(place, 1), want.b[i], 1e-8 * std::fabs(want.b[i])) << place;
            // A reference without standard errors (0) compares the coefficients alone.
            if (want.se[i] > 0.0) {
                EXPECT_NEAR(std::sqrt(covar.At(place, place)), want.se[i], 1e-8 * want.se[i])
                    << place;
            }
        }
        if (std::string(c.name) == "ols") {
            // The statistics block: Sum Sq, Std Err, R Sq, R Bar Sq, F, D.W. and LHS Mean.
            const fixture::ReadMatrix stats = Matrix("E", "STATS");
            const std::vector<double>& block = Kmenta().fits.at("ols_stats").b;
            const std::int32_t rows[] = {1, 2, 5, 6, 7, 9, 8};
            for (std::size_t i = 0; i < block.size(); ++i)
                EXPECT_NEAR(stats.At(rows[i], 1), block[i], 1e-10 * std::fabs(block[i])) << i;
        }
        if (!want.extra.empty()) {
            const fixture::ReadMatrix stats = Matrix("E", "STATS");
            EXPECT_NEAR(stats.At(1, 1), want.extra[0], 1e-8 * want.extra[0]);
        }
    }
}

// VSERIES and VCOEFFS: at each period from the first plus the coefficient count on, the
// coefficients fitted on the periods up to it and the fitted value they give there; RETAIN
// keeps the last periods out of the fit but gives them residuals.
TEST_F(FitKmenta, RecursiveResultsAndRetainedPeriods) {
    const std::string out = Run(SeriesCommands() +
                                "EQUATION E Q = P, D;\nFIT <VSERIES YES VCOEFFS YES>;\n"
                                "EQUATION R Q = P, D;\nFIT <RETAIN 4 STATS YES>;\nSTOP;\n");
    ASSERT_EQ(out.find(" ** "), std::string::npos) << out;
    const fixture::ReadSeries values = Series("E", "VSERIES");
    ASSERT_TRUE(values.ok) << out;
    const std::int32_t first = values.first;
    EXPECT_EQ(values.values.size(), 17u);  // periods 4 .. 20 of the range
    for (std::int32_t t = 4; t <= 20; ++t) {
        SCOPED_TRACE(t);
        const reference_fit& want = Kmenta().fits.at("recursive" + std::to_string(t));
        const std::size_t at = static_cast<std::size_t>(t - 4);
        EXPECT_NEAR(values.values[at], want.se[0], 1e-8 * std::fabs(want.se[0]));
        for (int c = 1; c <= 3; ++c) {
            char version[16];
            std::snprintf(version, sizeof version, "VCOEFF_%02d", c);
            const fixture::ReadSeries coefficient = Series("E", version);
            ASSERT_TRUE(coefficient.ok) << version;
            EXPECT_EQ(coefficient.first, first);
            const double b = want.b[static_cast<std::size_t>(c - 1)];
            EXPECT_NEAR(coefficient.values[at], b, 1e-7 * std::fabs(b) + 1e-9) << version;
        }
    }
    // The retained fit equals a fit over the first 16 periods; its residuals run on.
    const reference_fit& sixteen = Kmenta().fits.at("recursive16");
    const fixture::ReadMatrix stats = Matrix("R", "STATS");
    const fixture::ReadSeries residual = Series("R", "RESIDUAL");
    ASSERT_EQ(residual.values.size(), 20u);
    double chi = 0.0;
    for (std::size_t i = 16; i < 20; ++i) {
        const std::vector<double>& row = Kmenta().data[i];
        const double e = row[0] - sixteen.b[0] * row[1] - sixteen.b[1] * row[2] - sixteen.b[2];
        EXPECT_NEAR(residual.values[i], e, 1e-8 * std::fabs(row[0]));
        chi += e * e;
    }
    const double s = stats.At(2, 1);
    EXPECT_NEAR(stats.At(12, 1), chi / (s * s), 1e-8 * chi / (s * s));
    EXPECT_EQ(stats.At(16, 1), 4.0);
}

// Periods with a missing value inside the range are passed over: with TOLERATE the fit holds
// the same rows, in the same order, as a fit on the data with those periods cut out, so the
// coefficients, covariance and statistics agree to the last bit. A missing regressor, a
// missing dependent value and a missing weight are each passed over, at the range's ends too.
TEST_F(FitKmenta, MissingPeriodsAreLeftOutOfTheRows) {
    const std::vector<std::vector<double>>& data = Kmenta().data;
    // Period (0-based) and the column it loses: 0 Q, 1 P, 2 D, 5 the weight.
    const std::vector<std::pair<std::size_t, int>> gaps = {{0, 1}, {6, 0}, {11, 5}, {19, 2}};
    auto series = [](const std::string& name, const std::vector<std::string>& values) {
        std::string out = "SERIES " + name + " = ";
        for (std::size_t i = 0; i < values.size(); ++i)
            out += (i == 0 ? "" : ", ") + values[i];
        return out + ";\n";
    };
    auto number = [](double v) {
        char text[40];
        std::snprintf(text, sizeof text, "%.17g", v);
        return std::string(text);
    };
    std::string holed, cut;
    const char* names[] = {"Q", "P", "D"};
    std::vector<std::vector<std::string>> with(4), without(4);
    for (std::size_t t = 0; t < data.size(); ++t) {
        bool gap = false;
        for (int c = 0; c < 4; ++c) {
            const int column = c == 3 ? 5 : c;
            bool lost = false;
            for (const auto& g : gaps)
                if (g.first == t && g.second == column) lost = gap = true;
            const double value = c == 3 ? 1.0 + 0.1 * static_cast<double>(t % 3)
                                        : data[t][static_cast<std::size_t>(c)];
            with[static_cast<std::size_t>(c)].push_back(lost ? "MISSING" : number(value));
        }
        if (!gap)
            for (int c = 0; c < 4; ++c)
                without[static_cast<std::size_t>(c)].push_back(
                    with[static_cast<std::size_t>(c)].back());
    }
    for (int c = 0; c < 4; ++c) {
        const std::string name = c == 3 ? "W" : names[c];
        holed += series(name, with[static_cast<std::size_t>(c)]);
        cut += series(name, without[static_cast<std::size_t>(c)]);
    }
    const std::string fit =
        "EQUATION E Q = P, D;\nFIT <TOLERATE 4 WEIGHT W COEFFS YES COVAR YES "
        "STATS YES>;\nSTOP;\n";
    std::filesystem::remove("WORK.BNK");
    std::string out = Run("SET PERIOD 1922 1941;\nSET EQUATION AUTOFIT NO;\n" + holed + fit);
    ASSERT_EQ(out.find(" ** "), std::string::npos) << out;
    const fixture::ReadMatrix coeff = Matrix("E", "COEFF"), covar = Matrix("E", "COVAR");
    const fixture::ReadMatrix stats = Matrix("E", "STATS");
    std::filesystem::remove("WORK.BNK");
    out = Run("SET PERIOD 1922 1937;\nSET EQUATION AUTOFIT NO;\n" + cut + fit);
    ASSERT_EQ(out.find(" ** "), std::string::npos) << out;
    ASSERT_TRUE(coeff.ok && covar.ok && stats.ok);
    EXPECT_EQ(coeff.values, Matrix("E", "COEFF").values);
    EXPECT_EQ(covar.values, Matrix("E", "COVAR").values);
    // The statistics describe the rows the fit used: sum of squares, standard error, mean
    // residual, percent RMSE, R squared and its corrected form, F and the LHS mean (the
    // Durbin-Watson rows differ: the cut data make the neighbours of a gap adjacent).
    const fixture::ReadMatrix cut_stats = Matrix("E", "STATS");
    for (std::int32_t row : {1, 2, 3, 4, 5, 6, 7, 8})
        EXPECT_DOUBLE_EQ(stats.At(row, 1), cut_stats.At(row, 1)) << row;
}

// Against gretl: its Hildreth-Lu search finds the same grid point and coefficients, and with
// TRANSTAT FIT reports the standard errors of the transformed regression as gretl does; its
// Cochrane-Orcutt and Prais-Winsten iterations stop earlier than the fixed point FIT reaches
// with DELRHO 1e-10, so they agree to 1e-4.
TEST_F(FitKmenta, AutoregressiveFitsAgreeWithGretl) {
    WriteGridBank();
    struct gretl_case {
        const char* name;
        const char* commands;
        double tolerance;
        bool standard_errors;
    };
    const gretl_case cases[] = {
        {"gretl_hilu",
         "OPEN GRIDS;\nSET NONLINEAR TRANSTAT YES;\nEQUATION E Q = P, D AR FROM 1 TO 1;\n"
         "FIT <COEFFS YES COVAR YES> GRID AR 1 = HL;\nSET NONLINEAR TRANSTAT NO;\n",
         1e-8, true},
        {"gretl_co",
         "EQUATION E Q = P, D AR FROM 1 TO 1;\n"
         "FIT <COEFFS YES COVAR YES DELRHO 0.0000000001 LIMIT 1000>;\n",
         1e-4, false},
        {"gretl_pw",
         "SET NONLINEAR PW YES;\nEQUATION E Q = P, D AR FROM 1 TO 1;\n"
         "FIT <COEFFS YES COVAR YES DELRHO 0.0000000001 LIMIT 1000>;\nSET NONLINEAR PW NO;\n",
         1e-4, false},
    };
    for (const gretl_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove("WORK.BNK");
        const std::string out = Run(SeriesCommands() + c.commands + "STOP;\n");
        ASSERT_EQ(out.find(" ** "), std::string::npos) << out;
        const reference_fit& want = Kmenta().fits.at(c.name);
        const fixture::ReadMatrix coeff = Matrix("E", "COEFF");
        const fixture::ReadMatrix covar = Matrix("E", "COVAR");
        ASSERT_EQ(coeff.rows, 4) << out;
        for (std::size_t i = 0; i < want.b.size(); ++i) {
            const std::int32_t place = static_cast<std::int32_t>(i) + 1;
            // Relative to the coefficient, and at least absolute for rho (below 1).
            EXPECT_NEAR(coeff.At(place, 1), want.b[i],
                        c.tolerance * std::max(std::fabs(want.b[i]), 1.0))
                << place;
        }
        for (std::size_t i = 0; c.standard_errors && i < want.se.size(); ++i) {
            const std::int32_t place = static_cast<std::int32_t>(i) + 1;
            EXPECT_NEAR(std::sqrt(covar.At(place, place)), want.se[i], c.tolerance * want.se[i])
                << place;
        }
    }
}

// Cochrane-Orcutt and Prais-Winsten pass over the rows a missing value spoils: a missing
// regressor spoils its own period's transformed row and the next one's, a missing weight
// only its own. The coefficients are pinned as the passes gave them when they folded one
// row at a time (the same bits on x86-64; a row taken or left wrongly moves them by far more
// than the tolerance).
TEST_F(FitKmenta, AutoregressivePassesPassOverMissingRows) {
    std::string holed = "SET PERIOD 1922 1941;\nSET EQUATION AUTOFIT NO;\n";
    const char* names[] = {"Q", "P", "D", "W"};
    for (int c = 0; c < 4; ++c) {
        holed += std::string("SERIES ") + names[c] + " = ";
        for (std::size_t i = 0; i < Kmenta().data.size(); ++i) {
            char text[40];
            const double value = c == 3 ? 1.0 + 0.1 * static_cast<double>(i % 3)
                                        : Kmenta().data[i][static_cast<std::size_t>(c)];
            std::snprintf(text, sizeof text, "%.17g", value);
            const bool hole = (c == 1 && i == 8) || (c == 3 && i == 14);
            holed += (i == 0 ? "" : ", ") + std::string(hole ? "MISSING" : text);
        }
        holed += ";\n";
    }
    struct pinned_case {
        const char* name;
        const char* commands;
        std::vector<double> b;
    };
    const std::vector<pinned_case> cases = {
        {"cochrane-orcutt",
         "EQUATION E Q = P, D AR FROM 1 TO 1;\n"
         "FIT <TOLERATE 8 WEIGHT W COEFFS YES DELRHO 0.0000000001 LIMIT 1000>;\n",
         {-0.34176274154510783, 0.34512269027019937, 101.10576884984818, 0.20891419706140782}},
        {"prais-winsten",
         "SET NONLINEAR PW YES;\nEQUATION E Q = P, D AR FROM 1 TO 1;\n"
         "FIT <TOLERATE 8 WEIGHT W COEFFS YES DELRHO 0.0000000001 LIMIT 1000>;\n"
         "SET NONLINEAR PW NO;\n",
         {-0.29513711507816148, 0.32879412714423706, 98.151456365218763, 0.10078538390261982}},
    };
    for (const pinned_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove("WORK.BNK");
        const std::string out = Run(holed + c.commands + "STOP;\n");
        ASSERT_EQ(out.find(" ** "), std::string::npos) << out;
        const fixture::ReadMatrix coeff = Matrix("E", "COEFF");
        ASSERT_EQ(coeff.rows, 4) << out;
        for (std::int32_t i = 1; i <= 4; ++i) {
            const double want = c.b[static_cast<std::size_t>(i - 1)];
            EXPECT_NEAR(coeff.At(i, 1), want, 1e-13 * std::fabs(want)) << i;
        }
    }
}

// Two grid items turn as an odometer, the last fastest: 3 values of AR_1 times 2 of AR_2 are
// 6 points in that order. A grid whose every point lies outside the stationary region is
// GRIDFAIL.
TEST_F(FitKmenta, GridItemsTurnAsAnOdometer) {
    WriteGridBank();
    const std::string out =
        Run(SeriesCommands() +
            "OPEN GRIDS;\nSET NONLINEAR COEFFS YES;\nEQUATION E Q = P, D AR FROM 1 TO 2;\n"
            "FIT GRID AR 1 = ONE, AR 2 = TWO;\nSET NONLINEAR COEFFS NO;\n"
            "EQUATION B Q = P, D AR FROM 1 TO 1;\nFIT GRID AR 1 = BAD;\nSTOP;\n");
    std::vector<std::string> points;
    std::istringstream lines(out);
    std::string line, point;
    while (std::getline(lines, line)) {
        // The trace lines of the grid values: AR_, the lag, "=", the value in exponent form.
        if (line.find("AR_") == std::string::npos || line.find("E+") == std::string::npos) continue;
        point += line.substr(line.find("AR_"));
        if (line.find("AR_2") != std::string::npos) {
            points.push_back(point);
            point.clear();
        }
    }
    const std::vector<std::string> expected = {
        "AR_1=  0.1000000E+00AR_2=  0.0000000E+00", "AR_1=  0.1000000E+00AR_2=  0.2000000E+00",
        "AR_1=  0.3000000E+00AR_2=  0.0000000E+00", "AR_1=  0.3000000E+00AR_2=  0.2000000E+00",
        "AR_1=  0.5000000E+00AR_2=  0.0000000E+00", "AR_1=  0.5000000E+00AR_2=  0.2000000E+00",
    };
    EXPECT_EQ(points, expected) << out;
    EXPECT_NE(out.find(" ** No point of the grid could be estimated"), std::string::npos) << out;
}

}  // namespace
}  // namespace quorin

namespace quorin {
namespace {

// A (from, to, step) row of a grid: its values are counted from its ends, so that the
// rounding of a sum of steps neither loses the last value nor adds one past it.
TEST(FitGridRows, ValuesRunFromFromToToByStep) {
    struct row_case {
        double from, to, step;
        std::int32_t values;
        double last;
    };
    const row_case cases[] = {
        {0.1, 0.5, 0.2, 3, 0.5},  {-0.99, 0.99, 0.01, 199, 0.99},  // Hildreth and Lu's row
        {0.0, 1.0, 0.1, 11, 1.0}, {0.0, 0.95, 0.1, 10, 0.9},
        {0.5, 0.5, 0.1, 1, 0.5},  {0.5, 0.4, 0.1, 0, 0.5},  // to below from: the from value alone
    };
    for (const row_case& c : cases) {
        SCOPED_TRACE(c.from);
        const std::int32_t steps = GridRowSteps(c.from, c.to, c.step);
        EXPECT_EQ(std::max(steps + 1, 1), std::max(c.values, 1));
        EXPECT_NEAR(GridRowValue(c.from, c.step, steps), c.last, 1e-12);
        EXPECT_LE(GridRowValue(c.from, c.step, steps), std::max(c.to, c.from) + 1e-12);
    }
}

}  // namespace
}  // namespace quorin
