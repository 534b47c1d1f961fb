// Natural or clamped cubic spline over 1-based vectors.
#include <cstdint>

#include "core/iface.h"
#include "lib/geodesy.h"

// Allocates high - low + 2 doubles and offsets the pointer so v[low] is the block's second
// element: vector(1, 3) allocates 4 and uses elements 1 to 3. A count below 1 or a failed
// allocation reports through iError and gives NULL.
double* vector(int32_t low, int32_t high) {
  int64_t count = int64_t(high) - int64_t(low) + 2;
  double* block = nullptr;
  if (count >= 1)
    block = static_cast<double*>(iAllocArray(static_cast<size_t>(count), sizeof(double)));
  if (block == nullptr) {
    iError("allocation failure in vector()");
    return nullptr;
  }
  // Index `low` addresses the block's second element.
  return block + 1 - low;
}

// `low` must match the vector call, since it undoes the offset before the block is freed.
void free_vector(double* v, int32_t low, int32_t high) {
  (void)high;
  if (v == nullptr) return;
  iFree(v + low - 1);
}

void spline_derivs(const double* x, const double* y, int32_t n, double first_slope,
                   double last_slope, double* second) {
  // Arrays are 1-based with x[1..n] ascending; a slope above 9.9e29 makes that end natural (second
  // derivative 0), any other value clamps it, and u holds the forward sweep of a tridiagonal solve
  // that the loop at the end undoes by back substitution.
  if (n < 2) return;
  double* u = vector(1, n - 1);
  if (u == nullptr) return;
  if (first_slope > 9.9e29) {
    second[1] = u[1] = 0.0;
  } else {
    second[1] = -0.5;
    u[1] = (3.0 / (x[2] - x[1])) * ((y[2] - y[1]) / (x[2] - x[1]) - first_slope);
  }
  for (int32_t i = 2; i <= n - 1; ++i) {
    double sig = (x[i] - x[i - 1]) / (x[i + 1] - x[i - 1]);
    double p = sig * second[i - 1] + 2.0;
    second[i] = (sig - 1.0) / p;
    u[i] = (y[i + 1] - y[i]) / (x[i + 1] - x[i]) - (y[i] - y[i - 1]) / (x[i] - x[i - 1]);
    u[i] = (6.0 * u[i] / (x[i + 1] - x[i - 1]) - sig * u[i - 1]) / p;
  }
  double qn = 0.0, un = 0.0;
  if (!(last_slope > 9.9e29)) {
    qn = 0.5;
    un = (3.0 / (x[n] - x[n - 1])) * (last_slope - (y[n] - y[n - 1]) / (x[n] - x[n - 1]));
  }
  second[n] = (un - qn * u[n - 1]) / (qn * second[n - 1] + 1.0);
  for (int32_t k = n - 1; k >= 1; --k) second[k] = second[k] * second[k + 1] + u[k];
  free_vector(u, 1, n - 1);
}

void splint(const double* x, const double* y, const double* second, int32_t n, double at,
            double* value) {
  if (n < 1) return;
  int32_t lo = 1, hi = n;
  // `at` outside the knots ends in the first or last interval and is extrapolated from it.
  while (hi - lo > 1) {
    int32_t mid = (lo + hi) / 2;
    if (at < x[mid])
      hi = mid;
    else
      lo = mid;
  }
  double h = x[hi] - x[lo];
  if (h == 0.0) {
    // Coinciding knots (or a single knot): no interval to interpolate in.
    if (n > 1) iError("Bad xa input to routine splint");
    *value = y[lo];
    return;
  }
  double a = (x[hi] - at) / h, b = (at - x[lo]) / h;
  *value = a * y[lo] + b * y[hi] +
           ((a * a * a - a) * second[lo] + (b * b * b - b) * second[hi]) * h * h / 6.0;
}
