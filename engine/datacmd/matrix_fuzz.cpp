// Fuzz target of the matrix expression language: arbitrary bytes are the right-hand side of
// one MATRIX command in a whole engine session holding a few matrices and series, with PACK
// or UNPACK as the first byte chooses. Whatever the bytes, the command must end in a report
// or a stored result, never in a crash, an overrun, a huge allocation or a hang. The bytes
// that would end the command or start another (";", line ends, "!") are left out, so that
// nothing but MATRIX runs. The run works in a scratch folder of its own.
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "kernel/command_loop.h"
#include "kernel/machine.h"
#include "kernel/startup.h"
#include "server/server.h"

namespace {

using namespace quorin;

constexpr const char* Setup =
    "SET FREQ ANNUAL;\nSET PERIOD 2001 2010;\n"
    "MATRIX A = [1 2 3] | [4 5 6] | [7 8 10];\nMATRIX B = I(3);\nMATRIX K = 2;\n"
    "SERIES X = 1, 2, 3, 4, 5, 6, 7, 8, 9, 10;\nSERIES Y = 5 REPEAT *;\n";

constexpr const char* Heads[] = {
    "MATRIX R = ", "MATRIX <PACK> R = ", "MATRIX <UNPACK> X, Y = ", "MATRIX A[2, *] = "};

std::string scratch;

void RemoveScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
}

void EnterScratchFolder() {
    if (!scratch.empty()) return;
    char pattern[] = "/tmp/quorin-matrix-fuzz-XXXXXX";
    if (mkdtemp(pattern) == nullptr || chdir(pattern) != 0) std::abort();
    scratch = pattern;
    std::atexit(RemoveScratchFolder);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    EnterScratchFolder();
    std::string script = Setup;
    script += Heads[data[0] % 4];
    for (std::size_t i = 1; i < size; ++i) {
        const char c = static_cast<char>(data[i]);
        if (c == ';' || c == '\n' || c == '\r' || c == '!' || c == 0) continue;
        script += c;
    }
    script += ";\nSTOP;\n";

    char arg0[] = "squor32";
    char arg1[] = "-c";
    char* argv[] = {arg0, arg1, nullptr};
    SetProgramArguments(2, argv);
    std::FILE* in = fmemopen(script.data(), script.size(), "r");
    std::FILE* out = std::fopen("/dev/null", "w");
    ClientConsole.input = in;
    ClientConsole.output = out;
    StartAllUnits();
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
