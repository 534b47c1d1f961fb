// GRASS raster writer.
//
// Files of a map <m> under <base>/<location>:
//   cellhd/<m>  text: "proj:       %d", "zone:       %d", "north:      %s",
//               "south:      %s", "east:       %s", "west:       %s",
//               "cols:       %d", "rows:       %d", "e-w resol:  %s",
//               "n-s resol:  %s", "format:     %d", "compressed: %d",
//               one per line
//   colr/<m>    text: "% <lo> <hi>", then the colours:
//               RGB components and grey: "i:i:i:i" for i = 0..255;
//               elevation: "<min>:0 <max>:255" (a grey ramp over the values);
//               indexed: "i:r:g:b" for palette entry i, components / 257
//   cell/<m>    binary: rows north to south, each cols values of format + 1
//               bytes (1 for indexed, grey and RGB components, 2 for
//               elevation), the magnitude big-endian with the top bit of the
//               first byte set for a negative value (-1 is 80 01, -32767 is
//               FF FF). No row index, no compression, no null value.
#include "writers/grass.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "core/iface.h"
#include "core/outfile.h"

const char* const grass_coord_formats[3] = {"dd:mm:ss{N|S}", "ddd:mm:ss{E|W}", "dd:mm:ss"};

namespace {

const char* const kFormatName = "GRASS";
constexpr int kMapNameSize = 64;

// "%.8lf" (or "%lf") text without trailing zeros, and without the point
// when nothing remains after it.
std::string strip_zeros(std::string text) {
  if (text.find('.') == std::string::npos) return text;
  while (!text.empty() && text.back() == '0') text.pop_back();
  if (!text.empty() && text.back() == '.') text.pop_back();
  return text;
}

// The "%.<decimals>lf" text of a value ("%lf" is six decimals).
std::string fixed_text(double value, int decimals) {
  char buf[400];
  int n = std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
  if (n < 0) return std::string();
  return std::string(buf,
                     static_cast<size_t>(n) < sizeof buf ? static_cast<size_t>(n) : sizeof buf - 1);
}

bool make_dir(const std::string& path) {
  return ::mkdir(path.c_str(), 0777) == 0 || errno == EEXIST;
}

// Number of significant bytes of a magnitude (at least 1).
int significant_bytes(uint32_t magnitude) {
  int n = 1;
  while (n < 4 && (magnitude >> (8 * n)) != 0) ++n;
  return n;
}

// Writes the colour table of one map into `file`. → true, or false when
// the file could not be created or written.
bool write_colr(OUT_FILE* file, const std::string& path, const RASTER* r) {
  if (!out_file_open(file, path.c_str(), "w")) return false;
  FILE* fp = file->stream;
  switch (r->color_type) {
    case COLOR_RGB:
    case COLOR_GREY:
      std::fprintf(fp, "%% %ld %ld\n", 0L, 255L);
      for (long i = 0; i < 256; ++i) std::fprintf(fp, "%ld:%ld:%ld:%ld\n", i, i, i, i);
      break;
    case COLOR_DATA: {
      long lo = static_cast<long>(r->min_value), hi = static_cast<long>(r->max_value);
      std::fprintf(fp, "%% %ld %ld\n", lo, hi);
      std::fprintf(fp, "%ld:0 %ld:255\n", lo, hi);
      break;
    }
    default: {
      // Category i is palette index i: the colour of entry i.
      const PALETTE* pal = r->palette;
      long n = pal->ncolors > MAX_COLOR ? MAX_COLOR : pal->ncolors;
      std::fprintf(fp, "%% %ld %ld\n", 0L, n - 1);
      for (long i = 0; i < n; ++i)
        std::fprintf(fp, "%ld:%ld:%ld:%ld\n", i, static_cast<long>(pal->entries[i].r / 257),
                     static_cast<long>(pal->entries[i].g / 257),
                     static_cast<long>(pal->entries[i].b / 257));
      break;
    }
  }
  return out_file_finish(file);
}

// Writes the header file of `map` into `file`. → true, or false when the
// file could not be created or written.
bool write_cellhd(OUT_FILE* file, const char* location_path, const char* map,
                  const grass_cell_head* head) {
  std::string path = std::string(location_path) + "/cellhd/" + map;
  if (!out_file_open(file, path.c_str(), "w")) return false;
  grass_cellhd_write(file->stream, head, 1);
  return out_file_finish(file);
}

void head_of(const RASTER* r, grass_cell_head* h) {
  std::memset(h, 0, sizeof *h);
  h->format = r->color_type == COLOR_DATA ? 1 : 0;
  h->compressed = 0;
  h->rows = r->rows;
  h->cols = r->cols;
  switch (r->projection) {
    case RASTER_PROJ_GEOGRAPHIC:
    case 1:
    case 3:
      h->proj = 3;
      h->zone = 2;
      break;
    case 2:
      h->proj = 99;
      break;
    case RASTER_PROJ_UTM:
      // A UTM raster carries its zone in center_y.
      h->proj = 1;
      if (r->center_y >= 1.0 && r->center_y <= 60.0) h->zone = static_cast<int32_t>(r->center_y);
      break;
    default:
      h->proj = 0;
      break;
  }
  h->ew_res = r->pixel_width;
  h->ns_res = r->pixel_height;
  // The cell header's bounds are the grid's outer edges.
  const raster_grid grid = raster_outer_grid(r);
  h->north = grid.north;
  h->south = grid.south;
  h->east = grid.east;
  h->west = grid.west;
}

}  // namespace

