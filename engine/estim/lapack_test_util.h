// Test-only: the few LAPACK routines the numerical tests and benchmarks compare with. Only
// test and benchmark programs link LAPACK. Included by tests and benchmarks only.
#pragma once

#include <cstddef>

extern "C" {
void dsptrf_(const char* uplo, const int* n, double* ap, int* ipiv, int* info,
             std::size_t uplo_length);
void dsptri_(const char* uplo, const int* n, double* ap, const int* ipiv, double* work, int* info,
             std::size_t uplo_length);
void dgesv_(const int* n, const int* nrhs, double* a, const int* lda, int* ipiv, double* b,
            const int* ldb, int* info);
void dgetrf_(const int* m, const int* n, double* a, const int* lda, int* ipiv, int* info);
void dgetri_(const int* n, double* a, const int* lda, const int* ipiv, double* work,
             const int* lwork, int* info);
void dgemm_(const char* transa, const char* transb, const int* m, const int* n, const int* k,
            const double* alpha, const double* a, const int* lda, const double* b, const int* ldb,
            const double* beta, double* c, const int* ldc, std::size_t transa_length,
            std::size_t transb_length);
void dgels_(const char* trans, const int* m, const int* n, const int* nrhs, double* a,
            const int* lda, double* b, const int* ldb, double* work, const int* lwork, int* info,
            std::size_t trans_length);
}
