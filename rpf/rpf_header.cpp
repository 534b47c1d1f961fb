// RPF byte order, the checked file reader, the NITF file header, the RPF
// header and the location section (layouts in rpf_header.h).
#include "rpf/rpf_header.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "core/bytes.h"
#include "core/files.h"
#include "core/iface.h"

// ---------------------------------------------------------------------------
// Byte order.

uint16_t rpf_u16(uint8_t endian, const uint8_t* p) {
  // An indicator of 0 marks big-endian numbers and any other value little-endian, so every reader
  // of the file goes through these four helpers with the header's byte.
  return endian == 0 ? get_be16(p) : get_le16(p);
}
uint32_t rpf_u32(uint8_t endian, const uint8_t* p) {
  return endian == 0 ? get_be32(p) : get_le32(p);
}
float rpf_f32(uint8_t endian, const uint8_t* p) {
  return endian == 0 ? get_be_f32(p) : get_le_f32(p);
}
double rpf_f64(uint8_t endian, const uint8_t* p) {
  return endian == 0 ? get_be_f64(p) : get_le_f64(p);
}

// Reverses the n bytes in place, pairing the ends inward. For n = 4, bytes 0 and 3 swap, then 1
// and 2. An odd n leaves its middle byte where it is.
void rpf_swap(uint8_t endian, void* buffer, size_t n) {
  // The host is little-endian; only big-endian files need their bytes
  // reversed.
  if (endian != 0 || buffer == nullptr) return;
  uint8_t* b = static_cast<uint8_t*>(buffer);
  for (size_t i = 0; i < n / 2; ++i) {
    const uint8_t t = b[i];
    b[i] = b[n - 1 - i];
    b[n - 1 - i] = t;
  }
}

// ---------------------------------------------------------------------------
// The file reader.

