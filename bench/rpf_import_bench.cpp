// Throughput and page faults of the RPF and CAC area imports: a large
// window of writer-made discs (CADRG and CIB, 3 x 3 VQ frames or more, and
// one CAC product area) imported by ostrandc at zoom 1, nearest, next to
// gdal_translate cutting the same CADRG window from the RPFTOC subdataset of
// the same A.TOC.
//
//   rpf_import_bench [SIZE [OSTRANDC]]   (SIZE x SIZE output pixels, default
//                                         4096; OSTRANDC: another build's
//                                         program to measure, e.g. an older one)
//
// Reports for each run the wall-clock seconds (whole program including
// reading the table of contents and writing the file), output pixels per
// second and the minor page faults (/usr/bin/time's %R; an output page
// should fault once), and whether each CADRG output holds GDAL's pixels.
// Set OSTRAND_TEST_TMP to a memory file system (/dev/shm) to keep the disc
// out of the measure.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/bench_util.h"
#include "support/arc_import_check.h"
#include "support/cac_writer.h"
#include "support/gdal_oracle.h"
#include "support/rpf_writer.h"
#include "support/testutil.h"

namespace {

// Seconds and minor page faults of one command run by /usr/bin/time in
// `dir`; faults -1 when /usr/bin/time cannot be run. *ok tells whether the
// command exited 0.
double measured(const std::string& dir, const std::string& cmd, long* faults, bool* ok) {
  const std::string times = dir + "/time.txt";
  std::remove(times.c_str());
  const bool timed = testutil::have_tool("/usr/bin/time");
  const double s = bench::seconds_of(
      "cd " + testutil::shell_quote(dir) + " && " +
          (timed ? "/usr/bin/time -f '%e %R' -o " + testutil::shell_quote(times) + " " : "") + cmd,
      ok);
  *faults = -1;
  double elapsed = 0;
  if (timed) {
    const std::string text = testutil::read_file(times);
    if (std::sscanf(text.c_str(), "%lf %ld", &elapsed, faults) != 2) *faults = -1;
  }
  return s;
}

void report(const char* label, double seconds, double pixels, long faults) {
  std::printf("%-40s %10.3f %14.0f %12ld\n", label, seconds, pixels / seconds, faults);
}

}  // namespace

