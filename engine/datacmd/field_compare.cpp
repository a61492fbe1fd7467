// Field-compare conditions: parsing, native evaluation, the database search tree.
#include "datacmd/field_compare.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <string>

#include "datacmd/structures.h"
#include "kernel/dates.h"
#include "kernel/engine_base.h"
#include "kernel/keywords.h"
#include "kernel/messages.h"
#include "kernel/option_readers.h"
#include "kernel/options.h"
#include "kernel/output.h"
#include "kernel/scanner.h"
#include "kernel/texts.h"

namespace quorin {

namespace {

// The "$" words, 1 to 16 of the kernel's table ($NULL, word 0, is never matched).
enum DollarWord : int {
    // The values are offsets into the keyword table from KwDollarVariables, so their order must
    // stay that of the table. 0 is the slot of $NULL and is therefore free to mean that no word
    // was found.
    DollarNone = 0,
    DollarBank = 1,
    DollarCaption,
    DollarClear,
    DollarData,
    DollarDate1,
    DollarDate2,
    DollarDates,
    DollarFrequency,
    DollarHeader,
    DollarName,
    DollarPage,
    DollarPer1,
    DollarPer2,
    DollarSource,
    DollarToday,
    DollarVersion,
};

// The first word (in table order) that the name, up to its first blank, begins.
int FindDollarWord(const Name16& name) {
    // Words may be abbreviated and the earliest entry wins, so a beginning shared by DollarDate1,
    // DollarDate2 and DollarDates is taken as DollarDate1. An empty name would begin every word
    // and is kept out by the last test.
    const std::string_view prefix = TrimName(name);
    for (int i = DollarBank; i <= DollarVersion; ++i) {
        const std::string_view word = TrimName(Keywords.keyword_table[KwDollarVariables + i]);
        if (!word.empty() && word.substr(0, prefix.size()) == prefix && !prefix.empty()) return i;
    }
    return DollarNone;
}

// The attribute number a database knows for a word, 0 for none.
int DatabaseAttribute(int word) {
    // The numbers are negative because BuildSearchTree uses positive ones for the position of a
    // structure field. EvaluateTerm also takes a 0 from here as a refusal, so native banks accept
    // the same words as this table.
    switch (word) {
        case DollarCaption:
            return -1;
        case DollarDate1:
            return -2;
        case DollarSource:
            return -3;
        case DollarFrequency:
            return -4;
        case DollarPer1:
            return -5;
        case DollarPer2:
            return -6;
        case DollarDate2:
            return -7;
        default:
            return 0;
    }
}

bool IsWord(const Name16& word, int entry) {
    return word == Keywords.keyword_table[static_cast<std::size_t>(entry)];
}

// The parser looks at a token first and consumes it once it is accepted. A token that does not
// continue the expression stays in the buffer for the next reader.
void Consume() {
    tokenBuffer.kind = TokNone;
}

bool IsRelation(std::uint8_t kind) {
    switch (kind) {
        case RelEqual:
        case RelSame:
        case RelLess:
        case RelGreater:
        case RelLessEqual:
        case RelGreaterEqual:
        case RelNotEqual:
            return true;
        default:
            return false;
    }
}

bool IsPunct(char c) {
    const std::uint8_t kind = tokenBuffer.kind;
    // A symbol may come as the general TokPunct or under a kind of its own, so both are accepted.
    // The kind is tested first because the character has no meaning for other tokens.
    const bool punctuation = kind == TokPunct || (kind >= TokEquals && kind <= TokRBracket);
    return punctuation && tokenBuffer.punctuation == c;
}

// The constant of a term at the current token. False after an error.
bool ReadConstant(compare_term_type& term) {
    ReadOptionToken(MakeKey8("COMPARE"));
    if (CommandStatus != 1) return false;
    bool negative = false;
    if (!ReadValueSign(negative)) return false;
    const std::string sign = negative ? "-" : "";
    switch (tokenBuffer.kind) {
        case TokInteger: {
            // The sign is read apart from the digits, and the value is widened before it is
            // negated so that this cannot overflow.
            const std::int64_t value =
                negative ? -std::int64_t{tokenBuffer.integer} : std::int64_t{tokenBuffer.integer};
            // The same limits as ReadLineNumber sets for a stored integer, so a constant outside
            // them could not equal any value it accepts.
            if (value < -32767 || value > 32767) {
                ReportBadValue();
                return false;
            }
            term.value_class = 'I';
            term.integer = static_cast<std::int32_t>(value);
            // Filled for integers too, because EvaluateTerm compares numeric fields through the
            // real value whatever the class.
            term.real = static_cast<double>(value);
            // The text keeps the sign, and its length is later checked against the field: -12
            // counts as 3 characters.
            term.text = sign + std::string(TokenTextAsTyped());
            break;
        }
        case TokReal: {
            const double value = negative ? -tokenBuffer.real : tokenBuffer.real;
            // Digits alone are an integer too large for its range, not a real.
            const std::string_view typed = TokenTextAsTyped();
            const bool digits =
                !typed.empty() && typed.find_first_not_of("0123456789") == std::string_view::npos;
            if (value < -1e38 || value > 1e38 || digits) {
                ReportBadValue();
                return false;
            }
            term.value_class = 'R';
            term.real = value;
            term.text = sign + std::string(TokenTextAsTyped());
            break;
        }
        case TokDate:
            // A date becomes one packed number, so dates are compared like any other real.
            term.value_class = 'R';
            term.real = PackedConstantDate(tokenBuffer.date);
            term.text = std::string(TokenTextAsTyped());
            break;
        case TokWord:
            term.value_class = 'A';
            term.text = std::string(TrimRightName(tokenBuffer.word));
            break;
        case TokQuoted:
            term.value_class = 'A';
            term.text = TextToString(tokenBuffer.quoted);
            break;
        default:
            ReportCommandError("NOCLASS");
            return false;
    }
    term.text_length = static_cast<std::int32_t>(term.text.size());
    Consume();
    return true;
}

// Holds the scanner in relational mode for the life of the object, so each early return of the
// parser switches it off again. The destructor sets it to false without restoring an earlier
// state, so two of these must not be nested.
struct relational_mode {
    relational_mode() { SetRelationalMode(true); }
    ~relational_mode() { SetRelationalMode(false); }
};

bool Compare(std::uint8_t relation, double left, double right) {
    switch (relation) {
        case RelEqual:
        case RelSame:
            return left == right;
        case RelLess:
            return left < right;
        case RelGreater:
            return left > right;
        case RelLessEqual:
            return left <= right;
        case RelGreaterEqual:
            return left >= right;
        case RelNotEqual:
            return left != right;
        default:
            return false;
    }
}

// The order relations on text test containment, not the alphabet. Greater means that the field
// contains the constant and is not equal to it, and less means that the constant contains the
// field. For the field NATIONAL BANK and the constant BANK, greater holds and less does not.
bool CompareText(std::uint8_t relation, std::string_view field, std::string_view constant,
                 bool respect) {
    switch (relation) {
        case RelEqual:
        case RelSame:
            return MatchText(respect, field, constant) == 0;
        case RelGreater:
            return MatchText(respect, field, constant) == 1;
        case RelGreaterEqual:
            return MatchText(respect, field, constant) < 2;
        case RelLess:
            return MatchText(respect, constant, field) == 1;
        case RelLessEqual:
            return MatchText(respect, constant, field) < 2;
        case RelNotEqual:
            // Not equal means that the constant does not occur in the field at all. NATIONAL BANK
            // against BANK is therefore neither equal nor not equal.
            return MatchText(respect, field, constant) == 2;
        default:
            return false;
    }
}

// A document line read as a number of its field's class; false when it holds none.
bool ReadLineNumber(std::string_view line, char field_class, double& value) {
    std::string text = TrimmedCopy(line);
    // A blank line holds no number and must not count as zero.
    if (text.empty()) return false;
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    if (field_class == 'I') {
        std::int32_t integer = 0;
        const auto [at, error] = std::from_chars(begin, end, integer);
        // The whole trimmed line must be the number, so 12 A is refused even though it starts with
        // digits.
        if (error != std::errc() || at != end || integer < -32767 || integer > 32767) return false;
        value = integer;
        return true;
    }
    char* stop = nullptr;
    const double real = std::strtod(text.c_str(), &stop);
    // Where strtod stopped shows whether the whole line was used. The limits are those
    // ReadConstant sets for a real constant.
    if (stop != text.c_str() + text.size() || real < -1e38 || real > 1e38) return false;
    value = real;
    return true;
}

// The frequency letter of a stored frequency code ('A', 'S', 'Q', 'B', 'M', 'T', 'L', 'W',
// 'D', 'P'), as the session writes it.
char FrequencyLetterOfCode(std::int32_t code) {
    std::uint8_t kind = FreqPERIODIC;
    // The hundreds of a code give its family. Day codes cover both 4 and 5, because the seven bits
    // added to 400 reach 527.
    switch (code / 100) {
        case 0:
            kind = FreqPERIODIC;
            break;
        case 1:
            kind = FreqANNUAL;
            break;
        case 2:
            kind = FreqQUARTERLY;
            break;
        case 3:
            kind = FreqMONTHLY;
            break;
        case 4:
        case 5: {
            // The number of days tells weekly from daily: 432 leaves 32, one bit, and is weekly,
            // while 462 leaves 62, five bits, and is daily.
            int count = 0;
            for (int bits = code - 400; bits > 0; bits >>= 1)
                count += bits & 1;
            kind = count <= 1 ? FreqWEEKLY : FreqDAILY;
            break;
        }
        case 6:
            kind = FreqSEMIANNUAL;
            break;
        case 7:
            kind = FreqBIMONTHLY;
            break;
        case 8:
            kind = FreqTENDAY;
            break;
        case 9:
            kind = FreqLUNAR;
            break;
        default:
            // A blank equals no letter that KnownFrequencyLetter accepts, so a code of an unknown
            // family fails an equality and passes an inequality.
            return ' ';
    }
    return UpperCase(FrequencyLetter(kind));
}

// The letters the frequency condition knows; any other letter matches nothing, in native
// banks as in databases.
bool KnownFrequencyLetter(char letter) {
    return std::string_view("ABDLMPQSTW").find(letter) != std::string_view::npos;
}

std::int32_t PackedCalendar(const period_date_type& date) {
    // Years since 1980 times 512, plus month times 32, plus day: 15 March 1995 is 15 * 512 + 3 *
    // 32 + 15 = 7791. Month and day together stay below 512, so comparing two packed numbers
    // compares the dates.
    return (1900 + date.year - 1980) * 512 + date.month * 32 + date.day;
}

// The packed date of the first day of a stored period of a frequency.
std::int32_t PackedPeriodStart(std::int32_t period, std::int32_t frequency) {
    period_date_type date;
    // The period is read at the frequency stored with the series, which may differ from that of
    // the session.
    PeriodToDateAt(period, frequency, true, date);
    return PackedCalendar(date);
}

// Takes a term either as a structure field or as a dollar word, decided by field_number.
// ResolveCompareTerms must therefore have run before. Apart from reported errors, an item that
// lacks what the term asks about gives false.
bool EvaluateTerm(const compare_term_type& term, const compare_item_type& item, bool respect) {
    if (term.field_number > 0) {
        const std::size_t index = static_cast<std::size_t>(term.field_number - 1);
        const bool present = item.document && index < item.lines.size();
        // A line the document lacks is compared as empty text, so a not-equal test against BANK
        // holds for it.
        const std::string_view line = present ? std::string_view(item.lines[index]) : "";
        if (term.value_class == 'A') return CompareText(term.relation, line, term.text, respect);
        double value = 0.0;
        // A missing or unreadable number fails the term under any relation, not equal included.
        if (!present || !ReadLineNumber(line, term.value_class, value)) return false;
        return Compare(term.relation, value, term.real);
    }
    const int word = FindDollarWord(term.name);
    if (DatabaseAttribute(word) == 0) {
        ReportErrorName(MakeKey8("NOMATCH"), term.name);
        return false;
    }
    // The class is checked before the item is looked at, so a constant of the wrong class is
    // reported even for an item that the term could not match.
    bool class_fits = false;
    switch (word) {
        case DollarCaption:
        case DollarSource:
        case DollarFrequency:
            class_fits = term.value_class == 'A';
            break;
        case DollarPer1:
        case DollarPer2:
            class_fits = term.value_class == 'R' || term.value_class == 'I';
            break;
        default:
            // Date constants carry class R from ReadConstant, so this lets them through to
            // DollarDate1 and DollarDate2.
            class_fits = term.value_class == 'R';
            break;
    }
    if (!class_fits) {
        ReportErrorName(MakeKey8("NOCLASS"), term.name);
        return false;
    }
    switch (word) {
        case DollarCaption:
            // The tests on the item come first, so one without the data fails under any relation,
            // not equal included.
            return item.object && CompareText(term.relation, item.label, term.text, respect);
        case DollarDate1:
            return item.object && Compare(term.relation, item.date1, term.real);
        case DollarDate2:
            return item.document && Compare(term.relation, item.date2, term.real);
        case DollarSource:
            return item.object && item.series &&
                   CompareText(term.relation, item.source, term.text, respect);
        case DollarFrequency: {
            if (!item.object || !item.series) return false;
            // Only the first letter of the constant counts, in either case: q and QUARTERLY both
            // ask for Q.
            const char wanted = term.text.empty() ? ' ' : UpperCase(term.text.front());
            if (!KnownFrequencyLetter(wanted)) return false;
            const bool same = FrequencyLetterOfCode(item.frequency) == wanted;
            if (term.relation == RelEqual || term.relation == RelSame) return same;
            if (term.relation == RelNotEqual) return !same;
            // Letters have no order here, so less and greater match nothing.
            return false;
        }
        case DollarPer1:
        case DollarPer2: {
            if (!item.object || !item.series) return false;
            const std::int32_t period = word == DollarPer1 ? item.first : item.last;
            // Both ends are compared by the first day of their period: a quarterly series whose
            // last period is the fourth quarter of 1995 counts as 1 October 1995.
            const double value = PackedPeriodStart(period, item.frequency);
            double constant = term.real;
            if (term.value_class == 'I') {
                // A plain integer is a year, given in full or counted from 1900: 95 and 1995 are
                // the same, and so are 105 and 2005.
                const std::int32_t year = term.integer <= 1900 ? 1900 + term.integer : term.integer;
                // The year alone has no month or day and lies below all its days. 1995 is 7680 and
                // 1 January 1995 is 7713, so a series starting that day passes >= 95 and fails <
                // 95.
                constant = (year - 1980) * 512.0;
            }
            return Compare(term.relation, value, constant);
        }
        default:
            return false;
    }
}

// ---- the search tree --------------------------------------------------------------------

std::uint8_t RelationCode(std::uint8_t relation) {
    switch (relation) {
        case RelNotEqual:
            return 1;
        case RelLess:
            return 2;
        case RelLessEqual:
            return 3;
        case RelGreater:
            return 4;
        case RelGreaterEqual:
            return 5;
        default:
            return 0;
    }
}

search_tree Leaf(std::int32_t attribute, std::uint8_t relation, std::int32_t code) {
    auto node = std::make_unique<search_node>();
    node->attribute = attribute;
    node->relation = relation;
    node->value_type = SearchLong;
    node->long_value = code;
    return node;
}

// Takes over both subtrees, so the pointers the caller moved in are empty afterwards.
search_tree Join(std::uint8_t kind, search_tree left, search_tree right) {
    auto node = std::make_unique<search_node>();
    node->kind = kind;
    node->left = std::move(left);
    node->right = std::move(right);
    return node;
}

// 400 plus a single day bit, from Sunday (464) and Monday (432) down to Saturday (401).
constexpr std::array<std::int32_t, 7> WeeklyCodes{464, 432, 416, 408, 404, 402, 401};

// The seven weekly codes joined by kind, nested to the right: the first leaf on the left of
// the top node, the last pair 402 and 401.
search_tree WeeklyChain(std::uint8_t kind, std::uint8_t relation) {
    // Built from the end: the last code is the innermost leaf and each step wraps it with the code
    // before. The loop starts at the sixth entry, since the seventh is already in the chain.
    search_tree chain = Leaf(-4, relation, WeeklyCodes.back());
    for (std::size_t i = WeeklyCodes.size() - 1; i-- > 0;)
        chain = Join(kind, Leaf(-4, relation, WeeklyCodes[i]), std::move(chain));
    return chain;
}

search_tree FrequencyCondition(const compare_term_type& term) {
    constexpr std::uint8_t eq = 0, ne = 1, lt = 2, le = 3, gt = 4, ge = 5;
    const std::uint8_t relation = RelationCode(term.relation);
    // A letter such as A or Q stands for one code and passes its relation on. B, L, P and D stand
    // for several, and there this flag chooses between the tree for codes inside the set and the
    // tree for those outside.
    const bool equal = relation == eq;
    const char letter = term.text.empty() ? ' ' : UpperCase(term.text.front());
    switch (letter) {
        case 'A':
            return Leaf(-4, relation, 100);
        case 'Q':
            return Leaf(-4, relation, 200);
        case 'M':
            return Leaf(-4, relation, 300);
        case 'S':
            return Leaf(-4, relation, 600);
        case 'T':
            return Leaf(-4, relation, 800);
        case 'B':
            // Two codes are bimonthly, 700 and 701. Codes are whole numbers, so below 700 or above
            // 701 covers all others.
            return equal ? Join(SearchOr, Leaf(-4, eq, 700), Leaf(-4, eq, 701))
                         : Join(SearchOr, Leaf(-4, lt, 700), Leaf(-4, gt, 701));
        case 'L':
            // Lunar codes run from 900 to 927. Inside the range both bounds must hold, outside it
            // one is enough.
            return equal ? Join(SearchAnd, Leaf(-4, ge, 900), Leaf(-4, le, 927))
                         : Join(SearchOr, Leaf(-4, lt, 900), Leaf(-4, gt, 927));
        case 'P':
            return equal ? Join(SearchAnd, Leaf(-4, ge, 1), Leaf(-4, le, 99)) : Leaf(-4, gt, 99);
        case 'W':
            // Equal to W means equal to one of the seven codes, so the leaves are joined by or.
            // Not equal must hold against all seven and needs and: joined by or it would be true
            // of every code, since none equals all seven.
            return WeeklyChain(equal ? SearchOr : SearchAnd, relation);
        case 'D':
            // Daily is a code from 400 to 599 that is none of the seven single-day codes: 462
            // passes all the tests, 432 fails one. The other branch is the exact opposite, with
            // the range, the joins and the relations all reversed.
            return equal ? Join(SearchAnd, Join(SearchAnd, Leaf(-4, ge, 400), Leaf(-4, le, 599)),
                                WeeklyChain(SearchAnd, ne))
                         : Join(SearchOr, Join(SearchOr, Leaf(-4, lt, 400), Leaf(-4, gt, 599)),
                                WeeklyChain(SearchOr, eq));
        default:
            // No frequency has a negative code: a letter outside the table matches nothing.
            return Join(SearchAnd, Leaf(-4, lt, 0), Leaf(-4, gt, 0));
    }
}

// Takes the packing of PackedCalendar apart: 7791 gives 15 years after 1980, then 111, which is
// month 3 and day 15. A constant packed from a year alone comes out with month 0 and day 0.
search_timestamp TimestampOfPacked(std::int32_t v) {
    search_timestamp t;
    t.year = static_cast<std::int16_t>(v / 512 + 1980);
    t.month = static_cast<std::int16_t>((v % 512) / 32);
    t.day = static_cast<std::int16_t>(v % 32);
    return t;
}

void FailTreeLine(const std::string& line) {
    OutputLine(line);
    // Clearing the status ends the command: the parsing and evaluating steps go on only while it
    // is 1.
    CommandStatus = 0;
}

}  // namespace

std::int32_t PackedConstantDate(const period_date_type& date) {
    if (date.kind >= FreqTENDAY && date.kind <= FreqDAILY) return PackedCalendar(date);
    // A constant in period notation has no calendar day and is packed from its year and period
    // number. Period 1 of 1995 gives 7680, the same as EvaluateTerm makes of the year alone.
    return (1900 + date.notation_year - 1980) * 512 + (date.period - 1) * 32;
}

// Returns 0 when the texts are equal, 1 when the text contains the pattern and 2 otherwise. The
// test runs one way only, so CompareText swaps the arguments for less.
int MatchText(bool respect_case, std::string_view text, std::string_view pattern) {
    std::string t(text);
    std::string p(pattern);
    // Both sides are folded in copies, so the caller's texts keep their case.
    if (!respect_case) {
        std::transform(t.begin(), t.end(), t.begin(), UpperCase);
        std::transform(p.begin(), p.end(), p.begin(), UpperCase);
    }
    if (t == p) return 0;
    // An empty pattern would be found in any text. With this test it matches only an empty text,
    // as equal.
    if (!p.empty() && t.find(p) != std::string::npos) return 1;
    return 2;
}

// Reads terms of the form (name relation constant), linked by AND or OR. After an error the terms
// read so far stay in the list, so the caller must look at CommandStatus before using it.
void ParseCompareExpression(std::vector<compare_term_type>& terms) {
    terms.clear();
    if (CommandStatus != 1) return;
    relational_mode mode;
    ReadOptionToken(MakeKey8("EXPRESS"));
    // Without an opening parenthesis there is no condition, which is not an error: the list stays
    // empty and EvaluateCompareExpression accepts every item. After AND or OR the parenthesis is
    // required.
    if (CommandStatus != 1 || !IsPunct('(')) return;
    for (;;) {
        compare_term_type term;
        if (!ExpectSymbol('(', MakeKey8("LPAREN"))) return;
        ReadName16Option(MakeKey8("FIELD"), term.name, true);
        if (CommandStatus != 1) return;
        ReadOptionToken(MakeKey8("COMPARE"));
        if (CommandStatus != 1) return;
        if (!IsRelation(tokenBuffer.kind)) {
            ReportCommandError("BADEXP");
            return;
        }
        term.relation = tokenBuffer.kind;
        Consume();
        if (!ReadConstant(term)) return;
        if (!ExpectSymbol(')', MakeKey8("RPAREN"))) return;
        // Added only after its closing parenthesis, so the list holds no half-read term.
        terms.push_back(std::move(term));
        ReadOptionToken(MakeKey8("EXPRESS"));
        if (CommandStatus != 1 || tokenBuffer.kind != TokWord) return;
        const bool is_and = IsWord(tokenBuffer.word, KwAnswers + 4);
        const bool is_or = IsWord(tokenBuffer.word, KwAnswers + 5);
        // Another word ends the expression and is left unconsumed, since it may belong to the rest
        // of the command.
        if (!is_and && !is_or) return;
        Consume();
        // Tested once a link announces another term, so exactly MaxCompareTerms terms are accepted
        // and a link after the last of them is the error.
        if (terms.size() >= static_cast<std::size_t>(MaxCompareTerms)) {
            ReportCommandError("MAXCOMP");
            return;
        }
        // The link is kept on the term before it, and the evaluator and the tree builder read it
        // from there. On the last term it is not looked at.
        terms.back().and_next = is_and;
    }
}

void ResolveCompareTerms(std::vector<compare_term_type>& terms,
                         std::span<const structure_field> fields) {
    for (compare_term_type& term : terms) {
        if (CommandStatus != 1) return;
        // Fields may be named by their beginning. A result of 0 is not an error at this point:
        // EvaluateTerm then tries the name as a dollar word and reports it if that fails too.
        term.field_number = FindFieldByPrefix(term.name, fields);
        if (term.field_number == 0) continue;
        const structure_field& field = fields[static_cast<std::size_t>(term.field_number - 1)];
        // The classes must agree exactly, so an integer constant is refused for a field of format
        // R.
        if (term.value_class != field.format) {
            ReportErrorName(MakeKey8("BADCLASS"), field.name);
            return;
        }
        // Compares the constant as typed, sign included, with the field's width: -12 does not fit
        // a field of length 2.
        if (term.text_length > field.length) {
            ReportErrorName(MakeKey8("BADLEN"), field.name);
            return;
        }
    }
}

// Works strictly from left to right with no precedence: a or b and c is (a or b) and c. No terms
// accept every item.
bool EvaluateCompareExpression(std::span<const compare_term_type> terms,
                               const compare_item_type& item, bool respect_case) {
    if (terms.empty()) return true;
    bool value = EvaluateTerm(terms[0], item, respect_case);
    for (std::size_t k = 1; k < terms.size() && CommandStatus == 1; ++k) {
        // Evaluated even when the result is already settled, so a term with a bad name or class is
        // reported whatever the terms before it gave.
        const bool next = EvaluateTerm(terms[k], item, respect_case);
        value = terms[k - 1].and_next ? value && next : value || next;
    }
    // An error in any term makes the answer false, so a failed command selects nothing.
    return CommandStatus == 1 && value;
}

// Turns the same terms into a tree for a database to search by. It does not use field_number but
// looks each name up in the fields given here, after trying the dollar words. A null result also
// comes back for an empty list, so null alone does not mean failure.
search_tree BuildSearchTree(std::span<const compare_term_type> terms,
                            std::span<const structure_field> fields, const Name16& bank) {
    search_tree tree;
    for (std::size_t k = 0; k < terms.size(); ++k) {
        const compare_term_type& term = terms[k];
        search_tree part;
        std::int32_t attribute = DatabaseAttribute(FindDollarWord(term.name));
        char field_class = ' ';
        if (attribute == 0) {
            for (std::size_t i = 0; i < fields.size(); ++i) {
                // The whole name must agree here. The attribute is the field's position counted
                // from 1, which leaves 0 to mean not found.
                if (fields[i].name == term.name) {
                    attribute = static_cast<std::int32_t>(i) + 1;
                    field_class = fields[i].format;
                    break;
                }
            }
            if (attribute == 0) {
                FailTreeLine(" ** field " + std::string(TrimRightName(term.name)) +
                             " not found in structure on bank " + std::string(TrimRightName(bank)));
                return nullptr;
            }
        }
        // Frequency is handled apart because one letter can stand for many codes, so the part may
        // be a whole subtree instead of a single node.
        if (attribute == -4) {
            if (term.value_class != 'A') {
                ReportErrorName(MakeKey8("NOCLASS"), term.name);
                return nullptr;
            }
            part = FrequencyCondition(term);
        } else {
            part = std::make_unique<search_node>();
            part->attribute = attribute;
            part->relation = RelationCode(term.relation);
            switch (attribute) {
                // DollarDate2 has a number in DatabaseAttribute, so that native banks accept it,
                // but no database search is built for it.
                case -7:
                    FailTreeLine(" ** Internal Error: field number=0");
                    return nullptr;
                case -1:
                case -3:
                    part->value_type = SearchString;
                    // The search string is cut to 1000 characters.
                    part->string_value = term.text.substr(0, 1000);
                    break;
                case -2:
                case -5:
                case -6: {
                    part->value_type = SearchDate;
                    // For a date constant term.real already holds the packed number made by
                    // PackedConstantDate. An integer is a year instead and is packed by the rule
                    // EvaluateTerm uses for periods.
                    std::int32_t packed = static_cast<std::int32_t>(term.real);
                    if (term.value_class == 'I') {
                        const std::int32_t year =
                            term.integer <= 1900 ? 1900 + term.integer : term.integer;
                        packed = (year - 1980) * 512;
                    }
                    part->date_value = TimestampOfPacked(packed);
                    break;
                }
                default:
                    switch (field_class) {
                        case 'A':
                            part->value_type = SearchString;
                            part->string_value = term.text.substr(0, 1000);
                            break;
                        case 'I':
                            // A real constant for an integer field has no exact long value.
                            if (term.value_class != 'I') {
                                ReportErrorName(MakeKey8("BADCLASS"), term.name);
                                return nullptr;
                            }
                            part->value_type = SearchLong;
                            part->long_value = term.integer;
                            break;
                        case 'R':
                            part->value_type = SearchDouble;
                            // ReadConstant fills the real value for integers too, so an integer
                            // constant works for a real field here.
                            part->double_value = term.real;
                            break;
                        default:
                            FailTreeLine(
                                " ** Internal Error: field number=" + std::to_string(attribute) +
                                " zclass=" + std::string(1, field_class));
                            return nullptr;
                    }
                    break;
            }
        }
        if (!tree) {
            tree = std::move(part);
        } else {
            // The tree so far becomes the left side, which gives the same left-to-right grouping
            // as EvaluateCompareExpression: a or b and c has the and node on top with the or node
            // to its left.
            tree = Join(terms[k - 1].and_next ? SearchAnd : SearchOr, std::move(tree),
                        std::move(part));
        }
    }
    return tree;
}

void FreeSearchTree(search_tree& tree) {
    // Each node owns its two sides, so dropping the top releases the whole tree. The caller's
    // pointer is left null, and a second call does nothing.
    tree.reset();
}

}  // namespace quorin
