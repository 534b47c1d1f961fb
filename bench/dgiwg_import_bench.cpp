// Throughput of the ASRP area import: a large window of a writer-made disc
// imported by ostrandc into PNM, next to gdal_translate cutting the same
// window from the same files (GDAL's SRP driver, expanded to RGB).
//
//   dgiwg_import_bench [SIZE]     (SIZE x SIZE output pixels, default 4096)
//
// Reports output pixels per second of each run (wall clock, whole program
// including reading the headers and writing the file), and whether the two
// windows hold the same pixels.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/dgiwg_disc_writer.h"
#include "support/testutil.h"

namespace {

double seconds_of(const std::string& cmd, bool* ok) {
  auto start = std::chrono::steady_clock::now();
  std::string out;
  *ok = testutil::run_command(cmd, &out, true) == 0;
  if (!*ok) std::fprintf(stderr, "failed: %s\n%s\n", cmd.c_str(), out.c_str());
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string num(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.15g", value);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  const int size = argc > 1 ? std::atoi(argv[1]) : 4096;
  if (size < 2 || size > 30000) {
    std::fprintf(stderr, "usage: dgiwg_import_bench [SIZE]\n");
    return 2;
  }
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
  std::printf("%-40s %10s %14s\n", "run", "seconds", "pixels/second");
  bool ok = false;
  const double ours = seconds_of(cd + testutil::shell_quote(testutil::built_program("ostrandc")) +
                                     " -nostatus -datt ASRP -extt 3 -parm " + parm +
                                     " -intt 1 -outt 7 -o out.pnm -cd " +
                                     testutil::shell_quote(dir + "/disc/" + dgiwgw::thf_name(disc)),
                                 &ok);
  bool all_ok = ok;
  std::printf("%-40s %10.3f %14.0f\n", "ostrandc", ours, pixels / ours);
  if (testutil::have_tool("gdal_translate")) {
    const std::string srp =
        "SRP:" + data + dgiwgw::data_set_stem(disc, 0) + ".GEN," + data + l.file;
    const double s =
        seconds_of(cd + "gdal_translate -q -expand rgb -of PNM -srcwin " + std::to_string(col) +
                       " " + std::to_string(row) + " " + std::to_string(size) + " " +
                       std::to_string(size) + " " + testutil::shell_quote(srp) + " ref.ppm",
                   &ok);
    all_ok = all_ok && ok;
    std::printf("%-40s %10.3f %14.0f\n", "gdal_translate -srcwin", s, pixels / s);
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
