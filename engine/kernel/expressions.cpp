// The expression compiler: node places and allocation, the model symbol list, and the
// recursive-descent reader that turns the scanner's tokens into a postfix node list.
// Loading FUNCTION objects is in user_functions.cpp, reached through the function loader.
#include "kernel/expressions.h"

#include <algorithm>
#include <iterator>
#include <new>
#include <string>
#include <string_view>
#include <utility>

#include "kernel/command_state.h"
#include "kernel/dates.h"
#include "kernel/engine_base.h"
#include "kernel/input_sources.h"
#include "kernel/keywords.h"
#include "kernel/memory_pools.h"
#include "kernel/messages.h"
#include "kernel/object_lists.h"
#include "kernel/options.h"
#include "kernel/series_functions.h"
#include "kernel/series_pool.h"
#include "kernel/session.h"

namespace quorin {

expression_unit_type Expressions;

namespace {

function_loader_type& FunctionLoader() {
    static function_loader_type loader;
    return loader;
}

loaded_function_type* LoadUserFunction(const Name16& bank, const Name16& name,
                                       const Name16& version) {
    if (FunctionLoader()) return FunctionLoader()(bank, name, version);
    ReportErrorName(MakeKey8("CANTFIND"), name);
    return nullptr;
}

// Linked nodes carry their successor in the word just before the node.
struct link_word {
    expr_node_type* next = nullptr;
};
constexpr std::uint32_t LinkSize = sizeof(link_word);
static_assert(LinkSize == 8);

link_word* LinkOf(const expr_node_type* node) {
    auto* bytes = reinterpret_cast<std::byte*>(const_cast<expr_node_type*>(node));
    return std::launder(reinterpret_cast<link_word*>(bytes - LinkSize));
}

enum class Shape : std::uint8_t {
    Head,
    Constant,
    Folded,
    Series,
    Forecast,
    Symbol,
    Function,
    Date,
    Call,
    Argument,
    Loop,
    Range,
    Jump
};

Shape ShapeOf(std::uint8_t kind, std::uint8_t function) {
    switch (kind) {
        case ExprInteger:
        case ExprReal:
            return Shape::Constant;
        case ExprFolded:
            return Shape::Folded;
        case ExprFixedPeriod:
        case ExprFixedRange:
        case ExprSeries:
        case ExprLagged:
        case ExprMatrix:
            return Shape::Series;
        case ExprSymbol:
        case ExprSymbolLag:
            return Shape::Symbol;
        case ExprFunction:
            if (ClassOf(function) == FunctionClass::Forecast) return Shape::Forecast;
            if (ClassOf(function) == FunctionClass::DatePart) return Shape::Date;
            return Shape::Function;
        case ExprCall:
            return Shape::Call;
        case ExprArgument:
            return Shape::Argument;
        case ExprLoop:
            return Shape::Loop;
        case ExprRange:
            return Shape::Range;
        case ExprThen:
        case ExprElse:
            return Shape::Jump;
        default:
            return Shape::Head;
    }
}

template <class T>
expr_node_type* Construct(void* at) {
    static_assert(IsExprNodeRecord<T> || std::is_same_v<T, expr_node_type>);
    return reinterpret_cast<expr_node_type*>(new (at) T{});
}

expr_node_type* ConstructNode(void* at, std::uint8_t kind, std::uint8_t function) {
    switch (ShapeOf(kind, function)) {
        case Shape::Constant:
            return Construct<expr_constant_node>(at);
        case Shape::Folded:
            return Construct<expr_folded_node>(at);
        case Shape::Series:
            return Construct<expr_series_node>(at);
        case Shape::Forecast:
            return Construct<expr_forecast_node>(at);
        case Shape::Symbol:
            return Construct<expr_symbol_node>(at);
        case Shape::Function:
            return Construct<expr_function_node>(at);
        case Shape::Date:
            return Construct<expr_date_node>(at);
        case Shape::Call:
            return Construct<expr_call_node>(at);
        case Shape::Argument:
            return Construct<expr_argument_node>(at);
        case Shape::Loop:
            return Construct<expr_loop_node>(at);
        case Shape::Range:
            return Construct<expr_range_node>(at);
        case Shape::Jump:
            return Construct<expr_jump_node>(at);
        case Shape::Head:
            break;
    }
    return Construct<expr_node_type>(at);
}

// Bytes for a node (and its link word) from the current place.
void* TakeNodeMemory(std::uint32_t size, bool& packed) {
    expression_unit_type& x = Expressions;
    packed = false;
    switch (x.place) {
        case PlaceFixedBlock: {
            if (x.fixed_used + LinkSize + size > FixedSymbolBlockSize)
                FatalError(" ** Expression overflows fixed symbol block");
            std::byte* at = x.fixed_block.data() + x.fixed_used;
            x.fixed_used += LinkSize + size;
            x.measured += size;
            new (at) link_word{};
            return at + LinkSize;
        }
        case PlaceCompressed: {
            if (x.packed_block == nullptr || x.packed_used + size > x.packed_size)
                FatalError(" ** No memory for compressed symbol block");
            std::byte* at = x.packed_block + x.packed_used;
            x.packed_used += size;
            packed = true;
            return at;
        }
        default: {
            void* block = nullptr;
            if (!PoolAlloc(PoolCode, LinkSize + size, block)) {
                FreeUnusedSeries();
                if (!PoolAlloc(PoolCode, LinkSize + size, block))
                    FatalError(" ** Symbol memory exhausted");
            }
            auto* at = static_cast<std::byte*>(block);
            new (at) link_word{};
            return at + LinkSize;
        }
    }
}

}  // namespace

// ---- Places and allocation --------------------------------------------------------------

void CalculateDefaults() {
    Expressions.G_MAX = DefaultG_MAX;
}

void SetFunctionLoader(function_loader_type loader) {
    FunctionLoader() = std::move(loader);
}

void InitExpressions() {
    Expressions.context = expression_context_type{};
    Expressions.new_command = false;
    Expressions.place = PlaceCodeMemory;
    Expressions.last_node = nullptr;
    Expressions.list_first = nullptr;
    Expressions.pending_jumps = nullptr;
    Expressions.node_count = 0;
    Expressions.list_count = 0;
    Expressions.function_definition = false;
    Expressions.symbol_counter = 0;
    Expressions.fixed_used = 0;
    Expressions.measured = 0;
    Expressions.packed_block = nullptr;
    Expressions.packed_size = 0;
    Expressions.packed_used = 0;
    Expressions.allowed =
        KindSet({TokInteger, TokReal, TokDate, TokWord, TokQualified, TokNameNumber, TokQuoted,
                 TokPlus, TokMinus, TokLParen, TokDoubleQuestion});
    CalculateDefaults();
}

void SetCompileMode(std::uint8_t mode) {
    Expressions.context.mode = mode;
}

void SetExpressionPlace(std::uint8_t place) {
    expression_unit_type& x = Expressions;
    x.place = place;
    if (place == PlaceFixedBlock) {
        x.fixed_used = 0;
        x.measured = 0;
    } else if (place == PlaceCompressed) {
        const std::uint32_t size = x.measured + 16;
        void* block = nullptr;
        if (!PoolAlloc(PoolCode, size, block)) {
            FreeUnusedSeries();
            if (!PoolAlloc(PoolCode, size, block))
                FatalError(" ** No memory for compressed symbol block");
        }
        x.packed_block = static_cast<std::byte*>(block);
        x.packed_size = size;
        x.packed_used = 0;
    }
}

std::uint32_t ExprNodeSize(std::uint8_t kind, std::uint8_t function) {
    switch (ShapeOf(kind, function)) {
        case Shape::Constant:
            return sizeof(expr_constant_node);
        case Shape::Folded:
            return sizeof(expr_folded_node);
        case Shape::Series:
            return sizeof(expr_series_node);
        case Shape::Forecast:
            return sizeof(expr_forecast_node);
        case Shape::Symbol:
            return sizeof(expr_symbol_node);
        case Shape::Function:
            return sizeof(expr_function_node);
        case Shape::Date:
            return sizeof(expr_date_node);
        case Shape::Call:
            return sizeof(expr_call_node);
        case Shape::Argument:
            return sizeof(expr_argument_node);
        case Shape::Loop:
            return sizeof(expr_loop_node);
        case Shape::Range:
            return sizeof(expr_range_node);
        case Shape::Jump:
            return sizeof(expr_jump_node);
        case Shape::Head:
            break;
    }
    return sizeof(expr_node_type);
}

expr_node_type* NextExprNode(const expr_node_type* node) {
    if (node->kind == ExprFolded) return NodeAs<expr_folded_node>(node).after;
    if (node->packed != 0) {
        auto* bytes = reinterpret_cast<std::byte*>(const_cast<expr_node_type*>(node));
        return reinterpret_cast<expr_node_type*>(bytes + ExprNodeSize(node->kind, node->function));
    }
    return LinkOf(node)->next;
}

void AllocExprNode(expr_node_type*& node, std::uint8_t kind, std::uint8_t function) {
    expression_unit_type& x = Expressions;
    bool packed = false;
    void* at = TakeNodeMemory(ExprNodeSize(kind, function), packed);
    node = ConstructNode(at, kind, function);
    node->kind = kind;
    node->function = function;
    node->packed = packed ? 1 : 0;
    if (x.last_node != nullptr && x.last_node->packed == 0) LinkOf(x.last_node)->next = node;
    if (x.list_first == nullptr) x.list_first = node;
    x.last_node = node;
    ++x.node_count;
    // Jumps waiting for the node that follows their branch land here.
    while (x.pending_jumps != nullptr) {
        expr_jump_node* jump = x.pending_jumps;
        x.pending_jumps = reinterpret_cast<expr_jump_node*>(jump->target);
        jump->target = node;
    }
}

void AllocExprList(expr_node_type*& node, std::uint8_t kind) {
    AllocExprNode(node, kind, 0);
    ++Expressions.list_count;
}

void DeferJump(expr_node_type* jump) {
    auto& record = NodeAs<expr_jump_node>(jump);
    record.target = reinterpret_cast<expr_node_type*>(Expressions.pending_jumps);
    Expressions.pending_jumps = &record;
}

void BeginNodeList(node_list_state& saved) {
    saved.last_node = Expressions.last_node;
    saved.list_first = Expressions.list_first;
    saved.pending_jumps = Expressions.pending_jumps;
    Expressions.last_node = nullptr;
    Expressions.list_first = nullptr;
    Expressions.pending_jumps = nullptr;
}

expr_node_type* EndNodeList(const node_list_state& saved) {
    expr_node_type* first = Expressions.list_first;
    Expressions.last_node = saved.last_node;
    Expressions.list_first = saved.list_first;
    Expressions.pending_jumps = saved.pending_jumps;
    return first;
}

void StartCommandCompile() {
    if (!Expressions.new_command) return;
    Expressions.new_command = false;
    Expressions.context.list_head_a = nullptr;
    ClearModelSymbols();
    Expressions.symbol_counter = 0;
}

void ClearModelSymbols() {
    Expressions.context.list_head_b = nullptr;
    Expressions.context.symbol_index.clear();
}

// ---- Model symbols ----------------------------------------------------------------------

void AddSymbolName(const Name16& name, std::uint8_t kind, bool read, model_symbol_type*& entry) {
    std::array<std::uint8_t, 16> key{};
    for (int i = 0; i < 15; ++i)
        key[i] = static_cast<std::uint8_t>(UpperCase(name[i]));
    key[15] = ObjectTypeSeries;
    auto& index = Expressions.context.symbol_index;
    const auto found = index.lower_bound(key);
    if (found != index.end() && found->first == key) {
        entry = found->second;
        entry->read &= read ? 1 : 0;
        return;
    }
    // The new symbol goes after the greatest key below its own.
    model_symbol_type** link =
        found == index.begin() ? &Expressions.context.list_head_b : &std::prev(found)->second->next;
    void* block = nullptr;
    if (!PoolAlloc(PoolCode, sizeof(model_symbol_type), block)) {
        FreeUnusedSeries();
        if (!PoolAlloc(PoolCode, sizeof(model_symbol_type), block))
            FatalError(" ** Symbol memory exhausted");
    }
    entry = new (block) model_symbol_type{};
    entry->key = key;
    entry->kind = kind;
    entry->read = read ? 1 : 0;
    entry->next = *link;
    *link = entry;
    index.emplace_hint(found, key, entry);
    ++Expressions.symbol_counter;
}

// ---- Lag ranges -------------------------------------------------------------------------

namespace {

std::int16_t ClampLag(std::int32_t lag) {
    return static_cast<std::int16_t>(std::clamp<std::int32_t>(lag, -32000, 32000));
}

}  // namespace

void WidenTargetLags(target_node& target, std::int32_t low, std::int32_t high) {
    target.lag_low = std::min(target.lag_low, ClampLag(low));
    target.lag_high = std::max(target.lag_high, ClampLag(high));
}

void WidenSymbolLags(model_symbol_type& symbol, std::int32_t low, std::int32_t high) {
    symbol.lag_low = std::min(symbol.lag_low, ClampLag(low));
    symbol.lag_high = std::max(symbol.lag_high, ClampLag(high));
}

void WidenFixedPeriodLags(target_node& target, std::int32_t first, std::int32_t last) {
    // The loader brings in PERIOD widened by the lags; a fixed period outside the PERIOD
    // is reached through the lags that point at it.
    WidenTargetLags(target, Settings.session.last_period - last,
                    Settings.session.first_period - first);
}

// ---- The reader -------------------------------------------------------------------------

namespace {

bool Ok() {
    return CommandStatus != 0;
}

const Name16& LogicWord(int index) {
    return Keywords.keyword_table[static_cast<std::size_t>(KwAnswers + index)];
}
const Name16& WordAND() {
    return LogicWord(4);
}
const Name16& WordOR() {
    return LogicWord(5);
}
const Name16& WordNOT() {
    return LogicWord(6);
}
const Name16& WordTHEN() {
    return LogicWord(7);
}
const Name16& WordIF() {
    return Keywords.command_table[CmdIF].word;
}
const Name16& WordELSE() {
    return Keywords.command_table[CmdELSE].word;
}

bool IsComparisonKind(std::uint8_t kind) {
    return kind >= TokLess && kind <= TokEqualEqual;
}

struct saved_token {
    token_type token;
    char next_char = 0;
};

class ExpressionReader {
  public:
    ExpressionReader(std::int32_t start_shift, std::int32_t end_shift)
        : low_(start_shift), high_(end_shift), next_char_(Scanner.current) {}

