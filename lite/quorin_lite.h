// The state and operations behind the light automation object's members: the open banks and
// data source, the period range, the compute engine and converter, and the current selection
// of each object kind. Every operation answers 0, an empty text or the missing value on
// failure; nothing throws. The web members answer "not linked" until a web session exists.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "lite/bank_file.h"
#include "lite/calendar.h"
#include "lite/compute_engine.h"
#include "lite/converter.h"
#include "lite/open_banks.h"

namespace lite {

// Truth results of the members.
inline constexpr std::int32_t True = -1;
inline constexpr std::int32_t False = 0;

class LiteContext {
  public:
    // Folders searched for banks named in qualified names (APATH by default).
    explicit LiteContext(std::string folders = ApathFolders());

    // Banks.
    std::string BankCaption(std::int32_t index);
    std::int32_t BankClose(std::string_view prefix);
    std::int32_t BankCount();
    std::string BankFilePath(std::int32_t index);
    std::int32_t BankOpen(std::string_view bank, std::string_view prefix, std::int32_t auto_search,
                          std::string_view search_path);
    std::string BankPrefix(std::int32_t index);
    std::int32_t BankSearch(std::int32_t index);
    std::int32_t BankIndex(std::string_view text);

    // Compute and convert.
    std::int32_t Compute(std::string_view expressions);
    std::int32_t Convert(std::string_view expressions, std::string_view method,
                         std::string_view shift);
    const ComputeEngine& Computed() const { return engine_; }
    const Converter& Converted() const { return converter_; }

    // Calendar and formatting.
    static std::int32_t DateCycle(std::int32_t frequency, std::int32_t period);
    static std::int32_t DateCycles(std::int32_t frequency, std::int32_t period);
    // Part of the first (initial not 0) or last day: 0 day, 1 month, 2 year - 1900.
    static std::int32_t DatePart(std::int32_t frequency, std::int32_t period, std::int32_t initial,
                                 int part);
    static std::string FormatData(double data, std::int32_t decimals, std::string_view missing);
    static std::string FormatDate(std::int32_t period, std::int32_t style);
    static std::string FormatPeriod(std::int32_t frequency, std::int32_t period,
                                    std::int32_t initial, std::int32_t style);
    // The daily period index (Monday to Sunday) of an entry's update date; 0 when none.
    static std::int32_t UpdatedIndex(const ObjectEntry& entry);

    // Object lookups into the entries.
    std::int32_t Index(std::string_view name, std::int32_t type);
    std::int32_t Document(std::string_view name, std::int32_t type);
    std::int32_t Matrix(std::string_view name);
    std::int32_t Structure(std::string_view name);
    std::int32_t Series(std::string_view name);
    std::string List(std::string_view name);
    double MatrixData(std::int32_t row, std::int32_t column) const;
    const ObjectEntry& IndexEntry() const { return index_; }
    const ObjectEntry& DocumentEntry() const { return document_; }
    const ObjectEntry& MatrixEntry() const { return matrix_; }
    const ObjectEntry& SeriesEntry() const { return series_; }
    const ObjectEntry& StructureEntry() const { return structure_; }

    // Lists of expressions.
    std::int32_t ListFrequency(std::string_view expressions);
    std::string ListSeries(std::string_view expressions);

    // Settings and the period range.
    std::int32_t QueryCrucial() const { return source_.Crucial() ? True : False; }
    void SetCrucial(std::int32_t crucial) { source_.SetCrucial(crucial != 0 ? 1 : 0); }
    std::int32_t QuerySearch() const { return source_.SearchMode(); }
    void SetSearch(std::int32_t search) { source_.SetSearchMode(search); }
    std::int32_t QueryFrequency() const { return start_.Frequency(); }
    std::int32_t QueryPeriodStart() const { return start_.Index(); }
    std::int32_t QueryPeriodEnd() const { return end_.Index(); }
    std::string QuerySeriesVersion() const { return start_.Letter(); }
    std::int32_t SetFrequency(std::string_view frequency);
    std::int32_t SetPeriod(std::string_view start, std::string_view end);
    const std::string& Agent() const { return agent_; }
    void SetAgent(std::string_view agent) { agent_ = std::string(agent); }

    // Scans of one local bank.
    std::string Scan(std::string_view prefix, std::string_view version, std::string_view mask,
                     std::string_view keys, std::string_view date1, std::string_view date2,
                     std::int32_t type, std::int32_t maximum);
    std::string ScanVersions(std::string_view prefix, std::int32_t maximum);

    // Web: the members answer as with no session until a remoteLink succeeds.
    std::int32_t RemoteLink(std::string_view user, std::string_view password,
                            std::string_view billing);
    std::int32_t RemoteUnlink();
    std::string RemoteBank(std::int32_t index);
    std::int32_t RemoteClose(std::string_view bank);
    std::int32_t RemoteCount();
    std::int32_t RemoteOpen(std::string_view bank, std::int32_t auto_search);
    std::int32_t RemoteSearch(std::int32_t index);
    std::int32_t RemoteIndex(std::string_view bank);
    std::string RemoteBanks(std::int32_t maximum);
    std::string RemoteSeries(std::string_view banks, std::string_view version,
                             std::string_view mask, std::string_view keys, std::string_view date1,
                             std::string_view date2, std::int32_t maximum);
    void RemoteIndexSeries(std::string_view series);
    // The reply of a GET of url ("https://host/path", "http://host/path" or "host/path"); ""
    // on failure.
    std::string GetURL(std::string_view url) const;

    std::string QualifySeriesName(std::string_view name) const;
    std::string QualifyObjectName(std::string_view name, std::int32_t type) const;

  private:
    std::string ScanBank(std::string_view prefix, bool versions, std::string_view version,
                         std::string_view mask, std::string_view keys, std::string_view date1,
                         std::string_view date2, std::int32_t type, std::int32_t maximum);

    std::string agent_ = "FASTFETCH2";
    DataSource source_;
    ComputeEngine engine_{source_};
    // listSeries and listFrequency prepare their lists here: the last compute's results stay.
    ComputeEngine lister_{source_};
    Converter converter_{source_};
    Period start_{"Annual", "81", true};
    Period end_{"Annual", "85", false};
    ObjectEntry index_, document_, matrix_, series_, structure_;
};

}  // namespace lite
