// What the benchmarks share: a fresh folder for a run, and a whole engine session run in the
// same process with its output thrown away.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <benchmark/benchmark.h>

#include "kernel/command_loop.h"
#include "kernel/machine.h"
#include "kernel/startup.h"
#include "server/server.h"

namespace quorin::bench {

// A fresh folder for one run, removed afterwards.
class RunFolder {
  public:
    RunFolder() : RunFolder(std::filesystem::temp_directory_path()) {}
    // Under a given folder, for runs that must be on the disk rather than in memory.
    explicit RunFolder(const std::filesystem::path& parent) {
        std::string pattern = (parent / "quorin-bench-XXXXXX").string();
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (::mkdtemp(buffer.data()) != nullptr) path_ = buffer.data();
    }
    ~RunFolder() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

// A run folder made the current one, holding a copy of the SUPPORT bank the build wrote in
// support_dir, found along APATH; the previous folder is current again afterwards.
class SessionFolder {
  public:
    explicit SessionFolder(const std::string& support_dir)
        : SessionFolder(support_dir, std::filesystem::temp_directory_path()) {}
    // The same under a given folder (on the disk, or in memory).
    SessionFolder(const std::string& support_dir, const std::filesystem::path& parent)
        : folder_(parent) {
        if (folder_.path().empty() || getcwd(previous_, sizeof previous_) == nullptr ||
            chdir(folder_.path().c_str()) != 0)
            return;
        std::filesystem::create_directory("support");
        std::error_code error;
        std::filesystem::copy_file(support_dir + "/SUPPORT.BNK", "support/SUPPORT.BNK", error);
        setenv("APATH", "support", 1);
        ok_ = !error;
    }
    ~SessionFolder() {
        if (previous_[0] != 0 && chdir(previous_) != 0) std::abort();
    }
    SessionFolder(const SessionFolder&) = delete;
    SessionFolder& operator=(const SessionFolder&) = delete;
    bool ok() const { return ok_; }

  private:
    RunFolder folder_;
    char previous_[4096] = {};
    bool ok_ = false;
};

// A list of values as a SERIES command takes it: full precision, eight values a line.
inline std::string SeriesValuesText(const std::vector<double>& values) {
    std::string out;
    for (std::size_t t = 0; t < values.size(); ++t) {
        char text[32];
        std::snprintf(text, sizeof text, "%.17g", values[t]);
        out += std::string(t == 0 ? " " : t % 8 == 0 ? ",\n" : ", ") + text;
    }
    return out;
}

// One whole console session in the current folder reading input; what it writes is thrown away.
inline void RunQuietSession(std::string& input) {
    char arg0[] = "squor32";
    char arg1[] = "-c";
    char* argv[] = {arg0, arg1, nullptr};
    SetProgramArguments(2, argv);
    std::FILE* in = fmemopen(input.data(), input.size(), "r");
    std::FILE* out = std::fopen("/dev/null", "w");
    ClientConsole.input = in;
    ClientConsole.output = out;
    StartAllUnits();
    RunCommandLoop();
    StopAllUnits();
    std::fclose(out);
    std::fclose(in);
    ClientConsole.input = stdin;
    ClientConsole.output = stdout;
}

// The wall time of one whole session of text, in seconds.
inline double SessionSeconds(const std::string& text) {
    std::string input = text;
    const auto start = std::chrono::steady_clock::now();
    RunQuietSession(input);
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    return spent.count();
}

// Times whole sessions of the same input, each on a fresh WORK bank; items_per_session is
// what one session does (its commands, its fits).
inline void TimeSessions(benchmark::State& state, const std::string& session,
                         std::int64_t items_per_session) {
    for (auto _ : state) {
        std::remove("WORK.BNK");
        std::string input = session;
        RunQuietSession(input);
    }
    state.SetItemsProcessed(state.iterations() * items_per_session);
}

}  // namespace quorin::bench
