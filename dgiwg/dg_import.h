// ASRP, USRP and SRG imports: the front door, the import main and the area
// import across data sets and discs (dg_import.cpp), the tile and row
// reader (dg_tiles.cpp), the extraction engines (dg_extract.cpp) and the save
// stage with its colour table (dg_output.cpp).
//
// Output grid (outside the polar zones, whose grid dgiwg_extract_polar
// describes): the request's (west, north) is the outer north-west corner;
// output pixel (c, r), r counted from the southern row (the image buffer
// holds the southern row first), has its centre at (west + (c + 0.5) sx,
// north - size_y sy + (r + 0.5) sy). Every output pixel takes the source
// pixel that contains its centre (nearest), the source read as GDAL reads
// it: pixel (i, j) of an image covers origin + (i .. i + 1, j .. j + 1)
// pixel sizes, rows counted southward from the origin's latitude or
// northing.
//
// Result convention: int16_t 1 success, 0 failure after a message shown
// where it was found (the front door answers int32_t 1 or 0 as the other
// front doors).
#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>

#include "core/request.h"
#include "dgiwg/dgiwg.h"

namespace dgiwg {

// ---------------------------------------------------------------------------
// Colour table of one import: the distinct colours of every image used, in
// the order met.

constexpr int32_t DG_TABLE_COLOURS = 256;

struct dg_colour_table {
  int32_t rgb[DG_TABLE_COLOURS][3];  // red, green, blue, 0 .. 255
  int32_t count;                     // entries in use
};

// Colour map of one image: source pixel value to colour table index; -1 for
// a value that the image's quality record does not name (such a pixel is
// not written).
struct dg_colour_map {
  int32_t index[256];
};

// The entry of `table` (`count` colours of red, green and blue) nearest to
// `rgb` by the sum of the squared differences, the first of equals; 0 for
// an empty table.  A colour that finds a table full takes it, so that its
// pixels keep a colour and stay data.
template <class Component>
int32_t dg_nearest_colour(const Component (*table)[3], int32_t count, const int32_t rgb[3]) {
  int32_t nearest = 0;
  int64_t best = -1;
  for (int32_t j = 0; j < count; ++j) {
    int64_t d = 0;
    for (int k = 0; k < 3; ++k) {
      const int64_t step = int64_t{table[j][k]} - rgb[k];
      d += step * step;
    }
    if (best < 0 || d < best) {
      best = d;
      nearest = j;
    }
  }
  return nearest;
}

// The table entry of colour `rgb`: the first entry that holds it, else a
// new one; when the table is full, the nearest entry after "Too many colors
// were sorted".
int32_t dg_colour_slot(dg_colour_table* table, const int32_t rgb[3]);

// Adds the colours of quality record `qal` that the table does not hold yet
// and maps every colour code CCD of the record onto its table entry; the map
// is reset first, so no entry of an earlier image survives. Codes outside 0
// .. 255 are skipped; a colour that finds the table full is reported ("Too
// many colors were sorted") and its code takes the nearest entry. A data set read
// without a quality file (no record) maps every value v to the grey (v, v,
// v). Answers the new count.
int32_t dgiwg_unique_colors(const qal_file* qal, dg_colour_table* table, dg_colour_map* map);

// ---------------------------------------------------------------------------
// Tiles and rows (dg_tiles.cpp).

constexpr int32_t DG_TILE_EDGE = 128;
constexpr int32_t SZ_DG_TILE = DG_TILE_EDGE * DG_TILE_EDGE;
static_assert(SZ_DG_TILE == 16384, "a tile is 128 x 128 one-byte pixels");
// Spare bytes after a row: a half-byte run may pass the row's end by up to
// 14 pixels.
constexpr int32_t DG_ROW_SPARE = 16;

// An open image file: where its pixels start and how long it is.
struct dg_image_file {
  int fd = -1;
  int64_t data_start = 0;  // byte offset of the first pixel (the SCN field's data)
  int64_t size = 0;        // file length in bytes
};

// Opens the image file `spec` (found in any letter case) and finds its pixel
// field: the field tagged "SCN" of the file's first data record, as the
// file's own ISO 8211 structure gives it. 1 with *file filled; 0 after a
// message. dg_image_close closes it (a closed or never opened file too).
int16_t dg_image_open(const FILE_SPEC* spec, dg_image_file* file);
void dg_image_close(dg_image_file* file);

// Byte offset, from the first pixel, of tile (col, row) of an image of NFC x
// NFL tiles: with a tile index map its entry less 1 (an entry of 0: -1, a
// tile that is not stored), else the tile's place in row order times the
// tile's bytes (16384 for PVB 8, 8192 for PVB 4). -1 also for a position
// outside the tile grid.
int64_t dg_tile_index(int32_t NFC, int32_t NFL, const int32_t* TSI, int32_t col, int32_t row,
                      int32_t PVB);

// Reads the tile at byte `offset` from the first pixel into the 16384
// one-byte pixels of `tile`: PCB 0 / PVB 8 raw, PCB 8 / PVB 8 (count, value)
// byte pairs, PCB 4 / PVB 4 bytes holding the count in the low and the value
// in the high half. An offset of -1 is a tile that is not stored: *stored
// false and the tile left alone, result 1. 0 after a message for a tile that
// lies (partly) beyond the file, runs that end before the tile is full, or
// an unknown coding; the pixels already decoded stay.
int16_t get_dgiwg_tile(const dg_image_file& file, int64_t offset, int32_t PCB, int32_t PVB,
                       uint8_t* tile, bool* stored);

// Sequential reader of the rows of an SRG image (rows of `width` pixels from
// the first pixel on, coded as the tiles; a half-byte run may carry pixels
// into the next row).
struct dg_row_reader {
  const dg_image_file* file = nullptr;
  int32_t width = 0, PCB = 0, PVB = 0;
  int64_t position = 0;  // next byte to read, from the first pixel
  int32_t carry = 0;     // pixels of the last run that belong to the next row
  uint8_t carried[DG_ROW_SPARE] = {};
};

// Starts `reader` at the first row of `file`.
void dg_row_start(dg_row_reader* reader, const dg_image_file* file, int32_t width, int32_t PCB,
                  int32_t PVB);
// Decodes the next row into row[0 .. width) (the buffer holds width +
// DG_ROW_SPARE bytes). 1; 0 after a message when the file ends inside the
// row or the coding is unknown.
int16_t get_dgiwg_row(dg_row_reader* reader, uint8_t* row);

// ---------------------------------------------------------------------------
// Extraction (dg_extract.cpp).

// Makes row `row` of a written mask of rows of `width` bytes ready for
// reading and writing, once: the first visit writes the row's bytes (zeros,
// as its allocation gave them), so that each page of a fresh mask faults
// once, for that write, rather than once when a read maps the shared zero
// page and again when the first pixel is written. `touched` holds a byte
// per row (1: done); null when the mask is not fresh (nothing is done).
inline void dg_touch_row(uint8_t* mask, int64_t width, int32_t row, uint8_t* touched) {
  if (!touched || touched[row]) return;
  std::memset(mask + static_cast<int64_t>(row) * width, 0, static_cast<size_t>(width));
  touched[row] = 1;
}

// The output image of one import, shared by every engine call.
struct dg_output {
  uint8_t* image = nullptr;    // size_x x size_y colour indices, southern row first
  uint8_t* written = nullptr;  // 1 where a source pixel has been stored
  // A byte per row for dg_touch_row; null when the mask is not fresh.
  uint8_t* rows_touched = nullptr;
  int32_t size_x = 0, size_y = 0;
  double west = 0, south = 0;  // outer south-west corner
  double sx = 0, sy = 0;       // pixel width and height
  int64_t pixels = 0;          // pixels written so far (progress)
  int32_t percent = 0;
  bool status_started = false;
  // An output on the polar grid (dgiwg_extract_polar's, about the first
  // polar image's origin at polar_pixels per 360 degrees, its box's corner
  // at bx, by): only its pixels inside the area are the area's samples.
  bool polar = false;
  double polar_bx = 0, polar_by = 0, polar_origin[2] = {0, 0}, polar_pixels = 0;
};

// A source image whose pixels lie on a grid linear in the request's units:
// pixel (i, j) covers x0 + i / kx .. x0 + (i + 1) / kx and y0 - (j + 1) /
// ky .. y0 - j / ky.
struct dg_source_grid {
  double x0 = 0, y0 = 0;  // outer north-west corner of pixel (0, 0)
  double kx = 0, ky = 0;  // source pixels per unit east and south
  int64_t cols = 0, rows = 0;
  // The pixels that hold the product's data, bounds included (by default
  // the whole grid): the rest, the padding of an image's last tiles, is no
  // data and never reaches the output.
  int64_t first_col = 0, last_col = INT64_MAX, first_row = 0, last_row = INT64_MAX;

