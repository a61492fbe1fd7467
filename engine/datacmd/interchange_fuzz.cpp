// Fuzz target of the IMPORT readers: arbitrary bytes are imported as a PRN, DIF, TSD or XOF
// file by a whole engine session, at the frequency the first byte chooses. Whatever the
// bytes, the import must end in a report or in stored series, never in a crash, an overrun,
// a huge allocation or a hang. The run works in a scratch folder of its own: a corpus folder
// is named by its full path.
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "datacmd/interchange.h"
#include "kernel/command_loop.h"
#include "kernel/machine.h"
#include "kernel/startup.h"
#include "server/server.h"

namespace {

using namespace quorin;

// The frequencies the readers meet most: each changes how dates are read.
constexpr const char* Calendars[] = {
    "",
    "SET FREQ QUARTERLY;\n",
    "SET FREQ MONTHLY;\nSET PERIOD 1990M1 1995M12;\n",
    "SET FREQ WEEKLY FRIDAY;\nSET PERIOD 1990:1:1 1991:1:1;\n",
    "SET FREQ DAILY;\nSET PERIOD 1990:1:1 1990:12:31;\n",
    "SET FREQ LUNAR 1990:1:1;\nSET PERIOD 1990:1:1 1992:1:1;\n",
    "SET FREQ BIMONTHLY JAN;\nSET PERIOD 1990:1:1 1992:1:1;\n",
    "SET FREQ 12;\nSET PERIOD 1990 1992;\n",
};

// The run works in a scratch folder of its own, removed when the fuzzer ends.
std::string scratch;

void RemoveScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
}

void EnterScratchFolder() {
    if (!scratch.empty()) return;
    char pattern[] = "/tmp/quorin-interchange-fuzz-XXXXXX";
    if (mkdtemp(pattern) == nullptr || chdir(pattern) != 0) std::abort();
    scratch = pattern;
    std::atexit(RemoveScratchFolder);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    EnterScratchFolder();
    const std::uint8_t choice = data[0];
    {
        std::FILE* file = std::fopen("in.dat", "wb");
        if (file == nullptr) std::abort();
        std::fwrite(data + 1, 1, size - 1, file);
        std::fclose(file);
    }
    std::string script = Calendars[(choice >> 2) % 8];
    script += "IMPORT in.dat;\nSTOP;\n";

    char arg0[] = "squor32";
    char arg1[] = "-c";
    char* argv[] = {arg0, arg1, nullptr};
    SetProgramArguments(2, argv);
    std::FILE* in = fmemopen(script.data(), script.size(), "r");
    std::FILE* out = std::fopen("/dev/null", "w");
    ClientConsole.input = in;
    ClientConsole.output = out;
    StartAllUnits();
    // The format is the standing IMPORT option of the session.
    Interchange.import_options.FORMAT = static_cast<std::uint8_t>(1 + choice % 4);
    RunCommandLoop();
    StopAllUnits();
    std::fclose(out);
    std::fclose(in);
    ClientConsole.input = stdin;
    ClientConsole.output = stdout;
    std::filesystem::remove("WORK.BNK");
    std::filesystem::remove("QUORIN.OPT");
    return 0;
}
