// The walk over the DTED cells of an area: the one-degree cells that the
// area and a disc's coverage share, read row by row from the south, and the
// next discs while corners of the area are still missing.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/iface.h"
#include "core/settings.h"
#include "elevation/dted.h"
#include "elevation/dted_internal.h"
#include "elevation/input_file.h"

namespace {

constexpr int32_t CORNER_SW = 1, CORNER_NW = 2, CORNER_NE = 4, CORNER_SE = 8;

// First and last whole-degree cell index of the range [low, high]: a range
// that ends on a whole degree takes no cell beyond it, unless that leaves
// none (a range of one whole degree reads the cell starting there).
void cell_span(double low, double high, int64_t* first, int64_t* last) {
  *first = static_cast<int64_t>(std::floor(low));
  *last = static_cast<int64_t>(std::floor(high));
  if (high == std::floor(high) && *last > *first) --*last;
}

// The corner report shown when a disc leaves corners missing.
void corner_report(char* out, size_t size, int32_t mask) {
  auto mark = [mask](int32_t bit) { return (mask & bit) ? 'X' : 'O'; };
  std::snprintf(out, size,
                "Not all corners have been found%s%1c %1c  X = data, O = no data%s%1c %1c", "\n",
                mark(CORNER_NW), mark(CORNER_NE), "\n", mark(CORNER_SW), mark(CORNER_SE));
}

// The cells that the disc's area list names, as (south, west) corners in
// degrees (west within -180 to 179). Empty when the list cannot be read
// (after dtFileOpenOncdir's message).
std::vector<std::pair<int32_t, int32_t>> listed_cells(const FILE_SPEC* root) {
  std::vector<std::pair<int32_t, int32_t>> cells;
  FILE* stream = dtFileOpenOncdir(root);
  if (!stream) return cells;
  bool in_column = false;
  int32_t west = 0;
  char line[100];
  while (dtGetLine(line, static_cast<int32_t>(sizeof line), stream)) {
    dted_onc_entry entry;
    if (!dted_onc_line(line, &entry)) continue;
    if (entry.kind == DTED_ONC_LONGITUDE) {
      in_column = true;
      west = entry.degrees == 180 ? -180 : entry.degrees;
    } else if (in_column) {
      cells.emplace_back(entry.degrees, west);
    }
  }
  std::fclose(stream);
  return cells;
}

// The longitude of a cell column within -180 to 179, as the cell names
// give it.
int32_t globe_longitude(int64_t west) {
  const int64_t within = ((west + 180) % 360 + 360) % 360 - 180;
  return static_cast<int32_t>(within);
}

// Notes a cell that did not open: one that the area list names (`listed`)
// and that is missing, a link that leads nowhere, or a file the user may
// not read; and any cell that is there but that the system cannot look at
// or open, with the system's reason. (One that is there but no regular
// file has had its message from the open.)
void note_unopened(const FILE_SPEC* root, const std::vector<std::pair<int32_t, int32_t>>& listed,
                   int64_t lat, int64_t west, const char* lon_dir, const char* lat_name,
                   int32_t level) {
  const std::pair<int32_t, int32_t> id(static_cast<int32_t>(lat), globe_longitude(west));
  const bool on_list = std::find(listed.begin(), listed.end(), id) != listed.end();
  const std::string path = dted_cell_path(root, lon_dir, lat_name, level);
  int reason = 0;
  const elev_unopened why = elev_why_unopened(path.c_str(), &reason);
  if (why == ELEV_NOT_REGULAR || (why == ELEV_ABSENT && !on_list)) return;
  iNote("DTED cell %s%s cannot be opened%s", path.c_str(), on_list ? " of the area list" : "",
        file_open_reason(reason).c_str());
}

}  // namespace

void dted_cell_names(double south, double west, char lat_name[8], char lon_dir[8]) {
  const long lat = static_cast<long>(std::floor(south));
  long lon = static_cast<long>(std::floor(west));
  const char* hemisphere = "e";
  if (lon >= -180 && lon < 0) {
    hemisphere = "w";
  } else if (lon >= 180) {
    hemisphere = "w";
    lon = 360 - lon;
  } else if (lon < -180) {
    lon += 360;
  }
  // Within the globe both names fit their 8 bytes.
  std::snprintf(lat_name, 8, "%s%02ld", lat < 0 ? "s" : "n", std::labs(lat) % 100);
  std::snprintf(lon_dir, 8, "%s%03ld", hemisphere, std::labs(lon) % 1000);
}

