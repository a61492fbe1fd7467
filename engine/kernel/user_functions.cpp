// Loading of stored FUNCTION objects: the compiled code of one expression, read once per
// command into code memory, its series made targets of the calling command. Everything read
// from the bank is checked before it shapes the code: a body that would run off its stack,
// jump outside itself or nest IF too deep is refused. Its writer, for the FUNCTION command,
// stands at the end of the file.
#include "kernel/user_functions.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <new>
#include <vector>

#include "banks/bank_format.h"
#include "banks/open_banks.h"
#include "banks/record_io.h"
#include "banks/targets.h"
#include "kernel/engine_base.h"
#include "kernel/expressions.h"
#include "kernel/function_table.h"
#include "kernel/memory_pools.h"
#include "kernel/messages.h"
#include "kernel/series_pool.h"
#include "kernel/settings.h"

namespace quorin {

namespace {

// The loader accepts exactly this version: a lower number gives OLDOBJCT, a higher one NEWOBJCT,
// and no conversion is tried. Any change to the order or width of the fields needs a new number
// here.
constexpr int FunctionFormatVersion = 7;
// Bounds the read loop, which otherwise ends only at an end node, so a record without one cannot
// fill memory. The end node counts toward the limit.
constexpr std::size_t MaxStoredNodes = 8000;
// Passing this limit is reported as FUNIFNES, not as damage, since such a body is otherwise well
// formed.
constexpr int MaxIfNesting = 5;
constexpr int MaxLoopCount = 500;

// The record readers return values, not errors, so callers run several reads and test the command
// status once before they use the results.
bool Ok() {
    return CommandStatus != 0;
}

// One flat record for all node kinds: ReadStoredNode fills just the fields its kind carries and
// the others keep their zero or blank defaults, which BuildBody may then copy without asking.
struct stored_node {
    std::uint8_t kind = 0;
    std::uint8_t function = 0;
    std::uint8_t flag = 0;
    std::int16_t count = 0;
    double real = 0.0;
    std::int32_t first = 0;
    std::int32_t last = 0;
    std::int16_t lag = 0;
    std::int16_t row = 0;
    std::int16_t column = 0;
    // For an argument reference this is a stack slot from 0 to values - 1; for THEN and ELSE it is
    // the number of nodes to jump forward.
    std::int16_t distance = 0;  // 41, 57, 58
    Name16 bank = BlankName16;
    Name16 name = BlankName16;
    Name16 version = BlankName16;
};

// The stack values a stored function call takes; -1 for a function a stored body cannot hold.
int StoredFunctionArity(std::uint8_t code, const stored_node& node) {
    switch (ClassOf(code)) {
        case FunctionClass::Plain:
            return BuiltinFunctions[code].arity;
        case FunctionClass::Clock:
            return 0;  // the argument 0 is compiled away
        // MISSING is stored as a pair of nodes: the opening one, flag 0, takes nothing, and the
        // closing one takes the value worked out between them.
        case FunctionClass::Missing:
            return node.flag != 0 ? 1 : 0;
        case FunctionClass::Statistic:
            // A statistic takes a varying number of values, so its arity comes from the record and
            // not from the function table.
            return node.count;
        default:
            return -1;
    }
}

// The order bank, name, version is that of WriteOperandNames; one status test covers the three
// reads.
bool ReadNames(stored_node& node) {
    node.bank = ReadRecordName();
    node.name = ReadRecordName();
    node.version = ReadRecordName();
    return Ok();
}

// Reads one node; false on damage (reported) or a failed read.
bool ReadStoredNode(stored_node& node) {
    node.kind = ReadRecordByte();
    switch (node.kind) {
        case ExprRepush:
        case ExprAdd:
        case ExprSubtract:
        case ExprMultiply:
        case ExprDivide:
        case ExprPower:
        case ExprNegate:
        case ExprAnd:
        case ExprOr:
        case ExprNot:
        case ExprLess:
        case ExprGreater:
        case ExprLessEqual:
        case ExprGreaterEqual:
        case ExprNotEqual:
        case ExprEqual:
        case ExprResult:
        case ExprEnd:
            return Ok();
        case ExprInteger:
        case ExprReal:
            // Integer constants are stored as reals too, so both kinds share one layout.
            node.real = ReadRecordReal();
            return Ok();
        case ExprFixedPeriod:
        case ExprFixedRange:
            node.first = ReadRecordInt32();
            node.last = ReadRecordInt32();
            return ReadNames(node);
        case ExprSeries:
        case ExprLagged:
            node.lag = ReadRecordShort();
            return ReadNames(node);
        case ExprMatrix:
            node.row = ReadRecordShort();
            node.column = ReadRecordShort();
            return ReadNames(node);
        case ExprFunction:
            node.function = ReadRecordByte();
            // The extra byte is present for these functions only. Reader and writer must agree on
            // which functions carry it, or every later node would be read out of step.
            if (IsStatisticFunction(node.function)) node.count = ReadRecordByte();
            if (node.function == FnMISSING) node.flag = ReadRecordByte() != 0 ? 1 : 0;
            return Ok();
        case ExprArgument:
        case ExprThen:
        case ExprElse:
            node.distance = ReadRecordShort();
            return Ok();
        default:
            // The command status is still good here, and that is how ReadFunctionObject tells an
            // unknown kind, which it must report as damage, from a read that failed.
            return false;
    }
}

// Checks that the body keeps its stack, its jumps and its IF nesting in bounds.
bool CheckBody(const std::vector<stored_node>& nodes, int values, bool& too_deep) {
    too_deep = false;
    const int n = static_cast<int>(nodes.size());
    // Holds changes of IF depth, not depths: +1 at a THEN, -1 at the node where its IF ends. The
    // running sum after the main loop gives the depth at each node.
    std::vector<int> nesting(static_cast<std::size_t>(n) + 1, 0);
    int depth = 0;
    int missing_open = 0;
    // One straight pass is enough for both branches, because ELSE takes the value the first branch
    // left. For c THEN a ELSE b the depth runs 1, 0, 1, 0, 1, so the second branch starts at the
    // depth the first one did.
    for (int i = 0; i < n; ++i) {
        const stored_node& node = nodes[static_cast<std::size_t>(i)];
        int take = 0;
        int give = 0;
        switch (node.kind) {
            case ExprRepush:
                // A repush must directly follow a comparison. The test treats all codes from
                // ExprLess to ExprEqual as comparisons, so no other kind may be numbered between
                // them. The test for i == 0 keeps the index from going below zero.
                if (i == 0 || nodes[static_cast<std::size_t>(i - 1)].kind < ExprLess ||
                    nodes[static_cast<std::size_t>(i - 1)].kind > ExprEqual)
                    return false;
                give = 1;
                break;
            case ExprInteger:
            case ExprReal:
            case ExprSeries:
            case ExprLagged:
            case ExprMatrix:
            case ExprFixedPeriod:
            case ExprResult:
                give = 1;
                break;
            case ExprFixedRange:
                if (node.last < node.first) return false;
                give = 1;
                break;
            case ExprArgument:
                // Keeps the reference inside the argument slots. With no arguments values is 0 and
                // any reference is refused.
                if (node.distance < 0 || node.distance >= values) return false;
                give = 1;
                break;
            case ExprNegate:
            case ExprNot:
                take = give = 1;
                break;
            case ExprFunction: {
                const int arity = StoredFunctionArity(node.function, node);
                // Refuses functions a stored body cannot hold, and a statistic over zero values,
                // which would push a result without taking anything.
                if (arity < 0 || (IsStatisticFunction(node.function) && arity < 1)) return false;
                if (node.function == FnMISSING) {
                    if (node.flag == 0) {
                        // The opening node leaves the stack alone, so take and give stay 0; the
                        // count lets a closing node be refused when nothing is open.
                        ++missing_open;
                        break;
                    }
                    if (missing_open == 0) return false;
                    --missing_open;
                }
                take = arity;
                give = 1;
                break;
            }
            case ExprThen:
            case ExprElse: {
                // Jumps go forward by at least one node and stay inside the body, so stored code
                // cannot loop.
                const int target = i + node.distance;
                if (node.distance < 1 || target >= n) return false;
                if (node.kind == ExprThen) {
                    // The branch taken on false starts right after an ELSE node.
                    const stored_node& before = nodes[static_cast<std::size_t>(target - 1)];
                    if (before.kind != ExprElse) return false;
                    // With nodes c, THEN, a, ELSE, b, end numbered 0 to 5, THEN has distance 3 and
                    // leads to node 4; node 3 is the ELSE, and its distance 2 puts the end of the
                    // IF at node 5.
                    const int end = target - 1 + before.distance;
                    if (end <= target - 1 || end >= n) return false;
                    // Nesting is counted at THEN alone, so an IF with its ELSE counts once.
                    ++nesting[static_cast<std::size_t>(i)];
                    --nesting[static_cast<std::size_t>(end)];
                }
                take = 1;
                break;
            }
            case ExprEnd:
                if (i != n - 1) return false;
                break;
            default:  // binary operators and comparisons
                // ReadStoredNode has already refused unknown kinds, so what arrives here takes two
                // values. A new kind added there needs its own case here unless it does the same.
                take = 2;
                give = 1;
                break;
        }
        // Tested before the change is applied, so a node cannot take more than the body itself has
        // pushed. The argument slots are not part of this depth.
        if (depth < take) return false;
        depth += give - take;
        if (depth > 500) return false;
    }
    int open = 0;
    for (int i = 0; i < n; ++i) {
        // The end node of an IF already carries the -1, so two IFs in a row give 1 and 1, while
        // one inside the other gives 2.
        open += nesting[static_cast<std::size_t>(i)];
        if (open > MaxIfNesting) too_deep = true;
    }
    // A body must leave exactly one value and close each MISSING it opened. Too deep nesting does
    // not make the result false; the caller asks for it separately.
    return depth == 1 && missing_open == 0;
}

// When the pool is full, unused series are given up and the request is tried once more before the
// command ends in a fatal error. The object is value-initialized in the pool block.
template <class T>
T* NewInCodeMemory() {
    void* block = nullptr;
    if (!PoolAlloc(PoolCode, sizeof(T), block)) {
        FreeUnusedSeries();
        if (!PoolAlloc(PoolCode, sizeof(T), block)) FatalError(" ** Symbol memory exhausted");
    }
    return new (block) T{};
}

// Meant for use between BeginNodeList and EndNodeList, as in BuildBody, which gets the first node
// of the chain from the latter.
expr_node_type* Emit(std::uint8_t kind, std::uint8_t function = 0) {
    expr_node_type* node = nullptr;
    AllocExprNode(node, kind, function);
    return node;
}

// Goes by the command status, not by the pointer, so a target set before an error is not passed
// on.
target_node* StoredTarget(const stored_node& node, std::uint8_t type) {
    target_node* target = nullptr;
    AddTarget(node.bank, node.name, node.version, target, true, true, type);
    return Ok() ? target : nullptr;
}

// Builds the code of the body in code memory: the head node, the nodes, jumps resolved.
expr_node_type* BuildBody(const std::vector<stored_node>& stored, int arguments, int values) {
    // The state saved here has to go back through EndNodeList. The loop below therefore breaks on
    // an error and does not return.
    node_list_state saved;
    BeginNodeList(saved);
    // The head node tells how many arguments and slots the body has. It is not put into built, so
    // built[i] stays the node made from stored[i] and jump distances need no correction.
    auto& head = NodeAs<expr_argument_node>(Emit(ExprArgument));
    head.arguments = static_cast<std::int16_t>(arguments);
    head.values = static_cast<std::int16_t>(values);
    std::vector<expr_node_type*> built;
    built.reserve(stored.size());
    for (const stored_node& s : stored) {
        // A plain series that carries a lag becomes a lagged one; otherwise its lag would sit in a
        // node whose kind does not announce it.
        const std::uint8_t kind =
            s.kind == ExprSeries && s.lag != 0 ? std::uint8_t{ExprLagged} : s.kind;
        expr_node_type* node = Emit(kind, s.function);
        built.push_back(node);
        switch (kind) {
            case ExprInteger:
            case ExprReal:
                NodeAs<expr_constant_node>(node).value = s.real;
                break;
            case ExprFixedPeriod:
            case ExprFixedRange:
            case ExprSeries:
            case ExprLagged:
            case ExprMatrix: {
                auto& series = NodeAs<expr_series_node>(node);
                series.first = s.first;
                series.last = s.last;
                series.lag = s.lag;
                series.row = s.row;
                series.column = s.column;
                series.target =
                    StoredTarget(s, kind == ExprMatrix ? ObjectTypeMatrix : ObjectTypeSeries);
                // A fixed period lies at no set lag from the current one, so the target is told of
                // the periods themselves. The pointer is null after a failed AddTarget.
                if (series.target != nullptr && (kind == ExprFixedPeriod || kind == ExprFixedRange))
                    WidenFixedPeriodLags(*series.target, s.first, s.last);
                break;
            }
            case ExprFunction:
                // The count is set for all functions, from the table or from the record. CheckBody
                // has already refused those whose arity would be -1.
                node->count = static_cast<std::int16_t>(StoredFunctionArity(s.function, s));
                node->flag = s.flag;
                break;
            case ExprArgument:
                NodeAs<expr_argument_node>(node).distance = s.distance;
                break;
            default:
                break;
        }
        if (!Ok()) break;
    }
    expr_node_type* first = EndNodeList(saved);
    if (!Ok()) return nullptr;
    // Jumps lead forward, so their targets exist only once all nodes are built. Node 1 with
    // distance 3 gets built[4]; CheckBody has made sure the index is in range.
    for (std::size_t i = 0; i < stored.size(); ++i) {
        if (stored[i].kind == ExprThen || stored[i].kind == ExprElse)
            NodeAs<expr_jump_node>(built[i]).target =
                built[i + static_cast<std::size_t>(stored[i].distance)];
    }
    return first;
}

// A function already loaded by this command under the name and version.
loaded_function_type* FindLoaded(const Name16& name, const Name16& version) {
    // A blank version stands for the default one, so a call without a version finds the function
    // loaded under that default.
    const Name16& wanted = IsBlankName(version) ? DefaultVersion(TypeFunction) : version;
    // Compares 15 characters and ignores the 16th. Only the text is put into upper case, so the
    // keys must already be in it.
    auto same = [](const std::array<std::uint8_t, 16>& key, const Name16& text) {
        for (int i = 0; i < 15; ++i) {
            if (key[static_cast<std::size_t>(i)] !=
                static_cast<std::uint8_t>(UpperCase(text[static_cast<std::size_t>(i)])))
                return false;
        }
        return true;
    };
    // The bank is not compared, so this search suits only a call that names no bank.
    for (loaded_function_type* f = Expressions.context.list_head_a; f != nullptr; f = f->next) {
        const target_node* t = f->target;
        if (t != nullptr && same(t->key, name) && t->version != nullptr &&
            same(t->version->key, wanted))
            return f;
    }
    return nullptr;
}

}  // namespace

// The record is read into local vectors and checked in full before code memory is used. The new
// entry joins the command's list as the last step, so a load that fails is never found by a later
// call.
loaded_function_type* ReadFunctionObject(target_node& target) {
    if (!Ok()) return nullptr;
    StartCommandCompile();
    for (loaded_function_type* f = Expressions.context.list_head_a; f != nullptr; f = f->next) {
        // Two targets can lead to the same stored object, so besides the same pointer an equal
        // key, bank slot and record also count as a match.
        if (f->target == &target ||
            (f->target->key == target.key && f->target->bank_slot == target.bank_slot &&
             f->target->record == target.record))
            return f;
    }
    const int slot = target.bank_slot;
    StartReadChain(target.record, slot);
    const int version = ReadRecordVersion();
    if (!Ok()) return nullptr;
    if (version < FunctionFormatVersion) {
        ReportCommandError("OLDOBJCT");
        return nullptr;
    }
    if (version > FunctionFormatVersion) {
        ReportCommandError("NEWOBJCT");
        return nullptr;
    }
    const BankKey key = ReadRecordBankKey();
    // The record carries its own key; a different one means the target's record number leads to
    // some other object.
    if (Ok() && key != target.key) ReportDamagedBank(slot);
    SkipRecordText();   // label
    ReadRecordInt32();  // date stamp
    // These two are the argument list and definition texts. They are skipped because the loader
    // needs only the compiled form.
    SkipRecordText();
    SkipRecordText();
    const int arguments = ReadRecordByte();
    const int values = ReadRecordShort();
    if (!Ok()) return nullptr;

    // Three shorts for each argument, in the writer's order: number of lags, first lag, step.
    std::vector<std::int16_t> loops(static_cast<std::size_t>(arguments) * 3);
    int occupied = 0;
    for (int i = 0; i < arguments; ++i) {
        std::int16_t* loop = loops.data() + 3 * i;
        loop[0] = ReadRecordShort();
        loop[1] = ReadRecordShort();
        loop[2] = ReadRecordShort();
        // A count of 0 is valid: the body never reads that argument.
        if (loop[0] < 0 || loop[0] > MaxLoopCount) {
            ReportDamagedBank(slot);
            return nullptr;
        }
        occupied += loop[0];
    }
    if (!Ok()) return nullptr;
    // CheckBody measures argument slots against values, so it must equal the sum of the counts:
    // counts 2 and 3 require 5.
    if (values != occupied) {
        ReportDamagedBank(slot);
        return nullptr;
    }

    std::vector<stored_node> stored;
    for (;;) {
        if (stored.size() >= MaxStoredNodes) {
            ReportDamagedBank(slot);
            return nullptr;
        }
        stored_node node;
        if (!ReadStoredNode(node)) {
            // A read that failed has already set the command status; only a bad node found with
            // good status is reported here.
            if (Ok()) ReportDamagedBank(slot);
            return nullptr;
        }
        stored.push_back(node);
        if (node.kind == ExprEnd) break;
    }
    bool too_deep = false;
    if (!CheckBody(stored, values, too_deep)) {
        ReportDamagedBank(slot);
        return nullptr;
    }
    if (too_deep) {
        ReportCommandError("FUNIFNES");
        return nullptr;
    }

    auto* loaded = NewInCodeMemory<loaded_function_type>();
    loaded->target = &target;
    loaded->arguments = static_cast<std::int16_t>(arguments);
    loaded->values = static_cast<std::int16_t>(values);
    // Without arguments no block is requested, and the entry's loops pointer keeps its initial
    // value.
    if (arguments > 0) {
        void* block = nullptr;
        const std::uint32_t bytes = static_cast<std::uint32_t>(loops.size() * sizeof(std::int16_t));
        if (!PoolAlloc(PoolCode, bytes, block)) FatalError(" ** Symbol memory exhausted");
        loaded->loops = static_cast<std::int16_t*>(block);
        std::uninitialized_copy(loops.begin(), loops.end(), loaded->loops);
    }
    loaded->code = BuildBody(stored, arguments, values);
    if (loaded->code == nullptr) return nullptr;
    loaded->next = Expressions.context.list_head_a;
    Expressions.context.list_head_a = loaded;
    return loaded;
}

loaded_function_type* LoadFunctionObject(const Name16& bank, const Name16& name,
                                         const Name16& version) {
    if (!Ok()) return nullptr;
    StartCommandCompile();
    // With a bank named, the lookup has to run, since FindLoaded cannot tell banks apart.
    // ReadFunctionObject then still recognizes an object that is already loaded.
    if (IsBlankName(bank)) {
        if (loaded_function_type* f = FindLoaded(name, version)) return f;
    }
    target_node* node = nullptr;
    // A lookup can succeed and return a node whose object was not found, so found is tested as
    // well. CANTFIND is reported only when the lookup has not already failed the command.
    if (!LookupObject(bank, name, version, node, TypeFunction) || node == nullptr ||
        node->found == 0) {
        if (Ok()) ReportErrorName(MakeKey8("CANTFIND"), name);
        return nullptr;
    }
    return ReadFunctionObject(*node);
}

void InstallFunctionLoader() {
    SetFunctionLoader(LoadFunctionObject);
}

// ---- Writing ------------------------------------------------------------------------------

namespace {

// Enters one more lag into an argument's progression: the first lag makes one slot, a second
// one two slots at its distance; a lag outside the progression, or between the two ends of a
// two-slot one, widens it to every lag from the smallest to the largest.
void AddArgumentLag(function_argument_type& a, std::int16_t lag) {
    // The step is 1 even for a single lag, because WriteFunctionObject divides by it.
    if (a.count == 0) {
        a.count = 1;
        a.first_lag = lag;
        a.step = 1;
        return;
    }
    const std::int32_t low = a.first_lag;
    // Worked out in 32 bits, since count times step may not fit a short.
    const std::int32_t high = low + (a.count - 1) * a.step;
    if (a.count == 1) {
        if (lag == low) return;
        // Lag 0 followed by lag -4 gives two slots from -4 in steps of 4. The step cannot be 0, as
        // an equal lag has returned above.
        a.count = 2;
        a.first_lag = static_cast<std::int16_t>(std::min<std::int32_t>(low, lag));
        a.step = static_cast<std::int16_t>(std::abs(lag - low));
        return;
    }
    // With slots at -4 and 0, another 0 changes nothing, but -2 leaves a remainder of 2 and widens
    // the progression to -4 through 0: five slots, step 1.
    if (lag >= low && lag <= high && (lag - low) % a.step == 0) return;
    const std::int32_t from = std::min<std::int32_t>(low, lag);
    const std::int32_t to = std::max<std::int32_t>(high, lag);
    a.first_lag = static_cast<std::int16_t>(from);
    a.count = static_cast<std::int16_t>(to - from + 1);
    a.step = 1;
}

// Compares target pointers, not names, so an operand counts as an argument only if it shares the
// argument's target node.
int ArgumentIndex(const std::vector<function_argument_type>& arguments, const target_node* t) {
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (arguments[i].target == t) return static_cast<int>(i);
    }
    return -1;
}

void WriteOperandNames(const target_node* target) {
    Name16 bank = BlankName16;
    Name16 name = BlankName16;
    Name16 version = BlankName16;
    if (target != nullptr) {
        // The bank name is stored only when the operand is tied to one bank; otherwise it stays
        // blank and the choice of bank is left to the load.
        if (target->any_bank == 0 && target->bank_slot != 0) {
            if (const bank_type* b = BankAt(target->bank_slot)) bank = b->bank_name;
        }
        std::copy_n(target->key.begin(), 15, name.begin());
        if (target->version != nullptr)
            std::copy_n(target->version->key.begin(), 15, version.begin());
    }
    version[15] = ' ';
    WriteRecordName(bank);
    WriteRecordName(name);
    WriteRecordName(version);
}

}  // namespace

