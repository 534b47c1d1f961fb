// DBDBV: the file set read in both byte orders and refused where damaged;
// imports through ostrandc judged pixel by pixel against what GDAL reads at
// each output pixel's centre from copies of the set's grids, finest
// resolution first; the counts noted; the sea fill of a DTED image.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/iface.h"
#include "core/settings.h"
#include "dbdb5_fixture.h"
#include "dted_fixture.h"
#include "elevation/dbdbv.h"
#include "elevation/landfill.h"
#include "support/arc_testing.h"
#include "support/dbdb5_sample.h"
#include "support/dbdbv_writer.h"
#include "support/etopo5_writer.h"
#include "support/placement.h"
#include "support/testutil.h"

using dbdb5fix::have_gdal;
using dbdb5fix::parm;

namespace {

// 10-13 N 20-23 E at 5.0'; 10 N 20 E also at 2.0'; 11 N 21 E also at 0.5'
// with one sample without a depth; 30 N on both sides of 180 at 5.0', and
// 30 N 179 E at 1.0'.
dbdbvw::Set main_set(bool big_endian = false) {
  dbdbvw::Set s;
  s.big_endian = big_endian;
  for (int lat : {10, 11, 12})
    for (int lon : {20, 21, 22}) s.cells.push_back({lat, lon, 0, {}});
  s.cells.push_back({10, 20, 1, {}});
  s.cells.push_back({11, 21, 3, {}});
  s.cells.back().stored[{30, 40}] = dbdbvw::kMissing;
  s.cells.push_back({30, 179, 0, {}});
  s.cells.push_back({30, -180, 0, {}});
  s.cells.push_back({30, 179, 2, {}});
  return s;
}

// The GDAL-read copies of a set's grids, by resolution index.
struct Copies {
  std::vector<placement::Raster> by_k;
  std::vector<int> ks;
};

// What GDAL reads at (x, y) from one copy: bilinear between the four sample
// centres around the point; NaN outside, or where a sample without a depth
// takes part with a weight.
double gdal_depth(const placement::Raster& copy, double x, double y) {
  auto snap = [](double v) { return std::fabs(v - std::round(v)) < 1e-6 ? std::round(v) : v; };
  const double fc = snap((x - copy.gt[0]) / copy.gt[1] - 0.5);
  const double fr = snap((y - copy.gt[3]) / copy.gt[5] - 0.5);
  if (!(fc >= 0 && fr >= 0 && fc <= copy.width - 1 && fr <= copy.height - 1)) return NAN;
  const int c = std::min(static_cast<int>(fc), copy.width - 2);
  const int r = std::min(static_cast<int>(fr), copy.height - 2);
  const double u = fc - c, v = fr - r;
  double sum = 0;
  for (int dr = 0; dr < 2; ++dr)
    for (int dc = 0; dc < 2; ++dc) {
      const double weight = (dc ? u : 1 - u) * (dr ? v : 1 - v);
      if (weight == 0) continue;
      const double z = copy.at(0, c + dc, r + dr);
      if (z == dbdbvw::kNoData) return NAN;
      sum += weight * z;
    }
  return sum;
}

// The elevation (negated depth) of the finest resolution (from k0 down) at
// which GDAL finds a depth at (x, y); false where none does.
bool finest_elevation(const Copies& copies, int k0, double x, double y, double* value) {
  for (size_t i = copies.ks.size(); i-- > 0;) {
    if (copies.ks[i] > k0) continue;
    const double d = gdal_depth(copies.by_k[i], x, y);
    if (!std::isnan(d)) {
      *value = -d;
      return true;
    }
  }
  return false;
}

// Every pixel against `expected` at its centre, in the finest copy's units.
placement::Report judge_with(const placement::Raster& out, const Copies& copies,
                             const std::function<double(double x, double y)>& expected) {
  placement::Check how;
  how.sampling = placement::Sampling::Bilinear;
  const placement::Raster& finest = copies.by_k.back();
  how.pixel_x = finest.gt[1];
  how.pixel_y = finest.gt[5];
  how.expected = [&expected](int, double x, double y, double* value) {
    *value = expected(x, y);
    return !std::isnan(*value);
  };
  return placement::check(out, how);
}

// Every pixel against the value `source_at` (x, y, &value) gives at its
// centre (NaN: not judged), as judge_with.
template <typename SourceAt>
placement::Report judge_sources(const placement::Raster& out, const Copies& copies,
                                const SourceAt& source_at) {
  return judge_with(out, copies, [&source_at](double x, double y) {
    double v;
    source_at(x, y, &v);
    return v;
  });
}

// How many output pixels each source gives: `source_at` (x, y, &value)
// answers a source index below `sources` for a pixel's centre.
template <typename SourceAt>
std::vector<long> count_sources(const placement::Raster& out, int sources,
                                const SourceAt& source_at) {
  std::vector<long> from(sources, 0);
  for (int t = 0; t < out.height; ++t)
    for (int c = 0; c < out.width; ++c) {
      double v;
      ++from[source_at(out.gt[0] + (c + 0.5) * out.gt[1], out.gt[3] + (t + 0.5) * out.gt[5], &v)];
    }
  return from;
}

// Elevations beside the values the imports treat apart: 10 m deep (-10),
// 10 m above the sea (10, what a saved raster holds where no value was
// written) and sea level (0, what the sea fill of DTED replaces). Each
// becomes a block of 5 x 5 samples of `cell`, the first from sample
// (i0, j0), the next 10 rows further north, so that GDAL finds exactly that
// elevation between them.
constexpr double kNearEmpty[] = {-10, 10, 0};

void put_near_empty(dbdbvw::Cell* cell, int i0, int j0, int16_t scale) {
  for (int b = 0; b < 3; ++b)
    for (int i = 0; i < 5; ++i)
      for (int j = 0; j < 5; ++j)
        cell->stored[{i0 + 10 * b + i, j0 + j}] = static_cast<int16_t>(-kNearEmpty[b] * scale);
}

// Every pixel where `from_set` says the set gives exactly one of those
// elevations holds it exactly, and each is found somewhere: a sample kept
// as a value, not written over by a coarser resolution or a fill.
void expect_near_empty_kept(const placement::Raster& out,
                            const std::function<bool(double x, double y, double* value)>& from_set,
                            const std::string& what) {
  long seen[3] = {0, 0, 0}, wrong = 0;
  for (int t = 0; t < out.height; ++t)
    for (int c = 0; c < out.width; ++c) {
      double v;
      if (!from_set(out.gt[0] + (c + 0.5) * out.gt[1], out.gt[3] + (t + 0.5) * out.gt[5], &v))
        continue;
      for (int b = 0; b < 3; ++b) {
        if (std::fabs(v - kNearEmpty[b]) > 1e-9) continue;
        ++seen[b];
        if (out.at(0, c, t) != kNearEmpty[b] && wrong++ == 0)
          ADD_FAILURE() << what << ": pixel (" << c << ", " << t << ") holds " << out.at(0, c, t)
                        << ", not " << kNearEmpty[b];
      }
    }
  EXPECT_EQ(wrong, 0) << what;
  for (int b = 0; b < 3; ++b)
    EXPECT_GT(seen[b], 0) << what << ": no pixel of elevation " << kNearEmpty[b];
}

// Every pixel against the finest resolution (from k0 down) at which GDAL
// finds a depth at its centre, as an elevation; 10 where none does.
placement::Report judge(const placement::Raster& out, const Copies& copies, int k0) {
  return judge_with(out, copies, [&copies, k0](double x, double y) {
    double v;
    return finest_elevation(copies, k0, x, y, &v) ? v : 10;
  });
}

// Writes and reads the copies over the output's extent and a margin.
bool read_copies(const std::string& work, const dbdbvw::Set& set, const placement::Raster& g,
                 Copies* copies, std::string* error) {
  const double margin = 2.0 / 12;
  dbdbvw::write_ehdr(work + "/copy", set, g.gt[3] + g.height * g.gt[5] - margin, g.gt[3] + margin,
                     g.gt[0] - margin, g.gt[0] + g.width * g.gt[1] + margin);
  std::vector<std::string> paths;
  for (int k : set.resolutions) {
    paths.push_back(work + "/copy_" + std::to_string(k) + ".bil");
    copies->ks.push_back(k);
  }
  return placement::read_rasters(paths, &copies->by_k, error);
}

int import(const std::string& words, std::string* out, std::string* dir) {
  *dir = testutil::make_temp_dir("dbdbv_import");
  return testutil::run_ostrandc_line(*dir, "-nostatus -datt DBDBV " + words, out);
}

std::string set_dir(const dbdbvw::Set& set, const std::string& tag) {
  return testutil::shell_quote(dbdbvw::write_set(testutil::make_temp_dir(tag), set));
}

class Dbdbv : public testing::Test {
 protected:
  void SetUp() override {
    settings.status_lines = 0;
    iGetDir(&startup_dir);
  }
};

DIRECTORY dir_of(const std::string& path) {
  DIRECTORY d{};
  std::snprintf(d.path, sizeof d.path, "%s", path.c_str());
  return d;
}

// A request over 10.9-11.1 N, 20.9-21.1 E at half a minute, on `image`
// (cols x rows samples), with its value range not yet widened.
import_request half_minute_area(std::vector<int16_t>* image, int cols, int rows) {
  import_request rq{};
  rq.south = 10.9;
  rq.west = 20.9;
  rq.north = 11.1;
  rq.east = 21.1;
  rq.spacing_x = rq.spacing_y = 1.0 / 120;
  rq.size_x = cols;
  rq.size_y = rows;
  rq.min_value = 1e20;
  rq.max_value = -1e20;
  rq.image = image->data();
  return rq;
}

}  // namespace

