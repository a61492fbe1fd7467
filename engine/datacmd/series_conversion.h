// Frequency conversion of pool series: collapsing to a lower frequency, interpolating to a
// higher one, re-mapping between frequencies of the same nominal length; the summary of a
// run of periods by a collapse method; the cubic spline shared with SMOOTH; and bringing the
// series a command loaded to the session frequency. Works on the series pool in place; the
// commands that ask for a conversion and report its failure are not here.
#pragma once

#include <cstdint>

namespace quorin {

struct series_type;

// Where a low-frequency value sits within its group of high-frequency periods.
enum ConversionLineup : std::int32_t {
    LineupFIRST = 1,
    LineupLAST = 2,
    LineupAVERAGE = 3,
    LineupCENTER = 4,
};

// The directions a request allows, as bits.
inline constexpr std::int32_t ConvertCollapse = 1;
inline constexpr std::int32_t ConvertInterpolate = 2;
inline constexpr std::int32_t ConvertRemap = 4;
inline constexpr std::int32_t ConvertAnyDirection =
    ConvertCollapse | ConvertInterpolate | ConvertRemap;

// A collapse group is summarised over at most this many periods.
inline constexpr std::int32_t MaxCollapseGroup = 366;

struct conversion_request_type {
    std::uint8_t collapse_method = 0;       // 0: the session's COLLAPSE, else TOTAL
    std::uint8_t interpolation_method = 0;  // 0: the session's INTERPOL, else SPLINE
    std::int32_t lineup = LineupAVERAGE;
    std::int32_t directions = ConvertAnyDirection;
    std::int32_t tolerance = 0;     // missing values a group may pass over
    std::int32_t pattern_slot = 0;  // pool slot of a pattern series, 0 for none
    std::uint8_t partial = 1;       // a group partly outside the source may still be summarised
};

// Kind, regular periods per year (0 when periods map through dates) and nominal periods per
// year of a frequency code; kind 255 and 0 periods for a code that names no frequency.
struct frequency_shape_type {
    std::uint8_t kind = 255;
    std::int32_t regular = 0;
    std::int32_t nominal = 0;
};
frequency_shape_type FrequencyShape(std::int32_t code);

// Builds in a new pool slot the source series at the session frequency over first..last.
// On success first..last is narrowed to the new series' present values (widened to them with
// the union flag) and the new series holds just those periods. On failure failed is set, slot
// is 0 and no pool series is left behind; an impossible direction reports no key (the caller
// does), a method that cannot run on the data reports its own (NEEDTWO, TOOFEW, ENDMISS,
// MANYMISS). The request's method defaults are filled in.
void ConvertSeriesFrequency(const series_type& source, int& slot, conversion_request_type& request,
                            std::int32_t& first, std::int32_t& last, bool union_flag, bool& failed);

// One value summarising the periods first..last of a series by a collapse method, NA when it
// cannot be formed. Periods outside lower..upper count as missing; without partial a group
// not wholly inside lower..upper gives NA. Tolerance: missing values a method may pass over.
double CollapseGroup(const series_type& series, std::uint8_t method, std::int32_t first,
                     std::int32_t last, std::int32_t tolerance, bool partial, std::int32_t lower,
                     std::int32_t upper);

// CollapseGroup with the CALCULATE tolerance and no partial groups; method 0 is the
// session's COLLAPSE. A run longer than a collapse group gives NA.
double SummarizeSeries(const series_type& series, std::uint8_t method, std::int32_t first,
                       std::int32_t last, std::int32_t lower, std::int32_t upper);

// A not-a-knot cubic spline through the present values of `values` between first and
// last_knot (knots at period + (shift - 1) / 2), written into `output` at every period from
// first to the later of last and last_knot, straight lines beyond the end knots. `values`
// and `output` may be the same series. ENDMISS when a value at either end is missing,
// TOOFEW with three knots or fewer.
void SplineFillSeries(const series_type& values, series_type& output, std::int32_t first,
                      std::int32_t last_knot, std::int32_t last, double shift);

// A pool series at the session frequency over first..last, all NA, stamped for the command.
void NewMissingSeries(int& slot, std::int32_t first, std::int32_t last, bool& failed);

// Converts every series of the target memory held in the pool at another frequency than the
// session's and qualifying (need_access: referenced by the command; need_read: read only),
// with the session's methods, then checks the range: last < first is NODATA, a qualifying
// series that could not be converted is MIXFREQ. A series that does not qualify (a written
// target) is left as it is.
void CheckTargetPeriods(std::int32_t& first, std::int32_t& last, bool union_flag, bool need_access,
                        bool need_read);

}  // namespace quorin
