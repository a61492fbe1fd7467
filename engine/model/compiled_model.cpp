// The compiled model's records and their code image. Records are laid one after the other in
// chunks of the code memory's usable size, never across a chunk's end; every reference is
// written as the chunk's base plus the offset of what it names, and read back through the
// chunk that holds it.
#include "model/compiled_model.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <unordered_map>

#include "banks/bank_format.h"
#include "kernel/engine_base.h"
#include "kernel/evaluator.h"
#include "kernel/expressions.h"
#include "kernel/function_table.h"
#include "kernel/memory_pools.h"
#include "model/model_objects.h"

namespace quorin {

namespace {

// Record sizes in the image.
constexpr std::uint32_t SignatureBytes = 8;
constexpr std::uint32_t VersionBytes = 16;
// Two bytes, three names of 16 and one reference make 54; the last 2 bytes stay zero.
constexpr std::uint32_t RootBytes = 56;
constexpr std::uint32_t TargetBytes = 40;
constexpr std::uint32_t SymbolBytes = 32;
// The part all nodes share: kind, function, flag, count and the reference to the next node. What
// follows depends on the kind and is sized by NodePayload.
constexpr std::uint32_t NodeHeadBytes = 12;
constexpr std::uint32_t EquationHeadBytes = 24;
constexpr std::uint32_t TermBytes = 16;
constexpr std::uint32_t EntryHeadBytes = 16;

// The most THEN and ELSE branches that may be open around one node before CheckModelCode refuses
// the code.
constexpr int JumpNestingLimit = 5;

// Tells whether a function's node has the plain function layout. Only then may it be read as
// expr_function_node and stored in the 20 bytes NodePayload gives it.
bool FunctionShaped(std::uint8_t function) {
    return ExprNodeSize(ExprFunction, function) == sizeof(expr_function_node);
}

// Bytes after the node head. Only the kind is looked at, which lets the decoder ask with a bare
// node before the real one exists. The sizes must match the switches that write and read the
// payload.
std::uint32_t NodePayload(const expr_node_type& node) {
    switch (node.kind) {
        case ExprInteger:
        case ExprReal:
            return 8;
        case ExprSymbol:
        case ExprSymbolLag:
            return 8;
        case ExprFunction:
            // Two 4-byte integers, an 8-byte real and a 4-byte reference to the partner.
            return 20;
        case ExprLoop:
            // Three 2-byte numbers, 6 bytes in use; the other 2 stay zero.
            return 8;
        case ExprThen:
        case ExprElse:
            return 4;
        default:
            return 0;
    }
}

// An equation with 3 terms and 1 extra constant takes 24 + 48 + 8 = 80 bytes.
std::uint32_t EquationBytes(const model_equation_type& e) {
    return EquationHeadBytes + TermBytes * static_cast<std::uint32_t>(e.terms.size()) +
           8 * static_cast<std::uint32_t>(e.extra.size());
}

// Inputs and equation numbers take 2 bytes each, so 3 inputs and 1 equation make 16 + 8 = 24
// bytes.
std::uint32_t EntryBytes(const model_entry_type& e) {
    return EntryHeadBytes + 2 * static_cast<std::uint32_t>(e.inputs.size() + e.equations.size());
}

std::vector<const expr_node_type*> NodesOf(const expr_node_type* code) {
    std::vector<const expr_node_type*> nodes;
    for (const expr_node_type* node = code; node != nullptr; node = NextExprNode(node))
        nodes.push_back(node);
    return nodes;
}

// Places records in chunks: each gets the address it has in the image.
struct record_places {
    std::uint32_t usable = 0;
    std::size_t chunk = 0;
    std::uint32_t offset = 0;

    // A record that would cross the chunk's end goes whole to the start of the next one. With
    // usable 100 and offset 90, a 16-byte record lands at offset 0 of the next chunk and the 10
    // bytes left over stay zero. Addresses depend on the order of the calls.
    std::uint32_t Place(std::uint32_t size) {
        if (offset + size > usable) {
            ++chunk;
            offset = 0;
        }
        const std::uint32_t at = ModelChunkBase(chunk, usable) + offset;
        offset += size;
        return at;
    }
};

// Writes a record at its address into the chunks' bytes.
struct record_writer {
    std::vector<std::uint8_t>& code;
    std::uint32_t usable;
    std::size_t at = 0;

