// ADRI output stage, overview import and front doors.
#include "adri/adri.h"

#include "adrg/arc_import.h"
#include "adrg/arc_output.h"
#include "adri/adri_extract.h"

// Always answers 0, so the -1 path in saved_header is never taken.
int32_t adri_raster_header(RASTER* raster) {
  arc_common_header(raster, "USAF", RASTER_GRID_ARC);
  raster->bits = 8;
  raster->num_type = NUM_TYPE_UINT8;
  raster->color_type = COLOR_GREY;  // the output stage makes it indexed (grey ramp)
  return 0;
}

// Each grey level widens to 16 bits, for example i = 1 gives 257 and i = 255 gives 65535. On a
// non-zero status the loop is skipped.
int32_t adri_grey_palette(PALETTE** handle) {
  int32_t status = palette_construct(nullptr, handle);
  if (status != 0) return status;
  PALETTE* p = *handle;
  p->magic = PALETTE_MAGIC;
  p->ncolors = 256;
  for (int i = 0; i < 256; ++i) {
    const uint16_t v = static_cast<uint16_t>(i * 257);
    p->entries[i] = PAL_COLOR{v, v, v};
  }
  return 0;
}

namespace {

// The header of a saved ADRI raster: indexed by its grey ramp.
int32_t saved_header(RASTER* raster, int32_t) {
  if (adri_raster_header(raster) != 0) return -1;
  // The saved raster is indexed, so its pixels go through the grey ramp of adri_grey_palette.
  raster->color_type = COLOR_INDIRECT;
  return 0;
}

int16_t extract_overview(import_request* rq, const FILE_SPEC* spec, const AD_IMG* ovr,
                         const char* title, int64_t* count) {
  // A fresh first_call is made for each call. With no written mask, nothing is marked and no
  // corners are tracked. The whole request rectangle is extracted in one piece.
  int16_t first_call = 1;
  return adri_extract_area(spec, ovr, rq->south, rq->north, rq->west, rq->east, arc_grid_south(*rq),
                           rq->west, rq->spacing_y, rq->spacing_x, rq->size_x, rq->size_y,
                           rq->interpolation, title, count, static_cast<uint8_t*>(rq->image),
                           &first_call);
}

}  // namespace

int16_t adri_save_raster(import_request* request) {
  // The product table gives the "adi" extension, the header callback, the header-failure message
  // and the palette builder.
  static const arc_output_product kAdri = {
      "adi", saved_header, "Unable to setup adri raster header.", adri_grey_palette};
  return arc_save_raster(request, kAdri);
}

int16_t adri_overview_import(import_request* rq, adri_set* set) {
  // The shared overview import extracts through extract_overview and saves through
  // adri_save_raster.
  static const arc_overview_product kAdri = {ARC_ADRI, extract_overview, adri_save_raster};
  return arc_overview_import(rq, set, kAdri);
}

int32_t adri_import_entry(aoi_params* area) {
  // arc_area_door prepares the set with adri_set_init and then runs adri_import.
  return arc_area_door<adri_set>(area, adri_set_init, adri_import);
}

int32_t adri_overview_entry(void) {
  return arc_image_door<adri_set>(adri_set_init, adri_overview_import);
}
