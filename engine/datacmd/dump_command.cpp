// DUMP: reads the selected objects from the banks and hands what it read to the text writers
// of dump_text. What a stored text could do when the dump is run again is decided here: an
// object whose text cannot be written safely is refused whole (DUMPTEXT) and the walk goes on.
#include "datacmd/dump_command.h"

#include <algorithm>
#include <string>
#include <vector>

#include "banks/bank_format.h"
#include "banks/equation_bodies.h"
#include "banks/name_patterns.h"
#include "banks/object_bodies.h"
#include "banks/record_io.h"
#include "datacmd/dump_equation.h"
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
#include "kernel/texts.h"
#include "model/model_objects.h"

namespace quorin {

namespace {

// Series longer than this are not written: a SERIES command reads at most 1000 values.
constexpr std::int32_t MaxDumpPeriods = 1000;
// Rows and columns of a matrix a MATRIX command re-creates.
constexpr std::int32_t MaxDumpMatrixSide = 550;
// DumpProcedure compares the peeked version with this and reports NEWOBJCT for a newer record
// without opening it.
constexpr int MaxStoredProcedureFormat = 4;
// From this version on, DumpFunction reads the arguments and the body as two strings; older
// records end in OLDOBJCT.
constexpr int FirstFunctionTextFormat = 4;

// A target without a version node yields the blank name, which the writers receive in place of a
// version.
Name16 TargetVersion(const target_node& target) {
    return target.version != nullptr ? TargetKeyName(target.version->key) : BlankName16;
}

// An object whose texts cannot be written as commands: said once, nothing of it written.
void RefuseObject(dump_state_type& state, const target_node& target) {
    // Clearing dumped keeps DumpObject from counting the object, and left_out makes RunDumpCommand
    // finish with DUMPLEFT if no error came before.
    state.dumped = false;
    ++state.left_out;
    ReportMessage("DUMPTEXT");
    OutputTargetEntry(target);
    EndOutputLine();
}

// An object whose name or version would not read back as itself: the name could end the
// command or start another one. The line names the object so that it can be found again,
// also when the usual name output would cut its name or hide a character of it.
void RefuseName(dump_state_type& state, const target_node& target) {
    state.dumped = false;
    ++state.left_out;
    ReportMessage("DUMPNAME");
    OutputTargetEntry(target);
    EndOutputLine();
}

// This list must match the cases of the switch in DumpObject. A type with a case there but absent
// here would skip the name check and have its name written unexamined; a type without a writer is
// meant to fall through to CANTDUMP.
bool HasWriter(std::uint8_t type) {
    switch (type) {
        case TypeSeries:
        case TypeMatrix:
        case TypeModel:
        case TypeList:
        case TypeProcedure:
        case TypeFunction:
        case TypeStructure:
        case TypeMsg:
        case TypeEquation:
            return true;
        default:
            return false;
    }
}

// The first byte of the record: its format version, read without opening the object.
int PeekFormatVersion(const target_node& target) {
    // This starts the read chain at the record and consumes its version, so DumpProcedure opens
    // the object afresh before it reads the label and body.
    StartReadChain(target.record, target.bank_slot);
    return ReadRecordVersion();
}

}  // namespace

// Works from the cheap to the costly: header and texts first, then the range, and only then a pool
// slot and the values. Every refusal comes before WriteSeriesText, so a series that fails leaves
// nothing of itself in the file.
void DumpSeries(dump_state_type& state, target_node& target) {
    series_text_type series;
    series.name = TargetKeyName(target.key);
    series.version = TargetVersion(target);
    std::int32_t date = 0;
    std::string unused;
    OpenObjectRecord(target, series.label, date);
    std::int32_t frequency = 0;
    std::int32_t first = 0;
    std::int32_t last = 0;
    ReadObjectHeader(target, unused, series.source, true, false, false, frequency, first, last);
    if (CommandStatus != 1) return;
    if (!TextCarriesQuoted(series.label) || !TextCarriesQuoted(series.source)) {
        RefuseObject(state, target);
        return;
    }
    // The frequency of the series is set before SetSessionPeriod, and the session bounds are read
    // only after both.
    SetFrequency(frequency);
    if (Interchange.dump_options.RESPECT) {
        SetSessionPeriod();
        if (CommandStatus != 1) return;
        // The range becomes the overlap of the two: stored 10 to 50 with a session of 20 to 60
        // gives 20 to 50. A session of 60 to 80 gives 60 to 50, which is empty and reported as
        // NODATA.
        first = std::max(first, Settings.session.first_period);
        last = std::min(last, Settings.session.last_period);
        if (last < first) {
            ReportTargetError(MakeKey8("NODATA"), target);
            return;
        }
    }
    if (last < first) {
        // A stored series without periods: no SERIES command makes one.
        ReportTargetError(MakeKey8("NODATA"), target);
        return;
    }
    // Both ends count, so 1 to 1000 passes and 1 to 1001 does not. The 64-bit subtraction cannot
    // overflow for extreme bounds. The test follows the RESPECT clipping, so a long series can
    // still be dumped over a shorter session range.
    if (std::int64_t{last} - first + 1 > MaxDumpPeriods) {
        ReportCommandError("MANYTERM");
        return;
    }
    ReserveSeriesRange(target, first, last);
    // The lease is made before the status test so that it already exists when a failed reservation
    // returns on the next line.
    const target_slot_lease lease(target);
    if (CommandStatus != 1) return;
    ReadSeriesValues(target, first, last);
    if (CommandStatus != 1) return;
    const series_type* record = SeriesRecord(target.pool_slot);
    if (record == nullptr) return;
    series.first = first;
    series.last = last;
    series.values.resize(static_cast<std::size_t>(last - first + 1));
    // The copy counts from 0 at first, while t + offset counts from 1 in the pool record, hence
    // the subtraction. With first at 20, period 22 goes to element 2.
    for (std::int32_t t = first; t <= last; ++t)
        series.values[static_cast<std::size_t>(t - first)] =
            record->values()[t + record->offset - 1];
    WriteSeriesText(state, series);
}

void DumpMatrix(dump_state_type& state, target_node& target) {
    std::string label;
    std::int32_t date = 0;
    OpenObjectWithLabel(target, label, date);
    std::int32_t rows = 0;
    std::int32_t columns = 0;
    ReadMatrixSize(target, rows, columns);
    if (CommandStatus != 1) return;
    // The sides are tested before the vector is sized, which keeps the allocation to at most 550
    // times 550, or 302500, values.
    if (rows > MaxDumpMatrixSide || columns > MaxDumpMatrixSide) {
        ReportTargetError(MakeKey8("MANYTERM"), target);
        return;
    }
    std::vector<double> values(static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns));
    // The values keep the order in which the record stores them, and WriteMatrixText receives them
    // in that order. The status is tested after each read, so a damaged record stops at the first
    // failure.
    for (double& v : values) {
        v = ReadRecordReal();
        if (CommandStatus != 1) return;
    }
    if (!TextCarriesQuoted(label)) {
        RefuseObject(state, target);
        return;
    }
    WriteMatrixText(state, TargetKeyName(target.key), TargetVersion(target), label, rows, columns,
                    values);
}

