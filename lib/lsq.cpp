// Least squares: normal-equation accumulation and in-place Gauss-Jordan
// inversion with full pivoting.
#include <cmath>
#include <utility>

#include "core/iface.h"
#include "lib/geodesy.h"

// Adds the normal-equation products into `normal` (AᵀA, m by m) and `rhs` (Aᵀb) for a row-major
// `count` by `m` design matrix. It adds to what is already there, so rows can be accumulated in
// batches over several calls.
void lsq_accumulate(const double* design, const double* observations, double* normal, double* rhs,
                    int32_t count, int32_t m) {
  // A count or m below 1 leaves both outputs unchanged.
  if (count < 1 || m < 1) return;
  const size_t cols = static_cast<size_t>(m);
  for (size_t i = 0; i < cols; ++i)
    for (size_t j = 0; j < cols; ++j) {
      double sum = 0.0;
      for (size_t k = 0; k < static_cast<size_t>(count); ++k)
        sum += design[k * cols + j] * design[k * cols + i];
      normal[i * cols + j] += sum;
    }
  for (size_t i = 0; i < cols; ++i) {
    double sum = 0.0;
    for (size_t k = 0; k < static_cast<size_t>(count); ++k)
      sum += design[k * cols + i] * observations[k];
    rhs[i] += sum;
  }
}

// Inverts the row-major n by n matrix in place. Returns 1 for full rank, and 0 for rank deficiency
// or failed allocation. An n below 1 returns 1 without touching the matrix.
int16_t lsq_invert(double* matrix, int32_t n) {
  if (n < 1) return 1;
  const size_t N = static_cast<size_t>(n);
  int32_t* pivot_row = static_cast<int32_t*>(iAllocArray(N, sizeof(int32_t)));
  int32_t* pivot_col = static_cast<int32_t*>(iAllocArray(N, sizeof(int32_t)));
  if (pivot_row == nullptr || pivot_col == nullptr) {
    iError("Unable to allocate memory for the matrix inversion.");
    iFree(pivot_row);
    iFree(pivot_col);
    return 0;
  }
  auto a = [&](size_t i, size_t j) -> double& { return matrix[i * N + j]; };
  size_t rank = 0;
  for (size_t k = 0; k < N; ++k) {
    size_t pr = k, pc = k;
    // Full pivoting searches the whole remaining lower-right block for the largest magnitude. The
    // row and column swaps then bring it to (k, k).
    double best = std::fabs(a(k, k));
    for (size_t i = k; i < N; ++i)
      for (size_t j = k; j < N; ++j)
        if (std::fabs(a(i, j)) > best) {
          best = std::fabs(a(i, j));
          pr = i;
          pc = j;
        }
    pivot_row[k] = static_cast<int32_t>(pr);
    pivot_col[k] = static_cast<int32_t>(pc);
    for (size_t j = 0; j < N; ++j) std::swap(a(k, j), a(pr, j));
    for (size_t i = 0; i < N; ++i) std::swap(a(i, k), a(i, pc));
    // A pivot of 1e-10 or less, or NaN, ends the elimination, and rank keeps the count of
    // completed steps.
    if (!(best > 1e-10)) break;
    // Each step works in place: it scales the pivot row, updates the other entries, negates and
    // scales the pivot column, then stores the reciprocal. For example, the 1 by 1 matrix [4]
    // becomes [0.25] with rank 1.
    double pivot = a(k, k);
    for (size_t j = 0; j < N; ++j)
      if (j != k) a(k, j) /= pivot;
    for (size_t i = 0; i < N; ++i) {
      if (i == k) continue;
      for (size_t j = 0; j < N; ++j)
        if (j != k) a(i, j) -= a(i, k) * a(k, j);
    }
    for (size_t i = 0; i < N; ++i)
      if (i != k) a(i, k) = -a(i, k) / pivot;
    a(k, k) = 1.0 / pivot;
    rank = k + 1;
  }
  // Undo the exchanges of the completed steps, last first: a row exchange
  // becomes a column exchange of the inverse and the other way round.
  for (size_t kk = rank; kk-- > 0;) {
    size_t pr = static_cast<size_t>(pivot_row[kk]), pc = static_cast<size_t>(pivot_col[kk]);
    if (pr != kk)
      for (size_t i = 0; i < N; ++i) std::swap(a(i, kk), a(i, pr));
    if (pc != kk)
      for (size_t j = 0; j < N; ++j) std::swap(a(kk, j), a(pc, j));
  }
  if (rank < N)
    iError("The matrix is rank deficient, n = %ld, rank = %ld", static_cast<long>(n),
           static_cast<long>(rank));
  iFree(pivot_row);
  iFree(pivot_col);
  return rank == N ? 1 : 0;
}
