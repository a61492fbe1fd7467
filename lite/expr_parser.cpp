// The expression parser: recursive descent into postfix code nodes, the lag bookkeeping of
// repeated arguments, and the function table with each function's argument rule.
#include "lite/expr_parser.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "lite/calendar.h"
#include "lite/comma_list.h"

namespace lite {

namespace {

// Turns expression text into a flat list of nodes in evaluation order, operands before operators,
// and refuses text whose evaluation would need too many stack slots. Parse resets the state and
// descends through Expression, Product, Power and Primary, which share one scanner, one growing
// node list and the first error recorded. Calls wrap their first argument in a group when the
// function needs lagged runs or a range of values, and widen the lag window while that argument is
// read. Once the whole text is accepted, StackNeed walks the finished list, so it relies on each
// group having been closed.
constexpr std::int32_t MaxArguments = 1000;
constexpr std::int32_t AnyCount = -1;

// Tells how a count written before the argument is treated: Optional falls back to 1 when none is
// found, Movavg makes it an error to leave it out.
enum class Lead { None, Optional, Movavg };
// Says how many lagged runs of the argument a function needs and how far apart they are. The Step
// kinds make two runs, one period, n periods or a year apart; CountN makes n runs one period
// apart.
enum class Repeat { None, StepOne, StepN, StepPerYear, CountN };

// One row of the function table. Rows must stand in the order of the FunctionCode values, because
// both the lookup by name and the lookup by code convert between a code and a row by adding or
// subtracting 1.
struct FunctionRule {
    const char* name;
    // A leading count is not included: Diff(4, X) has one argument here, and its 4 is read
    // separately.
    std::int32_t arguments;  // AnyCount: 1 .. 1000
    Lead lead;
    Repeat repeat;
};

// Indexed by function code - 1.
constexpr std::array<FunctionRule, 29> Functions{{
    {"Abs", 1, Lead::None, Repeat::None},
    {"Car", 1, Lead::None, Repeat::StepOne},
    {"Carn", 1, Lead::Optional, Repeat::StepN},
    {"Diff", 1, Lead::Optional, Repeat::StepN},
    {"Diffya", 1, Lead::None, Repeat::StepPerYear},
    {"Dlog", 1, Lead::Optional, Repeat::StepN},
    {"Dlogya", 1, Lead::None, Repeat::StepPerYear},
    {"Exp", 1, Lead::None, Repeat::None},
    {"Log", 1, Lead::None, Repeat::None},
    {"Max", AnyCount, Lead::None, Repeat::None},
    {"Mean", AnyCount, Lead::None, Repeat::None},
    {"Median", AnyCount, Lead::None, Repeat::None},
    {"Min", AnyCount, Lead::None, Repeat::None},
    {"Mod", 2, Lead::None, Repeat::None},
    {"Movavg", 1, Lead::Movavg, Repeat::CountN},
    {"Pch", 1, Lead::Optional, Repeat::StepN},
    {"Pchya", 1, Lead::None, Repeat::StepPerYear},
    {"Randu", 1, Lead::None, Repeat::None},
    {"Round", 1, Lead::None, Repeat::None},
    {"Sar", 1, Lead::None, Repeat::StepOne},
    {"Sarn", 1, Lead::Optional, Repeat::StepN},
    {"Spike", 2, Lead::None, Repeat::None},
    {"Sqrt", 1, Lead::None, Repeat::None},
    {"Std", AnyCount, Lead::None, Repeat::None},
    {"Step", 2, Lead::None, Repeat::None},
    {"Sum", AnyCount, Lead::None, Repeat::None},
    {"Sum2", AnyCount, Lead::None, Repeat::None},
    {"Switch", 3, Lead::None, Repeat::None},
    {"Variance", AnyCount, Lead::None, Repeat::None},
}};

// A digit run as a number, or -1 when it does not fit an int32.
std::int64_t DigitValue(std::string_view digits) {
    std::int64_t value = 0;
    for (char c : digits) {
        value = value * 10 + (c - '0');
        // Checked after every digit, so the 64-bit value can't overflow however long the run is.
        // 2147483648 already gives -1.
        if (value > 2147483647) return -1;
    }
    return value;
}

}  // namespace

std::string CodeNode::FullName() const {
    std::string full = bank.empty() ? name : bank + ":" + name;
    if (!version.empty()) full += "." + version;
    return UpperCase(full);
}

// Linear search; the code is the row number plus 1, which leaves 0 free to mean that the name is
// unknown.
std::int32_t FunctionCodeOf(std::string_view name) {
    for (std::size_t i = 0; i < Functions.size(); ++i) {
        if (EqualNoCase(name, Functions[i].name)) return static_cast<std::int32_t>(i + 1);
    }
    return 0;
}

const char* FunctionName(std::int32_t code) {
    return code >= 1 && code <= 29 ? Functions[static_cast<std::size_t>(code - 1)].name : "";
}

// These must be the same functions that have AnyCount in the table: FunctionCall uses this test to
// open the aggregate group and to store the argument count that WalkNeed later takes as the number
// of operands.
bool IsAggregate(std::int32_t code) {
    switch (code) {
        case FnMax:
        case FnMean:
        case FnMedian:
        case FnMin:
        case FnStd:
        case FnSum:
        case FnSum2:
        case FnVariance:
            return true;
        default:
            return false;
    }
}

std::vector<std::int32_t> GroupEnds(const std::vector<CodeNode>& code) {
    std::vector<std::int32_t> ends(code.size(), -1);
    // Groups nest, so an end node closes the group opened last. An end with nothing open is
    // ignored, and a group that is never closed keeps -1, which StackNeed tests for.
    std::vector<std::size_t> open;
    for (std::size_t i = 0; i < code.size(); ++i) {
        if (code[i].kind == NodeRepeat || code[i].kind == NodeAggregate) {
            open.push_back(i);
        } else if (code[i].kind == NodeEnd && !open.empty()) {
            ends[open.back()] = static_cast<std::int32_t>(i);
            open.pop_back();
        }
    }
    return ends;
}

namespace {

// Walks code[begin, end) from a stack of `depth` values; the depth after it, and the deepest
// seen in `peak`. 64-bit: a repeat count times a nested need may pass any int32.
std::int64_t WalkNeed(const std::vector<CodeNode>& code, const std::vector<std::int32_t>& ends,
                      std::size_t begin, std::size_t end, std::int64_t depth, std::int64_t& peak) {
    for (std::size_t i = begin; i < end; ++i) {
        const CodeNode& node = code[i];
        switch (node.kind) {
            case NodePeriod:
            case NodeRange:
                ++depth;
                // A period or range node and the series node after it produce a single value, so
                // the series is skipped to avoid counting two.
                if (i + 1 < end && code[i + 1].kind == NodeSeries) ++i;  // read with it
                break;
            case NodeInteger:
            case NodeReal:
            case NodeSeries:
                ++depth;
                break;
            case NodeAdd:
            case NodeSubtract:
            case NodeMultiply:
            case NodeDivide:
            case NodePower:
                --depth;
                break;
            case NodeRepeat: {
                const std::size_t close = static_cast<std::size_t>(ends[i]);
                // Each run leaves one value; the last run starts highest.
                std::int64_t inner_peak = 0;
                // A negative count is taken as no runs.
                const std::int64_t runs = std::max<std::int32_t>(node.count, 0);
                // The body is walked once from depth 0, whatever the count, and its peak is then
                // shifted to where the last run starts. For Movavg(3, X + Y) the body peaks at 2,
                // so from depth 0 the peak is 0 + 3 - 1 + 2 = 4, and three values remain for the
                // call to reduce to one.
                WalkNeed(code, ends, i + 1, close, 0, inner_peak);
                if (runs > 0) peak = std::max(peak, depth + runs - 1 + inner_peak);
                depth += runs;
                i = close;
                break;
            }
            case NodeAggregate:
                // With a single argument the body is measured on its own and the group leaves one
                // slot. With several arguments the nodes inside are counted in line like ordinary
                // operands, and the call removes them.
                if (node.single_argument) {
                    const std::size_t close = static_cast<std::size_t>(ends[i]);
                    std::int64_t inner_peak = 0;
                    WalkNeed(code, ends, i + 1, close, 0, inner_peak);
                    peak = std::max(peak, depth + inner_peak);
                    ++depth;
                    i = close;
                }
                break;
            case NodeCall: {
                const std::int32_t fn = node.spec.code;
                // Leaving here keeps the depth as it is: the group node has already added the one
                // slot that holds the result, so subtracting operands would count it twice.
                if (node.aggregate >= 0 &&
                    code[static_cast<std::size_t>(node.aggregate)].single_argument)
                    break;  // its value is already in the slot
                // The default of 1 suits functions that replace one value by another, such as Abs.
                // Functions with a two-run group take 2, matching the count that FunctionCall
                // gives the group.
                std::int64_t operands = 1;
                if (IsAggregate(fn))
                    operands = node.spec.first;
                else if (fn == FnMovavg)
                    operands = node.spec.first;
                else if (fn == FnMod || fn == FnSpike || fn == FnStep)
                    operands = 2;
                else if (fn == FnSwitch)
                    operands = 3;
                else if (fn == FnCar || fn == FnCarn || fn == FnDiff || fn == FnDiffya ||
                         fn == FnDlog || fn == FnDlogya || fn == FnPch || fn == FnPchya ||
                         fn == FnSar || fn == FnSarn)
                    operands = 2;
                depth -= operands - 1;
                break;
            }
            default:
                break;
        }
        peak = std::max(peak, depth);
    }
    return depth;
}

}  // namespace

std::int64_t StackNeed(const std::vector<CodeNode>& code) {
    const std::vector<std::int32_t> ends = GroupEnds(code);
    for (std::size_t i = 0; i < code.size(); ++i) {
        // WalkNeed uses the end index of a group without testing it, so a list with an open group
        // must be turned away first.
        if ((code[i].kind == NodeRepeat || code[i].kind == NodeAggregate) && ends[i] < 0)
            return 0;  // not a whole list: nothing to run
    }
    std::int64_t peak = 0;
    WalkNeed(code, ends, 0, code.size(), 0, peak);
    return peak;
}

double RanduValue(std::int32_t generated) {
    // The cast comes before the division; in integers every input from 0 to 32766 would give 0.
    return static_cast<double>(generated) / 32767.0;
}

const char* ExprParser::ErrorMessage(std::int32_t code) {
    switch (code) {
        case 1:
            return "Invalid number of arguments";
        case 2:
            return "Invalid character(s)";
        case 3:
            return "Invalid expression";
        case 4:
            return "Invalid term";
        case 5:
            return "Invalid function name";
        case 6:
            return "Invalid Movavg";
        case 7:
            return "Missing right parenthesis";
        case ErrorStackDepth:
            return "Expression too large to evaluate";
        default:
            return "Unknown error";
    }
}

// The first error wins. Inner steps report the precise cause, and the general codes set by their
// callers on the way out then have no effect.
void ExprParser::SetError(std::int32_t code) {
    if (error_ == 0) error_ = code;
}

void ExprParser::Append(NodeKind kind) {
    CodeNode node;
    node.kind = kind;
    code_.push_back(std::move(node));
}

// Parses one expression and returns whether it was accepted. The object can be used again, since
// all state is reset here. After a failure the node list is empty and the error text holds the
// message, a line break and the input from the scanner's position on, which is why the failing
// steps move the scanner back to the start of the offending term or name before they return.
bool ExprParser::Parse(std::string_view text, std::int32_t frequency) {
    error_ = 0;
    error_text_.clear();
    low_ = high_ = 0;
    min_lag_ = max_lag_ = 0;
    any_lag_ = false;
    frequency_ = frequency;
    depth_ = 0;
    code_.clear();
    Append(NodeStart);
    scanner_.Reset(text);
    if (!Expression()) {
        SetError(3);
    } else if (!scanner_.AtEnd()) {
        // A complete expression was read but text is left over, as with the closing parenthesis in
        // "X)".
        SetError(2);
    }
    if (error_ == 0) {
        // Measured only after a clean parse, when every group has its end node. The need is kept
        // in 64 bits until it has been compared, because a large Movavg count inside another may
        // exceed an int32.
        const std::int64_t need = StackNeed(code_);
        if (need > StackSlots) SetError(ErrorStackDepth);
        depth_ = static_cast<std::int32_t>(std::min<std::int64_t>(need, 2147483647));
    }
    if (error_ == 0) return true;
    error_text_ = std::string(ErrorMessage(error_)) + "\r\n" +
                  scanner_.Text().substr(std::min(scanner_.Position(), scanner_.Text().size()));
    code_.clear();
    return false;
}

// Reads products joined by + and -. Each operator node is added after its right operand, so X - Y
// - Z becomes X Y - Z - and groups from the left.
bool ExprParser::Expression() {
    bool negate = false;
    if (!scanner_.TakeChar('+')) negate = scanner_.TakeChar('-');
    if (!Product()) return false;
    // A leading minus applies to the whole first product, after any powers in it: -X ** 2 is -(X
    // ** 2), and -X * Y + Z becomes X Y * negate Z +.
    if (negate) Append(NodeNegate);
    for (;;) {
        if (scanner_.TakeChar('+')) {
            if (!Product()) return false;
            Append(NodeAdd);
        } else if (scanner_.TakeChar('-')) {
            if (!Product()) return false;
            Append(NodeSubtract);
        } else {
            return true;
        }
    }
}

bool ExprParser::Product() {
    if (!Power()) return false;
    for (;;) {
        const std::size_t at = scanner_.Position();
        // Tested before the single star, which would otherwise match the first half of "**".
        if (scanner_.TakeWord("**")) {  // left to Power
            scanner_.SetPosition(at);
            return true;
        }
        if (scanner_.TakeChar('*')) {
            if (!Power()) return false;
            Append(NodeMultiply);
        } else if (scanner_.TakeChar('/')) {
            if (!Power()) return false;
            Append(NodeDivide);
        } else {
            return true;
        }
    }
}

// Groups from the left: 2 ** 3 ** 2 becomes 2 3 ** 2 **, which is 64 and not 512. Operands come
// from Primary, which takes no sign, so a negative exponent has to be in parentheses.
bool ExprParser::Power() {
    if (!Primary()) return false;
    while (scanner_.TakeWord("**")) {
        if (!Primary()) return false;
        Append(NodePower);
    }
    return true;
}

// Tries a parenthesis, a function call, a number and a series in that order, going back to the
// same start before each new form. This works because a call that isn't one, a failed number and a
// failed series all leave the node list untouched.
bool ExprParser::Primary() {
    scanner_.SkipBlanks();
    const std::size_t start = scanner_.Position();
    if (scanner_.TakeChar('(')) {
        if (!Expression()) {
            SetError(3);
            return false;
        }
        if (!scanner_.TakeChar(')')) {
            SetError(7);
            return false;
        }
        return true;
    }
    const Call call = FunctionCall();
    if (call == Call::Done) return true;
    // A failed call ends the search, so that its error isn't replaced by an attempt to read the
    // same text as a number or series.
    if (call == Call::Failed || error_ != 0) return false;
    scanner_.SetPosition(start);
    if (Number()) return true;
    scanner_.SetPosition(start);
    if (error_ == 0 && SeriesReference()) return true;
    if (error_ == 0) {
        scanner_.SetPosition(start);
        SetError(4);
    }
    return false;
}

// Reads a call and appends its nodes: the first argument, in a group if the function needs one,
// then further arguments, then the call node. NotACall may leave the scanner moved, and Primary
// moves it back. A valid name followed by a parenthesis is taken as a call, so an unknown one is
// an error and not a series.
ExprParser::Call ExprParser::FunctionCall() {
    scanner_.SkipBlanks();
    const std::size_t name_at = scanner_.Position();
    const std::string name = scanner_.ReadName();
    if (!IsValidExprName(name) || !scanner_.TakeChar('(')) return Call::NotACall;
    const std::int32_t code = FunctionCodeOf(name);
    if (code == 0) {
        scanner_.SetPosition(name_at);
        SetError(5);
        return Call::Failed;
    }
    const FunctionRule& rule = Functions[static_cast<std::size_t>(code - 1)];
    const std::int32_t per_year = PeriodsPerYear(frequency_);

    // The leading count "n,".
    std::int32_t n = 1;
    if (rule.lead != Lead::None) {
        const std::size_t at = scanner_.Position();
        bool negative = false;
        if (rule.lead == Lead::Movavg) {
            // A minus is read here only so that it can be refused with the Movavg error below; a
            // plus is accepted.
            if (!scanner_.TakeChar('+')) negative = scanner_.TakeChar('-');
        }
        const std::string digits = scanner_.ReadDigits();
        const std::int64_t value = digits.empty() ? -1 : DigitValue(digits);
        const bool counted = value >= 0 && scanner_.TakeChar(',');
        if (rule.lead == Lead::Movavg) {
            if (!counted || negative || value < 1) {
                SetError(6);
                return Call::Failed;
            }
            n = static_cast<std::int32_t>(value);
        } else if (counted && value >= 1) {
            n = static_cast<std::int32_t>(value);
        } else {
            // What was read is not a usable count, so it is put back and read as the argument.
            // Diff(4) is the difference of the constant 4, while Diff(0, X) ends up with two
            // arguments and fails the count check.
            scanner_.SetPosition(at);
        }
    }

    CodeNode wrapper;
    switch (rule.repeat) {
        case Repeat::None:
            break;
        case Repeat::StepOne:
            wrapper.count = 2, wrapper.step = 1;
            break;
        case Repeat::StepN:
            wrapper.count = 2, wrapper.step = n;
            break;
        case Repeat::StepPerYear:
            wrapper.count = 2, wrapper.step = per_year;
            break;
        case Repeat::CountN:
            wrapper.count = n, wrapper.step = 1;
            break;
    }
    const bool repeats = rule.repeat != Repeat::None;
    const bool aggregate = IsAggregate(code);
    // Marks where this call's nodes begin, so that the search for ranges below doesn't touch those
    // of earlier terms.
    const std::size_t call_start = code_.size();
    std::int32_t aggregate_node = -1;

    std::int32_t arguments = 0;
    for (;;) {
        // The widened window is valid only inside the first argument's group; it is put back
        // afterwards so that later terms don't inherit the extra reach.
        const std::int32_t saved_low = low_;
        const std::int32_t saved_high = high_;
        if (arguments == 0 && repeats) {
            wrapper.kind = NodeRepeat;
            wrapper.first_lag = 0;
            Append(wrapper);
            // The oldest run lies (count - 1) * step periods back: 4 for Diff(4, X), 2 for
            // Movavg(3, Y). Nested groups add up, so Diff(Movavg(3, Y)) reaches 1 + 2 = 3. The sum
            // is made in 64 bits and capped to fit high_.
            const std::int64_t reach = static_cast<std::int64_t>(wrapper.count - 1) * wrapper.step;
            high_ = static_cast<std::int32_t>(std::min<std::int64_t>(high_ + reach, 2147483647));
        } else if (arguments == 0 && aggregate) {
            aggregate_node = static_cast<std::int32_t>(code_.size());
            // The group is opened before the number of arguments is known. Whether it holds a
            // single argument can be recorded only after the closing parenthesis.
            Append(NodeAggregate);
        }
        if (!Expression()) return Call::Failed;
        if (arguments == 0 && (repeats || aggregate)) {
            Append(NodeEnd);
            low_ = saved_low;
            high_ = saved_high;
        }
        ++arguments;
        if (scanner_.TakeChar(')')) break;
        if (scanner_.TakeChar(',')) {
            // One comma before the closing parenthesis is accepted and adds no argument, so Max(X,
            // Y,) has two.
            if (scanner_.TakeChar(')')) break;
            continue;
        }
        SetError(7);
        return Call::Failed;
    }
    const bool count_ok =
        rule.arguments == AnyCount ? arguments <= MaxArguments : arguments == rule.arguments;
    if (!count_ok) {
        scanner_.SetPosition(name_at);
        SetError(1);
        return Call::Failed;
    }
    if (aggregate && arguments == 1)
        code_[static_cast<std::size_t>(aggregate_node)].single_argument = true;

    for (std::size_t i = call_start; i < code_.size(); ++i) {
        CodeNode& node = code_[i];
        // A range node with function 0 has not been claimed yet. Ranges inside an inner aggregate
        // already carry its code and are passed over.
        if (node.kind != NodeRange || node.function != 0) continue;
        if (aggregate && arguments == 1) {
            // The aggregate over the period range stands in for the call.
            node.function = code;
            // Clearing the flag makes WalkNeed count the group's content in line. No call node is
            // added in this case: Sum(X[2001Q1-2001Q4]) yields the group, the range carrying Sum's
            // code, the series and the end.
            code_[static_cast<std::size_t>(aggregate_node)].single_argument = false;
            return Call::Done;
        }
        scanner_.SetPosition(name_at);
        // A range is accepted only as part of an aggregate's single argument, so
        // Abs(X[2001Q1-2001Q4]) ends here.
        SetError(1);
        return Call::Failed;
    }

    CodeNode call;
    call.kind = NodeCall;
    call.spec.code = code;
    // This is an index into the whole node list, so nodes must not be inserted or removed before
    // the group once the call refers to it. It is -1 for functions that aren't aggregates.
    call.aggregate = aggregate_node;
    switch (code) {
        case FnCar:
        case FnSar:
            call.spec.first = per_year;
            break;
        case FnCarn:
        case FnSarn:
            call.spec.first = n, call.spec.second = per_year;
            break;
        case FnMovavg:
            call.spec.first = n;
            break;
        default:
            if (aggregate) call.spec.first = arguments;
            break;
    }
    Append(std::move(call));
    return Call::Done;
}

// Reads an integer or a real. Nodes are appended only on success, so Primary can go on to try a
// series. An exponent is recognised only after a decimal point: 1.0E5 is a number, while 1E5 is
// read as one word that isn't all digits and is rejected here.
bool ExprParser::Number() {
    const std::string whole = scanner_.ReadName();
    if (!whole.empty() && !IsAllDigits(whole)) return false;
    const std::size_t after_whole = scanner_.Position();
    if (scanner_.Peek() != '.') {
        if (whole.empty()) return false;
        const std::int64_t value = DigitValue(whole);
        CodeNode node;
        if (value >= 0) {
            node.kind = NodeInteger;
            node.integer = static_cast<std::int32_t>(value);
        } else {
            node.kind = NodeReal;
            // Whole numbers too large for an int32 become reals: 3000000000 is kept as 3e9.
            node.real = std::strtod(whole.c_str(), nullptr);
        }
        Append(std::move(node));
        return true;
    }
    scanner_.Advance();
    const std::string fraction = scanner_.ReadDigits();
    if (whole.empty() && fraction.empty()) {
        scanner_.SetPosition(after_whole);
        return false;
    }
    double value = std::strtod((whole + "." + fraction).c_str(), nullptr);
    const std::size_t before_exponent = scanner_.Position();
    if (scanner_.Peek() == 'E' || scanner_.Peek() == 'e') {
        scanner_.Advance();
        bool negative = false;
        if (scanner_.Peek() == '+' || scanner_.Peek() == '-') {
            negative = scanner_.Peek() == '-';
            scanner_.Advance();
        }
        const std::string digits = scanner_.ReadName();
        if (IsAllDigits(digits)) {
            // An exponent too large for an int32 comes back as -1, which the loop treats as having
            // no limit of its own; the cap of 400 or a value of zero then stops it.
            const std::int64_t exponent = DigitValue(digits);
            // Once per unit, but no further than the value can still change.
            for (std::int64_t i = 0; (exponent < 0 || i < exponent) && i < 400 && value != 0.0;
                 ++i) {
                // Scaling goes one power of ten at a time, so 2.5E3 is 2.5 times 10 three times.
                // Rounding happens at each step, and converting the whole text at once could
                // differ in the last digits.
                value *= negative ? 0.1 : 10.0;
            }
        } else {
            // No digits follow the E, so it is left unread and the number ends before it.
            scanner_.SetPosition(before_exponent);
        }
    }
    CodeNode node;
    node.kind = NodeReal;
    node.real = value;
    Append(std::move(node));
    return true;
}

// Reads an optional bank, a name, an optional version and an optional lag or period. Once a period
// node has been appended nothing below can fail, so a rejected reference leaves no stray node
// behind.
bool ExprParser::SeriesReference() {
    CodeNode series;
    series.kind = NodeSeries;
    scanner_.SkipBlanks();
    const std::size_t start = scanner_.Position();
    std::string word = scanner_.ReadName();
    if (IsValidExprName(word) && scanner_.Peek() == ':') {
        series.bank = word;
        scanner_.Advance();
        if (!IsNameChar(scanner_.Peek())) return false;
    } else {
        // The word was not a bank, so it is read again as the series name.
        scanner_.SetPosition(start);
    }
    series.name = scanner_.ReadName();
    if (!IsValidExprName(series.name)) return false;
    if (scanner_.Peek() == '.') {
        const std::size_t dot = scanner_.Position();
        scanner_.Advance();
        if (IsNameChar(scanner_.Peek())) {
            const std::string version = scanner_.ReadName();
            if (IsValidExprName(version)) {
                series.version = version;
            } else {
                // The dot is put back because it may introduce a lag, which is read further down.
                scanner_.SetPosition(dot);
            }
        } else {
            scanner_.SetPosition(dot);
        }
    }

    // Reads an optional sign and digits. The test for -1, meaning no digits or too large a number,
    // comes before the sign is applied, so a written -1 isn't mistaken for a failure.
    auto signed_number = [this](std::int64_t& value) {
        bool negative = false;
        if (scanner_.TakeChar('+')) {
        } else if (scanner_.TakeChar('-')) {
            negative = true;
        }
        const std::string digits = scanner_.ReadDigits();
        value = digits.empty() ? -1 : DigitValue(digits);
        if (value < 0) return false;
        if (negative) value = -value;
        return true;
    };

    std::int64_t lag = 0;
    const std::size_t after_name = scanner_.Position();
    if (scanner_.TakeChar('[')) {
        scanner_.SkipBlanks();
        // A sign after the bracket means a relative shift; anything else is the text of a fixed
        // period or range, stored as written and not checked here.
        if (scanner_.Peek() != '+' && scanner_.Peek() != '-') {
            const std::string text = scanner_.ReadToDelimiter(']');
            if (text.empty()) return false;
            CodeNode period;
            // The first dash splits a range: "2001Q1-2001Q4" gives 2001Q1 and 2001Q4.
            const std::size_t dash = text.find('-', 1);
            if (dash == std::string::npos) {
                period.kind = NodePeriod;
                period.first_period = text;
            } else {
                period.kind = NodeRange;
                period.first_period = TrimBlanks(text.substr(0, dash));
                period.last_period = TrimBlanks(text.substr(dash + 1));
            }
            // The period node must come directly before its series node, since WalkNeed counts the
            // two as one value only in that order.
            Append(std::move(period));
        } else {
            std::int64_t number = 0;
            if (!signed_number(number) || !scanner_.TakeChar(']')) return false;
            // Lags count backwards, so the written sign is reversed: X[-1] has lag 1 and X[+1] has
            // lag -1. Braces work the same way, but the dot form below gives the lag directly, so
            // X.Q.1 also has lag 1.
            lag = -number;
        }
    } else if (scanner_.TakeChar('{')) {
        std::int64_t number = 0;
        if (!signed_number(number) || !scanner_.TakeChar('}')) return false;
        lag = -number;
    } else if (scanner_.Peek() == '.') {
        scanner_.Advance();
        const std::string digits = scanner_.ReadName();
        if (!IsAllDigits(digits) || DigitValue(digits) < 0) return false;
        lag = DigitValue(digits);
    } else {
        scanner_.SetPosition(after_name);
    }
    series.lag = static_cast<std::int32_t>(lag);
    // The reach of the enclosing groups is added to the series' own lag: in Diff(4, X[-1]) the lag
    // is 1 and high_ is 4, so the window runs from 1 to 5. The node itself keeps only its own lag
    // of 1.
    const std::int64_t low = lag + low_;
    const std::int64_t high = lag + high_;
    auto clamp = [](std::int64_t v) {
        return static_cast<std::int32_t>(
            std::max<std::int64_t>(-2147483647, std::min<std::int64_t>(v, 2147483647)));
    };
    // The first series sets both limits instead of being compared with the initial zeros; X[-3]
    // alone gives 3 to 3, not 0 to 3.
    if (!any_lag_ || clamp(low) < min_lag_) min_lag_ = clamp(low);
    if (!any_lag_ || clamp(high) > max_lag_) max_lag_ = clamp(high);
    any_lag_ = true;
    Append(std::move(series));
    return true;
}

}  // namespace lite
