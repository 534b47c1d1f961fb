// TIFF writer on libtiff and GeoTIFF writer on libgeotiff's XTIFF and GTIF
// calls.
//
// Tags written, in this order (one TIFFSetField each):
//   256 ImageWidth      cols
//   257 ImageLength     rows
//   258 BitsPerSample   4, 8 or 16 (8 for each RGB sample)
//   274 Orientation     1 (top-left: the north row first)
//   259 Compression     1 (none)
//   262 Photometric     3 palette, 1 min-is-black or 2 RGB
//   282 XResolution     vanu.ini xpixres (96.0)
//   283 YResolution     vanu.ini ypixres (96.0)
//   296 ResolutionUnit  vanu.ini pixresunit (2, inch)
//   269 DocumentName    the full output path
//   270 ImageDescription "Converted VANU raster file."
//   277 SamplesPerPixel 1 or 3
//   278 RowsPerStrip    1
//   284 PlanarConfig    1 (contiguous)
//   305 Software        "ostrandw"
//   316 HostComputer    "MSWINDOWS"
//   339 SampleFormat    2 (signed), 16-bit signed data only
// GeoTIFF only:
//   33922 ModelTiepoint  (0, 0, 0, west, north, 0)
//   33550 ModelPixelScale (pixel_width, pixel_height, 0)
//   34735.. geokeys, see geotiff_set_keys
// Indexed rasters only:
//   320 ColorMap        red, green, blue arrays of 2^bits entries, each the
//                       8-bit level (component / 257) times 257, so that
//                       readers, which take 65535 as full intensity, get the
//                       level back exactly; 0 past the palette's colours
#include "writers/tiff.h"

#include <geotiff.h>
#include <geotiffio.h>
#include <tiffio.h>
#include <xtiffio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/iface.h"
#include "core/ini.h"
#include "core/outfile.h"

