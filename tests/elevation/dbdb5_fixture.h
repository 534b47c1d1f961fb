// Trees and expectations shared by the DBDB5 import tests.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/iface.h"
#include "core/settings.h"
#include "support/arc_import_check.h"
#include "support/dbdb5_writer.h"
#include "support/gdal_oracle.h"
#include "support/placement.h"
#include "support/testutil.h"

namespace dbdb5fix {

inline bool have_gdal() { return gdal_oracle::available(); }

// The sample at 47.5 N 12.5 E that holds no depth.
constexpr int kMissingR = 570, kMissingC = 150;

// 40-50 N over 5 W-15 E (eight cells) with one sample without a depth, and
// 10-15 N on both sides of the 180-degree meridian.
inline dbdb5w::Tree main_tree() {
  dbdb5w::Tree t;
  for (int south : {40, 45})
    for (int west : {-5, 0, 5, 10}) t.cells.push_back({south, west, {}, {}, -1});
  t.cells.back().fields[{kMissingR, kMissingC}] = dbdb5w::kMissing;
  t.cells.push_back({10, 175, {}, {}, -1});
  t.cells.push_back({10, -180, {}, {}, -1});
  return t;
}

// South and west of the equator and Greenwich, named as a CD-ROM shows
// them ("bath;1", "W010/S05.DB5;1").
inline dbdb5w::Tree cdrom_tree() {
  dbdb5w::Tree t;
  t.cdrom_names = true;
  t.cells = {{-5, -10, {}, {}, -1}, {-10, -10, {}, {}, -1}};
  return t;
}

// The tree's value at (lat, lon): the bilinear value between the samples of
// the tree's cell that holds the point (its plane's value, or the
// overridden samples'). False where no cell holds it or a sample without a
// depth takes part with a weight other than 0.
inline bool tree_value(const dbdb5w::Tree& tree, double lat, double lon, double* value) {
  if (lon >= 180) lon -= 360;
  if (lon < -180) lon += 360;
  auto snap = [](double v) { return std::fabs(v - std::round(v)) < 1e-6 ? std::round(v) : v; };
  const double fr = snap(lat * 12), fc = snap(lon * 12);
  for (const dbdb5w::Cell& cell : tree.cells) {
    const int r0 = cell.south * 12, c0 = cell.west * 12;
    if (fr < r0 || fr > r0 + 60 || fc < c0 || fc > c0 + 60) continue;
    const int R = std::min(static_cast<int>(std::floor(fr)), r0 + 59);
    const int C = std::min(static_cast<int>(std::floor(fc)), c0 + 59);
    const double u = fc - C, v = fr - R;
    double sum = 0;
    for (int dr = 0; dr < 2; ++dr)
      for (int dc = 0; dc < 2; ++dc) {
        const double weight = (dc ? u : 1 - u) * (dr ? v : 1 - v);
        if (weight == 0) continue;
        const auto found = cell.fields.find({R + dr, C + dc});
        double z = dbdb5w::elevation_at(R + dr, C + dc);
        if (found != cell.fields.end()) {
          const double depth = std::strtod(found->second.c_str(), nullptr);
          if (depth == -10.0) return false;  // no depth
          z = std::trunc(-depth);
        }
        sum += weight * z;
      }
    *value = sum;
    return true;
  }
  return false;
}

// What the saved raster should hold at (lat, lon) without land fills: the
// tree's value, else 10.
inline double expected(const dbdb5w::Tree& tree, double lat, double lon) {
  double v;
  return tree_value(tree, lat, lon, &v) ? v : 10;
}

// Every pixel of a GDAL-read output against `expected` at its centre (GDAL's
// geotransform), within 1 level.
inline placement::Report judge(const placement::Raster& out, const dbdb5w::Tree& tree) {
  placement::Check how;
  how.sampling = placement::Sampling::Bilinear;
  how.pixel_x = 1.0 / 12;
  how.pixel_y = -1.0 / 12;
  how.expected = [&tree](int, double x, double y, double* value) {
    *value = expected(tree, y, x);
    return true;
  };
  return placement::check(out, how);
}

// What GDAL reads at (x, y) from a tree's .hdr labelled copy
// (dbdb5w::write_ehdr), in GDAL's pixel-centre model: bilinear between the
// four sample centres around the point, as GDAL's geotransform places
// them. 10, the output's mark of no data, where the point lies outside the
// copy's samples or a sample without a depth takes part with a weight
// other than 0.
inline double gdal_value(const placement::Raster& copy, double x, double y) {
  auto snap = [](double v) { return std::fabs(v - std::round(v)) < 1e-6 ? std::round(v) : v; };
  const double fc = snap((x - copy.gt[0]) / copy.gt[1] - 0.5);
  const double fr = snap((y - copy.gt[3]) / copy.gt[5] - 0.5);
  if (!(fc >= 0 && fr >= 0 && fc <= copy.width - 1 && fr <= copy.height - 1)) return 10;
  const int c = std::min(static_cast<int>(fc), copy.width - 2);
  const int r = std::min(static_cast<int>(fr), copy.height - 2);
  const double u = fc - c, v = fr - r;
  double sum = 0;
  for (int dr = 0; dr < 2; ++dr)
    for (int dc = 0; dc < 2; ++dc) {
      const double weight = (dc ? u : 1 - u) * (dr ? v : 1 - v);
      if (weight == 0) continue;
      const double z = copy.at(0, c + dc, r + dr);
      if (z == dbdb5w::kNoData) return 10;
      sum += weight * z;
    }
  return sum;
}

// Every pixel of a GDAL-read output against what GDAL reads from the
// tree's copy at the pixel's centre, within 1 level.
inline placement::Report judge_gdal(const placement::Raster& out, const placement::Raster& copy) {
  placement::Check how;
  how.sampling = placement::Sampling::Bilinear;
  how.pixel_x = copy.gt[1];
  how.pixel_y = copy.gt[5];
  how.expected = [&copy](int, double x, double y, double* value) {
    *value = gdal_value(copy, x, y);
    return true;
  };
  return placement::check(out, how);
}

// "-parm" words of numbers.
inline std::string parm(const std::vector<double>& values) {
  std::string s;
  for (double v : values) s += " " + arcimp::num(v);
  return s;
}

// Runs ostrandc in a fresh directory with "-nostatus -datt DBDB5" and
// `words`; answers the status, *out the text, *dir the directory.
inline int import(const std::string& words, std::string* out, std::string* dir) {
  *dir = testutil::make_temp_dir("dbdb5_import");
  return testutil::run_ostrandc_line(*dir, "-nostatus -datt DBDB5 " + words, out);
}

// Writes a tree into a fresh directory; answers its path, shell-quoted.
inline std::string tree_dir(const dbdb5w::Tree& tree, const std::string& tag) {
  const std::string dir = testutil::make_temp_dir(tag);
  dbdb5w::write_tree(dir, tree);
  return testutil::shell_quote(dir);
}

// Makes `dir` the next "-cd" word the import library takes (in-process).
inline void next_input(const std::string& dir) {
  auto* node = static_cast<name_node*>(iAlloc(sizeof(name_node)));
  node->name = static_cast<char*>(iAlloc(dir.size() + 1));
  std::memcpy(node->name, dir.c_str(), dir.size() + 1);
  node->next = settings.cd_list;
  settings.cd_list = node;
}

}  // namespace dbdb5fix