bool PrepareFunctionBody(const expr_node_type* code, std::vector<function_argument_type>& arguments,
                         std::vector<const expr_node_type*>& nodes) {
    nodes.clear();
    // AddArgumentLag takes a count of 0 as the sign that no lag has been seen, so progressions
    // left from an earlier body must be cleared.
    for (function_argument_type& a : arguments)
        a.count = a.first_lag = a.step = 0;
    // A call brings loop heads for its arguments: it is named for what it is first.
    for (const expr_node_type* node = code; node != nullptr; node = NextExprNode(node)) {
        if (node->kind == ExprCall) {
            ReportCommandError("RECURSIV");
            return false;
        }
        if (node->kind == ExprEnd) break;
    }
    for (const expr_node_type* node = code; node != nullptr; node = NextExprNode(node)) {
        switch (node->kind) {
            case ExprFixedPeriod:
            case ExprFixedRange:
                // Argument slots are laid out by lag, so a read at a fixed period has no slot it
                // could refer to.
                if (ArgumentIndex(arguments, NodeAs<expr_series_node>(node).target) >= 0) {
                    ReportCommandError("INDIVARG");
                    return false;
                }
                break;
            case ExprSeries:
            case ExprLagged: {
                const auto& series = NodeAs<expr_series_node>(node);
                const int k = ArgumentIndex(arguments, series.target);
                if (k >= 0) {
                    // A plain series node counts as lag 0, whatever its lag field holds;
                    // WriteFunctionObject applies the same rule, so both find the same slot.
                    const std::int16_t lag = node->kind == ExprLagged ? series.lag : 0;
                    AddArgumentLag(arguments[static_cast<std::size_t>(k)], lag);
                }
                break;
            }
            case ExprLoop:
            case ExprLoopEnd:
            case ExprForecastEnd:
                // Only the functions that read other periods loop over them.
                ReportCommandError("LAGFUNCT");
                return false;
            case ExprRange:
            case ExprFolded:
                ReportCommandError("NOSERFUN");
                return false;
            case ExprCall:
                ReportCommandError("RECURSIV");
                return false;
            case ExprFunction:
                if (ClassOf(node->function) == FunctionClass::Financial) {
                    ReportCommandError("NOSERFUN");
                    return false;
                }
                if (HasTrait(node->function, TraitLooped)) {
                    ReportCommandError("LAGFUNCT");
                    return false;
                }
                break;
            case ExprSymbol:
            case ExprSymbolLag:
                ReportCommandError("BADEXPRS");
                return false;
            default:
                break;
        }
        // Nodes are listed in chain order after passing the checks. On an error the list and the
        // progressions are left partly filled and must not be written.
        nodes.push_back(node);
        if (node->kind == ExprEnd) return true;
    }
    // Reached when the chain is empty or runs out without an end node, which the loader would need
    // to stop at.
    ReportCommandError("BADEXPRS");
    return false;
}

