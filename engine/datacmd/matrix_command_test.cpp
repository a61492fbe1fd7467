// MATRIX and its expression language: element arithmetic, the decompositions against exact
// fractions and LAPACK (through Octave), and whole sessions that compile, evaluate and store
// expressions, read back from the bank by the independent fixture reader.
#include "datacmd/matrix_command.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "datacmd/document_test_util.h"
#include "datacmd/matrix_expression.h"
#include "kernel/command_state.h"
#include "kernel/console_test_util.h"
#include "kernel/keywords.h"
#include "kernel/missing_values.h"

namespace quorin {
namespace {

// ---- element arithmetic ------------------------------------------------------------------

TEST(MatrixScalars, OperationsAndPowers) {
    struct scalar_case {
        const char* what;
        std::uint8_t op;
        double left, right, expected;
    };
    // NA is 1E15, so results that reach that size in either direction become missing: 1E8 * 1E8
    // and -1E15 - 1 both do. A missing operand wins even over a factor of zero. For fractional
    // exponents the bound is e**50, and 10 ** 22.5 is about e**51.8.
    const scalar_case cases[] = {
        {"sum", MnAdd, 1.5, 2.0, 3.5},
        {"difference", MnSubtract, 1.0, 3.0, -2.0},
        {"product", MnMultiply, -2.0, 4.0, -8.0},
        {"quotient", MnDivide, 1.0, 4.0, 0.25},
        {"zero divisor", MnDivide, 1.0, 0.0, NA},
        {"missing left", MnAdd, NA, 1.0, NA},
        {"missing right", MnMultiply, 0.0, NA, NA},
        {"overflow to missing", MnMultiply, 1.0E8, 1.0E8, NA},
        {"negative overflow to missing", MnSubtract, -1.0E15, 1.0, NA},
        {"integral power", MnPower, 3.0, 5.0, 243.0},
        {"negative integral power", MnPower, 2.0, -2.0, 0.25},
        {"zero exponent", MnPower, 0.0, 0.0, 1.0},
        {"zero base, negative exponent", MnPower, 0.0, -1.0, 0.0},
        {"negative base, odd exponent", MnPower, -2.0, 3.0, -8.0},
        {"root of a negative base", MnPower, -8.0, 0.5, NA},
        {"fractional power", MnPower, 4.0, 0.5, 2.0},
        {"fractional power beyond e**50", MnPower, 10.0, 22.5, NA},
        // An integral exponent of any size takes one squaring a bit: these would take days
        // multiplied one at a time. (1E15 itself is the missing value.)
        {"one to a huge power", MnPower, 1.0, 9.0E14, 1.0},
        {"minus one to a huge even power", MnPower, -1.0, 9.0E14, 1.0},
        {"minus one to a huge odd power", MnPower, -1.0, 9.0E14 + 1.0, -1.0},
        {"a huge power overflows to missing", MnPower, 2.0, 9.0E14, NA},
        {"a huge negative power underflows", MnPower, 2.0, -9.0E14, 0.0},
        {"an exponent as missing", MnPower, 1.0, 1.0E15, NA},
        {"an exact power of 49 bits", MnPower, 3.0, 31.0, 617673396283947.0},
        {"an exact negative power", MnPower, -0.5, -7.0, -128.0},
    };
    for (const scalar_case& c : cases) {
        const double r = ScalarOperation(c.op, c.left, c.right);
        // The tolerance scales with the expected value, so an expected 0 must be met exactly,
        // while an expected NA allows 1e6 around 1E15.
        EXPECT_NEAR(r, c.expected, 1e-9 * std::fabs(c.expected)) << c.what;
    }
}

// A node list the compiler never makes fails with MXKNOWN instead of running astray.
TEST(MatrixEvaluation, UnknownNodesAndFunctionsAreMXKNOWN) {
    // The evaluator reports through the kernel's message and status units, so they must be running
    // before the first faulty list.
    fixture::StartKernelUnits();
    struct list_case {
        const char* what;
        std::vector<matrix_node> nodes;
    };
    // Every node carries the value 1.0, so a list fails for its structure and not for a missing
    // number.
    auto node = [](std::uint8_t kind, std::uint8_t function = 0) {
        matrix_node n;
        n.kind = kind;
        n.function = function;
        n.value = 1.0;
        return n;
    };
    // The word table is indexed by function code and has 26 entries, which makes 26 the first code
    // past its end. The last cases break the rule that exactly one value remains when MnEnd is
    // reached.
    const list_case cases[] = {
        {"an unknown kind", {node(MnNumber), node(77), node(MnEnd)}},
        {"an unknown function", {node(MnNumber), node(MnFunction, 26), node(MnEnd)}},
        {"an operator without operands", {node(MnAdd), node(MnEnd)}},
        {"two values left", {node(MnNumber), node(MnNumber), node(MnEnd)}},
        {"nothing at all", {node(MnEnd)}},
    };
    for (const list_case& c : cases) {
        // Each failure leaves CommandStatus at 0, so the status must be made good again before the
        // next list.
        fixture::ReadyForCommand();
        const matrix_evaluation e = EvaluateMatrixExpression(c.nodes, EnglishMatrixFunctionWords);
        EXPECT_TRUE(e.failed) << c.what;
        EXPECT_EQ(e.error, MxKNOWN) << c.what;
        EXPECT_EQ(CommandStatus, 0) << c.what;
    }
    // A valid list after the faulty ones shows that no value or error of theirs is carried over.
    fixture::ReadyForCommand();
    const matrix_evaluation e =
        EvaluateMatrixExpression({node(MnNumber), node(MnEnd)}, EnglishMatrixFunctionWords);
    ASSERT_FALSE(e.failed);
    EXPECT_EQ(e.result.values, (std::vector<double>{1.0}));
}

// ---- function words ------------------------------------------------------------------

// Entries are read in the order of the English words, not of the function codes, and only
// while each is keyed by the word expected at its place.
TEST(MatrixFunctionWords, TranslatedWordsInReadingOrderUpToTheFirstStrangeKey) {
    auto record = [](const char* key, const char* word) {
        syntax_option_record r;
        r.key = MakeKey8(key);
        r.word = MakeName16(word);
        return r;
    };
    // The first 21 entries match the reading order. Entry 22 should be TIMES but is TRACE, so
    // reading stops there, and the TIMES entry after it is not used either.
    const std::vector<syntax_option_record> records = {
        record("ABS", "BETRAG"),
        record("EXP", "EXPO"),
        record("LOG", "LN"),
        record("RND", "RUNDE"),
        record("SQRT", "WURZEL"),
        record("CHANGE", "ERSETZE"),
        record("COL", "SPALTEN"),
        record("COMPRESS", "DICHT"),
        record("C", "EINS"),
        record("DET", "DETERM"),
        record("DIAGONAL", "DIAG"),
        record("DIVIDE", "TEILE"),
        record("I", "E"),
        record("INV", "INVERS"),
        record("LOWER", "UNTEN"),
        record("LUD", "LRZ"),
        record("ORDER", "ORDNUNG"),
        record("POWER", "POTENZ"),
        record("ROW", "ZEILEN"),
        record("SUB", "TEIL"),
        record("SUM", "SUMME"),
        // TIMES is expected here: the rest keep their English words.
        record("TRACE", "SPUR"),
        record("TIMES", "MAL"),
    };
    matrix_function_words words;
    ApplyMatrixFunctionWords(records, words);
    EXPECT_EQ(words[MfABS], MakeName16("BETRAG"));
    EXPECT_EQ(words[MfI], MakeName16("E"));
    EXPECT_EQ(words[MfROW], MakeName16("ZEILEN"));
    EXPECT_EQ(words[MfSUB], MakeName16("TEIL"));
    EXPECT_EQ(words[MfSUM], MakeName16("SUMME"));
    // TIMES and TRACE both have a translation in the list, yet keep their English words because
    // they come after the break.
    EXPECT_EQ(words[MfTIMES], MakeName16("TIMES"));
    EXPECT_EQ(words[MfTRACE], MakeName16("TRACE"));
    EXPECT_EQ(words[MfZ], MakeName16("Z"));
    // An empty list must clear the translations of the call before, which shows that the table is
    // reset and not merely added to.
    ApplyMatrixFunctionWords({}, words);
    EXPECT_EQ(words, EnglishMatrixFunctionWords);
}

// ---- the decompositions ----------------------------------------------------------------

std::vector<double> ReadRow(std::istream& in, int n) {
    // The elements start at 0, so a file that ends early yields zeros instead of undefined values.
    std::vector<double> row(static_cast<std::size_t>(n));
    for (double& x : row)
        in >> x;
    return row;
}

// Takes exactly n * n numbers, row by row, and leaves the stream at the item that follows. Callers
// rely on this to read several items from one file in a fixed order.
matrix_value_type ReadSquare(std::istream& in, int n) {
    matrix_value_type a;
    a.rows = a.columns = n;
    for (int i = 0; i < n; ++i) {
        const std::vector<double> row = ReadRow(in, n);
        a.values.insert(a.values.end(), row.begin(), row.end());
    }
    return a;
}

std::string DataFile(const std::string& name) {
    return std::string(QUORIN_TEST_DATA_DIR) + "/matrix/" + name;
}

// The tolerance is relative to the largest element of the wanted matrix, not to each one: with a
// largest element of 300 and 1e-9, every element may be off by 3e-7. This keeps small elements,
// which carry the rounding of the large ones, from failing. The assertions end only this helper,
// and the calling test goes on.
void ExpectClose(const matrix_value_type& got, const matrix_value_type& want, double relative,
                 const std::string& what) {
    ASSERT_EQ(got.rows, want.rows) << what;
    ASSERT_EQ(got.columns, want.columns) << what;
    double scale = 0.0;
    for (double x : want.values)
        scale = std::max(scale, std::fabs(x));
    for (std::size_t k = 0; k < want.values.size(); ++k)
        ASSERT_NEAR(got.values[k], want.values[k], relative * scale) << what << " element " << k;
}

// Determinant, inverse and LU factors against exact fractions rounded once.
TEST(MatrixDecompositions, AgreeWithExactFractions) {
    std::ifstream in(DataFile("exact.txt"));
    ASSERT_TRUE(in) << DataFile("exact.txt");
    std::string line;
    int cases = 0;
    while (std::getline(in, line)) {
        // Reading numbers with >> stops before the line end, so the next getline returns the rest
        // of that line; such leftovers and other text are passed over here.
        if (line.rfind("case ", 0) != 0) continue;
        const std::string name = line.substr(5);
        int n = 0;
        in >> n;
        // The order of the reads is the layout of a case: n, the matrix, its determinant, its
        // inverse, then its packed factors.
        const matrix_value_type a = ReadSquare(in, n);
        double det = 0.0;
        in >> det;
        const matrix_value_type inverse = ReadSquare(in, n);
        const matrix_value_type factors = ReadSquare(in, n);
        std::uint8_t error = MxKNOWN;
        double got_det = 0.0;
        ASSERT_TRUE(MatrixDeterminant(a, got_det, error)) << name;
        EXPECT_NEAR(got_det, det, (name == "hilbert five" ? 1e-9 : 1e-12) * std::fabs(det)) << name;
        matrix_value_type got;
        ASSERT_TRUE(MatrixInverse(a, got, error)) << name;
        // The Hilbert matrix of order 5 has a condition number near 5e5.
        ExpectClose(got, inverse, name == "hilbert five" ? 1e-9 : 1e-13, name + " inverse");
        ASSERT_TRUE(MatrixLuFactors(a, got, error)) << name;
        ExpectClose(got, factors, 1e-13, name + " factors");
        ++cases;
    }
    // Without the count, a file whose case lines were not recognised would pass with nothing
    // compared.
    EXPECT_EQ(cases, 8);
}

// A random matrix of order 85 against LAPACK through Octave; its LU factors multiply back to
// its rows in pivot order.
TEST(MatrixDecompositions, OrderEightyFiveAgreesWithLapack) {
    std::ifstream matrix(DataFile("random85.txt"));
    std::ifstream reference(DataFile("random85_octave.txt"));
    ASSERT_TRUE(matrix && reference);
    // Order 86 is refused with MxSIZE in the Refusals test, so 85 tries the largest order that is
    // accepted.
    const matrix_value_type a = ReadSquare(matrix, 85);
    double det = 0.0;
    // The reference file holds the determinant first and the inverse after it.
    reference >> det;
    const matrix_value_type inverse = ReadSquare(reference, 85);
    std::uint8_t error = MxKNOWN;
    double got_det = 0.0;
    ASSERT_TRUE(MatrixDeterminant(a, got_det, error));
    EXPECT_NEAR(got_det, det, 1e-9 * std::fabs(det));
    matrix_value_type got;
    ASSERT_TRUE(MatrixInverse(a, got, error));
    ExpectClose(got, inverse, 1e-9, "inverse");

    matrix_value_type lu;
    // Both factors share one matrix: U lies on and above the diagonal, L below it, and the ones on
    // L's diagonal are not stored.
    ASSERT_TRUE(MatrixLuFactors(a, lu, error));
    // Each row of L U is a row of A, each row of A used once.
    std::vector<bool> used(85, false);
    // Builds row i of the product. Element (i, j) sums l(i, k) * u(k, j) for k up to the smaller
    // of i and j, since beyond that one of the factors is zero.
    for (int i = 0; i < 85; ++i) {
        std::vector<double> row(85, 0.0);
        for (int j = 0; j < 85; ++j)
            for (int k = 0; k <= std::min(i, j); ++k) {
                // For k = i the stored element belongs to U, so the implied 1 of L must be used in
                // its place.
                const double l = k == i ? 1.0 : lu.values[static_cast<std::size_t>(i * 85 + k)];
                if (k <= j)
                    row[static_cast<std::size_t>(j)] +=
                        l * lu.values[static_cast<std::size_t>(k * 85 + j)];
            }
        // Pivoting reorders the rows and the order is not returned, so the row of A is found by
        // comparing.
        int match = -1;
        for (int r = 0; r < 85 && match < 0; ++r) {
            // A row already matched is left out, so 85 matches prove that the product is a
            // permutation of the rows of A.
            bool same = !used[static_cast<std::size_t>(r)];
            for (int j = 0; j < 85 && same; ++j)
                same = std::fabs(row[static_cast<std::size_t>(j)] -
                                 a.values[static_cast<std::size_t>(r * 85 + j)]) < 1e-12;
            if (same) match = r;
        }
        ASSERT_GE(match, 0) << "row " << i << " of L U is no row of A";
        used[static_cast<std::size_t>(match)] = true;
    }
}

TEST(MatrixDecompositions, Refusals) {
    struct refusal {
        const char* what;
        matrix_value_type a;
        std::uint8_t error;
    };
    // An identity matrix has no missing element and can be inverted, so its size is the only
    // reason left to refuse it.
    matrix_value_type big;
    big.rows = big.columns = 86;
    big.values.assign(86 * 86, 0.0);
    for (int i = 0; i < 86; ++i)
        big.values[static_cast<std::size_t>(i * 86 + i)] = 1.0;
    // The first matrix also has a row of zeros, so MxMISS shows that missing values are looked for
    // before pivots. In the fourth, elimination leaves 1.000001 - 1 = 0.000001 as second pivot,
    // which is below 1e-5 though not zero.
    const refusal cases[] = {
        {"a missing element", {2, 2, {1, NA, 0, 0}}, MxMISS},
        {"a singular matrix", {2, 2, {1, 2, 2, 4}}, MxINVERT},
        {"a row of zeros", {2, 2, {1, 2, 0, 0}}, MxINVERT},
        {"a pivot below 1e-5", {2, 2, {1, 1, 1, 1.000001}}, MxINVERT},
        {"order 86", big, MxSIZE},
    };
    for (const refusal& c : cases) {
        // Starts as a code that no case expects, so the check passes only when the function sets
        // the error itself.
        std::uint8_t error = MxKNOWN;
        double det = 0.0;
        EXPECT_FALSE(MatrixDeterminant(c.a, det, error)) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
    }
}

// ---- sessions ----------------------------------------------------------------------------

struct StoredMatrix {
    // Stays false when the bank, the object or part of its record cannot be read, so tests can
    // tell an absent matrix from an empty one.
    bool found = false;
    std::string label;
    std::int32_t rows = 0;
    std::int32_t columns = 0;
    std::vector<double> values;
};

// Reads results from the bank file and not from the engine's memory, so a test sees only what a
// session really stored.
class MatrixSession : public fixture::DocumentSessionTest {
  protected:
    static StoredMatrix Matrix(const std::string& name, const std::string& version = "NULL") {
        StoredMatrix m;
        // The bank is loaded anew on each call, so a look after a later Run does not see old
        // contents.
        fixture::Bank bank = fixture::Bank::Load("WORK.BNK");
        if (bank.bytes.empty()) return m;
        const std::int32_t block = fixture::FindObject(bank, name, 4, version);
        if (block <= 0) return m;
        fixture::RecordReader r(bank, block);
        // The reader moves forward with each call, so fields that are not wanted must still be
        // read, in this order, to reach the label and then the dimensions.
        r.Byte();
        r.Byte();
        r.Key();
        m.label = r.Text();
        r.Int32();
        m.rows = r.Int16();
        m.columns = r.Int16();
        // The cap and the reader's own state end the loop early if the dimensions are damaged; a
        // record that ends too soon then counts as not found.
        for (std::int32_t k = 0; k < m.rows * m.columns && r.ok && k < 8000; ++k)
            m.values.push_back(r.Real());
        m.found = r.ok;
        return m;
    }
    static fixture::ReadSeries Series(const std::string& name) {
        fixture::Bank bank = fixture::Bank::Load("WORK.BNK");
        return fixture::ReadSeriesAt(bank, fixture::FindObject(bank, name, 2, "A"));
    }
};

// Lets the tables of expected values use the same letter that the expression language uses for a
// missing value.
constexpr double M = NA;

// Expressions and their stored values, all in one session.
TEST_F(MatrixSession, ExpressionsStoreTheirValues) {
    struct value_case {
        const char* expression;
        std::int32_t rows, columns;
        std::vector<double> values;
    };
    // Case i is stored as Ri, and the last cases read R0 and R1 back, so the first two must keep
    // their places. Some results settle a rule: 2 ** 3 ** 2 gives 64, so powers group from the
    // left (from the right it would be 512). RND(2.5) + RND(3.5) must add 6 to the 7 of the other
    // terms, so halves go to the even number, 2 and 4. SUM works along each row and skips missing
    // values.
    const std::vector<value_case> cases = {
        {"[1 2 3]", 1, 3, {1, 2, 3}},
        {"[1, 2] | [3, 4]", 2, 2, {1, 2, 3, 4}},
        {"[1 | 2]", 2, 1, {1, 2}},
        {"[0 REPEAT 4]", 1, 4, {0, 0, 0, 0}},
        {"[1, 7 REP 2, 1]", 1, 4, {1, 7, 7, 1}},
        {"2 * [1, 2]", 1, 2, {2, 4}},
        {"[1, 2] * 2", 1, 2, {2, 4}},
        {"[1, 2] / 0", 1, 2, {M, M}},
        {"[1, 2] * [3, 4]'", 1, 1, {11}},
        {"[1, 2]' * [3, 4]", 2, 2, {3, 4, 6, 8}},
        {"[[1, 2] | [3, 4]] ** 2", 2, 2, {7, 10, 15, 22}},
        {"POWER(-8, 0.5)", 1, 1, {M}},
        {"POWER(2, -2)", 1, 1, {0.25}},
        {"POWER(0, -1)", 1, 1, {0}},
        {"POWER(1, 900000000000000)", 1, 1, {1}},
        {"POWER(1, 1000000000000000)", 1, 1, {M}},
        {"EXP(51)", 1, 1, {M}},
        {"DET(I(3))", 1, 1, {1}},
        {"TODIAG(Z(3, 3), [1 2 3])", 3, 3, {1, 0, 0, 0, 2, 0, 0, 0, 3}},
        {"CHANGE([1, M] | [M, 4], 0)", 2, 2, {1, 0, 0, 4}},
        {"COMPRESS([1, M] | [3, 4] | [5, 6])", 2, 2, {3, 4, 5, 6}},
        {"SUB([1 2 3] | [4 5 6] | [7 8 9], 2, 3, 1, 2)", 2, 2, {4, 5, 7, 8}},
        {"SUM([1, M, 2] | [3, 4, 5])", 2, 1, {3, 12}},
        {"TRACE([1, 2] | [3, 4])", 1, 1, {5}},
        {"DIAGONAL([1, 2] | [3, 4])", 2, 1, {1, 4}},
        {"LOWER([1, 2] | [3, 4]) + UPPER([1, 2] | [3, 4])", 2, 2, {2, 2, 3, 8}},
        {"[ROW(C(2, 3)), COL(C(2, 3)), ORDER(I(4))]", 1, 3, {2, 3, 4}},
        {"INV([4, 7] | [2, 6])", 2, 2, {0.6, -0.7, -0.2, 0.4}},
        {"LUD([1, 2] | [2, -4])", 2, 2, {2, -4, 0.5, 4}},
        {"DIVIDE([1, 2], [4, 8]) + TIMES([1, 2], [3, 4])", 1, 2, {3.25, 8.25}},
        {"ABS(-3) + SQRT(16) + LOG(1) + RND(2.5) + RND(3.5)", 1, 1, {13}},
        {"SQRT(-1)", 1, 1, {M}},
        {"-[1, M]", 1, 2, {-1, M}},
        {"2 ** 3 ** 2", 1, 1, {64}},
        {"(1 + 2) * 3 - 4 / 2", 1, 1, {7}},
        {"2 I(2)", 2, 2, {2, 0, 0, 2}},
        {"[1, 2]''", 1, 2, {1, 2}},
        {"M", 1, 1, {M}},
        {"DET(1000 * I(6))", 1, 1, {M}},
        {"TODIAG(I(3), [4 | 5 | 6])", 3, 3, {4, 0, 0, 0, 5, 0, 0, 0, 6}},
        {"WORK:R0 * 2", 1, 3, {2, 4, 6}},
        {"R1[2, ?] + R1[?, 1-1]", 1, 1, {7}},
        {"R1[*, 2]'", 1, 2, {2, 4}},
    };
    std::string input;
    for (std::size_t i = 0; i < cases.size(); ++i)
        input += "MATRIX R" + std::to_string(i) + " = " + cases[i].expression + ";\n";
    const std::string out = Run(input);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const value_case& c = cases[i];
        const StoredMatrix m = Matrix("R" + std::to_string(i));
        ASSERT_TRUE(m.found) << c.expression << "\n" << out;
        EXPECT_EQ(m.rows, c.rows) << c.expression;
        EXPECT_EQ(m.columns, c.columns) << c.expression;
        ASSERT_EQ(m.values.size(), c.values.size()) << c.expression;
        // An expected 0 is compared exactly, because the tolerance is a fraction of the expected
        // value.
        for (std::size_t k = 0; k < c.values.size(); ++k)
            EXPECT_NEAR(m.values[k], c.values[k], 1e-12 * std::fabs(c.values[k]))
                << c.expression << " element " << k;
    }
}

// Every compile key and run-time code, each in a session of its own; nothing is stored.
TEST_F(MatrixSession, FaultsReportTheirKeysAndStoreNothing) {
    struct fault_case {
        const char* command;
        const char* key;
    };
    // Each operand has a part in the faults: ONE is a single value, 2, so A[ONE, ONE] is valid and
    // the fault comes from A[H, 1]; TWO is a row of two, and H holds a missing value. None of them
    // is named R, so an R in the bank can only come from the command under test.
    const std::string setup =
        "MATRIX A = [1 2 3] | [4 5 6] | [7 8 9];\nMATRIX ONE = 2;\nMATRIX TWO = [1, 2];\n"
        "MATRIX H = [1, M];\nSERIES X = 1 REPEAT *;\n";
    // The same mistake can have two keys, depending on when it is noticed: A[4, 1] has a constant
    // subscript and fails as BADMREF while compiling, but A[S, 1] with S = 5 is only known at run
    // time and gives MXITEM.
    const fault_case cases[] = {
        // Compile time.
        {"MATRIX R = ;", "BADEXPRS"},
        {"MATRIX R = 1 +;", "SURPRISE"},
        {"MATRIX R = (1 + 2;", "RPAREN"},
        {"MATRIX R = FOO(1);", "NODUMMY"},
        {"MATRIX R = ABS(1, 2);", "FUNCARGS"},
        {"MATRIX R = ABS(1;", "ENDARGS"},
        {"MATRIX R = A[2-1, 1];", "BADSUFIX"},
        {"MATRIX R = A[1, 2;", "BADSUFIX"},
        {"MATRIX R = X[1970-1985];", "BADPREF"},
        {"MATRIX <PACK> R = X:85;", "BADPREF"},
        {"MATRIX R = X:85[1981-1982];", "BADSUFIX"},
        {"MATRIX R = X:1;", "SURPRISE"},
        {"MATRIX R = A:1[1, 1];", "BADSUFIX"},
        {"MATRIX R = A[4, 1];", "BADMREF"},
        {"MATRIX R = A[1, 2-5];", "BADMREF"},
        {"MATRIX R = [0 REPEAT 1];", "REPEAT"},
        {"MATRIX R = [0 REPEAT];", "REPEAT"},
        {"MATRIX R = NOSUCH;", "CANTFIND"},
        {"MATRIX R, S = 1;", "TOOMANY"},
        {"MATRIX R + S = 1;", "MISSNAME"},
        {"MATRIX A[2, *] = [7 8];", "NOALIGN"},
        {"MATRIX NOSUCH[1, 1] = 1;", "CANTFIND"},
        {"MATRIX R = 1 2;", "BADINPUT"},
        // Run time.
        {"MATRIX R = COMPRESS(H);", "MXDATA"},
        {"MATRIX R = C(0, 3);", "MXINDEX"},
        {"MATRIX R = SUB(A, 2, 1, 1, 1);", "MXINDEX"},
        {"MATRIX R = INV([1, 2] | [2, 4]);", "MXINVERT"},
        {"MATRIX R = A[TWO, 1];", "MXONE"},
        {"MATRIX R = A[ONE, ONE] + A[H, 1];", "MXONE"},
        {"MATRIX S = [5]; MATRIX R = A[S, 1];", "MXITEM"},
        {"MATRIX R = 2 + [1, 2];", "MXMATCH"},
        {"MATRIX R = [1, 2] | [1, 2, 3];", "MXMATCH"},
        {"MATRIX R = TODIAG(Z(3, 3), [1 2]);", "MXMATCH"},
        {"MATRIX R = 2';", "MXMATRIX"},
        {"MATRIX R = DET(3);", "MXMATRIX"},
        {"MATRIX R = INV(H | H);", "MXMISS"},
        {"MATRIX R = H * [1 | 2];", "MXMISS"},
        {"MATRIX R = [[1, 2] | [3, 4]] ** 26;", "MXPOWER"},
        {"MATRIX R = CHANGE(A, [1, 2]);", "MXSCALAR"},
        {"MATRIX R = DET(I(86));", "MXSIZE"},
        {"MATRIX R = C(100, 100);", "MXSPACE"},
        {"MATRIX R = DET(A[1-2, *]);", "MXSQUARE"},
        {"MATRIX R = TWO ** 2;", "MXSQUARE"},
    };
    for (const fault_case& c : cases) {
        SCOPED_TRACE(c.command);
        // The bank outlives a Run, so without this an R or S from an earlier case could hide or
        // cause a result.
        std::filesystem::remove("WORK.BNK");
        const std::string out = Run(setup + c.command + "\n");
        // The colon ties the match to a reported message, so that the key's letters inside a
        // longer word do not count.
        EXPECT_NE(out.find(std::string(c.key) + ":"), std::string::npos) << out;
        EXPECT_FALSE(Matrix("R").found) << out;
    }
}

// The value stack has 550 places; nesting is bounded before it could exhaust the machine.
TEST_F(MatrixSession, StackAndNestingLimits) {
    std::string deep;
    // A line break after every 40th parenthesis spreads the 600 opening ones over 15 lines; the
    // command goes on until its semicolon.
    for (int i = 0; i < 600; ++i)
        deep += i % 40 == 39 ? "(\n" : "(";
    deep += "1";
    for (int i = 0; i < 600; ++i)
        deep += ")";
    // R fills the stack exactly and S needs one place more. T fails on nesting instead, with a key
    // of its own, and U shows that the session still compiles nested terms after both failures.
    const std::string out =
        Run("MATRIX R = [1 REPEAT 550];\nMATRIX S = [1 REPEAT 551];\n"
            "MATRIX T = " +
            deep + ";\nMATRIX U = ((((1))));\n");
    EXPECT_EQ(Matrix("R").columns, 550) << out;
    EXPECT_FALSE(Matrix("S").found);
    EXPECT_NE(out.find("MXSTACK:"), std::string::npos) << out;
    EXPECT_FALSE(Matrix("T").found);
    EXPECT_NE(out.find("MANYTERM:"), std::string::npos) << out;
    EXPECT_EQ(Matrix("U").values, (std::vector<double>{1}));
    EXPECT_FALSE(Matrix("V").found);
}

TEST_F(MatrixSession, WholeMatricesAndBlocksKeepOrTakeTheirLabels) {
    const std::string out =
        Run("MATRIX A = I(3);\nMATRIX B 'kept label' = I(3);\nMATRIX B[2, *] = [7 8 9];\n"
            "MATRIX B[?, 1-2] = [5, 6];\nMATRIX C 'first' = Z(2, 2);\n"
            "MATRIX C[1, 1] 'second' = 4;\nMATRIX A[2, *] = [7 8];\n");
    // The last command offers two values for a row of three, so A must still be the identity
    // matrix.
    const StoredMatrix a = Matrix("A");
    ASSERT_TRUE(a.found) << out;
    EXPECT_EQ(a.label, "");
    EXPECT_EQ(a.values, (std::vector<double>{1, 0, 0, 0, 1, 0, 0, 0, 1}));
    // Row 2 is replaced first, then columns 1 and 2 of the last row, which ? stands for. The final
    // 1 lies outside both blocks and must survive, as must the label, since neither command gives
    // one.
    const StoredMatrix b = Matrix("B");
    EXPECT_EQ(b.label, "kept label");
    EXPECT_EQ(b.values, (std::vector<double>{1, 0, 0, 7, 8, 9, 5, 6, 1}));
    const StoredMatrix c = Matrix("C");
    EXPECT_EQ(c.label, "second");
    EXPECT_EQ(c.values, (std::vector<double>{4, 0, 0, 0}));
    EXPECT_NE(out.find("NOALIGN:"), std::string::npos) << out;
}

TEST_F(MatrixSession, UnpackByColumnsAndByRows) {
    const std::string out =
        Run("SET FREQ A;\nSET PERIOD 2001 2010;\n"
            "MATRIX <UNPACK> X, Y 'unpacked' = [C(10, 1), 2 C(10, 1)];\n"
            "MATRIX <UNPACK> U, V = [1 2 3] | [4 5 6];\n"
            "MATRIX <UNPACK> W[2005-2010] = [1 | 2 | 3];\n"
            "MATRIX <UNPACK> P, Q = I(3);\n"
            "MATRIX <UNPACK> S[2009-2010] = [1 | 2 | 3];\n"
            "MATRIX <UNPACK> T, T2 = [1 | 2] ;\n");
    const fixture::ReadSeries x = Series("X");
    ASSERT_TRUE(x.ok) << out;
    EXPECT_EQ(x.values, std::vector<double>(10, 1.0));
    EXPECT_EQ(x.label, "unpacked");
    EXPECT_EQ(Series("Y").values, std::vector<double>(10, 2.0));
    // Two rows of three fit two targets only by rows, so each series gets three values, although
    // the session's period has ten years.
    EXPECT_EQ(Series("U").values, (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(Series("V").values, (std::vector<double>{4, 5, 6}));
    // Only the periods that receive a value are stored: three values end two periods after the
    // first.
    EXPECT_EQ(Series("U").last - Series("U").first, 2);
    const fixture::ReadSeries w = Series("W");
    EXPECT_EQ(w.values, (std::vector<double>{1, 2, 3}));
    // W starts in 2005, four periods after X, which starts in 2001.
    EXPECT_EQ(w.first, Series("X").first + 4);
    // A square result of three rows does not fit two targets; three values do not fit two
    // periods; a column of two is unpacked by rows.
    EXPECT_FALSE(Series("P").ok);
    EXPECT_FALSE(Series("S").ok);
    EXPECT_EQ(Series("T").values, (std::vector<double>{1}));
    EXPECT_EQ(Series("T2").values, (std::vector<double>{2}));
    // One message is expected for P and Q together and one for S, so a count of two also shows
    // that T and T2 were unpacked without complaint.
    std::size_t noalign = 0;
    for (std::size_t at = out.find("NOALIGN"); at != std::string::npos;
         at = out.find("NOALIGN", at + 1))
        ++noalign;
    EXPECT_EQ(noalign, 2u) << out;
}

TEST_F(MatrixSession, PackTakesSeriesAsColumnsAndCountsMissingValues) {
    const std::string out = Run(
        "SET FREQ A;\nSET PERIOD 2001 2004;\nSERIES X = 1, 2, 3, 4;\n"
        "SERIES Y = 5, MISSING, 7, MISSING;\nMATRIX <PACK> R = [X, Y];\nMATRIX <PACK> L = X:1;\n"
        "MATRIX B = X[2002-2003];\nMATRIX C = [X:1[2002-2003]];\n");
    const StoredMatrix r = Matrix("R");
    ASSERT_TRUE(r.found) << out;
    EXPECT_EQ(r.rows, 4);
    // Each series is a column, but the values are stored by rows, so X and Y alternate.
    EXPECT_EQ(r.values, (std::vector<double>{1, 5, 2, M, 3, 7, 4, M}));
    EXPECT_NE(out.find("MISSING: 2"), std::string::npos) << out;
    // A lag of one has no value for 2001, so the column starts with a missing value and the last
    // value of X, 4, drops out.
    EXPECT_EQ(Matrix("L").values, (std::vector<double>{M, 1, 2, 3}));
    EXPECT_EQ(Matrix("B").values, (std::vector<double>{2, 3}));
    // The period range selects the years of the result and the lag is applied to them: 2002 and
    // 2003 take the values of 2001 and 2002.
    EXPECT_EQ(Matrix("C").values, (std::vector<double>{1, 2}));
}

TEST_F(MatrixSession, OptionsHoldForOneCommand) {
    // X names a series first and a matrix later. Only an option left over from the PACK command
    // would make the last command read the series again instead of the matrix.
    const std::string out =
        Run("MATRIX <VERSION=V2> A = I(2);\nMATRIX B = I(2);\nSERIES X = 1 REPEAT *;\n"
            "MATRIX <PACK> P = X;\nMATRIX X = 3;\nMATRIX Q = X;\n");
    EXPECT_TRUE(Matrix("A", "V2").found) << out;
    // A must be absent under the default version, or the option would have added a version instead
    // of choosing one.
    EXPECT_FALSE(Matrix("A").found);
    EXPECT_TRUE(Matrix("B").found);
    EXPECT_GT(Matrix("P").rows, 1);
    // The single value 3 is the matrix X; the series would have given a column of ones.
    EXPECT_EQ(Matrix("Q").values, (std::vector<double>{3}));
}

}  // namespace
}  // namespace quorin
