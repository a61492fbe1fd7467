// The local bank scan: lists the names of one open bank by walking its index in key order
// between bounds worked out from a name mask, testing each key against the mask, a name range,
// an object type, caption keywords and a window of update dates. Object headers are read only
// when keywords or dates ask for them. A damaged index ends the walk with what was found.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "lite/bank_file.h"

namespace lite {

class BankScanner {
  public:
    // Every type code.
    static constexpr std::int32_t AnyType = 30;
    // How deep an index may be before the walk gives up.
    static constexpr std::int32_t MaxDepth = 50;

    explicit BankScanner(BankFile& bank) : bank_(bank) {}

    // Names of `version` that pass the filters, joined with ",", in key order, at most
    // `maximum` of them.
    std::string Scan(std::string_view version, std::string_view mask, std::string_view keys,
                     std::string_view date1, std::string_view date2, std::int32_t type,
                     std::int32_t maximum);
    // The bank's version names, in key order.
    std::string ScanVersions(std::int32_t maximum);

    // True when the last walk met an unreadable node, a cycle or a tree deeper than MaxDepth
    // and stopped before its end.
    bool Damaged() const { return damaged_; }

  private:
    void Reset();
    bool Walk(std::int32_t block);
    bool MatchName(const std::string& key) const;
    bool Matches(const std::string& key, std::uint8_t type, std::int32_t link);

    BankFile& bank_;
    std::optional<ObjectEntry> entry_;
    std::vector<std::string> keywords_;
    std::string mask_;
    std::string lower_;
    std::string upper_;
    std::string version_;
    std::int32_t depth_ = 0;
    std::int32_t type_ = 0;
    std::string result_;
    std::int32_t maximum_ = 0;
    std::int32_t count_ = 0;
    bool range_ = false;
    std::string range_low_;
    std::string range_high_;
    bool wildcard_ = false;
    std::string head_;
    std::string tail_;
    std::optional<std::int32_t> date_from_;  // day numbers
    std::optional<std::int32_t> date_to_;
    bool damaged_ = false;
    std::unordered_set<std::int32_t> visited_;
};

}  // namespace lite
