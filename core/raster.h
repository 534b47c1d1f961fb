// The raster library: the RASTER image record and its VANU raster file, the
// colour PALETTE, the elevation colour LUT, the rendering parameters, the
// colour-model conversions and the grey enhancements.
//
// Result convention of the whole family: 0 on success, otherwise one of the
// ST_* status codes below (the conversions and enhancements also answer -1
// for a wrong combination of inputs).  Messages go out through the raster
// library's wrappers (rlib_error, rlib_note, rlib_fatal) where the failure
// happens; callers report nothing further.
#pragma once

#include <cstdint>
#include <cstdio>

// ---------------------------------------------------------------------------
// Status codes shared by the raster library and the writers.
// ---------------------------------------------------------------------------
constexpr int32_t ST_NO_MEMORY = -24319;    // an allocation failed
constexpr int32_t ST_OPEN_FAILED = 25089;   // an output file cannot be opened (writers)
constexpr int32_t ST_READ_FAILED = 25092;   // a block cannot be read
constexpr int32_t ST_WRITE_FAILED = 25094;  // a block cannot be written
constexpr int32_t ST_BAD_DATA = -31743;     // wrong magic, or a block that fails its checks
constexpr int32_t ST_CANCELLED = 8452;      // a conversion stopped by its progress hook
constexpr int32_t ST_NOT_VALID = 25858;     // output format not valid for this raster (writers)
constexpr int32_t ST_TIFF_WRITE = -24317;   // failed a TIFF scanline write

// ---------------------------------------------------------------------------
// Magic numbers that open every record of the library.
// ---------------------------------------------------------------------------
constexpr int32_t RASTER_MAGIC = 80000000;
constexpr int32_t PALETTE_MAGIC = 40000000;
constexpr int32_t LUT_MAGIC = 30000020;
constexpr int32_t RENDER_INFO_MAGIC = 92000003;

// Sizes of the blocks of a VANU raster file.
constexpr int32_t SZ_RASTER = 1024;   // header block
constexpr int32_t SZ_PALETTE = 2048;  // palette block
constexpr int32_t SZ_LUT = 2048;      // LUT block

// Header flags written at bytes 208-215 when the palette / LUT block follows.
constexpr int32_t RASTER_PALETTE_FLAG = 1024;
constexpr int32_t RASTER_LUT_FLAG = 2048;

// ---------------------------------------------------------------------------
// Colour types (RASTER.color_type) and number types (RASTER.num_type).
// ---------------------------------------------------------------------------
constexpr int32_t COLOR_INDIRECT = 0;  // pixels are palette indices
constexpr int32_t COLOR_RGB = 1;       // three bytes per pixel: red, green, blue
constexpr int32_t COLOR_DATA = 2;      // 16-bit data values (elevation)
constexpr int32_t COLOR_GREY = 3;      // 8-bit grey levels

// NUM_TYPE codes.
enum NUM_TYPE : int32_t {
  NUM_TYPE_4BIT = 1,    // 4-bit index
  NUM_TYPE_UINT8 = 3,   // 8-bit unsigned
  NUM_TYPE_INT16 = 4,   // 16-bit signed (elevation)
  NUM_TYPE_UINT16 = 5,  // 16-bit unsigned
  NUM_TYPE_16BIT = 6,   // another 16-bit type
  NUM_TYPE_RGB24 = 7    // 24-bit RGB
};

constexpr int32_t MAX_COLOR = 256;   // capacity of a palette
constexpr int32_t LUT_SEGMENTS = 6;  // capacity of a LUT

// ---------------------------------------------------------------------------
// PALETTE: colours of an indexed raster.
// kind 0: arbitrary colour list; 1: colour cube followed by a grey ramp;
// 2: grey ramp from first_gray.  Components run 0..65535 (8-bit value x 257).
// ---------------------------------------------------------------------------
struct PAL_COLOR {
  uint16_t r;
  uint16_t g;
  uint16_t b;
};

struct PALETTE {
  int32_t magic;  // PALETTE_MAGIC
  int32_t kind;
  uint16_t levels_r;
  uint16_t levels_g;
  uint16_t levels_b;
  uint16_t first_gray;
  uint16_t ncolors;
  PAL_COLOR entries[MAX_COLOR];
};

// Palette usage, the mode of pal_nearest_color (render_info.palette_usage).
constexpr int32_t PAL_USE_ALL = 0;     // colours and greys
constexpr int32_t PAL_USE_COLORS = 1;  // colours only
constexpr int32_t PAL_USE_GREYS = 2;   // greys only
constexpr int32_t PAL_USE_NATIVE = 3;  // the native palette

