// DBDB5 cells: names, header and sample records, the sampler and the
// gridding of one cell, against cells from the test-side writer; damaged
// and cut cells give a message and never a value the file does not hold.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/iface.h"
#include "core/settings.h"
#include "elevation/dbdb5.h"
#include "elevation/landfill.h"
#include "support/arc_testing.h"
#include "support/dbdb5_writer.h"
#include "support/testutil.h"

namespace {

// A cell's text as an open stream (a temporary file).
struct CellFile {
  FILE* f = nullptr;
  explicit CellFile(const std::string& text) {
    f = std::tmpfile();
    std::fwrite(text.data(), 1, text.size(), f);
    std::fflush(f);
  }
  ~CellFile() { std::fclose(f); }
};

// An output grid of posts, every sample empty.
struct Grid {
  int32_t cols, rows;
  double south, west, dy, dx;
  std::vector<int16_t> image;
  double vmin = 1e20, vmax = -1e20;
  int64_t filled = 0;
  Grid(int32_t c, int32_t r, double s, double w, double spacing)
      : cols(c),
        rows(r),
        south(s),
        west(w),
        dy(spacing),
        dx(spacing),
        image(static_cast<size_t>(c) * r, BATHY_EMPTY) {}
  int16_t at(int i, int j) const { return image[static_cast<size_t>(i) * cols + j]; }
  int16_t grid(FILE* f, double ws, double wn, double ww, double we,
               std::string* messages = nullptr) {
    int16_t result = 0;
    const std::string out = arctest::capture_stdout([&] {
      result = dbdb5_grid_cell(f, ws, wn, ww, we, south, west, dy, dx, &vmin, &vmax, cols, rows,
                               &filled, "DBDB5 Area Import", image.data(), "e010/n45.db5");
    });
    if (messages) *messages = out;
    return result;
  }
};

class Dbdb5Cell : public testing::Test {
 protected:
  void SetUp() override { settings.status_lines = 0; }
};

}  // namespace

TEST_F(Dbdb5Cell, OriginsCountsAndNames) {
  const struct {
    double x;
    int32_t origin;
  } origins[] = {{5, 0},   {-5, -5}, {0, 0},      {0.0001, 0}, {3, 0},
                 {5.5, 5}, {-3, -5}, {-5.5, -10}, {50, 45},    {-180, -180}};
  for (const auto& o : origins) EXPECT_EQ(dbdb5_cell_origin(o.x), o.origin) << o.x;

  EXPECT_EQ(dbdb5_cell_count(44, 51, 9, 16), 9);
  EXPECT_EQ(dbdb5_cell_count(44, 51, 16, 9), 0);  // west east of east
  EXPECT_EQ(dbdb5_cell_count(51, 44, 9, 16), 0);
  EXPECT_EQ(dbdb5_cell_count(10, 11, NAN, 21), 0);

  char list[16 * 9 + 1];
  ASSERT_EQ(dbdb5_cell_names(44, 51, 9, 16, "", list, sizeof list), 1);
  EXPECT_STREQ(list,
               "e005/n40.db5 e010/n40.db5 e015/n40.db5 e005/n45.db5 e010/n45.db5 e015/n45.db5 "
               "e005/n50.db5 e010/n50.db5 e015/n50.db5 ");
  // Bands beyond the 180-degree meridian are named on the other side;
  // south and west get "s" and "w"; the version suffix follows the name.
  ASSERT_EQ(dbdb5_cell_names(-3, -1, -185, -176, ";1", list, sizeof list), 1);
  EXPECT_STREQ(list, "e175/s05.db5;1 w180/s05.db5;1 ");
  ASSERT_EQ(dbdb5_cell_names(10, 11, 182, 183, "", list, sizeof list), 1);
  EXPECT_STREQ(list, "w180/n05.db5 w180/n10.db5 ");
  // No cells for an inverted area; a list that does not fit is refused.
  ASSERT_EQ(dbdb5_cell_names(10, 11, 21, 20, "", list, sizeof list), 1);
  EXPECT_STREQ(list, "");
  EXPECT_EQ(dbdb5_cell_names(44, 51, 9, 16, "", list, 40), 0);
  EXPECT_STREQ(list, "");
}

