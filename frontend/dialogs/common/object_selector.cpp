// The object selector's Find and names.
#include "frontend/dialogs/common/object_selector.h"

#include <cctype>
#include <cstdlib>

#include "client/srvlink.h"
#include "frontend/session/execute_loop.h"
#include "frontend/session/server_calls.h"
#include "frontend/session/text_routines.h"

namespace quorin::frontend::dialogs {
namespace {

// Turns the object selector's search fields into an engine command, reads back the names it finds,
// and composes the chosen entries into the result text. FindObjects drives the search: it checks
// the mask, builds the criteria, runs the command that fills a scratch list, then reads that list.
// A refusal carries a message and the field it concerns, and stops the search before anything is
// sent. The remaining functions work on values alone and need no session.
std::vector<std::string> SplitAt(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find(separator, start);
        parts.push_back(
            text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        // The last part is added before leaving, so even an empty text yields one empty part, and
        // "a,,b" yields three. Callers that count parts depend on this.
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return parts;
}

// A run of 1 to `most` digits, the whole text.
bool Number(const std::string& text, std::size_t most, int& value) {
    // The length limit also keeps atoi within int's range. On a refusal the value is left as it
    // was.
    if (text.empty() || text.size() > most) return false;
    for (char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    value = std::atoi(text.c_str());
    return true;
}

bool ValidDay(int year, int month, int day) {
    static constexpr int days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year < 100 || month < 1 || month > 12 || day < 1) return false;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // The table allows 29 days in February, so the leap year decides here: 29 February 2000 passes
    // and 1900 does not.
    if (month == 2 && day == 29) return leap;
    return day <= days[month - 1];
}

}  // namespace

std::string SelectorTypeWord(int kind) {
    switch (kind) {
        case 4:
            return "Matrix";
        case 6:
            return "Model";
        case 8:
            return "Equation";
        case 10:
            return "Metric";
        case 12:
            return "List";
        case 14:
            return "Procedure";
        case 16:
            return "Function";
        case 28:
            return "Structure";
        default:
            return "Series";
    }
}

std::string IndexTypeWord(int kind) {
    // SelectorTypeWord answers Series for unknown kinds too, so only kind 2 may keep that word; an
    // unknown kind gives an empty text.
    const bool typed = kind == 2 || SelectorTypeWord(kind) != "Series";
    return typed ? SelectorTypeWord(kind) : "";
}

SelectorRefusal CheckSelectorMask(const std::string& mask, std::string& checked) {
    checked = Trim(mask);
    // The Find command puts the bank and version around the mask itself, so a mask holding either
    // separator would break the name apart.
    if (checked.find('.') != std::string::npos)
        return {"Version not allowed in mask", SelectorField::Mask};
    if (checked.find(':') != std::string::npos)
        return {"Bank not allowed in mask", SelectorField::Mask};
    if (checked.empty()) checked = "*";
    return {};
}

bool SelectorDate(const std::string& text, std::string& engine_date) {
    const std::string t = Trim(text);
    int year = 0, month = 0, day = 0;
    // Tries year-month-day, then month/day/year: "2020-03-05" and "3/5/2020" both become
    // "2020:3:5". A failed first try may leave some numbers set, but the second must overwrite all
    // three to succeed.
    std::vector<std::string> parts = SplitAt(t, '-');
    bool read = parts.size() == 3 && Number(parts[0], 4, year) && Number(parts[1], 2, month) &&
                Number(parts[2], 2, day);
    if (!read) {
        parts = SplitAt(t, '/');
        read = parts.size() == 3 && Number(parts[0], 2, month) && Number(parts[1], 2, day) &&
               Number(parts[2], 4, year);
    }
    if (!read || !ValidDay(year, month, day)) return false;
    engine_date = std::to_string(year) + ":" + std::to_string(month) + ":" + std::to_string(day);
    return true;
}

SelectorRefusal BuildSearchCriteria(const SelectorSearch& search, std::string& criteria) {
    criteria.clear();
    int count = 0;
    std::string keyword_part;
    const std::string keywords = Trim(search.keywords);
    if (!keywords.empty()) {
        for (const std::string& piece : SplitAt(keywords, ',')) {
            const std::string keyword = Trim(piece);
            // Empty pieces are skipped and not counted, so "gdp, ,cpi" makes two conditions joined
            // by And.
            if (keyword.empty()) continue;
            if (!keyword_part.empty()) keyword_part += " And ";
            keyword_part += "($Label >= " + QuoteUserText(keyword) + ")";
            ++count;
        }
    }
    std::string date_part;
    // The rows refer to the search's own texts without copying them, and each carries the field to
    // name if its date is refused.
    const struct {
        const std::string& text;
        const char* op;
        SelectorField field;
    } dates[] = {{search.updated_from, ">=", SelectorField::UpdatedFrom},
                 {search.updated_to, "<=", SelectorField::UpdatedTo}};
    for (const auto& d : dates) {
        if (Trim(d.text).empty()) continue;
        std::string date;
        if (!SelectorDate(d.text, date)) return {"Update is not correct", d.field};
        if (!date_part.empty()) date_part += " And ";
        date_part += std::string("($Date ") + d.op + " " + date + ")";
        ++count;
    }
    // Keywords and dates share this limit, so each date given leaves room for one keyword less.
    // The criteria are still empty at this point, and a refusal returns them so.
    if (count > SelectorMaxCriteria)
        return {"Maximum number of search fields is 5", SelectorField::Keywords};
    criteria = keyword_part;
    if (!keyword_part.empty() && !date_part.empty()) criteria += " And ";
    criteria += date_part;
    return {};
}

std::string BuildFindCommand(const SelectorSearch& search, const std::string& criteria,
                             const std::string& mask) {
    const std::string limit = std::to_string(SelectorSearchLimit);
    // The scratch list is deleted first, so names from an earlier search cannot remain if this one
    // fails. With bank MYBANK, mask gdp* and version A, the searched name is MYBANK:gdp*.A.
    return std::string("Delete List ") + SelectorScratchList +
           "; Search<Document No Bank No Version No Maximum " + limit + " Respect No Limit " +
           limit + "> " + criteria + " " + search.type_word + " " + search.bank + ":" + mask + "." +
           search.version + " " + SelectorScratchList + ";";
}

SelectorFound FindObjects(ServerSession& session, const CommandRunner& run,
                          const SelectorSearch& search, SelectorRefusal& refusal) {
    SelectorFound found;
    std::string mask;
    refusal = CheckSelectorMask(search.mask, mask);
    if (refusal) return found;
    std::string criteria;
    refusal = BuildSearchCriteria(search, criteria);
    if (refusal) return found;

    bool failed = false;
    run(BuildFindCommand(search, criteria, mask),
        ExecuteNoEcho | ExecuteNoHistory | ExecuteNoOutput, failed);
    // Set ahead of the checks below, so each early return carries this message; only a search with
    // names clears it.
    found.status = "No objects found";
    if (failed) return found;
    std::int16_t count = 0;
    std::int16_t status = 0;
    // Room for the names of a full search, more than the general wrapper gives.
    std::vector<char> buffer(SelectorListRoom + 1, '\0');
    // The wait is ended before the answer is examined, so no return below can leave it open.
    BeginBlockingWait();
    const SrvResultCode result = SrvEnumList(&session.handle, SelectorScratchList, SelectorListRoom,
                                             buffer.data(), &count, &status);
    EndBlockingWait();
    // The buffer starts as zeros and is one character longer than the room passed to the call, so
    // an answer that fills the room still ends at a NUL.
    const std::string text = CutAtNul(std::string(buffer.data(), buffer.size()));
    if (result != 0 || status != 0 || Trim(text).empty() || UpperCase(Trim(text)) == "NULL")
        return found;
    found.names = SplitAt(text, ',');
    found.status.clear();
    return found;
}

std::string FoundStatus(std::size_t count) {
    return std::to_string(count) + " Objects found";
}

std::string SelectorEntryName(const std::string& name, const std::string& bank,
                              const std::string& version, bool with_bank, bool with_version) {
    std::string entry = with_bank ? bank + ":" + name : name;
    if (with_version) entry += "." + version;
    return entry;
}

int CurrentVersionIndex(const std::vector<std::string>& versions, const std::string& current,
                        bool answered) {
    if (versions.empty()) return -1;
    // Without an answer the current version is not trusted, and the first entry is taken, as it is
    // when no entry matches exactly.
    if (answered)
        for (std::size_t i = 0; i < versions.size(); ++i)
            if (versions[i] == current) return static_cast<int>(i);
    return 0;
}

std::string SelectorOkResult(const SelectorChoice& choice, const std::string& bank,
                             const std::string& version, bool with_bank, bool with_version) {
    const auto name = [&](std::size_t i) {
        return SelectorEntryName(choice.entries[i], bank, version, with_bank, with_version);
    };
    std::string result;
    for (std::size_t i = 0; i < choice.entries.size(); ++i) {
        // The flags may be fewer than the entries; an entry without one counts as not selected.
        if (i >= choice.selected.size() || !choice.selected[i]) continue;
        if (!result.empty()) result += ',';
        result += name(i);
        if (choice.single) return result;
    }
    const bool focused_in_list =
        choice.focused >= 0 && static_cast<std::size_t>(choice.focused) < choice.entries.size();
    // With several choices allowed and none selected, the focused entry is used. A single-choice
    // list gets no such fallback and returns an empty text.
    if (result.empty() && !choice.single && focused_in_list)
        result = name(static_cast<std::size_t>(choice.focused));
    return result;
}

bool CompleteSelectorRequest(SelectorRequest& request, const std::string& result, int type_index) {
    // An empty result leaves the whole request untouched, including the result of an earlier
    // choice.
    if (result.empty()) return false;
    request.result = result;
    // For kind 30 the type list's position gives the bank scope, counted from 1: index 0 becomes
    // scope 1.
    if (request.kind == 30) request.bank_scope = type_index + 1;
    return true;
}

}  // namespace quorin::frontend::dialogs
