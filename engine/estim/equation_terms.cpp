// The terms of an equation, their lags and grids: see equation_terms.h.
#include "estim/equation_terms.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstring>
#include <string>

#include "banks/targets.h"
#include "kernel/expression_text.h"
#include "kernel/expressions.h"
#include "kernel/messages.h"
#include "kernel/object_lists.h"
#include "kernel/option_readers.h"
#include "kernel/options.h"
#include "kernel/output.h"
#include "kernel/series_loading.h"
#include "kernel/series_pool.h"
#include "kernel/settings.h"
#include "kernel/texts.h"

namespace quorin {
namespace {

// Builds and keeps the term list of an equation, then counts the coefficients a fit will need.
// Option reading turns a name or expression into a term whose wanted lags are a bit set, with
// first_lag and last_lag as the range to load. Terms are then prepared, which registers their
// series or recompiles their text for that range plus the presample. Counting comes after the lags
// are known, lays the coefficient blocks out one after another and ties grid matrices to places in
// them. CommandStatus is shared throughout: 0 means an error was reported, and the steps stop on
// it.
constexpr std::uint8_t MatrixType = ObjectTypeMatrix;
constexpr std::uint8_t SeriesType = ObjectTypeSeries;

// An error whose text takes one value: the first part, the value the caller writes, then the
// rest. Without a text the key stands alone and the value follows on its line.
template <typename Write>
void ErrorWithValue(const Key8& key, Write write) {
    // The first report writes the text up to the insertion. Whether a rest exists is settled
    // before write runs, so the second report happens only for a message that really has a place
    // for the value.
    ReportCommandError(key);
    const bool continues = CurrentMessage.key == key && CurrentMessage.insertions >= 1;
    Output.line.error_line = true;
    write();
    if (continues) ReportCommandError(key);
}
template <typename Write>
void MessageWithValue(const Key8& key, Write write) {
    // Same two-part scheme as ErrorWithValue, but through ReportMessage and without marking the
    // output line as an error line.
    ReportMessage(key);
    const bool continues = CurrentMessage.key == key && CurrentMessage.insertions >= 1;
    write();
    if (continues) ReportMessage(key);
}

std::string UpperText(std::string_view text) {
    std::string upper(text);
    for (char& c : upper)
        c = UpperCase(c);
    return upper;
}

// Brings a padded name to the form all comparisons here use: trailing padding off, cut at the
// first inner blank, at most 15 characters. Comparing raw Name16 values instead could tell apart
// names that differ only behind the blank.
std::string NameText(const Name16& name) {
    std::string text(TrimRightName(name));
    const std::size_t blank = text.find(' ');
    if (blank != std::string::npos) text.resize(blank);
    if (text.size() > 15) text.resize(15);
    return text;
}

// Unchecked cast: the caller must have looked at the node's kind first, since the fields behind
// the head exist only for series-like and matrix nodes.
expr_series_node* SeriesNode(expr_node_type* node) {
    return reinterpret_cast<expr_series_node*>(node);
}

bool IsSeriesReference(const expr_node_type* node) {
    return node->kind == ExprSeries || node->kind == ExprLagged;
}

// The one series reference a code consists of, or nullptr.
expr_series_node* SingleSeriesReference(expr_node_type* code) {
    if (code == nullptr || !IsSeriesReference(code)) return nullptr;
    // A following node other than the end marker means the reference is part of a larger
    // expression, for example a sum, and must be kept as an expression.
    const expr_node_type* next = NextExprNode(code);
    if (next != nullptr && next->kind != ExprEnd) return nullptr;
    return SeriesNode(code);
}

// An unlagged node counts as lag 0, so that a plain and a lagged reference to one series can be
// compared by subtraction.
std::int32_t NodeLag(const expr_node_type* node) {
    return node->kind == ExprLagged ? reinterpret_cast<const expr_series_node*>(node)->lag : 0;
}

// Two distinct nodes count as the same series when key and version agree; a null matches only
// another null.
bool SameSeries(const target_node* a, const target_node* b) {
    if (a == b) return true;
    if (a == nullptr || b == nullptr) return false;
    return a->key == b->key && a->version == b->version;
}

// The node sequences of two compiled expressions are the same but for one common shift of
// every series lag: the shift of the new code against the existing one (>= 0), or -1.
std::int32_t MatchingShift(expr_node_type* existing, expr_node_type* candidate) {
    // -1 stands for "no series reference seen yet". The first pair sets the shift and later pairs
    // must repeat it: existing lags 0 and 1 against new lags 2 and 3 give 2, while 2 and 4 give 2
    // and then 3, so no match.
    std::int32_t shift = -1;
    expr_node_type* a = existing;
    expr_node_type* b = candidate;
    while (a != nullptr && b != nullptr) {
        if (IsSeriesReference(a) && IsSeriesReference(b)) {
            if (!SameSeries(SeriesNode(a)->target, SeriesNode(b)->target)) return -1;
            const std::int32_t d = NodeLag(b) - NodeLag(a);
            // A negative distance is no match, so the outcome depends on the order of the
            // arguments: a new code with smaller lags than the existing one is treated as a
            // different expression.
            if (d < 0 || (shift >= 0 && d != shift)) return -1;
            shift = d;
        } else {
            // Kind, function and count must agree before the casts below, which read both nodes as
            // the type that the kind of the first one tells.
            if (a->kind != b->kind || a->function != b->function || a->count != b->count) return -1;
            switch (a->kind) {
                case ExprInteger:
                case ExprReal:
                    if (reinterpret_cast<expr_constant_node*>(a)->value !=
                        reinterpret_cast<expr_constant_node*>(b)->value)
                        return -1;
                    break;
                case ExprMatrix:
                case ExprFixedPeriod:
                case ExprFixedRange: {
                    // Matrix elements and fixed periods or ranges do not move with a lag, so they
                    // must be identical and add nothing to the shift.
                    const expr_series_node* x = SeriesNode(a);
                    const expr_series_node* y = SeriesNode(b);
                    if (!SameSeries(x->target, y->target) || x->row != y->row ||
                        x->column != y->column || x->first != y->first || x->last != y->last)
                        return -1;
                    break;
                }
                default:
                    break;
            }
        }
        if (a->kind == ExprEnd) break;
        a = NextExprNode(a);
        b = NextExprNode(b);
    }
    // One code ran out before the other, so the shorter is merely a beginning of the longer.
    if ((a == nullptr) != (b == nullptr)) return -1;
    // Expressions without any series reference that agree throughout have shift 0.
    return shift < 0 ? 0 : shift;
}

// The text of a lagged reference cut to the series name: at the end, at "[", or at a "."
// before a digit.
std::string_view NamePart(std::string_view text) {
    // "GDP[2]" and "GDP.4" both give "GDP", while "A.B" stays whole because no digit follows the
    // dot.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '[') return text.substr(0, i);
        if (text[i] == '.' && i + 1 < text.size() &&
            std::isdigit(static_cast<unsigned char>(text[i + 1])))
            return text.substr(0, i);
    }
    return text;
}

// The index of the term that text and code name, with the shift of its lags, or -1.
std::int32_t FindTerm(const std::vector<equation_term_type>& terms, std::string_view text,
                      expr_node_type* code, std::int32_t& shift) {
    // Term names are stored in capitals by NewTerm, so the text is raised once before the search.
    const std::string upper = UpperText(text);
    for (std::size_t i = 0; i < terms.size(); ++i) {
        const equation_term_type& term = terms[i];
        if (term.plain_name != 0) {
            // The length test keeps a longer text from matching a term that shares just its first
            // 15 characters. The shift is 0 because AddTermLags has already taken the lag off a
            // single reference.
            if (NameText(term.name) == upper.substr(0, 15) && upper.size() <= 15) {
                shift = 0;
                return static_cast<std::int32_t>(i);
            }
        } else if (term.code != nullptr && code != nullptr) {
            // Expressions are compared by their compiled nodes rather than their text, so
            // different spacing or a common lag shift still finds the existing term.
            const std::int32_t a = MatchingShift(term.code, code);
            if (a >= 0) {
                shift = a;
                return static_cast<std::int32_t>(i);
            }
        }
    }
    return -1;
}

// Reads an integer lag option: found is false when the command does not hold it.
void ReadLagOption(const char* key, std::int32_t& value, bool& found) {
    // The marker lies below the allowed range 0 to OptionLagTop, which lets a typed lag of 0 be
    // told from an option that is absent. When nothing is found, value keeps what the caller put
    // there.
    constexpr std::int32_t absent = -1;
    std::int32_t read = absent;
    ReadIntegerOption(MakeKey8(key), read, absent, 0, OptionLagTop);
    found = read != absent && CommandStatus != 0;
    if (found) value = read;
}

void OutputTermText(std::int32_t indent, const equation_term_type& term) {
    if (term.plain_name != 0)
        OutputString(NameText(term.name));
    else
        OutputText(indent, StringToText(term.text));
}

std::int32_t CountLags(const lag_set_type& set, std::int32_t from) {
    std::int32_t count = 0;
    // Counts from the given lag upwards. NextLag returns -1 at the end of the set, and the upper
    // test leaves out bits above the highest lag an option can ask for.
    for (std::int32_t j = NextLag(set, from); j >= 0 && j <= OptionLagTop; j = NextLag(set, j + 1))
        ++count;
    return count;
}

// Every matrix element of an expression whose matrix holds the equation's coefficients.
void CollectCoefficients(equation_term_type& term, equation_form_type& form) {
    // Adds to the form's lists without repeats, in order of first appearance. That order matters:
    // ResolveGrid uses the position in form.coefficients as the coefficient's place in its block.
    for (expr_node_type* node = term.code; node != nullptr; node = NextExprNode(node)) {
        if (node->kind == ExprMatrix) {
            const expr_series_node* element = SeriesNode(node);
            if (element->target != nullptr) {
                const Name16 matrix = MakeName16(std::string_view(
                    reinterpret_cast<const char*>(element->target->key.data()), 15));
                const std::string matrix_text = NameText(matrix);
                const bool declared =
                    std::any_of(form.coefficient_matrices.begin(), form.coefficient_matrices.end(),
                                [&](const Name16& m) { return NameText(m) == matrix_text; });
                // A matrix that is not declared as holding coefficients is ordinary data in the
                // expression and gives nothing to estimate.
                if (declared) {
                    term.has_coefficients = 1;
                    if (std::none_of(form.matrices_used.begin(), form.matrices_used.end(),
                                     [&](const Name16& m) { return NameText(m) == matrix_text; }))
                        form.matrices_used.push_back(matrix);
                    const bool listed =
                        std::any_of(form.coefficients.begin(), form.coefficients.end(),
                                    [&](const coefficient_element_type& c) {
                                        return NameText(c.matrix) == matrix_text &&
                                               c.row == element->row && c.column == element->column;
                                    });
                    if (!listed)
                        form.coefficients.push_back({matrix, element->row, element->column});
                }
            }
        }
        if (node->kind == ExprEnd) break;
    }
}

// Returns the number of linear regressors plus constants, and as a side effect gathers the
// coefficient elements of the expressions into the form. A null term list counts as empty.
std::int32_t TermsCoefficients(std::vector<equation_term_type>* terms, equation_form_type& form,
                               std::int32_t presample, bool constant, bool seasonal) {
    std::int32_t lags = 0;
    if (terms != nullptr) {
        for (std::size_t i = 0; i < terms->size(); ++i) {
            equation_term_type& term = (*terms)[i];
            if (form.compile_terms && term.plain_name == 0 && !term.text.empty()) {
                term.has_coefficients = 0;
                // Code that is already there is kept; a missing one is compiled for the term's
                // lags, extended at the far end by the presample.
                if (term.code == nullptr)
                    CompileExpressionText(term.code, term.text,
                                          static_cast<std::int16_t>(term.first_lag),
                                          static_cast<std::int16_t>(presample + term.last_lag));
                CollectCoefficients(term, form);
            }
            // The dependent variable's own lag 0 is no coefficient.
            lags += CountLags(term.lags, i == 0 ? 1 : 0);
        }
    }
    std::int32_t c = constant ? 1 : 0;
    // With a constant and 12 periods a year, seasonal terms bring c to 1 + 11 = 12. The max keeps
    // a frequency of fewer than one period from lowering the count.
    if (seasonal) c += std::max(PeriodsPerYearOf(Settings.session.frequency_code) - 1, 0);
    return lags + c;
}

}  // namespace

