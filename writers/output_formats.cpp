// The output format table and the writer dispatch shared by the output steps.
#include "writers/output_formats.h"

#include <limits.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/iface.h"
#include "core/outfile.h"
#include "writers/arcgrid.h"
#include "writers/mapinfo.h"
#include "writers/out_sink.h"
#include "writers/shape3d.h"
#include "writers/usgs_dem.h"
#include "writers/writers.h"

// One line per carried code, in code order.  A writer that is not part of
// the build yet is a nullptr with its name in a comment; when the writer
// lands, its line alone changes: "nullptr /* raster_to_png */" becomes
// "raster_to_png".  The output step reports such a code as not available and
// the save fails.  OUT_NONE codes (GRASS, AVARK, HDF, ERDAS Imagine) have no
// writer at all: nothing is written for them.
//
// code, label, type, default name, prompt, kind, write, write_ext, write_flag, flag
// clang-format off
const output_format_entry output_formats[OUTPUT_FORMAT_COUNT] = {
    {0, "VANU raster", nullptr, "default.%s", "Save vanu raster as", OUT_VANU, nullptr, nullptr, nullptr, 0},
    {1, "Sun Raster", "srs", "default.srs", "Save sun raster as", OUT_PLAIN, raster_to_sun, nullptr, nullptr, 0},
    {2, "ERDAS LAN", "lan", "default.lan", "Save lan file as", OUT_PLAIN, raster_to_lan, nullptr, nullptr, 0},
    {3, "TIFF", "tif", "default.tif", "Save tiff file as", OUT_PLAIN, raster_to_tiff, nullptr, nullptr, 0},
    {4, "GeoTIFF", "tif", "default.tif", "Save geotiff file as", OUT_PLAIN, raster_to_geotiff, nullptr, nullptr, 0},
    {5, "GRASS", nullptr, nullptr, nullptr, OUT_NONE, nullptr, nullptr, nullptr, 0},
    {6, "PNM", "pnm", "default.pnm", "Save PNM file as", OUT_PLAIN, raster_to_pnm, nullptr, nullptr, 0},
    {7, "BMP", "bmp", "default.bmp", "Save BMP file as", OUT_PLAIN, raster_to_bmp, nullptr, nullptr, 0},
    {8, "ARC/INFO 5.0 Lattice", "lat", "default.lat", "Save LATTICE 5.0 file as", OUT_PLAIN, raster_to_lattice, nullptr, nullptr, 0},
    {9, "AVARK", "dem", "default.dem", "Save Vista file as", OUT_NONE, nullptr, nullptr, nullptr, 0},
    {10, "HDF", nullptr, nullptr, nullptr, OUT_NONE, nullptr, nullptr, nullptr, 0},
    {11, "Vista Pro", "dem", "default.dem", "Save Vista file as", OUT_PLAIN, raster_to_vista, nullptr, nullptr, 0},
    {12, "Map Info", "tab", "default.tab", "Save Map Info files as", OUT_PLAIN, raster_to_mapinfo, nullptr, nullptr, 0},
    {13, "ERDAS Imagine", nullptr, nullptr, nullptr, OUT_NONE, nullptr, nullptr, nullptr, 0},
    {14, "PNG", "png", "default.png", "Save PNG file as", OUT_PLAIN, raster_to_png, nullptr, nullptr, 0},
    {15, "ArcView Raster", "tfw", "default.tfw", "Save ArcView Raster file as", OUT_PLAIN, raster_to_tfw, nullptr, nullptr, 0},
    {16, "VRML", "wrl", "default.wrl", "Save VRML file as", OUT_PLAIN, raster_to_vrml, nullptr, nullptr, 0},
    {17, "JPEG", "jpg", "default.jpg", "Save JPEG file as", OUT_WITH_EXT, nullptr, raster_to_jpeg, nullptr, 0},
    {18, "ARC/INFO ASCII Grid", "fil", "default.fil", "Save ARC/INFO ASCII Grid file as", OUT_WITH_FLAG, nullptr, nullptr, raster_to_arcgrid, 0},
    {19, "ARC/INFO Float Grid", "fil", "default.fil", "Save ARC/INFO Float Grid file as", OUT_WITH_FLAG, nullptr, nullptr, raster_to_arcgrid, 1},
    {20, "DXF Mesh", "dxf", "default.dxf", "Save DXF Mesh file as", OUT_PLAIN, raster_to_dxf, nullptr, nullptr, 0},
    {21, "DEM", "dem", "default.dem", "Save DEM file as", OUT_PLAIN, raster_to_dem, nullptr, nullptr, 0},
    {22, "3D Shapefile", "shp", "default.shp", "Save Shapefile file as", OUT_PLAIN, raster_to_shape3d, nullptr, nullptr, 0},
    {23, "SGI RGB", "rgb", "default.rgb", "Save RGB file as", OUT_PLAIN, raster_to_sgi, nullptr, nullptr, 0},
};

