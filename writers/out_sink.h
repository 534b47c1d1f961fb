// Byte sinks for the plain export writers, and the checks they share.
//
// Each writer is a core that writes to an OUT_SINK plus a thin wrapper that
// opens the output file (core/outfile.h). A sink is either an open stream or
// a memory buffer, so tests can inspect the exact bytes. The sink remembers
// the first failed write and skips every later one; the file wrapper then
// discards the output, so a failed write never leaves a file that looks
// complete.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/bytes.h"
#include "core/files.h"
#include "core/outfile.h"
#include "core/raster.h"

struct OUT_SINK {
  FILE* stream;         // file sink, or null
  std::string* memory;  // memory sink, or null
  uint64_t written;     // bytes accepted so far (the file position)
  int32_t failed;       // 1 once a write has failed
};

OUT_SINK sink_to_stream(FILE* stream);
OUT_SINK sink_to_memory(std::string* memory);

// Appends n bytes; false (and the sink marked failed) when they could not all
// be written. A failed sink accepts nothing more.
bool sink_write(OUT_SINK* sink, const void* bytes, size_t n);
// Appends n copies of one byte.
bool sink_fill(OUT_SINK* sink, uint8_t byte, uint64_t n);
// Appends formatted text, without its terminating NUL.
bool sink_printf(OUT_SINK* sink, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Ends a sink on the stream of `file`: finishes the file (out_file_finish)
// when every write went through, else discards it. On failure `message` is
// shown through iError and the answer is ST_WRITE_FAILED; otherwise 0.
int32_t sink_finish_file(OUT_SINK* sink, OUT_FILE* file, const char* message);

// The file name with its extension (the text after its last '.') replaced
// by `extension`, or with "." and the extension appended when it has none
// ("a.b.c" gives "a.b.<extension>"; the dots that start a hidden name start
// no extension: ".grid" gives ".grid.<extension>").
std::string name_with_extension(const char* name, const char* extension);

// True when the file name `name` (without a directory) names no file: it is
// empty, "." or "..".
bool names_no_file(const char* name);

// Colour-type masks for writer_raster_ok.
enum : uint32_t {
  ACCEPT_INDIRECT = 1u << 0,
  ACCEPT_RGB = 1u << 1,
  ACCEPT_DATA = 1u << 2,
  ACCEPT_GREY = 1u << 3,
  ACCEPT_IMAGES = ACCEPT_INDIRECT | ACCEPT_RGB | ACCEPT_GREY,
  ACCEPT_ALL = ACCEPT_IMAGES | ACCEPT_DATA,
};

// True when a writer can read this raster safely: a record with the raster
// magic, at least one row and one column, a data matrix, a colour type in
// `accepted` with the sample width it implies (indexed 8 bits and a palette,
// RGB 24, data 16, grey 8). Shows no message: the caller shows its format's
// own not-valid text. Formats with 32-bit size fields check those themselves.
bool writer_raster_ok(const RASTER* raster, uint32_t accepted);

// The data matrix as bytes, and sample k of a 16-bit data raster (host order
// in memory). Rows are stored south row first.
inline const uint8_t* raster_bytes(const RASTER* raster) {
  return static_cast<const uint8_t*>(static_cast<const void*>(raster->data_matrix));
}
inline int16_t raster_sample(const RASTER* raster, size_t k) {
  int16_t v;
  std::memcpy(&v, raster_bytes(raster) + 2 * k, 2);
  return v;
}

// An 8-bit component of a 16-bit palette component: divided by 257, truncated.
inline uint8_t palette_byte(uint16_t component) { return static_cast<uint8_t>(component / 257); }