namespace {

// Bytes first .. first + count - 1 of the set as one word, lag first * 8 in its lowest bit.
std::uint64_t LagWord(const lag_set_type& set, std::size_t first, std::size_t count) {
    std::uint64_t word = 0;
    if constexpr (std::endian::native == std::endian::little) {
        // On a little-endian machine the bytes already lie in the wanted order, and a count below
        // 8 leaves the upper bytes 0. Other machines assemble the same word byte by byte.
        std::memcpy(&word, set.data() + first, count);
    } else {
        for (std::size_t i = 0; i < count; ++i)
            word |= std::uint64_t{set[first + i]} << (8 * i);
    }
    return word;
}

}  // namespace

// Lag 0 is passed over, so 0 is returned both for an empty set and for one that holds lag 0 alone.
std::int32_t HighestLag(const lag_set_type& set) {
    std::int32_t high = 0;
    for (std::int32_t j = NextLag(set, 1); j >= 0 && j <= OptionLagTop; j = NextLag(set, j + 1))
        high = j;
    return high;
}

std::int32_t NextLag(const lag_set_type& set, std::int32_t from) {
    // The 104 lags as two words: a search looks at two words at most, whatever the lags.
    static_assert(std::tuple_size_v<lag_set_type> == 13);
    // The shift below is defined only for 0 to 63, so a negative start is raised to 0 first.
    if (from < 0) from = 0;
    if (from < 64) {
        // The mask clears the bits below from, and the lowest bit left is the answer: with lags 1
        // and 4 set and from = 2, bit 1 is masked out and 4 is returned.
        const std::uint64_t low = LagWord(set, 0, 8) & (~std::uint64_t{0} << from);
        if (low != 0) return std::countr_zero(low);
        // Nothing was left in the first word, so the search goes on at the start of the second.
        from = 64;
    }
    if (from > LagSetTop) return -1;
    // Bytes 8 to 12 hold lags 64 to 103, hence the 64 taken off the shift and added back to the
    // result.
    const std::uint64_t high = LagWord(set, 8, 5) & (~std::uint64_t{0} << (from - 64));
    return high != 0 ? 64 + std::countr_zero(high) : -1;
}