// What each format can hold, in code order, for the checks made before an
// import runs: the name of its writer's refusal when it holds elevation data
// only (null: images too), and its largest size, as the writer checks it,
// with that limit in words (null: any size the import can make).
struct format_reach {
  const char* data_only;
  bool (*holds)(int64_t cols, int64_t rows);
  const char* limit;
};

const format_reach kReach[OUTPUT_FORMAT_COUNT] = {
    {nullptr, nullptr, nullptr},                                            // VANU raster
    {nullptr, sun_holds, "2 GiB of pixels (3 bytes a pixel)"},             // Sun Raster
    {nullptr, nullptr, nullptr},                                            // ERDAS LAN
    {nullptr, nullptr, nullptr},                                            // TIFF
    {nullptr, nullptr, nullptr},                                            // GeoTIFF
    {nullptr, nullptr, nullptr},                                            // GRASS
    {nullptr, nullptr, nullptr},                                            // PNM
    {nullptr, bmp_holds, "a 4 GiB file (3 bytes a pixel)"},                // BMP
    {"LATTICE", lattice_holds, "a 4 GiB file (4 bytes a sample)"},         // Lattice
    {nullptr, nullptr, nullptr},                                            // AVARK
    {nullptr, nullptr, nullptr},                                            // HDF
    {"Vista", vista_holds, "2147483135 samples a side"},                   // Vista Pro
    {nullptr, nullptr, nullptr},                                            // Map Info
    {nullptr, nullptr, nullptr},                                            // ERDAS Imagine
    {nullptr, png_holds, "1000000 pixels a side"},                         // PNG
    {nullptr, nullptr, nullptr},                                            // ArcView
    {nullptr, nullptr, nullptr},                                            // VRML
    {nullptr, jpeg_holds, "65500 pixels a side"},                          // JPEG
    {"ARC/Info Grid", nullptr, nullptr},                                    // ASCII grid
    {"ARC/Info Grid", nullptr, nullptr},                                    // float grid
    {"DXF", nullptr, nullptr},                                              // DXF Mesh
    {"DEM", nullptr, nullptr},                                              // DEM
    {"3D Shapefile", shape3d_holds, "2147483647 points in a 4 GiB file"},  // 3D Shapefile
    {nullptr, sgi_holds, "65535 pixels a side"},                           // SGI RGB
};
// clang-format on

namespace {

const output_format_entry* formats_in_use = output_formats;

}  // namespace

const output_format_entry* output_format_find(int32_t code) {
  if (code < 0 || code >= OUTPUT_FORMAT_COUNT) return nullptr;
  return &formats_in_use[code];
}

void output_formats_install(const output_format_entry* table) {
  formats_in_use = table != nullptr ? table : output_formats;
}

int16_t output_format_has_writer(const output_format_entry* entry) {
  return entry != nullptr && entry->kind != OUT_NONE;
}

int16_t output_format_available(const output_format_entry* entry) {
  if (entry == nullptr) return 0;
  switch (entry->kind) {
    case OUT_NONE:
    case OUT_VANU:
      return 1;
    case OUT_PLAIN:
      return entry->write != nullptr;
    case OUT_WITH_EXT:
      return entry->write_ext != nullptr;
    case OUT_WITH_FLAG:
      return entry->write_flag != nullptr;
    default:
      return 0;
  }
}

