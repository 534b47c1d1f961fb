// Fractal (midpoint displacement) infill of a 16-bit grid and its noise
// source.
#include <cmath>
#include <ctime>

#include "lib/geodesy.h"

// Standard normal quantiles of the midpoints of 64 equal-probability bins of
// the upper half of the distribution, to 4 decimals:
// Phi^-1(0.5 + (i + 0.5) / 128).
const double fractal_noise_table[64] = {
    0.0098, 0.0294, 0.0490, 0.0686, 0.0882, 0.1079, 0.1276, 0.1474, 0.1672, 0.1871, 0.2071,
    0.2271, 0.2473, 0.2675, 0.2879, 0.3084, 0.3290, 0.3497, 0.3706, 0.3917, 0.4129, 0.4343,
    0.4559, 0.4778, 0.4998, 0.5222, 0.5447, 0.5676, 0.5908, 0.6142, 0.6381, 0.6622, 0.6868,
    0.7118, 0.7373, 0.7633, 0.7897, 0.8168, 0.8444, 0.8727, 0.9018, 0.9316, 0.9622, 0.9938,
    1.0264, 1.0602, 1.0952, 1.1316, 1.1695, 1.2093, 1.2510, 1.2950, 1.3417, 1.3915, 1.4451,
    1.5031, 1.5667, 1.6373, 1.7172, 1.8099, 1.9214, 2.0635, 2.2662, 2.6601,
};

namespace {

// The generator: a linear congruential sequence whose values are the upper
// 15 bits of the state, so that results do not depend on the platform's
// rand().
uint32_t generator_state = 1;

// Noise state: draw counter (-1 = not yet seeded) and the word of the last
// generator value, read one byte per draw.
int32_t noise_counter = -1;
uint32_t noise_word = 0;

}  // namespace

void fractal_srand(uint32_t seed) { generator_state = seed; }

int32_t fractal_rand() {
  generator_state = generator_state * 214013u + 2531011u;
  return static_cast<int32_t>((generator_state >> 16) & 0x7FFF);
}

int64_t fractal_time() { return static_cast<int64_t>(std::time(nullptr)); }

void fractal_seed(uint32_t seed) {
  noise_counter = 0;
  noise_word = 0;
  fractal_srand(seed);
  for (int i = 0; i < 100; ++i) fractal_rand();
}

double fractal_noise() {
  if (noise_counter < 0) fractal_seed(static_cast<uint32_t>(fractal_time()));
  if (noise_counter > 3) {
    noise_word = static_cast<uint32_t>(fractal_rand());
    noise_counter = 0;
  }
  uint32_t byte = (noise_word >> (8 * noise_counter)) & 0xFF;
  ++noise_counter;
  double value = fractal_noise_table[byte & 0x3F];
  return (byte & 0x40) ? -value : value;
}

namespace {

// Grid cell access; the caller's loops keep every index inside the grid.
struct grid16 {
  int16_t* cells;
  int32_t rows, columns;
  int16_t& at(int32_t r, int32_t c) const { return cells[static_cast<size_t>(r) * columns + c]; }
};

// v + 0.5 truncated toward zero, held within the int16 range.
int16_t round_cell(double v) {
  double r = std::trunc(v + 0.5);
  if (!(r >= -32768.0)) return -32768;  // also NaN
  if (r > 32767.0) return 32767;
  return static_cast<int16_t>(r);
}

// v truncated toward zero, held within the int16 range.
int16_t trunc_cell(double v) {
  double r = std::trunc(v);
  if (!(r >= -32768.0)) return -32768;
  if (r > 32767.0) return 32767;
  return static_cast<int16_t>(r);
}

}  // namespace

void fractal_infill(int32_t step, double sigma, double H, int16_t* grid, int32_t rows,
                    int32_t columns, int32_t addition) {
  fractal_infill_reported(step, sigma, H, grid, rows, columns, addition, nullptr, nullptr);
}

