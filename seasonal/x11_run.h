// The state of one seasonal adjustment run, shared by every stage of msadj and qsadj: the
// program's file set, the options of the command file with their derived codes, the run
// state with the message log and the page heading, the work arrays and the output files.
// The stages themselves live in their own units; this one owns only what they share.
#pragma once

#include <array>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/profile/file_replace.h"
#include "seasonal/formatted_io.h"

namespace quorin::seasonal {

// What differs between the monthly and the quarterly program besides the periods a year.
struct ProgramTraits {
    int periods;  // 12 or 4
    std::string_view command_file;
    std::string_view error_file;
    std::string_view data_file;
    std::string_view printout_file;
    std::string_view table_file;
    std::string_view stage;  // the program's name in its messages
    int keyword_count;
    int max_last_obs;  // array positions of a series
    int min_length;    // observations
    bool monthly() const { return periods == 12; }

    static const ProgramTraits& monthly_program();
    static const ProgramTraits& quarterly_program();
};

// The options of the command file, fields named by their keyword. Years are kept with
// four digits; texts are blank-padded to their length.
struct RunOptions {
    std::string FMT;  // 40
    std::string SER;  // 80
    int INDEC = 0;
    int BEGOB = 1;
    int BEGYR = 1900;
    int LSTOB = 12;
    int LSTYR = 1900;
    char REWIND = 'N';
    char ADDMUL = 'M';
    char SEAADJ = 'Y';
    int OUTDEC = 0;
    char PRTOUT = 'D';
    char CHART = 'N';
    char ASCIBM = 'Y';
    std::array<float, 2> SIGLIM{1.5f, 2.5f};
    char SSPAN = 'N';
    int SSYEAR = 0;
    int NUMTBL = 0;
    std::string TREND;  // 2 (quarterly: the code in its first character)
    char RESET = 'Y';
    char STOP = 'N';
    char LOM = 'N';
    std::array<float, 7> PTDWT{};
    char HOLDAY = 'N';
    std::array<std::string, 10> TBL;  // 3 each
    std::string TBLFMT;               // 40
    std::array<char, 12> SMA{};
    std::string DRIVE;  // 40
    int TBLDEC = 0;
    char FORCST = 'N';
    char TRESET = ' ';
    char OVERIT = 'O';
    char TD = 'N';
};

// Codes derived from the options by the checks and read by the stages.
struct DerivedCodes {
    int ResetCode = 0;
    int AdditiveFlag = 0;
    int NoSeasonalAdjustment = 0;
    int PrintLevel = 1;
    int ChartLevel = 0;
    int ChartCharset = 0;
    std::array<int, 12> SeasonalFilter{};
    int TrendFilter = 0;
    int SlidingSpansMode = 0;
    int BreakdownOnly = 0;
    int HolidayMode = 0;
    int EasterAdjustment = 0;
    int LaborThanksgivingMode = 0;
    int LaborDayState = 0;  // as LaborThanksgivingMode; -1 once the factors are not applied
    int ThanksgivingState = 0;
    int EasterGap = 0;  // 1..4: the Easter window without any year
    int TradingDayMode = 0;
    int LengthOfMonth = 0;
    int PriorWeightsGiven = 0;
    int TradingDayStartYear = 0;
    int TradingDayApplyYear = 0;
    int TradingDayStartPos = 0;
    int TradingDayApplyPos = 0;
    std::array<double, 7> PriorDailyWeights{};
    std::string ReadFormat;  // the data file's layout
    bool ReadFormatIsOwn = false;
};

struct RunState {
    int PriorKind = 0;
    int RunNumber = 1;
    int MessageCount = 0;
    bool ErrorsFound = false;
    std::string SeriesName;  // 6
    std::string RunTitle;    // 80
    int PageNumber = 0;
};

// Series and factor arrays of a run, indexed from 1 at the first period of BEGYR; index 0
// is unused. A cell without a value holds kBlankCell.
inline constexpr double kBlankCell = 1e10;
inline constexpr double kReplacementBlankCell = 1410065408.0;

struct WorkArrays {
    explicit WorkArrays(int periods);
    int FirstObs = 0;
    int LastObs = 0;
    std::vector<double> OriginalSeries;
    std::vector<double> PriorAdjustedOriginal;
    std::vector<double> PriorAdjustedSeries;
    std::vector<double> AdjustedSeries;
    std::vector<double> ModifiedSeries;
    std::vector<double> TrendCycle;
    std::vector<double> SIRatios;
    std::vector<double> SeasonalFactors;
    std::vector<double> SeasonallyAdjustedSeries;
    std::vector<double> IrregularSeries;
    std::vector<double> IrregularWeights;
    std::vector<double> YearSigmas;
    std::vector<double> TradingDayFactors;
    std::vector<double> CombinedFactors;
    std::vector<double> FinalUnmodifiedSI;
    std::vector<double> CombinedAdjustmentFactors;
    std::vector<double> ModifiedIrregular;
    std::vector<double> PriorMonthlyFactors;
    std::vector<double> PriorTradingDayFactors;
    std::vector<double> HolidayFactors;
    std::array<double, 7> DailyWeights{};
    std::array<double, 7> CombinedDailyWeights{};
};

// What the table printer reads besides the options: set by the decomposition and the
// prior steps as they go.
struct PrintContext {
    int CurrentPart = 1;  // 1 B, 2 C, 3 D, 4 A, 5 E, 6 F
    bool SilentPass = false;
    int AdjustmentCode = 1;
    std::string TablePrefix = std::string(8, ' ');
    std::string WeightsWord = "PRELIM  ";
    int HendersonLength = 13;
    double ICRatio = 0;
    bool ICRatioUndefined = false;  // no irregular or trend change: no I/C ratio
    double TradingDaySigma = 2.5;
    double TradingDayF = 0;  // of the last trading-day regression
    double TradingDayFProbability = 100;
    bool TradingDaySignificant = false;  // at the 1 per cent level
    int MCD = 1;
    std::string QuarterWord = std::string(6, ' ');        // "PRELIM", "FINAL " in titles
    std::string MovingAverageWord = std::string(6, ' ');  // of the quarterly table 5
    bool PriorAdjusted = false;                           // a prior factor touched the series
    bool A1Charted = false;
    std::array<double, 12> D9AIrregular{};
    std::array<double, 12> D9ASeasonal{};
    std::array<double, 12> D9ARatio{};
    std::array<bool, 12> D9ARatioUndefined{};  // no irregular or seasonal change
    double MovingSeasonalityRatio = 0;
    bool MovingSeasonalityRatioSet = false;
    // The tests of the final SI values, read by the summary and quality tables.
    double StableF = 0;
    bool StableFUndefined = false;  // no residual variance
    bool MovingFUndefined = false;  // no error variance
    double StableFProbability = 100;
    double MovingF = 0;
    double MovingFProbability = 100;
    double T1 = 0;
    double T2 = 0;
    int CombinedVerdict = 0;
    char PartLetter(bool monthly = true) const;
};

// The table storage of a run: what was requested and where it goes.
struct TableStorage {
    // Per TBL entry: 0 rejected or not stored after an open failure, the table code while
    // requested, 999 stored in a new file, 1999 appended.
    std::vector<int> requests;
    bool engineText = false;
    std::string format;  // the layout of the stored values
    std::string fileName;
    // The tables are written beside the file, which takes them only when the run completes:
    // a run that stops half-way leaves an existing table file as it was.
    std::unique_ptr<platform::FileReplacement> file;
};

// One execution of msadj or qsadj in a folder. Console lines go to the given stream.
struct X11Run {
    X11Run(const ProgramTraits& program, std::filesystem::path folder, std::ostream& console);