    // Turns an address into a position in code, where chunks lie side by side without the 8 bytes
    // that separate their bases. With usable 100, address 136 is in chunk 1, whose base is 116, so
    // the position is 100 + 20 = 120. The address must be a real one, not the 0 that stands for
    // none.
    void Seek(std::uint32_t address) {
        std::size_t chunk = 0;
        // Bases are 8 + k (u + 8): the chunk is found by division.
        chunk = (address - 8) / (usable + 8);
        at = chunk * usable + (address - ModelChunkBase(chunk, usable));
    }
    void Byte(std::uint8_t v) {
        StoreByte(code, at, v);
        at += 1;
    }
    // Takes 32 bits but stores the low 16, so the value has to lie within -32768..32767 to be read
    // back the same.
    void Int16(std::int32_t v) {
        StoreInt16(code, at, static_cast<std::int16_t>(v));
        at += 2;
    }
    void Int32(std::int32_t v) {
        StoreInt32(code, at, v);
        at += 4;
    }
    void Word(std::uint32_t v) {
        StoreWord32(code, at, v);
        at += 4;
    }
    void Real(double v) {
        StoreReal(code, at, v);
        at += 8;
    }
    void Bytes(const void* data, std::size_t n) {
        std::memcpy(code.data() + at, data, n);
        at += n;
    }
    // Bytes passed over keep the zero the image is filled with, so equal models give equal images.
    void Skip(std::size_t n) { at += n; }
};

}  // namespace

// The name is the first 15 characters of the key; the 16th place is left blank whatever the key
// holds there.
Name16 SymbolName(const model_symbol_type& symbol) {
    Name16 name = BlankName16;
    std::memcpy(name.data(), symbol.key.data(), 15);
    return name;
}

bool IsGeneratedSymbol(const model_symbol_type& symbol) {
    return (symbol.kind & SymbolGenerated) != 0;
}

// Says whether a list can be stored in an image: a blank key if so, otherwise the message key of
// the first obstacle. It looks at node kinds, links and branch nesting; whether the list would
// also run on the value stack is the business of ModelCodeRuns.
Key8 CheckModelCode(const expr_node_type* code) {
    const std::vector<const expr_node_type*> nodes = NodesOf(code);
    // Where a node stands, or none: the index is built only for code that jumps or pairs.
    std::unordered_map<const expr_node_type*, std::size_t> index;
    // The pointer handed back stays good because the index is filled once, on the first question,
    // and not changed after that.
    const auto place_of = [&](const expr_node_type* target) -> const std::size_t* {
        if (index.empty())
            for (std::size_t i = 0; i < nodes.size(); ++i)
                index.emplace(nodes[i], i);
        const auto found = index.find(target);
        return found == index.end() ? nullptr : &found->second;
    };
    std::vector<std::size_t> open_jumps;  // where the branches around a node end
    int pending_ranges = 0;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const expr_node_type& node = *nodes[i];
        // A branch that ends at or before this node no longer surrounds it and must not count
        // towards the nesting.
        std::erase_if(open_jumps, [i](std::size_t end) { return end <= i; });
        switch (node.kind) {
            case ExprRepush:
            case ExprInteger:
            case ExprReal:
            case ExprSymbol:
            case ExprSymbolLag:
            case ExprLoopEnd:
            case ExprResult:
            case ExprEnd:
                break;
            case ExprLoop:
                break;
            case ExprThen:
            case ExprElse: {
                // An ELSE closes the branch of its own THEN, which jumps to the node after it.
                if (node.kind == ExprElse) std::erase(open_jumps, i + 1);
                const expr_node_type* target = NodeAs<expr_jump_node>(&node).target;
                const std::size_t* found = target == nullptr ? nullptr : place_of(target);
                // A link out of the list has no address in the image, so it is refused here; when
                // written it would silently become 0, a link to nothing.
                if (target != nullptr && found == nullptr) return MakeKey8("NOMOVE");
                // A jump without a target counts as open to the end of the list.
                open_jumps.push_back(found == nullptr ? nodes.size() : *found);
                // Five open branches pass, the sixth is refused.
                if (static_cast<int>(open_jumps.size()) > JumpNestingLimit)
                    return MakeKey8("MODIFNES");
                break;
            }
            case ExprRange:
                // A financial function reads whole series; within another it cannot be had.
                if (pending_ranges > 0) return MakeKey8("FFCALLFF");
                ++pending_ranges;
                return MakeKey8("NOMOVE");
            case ExprFunction: {
                const FunctionClass kind = ClassOf(node.function);
                // Tested ahead of the layout, so that a forecast function gets its own message and
                // not the general one.
                if (kind == FunctionClass::Forecast) return MakeKey8("NOFORECA");
                if (kind == FunctionClass::Financial) {
                    --pending_ranges;
                    return MakeKey8("NOMOVE");
                }
                if (!FunctionShaped(node.function)) return MakeKey8("NOMOVE");
                const expr_node_type* partner = NodeAs<expr_function_node>(&node).partner;
                // The partner is stored as a reference to a node of the same list, so it has to be
                // found there.
                if (partner != nullptr && place_of(partner) == nullptr) return MakeKey8("NOMOVE");
                break;
            }
            default:
                // Operators and comparisons carry no payload and can be stored as they are. The
                // test leans on their kinds being numbered without a break from ExprAdd to
                // ExprEqual.
                if (node.kind >= ExprAdd && node.kind <= ExprEqual) break;
                return MakeKey8("NOMOVE");
        }
    }
    return BlankKey8;
}

namespace {

// Loops nest no deeper than the expressions the compiler reads.
constexpr int LoopNestingLimit = 500;

// What a run of nodes asks of the value stack, counted from the depth where it starts.
struct stack_effect {
    std::int64_t need = 0;    // values that must be there before it
    std::int64_t peak = 0;    // its highest point above the start
    std::int64_t change = 0;  // values it leaves (less those it took)
};

// Follows a decoded list as the evaluator would run it, one loop body at a time.
class code_walk {
  public:
    // Gathers one node more than the limit at most, so that a list whose links run in a circle
    // ends too; Runs then refuses it by its size.
    explicit code_walk(const expr_node_type* code) {
        for (const expr_node_type* node = code; node != nullptr && nodes_.size() <= ListLimit;
             node = NextExprNode(node)) {
            index_.emplace(node, nodes_.size());
            nodes_.push_back(node);
        }
    }

    // A list runs if its one closing ExprEnd is the last node, it asks for no value from before
    // its start, stays within the value stack and leaves exactly one value, its result.
    bool Runs() {
        if (nodes_.empty() || nodes_.size() > ListLimit) return false;
        stack_effect whole;
        std::size_t end = 0;
        return Region(0, ExprEnd, 0, whole, end) && end == nodes_.size() - 1 && whole.need <= 0 &&
               whole.peak <= ValueStackSize && whole.change == 1;
    }

  private:
    static constexpr std::size_t ListLimit = 4'000'000;

