// The walk of a bank's index between two bounds, in key order, and the tests of each key.
#include "lite/bank_scanner.h"

#include "lite/calendar.h"
#include "lite/comma_list.h"

namespace lite {

namespace {

// The character that sorts after every name character: the upper bound of "*" and "?".
constexpr char Highest = static_cast<char>(173);

// `text` equals `pattern` where "?" stands for any one character (same length).
bool EqualWithAny(std::string_view text, std::string_view pattern) {
    if (text.size() != pattern.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (pattern[i] != '?' && pattern[i] != text[i]) return false;
    }
    return true;
}

// The day number of a daily period text, read as a first or a last period.
std::optional<std::int32_t> DayOf(std::string_view text, bool first) {
    const Period period("Daily Mon-Sun", text, first);
    const std::optional<DateTime> date = period.DateOfPeriod(true);
    if (!date) return std::nullopt;
    // Years are passed as offsets from 1900, so 2000 becomes 100. Matches converts update dates
    // the same way, which is what makes the two day numbers comparable.
    return DayNumber(date->year - 1900, date->month, date->day);
}

}  // namespace

// Both scans call this first. A block left in visited_ from an earlier scan would make the next
// walk take a sound node for a loop.
void BankScanner::Reset() {
    entry_.reset();
    keywords_.clear();
    mask_.clear();
    lower_.clear();
    upper_.clear();
    version_.clear();
    depth_ = 0;
    type_ = 0;
    result_.clear();
    maximum_ = 0;
    count_ = 0;
    range_ = wildcard_ = false;
    range_low_.clear();
    range_high_.clear();
    head_.clear();
    tail_.clear();
    date_from_.reset();
    date_to_.reset();
    damaged_ = false;
    visited_.clear();
}

std::string BankScanner::Scan(std::string_view version, std::string_view mask,
                              std::string_view keys, std::string_view date1, std::string_view date2,
                              std::int32_t type, std::int32_t maximum) {
    Reset();
    // A blank is not a separator, so "sky blue,red" gives the two keywords "SKY BLUE" and "RED".
    const WordSplitter words(UpperCase(TrimBlanks(keys)), ",\r\n\t");
    for (std::int32_t i = 0; i < words.Count(); ++i) {
        const std::string word = TrimBlanks(words.Piece(i));
        if (!word.empty()) keywords_.push_back(word);
    }
    mask_ = UpperCase(TrimBlanks(mask));
    if (mask_.empty()) mask_.assign(1, '*');
    maximum_ = maximum;
    type_ = type;
    version_ = UpperCase(TrimBlanks(version));

    // The first dash makes the mask a range: "A-M" has both ends, "-M" is open below and "A-" open
    // above.
    const std::size_t dash = mask_.find('-');
    range_ = dash != std::string::npos;
    if (range_) {
        range_low_ = TrimBlanks(mask_.substr(0, dash));
        range_high_ = TrimBlanks(mask_.substr(dash + 1));
    }
    const std::size_t star = mask_.find('*');
    wildcard_ = star != std::string::npos;
    if (wildcard_) {
        head_ = TrimBlanks(mask_.substr(0, star));
        tail_ = TrimBlanks(mask_.substr(star + 1));
    }
    if (range_) {
        // An open end gets a bound at the extreme of the key order, so Walk always has two bounds
        // to compare with.
        lower_ = range_low_.empty() ? std::string(1, '\0') : range_low_;
        upper_ = range_high_.empty() ? std::string(1, Highest) : range_high_;
    } else {
        // The bounds only narrow the walk and MatchName makes the final choice. "GD*Q" walks from
        // "GD" up to "GD", Highest, "Q", which takes in GDP.Q's kind of key such as "GDPQ" but
        // also "GDPX", rejected later.
        lower_ = mask_.substr(0, mask_.find_first_of("*?"));
        upper_ = mask_;
        for (char& c : upper_)
            if (c == '*' || c == '?') c = Highest;
    }

    // A date bound that is no daily period lets nothing through.
    const std::string from = UpperCase(TrimBlanks(date1));
    const std::string to = UpperCase(TrimBlanks(date2));
    if (!from.empty()) {
        date_from_ = DayOf(from, true);
        if (!date_from_) return {};
    }
    if (!to.empty()) {
        date_to_ = DayOf(to, false);
        if (!date_to_) return {};
    }

    // The bank's top index holds the versions, and the data link of a version key is the root of
    // that version's own index. A result of 0 means there is nothing to walk.
    const std::int32_t root = bank_.SearchIndex(bank_.IndexRoot(), version_, TypeVersion);
    if (root <= 0) return {};
    // The return value is not needed: keys collected before the walk stopped are still returned,
    // and damaged_ records whether damage stopped it.
    Walk(root);
    return result_;
}

std::string BankScanner::ScanVersions(std::int32_t maximum) {
    Reset();
    mask_.assign(1, '*');
    wildcard_ = true;
    upper_ = std::string(1, Highest);
    maximum_ = maximum;
    type_ = TypeVersion;
    // This walks the top index itself. Reset left lower_ empty, so the walk starts at the first
    // key.
    Walk(bank_.IndexRoot());
    return result_;
}

// Visits a subtree in key order. False ends the whole walk, through the maximum or through damage,
// so depth_ is only counted back down on the paths that return true.
bool BankScanner::Walk(std::int32_t block) {
    if (count_ >= maximum_) return false;  // nothing more can be taken
    // Each block may be entered once, so a link back to an earlier node ends the walk instead of
    // repeating it. The depth limit also bounds the recursion.
    if (++depth_ > MaxDepth || !visited_.insert(block).second ||
        static_cast<std::int64_t>(visited_.size()) > bank_.BlockCount()) {
        damaged_ = true;
        return false;
    }
    IndexNode node;
    if (!bank_.ReadIndexNode(block, node)) {
        damaged_ = true;
        return false;
    }
    const std::int32_t n = node.count;
    if (n == 0) {
        // A node without keys can only lead on through its one child.
        if (node.children[0] > 0 && !Walk(node.children[0])) return false;
        --depth_;
        return true;
    }
    // Keys and children are numbered from 1 here: child(k) holds the keys before key(k) and
    // child(k + 1) those after it.
    auto key = [&node](std::int32_t k) -> const std::string& {
        return node.keys[static_cast<std::size_t>(k - 1)];
    };
    auto child = [&node](std::int32_t k) { return node.children[static_cast<std::size_t>(k - 1)]; };

    // p becomes the first key not below the lower bound, or n when every key is below it. With
    // keys B, D, F, a lower bound of C gives 2 and Z gives 3.
    std::int32_t p = n;
    if (CompareKeys(lower_, key(n)) <= 0) {
        p = 1;
        while (p < n && CompareKeys(key(p), lower_) < 0)
            ++p;
    }
    // When key(p) equals the lower bound, everything in the child before it is too small, so that
    // child is skipped.
    if (CompareKeys(lower_, key(p)) < 0 && child(p) > 0 && !Walk(child(p))) return false;

    // q becomes the last key not above the upper bound. If key(p) is already above it, q stays at
    // p - 1 and the loop below does not run.
    std::int32_t q = p - 1;
    if (CompareKeys(upper_, key(p)) >= 0) {
        q = n;
        while (q > p && CompareKeys(key(q), upper_) > 0)
            --q;
    }
    for (std::int32_t k = p; k <= q; ++k) {
        if (count_ >= maximum_) break;
        // When all keys lie below the lower bound, key(p) does too, and it is MatchName that keeps
        // it out of the result.
        if (Matches(key(k), node.types[static_cast<std::size_t>(k - 1)],
                    node.links[static_cast<std::size_t>(k - 1)])) {
            if (count_ > 0) result_ += ',';
            result_ += key(k);
            ++count_;
        }
        // Going down only after key(k) was handled keeps the result in key order. The child after
        // key(q) may reach past the upper bound, and its own walk cuts it there.
        if (child(k + 1) > 0 && !Walk(child(k + 1))) return false;
    }
    --depth_;
    return true;
}

bool BankScanner::MatchName(const std::string& key) const {
    if (range_) {
        // Both ends are inclusive and compared as whole keys: "A-M" accepts "M" but not "MA",
        // which sorts after it.
        if (!range_low_.empty() && CompareKeys(key, range_low_) < 0) return false;
        if (!range_high_.empty() && CompareKeys(key, range_high_) > 0) return false;
        return true;
    }
    if (!wildcard_) return EqualWithAny(key, mask_);
    if (!head_.empty() && (key.size() < head_.size() ||
                           !EqualWithAny(std::string_view(key).substr(0, head_.size()), head_)))
        return false;
    if (!tail_.empty() &&
        (key.size() < tail_.size() ||
         !EqualWithAny(std::string_view(key).substr(key.size() - tail_.size()), tail_)))
        return false;
    return true;
}

bool BankScanner::Matches(const std::string& key, std::uint8_t type, std::int32_t link) {
    // A key without a data link leads to no record, so it is not listed.
    if (link == 0) return false;
    if (type_ != AnyType && type != type_) return false;
    if (!MatchName(key)) return false;
    if (type_ == TypeVersion) return true;
    // The record is read only when a keyword or date asks for it; a scan by name and type needs
    // the index alone.
    if (keywords_.empty() && !date_from_ && !date_to_) return true;
    if (!entry_) entry_.emplace();
    *entry_ = ObjectEntry{};
    // An unreadable header drops this key only, and the walk goes on.
    if (!bank_.ReadHeaderAt(link, *entry_)) return false;
    const std::string caption = UpperCase(entry_->caption);
    // Every keyword must occur somewhere in the caption, also inside a longer word: "RED" is found
    // in "CREDIT".
    for (const std::string& word : keywords_) {
        if (caption.find(word) == std::string::npos) return false;
    }
    const DateTime& d = entry_->updated;
    // The time of day is left out, so an object updated at any hour of either bounding day passes.
    const std::int32_t day = DayNumber(d.year - 1900, d.month, d.day);
    if (date_from_ && day < *date_from_) return false;
    if (date_to_ && day > *date_to_) return false;
    return true;
}

}  // namespace lite
