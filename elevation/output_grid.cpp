/*
 * Lays out the output grid of an elevation import by filling in an import_request in place.
 * elev_zoom_centre settles the zoom and centre first. elev_grid_lay_out then sizes the grid,
 * applies the sample limit and the GEZ confirmation, and sets spacings or centre extents through
 * elev_grid_place. elev_grid_of_request wraps the finished request and a caller's image, pointing
 * at the request's own min and max.
 */
#include "elevation/output_grid.h"

#include <cmath>
#include <cstdint>

#include "core/iface.h"
#include "core/settings.h"

elev_grid elev_grid_of_request(import_request* rq, int16_t* image) {
  return elev_grid{image,         rq->size_x,    rq->size_y,     rq->south,     rq->west,
                   rq->spacing_x, rq->spacing_y, &rq->min_value, &rq->max_value};
}

bool elev_zoom_centre(import_request* rq) {
  if (rq->extraction == EXTRACT_GEIE) rq->zoom = 1;
  if (rq->extraction != EXTRACT_CPZIE) {
    rq->center_y = (rq->south + rq->north) / 2;
    rq->center_x = (rq->west + rq->east) / 2;
  }
  // Written as a negation so that NaN is refused along with zero and negative zooms.
  if (!(rq->zoom > 0) || !std::isfinite(rq->zoom)) {
    iError("Invalid zoom factor %g", rq->zoom);
    return false;
  }
  return true;
}

bool elev_grid_size(import_request* rq, double dx, double dy) {
  if (rq->extraction == EXTRACT_GEZ) {
    // Counts fence posts: 5 degrees at 0.5 spacing gives round(10) + 1 = 11 samples.
    const double sy = std::round((rq->north - rq->south) / dy) + 1;
    const double sx = std::round((rq->east - rq->west) / dx) + 1;
    // The negated test also refuses NaN, and the upper bound keeps the int32 casts below in range.
    if (!(sx >= 1 && sy >= 1 && sx <= INT32_MAX && sy <= INT32_MAX)) {
      iError("The area gives an output of %g x %g samples", sx, sy);
      return false;
    }
    rq->size_x = static_cast<int32_t>(sx);
    rq->size_y = static_cast<int32_t>(sy);
  }
  // Extents divide by size - 1; only a centre point may be one sample. (A
  // GEZ area at a zoom so small that it gives one sample is refused, as the
  // image imports refuse it.)
  const int32_t least = rq->extraction == EXTRACT_CPZIE ? 1 : 2;
  if (rq->size_x < least || rq->size_y < least) {
    iError("Invalid output size %ld x %ld pixels", static_cast<long>(rq->size_x),
           static_cast<long>(rq->size_y));
    return false;
  }
  return true;
}

void elev_grid_place(import_request* rq, double dx, double dy) {
  if (rq->extraction == EXTRACT_CPZIE) {
    request_centre_extents(rq, dx, dy);
    return;
  }
  // For example, west 10, east 15 and size_x 11 give a spacing of 0.5.
  rq->spacing_x = rq->size_x > 1 ? (rq->east - rq->west) / (rq->size_x - 1) : dx;
  rq->spacing_y = rq->size_y > 1 ? (rq->north - rq->south) / (rq->size_y - 1) : dy;
}

bool elev_grid_lay_out(import_request* rq, double dx, double dy, const char* limit_message,
                       const char* cancel_message) {
  rq->zoom = 1;
  rq->projection = REQUEST_PROJ_ARC;
  if (!elev_grid_size(rq, dx, dy)) return false;
  // Widened before multiplying so two large int32 sizes cannot overflow.
  const int64_t samples = static_cast<int64_t>(rq->size_x) * rq->size_y;
  // An output_limit of -1 disables the limit.
  if (settings.output_limit != -1 && samples > settings.output_limit) {
    iStatusEnd();
    iNote("%s", limit_message);
    return false;
  }
  if (rq->extraction == EXTRACT_GEZ && iConfirmSize(rq->size_y, rq->size_x) == 0) {
    iStatusEnd();
    iNote("%s", cancel_message);
    return false;
  }
  // Runs last, so spacings are written only once the size has passed every check.
  elev_grid_place(rq, dx, dy);
  return true;
}