TEST_F(Dbdb5Cell, HeaderAndSamplesAsTheFileHoldsThem) {
  dbdb5w::Cell cell;
  const int R0 = 45 * 12, C0 = 10 * 12;
  cell.fields[{R0, C0}] = dbdb5w::kMissing;  // -10.0: no depth
  cell.fields[{R0, C0 + 1}] = "  1234.5";    // truncated towards zero
  cell.fields[{R0, C0 + 2}] = "    10.0";    // a depth of 10 m is real
  cell.fields[{R0, C0 + 3}] = "   -10.4";    // land: an elevation of 10 is real
  cell.fields[{R0, C0 + 4}] = "  abcdef";    // no number
  cell.fields[{R0, C0 + 5}] = "     nan";
  cell.fields[{R0, C0 + 6}] = " 99999.0";  // beyond 16 bits
  cell.fields[{R0, C0 + 7}] = "   -25.7";  // land: 25 m
  CellFile f(dbdb5w::cell_text(cell));
  dbdb5_header h;
  int32_t held = 0;
  char reason[64] = "";
  ASSERT_EQ(dbdb5_read_header(f.f, &h, &held, reason, sizeof reason), 1) << reason;
  EXPECT_EQ(h.south, 45);
  EXPECT_EQ(h.west, 10);
  EXPECT_EQ(h.north, 50);
  EXPECT_EQ(h.east, 15);
  EXPECT_EQ(h.spacing, 5);
  EXPECT_EQ(h.columns, 61);
  EXPECT_EQ(h.rows, 61);
  EXPECT_EQ(held, 61);
  std::vector<int16_t> s(61 * 61);
  ASSERT_EQ(dbdb5_read_cell(f.f, 61, 61, s.data()), 1);
  const int16_t first_row[] = {DBDB5_MISSING, -1234,         -10,           10,
                               DBDB5_MISSING, DBDB5_MISSING, DBDB5_MISSING, 25};
  for (int c = 0; c < 8; ++c) EXPECT_EQ(s[c], first_row[c]) << "column " << c;
  for (int r = 0; r < 61; r += 12)
    for (int c = 8; c < 61; c += 13)
      EXPECT_EQ(s[r * 61 + c], dbdb5w::elevation_at(R0 + r, C0 + c)) << r << " " << c;

  // Header longitudes are reduced into the globe.
  dbdb5w::Cell east;
  east.header = "        10       180        15       185         5   61   61";
  CellFile g(dbdb5w::cell_text(east));
  ASSERT_EQ(dbdb5_read_header(g.f, &h, &held, reason, sizeof reason), 1) << reason;
  EXPECT_EQ(h.west, -180);
  EXPECT_EQ(h.east, -175);
}

TEST_F(Dbdb5Cell, ImpossibleHeadersAreRefused) {
  const struct {
    const char* header;
    const char* reason;
  } cases[] = {
      {"        45        10        50        15         0   61   61", "spacing is not positive"},
      {"        45        10        50        15        -5   61   61", "spacing is not positive"},
      {"        45        10        50        15         5  -61   61", "fewer than two columns"},
      {"        45        10        50        15         5   61    1", "fewer than two columns"},
      {"        45        10        50        15         5 99999 99999", "impossible"},
      {"        45        10        50        15         5   61", "fewer than seven numbers"},
      {"        45        10        50        xx         5   61   61", "not a whole number"},
      {"        45        10        50        15         5 9999999999   61", "not a whole number"},
      {"    ", "fewer than seven numbers"},
  };
  for (const auto& c : cases) {
    dbdb5w::Cell cell;
    cell.header = c.header;
    CellFile f(dbdb5w::cell_text(cell));
    dbdb5_header h{};
    int32_t held = -7;
    char reason[64] = "";
    ASSERT_EQ(dbdb5_read_header(f.f, &h, &held, reason, sizeof reason), 0) << c.header;
    EXPECT_NE(std::string(reason).find(c.reason), std::string::npos) << c.header << ": " << reason;
    EXPECT_EQ(held, -7);
    Grid g(13, 13, 45, 10, 1.0 / 12);
    std::string messages;
    EXPECT_EQ(g.grid(f.f, 45, 46, 10, 11, &messages), DBDB5_CELL_DAMAGED) << c.header;
    EXPECT_NE(messages.find("DBDB5 cell e010/n45.db5 cannot be read"), std::string::npos)
        << messages;
    EXPECT_EQ(g.filled, 0);
  }
}

