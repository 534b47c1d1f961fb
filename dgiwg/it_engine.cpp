// IT per-map engine: the corner fits between map metres and image pixels,
// the colour merge, and the resampling of one map into the output grid.
//
// Positions: a map's image has W x NX columns and H x NY rows (tile size W x
// H, NX x NY tiles); image position (col, row) = (i, j) is the north-west
// corner of pixel (i, j), whose value sits at its centre (i + 0.5, j + 0.5).
// The four EdgeCoordinates are the corners of pixels (0, 0), (last, 0),
// (last, last) and (0, last). An output pixel is sampled at its centre and
// takes the image pixel that contains that point: (floor(col), floor(row)).
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/iface.h"
#include "dgiwg/dg_import.h"
#include "dgiwg/it_product.h"
#include "lib/geodesy.h"

namespace {

// How far a fit may miss a corner it interpolates: a billionth of the
// map's extent in either unit.
constexpr double kFitTolerance = 1e-9;
// Frame bounds taken with this margin (image pixels), so that a frame point
// on a pixel's corner keeps that pixel despite rounding.
constexpr double kFrameMargin = 1e-6;

// The last image column (row) of a map of `tiles` tiles across (down) of
// `tile_size` pixels.
double last_pixel(int32_t tile_size, int32_t tiles) {
  return static_cast<double>(tile_size) * tiles - 1;
}

// The four corners in EdgeCoordinates order: image positions and map
// metres.
struct corners {
  double col[4], row[4], east[4], north[4];
  explicit corners(const it_map* map) {
    const double last_col = last_pixel(map->TileWidth, map->header.NumTilesX);
    const double last_row = last_pixel(map->TileHeight, map->header.NumTilesY);
    const double c[4] = {0, last_col, last_col, 0};
    const double r[4] = {0, 0, last_row, last_row};
    for (int k = 0; k < 4; ++k) {
      col[k] = c[k];
      row[k] = r[k];
      east[k] = map->header.EdgeCoordinates[k].easting;
      north[k] = map->header.EdgeCoordinates[k].northing;
    }
  }
};

// Fits two bilinear mappings of (u, v) through four points: targets p and q.
// The unknowns are solved from the normal equations of the four rows
// (1, u', v', u'v'), which with four points are the exact interpolation;
// the result must reproduce every target within the tolerance.
bool fit_pair(const double u[4], const double v[4], const double p[4], const double q[4],
              it_fit* fp, it_fit* fq) {
  it_fit base{};
  base.u0 = u[0];
  base.v0 = v[0];
  double su = 0, sv = 0, sp = 0, sq = 0;
  for (int k = 0; k < 4; ++k) {
    su = std::max(su, std::fabs(u[k] - u[0]));
    sv = std::max(sv, std::fabs(v[k] - v[0]));
    sp = std::max(sp, std::fabs(p[k] - p[0]));
    sq = std::max(sq, std::fabs(q[k] - q[0]));
  }
  if (!(su > 0) || !(sv > 0)) return false;
  base.su = su;
  base.sv = sv;
  double design[16], normal[16] = {0}, rhs_p[4] = {0}, rhs_q[4] = {0}, scratch[16] = {0};
  for (int k = 0; k < 4; ++k) {
    const double uu = (u[k] - base.u0) / su, vv = (v[k] - base.v0) / sv;
    design[4 * k + 0] = 1;
    design[4 * k + 1] = uu;
    design[4 * k + 2] = vv;
    design[4 * k + 3] = uu * vv;
  }
  lsq_accumulate(design, p, normal, rhs_p, 4, 4);
  lsq_accumulate(design, q, scratch, rhs_q, 4, 4);
  if (lsq_invert(normal, 4) != 1) return false;
  *fp = base;
  *fq = base;
  for (int i = 0; i < 4; ++i) {
    fp->a[i] = 0;
    fq->a[i] = 0;
    for (int j = 0; j < 4; ++j) {
      fp->a[i] += normal[4 * i + j] * rhs_p[j];
      fq->a[i] += normal[4 * i + j] * rhs_q[j];
    }
  }
  for (int k = 0; k < 4; ++k) {
    if (!(std::fabs(it_bilinear(fp, u[k], v[k]) - p[k]) <= kFitTolerance * std::max(sp, 1.0)) ||
        !(std::fabs(it_bilinear(fq, u[k], v[k]) - q[k]) <= kFitTolerance * std::max(sq, 1.0)))
      return false;
  }
  return true;
}

int16_t fit_failed(const it_map* map) {
  iError("The corners of IT map %s do not define its image", it_sheet_text(map->header).text);
  return 0;
}

void box_of(const double rect[4], double box[4], const it_fit* first, const it_fit* second) {
  box[0] = 1e20;
  box[1] = -1e20;
  box[2] = 1e20;
  box[3] = -1e20;
  const double us[2] = {rect[0], rect[1]}, vs[2] = {rect[2], rect[3]};
  for (double u : us)
    for (double v : vs) {
      const double a = it_bilinear(first, u, v), b = it_bilinear(second, u, v);
      box[0] = std::min(box[0], a);
      box[1] = std::max(box[1], a);
      box[2] = std::min(box[2], b);
      box[3] = std::max(box[3], b);
    }
}

// The resources of one map, released when the engine returns; every return
// also ends the status report and closes the file.
struct map_run {
  int fd = -1;
  it_map* map = nullptr;
  uint8_t* tile = nullptr;
  uint8_t* coded = nullptr;
  ~map_run() {
    it_free_tiles(&map);
    iFree(tile);
    iFree(coded);
    iStatusEnd();
    if (fd >= 0) iFileClose(fd);
  }
};

int16_t engine_fail(const char* message) {
  if (message) iError("%s", message);
  return 0;
}

// Inclusive range of output indexes whose centres may fall within [lo, hi]
// (metres from the grid edge), one index of margin on either side, limited
// to 0..size - 1. False when none.
bool index_range(double lo, double hi, double spacing, int32_t size, int32_t* first,
                 int32_t* last) {
  double a = std::floor(lo / spacing - 0.5) - 1, b = std::ceil(hi / spacing - 0.5) + 1;
  if (!(a <= b)) return false;
  a = std::max(a, 0.0);
  b = std::min(b, static_cast<double>(size) - 1);
  if (a > b) return false;
  *first = static_cast<int32_t>(a);
  *last = static_cast<int32_t>(b);
  return true;
}

// Starts the status report of an import's first map: 1; 0 after "Failed
// to create Status dialog!" (the report ended).
bool start_status(const char* status_title) {
  char text[64];
  std::snprintf(text, sizeof text, "%ld Percent Complete", 0L);
  if (iStatusStart(status_title, text) == 1) return true;
  iStatusEnd();
  engine_fail("Failed to create Status dialog!");
  return false;
}

// The fits of one map between image positions and map metres, both ways.
struct map_fits {
  it_fit to_x, to_y;      // image position to map metres
  it_fit to_col, to_row;  // map metres to image position
};

// The image pixels {first column, last column, first row, last row} of the
// clipped area `clip` (metres, taken to image positions through `fits`),
// limited to the image; false when the area's pixel box is not finite. An
// empty range (first beyond last) means nothing of the map lies inside.
bool clip_pixels(const it_map& map, const map_fits& fits, const double clip[4], double pixels[4]) {
  const it_header& h = map.header;
  double area[4];
  it_pixel_box(clip, area, &fits.to_col, &fits.to_row);
  if (!std::isfinite(area[0]) || !std::isfinite(area[1]) || !std::isfinite(area[2]) ||
      !std::isfinite(area[3]))
    return false;
  pixels[0] = std::max(std::floor(area[0]), 0.0);
  pixels[1] = std::min(std::floor(area[1]), last_pixel(map.TileWidth, h.NumTilesX));
  pixels[2] = std::max(std::floor(area[2]), 0.0);
  pixels[3] = std::min(std::floor(area[3]), last_pixel(map.TileHeight, h.NumTilesY));
  return true;
}

// The frame {min column, max column, min row, max row} (image positions,
// the frame points taken there through `fits`): the image pixels that hold
// map data. A map without frame points has data everywhere.
void frame_pixels(const it_map& map, const map_fits& fits, double frame[4]) {
  const it_header& h = map.header;
  frame[0] = 0;
  frame[1] = last_pixel(map.TileWidth, h.NumTilesX);
  frame[2] = 0;
  frame[3] = last_pixel(map.TileHeight, h.NumTilesY);
  if (h.NumFrameCoordinates <= 0) return;
  frame[0] = frame[2] = 1e20;
  frame[1] = frame[3] = -1e20;
  for (int k = 0; k < h.NumFrameCoordinates; ++k) {
    const it_point& p = h.FrameCoordinates[k];
    const double c = it_bilinear(&fits.to_col, p.easting, p.northing);
    const double r = it_bilinear(&fits.to_row, p.easting, p.northing);
    frame[0] = std::min(frame[0], c);
    frame[1] = std::max(frame[1], c);
    frame[2] = std::min(frame[2], r);
    frame[3] = std::max(frame[3], r);
  }
}

enum class tile_read { stored, empty, failed };

// Reads tile (tc, tr) of the open map into run.coded and decodes it into
// run.tile (TileWidth x TileHeight pixels). `empty` for a tile stored
// without bytes; `failed` after a message naming the tile of map `sheet`.
tile_read read_tile(map_run& run, int32_t tc, int32_t tr, const char* sheet) {
  const it_map& map = *run.map;
  const it_header& h = map.header;
  uint32_t length = 0;
  const uint32_t offset =
      it_tile_offset(h.NumTilesX, h.NumTilesY, map.TileTable, &length, static_cast<int16_t>(tc),
                     static_cast<int16_t>(tr), h.Version);
  if (length == 0) return tile_read::empty;
  iFree(run.coded);
  run.coded = static_cast<uint8_t*>(iAlloc(length));
  if (!run.coded) {
    engine_fail("Insufficient Global Memory for it tile");
    return tile_read::failed;
  }
  if (!it_read_at(run.fd, static_cast<uint64_t>(map.map_offset) + offset, run.coded, length)) {
    iError("Unable to read the tile of column %ld, row %ld of IT map %s", static_cast<long>(tc),
           static_cast<long>(tr), sheet);
    return tile_read::failed;
  }
  if (get_IT_tile(run.coded, length, map.TileWidth * map.TileHeight, run.tile) != 1) {
    iError("The tile of column %ld, row %ld of IT map %s is damaged", static_cast<long>(tc),
           static_cast<long>(tr), sheet);
    return tile_read::failed;
  }
  return tile_read::stored;
}

// What the sampling of one map's tiles into the output needs, and what it
// counts.
struct map_sampling {
  const it_map* map;
  const map_fits* fits;
  double frame[4];        // frame_pixels
  const int32_t* lookup;  // map colour to output palette entry
  it_output_grid* grid;
  const char* status_title;
  int64_t total;           // output pixels
  int64_t report_every;    // written pixels between status updates
  int64_t beyond_palette;  // pixels whose value lies beyond the map's palette
};

// Samples the decoded tile (tc, tr) into the output pixels not yet written
// whose centres fall on one of its pixels inside the frame. False after
// "Process Canceled" or "Status Update Failed!".
bool sample_tile(map_sampling& s, const uint8_t* tile, int32_t tc, int32_t tr) {
  const int32_t W = s.map->TileWidth, H = s.map->TileHeight;
  it_output_grid* grid = s.grid;
  const double col0 = static_cast<double>(tc) * W, row0 = static_cast<double>(tr) * H;
  const double tile_rect[4] = {col0, col0 + W, row0, row0 + H};
  double covers[4];
  it_map_box(tile_rect, covers, &s.fits->to_x, &s.fits->to_y);
  int32_t c0, c1, r0, r1;
  if (!index_range(covers[0] - grid->west, covers[1] - grid->west, grid->spacing_x, grid->size_x,
                   &c0, &c1) ||
      !index_range(covers[2] - grid->south, covers[3] - grid->south, grid->spacing_y, grid->size_y,
                   &r0, &r1))
    return true;
  // Pixels of this tile that lie in the frame.
  const double i_lo = std::max(col0, std::ceil(s.frame[0] - kFrameMargin));
  const double i_hi = std::min(col0 + W - 1, std::floor(s.frame[1] + kFrameMargin));
  const double j_lo = std::max(row0, std::ceil(s.frame[2] - kFrameMargin));
  const double j_hi = std::min(row0 + H - 1, std::floor(s.frame[3] + kFrameMargin));
  if (!(i_lo <= i_hi && j_lo <= j_hi)) return true;

  for (int32_t r = r0; r <= r1; ++r) {
    if (iStatusCheck() != 1) {
      engine_fail("Process Canceled");
      return false;
    }
    const double Y = grid->south + (r + 0.5) * grid->spacing_y;
    dgiwg::dg_touch_row(grid->filled, grid->size_x, r, grid->rows_touched);
    uint8_t* out_row = grid->image + static_cast<int64_t>(r) * grid->size_x;
    uint8_t* filled_row = grid->filled + static_cast<int64_t>(r) * grid->size_x;
    for (int32_t c = c0; c <= c1; ++c) {
      if (iStatusCheck() != 1) {
        engine_fail("Process Canceled");
        return false;
      }
      const double X = grid->west + (c + 0.5) * grid->spacing_x;
      const double i = std::floor(it_bilinear(&s.fits->to_col, X, Y));
      const double j = std::floor(it_bilinear(&s.fits->to_row, X, Y));
      if (!(i >= i_lo && i <= i_hi && j >= j_lo && j <= j_hi)) continue;
      if (filled_row[c] != 0) continue;
      const uint8_t value =
          tile[static_cast<int32_t>(j - row0) * W + static_cast<int32_t>(i - col0)];
      if (value >= s.map->header.NumColors) {
        ++s.beyond_palette;
        continue;
      }
      const int64_t written = ++grid->written;
      if (s.report_every > 0 && written % s.report_every == 0) {
        char text[64];
        std::snprintf(text, sizeof text, "%ld Percent Complete",
                      static_cast<long>(written * 100 / s.total));
        if (iStatusUpdate(s.status_title, text) != 1) {
          engine_fail("Status Update Failed!");
          return false;
        }
      }
      out_row[c] = static_cast<uint8_t>(s.lookup[value]);
      filled_row[c] = 1;
    }
  }
  return true;
}

}  // namespace

