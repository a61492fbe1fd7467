// Test-only program: the engine, with a watch on the writes, resizes and syncs of one bank
// file and of its journal beside it that keeps what a disk would still hold if the power went.
// Each block of either file written since that file's last sync keeps its content as of that
// sync, and a file resized since then keeps its size as of that sync too. At write number CUT
// (the writes of both files counted together; before it is made) the program saves an image of
// each file with a random subset of those blocks put back as they were (blocks past the synced
// end as zeros) and, for a file resized since its sync, the synced size or the new one, and
// ends at once, as a machine losing power would. Set by the environment:
//
//   QUORIN_CUT_BANK   the bank file watched (absolute path); its journal is that and "-journal"
//   QUORIN_CUT_AT     the write to cut at; 0 counts only
//   QUORIN_CUT_SEED   chooses the blocks put back
//   QUORIN_CUT_IMAGE  where the bank's image goes, the journal's beside it with "-journal"; with
//                     QUORIN_CUT_AT 0 it holds the count of writes
//   QUORIN_CUT_COMPACT when set, the closing checkpoint puts a fresh journal in the old one's
//                     place, in memory too
//
// Exit code 7 after a cut; otherwise the engine's own.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "banks/bank_file.h"
#include "banks/bank_format.h"
#include "banks/bank_journal.h"
#include "kernel/startup.h"

namespace {

using namespace quorin;

std::string Setting(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// What the disk holds of one file since its last sync.
struct watched_file {
    std::string path;
    std::int64_t synced_size = -1;  // -1: not seen since the program started
    bool resized = false;
    std::map<std::int64_t, std::vector<std::uint8_t>> as_synced;
};

class PowerCut : public bank_file_watch {
  public:
    PowerCut()
        : image_(Setting("QUORIN_CUT_IMAGE")),
          cut_at_(std::strtoll(Setting("QUORIN_CUT_AT").c_str(), nullptr, 10)),
          random_(static_cast<unsigned>(
              std::strtoul(Setting("QUORIN_CUT_SEED").c_str(), nullptr, 10))) {
        files_[0].path = Setting("QUORIN_CUT_BANK");
        files_[1].path = files_[0].path + "-journal";
    }

    void BeforeWrite(const BankFile& file, std::int64_t offset, std::size_t size) override {
        watched_file* watched = Find(file);
        if (watched == nullptr) return;
        ++writes_;
        if (cut_at_ == 0) {
            std::ofstream(image_, std::ios::trunc) << writes_ << "\n";
        } else if (writes_ == cut_at_) {
            Cut();
        }
        KeepAsSynced(*watched, file, offset / BankBlockSize,
                     (offset + static_cast<std::int64_t>(size) - 1) / BankBlockSize);
    }

    void BeforeResize(const BankFile& file, std::int64_t size) override {
        watched_file* watched = Find(file);
        if (watched == nullptr) return;
        watched->resized = true;
        const std::int64_t now = file.Size();
        if (size < now)
            KeepAsSynced(*watched, file, size / BankBlockSize, (now - 1) / BankBlockSize);
    }

    void AfterSync(const BankFile& file) override {
        watched_file* watched = Find(file);
        if (watched == nullptr) return;
        watched->as_synced.clear();
        watched->resized = false;
        watched->synced_size = file.Size();
    }

  private:
    watched_file* Find(const BankFile& file) {
        for (watched_file& watched : files_) {
            if (!file.IsFileAt(watched.path)) continue;
            if (watched.synced_size < 0) watched.synced_size = file.Size();
            return &watched;
        }
        return nullptr;
    }

    static void KeepAsSynced(watched_file& watched, const BankFile& file, std::int64_t first,
                             std::int64_t last) {
        for (std::int64_t block = first; block <= last; ++block) {
            if (watched.as_synced.count(block) != 0) continue;
            std::vector<std::uint8_t> content;
            const std::int64_t at = block * BankBlockSize;
            if (at < watched.synced_size) {
                content.resize(static_cast<std::size_t>(
                    std::min<std::int64_t>(BankBlockSize, watched.synced_size - at)));
                // A block cut off by a resize since the sync reads as zeros past the end.
                std::fill(content.begin(), content.end(), 0);
                const std::int64_t now = file.Size();
                if (at < now) {
                    std::vector<std::uint8_t> part(static_cast<std::size_t>(std::min<std::int64_t>(
                        static_cast<std::int64_t>(content.size()), now - at)));
                    if (!file.ReadAt(at, part)) std::_Exit(8);
                    std::copy(part.begin(), part.end(), content.begin());
                }
            }
            watched.as_synced[block] = std::move(content);
        }
    }

    // The image of one file as the disk could hold it; an absent file gives no image.
    void SaveImage(watched_file& watched, const std::string& image) {
        std::vector<std::uint8_t> bytes;
        {
            std::ifstream in(watched.path, std::ios::binary);
            if (!in) return;
            bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        const std::size_t now = bytes.size();
        const std::size_t synced =
            static_cast<std::size_t>(std::max<std::int64_t>(watched.synced_size, 0));
        bytes.resize(std::max(now, synced), 0);
        for (const auto& [block, content] : watched.as_synced) {
            const std::size_t at = static_cast<std::size_t>(block * BankBlockSize);
            // Blocks past the file's end now were cut off by a resize: either it reached the
            // disk or none of it did, which keeps them all.
            if (at < now && random_() % 2 == 0) continue;
            if (at >= bytes.size()) continue;
            const std::size_t end = std::min(bytes.size(), at + BankBlockSize);
            std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                      bytes.begin() + static_cast<std::ptrdiff_t>(end), 0);
            std::copy(content.begin(), content.end(),
                      bytes.begin() + static_cast<std::ptrdiff_t>(at));
        }
        if (!watched.resized || random_() % 2 == 0) {
            bytes.resize(watched.resized ? synced : std::max(now, synced));
        } else {
            bytes.resize(now);
        }
        std::ofstream out(image, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        if (!out) std::_Exit(8);
    }

    void Cut() {
        SaveImage(files_[0], image_);
        SaveImage(files_[1], image_ + "-journal");
        std::fflush(nullptr);
        std::_Exit(7);
    }

    std::string image_;
    long long cut_at_ = 0;
    std::mt19937 random_;
    long long writes_ = 0;
    std::array<watched_file, 2> files_;
};

}  // namespace

int main(int argc, char** argv) {
    PowerCut watch;
    SetBankFileWatch(&watch);
    if (!Setting("QUORIN_CUT_COMPACT").empty()) SetJournalCompaction({0, true});
    const int code = EngineMain(argc, argv);
    SetBankFileWatch(nullptr);
    return code;
}
