// Series input: the search through the data file's record groups and the value checks.
#include "seasonal/series_input.h"

#include <algorithm>

namespace quorin::seasonal {

namespace {

// What the search made of the last record it judged. A later record overrides the state left by an
// earlier one, and end_of_search picks its message from whatever state remains.
enum class Search { found = 0, other_series = 1, other_year = 2 };

// Writes a layout by means of a layout, for counts known only at run time: quoted pieces come out
// as text and the numbers fall between them. A file name of 9 characters turns A',I2,' into A 9.
// Only the first record written is returned.
std::string built(std::string_view layout, std::initializer_list<FormatValue> values) {
    return Format::of(layout).write(std::vector<FormatValue>(values)).at(0);
}

// The message of a failed read; false when the series' limit was passed.
bool log_and_write(X11Run& run, std::string_view layout,
                   std::initializer_list<FormatValue> values) {
    // LogError works on a local copy of the code. When it returns 1, ResetCode stays as it was and
    // no message is written.
    int state = run.codes.ResetCode;
    if (run.LogError(run.options.RESET, state) == 1) return false;
    run.codes.ResetCode = state;
    run.error(layout, values);
    return true;
}

// Reached when the file runs out before the record for LSTYR was stored; year is the one still
// looked for. With records for 1985, 1987 and 1988 the state is other_year and the message names
// 1986. With 1985 to 1987 the state is found and the message names 1988.
bool end_of_search(X11Run& run, Search state, int year) {
    const std::string name(up_to_blank(run.program.data_file));
    const long long width = static_cast<long long>(name.size());
    std::string layout;
    if (state == Search::other_series) {
        layout = built("('(10X,A',I2,',14H SEARCHED FOR ,A6,18H, SERIES NOT ','FOUND)')", {width});
        return log_and_write(run, layout, {name, run.state.SeriesName});
    }
    // A year from 2000 on is written whole where the message writes "19" and two digits.
    if (state == Search::other_year) {
        layout =
            year < 2000
                ? built(
                      "('(10X,A',I2,',14H SEARCHED FOR ,A6,13H, DATA FOR 19',',I2,10H NOT FOUND)')",
                      {width})
                : built("('(10X,A',I2,',14H SEARCHED FOR ,A6,11H, DATA FOR ',',I4,10H NOT FOUND)')",
                        {width});
    } else {
        layout = year < 2000 ? built(
                                   "('(10X,A',I2,',14H SEARCHED FOR ,A6,22H, REQUESTED ','DATA TO "
                                   "19,I2,10H NOT FOUND)')",
                                   {width})
                             : built(
                                   "('(10X,A',I2,',14H SEARCHED FOR ,A6,20H, REQUESTED ','DATA TO "
                                   ",I4,10H NOT FOUND)')",
                                   {width});
    }
    const long long shown = year < 2000 ? year - 1900 : year;
    return log_and_write(run, layout, {name, run.state.SeriesName, shown});
}

// Walks the file once, one record group a turn, each holding a year of values, the year and a
// six-character name. Records of other series or years are passed over, but the series' own years
// must stand in ascending order because the file is not rewound.
bool read_standard(X11Run& run, RecordReader& data) {
    const int periods = run.program.periods;
    const Format format = Format::of(run.codes.ReadFormat);
    std::vector<ReadItem> items(static_cast<std::size_t>(periods),
                                ReadItem{ReadItem::Kind::real, 0});
    items.push_back({ReadItem::Kind::integer, 0});
    items.push_back({ReadItem::Kind::text, 6});
    auto& series = run.arrays.OriginalSeries;
    int year = run.options.BEGYR;
    // Slot 1 is the first period of BEGYR, so whole years are stored even when the series starts
    // later: a start in April has FirstObs 4 while its record still fills slots 1 to 12.
    int k = 1;
    Search state = Search::found;
    for (;;) {
        ReadOutcome outcome = format.read(data, items);
        if (outcome.status == ReadStatus::error) {
            return log_and_write(run, "(10X,'ERROR WHILE READING ',A80)",
                                 {fixed_text(run.program.data_file, 80)});
        }
        if (outcome.status == ReadStatus::end_of_file) return end_of_search(run, state, year);
        // The values are stored before name and year are checked. Since k moves on only at a
        // match, the next record overwrites those of a rejected one.
        for (int p = 0; p < periods; ++p) {
            const auto index = static_cast<std::size_t>(k + p);
            if (index < series.size())
                series[index] = std::get<double>(outcome.values[static_cast<std::size_t>(p)]);
        }
        const long long read_year =
            std::get<long long>(outcome.values[static_cast<std::size_t>(periods)]);
        const std::string& ident =
            std::get<std::string>(outcome.values[static_cast<std::size_t>(periods) + 1]);
        if (ident != run.state.SeriesName) {
            state = Search::other_series;
            continue;
        }
        if (state == Search::other_series) state = Search::found;
        // The file's two-column year is the year within the series' window of at most 30
        // years, so its last two digits name it.
        if (((read_year % 100) + 100) % 100 != year % 100) {
            state = Search::other_year;
            continue;
        }
        state = Search::found;
        // Tested before the step to the next year, so the record for LSTYR is kept and the rest of
        // the file is left unread.
        if (year >= run.options.LSTYR) return true;
        k += periods;
        ++year;
    }
}

// Takes the whole series in one format read, without any check of name or year. The values are
// copied after both failure checks, so a failed read leaves OriginalSeries untouched.
bool read_own(X11Run& run, RecordReader& data) {
    const int first = run.arrays.FirstObs;
    const int last = run.arrays.LastObs;
    const auto format = Format::parse(run.codes.ReadFormat);
    ReadOutcome outcome;
    if (!format) {
        outcome.status = ReadStatus::error;
    } else {
        std::vector<ReadItem> items(static_cast<std::size_t>(last - first + 1),
                                    ReadItem{ReadItem::Kind::real, 0});
        outcome = format->read(data, items);
    }
    if (outcome.status == ReadStatus::error) {
        return log_and_write(run, "(10X,'ERROR WHILE READING ',A80)",
                             {fixed_text(run.program.data_file, 80)});
    }
    if (outcome.status == ReadStatus::end_of_file) {
        return log_and_write(run, "(10X,'END OF FILE ENCOUNTERED WHILE READING ',A80)",
                             {fixed_text(run.program.data_file, 80)});
    }
    for (int p = first; p <= last; ++p)
        run.arrays.OriginalSeries[static_cast<std::size_t>(p)] =
            std::get<double>(outcome.values[static_cast<std::size_t>(p - first)]);
    return true;
}

}  // namespace

std::string BuildReadFormat(const RunOptions& options, const ProgramTraits& program) {
    const std::string fmt = fixed_text(options.FMT, 30);
    const auto d = static_cast<long long>(options.INDEC);
    // For an all-blank FMT the search gives npos, and npos + 1 wraps to 0, which leaves trimmed
    // empty.
    const std::string trimmed = fmt.substr(0, fmt.find_last_not_of(' ') + 1);
    if (trimmed.empty()) return {};
    if (fmt == fixed_text("1", 30)) {
        return program.monthly() ? built("('(12F6.',I1,',I2,A6)         ') ", {d})
                                 : built("('(4F18.',I1,',I2,A6)')", {d});
    }
    if (fmt == fixed_text("2", 30)) {
        return program.monthly() ? built("('(6F12.',I1,',/,6F12.',I1,',I2,A6)')", {d, d})
                                 : built("('(4F12.',I1,',24X,I2,A6)')", {d});
    }
    return trimmed;
}

void CheckPositive(X11Run& run, int position) {
    if (position == 0) {
        run.error(run.program.monthly()
                      ? "(10X,'SWITCHED TO ADDITIVE ADJUSTMENT DUE TO NEGATIVE',' DATA VALUES')"
                      : "(10X,'SWITCHING TO ADDITIVE ADJUSTMENT DUE TO ','NEGATIVE DATA VALUES')");
        return;
    }
    const auto period = static_cast<long long>(run.period_of(position));
    const FormatValue year = X11Run::short_year(run.year_of(position));
    if (run.program.monthly()) {
        run.write(run.error_file, "(10X,'THE ',A6,' FOR ',I2,'/',I2,' IS ZERO OR NEGATIVE')",
                  {" DATA ", period, year});
    } else {
        run.write(run.error_file, "(10X,'THE DATA FOR ',I2,'/',I2,' IS ZERO OR NEGATIVE')",
                  {period, year});
    }
}

bool ReadSeries(X11Run& run, RecordReader& data) {
    const bool ok = run.codes.ReadFormatIsOwn ? read_own(run, data) : read_standard(run, data);
    if (!ok) return false;
    // A rejected series also comes back as true, so PriorKind is what keeps its incomplete values
    // out of the check below.
    if (run.state.PriorKind <= 0 || run.codes.AdditiveFlag != 0) return true;
    bool any = false;
    for (int p = run.arrays.FirstObs; p <= run.arrays.LastObs; ++p) {
        if (run.arrays.OriginalSeries[static_cast<std::size_t>(p)] <= 0) {
            CheckPositive(run, p);
            any = true;
        }
    }
    // The switch waits for the end of the loop, so each bad value gets its line before the single
    // switch message.
    if (any) {
        run.codes.AdditiveFlag = 1;
        run.state.ErrorsFound = true;
        CheckPositive(run, 0);
    }
    return true;
}

}  // namespace quorin::seasonal
