// The object selector's logic, apart from its window: the request a dialog hands it, the type
// words of its kind codes, the checks of the mask, the search criteria built from label
// keywords and update dates, the Find command and its run against the engine's scratch list,
// and the names it hands back. Owns no window; the engine is reached through the dialog ports'
// runner and the session's wrappers.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "frontend/dialogs/common/command_dialog.h"
#include "frontend/session/server_session.h"

namespace quorin::frontend::dialogs {

// What a dialog asks of the selector, and what comes back.
struct SelectorRequest {
    // Object kind code to search; 30 lets the user choose the type.
    int kind = 30;
    // In: 0 all open banks, 1 writeable banks. Out, for kind 30 after OK: the chosen type's
    // position in the type list + 1.
    int bank_scope = 0;
    // 2 bank names included, 4 version names included, 8 single selection.
    int flags = 0;
    // Bank to preselect; "" for the engine's choice. Emptied once the selector has loaded.
    std::string bank;
    // The chosen names joined by ","; "" on Cancel.
    std::string result;
};

enum SelectorFlagBits : int {
    SelectorWithBank = 2,
    SelectorWithVersion = 4,
    SelectorSingle = 8,
};

// The selector's type list, in its order.
inline constexpr std::array<const char*, 9> SelectorTypeWords = {
    "Equation", "Function",  "List",   "Matrix",   "Metric",
    "Model",    "Procedure", "Series", "Structure"};

// The type word the selector opens on for a kind code: Series for every code it has no word
// for (30 among them).
std::string SelectorTypeWord(int kind);
// The type word of the index query: none for a code that is not one of the nine types.
std::string IndexTypeWord(int kind);

inline constexpr const char* SelectorScratchList = "Work:WQUORIN.Null";
inline constexpr int SelectorSearchLimit = 1500;
inline constexpr int SelectorMaxCriteria = 5;
inline constexpr std::uint16_t SelectorListRoom = 12000;

// The search the user asks for. The criteria are built from the keywords and dates.
struct SelectorSearch {
    std::string type_word;
    std::string bank;
    std::string version;
    std::string mask;
    std::string keywords;
    std::string updated_from;
    std::string updated_to;
};

// A refusal of Find: the status text and the control the focus goes to.
enum class SelectorField { None, Mask, Keywords, UpdatedFrom, UpdatedTo };
struct SelectorRefusal {
    std::string status;
    SelectorField field = SelectorField::None;
    explicit operator bool() const { return !status.empty(); }
};

// The mask as Find sends it ("*" for an empty one), or a refusal of a bank or version in it.
SelectorRefusal CheckSelectorMask(const std::string& mask, std::string& checked);
// "(…) And (…)" from the keywords (each between quotes as the engine reads them) and the
// update dates; a refusal for a date that is not one or more than five criteria.
SelectorRefusal BuildSearchCriteria(const SelectorSearch& search, std::string& criteria);
// A date as the user types it (yyyy-mm-dd, or m/d/yyyy) in the engine's form y:m:d; false when
// the text is no date.
bool SelectorDate(const std::string& text, std::string& engine_date);
// The two commands of one Find: the scratch list dropped, then written by the search.
std::string BuildFindCommand(const SelectorSearch& search, const std::string& criteria,
                             const std::string& mask);

struct SelectorFound {
    // "" when names were found; else the status the selector shows.
    std::string status;
    std::vector<std::string> names;
};

// The whole Find after the bank, version and type were checked: the mask and criteria, the
// command (no echo, no history, no output) and the scratch list read back.
SelectorFound FindObjects(ServerSession& session, const CommandRunner& run,
                          const SelectorSearch& search, SelectorRefusal& refusal);

// The status shown after a Find that found names.
std::string FoundStatus(std::size_t count);

// A listed name as the caller gets it: "bank:" and ".version" as the check boxes say.
std::string SelectorEntryName(const std::string& name, const std::string& bank,
                              const std::string& version, bool with_bank, bool with_version);

// The version entry to select: the first equal to the engine's current version of the type
// (exact comparison), else 0 when the question failed or no entry matches; -1 for no versions.
int CurrentVersionIndex(const std::vector<std::string>& versions, const std::string& current,
                        bool answered);

// What OK hands back from the active list: in extended selection the names of every selected
// entry in list order, or the focused entry when none is selected; in single selection the
// selected one. Each name as SelectorEntryName makes it; "" when there is none.
struct SelectorChoice {
    std::vector<std::string> entries;
    std::vector<bool> selected;
    // The focused entry; -1 for none.
    int focused = -1;
    bool single = false;
};
std::string SelectorOkResult(const SelectorChoice& choice, const std::string& bank,
                             const std::string& version, bool with_bank, bool with_version);
// OK's effect on the request: the result, and for kind 30 the chosen type's position + 1 in
// the bank scope. False (nothing changed) for an empty result: "Select an object".
bool CompleteSelectorRequest(SelectorRequest& request, const std::string& result, int type_index);

}  // namespace quorin::frontend::dialogs
