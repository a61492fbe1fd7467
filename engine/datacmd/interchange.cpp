// IMPORT and EXPORT: options and the rules every format shares. The commands' flow between
// files and stored series is interchange_command.cpp; the formats' readers and writers are the
// import_* and export_writers units.
#include "datacmd/interchange.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <span>

#include "banks/object_bodies.h"
#include "banks/open_banks.h"
#include "banks/targets.h"
#include "datacmd/series_command.h"
#include "kernel/command_state.h"
#include "kernel/dates.h"
#include "kernel/engine_base.h"
#include "kernel/input_sources.h"
#include "kernel/keywords.h"
#include "kernel/machine.h"
#include "kernel/messages.h"
#include "kernel/number_text.h"
#include "kernel/object_lists.h"
#include "kernel/option_readers.h"
#include "kernel/options.h"
#include "kernel/output.h"
#include "kernel/series_pool.h"
#include "kernel/session.h"
#include "kernel/settings.h"

#include "banks/name_patterns.h"

namespace quorin {

interchange_unit_type Interchange;

namespace {

constexpr Key8 ImportFormatWords[] = {MakeKey8("DIF"), MakeKey8("PRN"), MakeKey8("TSD"),
                                      MakeKey8("XOF")};
constexpr Key8 ExportFormatWords[] = {MakeKey8("DIF"), MakeKey8("PRN"), MakeKey8("TSD"),
                                      MakeKey8("XOF"), MakeKey8("XNC")};

bool ReadsValues(const settings_request_type& request) {
    return request.kind == RequestSet || request.kind == RequestOptions;
}

}  // namespace

void DefineImportOptions(settings_request_type& request) {
    import_options_type& o = Interchange.import_options;
    SettingChoice(request, MakeKey8("FORMAT"), o.FORMAT, FormatPRN, ImportFormatWords, 4);
    // The format word alone stands for FORMAT= and that word.
    if (ReadsValues(request) && CommandStatus == 1) {
        for (std::uint8_t i = 0; i < 4; ++i) {
            bool found = false;
            SeekOption(ImportFormatWords[i], 0, found);
            if (CommandStatus != 1) return;
            if (found) {
                o.FORMAT = static_cast<std::uint8_t>(i + 1);
                break;
            }
        }
    }
    SettingBool(request, MakeKey8("NODATE"), o.NODATE, false);
    SettingReal(request, MakeKey8("MISSING"), o.MISSING, NA, -1e38, 1e38);
}

void DefineExportOptions(settings_request_type& request) {
    export_options_type& o = Interchange.export_options;
    SettingChoice(request, MakeKey8("FORMAT"), o.FORMAT, FormatPRN, ExportFormatWords, 5);
    SettingBool(request, MakeKey8("ROWS"), o.ROWS, false);
    SettingBool(request, MakeKey8("NODATE"), o.NODATE, false);
    SettingBool(request, MakeKey8("NONAME"), o.NONAME, false);
    SettingReal(request, MakeKey8("MISSING"), o.MISSING, NA, -1e38, 1e38);
    SettingBool(request, MakeKey8("TABS"), o.TABS, false);
}

void DefineDumpOptions(settings_request_type& request) {
    SettingBool(request, MakeKey8("RESPECT"), Interchange.dump_options.RESPECT, false);
}

void ResetInterchangeOptions() {
    settings_request_type request;
    request.kind = RequestDefaults;
    DefineImportOptions(request);
    DefineExportOptions(request);
    DefineDumpOptions(request);
}

// ---- shared text rules ---------------------------------------------------------------------

bool UsableImportName(std::string_view name, std::size_t line) {
    if (name.find_first_not_of(' ') != std::string_view::npos &&
        name.find('\0') == std::string_view::npos)
        return true;
    if (CommandStatus == 1) {
        ReportCommandError("IMPNAME");
        OutputInteger(static_cast<std::int64_t>(line), -5);
        EndOutputLine();
    }
    return false;
}

// A line ends at a line feed, a carriage return and line feed, or a carriage return alone:
// files from older systems end their lines with the return only.
std::vector<std::string> SplitImportLines(std::string_view bytes) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < bytes.size()) {
        // The line feed first, then a return before it: two searches of a single byte each,
        // where a search for either byte would test every byte against both one at a time.
        std::size_t end = bytes.find('\n', start);
        const std::size_t limit = end == std::string_view::npos ? bytes.size() : end;
        if (const void* cr = std::memchr(bytes.data() + start, '\r', limit - start); cr != nullptr)
            end = static_cast<std::size_t>(static_cast<const char*>(cr) - bytes.data());
        if (end == std::string_view::npos) {
            lines.emplace_back(bytes.substr(start));
            break;
        }
        lines.emplace_back(bytes.substr(start, end - start));
        start = end + 1;
        if (bytes[end] == '\r' && start < bytes.size() && bytes[start] == '\n') ++start;
    }
    return lines;
}