namespace {

// Sample layout of a raster the TIFF can hold.
struct TiffLayout {
  uint16_t samples_per_pixel;
  uint16_t bits_per_sample;
  uint16_t photometric;
  bool colormap;
  bool signed_samples;
  size_t row_bytes;  // bytes of one RASTER row
};

bool tiff_layout(const RASTER* raster, TiffLayout* layout) {
  if (raster == nullptr || raster->data_matrix == nullptr || raster->cols <= 0 || raster->rows <= 0)
    return false;
  const bool indexed = raster->color_type == COLOR_INDIRECT;
  if (indexed && (raster->palette == nullptr || raster->palette->ncolors > MAX_COLOR)) return false;
  const size_t cols = static_cast<size_t>(raster->cols);
  *layout = TiffLayout{1, 8, 1, false, false, cols};
  switch (raster->bits) {
    case 4:
      // Rows of packed nibbles, high nibble first; an odd width would start
      // rows in the middle of a byte, which TIFF rows cannot do.
      if ((!indexed && raster->color_type != COLOR_GREY) || cols % 2 != 0) return false;
      layout->bits_per_sample = 4;
      layout->row_bytes = cols / 2;
      break;
    case 8:
      if (!indexed && raster->color_type != COLOR_GREY) return false;
      break;
    case 16:
      if (raster->color_type != COLOR_DATA) return false;
      layout->bits_per_sample = 16;
      layout->signed_samples = raster->num_type == NUM_TYPE_INT16;
      layout->row_bytes = cols * 2;
      break;
    case 24:
      if (raster->color_type != COLOR_RGB) return false;
      layout->samples_per_pixel = 3;
      layout->photometric = PHOTOMETRIC_RGB;
      layout->row_bytes = cols * 3;
      break;
    default:
      return false;
  }
  if (indexed) {
    layout->photometric = PHOTOMETRIC_PALETTE;
    layout->colormap = true;
  }
  return true;
}

// Resolution settings from vanu.ini; the defaults when the file is missing
// or a value is one the tag cannot take.
struct TiffResolution {
  float x = 96.0f;
  float y = 96.0f;
  uint16_t unit = RESUNIT_INCH;
};

TiffResolution tiff_resolution() {
  TiffResolution res;
  FILE* ini = ini_open("r");
  if (ini == nullptr) return res;
  char text[20];
  ini_get(ini, "Tolvane", "xpixres", "96.0", text, sizeof text);
  const float x = static_cast<float>(std::atof(text));
  ini_get(ini, "Tolvane", "ypixres", "96.0", text, sizeof text);
  const float y = static_cast<float>(std::atof(text));
  ini_get(ini, "Tolvane", "pixresunit", "2", text, sizeof text);
  const int unit = std::atoi(text);
  std::fclose(ini);
  // libtiff refuses negative or NaN resolutions and units other than 1..3.
  if (std::isfinite(x) && x >= 0) res.x = x;
  if (std::isfinite(y) && y >= 0) res.y = y;
  if (unit >= RESUNIT_NONE && unit <= RESUNIT_CENTIMETER) res.unit = static_cast<uint16_t>(unit);
  return res;
}

// UTM zone (1..60) of a UTM raster, read from center_y truncated toward
// zero; 0 when center_y holds no zone.
int utm_zone(const RASTER* raster) {
  const double z = raster->center_y;
  if (!(z >= 1.0 && z < 61.0)) return 0;
  return static_cast<int>(z);
}

// Sets the geokeys of the raster. Answers 1, or 0 when a key was refused.
//
//   projection 0: GTModelType 2 (geographic), GeogAngularUnits 9102
//                 (degree), GeogLinearUnits 9001 (metre)
//   projection 5: GTModelType 1 (projected), ProjLinearUnits 9001, and
//                 ProjectedCSType by datum and hemisphere:
//                   WGS 84  32600 + zone north, 32700 + zone south
//                   WGS 72  32200 + zone north, 32300 + zone south
//                   ED50    23000 + zone (zones 28..38, north); any other
//                           ED50 zone has no code of its own and is written
//                           as a user-defined system (32767) with the UTM
//                           zone's ProjectionGeoKey (16000 + zone north,
//                           16100 + zone south) on the ED50 geographic type
//                   other datums: no ProjectedCSType
//   always:       GTRasterType 1 (pixel is area), GTCitation
//                 "VANU Raster File"
//   datum 1/2/3/4: GeographicType 4326/4322/4267/4230
//   data rasters: VerticalUnits 9001 (vert_units 0) or 9002 (2)
// The hemisphere is the one the raster stores (center_x: 1.0 north, -1.0
// south); the sign of northings says nothing about it.
int geotiff_set_keys(GTIF* gtif, const RASTER* raster) {
  int ok = 1;
  auto key = [&](geokey_t id, int value) { ok &= GTIFKeySet(gtif, id, TYPE_SHORT, 1, value); };
  if (raster->projection == RASTER_PROJ_GEOGRAPHIC) {
    key(GTModelTypeGeoKey, ModelTypeGeographic);
    key(GeogAngularUnitsGeoKey, Angular_Degree);
    key(GeogLinearUnitsGeoKey, Linear_Meter);
  } else if (raster->projection == RASTER_PROJ_UTM) {
    const int zone = utm_zone(raster);
    const bool south = raster->center_x < 0;
    key(GTModelTypeGeoKey, ModelTypeProjected);
    key(ProjLinearUnitsGeoKey, Linear_Meter);
    if (raster->datum == RASTER_DATUM_WGS84) {
      key(ProjectedCSTypeGeoKey, (south ? 32700 : 32600) + zone);
    } else if (raster->datum == RASTER_DATUM_WGS72) {
      key(ProjectedCSTypeGeoKey, (south ? 32300 : 32200) + zone);
    } else if (raster->datum == RASTER_DATUM_ED50) {
      if (!south && zone >= 28 && zone <= 38) {
        key(ProjectedCSTypeGeoKey, 23000 + zone);
      } else {
        iNote("ED50 UTM zone %d%s has no EPSG code: written as a user-defined UTM system.", zone,
              south ? " south" : "");
        key(ProjectedCSTypeGeoKey, KvUserDefined);
        key(ProjectionGeoKey, (south ? 16100 : 16000) + zone);
      }
    }
  }
  key(GTRasterTypeGeoKey, RasterPixelIsArea);
  ok &= GTIFKeySet(gtif, GTCitationGeoKey, TYPE_ASCII, 0, "VANU Raster File");
  static const int geographic_types[] = {0, 4326, 4322, 4267, 4230};
  if (raster->datum >= RASTER_DATUM_WGS84 && raster->datum <= RASTER_DATUM_ED50)
    key(GeographicTypeGeoKey, geographic_types[raster->datum]);
  if (raster->color_type == COLOR_DATA) {
    if (raster->vert_units == RASTER_VERT_METRES) key(VerticalUnitsGeoKey, Linear_Meter);
    if (raster->vert_units == RASTER_VERT_FEET) key(VerticalUnitsGeoKey, Linear_Foot);
  }
  return ok;
}

// libtiff's client procedures on the descriptor of an open output: reads,
// writes and seeks go straight to the file (never through the stream's
// buffer; writes through out_file_write, which keeps the file's
// fingerprint), so a full disc shows at the write that meets it, and the
// errno of the first that fails is kept for the message.  The output's
// owner closes the file.
struct TiffIo {
  OUT_FILE* file;
  int error;  // of the first failed write or seek; 0 none
};

void tiff_io_failed(TiffIo* io, int error) {
  if (io->error == 0) io->error = error != 0 ? error : EIO;
}

tmsize_t tiff_read_proc(thandle_t handle, void* buffer, tmsize_t size) {
  TiffIo* io = static_cast<TiffIo*>(handle);
  const ssize_t n = ::read(io->file->descriptor, buffer, static_cast<size_t>(size));
  if (n < 0) tiff_io_failed(io, errno);
  return n;
}

tmsize_t tiff_write_proc(thandle_t handle, void* buffer, tmsize_t size) {
  TiffIo* io = static_cast<TiffIo*>(handle);
  const size_t done = out_file_write(io->file, buffer, static_cast<size_t>(size));
  if (done == static_cast<size_t>(size)) return size;
  tiff_io_failed(io, errno);
  return done > 0 ? static_cast<tmsize_t>(done) : -1;
}

toff_t tiff_seek_proc(thandle_t handle, toff_t offset, int whence) {
  TiffIo* io = static_cast<TiffIo*>(handle);
  const off_t at = ::lseek(io->file->descriptor, static_cast<off_t>(offset), whence);
  if (at < 0) tiff_io_failed(io, errno);
  return at < 0 ? static_cast<toff_t>(-1) : static_cast<toff_t>(at);
}

int tiff_close_proc(thandle_t) { return 0; }

toff_t tiff_size_proc(thandle_t handle) {
  TiffIo* io = static_cast<TiffIo*>(handle);
  struct stat st;
  if (::fstat(io->file->descriptor, &st) == 0) return static_cast<toff_t>(st.st_size);
  tiff_io_failed(io, errno);
  return 0;
}

int tiff_map_proc(thandle_t, void**, toff_t*) { return 0; }

void tiff_unmap_proc(thandle_t, void*, toff_t) {}

// The layout of a raster the writer can hold; false after the format's
// "not valid" message.
bool tiff_valid(const RASTER* raster, bool geo, TiffLayout* layout) {
  if (tiff_layout(raster, layout) &&
      !(geo && raster->projection == RASTER_PROJ_UTM && utm_zone(raster) == 0))
    return true;
  iError(geo ? "GeoTIFF output not valid for this type of data"
             : "TIFF output not valid for this type of data");
  return false;
}

// Closes the TIFF of a write that failed part-way; the caller then discards
// the file.
void tiff_abandon(TIFF* tif, GTIF* gtif, bool geo) {
  if (gtif != nullptr) GTIFFree(gtif);
  if (geo)
    XTIFFClose(tif);
  else
    TIFFClose(tif);
}

}  // namespace

