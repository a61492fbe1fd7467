// Fuzzes the object body readers and the series rewrite with arbitrary bodies: behind a sound
// common head, whatever the bytes, reading a series, matrix, list, document, structure or
// equation, loading the series of a command and rewriting the series under a write mode must
// end in a report or a result, never in a crash, an overrun or a hang.
//
// Input: the first byte chooses the equation format (0..5) and the write mode; the rest is
// the body that follows the head of every record.
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "banks/bank_fixture_test_util.h"
#include "banks/bank_fuzz_util.h"
#include "banks/equation_bodies.h"
#include "banks/object_bodies.h"
#include "banks/open_banks.h"
#include "banks/record_io.h"
#include "banks/series_store.h"
#include "banks/targets.h"
#include "kernel/command_state.h"
#include "kernel/command_table.h"
#include "kernel/engine_base.h"
#include "kernel/keywords.h"
#include "kernel/memory_pools.h"
#include "kernel/messages.h"
#include "kernel/output.h"
#include "kernel/series_loading.h"
#include "kernel/series_pool.h"
#include "kernel/settings.h"
#include "kernel/texts.h"

namespace {

using namespace quorin;

// The bank slot the fuzzed bank is opened in for each input.
constexpr int kSlot = 1;
// At most 1488 bytes of an input become the body; LLVMFuzzerTestOneInput ignores the rest. The
// body has to fit in the eight blocks WriteBank offers a record, so the two limits belong
// together.
constexpr std::size_t kMaxBody = 6 * 248;
// The records all bear the name X and differ only by type. WriteBank enters their keys in the
// index node in this order.
constexpr std::uint8_t kTypes[] = {TypeSeries,   TypeSeries + 1, TypeMatrix,
                                   TypeEquation, TypeList,       TypeStructure};

// A bank with one record of each type named X, each a sound head and then the body bytes.
void WriteBank(const std::string& path, const std::uint8_t* body, std::size_t size,
               int equation_format) {
    // Block 2 takes the version node and block 3 the object node, to which the single NULL version
    // points. The records follow from block 4.
    fixture::Bank bank;
    fixture::Node versions;
    versions.count = 1;
    versions.keys = {fixture::Key("NULL", 0)};
    versions.data = {3};
    fixture::Node objects;
    int next = 4;
    std::int32_t stamp = 10;
    for (std::uint8_t type : kTypes) {
        // Eight blocks in a row are offered, but next moves on only by the blocks used: a record
        // that fills three from block 4 lets the following one start at 7.
        std::vector<int> blocks;
        for (int i = 0; i < 8; ++i)
            blocks.push_back(next + i);
        fixture::RecordWriter w(bank, blocks, ++stamp);
        // The equation format comes from the input, so the readers of older layouts are reached
        // too; the other types carry their current format version.
        w.Mark(type == TypeEquation ? equation_format : CurrentFormatVersion(type));
        w.Key(fixture::Key("X", type));
        w.Text("");
        w.Int32(0);
        for (std::size_t i = 0; i < size; ++i)
            w.Byte(body[i]);
        objects.keys.push_back(fixture::Key("X", type));
        objects.data.push_back(next);
        next += w.UsedBlocks();
    }
    objects.count = static_cast<std::int32_t>(objects.keys.size());
    fixture::WriteNode(bank, 2, versions);
    fixture::WriteNode(bank, 3, objects);
    fixture::Header header;
    header.root = 2;
    header.stamp = stamp;
    // Blocks count from 1 and next is the first unused number, so next 12 means 11 blocks. The
    // resize below gives the file exactly that length.
    header.block_count = next - 1;
    fixture::WriteHeader(bank, header);
    bank.bytes.resize(static_cast<std::size_t>(next - 1) * fixture::kBlock);
    bank.Save(path);
}

// Null when X is not found or the command has failed, so that the callers skip the read.
target_node* Located(std::uint8_t type, bool read_only) {
    target_node* node = nullptr;
    AddTarget(BlankName16, MakeName16("X"), BlankName16, node, read_only, false, type);
    LocateAllTargets();
    return node != nullptr && node->found != 0 && CommandStatus != 0 ? node : nullptr;
}

// Ends one command and starts the next. CommandStatus must go back to 1, because a damage report
// leaves it 0 and each later reader would then do nothing.
void NextCommand() {
    ClearTargets();
    ResetCodeMemory();
    FreeAllStrings();
    AdvanceSeriesStamp();
    CommandStatus = 1;
}

// Runs each reader as a command of its own, so that damage met by one does not silence the next.
// The rewrite comes last, since it may replace the series record the earlier steps read.
void ReadEveryBody(std::uint8_t mode) {
    std::string label;
    std::string source;
    std::int32_t a = 0;
    std::int32_t b = 0;
    std::int32_t f = 0;
    if (target_node* t = Located(TypeSeries, true)) {
        ReadObjectHeader(*t, label, source, true, true, true, f, a, b);
        ReserveSeriesRange(*t, 1, 50);
        ReadSeriesValues(*t, 1, 50);
    }
    NextCommand();
    if (target_node* t = Located(TypeMatrix, true)) ReadMatrix(*t, label, a);
    NextCommand();
    if (target_node* t = Located(TypeList, true)) {
        text_type text = nullptr;
        ReadList(*t, text, false);
    }
    NextCommand();
    if (target_node* t = Located(TypeSeries + 1, true)) {
        std::vector<std::string> lines;
        ReadDocument(*t, lines);
    }
    NextCommand();
    if (target_node* t = Located(TypeStructure, true)) {
        std::vector<structure_field> fields;
        ReadStructure(*t, fields);
    }
    NextCommand();
    if (target_node* t = Located(TypeEquation, true)) {
        // The head and the body are read from one running position in the record, so the order of
        // these three calls is fixed.
        OpenObjectNoLabel(*t);
        equation_head_type head;
        equation_body_type body;
        ReadEquationHead(true, head);
        ReadEquationBody(true, head, body);
    }
    NextCommand();
    {
        target_node* x = nullptr;
        AddTarget(BlankName16, MakeName16("X"), BlankName16, x, true, true, TypeSeries);
        if (x != nullptr) {
            // The lags must be set before the next AddTarget, which reuses x for the matrix
            // target.
            x->lag_low = -2;
            x->lag_high = 3;
        }
        AddTarget(BlankName16, MakeName16("X"), BlankName16, x, true, true, TypeMatrix);
        LoadCommandSeries(a, b, mode & 1);
    }
    NextCommand();
    if (target_node* t = Located(TypeSeries, false)) {
        // The mode cycles through the values 1 to 3 whatever the input byte.
        Settings.write_modes.MODIFY = static_cast<std::uint8_t>(1 + mode % 3);
        ReserveSeriesRange(*t, 5, 12);
        StorePoolSeries(*t, 5, 12, std::nullopt, std::nullopt, Settings.write_modes, false);
    }
    NextCommand();
}

}  // namespace

