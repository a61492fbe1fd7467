// The run driver of the seasonal adjustment programs.
#include "seasonal/run_driver.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <ostream>
#include <sstream>
#include <system_error>

#include "seasonal/command_file.h"
#include "seasonal/decompose_series.h"
#include "seasonal/holiday_pass.h"
#include "seasonal/prior_adjustment.h"
#include "seasonal/series_input.h"
#include "seasonal/sliding_spans.h"
#include "seasonal/table_storage.h"
#include "seasonal/usage.h"

namespace quorin::seasonal {

namespace {

// The cast to unsigned char is needed because toupper is undefined for negative values, which a
// plain char above 127 can have.
char up(char c) {
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

// The code of a letter among `codes`, or -1.
int code_of(char c, std::string_view codes) {
    // The place in `codes` is the code itself, so the order of the letters in each call fixes the
    // numbers used elsewhere: with "MA", 'm' gives 0 and 'A' gives 1. Adding a letter anywhere but
    // at the end renumbers the ones after it.
    const auto k = codes.find(up(c));
    return c == ' ' || k == std::string_view::npos ? -1 : static_cast<int>(k);
}

// Nothing is returned when the file cannot be opened, while an empty file gives an empty string,
// so callers can tell the two apart. Binary mode leaves the line ends to the record reader.
std::optional<std::string> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Logs a failing check and writes its message; stops writing once the series' limit is
// passed.
class Checks {
  public:
    explicit Checks(X11Run& run) : run_(run) {}
    // A result of 1 from LogError means that the limit is passed. From then on this object stays
    // silent, but the checks that call it keep running and keep setting codes.
    void fail(std::string_view layout, std::initializer_list<FormatValue> values = {}) {
        if (stopped_) return;
        if (run_.LogError(run_.options.RESET, run_.codes.ResetCode) == 1) {
            stopped_ = true;
            return;
        }
        run_.error(layout, values);
    }
    void not_defined(std::string_view name) {
        fail("(10X,'THE ENTRY FOR ',A6,' IS NOT DEFINED')", {fixed_text(name, 6)});
    }
    // Both limits are allowed values. The value is reported and not corrected, so later code still
    // sees the bad entry.
    void range(std::string_view name, int value, int low, int high) {
        if (value >= low && value <= high) return;
        fail(
            "(10X,'THE ENTRY FOR ',A6,' IS ',I6,', WHICH IS NOT ','DEFINED',/,10X,'THE ENTRY "
            "SHOULD BE BETWEEN ',I6,' AND ',I6)",
            {fixed_text(name, 6), static_cast<long long>(value), static_cast<long long>(low),
             static_cast<long long>(high)});
    }
    bool stopped() const { return stopped_; }

  private:
    X11Run& run_;
    bool stopped_ = false;
};

// Writes the notice and nothing more; the caller still has to return through finish. The stage
// name becomes part of the layout text itself, so it must not contain a quote.
void ceases(X11Run& run) {
    run.write(run.error_file,
              "('    EXECUTION FOR THIS " + std::string(run.program.stage) +
                  " RUN CEASES.',/,4X,'WILL ATTEMPT TO EXECUTE REMAINDER OF COMMANDS IN ',A80)",
              {fixed_text(run.program.command_file, 80)});
}

// The end of every execution that got its error file: the end line, the console lines.
int finish(X11Run& run, int status) {
    // The end line has to be written before the printout is closed. The status comes back
    // unchanged, which lets callers end with `return finish(...)`.
    run.write(run.printout(), "(1X,'   END OF " + std::string(run.program.stage) + " RUN')");
    if (run.printout_open) run.printout_file.close();
    // Table storage learns here whether the run completed; any status other than kRunCompleted
    // counts as not completed.
    FinishTableStorage(run, status == kRunCompleted);
    run.error_file.close();
    if (run.state.ErrorsFound) {
        run.console << "  ERRORS FOUND IN " << run.program.stage << " RUN(S) STORED IN "
                    << run.program.command_file << '\n'
                    << "  CHECK " << run.program.error_file << " FOR ERROR MESSAGES\n";
    }
    run.console << "Stop - Program terminated.\n";
    return status;
}

}  // namespace

// An exit of its own beside finish: it writes no end line and no "CHECK" notice, but closes the
// same files and ends table storage as not completed. It returns the code and does not end the
// process, so the caller must return at once.
int StopOnSingularSystem(X11Run& run) {
    static constexpr char kMessage[] = "MATRIX APPEARS SINGULAR, WILL NOT PROCEED FURTHER";
    run.console << kMessage << '\n' << "Return code " << kSingularSystem << '\n';
    run.error("(1X,A)", {std::string(kMessage)});
    if (run.printout_open) run.printout_file.close();
    FinishTableStorage(run, false);
    run.error_file.close();
    return kSingularSystem;
}

namespace {

// The quarterly table file: the DRIVE text up to its first blank, then the file name.
std::string drive_table_file(const X11Run& run) {
    const std::string& drive = run.options.DRIVE;
    // Leading blanks are skipped, so " D: X" gives "D:" followed by the table file name. A blank
    // entry gives an empty string, which the caller takes as having no such file to remove.
    const auto start = drive.find_first_not_of(' ');
    if (start == std::string::npos) return {};
    return std::string(up_to_blank(std::string_view(drive).substr(start))) +
           std::string(run.program.table_file);
}

// With the error_code form a missing or locked file raises no exception. A file that cannot be
// removed stays where it is and the run goes on.
void remove_quietly(const std::filesystem::path& path) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

// Indexed by the seasonal filter code, the place of the letter in "D1359S", so the order must
// match CheckOptions. Names are four characters wide for the A4 fields of the banners, and the
// default 'D' prints as blanks. The two tables differ in code 1 alone.
const char* const kMonthlyFilterNames[] = {"    ", " 3  ", "3X3 ", "3X5 ", "3X9 ", "STA "};
const char* const kQuarterlyFilterNames[] = {"    ", "3X1 ", "3X3 ", "3X5 ", "3X9 ", "STA "};

void check_monthly_only(X11Run& run, Checks& checks);

}  // namespace

// Turns the option entries into the numeric codes that the rest of the run reads, and reports bad
// entries without stopping, so that one run can list many errors. An entry that fails mostly
// leaves its code as it was. There is no return value: the caller judges by MessageCount and
// PriorKind. RESET comes first because each failure hands ResetCode to LogError.
void CheckOptions(X11Run& run) {
    Checks checks(run);
    RunOptions& o = run.options;
    DerivedCodes& c = run.codes;
    const ProgramTraits& p = run.program;
    const bool monthly = p.monthly();

    switch (code_of(o.RESET, "YN")) {
        case 0:
            c.ResetCode = 0;
            break;
        case 1:
            c.ResetCode = 1;
            break;
        default:
            // Set before the message, since reporting it already passes ResetCode on.
            c.ResetCode = 9;
            checks.not_defined("RESET ");
            break;
    }
    checks.range("BEGOB ", o.BEGOB, 1, p.periods);
    checks.range("LSTOB ", o.LSTOB, 1, p.periods);
    if (monthly) {
        const char* below_one =
            "(10X,'THE ENTRY FOR ',A6,' IS ',I6,', WHICH IS NOT ','DEFINED',/,10X,'THE ENTRY "
            "SHOULD BE GREATER THAN ZERO')";
        // The test and the printed figure both use the year less 1900, so 1900 is reported as 0
        // and 1901 is the first year accepted.
        if (o.BEGYR - 1900 < 1)
            checks.fail(below_one, {"BEGYR ", static_cast<long long>(o.BEGYR - 1900)});
        if (o.LSTYR - 1900 < 1)
            checks.fail(below_one, {"LSTYR ", static_cast<long long>(o.LSTYR - 1900)});
    }
    // Positions count from period 1 of BEGYR, not from the first observation. March 1980 to June
    // 1984 gives last_obs = 4 * 12 + 6 = 54 and a length of 54 - 3 + 1 = 52.
    const long long last_obs = static_cast<long long>(o.LSTYR - o.BEGYR) * p.periods + o.LSTOB;
    const long long length = last_obs - o.BEGOB + 1;
    if (length < p.min_length) {
        checks.fail(monthly ? "(10X,'THE SERIES IS LESS THAN 36 MONTHS LONG')"
                            : "(10X,'THE SERIES IS LESS THAN 12 QUARTERS LONG')");
    } else if (last_obs > p.max_last_obs) {
        checks.fail(monthly ? "(10X,'SERIES EXCEEDS 20 CALENDAR YEARS IN LENGTH')"
                            : "(10X,'SERIES EXCEEDS 30 CALENDAR YEARS IN LENGTH')");
    }
    // The same numbering indexes the work arrays, so a series starting in March has its first
    // value at 3 and leaves 1 and 2 unused.
    run.arrays.FirstObs = o.BEGOB;
    // The clamp comes before the narrowing, so a far-off year cannot overflow the int.
    run.arrays.LastObs = static_cast<int>(std::clamp<long long>(last_obs, -1000000, 1000000));
    checks.range("INDEC ", o.INDEC, 0, 5);
    c.ReadFormat = BuildReadFormat(o, p);
    const std::string fmt30 = fixed_text(o.FMT, 30);
    // Both sides are padded to 30 characters, so trailing blanks do not matter. Any entry other
    // than "1" or "2" counts as the user's own format.
    c.ReadFormatIsOwn = fmt30 != fixed_text("1", 30) && fmt30 != fixed_text("2", 30);
    if (c.ReadFormat.empty()) checks.fail("(10X,'FORMAT FOR DATA INPUT NOT ENTERED')");
    checks.range("OUTDEC", o.OUTDEC, 0, 3);

    if (int k = code_of(o.ADDMUL, "MA"); k >= 0)
        c.AdditiveFlag = k;
    else
        checks.not_defined("ADDMUL");
    if (int k = code_of(o.SEAADJ, "YN"); k >= 0)
        c.NoSeasonalAdjustment = monthly ? k : k + 1;
    else
        checks.not_defined("SEAADJ");
    if (int k = code_of(o.PRTOUT, "SDLF"); k >= 0)
        c.PrintLevel = k;
    else
        checks.not_defined("PRTOUT");

    // Written as "not greater than 0" so that a NaN fails as well, which a plain "<= 0" would let
    // through. Equal limits pass the comparison below.
    if (!(o.SIGLIM[1] > 0)) checks.fail("(A5,' SIGMA LIMIT IS NEGATIVE OR ZERO')", {"UPPER"});
    if (!(o.SIGLIM[0] > 0)) checks.fail("(A5,' SIGMA LIMIT IS NEGATIVE OR ZERO')", {"LOWER"});
    if (o.SIGLIM[1] < o.SIGLIM[0])
        checks.fail("('UPPER SIGMA LIMIT IS LESS THAN LOWER SIGMA LIMIT')");

    for (int m = 1; m <= p.periods; ++m) {
        char& sma = o.SMA[static_cast<std::size_t>(m - 1)];
        // A blank takes the first period's letter and is written back into the options. If the
        // first is blank too, nothing is filled in and each blank period gets its own message.
        if (sma == ' ') sma = o.SMA[0];
        const int k = code_of(sma, "D1359S");
        if (k >= 0) {
            c.SeasonalFilter[static_cast<std::size_t>(m - 1)] = k;
        } else {
            checks.fail("(10X,'SEASONAL MOVING AVERAGE SELECTED FOR MONTH ',I2,' IS UNDEFINED')",
                        {static_cast<long long>(m)});
        }
    }

    if (monthly) {
        const std::string t = fixed_text(o.TREND, 2);
        // Just the letters are raised to upper case; the digit entries are compared as they stand.
        // The quarterly branch looks at the first character alone.
        const std::string u{up(t[0]), up(t[1])};
        if (u == "PS")
            c.TrendFilter = 0;
        else if (u == "9T")
            c.TrendFilter = 1;
        else if (t == "13")
            c.TrendFilter = 2;
        else if (t == "23")
            c.TrendFilter = 3;
        else
            checks.not_defined("TREND ");
    } else {
        if (int k = code_of(fixed_text(o.TREND, 1)[0], "S57"); k >= 0)
            c.TrendFilter = k;
        else
            checks.not_defined("TREND ");
    }
    if (int k = code_of(o.SSPAN, "NAS"); k >= 0) {
        // 'S' sets both codes, sliding spans and breakdown only, while 'A' sets the first and
        // leaves the second at 0.
        c.SlidingSpansMode = k == 0 ? 0 : 1;
        c.BreakdownOnly = k == 2 ? 1 : 0;
    } else {
        checks.not_defined("SSPAN ");
    }
    if (int k = code_of(o.CHART, "NSA"); k >= 0)
        c.ChartLevel = k;
    else
        checks.not_defined("CHART ");
    if (int k = code_of(o.ASCIBM, "YN"); k >= 0)
        c.ChartCharset = k;
    else
        checks.not_defined(monthly ? "ASCIBM" : "ASCIIX");
    // Has to follow the decoding of ADDMUL, because the rules on prior weights depend on
    // AdditiveFlag.
    if (monthly) check_monthly_only(run, checks);

    // Too little data for the spans does not reject the run. The message goes straight to the
    // error file and not through Checks, ErrorsFound makes finish point to it, and clearing the
    // mode lets the series be adjusted once in the ordinary way.
    if (c.SlidingSpansMode == 1 && !PlanSpans(run)) {
        run.write(run.error_file, "('    NOT ENOUGH DATA TO PERFORM SLIDING SPANS ','ANALYSIS')");
        run.state.ErrorsFound = true;
        c.SlidingSpansMode = 0;
    }
}

namespace {

void check_monthly_only(X11Run& run, Checks& checks) {
    RunOptions& o = run.options;
    DerivedCodes& c = run.codes;
    // "A" all holidays, "E" Easter only, "F" Easter with the others when significant.
    if (const int k = code_of(o.HOLDAY, "NAEF"); k >= 0) {
        // The letters give N 0, A 1, E 2, F 3. Easter is on for all but N; the other holidays are
        // 1 (always) for A, 2 (when significant) for F and off for E.
        c.HolidayMode = k > 0 ? 1 : 0;
        c.EasterAdjustment = k > 0 ? 1 : 0;
        c.LaborThanksgivingMode = k == 1 ? 1 : k == 3 ? 2 : 0;
    } else {
        checks.not_defined("HOLDAY");
    }
    checks.range("NUMTBL", o.NUMTBL, 0, 10);
    if (int k = code_of(o.LOM, "NY"); k >= 0)
        c.LengthOfMonth = k;
    else
        checks.not_defined("LOM   ");

    for (int d = 0; d < 7; ++d) {
        const float w = o.PTDWT[static_cast<std::size_t>(d)];
        // A zero is neither an error nor a weight: seven zeros mean that no prior weights were
        // given, while a single positive one is enough to say they were.
        if (w < 0) {
            checks.fail("(10X,'PTDWT(',I1,') = ',F8.4,', NEGATIVE WEIGHTS NOT',' ALLOWED')",
                        {static_cast<long long>(d + 1), static_cast<double>(w)});
        } else if (w > 0) {
            c.PriorWeightsGiven = 1;
        }
    }
    if (!c.PriorWeightsGiven) {
        // Without prior weights the count drops by one, from 4 to 3. An additive run then gives up
        // the length-of-month adjustment as well, while a multiplicative one gets seven equal
        // weights of 1, later copied to PriorDailyWeights.
        --run.state.PriorKind;
        if (c.AdditiveFlag)
            c.LengthOfMonth = 0;
        else
            o.PTDWT.fill(1.0f);
    } else if (c.AdditiveFlag) {
        checks.fail(
            "(10X,'PRIOR TRADING DAY ADJUSTMENT NOT ALLOWED FOR AN ','ADDITIVE ADJUSTMENT')");
    }
    if (int k = code_of(o.TD, "NDAF"); k >= 0)
        c.TradingDayMode = k;
    else
        checks.not_defined("TD    ");
    // By default the regression is both computed and applied from the first observation on.
    c.TradingDayStartYear = o.BEGYR;
    c.TradingDayApplyYear = o.BEGYR;
    c.TradingDayStartPos = o.BEGOB;
    c.TradingDayApplyPos = o.BEGOB;
}

// Thirteen 4-character words of the type-of-run and printout lines.
std::vector<std::string> run_words(const X11Run& run) {
    // Words 0-3 name the type, 4-8 the kind of run, 9-10 the printout and 11-12 the charts. The
    // banner layouts take them strictly in this order (3A4,A3,5A4,2A4,2A4), so a word may be
    // replaced or blanked but not added or dropped.
    std::vector<std::string> w{"MULT", "IPLI", "CATI", "VE  ", "SEAS", "ONAL", " ADJ",
                               "USTM", "ENT.", "STAN", "DARD", "STAN", "DARD"};
    const DerivedCodes& c = run.codes;
    if (c.AdditiveFlag) {
        w[0] = "    ";
        w[1] = "ADDI";
        w[2] = "TIVE";
        w[3] = "    ";
    }
    // In a run of summary measures the branches for the printout are not reached, so the line says
    // STANDARD whatever PRTOUT asked for.
    if (c.NoSeasonalAdjustment == 1) {
        w[4] = "SUMM";
        w[5] = "ARY ";
        w[6] = "MEAS";
        w[7] = "URES";
        w[8] = "    ";
    } else if (c.PrintLevel == 0) {
        w[9] = "  SH";
        w[10] = "ORT ";
    } else if (c.PrintLevel == 2) {
        w[9] = "    ";
        w[10] = "LONG";
    } else if (c.PrintLevel == 3) {
        w[9] = "  FU";
        w[10] = "LL  ";
    }
    if (c.ChartLevel == 0) {
        w[11] = "    ";
        w[12] = " NO ";
    } else if (c.ChartLevel == 1) {
        w[11] = "  SO";
        w[12] = "ME  ";
    } else {
        w[11] = "   A";
        w[12] = "LL  ";
    }
    return w;
}

// More than printing: it also settles three codes for the steps that follow. LengthOfMonth 1
// becomes 4, TrendFilter 0 becomes 4, and HolidayMode is cleared for an additive run. It must
// therefore come after CheckOptions and before the holiday pass and the adjustment.
void print_monthly_banner(X11Run& run) {
    std::ostream& out = run.printout();
    RunOptions& o = run.options;
    DerivedCodes& c = run.codes;
    // The '1' in the first column is the carriage control for a new page.
    run.write(out, "('1')");
    run.write(out, "(44X,'Z-11.2 SEASONAL ADJUSTMENT PROGRAM')");
    run.write(out, "(54X,'QUORIN PROJECT')");
    run.write(out, "(46X,'ECONOMIC TIME-SERIES PACKAGE')");
    run.write(out, "(53X,'SEPTEMBER 1, 1988')");
    run.write(out, "()");
    run.write(out, "(12X,'THE X-11 PROGRAM IS DIVIDED ','INTO SEVEN MAJOR PARTS-')");
    run.write(out, "(17X,'PART',7X,'DESCRIPTION')");
    run.write(out, "(18X,'A. PRIOR ADJUSTMENTS, IF ANY')");
    run.write(out, "(18X,'B. PRELIMINARY ESTIMATES ','OF IRREGULAR COMPONENT WEIGHTS')");
    run.write(out, "(25X,'AND REGRESSION TRADING ','DAY FACTORS')");
    run.write(out, "(18X,'C. FINAL ESTIMATES OF ABOVE')");
    run.write(out,
              "(18X,'D. ','FINAL ESTIMATES OF SEASONAL, TREND-CYCLE AND IRREGULAR ','COMPONENTS')");
    run.write(out, "(18X,'E. ANALYTICAL TABLES')");
    run.write(out, "(18X,'F. SUMMARY ','MEASURES')");
    run.write(out, "(18X,'S. SLIDING SPANS DIAGNOSTICS, IF REQUESTED')");
    run.write(
        out,
        "(12X,'TABLES ARE IDENTIFIED BY THEIR PART LETTER AND ','SEQUENCE WITHIN THE PART. A "
        "GIVEN TABLE HAS THE SAME',/,12X,'IDENTIFICATION IN THE STANDARD, LONG AND FULL "
        "PRINTOUTS.  THE ','SAME NUMBER IS GIVEN TO CORRESPONDING',/,12X,'TABLES IN PARTS ','B, "
        "C AND D. THUS, TABLES B10., C10. AND D10. ARE ALL TABLES OF',' SEASONAL "
        "FACTORS.',/,12X,'WHERE NO CORRESPONDING TABLE EXISTS',' THE SEQUENCE NO. IS NOT USED "
        "IN THE PART.  THUS, B8. AND D8. ','ARE',/,12X,'TABLES OF UNMODIFIED SI RATIOS BUT "
        "THERE IS NO C8.',/,/,/)");
    const std::vector<std::string> w = run_words(run);
    // Six heading values and then the thirteen words make up the nineteen fields of the layout
    // below.
    std::vector<FormatValue> values{
        fixed_text(run.state.RunTitle, 80), fixed_text(o.SER, 15),
        static_cast<long long>(o.BEGOB),    X11Run::short_year(o.BEGYR),
        static_cast<long long>(o.LSTOB),    X11Run::short_year(o.LSTYR)};
    for (const std::string& word : w)
        values.emplace_back(word);
    run.write(
        out,
        "(47X,'THIS SERIES RUN ',22X,/,'SERIES TITLE- ',A80,'  SERIES NO. ',A15,/,45X,'PERIOD "
        "COVERED- ',I2,'/',I2,' TO ',I2,'/',I2,/,/,36X,'TYPE OF RUN - ',3A4,A3,5A4,/,42X,2A4,"
        "' PRINTOUT.',1X,2A4,' CHARTS.')",
        values);
    // Done before the line on prior weights, which tests for 4 to choose between "WITH" and
    // "WITHOUT".
    if (c.LengthOfMonth == 1) c.LengthOfMonth = 4;
    if (c.PriorWeightsGiven) {
        run.write(out,
                  "(28X,'PRIOR TRADING DAY ADJUSTMENT WITH',A3,' LENGTH OF MONTH ADJUSTMENT.')",
                  {c.LengthOfMonth == 4 ? "   " : "OUT"});
    }
    const bool applied = c.TradingDayMode == 2 || c.TradingDayMode == 3;
    if (applied) {
        // Years before 2000 print as a literal "19" and two digits, so 1985 is passed as 85. From
        // 2000 on the other layout prints all four digits. The layout and the value are chosen by
        // the same test and must stay in step.
        const long long year =
            c.TradingDayStartYear < 2000 ? c.TradingDayStartYear - 1900 : c.TradingDayStartYear;
        run.write(
            out,
            c.TradingDayStartYear < 2000
                ? "(12X,'TRADING DAY REGRESSION COMPUTED STARTING 19',I2,' EXCLUDING IRREGULAR "
                  "VALUES OUTSIDE ',F3.1,'-SIGMA LIMITS.')"
                : "(12X,'TRADING DAY REGRESSION COMPUTED STARTING ',I4,' EXCLUDING IRREGULAR "
                  "VALUES OUTSIDE ',F3.1,'-SIGMA LIMITS.')",
            {year, 2.5});
        const long long apply =
            c.TradingDayApplyYear < 2000 ? c.TradingDayApplyYear - 1900 : c.TradingDayApplyYear;
        const bool significant = c.TradingDayMode == 3;
        // The words " IF SIGNIFICANT." are cut into four pieces of four characters to fit 4A4;
        // blanks fill the same fields when there is no condition.
        run.write(out,
                  c.TradingDayApplyYear < 2000
                      ? "(29X,'TRADING DAY REGRESSION ESTIMATES APPLIED STARTING 19',I2,4A4)"
                      : "(29X,'TRADING DAY REGRESSION ESTIMATES APPLIED STARTING ',I4,4A4)",
                  {apply, significant ? " IF " : "    ", significant ? "SIGN" : "    ",
                   significant ? "IFIC" : "    ", significant ? "ANT." : "    "});
    } else {
        run.write(out, "(38X,'TRADING DAY REGRESSION ESTIMATES NOT APPLIED.')");
    }
    if (c.HolidayMode == 1) {
        run.write(out, "(41X,'PRIOR HOLIDAY ADJUSTMENT FACTORS ESTIMATED FOR:')");
        if (c.EasterAdjustment) run.write(out, "(45X,'- EASTER')");
        if (c.LaborThanksgivingMode == 1)
            run.write(out, "(45X,'- LABOR DAY',/,45X,'- THANKSGIVING')");
        if (c.LaborThanksgivingMode == 2) {
            run.write(out,
                      "(45X,'- LABOR DAY (APPLIED IF F-TEST SIGNIFICANT)',/,45X,'- THANKSGIVING "
                      "(APPLIED IF F-TEST SIGNIFICANT)')");
        }
    }
    run.write(out, "(31X,'SIGMA LIMITS FOR GRADUATING EXTREME VALUES ARE ',F3.1,' AND ',F3.1)",
              {static_cast<double>(o.SIGLIM[0]), static_cast<double>(o.SIGLIM[1])});
    bool any_filter = false;
    std::vector<FormatValue> names;
    for (int f : c.SeasonalFilter) {
        // One filter other than the default is enough to print the line, and the default periods
        // then show as blanks in it. With all at the default there is no line.
        any_filter = any_filter || f != 0;
        names.emplace_back(kMonthlyFilterNames[f]);
    }
    if (any_filter) {
        run.write(out,
                  "(15X,'MOVING AVERAGES FOR SEASONAL FACTOR CURVES- J   F   M   A   M   J   J   "
                  "A   S   O   N   D',/,58X,12A4)",
                  names);
    }
    if (c.TrendFilter == 0) {
        // The default is turned into code 4 without a line in the banner. The name table below has
        // places 0 to 3, so this test must see the code as CheckOptions left it.
        c.TrendFilter = 4;
    } else {
        static const char* const terms[] = {"", " 9", "13", "23"};
        run.write(out,
                  "(25X,'MOVING AVERAGE FOR THE VARIABLE TREND CYCLE ROUTINE- ',A2,'-TERM "
                  "HENDERSON')",
                  {terms[c.TrendFilter]});
    }
    std::vector<FormatValue> summary{fixed_text(o.SER, 15), static_cast<long long>(o.BEGOB),
                                     X11Run::short_year(o.BEGYR), static_cast<long long>(o.LSTOB),
                                     X11Run::short_year(o.LSTYR)};
    // The first eleven words suffice, as this one-line summary does not mention the charts.
    for (std::size_t k = 0; k < 11; ++k)
        summary.emplace_back(w[k]);
    run.write(out, "(6X,A15,2X,I2,'/',I2,' - ',I2,'/',I2,2X,3A4,A3,5A4,2X,2A4,' PRINTOUT')",
              summary);
    // Reported and switched off, not rejected: the run goes on, and the later test of HolidayMode
    // skips HolidayPass.
    if (c.HolidayMode == 1 && c.AdditiveFlag) {
        run.write(out,
                  "('   HOLIDAY ADJUSTMENT OPTION CAN ONLY BE USED WITH A ','MULTIPLICATIVE "
                  "ADJUSTMENT.',/,'   HOLIDAY OPTION ','IS TURNED OFF FOR THIS RUN.')");
        c.HolidayMode = 0;
    }
}

// Unlike the monthly banner it changes no codes. The heading is one layout, and its values must
// follow the order of the fields there.
void print_quarterly_banner(X11Run& run) {
    std::ostream& out = run.printout();
    RunOptions& o = run.options;
    DerivedCodes& c = run.codes;
    static const char* const quarters[] = {"1ST", "2ND", "3RD", "4TH"};
    static const char* const levels[] = {" SHORT", "STNDRD", "  LONG", "  FULL"};
    // A quarter outside 1 to 4 prints as stars instead of reading past the table.
    auto quarter = [](int q) { return std::string(q >= 1 && q <= 4 ? quarters[q - 1] : "***"); };
    // A year from 2000 on is written whole where the layout writes "19" and two digits.
    const bool whole = o.BEGYR >= 2000 || o.LSTYR >= 2000;
    auto year = [whole](int y) -> FormatValue {
        if (!whole) return static_cast<long long>(y - 1900);
        return X11Run::century_year(y);
    };
    const std::string layout =
        std::string("('1',40X,'QUARTERLY SEASONAL ADJUSTMENT PROGRAM',/,52X,'QUORIN PROJECT',/,") +
        "44X,'ECONOMIC TIME-SERIES PACKAGE',/,50X,'SEPTEMBER 1, 1987 ',/,/," +
        "10X,'SERIES TITLE- ',A80,/,10X,'SERIES NO.  ',A15,/," +
        (whole ? "10X,'PERIOD COVERED- ',A3,' QUAR,',A4,' TO ',A3,' QUAR,',A4,/,"
               : "10X,'PERIOD COVERED- ',A3,' QUAR,19',I2,' TO ',A3,' QUAR,19',I2,/,") +
        "10X,'TYPE OF RUN - ',A14,1X,A19,/,10X,A6,' PRINTOUT',/," +
        "10X,'SIGMA LIMITS FOR GRADUATING EXTREME VALUES ARE ',F3.1,' AND ',F3.1)";
    run.write(
        out, layout,
        {fixed_text(run.state.RunTitle, 80), fixed_text(o.SER, 15), quarter(o.BEGOB), year(o.BEGYR),
         quarter(o.LSTOB), year(o.LSTYR), c.AdditiveFlag ? "      ADDITIVE" : "MULTIPLICATIVE",
         c.NoSeasonalAdjustment == 2 ? "SUMMARY MEASURES   " : "SEASONAL ADJUSTMENT",
         levels[c.PrintLevel], static_cast<double>(o.SIGLIM[0]), static_cast<double>(o.SIGLIM[1])});
    bool any_filter = false;
    std::vector<FormatValue> names;
    for (int q = 0; q < 4; ++q) {
        // The filter array has room for twelve periods; a quarterly run uses the first four.
        const int f = c.SeasonalFilter[static_cast<std::size_t>(q)];
        any_filter = any_filter || f != 0;
        names.emplace_back(kQuarterlyFilterNames[f]);
    }
    if (any_filter) {
        run.write(out,
                  "(15X,'MOVING AVERAGES FOR SEASONAL FACTOR CURVES- 1   2','   3   4',/,58X,4A4)",
                  names);
    }
}

}  // namespace

// Page 1 is the banner's own page, so the numbering starts here and later headings count on from
// it.
void PrintBanner(X11Run& run) {
    run.state.PageNumber = 1;
    if (run.program.monthly())
        print_monthly_banner(run);
    else
        print_quarterly_banner(run);
}

// Takes one series from command file to closed printout: options are read and checked, files
// opened, the series read, the work arrays given neutral factors, the banner printed and the
// adjustment run. Problems are reported and end in kRunRejected, or kSingularSystem for a singular
// matrix. Once the error file is open, every return goes through finish or StopOnSingularSystem,
// so that the files are closed and table storage is ended.
int RunSeasonalProgram(const ProgramTraits& program, const std::filesystem::path& folder,
                       std::ostream& console) {
    X11Run run(program, folder, console);
    // A rejected run must not leave an earlier execution's printout and table file behind
    // for the caller to load.
    remove_quietly(run.path_of(program.printout_file));
    remove_quietly(run.path_of(program.table_file));

    SetStartUpOptions(run.options);
    run.state.RunNumber = 1;
    auto command_text = read_file(run.path_of(program.command_file));
    // The error file is not open yet, so this exit writes to the console and returns directly,
    // without finish.
    if (!command_text) {
        console << "          " << program.stage << " COMMAND FILE  "
                << up_to_blank(program.command_file) << " DOES NOT EXIST\n";
        // Whoever started the program in the wrong folder learns which one it was.
        std::error_code ignored;
        const std::filesystem::path looked = std::filesystem::absolute(folder, ignored);
        // If the absolute path cannot be formed it comes back empty, and the folder is then shown
        // as it was given.
        console << "          LOOKED FOR IN " << (looked.empty() ? folder : looked).string()
                << "\n\n";
        PrintUsage(program, console);
        console << "Stop - Program terminated.\n";
        return kRunRejected;
    }
    // Truncation drops the messages of an earlier execution.
    run.error_file.open(run.path_of(program.error_file), std::ios::binary | std::ios::trunc);
    if (!run.error_file) {
        console << "          FILE " << program.error_file << " CANNOT BE OPENED FOR OUTPUT\n";
        console << "Stop - Program terminated.\n";
        return kRunRejected;
    }

    // Defaults and blank titles have to be in place before the command file is read, as its
    // entries are laid over them.
    ResetOptions(run.options, program);
    run.state.SeriesName = std::string(6, ' ');
    run.state.RunTitle = std::string(80, ' ');
    RecordReader command_records = RecordReader::from_text(*command_text);
    ReadCommandFile(run, command_records);
    // DRIVE is known only after the command file has been read, so this table file cannot be
    // removed together with the two above.
    if (!program.monthly()) {
        const std::string drive_file = drive_table_file(run);
        if (!drive_file.empty()) remove_quietly(run.path_of(drive_file));
    }
    // The count must still be positive at both tests below. A monthly run without prior weights
    // goes from 4 to 3 in CheckOptions and to 1 after ReadSeries, which just passes; one with
    // weights goes from 4 to 2. A quarterly run loses neither amount.
    run.state.PriorKind = 4;
    run.state.MessageCount = 0;

    CheckOptions(run);
    // At this many messages the run ends without the notice from ceases.
    if (run.state.MessageCount >= 31) return finish(run, kRunRejected);
    if (run.state.PriorKind <= 0) {
        ceases(run);
        return finish(run, kRunRejected);
    }

    if (run.options.NUMTBL > 0)
        SetUpTableStorage(run, run.codes.ReadFormat, run.codes.ReadFormatIsOwn);
    run.state.RunTitle = run.options.SER;
    run.printout_file.open(run.path_of(program.printout_file), std::ios::binary | std::ios::trunc);
    if (!run.printout_file) {
        // LogError gets a copy, so the run's own ResetCode stays as CheckOptions set it. As in
        // Checks, a result of 1 means that the limit is passed and no message is written.
        int state = run.codes.ResetCode;
        if (run.LogError(run.options.RESET, state) == 1) return finish(run, kRunRejected);
        run.error("(10X,'FILE ',A,' CANNOT BE OPENED FOR OUTPUT')",
                  {std::string(program.printout_file)});
        ceases(run);
        return finish(run, kRunRejected);
    }
    // Raised only after the stream has opened, because finish and StopOnSingularSystem decide by
    // this flag whether to close it.
    run.printout_open = true;

    auto data_text = read_file(run.path_of(program.data_file));
    if (!data_text) {
        int state = run.codes.ResetCode;
        if (run.LogError(run.options.RESET, state) == 1) return finish(run, kRunRejected);
        run.error("(10X,'DATA FILE ',1X,A,' DOES NOT EXIST')", {std::string(program.data_file)});
        ceases(run);
        return finish(run, kRunRejected);
    }
    RecordReader data = RecordReader::from_text(*data_text);
    if (up(run.options.REWIND) == 'Y') data.rewind();

    if (!ReadSeries(run, data)) return finish(run, kRunRejected);
    if (program.monthly()) run.state.PriorKind -= 2;
    if (run.state.PriorKind < 1) {
        run.write(run.error_file, "(/,48X,'SERIES REJECTED')");
        ceases(run);
        return finish(run, kRunRejected);
    }

    WorkArrays& a = run.arrays;
    // The factor that changes nothing: 0 where components are added, 100 per cent where they are
    // multiplied.
    const double neutral = run.codes.AdditiveFlag ? 0.0 : 100.0;
    for (int p = a.FirstObs; p <= a.LastObs; ++p) {
        const auto k = static_cast<std::size_t>(p);
        // The adjusted series start as copies of the original, so they hold usable values even
        // when no prior adjustment is made.
        a.PriorAdjustedOriginal[k] = a.OriginalSeries[k];
        a.PriorAdjustedSeries[k] = a.OriginalSeries[k];
        a.PriorMonthlyFactors[k] = neutral;
        a.PriorTradingDayFactors[k] = neutral;
        a.TradingDayFactors[k] = neutral;
        if (run.codes.HolidayMode == 0) a.HolidayFactors[k] = neutral;
    }

    // Must stay ahead of the adjustment, since the monthly banner settles codes that HolidayPass
    // and the steps after it depend on.
    PrintBanner(run);
    if (program.monthly()) {
        for (std::size_t d = 0; d < 7; ++d)
            run.codes.PriorDailyWeights[d] = static_cast<double>(run.options.PTDWT[d]);
    }
    console << "\n     " << program.stage << " IS NOW EXECUTING . . . "
            << (program.monthly() ? "" : " ") << run.state.RunTitle << '\n';

    // Kept as a callable so that the sliding spans driver can be handed the same sequence that an
    // ordinary run calls directly. In it the holiday pass precedes the prior adjustment, and both
    // precede the decomposition. It holds references to locals, so it must not be kept beyond this
    // function.
    const auto printedRun = [&run, &program] {
        if (program.monthly()) {
            // The prior tables are part A.
            run.print.CurrentPart = 4;
            if (run.codes.HolidayMode == 1) HolidayPass(run);
            PriorAdjustment(run);
        }
        return DecomposeSeries(run);
    };
    const bool adjusted =
        run.codes.SlidingSpansMode != 0 ? RunSpanAdjustments(run, printedRun) : printedRun();
    // Either route returns false for a singular system, and the run then leaves without reporting
    // stored tables.
    if (!adjusted) return StopOnSingularSystem(run);
    if (run.options.NUMTBL > 0) {
        for (int entry = 0; entry < run.options.NUMTBL; ++entry) {
            // A result of 2 rejects the run even though the adjustment itself is done, and finish
            // then ends table storage as not completed.
            if (ReportStoredTable(run, entry) == 2) return finish(run, kRunRejected);
        }
    }
    console << "     " << program.stage << " RUN FOR " << run.state.RunTitle << " COMPLETED.\n\n\n";
    ++run.state.RunNumber;
    return finish(run, kRunCompleted);
}

}  // namespace quorin::seasonal
