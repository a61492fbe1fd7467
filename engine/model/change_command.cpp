// CHANGE. The series (and under %BASE its base) is read over the session PERIOD, the items
// are applied one by one, and the whole series is stored into the primary bank only once
// every item was read and applied; a failed command stores nothing.
#include "model/change_command.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "banks/bank_format.h"
#include "banks/object_bodies.h"
#include "banks/series_store.h"
#include "banks/targets.h"
#include "datacmd/series_command.h"
#include "datacmd/simulation_files.h"
#include "kernel/command_state.h"
#include "kernel/dates.h"
#include "kernel/engine_base.h"
#include "kernel/input_sources.h"
#include "kernel/machine.h"
#include "kernel/messages.h"
#include "kernel/missing_values.h"
#include "kernel/number_text.h"
#include "kernel/object_lists.h"
#include "kernel/option_readers.h"
#include "kernel/options.h"
#include "kernel/output.h"
#include "kernel/scanner.h"
#include "kernel/series_pool.h"
#include "kernel/settings.h"
#include "kernel/texts.h"
#include "model/model_build.h"
#include "model/model_settings.h"

namespace quorin {

namespace {

bool Missing(double v) {
    return !(std::abs(v) < NA);
}

bool Ok() {
    return CommandStatus == 1 && BreakFlag.load() == 0;
}

// The current token, read when none is waiting.
void ReadToken() {
    if (tokenBuffer.kind == TokNone) NextToken();
}

bool AtEndOfLineOrCommand() {
    return tokenBuffer.kind == TokEndLine || tokenBuffer.kind == TokEndCommand ||
           tokenBuffer.kind == TokReadFailed;
}

bool SameName(const Name16& a, const Name16& b) {
    return std::equal(a.begin(), a.begin() + 15, b.begin());
}

}  // namespace

void ChangeItem(change_values& series, const change_values* base, std::int32_t from,
                std::int32_t to, double value, const change_rules& rules, double& total,
                std::vector<change_fault>& faults) {
    if (Missing(value)) return;
    for (std::int32_t t = from; t <= to; ++t) {
        double v = value;
        if (rules.cumulate) {
            total += value;
            v = total;
        }
        double& x = series.at(t);
        double result = NA;
        std::uint8_t code = MathOk;
        switch (rules.mode) {
            case ChangeREPLACE:
                result = v;
                break;
            case ChangePLUS:
                if (Missing(x)) continue;
                code = SafeAdd(result, x, v);
                break;
            case ChangeMINUS:
                if (Missing(x)) continue;
                code = SafeSubtract(result, x, v);
                break;
            case ChangeTIMES:
                if (Missing(x)) continue;
                code = SafeMultiply(result, x, v);
                break;
            case ChangeDIVIDE:
                if (Missing(x)) continue;
                code = v == 0.0 ? std::uint8_t{MathDivideByZero} : SafeDivide(result, x, v);
                break;
            case ChangeBASE: {
                const double b = base != nullptr ? base->at(t) : NA;
                if (Missing(b)) {
                    x = NA;
                    continue;
                }
                code = SafeMultiply(result, b / 100.0, v);
                break;
            }
            case ChangePERCENT: {
                if (t <= series.data_first || t - 1 < series.first) continue;
                const double previous = series.at(t - 1);
                if (Missing(previous)) {
                    x = NA;
                    continue;
                }
                const double factor =
                    std::pow(1.0 + v / 100.0, 1.0 / static_cast<double>(rules.periods_per_year));
                code = std::isfinite(factor) ? SafeMultiply(result, previous, factor)
                                             : std::uint8_t{MathInvalid};
                break;
            }
            default:
                continue;
        }
        if (code != MathOk || !std::isfinite(result) || Missing(result)) {
            x = NA;
            faults.push_back({t, code == MathDivideByZero ? "ZERODIV" : "RANGE"});
            continue;
        }
        x = result;
    }
}

namespace {

// The stored series over first..last, NA where it has no data; false when it has none there.
bool LoadValues(const target_node* target, std::int32_t first, std::int32_t last,
                change_values& out, std::int32_t& data_last) {
    out.first = first;
    out.values.assign(static_cast<std::size_t>(last - first + 1), NA);
    out.data_first = last + 1;
    data_last = first - 1;
    if (target == nullptr || target->found == 0) return false;
    std::vector<double> values;
    std::int32_t from = 0;
    std::int32_t to = -1;
    std::int32_t frequency = 0;
    const bool read = ReadStoredSeries(*target, first, last, values, from, to, frequency);
    if (!Ok()) return false;
    if (!read) {
        if (frequency != 0 && frequency != Settings.session.frequency_code)
            ReportCommandError("MIXFREQ");
        return false;
    }
    for (std::int32_t t = from; t <= to; ++t)
        out.at(t) = values[static_cast<std::size_t>(t - from)];
    out.data_first = from;
    data_last = to;
    return true;
}

// Whether nothing but blanks is left of the console line being read, so that the scanner
// would go on with the next line; the line is looked at, not read.
bool ConsoleLineEnded() {
    if (!InputIsConsole()) return false;
    if (Scanner.current == 0) return true;
    if (Scanner.current != ' ') return false;
    text_cursor peek = InputState.cursor;
    for (char c = GetTextChar(peek);; c = GetTextChar(peek)) {
        if (c == 0) return true;
        if (c != ' ') return false;
    }
}

std::string CurrentValueText(const change_values& series, std::int32_t t) {
    if (t < series.first || t >= series.first + static_cast<std::int32_t>(series.values.size()))
        return std::string(9, ' ') + "M";
    const double v = series.values[static_cast<std::size_t>(t - series.first)];
    if (Missing(v)) return std::string(9, ' ') + "M";
    std::string text;
    bool ok = false;
    FormatRealFixed(10, 2, text, ok, v);
    if (!ok) FormatRealFit(10, 2, text, v);
    return text;
}

void ReportFaults(const std::vector<change_fault>& faults) {
    if (!Output.settings.MESSAGE) return;
    for (const change_fault& f : faults) {
        ReportMessage(f.key);
        OutputPeriod(f.period, true);
        EndOutputLine();
    }
}

struct change_item {
    std::int32_t from;
    std::int32_t to;
    double value;
};

// The items are read whole before the series is touched; the series is loaded when a prompt
// shows its current value, or after the last item.
struct change_reader {
    std::function<const change_values*()> loaded;
    std::int32_t first;
    std::int32_t last;
    std::int32_t cursor;
    std::vector<change_item> items;