int16_t output_format_takes_images(int32_t code) {
  if (code < 0 || code >= OUTPUT_FORMAT_COUNT || kReach[code].data_only == nullptr) return 1;
  iError("%s output not valid for this type of data", kReach[code].data_only);
  return 0;
}

int16_t output_format_holds(int32_t code, int64_t cols, int64_t rows) {
  if (code < 0 || code >= OUTPUT_FORMAT_COUNT || kReach[code].holds == nullptr ||
      kReach[code].holds(cols, rows))
    return 1;
  iError(
      "The %s format holds at most %s: an output of %lld x %lld pixels does not fit. "
      "Choose a smaller area or zoom, or another output format.",
      output_formats[code].label, kReach[code].limit, static_cast<long long>(cols),
      static_cast<long long>(rows));
  return 0;
}

int32_t output_format_fill_spec(const output_format_entry* entry, const char* product_ext,
                                FILE_SPEC* spec, char* prompt, size_t prompt_size) {
  if (entry->kind == OUT_NONE && entry->type == nullptr) return 0;
  const char* type = entry->kind == OUT_VANU ? product_ext : entry->type;
  if (type == nullptr) type = "";
  if (std::strlen(type) >= sizeof spec->type) {
    iError("The file type \"%s\" is too long.", type);
    return -1;
  }
  std::snprintf(spec->type, sizeof spec->type, "%s", type);
  if (entry->kind == OUT_VANU)
    std::snprintf(spec->name, sizeof spec->name, "default.%s", type);
  else
    std::snprintf(spec->name, sizeof spec->name, "%s", entry->default_name);
  if (prompt != nullptr && prompt_size > 0)
    std::snprintf(prompt, prompt_size, "%s", entry->prompt != nullptr ? entry->prompt : "");
  return 0;
}

int32_t output_write_vanu(RASTER* raster, FILE_SPEC spec) {
  OUT_FILE file;
  if (!out_file_open_spec(&file, &spec, "w+b", true)) {
    iError("Unable to open the output file");
    out_file_report_failure(&file);
    return ST_OPEN_FAILED;
  }
  RASTER* handle = raster;
  // The buffered tail must reach the disc too: a failed flush or close is a
  // failed write.
  if (raster_destruct(file.stream, 0, 0, &handle) != 0 || !out_file_finish(&file)) {
    out_file_discard(&file);
    iError("Error saving the output raster.");
    return ST_WRITE_FAILED;
  }
  return 0;
}

std::vector<std::string> output_format_file_names(int32_t code, const std::string& name) {
  const output_format_entry* entry = output_format_find(code);
  if (!output_format_has_writer(entry)) return {};
  const size_t cut = name.find_last_of('/');
  const std::string dir = cut == std::string::npos ? std::string() : name.substr(0, cut + 1);
  const std::string base = name.substr(dir.size());
  // Each writer's own rule for its files' names.
  std::vector<std::string> names;
  std::string first, second;
  switch (code) {
    case 12:  // Map Info
    case 15:  // ArcView Raster
      if (side_file_names(base.c_str(), code == 12 ? "tab" : "tfw", &first, &second))
        names = {first, second};
      break;
    case 19:  // ARC/INFO Float Grid
      arcgrid_float_names(base.c_str(), &first, &second);
      names = {first, second};
      break;
    case 21:  // DEM
      names = {dem_file_name(base.c_str())};
      break;
    case 22:  // 3D Shapefile
      names = shape3d_file_names(base);
      break;
    default:
      names = {base};
      break;
  }
  for (std::string& file : names) file = dir + file;
  return names;
}

