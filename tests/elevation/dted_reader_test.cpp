// The DTED disc layout and cell reader, called directly: the area list,
// text lines, the cell header on GDAL's own bytes and on damaged ones, and
// the cell reader against GDAL's posts.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/iface.h"
#include "core/settings.h"
#include "dted_fixture.h"
#include "elevation/dted.h"

using dtedfix::have_gdal;

namespace {

// A disc root holding text/onc.dir with `text`.
FILE_SPEC root_with_area_list(const std::string& text) {
  const std::string dir = testutil::make_temp_dir("dted_onc");
  EXPECT_EQ(testutil::run_command("mkdir -p " + dir + "/text", nullptr), 0);
  testutil::write_file(dir + "/text/onc.dir", text);
  FILE_SPEC root{};
  std::snprintf(root.dir.path, sizeof root.dir.path, "%s", dir.c_str());
  return root;
}

// Quiet library calls: no progress lines; the start-up directory is here.
void quiet() {
  settings = settings_defaults;
  settings.status_lines = 0;
  iGetDir(&startup_dir);
}

}  // namespace

TEST(DtedAreaList, CoverageAndFirstCell) {
  quiet();
  const struct {
    const char* name;
    std::string text;
    int32_t shift;
    bool ok;
    dted_bounds coverage;
  } cases[] = {
      {"two by two, CR LF", dtedw::onc_dir_text(dtedfix::main_disc()), 0, true, {12, 14, 34, 36}},
      {"south and west", "    W077\r\n         S05   1\r\n", 0, true, {-77, -76, -5, -4}},
      {"noise, LF only, a row before any column",
       "AREA LIST\n         N40   2\n\n    E012 more text\n\f         N34   2 x\n  N99\n    E0x3\n",
       0,
       true,
       {12, 13, 34, 41}},
      {"across the meridian, shifted east",
       "    E179\r\n         N10   0\r\n    W180\r\n         N10   0\r\n",
       1,
       true,
       {179, 181, 10, 11}},
      {"across the meridian, unshifted",
       "    E179\r\n         N10   0\r\n    W180\r\n         N10   0\r\n",
       0,
       true,
       {-180, 180, 10, 11}},
      {"no cells", "AREA LIST\r\n\r\n", 0, false, {}},
  };
  for (const auto& c : cases) {
    FILE_SPEC root = root_with_area_list(c.text);
    dted_bounds b{1, 2, 3, 4};
    testing::internal::CaptureStdout();
    const int16_t ok = dted_coverage_shifted(&root, c.shift, &b);
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_EQ(ok, c.ok ? 1 : 0) << c.name;
    if (!c.ok) {
      EXPECT_NE(said.find("The dted onc.dir text file lists no cells"), std::string::npos) << said;
      continue;
    }
    EXPECT_EQ(b.west, c.coverage.west) << c.name;
    EXPECT_EQ(b.east, c.coverage.east) << c.name;
    EXPECT_EQ(b.south, c.coverage.south) << c.name;
    EXPECT_EQ(b.north, c.coverage.north) << c.name;
  }
}

// The probe opens the first listed cell at the level the area list gives
// (a level-2 listing opens ".dt2"), reads its posting, and fails with a
// message when the cell is missing.
TEST(DtedAreaList, ProbeOpensTheFirstCellAtTheListedLevel) {
  if (!have_gdal()) GTEST_SKIP() << "GDAL is not installed";
  quiet();
  const std::string main = dtedfix::disc_path("main", dtedfix::main_disc());
  FILE_SPEC root = root_with_area_list("    E012\r\n         N34   2\r\n");
  ASSERT_EQ(testutil::run_command("mkdir -p " + std::string(root.dir.path) + "/dted/e012", nullptr),
            0);
  int32_t interval = 0, level = 0;
  testing::internal::CaptureStdout();
  EXPECT_EQ(dted_probe_cell(&root, &interval, &level), 0);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("Error opening DTED file e012 n34.dt2"),
            std::string::npos);
  testutil::write_file(std::string(root.dir.path) + "/dted/e012/n34.dt2",
                       testutil::read_file(main + "/dted/e012/n34.dt0"));
  EXPECT_EQ(dted_probe_cell(&root, &interval, &level), 1);
  EXPECT_EQ(interval, 300);
  EXPECT_EQ(level, 2);
}

