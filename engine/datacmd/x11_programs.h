// Running one of the seasonal adjustment programs (msadj, qsadj) for an engine word: a
// scratch folder private to the run holds the option and data files the caller wrote, the
// program runs there from an argument vector (no shell) under a time limit, and what it
// left (its table file, printout and console lines) comes back as text. The folder is gone
// when the run returns, whatever happened.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace quorin {

// How a run ended. Only x11_done brings a table file back.
enum class x11_run_end {
    x11_done,           // exit status 0 and a table file
    x11_no_program,     // not found beside the engine nor along PATH, or could not start
    x11_rejected,       // exit status 1: the program refused the options or the series
    x11_singular,       // exit status 10: the trend fit met a singular system
    x11_failed,         // any other exit status, or ended by a signal
    x11_timed_out,      // still running at the time limit: stopped
    x11_broken,         // stopped by a break of the user
    x11_no_table_file,  // exit status 0 but no table file written
    x11_no_scratch      // the scratch folder or its files could not be made
};

struct x11_program_request {
    std::string program;      // "msadj" or "qsadj"; the files are named after it
    std::string option_text;  // the option file's records
    std::string data_text;    // the data file's records
    // Where to look for the program first (the engine's own folder); then along PATH.
    std::vector<std::filesystem::path> program_folders;
    std::chrono::milliseconds time_limit{std::chrono::minutes(5)};
    // Parent of the scratch folder; empty: the system's temporary folder.
    std::filesystem::path scratch_parent;
};

struct x11_program_outcome {
    x11_run_end end = x11_run_end::x11_no_scratch;
    int exit_status = -1;
    std::string table_text;                // the table file, when the run ended x11_done
    std::string printout;                  // the program's printout file, whatever the end
    std::string console;                   // what it wrote to its standard output and error
    std::filesystem::path scratch_folder;  // where it ran (removed by now)
};

// The program file to run: `name` in the first folder that holds it as an executable,
// else along PATH; empty when there is none.
std::filesystem::path FindX11Program(const std::string& name,
                                     const std::vector<std::filesystem::path>& folders);

// Runs the program once as described above. Breaks counted by the runtime while it runs
// stop it (x11_broken).
x11_program_outcome RunX11Program(const x11_program_request& request);

}  // namespace quorin