bool TakeImportLine(import_state_type& state, std::string& line, bool limit) {
    if (state.next_line >= state.lines.size()) return false;
    line = state.lines[state.next_line++];
    if (limit && line.size() > ImportLineLimit) {
        if (line.find_first_not_of(' ', ImportLineLimit) != std::string::npos) {
            ReportCommandError("LINELMT");
            return false;
        }
        line.resize(ImportLineLimit);
    }
    return true;
}

std::string_view LineField(std::string_view line, std::size_t column, std::size_t width) {
    const std::size_t from = column - 1;
    if (from >= line.size()) return {};
    return line.substr(from, std::min(width, line.size() - from));
}

bool DecimalToDouble(std::string_view text, double& value) {
    // from_chars takes no '+' and gives the correctly rounded value of the whole text.
    bool minus = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        minus = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return false;
    double v = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (end != text.data() + text.size()) return false;
    if (error == std::errc::result_out_of_range) {
        // Too small for a normal double: strtod gives the nearest (subnormal or zero).
        const std::string copy(text);
        errno = 0;
        v = std::strtod(copy.c_str(), nullptr);
        if (!std::isfinite(v)) return false;
    } else if (error != std::errc{}) {
        return false;
    }
    value = minus ? -v : v;
    return true;
}

bool ParseImportReal(std::string_view text, double& value, bool na_allowed) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    std::size_t end = text.size();
    while (end > i && text[end - 1] == ' ')
        --end;
    std::string_view t = text.substr(i, end - i);
    if (na_allowed && (t == "NA" || t == "\"NA\"")) {
        value = NA;
        return true;
    }
    // sign, digits, optional point and digits, optional exponent with at least one digit.
    std::size_t k = 0;
    if (k < t.size() && (t[k] == '+' || t[k] == '-')) ++k;
    std::size_t digits = 0;
    while (k < t.size() && t[k] >= '0' && t[k] <= '9') {
        ++k;
        ++digits;
    }
    if (k < t.size() && t[k] == '.') {
        ++k;
        while (k < t.size() && t[k] >= '0' && t[k] <= '9') {
            ++k;
            ++digits;
        }
    }
    if (digits == 0) return false;
    if (k < t.size() && (t[k] == 'E' || t[k] == 'e')) {
        ++k;
        if (k < t.size() && (t[k] == '+' || t[k] == '-')) ++k;
        std::size_t exponent_digits = 0;
        while (k < t.size() && t[k] >= '0' && t[k] <= '9') {
            ++k;
            ++exponent_digits;
        }
        if (exponent_digits == 0) return false;
    }
    if (k != t.size()) return false;
    return DecimalToDouble(t, value);
}

