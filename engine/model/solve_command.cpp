// SOLVE. The compiled model is retrieved when the run has none; its equations in force are
// set from the active flags; the values of its variables are gathered into one value store
// (banks in ordinary mode, simulation files in compact mode), the solution range narrowed to
// where the data allow a solution; the solver runs; a whole solution is stored, a failed one
// leaves banks and files as they were.
#include "model/solve_command.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <numeric>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "banks/bank_format.h"
#include "banks/object_bodies.h"
#include "banks/open_banks.h"
#include "banks/series_store.h"
#include "banks/targets.h"
#include "datacmd/simulation_files.h"
#include "kernel/client_port.h"
#include "kernel/command_state.h"
#include "kernel/dates.h"
#include "kernel/engine_base.h"
#include "kernel/expressions.h"
#include "kernel/file_search.h"
#include "kernel/keywords.h"
#include "kernel/machine.h"
#include "kernel/memory_pools.h"
#include "kernel/messages.h"
#include "kernel/missing_values.h"
#include "kernel/number_text.h"
#include "kernel/object_lists.h"
#include "kernel/options.h"
#include "kernel/output.h"
#include "kernel/series_pool.h"
#include "kernel/settings.h"
#include "kernel/texts.h"
#include "model/compiled_model.h"
#include "model/model_build.h"
#include "model/model_compile.h"
#include "model/model_objects.h"
#include "model/model_settings.h"
#include "model/model_solver.h"
#include "model/text_objects.h"

