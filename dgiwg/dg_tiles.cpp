// Tiles and rows of the ASRP, USRP and SRG image files.
//
// An image file is an ISO 8211 file whose first data record holds the
// pixels in its field "SCN" (after a field of padding, so that the pixels
// start on a round offset):
//
//   record 1   001   "IMG01"
//              PAD   blanks, ending in the field terminator
//              SCN   the pixels: 128 x 128 tiles (ASRP, USRP), stored in row
//                    order or where the tile index map says, or rows of PNC
//                    pixels (SRG)
//
// Pixel codings, by the image's PCB and PVB:
//
//   PCB PVB  bytes                      pixels
//    0   8   one per pixel              as stored
//    8   8   pairs (count, value)       value written count times
//    4   4   one byte per run           count = low half, value = high half
//
// A tile index map entry is the tile's byte offset from the first pixel
// plus 1; 0 marks a tile that is not stored. Without a map the tiles are
// stored whole in row order.
#include "dgiwg/dg_import.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/files.h"
#include "core/iso8211.h"

namespace dgiwg {

namespace {

// Bytes read at a time while decoding runs.
constexpr int32_t SZ_RUN_CHUNK = 4096;

// Reads up to `want` bytes at `offset` from the first pixel; answers the
// bytes read (0 at the end of the file), -1 on a read error.
int64_t read_at(const dg_image_file& file, int64_t offset, uint8_t* buf, int64_t want) {
  const int64_t at = file.data_start + offset;
  if (offset < 0 || at >= file.size) return 0;
  if (want > file.size - at) want = file.size - at;
  int64_t got = 0;
  while (got < want) {
    const ssize_t n =
        pread(file.fd, buf + got, static_cast<size_t>(want - got), static_cast<off_t>(at + got));
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) break;
    got += n;
  }
  return got;
}

// Decoder of run-length coded pixels from a position of the file, a chunk
// at a time.
struct run_source {
  const dg_image_file& file;
  int64_t position;  // next byte, from the first pixel
  uint8_t chunk[SZ_RUN_CHUNK];
  int32_t have = 0, used = 0;
  bool failed = false;

  // Next byte; false at the end of the file or on a read error.
  bool next(uint8_t* byte) {
    if (used == have) {
      const int64_t n = read_at(file, position, chunk, SZ_RUN_CHUNK);
      if (n <= 0) {
        failed = n < 0;
        return false;
      }
      have = static_cast<int32_t>(n);
      used = 0;
      position += n;
    }
    *byte = chunk[used++];
    return true;
  }
  // Position of the next byte to decode.
  int64_t consumed() const { return position - (have - used); }
};

// Decodes runs into out[start .. at least `need`), writing at most
// `capacity` pixels. Answers the number of pixels in `out` after the last
// run, or -1 when the file ended (or could not be read) first.
int64_t decode_runs(run_source& src, int32_t PCB, uint8_t* out, int64_t start, int64_t need,
                    int64_t capacity) {
  int64_t filled = start;
  while (filled < need) {
    uint8_t first = 0, value = 0;
    int32_t count = 0;
    if (!src.next(&first)) return -1;
    if (PCB == 8) {
      if (!src.next(&value)) return -1;
      count = first;
    } else {
      count = first & 0x0F;
      value = static_cast<uint8_t>(first >> 4);
    }
    for (int32_t k = 0; k < count && filled < capacity; ++k) out[filled++] = value;
  }
  return filled;
}

bool known_coding(int32_t PCB, int32_t PVB) {
  return (PCB == 0 && PVB == 8) || (PCB == 8 && PVB == 8) || (PCB == 4 && PVB == 4);
}

}  // namespace

int16_t dg_image_open(const FILE_SPEC* spec, dg_image_file* file) {
  *file = dg_image_file{};
  const int fd = iFileOpen(spec, O_RDONLY);
  if (fd < 0) {
    iError("Unable to open the image file %s", spec->name);
    return 0;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    iError("The image file %s is not a regular file", spec->name);
    iFileClose(fd);
    return 0;
  }
  // The pixel field's place, from the file's own directory.
  CDF* list = nullptr;
  CDF* cfp = nullptr;
  int64_t start = -1;
  if (isoOpen(&list, spec->name, &cfp) == 0) {
    char tag[8];
    char byte = 0;
    int32_t length = 1, offset = 0;
    int16_t err = 0, rec = 0, field = 0, off_err = 0;
    if (isoGetField(&list, cfp, nullptr, 1, 1, tag, &length, &offset, &byte, &err, &rec, &field,
                    &off_err) &&
        err == 0) {
      for (int16_t k = 0; k < cfp->ndir; ++k)
        if (std::strncmp(cfp->dir[k].tag, "SCN", 3) == 0) {
          start = static_cast<int64_t>(cfp->rec_start) + cfp->base + cfp->dir[k].position;
          break;
        }
    }
    isoClose(&list, &cfp);
  }
  if (start < 0 || start >= st.st_size) {
    iError("The image file %s holds no pixel field", spec->name);
    iFileClose(fd);
    return 0;
  }
  file->fd = fd;
  file->data_start = start;
  file->size = st.st_size;
  return 1;
}

