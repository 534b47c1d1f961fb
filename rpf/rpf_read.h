// RPF frame files: the frame-file parser, colour tables, colour matching and
// the image and elevation subframe readers.
//
// Reading a frame:
//   rpf_frame_file* f = (rpf_frame_file*)iAlloc(sizeof *f);
//   f->entry.directory = heap copy of the frame's directory ("" or ending '/')
//   copy the file name into f->entry.filename
//   if (parse_frame_file(f)) {            // 0: skip this frame
//     Parse_clut(f, table, 0, map, &colours, &darkest);   // image frames
//     get_rpf_lut(f, lut, map);                          // VQ frames
//     get_rpf_image_tile(f, f->subframe_offsets[r][c], lut, tile, 1, fill);
//     get_rpf_rdted_tile(f, f->subframe_offsets[r][c], samples, fill);
//   }
//   rpf_free_frame(f); iFree(f);
//
// Frame-file components read (numbers in the frame's byte order, offsets
// relative to the component's location; ids in rpf_header.h):
//
// Coverage section (130), SZ_FRAME_COVERAGE: twelve 64-bit reals: nw, sw,
//   ne, se latitude/longitude pairs, vertical and horizontal resolution,
//   vertical and horizontal interval.
// Compression section (131), SZ_FRAME_COMPRESSION: algorithm 2, lookup
//   offset records 2, parameter offset records 2.
// Compression lookup subsection (132): table offset 4 (not used), record
//   length 2 (not used), then four SZ_FRAME_LOOKUP_RECORD records: id 2,
//   records 4, values per record 2, bit length 2, table offset from the
//   subsection 4. Each table: 4096 codes x 4 one-byte values.
// Compression parameter subsection (133, CDTED): table offset 4, record
//   length 2 (not used), then 6-byte records: parameter id 2, record offset
//   from the subsection 4. Record 1 holds, 7 bytes after its start, the 16
//   Huffman code-length counts and the Huffman values.
// Image description subheader (136), SZ_FRAME_IMAGE: spectral groups,
//   subframe tables, spectral band tables, spectral band lines, subframes
//   horizontally, subframes vertically (2 each), output columns and rows per
//   subframe, subframe mask table offset, transparency mask table offset (4
//   each); a mask table offset 0xFFFFFFFF: no subframe mask.
// Image display parameters subheader (137), SZ_FRAME_DISPLAY: image rows 4,
//   codes per row 4, code bit length 1 (read, not used).
// Mask subsection (138): at the mask table offset, one 4-byte offset per
//   subframe from the spatial data subsection, row by row; 0xFFFFFFFF: the
//   subframe is not stored.
// Attribute section subheader (141), SZ_FRAME_ATTR_HEADER: attribute offset
//   records 2, explicit areal coverage records 2, table offset 4, record
//   length 2 (only the first is used).
// Attribute subsection (142): SZ_FRAME_ATTR_RECORD records from its start:
//   attribute id 2, parameter id 1, areal coverage sequence 1, value offset
//   from the subsection 4. Values: see the attribute table in
//   rpf_frame_read.cpp; attribute 24 (chart update): parameter 3 a date of 8
//   characters, 4 a count 2 and that many subframe numbers 2 (0-35, row by
//   row), 6 a length 2 and that many characters.
// Explicit areal coverage table (143): table offset 4, two numbers 2 (not
//   used); at the table offset, for each areal sequence from 1: vertex count
//   2, then latitude and longitude 8 each per vertex.
// Colour/grey section subheader (134), SZ_FRAME_COLOR_HEADER: colour/grey
//   offset records 1, colour converter offset records 1.
// Colormap subsection (135): table offset 4, record length 2 (not used),
//   then SZ_FRAME_COLOR_RECORD records: table id 2 (3 = grey), records 4,
//   element length 1, histogram record length 2, table offset from the
//   subsection 4, histogram table offset 4. Colour entries are 4 bytes (red,
//   green, blue, a fourth byte), grey entries 1 byte.
// Colour converter subsection (139): table offset 4, offset record length 2,
//   record length 2 (not used), then SZ_FRAME_CONVERTER_RECORD records:
//   converter id 2, records 4, table offset from the subsection 4, source
//   and target colour/grey offset record offsets from the colormap
//   subsection 4 each. A converter table holds one 4-byte target index per
//   colour of the source table.
//
// Result convention: int16_t 1 success, 0 failure with the message shown.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "rpf/rpf_frame.h"

