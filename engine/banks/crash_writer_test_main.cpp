// Test-only program: writes LIST objects into FOLDER/CRASH.BNK through the engine's own bank
// units, and writes "done N" to standard output as soon as object N is complete, so that a
// test can kill it at any moment and check what the bank kept.
//
//   crash_writer FOLDER FIRST COUNT
//
// Objects FIRST .. FIRST+COUNT-1 are those of crash_objects_test_util.h. Exit codes: 0 when
// all were written and the bank closed, 2 for bad arguments, 3 when the bank could not be
// opened, 4 when a write failed.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "banks/crash_objects_test_util.h"
#include "banks/index.h"
#include "banks/open_banks.h"
#include "banks/record_io.h"
#include "banks/targets.h"
#include "kernel/engine_base.h"
#include "kernel/memory_pools.h"
#include "kernel/messages.h"
#include "kernel/output.h"
#include "kernel/texts.h"
#include "server/client_console.h"
#include "server/server.h"

namespace {

using namespace quorin;

// One write call a line, so that a line is either all there or not at all.
void Say(const std::string& line) {
    const std::string text = line + "\n";
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(STDOUT_FILENO, text.data() + done, text.size() - done);
        if (n <= 0) std::_Exit(5);
        done += static_cast<std::size_t>(n);
    }
}

void StartUnits() {
    InstallClientPort();
    InitCharTables();
    InitProductIdentity();
    InitSupportName();
    InitOutput();
    InitMessages();
    InitMemoryPools();
    InitStringMemory();
    ClientConsole.active = false;
    CloseAllBanks();
    InitRecordIo();
    BankTable = bank_table_type{};
    InitTargetMemory();
    InitIndexMaintenance();
    CommandStatus = 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    const std::string folder = argv[1];
    const std::uint32_t first = static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10));
    const std::uint32_t count = static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 10));
    StartUnits();

    filename file;
    file.directory = folder + "/";
    file.name = "CRASH";
    file.extension = MakeName16("BNK");
    const bool opened = std::filesystem::exists(folder + "/CRASH.BNK")
                            ? OpenBank(file, 1, false, true, false, false, true)
                            : CreateBank(file, 1, false, true);
    if (!opened) return 3;
    BankAt(1)->bank_name = MakeName16("CRASH");
    BankTable.order[1] = 1;
    SetOpenBankCount(1);
    RecomputeSearchRanks();

    for (std::uint32_t n = first; n - first < count; ++n) {
        target_node version;
        version.key = MakeBankKey(crash::VersionName(n), TypeVersion);
        target_node object;
        object.key = MakeBankKey(crash::ObjectName(n), TypeList);
        object.type = TypeList;
        object.version = &version;
        object.bank_slot = 1;
        BeginObjectWrite(object, crash::Label(n));
        WriteRecordString(crash::Body(n));
        FlushRecordBlock(false);
        if (CommandStatus == 0) {
            Say("failed " + std::to_string(n));
            return 4;
        }
        Say("done " + std::to_string(n));
    }
    CloseAllBanks();
    Say("closed");
    return 0;
}
