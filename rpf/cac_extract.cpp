// CAC extraction engines: the output pixels of a product area, sampled from
// its segments.
//
// The walk goes over output rows; each pixel centre finds the segment and
// pixel that hold it (cac_geo_to_segment). Segments are read on first use
// into a small cache: the pixels of one segment lie on consecutive output
// rows (the latitudes a connected piece of the grid spans form an
// interval), so a segment that no pixel of the last two rows used is
// released, and in the usual case every segment is read once. Only the
// output pixels inside the area are visited, and a pixel already written
// (its byte of the written mask set) reads nothing.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/iface.h"
#include "rpf/cac_import.h"

namespace {

constexpr size_t SZ_SEGMENT = SZ_CAC_CODEBOOK + SZ_CAC_INDEXES;
// At most this many segments are held at once (about 70 MB); beyond it the
// least recently used one makes room.
constexpr size_t MAX_CACHED_SEGMENTS = 4096;

struct cached_segment {
  uint8_t* data;     // codebook, then indexes; NULL for a segment without a file
  int64_t last_row;  // output row (from the north) that last used it
};

class segment_cache {
 public:
  explicit segment_cache(const cac_cd_info* info) : info_(info) {}
  segment_cache(const segment_cache&) = delete;
  segment_cache& operator=(const segment_cache&) = delete;
  ~segment_cache() {
    for (auto& entry : held_) iFree(entry.second.data);
  }

  // The segment (row, col) for output row `t`: *data is its bytes, or NULL
  // for a segment without a file. False after a message when it cannot be
  // read or held.
  bool get(int32_t row, int32_t col, int64_t t, const uint8_t** data) {
    const uint64_t key =
        (static_cast<uint64_t>(static_cast<uint32_t>(row)) << 32) | static_cast<uint32_t>(col);
    auto found = held_.find(key);
    if (found != held_.end()) {
      found->second.last_row = t;
      *data = found->second.data;
      return true;
    }
    if (held_.size() >= MAX_CACHED_SEGMENTS) drop_oldest();
    if (iStatusCheck() != 1) {
      iError("Process Canceled");
      return false;
    }
    cached_segment entry{nullptr, t};
    FILE* file = nullptr;
    std::string path;
    const int opened = cac_open_segment(info_, row, col, &file, &path);
    if (opened == CAC_SEGMENT_ERROR) return false;
    if (opened == CAC_SEGMENT_ABSENT) note_missing(key, row, col, path);
    if (opened == CAC_SEGMENT_OPEN) {
      entry.data = static_cast<uint8_t*>(iAlloc(SZ_SEGMENT));
      if (!entry.data) {
        std::fclose(file);
        iError("Insufficient Global Memory for codebook");
        return false;
      }
      if (read_compressed_segment(file, entry.data, entry.data + SZ_CAC_CODEBOOK) != 1) {
        iFree(entry.data);
        iError("Error in read_compressed_segment function");
        return false;
      }
    }
    held_.emplace(key, entry);
    *data = entry.data;
    return true;
  }

  // Releases the segments that no pixel of output rows t - 1 and t used.
  void end_row(int64_t t) {
    for (auto it = held_.begin(); it != held_.end();) {
      if (it->second.last_row < t - 1) {
        iFree(it->second.data);
        it = held_.erase(it);
      } else {
        ++it;
      }
    }
  }

 private:
  // Names a segment without a file once, whatever the cache has dropped
  // since: its pixels stay empty. The PA's directory is current.
  void note_missing(uint64_t key, int32_t row, int32_t col, const std::string& path) {
    if (!noted_.insert(key).second) return;
    std::string name = path;
    if (name.empty()) name = "of row " + std::to_string(row) + ", column " + std::to_string(col);
    DIRECTORY here{};
    if (!path.empty() && iGetDir(&here) == 1) name = std::string(here.path) + "/" + path;
    iNote("Segment file %s is missing: its samples are left empty", name.c_str());
  }

  void drop_oldest() {
    auto oldest = held_.begin();
    for (auto it = held_.begin(); it != held_.end(); ++it)
      if (it->second.last_row < oldest->second.last_row) oldest = it;
    iFree(oldest->second.data);
    held_.erase(oldest);
  }

