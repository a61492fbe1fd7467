// The expression compiler: reads an expression from the scanner and turns it into a postfix
// list of nodes ending in an end node, entering every series and matrix it names into the
// target memory with the lags at which it is used. Owns the node layouts, the three places
// nodes can live, the model symbol list and the FUNCTION objects loaded for the command.
// Evaluation is kernel/evaluator.h; the built-in functions are kernel/function_table.h.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string_view>
#include <type_traits>

#include "kernel/engine_types.h"
#include "kernel/function_table.h"
#include "kernel/scanner.h"
#include "kernel/texts.h"

namespace quorin {

struct target_node;
struct series_type;
struct loaded_function_type;
struct model_symbol_type;

// Node kinds.
enum ExprKind : std::uint8_t {
    ExprRepush = 0,       // the right operand of the comparison just made, again
    ExprInteger = 2,      // constant written as an integer
    ExprReal = 3,         // constant
    ExprFixedPeriod = 4,  // series at one fixed period
    ExprFixedRange = 5,   // series over a fixed period range
    ExprSeries = 6,       // series at the current period
    ExprLagged = 8,       // series at the current period minus a lag
    ExprMatrix = 9,       // matrix element
    ExprSymbol = 14,      // model symbol at the current period
    ExprSymbolLag = 15,   // model symbol with a lag
    ExprAdd = 20,
    ExprSubtract = 21,
    ExprMultiply = 22,
    ExprDivide = 23,
    ExprPower = 24,
    ExprNegate = 29,
    ExprAnd = 30,
    ExprOr = 31,
    ExprNot = 32,
    ExprLess = 33,
    ExprGreater = 34,
    ExprLessEqual = 35,
    ExprGreaterEqual = 36,
    ExprNotEqual = 37,
    ExprEqual = 38,
    ExprFunction = 39,     // built-in function
    ExprCall = 40,         // call of a user FUNCTION object
    ExprArgument = 41,     // FUNCTION head, or an argument reference inside its code
    ExprLoop = 42,         // run the following sub-list several times, shifting the period
    ExprRange = 43,        // period-range head of a financial function
    ExprLoopEnd = 44,      // end of a sub-list
    ExprForecastEnd = 45,  // end of a FORECAST expression
    ExprResult = 46,       // the result value passed in to the evaluation
    ExprEnd = 52,
    ExprFolded = 53,  // constant result folded into the list
    ExprThen = 57,
    ExprElse = 58,
};

// ---- Nodes ------------------------------------------------------------------------------
//
// Every node starts with this head; the operands of its kind follow in one of the records
// below, whose first member is the head (so a head pointer converts to its record). In code
// memory and the fixed symbol block a node is preceded by a link word to its successor; in a
// compressed block nodes are packed without links and the successor follows in memory.
// NextExprNode hides the difference.
struct alignas(8) expr_node_type {
    std::uint8_t kind = ExprEnd;
    std::uint8_t function = 0;  // kind 39: the function code
    std::uint8_t packed = 0;    // 1: lives in a compressed block
    std::uint8_t flag = 0;      // 39: MISSING closing node; 43: the range depends on the period;
                                // 39 FORECAST: a start date was given
    std::int16_t count = 0;     // 39: values the function takes from the stack
    std::int16_t spare = 0;
};

struct expr_constant_node {  // 2, 3
    expr_node_type head;
    double value = 0.0;
};

struct expr_folded_node {  // 53
    expr_node_type head;
    double value = 0.0;
    expr_node_type* after = nullptr;  // the node after the folded function
};

struct expr_series_node {  // 4, 5, 6, 8, 9
    expr_node_type head;
    std::int16_t lag = 0;  // 8: periods back (negative: ahead)
    std::int16_t row = 0;  // 9
    std::int16_t column = 0;
    std::int16_t spare = 0;
    std::int32_t first = 0;  // 4, 5: the fixed periods
    std::int32_t last = 0;
    // Bound (6, 8): the value of period t is record value t + index_base when that index
    // lies in 0 .. held - 1.
    std::int32_t index_base = 0;
    std::int32_t held = 0;
    target_node* target = nullptr;
    series_type* record = nullptr;  // bound pool record
};

struct expr_forecast_node {  // 39 with FORECAST; a plain series reference once carried out
    expr_series_node series;
    std::int32_t start = 0;  // first forecast period (the given date's)
    std::int32_t end = 0;    // last forecast period; 0 until the expression's range is known
    expr_node_type* finish = nullptr;  // the end node (45) of the FORECAST expression
    std::int32_t carried = 0;          // 1 once the forecast series has been made
    std::int32_t spare = 0;
};

struct expr_symbol_node {  // 14, 15
    expr_node_type head;
    std::int16_t lag = 0;
    std::int16_t spare[3] = {};
    model_symbol_type* symbol = nullptr;
};

struct expr_function_node {  // 39 (all but FORECAST and the date functions)
    expr_node_type head;
    std::int32_t first = 0;  // PERIOD: first period; AFTER, BEFORE, STEP: the period; SPIKE: year
    std::int32_t last = 0;   // PERIOD: last period; SPIKE: period within the year
    double real = 0.0;       // ZCAR, ZSAR, CARN, SARN: the exponent; YTD: periods per year
    expr_node_type* partner = nullptr;  // loop head of ZCAR..SARN; range head of financials
};

struct expr_date_node {  // 39 with DATEWDAY, DATEYEAR, DATEMONTH, DATEDAY
    expr_node_type head;
    period_date_type date;
};

struct expr_call_node {  // 40
    expr_node_type head;
    target_node* target = nullptr;
    loaded_function_type* function = nullptr;
};

struct expr_argument_node {  // 41
    expr_node_type head;
    std::int16_t arguments = 0;  // head: argument count
    std::int16_t values = 0;     // head: stack values the arguments occupy
    std::int16_t distance = 0;   // reference: distance below the last argument value
    std::int16_t spare = 0;
};

// A loop's `year_to_date` runs the body only for the periods of the current year so far and
// pushes NA for the rest: the earlier year's values are never read, so a missing one there
// cannot make the year-to-date figure missing.
struct expr_loop_node {  // 42
    expr_node_type head;
    std::int16_t count = 0;
    std::int16_t start = 0;
    std::int16_t step = 0;
    std::int16_t year_to_date = 0;
};

inline constexpr int MaxFinancialArguments = 5;

struct expr_range_node {  // 43; becomes 53 when its result is folded
    expr_folded_node folded;
    std::int32_t first = 0;  // the PERIOD
    std::int32_t last = 0;
    std::array<std::int16_t, MaxFinancialArguments> slots{};  // temporary series, 0 none
    std::uint8_t computed = 0;
    expr_node_type* function = nullptr;  // the function node after the arguments
};

struct expr_jump_node {  // 57, 58
    expr_node_type head;
    expr_node_type* target = nullptr;
};

template <class T>
inline constexpr bool IsExprNodeRecord = std::is_standard_layout_v<T> && alignof(T) <= 8 &&
                                         sizeof(T) % 8 == 0;

// The record of a node whose kind says it is one.
template <class T>
T& NodeAs(expr_node_type* node) {
    static_assert(IsExprNodeRecord<T>);
    return *reinterpret_cast<T*>(node);
}
template <class T>
const T& NodeAs(const expr_node_type* node) {
    static_assert(IsExprNodeRecord<T>);
    return *reinterpret_cast<const T*>(node);
}

// ---- Model symbols and loaded FUNCTION objects ------------------------------------------

struct model_symbol_type {
    model_symbol_type* next = nullptr;
    std::array<std::uint8_t, 16> key{};  // name and the series type byte
    std::uint8_t read = 1;               // and-merged over the references
    std::uint8_t kind = 0;
    std::int16_t lag_low = 8000;
    std::int16_t lag_high = -8000;
    std::int32_t current_index = 0;  // filled by the model compiler
    std::int32_t past_index = 0;
};

// A FUNCTION object's code, read once per command. Lives in code memory.
struct loaded_function_type {
    loaded_function_type* next = nullptr;
    target_node* target = nullptr;
    expr_node_type* code = nullptr;  // starts with the head node (41)
    std::int16_t arguments = 0;
    std::int16_t values = 0;
    std::int16_t* loops = nullptr;  // count, start and step per argument
};

// ---- Unit state -------------------------------------------------------------------------

// Orders symbol keys bytewise, as two 64-bit words: a lookup makes some twenty comparisons.
struct symbol_key_less {
    bool operator()(const std::array<std::uint8_t, 16>& a,
                    const std::array<std::uint8_t, 16>& b) const {
        const std::uint64_t a0 = OrderedWord(a.data());
        const std::uint64_t b0 = OrderedWord(b.data());
        return a0 != b0 ? a0 < b0 : OrderedWord(a.data() + 8) < OrderedWord(b.data() + 8);
    }
};

// What a command that is interrupted by control commands keeps of the compiler.
struct expression_context_type {
    loaded_function_type* list_head_a = nullptr;  // FUNCTION objects loaded this command
    model_symbol_type* list_head_b = nullptr;     // model symbols, sorted by key
    // The same symbols by key, so that a model of thousands of variables is not walked
    // from the head for every name.
    std::map<std::array<std::uint8_t, 16>, model_symbol_type*, symbol_key_less> symbol_index;
    std::uint8_t mode = 0;  // CompileMode
};

enum CompileMode : std::uint8_t { CompileDefault = 0, CompileModel = 1 };
enum ExprPlace : std::uint8_t { PlaceCodeMemory = 0, PlaceFixedBlock = 1, PlaceCompressed = 2 };

inline constexpr std::uint32_t FixedSymbolBlockSize = 16384;
inline constexpr std::int32_t DefaultG_MAX = 0;

struct expression_unit_type {
    expression_context_type context;
    bool new_command = false;  // set before every command
    std::uint8_t place = PlaceCodeMemory;
    expr_node_type* last_node = nullptr;   // of the list being built
    expr_node_type* list_first = nullptr;  // its first node
    // THEN and ELSE nodes waiting for the node after their branch, chained through their
    // targets; the next node allocated resolves them.
    expr_jump_node* pending_jumps = nullptr;
    std::int32_t node_count = 0;
    std::int32_t list_count = 0;
    std::int32_t G_MAX = DefaultG_MAX;  // CALCULATE: missing values a range may push
    bool function_definition = false;   // compiling the body of a FUNCTION object
    TokenKindSet allowed = 0;           // tokens that may begin an expression option
    std::int32_t symbol_counter = 0;
    // Fixed symbol block: bytes used (with link words), and what the same nodes need packed.
    alignas(8) std::array<std::byte, FixedSymbolBlockSize> fixed_block{};
    std::uint32_t fixed_used = 0;
    std::uint32_t measured = 0;
    // Compressed block, taken from code memory when that place is chosen.
    std::byte* packed_block = nullptr;
    std::uint32_t packed_size = 0;
    std::uint32_t packed_used = 0;
};
extern expression_unit_type Expressions;

void InitExpressions();

// Chooses where the next nodes go. The fixed block starts empty and measures what it holds;
// a compressed block is then taken from code memory of that measured size (plus 16 bytes).
void SetExpressionPlace(std::uint8_t place);
void SetCompileMode(std::uint8_t mode);

// Compiles one expression option at the current token. The shifts are added to every lag
// the expression records (the caller's own lead and lag of the whole expression). Reports
// NULL for an empty expression, BADEXPRS for an option that is no expression; code is
// nullptr after any failure. A quoted text after the expression comes back in quoted (not
// under GRAPH, and not looked at for ADD, DROP, EQUATION, EXEC and METRIC).
void ReadExpressionOption(const Key8& key, expr_node_type*& code, text_type& quoted,
                          std::int16_t end_shift, std::int16_t start_shift);
// Compiles the expression held in a text, leaving the scanner as it was. A text that is
// empty or holds "!" reports NULL.
void CompileExpressionText(expr_node_type*& code, text_type text, std::int16_t start_shift,
                           std::int16_t end_shift);
// The same for characters held in a string, without making a text of them first.
void CompileExpressionText(expr_node_type*& code, std::string_view text, std::int16_t start_shift,
                           std::int16_t end_shift);

// Takes a node of the kind's size from the current place and appends it to the list being
// built. AllocExprList does the same for the heads and ends of sub-lists.
void AllocExprNode(expr_node_type*& node, std::uint8_t kind, std::uint8_t function);
void AllocExprList(expr_node_type*& node, std::uint8_t kind);
// Bytes of a node of this kind (and function code), without its link word.
std::uint32_t ExprNodeSize(std::uint8_t kind, std::uint8_t function);
// The node after this one; nullptr after an end node of a list that has no successor.
expr_node_type* NextExprNode(const expr_node_type* node);

// Forgets the model symbols (their memory goes with the code memory).
void ClearModelSymbols();
// Finds or enters a model symbol; the read flag is and-merged.
void AddSymbolName(const Name16& name, std::uint8_t kind, bool read, model_symbol_type*& entry);

// The port through which a call of a user function reaches its FUNCTION object, which the
// banks hold a floor up: storage fills it at start-up. The loader locates and reads the object
// (once per command), making its series targets of the command; nullptr on failure, after an
// error. Until it is filled no FUNCTION object is found (CANTFIND).
using function_loader_type = std::function<loaded_function_type*(
    const Name16& bank, const Name16& name, const Name16& version)>;
void SetFunctionLoader(function_loader_type loader);

// The CALCULATE class defaults.
void CalculateDefaults();

// ---- Shared by the expression units -----------------------------------------------------

// The list being built, put aside while another list (a FUNCTION body) is built.
struct node_list_state {
    expr_node_type* last_node = nullptr;
    expr_node_type* list_first = nullptr;
    expr_jump_node* pending_jumps = nullptr;
};
void BeginNodeList(node_list_state& saved);
// The first node of the list just built; the one put aside becomes current again.
expr_node_type* EndNodeList(const node_list_state& saved);
// The jump node's target becomes the next node allocated.
void DeferJump(expr_node_type* jump);
// Forgets the previous command's loaded functions and symbols on the first compile of a
// command.
void StartCommandCompile();
// Compiles an expression at the current token (relational operators on), leaving the token
// after it current. nullptr after a failure.
expr_node_type* CompileExpression(std::int32_t start_shift, std::int32_t end_shift);
void WidenTargetLags(target_node& target, std::int32_t low, std::int32_t high);
void WidenSymbolLags(model_symbol_type& symbol, std::int32_t low, std::int32_t high);
// Lags that bring the fixed periods first..last into the PERIOD window of the loader.
void WidenFixedPeriodLags(target_node& target, std::int32_t first, std::int32_t last);

}  // namespace quorin
