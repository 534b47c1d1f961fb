// Windowed bodies of the setting queries: each asks the user every time,
// with a question box, a list or a text prompt, and turns the answer into
// the value the library expects; a cancelled question answers the value
// the calling import tests to stop. A question box the user cancels
// (Escape, the close box), and a prompt or list whose cancel stops the
// import, cancel the import itself (gui_messages_cancelled): nothing more
// is asked and the library stops at its next check, so the value answered
// then (the first button's) is never used for an output.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "core/iface.h"
#include "core/list.h"
#include "gui/gui.h"

namespace {

constexpr size_t SZ_PROMPT = 128;

// ---- list questions ----

template <class Value>
struct list_row {
  const char* text;
  Value value;
};

// Asks `title` with the rows of `table` in a fresh list of `choice`; the
// chosen row's value, or `cancelled` when the list dialog answered 0.
template <class Value, size_t N>
Value ask_list(list_choice* choice, const char* title, const list_row<Value> (&table)[N],
               Value cancelled) {
  std::snprintf(choice->title, sizeof choice->title, "%s", title);
  choice->index = 0;
  choice->rows = text_list_new();
  if (!choice->rows) return cancelled;
  for (const list_row<Value>& row : table)
    if (!text_list_add(choice->rows, 0, row.text, 0)) break;
  int16_t answer = gui_list_select(choice);
  // The dialog frees the rows; a caller that outlived a failed dialog does.
  text_list_free(choice->rows);
  choice->rows = nullptr;
  if (answer != 1 || choice->stop == 1 || choice->index < 0 ||
      static_cast<size_t>(choice->index) >= N)
    return cancelled;
  return table[choice->index].value;
}

const list_row<int> palette_rows[] = {
    {"Both Color and Grays", 0}, {"Colors Only         ", 1}, {"Grays Only          ", 2}};
const list_row<int> enhancement_rows[] = {{"None                      ", 0},
                                          {"Previous Enhancment       ", 1},
                                          {"Linear Stretch            ", 2},
                                          {"Standard Deviation Stretch", 3},
                                          {"Histogram Equalize        ", 4}};
const list_row<int> vrml_rows[] = {
    {"Geographics     ", 0}, {"UTM             ", 1}, {"USR             ", 2}};
const list_row<double> resolution_rows[] = {
    {"5.0 minute", 5.0}, {"2.0 minute", 2.0}, {"1.0 minute", 1.0}, {"0.5 minute", 0.5}};
const list_row<int> image_format_rows[] = {
    {"VANU raster          ", 0},  {"ERDAS LAN Format     ", 2},  {"TIFF Format          ", 3},
    {"GeoTIFF Format       ", 4},  {"BMP Format           ", 7},  {"Map Info Format      ", 12},
    {"PNG Format           ", 14}, {"ArcView Raster Format", 15}, {"JPEG Format          ", 17},
    {"SGI RGB Format       ", 23}};
const list_row<int> data_format_rows[] = {
    {"VANU raster               ", 0},  {"ERDAS LAN Format          ", 2},
    {"Vista Format              ", 11}, {"VRML Format               ", 16},
    {"ARC/INFO ASCII Grid format", 18}, {"ARC/INFO Float Grid format", 19},
    {"DEM Format                ", 21}};

// Format code that tells the output step the user chose none.
constexpr int kNoFormat = 24;

// ---- text prompts ----

// Reads a whole number as "%ld" reads it; false when the text holds none.
bool read_long(const char* text, long* value) { return std::sscanf(text, "%ld", value) == 1; }

// Reads a finite number as "%lf" reads it; false when the text holds none
// (or holds "nan" or "inf").
bool read_double(const char* text, double* value) {
  return std::sscanf(text, "%lf", value) == 1 && std::isfinite(*value);
}

// A corner typed as two numbers, latitude then longitude, apart by a comma
// ("34,12", "34, 12") or by blanks ("34 12"), and nothing else.
bool read_corner(const char* text, double* latitude, double* longitude) {
  char* end = nullptr;
  const double lat = std::strtod(text, &end);
  if (end == text) return false;
  const char* at = end;
  while (*at == ' ' || *at == '\t') ++at;
  const bool comma = *at == ',';
  if (comma) ++at;
  if (!comma && at == end) return false;  // "34-12": no separator
  const double lon = std::strtod(at, &end);
  if (end == at) return false;
  while (*end == ' ' || *end == '\t') ++end;
  if (*end != '\0' || !std::isfinite(lat) || !std::isfinite(lon)) return false;
  *latitude = lat;
  *longitude = lon;
  return true;
}

void set_text(char (&buffer)[SZ_PROMPT], const char* text) {
  std::snprintf(buffer, sizeof buffer, "%s", text);
}

}  // namespace

// ---- questions with buttons ----

int iGetImageInterpolation(int32_t* interpolation) {
  int value = gui_import_ask("Nearest", "Bilinear", nullptr, "What interpolation method") == 1 ? 1 : 0;
  if (interpolation) *interpolation = value;
  return value;
}

int iGetElevInterpolation(int32_t* interpolation) {
  int value = gui_import_ask("Bilinear", "Fractal", nullptr, "What interpolation method") == 1 ? 3 : 1;
  if (interpolation) *interpolation = value;
  return value;
}

int iGetImageDepth(int32_t* depth) {
  int value = gui_import_ask("8 bit", "24 bit", nullptr, "What output type?") == 1 ? 0 : 1;
  if (depth) *depth = value;
  return value;
}

int iGetRpfColorTable(int32_t* table) {
  int answer = gui_import_ask("216", "32", "16", "Which color table");
  int value = answer >= 0 && answer <= 2 ? answer : 0;
  if (table) *table = value;
  return value;
}

