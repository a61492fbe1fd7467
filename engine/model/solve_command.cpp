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
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "banks/bank_format.h"
#include "banks/object_bodies.h"
#include "banks/targets.h"
#include "datacmd/simulation_files.h"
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

// The names of a model list, when the list exists.
std::optional<std::vector<Name16>> ReadModelListNames(const Name16& model, const Name16& keyword) {
    target_save saved;
    SaveTargets(saved);
    target_node* node = nullptr;
    AddTarget(BlankName16, model, keyword, node, true, false, TypeList);
    if (CommandStatus == 1) LocateAllTargets();
    std::optional<std::vector<Name16>> names;
    if (CommandStatus == 1 && node != nullptr && node->found != 0) {
        text_type text = nullptr;
        ReadList(*node, text, false);
        if (CommandStatus == 1) {
            names.emplace();
            const std::string list = text != nullptr ? TextToString(text) : std::string();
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
                if (!name.empty() && name != "NULL") names->push_back(MakeName16(name));
                at = end + 1;
            }
        }
    }
    RestoreTargets(saved);
    return names;
}

bool Listed(const std::optional<std::vector<Name16>>& list, const Name16& name) {
    if (!list) return false;
    return std::any_of(list->begin(), list->end(), [&](const Name16& n) {
        return std::equal(n.begin(), n.begin() + 15, name.begin());
    });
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

  private:
    const compiled_model_type& m_;
    bool chat_all_;
};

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
        WriteVariableLists();
        if (!Ok()) return;
        problem_.periods_per_year =
            std::max<std::int32_t>(1, PeriodsPerYearOf(Settings.session.frequency_code));
        first_ = Settings.session.first_period;
        last_ = Settings.session.last_period;
        SetConvergenceModes();
        SetMonitored();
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
    }

  private:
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
    // as solved, and a refusal would stop the SOLVE before its own checks.
    void WriteVariableLists() {
        struct overwrite_type {
            bool kept = Settings.write_modes.OVERWRIT;
            overwrite_type() { Settings.write_modes.OVERWRIT = true; }
            ~overwrite_type() { Settings.write_modes.OVERWRIT = kept; }
        } overwrite;
        std::vector<Name16> endogenous, exogenous;
        for (std::size_t s = 0; s < problem_.symbols.size(); ++s) {
            if (Generated(static_cast<std::int32_t>(s))) continue;
            const Name16 name = SymbolName(*problem_.symbols[s]);
            (Exogenous(static_cast<std::int32_t>(s)) ? exogenous : endogenous).push_back(name);
        }
        // ENDOGENOUS in solution order, as COMPILE writes it.
        endogenous.clear();
        for (const model_entry_type& entry : m_.entries)
            if (!IsGeneratedSymbol(*entry.variable) && entry.equation != 0)
                endogenous.push_back(SymbolName(*entry.variable));
        for (const auto& [keyword, names] : {std::pair{ModelWord(0, "ENDOGENOUS"), endogenous},
                                             std::pair{ModelWord(1, "EXOGENOUS"), exogenous}}) {
            if (!Ok()) return;
            const std::string_view refusal = WriteModelList(m_.model.name, keyword, names);
            if (!refusal.empty()) OutputLine(refusal);
        }
    }

    void SetConvergenceModes() {
        for (std::size_t e = 0; e < m_.entries.size(); ++e)
            problem_.modes[e] =
                IsGeneratedSymbol(*m_.entries[e].variable) ? ConvergeNone : ConvergeCombined;
        const std::pair<int, ConvergenceMode> lists[] = {{7, ConvergeNone},
                                                         {8, ConvergeRelative},
                                                         {9, ConvergeAbsolute},
                                                         {10, ConvergeWeakRelative},
                                                         {11, ConvergeWeakAbsolute}};
        const char* fallbacks[] = {"NONE", "RELATIVE", "ABSOLUTE", "WEAKRELATIVE", "WEAKABSOLUTE"};
        for (std::size_t k = 0; k < std::size(lists) && Ok(); ++k) {
            const auto names =
                ReadModelListNames(m_.model.name, ModelWord(lists[k].first, fallbacks[k]));
            if (!names) continue;
            for (const Name16& name : *names) {
                const std::int32_t e = EntryNamed(name);
                if (e < 0 || m_.entries[static_cast<std::size_t>(e)].equation == 0) {
                    ReportMessage("NOENDO");
                    OutputString(Trimmed(name));
                    EndOutputLine();
                    continue;
                }
                problem_.modes[static_cast<std::size_t>(e)] = lists[k].second;
            }
        }
    }

    void SetMonitored() {
        std::string text;
        ReadTextObject(MakeKey8("MONITOR"), 16, false, text);
        const Name16 version =
            MakeName16(text.empty() ? std::string("MONITOR") : text.substr(0, 16));
        const auto names = ReadModelListNames(m_.model.name, version);
        if (!names) return;
        for (const Name16& name : *names) {
            const std::int32_t e = EntryNamed(name);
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
        for (std::int32_t s = 0; s < store_.symbols() && Ok(); ++s) {
            if (Generated(s)) continue;
            const Name16 name = SymbolName(*problem_.symbols[static_cast<std::size_t>(s)]);
            wanted w{s};
            AddTarget(BlankName16, name, o_.SOLUTION, w.solution, true, false, ObjectTypeSeries);
            AddTarget(BlankName16, name, o_.BASELINE, w.baseline, true, false, ObjectTypeSeries);
            if (addfactors_)
                AddTarget(BlankName16, name, o_.ADDFACTO, w.addfactor, true, false,
                          ObjectTypeSeries);
            targets.push_back(w);
        }
        if (Ok()) LocateAllTargets();
        if (!Ok()) return false;
        std::vector<double> values;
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
            if (from != nullptr && !ReadInto(*from, w.symbol, false)) return false;
            if (w.addfactor != nullptr && w.addfactor->found != 0 && e >= 0) {
                problem_.has_addfactor[static_cast<std::size_t>(e)] = true;
                if (!ReadInto(*w.addfactor, w.symbol, true)) return false;
            } else if (e >= 0 && o_.FEEDBACK && Exogenous(w.symbol)) {
                // Computed here, stored as a new add-factor series.
                problem_.has_addfactor[static_cast<std::size_t>(e)] = true;
            }
            NoteDataRange(w.symbol);
        }
        return Ok();
    }

    bool ReadInto(const target_node& target, std::int32_t s, bool addfactor) {
        std::vector<double> values;
        std::int32_t from = 0;
        std::int32_t to = -1;
        std::int32_t frequency = 0;
        const bool read = ReadStoredSeries(target, base_, last_, values, from, to, frequency);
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
        const auto save = ReadModelListNames(m_.model.name, MakeName16("SAVE"));
        if (!Ok()) return;
        struct stored {
            std::int32_t symbol;
            bool addfactor;
            target_node* target = nullptr;
            std::int32_t from = 0;
            std::int32_t to = 0;
        };
        std::vector<stored> writes;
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
        if (o_.EXOSAVE) {
            for (std::int32_t s = 0; s < store_.symbols(); ++s) {
                if (Generated(s) || !Exogenous(s)) continue;
                const variable_data& d = data_[static_cast<std::size_t>(s)];
                if (!d.found || d.in_solution) continue;
                writes.push_back(
                    {s, false, nullptr, std::max(d.first, base_), std::min(d.last, last_)});
            }
        }
        for (stored& w : writes) {
            const Name16 name = SymbolName(*problem_.symbols[static_cast<std::size_t>(w.symbol)]);
            AddTarget(write_bank_, name, w.addfactor ? o_.ADDFACTO : o_.SOLUTION, w.target, false,
                      false, ObjectTypeSeries);
            if (!Ok()) return;
        }
        if (!writes.empty()) LocateAllTargets();
        write_modes_type modes = Settings.write_modes;
        modes.OVERWRIT = true;
        for (stored& w : writes) {
            if (!Ok()) return;
            if (w.from > w.to || w.target == nullptr) continue;
            ReserveSeriesRange(*w.target, w.from, w.to);
            const target_slot_lease lease(*w.target);
            series_type* record = SeriesRecord(w.target->pool_slot);
            if (!Ok() || record == nullptr) return;
            for (std::int32_t t = w.from; t <= w.to; ++t)
                record->values()[t + record->offset - 1] =
                    w.addfactor ? store_.addfactor(w.symbol, t) : store_.at(w.symbol, t);
            const put_series_result result =
                put_series(*w.target, w.from, w.to, std::nullopt, std::nullopt, modes, false);
            if (!result.failure.empty()) OutputLine(result.failure);
        }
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
        if (addfactors_ && o_.FEEDBACK) WriteCompactFile(addfactor_file_, true);
    }

    compiled_model_type& m_;
    const solve_options_type& o_;
    solver_problem problem_;
    model_value_store store_;
    std::vector<variable_data> data_;
    std::int32_t first_ = 0;
    std::int32_t last_ = -1;
    std::int32_t base_ = 0;
    std::int32_t longest_ = 0;
    bool addfactors_ = false;
    Name16 write_bank_ = BlankName16;
    sim_file solution_file_;
    sim_file addfactor_file_;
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
    return ReadCompiledModel();
}

void SolveCommand() {
    const solve_options_type kept = ModelSettings.solve;
    struct restore_type {
        const solve_options_type& kept;
        ~restore_type() { ModelSettings.solve = kept; }
    } restore{kept};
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