namespace {

// Digits (with an optional sign) of a date field.
bool DateField(std::string_view text, std::int32_t& value) {
    if (text.empty()) return false;
    bool minus = false;
    if (text.front() == '+' || text.front() == '-') {
        minus = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return false;
    std::int32_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    value = minus ? -v : v;
    return true;
}

}  // namespace

bool ParseImportDate(std::string_view text, std::int32_t& period) {
    if (text.empty() || text.size() > 16) return false;
    const std::uint8_t kind = Settings.session.frequency_kind;
    const bool calendar = kind == FreqWEEKLY || kind == FreqDAILY;
    // The fields by the length of the text: the year (4 digits, or 2 after 19), the period or
    // month, and the day, which other frequencies than daily and weekly check but do not use.
    std::size_t year_width = 0;
    bool has_period = false;
    bool has_day = false;
    switch (text.size()) {
        case 2:  // YY
            year_width = kind == FreqANNUAL ? 2 : 0;
            break;
        case 4:  // YYYY, YYPP
            year_width = kind == FreqANNUAL ? 4 : calendar ? 0 : 2;
            has_period = kind != FreqANNUAL;
            break;
        case 6:  // YYYYPP, YYMMDD
            year_width = calendar ? 2 : 4;
            has_period = true;
            has_day = calendar;
            break;
        case 8:  // YYYYMMDD, YYYYPPDD
            year_width = 4;
            has_period = has_day = true;
            break;
        default:
            break;
    }
    if (year_width == 0) return false;
    std::int32_t year = 0;
    if (!DateField(text.substr(0, year_width), year)) return false;
    if (year_width == 2) year += 1900;
    std::int32_t middle = 1;
    std::size_t at = year_width;
    if (has_period) {
        if (!DateField(text.substr(at, 2), middle)) return false;
        at += 2;
    }
    std::int32_t day = 0;
    if (has_day) {
        if (!DateField(text.substr(at, 2), day)) return false;
        if (day < 1 || day > 31) return false;
    }
    // Years of the calendar only: a date far outside it has no period.
    if (year <= 1900 || year > 1900 + LastValidYear) return false;
    period_date_type date;
    if (calendar) {
        if (middle < 1 || middle > 12) return false;
        if (day >
            DaysInMonth(static_cast<std::int16_t>(year - 1900), static_cast<std::int16_t>(middle)))
            return false;
        date = MakeDate(static_cast<std::int16_t>(year), static_cast<std::int16_t>(middle),
                        static_cast<std::int16_t>(day));
    } else {
        const std::int32_t per_year =
            kind == FreqLUNAR ? 14 : std::max<std::int32_t>(1, Dates.periods_per_year);
        if (kind == FreqANNUAL) {
            if (middle != 1) return false;
        } else if (middle < 1 || middle > per_year) {
            return false;
        }
        date.year = static_cast<std::int16_t>(year - 1900);
        date.notation_year = date.year;
        date.period = static_cast<std::int16_t>(middle);
        date.kind = kind;
    }
    period = DateToPeriod(date, true);
    return CommandStatus == 1;
}

std::string WriteExportDate(std::int32_t period) {
    const std::uint8_t kind = Settings.session.frequency_kind;
    period_date_type date;
    PeriodToDate(period, kind != FreqWEEKLY, date);
    char text[32];
    const int year = date.year + 1900;
    // Dates of days are calendar dates; the others name the period of its notation year.
    const int notation_year = date.notation_year + 1900;
    if (kind == FreqANNUAL) {
        std::snprintf(text, sizeof text, "%04d", notation_year);
    } else if (kind == FreqWEEKLY || kind == FreqDAILY) {
        std::snprintf(text, sizeof text, "%04d%02d%02d", year, date.month, date.day);
    } else {
        std::snprintf(text, sizeof text, "%04d%02d", notation_year, date.period);
    }
    return text;
}

namespace {

// The 15 characters of a name; its 16th byte never counts.
Name16 NameCharacters(const Name16& name) {
    Name16 key = name;
    key[15] = ' ';
    return key;
}

}  // namespace

std::string TrimmedName(const Name16& name) {
    return std::string(TrimRightName(NameCharacters(name)));
}

std::string NameToFirstBlank(const Name16& name) {
    return std::string(TrimName(NameCharacters(name)));
}

std::string ExponentField(double value) {
    // d.dddddd E sign and four exponent digits, behind a blank or a minus sign.
    char mantissa[48];
    std::snprintf(mantissa, sizeof mantissa, "%.6E", std::fabs(value));
    std::string_view m(mantissa);
    const std::size_t e = m.find('E');
    std::int32_t exponent = 0;
    std::from_chars(m.data() + e + 2, m.data() + m.size(), exponent);
    const char exponent_sign = m[e + 1];
    char text[32];
    std::snprintf(text, sizeof text, "%c%.*sE%c%04d", value < 0 ? '-' : ' ', static_cast<int>(e),
                  mantissa, exponent_sign, static_cast<int>(exponent));
    return text;
}

std::string PrnValueText(const export_state_type& state, double value) {
    const bool tabs = state.options->TABS;
    auto aligned = [&](std::string text, std::int32_t width) {
        if (!tabs && static_cast<std::int32_t>(text.size()) < width)
            text.insert(0, static_cast<std::size_t>(width) - text.size(), ' ');
        return text;
    };
    if (IsMissingValue(value)) return aligned("\"NA\"", state.na_width);
    std::string text;
    bool ok = false;
    FormatRealFixed(state.width, static_cast<int>(state.places), text, ok, value);
    const std::size_t first = text.find_first_not_of(' ');
    const std::string bare = first == std::string::npos ? std::string() : text.substr(first);
    // The reader takes tokens of at most 15 characters: a value that does not fit the field
    // or that token is written in exponent form instead of being lost.
    if (!ok || bare.empty() || static_cast<std::int32_t>(text.size()) > state.width ||
        bare.size() > 15) {
        char exponent[32];
        std::snprintf(exponent, sizeof exponent, "%.7E", value);
        return aligned(exponent, state.width);
    }
    return tabs ? bare : aligned(bare, state.width);
}

std::string DifValueText(const export_state_type& state, double value) {
    std::string text;
    bool ok = false;
    FormatRealFixed(60, static_cast<int>(state.places), text, ok, value);
    const std::size_t first = text.find_first_not_of(' ');
    if (!ok || first == std::string::npos) {
        char exponent[32];
        std::snprintf(exponent, sizeof exponent, "%.15E", value);
        return exponent;
    }
    return text.substr(first);
}

// ---- IMPORT ------------------------------------------------------------------------------

namespace {

bool LegalNameChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '$' ||
           c == '%' || c == '&' || c == '@' || c == '_';
}

bool LegalName(const Name16& name) {
    bool blank_seen = false;
    for (int i = 0; i < 15; ++i) {
        const char c = name[static_cast<std::size_t>(i)];
        if (c == ' ') {
            blank_seen = true;
        } else if (blank_seen || !LegalNameChar(c)) {
            return false;
        }
    }
    return true;
}

// The decoded values go from the file's table straight to the bank: an imported series is no
// series of the command, so no pool copy of it is made. Storage merges them with a stored
// series under the write modes. A range longer than a command may hold and a full table of
// version names refuse the series as loading it into the pool would: nothing is written then
// (nullopt) and the command has failed.
std::optional<put_series_result> WriteImportedSeries(const import_state_type& state,
                                                     const import_series_type& series,
                                                     target_node& target) {
    const std::int64_t periods =
        std::int64_t{std::max(series.first, series.last)} - series.first + 1;
    if (periods > MaxSeriesValues) {
        ReportCommandError("MANYOBS");
        return std::nullopt;
    }
    Name16 version = DefaultVersion(ObjectTypeSeries);
    if (target.version != nullptr) version = TargetKeyName(target.version->key);
    std::int32_t version_index = 0;
    VersionIndex(version, version_index);
    if (CommandStatus != 1) return std::nullopt;
    series_write write;
    write.first = series.first;
    write.last = series.last;
    write.held_first = series.first;
    const std::int64_t held = series.last >= series.first ? periods : 0;
    write.values = std::span<const double>(series.values)
                       .first(static_cast<std::size_t>(
                           std::min<std::int64_t>(held, std::ssize(series.values))));
    write.frequency = Settings.session.frequency_code;
    write.bank_slot = target.bank_slot;
    write.record_block = target.record;
    if (state.source) write.source = *state.source;
    if (state.label) write.label = *state.label;
    return put_series(target, write, Settings.write_modes);
}

}  // namespace

