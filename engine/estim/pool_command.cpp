// POOL: see pool_command.h.
#include "estim/pool_command.h"
#include "estim/equation_commands.h"

#include <algorithm>
#include <cassert>
#include <cctype>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "banks/bank_format.h"
#include "banks/equation_bodies.h"
#include "banks/object_bodies.h"
#include "banks/targets.h"
#include "estim/equation_display.h"
#include "estim/equation_terms.h"
#include "estim/equation_workspace.h"
#include "estim/estimation_notices.h"
#include "estim/estimation_results.h"
#include "estim/fit_data.h"
#include "estim/fit_options.h"
#include "estim/pool_estimate.h"
#include "estim/regression_statistics.h"
#include "kernel/command_state.h"
#include "kernel/dates.h"
#include "kernel/engine_base.h"
#include "kernel/evaluator.h"
#include "kernel/expression_text.h"
#include "kernel/expressions.h"
#include "kernel/messages.h"
#include "kernel/missing_values.h"
#include "kernel/number_text.h"
#include "kernel/object_lists.h"
#include "kernel/option_readers.h"
#include "kernel/options.h"
#include "kernel/output.h"
#include "kernel/scanner.h"
#include "kernel/series_loading.h"
#include "kernel/series_pool.h"
#include "kernel/session.h"
#include "kernel/settings.h"
#include "kernel/texts.h"

namespace quorin {

// DefinePoolOptions ties these fields to their option names. RunPoolCommand takes a copy once the
// options are parsed, and the steps after it work from that copy.
pool_options_type PoolOptions;

namespace {

// Kernel calls tell of failure through CommandStatus rather than by a return value. That is why
// nearly every step here is followed by this test, and why a loop over items carries it in its
// condition.
bool Ok() {
    return CommandStatus == 1;
}

// A LIST reference inside the pooled equation text: a backslash and the list's number.
constexpr char ListMarker = '\\';
// The fixed width keeps a marker apart from digits that follow it: list 7 followed by a 2 reads
// \00072 and is still list 7. It also bounds the list numbers to four digits, which Marker relies
// on when it pads with zeros.
constexpr std::size_t MarkerDigits = 4;

std::string Marker(std::size_t list) {
    std::string digits = std::to_string(list);
    return std::string(1, ListMarker) + std::string(MarkerDigits - digits.size(), '0') + digits;
}

// The text with each LIST reference replaced by what the list gives: its current item or
// its name.
std::string ExpandSpecText(const pool_type& pool, std::string_view text, bool names) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != ListMarker || i + MarkerDigits >= text.size() + 1) {
            out += text[i];
            continue;
        }
        const std::size_t list = std::stoul(std::string(text.substr(i + 1, MarkerDigits)));
        const pool_list& l = pool.lists[list];
        // With names false, current must already hold the item of the cross-section being
        // expanded, which ExpandCrossSections sees to. LOG(\0001) becomes LOG(USGDP) when list 1
        // stands at USGDP, and shows the list's own name when names is true.
        out += names ? std::string(TrimRightName(l.name)) : l.current;
        i += MarkerDigits;
    }
    return out;
}

bool NameChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '$' || c == '#' ||
           c == '%' || c == '@';
}

// What the parse learns but cannot yet turn into list numbers. The lists are registered only after
// the parse's own target list is gone, so names are held here until RegisterPoolLists.
struct parsed_names {
    object_name_type equations;
    object_name_type nlhs;
    // The group lists by their item: a term's index, or the constant, seasonal or AR part.
    std::vector<std::pair<std::int32_t, object_name_type>> groups;
    std::set<std::string> series;  // the names the pooled equation reads as series
};

// The pool's number of the LIST of that name, registered on first use.
std::int32_t ListNumber(pool_type& pool, const object_name_type& name) {
    target_node* node = nullptr;
    AddTarget(name.no_bank != 0 ? BlankName16 : name.bank, name.name, name.version, node, true,
              true, TypeList);
    // The target may be unusable for reasons already reported, so callers get -1 and test Ok() or
    // the sign before using the number as an index.
    if (node == nullptr || !Ok()) return -1;
    for (std::size_t i = 0; i < pool.lists.size(); ++i)
        if (pool.lists[i].node == node) return static_cast<std::int32_t>(i);
    pool_list list;
    list.node = node;
    list.name = name.name;
    // Lists are only ever appended. Markers and sharing groups store the position in this vector,
    // so reordering or removing an entry would make them point at the wrong LIST.
    pool.lists.push_back(list);
    return static_cast<std::int32_t>(pool.lists.size()) - 1;
}

std::int32_t ListNumber(pool_type& pool, std::string_view word) {
    object_name_type name;
    name.name = MakeName16(word);
    return ListNumber(pool, name);
}

// Every name the pooled equation reads as a series becomes a reference to the LIST of that
// name; functions (a name before "(") and numbers stay as they are.
std::string MarkListReferences(pool_type& pool, std::string_view text,
                               const std::set<std::string>& series) {
    std::string out;
    std::size_t i = 0;
    while (i < text.size() && Ok()) {
        const char c = text[i];
        if (!NameChar(c) || std::isdigit(static_cast<unsigned char>(c)) != 0) {
            // A number runs on through its digits, point and exponent.
            if (std::isdigit(static_cast<unsigned char>(c)) != 0) {
                // Without this loop the E3 of 2E3 would be taken for a name of its own.
                while (i < text.size() && (NameChar(text[i]) || text[i] == '.'))
                    out += text[i++];
                continue;
            }
            out += c;
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && NameChar(text[end]))
            ++end;
        std::string word(text.substr(i, end - i));
        std::string upper = word;
        for (char& u : upper)
            u = static_cast<char>(std::toupper(static_cast<unsigned char>(u)));
        // Only a parenthesis directly after the name marks a function, so LOG in LOG(X) stays even
        // if a series called LOG was also read.
        const bool call = end < text.size() && text[end] == '(';
        if (!call && series.count(upper) != 0) {
            const std::int32_t list = ListNumber(pool, upper);
            if (list < 0) return out;
            out += Marker(static_cast<std::size_t>(list));
        } else {
            out += word;
        }
        i = end;
    }
    return out;
}

std::string TermText(const equation_term_type& term) {
    return term.plain_name != 0 ? std::string(TrimRightName(term.name)) : term.text;
}

