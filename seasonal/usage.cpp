// The usage text of msadj and qsadj and the reading of their command line.
#include "seasonal/usage.h"

#include <ostream>
#include <string_view>

#include "seasonal/run_driver.h"

namespace quorin::seasonal {

// Serves the command line of both seasonal programs: no argument starts a run, a lone help flag
// prints the usage, anything else is refused. RunSeasonalCommandLine makes that choice and
// PrintUsage writes the text. Both take the name from ProgramName, which cuts the command file's
// name at its first point: msadj.opt gives msadj, and a name without a point stays whole. The
// traits passed in supply the file names and the periods a year, so the same functions do for
// months and quarters.
std::string ProgramName(const ProgramTraits& program) {
    const std::string_view file = program.command_file;
    return std::string(file.substr(0, file.find('.')));
}

// The file names, the periods a year and the singular-system status come from the code; keywords,
// widths and the other defaults are plain text. A change to an option or its default in RunOptions
// has to be repeated here by hand.
void PrintUsage(const ProgramTraits& program, std::ostream& out) {
    const std::string name = ProgramName(program);
    const bool monthly = program.monthly();
    const char* const period = monthly ? "month" : "quarter";
    out << "Usage: " << name << " [--help]\n"
        << "Seasonally adjusts one " << (monthly ? "monthly" : "quarterly")
        << " series by the X-11 method. The program takes no\n"
        << "other argument: it runs in the current folder, where it reads\n"
        << "  " << program.command_file
        << "  the command file: the options of the run (must exist)\n"
        << "  " << program.data_file << "  the data file: the series\n"
        << "and writes\n"
        << "  " << program.printout_file << "  the printout: the banner and the tables\n"
        << "  " << program.error_file << "  the messages of the run\n"
        << "  " << program.table_file
        << "  the tables asked for by NUMTBL and TBL, as engine commands (OBEY it)\n"
        << "Exit status: 0 when the run completed, 1 when it was rejected or could not\n"
        << "start (see " << program.error_file << "), " << kSingularSystem
        << " when the trend fit met a singular system.\n"
        << "\n"
        << "The command file holds a keyword on one line and its value on the next, from\n"
        << "column 1; keywords not given keep their defaults. For example:\n"
        << "  SER\n"
        << "  AIRPAS AIR PASSENGERS\n"
        << "  BEGYR\n"
        << "  2001\n"
        << "Keywords (value layout, default):\n"
        << "  FMT        (A30) data layout: 1, 2 or a format of your own (1)\n"
        << "  SER        (A15) series title; its first 6 characters identify the series\n"
        << "  INDEC      (I1) decimals of the data values in layouts 1 and 2 (0)\n"
        << "  BEGOB      (I2) first " << period << " (1)     BEGYR  (I4) first year\n"
        << "  LSTOB      (I2) last " << period << " (" << program.periods
        << ")     LSTYR  (I4) last year\n"
        << "  REWIND     (A1) Y: read the data file from its start (N)\n"
        << "  ADDMUL     (A1) M multiplicative or A additive adjustment (M)\n"
        << "  SEAADJ     (A1) Y adjust, N summary measures only (Y)\n"
        << "  OUTDEC     (I1) decimals of printed values (0)\n"
        << "  PRTOUT     (A1) printout: S short, D standard, L long, F full (D)\n"
        << "  CHART      (A1) charts: N none, S some, A all (N)\n"
        << "  ASCIBM     (A1) Y or N: characters of the chart frames (Y)\n"
        << "  SIGLIM(1), SIGLIM(2)  (F15.5) sigma limits for extreme values (1.5, 2.5)\n"
        << "  SSPAN      (A1) sliding spans: N none, A all, S breakdown tables (N)\n"
        << "  SSYEAR     (I2) year of the first observation compared in sliding spans\n"
        << "  NUMTBL     (I1) number of tables to store (0)\n"
        << "  TBL(1) to TBL(10)  (A3) tables to store, such as D11 or D10\n"
        << "  TBLFMT     (A40) layout of the stored values: 1, 2 or a format (blank)\n"
        << "  TBLDEC     (I2) decimals of stored values (0)\n"
        << "  FORCST     (A1) Y: store the factors of the year ahead too (N)\n"
        << "  DRIVE      (A40) folder put in front of the table file's name (blank)\n"
        << "  RESET, TRESET, STOP  (A1) Y or N (Y, blank, N)\n"
        << "  SMA(1)     (A1) seasonal moving average: D program chooses, 1, 3, 5, 9\n"
        << "             or S stable (D)\n";
    // TREND takes different codes in the two programs, and TD and PTDWT are listed for the monthly
    // one only.
    if (monthly) {
        out << "  TREND      (A2) Henderson trend: PS program chooses, 9T, 13 or 23 (PS)\n"
            << "  TD         (A1) trading-day regression: N, D, A or F (N)\n"
            << "  PTDWT(1) to PTDWT(7)  (F15.5) prior daily weights, Monday to Sunday (0)\n"
            << "  LOM        (A1) Y: length-of-month adjustment of the prior weights (N)\n"
            << "  HOLDAY     (A1) holidays: N none, A all, E Easter, F Easter always (N)\n";
    } else {
        out << "  TREND      (A2) trend: S program chooses, 5 or 7 terms, in column 2 (S)\n"
            << "  LOM, HOLDAY  (A1) read and not used\n";
    }
    // With INDEC 2, a field holding 1234 stands for 12.34, while 12.3 keeps its own point.
    out << "\n"
        << "Data layouts (FMT), d = INDEC; a value without a point has d decimals:\n";
    // The year stands in columns 73 and 74 and the identifier in 75 to 80, because 12 values of 6
    // columns, 6 of 12 and 4 of 18 all fill 72. The quarterly layout 2 fills just 4 x 12 = 48,
    // hence its 24 blank columns. In the monthly layout 2 they are on the second record.
    if (monthly) {
        out << "  1  a record a year: 12 values of 6 columns, the year (2 columns) and the\n"
            << "     identifier (6 columns, the first 6 characters of SER)\n"
            << "  2  two records a year: 6 values of 12 columns; then 6 more values of 12\n"
            << "     columns, the year (2) and the identifier (6)\n";
    } else {
        out << "  1  a record a year: 4 values of 18 columns, the year (2 columns) and the\n"
            << "     identifier (6 columns, the first 6 characters of SER)\n"
            << "  2  a record a year: 4 values of 12 columns, 24 blank columns, the year (2)\n"
            << "     and the identifier (6)\n";
    }
    // Such a format carries no year or identifier, so the span in the command file dates the
    // values. Thirty months under 12F9.3 take three records, of 12, 12 and 6 values.
    out << "  a format of your own, such as (" << (monthly ? "12F9.3" : "4F9.3")
        << "): the values only, from BEGOB/BEGYR\n"
        << "     to LSTOB/LSTYR, over as many records as the format implies\n";
}

// The arguments must come without the program's own name, since only an empty list starts a run.
// The run is handed out but not err, which serves for the refusal alone.
int RunSeasonalCommandLine(const ProgramTraits& program, std::span<const char* const> arguments,
                           const std::filesystem::path& folder, std::ostream& out,
                           std::ostream& err) {
    if (arguments.empty()) return RunSeasonalProgram(program, folder, out);
    const std::string_view argument = arguments.front();
    // Help has to be the sole argument; with a second one the call is refused and the message
    // names the first.
    if (arguments.size() == 1 && (argument == "--help" || argument == "-h")) {
        PrintUsage(program, out);
        return kRunCompleted;
    }
    const std::string name = ProgramName(program);
    // In one piece: the error stream writes each insertion at once.
    err << (name + ": unknown argument " + std::string(argument) + "; " + name +
            " --help shows how to call it\n");
    return kRunRejected;
}

}  // namespace quorin::seasonal
