// RASTER record and VANU raster file.
//
// VANU raster file, all multi-byte values little-endian, doubles IEEE 754:
//
//   offset  width  type     field
//   0       2      int16    format version, always 2 (never tested)
//   2       4      int32    magic, 80000000
//   6       30     char     producer, NUL-terminated
//   36      2      int16    projection
//   38      2      int16    vert_units
//   40      8      double   pixel_width
//   48      8      double   pixel_height
//   56      2      int16    coord_code
//   58      8      double   center_x
//   66      8      double   center_y
//   74      8      double   west
//   82      8      double   east
//   90      8      double   south
//   98      8      double   north
//   106     2      int16    datum
//   108     2      int16    datum_aux
//   110     32     double   accuracy[4]
//   142     18     char     units[6][3]
//   160     8      double   scale
//   168     8      double   min_value
//   176     8      double   max_value
//   184     4      int32    cols
//   188     4      int32    rows
//   192     4      int32    bits
//   196     4      int32    row_bytes
//   200     4      int32    row_bytes again
//   204     2      int16    num_type
//   206     2      int16    color_type
//   208     4      int32    palette flag: 1024 when a palette block follows
//   212     4      int32    LUT flag: 2048 when a LUT block follows
//   216     808             unused (written as zeros, ignored on reading)
//   1024    cols x rows x bits / 8 bytes of data, south row first; 16-bit
//           samples of a data raster little-endian
//   then    palette block, 2048 bytes, when the palette flag is nonzero
//   then    LUT block, 2048 bytes, when the LUT flag is nonzero
//
// The int16 fields hold the low 16 bits of the record's int32 fields and are
// sign-extended back on reading.
#include "core/raster.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "core/bytes.h"
#include "core/iface.h"

namespace {

constexpr int32_t VANU_VERSION = 2;
constexpr int32_t SZ_HEADER_USED = 216;
static_assert(2 + 4 + 30 + 2 + 2 + 8 + 8 + 2 + 8 * 6 + 2 + 2 + 32 + 18 + 8 * 3 + 4 * 5 + 2 + 2 + 4 +
                      4 ==
                  SZ_HEADER_USED,
              "header fields add up to 216 bytes");
static_assert(SZ_HEADER_USED <= SZ_RASTER, "Increase SZ_RASTER");

int16_t low16(int32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(v & 0xFFFF)); }

bool is_16bit_num_type(int32_t num_type) {
  return num_type == NUM_TYPE_INT16 || num_type == NUM_TYPE_UINT16 || num_type == NUM_TYPE_16BIT;
}

void swap16_in_place(uint8_t* data, int64_t bytes) {
  for (int64_t i = 0; i + 1 < bytes; i += 2) {
    uint8_t t = data[i];
    data[i] = data[i + 1];
    data[i + 1] = t;
  }
}

void set_constructor_defaults(RASTER* raster) {
  std::memset(raster, 0, sizeof *raster);
  raster->magic = RASTER_MAGIC;
  raster->cols = 2;
  raster->rows = 1;
  raster->bits = 8;
  raster->row_bytes = 2;
  raster->num_type = NUM_TYPE_UINT8;
  raster->color_type = COLOR_INDIRECT;
}

// A header read from a file is trusted only after these checks: a size that
// can be allocated, a bit depth that fits the colour type, and a producer
// text that ends inside its field.
bool header_is_sane(const RASTER* r) {
  if (r->cols <= 0 || r->rows <= 0) return false;
  switch (r->color_type) {
    case COLOR_INDIRECT:
      if (r->bits != 1 && r->bits != 4 && r->bits != 8) return false;
      break;
    case COLOR_RGB:
      if (r->bits != 24) return false;
      break;
    case COLOR_DATA:
      if (r->bits != 16) return false;
      break;
    case COLOR_GREY:
      if (r->bits != 8) return false;
      break;
    default:
      return false;
  }
  if (std::memchr(r->producer, '\0', sizeof r->producer) == nullptr) return false;
  return raster_data_bytes(r) >= 0;
}