void DumpModel(dump_state_type& state, target_node& target) {
    std::string label;
    std::int32_t date = 0;
    model_body_type body;
    ReadModelBody(target, label, date, body);
    if (CommandStatus != 1) return;
    // All members are examined before anything is written. One member whose name or version cannot
    // be carried refuses the whole model, since a shorter member list would define a different
    // one.
    for (const model_member_type& m : body.members) {
        if (!NameCarried(m.name) || !VersionCarried(m.version)) {
            RefuseObject(state, target);
            return;
        }
    }
    if (!TextCarriesQuoted(label)) {
        RefuseObject(state, target);
        return;
    }
    WriteModelText(state, TargetKeyName(target.key), TargetVersion(target), label,
                   std::move(body.members));
}

void DumpList(dump_state_type& state, target_node& target) {
    std::string label;
    std::int32_t date = 0;
    OpenObjectWithLabel(target, label, date);
    const std::string list = ReadRecordString();
    if (CommandStatus != 1) return;
    // The two texts face different rules because the label goes inside quotes and the list text
    // stands outside them.
    if (!TextCarriesQuoted(label) || !TextCarriesUnquoted(list)) {
        RefuseObject(state, target);
        return;
    }
    WriteListText(state, TargetKeyName(target.key), TargetVersion(target), label, list);
}

