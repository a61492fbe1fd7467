// Fuzzes index maintenance and the object directory with arbitrary bank files: whatever the
// bytes, inserting and deleting keys, locating targets, writing objects through the index and
// freeing or copying chains must end in a report or a result, never in a crash, an overrun or
// a hang.
//
// Input: the first byte gives the length n (0..63) of a script of operations that follows;
// the rest is the bank file.
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "banks/bank_fuzz_util.h"
#include "banks/index.h"
#include "banks/open_banks.h"
#include "banks/record_io.h"
#include "banks/targets.h"
#include "kernel/command_table.h"
#include "kernel/engine_base.h"
#include "kernel/keywords.h"
#include "kernel/memory_pools.h"
#include "kernel/messages.h"
#include "kernel/output.h"
#include "kernel/settings.h"
#include "kernel/texts.h"

namespace {

using namespace quorin;

constexpr int kSlot = 1;

// A few names and types, so that operations meet each other's keys.
BankKey FuzzKey(std::uint8_t param) {
    // The remainder by 5 picks the name and the quotient the type, so param 7 gives GDP with type
    // 1. Params 0 to 4 give type 0, the type of version keys, and no param gives a type above 30.
    static const char* names[] = {"A", "B", "GDP", "NULL", "Z"};
    return MakeBankKey(names[param % 5], static_cast<std::uint8_t>((param / 5) % 31));
}

Name16 FuzzName(std::uint8_t param) {
    static const char* names[] = {"A", "B", "GDP", "NULL", "Z", "V2"};
    return MakeName16(names[param % 6]);
}

void RunOperation(std::uint8_t op, std::uint8_t param) {
    bank_type* bank = BankAt(kSlot);
    if (bank == nullptr) return;
    // Runs from 0 to block_count + 1, so that chains are also started at no block and just past
    // the end of the bank: with 10 blocks, param 11 gives block 11.
    const std::int32_t block = param % (bank->block_count + 2);
    switch (op % 10) {
        case 0: {
            bool found = false;
            std::int32_t data = 0;
            // Passing the bank's own index_root lets the first key of an empty tree set the root
            // that later operations search.
            InsertIndexKey(FuzzKey(param), kSlot, bank->index_root, found, data);
            break;
        }
        case 1: {
            std::int32_t data = 0;
            // The type code comes from param alone and need not agree with the key: param 1
            // deletes B of type 0 with code 1.
            DeleteIndexKey(kSlot, FuzzKey(param), bank->index_root, data, param % 2);
            break;
        }
        case 2: {
            index_node node;
            index_path path;
            std::int32_t root =
                SearchIndexTree(kSlot, FuzzKey(param), bank->index_root, node, path);
            // A link found in the first tree is taken as the root of a second one, the way a
            // version key leads to its object index; in an arbitrary file it may lead to anything.
            if (root > 0) SearchIndexTree(kSlot, FuzzKey(param / 3), root, node, path);
            break;
        }
        case 3: {
            std::int32_t link = bank->index_root;
            int position = 0;
            index_node node;
            std::int32_t node_block = 0;
            FindIndexKey(FuzzKey(param), kSlot, link, position, node, node_block);
            // A link of 0 also comes back from a search that failed, so the status has to tell a
            // missing key from a damaged tree before position and node are used.
            if (link == 0 && CommandStatus != 0)
                InsertKeyAt(FuzzKey(param), kSlot, block, position, node, node_block);
            break;
        }
        case 4:
        case 5: {
            target_node* node = nullptr;
            AddTarget(BlankName16, FuzzName(param), FuzzName(param / 6), node, true,
                      (param & 1) != 0, static_cast<std::uint8_t>(2 * (param % 4)));
            AddTarget(BlankName16, FuzzName(param / 2), BlankName16, node, true, false, 2);
            LocateAllTargets();
            CrossLinkTargets();
            break;
        }
        case 6: {
            target_node* node = nullptr;
            AddTarget(BlankName16, FuzzName(param), FuzzName(param / 6), node, false, false,
                      static_cast<std::uint8_t>(2 * (param % 4) + 2));
            LocateAllTargets();
            if (node == nullptr || CommandStatus == 0) break;
            BeginObjectWrite(*node, "label");
            // Between 0 and 1275 bytes, so the record may stay in one block or run over several.
            WriteRecordString(std::string(param * 5u, 'o'));
            FlushRecordBlock(false);
            break;
        }
        case 7:
            FreeChain(kSlot, block);
            break;
        case 8: {
            std::int32_t copy = 0;
            CopyChain(kSlot, kSlot, block, copy);
            break;
        }
        case 9: {
            Name16 name = BlankName16;
            std::int32_t first = 0;
            int slot = 0;
            if (FindObjectInBanks(name, FuzzName(param), BlankName16, first, slot,
                                  static_cast<std::uint8_t>(param % 31))) {
                target_node* node = nullptr;
                if (LookupObject(BlankName16, FuzzName(param), BlankName16, node,
                                 static_cast<std::uint8_t>(param % 31))) {
                    char text[80];
                    ReadMessageObjectText(*node, text);
                }
            }
            std::vector<syntax_option_record> records;
            ReadSyntaxObject(block, kSlot, records);
            break;
        }
    }
    // Targets and strings belong to one operation; left in place they would mix with those the
    // next one adds.
    ClearTargets();
    ResetCodeMemory();
    FreeAllStrings();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool started = fuzz::StartUnits([] {
        ConnectClassSettings();
        SetAllDefaults();
    });
    static const fuzz::FuzzFolder fuzz_folder("index");
    const std::string& folder = fuzz_folder.Path();
    if (folder.empty()) return 0;
    (void)started;
    if (size == 0) return 0;
    // The length byte may ask for more than is there: 70 asks for 6 bytes, and in an input of 4
    // bytes it gets the 3 that are left, with an empty bank file after them.
    const std::size_t script = std::min<std::size_t>(data[0] % 64, size - 1);
    const std::uint8_t* ops = data + 1;
    const std::uint8_t* file = ops + script;
    const std::size_t file_size = size - 1 - script;
    fuzz::WriteFile(folder + "/FUZZ.BNK", file, file_size);
    fixture::StartBankUnits();
    InitTargetMemory();
    CommandStatus = 1;
    if (!fuzz::OpenFuzzBank(folder, kSlot)) return 0;
    // Each operation takes two bytes and an odd last byte is passed over, so a script of 5 runs
    // two operations.
    for (std::size_t i = 0; i + 1 < script; i += 2) {
        // A failed operation leaves the status 0, at which the ones after it would do nothing.
        CommandStatus = 1;
        RunOperation(ops[i], ops[i + 1]);
    }
    CloseAllBanks();
    return 0;
}