// Both byte orders: the mark, the resolutions, a cell's samples (scaled,
// NaN where missing), a cell the set lacks, a longitude west of 0.
TEST_F(Dbdbv, SetReadsInBothByteOrders) {
  for (bool big : {false, true}) {
    dbdbvw::Set set = main_set(big);
    set.cells.push_back({-10, -5, 0, {}});
    const std::string dir = dbdbvw::write_set(testutil::make_temp_dir("dbdbv_set"), set);
    const DIRECTORY d = dir_of(dir);
    dbdbv_set* s = dbdbv_open(&d);
    ASSERT_NE(s, nullptr) << big;
    int16_t swap = -1;
    double res[4];
    int32_t count = 0;
    dbdbv_read_resolutions(s, &swap, res, &count);
    EXPECT_EQ(swap, big ? 1 : 0);
    ASSERT_EQ(count, 4);
    EXPECT_EQ(res[0], 5.0);
    EXPECT_EQ(res[3], 0.5);
    double* samples = nullptr;
    int32_t found = -1;
    double lon = -5;
    ASSERT_EQ(dbdbv_get_cell(s, -10, &lon, 5.0, &samples, &found), 1);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(lon, 355);
    EXPECT_DOUBLE_EQ(samples[0], dbdbvw::depth(0, -10, -5));
    EXPECT_DOUBLE_EQ(samples[11 * 12 + 11],
                     dbdbvw::stored_sample(set, set.cells.back(), 11, 11) / 2.0);
    lon = 21;
    ASSERT_EQ(dbdbv_get_cell(s, 11, &lon, 0.5, &samples, &found), 1);
    ASSERT_EQ(found, 1);
    EXPECT_TRUE(std::isnan(samples[30 * 120 + 40]));
    const dbdbvw::Cell& fine = set.cells[10];  // 11 N 21 E at 0.5'
    ASSERT_EQ(fine.k, 3);
    EXPECT_DOUBLE_EQ(samples[30 * 120 + 41], dbdbvw::stored_sample(set, fine, 30, 41) / 2.0);
    double* kept = samples;
    lon = 22;
    ASSERT_EQ(dbdbv_get_cell(s, 11, &lon, 0.5, &samples, &found), 1);
    EXPECT_EQ(found, 0);
    EXPECT_EQ(samples, kept);
    dbdbv_free_cache(samples);
    dbdbv_close(s);
  }
}