namespace {

// Classic TIFF addresses its file with 32-bit offsets: a file that would
// pass 4 GiB (less room for the directory and the strip tables) is written
// as BigTIFF, which libtiff and its readers open alike.
constexpr uint64_t kClassicTiffLimit = 0xFFFFFFFFull - (1ull << 20);
uint64_t bigtiff_threshold = kClassicTiffLimit;

// Bytes the uncompressed TIFF of this layout needs: the pixel rows, one
// strip offset and one byte count (up to 8 bytes each) per row.
uint64_t tiff_file_bytes(const RASTER* raster, const TiffLayout& layout) {
  const uint64_t row_bits =
      static_cast<uint64_t>(raster->cols) * layout.bits_per_sample * layout.samples_per_pixel;
  return static_cast<uint64_t>(raster->rows) * ((row_bits + 7) / 8 + 16);
}

}  // namespace

void tiff_set_bigtiff_threshold(uint64_t bytes) {
  bigtiff_threshold = bytes != 0 ? bytes : kClassicTiffLimit;
}

namespace {

// Opens a TIFF (GeoTIFF when `geo`) on the descriptor `fd`, named `path`,
// BigTIFF when the file would pass the classic format's reach. → the TIFF,
// or nullptr after the message.
TIFF* tiff_open(const RASTER* raster, const TiffLayout& layout, TiffIo* fd, const char* path,
                bool geo) {
  const char* mode = tiff_file_bytes(raster, layout) > bigtiff_threshold ? "w8" : "w";
  TIFF* tif = geo ? XTIFFClientOpen(path, mode, fd, tiff_read_proc, tiff_write_proc, tiff_seek_proc,
                                    tiff_close_proc, tiff_size_proc, tiff_map_proc, tiff_unmap_proc)
                  : TIFFClientOpen(path, mode, fd, tiff_read_proc, tiff_write_proc, tiff_seek_proc,
                                   tiff_close_proc, tiff_size_proc, tiff_map_proc, tiff_unmap_proc);
  if (tif == nullptr) iError("error opening TIFF file");
  return tif;
}

// Sets the image tags every TIFF carries, in the order of the table at the
// top of this file; the document name is `path`.
void tiff_set_image_tags(TIFF* tif, const RASTER* raster, const TiffLayout& layout,
                         const char* path) {
  const TiffResolution res = tiff_resolution();
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(raster->cols));
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(raster->rows));
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, layout.bits_per_sample);
  TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, layout.photometric);
  TIFFSetField(tif, TIFFTAG_XRESOLUTION, static_cast<double>(res.x));
  TIFFSetField(tif, TIFFTAG_YRESOLUTION, static_cast<double>(res.y));
  TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, res.unit);
  TIFFSetField(tif, TIFFTAG_DOCUMENTNAME, path);
  TIFFSetField(tif, TIFFTAG_IMAGEDESCRIPTION, "Converted VANU raster file.");
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, layout.samples_per_pixel);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 1u);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_SOFTWARE, "ostrandw");
  TIFFSetField(tif, TIFFTAG_HOSTCOMPUTER, "MSWINDOWS");
  // Without it readers take 16-bit samples as unsigned: -5 m reads 65531.
  if (layout.signed_samples) TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_INT);
}

