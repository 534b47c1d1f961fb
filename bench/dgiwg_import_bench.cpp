// Throughput of the ASRP area import: a large window of a writer-made disc
// imported by ostrandc into PNM, next to gdal_translate cutting the same
// window from the same files (GDAL's SRP driver, expanded to RGB).
//
//   dgiwg_import_bench [SIZE [PROGRAM ...]]
//
// SIZE x SIZE output pixels (default 4096). Each PROGRAM (an ostrandc of
// another build, to compare with) runs as well, the runs taking turns, 5
// each; each program's median time is shown with its runs' minor faults.
//
// Reports output pixels per second of each run (wall clock, whole program
// including reading the headers and writing the file) and its minor page
// faults (those of the finished child processes, the shell's few included),
// and whether the two windows hold the same pixels. A fresh output buffer
// faults once per page when every page is first written rather than read.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "support/dgiwg_disc_writer.h"
#include "support/testutil.h"

namespace {

std::string num(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.15g", value);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  const int size = argc > 1 ? std::atoi(argv[1]) : 4096;
  if (size < 2 || size > 30000) {
    std::fprintf(stderr, "usage: dgiwg_import_bench [SIZE [PROGRAM ...]]\n");
    return 2;
  }
  std::vector<std::string> programs = {testutil::built_program("ostrandc")};
  for (int k = 2; k < argc; ++k) programs.push_back(argv[k]);
  const std::string dir = testutil::make_temp_dir("dgiwg_bench");
  // One image of raw tiles, large enough for the window plus a margin of
  // 100 pixels on every side.
  dgiwgw::Disc disc = dgiwgw::sample_disc(dgiwgw::Product::ASRP);
  dgiwgw::Image& img = disc.sets[0].images[0];
  img.tile_rows = img.tile_cols = (size + 300 + 127) / 128;
  std::string error;
  std::printf("writing a %d x %d pixel disc...\n", img.tile_cols * 128, img.tile_rows * 128);
  std::fflush(stdout);
  if (!dgiwgw::write_disc(dir + "/disc", disc, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  const dgiwgw::Layout l = dgiwgw::image_layout(disc, 0, 0);
  const double dx = 360.0 / l.arv, dy = 360.0 / l.brv;
  const int col = 100, row = 100;
  // A window whose output pixel (c, r) is source pixel (col + c, row + r).
  const std::string parm = num(l.pso - (row + size - 1) * dy) + " " + num(l.pso - row * dy) + " " +
                           num(l.lso + col * dx) + " " + num(l.lso + (col + size - 1) * dx) + " " +
                           std::to_string(size) + " " + std::to_string(size);
  const std::string cd = "cd " + testutil::shell_quote(dir) + " && ";
  const std::string data = "disc/" + l.dir + "/";
  const double pixels = static_cast<double>(size) * size;
  std::printf("%-40s %10s %14s %12s\n", "run", "seconds", "pixels/second", "minor faults");
  bool ok = false, all_ok = true;
  constexpr int kRuns = 5;
  std::vector<std::vector<double>> seconds(programs.size());
  std::vector<std::vector<long>> minor(programs.size());
  for (int run = 0; run < kRuns; ++run)
    for (size_t p = 0; p < programs.size(); ++p) {
      const bench::measured_run m = bench::run_measured(
          cd + testutil::shell_quote(programs[p]) + " -nostatus -datt ASRP -extt 3 -parm " + parm +
              " -intt 1 -outt 7 -o out" + std::to_string(p) + ".pnm -cd " +
              testutil::shell_quote(dir + "/disc/" + dgiwgw::thf_name(disc)),
          &ok);
      seconds[p].push_back(m.seconds);
      minor[p].push_back(m.faults);
      all_ok = all_ok && ok;
    }
  for (size_t p = 0; p < programs.size(); ++p) {
    const double median = bench::median(seconds[p]);
    std::printf("%-40s %10.3f %14.0f %12ld\n", p == 0 ? "ostrandc" : programs[p].c_str(), median,
                pixels / median, bench::median(minor[p]));
  }
  testutil::run_command(cd + "mv out0.pnm out.pnm", nullptr);
  if (testutil::have_tool("gdal_translate")) {
    const std::string srp =
        "SRP:" + data + dgiwgw::data_set_stem(disc, 0) + ".GEN," + data + l.file;
    const bench::measured_run m = bench::run_measured(
        cd + "gdal_translate -q -expand rgb -of PNM -srcwin " + std::to_string(col) + " " +
            std::to_string(row) + " " + std::to_string(size) + " " + std::to_string(size) + " " +
            testutil::shell_quote(srp) + " ref.ppm",
        &ok);
    all_ok = all_ok && ok;
    std::printf("%-40s %10.3f %14.0f %12ld\n", "gdal_translate -srcwin", m.seconds,
                pixels / m.seconds, m.faults);
    std::string out;
    const bool same =
        testutil::run_command(
            cd + "gdal_translate -q -expand rgb -of PNM out.pnm out_rgb.ppm 2>/dev/null"
                 " || cp out.pnm out_rgb.ppm; cmp -s out_rgb.ppm ref.ppm",
            &out) == 0;
    std::printf("output %s GDAL's window\n", same ? "equals" : "DIFFERS FROM");
  } else {
    std::printf("gdal_translate not installed\n");
  }
  testutil::run_command("rm -rf " + testutil::shell_quote(dir), nullptr);
  return all_ok ? 0 : 1;
}