    // One item: its value, then FOR [TO] or REPEAT.
    bool ReadItem() {
        bool missing = false;
        ReadYesNoOption(MakeKey8("MISSING"), missing, false);
        double value = NA;
        if (Ok() && !missing) ReadRealOption(MakeKey8("OBS"), value, NA, -1.0E+10, 1.0E+10);
        if (!Ok()) return false;
        period_date_type for_date;
        ReadDateOption(MakeKey8("FOR"), for_date, period_date_type{}, true);
        if (!Ok()) return false;
        std::int32_t from = cursor;
        std::int32_t to = cursor;
        if (for_date.year != 0) {
            from = DateToPeriod(for_date, true);
            to = from;
            period_date_type to_date;
            ReadDateOption(MakeKey8("TO"), to_date, period_date_type{}, false);
            if (!Ok()) return false;
            if (to_date.year != 0) to = DateToPeriod(to_date, false);
            if (to < from) {
                ReportCommandError("BADDATE");
                return false;
            }
        } else {
            std::int32_t repeat = 1;
            ReadIntegerOption(MakeKey8("REPEAT"), repeat, 1, 1, 32767);
            if (!Ok()) return false;
            to = repeat == 32767 ? std::max(last, from)
                                 : static_cast<std::int32_t>(std::min<std::int64_t>(
                                       std::int64_t{from} + repeat - 1,
                                       std::numeric_limits<std::int32_t>::max()));
        }
        if (from < first || to > last) {
            ReportCommandError("BADINTVL");
            return false;
        }
        items.push_back({from, to, value});
        cursor = to + 1;
        return true;
    }

