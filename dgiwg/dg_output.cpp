// Colour table and save stage of the ASRP, USRP and SRG imports.
#include <cstring>

#include "core/iface.h"
#include "core/raster.h"
#include "core/save_stage.h"
#include "dgiwg/dg_import.h"

namespace dgiwg {

// Finds the slot of an exact RGB match, so duplicate colours share one slot; otherwise appends a
// new slot, and once the table is full it reports an error and reuses the slot that
// dg_nearest_colour picks among the existing entries.
int32_t dg_colour_slot(dg_colour_table* table, const int32_t rgb[3]) {
  for (int32_t j = 0; j < table->count; ++j)
    if (table->rgb[j][0] == rgb[0] && table->rgb[j][1] == rgb[1] && table->rgb[j][2] == rgb[2])
      return j;
  if (table->count >= DG_TABLE_COLOURS) {
    iError("Too many colors were sorted");
    return dg_nearest_colour(table->rgb, table->count, rgb);
  }
  const int32_t slot = table->count++;
  for (int k = 0; k < 3; ++k) table->rgb[slot][k] = rgb[k];
  return slot;
}

int32_t dgiwg_unique_colors(const qal_file* qal, dg_colour_table* table, dg_colour_map* map) {
  // -1 marks pixel values that no colour names.
  for (int32_t& entry : map->index) entry = -1;
  if (!qal || !qal->r1) {
    // A data set without a quality file: its pixel values are grey levels.
    for (int32_t v = 0; v < 256; ++v) {
      const int32_t grey[3] = {v, v, v};
      map->index[v] = dg_colour_slot(table, grey);
    }
    return table->count;
  }
  const qal_r1* r1 = qal->r1;
  for (int32_t k = 0; k < r1->color_count; ++k) {
    const qal_color& c = r1->colors[k];
    // map->index is indexed by CCD, so a code outside 0 .. 255 would write past the 256 entries
    // filled above.
    if (c.CCD < 0 || c.CCD > 255) continue;  // no pixel value can name it
    // Components are 8-bit; a damaged record's are held to 0 .. 255.
    auto held = [](int32_t v) { return v < 0 ? 0 : v > 255 ? 255 : v; };
    const int32_t rgb[3] = {held(c.NSR), held(c.NSG), held(c.NSB)};
    // A later colour with the same CCD replaces the earlier mapping, but its first slot stays in
    // the table.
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
  // The products listed here take the arc grid; every other product type falls to UTM.
  const bool geographic = product_type == DG_ASRP || product_type == DG_ASRP_CDV ||
                          product_type == DG_ASRP_5 || product_type == DG_CRP;
  raster->projection = geographic ? RASTER_PROJ_GEOGRAPHIC : RASTER_PROJ_UTM;
  raster->coord_code = geographic ? RASTER_GRID_ARC : RASTER_GRID_UTM;
  // Every accuracy entry gets the same value, chosen only by the grid kind.
  for (double& a : raster->accuracy) a = geographic ? 0.0017982736572890025 : 10.0;
  raster->vert_units = RASTER_VERT_METRES;
  // An ellipsoid code starting with "INT" or "EUR" selects ED50; a null or any other code selects
  // WGS84.
  const bool intl = ellipsoid && (std::strncmp(ellipsoid, "INT", 3) == 0 ||
                                  std::strncmp(ellipsoid, "EUR", 3) == 0);
  raster->datum = intl ? RASTER_DATUM_ED50 : RASTER_DATUM_WGS84;
  raster->datum_aux = 2;
  return 0;
}

int16_t dgiwg_output(const dgiwg_header_set* set, import_request* rq,
                     const dg_colour_table* colours, int16_t destroy) {
  // Only a destroy value of exactly 1 is passed on as true.
  const save_stage stage{rq->extension, SAVE_CENTRE_POLAR_CORNER, destroy == 1};
  return save_request_image(rq, stage, [set, colours](RASTER* raster) -> const char* {
    const char* elc = "";
    // ELC comes from the first source of the first data set only, and stays empty when no source
    // file was read.
    if (set->gen && set->gen->sou && set->gen->sou->r1) elc = set->gen->sou->r1->ELC;
    if (dgiwg_raster_header(raster, set->thf.r1.VOO, set->thf.product_type, elc) != 0)
      return "Unable to setup dgiwg raster header.";
    // The palette is sized from the table count, and the copy below is bounded by the palette's
    // own ncolors.
    PALETTE* p = save_stage_palette(raster, colours->count);
    if (!p) return "Unable to construct palette.";
    for (int32_t i = 0; i < p->ncolors; ++i)
      p->entries[i] = save_colour(colours->rgb[i][0], colours->rgb[i][1], colours->rgb[i][2]);
    // Null reports success; any string returned is the failure message.
    return nullptr;
  });
}

}  // namespace dgiwg