  bool holds(int64_t col, int64_t row) const {
    return col >= first_col && col <= last_col && col < cols && row >= first_row &&
           row <= last_row && row < rows;
  }
};

// Limits `grid` (an image's whole tile grid or rows) to the pixels that the
// image's SPR gives as its data: lines NUL .. NLL and samples NLS .. NUS
// (either way round). An axis whose last pixel the SPR leaves at 0, or
// whose first lies beyond the grid, keeps the whole grid.
void dg_data_window(const DG_IMG* img, dg_source_grid* grid);

// The part of the output an engine call fills: output pixels whose centre
// lies in west <= x < east, south < y <= north.
struct dg_clip {
  double west, south, east, north;

  // Narrows the clip to the rectangle {west, east, south, north}.
  void narrow(const double rect[4]) {
    west = std::fmax(west, rect[0]);
    east = std::fmin(east, rect[1]);
    south = std::fmax(south, rect[2]);
    north = std::fmin(north, rect[3]);
  }
};

// Tiled images (ASRP outside the polar zones, USRP): copies the pixels of
// image `img` (file `spec`, on `grid`) that fall in `clip` into the output
// pixels not yet written, through `map`. 1; 0 after a message ("Process
// Canceled", a tile that cannot be read, ...); pixels written before a
// failure stay.
int16_t dgiwg_extract_tiles(const FILE_SPEC* spec, const DG_IMG* img, const dg_source_grid& grid,
                            const dg_clip& clip, const dg_colour_map& map, dg_output* out,
                            const char* title);
// Tiled images of the polar ARC zones 9 and 18, whose pixels lie on the
// polar grid about the image origin (PSO, LSO) at BRV pixels per 360
// degrees. The output is that grid at BRV / kx output pixels per 360
// degrees: output pixel (c, r), r counted from the top (buffer row size_y -
// 1 - r), has its centre at polar point (bx + c + 0.5, by + r + 0.5) and
// takes source pixel (floor((bx + c + 0.5) kx), floor((by + r + 0.5) ky));
// kx, ky are source pixels per output pixel. Only output pixels whose
// centres lie in `clip` (degrees; longitudes beyond +-180 when the area
// crosses 180 degrees) are written. 1; 0 after a message.
int16_t dgiwg_extract_polar(const FILE_SPEC* spec, const DG_IMG* img, const dg_clip& clip,
                            double bx, double by, double kx, double ky, const dg_colour_map& map,
                            dg_output* out, const char* title);
// Tiled (USRP) or row (SRG, `by_rows`) images on another UTM zone's grid
// than the output's: each output pixel of `clip` takes the source pixel of
// `grid` that contains its centre taken into the image's zone by
// `to_image` (output x, y to the image's x, y). Each tile or row needed is
// read once. 1; 0 after a message.
using dg_to_image = std::function<void(double x, double y, double* image_x, double* image_y)>;
int16_t dgiwg_extract_reprojected(const FILE_SPEC* spec, const DG_IMG* img, bool by_rows,
                                  const dg_source_grid& grid, const dg_clip& clip,
                                  const dg_to_image& to_image, const dg_colour_map& map,
                                  dg_output* out, const char* title);
// Images read in blocks of block_w x block_h pixels (block (col, row) holds
// source columns col x block_w .. and rows row x block_h ..): `read` fills
// `block` (rows of block_w bytes) and answers 1, with *stored false for a
// block the image does not hold, or 0 after a message. Otherwise as
// dgiwg_extract_tiles.
using dg_block_read =
    std::function<int16_t(int64_t col, int64_t row, uint8_t* block, bool* stored)>;
int16_t dg_extract_blocks(const dg_source_grid& grid, const dg_clip& clip, int64_t block_w,
                          int64_t block_h, const dg_block_read& read, const dg_colour_map& map,
                          dg_output* out, const char* title);
// SRG images: the same from rows.
int16_t srg_extract_rows(const FILE_SPEC* spec, const DG_IMG* img, const dg_source_grid& grid,
                         const dg_clip& clip, const dg_colour_map& map, dg_output* out,
                         const char* title);

// ---------------------------------------------------------------------------
// Import (dg_import.cpp, dg_output.cpp).

// Front doors of the data type words "ASRP", "USRP" and "SRG": whichever of
// the three words is given, the transmittal header's product type decides
// the product read (noted when it is not the word's: "The disc holds USRP:
// it is read as USRP."); a disc whose header names another product (CRP,
// ADRG, ADRI) is refused at once, the message naming the product it holds.
// 1 when an image was saved, 0 otherwise (reported).
int32_t asrp_entry(aoi_params* area);
int32_t usrp_entry(aoi_params* area);
int32_t srg_entry(aoi_params* area);

// The product's ellipsoid: true for International 1924 (ELC "INT" or
// "EUR"), false for WGS 84 (every other code, an empty one included).
bool dgiwg_international(const dgiwg_header_set* set);

// The area import: fills out->image from the data sets of the chosen scale
// on this disc and, while corners of the area are missing, on further discs
// the user mounts. `area` is the output grid's outer box; `zone` the ARC
// zone (geographic products) or the UTM zone (negative south) of the
// request. Frees *tree in every case. 1 when done (or the user declined a
// further disc); 0 after a message.
int16_t dgiwg_area_import(dgiwg_header_set* set, cdrom** tree, import_request* rq, int32_t zone,
                          int32_t scale, dg_colour_table* colours, dg_output* out);

// The output grid of an area request from the base pixel size (px, py) at
// zoom 1: the size from the extents (GEZ), the extents from the centre
// (CPZIE) and the spacings; an output of more pixels than the "-govsize"
// limit fails with `limit_message` (no limit when it is null), a GEZ size
// the user does not confirm with `cancel_message`. 1; 0 after a message.
int16_t dg_request_grid(import_request* rq, double px, double py, const char* limit_message,
                        const char* cancel_message);

// Base pixel size in degrees at zoom 1 of ARC zone `zone` (1 .. 18) at scale
// 1:`scale`: 360 degrees over the zone's pixel count, rounded and raised to
// a multiple of 512.
void dg_arc_spacing(int32_t zone, double scale, double* px, double* py);

// Corner bits of the corner-map report of the area imports.
enum : int32_t { CORNER_SW = 1, CORNER_NW = 2, CORNER_NE = 4, CORNER_SE = 8, CORNERS_ALL = 15 };

// The corner bits of an output grid of size_x x size_y pixels (row 0 the
// southern row) whose corner pixel received data, `has_data(col, row)`. An
// area's corner counts as found when its output pixel was read, whatever
// the clipped edges of the images read say (under the pixel-centre rule an
// image's edge may fall short of the area's edge by less than the half pixel
// that still puts the corner pixel's centre inside the image).
template <typename HasData>
int32_t dg_corners_with_data(int32_t size_x, int32_t size_y, HasData has_data) {
  if (size_x < 1 || size_y < 1) return 0;
  const int32_t east = size_x - 1, north = size_y - 1;
  return (has_data(0, 0) ? CORNER_SW : 0) | (has_data(0, north) ? CORNER_NW : 0) |
         (has_data(east, north) ? CORNER_NE : 0) | (has_data(east, 0) ? CORNER_SE : 0);
}
// The same for an import's output: the pixels its engines wrote.
int32_t dg_corners_read(const dg_output& out);
// After an import of the request `rq` that read data, the note of the
// samples of the area no engine wrote (import_note_empty: they hold colour
// index 0), when there are any: every output pixel, or on the polar grid
// those whose centre lies inside the area.
void dg_note_empty(const dg_output& out, const import_request* rq);

// What an import main holds: fail() shows the message (when given),
// returns to the start-up directory, releases it all and answers 0.
struct dg_import_state {
  dgiwg_header_set* set = nullptr;
  cdrom* tree = nullptr;
  import_request* rq = nullptr;
  dg_colour_table* colours = nullptr;
  uint8_t* written = nullptr;
  uint8_t* rows_touched = nullptr;
  dg_output out;  // the output image, once allocated