    static bool Binary(std::uint8_t kind) {
        return (kind >= ExprAdd && kind <= ExprPower) || kind == ExprAnd || kind == ExprOr ||
               (kind >= ExprLess && kind <= ExprEqual);
    }

    // Where a linked node stands in the list; false for none.
    bool PlaceOf(const expr_node_type* target, std::size_t& at) const {
        const auto found = index_.find(target);
        if (found == index_.end()) return false;
        at = found->second;
        return true;
    }

    // Values a function node takes and gives, as its runner does.
    static bool FunctionEffect(const expr_node_type& node, std::int64_t& take, std::int64_t& give) {
        give = 1;
        // The number is tested before it is used as an index into BuiltinFunctions.
        if (node.function >= FunctionCount || !FunctionShaped(node.function)) return false;
        switch (BuiltinFunctions[node.function].runner) {
            case FunctionRunner::Log:
            case FunctionRunner::Exp:
            case FunctionRunner::Sqrt:
            case FunctionRunner::Abs:
            case FunctionRunner::Round:
            case FunctionRunner::Random:
                take = 1;
                return true;
            case FunctionRunner::Switch:
                // All three arguments are on the stack when the function runs, and one value takes
                // their place.
                take = 3;
                return true;
            case FunctionRunner::Mod:
            case FunctionRunner::Rate:
                take = 2;
                return true;
            case FunctionRunner::YearToDate:
            case FunctionRunner::Statistic:
                // The runner takes what the count says, as far as the stack reaches: the
                // count must lie within it.
                take = node.count;
                return node.count >= 1;
            case FunctionRunner::Calendar:
                take = 0;
                return true;
            case FunctionRunner::Missing:
                // The opening node only marks where faults start to be caught.
                take = node.flag != 0 ? 1 : 0;
                give = take;
                return true;
            // A runner without a known effect on the stack makes the whole list unfit to run.
            default:
                return false;
        }
    }

    // The nodes from first up to the closing node (ExprEnd or ExprLoopEnd) at this loop level,
    // whose place comes back in end.
    bool Region(std::size_t first, std::uint8_t closing, int nesting, stack_effect& e,
                std::size_t& end) {
        // A jump is not followed; the depth it carries is noted under its target and compared when
        // the walk gets there. One pass over the list thus covers both branches.
        std::map<std::size_t, std::int64_t> landings;  // jump targets here, with their depth
        std::int64_t depth = 0;
        bool reachable = true;
        // Applies one node to the depth and records the extremes. Depth is relative to the
        // region's start and may go below 0: at depth 1 a node taking 2 and giving 1 sets need to
        // 1 and leaves depth 1. False means the stack would overflow.
        const auto step = [&](std::int64_t take, std::int64_t give) {
            e.need = std::max(e.need, take - depth);
            depth += give - take;
            e.peak = std::max(e.peak, depth);
            return e.peak <= ValueStackSize;
        };
        for (std::size_t i = first; i < nodes_.size(); ++i) {
            const auto landing = landings.find(i);
            if (landing != landings.end()) {
                // When the code before also runs into this node, both ways must arrive with the
                // same number of values. Otherwise the depth is the one the jump brought.
                if (reachable && landing->second != depth) return false;
                depth = landing->second;
                reachable = true;
                landings.erase(landing);
            }
            // Nothing runs a node after an unconditional jump unless a jump lands on it.
            if (!reachable) return false;
            const expr_node_type& node = *nodes_[i];
            bool ok = true;
            switch (node.kind) {
                case ExprEnd:
                case ExprLoopEnd:
                    // A landing still open here belongs to a jump that leads past the end of this
                    // loop body or list, which is refused.
                    if (node.kind != closing || !landings.empty()) return false;
                    e.change = depth;
                    end = i;
                    return true;
                case ExprInteger:
                case ExprReal:
                case ExprSymbol:
                case ExprSymbolLag:
                case ExprResult:
                    ok = step(0, 1);
                    break;
                case ExprRepush:
                    // It takes back the right operand the comparison just before it left.
                    ok = i > first && nodes_[i - 1]->kind >= ExprLess &&
                         nodes_[i - 1]->kind <= ExprEqual && step(0, 1);
                    break;
                case ExprNegate:
                case ExprNot:
                    ok = step(1, 1);
                    break;
                case ExprThen:
                case ExprElse: {
                    // THEN takes the condition off the stack before it jumps or goes on, so both
                    // ways start without it.
                    if (node.kind == ExprThen && !step(1, 0)) return false;
                    std::size_t target = 0;
                    // Jumps go forward only. A target behind this node could not be checked any
                    // more in this single pass, and the code might not end.
                    if (!PlaceOf(NodeAs<expr_jump_node>(&node).target, target) || target <= i)
                        return false;
                    // For c THEN a ELSE b, THEN notes depth 0 for the start of b; a makes 1, and
                    // ELSE notes 1 for the node after b. At b the depth is 0 again, b makes 1, and
                    // both ways meet with 1.
                    const auto [at, added] = landings.emplace(target, depth);
                    ok = added || at->second == depth;
                    // Control falls through THEN when the condition holds, but an ELSE is always a
                    // jump.
                    reachable = node.kind == ExprThen;
                    break;
                }
                case ExprLoop: {
                    const std::int64_t count = NodeAs<expr_loop_node>(&node).count;
                    // The body is measured once by itself, from depth 0, and the result is scaled
                    // by the number of runs.
                    stack_effect body;
                    std::size_t body_end = 0;
                    if (count < 0 || nesting >= LoopNestingLimit ||
                        !Region(i + 1, ExprLoopEnd, nesting + 1, body, body_end))
                        return false;
                    // The body runs count times from the depths it leaves, or once and its
                    // value is dropped when count is 0.
                    const std::int64_t runs = std::max<std::int64_t>(count, 1);
                    // The lowest and highest depth at which a run starts: the last run if the body
                    // takes or leaves values, otherwise the first. A body that leaves 1 value with
                    // peak 1, run 3 times from depth 0, has high 2, peak 3 and final depth 3.
                    const std::int64_t low =
                        depth + (body.change < 0 ? (runs - 1) * body.change : 0);
                    const std::int64_t high =
                        depth + (body.change > 0 ? (runs - 1) * body.change : 0);
                    // The need is greatest at the lowest start. A body that takes 1 value net and
                    // needs 1 asks for 3 values over 3 runs from depth 0: low is -2, and 1 - (-2)
                    // = 3.
                    e.need = std::max(e.need, body.need - low);
                    e.peak = std::max(e.peak, high + body.peak);
                    depth += runs * body.change;
                    ok = e.peak <= ValueStackSize && (count != 0 || step(1, 0));
                    // The body is already covered, so the walk goes on after its ExprLoopEnd.
                    i = body_end;
                    break;
                }
                case ExprFunction: {
                    std::int64_t take = 0;
                    std::int64_t give = 0;
                    const expr_node_type* partner = NodeAs<expr_function_node>(&node).partner;
                    std::size_t at = 0;
                    // A partner must be a loop that stands earlier in the list; a function without
                    // one is accepted as well.
                    ok = FunctionEffect(node, take, give) &&
                         (partner == nullptr ||
                          (PlaceOf(partner, at) && at < i && partner->kind == ExprLoop)) &&
                         step(take, give);
                    break;
                }
                default:
                    ok = Binary(node.kind) && step(2, 1);
                    break;
            }
            if (!ok) return false;
        }
        // The list ran out before the closing node was met.
        return false;
    }

