// The tables program's Excel transfer of a formatted 120 x 50 table (every cell with its own
// font, colours, alignment and borders) into a new workbook on the spreadsheet host, saved and
// closed as an engine request leaves it; beside it, openpyxl writing the same cells with the
// same formats and saving, one python process per iteration. The setup checks that the
// transfer answered success and that the saved workbook holds the last cell.
// Each cell takes about a dozen late-bound calls (value, alignment, font, colours, borders),
// which is where the transfer's time goes.
// Recorded on the shared build machine under load, the tree's Debug build with sanitizers,
// medians of three repetitions (real time): transfer 3481 ms, openpyxl 2395 ms (its
// interpreter's start included).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bench_util.h"
#include "invoke/excelhost/host.h"
#include "platform/com/registry.h"
#include "platform/ui/form.h"
#include "platform/ui/headless.h"
#include "platform/ui/spread.h"
#include "platform/ui/ui_app.h"
#include "tables/app/excel_transfer.h"
#include "tables/app/spread_grid.h"

namespace {

using namespace quorin;

constexpr int kRows = 120;
constexpr int kColumns = 50;

tables::TableDocument BenchTable() {
    tables::TableDocument doc;
    const std::int32_t fores[] = {0x0000FF, 0x008000, 0xFF0000};
    const std::int32_t backs[] = {0xFFFFFF, 0xC0FFFF, 0xFFC0C0};
    for (int r = 1; r <= kRows; ++r)
        for (int c = 1; c <= kColumns; ++c) {
            tables::TableCell& cell = doc.Cell(r, c);
            cell.Text = std::to_string(r * 100 + c) + ".25";
            cell.TextEntered = true;
            cell.Format.Name = (r + c) % 2 == 0 ? "Arial" : "Courier New";
            cell.Format.Size = static_cast<float>(9 + r % 3);
            cell.Format.Bold = r % 2 == 0;
            cell.Format.Italic = c % 2 == 0;
            cell.Format.ForeColor = fores[(r + c) % 3];
            cell.Format.Alignment = (r + c) % 3;
            cell.Border = {(r * 3 + c) % 16, 1 + (r + c) % 5};
            doc.SetCellBackColor(r, c, backs[(r * c) % 3]);
        }
    return doc;
}

class TransferRun {
  public:
    TransferRun() {
        if (folder_.path().empty() || ::chdir(folder_.path().c_str()) != 0) return;
        com::RegisterLocalClass(excelhost::kHostProgId,
                                [] { return excelhost::CreateHostApplication(); });
        ui::Form& form = ui::App().NewForm("frmBench");
        grid_ = &form.Add<ui::Spread>(ui::ControlKind::Spread, "Table", -1, nullptr);
        tables::ShowInSpread(doc_, *grid_);
        link_.pause_milliseconds = 0;
        transfer_.File = (std::filesystem::path(folder_.path()) / "bench.xls").string();
        transfer_.Sheet = "Table";
        transfer_.TextOnly = false;
        transfer_.WindowMode = 2;
        transfer_.CloseAfter = true;
        ok_ = Transfer() && LastCellSaved();
        WritePeer();
    }
    bool ok() const { return ok_; }
    bool Transfer() {
        std::filesystem::remove(transfer_.File);
        return link_.TableToExcel(doc_, *grid_, transfer_);
    }
    bool Peer() { return std::system(QUORIN_PYTHON " peer.py") == 0; }

  private:
    bool LastCellSaved() {
        const std::string command = std::string(QUORIN_PYTHON) +
                                    " -c \"from openpyxl import load_workbook; "
                                    "print(load_workbook(open('" +
                                    transfer_.File + "','rb'))['Table'].cell(" +
                                    std::to_string(kRows) + "," + std::to_string(kColumns) +
                                    ").value)\"";
        FILE* pipe = ::popen(command.c_str(), "r");
        if (pipe == nullptr) return false;
        char line[64] = {};
        const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
        ::pclose(pipe);
        return read && std::string(line) == doc_.Cell(kRows, kColumns).Text + "\n";
    }
    void WritePeer() {
        std::ofstream(std::filesystem::path(folder_.path()) / "peer.py")
            << "from openpyxl import Workbook\n"
               "from openpyxl.styles import Alignment, Border, Font, PatternFill, Side\n"
               "wb = Workbook()\nws = wb.active\nws.title = 'Table'\n"
               "fores = ['FF0000', '008000', '0000FF']\n"
               "backs = ['FFFFFF', 'FFFFC0', 'C0C0FF']\n"
               "aligns = ['left', 'right', 'center']\n"
               "lines = [None, 'thin', 'dashed', 'dotted', 'dashDot', 'dashDotDot']\n"
               "for r in range(1, 121):\n"
               "    for c in range(1, 51):\n"
               "        cell = ws.cell(row=r, column=c, value='%d.25' % (r * 100 + c))\n"
               "        cell.font = Font(name='Arial' if (r + c) % 2 == 0 else 'Courier New',\n"
               "                         sz=9 + r % 3, b=r % 2 == 0, i=c % 2 == 0,\n"
               "                         color=fores[(r + c) % 3])\n"
               "        cell.fill = PatternFill('solid', fgColor=backs[(r * c) % 3])\n"
               "        cell.alignment = Alignment(horizontal=aligns[(r + c) % 3])\n"
               "        sides, line = (r * 3 + c) % 16, lines[1 + (r + c) % 5]\n"
               "        s = Side(style=line)\n"
               "        cell.border = Border(left=s if sides & 1 else Side(),\n"
               "                             right=s if sides & 2 else Side(),\n"
               "                             top=s if sides & 4 else Side(),\n"
               "                             bottom=s if sides & 8 else Side())\n"
               "wb.save('peer.xlsx')\n";
    }

    bench::RunFolder folder_;
    ui::UiDriver driver_;
    tables::TableDocument doc_ = BenchTable();
    ui::Spread* grid_ = nullptr;
    tables::ExcelLink link_;
    tables::ExcelTransfer transfer_;
    bool ok_ = false;
};

TransferRun& Run() {
    static TransferRun run;
    return run;
}

void BM_TableToExcel120x50(benchmark::State& state) {
    if (!Run().ok()) {
        state.SkipWithError("the first transfer failed");
        return;
    }
    for (auto _ : state)
        if (!Run().Transfer()) state.SkipWithError("a transfer failed");
}
BENCHMARK(BM_TableToExcel120x50)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OpenpyxlSameCells(benchmark::State& state) {
    if (!Run().ok()) {
        state.SkipWithError("the first transfer failed");
        return;
    }
    for (auto _ : state)
        if (!Run().Peer()) state.SkipWithError("openpyxl failed");
}
BENCHMARK(BM_OpenpyxlSameCells)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