  int16_t fail(const char* message);
  void cleanup();
  // Asks for the disc's transmittal header file with dg_ask_thf (`thf_name`
  // as it takes it). The chosen copy becomes the request's first file,
  // which owns it. Null after fail() when the user cancelled.
  FILE_SPEC* choose_thf(const char* thf_name);
  // Allocates the colour table, the request's image and the written mask
  // for the request's grid and sets `out` on them. 1; 0 after fail().
  int16_t allocate();
};

// The request's fields the area texts do not give: the dialog's
// interpolation and image output, a zoom of 1 for an extents-and-size area
// and the centre of an extents area.
void dg_request_from_area(const aoi_params* area, import_request* rq);

// Changes into the directory of the chosen transmittal header `thf`. 1; 0
// after "Failed to change directory" and a line naming the directory and
// the system's reason (the caller then stops: no header is read).
int16_t dg_enter_thf_dir(const FILE_SPEC& thf);

// Asks for the next disc while corners of the area are missing (the
// corner-map note, `mount` as the question, `thf_name` as dg_ask_thf takes
// it): 1 with the chosen transmittal header in *next (and the request's
// first file); 0 when the user declined (the import keeps what it has); -1
// after a failed choice.
int16_t dg_next_disc(import_request* rq, int32_t mask, const char* mount, const char* thf_name,
                     FILE_SPEC* next);

// The area of an area import, {west, east, south, north} in the request's
// units, with the longitude wrap of a geographic area across 180 degrees:
// -1 takes eastern longitudes down by 360, 1 western ones up, 0 none.
struct dg_area {
  double box[4] = {0, 0, 0, 0};
  int32_t wrap = 0;