    // One expression and its end node; nullptr after a failure.
    expr_node_type* Compile() {
        node_list_state saved;
        BeginNodeList(saved);
        Expression();
        if (Ok()) Emit(ExprEnd);
        expr_node_type* first = EndNodeList(saved);
        replay_count_ = 0;
        return Ok() ? first : nullptr;
    }

  private:
    // ---- tokens
    token_type& Tok() {
        if (tokenBuffer.kind == TokNone) {
            if (replay_count_ > 0) {
                saved_token& t = replay_[--replay_count_];
                tokenBuffer = t.token;
                next_char_ = t.next_char;
            } else {
                NextToken();
                next_char_ = Scanner.current;
            }
        }
        return tokenBuffer;
    }
    void Consume() { tokenBuffer.kind = TokNone; }
    saved_token Save() { return saved_token{tokenBuffer, next_char_}; }
    // Puts the current token back behind the saved one, which becomes current again.
    void Unread(const saved_token& before) {
        replay_[replay_count_++] = Save();
        tokenBuffer = before.token;
        next_char_ = before.next_char;
    }
    bool IsWord(const Name16& word) {
        const token_type& t = Tok();
        return t.kind == TokWord && t.word == word;
    }
    bool Expect(std::uint8_t kind, std::string_view key) {
        if (!Ok()) return false;
        if (Tok().kind != kind) {
            ReportCommandError(key);
            return false;
        }
        Consume();
        return true;
    }

