// IMPORT of TSD files: 80-column card images, per series two header lines and data lines of
// five 15-column values; every block carries its own frequency.
#include "datacmd/import_tsd.h"

#include <algorithm>
#include <string>
#include <vector>

#include "datacmd/interchange.h"
#include "kernel/command_state.h"
#include "kernel/dates.h"
#include "kernel/messages.h"
#include "kernel/object_lists.h"
#include "kernel/settings.h"

namespace quorin {

namespace {

// Reads series blocks one after another until the lines run out or an error occurs. For each block
// the two header lines are cut into fixed columns, the frequency letter and its detail become a
// numeric code, and the session is switched to that frequency before the block's dates are turned
// into periods, since that conversion depends on the session's settings. The data lines are then
// walked from the block's first period to its last, keeping the values inside the import range,
// and the series is stored. The first error reported is the one kept, and it ends the import.
bool Fail(std::string_view key) {
    if (CommandStatus == 1) ReportCommandError(key);
    return false;
}

// Digits only, a blank counting as 0.
bool NumericField(std::string_view line, std::size_t column, std::size_t width,
                  std::int32_t& value) {
    std::string_view field = LineField(line, column, width);
    // Places past the end of a short line count as blanks, and a blank is a 0 digit wherever it
    // stands: in a field of width 2, " 1" gives 1 but "1 " gives 10, and an empty field gives 0.
    value = 0;
    for (std::size_t i = 0; i < width; ++i) {
        const char c = i < field.size() ? field[i] : ' ';
        if (c == ' ') {
            value = value * 10;
        } else if (c >= '0' && c <= '9') {
            value = value * 10 + (c - '0');
        } else {
            return false;
        }
    }
    return true;
}

// Cuts trailing blanks only; leading ones stay part of the text.
std::string Trimmed(std::string_view text) {
    const std::size_t end = text.find_last_not_of(' ');
    return end == std::string_view::npos ? std::string() : std::string(text.substr(0, end + 1));
}

struct tsd_header {
    Name16 name = BlankName16;
    std::string label;
    std::string source;
    std::int32_t frequency = 0;
    std::int32_t start[3] = {};  // year, period or month, day
    std::int32_t end[3] = {};
};

bool ReadTsdHeader(import_state_type& state, const std::string& line1, tsd_header& header) {
    std::string name = Trimmed(LineField(line1, 1, 15));
    for (char& c : name)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (!UsableImportName(name, state.next_line)) return false;
    header.name = MakeName16(name);
    header.label = Trimmed(LineField(line1, 17, 64));
    std::string line2;
    // The result is false either way: BADFORMT is reported if the file simply ended after the
    // first header line, while an error already raised is left as it is.
    if (!TakeImportLine(state, line2, true)) return CommandStatus == 1 && Fail("BADFORMT");
    header.source = Trimmed(LineField(line2, 17, 16));
    std::int32_t number = 0;
    std::int32_t second_digit = 0;
    std::int32_t first_digit = 0;
    bool ok = NumericField(line2, 41, 4, number) && NumericField(line2, 45, 4, header.start[0]) &&
              NumericField(line2, 49, 2, header.start[1]) &&
              NumericField(line2, 51, 2, header.start[2]) &&
              NumericField(line2, 53, 4, header.end[0]) &&
              NumericField(line2, 57, 2, header.end[1]) &&
              NumericField(line2, 59, 2, header.end[2]) && NumericField(line2, 64, 1, second_digit);
    if (ok && LineField(line2, 62, 1) != " " && !LineField(line2, 62, 1).empty())
        ok = NumericField(line2, 62, 1, first_digit);
    if (!ok) return Fail("BADFORMT");
    const std::string_view letter = LineField(line2, 61, 1);
    const std::string_view detail = LineField(line2, 74, 7);
    // The first of the seven characters sets bit 6 and the last bit 0; anything but '1' counts as
    // off. "0111110" gives 32 + 16 + 8 + 4 + 2 = 62 with a count of 5, which makes frequency 462
    // under D.
    auto day_mask = [&](int& count) {
        int mask = 0;
        count = 0;
        for (std::size_t i = 0; i < 7; ++i) {
            if (i < detail.size() && detail[i] == '1') {
                mask |= 1 << (6 - i);
                ++count;
            }
        }
        return mask;
    };
    // A line too short to reach column 61 gives an empty view, read here as a blank, and so ends
    // in BADFREQ.
    switch (letter.empty() ? ' ' : letter[0]) {
        case 'A':
            header.frequency = 100;
            break;
        case 'S':
            header.frequency = 600;
            break;
        case 'Q':
            header.frequency = 200;
            break;
        case 'M':
            header.frequency = 300;
            break;
        case 'T':
            header.frequency = 800;
            break;
        case 'B': {
            std::int32_t month = 0;
            if (!NumericField(line2, 74, 1, month)) return Fail("BADFORMT");
            header.frequency = month == 1 ? 701 : 700;
            break;
        }
        case 'L': {
            std::int32_t phase = 0;
            // The number must stand at the right of its seven columns, as blanks after it count as
            // zeros: "      5" gives 905, "5      " reads as 5000000 and fails, and all blanks
            // give 900.
            if (!NumericField(line2, 74, 7, phase) || phase > 27) return Fail("BADFORMT");
            header.frequency = 900 + phase;
            break;
        }
        case 'W': {
            int count = 0;
            const int mask = day_mask(count);
            // A weekly block needs exactly one day marked; a daily one takes any number from 1 to
            // 7.
            if (count > 1) return Fail("WEEKLY1");
            if (count == 0) return Fail("BADFREQ");
            header.frequency = 400 + mask;
            break;
        }
        case 'D': {
            int count = 0;
            const int mask = day_mask(count);
            if (count == 0) return Fail("BADFREQ");
            header.frequency = 400 + mask;
            break;
        }
        default:
            return Fail("BADFREQ");
    }
    return true;
}

// A date of the block's frequency (the session's now) as its first or last period.
bool BlockDate(const std::int32_t (&fields)[3], bool start, std::int32_t& period) {
    const std::int32_t year = fields[0];
    if (year <= 1900 || year > 1900 + LastValidYear) return Fail("BADPER");
    // Must be read after block_frequency::Switch, or the fields would be checked against the wrong
    // frequency.
    const std::uint8_t kind = Settings.session.frequency_kind;
    period_date_type date;
    if (kind == FreqWEEKLY || kind == FreqDAILY) {
        // The month is checked first because DaysInMonth is called with it. DaysInMonth takes the
        // year less 1900, MakeDate the full year.
        if (fields[1] < 1 || fields[1] > 12 || fields[2] < 1 ||
            fields[2] > DaysInMonth(static_cast<std::int16_t>(year - 1900),
                                    static_cast<std::int16_t>(fields[1])))
            return Fail("BADFORMT");
        date = MakeDate(static_cast<std::int16_t>(year), static_cast<std::int16_t>(fields[1]),
                        static_cast<std::int16_t>(fields[2]));
    } else {
        const std::int32_t per_year =
            kind == FreqLUNAR ? 14 : std::max<std::int32_t>(1, Dates.periods_per_year);
        if (kind == FreqANNUAL) {
            // An annual block may leave the period blank or 0; the max below turns that into
            // period 1.
            if (fields[1] > 1) return Fail("BADFORMT");
        } else if (fields[1] < 1 || fields[1] > per_year) {
            return Fail("BADFORMT");
        }
        date.year = static_cast<std::int16_t>(year - 1900);
        date.notation_year = date.year;
        date.period = static_cast<std::int16_t>(std::max<std::int32_t>(1, fields[1]));
        date.kind = kind;
    }
    period = DateToPeriod(date, start);
    return CommandStatus == 1;
}

// The session's default series version, its first letter following the frequency.
Name16 BlockVersion(std::uint8_t session_kind) {
    // Works on a copy. The letter changes only if the version starts with that of the session's
    // own frequency; any other first letter is kept. The argument must therefore be the kind from
    // before the switch.
    Name16 version = Settings.session.default_versions[ObjectTypeSeries];
    if (version[0] == FrequencyLetter(session_kind))
        version[0] = FrequencyLetter(Settings.session.frequency_kind);
    return version;
}

bool ReadTsdBlock(import_state_type& state, const std::string& line1) {
    tsd_header header;
    if (!ReadTsdHeader(state, line1, header)) return false;
    block_frequency frequency(state);
    // Saved before Switch changes it, for BlockVersion below.
    const std::uint8_t session_kind = Settings.session.frequency_kind;
    if (!frequency.Switch(header.frequency)) return false;
    std::int32_t start = 0;
    std::int32_t end = 0;
    if (!BlockDate(header.start, true, start) || !BlockDate(header.end, false, end)) return false;
    import_series_type series;
    series.name = header.name;
    series.version = BlockVersion(session_kind);
    series.first = std::max(start, state.first);
    series.last = std::min(end, state.last);
    if (series.first > series.last) return Fail("BADPER");
    series.values.assign(static_cast<std::size_t>(series.last - series.first + 1), NA);
    // Starts at the block's first period, not at the first one wanted, because the data lines
    // begin there. For periods 1 to 12 with 4 to 8 wanted, the values come from the last two
    // fields of line one and the first three of line two.
    std::int64_t period = start;
    std::string line;
    // Runs to the end of the block even when the range ends sooner, so that the next line taken is
    // the next block's header.
    while (period <= end) {
        if (!TakeImportLine(state, line, true)) {
            if (CommandStatus != 1) return false;
            // The file ended before the block did: a value in range is missing.
            if (period <= series.last) return Fail("BADREAL");
            break;
        }
        for (std::size_t field = 0; field < 5 && period <= end; ++field, ++period) {
            // Fields outside the range are passed over unparsed, so their content cannot raise
            // BADREAL.
            if (period < series.first || period > series.last) continue;
            double value = 0.0;
            if (!ParseImportReal(LineField(line, 1 + 15 * field, 15), value, false))
                return Fail("BADREAL");
            series.at(static_cast<std::int32_t>(period)) = value;
        }
    }
    state.label = header.label;
    state.source = header.source;
    StoreImportedSeries(state, series);
    return CommandStatus == 1;
}

}  // namespace

void ImportTsd(import_state_type& state) {
    std::string line;
    while (CommandStatus == 1 && TakeImportLine(state, line, true)) {
        // Blank lines are skipped only between blocks; inside a block each line taken counts as a
        // header or data line.
        if (line.find_first_not_of(' ') == std::string::npos) continue;
        if (!ReadTsdBlock(state, line)) return;
    }
}

}  // namespace quorin
