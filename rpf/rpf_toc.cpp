// RPF table of contents reader (layouts in rpf_toc.h).
#include "rpf/rpf_toc.h"

#include <cmath>
#include <cstring>
#include <string>

#include "core/iface.h"

namespace {

// Copies `width` characters of a record into a terminated text field.
template <size_t N>
void record_text(char (&field)[N], const uint8_t* at, size_t width) {
  static_assert(N > 0, "text field");
  const size_t n = width < N - 1 ? width : N - 1;
  std::memcpy(field, at, n);
  field[n] = '\0';
}

rpf_type type_of(const char* text) {
  if (std::strncmp(text, "CADRG", 5) == 0) return RPF_CADRG;
  if (std::strncmp(text, "CIB", 3) == 0) return RPF_CIB;
  if (std::strncmp(text, "CDTED", 5) == 0) return RPF_CDTED;
  if (std::strncmp(text, "RDTED", 5) == 0) return RPF_RDTED;
  return -1;
}

// True outside the ranges of geographic corners (a NaN counts as outside).
bool outside(double lat, double lon) {
  return !(lat <= 150.0 && lat >= -150.0 && lon <= 400.0 && lon >= -400.0);
}

void set_non_geographic(rpf_toc_entry* e) {
  e->non_geo = 1;
  e->nw_lat = 1536.0;
  e->nw_lon = 0.0;
  e->sw_lat = 0.0;
  e->sw_lon = 0.0;
  e->ne_lat = 1536.0;
  e->ne_lon = 1536.0;
  e->se_lat = 0.0;
  e->se_lon = 1536.0;
  e->resol_v = e->resol_h = 1.0;
  e->interval_v = e->interval_h = 1.0;
}

// Reads one boundary rectangle record into `e`.
void read_rectangle(uint8_t endian, const uint8_t* r, rpf_toc_entry* e) {
  record_text(e->type, r + 0, 5);
  record_text(e->compression, r + 5, 5);
  record_text(e->scale, r + 10, 12);
  record_text(e->zone, r + 22, 1);
  record_text(e->producer, r + 23, 5);
  e->nw_lat = rpf_f64(endian, r + 28);
  e->nw_lon = rpf_f64(endian, r + 36);
  e->sw_lat = rpf_f64(endian, r + 44);
  e->sw_lon = rpf_f64(endian, r + 52);
  e->ne_lat = rpf_f64(endian, r + 60);
  e->ne_lon = rpf_f64(endian, r + 68);
  e->se_lat = rpf_f64(endian, r + 76);
  e->se_lon = rpf_f64(endian, r + 84);
  e->resol_v = rpf_f64(endian, r + 92);
  e->resol_h = rpf_f64(endian, r + 100);
  e->interval_v = rpf_f64(endian, r + 108);
  e->interval_h = rpf_f64(endian, r + 116);
  e->non_geo = 0;
  if (outside(e->nw_lat, e->nw_lon) || outside(e->se_lat, e->se_lon)) set_non_geographic(e);
}

// Allocates the grid of an entry: a row table and one block of cells that
// the rows share (frames[0] is the block). Nothing for an empty grid.
int16_t make_grid(rpf_toc_entry* e, int32_t index) {
  if (e->frames_v <= 0 || e->frames_h <= 0) return 1;
  e->frames = static_cast<rpf_frame_entry**>(
      iAllocArray(static_cast<size_t>(e->frames_v), sizeof(rpf_frame_entry*)));
  if (e->frames == nullptr) {
    iError("Error on malloc of entries[%ld].frames", static_cast<long>(index));
    return 0;
  }
  rpf_frame_entry* cells = static_cast<rpf_frame_entry*>(iAllocArray3(
      static_cast<size_t>(e->frames_v), static_cast<size_t>(e->frames_h), sizeof(rpf_frame_entry)));
  if (cells == nullptr) {
    iError("Error on malloc of entries[%ld].frames[%ld]", static_cast<long>(index), 0L);
    iFree(e->frames);
    e->frames = nullptr;
    return 0;
  }
  for (int32_t r = 0; r < e->frames_v; ++r)
    e->frames[r] = cells + static_cast<size_t>(r) * static_cast<size_t>(e->frames_h);
  return 1;
}

// The directory of a frame: the table's directory, '/', the path without a
// leading "./" (separators made '/'), ending in '/'. NULL when memory is
// exhausted.
char* frame_directory(const char* toc_dir, const std::string& path) {
  std::string rel = path;
  for (char& ch : rel)
    if (ch == '\\') ch = '/';
  if (rel.compare(0, 2, "./") == 0)
    rel.erase(0, 2);
  else if (rel == ".")
    rel.clear();
  while (!rel.empty() && rel[0] == '/') rel.erase(0, 1);
  std::string dir = toc_dir;
  if (dir.empty() || dir.back() != '/') dir += '/';
  dir += rel;
  if (dir.back() != '/') dir += '/';
  char* text = static_cast<char*>(iAlloc(dir.size() + 1));
  if (text) std::memcpy(text, dir.c_str(), dir.size() + 1);
  return text;
}

}  // namespace