    // ---- emitting
    expr_node_type* Emit(std::uint8_t kind, std::uint8_t function = 0) {
        expr_node_type* node = nullptr;
        AllocExprNode(node, kind, function);
        return node;
    }
    expr_node_type* EmitList(std::uint8_t kind) {
        expr_node_type* node = nullptr;
        AllocExprList(node, kind);
        return node;
    }
    void EmitConstant(double value, std::uint8_t kind = ExprReal) {
        NodeAs<expr_constant_node>(Emit(kind)).value = value;
    }
    expr_loop_node& EmitLoop(std::int32_t count, std::int32_t start, std::int32_t step) {
        auto& loop = NodeAs<expr_loop_node>(EmitList(ExprLoop));
        loop.count = static_cast<std::int16_t>(count);
        loop.start = static_cast<std::int16_t>(start);
        loop.step = static_cast<std::int16_t>(step);
        return loop;
    }

    // ---- lag shifts of the enclosing loops
    struct shift_save {
        std::int32_t low, high;
    };
    shift_save EnterLoop(std::int32_t count, std::int32_t start, std::int32_t step) {
        shift_save saved{low_, high_};
        const std::int32_t span = (std::max(count, 1) - 1) * step;
        low_ += start + std::min(0, span);
        high_ += start + std::max(0, span);
        return saved;
    }
    void LeaveLoop(const shift_save& saved) {
        low_ = saved.low;
        high_ = saved.high;
    }

    // ---- grammar
    void Expression() {
        if (!Ok()) return;
        // Nesting is bounded so that no input can exhaust the machine stack.
        if (depth_ >= MaxNesting) {
            ReportCommandError("MANYTERM");
            return;
        }
        ++depth_;
        Nested();
        --depth_;
    }

