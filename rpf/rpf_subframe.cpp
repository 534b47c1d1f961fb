// RPF image and elevation subframes.
//
// A frame of 1536 x 1536 pixels is stored as 6 x 6 subframes of 256 x 256
// pixels, each at the spatial data subsection's location plus its offset:
//
//   VQ (CADRG, CIB)   6144 bytes: 64 block rows x 64 block columns of 12-bit
//                     codes, left to right, top to bottom; bytes b0 b1 b2
//                     hold two codes, b0 x 16 + (b1 >> 4) and
//                     (b1 & 15) x 256 + b2. Code k of block row i gives the
//                     four pixels of that row from codebook i.
//   uncompressed      65536 one-byte pixels, row by row.
//   RDTED             65536 16-bit elevations, row by row, in the frame's
//                     byte order.
#include <cstring>
#include <vector>

#include "core/iface.h"
#include "rpf/rpf_read.h"

namespace {

constexpr size_t kCodebookBytes = RPF_LUT_BYTES / 4;  // 4096 codes x 4 values

// Reads the `size` bytes of the subframe at `offset` from the frame's
// spatial data into `buffer`.
int16_t read_subframe(const rpf_frame_file* f, int32_t offset, uint8_t* buffer, size_t size) {
  rpf_file file;
  if (!rpf_open_frame(&file, f->entry.directory, f->entry.filename)) return 0;
  if (f->loc_data < 0 || offset < 0) {
    iError("Subframe offset %ld of frame file %s is not in the file", static_cast<long>(offset),
           file.path.c_str());
    return 0;
  }
  return rpf_read(&file, static_cast<int64_t>(f->loc_data) + offset, buffer, size);
}

}  // namespace

int16_t get_rpf_lut(const rpf_frame_file* frame, uint8_t* lut, const int32_t* map) {
  if (!frame->compressed || !rpf_image_frame(frame)) return 1;
  rpf_file file;
  if (!rpf_open_frame(&file, frame->entry.directory, frame->entry.filename)) return 0;
  for (int t = 0; t < 4; ++t) {
    uint8_t* table = lut + t * kCodebookBytes;
    if (!rpf_read(&file, static_cast<int64_t>(frame->lookup_loc) + frame->lut[t].phys_offset, table,
                  kCodebookBytes))
      return 0;
    // Translated once here, so decoding copies output indices directly.
    for (size_t i = 0; i < kCodebookBytes; ++i)
      table[i] = static_cast<uint8_t>(map[table[i]] & 0xFF);
  }
  return 1;
}

int16_t get_rpf_image_tile(const rpf_frame_file* frame, int32_t offset, const uint8_t* lut,
                           uint8_t* tile, int16_t decode, uint8_t fill) {
  if (!rpf_image_frame(frame)) {
    iError("Frame file %s%s holds no image subframes",
           frame->entry.directory ? frame->entry.directory : "", frame->entry.filename);
    return 0;
  }
  if (offset == -1) {
    std::memset(tile, fill, RPF_TILE_SAMPLES);
    return 1;
  }
  const size_t size = frame->compressed ? RPF_VQ_SUBFRAME_BYTES : RPF_TILE_SAMPLES;
  std::vector<uint8_t> data(size);
  if (!read_subframe(frame, offset, data.data(), size)) return 0;
  if (!(decode && frame->compressed)) {
    std::memcpy(tile, data.data(), size);
    return 1;
  }
  const uint8_t* src = data.data();
  for (int r = 0; r < RPF_SUBFRAME_EDGE; r += 4) {
    for (int c = 0; c < RPF_SUBFRAME_EDGE; c += 8, src += 3) {
      const int k1 = (src[0] << 4) | (src[1] >> 4);
      const int k2 = ((src[1] & 15) << 8) | src[2];
      for (int i = 0; i < 4; ++i) {
        uint8_t* out = tile + (r + i) * RPF_SUBFRAME_EDGE + c;
        const uint8_t* book = lut + i * kCodebookBytes;
        std::memcpy(out, book + k1 * 4, 4);
        std::memcpy(out + 4, book + k2 * 4, 4);
      }
    }
  }
  return 1;
}

int16_t get_rpf_rdted_tile(const rpf_frame_file* frame, int32_t offset, int16_t* tile,
                           int16_t fill) {
  if (offset == -1) {
    for (size_t i = 0; i < RPF_TILE_SAMPLES; ++i) tile[i] = fill;
    return 1;
  }
  std::vector<uint8_t> data(RPF_TILE_SAMPLES * 2);
  if (!read_subframe(frame, offset, data.data(), data.size())) return 0;
  for (size_t i = 0; i < RPF_TILE_SAMPLES; ++i)
    tile[i] = static_cast<int16_t>(rpf_u16(frame->head.endian, data.data() + 2 * i));
  return 1;
}