void grass_split_angle(double value, int kind, int32_t* degrees, int32_t* minutes, double* seconds,
                       char* letter) {
  double x = value;
  if (kind == GRASS_EASTING) {
    while (x > 180.0) x -= 360.0;
    while (x < -180.0) x += 360.0;
  }
  char pos = kind == GRASS_NORTHING ? 'N' : kind == GRASS_EASTING ? 'E' : '\0';
  char neg = kind == GRASS_NORTHING ? 'S' : kind == GRASS_EASTING ? 'W' : '\0';
  *letter = pos;
  if (x < 0.0) {
    *letter = neg;
    x = -x;
  }
  int32_t d = 0, m = 0;
  double s = 0.0;
  if (x != 0.0) {
    d = static_cast<int32_t>(x);
    double mf = (x - d) * 60.0;
    m = mf < 0.0 ? 0 : static_cast<int32_t>(mf);
    s = (mf - m) * 60.0;
    if (s < 0.0) s = 0.0;
  }
  // Seconds to six decimals, as printed.
  s = std::strtod(fixed_text(s, 6).c_str(), nullptr);
  if (s >= 60.0) {
    s = 0.0;
    if (++m == 60) {
      m = 0;
      ++d;
    }
  }
  *degrees = d;
  *minutes = m;
  *seconds = s;
}

std::string grass_format_coord(double value, int kind, int proj) {
  if (proj != 3) return strip_zeros(fixed_text(value, 8));
  int32_t d, m;
  double s;
  char letter;
  grass_split_angle(value, kind, &d, &m, &s, &letter);
  std::string sec = strip_zeros((s >= 10.0 ? "" : "0") + fixed_text(s, 6));
  std::string let = letter ? std::string(1, letter) : std::string();
  char buf[128];
  if (sec != "00" && sec != "0")
    std::snprintf(buf, sizeof buf, "%d:%02d:%s%s", d, m, sec.c_str(), let.c_str());
  else if (m > 0)
    std::snprintf(buf, sizeof buf, "%d:%02d%s", d, m, let.c_str());
  else if (d > 0)
    std::snprintf(buf, sizeof buf, "%d%s", d, let.c_str());
  else
    std::snprintf(buf, sizeof buf, "0");
  return buf;
}

void grass_cellhd_write(FILE* fp, const grass_cell_head* h, int with_format) {
  std::fprintf(fp, "proj:       %d\n", h->proj);
  std::fprintf(fp, "zone:       %d\n", h->zone);
  std::fprintf(fp, "north:      %s\n",
               grass_format_coord(h->north, GRASS_NORTHING, h->proj).c_str());
  std::fprintf(fp, "south:      %s\n",
               grass_format_coord(h->south, GRASS_NORTHING, h->proj).c_str());
  std::fprintf(fp, "east:       %s\n", grass_format_coord(h->east, GRASS_EASTING, h->proj).c_str());
  std::fprintf(fp, "west:       %s\n", grass_format_coord(h->west, GRASS_EASTING, h->proj).c_str());
  std::fprintf(fp, "cols:       %d\n", h->cols);
  std::fprintf(fp, "rows:       %d\n", h->rows);
  std::fprintf(fp, "e-w resol:  %s\n",
               grass_format_coord(h->ew_res, GRASS_RESOLUTION, h->proj).c_str());
  std::fprintf(fp, "n-s resol:  %s\n",
               grass_format_coord(h->ns_res, GRASS_RESOLUTION, h->proj).c_str());
  if (with_format) {
    std::fprintf(fp, "format:     %d\n", h->format);
    std::fprintf(fp, "compressed: %d\n", h->compressed);
  }
}

