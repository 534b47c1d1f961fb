// Test-side writer of RPF products: frame files and tables of contents
// (A.TOC) of CADRG, CIB, RDTED and CDTED discs.
//
// A frame file is a NITF 2.0 file (or, on request, a bare RPF file):
//
//   NITF file header         user-defined header data = "RPFHDR", length,
//                            the 48-byte RPF header
//   image subheader          band LUTs for CADRG; extended subheader data =
//                            "RPFIMG", length, then:
//     location section       (the RPF header points here)
//     components             coverage 130, compression 131 and lookup 132
//                            (VQ codebooks), colour/grey 134, 135 and
//                            converters 139, image description 136, display
//                            parameters 137, mask 138, attributes 141/142,
//                            explicit areal coverage 143, CDTED compression
//                            parameters 133 (each only when the frame has it)
//   image data               spatial data subsection 140: the stored
//                            subframes in row order
//
// Every number is big-endian unless a frame asks for little-endian (an RPF
// header indicator other than 0). The byte packing is this file's own; it
// shares nothing with the readers under test.
//
// Pixels come from formulas of the frame's place in its boundary rectangle
// (global pixel column = frame column x 1536 + column, row likewise from the
// north), so any decoded pixel can be predicted with pixel() / elevation().
// VQ frames store a 12-bit code per 4 x 4 block and four codebooks; the
// codebook values and the codes are formulas too.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace rpfw {

enum class Product { CADRG, CIB, CDTED, RDTED };

constexpr int kFrameEdge = 1536;    // pixels of an image frame side
constexpr int kSubframeEdge = 256;  // pixels of a subframe side
constexpr int kCdtedPosts = 1201;   // posts of a CDTED frame side

// One attribute value: attribute id, parameter id, areal coverage sequence
// number and the value's bytes as stored (numbers already big-endian; see
// the helpers below).
struct Attribute {
  uint16_t id = 0;
  uint8_t param = 0;
  uint8_t areal = 0;
  std::string value;
};
std::string text_value(const std::string& text, size_t width);  // blank-padded
std::string u16_value(uint16_t v);
std::string u32_value(uint32_t v);
std::string f32_value(float v);
std::string f64_value(double v);

// A typical attribute set of one areal coverage sequence: dates, series and
// map codes, datum, projection with four parameters, accuracies, ellipsoid,
// a magnetic change and the highest elevation (values in attributes_of()).
std::vector<Attribute> typical_attributes(uint8_t areal);

// Posts rows [row, row + rows) by columns [col, col + cols) of a frame.
struct PostBox {
  int row = 0, col = 0, rows = 0, cols = 0;
};

struct Frame {
  Product product = Product::CADRG;
  std::string name;      // 12-character file name; empty: made from row/col
  int row = 0, col = 0;  // place in the boundary rectangle, row 0 north
  // Outer north-west corner and degrees per pixel. Left at 0 the rectangle's
  // values are used by write_disc (see Rect).
  double nw_lat = 0, nw_lon = 0, interval_v = 0, interval_h = 0;
  bool compressed = true;  // CADRG, CIB: VQ; false: 65536-byte subframes
  bool nitf = true;        // false: a bare RPF file from byte 0
  bool little_endian = false;
  bool coverage = true;                      // write the coverage section (130)
  bool mask = false;                         // write a mask subsection although all are present
  std::vector<std::pair<int, int>> missing;  // (row, col) subframes not stored
  bool downgrade_event = false;              // NITF security downgrade "999998" + event
  int text_segments = 0;                     // NITF text segments after the image
  int image_comments = 0;                    // NITF image comments (0-9, 80 characters each)
  std::string standard_num;                  // empty: by product
  // Attributes (141/142) and explicit areal coverage polygons (143) for
  // sequences 1, 2, ... as (lat, lon) vertex lists.
  std::vector<Attribute> attributes;
  std::vector<std::vector<std::pair<double, double>>> areal_polygons;
  bool colour_converters = true;  // CADRG: 32 and 16 colour tables too
  // Every colour table of the frame lists its colours rotated by this many
  // places (entry i holds colour i + rotation of the usual table): the same
  // colours in another order. Converters follow the frame's tables.
  int colour_rotation = 0;
  bool extra_grey_table = false;  // CADRG: a 256-entry grey table after the colour tables
  // CDTED: the Huffman table (16 counts, then values) and the entropy-coded
  // image stored in the spatial data subsection. Left empty the writer
  // stores a placeholder table and no image data, unless cdted_formula is
  // set: then the frame holds cdted_elevation() at every post, coded by
  // cdted_encode().
  std::vector<uint8_t> cdted_counts, cdted_values, cdted_stream;
  bool cdted_formula = false;
  // CDTED: post intervals a frame spans east-west (1200 / the rectangle's
  // zone digit; placed() sets it). Columns beyond it hold the formula too.
  int cdted_columns = kCdtedPosts - 1;
  // RDTED and CDTED: boxes of posts (in the frame's own rows and columns)
  // stored as the void elevation -32767 in place of the formula.
  std::vector<PostBox> voids;
};

// Where the writer put things in a frame file or table of contents (file
// offsets), for tests that damage a file at a known place.
struct Layout {
  uint32_t rpf_header = 0;            // 0 for a bare file
  uint32_t location = 0;              // location section
  uint32_t image_data = 0;            // NITF image data (spatial data subsection)
  std::map<int, uint32_t> component;  // component id -> location
  uint32_t size = 0;
};

// The frame file's bytes and their layout.
std::vector<uint8_t> frame_bytes(const Frame& f, Layout* layout = nullptr);