// Negative numbers stand for the parts that are not terms, so that zero and above can be a term's
// index. ArPart is the lowest valid one; ReadRightSide uses the number below it for answers that
// belong nowhere.
constexpr std::int32_t ConstantPart = -1;
constexpr std::int32_t SeasonalPart = -2;
constexpr std::int32_t ArPart = -3;

// The default case indexes pool.items, so this may be called with a term's number only once
// ParsePoolCommand has filled the items, which stand in the same order as the terms.
pool_sharing& SharingOf(pool_type& pool, std::int32_t part) {
    switch (part) {
        case ConstantPart:
            return pool.constant_sharing;
        case SeasonalPart:
            return pool.seasonal_sharing;
        case ArPart:
            return pool.ar_sharing;
        default:
            return pool.items[static_cast<std::size_t>(part)].sharing;
    }
}

// Coefficients come in three forms: one set per cross-section (multiple), one per group, or one
// for the whole pool. A yes to the first skips the question about groups, and a blank group name
// leaves the last form. The group's list number is filled in later by RegisterPoolLists.
void ReadSharing(pool_sharing& sharing, std::int32_t part, const char* multiple_key,
                 const char* group_key, parsed_names& names) {
    ReadYesNoOption(MakeKey8(multiple_key), sharing.multiple, false);
    if (!Ok() || sharing.multiple) return;
    object_name_type group;
    ReadObjectNameOption(MakeKey8(group_key), group, false);
    if (Ok() && !IsBlankName(group.name)) names.groups.emplace_back(part, group);
}

// Lag 0 is left out of the count, since an AR part starts at lag 1.
std::int32_t CountLags(const lag_set_type& set) {
    std::int32_t count = 0;
    for (std::int32_t j = 1; j <= OptionLagTop; ++j)
        if (LagIsSet(set, j)) ++count;
    return count;
}

// The dependent term: the equation name's series when the left side is left out.
void ReadDependentTerm(bool no_depend, parsed_names& names,
                       std::vector<equation_term_type>& terms) {
    if (no_depend) {
        NewTerm(terms, std::string(TrimRightName(names.equations.name)), nullptr);
        terms.back().first_lag = 0;
        return;
    }
    std::int32_t index = -1;
    ReadTermOption(MakeKey8("DEPEND"), nullptr, 0, nullptr, true, terms, true, index);
    if (!Ok()) return;
    if (terms.empty()) ReportCommandError("BADEXPRS");
}

// The right side's terms, CONSTANT and SEASONAL, each with its sharing; sharing is indexed
// by term.
void ReadRightSide(pool_type& pool, parsed_names& names, std::vector<equation_term_type>& terms,
                   std::vector<pool_sharing>& sharing) {
    static const Key8 choices[] = {MakeKey8("CONSTANT"), MakeKey8("SEASONAL")};
    int count = 0;
    while (Ok()) {
        bool flags[2] = {false, false};
        std::int32_t index = -1;
        // One call reads either a term, which sets index, or one of the two choice words, which
        // sets its flag. The sharing answers that follow then go to whichever of these was given.
        ReadTermOption(MakeKey8("RHSVBLE"), choices, 2, flags, true, terms, true, index);
        if (!Ok()) return;
        pool_sharing ignored;
        pool_sharing* target = &ignored;
        std::int32_t part = ArPart - 1;  // no part: a group list read and dropped
        if (flags[0]) {
            pool.constant = true;
            target = &pool.constant_sharing;
            part = ConstantPart;
        } else if (flags[1]) {
            pool.seasonal = true;
            target = &pool.seasonal_sharing;
            part = SeasonalPart;
        } else if (index >= 0) {
            target = &sharing[static_cast<std::size_t>(index)];
            part = index;
        }
        ReadSharing(*target, part, "MULTIPLE", "GROUPS", names);
        ++count;
        if (!Ok() || MoreItems(MakeKey8("VBLES"), count, TermLimit) != 0) break;
    }
}

void ReadArOption(pool_type& pool, parsed_names& names) {
    bool ar = false;
    ReadYesNoOption(MakeKey8("AR"), ar, false);
    if (!ar || !Ok()) return;
    ReadArmaLags(pool.ar_lags, true, false);
    // The iteration keeps its old and new coefficients for so many lags a group.
    if (Ok() && CountLags(pool.ar_lags) > PoolArLimit) {
        ReportCommandError("ARLIMIT");
        return;
    }
    if (Ok()) ReadSharing(pool.ar_sharing, ArPart, "MULTIAR", "ARGROUP", names);
}

// NORMAL: the normalised left side's name, "=" and its form, kept as text.
void ReadNormalization(pool_type& pool, parsed_names& names) {
    // After "NORMAL =" a LIST named Y or N is a name, not an answer.
    if (!ReadLeadOption(MakeKey8("NORMAL"))) return;
    pool.normalized = true;
    ReadObjectNameOption(MakeKey8("NLHS"), names.nlhs, true);
    if (!Ok()) return;
    if (!ExpectSymbol('=', MakeKey8("NOEQUALS"))) return;
    expr_node_type* code = nullptr;
    text_type quoted = nullptr;
    // The recorder has to exist before the expression is read, as it collects the text during that
    // read. The code compiled here is not used: each cross-section compiles the form again with
    // its own list items.
    ExpressionTextRecorder recorder;
    ReadExpressionOption(MakeKey8("NFORM"), code, quoted, 0, 0);
    pool.nform = recorder.Text();
}

void ParsePoolCommand(pool_type& pool, parsed_names& names) {
    ReadName16Option(MakeKey8("POOLNAME"), pool.pool_name, true);
    if (!Ok()) return;
    ReadObjectNameOption(MakeKey8("EQNAMES"), names.equations, true);
    if (!Ok()) return;
    if (!ObjectNameEndsCleanly()) return;
    EnsureToken();
    const std::uint8_t kind = tokenBuffer.kind;
    // The kind of the next token settles how the equation begins: left side left out, left side
    // given, or an error.
    const bool no_depend = LeftSideLeftOut(kind);
    if (!no_depend && !BeginsLeftSide(kind)) {
        ReportCommandError("BADEXPRS");
        return;
    }
    std::vector<equation_term_type> terms;
    ReadDependentTerm(no_depend, names, terms);
    if (!no_depend && !Ok()) return;
    const bool items = RightSideFollows();
    bool norhs = false;
    if (items && Ok()) ReadYesNoOption(MakeKey8("NORHS"), norhs, false);
    // The vector is indexed by term number, and the dependent variable is term 0, so it has one
    // place more than TermLimit. Its full size is set up front because ReadRightSide writes by
    // index.
    std::vector<pool_sharing> sharing(TermLimit + 1);
    if (items && !norhs && Ok() && !AtLineOrCommandEnd())
        ReadRightSide(pool, names, terms, sharing);
    if (!Ok()) return;
    ReadArOption(pool, names);
    if (!Ok()) return;
    ReadNormalization(pool, names);
    if (!Ok()) return;
    for (std::size_t i = 0; i < terms.size(); ++i) {
        pool_item item;
        item.term = terms[i];
        // This code was compiled with LIST names standing in as series, so it is of no use for
        // estimating. The text and lags are what is kept, and ExpandCrossSections compiles the
        // real expressions.
        item.term.code = nullptr;
        item.term.link = nullptr;
        item.text = TermText(terms[i]);
        item.sharing = sharing[i];
        pool.items.push_back(std::move(item));
    }
    // The empty text is a signal to RegisterPoolLists, which puts the marker of the equation list
    // in its place.
    if (no_depend) pool.items[0].text.clear();
}

