// Lossless-JPEG elevation frames (CDTED): the Huffman table of a frame and
// the decoding of its one coded image of 1201 x 1201 signed 16-bit samples.
//
// A CDTED frame keeps only the entropy-coded data, from its spatial data
// subsection (component 140) on; the Huffman table lies in compression
// parameter record 1 (rpf_frame_file.huffman_loc, component 133):
//
//   huffman_loc + 0    16  code counts: number of codes of length 1..16
//   huffman_loc + 16   n   symbol values in code order, n = sum of counts
//
// Symbols are difference categories 0..16. Codes are the canonical JPEG
// codes of the counts; in addition the all-ones code of the longest length
// used always decodes as category 16 (whatever symbol the counts give it).
//
// Coded data: for every sample, row by row, the code of its category c and
// then c bits v (first bit most significant); the difference is 0 for c = 0,
// v when bit c - 1 of v is set, else v - (2^c - 1). Category 16 reads 16
// bits. A byte 0xFF in the data is followed by a stuffed 0x00 that is
// dropped. Samples are the differences with the prediction undone (16-bit
// arithmetic, wrapping): the first sample is its difference; the rest of
// the first row adds the sample to its left, the rest of the first column
// the sample above, every other sample left + above - above-left.
//
// Result convention: int16_t 1 success, 0 failure with the message shown
// (iError); on failure the sample buffer holds no usable image.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "rpf/rpf_frame.h"

// Posts of a CDTED frame side.
constexpr int32_t RPF_CDTED_POSTS = 1201;
constexpr size_t RPF_CDTED_SAMPLES = static_cast<size_t>(RPF_CDTED_POSTS) * RPF_CDTED_POSTS;

// Huffman table sizes: 16 code counts; at most 16 symbol values, each a
// category 0..16.
constexpr int32_t LJPEG_COUNTS = 16;
constexpr int32_t LJPEG_MAX_VALUES = 16;
constexpr int32_t LJPEG_SYMBOLS = 17;

// The decoding tree of one table: nodes by index, node 0 the root. An
// internal node has child indices for bits 0 and 1 (-1 where no code goes
// on); a leaf holds its symbol.
struct ljpeg_node {
  int16_t child[2];
  int16_t symbol;  // -1 for an internal node
};
// A full binary tree of codes up to 16 bits holds at most 2 x 17 - 1 nodes;
// the room allows for every prefix of every code.
constexpr int32_t LJPEG_MAX_NODES = LJPEG_SYMBOLS * 16 + 1;
struct ljpeg_tree {
  ljpeg_node node[LJPEG_MAX_NODES];
  int32_t count;
};

// Reads the Huffman table of a parsed CDTED frame: `counts` receives the 16
// code counts, *nvalues their sum and `values` (LJPEG_MAX_VALUES bytes) the
// symbols. Answers 0 after a message when the file cannot be opened or
// read, or when the counts add up to more than 16 values (*nvalues then 0).
int16_t get_rpf_jpeg_table(const rpf_frame_file* frame, uint8_t* counts, int32_t* nvalues,
                           uint8_t* values);

// Decodes the image of a parsed CDTED frame into `samples`
// (RPF_CDTED_SAMPLES, row by row) with the table read by get_rpf_jpeg_table.
// Answers 0 after a message when the frame does not declare 1201 x 1201
// samples, the file cannot be opened, the table is not a usable prefix
// code, or the coded data is undecodable or ends early.
int16_t get_rpf_jpeg_tile(const rpf_frame_file* frame, const uint8_t* counts, const uint8_t* values,
                          int32_t nvalues, int16_t* samples);

// Decodes rows x columns samples from the `size` coded bytes at `data`
// (the table: 16 counts, nvalues values). Answers 1 with every sample
// decoded; 0 after a message ("error in decoding" with the sample's place,
// or the end of the data).
int16_t ljpeg_decode_tile(int16_t* samples, int32_t rows, int32_t columns, const uint8_t* data,
                          size_t size, const uint8_t* counts, const uint8_t* values,
                          int32_t nvalues);

// The code of every symbol: lengths[s] (0 = no code) and codes[s] (the
// code's bits, right-aligned) for s = 0..16, canonical from the counts and
// values, then the all-ones code of the longest length given to symbol 16.
// Answers 0 after a message when the table is not a prefix code: no codes,
// more than 16 values, a symbol above 16, or more codes of a length than
// the lengths before leave room for (which includes a code that would
// take the all-ones place of symbol 16).
int16_t ljpeg_make_codes(const uint8_t* counts, const uint8_t* values, int32_t nvalues,
                         uint8_t* lengths, uint16_t* codes);

// Builds the decoding tree of the codes made by ljpeg_make_codes. Answers 0
// after a message when one code is a prefix of another.
int16_t huff_build_tree(const uint8_t* lengths, const uint16_t* codes, ljpeg_tree* tree);

// Undoes the prediction over rows x columns samples in place (16-bit
// wrapping arithmetic).
void ljpeg_undo_predictor(int16_t* samples, int32_t rows, int32_t columns);
// The forward transform: replaces rows x columns samples in place by their
// differences from the prediction, so that ljpeg_undo_predictor restores
// them.
void ljpeg_apply_predictor(int16_t* samples, int32_t rows, int32_t columns);

// The start of a standard lossless-JPEG stream of one component, as far as
// its coded data when no table segment lies between (the table then comes
// from elsewhere, as in a CDTED frame):
//
//   offset  width  meaning
//   0       2      FF D8, start of image
//   2       2      FF C3, lossless frame (Huffman coded)
//   4       2      frame header length
//   6       1      precision, 16
//   7       2      rows (big-endian)
//   9       2      columns
//   11      4      one component: number 1, its id, sampling, table
//   15      10     scan header: FF DA, length, one component, predictor
//   25             coded data
//
// Checks the markers, the precision and that rows and columns are the ones
// expected, and sets *offset to 25. Answers 0 after a message: "This is not
// a JPEG image stream  flag %x", "This is not a JPEG frame stream  flag %x",
// "I only handle 16 bit images", "This is not the number of rows expected",
// "This is not the number of columns expected", or "error reading JPEG
// data" when the bytes end first.
int16_t ljpeg_read_header(const uint8_t* data, size_t size, int32_t rows, int32_t columns,
                          size_t* offset);

// The table of a set of codes (lengths[s] and codes[s] for s = 0..16, as
// ljpeg_make_codes gives them): counts[l - 1] codes of each length l and the
// symbols in code order (by length, then by code). Category 16 is left out
// when it holds the all-ones code of the longest length of the other
// categories, the place the decoder gives it anyway. Answers 0 after a
// message when a code is longer than 16 bits or more than 16 symbols have
// codes; counts and values are then left untouched.
int16_t ljpeg_codes_to_tables(const uint8_t* lengths, const uint16_t* codes, uint8_t* counts,
                              uint8_t* values, int32_t* nvalues);
// Replaces a set of codes by the canonical codes of the same lengths, in
// the same order (ljpeg_codes_to_tables, then ljpeg_make_codes). Answers 0
// after a message when the codes give no usable table; they are then left
// untouched.
int16_t ljpeg_canonical_codes(uint8_t* lengths, uint16_t* codes);

// Decodes `count` symbols (codes only, no difference bits between them)
// from the `size` coded bytes at `data` into a new array *symbols. Answers
// 0 after a message when the data holds no code or ends first; *symbols
// then holds the symbols decoded before.
int16_t huff_decode_symbols(const ljpeg_tree* tree, const uint8_t* data, size_t size, int32_t count,
                            std::vector<uint8_t>* symbols);