dted_walk dted_walk_of_request(import_request* rq, int16_t* grid, int32_t level, int16_t null_value,
                               const char* title, const char* prompt, int64_t* counter) {
  dted_walk walk{};
  walk.grid = elev_grid_of_request(rq, grid);
  walk.south = rq->south;
  walk.north = rq->north;
  walk.west = rq->west;
  walk.east = rq->east;
  walk.level = level;
  walk.null_value = null_value;
  walk.title = title;
  walk.prompt = prompt;
  walk.counter = counter;
  return walk;
}

int16_t dted_walk_disc(const FILE_SPEC* root, const dted_bounds* coverage, dted_walk* w) {
  for (double& a : w->accuracy) a = -1.0;
  if (w->level < 0) return 1;
  const double S = std::max(w->south, coverage->south), N = std::min(w->north, coverage->north);
  const double W = std::max(w->west, coverage->west), E = std::min(w->east, coverage->east);
  if (!(S <= N) || !(W <= E)) return 1;
  int64_t row_first, row_last, col_first, col_last;
  cell_span(S, N, &row_first, &row_last);
  cell_span(W, E, &col_first, &col_last);
  // A coverage is at most a few hundred cells each way; anything larger
  // is not a disc's.
  if (row_last - row_first > 360 || col_last - col_first > 720) return 1;
  // A cell that the area list names but that cannot be opened leaves its
  // samples empty: the user is told which file it is. (Cells the list does
  // not name, open sea, are not on the disc by design.)
  const std::vector<std::pair<int32_t, int32_t>> listed = listed_cells(root);

  for (int64_t k = row_first; k <= row_last; ++k) {
    for (int64_t m = col_first; m <= col_last; ++m) {
      dted_bounds clip{m == col_first ? W : static_cast<double>(m),
                       m == col_last ? E : static_cast<double>(m + 1),
                       k == row_first ? S : static_cast<double>(k),
                       k == row_last ? N : static_cast<double>(k + 1)};
      char lat_name[8], lon_dir[8];
      dted_cell_names(static_cast<double>(k), static_cast<double>(m), lat_name, lon_dir);
      FILE* cell = dtFileOpenCell(root, lon_dir, lat_name, w->level);
      if (!cell) {
        note_unopened(root, listed, k, m, lon_dir, lat_name, w->level);
        continue;
      }
      char cell_name[40];
      std::snprintf(cell_name, sizeof cell_name, "%s/%s.dt%ld", lon_dir, lat_name,
                    static_cast<long>(w->level));
      dted_bounds bounds;
      char reason[64];
      if (!dted_parse_uhl(cell, &bounds, reason, sizeof reason)) {
        std::fclose(cell);
        iError("DTED cell %s cannot be read: %s", cell_name, reason);
        continue;
      }
      // Across the 180-degree meridian the area's longitudes run on past
      // 180 (or below -180) while the cell's header keeps its own: the
      // cell is read in its own frame, the grid and clip moved into it.
      const double frame = 360.0 * std::round((bounds.west - static_cast<double>(m)) / 360.0);
      clip.south = std::max(clip.south, bounds.south);
      clip.west = std::max(clip.west, bounds.west - frame);
      clip.north = std::min(clip.north, bounds.north);
      clip.east = std::min(clip.east, bounds.east - frame);
      double accuracy[4] = {-1.0, -1.0, -1.0, -1.0};
      const elev_grid& g = w->grid;
      const int16_t result =
          dted_grid_cell(cell, clip.south, clip.north, clip.west + frame, clip.east + frame,
                         g.south, g.west + frame, g.dy, g.dx, g.value_min, g.value_max, accuracy,
                         g.cols, g.rows, w->counter, w->null_value, w->title, g.image, cell_name);
      std::fclose(cell);
      if (result == 0) return 0;
      if (result != 1) continue;
      ++w->cells_read;
      for (int a = 0; a < 4; ++a) w->accuracy[a] = std::max(w->accuracy[a], accuracy[a]);
    }
  }
  return 1;
}

