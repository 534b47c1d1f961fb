// Elevation colour look-up table: value ranges with hue ramps and hill
// shading, the HSV to RGB conversion and the 2048-byte LUT block.
//
// LUT block, little-endian:
//
//   offset        width  type    field
//   0             4      int32   magic, 30000020
//   4 + 88 s      4      int32   segment s: aux1        (s = 0 .. 5)
//   8 + 88 s      4      int32              aux2
//   12 + 88 s     80     double             lo, hi, hue_lo, hue_hi, sat_neg,
//                                           val_neg, sat_flat, val_flat,
//                                           sat_pos, val_pos
//   532           2      int16   fit_range
//   534           1514           unused (zeros)
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "core/bytes.h"
#include "core/iface.h"
#include "core/raster.h"

namespace {

constexpr int32_t SZ_LUT_SEGMENT = 4 + 4 + 10 * 8;
constexpr int32_t SZ_LUT_USED = 4 + LUT_SEGMENTS * SZ_LUT_SEGMENT + 2;
static_assert(SZ_LUT_SEGMENT == 88, "a LUT segment is 88 bytes");
static_assert(SZ_LUT_USED == 534, "LUT block fields add up to 534 bytes");
static_assert(SZ_LUT_USED <= SZ_LUT, "Increase SZ_LUT");

// The built-in table: sea from magenta through blue to cyan at the shore,
// land from green (hue 480 = 120) through yellow and red to magenta.
const LUT_SEGMENT builtin_segments[LUT_SEGMENTS] = {
    {6, 9, -6000.0, 1.0, 300.0, 180.0, 0.4, 1.0, 1.0, 1.0, 1.0, 0.4},
    {6, 3, 1.0, 3000.0, 480.0, 300.0, 0.7, 1.0, 1.0, 1.0, 1.0, 0.7},
    {6, 9, -9000.0, -6000.0, 300.0, 300.0, 0.4, 1.0, 1.0, 1.0, 1.0, 0.4},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
};

// Pointers to the ten doubles of a segment, in block order.
void segment_doubles(LUT_SEGMENT& s, double* out[10]) {
  double* fields[10] = {&s.lo,      &s.hi,       &s.hue_lo,   &s.hue_hi,  &s.sat_neg,
                        &s.val_neg, &s.sat_flat, &s.val_flat, &s.sat_pos, &s.val_pos};
  for (int i = 0; i < 10; ++i) out[i] = fields[i];
}

bool unit(double v) { return v >= 0.0 && v <= 1.0; }

bool segment_valid(const LUT_SEGMENT& s) {
  for (double v : {s.lo, s.hi, s.hue_lo, s.hue_hi})
    if (!std::isfinite(v)) return false;
  for (double v : {s.sat_neg, s.val_neg, s.sat_flat, s.val_flat, s.sat_pos, s.val_pos})
    if (!unit(v)) return false;  // also refuses NaN
  return true;
}

}  // namespace

int32_t lut_pack(uint8_t* block, const LUT* lut) {
  const int16_t swap = raster_swap_flag();
  int32_t pos = 0;
  std::memset(block, 0, SZ_LUT);
  put_long(block, &lut->magic, swap, &pos);
  for (const LUT_SEGMENT& seg : lut->segments) {
    LUT_SEGMENT s = seg;
    put_long(block, &s.aux1, swap, &pos);
    put_long(block, &s.aux2, swap, &pos);
    double* fields[10];
    segment_doubles(s, fields);
    for (double* f : fields) put_double(block, f, swap, &pos);
  }
  put_short(block, &lut->fit_range, swap, &pos);
  return 0;
}

int32_t lut_unpack(const uint8_t* block, LUT* lut) {
  const int16_t swap = raster_swap_flag();
  int32_t pos = 0;
  get_long(block, &lut->magic, swap, &pos);
  for (LUT_SEGMENT& s : lut->segments) {
    get_long(block, &s.aux1, swap, &pos);
    get_long(block, &s.aux2, swap, &pos);
    double* fields[10];
    segment_doubles(s, fields);
    for (double* f : fields) get_double(block, f, swap, &pos);
  }
  get_short(block, &lut->fit_range, swap, &pos);
  return 0;
}

int32_t lut_check(const LUT* lut) {
  for (const LUT_SEGMENT& s : lut->segments) {
    if (s.lo == 0.0 && s.hi == 0.0) break;  // end of the table
    if (!segment_valid(s)) return ST_BAD_DATA;
  }
  return 0;
}

int32_t lut_construct(FILE* stream, LUT** handle) {
  if (handle == nullptr) return ST_NO_MEMORY;
  LUT* lut = static_cast<LUT*>(rlib_alloc(sizeof(LUT)));
  if (lut == nullptr) return ST_NO_MEMORY;
  *handle = lut;
  std::memset(lut, 0, sizeof *lut);
  lut->magic = LUT_MAGIC;

  if (stream != nullptr) {
    uint8_t block[SZ_LUT];
    if (std::fread(block, 1, SZ_LUT, stream) != static_cast<size_t>(SZ_LUT)) {
      rlib_error("Unable to read in the lut");
      return ST_READ_FAILED;
    }
    lut_unpack(block, lut);
    // Shading values outside [0, 1] would stop every lookup: refuse them here.
    if (lut->magic != LUT_MAGIC || lut_check(lut) != 0) {
      rlib_error("The lut data read in is incorrect.");
      return ST_BAD_DATA;
    }
    return 0;
  }

  std::memcpy(lut->segments, builtin_segments, sizeof builtin_segments);
  lut->fit_range = 0;
  return 0;
}

