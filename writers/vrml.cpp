// VRML 2.0 writer: one grey ElevationGrid lit from above, seen from four
// viewpoints. Heights run from the north row to the south row, west to east,
// each "%.1lf"; a line breaks after every eighth sample of a row and after
// every row.
#include "writers/vrml.h"

#include <cmath>

#include "core/iface.h"

void vrml_spacings(const RASTER* raster, double* dx, double* dz) {
  // pi is derived here as 4 x atan(1) rather than taken from a constant.
  const double pi = 4.0 * std::atan(1.0);
  // Geographic pixel sizes are in degrees. R x pi / 180 is about 111195 m per degree. A pixel
  // 1/1200 degree wide at latitude 60 gives dx = 0.5 x 92.66, which is about 46.3 m, and dz is
  // about 92.66 m.
  if (raster->projection == RASTER_PROJ_GEOGRAPHIC) {
    *dx = std::cos(raster->center_y * pi / 180.0) * raster->pixel_width * VRML_EARTH_RADIUS * pi /
          180.0;
    *dz = raster->pixel_height * VRML_EARTH_RADIUS * pi / 180.0;
  } else {
    *dx = raster->pixel_width;
    *dz = raster->pixel_height;
  }
}

void vrml_write(const RASTER* raster, OUT_SINK* sink) {
  static const char* const head[] = {
      "#VRML V2.0 utf8\n",
      "\n",
      "Group {\n",
      "\tchildren [\n",
      "\t\tDirectionalLight { \n",
      "\t\t\tdirection 0 -1 0\n",
      "\t\t}\n",
      "\t\tShape {\n",
      "\t\t\tappearance Appearance { \n",
      "\t\t\t\tmaterial Material { \n",
      "\t\t\t\t\tdiffuseColor .7 .7 .7 \n",
      "\t\t\t\t}\n",
      "#\t\t\t\ttexture ImageTexture { \n",
      "#\t\t\t\t\turl \"bay.jpg\" \n",
      "#\t\t\t\t} \n",
      "#\t\t\t\ttextureTransform TextureTransform { \n",
      "#\t\t\t\t\tscale 1 -1\n",
      "#\t\t\t\t}\n",
      "\t\t\t}\n",
  };
  for (const char* line : head) sink_printf(sink, "%s", line);

  const double pi = 4.0 * std::atan(1.0);
  double dx = 0, dz = 0;
  vrml_spacings(raster, &dx, &dz);
  const int32_t cols = raster->cols;
  const int32_t rows = raster->rows;

  // Only elevation data gets an ElevationGrid. Any other colour type writes a Shape with its
  // appearance and no geometry.
  if (raster->color_type == COLOR_DATA) {
    sink_printf(sink, "\t\t\tgeometry ElevationGrid {\n");
    sink_printf(sink, "\t\t\t\txDimension %ld\n", static_cast<long>(cols));
    sink_printf(sink, "\t\t\t\txSpacing %.10lf\n", dx);
    sink_printf(sink, "\t\t\t\tzDimension %ld\n", static_cast<long>(rows));
    sink_printf(sink, "\t\t\t\tzSpacing %.10lf\n", dz);
    sink_printf(sink, "\t\t\t\theight [\n");
    for (int32_t i = 0; i < rows && !sink->failed; ++i) {
      // Rows are emitted from the last stored row to the first; with rows = 3, the order is 2, 1,
      // 0.
      const size_t m = static_cast<size_t>(rows - 1 - i);
      for (int32_t k = 0; k < cols; ++k) {
        sink_printf(sink, "%.1lf", static_cast<double>(raster_sample(raster, m * cols + k)));
        // Every sample except the very last of the grid is followed by a comma, so the list has no
        // trailing comma.
        if (i != rows - 1 || k != cols - 1) sink_printf(sink, ", ");
        // A line break follows samples k = 7, 15, 23 and so on, and another follows each row.
        if (k % 8 == 7) sink_printf(sink, "\n ");
      }
      sink_printf(sink, "\n ");
    }
    sink_printf(sink, "\t\t\t\t]\n");
    sink_printf(sink, "\t\t\t}\n");
  }
  sink_printf(sink, "\t\t}\n\t]\n}\n");

  // The eye height sits max - min above the top. For example, min 100 and max 500 give y = 900.
  const double y = 2.0 * raster->max_value - raster->min_value;
  struct view {
    double x, z, angle;
    const char* description;
  };
  // Each viewpoint stands 300 grid spacings outside one edge, centred along the other axis.
  const view views[4] = {
      {cols / 2.0 * dx, (rows + 300) * dz, -1, "From The South"},
      {cols / 2.0 * dx, -300 * dz, pi, "From The North"},
      {(cols + 300) * dx, rows / 2.0 * dz, pi / 2, "From The East"},
      {-300 * dx, rows / 2.0 * dz, 1.5 * pi, "From The West"},
  };
  for (int v = 0; v < 4; ++v) {
    sink_printf(sink, "Viewpoint {\n");
    sink_printf(sink, "\tposition %.5lf %.5lf %.5lf\n", views[v].x, y, views[v].z);
    // The first viewpoint gets no orientation, so it keeps the VRML default view direction.
    if (v > 0) sink_printf(sink, "\torientation 0 1 0 %lf\n", views[v].angle);
    sink_printf(sink, "\tdescription \"%s\"\n", views[v].description);
    sink_printf(sink, "}\n");
  }
  sink_printf(sink, "NavigationInfo {\n\tspeed 1000\n\ttype \"EXAMINE\"\n}\n");
}

int32_t raster_to_vrml(RASTER* raster, FILE_SPEC spec) {
  if (!writer_raster_ok(raster, ACCEPT_ALL)) {
    iError("VRML output not valid for this type of data");
    return ST_NOT_VALID;
  }
  // The projection question comes first, so a cancel leaves no file.
  if (iGetVrmlProjection() == -1) return ST_CANCELLED;
  // The file is opened only after the validity check and the projection question have both passed.
  OUT_FILE file;
  if (!out_file_open_spec(&file, &spec, "w")) {
    iError("Can not open the VRML output file name.");
    out_file_report_failure(&file);
    return ST_OPEN_FAILED;
  }
  OUT_SINK sink = sink_to_stream(file.stream);
  vrml_write(raster, &sink);
  return sink_finish_file(&sink, &file, "Can not write the VRML output file.");
}
