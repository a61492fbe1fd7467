// The matrix expression language of MATRIX: compiling a right-hand side (or a target) from
// the scanner into a postfix list of nodes, binding its operands to the loaded series and
// matrices, and evaluating it on a value stack into one matrix. Owns the values, the 26
// functions and the run-time error codes; the command itself is matrix_command's.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "kernel/engine_types.h"

namespace quorin {

struct target_node;

inline constexpr int MatrixFunctionCount = 26;
inline constexpr std::int32_t MatrixElementLimit = 8000;
inline constexpr int MatrixStackPlaces = 550;
inline constexpr std::int32_t MatrixDecomposeLimit = 85;
inline constexpr double MatrixPivotTolerance = 1.0E-5;
// A range bound of a block operand: not given, the last row or column, read from the stack
// at run time, equal to the start of the range.
inline constexpr std::int32_t IndexNotGiven = 0;
inline constexpr std::int32_t IndexLast = 8000;
inline constexpr std::int32_t IndexFromStack = -1;
inline constexpr std::int32_t IndexSameAsStart = -2;

// Function codes, in the order of the words.
enum MatrixFunction : std::uint8_t {
    MfABS = 0,
    MfEXP,
    MfLOG,
    MfRND,
    MfSQRT,
    MfCHANGE,
    MfCOL,
    MfCOMPRESS,
    MfC,
    MfDET,
    MfDIAGONAL,
    MfDIVIDE,
    MfI,
    MfINV,
    MfLOWER,
    MfLUD,
    MfORDER,
    MfPOWER,
    MfROW,
    MfTIMES,
    MfTRACE,
    MfUPPER,
    MfZ,
    MfSUB,
    MfSUM,
    MfTODIAG,
};

// The English function words by function code.
extern const std::array<Name16, MatrixFunctionCount> EnglishMatrixFunctionWords;
using matrix_function_words = std::array<Name16, MatrixFunctionCount>;

// Run-time error codes; their message keys are MatrixErrorKey's.
enum MatrixError : std::uint8_t {
    MxDATA = 0,
    MxINDEX,
    MxINVERT,
    MxITEM,
    MxMATCH,
    MxMATRIX,
    MxMISS,
    MxONE,
    MxPOWER,
    MxSCALAR,
    MxSIZE,
    MxSPACE,
    MxSQUARE,
    MxSTACK,
    MxKNOWN,
};
inline constexpr int MatrixErrorCount = 15;
std::string_view MatrixErrorKey(std::uint8_t code);

// Node kinds of a compiled matrix expression (the engine's expression node numbers).
enum MatrixNodeKind : std::uint8_t {
    MnNumber = 3,
    MnSeriesPeriod = 4,
    MnSeriesRange = 5,
    MnMatrix = 9,
    MnAdd = 20,
    MnSubtract = 21,
    MnMultiply = 22,
    MnDivide = 23,
    MnPower = 24,
    MnNegate = 29,
    MnList = 39,
    MnJoin = 48,
    MnTranspose = 49,
    MnFunction = 51,
    MnEnd = 52,
};

struct matrix_node {
    std::uint8_t kind = MnEnd;
    std::uint8_t function = 0;  // MnFunction: the function code
    std::int32_t count = 0;     // MnList: items; MnNumber: times it stands in a row (REPEAT)
    double value = 0.0;         // MnNumber
    target_node* target = nullptr;
    std::int32_t first = 0;  // series: first and last period, already shifted by the lag
    std::int32_t last = 0;
    // MnMatrix: rows r1..r2 and columns c1..c2 (the Index* constants, or a 1-based index).
    std::int32_t r1 = IndexNotGiven;
    std::int32_t r2 = IndexNotGiven;
    std::int32_t c1 = IndexNotGiven;
    std::int32_t c2 = IndexNotGiven;
    bool bracketed = false;  // written with a suffix in brackets
};

struct matrix_compiled {
    std::vector<matrix_node> nodes;  // ends with MnEnd when compiled
    bool single_operand = false;
};

enum class MatrixCompileMode : std::uint8_t {
    Operands,       // a right-hand side: apostrophe and bar are operators
    MatrixTargets,  // a target matrix, written
    SeriesTargets,  // a target series, written (UNPACK)
};

// Compiles the command entry of the key at the current token. In Operands mode, plain names
// stand for series over the session period when pack is set, for stored matrices otherwise.
// BADEXPRS when the entry has no value, NULL when nothing compiled, and the keys of the
// language; the list is empty after any failure.
matrix_compiled CompileMatrixExpression(const Key8& key, MatrixCompileMode mode, bool pack,
                                        const matrix_function_words& words);
// After the series and matrices of the command are loaded: gives each block operand the
// size of its stored matrix, fills in the range defaults and checks the fixed indices
// (BADMREF). A series operand whose target was not loaded fails the command.
void ResolveMatrixOperands(std::vector<matrix_node>& nodes);

// A value of the language: a matrix of rows x columns stored by rows.
struct matrix_value_type {
    std::int32_t rows = 0;
    std::int32_t columns = 0;
    std::vector<double> values;
};

struct matrix_evaluation {
    matrix_value_type result;
    std::int32_t missing = 0;  // elements of the result that are missing
    bool failed = false;
    std::uint8_t error = MxKNOWN;  // the first run-time error when failed
};
// Runs the nodes. A run-time error is reported through ReportMatrixError and fails the
// command.
matrix_evaluation EvaluateMatrixExpression(const std::vector<matrix_node>& nodes,
                                           const matrix_function_words& words);
// The rows r1..r2 and columns c1..c2 of a target written with an index block (compiled in
// MatrixTargets mode and resolved), its run-time indices read; false after a run-time error,
// which is reported.
bool MatrixTargetBlock(const std::vector<matrix_node>& nodes, std::int32_t& r1, std::int32_t& r2,
                       std::int32_t& c1, std::int32_t& c2);
// The message of the code's key on a line of its own; the command fails.
void ReportMatrixError(std::uint8_t code);

// Arithmetic of two elements (operators 20..24, or DIVIDE, POWER, TIMES by their codes given
// as MnDivide, MnPower, MnMultiply): NA for an operand that is NA, a zero divisor, and any
// result of magnitude NA or more.
double ScalarOperation(std::uint8_t op, double left, double right);
// base ** exponent. An integral exponent of any size takes as many squarings as it has bits.
double ScalarPower(double base, double exponent);

// The decomposition shared by DET, INV and LUD on a square matrix stored by rows, in place:
// false and the error code (MXSIZE, MXMISS, MXINVERT) when it cannot be done.
struct matrix_decomposition {
    std::vector<double> lu;  // column-major, as the LU routines keep it
    std::vector<std::uint8_t> permutation;
    bool parity = true;
};
bool DecomposeMatrix(const matrix_value_type& a, matrix_decomposition& d, std::uint8_t& error);
// DET (NA when its magnitude reaches NA), INV (column by column from unit vectors) and LUD
// (the unit lower factor below the diagonal, the upper on and above it, rows in pivot order)
// of a square matrix; false and the error code when the decomposition fails.
bool MatrixDeterminant(const matrix_value_type& a, double& det, std::uint8_t& error);
// The matrix product: MXMATCH when the shapes do not chain, MXMISS for a missing element in
// either operand, MXSPACE for a result above 8000 elements.
bool MatrixProduct(const matrix_value_type& a, const matrix_value_type& b,
                   matrix_value_type& product, std::uint8_t& error);
bool MatrixInverse(const matrix_value_type& a, matrix_value_type& inverse, std::uint8_t& error);
bool MatrixLuFactors(const matrix_value_type& a, matrix_value_type& factors, std::uint8_t& error);

}  // namespace quorin