int32_t dted_walk_corners(const dted_walk* w) {
  const bool own = w->step < 1;
  const int64_t step = own ? 1 : w->step;
  const elev_grid& g = w->grid;
  const int64_t last_col = (own ? g.cols : w->out_cols) - 1;
  const int64_t last_row = (own ? g.rows : w->out_rows) - 1;
  if (!g.image || last_col < 0 || last_row < 0) return 0;
  // Output sample (c, r) lies between grid columns c / step rounded down
  // and up, and rows likewise; it holds data when all of them do.
  auto holds = [w, &g, step](int64_t c, int64_t r) {
    for (int64_t gr : {r / step, (r + step - 1) / step})
      for (int64_t gc : {c / step, (c + step - 1) / step}) {
        if (gr >= g.rows || gc >= g.cols) return false;
        if (g.image[gr * g.cols + gc] == w->null_value) return false;
      }
    return true;
  };
  int32_t mask = 0;
  if (holds(0, 0)) mask |= CORNER_SW;
  if (holds(0, last_row)) mask |= CORNER_NW;
  if (holds(last_col, last_row)) mask |= CORNER_NE;
  if (holds(last_col, 0)) mask |= CORNER_SE;
  return mask;
}

int16_t dted_walk_discs(FILE_SPEC** root, const dted_bounds* coverage, int32_t shift,
                        dted_walk* w) {
  dted_bounds disc = *coverage;
  for (;;) {
    if (dted_walk_disc(*root, &disc, w) != 1) return 0;
    // Under the pixel-centre rule a cell's clip meeting a corner of the
    // area does not say that the corner sample got a value (and a void post
    // there leaves it without one): the report tells what the output holds.
    w->corner_mask = dted_walk_corners(w);
    if (w->corner_mask == DTED_ALL_CORNERS) return 1;
    // Corners are missing: ask for the next disc.
    iSetDir(&startup_dir);
    char report[160];
    corner_report(report, sizeof report, w->corner_mask);
    (*root)->type[0] = '\0';
    int32_t cancelled = 0;
    char prompt[40];
    std::snprintf(prompt, sizeof prompt, "%s", w->prompt ? w->prompt : "Choose dmed file");
    FILE_SPEC* next = iNextInput(*root, report, &cancelled, "Mount next DTED CD-ROM", prompt,
                                 nullptr, "dmed", (*root)->type);
    if (!next) return 1;  // cancelled, or no further disc: the walk ends here
    iFree(*root);
    *root = next;
    // A disc whose area list cannot be read, or whose "dmed" is no regular
    // file, adds nothing; the next one may.
    if (!elev_marker_usable(*root) || dted_coverage_shifted(*root, shift, &disc) != 1) {
      disc = dted_bounds{0, -1, 0, -1};
      continue;
    }
    int32_t lat_interval = 0;
    if (w->level < 0 && dted_probe_cell(*root, &lat_interval, &w->level) != 1) w->level = -1;
  }
}

void dted_walk_skip_unused(bool none_read) {
  // Only the console has words given in advance; the windowed program asks.
  size_t before = 0;
  const name_node* node = settings.cd_list;
  while (node && !(node->name && std::strcmp(node->name, "END_OF_INPUT") == 0)) {
    node = node->next;
    ++before;
  }
  // Without "END_OF_INPUT" the DTED discs end after the first when a walk
  // would find every corner on it: that one is passed over when no walk
  // read it.
  size_t taken = before + 1;
  if (!node) {
    if (!none_read || before == 0) return;
    taken = before = 1;
  }
  // Each word is taken as the next disc question would take it, so that it
  // is noted as an input like every word the walk reads.
  for (size_t k = 0; k < taken && settings.cd_list; ++k) {
    const std::string word = settings.cd_list->name ? settings.cd_list->name : "";
    char prompt[] = "Choose dmed file";
    int32_t cancelled = 0;
    iFree(iNextInput(nullptr, nullptr, &cancelled, nullptr, prompt, nullptr, "dmed", ""));
    if (k < before)
      iNote("The DTED disc %s is not read: the corners of the area hold data without it",
            word.c_str());
  }
  iSetDir(&startup_dir);
}
