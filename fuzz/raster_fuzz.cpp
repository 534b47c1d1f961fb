// Fuzz target: the VANU raster file reader (raster_construct with a stream,
// and raster_check_file). A file it accepts is written back and read again:
// the second reading must give the same header, data, palette and LUT.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/raster.h"
#include "fuzz/fuzz_support.h"

namespace {

// The packed header and blocks of a record read from a file: what a
// round trip must keep.
std::string packed(const RASTER* raster) {
  std::string out(SZ_RASTER, '\0');
  raster_pack_header(reinterpret_cast<uint8_t*>(&out[0]), raster);
  const int64_t bytes = raster_data_bytes(raster);
  if (raster->data_matrix != nullptr && bytes > 0)
    out.append(reinterpret_cast<const char*>(raster->data_matrix), static_cast<size_t>(bytes));
  if (raster->palette != nullptr) {
    std::string block(SZ_PALETTE, '\0');
    palette_pack(reinterpret_cast<uint8_t*>(&block[0]), raster->palette);
    out += block;
  }
  if (raster->lut != nullptr) {
    std::string block(SZ_LUT, '\0');
    lut_pack(reinterpret_cast<uint8_t*>(&block[0]), raster->lut);
    out += block;
  }
  return out;
}

// Reads the raster file at `path`; the record (possibly partly read) is left
// in *raster for the caller to free. Answers the reader's status.
int32_t read_raster(const std::string& path, RASTER** raster) {
  *raster = nullptr;
  FILE* stream = std::fopen(path.c_str(), "rb");
  if (stream == nullptr) fuzzsupport::fail("cannot open the scratch file");
  int32_t status = raster_check_file(stream);
  int32_t read_status = raster_construct(stream, raster);
  std::fclose(stream);
  // raster_check_file reads the same header: a header it refuses, the
  // reader refuses with the same status.
  if (status != 0 && read_status != status)
    fuzzsupport::fail("raster_check_file and raster_construct disagree on a header");
  return read_status;
}

void free_raster(RASTER** raster) {
  if (*raster != nullptr) raster_destruct(nullptr, 1, 1, raster);
}

}  // namespace

OSTRAND_FUZZ_TARGET(raster) {
  const std::string path = fuzzsupport::scratch_file("raster", "input.rst", data, size);
  const std::string copy = fuzzsupport::scratch_dir("raster") + "/copy.rst";

  RASTER* first = nullptr;
  if (read_raster(path, &first) != 0) {
    free_raster(&first);
    return 0;
  }

  // Write the record back and read the copy.
  FILE* out = std::fopen(copy.c_str(), "wb");
  if (out == nullptr) fuzzsupport::fail("cannot open the scratch copy");
  int32_t written = raster_destruct(out, 0, 0, &first);
  if (std::fclose(out) != 0 || written != 0)
    fuzzsupport::fail("cannot write an accepted raster back");
  RASTER* second = nullptr;
  if (read_raster(copy, &second) != 0) fuzzsupport::fail("a raster written back is refused");
  if (packed(first) != packed(second)) fuzzsupport::fail("a raster changed on a round trip");
  free_raster(&second);
  free_raster(&first);
  return 0;
}