    void Nested() {
        if (!IsWord(WordIF())) {
            Logical();
            return;
        }
        Consume();
        Expression();
        if (!Ok()) return;
        if (!IsWord(WordTHEN())) {
            ReportCommandError("EXPNOTHE");
            return;
        }
        Consume();
        expr_node_type* then_node = Emit(ExprThen);
        Expression();
        if (!Ok()) return;
        if (!IsWord(WordELSE())) {
            ReportCommandError("EXPNOELS");
            return;
        }
        Consume();
        expr_node_type* else_node = Emit(ExprElse);
        DeferJump(then_node);
        Expression();
        if (Ok()) DeferJump(else_node);
    }

    void Logical() {
        Condition();
        while (Ok()) {
            std::uint8_t op = 0;
            if (IsWord(WordAND()))
                op = ExprAnd;
            else if (IsWord(WordOR()))
                op = ExprOr;
            else
                break;
            Consume();
            Condition();
            if (Ok()) Emit(op);
        }
    }

    void Condition() {
        if (!Ok()) return;
        bool negate = false;
        if (IsWord(WordNOT())) {
            Consume();
            negate = true;
        }
        if (Tok().kind == TokQuoted)
            TextComparison();
        else
            Relation();
        if (negate && Ok()) Emit(ExprNot);
    }

    static bool CompareTexts(const std::string& left, std::uint8_t op, const std::string& right) {
        const int order = left.compare(right);
        switch (op) {
            case TokLess:
                return order < 0;
            case TokGreater:
                return order > 0;
            case TokLessEq:
                return order <= 0;
            case TokGreaterEq:
                return order >= 0;
            case TokNotEqual:
                return order != 0;
            default:
                return order == 0;
        }
    }

    void TextComparison() {
        std::string left = TextToString(Tok().quoted);
        Consume();
        bool result = true;
        int comparisons = 0;
        while (Ok() && IsComparisonKind(Tok().kind)) {
            const std::uint8_t op = tokenBuffer.kind;
            Consume();
            if (Tok().kind != TokQuoted) {
                ReportCommandError("SURPRISE");
                return;
            }
            std::string right = TextToString(tokenBuffer.quoted);
            Consume();
            result = CompareTexts(left, op, right) && result;
            left = std::move(right);
            ++comparisons;
        }
        if (!Ok()) return;
        if (comparisons == 0) {
            ReportCommandError("SURPRISE");
            return;
        }
        EmitConstant(result ? 1.0 : 0.0);
    }

    void Relation() {
        Sum();
        if (!Ok() || !IsComparisonKind(Tok().kind)) return;
        std::uint8_t op = tokenBuffer.kind;
        Consume();
        Sum();
        if (!Ok()) return;
        Emit(op);
        while (Ok() && IsComparisonKind(Tok().kind)) {
            op = tokenBuffer.kind;
            Consume();
            Emit(ExprRepush);
            Sum();
            if (!Ok()) return;
            Emit(op);
            Emit(ExprAnd);
        }
    }

    void Sum() {
        bool negate = false;
        if (Tok().kind == TokMinus) {
            Consume();
            negate = true;
        } else if (tokenBuffer.kind == TokPlus) {
            Consume();
        }
        Product();
        if (negate && Ok()) Emit(ExprNegate);
        while (Ok() && (Tok().kind == TokPlus || tokenBuffer.kind == TokMinus)) {
            const std::uint8_t op = tokenBuffer.kind == TokPlus ? ExprAdd : ExprSubtract;
            Consume();
            Product();
            if (Ok()) Emit(op);
        }
    }

    void Product() {
        Power();
        while (Ok() && (Tok().kind == TokStar || tokenBuffer.kind == TokSlash)) {
            const std::uint8_t op = tokenBuffer.kind == TokStar ? ExprMultiply : ExprDivide;
            Consume();
            Power();
            if (Ok()) Emit(op);
        }
    }

    void Power() {
        Primary();
        while (Ok() && Tok().kind == TokPower) {
            Consume();
            Primary();
            if (Ok()) Emit(ExprPower);
        }
    }

    void Primary() {
        if (!Ok()) return;
        token_type& t = Tok();
        switch (t.kind) {
            case TokInteger:
                EmitConstant(t.integer, ExprInteger);
                Consume();
                return;
            case TokReal:
                EmitConstant(t.real);
                Consume();
                return;
            case TokDate: {
                period_date_type date = t.date;
                Consume();
                EmitConstant(DatePeriod(date, true));
                return;
            }
            case TokWord:
            case TokQualified:
            case TokNameNumber:
                Name();
                return;
            case TokLParen:
                Consume();
                Expression();
                Expect(TokRParen, "RPAREN");
                return;
            case TokDoubleQuestion:
                Consume();
                Emit(ExprResult);
                return;
            default:
                if (!RefuseUnsignedExponent()) ReportCommandError("SURPRISE");
                return;
        }
    }

    // ---- dates
    std::int32_t DatePeriod(period_date_type date, bool start) {
        ValidateDate(date, start);
        return DateToPeriod(date, start);
    }
    // A date argument: a date, or an integer taken as a year.
    bool ReadDate(period_date_type& date) {
        token_type& t = Tok();
        if (t.kind == TokDate) {
            date = t.date;
        } else if (t.kind == TokInteger) {
            if (t.integer == 0) {
                ReportCommandError("BADDATE");
                return false;
            }
            date = period_date_type{};
            date.year = WrittenYear(t.integer);
            date.kind = CalendarDateKind;
        } else {
            ReportCommandError("SURPRISE");
            return false;
        }
        Consume();
        return Ok();
    }

