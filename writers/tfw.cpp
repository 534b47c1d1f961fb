// ArcView raster output: a world file beside the TIFF.
//
// World file, six lines of "%23.14lf\n":
//   pixel_width, 0, 0, -pixel_height, x and y of the CENTRE of the upper-left
//   pixel: half a pixel east and south of the grid's outer corner (the
//   GeoTIFF tiepoint with PixelIsArea; raster_outer_grid).
#include <cstdio>
#include <string>

#include "core/iface.h"
#include "writers/mapinfo.h"
#include "writers/tiff.h"

int32_t raster_to_tfw(RASTER* raster, FILE_SPEC spec) {
  if (tiff_check_raster(raster) != 0 || !raster_has_map_grid(raster)) {
    iError("ArcView Raster output not valid for this type of data");
    return ST_NOT_VALID;
  }
  std::string text_name, tiff_name;
  if (!side_file_names(spec.name, "tfw", &text_name, &tiff_name)) {
    iError("Can not open the ArcView Raster output file name.");
    return ST_OPEN_FAILED;
  }
  std::printf("Ofs name = %s\n", text_name.c_str());

  const raster_grid grid = raster_outer_grid(raster);
  const double values[6] = {raster->pixel_width,
                            0.0,
                            0.0,
                            -raster->pixel_height,
                            grid.west + raster->pixel_width / 2.0,
                            grid.north - raster->pixel_height / 2.0};
  std::string text;
  for (double v : values) {
    char line[64];
    std::snprintf(line, sizeof line, "%23.14lf\n", v);
    text += line;
  }
  return write_with_side_file(raster, spec, "ArcView Raster", text_name, tiff_name, text);
}
