/*
 * Builds the four binary files of a DBDBV set in the chosen byte order. "descrip" holds one
 * 140-byte record per listed resolution; "index" holds an 11-byte entry per cell; "data0" holds
 * each cell's int16 samples, south row first; "master" holds, for each resolution, a 181 x 360
 * table of index offsets. Every sample comes through stored_sample, so the set files and the
 * float32 rasters that write_ehdr produces for GDAL to compare agree on overrides and on the
 * plane. write_set writes the files and an empty "bath".
 */
#include "support/dbdbv_writer.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "support/testutil.h"

namespace dbdbvw {

namespace {

void put32(std::string* out, int32_t v, bool big) {
  const uint32_t u = static_cast<uint32_t>(v);
  for (int b = 0; b < 4; ++b) {
    // Big-endian order emits bits 24, 16, 8 and 0 in turn, so 50000 (0x0000C350) becomes 00 00 C3
    // 50; little-endian order gives 50 C3 00 00.
    const int shift = big ? 24 - 8 * b : 8 * b;
    *out += static_cast<char>((u >> shift) & 0xFF);
  }
}

void put16(std::string* out, int16_t v, bool big) {
  const uint16_t u = static_cast<uint16_t>(v);
  if (big) {
    *out += static_cast<char>(u >> 8);
    *out += static_cast<char>(u & 0xFF);
  } else {
    *out += static_cast<char>(u & 0xFF);
    *out += static_cast<char>(u >> 8);
  }
}

// C++ % keeps the sign of the dividend, hence the extra +360: -10 gives (-10 + 360) % 360 = 350.
int wrap_lon(int lon) { return ((lon % 360) + 360) % 360; }

}  // namespace

double depth(int k, double lat, double lon) {
  while (lon >= 180) lon -= 360;
  while (lon < -180) lon += 360;
  // Example: k = 0, lat 10, lon 20 gives 1000 + 600 + 600 = 2200 metres.
  return 1000.0 * (k + 1) + 60 * lat + 30 * lon;
}

// The 0.1 guards the truncation against a quotient that lands just below a whole number: 5, 2, 1
// and 0.5 minutes give 12, 30, 60 and 120.
int samples(int k) { return static_cast<int>(60 / kResolutions[k] + 0.1); }

int16_t stored_sample(const Set& set, const Cell& cell, int i, int j) {
  const auto found = cell.stored.find({i, j});
  if (found != cell.stored.end()) return found->second;
  // The step between samples in degrees; at k = 1, row i = 3 lies 3 x 2/60 = 0.1 degree north of
  // the cell's corner.
  const double step = kResolutions[cell.k] / 60;
  // The stored value is depth times scale rounded to nearest, e.g. 2200 m at scale 2 is stored as
  // 4400.
  return static_cast<int16_t>(
      std::lround(depth(cell.k, cell.lat + i * step, cell.lon + j * step) * set.scale));
}

std::map<std::string, std::string> set_files(const Set& set) {
  const bool big = set.big_endian;
  std::map<std::string, std::string> files;
  std::string& descrip = files["descrip"];
  for (int k : set.resolutions) {
    // The resolution is stored in ten-thousandths of a minute, rounded: 5.0 gives 50000 and 0.5
    // gives 5000.
    put32(&descrip, static_cast<int32_t>(kResolutions[k] * 10000 + 0.5), big);
    std::string name = "data0";
    // The data file name is padded with NUL bytes to 132, so with the 4-byte resolution, 2-byte
    // scale and 2 trailing zeros each record is 140 bytes.
    name.resize(132, '\0');
    descrip += name;
    put16(&descrip, set.scale, big);
    descrip += std::string(2, '\0');
  }
  // The index begins with the 5.0' records, so that its first word, 50000,
  // is the byte-order mark; then the other resolutions in table order.
  std::string& index = files["index"];
  std::string& data = files["data0"];
  std::string& master = files["master"];
  for (int d = 0; d < static_cast<int>(set.resolutions.size()); ++d) {
    // One 181 x 360 block per descriptor record, rows from latitude -90 to 90 and columns by
    // wrapped longitude; -1 marks a degree with no cell.
    std::vector<int32_t> block(181 * 360, -1);
    const int k = set.resolutions[d];
    for (const Cell& cell : set.cells) {
      if (cell.k != k) continue;
      // The master entry is the byte offset of this cell's index entry. Example: lat 10, lon 20
      // gives slot 100 x 360 + 20 = 36020. A later cell at the same degree overwrites the slot.
      block[(cell.lat + 90) * 360 + wrap_lon(cell.lon)] = static_cast<int32_t>(index.size());
      put32(&index, static_cast<int32_t>(kResolutions[k] * 10000 + 0.5), big);
      put16(&index, 0, big);
      put32(&index, static_cast<int32_t>(data.size()), big);
      // One byte gives the position of the descriptor record, so the entry totals 4 + 2 + 4 + 1 =
      // 11 bytes.
      index += static_cast<char>(d);
      const int n = samples(k);
      // Samples are written row by row from the south, n x n of them, at the offset stored in the
      // index entry just above.
      for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) put16(&data, stored_sample(set, cell, i, j), big);
    }
    for (int32_t e : block) put32(&master, e, big);
  }
  return files;
}