// ---------------------------------------------------------------------------
// LUT: elevation colour look-up table, up to six value ranges.  A segment
// with lo = hi = 0 ends the table.  Each pair is (saturation, value) in [0, 1].
// ---------------------------------------------------------------------------
struct LUT_SEGMENT {
  int32_t aux1;
  int32_t aux2;
  double lo;
  double hi;
  double hue_lo;
  double hue_hi;
  double sat_neg;
  double val_neg;
  double sat_flat;
  double val_flat;
  double sat_pos;
  double val_pos;
};

struct LUT {
  int32_t magic;  // LUT_MAGIC
  LUT_SEGMENT segments[LUT_SEGMENTS];
  int16_t fit_range;  // stretch segment 0 down to min_value, segment 1 up to max_value
};

// ---------------------------------------------------------------------------
// render_info: parameters for turning elevation data into colour.
// ---------------------------------------------------------------------------
struct render_info {
  int32_t magic;          // RENDER_INFO_MAGIC
  double scale;           // shading difference of full darkening / brightening
  double factor;          // carried, not read by the rendering
  int32_t shade_dx;       // column offset of the shading neighbour
  int32_t shade_dy;       // row offset of the shading neighbour (+1 = north)
  int32_t palette_usage;  // PAL_USE_*
};

// The block of rendering values preset by raster_render_defaults.
struct raster_render_block {
  double scale;
  double factor;
  int32_t shade_dx;
  int32_t shade_dy;
  int32_t palette_usage;
  int16_t flag;
};

// ---------------------------------------------------------------------------
// Codes of the RASTER header fields.
// ---------------------------------------------------------------------------

// projection: what the bounds and pixel sizes are measured in.
constexpr int32_t RASTER_PROJ_GEOGRAPHIC = 0;  // degrees of longitude and latitude
constexpr int32_t RASTER_PROJ_UTM = 5;  // UTM metres; zone in center_y, hemisphere in center_x

// vert_units: the unit of 16-bit data values.
constexpr int32_t RASTER_VERT_METRES = 0;
constexpr int32_t RASTER_VERT_FEET = 2;

// datum.
constexpr int32_t RASTER_DATUM_WGS84 = 1;
constexpr int32_t RASTER_DATUM_WGS72 = 2;
constexpr int32_t RASTER_DATUM_NAD27 = 3;
constexpr int32_t RASTER_DATUM_ED50 = 4;

// coord_code: the grid the import sampled. The header set-up of a product
// presets one; its save stage then copies the request's grid over it.
constexpr int32_t RASTER_GRID_UNNAMED = 0;  // a file read back that names no grid
constexpr int32_t RASTER_GRID_RPF = 3;      // the RPF preset (ADRG presets it too)
constexpr int32_t RASTER_GRID_UTM = 6;      // a UTM zone
constexpr int32_t RASTER_GRID_ARC = 7;      // latitude and longitude (ARC zones, elevation cells)
// Grids on no latitude/longitude or UTM grid: an ARC polar zone, and a
// plain pixel image such as a legend.
constexpr int32_t RASTER_GRID_POLAR = 8;
constexpr int32_t RASTER_GRID_NONE = 99;

// ---------------------------------------------------------------------------
// RASTER: the one image record of the system.
// Data matrix: cols x rows x bits / 8 bytes (division last, truncating), rows
// one after the other, the SOUTHERNMOST row first, west to east in a row;
// 16-bit samples in host order.  The RASTER owns data_matrix, palette and lut.
// ---------------------------------------------------------------------------
struct RASTER {
  int32_t magic;  // RASTER_MAGIC
  char producer[30];
  int32_t projection;  // RASTER_PROJ_*
  int32_t vert_units;  // RASTER_VERT_*
  double pixel_width;
  double pixel_height;
  int32_t coord_code;  // RASTER_GRID_*
  double center_x;     // centre easting / longitude, or the hemisphere (1.0 N, -1.0 S)
  double center_y;     // centre northing / latitude, or the UTM zone number
  double west;
  double east;
  double south;
  double north;
  int32_t datum;  // RASTER_DATUM_*
  int32_t datum_aux;
  double accuracy[4];  // rel. horizontal, abs. horizontal, rel. vertical, abs. vertical
  char units[6][3];
  double scale;
  double min_value;
  double max_value;
  int32_t cols;
  int32_t rows;
  int32_t bits;  // 1, 4, 8, 16 or 24
  int32_t row_bytes;
  int32_t num_type;    // NUM_TYPE
  int32_t color_type;  // COLOR_*
  uint8_t* data_matrix;
  LUT* lut;
  PALETTE* palette;
  // Block flags read from a file header (RASTER_PALETTE_FLAG / RASTER_LUT_FLAG
  // or 0); kept apart from the pointers, which only ever hold records.
  int32_t palette_flag;
  int32_t lut_flag;
};