int16_t iGetAddDted(void) {
  return gui_import_ask("Yes", "No", nullptr, "Add DTED for land") == 0 ? 1 : 0;
}

int16_t iGetAddEtopo5(void) {
  return gui_import_ask("Yes", "No", nullptr, "Add ETOPO5 for land") == 0 ? 1 : 0;
}

// The windowed program never fills the sea of a DTED import from DBDBV.
int16_t iGetAddDbdbv(void) { return 0; }

// ---- list questions ----

int iGetPaletteUsage(void) {
  static list_choice choice;
  return ask_list(&choice, "Palette Usage Selection", palette_rows, -1);
}

int iGetEnhancement(void) {
  static list_choice choice;
  return ask_list(&choice, "Gray Scale Enhancement Selection", enhancement_rows, 5);
}

int iGetVrmlProjection(void) {
  static list_choice choice;
  return ask_list(&choice, "VRML Output Selection", vrml_rows, -1);
}

// A cancel stops the DBDBV import.
double iGetMinResolution(void) {
  static list_choice choice;
  const double minutes = ask_list(&choice, "Minimum Resolution to Use", resolution_rows, -1.0);
  if (minutes < 0) gui_messages_cancelled();
  return minutes;
}

int iGetImageFormat(void) {
  static list_choice choice;
  return ask_list(&choice, "Image Output Format Selection", image_format_rows, kNoFormat);
}

int iGetDataFormat(void) {
  static list_choice choice;
  return ask_list(&choice, "Data Output Format Selection", data_format_rows, kNoFormat);
}

// ---- text prompts ----

// A number outside the 16 bits of a sample is refused rather than cut to
// its low 16 bits, which would silently give another null value.
int16_t iGetNullValue(void) {
  char buffer[SZ_PROMPT];
  for (;;) {
    set_text(buffer, "-32767");
    if (!iStringPrompt("Enter number for 'NO DATA' elevation value", buffer, sizeof buffer)) {
      gui_messages_cancelled();  // the DTED import stops
      return 32767;
    }
    long value;
    if (!read_long(buffer, &value)) {
      iNote("'NO DATA' elevation value must be numeric");
    } else if (value < INT16_MIN || value > INT16_MAX) {
      iNote("'NO DATA' elevation value must be between -32768 and 32767");
    } else {
      return static_cast<int16_t>(value);
    }
  }
}

double iGetFractalDimension(void) {
  char buffer[SZ_PROMPT];
  set_text(buffer, "2.2");
  for (;;) {
    if (!iStringPrompt("Enter Fractal Dimension (2.0 to 3.0).", buffer, sizeof buffer)) {
      gui_messages_cancelled();  // the fractal import stops
      return 0.0;
    }
    double value;
    if (read_double(buffer, &value) && value >= 2.0 && value <= 3.0) return value;
    iNote("Fractal Dimension must be >= 2.0 and <= 3.0");  // asked again with the entry
  }
}

double iGetEnhanceStdDev(void) {
  char buffer[SZ_PROMPT];
  for (;;) {
    set_text(buffer, "2.0");
    if (!iStringPrompt("Enter number of standard deviations to use", buffer, sizeof buffer))
      return 2.0;
    double value;
    if (!read_double(buffer, &value))
      iNote("Number of standard deviations must be numeric");
    else if (value <= 0.0)
      iNote("Number of standard deviations must be positive");
    else
      return value;
  }
}

int iGetJpegQuality(void) {
  char buffer[SZ_PROMPT];
  for (;;) {
    set_text(buffer, "100");
    if (!iStringPrompt("Enter the JPEG Quality Factor (1-100)", buffer, sizeof buffer)) return 100;
    long value;
    if (!read_long(buffer, &value))
      iNote("JPEG quality value must be numeric");
    else if (value < 1 || value > 100)
      iNote("JPEG quality value must be between 1 and 100");
    else
      return static_cast<int>(value);
  }
}

void iGetCellPrefix(char* buffer, int32_t length) {
  if (!buffer || length <= 0) return;
  if (!iStringPrompt("Enter cell name prefix", buffer, length)) buffer[0] = '\0';
}

namespace {
// The entry of the south-west corner prompt, kept between calls: each
// prompt starts with the last one.
char sw_corner_entry[SZ_PROMPT] = "";
}  // namespace

void queries_run_reset(void) { sw_corner_entry[0] = '\0'; }

int16_t iGetSwCorner(char* lat_name, char* lon_name) {
  char(&entry)[SZ_PROMPT] = sw_corner_entry;
  if (!lat_name || !lon_name) return 0;
  lat_name[0] = '\0';
  lon_name[0] = '\0';
  for (;;) {
    if (!iStringPrompt("Enter browse file SW Corner (Lat, Lon)", entry, sizeof entry)) return 0;
    double latitude = 0, longitude = 0;
    // A corner off the globe names no cell (and its names would not fit).
    if (!read_corner(entry, &latitude, &longitude) || latitude < -90.0 || latitude > 90.0 ||
        longitude < -180.0 || longitude > 180.0) {
      iError("Incomplete entry try again");
      continue;
    }
    long lat_degrees = static_cast<long>(std::floor(latitude));
    long lon_degrees = static_cast<long>(std::floor(longitude));
    // Within the globe the names are at most 4 characters.
    char name[32];
    std::snprintf(name, sizeof name, "%s%02ld", latitude < 0.0 ? "s" : "n", std::labs(lat_degrees));
    std::memcpy(lat_name, name, std::strlen(name) + 1);
    std::snprintf(name, sizeof name, "%s%03ld", longitude < 0.0 ? "w" : "e",
                  std::labs(lon_degrees));
    std::memcpy(lon_name, name, std::strlen(name) + 1);
    return 1;
  }
}
