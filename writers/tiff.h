// TIFF and GeoTIFF writers (output formats 4 "TIFF" and 5 "GeoTIFF"); the
// TIFF writer also makes the image of the MapInfo and ArcView outputs.
#pragma once

#include <cstdint>
#include <cstdio>

#include "core/files.h"
#include "core/outfile.h"
#include "core/raster.h"

// Writes an uncompressed, one-row-per-strip TIFF named by the file record
// (directory and name), north row first:
//   8-bit indexed   1 sample of 8 bits, palette photometric, ColorMap
//   8-bit grey      1 sample of 8 bits, min-is-black
//   16-bit data     1 sample of 16 bits, min-is-black, SampleFormat signed
//                   for 16-bit signed numbers
//   24-bit RGB      3 samples of 8 bits, RGB
//   4-bit           1 sample of 4 bits (even widths only), palette when
//                   indexed, else min-is-black
// Resolution from vanu.ini (section Tolvane: xpixres, ypixres, pixresunit;
// 96, 96, 2 without the file).
// Answers 0 after a complete file; ST_NOT_VALID ("TIFF output not valid for
// this type of data") before any file is made for a raster it cannot hold;
// ST_OPEN_FAILED when no path can be made or the file cannot be created;
// ST_TIFF_WRITE when a row or the directory cannot be written. Messages are
// shown through iError; a failed write leaves no file behind. The RASTER is
// not changed.
int32_t raster_to_tiff(RASTER* raster, FILE_SPEC spec);

// The same TIFF with GeoTIFF georeferencing: the tiepoint (0, 0) -> the
// outer corner of the first pixel (raster_outer_grid; PixelIsArea), the pixel
// scale (pixel_width, pixel_height), and the geokeys of the raster's
// projection (0 geographic, 5 UTM with the zone in center_y and the
// hemisphere in center_x: negative for south) and datum. Same results as
// raster_to_tiff; a UTM raster whose zone is not 1..60 is ST_NOT_VALID.  A
// raster on no map grid (raster_has_map_grid false) is written as the plain
// TIFF, with a note.
int32_t raster_to_geotiff(RASTER* raster, FILE_SPEC spec);

// 0 when the TIFF writer can hold the raster, else ST_NOT_VALID (no
// message). The MapInfo and ArcView writers check before they write their
// text files.
int32_t tiff_check_raster(const RASTER* raster);

// The TIFF (GeoTIFF when `geo`) written through libtiff's client
// procedures into the descriptor of the open output `file` (at its start,
// open for reading and writing); `document_name` is the DocumentName tag and the name in
// libtiff's messages. Results as raster_to_tiff, but the file is the
// caller's: it is neither closed nor removed here. A read, write, seek or
// size query of the file that failed fails the write (ST_TIFF_WRITE), also
// where libtiff itself went on. *write_error (when given) receives the
// errno of the first that failed, 0 when none did.
int32_t tiff_write_handle(RASTER* raster, OUT_FILE* file, const char* document_name, bool geo,
                          int* write_error = nullptr);

// A TIFF whose file would pass `bytes` is written as BigTIFF; 0 restores
// the default, just under the 4 GiB that classic TIFF offsets reach (tests
// lower it to see the switch on a small raster).
void tiff_set_bigtiff_threshold(uint64_t bytes);