    // The prompt for the next value: its period and the series' value there; false when
    // the series could not be read.
    bool PromptNextValue() {
        const change_values* series = loaded();
        if (series == nullptr) return false;
        ReportMessage("NEXTOBS");
        OutputPeriod(cursor, true);
        EndOutputLine();
        OutputString("    Current value is: " + CurrentValueText(*series, cursor));
        EndOutputLine();
        return true;
    }

    // A console line that ends after "=" or "," goes on with the next line, which the
    // scanner reads by itself; the items are not complete, so the next value is asked for
    // first, as at the end of any other line.
    void PromptWhereTheLineGoesOn() {
        if (Ok() && tokenBuffer.kind == TokNone && CommandLoop.command_ended == 0 &&
            cursor <= last && ConsoleLineEnded())
            (void)PromptNextValue();
    }

    // Whether another item follows; a line that ends before the command does asks for more
    // unless the items reached the end of PERIOD.
    bool GoesOn() {
        ReadToken();
        if (!Ok() || tokenBuffer.kind == TokEndCommand) return false;
        bool comma = false;
        AcceptSymbol(',', comma);
        if (comma) PromptWhereTheLineGoesOn();
        ReadToken();
        const bool line_ended = AtEndOfLineOrCommand();
        // Items are separated by commas: anything else was not read by the item.
        if (!comma && !line_ended) {
            ReportCommandError("SURPRISE");
            return false;
        }
        if (cursor > last) return !line_ended;
        return true;
    }