int32_t lut_destruct(FILE* stream, int16_t free_record, int16_t free_data, LUT** handle) {
  if (handle == nullptr || *handle == nullptr) return 0;
  if (stream != nullptr) {
    uint8_t block[SZ_LUT];
    lut_pack(block, *handle);
    if (std::fwrite(block, 1, SZ_LUT, stream) != static_cast<size_t>(SZ_LUT)) {
      rlib_error("Unable to write the lut");
      return ST_WRITE_FAILED;
    }
  }
  if (free_record && free_data) {
    rlib_free(*handle);
    *handle = nullptr;
  }
  return 0;
}

int32_t hsv2rgb(double hue, double saturation, double value, double* red, double* green,
                double* blue) {
  // Any hue, negative ones included, lands in a sector 0 .. 5.
  hue = std::fmod(hue, 360.0);
  if (hue < 0.0) hue += 360.0;
  if (!(hue < 360.0)) hue = 0.0;  // -tiny + 360 rounds to 360; NaN too
  if (saturation == 0.0) {
    *red = *green = *blue = value;
    return 0;
  }
  const double h = hue / 60.0;
  int sector = static_cast<int>(h);
  if (sector > 5) sector = 5;
  const double f = h - sector;
  const double p = value * (1.0 - saturation);
  const double q = value * (1.0 - saturation * f);
  const double t = value * (1.0 - saturation * (1.0 - f));
  switch (sector) {
    case 0:
      *red = value;
      *green = t;
      *blue = p;
      break;
    case 1:
      *red = q;
      *green = value;
      *blue = p;
      break;
    case 2:
      *red = p;
      *green = value;
      *blue = t;
      break;
    case 3:
      *red = p;
      *green = q;
      *blue = value;
      break;
    case 4:
      *red = t;
      *green = p;
      *blue = value;
      break;
    default:
      *red = value;
      *green = p;
      *blue = q;
      break;
  }
  return 0;
}

int32_t lut_lookup(const LUT* lut, const PALETTE* palette, double value, double shade,
                   const render_info* info, int16_t* index) {
  if (lut == nullptr || palette == nullptr || info == nullptr) return -1;
  const LUT_SEGMENT* seg = nullptr;
  for (int32_t i = 0; i < LUT_SEGMENTS; ++i) {
    const LUT_SEGMENT& s = lut->segments[i];
    if (s.lo == 0.0 && s.hi == 0.0) break;
    if (s.lo <= value && value <= s.hi) {
      seg = &s;
      break;
    }
  }
  if (seg == nullptr) return -1;

  // A segment of one value (lo = hi) has no ramp: its hue is hue_lo.
  const double span = seg->hi - seg->lo;
  const double hue = span != 0.0
                         ? seg->hue_lo + (seg->hue_hi - seg->hue_lo) * (value - seg->lo) / span
                         : seg->hue_lo;

  // The ramps between the flat pair and the end pairs divide by the scale S;
  // they are reached only for -S < shade < S, so a scale of 0 (or less)
  // gives the end pairs directly.
  const double S = info->scale;
  double s, v;
  if (std::fabs(shade) < 0.1) {
    s = seg->sat_flat;
    v = seg->val_flat;
  } else if (shade <= -S && shade < 0.0) {
    s = seg->sat_neg;
    v = seg->val_neg;
  } else if (shade >= S && shade > 0.0) {
    s = seg->sat_pos;
    v = seg->val_pos;
  } else if (shade < 0.0) {
    s = seg->sat_neg + (seg->sat_flat - seg->sat_neg) * (S + shade) / S;
    v = seg->val_neg + (seg->val_flat - seg->val_neg) * (S + shade) / S;
  } else {
    s = seg->sat_pos + (seg->sat_flat - seg->sat_pos) * (S - shade) / S;
    v = seg->val_pos + (seg->val_flat - seg->val_pos) * (S - shade) / S;
  }
  if (!unit(s) || !unit(v) || !std::isfinite(hue)) {
    rlib_error("error in lut_lookup");
    return -1;
  }

  double r = 0, g = 0, b = 0;
  if (hsv2rgb(hue, s, v, &r, &g, &b) != 0) rlib_error("hsv2rgb failed");
  const PAL_COLOR color{static_cast<uint16_t>(r * 65535.0), static_cast<uint16_t>(g * 65535.0),
                        static_cast<uint16_t>(b * 65535.0)};
  uint16_t found = 0;
  if (pal_nearest_color(palette, info->palette_usage, color, &found) != 0)
    rlib_error("pal_nearest_color failed");
  *index = static_cast<int16_t>(found);
  return 0;
}
