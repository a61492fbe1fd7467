// What the result windows of fitted equations and solved models compute besides their controls:
// the change tool's value arithmetic, date texts and command texts, the compare window's
// grid text and statistics, and the fetch of two versions of a series with their difference
// and percentage difference through the session's export and compute calls. Plain functions
// over texts; the windows only show what these return.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace quorin::frontend {
struct ServerSession;
}

namespace quorin::frontend::dialogs {

inline constexpr const char* ChangeTempName = "_CHANGE._TEMP";
inline constexpr const char* ComputeScratchName = "WQCOMPUTE.NULL";
inline constexpr const char* ChangedMark = " (changed)";

// The lists of the change tool and its dialog, index 0 first.
inline constexpr std::array<const char*, 4> TransformWords = {"CAR", "DIFF", "PCH", "PCHYA"};
inline constexpr std::array<const char*, 4> ChangeMethodWords = {"REPLACE", "INCREASE", "DECREASE",
                                                                 "TIMES"};

// ---- values as the grids show them

// A value with `decimals` places and always a point: 12 with none gives "12.".
std::string FormatValue(double value, int decimals);
// The leading number of a text; false when it has none (such as "NA").
bool LeadingNumber(const std::string& text, double& value);
// The edit box's text as committed: its leading number formatted, 0 when it has none.
std::string CommitText(const std::string& typed, int decimals);
// Row 3 of the change tool from the baseline cell and the committed change value. REPLACE takes
// the change value; INCREASE, DECREASE and TIMES work on the baseline and give "NA" when the
// baseline has no value, rather than inventing one from 0.
std::string ApplyChangeMethod(const std::string& method, const std::string& baseline,
                              const std::string& change, int decimals);
// Row 5 as a method fills it: REPLACE copies row 3, INCREASE and DECREASE put 0, TIMES 1.
std::vector<std::string> MethodRow(const std::string& method, const std::vector<std::string>& row3,
                                   int decimals);

// ---- names and periods

// The frequency's name in mixed case: "SemiAnnual", "BiMonthly", else "Quarterly".
std::string MixedCaseFrequency(const std::string& name);
// "200103" of a QUARTERLY series gives "2001Q03".
std::string ChangeDateText(const std::string& code, const std::string& frequency_name);
// The series that Update writes: the series name, "." and the change version (never the
// row label, which carries " (changed)" when the change version is the baseline).
std::string ChangeTarget(const std::string& series, const std::string& change_version);
// Row 3's label: the change series, marked when it is the baseline itself.
std::string ChangeRowLabel(const std::string& series, const std::string& baseline,
                           const std::string& change_version);
// The add-factor series: the series name, with "." and the version when there is one.
std::string AddFactorName(const std::string& series, const std::string& version);

// ---- command texts of the change tool

// The whole temporary series from row 3: a numeric cell as it stands, any other "M".
std::string TempSeriesCommand(const std::string& frequency_name,
                              const std::vector<std::string>& row3);
std::string OneValueCommand(const std::string& frequency_name, const std::string& date,
                            const std::string& value);
std::string CopyChangeCommand(const std::string& target);
std::string AddFactorCommand(const std::string& frequency_name, const std::string& add_factor,
                             const std::string& baseline_series, const std::string& target);
inline constexpr const char* ResolveCommand = "Solve <Feedback>;";
inline constexpr const char* DeleteTempCommand = "Delete <Data> Series _CHANGE._TEMP;";
inline constexpr const char* DeleteScratchCommand = "Delete WQCOMPUTE.NULL;";

// ---- the compare window

// The COMPARE output without its first two lines, followed by CR LF: from the second line
// break found at or after its third character on.
std::string CompareStatistics(const std::string& output);
// One grid line's cells (TAB-separated); CR LF or LF ends a line.
std::vector<std::string> SplitCells(const std::string& line);
std::vector<std::string> SplitLines(const std::string& text);

// Two versions of a series fetched for comparison, with the engine's difference and
// percentage difference over the range that the export reported.
struct CompareFetch {
    std::string table;  // the export: period line and the two version lines
    std::string difference;
    std::string percent;
    std::int32_t frequency = 0, first = 0, last = 0;
    int lines = 0, columns = 0;
};

// Which step failed; None when all went through.
enum class CompareFailure { None, Export, TooFewLines, TooFewColumns, Difference, Percent };

// The export of S.A,S.B (period row, the engine's current range) and the computes of
// `difference` and `percent` over the range it reported.
CompareFailure FetchCompare(ServerSession& session, const std::string& first_name,
                            const std::string& second_name, const std::string& difference,
                            const std::string& percent, int decimals, CompareFetch& out);

// The compare grid's text: the export's three lines, then DIFFERENCE and % DIFFERENCE.
std::string CompareGridText(const CompareFetch& fetch);

}  // namespace quorin::frontend::dialogs
