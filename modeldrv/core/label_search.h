// The label search of the series boxes: the objects whose labels hold up to five keywords,
// found by the engine's Search into the list SEARCH.NULL and read back as rows of bank, name
// and version; a second search runs within the rows found. The command texts are composed in
// the dialogs' words (the client word table turns them into the engine's on the way out); the
// keywords and the list label reach the engine as typed, escaped by the engine's own rule.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "frontend/dialogs/reports/report_texts.h"
#include "frontend/session/text_routines.h"
#include "modeldrv/core/driver_ports.h"

namespace quorin::modeldrv {

inline constexpr const char* LabelSearchTitle = "Search Labels";
inline constexpr int LabelSearchRows = 100;
inline constexpr const char* AllBanksItem = "(All Banks)";
inline constexpr const char* AllVersionsItem = "(All Versions)";

using search_row_type = frontend::dialogs::SearchRow;

// The options the engine keeps for its Search command, as far as the dialog uses them.
struct search_options_type {
    bool search_data = true;
    bool list_bank = false;
    bool list_version = false;
};
// The stored settings text (";"-separated: field 1 data, 3 bank, 4 version, each on when its
// number is not 0); an empty text gives the defaults.
search_options_type ParseSearchOptions(const std::string& stored);
// "Set Search Data Bank No Version;" and the like.
std::string SaveSearchOptionsCommand(const search_options_type& options);
// The option text of a search: labels or documentation, at most LabelSearchRows objects.
std::string SearchOptionBlock(bool search_data);
// "($label > 'k1') And ($label > 'k3')" over the trimmed non-empty boxes, in box order.
std::string KeywordCondition(const std::array<std::string, 5>& keywords);
// Where the search looks: within the rows when there are any, else the chosen banks (none, or
// "(All Banks)" among them, for every open bank) at the chosen version ("" for every version).
std::string SearchScope(const std::vector<search_row_type>& rows, const std::string& version,
                        bool all_banks, const std::vector<std::string>& banks);
// "Search <block> <condition> <kind> <scope> SEARCH.NULL;"; `option_block` comes with its
// leading blank, as the option block is built.
std::string SearchCommand(const std::string& option_block, const std::string& condition,
                          const std::string& kind, const std::string& scope);

// The rows of the list SEARCH.NULL's reply, lower-cased; `items` counts the reply's items, so
// fewer rows than items tells of items that name no object.
struct search_reply_type {
    std::vector<search_row_type> rows;
    int items = 0;
};
search_reply_type ParseSearchReply(const std::string& reply);

// "Search Banks, Maximum 100 Objects" and "Search Results, 2 Objects".
std::string SearchIdleStatusText();
std::string SearchResultStatusText(int rows);

// The chosen rows' names ("bank:" and ".version" as asked) joined with ",": every row when no
// row is chosen (`chosen` holds 0-based row numbers).
std::string ChosenSearchNames(const std::vector<search_row_type>& rows,
                              const std::vector<int>& chosen, bool with_bank, bool with_version);
// "LIST name label = items;": a label that is not empty and does not begin with a quote goes
// between single quotes as typed; an empty one leaves two blanks before the "=".
std::string SearchListCommand(const std::string& list, const std::string& label,
                              const std::string& items);

// What the dialog holds between its events.
struct label_search_state_type {
    search_options_type options;
    bool save_options = false;
    std::vector<search_row_type> rows;  // the results; empty when there are none
    int shown_row = 0;                  // 1-based row whose index text shows
    std::string list_name, list_label;  // last used by Save List
    std::string base_bank, model_frequency;
    std::vector<std::string> banks;     // the open banks, in the engine's order
    std::vector<std::string> versions;  // sorted, each once
};

// Load: the base bank and model frequency read, then Reset.
void LoadLabelSearch(DriverEngine& engine, label_search_state_type& state);
// Reset: the stored options read, Save Options off, the open banks and their versions listed,
// the results cleared.
void ResetLabelSearch(DriverEngine& engine, label_search_state_type& state);

// The choices of the dialog's controls for one search.
struct search_request_type {
    std::array<std::string, 5> keywords;
    std::string kind = "Series";
    std::string version;  // "" for "(All Versions)"
    bool all_banks = true;
    std::vector<std::string> banks;  // chosen, without "(All Banks)"
};
// Search: the options stored when asked (Save Options then goes off), the search sent and its
// list read into the rows. False when it failed (its message shown, the rows as they were) or
// found nothing.
bool RunLabelSearch(DriverEngine& engine, DriverPresenter& presenter,
                    label_search_state_type& state, const search_request_type& request,
                    const frontend::CommandOptionSlots& slots);
// The index text of row `row` (1-based) as the viewer shows it, or the object's name when the
// engine has none; false for no row, a row past the results or the row already shown.
bool SearchRowIndexText(DriverEngine& engine, label_search_state_type& state, int row,
                        std::string& text);
// Save List after the list dialog's OK: the names of the chosen rows stored as an engine list.
// False when there were no rows or the engine refused (the message shown).
bool SaveSearchList(DriverEngine& engine, DriverPresenter& presenter,
                    const label_search_state_type& state, const std::vector<int>& chosen);

}  // namespace quorin::modeldrv