    std::vector<const expr_node_type*> nodes_;
    std::unordered_map<const expr_node_type*, std::size_t> index_;
};

}  // namespace

bool ModelCodeRuns(const expr_node_type* code) {
    return code_walk(code).Runs();
}

// Works in two passes: the first gives each record its address, the second writes the records with
// the references between them. The split is needed because references also point forward, to the
// next symbol, the next node or a jump's target. On false, failure names the reason and the image
// is incomplete and must not be used.
bool EncodeCompiledModel(const compiled_model_type& model, std::uint16_t date, std::uint32_t usable,
                         model_image_type& image, Key8& failure) {
    failure = BlankKey8;
    image = model_image_type{};
    image.date = date;
    image.model = model.model;
    image.mode = model.mode;
    image.equations = static_cast<std::int16_t>(model.members);
    image.entries = static_cast<std::int16_t>(model.entries.size());
    image.usable = usable;

    // Addresses first, so that every reference is known when its record is written.
    record_places places{usable};
    // The signature takes the first bytes of chunk 0, where it is written below, so its address
    // need not be kept.
    places.Place(SignatureBytes);
    bool generated = false;
    for (const model_equation_type& e : model.equations)
        generated = generated || e.generated;
    image.solution_node = places.Place(VersionBytes);
    image.addfactor_node = places.Place(VersionBytes);
    if (generated) image.generated_node = places.Place(VersionBytes);
    image.root = places.Place(RootBytes);
    // Address 0 stands for no record. Bases start at 8, so no real record has it, and generated
    // equations keep it because they have no target.
    std::vector<std::uint32_t> target_at(model.equations.size(), 0);
    for (std::size_t k = 0; k < model.equations.size(); ++k)
        if (!model.equations[k].generated) target_at[k] = places.Place(TargetBytes);
    std::unordered_map<const model_symbol_type*, std::uint32_t> symbol_at;
    std::vector<const model_symbol_type*> symbols;
    // Symbols are placed in list order and later linked in the same order, which the decoder
    // follows when it makes them again.
    for (const model_symbol_type* s = model.symbols; s != nullptr; s = s->next) {
        symbols.push_back(s);
        symbol_at[s] = places.Place(SymbolBytes);
    }
    std::unordered_map<const expr_node_type*, std::uint32_t> node_at;
    std::vector<std::vector<const expr_node_type*>> lists;
    for (const model_equation_type& e : model.equations) {
        for (const expr_node_type* code : {e.code, e.normalizing}) {
            if (code == nullptr) continue;
            // Checked before the nodes are placed, since only code that passes has a payload and
            // links the image can hold.
            const Key8 refused = CheckModelCode(code);
            if (!IsBlankName(refused)) {
                failure = refused;
                return false;
            }
            lists.push_back(NodesOf(code));
            for (const expr_node_type* node : lists.back())
                node_at[node] = places.Place(NodeHeadBytes + NodePayload(*node));
        }
    }
    std::vector<std::uint32_t> equation_at(model.equations.size(), 0);
    for (std::size_t k = 0; k < model.equations.size(); ++k)
        equation_at[k] = places.Place(EquationBytes(model.equations[k]));
    std::vector<std::uint32_t> entry_at(model.entries.size(), 0);
    for (std::size_t i = 0; i < model.entries.size(); ++i)
        entry_at[i] = places.Place(EntryBytes(model.entries[i]));

    // The chunk counter starts at 0, so the number in use is one more.
    const std::size_t chunks = places.chunk + 1;
    for (std::size_t k = 0; k < chunks; ++k)
        image.chunk_bases.push_back(ModelChunkBase(k, usable));
    image.code.assign(chunks * usable, 0);
    record_writer w{image.code, usable};
    // Gives 0 both for a null pointer and for a record that was not placed, so a missing link
    // cannot be told from none afterwards.
    const auto ref = [](const auto& map, const auto* key) -> std::uint32_t {
        if (key == nullptr) return 0;
        const auto found = map.find(key);
        return found == map.end() ? 0 : found->second;
    };

    w.Seek(ModelChunkBase(0, usable));
    w.Bytes(ModelImageSignature, SignatureBytes);
    // Each version name is a record of its own, found through a reference in the image's head.
    const auto version = [&w](std::uint32_t at, const Name16& name) {
        w.Seek(at);
        w.Bytes(name.data(), 16);
    };
    version(image.solution_node, model.solution);
    version(image.addfactor_node, model.addfactor);
    if (generated) version(image.generated_node, MakeName16(GeneratedVersion));

    // The first equation may be generated and have no target, so the chain begins at the first
    // address that is not 0.
    const auto first_target =
        std::find_if(target_at.begin(), target_at.end(), [](std::uint32_t at) { return at != 0; });
    image.first_target = first_target == target_at.end() ? 0 : *first_target;
    w.Seek(image.root);
    w.Byte(model.model.no_bank);
    w.Skip(1);
    w.Bytes(model.model.bank.data(), 16);
    w.Bytes(model.model.name.data(), 16);
    w.Bytes(model.model.version.data(), 16);
    w.Word(image.first_target);
    for (std::size_t k = 0; k < model.equations.size(); ++k) {
        if (target_at[k] == 0) continue;
        const model_equation_type& e = model.equations[k];
        w.Seek(target_at[k]);
        w.Bytes(e.name.data(), 16);
        w.Bytes(e.version.data(), 16);
        w.Byte(e.active ? 1 : 0);
        w.Skip(1);
        w.Int16(e.number);
        std::uint32_t next = 0;
        // Stops at the first later equation that has a target, so generated ones are left out of
        // the chain; the last target keeps next as 0.
        for (std::size_t j = k + 1; j < target_at.size() && next == 0; ++j)
            next = target_at[j];
        w.Word(next);
    }
    for (std::size_t i = 0; i < symbols.size(); ++i) {
        const model_symbol_type& s = *symbols[i];
        w.Seek(symbol_at[&s]);
        w.Bytes(s.key.data(), 16);
        w.Byte(s.kind);
        w.Byte(s.read);
        w.Int16(s.lag_low);
        w.Int16(s.lag_high);
        w.Skip(2);
        w.Int32(s.current_index);
        // Written from the list of symbols, not from the pointers in memory; the last one gets 0.
        w.Word(i + 1 < symbols.size() ? symbol_at[symbols[i + 1]] : 0);
    }
    image.first_symbol = symbols.empty() ? 0 : symbol_at[symbols.front()];
    for (const std::vector<const expr_node_type*>& list : lists) {
        for (std::size_t i = 0; i < list.size(); ++i) {
            const expr_node_type& node = *list[i];
            // Neighbouring nodes may lie in different chunks, so the place is set anew for each
            // record.
            w.Seek(node_at[&node]);
            w.Byte(node.kind);
            w.Byte(node.function);
            w.Byte(node.flag);
            w.Skip(1);
            w.Int16(node.count);
            w.Skip(2);
            // The link is needed even though nodes are placed in order, because a record can move
            // to the next chunk.
            w.Word(i + 1 < list.size() ? node_at[list[i + 1]] : 0);
            switch (node.kind) {
                case ExprInteger:
                case ExprReal:
                    w.Real(NodeAs<expr_constant_node>(&node).value);
                    break;
                case ExprSymbol:
                case ExprSymbolLag: {
                    const auto& s = NodeAs<expr_symbol_node>(&node);
                    w.Int16(s.lag);
                    w.Skip(2);
                    w.Word(ref(symbol_at, s.symbol));
                    break;
                }
                case ExprFunction: {
                    const auto& f = NodeAs<expr_function_node>(&node);
                    w.Int32(f.first);
                    w.Int32(f.last);
                    w.Real(f.real);
                    // The partner may be absent; 0 then tells the decoder to leave it null.
                    w.Word(ref(node_at, f.partner));
                    break;
                }
                case ExprLoop: {
                    const auto& l = NodeAs<expr_loop_node>(&node);
                    w.Int16(l.count);
                    w.Int16(l.start);
                    w.Int16(l.step);
                    break;
                }
                case ExprThen:
                case ExprElse:
                    w.Word(ref(node_at, NodeAs<expr_jump_node>(&node).target));
                    break;
                default:
                    break;
            }
        }
    }
    for (std::size_t k = 0; k < model.equations.size(); ++k) {
        const model_equation_type& e = model.equations[k];
        w.Seek(equation_at[k]);
        // The first four words are references, 0 where there is none: a generated equation has no
        // target, and code or normalizing may be missing.
        w.Word(target_at[k]);
        w.Word(ref(node_at, e.code));
        w.Word(ref(node_at, e.normalizing));
        w.Word(ref(symbol_at, e.explained));
        w.Byte(e.linear ? 1 : 0);
        w.Byte(e.constant ? 1 : 0);
        w.Byte(e.seasonal ? 1 : 0);
        w.Byte(e.generated ? 1 : 0);
        // The counts take one byte each and tell the decoder how far the record goes on after its
        // head.
        w.Byte(static_cast<std::uint8_t>(e.terms.size()));
        w.Byte(static_cast<std::uint8_t>(e.extra.size()));
        w.Int16(e.number);
        // The terms come first and the extra constants after them; the decoder relies on this
        // order.
        for (const linear_term_type& t : e.terms) {
            w.Byte(t.lag);
            w.Skip(3);
            w.Word(ref(symbol_at, t.variable));
            w.Real(t.coefficient);
        }
        for (const double c : e.extra)
            w.Real(c);
    }
    for (std::size_t i = 0; i < model.entries.size(); ++i) {
        const model_entry_type& e = model.entries[i];
        w.Seek(entry_at[i]);
        // Equation numbers start at 1 and places in equation_at at 0. An entry without an equation
        // has 0 and gets reference 0.
        w.Word(e.equation >= 1 ? equation_at[static_cast<std::size_t>(e.equation - 1)] : 0);
        w.Word(ref(symbol_at, e.variable));
        w.Word(0);  // the add-factor is found again by name when a solution needs it
        w.Int16(e.number);
        w.Byte(static_cast<std::uint8_t>(e.inputs.size()));
        w.Byte(static_cast<std::uint8_t>(e.equations.size()));
        for (const std::int32_t input : e.inputs)
            w.Int16(input);
        for (const std::int32_t number : e.equations)
            w.Int16(number);
    }

    // The table has room for members and entries together, up to its limit. Places past the last
    // equation stay 0 and are passed over when the image is read.
    const std::size_t table = static_cast<std::size_t>(std::min<std::int64_t>(
        model.members + static_cast<std::int64_t>(model.entries.size()), ModelTableLimit));
    image.equation_refs.assign(table, 0);
    for (std::size_t k = 0; k < model.equations.size() && k < table; ++k)
        image.equation_refs[k] = equation_at[k];
    image.entry_refs = entry_at;
    image.blocks.clear();
    for (const model_block_type& b : model.blocks)
        image.blocks.push_back(
            {static_cast<std::int16_t>(b.count), static_cast<std::uint8_t>(b.simultaneous)});
    return true;
}

