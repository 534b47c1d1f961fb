// Byte-level pieces of the shapefile main and index files (layout in the header).
#include "writers/shape3d_io.h"

#include "core/bytes.h"

// A nonzero big_endian selects big-endian. The shapefile header mixes both orders: the file code
// and lengths are big-endian, while the version and shape type are little-endian.
void shape3d_put_int32(FILE* fp, int32_t value, int big_endian) {
  uint8_t b[4];
  if (big_endian)
    put_be32(b, static_cast<uint32_t>(value));
  else
    put_le32(b, static_cast<uint32_t>(value));
  std::fwrite(b, 1, sizeof b, fp);
}

void shape3d_put_double(FILE* fp, double value) {
  uint8_t b[8];
  put_le_f64(b, value);
  std::fwrite(b, 1, sizeof b, fp);
}

void shape3d_header_write(FILE* fp, int32_t shape_type, const double box[4],
                          const double zrange[2]) {
  shape3d_put_int32(fp, SHAPE_FILE_CODE, 1);
  for (int i = 0; i < 5; ++i) shape3d_put_int32(fp, 0, 1);
  shape3d_put_int32(fp, 0, 1);  // file length, stored at the end
  shape3d_put_int32(fp, SHAPE_VERSION, 0);
  shape3d_put_int32(fp, shape_type, 0);
  for (int i = 0; i < 4; ++i) shape3d_put_double(fp, box[i]);
  // A null zrange writes a zero z range.
  for (int i = 0; i < 2; ++i) shape3d_put_double(fp, zrange ? zrange[i] : 0.0);
  for (int i = 0; i < 2; ++i) shape3d_put_double(fp, 0.0);  // m range
}

// Stores the file's byte count halved, as 16-bit words (a 100-byte file gives 50), at
// SHAPE_LENGTH_OFFSET. Answers 0 on a failed seek or a count above INT32_MAX, and leaves the
// position at the end.
int shape3d_patch_length(FILE* fp) {
  if (std::fseek(fp, 0, SEEK_END) != 0) return 0;
  long end = std::ftell(fp);
  if (end < 0 || end / 2 > INT32_MAX) return 0;
  if (std::fseek(fp, SHAPE_LENGTH_OFFSET, SEEK_SET) != 0) return 0;
  shape3d_put_int32(fp, static_cast<int32_t>(end / 2), 1);
  return std::fseek(fp, 0, SEEK_END) == 0;
}
