// Vista Pro DEM writer.
//
// Header block (2048 bytes):
//      0   32 title "Vista DEM File", NUL-padded
//     32   32 name: the output file's name, at most 32 characters
//     64   64 comment "VANU Ostrand output"
//    128  4x5 numbers 0..4, int32 big-endian: 0, 1, W, H, 1
//    148   16 zero
//    164  4x2 numbers 5..6: 0, 0
//    172  852 zero
//   1024 1024 256 colours of 4 bytes: 0, red, green, blue (entries 0..76 set)
// Then H rows of W int16 samples, little-endian: the raster's rows south
// row first, each padded with -32768, then filler rows of -32768. A stored
// -32767 (the raster's null) is written as -32768.
#include "writers/vista.h"

#include <vector>

#include "core/iface.h"
#include "writers/writers.h"

static_assert(32 + 32 + 64 + 5 * 4 + 16 + 2 * 4 + 852 + 256 * 4 == SZ_VISTA_HEADER,
              "Vista header fields add up to 2048");

namespace {

constexpr int VISTA_COLOURS = 77;
const uint8_t vista_red[VISTA_COLOURS] = {
    0,   176, 32, 160, 160, 128, 96,  96,  80,  80,  48,  48,  0,   96,  96, 16,
    0,   247, 34, 0,   49,  165, 165, 160, 192, 160, 160, 0,   0,   0,   0,  0,
    80,  48,  48, 48,  64,  72,  112, 112, 112, 112, 192, 192, 192, 192, 96, 102,
    107, 112, 68, 32,  72,  112, 152, 192, 80,  80,  80,  80,  80,  80,  80, 80,
    80,  80,  80, 96,  128, 128, 128, 128, 48,  48,  48,  48,  192};
const uint8_t vista_green[VISTA_COLOURS] = {
    0,  176, 32,  160, 144, 128, 112, 80, 80,  112, 64,  64,  32, 96,  96,  32,  0,  247, 83, 99,
    82, 115, 165, 160, 192, 160, 160, 0,  0,   0,   0,   0,   96, 96,  80,  80,  80, 80,  96, 96,
    96, 96,  192, 192, 192, 192, 88,  96, 104, 112, 64,  64,  96, 128, 160, 192, 96, 96,  96, 96,
    96, 96,  96,  96,  64,  64,  64,  88, 128, 128, 128, 128, 48, 48,  48,  48,  192};
const uint8_t vista_blue[VISTA_COLOURS] = {
    0,  176, 32,  144, 112, 96,  64,  64, 64,  64,  32,  16,  0,   144, 112, 48,  0,  247, 0,  0,
    33, 66,  165, 160, 192, 160, 160, 0,  0,   0,   0,   0,   48,  160, 48,  32,  48, 64,  64, 64,
    64, 64,  192, 192, 192, 192, 80,  91, 102, 112, 60,  96,  120, 144, 168, 192, 48, 48,  48, 48,
    48, 48,  48,  48,  32,  48,  48,  80, 128, 128, 128, 128, 48,  48,  48,  48,  192};

// Copies at most width bytes of text and adds no terminator. A shorter text is left NUL-padded
// only because vista_header_pack zeroes the whole block before any field is copied in.
void copy_text(uint8_t* field, size_t width, const char* text) {
  size_t n = strnlen(text, width);
  std::memcpy(field, text, n);
}

}  // namespace

void vista_header_pack(uint8_t* block, const vista_header* header) {
  // Clearing the block first gives the 16 bytes from 148 their zeros and pads every short text
  // field with NULs.
  std::memset(block, 0, SZ_VISTA_HEADER);
  copy_text(block, 32, header->title);
  copy_text(block + 32, 32, header->name);
  copy_text(block + 64, 64, header->comment);
  for (int i = 0; i < 5; ++i)
    put_be32(block + 128 + 4 * i, static_cast<uint32_t>(header->numbers[i]));
  // numbers[5] and numbers[6] sit at 164 and 168, after the 16 zero bytes from 148 that the memset
  // left in place.
  put_be32(block + 164, static_cast<uint32_t>(header->numbers[5]));
  put_be32(block + 168, static_cast<uint32_t>(header->numbers[6]));
  std::memcpy(block + 172, header->reserved, 852);
  std::memcpy(block + 1024, header->colours, 1024);
}