namespace {

// Reads the records of an image, each found through its reference.
struct record_reader {
    const model_image_type& image;
    bool failed = false;
    Key8 failure = BlankKey8;
    std::size_t at = 0;
    std::size_t end = 0;

    // The first failure is kept. Later ones are often only its consequences and would hide the
    // cause.
    void Fail(const char* key) {
        if (!failed) failure = MakeKey8(key);
        failed = true;
    }
    // Opens the record of size bytes at reference; false when it is not wholly in a chunk.
    bool Open(std::uint32_t reference, std::uint32_t size) {
        // After a failure nothing opens any more, so callers can go on to their next check without
        // testing after each read.
        if (failed) return false;
        std::size_t chunk = 0;
        std::uint32_t offset = 0;
        // The sum is made in 64 bits, so a large offset cannot wrap round to a small number and
        // pass.
        if (!LocateModelReference(image, reference, chunk, offset) ||
            static_cast<std::uint64_t>(offset) + size > image.usable) {
            Fail("CODERELO");
            return false;
        }
        at = chunk * image.usable + offset;
        end = at + size;
        return true;
    }
    // The record's extension by more bytes, within the same chunk.
    bool Extend(std::uint32_t size) {
        if (failed) return false;
        const std::size_t chunk_end = (at / image.usable + 1) * image.usable;
        if (end + size > chunk_end || end + size > image.code.size()) {
            Fail("CODERELO");
            return false;
        }
        end += size;
        return true;
    }
    // The reading functions move the place on but do not look at the end. Open, and Extend where
    // the size varies, must have covered the bytes first.
    std::uint8_t Byte() { return LoadByte(image.code, at++); }
    std::int16_t Int16() {
        const std::int16_t v = LoadInt16(image.code, at);
        at += 2;
        return v;
    }
    std::int32_t Int32() {
        const std::int32_t v = LoadInt32(image.code, at);
        at += 4;
        return v;
    }
    std::uint32_t Word() {
        const std::uint32_t v = LoadWord32(image.code, at);
        at += 4;
        return v;
    }
    double Real() {
        const double v = LoadReal(image.code, at);
        at += 8;
        return v;
    }
    Name16 Name() {
        Name16 name{};
        std::memcpy(name.data(), image.code.data() + at, 16);
        at += 16;
        return name;
    }
    void Skip(std::size_t n) { at += n; }
};

// A walk along next links stops after this many records: a loop of links is damage.
constexpr std::size_t ListWalkLimit = 4'000'000;

}  // namespace

