// DXF mesh writer. Group codes and values alternate line by line:
//   "  0" SECTION "  2" ENTITIES
//   per face: "  0" 3DFACE "  8" TERRAIN " 70" "     0", then four corners
//     " 1n" x, " 2n" y, " 3n" z for n = 0..3 (x, y "%.10lf", z "%ld")
//   "  0" ENDSEC "  0" EOF
// The cell whose north-west sample is at grid row i (counted from the north)
// and column j gives the faces (NW, NE, SE, SE) and (NW, SE, SW, SW).
// Each sample's vertex is the centre of its pixel, (west + (c + 0.5) x
// pixel_width, north - (r + 0.5) x pixel_height): where the GeoTIFF and the
// USGS DEM of the same raster place that sample as GDAL reads them.
#include "writers/dxf.h"

#include "core/iface.h"

namespace {

struct corner {
  double x, y;
  long z;
};

void dxf_face(OUT_SINK* sink, const corner (&c)[4]) {
  sink_printf(sink, "  0\n3DFACE\n  8\nTERRAIN\n 70\n     0\n");
  for (int n = 0; n < 4; ++n) {
    sink_printf(sink, " 1%d\n%.10lf\n", n, c[n].x);
    sink_printf(sink, " 2%d\n%.10lf\n", n, c[n].y);
    sink_printf(sink, " 3%d\n%ld\n", n, c[n].z);
  }
}

}  // namespace

void dxf_write(const RASTER* raster, OUT_SINK* sink) {
  sink_printf(sink, "  0\nSECTION\n  2\nENTITIES\n");
  const int32_t cols = raster->cols;
  const int32_t rows = raster->rows;
  // Sample of grid row r (from the north), column c.
  auto z = [&](int32_t r, int32_t c) -> long {
    return raster_sample(raster, static_cast<size_t>(rows - 1 - r) * cols + c);
  };
  // Vertex of grid row r, column c: the pixel's centre. Neighbouring cells
  // compute a shared vertex from the same expression, so it is the same.
  const raster_grid grid = raster_outer_grid(raster);
  auto x_of = [&](int32_t c) { return grid.west + (c + 0.5) * raster->pixel_width; };
  auto y_of = [&](int32_t r) { return grid.north - (r + 0.5) * raster->pixel_height; };
  for (int32_t i = 0; i + 1 < rows && !sink->failed; ++i) {
    const double y = y_of(i);
    const double y2 = y_of(i + 1);
    for (int32_t j = 0; j + 1 < cols; ++j) {
      const double x = x_of(j);
      const double x2 = x_of(j + 1);
      const corner nw{x, y, z(i, j)}, ne{x2, y, z(i, j + 1)};
      const corner se{x2, y2, z(i + 1, j + 1)}, sw{x, y2, z(i + 1, j)};
      dxf_face(sink, {nw, ne, se, se});
      dxf_face(sink, {nw, se, sw, sw});
    }
  }
  sink_printf(sink, "  0\nENDSEC\n  0\nEOF\n");
}

int32_t raster_to_dxf(RASTER* raster, FILE_SPEC spec) {
  if (!writer_raster_ok(raster, ACCEPT_DATA)) {
    iError("DXF output not valid for this type of data");
    return ST_NOT_VALID;
  }
  // The file is created by name in its own directory, never elsewhere.
  OUT_FILE file;
  if (!out_file_open_spec(&file, &spec, "w")) {
    iError("Can not open the DXF file name.");
    out_file_report_failure(&file);
    return ST_OPEN_FAILED;
  }
  OUT_SINK sink = sink_to_stream(file.stream);
  dxf_write(raster, &sink);
  return sink_finish_file(&sink, &file, "Can not write the DXF output file.");
}