int main(int argc, char** argv) {
  const int size = argc > 1 ? std::atoi(argv[1]) : 4096;
  if (size < 2 || size > 30000) {
    std::fprintf(stderr, "usage: rpf_import_bench [SIZE [OSTRANDC]]\n");
    return 2;
  }
  const std::string ostrandc =
      testutil::shell_quote(argc > 2 ? argv[2] : testutil::built_program("ostrandc"));
  // Frames enough for the window and a margin of 200 pixels on every side.
  const int margin = 200;
  const int frames = (size + 2 * margin + rpfw::kFrameEdge - 1) / rpfw::kFrameEdge;
  const std::string dir = testutil::make_temp_dir("rpf_bench");
  const rpfw::Toc toc = rpfw::sample_toc(rpfw::Product::CADRG, frames, frames);
  std::printf("writing discs of %d x %d CADRG and CIB frames and a CAC disc...\n", frames, frames);
  std::fflush(stdout);
  // CAC: one product area of the window and the margin, scale digit 3, zone 2.
  const double lat_px = 180.0 / (4 * 195) / 256, lon_px = 180.0 / (4 * 190) / 256;
  cacw::Disc cac;
  cacw::ProductArea pa;
  pa.name = "PA000001";
  pa.bounds.south = 0.1;
  pa.bounds.north = 0.1 + (size + 2 * margin) * lat_px;
  pa.bounds.west = 0.1;
  pa.bounds.east = 0.1 + (size + 2 * margin) * lon_px;
  cac.pas = {pa};
  std::string error;
  if (!rpfw::write_disc(dir + "/disc", toc) ||
      !rpfw::write_disc(dir + "/cib", rpfw::sample_toc(rpfw::Product::CIB, frames, frames)) ||
      !cacw::write_disc(dir + "/cac", cac, &error)) {
    std::fprintf(stderr, "cannot write the discs %s\n", error.c_str());
    return 1;
  }
  // A GEIE window at zoom 1: output pixel (c, t) is mosaic pixel
  // (margin + c, margin + t).
  const rpfw::Rect& r = toc.rects[0];
  const double w = r.nw_lon + margin * r.interval_h, n = r.nw_lat - margin * r.interval_v;
  const std::string parm = arcimp::num(n - (size - 1) * r.interval_v) + " " + arcimp::num(n) + " " +
                           arcimp::num(w) + " " + arcimp::num(w + (size - 1) * r.interval_h) + " " +
                           std::to_string(size) + " " + std::to_string(size);
  const double cw = pa.bounds.west + margin * lon_px, cn = pa.bounds.north - margin * lat_px;
  const std::string cac_parm = arcimp::num(cn - (size - 1) * lat_px) + " " + arcimp::num(cn) + " " +
                               arcimp::num(cw) + " " + arcimp::num(cw + (size - 1) * lon_px) + " " +
                               std::to_string(size) + " " + std::to_string(size);
  const double pixels = static_cast<double>(size) * size;
  std::printf("%-40s %10s %14s %12s\n", "run", "seconds", "pixels/second", "page faults");
  bool all_ok = true;
  const std::string rpf = " -nostatus -extt 3 -parm " + parm + " -intt 1 ";
  const struct {
    const char* label;
    std::string args;
  } runs[] = {
      {"ostrandc CADRG nearest 8-bit TIFF",
       "-datt CADRG" + rpf + "-rpfScale 1:500K -outt 4 -imgo 2 -o out8.tif -cd disc"},
      {"ostrandc CADRG nearest 24-bit PNM",
       "-datt CADRG" + rpf + "-rpfScale 1:500K -outt 7 -imgo 1 -o out24.pnm -cd disc"},
      {"ostrandc CIB nearest 8-bit PNM", "-datt CIB" + rpf + "-outt 7 -imgo 2 -o cib.pnm -cd cib"},
      {"ostrandc CAC nearest 24-bit PNM", "-datt CAC -nostatus -extt 3 -parm " + cac_parm +
                                              " -intt 1 -outt 7 -imgo 1 -o cac.pnm -cd cac"},
  };
  for (const auto& k : runs) {
    bool ok;
    long faults;
    const double s = measured(dir, ostrandc + " " + k.args, &faults, &ok);
    all_ok = all_ok && ok;
    report(k.label, s, pixels, faults);
  }
  const std::string sub = testutil::have_tool("gdal_translate")
                              ? rpfw::gdal_subdataset(dir + "/disc/RPF/A.TOC", "CADRG_")
                              : "";
  if (!sub.empty()) {
    const std::string win = " -srcwin " + std::to_string(margin) + " " + std::to_string(margin) +
                            " " + std::to_string(size) + " " + std::to_string(size) + " " +
                            testutil::shell_quote(sub);
    bool ok;
    long faults;
    double s = measured(dir, "gdal_translate -q" + win + " ref8.tif", &faults, &ok);
    all_ok = all_ok && ok;
    report("gdal_translate -srcwin 8-bit TIFF", s, pixels, faults);
    s = measured(dir, "gdal_translate -q -of PNM -expand rgb" + win + " ref24.ppm", &faults, &ok);
    all_ok = all_ok && ok;
    report("gdal_translate -srcwin 24-bit PNM", s, pixels, faults);
    std::string out;
    const bool same8 = gdal_oracle::run({"same", dir + "/out8.tif", dir + "/ref8.tif"}, &out) == 0;
    const bool same24 =
        testutil::run_command("cmp -s " + testutil::shell_quote(dir + "/out24.pnm") + " " +
                                  testutil::shell_quote(dir + "/ref24.ppm"),
                              &out) == 0;
    std::printf("8-bit output %s GDAL's window\n", same8 ? "equals" : "DIFFERS FROM");
    std::printf("24-bit output %s GDAL's window\n", same24 ? "equals" : "DIFFERS FROM");
    all_ok = all_ok && same8 && same24;
  } else {
    std::printf("gdal_translate or GDAL's RPFTOC reading not available\n");
  }
  testutil::run_command("rm -rf " + testutil::shell_quote(dir), nullptr);
  return all_ok ? 0 : 1;
}