double it_bilinear(const it_fit* fit, double u, double v) {
  const double uu = (u - fit->u0) / fit->su, vv = (v - fit->v0) / fit->sv;
  return fit->a[0] + fit->a[1] * uu + fit->a[2] * vv + fit->a[3] * uu * vv;
}

int16_t it_fit_image_to_map(it_fit* x, it_fit* y, const it_map* map) {
  const corners c(map);
  return fit_pair(c.col, c.row, c.east, c.north, x, y) ? 1 : fit_failed(map);
}

int16_t it_fit_map_to_image(it_fit* col_fit, it_fit* row_fit, const it_map* map) {
  const corners c(map);
  return fit_pair(c.east, c.north, c.col, c.row, col_fit, row_fit) ? 1 : fit_failed(map);
}

void it_pixel_box(const double rect[4], double box[4], const it_fit* col, const it_fit* row) {
  box_of(rect, box, col, row);
}

void it_map_box(const double rect[4], double box[4], const it_fit* x, const it_fit* y) {
  box_of(rect, box, x, y);
}

void it_merge_palette(int32_t map_colors, const uint8_t map_palette[][3], int32_t* out_count,
                      uint8_t out_palette[256][3], int32_t* lookup) {
  for (int32_t i = 0; i < map_colors; ++i) {
    const uint8_t* c = map_palette[i];
    int32_t found = -1;
    for (int32_t j = 0; j < *out_count && found < 0; ++j)
      if (std::memcmp(out_palette[j], c, 3) == 0) found = j;
    if (found < 0 && *out_count < 256) {
      found = (*out_count)++;
      std::memcpy(out_palette[found], c, 3);
    }
    if (found < 0) {
      iError("Too many colors were sorted");
      const int32_t rgb[3] = {c[0], c[1], c[2]};
      found = dgiwg::dg_nearest_colour(out_palette, *out_count, rgb);
    }
    lookup[i] = found;
  }
}

