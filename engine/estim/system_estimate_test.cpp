// ESTIMATE end to end on Klein's Model I (three stochastic equations, four identities)
// against gretl's system estimator (tools/peers/klein_system_reference.inp) and, for 3SLS and
// SURE, R's systemfit (tools/peers/klein_system_reference.R): coefficients and
// standard errors of every stage read back from the matrices stored on the bank, and the
// stored equations and series of the stages.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "estim/fit_test_util.h"

namespace quorin {
namespace {

struct klein_reference {
    std::vector<std::vector<std::string>> data;  // C P WP I K X WG G T A per year 1919..1941
    // method -> equation (1..3) -> coefficients / standard errors, constant first.
    std::map<std::string, std::map<int, std::vector<double>>> b, se;
};

const klein_reference& Klein() {
    static const klein_reference reference = [] {
        klein_reference r;
        std::ifstream gretl(std::string(QUORIN_TEST_DATA_DIR) + "/system/klein_gretl.txt");
        std::ifstream systemfit(std::string(QUORIN_TEST_DATA_DIR) + "/system/klein_systemfit.txt");
        std::stringstream in;
        in << gretl.rdbuf() << systemfit.rdbuf();
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream words(line);
            std::string tag, kind;
            words >> tag >> kind;
            if (kind == "data") {
                std::vector<std::string> row;
                for (std::string v; words >> v;)
                    row.push_back(v);
                r.data.push_back(row);
                continue;
            }
            std::string what;
            int equation = 0;
            words >> what >> equation;
            std::vector<double> values;
            for (double v; words >> v;)
                values.push_back(v);
            // R's figures are kept apart from gretl's under "systemfit_" and the method.
            const std::string method = tag == "systemfit" ? "systemfit_" + kind : kind;
            (what == "b" ? r.b : r.se)[method][equation] = values;
        }
        return r;
    }();
    return reference;
}

// The data (each series from its first value) and the seven equations; the identities are
// stored unfitted with a single term.
std::string KleinCommands() {
    const char* names[] = {"C", "P", "WP", "I", "K", "X", "WG", "G", "T", "A"};
    std::string out = "SET EQUATION AUTOFIT NO;\n";
    for (int c = 0; c < 10; ++c) {
        const bool capital = std::string(names[c]) == "K";
        out += capital ? "SET PERIOD 1919 1941;\n" : "SET PERIOD 1920 1941;\n";
        out += std::string("SERIES ") + names[c] + " = ";
        bool first = true;
        for (std::size_t i = capital ? 0 : 1; i < Klein().data.size(); ++i) {
            out += (first ? "" : ", ") + Klein().data[i][static_cast<std::size_t>(c)];
            first = false;
        }
        out += ";\n";
    }
    out +=
        "SET PERIOD 1919 1941;\n"
        "SERIES W = WP + WG;\n"
        "EQUATION CONS C = P FROM 0 TO 1, W;\n"
        "EQUATION INV I = P FROM 0 TO 1, K FROM 1 TO 1;\n"
        "EQUATION WAGE WP = X FROM 0 TO 1, A;\n"
        "EQUATION <CONSTANT NO> PROF P = (X - T - WP);\n"
        "EQUATION <CONSTANT NO> WTOT W = (WP + WG);\n"
        "EQUATION <CONSTANT NO> OUT X = (C + I + G);\n"
        "EQUATION <CONSTANT NO> CAP K = (K[-1] + I);\n";
    return out;
}

const char* const Dependents[] = {"C", "I", "WP"};

class EstimateKlein : public fixture::FitSession {
  protected:
    // Coefficients (regressors, then the constant) and t-values of stage s under the
    // reference method, against gretl's (constant first).
    void ExpectStage(int stage, const std::string& method) {
        SCOPED_TRACE(method);
        const std::string digit = std::to_string(stage);
        for (int e = 1; e <= 3; ++e) {
            SCOPED_TRACE(Dependents[e - 1]);
            const fixture::ReadMatrix b = Matrix(Dependents[e - 1], "COEFF" + digit);
            const fixture::ReadMatrix t = Matrix(Dependents[e - 1], "T_VALUE" + digit);
            ASSERT_EQ(b.rows, 4);
            ASSERT_EQ(t.rows, 4);
            const std::vector<double>& want_b = Klein().b.at(method).at(e);
            const std::vector<double>& want_se = Klein().se.at(method).at(e);
            for (int i = 1; i <= 4; ++i) {
                const std::size_t g = static_cast<std::size_t>(i % 4);  // gretl's place
                const double coefficient = b.At(i, 1);
                const double se = coefficient / t.At(i, 1);
                EXPECT_NEAR(coefficient, want_b[g], 1e-8 * std::fabs(want_b[g])) << i;
                EXPECT_NEAR(se, want_se[g], 1e-8 * want_se[g]) << i;
            }
        }
    }
};

TEST_F(EstimateKlein, EveryStageAgreesWithGretlAndSystemfit) {
    const std::string out =
        Run(KleinCommands() +
            "ESTIMATE <COEFF1 YES COEFF2 YES COEFF3 YES> CONS, INV, WAGE, PROF, WTOT, OUT, CAP;\n"
            "TELL '#(FROM EQUATION CONS.OLS METHOD) / #(FROM EQUATION INV.TWO METHOD) / "
            "#(FROM EQUATION WAGE.THREE METHOD)';\n"
            "STOP;\n");
    ASSERT_EQ(out.find(" ** "), std::string::npos) << out;
    EXPECT_NE(out.find("Estimating    7 equations"), std::string::npos) << out;
    EXPECT_NE(out.find("Least squares / Two-stage least squares / Three-stage least squares"),
              std::string::npos)
        << out;
    ExpectStage(1, "ols");
    ExpectStage(2, "tsls");
    ExpectStage(3, "3sls");
    ExpectStage(3, "systemfit_3sls");
    // The third stage's series: 21 residuals from 1921, and the predicted values beside them
    // add up to the dependent variable.
    const fixture::ReadSeries residual = Series("CONS", "RESIDUAL3");
    const fixture::ReadSeries predicted = Series("CONS", "PREDICT3");
    ASSERT_TRUE(residual.ok);
    ASSERT_TRUE(predicted.ok);
    ASSERT_EQ(residual.values.size(), 21U);
    ASSERT_EQ(predicted.values.size(), 21U);
    for (std::size_t i = 0; i < 21; ++i) {
        const double c = std::stod(Klein().data[i + 2][0]);
        EXPECT_NEAR(residual.values[i] + predicted.values[i], c, 1e-9 * c) << i;
    }
    // Identities are never stored, and only the last stage stores series by default.
    EXPECT_FALSE(Series("CONS", "RESIDUAL1").ok);
    EXPECT_FALSE(Series("PROF", "RESIDUAL3").ok);
}

// A system estimated after others (a smaller one, one that names an equation not there)
// takes nothing over from them: its equations, read and filled again, give the same answers
// as when it is the session's first.
TEST_F(EstimateKlein, ASystemEstimatedAfterOthersAgreesAsTheFirstDoes) {
    const std::string out = Run(KleinCommands() +
                                "ESTIMATE <METHOD TWO SERIES2 YES> WAGE, WTOT, INV;\n"
                                "ESTIMATE CONS, NOSUCH;\n"
                                "ESTIMATE <COEFF3 YES> CONS, INV, WAGE, PROF, WTOT, OUT, CAP;\n"
                                "STOP;\n");
    EXPECT_NE(out.find("Estimating    3 equations"), std::string::npos) << out;
    EXPECT_NE(out.find("Estimating    7 equations"), std::string::npos) << out;
    ExpectStage(3, "3sls");
    ExpectStage(3, "systemfit_3sls");
}

TEST_F(EstimateKlein, SureAgreesWithGretlAndSystemfit) {
    const std::string out = Run(KleinCommands() +
                                "ESTIMATE <METHOD SURE COEFF2 YES COEFF3 YES> CONS, INV, WAGE, "
                                "PROF, WTOT, OUT, CAP;\n"
                                "TELL '#(FROM EQUATION CONS.TWO METHOD)';\n"
                                "STOP;\n");
    ASSERT_EQ(out.find(" ** "), std::string::npos) << out;
    // SURE's second stage is least squares, with the least-squares fit code.
    EXPECT_NE(out.find("\nLeast squares"), std::string::npos) << out;
    ExpectStage(2, "ols");
    ExpectStage(3, "sur");
    ExpectStage(3, "systemfit_sur");
}

}  // namespace
}  // namespace quorin
