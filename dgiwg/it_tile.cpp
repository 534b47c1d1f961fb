// IT tiles: where a tile lies in its map's tile table, and the three codings
// of its pixels.
//
// Coded tile:
//   byte 0      code: 0x80 runs, 0x81 delta, 0x82 raw 5-bit values
//   0x80: byte 1 the run width w (0..15); bits from byte 2: per run a flag
//         bit and a w-bit count n, then for flag 1 (literal) n + 1 values of
//         5 bits, for flag 0 (repeat) one 5-bit value written n + 1 times
//   0x81: byte 1 the first pixel (8 bits); bits from byte 2: per further
//         pixel 0 (same as the previous) or 1, a sign bit s and bits up to
//         and including a 0, m of them: the previous pixel + m (s = 0) or
//         - m (s = 1), modulo 32
//   0x82: bits from byte 1: 5 bits per pixel
// Bits are taken least significant first; a number of several bits is
// assembled least significant bit first.
#include "dgiwg/it_product.h"

namespace {

// An n-bit number, least significant bit first.
uint32_t read_bits(it_bits* bits, int n) {
  uint32_t value = 0;
  for (int k = 0; k < n; ++k) value |= static_cast<uint32_t>(it_read_bit(bits)) << k;
  return value;
}

it_bits bits_from(const uint8_t* coded, size_t size, size_t start) {
  return it_bits{coded, size, start, 0, false};
}

}  // namespace

uint32_t it_tile_offset(int16_t tiles_across, int16_t tiles_down, const uint32_t* table,
                        uint32_t* length, int16_t col, int16_t row, int16_t version) {
  if (col < 0 || row < 0 || row >= tiles_down || col >= tiles_across) return 0;
  const int64_t k = version == 1 ? static_cast<int64_t>(col) * tiles_down + row
                                 : static_cast<int64_t>(row) * tiles_across + col;
  *length = table[k + 1] - table[k];
  return table[k];
}

int it_read_bit(it_bits* bits) {
  if (bits->position >= 8) {
    ++bits->index;
    bits->position = 0;
  }
  if (bits->index >= bits->size) {
    bits->overrun = true;
    return 0;
  }
  return (bits->bytes[bits->index] >> bits->position++) & 1;
}

int16_t it_decode_runs(const uint8_t* coded, size_t size, int32_t pixel_count, uint8_t* output) {
  if (size < 2 || pixel_count < 1) return 0;
  const int width = coded[1];
  if (width > IT_MAX_RUN_WIDTH) return 0;
  it_bits bits = bits_from(coded, size, 2);
  int32_t written = 0;
  while (written < pixel_count) {
    const int literal = it_read_bit(&bits);
    const int32_t run = static_cast<int32_t>(read_bits(&bits, width)) + 1;
    if (bits.overrun || run > pixel_count - written) return 0;
    if (literal) {
      for (int32_t k = 0; k < run; ++k)
        output[written++] = static_cast<uint8_t>(read_bits(&bits, 5));
    } else {
      const uint8_t value = static_cast<uint8_t>(read_bits(&bits, 5));
      for (int32_t k = 0; k < run; ++k) output[written++] = value;
    }
    if (bits.overrun) return 0;
  }
  return 1;
}

int16_t it_decode_delta(const uint8_t* coded, size_t size, int32_t pixel_count, uint8_t* output) {
  if (size < 2 || pixel_count < 1) return 0;
  output[0] = coded[1];
  it_bits bits = bits_from(coded, size, 2);
  for (int32_t i = 1; i < pixel_count; ++i) {
    const uint32_t previous = output[i - 1];
    if (!it_read_bit(&bits)) {
      output[i] = static_cast<uint8_t>(previous);
    } else {
      const int negative = it_read_bit(&bits);
      uint32_t m = 0;
      while (it_read_bit(&bits) && !bits.overrun) ++m;
      ++m;  // the closing 0 counts
      output[i] = static_cast<uint8_t>((negative ? previous - m : previous + m) & 31u);
    }
    if (bits.overrun) return 0;
  }
  return 1;
}

int16_t it_decode_raw(const uint8_t* coded, size_t size, int32_t pixel_count, uint8_t* output) {
  if (size < 1 || pixel_count < 1) return 0;
  it_bits bits = bits_from(coded, size, 1);
  for (int32_t i = 0; i < pixel_count; ++i) output[i] = static_cast<uint8_t>(read_bits(&bits, 5));
  return bits.overrun ? 0 : 1;
}

int16_t get_IT_tile(const uint8_t* coded, size_t size, int32_t pixel_count, uint8_t* output) {
  if (!coded || size < 1) return 0;
  switch (coded[0]) {
    case IT_CODE_RUNS:
      return it_decode_runs(coded, size, pixel_count, output);
    case IT_CODE_DELTA:
      return it_decode_delta(coded, size, pixel_count, output);
    case IT_CODE_RAW:
      return it_decode_raw(coded, size, pixel_count, output);
    default:
      return 0;
  }
}