int grass_cellhd_create(const char* location_path, const char* map, const grass_cell_head* head) {
  OUT_FILE file;
  if (!write_cellhd(&file, location_path, map, head)) {
    iError("Unable to create header file for [%s]", map);
    out_file_report_failure(&file);
    return -1;
  }
  return 0;
}

int grass_put_data(FILE* fp, const int32_t* values, int32_t row, int32_t first_col, int32_t count,
                   int mode, int32_t rows, int32_t cols, int32_t* width, int64_t* row_addresses) {
  if (row < 0 || row >= rows || count < 1 || first_col < 0) return 0;
  if (*width < 1 || *width > 4) {
    iError("unable to write row %d", row);
    return -1;
  }
  if (mode == GRASS_MODE_FIXED) {
    long offset = (static_cast<long>(first_col) + static_cast<long>(row) * cols) * *width;
    if (std::fseek(fp, offset, SEEK_SET) != 0) {
      iError("unable to write row %d", row);
      return -1;
    }
  } else if (mode == GRASS_MODE_COMPRESSED && row_addresses) {
    row_addresses[row] = std::ftell(fp);
  }

  size_t slots = static_cast<size_t>(cols > count ? cols : count);
  uint8_t* work = static_cast<uint8_t*>(std::malloc(slots * 5 + 1));
  if (!work) {
    iError("Error allocating work_buf in grass_put_data");
    return -1;
  }
  uint8_t* packed = static_cast<uint8_t*>(std::malloc(slots * 5 + 1));
  if (!packed) {
    iError("Error allocating compressed_buf in grass_put_data");
    std::free(work);
    return -1;
  }

  // Encode: mode 2 works on 4-byte values and cuts them afterwards.
  int w = mode == GRASS_MODE_COMPRESSED ? 4 : *width;
  int n = 1;
  for (int32_t i = 0; i < count; ++i) {
    int32_t v = values[i];
    uint32_t magnitude = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
    uint8_t* q = work + static_cast<size_t>(i) * static_cast<size_t>(w);
    for (int k = 0; k < w; ++k) q[k] = static_cast<uint8_t>(magnitude >> (8 * (w - 1 - k)));
    int sig = significant_bytes(magnitude);
    if (v < 0) {
      q[0] |= 0x80;
      sig = 4;
    }
    if (sig > n) n = sig;
  }

  size_t out_len;
  const uint8_t* out;
  if (mode != GRASS_MODE_COMPRESSED) {
    out = work;
    out_len = static_cast<size_t>(count) * static_cast<size_t>(w);
  } else {
    if (n > *width) *width = n;
    // Cut every value to its last n bytes.
    for (int32_t i = 0; i < count; ++i)
      std::memmove(work + static_cast<size_t>(i) * n, work + static_cast<size_t>(i) * 4 + (4 - n),
                   static_cast<size_t>(n));
    size_t plain = static_cast<size_t>(cols) * static_cast<size_t>(n);
    size_t len = 1;
    packed[0] = static_cast<uint8_t>(n);
    bool runs = true;
    for (int32_t i = 0; i < count && runs;) {
      const uint8_t* v = work + static_cast<size_t>(i) * n;
      int32_t run = 1;
      while (i + run < count && run < 255 &&
             std::memcmp(v, work + static_cast<size_t>(i + run) * n, static_cast<size_t>(n)) == 0)
        ++run;
      if (len - 1 + 1 + static_cast<size_t>(n) >= plain) {
        runs = false;
        break;
      }
      packed[len++] = static_cast<uint8_t>(run);
      std::memcpy(packed + len, v, static_cast<size_t>(n));
      len += static_cast<size_t>(n);
      i += run;
    }
    if (!runs) {
      packed[0] = static_cast<uint8_t>(n);
      std::memcpy(packed + 1, work, static_cast<size_t>(count) * n);
      len = 1 + static_cast<size_t>(count) * n;
    }
    out = packed;
    out_len = len;
  }

  bool ok = std::fwrite(out, 1, out_len, fp) == out_len;
  std::free(work);
  std::free(packed);
  if (!ok) {
    iError("unable to write row %d", row);
    return -1;
  }
  return 1;
}

