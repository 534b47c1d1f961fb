// Palettes: generated colour cubes with a grey ramp, colour lists, the
// nearest-colour search and the 2048-byte palette block of a VANU raster file.
//
// Palette block, little-endian:
//
//   offset  width  type    field
//   0       4      int32   magic, 40000000
//   4       2      int16   kind
//   6       2      uint16  levels_r
//   8       2      uint16  levels_g
//   10      2      uint16  levels_b
//   12      2      uint16  first_gray
//   14      2      uint16  ncolors
//   16      1536   uint16  256 entries of r, g, b in index order
//   1552    496            unused (zeros)
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/bytes.h"
#include "core/iface.h"
#include "core/ini.h"
#include "core/raster.h"

namespace {

constexpr int32_t SZ_PALETTE_USED = 16 + 6 * MAX_COLOR;
static_assert(SZ_PALETTE_USED == 1552, "palette block fields add up to 1552 bytes");
static_assert(SZ_PALETTE_USED <= SZ_PALETTE, "Increase SZ_PALETTE");

// The generated palettes always offer at least this many colours.
constexpr int32_t GENERATED_COLORS = 216;
constexpr uint16_t DEFAULT_LEVELS = 5;

// Cube levels are usable when each is 1..256 and their product fits the
// 256 entries of a palette.
bool levels_valid(int32_t r, int32_t g, int32_t b) {
  if (r < 1 || g < 1 || b < 1 || r > MAX_COLOR || g > MAX_COLOR || b > MAX_COLOR) return false;
  return r * g * b <= MAX_COLOR;
}

// A decimal level text of the ini file; -1 when it is not a number.
int32_t parse_level(const char* text) {
  char* end = nullptr;
  long v = std::strtol(text, &end, 10);
  if (end == text) return -1;
  while (*end == ' ' || *end == '\t') ++end;
  if (*end != '\0' || v < 0 || v > 65535) return -1;
  return static_cast<int32_t>(v);
}

// Reads the cube levels of section Velder; 5, 5, 5 without an ini file or
// when the levels read cannot make a palette.
void read_levels(PALETTE* palette) {
  palette->levels_r = palette->levels_g = palette->levels_b = DEFAULT_LEVELS;
  FILE* ini = ini_open("r");
  if (ini == nullptr) return;
  char red[10], blue[10], green[10];
  ini_get(ini, "Velder", "red", "5", red, sizeof red);
  ini_get(ini, "Velder", "blue", "5", blue, sizeof blue);
  ini_get(ini, "Velder", "green", "5", green, sizeof green);
  std::fclose(ini);
  const int32_t r = parse_level(red), g = parse_level(green), b = parse_level(blue);
  if (!levels_valid(r, g, b)) {
    rlib_note(
        "The palette levels in vanu.ini are not valid (1 to 256 each, at most 256 colours); "
        "using 5, 5, 5.");
    return;
  }
  palette->levels_r = static_cast<uint16_t>(r);
  palette->levels_g = static_cast<uint16_t>(g);
  palette->levels_b = static_cast<uint16_t>(b);
}

// A palette block read from a file is used only when its counts fit the
// record: at most 256 colours, a known kind, a cube of 1..256 levels per
// primary and at most 256 entries, a grey ramp that starts inside the table.
bool block_valid(const PALETTE* p) {
  if (p->magic != PALETTE_MAGIC) return false;
  if (p->ncolors > MAX_COLOR) return false;
  switch (p->kind) {
    case 0:
      return true;
    case 1:
      return levels_valid(p->levels_r, p->levels_g, p->levels_b);
    case 2:
      return p->first_gray < MAX_COLOR;
    default:
      return false;
  }
}

int32_t cube_size(const PALETTE* p) {
  return static_cast<int32_t>(p->levels_r) * p->levels_g * p->levels_b;
}

int32_t grey_of(PAL_COLOR c) { return (static_cast<int32_t>(c.r) + c.g + c.b) / 3; }

// Level of one component in a cube of `levels` steps: the 0..65535 range cut
// into equal bins.  A level count of 0 is taken as 1.
int32_t cube_level(uint16_t component, int32_t levels) {
  if (levels < 1) levels = 1;
  int32_t level = component / (65535 / levels);
  return level > levels - 1 ? levels - 1 : level;
}

}  // namespace

