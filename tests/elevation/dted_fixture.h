// Discs shared by the DTED tests (written once per build by GDAL, see
// support/dted_disc_writer.h) and small helpers around them.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/arc_import_check.h"
#include "support/dted_check.h"
#include "support/dted_disc_writer.h"
#include "support/gdal_oracle.h"
#include "support/testutil.h"

namespace dtedfix {

inline bool have_gdal() {
  return gdal_oracle::available() && testutil::have_tool("gdal_translate");
}

// Level 0, 2 x 2 cells (12-14 E, 34-36 N); n34 of e012 has voids: one post,
// a block of four, and one on the cell's west edge.
inline dtedw::Disc main_disc() {
  dtedw::Disc d;
  d.cells = {{34, 12, {{60, 60}, {100, 100}, {101, 100}, {100, 101}, {101, 101}, {0, 50}}},
             {35, 12, {}},
             {34, 13, {}},
             {35, 13, {}}};
  return d;
}
// Level 0, the column east of the main disc (14-15 E, 34-36 N).
inline dtedw::Disc east_disc() {
  dtedw::Disc d;
  d.cells = {{34, 14, {}}, {35, 14, {}}};
  return d;
}
// Level 0 at 50-52 N, where profiles are twice as far apart as points.
inline dtedw::Disc band_disc() {
  dtedw::Disc d;
  d.cells = {{50, 12, {}}, {51, 12, {}}, {50, 13, {}}};
  return d;
}
// Level 0 on both sides of the 180-degree meridian.
inline dtedw::Disc dateline_disc() {
  dtedw::Disc d;
  d.cells = {{10, 179, {}}, {10, -180, {}}};
  return d;
}
// Level 0, the northernmost and southernmost rows of cells (S90 is the
// cell from 90 S to 89 S).
inline dtedw::Disc polar_disc() {
  dtedw::Disc d;
  d.cells = {{89, 0, {}}, {-90, 0, {}}};
  return d;
}
// Level 0, names in upper case with ";1" as a CD-ROM shows them, south and
// west of the equator and Greenwich.
inline dtedw::Disc upper_disc() {
  dtedw::Disc d;
  d.upper_case = true;
  d.cells = {{-5, -77, {}}, {34, 12, {}}};
  return d;
}
// One level-1 cell (1201 x 1201 posts).
inline dtedw::Disc level1_disc() {
  dtedw::Disc d;
  d.level = 1;
  d.cells = {{34, 12, {}}};
  return d;
}

// A run of ostrandc bound by file permissions, in `dir`: as user nobody
// (setpriv) when the tests run as root, for whom a file of mode 000 still
// opens. Answers the status and *out (standard error merged), or -1 when
// root cannot change user. `dir`, its folders above and the discs it names
// must be open to every user.
inline int run_as_reader(const std::string& dir, const std::string& args, std::string* out) {
  const bool root = ::geteuid() == 0;
  if (root && !testutil::have_tool("setpriv")) return -1;
  return testutil::run_command(
      "cd " + testutil::shell_quote(dir) + " && " +
          (root ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "") +
          testutil::shell_quote(testutil::built_program("ostrandc")) + " " + args,
      out, true);
}

// The shared copy of a disc; fails the test when it cannot be written.
inline std::string disc_path(const std::string& tag, const dtedw::Disc& disc) {
  std::string error;
  const std::string path = dtedw::shared_disc(tag, disc, &error);
  EXPECT_FALSE(path.empty()) << error;
  return path;
}

// The cells of the discs as GDAL reads them.
inline dtedcheck::Source source_of(const std::vector<std::pair<std::string, dtedw::Disc>>& discs) {
  std::vector<std::string> paths;
  for (const auto& [dir, disc] : discs)
    for (const dtedw::Cell& c : disc.cells) paths.push_back(dir + "/" + dtedw::cell_path(disc, c));
  dtedcheck::Source source;
  std::string error;
  EXPECT_TRUE(dtedcheck::read_source(paths, &source, &error)) << error;
  return source;
}

// "-parm" words of numbers.
inline std::string parm(const std::vector<double>& values) {
  std::string s;
  for (double v : values) s += " " + arcimp::num(v);
  return s;
}

}  // namespace dtedfix
