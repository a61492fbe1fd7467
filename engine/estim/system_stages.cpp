// The algebra of the system stages: see system_stages.h.
#include "estim/system_stages.h"

#include <cassert>
#include <cmath>
#include <cstddef>

#include "estim/linear_algebra.h"
#include "estim/vectors.h"
#include "kernel/engine_base.h"

namespace quorin {

namespace {

// PackedIndex is called 1-based with the smaller index first, and its answer is shifted back to
// 0-based. Either order of a pair therefore reaches one slot: (2, 0) and (0, 2) both ask for
// PackedIndex(1, 3).
std::size_t Packed(std::int32_t i, std::int32_t j) {  // 0-based
    return i <= j ? static_cast<std::size_t>(PackedIndex(i + 1, j + 1) - 1)
                  : static_cast<std::size_t>(PackedIndex(j + 1, i + 1) - 1);
}

// The length comes from x alone, so y must be at least as long. A single missing pair makes the
// result false, whatever sum then holds.
bool Dot(std::span<const double> x, std::span<const double> y, double& sum) {
    std::int32_t missing = 0;
    DotPresent(static_cast<std::int32_t>(x.size()), x.data(), y.data(), missing, sum);
    return missing == 0;
}

// Inverts a packed matrix in place; false when it is singular or its determinant is below
// the tolerance in magnitude.
bool Invert(std::vector<double>& packed, std::int32_t n, double tolerance) {
    double determinant = 0.0;
    std::int32_t code = 0;
    InvertSymmetricPacked(packed.data(), n, determinant, code);
    // Both tests must pass. The tolerance is compared with the determinant itself, so the outcome
    // depends on the scale of the data and on n; a negative determinant of sufficient size is
    // accepted.
    return code == 0 && std::fabs(determinant) >= tolerance;
}

}  // namespace

double PackedElement(const std::vector<double>& packed, std::int32_t i, std::int32_t j) {
    return packed[Packed(i, j)];
}

bool PackedMoments(const stage_columns& z, std::vector<double>& packed) {
    const auto n = static_cast<std::int32_t>(z.size());
    // One triangle with its diagonal: 3 columns need 3 * 4 / 2 = 6 slots. On a missing value the
    // function stops early, leaving the later slots at zero.
    packed.assign(static_cast<std::size_t>(n) * (n + 1) / 2, 0.0);
    for (std::int32_t j = 0; j < n; ++j)
        for (std::int32_t i = 0; i <= j; ++i)
            if (!Dot(z[static_cast<std::size_t>(i)], z[static_cast<std::size_t>(j)],
                     packed[Packed(i, j)]))
                return false;
    return true;
}

// The result is stored by rows, one row per left column: with 3 left and 2 right columns, pair (2,
// 1) lands at 2 * 2 + 1 = 5. TwoStageSolve reads zx in this layout, instruments on the left.
bool CrossProducts(const stage_columns& left, const stage_columns& right,
                   std::vector<double>& out) {
    out.assign(left.size() * right.size(), 0.0);
    for (std::size_t a = 0; a < left.size(); ++a)
        for (std::size_t b = 0; b < right.size(); ++b)
            if (!Dot(left[a], right[b], out[a * right.size() + b])) return false;
    return true;
}

bool CrossProducts(const stage_columns& left, std::span<const double> right,
                   std::vector<double>& out) {
    out.assign(left.size(), 0.0);
    for (std::size_t a = 0; a < left.size(); ++a) {
        // The right-hand vector may run past the columns; only its leading entries, as many as the
        // column has, enter the product.
        assert(right.size() >= left[a].size());
        std::int32_t missing = 0;
        DotPresent(static_cast<std::int32_t>(left[a].size()), left[a].data(), right.data(), missing,
                   out[a]);
        if (missing != 0) return false;
    }
    return true;
}

// Solves (X'Z W Z'X) b = X'Z W Z'y from cross products alone, without the observations. W is the
// packed symmetric instrument weight, zx has a row per instrument and a column per regressor. The
// product W Z'X stays in out.weighted, in the layout ThreeStageSystem reads from its blocks.
void TwoStageSolve(const std::vector<double>& w, std::int32_t instruments,
                   const std::vector<double>& zx, const std::vector<double>& zy, std::int32_t k,
                   double tolerance, stage_solution& out) {
    const auto kk = static_cast<std::size_t>(k);
    const auto K = static_cast<std::size_t>(instruments);
    out.ok = false;
    // P = W Z'X.
    out.weighted.assign(K * kk, 0.0);
    for (std::size_t i = 0; i < K; ++i)
        for (std::size_t l = 0; l < K; ++l) {
            const double wil =
                PackedElement(w, static_cast<std::int32_t>(i), static_cast<std::int32_t>(l));
            for (std::size_t a = 0; a < kk; ++a)
                out.weighted[i * kk + a] += wil * zx[l * kk + a];
        }
    std::vector<double>& g = out.inverse;
    g.assign(kk * (kk + 1) / 2, 0.0);
    // The product is symmetric because W is, so the pairs with a <= b fill the whole packed
    // matrix.
    for (std::size_t b = 0; b < kk; ++b)
        for (std::size_t a = 0; a <= b; ++a) {
            double sum = 0.0;
            for (std::size_t i = 0; i < K; ++i)
                sum += zx[i * kk + a] * out.weighted[i * kk + b];
            g[Packed(static_cast<std::int32_t>(a), static_cast<std::int32_t>(b))] = sum;
        }
    std::vector<double>& r = out.right;
    r.assign(kk, 0.0);
    // The symmetry of W also lets the stored W Z'X, transposed, serve as X'Z W here.
    for (std::size_t a = 0; a < kk; ++a)
        for (std::size_t i = 0; i < K; ++i)
            r[a] += out.weighted[i * kk + a] * zy[i];
    // A failed inversion leaves out.coefficients as the caller passed it, possibly from an earlier
    // solve, so ok must be checked before it is read.
    if (!Invert(g, k, tolerance)) return;
    PackedTimes(g, r, out.coefficients);
    out.ok = true;
}

void LeastSquaresSolve(std::vector<double>& xx, const std::vector<double>& xy, std::int32_t k,
                       double tolerance, stage_solution& out) {
    out.ok = false;
    out.weighted.clear();
    // The swap avoids a copy but consumes xx: afterwards it holds whatever out.inverse held
    // before. A caller that needs the moments again must rebuild them.
    out.inverse.swap(xx);
    if (!Invert(out.inverse, k, tolerance)) return;
    PackedTimes(out.inverse, xy, out.coefficients);
    out.ok = true;
}

namespace {

// Where each block's coefficients begin in the stacked system; the system's packed matrix and
// its vector are sized for all of them and cleared.
std::vector<std::int32_t> StackBlocks(const std::vector<system_block>& blocks,
                                      std::vector<double>& a, std::vector<double>& v) {
    // Blocks with 4, 4 and 4 coefficients start at 0, 4 and 8; the total of 12 gives 78 packed
    // slots and a vector of 12.
    std::int32_t total = 0;
    std::vector<std::int32_t> start;
    start.reserve(blocks.size());
    for (const system_block& block : blocks) {
        start.push_back(total);
        total += block.k;
    }
    a.assign(static_cast<std::size_t>(total) * (total + 1) / 2, 0.0);
    v.assign(static_cast<std::size_t>(total), 0.0);
    return start;
}

}  // namespace

// Block (g, h) of the matrix is s(g, h) times X_g'Z W Z'X_h. The weights in s are applied as
// given, so any inversion of the residual covariance must come first. Every block must rest on the
// same instruments, since K is taken from block g and also used to index block h.
void ThreeStageSystem(const std::vector<system_block>& blocks, const std::vector<double>& s,
                      std::vector<double>& a, std::vector<double>& v) {
    const std::vector<std::int32_t> start = StackBlocks(blocks, a, v);
    const auto m = static_cast<std::int32_t>(blocks.size());
    for (std::int32_t g = 0; g < m; ++g) {
        const system_block& bg = blocks[static_cast<std::size_t>(g)];
        const std::size_t K = bg.zy.size();
        const auto kg = static_cast<std::size_t>(bg.k);
        // Symmetry makes h <= g enough. In a diagonal block, (p, q) and (q, p) share a slot, so
        // the value is assigned; adding would double the off-diagonal elements.
        for (std::int32_t h = 0; h <= g; ++h) {
            const system_block& bh = blocks[static_cast<std::size_t>(h)];
            const auto kh = static_cast<std::size_t>(bh.k);
            const double sgh = PackedElement(s, g, h);
            for (std::size_t p = 0; p < kg; ++p)
                for (std::size_t q = 0; q < kh; ++q) {
                    double sum = 0.0;
                    for (std::size_t i = 0; i < K; ++i)
                        sum += bg.weighted[i * kg + p] * bh.zx[i * kh + q];
                    a[Packed(start[static_cast<std::size_t>(h)] + static_cast<std::int32_t>(q),
                             start[static_cast<std::size_t>(g)] + static_cast<std::int32_t>(p))] =
                        sgh * sum;
                }
        }
        // The right-hand side has no such symmetry: each equation sums over every h, starting from
        // the zeros StackBlocks set.
        for (std::int32_t h = 0; h < m; ++h) {
            const system_block& bh = blocks[static_cast<std::size_t>(h)];
            const double sgh = PackedElement(s, g, h);
            for (std::size_t p = 0; p < kg; ++p) {
                double sum = 0.0;
                for (std::size_t i = 0; i < K; ++i)
                    sum += bg.weighted[i * kg + p] * bh.zy[i];
                v[static_cast<std::size_t>(start[static_cast<std::size_t>(g)]) + p] += sgh * sum;
            }
        }
    }
}

// Works on the observations themselves, through each block's x and y, so those columns must still
// exist and x must be set. False means a missing value was met, with a and v only partly built.
bool SureSystem(const std::vector<system_block>& blocks, const std::vector<double>& s,
                std::vector<double>& a, std::vector<double>& v) {
    const std::vector<std::int32_t> start = StackBlocks(blocks, a, v);
    const auto m = static_cast<std::int32_t>(blocks.size());
    for (std::int32_t g = 0; g < m; ++g) {
        const system_block& bg = blocks[static_cast<std::size_t>(g)];
        const auto sg = static_cast<std::size_t>(start[static_cast<std::size_t>(g)]);
        for (std::int32_t h = 0; h < m; ++h) {
            const system_block& bh = blocks[static_cast<std::size_t>(h)];
            const auto sh = static_cast<std::size_t>(start[static_cast<std::size_t>(h)]);
            const double sgh = PackedElement(s, g, h);
            for (std::size_t p = 0; p < static_cast<std::size_t>(bg.k); ++p) {
                double sum = 0.0;
                if (!Dot((*bg.x)[p], bh.y, sum)) return false;
                v[sg + p] += sgh * sum;
                // The vector needs every h but the matrix only h <= g, so the skip has to come
                // after v is updated. The loop below also reuses sum.
                if (h > g) continue;
                for (std::size_t q = 0; q < static_cast<std::size_t>(bh.k); ++q) {
                    if (!Dot((*bg.x)[p], (*bh.x)[q], sum)) return false;
                    a[Packed(static_cast<std::int32_t>(sh + q),
                             static_cast<std::int32_t>(sg + p))] = sgh * sum;
                }
            }
        }
    }
    return true;
}

void PackedTimes(const std::vector<double>& inverse, const std::vector<double>& v,
                 std::vector<double>& b) {
    // Clearing b would wipe v before it was read if they were the same vector. The size of the
    // system is taken from v, so inverse must hold n(n + 1) / 2 elements for that n.
    assert(&b != &v);
    const auto n = static_cast<std::int32_t>(v.size());
    b.assign(v.size(), 0.0);
    for (std::int32_t i = 0; i < n; ++i) {
        double sum = 0.0;
        for (std::int32_t j = 0; j < n; ++j)
            sum += inverse[Packed(i, j)] * v[static_cast<std::size_t>(j)];
        b[static_cast<std::size_t>(i)] = sum;
    }
}

}  // namespace quorin
