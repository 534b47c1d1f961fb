// DBDBV file set: opening and checking the set, cell lookup through the
// master and index files, the samples of one cell, and the bilinear sampling
// of cells into an output grid (layout in elevation/dbdbv.h).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/iface.h"
#include "elevation/dbdbv.h"
#include "elevation/input_file.h"
#include "elevation/landfill.h"

namespace {

// Positions closer than this (in samples or output pixels) to a whole index
// are taken as on it.
constexpr double ON_SAMPLE = 1e-6;

// Pulls a position within ON_SAMPLE of a whole index onto it, so 11.9999995 becomes 12;
// inter_dbdbv then gives the far corners a weight of exactly 0, and a missing neighbour sample
// cannot void a post that lies on a grid line.
double snap(double v) {
  const double r = std::round(v);
  return std::fabs(v - r) <= ON_SAMPLE ? r : v;
}

// Reads a word in the set's byte order: a non-zero swap reads big-endian, 0 little-endian.
int32_t word32(const uint8_t* p, int16_t swap) {
  return static_cast<int32_t>(swap ? get_be32(p) : get_le32(p));
}
int16_t word16(const uint8_t* p, int16_t swap) {
  return static_cast<int16_t>(swap ? get_be16(p) : get_le16(p));
}

// True when the key is one of the table's resolutions times 10000, so 0.5 minutes matches the key
// 5000 and 5.0 minutes matches 50000.
bool is_resolution_key(int32_t key) {
  for (double r : DBDBV_RESOLUTIONS)
    if (key == static_cast<int32_t>(r * 10000)) return true;
  return false;
}

// Samples per row and column of a cell at `resolution` minutes.
int32_t cell_samples(double resolution) { return static_cast<int32_t>(60 / resolution + 0.1); }

// Reads `count` bytes at `offset`; false when the file does not hold them.
bool read_at(FILE* file, int64_t offset, void* out, size_t count) {
  // Every read seeks first, so the position that file_size or an earlier read left behind never
  // matters.
  return file && offset >= 0 && std::fseek(file, static_cast<long>(offset), SEEK_SET) == 0 &&
         std::fread(out, 1, count, file) == count;
}

// Leaves the stream at its end, and answers -1 when the seek fails.
int64_t file_size(FILE* file) {
  if (!file || std::fseek(file, 0, SEEK_END) != 0) return -1;
  return std::ftell(file);
}

// The master block that holds the grids of descriptor record d: the block
// whose first entry other than -1 points at an index record of d's key.
// -1 when none does.
int32_t find_block(dbdbv_set* set, int32_t d) {
  // set->blocks[d] caches the search. -2, which dbdbv_open sets, means not searched yet; -1 means
  // searched and not found. Each descriptor therefore scans the master file at most once.
  if (set->blocks[d] != -2) return set->blocks[d];
  set->blocks[d] = -1;
  const int64_t blocks = set->master_size / SZ_DBDBV_MASTER_BLOCK;
  std::vector<uint8_t> block(static_cast<size_t>(SZ_DBDBV_MASTER_BLOCK));
  // Only whole blocks are scanned, and no more than the first 64.
  for (int64_t b = 0; b < blocks && b < 64; ++b) {
    if (!read_at(set->master, b * SZ_DBDBV_MASTER_BLOCK, block.data(), block.size())) break;
    // A block is named by its first grid whose index record can be read.
    for (size_t e = 0; e < block.size(); e += 4) {
      const int32_t offset = word32(block.data() + e, set->swap);
      uint8_t key[4];
      // Entries that are negative, or that name an index offset that cannot be read, are passed
      // over. The first readable entry decides the block, whether it matches or not, and the break
      // ends the scan of that block.
      if (offset < 0 || !read_at(set->index, offset, key, 4)) continue;
      if (word32(key, set->swap) == set->keys[d]) set->blocks[d] = static_cast<int32_t>(b);
      break;
    }
    if (set->blocks[d] >= 0) break;
  }
  return set->blocks[d];
}

}  // namespace

