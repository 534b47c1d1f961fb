// The fractal import: repeatable for a seed, every coarse sample the post
// it lies on, values within the posts' range widened by the roughness, and
// no void averaged into an elevation; and the area import whose sea fill
// fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <set>
#include <utility>
#include <vector>

#include "core/iface.h"
#include "core/settings.h"
#include "dted_fixture.h"
#include "elevation/dted.h"
#include "lib/geodesy.h"

using dtedfix::have_gdal;

namespace {

// A GEZ request of one level-0 cell at zoom 2 (241 x 241 samples, every
// other one on a post) imported by the fractal import with the seed.
// What it prints goes to *out when given.
std::vector<int16_t> fractal(const std::string& disc, int lat, int lon, uint32_t seed,
                             std::string* out = nullptr) {
  FILE_SPEC* root = static_cast<FILE_SPEC*>(iAlloc(sizeof(FILE_SPEC)));
  std::snprintf(root->dir.path, sizeof root->dir.path, "%s", disc.c_str());
  dted_bounds coverage;
  EXPECT_EQ(dted_coverage(root, &coverage), 1);
  import_request rq{};
  rq.first_file = root;
  rq.south = lat;
  rq.north = lat + 1;
  rq.west = lon;
  rq.east = lon + 1;
  rq.center_y = lat + 0.5;
  rq.center_x = lon + 0.5;
  rq.size_x = rq.size_y = 241;
  rq.spacing_x = rq.spacing_y = 1.0 / 240;
  rq.extraction = EXTRACT_GEZ;
  double accuracy[4];
  fractal_seed(seed);
  testing::internal::CaptureStdout();
  EXPECT_EQ(dted_fractal_import(&coverage, &rq, accuracy, 300, 0), 1);
  const std::string printed = testing::internal::GetCapturedStdout();
  if (out) *out = printed;
  std::vector<int16_t> image;
  if (rq.image)
    image.assign(static_cast<int16_t*>(rq.image), static_cast<int16_t*>(rq.image) + 241 * 241);
  iFree(rq.image);
  iFree(rq.first_file);
  return image;
}

}  // namespace

TEST(DtedFractal, RepeatableOnThePostsWithinRangeAndVoidsStayNull) {
  if (!have_gdal()) GTEST_SKIP() << "GDAL is not installed";
  settings = settings_defaults;
  settings.status_lines = 0;
  iGetDir(&startup_dir);
  const dtedw::Disc disc = dtedfix::main_disc();
  const std::string dir = dtedfix::disc_path("main", disc);
  const dtedcheck::Source src = dtedfix::source_of({{dir, disc}});
  for (const dtedw::Cell& cell :
       {disc.cells[3], disc.cells[0]}) {  // n35 e013, then n34 e012 with voids
    const std::string name = dtedw::lon_dir(cell.lon) + "/" + dtedw::lat_name(cell.lat);
    const dtedcheck::Cell* posts = nullptr;
    for (const auto& c : src.cells)
      if (c.path.find(name) != std::string::npos) posts = &c;
    ASSERT_NE(posts, nullptr);
    const std::vector<int16_t> a = fractal(dir, cell.lat, cell.lon, 7);
    ASSERT_EQ(a.size(), 241u * 241u);
    EXPECT_EQ(fractal(dir, cell.lat, cell.lon, 7), a) << name;
    EXPECT_NE(fractal(dir, cell.lat, cell.lon, 8), a) << name;

    // Samples whose interpolation would use a void post: around each one.
    std::set<std::pair<int, int>> near_void;
    for (const auto& [i, j] : cell.voids)
      for (int r = 2 * j - 1; r <= 2 * j + 1; ++r)
        for (int c = 2 * i - 1; c <= 2 * i + 1; ++c)
          if (r >= 0 && c >= 0 && r < 241 && c < 241) near_void.insert({c, r});
    int lo = 32767, hi = -32768;
    for (int16_t v : posts->posts)
      if (v != -32767) lo = std::min<int>(lo, v), hi = std::max<int>(hi, v);
    // The displacement at the one level of a step of 2 is at most 2.66 x
    // 4.5 x (0.84 + 0.71) metres, about 19.
    const int roughness = 20;
    for (int r = 0; r < 241; ++r)
      for (int c = 0; c < 241; ++c) {
        const int16_t v = a[static_cast<size_t>(r) * 241 + c];
        if (near_void.count({c, r})) {
          EXPECT_EQ(v, -32767) << name << " " << c << "," << r;
          continue;
        }
        if (r % 2 == 0 && c % 2 == 0) {
          EXPECT_EQ(v, posts->at(c / 2, 120 - r / 2)) << name << " " << c << "," << r;
        }
        EXPECT_GE(v, lo - roughness) << name << " " << c << "," << r;
        EXPECT_LE(v, hi + roughness) << name << " " << c << "," << r;
      }
  }
}

