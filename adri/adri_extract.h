// ADRI area extraction: fills the part of an 8-bit grey output image that
// one ADRI image covers (see adrg/adrg_extract.h for the output grid).  Zero
// samples are "no data": they are never written, and the bilinear sampler
// replaces zero neighbours by the other row or column.
#pragma once
#include <cstdint>

#include "adrg/arc.h"

// ADRI form of the sampler: as inter_inten, but in bilinear mode an empty
// (all-zero) row or column of the four neighbours takes the values of the
// other one.  Answers the sample as a whole number.
double adri_inter_inten(double x, double y, const uint8_t* data, int32_t nc, int32_t nr,
                        int32_t mode);

// Writes every non-zero sample of image `img` over the piece
// clip_south..clip_north, clip_west..clip_east into `buffer`, on the output
// grid of adrg_extract_area (pixels sampled at their centres, every pass
// only where they lie in the piece and the image's data, as for
// adrg_extract_area); *pixel_count
// counts the pixels written.  The buffer comes zero-filled from the caller;
// *first_call is cleared.  The caller has started the status display ("ADRI
// Area Import" is used for every update; `title` is not); it is ended on
// return.  With a written mask (adrg/adrg_extract.h) every pixel sampled
// from a tile the image stores is marked, a zero sample too: the corners of
// an area are found where the image was read, whatever it holds there.
// Answers 1, or 0 after a message.
int16_t adri_extract_area(const FILE_SPEC* image_spec, const AD_IMG* img, double clip_south,
                          double clip_north, double clip_west, double clip_east, double grid_south,
                          double grid_west, double spacing_y, double spacing_x, int32_t size_x,
                          int32_t size_y, int32_t interp, const char* title, int64_t* pixel_count,
                          uint8_t* buffer, int16_t* first_call, uint64_t* written = nullptr);