    // ---- names
    void Name() {
        token_type& t = Tok();
        const Name16 bank = t.kind == TokQualified ? t.bank : BlankName16;
        const Name16 version = t.kind == TokQualified ? t.version : BlankName16;
        const Name16 name = t.word;
        const bool qualified = t.kind == TokQualified;
        if (t.kind == TokNameNumber) {
            const std::int32_t lag = t.integer;
            Consume();
            SeriesReference(bank, name, version, lag);
            return;
        }
        const char next = next_char_;
        if (next == '(') {
            if (!qualified) {
                for (int code = 0; code < FunctionCount; ++code) {
                    if (Keywords.function_names[static_cast<std::size_t>(code)] == name) {
                        Consume();
                        FunctionCall(static_cast<std::uint8_t>(code), name);
                        return;
                    }
                }
            }
            Consume();
            UserCall(bank, name, version);
            return;
        }
        if (qualified && !IsBlankName(bank) && Expressions.context.mode == CompileModel) {
            ReportCommandError("NOMODVER");
            return;
        }
        Consume();
        if (next == '[') {
            Suffix(bank, name, version);
            return;
        }
        SeriesReference(bank, name, version, 0);
    }

    target_node* SeriesTarget(const Name16& bank, const Name16& name, const Name16& version,
                              std::uint8_t type = ObjectTypeSeries) {
        target_node* target = nullptr;
        AddTarget(bank, name, version, target, true, true, type);
        return Ok() ? target : nullptr;
    }

    void SeriesReference(const Name16& bank, const Name16& name, const Name16& version,
                         std::int32_t lag) {
        if (Expressions.context.mode == CompileModel) {
            if (!IsBlankName(bank)) {
                ReportCommandError("NOMODVER");
                return;
            }
            model_symbol_type* symbol = nullptr;
            AddSymbolName(name, 0, true, symbol);
            WidenSymbolLags(*symbol, lag + low_, lag + high_);
            auto& node = NodeAs<expr_symbol_node>(Emit(lag == 0 ? ExprSymbol : ExprSymbolLag));
            node.lag = static_cast<std::int16_t>(lag);
            node.symbol = symbol;
            return;
        }
        target_node* target = SeriesTarget(bank, name, version);
        if (target == nullptr) return;
        WidenTargetLags(*target, lag + low_, lag + high_);
        auto& node = NodeAs<expr_series_node>(Emit(lag == 0 ? ExprSeries : ExprLagged));
        node.lag = static_cast<std::int16_t>(lag);
        node.target = target;
    }

    void FixedReference(const Name16& bank, const Name16& name, const Name16& version,
                        std::int32_t first, std::int32_t last) {
        if (Expressions.context.mode == CompileModel) {
            ReportCommandError("NOMODPER");
            return;
        }
        if (last < first) {
            ReportCommandError("ILLINTVL");
            return;
        }
        if (!Expect(TokRBracket, "BADSUFIX")) return;
        target_node* target = SeriesTarget(bank, name, version);
        if (target == nullptr) return;
        WidenFixedPeriodLags(*target, first, last);
        // A range of one period is still a range: it belongs to a statistic.
        auto& node = NodeAs<expr_series_node>(Emit(range_ ? ExprFixedRange : ExprFixedPeriod));
        node.first = first;
        node.last = last;
        node.target = target;
    }

    void MatrixReference(const Name16& bank, const Name16& name, const Name16& version,
                         std::int32_t row, std::int32_t column) {
        if (!Expect(TokRBracket, "BADSUFIX")) return;
        if (row < 1 || column < 1) {
            ReportCommandError("BADSUFIX");
            return;
        }
        target_node* target = SeriesTarget(bank, name, version, ObjectTypeMatrix);
        if (target == nullptr) return;
        auto& node = NodeAs<expr_series_node>(Emit(ExprMatrix));
        node.row = static_cast<std::int16_t>(row);
        node.column = static_cast<std::int16_t>(column);
        node.target = target;
    }

    // The suffix in square brackets after a name (the "[" is current).
    void Suffix(const Name16& bank, const Name16& name, const Name16& version) {
        if (!Expect(TokLBracket, "BADSUFIX")) return;
        token_type& t = Tok();
        range_ = false;
        if (t.kind == TokMinus || t.kind == TokPlus) {
            const bool lag = t.kind == TokMinus;
            Consume();
            const std::uint8_t kind = Tok().kind;
            if (kind != TokInteger) {
                ReportCommandError(kind == TokReal ? "BADLAG" : "BADSUFIX");
                return;
            }
            const std::int32_t n = tokenBuffer.integer;
            Consume();
            if (!Expect(TokRBracket, "BADSUFIX")) return;
            SeriesReference(bank, name, version, lag ? n : -n);
            return;
        }
        if (t.kind == TokStar) {
            Consume();
            range_ = true;
            FixedReference(bank, name, version, Settings.session.first_period,
                           Settings.session.last_period);
            return;
        }
        if (t.kind == TokInteger && t.integer <= 1900) {
            // A small integer is a matrix index unless a range of years follows.
            const std::int32_t i = t.integer;
            saved_token before = Save();
            Consume();
            if (Tok().kind == TokComma) {
                Consume();
                if (Tok().kind != TokInteger) {
                    ReportCommandError("BADSUFIX");
                    return;
                }
                const std::int32_t j = tokenBuffer.integer;
                Consume();
                MatrixReference(bank, name, version, i, j);
                return;
            }
            if (tokenBuffer.kind != TokMinus) {
                MatrixReference(bank, name, version, i, 1);
                return;
            }
            Unread(before);
        }
        if (t.kind != TokInteger && t.kind != TokDate) {
            ReportCommandError("BADSUFIX");
            return;
        }
        period_date_type from;
        if (!ReadDate(from)) return;
        const std::int32_t first = DatePeriod(from, true);
        std::int32_t last = DatePeriod(from, false);
        if (Tok().kind == TokMinus) {
            Consume();
            period_date_type to;
            if (!ReadDate(to)) return;
            last = DatePeriod(to, false);
            range_ = true;
        } else {
            last = first;
        }
        if (!Ok()) return;
        FixedReference(bank, name, version, first, last);
    }

    // ---- function calls (the function word is consumed; "(" is current)
    bool Open() { return Expect(TokLParen, "SURPRISE"); }
    bool Close() { return Expect(TokRParen, "RPAREN"); }

