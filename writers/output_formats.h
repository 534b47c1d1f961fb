// The output format table: one entry per output format code, as the library
// carries it (0..23; the user gives the code plus one).  A format query that
// answers OUTPUT_FORMAT_CANCEL (24) means the user cancelled the output.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/files.h"
#include "core/raster.h"

constexpr int32_t OUTPUT_FORMAT_COUNT = 24;
constexpr int32_t OUTPUT_FORMAT_CANCEL = 24;
constexpr int32_t OUTPUT_FORMAT_VANU = 0;

// How the output step writes a format.
enum output_writer_kind : int32_t {
  OUT_NONE = 0,      // no writer exists: nothing is written and nothing reported
  OUT_VANU = 1,      // the VANU raster file, written by the output step itself
  OUT_PLAIN = 2,     // write (RASTER, FILE_SPEC)
  OUT_WITH_EXT = 3,  // write_ext (RASTER, FILE_SPEC, product extension)
  OUT_WITH_FLAG = 4  // write_flag (RASTER, FILE_SPEC, flag)
};

typedef int32_t (*raster_writer_fn)(RASTER*, FILE_SPEC);
typedef int32_t (*raster_writer_ext_fn)(RASTER*, FILE_SPEC, const char*);
typedef int32_t (*raster_writer_flag_fn)(RASTER*, FILE_SPEC, int32_t);

struct output_format_entry {
  int32_t code;                      // carried code, 0..23 (the index in the table)
  const char* label;                 // format name, for messages
  const char* type;                  // file name extension; null: the product extension
                                     // (VANU) or nothing to fill (formats without writer)
  const char* default_name;          // default file name; "default.%s" for VANU
  const char* prompt;                // save prompt of a body that shows a save dialog
  int32_t kind;                      // output_writer_kind
  raster_writer_fn write;            // OUT_PLAIN
  raster_writer_ext_fn write_ext;    // OUT_WITH_EXT
  raster_writer_flag_fn write_flag;  // OUT_WITH_FLAG
  int32_t flag;                      // third argument of write_flag
};

extern const output_format_entry output_formats[OUTPUT_FORMAT_COUNT];

// The entry of a carried code in the table in use, or null for a code
// outside 0..23.
const output_format_entry* output_format_find(int32_t code);

// Makes output_format_find consult `table` (OUTPUT_FORMAT_COUNT entries, in
// code order, kept by the caller) in place of output_formats; null goes
// back to output_formats.  Tests install a table with a missing writer.
void output_formats_install(const output_format_entry* table);

// 1 when the format has a writer at all (every kind but OUT_NONE), 0 for
// the formats without one (GRASS, AVARK, HDF, ERDAS Imagine) and for null.
int16_t output_format_has_writer(const output_format_entry* entry);

// 1 when the output step can handle the entry: VANU, a format without a
// writer (nothing to do), or a writer that is linked in; 0 when its writer is
// missing from this build.
int16_t output_format_available(const output_format_entry* entry);

// Whether the format of a carried code takes an image product: 1, or 0
// after its writer's own refusal ("DXF output not valid for this type of
// data") for a format that holds elevation data only.  1 for a code outside
// 0..23 (refused elsewhere).
int16_t output_format_takes_images(int32_t code);

// Whether the format of a carried code can hold an output of cols x rows
// pixels: 1, or 0 after a message that names the format and its limit.
// Formats without a limit (TIFF and GeoTIFF switch to BigTIFF) and codes
// outside 0..23 answer 1.
int16_t output_format_holds(int32_t code, int64_t cols, int64_t rows);

// Fills the file record's type, default name and prompt text (prompt may be
// null) from the entry; the formats without writer keep what they held.
// 0, or -1 after a message when the product extension does not fit the type.
int32_t output_format_fill_spec(const output_format_entry* entry, const char* product_ext,
                                FILE_SPEC* spec, char* prompt, size_t prompt_size);

// Writes a VANU raster file under the file record (core/outfile.h): 0, or
// ST_OPEN_FAILED after "Unable to open the output file", or ST_WRITE_FAILED
// after "Error saving the output raster." (the file then removed).  The
// raster is not released.
int32_t output_write_vanu(RASTER* raster, FILE_SPEC spec);

// The files the writer of carried code `code` makes of the output name
// `name` (a path; its directory kept in each), formed by the writer's own
// naming function: the name alone for most formats; MapInfo and ArcView a
// text file and a TIFF (side_file_names), the float grid a header and a
// data file (arcgrid_float_names), DEM the name with the extension "dem"
// (dem_file_name), the 3D Shapefile three files of the name's stem
// (shape3d_file_names).  Empty for a format without writer.
std::vector<std::string> output_format_file_names(int32_t code, const std::string& name);

// Checks the output name `name` (relative names count from the current
// directory) of the format of carried code `code` before anything is
// written.  True when it can be tried; false with *why, the reason: it
// or one of its files names a folder ("." and ".." too), one of them has the name of
// a folder's lock file, it is a device, FIFO or socket beside which the
// format would write files of other names, a FIFO or socket for a TIFF
// (which is read back while it is written), its files lie in more than
// one folder (a companion name that is a link elsewhere), or two of its
// names are one file (a companion name that is a link to another file of
// the output).  The names are those the format's writer forms (DEM's
// "terrain" is terrain.dem).  Nothing is shown.
bool output_format_name_ok(int32_t code, const std::string& name, std::string* why);

// Runs the writer of the entry with the raster and a copy of the
// file record and answers its status; 0 for a format without writer;
// -1 after a message when the writer is missing from this build.
int32_t output_format_write(const output_format_entry* entry, RASTER* raster, FILE_SPEC spec,
                            const char* product_ext);

// State of the output step: the console's directory remembered between
// calls (writers/default), and 0 until the first output of the program run
// was handled (each program's output step defines it).
extern DIRECTORY last_output_dir;
extern int32_t first_save_done;
