// Throughput of the ADRG area import: a large window of a writer-made disc
// imported by ostrandc into PNM (24-bit; nearest neighbour and bilinear),
// next to gdal_translate cutting the same window from the same files.
//
//   adrg_import_bench [SIZE]     (SIZE x SIZE output pixels, default 4096)
//
// Reports output pixels per second of each run (wall clock, whole program
// including reading the headers and writing the file).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/bench_util.h"
#include "support/adrg_disc_writer.h"
#include "support/arc_import_check.h"
#include "support/testutil.h"

int main(int argc, char** argv) {
  const int size = argc > 1 ? std::atoi(argv[1]) : 4096;
  if (size < 2 || size > 30000) {
    std::fprintf(stderr, "usage: adrg_import_bench [SIZE]\n");
    return 2;
  }
  const std::string dir = testutil::make_temp_dir("adrg_bench");
  // One data set at 1:1 000 000 in zone 1, large enough for the window plus
  // a margin of 100 pixels on every side.
  adrgw::Disc disc;
  disc.scale = 1000000;
  adrgw::DataSet ds;
  ds.name = "BENCHA01";
  ds.west = 10;
  ds.north = 30;
  const int32_t arv = adrgw::zone_arv(1, disc.scale), brv = adrgw::zone_brv(disc.scale);
  ds.east = ds.west + (size + 300) * 360.0 / arv;
  ds.south = ds.north - (size + 300) * 360.0 / brv;
  adrgw::Image img;
  img.zone = 1;
  ds.images = {img};
  disc.sets = {ds};
  std::string error;
  std::printf("writing a %d x %d pixel disc...\n", size + 300, size + 300);
  std::fflush(stdout);
  if (!adrgw::write_disc(dir + "/disc", disc, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  const adrgw::Layout l = adrgw::image_layout(disc, 0, 0);
  const double dx = 360.0 / l.arv, dy = 360.0 / l.brv;
  const int col = 100, row = 100;
  const std::string parm = arcimp::num(l.origin_lat - (row + size - 1) * dy) + " " +
                           arcimp::num(l.origin_lat - row * dy) + " " +
                           arcimp::num(l.origin_lon + col * dx) + " " +
                           arcimp::num(l.origin_lon + (col + size - 1) * dx) + " " +
                           std::to_string(size) + " " + std::to_string(size);
  const std::string cd = "cd " + testutil::shell_quote(dir) + " && ";
  const double pixels = static_cast<double>(size) * size;
  std::printf("%-40s %10s %14s\n", "run", "seconds", "pixels/second");
  bool all_ok = true;
  for (int intt : {1, 2}) {
    bool ok;
    double s = bench::seconds_of(cd + testutil::shell_quote(testutil::built_program("ostrandc")) +
                                     " -nostatus -datt ADRG -extt 3 -parm " + parm + " -intt " +
                                     std::to_string(intt) + " -outt 7 -imgo 1 -o out" +
                                     std::to_string(intt) + ".pnm -cd disc",
                                 &ok);
    all_ok = all_ok && ok;
    std::printf("%-40s %10.3f %14.0f\n", intt == 1 ? "ostrandc nearest" : "ostrandc bilinear", s,
                pixels / s);
  }
  if (testutil::have_tool("gdal_translate")) {
    bool ok;
    double s = bench::seconds_of(cd + "gdal_translate -q -of PNM -srcwin " + std::to_string(col) +
                                     " " + std::to_string(row) + " " + std::to_string(size) + " " +
                                     std::to_string(size) + " disc/BENCHA01/" +
                                     l.file.substr(0, 8) + ".GEN ref.ppm",
                                 &ok);
    all_ok = all_ok && ok;
    std::printf("%-40s %10.3f %14.0f\n", "gdal_translate -srcwin", s, pixels / s);
    std::string out;
    for (int intt : {1, 2}) {
      const bool same = testutil::run_command(
                            cd + "cmp -s out" + std::to_string(intt) + ".pnm ref.ppm", &out) == 0;
      std::printf("%s output %s GDAL's window\n", intt == 1 ? "nearest" : "bilinear",
                  same ? "equals" : "DIFFERS FROM");
    }
  } else {
    std::printf("gdal_translate not installed\n");
  }
  testutil::run_command("rm -rf " + testutil::shell_quote(dir), nullptr);
  return all_ok ? 0 : 1;
}
