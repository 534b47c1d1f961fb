// RPF table of contents reader (layouts in rpf_toc.h).
#include "rpf/rpf_toc.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <string>

#include "core/files.h"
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

// The numbers of a boundary rectangle record: eight bytes each from offset
// 28 on, in this order.
double rpf_toc_entry::*const kRectangleNumbers[] = {
    &rpf_toc_entry::nw_lat,  &rpf_toc_entry::nw_lon,     &rpf_toc_entry::sw_lat,
    &rpf_toc_entry::sw_lon,  &rpf_toc_entry::ne_lat,     &rpf_toc_entry::ne_lon,
    &rpf_toc_entry::se_lat,  &rpf_toc_entry::se_lon,     &rpf_toc_entry::resol_v,
    &rpf_toc_entry::resol_h, &rpf_toc_entry::interval_v, &rpf_toc_entry::interval_h};
static_assert(28 + 8 * sizeof kRectangleNumbers / sizeof kRectangleNumbers[0] == 124,
              "numbers of a boundary rectangle record");

// Reads one boundary rectangle record into `e`.
void read_rectangle(uint8_t endian, const uint8_t* r, rpf_toc_entry* e) {
  record_text(e->type, r + 0, 5);
  record_text(e->compression, r + 5, 5);
  record_text(e->scale, r + 10, 12);
  record_text(e->zone, r + 22, 1);
  record_text(e->producer, r + 23, 5);
  size_t at = 28;
  for (double rpf_toc_entry::*number : kRectangleNumbers) {
    e->*number = rpf_f64(endian, r + at);
    at += 8;
  }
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

namespace {

// The sections a table of contents is read from, in the order of `loc`.
constexpr int32_t TOC_SECTIONS = 4;
enum { BOUNDARY_HEADER, BOUNDARY_RECORDS, INDEX_HEADER, INDEX_RECORDS };

// Finds the table's boundary rectangle subheader and records and its frame
// file index subheader and records (loc, in that order) through the
// location section at `locphysloc`; false after a message when one is
// missing or the section cannot be read.
bool locate_sections(rpf_file* file, int64_t locphysloc, rpf_location (&loc)[TOC_SECTIONS]) {
  loc[BOUNDARY_HEADER] = {RPF_LOC_BOUNDARY_HEADER, -1};
  loc[BOUNDARY_RECORDS] = {RPF_LOC_BOUNDARY, -1};
  loc[INDEX_HEADER] = {RPF_LOC_INDEX_HEADER, -1};
  loc[INDEX_RECORDS] = {RPF_LOC_INDEX, -1};
  if (!rpf_find_sections(file, locphysloc, loc, TOC_SECTIONS)) return false;
  for (const rpf_location& l : loc) {
    if (l.location < 0) {
      iError("Can't locate section %ld in table of contents", static_cast<long>(l.id));
      return false;
    }
  }
  return true;
}

// Reads the boundary rectangles into a new entry array, each with its empty
// frame grid; toc->type from the first rectangle that names a product, *n
// the number of rectangles once the subheader is read (also when the
// rectangles then fail). NULL after a message, nothing left allocated.
rpf_toc_entry* read_boundary_rectangles(rpf_file* file, const rpf_location (&loc)[TOC_SECTIONS],
                                        rpf_toc* toc, uint16_t* n) {
  uint8_t bh[SZ_TOC_BOUNDARY_HEADER];
  if (!rpf_read(file, loc[BOUNDARY_HEADER].location, bh, sizeof bh)) return nullptr;
  *n = rpf_u16(file->endian, bh + 4);
  std::string records(static_cast<size_t>(*n) * SZ_TOC_BOUNDARY_RECORD, '\0');
  if (!rpf_read(file, loc[BOUNDARY_RECORDS].location, &records[0], records.size())) return nullptr;
  rpf_toc_entry* entries =
      static_cast<rpf_toc_entry*>(iAllocArray(*n ? *n : 1, sizeof(rpf_toc_entry)));
  if (entries == nullptr) {
    iError("Error on malloc of entries");
    return nullptr;
  }
  int64_t cells = 0;
  for (uint16_t i = 0; i < *n; ++i) {
    const uint8_t* r = reinterpret_cast<const uint8_t*>(records.data()) +
                       static_cast<size_t>(i) * SZ_TOC_BOUNDARY_RECORD;
    rpf_toc_entry* e = &entries[i];
    read_rectangle(file->endian, r, e);
    if (i == 0) toc->type = rpf_product_type(e->type, toc->type);
    const uint32_t fv = rpf_u32(file->endian, r + 124), fh = rpf_u32(file->endian, r + 128);
    // Rows and columns are 16-bit numbers in the index records.
    if (fv > 65536 || fh > 65536 || (cells += static_cast<int64_t>(fv) * fh) > RPF_MAX_TOC_CELLS) {
      iError("Boundary rectangle %ld has %lu x %lu frames, more than a table of contents can hold",
             static_cast<long>(i), static_cast<unsigned long>(fv), static_cast<unsigned long>(fh));
      rpf_free_entries(entries, *n);
      return nullptr;
    }
    e->frames_v = static_cast<int32_t>(fv);
    e->frames_h = static_cast<int32_t>(fh);
    if (!make_grid(e, i)) {
      rpf_free_entries(entries, *n);
      return nullptr;
    }
  }
  return entries;
}

// What the frame file index records carry from one to the next: the
// numbering the first record chose and the last path record read.
struct index_state {
  bool zero_based = true;
  int64_t last_path_offset = -1;
  std::string last_path;
};

// The grid cell that index record `i` (`rec`) names among the `n` entries,
// its rectangle's boundary_id and the cell's row and column set. NULL after
// a message when the rectangle, row or column is out of range or the cell
// is already filled.
rpf_frame_entry* index_cell(uint8_t endian, const uint8_t* rec, uint32_t i, rpf_toc_entry* entries,
                            uint16_t n, index_state* st) {
  uint16_t b = rpf_u16(endian, rec);
  if (i == 0) st->zero_based = b == 0;
  if (!st->zero_based) b = static_cast<uint16_t>(b - 1);
  if (b >= n) {
    iError("Bad boundary id in Frame file index record %d", static_cast<int>(i));
    return nullptr;
  }
  rpf_toc_entry* e = &entries[b];
  e->boundary_id = b;
  uint16_t r16 = rpf_u16(endian, rec + 2), c16 = rpf_u16(endian, rec + 4);
  long row, col;
  if (st->zero_based) {
    row = static_cast<long>(e->frames_v) - 1 - r16;
    col = c16;
  } else {
    row = static_cast<uint16_t>(r16 - 1);
    col = static_cast<uint16_t>(c16 - 1);
  }
  if (row < 0 || row >= e->frames_v) {
    iError("Bad row num:%ld, in Frame file index record %ld", row, static_cast<long>(i));
    return nullptr;
  }
  if (col < 0 || col >= e->frames_h) {
    iError("Bad col number in Frame file index record %ld", static_cast<long>(i));
    return nullptr;
  }
  rpf_frame_entry* cell = &e->frames[row][col];
  if (cell->present) {
    iError("Frame file %ld is a duplicate", static_cast<long>(i));
    return nullptr;
  }
  cell->row = static_cast<uint16_t>(row);
  cell->col = static_cast<uint16_t>(col);
  return cell;
}

// The path record at `path_offset` from the index records (`index`) into
// st->last_path, read only when the offset differs from the last record's.
// False after the reader's message.
bool index_path(rpf_file* file, int64_t index, uint32_t path_offset, index_state* st) {
  if (static_cast<int64_t>(path_offset) == st->last_path_offset) return true;
  uint8_t len[2];
  const int64_t at = index + path_offset;
  if (!rpf_read(file, at, len, 2)) return false;
  std::string path(rpf_u16(file->endian, len), '\0');
  if (!rpf_read(file, at + 2, &path[0], path.size())) return false;
  path.resize(std::strlen(path.c_str()));  // up to an embedded NUL
  st->last_path = path;
  st->last_path_offset = path_offset;
  return true;
}

// Fills the grid cells of the `n` entries from the frame file index: each
// record's cell takes its file name, GEOREF and directory (`dir` and the
// record's path). False after a message; the entries stay the caller's.
bool read_frame_index(rpf_file* file, const char* dir, const rpf_location (&loc)[TOC_SECTIONS],
                      rpf_toc_entry* entries, uint16_t n) {
  const int64_t index = loc[INDEX_RECORDS].location;
  uint8_t ih[SZ_TOC_INDEX_HEADER];
  if (!rpf_read(file, loc[INDEX_HEADER].location, ih, sizeof ih)) return false;
  const uint32_t m = rpf_u32(file->endian, ih + 5);
  const uint16_t record_len = rpf_u16(file->endian, ih + 11);
  if (m > 0 && record_len < SZ_TOC_INDEX_RECORD) {
    iError("Bad frame file index record length %ld in table of contents",
           static_cast<long>(record_len));
    return false;
  }
  if (m > 0 && index + (static_cast<int64_t>(m) - 1) * record_len +
                       static_cast<int64_t>(SZ_TOC_INDEX_RECORD) >
                   file->size) {
    iError("Table of contents %s lists %lu frame files, more than it holds", file->path.c_str(),
           static_cast<unsigned long>(m));
    return false;
  }
  index_state st;
  for (uint32_t i = 0; i < m; ++i) {
    uint8_t rec[SZ_TOC_INDEX_RECORD];
    if (!rpf_read(file, index + static_cast<int64_t>(i) * record_len, rec, sizeof rec))
      return false;
    rpf_frame_entry* cell = index_cell(file->endian, rec, i, entries, n, &st);
    if (cell == nullptr) return false;
    const uint32_t path_offset = rpf_u32(file->endian, rec + 6);
    record_text(cell->filename, rec + 10, 12);
    record_text(cell->georef, rec + 22, 6);
    if (!index_path(file, index, path_offset, &st)) return false;
    cell->directory = frame_directory(dir, st.last_path);
    if (cell->directory == nullptr) {
      iError("Error on malloc of frame->directory");
      return false;
    }
    cell->present = 1;
  }
  return true;
}

}  // namespace

rpf_type rpf_product_type(const char* text, rpf_type fallback) {
  if (std::strncmp(text, "CADRG", 5) == 0) return RPF_CADRG;
  if (std::strncmp(text, "CIB", 3) == 0) return RPF_CIB;
  if (std::strncmp(text, "CDTED", 5) == 0) return RPF_CDTED;
  if (std::strncmp(text, "RDTED", 5) == 0) return RPF_RDTED;
  return fallback;
}

rpf_toc_entry* parsetoc(const char* directory, rpf_toc* toc, int32_t* count) {
  *count = 0;
  const char* dir = directory ? directory : "";
  rpf_file file;
  if (!rpf_open(&file, dir, "A.TOC")) {
    // A table that is there but that the system cannot look at or open is
    // named with the system's reason; a missing one as it always was.
    iError("parsetoc: Can't open %s%s", file.path.c_str(), file_open_reason(errno).c_str());
    return nullptr;
  }
  if (!rpf_read_header(&file, &toc->head, &toc->NITF_hdr_len)) return nullptr;
  rpf_location loc[TOC_SECTIONS];
  if (!locate_sections(&file, toc->head.locphysloc, loc)) return nullptr;
  uint16_t n = 0;
  rpf_toc_entry* entries = read_boundary_rectangles(&file, loc, toc, &n);
  *count = n;  // once the subheader is read, also when the rectangles fail
  if (entries == nullptr) return nullptr;
  if (!read_frame_index(&file, dir, loc, entries, n)) {
    rpf_free_entries(entries, n);
    return nullptr;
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

int16_t rpf_cac_disc(const char* toc_directory) {
  const std::string dir = toc_directory ? toc_directory : "";
  char found[MAX_OPEN_PATH + 1];
  if (path_resolve((dir + "/A.TOC").c_str(), found, sizeof found)) return 0;
  char root[SZ_DIRECTORY];
  if (!rpf_disc_root(dir.c_str(), root, sizeof root)) return 0;
  return path_resolve((std::string(root) + "/id/cd_id.dat").c_str(), found, sizeof found) ? 1 : 0;
}