// Sets the tiepoint of the grid's outer north-west corner, the pixel
// scale, and the geokeys of the raster. → false after the message when a
// key was refused.
bool geotiff_set_georeference(TIFF* tif, GTIF* gtif, const RASTER* raster) {
  const raster_grid grid = raster_outer_grid(raster);
  double tiepoint[6] = {0.0, 0.0, 0.0, grid.west, grid.north, 0.0};
  double pixel_scale[3] = {raster->pixel_width, raster->pixel_height, 0.0};
  TIFFSetField(tif, TIFFTAG_GEOTIEPOINTS, 6, tiepoint);
  TIFFSetField(tif, TIFFTAG_GEOPIXELSCALE, 3, pixel_scale);
  if (!geotiff_set_keys(gtif, raster)) {
    iError("error in GTIFKeySet");
    return false;
  }
  return true;
}

// Sets the colour map of an indexed raster: 2^bits entries, the ones past
// the palette's colours black.
void tiff_set_colormap(TIFF* tif, const PALETTE* palette, const TiffLayout& layout) {
  const size_t entries = size_t{1} << layout.bits_per_sample;
  std::vector<uint16_t> red(entries, 0), green(entries, 0), blue(entries, 0);
  const size_t ncolors = palette->ncolors < entries ? palette->ncolors : entries;
  for (size_t i = 0; i < ncolors; ++i) {
    red[i] = static_cast<uint16_t>(palette->entries[i].r / 257 * 257);
    green[i] = static_cast<uint16_t>(palette->entries[i].g / 257 * 257);
    blue[i] = static_cast<uint16_t>(palette->entries[i].b / 257 * 257);
  }
  TIFFSetField(tif, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
}

// Writes the pixel rows: TIFF row r is RASTER row rows - 1 - r. Each row
// goes through a copy: libtiff may byte-swap the buffer it is given, and
// the RASTER stays the caller's. → false after the message when a row
// could not be written.
bool tiff_write_rows(TIFF* tif, const RASTER* raster, const TiffLayout& layout) {
  std::vector<uint8_t> row(layout.row_bytes);
  for (int32_t r = 0; r < raster->rows; ++r) {
    const uint8_t* src =
        raster->data_matrix + layout.row_bytes * static_cast<size_t>(raster->rows - 1 - r);
    std::memcpy(row.data(), src, layout.row_bytes);
    if (TIFFWriteScanline(tif, row.data(), static_cast<uint32_t>(r), 0) < 0) {
      iError("failed a TIFF scanline write ");
      return false;
    }
  }
  return true;
}

// Writes the geokeys when `geo` (and frees `gtif`), the last strip and the
// directory, and closes the TIFF. → 0, or ST_TIFF_WRITE after the message
// with the TIFF closed; the caller then discards the file.
int32_t tiff_finish(TIFF* tif, GTIF* gtif, bool geo) {
  if (geo) {
    const int keys_written = GTIFWriteKeys(gtif);
    GTIFFree(gtif);
    if (!keys_written) {
      iError("error in GTIFWriteKeys");
      tiff_abandon(tif, nullptr, geo);
      return ST_TIFF_WRITE;
    }
  }
  // The last strip and the directory are written here; a full disc shows up
  // now rather than in the close, which reports nothing.
  if (!TIFFFlushData(tif) || !TIFFFlush(tif)) {
    iError("failed a TIFF scanline write ");
    tiff_abandon(tif, nullptr, geo);
    return ST_TIFF_WRITE;
  }
  if (geo)
    XTIFFClose(tif);
  else
    TIFFClose(tif);
  return 0;
}

// tiff_write_handle on the procedures' record `io`.
int32_t tiff_write_io(RASTER* raster, TiffIo* io, const char* document_name, bool geo) {
  TiffLayout layout;
  if (!tiff_valid(raster, geo, &layout)) return ST_NOT_VALID;
  // A raster on no latitude/longitude or UTM grid would be misplaced by
  // any georeference: it is written as a plain TIFF.
  if (geo && !raster_has_map_grid(raster)) {
    iNote(
        "The raster's grid cannot be georeferenced: the GeoTIFF is written without "
        "georeferencing.");
    geo = false;
  }

  const char* path = document_name;
  TIFF* tif = tiff_open(raster, layout, io, path, geo);
  if (tif == nullptr) return ST_OPEN_FAILED;
  GTIF* gtif = nullptr;
  if (geo) {
    gtif = GTIFNew(tif);
    if (gtif == nullptr) {
      iError("error in GTIFNew");
      tiff_abandon(tif, nullptr, geo);
      return ST_OPEN_FAILED;
    }
  }

  tiff_set_image_tags(tif, raster, layout, path);
  if (geo && !geotiff_set_georeference(tif, gtif, raster)) {
    tiff_abandon(tif, gtif, geo);
    return ST_TIFF_WRITE;
  }
  if (layout.colormap) tiff_set_colormap(tif, raster->palette, layout);
  if (!tiff_write_rows(tif, raster, layout)) {
    tiff_abandon(tif, gtif, geo);
    return ST_TIFF_WRITE;
  }
  return tiff_finish(tif, gtif, geo);
}

}  // namespace

