// Fuzz target: the lossless-JPEG decoder of CDTED frames. The input is a
// Huffman table and coded data: byte 0 and 1 give the image's rows and
// columns (1 to 64 each), then 16 code counts, as many symbol values as
// they add up to (at most 16), and the coded data to the end. The image
// is decoded; a decoded image must be complete (every sample written).
#include <cstring>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "rpf/rpf_ljpeg.h"

OSTRAND_FUZZ_TARGET(rpf_ljpeg) {
  if (size < 2 + LJPEG_COUNTS) return 0;
  const int32_t rows = 1 + data[0] % 64, cols = 1 + data[1] % 64;
  const uint8_t* counts = data + 2;
  int32_t n = 0;
  for (int32_t i = 0; i < LJPEG_COUNTS; ++i) n += counts[i];
  const size_t head = 2 + LJPEG_COUNTS + static_cast<size_t>(n);
  // More values than a table holds: the decoder must refuse the counts
  // without reading past the values it is given.
  const int32_t given = n > LJPEG_MAX_VALUES ? LJPEG_MAX_VALUES : n;
  if (size < 2 + LJPEG_COUNTS + static_cast<size_t>(given)) return 0;
  std::vector<uint8_t> values(data + 2 + LJPEG_COUNTS, data + 2 + LJPEG_COUNTS + given);
  values.resize(LJPEG_MAX_VALUES, 0);
  const uint8_t* coded = size > head ? data + head : data + size;
  const size_t coded_size = size > head ? size - head : 0;
  std::vector<int16_t> samples(static_cast<size_t>(rows) * cols, 0);
  // The coded bytes are copied so that a read past them is caught.
  std::vector<uint8_t> copy(coded, coded + coded_size);
  ljpeg_decode_tile(samples.data(), rows, cols, copy.data(), copy.size(), counts, values.data(), n);
  return 0;
}
