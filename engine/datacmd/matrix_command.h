// MATRIX: assigns the value of a matrix expression to a stored matrix, to a block of one, or
// to a list of series. Owns the command's options and the function words of a group run;
// the expression language is matrix_expression's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "datacmd/matrix_expression.h"

namespace quorin {

struct settings_request_type;
struct syntax_option_record;

struct matrix_options_type {
    bool PACK = false;    // plain names on the right-hand side are series (column vectors)
    bool UNPACK = false;  // the targets are series receiving the columns (or rows)
};

struct matrix_command_unit_type {
    matrix_options_type options;
    matrix_function_words words = EnglishMatrixFunctionWords;
    // The group run the words were read for.
    std::uint32_t words_run = 0;
    bool words_loaded = false;
};
extern matrix_command_unit_type MatrixUnit;

// The handler the command table names for MATRIX.
void RunMatrixCommand();

// PACK, UNPACK and the session's default version of MATRIX objects.
void DefineMatrixOptions(settings_request_type& request);
void ResetMatrixOptions();
// The function words from the SYNTAX object MATRX of the SUPPORT bank: its entries in the
// order of the English words ABS EXP LOG RND SQRT CHANGE COL COMPRESS C DET DIAGONAL DIVIDE I
// INV LOWER LUD ORDER POWER ROW SUB SUM TIMES TODIAG TRACE UPPER Z, each while its key is the
// English word expected there; every other function keeps its English word.
void LoadMatrixFunctionWords(matrix_function_words& table);
// The same from the entries of such an object.
void ApplyMatrixFunctionWords(const std::vector<syntax_option_record>& records,
                              matrix_function_words& table);
void MatrixCommand();

// The series targets receive the columns of the result (or its rows when the columns do not
// match their number): NOALIGN when neither fits or a target's period range is too short.
void UnpackIntoSeries(const matrix_value_type& result, const std::vector<matrix_compiled>& targets,
                      const std::string* label);
// Replaces rows r1..r2 and columns c1..c2 of the stored target matrix (loaded in the pool)
// with the result and writes it back, keeping its label when none is given.
void WriteMatrixBlock(target_node& target, const matrix_value_type& result, std::int32_t r1,
                      std::int32_t r2, std::int32_t c1, std::int32_t c2, const std::string* label);

}  // namespace quorin