// Names that the terms were compiled with as series: the LIST references.
void CollectSeriesNames(parsed_names& names) {
    for (const target_node* node : TargetsInOrder(ObjectTypeSeries, true, true))
        names.series.insert(std::string(TrimRightName(TargetKeyName(node->key))));
}

// After the parse: the lists registered and the texts marked.
void RegisterPoolLists(pool_type& pool, parsed_names& names) {
    pool.equation_list = ListNumber(pool, names.equations);
    if (!Ok()) return;
    for (std::size_t i = 0; i < pool.items.size() && Ok(); ++i)
        pool.items[i].text = i == 0 && pool.items[0].text.empty()
                                 ? Marker(static_cast<std::size_t>(pool.equation_list))
                                 : MarkListReferences(pool, pool.items[i].text, names.series);
    if (!Ok()) return;
    // A left side that is exactly one marker is a plain LIST reference, so \0003 gives list 3 as
    // the left-hand list. Anything longer, such as LOG(\0003), is an expression and makes the
    // equation normalized.
    const std::string& dependent = pool.items[0].text;
    if (dependent.size() == MarkerDigits + 1 && dependent[0] == ListMarker)
        pool.nlhs_list = std::stoi(dependent.substr(1));
    else
        pool.normalized = true;
    // An NLHS name given with NORMAL replaces the list found from the dependent text.
    if (!IsBlankName(names.nlhs.name)) pool.nlhs_list = ListNumber(pool, names.nlhs);
    if (!pool.nform.empty()) pool.nform = MarkListReferences(pool, pool.nform, names.series);
    // The test on part drops groups that were read for no part at all, for which SharingOf has no
    // target.
    for (const auto& [part, name] : names.groups)
        if (Ok() && part >= ArPart) SharingOf(pool, part).group = ListNumber(pool, name);
}

void CrossSectionTraceLine(std::int32_t number, std::int32_t width, std::string_view text) {
    ReportMessage("INDENT");
    OutputInteger(number, width);
    OutputString(". ");
    OutputString(text);
}

// Reads the text of each LIST and checks that they agree in length. The equation list sets the
// number of cross-sections n, and item i of each list belongs to cross-section i, so one list of
// another length makes the whole command fail.
void PreparePoolLists(pool_type& pool, const pool_settings& o) {
    LocateAllTargets();
    if (!Ok()) return;
    for (pool_list& list : pool.lists) {
        text_type text = nullptr;
        ReadList(*list.node, text, false);
        if (!Ok()) return;
        list.text = text != nullptr ? TextToString(text) : std::string();
        list.count = CountPoolListItems(list.text);
    }
    pool.n = pool.lists[static_cast<std::size_t>(pool.equation_list)].count;
    if (o.TRACE) {
        ReportMessage("PLNCROSS");
        OutputInteger(pool.n, 0);
        EndOutputLine();
    }
    // The error waits until the loop is done, so that the user sees each list of the wrong length
    // in one run.
    bool bad = false;
    for (const pool_list& list : pool.lists) {
        if (list.count == pool.n) continue;
        bad = true;
        ReportMessage("PLBADLST");
        OutputTargetEntry(*list.node);
        ReportMessage("PLBADLST");
        OutputInteger(list.count, 0);
        ReportMessage("PLBADLST");
        OutputInteger(pool.n, 0);
        EndOutputLine();
        ReportMessage("INDENT");
        OutputString(list.text);
        EndOutputLine();
    }
    if (bad) {
        ReportCommandError("POOL");
        return;
    }
    for (std::int32_t j = 1; j <= OptionLagTop; ++j)
        if (LagIsSet(pool.ar_lags, j)) {
            // The lags are visited upwards, so the list is in ascending order and the last one
            // stored is the largest.
            pool.ar_lag_list.push_back(j);
            pool.largest_ar = j;
        }
}

// The groups of a group list: the number of each cross-section's group, 1-based, in order of
// first appearance.
std::vector<std::int32_t> GroupNumbers(const pool_type& pool, std::int32_t list,
                                       std::int32_t& groups) {
    std::vector<std::string> seen;
    std::vector<std::int32_t> numbers;
    std::size_t cursor = 0;
    const std::string& text = pool.lists[static_cast<std::size_t>(list)].text;
    for (std::int32_t i = 0; i < pool.n; ++i) {
        const std::string item = NextListItem(text, cursor);
        auto found = std::find(seen.begin(), seen.end(), item);
        if (found == seen.end()) {
            seen.push_back(item);
            numbers.push_back(static_cast<std::int32_t>(seen.size()));
        } else {
            numbers.push_back(static_cast<std::int32_t>(found - seen.begin()) + 1);
        }
    }
    groups = static_cast<std::int32_t>(seen.size());
    return numbers;
}

// Assigns an item's block of size coefficients and moves total past it. For three sections, size 2
// and total 4: multiple starts them at 4, 6, 8 and leaves total 10; groups 1,1,2 give 4, 4, 6 and
// total 8; fully shared gives 4, 4, 4 and total 6.
void PlaceBlock(pool_type& pool, std::int32_t item, std::int32_t size, const pool_sharing& sharing,
                std::int32_t& total) {
    const auto column = static_cast<std::size_t>(item - 1);
    if (sharing.multiple) {
        for (pool_section& section : pool.sections) {
            section.index[column] = total;
            total += size;
        }
    } else if (sharing.group >= 0) {
        std::int32_t groups = 0;
        const std::vector<std::int32_t> numbers = GroupNumbers(pool, sharing.group, groups);
        for (std::size_t i = 0; i < pool.sections.size(); ++i)
            pool.sections[i].index[column] = total + (numbers[i] - 1) * size;
        total += size * groups;
    } else {
        for (pool_section& section : pool.sections)
            section.index[column] = total;
        total += size;
    }
}

