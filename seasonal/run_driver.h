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

// The option checks in their order, with their messages; exposed for the driver's tests.
void CheckOptions(X11Run& run);
// The banner of the printout.
void PrintBanner(X11Run& run);

}  // namespace quorin::seasonal
