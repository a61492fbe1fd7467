// COMPILE. Every equation of the model becomes a record: an estimated one a linear form of
// coefficients and terms, whose expression items become generated variables with equations
// of their own; an identity its compiled right-hand side. Each explained variable gets an
// entry; the entries' current-period inputs give the causal order and the blocks.
#include "model/model_compile.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "banks/bank_format.h"
#include "banks/equation_bodies.h"
#include "banks/record_io.h"
#include "banks/targets.h"
#include "kernel/command_state.h"
#include "kernel/dates.h"
#include "kernel/engine_base.h"
#include "kernel/expressions.h"
#include "kernel/file_search.h"
#include "kernel/keywords.h"
#include "kernel/machine.h"
#include "kernel/memory_pools.h"
#include "kernel/messages.h"
#include "kernel/number_text.h"
#include "kernel/object_lists.h"
#include "kernel/output.h"
#include "kernel/series_pool.h"
#include "kernel/settings.h"
#include "kernel/texts.h"
#include "model/causal_order.h"
#include "model/compiled_model.h"
#include "model/model_blocks.h"
#include "model/model_build.h"
#include "model/model_equations.h"
#include "model/model_image.h"
#include "model/model_objects.h"
#include "model/model_settings.h"

namespace quorin {

namespace {

// An entry may have exactly 100 current-period inputs. From 101 on FindCausalInputs names the
// variable, cuts the list to 100 and refuses the compile once every entry has been looked at.
constexpr std::int32_t CausalInputLimit = 100;
// Counts inactive equations too; the fifth equation explaining the same variable is the first one
// refused.
constexpr std::int32_t EquationsPerVariable = 4;
// Only this many leading characters of an expression shape its generated name, so longer texts can
// share one. SameModelCode tells them apart.
constexpr std::size_t GeneratedTextScan = 80;
// With the 4 bytes of the number in front, 11 characters fill positions 0 to 14 of a Name16 and
// leave the last one blank.
constexpr std::size_t GeneratedTextKept = 11;
// The highest lag a linear term may carry. A term keeps its lag in one byte, which also holds the
// codes from OwnResidualLag upwards for residual terms.
constexpr std::int32_t LinearLagTop = 99;
// The largest compiled model file read: every table full and 2,000 chunks of code memory.
constexpr std::size_t CompiledFileLimit = std::size_t{1} << 28;

// Tested between members and between entries, so that a command error or a user's break ends the
// long loops early.
bool Ok() {
    return CommandStatus == 1 && BreakFlag.load() == 0;
}

// The word from the keyword table wins when there is one; the fallback serves a blank table slot.
// ListsFit and the list writers must ask for the same entries, or the length check would name
// another list than the one written.
Name16 KeywordOr(int entry, const char* fallback) {
    const Name16& word = Keywords.keyword_table[static_cast<std::size_t>(entry)];
    return IsBlankName(word) ? MakeName16(fallback) : word;
}

std::string EquationText(const Name16& name, const Name16& version) {
    return "EQUATION " + std::string(TrimRightName(name)) + "." +
           std::string(TrimRightName(version));
}

// A message about one equation; the compile goes on so that every faulty one is told.
void EquationMessage(const char* key, const Name16& name, const Name16& version) {
    ReportMessage(key);
    OutputString(EquationText(name, version));
    EndOutputLine();
}

// The explained variable's symbol, or a fresh one.
model_symbol_type* Symbol(const Name16& name, std::uint8_t kind = 0) {
    // Also used for the plain terms of a linear form. The symbol gets no entry here: current_index
    // stays 0 until an equation explains the variable.
    model_symbol_type* symbol = nullptr;
    AddSymbolName(name, kind, true, symbol);
    return symbol;
}

// Whether the code reads the symbol in the current period.
bool ReadsNow(const expr_node_type* code, const model_symbol_type* symbol) {
    // A lagged read has the kind ExprSymbolLag and does not count, which is why TakeCommonLag must
    // change the kind of a node whose lag comes down to 0.
    for (const expr_node_type* node = code; node != nullptr; node = NextExprNode(node))
        if (node->kind == ExprSymbol && NodeAs<expr_symbol_node>(node).symbol == symbol)
            return true;
    return false;
}

// The working state of one compile. Equation numbers and current_index count from 1, with 0 for
// none, while the vectors and the causal inputs count from 0. The equations come first, then the
// causal inputs, the optional ordering, the blocks and the lists, since each step reads what the
// one before left in m.
struct compile_run {
    // Both are references: s is the lasting build state, m the caller's model under construction,
    // which must outlive the run.
    model_build_state_type& s;
    compiled_model_type& m;
    bool order = false;
    bool correct = false;
    bool list_blocks = true;
    // The number of the model's own equations. Numbers 1 to n are members, numbers above n are
    // generated equations, and the ordering renumbers only the former.
    std::int32_t n = 0;
    // Equations refused with a message of their own. The compile carries on past them and ends
    // with BADEQNS if there were any.
    int failed = 0;
    // Equations by the variable they explain.
    std::unordered_map<const model_symbol_type*, std::int32_t> explained;

    // The number of a generated variable's equation (its entry's from the start), 0 when it
    // has none.
    std::int32_t GeneratedEquation(const model_symbol_type* symbol) {
        // The test for 0 must come before EntryOf, which subtracts 1 and would index far outside
        // the table.
        if (!IsGeneratedSymbol(*symbol) || symbol->current_index == 0) return 0;
        return EntryOf(symbol).equation;
    }

    // The reference holds only until the equation table grows, so it is used at once and not kept
    // across a call that may add a generated equation.
    model_equation_type& Equation(std::int32_t number) {
        return m.equations[static_cast<std::size_t>(number - 1)];
    }
    // Needs a symbol that has an entry, that is, a current_index of at least 1.
    model_entry_type& EntryOf(const model_symbol_type* symbol) {
        return m.entries[static_cast<std::size_t>(symbol->current_index - 1)];
    }