dbdbv_set* dbdbv_open(const DIRECTORY* dir) {
  if (!dir) return nullptr;
  // A failed directory change is only reported; the files are still opened by name below.
  if (iSetDir(dir) != 1) iError("Error changing directories.");
  auto* set = static_cast<dbdbv_set*>(iAlloc(sizeof(dbdbv_set)));
  if (!set) {
    iError("Insufficient Memory for the DBDBV file set");
    return nullptr;
  }
  bool complete = true;
  struct member {
    const char* name;
    FILE** file;
  } members[] = {{"index", &set->index}, {"master", &set->master}, {"descrip", &set->descrip}};
  // All three files are tried before the set is refused, so each missing file gets its own
  // message.
  for (const member& m : members) {
    *m.file = elev_open_input(m.name);
    if (!*m.file) {
      // A file that is there but that the system cannot look at or open
      // is named with the system's reason.
      int reason = 0;
      elev_why_unopened(m.name, &reason);
      iError("Unable to open %s!%s\n", m.name, file_open_reason(reason).c_str());
      complete = false;
    }
  }
  // dbdbv_close closes whichever files did open and frees the set.
  auto refuse = [set]() -> dbdbv_set* {
    dbdbv_close(set);
    return nullptr;
  };
  if (!complete) return refuse();

  char path[SZ_DIRECTORY + 8];
  if (iDirToStr(dir, path, static_cast<int32_t>(sizeof path)) != 1) path[0] = '\0';
  const size_t length = std::strlen(path);
  const char* separator = length > 0 && path[length - 1] == '/' ? "" : "/";
  // The five characters counted are those of "data0"; for example "/disc" with the separator "/"
  // needs 11 characters.
  if (length + std::strlen(separator) + 5 > DBDBV_MAX_DATA_PATH) {
    iError("The DBDBV data path %s%sdata0 is longer than %ld characters", path, separator,
           static_cast<long>(DBDBV_MAX_DATA_PATH));
    return refuse();
  }
  std::string data_path = std::string(path) + separator + "data0";
  std::memcpy(set->data_path, data_path.c_str(), data_path.size() + 1);
  // The data file is opened only when a cell of the area is found, and an
  // import may find none; no output may replace it all the same.
  FILE_SPEC data{};
  data.dir = *dir;
  std::snprintf(data.name, sizeof data.name, "%s", "data0");
  file_note_input_spec(&data);

  // Byte order: the index's first word is the key 50000.
  uint8_t mark[4];
  if (!read_at(set->index, 0, mark, 4) ||
      (get_le32(mark) != DBDBV_MARK && get_be32(mark) != DBDBV_MARK)) {
    iError("The DBDBV index file does not begin with the byte-order mark 50000");
    return refuse();
  }
  // The mark read little-endian decides the order: 0 makes word32 and word16 read every later word
  // little-endian, 1 big-endian.
  set->swap = get_le32(mark) == DBDBV_MARK ? 0 : 1;
  set->index_size = file_size(set->index);
  set->master_size = file_size(set->master);

  // The descriptor records, each key a resolution in the set's order.
  const int64_t descrip_size = file_size(set->descrip);
  // Trailing bytes that fall short of a whole record are not counted.
  const int64_t records = descrip_size / static_cast<int64_t>(SZ_DBDBV_DESCRIP);
  if (records < 1 || records > DBDBV_MAX_RESOLUTIONS) {
    iError("The DBDBV descriptor file holds %ld records, not 1 to %ld", static_cast<long>(records),
           static_cast<long>(DBDBV_MAX_RESOLUTIONS));
    return refuse();
  }
  set->resolutions = static_cast<int32_t>(records);
  // A master block per resolution.
  if (set->master_size < records * SZ_DBDBV_MASTER_BLOCK) {
    iError("The DBDBV master file holds %lld bytes, not the %lld of its %ld resolutions",
           static_cast<long long>(set->master_size),
           static_cast<long long>(records * SZ_DBDBV_MASTER_BLOCK), static_cast<long>(records));
    return refuse();
  }
  for (int32_t d = 0; d < set->resolutions; ++d) {
    uint8_t record[SZ_DBDBV_DESCRIP];
    if (!read_at(set->descrip, d * static_cast<int64_t>(SZ_DBDBV_DESCRIP), record, sizeof record)) {
      iError("The DBDBV descriptor file cannot be read");
      return refuse();
    }
    // Each record starts with its resolution key; its scale, the divisor of its samples, follows
    // the data name.
    set->keys[d] = word32(record, set->swap);
    set->scales[d] = word16(record + 4 + SZ_DBDBV_DATA_NAME, set->swap);
    // -2 marks the master block of this descriptor as not searched yet (find_block).
    set->blocks[d] = -2;
    if (!is_resolution_key(set->keys[d])) {
      iError(
          "The DBDBV descriptor record %ld holds no resolution in the index's byte order (key %ld)",
          static_cast<long>(d), static_cast<long>(set->keys[d]));
      return refuse();
    }
  }
  return set;
}

