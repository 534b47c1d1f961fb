// Synthetic rasters for the plain writers' tests, with pixels made from a
// formula so that expected outputs can be computed, and small helpers.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/files.h"
#include "core/iface.h"
#include "core/settings.h"
#include "core/raster.h"
#include "support/owned_raster.h"

namespace plain {

// Geographic placement of every fixture: the outer north-west corner and
// the pixel sizes in degrees.
constexpr double kWest = 10.0;
constexpr double kNorth = 50.0;
constexpr double kPixel = 0.25;
constexpr int16_t kNull = -32767;

// Pixel formulas; row counts from the south (row 0 is the southern row).
inline uint8_t grey_value(int col, int row) { return uint8_t((7 * col + 31 * row) % 256); }
inline void rgb_value(int col, int row, uint8_t out[3]) {
  out[0] = uint8_t(10 * col + row);
  out[1] = uint8_t(20 * row + 1);
  out[2] = uint8_t(250 - col);
}
inline uint8_t index_value(int col, int row) { return uint8_t((col + 3 * row) % 16); }
// The 16-colour palette's entry as 8-bit components.
inline void palette_rgb(int index, uint8_t out[3]) {
  out[0] = uint8_t(index * 17);
  out[1] = uint8_t(255 - index * 17);
  out[2] = uint8_t((index % 4) * 85);
}
// Heights with negative values and one null at column 1 of the southern row.
inline int16_t data_value(int col, int row) {
  if (col == 1 && row == 0) return kNull;
  return int16_t(100 * row - 7 * col - 50);
}

using testutil::OwnedRaster;

// Sets the pixel size and the stored extents of a grid whose outer corner
// is (west, north): an image stores its outer edges, an elevation raster
// its outer posts, the pixel centres half a pixel inside them.
inline void place_grid(RASTER* raster, double width, double height, double west = kWest,
                       double north = kNorth) {
  const double inset_x = raster->color_type == COLOR_DATA ? width / 2 : 0.0;
  const double inset_y = raster->color_type == COLOR_DATA ? height / 2 : 0.0;
  raster->pixel_width = width;
  raster->pixel_height = height;
  raster->west = west + inset_x;
  raster->north = north - inset_y;
  raster->east = west + raster->cols * width - inset_x;
  raster->south = north - raster->rows * height + inset_y;
}

// A raster filled with the formula of its colour type.
inline OwnedRaster formula_raster(int32_t color_type, int32_t cols, int32_t rows) {
  OwnedRaster owned;
  RASTER* raster = owned.get();
  raster->color_type = color_type;
  raster->cols = cols;
  raster->rows = rows;
  raster->bits = color_type == COLOR_RGB ? 24 : color_type == COLOR_DATA ? 16 : 8;
  raster->num_type = color_type == COLOR_RGB ? 7 : color_type == COLOR_DATA ? 4 : 3;
  raster->projection = 0;
  raster->datum = 1;
  place_grid(raster, kPixel, kPixel);
  raster->center_x = (raster->west + raster->east) / 2;
  raster->center_y = (raster->south + raster->north) / 2;
  raster_alloc_data(raster);
  uint8_t* data = static_cast<uint8_t*>(static_cast<void*>(raster->data_matrix));
  raster->min_value = 32767;
  raster->max_value = -32768;
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      const size_t k = size_t(r) * cols + c;
      switch (color_type) {
        case COLOR_GREY:
          data[k] = grey_value(c, r);
          break;
        case COLOR_INDIRECT:
          data[k] = index_value(c, r);
          break;
        case COLOR_RGB:
          rgb_value(c, r, data + 3 * k);
          break;
        default: {
          const int16_t v = data_value(c, r);
          std::memcpy(data + 2 * k, &v, 2);
          if (v < raster->min_value) raster->min_value = v;
          if (v > raster->max_value) raster->max_value = v;
        }
      }
    }
  }
  if (color_type == COLOR_INDIRECT) {
    palette_construct(nullptr, &raster->palette);
    raster->palette->kind = 0;
    raster->palette->ncolors = 16;
    for (int i = 0; i < 16; ++i) {
      uint8_t c[3];
      palette_rgb(i, c);
      raster->palette->entries[i].r = uint16_t(c[0] * 257);
      raster->palette->entries[i].g = uint16_t(c[1] * 257);
      raster->palette->entries[i].b = uint16_t(c[2] * 257);
    }
  }
  return owned;
}