    // A new entry at the end for the symbol.
    bool AppendEntry(model_symbol_type* symbol, std::int32_t number) {
        // The limit is tested before anything changes, so a refused symbol keeps current_index 0.
        if (m.entries.size() >= static_cast<std::size_t>(ModelTableLimit)) {
            ReportCommandError("MANYVBLE");
            return false;
        }
        WidenSymbolLags(*symbol, 0, 0);
        model_entry_type entry;
        entry.variable = symbol;
        entry.number = number;
        m.entries.push_back(entry);
        // Taken after the push, so the size is the new entry's place counted from 1. The entry's
        // list of equations and its active equation are left to the caller.
        symbol->current_index = static_cast<std::int32_t>(m.entries.size());
        return true;
    }

    // Compiles a text in model mode and checks that a model can hold what it made.
    expr_node_type* CompileText(const std::string& text, std::int32_t first, std::int32_t last,
                                const Name16& name, const Name16& version) {
        // The mode is put back right after the compile, before any test for failure, so that no
        // return path leaves the expression compiler in model mode.
        const std::uint8_t mode = Expressions.context.mode;
        SetCompileMode(CompileModel);
        expr_node_type* code = nullptr;
        CompileExpressionText(code, StringToText(text), static_cast<std::int16_t>(first),
                              static_cast<std::int16_t>(last));
        SetCompileMode(mode);
        // The compiler has already reported the error itself; this line adds which equation it was
        // in.
        if (CommandStatus != 1) OutputLine(" ** in " + EquationText(name, version));
        if (CommandStatus != 1 || code == nullptr) return nullptr;
        // A blank key means the code is accepted; any other key is the message to report.
        const Key8 refused = CheckModelCode(code);
        if (!IsBlankName(refused)) {
            ReportCommandError(refused);
            OutputLine(" ** in " + EquationText(name, version));
            return nullptr;
        }
        return code;
    }

    // An expression item as a generated variable: the one of the same name and code when
    // there is one, else a new one with its own equation and entry.
    model_symbol_type* GeneratedVariable(const equation_term& item, std::int32_t& raised,
                                         const Name16& name, const Name16& version) {
        // The highest lag at which the equation uses the item. TakeCommonLag needs it, because
        // whatever it takes out of the code is added to each of these lags.
        std::int32_t top = 0;
        for (const std::int16_t lag : item.lags)
            top = std::max<std::int32_t>(top, lag);
        expr_node_type* code =
            CompileText(item.expression, item.first_lag, item.last_lag, name, version);
        if (code == nullptr) return nullptr;
        // For LOG(X.2) used at lags 0 and 1, the code becomes LOG(X), raised is 2, and the caller
        // then reads the generated variable at lags 2 and 3.
        raised = TakeCommonLag(code, top);
        // The search goes through numbers from the text's length plus 1. LOG(X.2) and LOG(X.3)
        // both begin at 9 with the text LOG(X), so the second finds the variable of the first.
        std::uint32_t number = GeneratedNameStart(item.expression);
        for (;;) {
            ++number;
            const Name16 generated = GeneratedName(item.expression, number);
            model_symbol_type* symbol = nullptr;
            // A changed counter after AddSymbolName is how a newly made symbol is told from one
            // that was already there.
            const std::int32_t before = Expressions.symbol_counter;
            AddSymbolName(generated, SymbolGenerated, true, symbol);
            if (Expressions.symbol_counter != before) {
                // The first n slots are set aside for the members before any equation is compiled,
                // so a generated equation is numbered n + 1 or higher.
                const auto k = static_cast<std::int32_t>(m.equations.size()) + 1;
                if (k > ModelTableLimit) {
                    ReportCommandError("MANYVBLE");
                    return nullptr;
                }
                model_equation_type e;
                e.generated = true;
                e.number = k;
                e.code = code;
                e.explained = symbol;
                m.equations.push_back(std::move(e));
                if (!AppendEntry(symbol, k)) return nullptr;
                // AppendEntry has just put the new entry last, so back() is this variable's. A
                // generated variable has exactly one equation, and it is active from the start.
                m.entries.back().equations.push_back(k);
                m.entries.back().equation = k;
                return symbol;
            }
            // The name is taken. It is shared only if its equation has the same code; otherwise
            // the next number is tried, until a name is new or the codes agree.
            const std::int32_t found = GeneratedEquation(symbol);
            if (found != 0 && SameModelCode(Equation(found).code, code)) return symbol;
        }
    }

