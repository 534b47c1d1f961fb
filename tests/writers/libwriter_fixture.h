// Helpers for the tests of the TIFF, GeoTIFF, MapInfo, ArcView, PNG and JPEG
// writers: small rasters whose pixels follow a formula, a scratch directory
// that is also the start-up directory, GDAL read-back (support/gdal_oracle.h),
// and an injected file-size limit that makes writes fail part-way.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/files.h"
#include "core/iface.h"
#include "core/raster.h"
#include "core/settings.h"
#include "support/gdal_oracle.h"
#include "support/owned_raster.h"
#include "support/testutil.h"

namespace wlib {

using testutil::OwnedRaster;

// Pixel formulas, by RASTER row y counted from the south edge.
inline uint8_t index_at(int x, int y, int ncolors) { return (x * 7 + y * 13) % ncolors; }
inline uint8_t grey_at(int x, int y) { return static_cast<uint8_t>(x * 9 + y * 40 + 3); }
inline uint8_t rgb_at(int x, int y, int c) {
  return static_cast<uint8_t>(c == 0 ? x * 30 : c == 1 ? y * 50 + 5 : 255 - x * 10 - y * 7);
}
inline int16_t elev_at(int x, int y) { return static_cast<int16_t>(x * 150 - y * 90 - 200); }
// Palette colour i (16-bit components) of the test palettes.
inline PAL_COLOR palette_colour(int i) {
  return PAL_COLOR{static_cast<uint16_t>(i * 6 * 257), static_cast<uint16_t>((255 - i * 5) * 257),
                   static_cast<uint16_t>((i * 37 % 256) * 257)};
}

// Geographic WGS 84 header: west 10.25, north 50.75, 0.001-degree pixels.
inline void set_geographic(RASTER* r) {
  r->projection = 0;
  r->datum = 1;
  r->west = 10.25;
  r->north = 50.75;
  r->pixel_width = 0.001;
  r->pixel_height = 0.0005;
  r->east = r->west + r->cols * r->pixel_width;
  r->south = r->north - r->rows * r->pixel_height;
}

// UTM header: zone in center_y, hemisphere in center_x (1 north, -1 south).
inline void set_utm(RASTER* r, int zone, bool south, int datum) {
  r->projection = 5;
  r->datum = datum;
  r->center_y = zone;
  r->center_x = south ? -1.0 : 1.0;
  r->west = 412345.5;
  r->north = south ? 6123456.25 : 5432109.75;
  r->pixel_width = 25.0;
  r->pixel_height = 20.0;
  r->east = r->west + r->cols * r->pixel_width;
  r->south = r->north - r->rows * r->pixel_height;
}

inline void alloc_data(RASTER* r, int cols, int rows, int bits) {
  r->cols = cols;
  r->rows = rows;
  r->bits = bits;
  r->data_matrix = static_cast<uint8_t*>(iAlloc(static_cast<size_t>(cols) * rows * bits / 8));
}

// 8-bit indexed raster with a palette of `ncolors` test colours.
inline void fill_indexed(RASTER* r, int cols, int rows, int ncolors) {
  alloc_data(r, cols, rows, 8);
  r->color_type = COLOR_INDIRECT;
  r->num_type = NUM_TYPE_UINT8;
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < cols; ++x) r->data_matrix[y * cols + x] = index_at(x, y, ncolors);
  palette_construct(nullptr, &r->palette);
  r->palette->kind = 0;
  r->palette->ncolors = static_cast<uint16_t>(ncolors);
  for (int i = 0; i < MAX_COLOR; ++i)
    r->palette->entries[i] = i < ncolors ? palette_colour(i) : PAL_COLOR{0, 0, 0};
}

inline void fill_grey(RASTER* r, int cols, int rows) {
  alloc_data(r, cols, rows, 8);
  r->color_type = COLOR_GREY;
  r->num_type = NUM_TYPE_UINT8;
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < cols; ++x) r->data_matrix[y * cols + x] = grey_at(x, y);
}

inline void fill_rgb(RASTER* r, int cols, int rows) {
  alloc_data(r, cols, rows, 24);
  r->color_type = COLOR_RGB;
  r->num_type = NUM_TYPE_RGB24;
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < cols; ++x)
      for (int c = 0; c < 3; ++c) r->data_matrix[(y * cols + x) * 3 + c] = rgb_at(x, y, c);
}