// Gives each coefficient its place in the pooled vector: right-side terms, lags of the dependent
// variable, seasonal dummies, constant, then the AR part. Sections must exist before PlaceBlock
// can write into them, and an index left at -1 means that the item has no coefficients there.
void LayoutPoolCoefficients(pool_type& pool) {
    pool.sections.assign(static_cast<std::size_t>(pool.n), pool_section{});
    for (pool_section& section : pool.sections)
        section.index.fill(-1);
    pool.periods_per_year = std::max(PeriodsPerYearOf(Settings.session.frequency_code), 1);
    for (std::size_t j = 0; j < pool.items.size(); ++j)
        pool.items[j].lags = ItemLags(pool, j);
    std::int32_t total = 0;
    for (std::size_t j = 1; j < pool.items.size(); ++j) {
        const auto size = static_cast<std::int32_t>(ItemLags(pool, j).size());
        if (size > 0)
            PlaceBlock(pool, static_cast<std::int32_t>(j) + 1, size, pool.items[j].sharing, total);
    }
    const auto lagged = static_cast<std::int32_t>(ItemLags(pool, 0).size());
    if (lagged > 0) PlaceBlock(pool, 1, lagged, pool.items[0].sharing, total);
    // One period of the year has no dummy, so quarterly data take 3 coefficients. With one period
    // a year there are none, and the index stays -1.
    if (pool.seasonal && pool.periods_per_year > 1)
        PlaceBlock(pool, SeasonalItem(pool), pool.periods_per_year - 1, pool.seasonal_sharing,
                   total);
    if (pool.constant) PlaceBlock(pool, ConstantItem(pool), 1, pool.constant_sharing, total);
    // s counts the coefficients before the AR part and p counts them all, so the AR block, when
    // there is one, fills the places from s up to p - 1.
    pool.s = total;
    if (pool.largest_ar > 0)
        PlaceBlock(pool, ArItem(pool), static_cast<std::int32_t>(pool.ar_lag_list.size()),
                   pool.ar_sharing, total);
    pool.p = total;
}

// The cases are tested in the same order as in PlaceBlock, so the trace tells the form that the
// layout really used.
void TraceSharing(const pool_type& pool, const pool_sharing& sharing, const char* multiple,
                  const char* group, const char* one) {
    // A text without a closing colon ends its line itself.
    if (sharing.multiple) {
        ReportMessage(multiple);
        if (std::string_view(multiple) == "MULTINCL") EndOutputLine();
    } else if (sharing.group >= 0) {
        ReportMessage(group);
        OutputTargetEntry(*pool.lists[static_cast<std::size_t>(sharing.group)].node);
        EndOutputLine();
    } else {
        ReportMessage(one);
    }
}

void TracePoolSpecification(const pool_type& pool) {
    ReportMessage("PLTINFO");
    OutputString(TrimRightName(pool.pool_name));
    EndOutputLine();
    ReportMessage("PLTNCOEF");
    OutputInteger(pool.p, 0);
    EndOutputLine();
    ReportMessage("PLTLEQNS");
    OutputTargetEntry(*pool.lists[static_cast<std::size_t>(pool.equation_list)].node);
    EndOutputLine();
    ReportMessage("PLTDVEXP");
    OutputString(ExpandSpecText(pool, pool.items[0].text, true));
    EndOutputLine();
    const std::pair<const char*, std::pair<bool, const pool_sharing*>> dummies[] = {
        {"CONSTANT", {pool.constant, &pool.constant_sharing}},
        {"SEASONAL", {pool.seasonal, &pool.seasonal_sharing}}};
    for (const auto& [word, given] : dummies) {
        ReportMessage("INDENT");
        OutputString(word);
        if (!given.first) {
            ReportMessage("NOTINCL");
        } else {
            TraceSharing(pool, *given.second, "MULTINCL", "GRPINCL", "ONEINCL");
        }
    }
    // An equation can be normalized without a form: this happens when its left side is an
    // expression and no NORMAL was given. It then gets a message of its own in place of the form.
    if (pool.normalized) {
        if (!pool.nform.empty()) {
            ReportMessage("PLTNORMF");
            if (pool.nlhs_list >= 0)
                OutputTargetEntry(*pool.lists[static_cast<std::size_t>(pool.nlhs_list)].node);
            OutputString(" " + ExpandSpecText(pool, pool.nform, true));
        } else {
            ReportMessage("PLTNONRM");
        }
        if (!pool.nform.empty()) EndOutputLine();
    }
    ReportMessage("PLTNVBLE");
    OutputInteger(static_cast<std::int64_t>(pool.items.size()), 0);
    EndOutputLine();
    ReportMessage("PLTVLIST");
    EndOutputLine();
    for (std::size_t j = 0; j < pool.items.size(); ++j) {
        CrossSectionTraceLine(static_cast<std::int32_t>(j) + 1, 7,
                              ExpandSpecText(pool, pool.items[j].text, true));
        const std::vector<std::int32_t> lags = ItemLags(pool, j);
        if (j == 0) {
            ReportMessage("PLDEPEND");
            if (!lags.empty()) ReportMessage("INDENT");
        }
        if (!lags.empty()) {
            ReportMessage(lags.size() == 1 ? "PLLAG1" : "PLLAG2");
            for (std::int32_t lag : lags)
                OutputInteger(lag, 3);
        }
        if (j != 0 || !lags.empty()) EndOutputLine();
        if (!lags.empty()) {
            ReportMessage("INDENT");
            TraceSharing(pool, pool.items[j].sharing, "PLTMULVB", "PLTGRPVB", "PLTONEVB");
        }
    }
}

// A term with no lag set gives 0 both here and in HighestLag, so it reads the current period only.
std::int32_t LowestLag(const equation_term_type& term) {
    for (std::int32_t j = 0; j <= OptionLagTop; ++j)
        if (LagIsSet(term.lags, j)) return j;
    return 0;
}

std::int32_t HighestLag(const equation_term_type& term) {
    std::int32_t high = 0;
    for (std::int32_t j = 0; j <= OptionLagTop; ++j)
        if (LagIsSet(term.lags, j)) high = j;
    return high;
}