    // Coefficients times terms: the autoregressive terms (with CORRECT), the explained
    // variable's own residual term, then every lag of every item.
    bool BuildLinearForm(const equation_head_type& head, const equation_body_type& body,
                         model_equation_type& e, const Name16& name, const Name16& version) {
        // Counts from 0 past the matrix parameters. A coefficient the body does not hold is NA, so
        // the form keeps its shape even when the estimates are short.
        const auto coefficient = [&](std::int32_t i) {
            const std::size_t at = static_cast<std::size_t>(body.matrix_parameters + i);
            return at < body.coefficients.size() ? body.coefficients[at] : NA;
        };
        e.linear = true;
        e.constant = head.constant;
        e.seasonal = head.seasonal;
        // The autoregressive terms read the equation's residual that many periods back, so
        // every variable of the equation is read that much further back too.
        std::int32_t ar_reach = 0;
        // Without CORRECT no residual term is added at all, neither the autoregressive ones nor
        // the equation's own.
        if (correct && !body.ar_lags.empty()) {
            const auto [low, high] = std::minmax_element(body.ar_lags.begin(), body.ar_lags.end());
            ar_reach = *high;
            WidenSymbolLags(*e.explained, *low, *high);
            // These coefficients follow the regular ones. With ar_lags 1 and 4 and a
            // coefficient_count of 5, they are numbers 5 and 6, and ar_reach is 4.
            for (std::size_t k = 0; k < body.ar_lags.size(); ++k)
                e.terms.push_back(
                    {static_cast<std::uint8_t>(OwnResidualLag + body.ar_lags[k]), e.explained,
                     coefficient(head.coefficient_count + static_cast<std::int32_t>(k))});
            // The equation's residual of the current period, with a fixed coefficient of 1 since
            // it is not estimated.
            e.terms.push_back({OwnResidualLag, e.explained, 1.0});
        }
        // Leaves out leads, lags above StoredLagTop, and the explained variable's own current
        // value, which is the left-hand side. A lag left out takes no coefficient.
        const auto kept = [](std::size_t t, std::int16_t lag) {
            return lag >= 0 && lag <= StoredLagTop && !(t == 0 && lag == 0);
        };
        // Counts with the same test as the loop below, so the reserve is exact and the terms are
        // not moved while they are added.
        std::size_t count = e.terms.size();
        for (std::size_t t = 0; t < head.terms.size(); ++t)
            for (const std::int16_t lag : head.terms[t].lags)
                count += kept(t, lag) ? 1 : 0;
        e.terms.reserve(count);
        // The next regular coefficient. It moves on only for a kept lag, then for the constant and
        // the seasonals, so the order of these loops has to match the order of the coefficients in
        // the body.
        std::int32_t c = 0;
        for (std::size_t t = 0; t < head.terms.size(); ++t) {
            const equation_term& item = head.terms[t];
            // Tested before the variable is looked up, so that an item with nothing to contribute
            // does not create a symbol or a generated equation.
            if (std::none_of(item.lags.begin(), item.lags.end(),
                             [&](std::int16_t lag) { return kept(t, lag); }))
                continue;
            model_symbol_type* variable = nullptr;
            std::int32_t raised = 0;
            // Term 0 is the explained variable itself, reached here only through its own lags. The
            // others are plain names or expressions that need a variable generated for them.
            if (t == 0) {
                variable = e.explained;
            } else if (item.plain) {
                variable = Symbol(item.name);
            } else {
                variable = GeneratedVariable(item, raised, name, version);
            }
            if (variable == nullptr) return false;
            for (const std::int16_t lag : item.lags) {
                if (!kept(t, lag)) continue;
                // raised is 0 except for an expression whose common lag was taken out.
                // TakeCommonLag keeps such sums within the limit, so the refusal below concerns
                // items whose own lag is over 99.
                const std::int32_t used = lag + raised;
                if (used > LinearLagTop) {
                    ReportCommandError("BADLAG");
                    return false;
                }
                // With a lag of 2 and an ar_reach of 4 the variable is needed from 2 to 6 periods
                // back, since the old residuals are worked out from its older values.
                WidenSymbolLags(*variable, used, used + ar_reach);
                e.terms.push_back({static_cast<std::uint8_t>(used), variable, coefficient(c++)});
            }
        }
        if (head.constant) e.extra.push_back(coefficient(c++));
        // One season has no coefficient of its own: with 4 periods a year three are taken, after
        // the constant if there is one.
        if (head.seasonal) {
            const std::int32_t seasons = PeriodsPerYearOf(head.frequency);
            for (std::int32_t k = 1; k < seasons; ++k)
                e.extra.push_back(coefficient(c++));
        }
        return true;
    }

    // An identity: its one item compiled as an expression.
    bool CompileIdentity(const equation_head_type& head, model_equation_type& e, const Name16& name,
                         const Name16& version) {
        // Term 0 is the explained variable and term 1 the right-hand side, so an identity needs at
        // least two.
        if (head.terms.size() < 2) {
            ReportCommandError("NOMOVE");
            OutputLine(" ** in " + EquationText(name, version));
            return false;
        }
        const equation_term& item = head.terms[1];
        std::string text = item.plain ? std::string(TrimRightName(item.name)) : item.expression;
        // A plain item has its lag outside the name, so it is written back in the expression
        // syntax: X with a lag of 2 is compiled as X.2.
        if (item.plain && item.last_lag != 0) text += "." + std::to_string(item.last_lag);
        e.code = CompileText(text, item.first_lag, item.last_lag, name, version);
        return e.code != nullptr;
    }

    // Generated entries of this equation that read its variable now go after its entry.
    void PlaceNewEntry(std::size_t first_new, model_symbol_type* explained) {
        // Nothing to do when the causal ordering will place the entries anyway, when the
        // variable's entry is not the last one, or when no generated entry was added along with
        // it.
        if (order || explained->current_index != static_cast<std::int32_t>(m.entries.size()) ||
            m.entries.size() - first_new < 2)
            return;
        // For new entries G1, G2 and then Y, where only G1 reads Y now, the result is G2, Y, G1.
        // Within each group the order is kept.
        std::vector<model_entry_type> before, after;
        const model_entry_type own = m.entries.back();
        // Stops one short of the end, because the last entry is the explained variable's own and
        // is held in own.
        for (std::size_t i = first_new; i + 1 < m.entries.size(); ++i) {
            const model_entry_type& g = m.entries[i];
            const model_equation_type& e = Equation(g.equation);
            (ReadsNow(e.code, explained) ? after : before).push_back(g);
        }
        if (after.empty()) return;
        m.entries.resize(first_new);
        m.entries.insert(m.entries.end(), before.begin(), before.end());
        m.entries.push_back(own);
        m.entries.insert(m.entries.end(), after.begin(), after.end());
        // Every moved entry has a new place, and EntryOf would return the wrong one if
        // current_index were not brought up to date.
        for (std::size_t i = first_new; i < m.entries.size(); ++i)
            m.entries[i].variable->current_index = static_cast<std::int32_t>(i + 1);
    }