  const cac_cd_info* info_;
  std::unordered_map<uint64_t, cached_segment> held_;
  std::unordered_set<uint64_t> noted_;  // segments named as missing
};

// First and last index k of a grid axis whose centre origin + (k + 0.5) x
// step (step > 0) may lie in [lo, hi], limited to 0 .. size - 1, one index
// of margin on each side (the caller tests each centre exactly). False when
// none can.
bool index_range(double lo, double hi, double origin, double step, int32_t size, int64_t* first,
                 int64_t* last) {
  const double a = std::floor((lo - origin) / step - 0.5) - 1;
  const double b = std::ceil((hi - origin) / step - 0.5) + 1;
  if (!(a <= b)) return false;  // also false for NaN
  const double f = std::fmax(a, 0.0), l = std::fmin(b, size - 1.0);
  if (f > l) return false;
  *first = static_cast<int64_t>(f);
  *last = static_cast<int64_t>(l);
  return true;
}

}  // namespace

int16_t cac_extract_area(const FILE_SPEC* root, cac_cd_info* info, const cac_box& area,
                         const cac_grid& g, int64_t* counter, uint8_t* image, uint8_t* written,
                         uint8_t* rows_ready) {
  auto failed = [] {
    iStatusEnd();
    return static_cast<int16_t>(0);
  };
  if (iStatusCheck() != 1) {
    iError("Process Canceled");
    return failed();
  }
  if (cac_enter_pa(root, info, "open segment") != 1) return failed();
  // Rows t count from the north (the grid's anchor); the image stores the
  // southern row first.
  int64_t t_first, t_last, c_first, c_last;
  if (!index_range(g.north - area.north, g.north - area.south, 0.0, g.dy, g.rows, &t_first,
                   &t_last) ||
      !index_range(area.west, area.east, g.west, g.dx, g.cols, &c_first, &c_last)) {
    iStatusEnd();
    return 1;
  }
  // Progress: the share of the output written so far, after every 5 x cols
  // pixels written, and also after every 5 x cols pixels visited without a
  // report (segments without a file, pixels an earlier disc wrote): the
  // status window takes its events, Cancel among them, only in a report.
  const int64_t total = static_cast<int64_t>(g.cols) * g.rows;
  const int64_t report_every = 5 * static_cast<int64_t>(g.cols);
  int64_t unreported = 0;  // pixels visited since the last report
  // The count is kept here while the walk runs (the image's bytes could
  // alias it through the pointer) and written back before each report and
  // at the end; reports fall on its multiples of report_every.
  int64_t count = *counter;
  int64_t next_report = (count / report_every + 1) * report_every;
  auto report = [&]() {
    *counter = count;
    unreported = 0;
    char progress[48];
    std::snprintf(progress, sizeof progress, "%lld Percent Complete",
                  static_cast<long long>(*counter * 100 / total));
    if (iStatusUpdate("CAC Area Import", progress) == 1) return true;
    iError("Status Update Failed!");
    return false;
  };
  segment_cache cache(info);
  for (int64_t t = t_first; t <= t_last; ++t) {
    const double lat = g.north - (t + 0.5) * g.dy;
    if (!(lat >= area.south && lat <= area.north)) continue;
    if (iStatusCheck() != 1) {
      iError("Process Canceled");
      return failed();
    }
    const int64_t stored = (g.rows - 1 - t) * static_cast<int64_t>(g.cols);
    uint8_t* line = image + stored;
    uint8_t* taken = written + stored;
    if (rows_ready && !rows_ready[t]) {
      std::memset(taken, 0, static_cast<size_t>(g.cols));
      rows_ready[t] = 1;
    }
    int32_t last_row = 0, last_col = 0;
    const uint8_t* last_data = nullptr;
    bool have_last = false;
    for (int64_t c = c_first; c <= c_last; ++c) {
      if (taken[c]) continue;
      const double lon = g.west + (c + 0.5) * g.dx;
      if (!(lon >= area.west && lon <= area.east)) continue;
      cac_source_pixel p;
      if (!cac_geo_to_segment(lat, lon, info->scale, info->zone, &p)) continue;
      if (!have_last || p.seg_row != last_row || p.seg_col != last_col) {
        if (!cache.get(p.seg_row, p.seg_col, t, &last_data)) return failed();
        last_row = p.seg_row;
        last_col = p.seg_col;
        have_last = true;
      }
      if (!last_data) continue;  // no file for this segment
      const uint8_t value = cac_pixel(p.row, p.col, last_data, last_data + SZ_CAC_CODEBOOK);
      if (++count == next_report) {
        next_report += report_every;
        if (!report()) return failed();
      }
      line[c] = value;
      taken[c] = 1;
    }
    cache.end_row(t);
    unreported += c_last - c_first + 1;
    if (unreported >= report_every && !report()) return failed();
  }
  *counter = count;
  iStatusEnd();
  return 1;
}
