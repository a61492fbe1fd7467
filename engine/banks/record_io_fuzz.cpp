// Fuzzes the bank reader and writer with arbitrary bank files: whatever the bytes, opening the
// bank, reading index nodes and records and rewriting records must end in a report or a
// result, never in a crash, an overrun or a hang.
//
// Input: the first byte gives the length n (0..31) of a script of operations that follows;
// the rest is the bank file.
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "banks/bank_fuzz_util.h"
#include "banks/open_banks.h"
#include "banks/record_io.h"
#include "kernel/engine_base.h"
#include "kernel/memory_pools.h"
#include "kernel/messages.h"
#include "kernel/output.h"
#include "kernel/texts.h"

namespace {

using namespace quorin;

void RunOperation(std::uint8_t op, std::uint8_t param, int slot) {
    const bank_type* bank = BankAt(slot);
    if (bank == nullptr) return;
    // Taking the remainder by two more than the block count lets both block 0 and the block just
    // past the end turn up. With 4 blocks, param 5 gives block 5 and param 6 gives block 0.
    const std::int32_t block = param % (bank->block_count + 2);
    static constexpr int widths[] = {1, 2, 4, 8, 16, 0, 300, -4};
    switch (op % 12) {
        case 0: {
            index_node node;
            ReadIndexNode(block, slot, node);
            break;
        }
        case 1:
            StartReadChain(block, slot);
            break;
        case 2:
            ReadRecordString();
            break;
        case 3:
            // Half of the eight widths are sizes stored records use. The count runs from -1000
            // (param 0) through -1 (param 27) and 36 (param 28) to 8435 (param 255), so negative
            // counts and skips longer than a short chain both occur.
            SkipRecordItems(widths[param % 8], param * 37 - 1000);
            break;
        case 4: {
            std::array<char, 80> text{};
            ReadRecordShortText(text);
            break;
        }
        case 5:
            ReadRecordCountedText(param);
            break;
        case 6:
            ReadRecordVersion();
            ReadSeriesRange();
            ReadRecordInt(widths[param % 8]);
            break;
        case 7:
            OpenObjectAt(MakeBankKey("A", param % 32), block, slot);
            break;
        case 8:
            ReadRecordReal();
            ReadRecordName();
            ReadRecordKey();
            break;
        case 9:
            SkipRecordText();
            ReadRecordText();
            break;
        case 10:
            // The writer finds its bank through this field, so it has to be set before the chain
            // is started.
            BankIo.write_slot = static_cast<std::uint8_t>(slot);
            StartWriteChain(AllocateBlock());
            WriteRecordString(std::string(param * 7u, 'w'));
            FlushRecordBlock(false);
            break;
        case 11:
            BankIo.write_slot = static_cast<std::uint8_t>(slot);
            // Block 0 asks the writer to take over the chain read last, so what happens here
            // depends on the operations run before it.
            StartWriteChain(0);
            WriteRecordString(std::string(param * 3u, 'r'));
            FlushRecordBlock(false);
            break;
    }
    FreeAllStrings();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool started = fuzz::StartUnits();
    static const fuzz::FuzzFolder fuzz_folder("bank");
    const std::string& folder = fuzz_folder.Path();
    if (folder.empty()) return 0;
    (void)started;
    if (size == 0) return 0;
    // The script is cut to the bytes that are there. A first byte of 40 asks for 40 % 32 = 8
    // bytes; with 6 bytes of input only 5 are left, so the script takes those and the bank file is
    // empty.
    const std::size_t script = std::min<std::size_t>(data[0] % 32, size - 1);
    const std::uint8_t* ops = data + 1;
    const std::uint8_t* file = ops + script;
    const std::size_t file_size = size - 1 - script;
    fuzz::WriteFile(folder + "/FUZZ.BNK", file, file_size);
    fixture::StartBankUnits();
    CommandStatus = 1;
    const filename name = fixture::BankFileIn(folder, "FUZZ");
    const bool protect = script > 0 && (ops[0] & 0x80) != 0;
    if (!OpenBank(name, 3, protect, true, true, false, !protect)) return 0;
    SetOpenBankCount(3);
    // Operations are pairs of bytes, and an odd last byte is ignored: a script of 5 bytes runs two
    // operations, one of 31 bytes runs fifteen.
    for (std::size_t i = 0; i + 1 < script; i += 2) {
        // A failed operation leaves the status at 0, and the record routines do nothing while it
        // is 0, so it is set back before each operation.
        CommandStatus = 1;
        RunOperation(ops[i], ops[i + 1], 3);
    }
    CloseAllBanks();
    return 0;
}
