// The TABLE and EXPTABLE commands: each takes a copy of its class settings, loads its own
// table and hands both down to the formatter, the formulas and the writers.
#include "report/table_command.h"

#include <memory>
#include <string>
#include <utility>

#include "kernel/client_port.h"
#include "kernel/command_state.h"
#include "kernel/engine_base.h"
#include "kernel/file_search.h"
#include "kernel/messages.h"
#include "kernel/option_readers.h"
#include "kernel/options.h"
#include "kernel/output.h"
#include "kernel/settings.h"
#include "kernel/texts.h"
#include "report/table_cells.h"
#include "report/table_format.h"
#include "report/table_model.h"
#include "report/table_options.h"
#include "report/table_print.h"
#include "report/table_reader.h"
#include "report/table_series.h"
#include "report/table_writers.h"

namespace quorin {

namespace {

// Parses a command, loads a table, applies the options to it, formats it, computes it and writes
// the result, in that order. CommandStatus is shared by the steps: a step that fails sets or
// leaves it other than 1, and the callers return early on that. ExportTable writes one file in the
// format of FORMAT, while ProduceTable chooses between a hand-over file, a printed file and no
// file. What TABLE still has to ask the client travels back in a table_outcome, so the question
// comes after the table is gone.
constexpr const char* FormatExtensions[] = {"PRI", "TXT", "CSV", "RTF", "HTM"};

// Reads the table file named on the command along PATH; a file that cannot be found is
// reported by name, and any failure leaves the command failed with no table.
std::unique_ptr<loaded_table> LoadNamedTable(const filename& table_name,
                                             const cc_table_type& settings,
                                             const table_read_request& request) {
    // The reader works on a copy, so the CANTFIND message below still names the file as the
    // command gave it.
    filename found = table_name;
    table_read_outcome read = ReadTableFile(found, settings.PATH, request);
    if (read.result == TableNoMemory) ReportCommandError("NOMEM");
    if (read.result == TableCannotOpen) {
        ReportMessage("CANTFIND");
        OutputFilename(table_name);
        EndOutputLine();
    }
    // Any result but TableLoaded ends here with status 0; results other than the two above get no
    // message from this function.
    if (read.result != TableLoaded) {
        CommandStatus = 0;
        return nullptr;
    }
    // The explicit move is needed because the pointer is a member of a local: a plain return would
    // try to copy a unique_ptr and not compile.
    return std::move(read.table);
}

}  // namespace

void AlignColumnGroups(loaded_table& table) {
    if (!table.ColumnGroupAllocated(1)) return;
    // Group 1 goes through the loop too. Its widths are copied onto themselves, but its positions
    // are still laid anew.
    for (int g = 1; g <= TableGroupLimit; ++g) {
        if (!table.ColumnGroupAllocated(g)) continue;
        for (int c = 1; c <= TableColumnLimit; ++c)
            table.Column(g, c).width = table.Column(1, c).width;
        // Positions follow from the widths with one blank between columns: a first column 12 wide
        // at position 1 puts the second at 1 + 12 + 1 = 14.
        table.LayColumnsEndToEnd(g);
    }
}

void FormatLoadedTable(loaded_table& table, bool align) {
    const column_layout loaded = table.ColumnLayout();
    if (align) AlignColumnGroups(table);
    const column_layout computed = table.ColumnLayout();
    // The first formatting works in the layout the table was loaded with, yet has to know the
    // layout computing will use, to tell which cells get rewritten. So the new layout is worked
    // out first, the loaded one put back for the formatting, and the new one installed last.
    // Without align both are the same.
    table.SetColumnLayout(loaded);
    FormatCellsBeforeComputing(table, computed);
    table.SetColumnLayout(computed);
}

namespace {

// Writes the formatted table; false after an error was reported.
bool WriteExport(const loaded_table& table, const cc_exptable_type& o, const filename& output) {
    const std::uint8_t format = o.FORMAT;
    // This check also guards the lookups by format - 1 further down, which would read outside
    // their arrays for a format out of range.
    if (format < FormatPRI || format > FormatHTM) {
        ReportCommandError("ET_KIND");
        return false;
    }
    table_extent extent = TableExtent(table);
    // Emptiness is judged by the extent the chosen format will write, so the RTF extent replaces
    // the general one before the test. The test comes before the output file is opened, so an
    // empty table touches no file.
    if (format == FormatRTF) extent = RtfExtent(table, extent);
    if (extent.lines == 0 || extent.columns == 0) {
        ReportCommandError("ET_EMPTY");
        return false;
    }
    // Indexed by format - 1 for PRI, TXT and CSV. A separator found inside a cell text is written
    // as its substitute, so that it cannot split the cell: in CSV "(1,234)" becomes "(1 234)", in
    // TXT a blank becomes "_".
    static constexpr char Separators[] = {'\t', ' ', ','};
    static constexpr char Substitutes[] = {' ', '_', ' '};
    filename name = output;
    text_file file;
    const rich_export_options rich{o.ALIGN, o.BACK, o.BORDER};
    bool written = RewriteTextFile(file, name, "") == 0;
    if (written && format == FormatRTF)
        written = WriteTableRtf(file, table, extent.lines, extent.columns, rich);
    else if (written && format == FormatHTM)
        written = WriteTableHtml(file, table, extent.lines, extent.columns, rich);
    else if (written)
        written = WriteDelimited(file, table, extent.lines, extent.columns, Substitutes[format - 1],
                                 Separators[format - 1]);
    if (written) {
        // Closing counts as part of writing: a nonzero result from it is reported like a failed
        // write.
        written = CloseTextFile(file) == 0;
    } else {
        AbandonTextFile(file);
    }
    if (!written) ReportCommandError("ET_FILE");
    return written;
}

void ExportTable(const table_settings_type& settings) {
    const cc_exptable_type& o = settings.exptable;
    const std::uint8_t format = o.FORMAT;
    filename table_name;
    ReadFilenameOption(MakeKey8("USING"), table_name, MakeKey8("TBL"), true);
    filename output;
    // A FORMAT out of range borrows PRI just to have a name to build; WriteExport turns it down
    // later with ET_KIND.
    const char* extension =
        format >= FormatPRI && format <= FormatHTM ? FormatExtensions[format - 1] : "PRI";
    ReadFilenameOption(MakeKey8("FILE"), output, MakeKey8(extension), false);
    if (CommandStatus != 1) return;
    if (output.name.empty()) output = DefaultExportName(table_name, extension);
    // The options apply to the loaded table, but are read first: a bad option is told before
    // any file is opened.
    table_option_values values;
    if (!ReadTableOptions(values)) return;
    ExpectEndOfCommand();
    if (CommandStatus != 1) return;

    table_read_request request;
    request.exptable = true;
    // Only RTF and HTM ask for the export sections, and every format but HTM asks for widened
    // columns.
    request.export_sections = format == FormatRTF || format == FormatHTM;
    request.widen_columns = format != FormatHTM;
    const std::unique_ptr<loaded_table> table = LoadNamedTable(table_name, settings.table, request);
    if (!table) return;
    ApplyTableOptions(*table, values);
    // Tables before version 1010 keep the column layout each group was loaded with; from 1010 on
    // the groups follow group 1.
    FormatLoadedTable(*table, table->version >= 1010);
    const table_computed computed = ComputeTable(*table, settings.table, true);
    // A failed computation ends without a file, unlike a formula error, which goes on to the
    // writer.
    if (computed == table_computed::failed) return;
    // A failed table formula leaves its cells missing; the rest of the table is still
    // worth its file, but the command counts as failed.
    if (!WriteExport(*table, o, output)) return;
    ReportMessage("ET_FILE");
    OutputFilename(output);
    EndOutputLine();
    if (computed == table_computed::formula_error) CommandStatus = 0;
}

// Client requests of TABLE, each with its reply mode.
enum TableRequest : std::int32_t {
    // Zero doubles as "nothing to ask": RunTable skips its last step when the request is still
    // this value.
    RequestNone = 0,
    RequestHandOver = 100,
    RequestPrintOld = 101,
    RequestPrint = 102,
    RequestAccept = 104,
    RequestSheetValues = 105,
    RequestSheetText = 106
};

// What a TABLE command leaves for its last step.
struct table_outcome {
    std::int32_t request = RequestNone;
    std::string request_text;
};

// Asks the client; false when no client answers. A console has no client: the text is shown
// so that whoever runs the script sees what a client would have been asked.
bool AskTableClient(const std::string& text, std::int32_t mode, std::string& answer) {
    text_lease lease(StringToText(text));
    DetachText(lease.get());
    if (AskClientPort(lease.get(), answer, mode)) return true;
    // The accept request is only a probe for a client, so its "?" is not shown on a console; the
    // other requests are.
    if (mode != RequestAccept) OutputLine(text);
    return false;
}

filename TableOutputName(const filename& typed, const filename& table_name,
                         std::string_view extension) {
    return typed.name.empty() ? DefaultExportName(table_name, extension) : typed;
}

// Writes the printed table (kinds 1 to 4) to the output file; false when it was not written.
bool WritePrintedTable(const loaded_table& table, const cc_table_type& settings, filename output,
                       int mode, const table_output_values& values) {
    text_file file;
    const std::string_view path = settings.PATH;
    const bool opened = (settings.APPEND ? OpenTextOutput(true, file, output, path)
                                         : RewriteTextFile(file, output, path)) == 0;
    // Nothing was opened, so there is nothing to abandon; a failure after this point has to give
    // the file up.
    if (!opened) return false;
    table_print_request request;
    request.mode = mode;
    request.printer_set = values.printer_set;
    if (!PrintTableTo(file, table, request)) {
        AbandonTextFile(file);
        return false;
    }
    return CloseTextFile(file) == 0;
}

void ReportNotCreated(const filename& output) {
    OutputString("*** Error: Could not create ");
    OutputFilename(output);
    EndOutputLine();
}

// Writes the hand-over file for the client; false when it was not written. It always
// replaces: the client reads the whole file.
bool WriteHandOver(const loaded_table& table, const cc_table_type& settings, filename output) {
    text_file file;
    if (RewriteTextFile(file, output, settings.PATH) != 0) return false;
    if (WriteTextString(file, HandOverText(table)) != 0 || file.failed) {
        AbandonTextFile(file);
        return false;
    }
    return CloseTextFile(file) == 0;
}

void ReportOutcome(bool written, std::string_view line, const filename& name,
                   const filename& output) {
    if (!written) {
        ReportNotCreated(output);
        return;
    }
    // Success may name another file than the one written: printing names the table file, saving to
    // a workbook names the workbook. Failure names the output file.
    OutputString(line);
    OutputFilename(name);
    EndOutputLine();
}

void ProduceTable(loaded_table& table, const cc_table_type& settings, const filename& table_name,
                  const table_output_values& values, table_outcome& outcome) {
    // The modes come from the loaded table, not from the options RunTable read, so what the table
    // carries after loading decides.
    const table_modes modes{table.fstables, table.fsseries};
    const bool align = modes.fstables || table.version >= 1010;
    if (modes.fsseries) {
        // In this mode every cell is formatted before computing; the shortcut of FormatLoadedTable
        // is used only ahead of a ComputeTable call that passes true.
        FormatAllCells(table, false, true);
        if (align) AlignColumnGroups(table);
    } else {
        FormatLoadedTable(table, align);
    }
    // Zero means no printer was chosen, and the table keeps its own kind.
    if (values.printer != 0) table.current.printer_kind = values.printer;
    table.first_page = values.first_page;
    bool accepted = false;
    // The client is asked only when neither mode is on. It accepts with a first byte of 1; no
    // client, an empty answer or any other byte leaves accepted false.
    if (!modes.fstables && !modes.fsseries) {
        std::string answer;
        accepted =
            AskTableClient("?", RequestAccept, answer) && !answer.empty() && answer[0] == '\x01';
    }
    // This mode ends with the computing: no file is written, and the outcome keeps RequestNone, so
    // the client is not asked anything.
    if (modes.fsseries) {
        RemoveStoreMarks(table);
        if (ComputeTable(table, settings, false) == table_computed::formula_error)
            CommandStatus = 0;
        return;
    }
    // Stricter than EXPTABLE: here a formula error also stops the command before any file is
    // written.
    if (ComputeTable(table, settings, true) != table_computed::whole) {
        CommandStatus = 0;
        return;
    }

    filename output = TableOutputName(values.priname, table_name, "PRI");
    const filename workbook = TableOutputName(values.workbook, table_name, "XLS");
    const std::string names = FilenameToPath(output) + '\t' + FilenameToPath(table_name);
    if (modes.fstables) {
        outcome.request = RequestHandOver;
        outcome.request_text = FilenameToPath(output);
        if (!WriteHandOver(table, settings, output)) ReportNotCreated(output);
        return;
    }
    int kind = values.kind;
    // Kind 0 prints. The client gets the hand-over file only for a version from 1010 on and after
    // accepting; otherwise the engine lays out the pages itself. The request code depends on the
    // version alone.
    if (kind == 0) {
        const bool hand_over = table.version >= 1010 && accepted;
        outcome.request = table.version >= 1010 ? RequestPrint : RequestPrintOld;
        outcome.request_text = names;
        const bool written = hand_over
                                 ? WriteHandOver(table, settings, output)
                                 : WritePrintedTable(table, settings, output, PrintPrinter, values);
        ReportOutcome(written, "    Printing ", table_name, output);
        return;
    }
    if (kind == 5 || kind == 6) {
        // Saving to a workbook needs a client that accepted. Without one only this hint is shown,
        // no file is written and no request is left.
        if (!accepted) {
            OutputString(" ** Use Tables Obey to save ");
            OutputFilename(workbook);
            EndOutputLine();
            return;
        }
        std::string sheet = values.sheet;
        // Cuts trailing blanks: for "Q1  " the last other character is at index 1, so erasing
        // starts at 2. For a name of blanks only, npos + 1 wraps to 0 and the whole name goes.
        sheet.erase(sheet.find_last_not_of(' ') + 1);
        outcome.request = kind == 5 ? RequestSheetValues : RequestSheetText;
        // Tab-separated fields in fixed order: output file, table file, workbook, sheet, row,
        // column.
        outcome.request_text = names + '\t' + FilenameToPath(workbook) + '\t' + sheet + '\t' +
                               std::to_string(values.row) + '\t' + std::to_string(values.column);
        ReportOutcome(WriteHandOver(table, settings, output),
                      kind == 5 ? "    Saving to Excel " : "    Saving text to Excel ", workbook,
                      output);
        return;
    }
    // From version 1010 on, kinds 1 and 2 are printed as 3 and 4; 3 and 4 themselves pass
    // unchanged.
    if (table.version >= 1010 && (kind == 1 || kind == 2)) kind += 2;
    ReportOutcome(WritePrintedTable(table, settings, output, kind, values), "    Saving ", output,
                  output);
}

void RunTable(const cc_table_type& settings) {
    bool fstables = false;
    bool fsseries = false;
    ReadYesNoOption(MakeKey8("FSTABLES"), fstables, false);
    ReadYesNoOption(MakeKey8("FSSERIES"), fsseries, false);
    filename table_name;
    ReadFilenameOption(MakeKey8("USING"), table_name, MakeKey8("TAB"), true);
    if (CommandStatus != 1) return;
    table_option_values values;
    if (!ReadTableOptions(values)) return;
    table_output_values output_values;
    if (!ReadTableOutputOptions(output_values)) return;
    ExpectEndOfCommand();
    if (CommandStatus != 1) return;
    table_outcome outcome;
    {
        // The inner block frees the table before the client is asked; only the strings in outcome
        // outlive it.
        table_read_request request;
        request.modes = {fstables, fsseries};
        const std::unique_ptr<loaded_table> table = LoadNamedTable(table_name, settings, request);
        if (!table) return;
        ApplyTableOptions(*table, values);
        ProduceTable(*table, settings, table_name, output_values, outcome);
    }
    if (CommandStatus == 1 && outcome.request != RequestNone) {
        std::string answer;
        AskTableClient(outcome.request_text, outcome.request, answer);
    }
}

}  // namespace

filename DefaultExportName(const filename& table_file, std::string_view extension) {
    filename out;
    out.drive = table_file.drive;
    out.directory = table_file.directory;
    // Without a '.' find gives npos and substr keeps the whole name; "SALES.V2.TBL" gives "SALES".
    out.name = table_file.name.substr(0, table_file.name.find('.'));
    out.extension = MakeName16(extension);
    out.quoted = table_file.quoted;
    return out;
}

void RunTableOnce() {
    // Puts the class settings back on every way out, the early return included, so the options of
    // one command do not carry over to the next.
    const scoped_restore<table_settings_type> restore(TableSettings);
    ParseCommandOptions();
    if (CommandStatus != 1) return;
    const table_settings_type settings = TableSettings;
    RunTable(settings.table);
}

void RunExptableCommand() {
    const scoped_restore<table_settings_type> restore(TableSettings);
    ParseCommandOptions();
    if (CommandStatus != 1) return;
    // The copy is taken after parsing, so it holds this command's options, and the functions below
    // work from it instead of the global.
    const table_settings_type settings = TableSettings;
    ExportTable(settings);
}

}  // namespace quorin
