// The ARC output grid and the request preparation shared by the ADRG and
// ADRI imports.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "adrg/arc_import.h"
#include "core/settings.h"
#include "lib/extent_text.h"

namespace {

// Pixels along a parallel for 360 degrees at 1:1 000 000, by (zone - 1) mod
// 9; the last entry (the polar zones) is also the meridian count.
const int32_t kZonePixels[9] = {369664, 302592, 245760, 199168, 163328,
                                137216, 110080, 82432,  400384};
constexpr int32_t MERIDIAN_PIXELS = 400384;
constexpr int32_t GRID_MULTIPLE = 512;

double raise_to_multiple(double pixels) {
  double rest = std::fmod(pixels, GRID_MULTIPLE);
  return rest != 0 ? pixels + GRID_MULTIPLE - rest : pixels;
}

// Whether the request's area meets a distribution rectangle of the disc.
bool area_on_rectangles(const import_request& rq, const CDROM* cd) {
  for (const AD_DR* dr = cd->drs; dr; dr = dr->next)
    if (request_meets_rectangle(rq, dr->south, dr->north, dr->west, dr->east)) return true;
  return false;
}

}  // namespace

double arc_nearest(double x) { return std::round(x); }

bool arc_zone_grid(int32_t zone, int32_t scale, double zoom, double* along_parallel,
                   double* along_meridian) {
  if (zone < 1 || zone > 18 || scale <= 0 || !(zoom > 0) || !std::isfinite(zoom)) {
    iError("No ARC grid for zone %ld, scale %ld and zoom %g", static_cast<long>(zone),
           static_cast<long>(scale), zoom);
    return false;
  }
  const double k = 1000000.0 / scale;
  double a = raise_to_multiple(arc_nearest(kZonePixels[(zone - 1) % 9] * k));
  double b = raise_to_multiple(arc_nearest(MERIDIAN_PIXELS * k));
  a *= zoom;
  b *= zoom;
  if (!(a > 0) || !(b > 0) || !std::isfinite(a) || !std::isfinite(b)) {
    iError("No ARC grid for zone %ld, scale %ld and zoom %g", static_cast<long>(zone),
           static_cast<long>(scale), zoom);
    return false;
  }
  *along_parallel = a;
  *along_meridian = b;
  return true;
}