TEST(DtedAreaList, LinesEndAtLineFeedFormFeedOrCarriageReturn) {
  const struct {
    std::string text;
    int32_t size;
    std::vector<std::string> lines;
  } cases[] = {
      {"abc\r\n\r\ndef\r\n", 100, {"abc", "def"}},
      {"\n\n\nabc", 100, {"abc"}},
      {"ab\fcd\rEF", 100, {"ab", "cd", "EF"}},
      {"abcdefgh\n", 4, {"abc", "def", "gh"}},  // long lines are cut, the rest read next
      {"", 100, {}},
  };
  const std::string dir = testutil::make_temp_dir("dted_lines");
  for (const auto& c : cases) {
    testutil::write_file(dir + "/t", c.text);
    FILE* f = std::fopen((dir + "/t").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::vector<std::string> lines;
    char buffer[100];
    while (dtGetLine(buffer, c.size, f)) lines.push_back(buffer);
    std::fclose(f);
    EXPECT_EQ(lines, c.lines) << c.text;
  }
}

// The header as GDAL writes it (NULs in several fields) and as producers
// write it (blanks) reads the same; fields that are not what they must be
// are named.
TEST(DtedCellHeader, FixedColumnsWithChecksNamingTheBadField) {
  if (!have_gdal()) GTEST_SKIP() << "GDAL is not installed";
  dtedw::Disc gdal_bytes = dtedfix::main_disc();
  gdal_bytes.gdal_header = true;
  gdal_bytes.cells.resize(1);
  const std::string raw =
      testutil::read_file(dtedfix::disc_path("gdalbytes", gdal_bytes) + "/dted/e012/n34.dt0");
  const std::string fixed =
      testutil::read_file(dtedfix::disc_path("main", dtedfix::main_disc()) + "/dted/e012/n34.dt0");
  ASSERT_NE(raw.substr(0, 80).find('\0'), std::string::npos)
      << "GDAL no longer writes NULs in the UHL";
  for (const std::string& bytes : {raw, fixed}) {
    dted_uhl u{};
    char reason[64] = "";
    ASSERT_EQ(dted_uhl_parse(bytes.data(), &u, reason, sizeof reason), 1) << reason;
    EXPECT_EQ(u.lon_origin, 12);
    EXPECT_EQ(u.lat_origin, 34);
    EXPECT_EQ(u.lon_interval, 300);
    EXPECT_EQ(u.lat_interval, 300);
    EXPECT_EQ(u.lon_count, 121);
    EXPECT_EQ(u.lat_count, 121);
    double accuracy[4];
    dted_acc_parse(bytes.data() + 728, accuracy);  // GDAL writes "NA" for each
    for (double a : accuracy) EXPECT_EQ(a, -1.0);
  }
  const struct {
    int offset;
    const char* text;
    const char* reason;
  } bad[] = {
      {0, "XHL", "no UHL record"},
      {11, "X", "bad longitude of origin"},
      {4, "1810000", "bad longitude of origin"},
      {12, "0346000", "bad latitude of origin"},
      {19, "E", "bad latitude of origin"},
      {20, "0000", "bad posting interval"},
      {24, "03 0", "bad posting interval"},
      {47, "****", "bad number of profiles or points"},
      {51, "0001", "bad number of profiles or points"},
  };
  for (const auto& b : bad) {
    std::string bytes = fixed;
    bytes.replace(b.offset, std::strlen(b.text), b.text);
    dted_uhl u{};
    char reason[64] = "";
    EXPECT_EQ(dted_uhl_parse(bytes.data(), &u, reason, sizeof reason), 0) << b.text;
    EXPECT_STREQ(reason, b.reason) << b.text;
  }
  const char acc[] = "ACC  12NA  0003 1.5";
  double accuracy[4];
  dted_acc_parse(acc, accuracy);
  EXPECT_EQ(accuracy[0], 12);
  EXPECT_EQ(accuracy[1], -1.0);
  EXPECT_EQ(accuracy[2], 3);
  EXPECT_EQ(accuracy[3], -1.0);  // not a whole number of metres
}

namespace {

struct Grid {
  int32_t cols, rows;
  double south, west, dy, dx;
  std::vector<int16_t> v;
  double lo = 1e20, hi = -1e20;
  int64_t counter = 0;
  double accuracy[4] = {0, 0, 0, 0};
};

int16_t read_cell(const std::string& path, Grid* g, const char* name = "cell") {
  FILE* f = std::fopen(path.c_str(), "rb");
  EXPECT_NE(f, nullptr) << path;
  if (!f) return 0;
  const int16_t r =
      dted_grid_cell(f, -90, 90, -180, 180, g->south, g->west, g->dy, g->dx, &g->lo, &g->hi,
                     g->accuracy, g->cols, g->rows, &g->counter, -32767, "t", g->v.data(), name);
  std::fclose(f);
  return r;
}

}  // namespace

// Half-way between four posts a sample is their mean rounded half away from
// zero; samples already holding a value keep it and count in the range,
// the null value never does.
TEST(DtedCellReader, HalfWayIsTheRoundedMeanAndFilledSamplesStay) {
  if (!have_gdal()) GTEST_SKIP() << "GDAL is not installed";
  quiet();
  const dtedw::Disc disc = dtedfix::main_disc();
  const std::string dir = dtedfix::disc_path("main", disc);
  const dtedcheck::Source src = dtedfix::source_of({{dir, disc}});
  const dtedcheck::Cell* cell = nullptr;
  for (const auto& c : src.cells)
    if (c.path.find("e013/n35") != std::string::npos) cell = &c;
  ASSERT_NE(cell, nullptr);
  const double post = 1.0 / 120;
  Grid g{
      120, 120, 35 + post / 2, 13 + post / 2, post, post, std::vector<int16_t>(120 * 120, -32767)};
  g.v[0] = 5000;
  ASSERT_EQ(read_cell(dir + "/dted/e013/n35.dt0", &g), 1);
  EXPECT_EQ(g.v[0], 5000);
  EXPECT_EQ(g.hi, 5000);
  EXPECT_EQ(g.counter, 120 * 120 - 1);
  double lowest = 1e20;
  for (int r = 0; r < 120; ++r)
    for (int c = 0; c < 120; ++c) {
      if (r == 0 && c == 0) continue;
      // Posts (c, c + 1) x (r, r + 1) counted from the south; GDAL's rows run from the north.
      const int t = 120 - r;
      const double mean =
          (cell->at(c, t) + cell->at(c + 1, t) + cell->at(c, t - 1) + cell->at(c + 1, t - 1)) / 4.0;
      EXPECT_EQ(g.v[r * 120 + c], std::round(mean)) << c << "," << r;
      lowest = std::min(lowest, std::round(mean));
    }
  EXPECT_EQ(g.lo, lowest);
}

// Damaged cells: cut at many offsets, or with header bytes flipped, a cell
// is read or refused with a message, never read past its bytes.
TEST(DtedCellReader, CutAndFlippedCellsAreReadOrRefused) {
  if (!have_gdal()) GTEST_SKIP() << "GDAL is not installed";
  quiet();
  const std::string whole =
      testutil::read_file(dtedfix::disc_path("main", dtedfix::main_disc()) + "/dted/e012/n34.dt0");
  const std::string dir = testutil::make_temp_dir("dted_damaged");
  const double post = 1.0 / 120;
  auto run = [&](const std::string& bytes, std::string* said) {
    testutil::write_file(dir + "/c", bytes);
    Grid g{121, 121, 34, 12, post, post, std::vector<int16_t>(121 * 121, -32767)};
    testing::internal::CaptureStdout();
    const int16_t r = read_cell(dir + "/c", &g, "e012/n34.dt0");
    *said = testing::internal::GetCapturedStdout();
    return r;
  };
  std::string said;
  for (size_t cut :
       {size_t(0), size_t(1), size_t(79), size_t(80), size_t(727), size_t(3427), size_t(3428),
        size_t(3436), size_t(5000), whole.size() / 2, whole.size() - 1}) {
    EXPECT_EQ(run(whole.substr(0, cut), &said), DTED_CELL_DAMAGED) << cut;
    EXPECT_NE(said.find("DTED cell e012/n34.dt0 cannot be read: the file is shorter"),
              std::string::npos)
        << said;
  }
  for (size_t at = 0; at < 80; ++at)
    for (unsigned char flip : {0x01, 0x10, 0x80}) {
      std::string bytes = whole;
      bytes[at] = static_cast<char>(bytes[at] ^ flip);
      const int16_t r = run(bytes, &said);
      EXPECT_TRUE(r == 1 || r == DTED_CELL_DAMAGED) << at;
      if (r == DTED_CELL_DAMAGED) {
        EXPECT_NE(said.find("cannot be read"), std::string::npos) << said;
      }
    }
  for (size_t at : {size_t(80), size_t(728)}) {
    std::string bytes = whole;
    bytes[at] = 'X';
    EXPECT_EQ(run(bytes, &said), DTED_CELL_DAMAGED) << at;
  }
}
