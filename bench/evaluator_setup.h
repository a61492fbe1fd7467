// The engine's language units started for evaluating series expressions in process, with pool
// series filled for the names an expression uses: shared by the benchmarks that time the
// engine's evaluator.
#pragma once

#include <cstdint>

#include "banks/targets.h"
#include "kernel/command_state.h"
#include "kernel/dates.h"
#include "kernel/engine_base.h"
#include "kernel/evaluator.h"
#include "kernel/expressions.h"
#include "kernel/input_sources.h"
#include "kernel/keywords.h"
#include "kernel/language_setup.h"
#include "kernel/machine.h"
#include "kernel/macros.h"
#include "kernel/memory_pools.h"
#include "kernel/messages.h"
#include "kernel/output.h"
#include "kernel/scanner.h"
#include "kernel/series_functions.h"
#include "kernel/series_pool.h"
#include "kernel/settings.h"
#include "kernel/texts.h"
#include "server/client_console.h"
#include "server/server.h"

namespace quorin::bench {

inline void StartEvaluatorUnits(std::int32_t periods) {
    InstallClientPort();
    InitCharTables();
    InitProductIdentity();
    InitSupportName();
    InitMemoryPools();
    InitStringMemory();
    InitOutput();
    InitMessages();
    Settings = settings_unit_type{};
    Settings.session.default_versions[ObjectTypeSeries] = MakeName16("NULL");
    InitDates();
    SetFrequency(100);
    Settings.session.first_period = 1;
    Settings.session.last_period = periods;
    InitSeriesPool();
    InitTargetMemory();
    InitOptionState();
    InitCommandTable();
    ActivateCommandClass(CmdSERIES);
    ClearTargets();
    ResetCodeMemory();
    CommandLoop.current_code = CmdSERIES;
    InitScanner();
    InitMacros();
    InitExpressions();
    InitRandomState();
    Expressions.new_command = true;
    CommandStatus = 1;
}

// A pool series of `periods` values for the target.
inline void FillEvaluatorSeries(target_node* target, double start, double step,
                                std::int32_t periods) {
    int slot = 0;
    FindSeriesSlotFor(slot, 1, periods);
    series_type* r = SeriesRecord(slot);
    r->use_stamp = SeriesPool.use_stamp;
    r->key = target->key;
    r->frequency = 100;
    r->offset = 0;
    r->first_held = r->first_data = 1;
    r->last_held = r->last_data = periods;
    for (std::int32_t i = 0; i < periods; ++i)
        r->values()[i] = start + step * i;
    target->pool_slot = static_cast<std::int16_t>(slot);
    target->found = 1;
}

// The target of a one-letter series name of the compiled expression.
inline target_node* NamedTarget(const char* name) {
    for (target_node* v = TargetMemory.root; v != nullptr; v = v->next)
        for (target_node* t = v->child; t != nullptr; t = t->next)
            if (t->key[0] == static_cast<std::uint8_t>(name[0]) && t->key[1] == ' ') return t;
    return nullptr;
}

}  // namespace quorin::bench