int grass_put_row(FILE* fp, const int32_t* values, int32_t row, int mode, int32_t rows,
                  int32_t cols, int32_t width, int64_t* row_addresses) {
  int32_t w = width;
  return grass_put_data(fp, values, row, 0, cols, mode, rows, cols, &w, row_addresses) < 0 ? -1 : 1;
}

namespace {

// Whether the writer can hold the raster: pixels, a size, and the bits of
// its colour type (8 indexed with a palette, 8 grey, 24 RGB, 16 elevation).
bool grass_raster_valid(const RASTER* r) {
  bool valid = r && r->data_matrix && r->rows > 0 && r->cols > 0;
  if (valid) {
    switch (r->color_type) {
      case COLOR_INDIRECT:
        valid = r->bits == 8 && r->palette && r->palette->ncolors > 0;
        break;
      case COLOR_GREY:
        valid = r->bits == 8;
        break;
      case COLOR_RGB:
        valid = r->bits == 24;
        break;
      case COLOR_DATA:
        valid = r->bits == 16;
        break;
      default:
        valid = false;
        break;
    }
  }
  return valid;
}

// The location folder (the FILE_SPEC's directory joined with its name) and the
// map name (the FILE_SPEC's type, as the front end's cell prefix leaves it).
// → 0, or ST_OPEN_FAILED after the message, the outputs untouched.
int32_t grass_place(const FILE_SPEC& spec, std::string* loc_path, std::string* map_name) {
  char base[SZ_DIRECTORY];
  if (!iDirToStr(&spec.dir, base, sizeof base)) {
    iError("Failed to convert the GRASS Raster file_spec to a path name.");
    return ST_OPEN_FAILED;
  }
  std::string location(spec.name, strnlen(spec.name, sizeof spec.name));
  char map[kMapNameSize] = {};
  std::strncpy(map, spec.type, strnlen(spec.type, sizeof spec.type));
  iGetCellPrefix(map, kMapNameSize);
  map[kMapNameSize - 1] = '\0';
  if (location.empty() || map[0] == '\0') {
    iError("Can not open the %s output file name.", kFormatName);
    return ST_OPEN_FAILED;
  }
  *loc_path = std::string(base) + "/" + location;
  *map_name = map;
  return 0;
}

// Makes the location folder and its cell, cellhd and colr folders; one
// that exists already is fine, and a failure shows at the first file.
void make_location_dirs(const std::string& loc_path) {
  make_dir(loc_path);
  for (const char* sub : {"cell", "cellhd", "colr"}) make_dir(loc_path + "/" + sub);
}

// The maps of the export: one per RGB component (suffixes _red, _grn,
// _blu), else the map itself.
std::vector<std::string> map_names(const RASTER* r, const std::string& map) {
  std::vector<std::string> maps;
  if (r->color_type == COLOR_RGB)
    for (const char* suffix : {"_red", "_grn", "_blu"}) maps.push_back(map + suffix);
  else
    maps.push_back(map);
  return maps;
}

// Every file of one export, taken back when the export fails.
struct grass_files {
  std::vector<std::unique_ptr<OUT_FILE>> written;

