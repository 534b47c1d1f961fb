// Colour table and save stage of the ASRP, USRP and SRG imports.
#include <cstdlib>
#include <cstring>

#include "core/iface.h"
#include "dgiwg/dg_import.h"

namespace dgiwg {

int32_t dg_colour_slot(dg_colour_table* table, const int32_t rgb[3]) {
  for (int32_t j = 0; j < table->count; ++j)
    if (table->rgb[j][0] == rgb[0] && table->rgb[j][1] == rgb[1] && table->rgb[j][2] == rgb[2])
      return j;
  if (table->count >= DG_TABLE_COLOURS) {
    iError("Too many colors were sorted");
    return -1;
  }
  const int32_t slot = table->count++;
  for (int k = 0; k < 3; ++k) table->rgb[slot][k] = rgb[k];
  return slot;
}

int32_t dgiwg_unique_colors(const qal_file* qal, dg_colour_table* table, dg_colour_map* map) {
  for (int32_t& entry : map->index) entry = -1;
  if (!qal || !qal->r1) return table->count;
  const qal_r1* r1 = qal->r1;
  for (int32_t k = 0; k < r1->color_count; ++k) {
    const qal_color& c = r1->colors[k];
    if (c.CCD < 0 || c.CCD > 255) continue;  // no pixel value can name it
    // Components are 8-bit; a damaged record's are held to 0 .. 255.
    auto held = [](int32_t v) { return v < 0 ? 0 : v > 255 ? 255 : v; };
    const int32_t rgb[3] = {held(c.NSR), held(c.NSG), held(c.NSB)};
    map->index[c.CCD] = dg_colour_slot(table, rgb);
  }
  return table->count;
}

int32_t dgiwg_raster_header(RASTER* raster, const char* producer, int32_t product_type,
                            const char* ellipsoid) {
  raster->bits = 8;
  raster->num_type = NUM_TYPE_UINT8;
  raster->color_type = COLOR_INDIRECT;
  std::memset(raster->producer, 0, sizeof raster->producer);
  std::strncpy(raster->producer, producer ? producer : "", sizeof raster->producer - 1);
  const bool geographic =
      product_type == DG_ASRP || product_type == DG_ASRP_CDV || product_type == DG_ASRP_5 ||
      product_type == DG_CRP;
  raster->projection = geographic ? 0 : 5;
  raster->coord_code = geographic ? RASTER_GRID_ARC : RASTER_GRID_UTM;
  for (double& a : raster->accuracy) a = geographic ? 0.0017982736572890025 : 10.0;
  raster->vert_units = 0;
  const bool intl = ellipsoid && (std::strncmp(ellipsoid, "INT", 3) == 0 ||
                                  std::strncmp(ellipsoid, "EUR", 3) == 0);
  raster->datum = intl ? 4 : 1;
  raster->datum_aux = 2;
  return 0;
}

int16_t dgiwg_output(const dgiwg_header_set* set, import_request* rq,
                     const dg_colour_table* colours, int16_t destroy) {
  RASTER* raster = nullptr;
  if (!rq->image || raster_construct(nullptr, &raster) != 0 || !raster) {
    iError("Unable to construct the raster.");
    return 0;
  }
  // Until the output step has run the image belongs to the request.
  auto fail = [&](const char* message) -> int16_t {
    iError("%s", message);
    raster->data_matrix = nullptr;
    raster_destruct(nullptr, 1, 1, &raster);
    return 0;
  };
  const char* elc = "";
  if (set->gen && set->gen->sou && set->gen->sou->r1) elc = set->gen->sou->r1->ELC;
  if (dgiwg_raster_header(raster, set->thf.r1.VOO, set->thf.product_type, elc) != 0)
    return fail("Unable to setup dgiwg raster header.");
  raster->north = rq->north;
  raster->south = rq->south;
  raster->west = rq->west;
  raster->east = rq->east;
  raster->center_y = rq->center_y;
  raster->center_x = rq->center_x;
  if (rq->extraction != EXTRACT_CPZIE) {
    raster->center_y = (rq->south + rq->north) / 2;
    raster->center_x = (rq->east + rq->west) / 2;
  }
  if (rq->projection == REQUEST_PROJ_UTM) {
    // The writers read a UTM raster's zone from center_y and its hemisphere
    // from the sign of center_x.
    raster->center_y = std::abs(rq->utm_zone);
    raster->center_x = rq->utm_zone < 0 ? -1.0 : 1.0;
  }
  raster->scale = 1.0;
  raster->coord_code = rq->projection;
  raster->cols = rq->size_x;
  raster->rows = rq->size_y;
  raster->row_bytes = rq->size_x;
  raster->pixel_width = rq->spacing_x;
  raster->pixel_height = rq->spacing_y;
  raster->data_matrix = static_cast<uint8_t*>(rq->image);
  if (palette_construct(nullptr, &raster->palette) != 0 || !raster->palette)
    return fail("Unable to construct palette.");
  PALETTE* p = raster->palette;
  p->magic = PALETTE_MAGIC;
  p->ncolors = static_cast<uint16_t>(colours->count);
  for (int32_t i = 0; i < colours->count && i < MAX_COLOR; ++i)
    p->entries[i] = PAL_COLOR{static_cast<uint16_t>(colours->rgb[i][0] * 257),
                              static_cast<uint16_t>(colours->rgb[i][1] * 257),
                              static_cast<uint16_t>(colours->rgb[i][2] * 257)};
  if (iSaveRaster(raster, rq->extension, rq->interpolation) != 1)
    return fail("Error on output of raster structure");
  if (destroy != 1) {
    raster->data_matrix = nullptr;
    raster_destruct(nullptr, 1, 1, &raster);
    return 1;
  }
  rq->image = nullptr;  // the raster frees it from here on
  if (raster_destruct(nullptr, 1, 1, &raster) != 0) {
    iError("Error destroying the output raster.");
    return 0;
  }
  return 1;
}

}  // namespace dgiwg
