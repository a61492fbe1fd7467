// Simulation data files: a flat little-endian file of a fixed set of series of one frequency,
// laid out period by period. DATAFILE makes one, LOAD copies series from the banks into it,
// UNLOAD copies series from it into a bank. A file is never changed in place: a new or updated
// file is written beside the old one and renamed over it only when every write succeeded.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kernel/engine_types.h"

namespace quorin {

struct settings_request_type;

inline constexpr std::int32_t MaxSimulationSeries = 8191;
inline constexpr std::int32_t SimulationHeaderSize = 20;
inline constexpr std::int32_t SimulationEntrySize = 24;
inline constexpr std::int32_t SimulationBatch = 1000;
inline constexpr std::int32_t NoDataFirst = 2147483647;
inline constexpr double SimulationNA = 1.0E+15;

struct datafile_options_type {
    bool REPLACE = false;
    filename DATANAME;
};
extern datafile_options_type DatafileOptions;

// The layout of an opened file, its counts checked against its size.
struct simulation_layout {
    std::int32_t series = 0;  // n
    std::int32_t frequency = 0;
    std::int32_t file_first = 0;
    std::int32_t file_last = 0;
    std::int32_t first = 0;  // the overlap with the session's range
    std::int32_t last = 0;
    std::int64_t directory = SimulationHeaderSize;
    std::int64_t data = 0;
    std::int64_t stride = 0;  // bytes of one period record
};

struct simulation_entry {
    Name16 name = MakeName16("");
    std::int32_t first = NoDataFirst;
    std::int32_t last = 0;
};

void DefineDatafileOptions(settings_request_type& request);
void ResetDatafileOptions();

void RunDatafileCommand();
void RunLoadCommand();
void RunUnloadCommand();

// The pattern's text before its "*", the name up to its first blank, the pattern's text
// after the "*", cut at 15 characters. A pattern without "*" is returned as it is.
Name16 SubstituteWildcard(const Name16& pattern, const Name16& name);

// Writes a new file over the session's frequency and range with the names (sorted, unique)
// and every value missing, through a temporary file renamed over path. False after an
// error (reported).
bool WriteSimulationFile(const std::string& path, const std::vector<Name16>& names);

}  // namespace quorin
