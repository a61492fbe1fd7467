// The shared state of a seasonal adjustment run: the two programs' file sets, the message
// log, the page heading and the year fields of the printouts.
#include "seasonal/x11_run.h"

#include <ostream>

namespace quorin::seasonal {

// Holds what the stages of a run share: the traits of each program, the array sizes, the message
// log and helpers for headings and years. An X11Run keeps a reference to its traits, so the two
// traits objects are static and outlast the run. Messages and headings go through write, which
// turns a layout and its values into records; error and LogError also set the run's error flag.
const ProgramTraits& ProgramTraits::monthly_program() {
    static const ProgramTraits traits{
        12, "msadj.opt", "msadj.err", "msadj.dat", "msadj.out", "msadj.tbl", "Z-11.2", 49, 360, 36};
    return traits;
}

const ProgramTraits& ProgramTraits::quarterly_program() {
    // The values follow the member order of ProgramTraits, with the error file ahead of the data
    // file. The shortest series is 12 quarters, three years like the 36 months of the monthly
    // program.
    static const ProgramTraits traits{
        4, "qsadj.opt", "qsadj.err", "qsadj.dat", "qsadj.out", "qsadj.tbl", "Z-11E.2", 48, 125, 12};
    return traits;
}

// The limits 360 and 125 repeat max_last_obs of the traits and have to change with it. With the
// unused index 0, months get 361 series and 373 factor cells, quarters 126 and 130. Cells start at
// 0.0, not at kBlankCell.
WorkArrays::WorkArrays(int periods) {
    // Factor arrays hold a year ahead after the last observation.
    const auto series = static_cast<std::size_t>(periods == 12 ? 360 : 125) + 1;
    const auto factors = series + static_cast<std::size_t>(periods);
    for (auto* a : {&OriginalSeries, &PriorAdjustedOriginal, &PriorAdjustedSeries, &AdjustedSeries,
                    &ModifiedSeries, &TrendCycle, &SIRatios, &SeasonallyAdjustedSeries,
                    &IrregularSeries, &IrregularWeights, &FinalUnmodifiedSI, &ModifiedIrregular}) {
        a->assign(series, 0.0);
    }
    for (auto* a :
         {&SeasonalFactors, &TradingDayFactors, &CombinedFactors, &CombinedAdjustmentFactors,
          &PriorMonthlyFactors, &PriorTradingDayFactors, &HolidayFactors}) {
        a->assign(factors, 0.0);
    }
    YearSigmas.assign(series, 0.0);
}

char PrintContext::PartLetter(bool monthly) const {
    // The quarterly program has no part A: its parts run B, C, D, E, F.
    static constexpr char monthly_letters[] = {'B', 'C', 'D', 'A', 'E', 'F'};
    static constexpr char quarterly_letters[] = {'B', 'C', 'D', 'E', 'F', ' '};
    // Part 4 gives A for months and E for quarters. Part 6 has no quarterly letter and gives a
    // blank, as does a number out of range.
    if (CurrentPart < 1 || CurrentPart > 6) return ' ';
    return (monthly ? monthly_letters : quarterly_letters)[CurrentPart - 1];
}

X11Run::X11Run(const ProgramTraits& program_, std::filesystem::path folder_, std::ostream& console_)
    : program(program_), folder(std::move(folder_)), console(console_), arrays(program_.periods) {}

void X11Run::write(std::ostream& out, std::string_view layout,
                   std::initializer_list<FormatValue> values) {
    write(out, layout, std::vector<FormatValue>(values));
}

void X11Run::write(std::ostream& out, std::string_view layout,
                   const std::vector<FormatValue>& values) {
    // A value that is zero at the decimals shown carries no sign: the rounding noise of a
    // constant series would otherwise print as "-0.0" beside the zeros.
    for (const std::string& record : Format::of(layout).write(values, ZeroSign::unsigned_zero))
        out << record << '\n';
}

void X11Run::error(std::string_view layout, std::initializer_list<FormatValue> values) {
    write(error_file, layout, values);
    state.ErrorsFound = true;
}

int X11Run::LogError(char& resetChoice, int& resetState) {
    // A PriorKind above 0 means the header is still due; setting it to 0 makes later messages skip
    // it.
    if (state.PriorKind > 0) {
        state.PriorKind = 0;
        const std::string header =
            "(5X,'ERROR MESSAGES FOR " + std::string(program.stage) + " RUN ',I3,' : ')";
        write(error_file, header, {static_cast<long long>(state.RunNumber)});
        if (program.monthly()) {
            write(error_file, "(5X,' REJECT ',A6)", {state.SeriesName});
        } else {
            write(error_file, "(5X,' REJECT ',A15)", {fixed_text(options.SER, 15)});
        }
        state.ErrorsFound = true;
        if (resetChoice == 'Y' || resetState == 9) {
            resetChoice = 'N';
            resetState = 2;
        }
    }
    // The thirtieth call still returns 0; the thirty-first writes the closing line and returns 1.
    if (++state.MessageCount >= 31) {
        error("(10X,'ERROR MESSAGES FOR THIS SERIES DISCONTINUED')");
        return 1;
    }
    return 0;
}

// The 1 in the first column is the printer control for a new page. The page number is raised after
// printing, so on entry it must be the coming page's.
void X11Run::PrintPageHeading() {
    if (program.monthly()) {
        write(printout(), "('1',17X,A80,1X,'P.',I2,', SERIES ',A6)",
              {state.RunTitle, static_cast<long long>(state.PageNumber), state.SeriesName});
    } else {
        write(printout(), "('1',17X,A80,1X,'PAGE ',I2,', SERIES ',A15)",
              {state.RunTitle, static_cast<long long>(state.PageNumber),
               fixed_text(options.SER, 15)});
    }
    ++state.PageNumber;
}

std::string X11Run::century_year(int year) {
    if (year < 2000) return "19" + edit_integer(year - 1900, 2);
    return edit_integer(year, 4);
}

// 1985 gives the number 85, but 2005 gives the text 05, which keeps its leading zero.
FormatValue X11Run::short_year(int year) {
    if (year < 2000) return static_cast<long long>(year - 1900);
    return edit_integer(year % 100, 2, 2);
}

std::string fixed_text(std::string_view text, std::size_t n) {
    std::string s(text.substr(0, n));
    s.resize(n, ' ');
    return s;
}

// The result points into the given text, which must outlive it. Without a blank the whole text
// comes back; a leading blank gives an empty view.
std::string_view up_to_blank(std::string_view text) {
    return text.substr(0, std::min(text.find(' '), text.size()));
}

}  // namespace quorin::seasonal