// Moves through all lists in step, one item per cross-section, and compiles each item's text with
// the items put in. texts and codes get one entry per pool item, in the same order, because later
// steps index them by item number.
void ExpandCrossSections(pool_type& pool, const pool_settings& o) {
    for (pool_list& list : pool.lists)
        list.cursor = 0;
    for (std::int32_t i = 0; i < pool.n && Ok(); ++i) {
        pool_section& section = pool.sections[static_cast<std::size_t>(i)];
        // Each list is advanced once per section, whether or not a text refers to it; otherwise
        // its cursor would fall behind and later sections would get the wrong items.
        for (pool_list& list : pool.lists)
            list.current = NextListItem(list.text, list.cursor);
        section.name_text = pool.lists[static_cast<std::size_t>(pool.equation_list)].current;
        if (pool.nlhs_list >= 0)
            section.nlhs_item = pool.lists[static_cast<std::size_t>(pool.nlhs_list)].current;
        if (o.TRACE) {
            ReportMessage("POOLCSNO");
            OutputInteger(i + 1, 3);
            EndOutputLine();
            ReportMessage("POOLEQN");
            OutputString(section.name_text);
            EndOutputLine();
            ReportMessage("POOLLEXP");
            EndOutputLine();
        }
        for (std::size_t j = 0; j < pool.items.size() && Ok(); ++j) {
            const equation_term_type& term = pool.items[j].term;
            const std::string text = ExpandSpecText(pool, pool.items[j].text, false);
            if (o.TRACE) {
                CrossSectionTraceLine(static_cast<std::int32_t>(j) + 1, 3, text);
                EndOutputLine();
            }
            expr_node_type* code = nullptr;
            // The dependent variable starts at lag 0 whatever lags it has, since its current value
            // is what is being explained. The upper end goes back further by the largest AR lag,
            // because the AR part needs earlier residuals.
            CompileExpressionText(code, StringToText(text),
                                  static_cast<std::int16_t>(j == 0 ? 0 : LowestLag(term)),
                                  static_cast<std::int16_t>(HighestLag(term) + pool.largest_ar));
            section.texts.push_back(text);
            section.codes.push_back(code);
        }
        if (!pool.nform.empty() && Ok()) {
            section.normalization = ExpandSpecText(pool, pool.nform, false);
            if (o.TRACE) {
                ReportMessage("INDENT");
                OutputString(section.normalization);
                EndOutputLine();
            }
            CompileExpressionText(section.normalization_code, StringToText(section.normalization),
                                  0, 0);
        }
    }
}

// Prints nothing when the sections all cover the session's own sample. If they share another
// sample it is told once, and otherwise each section gets its own line.
void TracePoolSamples(const pool_type& pool) {
    bool shared = true;
    for (const pool_section& section : pool.sections)
        shared = shared && section.first == pool.sections.front().first &&
                 section.last == pool.sections.front().last;
    if (shared && !pool.sections.empty() && pool.sections.front().first == pool.first &&
        pool.sections.front().last == pool.last)
        return;
    ReportMessage("CURRENTP");
    ReportSample(pool.first, pool.last, 0, true);
    if (shared && !pool.sections.empty()) {
        ReportMessage("POOLEDP");
        ReportSample(pool.sections.front().first, pool.sections.front().last, 0, true);
        return;
    }
    ReportMessage("POOLEDPC");
    EndOutputLine();
    for (const pool_section& section : pool.sections) {
        ReportMessage("INDENT");
        OutputString(section.name_text + ": ");
        ReportSample(section.first, section.last, 0, true);
    }
}

// Narrows each section to the periods where its data exist. With first period 100, AR lag 1 and a
// term of lag 2, evaluation starts at 97. Data from 98 on move the start to 98 + 2 = 100, and the
// AR lag then moves the first estimated period to 101, with residuals kept from 100.
void ReadPoolSeries(pool_type& pool, const pool_settings& o) {
    LocateAllTargets();
    if (!Ok()) return;
    // These are copies, so that loading works on its own range and the pool keeps the session's
    // periods.
    std::int32_t first = pool.first, last = pool.last;
    LoadCommandSeries(first, last, UnionRange);
    if (!Ok()) return;
    const std::int32_t start = pool.first - pool.largest_ar;
    const std::int32_t end = pool.last;
    for (pool_section& section : pool.sections) {
        section.first = start;
        section.last = end;
        for (std::size_t j = 0; j < pool.items.size() && Ok(); ++j) {
            const equation_term_type& term = pool.items[j].term;
            const std::int32_t low = j == 0 ? 0 : LowestLag(term);
            const std::int32_t high = HighestLag(term);
            int slot = 0;
            std::int32_t frequency = 0;
            EvaluateToPool(section.codes[j], slot, start - high, frequency, end - low);
            if (!Ok()) return;
            series_type* series = slot != 0 ? SeriesRecord(slot) : nullptr;
            // The entry is stored even when there is no series, so that section.series stays
            // aligned with the pool's items.
            section.series.push_back(series);
            if (series == nullptr) {
                // An expression without data leaves the section empty. Later items can only raise
                // first or lower last, so it stays empty, and StorePoolSeries then skips it.
                section.last = section.first - 1;
                continue;
            }
            if (series->frequency != 0 && series->frequency != Settings.session.frequency_code) {
                ReportCommandError("MIXFREQ");
                return;
            }
            section.first = std::max(section.first, series->first_data + high);
            // A term whose lowest lag is 1 can serve one period beyond its last value, hence the
            // low lag is added to the end.
            section.last = std::min(section.last, series->last_data + low);
        }
        if (section.normalization_code != nullptr && Ok()) {
            BindExpressionSeries(section.normalization_code);
            std::int32_t frequency = 0;
            ExpressionRange(section.normalization_code, frequency, section.last, section.first);
        }
        section.first += pool.largest_ar;
        // The residual series begin earlier than the estimated periods by the largest AR lag,
        // which leaves room for the lagged residuals. The maximum in the next line keeps the range
        // at one period or more when the section is empty.
        const std::int32_t from = section.first - pool.largest_ar;
        const std::int32_t to = std::max(section.last, from);
        section.residuals = RangeSeries(from, to, NA);
        section.structural = RangeSeries(from, to, NA);
        if (section.residuals == nullptr || section.structural == nullptr) {
            if (Ok()) ReportCommandError("POOLMEM");
            return;
        }
    }
    if (o.TRACE && Ok()) TracePoolSamples(pool);
}