// A damaged set: a message, and a refused set or a cell not read; never a
// read past what the files hold.
TEST_F(Dbdbv, DamagedSetsSayWhy) {
  const std::map<std::string, std::string> good = dbdbvw::set_files(main_set());
  auto with = [&](const std::string& file, const std::string& bytes) {
    auto files = good;
    files[file] = bytes;
    return files;
  };
  std::string bad_mark = good.at("index");
  bad_mark[0] = 1;
  std::string five = good.at("descrip") + good.at("descrip").substr(0, 140);
  std::string bad_key = good.at("descrip");
  bad_key[0] = 7;
  std::string zero_scale = good.at("descrip");
  zero_scale[136] = zero_scale[137] = 0;
  std::string far_master = good.at("master");
  // The 5.0' entry of 10 N 20 E points far past the index's end.
  const size_t entry = 4 * ((10 + 90) * 360 + 20);
  far_master[entry] = 0;
  far_master[entry + 1] = 0;
  far_master[entry + 2] = 0;
  far_master[entry + 3] = 0x70;
  const struct {
    const char* name;
    std::map<std::string, std::string> files;
    bool opens;
    const char* message;
  } cases[] = {
      {"master cut", with("master", good.at("master").substr(0, 260640 * 3 + 7)), false,
       "The DBDBV master file holds 781927 bytes, not the 1042560 of its 4 resolutions"},
      {"wrong mark", with("index", bad_mark), false,
       "does not begin with the byte-order mark 50000"},
      {"five descriptors", with("descrip", five), false, "holds 5 records, not 1 to 4"},
      {"key in the other order", with("descrip", bad_key), false,
       "holds no resolution in the index's byte order"},
      {"scale 0", with("descrip", zero_scale), true, "has the scale 0"},
      {"master past the index", with("master", far_master), true, "holds no record at"},
      {"data cut", with("data0", good.at("data0").substr(0, 100)), true, "holds no samples at"},
  };
  for (const auto& c : cases) {
    const std::string dir = testutil::make_temp_dir("dbdbv_bad");
    for (const auto& [name, bytes] : c.files) testutil::write_file(dir + "/" + name, bytes);
    const DIRECTORY d = dir_of(dir);
    std::string out;
    dbdbv_set* s = nullptr;
    int16_t result = -1;
    out = arctest::capture_stdout([&] {
      s = dbdbv_open(&d);
      if (!s) return;
      double* samples = nullptr;
      int32_t found = -1;
      double lon = 20;
      result = dbdbv_get_cell(s, 10, &lon, 5.0, &samples, &found);
      EXPECT_EQ(found, 0) << c.name;
      EXPECT_EQ(samples, nullptr) << c.name;
    });
    EXPECT_EQ(s != nullptr, c.opens) << c.name << "\n" << out;
    if (s) {
      EXPECT_EQ(result, 0) << c.name;
    }
    EXPECT_NE(out.find(c.message), std::string::npos) << c.name << "\n" << out;
    dbdbv_close(s);
  }
  // A file missing: named, and the set refused.
  const std::string dir = testutil::make_temp_dir("dbdbv_bad");
  for (const auto& [name, bytes] : good)
    if (name != "index") testutil::write_file(dir + "/" + name, bytes);
  const DIRECTORY d = dir_of(dir);
  dbdbv_set* s = reinterpret_cast<dbdbv_set*>(1);
  const std::string out = arctest::capture_stdout([&] { s = dbdbv_open(&d); });
  EXPECT_EQ(s, nullptr);
  EXPECT_NE(out.find("Unable to open index!"), std::string::npos) << out;
}

// Every file of the set cut at many offsets, walked over an area: a set
// refused or cells skipped with a message, and what is written is always a
// value some resolution gives there.
TEST_F(Dbdbv, FilesCutAtManyOffsets) {
  const std::map<std::string, std::string> good = dbdbvw::set_files(main_set());
  for (const auto& [file, bytes] : good) {
    for (size_t cut : {size_t{0}, size_t{3}, size_t{4}, size_t{139}, size_t{141}, bytes.size() / 3,
                       bytes.size() / 2 + 1, bytes.size() - 1}) {
      if (cut >= bytes.size()) continue;
      const std::string dir = testutil::make_temp_dir("dbdbv_cut");
      for (const auto& [name, b] : good)
        testutil::write_file(dir + "/" + name, name == file ? b.substr(0, cut) : b);
      const DIRECTORY d = dir_of(dir);
      std::vector<int16_t> image(25 * 25, BATHY_EMPTY);
      double vmin = 1e20, vmax = -1e20;
      int64_t filled = 0;
      dbdbv_target t{};
      t.image = image.data();
      t.cols = t.rows = 25;
      t.south = 10.9;
      t.west = 20.9;
      t.dx = t.dy = 1.0 / 120;
      t.empty = BATHY_EMPTY;
      t.value_min = &vmin;
      t.value_max = &vmax;
      t.filled = &filled;
      t.title = "DBDBV Area Import";
      arctest::capture_stdout([&] {
        dbdbv_set* s = dbdbv_open(&d);
        if (!s) return;
        dbdbv_walk(s, 10.9, 11.1, 20.9, 21.1, 3, true, &t);
        dbdbv_close(s);
      });
      long wrong = 0, written = 0;
      for (int i = 0; i < 25; ++i)
        for (int j = 0; j < 25; ++j) {
          const int16_t v = image[i * 25 + j];
          if (v == BATHY_EMPTY) continue;
          ++written;
          bool some = false;
          for (int k = 0; k < 4; ++k)
            some |=
                std::fabs(v + dbdbvw::depth(k, 10.9 + i / 120.0, 20.9 + j / 120.0)) <= 0.5 + 1e-9;
          wrong += !some;
        }
      EXPECT_EQ(wrong, 0) << file << " cut at " << cut;
      EXPECT_EQ(written, filled) << file << " cut at " << cut;
    }
  }
}

