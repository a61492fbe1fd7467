// The open-bank list and the data source: ordering, temporary opening and lookup fan-out.
#include "lite/open_banks.h"

#include <algorithm>

#include <cstdlib>
#include <utility>

#include "lite/calendar.h"
#include "lite/comma_list.h"

namespace lite {

// getenv gives null for an unset variable, and a string must not be built from null.
std::string ApathFolders() {
    const char* folders = std::getenv("APATH");
    return folders ? folders : "";
}

BankList::BankList(std::string folders, std::int32_t locale)
    : folders_(std::move(folders)), locale_(locale) {}

BankList::~BankList() {
    CloseAll();
}

// The list keeps ownership: the pointer is good until that bank is closed. Null for an index out
// of range, which SetSearched and CloseAt rely on as their range check.
BankFile* BankList::At(std::int32_t index) const {
    if (index < 0 || index >= Count()) return nullptr;
    return banks_[static_cast<std::size_t>(index)].get();
}

// Goes from the front and ignores case, so the match nearest the front wins; -1 when there is
// none.
std::int32_t BankList::FindByPath(std::string_view path) const {
    for (std::int32_t i = 0; i < Count(); ++i) {
        if (EqualNoCase(At(i)->Path(), path)) return i;
    }
    return -1;
}

std::int32_t BankList::FindByName(std::string_view name) const {
    for (std::int32_t i = 0; i < Count(); ++i) {
        if (EqualNoCase(At(i)->Name(), name)) return i;
    }
    return -1;
}

// A path match beats a name match, even when the bank with that name stands further to the front.
std::int32_t BankList::Find(std::string_view text) const {
    const std::int32_t by_path = FindByPath(text);
    return by_path >= 0 ? by_path : FindByName(text);
}

// Keeps paths and names unique in the list. A path that is already open is not opened twice: its
// bank takes the new searched flag and moves to the front, provided the name given is empty or its
// own.
bool BankList::OpenBank(std::string_view path, std::string_view name, bool searched) {
    const std::int32_t p = FindByPath(path);
    if (p >= 0 || FindByName(name) >= 0) {
        if (p < 0) return false;  // the name belongs to another file
        if (!name.empty() && !EqualNoCase(At(p)->Name(), name)) return false;
        At(p)->SetSearched(searched);
        return MoveToFront(p);
    }
    // The bank enters the list only after it has opened, so a failure leaves the list as it was.
    auto bank = std::make_unique<BankFile>(path, name, searched, locale_);
    if (!bank->Open()) return false;
    banks_.insert(banks_.begin(), std::move(bank));
    return true;
}

// Moves the owner and not the bank, so pointers from At stay good while indexes change: with A, B,
// C and index 2 the order becomes C, A, B.
bool BankList::MoveToFront(std::int32_t index) {
    if (index < 0 || index >= Count()) return false;
    auto bank = std::move(banks_[static_cast<std::size_t>(index)]);
    banks_.erase(banks_.begin() + index);
    banks_.insert(banks_.begin(), std::move(bank));
    return true;
}

bool BankList::SetSearched(std::int32_t index, bool searched) {
    BankFile* bank = At(index);
    if (!bank) return false;
    bank->SetSearched(searched);
    return true;
}

// The bank leaves the list even when Close reports a failure; the result tells only how Close
// went. CloseAll needs this for its loop to end.
bool BankList::CloseAt(std::int32_t index) {
    BankFile* bank = At(index);
    if (!bank) return false;
    const bool was_open = bank->Close();
    banks_.erase(banks_.begin() + index);
    return was_open;
}

bool BankList::CloseByName(std::string_view name) {
    const std::int32_t index = FindByName(name);
    return index >= 0 && CloseAt(index);
}

bool BankList::CloseAll() {
    bool all = true;
    // CloseAt stands before the && so that it runs even after an earlier failure; the other way
    // round, the loop would stop closing and not end.
    while (Count() > 0)
        all = CloseAt(0) && all;
    return all;
}

// Takes away what OpenNamedBanks put at the front. It stops at an empty list, so a larger n does
// no harm.
void BankList::CloseFirst(std::int32_t n) {
    for (std::int32_t i = 0; i < n && Count() > 0; ++i)
        CloseAt(0);
}

// Returns 1 only for a bank newly put at the front. One already open gives 0 and keeps its place,
// so closing the temporary banks cannot hit a bank the user opened. A name without a bank part, or
// a bank not found along the folders, gives 0 too.
std::int32_t BankList::OpenNamedBank(std::string_view name) {
    const QualifiedName q = QualifiedName::Split(name);
    if (q.bank.empty() || Find(q.bank) >= 0) return 0;
    BankPath path(q.bank);
    if (!path.Locate("BNK", folders_)) return 0;
    return OpenBank(path.Path(), q.bank, false) ? 1 : 0;
}

// Each newly opened bank goes to the front, so the result n means that the first n banks are
// temporary. A bank named twice counts once, as the second time it is already open.
std::int32_t BankList::OpenNamedBanks(std::string_view list) {
    std::int32_t opened = 0;
    const std::int32_t count = ListCount(list);
    for (std::int32_t i = 0; i < count; ++i)
        opened += OpenNamedBank(ListItem(list, i));
    return opened;
}

std::int32_t BankList::OpenNamedBanks(std::span<const std::string> names) {
    std::int32_t opened = 0;
    for (const std::string& name : names)
        opened += OpenNamedBank(name);
    return opened;
}

// Opens the banks the name asks for, puts the question to each bank from the front until one
// answers true, then closes the temporary ones. These are closed by position, so read must not
// open, close or reorder banks.
template <typename Read>
bool BankList::FanOut(std::string_view name, Read read) {
    const std::int32_t opened = OpenNamedBanks(name);
    bool found = false;
    for (std::int32_t i = 0; i < Count() && !found; ++i)
        found = read(*At(i));
    CloseFirst(opened);
    return found;
}

bool BankList::FindObjectHeader(std::string_view name, std::uint8_t type, ObjectEntry& entry) {
    return FanOut(name, [&](BankFile& bank) { return bank.FindObjectHeader(name, type, entry); });
}

bool BankList::ReadDocument(std::string_view name, std::uint8_t type, ObjectEntry& entry) {
    return FanOut(name, [&](BankFile& bank) { return bank.ReadDocument(name, type, entry); });
}

// The lambda keeps each bank's answer and stops at the first one above 0. With no hit the result
// is the last bank's answer, or 0 for an empty list.
std::int32_t BankList::ReadSeriesFrequency(std::string_view name) {
    std::int32_t frequency = 0;
    FanOut(name, [&](BankFile& bank) {
        frequency = bank.ReadSeriesFrequency(name);
        return frequency > 0;
    });
    return frequency;
}

bool BankList::ReadList(std::string_view name, ObjectEntry& entry) {
    return FanOut(name, [&](BankFile& bank) { return bank.ReadList(name, entry); });
}

bool BankList::ReadMatrix(std::string_view name, ObjectEntry& entry) {
    return FanOut(name, [&](BankFile& bank) { return bank.ReadMatrix(name, entry); });
}

bool BankList::ReadSeriesHeader(std::string_view name, ObjectEntry& entry) {
    return FanOut(name, [&](BankFile& bank) { return bank.ReadSeriesHeader(name, entry); });
}

bool BankList::ReadSeriesData(std::string_view name, std::int32_t frequency, std::int32_t from,
                              std::int32_t to, ObjectEntry& entry, std::span<double> out) {
    return FanOut(name, [&](BankFile& bank) {
        return bank.ReadSeriesData(name, frequency, from, to, entry, out);
    });
}

bool BankList::ReadStructure(std::string_view name, ObjectEntry& entry) {
    return FanOut(name, [&](BankFile& bank) { return bank.ReadStructure(name, entry); });
}

void BankList::ReadSeriesBlock(std::string_view names, std::int32_t frequency, std::int32_t from,
                               std::int32_t to, std::span<double> block, std::int32_t first_row,
                               std::span<std::uint8_t> found) {
    // A reversed range or a negative row ends the call with the flags untouched, so these names
    // still count as not found.
    if (to < from || first_row < 0) return;
    // Widened to 64 bits before subtracting, since the distance between two 32-bit numbers may not
    // fit into 32 bits. From 10 to 13 gives 4 values.
    const std::size_t width = static_cast<std::size_t>(static_cast<std::int64_t>(to) - from + 1);
    const std::int32_t count = ListCount(names);
    for (std::int32_t i = 0; i < count && static_cast<std::size_t>(i) < found.size(); ++i) {
        // A flag already set means that the row was filled before, by the web session in
        // LoadSeries; reading again would overwrite it.
        if (found[static_cast<std::size_t>(i)] != 0) continue;
        // With first_row 2, i 1 and width 4 the row starts at 12 and takes 12 to 15, so the block
        // needs at least 16 values.
        const std::size_t start =
            (static_cast<std::size_t>(first_row) + static_cast<std::size_t>(i)) * width;
        // Later rows start further on, so once one does not fit none will; their flags stay 0.
        if (start + width > block.size()) break;
        ObjectEntry entry;
        // Each name is a lookup of its own, with its own banks opened and closed around it.
        found[static_cast<std::size_t>(i)] = ReadSeriesData(ListItem(names, i), frequency, from, to,
                                                            entry, block.subspan(start, width))
                                                 ? 1
                                                 : 0;
    }
}

// ---- DataSource --------------------------------------------------------------------------

DataSource::DataSource(std::string folders, std::int32_t locale)
    : banks_(std::move(folders), locale) {}

DataSource::~DataSource() {
    banks_.CloseAll();
}

// The old session ends before the login is tried, so a failed login leaves none. The new one is
// held locally until it reports itself linked, which is why IsLinked needs to test only the
// pointer.
bool DataSource::Link(std::string_view agent, std::string_view user, std::string_view password,
                      std::string_view billing) {
    if (!Unlink()) return false;
    auto session = std::make_unique<WebSession>(std::string(agent), std::string(user),
                                                std::string(password), std::string(billing));
    if (!session->Linked()) return false;
    web_ = std::move(session);
    return true;
}

bool DataSource::Unlink() {
    // Has to come before the reset, as the call needs the session. Without a session there is
    // nothing to do and the result is still true.
    if (web_) web_->CloseBank("*");
    web_.reset();
    return true;
}

// The web session goes first and marks the rows it filled; the local banks then try only the names
// still unmarked. What neither source filled makes up the result.
std::string DataSource::LoadSeries(std::string_view names, std::int32_t frequency,
                                   std::int32_t from, std::int32_t to, std::span<double> block,
                                   std::int32_t first_row) {
    const std::int32_t count = ListCount(names);
    if (count == 0) return {};
    std::vector<std::uint8_t> found(static_cast<std::size_t>(count), 0);
    // The same conditions as in ReadSeriesBlock; they keep the width positive and the row number
    // fit for the unsigned conversion.
    if (UsesWeb() && to >= from && first_row >= 0) {
        const std::size_t width =
            static_cast<std::size_t>(static_cast<std::int64_t>(to) - from + 1);
        std::vector<double> values;
        std::vector<std::uint8_t> web_found;
        web_->Observations(names, frequency, from, to, values, web_found);
        for (std::size_t i = 0; i < web_found.size(); ++i) {
            // The session's values start at row 0, the block's at first_row. With width 4,
            // first_row 2 and i 1, values 4 to 7 go to 12 to 15 in the block.
            const std::size_t start = (static_cast<std::size_t>(first_row) + i) * width;
            // A row beyond the block's end is not copied and stays unmarked, so it counts as
            // missing.
            if (!web_found[i] || start + width > block.size()) continue;
            std::copy_n(values.begin() + static_cast<std::ptrdiff_t>(i * width), width,
                        block.begin() + static_cast<std::ptrdiff_t>(start));
            found[i] = 1;
        }
    }
    if (UsesLocal()) banks_.ReadSeriesBlock(names, frequency, from, to, block, first_row, found);
    // With the flag at 0 the text is empty whether or not all names were found.
    if (!crucial_) return {};
    std::string missing;
    for (std::int32_t i = 0; i < count; ++i) {
        if (found[static_cast<std::size_t>(i)]) continue;
        if (!missing.empty()) missing += ',';
        missing += ListItem(names, i);
    }
    return missing;
}

// True means an empty list of missing names. With the crucial flag at 0 that holds for a name not
// found as well, so the flag must be set for the result to tell.
bool DataSource::LoadOneSeries(std::string_view name, std::int32_t frequency, std::int32_t from,
                               std::int32_t to, std::span<double> row) {
    return LoadSeries(name, frequency, from, to, row, 0).empty();
}

// Tries the cheapest source first: a suffix after the last dot that gives an accepted code settles
// it without any lookup. Otherwise the web session and then the local banks are asked, and 0 means
// that none knew the series.
std::int32_t DataSource::SeriesFrequency(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    if (dot != std::string_view::npos) {
        const std::string suffix = TrimBlanks(name.substr(dot + 1));
        if (!suffix.empty()) {
            const std::int32_t code = ParseFrequency(suffix);
            // Integer division keeps the hundreds, so 100 to 399, 600 to 699 and 800 to 899 are
            // accepted. Any other code counts as no frequency, and the lookups follow.
            switch (code / 100) {
                case 1:
                case 2:
                case 3:
                case 6:
                case 8:
                    return code;
                default:
                    break;
            }
        }
    }
    if (UsesWeb()) {
        const std::int32_t frequency = web_->Frequency(name);
        if (frequency > 0) return frequency;
    }
    if (UsesLocal()) {
        const std::int32_t frequency = banks_.ReadSeriesFrequency(name);
        if (frequency > 0) return frequency;
    }
    return 0;
}

// The local banks are asked only when the web session is not in use or has no header for the name.
bool DataSource::SeriesHeader(std::string_view name, ObjectEntry& entry) {
    if (UsesWeb() && web_->Header(name, entry)) return true;
    return UsesLocal() && banks_.ReadSeriesHeader(name, entry);
}

// Lists come from the local banks alone. An empty text can mean a list not found, an empty list or
// a search mode that leaves the local banks out.
std::string DataSource::ListText(std::string_view name) {
    ObjectEntry entry;
    if (!UsesLocal() || !banks_.ReadList(name, entry)) return {};
    return entry.text;
}

}  // namespace lite