void StoreImportedSeries(import_state_type& state, import_series_type& series) {
    if (CommandStatus != 1) return;
    target_save saved_targets;
    SaveTargets(saved_targets);
    {
        // Where the series went: the copies an earlier command left of it there are stale.
        std::uint8_t bank_slot = 0;
        target_node* target = nullptr;
        AddTarget(BlankName16, series.name, series.version, target, false, false, ObjectTypeSeries);
        if (target != nullptr && CommandStatus == 1) LocateTarget(*target);
        if (target != nullptr && CommandStatus == 1) {
            if (!LegalName(series.name)) {
                ReportMessage("LEGAL");
                OutputEntryName(series.name);
                OutputChar(' ');
                EndOutputLine();
            }
            // A negative MISSING works as a positive one does.
            const double m = state.options.MISSING;
            const double tolerance = std::fabs(m) * 0.00001;
            for (double& v : series.values)
                if (std::fabs(v - m) <= tolerance) v = NA;
            if (Output.settings.MESSAGE && InputState.kind == SourceConsole) {
                OutputString("    ");
                OutputTargetEntry(*target);
                EndOutputLine();
            }
            if (const auto stored = WriteImportedSeries(state, series, *target)) {
                ShowPutSeries(*stored, *target);
                if (stored->written) ++state.count;
            }
            bank_slot = target->bank_slot;
        }
        ForgetPoolCopies(series.name, series.version, bank_slot);
    }
    RestoreTargets(saved_targets);
}