// Closes every open stream, including the data file that dbdbv_get_cell opens lazily, then frees
// the set.
void dbdbv_close(dbdbv_set* set) {
  if (!set) return;
  for (FILE* f : {set->descrip, set->index, set->master})
    if (f) std::fclose(f);
  for (FILE* f : set->data)
    if (f) std::fclose(f);
  iFree(set);
}

int16_t dbdbv_read_resolutions(const dbdbv_set* set, int16_t* swap, double* resolutions,
                               int32_t* count) {
  *swap = set->swap;
  *count = set->resolutions;
  // Keys are minutes times 10000, so 20000 gives 2.0; `resolutions` needs room for
  // set->resolutions values.
  for (int32_t d = 0; d < set->resolutions; ++d) resolutions[d] = set->keys[d] / 10000.0;
  return 1;
}

int16_t dbdbv_get_cell(dbdbv_set* set, double lat, double* lon, double resolution, double** samples,
                       int32_t* found) {
  *found = 0;
  // Wraps the longitude into [0, 360) and hands it back: -1 becomes 359 and 361 becomes 1, so
  // cells across the 180-degree meridian are found.
  double east = std::fmod(*lon, 360.0);
  if (east < 0) east += 360;
  *lon = east;
  // The cell's row and column are the truncated degrees of its south-west corner; the callers
  // shown pass whole degrees.
  const int32_t phi = static_cast<int32_t>(std::trunc(lat));
  const int32_t lambda = std::min(static_cast<int32_t>(std::trunc(east)), DBDBV_MASTER_COLUMNS - 1);
  // Rounds to the key: 0.5 gives 5000.5, truncated to 5000.
  const int32_t key = static_cast<int32_t>(std::trunc(resolution * 10000 + 0.5));
  // A missing cell, resolution or block answers 1 with *found 0; only read and format failures
  // answer 0.
  if (!(phi >= -90 && phi <= 90)) return 1;  // off the globe: no grid
  int32_t d = 0;
  while (d < set->resolutions && set->keys[d] != key) ++d;
  if (d == set->resolutions) return 1;
  const int32_t block = find_block(set, d);
  if (block < 0) return 1;

  // Master entries are 4-byte words, DBDBV_MASTER_COLUMNS of them per degree of latitude counted
  // from 90 S. The cell at 34 N, 12 E is word 124 x DBDBV_MASTER_COLUMNS + 12 of the block.
  const int64_t entry_at = block * SZ_DBDBV_MASTER_BLOCK +
                           4 * (static_cast<int64_t>(phi + 90) * DBDBV_MASTER_COLUMNS + lambda);
  uint8_t entry[4];
  if (!read_at(set->master, entry_at, entry, 4)) {
    iError("The DBDBV master file ends before the entry of cell %ld %ld", static_cast<long>(phi),
           static_cast<long>(lambda));
    return 0;
  }
  const int32_t record_at = word32(entry, set->swap);
  if (record_at == -1) return 1;
  uint8_t record[SZ_DBDBV_INDEX];
  if (!read_at(set->index, record_at, record, sizeof record)) {
    iError("The DBDBV index file holds no record at %ld for cell %ld %ld",
           static_cast<long>(record_at), static_cast<long>(phi), static_cast<long>(lambda));
    return 0;
  }
  const int32_t record_key = word32(record, set->swap);
  // In the index record, the key occupies bytes 0-3, the data offset bytes 6-9 and the descriptor
  // number byte 10. The record must agree with the key that was asked for.
  const int32_t data_at = word32(record + 6, set->swap);
  const int32_t descriptor = record[10];
  if (record_key != key || descriptor >= set->resolutions || set->keys[descriptor] != key) {
    iError("The DBDBV index record of cell %ld %ld is not one of %g minutes",
           static_cast<long>(phi), static_cast<long>(lambda), resolution);
    return 0;
  }
  const int16_t scale = set->scales[descriptor];
  if (scale == 0) {
    iError("The DBDBV descriptor of %g minutes has the scale 0", resolution);
    return 0;
  }
  // The data file is opened at the first cell found and stays open in data[0] until dbdbv_close.
  if (!set->data[0]) {
    set->data[0] = file_fopen(set->data_path, "rb");
    if (!set->data[0]) {
      int reason = 0;
      elev_why_unopened(set->data_path, &reason);
      iError("can't open file %s%s", set->data_path, file_open_reason(reason).c_str());
      return 0;
    }
  }
  // Samples per side: 12 at 5.0 minutes, 30 at 2.0, 60 at 1.0 and 120 at 0.5.
  const int32_t n = cell_samples(resolution);
  std::vector<uint8_t> bytes(static_cast<size_t>(n) * n * 2);
  if (!read_at(set->data[0], data_at, bytes.data(), bytes.size())) {
    iError("The DBDBV data file holds no samples at %ld for cell %ld %ld",
           static_cast<long>(data_at), static_cast<long>(phi), static_cast<long>(lambda));
    return 0;
  }
  auto* cell = static_cast<double*>(iAllocArray(static_cast<size_t>(n) * n, sizeof(double)));
  if (!cell) {
    iError("Insufficient Memory for dbdbv data");
    return 0;
  }
  // Missing samples become NaN; the others are divided by the scale, so 1234 with a scale of 10
  // gives 123.4.
  for (size_t k = 0; k < static_cast<size_t>(n) * n; ++k) {
    const int16_t s = word16(bytes.data() + 2 * k, set->swap);
    cell[k] = s == DBDBV_MISSING_SAMPLE ? std::nan("") : static_cast<double>(s) / scale;
  }
  // The caller's previous cell is freed only at this point, so on any failure *samples is left
  // unchanged, and a caller may reuse one pointer across calls.
  dbdbv_free_cache(*samples);
  *samples = cell;
  *found = 1;
  return 1;
}

