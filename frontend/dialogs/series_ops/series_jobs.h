// The series jobs the dialogs compose in words the engine has no command for (Moving,
// Expsmooth, Extrapol, Rebase, Truncate): one table of rows, each carrying a command of its
// word out with the engine commands that do the job (MOVAVG, SERIES with period blocks)
// or with values the client computes from the series it reads. The dialogs send every other
// command to the engine as it is.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/dialogs/common/dialog_environment.h"

namespace quorin::frontend::dialogs {

// A job command taken apart: its word, its option block ("<...>" or ""), and its items, the
// blanks after commas dropped so that a name list is one item.
struct JobCommand {
    std::string word;
    std::string block;
    std::vector<std::string> items;
};
JobCommand SplitJobCommand(std::string_view command);

class SeriesJobs;
using JobRoutine = std::string (*)(SeriesJobs& jobs, const JobCommand& command, bool& failed);

struct SeriesJobRow {
    std::string_view word;
    JobRoutine run;
};
// The table, one row a word.
std::span<const SeriesJobRow> SeriesJobRows();

class SeriesJobs {
  public:
    explicit SeriesJobs(DialogEnvironment& env) : env_(env) {}

    // Whether the command's word is one of the table's.
    static bool Handles(std::string_view command);
    // Carries one command out: the composed text is kept, the engine commands go through the
    // program's runner. The output of those commands, or the job's own reason, comes back;
    // `failed` tells whether the job stopped. A stopped job has changed no series.
    std::string Run(const std::string& command, bool& failed);
    // The job commands as the dialogs composed them, in order.
    const std::vector<std::string>& composed() const { return composed_; }

    // ---- what the rows use
    // One engine command; its output is added to the job's.
    bool Engine(const std::string& command, std::string& output);
    // The values of an expression over the session's period ("M" read as NaN); false when the
    // engine could not compute it.
    bool Values(const std::string& expression, std::vector<double>& values);
    // The same over the periods from `start` to `end` (period texts of the session's
    // frequency).
    bool ValuesOver(const std::string& expression, const std::string& start, const std::string& end,
                    std::vector<double>& values);
    // A value query of the engine, trimmed; false when it could not answer.
    bool Ask(const std::string& query, std::string& answer);
    // The text of the period at an index of the last values read; "" when unknown.
    std::string PeriodOf(std::size_t index);

  private:
    bool Compute(const std::string& expression, std::int32_t frequency, std::int32_t first,
                 std::int32_t last, std::vector<double>& values);

    DialogEnvironment& env_;
    std::vector<std::string> composed_;
    std::int32_t frequency_ = 0;
    std::int32_t first_period_ = 0;
};

// A number in full precision, "M" for NaN: how computed values go into SERIES commands.
std::string NumberText(double value);

}  // namespace quorin::frontend::dialogs
