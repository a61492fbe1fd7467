// The compute engine: list expansion, parsing and series collection, the one load per series,
// and the stack evaluation with its aggregates. The per-period loop allocates nothing; period
// references and range aggregates are read once and kept in their nodes for the call.
#include "lite/compute_engine.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "lite/calendar.h"
#include "lite/comma_list.h"

namespace lite {

namespace {

constexpr double NA = MissingValue;

// Zero counts as positive, so a product with the sign never collapses to zero.
double Sign(double v) {
    return v < 0 ? -1.0 : 1.0;
}

// Halves away from zero.
std::int64_t RoundWhole(double v) {
    // The clamp comes first because llround has no defined result for a value outside the 64-bit
    // range.
    return static_cast<std::int64_t>(std::llround(std::clamp(v, -9.0e15, 9.0e15)));
}

// Appends the items of one list to expanded and calls itself for a list named inside it. The chain
// holds the upper-cased names of the lists open on the current path, which serves both the cycle
// test and the depth test. On failure the chain and expanded are left half filled; ExpandList
// discards them.
bool Expand(std::string_view list, DataSource& source, std::vector<std::string>& chain,
            std::string& expanded, std::string& error) {
    const std::int32_t count = ListCount(list);
    for (std::int32_t i = 0; i < count; ++i) {
        const std::string item = ListItem(list, i);
        if (item.empty()) continue;
        if (item.size() > 1 && item[0] == '#') {
            const std::string name = item.substr(1);
            const std::string text = source.ListText(name);
            // A name whose list has no text is not an error: the item falls through and is kept as
            // written, with its #. A lone # is kept the same way.
            if (!TrimBlanks(text).empty()) {
                // Names are compared in upper case, so a cycle is found even when its lists spell
                // each other differently.
                const std::string key = UpperCase(name);
                if (std::find(chain.begin(), chain.end(), key) != chain.end()) {
                    error = "List " + item + " names itself";
                    return false;
                }
                // The cycle test runs before this one, so a list that reaches itself is reported
                // as a cycle and not as excessive depth. With ten names in the chain, an eleventh
                // list is refused.
                if (static_cast<std::int32_t>(chain.size()) >= MaxListDepth) {
                    error = "List " + item + " is nested more than " +
                            std::to_string(MaxListDepth) + " levels deep";
                    return false;
                }
                chain.push_back(key);
                if (!Expand(text, source, chain, expanded, error)) return false;
                // Taking the name off again lets the same list appear twice side by side; it is
                // refused only while it is still being expanded.
                chain.pop_back();
                continue;
            }
        }
        if (!expanded.empty()) expanded += ',';
        expanded += item;
    }
    return true;
}

}  // namespace

double CentredSumOfSquares(std::span<const double> present) {
    if (present.empty()) return 0.0;
    double sum = 0.0;
    for (double v : present)
        sum += v;
    const double mean = sum / static_cast<double>(present.size());
    double squares = 0.0;
    double residue = 0.0;  // rounding of the mean, taken back out
    for (double v : present) {
        const double d = v - mean;
        squares += d * d;
        residue += d;
    }
    // The deviations would add up to zero with an exact mean. A mean that is off by e leaves a
    // residue of n*e and makes the squares too large by n*e*e, which is residue * residue / n, the
    // amount subtracted here.
    return squares - residue * residue / static_cast<double>(present.size());
}

// The present values are copied out first, so the sort for the median works on the copy and leaves
// the caller's stack or node values in their order.
double AggregateOf(std::int32_t code, std::span<const double> values) {
    std::vector<double> present;
    present.reserve(values.size());
    for (double v : values)
        if (!IsMissing(v)) present.push_back(v);
    // The cases below rely on this return: they dereference max_element, divide by n and index the
    // middle without testing for an empty list.
    if (present.empty()) return NA;
    const double n = static_cast<double>(present.size());
    switch (code) {
        case FnMax:
            return *std::max_element(present.begin(), present.end());
        case FnMin:
            return *std::min_element(present.begin(), present.end());
        case FnSum:
        case FnMean: {
            double sum = 0.0;
            for (double v : present)
                sum += v;
            return code == FnSum ? sum : sum / n;
        }
        case FnSum2: {
            double sum = 0.0;
            for (double v : present)
                sum += v * v;
            return sum;
        }
        case FnMedian: {
            std::sort(present.begin(), present.end());
            // With 1, 2, 3, 4 mid is 2, and the values at positions 1 and 2 average to 2.5. An odd
            // count takes the middle value itself.
            const std::size_t mid = present.size() / 2;
            return present.size() % 2 ? present[mid] : (present[mid - 1] + present[mid]) / 2.0;
        }
        // The standard deviation divides by n - 1 and the variance below by n. Four values with a
        // centred sum of 2.75 give sqrt(2.75 / 3), about 0.957, but a variance of 0.6875. A single
        // value gives 0 here instead of a division by zero.
        case FnStd:
            return present.size() == 1 ? 0.0 : std::sqrt(CentredSumOfSquares(present) / (n - 1));
        case FnVariance:
            return CentredSumOfSquares(present) / n;
        default:
            return NA;
    }
}

bool ExpandList(std::string_view list, DataSource& source, std::string& expanded,
                std::string& error) {
    // The output is cleared before the list is read, so the list must not be a view into expanded;
    // ParseAll makes a copy for this reason.
    expanded.clear();
    error.clear();
    std::vector<std::string> chain;
    if (Expand(list, source, chain, expanded, error)) return true;
    expanded.clear();
    return false;
}

// ---- ComputeEngine -----------------------------------------------------------------------

void ComputeEngine::Clear() {
    block_.clear();
    width_ = 0;
    series_.clear();
    results_.clear();
    has_results_ = false;
    expanded_.clear();
    items_.clear();
    error_ = 0;
    error_text_.clear();
    start_ = end_ = 0;
    max_lag_ = min_lag_ = 0;
    frequency_ = 0;
    expressions_.clear();
    // The stack keeps its storage and old contents; resetting the top is enough, because slots
    // above it are written before they are read. Dropping the expressions above also drops the
    // values cached in their nodes.
    top_ = -1;
}

// Keeps the first error and ignores later ones until Clear. It always returns false, so a caller
// can record the error and leave in one statement.
bool ComputeEngine::Fail(std::int32_t code, std::string text) {
    if (error_ == 0) {
        error_ = code;
        error_text_ = std::move(text);
    }
    return false;
}

// Returns the position of the name in series_, adding it when no entry matches regardless of case.
// That position is also the row of the series in block_, so entries must not be reordered once
// slots have been handed out.
std::int32_t ComputeEngine::Register(const std::string& full_name) {
    for (std::size_t i = 0; i < series_.size(); ++i) {
        if (EqualNoCase(series_[i], full_name)) return static_cast<std::int32_t>(i);
    }
    series_.push_back(full_name);
    return static_cast<std::int32_t>(series_.size() - 1);
}

// Under a quarterly frequency GDP becomes GDP.Q, so GDP and gdp.q end up in one slot and are
// loaded once. A version already written is kept, and with frequency 0, as in Prepare, the name
// stays as it was.
std::string ComputeEngine::QualifiedSeries(const CodeNode& series) const {
    if (!series.version.empty() || frequency_ == 0) return series.FullName();
    CodeNode versioned = series;
    versioned.version = std::string(1, FrequencyLetter(frequency_));
    return versioned.FullName();
}

bool ComputeEngine::ParseAll(std::int32_t frequency, bool add_versions, bool behind_periods) {
    std::string error;
    // ExpandList empties expanded_ before it reads the list, so it has to read from a copy.
    const std::string list = expanded_;
    if (!ExpandList(list, source_, expanded_, error)) return Fail(1, error);
    const std::int32_t count = ListCount(expanded_);
    for (std::int32_t i = 0; i < count; ++i)
        items_.push_back(ListItem(expanded_, i));
    if (items_.empty()) return Fail(1, "There are no series to compute");

    bool first = true;
    for (const std::string& item : items_) {
        if (!parser_.Parse(item, frequency)) return Fail(parser_.ErrorCode(), parser_.ErrorText());
        Expression expr;
        expr.code = parser_.TakeCode();
        expr.ends = GroupEnds(expr.code);
        // The first expression sets both bounds outright. Otherwise the zeros left by Clear would
        // take part in the comparison and could widen the window without need.
        if (first || parser_.MinLag() < min_lag_) min_lag_ = parser_.MinLag();
        if (first || parser_.MaxLag() > max_lag_) max_lag_ = parser_.MaxLag();
        first = false;
        for (std::size_t k = 0; k < expr.code.size(); ++k) {
            CodeNode& node = expr.code[k];
            if (node.kind != NodeSeries) continue;
            // A series right after a period or range node is read by Run on its own, not from the
            // block. Compute therefore gives it no slot, while Prepare asks for it so that its
            // name is listed.
            const bool behind = k > 0 && (expr.code[k - 1].kind == NodePeriod ||
                                          expr.code[k - 1].kind == NodeRange);
            if (behind && !behind_periods) continue;
            node.slot = Register(add_versions ? QualifiedSeries(node) : node.FullName());
        }
        expressions_.push_back(std::move(expr));
    }
    return true;
}

bool ComputeEngine::Prepare(std::string_view list) {
    Clear();
    expanded_ = std::string(list);
    return ParseAll(0, false, true);
}

// The steps depend on each other: the periods give the frequency the parser needs, parsing gives
// the lags and the series, these give the window to load, and only then are the arrays sized,
// filled and evaluated. A period that cannot be evaluated is not an error; it stays missing and
// the call still returns true.
bool ComputeEngine::Compute(std::string_view frequency, std::string_view start,
                            std::string_view end, std::string_view list) {
    Clear();
    const Period first(frequency, start, true);
    const Period last(frequency, end, false);
    if (!first.IsValidPeriod() || !last.IsValidPeriod() || last.IsBefore(first))
        return Fail(4, "Invalid period");
    frequency_ = first.Frequency();
    start_ = first.Index();
    end_ = last.Index();

    expanded_ = std::string(list);
    if (!ParseAll(frequency_, true, false)) return false;

    const std::int64_t periods = static_cast<std::int64_t>(end_) - start_ + 1;
    // A positive lag reaches back and a negative one forward. For periods 404 to 407 with max_lag_
    // 1 and min_lag_ 0 the window runs from 403 to 407 and is 5 columns wide.
    const std::int64_t from = static_cast<std::int64_t>(start_) - max_lag_;
    const std::int64_t to = static_cast<std::int64_t>(end_) - min_lag_;
    // A range beyond the period numbers, or more data than any bank could hold, is refused
    // before anything is allocated.
    constexpr std::int64_t MaxCells = std::int64_t{1} << 26;
    width_ = to - from + 1;
    const std::int64_t rows = static_cast<std::int64_t>(series_.size());
    // The sums are done in 64 bits, so a huge lag cannot wrap round before it is compared. Both
    // ends must be positive and fit 32 bits because they are narrowed for the load below.
    if (to < from || from <= 0 || to > 2147483647 ||
        periods * static_cast<std::int64_t>(items_.size()) > MaxCells || width_ * rows > MaxCells) {
        width_ = 0;
        return Fail(4, "Invalid period");
    }
    // Everything starts as missing, so a period whose evaluation fails needs no write of its own.
    results_.assign(static_cast<std::size_t>(periods * static_cast<std::int64_t>(items_.size())),
                    NA);
    block_.assign(static_cast<std::size_t>(width_ * rows), NA);
    // This is set before the load, so after a failed load the accessors still answer for the
    // range, with each value missing.
    has_results_ = true;

    if (!series_.empty()) {
        std::string names;
        // The names are joined in slot order, since Run finds a series in the block by its slot.
        for (const std::string& s : series_) {
            if (!names.empty()) names += ',';
            names += s;
        }
        BankList& banks = source_.Banks();
        // The number of banks opened for this call is remembered so that the same number is closed
        // again. That happens before the result is examined, so a missing series does not leave
        // them open.
        const std::int32_t opened =
            source_.SearchMode() != DataSource::WebOnly ? banks.OpenNamedBanks(series_) : 0;
        const std::string missing =
            source_.LoadSeries(names, frequency_, static_cast<std::int32_t>(from),
                               static_cast<std::int32_t>(to), block_, 0);
        banks.CloseFirst(opened);
        if (!missing.empty()) return Fail(6, "Cannot find " + missing);
    }

    for (std::size_t e = 0; e < expressions_.size(); ++e) {
        Expression& expr = expressions_[e];
        for (std::int64_t a = 0; a < periods; ++a) {
            // A failed Run can leave operands behind, so each period starts from an empty stack.
            // The result is then in slot 0 and goes to row e, column a: with four periods,
            // expression 2 at offset 0 lands at index 8.
            top_ = -1;
            if (Run(expr, 0, expr.code.size(), a) && top_ >= 0)
                results_[static_cast<std::size_t>(static_cast<std::int64_t>(e) * periods + a)] =
                    stack_[0];
        }
    }
    error_ = 0;
    error_text_.clear();
    return true;
}

// Works through postfix code: operands are pushed, and operators and calls replace them with their
// result. It calls itself for the body of a repeat or aggregate group. When it returns false the
// stack depth is unspecified, so a caller that goes on must restore top_ itself.
bool ComputeEngine::Run(Expression& expr, std::size_t begin, std::size_t end, std::int64_t at) {
    std::vector<CodeNode>& code = expr.code;
    for (std::size_t i = begin; i < end; ++i) {
        CodeNode& node = code[i];
        switch (node.kind) {
            case NodeInteger:
                if (!Push(node.integer)) return false;
                break;
            case NodeReal:
                if (!Push(node.real)) return false;
                break;
            case NodeAdd:
            case NodeSubtract:
            case NodeMultiply:
            case NodeDivide:
            case NodePower: {
                if (top_ < 1) return false;
                // The right operand is popped and the left one is overwritten in place, so the
                // result is already on top.
                const double b = stack_[static_cast<std::size_t>(top_--)];
                double& a = stack_[static_cast<std::size_t>(top_)];
                switch (node.kind) {
                    case NodeAdd:
                        a = a + b;
                        break;
                    case NodeSubtract:
                        a = a - b;
                        break;
                    case NodeMultiply:
                        a = a * b;
                        break;
                    case NodeDivide:
                        a = b == 0.0 ? NA : a / b;
                        break;
                    default:
                        a = std::pow(a, b);
                        break;
                }
                // This catches the division by zero above, and also results that are not finite or
                // too large, such as a fractional power of a negative number. Negation below needs
                // no such test, as it leaves the magnitude unchanged.
                if (IsMissing(a)) return false;
                break;
            }
            case NodeNegate:
                if (top_ < 0) return false;
                stack_[static_cast<std::size_t>(top_)] = -stack_[static_cast<std::size_t>(top_)];
                break;
            case NodeSeries: {
                if (node.slot < 0) return false;
                // Column 0 is the oldest period loaded. With max_lag_ 1, offset 0 reads column 1
                // for the series itself and column 0 for its value one period back.
                const std::int64_t column = at - node.lag + max_lag_;
                if (column < 0 || column >= width_) return false;
                const double v = block_[static_cast<std::size_t>(node.slot * width_ + column)];
                if (IsMissing(v) || !Push(v)) return false;
                break;
            }
            case NodePeriod:
            case NodeRange: {
                if (i + 1 >= end || code[i + 1].kind != NodeSeries) return false;
                if (!node.computed) {  // first use: read once, kept for every period
                    // Marked before the read, so a reference that fails is not tried again for
                    // each later period; the cached missing value simply fails those periods too.
                    node.computed = true;
                    node.cached = NA;
                    const std::string name = QualifiedSeries(code[i + 1]);
                    Period from(FrequencyName(frequency_), node.first_period, true);
                    if (node.kind == NodePeriod) {
                        double value = NA;
                        if (from.IsValidPeriod() &&
                            source_.LoadOneSeries(name, frequency_, from.Index(), from.Index(),
                                                  std::span<double>(&value, 1)))
                            node.cached = value;
                    } else {
                        const Period to(FrequencyName(frequency_), node.last_period, false);
                        // The length is checked in 64 bits before the vector is allocated, which
                        // limits one range to 4,194,304 periods.
                        constexpr std::int64_t MaxRange = std::int64_t{1} << 22;
                        if (from.IsValidPeriod() && to.IsValidPeriod() && !to.IsBefore(from) &&
                            static_cast<std::int64_t>(to.Index()) - from.Index() < MaxRange) {
                            std::vector<double> values(
                                static_cast<std::size_t>(to.Index() - from.Index() + 1), NA);
                            // The result of the read is not tested: slots it leaves alone are
                            // still missing, and AggregateOf skips them or answers missing when
                            // there is nothing else.
                            source_.LoadOneSeries(name, frequency_, from.Index(), to.Index(),
                                                  values);
                            node.cached = AggregateOf(node.function, values);
                        }
                    }
                }
                ++i;  // the series node was read with it
                if (IsMissing(node.cached) || !Push(node.cached)) return false;
                break;
            }
            // Evaluates the group's body count times, each pass step periods older than the one
            // before, and leaves one value per pass for the call that follows. One failing pass
            // fails the period, so a gap anywhere in a moving window makes its result missing.
            case NodeRepeat: {
                const std::size_t close = static_cast<std::size_t>(expr.ends[i]);
                if (close == i + 2 && code[i + 1].kind == NodeSeries) {
                    // A series alone (Diff(GDP), Movavg(12, CPI)): read its row directly.
                    const CodeNode& series = code[i + 1];
                    if (series.slot < 0) return false;
                    const double* row = block_.data() + series.slot * width_;
                    // With max_lag_ 2, count 3, step 1 and no other lag, offset 0 reads columns 2,
                    // 1 and 0, newest first.
                    std::int64_t column = at - node.first_lag - series.lag + max_lag_;
                    for (std::int32_t k = 0; k < node.count; ++k, column -= node.step) {
                        if (column < 0 || column >= width_) return false;
                        const double v = row[column];
                        if (IsMissing(v) || !Push(v)) return false;
                    }
                    i = close;
                    break;
                }
                for (std::int32_t k = 0; k < node.count; ++k) {
                    const std::int64_t period =
                        at - node.first_lag - static_cast<std::int64_t>(k) * node.step;
                    if (!Run(expr, i + 1, close, period)) return false;
                }
                i = close;
                break;
            }
            case NodeAggregate: {
                // With several arguments nothing is done here; the loop walks on into them and
                // they pile up on the stack for Apply.
                if (!node.single_argument) break;  // its arguments run as part of the list
                const std::size_t close = static_cast<std::size_t>(expr.ends[i]);
                // An aggregate of one argument runs over the whole range, whichever period is
                // being evaluated. The empty vector marks the first use; later periods skip the
                // evaluation and push the cached result.
                if (node.values.empty()) {
                    const std::int64_t periods = static_cast<std::int64_t>(end_) - start_ + 1;
                    node.values.assign(static_cast<std::size_t>(periods), NA);
                    const std::int32_t base = top_;
                    for (std::int64_t b = 0; b < periods; ++b) {
                        // Each pass starts from the depth found on entry, because a failed one may
                        // leave operands behind. A pass counts only if it adds exactly one value.
                        top_ = base;
                        if (Run(expr, i + 1, close, b) && top_ == base + 1)
                            node.values[static_cast<std::size_t>(b)] =
                                stack_[static_cast<std::size_t>(top_)];
                    }
                    top_ = base;
                    node.cached = NA;
                }
                // On first use this pushes a missing value purely as a placeholder. Push does not
                // test for missing, and the call after the group overwrites the slot.
                if (!Push(node.cached)) return false;  // the call fills this slot
                i = close;
                break;
            }
            case NodeCall:
                if (!Apply(expr, node, at)) return false;
                break;
            default:
                break;
        }
    }
    return true;
}

// Turns the arguments on top of the stack into one result. For a single-argument aggregate the
// arguments are the values stored in its group node, aggregated on the first call; an aggregate
// over several arguments falls through to the stack version below.
bool ComputeEngine::Apply(Expression& expr, const CodeNode& call, std::int64_t at) {
    const std::int32_t fn = call.spec.code;
    if (call.aggregate >= 0) {
        CodeNode& group = expr.code[static_cast<std::size_t>(call.aggregate)];
        if (group.single_argument) {
            if (!group.computed) {  // the values over the range are in; aggregate them once
                group.cached = AggregateOf(fn, group.values);
                group.computed = true;
            }
            if (top_ < 0) return false;
            stack_[static_cast<std::size_t>(top_)] = group.cached;
            return !IsMissing(group.cached);
        }
    }

    // Nothing is copied: top_ drops to the slot of the first argument, and the pointer addresses
    // all n from there. With arguments in slots 4, 5 and 6, top_ becomes 4 and v[0] to v[2] stay
    // readable until the next push. Writing to *v at the end leaves the result on top.
    auto pop_into = [this](std::int32_t n, double*& first) {
        if (n < 1 || top_ + 1 < n) return false;
        top_ -= n - 1;
        first = &stack_[static_cast<std::size_t>(top_)];
        return true;
    };
    double* v = nullptr;
    double result = NA;
    switch (fn) {
        case FnMax:
        case FnMean:
        case FnMedian:
        case FnMin:
        case FnStd:
        case FnSum:
        case FnSum2:
        case FnVariance: {
            if (!pop_into(call.spec.first, v)) return false;
            result = AggregateOf(
                fn, std::span<const double>(v, static_cast<std::size_t>(call.spec.first)));
            break;
        }
        // No missing values need skipping here, as the repeat group has already failed the period
        // if one was in the window.
        case FnMovavg: {
            if (!pop_into(call.spec.first, v)) return false;
            double sum = 0.0;
            for (std::int32_t k = 0; k < call.spec.first; ++k)
                sum += v[k];
            result = sum / call.spec.first;
            break;
        }
        case FnCar:
        case FnCarn:
        case FnDiff:
        case FnDiffya:
        case FnDlog:
        case FnDlogya:
        case FnPch:
        case FnPchya:
        case FnSar:
        case FnSarn: {
            if (!pop_into(2, v)) return false;
            const double x = v[0];
            const double lagged = v[1];  // pushed last: the older value
            switch (fn) {
                case FnCar:
                case FnCarn: {
                    const double r = x / lagged;
                    // For x 112 and lagged 108, Carn with second 4 and first 2 has the exponent 2,
                    // and (112 / 108) squared gives about 7.54 percent. The power is taken of the
                    // absolute ratio and the sign put back, because a negative base with a
                    // fractional exponent has no real result.
                    const double exponent =
                        fn == FnCar ? call.spec.first
                                    : static_cast<double>(call.spec.second) / call.spec.first;
                    result = lagged == 0.0
                                 ? NA
                                 : 100.0 * (Sign(r) * std::pow(std::fabs(r), exponent) - 1.0) *
                                       Sign(lagged);
                    break;
                }
                case FnDiff:
                case FnDiffya:
                    result = x - lagged;
                    break;
                case FnDlog:
                case FnDlogya:
                    result = lagged == 0.0 ? NA : std::log(x / lagged);
                    break;
                case FnPch:
                case FnPchya:
                    // The sign of the older value makes a rise count as positive below zero too:
                    // from -10 to -5 the ratio term is -0.5, and the result is +50.
                    result = lagged == 0.0 ? NA : 100.0 * (x / lagged - 1.0) * Sign(lagged);
                    break;
                case FnSar:
                    result = lagged == 0.0
                                 ? NA
                                 : 100.0 * call.spec.first * (x / lagged - 1.0) * Sign(lagged);
                    break;
                default:  // Sarn
                    result = lagged == 0.0
                                 ? NA
                                 : 100.0 *
                                       (static_cast<double>(call.spec.second) / call.spec.first) *
                                       (x / lagged - 1.0) * Sign(lagged);
                    break;
            }
            break;
        }
        case FnAbs:
        case FnExp:
        case FnLog:
        case FnRandu:
        case FnRound:
        case FnSqrt: {
            if (!pop_into(1, v)) return false;
            const double x = v[0];
            switch (fn) {
                case FnAbs:
                    result = std::fabs(x);
                    break;
                case FnExp:
                    result = std::exp(x);
                    break;
                case FnLog:
                    result = x > 0 ? std::log(x) : NA;
                    break;
                // The argument's value is not used, but it must be there, so a missing argument
                // still makes the period missing.
                case FnRandu:
                    result = RanduValue(std::rand() & 0x7FFF);
                    break;
                case FnRound:
                    result = std::round(x);
                    break;
                default:
                    result = x < 0 ? NA : std::sqrt(x);
                    break;
            }
            break;
        }
        case FnMod:
            if (!pop_into(2, v)) return false;
            // fmod takes the sign of the dividend, so Mod(-7, 3) is -1 and not 2.
            result = v[1] == 0.0 ? NA : std::fmod(v[0], v[1]);
            break;
        case FnSwitch:
            if (!pop_into(3, v)) return false;
            // Zero counts as not negative and selects the third argument.
            result = v[0] < 0 ? v[1] : v[2];
            break;
        case FnSpike:
        case FnStep: {
            if (!pop_into(2, v)) return false;
            std::int64_t y = RoundWhole(v[0]);
            const std::int64_t p = RoundWhole(v[1]);
            // Years are counted from 1900, so 2001 and 101 mean the same. In quarters the second
            // quarter of 2001 is period 4 * 101 + 2 - 1 = 405: Spike is 1 there alone, and Step
            // from there on.
            if (y > 1900) y -= 1900;
            const std::int64_t n = PeriodsPerYear(frequency_);
            const std::int64_t t = static_cast<std::int64_t>(start_) + at;
            if (n <= 0) return false;
            if (fn == FnSpike)
                result = (t / n == y && t % n + 1 == p) ? 1.0 : 0.0;
            else
                result = n * y + p - 1 <= t ? 1.0 : 0.0;
            break;
        }
        default:
            return false;
    }
    *v = result;
    // One test covers all the functions: a logarithm of a negative ratio or an overflowing
    // exponential also ends up as missing and fails the period.
    return !IsMissing(result);
}

double ComputeEngine::Value(std::int32_t expression, std::int32_t offset) const {
    if (!has_results_ || expression < 0 || offset < 0 ||
        expression >= static_cast<std::int32_t>(items_.size()) || offset >= PeriodCount())
        return NA;
    return results_[static_cast<std::size_t>(static_cast<std::int64_t>(expression) * PeriodCount() +
                                             offset)];
}

std::int32_t ComputeEngine::PeriodAt(std::int32_t offset) const {
    if (!has_results_ || offset < 0 || offset > end_ - start_) return 0;
    return start_ + offset;
}

std::int32_t ComputeEngine::PeriodCount() const {
    return has_results_ ? end_ - start_ + 1 : 0;
}

// Unlike ExpressionCount, this does not ask for results, so the texts can be read after Prepare,
// when the count is still 0.
std::string ComputeEngine::ExpressionAt(std::int32_t index) const {
    if (index < 0 || index >= static_cast<std::int32_t>(items_.size())) return {};
    return items_[static_cast<std::size_t>(index)];
}

std::int32_t ComputeEngine::ExpressionCount() const {
    return has_results_ ? static_cast<std::int32_t>(items_.size()) : 0;
}

std::string ComputeEngine::SeriesName(std::int32_t index) const {
    if (index < 0 || index >= SeriesCount()) return {};
    return series_[static_cast<std::size_t>(index)];
}

}  // namespace lite