void dbdbv_free_cache(double* samples) { iFree(samples); }

// Mode 0 rounds to the nearest sample. Any other mode interpolates bilinearly and answers NaN
// outside the grid or when a corner that carries weight is missing.
double inter_dbdbv(double x, double y, const double* g, int32_t columns, int32_t rows,
                   int32_t mode) {
  const double none = std::nan("");
  if (mode == 0) {
    const double nx = std::trunc(x + 0.5), ny = std::trunc(y + 0.5);
    if (!(nx >= 0 && ny >= 0 && nx < columns && ny < rows)) return none;
    return g[static_cast<size_t>(ny) * columns + static_cast<size_t>(nx)];
  }
  if (columns < 2 || rows < 2 || !(x >= 0 && y >= 0 && x <= columns - 1 && y <= rows - 1))
    return none;
  // Clamping px and py keeps the last row and column inside a 2 x 2 square: x = columns - 1 gives
  // px = columns - 2 and u = 1.
  const int32_t px = std::min(static_cast<int32_t>(x), columns - 2);
  const int32_t py = std::min(static_cast<int32_t>(y), rows - 2);
  const double u = x - px, v = y - py;
  const size_t at = static_cast<size_t>(py) * columns + px;
  const double corner[4] = {g[at], g[at + 1], g[at + columns], g[at + columns + 1]};
  // For x = 2.25 and y = 0 the weights are 0.75, 0.25, 0 and 0, so the row above may be NaN
  // without voiding the result.
  const double weight[4] = {(1 - u) * (1 - v), u * (1 - v), (1 - u) * v, u * v};
  double sum = 0;
  for (int c = 0; c < 4; ++c) {
    if (weight[c] == 0) continue;  // a missing sample without weight takes no part
    if (std::isnan(corner[c])) return none;
    sum += weight[c] * corner[c];
  }
  return sum;
}

