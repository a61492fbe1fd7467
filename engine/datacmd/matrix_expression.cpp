// The matrix expression language: see matrix_expression.h.
#include "datacmd/matrix_expression.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "estim/linear_algebra.h"
#include "kernel/command_state.h"
#include "kernel/dates.h"
#include "kernel/engine_base.h"
#include "kernel/expressions.h"
#include "kernel/messages.h"
#include "kernel/missing_values.h"
#include "kernel/object_lists.h"
#include "kernel/options.h"
#include "kernel/output.h"
#include "kernel/scanner.h"
#include "kernel/series_pool.h"
#include "kernel/settings.h"
#include "model/text_objects.h"

namespace quorin {

// The position of a word in this table is its function code, because FunctionCall() takes the
// index of the match as the code. A new word must therefore stand at the place of its Mf constant,
// and the order cannot be changed on its own.
const std::array<Name16, MatrixFunctionCount> EnglishMatrixFunctionWords = {
    MakeName16("ABS"),   MakeName16("EXP"),    MakeName16("LOG"),      MakeName16("RND"),
    MakeName16("SQRT"),  MakeName16("CHANGE"), MakeName16("COL"),      MakeName16("COMPRESS"),
    MakeName16("C"),     MakeName16("DET"),    MakeName16("DIAGONAL"), MakeName16("DIVIDE"),
    MakeName16("I"),     MakeName16("INV"),    MakeName16("LOWER"),    MakeName16("LUD"),
    MakeName16("ORDER"), MakeName16("POWER"),  MakeName16("ROW"),      MakeName16("TIMES"),
    MakeName16("TRACE"), MakeName16("UPPER"),  MakeName16("Z"),        MakeName16("SUB"),
    MakeName16("SUM"),   MakeName16("TODIAG"),
};

// The key list is indexed by the Mx codes and must keep their order. A code past the end gives the
// MxKNOWN key, so there is no read outside the table.
std::string_view MatrixErrorKey(std::uint8_t code) {
    static constexpr std::string_view Keys[MatrixErrorCount] = {
        "MXDATA",  "MXINDEX",  "MXINVERT", "MXITEM",  "MXMATCH",  "MXMATRIX", "MXMISS", "MXONE",
        "MXPOWER", "MXSCALAR", "MXSIZE",   "MXSPACE", "MXSQUARE", "MXSTACK",  "MXKNOWN"};
    return code < MatrixErrorCount ? Keys[code] : Keys[MxKNOWN];
}

namespace {

// Arguments each function takes.
int ArgumentCount(std::uint8_t code) {
    // The compiler checks the written arguments against this count and the evaluator takes the
    // same number off its stack, so both sides change together. A function missing from the cases
    // is treated as taking one argument.
    switch (code) {
        case MfCHANGE:
        case MfC:
        case MfDIVIDE:
        case MfPOWER:
        case MfTIMES:
        case MfZ:
        case MfTODIAG:
            return 2;
        case MfSUB:
            return 5;
        default:
            return 1;
    }
}

bool IsNumberToken(std::uint8_t kind) {
    return kind == TokInteger || kind == TokReal;
}

bool IsNameToken(std::uint8_t kind) {
    return kind == TokWord || kind == TokQualified || kind == TokNameNumber;
}

bool IsPunct(const token_type& t, char c) {
    return t.kind == TokPunct && t.punctuation == c;
}

// The word REPEAT as the SUPPORT bank spells it, read once per compile.
Name16 RepeatWord() {
    std::string text;
    ReadTextObject(MakeKey8("REPEAT"), 15, true, text);
    // Starting from a blank name leaves blanks behind a short text, which IsRepeatWord() relies on
    // to refuse longer words.
    Name16 word = MakeName16("");
    // At most 15 characters are taken. The cast to unsigned char is needed because toupper is
    // undefined for negative char values.
    for (std::size_t i = 0; i < text.size() && i < 15; ++i)
        word[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
    // An empty or blank text would leave nothing to compare with, so the English word stands in.
    if (IsBlankName(word)) word = MakeName16("REPEAT");
    return word;
}

// The bar joins inside a right-hand side instead of escaping the next character; the
// scanner's tables are put back however the compile ends.
class bar_operator_scope {
  public:
    // The old state is saved before anything is changed. The special flag of the bar and the
    // apostrophe flag are kept on their own, beside the scanner modes, and the destructor puts
    // back all three.
    bar_operator_scope() {
        SaveScannerModes(modes_);
        special_ = Scanner.special.test('|');
        apostrophe_ = Scanner.apostrophe_is_operator;
        Scanner.special.reset('|');
        Scanner.modes.classes['|'] = ClassPunct;
        Scanner.modes.delimiters.set('|');
        SetApostropheOperator(true);
    }
    ~bar_operator_scope() {
        RestoreScannerModes(modes_);
        Scanner.apostrophe_is_operator = apostrophe_;
        Scanner.special.set('|', special_);
    }
    // A copy would restore the scanner a second time, possibly after other code had changed it
    // again.
    bar_operator_scope(const bar_operator_scope&) = delete;
    bar_operator_scope& operator=(const bar_operator_scope&) = delete;

  private:
    scanner_modes_type modes_;
    bool special_ = true;
    bool apostrophe_ = false;
};

// Recursive descent over the command's tokens, writing the expression as postfix nodes: operands
// first, then the operator that takes them. A + B*C becomes A, B, C, multiply, add. Each grammar
// level calls the next tighter one, from Join() down to Primary(). Errors are not returned from
// level to level: a failure changes CommandStatus, and Ok() then stops the loops and further
// output.
class matrix_compiler {
  public:
    // The first token may already be in tokenBuffer, and then Tok() reads nothing and does not set
    // next_char_, so it starts from the scanner's current character. The word table is kept by
    // reference and must outlive the compiler.
    matrix_compiler(MatrixCompileMode mode, bool pack, const matrix_function_words& words)
        : mode_(mode), pack_(pack), words_(words), next_char_(Scanner.current) {}

    // Compiling ends at the first token that cannot continue the expression. That token stays in
    // tokenBuffer for whoever reads next. The repeat word is looked up only for operands, the one
    // mode in which Repeat() and Product() ask for it.
    void Compile(std::vector<matrix_node>& out) {
        out_ = &out;
        if (mode_ == MatrixCompileMode::Operands) repeat_word_ = RepeatWord();
        Join();
    }

  private:
    // ---- tokens
    token_type& Tok() {
        // TokNone marks an empty buffer, so repeated calls look at the same token and only the
        // first one after Consume() scans. next_char_ is recorded at that moment and tells whether
        // a bracket follows the token without a blank.
        if (tokenBuffer.kind == TokNone) {
            NextToken();
            next_char_ = Scanner.current;
        }
        return tokenBuffer;
    }
    // Nothing is scanned here; the next Tok() does it. Since Tok() returns a reference to the one
    // shared buffer, a value still needed after the next token must be copied out first.
    void Consume() { tokenBuffer.kind = TokNone; }
    bool Ok() const { return CommandStatus == 1; }
    // The false result lets functions that return bool report and leave in one statement.
    bool Fail(std::string_view key) {
        ReportCommandError(key);
        return false;
    }

    // The returned reference is good only until the next node is added, since the vector may then
    // move its elements.
    matrix_node& Emit(std::uint8_t kind) {
        out_->push_back(matrix_node{});
        out_->back().kind = kind;
        return out_->back();
    }

    // ---- grammar, lowest binding first
    void Join() {
        // Nesting is bounded so that no input can exhaust the machine stack.
        if (nesting_ >= MaxNesting) {
            Fail("MANYTERM");
            return;
        }
        // Parentheses, list items and arguments all come back through Join(), so this counts their
        // combined depth. The work sits in JoinTerms() so that its exits cannot skip the decrement
        // below.
        ++nesting_;
        JoinTerms();
        --nesting_;
    }

    void JoinTerms() {
        Sum();
        while (Ok() && IsPunct(Tok(), '|')) {
            Consume();
            // Two bars in a row are one, as in any command line; dumps write joins so.
            if (Ok() && IsPunct(Tok(), '|') && !Scanner.blank_before) Consume();
            // Joins group from the left: A | B | C becomes A, B, join, C, join.
            Sum();
            if (Ok()) Emit(MnJoin);
        }
    }

    // A sign is accepted only at the start of a sum and covers the whole first product: -A*B + C
    // becomes A, B, multiply, negate, C, add. An operand after a star or a power sign cannot begin
    // with a sign token; it needs parentheses, as in 2*(-A).
    void Sum() {
        bool negate = false;
        if (Tok().kind == TokPlus) {
            Consume();
        } else if (Tok().kind == TokMinus) {
            Consume();
            negate = true;
        }
        Product();
        if (negate && Ok()) Emit(MnNegate);
        while (Ok() && (Tok().kind == TokPlus || Tok().kind == TokMinus)) {
            const std::uint8_t op = Tok().kind == TokPlus ? MnAdd : MnSubtract;
            Consume();
            Product();
            if (Ok()) Emit(op);
        }
    }

    void Product() {
        Power();
        while (Ok()) {
            // The kind is copied because the operator is still needed after Power() has read
            // further tokens into the buffer. Operators of this level group from the left, so
            // A/B*C is (A/B)*C.
            const std::uint8_t kind = Tok().kind;
            if (kind == TokStar || kind == TokSlash) {
                Consume();
                Power();
                if (Ok()) Emit(kind == TokStar ? MnMultiply : MnDivide);
            } else if (mode_ == MatrixCompileMode::Operands && IsNameToken(kind) &&
                       !IsRepeatWord()) {
                // A name where an operator is expected multiplies.
                Power();
                if (Ok()) Emit(MnMultiply);
            } else {
                // A name beside an operand multiplies inside lists too: [A B] is one item, the
                // product, while [A, B] is two. Two numbers side by side end the product here, so
                // [1 2] has two items.
                break;
            }
        }
    }

    // Powers group from the left: 2^3^2 is (2^3)^2, which is 64.
    void Power() {
        Postfix();
        while (Ok() && Tok().kind == TokPower) {
            Consume();
            Postfix();
            if (Ok()) Emit(MnPower);
        }
    }

    // The apostrophe binds tighter than the power sign, so A^B' transposes B alone. Several
    // apostrophes in a row each add a transposition.
    void Postfix() {
        Primary();
        while (Ok() && IsPunct(Tok(), '\'')) {
            Consume();
            Emit(MnTranspose);
        }
    }

    void Primary() {
        // The levels above call down without checking first, so this test keeps an earlier failure
        // from being followed by a second message.
        if (!Ok()) return;
        token_type& t = Tok();
        if (IsNumberToken(t.kind)) {
            const double value = t.kind == TokInteger ? static_cast<double>(t.integer) : t.real;
            Consume();
            Emit(MnNumber).value = value;
            Repeat();
            return;
        }
        // The bare word M is the missing value. It is a name only when a parenthesis or square
        // bracket directly follows, or when it is written with a bank, since that arrives as
        // another token kind.
        if (t.kind == TokWord && t.word == MakeName16("M") && next_char_ != '(' &&
            next_char_ != '[') {
            Consume();
            Emit(MnNumber).value = NA;
            Repeat();
            return;
        }
        // Parentheses leave no node of their own; the grouping is already expressed by the order
        // of the nodes.
        if (t.kind == TokLParen) {
            Consume();
            Join();
            if (Ok() && Tok().kind != TokRParen) {
                Fail("RPAREN");
                return;
            }
            Consume();
            return;
        }
        if (t.kind == TokLBracket) {
            Consume();
            const int items = Items(TokRBracket, "SURPRISE");
            // The count includes the copies made by REPEAT, since List() takes that many values
            // off the evaluation stack.
            if (Ok()) Emit(MnList).count = items;
            return;
        }
        // The parenthesis must touch the word. With a blank between them the word is taken as the
        // name of an operand.
        if (t.kind == TokWord && next_char_ == '(' && mode_ == MatrixCompileMode::Operands) {
            FunctionCall();
            return;
        }
        if (IsNameToken(t.kind)) {
            Operand();
            return;
        }
        Fail("SURPRISE");
    }

    bool IsRepeatWord() {
        const token_type& t = Tok();
        // Abbreviations of three or more letters are accepted, so with the default word REP and
        // REPE both match. A longer word such as REPEATS fails at its seventh letter, which is
        // compared with a blank.
        if (t.kind != TokWord || Scanner.word_length < 3) return false;
        const int n = std::min(Scanner.word_length, 15);
        for (int i = 0; i < n; ++i)
            if (t.word[static_cast<std::size_t>(i)] != repeat_word_[static_cast<std::size_t>(i)])
                return false;
        return true;
    }

    // After a constant: REPEAT k makes it stand k times as items of its list.
    void Repeat() {
        if (mode_ != MatrixCompileMode::Operands || !Ok() || !IsRepeatWord()) return;
        Consume();
        const token_type& t = Tok();
        // A count of 1 is refused as well, so the smallest repetition is 2.
        if (t.kind != TokInteger || t.integer < 2) {
            Fail("REPEAT");
            return;
        }
        const std::int32_t k = t.integer;
        Consume();
        // Outside a list or argument list no one would count the extra values, and more than one
        // result would remain on the evaluation stack.
        if (depth_ == 0) {
            Fail("SURPRISE");
            return;
        }
        // One node stands for the k items, so that a long count costs no memory here; a
        // count beyond the stack fails there all the same, so no larger one is kept.
        const std::int32_t kept = std::min(k, MatrixStackPlaces + 1);
        // The count goes into the last node, so Repeat() must be called directly after the
        // constant was emitted.
        out_->back().count = kept;
        extra_items_ += kept - 1;
    }

    // Items up to the closing token, separated by commas or blanks; their count.
    int Items(std::uint8_t close, std::string_view unclosed) {
        // Used for both lists and arguments. In [1 REPEAT 3, 2] the loop sees two items, REPEAT
        // adds two extra ones, and the result is 4. For the same reason Z(3 REPEAT 2) has two
        // arguments.
        ++depth_;
        // Each list counts its own repeated items. The outer list's number is set aside here and
        // put back at the end, or the repeats of an inner list would be counted twice.
        const int saved_extra = extra_items_;
        extra_items_ = 0;
        int count = 0;
        while (Ok()) {
            const std::uint8_t kind = Tok().kind;
            // A closing token is accepted only after an item. An empty list goes on to Join() and
            // fails there, while a comma before the closing token is allowed: [1, 2,] has two
            // items.
            if (kind == close && count > 0) break;
            if (kind == TokEndLine || kind == TokEndCommand) {
                Fail(unclosed);
                break;
            }
            Join();
            ++count;
            if (Ok() && Tok().kind == TokComma) Consume();
        }
        if (Ok()) Consume();
        count += extra_items_;
        extra_items_ = saved_extra;
        --depth_;
        return count;
    }

    void FunctionCall() {
        // The word is copied because reading the arguments overwrites the token, and the message
        // about a wrong argument count still needs it.
        const Name16 word = Tok().word;
        int code = -1;
        for (int i = 0; i < MatrixFunctionCount; ++i)
            if (words_[static_cast<std::size_t>(i)] == word) code = i;
        if (code < 0) {
            Fail("NODUMMY");
            return;
        }
        Consume();
        // Consume() only drops what is in the buffer, so the parenthesis has to be read before it
        // can be dropped.
        Tok();
        Consume();  // the "(" that directly follows the word
        const int arguments = Items(TokRParen, "ENDARGS");
        if (!Ok()) return;
        // Checking here lets the evaluator take its arguments by a fixed count per function.
        if (arguments != ArgumentCount(static_cast<std::uint8_t>(code))) {
            ReportErrorName(MakeKey8("FUNCARGS"), word);
            return;
        }
        matrix_node& node = Emit(MnFunction);
        node.function = static_cast<std::uint8_t>(code);
        node.count = arguments;
    }

    // ---- operands
    target_node* Target(const Name16& bank, const Name16& name, const Name16& version,
                        std::uint8_t type, bool must_exist) {
        target_node* target = nullptr;
        // A name on the target side is going to be written, so it need not exist yet. An index
        // matrix inside a target's brackets is only read, so it is treated like an operand and
        // must exist.
        const bool written = mode_ != MatrixCompileMode::Operands && !index_operand_;
        AddTarget(bank, name, version, target, !written, must_exist && !written, type);
        return Ok() ? target : nullptr;
    }

    void Operand() {
        token_type& t = Tok();
        Name16 bank = t.kind == TokQualified ? t.bank : BlankName16;
        Name16 name = t.word;
        const Name16 version = t.kind == TokQualified ? t.version : BlankName16;
        std::int32_t lag = 0;
        bool lagged = false;
        if (t.kind == TokNameNumber) {
            // The scanner delivered the name and a number as one token; the number is the lag.
            lag = t.integer;
            lagged = true;
        } else if (t.kind == TokQualified && IsBlankName(version) && IsLagDigits(t.word, lag)) {
            // name:n is a lag, not a bank and a name.
            name = t.bank;
            bank = BlankName16;
            lagged = true;
        }
        const char next = next_char_;
        Consume();
        // A name without brackets is a series in a series target, and on the right-hand side when
        // pack_ is set. Otherwise it is a matrix.
        const bool series_mode = mode_ == MatrixCompileMode::SeriesTargets ||
                                 (mode_ == MatrixCompileMode::Operands && pack_);
        if (next == '[') {
            // -1 stands for no lag, so that a written lag of 0 can still be told apart;
            // MatrixBlock() refuses both 0 and higher.
            Suffix(bank, name, version, lagged ? lag : -1);
            return;
        }
        // A matrix has no periods to shift, so a lag on it is an error.
        if (lagged && !series_mode) {
            Fail("SURPRISE");
            return;
        }
        if (series_mode) {
            SeriesOperand(bank, name, version, Settings.session.first_period,
                          Settings.session.last_period, lagged ? lag : 0, "BADPREF", false);
            return;
        }
        matrix_node node;
        node.kind = MnMatrix;
        node.target = Target(bank, name, version, ObjectTypeMatrix, true);
        if (node.target != nullptr) out_->push_back(node);
    }

    static bool IsLagDigits(const Name16& word, std::int32_t& lag) {
        int n = 0;
        lag = 0;
        while (n < 15 && word[static_cast<std::size_t>(n)] != ' ') {
            const char c = word[static_cast<std::size_t>(n)];
            if (c < '0' || c > '9') return false;
            lag = lag * 10 + (c - '0');
            ++n;
        }
        // One or two digits make a lag: X:12 is X lagged by 12 periods, while X:123 remains the
        // name 123 in bank X.
        return n >= 1 && n <= 2;
    }

    void SeriesOperand(const Name16& bank, const Name16& name, const Name16& version,
                       std::int32_t first, std::int32_t last, std::int32_t lag,
                       std::string_view lag_key, bool bracketed) {
        // The written periods are tested before the lag is applied. With a session of periods 10
        // to 20, a lag of 2 reads 8 to 18 and is accepted, although 8 lies before the session.
        // Targets are not held to the session's range here.
        if (mode_ == MatrixCompileMode::Operands &&
            (first < Settings.session.first_period || last > Settings.session.last_period)) {
            Fail("BADPREF");
            return;
        }
        // Periods count from 1, so the shifted start must not fall below it: from period 3 a lag
        // of 2 gives 1 and is accepted, a lag of 3 is refused. The caller chooses the message,
        // which depends on how the operand was written.
        if (lag >= first) {
            Fail(lag_key);
            return;
        }
        matrix_node node;
        // The single-period kind needs both one period and brackets. A plain name stays a range
        // even when the session is one period long. The evaluator handles both kinds alike; the
        // difference matters to users of the node list.
        node.kind = first == last && bracketed ? MnSeriesPeriod : MnSeriesRange;
        node.first = first - lag;
        node.last = last - lag;
        node.bracketed = bracketed;
        node.target = Target(bank, name, version, ObjectTypeSeries, true);
        if (node.target == nullptr) return;
        if (mode_ == MatrixCompileMode::Operands)
            WidenFixedPeriodLags(*node.target, node.first, node.last);
        out_->push_back(node);
    }

    bool ReadDate(period_date_type& date) {
        token_type& t = Tok();
        if (t.kind == TokDate) {
            // A whole number in place of a date is read as a year.
            date = t.date;
        } else if (t.kind == TokInteger && t.integer > 0) {
            date = period_date_type{};
            date.year = WrittenYear(t.integer);
            date.kind = CalendarDateKind;
        } else {
            return Fail("BADSUFIX");
        }
        Consume();
        return Ok();
    }

    // The date is taken by value because Suffix() converts the same date twice, as a start and as
    // an end, and the first conversion must not change what the second one sees.
    std::int32_t DatePeriod(period_date_type date, bool start) {
        ValidateDate(date, start);
        return DateToPeriod(date, start);
    }

    // The suffix in brackets after a name; "[" is current. lag < 0: none written.
    void Suffix(const Name16& bank, const Name16& name, const Name16& version, std::int32_t lag) {
        // The caller saw only the character after the name; this checks that the scanner also
        // delivers it as a bracket token.
        if (Tok().kind != TokLBracket) {
            Fail("BADSUFIX");
            return;
        }
        Consume();
        // A series with no written lag shifts by 0. The unchanged lag goes on to MatrixBlock(),
        // which must know whether one was written.
        const std::int32_t shift = std::max(lag, 0);
        token_type& t = Tok();
        // A lone star means a series over the whole session, so X[*] is a series and not a matrix.
        // All rows of a matrix need the second part as well, as in A[*,2].
        if (t.kind == TokStar) {
            Consume();
            if (Tok().kind == TokRBracket) {
                Consume();
                SeriesOperand(bank, name, version, Settings.session.first_period,
                              Settings.session.last_period, shift, "BADSUFIX", true);
                return;
            }
            MatrixBlock(bank, name, version, lag, IndexPart{1, IndexLast});
            return;
        }
        // The first number in brackets decides between a series and a matrix: above 1900 it is a
        // year, up to and including 1900 it is a row.
        if (t.kind == TokDate || (t.kind == TokInteger && t.integer > 1900)) {
            period_date_type from;
            if (!ReadDate(from)) return;
            const std::int32_t first = DatePeriod(from, true);
            // Without a second date the operand runs to the end of the first one, so a single date
            // can cover several periods, as a year does when periods are shorter than a year.
            std::int32_t last = DatePeriod(from, false);
            if (Tok().kind == TokMinus) {
                Consume();
                period_date_type to;
                if (!ReadDate(to)) return;
                last = DatePeriod(to, false);
            }
            if (!Ok()) return;
            // Periods in reverse order are refused; there is no swap.
            if (last < first || Tok().kind != TokRBracket) {
                Fail("BADSUFIX");
                return;
            }
            Consume();
            SeriesOperand(bank, name, version, first, last, shift, "BADSUFIX", true);
            return;
        }
        IndexPart rows;
        if (!ReadIndexPart(rows)) return;
        MatrixBlock(bank, name, version, lag, rows);
    }

    struct IndexPart {
        // A part left empty keeps these markers and later becomes the full extent: A[3] is row 3
        // with all columns, A[,2] is column 2 with all rows.
        std::int32_t low = IndexNotGiven;
        std::int32_t high = IndexNotGiven;
    };

    // One index part up to "," or "]": n, n-m, ?, *, n-?, n-*, a name, or nothing.
    bool ReadIndexPart(IndexPart& part) {
        token_type& t = Tok();
        // The comma or bracket is left in the buffer, because MatrixBlock() tests for it.
        if (t.kind == TokComma || t.kind == TokRBracket) return true;
        if (t.kind == TokStar) {
            Consume();
            // The size of the matrix is not used while compiling, so the end is a marker that
            // Bounds() or ResolveMatrixOperands() replaces by the real number.
            part = IndexPart{1, IndexLast};
            return true;
        }
        if (t.kind == TokQuestion) {
            // A question mark is the last row or column alone, so both ends carry the marker. In a
            // matrix of 10 rows it selects 10 to 10, while a star selects 1 to 10.
            Consume();
            part = IndexPart{IndexLast, IndexLast};
            return true;
        }
        if (t.kind == TokInteger) {
            // t and u below refer to the same buffer, so the lower end must be copied before the
            // upper one is read.
            const std::int32_t n = t.integer;
            Consume();
            // Numbers from IndexLast upwards are refused because that value is a marker and would
            // be mistaken for the last row or column.
            if (n < 1 || n >= IndexLast) return Fail("BADSUFIX");
            part = IndexPart{n, n};
            if (Tok().kind != TokMinus) return true;
            Consume();
            token_type& u = Tok();
            if (u.kind == TokStar || u.kind == TokQuestion) {
                Consume();
                part.high = IndexLast;
                return true;
            }
            if (u.kind != TokInteger || u.integer < n || u.integer >= IndexLast)
                return Fail("BADSUFIX");
            part.high = u.integer;
            Consume();
            return true;
        }
        if (t.kind == TokWord || t.kind == TokQualified) {
            // A stored matrix of one element, read when the expression runs.
            const Name16 bank = t.kind == TokQualified ? t.bank : BlankName16;
            const Name16 version = t.kind == TokQualified ? t.version : BlankName16;
            const Name16 name = t.word;
            Consume();
            matrix_node node;
            node.kind = MnMatrix;
            // The flag makes Target() treat the index as something read, even while the left-hand
            // side of an assignment is compiled. It is cleared at once so that the matrix holding
            // the block is not affected.
            index_operand_ = true;
            node.target = Target(bank, name, version, ObjectTypeMatrix, true);
            index_operand_ = false;
            if (node.target == nullptr) return false;
            // The index goes out before the node of the block that uses it, so its value is
            // already on the stack when the block is evaluated. Rows are read before columns, and
            // that fixes the order in which Bounds() takes them off.
            out_->push_back(node);
            part = IndexPart{IndexFromStack, IndexSameAsStart};
            return true;
        }
        return Fail("BADSUFIX");
    }

    void MatrixBlock(const Name16& bank, const Name16& name, const Name16& version,
                     std::int32_t lag, IndexPart rows) {
        // Suffix() may arrive here after a scan that failed; stopping avoids a second message.
        if (!Ok()) return;
        IndexPart columns;
        if (Tok().kind == TokComma) {
            Consume();
            if (!ReadIndexPart(columns)) return;
        }
        // A matrix block takes at most two parts and no lag.
        if (Tok().kind != TokRBracket || lag >= 0) {
            Fail("BADSUFIX");
            return;
        }
        Consume();
        matrix_node node;
        node.kind = MnMatrix;
        node.bracketed = true;
        node.r1 = rows.low;
        node.r2 = rows.high;
        node.c1 = columns.low;
        node.c2 = columns.high;
        node.target = Target(bank, name, version, ObjectTypeMatrix, true);
        if (node.target != nullptr) out_->push_back(node);
    }

    MatrixCompileMode mode_;
    bool pack_;
    const matrix_function_words& words_;
    // The character right after the token last read. It separates F( from F ( and A[ from A [.
    char next_char_;
    std::vector<matrix_node>* out_ = nullptr;
    Name16 repeat_word_ = MakeName16("REPEAT");
    static constexpr int MaxNesting = 500;
    int nesting_ = 0;
    int depth_ = 0;  // lists and argument lists open
    // Values that REPEAT adds to the innermost open list beyond one per written item.
    int extra_items_ = 0;
    bool index_operand_ = false;
};

// ---- evaluation -------------------------------------------------------------------------

struct stack_value {
    // Selects which of the next two members holds the value. A scalar and a 1 x 1 matrix are
    // different things here: some functions and the transposition accept only the latter.
    bool matrix = false;
    double scalar = 0.0;
    matrix_value_type m;
};

bool IsAbsent(double x) {
    // A magnitude of NA or more, of either sign, counts as missing. NaN does not pass this test,
    // so Clean() checks for it separately.
    return std::fabs(x) >= NA;
}

double Clean(double r) {
    // Results that are not numbers, infinite or too large all become the one missing value, so
    // later steps can compare with NA directly.
    return std::isnan(r) || std::fabs(r) >= NA ? NA : r;
}

// Arguments outside a function's domain give a missing value instead of an error, so one bad
// element does not stop the whole matrix.
double Element(std::uint8_t code, double x) {
    if (x == NA) return NA;
    double r = x;
    switch (code) {
        case MfABS:
            r = std::fabs(x);
            break;
        case MfEXP:
            // The limit applies on both sides: EXP of -60 is missing, not a tiny number.
            r = std::fabs(x) > 50.0 ? NA : std::exp(x);
            break;
        case MfLOG:
            r = x <= 0.0 ? NA : std::log(x);
            break;
        case MfRND:
            // Under the default rounding mode a half goes to the even neighbour: 2.5 becomes 2 and
            // 3.5 becomes 4.
            r = std::nearbyint(x);
            break;
        case MfSQRT:
            r = x < 0.0 ? NA : std::sqrt(x);
            break;
        default:
            break;
    }
    return Clean(r);
}

// A stack machine for the postfix nodes: operands push values, operators and functions replace
// their arguments by one result. The first failure is kept and ends the run, and the stack may
// then be left half used. Neither the stack nor the failure is reset, so each expression needs a
// new evaluator.
class matrix_evaluator {
  public:
    matrix_evaluator() { stack_.reserve(16); }

    matrix_evaluation Run(const std::vector<matrix_node>& nodes) {
        matrix_evaluation e;
        for (const matrix_node& node : nodes) {
            if (node.kind == MnEnd || failed_) break;
            Step(node);
        }
        // A well-formed expression leaves exactly one value; anything else means the nodes do not
        // fit together.
        if (!failed_ && stack_.size() != 1) Raise(MxKNOWN);
        if (failed_) {
            e.failed = true;
            e.error = error_;
            return e;
        }
        stack_value v = std::move(stack_.back());
        // Callers receive a matrix in every successful case; a scalar result arrives as 1 x 1.
        if (!v.matrix) v = AsMatrix(v);
        e.result = std::move(v.m);
        for (double x : e.result.values)
            if (IsAbsent(x)) ++e.missing;
        return e;
    }

  private:
    void Raise(std::uint8_t code) {
        // Only the first error counts, since later ones would merely follow from it.
        if (failed_) return;
        failed_ = true;
        error_ = code;
    }

    bool Room() {
        // Called before operands are pushed. Operators and functions need no check, as they take
        // off at least as many values as they put back.
        if (stack_.size() >= static_cast<std::size_t>(MatrixStackPlaces)) {
            Raise(MxSTACK);
            return false;
        }
        return true;
    }

    stack_value Pop() {
        // The stack must not be empty; callers test its size first.
        stack_value v = std::move(stack_.back());
        stack_.pop_back();
        return v;
    }

    static stack_value Scalar(double x) {
        stack_value v;
        v.scalar = x;
        return v;
    }
    // A matrix of rows x columns, or an MXSPACE failure.
    bool NewMatrix(stack_value& v, std::int64_t rows, std::int64_t columns, double fill = 0.0) {
        // The product is formed in 64 bits and compared with the limit before the sizes are
        // narrowed, so large dimensions fail here instead of wrapping round.
        if (rows * columns > MatrixElementLimit || rows < 1 || columns < 1) {
            Raise(MxSPACE);
            return false;
        }
        v.matrix = true;
        v.m.rows = static_cast<std::int32_t>(rows);
        v.m.columns = static_cast<std::int32_t>(columns);
        v.m.values.assign(static_cast<std::size_t>(rows * columns), fill);
        return true;
    }
    static stack_value AsMatrix(const stack_value& s) {
        if (s.matrix) return s;
        stack_value v;
        v.matrix = true;
        v.m.rows = 1;
        v.m.columns = 1;
        v.m.values.assign(1, s.scalar);
        return v;
    }
    // A 1 x 1 matrix met by arithmetic is a scalar.
    static void ScalarIfSingle(stack_value& v) {
        // Only arithmetic turns a 1 x 1 matrix into a scalar, and the result then stays one.
        // ROW(C(1,1)) is 1, but ROW(C(1,1)+1) fails with MXMATRIX.
        if (v.matrix && v.m.rows == 1 && v.m.columns == 1) {
            v.scalar = v.m.values[0];
            v.matrix = false;
            v.m.values.clear();
        }
    }

    void Step(const matrix_node& node) {
        switch (node.kind) {
            case MnNumber:
                // One node may stand for several equal items. A count below 1 means a plain
                // constant, pushed once. Room() is asked for each copy, so a long repetition fails
                // at the stack limit.
                for (std::int32_t i = 0; i < std::max(node.count, 1) && Room(); ++i)
                    stack_.push_back(Scalar(node.value));
                break;
            case MnSeriesPeriod:
            case MnSeriesRange:
                PushSeries(node);
                break;
            case MnMatrix:
                PushMatrix(node);
                break;
            case MnAdd:
            case MnSubtract:
            case MnMultiply:
            case MnDivide:
            case MnPower:
                Binary(node.kind, false);
                break;
            case MnNegate:
                Negate();
                break;
            case MnList:
                List(node.count);
                break;
            case MnJoin:
                VerticalJoin();
                break;
            case MnTranspose:
                Transpose();
                break;
            case MnFunction:
                Function(node.function);
                break;
            default:
                Raise(MxKNOWN);
                break;
        }
    }

    void PushSeries(const matrix_node& node) {
        if (!Room()) return;
        const series_type* record =
            node.target != nullptr ? SeriesRecord(node.target->pool_slot) : nullptr;
        stack_value v;
        // The column starts out all missing and only periods the series holds are filled in. For
        // periods 8 to 10 of a series held from 9 on, the result is missing, then the values of 9
        // and 10. A series without a record stays missing throughout.
        if (!NewMatrix(v, std::int64_t{node.last} - node.first + 1, 1, NA)) return;
        if (record != nullptr) {
            for (std::int32_t t = node.first; t <= node.last; ++t)
                if (t >= record->first_held && t <= record->last_held)
                    v.m.values[static_cast<std::size_t>(t - node.first)] =
                        record->values()[t + record->offset - 1];
        }
        stack_.push_back(std::move(v));
    }

    // A run-time index: a single value, truncated, positive.
    bool StackIndex(std::int32_t& index) {
        if (stack_.empty()) {
            Raise(MxKNOWN);
            return false;
        }
        stack_value v = Pop();
        if (v.matrix && v.m.values.size() != 1) {
            Raise(MxONE);
            return false;
        }
        const double x = v.matrix ? v.m.values[0] : v.scalar;
        // The value is truncated first, so 2.9 selects 2 while 0.9 becomes 0 and is refused.
        if (IsAbsent(x) || std::trunc(x) < 1.0) {
            Raise(MxITEM);
            return false;
        }
        // Capping before the cast keeps large values within the integer's range.
        index = static_cast<std::int32_t>(std::min(std::trunc(x), double{IndexLast}));
        return true;
    }

  public:
    // The rows and columns of a block operand, its run-time indices taken from the stack.
    bool Bounds(const matrix_node& node, std::int32_t& r1, std::int32_t& r2, std::int32_t& c1,
                std::int32_t& c2) {
        const series_type* record =
            node.target != nullptr ? SeriesRecord(node.target->pool_slot) : nullptr;
        if (record == nullptr) {
            Raise(MxKNOWN);
            return false;
        }
        r1 = node.r1, r2 = node.r2, c1 = node.c1, c2 = node.c2;
        // Indices from the stack were pushed rows first, so columns come off first.
        if (c1 == IndexFromStack && !StackIndex(c1)) return false;
        if (r1 == IndexFromStack && !StackIndex(r1)) return false;
        // This must follow the reads from the stack, since it copies the start that was only just
        // found.
        if (r2 == IndexSameAsStart) r2 = r1;
        if (c2 == IndexSameAsStart) c2 = c1;
        // The markers are replaced before the range check, so the check sees only real numbers.
        // With 10 rows, a block from 3 to IndexLast becomes 3 to 10, and an empty part becomes 1
        // to 10.
        if (r1 == IndexNotGiven) r1 = 1, r2 = record->rows;
        if (c1 == IndexNotGiven) c1 = 1, c2 = record->columns;
        if (r2 == IndexLast) r2 = record->rows;
        if (c2 == IndexLast) c2 = record->columns;
        if (r1 == IndexLast) r1 = record->rows;
        if (c1 == IndexLast) c1 = record->columns;
        // The size is taken from the record as it is now, so numbers resolved earlier are checked
        // again against the current matrix.
        if (r1 < 1 || r2 < r1 || r2 > record->rows || c1 < 1 || c2 < c1 || c2 > record->columns) {
            Raise(MxITEM);
            return false;
        }
        return true;
    }
    // Runs every node before the last block operand of a target and gives its bounds.
    bool TargetBounds(const std::vector<matrix_node>& nodes, std::int32_t& r1, std::int32_t& r2,
                      std::int32_t& c1, std::int32_t& c2) {
        const matrix_node* block = nullptr;
        for (const matrix_node& node : nodes) {
            if (node.kind == MnEnd) break;
            if (block != nullptr) Step(*block);
            block = &node;
            if (failed_) return false;
        }
        return block != nullptr && !failed_ && Bounds(*block, r1, r2, c1, c2);
    }
    std::uint8_t Error() const { return error_; }

  private:
    void PushMatrix(const matrix_node& node) {
        std::int32_t r1 = 0, r2 = 0, c1 = 0, c2 = 0;
        // Bounds() comes first because it removes run-time indices from the stack, which may free
        // the place Room() looks for.
        if (!Bounds(node, r1, r2, c1, c2) || !Room()) return;
        const series_type* record = SeriesRecord(node.target->pool_slot);
        stack_value v;
        if (!NewMatrix(v, r2 - r1 + 1, c2 - c1 + 1)) return;
        const double* values = record->values();
        // Elements are stored row by row over the full width of the matrix, so the step between
        // rows is the stored column count, not the width of the block. With 4 columns, row 2
        // column 3 is at position 6.
        const std::size_t stride = static_cast<std::size_t>(record->columns);
        std::size_t k = 0;
        for (std::int32_t i = r1; i <= r2; ++i)
            for (std::int32_t j = c1; j <= c2; ++j)
                v.m.values[k++] = values[static_cast<std::size_t>(i - 1) * stride +
                                         static_cast<std::size_t>(j - 1)];
        stack_.push_back(std::move(v));
    }

    // ---- arithmetic
    void Binary(std::uint8_t op, bool elementwise_function) {
        if (stack_.size() < 2) {
            Raise(MxKNOWN);
            return;
        }
        // The right operand was pushed last and so comes off first; swapping the two would reverse
        // subtraction, division and powers.
        stack_value right = Pop();
        stack_value left = Pop();
        // Reducing single elements first means that a 1 x 1 matrix times a 3 x 3 one scales it and
        // is not refused for its shape.
        ScalarIfSingle(left);
        ScalarIfSingle(right);
        // elementwise_function: DIVIDE, POWER or TIMES, given as the operator they share.
        if (!left.matrix && !right.matrix) {
            stack_.push_back(Scalar(ScalarOperation(op, left.scalar, right.scalar)));
            return;
        }
        if (!left.matrix) {
            // A scalar on the left can only multiply: 2*A is allowed, while 2+A, 2/A and
            // TIMES(2,A) fail with MXMATCH.
            if (op != MnMultiply || elementwise_function) {
                Raise(MxMATCH);
                return;
            }
            for (double& x : right.m.values)
                x = ScalarOperation(MnMultiply, left.scalar, x);
            stack_.push_back(std::move(right));
            return;
        }
        if (!right.matrix) {
            // A^2 is the product of the matrix with itself, whereas POWER(A,2) squares each
            // element in the loop below.
            if (op == MnPower && !elementwise_function) {
                MatrixPower(left, right.scalar);
                return;
            }
            if (op == MnAdd || op == MnSubtract) {
                Raise(MxMATCH);
                return;
            }
            for (double& x : left.m.values)
                x = ScalarOperation(op, x, right.scalar);
            stack_.push_back(std::move(left));
            return;
        }
        if (op == MnMultiply && !elementwise_function) {
            stack_value product;
            if (Multiply(left.m, right.m, product)) stack_.push_back(std::move(product));
            return;
        }
        // Between two matrices the slash and the power are not defined. DIVIDE(A,B) and TIMES(A,B)
        // work element by element, while POWER with two matrices is refused.
        const bool allowed = op == MnAdd || op == MnSubtract ||
                             (elementwise_function && (op == MnDivide || op == MnMultiply));
        if (!allowed || left.m.rows != right.m.rows || left.m.columns != right.m.columns) {
            Raise(MxMATCH);
            return;
        }
        for (std::size_t k = 0; k < left.m.values.size(); ++k)
            left.m.values[k] = ScalarOperation(op, left.m.values[k], right.m.values[k]);
        stack_.push_back(std::move(left));
    }

    bool Multiply(const matrix_value_type& a, const matrix_value_type& b, stack_value& out) {
        std::uint8_t error = MxKNOWN;
        out.matrix = true;
        if (MatrixProduct(a, b, out.m, error)) return true;
        Raise(error);
        return false;
    }

    void MatrixPower(stack_value& a, double exponent) {
        const double n = std::trunc(exponent);
        // The exponent has been truncated, so 2.9 counts as 2. The condition is written as a
        // negation so that NaN fails it too, and a missing exponent is far above 25.
        if (!(n >= 1.0 && n <= 25.0)) return Raise(MxPOWER);
        if (a.m.rows != a.m.columns) return Raise(MxSQUARE);
        // An exponent of 1 runs no product, so the check for missing values inside MatrixProduct()
        // would not be reached.
        for (double x : a.m.values)
            if (IsAbsent(x)) return Raise(MxMISS);
        stack_value result = a;
        // The result starts as the matrix itself, so a power of 3 takes two products.
        for (int i = 1; i < static_cast<int>(n); ++i) {
            stack_value next;
            if (!Multiply(result.m, a.m, next)) return;
            result = std::move(next);
        }
        stack_.push_back(std::move(result));
    }

    void Negate() {
        if (stack_.empty()) return Raise(MxKNOWN);
        stack_value& v = stack_.back();
        // The reduction happens in place on the stack, so a negated 1 x 1 matrix goes on as a
        // scalar.
        ScalarIfSingle(v);
        auto negate = [](double x) { return x == NA ? NA : Clean(-x); };
        if (!v.matrix) {
            v.scalar = negate(v.scalar);
        } else {
            for (double& x : v.m.values)
                x = negate(x);
        }
    }

    // ---- joins and transposition
    void List(std::int32_t count) {
        if (count < 1 || stack_.size() < static_cast<std::size_t>(count)) return Raise(MxKNOWN);
        // The items stay on the stack while they are checked and copied, lowest first, which is
        // the order in which they were written.
        const std::size_t base = stack_.size() - static_cast<std::size_t>(count);
        std::int64_t columns = 0;
        std::int32_t rows = -1;
        for (std::size_t i = base; i < stack_.size(); ++i) {
            const stack_value& item = stack_[i];
            const std::int32_t r = item.matrix ? item.m.rows : 1;
            // Items are set side by side, so all need the same number of rows. A scalar counts as
            // one row and one column.
            if (rows >= 0 && r != rows) return Raise(MxMATCH);
            rows = r;
            columns += item.matrix ? item.m.columns : 1;
        }
        stack_value joined;
        // Even a single scalar comes out as a matrix, so [5] can be transposed while the bare
        // constant 5 cannot.
        if (!NewMatrix(joined, rows, columns)) return;
        // The column at which the next item starts. Joining a 2 x 2 and a 2 x 3 item gives 5
        // columns, and row r of the second item begins at r*5 + 2.
        std::size_t at = 0;
        for (std::size_t i = base; i < stack_.size(); ++i) {
            const stack_value item = AsMatrix(stack_[i]);
            for (std::int32_t r = 0; r < rows; ++r)
                for (std::int32_t c = 0; c < item.m.columns; ++c)
                    joined.m
                        .values[static_cast<std::size_t>(r) * static_cast<std::size_t>(columns) +
                                at + static_cast<std::size_t>(c)] =
                        item.m.values[static_cast<std::size_t>(r * item.m.columns + c)];
            at += static_cast<std::size_t>(item.m.columns);
        }
        stack_.resize(base);
        stack_.push_back(std::move(joined));
    }

    void VerticalJoin() {
        if (stack_.size() < 2) return Raise(MxKNOWN);
        // The lower part was pushed last and comes off first.
        stack_value below = AsMatrix(Pop());
        stack_value above = AsMatrix(Pop());
        if (above.m.columns != below.m.columns) return Raise(MxMATCH);
        stack_value joined;
        if (!NewMatrix(joined, std::int64_t{above.m.rows} + below.m.rows, above.m.columns)) return;
        // With elements stored row by row, putting one matrix under another is simply one array
        // after the other.
        std::copy(above.m.values.begin(), above.m.values.end(), joined.m.values.begin());
        std::copy(below.m.values.begin(), below.m.values.end(),
                  joined.m.values.begin() + static_cast<std::ptrdiff_t>(above.m.values.size()));
        stack_.push_back(std::move(joined));
    }

    static matrix_value_type Transposed(const matrix_value_type& a) {
        matrix_value_type t;
        t.rows = a.columns;
        t.columns = a.rows;
        t.values.resize(a.values.size());
        for (std::int32_t i = 0; i < a.rows; ++i)
            for (std::int32_t j = 0; j < a.columns; ++j)
                t.values[static_cast<std::size_t>(j * a.rows + i)] =
                    a.values[static_cast<std::size_t>(i * a.columns + j)];
        return t;
    }

    void Transpose() {
        if (stack_.empty()) return Raise(MxKNOWN);
        stack_value& v = stack_.back();
        // A scalar is refused here, including one that arithmetic made from a 1 x 1 matrix.
        if (!v.matrix) return Raise(MxMATRIX);
        v.m = Transposed(v.m);
    }

    // ---- functions
    bool NeedMatrix(const stack_value& v) {
        if (!v.matrix) Raise(MxMATRIX);
        return v.matrix;
    }
    bool NeedSquare(const stack_value& v) {
        if (!NeedMatrix(v)) return false;
        if (v.m.rows != v.m.columns) Raise(MxSQUARE);
        return v.m.rows == v.m.columns;
    }
    bool Count(const stack_value& v, std::int32_t& n) {
        // Sizes and positions may be given as a scalar or a 1 x 1 matrix.
        if (v.matrix && v.m.values.size() != 1) {
            Raise(MxINDEX);
            return false;
        }
        const double x = std::trunc(v.matrix ? v.m.values[0] : v.scalar);
        // After truncation 2.9 counts as 2. The negated test also refuses NaN, and the upper limit
        // makes the cast to an integer possible.
        if (!(x >= 1.0 && x <= MatrixElementLimit)) {
            Raise(MxINDEX);
            return false;
        }
        n = static_cast<std::int32_t>(x);
        return true;
    }
    void PushScalar(double x) { stack_.push_back(Scalar(x)); }

    void Function(std::uint8_t code) {
        if (code >= MatrixFunctionCount) return Raise(MxKNOWN);
        const std::size_t n = static_cast<std::size_t>(ArgumentCount(code));
        if (stack_.size() < n) return Raise(MxKNOWN);
        // These three are handed on before any argument is taken off, because Binary() takes its
        // two operands itself.
        switch (code) {
            case MfDIVIDE:
                return Binary(MnDivide, true);
            case MfPOWER:
                return Binary(MnPower, true);
            case MfTIMES:
                return Binary(MnMultiply, true);
            default:
                break;
        }
        std::vector<stack_value> args(n);
        // The last argument is on top, so the array is filled from its end and args[0] is the
        // first one written.
        for (std::size_t i = n; i-- > 0;)
            args[i] = Pop();
        stack_value& a = args[0];
        switch (code) {
            case MfABS:
            case MfEXP:
            case MfLOG:
            case MfRND:
            case MfSQRT:
                if (!a.matrix) {
                    a.scalar = Element(code, a.scalar);
                } else {
                    for (double& x : a.m.values)
                        x = Element(code, x);
                }
                stack_.push_back(std::move(a));
                return;
            case MfCHANGE: {
                if (!NeedMatrix(a)) return;
                // The replacement may be a 1 x 1 matrix, which is reduced first; a larger one is
                // an error. Present elements keep their values.
                stack_value v = args[1];
                ScalarIfSingle(v);
                if (v.matrix) return Raise(MxSCALAR);
                for (double& x : a.m.values)
                    if (IsAbsent(x)) x = v.scalar;
                stack_.push_back(std::move(a));
                return;
            }
            case MfCOL:
                // When the test fails it has already recorded the error, so leaving without a
                // result is enough.
                if (NeedMatrix(a)) PushScalar(a.m.columns);
                return;
            case MfROW:
                if (NeedMatrix(a)) PushScalar(a.m.rows);
                return;
            case MfORDER:
                if (NeedSquare(a)) PushScalar(a.m.rows);
                return;
            case MfCOMPRESS:
                return Compress(a);
            case MfC:
            case MfZ: {
                std::int32_t r = 0, c = 0;
                if (!Count(args[0], r) || !Count(args[1], c)) return;
                stack_value v;
                if (NewMatrix(v, r, c, code == MfC ? 1.0 : 0.0)) stack_.push_back(std::move(v));
                return;
            }
            case MfI:
                return Identity(a);
            case MfDET:
            case MfINV:
            case MfLUD:
                return Decomposition(code, a);
            case MfDIAGONAL:
                return Diagonal(a);
            case MfLOWER:
            case MfUPPER:
                return Triangle(code, a);
            case MfTRACE:
                return Trace(a);
            case MfSUB:
                return Sub(args);
            case MfSUM:
                return RowSums(a);
            case MfTODIAG:
                return ToDiagonal(a, args[1]);
            default:
                return Raise(MxKNOWN);
        }
    }

    void Identity(const stack_value& a) {
        std::int32_t order = 0;
        if (!Count(a, order)) return;
        stack_value v;
        if (!NewMatrix(v, order, order)) return;
        // Diagonal elements lie order + 1 places apart: for order 3 at positions 0, 4 and 8.
        for (std::int32_t i = 0; i < order; ++i)
            v.m.values[static_cast<std::size_t>(i * order + i)] = 1.0;
        stack_.push_back(std::move(v));
    }

    void Diagonal(const stack_value& a) {
        if (!NeedSquare(a)) return;
        stack_value v;
        if (!NewMatrix(v, a.m.rows, 1)) return;
        for (std::int32_t i = 0; i < a.m.rows; ++i)
            v.m.values[static_cast<std::size_t>(i)] =
                a.m.values[static_cast<std::size_t>(i * a.m.rows + i)];
        stack_.push_back(std::move(v));
    }

    // LOWER zeroes what lies above the diagonal, UPPER what lies below.
    void Triangle(std::uint8_t code, stack_value& a) {
        if (!NeedSquare(a)) return;
        // The diagonal itself is kept in both cases. Missing values on the cleared side become
        // zero.
        for (std::int32_t i = 0; i < a.m.rows; ++i)
            for (std::int32_t j = 0; j < a.m.rows; ++j)
                if (code == MfLOWER ? j > i : j < i)
                    a.m.values[static_cast<std::size_t>(i * a.m.rows + j)] = 0.0;
        stack_.push_back(std::move(a));
    }

    void Trace(const stack_value& a) {
        if (!NeedSquare(a)) return;
        double sum = 0.0;
        for (std::int32_t i = 0; i < a.m.rows; ++i)
            sum += a.m.values[static_cast<std::size_t>(i * a.m.rows + i)];
        PushScalar(sum);
    }

    // The sum of the present values of each row, as a column.
    void RowSums(const stack_value& a) {
        if (!NeedMatrix(a)) return;
        stack_value v;
        if (!NewMatrix(v, a.m.rows, 1)) return;
        for (std::int32_t i = 0; i < a.m.rows; ++i) {
            // Missing elements count as nothing: a row of 1, missing and 4 gives 5, and a row with
            // no present value gives 0.
            double sum = 0.0;
            for (std::int32_t j = 0; j < a.m.columns; ++j) {
                const double x = a.m.values[static_cast<std::size_t>(i * a.m.columns + j)];
                if (!IsAbsent(x)) sum += x;
            }
            v.m.values[static_cast<std::size_t>(i)] = Clean(sum);
        }
        stack_.push_back(std::move(v));
    }

    // The diagonal of a replaced by the vector d.
    void ToDiagonal(stack_value& a, const stack_value& d) {
        if (!NeedSquare(a) || !NeedMatrix(d)) return;
        // The vector may lie as a row or as a column, since its elements are stored in the same
        // order either way. Its length must equal the order of the matrix.
        const matrix_value_type& v = d.m;
        if ((v.rows != 1 && v.columns != 1) ||
            static_cast<std::int32_t>(v.values.size()) != a.m.rows)
            return Raise(MxMATCH);
        for (std::int32_t i = 0; i < a.m.rows; ++i)
            a.m.values[static_cast<std::size_t>(i * a.m.rows + i)] =
                v.values[static_cast<std::size_t>(i)];
        stack_.push_back(std::move(a));
    }

    void Compress(stack_value& a) {
        if (!NeedMatrix(a)) return;
        // A row is dropped as a whole if any of its elements is missing, so the column count stays
        // as it was.
        std::vector<double> kept;
        std::int32_t rows = 0;
        const std::size_t c = static_cast<std::size_t>(a.m.columns);
        for (std::int32_t i = 0; i < a.m.rows; ++i) {
            const auto row = a.m.values.begin() + static_cast<std::ptrdiff_t>(i * a.m.columns);
            if (std::any_of(row, row + static_cast<std::ptrdiff_t>(c), IsAbsent)) continue;
            kept.insert(kept.end(), row, row + static_cast<std::ptrdiff_t>(c));
            ++rows;
        }
        // A matrix without rows is not allowed on the stack, so losing every row is an error.
        if (rows == 0) return Raise(MxDATA);
        a.m.rows = rows;
        a.m.values = std::move(kept);
        stack_.push_back(std::move(a));
    }

    void Sub(std::vector<stack_value>& args) {
        stack_value& a = args[0];
        if (!NeedMatrix(a)) return;
        std::int32_t r1 = 0, r2 = 0, c1 = 0, c2 = 0;
        if (!Count(args[1], r1) || !Count(args[2], r2) || !Count(args[3], c1) ||
            !Count(args[4], c2))
            return;
        // Count() has already made sure that all four numbers are at least 1. Both ends are
        // included: SUB(A,2,3,1,1) gives rows 2 and 3 of the first column.
        if (r1 > r2 || r2 > a.m.rows || c1 > c2 || c2 > a.m.columns) return Raise(MxINDEX);
        stack_value v;
        if (!NewMatrix(v, r2 - r1 + 1, c2 - c1 + 1)) return;
        std::size_t k = 0;
        for (std::int32_t i = r1; i <= r2; ++i)
            for (std::int32_t j = c1; j <= c2; ++j)
                v.m.values[k++] =
                    a.m.values[static_cast<std::size_t>((i - 1) * a.m.columns + j - 1)];
        stack_.push_back(std::move(v));
    }

    void Decomposition(std::uint8_t code, const stack_value& a) {
        if (!NeedSquare(a)) return;
        // The three routines check the size and the elements themselves and report the reason
        // through this variable; only squareness is checked here, and they depend on it.
        std::uint8_t error = MxKNOWN;
        if (code == MfDET) {
            double det = 0.0;
            if (!MatrixDeterminant(a.m, det, error)) return Raise(error);
            PushScalar(det);
            return;
        }
        stack_value v;
        // The routines fill in only the matrix part, so the flag has to be set here.
        v.matrix = true;
        const bool done =
            code == MfLUD ? MatrixLuFactors(a.m, v.m, error) : MatrixInverse(a.m, v.m, error);
        if (!done) return Raise(error);
        stack_.push_back(std::move(v));
    }

    std::vector<stack_value> stack_;
    bool failed_ = false;
    // The starting value serves failures that pass no code to Raise(), such as TargetBounds() with
    // no operand at all.
    std::uint8_t error_ = MxKNOWN;
};

}  // namespace

matrix_compiled CompileMatrixExpression(const Key8& key, MatrixCompileMode mode, bool pack,
                                        const matrix_function_words& words) {
    matrix_compiled compiled;
    // An error already reported earlier in the command gives an empty result with no further
    // message.
    if (CommandStatus != 1) return compiled;
    constexpr TokenKindSet Starts =
        KindSet({TokInteger, TokReal, TokWord, TokQualified, TokNameNumber, TokLParen, TokLBracket,
                 TokPlus, TokMinus});
    bool found = false;
    if (mode == MatrixCompileMode::Operands) {
        // This must be in place before the option is sought, because that search may already scan
        // the first tokens of the expression. It ends with the block, after the compile and before
        // anything else is read.
        const bar_operator_scope operators;
        SeekOption(key, Starts, found);
        if (CommandStatus == 1 && !found) ReportCommandError("BADEXPRS");
        if (CommandStatus == 1) matrix_compiler(mode, pack, words).Compile(compiled.nodes);
    } else {
        // A target can only begin with a name, and the scanner keeps its usual rules for it.
        SeekOption(key, KindSet({TokWord, TokQualified, TokNameNumber}), found);
        if (CommandStatus == 1 && !found) ReportCommandError("BADEXPRS");
        if (CommandStatus == 1) matrix_compiler(mode, pack, words).Compile(compiled.nodes);
    }
    if (CommandStatus == 1 && compiled.nodes.empty()) ReportCommandError("NULL");
    if (CommandStatus != 1) {
        // Nodes written before an error are dropped, so callers cannot run part of an expression.
        compiled.nodes.clear();
        return compiled;
    }
    // This is tested before the closing node is added, or the count would be one too high. A block
    // whose index is read from a matrix has more than one node and is not a single operand.
    compiled.single_operand =
        compiled.nodes.size() == 1 &&
        (compiled.nodes[0].kind == MnMatrix || compiled.nodes[0].kind == MnSeriesRange ||
         compiled.nodes[0].kind == MnSeriesPeriod);
    // Loops over the nodes stop at a node of kind MnEnd, which this closing entry provides.
    compiled.nodes.push_back(matrix_node{});
    return compiled;
}

void ResolveMatrixOperands(std::vector<matrix_node>& nodes) {
    for (matrix_node& node : nodes) {
        if (CommandStatus != 1) return;
        if (node.kind != MnMatrix || node.target == nullptr) continue;
        const series_type* record = SeriesRecord(node.target->pool_slot);
        if (record == nullptr) continue;  // a target to be written; its caller checks
        // Replaces the markers in the node itself by numbers and tells whether the block lies
        // inside the matrix. An index taken from the stack has no value yet, so that part is left
        // for Bounds() and counts as valid.
        auto resolve = [](std::int32_t& low, std::int32_t& high, std::int32_t size) {
            if (low == IndexFromStack) return true;
            if (low == IndexNotGiven) low = 1, high = size;
            if (low == IndexLast) low = size;
            if (high == IndexLast) high = size;
            return low >= 1 && high >= low && high <= size;
        };
        if (!resolve(node.r1, node.r2, record->rows) ||
            !resolve(node.c1, node.c2, record->columns)) {
            // This is a command error, reported before the expression runs; the same mistake found
            // during evaluation is reported as MXITEM.
            ReportCommandError("BADMREF");
            return;
        }
    }
}

matrix_evaluation EvaluateMatrixExpression(const std::vector<matrix_node>& nodes,
                                           const matrix_function_words& words) {
    // The words name the functions only as they are compiled.
    static_cast<void>(words);
    matrix_evaluation e = matrix_evaluator().Run(nodes);
    if (e.failed) ReportMatrixError(e.error);
    return e;
}

bool MatrixTargetBlock(const std::vector<matrix_node>& nodes, std::int32_t& r1, std::int32_t& r2,
                       std::int32_t& c1, std::int32_t& c2) {
    matrix_evaluator evaluator;
    // On failure the four bounds may be partly set and must not be used.
    if (evaluator.TargetBounds(nodes, r1, r2, c1, c2)) return true;
    ReportMatrixError(evaluator.Error());
    return false;
}

void ReportMatrixError(std::uint8_t code) {
    // If the command has already failed, its first message stands alone. Otherwise the status is
    // set here, so callers need only look at CommandStatus.
    if (CommandStatus != 1) return;
    // The field after the message would name nothing yet: the line ends with the message.
    ReportMessage(MakeKey8(MatrixErrorKey(code)));
    CommandStatus = 0;
}

double ScalarPower(double base, double exponent) {
    // The order of these tests matters: anything to the power 0 is 1, including 0, and a zero base
    // gives 0 for every other exponent.
    if (exponent == 0.0) return 1.0;
    if (base == 0.0) return 0.0;
    // Whole exponents are multiplied out, which also allows a negative base. For 3^5 the result
    // becomes 3, the square goes from 9 to 81, and 3*81 gives 243.
    if (exponent == std::trunc(exponent)) {
        double n = std::fabs(exponent);
        double result = 1.0;
        double square = base;
        // One squaring per bit of the exponent, however large it is.
        while (n >= 1.0) {
            if (std::fmod(n, 2.0) == 1.0) result *= square;
            n = std::floor(n / 2.0);
            if (n >= 1.0) square *= square;
            // Once the result is infinite or zero, further squaring cannot bring back a useful
            // value.
            if (std::isinf(result) || result == 0.0) break;
        }
        // A negative exponent takes the reciprocal. If the result had shrunk to zero this is
        // infinite, and Clean() in ScalarOperation() makes it missing.
        return exponent > 0.0 ? result : 1.0 / result;
    }
    if (base < 0.0) return NA;
    const double t = exponent * std::log(base);
    // The same limit of 50 as for EXP, but only for fractional exponents: 10^21.5 is computed,
    // 10^22.5 is missing, while 10^23 takes the whole-number path above.
    return std::fabs(t) <= 50.0 ? std::exp(t) : NA;
}

double ScalarOperation(std::uint8_t op, double left, double right) {
    // A missing operand makes the result missing before the operator is considered, so even a
    // missing value times 0 or to the power 0 stays missing.
    if (left == NA || right == NA) return NA;
    double r = NA;
    switch (op) {
        case MnAdd:
            r = left + right;
            break;
        case MnSubtract:
            r = left - right;
            break;
        case MnMultiply:
            r = left * right;
            break;
        case MnDivide:
            // Division by zero gives a missing value and no error.
            r = right == 0.0 ? NA : left / right;
            break;
        case MnPower:
            r = ScalarPower(left, right);
            break;
        default:
            break;
    }
    return Clean(r);
}

bool MatrixProduct(const matrix_value_type& a, const matrix_value_type& b,
                   matrix_value_type& product, std::uint8_t& error) {
    if (a.columns != b.rows) {
        error = MxMATCH;
        return false;
    }
    // One missing element refuses the whole product, unlike the element by element operations,
    // which pass it through.
    if (std::any_of(a.values.begin(), a.values.end(), IsAbsent) ||
        std::any_of(b.values.begin(), b.values.end(), IsAbsent)) {
        error = MxMISS;
        return false;
    }
    if (std::int64_t{a.rows} * b.columns > MatrixElementLimit) {
        error = MxSPACE;
        return false;
    }
    // The result must be a different object from both operands: it is cleared here, before they
    // are read. MatrixPower() uses a fresh value for each step for this reason.
    product.rows = a.rows;
    product.columns = b.columns;
    product.values.assign(static_cast<std::size_t>(a.rows) * static_cast<std::size_t>(b.columns),
                          0.0);
    const std::size_t n = static_cast<std::size_t>(a.columns);
    const std::size_t m = static_cast<std::size_t>(b.columns);
    // Row by row of the left operand, so that the inner loop runs along rows of both.
    for (std::size_t i = 0; i < static_cast<std::size_t>(a.rows); ++i) {
        double* row = &product.values[i * m];
        for (std::size_t k = 0; k < n; ++k) {
            const double aik = a.values[i * n + k];
            const double* brow = &b.values[k * m];
            for (std::size_t j = 0; j < m; ++j)
                row[j] += aik * brow[j];
        }
    }
    return true;
}

bool MatrixDeterminant(const matrix_value_type& a, double& det, std::uint8_t& error) {
    matrix_decomposition d;
    // When the decomposition fails, det is left as it was and error holds the reason.
    if (!DecomposeMatrix(a, d, error)) return false;
    det = Clean(LuDeterminantOrder(d.lu.data(), a.rows, d.parity));
    return true;
}

bool MatrixInverse(const matrix_value_type& a, matrix_value_type& inverse, std::uint8_t& error) {
    matrix_decomposition d;
    if (!DecomposeMatrix(a, d, error)) return false;
    const std::size_t order = static_cast<std::size_t>(a.rows);
    inverse.rows = a.rows;
    inverse.columns = a.rows;
    inverse.values.assign(order * order, 0.0);
    std::vector<double> e(order);
    for (std::size_t j = 0; j < order; ++j) {
        // The solver puts the solution in place of the right-hand side, so the unit vector has to
        // be built anew for each column. The solution for unit vector j is column j of the
        // inverse.
        std::fill(e.begin(), e.end(), 0.0);
        e[j] = 1.0;
        if (!LuBackSubstituteOrder(d.lu.data(), a.rows, d.permutation.data(), e.data())) {
            error = MxINVERT;
            return false;
        }
        for (std::size_t i = 0; i < order; ++i)
            inverse.values[i * order + j] = Clean(e[i]);
    }
    return true;
}

bool MatrixLuFactors(const matrix_value_type& a, matrix_value_type& factors, std::uint8_t& error) {
    matrix_decomposition d;
    if (!DecomposeMatrix(a, d, error)) return false;
    const std::size_t order = static_cast<std::size_t>(a.rows);
    factors.rows = a.rows;
    factors.columns = a.rows;
    // Both factors share one square matrix, as the routine leaves them. The loops below turn its
    // column order back into the row order used by matrix values.
    factors.values.resize(order * order);
    // The routine exchanges whole rows, so its rows already stand in pivot order.
    for (std::size_t i = 0; i < order; ++i)
        for (std::size_t j = 0; j < order; ++j)
            factors.values[i * order + j] = d.lu[j * order + i];
    return true;
}

bool DecomposeMatrix(const matrix_value_type& a, matrix_decomposition& d, std::uint8_t& error) {
    const std::int32_t n = a.rows;
    // Only the row count is read, so the matrix must be square; Decomposition() checks that before
    // it calls.
    if (n > MatrixDecomposeLimit) {
        error = MxSIZE;
        return false;
    }
    const std::size_t order = static_cast<std::size_t>(n);
    d.lu.resize(order * order);
    // The routine takes its matrix column by column while values are stored row by row. With order
    // 3, the element in row 2 and column 3 moves from position 5 to position 7.
    for (std::size_t i = 0; i < order; ++i)
        for (std::size_t j = 0; j < order; ++j)
            d.lu[j * order + i] = a.values[i * order + j];
    d.permutation.assign(order, 0);
    switch (LuDecomposeOrder(d.lu.data(), n, d.permutation.data(), MatrixPivotTolerance, d.parity,
                             LuRules::MatrixLanguage)) {
        case LuOutcome::Done:
            return true;
        case LuOutcome::Missing:
            error = MxMISS;
            return false;
        // Every outcome other than success or a missing element is reported as a matrix that
        // cannot be inverted, for determinants and factors as well.
        default:
            error = MxINVERT;
            return false;
    }
}

}  // namespace quorin
