// MATRIX: see matrix_command.h.
#include "datacmd/matrix_command.h"

#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "banks/object_bodies.h"
#include "banks/series_store.h"
#include "banks/targets.h"
#include "datacmd/series_command.h"
#include "kernel/command_state.h"
#include "kernel/engine_base.h"
#include "kernel/keywords.h"
#include "kernel/messages.h"
#include "kernel/object_lists.h"
#include "kernel/option_readers.h"
#include "kernel/options.h"
#include "kernel/output.h"
#include "kernel/scanner.h"
#include "kernel/series_loading.h"
#include "kernel/series_pool.h"
#include "kernel/settings.h"
#include "kernel/texts.h"

namespace quorin {

// ParseAndRun takes its options and word table from here, so both must be filled before it runs;
// compiling and evaluation get the same table.
matrix_command_unit_type MatrixUnit;

namespace {

constexpr int UnpackTargetLimit = 100;

// A reference, so that the VERSION option writes straight into the session's default and
// MatrixCommand can save and restore that same place.
Name16& MatrixVersion() {
    return Settings.session.default_versions[ObjectTypeMatrix];
}

Name16 TargetName(const target_node& target) {
    return TargetKeyName(target.key);
}

// The function codes in the order the MATRX entries are read.
constexpr std::uint8_t ReadingOrder[MatrixFunctionCount] = {
    MfABS, MfEXP,      MfLOG,    MfRND,   MfSQRT,   MfCHANGE, MfCOL,   MfCOMPRESS, MfC,
    MfDET, MfDIAGONAL, MfDIVIDE, MfI,     MfINV,    MfLOWER,  MfLUD,   MfORDER,    MfPOWER,
    MfROW, MfSUB,      MfSUM,    MfTIMES, MfTODIAG, MfTRACE,  MfUPPER, MfZ};

}  // namespace

void DefineMatrixOptions(settings_request_type& request) {
    matrix_options_type& o = MatrixUnit.options;
    SettingBool(request, MakeKey8("PACK"), o.PACK, false);
    SettingBool(request, MakeKey8("UNPACK"), o.UNPACK, false);
    SettingVersion(request, MakeKey8("VERSION"), MatrixVersion(), MakeName16("NULL"));
}

void ResetMatrixOptions() {
    settings_request_type request;
    request.kind = RequestDefaults;
    DefineMatrixOptions(request);
}

void LoadMatrixFunctionWords(matrix_function_words& table) {
    table = EnglishMatrixFunctionWords;
    // The lookup runs with a good status of its own and the caller's is put back afterwards, so a
    // SUPPORT bank without the object does not fail the MATRIX command; the table then keeps the
    // English words.
    const std::uint8_t status = CommandStatus;
    CommandStatus = 1;
    target_node* node = nullptr;
    std::vector<syntax_option_record> records;
    const bool found = LookupObject(MakeName16("SUPPORT"), MakeName16("MATRX"), Keywords.LANGUAGE,
                                    node, ObjectTypeSyntax) &&
                       node != nullptr && ReadSyntaxObject(node->record, node->bank_slot, records);
    CommandStatus = status;
    if (found) ApplyMatrixFunctionWords(records, table);
}

void ApplyMatrixFunctionWords(const std::vector<syntax_option_record>& records,
                              matrix_function_words& table) {
    table = EnglishMatrixFunctionWords;
    for (std::size_t i = 0; i < records.size() && i < MatrixFunctionCount; ++i) {
        const std::uint8_t code = ReadingOrder[i];
        const Name16& english = EnglishMatrixFunctionWords[code];
        // Position decides which code an entry belongs to, so after one unexpected key the
        // following places cannot be relied on to line up, and reading stops instead of skipping
        // the entry.
        if (Name8To16(records[i].key) != english) break;
        table[code] = records[i].word;
    }
}

// Columns win when both directions fit: a 2x2 result for two targets is handed out by columns,
// while a 2x1 result for two targets goes by rows, one value each.
void UnpackIntoSeries(const matrix_value_type& result, const std::vector<matrix_compiled>& targets,
                      const std::string* label) {
    const std::int32_t n = static_cast<std::int32_t>(targets.size());
    const bool by_columns = result.columns == n;
    if (!by_columns && result.rows != n) {
        ReportCommandError("NOALIGN");
        return;
    }
    const std::int32_t length = by_columns ? result.rows : result.columns;
    // Every target is checked before any is written.
    for (const matrix_compiled& t : targets) {
        const matrix_node& node = t.nodes.front();
        // Widened to 64 bits so that the sum cannot overflow. With first 5, length 3 and last 6,
        // the end would be 7 and the command is refused; a range longer than needed is accepted
        // and only its first periods are written.
        if (std::int64_t{node.first} + length - 1 > node.last) {
            ReportCommandError("NOALIGN");
            return;
        }
    }
    std::optional<std::string_view> label_view;
    if (label != nullptr) label_view = *label;
    for (std::int32_t i = 0; i < n && CommandStatus == 1; ++i) {
        const matrix_node& node = targets[static_cast<std::size_t>(i)].nodes.front();
        target_node& target = *node.target;
        const std::int32_t first = node.first;
        const std::int32_t last = first + length - 1;
        // The range is reserved before the slot and its record are read, because the values
        // written below must have room in the record that is fetched. The lease then lasts until
        // the end of this pass, past the store.
        ReserveSeriesRange(target, first, last);
        const target_slot_lease lease(target);
        series_type* record = SeriesRecord(target.pool_slot);
        if (CommandStatus != 1 || record == nullptr) return;
        for (std::int32_t k = 0; k < length; ++k) {
            // The result is stored row by row. By columns, value 3 of target 1 in a 10x2 result is
            // at 3 * 2 + 1 = 7; by rows, value 2 of target 1 in a 2x3 result is at 1 * 3 + 2 = 5.
            const std::size_t at = by_columns ? static_cast<std::size_t>(k * result.columns + i)
                                              : static_cast<std::size_t>(i * result.columns + k);
            // Period p lies at index p + offset - 1, so with offset -4 period 5 is the first
            // value.
            record->values()[first + k + record->offset - 1] = result.values[at];
        }
        const put_series_result stored = StorePoolSeries(target, first, last, std::nullopt,
                                                         label_view, Settings.write_modes, false);
        ShowPutSeries(stored, target);
    }
}

// The bounds are inclusive and count from 1: r1 = r2 = 2 with c1 = 1 and c2 = 3 takes a 1x3
// result.
void WriteMatrixBlock(target_node& target, const matrix_value_type& result, std::int32_t r1,
                      std::int32_t r2, std::int32_t c1, std::int32_t c2, const std::string* label) {
    if (result.rows != r2 - r1 + 1 || result.columns != c2 - c1 + 1) {
        ReportCommandError("NOALIGN");
        return;
    }
    if (RefuseIfExternal(target, MakeKey8("EXTWTMAT"))) return;
    std::string text;
    if (label != nullptr) {
        text = *label;
    } else {
        std::int32_t date = 0;
        // Without a new label the stored one is read back first, since the write below replaces
        // the label along with the values.
        OpenObjectRecord(target, text, date);
    }
    series_type* record = SeriesRecord(target.pool_slot);
    if (CommandStatus != 1 || record == nullptr) return;
    // The block is laid into the pooled copy, whose row length differs from the result's. In a 3x3
    // target, the first value of row 2 goes to (2 - 1) * 3 + 0 = 3. The whole matrix is then
    // written, not just the block.
    double* values = record->values();
    for (std::int32_t i = 0; i < result.rows; ++i)
        for (std::int32_t j = 0; j < result.columns; ++j)
            values[static_cast<std::size_t>((r1 - 1 + i) * record->columns + c1 - 1 + j)] =
                result.values[static_cast<std::size_t>(i * result.columns + j)];
    WriteMatrix(target, text, record->rows, true, target.pool_slot, record->columns);
}

namespace {

// Parsing is finished before any data is loaded, and evaluation before anything is stored, so a
// fault in either leaves the targets as they were.
void ParseAndRun() {
    const bool unpack = MatrixUnit.options.UNPACK;
    const bool pack = MatrixUnit.options.PACK;
    const matrix_function_words& words = MatrixUnit.words;

    // Targets.
    std::vector<matrix_compiled> targets;
    const int limit = unpack ? UnpackTargetLimit : 1;
    for (;;) {
        matrix_compiled target = CompileMatrixExpression(
            MakeKey8("MATRIX"),
            unpack ? MatrixCompileMode::SeriesTargets : MatrixCompileMode::MatrixTargets, false,
            words);
        if (CommandStatus != 1) return;
        // A target must be one name, with or without brackets; a sum such as R + S is refused
        // here.
        if (!target.single_operand) {
            ReportCommandError("MISSNAME");
            return;
        }
        targets.push_back(std::move(target));
        if (MoreItems(MakeKey8("MATRICES"), static_cast<int>(targets.size()), limit) != 0) break;
    }
    if (CommandStatus != 1) return;
    text_type label_text = nullptr;
    ReadTextOption(MakeKey8("LABEL"), label_text);
    bool equals = false;
    AcceptSymbol('=', equals);
    if (CommandStatus != 1) return;
    matrix_compiled terms =
        CompileMatrixExpression(MakeKey8("TERMS"), MatrixCompileMode::Operands, pack, words);
    if (CommandStatus != 1) return;
    ExpectEndOfCommand();
    if (CommandStatus != 1) return;

    // Local copies, so that the load cannot alter the session's own period.
    std::int32_t first = Settings.session.first_period;
    std::int32_t last = Settings.session.last_period;
    LoadCommandSeries(first, last, UnionRange);
    if (CommandStatus != 1) return;
    ResolveMatrixOperands(terms.nodes);
    const matrix_node& head = targets.front().nodes.front();
    const bool block = !unpack && head.bracketed;
    if (block) {
        // A block can only replace part of a matrix that exists and is loaded. A whole-matrix
        // target skips this check, because the command may be creating it.
        if (head.target->found == 0 || SeriesRecord(head.target->pool_slot) == nullptr) {
            ReportErrorName(MakeKey8("CANTFIND"), TargetName(*head.target));
            return;
        }
        ResolveMatrixOperands(targets.front().nodes);
    }
    if (CommandStatus != 1) return;

    matrix_evaluation e = EvaluateMatrixExpression(terms.nodes, words);
    if (e.failed || CommandStatus != 1) return;

    std::optional<std::string> label;
    if (label_text != nullptr) label = TextToString(label_text);
    // Null tells a command without a label from one with an empty label: a block then keeps its
    // stored label, while a whole matrix is written with an empty one.
    const std::string* label_ptr = label ? &*label : nullptr;
    if (unpack) {
        UnpackIntoSeries(e.result, targets, label_ptr);
    } else if (block) {
        std::int32_t r1 = 0, r2 = 0, c1 = 0, c2 = 0;
        if (!MatrixTargetBlock(targets.front().nodes, r1, r2, c1, c2)) return;
        WriteMatrixBlock(*head.target, e.result, r1, r2, c1, c2, label_ptr);
    } else {
        target_node& target = *head.target;
        WriteMatrixValues(target, label ? *label : std::string{}, e.result.rows, true,
                          std::span<const double>(e.result.values), e.result.columns);
    }
    if (CommandStatus != 1) return;
    if (e.missing > 0) {
        ReportMessage("MISSING");
        OutputInteger(e.missing, -7);
        EndOutputLine();
    }
}

}  // namespace

void MatrixCommand() {
    // Options written on the command hold for it alone.
    const scoped_restore<matrix_options_type> options(MatrixUnit.options);
    // The version lives in the session settings, so without this VERSION=V2 on one command would
    // become the default for later ones. Both guards also act when parsing or evaluation fails.
    const scoped_restore<Name16> version(MatrixVersion());
    ParseCommandOptions();
    if (CommandStatus == 1) ParseAndRun();
}

void RunMatrixCommand() {
    // The words are read once for each run of the group.
    if (!MatrixUnit.words_loaded || MatrixUnit.words_run != CommandLoop.handler_returns) {
        LoadMatrixFunctionWords(MatrixUnit.words);
        MatrixUnit.words_loaded = true;
        MatrixUnit.words_run = CommandLoop.handler_returns;
    }
    MatrixCommand();
}

}  // namespace quorin