    const ProgramTraits& program;
    std::filesystem::path folder;
    std::ostream& console;
    RunOptions options;
    DerivedCodes codes;
    RunState state;
    WorkArrays arrays;
    PrintContext print;
    TableStorage storage;

    std::ofstream error_file;
    std::ofstream printout_file;
    bool printout_open = false;

    std::filesystem::path path_of(std::string_view name) const { return folder / name; }
    // The printout, or the console until the printout file is open.
    std::ostream& printout() { return printout_open ? printout_file : console; }
    // Writes records through a layout.
    void write(std::ostream& out, std::string_view layout,
               std::initializer_list<FormatValue> values = {});
    void write(std::ostream& out, std::string_view layout, const std::vector<FormatValue>& values);
    // A message of the run in the error file.
    void error(std::string_view layout, std::initializer_list<FormatValue> values = {});

    // Logs one message of the series: the header on the first; 1 when the series' limit of
    // thirty messages is passed (the caller then ends the run without its own text).
    int LogError(char& resetChoice, int& resetState);
    // Starts a printout page with the run's heading line.
    void PrintPageHeading();
    // The year with four digits where a layout writes "19" and two digits.
    static std::string century_year(int year);
    // The year as a layout's bare two-digit field shows it: the value before 2000, the last
    // two digits with a leading zero from 2000 on.
    static FormatValue short_year(int year);
    // Year and period of an array position.
    int year_of(int position) const { return options.BEGYR + (position - 1) / program.periods; }
    int period_of(int position) const { return (position - 1) % program.periods + 1; }
};

// A text cut or blank-padded to n characters.
std::string fixed_text(std::string_view text, std::size_t n);
// A text up to its first blank.
std::string_view up_to_blank(std::string_view text);

}  // namespace quorin::seasonal