  // A new file record, kept with the others.
  OUT_FILE* add() {
    written.push_back(std::unique_ptr<OUT_FILE>(new OUT_FILE));
    return written.back().get();
  }
  // Discards every file written so far. → `status`.
  int32_t fail(int32_t status) {
    for (auto& f : written) out_file_discard(f.get());
    return status;
  }
};

// Writes the colour table of each map. → 0, or ST_OPEN_FAILED after the
// message (the caller discards the files).
int32_t write_colr_files(grass_files* files, const std::string& loc_path,
                         const std::vector<std::string>& maps, const RASTER* r) {
  for (const std::string& m : maps) {
    std::string path = loc_path + "/colr/" + m;
    if (!write_colr(files->add(), path, r)) {
      iError("Unable to create color file for [%s]",
             r->color_type == COLOR_RGB ? path.c_str() : m.c_str());
      out_file_report_failure(files->written.back().get());
      return ST_OPEN_FAILED;
    }
  }
  return 0;
}

// Writes the header file of each map. → 0, or ST_WRITE_FAILED after the
// message (the caller discards the files).
int32_t write_cellhd_files(grass_files* files, const std::string& loc_path,
                           const std::vector<std::string>& maps, const grass_cell_head& head) {
  for (const std::string& m : maps) {
    if (!write_cellhd(files->add(), loc_path.c_str(), m.c_str(), &head)) {
      iError("Unable to create header file for [%s]", m.c_str());
      out_file_report_failure(files->written.back().get());
      return ST_WRITE_FAILED;
    }
  }
  return 0;
}

// Opens the cell file of each map into `cells`, in the order of `maps`.
// → 0, or ST_OPEN_FAILED after the message (the caller discards the files).
int32_t open_cell_files(grass_files* files, const std::string& loc_path,
                        const std::vector<std::string>& maps, std::vector<OUT_FILE*>* cells) {
  for (const std::string& m : maps) {
    std::string path = loc_path + "/cell/" + m;
    OUT_FILE* f = files->add();
    if (!out_file_open(f, path.c_str(), maps.size() > 1 ? "w+b" : "wb")) {
      iError("Unable to open the output file %s", path.c_str());
      out_file_report_failure(f);
      return ST_OPEN_FAILED;
    }
    cells->push_back(f);
  }
  return 0;
}

// Writes the rows of the raster, north row first, into the open cell
// files: values of `width` bytes, one file per RGB component. → 0, or
// ST_WRITE_FAILED after the message (the caller discards the files).
int32_t write_cell_rows(const RASTER* r, const std::vector<OUT_FILE*>& cells, int32_t width) {
  size_t cols = static_cast<size_t>(r->cols);
  std::vector<int32_t> row_values(cols * cells.size());
  for (int32_t j = 0; j < r->rows; ++j) {
    size_t stored = static_cast<size_t>(r->rows - 1 - j);
    const uint8_t* src = r->data_matrix + stored * cols * static_cast<size_t>(r->bits / 8);
    for (size_t c = 0; c < cols; ++c) {
      if (r->color_type == COLOR_DATA) {
        int16_t v;
        std::memcpy(&v, src + 2 * c, 2);
        row_values[c] = v;
      } else if (r->color_type == COLOR_RGB) {
        for (size_t k = 0; k < 3; ++k) row_values[k * cols + c] = src[3 * c + k];
      } else {
        row_values[c] = src[c];
      }
    }
    for (size_t k = 0; k < cells.size(); ++k) {
      if (grass_put_row(cells[k]->stream, &row_values[k * cols], j, GRASS_MODE_PLAIN, r->rows,
                        r->cols, width, nullptr) < 0)
        return ST_WRITE_FAILED;
    }
  }
  return 0;
}

// Finishes every cell file, also after one fails. → whether all were
// finished.
bool finish_cell_files(const std::vector<OUT_FILE*>& cells) {
  bool ok = true;
  for (OUT_FILE* f : cells)
    if (!out_file_finish(f)) ok = false;
  return ok;
}

}  // namespace

int32_t raster_to_grass(RASTER* raster, FILE_SPEC spec) {
  const RASTER* r = raster;
  if (!grass_raster_valid(r)) {
    iError("%s output not valid for this type of data", kFormatName);
    return ST_NOT_VALID;
  }
  std::string loc_path, map;
  int32_t status = grass_place(spec, &loc_path, &map);
  if (status != 0) return status;
  make_location_dirs(loc_path);
  const std::vector<std::string> maps = map_names(r, map);

  grass_files files;
  status = write_colr_files(&files, loc_path, maps, r);
  if (status != 0) return files.fail(status);
  grass_cell_head head;
  head_of(r, &head);
  status = write_cellhd_files(&files, loc_path, maps, head);
  if (status != 0) return files.fail(status);
  std::vector<OUT_FILE*> cells;
  status = open_cell_files(&files, loc_path, maps, &cells);
  if (status != 0) return files.fail(status);
  status = write_cell_rows(r, cells, head.format + 1);
  if (status != 0) return files.fail(status);
  if (!finish_cell_files(cells)) {
    iError("Unable to write the %s output files.", kFormatName);
    return files.fail(ST_WRITE_FAILED);
  }
  return 0;
}
