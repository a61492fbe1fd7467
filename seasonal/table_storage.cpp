/*
 * Turns the table options into a list of request codes and, as the run offers its finished tables,
 * writes the requested ones to a table file that takes its final name at the end.
 * SetUpTableStorage comes first: it fills run.storage with the codes, the layout and the file
 * name, or sets NUMTBL to 0, on which StoreTable does nothing. StoreTable finds an offered table
 * by its code and overwrites the matching entry with a mark, which ReportStoredTable later turns
 * into a console line. FinishTableStorage then commits or drops the file that the first stored
 * table opened. Entry k of the request list belongs to TBL element k throughout.
 */
#include "seasonal/table_storage.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <memory>
#include <ostream>
#include <sstream>
#include <system_error>

#include "seasonal/series_input.h"

namespace quorin::seasonal {

namespace {

// Marks that replace a request's code once its table is written. Codes are rank * 100 + number and
// reach 801 at most, so neither mark can be taken for a code.
constexpr int kStored = 999;
constexpr int kAppended = 1999;

bool Yes(char c) {
    return c == 'Y' || c == 'y';
}

bool YesOrNo(char c) {
    return Yes(c) || c == 'N' || c == 'n';
}

// The letter rank of a table letter, or -1 when the program stores no table of it.
int LetterRank(char letter, bool monthly) {
    // The cast matters: toupper is undefined for a negative char.
    const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
    if (upper < 'A' || upper > 'H' || upper == 'G') return -1;
    if (monthly) {
        // Monthly A ranks after D, which moves E and F up by one: A 4 has code 404 here. In the
        // quarterly program A ranks 0 and B to F follow as 1 to 5.
        static constexpr int ranks[] = {4, 1, 2, 3, 5, 6, -1, 8};
        return ranks[upper - 'A'];
    }
    return upper == 'H' ? -1 : upper - 'A';
}

// 1: the table does not exist; 2: it cannot be stored; 0: it can.
int TableKind(char letter, int number, bool monthly) {
    // The number must already be within 1 to 20 (monthly) or 1 to 17 (quarterly): a monthly D21
    // would come back from here as 0, storable.
    const char l = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
    const auto in = [number](int from, int to) { return number >= from && number <= to; };
    if (monthly) {
        if ((l == 'B' && number == 12) ||
            (l == 'C' && (number == 3 || number == 8 || number == 12)) ||
            (l == 'D' && (number == 3 || in(15, 19))) || (l == 'A' && in(5, 20)) ||
            (l == 'E' && in(7, 20)) || (l == 'F' && in(3, 20)) || (l == 'H' && number != 1))
            return 1;
        if ((l == 'B' || l == 'C') && (number == 14 || number == 15)) return 2;
    } else {
        if ((l == 'B' && (number == 12 || in(14, 16))) ||
            (l == 'C' && (number == 3 || number == 8 || number == 12 || in(14, 16))) ||
            (l == 'D' && (number == 3 || in(14, 17))) || (l == 'E' && in(7, 17)) ||
            (l == 'F' && in(3, 17)))
            return 1;
    }
    if ((l == 'D' && number == 9) || (l == 'E' && number == 4) || (l == 'F' && number == 2))
        return 2;
    return 0;
}

std::string Identifier(const X11Run& run, int entry) {
    return fixed_text(run.options.TBL[static_cast<std::size_t>(entry)], 3);
}

std::string TableFileName(const X11Run& run) {
    if (run.program.monthly()) return std::string(run.program.table_file);
    const std::string& drive = run.options.DRIVE;
    // The first word of DRIVE goes in front of the name as it stands, so it must bring its own
    // separator: "sub/" gives "sub/qsadj.tbl". A blank DRIVE leaves the bare name.
    const std::size_t from = drive.find_first_not_of(' ');
    std::string folder;
    if (from != std::string::npos) folder = drive.substr(from, drive.find(' ', from) - from);
    return folder + std::string(run.program.table_file);
}

std::filesystem::path TablePath(const X11Run& run) {
    // If DRIVE made the name an absolute path, the / operator drops run.folder and the name stands
    // alone.
    return run.folder / run.storage.fileName;
}

void WriteRecords(std::ostream& out, const std::string& format,
                  const std::vector<FormatValue>& values) {
    // One call can yield several records: 46 values under (6F8.1) become eight lines, the last one
    // short.
    for (const std::string& record : Format::of(format).write(values))
        out << record << '\n';
}

}  // namespace

std::string EngineTextHeader(bool monthly, int firstYear, int firstPeriod, int lastYear,
                             int lastPeriod, const std::string& identifier,
                             const std::string& seriesText) {
    // The identifier is held to 3 columns and the series text to 15, while years and periods are
    // written without padding (M1, M12).
    const std::string p = monthly ? "M" : "Q";
    return "SERIES < " + p + " " + std::to_string(firstYear) + p + std::to_string(firstPeriod) +
           " " + std::to_string(lastYear) + p + std::to_string(lastPeriod) + " NUMBER VERSION " +
           fixed_text(identifier, 3) + " > " + fixed_text(seriesText, 15) + " =";
}

int ReportTableRequest(X11Run& run, const std::string& identifier, int kind, int& entry) {
    // Kind 0 bypasses the message log and leaves the entry as it is; the other kinds count towards
    // the limit.
    if (kind == 0) {
        run.error("(10X,'TABLE ',A3,' NOT AVAILABLE ON THIS LEVEL OF ','PRINTOUT')", {identifier});
        return 1;
    }
    int state = run.codes.ResetCode;
    // Past the limit nothing is written and the entry keeps its value; the 2 tells the caller to
    // stop.
    if (run.LogError(run.options.TRESET, state) == 1) return 2;
    entry = 0;
    if (kind == 1)
        run.error("(10X,'TABLE ',A3,' DOES NOT EXIST')", {identifier});
    else if (kind == 2)
        run.error("(10X,'TABLE ',A3,' NOT AVAILABLE FOR PRINTING')", {identifier});
    else
        run.error(run.program.monthly()
                      ? "(10X,'TABLE NUMBER NOT ENTERED.  CHECK TBL, NUMTBL ','VARIABLES IN NLTBL "
                        "NAMELIST.')"
                      : "(10X,'TABLE NUMBER NOT ENTERED.  CHECK TBL, NUMTBL ','VARIABLES IN NLTBLQ "
                        "NAMELIST.')");
    return 1;
}

void SetUpTableStorage(X11Run& run, const std::string& dataFormat, bool dataFormatIsOwn) {
    RunOptions& o = run.options;
    TableStorage& s = run.storage;
    const bool monthly = run.program.monthly();
    const int priorKind = run.state.PriorKind;
    // Taken before the checks, so that the comparison further down sees just the messages they
    // add.
    const int messages = run.state.MessageCount;
    bool stop = false;
    // Once the limit is passed, stop stays set and LogError is not called again, so the checks
    // that follow write nothing.
    const auto log = [&] {
        int state = run.codes.ResetCode;
        stop = stop || run.LogError(o.TRESET, state) == 1;
        return !stop;
    };

    // This must precede the checks, because log hands TRESET to LogError.
    if (o.TRESET == ' ') o.TRESET = o.RESET;
    if (!YesOrNo(o.TRESET) && log())
        run.error("(10X,'THE ENTRY FOR ',A6,' IS NOT DEFINED')", {std::string("TRESET")});
    if ((o.TBLDEC < 0 || o.TBLDEC > 5) && log())
        run.error(
            "(10X,'THE ENTRY FOR ',A6,' IS ',I6,', WHICH IS NOT ','DEFINED',/,10X,'THE ENTRY "
            "SHOULD BE BETWEEN ',I6,' AND ',I6)",
            {std::string("TBLDEC"), static_cast<long long>(o.TBLDEC), 0LL, 5LL});
    if (!YesOrNo(o.FORCST) && log())
        run.error("(10X,'THE ENTRY FOR ',A6,' IS NOT DEFINED')", {std::string("FORCST")});
    o.OVERIT = 'O';

    // A negative NUMTBL gives an empty list and one above 10 is cut to 10. Entries start at 0, no
    // request.
    s.requests.assign(static_cast<std::size_t>(std::clamp(o.NUMTBL, 0, 10)), 0);
    for (int k = 0; k < static_cast<int>(s.requests.size()) && !stop; ++k) {
        int& entry = s.requests[static_cast<std::size_t>(k)];
        const std::string id = Identifier(run, k);
        int kind = 0;
        int number = 0;
        int rank = -1;
        if (id == "   ") {
            kind = 3;
        } else {
            // Blanks are skipped, so "B 1" and "B1 " both read as 1. In "D1X" the X makes the text
            // unreadable, and the number computed from it is then ignored.
            const std::string digits = id.substr(1);
            const bool readable = std::all_of(digits.begin(), digits.end(), [](char c) {
                return c == ' ' || std::isdigit(static_cast<unsigned char>(c));
            });
            for (char c : digits)
                if (c != ' ') number = number * 10 + (c - '0');
            rank = LetterRank(id[0], monthly);
            // The range is tested before TableKind, which relies on it.
            if (!readable || rank < 0 || number < 1 || number > (monthly ? 20 : 17))
                kind = 1;
            else
                kind = TableKind(id[0], number, monthly);
        }
        if (kind == 0) {
            // D10 becomes 3 * 100 + 10 = 310, the code StoreTable builds from its own arguments.
            entry = rank * 100 + number;
            continue;
        }
        if (ReportTableRequest(run, id, kind, entry) == 2) stop = true;
    }

    // One bad option refuses the valid requests as well. PriorKind goes back to its value on
    // entry, so that these messages leave no trace in it.
    if (run.state.MessageCount != messages) {
        run.console << "  ERROR(S) FOUND IN " << (monthly ? "NLTBL" : "NLTBLQ")
                    << " NAMELIST ENTRIES\n"
                    << "  NO TABLES WILL BE STORED.  Z-11.2 RUN CONTINUES\n";
        o.NUMTBL = 0;
        run.state.PriorKind = priorKind;
        return;
    }

    const std::string tblfmt = fixed_text(o.TBLFMT, 40);
    if (tblfmt == fixed_text("1", 40) || tblfmt == fixed_text("2", 40)) {
        // TBLFMT 1 and 2 name the same layouts as FMT. A copy of the options carries the table's
        // format and decimals to BuildReadFormat, leaving the data file's own FMT and INDEC alone.
        RunOptions layout = o;
        layout.FMT = o.TBLFMT;
        layout.INDEC = o.TBLDEC;
        s.format = BuildReadFormat(layout, run.program);
        s.engineText = false;
    } else if (tblfmt == std::string(40, ' ')) {
        // A blank TBLFMT follows the data file: its format is reused, and engine text is chosen
        // just when that format was the user's own.
        s.format = dataFormat;
        s.engineText = dataFormatIsOwn;
    } else {
        s.format = tblfmt;
        s.engineText = true;
    }
    s.fileName = TableFileName(run);

    // A folder named by DRIVE must exist: otherwise nothing can be stored.
    const std::filesystem::path folder = TablePath(run).parent_path();
    // With an error_code is_directory reports a failure as false instead of throwing.
    std::error_code ec;
    if (!monthly && !std::filesystem::is_directory(folder, ec)) {
        run.error("(10X,'THE FOLDER OF ',A,' DOES NOT EXIST.  NO TABLES WILL BE STORED.')",
                  {s.fileName});
        run.state.ErrorsFound = true;
        o.NUMTBL = 0;
    }
}

void StoreTable(X11Run& run, const std::vector<double>& values, int first, int last, int letterRank,
                int number) {
    const RunOptions& o = run.options;
    TableStorage& s = run.storage;
    if (o.NUMTBL <= 0 || run.print.SilentPass) return;
    const bool forecast = Yes(o.FORCST);
    const bool monthly = run.program.monthly();
    const int periods = run.program.periods;
    int code = letterRank * 100 + number;
    // Rank 3 with number 0 offers D10 with its year ahead. With FORCST on it answers a request for
    // D10 (310); otherwise it is passed over.
    if (code == 300) {
        if (!forecast) return;
        code = 310;
    }
    int found = -1;
    // Equal requests are all marked and found keeps the last of them. Since the code is
    // overwritten, a second offer of the same table finds no request.
    for (std::size_t k = 0; k < s.requests.size(); ++k) {
        if (s.requests[k] != code) continue;
        s.requests[k] = kStored;
        found = static_cast<int>(k);
    }
    if (found < 0) return;
    int& entry = s.requests[static_cast<std::size_t>(found)];
    const std::string id = Identifier(run, found);
    // With FORCST on, these monthly tables (C16, C18, D10, D20, A 4 and H 1) run twelve months on,
    // for example from position 48 to 60.
    if (monthly && forecast &&
        (code == 216 || code == 218 || code == 310 || code == 320 || code == 404 || code == 801))
        last += 12;

    // The stored span: zeros before the first observation and after the last stored value
    // to the end of its year.
    const int yearEnd = (last - 1) / periods * periods + periods;
    // Positions count from 1 and element 0 is unused, hence the extra one: last 46 with 12 periods
    // gives a yearEnd of 48. Positions beyond the end of values stay zero.
    std::vector<double> v(static_cast<std::size_t>(yearEnd + 1), 0.0);
    for (int t = first; t <= last && t < static_cast<int>(values.size()); ++t)
        v[static_cast<std::size_t>(t)] = values[static_cast<std::size_t>(t)];

    // The first stored table opens the file and it stays open for the rest, so an existing file
    // here means this table is appended.
    if (s.file) {
        entry = kAppended;
    } else {
        s.file = std::make_unique<platform::FileReplacement>(TablePath(run).string());
    }
    if (!s.file->IsOpen()) {
        // Dropping the file lets the next table try to open it again instead of counting as
        // appended.
        s.file.reset();
        entry = 0;
        const std::string layout = "(10X,'UNABLE TO OPEN ',A" + std::to_string(s.fileName.size()) +
                                   ",', CANNOT STORE TABLE ',A3)";
        run.error(layout, {s.fileName, id});
        run.state.ErrorsFound = true;
        return;
    }
    // A write that fails is remembered by the file, which then refuses to take its place.
    std::ostringstream out;

    const int firstYear = o.BEGYR < 1900 ? o.BEGYR + 1900 : o.BEGYR;
    if (s.engineText) {
        // Rounds last up to the end of its year before counting years: first 3 and last 48 from
        // 1995 give (48 - 3) / 12 = 3, so 1998. LSTOB still fits with a year ahead, since a whole
        // year was added.
        const int lastYear =
            firstYear + (periods * ((last + periods - 1) / periods) - first) / periods;
        // The engine reads one name after ">": a SER that carries a title after the name
        // would make the file unreadable to it.
        const std::string name = o.SER.substr(0, o.SER.find(' '));
        out << EngineTextHeader(monthly, firstYear, run.period_of(first), lastYear, o.LSTOB, id,
                                name)
            << '\n';
        std::vector<FormatValue> stored;
        // Engine text holds the observed span alone, without the zeros that fill up the years.
        for (int t = first; t <= last; ++t)
            stored.emplace_back(v[static_cast<std::size_t>(t)]);
        WriteRecords(out, s.format, stored);
        out << ";\n";
    } else {
        const std::string name = fixed_text(run.state.SeriesName, 6);
        // The data file's layout needs full years: y counts from 0, and each record has a year's
        // values, the two-digit year and the name.
        for (int y = (first - 1) / periods; y <= (last - 1) / periods; ++y) {
            std::vector<FormatValue> record;
            for (int p = 1; p <= periods; ++p)
                record.emplace_back(v[static_cast<std::size_t>(y * periods + p)]);
            record.push_back(X11Run::short_year(firstYear + y));
            record.emplace_back(name);
            WriteRecords(out, s.format, record);
        }
    }
    s.file->WriteAll(out.view());
}

int ReportStoredTable(X11Run& run, int entry) {
    const TableStorage& s = run.storage;
    if (entry < 0 || entry >= static_cast<int>(s.requests.size())) return 1;
    // A copy, because run.storage is read-only here and ReportTableRequest wants a reference.
    int request = s.requests[static_cast<std::size_t>(entry)];
    const std::string id = Identifier(run, entry);
    if (request == kStored)
        run.console << "     TABLE " << id << " WAS STORED IN FILE " << s.fileName << '\n';
    else if (request == kAppended)
        run.console << "     TABLE " << id << " WAS APPENDED TO FILE " << s.fileName << '\n';
    else if (request > 0)
        return ReportTableRequest(run, id, 0, request);
    return 1;
}

void FinishTableStorage(X11Run& run, bool completed) {
    TableStorage& s = run.storage;
    if (!s.file) return;
    // Taking the file out of run.storage makes a second call do nothing, and the local pointer
    // releases it on return, committed or not.
    const std::unique_ptr<platform::FileReplacement> file = std::move(s.file);
    if (completed && file->IsOpen() && !file->Commit()) {
        run.error("(10X,'UNABLE TO OPEN ',A,', CANNOT STORE THE TABLES')", {s.fileName});
        run.state.ErrorsFound = true;
    }
}

}  // namespace quorin::seasonal