    bool Refused(std::uint8_t code) {
        const bool model = Expressions.context.mode == CompileModel;
        const std::uint8_t command = CommandLoop.current_code;
        const FunctionClass kind = ClassOf(code);
        if (Expressions.function_definition && HasTrait(code, TraitLooped)) {
            ReportCommandError("LAGFUNCT");
        } else if (HasTrait(code, TraitYearly) && Settings.session.frequency_kind == FreqDAILY) {
            ReportCommandError("PCHYADAY");
        } else if (model && kind == FunctionClass::Financial) {
            ReportCommandError("NOSERFUN");
        } else if (model && kind == FunctionClass::Forecast) {
            ReportCommandError("NOFORECA");
        } else if (kind == FunctionClass::YearToDate &&
                   (command == CmdEXPTABLE || command == CmdTABLE)) {
            ReportCommandError("YTDERROR");
        }
        return !Ok();
    }

    void WrongArguments(const Name16& word) { ReportErrorName(MakeKey8("FUNCARGS"), word); }

    // Arguments up to ")" each compiled as an expression; their count, or -1 on failure.
    int Arguments(int minimum, int maximum, const Name16& word, bool many_terms = false) {
        int n = 0;
        for (;;) {
            Expression();
            if (!Ok()) return -1;
            ++n;
            if (Tok().kind != TokComma) break;
            if (n >= maximum) {
                if (many_terms)
                    ReportCommandError("MANYTERM");
                else
                    WrongArguments(word);
                return -1;
            }
            Consume();
        }
        if (!Close()) return -1;
        if (n < minimum) {
            WrongArguments(word);
            return -1;
        }
        return n;
    }

    // A leading number followed by a comma ([n,] x); false when the first argument is x.
    bool LeadingNumber(double& value, bool& integer) {
        token_type& t = Tok();
        saved_token minus{};
        bool negative = false;
        if (t.kind == TokMinus) {
            minus = Save();
            negative = true;
            Consume();
        }
        const std::uint8_t kind = Tok().kind;
        if (kind != TokInteger && kind != TokReal) {
            if (negative) Unread(minus);
            return false;
        }
        saved_token number = Save();
        value = kind == TokInteger ? tokenBuffer.integer : tokenBuffer.real;
        integer = kind == TokInteger;
        Consume();
        if (Tok().kind == TokComma) {
            Consume();
            if (negative) value = -value;
            return true;
        }
        Unread(number);
        if (negative) Unread(minus);
        return false;
    }

    expr_function_node& EmitFunction(std::uint8_t code, std::int32_t count) {
        auto& node = NodeAs<expr_function_node>(Emit(ExprFunction, code));
        node.head.count = static_cast<std::int16_t>(count);
        return node;
    }

    // One argument inside a loop head, and its end.
    expr_loop_node* LoopedArgument(std::int32_t count, std::int32_t start, std::int32_t step) {
        expr_loop_node& loop = EmitLoop(count, start, step);
        shift_save saved = EnterLoop(count, start, step);
        Expression();
        LeaveLoop(saved);
        if (!Ok()) return nullptr;
        EmitList(ExprLoopEnd);
        return &loop;
    }

    void FunctionCall(std::uint8_t code, const Name16& word) {
        if (Refused(code) || !Open()) return;
        const builtin_function_type& function = BuiltinFunctions[code];
        switch (function.kind) {
            case FunctionClass::Rate:
                RateFunction(code, word);
                return;
            case FunctionClass::YearToDate: {
                const std::int32_t n = SessionPeriodsPerYear();
                expr_loop_node* loop = LoopedArgument(n, 0, 1);
                if (loop == nullptr || !OneArgumentClosed(word)) return;
                loop->year_to_date = 1;
                EmitFunction(code, n).real = n;
                return;
            }
            case FunctionClass::MovingAverage:
                MovingAverage(word);
                return;
            case FunctionClass::Statistic:
                Statistic(code, function.arity, word);
                return;
            case FunctionClass::DatePart: {
                period_date_type date;
                if (!ReadDate(date)) return;
                ValidateDate(date, true);
                CompleteDate(date, true);
                if (!OneArgumentClosed(word)) return;
                NodeAs<expr_date_node>(Emit(ExprFunction, code)).date = date;
                return;
            }
            case FunctionClass::Financial:
                Financial(code, function.arity, word);
                return;
            case FunctionClass::YearPeriod:
                YearAndPeriod(code, word);
                return;
            case FunctionClass::DateTest:
                DateTest(code, word);
                return;
            case FunctionClass::Clock:
                if (Tok().kind != TokInteger || tokenBuffer.integer != 0) {
                    ReportCommandError("ZEROARG");
                    return;
                }
                Consume();
                if (!OneArgumentClosed(word)) return;
                EmitFunction(code, 0);
                return;
            case FunctionClass::Missing: {
                EmitFunction(code, 0);
                Expression();
                if (!Ok() || !OneArgumentClosed(word)) return;
                EmitFunction(code, 1).head.flag = 1;
                return;
            }
            case FunctionClass::Forecast:
                Forecast(word);
                return;
            case FunctionClass::Plain:
                if (Arguments(function.arity, function.arity, word) > 0)
                    EmitFunction(code, function.arity);
                return;
            case FunctionClass::Unknown:
                return;
        }
    }

    // ")" after the only argument.
    bool OneArgumentClosed(const Name16& word) {
        if (!Ok()) return false;
        if (Tok().kind == TokComma) {
            WrongArguments(word);
            return false;
        }
        return Close();
    }

    static std::int32_t SessionPeriodsPerYear() {
        return std::max<std::int32_t>(1, PeriodsPerYearOf(Settings.session.frequency_code));
    }

