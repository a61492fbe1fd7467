// Simulation data files: a flat little-endian file of a fixed set of series of one frequency,
// laid out period by period. DATAFILE makes one, LOAD copies series from the banks into it,
// UNLOAD copies series from it into a bank, and a compact model's SOLVE reads and writes its
// period records. A file is never changed in place: a new or updated file is written beside
// the old one and renamed over it only when every write succeeded.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kernel/engine_types.h"

namespace quorin {

struct settings_request_type;
struct target_node;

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

// ---- The file, for every command that reads or writes one ------------------------------

// A descriptor closed when it goes.
class simulation_fd {
  public:
    explicit simulation_fd(int fd = -1) : fd_(fd) {}
    simulation_fd(const simulation_fd&) = delete;
    simulation_fd& operator=(const simulation_fd&) = delete;
    ~simulation_fd() { reset(); }
    int get() const { return fd_; }
    void reset(int fd = -1);
    // Forgets a descriptor closed elsewhere.
    void release_closed() { fd_ = -1; }

  private:
    int fd_;
};

// A file written beside its target and renamed over it by Commit; dropped otherwise. It has
// no name until Commit where the file system allows, so that a writer killed part-way leaves
// nothing behind.
class simulation_copy {
  public:
    simulation_copy() = default;
    simulation_copy(const simulation_copy&) = delete;
    simulation_copy& operator=(const simulation_copy&) = delete;
    ~simulation_copy();
    // Creates the temporary file in the target's folder, with the modes of the file it
    // replaces (or those of any new file).
    bool Create(const std::string& path);
    // After Create: the whole of the open file source (size bytes) copied in.
    bool CopyFrom(int source, std::int64_t size);
    int fd() const { return fd_.get(); }
    // Syncs and renames the file over its target; false leaves the target as it was.
    bool Commit();

  private:
    simulation_fd fd_;
    std::string path_;
    std::string temp_;
};

bool ReadSimulationBytes(int fd, std::int64_t offset, void* buffer, std::size_t size);
bool WriteSimulationBytes(int fd, std::int64_t offset, const void* buffer, std::size_t size);

// Reads and checks the header of an opened file of size bytes: the version (OLDOBJCT,
// NEWOBJCT), the counts against the size (SIMSIZE, READBIN), the frequency (BADSFREQ) and the
// overlap with the session's range (BADSPER, or nothing when an empty overlap is allowed).
// False after the error was reported.
bool ReadSimulationLayout(int fd, std::int64_t size, simulation_layout& layout,
                          bool empty_overlap_allowed = false);
// The name records from..from+count-1, their data periods checked against the file's (READBIN).
bool ReadEntries(int fd, const simulation_layout& layout, std::int32_t from, std::int32_t count,
                 std::vector<simulation_entry>& entries);
bool WriteEntries(int fd, const simulation_layout& layout, std::int32_t from,
                  const std::vector<simulation_entry>& entries);
// One period's record (layout.series values, the engine's missing value for the file's);
// READBIN or WRITEBIN after a failure.
bool ReadPeriodRecord(int fd, const simulation_layout& layout, std::int32_t period,
                      std::vector<double>& values);
bool WritePeriodRecord(int fd, const simulation_layout& layout, std::int32_t period,
                       const std::vector<double>& values);

// The stored series of a located target over first..last cut to its data, at the session's
// frequency: values from its first period. False (nothing read) when it has another
// frequency (frequency tells which) or no data there, or after an error.
bool ReadStoredSeries(const target_node& target, std::int32_t first, std::int32_t last,
                      std::vector<double>& values, std::int32_t& from, std::int32_t& to,
                      std::int32_t& frequency);

// ReadStoredSeries for many series in turn: the pool record the values pass through is kept
// from one series to the next (taken again only when a series needs more room) and given
// back at the end, so that a command reading a model's every series takes it once. Nothing
// else may use the series pool between two reads.
class stored_series_reader {
  public:
    stored_series_reader() = default;
    ~stored_series_reader();
    stored_series_reader(const stored_series_reader&) = delete;
    stored_series_reader& operator=(const stored_series_reader&) = delete;

    bool Read(const target_node& target, std::int32_t first, std::int32_t last,
              std::vector<double>& values, std::int32_t& from, std::int32_t& to,
              std::int32_t& frequency);

  private:
    void Release();
    int slot_ = 0;
    std::int64_t room_ = 0;
};

// Writes a new file over the session's frequency and range with the names (sorted, unique)
// and every value missing, through a temporary file renamed over path. False after an
// error (reported).
bool WriteSimulationFile(const std::string& path, const std::vector<Name16>& names);

}  // namespace quorin
