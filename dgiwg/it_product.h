// IT files (offered as NORDIC): the map directory, map headers, tag lists
// and tile tables (it_read.cpp), tile decoding (it_tile.cpp), the area
// import in UTM metres with its corner fits and colour merge (it_import.cpp,
// it_engine.cpp, it_output.cpp) and the listing (it_browse.cpp).
//
// Result convention: readers, decoders, engines and import mains answer
// int16_t 1 for success and 0 for failure; a failure's reason has been
// shown through iError where it happened unless the contract says
// otherwise. The front door answers int32_t 1 or 0 as the other front doors.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/files.h"
#include "core/list.h"
#include "core/raster.h"
#include "core/request.h"

// ---------------------------------------------------------------------------
// File layout (all numbers little-endian; see it_read.cpp for the tables).

constexpr size_t SZ_IT_PREAMBLE = 52;       // bytes read to look for the agency name
constexpr size_t IT_AGENCY_OFFSET = 23;     // where the agency name stands
constexpr size_t SZ_IT_AGENCY = 26;         // "Kort- og Matrikelstyrelsen"
constexpr size_t IT_AGENCY_DIRECTORY = 54;  // directory start after the agency name
constexpr size_t SZ_IT_HEADER = 660;        // header block of a directory entry and a map
constexpr size_t SZ_IT_DIR_GAP = 43;        // not interpreted
constexpr size_t SZ_IT_MAP_OFFSET = 4;
constexpr size_t SZ_IT_DIR_ENTRY = SZ_IT_HEADER + SZ_IT_DIR_GAP + SZ_IT_MAP_OFFSET;
static_assert(SZ_IT_DIR_ENTRY == 707, "a directory entry is 707 bytes");
constexpr size_t SZ_IT_TAG = 10;

constexpr size_t SZ_IT_SHEET_NUMBER = 20;
constexpr size_t SZ_IT_SHEET_NAME = 80;
constexpr size_t SZ_IT_SYSTEM = 20;
constexpr size_t SZ_IT_RESERVED = 252;
constexpr int IT_MAX_FRAME_POINTS = 16;
constexpr int IT_MAX_COLORS = 32;

// Tile size of a map without a tag of code 1.
constexpr int16_t IT_DEFAULT_TILE_WIDTH = 213;
constexpr int16_t IT_DEFAULT_TILE_HEIGHT = 160;

// Coding of a tile (its first byte).
constexpr uint8_t IT_CODE_RUNS = 0x80;
constexpr uint8_t IT_CODE_DELTA = 0x81;
constexpr uint8_t IT_CODE_RAW = 0x82;
constexpr int IT_MAX_RUN_WIDTH = 15;  // run lengths are 16-bit signed numbers

// ---------------------------------------------------------------------------
// Records

// A map position in UTM metres.
struct it_point {
  double northing;
  double easting;
};

// An unpacked 660-byte header block. Texts are copied as they stand, without
// a terminator of their own: a text that fills its field has none.
struct it_header {
  int16_t Version;  // 1: tile table in column order; otherwise row order
  char SheetNumber[SZ_IT_SHEET_NUMBER];
  char SheetName[SZ_IT_SHEET_NAME];
  int16_t Release[3];
  int16_t Year;
  int16_t ResolutionMicrons;
  float ResolutionMeters;  // ground size of a pixel; identifies the scale
  char System[SZ_IT_SYSTEM];
  // Map positions of the image's first column of its first row, last column
  // of the first row, last column of the last row and first column of the
  // last row, in this order. Each names the north-west corner of its pixel.
  it_point EdgeCoordinates[4];
  int16_t NumFrameCoordinates;  // 0 to 16 in a header the readers accept
  it_point FrameCoordinates[IT_MAX_FRAME_POINTS];
  int16_t NumColors;  // 0 to 32 in a header the readers accept
  uint8_t Palette[IT_MAX_COLORS][3];
  int16_t NumTilesY;  // tile rows
  int16_t NumTilesX;  // tile columns
  uint8_t Reserved[SZ_IT_RESERVED];
  int32_t TileTablePtr;  // tile table, from the map offset
  int16_t DataChecksum;
  int16_t HeaderChecksum;
};

// One record of a map's tag directory.
struct it_tag {
  int16_t TagCode;  // 0 ends the tag directory; 1 carries the tile size
  int32_t Length;
  int32_t Offset;  // tag 1: tile width in the low, height in the high 16 bits
};

struct it_tag_node {
  it_tag tag;
  it_tag_node* next;
  it_tag_node* previous;
  it_tag_node* first;
};

// One entry of a file's map directory; the list runs in directory order.
struct it_directory_entry {
  it_directory_entry* next;
  it_directory_entry* previous;
  it_directory_entry* first;
  it_header header;     // the directory's copy of the map header
  uint32_t map_offset;  // the map's own header block in the file
};