// A null value that is also an elevation (0, sea level) marks nothing: the
// posts at 0 stay data and the samples around them are filled in as with
// the default null value; only the samples without data hold 0 in place of
// -32767.
TEST(DtedFractal, PostsAtTheNullValueAreData) {
  if (!have_gdal()) GTEST_SKIP() << "GDAL is not installed";
  settings = settings_defaults;
  settings.status_lines = 0;
  iGetDir(&startup_dir);
  const dtedw::Disc disc = dtedfix::main_disc();
  const std::string dir = dtedfix::disc_path("main", disc);
  long sea_level = 0;
  for (const dtedw::Cell& cell : disc.cells) {
    settings.null_value = -32767;
    std::vector<int16_t> expected = fractal(dir, cell.lat, cell.lon, 7);
    ASSERT_EQ(expected.size(), 241u * 241u);
    for (size_t k = 0; k < expected.size(); k += 2) sea_level += expected[k] == 0;
    std::replace(expected.begin(), expected.end(), int16_t{-32767}, int16_t{0});
    settings.null_value = 0;
    EXPECT_TRUE(fractal(dir, cell.lat, cell.lon, 7) == expected) << cell.lat << " " << cell.lon;
  }
  settings.null_value = -32767;
  EXPECT_GT(sea_level, 0) << "the disc holds no sample at sea level";
}

// The steps after the cell walk (stand-ins for the voids, the infill, the
// nulls set back, the cut of the output) take seconds on a large square:
// they run under a progress report of their own, which rises to 100
// percent in small steps.
TEST(DtedFractal, FillStepsReportTheirProgress) {
  if (!have_gdal()) GTEST_SKIP() << "GDAL is not installed";
  settings = settings_defaults;
  settings.status_lines = 1;
  iGetDir(&startup_dir);
  std::string out;
  ASSERT_EQ(fractal(dtedfix::disc_path("main", dtedfix::main_disc()), 34, 12, 7, &out).size(),
            241u * 241u);
  const std::string start = "DTED Area Import, Start Time";
  ASSERT_EQ(testutil::occurrences(out, start), 2) << out;
  std::vector<long> reported;
  const std::string fill = out.substr(out.rfind(start));
  for (size_t at = fill.find(" Percent Complete"); at != std::string::npos;
       at = fill.find(" Percent Complete", at + 1)) {
    size_t first = at;
    while (first > 0 && std::isdigit(static_cast<unsigned char>(fill[first - 1]))) --first;
    reported.push_back(std::stol(fill.substr(first, at - first)));
  }
  ASSERT_GE(reported.size(), 50u) << fill;
  EXPECT_EQ(reported.front(), 0);
  EXPECT_EQ(reported.back(), 100);
  for (size_t k = 1; k < reported.size(); ++k) {
    EXPECT_GE(reported[k], reported[k - 1]);
    EXPECT_LE(reported[k], reported[k - 1] + 2);
  }
}