constexpr size_t SZ_FRAME_COVERAGE = 96;
constexpr size_t SZ_FRAME_COMPRESSION = 6;
constexpr size_t SZ_FRAME_LOOKUP_HEADER = 6;
constexpr size_t SZ_FRAME_LOOKUP_RECORD = 14;
constexpr size_t SZ_FRAME_PARAM_HEADER = 6;
constexpr size_t SZ_FRAME_PARAM_RECORD = 6;
constexpr size_t SZ_FRAME_IMAGE = 28;
constexpr size_t SZ_FRAME_DISPLAY = 9;
constexpr size_t SZ_FRAME_ATTR_HEADER = 10;
constexpr size_t SZ_FRAME_ATTR_RECORD = 8;
constexpr size_t SZ_FRAME_AREAL_HEADER = 8;
constexpr size_t SZ_FRAME_COLOR_HEADER = 2;
constexpr size_t SZ_FRAME_COLORMAP_HEADER = 6;
constexpr size_t SZ_FRAME_COLOR_RECORD = 17;
constexpr size_t SZ_FRAME_CONVERTER_HEADER = 8;
constexpr size_t SZ_FRAME_CONVERTER_RECORD = 18;
static_assert(12 * 8 == SZ_FRAME_COVERAGE, "coverage section");
static_assert(2 + 2 + 2 == SZ_FRAME_COMPRESSION, "compression section");
static_assert(4 + 2 == SZ_FRAME_LOOKUP_HEADER, "lookup subsection header");
static_assert(2 + 4 + 2 + 2 + 4 == SZ_FRAME_LOOKUP_RECORD, "lookup record");
static_assert(2 + 4 == SZ_FRAME_PARAM_RECORD, "compression parameter record");
static_assert(6 * 2 + 4 * 4 == SZ_FRAME_IMAGE, "image description subheader");
static_assert(4 + 4 + 1 == SZ_FRAME_DISPLAY, "image display parameters");
static_assert(2 + 2 + 4 + 2 == SZ_FRAME_ATTR_HEADER, "attribute section subheader");
static_assert(2 + 1 + 1 + 4 == SZ_FRAME_ATTR_RECORD, "attribute offset record");
static_assert(4 + 2 + 2 == SZ_FRAME_AREAL_HEADER, "areal coverage table header");
static_assert(2 + 4 + 1 + 2 + 4 + 4 == SZ_FRAME_COLOR_RECORD, "colour/grey offset record");
static_assert(4 + 2 + 2 == SZ_FRAME_CONVERTER_HEADER, "colour converter subsection header");
static_assert(2 + 4 + 4 + 4 + 4 == SZ_FRAME_CONVERTER_RECORD, "colour converter offset record");

// Sizes of the caller's buffers.
constexpr int32_t RPF_SUBFRAME_EDGE = 256;                    // pixels
constexpr size_t RPF_TILE_SAMPLES = 256 * 256;                // pixels of a subframe
constexpr size_t RPF_LUT_BYTES = 4 * 4096 * 4;                // four VQ codebooks
constexpr size_t RPF_VQ_SUBFRAME_BYTES = 6144;                // 64 x 64 12-bit codes
constexpr int32_t RPF_MAX_COLORS = 256;                       // colour table entries
constexpr size_t RPF_COLOR_TABLE_BYTES = RPF_MAX_COLORS * 4;  // red, green, blue, other

// Reads the frame file entry.directory + entry.filename into `frame` (the
// caller zero-filled the rest). Fills the header, type (from the governing
// standard number; left as it was for an unknown number), coverage (the
// non-geographic 1536-pixel square without a coverage section),
// compression and lookup records, subframe offsets (cells beyond the
// frame's subframes -1), the image description, attributes with their
// areal coverage polygons and chart updates. Answers 1; 0 after a message
// when the frame cannot be used: a component missing or out of the file, a
// count that does not fit (more than 6 x 6 subframes, image subframes
// other than 256 x 256, codebooks other than 4096 x 4 x 8 bits). After a
// failure the record holds what was read and must not be decoded; release
// it with rpf_free_frame either way.
int16_t parse_frame_file(rpf_frame_file* frame);