TEST_F(Dbdb5Cell, SamplerOnEdgesAndNextToMissingSamples) {
  // 3 x 3 samples: a plane 100 + 10 row + col, with the north-east corner missing.
  std::vector<int16_t> s = {100, 101, 102, 110, 111, 112, 120, 121, DBDB5_MISSING};
  int32_t ix = -1, iy = -1;
  double coef[4];
  const struct {
    double x, y;
    double value;  // NaN: no value
  } cases[] = {
      {0, 0, 100},     {0.5, 0.5, 105.5}, {2, 0, 102},     {0, 2, 120},  // last column and row
      {2, 1, 112},     {1, 2, 121},       {1.5, 1, 111.5},               // next to the missing one
      {1.5, 1.5, NAN}, {2, 1.5, NAN},     {2, 2, NAN},     {1.5, 0.5, 106.5},
  };
  for (const auto& c : cases) {
    const double v = inter_short(c.x, c.y, s.data(), &ix, &iy, coef, 3, 3, 1);
    if (std::isnan(c.value)) {
      EXPECT_TRUE(std::isnan(v)) << c.x << "," << c.y << " gave " << v;
    } else {
      EXPECT_DOUBLE_EQ(v, c.value) << c.x << "," << c.y;
    }
  }
  // Nearest, and positions outside the samples.
  EXPECT_EQ(inter_short(1.4, 0.6, s.data(), &ix, &iy, coef, 3, 3, 0), 111);
  EXPECT_TRUE(std::isnan(inter_short(1.6, 1.6, s.data(), &ix, &iy, coef, 3, 3, 0)));
  std::string out = arctest::capture_stdout([&] {
    EXPECT_TRUE(std::isnan(inter_short(2.5, 0, s.data(), &ix, &iy, coef, 3, 3, 1)));
    EXPECT_TRUE(std::isnan(inter_short(-1e300, 0, s.data(), &ix, &iy, coef, 3, 3, 1)));
  });
  EXPECT_NE(out.find("inter_short x1,y1 2 0"), std::string::npos) << out;
  EXPECT_NE(out.find("inter_short x1,y1 -1 0"), std::string::npos) << out;
}

// A whole cell gridded at zoom 1 is its samples, edge lines included; at
// zoom 2 the plane between them. Samples already written are never
// changed, whatever their value; missing samples leave theirs empty.
TEST_F(Dbdb5Cell, GriddingKeepsWrittenSamplesAndEdges) {
  dbdb5w::Cell cell;
  const int R0 = 45 * 12, C0 = 10 * 12;
  cell.fields[{R0 + 30, C0 + 30}] = dbdb5w::kMissing;
  CellFile f(dbdb5w::cell_text(cell));

  Grid one(61, 61, 45, 10, 1.0 / 12);
  // Written before: 10 and -10 are real values here.
  one.image[0] = 10;
  one.image[1] = -10;
  ASSERT_EQ(one.grid(f.f, 45, 50, 10, 15), 1);
  EXPECT_EQ(one.at(0, 0), 10);
  EXPECT_EQ(one.at(0, 1), -10);
  long wrong = 0;
  for (int i = 0; i < 61; ++i)
    for (int j = 0; j < 61; ++j) {
      if ((i == 0 && j < 2) || (i == 30 && j == 30)) continue;
      wrong += one.at(i, j) != dbdb5w::elevation_at(R0 + i, C0 + j);
    }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(one.at(30, 30), BATHY_EMPTY);
  EXPECT_EQ(one.filled, 61 * 61 - 3);
  EXPECT_EQ(one.vmin, dbdb5w::elevation_at(R0 + 60, C0 + 60));
  EXPECT_EQ(one.vmax, dbdb5w::elevation_at(R0 + 1, C0));

  // Zoom 2 over a window: only the window's samples, the plane's values
  // (exact in half samples), the nine pixels whose interpolation needs the
  // missing sample empty.
  Grid two(41, 41, 46, 11, 1.0 / 24);
  ASSERT_EQ(two.grid(f.f, 46.5, 48, 11, 12.6), 1);
  long outside = 0, plane = 0, empty = 0;
  for (int i = 0; i < 41; ++i)
    for (int j = 0; j < 41; ++j) {
      const int R2 = 46 * 24 + i, C2 = 11 * 24 + j;  // half-sample indices
      const int16_t v = two.at(i, j);
      if (i < 12 || j > 38) {
        outside += v != BATHY_EMPTY;
      } else if (std::abs(R2 - 2 * (R0 + 30)) < 2 && std::abs(C2 - 2 * (C0 + 30)) < 2) {
        empty += v == BATHY_EMPTY;
      } else {
        plane += v == std::round(-(12000 + 5 * R2 + 3 * C2) / 2.0);
      }
    }
  EXPECT_EQ(outside, 0);
  EXPECT_EQ(empty, 9);
  EXPECT_EQ(plane, 29 * 39 - 9);
}

