// The label search (label_search.h).

#include "modeldrv/core/label_search.h"

#include <algorithm>
#include <cctype>

#include "frontend/dialogs/common/command_dialog.h"

namespace quorin::modeldrv {

namespace {

namespace dialogs = frontend::dialogs;
using frontend::CountFields;
using frontend::NthField;
using frontend::Trim;

// Search commands go out without echo, history line or returned output.
constexpr int SearchFlags = 7;

// Items are trimmed and empty ones dropped, so "a, ,b" gives two items and a blank text gives
// none.
std::vector<std::string> CommaItems(const std::string& text) {
    std::vector<std::string> items;
    const int count = CountFields(text, ',');
    for (int k = 1; k <= count; ++k) {
        std::string item = Trim(NthField(k, text, ','));
        if (!item.empty()) items.push_back(std::move(item));
    }
    return items;
}

// The cast to unsigned char matters: tolower is undefined for a negative char other than EOF,
// which a non-ASCII byte can be.
std::string Lower(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Fields count from 1. atoi gives 0 for text that is no number, so an empty field reads as off.
bool FieldOn(const std::string& stored, int field) {
    return std::atoi(Trim(NthField(field, stored, ';')).c_str()) != 0;
}

}  // namespace

// An empty setting keeps the defaults of search_options_type; parsing it would turn all three
// options off instead. Field 2 is passed over, so "1;0;0;1" turns on the data search and the
// version but not the bank.
search_options_type ParseSearchOptions(const std::string& stored) {
    search_options_type options;
    if (stored.empty()) return options;
    options.search_data = FieldOn(stored, 1);
    options.list_bank = FieldOn(stored, 3);
    options.list_version = FieldOn(stored, 4);
    return options;
}

std::string SaveSearchOptionsCommand(const search_options_type& options) {
    return dialogs::SearchSetCommand(options.search_data, options.list_bank, options.list_version);
}

// Data and Document are opposites here: one is switched on and the other off. The row maximum goes
// into the command as well, and RunLabelSearch still cuts the reply to it.
std::string SearchOptionBlock(bool search_data) {
    return std::string(search_data ? "Data Document No Bank Version"
                                   : "Data No Document Bank Version") +
           " Maximum " + std::to_string(LabelSearchRows) + " Respect No";
}

std::string KeywordCondition(const std::array<std::string, 5>& keywords) {
    return dialogs::SearchCriteria(keywords);
}

std::string SearchScope(const std::vector<search_row_type>& rows, const std::string& version,
                        bool all_banks, const std::vector<std::string>& banks) {
    return dialogs::SearchNamePatterns(rows, version, all_banks, banks);
}

// No blank is put between "Search" and the option block, so the block must bring its own, as the
// one from BuildOptionBlock does.
std::string SearchCommand(const std::string& option_block, const std::string& condition,
                          const std::string& kind, const std::string& scope) {
    return "Search" + option_block + " " + condition + " " + kind + " " + scope + " " +
           dialogs::SearchResultList + ";";
}

// Each item is counted, even one that cannot be split into a row. A count above the number of rows
// tells the caller that members were lost. The reply is lowercased first, so the rows hold
// lowercase names.
search_reply_type ParseSearchReply(const std::string& reply) {
    search_reply_type parsed;
    for (const std::string& item : CommaItems(Lower(reply))) {
        ++parsed.items;
        search_row_type row;
        if (dialogs::SplitSearchMember(item, row)) parsed.rows.push_back(row);
    }
    return parsed;
}

std::string SearchIdleStatusText() {
    return "Search Banks, Maximum " + std::to_string(LabelSearchRows) + " Objects";
}

std::string SearchResultStatusText(int rows) {
    return dialogs::SearchResultStatus(rows);
}

// An empty choice means all rows. Positions count from 0, and those out of range are skipped: with
// three rows, a choice of 2, 0, 9 gives the names of rows 2 and 0, in that order.
std::string ChosenSearchNames(const std::vector<search_row_type>& rows,
                              const std::vector<int>& chosen, bool with_bank, bool with_version) {
    std::vector<int> picked = chosen;
    if (picked.empty())
        for (int k = 0; k < static_cast<int>(rows.size()); ++k)
            picked.push_back(k);
    std::string names;
    for (int k : picked) {
        if (k < 0 || k >= static_cast<int>(rows.size())) continue;
        if (!names.empty()) names += ",";
        names +=
            dialogs::SearchListName(rows[static_cast<std::size_t>(k)], with_bank, with_version);
    }
    return names;
}

std::string SearchListCommand(const std::string& list, const std::string& label,
                              const std::string& items) {
    std::string quoted = label;
    // A label that already starts with a quote of either kind is passed on as typed, and an empty
    // one is not quoted.
    if (!label.empty() && label.front() != '"' && label.front() != '\'')
        quoted = dialogs::QuoteUserText(label);
    return "LIST " + list + " " + quoted + " = " + items + ";";
}

void LoadLabelSearch(DriverEngine& engine, label_search_state_type& state) {
    // Starting from a fresh state also clears the list name and label, which ResetLabelSearch
    // leaves alone.
    state = label_search_state_type{};
    if (engine.ReadGlobal("#BASEBANK", state.base_bank)) state.base_bank = Trim(state.base_bank);
    if (engine.ReadGlobal("#MODFREQ", state.model_frequency))
        state.model_frequency = Trim(state.model_frequency);
    ResetLabelSearch(engine, state);
}

// Reads the stored options, open banks and their versions again and drops the results. The base
// bank and model frequency are kept, so they are read once, in LoadLabelSearch.
void ResetLabelSearch(DriverEngine& engine, label_search_state_type& state) {
    state.options = ParseSearchOptions(engine.ReadOptionSetting("Search"));
    state.save_options = false;
    state.banks.clear();
    state.versions.clear();
    std::string open;
    if (engine.EnumItems(0, open)) state.banks = CommaItems(open);
    for (const std::string& bank : state.banks) {
        std::string held;
        // A bank that cannot be enumerated stays in the bank list and simply adds no versions.
        if (!engine.EnumBank(0, bank, "", held)) continue;
        for (std::string& version : CommaItems(held))
            state.versions.push_back(std::move(version));
    }
    // The versions of all the banks are gathered first and merged in one go.
    state.versions = dialogs::MergeVersions(state.versions);
    state.rows.clear();
    // Rows count from 1 here, so 0 means that no row's index text has been shown.
    state.shown_row = 0;
}

bool RunLabelSearch(DriverEngine& engine, DriverPresenter& presenter,
                    label_search_state_type& state, const search_request_type& request,
                    const frontend::CommandOptionSlots& slots) {
    std::string options = SearchOptionBlock(state.options.search_data);
    if (state.save_options) {
        // Saving the options goes first but does not decide the search: a refusal is told and the
        // search goes on. save_options is cleared on success alone, so after a refusal the next
        // search tries again.
        if (engine.ExecuteDialog(SaveSearchOptionsCommand(state.options), SearchFlags).Failed()) {
            presenter.ShowInfo("Could not Set Search Options.", LabelSearchTitle);
        } else {
            state.save_options = false;
        }
    }
    const std::string block = frontend::BuildOptionBlock(options, slots);
    // The scope is built from the rows of the previous search, so state.rows must not be replaced
    // before this point. The early returns below leave those rows in place.
    const std::string command =
        SearchCommand(block, KeywordCondition(request.keywords), request.kind,
                      SearchScope(state.rows, request.version, request.all_banks, request.banks));
    if (engine.ExecuteDialog(command, SearchFlags).Failed()) {
        presenter.ShowInfo("Search command failed.", LabelSearchTitle);
        return false;
    }
    std::string reply;
    if (!engine.EnumList(dialogs::SearchResultList, reply)) {
        presenter.ShowInfo("Could not retrieve Search results.", LabelSearchTitle);
        return false;
    }
    reply = Trim(reply);
    // An empty result list can also come back as the word "null", in any case of letters.
    if (reply.empty() || Lower(reply) == "null") {
        presenter.ShowInfo("No matching objects found by Search.", LabelSearchTitle);
        return false;
    }
    search_reply_type parsed = ParseSearchReply(reply);
    if (parsed.rows.size() > static_cast<std::size_t>(LabelSearchRows))
        parsed.rows.resize(static_cast<std::size_t>(LabelSearchRows));
    // Compared after the cut, so items beyond the maximum count as missing just like items that
    // could not be split. Five items with four usable rows give four rows, a message and a true
    // result.
    const bool short_of_items = static_cast<int>(parsed.rows.size()) < parsed.items;
    state.rows = std::move(parsed.rows);
    state.shown_row = 0;
    // With no usable row the search counts as failed, although the old rows are already gone by
    // now.
    if (short_of_items && state.rows.empty()) {
        presenter.ShowInfo("Could not retrieve Search results.", LabelSearchTitle);
        return false;
    }
    if (short_of_items) presenter.ShowInfo("Could not retrieve Search results.", LabelSearchTitle);
    return true;
}

bool SearchRowIndexText(DriverEngine& engine, label_search_state_type& state, int row,
                        std::string& text) {
    // Row 0 and rows past the end are refused, and so is the row already shown, which spares a
    // second read of the same index. In these cases the text is left unchanged.
    if (row <= 0 || row > static_cast<int>(state.rows.size()) || row == state.shown_row)
        return false;
    state.shown_row = row;
    const std::string object = state.rows[static_cast<std::size_t>(row - 1)].FullName();
    std::string reply;
    // When the index cannot be read, the object's full name takes its place, and the row still
    // counts as shown.
    if (!engine.ReadIndex(object, reply)) reply = object;
    text = dialogs::SearchIndexText(reply);
    return true;
}

bool SaveSearchList(DriverEngine& engine, DriverPresenter& presenter,
                    const label_search_state_type& state, const std::vector<int>& chosen) {
    if (state.rows.empty()) {
        presenter.ShowInfo("There are no objects to save.", LabelSearchTitle);
        return false;
    }
    // The bank and version options also decide how the names are written into the list. An empty
    // choice saves all rows.
    const std::string items =
        ChosenSearchNames(state.rows, chosen, state.options.list_bank, state.options.list_version);
    if (engine
            .ExecuteDialog(SearchListCommand(state.list_name, state.list_label, items), SearchFlags)
            .Failed()) {
        presenter.ShowInfo("List command failed.", LabelSearchTitle);
        return false;
    }
    presenter.ShowInfo("List " + state.list_name + " saved.", LabelSearchTitle);
    return true;
}

}  // namespace quorin::modeldrv
