/*
 * Builds ADRG test products and reads GDAL's view of them through command-line tools. make_product
 * first has the GDAL script create a 3-band TIFF, in.tif, whose geotransform is north-up (west,
 * pixel, 0, north, 0, -pixel). It then runs gdal_translate inside `dir` to write the ADRG product,
 * and checks that the three expected files exist. gdalinfo_report and gdal_pixel parse gdalinfo's
 * and gdallocationinfo's text output into numbers for the tests to compare. Failures come back as
 * an error text or as -1, never as an exception.
 */
#include "support/gdal_adrg_fixture.h"

#include <cstdio>
#include <cstdlib>

#include "support/gdal_oracle.h"
#include "support/testutil.h"

namespace gdal_adrg_fixture {

namespace {

// Value after `key` in `text` (up to the end of its line); "" when absent.
std::string after(const std::string& text, const std::string& key) {
  // Only the first occurrence of `key` counts. When no newline follows, find yields npos and
  // substr runs to the end of the text.
  std::string::size_type at = text.find(key);
  if (at == std::string::npos) return std::string();
  at += key.size();
  return text.substr(at, text.find('\n', at) - at);
}

}  // namespace

// Values stay within 1..251, so no sample is 0 and each fits a Byte band; for example band 2 at
// (3, 1) gives ((3 + 2) * 2) % 251 + 1 = 11.
int source_value(int band, int x, int y) { return ((x + 2 * y) * band) % 251 + 1; }

std::string make_product(const std::string& dir, const Source& src, const std::string& name) {
  using gdal_oracle::number;
  std::string out;
  // The arguments after the band count are the six geotransform terms, each passed through
  // number() so that no precision is lost on the way to the script.
  if (gdal_oracle::run({"create", "GTiff", dir + "/in.tif", std::to_string(src.cols),
                        std::to_string(src.rows), "3", "diagonal", number(src.west),
                        number(src.pixel), "0", number(src.north), "0", number(-src.pixel)},
                       &out, true) != 0)
    return "python3-gdal failed: " + out;
  // cd first so that the product files land in `dir` beside in.tif, which is named relatively.
  std::string cmd = "cd " + testutil::shell_quote(dir) + " && gdal_translate -q -of ADRG in.tif " +
                    testutil::shell_quote(name + ".GEN");
  if (testutil::run_command(cmd, &out, true) != 0) return "gdal_translate failed: " + out;
  // gdal_translate names the transmittal header TRANSH01.THF whatever `name` is, so only the GEN
  // and IMG names follow `name`.
  for (const std::string& file : {std::string("TRANSH01.THF"), name + ".GEN", name + ".IMG"})
    if (!testutil::file_exists(dir + "/" + file)) return "gdal_translate wrote no " + file;
  return std::string();
}

std::string gdalinfo_report(const std::string& path, Report* out) {
  std::string text;
  if (testutil::run_command("gdalinfo " + testutil::shell_quote(path), &text, true) != 0)
    return "gdalinfo failed: " + text;
  Report r;
  r.nam = after(text, "ADRG_NAM=");
  // atol gives 0 for a missing key, and `ok` does not check these two, so a missing ADRG_SCA or
  // ADRG_ZNA reads as 0 rather than failing.
  r.sca = std::atol(after(text, "ADRG_SCA=").c_str());
  r.zna = std::atol(after(text, "ADRG_ZNA=").c_str());
  // Every scanf must fill both of its values and ADRG_NAM must be present; otherwise the whole
  // gdalinfo text is returned so the test shows what it got.
  bool ok =
      !r.nam.empty() &&
      std::sscanf(after(text, "Size is ").c_str(), "%d, %d", &r.size_x, &r.size_y) == 2 &&
      std::sscanf(after(text, "Origin = ").c_str(), "(%lf,%lf)", &r.origin_x, &r.origin_y) == 2 &&
      std::sscanf(after(text, "Pixel Size = ").c_str(), "(%lf,%lf)", &r.pixel_x, &r.pixel_y) == 2 &&
      std::sscanf(after(text, "Block=").c_str(), "%dx%d", &r.block_x, &r.block_y) == 2;
  if (!ok) return "unexpected gdalinfo report: " + text;
  *out = r;
  return std::string();
}

int gdal_pixel(const std::string& path, int band, int x, int y) {
  std::string out;
  std::string cmd = "gdallocationinfo -valonly -b " + std::to_string(band) + " " +
                    testutil::shell_quote(path) + " " + std::to_string(x) + " " + std::to_string(y);
  // stderr is not merged here, so an error message cannot be parsed as a value; empty output also
  // counts as unreadable.
  if (testutil::run_command(cmd, &out) != 0 || out.empty()) return -1;
  return std::atoi(out.c_str());
}

}  // namespace gdal_adrg_fixture
