// AUTOBJ with its defaults on seven series of R's datasets package, each cut before its last
// 12 (monthly, quarterly) or 10 (annual) periods: the mean absolute error of its forecasts of
// the cut periods beside forecast::auto.arima's on the same cut (the table was made by
// tools/peers/autobj_holdout_reference.R), and the model it stores judged against the rules of the
// search: every candidate of the order search within the span of the stationary series, and
// the final model with at least twice as many periods as coefficients.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "estim/autobj_search.h"
#include "estim/fit_test_util.h"

namespace quorin {
namespace {

struct holdout_case {
    const char* name;
    std::int32_t frequency;  // periods per year
    std::int32_t start_year;
    std::int32_t start_period;
    std::int32_t horizon;
    const char* peer_model;
    double peer_mae;
    std::vector<double> data;  // the whole series, the held-out periods last
};

#include "estim/autobj_holdout_test_table.inc"

std::string Number(double v) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

// The period i (0 the first) of the series as the command language writes it. The calendar
// starts in 1901: earlier series start there instead (the model knows no dates).
std::string PeriodText(const holdout_case& c, std::int32_t i) {
    const std::int32_t index = c.start_period - 1 + i;
    const std::int32_t year = std::max(c.start_year, 1901) + index / c.frequency;
    const std::int32_t within = index % c.frequency + 1;
    switch (c.frequency) {
        case 1:
            return std::to_string(year);
        case 4:
            return std::to_string(year) + "Q" + std::to_string(within);
        default:
            return std::to_string(year) + "M" + std::to_string(within);
    }
}

// count values of the series from value from on (the labels from its start), AUTOBJ with
// its defaults forecasting the horizon.
std::string TrainingScript(const holdout_case& c, std::size_t count, std::size_t from = 0) {
    const auto n = static_cast<std::int32_t>(count);
    const char* frequency = c.frequency == 1   ? "ANNUAL"
                            : c.frequency == 4 ? "QUARTERLY"
                                               : "MONTHLY";
    std::string out = "SET DATE 2020:6:1;\nSET FREQ " + std::string(frequency) + ";\nSET PERIOD " +
                      PeriodText(c, 0) + " " + PeriodText(c, n - 1) + ";\nSERIES X = ";
    for (std::size_t i = 0; i < count; ++i)
        out += (i == 0 ? "" : ", ") + Number(c.data[from + i]);
    return out + ";\nAUTOBJ <TRACE YES NFORE " + std::to_string(c.horizon) + "> X;\nSTOP;\n";
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return lines;
}

bool StartsWith(const std::string& line, const std::string& head) {
    return line.compare(0, head.size(), head) == 0;
}

// The period count of a sample line ("    Sample ANNUAL over   88 periods from ...").
std::int32_t SamplePeriods(const std::string& line) {
    const std::size_t over = line.find(" over ");
    return over == std::string::npos ? -1 : std::atoi(line.c_str() + over + 6);
}

// What the trace tells of the model AUTOBJ settled on and of its order search.
struct traced_model {
    std::int32_t stationary_periods = -1;          // of the last stationary range
    std::int32_t model_periods = -1;               // of the last model period
    std::int32_t coefficients = 0;                 // of the last estimate
    std::string differences;                       // the lags differenced, in order
    std::vector<std::pair<int, int>> differenced;  // each lag with the periods it was found on
    std::string order;                             // "(p,q)" of the search
    std::string power = "LINEAR";                  // the Box-Cox search's best
    std::vector<std::pair<int, int>> tested;
    double white_noise_aic = NAN;      // the criterion of ARMA(0,0)
    std::int32_t search_periods = -1;  // the stationary range when the search began
    bool short_check = false;          // "Not enough degrees of freedom" seen
};

traced_model ReadTrace(const std::string& out) {
    traced_model t;
    const std::vector<std::string> lines = Lines(out);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        const bool next = i + 1 < lines.size();
        if (StartsWith(line, "    Stationary range:") && next)
            t.stationary_periods = SamplePeriods(lines[i + 1]);
        else if (StartsWith(line, "    Current model:"))
            t.coefficients = 0;
        else if (StartsWith(line, "    Model period:") && next)
            t.model_periods = SamplePeriods(lines[i + 1]);
        else if (StartsWith(line, "    Estimated coefficients:")) {
            // Numbered lines follow: an indent, the number in 3 places, ". " and the value.
            t.coefficients = 0;
            const auto numbered = [](const std::string& text) {
                const std::size_t digit = text.find_first_not_of(" :");
                int number = 0;
                char dot = 0;
                return digit != std::string::npos &&
                       std::sscanf(text.c_str() + digit, "%d%c", &number, &dot) == 2 && dot == '.';
            };
            while (i + 1 < lines.size() && numbered(lines[i + 1])) {
                ++t.coefficients;
                ++i;
            }
        } else if (StartsWith(line, "    Differencing of degree 1 order ")) {
            const int lag = std::atoi(line.c_str() + 35);
            t.differences += (t.differences.empty() ? "" : ",") + std::to_string(lag);
            t.differenced.emplace_back(lag, t.stationary_periods);
        } else if (StartsWith(line, "    Determining best ARMA process"))
            t.search_periods = t.stationary_periods;
        else if (StartsWith(line, "    Testing ARMA(")) {
            int p = -1, q = -1;
            std::sscanf(line.c_str(), "    Testing ARMA(%d,%d)", &p, &q);
            t.tested.emplace_back(p, q);
        } else if (StartsWith(line, "    AIC(0,0,0) = "))
            t.white_noise_aic = std::atof(line.c_str() + 17);
        else if (StartsWith(line, "    Order of ARMA process is "))
            t.order = line.substr(29);
        else if (StartsWith(line, "    Completed Box-Cox search, best is "))
            t.power = line.substr(38);
        else if (line.find("Not enough degrees of freedom") != std::string::npos)
            t.short_check = true;
    }
    return t;
}

// The criterion of ARMA(0,0) over the search's span, computed here from the data: the
// series differenced at the lags the trace names, its mean and sum of squares about it over
// the span of the differenced series.
double WhiteNoiseAic(const std::vector<double>& data, const std::string& differences) {
    std::vector<double> w = data;
    for (std::size_t at = 0; at < differences.size();) {
        const auto lag = static_cast<std::size_t>(std::atoi(differences.c_str() + at));
        std::vector<double> next;
        for (std::size_t t = lag; t < w.size(); ++t)
            next.push_back(w[t] - w[t - lag]);
        w = next;
        const std::size_t comma = differences.find(',', at);
        at = comma == std::string::npos ? differences.size() : comma + 1;
    }
    const arma_search_span span = ArmaSearchSpan(0, static_cast<std::int32_t>(w.size()) - 1);
    double mean = 0.0, ss = 0.0;
    for (std::int32_t t = span.first; t <= span.last; ++t)
        mean += w[static_cast<std::size_t>(t)] / span.Periods();
    for (std::int32_t t = span.first; t <= span.last; ++t)
        ss += (w[static_cast<std::size_t>(t)] - mean) * (w[static_cast<std::size_t>(t)] - mean);
    return ArmaAic(0, 0, ss, span.Periods());
}

// The rules of the search, seen in the trace of one series: differences only at lags with
// twice their lag in periods, every candidate of the order search within its span and the
// shortest judged over it, and the model kept with twice as many periods as coefficients.
traced_model CheckSearchRules(const std::string& out, const std::vector<double>& training) {
    EXPECT_EQ(out.find(" ** "), std::string::npos) << out;
    const traced_model t = ReadTrace(out);
    for (const auto& [lag, periods] : t.differenced)
        EXPECT_LE(lag, UnitRootLagTop(periods)) << lag;
    EXPECT_GT(t.search_periods, 0) << out;
    const arma_search_span span = ArmaSearchSpan(1, t.search_periods);
    for (const auto& [p, q] : t.tested)
        EXPECT_TRUE(ArmaCandidateFits(span, p, q)) << p << "," << q;
    const double want = WhiteNoiseAic(training, t.differences);
    EXPECT_NEAR(t.white_noise_aic, want, 1e-4 * std::fabs(want));
    EXPECT_FALSE(t.short_check) << out;
    EXPECT_GT(t.model_periods, 0) << out;
    EXPECT_GE(t.model_periods, 2 * t.coefficients) << out;
    return t;
}

class AutobjHoldout : public fixture::FitSession {};

// Forty annual values, where lags of 20 and more once found unit roots and the longest AR
// orders won on a handful of periods.
TEST_F(AutobjHoldout, FortyAnnualValuesKeepTheRules) {
    const std::pair<const char*, std::size_t> windows[] = {
        {"LakeHuron", 20}, {"LakeHuron", 40}, {"Nile", 0}, {"lynx", 20}, {"lynx", 50}};
    for (const auto& [name, from] : windows) {
        SCOPED_TRACE(std::string(name) + " from " + std::to_string(from));
        const holdout_case* c = nullptr;
        for (const holdout_case& k : HoldoutCases)
            if (std::string(k.name) == name) c = &k;
        ASSERT_NE(c, nullptr);
        const auto begin = c->data.begin() + static_cast<std::ptrdiff_t>(from);
        const std::vector<double> window(begin, begin + 40);
        std::filesystem::remove("WORK.BNK");
        CheckSearchRules(Run(TrainingScript(*c, window.size(), from)), window);
    }
}

TEST_F(AutobjHoldout, ForecastsBesideAutoArimaFromEqualSamples) {
    struct row {
        std::string name, model, peer;
        double mae, peer_mae;
    };
    std::vector<row> table;
    for (const holdout_case& c : HoldoutCases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove("WORK.BNK");
        const std::vector<double> training(c.data.begin(), c.data.end() - c.horizon);
        const std::string out = Run(TrainingScript(c, training.size()));
        const traced_model t = CheckSearchRules(out, training);

        const fixture::ReadSeries residual = Series("X", "RESIDUAL");
        fixture::ReadSeries level = Series("X", "NORMALIZE");
        if (level.values.empty()) level = Series("X", "PREDICT");
        ASSERT_EQ(level.last - residual.last, c.horizon) << out;
        const auto n = c.data.size() - static_cast<std::size_t>(c.horizon);
        double sum = 0.0;
        for (std::int32_t h = 0; h < c.horizon; ++h) {
            const double forecast =
                level.values[level.values.size() - static_cast<std::size_t>(c.horizon - h)];
            sum += std::fabs(forecast - c.data[n + static_cast<std::size_t>(h)]);
        }
        const double mae = sum / c.horizon;
        ASSERT_TRUE(std::isfinite(mae));
        const std::string model = "d(" + t.differences + ") ARMA" + t.order + " " + t.power;
        table.push_back({c.name, model, c.peer_model, mae, c.peer_mae});
    }
    double mean = 0.0, peer_mean = 0.0, ratio_mean = 0.0;
    std::printf("%-18s %-34s %12s   %-28s %12s %7s\n", "series", "AUTOBJ", "MAE", "auto.arima",
                "MAE", "ratio");
    for (const row& r : table) {
        std::printf("%-18s %-34s %12.5g   %-28s %12.5g %7.3f\n", r.name.c_str(), r.model.c_str(),
                    r.mae, r.peer.c_str(), r.peer_mae, r.mae / r.peer_mae);
        mean += r.mae / static_cast<double>(table.size());
        peer_mean += r.peer_mae / static_cast<double>(table.size());
        ratio_mean += r.mae / r.peer_mae / static_cast<double>(table.size());
    }
    std::printf("%-18s %-34s %12.5g   %-28s %12.5g %7.3f\n", "mean", "", mean, "", peer_mean,
                ratio_mean);
}

}  // namespace
}  // namespace quorin