// Bytes left in the stream from its position, or -1 when the stream cannot
// be measured (a pipe); the position is left where it was.
int64_t bytes_remaining(FILE* stream) {
  long here = std::ftell(stream);
  if (here < 0) return -1;
  if (std::fseek(stream, 0, SEEK_END) != 0) return -1;
  long end = std::ftell(stream);
  if (std::fseek(stream, here, SEEK_SET) != 0 || end < here) return -1;
  return static_cast<int64_t>(end) - here;
}

void free_record(RASTER** handle) {
  rlib_free(*handle);
  *handle = nullptr;
}

// Steps 1-4 of a read: allocate, read and check the header block.  On
// failure the message is shown and the handle is left null.
int32_t read_header(FILE* stream, RASTER** handle) {
  RASTER* raster = static_cast<RASTER*>(rlib_alloc(sizeof(RASTER)));
  if (raster == nullptr) return ST_NO_MEMORY;
  *handle = raster;
  std::memset(raster, 0, sizeof *raster);
  raster->magic = RASTER_MAGIC;

  uint8_t block[SZ_RASTER];
  if (stream == nullptr ||
      std::fread(block, 1, SZ_RASTER, stream) != static_cast<size_t>(SZ_RASTER)) {
    rlib_error("Unable to read in the raster");
    free_record(handle);
    return ST_READ_FAILED;
  }
  raster_unpack_header(block, raster);
  if (raster->magic != RASTER_MAGIC || !header_is_sane(raster)) {
    rlib_error("The raster data read in is incorrect.");
    free_record(handle);
    return ST_BAD_DATA;
  }
  return 0;
}

}  // namespace

int16_t raster_swap_flag() {
  const uint16_t probe = 1;
  uint8_t first;
  std::memcpy(&first, &probe, 1);
  return first == 0 ? 1 : 0;
}

bool raster_has_map_grid(const RASTER* raster) {
  return raster != nullptr && raster->coord_code != RASTER_GRID_POLAR &&
         raster->coord_code != RASTER_GRID_NONE;
}

raster_grid raster_outer_grid(const RASTER* raster) {
  raster_grid g;
  const double width = raster->pixel_width, height = raster->pixel_height;
  if (raster->color_type == COLOR_DATA) {
    g.west = raster->west - width / 2;
    g.south = raster->south - height / 2;
    g.north = g.south + raster->rows * height;
  } else {
    g.west = raster->west;
    g.north = raster->north;
    g.south = g.north - raster->rows * height;
  }
  g.east = g.west + raster->cols * width;
  return g;
}

int64_t raster_data_bytes(const RASTER* raster) {
  if (raster == nullptr || raster->cols <= 0 || raster->rows <= 0 || raster->bits <= 0) return -1;
  // cols x rows < 2^62; the product with bits (at most 32 here) must stay
  // below 2^63.
  int64_t pixels = static_cast<int64_t>(raster->cols) * raster->rows;
  if (raster->bits > 32 || pixels > INT64_MAX / 32) return -1;
  return pixels * raster->bits / 8;
}

int32_t raster_pack_header(uint8_t* block, const RASTER* raster) {
  const int16_t swap = raster_swap_flag();
  int32_t pos = 0;
  std::memset(block, 0, SZ_RASTER);
  int16_t s = VANU_VERSION;
  put_short(block, &s, swap, &pos);
  put_long(block, &raster->magic, swap, &pos);
  std::memcpy(block + pos, raster->producer, sizeof raster->producer);
  pos += static_cast<int32_t>(sizeof raster->producer);
  s = low16(raster->projection);
  put_short(block, &s, swap, &pos);
  s = low16(raster->vert_units);
  put_short(block, &s, swap, &pos);
  put_double(block, &raster->pixel_width, swap, &pos);
  put_double(block, &raster->pixel_height, swap, &pos);
  s = low16(raster->coord_code);
  put_short(block, &s, swap, &pos);
  put_double(block, &raster->center_x, swap, &pos);
  put_double(block, &raster->center_y, swap, &pos);
  put_double(block, &raster->west, swap, &pos);
  put_double(block, &raster->east, swap, &pos);
  put_double(block, &raster->south, swap, &pos);
  put_double(block, &raster->north, swap, &pos);
  s = low16(raster->datum);
  put_short(block, &s, swap, &pos);
  s = low16(raster->datum_aux);
  put_short(block, &s, swap, &pos);
  for (const double& a : raster->accuracy) put_double(block, &a, swap, &pos);
  std::memcpy(block + pos, raster->units, sizeof raster->units);
  pos += static_cast<int32_t>(sizeof raster->units);
  put_double(block, &raster->scale, swap, &pos);
  put_double(block, &raster->min_value, swap, &pos);
  put_double(block, &raster->max_value, swap, &pos);
  put_long(block, &raster->cols, swap, &pos);
  put_long(block, &raster->rows, swap, &pos);
  put_long(block, &raster->bits, swap, &pos);
  put_long(block, &raster->row_bytes, swap, &pos);
  put_long(block, &raster->row_bytes, swap, &pos);
  s = low16(raster->num_type);
  put_short(block, &s, swap, &pos);
  s = low16(raster->color_type);
  put_short(block, &s, swap, &pos);
  int32_t flag = raster->palette != nullptr ? RASTER_PALETTE_FLAG : 0;
  put_long(block, &flag, swap, &pos);
  flag = raster->lut != nullptr ? RASTER_LUT_FLAG : 0;
  put_long(block, &flag, swap, &pos);
  return 0;
}