// Reads the argument table of an opened procedure record. Each read moves the chain forward, so
// the order of the reads is the layout of the record, and the system flag has to be consumed
// although its value is not kept. After a failed read the returned list may be short or end in a
// partly read entry, so the caller must test CommandStatus before using it.
std::vector<procedure_argument_type> ReadProcedureArguments() {
    ReadRecordByte();  // the system flag
    const int count = ReadRecordByte();
    std::vector<procedure_argument_type> args;
    for (int k = 0; k < count && CommandStatus == 1; ++k) {
        procedure_argument_type a;
        a.kind = ReadRecordByte();
        a.list_length = ReadRecordShort();
        a.key = ReadRecordKey();
        a.user_name = ReadRecordName();
        a.length = ReadRecordByte();
        a.prompt = ReadRecordString();
        a.level = ReadRecordByte();
        a.default_text = ReadRecordString();
        args.push_back(std::move(a));
    }
    return args;
}

void DumpProcedure(dump_state_type& state, target_node& target) {
    ActivateCommandClass(CmdPROCEDURE);
    const int peeked = PeekFormatVersion(target);
    if (CommandStatus != 1) return;
    // The version is judged before the record is opened, so the label and argument readers never
    // meet a layout newer than they know.
    if (peeked > MaxStoredProcedureFormat) {
        state.dumped = false;
        ReportMessage("NEWOBJCT");
        OutputTargetEntry(target);
        EndOutputLine();
        return;
    }
    std::string label;
    std::int32_t date = 0;
    OpenObjectWithLabel(target, label, date);
    // The version lives in the shared BankIo state, so it is copied before the remaining reads.
    const int format = BankIo.current_format_version;
    const std::vector<procedure_argument_type> args = ReadProcedureArguments();
    if (CommandStatus != 1) return;
    // The verdict is only collected here and acted on once the text has been read, so a read error
    // takes precedence over a refusal. One argument that fails any test is enough to refuse the
    // procedure.
    bool carried = TextCarriesQuoted(label);
    for (const procedure_argument_type& a : args)
        carried = carried && TextCarriesQuoted(a.prompt) && TextCarriesQuoted(a.default_text) &&
                  TextCarriesUnquoted(std::string(TrimRightName(a.key))) &&
                  VersionCarried(a.user_name);
    const std::string text = ReadRecordString();
    if (CommandStatus != 1) return;
    if (!carried) {
        RefuseObject(state, target);
        return;
    }
    // For format 3 the command is rebuilt from the name, label, arguments and text. For the other
    // accepted formats the stored text is handed over alone, without the name or the arguments.
    if (format == 3) {
        DumpProcedureText(state, TargetKeyName(target.key), TargetVersion(target), label, args,
                          text);
    } else {
        DumpStoredProcedureText(state, text);
    }
}

void DumpFunction(dump_state_type& state, target_node& target) {
    std::string label;
    std::int32_t date = 0;
    OpenObjectWithLabel(target, label, date);
    if (CommandStatus != 1) return;
    // The version is known once the object is open. It has to be tested before the two string
    // reads below, which hold only for records from version 4 on.
    if (BankIo.current_format_version < FirstFunctionTextFormat) {
        state.dumped = false;
        ReportMessage("OLDOBJCT");
        OutputTargetEntry(target);
        EndOutputLine();
        return;
    }
    const std::string arguments = ReadRecordString();
    const std::string body = ReadRecordString();
    if (CommandStatus != 1) return;
    if (!TextCarriesQuoted(label) || !TextCarriesUnquoted(arguments) ||
        !TextCarriesUnquoted(body)) {
        RefuseObject(state, target);
        return;
    }
    WriteFunctionText(state, TargetKeyName(target.key), TargetVersion(target), label, arguments,
                      body);
}

void DumpStructure(dump_state_type& state, target_node& target) {
    std::vector<structure_field> stored;
    ReadStructure(target, stored);
    if (CommandStatus != 1) return;
    std::vector<structure_text_field> fields;
    for (const structure_field& f : stored) {
        // Only a capital letter is accepted as a format, so a zero, blank or lower-case byte
        // refuses the structure.
        const bool format_ok = (f.format >= 'A' && f.format <= 'Z');
        if (!TextCarriesQuoted(f.label) || !NameCarried(f.name) || !format_ok) {
            RefuseObject(state, target);
            return;
        }
        // Fields are gathered first and written after the loop, so a bad last field cannot leave
        // half a structure in the file.
        fields.push_back({f.name, f.label, f.length, f.format});
    }
    WriteStructureText(state, TargetKeyName(target.key), fields);
}