// The cross-section's name as an object name; POOLNAME for an empty one.
bool CrossSectionName(const pool_section& section, std::int32_t number, Name16& name) {
    const std::string text = CrossSectionNameText(section.name_text);
    if (text.empty()) {
        ReportMessage("POOLERNM");
        OutputInteger(number, 0);
        EndOutputLine();
        ReportMessage("POOLBDNM");
        OutputString(section.name_text);
        EndOutputLine();
        ReportCommandError("POOLNAME");
        return false;
    }
    std::string upper = text;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    name = MakeName16(upper);
    return true;
}

// Where each coefficient of the single-equation layout (the terms' lags, the constant, the
// seasonal dummies, the AR lags) sits in the pooled vector.
std::vector<std::int32_t> SectionPlaces(const pool_type& pool, const pool_section& section) {
    std::vector<std::int32_t> places;
    for (std::size_t j = 0; j < pool.items.size(); ++j) {
        const std::size_t count = ItemLags(pool, j).size();
        for (std::size_t l = 0; l < count; ++l)
            places.push_back(
                section.index[j] < 0 ? -1 : section.index[j] + static_cast<std::int32_t>(l));
    }
    const std::int32_t constant = section.index[static_cast<std::size_t>(ConstantItem(pool) - 1)];
    if (constant >= 0) places.push_back(constant);
    const std::int32_t seasonal = section.index[static_cast<std::size_t>(SeasonalItem(pool) - 1)];
    // The dummies belong to periods 2 and up, and period 2 sits at the block's start. A quarterly
    // block at 10 gives the places 10, 11 and 12.
    if (seasonal >= 0)
        for (std::int32_t s = 2; s <= pool.periods_per_year; ++s)
            places.push_back(seasonal + s - 2);
    // Without an AR part this index is -1, but the lag list is empty then and the loop adds
    // nothing.
    const std::int32_t ar = section.index[static_cast<std::size_t>(ArItem(pool) - 1)];
    for (std::size_t k = 0; k < pool.ar_lag_list.size(); ++k)
        places.push_back(ar + static_cast<std::int32_t>(k));
    return places;
}

std::vector<double> Gather(const std::vector<double>& values,
                           const std::vector<std::int32_t>& places) {
    std::vector<double> out;
    for (std::int32_t place : places) {
        // A place is -1 for an item the section does not have, else within the pooled vector.
        assert(place < static_cast<std::int32_t>(values.size()));
        // A place of -1 becomes NA instead of being skipped, so the values keep their positions in
        // the single-equation layout.
        out.push_back(place >= 0 ? values[static_cast<std::size_t>(place)] : NA);
    }
    return out;
}

std::vector<std::uint8_t> ArLagBytes(const pool_type& pool) {
    std::vector<std::uint8_t> lags;
    for (std::int32_t lag : pool.ar_lag_list)
        lags.push_back(static_cast<std::uint8_t>(lag));
    return lags;
}

// The section's terms as its equation stores them: the expanded texts with the pool's lags.
std::vector<equation_term_type> SectionTerms(const pool_type& pool, const pool_section& section) {
    std::vector<equation_term_type> terms;
    for (std::size_t j = 0; j < pool.items.size(); ++j) {
        NewTerm(terms, section.texts[j], section.codes[j]);
        equation_term_type& term = terms.back();
        term.code = nullptr;
        term.lags = pool.items[j].term.lags;
        term.first_lag = j == 0 ? 0 : LowestLag(pool.items[j].term);
        term.last_lag = HighestLag(pool.items[j].term);
        term.pdl = pool.items[j].term.pdl;
    }
    return terms;
}

// The name of the series the section's NLHS item names when it is a plain name in the
// session's default version; else the cross-section's name.
Name16 StoredDependent(const pool_section& section, const Name16& name) {
    const std::string& item = section.nlhs_item;
    // The length test keeps the name to 15 characters. A longer item, or one with a character that
    // NameChar refuses, is not a plain series name, and the equation's own name is used instead.
    if (item.empty() || item.size() >= 16) return name;
    for (char c : item)
        if (!NameChar(c)) return name;
    std::string upper = item;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return MakeName16(upper);
}

// Stores residuals, predicted values and, with a normalization, the normalized values under the
// section's name. An empty section stores nothing and raises no error.
void StorePoolSeries(const pool_type& pool, pool_section& section, const Name16& name,
                     const pool_settings& o) {
    if (section.first > section.last) return;
    int residual_slot = 0, predicted_slot = 0;
    series_type* residuals = RangeSeries(section.first, section.last, NA, &residual_slot);
    series_type* predicted = RangeSeries(section.first, section.last, NA, &predicted_slot);
    if (residuals == nullptr || predicted == nullptr) return;
    for (std::int32_t t = section.first; t <= section.last; ++t) {
        const double e = PoolValue(section.residuals, t);
        const double y = PoolValue(section.series[0], t);
        residuals->values()[t + residuals->offset - 1] = e;
        // The prediction is recovered as actual minus residual: y = 10 and e = 0.5 give 9.5. If
        // either is missing, so is the prediction.
        predicted->values()[t + predicted->offset - 1] = IsMissing(e) || IsMissing(y) ? NA : y - e;
    }
    int normalized_slot = 0;
    if (section.normalization_code != nullptr) {
        series_type* normalized = RangeSeries(section.first, section.last, NA, &normalized_slot);
        if (normalized == nullptr) return;
        for (std::int32_t t = section.first; t <= section.last; ++t) {
            // The normalization works on the predicted value, which goes in through value; the
            // result is read from the same variable. If a missing value turned up on the way, the
            // period gets NA.
            double value = predicted->values()[t + predicted->offset - 1];
            std::int32_t missing = 0;
            EvaluateAtPeriod(section.normalization_code, value, t, missing);
            normalized->values()[t + normalized->offset - 1] = missing != 0 ? NA : value;
        }
    }
    (void)pool;
    StoreSeriesAs(name, MakeName16("PREDICT"), predicted_slot, o.TRACE, section.last,
                  section.first);
    if (Ok())
        StoreSeriesAs(name, MakeName16("RESIDUAL"), residual_slot, o.TRACE, section.last,
                      section.first);
    if (Ok() && normalized_slot != 0)
        StoreSeriesAs(name, MakeName16("NORMALIZE"), normalized_slot, o.TRACE, section.last,
                      section.first);
}

