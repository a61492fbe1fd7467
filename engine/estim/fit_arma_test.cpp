// FIT of regressions with ARMA errors, end to end, against R's conditional least squares
// (arima with method "CSS") on two series of gretl-data's arma.gdt: with BACKTRAK 0 the
// presample innovations are 0 and the sum of squares FIT minimises is the one R minimises.
// The reference point is arima's, refined by Gauss-Newton in the script that wrote it where
// arima's optimiser stopped short of the minimum of its flat objective.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "estim/fit_test_util.h"

namespace quorin {
namespace {

// The reference results both tests compare with, filled once by Reference(). Series are held by
// name and fits by a key such as "y ar1", which each test builds from its loop variables. The
// lookups use at(), so a name or key absent from the data file throws and fails the test instead
// of passing on an empty vector.
struct css_reference {
    std::map<std::string, std::vector<double>> series;
    std::map<std::string, std::vector<double>> b;  // "series model"
    std::map<std::string, double> ssq;
};

const css_reference& Reference() {
    // The file is read on the first call only, and the references the tests keep into the maps
    // stay valid for the whole run. If it cannot be opened the maps stay empty, and the first
    // series.at() throws.
    static const css_reference reference = [] {
        css_reference r;
        std::ifstream in(std::string(QUORIN_TEST_DATA_DIR) + "/fit/arma_css_reference.txt");
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream words(line);
            std::string kind, name;
            words >> kind >> name;
            if (kind == "series") {
                // Values are appended, so a series may run over several lines of the file; a fit's
                // coefficients below are assigned, so a later line with the same key replaces the
                // earlier one.
                for (double v; words >> v;)
                    r.series[name].push_back(v);
            } else if (kind == "fit") {
                std::string model, what;
                words >> model >> what;
                std::vector<double> values;
                for (double v; words >> v;)
                    values.push_back(v);
                // An "arima" line is skipped; a line with a word other than these two is taken as
                // the sum of squares, and at(0) throws if it has no number.
                if (what == "b")
                    r.b[name + " " + model] = values;
                else if (what == "arima")
                    continue;
                else
                    r.ssq[name + " " + model] = values.at(0);
            }
        }
        return r;
    }();
    return reference;
}

// Monthly from 1950M1, as arma.gdt dates them.
std::string SeriesCommands(const std::vector<double>& x) {
    // The index of the last month counted from 0, so x must not be empty or the subtraction wraps.
    // For 600 values last is 599: 599 / 12 = 49 gives 1999, and 599 % 12 + 1 = 12 gives M12.
    const std::size_t last = x.size() - 1;
    std::string out = "SET EQUATION AUTOFIT NO;\nSET FREQ MONTHLY;\nSET PERIOD 1950M1 " +
                      std::to_string(1950 + last / 12) + "M" + std::to_string(last % 12 + 1) +
                      ";\nSERIES X = ";
    for (std::size_t i = 0; i < x.size(); ++i) {
        char text[40];
        // 17 significant digits bring a double back unchanged when read as one, so rounding in the
        // text adds no difference from the reference data.
        std::snprintf(text, sizeof text, "%.17g", x[i]);
        out += (i == 0 ? "" : ", ") + std::string(text);
    }
    return out + ";\n";
}

// model is the second half of the reference key; terms is the text placed after NORHS in the
// EQUATION command.
struct arma_case {
    const char* model;
    const char* terms;
};

class FitArma : public fixture::FitSession {};

TEST_F(FitArma, ConditionalLeastSquaresAgreesWithR) {
    const arma_case cases[] = {
        {"ar1", "AR FROM 1 TO 1"},
        {"ma1", "MA MAFROM 1 MATO 1"},
        {"arma11", "AR FROM 1 TO 1 MA MAFROM 1 MATO 1"},
        {"arma21", "AR FROM 1 TO 2 MA MAFROM 1 MATO 1"},
    };
    for (const char* name : {"y", "u"}) {
        const std::vector<double>& x = Reference().series.at(name);
        ASSERT_GT(x.size(), 600u);
        for (const arma_case& c : cases) {
            const std::string key = std::string(name) + " " + c.model;
            SCOPED_TRACE(key);
            // Each case names its equation E, so the bank goes first: a fit that stored nothing
            // must not be judged by the matrices of the case before. Removing a file that does not
            // exist is no error.
            std::filesystem::remove("WORK.BNK");
            const std::string out =
                Run(SeriesCommands(x) +
                    "SET FIT BACKTRAK 0;\n"
                    "SET NONLINEAR CONVERGE 0.0000000000000001;\nEQUATION E X NORHS " +
                    c.terms +
                    ";\nFIT <LIMIT 1000 DELRHO 0.000000000001 COEFFS YES STATS YES>;\n"
                    "STOP;\n");
            // A failed ASSERT leaves the whole test, so the remaining models and series are not
            // run; a failed EXPECT lets them go on.
            ASSERT_EQ(out.find(" ** "), std::string::npos) << out;
            EXPECT_EQ(out.find("The iteration limit"), std::string::npos) << out;
            const std::vector<double>& want = Reference().b.at(key);
            const fixture::ReadMatrix coeff = Matrix("E", "COEFF");
            // StoreFitResults leaves out the coefficient a pure ARMA fit holds at 1, so the rows
            // are the estimated coefficients alone. The count must match before the loop reads by
            // index.
            ASSERT_EQ(coeff.rows, static_cast<std::int32_t>(want.size())) << out;
            // At counts rows from 1 and want from 0. The tolerance is relative: a reference of 0.5
            // allows 5e-6 either way.
            for (std::size_t i = 0; i < want.size(); ++i)
                EXPECT_NEAR(coeff.At(static_cast<std::int32_t>(i) + 1, 1), want[i],
                            1e-5 * std::fabs(want[i]))
                    << i;
            const fixture::ReadMatrix stats = Matrix("E", "STATS");
            const double ssq = Reference().ssq.at(key);
            EXPECT_NEAR(stats.At(1, 1), ssq, 1e-5 * ssq);
        }
    }
}

// gretl's conditional fits (arima --conditional), keyed "series model".
std::map<std::string, std::vector<double>> Gretl() {
    std::map<std::string, std::vector<double>> out;
    std::ifstream in(std::string(QUORIN_TEST_DATA_DIR) + "/fit/arma_gretl.txt");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string tag, name, model, what;
        words >> tag >> name >> model >> what;
        // Only coefficient lines are kept; a blank line leaves what empty and is passed over too.
        // The tag is read but not checked.
        if (what != "b") continue;
        for (double v; words >> v;)
            out[name + " " + model].push_back(v);
    }
    return out;
}