// The choice byte is split by 6: 100 gives equation format 4 and mode 16, which makes MODIFY 1 +
// 16 % 3 = 2 and passes 0 to the load.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool started = fuzz::StartUnits([] {
        ConnectClassSettings();
        SetAllDefaults();
        InitSeriesPool();
    });
    static const fuzz::FuzzFolder fuzz_folder("bodies");
    const std::string& folder = fuzz_folder.Path();
    (void)started;
    // Without a choice byte there is nothing to run, and size - 1 below would wrap round to a huge
    // length.
    if (folder.empty() || size == 0) return 0;
    const std::uint8_t choice = data[0];
    const std::size_t body = std::min(size - 1, kMaxBody);
    WriteBank(folder + "/FUZZ.BNK", data + 1, body, choice % 6);

    // The units start afresh for each input, so that a result depends on that input alone and not
    // on those run before it.
    fixture::StartBankUnits();
    InitTargetMemory();
    ClearSeriesPool();
    InitObjectBodies();
    Settings.write_modes = write_modes_type{};
    Settings.session.first_period = 1;
    Settings.session.last_period = 20;
    CommandLoop.current_code = CmdEXEC;
    CommandStatus = 1;
    if (!fuzz::OpenFuzzBank(folder, kSlot)) return 0;
    ReadEveryBody(static_cast<std::uint8_t>(choice / 6));
    CloseAllBanks();
    return 0;
}