    // DIFF, DOT, DLOG, CARN, SARN ([n,] x); ZCAR, ZSAR (x, step 1); ADIFF, ADOT, ADLOG (x, a
    // year's step).
    void RateFunction(std::uint8_t code, const Name16& word) {
        std::int32_t step = 1;
        if (HasTrait(code, TraitLeadingCount)) {
            double value = 0.0;
            bool integer = false;
            if (LeadingNumber(value, integer)) {
                if (!integer || value < 1) {
                    ReportCommandError("BADLAG");
                    return;
                }
                step = static_cast<std::int32_t>(value);
            }
            if (!Ok()) return;
        } else if (HasTrait(code, TraitYearStep)) {
            step = SessionPeriodsPerYear();
        }
        expr_loop_node* loop = LoopedArgument(2, 0, step);
        if (loop == nullptr || !OneArgumentClosed(word)) return;
        expr_function_node& node = EmitFunction(code, 2);
        node.first = step;
        node.partner = &loop->head;
    }

    void MovingAverage(const Name16& word) {
        double value = 0.0;
        bool integer = false;
        if (!LeadingNumber(value, integer)) {
            if (!Ok()) return;
            // A window that is no number, or a single argument.
            if (Tok().kind == TokInteger || tokenBuffer.kind == TokReal) {
                WrongArguments(word);
            } else {
                ReportCommandError("BADMVAVG");
            }
            return;
        }
        const double magnitude = std::abs(value);
        if (magnitude < 1.0 || magnitude > 32767.0) {
            ReportCommandError("BADMVAVG");
            return;
        }
        const std::int32_t window = static_cast<std::int32_t>(magnitude);
        const std::int32_t step = value > 0 ? 1 : -1;
        expr_loop_node* loop = LoopedArgument(window, 0, step);
        if (loop == nullptr || !OneArgumentClosed(word)) return;
        EmitFunction(FnMEAN, window);
    }

    void Statistic(std::uint8_t code, int minimum, const Name16& word) {
        const std::int32_t nodes_before = Expressions.node_count;
        const int n = Arguments(minimum, MaxFunctionTerms, word, true);
        if (n < 0) return;
        // MEAN(X) is the mean of X over the PERIOD.
        expr_node_type* last = Expressions.last_node;
        if (n == 1 && Expressions.node_count == nodes_before + 1 && last != nullptr &&
            last->kind == ExprSeries) {
            auto& node = NodeAs<expr_series_node>(last);
            node.head.kind = ExprFixedRange;
            node.first = Settings.session.first_period;
            node.last = Settings.session.last_period;
        }
        EmitFunction(code, n);
    }

    void Financial(std::uint8_t code, int minimum, const Name16& word) {
        auto& head = NodeAs<expr_range_node>(EmitList(ExprRange));
        head.first = Settings.session.first_period;
        head.last = Settings.session.last_period;
        head.folded.head.flag = code == FnPAYBACK ? 1 : 0;
        int n = 0;
        for (;;) {
            Expression();
            if (!Ok()) return;
            EmitList(ExprLoopEnd);
            ++n;
            if (Tok().kind != TokComma) break;
            if (n >= MaxFinancialArguments) {
                WrongArguments(word);
                return;
            }
            Consume();
        }
        if (!Close()) return;
        if (n < minimum) {
            WrongArguments(word);
            return;
        }
        head.folded.head.count = static_cast<std::int16_t>(n);
        expr_function_node& node = EmitFunction(code, n);
        node.partner = &head.folded.head;
        head.function = &node.head;
    }

    bool ReadSmallInteger(std::int32_t& value) {
        if (Tok().kind != TokInteger) {
            ReportCommandError("SURPRISE");
            return false;
        }
        value = tokenBuffer.integer;
        Consume();
        return true;
    }

    void YearAndPeriod(std::uint8_t code, const Name16& word) {
        std::int32_t year = 0;
        std::int32_t period = 0;
        if (!ReadSmallInteger(year)) return;
        if (Tok().kind != TokComma) {
            WrongArguments(word);
            return;
        }
        Consume();
        if (!ReadSmallInteger(period) || !OneArgumentClosed(word)) return;
        const std::int32_t y = year == 0 ? 0 : WrittenYear(year);
        expr_function_node& node = EmitFunction(code, 0);
        if (code == FnSTEP) {
            node.first = PeriodOfYear(y, period);
        } else {
            node.first = y;
            node.last = period;
        }
    }

    void DateTest(std::uint8_t code, const Name16& word) {
        period_date_type from;
        if (!ReadDate(from)) return;
        std::int32_t first = 0;
        std::int32_t last = 0;
        if (code == FnPERIOD) {
            if (Tok().kind != TokComma) {
                WrongArguments(word);
                return;
            }
            Consume();
            period_date_type to;
            if (!ReadDate(to)) return;
            first = DatePeriod(from, true);
            last = DatePeriod(to, false);
        } else {
            first = DatePeriod(from, code == FnBEFORE);
        }
        if (!OneArgumentClosed(word)) return;
        expr_function_node& node = EmitFunction(code, 0);
        node.first = first;
        node.last = last;
    }

    void Forecast(const Name16& word) {
        const std::uint8_t kind = Tok().kind;
        if ((kind != TokWord && kind != TokQualified) || next_char_ == '(') {
            WrongArguments(word);
            return;
        }
        const Name16 bank = tokenBuffer.kind == TokQualified ? tokenBuffer.bank : BlankName16;
        const Name16 version = tokenBuffer.kind == TokQualified ? tokenBuffer.version : BlankName16;
        const Name16 name = tokenBuffer.word;
        Consume();
        if (Tok().kind != TokComma) {
            WrongArguments(word);
            return;
        }
        Consume();
        target_node* target = SeriesTarget(bank, name, version);
        if (target == nullptr) return;
        auto& node = NodeAs<expr_forecast_node>(Emit(ExprFunction, FnFORECAST));
        node.series.target = target;
        if (Tok().kind == TokRParen) {
            WrongArguments(word);
            return;
        }
        Expression();
        if (!Ok()) return;
        node.finish = Emit(ExprForecastEnd);
        if (Tok().kind == TokComma) {
            Consume();
            period_date_type date;
            if (!ReadDate(date)) return;
            node.start = DatePeriod(date, true);
            node.series.head.flag = 1;
        }
        // The forecast series itself is read at the current period.
        WidenTargetLags(*target, low_, high_);
        Close();
    }

