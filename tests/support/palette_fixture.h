// A palette shared by the colour tests: 101 greys, entry i at i % of full
// scale, so the index of a grey colour reads its HSV value in percent.
#pragma once

#include <cmath>
#include <cstdint>

#include "core/raster.h"

inline PALETTE percent_greys() {
  PALETTE p{};
  p.magic = PALETTE_MAGIC;
  p.kind = 0;
  p.ncolors = 101;
  for (int i = 0; i <= 100; ++i) {
    const uint16_t v = static_cast<uint16_t>(std::lround(i * 655.35));
    p.entries[i] = PAL_COLOR{v, v, v};
  }
  return p;
}
