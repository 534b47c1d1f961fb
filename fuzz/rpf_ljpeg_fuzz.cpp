// Fuzz target: the lossless-JPEG decoder of CDTED frames. The input is a
// Huffman table and coded data: byte 0 and 1 give the image's rows and
// columns (1 to 64 each), then 16 code counts, as many symbol values as
// they add up to (at most 16), and the coded data to the end. The image
// is decoded; a decoded image must be complete (every sample written).
// The same bytes also go through the stream-header check and the symbol
// decoder; a table that decodes must come back unchanged from the table
// and canonical-code routines, and a decoded image must survive the
// forward prediction and its undoing.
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
  if (ljpeg_decode_tile(samples.data(), rows, cols, copy.data(), copy.size(), counts, values.data(),
                        n) == 1) {
    std::vector<int16_t> round = samples;
    ljpeg_apply_predictor(round.data(), rows, cols);
    ljpeg_undo_predictor(round.data(), rows, cols);
    if (round != samples) fuzzsupport::fail("prediction does not undo");
  }
  size_t offset = 0;
  if (ljpeg_read_header(copy.data(), copy.size(), rows, cols, &offset) == 1 && offset > copy.size())
    fuzzsupport::fail("stream header ends beyond the data");

  uint8_t lengths[LJPEG_SYMBOLS];
  uint16_t codes[LJPEG_SYMBOLS];
  std::vector<ljpeg_tree> tree(1);
  if (ljpeg_make_codes(counts, values.data(), n, lengths, codes) != 1 ||
      huff_build_tree(lengths, codes, &tree[0]) != 1)
    return 0;
  std::vector<uint8_t> symbols;
  huff_decode_symbols(&tree[0], copy.data(), copy.size(), rows * cols, &symbols);
  if (symbols.size() > static_cast<size_t>(rows) * cols)
    fuzzsupport::fail("more symbols than asked for");
  // A table of distinct categories below 16 is canonical already (one that
  // lists a category twice, or 16, leaves a code unused).
  bool seen[LJPEG_SYMBOLS] = {};
  for (int32_t i = 0; i < n; ++i) {
    if (values[i] >= 16 || seen[values[i]]) return 0;
    seen[values[i]] = true;
  }
  uint8_t again_lengths[LJPEG_SYMBOLS];
  uint16_t again_codes[LJPEG_SYMBOLS];
  std::memcpy(again_lengths, lengths, sizeof lengths);
  std::memcpy(again_codes, codes, sizeof codes);
  if (ljpeg_canonical_codes(again_lengths, again_codes) != 1 ||
      std::memcmp(again_lengths, lengths, sizeof lengths) != 0 ||
      std::memcmp(again_codes, codes, sizeof codes) != 0)
    fuzzsupport::fail("canonical codes of a canonical table differ");
  return 0;
}