// The placement table through ostrandc: every extraction type, zooms below,
// at and above 1 and a ratio that aligns with no sample, across cell edges
// and resolutions, the sample without a depth, and the 180-degree meridian.
struct VPlacementCase {
  const char* name;
  std::string words;  // -extt, -parm and -minres
  int k0;             // the finest resolution index allowed
  int width, height;
};

void PrintTo(const VPlacementCase& c, std::ostream* os) { *os << c.name; }

class DbdbvPlacement : public testing::TestWithParam<VPlacementCase> {};

TEST_P(DbdbvPlacement, EveryPixelHoldsTheFinestResolutionAtItsCentre) {
  if (!have_gdal()) GTEST_SKIP() << "python3-gdal is not installed";
  const VPlacementCase& c = GetParam();
  const dbdbvw::Set set = main_set();
  std::string out, work;
  ASSERT_EQ(
      import(c.words + " -intt 2 -outt 5 -o o.tif -cd " + set_dir(set, "dbdbv_set"), &out, &work),
      0)
      << out;
  EXPECT_NE(out.find("Res Counts 5.0 min"), std::string::npos) << out;
  placement::Raster g;
  std::string error;
  ASSERT_TRUE(placement::read_raster(work + "/o.tif", &g, &error)) << error;
  EXPECT_EQ(g.width, c.width);
  EXPECT_EQ(g.height, c.height);
  Copies copies;
  ASSERT_TRUE(read_copies(work, set, g, &copies, &error)) << error;
  const placement::Report r = judge(g, copies, c.k0);
  EXPECT_TRUE(r.ok()) << r.describe();
  EXPECT_NEAR(r.shift_x, 0, 1.0 / 16);
  EXPECT_NEAR(r.shift_y, 0, 1.0 / 16);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DbdbvPlacement,
    testing::Values(
        VPlacementCase{"GezZoom1HalfMinute",
                       "-extt 2 -minres 0.5 -parm" + parm({10.9, 11.1, 20.9, 21.1, 1}), 3, 25, 25},
        VPlacementCase{"GezZoomHalf",
                       "-extt 2 -minres 0.5 -parm" + parm({10.85, 11.2, 20.85, 21.2, 0.5}), 3, 22,
                       22},
        VPlacementCase{"GezZoom2AroundTheMissingSample",
                       "-extt 2 -minres 0.5 -parm" + parm({11.2, 11.3, 21.3, 21.4, 2}), 3, 25, 25},
        VPlacementCase{"GezZoom1_37TwoMinutes",
                       "-extt 2 -minres 2.0 -parm" + parm({10.6, 11.4, 20.7, 21.3, 1.37}), 1, 26,
                       34},
        VPlacementCase{"GeieRatios",
                       "-extt 3 -minres 0.5 -parm" + parm({10.3, 11.8, 20.2, 21.9, 37, 29}), 3, 37,
                       29},
        VPlacementCase{"CpzieOddFiveMinutes",
                       "-extt 1 -minres 5.0 -parm" + parm({11, 21, 1, 15, 13}), 0, 15, 13},
        VPlacementCase{"CpzieEvenZoom2", "-extt 1 -minres 1.0 -parm" + parm({11, 21, 2, 30, 20}), 2,
                       30, 20},
        VPlacementCase{"NorthAndEastEdgesNotWhole",
                       "-extt 2 -minres 5.0 -parm" + parm({10.5, 11.97, 20.5, 21.97, 1}), 0, 19,
                       19},
        VPlacementCase{"AcrossTheDateLine",
                       "-extt 2 -minres 1.0 -parm" + parm({30.2, 30.6, 179.6, 180.4, 1}), 2, 49,
                       25}),
    [](const testing::TestParamInfo<VPlacementCase>& info) {
      return std::string(info.param.name);
    });

// Both byte orders give the same raster; the counts noted are the pixels
// each resolution gave.
TEST(DbdbvImport, ByteOrdersAgreeAndCountsAreRight) {
  std::string bytes[2], out;
  for (bool big : {false, true}) {
    std::string work;
    ASSERT_EQ(
        import("-extt 2 -minres 0.5 -parm 10.9 11.1 20.9 21.1 1 -intt 2 -outt 1 -o o.dbv -cd " +
                   set_dir(main_set(big), "dbdbv_set"),
               &out, &work),
        0)
        << out;
    bytes[big] = testutil::read_file(work + "/o.dbv");
    // 25 x 25 samples 1/120 degree apart: the 0.5' cell gives 11-11.1 N by
    // 21-21.1 E (13 x 13), the 2.0' cell 10.9-10.9667 N by 20.9-20.9667 E
    // (9 x 9: past its last sample line it has no neighbour at 2.0'), 5.0'
    // the rest.
    EXPECT_NE(
        out.find("Res Counts 5.0 min 375 2.0 min 81\n           1.0 min 0 0.5 min 169 total 625"),
        std::string::npos)
        << out;
  }
  EXPECT_FALSE(bytes[0].empty());
  EXPECT_EQ(bytes[0], bytes[1]);
}