    void ReadItems() {
        PromptWhereTheLineGoesOn();
        ReadToken();
        while (Ok()) {
            if (tokenBuffer.kind == TokEndLine && CommandLoop.command_ended == 0) {
                if (!PromptNextValue()) return;
                ReadOptionToken(MakeKey8("OBS"));
            }
            if (!Ok() || AtEndOfLineOrCommand()) break;
            if (!ReadItem()) return;
            if (!GoesOn()) break;
        }
    }
};

// CHANGE's options and the targets as they were before the command, put back at its end.
struct change_restore {
    scoped_restore<change_options_type> options{ModelSettings.change};
    target_save targets;
    change_restore() { SaveTargets(targets); }
    ~change_restore() { RestoreTargets(targets); }
    change_restore(const change_restore&) = delete;
    change_restore& operator=(const change_restore&) = delete;
};

Name16 PrimaryBankName() {
    const object_search_port& search = ObjectSearch();
    if (search.primary_bank == nullptr || search.bank_name == nullptr) return BlankName16;
    return search.bank_name(search.primary_bank());
}

// Reads one series by name and version; the targets are located at once.
target_node* FindSeries(const Name16& bank, const Name16& name, const Name16& version) {
    target_node* node = nullptr;
    AddTarget(bank, name, version, node, true, false, ObjectTypeSeries);
    if (Ok()) LocateAllTargets();
    return Ok() ? node : nullptr;
}

void RunChange() {
    ParseCommandOptions();
    SyncModelBuildState();
    if (!Ok()) return;
    const change_options_type o = ModelSettings.change;
    const solve_options_type s = ModelSettings.solve;
    object_name_type name;
    ReadObjectNameOption(MakeKey8("SERIES"), name, true);
    if (!Ok()) return;
    const Name16 version = !IsBlankName(name.version)    ? name.version
                           : o.VERSION == ChangeADDFACTO ? s.ADDFACTO
                                                         : s.SOLUTION;
    const Name16 bank = name.no_bank != 0 ? BlankName16 : name.bank;
    const bool solution = SameName(version, s.SOLUTION);
    const std::int32_t first = Settings.session.first_period;
    const std::int32_t last = Settings.session.last_period;
    const bool percent = o.MODE == ChangePERCENT;
    const std::int32_t held_first = percent ? first - 1 : first;

    change_values series;
    std::optional<change_values> base;
    bool loaded = false;
    // Steps that may fail: the series (from the baseline for a new solution series) and under
    // %BASE its base, each covering PERIOD unless the mode extends it.
    const auto load = [&]() -> bool {
        std::int32_t data_last = 0;
        bool found =
            LoadValues(FindSeries(bank, name.name, version), held_first, last, series, data_last);
        if (!Ok()) return false;
        // A solution series not there yet starts from the baseline.
        if (!found && solution)
            found = LoadValues(FindSeries(bank, name.name, s.BASELINE), held_first, last, series,
                               data_last);
        if (!Ok()) return false;
        const bool covers = found && series.data_first <= first && data_last >= last;

        if (o.MODE == ChangeBASE) {
            base.emplace();
            std::int32_t base_last = 0;
            bool base_found = false;
            if (solution) {
                *base = series;
                base_found = found;
                base_last = data_last;
            } else {
                base_found = LoadValues(FindSeries(BlankName16, name.name, s.SOLUTION), first, last,
                                        *base, base_last);
                if (Ok() && !base_found)
                    base_found = LoadValues(FindSeries(BlankName16, name.name, s.BASELINE), first,
                                            last, *base, base_last);
            }
            if (!Ok()) return false;
            // What does not exist anywhere is taken as zeros over PERIOD: a new add-factor
            // becomes a percentage of its solution.
            if (!base_found) {
                std::fill(base->values.begin(), base->values.end(), 0.0);
                base->data_first = first;
            } else if (base->data_first > first || base_last < last) {
                ReportCommandError("BADXVPER");
                return false;
            }
            if (!found) {
                std::fill(series.values.begin(), series.values.end(), 0.0);
                series.data_first = first;
            } else if (!covers) {
                ReportCommandError("BADXVPER");
                return false;
            }
        } else if (o.MODE != ChangeREPLACE && !percent && !covers) {
            ReportCommandError("BADXVPER");
            return false;
        }
        return true;
    };
    const auto ensure = [&]() -> const change_values* {
        if (!loaded) loaded = load();
        return loaded ? &series : nullptr;
    };

    text_type label_text = nullptr;
    text_type source_text = nullptr;
    ReadTextOptionByPlace(MakeKey8("LABEL"), label_text);
    ReadTextOptionByPlace(MakeKey8("SOURCE"), source_text);
    if (!Ok()) return;
    if (!ExpectSymbol('=', MakeKey8("NOEQUALS"))) return;
    change_reader reader{ensure, first, last, first, {}};
    reader.ReadItems();
    if (!Ok()) return;
    ExpectEndOfCommand();
    if (!Ok() || ensure() == nullptr) return;
    change_rules rules;
    rules.mode = o.MODE;
    rules.cumulate = o.CUMULATE;
    rules.periods_per_year = std::max(1, PeriodsPerYearOf(Settings.session.frequency_code));
    double total = 0.0;
    for (const change_item& i : reader.items) {
        std::vector<change_fault> faults;
        ChangeItem(series, base ? &*base : nullptr, i.from, i.to, i.value, rules, total, faults);
        ReportFaults(faults);
    }

    target_node* target = nullptr;
    AddTarget(PrimaryBankName(), name.name, version, target, false, false, ObjectTypeSeries);
    if (Ok()) LocateAllTargets();
    if (!Ok() || target == nullptr) return;
    ReserveSeriesRange(*target, first, last);
    const target_slot_lease lease(*target);
    series_type* record = SeriesRecord(target->pool_slot);
    if (!Ok() || record == nullptr) return;
    for (std::int32_t t = first; t <= last; ++t)
        record->values()[t + record->offset - 1] = series.at(t);
    std::optional<std::string> label;
    if (label_text != nullptr) label = TextToString(label_text);
    std::optional<std::string> source;
    if (source_text != nullptr) source = TextToString(source_text);
    std::optional<std::string_view> label_view;
    if (label) label_view = *label;
    std::optional<std::string_view> source_view;
    if (source) source_view = *source;
    // The series is edited in place: replacing the stored one is the command's purpose.
    write_modes_type modes = Settings.write_modes;
    modes.OVERWRIT = true;
    const put_series_result stored =
        StorePoolSeries(*target, first, last, source_view, label_view, modes, false);
    ShowPutSeries(stored, *target);
}

}  // namespace

void ChangeCommand() {
    {
        const change_restore restore;
        RunChange();
    }
    // Nothing of a failed CHANGE stays in the pool.
    if (CommandStatus != 1) ClearSeriesPool();
}

}  // namespace quorin