// Builds the model in a local copy and hands it over at the end, so a failure leaves the caller an
// empty model and the message key. The shared symbol list is another matter: it is cleared and
// refilled on the way and does not get its old content back.
Key8 DecodeCompiledModel(const model_image_type& image, compiled_model_type& model) {
    model = compiled_model_type{};
    compiled_model_type m;
    m.model = image.model;
    m.mode = image.mode;
    m.members = image.equations;
    record_reader r{image};

    // Reference 0 means the image has no such record, and the name keeps its default.
    if (image.solution_node != 0 && r.Open(image.solution_node, VersionBytes))
        m.solution = r.Name();
    if (image.addfactor_node != 0 && r.Open(image.addfactor_node, VersionBytes))
        m.addfactor = r.Name();
    if (r.failed) return r.failure;

    // Symbols, made afresh in the code memory in key order.
    ClearModelSymbols();
    // Symbols come first because code, equations and entries name them by address, and this map
    // turns those addresses into the new symbols.
    std::unordered_map<std::uint32_t, model_symbol_type*> symbols;
    std::size_t walked = 0;
    for (std::uint32_t at = image.first_symbol; at != 0 && !r.failed; ++walked) {
        // An address seen before means the links run in a circle, which would otherwise never
        // reach 0.
        if (walked > ListWalkLimit || symbols.contains(at)) {
            r.Fail("BADMODEL");
            break;
        }
        if (!r.Open(at, SymbolBytes)) break;
        Name16 name = r.Name();
        // The 16th place is not part of a name, so it is blanked before the symbol is added.
        name[15] = ' ';
        const std::uint8_t kind = r.Byte();
        const std::uint8_t read = r.Byte();
        model_symbol_type* symbol = nullptr;
        AddSymbolName(name, kind, read != 0, symbol);
        symbol->kind = kind;
        symbol->lag_low = r.Int16();
        symbol->lag_high = r.Int16();
        r.Skip(2);
        symbol->current_index = r.Int32();
        symbols[at] = symbol;
        at = r.Word();
    }
    if (r.failed) return r.failure;
    m.symbols = Expressions.context.list_head_b;
    // Address 0 gives null without a failure, so that each caller decides whether a symbol may be
    // missing. An address that is no symbol's start is a failure at once.
    const auto symbol_of = [&](std::uint32_t at) -> model_symbol_type* {
        if (at == 0) return nullptr;
        const auto found = symbols.find(at);
        if (found == symbols.end()) {
            r.Fail("CODERELO");
            return nullptr;
        }
        return found->second;
    };

    // One expression list, rebuilt node by node; jumps and partners are bound at its end.
    const auto read_code = [&](std::uint32_t first) -> expr_node_type* {
        if (first == 0) return nullptr;
        // The list under construction is shared state. Every way out of the loop below is a break,
        // so EndNodeList puts the saved state back after a failure as well.
        node_list_state saved;
        BeginNodeList(saved);
        std::unordered_map<std::uint32_t, expr_node_type*> made;
        // Jumps lead to nodes that do not exist yet when the jump is read, so node and address are
        // kept until the list is complete.
        std::vector<std::pair<expr_node_type*, std::uint32_t>> links;
        std::size_t count = 0;
        for (std::uint32_t at = first; at != 0 && !r.failed; ++count) {
            if (count > ListWalkLimit || made.contains(at)) {
                r.Fail("BADMODEL");
                break;
            }
            if (!r.Open(at, NodeHeadBytes)) break;
            const std::uint8_t kind = r.Byte();
            const std::uint8_t function = r.Byte();
            const std::uint8_t flag = r.Byte();
            r.Skip(1);
            const std::int16_t values = r.Int16();
            r.Skip(2);
            const std::uint32_t next = r.Word();
            // Carries nothing but the kind, which is all NodePayload needs.
            expr_node_type probe;
            probe.kind = kind;
            // An unknown kind must stop here: below, the kind decides how many bytes are read and
            // which layout the new node gets.
            const bool known =
                (kind >= ExprAdd && kind <= ExprEqual) || kind == ExprRepush ||
                kind == ExprInteger || kind == ExprReal || kind == ExprSymbol ||
                kind == ExprSymbolLag || kind == ExprLoop || kind == ExprLoopEnd ||
                kind == ExprResult || kind == ExprEnd || kind == ExprThen || kind == ExprElse ||
                (kind == ExprFunction && ClassOf(function) != FunctionClass::Unknown &&
                 FunctionShaped(function));
            if (!known) {
                r.Fail("BADMODEL");
                break;
            }
            // The payload's size is known only once the kind has been read, so the record is
            // opened with its head alone and then made longer.
            if (!r.Extend(NodePayload(probe))) break;
            expr_node_type* node = nullptr;
            AllocExprNode(node, kind, function);
            node->flag = flag;
            node->count = values;
            made[at] = node;
            switch (kind) {
                case ExprInteger:
                case ExprReal:
                    NodeAs<expr_constant_node>(node).value = r.Real();
                    break;
                case ExprSymbol:
                case ExprSymbolLag: {
                    auto& s = NodeAs<expr_symbol_node>(node);
                    s.lag = r.Int16();
                    r.Skip(2);
                    s.symbol = symbol_of(r.Word());
                    // A symbol node without a symbol could not be evaluated, so reference 0 is
                    // refused here too.
                    if (s.symbol == nullptr) r.Fail("BADMODEL");
                    break;
                }
                case ExprFunction: {
                    auto& f = NodeAs<expr_function_node>(node);
                    f.first = r.Int32();
                    f.last = r.Int32();
                    f.real = r.Real();
                    links.emplace_back(node, r.Word());
                    break;
                }
                case ExprLoop: {
                    auto& l = NodeAs<expr_loop_node>(node);
                    l.count = r.Int16();
                    l.start = r.Int16();
                    l.step = r.Int16();
                    break;
                }
                case ExprThen:
                case ExprElse:
                    links.emplace_back(node, r.Word());
                    break;
                default:
                    break;
            }
            at = next;
        }
        expr_node_type* code = EndNodeList(saved);
        // A target must be the start of a node in this same list; an address in another list is
        // not in made and fails.
        for (const auto& [node, at] : links) {
            if (at == 0) continue;
            const auto found = made.find(at);
            if (found == made.end()) {
                r.Fail("CODERELO");
                break;
            }
            if (node->kind == ExprFunction)
                NodeAs<expr_function_node>(node).partner = found->second;
            else
                NodeAs<expr_jump_node>(node).target = found->second;
        }
        // Links that all land somewhere may still make a list the evaluator cannot run.
        if (!r.failed && !ModelCodeRuns(code)) r.Fail("BADMODEL");
        // Done after the links are bound and the list is known to run.
        if (!r.failed) MarkYearToDateLoops(code);
        return r.failed ? nullptr : code;
    };

    // Entries name their equation by address, so the place of each equation is kept under it.
    std::unordered_map<std::uint32_t, std::size_t> equation_index;
    for (std::size_t k = 0; k < image.equation_refs.size() && !r.failed; ++k) {
        const std::uint32_t at = image.equation_refs[k];
        // Places the encoder left unused hold 0 and are passed over. A gap in front of a later
        // equation is still caught, by the number test below.
        if (at == 0) continue;
        if (!r.Open(at, EquationHeadBytes)) break;
        model_equation_type e;
        const std::uint32_t target = r.Word();
        const std::uint32_t code = r.Word();
        const std::uint32_t normalizing = r.Word();
        const std::uint32_t explained = r.Word();
        e.linear = r.Byte() != 0;
        e.constant = r.Byte() != 0;
        e.seasonal = r.Byte() != 0;
        e.generated = r.Byte() != 0;
        const std::uint8_t terms = r.Byte();
        const std::uint8_t extra = r.Byte();
        e.number = r.Int16();
        // With 2 terms and 1 extra constant the record grows by 32 + 8 = 40 bytes.
        if (!r.Extend(TermBytes * terms + 8u * extra)) break;
        for (int t = 0; t < terms; ++t) {
            linear_term_type term;
            term.lag = r.Byte();
            r.Skip(3);
            term.variable = symbol_of(r.Word());
            term.coefficient = r.Real();
            // Every term reads a variable, even the one carrying the residual.
            if (term.variable == nullptr) r.Fail("BADMODEL");
            e.terms.push_back(term);
        }
        for (int c = 0; c < extra; ++c)
            e.extra.push_back(r.Real());
        e.explained = symbol_of(explained);
        // Opening the target moves the reading place away from the equation, so all its terms and
        // constants have to be read by now. The same holds for the two calls of read_code.
        if (target != 0 && r.Open(target, TargetBytes)) {
            e.name = r.Name();
            e.version = r.Name();
            e.active = r.Byte() != 0;
        }
        if (r.failed) break;
        // The two lists are read one after the other, each with links of its own; a failure in the
        // first makes the second come back null at once unless it has reference 0 anyway.
        e.code = read_code(code);
        e.normalizing = read_code(normalizing);
        // An equation must explain a symbol, and its number must fit its place in the table, so
        // place 0 holds number 1. Only a linear equation may do without code, as it has its terms.
        if (e.explained == nullptr || e.number != static_cast<std::int32_t>(k + 1) ||
            (!e.linear && e.code == nullptr)) {
            r.Fail("BADMODEL");
            break;
        }
        equation_index[at] = m.equations.size();
        m.equations.push_back(std::move(e));
    }
    if (r.failed) return r.failure;
    // The numbers run 1, 2, ... without a gap.
    for (std::size_t k = 0; k < m.equations.size(); ++k)
        if (m.equations[k].number != static_cast<std::int32_t>(k + 1)) return MakeKey8("BADMODEL");

    // Inputs may name entries that come later in the table, so they are checked against the full
    // count and not against the entries read so far.
    const auto p = static_cast<std::int32_t>(image.entry_refs.size());
    const auto numbers = static_cast<std::int32_t>(m.equations.size());
    for (const std::uint32_t at : image.entry_refs) {
        if (!r.Open(at, EntryHeadBytes)) break;
        model_entry_type e;
        const std::uint32_t equation = r.Word();
        e.variable = symbol_of(r.Word());
        // The add-factor reference, which is written as 0.
        r.Skip(4);
        e.number = r.Int16();
        const std::uint8_t inputs = r.Byte();
        const std::uint8_t equations = r.Byte();
        if (!r.Extend(2u * (inputs + equations))) break;
        for (int i = 0; i < inputs; ++i)
            e.inputs.push_back(r.Int16());
        for (int i = 0; i < equations; ++i)
            e.equations.push_back(r.Int16());
        // An entry without an equation is allowed. Any other reference must be the exact address
        // of an equation read above.
        if (equation != 0) {
            const auto found = equation_index.find(equation);
            if (found == equation_index.end()) {
                r.Fail("CODERELO");
                break;
            }
            e.equation = static_cast<std::int32_t>(found->second + 1);
        }
        // The two lists count differently: inputs are places from 0 to p - 1, equations are
        // numbers from 1 to the count. With 5 entries and 3 equations, input 5 and equation 0 are
        // both refused.
        const bool sound =
            e.variable != nullptr &&
            std::all_of(e.inputs.begin(), e.inputs.end(),
                        [p](std::int32_t i) { return i >= 0 && i < p; }) &&
            std::all_of(e.equations.begin(), e.equations.end(),
                        [numbers](std::int32_t k) { return k >= 1 && k <= numbers; });
        if (!sound) {
            r.Fail("BADMODEL");
            break;
        }
        m.entries.push_back(std::move(e));
    }
    if (r.failed) return r.failure;
    for (const model_image_block& b : image.blocks)
        m.blocks.push_back({b.count, b.simultaneous != 0});
    // The equations and entries are moved, but the symbols they point to live in the shared list
    // and stay where they are.
    model = std::move(m);
    return BlankKey8;
}

// Pairs the members with the compiled equations by name and version, in whatever order they come,
// and takes over their active flags. Generated equations have no member and are left out. After
// MDLMATCH from the loop, the flags of members matched earlier have already been changed.
Key8 MatchModelMembers(std::span<const model_member_type> members, compiled_model_type& model) {
    if (static_cast<std::int32_t>(members.size()) != model.members) return MakeKey8("MDLMATCH");
    std::map<std::pair<std::string, std::string>, model_equation_type*> compiled;
    // The map points into model.equations, so that vector must not grow while the map is in use.
    // Names count with their first 15 characters on both sides.
    for (model_equation_type& e : model.equations)
        if (!e.generated)
            compiled[{std::string(e.name.data(), 15), std::string(e.version.data(), 15)}] = &e;
    for (const model_member_type& m : members) {
        const auto found =
            compiled.find({std::string(m.name.data(), 15), std::string(m.version.data(), 15)});
        if (found == compiled.end()) return MakeKey8("MDLMATCH");
        found->second->active = m.active;
    }
    return BlankKey8;
}

}  // namespace quorin
