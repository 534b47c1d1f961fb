// The grid and clean-up steps that every area import takes on its request.
#include "core/request.h"

#include <cmath>

#include "core/iface.h"

void request_centre_extents(import_request* rq, double dx, double dy) {
  rq->west = rq->center_x - rq->size_x * dx / 2;
  // With size_x 4, dx 1 and centre 10, west is 8 and east 11, so the samples 8, 9, 10 and 11
  // include the centre.
  rq->east = rq->center_x + rq->size_x * dx / 2 - (rq->size_x % 2 == 0 ? dx : 0);
  rq->south = rq->center_y - rq->size_y * dy / 2;
  rq->north = rq->center_y + rq->size_y * dy / 2 - (rq->size_y % 2 == 0 ? dy : 0);
  rq->spacing_x = dx;
  rq->spacing_y = dy;
}

int32_t request_gez_size(double extent, double spacing) {
  const double q = extent / spacing;
  // Halves away from zero as lib's round_double rounds (core sits below lib).
  const double n = (q >= 0 ? std::trunc(q + 0.5) : std::trunc(q - 0.5)) + 1;
  // A NaN quotient fails both comparisons and yields 0; extent 10 at spacing 3 gives 3 plus one,
  // 4.
  return n >= 1 && n <= INT32_MAX ? static_cast<int32_t>(n) : 0;
}

bool request_meets_rectangle(const import_request& rq, double south, double north, double west,
                             double east) {
  // A centre-point request tests only its centre, as a span of zero width.
  const bool point = rq.extraction == EXTRACT_CPZIE;
  const double from_y = point ? rq.center_y : rq.south, to_y = point ? rq.center_y : rq.north;
  const double from_x = point ? rq.center_x : rq.west, to_x = point ? rq.center_x : rq.east;
  if (from_y > north || to_y < south) return false;
  if (east - west >= 360) return true;
  if (west > 0 && east < 0) east += 360;
  // With west 170 and east -170, east becomes 190; a request at -175 meets it on the -360 turn,
  // since -175 lies within -190..-170.
  for (double turn : {-360.0, 0.0, 360.0})
    if (from_x <= east + turn && to_x >= west + turn) return true;
  return false;
}

void request_clear_import(import_request* rq) {
  iFree(rq->image);
  // Nulling the pointer keeps a later clear from passing the released buffer to iFree again.
  rq->image = nullptr;
  rq->interpolation = 0;
  rq->image_output = 1;
  rq->extraction = 0;
  rq->base_name[0] = '\0';
  rq->extension[0] = '\0';
}