void SetLag(lag_set_type& set, std::int32_t lag, bool on) {
    // Lags outside the set are ignored without an error, which also keeps the byte index within
    // the array.
    if (lag < 0 || lag > LagSetTop) return;
    const std::uint8_t bit = static_cast<std::uint8_t>(1u << (lag % 8));
    std::uint8_t& byte = set[static_cast<std::size_t>(lag / 8)];
    byte = on ? static_cast<std::uint8_t>(byte | bit) : static_cast<std::uint8_t>(byte & ~bit);
}

// Writes the lags in ascending order; entries from count onwards are left as they were, so readers
// must go by count.
void LagSetToList(const lag_set_type& set, std::int32_t& count,
                  std::array<std::uint8_t, LagListLength>& list) {
    count = 0;
    for (std::int32_t j = NextLag(set, 0); j >= 0 && j <= OptionLagTop; j = NextLag(set, j + 1))
        list[static_cast<std::size_t>(count++)] = static_cast<std::uint8_t>(j);
}

void NewTerm(std::vector<equation_term_type>& terms, std::string_view text, expr_node_type* code) {
    equation_term_type term;
    // Stored as a plain name only when the code is a single series reference or absent, and the
    // text is short enough and free of "." and ":". Anything else keeps its text, from which
    // PrepareTerms can compile it again.
    const bool plain_code = code == nullptr || SingleSeriesReference(code) != nullptr;
    const bool name_like = text.find_first_of(".:") == std::string_view::npos && text.size() < 16;
    if (plain_code && name_like) {
        term.plain_name = 1;
        term.name = MakeName16(UpperText(text));
    } else {
        term.text = std::string(text);
    }
    term.code = code;
    terms.push_back(std::move(term));
}