// With the default backcast of 10 periods the presample innovations are estimated instead of
// set to 0: on series of over 600 periods the estimates move from the conditional ones by
// about a thousandth. The differences are listed for the record.
TEST_F(FitArma, TheBackcastStaysCloseToConditionalLeastSquares) {
    // There is no ar1 here: without an MA term no presample innovation enters the fit, so there is
    // nothing to backcast.
    const arma_case cases[] = {
        {"ma1", "MA MAFROM 1 MATO 1"},
        {"arma11", "AR FROM 1 TO 1 MA MAFROM 1 MATO 1"},
        {"arma21", "AR FROM 1 TO 2 MA MAFROM 1 MATO 1"},
    };
    const std::map<std::string, std::vector<double>> gretl = Gretl();
    std::cout << "backcast - CSS (R), backcast - gretl --conditional, largest per fit\n";
    for (const char* name : {"y", "u"}) {
        const std::vector<double>& x = Reference().series.at(name);
        for (const arma_case& c : cases) {
            const std::string key = std::string(name) + " " + c.model;
            SCOPED_TRACE(key);
            std::filesystem::remove("WORK.BNK");
            const std::string out =
                Run(SeriesCommands(x) +
                    "SET NONLINEAR CONVERGE 0.0000000000000001;\nEQUATION E X NORHS " + c.terms +
                    ";\nFIT <LIMIT 1000 COEFFS YES>;\nSTOP;\n");
            ASSERT_EQ(out.find(" ** "), std::string::npos) << out;
            EXPECT_EQ(out.find("The iteration limit"), std::string::npos) << out;
            const std::vector<double>& css = Reference().b.at(key);
            const std::vector<double>& conditional = gretl.at(key);
            // The loop below reads conditional with the index of css, so the lengths must agree
            // first.
            ASSERT_EQ(conditional.size(), css.size());
            const fixture::ReadMatrix coeff = Matrix("E", "COEFF");
            ASSERT_EQ(coeff.rows, static_cast<std::int32_t>(css.size())) << out;
            double from_css = 0.0, from_gretl = 0.0;
            for (std::size_t i = 0; i < css.size(); ++i) {
                const double b = coeff.At(static_cast<std::int32_t>(i) + 1, 1);
                from_css = std::max(from_css, std::fabs(b - css[i]));
                from_gretl = std::max(from_gretl, std::fabs(b - conditional[i]));
                // An absolute bound, unlike the relative one of the test above: 0.9 accepts 0.875
                // to 0.925. The distance from gretl is only printed and cannot fail the test.
                EXPECT_NEAR(b, css[i], 0.025) << i;
            }
            std::cout << "  " << key << "  " << from_css << "  " << from_gretl << "\n";
        }
    }
}

}  // namespace
}  // namespace quorin