// The equation goes under the VERSION option when one was given, otherwise under the session's
// default version for equations. Constant and seasonal flags are read from the section's index,
// where -1 means not present.
void StorePoolEquation(const pool_type& pool, const pool_section& section, const Name16& name,
                       const fit_statistics_type& statistics, std::span<const double> t_values,
                       std::span<const double> coefficients, const pool_settings& o) {
    target_node* target = nullptr;
    const Name16 version =
        IsBlankName(o.VERSION) ? Settings.session.default_versions[ObjectTypeEquation] : o.VERSION;
    AddTarget(BlankName16, name, version, target, false, false, ObjectTypeEquation);
    if (target == nullptr || !Ok()) return;
    LocateTarget(*target);
    if (!Ok()) return;
    const std::vector<equation_term_type> terms = SectionTerms(pool, section);
    const std::vector<std::uint8_t> ar = ArLagBytes(pool);
    estimated_equation_type out;
    out.terms = terms;
    out.seasonal = section.index[static_cast<std::size_t>(SeasonalItem(pool) - 1)] >= 0;
    out.constant = section.index[static_cast<std::size_t>(ConstantItem(pool) - 1)] >= 0;
    out.normalization = section.normalization;
    out.normalized = pool.normalized;
    out.dependent = StoredDependent(section, name);
    out.t_values = t_values;
    out.coefficients = coefficients;
    out.statistics = &statistics;
    out.fit_code = PoolFitCode(pool, true);
    out.ar_lags = ar;
    WriteEquationRecord(*target, out, o.TRACE);
}

void TracePoolTValues(const pool_type& pool) {
    ReportMessage("POOLTVAL");
    EndOutputLine();
    for (std::size_t i = 0; i < pool.t_values.size(); ++i) {
        ReportMessage("INDENT");
        OutputInteger(static_cast<std::int64_t>(i + 1), 3);
        OutputString(". ");
        std::string text;
        bool ok = false;
        FormatRealExponent(12, text, ok, pool.t_values[i]);
        // A value that does not fit the field is shown as twelve asterisks, so the column keeps
        // its width.
        OutputString(ok ? text : std::string(12, '*'));
        EndOutputLine();
    }
}

// A cross-section's series, matrices and equation, as the options ask.
void StoreSectionResults(pool_type& pool, pool_section& section, const Name16& name,
                         const std::vector<std::int32_t>& places, const pool_settings& o) {
    if (o.SERIES) StorePoolSeries(pool, section, name, o);
    // The statistics are worked out only when an equation or a matrix is going to be stored; with
    // SERIES alone the work ends here.
    if (!Ok() || !(o.EQ || o.STATS || o.COEFFS)) return;
    const fit_summary_type summary = SectionStatistics(pool, section, PoolFitCode(pool, true));
    const fit_statistics_type statistics = StatisticsBlock(summary, 0, 0);
    const std::vector<double> coefficients = Gather(pool.coefficients, places);
    const std::vector<double> t_values = Gather(pool.t_values, places);
    // The number of lags of the dependent variable, which is item 0.
    const std::int32_t lag_order = static_cast<std::int32_t>(ItemLags(pool, 0).size());
    if (o.STATS || o.COEFFS)
        StoreFitMatrices({.name = name,
                          .trace = o.TRACE,
                          .coefficients_wanted = o.COEFFS,
                          .statistics_wanted = o.STATS,
                          .t_values = t_values,
                          .coefficients = coefficients,
                          .k = static_cast<std::int32_t>(coefficients.size()),
                          .lag_order = lag_order,
                          .statistics = statistics});
    if (o.EQ && Ok()) StorePoolEquation(pool, section, name, statistics, t_values, coefficients, o);
}

// The report: the pooled equation as written, each item varying by cross-section or group.
void PrintPooledReport(const pool_type& pool, const pool_settings& o,
                       const fit_statistics_type& statistics, fit_system_record& system) {
    const std::size_t k = pool.items.size();
    // The places after the k items are taken in order by the constant, the seasonal dummies and
    // the AR part, and the marks below must keep to that order.
    system.items.resize(k + 4);
    auto mark = [&](std::size_t item, const pool_sharing& sharing) {
        system.items[item].varies = sharing.multiple;
        if (sharing.group >= 0)
            system.items[item].name = pool.lists[static_cast<std::size_t>(sharing.group)].name;
    };
    for (std::size_t j = 0; j < k; ++j)
        mark(j, pool.items[j].sharing);
    mark(k, pool.constant_sharing);
    mark(k + 1, pool.seasonal_sharing);
    mark(k + 2, pool.ar_sharing);
    std::vector<equation_term_type> shown;
    for (const pool_item& item : pool.items) {
        // The report shows LIST names, not the items of one section, so the equation reads as the
        // user wrote it.
        NewTerm(shown, ExpandSpecText(pool, item.text, true), nullptr);
        shown.back().lags = item.term.lags;
        shown.back().first_lag = item.term.first_lag;
        shown.back().last_lag = item.term.last_lag;
    }
    target_node* entry = nullptr;
    AddTarget(BlankName16, pool.pool_name, Settings.session.default_versions[ObjectTypeEquation],
              entry, true, false, ObjectTypeEquation);
    if (entry == nullptr || !Ok()) return;
    const equation_settings_block settings = DefaultEquationSettings();
    const std::string normalization = ExpandSpecText(pool, pool.nform, true);
    fit_report_type report;
    report.entry = entry;
    report.date = Today.packed;
    // The report keeps addresses of settings, statistics and system, so these must live until
    // PrintFitReport has returned.
    report.settings = &settings;
    report.fit_status = PoolFitCode(pool, false);
    report.normalization = normalization;
    if (pool.nlhs_list >= 0)
        report.lhs_name = pool.lists[static_cast<std::size_t>(pool.nlhs_list)].name;
    report.decimals = o.ACCURACY;
    report.ar_lags = pool.ar_lags;
    report.statistics = &statistics;
    report.seasonal = pool.seasonal;
    report.constant = pool.constant;
    report.t_values = pool.t_values;
    report.coefficients = pool.coefficients;
    report.terms = shown;
    report.system = &system;
    PrintFitReport(report);
}