  // The outer box of the output grid `out`, without wrap.
  static dg_area of_output(const dg_output& out) {
    return dg_area{
        {out.west, out.west + out.size_x * out.sx, out.south, out.south + out.size_y * out.sy}, 0};
  }
  // The wrap of an area that reaches beyond -180 or 180 degrees.
  void wrap_from_extents() { wrap = box[0] < -180 ? -1 : box[1] > 180 ? 1 : 0; }
  // A data set from `west` > 0 to `east` < 0 crosses 180 degrees: its
  // longitudes are then taken to the side the area starts on.
  void wrap_across(double west, double east) {
    if (west > 0 && east < 0) wrap = box[0] > 0 ? 1 : -1;
  }
  double wrapped(double lon) const {
    if (wrap == -1 && lon > 0) return lon - 360;
    if (wrap == 1 && lon < 0) return lon + 360;
    return lon;
  }
  // True when the rectangle {west, east, south, north} shares more than an
  // edge with the area.
  bool meets(const double rect[4]) const {
    return box[0] < rect[1] && box[1] > rect[0] && box[2] < rect[3] && box[3] > rect[2];
  }
  // The part of the area within the rectangle {west, east, south, north}.
  dg_clip clip(const double rect[4]) const {
    return dg_clip{std::fmax(box[0], rect[0]), std::fmax(box[2], rect[2]),
                   std::fmin(box[1], rect[1]), std::fmin(box[3], rect[3])};
  }
};

// The two ends of an area import. dg_area_fail shows `message` (when
// given), ends the status report, returns to the start-up directory, frees
// *tree and answers 0; dg_area_done returns to the start-up directory,
// ends the status report, frees *tree and answers 1.
int16_t dg_area_fail(cdrom** tree, const char* message);
int16_t dg_area_done(cdrom** tree);

// A front door: allocates the header set and the request, saves the area
// to the ini file and runs `import` unless the area was cancelled. 1 when
// it answered 1.
int32_t dg_run_entry(aoi_params* area,
                     int16_t (*import)(aoi_params*, import_request*, dgiwg_header_set*));

// The image of data set `number` whose ZNA is `key`, or null after "Failed
// to locate DG_IMG Data structure requested".
const DG_IMG* dg_locate(const cdrom* tree, int16_t number, int32_t key);

// Save stage: the output image with the colour table as its palette, a
// geographic (ASRP) or UTM (USRP, SRG) header, through the output step. 1;
// 0 after a message. The image buffer passes to the raster (the request's
// pointer becomes null) once the output step has run.
int16_t dgiwg_output(const dgiwg_header_set* set, import_request* rq,
                     const dg_colour_table* colours, int16_t destroy);
int32_t dgiwg_raster_header(RASTER* raster, const char* producer, int32_t product_type,
                            const char* ellipsoid);

}  // namespace dgiwg