void rpf_free_entries(rpf_toc_entry* entries, int32_t count) {
  if (entries == nullptr) return;
  for (int32_t i = 0; i < count; ++i) {
    rpf_toc_entry& e = entries[i];
    if (e.frames == nullptr) continue;
    for (int32_t r = 0; r < e.frames_v; ++r)
      for (int32_t c = 0; c < e.frames_h; ++c) iFree(e.frames[r][c].directory);
    iFree(e.frames[0]);
    iFree(e.frames);
    e.frames = nullptr;
  }
  iFree(entries);
}

void rpf_free_toc(rpf_toc* toc) {
  if (toc == nullptr) return;
  rpf_free_entries(toc->entries, toc->count);
  toc->entries = nullptr;
  toc->count = 0;
}

rpf_toc_entry* parsetoc(const char* directory, rpf_toc* toc, int32_t* count) {
  *count = 0;
  const char* dir = directory ? directory : "";
  rpf_file file;
  if (!rpf_open(&file, dir, "A.TOC")) {
    iError("parsetoc: Can't open %s", file.path.c_str());
    return nullptr;
  }
  if (!rpf_read_header(&file, &toc->head, &toc->NITF_hdr_len)) return nullptr;

  rpf_location loc[4] = {{RPF_LOC_BOUNDARY_HEADER, -1},
                         {RPF_LOC_BOUNDARY, -1},
                         {RPF_LOC_INDEX_HEADER, -1},
                         {RPF_LOC_INDEX, -1}};
  if (!rpf_find_sections(&file, toc->head.locphysloc, loc, 4)) return nullptr;
  for (const rpf_location& l : loc) {
    if (l.location < 0) {
      iError("Can't locate section %ld in table of contents", static_cast<long>(l.id));
      return nullptr;
    }
  }
  const int64_t boundary = loc[1].location, index = loc[3].location;

  // Boundary rectangles.
  uint8_t bh[SZ_TOC_BOUNDARY_HEADER];
  if (!rpf_read(&file, loc[0].location, bh, sizeof bh)) return nullptr;
  const uint16_t n = rpf_u16(file.endian, bh + 4);
  *count = n;
  std::string records(static_cast<size_t>(n) * SZ_TOC_BOUNDARY_RECORD, '\0');
  if (!rpf_read(&file, boundary, &records[0], records.size())) return nullptr;
  rpf_toc_entry* entries =
      static_cast<rpf_toc_entry*>(iAllocArray(n ? n : 1, sizeof(rpf_toc_entry)));
  if (entries == nullptr) {
    iError("Error on malloc of entries");
    return nullptr;
  }
  // From here every failure releases what was built.
  auto fail = [&]() -> rpf_toc_entry* {
    rpf_free_entries(entries, n);
    return nullptr;
  };
  int64_t cells = 0;
  for (uint16_t i = 0; i < n; ++i) {
    const uint8_t* r = reinterpret_cast<const uint8_t*>(records.data()) +
                       static_cast<size_t>(i) * SZ_TOC_BOUNDARY_RECORD;
    rpf_toc_entry* e = &entries[i];
    read_rectangle(file.endian, r, e);
    if (i == 0) {
      const rpf_type t = type_of(e->type);
      if (t >= 0) toc->type = t;
    }
    const uint32_t fv = rpf_u32(file.endian, r + 124), fh = rpf_u32(file.endian, r + 128);
    // Rows and columns are 16-bit numbers in the index records.
    if (fv > 65536 || fh > 65536 || (cells += static_cast<int64_t>(fv) * fh) > RPF_MAX_TOC_CELLS) {
      iError("Boundary rectangle %ld has %lu x %lu frames, more than a table of contents can hold",
             static_cast<long>(i), static_cast<unsigned long>(fv), static_cast<unsigned long>(fh));
      return fail();
    }
    e->frames_v = static_cast<int32_t>(fv);
    e->frames_h = static_cast<int32_t>(fh);
    if (!make_grid(e, i)) return fail();
  }

  // Frame file index.
  uint8_t ih[SZ_TOC_INDEX_HEADER];
  if (!rpf_read(&file, loc[2].location, ih, sizeof ih)) return fail();
  const uint32_t m = rpf_u32(file.endian, ih + 5);
  const uint16_t record_len = rpf_u16(file.endian, ih + 11);
  if (m > 0 && record_len < SZ_TOC_INDEX_RECORD) {
    iError("Bad frame file index record length %ld in table of contents",
           static_cast<long>(record_len));
    return fail();
  }
  if (m > 0 && index + (static_cast<int64_t>(m) - 1) * record_len +
                       static_cast<int64_t>(SZ_TOC_INDEX_RECORD) >
                   file.size) {
    iError("Table of contents %s lists %lu frame files, more than it holds", file.path.c_str(),
           static_cast<unsigned long>(m));
    return fail();
  }
  bool zero_based = true;
  int64_t last_path_offset = -1;
  std::string last_path;
  for (uint32_t i = 0; i < m; ++i) {
    uint8_t rec[SZ_TOC_INDEX_RECORD];
    if (!rpf_read(&file, index + static_cast<int64_t>(i) * record_len, rec, sizeof rec))
      return fail();
    uint16_t b = rpf_u16(file.endian, rec);
    if (i == 0) zero_based = b == 0;
    if (!zero_based) b = static_cast<uint16_t>(b - 1);
    if (b >= n) {
      iError("Bad boundary id in Frame file index record %d", static_cast<int>(i));
      return fail();
    }
    rpf_toc_entry* e = &entries[b];
    e->boundary_id = b;
    uint16_t r16 = rpf_u16(file.endian, rec + 2), c16 = rpf_u16(file.endian, rec + 4);
    long row, col;
    if (zero_based) {
      row = static_cast<long>(e->frames_v) - 1 - r16;
      col = c16;
    } else {
      row = static_cast<uint16_t>(r16 - 1);
      col = static_cast<uint16_t>(c16 - 1);
    }
    if (row < 0 || row >= e->frames_v) {
      iError("Bad row num:%ld, in Frame file index record %ld", row, static_cast<long>(i));
      return fail();
    }
    if (col < 0 || col >= e->frames_h) {
      iError("Bad col number in Frame file index record %ld", static_cast<long>(i));
      return fail();
    }
    rpf_frame_entry* cell = &e->frames[row][col];
    if (cell->present) {
      iError("Frame file %ld is a duplicate", static_cast<long>(i));
      return fail();
    }
    cell->row = static_cast<uint16_t>(row);
    cell->col = static_cast<uint16_t>(col);
    const uint32_t path_offset = rpf_u32(file.endian, rec + 6);
    record_text(cell->filename, rec + 10, 12);
    record_text(cell->georef, rec + 22, 6);

    if (static_cast<int64_t>(path_offset) != last_path_offset) {
      uint8_t len[2];
      const int64_t at = index + path_offset;
      if (!rpf_read(&file, at, len, 2)) return fail();
      std::string path(rpf_u16(file.endian, len), '\0');
      if (!rpf_read(&file, at + 2, &path[0], path.size())) return fail();
      path.resize(std::strlen(path.c_str()));  // up to an embedded NUL
      last_path = path;
      last_path_offset = path_offset;
    }
    cell->directory = frame_directory(dir, last_path);
    if (cell->directory == nullptr) {
      iError("Error on malloc of frame->directory");
      return fail();
    }
    cell->present = 1;
  }
  return entries;
}

int16_t rpf_disc_root(const char* toc_directory, char* out, size_t capacity) {
  if (out == nullptr || capacity == 0) return 0;
  out[0] = '\0';
  std::string dir = toc_directory ? toc_directory : "";
  for (char& ch : dir)
    if (ch == '\\') ch = '/';
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  const size_t slash = dir.find_last_of('/');
  std::string root;
  if (slash == std::string::npos)
    root = ".";
  else if (slash == 0)
    root = "/";
  else
    root = dir.substr(0, slash);
  if (root.size() + 1 > capacity) return 0;
  std::memcpy(out, root.c_str(), root.size() + 1);
  return 1;
}