namespace {

// One cell and its east, north and north-east neighbours as one grid of
// (n + 1) x (n + 1) depths: the neighbours give the last column and row
// (NaN where they have no grid).
struct extended_cell {
  int32_t n = 0;
  std::vector<double> grid;
};

}  // namespace

// Writes into t->image the output samples that lie in the one-degree cell at (lat, lon) at
// resolution index k, interpolating within the cell's grid extended by its neighbours. Answers 1
// also when the cell lies outside the image or is absent, and 0 on a read failure or when
// bathy_count stops.
int16_t dbdbv_extract_cell(dbdbv_set* set, int32_t lat, int32_t lon, int32_t k, dbdbv_target* t) {
  if (k < 0 || k >= DBDBV_MAX_RESOLUTIONS) return 0;
  const double r = DBDBV_RESOLUTIONS[k];
  const double step = r / 60;
  const int32_t n = cell_samples(r);

  // The output samples in the cell's degree square, edge lines included.
  const double i_first = std::max(0.0, std::ceil((lat - t->south) / t->dy - ON_SAMPLE));
  const double i_last =
      std::min(t->rows - 1.0, std::floor((lat + 1 - t->south) / t->dy + ON_SAMPLE));
  const double j_first = std::max(0.0, std::ceil((lon - t->west) / t->dx - ON_SAMPLE));
  const double j_last =
      std::min(t->cols - 1.0, std::floor((lon + 1 - t->west) / t->dx + ON_SAMPLE));
  // Rows and columns on the cell's edge lines are included, so an edge sample lies in two cells.
  // Whichever cell writes it first keeps it, because later cells skip samples that are no longer
  // empty. For example, south 34, dy 1/120 and lat 34 give rows 0 to 120.
  if (!(i_first <= i_last) || !(j_first <= j_last)) return 1;

  double* cell = nullptr;
  int32_t found = 0;
  double east = lon;
  if (dbdbv_get_cell(set, lat, &east, r, &cell, &found) != 1) return 0;
  if (!found) return 1;
  // The extended grid has one more row and one more column than the cell; they stay NaN until a
  // neighbour supplies them.
  const int32_t m = n + 1;
  std::vector<double> grid(static_cast<size_t>(m) * m, std::nan(""));
  for (int32_t i = 0; i < n; ++i)
    std::copy(cell + static_cast<size_t>(i) * n, cell + static_cast<size_t>(i + 1) * n,
              grid.begin() + static_cast<ptrdiff_t>(i) * m);
  // The neighbours' first column, row and sample close the grid.
  const struct { int32_t dlat, dlon; } neighbours[] = {{0, 1}, {1, 0}, {1, 1}};
  for (const auto& nb : neighbours) {
    // No neighbour exists north of 90; a longitude of 360 wraps to 0 in dbdbv_get_cell.
    if (lat + nb.dlat > 90) continue;
    double nb_lon = lon + nb.dlon;
    int32_t nb_found = 0;
    // Passing the same cell pointer lets dbdbv_get_cell free the previous cell when it reads the
    // next one.
    if (dbdbv_get_cell(set, lat + nb.dlat, &nb_lon, r, &cell, &nb_found) != 1) {
      dbdbv_free_cache(cell);
      return 0;
    }
    if (!nb_found) continue;
    if (nb.dlat == 0) {
      for (int32_t i = 0; i < n; ++i)
        grid[static_cast<size_t>(i) * m + n] = cell[static_cast<size_t>(i) * n];
    } else if (nb.dlon == 0) {
      for (int32_t j = 0; j < n; ++j) grid[static_cast<size_t>(n) * m + j] = cell[j];
    } else {
      grid[static_cast<size_t>(n) * m + n] = cell[0];
    }
  }
  // Frees the last cell read, which is the cell's own when no neighbour was found.
  dbdbv_free_cache(cell);

  for (int32_t i = static_cast<int32_t>(i_first); i <= static_cast<int32_t>(i_last); ++i) {
    const double fy = snap((t->south + i * t->dy - lat) / step);
    int16_t* row = t->image + static_cast<size_t>(i) * static_cast<size_t>(t->cols);
    for (int32_t j = static_cast<int32_t>(j_first); j <= static_cast<int32_t>(j_last); ++j) {
      const size_t at = static_cast<size_t>(i) * static_cast<size_t>(t->cols) + j;
      const bool was_empty = row[j] == t->empty;
      // In a sea fill (taken set), a sample already written in this walk is kept, and only empty
      // samples or samples at 0 (sea level) are written. Otherwise only empty samples are written.
      if (t->taken) {
        if (t->taken[at] || !(was_empty || row[j] == 0)) continue;
      } else if (!was_empty) {
        continue;
      }
      const double fx = snap((t->west + j * t->dx - lon) / step);
      const double depth = inter_dbdbv(fx, fy, grid.data(), m, m, 1);
      if (std::isnan(depth)) continue;
      // Depths are positive downwards and the image holds elevations, hence the negation.
      row[j] = bathy_round(-depth);
      if (t->taken) t->taken[at] = 1;
      // counts[k + 1] counts the samples of each resolution and counts[5] the total, the layout
      // that note_counts prints.
      ++t->counts[k + 1];
      ++t->counts[5];
      *t->value_min = std::min(*t->value_min, static_cast<double>(row[j]));
      *t->value_max = std::max(*t->value_max, static_cast<double>(row[j]));
      // Only samples that were empty advance *t->filled, so sea-level samples replaced in a sea
      // fill do not count toward a full image.
      if (was_empty && bathy_count(t->filled, t->cols, t->rows, t->title) != 1) return 0;
    }
  }
  return 1;
}