namespace quorin {

namespace {

constexpr std::int32_t LagBufferLimit = 8191;
constexpr std::uint8_t ObjectTypeModel = 6;

bool Ok() {
    return CommandStatus == 1 && BreakFlag.load() == 0;
}

bool Missing(double v) {
    return !(std::abs(v) < NA);
}

Name16 ModelWord(int offset, const char* fallback) {
    const Name16& word = Keywords.keyword_table[static_cast<std::size_t>(KwModelWords + offset)];
    return IsBlankName(word) ? MakeName16(fallback) : word;
}

std::string Trimmed(const Name16& name) {
    return std::string(TrimRightName(name));
}

std::string Padded(const Name16& name) {
    return std::string(name.data(), 15);
}

Name16 PrimaryBankName() {
    const object_search_port& search = ObjectSearch();
    if (search.primary_bank == nullptr || search.bank_name == nullptr) return BlankName16;
    return search.bank_name(search.primary_bank());
}

// The names of a list's text: upper-cased, blanks trimmed, empty names and NULL left out.
std::vector<Name16> ListNames(const std::string& list) {
    std::vector<Name16> names;
    std::size_t at = 0;
    while (at <= list.size()) {
        std::size_t end = list.find(',', at);
        if (end == std::string::npos) end = list.size();
        std::string name = list.substr(at, end - at);
        const std::size_t a = name.find_first_not_of(' ');
        const std::size_t b = name.find_last_not_of(' ');
        name = a == std::string::npos ? std::string() : name.substr(a, b - a + 1);
        for (char& c : name)
            c = static_cast<char>(UpperCase(c));
        if (!name.empty() && name != "NULL") names.push_back(MakeName16(name));
        at = end + 1;
    }
    return names;
}

// The names of each list found at nodes, into lists at the same place.
void ReadFoundLists(std::span<target_node* const> nodes,
                    std::vector<std::optional<std::vector<Name16>>>& lists) {
    for (std::size_t k = 0; k < nodes.size() && CommandStatus == 1; ++k) {
        if (nodes[k] == nullptr || nodes[k]->found == 0) continue;
        text_type text = nullptr;
        ReadList(*nodes[k], text, false);
        if (CommandStatus == 1)
            lists[k] = ListNames(text != nullptr ? TextToString(text) : std::string());
    }
}

// The names of a model's lists, each when the list exists. The lists are looked for together,
// in one search of the banks.
std::vector<std::optional<std::vector<Name16>>> ReadModelLists(const Name16& model,
                                                               std::span<const Name16> keywords) {
    std::vector<std::optional<std::vector<Name16>>> lists(keywords.size());
    target_save saved;
    SaveTargets(saved);
    std::vector<target_node*> nodes(keywords.size(), nullptr);
    for (std::size_t k = 0; k < keywords.size() && CommandStatus == 1; ++k)
        AddTarget(BlankName16, model, keywords[k], nodes[k], true, false, TypeList);
    if (CommandStatus == 1) LocateAllTargets();
    ReadFoundLists(nodes, lists);
    RestoreTargets(saved);
    return lists;
}

// Writes the model's lists in writes (each into the primary bank, as WriteModelList does, its
// refusal shown) and then reads those named by reads, as ReadModelLists does; the lists of
// both are looked for in one search of the banks. A list both written and read is read after
// its write, by a search of its own.
std::vector<std::optional<std::vector<Name16>>> WriteAndReadModelLists(
    const Name16& model, std::span<const std::pair<Name16, std::vector<Name16>>> writes,
    std::span<const Name16> reads) {
    const bool apart = std::any_of(writes.begin(), writes.end(), [&](const auto& w) {
        return std::any_of(reads.begin(), reads.end(),
                           [&](const Name16& r) { return SameName15(w.first, r); });
    });
    if (apart) {
        for (const auto& [keyword, names] : writes) {
            if (CommandStatus != 1) break;
            const std::string_view refusal = WriteModelList(model, keyword, names);
            if (!refusal.empty()) OutputLine(refusal);
        }
        if (CommandStatus != 1)
            return std::vector<std::optional<std::vector<Name16>>>(reads.size());
        return ReadModelLists(model, reads);
    }
    std::vector<std::optional<std::vector<Name16>>> lists(reads.size());
    if (CommandStatus != 1) return lists;
    target_save saved;
    SaveTargets(saved);
    const object_search_port& banks = ObjectSearch();
    const Name16 primary = banks.bank_name(banks.primary_bank());
    std::vector<target_node*> written(writes.size(), nullptr);
    for (std::size_t k = 0; k < writes.size() && CommandStatus == 1; ++k)
        AddTarget(primary, model, writes[k].first, written[k], true, false, TypeList);
    std::vector<target_node*> nodes(reads.size(), nullptr);
    for (std::size_t k = 0; k < reads.size() && CommandStatus == 1; ++k)
        AddTarget(BlankName16, model, reads[k], nodes[k], true, false, TypeList);
    if (CommandStatus == 1) LocateAllTargets();
    for (std::size_t k = 0; k < writes.size() && CommandStatus == 1; ++k) {
        if (written[k] == nullptr || RefuseIfExternal(*written[k], MakeKey8("EXTLIST"))) break;
        const std::string_view refusal =
            WriteList(*written[k], "", ModelListText(writes[k].second));
        if (!refusal.empty()) OutputLine(refusal);
    }
    ReadFoundLists(nodes, lists);
    RestoreTargets(saved);
    return lists;
}

// Names compare on their 15 characters.
bool NameBefore(const Name16& a, const Name16& b) {
    return std::lexicographical_compare(a.begin(), a.begin() + 15, b.begin(), b.begin() + 15);
}

// A list's names sorted, so that a model's every variable is looked up in it by halving.
std::optional<std::vector<Name16>> SortedNames(std::optional<std::vector<Name16>> list) {
    if (list) std::sort(list->begin(), list->end(), NameBefore);
    return list;
}

// Whether a list sorted by SortedNames holds the name.
bool Listed(const std::optional<std::vector<Name16>>& sorted, const Name16& name) {
    if (!sorted) return false;
    const auto at = std::lower_bound(sorted->begin(), sorted->end(), name, NameBefore);
    return at != sorted->end() && !NameBefore(name, *at);
}

// The order in which to enter targets named so: by their keys. A version's object list is
// kept sorted and a key above its last one is appended without a walk, so a model's thousands
// of variables are entered in time linear in their number rather than in its square.
std::vector<std::size_t> KeyOrder(const std::vector<Name16>& names) {
    std::vector<std::size_t> order(names.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // A few walks over a short list cost less than the sort.
    constexpr std::size_t ShortList = 32;
    if (names.size() < ShortList) return order;
    std::vector<target_key> keys;
    keys.reserve(names.size());
    for (const Name16& name : names)
        keys.push_back(MakeTargetKey(name, ObjectTypeSeries));
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
    return order;
}

std::string ExponentText(double v) {
    if (Missing(v)) return "** missing **";
    std::string text;
    bool ok = false;
    FormatRealExponent(12, text, ok, v);
    return ok ? text : std::string(12, '*');
}

std::string ValueText(double v) {
    if (Missing(v)) return "M";
    std::string text;
    bool ok = false;
    FormatRealAuto(14, text, ok, v);
    if (!ok) return ExponentText(v);
    const std::size_t a = text.find_first_not_of(' ');
    return a == std::string::npos ? text : text.substr(a);
}

// The lines of the solver as the session shows them.
class solve_lines final : public solver_notices {
  public:
    explicit solve_lines(const compiled_model_type& m, bool chat_all)
        : m_(m), chat_all_(chat_all) {}
    void Iterations(std::int32_t iterations, std::int32_t block, std::int32_t period,
                    bool limit) override {
        OutputString(" ** ");
        OutputInteger(iterations, 3);
        OutputString(" iterations in block ");
        OutputInteger(block, 3);
        OutputString(" in ");
        OutputPeriod(period, true);
        if (limit) OutputString(" ** limit **");
        EndOutputLine();
    }
    void Monitor(std::int32_t period, std::int32_t iteration, std::int32_t entry,
                 double value) override {
        OutputString(" >> ");
        OutputPeriod(period, true);
        OutputString("    ");
        OutputInteger(iteration, 4);
        OutputString("    ");
        OutputString(Padded(SymbolName(*m_.entries[static_cast<std::size_t>(entry)].variable)));
        OutputString("    ");
        OutputString(ValueText(value));
        EndOutputLine();
    }
    void ActualUsed(std::int32_t period, std::int32_t entry, bool first) override {
        if (!chat_all_) return;
        if (first) {
            ReportMessage("USEACT");
            OutputPeriod(period, true);
            EndOutputLine();
        }
        ReportMessage("INDENT");
        OutputString(Trimmed(SymbolName(*m_.entries[static_cast<std::size_t>(entry)].variable)));
        EndOutputLine();
    }

    // Names shown over the goal search's trace lines.
    void SetGoalNames(const Name16& series, const Name16& target, const Name16& lever) {
        goal_names_ = {series, target, lever};
    }
    void GoalTry(const goal_try& line) override {
        const int places = std::clamp<int>(Output.settings.PLACES, 0, 15);
        auto field = [](std::string text) {
            if (text.size() < 16) text.resize(16, ' ');
            return text;
        };
        auto number = [&](double v) {
            if (Missing(v)) return field("M");
            std::string text;
            FormatRealFit(15, places, text, v);
            return field(text.substr(std::min(text.find_first_not_of(' '), text.size())));
        };
        OutputLine("");
        std::string head = "Try     ";
        for (const Name16& name : goal_names_)
            head += field(Trimmed(name));
        OutputLine(head + "Compare");
        std::string row = field(std::to_string(line.tries)).substr(0, 8);
        row += number(line.goal) + number(line.result);
        switch (line.verdict) {
            case GoalVerdict::Success:
                row += "Success         ";
                break;
            case GoalVerdict::Maxtries:
                row += "Maxtries        ";
                break;
            case GoalVerdict::Step:
                row += number(line.lever);
                break;
        }
        row += Missing(line.distance) ? std::string("NC") : ValueText(line.distance);
        OutputLine(row);
        OutputLine("");
    }
    // Asked only when the user raised PROMPT to the options' level and answers at a console:
    // a script's next line is a command, never an answer. An answer that is no number
    // keeps the step's value.
    void GoalFirstStep(double& lever) override {
        if (!ClientUserAnswers()) return;
        std::uint8_t previous = 0;
        SwitchCommandClass(ClassGOAL, previous);
        std::string answer;
        if (CommandStatus == 1 && Ask(MakeKey8("CHANGE"), answer) && Yes(answer) &&
            Ask(MakeKey8("VALUE"), answer)) {
            double value = 0.0;
            bool complete = false;
            ParseRealString(answer, value, complete);
            if (complete && !answer.empty() && std::abs(value) <= 1.0E+38) lever = value;
        }
        std::uint8_t unused = 0;
        SwitchCommandClass(previous, unused);
    }

  private:
    const compiled_model_type& m_;
    bool chat_all_;
    std::array<Name16, 3> goal_names_{};

    // The option's help text as the prompt, when PROMPT reaches its level; the answer
    // trimmed and upper-cased.
    static bool Ask(const Key8& key, std::string& answer) {
        std::uint8_t slot = TemporaryOptionSlot;
        FindOptionSlot(key, slot);
        const option_slot_type& option = Keywords.option_slots[slot];
        if (CommandStatus != 1 || Keywords.PROMPT < option.prompt_level) return false;
        SendClientPortLine(option.help);
        int failure = 0;
        ReadClientPortLine(answer, failure);
        if (failure != 0) return false;
        const std::size_t a = answer.find_first_not_of(' ');
        const std::size_t b = answer.find_last_not_of(' ');
        answer = a == std::string::npos ? std::string() : answer.substr(a, b - a + 1);
        for (char& c : answer)
            c = static_cast<char>(UpperCase(c));
        return true;
    }
    static bool Yes(const std::string& answer) {
        const Name16& yes = Keywords.keyword_table[KwAnswers];
        const std::string word = Trimmed(yes);
        return !answer.empty() && answer.size() <= word.size() &&
               word.compare(0, answer.size(), answer) == 0;
    }
};

// The convergence lists: the keyword table's word for each, its name when the table has none,
// and the mode it gives its entries.
struct convergence_list {
    int word;
    const char* fallback;
    ConvergenceMode mode;
};
constexpr convergence_list ConvergenceLists[] = {{7, "NONE", ConvergeNone},
                                                 {8, "RELATIVE", ConvergeRelative},
                                                 {9, "ABSOLUTE", ConvergeAbsolute},
                                                 {10, "WEAKRELATIVE", ConvergeWeakRelative},
                                                 {11, "WEAKABSOLUTE", ConvergeWeakAbsolute}};

// What one SOLVE gathers about the model's variables.
struct variable_data {
    bool found = false;        // data read
    bool in_solution = false;  // from the solution version
    std::int32_t first = 0;    // first and last period with a value
    std::int32_t last = -1;
};

class solve_run {
  public:
    solve_run(model_build_state_type& s, const solve_options_type& o)
        : m_(s.compiled), o_(o), problem_(s.compiled) {}

    void Run() {
        if (!CheckEquations()) return;
        WriteAndReadLists();
        if (!Ok()) return;
        problem_.periods_per_year =
            std::max<std::int32_t>(1, PeriodsPerYearOf(Settings.session.frequency_code));
        first_ = Settings.session.first_period;
        last_ = Settings.session.last_period;
        SetConvergenceModes();
        if (!Ok()) return;
        if (m_.mode == 2) {
            if (o_.TYPE == SolveSTATIC) {
                ReportCommandError("NOSTATIC");
                return;
            }
            if (!PrepareCompactData()) return;
        } else if (!PrepareSolveData()) {
            return;
        }
        if (!FillGenerated() || !NarrowRange()) return;
        OutputString("    Solving ");
        OutputObjectName(m_.model, ObjectTypeModel);
        EndOutputLine();
        ReportSample(first_, last_, 0, true);
        if (!Ok()) return;
        problem_.first = first_;
        problem_.last = last_;
        solver_settings settings = Settings_();
        solve_lines lines(m_, o_.CHAT == ChatALL);
        if (ModelSettings.goal.G_SEARCH) {
            if (!GoalStart(lines)) return;
            settings.goal = &goal_;
        }
        const solver_outcome outcome = SolveModel(problem_, store_, settings, lines);
        if (!outcome.ok()) {
            ReportFailure(outcome);
            return;
        }
        if (!Ok()) return;
        if (m_.mode == 2) {
            WriteCompactSolution();
        } else {
            WriteSolution();
        }
        // The tries of a period ran out short of its goal: the solution is kept as stored, but
        // the command did not do what it was asked.
        if (Ok() && outcome.goals_missed > 0) ReportGoalsMissed(outcome);
    }

  private:
    // One line: the goal series, the target, how many periods missed and the first of them.
    void ReportGoalsMissed(const solver_outcome& outcome) {
        const Key8 key = MakeKey8("GOALMISS");
        const goal_options_type& g = ModelSettings.goal;
        ReportCommandError(key);
        OutputString(Trimmed(g.G_SERIES.name));
        ReportCommandError(key);
        OutputString(Trimmed(g.G_TARGET));
        ReportCommandError(key);
        OutputInteger(outcome.goals_missed, 0);
        ReportCommandError(key);
        OutputPeriod(outcome.first_goal_missed, true);
        EndOutputLine();
    }

    solver_settings Settings_() const {
        solver_settings t;
        t.type = o_.TYPE == SolveSTATIC     ? SolveType::Static
                 : o_.TYPE == SolveFORECAST ? SolveType::Forecast
                                            : SolveType::Dynamic;
        t.newton = o_.METHOD == SolveNEWTON;
        t.omega = o_.OMEGA;
        t.limit = o_.LIMIT;
        t.floor = o_.FLOOR;
        t.continue_after = o_.CONTINUE;
        t.accuracy = o_.ACCURACY;
        t.weak_accuracy = o_.WEAK_ACC;
        t.absolute = o_.ABSOLUTE;
        t.weak_absolute = o_.WEAK_ABS;
        t.adjust = o_.ADJUST && addfactors_;
        t.feedback = o_.FEEDBACK && addfactors_;
        t.use_actuals = o_.USEACT;
        t.chat = o_.CHAT != ChatNONE;
        t.compact = m_.mode == 2;
        return t;
    }

    // ---- Goal seeking ---------------------------------------------------------------------

    std::int32_t SymbolNamed(const Name16& name) const {
        for (std::size_t s = 0; s < problem_.symbols.size(); ++s) {
            if (IsGeneratedSymbol(*problem_.symbols[s])) continue;
            const Name16 n = SymbolName(*problem_.symbols[s]);
            if (std::equal(n.begin(), n.begin() + 15, name.begin()))
                return static_cast<std::int32_t>(s);
        }
        return -1;
    }

    // Whether the symbol's add-factor has a value at both ends of the range and between.
    bool AddfactorCovers(std::int32_t s) const {
        std::int32_t first = last_ + 1;
        std::int32_t last = first_ - 1;
        for (std::int32_t t = base_; t <= last_; ++t) {
            if (Missing(store_.addfactor(s, t))) continue;
            first = std::min(first, t);
            last = t;
        }
        return first <= first_ && last >= last_;
    }

    // The lever, the goal series and the target checked and located.
    bool GoalStart(solve_lines& lines) {
        const goal_options_type& g = ModelSettings.goal;
        if (g.G_ADD && !o_.ADJUST) {
            ReportCommandError("GOALADD");
            return false;
        }
        if (g.G_ADD && o_.FEEDBACK) {
            ReportCommandError("GOALRFB");
            return false;
        }
        goal_ = goal_search{};
        goal_.lever = SymbolNamed(g.G_LEVER);
        goal_.lever_addfactor = g.G_ADD;
        const std::int32_t lever_entry =
            goal_.lever >= 0 ? problem_.symbol_entry[static_cast<std::size_t>(goal_.lever)] : -1;
        if (goal_.lever < 0 || (g.G_ADD && lever_entry < 0)) {
            ReportErrorName(MakeKey8("CANTFIND"), g.G_LEVER);
            return false;
        }
        const model_symbol_type& lever = *problem_.symbols[static_cast<std::size_t>(goal_.lever)];
        const bool usable =
            g.G_ADD
                ? addfactors_ && problem_.has_addfactor[static_cast<std::size_t>(lever_entry)] &&
                      AddfactorCovers(goal_.lever)
                : lever.lag_low == 0;
        if (!usable) {
            ReportErrorName(MakeKey8("DATALESS"), g.G_LEVER);
            return false;
        }
        if (!ReadGoals(g.G_SERIES)) return false;
        goal_.target = EntryNamed(g.G_TARGET);
        if (goal_.target < 0 || m_.entries[static_cast<std::size_t>(goal_.target)].equation == 0 ||
            IsGeneratedSymbol(*m_.entries[static_cast<std::size_t>(goal_.target)].variable)) {
            ReportErrorName(MakeKey8("CANTFIND"), g.G_TARGET);
            return false;
        }
        if (m_.entries[static_cast<std::size_t>(goal_.target)].variable->lag_low != 0) {
            ReportErrorName(MakeKey8("DATALESS"), g.G_TARGET);
            return false;
        }
        goal_.relative = g.G_REL;
        goal_.tolerance = g.G_TOL;
        goal_.slope = g.G_MUL;
        goal_.max_tries = g.G_MAX;
        goal_.echo = g.G_ECHO == GoalNONE  ? GoalEcho::None
                     : g.G_ECHO == GoalALL ? GoalEcho::All
                                           : GoalEcho::Some;
        const bool same = std::equal(g.G_LEVER.begin(), g.G_LEVER.begin() + 15, g.G_TARGET.begin());
        lines.SetGoalNames(g.G_SERIES.name, g.G_TARGET,
                           g.G_ADD && same ? MakeName16("ADD") : g.G_LEVER);
        return Ok();
    }

    // The goal values over the range: the series must have the session's frequency and
    // values at both ends of the range.
    bool ReadGoals(const object_name_type& series) {
        target_save saved;
        SaveTargets(saved);
        struct restore_type {
            target_save& saved;
            ~restore_type() { RestoreTargets(saved); }
        } restore{saved};
        target_node* node = nullptr;
        AddTarget(series.no_bank != 0 ? BlankName16 : series.bank, series.name, series.version,
                  node, true, false, ObjectTypeSeries);
        if (Ok()) LocateAllTargets();
        if (!Ok()) return false;
        if (node == nullptr || node->found == 0) {
            ReportErrorName(MakeKey8("CANTFIND"), series.name);
            return false;
        }
        std::vector<double> values;
        std::int32_t from = 0;
        std::int32_t to = -1;
        std::int32_t frequency = 0;
        const bool read = ReadStoredSeries(*node, first_, last_, values, from, to, frequency);
        if (!Ok()) return false;
        if (!read || from > first_ || to < last_) {
            ReportErrorName(MakeKey8("DATALESS"), series.name);
            return false;
        }
        goal_.goals.assign(values.begin() + (first_ - from), values.begin() + (last_ - from + 1));
        return true;
    }

    bool CheckEquations() {
        const auto multiple = CheckActiveEquations(m_);
        for (const auto& [entry, count] : multiple) {
            OutputString(" ** ");
            OutputString(
                Trimmed(SymbolName(*m_.entries[static_cast<std::size_t>(entry)].variable)));
            OutputString(" is explained by ");
            OutputInteger(count, 1);
            OutputString(" active equations");
            EndOutputLine();
        }
        if (!multiple.empty()) {
            ReportCommandError("MULTIACT");
            return false;
        }
        return Ok();
    }

    bool Exogenous(std::int32_t s) const {
        const std::int32_t e = problem_.symbol_entry[static_cast<std::size_t>(s)];
        return e < 0 || m_.entries[static_cast<std::size_t>(e)].equation == 0;
    }
    bool Generated(std::int32_t s) const {
        return IsGeneratedSymbol(*problem_.symbols[static_cast<std::size_t>(s)]);
    }

    // The model's own lists are rewritten whatever OVERWRITE says: they describe the model
    // as solved, and a refusal would stop the SOLVE before its own checks. The lists the
    // SOLVE reads (the convergence lists, the monitored list and SAVE) are read with them.
    void WriteAndReadLists() {
        struct overwrite_type {
            bool kept = Settings.write_modes.OVERWRIT;
            overwrite_type() { Settings.write_modes.OVERWRIT = true; }
            ~overwrite_type() { Settings.write_modes.OVERWRIT = kept; }
        } overwrite;
        std::vector<Name16> endogenous, exogenous;
        for (std::size_t s = 0; s < problem_.symbols.size(); ++s) {
            if (Generated(static_cast<std::int32_t>(s))) continue;
            if (Exogenous(static_cast<std::int32_t>(s)))
                exogenous.push_back(SymbolName(*problem_.symbols[s]));
        }
        // ENDOGENOUS in solution order, as COMPILE writes it.
        for (const model_entry_type& entry : m_.entries)
            if (!IsGeneratedSymbol(*entry.variable) && entry.equation != 0)
                endogenous.push_back(SymbolName(*entry.variable));
        const std::pair<Name16, std::vector<Name16>> writes[] = {
            {ModelWord(0, "ENDOGENOUS"), std::move(endogenous)},
            {ModelWord(1, "EXOGENOUS"), std::move(exogenous)}};
        std::vector<Name16> keywords;
        keywords.reserve(std::size(ConvergenceLists) + 2);
        for (std::size_t k = 0; k < std::size(ConvergenceLists); ++k)
            keywords.push_back(ModelWord(ConvergenceLists[k].word, ConvergenceLists[k].fallback));
        std::string text;
        ReadTextObject(MakeKey8("MONITOR"), 16, false, text);
        if (!Ok()) return;
        keywords.push_back(MakeName16(text.empty() ? std::string("MONITOR") : text.substr(0, 16)));
        keywords.push_back(MakeName16("SAVE"));
        lists_ = WriteAndReadModelLists(m_.model.name, writes, keywords);
    }

    // The modes the convergence lists give their entries, and the monitored entries.
    void SetConvergenceModes() {
        for (std::size_t e = 0; e < m_.entries.size(); ++e)
            problem_.modes[e] =
                IsGeneratedSymbol(*m_.entries[e].variable) ? ConvergeNone : ConvergeCombined;
        constexpr std::size_t Monitored = std::size(ConvergenceLists);
        if (lists_.size() <= Monitored ||
            std::none_of(lists_.begin(), lists_.begin() + Monitored + 1,
                         [](const auto& l) { return l.has_value(); }))
            return;
        // Each listed name found by halving rather than by a walk over the entries.
        std::vector<std::pair<Name16, std::int32_t>> entries;
        for (std::size_t e = 0; e < m_.entries.size(); ++e)
            entries.emplace_back(SymbolName(*m_.entries[e].variable), static_cast<std::int32_t>(e));
        std::stable_sort(entries.begin(), entries.end(),
                         [](const auto& a, const auto& b) { return NameBefore(a.first, b.first); });
        const auto entry_named = [&](const Name16& name) -> std::int32_t {
            const auto at = std::lower_bound(
                entries.begin(), entries.end(), name,
                [](const auto& a, const Name16& n) { return NameBefore(a.first, n); });
            return at != entries.end() && !NameBefore(name, at->first) ? at->second : -1;
        };
        for (std::size_t k = 0; k < Monitored; ++k) {
            if (!lists_[k]) continue;
            for (const Name16& name : *lists_[k]) {
                const std::int32_t e = entry_named(name);
                if (e < 0 || m_.entries[static_cast<std::size_t>(e)].equation == 0) {
                    ReportMessage("NOENDO");
                    OutputString(Trimmed(name));
                    EndOutputLine();
                    continue;
                }
                problem_.modes[static_cast<std::size_t>(e)] = ConvergenceLists[k].mode;
            }
        }
        if (!lists_[Monitored]) return;
        for (const Name16& name : *lists_[Monitored]) {
            const std::int32_t e = entry_named(name);
            if (e >= 0) problem_.monitored[static_cast<std::size_t>(e)] = true;
        }
    }

    std::int32_t EntryNamed(const Name16& name) const {
        for (std::size_t e = 0; e < m_.entries.size(); ++e) {
            const Name16 n = SymbolName(*m_.entries[e].variable);
            if (std::equal(n.begin(), n.begin() + 15, name.begin()))
                return static_cast<std::int32_t>(e);
        }
        return -1;
    }

    void ResetStore() {
        longest_ = problem_.LongestLag();
        // Generated variables read their inputs a lag further back again.
        base_ = first_ - 2 * longest_;
        addfactors_ = o_.ADJUST || o_.FEEDBACK;
        store_.Reset(static_cast<std::int32_t>(problem_.symbols.size()), base_, last_, addfactors_);
        data_.assign(problem_.symbols.size(), variable_data{});
    }

    // The data range of each read symbol: its first and last value within the store.
    void NoteDataRange(std::int32_t s) {
        variable_data& d = data_[static_cast<std::size_t>(s)];
        d.first = 0;
        d.last = -1;
        for (std::int32_t t = base_; t <= last_; ++t) {
            if (Missing(store_.at(s, t))) continue;
            if (d.last < d.first) d.first = t;
            d.last = t;
        }
        d.found = d.last >= d.first;
    }

    // ---- Ordinary mode: the banks ------------------------------------------------------

    bool PrepareSolveData() {
        ResetStore();
        write_bank_ = PrimaryBankName();
        struct wanted {
            std::int32_t symbol;
            target_node* solution = nullptr;
            target_node* baseline = nullptr;
            target_node* addfactor = nullptr;
        };
        std::vector<wanted> targets;
        std::vector<Name16> names;
        for (std::int32_t s = 0; s < store_.symbols(); ++s) {
            if (Generated(s)) continue;
            targets.push_back(wanted{s});
            names.push_back(SymbolName(*problem_.symbols[static_cast<std::size_t>(s)]));
        }
        for (const std::size_t k : KeyOrder(names)) {
            if (!Ok()) break;
            wanted& w = targets[k];
            AddTarget(BlankName16, names[k], o_.SOLUTION, w.solution, true, false,
                      ObjectTypeSeries);
            AddTarget(BlankName16, names[k], o_.BASELINE, w.baseline, true, false,
                      ObjectTypeSeries);
            if (addfactors_)
                AddTarget(BlankName16, names[k], o_.ADDFACTO, w.addfactor, true, false,
                          ObjectTypeSeries);
        }
        if (Ok()) LocateAllTargets();
        if (!Ok()) return false;
        solution_nodes_.assign(problem_.symbols.size(), nullptr);
        for (const wanted& w : targets)
            solution_nodes_[static_cast<std::size_t>(w.symbol)] = w.solution;
        // One pool record and one buffer carry every series read.
        stored_series_reader reader;
        for (const wanted& w : targets) {
            const std::int32_t e = problem_.symbol_entry[static_cast<std::size_t>(w.symbol)];
            const bool endogenous = !Exogenous(w.symbol);
            target_node* from = nullptr;
            if (w.solution != nullptr && w.solution->found != 0) {
                from = w.solution;
                if (e >= 0) problem_.in_solution[static_cast<std::size_t>(e)] = true;
                data_[static_cast<std::size_t>(w.symbol)].in_solution = true;
                if (endogenous && !Settings.write_modes.OVERWRIT) {
                    ReportCommandError("PROTSER");
                    return false;
                }
            } else if (w.baseline != nullptr && w.baseline->found != 0) {
                from = w.baseline;
            }
            if (from != nullptr && !ReadInto(reader, *from, w.symbol, false)) return false;
            if (w.addfactor != nullptr && w.addfactor->found != 0 && e >= 0) {
                problem_.has_addfactor[static_cast<std::size_t>(e)] = true;
                if (!ReadInto(reader, *w.addfactor, w.symbol, true)) return false;
            } else if (e >= 0 && o_.FEEDBACK && Exogenous(w.symbol)) {
                // Computed here, stored as a new add-factor series.
                problem_.has_addfactor[static_cast<std::size_t>(e)] = true;
            }
            NoteDataRange(w.symbol);
        }
        if (Ok() && o_.CHAT == ChatALL) ListVariables();
        return Ok();
    }

    // Each variable's kind, lags and data (and each add-factor's): what the solution starts
    // from.
    void ListVariables() {
        std::vector<bool> simultaneous(m_.entries.size(), false);
        std::size_t at = 0;
        for (std::size_t b = 1; b < m_.blocks.size(); ++b) {
            for (std::int32_t k = 0; k < m_.blocks[b].count && at < simultaneous.size(); ++k)
                simultaneous[at++] = m_.blocks[b].simultaneous;
        }
        for (std::int32_t s = 0; s < store_.symbols() && Ok(); ++s) {
            if (Generated(s)) continue;
            const model_symbol_type& v = *problem_.symbols[static_cast<std::size_t>(s)];
            const std::int32_t e = problem_.symbol_entry[static_cast<std::size_t>(s)];
            const char* kind = Exogenous(s)                                ? " exogenous   "
                               : simultaneous[static_cast<std::size_t>(e)] ? " simultaneous"
                                                                           : " endogenous  ";
            const variable_data& d = data_[static_cast<std::size_t>(s)];
            ListLine(v, kind, false, d.found, d.first, d.last);
            if (e < 0 || !problem_.has_addfactor[static_cast<std::size_t>(e)] || !addfactors_)
                continue;
            std::int32_t first = 0;
            std::int32_t last = -1;
            for (std::int32_t t = base_; t <= last_; ++t) {
                if (Missing(store_.addfactor(s, t))) continue;
                if (last < first) first = t;
                last = t;
            }
            ListLine(v, kind, true, last >= first, first, last);
        }
    }

    static void ListLine(const model_symbol_type& v, const char* kind, bool addfactor, bool found,
                         std::int32_t first, std::int32_t last) {
        // Lags a symbol was never read at are shown as 0.
        const auto lag = [](std::int32_t l) { return std::abs(l) >= 8000 ? 0 : l; };
        OutputString("    ");
        OutputString(Padded(SymbolName(v)));
        OutputString(kind);
        OutputString(addfactor ? " add " : "     ");
        OutputInteger(lag(v.lag_low), 3);
        OutputInteger(lag(v.lag_high), 3);
        OutputString("  ");
        if (found) {
            OutputPeriod(first, true);
            OutputString(" to ");
            OutputPeriod(last, true);
        } else {
            OutputString(" missing");
        }
        EndOutputLine();
    }

    bool ReadInto(stored_series_reader& reader, const target_node& target, std::int32_t s,
                  bool addfactor) {
        std::int32_t from = 0;
        std::int32_t to = -1;
        std::int32_t frequency = 0;
        std::vector<double>& values = read_values_;
        const bool read = reader.Read(target, base_, last_, values, from, to, frequency);
        if (!Ok()) return false;
        if (!read) {
            if (frequency != 0 && frequency != Settings.session.frequency_code) {
                ReportCommandError("MIXFREQ");
                return false;
            }
            return true;
        }
        for (std::int32_t t = from; t <= to; ++t)
            (addfactor ? store_.addfactor(s, t) : store_.at(s, t)) =
                values[static_cast<std::size_t>(t - from)];
        return true;
    }

    // ---- Compact mode: the simulation files -------------------------------------------------

    struct sim_file {
        filename file;
        std::string path;
        simulation_fd fd;
        simulation_layout layout;
        std::vector<simulation_entry> entries;
        std::vector<std::int32_t> record;  // by symbol: its record, -1 none
    };

    // Opens a version's simulation file and matches its names; false after an error, and
    // false without one when a file that may be absent is.
    bool OpenSimulationFile(const Name16& version, sim_file& f, bool must_exist) {
        f.file.name = Trimmed(version);
        f.file.extension = MakeName16("SIM");
        filename found = f.file;
        if (!FindFile(found, "", false)) {
            if (must_exist) ReportErrorFile(MakeKey8("NOFILE"), f.file);
            return false;
        }
        f.file = found;
        f.path = FilenameToPath(found);
        f.fd.reset(::open(f.path.c_str(), O_RDONLY | O_CLOEXEC));
        if (f.fd.get() < 0) {
            ReportErrorFile(MakeKey8("LINKFAIL"), f.file);
            return false;
        }
        struct stat st {};
        if (::fstat(f.fd.get(), &st) != 0) {
            ReportCommandError("READBIN");
            return false;
        }
        if (!ReadSimulationLayout(f.fd.get(), st.st_size, f.layout, true)) return false;
        std::map<std::string, std::int32_t> by_name;
        for (std::int32_t from = 0; from < f.layout.series; from += SimulationBatch) {
            std::vector<simulation_entry> batch;
            const std::int32_t count = std::min(SimulationBatch, f.layout.series - from);
            if (!ReadEntries(f.fd.get(), f.layout, from, count, batch)) return false;
            f.entries.insert(f.entries.end(), batch.begin(), batch.end());
        }
        for (std::size_t i = 0; i < f.entries.size(); ++i)
            by_name.emplace(Padded(f.entries[i].name), static_cast<std::int32_t>(i));
        f.record.assign(problem_.symbols.size(), -1);
        for (std::size_t s = 0; s < problem_.symbols.size(); ++s) {
            const auto at = by_name.find(Padded(SymbolName(*problem_.symbols[s])));
            if (at != by_name.end()) f.record[s] = at->second;
        }
        return true;
    }

    bool ReadRecords(sim_file& f, bool addfactor) {
        const std::int32_t from = std::max(base_, f.layout.file_first);
        const std::int32_t to = std::min(last_, f.layout.file_last);
        std::vector<double> values;
        for (std::int32_t t = from; t <= to && Ok(); ++t) {
            if (!ReadPeriodRecord(f.fd.get(), f.layout, t, values)) return false;
            for (std::size_t s = 0; s < f.record.size(); ++s) {
                const std::int32_t r = f.record[s];
                if (r < 0) continue;
                const double v = values[static_cast<std::size_t>(r)];
                if (addfactor) {
                    store_.addfactor(static_cast<std::int32_t>(s), t) = v;
                } else {
                    store_.at(static_cast<std::int32_t>(s), t) = v;
                }
            }
        }
        return Ok();
    }

    bool PrepareCompactData() {
        if (!OpenSimulationFile(o_.SOLUTION, solution_file_, true)) return false;
        first_ = std::max(first_, solution_file_.layout.file_first);
        last_ = std::min(last_, solution_file_.layout.file_last);
        if (first_ > last_) {
            ReportCommandError("NODATA");
            return false;
        }
        bool unmatched = false;
        for (std::size_t s = 0; s < problem_.symbols.size(); ++s) {
            if (IsGeneratedSymbol(*problem_.symbols[s]) || solution_file_.record[s] >= 0) continue;
            ReportMessage("CANTFIND");
            OutputString(Trimmed(SymbolName(*problem_.symbols[s])));
            EndOutputLine();
            unmatched = true;
        }
        if (unmatched) {
            ReportCommandError(BlankKey8);
            return false;
        }
        std::int64_t lagged = 0;
        for (const model_symbol_type* s : problem_.symbols)
            if (s->lag_high > 0) lagged += s->lag_high;
        if (lagged > LagBufferLimit) {
            ReportCommandError("SOLVELAG");
            return false;
        }
        ResetStore();
        if (!ReadRecords(solution_file_, false)) return false;
        for (std::int32_t s = 0; s < store_.symbols(); ++s) {
            NoteDataRange(s);
            data_[static_cast<std::size_t>(s)].in_solution =
                solution_file_.record[static_cast<std::size_t>(s)] >= 0;
            const std::int32_t e = problem_.symbol_entry[static_cast<std::size_t>(s)];
            if (e >= 0)
                problem_.in_solution[static_cast<std::size_t>(e)] =
                    data_[static_cast<std::size_t>(s)].in_solution;
        }
        if (addfactors_) {
            const bool opened = OpenSimulationFile(o_.ADDFACTO, addfactor_file_, false);
            if (!Ok()) return false;
            // Add-factors are used only when their file covers the session PERIOD.
            addfactors_ = opened &&
                          addfactor_file_.layout.file_first <= Settings.session.first_period &&
                          addfactor_file_.layout.file_last >= Settings.session.last_period;
            if (addfactors_) {
                if (!ReadRecords(addfactor_file_, true)) return false;
                for (std::size_t s = 0; s < problem_.symbols.size(); ++s) {
                    const std::int32_t e = problem_.symbol_entry[s];
                    if (e >= 0 && addfactor_file_.record[s] >= 0)
                        problem_.has_addfactor[static_cast<std::size_t>(e)] = true;
                }
            }
        }
        return Ok();
    }

    // ---- The range ------------------------------------------------------------------

    // Generated variables: their expressions over every period their inputs allow. A lagged
    // or feedback one must have its values before the range.
    bool FillGenerated() {
        FillGeneratedValues(problem_, store_, base_ + longest_, last_);
        return Ok();
    }

    bool NarrowRange() {
        struct bound {
            std::int32_t symbol;
            bool out;
        };
        std::vector<bound> listed;
        std::int32_t first = first_;
        std::int32_t last = last_;
        const std::int32_t session_first = first_;
        const std::int32_t session_last = last_;
        for (std::int32_t s = 0; s < store_.symbols(); ++s) {
            if (Generated(s)) continue;
            const model_symbol_type& v = *problem_.symbols[static_cast<std::size_t>(s)];
            const variable_data& d = data_[static_cast<std::size_t>(s)];
            const bool exogenous = Exogenous(s);
            const bool lagged = v.lag_high > 0;
            const bool feedback = (v.kind & SymbolFeedback) != 0 && !exogenous;
            if (!exogenous && !lagged && !feedback) continue;
            std::int32_t lo = session_first;
            std::int32_t hi = session_last;
            if (!d.found) {
                lo = session_last + 1;
            } else {
                if (lagged) lo = std::max(lo, d.first + v.lag_high);
                if (feedback) lo = std::max(lo, d.first);
                const std::int32_t low_lag = std::max<std::int32_t>(v.lag_low, 0);
                if (exogenous) hi = std::min(hi, d.last + low_lag);
                if (o_.TYPE == SolveSTATIC && lagged && !exogenous)
                    hi = std::min(hi, d.last + low_lag + 1);
            }
            if (lo > session_last || hi < session_first) {
                listed.push_back({s, true});
            } else if (lo > session_first || hi < session_last) {
                listed.push_back({s, false});
            }
            first = std::max(first, lo);
            last = std::min(last, hi);
        }
        const bool out =
            std::any_of(listed.begin(), listed.end(), [](const bound& b) { return b.out; });
        const bool tell = out || o_.INTERVAL != SolveNORMAL;
        if (tell) {
            bool headed = false;
            for (const bound& b : listed) {
                if (b.out != out) continue;
                if (!headed) {
                    ReportMessage(out ? "OUTSOL" : "ADJSOL");
                    EndOutputLine();
                    headed = true;
                }
                const model_symbol_type& v = *problem_.symbols[static_cast<std::size_t>(b.symbol)];
                OutputString("    ");
                OutputString(Padded(SymbolName(v)));
                if (v.lag_high > 0) {
                    OutputString(" lagged");
                    OutputInteger(std::max<std::int32_t>(v.lag_low, 0), 3);
                    OutputString(" to");
                    OutputInteger(v.lag_high, 3);
                }
                EndOutputLine();
            }
        }
        if (out || first > last) {
            ReportCommandError("NODATA");
            return false;
        }
        if (!listed.empty() && o_.INTERVAL == SolveIMPOSE) {
            ReportCommandError("BADSTART");
            return false;
        }
        first_ = first;
        last_ = last;
        return CheckGeneratedStart();
    }

    bool CheckGeneratedStart() {
        bool failed = false;
        for (std::size_t e = 0; e < m_.entries.size(); ++e) {
            const model_symbol_type& v = *m_.entries[e].variable;
            if (!IsGeneratedSymbol(v)) continue;
            const bool feedback = (v.kind & SymbolFeedback) != 0;
            if (v.lag_high <= 0 && !feedback) continue;
            const std::int32_t s = problem_.entry_symbol[e];
            const std::int32_t from = first_ - std::max<std::int32_t>(v.lag_high, feedback ? 1 : 0);
            bool covered = true;
            for (std::int32_t t = from; t < first_; ++t)
                if (Missing(store_.value_or_na(s, t))) covered = false;
            if (covered) continue;
            ReportMessage("BADSTART");
            OutputString(EquationOf(static_cast<std::int32_t>(e)));
            EndOutputLine();
            failed = true;
        }
        if (failed) {
            ReportCommandError(BlankKey8);
            return false;
        }
        return Ok();
    }

    // "EQUATION name" of an entry's equation; for a generated variable the equation whose
    // item it is.
    std::string EquationOf(std::int32_t entry) const {
        const model_entry_type& e = m_.entries[static_cast<std::size_t>(entry)];
        const model_symbol_type* v = e.variable;
        if (IsGeneratedSymbol(*v)) {
            for (const model_equation_type& eq : m_.equations)
                for (const linear_term_type& term : eq.terms)
                    if (term.variable == v && !eq.generated) return "equation " + Trimmed(eq.name);
        }
        const std::int32_t number = e.number;
        if (number >= 1 && number <= static_cast<std::int32_t>(m_.equations.size()))
            return "equation " + Trimmed(m_.equations[static_cast<std::size_t>(number - 1)].name);
        return Trimmed(SymbolName(*v));
    }

    std::string VariableText(std::int32_t entry) const {
        const model_symbol_type* v = m_.entries[static_cast<std::size_t>(entry)].variable;
        return IsGeneratedSymbol(*v) ? EquationOf(entry) : Trimmed(SymbolName(*v));
    }

    void ReportFailure(const solver_outcome& outcome) {
        if (!IsBlankName(outcome.key) && outcome.key[0] != ' ' && outcome.entry >= 0) {
            if (outcome.key == MakeKey8("MAXITER")) {
                OutputString(" ** No convergence for ");
            } else {
                OutputString(outcome.normalizing ? " ** Failed normalizing "
                                                 : " ** Failed calculating ");
            }
            OutputString(VariableText(outcome.entry));
            EndOutputLine();
            if (outcome.feedback_entry) {
                OutputString(" ** Initial value   ");
                OutputString(ExponentText(outcome.initial));
                EndOutputLine();
            }
            const model_entry_type& e = m_.entries[static_cast<std::size_t>(outcome.entry)];
            if (!e.inputs.empty()) {
                OutputLine(" ** Causal inputs are");
                for (const std::int32_t input : e.inputs) {
                    if (input < 0 || input >= static_cast<std::int32_t>(m_.entries.size()))
                        continue;
                    const model_entry_type& in = m_.entries[static_cast<std::size_t>(input)];
                    std::vector<std::int32_t> shown{input};
                    if (IsGeneratedSymbol(*in.variable)) shown = in.inputs;
                    for (const std::int32_t k : shown) {
                        if (k < 0 || k >= static_cast<std::int32_t>(m_.entries.size())) continue;
                        const std::int32_t s = problem_.entry_symbol[static_cast<std::size_t>(k)];
                        OutputString(" ** ");
                        OutputString(
                            Padded(SymbolName(*m_.entries[static_cast<std::size_t>(k)].variable)));
                        OutputString(" ");
                        OutputString(ExponentText(store_.value_or_na(s, outcome.period)));
                        EndOutputLine();
                    }
                }
            }
        }
        ReportCommandError(IsBlankName(outcome.key) || outcome.key[0] == ' ' ? MakeKey8("ABORTED")
                                                                             : outcome.key);
    }

    // ---- Storing ------------------------------------------------------------------------

    // Whether the entry's solution is stored: explained, not generated, and on the SAVE list
    // when there is one.
    bool Saved(const model_entry_type& entry,
               const std::optional<std::vector<Name16>>& save) const {
        if (IsGeneratedSymbol(*entry.variable) || entry.equation == 0) return false;
        return !save || Listed(save, SymbolName(*entry.variable));
    }

    void WriteSolution() {
        const auto save = SortedNames(lists_.empty() ? std::nullopt : std::move(lists_.back()));
        struct stored {
            std::int32_t symbol;
            bool addfactor;
            target_node* target = nullptr;
            std::int32_t from = 0;
            std::int32_t to = 0;
        };
        std::vector<stored> writes;
        writes.reserve(problem_.symbols.size() + 1);
        for (std::size_t e = 0; e < m_.entries.size(); ++e) {
            const model_entry_type& entry = m_.entries[e];
            const std::int32_t s = problem_.entry_symbol[e];
            const model_symbol_type& v = *entry.variable;
            const std::int32_t from = first_ - std::max<std::int32_t>(v.lag_high, 0);
            if (Saved(entry, save)) writes.push_back({s, false, nullptr, from, last_});
            if (o_.FEEDBACK && entry.equation == 0 && !IsGeneratedSymbol(v) &&
                problem_.has_addfactor[e] && (!save || Listed(save, SymbolName(v))))
                writes.push_back({s, true, nullptr, first_, last_});
        }
        // The lever that goal seeking moved: an exogenous variable under the solution
        // version, an add-factor under its own.
        const std::int32_t lever = GoalLever();
        if (lever >= 0) {
            const model_symbol_type& v = *problem_.symbols[static_cast<std::size_t>(lever)];
            if (goal_.lever_addfactor) {
                writes.push_back({lever, true, nullptr, first_, last_});
            } else if (Exogenous(lever)) {
                writes.push_back(
                    {lever, false, nullptr, first_ - std::max<std::int32_t>(v.lag_high, 0), last_});
            }
        }
        if (o_.EXOSAVE) {
            for (std::int32_t s = 0; s < store_.symbols(); ++s) {
                if (Generated(s) || !Exogenous(s)) continue;
                if (s == lever && !goal_.lever_addfactor) continue;
                const variable_data& d = data_[static_cast<std::size_t>(s)];
                if (!d.found || d.in_solution) continue;
                writes.push_back(
                    {s, false, nullptr, std::max(d.first, base_), std::min(d.last, last_)});
            }
        }
        std::vector<Name16> names;
        names.reserve(writes.size());
        for (const stored& w : writes)
            names.push_back(SymbolName(*problem_.symbols[static_cast<std::size_t>(w.symbol)]));
        // A solution that the reading found in the native bank it goes to is written through
        // the target that found it: a target of its own would find the same record again.
        const object_search_port& search = ObjectSearch();
        const int write_slot = IsBlankTargetName(write_bank_) || search.find_bank_slot == nullptr
                                   ? 0
                                   : search.find_bank_slot(write_bank_);
        const bank_type* write_to = BankAt(write_slot);
        const bool found_serve = write_to != nullptr && !write_to->external &&
                                 search.bank_protected != nullptr &&
                                 !search.bank_protected(write_slot);
        bool added = false;
        for (const std::size_t k : KeyOrder(names)) {
            stored& w = writes[k];
            const std::size_t s = static_cast<std::size_t>(w.symbol);
            target_node* found = found_serve && !w.addfactor && s < solution_nodes_.size()
                                     ? solution_nodes_[s]
                                     : nullptr;
            if (found != nullptr && found->found != 0 && found->bank_slot == write_slot &&
                found->pool_slot == 0) {
                w.target = found;
                continue;
            }
            AddTarget(write_bank_, names[k], w.addfactor ? o_.ADDFACTO : o_.SOLUTION, w.target,
                      false, false, ObjectTypeSeries);
            if (!Ok()) return;
            added = true;
        }
        if (added) LocateAllTargets();
        write_modes_type modes = Settings.write_modes;
        modes.OVERWRIT = true;
        for (stored& w : writes) {
            if (!Ok()) return;
            if (w.from > w.to || w.target == nullptr) continue;
            if (WriteToNativeBank(*w.target, w.symbol, w.addfactor, w.from, w.to, modes)) continue;
            if (!Ok()) return;
            ReserveSeriesRange(*w.target, w.from, w.to);
            const target_slot_lease lease(*w.target);
            series_type* record = SeriesRecord(w.target->pool_slot);
            if (!Ok() || record == nullptr) return;
            for (std::int32_t t = w.from; t <= w.to; ++t)
                record->values()[t + record->offset - 1] =
                    w.addfactor ? store_.addfactor(w.symbol, t) : store_.at(w.symbol, t);
            const put_series_result result =
                StorePoolSeries(*w.target, w.from, w.to, std::nullopt, std::nullopt, modes, false);
            if (!result.failure.empty()) OutputLine(result.failure);
        }
    }

    // A solution for a native bank goes from the store straight to its record: the record
    // StorePoolSeries would write from a pool record held only for the write (a native
    // bank's write keeps no pool copy). False, without an error, for a target that a pool
    // record already holds or that goes to a database bank: StorePoolSeries writes it.
    bool WriteToNativeBank(target_node& target, std::int32_t symbol, bool addfactor,
                           std::int32_t from, std::int32_t to, const write_modes_type& modes) {
        const bank_type* bank =
            BankAt(target.bank_slot != 0 ? target.bank_slot : BankTable.order[1]);
        if (target.pool_slot != 0 || bank == nullptr || bank->external) return false;
        // The version takes its place in the pool's table as a pool record's would.
        std::int32_t version_index = 0;
        VersionIndex(target.version != nullptr ? TargetKeyName(target.version->key)
                                               : DefaultVersion(ObjectTypeSeries),
                     version_index);
        if (!Ok()) return true;
        std::vector<double>& values = write_values_;
        values.clear();
        for (std::int32_t t = from; t <= to; ++t)
            values.push_back(addfactor ? store_.addfactor(symbol, t) : store_.at(symbol, t));
        series_write series;
        series.first = from;
        series.last = to;
        series.held_first = from;
        series.values = values;
        series.frequency = Settings.session.frequency_code;
        series.bank_slot = target.bank_slot;
        series.record_block = target.record;
        const put_series_result result = put_series(target, series, modes);
        if (!result.failure.empty()) OutputLine(result.failure);
        return true;
    }

    // The records of the range written into a copy of the file, the name records widened to
    // it; the copy replaces the file only when all was written.
    bool WriteCompactFile(sim_file& f, bool addfactor) {
        struct stat st {};
        if (::fstat(f.fd.get(), &st) != 0) {
            ReportCommandError("READBIN");
            return false;
        }
        simulation_copy copy;
        if (!copy.Create(f.path)) {
            ReportErrorFile(MakeKey8("NOCREATE"), f.file);
            return false;
        }
        if (!copy.CopyFrom(f.fd.get(), st.st_size)) {
            ReportCommandError("WRITEBIN");
            return false;
        }
        std::vector<bool> written(f.entries.size(), false);
        for (std::size_t e = 0; e < m_.entries.size(); ++e) {
            const model_entry_type& entry = m_.entries[e];
            if (IsGeneratedSymbol(*entry.variable)) continue;
            const bool wanted =
                addfactor ? entry.equation == 0 && problem_.has_addfactor[e] : entry.equation != 0;
            const std::int32_t r = f.record[static_cast<std::size_t>(problem_.entry_symbol[e])];
            if (wanted && r >= 0) written[static_cast<std::size_t>(r)] = true;
        }
        const std::int32_t lever = GoalLever();
        if (lever >= 0 && goal_.lever_addfactor == addfactor) {
            const std::int32_t r = f.record[static_cast<std::size_t>(lever)];
            if (r >= 0) written[static_cast<std::size_t>(r)] = true;
        }
        std::vector<double> values;
        for (std::int32_t t = first_; t <= last_ && Ok(); ++t) {
            if (!ReadPeriodRecord(copy.fd(), f.layout, t, values)) return false;
            for (std::size_t s = 0; s < f.record.size(); ++s) {
                const std::int32_t r = f.record[s];
                if (r < 0 || !written[static_cast<std::size_t>(r)]) continue;
                values[static_cast<std::size_t>(r)] =
                    addfactor ? store_.addfactor(static_cast<std::int32_t>(s), t)
                              : store_.at(static_cast<std::int32_t>(s), t);
            }
            if (!WritePeriodRecord(copy.fd(), f.layout, t, values)) return false;
        }
        for (std::size_t r = 0; r < f.entries.size(); ++r) {
            if (!written[r]) continue;
            simulation_entry& entry = f.entries[r];
            const bool none = entry.first == NoDataFirst && entry.last == 0;
            entry.first = none ? first_ : std::min(entry.first, first_);
            entry.last = none ? last_ : std::max(entry.last, last_);
        }
        if (!WriteEntries(copy.fd(), f.layout, 0, f.entries) || !Ok()) return false;
        if (!copy.Commit()) {
            ReportCommandError("WRITEBIN");
            return false;
        }
        return true;
    }

    void WriteCompactSolution() {
        if (!WriteCompactFile(solution_file_, false)) return;
        if (addfactors_ && (o_.FEEDBACK || (GoalLever() >= 0 && goal_.lever_addfactor)))
            WriteCompactFile(addfactor_file_, true);
    }

    // The symbol of the lever goal seeking moved, -1 without goal seeking.
    std::int32_t GoalLever() const { return ModelSettings.goal.G_SEARCH ? goal_.lever : -1; }

    compiled_model_type& m_;
    const solve_options_type& o_;
    solver_problem problem_;
    model_value_store store_;
    std::vector<variable_data> data_;
    std::vector<double> read_values_;
    std::vector<double> write_values_;
    // By symbol: the target its solution was looked for by, nullptr when none.
    std::vector<target_node*> solution_nodes_;
    std::int32_t first_ = 0;
    std::int32_t last_ = -1;
    std::int32_t base_ = 0;
    std::int32_t longest_ = 0;
    bool addfactors_ = false;
    // The convergence lists, the monitored list and SAVE, as WriteAndReadLists read them.
    std::vector<std::optional<std::vector<Name16>>> lists_;
    Name16 write_bank_ = BlankName16;
    sim_file solution_file_;
    sim_file addfactor_file_;
    goal_search goal_;
};

}  // namespace

void InitSimulationState() {
    ResetHeap();
    ResetModelBuildState();
}

void EndSimulationState() {
    const std::uint8_t status = CommandStatus;
    CommandStatus = 1;
    WritePendingModelObject();
    CommandStatus = status;
    DropCommandMark();
}

bool LoadCompiledModel() {
    model_build_state_type& s = ModelBuildState;
    if (s.compiled_state == 2) return true;
    filename found = s.compiled_file;
    if (!FindFile(found, "", false)) {
        if (IsBlankName(s.model.name)) {
            ReportCommandError("NOMODEL");
        } else {
            ReportCommandError("MUSTCOMP");
        }
        return false;
    }
    return ReadCompiledModel(CompileSettingsOf(ModelSettings.compile, ModelSettings.solve));
}

void SolveCommand() {
    const scoped_restore<solve_options_type> options(ModelSettings.solve);
    ParseCommandOptions();
    if (CommandStatus == 1) ExpectEndOfCommand();
    SyncModelBuildState();
    if (!Ok()) return;
    if (!LoadCompiledModel()) return;
    solve_run run(ModelBuildState, ModelSettings.solve);
    run.Run();
    if (CommandStatus != 1) {
        // A failed SOLVE keeps the compiled model but nothing of its data.
        ClearSeriesPool();
    }
}

}  // namespace quorin
