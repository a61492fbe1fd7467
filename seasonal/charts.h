// Character charts of the seasonal adjustment printout: a frame of 55 lines and up to 110
// columns with a value scale at its left, one column per observation, and the spectra of
// the monthly program drawn the same way. The chart kinds are the numbers the callers pass.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "seasonal/x11_run.h"

namespace quorin::seasonal {

inline constexpr int kChartBars = 6;         // period letters down to the bottom line
inline constexpr int kChartByPeriod = 7;     // each period's values as bars from their mean
inline constexpr int kChartTwoSeries = 15;   // letters and the second-series symbol
inline constexpr int kChartSpectrum = 20;    // bars of "*" at 61 frequencies
inline constexpr int kChartDeviations = 29;  // bars from the neutral value

// What a chart shows: the points start..last of one or two series, in single precision as
// the chart draws them, with their scale and year labels.
struct ChartData {
    int periods = 12;
    int start = 1;
    int last = 0;
    int firstPeriod = 1;
    int lastPeriod = 1;
    std::vector<float> series1;  // points start..last
    std::vector<float> series2;
    float minimum = 1.0e9f;
    float maximum = -1.0e9f;
    float range = 0;
    int yearsSpanned = 0;
    std::vector<int> yearLabels;
    int points() const { return last - start + 1; }
};

// Prepares a chart of the points first..last (at most the last `window` of them) of the
// two series, indexed as the run's work arrays. A year code of 0 marks a spectrum chart;
// otherwise it is the year of index 1. The quarterly program starts its page here.
ChartData SetUpChart(X11Run& run, int first, int last, int yearCode,
                     const std::vector<double>& series1, const std::vector<double>& series2,
                     int window);

// Lays out, draws and prints one chart; a chart whose maximum does not exceed its minimum
// prints nothing. The title is blank-filled to 80 characters.
void DrawChart(X11Run& run, const ChartData& data, const std::string& title, int kind,
               int seriesCount);

// The chart that follows a printed table, chosen by the table and the run's chart level.
void ChartAfterTable(X11Run& run, const std::vector<double>& values, int first, int last, char part,
                     int number);

// The D 8 chart of the decomposition (all charts only).
void ChartFinalSIRatios(X11Run& run, const std::vector<double>& values, int first, int last);

// The D10 chart with the year ahead (all charts only); last is the last index ahead.
void ChartSeasonalFactors(X11Run& run, const std::vector<double>& values, int first, int last);

// The E0 chart: the original series and D11.
void ChartOriginalAndAdjusted(X11Run& run, const std::vector<double>& original,
                              const std::vector<double>& adjusted, int first, int last);

// An autoregressive spectrum: the model fitted to the demeaned values by the Durbin-Levinson
// recursion and 10 log10 of its spectrum at the frequencies k / 120 cycles a period,
// k = 0..60.
struct ArSpectrum {
    int order = 0;
    std::array<double, 30> coefficients{};
    double variance = 0;
    std::array<double, 61> levels{};
};

// Nothing when the values do not vary (or are fewer than two).
std::optional<ArSpectrum> EstimateArSpectrum(std::span<const double> values);

// G 1 (kind 1: the first differences of the series over first..last, first above the
// first observation) or G 2 (kind 2: the series itself): estimates and charts the spectrum.
void EstimateSpectrum(X11Run& run, const std::vector<double>& series, int first, int last,
                      int kind);

}  // namespace quorin::seasonal