// Pixel (row, col) of an image frame as the writer stored it (a colour or
// grey table index), or `fill` for a pixel of a missing subframe.
uint8_t pixel(const Frame& f, int row, int col, uint8_t fill = 0);
// Elevation of RDTED sample (row, col), or `fill` in a missing subframe,
// -32767 in a void box.
int16_t elevation(const Frame& f, int row, int col, int16_t fill = -32767);
// Elevation of CDTED post (row, col) of a frame with cdted_formula (posts
// shared by neighbouring frames have the same value), -32767 in a void
// box.
int16_t cdted_elevation(const Frame& f, int row, int col);
// CDTED post intervals per frame east-west for a rectangle zone character
// (1200 / its digit; 1200 for a character that is not 1..6).
int cdted_columns_of(char zone);

// The writer's own lossless-JPEG coding of rows x cols 16-bit samples (row
// by row): a Huffman table made from the categories' frequencies (codes of
// at most 16 bits, the all-ones code of the longest length left for
// category 16, as the frame format reads it), the differences from the
// prediction (first sample as it is, first row from the left, first column
// from above, the rest left + above - above-left, all modulo 2^16) and the
// entropy-coded bytes with 0x00 stuffed after each 0xFF.
struct CdtedCode {
  std::vector<uint8_t> counts;  // 16 code counts
  std::vector<uint8_t> values;  // categories in code order
  std::vector<uint8_t> stream;  // coded data
};
CdtedCode cdted_encode(const std::vector<int16_t>& samples, int rows, int cols);
// The same coded data as a standard lossless JPEG stream (SOI, SOF3 of
// 16-bit precision, DHT, SOS with predictor 4, the data, EOI), for an
// independent decoder. A standard decoder predicts the first sample from
// 32768: it reads every sample 32768 higher (modulo 2^16). The coding must
// not use category 16 (a standard decoder reads it without bits).
std::vector<uint8_t> standard_ljpeg(const CdtedCode& code, int rows, int cols);

// Colour tables of a frame: CADRG tables 0 (216 colours), 1 (32) and 2 (16);
// CIB table 0 (256 greys, r = g = b). Entries are {r, g, b}.
std::vector<std::array<uint8_t, 3>> colour_table(const Frame& f, int table);
// CADRG converter k (1 or 2): for each of the 216 colours the index into
// table k (of a frame without colour rotation, or of frame f).
std::vector<uint32_t> converter(int k);
std::vector<uint32_t> converter(const Frame& f, int k);
// VQ codebook value: table t (block row), code, value j (pixel of the row).
uint8_t codebook(Product p, int t, int code, int j);

// One boundary rectangle of a table of contents with its frames. The
// corners follow from the north-west corner, the intervals and the frame
// counts (south-east = north-west + counts x 1536 intervals, less
// short_east and short_south intervals).
struct Rect {
  Product product = Product::CADRG;
  std::string compression = "55:1 ";
  std::string scale = "1:500K";  // "OVERVIEW..." or "...LGD..." for others
  char zone = '2';
  std::string producer = "TEST ";
  double nw_lat = 0, nw_lon = 0;
  double interval_v = 0, interval_h = 0;  // degrees per pixel
  double resol_v = 100, resol_h = 100;    // metres per pixel
  int frames_v = 1, frames_h = 1;
  // The rectangle's south-east corner lies this many pixels (posts) west of
  // and north of its frames' outer edges: the frames of its last column and
  // row reach beyond it.
  int short_east = 0, short_south = 0;
  bool non_geo = false;                 // write corners that are not geographic (pixels)
  std::string path = "./CADRG/ZONE2/";  // frames' directory below A.TOC
  std::vector<Frame> frames;            // each placed at its row and col
};

struct Toc {
  std::vector<Rect> rects;
  bool nitf = false;       // wrap A.TOC in a NITF header
  bool one_based = false;  // number rectangles, rows, columns from 1 (rows not flipped)
  std::string file_name = "A.TOC";
};

// The A.TOC bytes and their layout.
std::vector<uint8_t> toc_bytes(const Toc& toc, Layout* layout = nullptr);

// Frame file name of a frame (its own name, or one made from its place).
std::string frame_name(const Rect& r, const Frame& f);
// The frame as write_disc writes it: corners and intervals from the
// rectangle where the frame leaves them at 0.
Frame placed(const Rect& r, const Frame& f);

// Writes `root`/RPF/A.TOC and every frame file below `root`/RPF at its
// rectangle's path, making the folders. Answers false when a folder cannot
// be made or a file cannot be written, with the folder or the file and the
// system's reason in *error when it is given; a file that failed part way
// is removed.
bool write_disc(const std::string& root, const Toc& toc, std::string* error = nullptr);
// Writes one file whole, as testutil::put_file does.
bool write_file(const std::string& path, const std::vector<uint8_t>& bytes,
                std::string* error = nullptr);

// The name of the RPFTOC subdataset GDAL lists for the table of contents
// `toc` whose name holds `word` ("CADRG_", "CIB_"...); empty when gdalinfo
// lists none.
std::string gdal_subdataset(const std::string& toc, const std::string& word);

// A one-rectangle disc of `rows` x `cols` frames of one product at zone 2
// (CADRG 1:500K intervals), frames with VQ compression (or not). Its CDTED
// frames hold a placeholder table and no image data until
// code_cdted_formula() is applied.
Toc sample_toc(Product p, int rows, int cols, bool compressed = true);

// Gives every frame of a CDTED rectangle the formula posts (cdted_formula),
// so that the disc imports; frames of the other products are left as they
// are. The sample discs of the tools are made this way.
void code_cdted_formula(Rect* r);

}  // namespace rpfw
