// EXPTABLE to CSV of a table of 120 rows by 50 quarterly columns whose rows are series
// expressions (twelve batches of ten), each session exporting it five times; beside it the
// same 120 expressions computed by SERIES commands five times over (each into the pool and
// then stored), and the session that only makes the series both start from. Reported as
// exports (or rounds of 120 expressions) per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "bench_util.h"
#include "kernel/command_loop.h"
#include "kernel/command_state.h"
#include "kernel/engine_base.h"
#include "kernel/evaluator.h"
#include "kernel/expressions.h"
#include "kernel/file_search.h"
#include "kernel/keywords.h"
#include "kernel/object_lists.h"
#include "kernel/series_loading.h"
#include "kernel/series_pool.h"
#include "kernel/session.h"
#include "kernel/texts.h"
#include "report/table_cells.h"
#include "report/table_command.h"
#include "report/table_format.h"
#include "report/table_model.h"
#include "report/table_print.h"
#include "report/table_reader.h"
#include "report/table_series.h"
#include "report/table_writers.h"

namespace {

using namespace quorin::bench;

// Times the export of one computed table in two ways: as command text run in whole sessions, and
// as direct calls into an engine kept open in this process. Both start from the same generated
// series and the same hand-built table file. The direct path loads, formats, computes and writes
// the table, while its counterpart only compiles and evaluates the expressions. An engine must
// have run the series commands before either direct function is called, which is why those
// benchmarks create OpenEngine ahead of their loops.
constexpr int Rows = 120;
constexpr int Columns = 50;
constexpr int Rounds = 5;
constexpr int BaseSeries = 10;

// Writes the low 16 bits with the low byte first: 1010 is 0x03F2 and becomes F2 03. Higher bits
// are dropped.
void Word(std::vector<std::uint8_t>& out, int v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}

// The length takes one byte, so a text may have at most 255 characters; the longest expression
// made here has 14.
void Counted(std::vector<std::uint8_t>& out, const std::string& text) {
    out.push_back(static_cast<std::uint8_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}

// Row 3 gives a = 4 and b = 21 % 10 + 1 = 2, so the text is S4*1.5+S2/4. The divisor is at least 2
// and differs in each row, so no division by zero occurs and no two rows share an expression.
std::string Expression(int r) {
    const int a = r % BaseSeries + 1;
    const int b = (r * 7) % BaseSeries + 1;
    return "S" + std::to_string(a) + "*1.5+S" + std::to_string(b) + "/" + std::to_string(r + 1);
}

// Counts from 0: c = 49 gives 1990 + 12 and quarter 2, so 2002Q2, the last quarter of the period
// set in SetUp.
std::string Quarter(int c) {
    return std::to_string(1990 + c / 4) + "Q" + std::to_string(c % 4 + 1);
}

// A table file of version 1010: rows 1..120 hold the expressions, columns 1..50 the quarters.
std::vector<std::uint8_t> TableFile() {
    // The fields carry no names or offsets, so a reader can tell them apart only by position.
    // Adding, dropping or resizing one shifts everything after it.
    std::vector<std::uint8_t> out;
    Word(out, 1010);
    Word(out, Rows);
    Word(out, Columns);
    out.push_back(0);  // notes
    for (int b : {16, 8, 0, 0, 2, 1, 1, 0, 0, 0, 0})
        out.push_back(static_cast<std::uint8_t>(b));
    for (int r = 1; r <= Rows; ++r) {
        // The row number is stored in one byte, which holds for 120 rows but not beyond 255.
        out.insert(out.end(), {1, static_cast<std::uint8_t>(r)});
        for (int w : {1, 2})
            Word(out, w);
        out.insert(out.end(), {0, 0, 0});
        Word(out, 1);
        Counted(out, Expression(r));
    }
    for (int c = 1; c <= Columns; ++c) {
        out.insert(out.end(), {1, static_cast<std::uint8_t>(c)});
        // The first word rises by ten for each column: 1, 11 and so on up to 491 for column 50,
        // which no longer fits in one byte.
        for (int w : {1 + (c - 1) * 10, 9, 1})
            Word(out, w);
        out.insert(out.end(), {0, 0, 0, 0, 0, 0});
        Word(out, 0);
        out.insert(out.end(), {0, 0, 0});
        Word(out, 1);
        // Columns count from 1 but Quarter counts from 0, so column 1 becomes 1990Q1.
        Counted(out, Quarter(c - 1));
    }
    out.insert(out.end(), {0, 0, 0, 0, 0});  // values, marks, zero styles, rows as zero, comma
    out.insert(out.end(), {255, 255, 255, 255, 0, 0, 0, 0});
    out.insert(out.end(), {0, 0});  // title items, transposed
    Word(out, 0);                   // text mode
    out.push_back(1);
    for (int w : {3, 3, 1})
        Word(out, w);
    out.insert(out.end(), {0, 0, 0, 2, 0});  // conversions, hidden columns, display flags
    out.insert(out.end(), {1, 1, 1, 1});     // printer kind and laser codes
    for (int w : {0, 0, 0})
        Word(out, w);
    out.push_back(0);
    for (int t = 0; t < 4; ++t)
        out.push_back(0);
    for (int w : {0, 0, 0})
        Word(out, w);
    out.push_back(0);
    Word(out, 0);
    Word(out, 0);
    out.insert(out.end(), {0, 0, 0, 0, 0, 1});
    Word(out, 0);
    out.push_back(0);
    Word(out, 0);
    Word(out, 0);
    out.insert(out.end(), {0, 0, 0, 0});
    Word(out, 1);
    out.push_back(0);  // stored text
    return out;
}

// Gives each series one value for each of the 50 quarters: S3 runs 100, 103 and so on up to 100 +
// 3 * 49 = 247. The text ends without STOP, so callers can append their own commands, and
// OpenEngine runs it as it stands.
std::string SetUp() {
    std::string input = "SET FREQ QUARTERLY;\nSET PERIOD 1990Q1 2002Q2;\n";
    for (int s = 1; s <= BaseSeries; ++s) {
        input += "SERIES S" + std::to_string(s) + " = 100";
        for (int t = 1; t < Columns; ++t)
            input += ", " + std::to_string(100 + s * t);
        input += ";\n";
    }
    return input;
}

void BM_SetUpOnly(benchmark::State& state) {
    SessionFolder folder(QUORIN_SUPPORT_DIR);
    TimeSessions(state, SetUp() + "STOP;\n", 1);
}
BENCHMARK(BM_SetUpOnly)->Unit(benchmark::kMillisecond);

void BM_ExptableCsv(benchmark::State& state) {
    SessionFolder folder(QUORIN_SUPPORT_DIR);
    const std::vector<std::uint8_t> bytes = TableFile();
    // The name is relative, so the file goes to the working directory in force once the folder
    // object exists. The temporary stream closes at the end of this statement, so the file is
    // complete before a session reads it.
    std::ofstream("T.TBL", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    std::string session = SetUp();
    for (int k = 0; k < Rounds; ++k)
        session += "EXPTABLE <FORMAT=CSV> USING T;\n";
    TimeSessions(state, session + "STOP;\n", Rounds);
    // Looks only for the presence of the file after the sessions, not at its contents or at how
    // many exports succeeded.
    if (!std::ifstream("T.CSV")) state.SkipWithError("the table was not written");
}
BENCHMARK(BM_ExptableCsv)->Unit(benchmark::kMillisecond);

void BM_SameExpressionsBySeries(benchmark::State& state) {
    SessionFolder folder(QUORIN_SUPPORT_DIR);
    std::string session = SetUp();
    // Makes 600 SERIES commands but reports them as 5 rounds, so that one round stands against one
    // export of the 120 rows. Every result goes to the same series T.
    for (int k = 0; k < Rounds; ++k)
        for (int r = 1; r <= Rows; ++r)
            session += "SERIES T = " + Expression(r) + ";\n";
    TimeSessions(state, session + "STOP;\n", Rounds);
}
BENCHMARK(BM_SameExpressionsBySeries)->Unit(benchmark::kMillisecond);

// An engine of this process left open after a session has made the series, so that the
// table's own steps and the bare expressions can be timed side by side in the same run.
class OpenEngine {
  public:
    OpenEngine() : folder_(QUORIN_SUPPORT_DIR) {
        if (!folder_.ok()) return;
        const std::vector<std::uint8_t> bytes = TableFile();
        std::ofstream("T.TBL", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        input_ = SetUp();
        char arg0[] = "squor32";
        char arg1[] = "-c";
        char* argv[] = {arg0, arg1, nullptr};
        quorin::SetProgramArguments(2, argv);
        // input_ is a member because fmemopen reads straight from its buffer: the string must stay
        // unchanged and alive as long as in_ is open.
        in_ = fmemopen(input_.data(), input_.size(), "r");
        out_ = std::fopen("/dev/null", "w");
        // The console streams are redirected before the units start and the loop runs, so the
        // commands come from input_ and the output is discarded.
        quorin::ClientConsole.input = in_;
        quorin::ClientConsole.output = out_;
        quorin::StartAllUnits();
        quorin::RunCommandLoop();
        // Leaves the engine as if an EXPTABLE command were being carried out, since the benchmarks
        // call its steps directly and not through the loop.
        quorin::CommandLoop.current_code = quorin::CmdEXPTABLE;
        quorin::CommandStatus = 1;
    }
    ~OpenEngine() {
        // The units stop while their streams are still open; only then is the console given back
        // its standard streams and the private ones closed.
        quorin::StopAllUnits();
        quorin::ClientConsole.input = stdin;
        quorin::ClientConsole.output = stdout;
        if (out_ != nullptr) std::fclose(out_);
        if (in_ != nullptr) std::fclose(in_);
    }
    // A copy would stop the engine and close the same two streams a second time.
    OpenEngine(const OpenEngine&) = delete;
    OpenEngine& operator=(const OpenEngine&) = delete;

  private:
    // Declared first, so it is constructed before the engine starts and destroyed after the
    // destructor has closed the streams.
    SessionFolder folder_;
    std::string input_;
    std::FILE* in_ = nullptr;
    std::FILE* out_ = nullptr;
};

// How the in-process table steps write the table.
enum class table_output { Csv, Rtf, Html, Printed };

// The table's work without its command line: load, compute in twelve batches, format, write.
bool ExportOnce(table_output output = table_output::Csv) {
    using namespace quorin;
    // Each pass begins from status 1, so a status left by the pass before does not carry over.
    CommandStatus = 1;
    filename name;
    name.name = "T";
    name.extension = MakeName16("TBL");
    table_read_request request;
    request.exptable = true;
    // The reading options depend on the output: CSV and print widen columns without export
    // sections, RTF does both, and HTML takes export sections without widening.
    request.export_sections = output == table_output::Rtf || output == table_output::Html;
    request.widen_columns = output != table_output::Html;
    table_read_outcome read = ReadTableFile(name, "", request);
    bool ok = read.result == TableLoaded;
    if (ok) {
        // The table belongs to read, so read has to outlive this reference and the one in the
        // writing block.
        loaded_table& table = *read.table;
        FormatLoadedTable(table, true);
        // Formatting comes before computing here, and any outcome other than whole counts as a
        // failure, so nothing is written.
        ok = ComputeTable(table, TableSettings.table, true) == table_computed::whole;
    }
    if (ok) {
        const loaded_table& table = *read.table;
        const table_extent extent = TableExtent(table);
        filename out;
        out.name = "T";
        out.extension = MakeName16("OUT");
        text_file file;
        // Replacing ok loses nothing, because this block is entered only when it is true.
        ok = RewriteTextFile(file, out, "") == 0;
        switch (output) {
            case table_output::Csv:
                ok = ok && WriteDelimited(file, table, extent.lines, extent.columns, ' ', ',');
                break;
            case table_output::Rtf:
                ok = ok && WriteTableRtf(file, table, extent.lines, extent.columns, {});
                break;
            case table_output::Html:
                ok = ok && WriteTableHtml(file, table, extent.lines, extent.columns, {});
                break;
            case table_output::Printed: {
                table_print_request print;
                print.mode = PrintPrinter;
                ok = ok && PrintTableTo(file, table, print);
                break;
            }
        }
        // The close stands on the left of the && so that it is called even when writing failed;
        // swapping the two would skip it then.
        ok = CloseTextFile(file) == 0 && ok;
    }
    // Reached on every path, including a failed load, so each pass ends its command before the
    // next begins.
    EndCommand();
    return ok;
}

// The same 120 expressions in the same batches, evaluated into the pool and given back.
bool ExpressionsOnce() {
    using namespace quorin;
    CommandStatus = 1;
    bool ok = true;
    // Batches start at 1, 11 and so on up to 111. The inner loops take ten rows without checking
    // the end, so Rows must stay a multiple of ten.
    for (int first = 1; first <= Rows; first += 10) {
        target_save save;
        SaveTargets(save);
        std::vector<expr_node_type*> codes;
        for (int r = first; r < first + 10; ++r) {
            expr_node_type* code = nullptr;
            // All ten expressions are compiled before the single LoadCommandSeries call, so one
            // load serves the whole batch, and evaluation comes after it.
            CompileExpressionText(code, StringToText(Expression(r)), 0, 0);
            codes.push_back(code);
        }
        std::int32_t a = 0, b = 0;
        LoadCommandSeries(a, b, UnionRange);
        for (expr_node_type* code : codes) {
            int slot = 0;
            std::int32_t frequency = 0;
            EvaluateToPool(code, slot, Settings.session.first_period, frequency,
                           Settings.session.last_period);
            // The record is looked up before the slot is released, and slot 0 is never released. A
            // failed expression does not stop the loop, so the others still give back their slots.
            ok = ok && SeriesRecord(slot) != nullptr;
            if (slot != 0) ReleaseExprSeries(code, slot);
        }
        RestoreTargets(save);
    }
    EndCommand();
    // The status is checked as well, so an error that shows only there also fails the pass.
    return ok && CommandStatus == 1;
}

void BM_TableStepsInProcess(benchmark::State& state) {
    // Created outside the loop, so starting the engine and making the series are not timed.
    OpenEngine engine;
    for (auto _ : state)
        if (!ExportOnce()) state.SkipWithError("the table was not written");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TableStepsInProcess)->Unit(benchmark::kMillisecond);

// The same steps writing RTF, HTML and the printed table (laser printer codes), to set
// beside the CSV export above.
void BM_TableStepsRtf(benchmark::State& state) {
    OpenEngine engine;
    for (auto _ : state)
        if (!ExportOnce(table_output::Rtf)) state.SkipWithError("the table was not written");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TableStepsRtf)->Unit(benchmark::kMillisecond);

void BM_TableStepsHtml(benchmark::State& state) {
    OpenEngine engine;
    for (auto _ : state)
        if (!ExportOnce(table_output::Html)) state.SkipWithError("the table was not written");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TableStepsHtml)->Unit(benchmark::kMillisecond);

void BM_TableStepsPrinted(benchmark::State& state) {
    OpenEngine engine;
    for (auto _ : state)
        if (!ExportOnce(table_output::Printed)) state.SkipWithError("the table was not written");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TableStepsPrinted)->Unit(benchmark::kMillisecond);

void BM_SameExpressionsIntoThePool(benchmark::State& state) {
    OpenEngine engine;
    for (auto _ : state)
        if (!ExpressionsOnce()) state.SkipWithError("an expression failed");
    // One item is a round of all 120 expressions, to be read against one whole table in the
    // benchmarks above.
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SameExpressionsIntoThePool)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