// A cell cut anywhere: the rows it holds in full are read, after a
// message; the rest stays empty; no cut gives a value the file lacks.
TEST_F(Dbdb5Cell, CellsCutAtManyOffsets) {
  const std::string whole = dbdb5w::cell_text(dbdb5w::Cell{});
  const int R0 = 45 * 12, C0 = 10 * 12;
  for (size_t cut : {size_t{0}, size_t{40}, size_t{79}, size_t{80}, size_t{81},
                     size_t{80 + 61 * 8 - 1}, size_t{80 + 2 * 61 * 8 - 3}, size_t{80 + 2 * 61 * 8},
                     size_t{80 + 30 * 61 * 8 + 5}, whole.size() - 81, whole.size() - 1}) {
    CellFile f(whole.substr(0, cut));
    Grid g(61, 61, 45, 10, 1.0 / 12);
    std::string messages;
    const int16_t result = g.grid(f.f, 45, 50, 10, 15, &messages);
    const long rows_held = cut < 80 ? 0 : static_cast<long>((cut - 80) / 8 / 61);
    if (rows_held < 2) {
      EXPECT_EQ(result, DBDB5_CELL_DAMAGED) << cut;
      EXPECT_EQ(g.filled, 0) << cut;
      continue;
    }
    EXPECT_EQ(result, 1) << cut;
    if (rows_held < 61) {
      EXPECT_NE(
          messages.find("is cut short: it holds " + std::to_string(rows_held) + " of its 61 rows"),
          std::string::npos)
          << cut << ": " << messages;
    }
    long wrong = 0;
    for (int i = 0; i < 61; ++i)
      for (int j = 0; j < 61; ++j)
        wrong += g.at(i, j) != (i < rows_held ? dbdb5w::elevation_at(R0 + i, C0 + j) : BATHY_EMPTY);
    EXPECT_EQ(wrong, 0) << cut;
    EXPECT_EQ(g.filled, rows_held * 61) << cut;
  }
}

// Progress is reported each time the count reaches a multiple of 5 x cols,
// and a cancel there stops the gridding with what was written.
TEST_F(Dbdb5Cell, ProgressAndCancel) {
  CellFile f(dbdb5w::cell_text(dbdb5w::Cell{}));
  settings.status_lines = 1;
  Grid g(61, 61, 45, 10, 1.0 / 12);
  std::string messages;
  ASSERT_EQ(g.grid(f.f, 45, 50, 10, 15, &messages), 1);
  // The percentages reported, in order: 8, 16, ... (never 0 while the
  // count has not moved).
  std::vector<long> reported;
  for (size_t at = messages.find(" Percent Complete"); at != std::string::npos;
       at = messages.find(" Percent Complete", at + 1)) {
    size_t start = at;
    while (start > 0 && std::isdigit(static_cast<unsigned char>(messages[start - 1]))) --start;
    reported.push_back(std::stol(messages.substr(start, at - start)));
  }
  ASSERT_EQ(reported.size(), 12u);
  for (size_t k = 0; k < reported.size(); ++k)
    EXPECT_EQ(reported[k], static_cast<long>((k + 1) * 305 * 100 / 3721));

  status_cancel_flag = 1;
  Grid c(61, 61, 45, 10, 1.0 / 12);
  EXPECT_EQ(c.grid(f.f, 45, 50, 10, 15), 0);
  status_cancel_flag = 0;
  EXPECT_EQ(c.filled, 5 * 61);
}

// The check of an area's cells: every cell there (in any letter case, with
// ";1" names when the root file has one) answers -1; a missing cell, or one
// whose header cannot be read, answers 1.
TEST_F(Dbdb5Cell, CheckCellsFindsAMissingOrUnreadableCell) {
  dbdb5w::Tree tree;
  tree.cdrom_names = true;
  for (int south : {40, 45})
    for (int west : {5, 10}) tree.cells.push_back({south, west, {}, {}, -1});
  const std::string root = testutil::make_temp_dir("dbdb5_check");
  dbdb5w::write_tree(root, tree);
  FILE_SPEC spec{};
  std::snprintf(spec.dir.path, sizeof spec.dir.path, "%s", root.c_str());
  std::snprintf(spec.name, sizeof spec.name, "%s", "bath;1");
  import_request rq{};
  rq.first_file = &spec;
  auto check = [&rq](double south, double north, double west, double east) {
    rq.south = south;
    rq.north = north;
    rq.west = west;
    rq.east = east;
    return dbdb5_check_cells(&rq);
  };
  EXPECT_EQ(check(42, 48, 7, 13), -1);
  EXPECT_EQ(check(42, 52, 7, 13), 1);  // the cells of 50 N are not there
  testutil::write_file(root + "/E010/N45.DB5;1", "45 10");
  EXPECT_EQ(check(42, 48, 7, 13), 1);
  EXPECT_EQ(check(42, 44, 7, 13), -1);
}

// dbdb5_fill_empty sets the first n samples to 10 and no others; a count
// of 0 or less sets none.
TEST_F(Dbdb5Cell, FillEmptySetsTheFirstSamplesToTen) {
  for (int32_t n : {-3, 0, 1, 5, 8}) {
    std::vector<int16_t> samples = {-7, 0, 10, 32767, -32767, 1234, 9, 11};
    const std::vector<int16_t> before = samples;
    dbdb5_fill_empty(samples.data(), n);
    for (int32_t k = 0; k < 8; ++k)
      EXPECT_EQ(samples[k], k < n ? 10 : before[k]) << "n " << n << ", sample " << k;
  }
}
