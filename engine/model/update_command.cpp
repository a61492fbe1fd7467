// UPDATE. The version's series are read for their source texts; those whose text is an
// expression of other series are the transformations. They are put in causal order,
// narrowed by the names, checked for circles, listed in the map and computed again in order.
#include "model/update_command.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "banks/bank_format.h"
#include "banks/database_link.h"
#include "banks/name_patterns.h"
#include "banks/object_bodies.h"
#include "banks/open_banks.h"
#include "banks/targets.h"
#include "kernel/command_state.h"
#include "kernel/engine_base.h"
#include "kernel/file_search.h"
#include "kernel/keywords.h"
#include "kernel/messages.h"
#include "kernel/object_lists.h"
#include "kernel/option_readers.h"
#include "kernel/options.h"
#include "kernel/output.h"
#include "kernel/scanner.h"
#include "kernel/settings.h"
#include "model/generate_command.h"

namespace quorin {

update_options_type UpdateSettings;

namespace {

// The words that join the parts of a condition: never series.
bool IsLogicWord(const Name16& word) {
    const auto& table = Keywords.keyword_table;
    // The loop depends on the order of the keyword table: moving these four entries changes which
    // words are kept out of a formula's references.
    for (int i = 4; i <= 7; ++i)  // AND, OR, NOT, THEN
        if (table[static_cast<std::size_t>(KwAnswers + i)] == word) return true;
    // IF and ELSE are commands too, so their spelling comes from the command table. Were IF taken
    // for a series, IF X > 0 would show two operands in a row and be refused as a transformation.
    return Keywords.command_table[CmdIF].word == word ||
           Keywords.command_table[CmdELSE].word == word;
}

bool BlankText(const std::string& text) {
    return text.find_first_not_of(' ') == std::string::npos;
}

void TellFailedSeries(const Name16& name) {
    OutputString(" ** ");
    OutputString(TrimRightName(name));
    EndOutputLine();
}

BankKey NameKey(const Name16& name, std::uint8_t type) {
    return MakeBankKey(TrimRightName(name), type);
}

bool NoMapName(const filename& file) {
    // Compared in upper case on a copy, so off and No work as well and the setting keeps its
    // spelling.
    std::string name = file.name;
    std::transform(name.begin(), name.end(), name.begin(),
                   [](char c) { return static_cast<char>(UpperCase(c)); });
    return name == "NO" || name == "OFF";
}

// Step 1 for a native bank: the version's series with their record blocks, in key order.
std::vector<std::pair<Name16, std::int32_t>> VersionSeries(int slot, const Name16& version) {
    std::vector<std::pair<Name16, std::int32_t>> found;
    const bank_type* bank = BankAt(slot);
    index_node node;
    index_path path;
    // The version is an entry of the bank's own index, and what its search returns is the root for
    // the walk over its series. Zero or less means that there is no such version.
    const std::int32_t root =
        SearchIndexTree(slot, NameKey(version, TypeVersion), bank->index_root, node, path);
    if (CommandStatus != 1) return found;
    if (root <= 0) {
        ReportCommandError("CANTFIND");
        OutputString("version ");
        OutputString(TrimRightName(version));
        EndOutputLine();
        return found;
    }
    const name_pattern every = MakeNamePattern(MakeBankKey("*", TypeSeries));
    const walk_type_filter filter{TypeSeries, true, false};
    WalkSelectedObjects(slot, every, filter, root, [&found](const BankKey& key, std::int32_t data) {
        Name16 name = BlankName16;
        // The key's last byte is left out of the name. The name starts out blank, so bytes that
        // the copy does not reach hold blanks.
        std::copy_n(key.begin(), BankKeySize - 1, name.begin());
        found.emplace_back(name, data);
        // False ends the walk at a break, which leaves a partial list; CollectTransformations
        // checks the flag again and reports it.
        return BreakFlag.load() == 0;
    });
    return found;
}

// Step 1 for a database bank: the version's series as the database lists them, each found
// again for its header.
std::vector<std::pair<Name16, std::int32_t>> DatabaseVersionSeries(int slot,
                                                                   const Name16& version) {
    std::vector<std::pair<Name16, std::int32_t>> found;
    std::int32_t count = 0;
    std::string names;
    FindDatabaseObject(slot, version, ObjectTypeSeries, count, names, 0);
    std::size_t at = 0;
    while (CommandStatus == 1 && BreakFlag.load() == 0 && at < names.size()) {
        // The last name has no comma, so the end of the text stands in for it. For X,YY the commas
        // are taken at 1 and then at 4, the length; the start moves from 0 to 2 to 5 and the loop
        // ends.
        const std::size_t comma = std::min(names.find(',', at), names.size());
        const Name16 name = MakeName16(std::string_view(names).substr(at, comma - at));
        at = comma + 1;
        std::int32_t index = 0;
        FindSeriesHeader(name, version, slot, index);
        if (index != 0) found.emplace_back(name, index);
    }
    return found;
}

// Steps 1 and 2: every series of the version whose source is a transformation.
std::vector<transformation_type> CollectTransformations(int slot, const Name16& version) {
    std::vector<transformation_type> table;
    const bank_type* bank = BankAt(slot);
    if (bank == nullptr) return table;
    const auto series =
        bank->external ? DatabaseVersionSeries(slot, version) : VersionSeries(slot, version);
    for (const auto& [name, record] : series) {
        if (CommandStatus != 1 || BreakFlag.load() != 0) break;
        target_node node;
        node.key = MakeTargetKey(name, ObjectTypeSeries);
        node.record = record;
        node.bank_slot = static_cast<std::uint8_t>(slot);
        node.type = ObjectTypeSeries;
        node.found = 1;
        std::string label;
        std::string source;
        std::int32_t frequency = 0;
        std::int32_t first = 0;
        std::int32_t last = 0;
        ReadObjectHeader(node, label, source, true, false, true, frequency, first, last);
        // A blank source means plain data. After a failed read, this same continue leads to the
        // status check at the top of the loop, which ends it.
        if (CommandStatus != 1 || BlankText(source)) continue;
        transformation_type entry;
        entry.name = name;
        entry.record = record;
        // False covers both a text that is no transformation and a scan that failed; in the second
        // case CommandStatus stops the loop on its next turn.
        if (!ReadSourceReferences(name, source, version, entry)) continue;
        // Tested before adding, so a table of exactly MaxTransformations entries is accepted and
        // one more fails.
        if (static_cast<int>(table.size()) == MaxTransformations) {
            ReportCommandError("TOOTRAN");
            break;
        }
        table.push_back(std::move(entry));
    }
    if (BreakFlag.load() != 0) ReportCommandError(BlankKey8);
    return table;
}

void ReportCircles(const std::vector<circular_definition>& circles) {
    // Headings and rows share one grid: after the four leading characters, Lhs and 13 blanks make
    // 16, as do 15 characters of a name and the blank behind it.
    OutputString(" ** Lhs");
    OutputRepeat(' ', 13);
    OutputString("Rhs");
    OutputRepeat(' ', 13);
    EndOutputLine();
    for (const circular_definition& circle : circles) {
        // Each name in a field of 16, whatever its 16th byte holds.
        OutputString(" ** ");
        OutputString(std::string_view(circle.lhs.data(), 15));
        OutputString(" ");
        OutputString(std::string_view(circle.rhs.data(), 15));
        OutputString(" ");
        EndOutputLine();
    }
}

bool WriteUpdateMap(text_file& map, const std::vector<transformation_type>& table,
                    const Name16& bank, const Name16& version) {
    for (const std::string& line : UpdateMapLines(table, bank, version))
        if (WriteTextString(map, line + "\r\n") != 0) return false;
    return true;
}

// One transformation computed again from the source its record holds now, at the series'
// own frequency: the session switches to it when it differs.
void RecomputeTransformation(const Name16& bank, const Name16& version,
                             const transformation_type& entry) {
    target_save saved;
    // The targets in force are set aside and must come back on each path, so there is no early
    // return below: the steps test CommandStatus and fall through to RestoreTargets.
    SaveTargets(saved);
    target_node* target = nullptr;
    AddTarget(bank, entry.name, version, target, false, true, ObjectTypeSeries);
    if (CommandStatus == 1 && target != nullptr) LocateTarget(*target);
    if (CommandStatus == 1 && (target == nullptr || target->found == 0)) {
        ReportCommandError("CANTFIND");
        OutputString(TrimRightName(entry.name));
        EndOutputLine();
    }
    std::string label;
    std::string source;
    std::int32_t frequency = 0;
    std::int32_t first = 0;
    std::int32_t last = 0;
    if (CommandStatus == 1)
        ReadObjectHeader(*target, label, source, true, true, true, frequency, first, last);
    if (CommandStatus == 1 && frequency != Settings.session.frequency_code)
        ChangeFrequency(frequency);
    if (CommandStatus == 1) RecomputeSeries(*target, source, label);
    RestoreTargets(saved);
}

}  // namespace

void DefineUpdateOptions(settings_request_type& request) {
    update_options_type& o = UpdateSettings;
    SettingBool(request, MakeKey8("DEPEND"), o.DEPEND, true);
    SettingBool(request, MakeKey8("EXECUTE"), o.EXECUTE, true);
    SettingFilename(request, MakeKey8("XFILE"), o.XFILE, DefaultFileName("UPDATE", "MAP", "XFILE"));
}

void ResetGenerateOptions() {
    settings_request_type request;
    request.kind = RequestDefaults;
    DefineUpdateOptions(request);
}

// Goes through the tokens once, remembering whether the last one was an operand. X Y and 1 2 3 are
// refused at their second token, while a lone 7 passes as a transformation without references.
bool ReadSourceReferences(const Name16& series, const std::string& source, const Name16& version,
                          transformation_type& entry) {
    entry.references.clear();
    entry.self_reference = false;
    if (CommandStatus != 1) return false;
    bool transformation = true;
    // A return inside this callback ends the scan alone, not the function, so the outcome is
    // carried out through transformation, entry and CommandStatus.
    ScanTextAsInput(source, [&]() {
        bool operand_before = false;
        while (CommandStatus == 1) {
            NextToken();
            if (CommandStatus != 1 || tokenBuffer.kind == TokEndCommand) return;
            const token_type& t = tokenBuffer;
            // The character after the token decides its role and has to be read before the next
            // NextToken moves on: in LOG(X) the bracket makes LOG a function, in Y[-1] it makes Y
            // a lagged series.
            const char next = Scanner.current;
            bool operand = t.kind == TokInteger || t.kind == TokReal;
            bool reference = false;
            Name16 ref_version = version;
            if (t.kind == TokWord && !IsLogicWord(t.word) && next != '(') {
                reference = true;
                // S[-1] in the source of S is listed as a reference but is no operand, so the test
                // below skips it; a bare S passes that test and sets self_reference.
                operand = next != '[';
                // The series' own value in its source: a circle. Its own lags are not.
                if (operand && SameName(t.word, series)) entry.self_reference = true;
            } else if ((t.kind == TokQualified || t.kind == TokNameNumber) && next != '(') {
                // Names of these two kinds are listed without counting as operands, and they leave
                // self_reference alone: S.1 in the source of S does not raise it.
                reference = true;
                if (t.kind == TokQualified && !IsBlankName(t.version)) ref_version = t.version;
            }
            if (operand && operand_before) {
                transformation = false;
                return;
            }
            operand_before = operand;
            if (!reference) continue;
            // Repeats are dropped by name and version together, so X.B + X + X gives X.B and X.
            // This comes before the limit, so a repeat after fifty different series still passes.
            const bool known =
                std::any_of(entry.references.begin(), entry.references.end(),
                            [&](const transformation_reference& r) {
                                return SameName(r.name, t.word) && SameName(r.version, ref_version);
                            });
            if (known) continue;
            if (static_cast<int>(entry.references.size()) == MaxSourceReferences) {
                ReportCommandError("TOOTERM");
                return;
            }
            // -1 means not linked; ResolveTransformationReferences fills in the positions once the
            // whole table exists.
            entry.references.push_back({t.word, ref_version, -1});
        }
    });
    if (CommandStatus != 1) {
        TellFailedSeries(series);
        return false;
    }
    return transformation;
}

bool UpdateVersion(const update_request_type& request) {
    if (CommandStatus != 1) return false;
    const int slot = FindBankSlot(request.bank);
    std::vector<transformation_type> table = CollectTransformations(slot, request.version);
    if (CommandStatus != 1) return false;
    // The order of the steps matters: linking needs the complete table, matching marks the named
    // entries, and selection follows the links outwards from those marks and from the unmatched
    // names.
    ResolveTransformationReferences(table, request.version);
    if (table.empty()) {
        ReportCommandError("NOTRAN");
        return false;
    }
    const std::vector<Name16> unmatched = MatchTransformationNames(table, request.names);
    OrderTransformations(table);
    if (SelectTransformations(table, request.selection, unmatched) == 0) {
        ReportCommandError("NOTRAN");
        return false;
    }

    bool execute = request.execute;
    const std::vector<circular_definition> circles = FindCircularDefinitions(table);
    if (!circles.empty()) {
        ReportCircles(circles);
        // Circles leave no order to compute in. Without a map there is then nothing to produce and
        // the command fails; with one it goes on, so that the map is still written.
        if (request.map == nullptr) {
            ReportCommandError("BADBLOCK");
            return false;
        }
        OutputLine(" ** No execution due to simultaneous block");
        execute = false;
    }
    // The map is written ahead of the computing, so a series that fails later cannot leave it half
    // listed.
    if (request.map != nullptr &&
        !WriteUpdateMap(*request.map, table, request.bank, request.version)) {
        ReportCommandError("WRITEBIN");
        return false;
    }

    std::int64_t done = 0;
    // The table is in causal order, so in one pass the selected inputs of an entry are computed
    // before the entry itself.
    for (const transformation_type& entry : table) {
        if (!execute || CommandStatus != 1) break;
        if (!entry.selected) continue;
        if (BreakFlag.load() != 0) {
            ReportCommandError(BlankKey8);
            break;
        }
        RecomputeTransformation(request.bank, request.version, entry);
        if (CommandStatus != 1) {
            TellFailedSeries(entry.name);
            break;
        }
        ++done;
    }
    // The count is told even after a failure, for the series already stored. CommandStatus is set
    // to 1 for the message and then put back, so the failure is still seen by the caller.
    if (done != 0) {
        const std::uint8_t status = CommandStatus;
        CommandStatus = 1;
        ReportCountMessage("DEPEND", done);
        CommandStatus = status;
    }
    // A failed write has returned above, so a map present here is complete even if a later
    // computation failed.
    return request.map != nullptr;
}

void UpdateCommand() {
    RunAfterOptionBlock(UpdateSettings, []() {
        update_request_type request;
        ReadName16Option(MakeKey8("BANK"), request.bank, true);
        ReadName16Option(MakeKey8("VERSION"), request.version, false);
        if (ReadLeadOption(MakeKey8("NAME"))) {
            while (CommandStatus == 1) {
                Name16 name = BlankName16;
                ReadName16Option(MakeKey8("UPDNAME"), name, true);
                if (CommandStatus != 1) break;
                request.names.push_back(name);
                if (MoreItems(MakeKey8("NAMES"), static_cast<int>(request.names.size()),
                              MaxUpdateNames) != 0)
                    break;
            }
        }
        if (CommandStatus == 1) ExpectEndOfCommand();
        if (CommandStatus != 1) return;

        const int slot = FindBankSlot(request.bank);
        const bank_type* bank = BankAt(slot);
        if (bank == nullptr) {
            ReportErrorName(MakeKey8("NOTOPEN"), request.bank);
            return;
        }
        // Checked whatever the options, so a protected bank is refused even when just a map is
        // wanted.
        if (bank->is_protected) {
            ReportCommandError("PROTECT");
            return;
        }
        request.bank = bank->bank_name;
        if (IsBlankName(request.version))
            request.version = Settings.session.default_versions[ObjectTypeSeries];

        const update_options_type& o = UpdateSettings;
        text_file map;
        filename map_name = o.XFILE;
        const bool with_map = !NoMapName(map_name);
        if (!with_map && !o.EXECUTE) {
            ReportCommandError("BADOPTS");
            return;
        }
        if (with_map) {
            // Existence is looked up before the rewrite, on a copy of the name. It tells an old
            // file that cannot be replaced, BADMAP, from a new one that cannot be created,
            // NOCREATE.
            filename existing = map_name;
            const bool exists = FindFile(existing, "", false);
            if (RewriteTextFile(map, map_name, "") != 0) {
                if (exists) {
                    ReportCommandError("BADMAP");
                } else {
                    ReportErrorFile(MakeKey8("NOCREATE"), map_name);
                }
                return;
            }
        }
        request.selection = request.names.empty() ? SelectAllTransformations
                            : o.DEPEND            ? SelectDependents
                                                  : SelectInputs;
        request.execute = o.EXECUTE;
        request.map = with_map ? &map : nullptr;
        const bool mapped = UpdateVersion(request);
        if (!with_map) return;
        // A map written whole stays, whatever came after; a failure before that keeps the
        // old one.
        if (!mapped) {
            AbandonTextFile(map);
        } else if (CloseTextFile(map) != 0) {
            // The close error is reported with the status at 1. The status of an earlier failure
            // is then put back; without one, the status left by WRITEBIN stands.
            const std::uint8_t status = CommandStatus;
            CommandStatus = 1;
            ReportCommandError("WRITEBIN");
            if (status != 1) CommandStatus = status;
        }
    });
}

}  // namespace quorin