int16_t it_file_import(const FILE_SPEC* spec, const it_directory_entry* entry, const double clip[4],
                       it_output_grid* grid, const char* title, int16_t* first_call) {
  char status_title[256];
  std::snprintf(status_title, sizeof status_title, "%s", title ? title : "");
  if (*first_call == 1 && !start_status(status_title)) return 0;
  map_run run;
  run.fd = iFileOpen(spec, O_RDONLY);
  if (run.fd < 0) return 0;  // iFileOpen has shown why
  run.map = it_read_tiles(run.fd, entry);
  if (!run.map) return 0;
  const it_map& map = *run.map;
  const it_header& h = map.header;
  const it_sheet_text sheet(h);

  map_fits fits;
  if (it_fit_image_to_map(&fits.to_x, &fits.to_y, run.map) != 1 ||
      it_fit_map_to_image(&fits.to_col, &fits.to_row, run.map) != 1)
    return 0;
  int32_t lookup[IT_MAX_COLORS];
  it_merge_palette(h.NumColors, h.Palette, &grid->color_count, grid->palette, lookup);

  double pixels[4];
  if (!clip_pixels(map, fits, clip, pixels)) return engine_fail("Computed tile is out of range!");
  const int64_t width = grid->size_x, total = width * grid->size_y;
  map_sampling sampling{&map, &fits, {}, lookup, grid, status_title, total, 5 * width, 0};
  frame_pixels(map, fits, sampling.frame);
  *first_call = 0;
  if (!(pixels[0] <= pixels[1] && pixels[2] <= pixels[3])) return 1;  // nothing of the map inside

  const int32_t W = map.TileWidth, H = map.TileHeight;
  const int32_t tc0 = static_cast<int32_t>(pixels[0]) / W,
                tc1 = static_cast<int32_t>(pixels[1]) / W;
  const int32_t tr0 = static_cast<int32_t>(pixels[2]) / H,
                tr1 = static_cast<int32_t>(pixels[3]) / H;
  run.tile = static_cast<uint8_t*>(iAlloc(static_cast<size_t>(W * H)));
  if (!run.tile) return engine_fail("Insufficient Global Memory for it tile");

  if (iStatusCheck() != 1) return engine_fail("Process Canceled");
  for (int32_t tr = tr0; tr <= tr1; ++tr) {
    if (iStatusCheck() != 1) return engine_fail("Process Canceled");
    for (int32_t tc = tc0; tc <= tc1; ++tc) {
      if (iStatusCheck() != 1) return engine_fail("Process Canceled");
      const tile_read read = read_tile(run, tc, tr, sheet.text);
      if (read == tile_read::failed) return 0;
      if (read == tile_read::empty) continue;  // a tile stored without bytes holds no data
      if (!sample_tile(sampling, run.tile, tc, tr)) return 0;
    }
  }
  if (sampling.beyond_palette > 0)
    iNote("IT map %s: %ld pixels hold colours beyond its %d palette entries and are left empty",
          sheet.text, static_cast<long>(sampling.beyond_palette), static_cast<int>(h.NumColors));
  return 1;
}
