// The writers of EXPORT: PRN in columns and in rows, DIF tables in both layouts, TSD card
// images and XOF/XNC keyword blocks. Each writes the series handed to it at the current
// session frequency into the command's output; choosing and reading the series is
// interchange_command.cpp's.
#include "datacmd/export_writers.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "datacmd/interchange.h"
#include "kernel/command_state.h"
#include "kernel/dates.h"
#include "kernel/messages.h"
#include "kernel/settings.h"

namespace quorin {

namespace {

// Lets series of different spans share one table: a period before the series starts or after it
// ends reads as NA, and series.at is called only for periods the series holds.
double Value(const export_series_type& series, std::int32_t period) {
    if (period < series.first || period > series.last) return NA;
    return series.at(period);
}

std::string Quoted(std::string_view text) {
    std::string out = "\"";
    out.append(text);
    out.push_back('"');
    return out;
}

}  // namespace

// ---- PRN ---------------------------------------------------------------------------------

void WritePrnColumns(export_state_type& state, const std::vector<export_series_type>& table) {
    const export_options_type& o = *state.options;
    export_output_type& out = state.out;
    if (!o.NONAME) {
        // With NODATE the first name opens the line, so the separator goes before an item only
        // when another one precedes it.
        bool first_item = true;
        if (!o.NODATE) {
            out.Put(Quoted("DATE"));
            first_item = false;
        }
        for (const export_series_type& series : table) {
            if (!first_item) out.Put(state.separator);
            out.Put(Quoted(TrimmedName(series.name)));
            first_item = false;
        }
        out.EndLine();
    }
    // The rows run over the session range, not the range of a series. Value fills the periods a
    // series lacks, so the rows keep the same number of columns.
    for (std::int32_t t = state.first; t <= state.last; ++t) {
        if (!o.NODATE) out.Put(WriteExportDate(t));
        for (const export_series_type& series : table) {
            out.Put(state.separator);
            out.Put(PrnValueText(state, Value(series, t)));
        }
        out.EndLine();
    }
}

void WritePrnRow(export_state_type& state, const export_series_type& series) {
    const export_options_type& o = *state.options;
    export_output_type& out = state.out;
    // The date line belongs to the whole output but is written here, by the call for the first
    // series. first_series_done lives in the state and keeps later calls from writing it again.
    if (!state.first_series_done && !o.NODATE) {
        if (!o.NONAME) out.Put(Quoted("NAME"));
        for (std::int32_t t = state.first; t <= state.last; ++t) {
            out.Put(state.separator);
            out.Put(WriteExportDate(t));
        }
        out.EndLine();
    }
    // Set with NODATE as well, when no date line was written.
    state.first_series_done = true;
    if (!o.NONAME) {
        const std::string name = Quoted(NameToFirstBlank(series.name));
        out.Put(name);
        if (o.TABS) {
            out.Put('\t');
        } else if (name.size() < 17) {
            // Without TABS the values start at a fixed column: 17 is a 15-character name plus its
            // two quotes. GDP takes 5 columns quoted and gets 12 blanks.
            out.Put(std::string(17 - name.size(), ' '));
        }
    }
    for (std::int32_t t = state.first; t <= state.last; ++t) {
        if (t != state.first) out.Put(state.separator);
        out.Put(PrnValueText(state, Value(series, t)));
    }
    out.EndLine();
}

// ---- DIF ---------------------------------------------------------------------------------

namespace {

void DifLine(export_output_type& out, std::string_view text) {
    out.Put(text);
    out.EndDifLine();
}

// A header item takes three lines: the topic, a 0 with the count, and an empty string. VECTORS
// with 4 gives the lines VECTORS, 0,4 and "".
void DifHeaderItem(export_output_type& out, std::string_view topic, std::int64_t value) {
    DifLine(out, topic);
    DifLine(out, "0," + std::to_string(value));
    DifLine(out, "\"\"");
}

// Type -1 marks a control item instead of a cell: BOT opens a tuple and EOD closes the data.
void DifSpecial(export_output_type& out, std::string_view word) {
    DifLine(out, "-1,0");
    DifLine(out, word);
}

void DifString(export_output_type& out, std::string_view text) {
    DifLine(out, "1,0");
    DifLine(out, Quoted(text));
}

// Type 0 carries the number on its first line, and the V on the second says that the number is
// valid.
void DifNumber(export_output_type& out, std::string_view number) {
    DifLine(out, "0," + std::string(number));
    DifLine(out, "V");
}

void DifValue(export_state_type& state, double value) {
    if (IsMissingValue(value)) {
        // A missing value stays a numeric cell, so the tuple keeps its length. NA on the second
        // line tells the reader to ignore the 0 on the first.
        DifLine(state.out, "0,0");
        DifLine(state.out, "NA");
    } else {
        DifNumber(state.out, DifValueText(state, value));
    }
}

}  // namespace

void WriteDifTable(export_state_type& state, const std::vector<export_series_type>& table) {
    const export_options_type& o = *state.options;
    export_output_type& out = state.out;
    // Widened to 64 bits before the subtraction, so a wide range cannot overflow. Periods 10 to 12
    // give 3.
    const std::int64_t periods = std::int64_t{state.last} - state.first + 1;
    DifHeaderItem(out, "TABLE", 1);
    // VECTORS is the number of cells in each tuple and TUPLES the number of BOT groups, so both
    // must follow the same NODATE and NONAME tests as the loops below. Two series over three
    // periods, with dates and names, give 3 vectors and 4 tuples.
    DifHeaderItem(out, "VECTORS", static_cast<std::int64_t>(table.size()) + (o.NODATE ? 0 : 1));
    DifHeaderItem(out, "TUPLES", periods + (o.NONAME ? 0 : 1));
    DifHeaderItem(out, "DATA", 0);
    if (!o.NONAME) {
        DifSpecial(out, "BOT");
        if (!o.NODATE) DifString(out, "DATE");
        for (const export_series_type& series : table)
            DifString(out, TrimmedName(series.name));
    }
    for (std::int32_t t = state.first; t <= state.last; ++t) {
        DifSpecial(out, "BOT");
        if (!o.NODATE) DifNumber(out, WriteExportDate(t));
        for (const export_series_type& series : table)
            DifValue(state, Value(series, t));
    }
    DifSpecial(out, "EOD");
}

// Writes a DIF table turned on its side, one series to a tuple and one call to a series. The first
// call also writes the header and the date tuple. The header promises state.selected series before
// they are written, so a caller that ends up with fewer must finish with PadDifTuples. NODATE and
// NONAME are not consulted here.
void WriteDifTuple(export_state_type& state, const export_series_type& series) {
    export_output_type& out = state.out;
    if (!state.first_series_done) {
        const std::int64_t periods = std::int64_t{state.last} - state.first + 1;
        DifHeaderItem(out, "TABLE", 1);
        // One cell more than there are periods, for the name that opens each tuple. TUPLES
        // likewise has one more than the series, for the dates.
        DifHeaderItem(out, "VECTORS", periods + 1);
        DifHeaderItem(out, "TUPLES", std::int64_t{state.selected} + 1);
        DifHeaderItem(out, "DATA", 0);
        DifSpecial(out, "BOT");
        DifString(out, "DATE");
        for (std::int32_t t = state.first; t <= state.last; ++t)
            DifNumber(out, WriteExportDate(t));
        // The date tuple counts as the first, so tuples can be compared directly with the count
        // promised in the header.
        state.tuples = 1;
        state.first_series_done = true;
    }
    DifSpecial(out, "BOT");
    DifString(out, NameToFirstBlank(series.name));
    for (std::int32_t t = state.first; t <= state.last; ++t)
        DifValue(state, Value(series, t));
    ++state.tuples;
    // The call that completes the promised count also closes the data. With 3 series selected,
    // tuples reaches 4 after the third and EOD follows.
    if (state.tuples >= state.selected + 1) DifSpecial(out, "EOD");
}

// Call it only while tuples are still owed: it writes EOD even when the loop adds nothing, and
// WriteDifTuple has already written one once the count is full. It writes no header, so at least
// one series must have gone through WriteDifTuple before.
void PadDifTuples(export_state_type& state) {
    export_output_type& out = state.out;
    // The same width as in WriteDifTuple, periods plus the name cell: 10 to 12 gives 4.
    const std::int64_t vectors = std::int64_t{state.last} - state.first + 2;
    for (std::int64_t tuple = state.tuples; tuple < std::int64_t{state.selected} + 1; ++tuple) {
        DifSpecial(out, "BOT");
        for (std::int64_t v = 0; v < vectors; ++v)
            DifString(out, "");
    }
    DifSpecial(out, "EOD");
    state.tuples = state.selected + 1;
}

// ---- TSD ---------------------------------------------------------------------------------

namespace {

void PadTo(std::string& line, std::size_t columns) {
    if (line.size() < columns) line.append(columns - line.size(), ' ');
}

// The 8-character date field of a period: YYYYMMDD for daily and weekly data, else YYYYPP00.
std::string TsdDate(std::int32_t period) {
    const std::uint8_t kind = Settings.session.frequency_kind;
    period_date_type date;
    PeriodToDate(period, kind != FreqWEEKLY, date);
    char text[32];
    if (kind == FreqWEEKLY || kind == FreqDAILY) {
        // date.year counts from 1900, so 95 is printed as 1995.
        std::snprintf(text, sizeof text, "%04d%02d%02d", date.year + 1900, date.month, date.day);
    } else {
        // Periods that are not days or weeks give their number within the year and a day of 00:
        // the third quarter of 1995 is 19950300.
        std::snprintf(text, sizeof text, "%04d%02d00", date.notation_year + 1900, date.period);
    }
    return text;
}

// The frequency letter and the 7 columns of detail of a frequency code.
void TsdFrequency(std::int32_t code, char& letter, std::string& detail) {
    // Seven blanks from the start, so a frequency without detail still fills its columns on the
    // card.
    detail = "       ";
    auto day_flags = [&] {
        // Above 400 a code holds seven day bits, Sunday highest and Saturday lowest, and the flags
        // are written in that order. Code 462 leaves 62, which becomes 0111110, Monday to Friday.
        const int bits = code - 400;
        for (int i = 0; i < 7; ++i)
            detail[static_cast<std::size_t>(i)] = ((bits >> (6 - i)) & 1) != 0 ? '1' : '0';
    };
    switch (Settings.session.frequency_kind) {
        case FreqANNUAL:
            letter = 'A';
            break;
        case FreqSEMIANNUAL:
            letter = 'S';
            break;
        case FreqQUARTERLY:
            letter = 'Q';
            break;
        case FreqBIMONTHLY:
            letter = 'B';
            detail[0] = code == 701 ? '1' : '2';
            break;
        case FreqMONTHLY:
            letter = 'M';
            break;
        case FreqTENDAY:
            letter = 'T';
            break;
        case FreqLUNAR: {
            letter = 'L';
            char text[16];
            // The remainder is set to the right of the seven columns: 927 gives five blanks and
            // 27.
            std::snprintf(text, sizeof text, "%7d", code - 900);
            detail = text;
            break;
        }
        case FreqWEEKLY:
            letter = 'W';
            day_flags();
            break;
        case FreqDAILY:
            letter = 'D';
            day_flags();
            break;
        default:
            letter = '?';
            break;
    }
}

}  // namespace

// Writes two header cards and then the values, on cards of 80 columns. Unlike the PRN and DIF
// writers it covers the series' own range, so there are no periods to fill in around it.
void WriteTsdSeries(export_state_type& state, const export_series_type& series) {
    export_output_type& out = state.out;
    // The name is taken at its full 15 characters, not trimmed, because the label must start in
    // column 17. The 64 characters allowed to the label then end the card at column 80.
    std::string line(series.name.data(), 15);
    line.push_back(' ');
    line.append(series.label.substr(0, 64));
    PadTo(line, 80);
    out.Put(line);
    out.EndLine();

    // No source code is kept with a stored series: a blank one, blank first digit, second
    // digit 0 and number 0000.
    line.assign(16, ' ');
    line.append(series.source.substr(0, 16));
    PadTo(line, 32);
    // The low 16 bits hold a packed date: day in the lowest 5 bits, month in the next 4, years
    // since 1980 above them. 7791 is 15, 3 and 15, written as " 3/15/95".
    const std::uint32_t packed = static_cast<std::uint32_t>(series.date_stamp) & 0xFFFF;
    char stamp[16];
    std::snprintf(stamp, sizeof stamp, "%2u/%2u/%2u", (packed >> 5) & 15, packed & 31,
                  (1980 + (packed >> 9)) % 100);
    // Each part takes two columns, so the date is 8 characters long and the fields after it keep
    // their columns.
    line.append(stamp, 8);
    line.append("0000");
    line.append(TsdDate(series.first));
    line.append(TsdDate(series.last));
    char letter = '?';
    std::string detail;
    TsdFrequency(series.frequency, letter, detail);
    line.push_back(letter);
    line.append("  0");
    // These nine blanks bring the line to column 73, and the seven columns of detail end it at 80.
    // A change in the width of an earlier field moves all that follow.
    line.append(9, ' ');
    line.append(detail);
    PadTo(line, 80);
    out.Put(line);
    out.EndLine();

    const double missing = state.options->MISSING;
    std::string data;
    int on_line = 0;
    for (std::int32_t t = series.first; t <= series.last; ++t) {
        const double v = series.at(t);
        // The missing test is made on the stored double, before the value is rounded to single
        // precision. The MISSING number itself is written without that rounding.
        const double written =
            IsMissingValue(v) ? missing : static_cast<double>(static_cast<float>(v));
        data.append(ExponentField(written));
        if (++on_line == 5) {
            // Five values and 5 blanks fill a card, which counts on fields of 15 columns.
            data.append(5, ' ');
            out.Put(data);
            out.EndLine();
            data.clear();
            on_line = 0;
        }
    }
    // A last card with fewer than five values is padded to full width. After a multiple of five
    // nothing is left, and an empty range writes no value card.
    if (on_line > 0) {
        PadTo(data, 80);
        out.Put(data);
        out.EndLine();
    }
}

// ---- XOF and XNC -------------------------------------------------------------------------

namespace {

// The PERIOD word of a frequency code, empty when XOF has none.
std::string_view XofPeriodWord(std::int32_t code) {
    // The 4xx and 5xx codes are 400 plus day bits: 432 is Monday alone, 462 Monday to Friday, 463
    // adds Saturday and 527 has all seven. Other mixes of days, and the bimonthly and lunar codes,
    // have no word.
    switch (code) {
        case 100:
            return "1";
        case 600:
            return "2";
        case 200:
            return "4";
        case 300:
            return "12";
        case 800:
            return "36";
        case 432:
            return "MON";
        case 416:
            return "TUE";
        case 408:
            return "WED";
        case 404:
            return "THU";
        case 402:
            return "FRI";
        case 401:
            return "SAT";
        case 464:
            return "SUN";
        case 462:
            return "BUSDAY";
        case 463:
            return "SIXDAY";
        case 527:
            return "DAY";
        default:
            return {};
    }
}

}  // namespace

void WriteXofSeries(export_state_type& state, const export_series_type& series, bool comments) {
    export_output_type& out = state.out;
    out.Put("SERIES ");
    out.Put(std::string_view(series.name.data(), 15));
    out.EndLine();
    const std::string_view word = XofPeriodWord(series.frequency);
    if (word.empty()) {
        ReportCommandError("XOFFREQ");
        return;
    }
    out.Put("PERIOD ");
    out.Put(word);
    out.EndLine();

    period_date_type date;
    PeriodToDate(series.first, true, date);
    char start[48];
    const std::uint8_t kind = Settings.session.frequency_kind;
    if (kind == FreqANNUAL) {
        std::snprintf(start, sizeof start, "%4d", date.notation_year);
    } else if (kind == FreqDAILY) {
        // Daily data starts at a calendar date, 950315 for 15 March 1995, while the other
        // frequencies give a year and a period number from the notation fields.
        std::snprintf(start, sizeof start, "%2d%02d%02d", date.year, date.month, date.day);
    } else {
        // A weekly start keeps its own week, also week 53: the week numbers of this calendar
        // count the weeks that end in a year, so week 1 of the next year is another week.
        std::snprintf(start, sizeof start, "%2d %2d", date.notation_year, date.period);
    }
    out.Put("START ");
    out.Put(start);
    out.EndLine();

    if (comments && !series.label.empty()) {
        out.Put("COMMENT");
        out.EndLine();
        std::string line;
        for (char c : series.label) {
            // A backslash in the label stands for a line break and is not written itself: A\B
            // becomes the lines A and B;.
            if (c == '\\') {
                out.Put(line);
                out.EndLine();
                line.clear();
                continue;
            }
            line.push_back(c);
            if (line.size() == 80) {
                out.Put(line);
                out.EndLine();
                line.clear();
            }
        }
        // The semicolon ends the comment and is added even when the line is empty, so a label of
        // exactly 80 characters leaves it on a line of its own.
        line.push_back(';');
        out.Put(line);
        out.EndLine();
    }

    out.Put("DATA");
    out.EndLine();
    int on_line = 0;
    for (std::int32_t t = series.first; t <= series.last; ++t) {
        const double v = series.at(t);
        if (IsMissingValue(v)) {
            // 16 columns, the width of the blank and the number field in the other branch, so the
            // columns stay aligned.
            out.Put("              NA");
        } else {
            out.Put(' ');
            out.Put(ExponentField(v));
        }
        // The line is not ended after the last value, because the closing semicolon must follow on
        // the same line. With 8 values the break comes after the fourth but not after the eighth.
        if (++on_line == 4 && t != series.last) {
            out.EndLine();
            on_line = 0;
        }
    }
    out.Put(" ;");
    out.EndLine();
    // The second call leaves an empty line after the block.
    out.EndLine();
}

}  // namespace quorin
