// What the bank benchmarks share: 100,000 series of 100 observations, the engine units a
// command needs with a new bank as the primary bank, and storing every series, each as its
// own command.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "banks/object_bodies.h"
#include "banks/open_banks.h"
#include "banks/record_io.h"
#include "banks/series_store.h"
#include "banks/targets.h"
#include "kernel/command_state.h"
#include "kernel/command_table.h"
#include "kernel/engine_base.h"
#include "kernel/keywords.h"
#include "kernel/memory_pools.h"
#include "kernel/messages.h"
#include "kernel/output.h"
#include "kernel/series_pool.h"
#include "kernel/settings.h"
#include "kernel/texts.h"
#include "server/client_console.h"
#include "server/server.h"

namespace quorin::bench {

constexpr int SeriesCount = 100000;
constexpr int Observations = 100;
constexpr std::int32_t FirstPeriod = 1;
constexpr std::int32_t LastPeriod = FirstPeriod + Observations - 1;

inline std::string SeriesName(int i) {
    char name[16];
    std::snprintf(name, sizeof name, "S%06d", i);
    return name;
}

inline double Value(int series, int observation) {
    return series * 0.001 + observation;
}

// The engine units a command needs, and a new bank as the primary bank.
inline bool StartBankUnits(const std::string& folder) {
    InstallClientPort();
    InitCharTables();
    InitProductIdentity();
    InitSupportName();
    InitOutput();
    InitMessages();
    InitMemoryPools();
    InitStringMemory();
    ConnectClassSettings();
    SetAllDefaults();
    CloseAllBanks();
    InitRecordIo();
    BankTable = bank_table_type{};
    InitTargetMemory();
    InitSeriesPool();
    InitObjectBodies();
    CommandLoop.command_ended = 1;
    CommandLoop.current_code = CmdEXEC;
    CommandStatus = 1;
    filename file;
    file.directory = folder + "/";
    file.name = "BENCH";
    file.extension = MakeName16("BNK");
    if (!CreateBank(file, 1, false, true)) return false;
    BankAt(1)->bank_name = MakeName16("BENCH");
    BankTable.order[1] = 1;
    SetOpenBankCount(1);
    RecomputeSearchRanks();
    return true;
}

inline void StopBankUnits() {
    CloseAllBanks();
    ClearTargets();
    ClearSeriesPool();
    ResetCodeMemory();
    FreeAllStrings();
}

// What the command cycle does between two commands.
inline void NextCommand() {
    ClearTargets();
    ResetCodeMemory();
    AdvanceSeriesStamp();
    CommandStatus = 1;
}

// Stores series i as a command of its own, offset added to every value.
inline bool WriteOneBankSeries(int i, double offset) {
    NextCommand();
    target_node* node = nullptr;
    AddTarget(BlankName16, MakeName16(SeriesName(i)), BlankName16, node, false, false, TypeSeries);
    if (node == nullptr) return false;
    ReserveSeriesRange(*node, FirstPeriod, LastPeriod);
    series_type* series = SeriesRecord(node->pool_slot);
    if (series == nullptr) return false;
    for (int t = 0; t < Observations; ++t)
        series->values()[t] = offset + Value(i, t);
    StorePoolSeries(*node, FirstPeriod, LastPeriod, "bench", "a benchmark series",
                    Settings.write_modes, false);
    return CommandStatus != 0;
}

// Stores every series, each as a command of its own; offset is added to every value, so that a
// second round with another offset replaces each record with different values.
inline bool WriteBankSeries(double offset = 0) {
    for (int i = 0; i < SeriesCount; ++i)
        if (!WriteOneBankSeries(i, offset)) return false;
    return true;
}

}  // namespace quorin::bench