void ReadPdlOptions(equation_term_type& term, std::int32_t first, std::int32_t last) {
    // All the options are read before the degree decides: with a degree of 0 the term's polynomial
    // settings stay as they were.
    std::int32_t degree = 0;
    ReadIntegerOption(MakeKey8("DEGREE"), degree, 0, 0, 4);
    bool near_end = false, far_end = false;
    ReadYesNoOption(MakeKey8("NEAR"), near_end, false);
    ReadYesNoOption(MakeKey8("FAR"), far_end, false);
    double weight = 0.0, sum = NA;
    ReadRealOption(MakeKey8("WEIGHT"), weight, 0.0, 0.0, 100000.0);
    ReadRealOption(MakeKey8("SUM"), sum, NA, -100000.0, 100000.0);
    if (CommandStatus == 0 || degree < 1) return;
    pdl_settings_type& pdl = term.pdl;
    pdl.flag = 1;
    pdl.degree = degree;
    pdl.from = first;
    pdl.to = last;
    pdl.near_end = near_end ? 1 : 0;
    pdl.far_end = far_end ? 1 : 0;
    pdl.weight = weight;
    pdl.sum = sum;
    pdl.weight_again = weight;
    // A polynomial of degree d needs at least d + 1 lags: lags 0 to 3 allow degree 3, while degree
    // 4 is an error.
    if (last - first < degree) ReportCommandError("BADPOLY");
}

