// Default (console) bodies of the setting queries: answers from the settings
// store.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "core/iface.h"

int iGetImageInterpolation(int32_t* interpolation) {
  if (interpolation) *interpolation = settings.interpolation;
  return settings.interpolation;
}

int iGetElevInterpolation(int32_t* interpolation) {
  if (interpolation) *interpolation = settings.interpolation;
  return settings.interpolation;
}

int iGetImageDepth(int32_t* depth) {
  if (depth) *depth = settings.image_output;
  return settings.image_output;
}

int iGetRpfColorTable(int32_t* table) {
  if (table) *table = settings.rpf_color_table;
  return settings.rpf_color_table;
}

int16_t iGetNullValue(void) { return settings.null_value; }
double iGetFractalDimension(void) { return settings.fractal_dimension; }
int16_t iGetAddDted(void) { return settings.add_dted; }
int16_t iGetAddEtopo5(void) { return settings.add_etopo5; }
int16_t iGetAddDbdbv(void) { return settings.add_dbdbv; }
double iGetMinResolution(void) { return settings.min_resolution; }
int iGetEnhancement(void) { return settings.enhancement; }
double iGetEnhanceStdDev(void) { return settings.enhance_stddev; }
void iGetCellPrefix(char*, int32_t) {}
int iGetVrmlProjection(void) { return settings.vrml_projection; }
int iGetPaletteUsage(void) { return settings.palette_usage; }
int iGetJpegQuality(void) { return settings.jpeg_quality; }
int iGetImageFormat(void) { return settings.output_format; }
int iGetDataFormat(void) { return settings.output_format; }

// Names of the south-west corner of a DTED cell from sw_corner_text ("lat,lon",
// degrees): "n"/"s" and |floor(lat)| in two digits, "e"/"w" and |floor(lon)|
// in three. The value printed is the absolute value of the floor: -34.5 gives
// s35. A text without a comma, or a corner off the globe (which would also
// overrun the names' few bytes), is refused with "Incomplete SW Corner Entry".
int16_t iGetSwCorner(char* lat_name, char* lon_name) {
  if (!lat_name || !lon_name) return 0;
  lat_name[0] = '\0';
  lon_name[0] = '\0';
  const char* text = settings.sw_corner_text;
  const char* comma = static_cast<const char*>(
      std::memchr(text, ',', strnlen(text, sizeof settings.sw_corner_text)));
  if (!comma) {
    iError("Incomplete SW Corner Entry");
    return 0;
  }
  char lat_text[SZ_SW_CORNER_TEXT];
  size_t lat_length = (size_t)(comma - text);
  std::memcpy(lat_text, text, lat_length);
  lat_text[lat_length] = '\0';
  double latitude = std::strtod(lat_text, nullptr);
  double longitude = std::strtod(comma + 1, nullptr);
  if (!(latitude >= -90.0 && latitude <= 90.0 && longitude >= -180.0 && longitude <= 180.0)) {
    iError("Incomplete SW Corner Entry");
    return 0;
  }
  long lon_degrees = std::labs((long)std::floor(longitude));
  long lat_degrees = std::labs((long)std::floor(latitude));
  // Within the globe the names are at most 4 characters.
  char name[32];
  std::snprintf(name, sizeof name, "%s%03ld", longitude < 0.0 ? "w" : "e", lon_degrees);
  std::memcpy(lon_name, name, std::strlen(name) + 1);
  std::snprintf(name, sizeof name, "%s%02ld", latitude < 0.0 ? "s" : "n", lat_degrees);
  std::memcpy(lat_name, name, std::strlen(name) + 1);
  return 1;
}
