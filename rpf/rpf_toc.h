// RPF table of contents (A.TOC): boundary rectangles and the frame files
// that cover each of them.
//
// The RPF header and location section are read as in rpf_header.h; the
// components read are 148-151. Offsets are relative to each component's
// location; numbers in the file's byte order.
//
// Boundary rectangle section subheader (148), SZ_TOC_BOUNDARY_HEADER:
//   0   4  boundary rectangle table offset        (not used)
//   4   2  number of boundary rectangle records
//   6   2  boundary rectangle record length       (not used: 132)
//
// Boundary rectangle record (149, back to back), SZ_TOC_BOUNDARY_RECORD:
//   0   5  product data type        5   5  compression ratio
//  10  12  scale or resolution     22   1  zone
//  23   5  producer
//  28   8  nw latitude   36 nw longitude   44 sw latitude   52 sw longitude
//  60   8  ne latitude   68 ne longitude   76 se latitude   84 se longitude
//  92   8  vertical resolution     100   8  horizontal resolution
// 108   8  vertical interval       116   8  horizontal interval
// 124   4  frames north-south      128   4  frames east-west
//
// Frame file index section subheader (150), SZ_TOC_INDEX_HEADER:
//   0   1  highest security classification  (skipped)
//   1   4  frame file index table offset    (not used)
//   5   4  number of frame file index records
//   9   2  number of path name records      (not used)
//  11   2  frame file index record length
//
// Frame file index record i (at 151 + i x record length), first
// SZ_TOC_INDEX_RECORD bytes read:
//   0   2  boundary rectangle record number
//   2   2  frame row number           4   2  frame column number
//   6   4  path name record offset (from 151)
//  10  12  frame file name           22   6  GEOREF
//
// Path name record (at 151 + its offset): length 2, then that many
// characters, relative to the A.TOC directory ("./" then '/'-separated).
//
// Numbering: when the first index record names rectangle 0 the table counts
// rectangles and rows from 0 and its rows run from the south (row r of the
// file is grid row frames_v - 1 - r); otherwise it counts from 1 and rows
// run from the north.
#pragma once
#include <cstddef>
#include <cstdint>

#include "rpf/rpf_header.h"

constexpr size_t SZ_TOC_BOUNDARY_HEADER = 8;
constexpr size_t SZ_TOC_BOUNDARY_RECORD = 132;
constexpr size_t SZ_TOC_INDEX_HEADER = 13;
constexpr size_t SZ_TOC_INDEX_RECORD = 28;
static_assert(4 + 2 + 2 == SZ_TOC_BOUNDARY_HEADER, "boundary rectangle subheader");
static_assert(5 + 5 + 12 + 1 + 5 + 12 * 8 + 4 + 4 == SZ_TOC_BOUNDARY_RECORD,
              "boundary rectangle record");
static_assert(1 + 4 + 4 + 2 + 2 == SZ_TOC_INDEX_HEADER, "frame file index subheader");
static_assert(2 + 2 + 2 + 4 + 12 + 6 == SZ_TOC_INDEX_RECORD, "frame file index record");

// Limits on a table's grids: frame rows and columns are 16-bit in the index
// records, and all grids together hold at most this many cells.
constexpr int64_t RPF_MAX_TOC_CELLS = 1 << 20;

// One cell of a rectangle's frame grid.
struct rpf_frame_entry {
  int32_t present;    // 1 once an index record filled the cell
  uint16_t row, col;  // the cell's zero-based row (from the north) and column
  char* directory;    // heap text: the frame file's directory, ending in '/'
  char filename[13];
  char georef[7];
};

// One boundary rectangle. Corners in degrees (pixels for a non-geographic
// rectangle: north-west (1536, 0), south-east (0, 1536), intervals and
// resolutions 1.0).
struct rpf_toc_entry {
  double nw_lat, nw_lon, sw_lat, sw_lon, ne_lat, ne_lon, se_lat, se_lon;
  double interval_v, interval_h;  // degrees per pixel
  double resol_v, resol_h;        // metres per pixel
  int32_t frames_h;               // frames east-west (columns)
  int32_t frames_v;               // frames north-south (rows)
  int32_t non_geo;
  rpf_frame_entry** frames;  // frames_v rows of frames_h cells
  uint16_t boundary_id;      // zero-based rectangle number, once an index record names it
  char type[6];              // product data type ("CADRG", "CIB", ...)
  char compression[6];
  char scale[13];
  char zone[2];
  char producer[6];
};

// A parsed table of contents.
struct rpf_toc {
  rpf_header head;
  rpf_type type;  // from the first rectangle's product data type
  int32_t NITF_hdr_len;
  rpf_toc_entry* entries;
  int32_t count;
};

// Reads `directory`/A.TOC (the name found in any letter case, ";1"
// accepted) into a new entry array (iAlloc'd, owned by the caller with all
// it holds, released by rpf_free_toc once stored in toc->entries). Fills
// toc->head, toc->type and toc->NITF_hdr_len, and *count. Frame directories
// are `directory` followed by the index's path without its "./", ending in
// '/'. Answers the array, or NULL after a message (nothing is left
// allocated; *count and the toc fields may already be set): "parsetoc:
// Can't open %s" (the path) when the table does not open, followed by ": "
// and the system's reason when it is there but cannot be looked at or
// opened.
rpf_toc_entry* parsetoc(const char* directory, rpf_toc* toc, int32_t* count);

// The product named by a product data type text ("CADRG", "CIB", "CDTED",
// "RDTED", by their first characters); `fallback` for any other text.
rpf_type rpf_product_type(const char* text, rpf_type fallback);

// Releases toc->entries with every grid and directory text, and clears
// entries and count. Entries without a grid are skipped.
void rpf_free_toc(rpf_toc* toc);

// Releases an entry array of `count` entries as parsetoc returned it.
void rpf_free_entries(rpf_toc_entry* entries, int32_t count);

// The disc's root for a table of contents in `toc_directory` (normally the
// disc's RPF directory, in any letter case): the parent directory of that
// directory, written into `out`. A trailing '/' is ignored; a directory
// without a parent gives "/" for an absolute text and "." for a relative
// one. Answers 1, or 0 (out "") when it does not fit.
int16_t rpf_disc_root(const char* toc_directory, char* out, size_t capacity);

// 1 when the directory `toc_directory` holds no table of contents (A.TOC in
// any letter case) and the disc it lies on is a CAC disc: its root (as
// rpf_disc_root gives it) holds the CAC identification id/cd_id.dat. 0
// otherwise. No message.
int16_t rpf_cac_disc(const char* toc_directory);