inline void fill_elevation(RASTER* r, int cols, int rows) {
  alloc_data(r, cols, rows, 16);
  r->color_type = COLOR_DATA;
  r->num_type = NUM_TYPE_INT16;
  r->min_value = 1e9;
  r->max_value = -1e9;
  int16_t* samples = reinterpret_cast<int16_t*>(r->data_matrix);
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < cols; ++x) {
      samples[y * cols + x] = elev_at(x, y);
      r->min_value = std::min(r->min_value, double(elev_at(x, y)));
      r->max_value = std::max(r->max_value, double(elev_at(x, y)));
    }
}

// A scratch directory made current and taken as the start-up directory (so
// that vanu.ini is looked for there).
inline std::string enter_scratch_dir(const std::string& tag) {
  const std::string dir = testutil::make_temp_dir(tag);
  EXPECT_EQ(0, ::chdir(dir.c_str()));
  iGetDir(&startup_dir);
  return dir;
}

inline FILE_SPEC spec_for(const std::string& dir, const std::string& name) {
  FILE_SPEC spec;
  std::memset(&spec, 0, sizeof spec);
  std::snprintf(spec.dir.path, sizeof spec.dir.path, "%s", dir.c_str());
  std::snprintf(spec.name, sizeof spec.name, "%s", name.c_str());
  return spec;
}

// What GDAL reads from a raster file.
struct GdalRead {
  int width = 0, height = 0, bands = 0;
  std::string type;                          // of band 1: "Byte", "Int16", ...
  std::string interp;                        // colour interpretation of band 1
  bool has_geotransform = false;
  double gt[6] = {0, 0, 0, 0, 0, 0};
  std::string epsg;                          // authority code of the SRS, or "none"
  std::string proj4;                         // the SRS as PROJ text, or "none"
  std::vector<std::vector<int>> colours;     // colour table entries (r, g, b)
  std::vector<std::vector<double>> values;   // per band, row-major, north row first
  double value(int band, int x, int row_from_north) const {
    return values[band][row_from_north * width + x];
  }
};

inline GdalRead gdal_read(const std::string& path) {
  std::string text;
  EXPECT_EQ(0, gdal_oracle::run({"read", path}, &text)) << text;
  GdalRead g;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream in(line);
    std::string word;
    in >> word;
    if (word == "error") {
      ADD_FAILURE() << "GDAL cannot read " << path << ": " << line;
    } else if (word == "size") {
      in >> g.width >> g.height >> g.bands;
    } else if (word == "type") {
      in >> g.type;
    } else if (word == "interp") {
      in >> g.interp;
    } else if (word == "geotransform") {
      g.has_geotransform = true;
      for (double& v : g.gt) in >> v;
    } else if (word == "epsg") {
      in >> g.epsg;
    } else if (word == "proj4") {
      std::getline(in, g.proj4);
    } else if (word == "colours") {
      std::vector<int> c(3);
      while (in >> c[0] >> c[1] >> c[2]) g.colours.push_back(c);
    } else if (word == "band") {
      std::vector<double> v;
      double d;
      while (in >> d) v.push_back(d);
      g.values.push_back(v);
    }
  }
  EXPECT_GT(g.width, 0) << text;
  return g;
}

// True when /dev/full is the device whose every write fails (ENOSPC).
inline bool have_dev_full() {
  struct stat st;
  return ::stat("/dev/full", &st) == 0 && S_ISCHR(st.st_mode);
}

// Standard output of a tool run on a file (standard error merged).
inline std::string tool_output(const std::string& tool, const std::string& path) {
  std::string out;
  testutil::run_command(tool + " " + testutil::shell_quote(path), &out, true);
  return out;
}

// Limits the size of files this process writes to `bytes` while it lives:
// a write past the limit fails (EFBIG) instead of raising SIGXFSZ. Stands in
// for a full disc at a chosen point of the output.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    old_handler_ = signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    signal(SIGXFSZ, old_handler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  sighandler_t old_handler_;
};

}  // namespace wlib