// A file specification naming `name` in `dir`.
inline FILE_SPEC spec_in(const std::string& dir, const std::string& name) {
  FILE_SPEC spec{};
  std::strncpy(spec.dir.path, dir.c_str(), sizeof spec.dir.path - 1);
  std::strncpy(spec.name, name.c_str(), sizeof spec.name - 1);
  return spec;
}

// Saves the raster through the default output step under one absolute
// output name in the format of the carried code; iSaveRaster's answer.
inline int16_t save_as(RASTER* raster, int32_t code, const std::string& path) {
  static std::string word;
  static name_node node;
  word = path;
  node = name_node{&word[0], nullptr, nullptr};
  settings.output_list = &node;
  settings.output_format = code;
  iGetDir(&startup_dir);
  return iSaveRaster(raster, "dte", 0);
}

// Big-endian and little-endian integers of a byte string.
inline uint32_t be32(const std::string& s, size_t at) {
  return uint32_t(uint8_t(s[at])) << 24 | uint32_t(uint8_t(s[at + 1])) << 16 |
         uint32_t(uint8_t(s[at + 2])) << 8 | uint8_t(s[at + 3]);
}
inline uint16_t be16(const std::string& s, size_t at) {
  return uint16_t(uint8_t(s[at]) << 8 | uint8_t(s[at + 1]));
}
inline uint32_t le32(const std::string& s, size_t at) {
  return uint32_t(uint8_t(s[at + 3])) << 24 | uint32_t(uint8_t(s[at + 2])) << 16 |
         uint32_t(uint8_t(s[at + 1])) << 8 | uint8_t(s[at]);
}
inline uint16_t le16(const std::string& s, size_t at) {
  return uint16_t(uint8_t(s[at + 1]) << 8 | uint8_t(s[at]));
}
inline float be_float(const std::string& s, size_t at) {
  uint32_t u = be32(s, at);
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}
inline float le_float(const std::string& s, size_t at) {
  uint32_t u = le32(s, at);
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}

// A binary PPM ("P6") or PGM ("P5") image as an independent tool wrote it.
struct Pnm {
  bool ok = false;
  int channels = 0, width = 0, height = 0, maxval = 0;
  std::string pixels;  // rows top first
  uint8_t at(int col, int row, int channel) const {
    return uint8_t(pixels[(size_t(row) * width + col) * channels + channel]);
  }
};

inline Pnm parse_pnm(const std::string& bytes) {
  Pnm image;
  size_t at = 0;
  auto word = [&]() {
    while (at < bytes.size() && (isspace(uint8_t(bytes[at])) || bytes[at] == '#')) {
      if (bytes[at] == '#')
        while (at < bytes.size() && bytes[at] != '\n') ++at;
      else
        ++at;
    }
    size_t start = at;
    while (at < bytes.size() && !isspace(uint8_t(bytes[at]))) ++at;
    return bytes.substr(start, at - start);
  };
  const std::string magic = word();
  if (magic != "P6" && magic != "P5") return image;
  image.channels = magic == "P6" ? 3 : 1;
  image.width = std::stoi(word());
  image.height = std::stoi(word());
  image.maxval = std::stoi(word());
  ++at;  // the single white-space character before the pixels
  image.pixels = bytes.substr(at);
  image.ok = image.pixels.size() == size_t(image.width) * image.height * image.channels;
  return image;
}

}  // namespace plain