// One map prepared for tile access. Every tile of the table has been checked
// to lie within the file, in file order.
struct it_map {
  it_header header;  // the map's own header block
  int16_t TileWidth;
  int16_t TileHeight;
  int16_t NumTags;
  it_tag_node* Tags;
  uint32_t* TileTable;  // NumTilesY x NumTilesX + 1 offsets from the map offset
  uint32_t map_offset;
};

// ---------------------------------------------------------------------------
// Reader (it_read.cpp)

// Unpacks a 660-byte header block. The frame points and colours are read for
// their counts, limited to the 16 and 32 the record holds; every later field
// is read at its fixed offset. Answers 1, or 0 (no message) when
// NumFrameCoordinates lies outside 0..16 or NumColors outside 0..32; the
// record is filled in both cases.
int16_t it_unpack_header(const uint8_t* block, it_header* header);

// Byte-order steps of the readers: a 32-bit unsigned value, a 10-byte tag,
// and the signed low and high halves of a 32-bit value.
uint32_t it_unpack_u32(const uint8_t* bytes);
void it_unpack_tag(const uint8_t* bytes, it_tag* tag);
void it_split_u32(int32_t value, int16_t* low, int16_t* high);

// Reads the map directory of the file `spec` names (its name in its
// directory; in the current directory when the record names none).
// Answers the first entry, or NULL for a directory without maps, for a file
// that cannot be opened, and after a failure. *ok (when given) becomes 1
// after a read; 2 when the file cannot be opened, which gives an empty
// directory, after "Can't open .it file" and a line naming the file and the
// system's reason; 0 after a failure that has been shown: a directory that
// runs past the end of the file, a header whose counts exceed the record,
// memory exhausted.
it_directory_entry* it_read_file(const FILE_SPEC* spec, int16_t* ok);

// Releases the whole list that *list points into and sets *list to NULL.
// Answers 1.
int16_t it_free_file(it_directory_entry** list);

// Reads the map of a directory entry from the open file `handle`: header,
// tag list (tile size from tag 1, else 213 x 160) and tile table. Answers a
// new map, or NULL after a message when the file does not hold a map there:
// a header, tag list or tile table past the end of the file, counts beyond
// the record, no tiles, a tile size below 1 pixel, a tile table out of file
// order or pointing past the end of the file, memory exhausted.
it_map* it_read_tiles(int handle, const it_directory_entry* entry);

// Releases the map's tags, tile table and the map, and sets *map to NULL.
// Answers 1.
int16_t it_free_tiles(it_map** map);

// The UTM zone that a map's System text names ("UTM32", "UTM 32", "UTM-zone
// 32N", any letter case), 1..60; 0 when the text names none.
int32_t it_map_zone(const it_header* header);

// Length of a header text: up to its first NUL or the end of its field.
size_t it_text_length(const char* text, size_t field);

// The sheet number of a header as a terminated text, for messages.
struct it_sheet_text {
  char text[SZ_IT_SHEET_NUMBER + 1];
  explicit it_sheet_text(const it_header& header);
};

// Reads exactly `size` bytes at `offset` of an open file; false on a short
// read or an error.
bool it_read_at(int fd, uint64_t offset, void* buffer, size_t size);

// ---------------------------------------------------------------------------
// Tiles (it_tile.cpp)

// The offset (from the map offset) of tile (col, row) and in *length its
// byte count. Tile (c, r) is table entry c x tiles_down + r for version 1
// and r x tiles_across + c otherwise. Answers 0 and leaves *length alone for
// a tile outside the grid.
uint32_t it_tile_offset(int16_t tiles_across, int16_t tiles_down, const uint32_t* table,
                        uint32_t* length, int16_t col, int16_t row, int16_t version);

// A bit reader over coded bytes: bits are taken least significant first,
// bytes in order. `index` and `position` (0..8) say where the next bit is;
// a read past `size` bytes answers 0 and sets `overrun`.
struct it_bits {
  const uint8_t* bytes;
  size_t size;
  size_t index;
  int position;
  bool overrun;
};
int it_read_bit(it_bits* bits);

// Decodes one coded tile of `size` bytes into `pixel_count` bytes of
// `output` (row by row, palette indexes) by its first byte. Answers 1, or 0
// (no message) for a tile that does not decode: an unknown code byte, a run
// width above 15, a run past the tile's last pixel, coded bits past the
// tile's bytes. On 0 the output holds what had been decoded; callers drop it.
int16_t get_IT_tile(const uint8_t* coded, size_t size, int32_t pixel_count, uint8_t* output);
int16_t it_decode_runs(const uint8_t* coded, size_t size, int32_t pixel_count, uint8_t* output);
int16_t it_decode_delta(const uint8_t* coded, size_t size, int32_t pixel_count, uint8_t* output);
int16_t it_decode_raw(const uint8_t* coded, size_t size, int32_t pixel_count, uint8_t* output);

// ---------------------------------------------------------------------------
// Corner fits and boxes (it_engine.cpp)