namespace {
// Reads of at most this many bytes are served from the window, which is
// refilled with this many bytes from the first byte wanted.
constexpr size_t kWindowBytes = 16384;
// Any read of at most this many bytes is served from the window. Because the window is four times
// larger, neighbouring small reads usually hit memory instead of the descriptor.
constexpr size_t kWindowedRead = 4096;

// Reads count bytes at offset straight from the descriptor; answers the
// number of bytes read (short only at the end of the file) or -1.
int64_t pread_all(int fd, int64_t offset, void* buffer, size_t count) {
  // Keeps calling pread until count bytes arrive, retrying after EINTR. A zero return ends the
  // loop early, so a short total means the end of the file.
  size_t done = 0;
  while (done < count) {
    ssize_t got = pread(fd, static_cast<uint8_t*>(buffer) + done, count - done,
                        static_cast<off_t>(offset + static_cast<int64_t>(done)));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  return static_cast<int64_t>(done);
}
}  // namespace

rpf_file::~rpf_file() { rpf_close(this); }

// Leaves fd at -1 and the window empty, so a second call skips close() and a later rpf_read fails
// its bounds check. Both the destructor and rpf_open rely on this.
void rpf_close(rpf_file* file) {
  if (file == nullptr) return;
  if (file->fd >= 0) close(file->fd);
  file->fd = -1;
  file->size = 0;
  file->window.clear();
  file->window_at = 0;
}

// For example, "maps" and "A.TOC" need 4 + 1 + 5 + 1 = 11 bytes and give "maps/A.TOC". The
// directory "maps/" needs no added slash.
int16_t rpf_join_path(const char* directory, const char* name, char* out, size_t capacity) {
  if (out == nullptr || capacity == 0) return 0;
  out[0] = '\0';
  const char* dir = directory ? directory : "";
  const char* file = name ? name : "";
  const size_t dir_len = std::strlen(dir);
  const bool slash = dir_len > 0 && dir[dir_len - 1] != '/' && dir[dir_len - 1] != '\\';
  const size_t need = dir_len + (slash ? 1 : 0) + std::strlen(file) + 1;
  // out was already set to "", so a refused join leaves an empty string rather than a partial
  // path.
  if (need > capacity) return 0;
  std::memcpy(out, dir, dir_len);
  size_t at = dir_len;
  if (slash) out[at++] = '/';
  std::memcpy(out + at, file, std::strlen(file) + 1);
  return 1;
}

int16_t rpf_open(rpf_file* file, const char* directory, const char* name) {
  // Closing first drops any earlier descriptor and its window before the record is reused.
  rpf_close(file);
  char path[MAX_OPEN_PATH + 1];
  if (!rpf_join_path(directory, name, path, sizeof path)) {
    // The too-long path is still recorded so the caller's message can name the file; here '/' is
    // always inserted.
    file->path = std::string(directory ? directory : "") + "/" + (name ? name : "");
    errno = EINVAL;
    return 0;
  }
  file->path = path;
  const int fd = file_open(path, O_RDONLY);
  if (fd < 0) return 0;  // errno: file_open's
  struct stat st;
  // The fstat error is captured before close() can overwrite errno.
  const int looked = fstat(fd, &st) == 0 ? 0 : errno;
  if (looked != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    errno = looked != 0 ? looked : EINVAL;
    return 0;
  }
  file->fd = fd;
  // This size bounds every later rpf_read.
  file->size = static_cast<int64_t>(st.st_size);
  return 1;
}

int16_t rpf_read(rpf_file* file, int64_t offset, void* buffer, size_t count) {
  const int64_t n = static_cast<int64_t>(count);
  // Comparing n with size - offset avoids overflowing offset + n. For size 100, offset 90 and
  // count 20, 20 > 10 fails.
  if (file->fd < 0 || offset < 0 || offset > file->size || n > file->size - offset) {
    iError("RPF file %s ends before byte %lld (%lld bytes needed at %lld)", file->path.c_str(),
           static_cast<long long>(offset) + static_cast<long long>(n), static_cast<long long>(n),
           static_cast<long long>(offset));
    return 0;
  }
  // A zero-byte read succeeds even at offset == size, without touching the window.
  if (count == 0) return 1;
  const int64_t wend = file->window_at + static_cast<int64_t>(file->window.size());
  if (offset >= file->window_at && offset + n <= wend) {
    std::memcpy(buffer, file->window.data() + (offset - file->window_at), count);
    return 1;
  }
  if (count <= kWindowedRead) {
    // The bounds check guarantees want >= n here. For a file of 10000 bytes, offset 9000 and count
    // 100, want is 1000.
    const int64_t want = std::min<int64_t>(static_cast<int64_t>(kWindowBytes), file->size - offset);
    file->window.resize(static_cast<size_t>(want));
    const int64_t got = pread_all(file->fd, offset, file->window.data(), file->window.size());
    // A pread that stops before n bytes fails the read.
    if (got >= n) {
      file->window.resize(static_cast<size_t>(got));
      file->window_at = offset;
      std::memcpy(buffer, file->window.data(), count);
      return 1;
    }
    // An empty window gives wend == window_at, so no nonzero read can hit stale bytes.
    file->window.clear();
  } else if (pread_all(file->fd, offset, buffer, count) == n) {
    return 1;
  }
  iError("Error reading RPF file %s at %lld", file->path.c_str(), static_cast<long long>(offset));
  return 0;
}

// ---------------------------------------------------------------------------
// NITF file header.

namespace {

// A cursor over the NITF header's fields, read one after another.
struct NitfCursor {
  rpf_file* file;
  // The offset of the next field; each successful read advances it by the field's width.
  int64_t at;
  // Reads `width` characters into `out` (capacity width + 1) and
  // terminates them.
  int16_t text(char* out, size_t width) {
    if (!rpf_read(file, at, out, width)) return 0;
    out[width] = '\0';
    at += static_cast<int64_t>(width);
    return 1;
  }
  // A field of width W into its record text of W + 1 characters.
  template <size_t W, size_t N>
  int16_t field(char (&out)[N]) {
    // Ties each field's width to its array size at compile time, so out[width] always lands inside
    // the array.
    static_assert(W + 1 == N, "a header text holds its width and a terminator");
    return text(out, W);
  }
};

// The value of a decimal field (blanks around the digits allowed); -1 when
// it is not a number.
int64_t field_number(const char* text) {
  const char* p = text;
  while (*p == ' ') ++p;
  // For example, "  12 " gives 12, while an empty or all-blank field and "1 2" give -1.
  if (*p < '0' || *p > '9') return -1;
  int64_t v = 0;
  while (*p >= '0' && *p <= '9') v = v * 10 + (*p++ - '0');
  while (*p == ' ') ++p;
  return *p == '\0' ? v : -1;
}

// Widths of the six segment groups: subheader length, data length.
const int kGroupWidths[6][2] = {{6, 10}, {4, 6}, {4, 3}, {4, 5}, {4, 9}, {4, 7}};

}  // namespace

int16_t rpf_read_nitf_header(rpf_file* file, rpf_nitf_header* h) {
  NitfCursor c{file, 0};
  // File type through the security downgrade.
  if (!(c.field<9>(h->fhdr) && c.field<2>(h->clevel) && c.field<4>(h->stype) &&
        c.field<10>(h->ostaid) && c.field<14>(h->fdt) && c.field<80>(h->ftitle) &&
        c.field<1>(h->fsclas) && c.field<40>(h->fscode) && c.field<40>(h->fsctlh) &&
        c.field<40>(h->fsrel) && c.field<20>(h->fscaut) && c.field<20>(h->fsctln) &&
        c.field<6>(h->fsdwng)))
    return 0;
  h->fsdevt[0] = '\0';
  // The 40-character downgrading event is present only when the downgrade field reads 999998.
  if (field_number(h->fsdwng) == 999998 && !c.field<40>(h->fsdevt)) return 0;
  if (!(c.field<5>(h->fscop) && c.field<5>(h->fscpys) && c.field<1>(h->encryp) &&
        c.field<27>(h->oname) && c.field<18>(h->ophone) && c.field<12>(h->fl) && c.field<6>(h->hl)))
    return 0;
  for (int g = 0; g < 6; ++g) {
    rpf_nitf_group& group = h->groups[g];
    group.lengths.clear();
    if (!c.field<3>(group.count)) return 0;
    // A count of "000" gives zero pairs for that group.
    const int64_t n = field_number(group.count);
    if (n < 0) {
      iError("NITF header of %s has a segment count that is not a number", file->path.c_str());
      return 0;
    }
    for (int64_t i = 0; i < n; ++i) {
      // 16 characters exceed the widest length field (10) plus its terminator.
      char sub[16], len[16];
      if (!c.text(sub, static_cast<size_t>(kGroupWidths[g][0])) ||
          !c.text(len, static_cast<size_t>(kGroupWidths[g][1])))
        return 0;
      group.lengths.emplace_back(sub, len);
    }
  }
  if (!(c.field<5>(h->udhdl) && c.field<3>(h->udhofl) && c.field<6>(h->tag))) return 0;
  h->tag_len[0] = '\0';
  // Only an "RPFHDR" tag has its 5-character length read; for any other tag, end stays just after
  // the tag.
  if (std::strcmp(h->tag, "RPFHDR") == 0 && !c.field<5>(h->tag_len)) return 0;
  // When the tag is RPFHDR, this offset is where the RPF header begins.
  h->end = c.at;
  return 1;
}

int16_t skip_nitf_header(rpf_file* file, int64_t* rpf_start) {
  rpf_nitf_header h;
  if (!rpf_read_nitf_header(file, &h)) return 0;
  if (std::strcmp(h.tag, "RPFHDR") != 0) {
    iError("nitf header: registered data tag is not RPFHDR");
    return 0;
  }
  *rpf_start = h.end;
  return 1;
}

// ---------------------------------------------------------------------------
// RPF header.

int16_t rpf_read_header(rpf_file* file, rpf_header* head, int32_t* nitf_hdr_len) {
  // Zeroing up front is what leaves head and *nitf_hdr_len zero on every failure path below.
  std::memset(head, 0, sizeof *head);
  *nitf_hdr_len = 0;
  int64_t start = 0;
  char magic[4] = {0, 0, 0, 0};
  // A file shorter than 4 bytes keeps a zero magic, so it is treated as a bare RPF header at 0 and
  // then fails the 48-byte read.
  if (file->size >= 4 && !rpf_read(file, 0, magic, 4)) return 0;
  if (std::memcmp(magic, "NITF", 4) == 0 && !skip_nitf_header(file, &start)) return 0;
  // The header's offset is reported as an int32, so it must fit together with the header that
  // follows.
  if (start > INT32_MAX - static_cast<int64_t>(SZ_RPF_HEADER)) {
    iError("RPF header of %s lies beyond the file", file->path.c_str());
    return 0;
  }
  uint8_t b[SZ_RPF_HEADER];
  if (!rpf_read(file, start, b, sizeof b)) return 0;
  // The header is assembled locally and copied out only after all 48 bytes have been read.
  rpf_header h{};
  h.endian = b[0];
  h.hdr_sec_len = rpf_u16(h.endian, b + 1);
  // The zero-initialised h supplies the terminator at filename[12]; the other texts rely on it the
  // same way.
  std::memcpy(h.filename, b + 3, 12);
  h.new_flag = b[15];
  std::memcpy(h.standard_num, b + 16, 15);
  std::memcpy(h.standard_date, b + 31, 8);
  h.class_ = static_cast<char>(b[39]);
  std::memcpy(h.country, b + 40, 2);
  std::memcpy(h.release, b + 42, 2);
  h.locphysloc = rpf_u32(h.endian, b + 44);
  h.loclogloc = 0;
  *head = h;
  *nitf_hdr_len = static_cast<int32_t>(start);
  // Later number reads, such as those in rpf_find_sections, use this stored indicator.
  file->endian = h.endian;
  return 1;
}

// ---------------------------------------------------------------------------
// Location section.

int16_t rpf_find_sections(rpf_file* file, int64_t location, rpf_location* requests, int32_t count) {
  // Resetting every request first means a failure or an unlisted id leaves -1.
  for (int32_t i = 0; i < count; ++i) requests[i].location = -1;
  uint8_t h[SZ_RPF_LOC_HEADER];
  if (!rpf_read(file, location, h, sizeof h)) return 0;
  // The record count sits at offset 6. The table is read from byte 14, directly after the section
  // header.
  const uint16_t records = rpf_u16(file->endian, h + 6);
  // At most 65535 records of 10 bytes each, so at most 655350 bytes.
  std::vector<uint8_t> table(static_cast<size_t>(records) * SZ_RPF_LOC_RECORD);
  if (!rpf_read(file, location + static_cast<int64_t>(SZ_RPF_LOC_HEADER), table.data(),
                table.size()))
    return 0;
  for (uint16_t r = 0; r < records; ++r) {
    const uint8_t* rec = table.data() + static_cast<size_t>(r) * SZ_RPF_LOC_RECORD;
    const uint16_t id = rpf_u16(file->endian, rec);
    // Each record holds the id at 0, the length at 2 and the location at 6.
    const uint32_t at = rpf_u32(file->endian, rec + 6);
    const int32_t where =
        at > static_cast<uint32_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(at);
    // Later records overwrite earlier ones, so the last record with an id wins. Duplicate requests
    // for one id all receive the same location.
    for (int32_t i = 0; i < count; ++i)
      if (requests[i].id == id) requests[i].location = where;
  }
  return 1;
}

// Returns the first request that matches the id.
int32_t rpf_location_of(const rpf_location* requests, int32_t count, uint16_t id) {
  for (int32_t i = 0; i < count; ++i)
    if (requests[i].id == id) return requests[i].location;
  return -1;
}