int16_t dbdbv_walk(dbdbv_set* set, double south, double north, double west, double east, int32_t k0,
                   bool stop_when_full, dbdbv_target* t) {
  // An empty, reversed or non-finite area reads nothing and still answers 1.
  if (!(south <= north) || !(west <= east) || !std::isfinite(south) || !std::isfinite(north) ||
      !std::isfinite(west) || !std::isfinite(east))
    return 1;
  const int32_t lat_first = static_cast<int32_t>(std::max(-90.0, std::floor(south)));
  const int32_t lat_last = static_cast<int32_t>(std::min(90.0, std::floor(north)));
  // A cell column per degree of the area, at most once round the globe.
  const double lon_first = std::floor(west);
  // At most 361 columns are visited; for example, west -10.5 and east 5.2 give columns -11 to 5.
  // The 1e6 bound keeps the int32_t cast of lon in range.
  const double lon_last = std::min(std::floor(east), lon_first + 360);
  if (lon_first < -1e6 || lon_last > 1e6) return 1;
  const int64_t total = static_cast<int64_t>(t->cols) * t->rows;
  // Resolution indexes run from k0 down to 0. Because only empty samples (or, in a sea fill,
  // untaken ones) are written, the first resolution to cover a sample keeps it.
  for (int32_t k = k0; k >= 0; --k) {
    for (int32_t lat = lat_first; lat <= lat_last; ++lat)
      for (double lon = lon_first; lon <= lon_last; ++lon) {
        if (dbdbv_extract_cell(set, lat, static_cast<int32_t>(lon), k, t) != 1) return 0;
        // With stop_when_full, the walk ends as soon as every sample is filled instead of visiting
        // the remaining cells.
        if (stop_when_full && *t->filled >= total) return 1;
      }
  }
  return 1;
}