void WriteFunctionObject(target_node& target, std::string_view caption,
                         std::string_view argument_list, std::string_view definition,
                         const std::vector<function_argument_type>& arguments,
                         const std::vector<const expr_node_type*>& nodes) {
    if (CommandStatus == 0) return;
    // The stack slots of the arguments: the last argument's values lie nearest the top.
    std::vector<std::int32_t> offset(arguments.size() + 1, 0);
    // Sums from the back: counts 2 and 3 give offsets 5, 3, 0. offset[0] is thus the total number
    // of slots, stored below as values.
    for (std::size_t k = arguments.size(); k-- > 0;)
        offset[k] = offset[k + 1] + arguments[k].count;
    // Jump nodes hold pointers, while the record stores distances, so each node's index in the
    // list is needed.
    std::map<const expr_node_type*, std::int32_t> position;
    for (std::size_t i = 0; i < nodes.size(); ++i)
        position[nodes[i]] = static_cast<std::int32_t>(i);

    // Must come first: the version, key, label and date that the loader reads ahead of the two
    // texts are written by this call.
    BeginObjectWrite(target, caption);
    if (CommandStatus == 0) return;
    WriteRecordString(argument_list);
    WriteRecordString(definition);
    WriteRecordByte(static_cast<std::uint8_t>(arguments.size()));
    WriteRecordShort(static_cast<std::int16_t>(offset[0]));
    for (const function_argument_type& a : arguments) {
        WriteRecordShort(a.count);
        WriteRecordShort(a.first_lag);
        WriteRecordShort(a.step);
    }
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const expr_node_type* node = nodes[i];
        switch (node->kind) {
            case ExprInteger:
            case ExprReal:
                WriteRecordByte(node->kind);
                WriteRecordReal(NodeAs<expr_constant_node>(node).value);
                break;
            case ExprFixedPeriod:
            case ExprFixedRange: {
                const auto& series = NodeAs<expr_series_node>(node);
                WriteRecordByte(node->kind);
                WriteRecordInt32(series.first);
                WriteRecordInt32(series.last);
                WriteOperandNames(series.target);
                break;
            }
            case ExprSeries:
            case ExprLagged: {
                const auto& series = NodeAs<expr_series_node>(node);
                const std::int16_t lag = node->kind == ExprLagged ? series.lag : 0;
                const int k = ArgumentIndex(arguments, series.target);
                if (k >= 0) {
                    const function_argument_type& a = arguments[static_cast<std::size_t>(k)];
                    // Argument references are stored under their own kind without names, so the
                    // loaded body does not depend on the series the function was defined with.
                    WriteRecordByte(ExprArgument);
                    // With offset 5, two lags from -4 and step 4, lag -4 gets slot 4 and lag 0
                    // slot 3. The division is exact only if PrepareFunctionBody filled the
                    // progressions from these same nodes.
                    WriteRecordShort(static_cast<std::int16_t>(offset[static_cast<std::size_t>(k)] -
                                                               (lag - a.first_lag) / a.step - 1));
                } else {
                    WriteRecordByte(node->kind);
                    // The lag is written for a plain series too, as 0, because the loader reads
                    // one for both kinds.
                    WriteRecordShort(lag);
                    WriteOperandNames(series.target);
                }
                break;
            }
            case ExprMatrix: {
                const auto& series = NodeAs<expr_series_node>(node);
                WriteRecordByte(node->kind);
                WriteRecordShort(series.row);
                WriteRecordShort(series.column);
                WriteOperandNames(series.target);
                break;
            }
            case ExprFunction:
                WriteRecordByte(node->kind);
                WriteRecordByte(node->function);
                if (IsStatisticFunction(node->function))
                    WriteRecordByte(static_cast<std::uint8_t>(node->count));
                if (node->function == FnMISSING) WriteRecordByte(node->flag != 0 ? 1 : 0);
                break;
            case ExprThen:
            case ExprElse: {
                const auto it = position.find(NodeAs<expr_jump_node>(node).target);
                const std::int32_t to = it != position.end() ? it->second : 0;
                WriteRecordByte(node->kind);
                // A jump from node 1 to node 4 is stored as 3, the distance the loader adds to the
                // index again.
                WriteRecordShort(static_cast<std::int16_t>(to - static_cast<std::int32_t>(i)));
                break;
            }
            // Operators, comparisons and the end node consist of their kind byte alone. Any kind
            // with more fields needs its own case here and in ReadStoredNode.
            default:
                WriteRecordByte(node->kind);
                break;
        }
    }
    FlushRecordBlock(false);
    BankIo.write_header_fresh = true;
}

}  // namespace quorin
