// Throughput of the CADRG area import: a large window of a writer-made
// disc (3 x 3 VQ frames or more) imported by ostrandc at zoom 1, nearest,
// as an 8-bit indexed TIFF and as a 24-bit PNM, next to gdal_translate
// cutting the same window from the RPFTOC subdataset of the same A.TOC.
//
//   rpf_import_bench [SIZE]     (SIZE x SIZE output pixels, default 4096)
//
// Reports output pixels per second of each run (wall clock, whole program
// including reading the table of contents and writing the file), and
// whether each output holds GDAL's pixels.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/bench_util.h"
#include "support/arc_import_check.h"
#include "support/gdal_oracle.h"
#include "support/rpf_writer.h"
#include "support/testutil.h"

int main(int argc, char** argv) {
  const int size = argc > 1 ? std::atoi(argv[1]) : 4096;
  if (size < 2 || size > 30000) {
    std::fprintf(stderr, "usage: rpf_import_bench [SIZE]\n");
    return 2;
  }
  // Frames enough for the window and a margin of 200 pixels on every side.
  const int margin = 200;
  const int frames = (size + 2 * margin + rpfw::kFrameEdge - 1) / rpfw::kFrameEdge;
  const std::string dir = testutil::make_temp_dir("rpf_bench");
  const rpfw::Toc toc = rpfw::sample_toc(rpfw::Product::CADRG, frames, frames);
  std::printf("writing a disc of %d x %d CADRG frames...\n", frames, frames);
  std::fflush(stdout);
  if (!rpfw::write_disc(dir + "/disc", toc)) {
    std::fprintf(stderr, "cannot write the disc\n");
    return 1;
  }
  // A GEIE window at zoom 1: output pixel (c, t) is mosaic pixel
  // (margin + c, margin + t).
  const rpfw::Rect& r = toc.rects[0];
  const double w = r.nw_lon + margin * r.interval_h, n = r.nw_lat - margin * r.interval_v;
  const std::string parm = arcimp::num(n - (size - 1) * r.interval_v) + " " + arcimp::num(n) + " " +
                           arcimp::num(w) + " " + arcimp::num(w + (size - 1) * r.interval_h) + " " +
                           std::to_string(size) + " " + std::to_string(size);
  const std::string cd = "cd " + testutil::shell_quote(dir) + " && ";
  const std::string ostrandc = testutil::shell_quote(testutil::built_program("ostrandc"));
  const double pixels = static_cast<double>(size) * size;
  std::printf("%-40s %10s %14s\n", "run", "seconds", "pixels/second");
  bool all_ok = true;
  const struct {
    const char* label;
    const char* args;
  } runs[] = {{"ostrandc nearest 8-bit TIFF", "-outt 4 -imgo 2 -o out8.tif"},
              {"ostrandc nearest 24-bit PNM", "-outt 7 -imgo 1 -o out24.pnm"}};
  for (const auto& k : runs) {
    bool ok;
    const double s =
        bench::seconds_of(cd + ostrandc + " -nostatus -datt CADRG -extt 3 -parm " + parm +
                              " -intt 1 -rpfScale 1:500K " + k.args + " -cd disc",
                          &ok);
    all_ok = all_ok && ok;
    std::printf("%-40s %10.3f %14.0f\n", k.label, s, pixels / s);
  }
  const std::string sub = testutil::have_tool("gdal_translate")
                              ? rpfw::gdal_subdataset(dir + "/disc/RPF/A.TOC", "CADRG_")
                              : "";
  if (!sub.empty()) {
    const std::string win = " -srcwin " + std::to_string(margin) + " " + std::to_string(margin) +
                            " " + std::to_string(size) + " " + std::to_string(size) + " " +
                            testutil::shell_quote(sub);
    bool ok;
    double s = bench::seconds_of(cd + "gdal_translate -q" + win + " ref8.tif", &ok);
    all_ok = all_ok && ok;
    std::printf("%-40s %10.3f %14.0f\n", "gdal_translate -srcwin 8-bit TIFF", s, pixels / s);
    s = bench::seconds_of(cd + "gdal_translate -q -of PNM -expand rgb" + win + " ref24.ppm", &ok);
    all_ok = all_ok && ok;
    std::printf("%-40s %10.3f %14.0f\n", "gdal_translate -srcwin 24-bit PNM", s, pixels / s);
    std::string out;
    const bool same8 = gdal_oracle::run({"same", dir + "/out8.tif", dir + "/ref8.tif"}, &out) == 0;
    const bool same24 = testutil::run_command(cd + "cmp -s out24.pnm ref24.ppm", &out) == 0;
    std::printf("8-bit output %s GDAL's window\n", same8 ? "equals" : "DIFFERS FROM");
    std::printf("24-bit output %s GDAL's window\n", same24 ? "equals" : "DIFFERS FROM");
    all_ok = all_ok && same8 && same24;
  } else {
    std::printf("gdal_translate or GDAL's RPFTOC reading not available\n");
  }
  testutil::run_command("rm -rf " + testutil::shell_quote(dir), nullptr);
  return all_ok ? 0 : 1;
}
