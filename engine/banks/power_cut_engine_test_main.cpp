// Test-only program: the engine, with a watch on the writes and syncs of one bank file that
// keeps what a disk would still hold if the power went. Each block written since the last
// sync keeps its content as of that sync. At write number CUT of the file (before it is made)
// the program saves an image of the file with a random subset of those blocks put back as
// they were (blocks past the synced end as zeros) and ends at once, as a machine losing power
// would. Set by the environment:
//
//   QUORIN_CUT_BANK   the bank file watched (absolute path)
//   QUORIN_CUT_AT     the write to cut at; 0 counts only
//   QUORIN_CUT_SEED   chooses the blocks put back
//   QUORIN_CUT_IMAGE  where the image goes; with QUORIN_CUT_AT 0 it holds the count of writes
//
// Exit code 7 after a cut; otherwise the engine's own.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "banks/bank_file.h"
#include "banks/bank_format.h"
#include "kernel/startup.h"

namespace {

using namespace quorin;

std::string Setting(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

class PowerCut : public bank_file_watch {
  public:
    PowerCut()
        : bank_(Setting("QUORIN_CUT_BANK")),
          image_(Setting("QUORIN_CUT_IMAGE")),
          cut_at_(std::strtoll(Setting("QUORIN_CUT_AT").c_str(), nullptr, 10)),
          random_(static_cast<unsigned>(
              std::strtoul(Setting("QUORIN_CUT_SEED").c_str(), nullptr, 10))) {}

    void BeforeWrite(const BankFile& file, std::int64_t offset, std::size_t size) override {
        if (!file.IsFileAt(bank_)) return;
        if (synced_size_ < 0) synced_size_ = file.Size();
        ++writes_;
        if (cut_at_ == 0) {
            std::ofstream(image_, std::ios::trunc) << writes_ << "\n";
        } else if (writes_ == cut_at_) {
            Cut(file);
        }
        const std::int64_t first = offset / BankBlockSize;
        const std::int64_t last = (offset + static_cast<std::int64_t>(size) - 1) / BankBlockSize;
        for (std::int64_t block = first; block <= last; ++block) {
            if (as_synced_.count(block) != 0) continue;
            std::vector<std::uint8_t> content;
            const std::int64_t at = block * BankBlockSize;
            if (at < synced_size_) {
                content.resize(static_cast<std::size_t>(
                    std::min<std::int64_t>(BankBlockSize, synced_size_ - at)));
                if (!file.ReadAt(at, content)) std::_Exit(8);
            }
            as_synced_[block] = std::move(content);
        }
    }

    void AfterSync(const BankFile& file) override {
        if (!file.IsFileAt(bank_)) return;
        as_synced_.clear();
        synced_size_ = file.Size();
    }

  private:
    void Cut(const BankFile& file) {
        std::vector<std::uint8_t> bytes(
            static_cast<std::size_t>(std::max<std::int64_t>(file.Size(), 0)));
        if (!file.ReadAt(0, bytes)) std::_Exit(8);
        for (const auto& [block, content] : as_synced_) {
            if (random_() % 2 == 0) continue;
            const std::size_t at = static_cast<std::size_t>(block * BankBlockSize);
            if (at >= bytes.size()) continue;
            const std::size_t end = std::min(bytes.size(), at + BankBlockSize);
            std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                      bytes.begin() + static_cast<std::ptrdiff_t>(end), 0);
            std::copy(content.begin(), content.end(),
                      bytes.begin() + static_cast<std::ptrdiff_t>(at));
        }
        std::ofstream out(image_, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        out.close();
        std::fflush(nullptr);
        std::_Exit(out ? 7 : 8);
    }

    std::string bank_;
    std::string image_;
    long long cut_at_ = 0;
    std::mt19937 random_;
    long long writes_ = 0;
    std::int64_t synced_size_ = -1;
    std::map<std::int64_t, std::vector<std::uint8_t>> as_synced_;
};

}  // namespace

int main(int argc, char** argv) {
    PowerCut watch;
    SetBankFileWatch(&watch);
    const int code = EngineMain(argc, argv);
    SetBankFileWatch(nullptr);
    return code;
}