bool output_format_name_ok(int32_t code, const std::string& name, std::string* why) {
  const size_t cut = name.find_last_of('/');
  const std::string base = cut == std::string::npos ? name : name.substr(cut + 1);
  if (base == "." || base == "..") {
    *why = "it names a folder";
    return false;
  }
  struct stat st;
  const bool exists = ::stat(name.c_str(), &st) == 0;
  // A format whose files take other names than the one given (MapInfo's
  // "area" gives area.tab and area.tif) may be given a folder's name.
  const std::vector<std::string> files = output_format_file_names(code, name);
  std::string listed;
  for (const std::string& file : files) {
    struct stat at;
    if (::stat(file.c_str(), &at) == 0 && S_ISDIR(at.st_mode)) {
      *why = file == name ? std::string("it names a folder") : file + " is a folder";
      return false;
    }
    listed += (listed.empty() ? "" : ", ") + file;
    const std::string target = out_file_target(file.c_str());
    if (out_file_is_lock_name(target.substr(target.rfind('/') + 1).c_str())) {
      *why = file + " has the name of the folder's lock file";
      return false;
    }
  }
  if (exists && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
    // A device or FIFO is written in place; files of other names would be
    // made beside it, and a TIFF, which is read back while it is written,
    // cannot go into a pipe.
    if (files.size() != 1 || files[0] != name) {
      *why = name + " is not a regular file, and the " + output_formats[code].label +
             " output writes its files beside it: " + listed;
      return false;
    }
    if ((code == 3 || code == 4) && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))) {
      *why = name + " is a pipe, and a TIFF file is read back while it is written";
      return false;
    }
  }
  // The files of one output take their names together only within one
  // folder, and only when each is a file of its own: a companion name that
  // is a link to another file of the group would leave one file where the
  // output writes two.
  std::string folder;
  std::vector<std::string> written;  // the file each name reaches
  for (size_t i = 0; i < files.size(); ++i) {
    const std::string target = out_file_target(files[i].c_str());
    const size_t slash = target.rfind('/');
    const std::string in = target.substr(0, slash);
    char resolved[PATH_MAX];
    const std::string real = ::realpath(in.empty() ? "/" : in.c_str(), resolved) ? resolved : in;
    if (folder.empty()) folder = real;
    if (real != folder) {
      *why = "its files " + listed + " lie in more than one folder (" + folder + ", " + real +
             "), so they can not take their names together";
      return false;
    }
    written.push_back(real + target.substr(slash));
    for (size_t k = 0; k < i; ++k) {
      if (written[k] != written[i]) continue;
      *why = files[k] + " and " + files[i] + " are one file (a link), so the " +
             output_formats[code].label + " output would lose one of its files";
      return false;
    }
  }
  return true;
}

int32_t output_format_write(const output_format_entry* entry, RASTER* raster, FILE_SPEC spec,
                            const char* product_ext) {
  if (!output_format_available(entry)) {
    iError("The %s output format is not available.", entry != nullptr ? entry->label : "requested");
    return -1;
  }
  // An empty name, "." and ".." name no file: the writers that make their
  // files' names from the name's stem would write hidden files of no name
  // (".tab", "..tif", ".shp").
  const std::string name(spec.name, strnlen(spec.name, sizeof spec.name));
  if (entry->kind != OUT_NONE && names_no_file(name.c_str())) {
    iError("The output name \"%s\" names no file.", name.c_str());
    return ST_OPEN_FAILED;
  }
  // The file and its companion files take their names together once the
  // writer has written them all; a failed writer leaves every earlier file
  // of those names as it was.
  out_group_begin();
  int32_t status = 0;
  switch (entry->kind) {
    case OUT_VANU:
      status = output_write_vanu(raster, spec);
      break;
    case OUT_PLAIN:
      status = entry->write(raster, spec);
      break;
    case OUT_WITH_EXT:
      status = entry->write_ext(raster, spec, product_ext);
      break;
    case OUT_WITH_FLAG:
      status = entry->write_flag(raster, spec, entry->flag);
      break;
    default:
      break;  // no writer exists for this format: nothing is written
  }
  // A write or rename that failed names its file and the system's reason
  // beside the writer's own message.
  if (status != 0) out_file_report_write_failure();
  if (!out_group_end(status == 0) && status == 0) {
    // A lock or list that stopped the save has said why in its own message.
    if (!out_file_failure_told()) {
      iError("Error saving the output file: %s", std::strerror(errno));
      out_file_report_write_failure();
    }
    status = ST_WRITE_FAILED;
  }
  return status;
}
