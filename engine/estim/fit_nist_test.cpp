// FIT on the NIST StRD linear regression sets, end to end: the data imported from PRN
// files, the model fitted by the engine, and the stored COEFF, COVAR and STATS matrices read
// back from the bank file and compared with the certified values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iomanip>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "estim/fit_test_util.h"

namespace quorin {
namespace {

struct nist_fit_set {
    const char* title;
    const char* prn;
    const char* commands;
    std::vector<const char*> coefficients;
    std::vector<const char*> deviations;
    const char* rss;
};

const nist_fit_set NistSets[] = {
#include "estim/fit_nist_test_table.inc"
};

// The log relative error: the number of significant digits the value shares with the
// certified one (15 at most; the absolute error when the certified value is 0).
double Lre(double value, const char* certified_text) {
    const double certified = std::strtod(certified_text, nullptr);
    if (!std::isfinite(value)) return 0.0;
    const double error =
        certified == 0.0 ? std::fabs(value) : std::fabs(value - certified) / std::fabs(certified);
    if (error == 0.0) return 15.0;
    return std::clamp(-std::log10(error), 0.0, 15.0);
}

// The smallest LRE each set must reach: the better of two established packages measured
// on this machine. Wampler2 stays below it and is held at what it reaches: its coefficients
// (13.2 of 13.6) are those of the exact least-squares solution of its data as read into
// doubles (tools/fixtures/nist_exact_limit.py computes that solution in rational arithmetic), so no
// method starting from those doubles does better but by chance. NoInt1 and NoInt2 are exact
// up to rounding.
struct accuracy_goal {
    double goal;
    double reached;  // what the set must keep reaching
};
const std::map<std::string, accuracy_goal> Goals = {
    {"Norris", {12.5, 12.5}}, {"Pontius", {12.7, 12.7}}, {"Longley", {13.0, 13.0}},
    {"Filip", {7.2, 7.2}},    {"Wampler1", {9.8, 9.8}},  {"Wampler2", {13.6, 13.2}},
    {"Wampler3", {9.3, 9.3}}, {"Wampler4", {7.5, 7.5}},  {"Wampler5", {6.5, 6.5}},
    {"NoInt1", {14.0, 14.0}}, {"NoInt2", {14.0, 14.0}},
};

class FitNist : public fixture::FitSession {};

TEST_F(FitNist, EverySetReachesItsAccuracy) {
    std::cout << std::fixed << std::setprecision(1);
    for (const nist_fit_set& set : NistSets) {
        SCOPED_TRACE(set.title);
        std::filesystem::remove("WORK.BNK");
        WriteFile("set.prn", set.prn);
        const std::string out = Run(set.commands);
        ASSERT_EQ(out.find(" ** "), std::string::npos) << out;
        const fixture::ReadMatrix coeff = Matrix("E", "COEFF");
        const fixture::ReadMatrix covar = Matrix("E", "COVAR");
        const fixture::ReadMatrix stats = Matrix("E", "STATS");
        const std::size_t k = set.coefficients.size();
        ASSERT_TRUE(coeff.ok && covar.ok && stats.ok) << out;
        ASSERT_EQ(coeff.rows, static_cast<std::int32_t>(k));
        ASSERT_EQ(covar.rows, static_cast<std::int32_t>(k));
        double lre_b = 15.0, lre_sd = 15.0;
        for (std::size_t i = 0; i < k; ++i) {
            const std::int32_t place = static_cast<std::int32_t>(i) + 1;
            lre_b = std::min(lre_b, Lre(coeff.At(place, 1), set.coefficients[i]));
            lre_sd = std::min(lre_sd, Lre(std::sqrt(covar.At(place, place)), set.deviations[i]));
        }
        const double lre_rss = Lre(stats.At(1, 1), set.rss);
        const double lowest = std::min({lre_b, lre_sd, lre_rss});
        std::cout << "    " << std::setw(9) << std::left << set.title << std::right
                  << " coefficients " << lre_b << "  deviations " << lre_sd << "  RSS " << lre_rss
                  << "  (goal " << Goals.at(set.title).goal << ")\n";
        EXPECT_GE(lowest, Goals.at(set.title).reached);
    }
}

}  // namespace
}  // namespace quorin
