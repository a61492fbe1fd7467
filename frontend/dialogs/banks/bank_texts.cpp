// Name lists, targets and open-bank entries of the bank dialogs.
#include "frontend/dialogs/banks/bank_texts.h"

#include <cctype>
#include <vector>

#include "frontend/session/text_routines.h"

namespace quorin::frontend::dialogs {
namespace {

// Every field, empty ones and a trailing one included: the dialogs compare counts as typed.
std::vector<std::string> Fields(const std::string& text) {
    // Splits at each comma and keeps empty pieces, so "a,,b," gives "a", "", "b" and "", and an
    // empty text gives one empty field. The result therefore has at least one entry.
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find(',', start);
        fields.push_back(
            text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return fields;
}

std::string Lower(std::string text) {
    // std::tolower is undefined for negative values, which an 8-bit character above 127 can have
    // where char is signed; the cast to unsigned char prevents that.
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

std::string RenameNewNames(const std::string& names, const std::string& prefix,
                           const std::string& suffix) {
    if (names.empty()) return "";
    std::string joined;
    bool first = true;
    for (const std::string& field : Fields(names)) {
        // The comma is written before the base is tested, so a field that reduces to nothing still
        // holds its place and the new names stay in step with the old ones.
        const std::string base = BaseObjectName(Trim(field));
        if (!first) joined += ",";
        first = false;
        if (!base.empty()) joined += prefix + base + suffix;
    }
    return joined;
}

std::string WildcardName(const std::string& prefix, const std::string& suffix) {
    return prefix + "*" + suffix;
}

std::string CopyTargetNames(const std::string& new_name, const std::string& new_version) {
    return (new_name.empty() ? "*" : new_name) + "." + (new_version.empty() ? "*" : new_version);
}

std::string CountNames(const std::string& names, const std::string& bank) {
    std::string typed = Trim(names);
    // Blank names count everything: with bank "M" the result is "M:*.*", without a bank "*.*".
    if (typed.empty()) typed = "*.*";
    std::string joined;
    bool first = true;
    for (const std::string& field : Fields(typed)) {
        if (!first) joined += ",";
        first = false;
        // With bank "M", "x,N:y" becomes "M:x,N:y": a field that names its own bank keeps it.
        const bool has_bank = field.find(':') != std::string::npos;
        joined += (bank.empty() || has_bank) ? field : bank + ":" + field;
    }
    return joined;
}

std::string DisplayAxisPart(const std::string& start, const std::string& end,
                            const std::string& list) {
    std::string part = start;
    // Start "" with end "5" gives "1,5"; a list "7,9" then makes it "1,5,7,9". With a list alone
    // the part is "7,9", without a leading comma.
    if (!end.empty()) part = (start.empty() ? "1" : start) + "," + end;
    if (!list.empty()) part += (part.empty() ? "" : ",") + list;
    return part;
}

std::string JoinedForQuestion(const std::string& names) {
    std::string joined;
    bool first = true;
    for (const std::string& field : Fields(names)) {
        if (!first) joined += ", ";
        first = false;
        joined += field;
    }
    return joined;
}

bool SameFieldCount(const std::string& names, const std::string& new_names) {
    // Empty fields count too, so "a,b" and "c," match with two fields each.
    return Fields(names).size() == Fields(new_names).size();
}

std::string FormatOpenBankEntry(const std::string& bank, const std::string& banks_output) {
    // The blanks on both sides keep a bank whose name is only part of a longer word from matching.
    const std::size_t at = banks_output.find(" " + bank + " ");
    if (bank.empty() || at == std::string::npos) return bank;
    std::size_t end = banks_output.find_first_of("\r\n", at + 1);
    if (end == std::string::npos) end = banks_output.size();
    // From the name to the end of its line: the head is the name, the states follow the file.
    const std::string rest = CompactText(banks_output.substr(at + 1, end - at - 1));
    if (rest.empty()) return bank;
    std::string head;
    std::size_t after = 0;
    if (rest[0] == '"' || rest[0] == '\'') {
        const std::size_t close = rest.find(rest[0], 1);
        if (close == std::string::npos) return bank;
        head = rest.substr(1, close - 1);
        after = close + 1;
    } else {
        after = rest.find(' ');
        if (after == std::string::npos) after = rest.size();
        head = rest.substr(0, after);
    }
    const std::string states = Lower(rest.substr(after));
    std::string found;
    // The states come out in this fixed order, whatever their order in the listing; lower-casing
    // the rest of the line first makes the match ignore case.
    for (const char* word : {"primary", "protected", "auto-search"}) {
        if (states.find(word) == std::string::npos) continue;
        if (!found.empty()) found += " ";
        found += word;
    }
    return found.empty() ? head : head + " (" + found + ")";
}

std::string OpenSettingsPath(const std::string& settings) {
    const std::string list = ReplaceUnquotedSemicolons(settings, "+");
    const std::string field = NthField(5, list, '+');
    // A shorter field cannot hold two quotes, and substr(1) on an empty one would throw.
    if (field.size() < 2) return "";
    return field.substr(1, field.size() - 2);
}

}  // namespace quorin::frontend::dialogs
