// The EXPTABLE command.
#include "report/table_command.h"

#include <string>

#include "kernel/command_state.h"
#include "kernel/engine_base.h"
#include "kernel/file_search.h"
#include "kernel/messages.h"
#include "kernel/option_readers.h"
#include "kernel/options.h"
#include "kernel/output.h"
#include "kernel/settings.h"
#include "report/table_cells.h"
#include "report/table_format.h"
#include "report/table_model.h"
#include "report/table_options.h"
#include "report/table_reader.h"
#include "report/table_series.h"
#include "report/table_writers.h"

namespace quorin {

namespace {

constexpr const char* FormatExtensions[] = {"PRI", "TXT", "CSV", "RTF", "HTM"};

// Frees the table whichever way the command leaves.
struct table_storage_lease {
    ~table_storage_lease() { ReleaseTableStorage(); }
};

// Every column group takes the widths of group 1, laid end to end from position 1.
void AlignColumnGroups() {
    if (!ColumnGroupAllocated(1)) return;
    for (int g = 1; g <= TableGroupLimit; ++g) {
        if (!ColumnGroupAllocated(g)) continue;
        for (int c = 1; c <= TableColumnLimit; ++c)
            TableColumn(g, c).width = TableColumn(1, c).width;
        LayColumnsEndToEnd(g);
    }
}

// Writes the formatted table; false after an error was reported.
bool WriteExport(std::uint8_t format, const filename& output) {
    if (format < FormatPRI || format > FormatHTM) {
        ReportCommandError("ET_KIND");
        return false;
    }
    table_extent extent = TableExtent();
    if (format == FormatRTF) extent = RtfExtent(extent);
    if (extent.lines == 0 || extent.columns == 0) {
        ReportCommandError("ET_EMPTY");
        return false;
    }
    static constexpr char Separators[] = {'\t', ' ', ','};
    static constexpr char Substitutes[] = {' ', '_', ' '};
    filename name = output;
    text_file file;
    const cc_exptable_type& o = TableSettings.exptable;
    const rich_export_options rich{o.ALIGN, o.BACK, o.BORDER};
    bool written = RewriteTextFile(file, name, "") == 0;
    if (written && format == FormatRTF)
        written = WriteTableRtf(file, extent.lines, extent.columns, rich);
    else if (written && format == FormatHTM)
        written = WriteTableHtml(file, extent.lines, extent.columns, rich);
    else if (written)
        written = WriteDelimited(file, extent.lines, extent.columns, Substitutes[format - 1],
                                 Separators[format - 1]);
    if (written) {
        written = CloseTextFile(file) == 0;
    } else {
        AbandonTextFile(file);
    }
    if (!written) ReportCommandError("ET_FILE");
    return written;
}

void ExportTable() {
    const cc_exptable_type& o = TableSettings.exptable;
    const std::uint8_t format = o.FORMAT;
    filename table_name;
    ReadFilenameOption(MakeKey8("USING"), table_name, MakeKey8("TBL"), true);
    filename output;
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

    table_storage_lease lease;
    if (!AllocateTableStorage(true)) {
        ReportCommandError("NOMEM");
        return;
    }
    ResetTableState();
    Table.fstables = false;
    Table.fsseries = false;
    table_read_request request;
    request.exptable = true;
    request.export_sections = format == FormatRTF || format == FormatHTM;
    request.widen_columns = format != FormatHTM;
    filename found = table_name;
    const int result = ReadTableFile(found, TableSettings.table.PATH, request);
    if (result == TableCannotOpen) {
        ReportMessage("CANTFIND");
        OutputFilename(table_name);
        EndOutputLine();
        CommandStatus = 0;
        return;
    }
    if (result != TableLoaded) {
        CommandStatus = 0;
        return;
    }
    ApplyTableOptions(values);
    FormatAllCells(false, true);
    if (Table.version >= 1010) AlignColumnGroups();
    if (!ComputeTable(true) || CommandStatus != 1) return;
    if (!WriteExport(format, output)) return;
    ReportMessage("ET_FILE");
    OutputFilename(output);
    EndOutputLine();
}

}  // namespace

filename DefaultExportName(const filename& table_file, std::string_view extension) {
    filename out;
    out.drive = table_file.drive;
    out.directory = table_file.directory;
    out.name = table_file.name.substr(0, table_file.name.find('.'));
    out.extension = MakeName16(extension);
    out.quoted = table_file.quoted;
    return out;
}

void RunExptableCommand() {
    const table_settings_type saved = TableSettings;
    ParseCommandOptions();
    if (CommandStatus == 1) ExportTable();
    TableSettings = saved;
}

}  // namespace quorin
