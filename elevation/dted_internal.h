// Pieces shared by the DTED files of this folder (not part of the
// interface of elevation/dted.h).
#pragma once
#include <cstdint>
#include <cstdio>
#include <vector>

#include "core/files.h"

// One line of the area list as the readers use it.
enum { DTED_ONC_NONE = 0, DTED_ONC_LONGITUDE = 1, DTED_ONC_LATITUDE = 2 };
struct dted_onc_entry {
  int32_t kind;     // DTED_ONC_*
  int32_t degrees;  // west or south edge, negative west and south
  char name[8];     // "E012" or "N34" as listed
  char level;       // latitude lines: the character of the level column
};

// Reads a line of the area list; false for a line that names no cell
// column or row (ignored by the readers).
bool dted_onc_line(const char* line, dted_onc_entry* entry);

// A cell that the area list names: its longitude directory ("e012"),
// latitude name ("n34") and level (-1 when the level column holds no digit).
struct dted_listed_cell {
  char lon_dir[8];
  char lat_name[8];
  int32_t level;
};

// Appends the cells the area list names, in the list's order. 1, or 0
// after a message (iNote): the list does not open or names no cell.
int16_t dted_listed_cells(const FILE_SPEC* root, std::vector<dted_listed_cell>* cells);

// The end of an area import's image: "No data for N of the M samples of
// the area: they hold V" (import_note_empty) when samples still hold
// DTED_EMPTY, which then become `null_value`. Answers 1; 0 after "No pixel
// of the area could be read from the product." when no sample got an
// elevation (cells read whose posts there are all void), the image then
// left to the caller to free.
struct import_request;
int16_t dted_finish_empty(import_request* request, int16_t null_value);

// "n34" / "s05" and "e012" / "w077" of a cell whose south-west corner lies
// at (floor of) the given latitude and longitude; longitudes beyond the
// 180-degree meridian are named on the other side.
void dted_cell_names(double south, double west, char lat_name[8], char lon_dir[8]);

