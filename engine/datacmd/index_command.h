// INDEX and RANK: listing the objects of the open banks with date and coverage filters and
// sorting them into named lists; ranking series by a criterion expression, shown on the
// character plot canvas. The walk over the banks' indexes is banks/name_patterns'; frequency
// conversion of the criterion's series is series_conversion's.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "kernel/dates.h"
#include "kernel/engine_types.h"

namespace quorin {

struct settings_request_type;

struct index_options_type {
    bool BANK = false;
    bool VERSION = false;
    bool CURRENT = false;
    bool FILE = false;
    Name16 SELECT = MakeName16("");
    Name16 REJECT = MakeName16("");
    Name16 EXIST = MakeName16("");
    Name16 MISSING = MakeName16("");
    Name16 ALL = MakeName16("");
    period_date_type SINCE;
};

enum RankOrder : std::uint8_t { RankIncrease = 1, RankDecrease = 2 };

struct rank_options_type {
    std::uint8_t TYPE = RankIncrease;
    double THRESHOLD = -1.0e14;
    std::int32_t LIMIT = 25000;
    Name16 VERSION = MakeName16("$$$");
};

struct index_unit_type {
    index_options_type index;
    rank_options_type rank;
};
extern index_unit_type IndexCommands;

inline constexpr std::int32_t MaxRankTargets = 25000;

void DefineIndexOptions(settings_request_type& request);
void DefineRankOptions(settings_request_type& request);
void ResetIndexOptions();

void RunIndex();
void RunRank();

// The packed date of a calendar date ((year - 1980) x 512 + month x 32 + day); 0 (no date
// filter) for 1 January 1980 and earlier.
std::int32_t PackedSinceDate(const period_date_type& date);

// The ranked order of items 1..values.size() by value ascending; equal values keep their
// order. The values of DECREASE are negated by the caller.
std::vector<std::uint16_t> RankItems(std::span<const double> values);

}  // namespace quorin