// The sea fill of a DTED image: samples at the null value or at 0 take the
// finest DBDBV value, each once; land stays; only the null ones count.
TEST_F(Dbdbv, SeaFillTakesNullAndSeaLevelOnly) {
  const std::string dir = dbdbvw::write_set(testutil::make_temp_dir("dbdbv_set"), main_set());
  dbdb5fix::next_input(dir);
  const int cols = 25, rows = 25;
  std::vector<int16_t> image(cols * rows, 0);
  for (int j = 0; j < cols; ++j) image[j] = -32767;      // the south row: no DTED data
  for (int i = 0; i < rows; ++i) image[i * cols] = 500;  // the west column: land
  image[cols * rows - 1] = -10;                          // land below sea level stays too
  import_request rq = half_minute_area(&image, cols, rows);
  int64_t filled = cols * rows - (cols - 1);  // every sample but the null ones
  int16_t result = 0;
  const std::string out =
      arctest::capture_stdout([&] { result = dbdbv_sea_fill(&rq, 0.5, -32767, &filled); });
  ASSERT_EQ(result, 1) << out;
  EXPECT_EQ(filled, cols * rows);
  EXPECT_NE(out.find("total 599"), std::string::npos) << out;
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < cols; ++j) {
      const int16_t v = image[i * cols + j];
      if (j == 0) {
        EXPECT_EQ(v, 500) << i;
      } else if (i == rows - 1 && j == cols - 1) {
        EXPECT_EQ(v, -10);
      } else {
        EXPECT_NE(v, 0) << i << " " << j;
        EXPECT_NE(v, -32767) << i << " " << j;
      }
    }
  iFree(rq.first_file);
}

// A minimum resolution outside the table, which the windowed program may
// answer (only the console checks "-minres" on its own): the area import
// and the sea fill each refuse it with a message and a failed result,
// before a sample is written or the sea fill asks for the set.
TEST_F(Dbdbv, ResolutionsOutsideTheTableAreRefused) {
  const std::string dir = dbdbvw::write_set(testutil::make_temp_dir("dbdbv_set"), main_set());
  for (double resolution : {3.0, 0.25, 50000.0, double(NAN)})
    for (bool sea_fill : {false, true}) {
      const int16_t empty = sea_fill ? -32767 : BATHY_EMPTY;
      const int cols = 25, rows = 25;
      std::vector<int16_t> image(cols * rows, empty);
      import_request rq = half_minute_area(&image, cols, rows);
      int64_t filled = 0;
      int16_t result = -1;
      std::string out;
      if (sea_fill) {
        dbdb5fix::next_input(dir);
        out = arctest::capture_stdout(
            [&] { result = dbdbv_sea_fill(&rq, resolution, empty, &filled); });
        ASSERT_NE(settings.cd_list, nullptr);
        EXPECT_EQ(settings.cd_list->name, dir) << resolution << ": the set was asked for";
      } else {
        rq.first_file = static_cast<FILE_SPEC*>(iAlloc(sizeof(FILE_SPEC)));
        std::memset(rq.first_file, 0, sizeof(FILE_SPEC));
        rq.first_file->dir = dir_of(dir);
        out = arctest::capture_stdout([&] { result = dbdbv_area_import(&rq, resolution); });
      }
      const std::string what =
          std::string(sea_fill ? "sea fill" : "area import") + " at " + std::to_string(resolution);
      EXPECT_EQ(result, 0) << what;
      char message[96];
      std::snprintf(message, sizeof message,
                    "wrong DBDBV minimum resolution %g (5.0 | 2.0 | 1.0 | 0.5)", resolution);
      EXPECT_NE(out.find(message), std::string::npos) << what << "\n" << out;
      EXPECT_EQ(filled, 0) << what;
      long written = 0;
      for (int16_t v : image) written += v != empty;
      EXPECT_EQ(written, 0) << what;
      iFree(rq.first_file);
    }
}

// A DBDBV import whose land comes from DTED ("-adddt"), at zoom 1 and 2:
// the set's samples stay, depths of exactly 10, -10 and 0 among them, over
// a coarser resolution and over DTED land; those it leaves empty (past its
// last sample line, north of its cells) hold GDAL's bilinear value of the
// DTED cells.
TEST_F(Dbdbv, DtedFillsTheLandOfAnImport) {
  if (!have_gdal() || !dtedfix::have_gdal()) GTEST_SKIP() << "GDAL is not installed";
  dbdbvw::Set set;
  set.cells.push_back({34, 12, 0, {}});
  set.cells.push_back({34, 12, 2, {}});
  put_near_empty(&set.cells.back(), 32, 20, set.scale);  // 34.53-34.93 N 12.33-12.4 E
  const std::string set_path = set_dir(set, "dbdbv_set");
  const std::string disc = dtedfix::disc_path("main", dtedfix::main_disc());
  const dtedcheck::Source dted = dtedfix::source_of({{disc, dtedfix::main_disc()}});
  for (double zoom : {1.0, 2.0}) {
    std::string out, work;
    ASSERT_EQ(import("-extt 2 -minres 1.0 -parm" + parm({34.5, 35.5, 12.2, 12.8, zoom}) +
                         " -intt 2 -outt 5 -o o.tif -adddt -cd " + set_path + " " +
                         testutil::shell_quote(disc),
                     &out, &work),
              0)
        << out;
    placement::Raster g;
    std::string error;
    ASSERT_TRUE(placement::read_raster(work + "/o.tif", &g, &error)) << error;
    ASSERT_EQ(g.height, zoom == 1 ? 61 : 121);
    Copies copies;
    ASSERT_TRUE(read_copies(work, set, g, &copies, &error)) << error;
    enum { SET, DTED, NONE };
    auto source_at = [&](double x, double y, double* v) {
      if (finest_elevation(copies, 2, x, y, v)) return SET;
      if (dted.bilinear(y, x, v)) return DTED;
      *v = 10;
      return NONE;
    };
    const placement::Report r = judge_sources(g, copies, source_at);
    EXPECT_TRUE(r.ok()) << "zoom " << zoom << ": " << r.describe();
    expect_near_empty_kept(
        g, [&](double x, double y, double* v) { return source_at(x, y, v) == SET; },
        "zoom " + std::to_string(zoom));
    const std::vector<long> from = count_sources(g, 3, source_at);
    EXPECT_GT(from[SET], 0);
    EXPECT_GT(from[DTED], 0);
    EXPECT_EQ(from[NONE], 0);
  }
}