    // There are two ways to fail. A command error returns at once and ends the whole compile; a
    // shortcoming of this equation alone is told, counted in failed, and the next member follows.
    void CompileModelEquation(std::int32_t k, const model_member_type& member) {
        target_node* node = nullptr;
        if (!LookupObject(BlankName16, member.name, member.version, node, TypeEquation)) {
            // An error raised by the search itself is already reported and is not a missing
            // equation.
            if (CommandStatus != 1) return;
            EquationMessage("CANTFIND", member.name, member.version);
            ++failed;
            return;
        }
        OpenObjectNoLabel(*node);
        equation_head_type head;
        equation_body_type body;
        // The head goes first, since reading the body needs it.
        ReadEquationHead(true, head);
        ReadEquationBody(false, head, body);
        if (CommandStatus != 1) return;
        const model_equation_plan plan =
            PlanModelEquation(head, body, correct, PeriodsPerYearOf(head.frequency));
        bool ok = true;
        // Only a notice: the equation is still compiled, without its moving-average part.
        if (plan.moving_average) EquationMessage("MAIGNORE", member.name, member.version);

        model_equation_type e;
        e.name = member.name;
        e.version = member.version;
        e.active = member.active;
        e.number = k;
        const bool named = !IsBlankName(plan.explained);
        if (named) e.explained = Symbol(plan.explained);
        // Generated variables made for this equation, and maybe its own entry, come after.
        const std::size_t first_new = m.entries.size();
        switch (plan.form) {
            case model_equation_form::must_estimate:
                EquationMessage("MUSTEST", member.name, member.version);
                ok = false;
                break;
            case model_equation_form::expression:
                if (!CompileIdentity(head, e, member.name, member.version)) return;
                break;
            case model_equation_form::linear:
                if (plan.too_many_terms) {
                    EquationMessage("CLIMIT", member.name, member.version);
                    // Without an explained variable there is no symbol for term 0 to use, so the
                    // form is not built; the MUSTNORM message below covers that case.
                    ok = false;
                } else if (named && !BuildLinearForm(head, body, e, member.name, member.version)) {
                    return;
                }
                break;
        }
        // Compiled without any lag range, as 0 to 0. Its current-period reads count as causal
        // inputs along with those of the equation.
        if (body.normalized && !body.normalization.empty()) {
            e.normalizing = CompileText(body.normalization, 0, 0, member.name, member.version);
            if (e.normalizing == nullptr) return;
        }
        if (plan.normalizing_missing || !named) {
            EquationMessage("MUSTNORM", member.name, member.version);
            ok = false;
        }
        // The count goes up before it is compared, so equations 1 to 4 pass and the fifth is
        // refused.
        if (named && ++explained[e.explained] > EquationsPerVariable) {
            ReportMessage("MANYVART");
            OutputString(std::string(TrimRightName(plan.explained)));
            EndOutputLine();
            ok = false;
        }
        if (head.frequency != Settings.session.frequency_code) {
            EquationMessage("BADFREQ", member.name, member.version);
            ok = false;
        }
        // All the checks have spoken by now, so one pass tells everything found wrong. Slot k
        // stays empty, which does no harm as BADEQNS stops the compile before the table is used.
        if (!ok) {
            ++failed;
            return;
        }
        // The first equation to explain this variable makes its entry; later ones join the same
        // entry.
        if (e.explained->current_index == 0) {
            if (!AppendEntry(e.explained, k)) return;
            PlaceNewEntry(first_new, e.explained);
        }
        model_entry_type& entry = EntryOf(e.explained);
        // Inactive equations are listed as well, so their inputs also count in the causal order.
        entry.equations.push_back(k);
        // The first active equation is the one the entry uses. If none is active, equation stays 0
        // and the variable is later listed as exogenous.
        if (entry.equation == 0 && e.active) {
            entry.equation = k;
            entry.number = k;
        }
        // Last of all, because the move empties e, and the lines above still read its symbol and
        // its active flag.
        Equation(k) = std::move(e);
    }

    // Every numbered member compiled in turn; generated equations take the numbers after n.
    void CompileModelEquations(const std::vector<model_member_type>& members) {
        // Room for as many generated equations as the model's own, at most the table's: the
        // table is not moved as it grows, nor filled twice.
        const std::size_t room = std::min(members.size() * 2, std::size_t{ModelTableLimit});
        m.equations.reserve(std::max(room, members.size()));
        // Gives every member its slot by number before the first generated equation is pushed,
        // which keeps the two ranges of numbers apart.
        m.equations.resize(members.size());
        m.entries.reserve(room);
        explained.reserve(members.size());
        for (std::size_t i = 0; i < members.size() && Ok(); ++i)
            CompileModelEquation(static_cast<std::int32_t>(i + 1), members[i]);
        // A break only ends the loop; it is turned into an error status here so that the caller
        // stops too.
        if (BreakFlag.load() != 0) ReportCommandError(BlankKey8);
        // Reported only if no command error came first, which would already have told why the
        // compile ended.
        if (CommandStatus == 1 && failed > 0) ReportCommandError("BADEQNS");
    }

    // The entries whose variables each entry's equations use in the current period.
    void FindCausalInputs() {
        bool many = false;
        std::vector<std::int32_t> inputs;  // each entry's, then copied at its size
        // The inputs are places in the entry table counted from 0, not the 1-based current_index.
        for (model_entry_type& entry : m.entries) {
            if (!Ok()) return;
            inputs.clear();
            // Variables without an entry come from outside the model and put no constraint on the
            // order. Duplicates are dropped, so the limit counts distinct variables.
            const auto add = [&](const model_symbol_type* variable) {
                if (variable == nullptr || variable->current_index == 0) return;
                const std::int32_t at = variable->current_index - 1;
                if (std::find(inputs.begin(), inputs.end(), at) == inputs.end())
                    inputs.push_back(at);
            };
            const auto add_code = [&](const expr_node_type* code) {
                for (const expr_node_type* node = code; node != nullptr; node = NextExprNode(node))
                    if (node->kind == ExprSymbol) add(NodeAs<expr_symbol_node>(node).symbol);
            };
            for (const std::int32_t k : entry.equations) {
                const model_equation_type& e = Equation(k);
                // In a linear form only lag 0 is a current-period read; older values and residual
                // terms are known before the period is solved.
                if (e.linear) {
                    for (const linear_term_type& t : e.terms)
                        if (t.lag == 0) add(t.variable);
                } else {
                    add_code(e.code);
                }
                add_code(e.normalizing);
            }
            // The list is cut but the loop goes on, so that every variable over the limit is named
            // before the compile is refused.
            if (static_cast<std::int32_t>(inputs.size()) > CausalInputLimit) {
                ReportMessage("MANYCAUS");
                OutputString(std::string(TrimRightName(SymbolName(*entry.variable))));
                EndOutputLine();
                many = true;
                inputs.resize(CausalInputLimit);
            }
            entry.inputs.assign(inputs.begin(), inputs.end());
        }
        if (many) ReportCommandError("MANYCAUS");
    }

