// Throughput of the bilinear DTED import: a 2 x 2 degree area of level-1
// cells (GDAL-written, 1201 x 1201 posts each) imported at zoom 1 by
// ostrandc into a GeoTIFF of 2401 x 2401 samples, next to gdalwarp -r
// bilinear of the same four cells onto the same grid.
//
//   dted_import_bench [RUNS]     (each timing is the best of RUNS, default 3)
//
// Reports the seconds of each (wall clock, whole program including reading
// the cells and writing the file) and how many samples of the two outputs
// differ by more than 1 metre.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/dted_disc_writer.h"
#include "support/placement.h"
#include "support/testutil.h"

namespace {

double best_seconds(const std::string& cmd, int runs, bool* ok) {
  double best = 1e30;
  *ok = true;
  for (int k = 0; k < runs && *ok; ++k) {
    const auto start = std::chrono::steady_clock::now();
    std::string out;
    *ok = testutil::run_command(cmd, &out, true) == 0;
    if (!*ok) std::fprintf(stderr, "failed: %s\n%s\n", cmd.c_str(), out.c_str());
    best = std::min(
        best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 3;
  if (runs < 1 || runs > 100) {
    std::fprintf(stderr, "usage: dted_import_bench [RUNS]\n");
    return 2;
  }
  if (!testutil::have_tool("gdalwarp")) {
    std::fprintf(stderr, "gdalwarp is not installed\n");
    return 1;
  }
  const std::string dir = testutil::make_temp_dir("dted_bench");
  dtedw::Disc disc;
  disc.level = 1;
  disc.cells = {{34, 12, {}}, {35, 12, {}}, {34, 13, {}}, {35, 13, {}}};
  std::string error;
  std::printf("writing four level-1 cells...\n");
  std::fflush(stdout);
  if (!dtedw::write_disc(dir + "/disc", disc, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  const std::string cd = "cd " + testutil::shell_quote(dir) + " && ";
  const double samples = 2401.0 * 2401.0;
  std::printf("%-36s %10s %16s\n", "run", "seconds", "samples/second");
  bool ok_ours, ok_gdal;
  const double ours = best_seconds(
      cd + testutil::shell_quote(testutil::built_program("ostrandc")) +
          " -nostatus -datt DTED -extt 2 -parm 34 36 12 14 1 -intt 2 -outt 5 -o ours.tif -cd disc",
      runs, &ok_ours);
  std::printf("%-36s %10.3f %16.0f\n", "ostrandc GEZ zoom 1, bilinear", ours, samples / ours);
  // The same grid: posts at the pixel centres, so its outer corners lie
  // half a post (1/2400 degree) beyond the area.
  const double half = 0.5 / 1200;
  std::string cells;
  for (const dtedw::Cell& c : disc.cells) cells += " disc/" + dtedw::cell_path(disc, c);
  char extent[160];
  std::snprintf(extent, sizeof extent, "-te %.12f %.12f %.12f %.12f", 12 - half, 34 - half,
                14 + half, 36 + half);
  const double gdal = best_seconds(cd + "gdalwarp -q -overwrite -r bilinear " + extent +
                                       " -ts 2401 2401 -ot Int16 -of GTiff" + cells + " gdal.tif",
                                   runs, &ok_gdal);
  std::printf("%-36s %10.3f %16.0f\n", "gdalwarp -r bilinear", gdal, samples / gdal);
  if (ok_ours && ok_gdal) {
    placement::Raster a, b;
    std::string error;
    long differ = 0;
    if (placement::read_raster(dir + "/ours.tif", &a, &error) &&
        placement::read_raster(dir + "/gdal.tif", &b, &error) && a.values.size() == b.values.size())
      for (size_t k = 0; k < a.values.size(); ++k)
        differ += std::abs(a.values[k] - b.values[k]) > 1;
    else
      differ = -1;
    std::printf("samples differing by more than 1 m: %ld of %.0f\n", differ, samples);
  }
  testutil::run_command("rm -rf " + testutil::shell_quote(dir), nullptr);
  return ok_ours && ok_gdal ? 0 : 1;
}