void AddTermLags(const Key8& key, std::vector<equation_term_type>& terms, std::string_view text,
                 expr_node_type* code, bool adding, std::int32_t& index) {
    index = -1;
    if (CommandStatus == 0) return;
    // The lag written in the reference moves to offset and is added to FROM and TO: a reference
    // with lag 2 and FROM 1 TO 3 means lags 3 to 5.
    std::int32_t offset = 0;
    std::string_view name = text;
    if (expr_series_node* reference = SingleSeriesReference(code);
        reference != nullptr && reference->head.kind == ExprLagged) {
        offset = reference->lag;
        // The node itself is changed to an unlagged reference, so the term stands for the bare
        // series and its lags live in the lag set alone.
        reference->head.kind = ExprSeries;
        reference->lag = 0;
        name = NamePart(text);
    }
    std::int32_t shift = 0;
    index = FindTerm(terms, name, code, shift);
    // An expression equal to an existing term but for its lags becomes more lags of that term: a
    // shift of 2 makes FROM 0 mean lag 2.
    if (index >= 0) offset += shift;
    bool created = false;
    if (index < 0) {
        if (adding && static_cast<std::int32_t>(terms.size()) >= TermLimit) {
            ReportCommandError("VLIMIT");
            return;
        }
        if (!adding) {
            ErrorWithValue(MakeKey8("CANTFIND"), [&] { OutputText(11, StringToText(text)); });
            return;
        }
        NewTerm(terms, name, code);
        index = static_cast<std::int32_t>(terms.size()) - 1;
        equation_term_type& term = terms.back();
        // The code was compiled just now and its series are known, so PrepareTerms has only to
        // widen their lag range.
        term.prepared = 1;
        if (term.plain_name != 0 && code != nullptr) term.link = SeriesNode(code)->target;
        // Starts at the top so that the first std::min below takes the real first lag.
        term.first_lag = OptionLagTop;
        created = true;
    } else if (adding) {
        // More lags need a wider range of data, so the existing term must be prepared and loaded
        // again.
        terms[static_cast<std::size_t>(index)].prepared = 0;
        terms[static_cast<std::size_t>(index)].loaded = 0;
    }
    // A dependent variable takes no FROM or TO options here; a new one begins at lag 0.
    if (key == MakeKey8("LHSVBLE")) {
        if (created) terms.back().first_lag = 0;
        return;
    }
    // Taken after NewTerm on purpose: adding to the vector can move its elements and would leave
    // an earlier reference dangling.
    equation_term_type& term = terms[static_cast<std::size_t>(index)];
    bool any = true;
    // The first pass runs even without FROM or TO and then handles the single lag in offset. Later
    // passes read further FROM and TO pairs until neither is found.
    for (bool first_pass = true; CommandStatus != 0 && (first_pass || any); first_pass = false) {
        std::int32_t from = 0, to = 0;
        bool has_from = false, has_to = false;
        ReadLagOption("FROM", from, has_from);
        // TO defaults to FROM, so FROM 3 alone means lag 3.
        to = from;
        ReadLagOption("TO", to, has_to);
        any = has_from || has_to;
        if (CommandStatus == 0 || (!first_pass && !any)) break;
        const std::int32_t first = from + offset;
        const std::int32_t last = to + offset;
        // Possible when the reference itself is a lead: lag -1 with FROM 0 gives -1, whereas FROM
        // 1 gives 0 and is accepted.
        if (first < 0) {
            ReportCommandError("MINUSLAG");
            break;
        }
        if (first != last && adding) ReadPdlOptions(term, first, last);
        for (std::int32_t j = first; j <= last && CommandStatus != 0; ++j) {
            if (adding) {
                SetLag(term.lags, j, true);
            } else if (index == 0 && j == 0) {
                ReportCommandError("DROPLHS");
            } else if (!LagIsSet(term.lags, j)) {
                ErrorWithValue(MakeKey8("LAGBGONE"), [&] { OutputInteger(j, 0); });
                OutputTermText(20, term);
                EndOutputLine();
            } else {
                SetLag(term.lags, j, false);
            }
        }
        // The range can only grow, also when lags are dropped; the lag set tells which lags are in
        // use. An empty span, with TO below FROM, leaves the range alone.
        if (first <= last) {
            term.last_lag = std::max(term.last_lag, last);
            term.first_lag = std::min(term.first_lag, first);
        }
    }
    // No span was accepted for the new term, so the starting value of first_lag is brought down to
    // give a valid range.
    if (created && term.first_lag > term.last_lag) term.first_lag = term.last_lag;
}

