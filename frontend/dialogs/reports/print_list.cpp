// The print dialog's expression list and the PRINT texts built from it.
#include "frontend/dialogs/reports/print_list.h"

#include <cassert>
#include <utility>

#include "frontend/dialogs/common/command_dialog.h"
#include "frontend/session/text_routines.h"

namespace quorin::frontend::dialogs {

// Holds the print dialog's entries as records with one selected entry, and turns such records into
// the text of a PRINT command. The list starts with one blank record, and its edits append another
// blank at the end while there is room below PrintMaxEntries, so the user has a place to type.
// Edits act on the entry at current_, which is used as an index unchecked, so each method leaves
// it inside the list. PrintItems makes the item text that PrintArguments then sets between heading
// and footnote; PrintOptionText makes the options apart from them.
PrintList::PrintList(int default_method) : default_method_(default_method) {
    Reset();
}

const PrintExpressionRecord& PrintList::record(int i) const {
    assert(i >= 0 && i < size());
    return records_[static_cast<std::size_t>(i)];
}

PrintExpressionRecord PrintList::NewRecord() const {
    PrintExpressionRecord record;
    record.method = default_method_;
    // A record that converts needs a frequency too, so it starts at index 0. With a default method
    // of 1 the entry prints "Convert=Average Annual"; with -1 both stay unset and PrintItems
    // writes "Convert=Empty".
    record.frequency = default_method_ == -1 ? -1 : 0;
    return record;
}

void PrintList::Reset() {
    records_.assign(1, NewRecord());
    current_ = 0;
}

void PrintList::Select(int i) {
    // An index outside the list, such as a list box's -1 for no selection, leaves the selection as
    // it was.
    if (i >= 0 && i < size()) current_ = i;
}

void PrintList::KeepNewEntry() {
    // Reads the last record, so the list must not be empty here. With 69 used entries a 70th blank
    // is added; at 70 nothing is.
    if (size() < PrintMaxEntries && Used(size() - 1)) records_.push_back(NewRecord());
}

void PrintList::SetExpression(const std::string& text) {
    // Tested before the text is stored: only filling the last entry makes a new one. "_*" becomes
    // "a* _", and typing "ab" next changes just the text.
    if (current_is_last() && !text.empty() && size() < PrintMaxEntries)
        records_.push_back(NewRecord());
    current_record().expression = text;
}

PrintListRefusal PrintList::Insert() {
    // Comes before the last-entry test, so a full list reports Full even when its last entry is
    // selected.
    if (size() == PrintMaxEntries && Used(size() - 1)) return PrintListRefusal::Full;
    if (current_is_last()) return PrintListRefusal::None;
    records_.insert(records_.begin() + current_, NewRecord());
    // With 69 used entries and a blank 70th, the insert makes 71 and the blank at the end falls
    // off, so no text is lost.
    if (size() > PrintMaxEntries) records_.pop_back();
    return PrintListRefusal::None;
}

void PrintList::Delete() {
    if (current_is_last()) {
        // Replaced rather than erased, which keeps at least one record in the list and also resets
        // its formatting.
        current_record() = NewRecord();
        return;
    }
    records_.erase(records_.begin() + current_);
    if (current_ >= size()) current_ = size() - 1;
    // Deleting from 70 used entries leaves 69 and no blank at the end, so one is added again.
    KeepNewEntry();
}

void PrintList::MoveUp() {
    if (current_ == 0) return;
    // Without this the entry above would become the last one and no blank would follow it: "e1 _*"
    // must become "_* e1 _".
    if (current_is_last() && size() < PrintMaxEntries) records_.push_back(NewRecord());
    std::swap(records_[static_cast<std::size_t>(current_)],
              records_[static_cast<std::size_t>(current_ - 1)]);
    --current_;
}

void PrintList::MoveDown() {
    if (current_is_last()) return;
    // The selected entry is about to become the last, so a blank is put behind it first: "e1 e2*
    // _" becomes "e1 _ e2* _".
    if (current_ == size() - 2 && size() < PrintMaxEntries) records_.push_back(NewRecord());
    std::swap(records_[static_cast<std::size_t>(current_)],
              records_[static_cast<std::size_t>(current_ + 1)]);
    ++current_;
}

PrintListRefusal PrintList::AddNames(const std::vector<std::string>& names) {
    if (names.empty()) return PrintListRefusal::None;
    // Entries used once the first name is in: the others may take the room that is left.
    int used = 0;
    for (int i = 0; i < size(); ++i)
        used += Used(i) || i == current_ ? 1 : 0;
    // With 68 used entries and the blank one selected, 69 count as used and the room is 1; of five
    // names the first two get in.
    const int room = PrintMaxEntries - used;
    const int extra = static_cast<int>(names.size()) - 1;
    const int taken = extra > room ? room : extra;
    current_record().expression = names.front();
    for (int k = 1; k <= taken; ++k) {
        PrintExpressionRecord record = NewRecord();
        record.expression = names[static_cast<std::size_t>(k)];
        // The offset k keeps the names in the order picked. The list may pass the limit here until
        // the blanks at its end are removed below.
        records_.insert(records_.begin() + current_ + k, std::move(record));
    }
    // Empty entries after the last used one make way for the names that came.
    while (size() > PrintMaxEntries && !Used(size() - 1))
        records_.pop_back();
    KeepNewEntry();
    return taken < extra ? PrintListRefusal::ExtraDropped : PrintListRefusal::None;
}

std::string AddNameToExpression(const std::string& text, int cursor, const std::string& name) {
    if (text.empty()) return name;
    static const std::string operators = "()*+-/";
    // The last character decides, not the one at the cursor: "(+)" with the cursor at 1 gives
    // "(gdp+)", while "cpi" gives "cpi,gdp" wherever the cursor is.
    if (operators.find(text.back()) != std::string::npos) {
        // A cursor outside the text counts as its end, which also keeps substr from throwing.
        const std::size_t at = cursor < 0 || cursor > static_cast<int>(text.size())
                                   ? text.size()
                                   : static_cast<std::size_t>(cursor);
        return text.substr(0, at) + name + text.substr(at);
    }
    return text + "," + name;
}

std::string PrintItems(const std::vector<PrintExpressionRecord>& records) {
    std::string items;
    for (const PrintExpressionRecord& r : records) {
        if (Trim(r.expression).empty()) continue;
        std::string attributes;
        if (!r.label.empty()) attributes += " " + QuoteUserText(r.label);
        if (!r.width.empty()) attributes += " Width=" + r.width;
        if (!r.decimals.empty()) attributes += " Decimal=" + r.decimals;
        // Merge excludes conversion: with a merge text the method and frequency are ignored.
        if (!r.merge.empty()) {
            attributes += " Merge=" + r.merge;
        } else if (r.method < 0 || r.method >= static_cast<int>(PrintMethods.size())) {
            attributes += " Convert=Empty";
        } else {
            const int f =
                r.frequency >= 0 && r.frequency < static_cast<int>(PrintFrequencies.size())
                    ? r.frequency
                    : 0;
            attributes += std::string(" Convert=") +
                          PrintMethods[static_cast<std::size_t>(r.method)] + " " +
                          PrintFrequencies[static_cast<std::size_t>(f)];
        }
        const std::string sub =
            r.sub_heading.empty() ? std::string() : "Subheading=\"" + r.sub_heading + "\" ";
        // Each piece repeats the entry's subheading and attributes, so "gdp,cpi" with the label
        // Level becomes two complete items. NthField counts from 1.
        const int pieces = CountFields(r.expression, ',');
        for (int p = 1; p <= pieces; ++p) {
            if (!items.empty()) items += ",";
            items += sub + NthField(p, r.expression, ',') + attributes;
        }
    }
    return items;
}

std::string PrintOptionText(const PrintChoice& c) {
    OptionText options;
    // The first option has no leading blank; the later ones bring their own.
    options.Add(c.dates_across ? "Format=Rows" : "Format=Columns");
    if (!c.horizon.empty()) options.Add(" Horizon=" + c.horizon);
    if (c.dates_across) {
        if (!c.margin.empty()) options.Add(" Margin=" + c.margin);
        options.AddSwitch(" Mixed", c.mixed);
    }
    options.AddSwitch(" Shift", c.shift);
    if (c.shift) {
        if (!c.year_end.empty()) options.Add(" Yearend=" + c.year_end);
        options.AddSwitch(" Showend", c.show_end);
    }
    return options.text();
}

std::string PrintArguments(const PrintChoice& c, const std::string& items) {
    std::string arguments;
    if (!c.heading.empty()) arguments += " Heading=" + QuoteUserText(c.heading);
    arguments += " " + items;
    // This heading belongs to converted data mixed into rows of dates, so it is left out unless
    // both choices are on, even if its text is filled.
    if (c.dates_across && c.mixed && !c.converted_heading.empty())
        arguments += " Convhead=" + QuoteUserText(c.converted_heading);
    if (!c.footnote.empty()) arguments += " Footnote=" + QuoteUserText(c.footnote);
    return arguments;
}

}  // namespace quorin::frontend::dialogs