int32_t tiff_write_handle(RASTER* raster, OUT_FILE* file, const char* document_name, bool geo,
                          int* write_error) {
  TiffIo io = {file, 0};
  int32_t status = tiff_write_io(raster, &io, document_name, geo);
  // libtiff goes on past some failed seeks (those that link its directory
  // into the file) and still answers success: the file is then one no
  // reader opens.  Any failure the procedures met fails the write.
  if (status == 0 && io.error != 0) {
    iError("failed a TIFF scanline write ");
    status = ST_TIFF_WRITE;
  }
  if (write_error != nullptr) *write_error = io.error;
  return status;
}

namespace {

// Both file writers: validation, the path for the document name, the file,
// and the TIFF written into it.
int32_t tiff_write_file(RASTER* raster, const FILE_SPEC& spec, bool geo) {
  TiffLayout layout;
  if (!tiff_valid(raster, geo, &layout)) return ST_NOT_VALID;
  // The whole path: directory text (up to 260 characters), one separator,
  // the name (up to 256).
  char path[SZ_DIRECTORY + SZ_FILE_NAME + 1];
  if (rlib_spec_to_path(&spec, path, sizeof path) != 0 || spec.name[0] == '\0') {
    iError("Failed to convert the TIFF file_spec to a file name.");
    return ST_OPEN_FAILED;
  }
  OUT_FILE file;
  if (!out_file_open_spec(&file, &spec, "w+b")) {
    iError("error opening TIFF file");
    out_file_report_failure(&file);
    return ST_OPEN_FAILED;
  }
  int write_error = 0;
  const int32_t status = tiff_write_handle(raster, &file, path, geo, &write_error);
  if (status != 0 && write_error != 0) out_file_note_error(&file, write_error);
  // A device written in place that gives nothing back (/dev/null) fails
  // the library's read-back without a system error: the line says why.
  if (status != 0 && write_error == 0 && file.temporary.empty())
    out_file_report_reason(&file,
                           "a TIFF file is read back while it is written, which this "
                           "device does not do");
  if (status == 0 && !out_file_finish(&file)) {
    iError("failed a TIFF scanline write ");
    return ST_TIFF_WRITE;
  }
  if (status != 0) out_file_discard(&file);
  return status;
}

}  // namespace

int32_t tiff_check_raster(const RASTER* raster) {
  TiffLayout layout;
  return tiff_layout(raster, &layout) ? 0 : ST_NOT_VALID;
}

int32_t raster_to_tiff(RASTER* raster, FILE_SPEC spec) {
  return tiff_write_file(raster, spec, false);
}

int32_t raster_to_geotiff(RASTER* raster, FILE_SPEC spec) {
  return tiff_write_file(raster, spec, true);
}
