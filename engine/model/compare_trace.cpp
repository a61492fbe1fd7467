// COMPARE reads each named series in the solution and the baseline version over the session
// PERIOD and prints model/compare_statistics' figures; TRACE walks the compiled model's
// causal inputs level by level from one entry, generated variables replaced by their own
// inputs, each entry expanded once.
#include "model/compare_trace.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "banks/bank_format.h"
#include "banks/targets.h"
#include "datacmd/simulation_files.h"
#include "kernel/command_state.h"
#include "kernel/engine_base.h"
#include "kernel/machine.h"
#include "kernel/messages.h"
#include "kernel/missing_values.h"
#include "kernel/number_text.h"
#include "kernel/object_lists.h"
#include "kernel/option_readers.h"
#include "kernel/options.h"
#include "kernel/output.h"
#include "kernel/settings.h"
#include "kernel/texts.h"
#include "model/compare_statistics.h"
#include "model/compiled_model.h"
#include "model/model_build.h"
#include "model/model_settings.h"
#include "model/solve_command.h"

namespace quorin {

namespace {

// The most series one COMPARE takes; MoreItems gets it together with the count read so far.
constexpr int CompareSeriesLimit = 100;

// Four decimals in the given width. A number the formatter cannot place comes out as a row of
// asterisks of the same width, so the columns of the report stay aligned.
std::string Fixed(double x, int width) {
    std::string text;
    bool ok = false;
    FormatRealFixed(width, 4, text, ok, x);
    return ok ? text : std::string(static_cast<std::size_t>(width), '*');
}

// The values of a located series over first..last, missing outside its data.
std::vector<double> PeriodValues(const target_node& target, std::int32_t first, std::int32_t last) {
    // Both ends count, so periods 10 to 20 give 11 places. Whatever the read below does not fill
    // stays NA and is treated as missing.
    std::vector<double> out(static_cast<std::size_t>(last - first + 1), NA);
    std::vector<double> values;
    std::int32_t from = 0, to = -1, frequency = 0;
    if (!ReadStoredSeries(target, first, last, values, from, to, frequency)) {
        // A failed read is not an error in itself: the series then counts as missing throughout.
        // MIXFREQ is raised when the read found a frequency other than the session's, and not on
        // top of an error already standing.
        if (CommandStatus == 1 && frequency != 0 && frequency != Settings.session.frequency_code)
            ReportCommandError("MIXFREQ");
        return out;
    }
    // The values start at period from, the result at first: with first 10 and from 12, values[0]
    // goes to out[2]. This needs from..to to lie within first..last.
    for (std::int32_t t = from; t <= to; ++t)
        out[static_cast<std::size_t>(t - first)] = values[static_cast<std::size_t>(t - from)];
    return out;
}

void PrintStatistics(const compare_statistics_type& s, std::int32_t first, std::int32_t last) {
    // The other figures have no meaning without the flag, so nothing else is printed for this
    // pair.
    if (!s.computable) {
        OutputLine("  Cannot calculate U statistics");
        return;
    }
    ReportSample(first, last, s.skipped, true);
    OutputLine("    Theil U-statistic: " + Fixed(s.u, 10) + "     RMSE: " + Fixed(s.rmse, 10));
    OutputLine("    %Mean difference:  " + Fixed(s.mean_difference, 10) +
               (s.percent_rmse_known ? "    %RMSE: " + Fixed(s.percent_rmse, 10)
                                     : std::string("    %RMSE: NA")));
    OutputLine("    UM: " + Fixed(s.um, 7) + std::string(7, ' ') + "UR: " + Fixed(s.ur, 7) +
               std::string(10, ' ') + "UD: " + Fixed(s.ud, 7));
}

}  // namespace

void CompareCommand() {
    ParseCommandOptions();
    SyncModelBuildState();
    if (CommandStatus != 1) return;
    text_type heading = nullptr;
    ReadTextOptionByPlace(MakeKey8("HEADING"), heading);
    std::vector<object_name_type> names;
    // The body runs before the first test, so at least one name is asked for; the list goes on
    // while MoreItems gives 0.
    do {
        object_name_type name;
        ReadObjectNameOption(MakeKey8("TARGET"), name, true);
        if (CommandStatus != 1) return;
        names.push_back(name);
    } while (MoreItems(MakeKey8("SERIES"), static_cast<int>(names.size()), CompareSeriesLimit) ==
             0);
    if (CommandStatus != 1) return;
    // The whole command is read before the target list is touched, so a syntax error can simply
    // return.
    ExpectEndOfCommand();
    if (CommandStatus != 1) return;
    const solve_options_type& o = ModelSettings.solve;
    target_save saved;
    // From here on errors leave the loops by break, not by return, so that RestoreTargets at the
    // end is reached on every path.
    SaveTargets(saved);
    std::vector<std::pair<target_node*, target_node*>> pairs;
    for (const object_name_type& name : names) {
        const Name16 bank = name.no_bank == 0 ? name.bank : BlankName16;
        target_node* p = nullptr;
        target_node* a = nullptr;
        // A version given with the name replaces the solution side only; the other side of the
        // pair is read from BASELINE in any case.
        AddTarget(bank, name.name, IsBlankName(name.version) ? o.SOLUTION : name.version, p, true,
                  true, ObjectTypeSeries);
        AddTarget(bank, name.name, o.BASELINE, a, true, true, ObjectTypeSeries);
        if (CommandStatus != 1) break;
        pairs.emplace_back(p, a);
    }
    // Both versions of all names are added first and located in one go. If any is reported
    // missing, no statistics are printed, not even for the pairs that were found.
    if (CommandStatus == 1) LocateAllTargets();
    if (CommandStatus == 1 && !ReportMissingTargets()) {
        const std::int32_t first = Settings.session.first_period;
        const std::int32_t last = Settings.session.last_period;
        for (const auto& [p, a] : pairs) {
            if (CommandStatus != 1 || BreakFlag.load() != 0) break;
            const std::vector<double> pv = PeriodValues(*p, first, last);
            const std::vector<double> av = PeriodValues(*a, first, last);
            if (CommandStatus != 1) break;
            EndOutputLine();
            OutputLine(" " + std::string(TrimRightName(TargetKeyName(p->key))));
            // The sample: the periods where both have a value.
            std::int32_t from = last + 1, to = first - 1;
            // from and to begin crossed over, so they stay an empty range when no period has both
            // values. Gaps between the first and last common period remain in the sample and are
            // counted as skipped.
            for (std::int32_t t = first; t <= last; ++t) {
                const std::size_t i = static_cast<std::size_t>(t - first);
                // A value is present when it is below NA, so the NA that PeriodValues fills in
                // fails the test.
                if (pv[i] < NA && av[i] < NA) {
                    from = std::min(from, t);
                    to = std::max(to, t);
                }
            }
            // lo and hi are offsets into the period, hi one past the end. For first 10, last 20
            // and a sample of 12 to 18 they are 2 and 9, seven values. With no common period from
            // is 21 and to is 9, which gives 11 and 11, an empty span.
            const std::size_t lo = static_cast<std::size_t>(std::max(from, first) - first);
            const std::size_t hi = static_cast<std::size_t>(std::max(to, from - 1) - first + 1);
            const compare_statistics_type s =
                CompareStatistics(std::span<const double>(pv).subspan(lo, hi - lo),
                                  std::span<const double>(av).subspan(lo, hi - lo));
            PrintStatistics(s, from, to);
        }
    }
    RestoreTargets(saved);
}

void TraceCommand() {
    const scoped_restore<trace_options_type> options(ModelSettings.trace);
    ParseCommandOptions();
    SyncModelBuildState();
    if (CommandStatus != 1) return;
    Name16 target = BlankName16;
    ReadName16Option(MakeKey8("TARGET"), target, true);
    if (CommandStatus != 1) return;
    // Names are compared character by character below, so the case must be settled first.
    for (char& c : target)
        c = static_cast<char>(UpperCase(c));
    // The option goes into a local copy that starts from the setting, so leaving it out keeps the
    // setting's distance. Distance 0 still prints the direct influences.
    std::int32_t distance = ModelSettings.trace.DISTANCE;
    ReadIntegerOption(MakeKey8("DISTANCE"), distance, distance, 0, 10);
    if (CommandStatus != 1) return;
    ExpectEndOfCommand();
    if (CommandStatus != 1) return;
    // Whenever none is loaded, also after INCLUDE or EXCLUDE read only the MODEL object.
    if (!LoadCompiledModel()) return;
    const compiled_model_type& m = ModelBuildState.compiled;
    std::int32_t start = -1;
    // Generated variables cannot be asked for by name. The search runs to the end, so the last
    // matching entry would be taken if several had the name.
    for (std::size_t e = 0; e < m.entries.size(); ++e) {
        const Name16 name = SymbolName(*m.entries[e].variable);
        if (!IsGeneratedSymbol(*m.entries[e].variable) &&
            std::equal(name.begin(), name.begin() + 15, target.begin()))
            start = static_cast<std::int32_t>(e);
    }
    if (start < 0) {
        ReportCommandError("BADTRACE");
        return;
    }
    const auto valid = [&](std::int32_t k) {
        return k >= 0 && k < static_cast<std::int32_t>(m.entries.size());
    };
    // The inputs of an entry as printed: generated variables replaced by their own inputs.
    const auto shown_inputs = [&](std::int32_t entry) {
        std::vector<std::int32_t> shown;
        // The stack is filled backwards so that inputs come off in their own order, with a
        // generated one expanded in its place. Inputs 4, 7, 9 with 7 generated from 2 and 3 are
        // shown as 4, 2, 3, 9.
        std::vector<std::int32_t> stack(m.entries[static_cast<std::size_t>(entry)].inputs.rbegin(),
                                        m.entries[static_cast<std::size_t>(entry)].inputs.rend());
        // Generated variables may feed each other; opening each once per call keeps the walk from
        // running forever.
        std::set<std::int32_t> opened;
        while (!stack.empty()) {
            const std::int32_t k = stack.back();
            stack.pop_back();
            if (!valid(k)) continue;
            const model_entry_type& in = m.entries[static_cast<std::size_t>(k)];
            if (IsGeneratedSymbol(*in.variable)) {
                if (opened.insert(k).second)
                    stack.insert(stack.end(), in.inputs.rbegin(), in.inputs.rend());
                continue;
            }
            shown.push_back(k);
        }
        return shown;
    };
    // Marked when an entry is first printed as an input, not when it is expanded, so it joins the
    // next level once. A later mention is still printed but not followed again.
    std::vector<bool> visited(m.entries.size(), false);
    visited[static_cast<std::size_t>(start)] = true;
    std::vector<std::int32_t> level_entries{start};
    const std::int32_t width = Output.settings.PAGE_WID;
    for (std::int32_t level = 0; level <= distance && !level_entries.empty(); ++level) {
        std::vector<std::int32_t> next;
        for (const std::int32_t entry : level_entries) {
            if (BreakFlag.load() != 0 || CommandStatus != 1) return;
            const std::string name = std::string(
                TrimRightName(SymbolName(*m.entries[static_cast<std::size_t>(entry)].variable)));
            if (level == 0) {
                OutputLine("Direct causal influences on " + name);
            } else {
                OutputLine("Indirect causal influences via " + name + " at level " +
                           std::to_string(level));
            }
            // A name takes 20 characters but is counted as 21. At width 80 the fourth would reach
            // 84, so three fit on a line; a negative width starts a new line before each name.
            std::int32_t column = 0;
            for (const std::int32_t k : shown_inputs(entry)) {
                column += 21;
                if (column >= width || width < 0) {
                    EndOutputLine();
                    column = 21;
                }
                OutputString(
                    "     " +
                    std::string(SymbolName(*m.entries[static_cast<std::size_t>(k)].variable).data(),
                                15));
                if (!visited[static_cast<std::size_t>(k)]) {
                    visited[static_cast<std::size_t>(k)] = true;
                    next.push_back(k);
                }
            }
            EndOutputLine();
        }
        // An empty next level ends the loop before the distance is reached.
        level_entries = std::move(next);
    }
}

}  // namespace quorin
