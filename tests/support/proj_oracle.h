// Positions from PROJ's cs2cs, the independent oracle of the tests that take
// areas and maps between UTM zones.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "support/testutil.h"

namespace projoracle {

// Points {x, y} taken from the PROJ definition `from` into `to`, written and
// read to 12 decimals. A point cs2cs does not answer fails the calling test.
inline std::vector<std::array<double, 2>> cs2cs(const std::string& from, const std::string& to,
                                                const std::vector<std::array<double, 2>>& points) {
  std::string input;
  for (const auto& p : points) {
    char text[80];
    std::snprintf(text, sizeof text, "%.12f %.12f\\n", p[0], p[1]);
    input += text;
  }
  std::string out;
  EXPECT_EQ(0, testutil::run_command(
                   "printf '" + input + "' | cs2cs " + from + " +to " + to + " -f %.12f", &out));
  std::vector<std::array<double, 2>> result;
  std::istringstream lines(out);
  double x, y, z;
  while (lines >> x >> y >> z) result.push_back({x, y});
  EXPECT_EQ(points.size(), result.size()) << out;
  return result;
}

}  // namespace projoracle