namespace {

// Tokens that go on an expression and can follow no word of the item choices.
constexpr TokenKindSet ExpressionContinues =
    KindSet({TokPlus, TokMinus, TokStar, TokSlash, TokPower, TokLParen, TokLBracket});

}  // namespace

void ReadTermOption(const Key8& key, const Key8* choices, std::int32_t count, bool* flags,
                    bool value, std::vector<equation_term_type>& terms, bool adding,
                    std::int32_t& index) {
    index = -1;
    if (CommandStatus == 0) return;
    int choice = 0;
    // At most three choices are offered, so flags needs a place for each of up to three words.
    if (count > 0 && choices != nullptr)
        ReadChoiceOption(key, choices, std::min<std::int32_t>(count, 3), 0, choice);
    if (choice > 0) {
        // The flag is set before the check on the following token, so a caller must look at
        // CommandStatus before relying on it.
        flags[choice - 1] = value;
        // C in "X = C + I + G" abbreviates CONSTANT; what follows shows a series was meant,
        // and only the word it was taken for tells the user why the line fails.
        const std::string typed(TrimRightName(tokenBuffer.word));
        if (TokenIn(ExpressionContinues)) {
            // The message takes two values, the word as typed and the full choice, so it is
            // reported three times: its beginning, middle and end.
            ReportCommandError("ITEMWORD");
            OutputString(typed);
            ReportCommandError("ITEMWORD");
            OutputString(TrimRightName(choices[choice - 1]));
            ReportCommandError("ITEMWORD");
        }
        return;
    }
    expr_node_type* code = nullptr;
    text_type quoted = nullptr;
    std::string text;
    {
        // The recorder lives only around the reading of the expression, and its text must be
        // fetched before the block ends. That text names the term and is what a later compilation
        // starts from.
        ExpressionTextRecorder recorder;
        ReadExpressionOption(key, code, quoted, 0, 0);
        text = recorder.Text();
    }
    if (CommandStatus == 0 || code == nullptr) return;
    AddTermLags(key, terms, text, code, adding, index);
}

void ReadArmaLags(lag_set_type& set, bool adding, bool moving_average) {
    const char* from_key = moving_average ? "MAFROM" : "FROM";
    const char* to_key = moving_average ? "MATO" : "TO";
    const Key8 more_key = MakeKey8(moving_average ? "MALAGS" : "ARLAGS");
    bool more = true;
    while (CommandStatus != 0 && more) {
        std::int32_t from = 0, to = 0;
        // FROM 1 TO 4 switches four lags on or off according to adding. TO defaults to FROM, so
        // FROM 4 alone touches just lag 4.
        ReadIntegerOption(MakeKey8(from_key), from, 0, 1, OptionLagTop);
        ReadIntegerOption(MakeKey8(to_key), to, from, 1, OptionLagTop);
        if (CommandStatus == 0) break;
        for (std::int32_t j = from; j <= to; ++j)
            SetLag(set, j, adding);
        // Cleared before asking, so the loop goes round again only when the command says there are
        // more lags.
        more = false;
        ReadYesNoOption(more_key, more, false);
    }
}

