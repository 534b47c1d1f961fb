// Frame-coverage export of an RPF product: the coverage areas of the frames
// the frame-area listing selects, with their RPF attributes, either as a
// MapInfo interchange pair (form 0: .mif geometry, .mid one row per area) or
// as a polygon shapefile (form 1: .shp, .shx) with a dBASE table (.dbf).
//
// Called in order: coverage_open once, coverage_write once per frame file,
// coverage_close once. The module keeps its state between the calls, so one
// export runs at a time.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "rpf/rpf_frame.h"
#include "writers/dbf.h"

constexpr int COVERAGE_MIF = 0;
constexpr int COVERAGE_SHAPE = 1;
constexpr int COVERAGE_COLUMNS = 41;       // attribute columns of the MIF/MID pair
constexpr int COVERAGE_DBF_FIELDS = 42;    // REC_NUM and the 41 columns
constexpr int COVERAGE_DBF_HEADER = 1377;  // 42 x 32 + 33
constexpr int COVERAGE_DBF_RECORD = 515;   // deletion flag + field widths

// Opens the output files named after `name` (its extension replaced, or
// appended when it has none) and writes their heads. A name without a
// directory lands in the start-up directory. Form 0 sets *first to the .mif,
// *second to the .mid and *third to null; form 1 sets them to the .shp, .shx
// and .dbf. → 0, or ST_OPEN_FAILED after a message, with all three streams
// null and no file left behind.
int32_t coverage_open(const char* name, int form, FILE** first, FILE** second, FILE** third);

// Writes every area of a frame file that has an attribute section: a MIF
// region and a MID row, or a polygon record, its index entry and a table
// record. Areas with fewer than 3 vertices are passed over. → 0 (write
// failures are remembered and reported by coverage_close).
int32_t coverage_write(FILE* first, FILE* second, FILE* third, const rpf_frame_file* frame,
                       int form);

// Completes the files (shapefile lengths and box, final record count of the
// table), closes the streams. → 0, or ST_WRITE_FAILED after a message when
// any write of the export failed; the output files are then removed.
int32_t coverage_close(FILE* first, FILE* second, FILE* third, int form);

// The 42 field definitions of the table (REC_NUM first).
void coverage_dbf_fields(dbf_field_def fields[COVERAGE_DBF_FIELDS]);

// One 515-byte table record for an area: a blank deletion flag, the record
// number right-aligned in 11 characters, then the 41 columns.
void coverage_dbf_record(char record[COVERAGE_DBF_RECORD], int32_t record_number,
                         const rpf_area_attributes* attrs);

// The MID row of an area, with its line end. Texts are quoted (a '"' inside
// doubled), so a comma in a text keeps the columns in place.
std::string coverage_mid_row(const rpf_area_attributes* attrs);

// The output name with its extension (".mif" and the like) replacing the
// text from the last '.' of the name, or appended when there is none; a '.'
// inside a directory name is not taken, nor the dots that start a hidden
// name (".cover" gives ".cover.mif").
std::string coverage_file_name(const char* name, const char* ext);