std::string write_set(const std::string& dir, const Set& set) {
  testutil::need_folders(dir);
  for (const auto& [name, bytes] : set_files(set)) testutil::write_file(dir + "/" + name, bytes);
  testutil::write_file(dir + "/bath", "");
  return dir;
}

void write_ehdr(const std::string& base, const Set& set, double south, double north, double west,
                double east) {
  for (int k : set.resolutions) {
    const double per_degree = 60 / kResolutions[k];
    const int n = samples(k);
    // Sample indices are global (degrees x samples per degree), widened outwards with the same
    // 1e-9 tolerance so a bound already on a sample stays put.
    const long y0 = static_cast<long>(std::floor(south * per_degree + 1e-9));
    const long y1 = static_cast<long>(std::ceil(north * per_degree - 1e-9));
    const long x0 = static_cast<long>(std::floor(west * per_degree + 1e-9));
    const long x1 = static_cast<long>(std::ceil(east * per_degree - 1e-9));
    // The stored depth at global sample indices (Y, X), from the cell that
    // holds the sample (its own rows and columns, not its edge lines).
    auto sample = [&](long Y, long X) -> double {
      // Floor division finds the whole-degree cell: Y = -1 with n = 12 gives lat -1 and row Y -
      // lat x n = 11.
      const long lat = static_cast<long>(std::floor(static_cast<double>(Y) / n));
      const long lon = static_cast<long>(std::floor(static_cast<double>(X) / n));
      for (const Cell& cell : set.cells) {
        // Longitudes are compared modulo 360, so a cell stored at 350 serves X values that fall in
        // degree -10.
        if (cell.k != k || cell.lat != lat || wrap_lon(cell.lon) != wrap_lon(static_cast<int>(lon)))
          continue;
        const int16_t s =
            stored_sample(set, cell, static_cast<int>(Y - lat * n), static_cast<int>(X - lon * n));
        // kMissing becomes kNoData; any other value is divided by the scale, so 4400 at scale 2
        // reads as 2200.
        return s == kMissing ? kNoData : static_cast<double>(s) / set.scale;
      }
      return kNoData;
    };
    std::string bytes;
    for (long Y = y1; Y >= y0; --Y)
      for (long X = x0; X <= x1; ++X) {
        const float v = static_cast<float>(sample(Y, X));
        char raw[4];
        // The float's bytes are copied in the host's own byte order, while the header declares
        // little-endian (BYTEORDER I).
        std::memcpy(raw, &v, 4);
        bytes.append(raw, 4);
      }
    // One raster pair per listed resolution index, e.g. "<base>_2.bil" and "<base>_2.hdr".
    const std::string name = base + "_" + std::to_string(k);
    testutil::write_file(name + ".bil", bytes);
    char hdr[512];
    // The header places the centre of the upper-left sample at x0 and y1 over per_degree; "%g"
    // prints kNoData as -99999.
    std::snprintf(hdr, sizeof hdr,
                  "BYTEORDER I\nLAYOUT BIL\nNROWS %ld\nNCOLS %ld\nNBANDS 1\nNBITS 32\n"
                  "PIXELTYPE FLOAT\nULXMAP %.17g\nULYMAP %.17g\nXDIM %.17g\nYDIM %.17g\n"
                  "NODATA %g\n",
                  y1 - y0 + 1, x1 - x0 + 1, x0 / per_degree, y1 / per_degree, 1 / per_degree,
                  1 / per_degree, kNoData);
    testutil::write_file(name + ".hdr", hdr);
  }
}

}  // namespace dbdbvw
