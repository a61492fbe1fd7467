// IMPORT and EXPORT as commands: the group's handler, which gives DUMP to dump_command, the
// flow from a file through a format's reader to stored series, and from the selected series
// through a format's writer to a file.
#include "datacmd/interchange_command.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "banks/name_patterns.h"
#include "banks/object_bodies.h"
#include "banks/open_banks.h"
#include "banks/targets.h"
#include "datacmd/dump_command.h"
#include "datacmd/export_writers.h"
#include "datacmd/import_dif.h"
#include "datacmd/import_prn.h"
#include "datacmd/import_tsd.h"
#include "datacmd/import_xof.h"
#include "datacmd/interchange.h"
#include "kernel/command_state.h"
#include "kernel/dates.h"
#include "kernel/engine_base.h"
#include "kernel/file_search.h"
#include "kernel/keywords.h"
#include "kernel/machine.h"
#include "kernel/messages.h"
#include "kernel/object_lists.h"
#include "kernel/option_readers.h"
#include "kernel/options.h"
#include "kernel/output.h"
#include "kernel/series_pool.h"
#include "kernel/settings.h"

namespace quorin {

namespace {

// The result is handed to ReadFilenameOption with the file name. XNC shares the XOF extension, and
// a value outside the listed formats counts as PRN.
Key8 ExtensionOf(std::uint8_t format) {
    switch (format) {
        case FormatDIF:
            return MakeKey8("DIF");
        case FormatTSD:
            return MakeKey8("TSD");
        case FormatXOF:
        case FormatXNC:
            return MakeKey8("XOF");
        default:
            return MakeKey8("PRN");
    }
}

}  // namespace

// A code that is neither IMPORT nor EXPORT runs DUMP unchecked, so only the three commands of this
// group may be sent here.
void RunInterchangeCommand() {
    switch (CommandLoop.current_code) {
        case CmdIMPORT:
            RunImportCommand();
            break;
        case CmdEXPORT:
            RunExportCommand();
            break;
        default:
            RunDumpCommand();
            break;
    }
}

// The whole command is read before the file is touched, and the whole file is in memory and closed
// before a format's reader starts. A step that leaves CommandStatus other than 1 ends the command
// there.
void RunImportCommand() {
    // Options given on the command hold for this command alone: the guard puts the standing ones
    // back on every return. The reader works from the copy in state.options.
    const scoped_restore<import_options_type> options(Interchange.import_options);
    ParseCommandOptions();
    if (CommandStatus != 1) return;
    import_state_type state;
    state.options = Interchange.import_options;
    filename name;
    // The options must be parsed by now, since FORMAT decides the extension.
    ReadFilenameOption(MakeKey8("LOADFILE"), name, ExtensionOf(state.options.FORMAT), true);
    if (CommandStatus != 1) return;
    ExpectEndOfCommand();
    if (CommandStatus != 1) return;

    {
        text_file file;
        OpenTextRead(file, name);
        if (FileSearch.FileResult != 0 || !file.stream) {
            ReportCommandError("NOIMPORT");
            return;
        }
        // The raw bytes live only in this block: once split into state.lines they are freed,
        // before the reader begins to build series.
        std::string bytes;
        // Room for the whole file at once: grown by doubling, a large file would be copied
        // again and again into fresh memory.
        if (struct stat info{}; ::fstat(::fileno(file.stream.get()), &info) == 0 &&
                                S_ISREG(info.st_mode) && info.st_size > 0)
            bytes.reserve(static_cast<std::size_t>(info.st_size));
        char buffer[65536];
        std::size_t got = 0;
        // The size from fstat only reserves room. The loop reads until fread gives nothing, so an
        // input without a known size is taken in too.
        while ((got = std::fread(buffer, 1, sizeof buffer, file.stream.get())) > 0)
            bytes.append(buffer, got);
        CloseTextFile(file);
        state.lines = SplitImportLines(bytes);
    }
    // The import starts from the session's range; a block with its own frequency has it converted
    // through block_frequency.
    state.first = Settings.session.first_period;
    state.last = Settings.session.last_period;
    switch (state.options.FORMAT) {
        case FormatDIF:
            ImportDif(state);
            break;
        case FormatTSD:
            ImportTsd(state);
            break;
        case FormatXOF:
            ImportXof(state);
            break;
        default:
            ImportPrn(state);
            break;
    }
    if (CommandStatus != 1) return;
    ReportMessage("IMPORT");
    OutputInteger(state.count, -7);
    EndOutputLine();
}

namespace {

// The stored head and the values of one series over from..to (NA outside its stored range).
bool ReadExportSeries(target_node& target, export_series_type& series, bool values_wanted,
                      std::int32_t from, std::int32_t to) {
    if (!values_wanted) return CommandStatus == 1;
    // Counted in 64 bits because the span of two 32-bit periods can overflow: -2000000000 to
    // 2000000000 is over four thousand million values. The 32-bit size computed for the resize
    // below relies on this check.
    if (static_cast<std::int64_t>(to) - from + 1 > MaxSeriesValues) {
        ReportCommandError("MANYOBS");
        return false;
    }
    ReserveSeriesRange(target, from, to);
    // The lease lasts to the end of the function, so it covers the whole time that record is in
    // use.
    const target_slot_lease lease(target);
    if (CommandStatus != 1) return false;
    ReadSeriesValues(target, from, to);
    if (CommandStatus != 1) return false;
    const series_type* record = SeriesRecord(target.pool_slot);
    if (record == nullptr) return false;
    series.first = from;
    series.last = to;
    series.values.resize(static_cast<std::size_t>(to - from + 1));
    // The offset turns a period into a position counted from 1. With offset -79, period 80 is
    // position 1 and so values()[0]; with from = 80 it also goes to element 0 of the copy.
    for (std::int32_t t = from; t <= to; ++t)
        series.values[static_cast<std::size_t>(t - from)] =
            record->values()[t + record->offset - 1];
    return true;
}

// Opens the record and reads the head of a series.
bool ReadExportHead(target_node& target, export_series_type& series) {
    series.name = TargetKeyName(target.key);
    std::string label;
    OpenObjectRecord(target, series.label, series.date_stamp);
    if (CommandStatus != 1) return false;
    // The header's label goes to a local, so that series.label keeps what OpenObjectRecord put
    // there.
    ReadObjectHeader(target, label, series.source, true, false, false, series.frequency,
                     series.stored_first, series.stored_last);
    return CommandStatus == 1;
}

void ReportNoData(const target_node& target) {
    ReportMessage("NODATA");
    OutputTargetEntry(target);
    EndOutputLine();
}

// Walks the selected targets in pages of 30, with PageTargets moving position on, until a page
// comes back empty. The walk also stops when visit returns false, after an error or on a break;
// targets not found or of another type are passed over.
template <class Visit>
void VisitSelectedSeries(Visit visit) {
    std::int32_t position = 0;
    for (;;) {
        target_page page{};
        int n = 0;
        PageTargets(TargetMemory.root, 30, position, true, false, page, n);
        if (n == 0) return;
        for (int i = 0; i < n; ++i) {
            if (CommandStatus != 1 || BreakFlag.load() != 0) return;
            target_node* t = page[static_cast<std::size_t>(i)];
            if (t == nullptr || t->found == 0 || t->type != ObjectTypeSeries) continue;
            if (!visit(*t)) return;
        }
    }
}

// Writes each series as soon as it is read, so only one is held in memory. TSD and XOF state a
// frequency per series, so the session is switched for one series and put back; PRN rows and DIF
// tuples share one frequency, settled by the first series.
void SeriesExport(export_state_type& state) {
    const std::uint8_t format = state.options->FORMAT;
    const bool own_frequency = format == FormatTSD || format == FormatXOF || format == FormatXNC;
    state.first = Settings.session.first_period;
    state.last = Settings.session.last_period;
    state.frequency = Settings.session.frequency_code;
    frequency_state_type saved_frequency;
    SaveFrequency(saved_frequency);
    const std::int32_t saved_first = Settings.session.first_period;
    const std::int32_t saved_last = Settings.session.last_period;
    bool first_series = true;
    VisitSelectedSeries([&](target_node& target) {
        // Counted before it is written, so that the writer finds its own series included; a series
        // without data is taken off again below.
        ++state.count;
        export_series_type series;
        if (!ReadExportHead(target, series)) return false;
        bool switched = false;
        if (series.frequency != Settings.session.frequency_code) {
            if (own_frequency || first_series) {
                ConvertPeriodRange(series.frequency, state.first, state.last);
                if (CommandStatus != 1) return false;
                // For PRN and DIF this stays false, so the range converted for the first series
                // remains in force for the later ones.
                switched = own_frequency;
            } else {
                ReportCommandError("BADFREQ");
                OutputString("    ");
                OutputTargetEntry(target);
                EndOutputLine();
                return false;
            }
        }
        first_series = false;
        // Only the overlap is written. Stored 80..95 against a range of 90..100 gives 90..95;
        // stored 80..85 gives 90..85, which is empty and reported as NODATA without ending the
        // export.
        const std::int32_t from = std::max(series.stored_first, state.first);
        const std::int32_t to = std::min(series.stored_last, state.last);
        if (to < from) {
            ReportNoData(target);
            --state.count;
        } else if (ReadExportSeries(target, series, true, from, to)) {
            switch (format) {
                case FormatDIF:
                    WriteDifTuple(state, series);
                    break;
                case FormatTSD:
                    WriteTsdSeries(state, series);
                    break;
                case FormatXOF:
                case FormatXNC:
                    WriteXofSeries(state, series, format == FormatXOF);
                    break;
                default:
                    WritePrnRow(state, series);
                    break;
            }
            if (CommandStatus == 1) state.nothing_written = false;
        }
        // A failed read or write also comes through here instead of returning at once, so the
        // session gets its own frequency and range back before the walk ends.
        if (switched) {
            RestoreFrequency(saved_frequency);
            Settings.session.first_period = saved_first;
            Settings.session.last_period = saved_last;
            state.first = saved_first;
            state.last = saved_last;
        }
        return CommandStatus == 1;
    });
    // Only DIF needs closing work. With 5 series selected and 2 of them without data, count is 3
    // and PadDifTuples makes up the difference; with none written there is nothing to pad and the
    // command fails.
    if (CommandStatus != 1 || format != FormatDIF) return;
    if (state.nothing_written) {
        ReportCommandError("NOEXPORT");
    } else if (state.count < state.selected) {
        PadDifTuples(state);
    }
}

// Gathers every series before writing, because a line of the table takes a value from each of
// them. Errors of selection or frequency therefore come up before any line is written.
void TableExport(export_state_type& state) {
    state.first = Settings.session.first_period;
    state.last = Settings.session.last_period;
    state.frequency = Settings.session.frequency_code;
    std::vector<export_series_type> table;
    bool first_series = true;
    VisitSelectedSeries([&](target_node& target) {
        export_series_type series;
        if (!ReadExportHead(target, series)) return false;
        if (series.frequency != Settings.session.frequency_code) {
            if (!first_series) {
                ReportCommandError("MIXFREQ");
                return false;
            }
            ConvertPeriodRange(series.frequency, state.first, state.last);
            if (CommandStatus != 1) return false;
        }
        first_series = false;
        // Tested before the values are read: the 200th series is still accepted, the 201st is
        // FLIP1.
        if (table.size() >= MaxTableSeries) {
            ReportCommandError("FLIP1");
            return false;
        }
        // The full range is read for each series, not the overlap with its stored range, so that
        // all columns have the same length; periods outside the stored range are NA.
        if (!ReadExportSeries(target, series, true, state.first, state.last)) return false;
        table.push_back(std::move(series));
        ++state.count;
        return true;
    });
    if (CommandStatus != 1) return;
    if (state.options->FORMAT == FormatDIF) {
        WriteDifTable(state, table);
    } else {
        WritePrnColumns(state, table);
    }
    if (!table.empty()) state.nothing_written = false;
}
}  // namespace

void RunExportCommand() {
    const scoped_restore<export_options_type> options(Interchange.export_options);
    ParseCommandOptions();
    if (CommandStatus != 1) return;
    // state.options points at this copy, so it must be declared before state and outlive it.
    const export_options_type o = Interchange.export_options;
    int selected = 0;
    WalkObjectsOfType(MakeKey8("NAME"), MakeKey8("ITEMS"), ObjectTypeSeries, false, selected,
                      false);
    if (CommandStatus != 1) return;
    filename name;
    ReadFilenameOption(MakeKey8("DUMPFILE"), name, ExtensionOf(o.FORMAT), true);
    if (CommandStatus != 1) return;
    ExpectEndOfCommand();
    if (CommandStatus != 1) return;

    export_state_type state;
    state.options = &o;
    state.selected = selected;
    if (!OpenOutputFile(name, state.out.file)) return;
    state.width = Output.settings.WIDTH;
    state.places = Output.settings.PLACES;
    state.separator = o.TABS ? '\t' : ' ';
    // With TABS nothing is padded, so a missing value takes just the four characters of NA in its
    // double quotes.
    state.na_width = o.TABS ? 4 : state.width;

    // ROWS works in opposite senses: it asks for the table layout in DIF and for one series at a
    // time in PRN. TSD and XOF go series by series whatever ROWS says.
    const bool table = (o.FORMAT == FormatDIF && o.ROWS) || (o.FORMAT == FormatPRN && !o.ROWS);
    if (table) {
        TableExport(state);
    } else {
        SeriesExport(state);
    }
    // Must come before the test of failed, since writing the last pending piece can itself fail.
    state.out.Flush();
    // The file is replaced only by a command that ran to its end and wrote a series; any
    // other end leaves the old file, or none, as it was.
    if (CommandStatus == 1 && state.count > 0 && !state.out.failed) {
        // The close can still fail after every write went well, so its result decides whether the
        // export is reported as done.
        if (CloseTextFile(state.out.file) != 0) ReportCommandError("BADDUMP");
    } else {
        // An export that found no data in a format other than DIF also ends here: the file is
        // given up without an error and the report shows 0 series.
        AbandonTextFile(state.out.file);
        // Reported only when no earlier error stands, so that one failure does not give two
        // messages.
        if (CommandStatus == 1 && state.out.failed) ReportCommandError("BADDUMP");
    }
    if (CommandStatus != 1) return;
    ReportMessage("EXPORT");
    OutputInteger(state.count, -7);
    EndOutputLine();
}

}  // namespace quorin