// ostrandc chooses the fractal import for an output at least twice as fine
// as the posts unless bilinear (-intt 2) is asked for; the posts stay.
TEST(DtedFractal, ChosenByOstrandcForFineOutputs) {
  if (!have_gdal()) GTEST_SKIP() << "GDAL is not installed";
  const dtedw::Disc disc = dtedfix::main_disc();
  const std::string dir = dtedfix::disc_path("main", disc);
  const dtedcheck::Source src = dtedfix::source_of({{dir, disc}});
  std::vector<placement::Raster> grids;
  for (const char* intt : {"2", "4"}) {
    const std::string work = testutil::make_temp_dir("dted_fractal");
    std::string out;
    ASSERT_EQ(testutil::run_ostrandc_line(
                  work,
                  std::string("-nostatus -datt DTED -extt 2 -parm 35 36 13 14 2 -intt ") + intt +
                      " -outt 5 -o o.tif -cd " + testutil::shell_quote(dir),
                  &out),
              0)
        << out;
    grids.emplace_back();
    std::string error;
    ASSERT_TRUE(placement::read_raster(work + "/o.tif", &grids.back(), &error)) << error;
  }
  const placement::Report bilinear = dtedcheck::check(grids[0], src, -32767);
  const placement::Report fractal = dtedcheck::check(grids[1], src, -32767);
  EXPECT_TRUE(bilinear.ok()) << bilinear.describe();
  EXPECT_GT(fractal.wrong, 1000);  // displaced between the posts
  long on_posts_differ = 0;
  for (int t = 0; t < 241; t += 2)
    for (int c = 0; c < 241; c += 2)
      on_posts_differ += grids[1].at(0, c, t) != grids[0].at(0, c, t);
  EXPECT_EQ(on_posts_differ, 0);
}

// ostrandc with "-intt 4" runs the fractal import when the output is at
// least twice as fine as the posts, decided on the zoom as given (GEZ) or
// on the spacings (GEIE) within rounding: 34.7-35.3 N at zoom 2 gives a
// ratio of 1.999..., GEIE 145 x 145 over it 1.999... across, and both run
// the fractal import. Its size limit holds for its square of posts (129 x
// 129 here), not for the finer square it fills in (513 x 513). Its corner
// report tells about the output's corners, not those of its coarse grid,
// which reaches past the disc: the whole disc reports nothing missing.
TEST(DtedFractal, ChoiceLimitAndCornerReportFollowTheOutput) {
  if (!have_gdal()) GTEST_SKIP() << "GDAL is not installed";
  const dtedw::Disc disc = dtedfix::main_disc();
  const std::string dir = dtedfix::disc_path("main", disc);
  const dtedcheck::Source src = dtedfix::source_of({{dir, disc}});
  const struct {
    const char* words;
    bool fractal;
  } cases[] = {
      {"-extt 2 -parm 34.7 35.3 12.7 13.3 2", true},
      {"-extt 2 -parm 34.7 35.3 12.7 13.3 1.99", false},
      {"-extt 3 -parm 34.7 35.3 12.7 13.3 145 145", true},
      {"-extt 3 -parm 34.7 35.3 12.7 13.3 144 144", false},  // 143 / 72 samples a post
      {"-extt 2 -parm 34.7 35.3 12.7 13.3 4 -govsize 100000", true},
      {"-extt 2 -parm 34 36 12 14 2", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words);
    const std::string work = testutil::make_temp_dir("dted_fractal");
    std::string out;
    const int status = testutil::run_ostrandc_line(
        work,
        std::string("-nostatus -datt DTED -intt 4 -outt 5 ") + c.words + " -o o.tif -cd " +
            testutil::shell_quote(dir) + " END_OF_INPUT",
        &out);
    EXPECT_EQ(status, 0) << out;
    if (status != 0) continue;
    EXPECT_EQ(out.find("Not all corners have been found"), std::string::npos) << out;
    placement::Raster g;
    std::string error;
    ASSERT_TRUE(placement::read_raster(work + "/o.tif", &g, &error)) << error;
    const placement::Report r = dtedcheck::check(g, src, -32767);
    if (c.fractal) {
      EXPECT_GT(r.wrong, 100) << "bilinear where the fractal import was due";
    } else {
      EXPECT_TRUE(r.ok()) << r.describe();
    }
  }
}

