// CRP image files: 8-bit palette TIFF images in strips, opened through
// libgeotiff's xtiff layer and read through libtiff. Their georeferencing
// comes from the header texts; the GeoTIFF keys are not read.
//
// What is taken from the file, and checked before use:
//   ImageWidth, ImageLength (256, 257)   above 0
//   BitsPerSample 8, SamplesPerPixel 1, PhotometricInterpretation 3
//   ColorMap (320)                       256 entries per channel
//   RowsPerStrip (278, defaulted)        above 0; held to the image height
//   strips, not tiles; scanline = width bytes
// Every strip that feeds the output is decoded whole: a strip that yields
// fewer bytes than its rows need (a truncated or damaged file) is an error.
#include <fcntl.h>
#include <geotiff.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <xtiffio.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "core/files.h"
#include "dgiwg/crp.h"

namespace dgiwg {

// Largest strip decoded at once (width x rows per strip bytes).
constexpr int64_t CRP_MAX_STRIP_BYTES = 64 << 20;

struct crp_image {
  TIFF* tif = nullptr;
  GTIF* gtif = nullptr;
  char name[SZ_FILE_NAME] = {};
  int64_t width = 0, height = 0, rows_per_strip = 0;
  uint16_t* red = nullptr;  // the colour map, owned by libtiff
  uint16_t* green = nullptr;
  uint16_t* blue = nullptr;
};

crp_image* crp_image_open(const FILE_SPEC* spec) {
  const std::string path = std::string(spec->dir.path) + "/" + spec->name;
  const int fd = file_open(path.c_str(), O_RDONLY);
  if (fd < 0) {
    const int err = errno;
    iError("error opening TIFF file");
    iError("  %s: %s", path.c_str(), std::strerror(err));
    return nullptr;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    iError("The image file %s is not a regular file", spec->name);
    iFileClose(fd);
    return nullptr;
  }
  TIFF* tif = XTIFFFdOpen(fd, spec->name, "r");
  if (!tif) {
    iFileClose(fd);
    iError("error opening TIFF file");
    return nullptr;
  }
  auto* image = new crp_image;
  image->tif = tif;
  std::snprintf(image->name, sizeof image->name, "%s", spec->name);
  image->gtif = GTIFNew(tif);
  if (!image->gtif) iError("error in GTIFNew");

  uint32_t width = 0, height = 0, rps = 0;
  uint16_t bits = 0, samples = 0, photometric = 0;
  const bool fields = TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width) == 1 &&
                      TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height) == 1 &&
                      TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits) == 1 &&
                      TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples) == 1 &&
                      TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric) == 1;
  if (!fields || bits != 8 || samples != 1 || photometric != PHOTOMETRIC_PALETTE ||
      TIFFGetField(tif, TIFFTAG_COLORMAP, &image->red, &image->green, &image->blue) != 1 ||
      !image->red || !image->green || !image->blue) {
    iError("The image file %s is not an 8-bit palette TIFF", spec->name);
    crp_image_close(image);
    return nullptr;
  }
  if (TIFFIsTiled(tif) || width == 0 || height == 0 ||
      TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rps) != 1 || rps == 0 ||
      TIFFScanlineSize(tif) != static_cast<tmsize_t>(width)) {
    iError(
        "The image file %s has a strip layout that cannot be read (%lu x %lu pixels, %lu rows "
        "per strip)",
        spec->name, static_cast<unsigned long>(width), static_cast<unsigned long>(height),
        static_cast<unsigned long>(rps));
    crp_image_close(image);
    return nullptr;
  }
  image->width = width;
  image->height = height;
  image->rows_per_strip = std::min<int64_t>(rps, height);
  if (image->width * image->rows_per_strip > CRP_MAX_STRIP_BYTES) {
    iError("The image file %s has strips of %lld bytes", spec->name,
           static_cast<long long>(image->width * image->rows_per_strip));
    crp_image_close(image);
    return nullptr;
  }
  return image;
}

void crp_image_close(crp_image* image) {
  if (!image) return;
  if (image->gtif) GTIFFree(image->gtif);
  if (image->tif) XTIFFClose(image->tif);
  delete image;
}

int64_t crp_image_width(const crp_image* image) { return image->width; }
int64_t crp_image_height(const crp_image* image) { return image->height; }

int32_t crp_merge_colormap(const crp_image* image, dg_colour_table* table, dg_colour_map* map) {
  for (int32_t& entry : map->index) entry = -1;
  const uint16_t* channels[3] = {image->red, image->green, image->blue};
  // A map of 8-bit values is taken as it is; 16-bit values become 8-bit.
  int32_t divisor = 1;
  for (const uint16_t* c : channels)
    for (int i = 0; i < 256; ++i)
      if (c[i] > 255) divisor = 257;
  for (int i = 0; i < 256; ++i) {
    int32_t rgb[3];
    for (int k = 0; k < 3; ++k) rgb[k] = channels[k][i] / divisor;
    map->index[i] = dg_colour_slot(table, rgb);
  }
  return table->count;
}

int16_t crp_extract_tiff(crp_image* image, const dg_source_grid& grid, const dg_clip& clip,
                         const dg_colour_map& map, dg_output* out, const char* title) {
  const int64_t rps = image->rows_per_strip;
  const int64_t width = image->width;
  auto read_strip = [image, rps, width](int64_t, int64_t strip_row, uint8_t* block,
                                        bool* stored) -> int16_t {
    const int64_t first = strip_row * rps;
    const int64_t rows = std::min(rps, image->height - first);
    const tmsize_t bytes = static_cast<tmsize_t>(rows * width);
    const tstrip_t strip = TIFFComputeStrip(image->tif, static_cast<uint32_t>(first), 0);
    if (rows <= 0 || strip >= TIFFNumberOfStrips(image->tif) ||
        TIFFReadEncodedStrip(image->tif, strip, block, bytes) != bytes) {
      iError("Error in TIFFReadEncodedStrip function");
      return 0;
    }
    *stored = true;
    return 1;
  };
  return dg_extract_blocks(grid, clip, width, rps, read_strip, map, out, title);
}

}  // namespace dgiwg