// A bilinear mapping a0 + a1 u' + a2 v' + a3 u'v' of u' = (u - u0) / su and
// v' = (v - v0) / sv. Working relative to a corner and in units of the
// map's extent keeps the four equations well conditioned.
struct it_fit {
  double a[4];
  double u0, v0, su, sv;
};
double it_bilinear(const it_fit* fit, double u, double v);

// The fits of a map from its four EdgeCoordinates: image to map X(col, row)
// and Y(col, row), and map to image col(X, Y) and row(X, Y), with col and row
// counted in pixels of the whole image from its north-west corner. Each fit
// interpolates the corners exactly; answers 1, or 0 after "The corners of IT
// map %s do not define its image" when they do not.
int16_t it_fit_image_to_map(it_fit* x, it_fit* y, const it_map* map);
int16_t it_fit_map_to_image(it_fit* col, it_fit* row, const it_map* map);

// Smallest and largest values of two fits over the four corners of a
// rectangle {u min, u max, v min, v max}: box = {first min, first max,
// second min, second max}. it_pixel_box takes a map rectangle to image
// pixels, it_map_box an image rectangle to map metres.
void it_pixel_box(const double rect[4], double box[4], const it_fit* col, const it_fit* row);
void it_map_box(const double rect[4], double box[4], const it_fit* x, const it_fit* y);

// Merges a map's colours into the output palette of up to 256 colours: each
// colour takes the first equal entry, else is appended. lookup[i] receives
// the output index of map colour i. A colour that finds the palette full
// takes the nearest entry after "Too many colors were sorted".
void it_merge_palette(int32_t map_colors, const uint8_t map_palette[][3], int32_t* out_count,
                      uint8_t out_palette[256][3], int32_t* lookup);

// ---------------------------------------------------------------------------
// Import (it_import.cpp, it_engine.cpp, it_output.cpp)

// The output grid and colours shared by the maps of one import.
struct it_output_grid {
  double west;   // outer west edge (metres)
  double south;  // outer south edge: north - rows x spacing_y
  double spacing_x, spacing_y;
  int32_t size_x, size_y;
  // size_y rows of size_x bytes, southern row first. It comes zero-filled
  // from its allocation: no map clears it.
  uint8_t* image;
  // The written mask, laid out as the image: 1 where a map has written the
  // pixel (whatever its colour index, 0 included), 0 where none has.
  uint8_t* filled;
  // One byte per output row, 1 once the mask's row has been made ready for
  // writing (dg_touch_row); null when the mask is not fresh from its
  // allocation.
  uint8_t* rows_touched;
  int32_t color_count;
  uint8_t palette[256][3];
  int64_t written;  // pixels written so far (the progress count)
};

// Imports one map into the grid: the pixels of the map inside
// `clip` = {x min, x max, y min, y max} (metres) whose output pixel no map
// has written yet (the mask). Each output pixel is sampled at its centre
// and takes the map pixel that contains that point. *first_call 1 starts
// the status report ("%s" of the title) and is cleared. Answers 1, or 0
// after a message (the file is closed and the status report ended in both
// cases).
int16_t it_file_import(const FILE_SPEC* spec, const it_directory_entry* entry, const double clip[4],
                       it_output_grid* grid, const char* title, int16_t* first_call);

// Walks the maps of the chosen scale (pixel size `factor` metres) over the
// discs until every corner of the request is found or the user stops.
// *list is the directory of the first file and is replaced by each new
// disc's. Answers 1, or 0 after "Unable to get the IT data." and the
// reason.
int16_t it_area_import(it_directory_entry** list, import_request* request, double factor,
                       it_output_grid* grid);

// The scale pick list "IT Map Scale Selection": 1..6, or 0 when stopped.
int32_t it_select_scale(void);
// Pixel size in metres at zoom 1 of scale choice 1..6.
double it_scale_factor(int32_t choice);

// Import main: first file, directory, scale, output grid, area import and
// save stage. The request's utm_zone is negative for the southern
// hemisphere. Answers 1 when the image was saved; 0 after a message (or
// silently when no first file was chosen). The request is reset on return.
int16_t it_import(import_request* request, int16_t destroy);

// Front door of the data type word "IT".
int32_t it_entry(aoi_params* area);

// Header values of an IT raster: 8-bit indexed, producer "Danish", UTM,
// ED50. Answers 0.
int32_t it_raster_header(RASTER* raster);

// Save stage: the request's image with the merged palette through
// iSaveRaster ("it"). With destroy 1 the raster and the image are released
// (the request no longer holds it). Answers 1, or 0 after a message.
int16_t it_output(import_request* request, const it_output_grid* grid, int16_t destroy);

// ---------------------------------------------------------------------------
// Listing (it_browse.cpp)

// Asks for the file ("Choose .IT file") and lists the headers of its
// directory ("IT File Listing"). Answers 1, or 0 when no file was chosen or
// it could not be read; ends in the start-up directory.
int16_t it_browse(void);
void it_show_listing(const it_directory_entry* list);
// The lines of the listing; the caller (iShowList's caller) frees them.
TEXT_LIST* it_listing_lines(const it_directory_entry* list);