void PrepareTerms(std::vector<equation_term_type>& terms, bool& not_loaded,
                  std::int32_t presample) {
    not_loaded = false;
    for (equation_term_type& term : terms) {
        if (CommandStatus == 0) return;
        // Tells the caller that at least one term visited still needs its data. An earlier error
        // ends the loop, so the answer is complete only when CommandStatus is not 0.
        if (term.loaded == 0) not_loaded = true;
        const std::int32_t low = term.first_lag;
        // Autoregressive errors use the terms at earlier periods as well: lags 1 to 4 with a
        // presample of 2 need the range 1 to 6.
        const std::int32_t high = term.last_lag + presample;
        if (term.prepared != 0) {
            if (term.plain_name != 0) {
                if (term.link != nullptr) WidenTargetLags(*term.link, low, high);
            } else {
                // A series may occur several times in one expression; the list makes sure its
                // range is widened once per term.
                std::vector<target_node*> widened;
                for (expr_node_type* node = term.code; node != nullptr; node = NextExprNode(node)) {
                    if (IsSeriesReference(node) && SeriesNode(node)->target != nullptr &&
                        std::find(widened.begin(), widened.end(), SeriesNode(node)->target) ==
                            widened.end()) {
                        widened.push_back(SeriesNode(node)->target);
                        WidenTargetLags(*SeriesNode(node)->target, low, high);
                    }
                    if (node->kind == ExprEnd) break;
                }
            }
            continue;
        }
        if (term.plain_name != 0) {
            AddTarget(BlankName16, term.name, BlankName16, term.link, true, true, SeriesType);
            if (term.link != nullptr) WidenTargetLags(*term.link, low, high);
        } else {
            // The old code was compiled for the former range, so it is dropped and the text
            // compiled anew.
            term.code = nullptr;
            CompileExpressionText(term.code, term.text, static_cast<std::int16_t>(low),
                                  static_cast<std::int16_t>(high));
        }
        // Marked only on success, so a term that failed is tried in full next time.
        if (CommandStatus != 0) term.prepared = 1;
    }
}

void CountFitCoefficients(equation_work_record& record, equation_form_type& form) {
    std::int32_t presample = 0;
    // The presample is the highest AR lag, or 0 without AR terms; gaps do not matter, so lags 1
    // and 4 give 4.
    for (std::int32_t j = 1; j <= OptionLagTop; ++j)
        if (LagIsSet(form.ar_lags, j)) presample = j;
    // Cleared once, before both term lists are counted, so elements used in the main terms and the
    // metric terms share one list without repeats.
    form.matrices_used.clear();
    form.coefficients.clear();
    const std::int32_t n1_and_n2 =
        TermsCoefficients(form.terms, form, presample, form.constant, form.seasonal);
    // Must follow the same rule as the constants in TermsCoefficients, because n1 is found by
    // subtracting them from the joint count.
    const std::int32_t constants =
        (form.constant ? 1 : 0) +
        (form.seasonal ? std::max(PeriodsPerYearOf(Settings.session.frequency_code) - 1, 0) : 0);
    form.metric_total = form.metric_terms != nullptr
                            ? TermsCoefficients(form.metric_terms, form, presample,
                                                form.metric_constant, form.metric_seasonal)
                            : 0;
    std::array<std::uint8_t, LagListLength> list{};
    // The AR and MA lists and the collected coefficients must be in place before ResolveGrid,
    // which looks its entries up in them.
    LagSetToList(form.ar_lags, record.p, list);
    record.ar_lags.assign(list.begin(), list.begin() + record.p);
    LagSetToList(form.ma_lags, record.q, list);
    record.ma_lags.assign(list.begin(), list.begin() + record.q);
    record.m = static_cast<std::int32_t>(form.coefficients.size());
    record.n2 = constants;
    record.n1 = n1_and_n2 - constants;
    record.presample = presample;
    if (!form.grid.empty())
        ResolveGrid(form, record);
    else
        record.g = 0;
    const std::int32_t n = n1_and_n2 + record.p + record.m + record.q + record.g;
    if (n > CoefficientLimit)
        ReportCommandError("MANYCOEF");
    else if (record.p > ArLimit)
        ReportCommandError("ARLIMIT");
    else if (record.q > MaLimit)
        ReportCommandError("MALIMIT");
    // Blocks in the order linear regressors, constants, AR, MA, expression coefficients,
    // grid items; places are 1-based.
    record.constant_start = record.n1 + 1;
    record.ar_start = record.constant_start + record.n2;
    record.ma_start = record.ar_start + record.p;
    record.expression_start = record.ma_start + record.q;
    record.grid_start = record.expression_start + record.m;
    // k leaves out the coefficients that the grid search sets: in a total of 10 with one grid
    // item, k is 9 and full_k 10.
    record.k = n - record.g;
    record.full_k = n;
    record.full_p = record.p;
    record.full_q = record.q;
    record.full_m = record.m;
}

