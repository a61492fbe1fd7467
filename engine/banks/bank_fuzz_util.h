// Fuzz-only: what the bank fuzzers share: the units started once with the client console
// off, a folder of their own for the bank files, and the fuzz input put down as a bank file
// and opened. Included by fuzzers only.
#pragma once

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "banks/bank_units_test_util.h"
#include "banks/open_banks.h"
#include "server/server.h"

namespace quorin::fuzz {

// A folder of its own for the bank files, removed when the fuzzer ends; its path is empty
// when it could not be made.
class FuzzFolder {
  public:
    explicit FuzzFolder(const std::string& tag) {
        std::string pattern = "/tmp/quorin-" + tag + "-fuzz-XXXXXX";
        if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~FuzzFolder() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    FuzzFolder(const FuzzFolder&) = delete;
    FuzzFolder& operator=(const FuzzFolder&) = delete;
    const std::string& Path() const { return path_; }

  private:
    std::string path_;
};

// The units below the banks; the fuzzer's own start-up runs before the console is turned off.
template <typename More>
bool StartUnits(More more) {
    fixture::StartBaseUnits();
    more();
    ClientConsole.active = false;
    return true;
}
inline bool StartUnits() {
    return StartUnits([] {});
}

// The bytes, written over the file at the path.
inline void WriteFile(const std::string& path, const std::uint8_t* bytes, std::size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(size));
}

// The open bank in the slot takes the name and joins the search order, last.
inline void NameAndJoin(int slot, const char* name) {
    BankAt(slot)->bank_name = MakeName16(name);
    fixture::JoinSearchOrder(slot);
}

// Opens the bank FUZZ of the folder, writable, in the slot and joins it to the search order;
// false when it does not open.
inline bool OpenFuzzBank(const std::string& folder, int slot) {
    if (!OpenBank(fixture::BankFileIn(folder, "FUZZ"), slot, false, true, false, false, true))
        return false;
    NameAndJoin(slot, "FUZZ");
    return true;
}

}  // namespace quorin::fuzz
