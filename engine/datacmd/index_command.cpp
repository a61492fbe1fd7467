// INDEX and RANK, and the options of their command group.
#include "datacmd/index_command.h"

#include <algorithm>
#include <numeric>
#include <string>
#include <unordered_set>
#include <vector>

#include "banks/bank_format.h"
#include "banks/equation_bodies.h"
#include "banks/name_patterns.h"
#include "banks/object_bodies.h"
#include "banks/open_banks.h"
#include "banks/targets.h"
#include "kernel/command_state.h"
#include "kernel/file_search.h"
#include "kernel/keywords.h"
#include "kernel/machine.h"
#include "kernel/messages.h"
#include "kernel/object_lists.h"
#include "kernel/option_readers.h"
#include "kernel/options.h"
#include "kernel/output.h"
#include "kernel/scanner.h"
#include "kernel/settings.h"
#include "kernel/texts.h"
#include "kernel/word_tables.h"

namespace quorin {

index_unit_type IndexCommands;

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
    SettingDate(request, MakeKey8("SINCE"), o.SINCE, MakeDate(1980, 1, 1), true);
}

void DefineRankOptions(settings_request_type& request) {
    rank_options_type& o = IndexCommands.rank;
    static const Key8 orders[] = {MakeKey8("INCREASE"), MakeKey8("DECREASE")};
    SettingChoice(request, MakeKey8("TYPE"), o.TYPE, RankIncrease, orders, 2);
    SettingReal(request, MakeKey8("THRESHOLD"), o.THRESHOLD, -1.0e14, -1.0e15, 1.0e15);
    SettingInteger(request, MakeKey8("LIMIT"), o.LIMIT, MaxRankTargets, 0, MaxRankTargets);
    SettingName16(request, MakeKey8("VERSION"), o.VERSION, MakeName16("$$$"));
}

void ResetIndexOptions() {
    settings_request_type request;
    request.kind = RequestDefaults;
    DefineIndexOptions(request);
    DefineRankOptions(request);
}

std::int32_t PackedSinceDate(const period_date_type& date) {
    const std::int32_t year = 1900 + date.year;
    if (year < 1980) return 0;
    const std::int32_t packed = (year - 1980) * 512 + date.month * 32 + date.day;
    return packed < 34 ? 0 : packed;
}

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

Name16 KeyName(const target_key& key) {
    Name16 name = BlankName16;
    std::copy_n(key.begin(), 15, name.begin());
    return name;
}

// The name of a 16-character field up to its first blank, at most 15 characters.
std::string ShortName(const Name16& name) {
    return std::string(TrimName(name).substr(0, 15));
}

void OutputCount(std::int64_t count) {
    std::string text = std::to_string(count);
    if (text.size() < 7) text.resize(7, ' ');
    OutputString(text);
}

std::string FrequencyName(std::uint8_t kind) {
    return std::string(
        TrimName(TableWord(WordTables.frequency_names, std::min<std::uint8_t>(kind, 9))));
}

struct index_run {
    std::int32_t since = 0;
    bool filtering = false;
    bool quiet = false;
    std::int64_t passed = 0;
    std::unordered_set<const target_node*> rejected;
};

// The long listing's filter and lines of one object node.
void ListObject(index_run& run, target_node& node) {
    const index_options_type& o = IndexCommands.index;
    bool passes = node.found != 0;
    std::string label;
    std::int32_t date = 0;
    if (passes) {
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
            first = head.head_first;
            last = head.head_second;
            dated = true;
        } else if (o.CURRENT) {
            passes = false;
        }
        if (CommandStatus != 1) return;
    }
    if (passes && dated) {
        if (frequency > 0 && frequency != Settings.session.frequency_code) {
            SetFrequency(frequency);
            if (o.CURRENT) SetSessionPeriod();
            if (CommandStatus != 1) return;
        }
        if (o.CURRENT)
            passes = first <= Settings.session.first_period && last >= Settings.session.last_period;
    }
    if (!passes) {
        run.rejected.insert(&node);
        return;
    }
    ++run.passed;
    if (run.quiet) return;
    OutputTargetEntry(node);
    OutputString("   ");
    OutputPackedDate(static_cast<std::uint16_t>(date));
    EndOutputLine();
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
    for (const std::string* text : {&label, &source}) {
        if (text->empty()) continue;
        // A temporary text: string memory takes it back when the command ends.
        OutputString("    ");
        OutputText(4, StringToText(*text));
    }
}

// Every node of the listing level in target order.
std::vector<target_node*> NodesInOrder(std::uint8_t level) {
    std::vector<target_node*> nodes;
    std::int32_t position = 0;
    target_page page;
    for (;;) {
        int count = 0;
        PageTargets(TargetMemory.root, level, position, true, true, page, count);
        if (count == 0) break;
        nodes.insert(nodes.end(), page.begin(), page.begin() + count);
    }
    return nodes;
}

std::string ListEntry(const target_node& node, bool objects) {
    const index_options_type& o = IndexCommands.index;
    std::string entry;
    if (o.BANK && node.bank_slot != 0) {
        if (const bank_type* bank = BankAt(node.bank_slot)) {
            entry += TrimName(bank->bank_name);
            entry += ':';
        }
    }
    entry += ShortName(KeyName(node.key));
    if (o.VERSION && objects && node.version != nullptr) {
        entry += '.';
        entry += ShortName(KeyName(node.version->key));
    }
    return entry;
}