int32_t raster_unpack_header(const uint8_t* block, RASTER* raster) {
  const int16_t swap = raster_swap_flag();
  int32_t pos = 0;
  int16_t s = 0;
  get_short(block, &s, swap, &pos);  // version: not tested
  get_long(block, &raster->magic, swap, &pos);
  std::memcpy(raster->producer, block + pos, sizeof raster->producer);
  pos += static_cast<int32_t>(sizeof raster->producer);
  get_short(block, &s, swap, &pos);
  raster->projection = s;
  get_short(block, &s, swap, &pos);
  raster->vert_units = s;
  get_double(block, &raster->pixel_width, swap, &pos);
  get_double(block, &raster->pixel_height, swap, &pos);
  get_short(block, &s, swap, &pos);
  raster->coord_code = s;
  get_double(block, &raster->center_x, swap, &pos);
  get_double(block, &raster->center_y, swap, &pos);
  get_double(block, &raster->west, swap, &pos);
  get_double(block, &raster->east, swap, &pos);
  get_double(block, &raster->south, swap, &pos);
  get_double(block, &raster->north, swap, &pos);
  get_short(block, &s, swap, &pos);
  raster->datum = s;
  get_short(block, &s, swap, &pos);
  raster->datum_aux = s;
  for (double& a : raster->accuracy) get_double(block, &a, swap, &pos);
  std::memcpy(raster->units, block + pos, sizeof raster->units);
  pos += static_cast<int32_t>(sizeof raster->units);
  get_double(block, &raster->scale, swap, &pos);
  get_double(block, &raster->min_value, swap, &pos);
  get_double(block, &raster->max_value, swap, &pos);
  get_long(block, &raster->cols, swap, &pos);
  get_long(block, &raster->rows, swap, &pos);
  get_long(block, &raster->bits, swap, &pos);
  get_long(block, &raster->row_bytes, swap, &pos);
  get_long(block, &raster->row_bytes, swap, &pos);
  get_short(block, &s, swap, &pos);
  raster->num_type = s;
  get_short(block, &s, swap, &pos);
  raster->color_type = s;
  get_long(block, &raster->palette_flag, swap, &pos);
  get_long(block, &raster->lut_flag, swap, &pos);
  return 0;
}