    // The entries' inputs read where they are.
    input_list_reader EntryInputs() const {
        // The spans point into the entries themselves, so a reader sees the inputs as they are at
        // the call and its spans must not be kept while entries are moved or their inputs changed.
        return [this](std::int32_t i) {
            return std::span<const std::int32_t>(m.entries[static_cast<std::size_t>(i)].inputs);
        };
    }

    // The entries into causal order, the equations renumbered in that order.
    void OrderModelEquations() {
        const auto p = static_cast<std::int32_t>(m.entries.size());
        const causal_order_type causal = OrderCausally(p, EntryInputs());
        // The order turned round: place[i] is the new place of the entry now at i.
        const std::vector<std::int32_t> place = CausalPlaces(causal.order);
        // Each entry moved to its new place by following the permutation's cycles.
        for (std::size_t i = 0; i < m.entries.size(); ++i)
            m.entries[i].variable->current_index = place[i] + 1;
        // The target travels with the entry, and each swap settles one entry for good. With places
        // 2, 0, 1 for A, B, C the steps are C B A, then B C A, and nothing moves after that.
        for (std::size_t i = 0; i < m.entries.size(); ++i) {
            for (;;) {
                const auto to = static_cast<std::size_t>(m.entries[i].variable->current_index - 1);
                if (to == i) break;
                std::swap(m.entries[i], m.entries[to]);
            }
        }
        // The inputs still hold the old places and have to follow the entries.
        for (model_entry_type& entry : m.entries)
            RenameCausalInputs(entry.inputs, place);

        // Slot 0 stays 0, so an entry without an active equation still has none after the
        // renumbering.
        std::vector<std::int32_t> renumber(m.equations.size() + 1, 0);
        std::int32_t next = 1;
        // If n is 3 and the ordered entries hold equation 3, then 1 and 2, these become 1, 2 and
        // 3. Generated equations are passed over and keep their numbers.
        for (const model_entry_type& entry : m.entries)
            for (const std::int32_t k : entry.equations)
                if (k <= n) renumber[static_cast<std::size_t>(k)] = next++;
        for (std::int32_t k = n + 1; k <= static_cast<std::int32_t>(m.equations.size()); ++k)
            renumber[static_cast<std::size_t>(k)] = k;
        // The equations likewise, in place.
        for (std::size_t k = 1; k < renumber.size(); ++k)
            m.equations[k - 1].number = renumber[k];
        // The same cycle walk as for the entries, with number carrying the target. It needs
        // renumber to be a permutation, which holds because each member equation stands in exactly
        // one entry.
        for (std::size_t i = 0; i < m.equations.size(); ++i) {
            for (;;) {
                const auto to = static_cast<std::size_t>(m.equations[i].number - 1);
                if (to == i) break;
                std::swap(m.equations[i], m.equations[to]);
            }
        }
        // Done through renumber from the old numbers, once for each field; a second pass would map
        // numbers that are already new.
        for (model_entry_type& entry : m.entries) {
            for (std::int32_t& k : entry.equations)
                k = renumber[static_cast<std::size_t>(k)];
            entry.equation = renumber[static_cast<std::size_t>(entry.equation)];
            entry.number = renumber[static_cast<std::size_t>(entry.number)];
        }
        // The model object's own members take the new numbers as well, so that they keep pointing
        // at their equations. Numbers outside 1 to n are left as they are.
        for (model_member_type& member : s.body.members)
            if (member.number >= 1 && member.number <= n)
                member.number =
                    static_cast<std::int16_t>(renumber[static_cast<std::size_t>(member.number)]);
        s.body.ordered = true;
        s.model_state = 2;
    }

    void WriteList(const Name16& keyword, const std::vector<Name16>& names) {
        if (CommandStatus != 1) return;
        // A refusal is printed as a line and is not by itself a command error here, so the
        // remaining lists are still attempted.
        const std::string_view refusal = WriteModelList(m.model.name, keyword, names);
        if (!refusal.empty()) OutputLine(refusal);
    }

    // The blocks, their listing and message, the feedback variables.
    void FindBlocks() {
        const model_blocks_type found =
            FindModelBlocks(static_cast<std::int32_t>(m.entries.size()), EntryInputs());
        // Nothing of m has been changed yet when the model is refused.
        if (found.too_many) {
            ReportCommandError("TOOBLOCK");
            return;
        }
        m.blocks = found.blocks;
        // The mark goes on the symbol, where the listing below, the STRONG list and
        // RaiseCompactLags all read it.
        for (std::size_t i = 0; i < m.entries.size(); ++i)
            if (found.feedback[i]) m.entries[i].variable->kind |= SymbolFeedback;

        const bool chat = list_blocks;
        std::array<std::int64_t, 4> totals{};
        // Runs on across the blocks, because each block takes the next count entries of the table.
        // Blocks are numbered from 1 and element 0 is not listed.
        std::size_t at = 0;
        for (std::size_t b = 1; b < m.blocks.size(); ++b) {
            // In order: the model's own variables, the feedback ones among them, the generated
            // variables, and the feedback ones among those.
            std::array<std::int64_t, 4> counts{};
            int on_line = 0;
            if (chat) {
                OutputString("    Block ");
                OutputInteger(static_cast<std::int64_t>(b), 3);
                EndOutputLine();
            }
            for (std::int32_t i = 0; i < m.blocks[b].count; ++i, ++at) {
                const model_symbol_type& v = *m.entries[at].variable;
                const bool feedback = (v.kind & SymbolFeedback) != 0;
                // Generated variables are counted but not listed, as their names begin with the
                // bytes of a number.
                if (IsGeneratedSymbol(v)) {
                    ++counts[2];
                    if (feedback) ++counts[3];
                    continue;
                }
                ++counts[0];
                if (feedback) ++counts[1];
                if (!chat) continue;
                OutputString(feedback ? "  * " : "    ");
                OutputString(std::string_view(SymbolName(v).data(), 15));
                // Four names go on a line; a last line that is not full is ended after the loop.
                if (++on_line == 4) {
                    EndOutputLine();
                    on_line = 0;
                }
            }
            if (chat) {
                if (on_line > 0) EndOutputLine();
                for (const std::int64_t c : counts) {
                    ReportMessage("BLOCK");
                    OutputInteger(c, 4);
                }
                ReportMessage("BLOCK");
            }
            for (std::size_t c = 0; c < 4; ++c)
                totals[c] += counts[c];
        }
        // The totals are told even when the blocks are not listed.
        for (const std::int64_t c : totals) {
            ReportMessage("MODEL");
            OutputInteger(c, 4);
        }
        ReportMessage("MODEL");
        strong.clear();
        // The STRONG list leaves out generated variables and follows the order of the entries,
        // which is causal if the model was ordered.
        for (const model_entry_type& entry : m.entries)
            if ((entry.variable->kind & SymbolFeedback) != 0 && !IsGeneratedSymbol(*entry.variable))
                strong.push_back(SymbolName(*entry.variable));
    }