bool CheckGridMatrix(const Name16& name, std::int32_t rows, std::int32_t columns,
                     const double* values) {
    // One column lists the values to try; three columns hold from, to and step in each row.
    if (columns != 1 && columns != 3) {
        MessageWithValue(MakeKey8("BADNCOLS"), [&] { OutputName(name); });
        EndOutputLine();
        return false;
    }
    if (columns == 1) return true;
    bool searchable = true;
    auto bad_row = [&](std::int32_t row, const char* why) {
        MessageWithValue(MakeKey8("BADGRID"), [&] { OutputName(name); });
        OutputInteger(row, -4);
        EndOutputLine();
        ReportMessage(why);
    };
    for (std::int32_t r = 1; r <= rows; ++r) {
        // Values lie row by row, so row 2 begins at values[3].
        const double from = values[(r - 1) * 3];
        const double to = values[(r - 1) * 3 + 1];
        const double step = values[(r - 1) * 3 + 2];
        if (from > to) bad_row(r, "GRIDFRTO");
        // A step that is not above 0 never moves the search on: refused for every grid.
        if (!(step > 0.0)) {
            bad_row(r, "GRIDSTZR");
            searchable = false;
        }
        if (to < 0.0) bad_row(r, "GRIDSTNG");
    }
    return searchable;
}

void ResolveGrid(equation_form_type& form, equation_work_record& record) {
    record.grid_items.clear();
    // Kept parallel to form.grid and record.grid_items: the same index means the same entry in all
    // three, which the loops below rely on.
    std::vector<target_node*> matrices;
    for (const grid_entry_type& entry : form.grid) {
        if (CommandStatus == 0) return;
        grid_item_type item;
        if (entry.matrix_element) {
            const std::string matrix = NameText(entry.coefficient_matrix);
            const auto it = std::find_if(form.coefficients.begin(), form.coefficients.end(),
                                         [&](const coefficient_element_type& c) {
                                             return NameText(c.matrix) == matrix &&
                                                    c.row == entry.row && c.column == entry.column;
                                         });
            if (it == form.coefficients.end()) {
                ReportCommandError("GPARMISS");
                return;
            }
            item.kind = 2;
            // Places are 1-based within the block. Kind 2 is a matrix element, 1 an AR lag and 3
            // an MA lag.
            item.index = static_cast<std::int32_t>(it - form.coefficients.begin()) + 1;
        } else {
            const std::string word = NameText(entry.target);
            const bool ar = word == "AR";
            if (!ar && word != "MA") {
                ReportCommandError("GRIDARMA");
                return;
            }
            // The index is the position in the list, not the lag: with AR lags 1 and 4, an entry
            // for lag 4 gets index 2.
            const std::vector<std::uint8_t>& lags = ar ? record.ar_lags : record.ma_lags;
            const auto it = std::find(lags.begin(), lags.end(), entry.lag);
            if (entry.lag < 1 || entry.lag > OptionLagTop || it == lags.end()) {
                ReportCommandError(ar ? "GRIDARVL" : "GRIDMAVL");
                return;
            }
            item.kind = ar ? 1 : 3;
            item.index = static_cast<std::int32_t>(it - lags.begin()) + 1;
        }
        target_node* target = nullptr;
        AddTarget(BlankName16, entry.grid_name, BlankName16, target, true, false, MatrixType);
        matrices.push_back(target);
        record.grid_items.push_back(item);
    }
    if (CommandStatus == 0) return;
    // All matrices are registered first, then located and loaded together, so this step must not
    // move into the loop above.
    LocateAllTargets();
    bool missing = false;
    for (std::size_t i = 0; i < matrices.size(); ++i) {
        if (matrices[i] == nullptr || matrices[i]->found == 0) {
            // Every missing matrix is named before the command fails, so the user sees them all at
            // once.
            MessageWithValue(MakeKey8("GRIDMISS"), [&] { OutputName(form.grid[i].grid_name); });
            EndOutputLine();
            missing = true;
        }
    }
    if (missing) {
        ReportCommandError("GRIDMISS");
        return;
    }
    LoadListedSeries();
    if (CommandStatus == 0) return;
    bool valid = true;
    for (std::size_t i = 0; i < matrices.size(); ++i) {
        series_type* matrix = SeriesRecord(matrices[i]->pool_slot);
        record.grid_items[i].matrix = matrix;
        record.grid_items[i].row = 1;
        if (matrix == nullptr) {
            valid = false;
            continue;
        }
        // The check covers every kind of grid: AR and MA grids too.
        if (!CheckGridMatrix(form.grid[i].grid_name, matrix->rows, matrix->columns,
                             matrix->values()))
            valid = false;
        else
            record.grid_items[i].value = matrix->values()[0];
    }
    if (!valid) {
        ReportCommandError("GRIDSPEC");
        return;
    }
    // Set last, after every entry has been resolved and every matrix accepted.
    record.g = static_cast<std::int32_t>(record.grid_items.size());
}

}  // namespace quorin
