// The ETOPO5 land fill on its own: empty samples get GDAL's bilinear value
// of the grid at their position (GDAL reads the test grid through a raw
// VRT), across 0 degrees too; samples already written stay; the grid's
// last row bounds the fill; a short grid is refused; the marker file
// enables the step in the windowed program only.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/iface.h"
#include "dbdb5_fixture.h"
#include "core/settings.h"
#include "elevation/landfill.h"
#include "support/arc_testing.h"
#include "support/etopo5_writer.h"
#include "support/gdal_oracle.h"
#include "support/placement.h"
#include "support/testutil.h"

namespace {

bool have_gdal() { return gdal_oracle::available() && testutil::have_tool("gdal_translate"); }

// A request of posts with every sample empty.
struct Area {
  import_request rq{};
  std::vector<int16_t> image;
  int64_t filled = 0;
  Area(double south, double west, double spacing, int cols, int rows)
      : image(static_cast<size_t>(cols) * rows, BATHY_EMPTY) {
    rq.south = south;
    rq.west = west;
    rq.north = south + (rows - 1) * spacing;
    rq.east = west + (cols - 1) * spacing;
    rq.spacing_x = rq.spacing_y = spacing;
    rq.size_x = cols;
    rq.size_y = rows;
    rq.zoom = 1;
    rq.min_value = 1e20;
    rq.max_value = -1e20;
    rq.image = image.data();
  }
  ~Area() { iFree(rq.first_file); }
  int16_t& at(int i, int j) { return image[static_cast<size_t>(i) * rq.size_x + j]; }
  double lat(int i) const { return rq.south + i * rq.spacing_y; }
  double lon(int j) const { return rq.west + j * rq.spacing_x; }
  int16_t fill(std::string* messages = nullptr) {
    int16_t result = 0;
    const std::string out = arctest::capture_stdout(
        [&] { result = etopo5_fill(&rq, &filled, BATHY_EMPTY, "DBDB5 Area Import"); });
    if (messages) *messages = out;
    return result;
  }
};

class Etopo5Fill : public testing::Test {
 protected:
  void SetUp() override {
    settings.status_lines = 0;
    iGetDir(&startup_dir);
  }
};

}  // namespace

// Areas across 0 degrees (two passes, the column at 360 read from column
// 0), on the grid's samples and between them: every empty sample holds
// GDAL's bilinear value; the ones written before (10 and -10 among them)
// stay, and take part in the value range.
TEST_F(Etopo5Fill, AcrossZeroDegreesAsGdalReadsTheGrid) {
  if (!have_gdal()) GTEST_SKIP() << "GDAL is not installed";
  const std::string dir = testutil::make_temp_dir("etopo5");
  // Rows 700-730 (29 11/12 to 31 2/3 N), columns 4180-4319 and 0-140.
  etopo5w::write_grid(dir, {{700, 730, 4180, 4319}, {700, 730, 0, 140}});
  etopo5w::GdalPosts posts;
  std::string error;
  ASSERT_TRUE(posts.read(dir, 700, 730, {{4180, 4319}, {0, 140}}, &error)) << error;

  const struct {
    const char* name;
    double south, west, spacing;
    int cols, rows;
  } cases[] = {
      {"on the samples, 10 W to 10 E", 30, -10, 1.0 / 12, 241, 13},
      {"between them, across the jump at 0", 30.013, -0.47, 1.0 / 30, 31, 20},
      {"east of 0 only", 30.5, 0.2, 0.07, 40, 10},
  };
  for (const auto& c : cases) {
    dbdb5fix::next_input(dir);
    Area a(c.south, c.west, c.spacing, c.cols, c.rows);
    a.at(0, 0) = 10;
    a.at(0, 1) = -10;
    a.at(1, 0) = 1234;
    ASSERT_EQ(a.fill(), 1) << c.name;
    EXPECT_EQ(a.at(0, 0), 10) << c.name;
    EXPECT_EQ(a.at(0, 1), -10) << c.name;
    EXPECT_EQ(a.at(1, 0), 1234) << c.name;
    long wrong = 0, compared = 0;
    double lo = 1e20, hi = -1e20;
    for (int i = 0; i < c.rows; ++i)
      for (int j = 0; j < c.cols; ++j) {
        lo = std::min(lo, static_cast<double>(a.at(i, j)));
        hi = std::max(hi, static_cast<double>(a.at(i, j)));
        if ((i == 0 && j < 2) || (i == 1 && j == 0)) continue;
        double want;
        ASSERT_TRUE(posts.bilinear(a.lat(i), a.lon(j), &want)) << c.name;
        ++compared;
        if (std::fabs(a.at(i, j) - want) > 0.5 + 1e-9) {
          if (wrong++ == 0)
            ADD_FAILURE() << c.name << ": (" << a.lat(i) << ", " << a.lon(j) << ") holds "
                          << a.at(i, j) << ", GDAL " << want;
        }
      }
    EXPECT_EQ(wrong, 0) << c.name;
    EXPECT_EQ(a.filled, compared) << c.name;
    EXPECT_EQ(a.rq.min_value, lo) << c.name;
    EXPECT_EQ(a.rq.max_value, hi) << c.name;
  }
}

