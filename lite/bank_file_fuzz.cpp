// Feeds arbitrary bytes to the bank reader as a bank file: every lookup and every scan of the
// index must answer, never read outside the file, loop without end or allocate more than the
// file could hold.
#include <cstddef>
#include <cstdint>
#include <span>

#include "lite/bank_file.h"
#include "lite/bank_scanner.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    lite::BankFile bank(lite::MemoryBlocks(std::span(data, size)), "F", true, 1041);
    if (!bank.Open()) return 0;
    lite::ObjectEntry entry;
    for (const char* name : {"GDP.Q", "A.NULL", "CPI.A", "X.V2"}) {
        bank.FindObjectHeader(name, lite::TypeSeries, entry);
        bank.ReadSeriesData(name, 200, 400, 500, entry);
        bank.ReadSeriesData(name, 300, 1200, 1499, entry);
        bank.ReadDocument(name, 3, entry);
    }
    for (const char* name : {"M", "COLOURS", "SERIES", "L"}) {
        bank.ReadMatrix(name, entry);
        bank.ReadList(name, entry);
        bank.ReadStructure(name, entry);
    }
    lite::BankScanner scanner(bank);
    scanner.ScanVersions(1000);
    scanner.Scan("Q", "*", "", "", "", lite::BankScanner::AnyType, 1000);
    scanner.Scan("NULL", "A-M", "colours", "2000:1:1", "", lite::BankScanner::AnyType, 1000);
    return 0;
}