namespace {

// The first image of `zone` on the disc, in the order of its distribution
// rectangles and their images; NULL when it holds none.
AD_IMG* first_image_of_zone(CDROM* cd, int32_t zone) {
  for (AD_DR* dr = cd->drs; dr; dr = dr->next)
    for (AD_IMG* img = dr->images; img; img = img->next)
      if (img->zone == zone) return img;
  return nullptr;
}

// Tells the zones of which the disc holds images, when the area lies on its
// rectangles but in none of those zones.
void report_zones_held(const CDROM* cd, int32_t zone) {
  std::vector<int32_t> held;
  for (const AD_DR* dr = cd->drs; dr; dr = dr->next)
    for (const AD_IMG* img = dr->images; img; img = img->next)
      if (img->zone != 0 && std::find(held.begin(), held.end(), img->zone) == held.end())
        held.push_back(img->zone);
  std::sort(held.begin(), held.end());
  std::string zones;
  for (int32_t z : held) zones += (zones.empty() ? "" : ", ") + std::to_string(z);
  if (held.empty())
    iError("The disc holds no data set of zone %ld.", static_cast<long>(zone));
  else
    iError("The disc holds no data set of zone %ld; its data sets are of zone%s %s.",
           static_cast<long>(zone), held.size() > 1 ? "s" : "", zones.c_str());
}

// Tells what the disc's rectangles cover, when the area lies off them.
void report_disc_cover(const CDROM* cd) {
  std::string covers;
  for (const AD_DR* dr = cd->drs; dr; dr = dr->next)
    covers += (covers.empty() ? "" : "; ") + extent_text(dr->south, dr->north, dr->west, dr->east);
  if (covers.empty())
    iError("The area is not on this disc.");
  else
    iError("The area is not on this disc, which covers %s.", covers.c_str());
}

// The messages of a request whose zone has no image on the disc.
void report_zone_missing(const import_request& rq, const CDROM* cd, int32_t zone, bool adri) {
  char message[64];
  if (adri)
    std::snprintf(message, sizeof message, "DR for zone %ld not found", static_cast<long>(zone));
  else
    std::snprintf(message, sizeof message, "DR for center point zone %ld not found",
                  static_cast<long>(zone));
  iError("%s", message);
  // Which zone is missing means little to a user: say what the disc holds.
  // An area off the disc's rectangles is told what they cover; an area on
  // them lies in a zone of which the disc holds no image (a producer that
  // labels its images with another zone than their latitudes'), and is
  // told the zones the disc does hold.
  if (area_on_rectangles(rq, cd))
    report_zones_held(cd, zone);
  else
    report_disc_cover(cd);
}

// Whether the scale the GEN claims for `img` agrees with the image's own
// ARV/BRV: the scale sets the output grid, ARV/BRV say how many pixels the
// image really has. A header whose two disagree by more than the rounding
// of the grid (a factor of two) contradicts itself and would size the
// output from a number the image does not back. False after its message.
bool scale_backed_by_image(int32_t zone, const AD_IMG* img, bool polar) {
  double scale_a, scale_b;
  if (!arc_zone_grid(zone, img->scale, 1.0, &scale_a, &scale_b)) return false;
  if ((img->brv > 1 && (scale_b > 2.0 * img->brv || 2.0 * scale_b < img->brv)) ||
      (!polar && img->arv > 1 && (scale_a > 2.0 * img->arv || 2.0 * scale_a < img->arv))) {
    iError("The scale 1:%ld of the GEN file contradicts the image's ARV %ld and BRV %ld",
           static_cast<long>(img->scale), static_cast<long>(img->arv), static_cast<long>(img->brv));
    return false;
  }
  return true;
}

// The GEZ output size of the request's area on the grid of px by py
// degrees a pixel (polar: on the polar grid of `img`, B pixels along a
// meridian, px then taking py's value). False after its message.
bool size_area(import_request* rq, const AD_IMG* img, bool polar, double B, double* px, double py) {
  double sx, sy;
  if (!polar) {
    sy = arc_nearest((rq->north - rq->south) / py) + 1;
    sx = arc_nearest((rq->east - rq->west) / *px) + 1;
  } else {
    *px = py;
    const double origin[2] = {img->origin_lat, img->origin_lon};
    double box[4];
    polar_bbox(rq->north, rq->south, rq->west, rq->east, box, origin, B);
    sx = arc_nearest(box[1] - box[0]) + 1;
    sy = arc_nearest(box[3] - box[2]) + 1;
  }
  if (!(sx >= 1 && sy >= 1 && sx <= INT32_MAX && sy <= INT32_MAX)) {
    iError("The area gives an output of %g x %g pixels", sx, sy);
    return false;
  }
  rq->size_x = static_cast<int32_t>(sx);
  rq->size_y = static_cast<int32_t>(sy);
  return true;
}

// Whether the output size may go on: large enough for the extraction, within
// the size governor, and confirmed by the user (GEZ). False after its
// message.
bool size_accepted(const import_request* rq, bool polar, const arc_prepare_messages& m) {
  // Spacing divides by (size - 1) for extents; a centre point needs one pixel.
  const int32_t min_size = rq->extraction == EXTRACT_CPZIE || polar ? 1 : 2;
  if (rq->size_x < min_size || rq->size_y < min_size) {
    iError("Invalid output size %ld x %ld pixels", static_cast<long>(rq->size_x),
           static_cast<long>(rq->size_y));
    return false;
  }
  const int64_t pixels = static_cast<int64_t>(rq->size_x) * rq->size_y;
  if (settings.output_limit != -1 && pixels > settings.output_limit) {
    iStatusEnd();
    iError("%s", m.over_limit);
    return false;
  }
  if (rq->extraction == EXTRACT_GEZ && iConfirmSize(rq->size_y, rq->size_x) == 0) {
    iStatusEnd();
    iError("%s", m.cancelled);
    return false;
  }
  return true;
}

// The request's extents (centre point) or spacing from the grid of px by py
// degrees a pixel.
void set_spacing(import_request* rq, bool polar, double px, double py) {
  if (rq->extraction == EXTRACT_CPZIE) {
    request_centre_extents(rq, px, py);
  } else if (!polar) {
    rq->spacing_x = (rq->east - rq->west) / (rq->size_x - 1);
    rq->spacing_y = (rq->north - rq->south) / (rq->size_y - 1);
  } else {
    rq->spacing_x = px;
    rq->spacing_y = py;
  }
}

}  // namespace

int16_t arc_prepare_request(import_request* rq, CDROM* cd, int32_t zone, bool polar,
                            int32_t bytes_per_pixel, const arc_prepare_messages& m) {
  const AD_IMG* matched = first_image_of_zone(cd, zone);
  if (!matched) {
    report_zone_missing(*rq, cd, zone, m.adri);
    return 0;
  }
  double A, B;
  if (!arc_zone_grid(zone, matched->scale, rq->zoom, &A, &B)) return 0;
  if (!scale_backed_by_image(zone, matched, polar)) return 0;
  double px = 360.0 / A;
  const double py = 360.0 / B;
  rq->projection = polar ? REQUEST_PROJ_POLAR : REQUEST_PROJ_ARC;
  if (rq->extraction == EXTRACT_GEZ && !size_area(rq, matched, polar, B, &px, py)) return 0;
  if (!size_accepted(rq, polar, m)) return 0;
  set_spacing(rq, polar, px, py);
  if (!iOutputMemoryFits(rq->size_x, rq->size_y, bytes_per_pixel)) {
    iStatusEnd();
    return 0;
  }
  rq->image = iAllocArray3(static_cast<size_t>(rq->size_x), static_cast<size_t>(rq->size_y),
                           static_cast<size_t>(bytes_per_pixel));
  if (!rq->image) {
    iError("Failed to allocate Memory for raster image data");
    return 0;
  }
  return 1;
}