int16_t fractal_infill_reported(int32_t step, double sigma, double H, int16_t* grid, int32_t rows,
                                int32_t columns, int32_t addition,
                                int16_t (*report)(void* context, int64_t samples), void* context) {
  if (grid == nullptr || rows < 1 || columns < 1 || step < 2) return 1;
  grid16 g{grid, rows, columns};
  const int32_t R = rows, C = columns;
  double c = std::pow(0.5, H * 0.5);
  double delta = sigma;
  int32_t D = step, d = step / 2;
  // The samples filled in the row (or the edge lines) just done go to the
  // report; false when it asks to stop.
  auto row_done = [&](int64_t samples) {
    return report == nullptr || report(context, samples) == 1;
  };
  // Added noise at the grid's own points: every multiple of D in both
  // directions except the known points (multiples of the step).
  auto add_noise = [&](int32_t from, bool round) {
    for (int32_t r = from; r < R; r += D) {
      int64_t filled = 0;
      for (int32_t q = from; q < C; q += D) {
        if (r % step == 0 && q % step == 0) continue;
        double v = delta * fractal_noise() + g.at(r, q);
        g.at(r, q) = round ? round_cell(v) : trunc_cell(v);
        ++filled;
      }
      if (!row_done(filled)) return false;
    }
    return true;
  };
  while (D >= 2) {
    delta *= c;
    // Diamond step: centres of the D squares.
    for (int32_t r = d; r < R - d; r += D) {
      int64_t filled = 0;
      for (int32_t q = d; q < C - d; q += D) {
        int32_t sum =
            g.at(r + d, q - d) + g.at(r - d, q - d) + g.at(r - d, q + d) + g.at(r + d, q + d);
        g.at(r, q) = round_cell(delta * fractal_noise() + sum * 0.25);
        ++filled;
      }
      if (!row_done(filled)) return 0;
    }
    if (addition && !add_noise(0, false)) return 0;
    delta *= c;
    // Edges: midpoints on the first and last column, then the first and
    // last row, from their three neighbours.
    if (d < C) {
      int64_t filled = 0;
      for (int32_t r = d; r < R - d; r += D) {
        int32_t sum = g.at(r - d, 0) + g.at(r, d) + g.at(r + d, 0);
        g.at(r, 0) = round_cell(delta * fractal_noise() + sum * 0.333333333);
        sum = g.at(r - d, C - 1) + g.at(r + d, C - 1) + g.at(r, C - 1 - d);
        g.at(r, C - 1) = round_cell(delta * fractal_noise() + sum * 0.333333333);
        filled += 2;
      }
      if (!row_done(filled)) return 0;
    }
    if (d < R) {
      int64_t filled = 0;
      for (int32_t q = d; q < C - d; q += D) {
        int32_t sum = g.at(0, q - d) + g.at(0, q + d) + g.at(d, q);
        g.at(0, q) = round_cell(delta * fractal_noise() + sum * 0.333333333);
        sum = g.at(R - 1, q - d) + g.at(R - 1, q + d) + g.at(R - 1 - d, q);
        g.at(R - 1, q) = round_cell(delta * fractal_noise() + sum * 0.333333333);
        filled += 2;
      }
      if (!row_done(filled)) return 0;
    }
    // Square step, interior.
    auto square = [&](int32_t r0, int32_t q0) {
      for (int32_t r = r0; r < R - d; r += D) {
        int64_t filled = 0;
        for (int32_t q = q0; q < C - d; q += D) {
          int32_t sum = g.at(r + d, q) + g.at(r, q - d) + g.at(r - d, q) + g.at(r, q + d);
          g.at(r, q) = round_cell(delta * fractal_noise() + sum * 0.25);
          ++filled;
        }
        if (!row_done(filled)) return false;
      }
      return true;
    };
    if (!square(d, D) || !square(D, d)) return 0;
    if (addition && (!add_noise(0, true) || !add_noise(D, true))) return 0;
    D /= 2;
    d /= 2;
  }
  return 1;
}
