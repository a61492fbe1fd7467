// IMPORT of XOF (and XNC) files: keyword blocks of SERIES, PERIOD, START, an optional
// COMMENT and DATA ended by a semicolon; every block carries its own frequency.
#include "datacmd/import_xof.h"

#include <algorithm>
#include <string>
#include <vector>

#include "datacmd/interchange.h"
#include "kernel/command_state.h"
#include "kernel/dates.h"
#include "kernel/messages.h"
#include "kernel/output.h"
#include "kernel/settings.h"

namespace quorin {

namespace {

// Reads XOF blocks one after another and hands each series with data to StoreImportedSeries.
// ImportXof finds the first line of a block and ReadXofSeries takes the rest from the shared
// import state, so the next block starts where the last one stopped. The helpers split lines into
// words, match keywords and turn the PERIOD and START words into a frequency and a first period.
// The session must be at the block's frequency before START is converted. An error ends the
// import, while a block without a value in the wanted range is reported and passed over.
constexpr std::size_t MaxXofWord = 19;

// Reports only while CommandStatus is still 1, so a caller may fail with BADXOF after Words has
// already reported BADDATA and the first message stands. The constant false lets callers report
// and return in one statement.
bool Fail(std::string_view key) {
    if (CommandStatus == 1) ReportCommandError(key);
    return false;
}

bool IsBlank(std::string_view line) {
    return line.find_first_not_of(' ') == std::string_view::npos;
}

// Words of a line: runs of non-blank characters, a semicolon counting as a blank when asked.
bool Words(std::string_view line, std::vector<std::string>& words, bool semicolon_blank) {
    // The vector is emptied first, so callers can reuse one for all lines. With semicolon_blank,
    // "1.5 NA;" gives the two words 1.5 and NA; without it the second word would be "NA;".
    words.clear();
    std::size_t i = 0;
    auto separator = [&](char c) { return c == ' ' || (semicolon_blank && c == ';'); };
    while (i < line.size()) {
        while (i < line.size() && separator(line[i]))
            ++i;
        if (i >= line.size()) break;
        const std::size_t start = i;
        while (i < line.size() && !separator(line[i]))
            ++i;
        // A run of 20 or more characters is an error and is not cut short. The words before it are
        // already in the vector, so the result must not be used after false.
        if (i - start > MaxXofWord) return Fail("BADDATA");
        words.emplace_back(line.substr(start, i - start));
    }
    return true;
}

// Compares at most eight characters of each side. A shorter keyword such as DATA or SERIES must
// therefore match the whole word, and a blank line matches nothing.
bool IsKeyword(const std::vector<std::string>& words, std::string_view keyword) {
    return !words.empty() && words[0].substr(0, 8) == keyword.substr(0, 8);
}

// False means that the lines ran out or that taking one failed; callers tell the two apart by
// CommandStatus.
bool NextNonBlankLine(import_state_type& state, std::string& line) {
    while (TakeImportLine(state, line, true))
        if (!IsBlank(line)) return true;
    return false;
}

// Matches a PERIOD word exactly, by its name or by its negative number: both TUE and -2 give code
// 416. An unknown word leaves the code untouched.
bool XofFrequency(std::string_view word, std::int32_t& code) {
    static constexpr struct {
        std::string_view word;
        std::string_view number;
        std::int32_t code;
    } table[] = {
        {"1", "", 100},         {"2", "", 600},         {"4", "", 200},      {"12", "", 300},
        {"36", "", 800},        {"MON", "-1", 432},     {"TUE", "-2", 416},  {"WED", "-3", 408},
        {"THU", "-4", 404},     {"FRI", "-5", 402},     {"SAT", "-6", 401},  {"SUN", "-7", 464},
        {"BUSDAY", "-15", 462}, {"SIXDAY", "-16", 463}, {"DAY", "-17", 527}, {"52", "", 52},
        {"53", "", 53},
    };
    for (const auto& row : table) {
        // Rows without a second spelling hold an empty number, which is kept out of the comparison
        // so that it can match no word.
        if (word == row.word || (!row.number.empty() && word == row.number)) {
            code = row.code;
            return true;
        }
    }
    return false;
}

// Accepts an optional sign and then digits alone. A lone sign, an empty word or a decimal point
// gives false.
bool SignedNumber(std::string_view word, std::int64_t& value) {
    bool minus = false;
    if (!word.empty() && (word[0] == '+' || word[0] == '-')) {
        minus = word[0] == '-';
        word.remove_prefix(1);
    }
    if (word.empty()) return false;
    value = 0;
    for (char c : word) {
        if (c < '0' || c > '9') return false;
        // The value is held at 1000000000 after each digit, so a word of any length stays within
        // 64 bits and is left to the range checks of StartPeriod.
        value = std::min<std::int64_t>(value * 10 + (c - '0'), 1000000000);
    }
    if (minus) value = -value;
    return true;
}

// The first period of the START numbers at the block's frequency (the session's now).
bool StartPeriod(const std::vector<std::string>& words, std::int32_t& period) {
    // False without a message is enough for bad numbers, since the caller turns it into BADXOF.
    std::vector<std::int64_t> numbers;
    for (std::size_t i = 1; i < words.size(); ++i) {
        std::int64_t n = 0;
        if (!SignedNumber(words[i], n)) return false;
        numbers.push_back(n);
    }
    if (numbers.empty()) return false;
    const std::uint8_t kind = Settings.session.frequency_kind;
    std::int64_t year = numbers[0];
    std::int64_t middle = 1;
    std::int64_t day = 0;
    if (kind == FreqDAILY) {
        // A daily start may be one packed number: 850115 splits into day 15, month 1 and year 85.
        // Otherwise three numbers are needed, as in 85 1 15.
        if (numbers.size() == 1 && year >= 299) {
            day = year % 100;
            middle = year / 100 % 100;
            year = year / 10000;
        } else if (numbers.size() >= 3) {
            middle = numbers[1];
            day = numbers[2];
        } else {
            return false;
        }
    } else if (kind != FreqANNUAL) {
        // Annual blocks need the year alone and keep middle at 1; the other frequencies below
        // daily need the period within the year as a second number.
        if (numbers.size() < 2) return false;
        middle = numbers[1];
    }
    // The year counts from 1900, as the addition in the daily branch shows. This check and the
    // ones below come before the casts to 16 bits, which would otherwise wrap large numbers.
    if (year < FirstValidYear || year > LastValidYear) return false;
    period_date_type date;
    if (kind == FreqDAILY) {
        if (middle < 1 || middle > 12) return false;
        if (day < 1 ||
            day > DaysInMonth(static_cast<std::int16_t>(year), static_cast<std::int16_t>(middle)))
            return false;
        date = MakeDate(static_cast<std::int16_t>(year + 1900), static_cast<std::int16_t>(middle),
                        static_cast<std::int16_t>(day));
    } else {
        // Weekly years may run to week 53. For the others periods_per_year sets the bound, held at
        // 1 or more so that period 1 is accepted.
        const std::int64_t per_year =
            kind == FreqWEEKLY ? 53 : std::max<std::int64_t>(1, Dates.periods_per_year);
        if (middle < 1 || middle > per_year) return false;
        date.year = static_cast<std::int16_t>(year);
        date.notation_year = date.year;
        date.period = static_cast<std::int16_t>(middle);
        date.kind = kind;
    }
    period = DateToPeriod(date, true);
    return CommandStatus == 1;
}

// The series name of a SERIES line: a token as PRN reads it.
bool SeriesName(std::string_view line, Name16& name) {
    // Steps over the keyword and the blanks after it; a line with nothing further gives false.
    std::size_t i = line.find_first_not_of(' ');
    i = line.find(' ', i);
    if (i == std::string_view::npos) return false;
    i = line.find_first_not_of(' ', i);
    if (i == std::string_view::npos) return false;
    std::string text;
    // A quoted name may hold blanks. Without a closing quote it runs to the end of the line.
    if (line[i] == '"') {
        const std::size_t close = line.find('"', i + 1);
        const std::size_t end = close == std::string_view::npos ? line.size() : close;
        text = std::string(line.substr(i + 1, end - i - 1));
    } else {
        std::size_t end = line.find(' ', i);
        if (end == std::string_view::npos) end = line.size();
        text = std::string(line.substr(i, end - i));
    }
    if (text.size() > 15) return Fail("BADDATA");
    if (text.empty()) return false;
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    name = MakeName16(text);
    return true;
}

// One block from its first line. False after an error.
bool ReadXofSeries(import_state_type& state, std::string line) {
    // The line is the caller's copy and is overwritten as the block is read.
    const double missing = state.options.MISSING;
    std::vector<std::string> words;
    if (!Words(line, words, false)) return false;
    if (IsKeyword(words, "GROUP")) {
        // Skips a GROUP block up to the line with its semicolon, which may be the GROUP line
        // itself. Lines that run out here or just after it end the import without an error.
        while (line.find(';') == std::string::npos)
            if (!TakeImportLine(state, line, true)) return CommandStatus == 1;
        if (!NextNonBlankLine(state, line)) return CommandStatus == 1;
        if (!Words(line, words, false)) return false;
    }
    Name16 name = BlankName16;
    if (!IsKeyword(words, "SERIES") || !SeriesName(line, name)) return Fail("BADXOF");
    if (!UsableImportName(std::string_view(name.data(), 15), state.next_line)) return false;

    if (!NextNonBlankLine(state, line) || !Words(line, words, false)) return Fail("BADXOF");
    std::int32_t code = 0;
    if (!IsKeyword(words, "PERIOD") || words.size() < 2 || !XofFrequency(words[1], code))
        return Fail("BADXOF");
    // The switch has to precede START, because StartPeriod reads its numbers by the session's
    // frequency.
    block_frequency frequency(state);
    if (!frequency.Switch(code)) return false;

    if (!NextNonBlankLine(state, line) || !Words(line, words, false)) return Fail("BADXOF");
    std::int32_t start = 0;
    if (!IsKeyword(words, "START") || !StartPeriod(words, start)) return Fail("BADXOF");

    if (!NextNonBlankLine(state, line) || !Words(line, words, true)) return Fail("BADXOF");
    std::string label;
    bool has_label = false;
    if (IsKeyword(words, "COMMENT")) {
        has_label = true;
        bool first_line = true;
        for (;;) {
            // Blank lines are taken here too, so they keep their place in the label.
            if (!TakeImportLine(state, line, true)) return Fail("BADXOF");
            const bool last = line.find(';') != std::string::npos;
            std::string text = line;
            text.erase(std::remove(text.begin(), text.end(), ';'), text.end());
            const std::size_t end = text.find_last_not_of(' ');
            text = end == std::string::npos ? std::string() : text.substr(0, end + 1);
            // Lines are joined by a backslash after their trailing blanks and semicolons are gone:
            // "GNP  " and "1982=100;" become "GNP\1982=100".
            if (!first_line) label.push_back('\\');
            label += text;
            first_line = false;
            if (last) break;
        }
        if (!NextNonBlankLine(state, line) || !Words(line, words, true)) return Fail("BADXOF");
        words.clear();  // the rest of the DATA line after a COMMENT block
    } else if (!words.empty()) {
        // Drops the leading keyword, so that values on the same line are read by the loop below.
        words.erase(words.begin());
    }

    import_series_type series;
    series.name = name;
    series.version = BlankName16;
    series.version[0] = FrequencyLetter(Settings.session.frequency_kind);
    series.first = std::max(start, state.first);
    // A last period one below the first marks the series as empty until a value is stored.
    series.last = series.first - 1;
    if (state.last >= series.first)
        series.values.reserve(static_cast<std::size_t>(state.last - series.first + 1));
    std::int64_t period = start;
    for (;;) {
        for (const std::string& word : words) {
            // The period advances for words outside the wanted range as well, which keeps the
            // later ones in place. With start 100 and state.first 103, three words are passed over
            // and the fourth becomes the first value.
            const std::int64_t p = period++;
            if (p < state.first || p > state.last) continue;
            double value = NA;
            if (word != "NA") {
                if (!ParseImportReal(word, value, false)) return Fail("BADXOF");
                // The file's MISSING number and the word NA both end as NA in the series.
                if (value == missing) value = NA;
            }
            series.values.push_back(value);
            series.last = static_cast<std::int32_t>(p);
        }
        // Tested after the line's values are stored, so those on the closing line count.
        if (line.find(';') != std::string::npos) break;
        if (!TakeImportLine(state, line, true)) return Fail("BADXOF");
        if (!Words(line, words, true)) return false;
    }
    if (series.last < series.first) {
        ReportMessage("NODATA");
        OutputString(TrimmedName(name));
        OutputChar('.');
        OutputChar(series.version[0]);
        EndOutputLine();
        return true;
    }
    if (has_label) {
        state.label = label;
    } else {
        // Clears the label, so that one from an earlier block is not given to this series.
        state.label.reset();
    }
    StoreImportedSeries(state, series);
    return CommandStatus == 1;
}

}  // namespace

void ImportXof(import_state_type& state) {
    std::string line;
    while (CommandStatus == 1 && NextNonBlankLine(state, line)) {
        if (!ReadXofSeries(state, line)) return;
    }
}

}  // namespace quorin