block_frequency::block_frequency(import_state_type& state)
    : state_(state),
      session_first_(Settings.session.first_period),
      session_last_(Settings.session.last_period),
      first_(state.first),
      last_(state.last) {
    SaveFrequency(frequency_);
}

block_frequency::~block_frequency() {
    RestoreFrequency(frequency_);
    Settings.session.first_period = session_first_;
    Settings.session.last_period = session_last_;
    state_.first = first_;
    state_.last = last_;
}

bool block_frequency::Switch(std::int32_t frequency_code) {
    if (CommandStatus != 1) return false;
    if (frequency_code != Settings.session.frequency_code)
        ConvertPeriodRange(frequency_code, state_.first, state_.last);
    return CommandStatus == 1;
}

import_series_type* AllocateImportSeries(import_state_type& state, const Name16& name) {
    if (state.table.size() >= MaxTableSeries) {
        ReportCommandError("BADMAX");
        return nullptr;
    }
    import_series_type& series = state.table.emplace_back();
    series.name = name;
    series.first = state.first;
    series.last = state.last;
    series.values.assign(static_cast<std::size_t>(state.last - state.first + 1), NA);
    return &series;
}

// ---- EXPORT ------------------------------------------------------------------------------

void export_output_type::Put(std::string_view text) {
    pending.append(text);
    if (pending.size() >= 1 << 16) Flush();
}

void export_output_type::Flush() {
    if (pending.empty()) return;
    if (WriteTextString(file, pending) != 0) failed = true;
    pending.clear();
}

bool OpenOutputFile(filename& name, text_file& file) {
    bool failed = false;
    bool found = false;
    CheckWritable(name, false, failed, found);
    if (!failed) {
        OpenTextWrite(file, name);
        failed = FileSearch.FileResult != 0;
    }
    if (failed) {
        ReportCommandError("BADDUMP");
        return false;
    }
    return true;
}

}  // namespace quorin