int32_t palette_pack(uint8_t* block, const PALETTE* palette) {
  const int16_t swap = raster_swap_flag();
  int32_t pos = 0;
  std::memset(block, 0, SZ_PALETTE);
  put_long(block, &palette->magic, swap, &pos);
  int16_t kind = static_cast<int16_t>(palette->kind);
  put_short(block, &kind, swap, &pos);
  put_ushort(block, &palette->levels_r, swap, &pos);
  put_ushort(block, &palette->levels_g, swap, &pos);
  put_ushort(block, &palette->levels_b, swap, &pos);
  put_ushort(block, &palette->first_gray, swap, &pos);
  put_ushort(block, &palette->ncolors, swap, &pos);
  for (const PAL_COLOR& e : palette->entries) {
    put_ushort(block, &e.r, swap, &pos);
    put_ushort(block, &e.g, swap, &pos);
    put_ushort(block, &e.b, swap, &pos);
  }
  return 0;
}

int32_t palette_unpack(const uint8_t* block, PALETTE* palette) {
  const int16_t swap = raster_swap_flag();
  int32_t pos = 0;
  get_long(block, &palette->magic, swap, &pos);
  int16_t kind = 0;
  get_short(block, &kind, swap, &pos);
  palette->kind = kind;
  get_ushort(block, &palette->levels_r, swap, &pos);
  get_ushort(block, &palette->levels_g, swap, &pos);
  get_ushort(block, &palette->levels_b, swap, &pos);
  get_ushort(block, &palette->first_gray, swap, &pos);
  get_ushort(block, &palette->ncolors, swap, &pos);
  for (PAL_COLOR& e : palette->entries) {
    get_ushort(block, &e.r, swap, &pos);
    get_ushort(block, &e.g, swap, &pos);
    get_ushort(block, &e.b, swap, &pos);
  }
  return 0;
}

int32_t palette_construct(FILE* stream, PALETTE** handle) {
  if (handle == nullptr) return ST_NO_MEMORY;
  PALETTE* palette = static_cast<PALETTE*>(rlib_alloc(sizeof(PALETTE)));
  if (palette == nullptr) return ST_NO_MEMORY;
  *handle = palette;
  std::memset(palette, 0, sizeof *palette);
  palette->magic = PALETTE_MAGIC;

  if (stream != nullptr) {
    uint8_t block[SZ_PALETTE];
    if (std::fread(block, 1, SZ_PALETTE, stream) != static_cast<size_t>(SZ_PALETTE))
      return ST_READ_FAILED;
    palette_unpack(block, palette);
    return block_valid(palette) ? 0 : ST_BAD_DATA;
  }

  palette->kind = 1;
  read_levels(palette);
  if (pal_gen(palette) != 0) {
    rlib_error("pal_gen failed");
    return ST_BAD_DATA;
  }
  return 0;
}

int32_t palette_destruct(FILE* stream, int16_t free_record, int16_t free_data, PALETTE** handle) {
  if (handle == nullptr || *handle == nullptr) return 0;
  if (stream != nullptr) {
    uint8_t block[SZ_PALETTE];
    palette_pack(block, *handle);
    if (std::fwrite(block, 1, SZ_PALETTE, stream) != static_cast<size_t>(SZ_PALETTE)) {
      rlib_error("Unable to write the palette");
      return ST_WRITE_FAILED;
    }
  }
  if (free_record && free_data) {
    rlib_free(*handle);
    *handle = nullptr;
  }
  return 0;
}