void StorePoolResults(pool_type& pool, const pool_settings& o) {
    if (o.TRACE) TracePoolTValues(pool);
    const bool per_section = o.EQ || o.SERIES || o.STATS || o.COEFFS;
    fit_system_record system;
    // The blocks are gathered for each section even if no section results are wanted, because the
    // printed report needs to know where the sections' coefficients and samples lie.
    for (std::int32_t i = 0; i < pool.n && Ok(); ++i) {
        pool_section& section = pool.sections[static_cast<std::size_t>(i)];
        Name16 name = BlankName16;
        // A bad section name ends the whole step before the pooled matrices and the report, though
        // results of earlier sections may already be stored.
        if (!CrossSectionName(section, i + 1, name)) return;
        const std::vector<std::int32_t> places = SectionPlaces(pool, section);
        fit_system_block block;
        block.name = std::string(TrimRightName(name));
        block.first_period = section.first;
        block.last_period = section.last;
        block.coefficient_index = places;
        system.blocks.push_back(block);
        if (per_section) StoreSectionResults(pool, section, name, places, o);
    }
    if (!Ok()) return;
    const fit_statistics_type statistics = StatisticsBlock(pool.summary, 0, pool.rows_skipped);
    if (o.STATS || o.COEFFS)
        StoreFitMatrices({.name = pool.pool_name,
                          .trace = o.TRACE,
                          .coefficients_wanted = o.COEFFS,
                          .statistics_wanted = o.STATS,
                          .t_values = pool.t_values,
                          .coefficients = pool.coefficients,
                          .k = pool.p,
                          .lag_order = static_cast<std::int32_t>(ItemLags(pool, 0).size()),
                          .statistics = statistics});
    if (!Ok()) return;
    PrintPooledReport(pool, o, statistics, system);
}

// Each stage builds on the one before: list numbers, then list texts and n, then the coefficient
// layout that creates the sections, then their expressions and series, and last the estimate.
// After an error the remaining stages are skipped.
void RunPool(pool_type& pool, parsed_names& names, const pool_settings& o,
             const nonlinear_settings& nonlinear) {
    RegisterPoolLists(pool, names);
    if (Ok()) PreparePoolLists(pool, o);
    if (Ok()) LayoutPoolCoefficients(pool);
    if (Ok() && o.TRACE) TracePoolSpecification(pool);
    if (Ok()) ExpandCrossSections(pool, o);
    if (Ok()) ReadPoolSeries(pool, o);
    pool.delrho = o.DELRHO;
    // The PW setting is honoured only when lag 1 is the sole AR lag; a list such as 1 and 4, or 4
    // alone, turns it off.
    pool.pw = nonlinear.PW && pool.ar_lag_list == std::vector<std::int32_t>{1};
    if (!Ok()) return;
    const pool_fit_result fit = EstimatePool(pool, o.TRACE, nonlinear, SessionNotices());
    if (fit.ok) StorePoolResults(pool, o);
}

}  // namespace

// Must agree with NextListItem on what an item is, so it counts by calling it. A blank text has 0
// items, A,B has 2, and A,B, has 3 because an empty item follows the last comma.
std::int32_t CountPoolListItems(std::string_view text) {
    if (text.find_first_not_of(' ') == std::string_view::npos) return 0;
    std::int32_t count = 0;
    std::size_t cursor = 0;
    while (cursor <= text.size()) {
        NextListItem(text, cursor);
        ++count;
        if (cursor > text.size()) break;
    }
    return count;
}

// Cuts out the item at cursor and leaves cursor after its comma. Quotes are dropped and protect
// commas, so 'A,B',C gives A,B and then C. A quote that is not closed runs to the end of the text.
std::string NextListItem(std::string_view text, std::size_t& cursor) {
    std::string item;
    char quote = 0;
    while (cursor < text.size()) {
        const char c = text[cursor++];
        if (quote != 0) {
            if (c == quote)
                quote = 0;
            else
                item += c;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == ',') {
            return item;
        } else {
            item += c;
        }
    }
    // Past the end: no item follows.
    ++cursor;
    return item;
}

std::string CrossSectionNameText(std::string_view item) {
    // The name ends at the first blank and after 15 characters at most, so GNP US gives GNP. An
    // item that begins with a blank gives an empty name, which CrossSectionName reports as an
    // error.
    const std::size_t end = std::min(item.find(' '), item.size());
    return std::string(item.substr(0, std::min<std::size_t>(end, 15)));
}

// The single table of POOL's options. ResetPoolOptions runs it with a request for defaults, so a
// new option needs its field and one line here, and no separate reset.
void DefinePoolOptions(settings_request_type& request) {
    pool_options_type& o = PoolOptions;
    SettingBool(request, MakeKey8("EQ"), o.EQ, true);
    SettingBool(request, MakeKey8("SERIES"), o.SERIES, true);
    SettingBool(request, MakeKey8("STATS"), o.STATS, false);
    SettingBool(request, MakeKey8("COEFFS"), o.COEFFS, false);
    SettingBool(request, MakeKey8("TRACE"), o.TRACE, false);
    SettingInteger(request, MakeKey8("ACCURACY"), o.ACCURACY, 6, 0, 8);
    SettingReal(request, MakeKey8("DELRHO"), o.DELRHO, 0.005, 0.0, 1.0);
    SettingNameOrNull(request, MakeKey8("VERSION"), o.VERSION, BlankName16);
}

void ResetPoolOptions() {
    settings_request_type request;
    request.kind = RequestDefaults;
    DefinePoolOptions(request);
}

void RunPoolCommand() {
    const scoped_restore<pool_options_type> saved(PoolOptions);
    ParseCommandOptions();
    if (!Ok()) return;
    const pool_settings settings = PoolOptions;
    // The pooled AR iteration follows the NONLINEAR class.
    const nonlinear_settings nonlinear = FitUnit.nonlinear;
    pool_type pool;
    pool.first = Settings.session.first_period;
    pool.last = Settings.session.last_period;
    parsed_names names;
    {
        // The pooled equation's names are compiled as series into a list of their own; they
        // are the LIST references, registered once the parse is over.
        target_save save;
        // The restore at the end of the block must run whether or not the parse succeeded, so
        // there is no return between the two calls; the status is tested only after the block.
        SaveTargetList(save);
        ParsePoolCommand(pool, names);
        if (Ok()) ExpectEndOfCommand();
        // Collecting comes after the check for the command's end and before the restore, which
        // takes the parse's own targets away.
        if (Ok()) CollectSeriesNames(names);
        RestoreTargetList(save);
    }
    if (!Ok()) return;
    RunPool(pool, names, settings, nonlinear);
}

}  // namespace quorin
