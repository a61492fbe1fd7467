// The notation of the add-in's markers that needs no host and no light automation object: the
// items of a series list (plain names, labelled expressions, convert and statistic items), the
// convert wrappers, the numbered date styles, the name and text styles, and the export file of
// engine commands. Nothing here raises; each routine names its result on bad input.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace addin {

// ---- items of a series list

// A name the light automation object looks up as it stands: no operator, bracket or "=", and
// no numeric text after a first "." (BANK:GDP and GDP.V2 are plain; X.5 is not).
bool IsPlainName(std::string_view item);
// CONVERT..., holding "(" and ending with ")", case and outer blanks ignored.
bool IsConvertItem(std::string_view item);
// MAX/MEAN/MEDIAN/MIN/STD/SUM/SUM2/VAR of exactly one argument, balanced parentheses.
bool IsStatisticItem(std::string_view item);

// Display names and expressions, one per top-level item of the list.
struct SeriesItems {
    std::vector<std::string> display_names, expressions;
};
SeriesItems SplitSeriesList(std::string_view list);

// ---- convert items

// The series and the method word (upper case; "Average" when none) of a convert item.
bool ParseConvert(std::string_view item, std::string& series, std::string& method);
// The list freed of convert wrappers; the names keep their parentheses.
std::string StripConvert(std::string_view list);
// Each item wrapped as Convert<method>(item); pieces that would pass 248 characters are left out.
std::string ConvertList(std::string_view list, std::string_view method);
inline constexpr std::size_t kConvertListLimit = 248;

// ---- date styles

// The spreadsheet number format of a numbered style; "" for a style without one.
std::string DateStyleFormat(int style);
// A date written in a spreadsheet date format of the letters d, m and y (runs of one to four);
// every other character stands for itself.
std::string FormatDateText(int year, int month, int day, std::string_view format);
// True for the weekly and daily frequency codes (400 to 599).
bool IsWeeklyOrDaily(int frequency);
inline constexpr int kAnnual = 100, kDailyAllDays = 527;

// ---- name and text styles

inline constexpr const char* kNameStyles = "Bank:Name.Version,Name.Version,Bank:Name,Name";
inline constexpr const char* kTextStyles = "None,Upper,Lower,Proper";
std::string ApplyNameStyle(std::string_view name, int style);
std::string ApplyTextStyle(std::string_view text, int style);
std::string ProperCase(std::string_view text);

// ---- the export file

// The engine's name rule: a name of name characters beginning with a letter or one of
// "$%&@_", at most 16 long, optionally followed by "." and a version of the same form. Only
// such names may stand in an exported command, so that a cell's text can never add commands.
bool IsEngineName(std::string_view name);
// A value as the export file writes it: "M" for a missing value, else fixed with the decimals.
std::string ExportNumber(double value, int decimals);
inline constexpr double kMissingLimit = 1.0E+15;
// One series as engine command text: "Series <range> NAME =", values five to a line, ";", "".
std::string ExportSeriesText(std::string_view period_range, std::string_view name,
                             const std::vector<double>& values, int decimals);

// The output file of a QuorinExport marker: a bare name in the user's scratch folder, written
// to a private file beside it and renamed into place when complete, so that no existing file
// is emptied by a failed update and no link is followed.
class ExportFile {
  public:
    ExportFile() = default;
    ExportFile(const ExportFile&) = delete;
    ExportFile& operator=(const ExportFile&) = delete;
    ~ExportFile();
    // The scratch path of a bare name; "" for a name with a folder part or no name.
    static std::string PathOf(std::string_view name);
    bool Open(std::string_view name);
    bool Write(std::string_view text);
    // Renames the finished file into place; false when any write failed (the file is dropped).
    bool Close();
    bool is_open() const { return fd_ >= 0; }
    const std::string& path() const { return path_; }

  private:
    void Drop();
    int fd_ = -1;
    bool failed_ = false;
    std::string path_, temp_;
};

}  // namespace addin
