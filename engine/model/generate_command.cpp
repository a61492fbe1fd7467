// GENERATE. Each named series (patterns allowed) is read for its label and source text; one
// with a source is computed again from it as SERIES would, one without is told and skipped.
#include "model/generate_command.h"

#include <optional>
#include <string>
#include <vector>

#include "banks/bank_format.h"
#include "banks/name_patterns.h"
#include "banks/object_bodies.h"
#include "banks/series_store.h"
#include "datacmd/series_command.h"
#include "datacmd/series_conversion.h"
#include "kernel/command_state.h"
#include "kernel/engine_base.h"
#include "kernel/evaluator.h"
#include "kernel/expressions.h"
#include "kernel/keywords.h"
#include "kernel/machine.h"
#include "kernel/messages.h"
#include "kernel/object_lists.h"
#include "kernel/options.h"
#include "kernel/output.h"
#include "kernel/scanner.h"
#include "kernel/series_loading.h"
#include "kernel/series_pool.h"
#include "kernel/settings.h"
#include "kernel/texts.h"

namespace quorin {

namespace {

// An empty text counts as blank too, because the search then finds nothing and gives npos. Only
// the space is skipped: a text holding just a tab is not blank.
bool BlankText(const std::string& text) {
    return text.find_first_not_of(' ') == std::string::npos;
}

// A series entry after a message that ends open: SERIES bank:name.version.
void TellSeries(const char* key, const target_node& series) {
    ReportMessage(key);
    OutputTargetEntry(series);
    EndOutputLine();
}

}  // namespace

// Each stage tests CommandStatus again and a failed one falls through to the end, so the target
// list is restored whatever happened between.
void RecomputeSeries(const target_node& series, const std::string& source,
                     const std::string& label) {
    if (CommandStatus != 1) return;
    // The names are copied out before the target list is saved and built anew; they make the new
    // target point at the same bank, name and version as the series given.
    const Name16 bank = ObjectSearch().bank_name(series.bank_slot);
    const Name16 name = TargetKeyName(series.key);
    const Name16 version = TargetKeyName(series.version->key);
    target_save saved;
    // No return may be placed between here and RestoreTargets, or the caller would go on with the
    // single target added below.
    SaveTargets(saved);
    target_node* target = nullptr;
    AddTarget(bank, name, version, target, false, false, ObjectTypeSeries);
    expr_node_type* code = nullptr;
    if (CommandStatus == 1) CompileExpressionText(code, StringToText(source), 0, 0);
    std::int32_t first = Settings.session.first_period;
    std::int32_t last = Settings.session.last_period;
    if (CommandStatus == 1 && code != nullptr) {
        LoadCommandSeries(first, last, UnionRange);
        CheckTargetPeriods(first, last, true, true, true);
    }
    if (CommandStatus == 1 && code != nullptr && target != nullptr) {
        // Only where the expression has data: the stored values elsewhere stay.
        std::int32_t frequency = Settings.session.frequency_code;
        // The call takes last before first, and EvaluateIntoSeries below puts missing between
        // them. All are 32-bit integers passed by name alone, so a swapped pair would still
        // compile.
        ExpressionRange(code, frequency, last, first, target->pool_slot);
        // A range of one period, first equal to last, passes; first 8 with last 7 is empty and
        // gives NODATA.
        if (CommandStatus == 1 && last < first) ReportCommandError("NODATA");
    }
    if (CommandStatus == 1 && code != nullptr && target != nullptr) {
        ReserveSeriesRange(*target, first, last);
        std::int32_t missing = 0;
        if (CommandStatus == 1)
            EvaluateIntoSeries(code, SeriesRecord(target->pool_slot), first, missing, last);
        if (CommandStatus == 1) {
            // The source goes back with the values as the text it was compiled from, so a later
            // GENERATE can start from it again.
            const put_series_result stored =
                StorePoolSeries(*target, first, last, std::string_view(source),
                                std::string_view(label), Settings.write_modes, false);
            ShowPutSeries(stored, *target);
            // The sample line shows the range and missing count the store returned, not those
            // computed above, and is left out when nothing was written.
            if (stored.written) ReportSample(stored.first, stored.last, stored.missing, false);
        }
    }
    RestoreTargets(saved);
}

// The whole name list is read and checked before the first series is computed, so a missing name
// stops the command with nothing stored.
void GenerateCommand() {
    ParseCommandOptions();
    if (CommandStatus != 1) return;
    int count = 0;
    WalkObjectsOfType(MakeKey8("SERIES"), MakeKey8("MORE"), TypeSeries, false, count, false);
    if (CommandStatus != 1) return;
    ExpectEndOfCommand();
    if (CommandStatus != 1) return;
    SetWildcardMode(false);
    if (ReportMissingTargets()) return;
    // The loop runs over its own vector of node pointers while RecomputeSeries saves, extends and
    // restores the targets, so these nodes must stay alive through that.
    const std::vector<target_node*> listed = TargetsInOrder(ObjectTypeSeries, true, false);
    for (target_node* series : listed) {
        // Series are finished one at a time: if the third of five fails, the first two have been
        // handled already and the last two are not tried.
        if (CommandStatus != 1 || BreakFlag.load() != 0) break;
        std::string label;
        std::string source;
        std::int32_t frequency = 0;
        std::int32_t first = 0;
        std::int32_t last = 0;
        ReadObjectHeader(*series, label, source, true, true, true, frequency, first, last);
        if (CommandStatus != 1) break;
        if (BlankText(source)) {
            TellSeries("NOSOURCE", *series);
            continue;
        }
        TellSeries("SOURCE", *series);
        RecomputeSeries(*series, source, label);
    }
    // The loop can end for a bad status or a break, so the flag is tested again; this also catches
    // a break raised during the last series.
    if (BreakFlag.load() != 0) ReportCommandError(BlankKey8);
}

}  // namespace quorin
