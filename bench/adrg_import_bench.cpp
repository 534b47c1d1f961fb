// Throughput of the ARC area imports: a large window of a writer-made ADRG
// disc (24-bit) and ADRI disc (grey) imported by ostrandc into PNM, nearest
// neighbour and bilinear, next to gdal_translate cutting the same ADRG
// window from the same files.
//
//   adrg_import_bench [SIZE [RUNS [OTHER]]]
//
// SIZE x SIZE output pixels (default 4096); each import runs RUNS times
// (default 1), alternating with the ostrandc program OTHER when one is named
// (an earlier build, to compare with).  Reports, per program and import, the
// median wall-clock seconds of the whole program (headers read and file
// written included), the output pixels per second, and the median minor
// page faults of the run (the program and the shell that starts it): an
// engine that touches each fresh output page once shows about one fault per
// 4096 bytes of output.  Set OSTRAND_TEST_TMP=/dev/shm to keep the discs and
// outputs in memory.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "support/adrg_disc_writer.h"
#include "support/arc_import_check.h"
#include "support/testutil.h"

namespace {

// One line of the report: the medians of the runs.
void print_medians(const std::string& label, const std::vector<bench::measured_run>& runs,
                   double pixels) {
  std::vector<double> seconds, cpu;
  std::vector<long> faults;
  for (const bench::measured_run& r : runs) {
    seconds.push_back(r.seconds);
    faults.push_back(r.faults);
    cpu.push_back(r.cpu);
  }
  const double s = bench::median(seconds);
  std::printf("%-34s %10.3f %14.0f %12ld %12.3f\n", label.c_str(), s, pixels / s,
              bench::median(faults), bench::median(cpu));
}

// A one-image disc at 1:1 000 000 in zone 1 of the product, large enough
// for the window plus a margin of 100 pixels on every side.
adrgw::Disc bench_disc(adrgw::Product product, int size) {
  adrgw::Disc disc;
  disc.product = product;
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
  return disc;
}

}  // namespace

int main(int argc, char** argv) {
  const int size = argc > 1 ? std::atoi(argv[1]) : 4096;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 1;
  const std::string other = argc > 3 ? argv[3] : "";
  if (size < 2 || size > 30000 || runs < 1 || runs > 99) {
    std::fprintf(stderr, "usage: adrg_import_bench [SIZE [RUNS [OTHER]]]\n");
    return 2;
  }
  const std::string dir = testutil::make_temp_dir("adrg_bench");
  const std::string cd = "cd " + testutil::shell_quote(dir) + " && ";
  const double pixels = static_cast<double>(size) * size;
  struct Program {
    std::string label, path;
  };
  std::vector<Program> programs = {{"ostrandc", testutil::built_program("ostrandc")}};
  if (!other.empty()) programs.push_back({"other", other});
  std::printf("%-34s %10s %14s %12s %12s\n", "run (median)", "seconds", "pixels/second",
              "minor faults", "cpu seconds");
  bool all_ok = true;
  std::string adrg_parm, adrg_gen;
  for (const adrgw::Product product : {adrgw::Product::ADRG, adrgw::Product::ADRI}) {
    const bool adrg = product == adrgw::Product::ADRG;
    const std::string name = adrg ? "adrg" : "adri";
    const adrgw::Disc disc = bench_disc(product, size);
    std::string error;
    if (!adrgw::write_disc(dir + "/" + name, disc, &error)) {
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
    if (adrg) adrg_gen = "adrg/BENCHA01/" + l.file.substr(0, 8) + ".GEN";
    for (int intt : {1, 2}) {
      std::vector<std::vector<bench::measured_run>> results(programs.size());
      for (int k = 0; k < runs; ++k)
        for (size_t p = 0; p < programs.size(); ++p) {
          bool ok;
          const std::string out = name + std::to_string(intt) + "_" + std::to_string(p) + ".pnm";
          results[p].push_back(bench::run_measured(
              cd + testutil::shell_quote(programs[p].path) + " -nostatus -datt " +
                  (adrg ? "ADRG" : "ADRI") + " -extt 3 -parm " + parm + " -intt " +
                  std::to_string(intt) + " -outt 7" + (adrg ? " -imgo 1" : "") + " -o " + out +
                  " -cd " + name,
              &ok));
          all_ok = all_ok && ok;
        }
      for (size_t p = 0; p < programs.size(); ++p) {
        const std::string label = programs[p].label + " " + (adrg ? "ADRG " : "ADRI ") +
                                  (intt == 1 ? "nearest" : "bilinear");
        print_medians(label, results[p], pixels);
      }
    }
  }
  if (testutil::have_tool("gdal_translate")) {
    const std::string srcwin = "100 100 " + std::to_string(size) + " " + std::to_string(size);
    std::vector<bench::measured_run> gdal;
    for (int k = 0; k < runs; ++k) {
      bool ok;
      gdal.push_back(bench::run_measured(
          cd + "gdal_translate -q -of PNM -srcwin " + srcwin + " " + adrg_gen + " ref.ppm", &ok));
      all_ok = all_ok && ok;
    }
    print_medians("gdal_translate -srcwin ADRG", gdal, pixels);
    std::string out;
    for (int intt : {1, 2}) {
      const bool same =
          testutil::run_command(cd + "cmp -s adrg" + std::to_string(intt) + "_0.pnm ref.ppm",
                                &out) == 0;
      std::printf("ADRG %s output %s GDAL's window\n", intt == 1 ? "nearest" : "bilinear",
                  same ? "equals" : "DIFFERS FROM");
    }
  } else {
    std::printf("gdal_translate not installed\n");
  }
  testutil::run_command("rm -rf " + testutil::shell_quote(dir), nullptr);
  return all_ok ? 0 : 1;
}