// Under an address-space limit (ulimit -v) the fractal import's memory
// check counts the most it holds at once. On two level-1 cells an output of
// 8193 x 8193 samples is cut from a square of as many (134 MB) whose coarse
// grid of 4097 x 4097 samples takes 201 MB with what filling its voids
// takes; those are freed before the 134 MB output is allocated, so 336 MB
// are held at once, where the three add up to 470 MB. A limit 16 MiB above
// that peak writes the output; 16 MiB below it refuses it with the figures
// (in MB, which show the difference), and does not abort. The limits count from what the program maps before
// the import: the least limit under which a small import completes.
TEST(DtedFractal, TheMemoryCheckCountsWhatIsHeldAtOnce) {
  if (!have_gdal()) GTEST_SKIP() << "GDAL is not installed";
  dtedw::Disc disc;
  disc.level = 1;
  disc.cells = {{34, 11, {}}, {34, 12, {}}};
  const std::string dir = dtedfix::disc_path("level1_pair", disc);
  const std::string work = testutil::make_temp_dir("fractal_limit");
  const auto q = testutil::shell_quote;
  // AddressSanitizer's quarantine would keep the freed grids mapped.
  auto run = [&](long long limit_kib, const char* area, std::string* out) {
    return testutil::run_command(
        "cd " + q(work) + " && rm -f o.tif && ulimit -v " + std::to_string(limit_kib) +
            " && ASAN_OPTIONS=quarantine_size_mb=0:detect_leaks=0 " +
            q(testutil::built_program("ostrandc")) +
            " -nostatus -datt DTED -extt 3 -intt 1 -outt 5 -o o.tif -parm " + area + " -cd " +
            q(dir),
        out, true);
  };
  std::string out;
  const std::string status = testutil::read_file("/proc/self/status");
  const long long mapped_kib = std::atoll(status.c_str() + status.find("VmSize:") + 7);
  long long fails = std::max(1024LL, mapped_kib - 512 * 1024), completes = mapped_kib + 512 * 1024;
  ASSERT_EQ(run(completes, "34 34.1 11 11.1 481 481", &out), 0) << out;
  while (completes - fails > 1024) {
    const long long limit = (fails + completes) / 2;
    if (run(limit, "34 34.1 11 11.1 481 481", &out) == 0)
      completes = limit;
    else
      fails = limit;
  }
  const long long peak_kib = (8193LL * 8193 * 2 + 4097LL * 4097 * 12) / 1024;
  const char* large = "34 35 11 13 8193 8193";
  EXPECT_EQ(run(completes + peak_kib + 16 * 1024, large, &out), 0) << out;
  EXPECT_TRUE(testutil::file_exists(work + "/o.tif"));
  EXPECT_EQ(run(completes + peak_kib - 16 * 1024, large, &out), 1) << out;
  // The figures in MB, where tenths of a GB would read 0.3 GB needed, more
  // than the 0.3 GB available.
  const std::string refusal =
      "An output of 8193 x 8193 pixels needs 335.7 MB of memory at once (134.3 MB for the fractal "
      "import's working grid of 8193 x 8193 samples, held first with 201.4 MB for the coarse grid "
      "of 4097 x 4097 samples and the filling of its voids, then with the output's 134.3 MB), "
      "more than the ";
  const size_t at = out.find(refusal);
  ASSERT_NE(at, std::string::npos) << out;
  char* unit = nullptr;
  const double available = std::strtod(out.c_str() + at + refusal.size(), &unit);
  EXPECT_EQ(std::string(unit).rfind(" MB available: ", 0), 0u) << out;
  EXPECT_GT(available, 300.0) << out;
  EXPECT_LT(available, 335.7) << out;
  EXPECT_FALSE(testutil::file_exists(work + "/o.tif"));
}

// A sea fill that gets no DBDBV set (no input left) fails the area import,
// and the image is not kept.
TEST(DtedAreaImport, FailedSeaFillFreesTheImage) {
  if (!have_gdal()) GTEST_SKIP() << "GDAL is not installed";
  settings = settings_defaults;
  settings.status_lines = 0;
  settings.add_dbdbv = 1;
  settings.cd_list = nullptr;
  iGetDir(&startup_dir);
  const std::string dir = dtedfix::disc_path("main", dtedfix::main_disc());
  FILE_SPEC* root = static_cast<FILE_SPEC*>(iAlloc(sizeof(FILE_SPEC)));
  std::snprintf(root->dir.path, sizeof root->dir.path, "%s", dir.c_str());
  dted_bounds coverage;
  ASSERT_EQ(dted_coverage(root, &coverage), 1);
  import_request rq{};
  rq.first_file = root;
  rq.south = 34.5;
  rq.north = 35.5;
  rq.west = 12.5;
  rq.east = 13.5;
  rq.size_x = rq.size_y = 121;
  rq.spacing_x = rq.spacing_y = 1.0 / 120;
  double accuracy[4];
  testing::internal::CaptureStdout();
  EXPECT_EQ(dted_area_import(&coverage, &rq, accuracy, 0), 0);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("No more input names"), std::string::npos);
  EXPECT_EQ(rq.image, nullptr);
  settings = settings_defaults;
  iFree(rq.first_file);
}
