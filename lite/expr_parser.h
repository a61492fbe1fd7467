// The expression parser of the compute members: one expression over series becomes a postfix
// list of code nodes, with the lags it needs, its period references and the calls of the
// function table; a bad expression gives an error code and message.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lite/expr_scanner.h"

namespace lite {

enum NodeKind : std::uint8_t {
    NodeStart = 0,
    NodeInteger = 2,
    NodeDivide = 3,
    NodeEnd = 4,
    NodeRange = 5,
    NodeCall = 6,
    NodeRepeat = 7,
    NodeSubtract = 11,
    NodeNegate = 12,
    NodeReal = 13,
    NodePeriod = 14,
    NodeAggregate = 15,
    NodeAdd = 16,
    NodePower = 17,
    NodeSeries = 21,
    NodeMultiply = 23,
};

enum FunctionCode : std::int32_t {
    FnAbs = 1,
    FnCar,
    FnCarn,
    FnDiff,
    FnDiffya,
    FnDlog,
    FnDlogya,
    FnExp,
    FnLog,
    FnMax,
    FnMean,
    FnMedian,
    FnMin,
    FnMod,
    FnMovavg,
    FnPch,
    FnPchya,
    FnRandu,
    FnRound,
    FnSar,
    FnSarn,
    FnSpike,
    FnSqrt,
    FnStd,
    FnStep,
    FnSum,
    FnSum2,
    FnSwitch,
    FnVariance,
};

struct FunctionSpec {
    std::int32_t code = 0;
    std::int32_t first = 0;   // Car, Sar: N; Carn, Sarn: n; Movavg: n; aggregates: arguments
    std::int32_t second = 0;  // Carn, Sarn: N
};

struct CodeNode {
    NodeKind kind = NodeStart;
    std::int32_t integer = 0;     // integer constant
    double real = 0.0;            // real constant
    std::string first_period;     // single-period and period-range references
    std::string last_period;      // period-range reference
    std::int32_t function = 0;    // period-range reference: the function over it
    double cached = 1.0e15;       // period references and aggregates: not yet computed
    bool computed = false;        // ... until this is set by the evaluator's first use
    FunctionSpec spec;            // function call
    std::int32_t aggregate = -1;  // function call: index of its aggregate group node
    std::int32_t count = 0;       // repeat group
    std::int32_t first_lag = 0;
    std::int32_t step = 0;
    bool single_argument = false;     // aggregate group
    std::vector<double> values;       // aggregate group: the values over the compute range
    std::string bank, name, version;  // series reference
    std::int32_t lag = 0;
    std::int32_t slot = -1;

    // bank:name.version, upper case, without the empty parts.
    std::string FullName() const;
};

// 1 .. 29, or 0 for a name outside the table (without regard to case).
std::int32_t FunctionCodeOf(std::string_view name);
const char* FunctionName(std::int32_t code);
bool IsAggregate(std::int32_t code);
// The index of the end node of each repeat and aggregate group (-1 for other nodes).
std::vector<std::int32_t> GroupEnds(const std::vector<CodeNode>& code);
// The deepest the evaluator's stack goes while running the code: a repeat group leaves one
// value per run, a single-argument aggregate one slot, a call replaces its operands.
std::int64_t StackNeed(const std::vector<CodeNode>& code);

// Randu's value from the generator's integer 0 .. 32767: divided in real arithmetic, so
// that it spreads over 0 .. 1.
double RanduValue(std::int32_t generated);

class ExprParser {
  public:
    bool Parse(std::string_view text, std::int32_t frequency);
    std::int32_t ErrorCode() const { return error_; }
    const std::string& ErrorText() const { return error_text_; }
    const std::vector<CodeNode>& Code() const { return code_; }
    std::vector<CodeNode> TakeCode() { return std::move(code_); }
    std::int32_t MinLag() const { return min_lag_; }
    std::int32_t MaxLag() const { return max_lag_; }
    // Stack slots the code needs at its deepest while it runs.
    std::int32_t StackDepth() const { return depth_; }

    // Slots of the evaluator's stack; a longer need is refused when parsing.
    static constexpr std::int32_t StackSlots = 1024;
    static constexpr std::int32_t ErrorStackDepth = 8;

    static const char* ErrorMessage(std::int32_t code);

  private:
    void SetError(std::int32_t code);
    bool Expression();
    bool Product();
    bool Power();
    bool Primary();
    enum class Call { NotACall, Done, Failed };
    Call FunctionCall();
    bool Number();
    bool SeriesReference();
    void Append(CodeNode node) { code_.push_back(std::move(node)); }
    void Append(NodeKind kind);

    std::int32_t error_ = 0;
    std::string error_text_;
    std::int32_t low_ = 0;
    std::int32_t high_ = 0;
    ExprScanner scanner_;
    std::int32_t frequency_ = 0;
    std::int32_t min_lag_ = 0;
    std::int32_t max_lag_ = 0;
    bool any_lag_ = false;
    std::int32_t depth_ = 0;
    std::vector<CodeNode> code_;
};

}  // namespace lite