// Opens the frame file `directory` + `name` as rpf_open does, the byte
// order not set (a caller that reads numbers sets the frame's or reads the
// header). Answers 1; 0 after "Can't open frame file %s".
int16_t rpf_open_frame(rpf_file* file, const char* directory, const char* name);

// True for a frame of an image product (CADRG or CIB), whose subframes
// are colour indices with look-up tables, as against an elevation frame.
inline bool rpf_image_frame(const rpf_frame_file* f) {
  return f->type == RPF_CADRG || f->type == RPF_CIB;
}

// True for a CADRG frame whose file name marks it as an updated frame (a
// version character after '1'): its chart updates are read and listed.
inline bool rpf_updated_frame(const rpf_frame_file* f) {
  return f->type == RPF_CADRG && std::strlen(f->entry.filename) > 9 && f->entry.filename[9] > '1';
}

// Releases what parse_frame_file and the caller put in `frame` (the
// directory text, compression parameters, chart-update texts, attributes,
// polygons) and clears those fields. The record itself stays the caller's.
void rpf_free_frame(rpf_frame_file* frame);

// Reads colour table `index` of a parsed frame: 0 the frame's first
// colour/grey table, k > 0 the target table of the k-th colour converter.
// `table` (RPF_COLOR_TABLE_BYTES) receives 4 bytes per colour: red, green,
// blue and the fourth byte as stored (0 for a grey table, whose colours
// have red = green = blue); entries after the last colour are zero.
// `map` (RPF_MAX_COLORS entries) receives for each pixel code of the frame
// its index in that table: the identity for table 0, the converter for
// k > 0, whose codes beyond the converter's records map to the number of
// colours (the entry after the last colour). *colors receives the number
// of colours, *darkest the index of the colour nearest black (the first of
// equals). Answers 1; 0 after a message (missing sections, a converter
// that does not exist, a table of more than 256 entries, a converter index
// outside its table, reads past the end), with *colors 0 and table, map
// and *darkest unchanged.
int16_t Parse_clut(const rpf_frame_file* frame, uint8_t* table, int32_t index, int32_t* map,
                   int32_t* colors, uint8_t* darkest);

// For each of the n colours of `second` (4 bytes per colour) stores in
// map[i] the index of the nearest colour of `reference` (n colours too),
// searching circularly from after the previous match. Answers n.
int32_t rpf_match_colors(const uint8_t* reference, const uint8_t* second, int32_t* map, int32_t n);

// Reads the four VQ codebooks of a compressed image frame into `lut`
// (RPF_LUT_BYTES; codebook t, code c, value j at t x 16384 + c x 4 + j) and
// replaces each value v by the low byte of map[v] (RPF_MAX_COLORS
// entries). A frame without VQ compression needs none: answers 1 at once.
// Answers 0 after a message when the file cannot be opened or read (`lut`
// may then be partly written).
int16_t get_rpf_lut(const rpf_frame_file* frame, uint8_t* lut, const int32_t* map);

// Reads the image subframe at `offset` (from the frame's loc_data; -1 =
// not stored) into `tile` (RPF_TILE_SAMPLES bytes, row by row): a missing
// subframe is all `fill` without opening the file; a VQ subframe is
// decoded through `lut` when `decode` is non-zero (else its 6144 code
// bytes are copied); an uncompressed one is copied. Answers 1; 0 after a
// message when the frame is not an image frame or the file cannot be
// opened or holds less than the whole subframe (`tile` unchanged).
int16_t get_rpf_image_tile(const rpf_frame_file* frame, int32_t offset, const uint8_t* lut,
                           uint8_t* tile, int16_t decode, uint8_t fill);

// Reads the RDTED subframe at `offset` into `tile` (RPF_TILE_SAMPLES 16-bit
// elevations, row by row, in the frame's byte order made native): -1 gives
// all `fill` without opening the file. Answers 1; 0 after a message when
// the file cannot be opened or holds less than the whole subframe (`tile`
// unchanged).
int16_t get_rpf_rdted_tile(const rpf_frame_file* frame, int32_t offset, int16_t* tile,
                           int16_t fill);
