// Fuzz target: the ASRP, USRP and SRG tile and row decoder. The first byte
// chooses the coding (raw, byte-pair runs, half-byte runs, or an unknown
// one), the second and third the row width (1 .. 65536), the fourth a tile
// offset in 64-byte steps; the rest is the pixel field of the image file.
// Every tile of the field and every row up to the field's end are decoded;
// a decoder may fail, but must not crash, hang or write outside its buffer.
#include <fcntl.h>
#include <unistd.h>

#include <vector>

#include "dgiwg/dg_import.h"
#include "fuzz/fuzz_support.h"

OSTRAND_FUZZ_TARGET(dgiwg_tiles) {
  if (size < 4) return 0;
  static const int32_t kCodings[4][2] = {{0, 8}, {8, 8}, {4, 4}, {4, 8}};
  const int32_t* coding = kCodings[data[0] & 3];
  const int32_t width = 1 + (data[1] | (data[2] << 8));
  const int64_t first = static_cast<int64_t>(data[3]) * 64;
  const std::string path = fuzzsupport::scratch_file("dgiwg_tiles", "T.IMG", data + 4, size - 4);
  dgiwg::dg_image_file file;
  file.fd = open(path.c_str(), O_RDONLY);
  if (file.fd < 0) return 0;
  file.size = static_cast<int64_t>(size - 4);
  std::vector<uint8_t> tile(dgiwg::SZ_DG_TILE);
  bool stored = false;
  for (int64_t at = first; at <= file.size; at += dgiwg::SZ_DG_TILE)
    if (dgiwg::get_dgiwg_tile(file, at, coding[0], coding[1], tile.data(), &stored) != 1) break;
  std::vector<uint8_t> row(static_cast<size_t>(width) + dgiwg::DG_ROW_SPARE);
  dgiwg::dg_row_reader reader;
  dgiwg::dg_row_start(&reader, &file, width, coding[0], coding[1]);
  for (int k = 0; k < 4096; ++k) {
    const int64_t before = reader.position;
    if (dgiwg::get_dgiwg_row(&reader, row.data()) != 1) break;
    if (reader.position == before && reader.carry == 0) break;  // a row of nothing but carry
  }
  dgiwg::dg_image_close(&file);
  return 0;
}