// South of the grid's last row (89 11/12 S) nothing is read or written.
TEST_F(Etopo5Fill, StopsAtTheLastRow) {
  const std::string dir = testutil::make_temp_dir("etopo5");
  etopo5w::write_grid(dir, {{2150, 2159, 100, 140}});
  dbdb5fix::next_input(dir);
  Area a(-89.99, 10, 1.0 / 48, 41, 25);
  ASSERT_EQ(a.fill(), 1);
  const double last = 90 - 2159.0 / 12;
  for (int i = 0; i < 25; ++i)
    for (int j = 0; j < 41; ++j) {
      if (a.lat(i) < last - 1e-9) {
        EXPECT_EQ(a.at(i, j), BATHY_EMPTY) << a.lat(i);
      } else {
        const double q = (90 - a.lat(i)) * 12, p = a.lon(j) * 12;
        const int r = std::min(static_cast<int>(std::floor(q)), 2158),
                  c = static_cast<int>(std::floor(p));
        const double v = q - r, u = p - c;
        const double z =
            (1 - v) * ((1 - u) * etopo5w::value(r, c) + u * etopo5w::value(r, c + 1)) +
            v * ((1 - u) * etopo5w::value(r + 1, c) + u * etopo5w::value(r + 1, c + 1));
        EXPECT_NEAR(a.at(i, j), z, 0.5 + 1e-9) << a.lat(i) << " " << a.lon(j);
      }
    }
}

// A grid shorter than 2160 x 4320 samples is refused with a message, and
// nothing is written; the fill ends without failing the import, which
// keeps the samples it has.
TEST_F(Etopo5Fill, ShortGridIsRefused) {
  const std::string dir = testutil::make_temp_dir("etopo5");
  etopo5w::write_grid(dir, {{700, 730, 0, 140}}, 2160L * 4320 * 2 - 2);
  dbdb5fix::next_input(dir);
  Area a(30, 1, 1.0 / 12, 13, 13);
  std::string messages;
  EXPECT_EQ(a.fill(&messages), 1);
  EXPECT_NE(
      messages.find(
          "The ETOPO5 file etopo5.dat holds 18662398 bytes, not the 18662400 of the global grid"),
      std::string::npos)
      << messages;
  EXPECT_EQ(a.filled, 0);
  for (int16_t v : a.image) ASSERT_EQ(v, BATHY_EMPTY);
}

// The marker file "addetop5.txt" in the start-up directory enables the
// ETOPO5 step in the windowed program, which then asks; one there that is
// no file is named. The console, whose question answers "-addet", never
// looks at it. The current directory stays.
TEST_F(Etopo5Fill, OnlyTheWindowedProgramLooksAtTheMarker) {
  const struct {
    const char* data_type;  // "" in the windowed program
    const char* marker;     // "", "file" or "folder"
    int16_t add_etopo5;
    bool enabled;
    const char* message;  // "" for none
  } cases[] = {
      {"", "", 0, false, ""},
      {"", "file", 0, true, ""},
      {"", "folder", 0, false, "addetop5.txt\" is not a regular file."},
      {"DBDB5", "", 0, false, ""},
      {"DBDB5", "file", 0, false, ""},
      {"DBDBV", "folder", 0, false, ""},
      {"DBDB5", "", 1, true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.data_type) + " " + c.marker);
    const std::string start = testutil::make_temp_dir("etopo5_marker");
    const std::string here = testutil::make_temp_dir("etopo5_here");
    if (std::strcmp(c.marker, "file") == 0) testutil::write_file(start + "/addetop5.txt", "");
    if (std::strcmp(c.marker, "folder") == 0) {
      ASSERT_EQ(::mkdir((start + "/addetop5.txt").c_str(), 0755), 0);
    }
    std::snprintf(settings.data_type, sizeof settings.data_type, "%s", c.data_type);
    settings.add_etopo5 = c.add_etopo5;
    std::snprintf(startup_dir.path, sizeof startup_dir.path, "%s", start.c_str());
    DIRECTORY dir{};
    std::snprintf(dir.path, sizeof dir.path, "%s", here.c_str());
    ASSERT_EQ(iSetDir(&dir), 1);
    DIRECTORY before{};
    ASSERT_EQ(iGetDir(&before), 1);
    bool enabled = false;
    const std::string out = arctest::capture_stdout([&] { enabled = etopo5_enabled(); });
    EXPECT_EQ(enabled, c.enabled);
    if (*c.message) {
      EXPECT_NE(out.find(c.message), std::string::npos) << out;
    } else {
      EXPECT_EQ(out, "");
    }
    ASSERT_EQ(iGetDir(&dir), 1);
    EXPECT_STREQ(dir.path, before.path);
  }
}
