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
    std::string errors;                    // the program's error file, whatever the end
    std::string console;                   // what it wrote to its standard output and error
    std::filesystem::path scratch_folder;  // where it ran (removed by now)
};

// The choices of an MSADJ or QSADJ command, as its words give them.
struct x11_word_choices {
    bool monthly = true;
    std::vector<std::string> tables;  // D10, D11, D12, D13, C17 (upper case)
    bool additive = false;
    bool summary_only = false;          // summary measures only, no adjusted series
    int decimals = 0;                   // printed decimals, 0 to 3
    std::string print_level = "Short";  // Short, Standard, Long or Full
    double sigma_lower = 1.5;
    double sigma_upper = 2.5;
    // Monthly only: prior trading-day weights Monday to Sunday (all 0: none), the length of
    // month adjustment, the holiday letter (N, E, A, F) and the trading-day letter (N, D, A, F).
    std::vector<double> weights;
    bool length_of_month = false;
    char holidays = 'N';
    char trading = 'N';
};

// One series handed to a program: its name and its values from the first observation
// (year and period, 1-based) on, none missing.
struct x11_series_data {
    std::string name;
    int first_year = 0;
    int first_period = 1;
    std::vector<double> values;
};

// The first choice the programs cannot take, named as the command's word ("D14",
// "Standardish", "sigma limits", ...); empty when all can be taken.
std::string X11ChoiceProblem(const x11_word_choices& choices);
// The first fault of a series that keeps the program from reading it ("missing value",
// "no values", "year"); empty when it can be handed over.
std::string X11SeriesProblem(const x11_series_data& series);

// The option file of one run: the series' span and name, the choices and the tables, which
// come back as engine command text. Only for choices and a series without problems.
std::string X11OptionFile(const x11_word_choices& choices, const x11_series_data& series);
// The data file of one run in the programs' second fixed layout: whole years, periods outside
// the span written as 0, the two-digit year and the first six characters of the name.
std::string X11DataFile(const x11_series_data& series, bool monthly);

// The program file to run: `name` in the first folder that holds it as an executable,
// else along PATH; empty when there is none.
std::filesystem::path FindX11Program(const std::string& name,
                                     const std::vector<std::filesystem::path>& folders);

// Runs the program once as described above. Breaks counted by the runtime while it runs
// stop it (x11_broken).
x11_program_outcome RunX11Program(const x11_program_request& request);

}  // namespace quorin