// For a message the label is the whole content, so no body is read after it.
void DumpMessage(dump_state_type& state, target_node& target) {
    std::string text;
    OpenObjectLabel(target, text);
    if (CommandStatus != 1) return;
    if (!TextCarriesQuoted(text)) {
        RefuseObject(state, target);
        return;
    }
    WriteMessageText(state, TargetKeyName(target.key), TargetVersion(target), text);
}

namespace {

// The equation as stored, at its own frequency: the session period is converted to it.
bool ReadEquationText(target_node& target, equation_text_type& equation) {
    equation.name = TargetKeyName(target.key);
    equation.version = TargetVersion(target);
    std::int32_t date = 0;
    OpenObjectWithLabel(target, equation.label, date);
    // The head comes first because its frequency decides whether the session bounds must be
    // converted before the body is read.
    ReadEquationHead(true, equation.head);
    if (CommandStatus != 1) return false;
    if (equation.head.frequency != Settings.session.frequency_code) {
        // Both bounds are converted together in local copies and then stored back, so the change
        // to the session period outlasts this equation.
        std::int32_t first = Settings.session.first_period;
        std::int32_t last = Settings.session.last_period;
        ConvertPeriodRange(equation.head.frequency, first, last);
        Settings.session.first_period = first;
        Settings.session.last_period = last;
    }
    ReadEquationBody(false, equation.head, equation.body);
    // On false the status is no longer 1, and both callers return without writing or refusing
    // anything.
    return CommandStatus == 1;
}

}  // namespace

void DumpEquation(dump_state_type& state, target_node& target) {
    ActivateCommandClass(CmdEQUATION);
    equation_text_type equation;
    if (!ReadEquationText(target, equation)) return;
    // This is the stricter of the two equation forms: the texts must survive as command text,
    // whereas WriteEquationKeys asks only that each fits on one line.
    if (!EquationTextCarried(equation)) {
        RefuseObject(state, target);
        return;
    }
    WriteEquationText(state, equation);
}

// The form DumpObject chooses for equations when WQUORIN is on. It reads through the same
// ReadEquationText as DumpEquation and differs in its test and its writer.
void WriteEquationKeys(dump_state_type& state, target_node& target) {
    equation_text_type equation;
    if (!ReadEquationText(target, equation)) return;
    // The section is read line by line: a text that holds a line end cannot be carried.
    const auto one_line = [](const std::string& text) {
        // Either a carriage return or a line feed is enough to fail; quotes and other characters
        // pass.
        return text.find_first_of("\r\n") == std::string::npos;
    };
    bool carried = one_line(equation.label) && one_line(equation.body.normalization);
    for (const equation_term& term : equation.head.terms)
        carried = carried && one_line(term.expression);
    if (!carried) {
        RefuseObject(state, target);
        return;
    }
    WriteEquationKeyText(state, equation);
}

// Sends one target to the writer of its type and keeps the tally. The writers report their outcome
// through state.dumped and CommandStatus rather than a return value.
void DumpObject(dump_state_type& state, target_node& target) {
    // The state is shared by all targets, so the flag is raised anew for each one; otherwise a
    // single refusal would keep every later object from being counted.
    state.dumped = true;
    // The name and version are checked before the record is read. Types without a writer bypass
    // this, so they are reported as CANTDUMP and not as DUMPNAME.
    if (HasWriter(target.type) &&
        (!NameCarried(TargetKeyName(target.key)) || !VersionCarried(TargetVersion(target)))) {
        RefuseName(state, target);
        return;
    }
    switch (target.type) {
        case TypeSeries:
            DumpSeries(state, target);
            break;
        case TypeMatrix:
            DumpMatrix(state, target);
            break;
        case TypeModel:
            DumpModel(state, target);
            break;
        case TypeList:
            DumpList(state, target);
            break;
        case TypeProcedure:
            DumpProcedure(state, target);
            break;
        case TypeFunction:
            DumpFunction(state, target);
            break;
        case TypeStructure:
            DumpStructure(state, target);
            break;
        case TypeMsg:
            DumpMessage(state, target);
            break;
        case TypeEquation:
            if (state.wquorin) {
                WriteEquationKeys(state, target);
            } else {
                DumpEquation(state, target);
            }
            break;
        default: {
            state.dumped = false;
            // The remainder keeps the index below 32: type 40, for instance, shares entry 8. The
            // set bit limits CANTDUMP to one message per entry in a command, however many such
            // objects were selected.
            const std::size_t type = target.type % 32;
            if (!state.cantdump.test(type)) {
                state.cantdump.set(type);
                ReportMessage("CANTDUMP");
                // Entry 30 is the last one used for a name, so index 31 shows that of 30.
                OutputName(Keywords.object_type_names[std::min<std::size_t>(type, 30)]);
                EndOutputLine();
            }
            break;
        }
    }
    // An object counts only if no writer or refusal cleared the flag and no error is pending.
    if (state.dumped && CommandStatus == 1) ++state.count;
}

