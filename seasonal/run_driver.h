// The main program of msadj and qsadj: one execution reads the command file, checks the
// options, reads one series, prints the banner and runs the stages, and ends with the
// completion lines. It owns the order of these steps, the option checks and the banner.
#pragma once

#include <filesystem>
#include <iosfwd>

#include "seasonal/x11_run.h"

namespace quorin::seasonal {

// Exit statuses of an execution.
inline constexpr int kRunCompleted = 0;
inline constexpr int kRunRejected = 1;  // rejected, or could not start
inline constexpr int kSingularSystem = 10;

// Runs one execution in `folder`; console lines go to `console`. Returns the exit status.
int RunSeasonalProgram(const ProgramTraits& program, const std::filesystem::path& folder,
                       std::ostream& console);

// Ends a run whose trend fit met a singular system: the message on the console and in the
// error file (a caller that reads only the files sees why the run stopped), the return
// code line; the printout written so far stays. Returns kSingularSystem.
int StopOnSingularSystem(X11Run& run);

// The option checks in their order, with their messages; exposed for the driver's tests.
void CheckOptions(X11Run& run);
// The banner of the printout.
void PrintBanner(X11Run& run);

}  // namespace quorin::seasonal