// ---------------------------------------------------------------------------
// RASTER and VANU raster file.
// ---------------------------------------------------------------------------

// Without a stream: a new default RASTER (cols 2, rows 1, bits 8, row_bytes
// 2, num_type 3, color_type 0, no data, palette or LUT).  With a stream at
// the start of a VANU raster file: reads header, data, palette and LUT.
// Result 0, ST_NO_MEMORY (handle untouched), ST_READ_FAILED or ST_BAD_DATA.
// A failure in the header leaves the handle null; a later failure leaves the
// partly read record with the caller, who frees it with raster_destruct.
int32_t raster_construct(FILE* stream, RASTER** handle);

// With a stream: writes the RASTER as a VANU raster file at the stream's
// position (ST_WRITE_FAILED with a message, nothing freed, on failure).  Then
// with free_data frees data, palette and LUT, and with free_record as well
// frees the record and nulls the handle.
int32_t raster_destruct(FILE* stream, int16_t free_record, int16_t free_data, RASTER** handle);

// Reads the header block, rewinds the stream and reports 0, ST_READ_FAILED
// or ST_BAD_DATA (with the reader's messages).  Keeps nothing.
int32_t raster_check_file(FILE* stream);

// False for a raster whose coord_code says it lies on no latitude/longitude
// or UTM grid (RASTER_GRID_POLAR, RASTER_GRID_NONE): whatever its projection
// field holds, its bounds cannot place it on the earth, so no writer may
// label it with a geographic or UTM georeference.  True otherwise.
bool raster_has_map_grid(const RASTER* raster);

// Where a raster's pixels lie on its grid, derived from its header as every
// georeferencing writer needs it. The header keeps the extents its save
// stage stored; what they mean depends on the raster's kind:
//   - an image raster (indexed, RGB, grey): (west, north) is the outer
//     north-west corner and the pixels hang from it, cols x pixel_width east
//     and rows x pixel_height south;
//   - a data raster (COLOR_DATA, elevations at posts): column 0 holds the
//     post at `west`, row 0 (the southern row) the post at `south`; each
//     post is the centre of its pixel, so the outer corner lies half a pixel
//     beyond the first post. (`north` is not used: a centre-point request of
//     an odd number of rows stores a north that is no post.)
// Pixel (col, row counted from the north) has its centre at (west + (col +
// 0.5) x pixel_width, north - (row + 0.5) x pixel_height) of these edges.
struct raster_grid {
  double west, north;  // outer north-west corner
  double east, south;  // outer south-east corner
};
raster_grid raster_outer_grid(const RASTER* raster);

// Allocates data_matrix of cols x rows x bits / 8 bytes: 0 or ST_NO_MEMORY.
int32_t raster_alloc_data(RASTER* raster);

// Bytes of the data matrix, cols x rows x bits / 8 computed in 64 bits; -1
// when cols, rows or bits is not positive.
int64_t raster_data_bytes(const RASTER* raster);

// The swap flag of the byte-order packers for the file blocks: non-zero on
// a big-endian host, so that the blocks are little-endian on every host.
int16_t raster_swap_flag();

// Conversions between the 1024-byte header block and the record (little
// endian on every host).  Unpacking stores the two block flags in
// palette_flag and lut_flag and leaves the pointers alone.
int32_t raster_unpack_header(const uint8_t* block, RASTER* raster);
int32_t raster_pack_header(uint8_t* block, const RASTER* raster);

// Presets scale 25.0, factor 10.0, shading offsets -1 and 1, palette usage 0
// and flag 1 in a caller's block.
int32_t raster_render_defaults(raster_render_block* block);

// ---------------------------------------------------------------------------
// Palettes.
// ---------------------------------------------------------------------------

// Without a stream: the default palette (kind 1, cube levels from vanu.ini
// section Velder keys red, green, blue, default 5 each, then pal_gen).
// With a stream: reads and checks one 2048-byte palette block (no message).
// Result 0, ST_NO_MEMORY (handle untouched), ST_READ_FAILED or ST_BAD_DATA
// (the record stays with the caller's handle).
int32_t palette_construct(FILE* stream, PALETTE** handle);

