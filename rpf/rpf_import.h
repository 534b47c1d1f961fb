// RPF imports: the front doors of the data type words "CADRG" and "CIB"
// (both also import the CDTED and RDTED elevation frames of a table of
// contents), the import main, its zone and series routines, the area
// import across frames and discs, and the output stage.
//
// Placement. Image products (CADRG, CIB): the output grid's (west, north)
// is the request's, its outer north-west corner; pixel (c, t), t counted
// from the north, is sampled at its centre (west + (c + 0.5) x spacing x,
// north - (t + 0.5) x spacing y) and takes the frame pixel whose area holds
// that point (a frame pixel (i, j) covers nw_lat - (i + 1) x interval_v ..
// nw_lat - i x interval_v and likewise east of nw_lon). Elevation products
// (CDTED, RDTED): samples lie on the request's posts, (west + c x spacing
// x, south + r x spacing y), r counted from the south; a frame's post (i, j)
// lies at (nw_lat - i x interval_v, nw_lon + j x interval_h). RDTED takes
// the nearest post, CDTED interpolates bilinearly between the four posts
// around the point (the last post row and column included). The raster
// saved keeps the request's extents.
//
// Polar zones ("9" north, "J" south): the output grid lies in the polar
// plane of the chosen boundary rectangle (lib/geodesy.h, reference = the
// rectangle's north-west corner, pixels per 360 degrees = 360 / spacing):
// output pixel (m, l), l from the top, has its centre at (x0 + m + 0.5,
// y0 + l + 0.5), (x0, y0) the minimum corner of the area's box in that
// plane. Each rectangle of the zone (of this disc or a later one) has its
// own plane about its own north-west corner, the same plane shifted: the
// output's pixel centres lie in it shifted by the place of the chosen
// rectangle's corner. A rectangle's pixel (X, Y) covers X x interval_h ..
// (X + 1) x interval_h and Y x interval_v .. (Y + 1) x interval_v of its
// plane (degrees at 360 pixels per 360 degrees); frame (row, col) holds its
// pixels from (col x 1536, row x 1536). Only pixels whose centre lies
// within the area's latitudes and longitudes are written (a west below
// -180 or an east above 180 names the same meridians 360 degrees away).
//
// Non-geographic image sets (overviews, legends): the output is the whole
// set in frame pixels, west 0, north = frame rows x 1536, spacing 1.
// Elevation frames have no place in such a set: a CDTED or RDTED rectangle
// without geographic corners is skipped with a note.
//
// The output starts as fill (CADRG the darkest colour of the first frame
// read, CIB 0, elevations -32767). A sample takes the first frame that
// reaches it; later frames, and later discs, fill only samples still empty:
// samples no frame has written (tracked apart from their values, so a dark
// pixel that a frame gave stays), and elevations that hold the void -32767,
// which is no data wherever it comes from: it is counted as empty, marks
// no corner and is filled by a later frame or disc. A sample is a
// rectangle's data only where its position lies inside the rectangle: the
// frames at a boundary rectangle's edge reach beyond it, and their samples
// there are left empty for a later rectangle or disc.
//
// Result convention: int16_t 1 success, 0 failure after a message.
#pragma once
#include <cstdint>

#include "core/request.h"
#include "rpf/rpf_toc.h"

// The no-data value of elevation outputs.
constexpr int16_t RPF_NO_DATA = -32767;

// Pixels of a frame side (image frames, and every frame of a
// non-geographic image set).
constexpr int32_t RPF_FRAME_EDGE = 1536;

// Front doors of "CADRG" and "CIB": each builds a WGS 84 request from the
// area (nothing when it is cancelled: answers 1) and runs rpf_import with
// its product as the one asked for. Answers rpf_import's result, 0 when the
// area cannot be read.
int32_t rpf_cadrg_entry(aoi_params* area);
int32_t rpf_cib_entry(aoi_params* area);

// The data type word that reads the RPF disc whose root is `root` (its
// RPF/A.TOC in any letter case): "CIB" for a table of CIB series only,
// "CADRG" for any other table that can be read (CADRG, both, or elevation
// frames); NULL when the disc has none.
const char* rpf_disc_word(const char* root);

// The import main: asks for the disc's A.TOC (subdirectory "rpf"), chooses
// the series (and image set), derives the output grid, imports across
// discs and saves through iSaveRaster. `toc` is the caller's zero-filled
// record; its entries are released before return. Answers 1 after a saved
// image; 0 otherwise (a message shown, except when no file was chosen),
// back in the start-up directory. `asked` is the image product the user
// asked for (RPF_CADRG or RPF_CIB): the series chosen decides the product
// read, and a series of the other image product is read with the note
// "The disc holds CIB: it is read as CIB."; elevation series are read by
// either word. A CAC disc fails at once ("The disc holds CAC, not CADRG:
// use -datt CAC").
int16_t rpf_import(import_request* rq, rpf_toc* toc, rpf_type asked);

// Zone of a latitude: "1".."9" north, "A".."H", "J" south (zone_text holds
// 2 bytes); *zone 1..9, or -1..-10 for "A".."J" (64 minus the letter).
// Answers 0 without writing for a latitude outside -90..90 (NaN too).
int16_t rpf_zone(double latitude, char* zone_text, int32_t* zone);

// True for the polar zones "9" (north) and "J" (south), by the zone text's
// first character.
bool rpf_polar_zone(const char* zone_text);

