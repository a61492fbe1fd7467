// The local bank search "Search Local QUORIN Databanks": a bank (one the light automation object
// has open, or a bank file along APATH) and a version, a name mask, label keywords and a range
// of update dates; the object scans the bank, and the user gathers up to 200 of the series
// found in an order of their own. The answer is the gathered names as one comma list.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/com/dispatch.h"
#include "platform/ui/form.h"

namespace addin {

inline constexpr const char* kQuorinSearchFormName = "frmQuorinSearch";
inline constexpr const char* kSearchSection = "Search";
inline constexpr int kGatherLimit = 200;
inline constexpr int kApathFileLimit = 200;
inline constexpr int kHistoryEntries = 10;

// The bank files along an APATH text (folders split at ";" and ":", quotes around an entry
// taken off) that `is_open` does not know by name: display name "[NAME]" and path, sorted by
// name, a name listed once with the file of the earliest folder; at most 200 files are read.
std::vector<std::pair<std::string, std::string>> ApathBanks(
    std::string_view apath, const std::function<bool(const std::string& name)>& is_open);
// The label of the found list for a count of series.
std::string FoundLabel(int count, int maximum);
// The found list's items of a scan's comma list: "bank:name.version".
std::vector<std::string> FoundItems(std::string_view bank, std::string_view scanned,
                                    std::string_view version);
// The keyword history after a search with `keywords`: it first, then the older entries that
// differ from it (blanks and case ignored), at most ten.
std::vector<std::string> NextKeywordHistory(std::string_view keywords,
                                            const std::vector<std::string>& history);

// A bank file's date serial as its description tip shows it: "mmmm d yyyy"; "" for none.
std::string TipDateText(double serial);
// The bank description tip of a list entry: the title (the entry without brackets) and the
// text (the file path, the header's label and dates, where the bank was found).
void BankTipText(const std::string& entry, const std::string& path, bool open_bank,
                 std::string& title, std::string& text);
// The series description tip of a found "bank:name.version", from the object's answers.
std::string DescribeSeries(const quorin::com::DispatchPtr& quorin, const std::string& name);
// The position of the item of a list whose line holds the point y (twips from the list's top),
// given the first line shown and the line height; -1 outside the items.
int ListItemAt(int y, int top_index, int line_height, int count);

// The keyword history menu (cmdSearch 1 to 10) from the options file's Search1..10 of `section`,
// "(Empty)" when it holds none.
void ShowKeywordHistory(quorin::ui::Form& form, const char* section, const std::string& file);
// The two search forms' buttons: the five that gather series, on the first page of `frame` at
// `gather_left`, and OK, Cancel and Search down the form at `button_left`.
void PlaceSearchButtons(quorin::ui::Form& form, quorin::ui::Control& frame, int gather_left,
                        int button_left);

// Shows the form modally on the object; the gathered names joined by ",", or "" on Cancel.
std::string ShowQuorinSearchForm(const quorin::com::DispatchPtr& quorin);

}  // namespace addin