    // Compact mode: a feedback variable is read one period back, so it is lagged by at least
    // one; the variables a generated one reads are then needed a period further back.
    void RaiseCompactLags() {
        for (const model_entry_type& entry : m.entries) {
            model_symbol_type& v = *entry.variable;
            // A variable already kept for at least one period back needs nothing more.
            if ((v.kind & SymbolFeedback) == 0 || v.lag_high > 0) continue;
            WidenSymbolLags(v, 1, 1);
            if (!IsGeneratedSymbol(v)) continue;
            const std::int32_t found = GeneratedEquation(&v);
            if (found == 0) continue;
            // If a generated LOG(X) is wanted one period back, X is needed at lags 0 and 1; a read
            // of X.2 in the code becomes 2 to 3.
            for (const expr_node_type* node = Equation(found).code; node != nullptr;
                 node = NextExprNode(node)) {
                if (node->kind != ExprSymbol && node->kind != ExprSymbolLag) continue;
                const auto& ref = NodeAs<expr_symbol_node>(node);
                WidenSymbolLags(*ref.symbol, ref.lag, ref.lag + 1);
            }
        }
    }

    void WriteCompiledModel() {
        if (CommandStatus != 1) return;
        const now_type now = GetNow();
        // Day in the low 5 bits, month in the next 4, years since 1980 above them. Year 44, month
        // 3, day 5 gives 22528 + 96 + 5 = 22629.
        const auto date =
            static_cast<std::uint16_t>((now.year - 1980) * 512 + now.month * 32 + now.day);
        model_image_type image;
        Key8 refused = BlankKey8;
        if (!EncodeCompiledModel(m, date, PoolChunkSize(PoolCode) - 8, image, refused)) {
            ReportCommandError(refused);
            return;
        }
        filename file = s.compiled_file;
        filename found = file;
        // A file found by the search is written over where it lies; otherwise the name is used as
        // given.
        if (FindFile(found, "", false)) file = found;
        const std::string path = FilenameToPath(file);
        // The chunks go to the file as they are, not copied behind the header first.
        const std::vector<std::uint8_t> head = EncodeModelImageHead(image);
        const Key8 failure = WriteModelImageFile(path, head, image.code);
        if (IsBlankName(failure)) return;
        // A file that cannot be created is only told: the compile stays good and the model can be
        // used from memory. Any other failure is a command error.
        if (failure == MakeKey8("NOCREATE")) {
            ReportMessage("NOCREATE");
            OutputString(path);
            EndOutputLine();
            return;
        }
        ReportCommandError(failure);
    }

    // The lists of variables as the compiled model has them.
    void TakeVariableLists() {
        // Has to run after FindBlocks and RaiseCompactLags, since a feedback variable of a compact
        // model gets a lag there and then belongs in the LAGGED list.
        endogenous.clear();
        exogenous.clear();
        lagged.clear();
        for (const model_entry_type& entry : m.entries) {
            const model_symbol_type& v = *entry.variable;
            if (IsGeneratedSymbol(v)) continue;
            // A variable whose equations are all inactive is not endogenous, but it can still be
            // listed as lagged.
            if (entry.equation != 0) endogenous.push_back(SymbolName(v));
            if (v.lag_high > 0) lagged.push_back(SymbolName(v));
        }
        // Goes through all symbols of the compile, as variables without an entry appear nowhere
        // else. The test for 0 keeps EntryOf from being asked for an entry that does not exist.
        for (const model_symbol_type* v = m.symbols; v != nullptr; v = v->next) {
            if (IsGeneratedSymbol(*v)) continue;
            if (v->current_index == 0 || EntryOf(v).equation == 0)
                exogenous.push_back(SymbolName(*v));
        }
    }

    void WriteVariableLists() {
        WriteList(KeywordOr(KwModelWords, "ENDOGENOUS"), endogenous);
        WriteList(KeywordOr(KwModelWords + 1, "EXOGENOUS"), exogenous);
        WriteList(MakeName16("LAGGED"), lagged);
    }

    // The lists of equations, in the order the equations had before any ordering.
    void TakeEquationLists() {
        stochastic.clear();
        identity.clear();
        for (const model_equation_type& e : m.equations) {
            // Generated equations have no name of their own that a list could hold.
            if (e.generated) continue;
            (e.linear ? stochastic : identity).push_back(e.name);
        }
    }

    void WriteEquationLists() {
        WriteList(KeywordOr(KwModelWords + 2, "STOCHASTIC"), stochastic);
        WriteList(KeywordOr(KwModelWords + 3, "IDENTITY"), identity);
        WriteList(KeywordOr(KwModelWords + 4, "STRONG"), strong);
    }

    // A LIST holds a text of at most MaxTextLength characters: a model whose list would be
    // longer is refused before anything of it is written, naming the list.
    bool ListsFit() {
        // Reads all six lists, so each must be filled before this is called. The keywords are the
        // ones the writers use.
        const std::pair<Name16, const std::vector<Name16>*> lists[] = {
            {KeywordOr(KwModelWords + 2, "STOCHASTIC"), &stochastic},
            {KeywordOr(KwModelWords + 3, "IDENTITY"), &identity},
            {KeywordOr(KwModelWords + 4, "STRONG"), &strong},
            {KeywordOr(KwModelWords, "ENDOGENOUS"), &endogenous},
            {KeywordOr(KwModelWords + 1, "EXOGENOUS"), &exogenous},
            {MakeName16("LAGGED"), &lagged},
        };
        for (const auto& [keyword, names] : lists) {
            // A text of exactly MaxTextLength characters still fits.
            if (ModelListText(*names).size() <= static_cast<std::size_t>(MaxTextLength)) continue;
            ReportCommandError("MDLLIST");
            OutputString(Name16ToTrimmed(keyword));
            EndOutputLine();
            return false;
        }
        return true;
    }

