// What the elevation import mains (DTED, DBDB5, DBDBV) share: the front
// door, the choice of the product's first file, the progress report, the
// cleanup of a failed import and the raster header.
#pragma once
#include <cstdint>

#include "core/files.h"
#include "core/request.h"

// Front door of both dispatchers: nothing (answer 1) for a cancelled area;
// otherwise offers the area to the ini file, refills the static `request`
// from the record (WGS 84; only its first-file FILE_SPEC, where the next
// choice of input starts, stays from the import before) and answers
// `import` of it with the destroy flag 1. 0 when the area is missing or
// its extents fail (after a message).
int16_t elev_import_entry(aoi_params* area, import_request* request,
                          int16_t (*import)(import_request*, int16_t));

// Asks for the product's file `file_name` (iNextInput with `prompt`, from
// the start-up directory, starting at the request's first-file FILE_SPEC
// with its type cleared; one is made when the request has none, the
// console takes the next "-cd" word). The answer replaces the first-file
// FILE_SPEC (the old one freed) and is returned; NULL, with the FILE_SPEC
// kept, when none was chosen (no message), or after "Unable to allocate
// memory for the input file specification." (iError).
FILE_SPEC* elev_choose_input(import_request* request, const char* prompt, const char* file_name);

// Opens the progress report under `title` at "0 Percent Complete". False
// after "Failed to create Status dialog!" (iError).
bool elev_status_start(const char* title);

// The cleanup of a failed import: the request's image freed (and NULL), the
// start-up directory current. Answers 0, the import's result.
int16_t elev_import_failed(import_request* request);

// The samples of request->image (size_x x size_y) that hold `empty`, the
// mark of a sample without data; 0 without an image.
int64_t elev_empty_samples(const import_request* request, int16_t empty);

// Header fields of an elevation raster: producer `producer` (the rest of
// the field zero), geographic, metres, coordinate code 7, WGS 84
// (auxiliary code 2), the four accuracies in the raster's
// order (relative horizontal, absolute horizontal, relative vertical,
// absolute vertical), the value range unset (9999999 to -9999999), 16-bit
// elevation data.
struct RASTER;
void elev_raster_header(RASTER* raster, const char* producer, const double accuracy[4]);
