// INDEX and RANK, and the options of their command group.
#include "datacmd/index_command.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <numeric>
#include <string>
#include <unordered_set>
#include <vector>

#include "banks/bank_format.h"
#include "banks/database_link.h"
#include "banks/equation_bodies.h"
#include "banks/name_patterns.h"
#include "banks/object_bodies.h"
#include "banks/open_banks.h"
#include "banks/targets.h"
#include "datacmd/series_conversion.h"
#include "estim/text_plot.h"
#include "kernel/command_state.h"
#include "kernel/engine_base.h"
#include "kernel/evaluator.h"
#include "kernel/expression_text.h"
#include "kernel/expressions.h"
#include "kernel/file_search.h"
#include "kernel/keywords.h"
#include "kernel/machine.h"
#include "kernel/messages.h"
#include "kernel/missing_values.h"
#include "kernel/object_lists.h"
#include "kernel/option_readers.h"
#include "kernel/options.h"
#include "kernel/output.h"
#include "kernel/scanner.h"
#include "kernel/series_loading.h"
#include "kernel/series_pool.h"
#include "kernel/settings.h"
#include "kernel/texts.h"
#include "kernel/word_tables.h"

namespace quorin {

// Runs INDEX, which lists the objects matching a mask and can save their names, and RANK, which
// orders series by the value of a criterion. Both parse their options into this shared object,
// copy them and restore the former ones on return. INDEX collects targets, filters them one by one
// in ListObject and builds its lists from the nodes recorded as rejected, so listing must come
// before list writing. RANK reads targets and criterion, binds the dummy before loading, scores
// each target and then sorts, saves and shows those at or above THRESHOLD.
index_unit_type IndexCommands;

// One definition serves each kind of request, so keys, fields and defaults are written in one
// place. A blank list name means that no such list is wanted.
void DefineIndexOptions(settings_request_type& request) {
    index_options_type& o = IndexCommands.index;
    SettingBool(request, MakeKey8("BANK"), o.BANK, false);
    SettingBool(request, MakeKey8("VERSION"), o.VERSION, false);
    SettingBool(request, MakeKey8("CURRENT"), o.CURRENT, false);
    SettingBool(request, MakeKey8("FILE"), o.FILE, false);
    SettingNameOrNull(request, MakeKey8("SELECT"), o.SELECT, BlankName16);
    SettingNameOrNull(request, MakeKey8("REJECT"), o.REJECT, BlankName16);
    SettingNameOrNull(request, MakeKey8("EXIST"), o.EXIST, BlankName16);
    SettingNameOrNull(request, MakeKey8("MISSING"), o.MISSING, BlankName16);
    SettingNameOrNull(request, MakeKey8("ALL"), o.ALL, BlankName16);
    // The default of 1 January 1980 is packed to 0 by PackedSinceDate, which means no date filter.
    SettingDate(request, MakeKey8("SINCE"), o.SINCE, MakeDate(1980, 1, 1), true);
}

void DefineRankOptions(settings_request_type& request) {
    rank_options_type& o = IndexCommands.rank;
    // The positions match the TYPE values less one, so RankIncrease and RankDecrease must stay 1
    // and 2 in this order.
    static const Key8 orders[] = {MakeKey8("INCREASE"), MakeKey8("DECREASE")};
    SettingChoice(request, MakeKey8("TYPE"), o.TYPE, RankIncrease, orders, 2);
    // The rank dialog writes the order word on its own, without TYPE.
    if (request.kind == RequestSet || request.kind == RequestOptions) {
        // Runs only for requests that come with option words, not for plain defaults. When both
        // words are given DECREASE wins, being read last.
        for (std::uint8_t choice = RankIncrease; choice <= RankDecrease; ++choice) {
            bool named = false;
            ReadYesNoOption(orders[choice - 1], named, false);
            if (named) o.TYPE = choice;
        }
    }
    SettingReal(request, MakeKey8("THRESHOL"), o.THRESHOLD, -1.0e14, -1.0e15, 1.0e15);
    SettingInteger(request, MakeKey8("LIMIT"), o.LIMIT, MaxRankTargets, 0, MaxRankTargets);
    // VERSION holds the name of the dummy series: RunRank passes it to BindDummy, which looks for
    // it in the criterion.
    SettingName16(request, MakeKey8("VERSION"), o.VERSION, MakeName16("$$$"));
}

// Sends a defaults request through the same definitions the commands use, so a default changed
// there needs no change here.
void ResetIndexOptions() {
    settings_request_type request;
    request.kind = RequestDefaults;
    DefineIndexOptions(request);
    DefineRankOptions(request);
}

// Packs a date as file systems of the DOS family do, with the day in the low five bits, the month
// in the next four and the years since 1980 above them. Packed dates therefore compare in date
// order. 15 March 1995 gives 15 * 512 + 3 * 32 + 15 = 7791.
std::int32_t PackedSinceDate(const period_date_type& date) {
    const std::int32_t year = 1900 + date.year;
    if (year < 1980) return 0;
    const std::int32_t packed = (year - 1980) * 512 + date.month * 32 + date.day;
    // 1 January 1980 packs to 33, so it and anything lower become 0, the value that switches the
    // filter off.
    return packed < 34 ? 0 : packed;
}

// Returns positions counted from 1, in increasing order of value: 3.0, 1.0, 2.0 gives 2, 3, 1.
// Positions are 16 bits wide, so there may be no more than 65535 values, and callers subtract 1
// before indexing.
std::vector<std::uint16_t> RankItems(std::span<const double> values) {
    std::vector<std::uint16_t> items(values.size());
    std::iota(items.begin(), items.end(), std::uint16_t{1});
    // A stable sort: quadratic worst cases are impossible and equal values keep target order,
    // so that the display is the same on every run.
    std::stable_sort(items.begin(), items.end(), [&](std::uint16_t a, std::uint16_t b) {
        return values[a - 1u] < values[b - 1u];
    });
    return items;
}

namespace {

// The name of a 16-character field up to its first blank, at most 15 characters.
std::string ShortName(const Name16& name) {
    return std::string(TrimName(name).substr(0, 15));
}

// A kind above 9 takes the tenth word, so the table is not read beyond that entry.
std::string FrequencyName(std::uint8_t kind) {
    return std::string(
        TrimName(TableWord(WordTables.frequency_names, std::min<std::uint8_t>(kind, 9))));
}

// The state of one INDEX command, filled by RunIndex, updated by ListObject and read when the
// lists are written.
struct index_run {
    index_options_type options;  // the command's, once it has read them
    // A packed date as PackedSinceDate makes it; 0 lets objects of any date pass.
    std::int32_t since = 0;
    // Decides only whether the SELECT count is shown; the tests themselves use since and options.
    bool filtering = false;
    bool quiet = false;
    std::int64_t passed = 0;
    // Nodes that failed the filter or were not found. The pointers are borrowed from target
    // memory, so the set is of use only while those nodes exist.
    std::unordered_set<const target_node*> rejected;
};

// The long listing's filter and lines of one object node.
void ListObject(index_run& run, target_node& node) {
    // The tests run from cheap to costly, and each later one is skipped once passes is false. An
    // error returns at once, with the node neither counted nor rejected.
    const index_options_type& o = run.options;
    bool passes = node.found != 0;
    std::string label;
    std::int32_t date = 0;
    if (passes) {
        // Opens the record as well as fetching label and date. The equation branch below relies on
        // it, since ReadEquationHeadFields is given no node.
        OpenObjectRecord(node, label, date);
        if (CommandStatus != 1) return;
    }
    passes = passes && date >= run.since;
    bool dated = false;
    std::int32_t frequency = 0;
    std::int32_t first = 0;
    std::int32_t last = 0;
    std::string source;
    if (passes) {
        if (node.type == TypeSeries) {
            std::string ignored;
            ReadObjectHeader(node, ignored, source, true, false, false, frequency, first, last);
            dated = true;
        } else if (node.type == TypeEquation) {
            equation_head_type head;
            ReadEquationHeadFields(true, head);
            frequency = head.frequency;
            first = head.fit_first;
            last = head.fit_last;
            dated = true;
        } else if (o.CURRENT) {
            // Other types have no range of periods to compare, so CURRENT excludes them; without
            // CURRENT they are listed with no data line.
            passes = false;
        }
        if (CommandStatus != 1) return;
    }
    if (passes && dated) {
        // Period numbers have meaning only at their own frequency. The session is moved to the
        // object's before the range is compared or printed, and under CURRENT the session's period
        // is set anew to match.
        if (frequency > 0 && frequency != Settings.session.frequency_code) {
            SetFrequency(frequency);
            if (o.CURRENT) SetSessionPeriod();
            if (CommandStatus != 1) return;
        }
        // The object must cover the whole session range. For a session of periods 85 to 90, data
        // for 80 to 95 passes and data for 86 to 95 does not.
        if (o.CURRENT)
            passes = first <= Settings.session.first_period && last >= Settings.session.last_period;
    }
    if (!passes) {
        run.rejected.insert(&node);
        return;
    }
    // Counting and rejecting come before the quiet test, because the lists written later depend on
    // the filter even when nothing is printed.
    ++run.passed;
    if (run.quiet) return;
    OutputTargetEntry(node);
    OutputString("   ");
    OutputPackedDate(static_cast<std::uint16_t>(date));
    EndOutputLine();
    // Skips the data line for an empty range or a first period of 0. The count includes both ends:
    // periods 101 to 140 are 40 periods.
    if (dated && last >= first && first != 0) {
        OutputString("    ");
        OutputString(FrequencyName(Settings.session.frequency_kind));
        OutputString(" Data for ");
        OutputInteger(static_cast<std::int64_t>(last) - first + 1, 4);
        OutputString(" periods from ");
        OutputPeriod(first, true);
        OutputString(" to ");
        OutputPeriod(last, false);
        EndOutputLine();
    }
    // Label and source follow on lines of their own, in this order, and an empty one leaves no
    // blank line.
    for (const std::string* text : {&label, &source}) {
        if (text->empty()) continue;
        // A temporary text: string memory takes it back when the command ends.
        OutputString("    ");
        OutputText(4, StringToText(*text));
    }
}

// Every node of the listing level in target order.
std::vector<target_node*> NodesInOrder(std::uint8_t level) {
    return TargetsInOrder(level, true, true);
}

// Builds bank:name.version, with the bank and version parts added on request. With both, bank
// DATA, name GNP and version Q give DATA:GNP.Q. The bank part is left out when the node has no
// slot or no bank is found there.
std::string ListEntry(const index_options_type& o, const target_node& node, bool objects) {
    std::string entry;
    if (o.BANK && node.bank_slot != 0) {
        if (const bank_type* bank = BankAt(node.bank_slot)) {
            entry += TrimName(bank->bank_name);
            entry += ':';
        }
    }
    entry += ShortName(TargetKeyName(node.key));
    if (o.VERSION && objects && node.version != nullptr) {
        entry += '.';
        entry += ShortName(TargetKeyName(node.version->key));
    }
    return entry;
}

// Which nodes go into a list. Passed and rejected divide the found nodes by the filter's result,
// existing takes both, and missing takes names that were not found.
enum Selection { SelectPassed, SelectRejected, SelectExisting, SelectMissing, SelectAll };

// Relies on ListIndexNodes having filled run.rejected. When versions are listed the filter does
// not run, so each found node counts as passed. Entries keep the order of the nodes given.
std::vector<std::string> SelectEntries(const index_run& run, std::span<target_node* const> nodes,
                                       bool objects, Selection which) {
    std::vector<std::string> entries;
    for (const target_node* node : nodes) {
        const bool found = node->found != 0;
        // A name found nowhere stands for itself once: its object node, not also the node
        // of its document.
        if (!found && objects && node->type % 2 == 1) continue;
        const bool selected = found && run.rejected.count(node) == 0;
        bool take = false;
        switch (which) {
            case SelectPassed:
                take = selected;
                break;
            // Nodes not found are in run.rejected too; testing found keeps them out of this list
            // and leaves them to SelectMissing.
            case SelectRejected:
                take = found && !selected;
                break;
            case SelectExisting:
                take = found;
                break;
            case SelectMissing:
                take = !found;
                break;
            case SelectAll:
                take = true;
                break;
        }
        if (take) entries.push_back(ListEntry(run.options, *node, objects));
    }
    return entries;
}

// Writes one entry per line, or the single word null for an empty list. Trouble at any stage is
// reported as NOCREATE with the file's name.
void WriteListFile(filename& file, const std::vector<std::string>& entries) {
    bool failed = false;
    bool found = false;
    CheckWritable(file, false, failed, found);
    if (failed) {
        ReportErrorFile(MakeKey8("NOCREATE"), file);
        return;
    }
    text_file out;
    OpenTextWrite(out, file);
    // The result of opening is read before any line is written. After the first failure the
    // remaining writes are skipped, because ok is tested before each call.
    bool ok = FileSearch.FileResult == 0;
    if (entries.empty()) ok = ok && WriteTextLine(out, "null") == 0;
    for (const std::string& entry : entries)
        ok = ok && WriteTextLine(out, entry) == 0;
    // The close stands first in the condition so that it also runs when a write has failed, and
    // its own failure counts as well.
    ok = CloseTextFile(out) == 0 && ok;
    if (!ok) ReportErrorFile(MakeKey8("NOCREATE"), file);
}

// Joins the entries with commas, as in GNP,CONS,INV. The word null stands for an empty list, as it
// does in a list file.
std::string ListText(const std::vector<std::string>& entries) {
    if (entries.empty()) return "null";
    std::string text;
    for (const std::string& entry : entries) {
        if (!text.empty()) text += ',';
        text += entry;
    }
    return text;
}

void WriteListObject(target_node& node, std::string_view label,
                     const std::vector<std::string>& entries) {
    // WriteList returns an empty text on success and otherwise a line to show. That line is plain
    // output here and raises no command error.
    const std::string_view refused = WriteList(node, label, ListText(entries));
    if (!refused.empty()) OutputLine(refused);
}

// Tests the first 15 of the 16 characters. A name to be written to must be definite, so
// ReadIndexDestination refuses patterns in its bank, name and version.
bool HasWildcard(const Name16& name) {
    return std::any_of(name.begin(), name.begin() + 15,
                       [](char c) { return c == '*' || c == '?'; });
}

// Where INDEX writes its list: a LISTFILE, or a list object named after the options.
struct index_destination {
    // At most one of the file and the list node is set. When neither is, RunIndex turns to the
    // lists named by the options.
    filename list_file;
    bool to_file = false;
    target_node* list_node = nullptr;
    std::string caption;
};

// Reads LISTFILE, or LIST1 with its CAPTION1; false after an error.
bool ReadIndexDestination(index_destination& to) {
    ReadFilenameOption(MakeKey8("LISTFILE"), to.list_file, MakeKey8("LST"), false);
    if (CommandStatus != 1) return false;
    // A nonblank extension is taken as the sign that a LISTFILE was given.
    to.to_file = !IsBlankName(to.list_file.extension);
    if (to.to_file) {
        bool failed = false;
        bool found = false;
        // WriteListFile makes this check again before it opens the file. Making it here as well
        // stops the command before a long listing is printed for a file that cannot be written.
        CheckWritable(to.list_file, false, failed, found);
        if (failed) {
            ReportErrorFile(MakeKey8("NOCREATE"), to.list_file);
            return false;
        }
        return true;
    }
    const token_type& token = ReadOptionToken(MakeKey8("LIST1"));
    if (CommandStatus != 1) return false;
    // Without a name after LIST1 there is no destination, which is not an error.
    if (token.kind != TokWord && token.kind != TokQualified) return true;
    object_name_type name;
    ReadObjectNameOption(MakeKey8("LIST1"), name, false);
    text_type caption_text = nullptr;
    ReadTextOption(MakeKey8("CAPTION1"), caption_text);
    if (CommandStatus != 1) return false;
    if (caption_text != nullptr) to.caption = TextToString(caption_text);
    if (HasWildcard(name.bank) || HasWildcard(name.name) || HasWildcard(name.version)) {
        ReportCommandError("FORLIST");
        return false;
    }
    // A name without a bank is looked up with a blank bank, and the test for an open bank is then
    // skipped.
    const Name16 bank = name.no_bank != 0 ? BlankName16 : name.bank;
    // The list is written after the listing: a bank that is not open would lose it.
    if (!IsBlankName(bank) && FindBankSlot(bank) == 0) {
        ReportErrorName(MakeKey8("NOTOPEN"), bank);
        return false;
    }
    LookupObject(bank, name.name, name.version, to.list_node, TypeList);
    return CommandStatus == 1;
}

// Lists the nodes found: objects with their details, versions by name alone.
void ListIndexNodes(index_run& run, const std::vector<target_node*>& nodes, bool objects) {
    for (target_node* node : nodes) {
        // Errors and the user's break are looked at between nodes, so the entry being printed is
        // completed first.
        if (CommandStatus != 1 || BreakFlag.load() != 0) break;
        if (objects) {
            ListObject(run, *node);
        } else if (!run.quiet) {
            OutputString("    ");
            OutputTargetEntry(*node);
            EndOutputLine();
        }
    }
}

// Writes the lists that SELECT, REJECT, EXIST, MISSING and ALL name, as files or objects.
void WriteSelectionLists(const index_run& run, const std::vector<target_node*>& nodes, bool objects,
                         const index_options_type& o) {
    // Pairs each option with the nodes it asks for. Several may be given at once, and the same
    // node can appear in more than one list.
    const std::pair<const Name16*, Selection> lists[] = {
        {&o.SELECT, SelectPassed},   {&o.REJECT, SelectRejected}, {&o.EXIST, SelectExisting},
        {&o.MISSING, SelectMissing}, {&o.ALL, SelectAll},
    };
    for (const auto& [name, which] : lists) {
        // An error while one list is written keeps the later ones from being started.
        if (CommandStatus != 1) return;
        if (IsBlankName(*name)) continue;
        const std::vector<std::string> entries = SelectEntries(run, nodes, objects, which);
        // FILE turns the name into a file with extension LST; otherwise it names a list object in
        // the default bank.
        if (o.FILE) {
            filename file;
            file.name = ShortName(*name);
            file.extension = MakeName16("LST");
            WriteListFile(file, entries);
        } else {
            target_node* node = nullptr;
            LookupObject(BlankName16, *name, BlankName16, node, TypeList);
            if (node != nullptr && CommandStatus == 1) WriteListObject(*node, "", entries);
        }
    }
}

}  // namespace

void RunIndex() {
    // Restores the options on every return path, so those given with the command do not outlast
    // it.
    const scoped_restore<index_options_type> options(IndexCommands.index);
    ParseCommandOptions();
    if (CommandStatus != 1) return;
    const index_options_type o = IndexCommands.index;
    period_date_type since = o.SINCE;
    // A SINCE without a day is completed first, because PackedSinceDate adds month and day as they
    // stand.
    if (since.day == 0) CompleteDate(since, true);
    index_run run;
    run.options = o;
    run.since = PackedSinceDate(since);

    int count = 0;
    {
        // A database bank is asked only for the objects updated since the date.
        struct since_scope {
            // Clears the date on leaving the block, so later database requests are not limited by
            // this command's SINCE.
            ~since_scope() { DatabaseLink.since_date = 0; }
        } scope;
        DatabaseLink.since_date = static_cast<std::uint16_t>(run.since);
        // Cleared before the walk because its value afterwards helps decide whether objects or
        // versions are listed.
        DatabaseLink.found = false;
        WalkObjectsOfType(MakeKey8("MASK"), MakeKey8("ITEMS"), TypeAny, false, count, false);
    }
    // Done before the status is tested, so wildcard mode is also switched off when the walk has
    // failed.
    SetWildcardMode(false);
    if (CommandStatus != 1) return;

    // One version with an object below it is enough to list objects. An empty match also counts as
    // objects, so names found nowhere are handled at the object level.
    bool has_objects = false;
    for (const target_node* v = TargetMemory.root; v != nullptr && !has_objects; v = v->next)
        has_objects = v->child != nullptr;
    // A database bank's matches are objects, though their versions may hold no other.
    const bool objects = has_objects || count == 0 || DatabaseLink.found;
    const std::uint8_t level = objects ? TypeAny : TypeVersion;
    run.quiet = Output.settings.MUTE && Output.settings.capture_MUTE;

    index_destination to;
    // The destination and the end of the command are checked before anything is listed, so a
    // mistake in the command leaves no partial output.
    if (!ReadIndexDestination(to)) return;
    ExpectEndOfCommand();
    if (CommandStatus != 1) return;
    run.filtering = run.since != 0 || o.CURRENT;

    // The same nodes serve the listing and the lists, which gives both the same order.
    const std::vector<target_node*> nodes = NodesInOrder(level);
    // With no match the listing is skipped, but the counts and lists below still follow, so a
    // requested list is written as null or with the missing names.
    if (count > 0) ListIndexNodes(run, nodes, objects);
    if (CommandStatus != 1) return;
    if (!run.quiet) {
        ReportCountMessage("INDEX", count);
        if (objects && run.filtering) ReportCountMessage("SELECT", run.passed);
    }

    // A LISTFILE comes first, then LIST1. The lists of SELECT, REJECT, EXIST, MISSING and ALL are
    // written only when neither is given.
    if (to.to_file) {
        WriteListFile(to.list_file, SelectEntries(run, nodes, objects, SelectPassed));
        return;
    }
    if (to.list_node != nullptr) {
        WriteListObject(*to.list_node, to.caption,
                        SelectEntries(run, nodes, objects, SelectPassed));
        return;
    }
    WriteSelectionLists(run, nodes, objects, o);
}

namespace {

// Whether the criterion summarises to one number by averaging: its last operation is a
// plain series operand, or a list function of series terms over an expression that reads a
// series.
bool ScalarCriterion(expr_node_type* code) {
    // One pass finds both the last node and whether any node reads a series. The answer decides
    // how ScoreRankTargets reduces the result: a criterion that is just the dummy is averaged over
    // the sample.
    expr_node_type* last = nullptr;
    bool series = false;
    for (expr_node_type* node = code; node != nullptr && node->kind != ExprEnd;
         node = NextExprNode(node)) {
        if (node->kind == ExprSeries || node->kind == ExprLagged || node->kind == ExprFixedPeriod ||
            node->kind == ExprFixedRange)
            series = true;
        last = node;
    }
    if (last == nullptr) return false;
    // Only a plain series qualifies by itself; a lagged or fixed operand in last place does not.
    if (last->kind == ExprSeries) return true;
    const int f = last->function;
    return last->kind == ExprFunction && ((f >= 11 && f <= 16) || f == 45 || f == 46) && series;
}

// Guards the conversion to expr_series_node in DummyOperands. ScalarCriterion tests the same four
// kinds, so a new kind of series operand has to be added in both places.
bool IsSeriesOperand(const expr_node_type* node) {
    return node->kind == ExprSeries || node->kind == ExprLagged || node->kind == ExprFixedPeriod ||
           node->kind == ExprFixedRange;
}

// The operands of the criterion that name the dummy.
std::vector<expr_series_node*> DummyOperands(expr_node_type* code, const Name16& dummy) {
    // The pointers lead into the expression itself, not to copies: ScoreRankTargets changes the
    // criterion through them. They must not outlive its code.
    std::vector<expr_series_node*> operands;
    const std::string_view wanted = TrimName(dummy);
    for (expr_node_type* node = code; node != nullptr && node->kind != ExprEnd;
         node = NextExprNode(node)) {
        if (!IsSeriesOperand(node)) continue;
        auto& operand = NodeAs<expr_series_node>(node);
        if (operand.target == nullptr) continue;
        // Compares the name alone, without bank or version, so each occurrence of the dummy is
        // found whatever its lag.
        if (TrimName(TargetKeyName(operand.target->key)) == wanted) operands.push_back(&operand);
    }
    return operands;
}

// A series and its score. In the copies RankAndShow makes for DECREASE the score is negated, and
// ShowRanking turns it back for display.
struct rank_item {
    target_node* target = nullptr;
    double value = 0.0;
};

// The ranking on the canvas, page after page; items_per_line is 1 or 2.
void ShowRanking(const std::vector<rank_item>& items, std::span<const std::uint16_t> order,
                 std::string_view criterion, bool decrease) {
    const int width = std::clamp(Output.settings.WIDTH, 1, 40);
    // The number starts 24 columns after the name and is followed by a gap of 5, hence the 29. A
    // WIDTH of 6 gives 35 columns and two items on a line; a WIDTH of 10 gives 39 and one.
    const int item_width = width + 29;
    const int per_line = std::max(70 / item_width, 1);
    const int canvas_width = std::min(per_line * item_width + 8, PlotColumns);
    std::size_t next = 0;
    while (next < order.size()) {
        if (BreakFlag.load() != 0) return;
        ClearPlotArea(1, 24, 1, canvas_width);
        PutPlotCaption(MakeKey8("CRITFUN"), 1, 8, false, 28);
        // Returns the row the criterion text ended on, so a longer text pushes the ranking down.
        int row = PutPlotTextLines(criterion, 1, 30, false, canvas_width);
        while (next < order.size()) {
            row += 2;
            int column = 8;
            for (int k = 0; k < per_line && next < order.size(); ++k, ++next) {
                assert(order[next] >= 1 && std::size_t{order[next]} <= items.size());
                const rank_item& item = items[order[next] - 1u];
                // Only the first item of a line is numbered. The number comes from next, which is
                // not reset between pages, so ranks run on through the display.
                if (k == 0) PutPlotDigits(static_cast<std::int64_t>(next) + 1, row, 1, 4);
                PutPlotName(TargetKeyName(item.target->key), row, column, false, column + 15);
                PutPlotNumber(row, column + 24, width, 0, Output.settings.PLACES,
                              decrease ? -item.value : item.value);
                column += 24 + width + 5;
            }
            // Tested after a line is placed, so each page takes at least one line and the outer
            // loop moves on even below a long criterion.
            if (row >= 21) break;
        }
        // The last argument tells the canvas whether another page follows.
        ShowPlotCanvas(row, canvas_width, next < order.size());
    }
}

// Reads the targets to rank; false after an error.
bool ReadRankTargets(std::vector<rank_item>& items) {
    // At least one target is required. Reading goes on while MoreItems returns 0, with
    // MaxRankTargets as the limit given to it, and the scores are filled in later.
    ReadOptionToken(MakeKey8("TARGETS"));
    do {
        target_node* target = nullptr;
        ReadObjectOption(MakeKey8("TARGET"), TypeSeries, true, true, target);
        if (CommandStatus != 1 || target == nullptr) return false;
        items.push_back(rank_item{target, 0.0});
    } while (MoreItems(MakeKey8("ITEMS"), static_cast<int>(items.size()), MaxRankTargets) == 0);
    return CommandStatus == 1;
}

// The criterion of USING: its code and its text as typed, for the caption.
struct rank_criterion {
    // Stays null when USING holds no expression, which ReadRankCriterion turns into BADEXPRS.
    expr_node_type* code = nullptr;
    std::string text;
};

// Reads USING; BADEXPRS when it holds no expression. False after an error.
bool ReadRankCriterion(rank_criterion& criterion) {
    text_type quoted = nullptr;
    {
        // The recorder lives for this one read, so the options that follow USING stay out of the
        // caption. Its text is copied before the block ends.
        ExpressionTextRecorder recorder;
        ReadExpressionOption(MakeKey8("USING"), criterion.code, quoted, 0, 0);
        criterion.text = recorder.Text();
    }
    // The text begins with the option word USING, which the expression does not hold.
    if (const std::size_t blank = criterion.text.find(' '); blank != std::string::npos)
        criterion.text.erase(0, blank + 1);
    if (CommandStatus != 1) return false;
    if (criterion.code == nullptr) {
        ReportCommandError("BADEXPRS");
        return false;
    }
    return true;
}

// Finds the dummy's operands in the criterion, keeps the dummy from being loaded and widens
// each target's lags to the periods the criterion reads of it. NODUMMY when there are none.
bool BindDummy(expr_node_type* code, const Name16& dummy_name, std::vector<rank_item>& items,
               std::vector<expr_series_node*>& dummies) {
    // Must run before LoadCommandSeries, because the changes made here to the targets decide which
    // periods are loaded.
    dummies = DummyOperands(code, dummy_name);
    if (dummies.empty()) {
        ReportCommandError("NODUMMY");
        return false;
    }
    target_node* dummy = dummies.front()->target;
    dummy->must_exist = 0;
    // A low lag above the high lag is an empty range, so no periods are asked for under the
    // dummy's own name.
    dummy->lag_low = 8000;
    dummy->lag_high = -8000;
    // Both limits start at 0, so the current period is included. Dummy operands with lags -4 and 1
    // give the range -4 to 1 for each target.
    std::int32_t low = 0;
    std::int32_t high = 0;
    for (const expr_series_node* operand : dummies) {
        low = std::min<std::int32_t>(low, operand->lag);
        high = std::max<std::int32_t>(high, operand->lag);
    }
    // The dummy can itself be among the targets and is left out, since widening it would undo the
    // empty range set above.
    for (rank_item& item : items)
        if (item.target != dummy) WidenTargetLags(*item.target, low, high);
    return true;
}

// Evaluates the criterion with the dummy standing for each target in turn and keeps the
// summary in item.value; a target without a value is told and set below THRESHOLD. Returns
// how many targets had a value, or -1 on a break.
std::int64_t ScoreRankTargets(const rank_options_type& o, std::vector<rank_item>& items,
                              const std::vector<expr_series_node*>& dummies, expr_node_type* code,
                              bool scalar, std::int32_t first, std::int32_t last) {
    // Starts at the number of targets and falls by one for each without data. The caller can thus
    // tell 0, where nothing was scored, from -1, where the user broke off.
    std::int64_t with_data = static_cast<std::int64_t>(items.size());
    const std::uint8_t method = scalar ? CollapseAVERAGE : CollapseEMPTY;
    for (rank_item& item : items) {
        if (BreakFlag.load() != 0) return -1;
        for (expr_series_node* operand : dummies) {
            operand->target = item.target;
            // The record belongs to the previous target. Clearing it makes the evaluation look up
            // the new one and not reuse old data.
            operand->record = nullptr;
        }
        int slot = 0;
        std::int32_t frequency = 0;
        double value = NA;
        EvaluateToPool(code, slot, first, frequency, last);
        if (CommandStatus == 1) {
            // G_MAX is raised for the summary alone and put back before the next target is
            // evaluated.
            const std::int32_t saved_gmax = Expressions.G_MAX;
            Expressions.G_MAX = 8000;
            if (const series_type* series = SeriesRecord(slot))
                value = SummarizeSeries(*series, method, first, last, first, last);
            Expressions.G_MAX = saved_gmax;
        }
        // Runs after failed evaluations too, so a long list of targets does not use up the series
        // pool.
        ReleaseExprSeries(code, slot);
        // A failure for one target must not end the ranking: the status and message record are
        // reset and NEEDDATA names the target. A summary of NA is treated the same way.
        if (CommandStatus != 1 || std::fabs(value) >= NA) {
            CommandStatus = 1;
            ResetMessageRecord();
            ReportMessage("NEEDDATA");
            OutputTargetEntry(*item.target);
            EndOutputLine();
            // One below THRESHOLD is what makes RankAndShow drop the target. The option's limits
            // of 1.0e15 either way are small enough for a double to hold the difference of 1
            // exactly.
            value = o.THRESHOLD - 1;
            --with_data;
        }
        item.value = value;
    }
    return with_data;
}

// Ranks the items at or above THRESHOLD, writes the AS list and shows the ranking.
void RankAndShow(const rank_options_type& o, const std::vector<rank_item>& items,
                 target_node* as_list, const std::string& label, const std::string& criterion) {
    const bool decrease = o.TYPE == RankDecrease;
    std::vector<rank_item> kept;
    for (const rank_item& item : items) {
        // THRESHOLD is compared before the sign changes, so it is a lower bound on the true score
        // in both orders.
        if (item.value < o.THRESHOLD) continue;
        kept.push_back(item);
        // RankItems sorts upwards, so DECREASE sorts negated scores: 5, 9, 7 become -5, -9, -7 and
        // the order is 2, 3, 1. Equal scores stay in target order either way.
        if (decrease) kept.back().value = -kept.back().value;
    }
    // With nothing at or above THRESHOLD, neither the AS list nor the display is produced.
    if (kept.empty()) return;
    std::vector<double> values;
    values.reserve(kept.size());
    for (const rank_item& item : kept)
        values.push_back(item.value);
    // The positions refer to kept, not to items, so both uses below index kept with them.
    std::vector<std::uint16_t> order = RankItems(values);
    if (as_list != nullptr) {
        // LIMIT is applied together with an AS list and shortens the order itself, so the display
        // then shows the same series as the list.
        if (order.size() > static_cast<std::size_t>(o.LIMIT))
            order.resize(static_cast<std::size_t>(o.LIMIT));
        std::vector<std::string> names;
        for (std::uint16_t i : order) {
            assert(i >= 1 && std::size_t{i} <= kept.size());
            names.push_back(ShortName(TargetKeyName(kept[i - 1u].target->key)));
        }
        WriteListObject(*as_list, label, names);
        if (CommandStatus != 1) return;
    }
    ShowRanking(kept, order, criterion, decrease);
}

}  // namespace

void RunRank() {
    const scoped_restore<rank_options_type> options(IndexCommands.rank);
    const scoped_restore<bool> dots(Output.settings.DOTS);
    ParseCommandOptions();
    if (CommandStatus != 1) return;
    // Set after the options are parsed, so it holds whatever they contain; the guard above brings
    // the former setting back.
    Output.settings.DOTS = false;
    const rank_options_type o = IndexCommands.rank;

    std::vector<rank_item> items;
    if (!ReadRankTargets(items)) return;
    rank_criterion criterion;
    if (!ReadRankCriterion(criterion)) return;
    const bool scalar = ScalarCriterion(criterion.code);

    object_name_type as_name;
    ReadObjectNameOption(MakeKey8("AS"), as_name, false);
    target_node* as_list = nullptr;
    std::string label;
    // LABEL belongs to the AS list and is read only when one is named; as_list otherwise stays
    // null and RankAndShow writes no list.
    if (CommandStatus == 1 && !IsBlankName(as_name.name)) {
        AddTargetOfCommand(TypeList, false, true, as_list);
        text_type label_text = nullptr;
        ReadTextOption(MakeKey8("LABEL"), label_text);
        if (label_text != nullptr) label = TextToString(label_text);
    }
    if (CommandStatus != 1) return;
    // A faulty end of the command is found here, before any series is loaded or evaluated.
    ExpectEndOfCommand();
    if (CommandStatus != 1) return;

    // The dummy stands for each target in turn and is never loaded itself.
    std::vector<expr_series_node*> dummies;
    if (!BindDummy(criterion.code, o.VERSION, items, dummies)) return;
    std::int32_t first = Settings.session.first_period;
    std::int32_t last = Settings.session.last_period;
    // Loads the data once for all targets, with the lags BindDummy has widened; scoring then only
    // redirects the criterion from one to the next.
    LoadCommandSeries(first, last, UnionRange);
    if (CommandStatus != 1) return;

    const std::int64_t with_data =
        ScoreRankTargets(o, items, dummies, criterion.code, scalar, first, last);
    // A break ends the command without a message, whereas a ranking in which no target had a value
    // is reported as NOHITS.
    if (with_data < 0) return;
    if (with_data == 0) {
        ReportCommandError("NOHITS");
        return;
    }
    RankAndShow(o, items, as_list, label, criterion.text);
}

}  // namespace quorin