int32_t pal_gen(PALETTE* palette) {
  if (palette->kind == 1) {
    // The product is formed in 32 bits: a 16-bit product of large level
    // counts would wrap to a small number.
    const int32_t n = cube_size(palette);
    if (n > MAX_COLOR) {
      rlib_error("Palgen_rgb cannot generate more than MAX_COLOR colors");
      return -1;
    }
    palette->magic = PALETTE_MAGIC;
    const int32_t lr = palette->levels_r, lg = palette->levels_g, lb = palette->levels_b;
    const int32_t step_r = lr > 1 ? 65535 / (lr - 1) : 0;
    const int32_t step_g = lg > 1 ? 65535 / (lg - 1) : 0;
    const int32_t step_b = lb > 1 ? 65535 / (lb - 1) : 0;
    for (int32_t ir = 0; ir < lr; ++ir)
      for (int32_t ig = 0; ig < lg; ++ig)
        for (int32_t ib = 0; ib < lb; ++ib) {
          PAL_COLOR& e = palette->entries[(ir * lg + ig) * lb + ib];
          e.r = static_cast<uint16_t>(ir * step_r);
          e.g = static_cast<uint16_t>(ig * step_g);
          e.b = static_cast<uint16_t>(ib * step_b);
        }
    if (n < GENERATED_COLORS) {
      const int32_t step = 65535 / (GENERATED_COLORS - n);
      for (int32_t j = n; j < GENERATED_COLORS; ++j) {
        const uint16_t grey = static_cast<uint16_t>((j - n) * step);
        palette->entries[j] = PAL_COLOR{grey, grey, grey};
      }
    }
    // A cube of more than 216 colours keeps all its entries in use, so that
    // every cube index the nearest-colour search can give is a palette colour.
    palette->ncolors = static_cast<uint16_t>(n > GENERATED_COLORS ? n : GENERATED_COLORS);
    return 0;
  }
  if (palette->kind == 2) {
    const int32_t count = palette->ncolors;
    if (count > MAX_COLOR || palette->first_gray + count > MAX_COLOR)
      rlib_fatal("pal_gen, grays colors exceed MAX_COLOR");
    for (int32_t i = 0; i < count; ++i) {
      const uint16_t grey = static_cast<uint16_t>(65535.0 / count * i);
      palette->entries[palette->first_gray + i] = PAL_COLOR{grey, grey, grey};
    }
    palette->magic = PALETTE_MAGIC;
    palette->ncolors = GENERATED_COLORS;
    return 0;
  }
  palette->ncolors = GENERATED_COLORS;
  return 0;
}

int32_t pal_color_distance(PAL_COLOR a, PAL_COLOR b, int32_t* distance) {
  *distance = std::abs(static_cast<int32_t>(a.r) - b.r) +
              std::abs(static_cast<int32_t>(a.g) - b.g) + std::abs(static_cast<int32_t>(a.b) - b.b);
  return 0;
}

int32_t pal_nearest_color(const PALETTE* palette, int32_t mode, PAL_COLOR color, uint16_t* index) {
  const int32_t ncolors = palette->ncolors < MAX_COLOR ? palette->ncolors : MAX_COLOR;
  switch (palette->kind) {
    case 0: {
      int32_t best = -1;
      for (int32_t i = 0; i < ncolors; ++i) {
        int32_t d = 0;
        pal_color_distance(color, palette->entries[i], &d);
        if (best < 0 || d < best) {
          best = d;
          *index = static_cast<uint16_t>(i);
        }
      }
      return 0;
    }
    case 1: {
      const int32_t lr = palette->levels_r, lg = palette->levels_g, lb = palette->levels_b;
      const int32_t cube = cube_size(palette);
      int32_t cube_index = -1;
      if (mode != PAL_USE_GREYS) {
        const int32_t r = cube_level(color.r, lr), g = cube_level(color.g, lg),
                      b = cube_level(color.b, lb);
        cube_index = (r * (lg > 0 ? lg : 1) + g) * (lb > 0 ? lb : 1) + b;
        if (cube_index >= ncolors) rlib_fatal("pal_nearest_color failed");
        *index = static_cast<uint16_t>(cube_index);
      }
      int32_t grey_index = -1;
      if (mode != PAL_USE_COLORS && ncolors > cube) {
        grey_index = cube + static_cast<int32_t>(grey_of(color) / 65535.0 * (ncolors - cube));
        if (grey_index > ncolors - 1) grey_index = ncolors - 1;
        *index = static_cast<uint16_t>(grey_index);
      }
      if (mode == PAL_USE_ALL && grey_index >= 0) {
        int32_t d_grey = 0, d_cube = 0;
        pal_color_distance(color, palette->entries[grey_index], &d_grey);
        pal_color_distance(color, palette->entries[cube_index], &d_cube);
        *index = static_cast<uint16_t>(d_cube > d_grey ? grey_index : cube_index);
      }
      return 0;
    }
    case 2: {
      int32_t i =
          palette->first_gray + static_cast<int32_t>(palette->ncolors / 65535.0 * grey_of(color));
      const int32_t last = palette->first_gray + palette->ncolors - 1;
      if (i > last) i = last;
      if (i > MAX_COLOR - 1) i = MAX_COLOR - 1;
      if (i < 0) i = 0;
      *index = static_cast<uint16_t>(i);
      return 0;
    }
    default:
      return -1;
  }
}
