// Fuzzes the loading of an equation into the workspace and its saving back: behind a sound
// common head, whatever the bytes of the body, LoadEquation must end in a report or a
// workspace within its limits, and saving that workspace must write a record the one
// reader takes back.
//
// Input: the first byte chooses the record format (0..5) and the session frequency; the
// rest is the body of the equation record X.
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "banks/bank_fixture_test_util.h"
#include "banks/bank_fuzz_util.h"
#include "banks/equation_bodies.h"
#include "banks/open_banks.h"
#include "banks/record_io.h"
#include "banks/targets.h"
#include "estim/equation_workspace.h"
#include "kernel/command_state.h"
#include "kernel/command_table.h"
#include "kernel/engine_base.h"
#include "kernel/memory_pools.h"
#include "kernel/series_pool.h"
#include "kernel/settings.h"
#include "kernel/texts.h"

namespace {

using namespace quorin;

constexpr int kSlot = 1;
constexpr std::size_t kMaxBody = 6 * 248;

void WriteBank(const std::string& path, const std::uint8_t* body, std::size_t size, int format) {
    fixture::Bank bank;
    fixture::Node versions;
    versions.count = 1;
    versions.keys = {fixture::Key("NULL", 0)};
    versions.data = {3};
    fixture::Node objects;
    std::vector<int> blocks;
    for (int i = 0; i < 8; ++i)
        blocks.push_back(4 + i);
    fixture::RecordWriter w(bank, blocks, 11);
    w.Mark(format);
    w.Key(fixture::Key("X", TypeEquation));
    w.Text("");
    w.Int32(0);
    for (std::size_t i = 0; i < size; ++i)
        w.Byte(body[i]);
    objects.keys.push_back(fixture::Key("X", TypeEquation));
    objects.data.push_back(4);
    objects.count = 1;
    const int next = 4 + w.UsedBlocks();
    fixture::WriteNode(bank, 2, versions);
    fixture::WriteNode(bank, 3, objects);
    fixture::Header header;
    header.root = 2;
    header.stamp = 11;
    header.block_count = next - 1;
    fixture::WriteHeader(bank, header);
    bank.bytes.resize(static_cast<std::size_t>(next - 1) * fixture::kBlock);
    bank.Save(path);
}

void NextCommand() {
    ClearTargets();
    ResetCodeMemory();
    FreeAllStrings();
    CommandStatus = 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool started = fuzz::StartUnits([] {
        ConnectClassSettings();
        SetAllDefaults();
        InitSeriesPool();
    });
    static const fuzz::FuzzFolder fuzz_folder("equation");
    const std::string& folder = fuzz_folder.Path();
    (void)started;
    if (folder.empty() || size == 0) return 0;
    const std::uint8_t choice = data[0];
    WriteBank(folder + "/FUZZ.BNK", data + 1, std::min(size - 1, kMaxBody), choice % 6);

    fixture::StartBankUnits();
    InitTargetMemory();
    ChangeFrequency((choice / 6) % 2 == 0 ? 100 : 300);
    CommandLoop.current_code = CmdEXEC;
    CommandStatus = 1;
    if (!fuzz::OpenFuzzBank(folder, kSlot)) return 0;
    ResetEquationWorkspace();
    EquationUnit.workspace.name = MakeName16("X");
    LoadEquation();
    if (CommandStatus == 1) {
        equation_workspace_type& w = EquationUnit.workspace;
        if (w.terms.size() > static_cast<std::size_t>(StoredTermLimit)) abort();
        NextCommand();
        w.fit_status = FitMethodOf(std::max(FitCode(w.fit_status), FitCode(FitMethod::Fitted)));
        SaveEquation();
        NextCommand();
        w.state = WorkspaceEmpty;
        LoadEquation();
        // What was written must read back.
        if (CommandStatus != 1) abort();
    }
    NextCommand();
    CloseAllBanks();
    return 0;
}