int32_t raster_construct(FILE* stream, RASTER** handle) {
  if (handle == nullptr) return ST_NO_MEMORY;
  if (stream == nullptr) {
    RASTER* raster = static_cast<RASTER*>(rlib_alloc(sizeof(RASTER)));
    if (raster == nullptr) return ST_NO_MEMORY;
    set_constructor_defaults(raster);
    *handle = raster;
    return 0;
  }

  int32_t status = read_header(stream, handle);
  if (status != 0) return status;
  RASTER* raster = *handle;

  // The data block must be in the file before anything is allocated for it.
  const int64_t bytes = raster_data_bytes(raster);
  const int64_t remaining = bytes_remaining(stream);
  if (remaining >= 0 && bytes > remaining) {
    rlib_error("Unable to read in the raster matrix data");
    return ST_READ_FAILED;
  }
  if (static_cast<uint64_t>(bytes) > SIZE_MAX) return ST_NO_MEMORY;
  raster->data_matrix = static_cast<uint8_t*>(rlib_alloc(static_cast<size_t>(bytes)));
  if (raster->data_matrix == nullptr) return ST_NO_MEMORY;
  if (std::fread(raster->data_matrix, 1, static_cast<size_t>(bytes), stream) !=
      static_cast<size_t>(bytes)) {
    rlib_error("Unable to read in the raster matrix data");
    return ST_READ_FAILED;
  }
  if (raster_swap_flag() && raster->color_type == COLOR_DATA) {
    if (is_16bit_num_type(raster->num_type))
      swap16_in_place(raster->data_matrix, bytes);
    else
      rlib_error("NUM_TYPE not supported");
  }

  if (raster->palette_flag != 0) {
    if (palette_construct(stream, &raster->palette) != 0) {
      rlib_error("The palette data read in is incorrect.");
      return ST_BAD_DATA;
    }
    raster->palette_flag = 0;
  }
  if (raster->lut_flag != 0) {
    if (lut_construct(stream, &raster->lut) != 0) return ST_BAD_DATA;
    raster->lut_flag = 0;
  }
  return 0;
}

int32_t raster_destruct(FILE* stream, int16_t free_record_flag, int16_t free_data,
                        RASTER** handle) {
  if (handle == nullptr || *handle == nullptr) return 0;
  RASTER* raster = *handle;

  if (stream != nullptr) {
    uint8_t block[SZ_RASTER];
    raster_pack_header(block, raster);
    if (std::fwrite(block, 1, SZ_RASTER, stream) != static_cast<size_t>(SZ_RASTER)) {
      rlib_error("Unable to write the raster");
      return ST_WRITE_FAILED;
    }
    if (raster->data_matrix != nullptr) {
      const int64_t bytes = raster_data_bytes(raster);
      bool written = bytes >= 0;
      if (written && raster_swap_flag() && raster->color_type == COLOR_DATA &&
          is_16bit_num_type(raster->num_type)) {
        // Little-endian on file: write a swapped copy, the record stays as is.
        std::vector<uint8_t> copy(raster->data_matrix, raster->data_matrix + bytes);
        swap16_in_place(copy.data(), bytes);
        written = std::fwrite(copy.data(), 1, copy.size(), stream) == copy.size();
      } else if (written) {
        if (raster_swap_flag() && raster->color_type == COLOR_DATA)
          rlib_error("NUM_TYPE not supported");
        written = std::fwrite(raster->data_matrix, 1, static_cast<size_t>(bytes), stream) ==
                  static_cast<size_t>(bytes);
      }
      if (!written) {
        rlib_error("Unable to write the raster matrix data");
        return ST_WRITE_FAILED;
      }
    }
  }

  // The palette and LUT functions show their own messages.  A block that
  // could not be written leaves an incomplete file: that is a failed write.
  if (raster->palette != nullptr) {
    int32_t status = palette_destruct(stream, 1, free_data, &raster->palette);
    if (status != 0) return status;
  }
  if (raster->lut != nullptr) {
    int32_t status = lut_destruct(stream, 1, free_data, &raster->lut);
    if (status != 0) return status;
  }

  if (free_data) {
    rlib_free(raster->data_matrix);
    raster->data_matrix = nullptr;
    if (free_record_flag) free_record(handle);
  }
  return 0;
}

int32_t raster_check_file(FILE* stream) {
  RASTER* scratch = nullptr;
  int32_t status = read_header(stream, &scratch);
  if (stream != nullptr) std::rewind(stream);
  if (scratch != nullptr) free_record(&scratch);
  return status;
}

int32_t raster_alloc_data(RASTER* raster) {
  const int64_t bytes = raster_data_bytes(raster);
  if (bytes < 0 || static_cast<uint64_t>(bytes) > SIZE_MAX) return ST_NO_MEMORY;
  raster->data_matrix = static_cast<uint8_t*>(rlib_alloc(static_cast<size_t>(bytes)));
  return raster->data_matrix != nullptr ? 0 : ST_NO_MEMORY;
}

int32_t raster_render_defaults(raster_render_block* block) {
  block->scale = 25.0;
  block->factor = 10.0;
  block->shade_dx = -1;
  block->shade_dy = 1;
  block->palette_usage = 0;
  block->flag = 1;
  return 0;
}