// Walks the selected targets page by page. PageTargets gets the same position variable on every
// call, so it must not be reset between pages, and an empty page ends the walk.
void DumpTargets(dump_state_type& state) {
    std::int32_t position = 0;
    for (;;) {
        target_page page{};
        int n = 0;
        PageTargets(TargetMemory.root, TypeAny, position, true, false, page, n);
        if (n == 0) return;
        for (int i = 0; i < n; ++i) {
            // Tested before each object, so an error or a user break takes effect between objects
            // and leaves through both loops.
            if (CommandStatus != 1 || BreakFlag.load() != 0) return;
            target_node* t = page[static_cast<std::size_t>(i)];
            // Nodes that were not found are passed over without a message and do not add to
            // left_out.
            if (t == nullptr || t->found == 0) continue;
            DumpObject(state, *t);
        }
    }
}

// Reads the whole command, selects the objects, writes them, and then settles what becomes of the
// file. The selection made by WalkObjectsOfType is what DumpTargets later walks.
void RunDumpCommand() {
    // RESPECT holds for one DUMP command only.
    const scoped_restore<bool> respect(Interchange.dump_options.RESPECT);
    ParseCommandOptions();
    if (CommandStatus != 1) return;
    dump_state_type state;
    ReadYesNoOption(MakeKey8("WQUORIN"), state.wquorin, false);
    if (CommandStatus != 1) return;
    state.width = Output.settings.WIDTH;
    state.places = Output.settings.PLACES;
    int selected = 0;
    WalkObjectsOfType(MakeKey8("NAME"), MakeKey8("ITEMS"), TypeAny, false, selected, false);
    if (CommandStatus != 1) return;
    filename name;
    ReadFilenameOption(MakeKey8("DUMPFILE"), name, MakeKey8("CMD"), true);
    if (CommandStatus != 1) return;
    // The command must be complete before the file is opened, so a mistake in its text leaves an
    // existing file untouched.
    ExpectEndOfCommand();
    if (CommandStatus != 1) return;

    text_file file;
    if (!OpenOutputFile(name, file)) return;
    // The state borrows the address of the local file, so DumpTargets and Flush have to run before
    // the file is closed or abandoned.
    state.file = &file;
    DumpTargets(state);
    // Flushing comes before failed is looked at, so that trouble with the last pending text still
    // counts against the dump.
    state.Flush();
    // The status is saved before the file is closed, and BADDUMP is reported only if it was good,
    // so an earlier error is not followed by a second one.
    const bool status = CommandStatus == 1;
    // An old file is replaced only by a dump that ran to its end and wrote an object; a new
    // file keeps what was written, also when an object stopped the command.
    const bool complete = status && state.count > 0 && !state.failed && BreakFlag.load() == 0;
    // With no object written, an old file takes the other branch and is abandoned, while a newly
    // created one is closed here and kept.
    if (complete || file.created) {
        if (CloseTextFile(file) != 0 || state.failed) {
            if (status) ReportCommandError("BADDUMP");
        }
    } else {
        AbandonTextFile(file);
        if (status && state.failed) ReportCommandError("BADDUMP");
    }
    if (state.count > 0) {
        ReportMessage("DUMP");
        OutputInteger(state.count, -7);
        EndOutputLine();
    }
    // Running the file would not bring back every object asked for.
    if (CommandStatus == 1 && state.left_out > 0) {
        // CommandStatus is read afresh for this test, so the message about left-out objects does
        // not follow an error reported above.
        ReportCommandError("DUMPLEFT");
        OutputInteger(state.left_out, 0);
        EndOutputLine();
    }
    // A WQUORIN dump that wrote no object ends through the error path with a blank key; without
    // WQUORIN the same outcome raises no error here.
    if (CommandStatus == 1 && state.count == 0 && state.wquorin) ReportCommandError(BlankKey8);
}

}  // namespace quorin
