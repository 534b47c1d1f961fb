// Helpers shared by the grid units of the coordinate library (not used
// outside lib/).
#pragma once
#include <cstdint>

namespace grid {

// Degree factors: pi taken as 3.14159 (UTM zone choice and central meridian
// of the forward projection, MGRS band and zone geometry, UPS references)
// and the exact factor.
constexpr double DEG_3_14159 = 0.017453277777777776;
constexpr double DEG = 0.017453292519943295;

// Ellipsoid quantities derived from a and rf, with the meridian arc
// coefficients A' to E'.
struct ellipsoid {
  double a, b, e2, ep2, n;
  double A, B, C, D, E;
};
ellipsoid derive(double a, double rf);
// Meridian arc length from the equator to latitude phi (radians).
double meridian_arc(const ellipsoid& el, double phi);

// Reads a whole number text: blanks, a plain decimal number, blanks. Answers
// 1 with *value set; 0 (value untouched) for anything else.
int read_number(const char* text, double* value);

// Records a text error of the grid unit (class 1280, code 0x6000).
void text_error(const char* routine, const char* message, int line);

}  // namespace grid
