// How msadj and qsadj are called: the usage text (the files of a run, the command-file
// keywords, the data layouts) and the reading of the command line. The run itself is the
// run driver's.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <span>
#include <string>

#include "seasonal/x11_run.h"

namespace quorin::seasonal {

// The program's name as typed: its command file's name without the extension.
std::string ProgramName(const ProgramTraits& program);

// The usage text: how to call the program, the files it reads and writes, the keywords of
// its command file and the layouts of its data file.
void PrintUsage(const ProgramTraits& program, std::ostream& out);

// The program's entry: "--help" (or "-h") prints the usage on `out` and returns 0; another
// argument is refused on `err` with status 1; without arguments one run in `folder`.
int RunSeasonalCommandLine(const ProgramTraits& program, std::span<const char* const> arguments,
                           const std::filesystem::path& folder, std::ostream& out,
                           std::ostream& err);

}  // namespace quorin::seasonal
