/*
 * Writes a synthetic ETOPO5-style grid of big-endian 16-bit samples, filled only in chosen
 * regions, with a VRT through which GDAL reads it, and gathers GDAL's values from windows of it
 * for bilinear comparison. write_grid sizes the file to the full grid so unwritten samples read as
 * zero, writes value(r, c) into each region row, and may then cut the file to a given length.
 * GdalPosts::read has gdal_translate cut column windows from that VRT into TIFFs, reads them back,
 * and keys each sample by row and column in at. GdalPosts::bilinear then interpolates from that
 * map, answering false where a needed sample was not read.
 */
#include "support/etopo5_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include "support/placement.h"
#include "support/testutil.h"

namespace etopo5w {

// Linear in row and column, so any bilinear value can be checked by hand; e.g. value(2, 5) = 500 +
// 6 - 10 = 496.
int value(int r, int c) { return 500 + 3 * r - 2 * c; }

namespace {

// Writes `size` bytes at offset `at` of `fd`; answers 0 or the errno of the
// write that failed (a short write is tried again for its reason).
int write_at(int fd, const unsigned char* data, size_t size, off_t at) {
  // Loops until every byte is written; EINTR retries, and a zero-byte write, which sets no errno,
  // is reported as ENOSPC.
  for (size_t done = 0; done < size;) {
    const ssize_t n = ::pwrite(fd, data + done, size - done, at + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : ENOSPC;
    done += static_cast<size_t>(n);
  }
  return 0;
}

}  // namespace

std::string write_grid(const std::string& dir, const std::vector<Region>& regions, long length) {
  testutil::need_folders(dir);
  const std::string path = dir + "/etopo5.dat";
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (fd < 0) throw std::runtime_error(testutil::write_failure(path, errno));
  // Sizing the file to the whole grid first makes every sample outside the regions read as zero.
  const off_t full = static_cast<off_t>(kRows) * kColumns * 2;
  int failure = ::ftruncate(fd, full) == 0 ? 0 : errno;
  for (const Region& g : regions) {
    std::vector<unsigned char> row(static_cast<size_t>(g.col_last - g.col_first + 1) * 2);
    // After the first failure each remaining row is skipped, in this region and the ones after it.
    for (int r = g.row_first; r <= g.row_last && failure == 0; ++r) {
      for (int c = g.col_first; c <= g.col_last; ++c) {
        // The low 16 bits, stored high byte first, give big-endian two's complement to match
        // ByteOrder MSB in the VRT; a negative value keeps its sign.
        const unsigned v = static_cast<unsigned>(value(r, c)) & 0xFFFFu;
        row[static_cast<size_t>(c - g.col_first) * 2] = static_cast<unsigned char>(v >> 8);
        row[static_cast<size_t>(c - g.col_first) * 2 + 1] = static_cast<unsigned char>(v);
      }
      // Byte offset of the region's first column in row r, each row holding kColumns two-byte
      // samples.
      const off_t at = (static_cast<off_t>(r) * kColumns + g.col_first) * 2;
      failure = write_at(fd, row.data(), row.size(), at);
    }
  }
  // A non-negative length cuts or extends the finished file; a negative one keeps the full grid.
  if (failure == 0 && length >= 0 && ::ftruncate(fd, static_cast<off_t>(length)) != 0)
    failure = errno;
  // A close failure counts only when nothing failed before it.
  if (::close(fd) != 0 && failure == 0) failure = errno;
  // A grid cut short is removed.
  if (failure != 0) {
    ::unlink(path.c_str());
    throw std::runtime_error(testutil::write_failure(path, failure));
  }
  char vrt[1024];
  // The top-left corner lies half a step west of 0 and north of 90, so column c is centred at lon
  // c/12 and row r at lat 90 - r/12.
  std::snprintf(vrt, sizeof vrt,
                "<VRTDataset rasterXSize=\"%d\" rasterYSize=\"%d\">\n"
                "  <SRS>EPSG:4326</SRS>\n"
                "  <GeoTransform>%.17g, %.17g, 0, %.17g, 0, %.17g</GeoTransform>\n"
                "  <VRTRasterBand dataType=\"Int16\" band=\"1\" subClass=\"VRTRawRasterBand\">\n"
                "    <SourceFilename relativeToVRT=\"1\">etopo5.dat</SourceFilename>\n"
                "    <ImageOffset>0</ImageOffset>\n"
                "    <PixelOffset>2</PixelOffset>\n"
                "    <LineOffset>%d</LineOffset>\n"
                "    <ByteOrder>MSB</ByteOrder>\n"
                "  </VRTRasterBand>\n"
                "</VRTDataset>\n",
                kColumns, kRows, -0.5 / 12, 1.0 / 12, 90 + 0.5 / 12, -1.0 / 12, kColumns * 2);
  testutil::write_file(dir + "/etopo5.vrt", vrt);
  return path;
}

bool GdalPosts::read(const std::string& dir, int r0, int r1,
                     const std::vector<std::pair<int, int>>& columns, std::string* error) {
  std::vector<std::string> paths;
  for (size_t k = 0; k < columns.size(); ++k) {
    const std::string win = dir + "/win" + std::to_string(k) + ".tif";
    const std::string cmd =
        "gdal_translate -q -srcwin " + std::to_string(columns[k].first) + " " + std::to_string(r0) +
        " " + std::to_string(columns[k].second - columns[k].first + 1) + " " +
        std::to_string(r1 - r0 + 1) + " " + testutil::shell_quote(dir + "/etopo5.vrt") + " " +
        testutil::shell_quote(win);
    // A gdal_translate failure ends the read with its message in error.
    if (testutil::run_command(cmd, error, true) != 0) return false;
    paths.push_back(win);
  }
  std::vector<placement::Raster> rasters;
  if (!placement::read_rasters(paths, &rasters, error)) return false;
  for (const placement::Raster& r : rasters)
    for (int t = 0; t < r.height; ++t)
      for (int c = 0; c < r.width; ++c) {
        // The window's own geotransform says which sample it holds.
        const double lon = r.gt[0] + (c + 0.5) * r.gt[1], lat = r.gt[3] + (t + 0.5) * r.gt[5];
        // Each sample centre maps back to row (90 - lat) x 12 and column lon x 12, rounded; e.g.
        // lat 89.75, lon 1.5 gives row 3, column 18.
        at[{static_cast<int>(std::lround((90 - lat) * 12)),
            static_cast<int>(std::lround(lon * 12))}] = r.at(0, c, t);
      }
  return true;
}

bool GdalPosts::bilinear(double lat, double lon, double* value) const {
  // Longitudes are taken from 0 to 360 to match column indices.
  if (lon < 0) lon += 360;
  const double p = lon * 12, q = (90 - lat) * 12;
  // The 1e-9 lets a point just short of a whole sample land on it, its fraction then clamped at
  // zero.
  const int c = static_cast<int>(std::floor(p + 1e-9)), r = static_cast<int>(std::floor(q + 1e-9));
  const double u = std::max(0.0, p - c), v = std::max(0.0, q - r);
  double sum = 0;
  for (int dr = 0; dr < 2; ++dr)
    for (int dc = 0; dc < 2; ++dc) {
      const double w = (dc ? u : 1 - u) * (dr ? v : 1 - v);
      // Negligible weights skip their sample, so a point on a sample needs only that one sample in
      // the map.
      if (w < 1e-12) continue;
      // Columns wrap at kColumns across the 360-degree meridian; rows do not.
      const auto found = at.find({r + dr, (c + dc) % kColumns});
      if (found == at.end()) return false;
      sum += w * found->second;
    }
  *value = sum;
  return true;
}

}  // namespace etopo5w
