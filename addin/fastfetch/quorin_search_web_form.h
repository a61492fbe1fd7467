// The web bank search "Search Veltran Web Databanks": banks of the web data service ticked in a
// grid grouped by category (the service's list kept for the day in FastFetch.lst), a frequency,
// a name mask, label keywords and update dates; the service finds the series, shown by name or
// by label, and the user gathers up to 200 of them. The answer is the gathered names, never
// labels, as one comma list, and the position of the chosen frequency.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "addin/fastfetch/library.h"
#include "platform/com/dispatch.h"

namespace addin {

inline constexpr const char* kQuorinSearchWebFormName = "frmQuorinSearchWeb";
inline constexpr const char* kSearchWebSection = "SearchWeb";
inline constexpr int kWebBankLimit = 512;
inline constexpr int kBankGridRows = 1024;

// The frequency list's entries; a search sends the first character of the chosen one.
inline constexpr const char* kWebFrequencies[] = {
    "*",       "Annual", "SemiAnnual", "Quarterly", "BiMonthly January", "BiMonthly February",
    "Monthly", "Tenday", "Weekly",     "Daily"};

struct WebBank {
    std::string id, category, label, tip, source;
};
// The service's bank list: fields split at the character of code 255, five a bank; a last
// group short of five fields is dropped.
std::vector<WebBank> SplitWebBanks(std::string_view text);

struct WebSeries {
    std::string name, label;
};
// The service's search answer: entries split at ","; in each, the name before the character of
// code 255 and the label after it; without a label, the label is the name.
std::vector<WebSeries> SplitWebSeries(std::string_view result);

// FrequencyIndex after OK on the entry at `position`: 0 for a weekly or daily entry.
int FrequencyIndexOnOk(int position);

// Shows the form modally on the object, its frequency list at `frequency_index`, which OK sets;
// the gathered names joined by ",", or "" on Cancel. The bank list cache is judged by `clock`.
std::string ShowQuorinSearchWebForm(const quorin::com::DispatchPtr& quorin, int& frequency_index,
                                    const Clock& clock = {});

}  // namespace addin