enum Selection { SelectPassed, SelectRejected, SelectExisting, SelectMissing, SelectAll };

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
        if (take) entries.push_back(ListEntry(*node, objects));
    }
    return entries;
}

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
    bool ok = FileSearch.FileResult == 0;
    if (entries.empty()) ok = ok && WriteTextLine(out, "null") == 0;
    for (const std::string& entry : entries)
        ok = ok && WriteTextLine(out, entry) == 0;
    ok = CloseTextFile(out) == 0 && ok;
    if (!ok) ReportErrorFile(MakeKey8("NOCREATE"), file);
}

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
    const std::string_view refused = WriteList(node, label, ListText(entries));
    if (!refused.empty()) OutputLine(refused);
}

bool HasWildcard(const Name16& name) {
    return std::any_of(name.begin(), name.begin() + 15,
                       [](char c) { return c == '*' || c == '?'; });
}

}  // namespace

void RunIndex() {
    struct saved_options {
        index_options_type options = IndexCommands.index;
        ~saved_options() { IndexCommands.index = options; }
    } saved;
    ParseCommandOptions();
    if (CommandStatus != 1) return;
    index_options_type& o = IndexCommands.index;
    period_date_type since = o.SINCE;
    if (since.day == 0) CompleteDate(since, true);
    index_run run;
    run.since = PackedSinceDate(since);

    int count = 0;
    WalkObjectsOfType(MakeKey8("MASK"), MakeKey8("ITEMS"), TypeAny, true, count, false);
    SetWildcardMode(false);
    if (CommandStatus != 1) return;

    bool has_objects = false;
    for (const target_node* v = TargetMemory.root; v != nullptr && !has_objects; v = v->next)
        has_objects = v->child != nullptr;
    const bool objects = has_objects || count == 0;
    const std::uint8_t level = objects ? TypeAny : TypeVersion;
    run.quiet = Output.settings.MUTE && Output.settings.capture_MUTE;

    filename list_file;
    ReadFilenameOption(MakeKey8("LISTFILE"), list_file, MakeKey8("LST"), false);
    if (CommandStatus != 1) return;
    const bool to_file = !IsBlankName(list_file.extension);
    target_node* list_node = nullptr;
    std::string caption;
    if (to_file) {
        bool failed = false;
        bool found = false;
        CheckWritable(list_file, false, failed, found);
        if (failed) {
            ReportErrorFile(MakeKey8("NOCREATE"), list_file);
            return;
        }
    } else {
        const token_type& token = ReadOptionToken(MakeKey8("LIST1"));
        if (CommandStatus != 1) return;
        if (token.kind == TokWord || token.kind == TokQualified) {
            object_name_type name;
            ReadObjectNameOption(MakeKey8("LIST1"), name, false);
            text_type caption_text = nullptr;
            ReadTextOption(MakeKey8("CAPTION1"), caption_text);
            if (CommandStatus != 1) return;
            if (caption_text != nullptr) caption = TextToString(caption_text);
            if (HasWildcard(name.bank) || HasWildcard(name.name) || HasWildcard(name.version)) {
                ReportCommandError("FORLIST");
                return;
            }
            const Name16 bank = name.no_bank != 0 ? BlankName16 : name.bank;
            // The list is written after the listing: a bank that is not open would lose it.
            if (!IsBlankName(bank) && FindBankSlot(bank) == 0) {
                ReportErrorName(MakeKey8("NOTOPEN"), bank);
                return;
            }
            LookupObject(bank, name.name, name.version, list_node, TypeList);
            if (CommandStatus != 1) return;
        }
    }
    ExpectEndOfCommand();
    if (CommandStatus != 1) return;
    run.filtering = run.since != 0 || o.CURRENT;

    const std::vector<target_node*> nodes = NodesInOrder(level);
    if (count > 0) {
        for (target_node* node : nodes) {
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
    if (CommandStatus != 1) return;
    if (!run.quiet) {
        ReportMessage("INDEX");
        OutputCount(count);
        EndOutputLine();
        if (objects && run.filtering) {
            ReportMessage("SELECT");
            OutputCount(run.passed);
            EndOutputLine();
        }
    }

    if (to_file) {
        WriteListFile(list_file, SelectEntries(run, nodes, objects, SelectPassed));
        return;
    }
    if (list_node != nullptr) {
        WriteListObject(*list_node, caption, SelectEntries(run, nodes, objects, SelectPassed));
        return;
    }
    const std::pair<const Name16*, Selection> lists[] = {
        {&o.SELECT, SelectPassed},   {&o.REJECT, SelectRejected}, {&o.EXIST, SelectExisting},
        {&o.MISSING, SelectMissing}, {&o.ALL, SelectAll},
    };
    for (const auto& [name, which] : lists) {
        if (CommandStatus != 1) return;
        if (IsBlankName(*name)) continue;
        const std::vector<std::string> entries = SelectEntries(run, nodes, objects, which);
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

void RunRank() {
    ReportCommandError("SORRY");
}

}  // namespace quorin