// The series to import: the distinct scale texts of the table's entries,
// asked through iListSelect ("RPF Map Series") when there are several.
// Answers a heap text (iFree) with the chosen scale and sets *non_geo to
// the non_geo flag of its entry; NULL when the user stopped.
char* rpf_select_series(const rpf_toc* toc, int32_t* non_geo);

// The non-geographic image set to import among the table's non-geographic
// entries ("RPF Non Geo Series"): its entry index, or -1 when there is none
// or the user stopped.
int32_t rpf_select_nongeo(const rpf_toc* toc);

// What the area import needs of the import main.
struct rpf_area_request {
  const char* series;  // scale text chosen
  int32_t non_geo;     // 1: the image set `set_index` in frame pixels
  int32_t set_index;
  int32_t entry_index;    // the entry that gave the grid (polar: the plane)
  rpf_type type;          // product of the chosen series
  char zone_text[2];      // the area's zone (CDTED: longitude factor digit)
  int32_t polar;          // 1 in the zones "9" and "J"
  int32_t color_choice;   // CADRG: 0 216 colours, 1 32, 2 16
  double box_x0, box_y0;  // polar: minimum corner of the area's box, output pixels
  // Polar: the reference of the output's plane, the north-west corner of
  // the entry that gave the grid (degrees). Every other rectangle of the
  // zone has its own plane, the output's shifted (see rpf_area_import).
  double plane_lat, plane_lon;
};

// The product of a series: that of the first entry whose scale text is
// `series` (rpf_product_type of its product data type), toc->type when no
// entry has it or its type is none of the four.
rpf_type rpf_series_type(const rpf_toc* toc, const char* series);

// The zone in which the rectangles of a `type` series are looked up at
// `latitude` (degrees): CDTED rectangles are numbered by the longitude
// interval factor of the latitude, whose one digit (1, 2, 3, 4 or 6)
// replaces zone_text (2 bytes); for the other products zone_text, the ARC
// zone of rpf_zone, is left as it is.
void rpf_series_zone(rpf_type type, double latitude, char* zone_text);

// The post intervals a CDTED frame of rectangle `e` spans east-west: 1200
// / f, f the rectangle's zone digit (its longitude interval factor); 0 when
// that digit is no longitude factor (not 1 to 6). North-south every CDTED
// frame spans 1200.
int32_t rpf_cdted_columns(const rpf_toc_entry& e);

// The entry whose grid the output takes, from area.series, non_geo,
// set_index, polar and zone_text: a non-geographic series its image set
// `set_index` (first 8 characters of the scale compared); a polar one the
// first entry of the whole scale text in the zone; otherwise the first
// geographic entry of the scale's first 8 characters in the zone. Answers
// its index, or -1 after the message "Entry for zone .. scale .. not found".
int32_t rpf_grid_entry(const rpf_toc* toc, const rpf_area_request& area);

// What rpf_ask_toc got.
enum rpf_toc_answer {
  RPF_TOC_CHOSEN,        // a table of contents, its directory in `dir`
  RPF_TOC_NO_MEMORY,     // the question could not be set up
  RPF_TOC_NONE,          // no (further) table of contents given
  RPF_TOC_DIR_TOO_LONG,  // the answer's directory text does not fit `dir`
};

// Asks through iNextInput for a disc's table of contents ("Choose RPF/A.TOC
// file": A.TOC in the subdirectory "rpf"), with `note` and `mount_question`
// as iNextInput takes them (NULL for the first disc). An answer becomes the
// request's input file (rq->first_file, the one before released) and its
// directory text, one trailing separator removed, is written into `dir`
// (SZ_DIRECTORY bytes). Shows no message.
rpf_toc_answer rpf_ask_toc(import_request* rq, const char* note, const char* mount_question,
                           char* dir);

// Imports the frames of the series into rq->image (allocated zero-filled
// by the caller, size_x x size_y samples, southern row first) from this
// disc and, while corners of the area are missing, from further discs
// (iNextInput). `table` (RPF_COLOR_TABLE_BYTES) receives the colour table
// of the first image frame read and *colors its count. Answers 1 when at
// least one sample of the area holds data (a cancelled disc question keeps
// what was read), after a note of the samples of the area left as fill
// when there are any ("No data for 12 of the 300 samples of the area: they
// hold 0"); 0 after a message when none was, or on a failure that leaves
// no usable image ("No pixel of the area could be read from the product."
// when the frames gave nothing but void elevations). toc->entries may be
// replaced by those of a later disc.
int16_t rpf_area_import(rpf_toc* toc, import_request* rq, const rpf_area_request& area,
                        uint8_t* table, int32_t* colors);

// The output stage: a RASTER over rq->image (8-bit indexed with the colour
// table, CADRG with black after the last colour and 217 entries; 16-bit
// elevations with their range), handed to iSaveRaster with "cad", "cib",
// "cde" or "rde". Answers 1 after the save (the raster took the image); 0
// after a message, the image then still the request's.
int16_t rpf_output(import_request* rq, const uint8_t* table, int32_t colors, rpf_type type);

// An elevation between posts: `samples` rows x columns, (x, y) in posts
// from the first; bilinear (non-zero) or nearest. Points outside the posts
// (beyond half a post for nearest) give RPF_NO_DATA; a bilinear point next
// to a no-data post takes the nearest post. Rounded half away from zero.
int16_t rpf_elev(double x, double y, const int16_t* samples, int32_t columns, int32_t rows,
                 int32_t bilinear);
