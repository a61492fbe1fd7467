// Field-compare conditions on their own: text matching, evaluation of terms on a visit (left
// to right without precedence, each attribute with its classes and availability) and the
// search-control tree of a database bank, against hand-written trees.
#include "datacmd/field_compare.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/engine_base.h"
#include "kernel/expression_test_util.h"

namespace quorin {
namespace {

// Checks field-compare conditions layer by layer: text matching on bare strings, evaluation of
// terms on a visit, resolution against a structure, date packing and the database tree. Terms are
// built by hand instead of parsed, and run against one sample visit or turned into a tree that is
// compared through its text form. CommandStatus, the recorded errors and the captured screen
// output are shared between cases, so cases that depend on them reset them, or note their
// position, first.
TEST(MatchText, EqualInsideOrNeither) {
    struct Case {
        const char* text;
        const char* pattern;
        bool respect;
        int result;
    };
    // AAAB with AAB shows why a scan must step back: at offset 0 two letters match and the third
    // fails, yet the occurrence starts at offset 1, inside the part already compared.
    const Case cases[] = {
        {"ABCD", "ABCD", true, 0},
        {"ABCD", "BC", true, 1},
        {"ABCD", "CD", true, 1},
        {"ABCD", "ABCDE", true, 2},
        {"ABCD", "XY", true, 2},
        {"abc", "ABC", true, 2},
        {"abc", "ABC", false, 0},
        {"xAbCx", "aBc", false, 1},
        // The scan that restarted without stepping the text back missed these.
        {"AAAB", "AAB", true, 1},
        {"ABABC", "ABC", true, 1},
        {"MISSISSIPPI", "ISSIP", true, 1},
        // An empty pattern is found only in an empty text.
        {"", "", true, 0},
        {"ABC", "", true, 2},
        {"", "A", true, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchText(c.respect, c.text, c.pattern), c.result)
            << c.text << " / " << c.pattern << " respect " << c.respect;
}

// Evaluation takes a term and a visit as plain structures, so the fixture fills both in memory and
// needs no bank; the tree tests derive from it for its term builder.
class CompareEvaluation : public fixture::ExpressionTest {
  protected:
    // One numeric argument fills both real and integer (truncated), and value_class says which is
    // meant. A field above 0 stands for what ResolveCompareTerms would set, since Eval does not
    // resolve; attribute words keep 0.
    static compare_term_type Term(const char* name, std::uint8_t relation, char value_class,
                                  const std::string& text, double real = 0.0,
                                  std::int32_t field = 0) {
        compare_term_type term;
        term.name = MakeName16(name);
        term.relation = relation;
        term.value_class = value_class;
        term.text = text;
        term.text_length = static_cast<std::int32_t>(text.size());
        term.real = real;
        term.integer = static_cast<std::int32_t>(real);
        term.field_number = field;
        return term;
    }
    // A series stored quarterly from 1985Q1 to 1990Q4, with a document of two lines (a text
    // and a number), written on 15 March 1995.
    compare_item_type Item() {
        compare_item_type item;
        item.object = true;
        item.document = true;
        item.series = true;
        item.label = "Gross domestic product";
        item.source = "National accounts";
        // Packed as years since 1980 x 512 + month x 32 + day: 15 x 512 + 96 + 15 = 7791. The
        // document's date2 comes to 7202, so it sorts before that day.
        item.date1 = (1995 - 1980) * 512 + 3 * 32 + 15;
        item.date2 = (1994 - 1980) * 512 + 1 * 32 + 2;
        item.frequency = 200;
        // The range is given as days and converted to period numbers at frequency 200, which must
        // equal item.frequency for the bounds to be read back correctly.
        period_date_type first = MakeDate(1985, 1, 1);
        period_date_type last = MakeDate(1990, 12, 31);
        DateToPeriodAt(first, true, 200, item.first);
        DateToPeriodAt(last, false, 200, item.last);
        // Only a span is stored, so the strings must outlive the item; they belong to the fixture,
        // where a local vector would leave the span dangling.
        item.lines = lines_;
        return item;
    }
    // Starts each evaluation with status 1 and no errors, so that a failure in one case cannot
    // show up in the next.
    bool Eval(std::vector<compare_term_type> terms, const compare_item_type& item,
              bool respect = true) {
        CommandStatus = 1;
        errors.clear();
        return EvaluateCompareExpression(terms, item, respect);
    }
    // Field n reads line n, counted from 1. The blanks around 12 make the numeric cases cover a
    // value that does not fill its line.
    std::vector<std::string> lines_{"Statistics office", " 12 "};
};

// On texts the order relations test containment: > holds when the constant occurs inside the
// attribute, < when the attribute occurs inside the constant, and the forms with = also accept
// equal texts. <> needs MatchText to give 2, so for "domestic" both = and <> are false.
TEST_F(CompareEvaluation, EachAttributeWithItsClassesAndRelations) {
    const double packed_1995_03_15 = (1995 - 1980) * 512 + 3 * 32 + 15;
    struct Case {
        compare_term_type term;
        bool result;
    };
    // $PER1 and $PER2 compare by year, and a two-digit constant counts from 1900: 85 passes >=
    // against 1985 and 86 does not. Frequencies compare by letter for = and <> only; the unknown
    // letter X is false even under <>.
    const Case cases[] = {
        {Term("$CAPTION", RelGreater, 'A', "domestic"), true},
        {Term("$CAP", RelGreaterEqual, 'A', "Gross domestic product"), true},
        {Term("$CAPTION", RelEqual, 'A', "domestic"), false},
        {Term("$CAPTION", RelNotEqual, 'A', "domestic"), false},
        {Term("$CAPTION", RelNotEqual, 'A', "prices"), true},
        {Term("$CAPTION", RelLess, 'A', "The Gross domestic product series"), true},
        {Term("$CAPTION", RelLessEqual, 'A', "Gross domestic product"), true},
        {Term("$SOURCE", RelSame, 'A', "National accounts"), true},
        {Term("$DATE1", RelEqual, 'R', "95:3:15", packed_1995_03_15), true},
        {Term("$DATE1", RelLess, 'R', "95:3:15", packed_1995_03_15), false},
        {Term("$DATE2", RelLess, 'R', "95:3:15", packed_1995_03_15), true},
        {Term("$PER1", RelGreaterEqual, 'I', "1985", 1985), true},
        {Term("$PER1", RelGreaterEqual, 'I', "85", 85), true},
        {Term("$PER1", RelGreaterEqual, 'I', "86", 86), false},
        {Term("$PER2", RelLess, 'I', "1991", 1991), true},
        {Term("$PER2", RelLess, 'I', "1990", 1990), false},
        {Term("$FREQUENCY", RelEqual, 'A', "QUARTERLY"), true},
        {Term("$FREQ", RelEqual, 'A', "Q"), true},
        {Term("$FREQ", RelNotEqual, 'A', "M"), true},
        {Term("$FREQ", RelGreater, 'A', "M"), false},
        {Term("$FREQ", RelNotEqual, 'A', "X"), false},
        {Term("SOURCE", RelGreater, 'A', "office", 0, 1), true},
        {Term("DEC", RelEqual, 'I', "12", 12, 2), true},
        {Term("DEC", RelGreater, 'I', "11", 11, 2), true},
        {Term("DEC", RelLess, 'I', "12", 12, 2), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Eval({c.term}, Item()), c.result)
            << TrimName(c.term.name) << " " << int(c.term.relation) << " " << c.term.text;
        // A term that fails also evaluates to false, so the empty error list is what proves that
        // an expected false was really computed.
        EXPECT_TRUE(errors.empty()) << TrimName(c.term.name);
    }
}

TEST_F(CompareEvaluation, RespectCaseDecidesWhetherLettersMatch) {
    compare_item_type item = Item();
    // Equality needs MatchText to give 0: for abc and ABC it gives 2 when case counts and 0 when
    // both are upper-cased.
    item.label = "abc";
    EXPECT_FALSE(Eval({Term("$CAPTION", RelEqual, 'A', "ABC")}, item, true));
    EXPECT_TRUE(Eval({Term("$CAPTION", RelEqual, 'A', "ABC")}, item, false));
}

TEST_F(CompareEvaluation, UnavailableAttributesAndMissingLinesAreFalse) {
    compare_item_type document_only = Item();
    // The label and range stay filled in, so the false results come from the cleared flag and not
    // from empty data. $DATE2 belongs to the document and still compares.
    document_only.object = false;
    EXPECT_FALSE(Eval({Term("$CAPTION", RelGreater, 'A', "G")}, document_only));
    EXPECT_FALSE(Eval({Term("$PER1", RelGreater, 'I', "1", 1)}, document_only));
    EXPECT_TRUE(Eval({Term("$DATE2", RelGreater, 'R', "1", 1)}, document_only));
    compare_item_type object_only = Item();
    object_only.document = false;
    EXPECT_FALSE(Eval({Term("$DATE2", RelGreater, 'R', "1", 1)}, object_only));
    // A numeric field without a document is false, and so is its negation.
    EXPECT_FALSE(Eval({Term("DEC", RelEqual, 'I', "12", 12, 2)}, object_only));
    EXPECT_FALSE(Eval({Term("DEC", RelNotEqual, 'I', "12", 12, 2)}, object_only));
    compare_item_type matrix = Item();
    // Source and frequency need the series flag, while the caption needs only an object, so it
    // alone still matches here.
    matrix.series = false;
    EXPECT_FALSE(Eval({Term("$SOURCE", RelGreater, 'A', "N")}, matrix));
    EXPECT_FALSE(Eval({Term("$FREQ", RelEqual, 'A', "Q")}, matrix));
    EXPECT_TRUE(Eval({Term("$CAPTION", RelGreater, 'A', "G")}, matrix));
}

TEST_F(CompareEvaluation, WrongClassesAndUnknownWordsFailTheCommand) {
    struct Case {
        compare_term_type term;
        const char* key;
    };
    // NOCLASS means a known attribute word met a constant of the wrong class; NOMATCH means the
    // name is no attribute word and has no field number either.
    const Case cases[] = {
        {Term("$CAPTION", RelEqual, 'I', "1", 1), "NOCLASS"},
        {Term("$DATE1", RelEqual, 'I', "1", 1), "NOCLASS"},
        {Term("$PER1", RelEqual, 'A', "X"), "NOCLASS"},
        {Term("$FREQUENCY", RelEqual, 'I', "4", 4), "NOCLASS"},
        {Term("$NAME", RelEqual, 'A', "X"), "NOMATCH"},
        {Term("$LABEL", RelGreater, 'A', "word"), "NOMATCH"},
        {Term("NOFIELD", RelEqual, 'A', "X"), "NOMATCH"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(Eval({c.term}, Item())) << TrimName(c.term.name);
        // Status 0 is what separates a failed term from a condition that is merely false.
        EXPECT_EQ(CommandStatus, 0) << TrimName(c.term.name);
        EXPECT_EQ(FirstError(), c.key) << TrimName(c.term.name);
    }
}

TEST_F(CompareEvaluation, TermsJoinLeftToRightWithoutPrecedence) {
    // Only the first case below tells the two readings apart: with precedence, yes OR (no AND no)
    // would be true, while left to right it ends in AND no and is false.
    const compare_term_type yes = Term("$CAPTION", RelGreater, 'A', "domestic");
    const compare_term_type no = Term("$CAPTION", RelGreater, 'A', "prices");
    // The connector sits on the term before it, so n terms take n - 1 entries; the last term keeps
    // its default, which joins nothing.
    auto joined = [](std::vector<compare_term_type> terms, std::vector<bool> ands) {
        for (std::size_t i = 0; i < ands.size(); ++i)
            terms[i].and_next = ands[i];
        return terms;
    };
    // (A > B) OR (C = 1) AND (D = 2) is ((A > B) OR (C = 1)) AND (D = 2).
    EXPECT_FALSE(Eval(joined({yes, no, no}, {false, true}), Item()));
    EXPECT_TRUE(Eval(joined({no, yes, yes}, {false, true}), Item()));
    // With precedence, true AND false OR true would be true too; left to right it is.
    EXPECT_TRUE(Eval(joined({yes, no, yes}, {true, false}), Item()));
    EXPECT_FALSE(Eval(joined({no, yes, no}, {true, false}), Item()));
    // Five terms, the most a condition may have: no OR no is false, OR yes makes it true, and the
    // two ANDs keep it so.
    EXPECT_TRUE(Eval(joined({no, no, yes, yes, yes}, {false, false, true, true}), Item()));
}

TEST_F(CompareEvaluation, ResolutionSetsFieldsAndChecksClassAndLength) {
    std::vector<structure_field> fields(2);
    fields[0].name = MakeName16("SOURCE");
    fields[0].length = 5;
    fields[0].format = 'A';
    fields[1].name = MakeName16("DECIMALS");
    fields[1].length = 2;
    fields[1].format = 'I';
    // Names may be shortened: S finds SOURCE and DEC finds DECIMALS. Field numbers are positions
    // counted from 1, which leaves 0 free to mark attribute words.
    std::vector<compare_term_type> terms{Term("S", RelEqual, 'A', "abc"),
                                         Term("$CAPTION", RelEqual, 'A', "x"),
                                         Term("DEC", RelEqual, 'I', "12", 12)};
    CommandStatus = 1;
    ResolveCompareTerms(terms, fields);
    EXPECT_EQ(CommandStatus, 1);
    EXPECT_EQ(terms[0].field_number, 1);
    EXPECT_EQ(terms[1].field_number, 0);
    EXPECT_EQ(terms[2].field_number, 2);

    struct Case {
        compare_term_type term;
        const char* key;
    };
    // The lengths exceed the fields: "toolong" has 7 characters for 5, and 123 has 3 for 2. A real
    // constant is refused for an integer field even when its value is whole.
    const Case cases[] = {
        {Term("SOURCE", RelEqual, 'I', "1", 1), "BADCLASS"},
        {Term("DECIMALS", RelEqual, 'R', "1.0", 1), "BADCLASS"},
        {Term("SOURCE", RelEqual, 'A', "toolong"), "BADLEN"},
        {Term("DECIMALS", RelEqual, 'I', "123", 123), "BADLEN"},
    };
    for (const Case& c : cases) {
        std::vector<compare_term_type> one{c.term};
        CommandStatus = 1;
        // FirstError must report this case's message, not one left by the case before.
        ResetMessageRecord();
        ResolveCompareTerms(one, fields);
        EXPECT_EQ(FirstError(), c.key) << c.term.text;
    }
}

TEST(PackedConstantDate, CalendarDatesAndPeriodNotations) {
    period_date_type day = MakeDate(1995, 3, 15);
    EXPECT_EQ(PackedConstantDate(day), 15 * 512 + 3 * 32 + 15);
    // A period counts from 0 in the month bits and leaves the day bits empty: quarter 3 of 1990
    // gives 10 x 512 + 2 x 32 = 5184. A calendar month goes in unreduced.
    period_date_type quarter;
    quarter.notation_year = 90;
    quarter.period = 3;
    quarter.kind = FreqQUARTERLY;
    EXPECT_EQ(PackedConstantDate(quarter), 10 * 512 + 2 * 32);
}

// ---- the database tree ---------------------------------------------------------------------

// A tree written as text: leaf "attribute relation value", and "AND(l,r)" or "OR(l,r)".
std::string Show(const search_node* node) {
    if (node == nullptr) return "none";
    // Children are written recursively in left, right order, so the text pins down the nesting as
    // well as the leaves.
    if (node->kind != SearchLeaf)
        return std::string(node->kind == SearchAnd ? "AND(" : "OR(") + Show(node->left.get()) +
               "," + Show(node->right.get()) + ")";
    // Indexed by the node's relation code, 0 to 5, so the order must follow search_node and not
    // the scanner values of CompareRelation.
    static const char* const relations[] = {"=", "<>", "<", "<=", ">", ">="};
    std::string value;
    switch (node->value_type) {
        case SearchString:
            value = "'" + node->string_value + "'";
            break;
        case SearchDate:
            // Parts are written without padding, and the time of day is left out, so these
            // comparisons do not cover it.
            value = std::to_string(node->date_value.year) + "-" +
                    std::to_string(node->date_value.month) + "-" +
                    std::to_string(node->date_value.day);
            break;
        case SearchLong:
            value = std::to_string(node->long_value);
            break;
        default:
            value = std::to_string(node->double_value);
            break;
    }
    return std::to_string(node->attribute) + relations[node->relation] + value;
}

class SearchTreeTest : public CompareEvaluation {};

TEST_F(SearchTreeTest, FrequencyLettersGiveTheirConditions) {
    // The seven codes are 400 plus 1, 2, 4 and so on up to 64, nested to the right. The negated
    // form swaps OR for AND and = for <>, as the negation of a disjunction requires.
    const std::string weekly_or =
        "OR(-4=464,OR(-4=432,OR(-4=416,OR(-4=408,OR(-4=404,OR(-4=402,-4=401))))))";
    const std::string weekly_and =
        "AND(-4<>464,AND(-4<>432,AND(-4<>416,AND(-4<>408,AND(-4<>404,AND(-4<>402,-4<>401))))))";
    struct Case {
        const char* constant;
        std::uint8_t relation;
        std::string tree;
    };
    // Letters with one code pass the relation through; those with several become a range, and <>
    // becomes its outside. D is 400 to 599 without the weekly codes. For X the tree asks for a
    // value both below and above 0, so nothing matches and the command does not fail.
    const Case cases[] = {
        {"ANNUAL", RelEqual, "-4=100"},
        {"Q", RelSame, "-4=200"},
        {"M", RelNotEqual, "-4<>300"},
        {"S", RelEqual, "-4=600"},
        {"T", RelGreater, "-4>800"},
        {"B", RelEqual, "OR(-4=700,-4=701)"},
        {"B", RelNotEqual, "OR(-4<700,-4>701)"},
        {"LUNAR", RelEqual, "AND(-4>=900,-4<=927)"},
        {"L", RelNotEqual, "OR(-4<900,-4>927)"},
        {"P", RelEqual, "AND(-4>=1,-4<=99)"},
        {"P", RelNotEqual, "-4>99"},
        {"W", RelEqual, weekly_or},
        {"WEEKLY", RelNotEqual, weekly_and},
        {"D", RelEqual, "AND(AND(-4>=400,-4<=599)," + weekly_and + ")"},
        {"DAILY", RelNotEqual, "OR(OR(-4<400,-4>599)," + weekly_or + ")"},
        {"X", RelEqual, "AND(-4<0,-4>0)"},
    };
    for (const Case& c : cases) {
        const std::vector<compare_term_type> terms{Term("$FREQ", c.relation, 'A', c.constant)};
        search_tree tree = BuildSearchTree(terms, {}, MakeName16("DB"));
        EXPECT_EQ(Show(tree.get()), c.tree) << c.constant;
        // Freeing also empties the caller's pointer, which the next line checks.
        FreeSearchTree(tree);
        EXPECT_EQ(tree, nullptr);
    }
}

TEST_F(SearchTreeTest, AttributesFieldsAndJoins) {
    std::vector<structure_field> fields(3);
    fields[0].name = MakeName16("SOURCE");
    fields[0].format = 'A';
    fields[1].name = MakeName16("DECIMALS");
    fields[1].format = 'I';
    fields[2].name = MakeName16("SCALE");
    fields[2].format = 'R';
    // The constants take the form the attribute needs: 1990 becomes a date with only a year, the
    // packed 7791 unpacks to 1995-3-15, and the integer 3 turns into a double because SCALE is a
    // real field.
    std::vector<compare_term_type> terms{
        Term("$CAPTION", RelGreater, 'A', "gdp"),
        Term("$PER1", RelGreaterEqual, 'I', "1990", 1990),
        Term("$DATE1", RelLess, 'R', "95:3:15", 15 * 512 + 3 * 32 + 15),
        Term("DECIMALS", RelEqual, 'I', "2", 2),
        Term("SCALE", RelLessEqual, 'I', "3", 3),
    };
    // The tree so far becomes the left child of each new join, which gives the same left-to-right
    // reading as evaluation on a visit.
    terms[0].and_next = true;
    terms[1].and_next = false;
    terms[2].and_next = true;
    terms[3].and_next = false;
    search_tree tree = BuildSearchTree(terms, fields, MakeName16("DB"));
    EXPECT_EQ(Show(tree.get()),
              "OR(AND(OR(AND(-1>'gdp',-5>=1990-0-0),-2<1995-3-15),2=2),3<=3.000000)");
    // The temporary tree lives until the whole statement ends, so the raw pointer is still valid
    // inside Show.
    EXPECT_EQ(Show(BuildSearchTree({}, fields, MakeName16("DB")).get()), "none");
}

TEST_F(SearchTreeTest, TermsTheDatabaseCannotTakeWriteTheirLine) {
    std::vector<structure_field> fields(1);
    fields[0].name = MakeName16("ODD");
    fields[0].format = 'X';
    struct Case {
        compare_term_type term;
        std::string line;
    };
    // OD is not accepted for ODD: the tree builder wants the full field name, unlike resolution
    // for native banks.
    const Case cases[] = {
        {Term("SOURCE", RelEqual, 'A', "x"), " ** field SOURCE not found in structure on bank DB"},
        {Term("OD", RelEqual, 'A', "x"), " ** field OD not found in structure on bank DB"},
        {Term("$DATE2", RelEqual, 'R', "1", 1), " ** Internal Error: field number=0"},
        {Term("ODD", RelEqual, 'A', "x"), " ** Internal Error: field number=1 zclass=X"},
    };
    for (const Case& c : cases) {
        CommandStatus = 1;
        // The captured output grows from case to case; cutting at the earlier size leaves only the
        // line this term wrote.
        const std::size_t before = screen.str().size();
        const std::vector<compare_term_type> terms{c.term};
        EXPECT_EQ(BuildSearchTree(terms, fields, MakeName16("DB")), nullptr);
        EXPECT_EQ(CommandStatus, 0);
        EXPECT_EQ(screen.str().substr(before), c.line + "\n");
    }
}

}  // namespace
}  // namespace quorin
