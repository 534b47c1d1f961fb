#include "lib/extent_text.h"

#include <cmath>
#include <cstdio>

namespace {

// A magnitude rounded to 4 decimals, without trailing zeros ("10.5", "0").
std::string degrees_text(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.4f", std::fabs(value));
  std::string s = text;
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

// "A to B L" when both ends lie on one side, else "A M to B L"; `low` and
// `high` name the side below zero and the side above it.
std::string range_text(double from, double to, char low, char high) {
  const bool from_low = from < 0 && degrees_text(from) != "0";
  const bool to_low = to < 0 && degrees_text(to) != "0";
  if (from_low == to_low)
    return degrees_text(from) + " to " + degrees_text(to) + " " + (to_low ? low : high);
  return degrees_text(from) + " " + (from_low ? low : high) + " to " + degrees_text(to) + " " +
         (to_low ? low : high);
}

}  // namespace

std::string extent_text(double south, double north, double west, double east) {
  return range_text(south, north, 'S', 'N') + ", " + range_text(west, east, 'W', 'E');
}
