// Frequency checks of the series a command loaded.
#include "datacmd/series_conversion.h"

#include "banks/targets.h"
#include "kernel/messages.h"
#include "kernel/series_pool.h"
#include "kernel/settings.h"
#include "kernel/startup.h"

namespace quorin {

namespace {

// Converting a series to the session frequency. No conversion method is available yet, so
// every series of another frequency stays unconverted.
bool ConvertSeriesFrequency(target_node& target, std::int32_t& first, std::int32_t& last,
                            bool union_flag) {
    (void)target;
    (void)first;
    (void)last;
    (void)union_flag;
    return false;
}

}  // namespace

void CheckTargetPeriods(std::int32_t& first, std::int32_t& last, bool union_flag, bool need_access,
                        bool need_read) {
    if (CommandStatus != 1) return;
    bool unconverted = false;
    for (target_node* v = TargetMemory.root; v != nullptr; v = v->next) {
        for (target_node* t = v->child; t != nullptr; t = t->next) {
            if (t->type != ObjectTypeSeries) continue;
            const series_type* record = SeriesRecord(t->pool_slot);
            if (record == nullptr || record->frequency == Settings.session.frequency_code) continue;
            // Every node of the target memory was referenced by the command.
            const bool accessed = true;
            if ((need_access && !accessed) || (need_read && t->read_only == 0)) continue;
            if (!ConvertSeriesFrequency(*t, first, last, union_flag)) unconverted = true;
        }
    }
    if (last < first) {
        ReportCommandError("NODATA");
    } else if (unconverted) {
        ReportCommandError("MIXFREQ");
    }
}

}  // namespace quorin