// The land fills of a DBDBV import on the README's sample discs: the DTED
// disc holds part of the area and "END_OF_INPUT" answers the corner report's
// question for another, or the disc holds none of the area; the ETOPO5 grid,
// the next word, fills what is left. Each run keeps what the set and the
// disc give and saves.
TEST_F(Dbdbv, LandFillsKeepWhatTheDiscsGive) {
  if (!have_gdal() || !dtedfix::have_gdal()) GTEST_SKIP() << "GDAL is not installed";
  const std::string top = testutil::make_temp_dir("bathy_sample");
  bathysample::Paths p;
  std::string error;
  ASSERT_TRUE(bathysample::write(top, &p, &error)) << error;
  const dbdbvw::Set set = bathysample::dbdbv_set();
  const dtedcheck::Source dted = dtedfix::source_of({{p.dted, bathysample::dted_disc()}});
  etopo5w::GdalPosts posts;
  ASSERT_TRUE(posts.read(p.etopo5, 636, 684, {{120, 180}}, &error)) << error;
  const auto q = testutil::shell_quote;
  const struct {
    const char* name;
    std::string dted_disc;
    bool dted;  // whether the disc holds part of the area
    const char* note;
  } cases[] = {
      {"README order", q(p.dted), true,
       "Not all corners have been found\nO X  X = data, O = no data\nX X"},
      {"DTED disc off the area", q(dtedfix::disc_path("dateline", dtedfix::dateline_disc())), false,
       "Defined area not on this CD-ROM"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out, work;
    const int status = import(
        "-extt 2 -minres 1.0 -parm 34 36 11 14 1 -intt 2 -outt 5 -o o.tif -adddt -addet -cd " +
            q(p.dbdbv) + " " + c.dted_disc + " END_OF_INPUT " + q(p.etopo5),
        &out, &work);
    EXPECT_EQ(status, 0) << out;
    if (status != 0) continue;
    EXPECT_NE(out.find(c.note), std::string::npos) << out;
    EXPECT_EQ(out.find("No data for"), std::string::npos) << out;
    placement::Raster g;
    ASSERT_TRUE(placement::read_raster(work + "/o.tif", &g, &error)) << error;
    Copies copies;
    ASSERT_TRUE(read_copies(work, set, g, &copies, &error)) << error;
    enum { SET, DTED, ETOPO5, NONE };
    auto source_at = [&](double x, double y, double* v) {
      if (finest_elevation(copies, 2, x, y, v)) return SET;
      if (c.dted && dted.bilinear(y, x, v)) return DTED;
      if (posts.bilinear(y, x, v)) return ETOPO5;
      *v = 10;
      return NONE;
    };
    const placement::Report r = judge_sources(g, copies, source_at);
    EXPECT_TRUE(r.ok()) << r.describe();
    const std::vector<long> from = count_sources(g, 4, source_at);
    EXPECT_GT(from[SET], 0);
    EXPECT_EQ(from[DTED] > 0, c.dted);
    EXPECT_GT(from[ETOPO5], 0);
    EXPECT_EQ(from[NONE], 0);
  }
}

// A set that holds every sample of the area needs no land fill: the DTED
// disc given for it is not read and is named, with or without
// "END_OF_INPUT", and the ETOPO5 directory after it is not.
TEST_F(Dbdbv, DtedDiscNotNeededIsNamed) {
  if (!dtedfix::have_gdal()) GTEST_SKIP() << "GDAL is not installed";
  dbdbvw::Set set;
  set.cells.push_back({34, 12, 0, {}});
  const std::string root = set_dir(set, "dbdbv_set");
  const std::string disc = dtedfix::disc_path("main", dtedfix::main_disc());
  const std::string grid = testutil::make_temp_dir("etopo5");
  for (const char* end : {" END_OF_INPUT ", " "}) {
    SCOPED_TRACE(end);
    std::string out, work;
    EXPECT_EQ(import("-extt 2 -minres 5.0 -parm 34.2 34.8 12.2 12.8 1 -intt 2 -outt 5 -o o.tif "
                     "-adddt -addet -cd " +
                         root + " " + testutil::shell_quote(disc) + end +
                         testutil::shell_quote(grid),
                     &out, &work),
              0)
        << out;
    EXPECT_NE(out.find("The DTED disc " + disc +
                       " is not read: the corners of the area hold data without it"),
              std::string::npos)
        << out;
    EXPECT_EQ(testutil::occurrences(out, " is not read: "), 1) << out;
    EXPECT_EQ(out.find("No data for"), std::string::npos) << out;
  }
}

// The sea fill of a DTED import through the console ("-adddv"), at zoom 1
// and an uneven ratio. Every sample the DTED cells give other than sea
// level stays as GDAL reads it, land below 0 included; the samples without
// DTED data (void posts, and east of the disc, whose walk "END_OF_INPUT"
// ends) and those at 0 hold the finest DBDBV resolution's value as GDAL
// reads its copies, depths of exactly 10, -10 and 0 among them (a 0 the
// fill wrote is not taken again by a coarser resolution). The progress
// never passes 100 percent. An area where no DTED cell is read takes the
// sea fill's values.
TEST_F(Dbdbv, DtedSeaFillTakesVoidsAndSeaLevel) {
  if (!have_gdal() || !dtedfix::have_gdal()) GTEST_SKIP() << "GDAL is not installed";
  dbdbvw::Set set;
  for (int lon : {12, 13, 14}) set.cells.push_back({34, lon, 0, {}});
  set.cells.push_back({34, 13, 2, {}});
  set.cells.push_back({34, 14, 2, {}});                 // east of the disc
  put_near_empty(&set.cells.back(), 20, 4, set.scale);  // 34.33-34.73 N 14.07-14.13 E
  set.cells.push_back({35, 12, 0, {}});
  const std::string set_path = set_dir(set, "dbdbv_set");
  const std::string disc = dtedfix::disc_path("main", dtedfix::main_disc());
  const dtedcheck::Source dted = dtedfix::source_of({{disc, dtedfix::main_disc()}});
  for (double zoom : {1.0, 1.37}) {
    const std::string work = testutil::make_temp_dir("dted_import");
    std::string out;
    ASSERT_EQ(testutil::run_ostrandc_line(
                  work,
                  "-datt DTED -extt 2 -minres 1.0 -parm" + parm({34.3, 34.9, 12.4, 14.3, zoom}) +
                      " -intt 2 -outt 5 -o o.tif -adddv -cd " + testutil::shell_quote(disc) +
                      " END_OF_INPUT " + set_path,
                  &out),
              0)
        << out;
    EXPECT_NE(out.find("Res Counts 5.0 min"), std::string::npos) << out;
    long largest = -1;
    for (size_t at = out.find(" Percent Complete"); at != std::string::npos;
         at = out.find(" Percent Complete", at + 1)) {
      size_t digits = at;
      while (digits > 0 && std::isdigit(static_cast<unsigned char>(out[digits - 1]))) --digits;
      if (digits < at) largest = std::max(largest, std::stol(out.substr(digits, at - digits)));
    }
    EXPECT_GE(largest, 0) << out;
    EXPECT_LE(largest, 100);

    placement::Raster g;
    std::string error;
    ASSERT_TRUE(placement::read_raster(work + "/o.tif", &g, &error)) << error;
    Copies copies;
    ASSERT_TRUE(read_copies(work, set, g, &copies, &error)) << error;
    // What DTED gives at a sample: a value kept, sea level or nothing.
    enum { KEPT, SEA_LEVEL, NO_DATA, EITHER };
    auto source_at = [&](double x, double y, double* v) {
      double d;
      const bool has = dted.bilinear(y, x, &d);
      if (has && std::fabs(std::fabs(d) - 0.5) < 0.02) {  // rounds either way: not judged
        *v = NAN;
        return EITHER;
      }
      if (has && std::round(d) != 0) {
        *v = d;
        return KEPT;
      }
      if (!finest_elevation(copies, 2, x, y, v)) *v = has ? 0 : -32767;
      return has ? SEA_LEVEL : NO_DATA;
    };
    const placement::Report r = judge_sources(g, copies, source_at);
    EXPECT_TRUE(r.ok()) << "zoom " << zoom << ": " << r.describe();
    expect_near_empty_kept(
        g,
        [&](double x, double y, double* v) {
          const int source = source_at(x, y, v);
          return (source == SEA_LEVEL || source == NO_DATA) && finest_elevation(copies, 2, x, y, v);
        },
        "zoom " + std::to_string(zoom));
    const std::vector<long> from = count_sources(g, 4, source_at);
    EXPECT_GT(from[KEPT], 0);
    EXPECT_GT(from[SEA_LEVEL], 0);
    EXPECT_GT(from[NO_DATA], 0);
  }

  // Open sea: the disc lists cells around the area but holds none for it,
  // so the corner report asks for another disc ("END_OF_INPUT": none); the
  // sea fill alone gives every sample.
  dtedw::Disc around;
  around.cells = {{34, 12, {}}, {35, 13, {}}};
  const std::string work = testutil::make_temp_dir("dted_import");
  std::string out;
  ASSERT_EQ(testutil::run_ostrandc_line(
                work,
                "-nostatus -datt DTED -extt 2 -minres 1.0 -parm 35.2 35.8 12.2 12.8 1"
                " -intt 2 -outt 5 -o o.tif -adddv -cd " +
                    testutil::shell_quote(dtedfix::disc_path("around", around)) + " END_OF_INPUT " +
                    set_path,
                &out),
            0)
      << out;
  EXPECT_NE(out.find("Not all corners have been found\nO O  X = data, O = no data\nO O"),
            std::string::npos)
      << out;
  placement::Raster g;
  std::string error;
  ASSERT_TRUE(placement::read_raster(work + "/o.tif", &g, &error)) << error;
  Copies copies;
  ASSERT_TRUE(read_copies(work, set, g, &copies, &error)) << error;
  const placement::Report r = judge_with(g, copies, [&copies](double x, double y) {
    double v;
    return finest_elevation(copies, 2, x, y, &v) ? v : double(NAN);
  });
  EXPECT_TRUE(r.ok()) << r.describe();
  EXPECT_EQ(r.outside, 0);
}

// Runs that fail: status 1, the message that says why, and no output. A
// set whose data file's path would not fit its 131 characters is refused;
// a raster that cannot be saved fails the import.
TEST(DbdbvImport, FailingRunsSayWhy) {
  const std::string set = set_dir(main_set(), "dbdbv_set");
  std::string deep = testutil::make_temp_dir("dbdbv_deep") + "/" + std::string(130, 'd');
  dbdbvw::write_set(deep, main_set());
  const std::string area = " -extt 2 -minres 5.0 -parm 10.2 10.8 20.2 20.8 1 -intt 2 -outt 5";
  const struct {
    const char* name;
    std::string words;
    std::vector<const char*> messages;
  } cases[] = {
      {"data path too long",
       area + " -cd " + testutil::shell_quote(deep) + " -o o.tif",
       {"is longer than 131 characters", "Can't open DBDBV files",
        "Unable to get the DBDBV data."}},
      {"output into a full device",
       area + " -cd " + set + " -o /dev/full",
       {"Error on output of raster structure"}},
      // An area that no cell covers once gave a file of empty samples.
      {"no cell covers the area",
       " -extt 2 -minres 5.0 -parm 40.2 40.8 20.2 20.8 1 -intt 2 -outt 5 -cd " + set + " -o o.tif",
       {"No pixel of the area could be read from the product."}},
      // A zoom so small that the area is one sample once gave a 1 x 1 file.
      {"one sample",
       " -extt 2 -minres 5.0 -parm 10.2 10.8 20.2 20.8 0.0001 -intt 2 -outt 5 -cd " + set +
           " -o o.tif",
       {"Invalid output size 1 x 1 pixels"}},
  };
  for (const auto& c : cases) {
    std::string out, work;
    EXPECT_EQ(import(c.words, &out, &work), 1) << c.name << "\n" << out;
    for (const char* m : c.messages)
      EXPECT_NE(out.find(m), std::string::npos) << c.name << "\n" << out;
    EXPECT_FALSE(testutil::file_exists(work + "/o.tif")) << c.name;
  }
}

// The set's data file is an input of the run as soon as the set is open,
// also when no cell of the area is read from it (here the ETOPO5 grid
// fills every sample): an output of that name is refused and the file
// stays as it was.
TEST(DbdbvImport, DataFileIsAnInputEvenWhenUnread) {
  const std::string set = dbdbvw::write_set(testutil::make_temp_dir("dbdbv_set"), main_set());
  const std::string grid = testutil::make_temp_dir("etopo5");
  etopo5w::write_grid(grid, {{636, 684, 120, 180}});
  const std::string before = testutil::read_file(set + "/data0");
  std::string out, work;
  EXPECT_EQ(import(" -extt 2 -minres 5.0 -parm 34 35 11 12 1 -intt 2 -outt 5 -addet -cd " +
                       testutil::shell_quote(set) + " " + testutil::shell_quote(grid) + " -o " +
                       testutil::shell_quote(set + "/data0"),
                   &out, &work),
            1)
      << out;
  EXPECT_NE(out.find("The output file \"data0\" is one of the input files."), std::string::npos)
      << out;
  EXPECT_TRUE(testutil::read_file(set + "/data0") == before);
}

// A DTED import's sea fill ("-adddv") takes its set from the word after
// "END_OF_INPUT" when the first disc already gives the area's corners: the
// disc before it that the walk does not need is named, not taken for the
// set.
TEST_F(Dbdbv, SeaFillSetIsTheWordAfterEndOfInput) {
  if (!dtedfix::have_gdal()) GTEST_SKIP() << "GDAL is not installed";
  dbdbvw::Set set;
  set.cells.push_back({34, 12, 0, {}});
  const std::string east = dtedfix::disc_path("east", dtedfix::east_disc());
  std::string out, work;
  ASSERT_EQ(testutil::run_ostrandc_line(
                testutil::make_temp_dir("dted_import"),
                "-nostatus -datt DTED -extt 2 -minres 5.0 -parm 34.2 34.8 12.2 12.8 1 -intt 2 "
                "-outt 5 -o o.tif -adddv -cd " +
                    testutil::shell_quote(dtedfix::disc_path("main", dtedfix::main_disc())) + " " +
                    testutil::shell_quote(east) + " END_OF_INPUT " + set_dir(set, "dbdbv_set"),
                &out),
            0)
      << out;
  EXPECT_NE(out.find("The DTED disc " + east +
                     " is not read: the corners of the area hold data without it"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("Res Counts 5.0 min "), std::string::npos) << out;
}

// The spline point sampler. Depths that are a plane come back exactly
// inside a cell, past its last sample where it has no neighbours, and on a
// sample; they come from the finest resolution whose cell is complete (1.0
// minute here: the 0.5-minute cell lacks a sample, 5.0 is coarser). In a
// cell's last strip its northern and eastern neighbours' first row and
// column, 100 m off the plane here, pull the value towards them. Land above
// 5 m answers -10; a point without a complete cell answers nothing.
TEST_F(Dbdbv, SplineSamplerTakesTheFinestCompleteCell) {
  dbdbvw::Set set;
  for (int lat : {10, 11})
    for (int lon : {20, 21})
      for (int k : {0, 2}) set.cells.push_back({lat, lon, k, {}});
  // The first row of 11 N 20 E and the first column of 10 N 21 E at 1.0'.
  for (dbdbvw::Cell& c : set.cells) {
    const bool north = c.lat == 11 && c.lon == 20, east = c.lat == 10 && c.lon == 21;
    if (c.k != 2 || !(north || east)) continue;
    for (int m = 0; m < 60; ++m) {
      const int i = north ? 0 : m, j = north ? m : 0;
      c.stored[{i, j}] = static_cast<int16_t>(
          (dbdbvw::depth(2, c.lat + i / 60.0, c.lon + j / 60.0) + 100) * set.scale);
    }
  }
  set.cells.push_back({11, 21, 3, {}});
  set.cells.back().stored[{5, 5}] = dbdbvw::kMissing;
  set.cells.push_back({12, 20, 0, {}});  // land 20 m high
  for (int i = 0; i < 12; ++i)
    for (int j = 0; j < 12; ++j) set.cells.back().stored[{i, j}] = -20 * set.scale;
  const DIRECTORY d = dir_of(dbdbvw::write_set(testutil::make_temp_dir("dbdbv_spline"), set));
  dbdbv_set* s = dbdbv_open(&d);
  ASSERT_NE(s, nullptr);
  const struct {
    double lat, lon;
    bool last_strip;  // next to the neighbours 100 m off the plane
  } points[] = {{10.4321, 20.6789, false}, {10.5, 20.25, false}, {11.3, 21.7, false},
                {11.995, 21.99, false},    {10.995, 20.5, true}, {10.5, 20.995, true}};
  for (const auto& p : points) {
    double depth = 0;
    ASSERT_EQ(dbdbv_spline_depth(s, p.lat, p.lon, &depth), 1) << p.lat << " " << p.lon;
    const double off = depth - dbdbvw::depth(2, p.lat, p.lon);
    if (p.last_strip) {
      EXPECT_GT(off, 10) << p.lat << " " << p.lon;
      EXPECT_LT(off, 100) << p.lat << " " << p.lon;
    } else {
      EXPECT_NEAR(off, 0, 1e-6) << p.lat << " " << p.lon;
    }
  }
  double depth = 0;
  EXPECT_EQ(dbdbv_spline_depth(s, 12.5, 20.5, &depth), 1);
  EXPECT_EQ(depth, -10);
  depth = 123;
  EXPECT_EQ(dbdbv_spline_depth(s, 30.5, 20.5, &depth), 0);
  EXPECT_EQ(depth, 123);
  dbdbv_close(s);
}