// With a stream writes the palette block ("Unable to write the palette",
// ST_WRITE_FAILED, nothing freed); with both flags frees the record.
int32_t palette_destruct(FILE* stream, int16_t free_record, int16_t free_data, PALETTE** handle);

int32_t palette_unpack(const uint8_t* block, PALETTE* palette);
int32_t palette_pack(uint8_t* block, const PALETTE* palette);

// Fills the entries of a kind 1 (cube and grey ramp) or kind 2 (grey ramp)
// palette; 0 or -1 after a message.
int32_t pal_gen(PALETTE* palette);

// Nearest palette index of a 16-bit colour under a palette usage mode;
// 0, or -1 for a palette kind it cannot search.
int32_t pal_nearest_color(const PALETTE* palette, int32_t mode, PAL_COLOR color, uint16_t* index);

// Sum of the absolute component differences.
int32_t pal_color_distance(PAL_COLOR a, PAL_COLOR b, int32_t* distance);

// ---------------------------------------------------------------------------
// Elevation colour LUT.
// ---------------------------------------------------------------------------

// Without a stream: the built-in table.  With a stream: reads and checks one
// 2048-byte LUT block ("Unable to read in the lut" ST_READ_FAILED, "The lut
// data read in is incorrect." ST_BAD_DATA; the record stays with the caller).
int32_t lut_construct(FILE* stream, LUT** handle);
int32_t lut_destruct(FILE* stream, int16_t free_record, int16_t free_data, LUT** handle);
int32_t lut_unpack(const uint8_t* block, LUT* lut);
int32_t lut_pack(uint8_t* block, const LUT* lut);

// 0 when every number of the table is finite and every saturation and value
// lies in [0, 1]; ST_BAD_DATA otherwise (no message).
int32_t lut_check(const LUT* lut);

// Palette index for a data value and its shading difference; -1 when no
// segment holds the value (or the table is unusable, with a message).
int32_t lut_lookup(const LUT* lut, const PALETTE* palette, double value, double shade,
                   const render_info* info, int16_t* index);

// Hexcone HSV (hue in degrees, any sign) to RGB in [0, 1].
int32_t hsv2rgb(double hue, double saturation, double value, double* red, double* green,
                double* blue);

// ---------------------------------------------------------------------------
// Rendering parameters.
// ---------------------------------------------------------------------------
int render_info_construct(FILE* stream, render_info** handle);
int render_info_destruct(FILE* stream, int16_t free_record, render_info** handle);

// ---------------------------------------------------------------------------
// Colour-model conversions.  The caller creates the output RASTER, sets its
// cols, rows, bits and color_type and allocates its data matrix.  Results: 0,
// -1 for a wrong combination of inputs (with a message), ST_NO_MEMORY, or
// ST_CANCELLED when xform_progress asks to stop.
// ---------------------------------------------------------------------------
int32_t raster_xform(RASTER* in, RASTER* out, const render_info* info, const LUT* lut,
                     PALETTE* palette);
int32_t raster_copy(const RASTER* in, RASTER* out);
int32_t indirect_to_indirect(const RASTER* in, RASTER* out, PALETTE* target,
                             const render_info* info);
int32_t rgb_to_indirect(const RASTER* in, RASTER* out, const PALETTE* palette,
                        const render_info* info);
int32_t raster_data_to_indirect(RASTER* in, RASTER* out, const render_info* info, const LUT* lut,
                                const PALETTE* palette);
int32_t indirect_to_rgb(const RASTER* in, RASTER* out);

// Progress hook of the conversions; nonzero asks the conversion to stop.
int16_t xform_progress(const char* text, int32_t percent);

// Integer colour transforms (exact inverse of each other on 8-bit inputs).
void rgb_to_chroma(int32_t a, int32_t b, int32_t c, int32_t* first, int32_t* second,
                   int32_t* third);
void chroma_to_rgb(int32_t a, int32_t b, int32_t c, int32_t* first, int32_t* second,
                   int32_t* third);

// ---------------------------------------------------------------------------
// Grey enhancement of 8-bit rasters.  Each builds a new RASTER with a
// 256-level grey palette; the input is left unchanged.  0, or -1 after a
// message; an output record already made stays with the caller's handle,
// who frees it with raster_destruct (null, 1, 1).
// ---------------------------------------------------------------------------
int32_t stretch_raster(const RASTER* in, RASTER** out);
int32_t normalize_raster(const RASTER* in, RASTER** out);
int32_t stddev_stretch_raster(const RASTER* in, RASTER** out, double k);
