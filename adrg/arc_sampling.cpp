// Where the ARC engines sample, and the sampler's messages.
#include "adrg/arc_sampling.h"

#include "adrg/adrg_extract.h"
#include "core/iface.h"

// In nearest mode, at is already an integer and the limits are nc and nr. In bilinear mode the
// shown position is floored and the limits are the last indices, nc - 1 and nr - 1.
void arc_outside_message(const arc_axis& x, const arc_axis& y, int32_t nc, int32_t nr,
                         int32_t mode) {
  // A position that is not a number, or beyond what a long holds, shows -1.
  auto shown = [mode](double at) {
    // The negated comparison sends NaN to -1 as well as magnitudes too large for the cast.
    if (!(std::fabs(at) < 9e18)) return -1L;
    return static_cast<long>(mode == 0 ? at : std::floor(at));
  };
  if (mode == 0)
    iError("inter_inten \nx1=%ld, y1=%ld,\nNc=%ld,Nr=%ld", shown(x.at), shown(y.at),
           static_cast<long>(nc), static_cast<long>(nr));
  else
    iError("inter_inten \nx1=%ld, y1=%ld,\nNc-1=%ld,Nr-1=%ld", shown(x.at), shown(y.at),
           static_cast<long>(nc - 1), static_cast<long>(nr - 1));
}

// A sample outside the grid answers 0 after the message, the same value as a black sample inside
// it.
int32_t inter_inten(double x, double y, const uint8_t* data, int32_t nc, int32_t nr, int32_t mode) {
  const arc_axis ax = arc_axis_at(x, nc, mode), ay = arc_axis_at(y, nr, mode);
  if (ax.inside && ay.inside) return arc_sample_at(data, nc, ax, ay, mode);
  arc_outside_message(ax, ay, nc, nr, mode);
  return 0;
}

namespace {

// R(v): v rounded half away from zero.
double round_half_away(double v) { return v >= 0 ? std::trunc(v + 0.5) : -std::trunc(-v + 0.5); }

}  // namespace

bool arc_area_tiles(const AD_IMG& img, double lam0, double clip_south, double clip_north,
                    double clip_west, double clip_east, arc_tile_reach reach, arc_tile_range* t) {
  // The first tile is the one holding the sample one column west of the piece. With 100 samples to
  // clip_west, 99 / 128 truncates to tile 0. Truncation goes toward zero, so positions slightly
  // before the image also give 0.
  t->tc0 = std::trunc(((clip_west - lam0) * img.arv / 360 - 1) / ARC_TILE_EDGE);
  t->tr0 = std::trunc(((img.origin_lat - clip_north) * img.brv / 360 - 1) / ARC_TILE_EDGE);
  if (!(t->tc0 >= 0 && t->tc0 < img.tile_cols && t->tr0 >= 0 && t->tr0 < img.tile_rows)) {
    iError("Computed tile is out of range!");
    return false;
  }
  // ADRG reaches one sample past the south-east corner, and its counts are capped at the image's
  // full tile count, not the count remaining after the first tile. ADRI rounds and caps to the
  // remaining tiles.
  if (reach == ARC_REACH_ONE_SAMPLE) {
    t->ntc = std::trunc(((clip_east - lam0) * img.arv / 360 + 1) / ARC_TILE_EDGE) - t->tc0 + 1;
    t->ntr = std::trunc(((img.origin_lat - clip_south) * img.brv / 360 + 1) / ARC_TILE_EDGE) -
             t->tr0 + 1;
    if (!(t->ntc <= img.tile_cols)) t->ntc = img.tile_cols;
    if (!(t->ntr <= img.tile_rows)) t->ntr = img.tile_rows;
  } else {
    t->ntc = round_half_away((clip_east - lam0) * img.arv / 360 / ARC_TILE_EDGE) - t->tc0 + 1;
    t->ntr =
        round_half_away((img.origin_lat - clip_south) * img.brv / 360 / ARC_TILE_EDGE) - t->tr0 + 1;
    if (!(t->ntc <= img.tile_cols - t->tc0)) t->ntc = img.tile_cols - t->tc0;
    if (!(t->ntr <= img.tile_rows - t->tr0)) t->ntr = img.tile_rows - t->tr0;
  }
  // A piece whose east or south edge comes before its first tile gives a negative count, which
  // becomes zero tiles.
  if (t->ntc < 0) t->ntc = 0;
  if (t->ntr < 0) t->ntr = 0;
  return true;
}

bool arc_polar_tiles(const AD_IMG& img, double clip_south, double clip_north, double clip_west,
                     double clip_east, arc_tile_range* t) {
  const double origin[2] = {img.origin_lat, img.origin_lon};
  double box[4];
  polar_bbox(clip_north, clip_south, clip_west, clip_east, box, origin, img.brv);
  // The polar box is already in image samples, so each edge is widened by one sample before it is
  // divided into tiles.
  t->tc0 = std::trunc((box[0] - 1) / ARC_TILE_EDGE);
  t->tr0 = std::trunc((box[2] - 1) / ARC_TILE_EDGE);
  t->ntc = std::trunc((box[1] + 1) / ARC_TILE_EDGE) - t->tc0 + 1;
  t->ntr = std::trunc((box[3] + 1) / ARC_TILE_EDGE) - t->tr0 + 1;
  if (!(t->ntc <= img.tile_cols)) t->ntc = img.tile_cols;
  if (!(t->ntr <= img.tile_rows)) t->ntr = img.tile_rows;
  if (!(t->ntc >= 0)) t->ntc = 0;
  if (!(t->ntr >= 0)) t->ntr = 0;
  // The first tile may lie before the image (the walk skips such tiles);
  // keep it within what an int32 holds.
  if (!(std::fabs(t->tc0) < 1e9 && std::fabs(t->tr0) < 1e9)) {
    iError("Computed tile is out of range!");
    return false;
  }
  return true;
}
