/*
 * Defines iSaveRaster to count its calls and keep the last raster's cols and rows (zero for a null
 * raster), always returning 1; reset() zeroes all three.
 */
#include "save_raster_probe.h"

#include "core/iface.h"
#include "core/raster.h"

namespace save_probe {
int calls = 0;
int32_t cols = 0, rows = 0;
void reset() { calls = cols = rows = 0; }
}  // namespace save_probe

int16_t iSaveRaster(RASTER* raster, const char*, int32_t) {
  ++save_probe::calls;
  save_probe::cols = raster ? raster->cols : 0;
  save_probe::rows = raster ? raster->rows : 0;
  return 1;
}
