// Fuzzes the bank rebuild with damaged bank files: whatever the bytes, opening the bank and
// rebuilding it in place or into another bank, with or without checking the records, must end
// in reports and a result, never in a crash, an overrun or a hang; and a rebuild that
// succeeds must leave a sound new index.
//
// Input: byte 0 holds the choices (bit 0 check the records, bit 1 print, bit 2 copy into a
// new bank, bit 3 run the bank upkeep afterwards, bit 7 the rest is a whole bank file).
// Without bit 7, a sound bank made once by the engine is damaged instead: byte 1 cuts it to
// byte1/256 of its length (0: not cut), then each 4 bytes patch one byte of it (3 bytes of
// offset, the new value).
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "banks/bank_fuzz_util.h"
#include "banks/index.h"
#include "banks/open_banks.h"
#include "banks/rebuild.h"
#include "banks/record_io.h"
#include "banks/targets.h"
#include "kernel/command_table.h"
#include "kernel/engine_base.h"
#include "kernel/memory_pools.h"
#include "kernel/messages.h"
#include "kernel/output.h"
#include "kernel/settings.h"
#include "kernel/texts.h"

namespace {

using namespace quorin;

void ResetBanks() {
    fixture::StartBankUnits();
    InitTargetMemory();
    InitIndexMaintenance();
    CommandStatus = 1;
}

void WriteObject(const char* name, const char* version, std::size_t length) {
    target_node* node = nullptr;
    AddTarget(BlankName16, MakeName16(name), MakeName16(version), node, false, false, TypeList);
    LocateAllTargets();
    if (node == nullptr || CommandStatus == 0) return;
    BeginObjectWrite(*node, "label");
    WriteRecordString(std::string(length, 'x'));
    FlushRecordBlock(false);
    ClearTargets();
    ResetCodeMemory();
}

// A sound bank of three versions, records of one to four blocks, a deleted object and a
// label, as the engine writes it.
std::vector<std::uint8_t> MakeBaseBank(const std::string& folder) {
    ResetBanks();
    if (!CreateBank(fixture::BankFileIn(folder, "BASE"), 1, false, true)) return {};
    fuzz::NameAndJoin(1, "BASE");
    const char* versions[] = {"V1", "V2", "V3"};
    for (int n = 0; n < 90; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "N%03d", (n * 37) % 90);
        WriteObject(name, versions[n % 3], static_cast<std::size_t>((n * 53) % 900));
    }
    bank_type* bank = BankAt(1);
    BankIo.write_slot = 1;
    const std::int32_t label = AllocateBlock();
    StartWriteChain(label);
    WriteRecordString("base label");
    FlushRecordBlock(false);
    bank->label_block = label;
    WriteBankHeader(1);
    ResetBanks();
    std::ifstream in(folder + "/BASE.BNK", std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in),
                                     std::istreambuf_iterator<char>());
}

// Every tree of the bank in slot walks without a fault, and with records every chain is
// whole. A failure here is a rebuild that wrote a broken index.
void CheckRebuilt(int slot, bool records) {
    const bank_type* bank = BankAt(slot);
    if (bank == nullptr) return;
    index_walk_state walk;
    key_list unused;
    std::vector<std::pair<BankKey, std::int32_t>> versions;
    WalkIndexInOrder(
        bank->index_root, slot, 0, unused, walk,
        [&](const BankKey& key, std::int32_t link) { versions.emplace_back(key, link); });
    if (walk.corrupt || walk.too_deep) __builtin_trap();
    if (!records) return;
    for (const auto& [version, root] : versions) {
        WalkIndexInOrder(root, slot, 0, unused, walk, [&](const BankKey& key, std::int32_t link) {
            bool error = false;
            CheckObjectRecord(key, link, slot, error);
            if (error) __builtin_trap();
        });
        if (walk.corrupt || walk.too_deep) __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool started = fuzz::StartUnits([] {
        ConnectClassSettings();
        SetAllDefaults();
    });
    static const fuzz::FuzzFolder fuzz_folder("rebuild");
    const std::string& folder = fuzz_folder.Path();
    static const std::vector<std::uint8_t> base = MakeBaseBank(folder);
    (void)started;
    if (folder.empty() || size == 0) return 0;
    const std::uint8_t choices = data[0];
    std::vector<std::uint8_t> file;
    if ((choices & 0x80) != 0) {
        file.assign(data + 1, data + size);
    } else {
        file = base;
        if (size > 1 && data[1] != 0) file.resize(file.size() * data[1] / 256);
        for (std::size_t i = 2; i + 3 < size && !file.empty(); i += 4) {
            const std::size_t offset =
                ((std::size_t{data[i]} << 16) | (std::size_t{data[i + 1]} << 8) | data[i + 2]) %
                file.size();
            file[offset] = data[i + 3];
        }
    }
    fuzz::WriteFile(folder + "/FUZZ.BNK", file.data(), file.size());
    std::filesystem::remove(folder + "/COPY.BNK");

    ResetBanks();
    if (!fuzz::OpenFuzzBank(folder, 1)) {
        ResetBanks();
        return 0;
    }
    const bool check = (choices & 1) != 0;
    const bool print = (choices & 2) != 0;
    const bool copy = (choices & 4) != 0;
    int destination = 1;
    if (copy) {
        if (!CreateBank(fixture::BankFileIn(folder, "COPY"), 2, false, true)) {
            ResetBanks();
            return 0;
        }
        fuzz::NameAndJoin(2, "COPY");
        destination = 2;
    }
    const std::int32_t root = BankAt(1)->index_root;
    RebuildBank(1, destination, check, print);
    if (CommandStatus != 0 && (copy || BankAt(1)->index_root != root))
        CheckRebuilt(destination, copy);
    if ((choices & 8) != 0) {
        CommandStatus = 1;
        BankAt(1)->needs_check = true;
        AutoCompressBanks((choices & 16) != 0);
    }
    ResetCodeMemory();
    FreeAllStrings();
    ResetBanks();
    return 0;
}
