// Resampling kernels: fractal noise and infill, least squares, cubic spline.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "lib/geodesy.h"
#include "reference.h"

// The generator is the well-known 15-bit linear congruential sequence: the
// same values on every platform.
TEST(Fractal, GeneratorAndNoiseTable) {
  fractal_srand(1);
  const int32_t expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358};
  for (int32_t v : expected) EXPECT_EQ(fractal_rand(), v);

  auto rows = reference::load("noise_table.csv");  // inverse normal, by Python
  ASSERT_EQ(rows.size(), 64u);
  for (size_t i = 0; i < 64; ++i) EXPECT_EQ(fractal_noise_table[i], reference::num(rows[i][1]));
}

// Seeding drops 100 values; the noise reads one byte of the word per draw,
// lowest first: the low 6 bits index the table and bit 6 makes it negative.
TEST(Fractal, NoiseDrawsTheBytesOfEachWord) {
  uint32_t seed = 0;
  for (;; ++seed) {
    fractal_srand(seed);
    for (int i = 0; i < 100; ++i) fractal_rand();
    if (fractal_rand() == 0x0155) break;
    ASSERT_LT(seed, 10000000u);
  }
  fractal_seed(seed);
  // The word starts at 0: four draws of +table[0] before the first value.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(fractal_noise(), 0.0098);
  EXPECT_EQ(fractal_noise(), -fractal_noise_table[21]);  // byte 0x55
  EXPECT_EQ(fractal_noise(), fractal_noise_table[1]);    // byte 0x01
  EXPECT_EQ(fractal_noise(), 0.0098);
  EXPECT_EQ(fractal_noise(), 0.0098);
}

TEST(Fractal, InfillWithoutNoiseAveragesTheNeighbours) {
  // 3 x 3, step 2: the centre in the diamond step, the edge midpoints from
  // their three neighbours.
  std::vector<int16_t> g = {0, -999, 100, -999, -999, -999, 200, -999, 300};
  fractal_seed(7);
  fractal_infill(2, 0.0, 1.0, g.data(), 3, 3, 0);
  std::vector<int16_t> expected = {0, 83, 100, 117, 150, 183, 200, 217, 300};
  EXPECT_EQ(g, expected);

  // 5 x 9, step 4: every unknown point is filled, the known ones stay.
  std::vector<int16_t> big(5 * 9, -999);
  for (int r = 0; r < 5; r += 4)
    for (int c = 0; c < 9; c += 4) big[r * 9 + c] = static_cast<int16_t>(10 * r + c);
  fractal_infill(4, 0.0, 1.0, big.data(), 5, 9, 0);
  for (int r = 0; r < 5; ++r)
    for (int c = 0; c < 9; ++c) {
      EXPECT_NE(big[r * 9 + c], -999) << r << "," << c;
      EXPECT_GE(big[r * 9 + c], 0);
      EXPECT_LE(big[r * 9 + c], 48);
    }
  EXPECT_EQ(big[4 * 9 + 8], 48);
}

TEST(Fractal, InfillIsRepeatableAndStaysInRange) {
  auto run = [](uint32_t seed, double sigma, int16_t corner, int32_t rows, int32_t cols,
                int32_t addition) {
    std::vector<int16_t> g(static_cast<size_t>(rows) * cols, 0);
    for (int32_t r = 0; r < rows; r += 4)
      for (int32_t c = 0; c < cols; c += 4) g[r * cols + c] = corner;
    fractal_seed(seed);
    fractal_infill(4, sigma, 0.8, g.data(), rows, cols, addition);
    return g;
  };
  EXPECT_EQ(run(99, 50.0, 1000, 9, 9, 0), run(99, 50.0, 1000, 9, 9, 0));
  EXPECT_NE(run(99, 50.0, 1000, 9, 9, 0), run(100, 50.0, 1000, 9, 9, 0));
  // Huge noise near the top of the range is held at the int16 limits.
  auto clamped = run(3, 1e7, 32767, 9, 9, 1);
  bool hit_limit = false;
  for (int16_t v : clamped) hit_limit |= v == 32767 || v == -32768;
  EXPECT_TRUE(hit_limit);
  // Grids that are not square, with the addition passes (the sanitizer
  // build catches any access outside the grid).
  EXPECT_EQ(run(5, 10.0, 100, 5, 13, 1).size(), 65u);
  EXPECT_EQ(run(5, 10.0, 100, 13, 5, 1).size(), 65u);
}