    // Filled at three different times: the first two before the ordering, strong by FindBlocks,
    // the rest by TakeVariableLists.
    std::vector<Name16> stochastic, identity, strong, endogenous, exogenous, lagged;
};

// The numbers no member carries are told with DUPLEQN and stop the compile.
bool NumberedMembers(const model_body_type& body, std::vector<model_member_type>& members) {
    bool complete = true;
    // Fills members as well as returning the numbers to complain about, and every such number is
    // told before the compile stops.
    for (const std::int32_t k : NumberModelMembers(body, members)) {
        if (BreakFlag.load() != 0) break;
        ReportMessage("DUPLEQN");
        OutputInteger(k, -7);
        EndOutputLine();
        complete = false;
    }
    if (!complete || BreakFlag.load() != 0) {
        // The blank key sets the error status without another message, since the numbers have been
        // told above or the user broke off.
        ReportCommandError(BlankKey8);
        return false;
    }
    return true;
}

}  // namespace

std::uint32_t GeneratedNameStart(std::string_view text) {
    // The number depends on the length alone, so texts of different length begin their search at
    // different places. Beyond 80 characters all begin at 80.
    return static_cast<std::uint32_t>(std::min(text.size(), GeneratedTextScan));
}

Name16 GeneratedName(std::string_view text, std::uint32_t number) {
    std::string kept;
    bool dotted = false;
    for (const char c : text.substr(0, GeneratedTextScan)) {
        // From the first dot on, all digits are dropped, not just those of a lag: X.1+Y2 gives
        // X+Y. Expressions differing only there share a text, and their codes decide.
        if (c == '.') {
            dotted = true;
            continue;
        }
        if (dotted && c >= '0' && c <= '9') continue;
        kept.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
    }
    Name16 name = BlankName16;
    // The number goes in lowest byte first: 9 gives the bytes 9, 0, 0, 0 and 300 gives 44, 1, 0,
    // 0.
    for (int i = 0; i < 4; ++i)
        name[static_cast<std::size_t>(i)] = static_cast<char>((number >> (8 * i)) & 0xFF);
    // A shorter text leaves the rest of the name blank.
    for (std::size_t i = 0; i < kept.size() && i < GeneratedTextKept; ++i)
        name[4 + i] = kept[i];
    return name;
}

// For X.2/Y.3 the common lag is 2: the code becomes X/Y.1 and 2 is returned. The code is changed
// in place, so a caller must add the result to every lag at which it reads the variable.
std::int32_t TakeCommonLag(expr_node_type* code, std::int32_t top_lag) {
    std::int32_t common = 0;
    bool any = false;
    for (const expr_node_type* node = code; node != nullptr; node = NextExprNode(node)) {
        if (node->kind != ExprSymbol && node->kind != ExprSymbolLag) continue;
        const std::int32_t lag = node->kind == ExprSymbol ? 0 : NodeAs<expr_symbol_node>(node).lag;
        // The first read sets the minimum. A current-period read makes it at most 0, and nothing
        // can then be taken out.
        common = any ? std::min(common, lag) : lag;
        any = true;
    }
    // With a top lag of 98 and a common lag of 2 the sum is 100, over the limit, so the code is
    // left untouched and 0 returned.
    if (!any || common < 1 || top_lag + common > LinearLagTop) return 0;
    for (expr_node_type* node = code; node != nullptr; node = NextExprNode(node)) {
        // A common lag of at least 1 means there are no ExprSymbol nodes to adjust.
        if (node->kind != ExprSymbolLag) continue;
        auto& ref = NodeAs<expr_symbol_node>(node);
        ref.lag = static_cast<std::int16_t>(ref.lag - common);
        // Code that looks for current-period reads goes by the kind and not by the lag, so a lag
        // of 0 must not stay under ExprSymbolLag.
        if (ref.lag == 0) node->kind = ExprSymbol;
    }
    return common;
}

bool SameModelCode(const expr_node_type* a, const expr_node_type* b) {
    // Kept from call to call: a compile compares many short codes.
    thread_local std::vector<const expr_node_type*> left, right;
    // The lists still hold pointers from the last call, which may no longer be valid; clearing
    // keeps the room and drops those.
    left.clear();
    right.clear();
    for (const expr_node_type* node = a; node != nullptr; node = NextExprNode(node))
        left.push_back(node);
    for (const expr_node_type* node = b; node != nullptr; node = NextExprNode(node))
        right.push_back(node);
    if (left.size() != right.size()) return false;
    // Jumps are compared by position, because equal codes lie at different addresses. A null link,
    // or one outside the list, gives the list's length, which is the same on both sides.
    const auto place = [](const std::vector<const expr_node_type*>& list,
                          const expr_node_type* node) {
        return std::find(list.begin(), list.end(), node) - list.begin();
    };
    for (std::size_t i = 0; i < left.size(); ++i) {
        const expr_node_type& x = *left[i];
        const expr_node_type& y = *right[i];
        if (x.kind != y.kind || x.function != y.function || x.count != y.count || x.flag != y.flag)
            return false;
        switch (x.kind) {
            case ExprInteger:
            case ExprReal:
                // A NaN constant differs even from itself, so two codes holding one are taken as
                // different and get separate variables.
                if (NodeAs<expr_constant_node>(&x).value != NodeAs<expr_constant_node>(&y).value)
                    return false;
                break;
            case ExprSymbol:
            case ExprSymbolLag: {
                const auto& p = NodeAs<expr_symbol_node>(&x);
                const auto& q = NodeAs<expr_symbol_node>(&y);
                // Symbols are compared by address: within one compile a name has one symbol.
                if (p.symbol != q.symbol || p.lag != q.lag) return false;
                break;
            }
            case ExprFunction: {
                const auto& p = NodeAs<expr_function_node>(&x);
                const auto& q = NodeAs<expr_function_node>(&y);
                if (p.first != q.first || p.last != q.last || p.real != q.real ||
                    place(left, p.partner) != place(right, q.partner))
                    return false;
                break;
            }
            case ExprLoop: {
                const auto& p = NodeAs<expr_loop_node>(&x);
                const auto& q = NodeAs<expr_loop_node>(&y);
                if (p.count != q.count || p.start != q.start || p.step != q.step) return false;
                break;
            }
            case ExprThen:
            case ExprElse:
                if (place(left, NodeAs<expr_jump_node>(&x).target) !=
                    place(right, NodeAs<expr_jump_node>(&y).target))
                    return false;
                break;
            default:
                break;
        }
    }
    return true;
}

compile_settings CompileSettingsOf(const compile_options_type& compile,
                                   const solve_options_type& solve) {
    compile_settings settings;
    settings.compact = compile.COMPACT;
    settings.order = compile.ORDER;
    settings.correct = compile.CORRECT;
    // Every chat setting other than NONE has the blocks listed.
    settings.list_blocks = solve.CHAT != ChatNONE;
    settings.solution = solve.SOLUTION;
    settings.addfactor = solve.ADDFACTO;
    return settings;
}

void CompileCurrentModel(const compile_settings& settings) {
    model_build_state_type& s = ModelBuildState;
    // The old compiled model is dropped before anything can fail, so no return below leaves it
    // looking like the result of this compile.
    s.compiled_state = 0;
    s.compiled = compiled_model_type{};
    target_node* object = nullptr;
    ReadModelObject(s.model, s.caption, s.body, object);
    if (CommandStatus != 1) return;
    std::vector<model_member_type> members;
    if (!NumberedMembers(s.body, members)) return;

    compiled_model_type m;
    m.model = s.model;
    // Mode 2 is compact, where feedback variables are kept one period back; mode 1 is the normal
    // one.
    m.mode = settings.compact ? 2 : 1;
    m.members = static_cast<std::int32_t>(members.size());
    m.solution = settings.solution;
    m.addfactor = settings.addfactor;
    // The model's variables are the symbols of this compile alone.
    Expressions.new_command = true;
    StartCommandCompile();
    // The values go by position: the two references, three flags, two counts, the map and six
    // lists. A field added to compile_run has to be added here in the same place.
    compile_run run{s, m, false, false, true, 0, 0, {}, {}, {}, {}, {}, {}, {}};
    run.order = settings.order;
    run.correct = settings.correct;
    run.list_blocks = settings.list_blocks;
    run.n = m.members;
    run.CompileModelEquations(members);
    // Taken once all equations are compiled, so that the list has every symbol, generated ones
    // included.
    m.symbols = Expressions.context.list_head_b;
    if (CommandStatus != 1) return;
    run.FindCausalInputs();
    // Before the ordering, which moves the equations and would change the order of these lists.
    run.TakeEquationLists();
    if (CommandStatus == 1 && run.order) run.OrderModelEquations();
    if (CommandStatus == 1) run.FindBlocks();
    if (CommandStatus == 1 && m.mode == 2) run.RaiseCompactLags();
    if (CommandStatus != 1) return;
    run.TakeVariableLists();
    // Nothing has been written so far, so a model refused here leaves lists and file as they were.
    if (!run.ListsFit()) return;
    run.WriteEquationLists();
    run.WriteCompiledModel();
    if (CommandStatus != 1) return;
    run.WriteVariableLists();
    if (CommandStatus != 1) return;
    // The model becomes current only after everything has succeeded. run still refers to m, so it
    // must not be used after this move.
    s.compiled = std::move(m);
    s.compiled_state = 2;
    // The compiled model stays in the code memory for the rest of the group.
    KeepCommandMark();
    WritePendingModelObject();
}

bool ReadCompiledModel(const compile_settings& settings) {
    model_build_state_type& s = ModelBuildState;
    if (CommandStatus != 1) return false;
    s.compiled_state = 0;
    s.compiled = compiled_model_type{};
    ClearSeriesPool();
    OutputLine("    Retrieving compiled model from file");
    filename file = s.compiled_file;
    std::vector<std::uint8_t> bytes;
    // The file is read only if it was found; both failures give the same message, with the name as
    // the user set it.
    if (!FindFile(file, "", false) ||
        !ReadModelImageFile(FilenameToPath(file), CompiledFileLimit, bytes)) {
        ReportCommandError("LINKFAIL");
        OutputString(FilenameToPath(s.compiled_file));
        EndOutputLine();
        return false;
    }
    // The model object is read as well, because the file is accepted only if its members match
    // those of the current model.
    target_node* object = nullptr;
    ReadModelObject(s.model, s.caption, s.body, object);
    if (CommandStatus != 1) return false;
    model_image_type image;
    // Each step runs only if the one before left the key blank, so the first failure is the one
    // reported and no half-decoded image is passed on.
    Key8 failure = DecodeModelImage(bytes, PoolChunkSize(PoolCode), image);
    compiled_model_type m;
    if (IsBlankName(failure)) failure = DecodeCompiledModel(image, m);
    if (IsBlankName(failure)) failure = MatchModelMembers(s.body.members, m);
    if (!IsBlankName(failure)) {
        // Which file, so that the user knows what COMPILE will replace; then why.
        ReportMessage("MDLFILE");
        OutputString(FilenameToPath(s.compiled_file));
        EndOutputLine();
        ReportCommandError(failure);
        return false;
    }
    m.model = s.model;
    // A normal model takes the solution and add-factor names of this command. A compact one keeps
    // what was stored in its file.
    if (m.mode == 1) {
        m.solution = settings.solution;
        m.addfactor = settings.addfactor;
    }
    // Reached only when all checks have passed; until then compiled_state stays 0 and no model
    // counts as compiled.
    s.compiled = std::move(m);
    s.compiled_state = 2;
    KeepCommandMark();
    return true;
}

}  // namespace quorin
