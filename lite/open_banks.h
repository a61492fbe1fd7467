// The light automation object's list of open bank files, searched front to back, with the
// temporary opening of banks named in qualified names along APATH, and the data source that
// answers every request for series data from the web session and the local banks.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lite/bank_file.h"
#include "lite/web_session.h"

namespace lite {

class BankList {
  public:
    // The folders searched for banks named in qualified names (APATH, split at ';' and ':'),
    // and the locale identifier every opened bank takes.
    explicit BankList(std::string folders = {}, std::int32_t locale = LocaleEnglish);
    ~BankList();
    BankList(const BankList&) = delete;
    BankList& operator=(const BankList&) = delete;

    std::int32_t Count() const { return static_cast<std::int32_t>(banks_.size()); }
    BankFile* At(std::int32_t index) const;
    std::int32_t FindByPath(std::string_view path) const;
    std::int32_t FindByName(std::string_view name) const;
    std::int32_t Find(std::string_view text) const;

    bool OpenBank(std::string_view path, std::string_view name, bool searched);
    bool MoveToFront(std::int32_t index);
    bool SetSearched(std::int32_t index, bool searched);
    bool CloseAt(std::int32_t index);
    bool CloseByName(std::string_view name);
    bool CloseAll();
    void CloseFirst(std::int32_t n);

    // Opens, for one lookup, the banks named in the bank parts of the names; the number
    // opened, which stand at the front.
    std::int32_t OpenNamedBanks(std::string_view list);
    std::int32_t OpenNamedBanks(std::span<const std::string> names);

    bool FindObjectHeader(std::string_view name, std::uint8_t type, ObjectEntry& entry);
    bool ReadDocument(std::string_view name, std::uint8_t type, ObjectEntry& entry);
    std::int32_t ReadSeriesFrequency(std::string_view name);
    bool ReadList(std::string_view name, ObjectEntry& entry);
    bool ReadMatrix(std::string_view name, ObjectEntry& entry);
    bool ReadSeriesHeader(std::string_view name, ObjectEntry& entry);
    bool ReadSeriesData(std::string_view name, std::int32_t frequency, std::int32_t from,
                        std::int32_t to, ObjectEntry& entry, std::span<double> out = {});
    bool ReadStructure(std::string_view name, ObjectEntry& entry);
    // Row i of `block` (rows of to - from + 1 values from `first_row` on) for each name i of
    // the comma list whose found flag is 0; the flag becomes the result.
    void ReadSeriesBlock(std::string_view names, std::int32_t frequency, std::int32_t from,
                         std::int32_t to, std::span<double> block, std::int32_t first_row,
                         std::span<std::uint8_t> found);

  private:
    std::int32_t OpenNamedBank(std::string_view name);
    // Runs one lookup over the banks, front first, with the named banks opened for it.
    template <typename Read>
    bool FanOut(std::string_view name, Read read);

    std::vector<std::unique_ptr<BankFile>> banks_;
    std::string folders_;
    std::int32_t locale_;
};

// Answers every request for series data from the web session (when linked and the search
// mode allows) and then from the local banks.
class DataSource {
  public:
    static constexpr std::int32_t LocalOnly = 1;
    static constexpr std::int32_t WebOnly = 2;

    explicit DataSource(std::string folders = {}, std::int32_t locale = LocaleEnglish);
    ~DataSource();

    BankList& Banks() { return banks_; }
    std::uint8_t Crucial() const { return crucial_; }
    void SetCrucial(std::uint8_t crucial) { crucial_ = crucial; }
    std::int32_t SearchMode() const { return search_mode_; }
    void SetSearchMode(std::int32_t mode) { search_mode_ = mode; }

    // Ends any session, then logs in anew; the session stays only when its login succeeded.
    bool Link(std::string_view agent, std::string_view user, std::string_view password,
              std::string_view billing);
    bool Unlink();
    bool IsLinked() const { return web_ != nullptr; }
    // The linked session, or none.
    WebSession* Web() { return web_.get(); }

    // Fills the rows of the names found; the names not found, joined by commas, when the
    // crucial flag is set, else an empty text. Rows not found keep what the caller put there.
    std::string LoadSeries(std::string_view names, std::int32_t frequency, std::int32_t from,
                           std::int32_t to, std::span<double> block, std::int32_t first_row);
    bool LoadOneSeries(std::string_view name, std::int32_t frequency, std::int32_t from,
                       std::int32_t to, std::span<double> row);
    std::int32_t SeriesFrequency(std::string_view name);
    bool SeriesHeader(std::string_view name, ObjectEntry& entry);
    std::string ListText(std::string_view name);

  private:
    bool UsesLocal() const { return search_mode_ != WebOnly; }
    bool UsesWeb() const { return IsLinked() && search_mode_ != LocalOnly; }

    BankList banks_;
    std::unique_ptr<WebSession> web_;
    std::uint8_t crucial_ = 1;
    std::int32_t search_mode_ = 0;
};

}  // namespace lite

namespace lite {
// The folders of the environment variable APATH; empty when it is not set.
std::string ApathFolders();
}  // namespace lite