TEST(LeastSquares, FitsALineAndInverts) {
  // y = 2 + 3x through five points.
  const double design[] = {1, 0, 1, 1, 1, 2, 1, 3, 1, 4};
  const double obs[] = {2, 5, 8, 11, 14};
  double normal[4] = {0, 0, 0, 0}, rhs[2] = {0, 0};
  lsq_accumulate(design, obs, normal, rhs, 5, 2);
  EXPECT_EQ(normal[0], 5);
  EXPECT_EQ(normal[1], 10);
  EXPECT_EQ(normal[3], 30);
  EXPECT_EQ(rhs[0], 40);
  EXPECT_EQ(rhs[1], 110);
  testing::internal::CaptureStdout();
  EXPECT_EQ(lsq_invert(normal, 2), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_NEAR(normal[0] * rhs[0] + normal[1] * rhs[1], 2.0, 1e-12);
  EXPECT_NEAR(normal[2] * rhs[0] + normal[3] * rhs[1], 3.0, 1e-12);

  // Matrices that need row and column exchanges: A * inverse(A) = I.
  const std::vector<std::vector<double>> cases = {
      {0, 2, 1, 1, 0, 0, 3, 1, 2},
      {1, 2, 3, 0, 1, 4, 5, 6, 0},
      {2, -1, 0, 0, -1, 2, -1, 0, 0, -1, 2, -1, 0, 0, -1, 9},
  };
  for (const auto& a : cases) {
    int32_t n = static_cast<int32_t>(std::lround(std::sqrt(a.size())));
    std::vector<double> inv = a;
    EXPECT_EQ(lsq_invert(inv.data(), n), 1);
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) {
        double sum = 0;
        for (int k = 0; k < n; ++k) sum += a[i * n + k] * inv[k * n + j];
        EXPECT_NEAR(sum, i == j ? 1.0 : 0.0, 1e-12) << n << ":" << i << "," << j;
      }
  }
  double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  EXPECT_EQ(lsq_invert(identity, 3), 1);
  EXPECT_EQ(identity[4], 1.0);
  EXPECT_EQ(identity[1], 0.0);

  double rank2[9] = {1, 2, 3, 2, 4, 6, 1, 0, 1};
  testing::internal::CaptureStdout();
  EXPECT_EQ(lsq_invert(rank2, 3), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "\nThe matrix is rank deficient, n = 3, rank = 2\n");
}

TEST(Spline, ClampedReproducesACubicAndNaturalALine) {
  auto f = [](double x) { return x * x * x - 2 * x * x + x + 1; };
  auto df = [](double x) { return 3 * x * x - 4 * x + 1; };
  const int32_t n = 6;
  double* x = vector(1, n);
  double* y = vector(1, n);
  double* y2 = vector(1, n);
  ASSERT_NE(x, nullptr);
  for (int i = 1; i <= n; ++i) {
    x[i] = (i - 1) * 0.9;
    y[i] = f(x[i]);
  }
  spline_derivs(x, y, n, df(x[1]), df(x[n]), y2);
  for (double at : {0.1, 1.234, 2.5, 4.4}) {
    double v = 0;
    splint(x, y, y2, n, at, &v);
    EXPECT_NEAR(v, f(at), 1e-10) << at;
  }
  double v = 0;
  splint(x, y, y2, n, x[3], &v);
  EXPECT_DOUBLE_EQ(v, y[3]);

  for (int i = 1; i <= n; ++i) y[i] = 4 - 2 * x[i];
  spline_derivs(x, y, n, 1e30, 1e30, y2);
  splint(x, y, y2, n, 3.3, &v);
  EXPECT_NEAR(v, 4 - 2 * 3.3, 1e-12);
  free_vector(x, 1, n);
  free_vector(y, 1, n);
  free_vector(y2, 1, n);
}

TEST(Spline, CoincidingKnotsAndBadVectors) {
  double x[3] = {0, 1, 1}, y[3] = {0, 5, 7}, y2[3] = {0, 0, 0};
  double v = -1;
  testing::internal::CaptureStdout();
  splint(x, y, y2, 2, 1.0, &v);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nBad xa input to routine splint\n");
  EXPECT_EQ(v, 5);

  testing::internal::CaptureStdout();
  EXPECT_EQ(vector(5, 1), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nallocation failure in vector()\n");
  free_vector(nullptr, 5, 1);
  double* empty = vector(1, 0);  // an empty range still has its storage
  ASSERT_NE(empty, nullptr);
  free_vector(empty, 1, 0);
}