void dg_image_close(dg_image_file* file) {
  if (file->fd >= 0) iFileClose(file->fd);
  file->fd = -1;
}

int64_t dg_tile_index(int32_t NFC, int32_t NFL, const int32_t* TSI, int32_t col, int32_t row,
                      int32_t PVB) {
  if (col < 0 || row < 0 || col >= NFC || row >= NFL) return -1;
  const int64_t n = static_cast<int64_t>(row) * NFC + col;
  if (TSI) return static_cast<int64_t>(TSI[n]) - 1;
  return n * (PVB == 4 ? SZ_DG_TILE / 2 : SZ_DG_TILE);
}

int16_t get_dgiwg_tile(const dg_image_file& file, int64_t offset, int32_t PCB, int32_t PVB,
                       uint8_t* tile, bool* stored) {
  *stored = offset >= 0;
  if (!*stored) return 1;
  if (!known_coding(PCB, PVB)) {
    iError("Pixel coding PCB %ld, PVB %ld is not known", static_cast<long>(PCB),
           static_cast<long>(PVB));
    return 0;
  }
  if (PCB == 0) {
    const int64_t got = read_at(file, offset, tile, SZ_DG_TILE);
    if (got == SZ_DG_TILE) return 1;
    if (got < 0)
      iError("ERROR on read!");
    else if (got == 0)
      iError("ERROR -- EOF found reading band!");
    else
      iError("The tile at byte %lld of the image ends early", static_cast<long long>(offset));
    return 0;
  }
  run_source src{file, offset, {}};
  if (decode_runs(src, PCB, tile, 0, SZ_DG_TILE, SZ_DG_TILE) < 0) {
    iError(src.failed ? "ERROR on read!" : "The coded tile at byte %lld of the image ends early",
           static_cast<long long>(offset));
    return 0;
  }
  return 1;
}

void dg_row_start(dg_row_reader* reader, const dg_image_file* file, int32_t width, int32_t PCB,
                  int32_t PVB) {
  *reader = dg_row_reader{};
  reader->file = file;
  reader->width = width;
  reader->PCB = PCB;
  reader->PVB = PVB;
}

int16_t get_dgiwg_row(dg_row_reader* reader, uint8_t* row) {
  const int32_t w = reader->width;
  if (!known_coding(reader->PCB, reader->PVB)) {
    iError("Pixel coding PCB %ld, PVB %ld is not known", static_cast<long>(reader->PCB),
           static_cast<long>(reader->PVB));
    return 0;
  }
  if (reader->PCB == 0) {
    const int64_t got = read_at(*reader->file, reader->position, row, w);
    if (got != w) {
      iError(got < 0 ? "ERROR on read!" : "ERROR -- EOF found reading band!");
      return 0;
    }
    reader->position += w;
    return 1;
  }
  // The pixels carried over from the previous row's last run come first.
  const int32_t carry = reader->PCB == 4 ? reader->carry : 0;
  std::memcpy(row, reader->carried, static_cast<size_t>(carry));
  run_source src{*reader->file, reader->position, {}};
  const int64_t filled =
      carry >= w ? carry : decode_runs(src, reader->PCB, row, carry, w, w + DG_ROW_SPARE);
  if (filled < 0) {
    iError(src.failed ? "ERROR on read!" : "ERROR -- EOF found reading band!");
    return 0;
  }
  reader->position = src.consumed();
  // A half-byte run may run on into the next row; byte-pair runs are cut at
  // the row's end.
  reader->carry = reader->PCB == 4 ? static_cast<int32_t>(filled - w) : 0;
  std::memcpy(reader->carried, row + w, static_cast<size_t>(reader->carry));
  return 1;
}

}  // namespace dgiwg