// Value-initialising the record zeroes each text's final byte (title[32], name[32],
// comment[64..65]), so the texts are NUL-terminated even when their stored field is full.
void vista_header_unpack(const uint8_t* block, vista_header* header) {
  *header = vista_header{};
  std::memcpy(header->title, block, 32);
  std::memcpy(header->name, block + 32, 32);
  std::memcpy(header->comment, block + 64, 64);
  for (int i = 0; i < 5; ++i)
    header->numbers[i] = static_cast<int32_t>(get_be32(block + 128 + 4 * i));
  header->numbers[5] = static_cast<int32_t>(get_be32(block + 164));
  header->numbers[6] = static_cast<int32_t>(get_be32(block + 168));
  std::memcpy(header->reserved, block + 172, 852);
  std::memcpy(header->colours, block + 1024, 1024);
}

// Rounds up to a multiple of 256 and adds 2. For example, 300 gives (299/256 + 1) * 256 + 2 = 514.
// A size of 0 also gives 258, because (0 - 1) / 256 truncates to 0.
int32_t vista_padded(int32_t size) { return ((size - 1) / 256 + 1) * 256 + 2; }

void vista_write(const RASTER* raster, const char* name, OUT_SINK* sink) {
  vista_header header{};
  std::strcpy(header.title, "Vista DEM File");
  std::strcpy(header.comment, "VANU Ostrand output");
  const int32_t width = vista_padded(raster->cols);
  const int32_t height = vista_padded(raster->rows);
  // width and height are the padded sizes, not the raster's own, so the sample area written below
  // is always W x H.
  const int32_t numbers[7] = {0, 1, width, height, 1, 0, 0};
  std::memcpy(header.numbers, numbers, sizeof numbers);
  for (int i = 0; i < VISTA_COLOURS; ++i) {
    header.colours[i][1] = vista_red[i];
    header.colours[i][2] = vista_green[i];
    header.colours[i][3] = vista_blue[i];
  }
  // strncpy may stop without a terminator when name is 32 or more characters long; writing
  // name[32] ends the text. The 33-byte field allows for this.
  std::strncpy(header.name, name, 32);
  header.name[32] = '\0';

  uint8_t block[SZ_VISTA_HEADER];
  vista_header_pack(block, &header);
  sink_write(sink, block, sizeof block);

  const size_t cols = static_cast<size_t>(raster->cols);
  // The row buffer covers the padded width and starts all VISTA_NULL. Each raster row then
  // overwrites only its first cols samples, so the padding at the end of every row stays null.
  std::vector<uint8_t> row(2 * static_cast<size_t>(width));
  for (size_t k = 0; k < row.size() / 2; ++k)
    put_le16(&row[2 * k], static_cast<uint16_t>(VISTA_NULL));
  // Stopping once the sink fails avoids formatting the remaining rows. Rows are written in storage
  // order, from j = 0.
  for (int32_t j = 0; j < raster->rows && !sink->failed; ++j) {
    for (size_t k = 0; k < cols; ++k) {
      int16_t v = raster_sample(raster, static_cast<size_t>(j) * cols + k);
      // The raster's null value -32767 becomes the format's null -32768.
      if (v == -32767) v = VISTA_NULL;
      put_le16(&row[2 * k], static_cast<uint16_t>(v));
    }
    sink_write(sink, row.data(), row.size());
  }
  // Before the filler rows, the first cols samples are set back to null, because they still hold
  // the last raster row.
  for (size_t k = 0; k < cols; ++k) put_le16(&row[2 * k], static_cast<uint16_t>(VISTA_NULL));
  for (int32_t j = raster->rows; j < height && !sink->failed; ++j)
    sink_write(sink, row.data(), row.size());
}

// The padded width and height must stay 32-bit.
bool vista_holds(int64_t cols, int64_t rows) {
  // The limit leaves room for the padding: a size up to INT32_MAX - 512 rounds up by at most 257,
  // so W and H stay within int32_t.
  return cols <= INT32_MAX - 512 && rows <= INT32_MAX - 512;
}

int32_t raster_to_vista(RASTER* raster, FILE_SPEC spec) {
  // Only 16-bit heights: an image's data matrix is too short for them.
  if (!writer_raster_ok(raster, ACCEPT_DATA) || !vista_holds(raster->cols, raster->rows)) {
    iError("Vista output not valid for this type of data");
    return ST_NOT_VALID;
  }
  OUT_FILE file;
  // The file is opened in binary mode so the little-endian samples are written unchanged.
  if (!out_file_open_spec(&file, &spec, "w+b")) {
    iError("Can not open the Vista output file name.");
    out_file_report_failure(&file);
    return ST_OPEN_FAILED;
  }
  OUT_SINK sink = sink_to_stream(file.stream);
  // spec.name, as given, is what goes into the header's name field.
  vista_write(raster, spec.name, &sink);
  return sink_finish_file(&sink, &file, "Can not write the Vista output file.");
}