    void UserCall(const Name16& bank, const Name16& name, const Name16& version) {
        if (!Open()) return;
        loaded_function_type* function = LoadUserFunction(bank, name, version);
        if (function == nullptr || !Ok()) return;
        int n = 0;
        if (Tok().kind != TokRParen) {
            for (;;) {
                if (n >= function->arguments) {
                    WrongArguments(name);
                    return;
                }
                const std::int16_t* loop = function->loops + 3 * n;
                if (LoopedArgument(loop[0], loop[1], loop[2]) == nullptr) return;
                ++n;
                if (Tok().kind != TokComma) break;
                Consume();
            }
        }
        if (!Close()) return;
        if (n != function->arguments) {
            WrongArguments(name);
            return;
        }
        // The function's own series are read at the call's periods.
        for (expr_node_type* node = function->code; node != nullptr && node->kind != ExprEnd;
             node = NextExprNode(node)) {
            if (node->kind == ExprSeries || node->kind == ExprLagged) {
                auto& series = NodeAs<expr_series_node>(node);
                WidenTargetLags(*series.target, series.lag + low_, series.lag + high_);
            }
        }
        auto& call = NodeAs<expr_call_node>(Emit(ExprCall));
        call.target = function->target;
        call.function = function;
    }

    static constexpr int MaxNesting = 500;

    std::int32_t low_;
    std::int32_t high_;
    char next_char_;
    int depth_ = 0;
    bool range_ = false;
    std::array<saved_token, 4> replay_{};
    int replay_count_ = 0;
};

bool IsGraphCommand() {
    return CommandLoop.current_code == CmdGRAPH;
}

bool LeavesNextToken() {
    switch (CommandLoop.current_code) {
        case CmdADD:
        case CmdDROP:
        case CmdEQUATION:
        case CmdEXEC:
        case CmdMETRIC:
            return true;
        default:
            return false;
    }
}

// Every quote in the text is closed before its end (a "~" takes the next character).
bool QuotesClosed(std::string_view text) {
    char open = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (open != 0) {
            if (c == '~')
                ++i;
            else if (c == open)
                open = 0;
        } else if (c == '"' || c == '\'') {
            open = c;
        }
    }
    return open == 0;
}

}  // namespace

expr_node_type* CompileExpression(std::int32_t start_shift, std::int32_t end_shift) {
    if (!Ok()) return nullptr;
    StartCommandCompile();
    scanner_modes_type modes;
    SaveScannerModes(modes);
    SetRelationalMode(true);
    ExpressionReader reader(start_shift, end_shift);
    expr_node_type* code = reader.Compile();
    RestoreScannerModes(modes);
    return code;
}

void ReadExpressionOption(const Key8& key, expr_node_type*& code, text_type& quoted,
                          std::int16_t end_shift, std::int16_t start_shift) {
    code = nullptr;
    quoted = nullptr;
    if (!Ok()) return;
    bool found = false;
    SeekOption(key, Expressions.allowed, found);
    if (!Ok()) return;
    if (!found) {
        if (RefuseUnsignedExponent()) return;
        const std::uint8_t kind = tokenBuffer.kind;
        ReportCommandError(kind == TokEndLine || kind == TokEndCommand ? "NULL" : "BADEXPRS");
        return;
    }
    code = CompileExpression(start_shift, end_shift);
    if (code == nullptr || LeavesNextToken()) return;
    if (tokenBuffer.kind == TokNone) NextToken();
    if (tokenBuffer.kind == TokQuoted && !IsGraphCommand()) {
        quoted = tokenBuffer.quoted;
        tokenBuffer.kind = TokNone;
    }
}

namespace {

// CompileExpressionText of the text's characters.
void CompileExpressionSource(expr_node_type*& code, std::string_view source,
                             std::int16_t start_shift, std::int16_t end_shift) {
    if (source.find_first_not_of(' ') == std::string_view::npos ||
        source.find('!') != std::string_view::npos) {
        ReportCommandError("NULL");
        return;
    }
    if (!QuotesClosed(source)) {
        ReportCommandError("NOQUOTE");
        return;
    }
    // The scanner as it stands is put back afterwards. The read takes its arguments through
    // one reference, which std::function holds without allocating.
    struct compile_arguments {
        expr_node_type*& code;
        std::int16_t start_shift;
        std::int16_t end_shift;
    } arguments{code, start_shift, end_shift};
    ScanTextAsInput(source, [&arguments]() {
        text_type quoted = nullptr;
        expr_node_type*& compiled = arguments.code;
        ReadExpressionOption(MakeKey8("EXPRTEXT"), compiled, quoted, arguments.end_shift,
                             arguments.start_shift);
        if (compiled != nullptr && tokenBuffer.kind != TokEndCommand) {
            ReportCommandError("BADEXPRS");
            compiled = nullptr;
        }
    });
}

}  // namespace

void CompileExpressionText(expr_node_type*& code, text_type text, std::int16_t start_shift,
                           std::int16_t end_shift) {
    code = nullptr;
    if (!Ok()) return;
    const std::string source = TextToString(text);
    CompileExpressionSource(code, source, start_shift, end_shift);
}

void CompileExpressionText(expr_node_type*& code, std::string_view text, std::int16_t start_shift,
                           std::int16_t end_shift) {
    code = nullptr;
    if (!Ok()) return;
    // A text ends at a zero byte and is cut at MaxTextLength (with a note): one that would be
    // cut goes through a text, so as to read as it always did.
    if (text.size() > static_cast<std::size_t>(MaxTextLength) ||
        text.find('\0') != std::string_view::npos) {
        CompileExpressionText(code, StringToText(text), start_shift, end_shift);
        return;
    }
    CompileExpressionSource(code, text, start_shift, end_shift);
}

}  // namespace quorin
