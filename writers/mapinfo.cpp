// MapInfo table output and the text-file-plus-TIFF step shared with the
// ArcView world file.
//
// Table file, line by line (%c a double quote):
//   "!table"  "!version 300"  "!charset WindowsLatin1"  ""  "Definition Table"
//   "  File "<tiff name>""  "  Type "RASTER""
//   four control points "  (x,y) (pixel,line) Label "Pt n"" at the pixel
//   positions (0,0), (cols-1,0), (cols-1,rows-1), (0,rows-1)
//   UTM:        "  CoordSys Earth Projection 8, <datum>, "m", <central
//               meridian>, 0, 0.9996, 500000, <false northing>"  "  Units "m""
//   geographic: "  CoordSys Earth Projection 1, 0"  "  Units "degree""
//
// Pixel positions count from the outer corner of the first pixel, so the
// ground position of pixel position (p, l) is (west + p * pixel_width,
// north - l * pixel_height) of the grid's outer edges (raster_outer_grid):
// the same grid as the GeoTIFF tiepoint with PixelIsArea. Coordinates carry twelve decimals so that
// a reader's fitted origin matches the GeoTIFF's to far below a millimetre or 1e-9 degrees.
#include "writers/mapinfo.h"

#include <strings.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/iface.h"
#include "core/outfile.h"
#include "writers/tiff.h"

namespace {

// MapInfo datum numbers of the RASTER datums 1..4.
const int kMapInfoDatum[] = {0, 104, 103, 62, 28};

__attribute__((format(printf, 2, 3))) void append_format(std::string* out, const char* format,
                                                         ...) {
  char line[512];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  if (n > 0) out->append(line, static_cast<size_t>(n) < sizeof line ? n : sizeof line - 1);
}

}  // namespace

bool side_file_names(const char* chosen, const char* ext, std::string* text_name,
                     std::string* tiff_name) {
  const std::string name = chosen;
  // The extension is the text after the last dot; dots that start the name
  // make a hidden name, not an extension (".TIF" has none, as GDAL reads it).
  const size_t stem_start = name.find_first_not_of('.');
  const size_t dot = name.rfind('.');
  const bool has_ext =
      stem_start != std::string::npos && dot != std::string::npos && dot > stem_start;
  const std::string stem = has_ext ? name.substr(0, dot) : name;
  const std::string given_ext = has_ext ? name.substr(dot + 1) : "";
  std::string text, tiff;
  if (!has_ext) {
    text = stem + "." + ext;
    tiff = stem + ".tif";
  } else if (strcasecmp(given_ext.c_str(), "tif") == 0 ||
             strcasecmp(given_ext.c_str(), "tiff") == 0) {
    // The chosen name is the image's: the text file takes its own extension
    // rather than the image's name ("area.TIF" gives "area.tfw", "area.tiff"
    // "area.tab").
    text = stem + "." + ext;
    tiff = name;
  } else {
    text = name;
    tiff = stem + ".tif";
  }
  if (text.size() >= SZ_FILE_NAME || tiff.size() >= SZ_FILE_NAME) return false;
  *text_name = text;
  *tiff_name = tiff;
  return true;
}

int32_t write_with_side_file(RASTER* raster, FILE_SPEC spec, const char* format,
                             const std::string& text_name, const std::string& tiff_name,
                             const std::string& text) {
  // Enter the output directory and keep it as an absolute text: a relative
  // one would no longer name it once it is current.
  if (!iSetDir(&spec.dir) || !iGetDir(&spec.dir)) {
    iError("Can not open the %s output file name.", format);
    return ST_OPEN_FAILED;
  }
  OUT_FILE text_file;
  if (!out_file_open(&text_file, text_name.c_str(), "w")) {
    iError("Can not open the %s output file name.", format);
    out_file_report_failure(&text_file);
    return ST_OPEN_FAILED;
  }
  int error = 0;
  if (std::fwrite(text.data(), 1, text.size(), text_file.stream) != text.size()) error = errno;
  if (error != 0) {
    out_file_discard(&text_file);
  } else if (!out_file_finish(&text_file)) {
    error = errno;
  }
  if (error != 0) {
    iError("Error writing the %s output file \"%s\": %s", format, text_name.c_str(),
           std::strerror(error));
    return ST_WRITE_FAILED;
  }

  std::snprintf(spec.type, sizeof spec.type, "%s", "tif");
  std::snprintf(spec.name, sizeof spec.name, "%s", tiff_name.c_str());
  const int32_t status = raster_to_tiff(raster, spec);
  // A table without its image registers nothing: remove it too.
  if (status != 0) out_file_discard(&text_file);
  return status;
}

int32_t raster_to_mapinfo(RASTER* raster, FILE_SPEC spec) {
  const bool utm = raster != nullptr && raster->projection == RASTER_PROJ_UTM;
  const int zone = utm && raster->center_y >= 1.0 && raster->center_y < 61.0
                       ? static_cast<int>(raster->center_y)
                       : 0;
  if (tiff_check_raster(raster) != 0 || (utm && zone == 0) || !raster_has_map_grid(raster)) {
    iError("Map Info output not valid for this type of data");
    return ST_NOT_VALID;
  }
  std::string text_name, tiff_name;
  if (!side_file_names(spec.name, "tab", &text_name, &tiff_name)) {
    iError("Can not open the Map Info output file name.");
    return ST_OPEN_FAILED;
  }

  const raster_grid grid = raster_outer_grid(raster);
  const double west = grid.west;
  const double north = grid.north;
  const int32_t last_col = raster->cols - 1;
  const int32_t last_row = raster->rows - 1;
  const double east = west + last_col * raster->pixel_width;
  const double south = north - last_row * raster->pixel_height;

  std::string text = "!table\n!version 300\n!charset WindowsLatin1\n\nDefinition Table\n";
  append_format(&text, "  File \"%s\"\n", tiff_name.c_str());
  text += "  Type \"RASTER\"\n";
  append_format(&text, "  (%.12f,%.12f) (0,0) Label \"Pt 1\",\n", west, north);
  append_format(&text, "  (%.12f,%.12f) (%d,0) Label \"Pt 2\", \n", east, north, last_col);
  append_format(&text, "  (%.12f,%.12f) (%d,%d) Label \"Pt 3\", \n", east, south, last_col,
                last_row);
  append_format(&text, "  (%.12f,%.12f) (0,%d) Label \"Pt 4\" \n", west, south, last_row);
  if (utm) {
    const int datum = raster->datum >= RASTER_DATUM_WGS84 && raster->datum <= RASTER_DATUM_ED50
                          ? kMapInfoDatum[raster->datum]
                          : 0;
    // The southern hemisphere counts northings from 10,000 km south of the
    // equator.
    const long false_northing = raster->center_x < 0 ? 10000000L : 0L;
    append_format(&text, "  CoordSys Earth Projection 8, %d, \"m\", %d, 0, 0.9996, 500000, %ld\n",
                  datum, zone * 6 - 183, false_northing);
    text += "  Units \"m\"\n";
  } else if (raster->projection == RASTER_PROJ_GEOGRAPHIC) {
    text += "  CoordSys Earth Projection 1, 0\n";
    text += "  Units \"degree\"\n";
  }
  return write_with_side_file(raster, spec, "Map Info", text_name, tiff_name, text);
}
